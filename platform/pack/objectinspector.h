// TPkObjectInspector: a two-column property grid ("Name", "Value") over the
// published properties of its Object, with nested persistent objects (fills,
// strokes) expandable below their property. Values are edited in place with
// an editor that fits the type (text, integer and float entry, a drop-down of
// enumeration names, a list of checks for a set, a check for Booleans,
// colours as #AARRGGBB text); every edit is written through the property's
// setter.
//
// Rows that do not fit scroll (wheel, scroll bar, keys); a value too long for
// its cell ends in an ellipsis and shows whole in its editor, which widens over
// the name column as far as it needs; the divider between the columns drags.
// Drop-down lists lie on the form above everything else, so they may reach
// past the inspector's own bounds.
//
// EditProperty is the same edit driven by code: it opens the editor of the
// property at a dotted path, puts the text into it as a user would, and
// commits it.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pack/control.h"
#include "pack/propertyeditors.h"
#include "ui/font.h"
#include "ui/formreader.h"

namespace pack {

class TPkObjectInspector;

// The open list of an enumeration or set editor: a layer over the whole form
// (a press outside the list closes it), the list drawn below the value cell,
// as wide as its names need, moved left or above where the form ends.
class TPkInspectorDropDown : public ui::TControl {
  RTL_CLASS(TPkInspectorDropDown, ui::TControl)
  explicit TPkInspectorDropDown(TPkObjectInspector* AInspector = nullptr);
  // The list's rectangle in form coordinates.
  ui::TRectF ListRect() const;
  // The item under a point in form coordinates, -1 for none.
  int ItemAt(ui::TPointF P) const;

  void MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, float X, float Y) override;
  void MouseMove(ui::TShiftState Shift, float X, float Y) override;
  void MouseWheel(ui::TShiftState Shift, float WheelDelta, bool& Handled) override;

 protected:
  void Paint(ui::TCanvas& Canvas) override;

 private:
  TPkObjectInspector* FInspector;
};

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
  // Where the name column ends (local x); dragging there moves it.
  float DividerX() const { return ColumnWidth(0); }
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
  void MouseMove(ui::TShiftState Shift, float X, float Y) override;
  void HandleMouseUp(ui::TMouseButton Button, ui::TShiftState Shift, float X, float Y) override;
  void KeyDown(uint16_t& Key, char32_t& KeyChar, ui::TShiftState Shift) override;
  // Leaving the inspector writes an open edit (one that fails stays open with
  // its error).
  void DoExit() override;

  // --- scrolling -------------------------------------------------------------
  // The first row shown, 0 .. RowCount - VisibleRows.
  int TopRow() const { return FTopRow; }
  void SetTopRow(int Value);
  // Rows that fit whole below the header.
  int VisibleRows() const;
  // Shown when the rows do not fit; the value column ends at its left edge.
  bool ScrollBarVisible() const { return RowCount() > VisibleRows(); }
  ui::TRectF ScrollBarRect() const;
  ui::TRectF ThumbRect() const;
  // Scrolls as little as needed to show the row whole.
  void EnsureVisible(int Row);

  // --- geometry and what is shown --------------------------------------------
  // Local rectangles of a row (which may lie outside the shown area).
  ui::TRectF NameRect(int Row) const;
  ui::TRectF ValueRect(int Row) const;
  // The value text as drawn in its cell: whole, or cut to end in "…".
  std::string ShownValueText(int Row) const;
  // The box of the open text editor (local), empty when there is none.
  ui::TRectF EditorRect() const;
  // The open editor's selection (byte offsets into its text); entering a
  // value cell selects the whole text.
  size_t SelStart() const { return std::min(FAnchor, FCaret); }
  size_t SelLength() const { return (FAnchor > FCaret ? FAnchor - FCaret : FCaret - FAnchor); }
  std::string SelText() const;
  size_t CaretPos() const { return FCaret; }
  void SelectAll();
  // An enumeration or set editor's list is open.
  bool DroppedDown() const { return FEditor && FDropDown; }
  // The layer that shows the list on the form; nullptr outside a form.
  TPkInspectorDropDown* DropDownList() const;
  // The highlighted item of the open list.
  int DropDownHot() const { return FDropHot; }
  void SetDropDownHot(int Value);
  // A click on item Index of the open list: an enumeration takes that name
  // and closes; a set checks or unchecks that element and writes it at once,
  // the list staying open. -1 closes the list.
  void PickDropDownItem(int Index);

 protected:
  void DoPaint(TPkGraphics& G, const ui::TRectF& R) override;
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;
  void Resize() override;

 private:
  friend class TPkInspectorDropDown;
  enum class TDrag : uint8_t { None, Divider, Thumb };
  void OpenEditor(rtl::TObject* Instance, const rtl::TRttiProperty& Prop, const std::string& Path,
                  bool AsList = true);
  void CloseEditor();
  void AfterWrite();
  void ShowDropDown();
  int RowAt(float X, float Y) const;
  float RowTop(int Row) const;
  float ContentRight() const;
  int MaxTopRow() const;
  void ClampTop();
  int EditingRow() const;
  // Where the open text editor's text starts (local x), after scrolling it so
  // that the caret shows.
  float EditorTextX();
  size_t OffsetAt(float X);
  void FontChanged(rtl::TObject* Sender);

  TPkInspectorModel FModel;
  // The shown object when it is a component (it tells us when it goes). A plain
  // persistent object must outlive the inspector or be unassigned first; the
  // inspector never touches it after SetObject(nullptr) or its own destruction.
  rtl::TComponent* FWatched = nullptr;
  std::vector<TPkInspectorColumn> FColumns;
  std::unique_ptr<ui::TFont> FFont;
  std::unique_ptr<TPkPropertyEditor> FEditor;
  TPkInspectorDropDown* FDropDownList = nullptr;  // owned as a component
  bool FDropDown = false;
  int FDropHot = -1;
  size_t FCaret = 0, FAnchor = 0;
  float FScrollX = 0;
  TDrag FDrag = TDrag::None;
  float FDragOffset = 0;
  std::string FLastError;
  int FSelected = -1;
  int FTopRow = 0;
};

}  // namespace pack
