#include "pack/objectinspector.h"

#include <cairo.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include "rtl/rtti.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "ui/cairo.h"
#include "rtl/rttibuilder.h"

namespace pack {

using ui::TRectF;

namespace {
constexpr float kIndent = 12;
constexpr rtl::TAlphaColor kGrid = 0xFFE0E0E0u, kText = 0xFF202020u, kReadOnly = 0xFF707070u,
                           kSelected = 0xFFCCE4F7u, kHeader = 0xFFE8ECF2u, kError = 0xFFC00000u;

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

TPkObjectInspector::TPkObjectInspector(rtl::TComponent* AOwner)
    : TPkControl(AOwner), FFont(std::make_unique<ui::TFont>()) {
  FColumns = {{"Name", 150, false}, {"Value", 150, true}};
  SetSize(300, 400);
  SetCanFocus(true);
  SetClipChildren(true);
  Fill()->SetKind(gfkSolid);
  Fill()->SetColor(0xFFFFFFFFu);
  Stroke()->SetKind(gskSolid);
  Stroke()->SetColor(0xFFA0A0A0u);
  FFont->OnChanged = rtl::TNotifyEvent::Bind<&TPkObjectInspector::FontChanged>(this);
}

TPkObjectInspector::~TPkObjectInspector() {
  if (FWatched) FWatched->RemoveFreeNotification(this);
}

void TPkObjectInspector::FontChanged(rtl::TObject*) { Repaint(); }

void TPkObjectInspector::SetObject(rtl::TObject* Value) {
  if (FWatched && FWatched != Value) FWatched->RemoveFreeNotification(this);
  FWatched = nullptr;
  FEditor.reset();
  FDropDown = false;
  FLastError.clear();
  if (Value != FModel.Object()) {
    FSelected = -1;
    FTopRow = 0;
  }
  FModel.SetObject(Value);
  if ((FWatched = rtl::As<rtl::TComponent>(Value))) FWatched->FreeNotification(this);
  Repaint();
}

void TPkObjectInspector::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  TPkControl::Notification(AComponent, Operation);
  if (Operation == rtl::TOperation::opRemove && AComponent == FWatched) {
    FWatched = nullptr;
    FEditor.reset();
    FModel.SetObject(nullptr);
    FSelected = -1;
    Repaint();
  }
}

float TPkObjectInspector::ColumnWidth(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(FColumns.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  const TPkInspectorColumn& c = FColumns[static_cast<size_t>(Index)];
  if (!c.Stretch) return c.Width;
  float fixed = 0;
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (static_cast<int>(i) != Index) fixed += FColumns[i].Width;
  return std::max(c.Width > 0 ? 20.0f : 0.0f, Width() - fixed);
}

void TPkObjectInspector::SetColumnWidth(int Index, float Value) {
  if (Index < 0 || Index >= static_cast<int>(FColumns.size()))
    throw rtl::ERangeError(rtl::SRangeError);
  FColumns[static_cast<size_t>(Index)].Width = std::max(0.0f, Value);
  Repaint();
}

void TPkObjectInspector::SetFont(ui::TFont* Value) {
  if (Value && Value != FFont.get()) FFont->Assign(Value);
}

float TPkObjectInspector::RowHeight() const { return std::ceil(FFont->Size() * 1.6f) + 2; }

float TPkObjectInspector::RowTop(int Row) const {
  return RowHeight() * static_cast<float>(1 + Row - FTopRow);
}

int TPkObjectInspector::RowAt(float Y) const {
  const float h = RowHeight();
  if (Y < h) return -1;
  int r = FTopRow + static_cast<int>((Y - h) / h);
  return r < RowCount() ? r : -1;
}

int TPkObjectInspector::VisibleRows() const {
  return std::max(1, static_cast<int>((Height() - RowHeight()) / RowHeight()));
}

void TPkObjectInspector::EnsureVisible(int Row) {
  if (Row < 0) return;
  if (Row < FTopRow) FTopRow = Row;
  if (Row >= FTopRow + VisibleRows()) FTopRow = Row - VisibleRows() + 1;
}

std::string TPkObjectInspector::PropertyValue(const std::string& Path) const {
  int i = FModel.IndexOfPath(Path);
  if (i >= 0) return FModel.Rows()[static_cast<size_t>(i)].ValueText;
  rtl::TObject* inst;
  rtl::TRttiProperty prop;
  std::string canon;
  FModel.Resolve(Path, inst, prop, canon);
  return PropertyValueText(inst, prop);
}

void TPkObjectInspector::SetExpanded(const std::string& Path, bool Value) {
  int i = FModel.IndexOfPath(Path);
  if (i < 0) return;
  FEditor.reset();
  FModel.SetExpanded(i, Value);
  Repaint();
}

void TPkObjectInspector::RefreshValues() {
  FModel.Refresh();
  Repaint();
}

void TPkObjectInspector::OpenEditor(rtl::TObject* Instance, const rtl::TRttiProperty& Prop,
                                    const std::string& Path) {
  auto ed = std::make_unique<TPkPropertyEditor>(Instance, Prop, Path);
  if (ed->Kind() == TPkEditorKind::None)
    throw rtl::EPropertyError(rtl::Format("Property %s cannot be edited here", Path));
  FEditor = std::move(ed);
  FDropDown = FEditor->Kind() == TPkEditorKind::Enumeration;
  FCaret = FEditor->Text().size();
  FSelected = FModel.IndexOfPath(Path);
  Repaint();
}

void TPkObjectInspector::AfterWrite() {
  std::string path = FEditor ? FEditor->Path() : std::string();
  FEditor.reset();
  FDropDown = false;
  FLastError.clear();
  FModel.Refresh();
  if (!path.empty()) FSelected = FModel.IndexOfPath(path);
  Repaint();
}

bool TPkObjectInspector::CommitEdit() {
  if (!FEditor) return false;
  try {
    FEditor->Commit();
  } catch (const std::exception& e) {
    FLastError = e.what();
    // A setter may have stored the value before it failed: show what is held.
    FModel.Refresh();
    Repaint();
    return false;
  }
  AfterWrite();
  return true;
}

void TPkObjectInspector::CancelEdit() {
  FEditor.reset();
  FDropDown = false;
  Repaint();
}

void TPkObjectInspector::EditProperty(const std::string& Path, const std::string& Text) {
  rtl::TObject* inst = nullptr;
  rtl::TRttiProperty prop;
  std::string canon;
  FModel.Resolve(Path, inst, prop, canon);
  if (EditorKindFor(prop) == TPkEditorKind::None)
    throw rtl::EPropertyError(rtl::Format("Property %s is read-only", canon));
  if (FEditor && !CommitEdit()) CancelEdit();
  OpenEditor(inst, prop, canon);
  try {
    FEditor->SetFromText(Text);
    FEditor->Commit();
  } catch (...) {
    CancelEdit();
    FModel.Refresh();
    throw;
  }
  AfterWrite();
}

void TPkObjectInspector::BeginEditRow(int Row) {
  if (Row < 0 || Row >= RowCount()) return;
  const TPkInspectorRow& r = FModel.Rows()[static_cast<size_t>(Row)];
  FSelected = Row;
  if (r.Editor == TPkEditorKind::None) {
    Repaint();
    return;
  }
  if (FEditor && FEditor->Path() == r.Path) return;
  if (FEditor && !CommitEdit()) return;
  const TPkInspectorRow& row = FModel.Rows()[static_cast<size_t>(FModel.IndexOfPath(r.Path))];
  OpenEditor(row.Instance, row.Property, row.Path);
  if (FEditor->Kind() == TPkEditorKind::Boolean) {
    FEditor->SetChecked(!FEditor->Checked());
    CommitEdit();
  }
}

void TPkObjectInspector::MouseDown(ui::TMouseButton Button, ui::TShiftState Shift, float X,
                                   float Y) {
  TPkControl::MouseDown(Button, Shift, X, Y);
  if (Button != ui::mbLeft) return;
  SetFocus();
  const float nameW = ColumnWidth(0);
  // An open drop-down lies over the rows below its own.
  if (FEditor && FDropDown) {
    const int row = FModel.IndexOfPath(FEditor->Path());
    const float top = RowTop(row) + RowHeight();
    const int n = static_cast<int>(FEditor->Items().size());
    if (X >= nameW && Y >= top && Y < top + n * RowHeight()) {
      FEditor->SetItemIndex(static_cast<int>((Y - top) / RowHeight()));
      CommitEdit();
      return;
    }
  }
  const int row = RowAt(Y);
  if (row < 0) {
    if (FEditor) CommitEdit();
    return;
  }
  const TPkInspectorRow& r = FModel.Rows()[static_cast<size_t>(row)];
  const float expander = r.Level * kIndent + kIndent + 2;
  if (r.Expandable && X < expander) {
    if (FEditor && !CommitEdit()) return;
    FModel.SetExpanded(row, !r.Expanded);
    FSelected = row;
    Repaint();
    return;
  }
  if (X >= nameW) {
    BeginEditRow(row);
  } else {
    if (FEditor && !CommitEdit()) return;
    FSelected = row;
    Repaint();
  }
}

void TPkObjectInspector::MouseWheel(ui::TShiftState, float WheelDelta, bool& Handled) {
  const int maxTop = std::max(0, RowCount() - VisibleRows());
  FTopRow = std::clamp(FTopRow - (WheelDelta > 0 ? 3 : -3), 0, maxTop);
  Handled = true;
  Repaint();
}

void TPkObjectInspector::KeyDown(uint16_t& Key, char32_t& KeyChar, ui::TShiftState Shift) {
  TPkControl::KeyDown(Key, KeyChar, Shift);
  if (FEditor && FDropDown) {
    const int n = static_cast<int>(FEditor->Items().size());
    if (Key == ui::vk::Up && FEditor->ItemIndex() > 0)
      FEditor->SetItemIndex(FEditor->ItemIndex() - 1);
    if (Key == ui::vk::Down && FEditor->ItemIndex() + 1 < n)
      FEditor->SetItemIndex(FEditor->ItemIndex() + 1);
    if (Key == ui::vk::Return) CommitEdit();
    if (Key == ui::vk::Escape) CancelEdit();
    Key = 0;
    Repaint();
    return;
  }
  if (FEditor) {
    std::string text = FEditor->Text();
    FCaret = std::min(FCaret, text.size());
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
        while (FCaret > 0 && IsContinuation(text[--FCaret])) {
        }
        break;
      case ui::vk::Right:
        if (FCaret < text.size())
          while (++FCaret < text.size() && IsContinuation(text[FCaret])) {
          }
        break;
      case ui::vk::Home:
        FCaret = 0;
        break;
      case ui::vk::End:
        FCaret = text.size();
        break;
      case ui::vk::Back:
        if (FCaret > 0) {
          size_t start = FCaret;
          while (start > 0 && IsContinuation(text[--start])) {
          }
          text.erase(start, FCaret - start);
          FCaret = start;
        }
        break;
      case ui::vk::Delete:
        if (FCaret < text.size()) {
          size_t end = FCaret + 1;
          while (end < text.size() && IsContinuation(text[end])) ++end;
          text.erase(FCaret, end - FCaret);
        }
        break;
      default:
        if (KeyChar >= 0x20 && KeyChar != 0x7F && KeyChar <= 0x10FFFF) {
          const std::string ch = rtl::CodePointToUtf8(KeyChar);
          text.insert(FCaret, ch);
          FCaret += ch.size();
        }
    }
    FEditor->SetText(text);
    Key = 0;
    Repaint();
    return;
  }
  if (Key == ui::vk::Up && FSelected > 0)
    --FSelected;
  else if (Key == ui::vk::Down && FSelected + 1 < RowCount())
    ++FSelected;
  else if (Key == ui::vk::Return)
    BeginEditRow(FSelected);
  else
    return;
  EnsureVisible(FSelected);
  Key = 0;
  Repaint();
}

void TPkObjectInspector::DoPaint(TPkGraphics& G, const TRectF& R) {
  G.FillShape(R, Rounding(), AllCorners, *Fill());
  cairo_t* cr = G.Handle();
  cairo_save(cr);
  cairo_rectangle(cr, R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(cr);
  G.Font()->Assign(FFont.get());
  const float h = RowHeight();
  const float nameW = ColumnWidth(0);

  // Header
  G.FillShape(TRectF(R.Left, R.Top, R.Right, R.Top + h), 0, {},
              TPkGraphicsFill(gfkGradient, kHeader));
  float x = R.Left;
  for (size_t i = 0; i < FColumns.size(); ++i) {
    const float w = ColumnWidth(static_cast<int>(i));
    G.FillColor = kText;
    G.FillText(TRectF(x + 4, R.Top, x + w - 2, R.Top + h), FColumns[i].Title);
    x += w;
  }

  const auto& rows = FModel.Rows();
  TRectF dropAt;
  for (int i = FTopRow; i < static_cast<int>(rows.size()); ++i) {
    const float top = RowTop(i);
    if (top > R.Bottom) break;
    const TPkInspectorRow& r = rows[static_cast<size_t>(i)];
    const TRectF nameR(R.Left, top, R.Left + nameW, top + h);
    const TRectF valueR(R.Left + nameW, top, R.Right, top + h);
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
    G.FillText(TRectF(nameR.Left + indent + kIndent + 2, top, nameR.Right - 2, top + h), r.Name);

    const bool editing = FEditor && FEditor->Path() == r.Path;
    TRectF textR(valueR.Left + 4, top, valueR.Right - 2, top + h);
    if (r.Editor == TPkEditorKind::Color) {
      uint32_t c = 0;
      try {
        c = static_cast<uint32_t>(r.Property.GetValue(r.Instance).AsOrdinal());
      } catch (const std::exception&) {
      }
      const TRectF sw = TRectF::FromSize(textR.Left, top + (h - 12) / 2, 12, 12);
      G.FillShape(sw, 0, {}, TPkGraphicsFill(gfkSolid, c));
      G.StrokeShape(sw, 0, {}, TPkGraphicsStroke(gskSolid, 0xFF808080u));
      textR.Left += 16;
    } else if (r.Editor == TPkEditorKind::Boolean) {
      const TRectF box = TRectF::FromSize(textR.Left, top + (h - 12) / 2, 12, 12);
      G.FillShape(box, 2, AllCorners, TPkGraphicsFill(gfkSolid, 0xFFFFFFFFu));
      G.StrokeShape(box, 2, AllCorners, TPkGraphicsStroke(gskSolid, 0xFF606060u));
      if (r.ValueText == "True") {
        cairo_new_path(cr);
        cairo_move_to(cr, box.Left + 2.5, box.Top + 6);
        cairo_line_to(cr, box.Left + 5, box.Top + 9);
        cairo_line_to(cr, box.Left + 10, box.Top + 3);
        cairo_set_line_width(cr, 1.8);
        ui::SetSourceColor(cr, 0xFF202020u);
        cairo_stroke(cr);
      }
      textR.Left += 16;
    }
    if (editing && !FDropDown && FEditor->Kind() != TPkEditorKind::Boolean) {
      const TRectF box(valueR.Left + 1, top + 1, valueR.Right - 1, top + h - 1);
      G.FillShape(box, 0, {}, TPkGraphicsFill(gfkSolid, 0xFFFFFFFFu));
      G.StrokeShape(
          box, 0, {},
          TPkGraphicsStroke(gskSolid, FLastError.empty() ? rtl::TAlphaColor(0xFF3C7FB1u) : kError));
      G.FillColor = kText;
      G.FillText(textR, FEditor->Text());
      const float cx = textR.Left + G.TextWidth(FEditor->Text().substr(0, FCaret));
      G.StrokeColor = kText;
      G.DrawLine({cx + 0.5f, top + 3}, {cx + 0.5f, top + h - 3});
    } else {
      G.FillColor = r.Editor == TPkEditorKind::None ? kReadOnly : kText;
      G.FillText(textR, r.ValueText);
    }
    if (editing && FDropDown) dropAt = valueR;
    G.StrokeColor = kGrid;
    G.DrawLine({R.Left, top + h - 0.5f}, {R.Right, top + h - 0.5f});
  }
  G.StrokeColor = kGrid;
  G.DrawLine({R.Left + nameW - 0.5f, R.Top}, {R.Left + nameW - 0.5f, R.Bottom});

  if (FEditor && FDropDown && !dropAt.IsEmpty()) {
    const auto& items = FEditor->Items();
    const TRectF list(dropAt.Left, dropAt.Bottom, dropAt.Right, dropAt.Bottom + h * items.size());
    G.FillShape(list, 0, {}, TPkGraphicsFill(gfkSolid, 0xFFFFFFFFu));
    for (size_t k = 0; k < items.size(); ++k) {
      const TRectF ir(list.Left, list.Top + h * k, list.Right, list.Top + h * (k + 1));
      if (static_cast<int>(k) == FEditor->ItemIndex())
        G.FillShape(ir, 0, {}, TPkGraphicsFill(gfkSolid, kSelected));
      G.FillColor = kText;
      G.FillText(TRectF(ir.Left + 4, ir.Top, ir.Right - 2, ir.Bottom), items[k]);
    }
    G.StrokeShape(list, 0, {}, TPkGraphicsStroke(gskSolid, 0xFF808080u));
  }
  if (!FLastError.empty()) {
    const TRectF er(R.Left, R.Bottom - h, R.Right, R.Bottom);
    G.FillShape(er, 0, {}, TPkGraphicsFill(gfkSolid, 0xFFFFF0F0u));
    G.FillColor = kError;
    G.FillText(TRectF(er.Left + 4, er.Top, er.Right - 4, er.Bottom), FLastError);
  }
  cairo_restore(cr);
  G.StrokeShape(R, Rounding(), AllCorners, *Stroke());
}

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

RTL_REGISTER(TPkObjectInspector, "pack.objectinspector") {
  using I = TPkObjectInspector;
  b.property("Object", &I::GetObject, &I::SetObject)
      .as_public()
      .property("Font", &I::Font, &I::SetFont);
}

}  // namespace pack
