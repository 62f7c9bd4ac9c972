// Test main for the system's units: one start-up list (QUILLON_TEST_UNITS,
// set by the test main library), then GoogleTest.
#include <gtest/gtest.h>

#include "units/k.units.h"

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::QUILLON_TEST_UNITS());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
