// A small form shown in a window, or rendered headless to the same picture.
//
//   ui_demo                         a window (headless when there is no display)
//   ui_demo --headless --click Button1 --screenshot out.png
//   ui_demo --exit-after-click --screenshot out.png
//       a window that reports its geometry on standard output, saves a
//       screenshot after the first click on Button1 and closes
#include <cstdio>
#include <cstring>
#include <string>

#include "rtl/rtti.h"
#include "rtl/startup.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/objects.h"
#include "ui/stdctrls.h"
#include "rtl/rttibuilder.h"

namespace demo {

struct TOptions {
  bool headless = false;
  bool exitAfterClick = false;
  std::string click;
  std::string screenshot;
};
// Built on first call and shared, so main fills it before any form exists and Button1Click reads
// exitAfterClick and screenshot later from the same instance.
TOptions& Options() {
  static TOptions o;
  return o;
}

// The five control pointers start null; main reads Button1 after CreateForm, and the handlers use
// Combo1 and Label1, so those must be set before the handlers run.
class TDemoForm : public ui::TForm {
  RTL_CLASS(TDemoForm, ui::TForm)
  using TForm::TForm;
  ui::TButton* Button1 = nullptr;
  ui::TCheckBox* Check1 = nullptr;
  ui::TComboBox* Combo1 = nullptr;
  ui::TLabel* Label1 = nullptr;
  ui::TFlowLayout* Flow1 = nullptr;
  // Count of Button1 clicks so far, shown in Label1's text.
  int clicks = 0;

  void FormCreate(rtl::TObject*) { Combo1->SetItemIndex(0); }
  // Each click bumps the count, relabels Label1 and prints a line that is flushed at once, so a
  // process reading the pipe sees it before the window closes.
  void Button1Click(rtl::TObject*) {
    ++clicks;
    Label1->SetText("Clicked " + std::to_string(clicks));
    std::printf("clicked Button1\n");
    std::fflush(stdout);
    if (Options().exitAfterClick) {
      // The screenshot and Close are posted, so they run after this handler has returned; without
      // --screenshot the posted work only closes the form.
      ui::Application()->Post([this] {
        if (!Options().screenshot.empty()) {
          SaveScreenshot(Options().screenshot);
          std::printf("saved %s\n", Options().screenshot.c_str());
          std::fflush(stdout);
        }
        Close();
      });
    }
  }
  // Index 0, 1 or 2 picks the matching entry of tints; a negative index, meaning nothing is
  // selected, leaves the fill unchanged.
  void Combo1Change(rtl::TObject*) {
    static const uint32_t tints[] = {0xFFFFECECu, 0xFFECFFECu, 0xFFECECFFu};
    if (Combo1->ItemIndex() >= 0) SetFill(tints[Combo1->ItemIndex()]);
  }
};

// Lists the five controls as published fields and the three handlers under the names they are
// looked up by.
RTL_REGISTER(TDemoForm, "demo") {
  b.field("Button1", &TDemoForm::Button1, rtl::mvPublished)
      .field("Check1", &TDemoForm::Check1, rtl::mvPublished)
      .field("Combo1", &TDemoForm::Combo1, rtl::mvPublished)
      .field("Label1", &TDemoForm::Label1, rtl::mvPublished)
      .field("Flow1", &TDemoForm::Flow1, rtl::mvPublished)
      .method<&TDemoForm::FormCreate>("FormCreate")
      .method<&TDemoForm::Button1Click>("Button1Click")
      .method<&TDemoForm::Combo1Change>("Combo1Change");
}

// Set by CreateForm in main, which then reads it back as form.
TDemoForm* DemoForm = nullptr;

}  // namespace demo

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(rtl::PlatformUnits());
  using demo::Options;
  // --click and --screenshot consume the next argument. A missing value or any other word prints
  // usage and returns 2; for example, a trailing --click fails because i + 1 equals argc.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless")
      Options().headless = true;
    else if (a == "--exit-after-click")
      Options().exitAfterClick = true;
    else if (a == "--click" && i + 1 < argc)
      Options().click = argv[++i];
    else if (a == "--screenshot" && i + 1 < argc)
      Options().screenshot = argv[++i];
    else {
      std::fprintf(
          stderr,
          "usage: ui_demo [--headless] [--click NAME] [--screenshot FILE] [--exit-after-click]\n");
      return 2;
    }
  }
  try {
    // With Auto the application picks the backend, so the branch below asks Headless() instead of
    // testing the flag.
    ui::Application()->Initialize(Options().headless ? ui::TBackendKind::Headless
                                                     : ui::TBackendKind::Auto);
    ui::Application()->CreateForm(demo::DemoForm);
    demo::TDemoForm* form = demo::DemoForm;
    if (ui::Application()->Headless()) {
      form->Show();
      if (!Options().click.empty()) {
        // A null result throws, which the catch below turns into exit code 1.
        auto* c = rtl::As<ui::TControl>(form->FindComponent(Options().click));
        if (!c) throw rtl::Exception("No control named " + Options().click);
        form->ClickControl(c);
        // Lets queued work from the click run, such as Label1's new text, before any screenshot is
        // taken.
        ui::Application()->ProcessMessages();
      }
      if (!Options().screenshot.empty()) form->SaveScreenshot(Options().screenshot);
      ui::Application()->Finalize();
      return 0;
    }
    form->Show();
    // Runs pending messages first, so the window has geometry before its origin and Button1's
    // rectangle are read.
    ui::Application()->ProcessMessages();
    const ui::TPointF o = form->Window()->ClientOrigin();
    const ui::TRectF b = form->Button1->AbsoluteRect();
    // Button1 is printed as left, top, width and height, and the output is flushed before Run
    // blocks, so a driving process can aim a click at it.
    std::printf("backend %s\nwindow %g %g\ncontrol Button1 %g %g %g %g\n",
                ui::Application()->Backend()->Name(), o.X, o.Y, b.Left, b.Top, b.Width(),
                b.Height());
    std::fflush(stdout);
    ui::Application()->Run();
    ui::Application()->Finalize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ui_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
