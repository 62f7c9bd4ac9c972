// umain: the test bench window Tmf.
#pragma once

#include <cstdint>

#include "kui/kui.button.h"
#include "pack/bitmapcontainer.h"
#include "pack/objectinspector.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/stdctrls.h"

namespace quillon {

class Tmf : public ui::TForm {
  RTL_CLASS(Tmf, ui::TForm)
  explicit Tmf(rtl::TComponent* AOwner = nullptr);

  // Published components, bound by name from the form description.
  ui::TFlowLayout* lo1 = nullptr;
  ui::TLayout* Layout1 = nullptr;
  ui::TButton* Button1 = nullptr;
  pack::TPkBitmapContainer* bc = nullptr;
  ui::TFlowLayout* lo2 = nullptr;
  ui::TButton* Button2 = nullptr;
  pack::TPkObjectInspector* ix = nullptr;
  ui::TLayout* Layout2 = nullptr;
  ui::TLayout* Layout3 = nullptr;
  ui::TComboBox* cb = nullptr;
  ui::TCheckBox* cbSet = nullptr;
  ui::TSplitter* Splitter1 = nullptr;

  void FormCreate(rtl::TObject* Sender);
  // The style of cb's item idx, unchecked.
  kui::tUIButtonStyle* st(int32_t idx);
  void Button1Click(rtl::TObject* Sender);
  void Button2Click(rtl::TObject* Sender);
  void btnCLick(rtl::TObject* Sender);
  void cbChange(rtl::TObject* Sender);
};

// The main window, set when the application creates it.
extern Tmf* mf;

}  // namespace quillon
