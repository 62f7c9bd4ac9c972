#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "broker/brokerprotocol.h"
#include "test_router.h"
#include "test_util.h"

using namespace broker;
using testutil::Eventually;
using testutil::TFrames;
using testutil::TTestRouter;

namespace {

// Records what the protocol thread hands to DoRecv.
class TRecordingClient : public TBrokerClientProtocol {
 public:
  ~TRecordingClient() override { StopThread(); }
  std::mutex lock;
  std::vector<std::pair<int, TFrames>> received;
  std::atomic<bool> throwInRecv{false};

  size_t ReceivedCount() {
    std::lock_guard<std::mutex> g(lock);
    return received.size();
  }

 protected:
  void DoRecv(TBrokerCommand ACommand, TBrokerMessage& AMessage, const std::string*) override {
    if (throwInRecv) throw std::runtime_error("handler failed");
    std::lock_guard<std::mutex> g(lock);
    received.emplace_back(static_cast<int>(ACommand),
                          TFrames(AMessage.Frames().begin(), AMessage.Frames().end()));
  }
};

// Collects the diagnostic texts of the protocol layer.
struct TDiagnostics {
  std::mutex lock;
  std::vector<std::string> texts;
  int id;
  TDiagnostics() {
    id = rtl::TMessageManager::DefaultManager()->SubscribeToMessage(
        TBrokerLogMessage::StaticClass(), [this](rtl::TObject*, rtl::TMessageBase* m) {
          std::lock_guard<std::mutex> g(lock);
          texts.push_back(static_cast<TBrokerLogMessage*>(m)->Text);
        });
  }
  ~TDiagnostics() {
    rtl::TMessageManager::DefaultManager()->Unsubscribe(TBrokerLogMessage::StaticClass(), id);
  }
  bool Has(const std::string& t) {
    std::lock_guard<std::mutex> g(lock);
    for (auto& x : texts)
      if (x == t) return true;
    return false;
  }
};

std::unique_ptr<TBrokerMessage> Payload(const std::string& p) {
  auto m = std::make_unique<TBrokerMessage>();
  m->Push(p);
  return m;
}

struct ProtocolTest : ::testing::Test {
  TTestRouter router;
  TDiagnostics diag;
  TRecordingClient client;
  std::string identity;

  // Connects and learns the client's identity from a first message.
  void ConnectAndGreet() {
    ASSERT_TRUE(client.Connect(router.Endpoint(), "", TBrokerSocketType::Dealer));
    EXPECT_EQ(client.State(), TBrokerState::Connected);
    client.Send("Svc", Payload("hello"));
    auto f = router.Recv();
    ASSERT_TRUE(f);
    identity = (*f)[0];
  }
};

}  // namespace

TEST_F(ProtocolTest, SentMessageCarriesDelimiterCommandServicePayloadChecksum) {
  EXPECT_EQ(client.State(), TBrokerState::Idle);
  ASSERT_TRUE(client.Connect(router.Endpoint(), "", TBrokerSocketType::Dealer));
  EXPECT_TRUE(diag.Has("Connecting to broker at " + router.Endpoint()));
  EXPECT_TRUE(diag.Has("Connected to broker at " + router.Endpoint()));
  client.Send("Default", Payload("abc"));
  auto f = router.Recv();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->size(), 6u);  // identity + 5
  EXPECT_EQ((*f)[1], "");
  EXPECT_EQ((*f)[2], std::string(1, '\x05'));
  EXPECT_EQ((*f)[3], "Default");
  EXPECT_EQ((*f)[4], "abc");
  TBrokerMessage m;
  for (size_t i = 1; i < f->size(); ++i) m.Push((*f)[i]);
  EXPECT_TRUE(m.CheckAndStripChecksum());
}

TEST_F(ProtocolTest, MessagesKeepQueueOrder) {
  ASSERT_TRUE(client.Connect(router.Endpoint(), "", TBrokerSocketType::Dealer));
  for (int i = 0; i < 200; ++i) client.Send("S", Payload(std::to_string(i)));
  for (int i = 0; i < 200; ++i) {
    auto f = router.Recv();
    ASSERT_TRUE(f);
    ASSERT_EQ((*f)[4], std::to_string(i));
  }
}

TEST_F(ProtocolTest, SentMessagesAreReusedEmptyAndCarryOnlyTheirNewFrames) {
  ASSERT_TRUE(client.Connect(router.Endpoint(), "", TBrokerSocketType::Dealer));
  for (int i = 0; i < 20; ++i) {
    auto m = client.NewMessage();
    m->Push(std::string(100 + i, static_cast<char>('a' + i)));
    client.Send("S", std::move(m));
  }
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(router.Recv());
  // Once sent, the messages come back through NewMessage, empty, with the
  // buffer of their payload kept for the next record.
  EXPECT_TRUE(Eventually([&] {
    auto m = client.NewMessage();
    EXPECT_EQ(m->FrameCount(), 0u);
    return m->TakeBuffer().capacity() >= 100;
  }));
  for (int i = 0; i < 30; ++i) {
    auto m = client.NewMessage();
    m->Push(std::to_string(i));
    client.Send("T", std::move(m));
  }
  for (int i = 0; i < 30; ++i) {
    auto f = router.Recv();
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 6u);
    EXPECT_EQ((*f)[3], "T");
    EXPECT_EQ((*f)[4], std::to_string(i));
  }
}

