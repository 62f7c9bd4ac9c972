// A logging call that sends a record allocates nothing once the stream is
// steady: this binary counts the allocations of the calling thread through a
// replaced global operator new, around real calls to a local broker.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "../alloc_counter.h"
#include "../broker/test_router.h"
#include "log/liblogtest.h"
#include "rtl/rttibuilder.h"

using namespace k;
using testutil::TTestRouter;

namespace {

class TAllocLogged : public rtl::TObject {
  RTL_CLASS(TAllocLogged, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }
};
RTL_REGISTER(TAllocLogged, "test.logalloc") {}

// Allocations of this thread while f runs (0 where they are not counted).
template <class F>
uint64_t AllocationsOf(F&& f) {
  const uint64_t before = testutil::ThreadAllocations();
  f();
  return testutil::ThreadAllocations() - before;
}

TEST(LoggingCallAllocations, ASteadyStreamOfSentRecordsAllocatesNothing) {
  TTestRouter router(0);
  KCloudLog::Disconnect();
  KCloudLog::SetBroker(router.Endpoint());
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  TAllocLogged obj;
  constexpr int kCalls = 1000;
  int32_t i = 0;
  // Warm-up: the client, its queue, this thread's buffers.
  for (int n = 0; n < kCalls; ++n) obj.wisp().Send("value", ++i, kNormal);
  const std::string longName(100, 'n');
  obj.wisp().Send(longName, INT64_MIN, kNormal);
  ASSERT_EQ(KCloudLog::Flush(5000), 0u);
  // Names of every length up to well past a short string's, and values of
  // every width, all in the steady stream.
  // 1002 calls, about 150 KB in the queue: fewer than three blocks' worth,
  // so that the four blocks made with the first record hold them also when
  // the protocol thread takes some in between.
  constexpr int kRounds = 334;
  const size_t steady = AllocationsOf([&] {
    for (int n = 0; n < kRounds; ++n) {
      obj.wisp().Send("value", ++i, kNormal);
      obj.wisp().Send(std::string_view(longName).substr(0, static_cast<size_t>(n % 100)),
                      static_cast<int64_t>(n) * -1000000007LL, kNormal);
      obj.wisp().Send("u", static_cast<uint64_t>(n) * 18446744073709ULL, kNormal);
    }
  });
  if (testutil::kCountsAllocations) {
    EXPECT_EQ(steady, 0u);
    // The counter itself counts: a string on the heap is one allocation.
    EXPECT_EQ(AllocationsOf([] { EXPECT_EQ(std::string(100, 'x').size(), 100u); }), 1u);
  }
  // Every record arrives, the last as it was sent.
  ASSERT_EQ(KCloudLog::Flush(5000), 0u);
  std::string last;
  for (int n = 0; n < kCalls + 1 + 3 * kRounds; ++n) {
    auto f = router.Recv();
    ASSERT_TRUE(f) << n;
    TkLogMessageProtocol rec;
    rec.Decode((*f)[4]);
    last = rec.MessageText;
  }
  EXPECT_EQ(last, "u = " + std::to_string(uint64_t(kRounds - 1) * 18446744073709ULL));
  KCloudLog::Disconnect();
  KCloudLog::SetLogLevel(TkLogLevel::Warning);
}

}  // namespace
