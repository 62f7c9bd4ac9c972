/*
 * Exercises TWatch, which collects the TW-marked properties of registered objects and samples them
 * in passes into named value entries. It can run those passes on its own thread and answer a
 * viewer through the logger. The test classes are registered with the type-information builder so
 * their marked properties are visible, and the helpers read a watch's snapshot by entry name. The
 * tests cover registration and naming, value texts, setting and resetting values, removal of
 * objects whose reads raise, the sampling loop and its main-thread hand-offs, concurrent use, and
 * the live-watch reply.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "../broker/test_router.h"
#include "../test_util.h"
#include "log/liblogtest.h"
#include "rtl/datetime.h"
#include "rtl/rttibuilder.h"
#include "rtl/stringlist.h"
#include "rtl/sysutils.h"

using namespace k;
using testutil::TTestRouter;

namespace {

// An attribute derived from TW marks as well.
class TWPlus : public TW {
  // Registered with no properties, it serves only as an attribute type derived from TW.
  RTL_CLASS(TWPlus, TW)
};

class TWatched : public rtl::TObject {
  RTL_CLASS(TWatched, rtl::TObject)
  int32_t Size = 7;
  bool Flag = true;
  std::string Title;
  double Ratio = 0.5;
  int32_t Hidden = 1;
  int64_t Big = 0;
  // The atomic members are mutable so the const getter can record each read, and the thread it ran
  // on, while other threads look at them.
  mutable std::atomic<int32_t> reads{0};
  mutable std::atomic<rtl::TThreadID> readOn{0};
  int32_t GetSize() const {
    readOn = rtl::TThread::CurrentThreadId();
    reads.fetch_add(1);
    return Size;
  }
  void SetSize(int32_t v) { Size = v; }
};

class TNamedWatched : public TWatched {
  RTL_CLASS(TNamedWatched, TWatched)
  std::string Fname = "main";
};

// The class name equals the watch's default excluded name, so objects of this class are never
// registered.
class tIPCHecker : public TWatched {
  RTL_CLASS(tIPCHecker, TWatched)
};

// Its second watched property raises once armed.
class TRaising : public rtl::TObject {
  RTL_CLASS(TRaising, rtl::TObject)
  std::atomic<bool> armed{false};
  int32_t Good() const { return 1; }
  // Bad raises only once armed, so a first pass records 2 and a later pass fails.
  int32_t Bad() const {
    if (armed) throw rtl::EConvertError("read failed");
    return 2;
  }
};

RTL_REGISTER(TWPlus, "test.watch") {}
RTL_REGISTER(TWatched, "test.watch") {
  // Each attribute call marks the property registered just before it. Hidden has no mark, and
  // Title's mark is the derived TWPlus. Size is read through GetSize, so only its reads are
  // counted.
  b.property("Size", &TWatched::GetSize, &TWatched::SetSize)
      .attribute<TW>()
      .property("Flag", &TWatched::Flag)
      .attribute<TW>()
      .property("Title", &TWatched::Title)
      .attribute<TWPlus>()
      .property("Ratio", &TWatched::Ratio)
      .attribute<TW>()
      .property("Hidden", &TWatched::Hidden)
      .property("Big", &TWatched::Big)
      .attribute<TW>();
}
RTL_REGISTER(TNamedWatched, "test.watch") { b.property("name", &TNamedWatched::Fname); }
RTL_REGISTER(tIPCHecker, "test.watch") {}
RTL_REGISTER(TRaising, "test.watch") {
  b.readonly("Good", &TRaising::Good)
      .attribute<TW>()
      .readonly("Bad", &TRaising::Bad)
      .attribute<TW>();
}

// Scans a copy of the entries and returns "<missing>" when no entry has exactly that name.
std::string ValueOf(const TWatch& w, const std::string& name) {
  for (const auto& [n, v] : w.AllValuesSnapshot())
    if (n == name) return v;
  return "<missing>";
}

std::vector<std::string> Names(const TWatch& w) {
  std::vector<std::string> r;
  for (const auto& e : w.AllValuesSnapshot()) r.push_back(e.first);
  return r;
}

// The defaults are: not started, interval 4000, and tIPCHecker excluded. Adding an excluded
// object, or the same object twice, leaves the count unchanged. RemoveObject returns false for an
// object that is not registered.
TEST(Watch, RegistersMarkedPropertiesAndSkipsExcludedClasses) {
  TWatch w;
  EXPECT_FALSE(w.Started());
  EXPECT_EQ(w.interval(), 4000);
  EXPECT_EQ(w.Excluded(), std::vector<std::string>{"tIPCHecker"});
  TWatched a;
  tIPCHecker ipc;
  w.AddObject(&ipc);
  EXPECT_EQ(w.ObjectCount(), 0);
  EXPECT_TRUE(w.ClassProps("tIPCHecker").empty());
  w.AddObject(&a);
  w.AddObject(&a);
  EXPECT_EQ(w.ObjectCount(), 1);
  // In the order of the type information; Hidden carries no mark.
  EXPECT_EQ(w.ClassProps("TWatched"),
            (std::vector<std::string>{"Size", "Flag", "Title", "Ratio", "Big"}));
  EXPECT_TRUE(w.RemoveObject(&a));
  EXPECT_FALSE(w.RemoveObject(&a));
  EXPECT_EQ(w.ObjectCount(), 0);
}

// An object with a name property is named by its value. Others are named by class, with a number
// from 1 added for the second object of a class. Entries read object name, a dot, then property.
// CountOf counts objects by class name without regard to case.
TEST(Watch, NamesObjectsByNamePropertyElseClassAndCounter) {
  TWatch w;
  TMsgWatch m1, m2;
  TNamedWatched named;
  TWatched plain;
  for (rtl::TObject* o : std::initializer_list<rtl::TObject*>{&m1, &m2, &named, &plain})
    w.AddObject(o);
  for (int pass = 0; pass < 2; ++pass) {  // the same names in every pass
    w.Pass();
    auto names = Names(w);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "TMsgWatch.connected", "TMsgWatch.FirstMsg", "TMsgWatch.LastMsg",
                         "TMsgWatch.count", "TMsgWatch1.connected", "TMsgWatch1.FirstMsg",
                         "TMsgWatch1.LastMsg", "TMsgWatch1.count", "main.Size", "main.Flag",
                         "main.Title", "main.Ratio", "main.Big", "TWatched.Size", "TWatched.Flag",
                         "TWatched.Title", "TWatched.Ratio", "TWatched.Big"}));
  }
  EXPECT_EQ(w.CountOf("tmsgwatch"), 2);
  // ObjectValues lists one object's values as name=value, with an empty string shown as "(blank)".
  EXPECT_EQ(
      w.ObjectValues(&plain),
      (std::vector<std::string>{"Size=7", "Flag=True", "Title=(blank)", "Ratio=0.5", "Big=0"}));
}

// Valstr chooses its text by the type name given. An empty value with no type name gives an empty
// text, but with a string type it gives "(blank)". Date-times show only the time of day, so
// 45000.5 prints like 0.5. An object shows its class name in angle brackets, a string list shows
// its lines, and a null object shows "(blank)".
TEST(Watch, ValueTexts) {
  const double noon = 45000.5;  // 12:00:00 on some day
  rtl::TStringList lines;
  lines.Add("a");
  lines.Add("b");
  TWatched obj;
  struct Row {
    rtl::TValue v;
    std::string type;
    std::string text;
  } rows[] = {
      {rtl::TValue(), "", ""},
      {rtl::TValue(), "system.string", "(blank)"},
      {rtl::TValue::From(std::string("")), "system.string", "(blank)"},
      {rtl::TValue::From(std::string("x y")), "system.string", "x y"},
      {rtl::TValue::From(true), "system.boolean", "True"},
      {rtl::TValue::From(false), "system.boolean", "False"},
      {rtl::TValue::From(int32_t(-12)), "system.integer", "-12"},
      {rtl::TValue::From(int64_t(5000000000)), "system.int64", "5000000000"},
      {rtl::TValue::From(2.5), "system.double", "2.5"},
      {rtl::TValue::From(rtl::TDateTime(noon)), "system.tdatetime",
       rtl::TimeToStr(rtl::TDateTime(0.5))},
      {rtl::TValue::From(rtl::TDateTime(0.0)), "system.tdatetime",
       rtl::TimeToStr(rtl::TDateTime(0.0))},
      {rtl::TValue::From(static_cast<rtl::TObject*>(&obj)), "test.watch.twatched", "<TWatched>"},
      {rtl::TValue::From(static_cast<rtl::TObject*>(&lines)), "", "a\r\nb\r\n"},
      {rtl::TValue::From(static_cast<rtl::TObject*>(nullptr)), "x", "(blank)"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(TWatch::Valstr(r.v, r.type), r.text) << r.v.ToString() << " / " << r.type;
}

// TMsgWatch counts each msg call and keeps the first and last times. The LastMsg entry shows only
// the time of day, found by subtracting the whole days. connected, never set, reads as time zero.
TEST(Watch, StatisticsEntriesShowCountAndTimeOfDay) {
  TWatch w;
  TMsgWatch m;
  w.AddObject(&m);
  for (int i = 0; i < 12; ++i) m.msg();
  ASSERT_GT(static_cast<double>(m.FirstMsg()), 0);
  EXPECT_LE(static_cast<double>(m.FirstMsg()), static_cast<double>(m.LastMsg()));
  w.Pass();
  EXPECT_EQ(ValueOf(w, "TMsgWatch.count"), "12");
  double last = static_cast<double>(m.LastMsg());
  EXPECT_EQ(ValueOf(w, "TMsgWatch.LastMsg"),
            rtl::TimeToStr(rtl::TDateTime(last - static_cast<double>(static_cast<int64_t>(last)))));
  EXPECT_EQ(ValueOf(w, "TMsgWatch.connected"), rtl::TimeToStr(rtl::TDateTime(0.0)));
}

// The process watch counts messages; the Send and the error together add three.
TEST(Watch, EveryCountedMessageUpdatesTheProcessStatistics) {
  ASSERT_NE(wm, nullptr);
  ASSERT_NE(wm->msgwatch(), nullptr);
  const int64_t before = wm->msgwatch()->count();
  wispCFG("TWatchStatisticsProbe").Send("x", 1, kNormal);
  wispCFG("TWatchStatisticsProbe").error("y", kError);
  EXPECT_EQ(wm->msgwatch()->count(), before + 3);
}

// ResetVal zeroes numeric properties and returns true. It returns false for a Boolean, a string,
// or an unknown name, and names match without regard to case. SetVal fails for a text that is not
// a number and for a missing property.
TEST(Watch, SetValAndResetValByKind) {
  TWatch w;
  TWatched o;
  o.Size = 9;
  o.Ratio = 1.5;
  o.Big = 77;
  struct Row {
    const char* prop;
    bool result;
  } rows[] = {{"size", true},  {"Ratio", true},  {"Big", true},
              {"Flag", false}, {"Title", false}, {"NoSuch", false}};
  for (const auto& r : rows) EXPECT_EQ(w.ResetVal(&o, r.prop), r.result) << r.prop;
  EXPECT_EQ(o.Size, 0);
  EXPECT_EQ(o.Ratio, 0.0);
  EXPECT_EQ(o.Big, 0);
  EXPECT_TRUE(o.Flag);  // a Boolean is left as it was
  EXPECT_TRUE(w.SetVal(&o, "SIZE", rtl::TValue::From(int32_t(4))));
  EXPECT_EQ(o.Size, 4);
  EXPECT_FALSE(w.SetVal(&o, "Size", rtl::TValue::From(std::string("four"))));
  EXPECT_FALSE(w.SetVal(&o, "Missing", rtl::TValue::From(int32_t(1))));
}

// An object whose read raises is removed at the end of that pass. Its entries keep their last good
// values until clear(false) empties both entries and objects.
TEST(Watch, AnObjectWhoseReadRaisesIsRemovedAfterItsPassEntriesKeptUntilClear) {
  TWatch w;
  TRaising bad;
  TWatched good;
  w.AddObject(&bad);
  w.AddObject(&good);
  w.Pass();
  EXPECT_EQ(ValueOf(w, "TRaising.Bad"), "2");
  bad.armed = true;
  w.Pass();
  EXPECT_EQ(w.ObjectCount(), 1);
  EXPECT_EQ(ValueOf(w, "TRaising.Good"), "1");
  EXPECT_EQ(ValueOf(w, "TRaising.Bad"), "2");  // the last good value stays
  good.Size = 8;
  w.Pass();
  EXPECT_EQ(ValueOf(w, "TWatched.Size"), "8");
  w.clear(false);
  EXPECT_TRUE(w.AllValuesSnapshot().empty());
  EXPECT_EQ(w.ObjectCount(), 0);
}

// With interval 0 the loop samples without pause, and clear(true) ends the thread and switches
// enabled off. Afterwards setenabled reports true, but the finished loop stays finished, so no
// reads happen during the 20 ms wait.
TEST(Watch, TheLoopSamplesWhileEnabledAndNeverRestartsAfterClear) {
  TWatch w;
  TWatched o;
  w.AddObject(&o);
  w.setinverval(0);
  w.setenabled(true);
  ASSERT_TRUE(testutil::Eventually([&] { return o.reads.load() >= 3; }));
  w.clear(true);
  ASSERT_TRUE(testutil::Eventually([&] { return w.Finished(); }));
  EXPECT_FALSE(w.Enabled());
  w.AddObject(&o);
  const int reads = o.reads.load();
  w.setenabled(true);  // a finished loop does not run again
  EXPECT_TRUE(w.Enabled());
  EXPECT_TRUE(w.Finished());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(o.reads.load(), reads);
  w.RemoveObject(&o);
}

// The update notification arrives on the main thread, as the recorded thread id shows.
TEST(Watch, OnUpdateRunsOnTheMainThreadAfterEachPass) {
  struct TSink : rtl::TObject {
    std::atomic<int> calls{0};
    std::atomic<rtl::TThreadID> on{0};
    void Updated(rtl::TObject*) {
      on = rtl::TThread::CurrentThreadId();
      ++calls;
    }
  } sink;
  TWatch w;
  TWatched o;
  w.AddObject(&o);
  w.setinverval(1);
  w.SetonUpdate(rtl::TNotifyEvent::Bind<&TSink::Updated>(&sink));
  w.setenabled(true);
  ASSERT_TRUE(testutil::Eventually([&] { return sink.calls.load() >= 2; }));
  EXPECT_EQ(sink.on.load(), rtl::TThread::MainThreadID());
  // Stop waits for the loop to end, so Finished holds right after it.
  w.Stop();
  EXPECT_TRUE(w.Finished());
}

TEST(Watch, PassesOfObjectsOfTheMainThreadRunThere) {
  TWatch w;
  TWatched o;
  w.AddObject(&o);
  w.setinverval(1);
  // This option makes the property reads themselves run on the main thread, not only the
  // notification.
  w.SetSampleOnMainThread(true);
  w.setenabled(true);
  ASSERT_TRUE(testutil::Eventually([&] { return o.reads.load() >= 2; }));
  EXPECT_EQ(o.readOn.load(), rtl::TThread::MainThreadID());
  EXPECT_EQ(ValueOf(w, "TWatched.Size"), "7");
  w.clear(true);
}

// Adds and removes objects on one thread, samples at interval 0 on the watch
// thread, and builds replies on a third, for a moment; each object is freed
// as soon as RemoveObject returns.
TEST(Watch, AddingRemovingSamplingAndReplyingAtOnceStaysConsistent) {
  TWatch w;
  w.setinverval(0);
  TWatched fixed;
  w.AddObject(&fixed);
  w.setenabled(true);
  std::atomic<bool> stop{false};
  std::atomic<int> replies{0}, churned{0};
  std::thread churn([&] {
    std::vector<std::unique_ptr<TWatched>> live;
    while (!stop) {
      live.push_back(std::make_unique<TWatched>());
      w.AddObject(live.back().get());
      // Keeps up to 20 live objects and removes the oldest for each add past that. Each removed
      // object is freed right after RemoveObject returns, so no sample may still use it then.
      if (live.size() > 20) {
        EXPECT_TRUE(w.RemoveObject(live.front().get()));
        live.erase(live.begin());
        ++churned;
      }
    }
    for (auto& o : live) w.RemoveObject(o.get());
  });
  std::thread reply([&] {
    while (!stop) {
      auto all = w.AllValuesSnapshot();
      // Every snapshot entry must have a name, even while objects come and go.
      for (const auto& [n, v] : all) ASSERT_FALSE(n.empty());
      ++replies;
    }
  });
  // For 1.5 s the main thread runs queued synchronize calls, waiting up to 10 ms each time, while
  // both threads work.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) rtl::CheckSynchronize(10);
  stop = true;
  churn.join();
  reply.join();
  w.clear(true);
  EXPECT_GT(churned.load(), 0);
  EXPECT_GT(replies.load(), 0);
  // More than one read of the fixed object shows that sampling went on during the churn.
  EXPECT_GT(fixed.reads.load(), 1);
  EXPECT_EQ(w.ObjectCount(), 0);
}

// W keeps name=value lines. A name repeated in another case replaces the first entry in place and
// takes the new case, and Booleans read True or False.
TEST(Watch, WReplacesAnEntryByNameWithoutRegardToCase) {
  tLogTest l(true);
  l.W("a", "1");
  l.W("A", "2");
  l.W("flag", true);
  l.W("n", int32_t(-3));
  l.W("f", 0.25);
  l.W("flag", false);
  EXPECT_EQ(l.watches()->Text(), "A=2\nflag=False\nn=-3\nf=0.25\n");
}

// The process's own wm answers the viewer through the main logger.
struct LiveWatchReply : ::testing::Test {
  TTestRouter router;
  std::string identity;
  // A record sent at Warning lets the router learn the client's identity from frame 0. Ask needs
  // that identity to address commands back.
  void SetUp() override {
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(router.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Warning);
    KCloudLog::Send("hello", 3, "", 0, {});
    auto f = router.Recv();
    ASSERT_TRUE(f);
    identity = (*f)[0];
  }
  void TearDown() override {
    wisp->SetEnableWatches(false);
    KCloudLog::Disconnect();
  }
  // Sends a live-watch command to the client and reads frames until one carries the live-watch
  // data format, skipping other records. It returns the decoded watches, or none after a failure
  // when nothing arrives.
  std::vector<TkLiveWatch> Ask() {
    TkLogCommandProtocol c{KLOG_FORMAT_LIVE_WATCHES, {}};
    router.Send(identity, {"", std::string(1, 5), "Viewer", EncodeRecord(c)});
    for (;;) {
      auto f = router.Recv();  // serves the hand-off
      if (!f) {
        ADD_FAILURE() << "no reply";
        return {};
      }
      TkLogMessageProtocol rec;
      rec.Decode((*f)[4]);
      if (rec.DataFormat != KLOG_FORMAT_LIVE_WATCHES) continue;
      TkLogLiveWatchesProtocol p;
      p.Decode(AsView(rec.Data));
      return p.Watches;
    }
  }
};

// Enabling twice subscribes only once. W entries do not appear in the reply, but the statistics
// entries do, each aligned left. Once watches are disabled, the reply is empty.
TEST_F(LiveWatchReply, AnswersWithTheStatisticsEntriesButNotTheWEntries) {
  ASSERT_NE(wm, nullptr);
  wisp->SetEnableWatches(true);
  wisp->SetEnableWatches(true);  // subscribed once
  wisp->W("mine", "x");
  // The process watch is started at a short interval only if it is not running yet. The test then
  // waits for its first pass.
  if (!wm->Started()) {
    wm->setinverval(20);
    wm->setenabled(true);
  }
  ASSERT_TRUE(testutil::Eventually([] { return wm->LastUpdate() > 0; }));
  wispCFG("TWatchReplyProbe").error("counted", kError);
  const int64_t count = wm->msgwatch()->count();
  std::vector<TkLiveWatch> got;
  // Asks again until the reported count includes the error sent above, since the reply may come
  // from an earlier pass.
  ASSERT_TRUE(testutil::Eventually([&] {
    got = Ask();
    for (const auto& w : got)
      if (w.Name == "TMsgWatch.count" && rtl::StrToInt64Def(w.Value, 0) >= count) return true;
    return false;
  }));
  std::vector<std::string> names;
  for (const auto& w : got) {
    names.push_back(w.Name);
    EXPECT_EQ(w.ValueAlign, TkWatchAlign::Left);
  }
  for (const char* n : {"TMsgWatch.connected", "TMsgWatch.FirstMsg", "TMsgWatch.LastMsg"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_EQ(std::find(names.begin(), names.end(), "mine"), names.end());

  wisp->SetEnableWatches(false);
  EXPECT_TRUE(Ask().empty());
}

}  // namespace
