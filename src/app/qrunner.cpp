/*
 * Dumps a control tree as JSON and replays parsed script commands against the main form.
 * DumpControl records each control's name, class, position, size and visibility, adds fields by
 * control type (buttons, check boxes, combo boxes, the object inspector, kui buttons) and recurses
 * into the children. RunScript runs the commands in order through RunCommand, which handles
 * pending messages before and after each command and turns any error into an EScriptError with the
 * file name and the command's line, so the first failing command ends the script.
 */
#include "app/qrunner.h"

#include <cstdio>

#include "app/umain.h"
#include "json/k.json.h"
#include "kui/kui.button.h"
#include "pack/propertyeditors.h"
#include "rtl/exceptions.h"
#include "rtl/files.h"
#include "rtl/jsondoc.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

namespace quillon {

using nlohmann::ordered_json;

namespace {

// Null gives JSON null; otherwise the name is tried as a button style, then as a component,
// falling back to the class name.
ordered_json ObjectName(const rtl::TObject* obj) {
  if (!obj) return nullptr;
  if (auto* s = rtl::As<kui::tUIButtonStyle>(obj)) return s->name();
  if (auto* c = rtl::As<rtl::TComponent>(obj)) return c->Name();
  return obj->ClassName();
}

}  // namespace

ordered_json DumpControl(const ui::TControl* c) {
  ordered_json j;
  j["name"] = c->Name();
  j["class"] = c->ClassName();
  j["x"] = c->Position()->X();
  j["y"] = c->Position()->Y();
  j["width"] = c->Width();
  j["height"] = c->Height();
  j["visible"] = c->Visible();
  // Several branches can match one control; a later one that also writes text overwrites this
  // value.
  if (auto* t = rtl::As<ui::TButton>(c)) j["text"] = t->Text();
  if (auto* t = rtl::As<ui::TCheckBox>(c)) {
    j["text"] = t->Text();
    j["checked"] = t->IsChecked();
  }
  if (auto* cb = rtl::As<ui::TComboBox>(c)) {
    ordered_json items = ordered_json::array();
    for (int i = 0; i < cb->Items()->Count(); ++i) items.push_back(cb->Items()->Strings(i));
    j["items"] = items;
    j["itemIndex"] = cb->ItemIndex();
  }
  if (auto* ix = rtl::As<pack::TPkObjectInspector>(c)) {
    j["object"] = ObjectName(ix->GetObject());
    j["columns"] = {ix->ColumnWidth(0), ix->ColumnWidth(1)};
    j["rowCount"] = ix->RowCount();
    j["topRow"] = ix->TopRow();
    j["visibleRows"] = ix->VisibleRows();
    j["scrollBar"] = ix->ScrollBarVisible();
    // The rows in view with their values as drawn (cut ones end in "…").
    ordered_json shown = ordered_json::array();
    // Bounded by both the row count and the rows in view: TopRow 3, VisibleRows 5 and RowCount 6
    // give rows 3 to 5.
    for (int r = ix->TopRow(); r < ix->RowCount() && r < ix->TopRow() + ix->VisibleRows(); ++r)
      shown.push_back({{"path", ix->Rows()[r].Path}, {"value", ix->ShownValueText(r)}});
    j["shown"] = shown;
    // An out-of-range selection such as -1 is dumped as null.
    j["selected"] = ix->SelectedRow() >= 0 && ix->SelectedRow() < ix->RowCount()
                        ? ordered_json(ix->Rows()[ix->SelectedRow()].Path)
                        : ordered_json(nullptr);
    if (const pack::TPkPropertyEditor* ed = ix->ActiveEditor()) {
      ordered_json e;
      e["path"] = ed->Path();
      e["text"] = ed->Text();
      e["selText"] = ix->SelText();
      const ui::TRectF box = ix->EditorRect();
      // Given as [left, top, width, height], and left out when the rectangle is empty.
      if (!box.IsEmpty()) e["box"] = {box.Left, box.Top, box.Width(), box.Height()};
      e["droppedDown"] = ix->DroppedDown();
      if (ix->DroppedDown()) {
        e["items"] = ed->Items();
        // Only set editors get checked, a list parallel to items by index.
        if (ed->Kind() == pack::TPkEditorKind::Set) {
          ordered_json checked = ordered_json::array();
          for (int i = 0; i < static_cast<int>(ed->Items().size()); ++i)
            checked.push_back(ed->ItemChecked(i));
          e["checked"] = checked;
        }
        if (const auto* list = ix->DropDownList()) {
          const ui::TRectF r = list->ListRect();
          e["list"] = {r.Left, r.Top, r.Width(), r.Height()};
        }
      }
      j["editor"] = e;
    } else {
      j["editor"] = nullptr;
    }
    j["error"] = ix->LastError();
  }
  auto* b = rtl::As<kui::tUIButton>(c);
  // Only buttons that have both a caption and an icon part get the button fields; others dump as
  // plain controls.
  if (b && b->cText() && b->cLHS()) {
    j["down"] = b->GetDown();
    j["text"] = b->GetText();
    j["textDown"] = b->GetTextDown();
    j["textCur"] = b->GetTextCur();
    j["bn"] = b->bn();
    j["bnCur"] = b->bnCur();
    j["group"] = b->Group();
    j["style"] = b->UIStyle() ? ordered_json(b->UIStyle()->name()) : ordered_json(nullptr);
    j["captionVisible"] = b->cText()->Visible();
    j["captionFontSize"] = b->cText()->Font()->Size();
    j["captionColor"] = pack::ColorToText(b->cText()->GetFontColor());
    j["iconWidth"] = b->cLHS()->Width();
    j["iconVisible"] = b->cLHS()->Visible();
  }
  ordered_json kids = ordered_json::array();
  // Depth-first, so the JSON nesting follows the control tree.
  for (const ui::TControl* k : c->Controls()) kids.push_back(DumpControl(k));
  j["children"] = kids;
  return j;
}

void WriteDump(const ui::TControl* Root, const std::string& Path) {
  // Indented by 2 with a final newline, written through WriteFileAtomically.
  rtl::WriteFileAtomically(Path, DumpControl(Root).dump(2) + '\n');
}

namespace {

// Two distinct errors: no component by that name, or one of another type; kind is used only in the
// message.
template <class T>
T* Find(Tmf* Form, const std::string& Name, const char* kind) {
  rtl::TComponent* c = Form->FindComponent(Name);
  if (!c) throw rtl::Exception("no component named '" + Name + "'");
  T* t = rtl::As<T>(c);
  if (!t) throw rtl::Exception("'" + Name + "' is a " + c->ClassName() + ", not a " + kind);
  return t;
}

uint16_t KeyCode(const std::string& Name) {
  static const std::pair<const char*, uint16_t> kKeys[] = {
      {"Return", ui::vk::Return}, {"Escape", ui::vk::Escape}, {"Tab", ui::vk::Tab},
      {"Back", ui::vk::Back},     {"Delete", ui::vk::Delete}, {"Space", ui::vk::Space},
      {"Left", ui::vk::Left},     {"Right", ui::vk::Right},   {"Up", ui::vk::Up},
      {"Down", ui::vk::Down},     {"Home", ui::vk::Home},     {"End", ui::vk::End}};
  for (const auto& [n, k] : kKeys)
    if (Name == n) return k;
  // Names outside the table give their first character's code, so "A" gives 65; an empty name
  // throws std::out_of_range, which RunCommand reports as a script error.
  return static_cast<uint16_t>(Name.at(0));  // A to Z, 0 to 9
}

// Press, move in steps and release, in form coordinates.
void DragOn(Tmf* Form, ui::TPointF A, ui::TPointF B) {
  // The pointer moves to A before the press, so the press lands where the pointer already is.
  Form->MouseMoveAt({}, A.X, A.Y);
  Form->MouseDownAt(ui::mbLeft, {ui::ssLeft}, A.X, A.Y);
  constexpr int kSteps = 8;
  // Eight evenly spaced moves with the left button held: A (0,0) to B (80,40) moves through
  // (10,5), (20,10) up to (80,40); with A equal to B all moves stay in place, giving a plain
  // click.
  for (int k = 1; k <= kSteps; ++k)
    Form->MouseMoveAt({ui::ssLeft}, A.X + (B.X - A.X) * k / kSteps, A.Y + (B.Y - A.Y) * k / kSteps);
  Form->MouseUpAt(ui::mbLeft, {}, B.X, B.Y);
}

void Execute(Tmf* Form, const TScriptCommand& c) {
  switch (c.Op) {
    case TScriptOp::Click: {
      ui::TControl* ctl = Find<ui::TControl>(Form, c.Name, "control");
      // Child indexes count from 0 and must be below ChildrenCount.
      if (c.Child >= 0) {
        if (c.Child >= ctl->ChildrenCount())
          throw rtl::Exception("'" + c.Name + "' has " + std::to_string(ctl->ChildrenCount()) +
                               " children, no child " + std::to_string(c.Child));
        ctl = ctl->Children(c.Child);
      }
      // Checked after the child is chosen, so a hidden child is refused even when its parent is
      // shown.
      if (!ctl->IsShown()) throw rtl::Exception("'" + c.Name + "' is not shown");
      if (c.HasPoint) {
        // X Y count from the control's top-left corner and become form coordinates here; a
        // zero-length drag then presses and releases at that point.
        const ui::TPointF p = ctl->LocalToAbsolute({c.X, c.Y});
        DragOn(Form, p, p);
      } else {
        Form->ClickControl(ctl);
      }
      break;
    }
    case TScriptOp::Pick: {
      auto* cb = Find<ui::TComboBox>(Form, c.Name, "combo box");
      const int i = cb->Items()->IndexOf(c.Value);
      if (i < 0) throw rtl::Exception("'" + c.Name + "' has no item '" + c.Value + "'");
      cb->SetItemIndex(i);
      break;
    }
    case TScriptOp::Check:
      Find<ui::TCheckBox>(Form, c.Name, "check box")->SetIsChecked(c.On);
      break;
    case TScriptOp::Inspect:
      if (!Form->ix->GetObject()) throw rtl::Exception("the inspector shows no object");
      Form->ix->EditProperty(c.Name, c.Value);
      break;
    case TScriptOp::Edit: {
      pack::TPkObjectInspector* ix = Form->ix;
      if (!ix->GetObject()) throw rtl::Exception("the inspector shows no object");
      int row = -1;
      // When several rows match, the last one is used.
      for (int i = 0; i < ix->RowCount(); ++i)
        if (rtl::SameText(ix->Rows()[i].Path, c.Name)) row = i;
      if (row < 0) throw rtl::Exception("the inspector shows no row '" + c.Name + "'");
      // The message counts rows from 1: TopRow 4, VisibleRows 10 and RowCount 30 give "rows 5 to
      // 14 of 30".
      if (row < ix->TopRow() || row >= ix->TopRow() + ix->VisibleRows())
        throw rtl::Exception("the row '" + c.Name + "' is not in view (rows " +
                             std::to_string(ix->TopRow() + 1) + " to " +
                             std::to_string(ix->TopRow() + ix->VisibleRows()) + " of " +
                             std::to_string(ix->RowCount()) + " are)");
      // Clicks the centre of the row's value cell, converted to form coordinates.
      const ui::TPointF p = ix->LocalToAbsolute(ix->ValueRect(row).CenterPoint());
      DragOn(Form, p, p);
      break;
    }
    case TScriptOp::Key: {
      ui::TShiftState s;
      if (c.Shift) s.Include(ui::ssShift);
      if (c.Ctrl) s.Include(ui::ssCtrl);
      if (c.Alt) s.Include(ui::ssAlt);
      const uint16_t k = KeyCode(c.Name);
      // Down and up with the same shift state and no character.
      Form->KeyDownIn(k, 0, s);
      Form->KeyUpIn(k, 0, s);
      break;
    }
    case TScriptOp::Type:
      // UTF-8 is decoded first, so each code point is one key-down with key code 0 and no shift
      // state; no key-up is sent.
      for (char32_t ch : rtl::Utf8ToUtf32(c.Value)) Form->KeyDownIn(0, ch, {});
      break;
    case TScriptOp::Wheel: {
      auto* ctl = Find<ui::TControl>(Form, c.Name, "control");
      if (!ctl->IsShown()) throw rtl::Exception("'" + c.Name + "' is not shown");
      const ui::TPointF p = ctl->AbsoluteRect().CenterPoint();
      Form->MouseMoveAt({}, p.X, p.Y);
      // 120 per notch: N = -2 sends -240.
      Form->MouseWheelAt({}, static_cast<float>(c.Notches) * 120, p.X, p.Y);
      break;
    }
    case TScriptOp::Drag: {
      auto* ctl = Find<ui::TControl>(Form, c.Name, "control");
      if (!ctl->IsShown()) throw rtl::Exception("'" + c.Name + "' is not shown");
      DragOn(Form, ctl->LocalToAbsolute({c.X, c.Y}), ctl->LocalToAbsolute({c.X2, c.Y2}));
      break;
    }
    case TScriptOp::Resize:
      Form->ResizeClient(static_cast<float>(c.W), static_cast<float>(c.H));
      break;
    case TScriptOp::Shot:
      Form->SaveScreenshot(c.Name);
      break;
    case TScriptOp::Dump:
      WriteDump(Form, c.Name);
      break;
    case TScriptOp::Save: {
      rtl::TObject* style = Form->ix->GetObject();
      if (!style) throw rtl::Exception("the inspector shows no object");
      rtl::WriteFileAtomically(c.Name, k::kj(style));
      break;
    }
    case TScriptOp::Load: {
      rtl::TObject* style = Form->ix->GetObject();
      if (!style) throw rtl::Exception("the inspector shows no object");
      if (!rtl::FileExists(c.Name)) throw rtl::Exception("no file '" + c.Name + "'");
      const std::string text = rtl::TFile::ReadAllText(c.Name);
      rtl::TJSONValuePtr doc = rtl::TJSONValue::ParseJSONValue(text);
      // Checked first so that text which is not a JSON object is refused before kjtoObject touches
      // the style.
      if (!doc || !doc->IsObject())
        throw rtl::Exception("'" + c.Name + "' holds no JSON object; the style is unchanged");
      if (!k::kjtoObject(text, style)) throw rtl::Exception("'" + c.Name + "' did not load");
      // The inspector shows the loaded values.
      Form->ix->SetObject(nullptr);
      Form->ix->SetObject(style);
      break;
    }
  }
}

}  // namespace

void RunCommand(Tmf* Form, const TScriptCommand& Command, const std::string& FileName) {
  try {
    // Pending messages are handled before the command acts, and its effects are handled before the
    // next command or a dump reads the form.
    ui::Application()->ProcessMessages();
    Execute(Form, Command);
    ui::Application()->ProcessMessages();
  } catch (const EScriptError&) {
    throw;
  } catch (const std::exception& e) {
    throw EScriptError(FileName, Command.Line, e.what());
  }
}

void RunScript(Tmf* Form, const std::vector<TScriptCommand>& Commands,
               const std::string& FileName) {
  // The first error ends the run; the effects of earlier commands stay.
  for (const auto& c : Commands) RunCommand(Form, c, FileName);
}

}  // namespace quillon
