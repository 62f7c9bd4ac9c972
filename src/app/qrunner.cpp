#include "app/qrunner.h"

#include <cstdio>

#include "app/umain.h"
#include "json/k.json.h"
#include "kui/kui.button.h"
#include "pack/propertyeditors.h"
#include "rtl/exceptions.h"
#include "rtl/files.h"
#include "rtl/jsondoc.h"

namespace quillon {

using nlohmann::ordered_json;

namespace {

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
  if (auto* ix = rtl::As<pack::TPkObjectInspector>(c)) j["object"] = ObjectName(ix->GetObject());
  auto* b = rtl::As<kui::tUIButton>(c);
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
  for (const ui::TControl* k : c->Controls()) kids.push_back(DumpControl(k));
  j["children"] = kids;
  return j;
}

void WriteDump(const ui::TControl* Root, const std::string& Path) {
  rtl::WriteFileAtomically(Path, DumpControl(Root).dump(2) + '\n');
}

namespace {

template <class T>
T* Find(Tmf* Form, const std::string& Name, const char* kind) {
  rtl::TComponent* c = Form->FindComponent(Name);
  if (!c) throw rtl::Exception("no component named '" + Name + "'");
  T* t = rtl::As<T>(c);
  if (!t) throw rtl::Exception("'" + Name + "' is a " + c->ClassName() + ", not a " + kind);
  return t;
}

void Execute(Tmf* Form, const TScriptCommand& c) {
  switch (c.Op) {
    case TScriptOp::Click: {
      ui::TControl* ctl = Find<ui::TControl>(Form, c.Name, "control");
      if (c.Child >= 0) {
        if (c.Child >= ctl->ChildrenCount())
          throw rtl::Exception("'" + c.Name + "' has " + std::to_string(ctl->ChildrenCount()) +
                               " children, no child " + std::to_string(c.Child));
        ctl = ctl->Children(c.Child);
      }
      if (!ctl->IsShown()) throw rtl::Exception("'" + c.Name + "' is not shown");
      Form->ClickControl(ctl);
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
  for (const auto& c : Commands) RunCommand(Form, c, FileName);
}

}  // namespace quillon
