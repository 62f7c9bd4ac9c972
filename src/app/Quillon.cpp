// Quillon: the test bench program.
//
//   quillon [--headless] [--watch] [--script FILE] [--screenshot FILE.png] [--dump FILE.json]
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "app/qrunner.h"
#include "app/qscript.h"
#include "app/umain.h"
#include "log/liblogtest.h"
#include "rtl/files.h"
#include "rtl/startup.h"
#include "rtl/thread.h"
#include "ui/dialogs.h"
#include "units/k.units.h"

namespace {

constexpr const char* kUsage =
    "usage: quillon [--headless] [--watch] [--script FILE] [--screenshot FILE.png] [--dump "
    "FILE.json]\n";

constexpr const char* kHelp =
    "\n"
    "Opens the test bench window; with --headless, or where no display can be\n"
    "opened, runs offscreen, writes the screenshot and the dump after the script\n"
    "and exits 0. A script error exits 2 with FILE:LINE: message. --watch samples\n"
    "the ten styles' watched properties every second for the log viewer's live\n"
    "watches.\n"
    "\n"
    "Script lines (blank lines and lines starting with # are skipped):\n"
    "  click NAME | click NAME[i]   press and release at the centre of the control\n"
    "    [X Y]                      or of its child i (from 0), or at X Y from its\n"
    "                               top-left corner\n"
    "  pick NAME TEXT               select the combo box item with that text\n"
    "  check NAME on|off\n"
    "  inspect PROPERTY VALUE       edit the inspected object (NormalFill.Color,\n"
    "                               colours as #AARRGGBB)\n"
    "  edit PROPERTY                click the value of that inspector row (the row\n"
    "                               must be in view: scroll with wheel or drag)\n"
    "  key [Shift+][Ctrl+][Alt+]KEY press a key in the focused control: Return,\n"
    "                               Escape, Tab, Back, Delete, Space, Left, Right,\n"
    "                               Up, Down, Home, End, A-Z, 0-9\n"
    "  type TEXT                    type the characters into the focused control\n"
    "  wheel NAME N                 N wheel notches over the control (N < 0: down)\n"
    "  drag NAME X1 Y1 X2 Y2        press, move and release, from the control's\n"
    "                               top-left corner\n"
    "  resize W H                   client size\n"
    "  shot FILE.png | dump FILE.json\n"
    "  save FILE                    the inspected style as JSON into FILE (written\n"
    "                               whole: a temporary file, then a rename)\n"
    "  load FILE                    FILE into the inspected style: every button of\n"
    "                               the style changes at once\n";

// An empty string means that option was not given.
struct TOptions {
  bool headless = false;
  bool watch = false;
  std::string script, screenshot, dump;
};

enum class TParse { Run, Help, Bad };

// Bad (with a message) for a bad command line.
TParse ParseArgs(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the file name and moves i past it; a missing or empty next
    // argument is refused, so "--dump ''" gives Bad.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc || !*argv[i + 1]) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--watch") {
      o.watch = true;
    } else if (a == "--script" || a == "--screenshot" || a == "--dump") {
      // The same lambda fills whichever of the three fields the flag names.
      std::string& out = a == "--script" ? o.script : a == "--screenshot" ? o.screenshot : o.dump;
      if (!value(out)) {
        std::fprintf(stderr, "quillon: %s needs a file name\n%s", a.c_str(), kUsage);
        return TParse::Bad;
      }
    } else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      // Parsing stops here, so arguments after --help are never checked: "--help --bogus" still
      // returns Help and exits 0.
      return TParse::Help;
    } else {
      std::fprintf(stderr, "quillon: unknown argument '%s'\n%s", a.c_str(), kUsage);
      return TParse::Bad;
    }
  }
  return TParse::Run;
}

