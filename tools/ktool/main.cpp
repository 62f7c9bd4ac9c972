// ktool: the Quillon library from the shell.
#include <iostream>

#include "ktool.h"
#include "units/k.units.h"

namespace ktool {
int& ExitCode() {
  static int code = kExitOk;
  return code;
}
// Command groups, each defined in its own file.
void AddLogCommands(CLI::App& app);
void AddViewerCommands(CLI::App& app);
void AddJsonCommands(CLI::App& app);
void AddGetCommands(CLI::App& app);
void AddInfoCommands(CLI::App& app);
}  // namespace ktool

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LibraryUnits());
  CLI::App app{"ktool: the Quillon library from the shell", "ktool"};
  app.set_version_flag("--version", std::string("ktool ") + QUILLON_VERSION);
  app.require_subcommand(0, 1);
  ktool::AddLogCommands(app);
  ktool::AddViewerCommands(app);
  ktool::AddJsonCommands(app);
  ktool::AddGetCommands(app);
  ktool::AddInfoCommands(app);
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
