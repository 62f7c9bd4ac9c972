#include "units/k.units.h"

#include "cloudlog/k.CloudLogging.h"
#include "kui/kui.button.h"
#include "log/liblogtest.h"

namespace k {

// Rows of the family's start-up table. A unit with nothing to do at start-up
// or shutdown keeps its row with null functions, so the order stays visible.
const rtl::TUnitList& Units() {
  static const rtl::TUnitList list = [] {
    rtl::TUnitList l = rtl::PlatformUnits();
    const rtl::TUnitList own = {
        {"k.CloudLogging.Protocol", nullptr, nullptr},  // 1
        {"k.CloudLogging (KCloudLog)", [] { KCloudLog::ClassCreate(); },
         [] { KCloudLog::ClassDestroy(); }},  // 2
        {"k.CloudLogging", nullptr, [] { LoggerInfoStr.Clear(); }},  // 3
        {"liblogvar", nullptr, nullptr},  // 4
        {"k.JSONReader", nullptr, nullptr},  // 6
        {"k.JSONWriter", nullptr, nullptr},  // 7
        {"liblogtest", [] { liblogtestInitialization(); }, nullptr},  // 21
        {"kui.button", [] { kui::InitializeUnit(); }, nullptr},  // 23
        {"umain", nullptr, nullptr},  // 24
        {"Quillon", nullptr, nullptr},  // 25: the program start, in main
    };
    l.insert(l.end(), own.begin(), own.end());
    return l;
  }();
  return list;
}

}  // namespace k
