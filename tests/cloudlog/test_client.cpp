#include <gtest/gtest.h>

#include <mutex>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "../broker/test_router.h"
#include "cloudlog/k.CloudLogging.h"
#include "rtl/datetime.h"
#include "test_util.h"

using namespace k;
using testutil::TFrames;
using testutil::TTestRouter;

namespace {

struct TReply {
  std::string service;
  TkLogMessageProtocol rec;
};

// Runs on the protocol thread; the test reads what it saw on the main thread
// after the reply has come back through libzmq, which ThreadSanitizer does not
// see as an ordering, hence the lock.
class TAnswerer : public rtl::TObject {
 public:
  void Answer(rtl::TObject* Sender, const std::string& ACommand, std::string& AAnswer) {
    std::lock_guard<std::mutex> l(lock);
    seen = ACommand;
    AAnswer = "echo:" + ACommand;
  }
  std::string Seen() {
    std::lock_guard<std::mutex> l(lock);
    return seen;
  }

 private:
  std::mutex lock;
  std::string seen;
};

struct ClientTest : ::testing::Test {
  TTestRouter router;
  const double made = rtl::Now();
  std::unique_ptr<TkCloudLogger> client = std::make_unique<TkCloudLogger>();
  std::string identity;

  void SetUp() override {
    client->SetBroker(router.Endpoint());
    ASSERT_EQ(client->State(), broker::TBrokerState::Connected);
    client->Send("Svc", "hello", 0, 0, {}, "", {});
    auto f = router.Recv();
    ASSERT_TRUE(f);
    identity = (*f)[0];
  }
  void Command(int32_t code, const rtl::TBytes& args = {}, char brokerCmd = 5) {
    TkLogCommandProtocol c{code, args};
    router.Send(identity, {"", std::string(1, brokerCmd), "Viewer", EncodeRecord(c)});
  }
  std::optional<TReply> Reply(int timeoutMs = 5000) {
    auto f = router.Recv(timeoutMs);
    if (!f) return std::nullopt;
    EXPECT_EQ(f->size(), 6u);
    TReply r;
    r.service = (*f)[3];
    r.rec.Decode((*f)[4]);
    return r;
  }
  // The next reply is the answer to a liveness probe: nothing came before it.
  void ExpectNoReplyBeforeAlive() {
    Command(KLOG_FORMAT_ALIVE);
    auto r = Reply();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rec.DataFormat, KLOG_FORMAT_ALIVE);
  }
};

std::string Text(const rtl::TBytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST_F(ClientTest, RecordFieldsAsTheyArrive) {
  client->Send("", "msg", 2, 1, {'a', ','}, "TFoo", {});
  auto f = router.Recv();
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)[3], "Default");  // empty service: the facade's default
  TkLogMessageProtocol rec;
  rec.Decode((*f)[4]);
  EXPECT_EQ(rec.MessageText, "msg");
  EXPECT_EQ(rec.Level, 2);
  EXPECT_EQ(rec.ProcessId, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(rec.AppName, "cloudlog_tests");
  EXPECT_EQ(rec.DataFormat, 1);
  EXPECT_EQ(Text(rec.Data), "a,");
  EXPECT_EQ(rec.LogClass, "TFoo");
  EXPECT_EQ(rec.ClientID, client->clientID());
  double now = rtl::Now();
  EXPECT_NEAR(rec.TimeStamp, now, 1.0 / 24 / 60);
  // The creation time plus the process id, or later: ids never repeat, so a
  // client made after one in a zone further east continues from that one's id.
  EXPECT_GE(client->clientID(), made + getpid());
}

// TimeStamp and ClientID are local time, also away from UTC (a zone of
// +05:30 tells a local clock from a UTC one). The record is sent from a new
// thread, which converts the time afresh.
TEST_F(ClientTest, TimeStampAndClientIdAreLocalTime) {
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "XYZ-5:30", 1);
  ::tzset();
  TkCloudLogger local;
  std::thread([&] { client->Send("Svc", "local", 0, 0, {}, "", {}); }).join();
  double now = rtl::Now();
  double utc = rtl::NowUTC();
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  auto f = router.Recv();
  ASSERT_TRUE(f);
  TkLogMessageProtocol rec;
  rec.Decode((*f)[4]);
  ASSERT_EQ(rec.MessageText, "local");
  const double minute = 1.0 / 24 / 60;
  EXPECT_NEAR(now - utc, 5.5 / 24, minute);
  EXPECT_NEAR(rec.TimeStamp, now, minute);
  EXPECT_NEAR(local.clientID(), now + getpid(), minute);
}

