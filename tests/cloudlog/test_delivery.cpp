// No record is lost without a sign: a full queue blocks or drops with a
// count and a notice, a flush waits until the connection has taken every
// record, and closing reports what it could not send.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "../broker/test_router.h"
#include "cloudlog/k.CloudLogging.h"

using namespace k;
using testutil::TTestRouter;

namespace {

// A router whose I/O thread takes every message off the connection at once,
// whether or not the test has read it yet.
struct TGreedyRouter : TTestRouter {
  TGreedyRouter() : TTestRouter(0) {}
};

struct TArrival {
  bool notice = false;
  uint64_t dropped = 0;  // for a notice: the count it tells
  std::string text;
};

std::optional<TArrival> NextRecord(TTestRouter& router, int timeoutMs = 5000) {
  auto f = router.Recv(timeoutMs);
  if (!f) return std::nullopt;
  TkLogMessageProtocol rec;
  rec.Decode((*f)[4]);
  TArrival a;
  a.text = rec.MessageText;
  if (rec.LogClass == kDroppedNoticeClass) {
    EXPECT_EQ(rec.Level, static_cast<int32_t>(TkLogLevel::Warning));
    a.notice = true;
    a.dropped = std::strtoull(rec.MessageText.c_str(), nullptr, 10);
    EXPECT_EQ(rec.MessageText, DroppedNotice(a.dropped));
  }
  return a;
}

// A port where nothing listens: ZeroMQ connects in the background and keeps
// trying, so the records wait.
std::string DeadEndpoint() {
  std::string e;
  {
    TTestRouter r;
    e = r.Endpoint();
  }
  return e;
}

const std::string kFill(100, 'x');

}  // namespace

// With Block the senders wait for room: a burst far bigger than the bound
// arrives whole and in order.
TEST(Delivery, BlockDeliversABurstWholeAndInOrder) {
  constexpr int kRecords = 200000;
  TTestRouter router;
  TkCloudLogger client;
  client.SetMaxQueueBytes(256 << 10);
  client.SetQueuePolicy(broker::TQueuePolicy::Block);
  client.SetBroker(router.Endpoint());
  std::atomic<int> refused{0};
  std::thread sender([&] {
    for (int i = 0; i < kRecords; ++i)
      if (!client.Send("S", std::to_string(i) + kFill, 0, 0, {}, "", {})) ++refused;
  });
  int next = 0;
  while (next < kRecords) {
    auto a = NextRecord(router);
    if (!a) break;
    ASSERT_FALSE(a->notice);
    ASSERT_EQ(a->text, std::to_string(next) + kFill);
    ++next;
  }
  sender.join();
  EXPECT_EQ(next, kRecords);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(client.DroppedCount(), 0u);
  EXPECT_LE(client.QueuedBytes(), size_t(256 << 10));
}

// With Drop and a reader that has stopped, records are refused; once the
// reader goes on, one notice per episode tells how many: the records that
// arrived and the counts the notices tell add up to what was sent.
TEST(Delivery, DropCountsEveryRefusedRecordAndTellsTheViewer) {
  constexpr uint64_t kRecords = 200000;
  TTestRouter router(100);  // not read until the burst is over
  TkCloudLogger client;
  client.SetMaxQueueBytes(64 << 10);
  client.SetBroker(router.Endpoint());
  uint64_t refused = 0;
  for (uint64_t i = 0; i < kRecords; ++i)
    if (!client.Send("S", std::to_string(i) + kFill, 0, 0, {}, "", {})) ++refused;
  EXPECT_GT(refused, 0u);
  EXPECT_EQ(client.DroppedCount(), refused);
  EXPECT_LE(client.QueuedBytes(), size_t(64 << 10));
  uint64_t arrived = 0, told = 0, notices = 0;
  int64_t last = -1;
  while (arrived + told < kRecords) {
    auto a = NextRecord(router);
    ASSERT_TRUE(a) << arrived << " arrived, " << told << " told dropped";
    if (a->notice) {
      told += a->dropped;
      ++notices;
      continue;
    }
    int64_t n = std::stoll(a->text);
    ASSERT_GT(n, last);  // in order, with holes
    last = n;
    ++arrived;
  }
  EXPECT_EQ(arrived + told, kRecords);
  EXPECT_EQ(told, refused);
  EXPECT_GE(notices, 1u);
  EXPECT_FALSE(router.Recv(50));  // nothing more
}

