// Unit start-up: one ordered list of initialisations and finalisations, run
// once per process from a guard at the top of main. Nothing runs in static
// constructors, whose order across files C++ leaves unspecified.
//
//   int main() { rtl::TUnitStartup startup(k::Units()); ... }
#pragma once

#include <cstddef>
#include <vector>

namespace rtl {

struct TUnitEntry {
  const char* name;
  void (*initialization)();  // may be null
  void (*finalization)();    // may be null
};
using TUnitList = std::vector<TUnitEntry>;

// The platform's own units (the runtime library's format settings and so on).
const TUnitList& PlatformUnits();

// Runs the initialisations in order; its destructor runs the finalisations of
// the units that were initialised, in reverse order. When an initialisation
// raises, the units started before it are finished and the exception goes on.
// A second guard in the same process (nested or later) does nothing.
class TUnitStartup {
 public:
  explicit TUnitStartup(const TUnitList& units);
  ~TUnitStartup();
  TUnitStartup(const TUnitStartup&) = delete;
  TUnitStartup& operator=(const TUnitStartup&) = delete;

  // True between the initialisations and the finalisations of the first guard.
  static bool Running();

 private:
  void Finish();

  const TUnitList* fUnits = nullptr;
  size_t fDone = 0;
};

}  // namespace rtl
