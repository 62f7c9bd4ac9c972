// ktool info: the device and program information as the logger's NewInfo
// sends it to the viewer, as JSON text or as the name=value lines of the
// info string. ktool starts no UI, so it reports the one default display.
#include <iostream>

#include "ktool.h"
#include "log/libloginfo.h"
#include "log/liblogtest.logger.h"

namespace ktool {

namespace {

int RunInfo(bool json) {
  k::tLogInfo* info = k::logInfo;
  if (!info) {
    std::cerr << "ktool info: no device information in this program\n";
    return kExitFailed;
  }
  info->GetInfo();
  if (!info->ParseError.empty()) {
    std::cerr << "ktool info: " << info->ParseError << "\n";
    return kExitFailed;
  }
  if (json) {
    std::cout << info->Json << "\n";
  } else {
    for (int i = 0; i < info->SL->Count(); ++i) std::cout << info->SL->Get(i) << "\n";
  }
  return kExitOk;
}

}  // namespace

void AddInfoCommands(CLI::App& app) {
  auto json = std::make_shared<bool>(false);
  auto* info = app.add_subcommand(
      "info", "Print the device and program information that the viewer is sent (NewInfo)");
  info->add_flag("--json", *json, "The JSON text instead of the name=value lines");
  info->callback([json] { ExitCode() = RunInfo(*json); });
}

}  // namespace ktool
