// The object inspector's model: the rows of an object's published properties
// (nested persistent objects expanded below their property) and the value
// editors that turn text, a picked item or a check into a property value
// written through the property's setter. The inspector control draws and
// drives these; scripts and tests reach the same code through
// TPkObjectInspector::EditProperty.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/rtti.h"

namespace pack {

enum class TPkEditorKind : uint8_t {
  None,         // read-only
  Text,         // strings and characters
  Integer,      // integer entry
  Float,        // float entry
  Enumeration,  // drop-down of the names
  Boolean,      // check
  Color,        // TAlphaColor as #AARRGGBB text
  Set,          // a list of checks, one per element; "[a,b]" as text
};

struct TPkInspectorRow {
  std::string Path;  // "NormalFill.Color"
  std::string Name;  // "Color"
  int Level = 0;     // 0 for the object's own properties
  rtl::TObject* Instance = nullptr;
  rtl::TRttiProperty Property;
  TPkEditorKind Editor = TPkEditorKind::None;
  bool Expandable = false;  // holds a nested persistent object
  bool Expanded = false;    // nested objects start expanded
  std::string ValueText;
};

// The text the inspector shows for a property's value.
std::string PropertyValueText(const rtl::TObject* Instance, const rtl::TRttiProperty& Prop);
// The editor that fits a property; None when it cannot be written.
TPkEditorKind EditorKindFor(const rtl::TRttiProperty& Prop);
// Colour text "#AARRGGBB".
std::string ColorToText(rtl::TAlphaColor c);

// One edit of one property. The user's editors and EditProperty both fill
// it (SetText, SetItemIndex, SetChecked) and then Commit.
class TPkPropertyEditor {
 public:
  TPkPropertyEditor(rtl::TObject* Instance, rtl::TRttiProperty Prop, std::string Path);

  TPkEditorKind Kind() const { return fKind; }
  const std::string& Path() const { return fPath; }

  // Entry editors: the text being edited (starts as the current value).
  const std::string& Text() const { return fText; }
  void SetText(std::string Value) { fText = std::move(Value); }
  // Enumeration editor: the names and the picked one. Set editor: the
  // element names, each checked or not.
  const std::vector<std::string>& Items() const { return fItems; }
  int ItemIndex() const { return fItemIndex; }
  void SetItemIndex(int Index);
  // Set editor: whether element Index is in the set (ERangeError outside the
  // items); checking one rewrites Text.
  bool ItemChecked(int Index) const;
  void SetItemChecked(int Index, bool Value);
  // Boolean editor.
  bool Checked() const { return fChecked; }
  void SetChecked(bool Value) { fChecked = Value; }

  // Sets the editor's state from text as a user would: the entry text, the
  // item of that name (any ASCII case), or the check from True/False.
  // EConvertError when the text names no item or no Boolean.
  void SetFromText(std::string_view Value);
  // The value the editor holds; EConvertError when the text is not a value
  // of the property's type.
  rtl::TValue Value() const;
  // Writes Value() through the property's setter; EPropertyError for a
  // read-only property.
  void Commit();

 private:
  [[noreturn]] void BadValue(std::string_view text, const char* what) const;
  rtl::TObject* fInstance;
  rtl::TRttiProperty fProp;
  std::string fPath;
  TPkEditorKind fKind;
  std::string fText;
  std::vector<std::string> fItems;
  int fItemIndex = -1;
  bool fChecked = false;
};

// The rows of an object: its published properties in declaration order, root
// class first, each expanded nested object's rows right below its own.
class TPkInspectorModel {
 public:
  void SetObject(rtl::TObject* AObject);
  rtl::TObject* Object() const { return fObject; }

  const std::vector<TPkInspectorRow>& Rows() const { return fRows; }
  int IndexOfPath(std::string_view Path) const;
  void SetExpanded(int Row, bool Value);
  // Re-reads every value (after an edit, whose setter may change others).
  void Refresh();

  // Resolves a dotted path from the object (names in any ASCII case) to the
  // instance and property; EPropertyError naming the part that is unknown.
  void Resolve(std::string_view Path, rtl::TObject*& Instance, rtl::TRttiProperty& Prop,
               std::string& CanonicalPath) const;

 private:
  void Build();
  void AddRows(rtl::TObject* obj, const std::string& prefix, int level,
               std::vector<const rtl::TObject*>& chain);
  rtl::TObject* fObject = nullptr;
  std::vector<TPkInspectorRow> fRows;
  std::vector<std::string> fCollapsed;  // paths of nested objects folded up
};

}  // namespace pack
