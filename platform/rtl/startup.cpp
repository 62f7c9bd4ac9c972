/*
 * Runs a list of unit initialisations once per process and, when the guard is destroyed, their
 * finalisations in reverse order. One process-wide flag marks that a guard has started and another
 * that units are running. Only the first guard records the list and counts the units it started,
 * and Finish walks back over exactly those.
 */
#include "rtl/startup.h"

#include <atomic>
#include <cstdio>
#include <exception>

#include "rtl/object.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "rtl/stringlist.h"

namespace rtl {

namespace {
// This flag is never reset, so after the first guard finishes, no later guard runs the units
// again.
std::atomic<bool> gStarted{false};
std::atomic<bool> gRunning{false};
}  // namespace

namespace {
// The runtime library's classes that can be created by name.
void RegisterClassesUnit() {
  RegisterClass<TPersistent>();
  RegisterClass<TComponent>();
  RegisterClass<TStringList>();
  RegisterClass<TMemoryStream>();
  RegisterClass<TBytesStream>();
  RegisterClass<TStringStream>();
}
}  // namespace

const TUnitList& PlatformUnits() {
  static const TUnitList list = {
      {"System", nullptr, nullptr},
      {"System.SysUtils", nullptr, nullptr},
      {"System.Classes", &RegisterClassesUnit, nullptr},
  };
  return list;
}

TUnitStartup::TUnitStartup(const TUnitList& units) {
  if (gStarted.exchange(true)) return;  // a later guard does nothing
  fUnits = &units;
  gRunning = true;
  try {
    for (const TUnitEntry& u : units) {
      if (u.initialization) u.initialization();
      // Units without an initialisation are counted too, so Finish walks exactly the entries
      // already passed.
      ++fDone;
    }
  } catch (...) {
    // The units already started are finished before the error goes on.
    Finish();
    throw;
  }
}

TUnitStartup::~TUnitStartup() { Finish(); }

void TUnitStartup::Finish() {
  // Guards that did nothing have no list, and a finished guard has cleared its list, so a second
  // call does nothing.
  if (!fUnits) return;
  for (size_t i = fDone; i-- > 0;) {
    const TUnitEntry& u = (*fUnits)[i];
    if (!u.finalization) continue;
    // A failure is reported and the remaining units still finish.
    try {
      u.finalization();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "finalization of %s failed: %s\n", u.name, e.what());
    } catch (...) {
      std::fprintf(stderr, "finalization of %s failed: unknown error\n", u.name);
    }
  }
  fUnits = nullptr;
  gRunning = false;
}

bool TUnitStartup::Running() { return gRunning; }

}  // namespace rtl
