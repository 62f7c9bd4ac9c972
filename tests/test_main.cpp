// Test main for the system's units: the whole start-up list, then GoogleTest.
#include <gtest/gtest.h>

#include "units/k.units.h"

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::Units());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
