/*
 * Builds, on first call, the start-up list of every unit below the UI. The list is the platform's
 * units followed by the family's row groups in a fixed order. Each row names a unit and its
 * optional start-up and shutdown functions.
 */
#include "ajo/k.ajo.h"
#include "ajo/k.ao.h"
#include "json/k.json.globals.h"
#include "json/k.json.h"
#include "json/k.strUtils.h"
#include "log/libloginfo.h"
#include "persistence/k.Persistence.h"
#include "units/k.units.h"

namespace k {

const rtl::TUnitList& LibraryUnits() {
  // The function-local static runs this lambda once; every later call returns the same list.
  static const rtl::TUnitList list = [] {
    const rtl::TUnitList json = {
        {"k.JSONReader", nullptr, nullptr},  // 6
        {"k.JSONWriter", nullptr, nullptr},  // 7
    };
    const rtl::TUnitList ajo = {
        {"k.ajo", [] { kajoInitialization(); }, nullptr},  // 12
        {"k.ao", [] { kaoInitialization(); }, nullptr},    // 13
    };
    // The class-data row carries only the finalization that empties the exclusion list and the
    // class-name member. The unit row that sets the class-name member is a separate row.
    const rtl::TUnitList persistence = {
        {"k.Persistence (KPersistence)", nullptr, [] { KPersistenceClassFinalization(); }},  // 14
        // 15: the names of ExcludePropertyList are a constant that lives as
        // long as the program.
        {"k.Persistence", [] { KPersistenceInitialization(); }, nullptr},
    };
    const rtl::TUnitList kjson = {
        {"k.json.types", nullptr, nullptr},                                 // 16
        {"k.strUtils", [] { rtl::RegisterClass<tkStr>(); }, nullptr},       // 17
        {"k.json.globals", [] { kjsonGlobalsInitialization(); }, nullptr},  // 18
        {"k.json", [] { kjsonInitialization(); }, nullptr},                 // 19
        {"libloginfo", [] { libloginfoInitialization(); }, nullptr},        // 20
    };
    rtl::TUnitList l = rtl::PlatformUnits();
    // Concatenation order is start-up order: the JSON rows follow the cloud logging rows, and the
    // k.ajo rows follow the utilities, which end with libKJson.
    for (const rtl::TUnitList& rows : {CloudLoggingRows(), json, UtilRows(), ajo, persistence,
                                       kjson, LogTestRows(), DownloaderRows()})
      l.insert(l.end(), rows.begin(), rows.end());
    return l;
  }();
  return list;
}

}  // namespace k
