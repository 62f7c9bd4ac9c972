#include "units/k.units.h"

#include "kui/kui.button.h"
#include "log/libloginfo.h"
#include "pack/register.h"
#include "ui/formreader.h"
#include "ui/forms.h"

namespace k {

const rtl::TUnitList& Units() {
  static const rtl::TUnitList list = [] {
    rtl::TUnitList l = LibraryUnits();
    const rtl::TUnitList bench = {
        // The framework's and the pack's classes, creatable by name.
        // The framework's classes, creatable by name; the device information
        // reads its screen.
        {"ui",
         [] {
           ui::RegisterStandardComponents();
           SetDisplaySource([] {
             std::vector<ui::TDisplay> all;
             ui::TScreen* screen = ui::Screen();
             for (int i = 0; i < screen->DisplayCount(); ++i) all.push_back(screen->Displays(i));
             return all;
           });
         },
         nullptr},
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