// The live-watch thread samples the ten styles every second, and the main
// logger answers the viewer's live-watch requests.
void StartWatches(quillon::Tmf* form) {
  // One style is added for each item the combo box lists, taken by index through st(i).
  for (int i = 0; i < form->cb->Items()->Count(); ++i) k::wm->AddObject(form->st(i));
  k::wm->setinverval(1000);
  k::wm->SetSampleOnMainThread(true);  // the inspector edits the styles there
  k::wm->setenabled(true);
  k::wisp->SetEnableWatches(true);
  // A warning reaches the broker, which makes the connection the viewer asks through.
  k::wisp->warn(std::string("Live watches on"), k::kWarn);
}

}  // namespace

int main(int argc, char** argv) {
  // Lives for the whole of main, so the units are finalized when main returns.
  rtl::TUnitStartup startup(k::Units());
  TOptions opt;
  // Returned, not exited: the units' finalizations run on the way out.
  switch (ParseArgs(argc, argv, opt)) {
    case TParse::Help:
      return 0;
    case TParse::Bad:
      return 2;
    case TParse::Run:
      break;
  }

  std::vector<quillon::TScriptCommand> commands;
  // The script is parsed before any UI starts, so a bad script exits 2 without opening a window.
  if (!opt.script.empty()) {
    try {
      commands = quillon::ParseScript(rtl::TFile::ReadAllText(opt.script), opt.script);
    } catch (const quillon::EScriptError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s:0: %s\n", opt.script.c_str(), e.what());
      return 2;
    }
  }

  ui::TApplication* app = ui::Application();
  int rc = 0;
  try {
    // Auto may still come up headless when no display opens; app->Headless() below tells which
    // backend was chosen.
    app->Initialize(opt.headless ? ui::TBackendKind::Headless : ui::TBackendKind::Auto);
    // The loggers' message box is the UI's while the program runs; a caller off
    // the main thread has it shown there.
    k::SetLogMessageBox([](const std::string& text) {
      if (rtl::TThread::IsMainThread())
        ui::ShowMessage(text);
      else
        rtl::TThread::Queue(nullptr, [text] { ui::ShowMessage(text); });
    });
    app->CreateForm(quillon::mf);
    quillon::Tmf* form = quillon::mf;
    if (opt.watch) StartWatches(form);
    if (app->Headless()) {
      // A warning only when headless was not asked for and nothing was given to produce, since
      // such a run would leave no output.
      if (!opt.headless && opt.script.empty() && opt.screenshot.empty() && opt.dump.empty())
        std::fprintf(
            stderr, "quillon: no display could be opened; give --script, --screenshot or --dump\n");
      form->Show();
      // A script error here propagates to the outer catch and gives exit code 2.
      quillon::RunScript(form, commands, opt.script);
      app->ProcessMessages();
      if (!opt.screenshot.empty()) form->SaveScreenshot(opt.screenshot);
      if (!opt.dump.empty()) quillon::WriteDump(form, opt.dump);
    } else {
      // The script runs in the real window once it shows; the window stays.
      app->Post([&] {
        try {
          quillon::RunScript(form, commands, opt.script);
          if (!opt.screenshot.empty()) form->SaveScreenshot(opt.screenshot);
          if (!opt.dump.empty()) quillon::WriteDump(form, opt.dump);
        } catch (const quillon::EScriptError& e) {
          std::fprintf(stderr, "%s\n", e.what());
          rc = 2;
          // Ends the message loop so main can return 2 after finalizing.
          app->Terminate();
        }
      });
      app->Run();
    }
  } catch (const quillon::EScriptError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quillon: %s\n", e.what());
    rc = 1;
  }
  // Reset before the UI is finalized, so later log messages do not go to a message box that no
  // longer exists.
  k::SetLogMessageBox(nullptr);
  // No pass may read the styles once the window and its units go.
  if (opt.watch) {
    k::wisp->SetEnableWatches(false);
    k::wm->clear(true);
    k::wm->Stop();
  }
  app->Finalize();
  return rc;
}
