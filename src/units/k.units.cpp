#include "units/k.units.h"

#include "kui/kui.button.h"
#include "pack/register.h"
#include "ui/formreader.h"

namespace k {

const rtl::TUnitList& Units() {
  static const rtl::TUnitList list = [] {
    rtl::TUnitList l = LibraryUnits();
    const rtl::TUnitList bench = {
        // The framework's and the pack's classes, creatable by name.
        {"ui", [] { ui::RegisterStandardComponents(); }, nullptr},
        {"pack", [] { pack::RegisterPackComponents(); }, nullptr},
        {"kui.button", [] { kui::InitializeUnit(); }, nullptr},  // 23
        {"umain", nullptr, nullptr},                             // 24
        {"Quillon", nullptr, nullptr},                           // 25: the program start, in main
    };
    l.insert(l.end(), bench.begin(), bench.end());
    return l;
  }();
  return list;
}

}  // namespace k