TEST_F(ProtocolTest, ReadyKeepsTheIdentityAndOtherCommandsReachDoRecv) {
  ConnectAndGreet();
  router.Send(identity, {"", std::string(1, '\x01'), "me-123"});
  router.Send(identity, {"", std::string(1, '\x02')});
  router.Send(identity, {"", std::string(1, '\x04'), "Viewer", "cmd", "extra"});
  ASSERT_TRUE(Eventually([&] { return client.ReceivedCount() == 1; }));
  EXPECT_EQ(client.SelfId(), "me-123");
  EXPECT_NE(static_cast<double>(client.LastHeartbeat()), 0.0);
  std::lock_guard<std::mutex> g(client.lock);
  EXPECT_EQ(client.received[0].first, 4);
  EXPECT_EQ(client.received[0].second, (TFrames{"Viewer", "cmd", "extra"}));
}

TEST_F(ProtocolTest, MalformedMessagesAreDroppedAndTheThreadKeepsServing) {
  ConnectAndGreet();
  router.SendRaw(identity, {"", std::string(1, '\x04'), "V", "c", "bad!"});  // wrong checksum
  router.SendRaw(identity, {"", std::string(1, '\x04'), "V", "c", "xyz"});   // 3-byte checksum
  router.Send(identity, {""});                                               // one frame only
  router.Send(identity, {"", "\x04\x04", "V", "c"});                         // 2-byte command
  client.throwInRecv = true;
  router.Send(identity, {"", std::string(1, '\x05'), "V", "c"});  // handler raises
  ASSERT_TRUE(Eventually([&] { return diag.Has("Error! Recv exception [handler failed]"); }));
  client.throwInRecv = false;
  EXPECT_TRUE(diag.Has("Error! Recv error"));
  EXPECT_TRUE(diag.Has("Error! Recv exception [Invalid broker command frame of 2 bytes]"));
  router.Send(identity, {"", std::string(1, '\x05'), "V", "good"});
  ASSERT_TRUE(Eventually([&] { return client.ReceivedCount() == 1; }));
  std::lock_guard<std::mutex> g(client.lock);
  EXPECT_EQ(client.received[0].second, (TFrames{"V", "good"}));
}

TEST_F(ProtocolTest, BrokerDisconnectReconnects) {
  ConnectAndGreet();
  router.Send(identity, {"", std::string(1, '\x03')});
  ASSERT_TRUE(Eventually([&] { return client.State() == TBrokerState::Disconnected; }));
  ASSERT_TRUE(Eventually([&] { return client.State() == TBrokerState::Connected; }));
  client.Send("S", Payload("after"));
  auto f = router.Recv();
  ASSERT_TRUE(f);
  EXPECT_EQ((*f)[4], "after");
}

// ZeroMQ itself would take the TCP ports 0 and 65536 and up (wrapping the
// latter), so records would leave for a port nobody asked for.
TEST_F(ProtocolTest, MalformedAddressReturnsToIdle) {
  for (std::string address :
       {"not an address", "tcp://127.0.0.1:0", "tcp://127.0.0.1:65536", "tcp://127.0.0.1:99999",
        "tcp://127.0.0.1:4294967297", "tcp://127.0.0.1:-1"}) {
    EXPECT_FALSE(client.Connect(address, "", TBrokerSocketType::Dealer)) << address;
    EXPECT_EQ(client.State(), TBrokerState::Idle) << address;
    EXPECT_EQ(client.LastError(), "Error! Unable to connect to broker at " + address);
  }
  // The highest port is an address like any other.
  EXPECT_TRUE(client.Connect("tcp://127.0.0.1:65535", "", TBrokerSocketType::Dealer));
}

TEST_F(ProtocolTest, QueuedMessagesAreDiscardedOnFree) {
  auto c = std::make_unique<TRecordingClient>();
  // Never connected: the queue only grows.
  for (int i = 0; i < 10; ++i) c->Send("S", Payload("x"));
  EXPECT_EQ(c->QueuedCount(), 10u);
  c.reset();
  EXPECT_FALSE(router.Recv(50));
}

TEST_F(ProtocolTest, TerminateEndsInShutdown) {
  ConnectAndGreet();
  client.StopThread();
  EXPECT_EQ(client.State(), TBrokerState::Shutdown);
}

