// ktool: the Quillon library from the shell.
#include <cerrno>
#include <cstring>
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
    // No command is a usage error: the help, where errors go, and exit 2.
    std::cerr << app.help();
    return ktool::kExitUsage;
  }
  // Output lost to a full disk or a closed pipe is a failure, not a success.
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "ktool: cannot write standard output: " << std::strerror(errno ? errno : EIO)
              << "\n";
    return ktool::ExitCode() == ktool::kExitOk ? ktool::kExitFailed : ktool::ExitCode();
  }
  return ktool::ExitCode();
}
