#include "rtl/startup.h"

#include <atomic>
#include <cstdio>
#include <exception>

namespace rtl {

namespace {
std::atomic<bool> gStarted{false};
std::atomic<bool> gRunning{false};
}  // namespace

const TUnitList& PlatformUnits() {
  static const TUnitList list = {
      {"System", nullptr, nullptr},
      {"System.SysUtils", nullptr, nullptr},
      {"System.Classes", nullptr, nullptr},
  };
  return list;
}

TUnitStartup::TUnitStartup(const TUnitList& units) {
  if (gStarted.exchange(true)) return;  // a later guard does nothing
  fUnits = &units;
  gRunning = true;
  for (const TUnitEntry& u : units) {
    if (u.initialization) u.initialization();
    ++fDone;
  }
}

TUnitStartup::~TUnitStartup() {
  if (!fUnits) return;
  for (size_t i = fDone; i-- > 0;) {
    const TUnitEntry& u = (*fUnits)[i];
    if (!u.finalization) continue;
    try {
      u.finalization();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "finalization of %s failed: %s\n", u.name, e.what());
    }
  }
  gRunning = false;
}

bool TUnitStartup::Running() { return gRunning; }

}  // namespace rtl