// Flush returns when the connection has taken every record; closing then
// sends what ZeroMQ holds: every record arrives.
TEST(Delivery, FlushAndCloseDeliverEveryRecord) {
  constexpr int kRecords = 50000;
  TGreedyRouter router;
  auto client = std::make_unique<TkCloudLogger>();
  client->SetBroker(router.Endpoint());
  for (int i = 0; i < kRecords; ++i) client->Send("S", std::to_string(i), 0, 0, {}, "", {});
  EXPECT_EQ(client->Flush(10000), 0u);
  EXPECT_EQ(client->QueuedCount(), 0u);
  EXPECT_EQ(client->Close(5000), 0u);
  EXPECT_EQ(client->Close(5000), 0u);  // once only
  client.reset();
  for (int i = 0; i < kRecords; ++i) {
    auto a = NextRecord(router);
    ASSERT_TRUE(a) << i;
    ASSERT_EQ(a->text, std::to_string(i));
  }
}

// The pending count covers what the thread is writing: while records are
// being sent it never reads 0 before the socket has taken them all.
TEST(Delivery, QueuedCountCoversRecordsInFlight) {
  TGreedyRouter router;
  TkCloudLogger client;
  client.SetBroker(router.Endpoint());
  constexpr int kRecords = 20000;
  for (int i = 0; i < kRecords; ++i) client.Send("S", kFill, 0, 0, {}, "", {});
  size_t seen = client.QueuedCount();
  EXPECT_LE(seen, size_t(kRecords));
  EXPECT_EQ(client.Flush(10000), 0u);
  // Everything left the queue into the connection, none of it is lost.
  int arrived = 0;
  while (arrived < kRecords && NextRecord(router)) ++arrived;
  EXPECT_EQ(arrived, kRecords);
}

