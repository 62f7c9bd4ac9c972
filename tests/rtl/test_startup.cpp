// Unit start-up on its own: this binary's main runs no guard, so the guard
// under test is the first of the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/startup.h"

namespace {

std::vector<std::string> gLog;

void InitA() { gLog.push_back("init A"); }
void InitB() { gLog.push_back("init B"); }
void InitC() { gLog.push_back("init C"); }
void FinA() { gLog.push_back("fin A"); }
void FinB() {
  gLog.push_back("fin B");
  throw std::runtime_error("B cannot finish");
}
void FinC() { gLog.push_back("fin C"); }
void InitOther() { gLog.push_back("init other"); }
void InitFails() {
  gLog.push_back("init fails");
  throw std::runtime_error("no start");
}

}  // namespace

// Death tests run first, in a child process that has not started its units.
TEST(UnitStartupDeathTest, AFailingInitializationFinishesTheUnitsStartedBefore) {
  const rtl::TUnitList units = {
      {"A", InitA, FinA},
      {"C", InitC, FinC},
      {"fails", InitFails, FinA},
      {"B", InitB, FinB},
  };
  EXPECT_EXIT(
      {
        std::string what;
        try {
          rtl::TUnitStartup startup(units);
        } catch (const std::exception& e) {
          what = e.what();
        }
        std::string log;
        for (const auto& l : gLog) log += l + ";";
        std::fprintf(stderr, "%s|%s|%d\n", what.c_str(), log.c_str(), rtl::TUnitStartup::Running());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^no start\\|init A;init C;init fails;fin C;fin A;\\|0\n$");
}

// One test, because only the first guard of a process runs anything.
TEST(UnitStartup, RunsInOrderOnceAndFinishesInReverse) {
  const rtl::TUnitList units = {
      {"A", InitA, FinA},
      {"no-op", nullptr, nullptr},
      {"B", InitB, FinB},
      {"C", InitC, FinC},
  };
  const rtl::TUnitList later = {{"other", InitOther, InitOther}};
  EXPECT_FALSE(rtl::TUnitStartup::Running());
  {
    rtl::TUnitStartup startup(units);
    EXPECT_TRUE(rtl::TUnitStartup::Running());
    EXPECT_EQ(gLog, (std::vector<std::string>{"init A", "init B", "init C"}));
    {
      rtl::TUnitStartup nested(later);  // a second guard does nothing
    }
    EXPECT_TRUE(rtl::TUnitStartup::Running());
    EXPECT_EQ(gLog.size(), 3u);
    gLog.clear();
    testing::internal::CaptureStderr();
  }
  // A finalization that raises is reported; the ones before it still run.
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(gLog, (std::vector<std::string>{"fin C", "fin B", "fin A"}));
  EXPECT_NE(err.find("finalization of B failed: B cannot finish"), std::string::npos) << err;
  EXPECT_FALSE(rtl::TUnitStartup::Running());

  gLog.clear();
  { rtl::TUnitStartup again(later); }
  EXPECT_TRUE(gLog.empty());
}
