/*
 * Implements the test bench form Tmf. The constructor registers the pack components, and
 * FormCreate fills the combo box cb with ten button styles stored as item objects. The two button
 * handlers each configure one of those styles and add ten styled buttons to a flow layout.
 * cbChange shows the selected style in the inspector ix, and btnCLick can restyle a clicked button
 * with whatever ix shows. The RTL_REGISTER block publishes the fields and handlers by name, so the
 * form description can bind them.
 */
#include "app/umain.h"

#include "pack/register.h"
#include "rtl/sysutils.h"
#include "rtl/rttibuilder.h"

namespace quillon {

using kui::tUIButton;
using kui::tUIButtonStyle;

Tmf* mf = nullptr;

namespace {
constexpr const char* kLongCaption = "I can be a bit long winded sometimes. Bastard";
}

// Registration runs before the form's components are created, so the pack classes can be named in
// its description.
Tmf::Tmf(rtl::TComponent* AOwner) : ui::TForm(AOwner) { pack::RegisterPackComponents(); }

void Tmf::FormCreate(rtl::TObject*) {
  // Items are named Style1 to Style10, and each holds its style as the item object. st relies on
  // these, so st(0) and st(1) are valid only after FormCreate has run.
  for (int i = 1; i <= 10; ++i) {
    auto* s = new tUIButtonStyle(nullptr);
    s->setName("Style" + rtl::IntToStr(i));
    cb->Items()->AddObject(s->name(), s);
  }
}

tUIButtonStyle* Tmf::st(int32_t idx) {
  return static_cast<tUIButtonStyle*>(cb->Items()->Objects(idx));
}

void Tmf::Button1Click(rtl::TObject*) {
  tUIButtonStyle* s = st(0);
  s->SetTextOption(kui::toAutoWidth);
  s->SetIconOption(kui::ioAutoIconSize);
  s->NormalFill()->SetColor(0xFFFFFFFFu);
  s->DownFill()->SetColor(0xFF800080u);
  // Every click adds ten more buttons, because earlier ones are never removed. Each button's
  // height is twice Button1's, so a 25-pixel Button1 gives 50-pixel buttons.
  for (int i = 1; i <= 10; ++i) {
    auto* b = new tUIButton(lo1, s);
    b->SetHeight(static_cast<float>(Button1->Height() * 2.0));
    b->SetBitmapContainer(bc);
    b->SetText("Button <b>numero</b>  " + rtl::IntToStr(i));
    b->SetTextDown("<b>Button numero</b>  " + rtl::IntToStr(i));
    b->SetBn("Item" + rtl::IntToStr(i));
    // Button 4 gets the long caption in place of its markup text; its down text still comes from
    // the lines above.
    if (i == 4) b->SetText(kLongCaption);
    b->OnClick = rtl::TNotifyEvent::Bind<&Tmf::btnCLick>(this);
  }
}

void Tmf::Button2Click(rtl::TObject*) {
  tUIButtonStyle* s = st(1);
  s->SetTextOption(kui::toNone);
  s->SetIconOption(kui::ioAutoIconSize);
  s->NormalFill()->SetColor(0xFFDCDCDCu);
  s->DownFill()->SetColor(0xFF800080u);
  for (int i = 1; i <= 10; ++i) {
    auto* b = new tUIButton(lo2, s);
    b->setGroup("retards");
    b->SetHeight(static_cast<float>(Button1->Height() * 2.0));
    b->SetBitmapContainer(bc);
    b->SetText("Button numero  " + rtl::IntToStr(i));
    b->SetBn("Item" + rtl::IntToStr(i));
    if (i == 4) b->SetText(kLongCaption);
    b->OnClick = rtl::TNotifyEvent::Bind<&Tmf::btnCLick>(this);
  }
}

void Tmf::btnCLick(rtl::TObject* Sender) {
  // Restyling happens only while cbSet is checked. Otherwise a click changes nothing here.
  if (!cbSet->IsChecked()) return;
  auto* btn = rtl::As<tUIButton>(Sender);
  // Nothing shown in the inspector: the button keeps its style.
  auto* style = rtl::As<tUIButtonStyle>(ix->GetObject());
  if (btn && style) btn->SetUIStyle(style);
}

void Tmf::cbChange(rtl::TObject*) {
  const int idx = cb->ItemIndex();
  // An ItemIndex of -1 means no item is selected, so the inspector keeps its current object.
  if (idx == -1) return;
  ix->SetObject(cb->Items()->Objects(idx));
}

RTL_REGISTER(Tmf, "umain") {
  b.field("lo1", &Tmf::lo1, rtl::mvPublished)
      .field("Layout1", &Tmf::Layout1, rtl::mvPublished)
      .field("Button1", &Tmf::Button1, rtl::mvPublished)
      .field("bc", &Tmf::bc, rtl::mvPublished)
      .field("lo2", &Tmf::lo2, rtl::mvPublished)
      .field("Button2", &Tmf::Button2, rtl::mvPublished)
      .field("ix", &Tmf::ix, rtl::mvPublished)
      .field("Layout2", &Tmf::Layout2, rtl::mvPublished)
      .field("Layout3", &Tmf::Layout3, rtl::mvPublished)
      .field("cb", &Tmf::cb, rtl::mvPublished)
      .field("cbSet", &Tmf::cbSet, rtl::mvPublished)
      .field("Splitter1", &Tmf::Splitter1, rtl::mvPublished)
      .method<&Tmf::FormCreate>("FormCreate")
      .method<&Tmf::Button1Click>("Button1Click")
      .method<&Tmf::Button2Click>("Button2Click")
      .method<&Tmf::btnCLick>("btnCLick")
      .method<&Tmf::cbChange>("cbChange");
}

}  // namespace quillon
