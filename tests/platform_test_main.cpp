// Test main for platform layers: the platform's own start-up, then GoogleTest.
#include <gtest/gtest.h>

#include "rtl/startup.h"

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(rtl::PlatformUnits());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
