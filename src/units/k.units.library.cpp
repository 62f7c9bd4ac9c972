#include "ajo/k.ajo.h"
#include "units/k.units.h"

namespace k {

const rtl::TUnitList& LibraryUnits() {
  static const rtl::TUnitList list = [] {
    const rtl::TUnitList json = {
        {"k.JSONReader", nullptr, nullptr},  // 6
        {"k.JSONWriter", nullptr, nullptr},  // 7
    };
    const rtl::TUnitList ajo = {
        {"k.ajo", [] { kajoInitialization(); }, nullptr},  // 12
    };
    rtl::TUnitList l = rtl::PlatformUnits();
    for (const rtl::TUnitList& rows :
         {CloudLoggingRows(), json, UtilRows(), ajo, LogTestRows(), DownloaderRows()})
      l.insert(l.end(), rows.begin(), rows.end());
    return l;
  }();
  return list;
}

}  // namespace k