// ZeroMQ takes messages whether or not a broker listens; the socket monitor
// tells the two apart.
TEST_F(ProtocolTest, TheMonitorTellsWhetherABrokerTookTheConnection) {
  auto broker = std::make_unique<TTestRouter>();
  ASSERT_TRUE(client.Connect(broker->Endpoint(), "", TBrokerSocketType::Dealer));
  client.Send("S", Payload("one"));
  ASSERT_TRUE(broker->Recv());
  ASSERT_TRUE(Eventually([&] { return client.PeerReached() && client.PeerConnected(); }));
  EXPECT_EQ(client.SentCount(), 1u);
  broker.reset();
  ASSERT_TRUE(Eventually([&] { return !client.PeerConnected(); }));
  EXPECT_TRUE(client.PeerReached());

  TRecordingClient lonely;
  ASSERT_TRUE(lonely.Connect("tcp://127.0.0.1:1", "", TBrokerSocketType::Dealer));
  for (int i = 0; i < 3; ++i) lonely.Send("S", Payload("x"));
  ASSERT_TRUE(Eventually([&] { return lonely.QueuedCount() == 0 && lonely.SentCount() == 3; }));
  EXPECT_FALSE(lonely.PeerReached());
  EXPECT_FALSE(lonely.PeerConnected());
}

// The queue lays messages out in blocks: messages that end exactly at, just
// before and just past a block's end, messages bigger than a block, several
// and empty frames, and payloads written in place all arrive whole, in
// order, with their checksum; the queued bytes are those on the wire.
TEST_F(ProtocolTest, MessagesAcrossQueueBlocksArriveWholeAndInOrder) {
  const size_t block = TBrokerProtocol::kQueueBlockBytes;
  std::vector<TFrames> sent;  // the frames after the identity, checksum left out
  size_t wire = 0;
  auto send = [&](const TFrames& payload) {
    auto m = std::make_unique<TBrokerMessage>();
    for (const auto& p : payload) m->Push(p);
    client.Send("S", std::move(m));
    TFrames f = {"", std::string(1, '\x05'), "S"};
    f.insert(f.end(), payload.begin(), payload.end());
    for (const auto& x : f) wire += x.size();
    wire += 4;
    sent.push_back(f);
  };
  auto sendInPlace = [&](size_t n, char c) {
    struct TFill {
      size_t n;
      char c;
    } fill{n, c};
    ASSERT_TRUE(client.SendPayload(
        "P", n,
        [](char* out, const void* ctx) {
          auto* f = static_cast<const TFill*>(ctx);
          std::memset(out, f->c, f->n);
        },
        &fill));
    sent.push_back({"", std::string(1, '\x05'), "P", std::string(n, c)});
    wire += 1 + 1 + n + 4;
  };
  for (int i = 0; i < 300; ++i) send({std::to_string(i) + std::string(i * 7 % 500, 'a')});
  for (size_t n : {block - 200, block - 48, block, block + 1, 3 * block})
    send({std::string(n, 'b'), "", std::string(n % 13, 'c')});
  for (int i = 0; i < 200; ++i) sendInPlace(static_cast<size_t>(i * 331 % 2000), 'd');
  send({});
  sendInPlace(0, 'e');
  // Nothing leaves before the connection: all of it is queued.
  EXPECT_EQ(client.QueuedCount(), sent.size());
  EXPECT_EQ(client.QueuedBytes(), wire);
  ASSERT_TRUE(client.Connect(router.Endpoint(), "", TBrokerSocketType::Dealer));
  for (size_t i = 0; i < sent.size(); ++i) {
    auto f = router.Recv();
    ASSERT_TRUE(f) << i;
    TBrokerMessage m;
    for (size_t k = 1; k < f->size(); ++k) m.Push((*f)[k]);
    ASSERT_TRUE(m.CheckAndStripChecksum()) << i;
    ASSERT_EQ(TFrames(m.Frames().begin(), m.Frames().end()), sent[i]) << i;
  }
  EXPECT_TRUE(Eventually([&] { return client.QueuedCount() == 0 && client.QueuedBytes() == 0; }));
}

// A broker that does not read fills ZeroMQ's buffers; the messages the socket
// refuses go back to the front of the queue and leave, in order, once it reads.
TEST_F(ProtocolTest, MessagesRefusedByAFullSocketLeaveLaterInOrder) {
  TTestRouter slow(1);
  ASSERT_TRUE(client.Connect(slow.Endpoint(), "", TBrokerSocketType::Dealer));
  constexpr int kCount = 8000;
  const std::string filler(4000, 'x');
  for (int i = 0; i < kCount; ++i) client.Send("S", Payload(std::to_string(i) + filler));
  // 32 MB: more than ZeroMQ's buffer and the kernel's take.
  for (int i = 0; i < kCount; ++i) {
    auto f = slow.Recv();
    ASSERT_TRUE(f) << i;
    ASSERT_EQ((*f)[4], std::to_string(i) + filler);
  }
  EXPECT_TRUE(Eventually([&] { return client.QueuedCount() == 0; }));
}
