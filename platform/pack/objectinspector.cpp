/*
 * Implements a property grid: a header row of column titles over rows taken from FModel, each row
 * with an indented name, an expander for nested rows, and a value cell, plus a scroll bar and a
 * draggable column divider. Clicking or typing on a value opens a TPkPropertyEditor kept in
 * FEditor, which either shows an inline text box (caret FCaret, anchor FAnchor, scroll FScrollX)
 * or, for enumerations and sets, a TPkInspectorDropDown placed on the form that reads FDropHot and
 * the editor's items back from the inspector. Edits end in CommitEdit or CancelEdit; a successful
 * write goes through AfterWrite, which refreshes the model and finds the edited row again by its
 * path. Row positions all come from RowHeight and FTopRow, so every change to the font, size, rows
 * or fold state re-clamps FTopRow.
 */
#include "pack/objectinspector.h"

#include <cairo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "ui/cairo.h"
#include "ui/forms.h"

namespace pack {

using ui::TRectF;

namespace {
// Horizontal step per nesting level; the expander zone and the name text start one more step to
// the right.
constexpr float kIndent = 12;
constexpr float kScrollBar = 12;  // width of the scroll bar
constexpr float kGrip = 4;        // the divider takes presses this far on each side
constexpr float kMinColumn = 24;
constexpr float kMinThumb = 16;
constexpr float kTextPad = 4;  // text inside a cell or an editor box
constexpr float kCheck = 16;   // a check box or colour swatch and its gap
constexpr rtl::TAlphaColor kGrid = 0xFFE0E0E0u, kText = 0xFF202020u, kReadOnly = 0xFF707070u,
                           kSelected = 0xFFCCE4F7u, kHeader = 0xFFE8ECF2u, kError = 0xFFC00000u,
                           kSelection = 0xFFB3D7FFu, kAccent = 0xFF3C7FB1u, kTrack = 0xFFF0F0F0u,
                           kThumb = 0xFFB8B8B8u;

// A UTF-8 continuation byte has the top two bits 10, so it never starts a code point.
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back to the first byte of the previous code point; at 0 it returns 0. For "aé" (bytes 61
// C3 A9) and at=3, s[2] is a continuation byte and s[1] is not, so it returns 1.
size_t PrevChar(const std::string& s, size_t at) {
  while (at > 0 && IsContinuation(s[--at])) {
  }
  return at;
}

// Moves to the first byte after the code point at `at`; at or past the end it returns the size.
// For "aé" and at=1, byte 2 is a continuation and 3 is the end, so it returns 3.
size_t NextChar(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  while (++at < s.size() && IsContinuation(s[at])) {
  }
  return at;
}

// Kinds edited as typed text; only these start an edit when a key is typed on a selected row.
bool IsEntryEditor(TPkEditorKind k) {
  return k == TPkEditorKind::Text || k == TPkEditorKind::Integer || k == TPkEditorKind::Float ||
         k == TPkEditorKind::Color;
}

// Kinds whose value is picked from the editor's Items in the drop-down list.
bool IsListEditor(TPkEditorKind k) {
  return k == TPkEditorKind::Enumeration || k == TPkEditorKind::Set;
}

// A check box of 12 x 12 at box.
void DrawCheck(cairo_t* cr, const TRectF& box, bool checked) {
  // Saving and restoring keeps the line width and source colour from leaking into the caller's
  // drawing.
  cairo_save(cr);
  cairo_new_path(cr);
  // The half-pixel offset puts the one-pixel border on pixel centres so it is drawn sharp.
  cairo_rectangle(cr, box.Left + 0.5, box.Top + 0.5, box.Width() - 1, box.Height() - 1);
  ui::SetSourceColor(cr, 0xFFFFFFFFu);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 1);
  ui::SetSourceColor(cr, 0xFF606060u);
  cairo_stroke(cr);
  // The tick's coordinates assume the 12 x 12 box the callers pass.
  if (checked) {
    cairo_move_to(cr, box.Left + 2.5, box.Top + 6);
    cairo_line_to(cr, box.Left + 5, box.Top + 9);
    cairo_line_to(cr, box.Left + 10, box.Top + 3);
    cairo_set_line_width(cr, 1.8);
    ui::SetSourceColor(cr, 0xFF202020u);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace

// --- TPkInspectorDropDown ----------------------------------------------------

TPkInspectorDropDown::TPkInspectorDropDown(TPkObjectInspector* AInspector)
    : ui::TControl(AInspector), FInspector(AInspector) {
  SetAlign(ui::TAlignLayout::Contents);
}

// Works in form coordinates, because the list is a child of the form rather than of the inspector.
// It is as wide as the cell or as the widest item plus padding (and the check column for sets),
// whichever is larger, and one row per item plus the border.
TRectF TPkInspectorDropDown::ListRect() const {
  if (!FInspector || !FInspector->DroppedDown()) return {};
  const int row = FInspector->EditingRow();
  if (row < 0) return {};
  const TRectF v = FInspector->ValueRect(row);
  const ui::TPointF tl = FInspector->LocalToAbsolute({v.Left, v.Top});
  const TRectF cell = TRectF::FromSize(tl.X, tl.Y, v.Width(), v.Height());
  const auto& items = FInspector->ActiveEditor()->Items();
  const bool set = FInspector->ActiveEditor()->Kind() == TPkEditorKind::Set;
  float w = cell.Width();
  for (const auto& s : items)
    w = std::max(
        w, ui::MeasureText(*FInspector->Font(), s).Width + 2 * kTextPad + (set ? kCheck : 0) + 2);
  const float ih = FInspector->RowHeight();
  // The 2 covers the one-pixel border at the top and bottom; ItemAt and Paint offset rows by that
  // 1 as well.
  const float h = ih * static_cast<float>(items.size()) + 2;
  // Shifted left to stay inside the form, but never past its left edge.
  float left = std::min(cell.Left, Width() - w);
  left = std::max(0.0f, left);
  float top = cell.Bottom;
  // Above the cell when there is no room below.
  if (top + h > Height() && cell.Top - h >= 0) top = cell.Top - h;
  return TRectF::FromSize(left, top, w, h);
}

int TPkInspectorDropDown::ItemAt(ui::TPointF P) const {
  const TRectF r = ListRect();
  if (r.IsEmpty() || !r.Contains(P)) return -1;
  const int i = static_cast<int>(std::floor((P.Y - r.Top - 1) / FInspector->RowHeight()));
  return i >= 0 && i < static_cast<int>(FInspector->ActiveEditor()->Items().size()) ? i : -1;
}

void TPkInspectorDropDown::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, float X,
                                     float Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  if (!FInspector) return;
  // A press outside the list closes it.
  FInspector->PickDropDownItem(Button == ui::mbLeft ? ItemAt(LocalToAbsolute({X, Y})) : -1);
}

void TPkInspectorDropDown::MouseMove(ui::TShiftState Shift, float X, float Y) {
  inherited::MouseMove(Shift, X, Y);
  const int hot = ItemAt(LocalToAbsolute({X, Y}));
  // Moving off the items leaves the hot item where it was.
  if (FInspector && hot >= 0) FInspector->SetDropDownHot(hot);
}

// The wheel is swallowed so the grid under the open list does not scroll.
void TPkInspectorDropDown::MouseWheel(ui::TShiftState, float, bool& Handled) { Handled = true; }

// The hot item is filled with kSelected; for an enumeration the current item, when not hot, gets a
// lighter fill. Set items get a check box showing their state.
void TPkInspectorDropDown::Paint(ui::TCanvas& Canvas) {
  const TRectF r = ListRect();
  if (r.IsEmpty()) return;
  const TPkPropertyEditor* ed = FInspector->ActiveEditor();
  const bool set = ed->Kind() == TPkEditorKind::Set;
  const float ih = FInspector->RowHeight();
  Canvas.FillColor = 0xFFFFFFFFu;
  Canvas.FillRect(r);
  Canvas.Font()->Assign(FInspector->Font());
  for (size_t k = 0; k < ed->Items().size(); ++k) {
    const int i = static_cast<int>(k);
    const TRectF ir =
        TRectF::FromSize(r.Left + 1, r.Top + 1 + ih * static_cast<float>(k), r.Width() - 2, ih);
    if (i == FInspector->DropDownHot() || (!set && i == ed->ItemIndex())) {
      Canvas.FillColor = i == FInspector->DropDownHot() ? kSelected : rtl::TAlphaColor(0xFFE8F0F8u);
      Canvas.FillRect(ir);
    }
    float x = ir.Left + kTextPad;
    if (set) {
      DrawCheck(Canvas.Handle(), TRectF::FromSize(x, ir.Top + (ih - 12) / 2, 12, 12),
                ed->ItemChecked(i));
      x += kCheck;
    }
    Canvas.FillColor = kText;
    Canvas.FillText(TRectF(x, ir.Top, ir.Right - 2, ir.Bottom), ed->Items()[k]);
  }
  Canvas.StrokeColor = 0xFF808080u;
  Canvas.StrokeThickness = 1;
  // Inset by half a pixel so the one-pixel border is drawn sharp inside r.
  Canvas.DrawRect(r.Inflate(-0.5f));
}

RTL_REGISTER(TPkInspectorDropDown, "pack.objectinspector") {}

// --- TPkObjectInspector ------------------------------------------------------

TPkObjectInspector::TPkObjectInspector(rtl::TComponent* AOwner)
    : TPkControl(AOwner), FFont(std::make_unique<ui::TFont>()) {
  // A fixed name column and a value column that stretches over what is left.
  FColumns = {{"Name", 150, false}, {"Value", 150, true}};
  SetSize(300, 400);
  SetCanFocus(true);
  SetClipChildren(true);
  Fill()->SetKind(gfkSolid);
  Fill()->SetColor(0xFFFFFFFFu);
  Stroke()->SetKind(gskSolid);
  Stroke()->SetColor(0xFFA0A0A0u);
  // A new font size changes RowHeight and so the number of rows that fit; FontChanged re-clamps
  // the top row.
  FFont->OnChanged = rtl::TNotifyEvent::Bind<&TPkObjectInspector::FontChanged>(this);
}

TPkObjectInspector::~TPkObjectInspector() {
  // The watched component would otherwise notify this inspector after it is gone.
  if (FWatched) FWatched->RemoveFreeNotification(this);
}

void TPkObjectInspector::FontChanged(rtl::TObject*) {
  ClampTop();
  Repaint();
}

// Drops the editor without writing it. The list control is only hidden, so ShowDropDown can reuse
// it.
void TPkObjectInspector::CloseEditor() {
  FEditor.reset();
  FDropDown = false;
  FDropHot = -1;
  FScrollX = 0;
  if (FDropDownList && FDropDownList->Visible()) FDropDownList->SetVisible(false);
}

void TPkObjectInspector::SetObject(rtl::TObject* Value) {
  // Setting the same object keeps its free notification; a different one has it removed first.
  if (FWatched && FWatched != Value) FWatched->RemoveFreeNotification(this);
  FWatched = nullptr;
  // An open edit is discarded, not committed, when the object changes.
  CloseEditor();
  FLastError.clear();
  // Selection and scroll position are reset only for a different object; setting the same object
  // again just rebuilds the rows.
  if (Value != FModel.Object()) {
    FSelected = -1;
    FTopRow = 0;
  }
  FModel.SetObject(Value);
  ClampTop();
  // Only components can be watched; for other objects As yields null and nothing is registered.
  if ((FWatched = rtl::As<rtl::TComponent>(Value))) FWatched->FreeNotification(this);
  Repaint();
}

// Clears the list pointer if the form freed it, and empties the grid when the inspected component
// is freed so no row refers to it.
void TPkObjectInspector::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  TPkControl::Notification(AComponent, Operation);
  if (Operation != rtl::TOperation::opRemove) return;
  if (AComponent == FDropDownList) FDropDownList = nullptr;
  if (AComponent == FWatched) {
    FWatched = nullptr;
    CloseEditor();
    FModel.SetObject(nullptr);
    FSelected = -1;
    FTopRow = 0;
    Repaint();
  }
}

void TPkObjectInspector::Resize() {
  TPkControl::Resize();
  ClampTop();
}

// Width left of the scroll bar, never negative.
float TPkObjectInspector::ContentRight() const {
  return std::max(0.0f, Width() - (ScrollBarVisible() ? kScrollBar : 0.0f));
}

// The first fixed column is capped so the value column keeps kMinColumn: with ContentRight 100 and
// Width 150 it gives min(150, max(24, 76)) = 76. A stretch column takes ContentRight minus the
// other columns' widths, at least 20 if its own width is positive: width 300 and a 150 name column
// give 150.
float TPkObjectInspector::ColumnWidth(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(FColumns.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  const TPkInspectorColumn& c = FColumns[static_cast<size_t>(Index)];
  // The name column leaves the value column room however narrow the control.
  if (Index == 0 && !c.Stretch && FColumns.size() > 1)
    return std::min(c.Width, std::max(kMinColumn, ContentRight() - kMinColumn));
  if (!c.Stretch) return c.Width;
  float fixed = 0;
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (static_cast<int>(i) != Index) fixed += FColumns[i].Width;
  return std::max(c.Width > 0 ? 20.0f : 0.0f, ContentRight() - fixed);
}

void TPkObjectInspector::SetColumnWidth(int Index, float Value) {
  if (Index < 0 || Index >= static_cast<int>(FColumns.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  // Negative widths are stored as 0.
  FColumns[static_cast<size_t>(Index)].Width = std::max(0.0f, Value);
  Repaint();
}

void TPkObjectInspector::SetFont(ui::TFont* Value) {
  // The value is copied into the owned font; null or the owned font itself are ignored.
  if (Value && Value != FFont.get()) FFont->Assign(Value);
}

// Font size times 1.6 rounded up, plus 2: size 12 gives ceil(19.2) + 2 = 22. The same height is
// used for the header.
float TPkObjectInspector::RowHeight() const { return std::ceil(FFont->Size() * 1.6f) + 2; }

// In control coordinates, the header taking slot 0. With RowHeight 22 and FTopRow 3, row 5 starts
// at 22 * 3 = 66.
float TPkObjectInspector::RowTop(int Row) const {
  return RowHeight() * static_cast<float>(1 + Row - FTopRow);
}

TRectF TPkObjectInspector::NameRect(int Row) const {
  return TRectF(0, RowTop(Row), ColumnWidth(0), RowTop(Row) + RowHeight());
}

// The right edge never falls left of the left edge, so a very narrow control gives an empty cell
// rather than an inverted one.
TRectF TPkObjectInspector::ValueRect(int Row) const {
  return TRectF(ColumnWidth(0), RowTop(Row), std::max(ColumnWidth(0), ContentRight()),
                RowTop(Row) + RowHeight());
}

// The header and the scroll bar give -1. With h 22, FTopRow 0 and Y 50: (50 - 22) / 22 = 1, so row
// 1; a row past RowCount gives -1.
int TPkObjectInspector::RowAt(float X, float Y) const {
  const float h = RowHeight();
  if (Y < h || X >= ContentRight()) return -1;
  int r = FTopRow + static_cast<int>((Y - h) / h);
  return r < RowCount() ? r : -1;
}

// Whole rows below the header, at least 1 even when the control is shorter than two rows.
int TPkObjectInspector::VisibleRows() const {
  return std::max(1, static_cast<int>((Height() - RowHeight()) / RowHeight()));
}

int TPkObjectInspector::MaxTopRow() const { return std::max(0, RowCount() - VisibleRows()); }

// Needed after anything that changes RowCount, RowHeight or the height, since MaxTopRow may have
// dropped.
void TPkObjectInspector::ClampTop() { FTopRow = std::clamp(FTopRow, 0, MaxTopRow()); }

void TPkObjectInspector::SetTopRow(int Value) {
  const int top = std::clamp(Value, 0, MaxTopRow());
  if (top == FTopRow) return;
  FTopRow = top;
  Repaint();
}

// Scrolls only as far as needed to bring Row fully into view; negative rows are ignored.
void TPkObjectInspector::EnsureVisible(int Row) {
  if (Row < 0) return;
  if (Row < FTopRow) SetTopRow(Row);
  if (Row >= FTopRow + VisibleRows()) SetTopRow(Row - VisibleRows() + 1);
}

// The track starts below the header and runs to the bottom of the control.
TRectF TPkObjectInspector::ScrollBarRect() const {
  if (!ScrollBarVisible()) return {};
  return TRectF(Width() - kScrollBar, RowHeight(), Width(), Height());
}

// The thumb's length is the visible share of the track, at least kMinThumb and at most the track;
// its top moves in proportion to FTopRow / MaxTopRow. Track 378 with 17 of 50 rows visible gives
// 378 * 17 / 50 = 128.5.
TRectF TPkObjectInspector::ThumbRect() const {
  const TRectF track = ScrollBarRect();
  if (track.IsEmpty()) return {};
  const float n = static_cast<float>(RowCount());
  const float th =
      std::min(track.Height(), std::max(kMinThumb, track.Height() * VisibleRows() / n));
  const float top = track.Top + (track.Height() - th) * static_cast<float>(FTopRow) /
                                    static_cast<float>(std::max(1, MaxTopRow()));
  return TRectF(track.Left + 2, top, track.Right - 2, top + th);
}

// Found by path, so it follows the edited property when a refresh moves rows; -1 when the path is
// no longer listed.
int TPkObjectInspector::EditingRow() const {
  return FEditor ? FModel.IndexOfPath(FEditor->Path()) : -1;
}

// The value text cut with an ellipsis to fit the cell, less the swatch or check column for colours
// and booleans.
std::string TPkObjectInspector::ShownValueText(int Row) const {
  if (Row < 0 || Row >= RowCount()) throw rtl::ERangeError(rtl::SRangeError);
  const TPkInspectorRow& r = FModel.Rows()[static_cast<size_t>(Row)];
  const TRectF v = ValueRect(Row);
  float w = v.Width() - kTextPad - 2;
  if (r.Editor == TPkEditorKind::Color || r.Editor == TPkEditorKind::Boolean) w -= kCheck;
  return ui::EllipsizeText(*FFont, r.ValueText, w);
}

// Listed rows answer from their cached text; other paths, such as those under a folded row, are
// resolved through the model and read live.
std::string TPkObjectInspector::PropertyValue(const std::string& Path) const {
  int i = FModel.IndexOfPath(Path);
  if (i >= 0) return FModel.Rows()[static_cast<size_t>(i)].ValueText;
  rtl::TObject* inst;
  rtl::TRttiProperty prop;
  std::string canon;
  FModel.Resolve(Path, inst, prop, canon);
  return PropertyValueText(inst, prop);
}

// Unknown paths are ignored. The editor is closed unwritten because folding shifts row indexes.
void TPkObjectInspector::SetExpanded(const std::string& Path, bool Value) {
  int i = FModel.IndexOfPath(Path);
  if (i < 0) return;
  CloseEditor();
  FModel.SetExpanded(i, Value);
  ClampTop();
  Repaint();
}

void TPkObjectInspector::RefreshValues() {
  FModel.Refresh();
  ClampTop();
  Repaint();
}

// --- editing -----------------------------------------------------------------

void TPkObjectInspector::OpenEditor(rtl::TObject* Instance, const rtl::TRttiProperty& Prop,
                                    const std::string& Path, bool AsList) {
  // Built before CloseEditor, so a property that cannot be edited throws while the current editor
  // is still intact.
  auto ed = std::make_unique<TPkPropertyEditor>(Instance, Prop, Path);
  if (ed->Kind() == TPkEditorKind::None)
    throw rtl::EPropertyError(rtl::Format("Property %s cannot be edited here", Path));
  CloseEditor();
  FEditor = std::move(ed);
  // EditProperty passes AsList false, so enumerations and sets are then edited as text.
  FDropDown = AsList && IsListEditor(FEditor->Kind());
  // An enumeration starts on its current item, a set on the first item, a text editor has no hot
  // item.
  FDropHot = FEditor->Kind() == TPkEditorKind::Enumeration ? FEditor->ItemIndex()
             : FDropDown                                   ? 0
                                                           : -1;
  // The whole text is selected: typing replaces it.
  FAnchor = 0;
  FCaret = FEditor->Text().size();
  FScrollX = 0;
  // The selection follows the edited row.
  FSelected = FModel.IndexOfPath(Path);
  if (FDropDown) ShowDropDown();
  Repaint();
}

void TPkObjectInspector::ShowDropDown() {
  // The list goes on the form so it can extend beyond the inspector, which clips its children.
  ui::TForm* form = Root();
  if (!form) return;  // outside a form the list is driven by keys only
  if (!FDropDownList) {
    FDropDownList = new TPkInspectorDropDown(this);
    // Lets Notification clear FDropDownList if the form frees the list.
    FDropDownList->FreeNotification(this);
  }
  FDropDownList->SetParent(form);
  FDropDownList->BringToFront();
  FDropDownList->SetVisible(true);
  FDropDownList->Repaint();
}

// Null unless the list is both shown and placed on a form.
TPkInspectorDropDown* TPkObjectInspector::DropDownList() const {
  return FDropDownList && FDropDownList->Visible() && FDropDownList->Parent() ? FDropDownList
                                                                              : nullptr;
}

// Out-of-range and unchanged values are ignored; otherwise both the list and the value cell are
// repainted.
void TPkObjectInspector::SetDropDownHot(int Value) {
  if (!DroppedDown() || Value < 0 || Value >= static_cast<int>(FEditor->Items().size()) ||
      Value == FDropHot)
    return;
  FDropHot = Value;
  if (FDropDownList) FDropDownList->Repaint();
  Repaint();
}

// An index off the items cancels the edit. An enumeration stores the pick and commits, which
// closes the list; a set toggles the item and writes at once, keeping the list open with any
// failure shown in FLastError.
void TPkObjectInspector::PickDropDownItem(int Index) {
  if (!DroppedDown()) return;
  if (Index < 0 || Index >= static_cast<int>(FEditor->Items().size())) {
    CancelEdit();
    return;
  }
  FDropHot = Index;
  if (FEditor->Kind() == TPkEditorKind::Enumeration) {
    FEditor->SetItemIndex(Index);
    CommitEdit();
    return;
  }
  // A set: each check is written at once and the list stays open.
  FEditor->SetItemChecked(Index, !FEditor->ItemChecked(Index));
  try {
    FEditor->Commit();
    FLastError.clear();
  } catch (const std::exception& e) {
    FLastError = e.what();
  }
  // The row text is re-read so the cell shows the set as it now stands.
  FModel.Refresh();
  ClampTop();
  if (FDropDownList) FDropDownList->Repaint();
  Repaint();
}

// The path is taken before CloseEditor destroys the editor, then used to select the edited row
// again after the refresh may have moved it.
void TPkObjectInspector::AfterWrite() {
  std::string path = FEditor ? FEditor->Path() : std::string();
  CloseEditor();
  FLastError.clear();
  FModel.Refresh();
  ClampTop();
  if (!path.empty()) FSelected = FModel.IndexOfPath(path);
  Repaint();
}

// On failure the editor stays open, FLastError shows why, and false tells callers such as
// BeginEditRow and MouseDown not to go on.
bool TPkObjectInspector::CommitEdit() {
  if (!FEditor) return false;
  if (FEditor->Kind() == TPkEditorKind::Set && FDropDown) {
    // Its checks are written as they are clicked.
    AfterWrite();
    return true;
  }
  try {
    FEditor->Commit();
  } catch (const std::exception& e) {
    FLastError = e.what();
    // A setter may have stored the value before it failed: show what is held.
    FModel.Refresh();
    ClampTop();
    Repaint();
    return false;
  }
  AfterWrite();
  return true;
}

// The refresh runs only when an editor was open; the error message is cleared either way.
void TPkObjectInspector::CancelEdit() {
  const bool had = FEditor != nullptr;
  CloseEditor();
  FLastError.clear();
  // Show what the object holds (a failed write may have left its mark there).
  if (had) FModel.Refresh();
  ClampTop();
  Repaint();
}

// Writes a property by path from text. A pending edit is committed first and discarded if that
// fails. A read-only property throws EPropertyError; a failed conversion or write cancels the edit
// and rethrows.
void TPkObjectInspector::EditProperty(const std::string& Path, const std::string& Text) {
  rtl::TObject* inst = nullptr;
  rtl::TRttiProperty prop;
  std::string canon;
  FModel.Resolve(Path, inst, prop, canon);
  if (EditorKindFor(prop) == TPkEditorKind::None)
    throw rtl::EPropertyError(rtl::Format("Property %s is read-only", canon));
  if (FEditor && !CommitEdit()) CancelEdit();
  OpenEditor(inst, prop, canon, false);  // text for every kind, sets as "[a,b]"
  try {
    FEditor->SetFromText(Text);
    FEditor->Commit();
  } catch (...) {
    CancelEdit();
    throw;
  }
  AfterWrite();
}

// Selects the row; a row without an editor is only selected, and the row already being edited
// keeps its editor.
void TPkObjectInspector::BeginEditRow(int Row) {
  if (Row < 0 || Row >= RowCount()) return;
  const TPkInspectorRow& r = FModel.Rows()[static_cast<size_t>(Row)];
  FSelected = Row;
  if (r.Editor == TPkEditorKind::None) {
    Repaint();
    return;
  }
  if (FEditor && FEditor->Path() == r.Path) return;
  // The path is copied because a commit refreshes the model, after which r may no longer refer to
  // a valid row; the row is then looked up again by path.
  const std::string path = r.Path;
  if (FEditor && !CommitEdit()) return;
  const int at = FModel.IndexOfPath(path);
  if (at < 0) return;
  const TPkInspectorRow& row = FModel.Rows()[static_cast<size_t>(at)];
  EnsureVisible(at);
  OpenEditor(row.Instance, row.Property, row.Path);
  // A boolean has no edit box: opening it flips the value and writes it immediately.
  if (FEditor->Kind() == TPkEditorKind::Boolean) {
    FEditor->SetChecked(!FEditor->Checked());
    CommitEdit();
  }
}

// The selection text, with both ends clamped to the current text.
std::string TPkObjectInspector::SelText() const {
  if (!FEditor) return std::string();
  const std::string& t = FEditor->Text();
  const size_t a = std::min(SelStart(), t.size());
  return t.substr(a, std::min(SelLength(), t.size() - a));
}

void TPkObjectInspector::SelectAll() {
  if (!FEditor) return;
  FAnchor = 0;
  FCaret = FEditor->Text().size();
  Repaint();
}

// Empty for list and boolean editors. The box fills the value cell and, when the text needs more,
// grows leftward over the name column but not past x = 1: a box from 150 to 299 with a need of 200
// gets Left = 99.
TRectF TPkObjectInspector::EditorRect() const {
  const int row = EditingRow();
  if (row < 0 || FDropDown || FEditor->Kind() == TPkEditorKind::Boolean) return {};
  const TRectF v = ValueRect(row);
  TRectF box(v.Left + 1, v.Top + 1, v.Right - 1, v.Bottom - 1);
  // Wide enough for the whole text where the row allows: over the name column.
  const float need = ui::MeasureText(*FFont, FEditor->Text()).Width + 2 * kTextPad + 2;
  if (need > box.Width()) box.Left = std::max(1.0f, box.Right - need);
  return box;
}

// Returns where the text starts and updates FScrollX so the caret stays inside the box. With inner
// 100, text width 300, caret at 250 and FScrollX 0, FScrollX becomes 150, within the clamp range 0
// to 200.
float TPkObjectInspector::EditorTextX() {
  const TRectF box = EditorRect();
  if (box.IsEmpty()) return 0;
  const std::string& t = FEditor->Text();
  const float inner = box.Width() - 2 * kTextPad;
  const float tw = ui::MeasureText(*FFont, t).Width;
  if (tw <= inner) {
    FScrollX = 0;
  } else {
    // Longer than the whole row: scroll so that the caret shows.
    const float cx = ui::MeasureText(*FFont, t.substr(0, std::min(FCaret, t.size()))).Width;
    if (cx - FScrollX > inner) FScrollX = cx - inner;
    if (cx < FScrollX) FScrollX = cx;
    FScrollX = std::clamp(FScrollX, 0.0f, tw - inner);
  }
  return box.Left + kTextPad - FScrollX;
}

// The code point boundary nearest to X, found by measuring each prefix. On empty text NextChar
// returns 0, so the loop does not run and 0 is returned.
size_t TPkObjectInspector::OffsetAt(float X) {
  const std::string& t = FEditor->Text();
  const float x0 = EditorTextX();
  size_t best = 0;
  float bestD = std::abs(X - x0);
  for (size_t i = NextChar(t, 0); i <= t.size() && i > 0; i = NextChar(t, i)) {
    const float d = std::abs(X - (x0 + ui::MeasureText(*FFont, t.substr(0, i)).Width));
    if (d < bestD) best = i, bestD = d;
    if (i == t.size()) break;
  }
  return best;
}

// --- input -------------------------------------------------------------------

void TPkObjectInspector::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, float X,
                                   float Y) {
  // A press is tested in order: scroll bar, column divider, open edit box, then rows. A press near
  // the divider inside the edit box therefore drags the divider.
  TPkControl::MouseDown(Button, Shift, X, Y);
  if (Button != ui::mbLeft) return;
  SetFocus();
  // A drop-down without a form to show on goes with any press.
  if (DroppedDown()) CancelEdit();
  // The scroll bar: drag the thumb, or page with a press beside it.
  const TRectF track = ScrollBarRect();
  if (!track.IsEmpty() && X >= track.Left) {
    // The area beside the header above the track ignores presses.
    if (Y < track.Top) return;
    const TRectF thumb = ThumbRect();
    if (Y >= thumb.Top && Y < thumb.Bottom) {
      FDrag = TDrag::Thumb;
      FDragOffset = Y - thumb.Top;
    } else {
      // A press above or below the thumb pages by the visible row count.
      SetTopRow(FTopRow + (Y < thumb.Top ? -VisibleRows() : VisibleRows()));
    }
    return;
  }
  // The column divider.
  if (std::abs(X - DividerX()) <= kGrip && X < ContentRight()) {
    FDrag = TDrag::Divider;
    // The offset keeps the divider from jumping to the pointer when a drag starts.
    FDragOffset = X - DividerX();
    return;
  }
  // Inside the open text editor: the caret goes there.
  const TRectF box = EditorRect();
  if (!box.IsEmpty() && box.Contains({X, Y})) {
    FCaret = OffsetAt(X);
    // Shift extends the selection from the anchor; otherwise the selection collapses to the caret.
    if (!Shift.Contains(ui::ssShift)) FAnchor = FCaret;
    Repaint();
    return;
  }
  const int row = RowAt(X, Y);
  if (row < 0) {
    // A press below the last row commits the open edit.
    if (FEditor) CommitEdit();
    return;
  }
  const TPkInspectorRow& r = FModel.Rows()[static_cast<size_t>(row)];
  // The expander zone reaches to where DoPaint starts the name text.
  const float expander = r.Level * kIndent + kIndent + 2;
  if (r.Expandable && X < expander) {
    // A failed commit keeps the fold state and the selection as they were.
    if (FEditor && !CommitEdit()) return;
    FModel.SetExpanded(row, !r.Expanded);
    FSelected = row;
    ClampTop();
    Repaint();
    return;
  }
  // The value side opens an editor; the name side only selects, after committing any open edit.
  if (X >= DividerX()) {
    BeginEditRow(row);
  } else {
    if (FEditor && !CommitEdit()) return;
    FSelected = row;
    Repaint();
  }
}

// The divider is clamped so both columns keep kMinColumn. The thumb maps its top's offset in the
// track to a row: range 250, MaxTopRow 33 and a thumb top 125 below the track top give
// lround(16.5) = 17.
void TPkObjectInspector::MouseMove(ui::TShiftState Shift, float X, float Y) {
  TPkControl::MouseMove(Shift, X, Y);
  if (FDrag == TDrag::Divider) {
    const float right = ContentRight();
    SetColumnWidth(
        0, std::clamp(X - FDragOffset, kMinColumn, std::max(kMinColumn, right - kMinColumn)));
  } else if (FDrag == TDrag::Thumb) {
    const TRectF track = ScrollBarRect(), thumb = ThumbRect();
    const float range = track.Height() - thumb.Height();
    if (range > 0)
      SetTopRow(static_cast<int>(
          std::lround((Y - FDragOffset - track.Top) / range * static_cast<float>(MaxTopRow()))));
  }
}

void TPkObjectInspector::HandleMouseUp(ui::TMouseButton Button, ui::TShiftState Shift, float X,
                                       float Y) {
  // The drag ends before the base handler runs, so nothing it triggers sees a drag in progress.
  FDrag = TDrag::None;
  TPkControl::HandleMouseUp(Button, Shift, X, Y);
}

// Leaving the control writes the open edit.
void TPkObjectInspector::DoExit() {
  TPkControl::DoExit();
  if (FEditor) CommitEdit();
}

void TPkObjectInspector::MouseWheel(ui::TShiftState, float WheelDelta, bool& Handled) {
  // Three rows a notch (120).
  const int rows = static_cast<int>(std::lround(WheelDelta / 40.0f));
  SetTopRow(FTopRow - (rows != 0 ? rows : (WheelDelta > 0 ? 1 : -1)));
  Handled = true;
}

// Keys go to the open list, else to the open text editor, else to row navigation.
void TPkObjectInspector::KeyDown(uint16_t& Key, char32_t& KeyChar, ui::TShiftState Shift) {
  TPkControl::KeyDown(Key, KeyChar, Shift);
  if (FEditor && FDropDown) {
    const int n = static_cast<int>(FEditor->Items().size());
    const bool set = FEditor->Kind() == TPkEditorKind::Set;
    if (Key == ui::vk::Up || Key == ui::vk::Down) {
      // Up and Down move the hot item; an enumeration's value follows, but it is written only on
      // Return or a pick.
      const int to = std::clamp(FDropHot + (Key == ui::vk::Up ? -1 : 1), 0, n - 1);
      if (!set && to >= 0) FEditor->SetItemIndex(to);
      SetDropDownHot(to);
    } else if (Key == ui::vk::Space && set) {
      PickDropDownItem(FDropHot);
    } else if (Key == ui::vk::Return) {
      CommitEdit();
    } else if (Key == ui::vk::Escape) {
      CancelEdit();
    } else {
      // Other keys are left unhandled, with Key not cleared.
      return;
    }
    Key = 0;
    Repaint();
    return;
  }
  if (FEditor) {
    // Edits are made on a copy and stored with SetText once, at the end.
    std::string text = FEditor->Text();
    FCaret = std::min(FCaret, text.size());
    FAnchor = std::min(FAnchor, text.size());
    const bool shift = Shift.Contains(ui::ssShift);
    // a and b bound the selection, whichever way it was made.
    const size_t a = SelStart(), b = a + SelLength();
    auto eraseSelection = [&] {
      if (a == b) return false;
      text.erase(a, b - a);
      FCaret = FAnchor = a;
      return true;
    };
    switch (Key) {
      case ui::vk::Return:
        CommitEdit();
        Key = 0;
        return;
      case ui::vk::Escape:
        CancelEdit();
        Key = 0;
        return;
      case ui::vk::Left:
        // With a selection and no Shift, Left collapses to the selection's start; otherwise the
        // caret moves one code point.
        FCaret = !shift && a != b ? a : PrevChar(text, FCaret);
        if (!shift) FAnchor = FCaret;
        break;
      case ui::vk::Right:
        FCaret = !shift && a != b ? b : NextChar(text, FCaret);
        if (!shift) FAnchor = FCaret;
        break;
      case ui::vk::Home:
        FCaret = 0;
        if (!shift) FAnchor = FCaret;
        break;
      case ui::vk::End:
        FCaret = text.size();
        if (!shift) FAnchor = FCaret;
        break;
      case ui::vk::Back:
        // The whole previous code point is removed, so a multi-byte character is never split.
        if (!eraseSelection() && FCaret > 0) {
          const size_t start = PrevChar(text, FCaret);
          text.erase(start, FCaret - start);
          FCaret = FAnchor = start;
        }
        break;
      case ui::vk::Delete:
        // Delete removes the next code point and leaves the caret where it is.
        if (!eraseSelection() && FCaret < text.size())
          text.erase(FCaret, NextChar(text, FCaret) - FCaret);
        break;
      default:
        if (Key == 'A' && Shift.Contains(ui::ssCtrl)) {
          FAnchor = 0;
          FCaret = text.size();
        } else if (KeyChar >= 0x20 && KeyChar != 0x7F && KeyChar <= 0x10FFFF &&
                   !Shift.Contains(ui::ssCtrl)) {
          eraseSelection();
          const std::string ch = rtl::CodePointToUtf8(KeyChar);
          text.insert(FCaret, ch);
          FCaret += ch.size();
          FAnchor = FCaret;
        } else {
          return;
        }
    }
    FEditor->SetText(text);
    Key = 0;
    Repaint();
    return;
  }
  if (Key == ui::vk::Up && FSelected > 0) {
    --FSelected;
  } else if (Key == ui::vk::Down && FSelected + 1 < RowCount()) {
    ++FSelected;
  } else if (Key == ui::vk::Return) {
    BeginEditRow(FSelected);
  } else if (KeyChar >= 0x20 && KeyChar != 0x7F && !Shift.Contains(ui::ssCtrl) && FSelected >= 0 &&
             FSelected < RowCount() &&
             IsEntryEditor(FModel.Rows()[static_cast<size_t>(FSelected)].Editor)) {
    // Typing on a selected row starts its edit with what was typed.
    BeginEditRow(FSelected);
    // The key is replayed into the new editor; OpenEditor selected all its text, so typing 5 on a
    // row holding 12 leaves 5.
    if (FEditor && !FDropDown) KeyDown(Key, KeyChar, Shift);
  } else {
    return;
  }
  // Only navigation reaches here, so the selected row is scrolled into view.
  EnsureVisible(FSelected);
  Key = 0;
  Repaint();
}

// --- painting ----------------------------------------------------------------

void TPkObjectInspector::DoPaint(TPkGraphics& G, const TRectF& R) {
  G.FillShape(R, Rounding(), AllCorners, *Fill());
  cairo_t* cr = G.Handle();
  cairo_save(cr);
  cairo_rectangle(cr, R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(cr);
  G.Font()->Assign(FFont.get());
  const float h = RowHeight();
  const float nameW = ColumnWidth(0);
  // The content edge in R's coordinates; rows and grid lines stop there, left of the scroll bar.
  const float right = R.Left + ContentRight();

  // Header
  G.FillShape(TRectF(R.Left, R.Top, R.Right, R.Top + h), 0, {},
              TPkGraphicsFill(gfkGradient, kHeader));
  float x = R.Left;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const float w = ColumnWidth(static_cast<int>(i));
    G.FillColor = kText;
    // Each title is cut at its column's right edge and at the content edge.
    G.FillText(
        TRectF(x + kTextPad, R.Top, std::max(x + kTextPad, std::min(x + w, right) - 2), R.Top + h),
        FColumns[i].Title);
    x += w;
  }

  // Rows, clipped below the header and left of the scroll bar.
  cairo_save(cr);
  cairo_rectangle(cr, R.Left, R.Top + h, right - R.Left, R.Height() - h);
  cairo_clip(cr);
  const auto& rows = FModel.Rows();
  TRectF editBox;
  // Rows are drawn from FTopRow until one starts below R.
  for (int i = FTopRow; i < static_cast<int>(rows.size()); ++i) {
    const float top = R.Top + RowTop(i);
    if (top > R.Bottom) break;
    const TPkInspectorRow& r = rows[static_cast<size_t>(i)];
    const TRectF nameR(R.Left, top, R.Left + nameW, top + h);
    const TRectF valueR(R.Left + nameW, top, std::max(R.Left + nameW, right), top + h);
    if (i == FSelected) G.FillShape(nameR, 0, {}, TPkGraphicsFill(gfkSolid, kSelected));
    const float indent = r.Level * kIndent;
    if (r.Expandable) {
      // A small triangle: pointing right when folded, down when open.
      const float cx = R.Left + indent + 7, cy = top + h / 2;
      cairo_new_path(cr);
      if (r.Expanded) {
        cairo_move_to(cr, cx - 4, cy - 2);
        cairo_line_to(cr, cx + 4, cy - 2);
        cairo_line_to(cr, cx, cy + 3);
      } else {
        cairo_move_to(cr, cx - 2, cy - 4);
        cairo_line_to(cr, cx + 3, cy);
        cairo_line_to(cr, cx - 2, cy + 4);
      }
      cairo_close_path(cr);
      ui::SetSourceColor(cr, 0xFF606060u);
      cairo_fill(cr);
    }
    G.FillColor = kText;
    G.FillText(
        TRectF(nameR.Left + indent + kIndent + 2, top,
               std::max(nameR.Left + indent + kIndent + 2, nameR.Right - 2), top + h),
        ui::EllipsizeText(*FFont, r.Name, nameR.Right - 2 - (nameR.Left + indent + kIndent + 2)));

    // The edited row is matched by path, as in EditingRow.
    const bool editing = FEditor && FEditor->Path() == r.Path;
    TRectF textR(valueR.Left + kTextPad, top, std::max(valueR.Left + kTextPad, valueR.Right - 2),
                 top + h);
    if (r.Editor == TPkEditorKind::Color) {
      uint32_t c = 0;
      try {
        // A colour that cannot be read is drawn as 0.
        c = static_cast<uint32_t>(r.Property.GetValue(r.Instance).AsOrdinal());
      } catch (const std::exception&) {
      }
      const TRectF sw = TRectF::FromSize(textR.Left, top + (h - 12) / 2, 12, 12);
      G.FillShape(sw, 0, {}, TPkGraphicsFill(gfkSolid, c));
      G.StrokeShape(sw, 0, {}, TPkGraphicsStroke(gskSolid, 0xFF808080u));
      textR.Left += kCheck;
    } else if (r.Editor == TPkEditorKind::Boolean) {
      // The check comes from the cached text, the same text the row shows.
      DrawCheck(cr, TRectF::FromSize(textR.Left, top + (h - 12) / 2, 12, 12),
                r.ValueText == "True");
      textR.Left += kCheck;
    }
    // EditorRect is in control coordinates, so it is moved by R's origin.
    const TRectF box = editing ? EditorRect().Offset(R.Left, R.Top) : TRectF();
    if (!box.IsEmpty()) {
      // Kept for later so it is painted after every row and the divider, which it may cover when
      // it grows over the name column.
      editBox = box;  // painted over the grid below
    } else {
      G.FillColor = r.Editor == TPkEditorKind::None ? kReadOnly : kText;
      // The row being edited through the list gets an outlined cell.
      if (editing && FDropDown) {
        const TRectF cell(valueR.Left + 1, top + 1, valueR.Right - 1, top + h - 1);
        G.FillShape(cell, 0, {}, TPkGraphicsFill(gfkSolid, 0xFFEAF2FAu));
        G.StrokeShape(cell, 0, {}, TPkGraphicsStroke(gskSolid, kAccent));
      }
      G.FillText(textR, ShownValueText(i));
    }
    G.StrokeColor = kGrid;
    G.DrawLine({R.Left, top + h - 0.5f}, {right, top + h - 0.5f});
  }
  G.StrokeColor = kGrid;
  const float dx = std::min(R.Left + nameW, right) - 0.5f;
  G.DrawLine({dx, R.Top + h}, {dx, R.Bottom});
  if (!editBox.IsEmpty()) {
    // The text editor, as wide as its text where the row has room.
    const TRectF& box = editBox;
    // The row's top, so the editor's text lines up with the other rows.
    const float top = box.Top - 1;
    G.FillShape(box, 0, {}, TPkGraphicsFill(gfkSolid, 0xFFFFFFFFu));
    G.StrokeShape(box, 0, {}, TPkGraphicsStroke(gskSolid, FLastError.empty() ? kAccent : kError));
    const std::string& t = FEditor->Text();
    const float tx = R.Left + EditorTextX();
    const TRectF inner(box.Left + 1, box.Top + 1, box.Right - 1, box.Bottom - 1);
    cairo_save(cr);
    cairo_rectangle(cr, inner.Left, inner.Top, inner.Width(), inner.Height());
    cairo_clip(cr);
    const size_t a = std::min(SelStart(), t.size()), b = std::min(a + SelLength(), t.size());
    if (a != b) {
      const float sx = tx + G.TextWidth(t.substr(0, a));
      const float ex = tx + G.TextWidth(t.substr(0, b));
      G.FillShape(TRectF(sx, top + 3, ex, top + h - 3), 0, {},
                  TPkGraphicsFill(gfkSolid, kSelection));
    }
    G.FillColor = kText;
    // The text rectangle may run past the box; the clip above keeps it inside.
    G.FillText(TRectF(tx, top, tx + G.TextWidth(t) + 4, top + h), t);
    const float cx = tx + G.TextWidth(t.substr(0, std::min(FCaret, t.size())));
    G.StrokeColor = kText;
    // The half-pixel offset draws the one-pixel caret sharp.
    G.DrawLine({cx + 0.5f, top + 3}, {cx + 0.5f, top + h - 3});
    cairo_restore(cr);
  }
  cairo_restore(cr);
  // The divider runs through the header too.
  G.StrokeColor = 0xFFB0B8C4u;
  // The rows' clip has been restored, so this segment reaches into the header.
  G.DrawLine({std::min(R.Left + nameW, right) - 0.5f, R.Top},
             {std::min(R.Left + nameW, right) - 0.5f, R.Top + h});

  const TRectF track = ScrollBarRect();
  if (!track.IsEmpty()) {
    const TRectF t = track.Offset(R.Left, R.Top), th = ThumbRect().Offset(R.Left, R.Top);
    G.FillShape(t, 0, {}, TPkGraphicsFill(gfkSolid, kTrack));
    G.FillShape(th, 3, AllCorners, TPkGraphicsFill(gfkSolid, kThumb));
    G.StrokeColor = kGrid;
    G.DrawLine({t.Left + 0.5f, t.Top}, {t.Left + 0.5f, t.Bottom});
  }
  // A failed write is shown in a strip over the bottom row until the next successful write or
  // cancel.
  if (!FLastError.empty()) {
    const TRectF er(R.Left, R.Bottom - h, R.Right, R.Bottom);
    G.FillShape(er, 0, {}, TPkGraphicsFill(gfkSolid, 0xFFFFF0F0u));
    G.FillColor = kError;
    G.FillText(TRectF(er.Left + kTextPad, er.Top, er.Right - kTextPad, er.Bottom),
               ui::EllipsizeText(*FFont, FLastError, er.Width() - 2 * kTextPad));
  }
  cairo_restore(cr);
  G.StrokeShape(R, Rounding(), AllCorners, *Stroke());
}

// Only "Columns" is read here; any other name returns false. Each element must be an object; a
// missing Title, Width or Stretch becomes empty, 150 or false. Columns are built in a local vector
// so a bad element leaves the current ones unchanged.
bool TPkObjectInspector::ReadFormProperty(const std::string& Name,
                                          const nlohmann::ordered_json& Value,
                                          const ui::TFormReadContext&) {
  if (!rtl::SameText(Name, "Columns")) return false;
  if (!Value.is_array() || Value.empty())
    throw rtl::EConvertError("Columns must be a non-empty array");
  std::vector<TPkInspectorColumn> cols;
  for (const auto& v : Value) {
    if (!v.is_object()) throw rtl::EConvertError("each column must be an object");
    TPkInspectorColumn c;
    c.Title = v.value("Title", std::string());
    c.Width = v.value("Width", 150.0f);
    c.Stretch = v.value("Stretch", false);
    cols.push_back(std::move(c));
  }
  FColumns = std::move(cols);
  Repaint();
  return true;
}

// Object and Font are bound to their getters and setters, so setting them runs SetObject and
// SetFont.
RTL_REGISTER(TPkObjectInspector, "pack.objectinspector") {
  using I = TPkObjectInspector;
  b.property("Object", &I::GetObject, &I::SetObject)
      .as_public()
      .property("Font", &I::Font, &I::SetFont);
}

}  // namespace pack
