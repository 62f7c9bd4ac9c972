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

std::string Log() {
  std::string log;
  for (const auto& l : gLog) log += l + ";";
  return log;
}

// Only the first guard of a process runs anything, so each case runs in a
// child that starts the binary again: its main has run no guard, also when
// the tests run more than once.
void InFreshProcess() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace

TEST(UnitStartupDeathTest, AFailingInitializationFinishesTheUnitsStartedBefore) {
  InFreshProcess();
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
        std::fprintf(stderr, "%s|%s|%d\n", what.c_str(), Log().c_str(),
                     rtl::TUnitStartup::Running());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^no start\\|init A;init C;init fails;fin C;fin A;\\|0\n$");
}

TEST(UnitStartup, RunsInOrderOnceAndFinishesInReverse) {
  InFreshProcess();
  const rtl::TUnitList units = {
      {"A", InitA, FinA},
      {"no-op", nullptr, nullptr},
      {"B", InitB, FinB},
      {"C", InitC, FinC},
  };
  const rtl::TUnitList later = {{"other", InitOther, InitOther}};
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "running %d\n", rtl::TUnitStartup::Running());
        {
          rtl::TUnitStartup startup(units);
          std::fprintf(stderr, "running %d: %s\n", rtl::TUnitStartup::Running(), Log().c_str());
          {
            rtl::TUnitStartup nested(later);  // a second guard does nothing
          }
          std::fprintf(stderr, "running %d: %s\n", rtl::TUnitStartup::Running(), Log().c_str());
          gLog.clear();
        }
        // A finalization that raises is reported; the ones before it still run.
        std::fprintf(stderr, "running %d: %s\n", rtl::TUnitStartup::Running(), Log().c_str());
        gLog.clear();
        { rtl::TUnitStartup again(later); }
        std::fprintf(stderr, "again: %s\n", Log().c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "^running 0\n"
      "running 1: init A;init B;init C;\n"
      "running 1: init A;init B;init C;\n"
      "finalization of B failed: B cannot finish\n"
      "running 0: fin C;fin B;fin A;\n"
      "again: \n$");
}
