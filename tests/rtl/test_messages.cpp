/*
 * Exercises TMessageManager, where listeners subscribe per message class and SendMessage delivers
 * a message to the listeners of its own class first, then to those of each ancestor class, in
 * subscription order within a class. Each test gets a fresh manager through the MessagesTest
 * fixture. The fixture's Record helper makes listeners that append a tag to the fixture's log, so
 * a test can compare the log with the expected delivery order. The tests also pin down
 * subscription ids, method listeners, when the manager frees a message, how a listener's exception
 * propagates, changes to subscriptions during a broadcast and concurrent use.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "rtl/messages.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

using namespace rtl;

namespace {

// Message hierarchy for the dispatch tests: TLoudPingMessage derives from TPingMessage, and
// TOtherMessage is a sibling of both, so a TOtherMessage listener must never see a ping.
class TPingMessage : public TMessageBase {
  RTL_CLASS(TPingMessage, TMessageBase)
  std::vector<std::string>* log = nullptr;
};
class TLoudPingMessage : public TPingMessage {
  RTL_CLASS(TLoudPingMessage, TPingMessage)
};
class TOtherMessage : public TMessageBase {
  RTL_CLASS(TOtherMessage, TMessageBase)
};
// Registers the three message classes under the unit test.messages, with no members.
RTL_REGISTER(TPingMessage, "test.messages") {}
RTL_REGISTER(TLoudPingMessage, "test.messages") {}
RTL_REGISTER(TOtherMessage, "test.messages") {}

class TListenerObj : public TObject {
 public:
  int calls = 0;
  TObject* lastSender = nullptr;
  // Has the listener signature, so TMessageListenerMethod::Bind can wrap it; it keeps the call
  // count and the last sender for the assertions.
  void Handle(TObject* Sender, TMessageBase* M) {
    ++calls;
    lastSender = Sender;
  }
};

// Counts destructions of a message.
class TCountedMessage : public TPingMessage {
 public:
  // The counter belongs to the test and must outlive the message; the destructor adds one to it,
  // so a test can tell whether SendMessage freed the message.
  explicit TCountedMessage(int* freed) : fFreed(freed) {}
  ~TCountedMessage() override { ++*fFreed; }

 private:
  int* fFreed;
};

struct MessagesTest : ::testing::Test {
  TMessageManager mm;
  std::vector<std::string> log;
  // Captures tag by value and the fixture by pointer, so the listener is only usable while the
  // fixture lives.
  TMessageListener Record(std::string tag) {
    return [this, tag](TObject*, TMessageBase*) { log.push_back(tag); };
  }
};

}  // namespace

TEST(Messages, DefaultManagerIsOneObject) {
  // DefaultManager must hand back the same non-null instance on every call.
  EXPECT_NE(TMessageManager::DefaultManager(), nullptr);
  EXPECT_EQ(TMessageManager::DefaultManager(), TMessageManager::DefaultManager());
}

TEST_F(MessagesTest, BroadcastReachesOwnClassThenAncestorsInSubscriptionOrder) {
  mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("ping1"));
  mm.SubscribeToMessage(TLoudPingMessage::StaticClass(), Record("loud"));
  mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("ping2"));
  mm.SubscribeToMessage(TMessageBase::StaticClass(), Record("base"));
  mm.SubscribeToMessage(TOtherMessage::StaticClass(), Record("other"));

  // Expected order: the TLoudPingMessage listener, then both TPingMessage listeners in
  // subscription order, then the TMessageBase one; the TOtherMessage listener is skipped.
  mm.SendMessage(nullptr, new TLoudPingMessage());
  EXPECT_EQ(log, (std::vector<std::string>{"loud", "ping1", "ping2", "base"}));
  log.clear();
  mm.SendMessage(nullptr, new TPingMessage());
  EXPECT_EQ(log, (std::vector<std::string>{"ping1", "ping2", "base"}));
}

TEST_F(MessagesTest, IdsAreDistinctAndUnsubscribeByIdStopsDelivery) {
  // Ids are expected to be positive and to differ between subscriptions.
  int a = mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("a"));
  int b = mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("b"));
  EXPECT_NE(a, b);
  EXPECT_GT(a, 0);
  mm.Unsubscribe(TPingMessage::StaticClass(), a);
  mm.Unsubscribe(TPingMessage::StaticClass(), 9999);  // unknown: ignored
  mm.Unsubscribe(TOtherMessage::StaticClass(), b);    // wrong class: ignored
  mm.SendMessage(nullptr, new TPingMessage());
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  // Only b is left after removing a, since the two ignored calls changed nothing.
  EXPECT_EQ(mm.SubscriptionCount(TPingMessage::StaticClass()), 1);
}

TEST_F(MessagesTest, MethodListenersGetTheSenderAndUnsubscribeByHandler) {
  TListenerObj obj;
  TListenerObj sender;
  // The handler value h identifies the subscription, so the later Unsubscribe with an equal value
  // removes it.
  auto h = TMessageListenerMethod::Bind<&TListenerObj::Handle>(&obj);
  mm.SubscribeToMessage(TPingMessage::StaticClass(), h);
  mm.SendMessage(&sender, new TPingMessage());
  EXPECT_EQ(obj.calls, 1);
  EXPECT_EQ(obj.lastSender, &sender);
  mm.Unsubscribe(TPingMessage::StaticClass(), h);
  mm.SendMessage(&sender, new TPingMessage());
  EXPECT_EQ(obj.calls, 1);
}

TEST_F(MessagesTest, DisposeFreesTheMessageOnlyWhenAsked) {
  int freed = 0;
  mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("x"));
  // A default send leaves the message to the manager, which frees it after delivery.
  mm.SendMessage(nullptr, new TCountedMessage(&freed));
  EXPECT_EQ(freed, 1);
  {
    TCountedMessage kept(&freed);
    // Passing false keeps ownership with the caller; kept is freed by its own scope, which is what
    // raises freed to 2.
    mm.SendMessage(nullptr, &kept, false);
    EXPECT_EQ(freed, 1);
  }
  EXPECT_EQ(freed, 2);
}

TEST_F(MessagesTest, ListenerExceptionReachesTheSenderAndTheMessageIsFreed) {
  int freed = 0;
  mm.SubscribeToMessage(TPingMessage::StaticClass(),
                        [](TObject*, TMessageBase*) { throw EAbort("stop"); });
  mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("after"));
  // The first listener throws, so the second never runs, the exception reaches SendMessage's
  // caller and the message is still freed.
  EXPECT_THROW(mm.SendMessage(nullptr, new TCountedMessage(&freed)), EAbort);
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(MessagesTest, UnsubscribingDuringABroadcastIsSafe) {
  int second = 0;
  int secondId = 0;
  int selfId = 0;
  // selfId and secondId are captured by reference and read only when the listener runs, after both
  // subscriptions have returned their ids.
  selfId = mm.SubscribeToMessage(TPingMessage::StaticClass(), [&](TObject*, TMessageBase*) {
    log.push_back("self");
    mm.Unsubscribe(TPingMessage::StaticClass(), selfId);
    mm.Unsubscribe(TPingMessage::StaticClass(), secondId);
    mm.SubscribeToMessage(TPingMessage::StaticClass(), Record("late"));
  });
  secondId = mm.SubscribeToMessage(TPingMessage::StaticClass(),
                                   [&](TObject*, TMessageBase*) { ++second; });
  // During this send the first listener removes itself and the second before the second's turn,
  // and adds late, which this broadcast does not deliver.
  mm.SendMessage(nullptr, new TPingMessage());
  EXPECT_EQ(second, 0);  // removed before its turn
  EXPECT_EQ(log, (std::vector<std::string>{"self"}));
  // Now late is the only subscription left.
  mm.SendMessage(nullptr, new TPingMessage());
  EXPECT_EQ(log, (std::vector<std::string>{"self", "late"}));
}

TEST_F(MessagesTest, SubscribingAndSendingFromManyThreads) {
  std::atomic<int> delivered{0};
  std::vector<std::thread> threads;
  // Four threads each subscribe, send and unsubscribe 200 times; a send may also reach other
  // threads' listeners still subscribed, hence at least 4 × 200 = 800 deliveries and no
  // subscriptions left.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        int id = mm.SubscribeToMessage(TOtherMessage::StaticClass(),
                                       [&](TObject*, TMessageBase*) { ++delivered; });
        mm.SendMessage(nullptr, new TOtherMessage());
        mm.Unsubscribe(TOtherMessage::StaticClass(), id);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_GE(delivered.load(), 800);  // each send sees at least its own listener
  EXPECT_EQ(mm.SubscriptionCount(TOtherMessage::StaticClass()), 0);
}

TEST_F(MessagesTest, ValueMessageCarriesItsValue) {
  std::string got;
  // A TMessage<std::string> reaches a TMessageBase listener, which gets at the value through
  // dynamic_cast.
  mm.SubscribeToMessage(TMessageBase::StaticClass(), [&](TObject*, TMessageBase* M) {
    if (auto* v = dynamic_cast<TMessage<std::string>*>(M)) got = v->Value();
  });
  mm.SendMessage(nullptr, new TMessage<std::string>("hello"));
  EXPECT_EQ(got, "hello");
}
