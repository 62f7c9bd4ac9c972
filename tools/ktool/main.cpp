// ktool: the Quillon library from the shell.
#include <iostream>

#include "ktool.h"
#include "units/k.units.h"

namespace ktool {
int& ExitCode() {
  static int code = kExitOk;
  return code;
}
// Command groups, defined in their own files (commands-*.cmake lists them).
#ifdef KTOOL_HAS_LOG
void AddLogCommands(CLI::App& app);
#endif
#ifdef KTOOL_HAS_VIEWER
void AddViewerCommands(CLI::App& app);
#endif
#ifdef KTOOL_HAS_JSON
void AddJsonCommands(CLI::App& app);
#endif
}  // namespace ktool

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::Units());
  CLI::App app{"ktool: the Quillon library from the shell", "ktool"};
  app.set_version_flag("--version", std::string("ktool ") + QUILLON_VERSION);
  app.require_subcommand(0, 1);
#ifdef KTOOL_HAS_LOG
  ktool::AddLogCommands(app);
#endif
#ifdef KTOOL_HAS_VIEWER
  ktool::AddViewerCommands(app);
#endif
#ifdef KTOOL_HAS_JSON
  ktool::AddJsonCommands(app);
#endif
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : ktool::kExitUsage;
  }
  if (argc == 1) {
    std::cout << app.help();
    return ktool::kExitOk;
  }
  return ktool::ExitCode();
}