// Records from several threads, of sizes that grow and shrink, while the
// protocol thread recycles sent messages for the next ones: each record
// arrives once, whole, with a valid checksum and in its thread's order.
TEST_F(ClientTest, RecycledMessagesCarryEachRecordOnceAndWhole) {
  constexpr int kThreads = 4, kPerThread = 500;
  auto text = [](int t, int i) {
    return std::to_string(t) + ":" + std::to_string(i) + std::string((i * 37) % 300, 'x');
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        std::string data(static_cast<size_t>((i * 53) % 200), static_cast<char>('a' + t));
        client->Send("Svc", text(t, i), 0, 0, rtl::TBytes(data.begin(), data.end()), "", {});
      }
    });
  for (auto& th : threads) th.join();
  int next[kThreads] = {};
  for (int n = 0; n < kThreads * kPerThread; ++n) {
    auto f = router.Recv();
    ASSERT_TRUE(f) << n;
    ASSERT_EQ(f->size(), 6u);
    broker::TBrokerMessage m;
    for (size_t i = 1; i < f->size(); ++i) m.Push((*f)[i]);
    ASSERT_TRUE(m.CheckAndStripChecksum()) << n;
    TkLogMessageProtocol rec;
    rec.Decode((*f)[4]);
    int t = rec.MessageText[0] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << rec.MessageText;
    int i = next[t]++;
    ASSERT_EQ(rec.MessageText, text(t, i));
    EXPECT_EQ(Text(rec.Data),
              std::string(static_cast<size_t>((i * 53) % 200), static_cast<char>('a' + t)));
  }
  EXPECT_FALSE(router.Recv(50));
}

TEST_F(ClientTest, AliveAndInfoAreAnsweredWithLevel3ToTheSender) {
  Command(KLOG_FORMAT_ALIVE);
  auto r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->service, "Viewer");
  EXPECT_EQ(r->rec.MessageText, "");
  EXPECT_EQ(r->rec.Level, 3);
  EXPECT_EQ(r->rec.DataFormat, -6);
  EXPECT_EQ(Text(r->rec.Data), "AllGood");
  EXPECT_EQ(r->rec.LogClass, "");

  LoggerInfoStr.Clear();
  Command(KLOG_FORMAT_REQINIT, {}, 4);
  r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.DataFormat, -5);
  EXPECT_TRUE(r->rec.Data.empty());
  LoggerInfoStr = "info\r\ntext";
  Command(KLOG_FORMAT_REQINIT);
  r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(Text(r->rec.Data), "info\r\ntext");
  LoggerInfoStr.Clear();
}

TEST_F(ClientTest, FreeTextCommandWithAndWithoutHandler) {
  Command(KLOG_FORMAT_QD7, AsBytes(ZCompress("status")));
  auto r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.DataFormat, -4);
  EXPECT_EQ(ZDecompress(AsView(r->rec.Data), 1000), "All Good");

  TAnswerer a;
  client->SetonQd7Cmd(tkCommandInEvent::Bind<&TAnswerer::Answer>(&a));
  Command(KLOG_FORMAT_QD7, AsBytes(ZCompress("ping é")));
  r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(ZDecompress(AsView(r->rec.Data), 1000), "echo:ping é");
  EXPECT_EQ(a.Seen(), "ping é");
  client->SetonQd7Cmd({});
}

TEST_F(ClientTest, MemoryUsageReportsTheWorkingSetAndNoEntries) {
  Command(KLOG_FORMAT_MEMORY_USAGE);
  auto r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.DataFormat, -2);
  TkLogMemoryUsageProtocol mu;
  mu.Decode(AsView(r->rec.Data));
  EXPECT_TRUE(mu.Entries.empty());
  EXPECT_GT(mu.AllocatedBytes, 0);
  Command(KLOG_FORMAT_MEMORY_USAGE, AsBytes(EncodeRecord(TkHandleArray{{1, 2, 3}})));
  r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.DataFormat, -2);
}

TEST_F(ClientTest, LiveWatchesAreCollectedOnTheMainThread) {
  Command(KLOG_FORMAT_LIVE_WATCHES);
  auto r = Reply();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.DataFormat, -3);
  EXPECT_TRUE(r->rec.Data.empty());  // no subscribers

  rtl::TThreadID ranOn = 0;
  auto* mm = rtl::TMessageManager::DefaultManager();
  int id = mm->SubscribeToMessage(TkLiveWatchesMessage::StaticClass(),
                                  [&](rtl::TObject*, rtl::TMessageBase* m) {
                                    ranOn = rtl::TThread::CurrentThreadId();
                                    auto* w = static_cast<TkLiveWatchesMessage*>(m);
                                    w->Add("count", int32_t(3));
                                    w->Add("name", std::string("x"), TkWatchAlign::Center);
                                  });
  Command(KLOG_FORMAT_LIVE_WATCHES);
  r = Reply();  // Recv serves the hand-off
  mm->Unsubscribe(TkLiveWatchesMessage::StaticClass(), id);
  ASSERT_TRUE(r);
  EXPECT_EQ(ranOn, rtl::TThread::MainThreadID());
  TkLogLiveWatchesProtocol lw;
  lw.Decode(AsView(r->rec.Data));
  ASSERT_EQ(lw.Watches.size(), 2u);
  EXPECT_EQ(lw.Watches[0], (TkLiveWatch{"count", "3", TkWatchAlign::Left}));
  EXPECT_EQ(lw.Watches[1], (TkLiveWatch{"name", "x", TkWatchAlign::Center}));
}

