// Form descriptions: whatever the text, reading it into a form either works
// or raises the form error (never another exception, never a crash), and the
// form it leaves can be painted and freed.
#include <cstdint>
#include <string>

#include "rtl/rtti.h"
#include "ui/formreader.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"
#include "rtl/rttibuilder.h"

namespace fuzz_ui {

class TFuzzForm : public ui::TForm {
  RTL_CLASS(TFuzzForm, ui::TForm)
  using TForm::TForm;
  ui::TButton* Button1 = nullptr;
  ui::TComboBox* cb = nullptr;
  void Button1Click(rtl::TObject*) {}
  void Resized(rtl::TObject*) {}
};

RTL_REGISTER(TFuzzForm, "fuzz") {
  b.field("Button1", &TFuzzForm::Button1, rtl::mvPublished)
      .field("cb", &TFuzzForm::cb, rtl::mvPublished)
      .method<&TFuzzForm::Button1Click>("Button1Click")
      .method<&TFuzzForm::Resized>("Resized");
}

}  // namespace fuzz_ui

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto* form = new fuzz_ui::TFuzzForm();
  try {
    ui::ReadFormText(form, text, "fuzz.json");
  } catch (const ui::EFormError&) {
  }
  // Anything else escapes and fails the run.
  if (form->Width() <= 2048 && form->Height() <= 2048) (void)form->Image();
  delete form;
  return 0;
}