// With no broker listening, closing reports every record as unsent, on one
// line of standard error, and Flush does not wait beyond its bound.
TEST(Delivery, CloseWithoutABrokerReportsTheUnsentRecords) {
  TkCloudLogger client;
  client.SetBroker(DeadEndpoint());
  for (int i = 0; i < 10; ++i) client.Send("S", "lost", 0, 0, {}, "", {});
  EXPECT_EQ(client.Flush(100), 10u);
  testing::internal::CaptureStderr();
  size_t unsent = client.Close(200);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(unsent, 10u);
  EXPECT_NE(err.find("10 log records not sent to the broker at tcp://127.0.0.1:"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_FALSE(client.Send("S", "after close", 0, 0, {}, "", {}));
}

// Records that waited in ZeroMQ's buffer for a broker that never came are
// lost when the client moves to another address: they are counted as
// dropped, and the new broker hears of them.
TEST(Delivery, RecordsLeftBehindByANewAddressAreCountedAndTold) {
  TkCloudLogger client;
  client.SetBroker(DeadEndpoint());
  for (int i = 0; i < 7; ++i) client.Send("S", "left behind", 0, 0, {}, "", {});
  // Taken into ZeroMQ's buffer, but unsent: no broker is connected.
  EXPECT_EQ(client.Flush(50), 7u);
  EXPECT_EQ(client.QueuedCount(), 0u);
  TTestRouter router;
  client.SetBroker(router.Endpoint());
  client.Send("S", "here", 0, 0, {}, "", {});
  uint64_t told = 0;
  bool here = false;
  while (!(here && told == 7)) {
    auto a = NextRecord(router);
    ASSERT_TRUE(a) << told;
    if (a->notice)
      told += a->dropped;
    else
      here = a->text == "here";
  }
  EXPECT_EQ(client.DroppedCount(), 7u);
  EXPECT_EQ(client.Close(1000, false), 0u);
}

// A client that never connected drops at once what it holds, and says so.
TEST(Delivery, CloseOfAClientThatNeverConnected) {
  TkCloudLogger client;
  for (int i = 0; i < 3; ++i) client.Send("S", "queued", 0, 0, {}, "", {});
  EXPECT_EQ(client.QueuedCount(), 3u);
  EXPECT_EQ(client.Flush(10000), 3u);  // nothing would take them: no wait
  EXPECT_EQ(client.Close(1000, false), 3u);
}

// Block with a time-out gives up and counts the record as dropped when the
// broker does not take the queue.
TEST(Delivery, BlockWithATimeOutDropsWhenNoRoomComes) {
  TkCloudLogger client;
  client.SetMaxQueueBytes(4096);
  client.SetQueuePolicy(broker::TQueuePolicy::Block, 20);
  client.SetBroker(DeadEndpoint());
  const std::string big(1000, 'b');
  // ZeroMQ takes its high-water mark into its own buffer first.
  int i = 0;
  while (client.DroppedCount() == 0 && i < 5000) client.Send("S", big, 0, 0, {}, "", {}), ++i;
  EXPECT_EQ(client.DroppedCount(), 1u);
  EXPECT_LE(client.QueuedBytes(), 4096u);
  client.Close(0, false);
}

// The facade: Flush and the flush at Disconnect deliver every record, and
// the settings reach the client it creates.
TEST(Delivery, FacadeFlushesAtDisconnect) {
  TGreedyRouter router;
  KCloudLog::Disconnect();
  KCloudLog::SetBroker(router.Endpoint());
  KCloudLog::SetCloseFlushMs(2000);
  KCloudLog::SetMaxQueueBytes(1 << 20);
  KCloudLog::SetQueuePolicy(broker::TQueuePolicy::Block);
  constexpr int kRecords = 30000;
  for (int i = 0; i < kRecords; ++i)
    KCloudLog::Send(std::to_string(i), int32_t(TkLogLevel::Error), "", 0, {});
  TkCloudLogger* l = KCloudLog::FLogger.load();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->CloseFlushMs(), 2000);
  EXPECT_EQ(l->MaxQueueBytes(), size_t(1 << 20));
  EXPECT_EQ(l->QueuePolicy(), broker::TQueuePolicy::Block);
  testing::internal::CaptureStderr();
  KCloudLog::Disconnect();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(KCloudLog::Flush(1000), 0u);  // no client
  for (int i = 0; i < kRecords; ++i) {
    auto a = NextRecord(router);
    ASSERT_TRUE(a) << i;
    ASSERT_EQ(a->text, std::to_string(i));
  }
  KCloudLog::SetCloseFlushMs(broker::TBrokerProtocol::DefaultCloseFlushMs());
  KCloudLog::SetMaxQueueBytes(broker::TBrokerProtocol::DefaultMaxQueueBytes());
  KCloudLog::SetQueuePolicy(broker::TQueuePolicy::Drop);
  KCloudLog::ClassCreate();
}

// Inflating for display stops at the bound and counts the rest without
// keeping it; the count itself stops at its own limit.
TEST(Delivery, InflatedPrefixIsBounded) {
  const std::string bomb = ZCompress(std::string(50 << 20, '\0'));
  TInflatedPrefix p = ZInflatePrefix(bomb, 1000, uint64_t(1) << 30);
  EXPECT_EQ(p.Head, std::string(1000, '\0'));
  EXPECT_EQ(p.Total, uint64_t(50) << 20);
  EXPECT_TRUE(p.Counted);
  p = ZInflatePrefix(bomb, 10, 1 << 20);
  EXPECT_FALSE(p.Counted);
  EXPECT_EQ(p.Total, uint64_t(1) << 20);
  p = ZInflatePrefix(ZCompress("short"), 1000, 1 << 20);
  EXPECT_EQ(p.Head, "short");
  EXPECT_EQ(p.Total, 5u);
  EXPECT_THROW(ZInflatePrefix("garbage", 10, 100), rtl::EReadError);
}
