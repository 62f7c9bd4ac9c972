// TPkObjectInspector: a two-column property grid ("Name", "Value") over the
// published properties of its Object, with nested persistent objects (fills,
// strokes) expandable below their property. Values are edited in place with
// an editor that fits the type (text, integer and float entry, a drop-down of
// enumeration names, a check for Booleans, colours as #AARRGGBB text); every
// edit is written through the property's setter.
//
// EditProperty is the same edit driven by code: it opens the editor of the
// property at a dotted path, puts the text into it as a user would, and
// commits it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pack/control.h"
#include "pack/propertyeditors.h"
#include "ui/font.h"
#include "ui/formreader.h"

namespace pack {

struct TPkInspectorColumn {
  std::string Title;
  float Width = 150;
  // Takes the width left over by the other columns.
  bool Stretch = false;
};

// In a form description: "Columns": [{"Title": "Name", "Width": 150},
// {"Title": "Value", "Width": 150, "Stretch": true}].
class TPkObjectInspector : public TPkControl, public ui::IFormReadable {
  RTL_CLASS(TPkObjectInspector, TPkControl)
  explicit TPkObjectInspector(rtl::TComponent* AOwner = nullptr);
  ~TPkObjectInspector() override;

  rtl::TObject* GetObject() const { return FModel.Object(); }
  // Lists the object's published properties; nullptr shows nothing. An open
  // edit is dropped.
  void SetObject(rtl::TObject* Value);

  std::vector<TPkInspectorColumn>& Columns() { return FColumns; }
  float ColumnWidth(int Index) const;  // as laid out now
  void SetColumnWidth(int Index, float Value);
  ui::TFont* Font() const { return FFont.get(); }
  void SetFont(ui::TFont* Value);
  float RowHeight() const;

  const std::vector<TPkInspectorRow>& Rows() const { return FModel.Rows(); }
  int RowCount() const { return static_cast<int>(FModel.Rows().size()); }
  // The value text shown for a path (the row's text; a folded-up row is read
  // through the RTTI). EPropertyError for an unknown path.
  std::string PropertyValue(const std::string& Path) const;
  void SetExpanded(const std::string& Path, bool Value);
  // Reads every value again (for changes made elsewhere).
  void RefreshValues();

  // Edits the property at Path (names in any ASCII case) with Text through
  // its editor: the entry text, the name of an enumeration value, True or
  // False for a check, #AARRGGBB for a colour. EPropertyError for an unknown
  // path or a read-only property, EConvertError for a value the editor does
  // not take; nothing is written then.
  void EditProperty(const std::string& Path, const std::string& Text);

  // The open editor (a user edit in progress), or nullptr.
  TPkPropertyEditor* ActiveEditor() const { return FEditor.get(); }
  // The message of the last user edit that failed; empty after a good one.
  const std::string& LastError() const { return FLastError; }
  int SelectedRow() const { return FSelected; }
  // Opens the editor of a row as a click on its value does; a check is
  // toggled and written at once.
  void BeginEditRow(int Row);
  // Writes the open editor's value; on failure the editor stays open and
  // LastError tells why. Returns true when written.
  bool CommitEdit();
  void CancelEdit();

  bool ReadFormProperty(const std::string& Name, const nlohmann::ordered_json& Value,
                        const ui::TFormReadContext& Context) override;

  void MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, float X, float Y) override;
  void MouseWheel(ui::TShiftState Shift, float WheelDelta, bool& Handled) override;
  void KeyDown(uint16_t& Key, char32_t& KeyChar, ui::TShiftState Shift) override;

 protected:
  void DoPaint(TPkGraphics& G, const ui::TRectF& R) override;
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

 private:
  void OpenEditor(rtl::TObject* Instance, const rtl::TRttiProperty& Prop, const std::string& Path);
  void AfterWrite();
  int RowAt(float Y) const;
  float RowTop(int Row) const;
  int VisibleRows() const;
  void EnsureVisible(int Row);
  void FontChanged(rtl::TObject* Sender);

  TPkInspectorModel FModel;
  // The shown object when it is a component (it tells us when it goes). A plain
  // persistent object must outlive the inspector or be unassigned first; the
  // inspector never touches it after SetObject(nullptr) or its own destruction.
  rtl::TComponent* FWatched = nullptr;
  std::vector<TPkInspectorColumn> FColumns;
  std::unique_ptr<ui::TFont> FFont;
  std::unique_ptr<TPkPropertyEditor> FEditor;
  bool FDropDown = false;
  size_t FCaret = 0;
  std::string FLastError;
  int FSelected = -1;
  int FTopRow = 0;
};

}  // namespace pack