TEST_F(ClientTest, UnservedLiveWatchesAreAnsweredEmptyAfterTheBound) {
  int saved = TkCloudLogger::LiveWatchesTimeoutMs();
  TkCloudLogger::SetLiveWatchesTimeoutMs(50);
  std::atomic<bool> called{false};
  auto* mm = rtl::TMessageManager::DefaultManager();
  int id = mm->SubscribeToMessage(TkLiveWatchesMessage::StaticClass(),
                                  [&](rtl::TObject*, rtl::TMessageBase*) { called = true; });
  Command(KLOG_FORMAT_LIVE_WATCHES);
  // Receive without serving hand-offs.
  std::vector<zmq::message_t> parts;
  router.Socket().set(zmq::sockopt::rcvtimeo, 10000);
  ASSERT_TRUE(zmq::recv_multipart(router.Socket(), std::back_inserter(parts)));
  router.Socket().set(zmq::sockopt::rcvtimeo, -1);
  TkLogMessageProtocol rec;
  rec.Decode(parts[4].to_string());
  EXPECT_EQ(rec.DataFormat, -3);
  EXPECT_TRUE(rec.Data.empty());
  EXPECT_FALSE(rtl::CheckSynchronize());  // withdrawn: never runs later
  EXPECT_FALSE(called);
  mm->Unsubscribe(TkLiveWatchesMessage::StaticClass(), id);
  TkCloudLogger::SetLiveWatchesTimeoutMs(saved);
}

// The client is freed on the main thread, the one its request waits for,
// with a bound far beyond the deadline: only serving or withdrawing the
// request lets the free end in time.
TEST_F(ClientTest, FreeingTheClientWhileALiveWatchRequestWaitsDoesNotBlock) {
  const int saved = TkCloudLogger::LiveWatchesTimeoutMs();
  TkCloudLogger::SetLiveWatchesTimeoutMs(60000);
  auto posted = std::make_shared<std::atomic<bool>>(false);
  rtl::SetWakeMainThread([posted] { *posted = true; });
  auto* mm = rtl::TMessageManager::DefaultManager();
  int id = mm->SubscribeToMessage(TkLiveWatchesMessage::StaticClass(),
                                  [](rtl::TObject*, rtl::TMessageBase* m) {
                                    static_cast<TkLiveWatchesMessage*>(m)->Add("a", "b");
                                  });
  Command(KLOG_FORMAT_LIVE_WATCHES);
  const bool waiting = testutil::EventuallyUnserved([&] { return posted->load(); });
  rtl::SetWakeMainThread(nullptr);
  const auto start = std::chrono::steady_clock::now();
  client.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  mm->Unsubscribe(TkLiveWatchesMessage::StaticClass(), id);
  TkCloudLogger::SetLiveWatchesTimeoutMs(saved);
  ASSERT_TRUE(waiting) << "the request never reached the main thread";
  EXPECT_LT(took, std::chrono::seconds(10));
}

