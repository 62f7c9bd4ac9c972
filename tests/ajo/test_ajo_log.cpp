// The log lines of the annotated JSON parser, received by a local broker.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "../broker/test_router.h"
#include "ajo/k.ajo.h"
#include "cloudlog/k.CloudLogging.h"
#include "log/liblogtest.h"

namespace {

using namespace k;

// Each test sends the log to a local router at Info level and reads back the records it receives.
struct AjoLog : ::testing::Test {
  testutil::TTestRouter router;
  void SetUp() override {
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(router.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Info);
  }
  void TearDown() override {
    // Disconnect before the router goes away with the fixture.
    KCloudLog::Disconnect();
    KCloudLog::ClassCreate();
  }
  // The next record's class and text.
  std::optional<std::pair<std::string, std::string>> Next() {
    auto f = router.Recv(5000);
    if (!f) return std::nullopt;
    TkLogMessageProtocol rec;
    // Part 4 of the received frames holds the encoded record. Nothing arriving within the wait
    // gives nullopt.
    rec.Decode((*f)[4]);
    return std::make_pair(rec.LogClass, rec.MessageText);
  }
};

TEST_F(AjoLog, FailuresAndDestructionAreLogged) {
  auto ajo = std::make_unique<tAJO>();
  // jvString: the failure, then the text so far.
  TAJInfo* bad = ajo->joInfo(std::string(R"(["\f"])"));
  EXPECT_EQ(bad->jvString(), "");
  auto r = Next();
  ASSERT_TRUE(r);
  // The position counts in the indented text "[\n  \"\\f\"\n]": the bracket, the newline and two
  // spaces are characters 1 to 4, the quote is 5, and the backslash is 6.
  EXPECT_EQ(*r, std::make_pair(std::string("TAJInfo"),
                               std::string("JVString = Invalid escape at position 6")));
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, "String = [\n  \"\\f\"\n]");

  // DoObject: nesting beyond the bound, reported by the object that met it.
  auto root = std::make_unique<rtl::TJSONObject>();
  rtl::TJSONObject* at = root.get();
  // Each round adds an array and an object, so the nesting grows by two levels per round. prepare
  // reports the bound through the log instead of raising, and still ends prepared.
  for (int i = 0; i < tAJO::kMaxDepth; ++i) {
    auto arr = std::make_unique<rtl::TJSONArray>();
    auto obj = std::make_unique<rtl::TJSONObject>();
    rtl::TJSONObject* next = obj.get();
    arr->Add(std::move(obj));
    at->AddPair("l", std::move(arr));
    at = next;
  }
  TAJInfo* deep = ajo->joInfo(std::move(root));
  deep->prepare();
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second, "DoObject = Document nested deeper than " + std::to_string(tAJO::kMaxDepth) +
                           " levels");
  EXPECT_TRUE(deep->prepared());

  // Destroying the parser destroys its two information objects, bad and deep, and each one logs
  // its end.
  ajo.reset();
  for (int i = 0; i < 2; ++i) {
    r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::make_pair(std::string("TAJInfo"), std::string("AJINFO DESTROY!")));
  }
}

}  // namespace
