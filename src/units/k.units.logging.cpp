#include "cloudlog/k.CloudLogging.h"
#include "log/liblogtest.h"
#include "log/libnetutils.h"
#include "units/k.units.h"
#include "util/LibK.h"
#include "util/libKJson.h"
#include "util/libRTTI.h"
#include "util/libdl.h"

namespace k {

// A unit with nothing to do at start-up or shutdown keeps its row with null
// functions, so the order stays visible. The numbers are the rows of the
// whole family's table.
rtl::TUnitList CloudLoggingRows() {
  return {
      {"k.CloudLogging.Protocol", nullptr, nullptr},  // 1
      {"k.CloudLogging (KCloudLog)", [] { KCloudLog::ClassCreate(); },
       [] { KCloudLog::ClassDestroy(); }},                          // 2
      {"k.CloudLogging", nullptr, [] { LoggerInfoStr.Clear(); }},   // 3
      {"liblogvar", nullptr, nullptr},                              // 4
      {"libnetutils", [] { rtl::RegisterClass<tnw>(); }, nullptr},  // 5
  };
}

// The utilities come with the loggers: the logging configuration file is
// read through the serializer wrapper when the first logger is made.
rtl::TUnitList UtilRows() {
  return {
      {"database service registration", nullptr,
       nullptr},  // 8: nothing to register on this platform
      {"libRTTI", [] { libRTTIInitialization(); }, nullptr},          // 9
      {"LibK", [] { rtl::RegisterClass<TKListString>(); }, nullptr},  // 10
      {"libKJson", [] { libKJsonInitialization(); }, nullptr},        // 11
  };
}

rtl::TUnitList LogTestRows() {
  return {
      {"liblogtest",
       [] {
         rtl::RegisterClass<tLogClassCFG>();
         rtl::RegisterClass<tLogTest>();
         liblogtestInitialization();
       },
       liblogtestFinalization},  // 21
  };
}

// The downloader starts after the loggers: it logs through its own.
rtl::TUnitList DownloaderRows() {
  return {
      {"libdl", [] { libdlInitialization(); }, nullptr},  // 22
  };
}

const rtl::TUnitList& LoggingUnits() {
  static const rtl::TUnitList list = [] {
    rtl::TUnitList l = rtl::PlatformUnits();
    for (const rtl::TUnitList& rows :
         {CloudLoggingRows(), UtilRows(), LogTestRows(), DownloaderRows()})
      l.insert(l.end(), rows.begin(), rows.end());
    return l;
  }();
  return list;
}

}  // namespace k