// While the main thread serves nothing, live-watch requests wait without
// holding up the protocol thread; once it serves, one collection answers
// every request that arrived meanwhile.
TEST_F(ClientTest, LiveWatchRequestsWhileOneIsPendingShareItsAnswerAndNeverStallRecords) {
  const int saved = TkCloudLogger::LiveWatchesTimeoutMs();
  TkCloudLogger::SetLiveWatchesTimeoutMs(60000);
  std::atomic<int> collections{0};
  auto* mm = rtl::TMessageManager::DefaultManager();
  int id = mm->SubscribeToMessage(TkLiveWatchesMessage::StaticClass(),
                                  [&](rtl::TObject*, rtl::TMessageBase* m) {
                                    ++collections;
                                    static_cast<TkLiveWatchesMessage*>(m)->Add("k", "v");
                                  });
  for (int i = 0; i < 20; ++i) Command(KLOG_FORMAT_LIVE_WATCHES);
  Command(KLOG_FORMAT_ALIVE);
  client->Send("Svc", "after", 0, 0, {}, "", {});
  // Receive without serving hand-offs: the liveness answer and the record
  // come first, at once.
  router.Socket().set(zmq::sockopt::rcvtimeo, 5000);
  std::vector<int32_t> formats;
  for (int i = 0; i < 2; ++i) {
    std::vector<zmq::message_t> parts;
    ASSERT_TRUE(zmq::recv_multipart(router.Socket(), std::back_inserter(parts)));
    TkLogMessageProtocol rec;
    rec.Decode(parts[4].to_string());
    formats.push_back(rec.DataFormat);
  }
  router.Socket().set(zmq::sockopt::rcvtimeo, -1);
  std::sort(formats.begin(), formats.end());
  EXPECT_EQ(formats, (std::vector<int32_t>{KLOG_FORMAT_ALIVE, 0}));
  EXPECT_EQ(collections.load(), 0);
  for (int i = 0; i < 20; ++i) {
    auto r = Reply();  // serves the hand-off
    ASSERT_TRUE(r) << i;
    EXPECT_EQ(r->rec.DataFormat, KLOG_FORMAT_LIVE_WATCHES);
    TkLogLiveWatchesProtocol lw;
    lw.Decode(AsView(r->rec.Data));
    EXPECT_EQ(lw.Watches, (std::vector<TkLiveWatch>{{"k", "v", TkWatchAlign::Left}}));
  }
  EXPECT_EQ(collections.load(), 1);
  mm->Unsubscribe(TkLiveWatchesMessage::StaticClass(), id);
  TkCloudLogger::SetLiveWatchesTimeoutMs(saved);
  ExpectNoReplyBeforeAlive();
}

TEST_F(ClientTest, OtherCommandCodesGetNoReply) {
  for (int32_t code : {0, 1, 2, 3, -1, -7, 100, INT32_MIN}) Command(code);
  ExpectNoReplyBeforeAlive();
}

TEST_F(ClientTest, MalformedCommandsAreDroppedAndTheClientKeepsServing) {
  // No command frame.
  router.Send(identity, {"", std::string(1, '\x05'), "Viewer"});
  // A command payload that does not decode.
  router.Send(identity, {"", std::string(1, '\x05'), "Viewer",
                         std::string("\x12\x09"
                                     "ab",
                                     4)});
  // A free-text command that is not zlib, and one that inflates beyond the bound.
  Command(KLOG_FORMAT_QD7, AsBytes("garbage"));
  Command(KLOG_FORMAT_QD7, AsBytes(ZCompress(std::string(kMaxInflatedCommand + 1, 'z'))));
  // A bad handle array.
  Command(KLOG_FORMAT_MEMORY_USAGE, AsBytes(std::string("\x0A\x05\x01", 3)));
  ExpectNoReplyBeforeAlive();
}

TEST_F(ClientTest, SetBrokerWithTheSameAddressKeepsTheConnection) {
  int connecting = 0;
  auto* mm = rtl::TMessageManager::DefaultManager();
  int id = mm->SubscribeToMessage(
      broker::TBrokerLogMessage::StaticClass(), [&](rtl::TObject*, rtl::TMessageBase* m) {
        if (static_cast<broker::TBrokerLogMessage*>(m)->Text.rfind("Connecting", 0) == 0)
          ++connecting;
      });
  client->SetBroker(router.Endpoint());
  EXPECT_EQ(connecting, 0);
  ExpectNoReplyBeforeAlive();  // same socket still answers

  TTestRouter second;
  client->SetBroker(second.Endpoint());
  mm->Unsubscribe(broker::TBrokerLogMessage::StaticClass(), id);
  EXPECT_EQ(connecting, 1);
  EXPECT_EQ(client->Broker(), second.Endpoint());
  client->Send("S", "after switch", 0, 0, {}, "", {});
  auto f = second.Recv();
  ASSERT_TRUE(f);
  TkLogMessageProtocol rec;
  rec.Decode((*f)[4]);
  EXPECT_EQ(rec.MessageText, "after switch");
}

TEST(Client, TwoClientsHaveDifferentIdsAndTheSameProcessId) {
  TkCloudLogger a;
  TkCloudLogger b;
  EXPECT_NE(a.clientID(), b.clientID());
  EXPECT_EQ(a.ProcessId(), b.ProcessId());
}

TEST(Client, QueuedRecordsAreDroppedOnFree) {
  TTestRouter router;
  {
    TkCloudLogger c;  // never given a broker
    for (int i = 0; i < 5; ++i) c.Send("S", "lost", 0, 0, {}, "", {});
    EXPECT_EQ(c.QueuedCount(), 5u);
  }
  EXPECT_FALSE(router.Recv(50));
}
