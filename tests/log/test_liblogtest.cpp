/*
 * Tests the logging library: per-class loggers from the wispCFG registry, the KCloudLog facade
 * that sends their records, and the tLogCFG configuration with its class entries. LoggerTest
 * points the facade at a TTestRouter, sets a Warning threshold, and reads what reaches the router
 * as decoded records. Tests lower the threshold to Info when they need level-0 records to arrive.
 * Tests compare each record's text, level, class and data format, and check the logger's msgcount,
 * which can differ from what was sent. ConfigFileTest swaps the configuration's file hooks so Load
 * and Save can be tested against a temporary file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <optional>
#include <thread>

#include "../broker/test_router.h"
#include "log/liblogtest.h"
#include "rtl/files.h"
#include "rtl/stringlist.h"
#include "rtl/sysutils.h"
#include "sys/deviceservice.h"
#include "rtl/rttibuilder.h"

using namespace k;
using testutil::TTestRouter;

namespace {

// Registered with the RTL under "test.log"; its wisp() goes through ClassLogger, which the tests
// show picks the logger of the object's most-derived class.
class TLogged : public rtl::TObject {
  RTL_CLASS(TLogged, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }
};
// Exists only so a derived object can be told apart from its base in ClassLogger and isMine.
class TLoggedChild : public TLogged {
  RTL_CLASS(TLoggedChild, TLogged)
};
RTL_REGISTER(TLogged, "test.log") {}
RTL_REGISTER(TLoggedChild, "test.log") {}

// One frame from the router: part 3 carries the service name and part 4 the encoded record.
struct TRecord {
  std::string service;
  TkLogMessageProtocol rec;
};

// Records each after-send callback as (message text, level name); with raise set the callback
// throws, so a test can see how the logger reports a failing callback.
class TSentSpy : public rtl::TObject {
 public:
  std::vector<std::pair<std::string, std::string>> seen;
  bool raise = false;
  void Simple(const std::string& AMsg, const std::string& ALevel) {
    seen.emplace_back(AMsg, ALevel);
    if (raise) throw rtl::EConvertError("callback failed");
  }
};

struct LoggerTest : ::testing::Test {
  TTestRouter router;
  void SetUp() override {
    // Disconnects before setting the broker so sends in this test go to this fixture's router.
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(router.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Warning);
  }
  void TearDown() override {
    KCloudLog::Disconnect();
    // Clears any send hook a test left behind, since the hook is shared by every logger, as the
    // nesting test shows.
    KCloudLog::SetOnSend({});
    KCloudLog::ClassCreate();
  }
  // Returns nullopt when Recv gives nothing within its 5000 limit, so a missing record fails an
  // ASSERT_TRUE instead of blocking the test.
  std::optional<TRecord> Next() {
    auto f = router.Recv(5000);
    if (!f) return std::nullopt;
    TRecord r;
    r.service = (*f)[3];
    r.rec.Decode((*f)[4]);
    return r;
  }
  // Sends a marker straight through the facade: whatever arrives before it
  // was sent before it.
  std::optional<TRecord> NextBeforeMarker() {
    // Level 3 is the level error() sends, which passes both the Warning and Info thresholds used
    // here, so the marker always arrives.
    KCloudLog::Send("#marker", 3, "", 0, {});
    auto r = Next();
    // The marker arriving first means nothing else was pending; any other record is returned to
    // the caller.
    if (r && r->rec.MessageText == "#marker") return std::nullopt;
    return r;
  }
  void ExpectNothingMore() {
    auto r = NextBeforeMarker();
    // gtest evaluates the streamed text only when the expectation fails, that is only when r holds
    // a record.
    EXPECT_FALSE(r.has_value()) << "unexpected record " << r->rec.MessageText;
  }
  // A class logger never used before, also when the tests run again in the
  // same process.
  tLogTest& Fresh() {
    // The counter keeps names unique within the process: in a test named Foo the first call asks
    // for "TFoo1", the next for "TFoo2", and a repeated run continues from there.
    static int calls = 0;
    return wispCFG(std::string("T") +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                   std::to_string(++calls));
  }
};

TEST_F(LoggerTest, SwitchingTheClassEntryOffSilencesAndOnRestores) {
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  tLogTest& l = Fresh();
  ASSERT_NE(l.MyCFG(), nullptr);
  EXPECT_TRUE(l.getenabled());
  // Switching the class entry off stops both sending and counting: msgcount stays 0 below.
  l.MyCFG()->setenable(false);
  l.Send("off", 1, kNormal);
  l.error("off", kError);
  EXPECT_EQ(l.msgcount(), 0);
  ExpectNothingMore();
  l.MyCFG()->setenable(true);
  l.Send("on", 2, kNormal);
  auto r = Next();
  ASSERT_TRUE(r);
  // A name with a value is sent as "name = value", and kNormal arrives as level 0.
  EXPECT_EQ(r->rec.MessageText, "on = 2");
  EXPECT_EQ(r->rec.Level, 0);
  EXPECT_EQ(r->rec.LogClass, l.GetOwnerClass());
  // No Init was called on this logger, so its records go under the service "Default".
  EXPECT_EQ(r->service, "Default");
  EXPECT_EQ(l.msgcount(), 1);
}

// Under the fixture's Warning threshold, level 0 is dropped before sending, yet both the logger's
// count and WispGlobalMsgCount still rise once per call.
TEST_F(LoggerTest, BelowTheThresholdIsCountedButNotSent) {
  tLogTest& l = Fresh();
  int32_t global = WispGlobalMsgCount;
  l.Send("quiet", 0, kNormal);
  l.vs(rtl::Variant("quiet too"));
  ExpectNothingMore();
  EXPECT_EQ(l.msgcount(), 2);
  EXPECT_EQ(WispGlobalMsgCount, global + 2);
}

// error and warn add two to msgcount for each call but send one record: two calls give 4.
TEST_F(LoggerTest, ErrorAndWarnSendOnceAndCountTwice) {
  tLogTest& l = Fresh();
  l.error("ctx", "boom", kError);
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "ctx = boom");
  EXPECT_EQ(r->rec.Level, 3);
  l.warn(rtl::VarAsError(255), kWarn);
  r = Next();
  ASSERT_TRUE(r);
  // VarAsError(255) renders with the code in hex, 255 being $FF.
  EXPECT_EQ(r->rec.MessageText, "Error($FF)");
  EXPECT_EQ(r->rec.Level, 2);
  EXPECT_EQ(l.msgcount(), 4);
  // The level given is the level sent: an error at kNormal stays below Warning.
  l.error("below", kNormal);
  ExpectNothingMore();
  // The unsent error still adds two, taking the count from 4 to 6.
  EXPECT_EQ(l.msgcount(), 6);
}

// A list sent without a level goes at level 0, so it is dropped under Warning but counted.
TEST_F(LoggerTest, StringListGoesAsCommaTextOnlyAtInfo) {
  tLogTest& l = Fresh();
  rtl::TStringList list;
  list.Add("a b");
  list.Add("c");
  list.Add("d\"q");
  l.Send("list", &list);
  ExpectNothingMore();
  EXPECT_EQ(l.msgcount(), 1);
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  l.Send("list", &list);
  auto r = Next();
  ASSERT_TRUE(r);
  // The text carries the item count; the items travel in Data as comma text.
  EXPECT_EQ(r->rec.MessageText, "list (3)");
  EXPECT_EQ(r->rec.Level, 0);
  EXPECT_EQ(r->rec.DataFormat, KLOG_FORMAT_TSTRINGS);
  // Items are quoted when they hold a space or a quote, and inner quotes are doubled: d"q becomes
  // "d""q", while c stays bare.
  EXPECT_EQ(std::string(AsView(r->rec.Data)), "\"a b\",c,\"d\"\"q\"");
  // A null list sends nothing but still counts once, taking the count to 3.
  l.Send("none", static_cast<const rtl::TStrings*>(nullptr));
  ExpectNothingMore();
  EXPECT_EQ(l.msgcount(), 3);
}

// Log sets the level from the colour only for exact lower-case "red" (3) and "blue" (2); any other
// spelling, case or empty string gives 0. Log never counts.
TEST_F(LoggerTest, LogChoosesTheLevelByColourAndDoesNotCount) {
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  tLogTest& l = Fresh();
  struct Row {
    const char* colour;
    int32_t level;
  } rows[] = {{"red", 3}, {"blue", 2}, {"Red", 0}, {"BLUE", 0}, {"", 0}};
  for (const auto& row : rows) {
    l.Log("x", 5, row.colour, nullptr);
    auto r = Next();
    ASSERT_TRUE(r) << row.colour;
    EXPECT_EQ(r->rec.MessageText, "x = 5");
    EXPECT_EQ(r->rec.Level, row.level) << row.colour;
  }
  EXPECT_EQ(l.msgcount(), 0);

  // With server output off and debug output on, Log writes "name value" to stderr, with no " = ",
  // and nothing reaches the router.
  l.Setlogtoserver(false);
  l.Setlogtodebug(true);
  ::testing::internal::CaptureStderr();
  l.Log("d", 7, "red", nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "d 7\n");
  ExpectNothingMore();
}

TEST_F(LoggerTest, ObjectsWithoutAnObjectSendNothing) {
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  tLogTest& l = Fresh();
  // vo with no object neither sends nor counts.
  l.vo(nullptr);
  EXPECT_EQ(l.msgcount(), 0);
  // SendBig and Send with a null object count once each without sending, giving 2.
  l.SendBig("nothing", nullptr);
  l.Send("nothing", nullptr, kError);
  ExpectNothingMore();
  EXPECT_EQ(l.msgcount(), 2);
  // error and warn with no object: the facade drops the record, both count twice.
  l.error("nothing", nullptr, kError);
  l.warn("nothing", nullptr, kWarn);
  ExpectNothingMore();
  EXPECT_EQ(l.msgcount(), 6);
  TLogged obj;
  // A real object is sent as its class name with the object data format and counts once, taking
  // the count from 6 to 7.
  l.vo(&obj);
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "TLogged");
  EXPECT_EQ(r->rec.DataFormat, KLOG_FORMAT_OBJECT);
  EXPECT_EQ(l.msgcount(), 7);
}

// INIT is echoed as "CommandIn INIT" and answered with a second record holding the info string;
// quit is only echoed. Neither command writes to the answer argument.
TEST_F(LoggerTest, ViewerCommandsInitAndQuit) {
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  tLogTest& l = Fresh();
  std::string answer = "kept";
  l.qd7CmdIn(nullptr, "INIT", answer);
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "CommandIn INIT");
  r = Next();
  ASSERT_TRUE(r);
  // rfind with position 0 checks that the text starts with "!n=".
  EXPECT_EQ(r->rec.MessageText.rfind("!n=", 0), 0u) << r->rec.MessageText;
  EXPECT_EQ(r->rec.MessageText, LoggerInfoStr.Get());
  l.qd7CmdIn(nullptr, "quit", answer);
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "CommandIn quit");
  ExpectNothingMore();
  EXPECT_EQ(answer, "kept");
}

// Sending through the facade gives it a client; the logger made last is bound as that client's
// command handler.
TEST_F(LoggerTest, TheLastLoggerMadeReceivesTheClientsCommandsUntilFreed) {
  auto l = std::make_unique<tLogTest>(true);
  KCloudLog::Send("first", 3, "", 0, {});
  ASSERT_TRUE(Next());
  TkCloudLogger* client = KCloudLog::FLogger.load();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->onQd7Cmd().Data(), static_cast<rtl::TObject*>(l.get()));
  // Freeing the logger unbinds it from the client and clears the facade's onLoggerCreate.
  l.reset();
  EXPECT_FALSE(client->onQd7Cmd().Assigned());
  EXPECT_FALSE(KCloudLog::onLoggerCreate().Assigned());
}

TEST_F(LoggerTest, InitConnectsWithTheEndpointTextAndDisconnectSwitchesOff) {
  std::string ep = router.Endpoint();
  // The port is whatever follows the endpoint's last colon.
  std::string port = ep.substr(ep.rfind(':') + 1);
  tLogTest l(false);
  l.SetInfoStr("fixed info");
  l.Init("127.0.0.1", "svc", rtl::StrToInt(port));
  EXPECT_EQ(l.LogURI(), "tcp://127.0.0.1:" + port);
  EXPECT_EQ(l.server(), "127.0.0.1");
  EXPECT_EQ(l.service(), "svc");
  // Init raises the facade's threshold to Info, which is why the level-0 info record below
  // arrives.
  EXPECT_EQ(KCloudLog::FLogLevel.load(), TkLogLevel::Info);
  auto r = Next();
  ASSERT_TRUE(r);
  // The first record after Init is the connection notice, under the service given to Init.
  EXPECT_EQ(r->rec.MessageText, "connected");
  EXPECT_EQ(r->rec.DataFormat, KLOG_FORMAT_CONNECTED);
  EXPECT_EQ(r->service, "svc");
  r = Next();
  ASSERT_TRUE(r);
  // The info string set before Init follows as the second record, at level 0.
  EXPECT_EQ(r->rec.MessageText, "fixed info");
  EXPECT_EQ(r->rec.Level, 0);
  EXPECT_TRUE(l.GetConnected());
  EXPECT_NE(l.GetClientID(), 0.0);
  // The client's state is published under its own enumeration names.
  rtl::TRttiProperty state = l.ClassType()->FindProperty("State");
  ASSERT_TRUE(state);
  EXPECT_EQ(state.GetValue(&l).ToString(), "Connected");
  // After disConnect the logger is idle and disabled, and its info string is back to the device
  // form starting "!n=", replacing "fixed info".
  l.disConnect();
  EXPECT_FALSE(l.GetConnected());
  EXPECT_EQ(l.GetState(), broker::TBrokerState::Idle);
  EXPECT_FALSE(l.getenabled());
  EXPECT_EQ(l.getInfoStr().rfind("!n=", 0), 0u);
}

// The info string is CRLF-separated lines built from device name, user name and executable path,
// and matches the global LoggerInfoStr.
TEST_F(LoggerTest, InfoStringLines) {
  tLogTest l(true);
  std::string s = l.getInfoStr();
  std::string dev = sys::TDeviceService::GetDeviceName(), user = sys::TDeviceService::GetUsername();
  EXPECT_EQ(s, "!n=" + dev + " (" + user + ")\r\ncpu=" + dev + "\r\nuser=" + user +
                   "\r\nexe=" + rtl::GetExecutablePath() + "\r\n");
  EXPECT_EQ(LoggerInfoStr.Get(), s);
  EXPECT_EQ(l.GetDeviceInfo(), "Ver:  " + user + " " + sys::TDeviceService::GetDeviceSummary());
  // cpu is the device name in upper case.
  EXPECT_EQ(l.getcpu(), rtl::UpperCase(dev));
  // isdev turns true from a lower-case device name entry, though cpu holds it in upper case.
  l.Dev()->Add(rtl::LowerCase(dev));
  EXPECT_TRUE(l.getisdev());
}

// The same name returns the same logger and a name differing only in case returns another;
// GetClass behaves the same for class entries.
TEST_F(LoggerTest, RegistryKeysAreCaseSensitive) {
  tLogTest& a = wispCFG("TRegKey");
  EXPECT_EQ(&wispCFG("TRegKey"), &a);
  EXPECT_NE(&wispCFG("tregkey"), &a);
  EXPECT_EQ(a.GetOwnerClass(), "TRegKey");
  // An entry made on demand by GetClass is enabled and marked AutoCreated.
  tLogClassCFG* e = oLog->GetClass("TRegKeyCfg");
  EXPECT_TRUE(e->enable());
  EXPECT_TRUE(e->AutoCreated());
  EXPECT_EQ(oLog->GetClass("TRegKeyCfg"), e);
  EXPECT_NE(oLog->GetClass("tregkeycfg"), e);
  EXPECT_EQ(oLog->GetClass("TWatch")->GetOwnerClassLC(), "twatch");
  // The global configuration's classes list stays empty although GetClass made entries above.
  EXPECT_EQ(oLog->classes()->Count(), 0);
  EXPECT_EQ(oLog->fn(), rtl::GetExecutableDir() + "/wisp/wisp.json");
  EXPECT_TRUE(rtl::DirectoryExists(oLog->folder()));
  // The global wisp and flog are one logger, enabled and bound to no class.
  ASSERT_NE(wisp, nullptr);
  EXPECT_EQ(flog, wisp);
  EXPECT_TRUE(wisp->getenabled());
  EXPECT_EQ(wisp->GetOwnerClass(), "");
}

// Classes may ask for their loggers first on worker threads.
TEST_F(LoggerTest, RegistryFromSeveralThreadsGivesOneLoggerPerClass) {
  constexpr int kNames = 2000, kThreads = 4;
  std::vector<std::vector<tLogTest*>> got(kThreads, std::vector<tLogTest*>(kNames));
  // All threads spin on go so they start their lookups together rather than one after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Pairs of threads ask for the same new names at once while the other
      // pair looks up and inserts elsewhere in the registry.
      for (int i = 0; i < kNames; ++i) {
        // Threads 0 and 1 start at name 0, threads 2 and 3 at name 1000: for t=2, i=0 gives
        // (0+1000)%2000 = 1000, so each pair races on the same new names.
        int n = (i + (t / 2) * kNames / 2) % kNames;
        got[t][n] = &wispCFG("TThreaded" + std::to_string(n));
      }
    });
  go = true;
  for (auto& th : threads) th.join();
  // Each name must give one logger, handed to all four threads, with its owner class and its
  // registry entry set.
  for (int i = 0; i < kNames; ++i) {
    tLogTest& l = wispCFG("TThreaded" + std::to_string(i));
    EXPECT_EQ(l.GetOwnerClass(), "TThreaded" + std::to_string(i));
    EXPECT_EQ(l.MyCFG(), oLog->GetClass("TThreaded" + std::to_string(i)));
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(got[t][i], &l) << i;
  }
}

// Each class's published properties must appear in this order, and exactly the listed ones must be
// read-only.
TEST(LoggerTypes, PublishedPropertiesInOrder) {
  struct Row {
    rtl::TClass cls;
    std::vector<std::string> names;
    std::vector<std::string> readOnly;
  } rows[] = {
      {tLogTest::StaticClass(),
       {"EnableWatches",
        "server",
        "service",
        "watches",
        "Enabled",
        "logtoserver",
        "loglocal",
        "logtodebug",
        "LogURI",
        "onWatches",
        "cpu",
        "Dev",
        "isDev",
        "OnENabledChange",
        "OwnerClass",
        "msgcount",
        "MyCFG",
        "IPs",
        "InfoStr",
        "EnableST",
        "EnableFullSTSend",
        "onLogSent",
        "onLogSentSimples",
        "Clientid",
        "Connected",
        "State",
        "AppVer"},
       {"cpu", "isDev", "Clientid", "Connected", "State", "AppVer"}},
      {tLogCFG::StaticClass(),
       {"server", "profile", "Enabled", "WatchesEnabled", "port", "classes", "loaded",
        "onAfterSend"},
       {"loaded"}},
      {tLogClassCFG::StaticClass(),
       {"enable", "OwnerClass", "OwnerClassLC", "AutoCreated"},
       {"OwnerClassLC", "AutoCreated"}},
  };
  for (const auto& row : rows) {
    std::vector<std::string> names, readOnly;
    // Only published properties are compared, in declaration order; a property is read-only here
    // when it is not writable.
    for (const auto& p : row.cls->DeclaredProperties()) {
      if (!p.IsPublished()) continue;
      names.push_back(p.Name());
      if (!p.IsWritable()) readOnly.push_back(p.Name());
    }
    EXPECT_EQ(names, row.names) << row.cls->Name();
    EXPECT_EQ(readOnly, row.readOnly) << row.cls->Name();
  }
  // fn exists on tLogCFG but is neither published nor writable.
  rtl::TRttiProperty fn = tLogCFG::StaticClass()->FindProperty("fn");
  ASSERT_TRUE(fn);
  EXPECT_FALSE(fn.IsPublished());
  EXPECT_FALSE(fn.IsWritable());
}

TEST_F(LoggerTest, ClassLoggersFollowTheMostDerivedClass) {
  TLogged base;
  TLoggedChild child;
  EXPECT_EQ(&base.wisp(), &wispCFG("TLogged"));
  EXPECT_EQ(&child.wisp(), &wispCFG("TLoggedChild"));
  // tACH::wisp given the child also resolves to the child's logger, not the base's.
  EXPECT_EQ(&tACH::wisp(&child), &wispCFG("TLoggedChild"));
}

TEST_F(LoggerTest, IsMineComparesWithoutCase) {
  TLogged obj;
  // The owner class is compared with the object's class name ignoring case, so "tLOGGED" matches
  // too.
  EXPECT_TRUE(wispCFG("TLogged").isMine(&obj));
  EXPECT_TRUE(wispCFG("tLOGGED").isMine(&obj));
  // A logger for a derived class does not claim a base-class object; a null object and a logger
  // with no class claim nothing.
  EXPECT_FALSE(wispCFG("TLoggedChild").isMine(&obj));
  EXPECT_FALSE(wispCFG("TLogged").isMine(nullptr));
  tLogTest plain(true);
  EXPECT_FALSE(plain.isMine(&obj));
}

TEST_F(LoggerTest, AfterSendCallbacksGetTheLevelTextAndTheirErrorsAreReported) {
  tLogTest l(true);
  TSentSpy spy;
  l.SetOnLogSentSimples(tLogTestSendSimples::Bind<&TSentSpy::Simple>(&spy));
  // warn's level 2 equals the Warning threshold and is still sent, so the threshold is inclusive;
  // the callback receives the level as the name "Warning".
  l.warn("w", kWarn);
  ASSERT_TRUE(Next());
  ASSERT_EQ(spy.seen.size(), 1u);
  EXPECT_EQ(spy.seen[0], std::make_pair(std::string("w"), std::string("Warning")));
  spy.raise = true;
  // With the callback throwing, the record is still sent and a report of the exception follows as
  // a second record from the logger's own class.
  l.error("e", kError);
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "e");
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "gsent = callback failed");
  EXPECT_EQ(r->rec.LogClass, "tLogTest");
  // The report's own record does not run the failing callback again.
  EXPECT_EQ(spy.seen.size(), 2u);
  spy.raise = false;
  ExpectNothingMore();
}

// Integers read as the variant writes them, at every width; a record sent
// from the send hook of another (on the same thread) leaves the text of the
// outer record as it was.
class TNestingSpy : public rtl::TObject {
 public:
  // On its first call it sends through inner from inside the hook, then records the outer text,
  // prefixed with "changed:" if it differs from its value on entry.
  tLogTest* inner = nullptr;
  std::vector<std::string> seen;
  void Simple(const std::string& AMsg, const std::string&) {
    const std::string before = AMsg;
    if (seen.empty() && inner) {
      seen.push_back("");
      inner->Send("inner", int64_t(-42), kNormal);
    }
    seen.push_back(before == AMsg ? AMsg : "changed: " + before + " -> " + AMsg);
  }
};

// Each integer width, including both ends of its range, must read exactly as VariantToStr writes
// it.
TEST_F(LoggerTest, IntegersReadAsTheVariantWritesThemAlsoWhenSendsNest) {
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  tLogTest& l = Fresh();
  auto same = [&](auto v) {
    l.Send("n", v, kNormal);
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->rec.MessageText, "n = " + VariantToStr(rtl::Variant(v), false));
  };
  same(int8_t(-128));
  same(uint8_t(255));
  same(int16_t(-32768));
  same(uint16_t(65535));
  same(INT32_MIN);
  same(UINT32_MAX);
  same(INT64_MIN);
  same(INT64_MAX);
  same(UINT64_MAX);
  same(0L);
  same(0ULL);
  tLogTest outer(true);
  TNestingSpy spy;
  spy.inner = &l;
  // The hook set on outer also runs for the inner send: first call pushes "", the inner send
  // pushes "inner = -42", then the outer call finishes and pushes its unchanged text, giving 3
  // entries.
  outer.SetOnLogSentSimples(tLogTestSendSimples::Bind<&TNestingSpy::Simple>(&spy));
  outer.Send(std::string(40, 'o'), 1234567, kNormal);
  const std::string text = std::string(40, 'o') + " = 1234567";
  ASSERT_EQ(spy.seen.size(), 3u);
  EXPECT_EQ(spy.seen[1], "inner = -42");
  EXPECT_EQ(spy.seen[2], text);
  // The outer record reaches the router before the inner one, although the inner send happened
  // during outer's hook.
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, text);
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "inner = -42");
  KCloudLog::SetOnSend({});
}

TEST_F(LoggerTest, UnhandledExceptionsNameTheSender) {
  tLogTest l(true);
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  TLogged sender;
  l.EH(&sender, rtl::EConvertError("bad"));
  auto r = Next();
  ASSERT_TRUE(r);
  // With a sender, its class name follows the exception text in parentheses; without one, only the
  // text.
  EXPECT_EQ(r->rec.MessageText, "UNHANDLED EXCEPTION bad(TLogged)");
  l.EH(nullptr, std::runtime_error("plain"));
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rec.MessageText, "UNHANDLED EXCEPTION plain");
}

TEST_F(LoggerTest, ValuesWithoutATextDoNotRaiseOutOfTheLogger) {
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  tLogTest& l = Fresh();
  // Both string conversions throw on this value; the captured reason is what the logger must send
  // in place of the value.
  const rtl::Variant bad(rtl::TDateTime(1e20));  // no calendar date
  ASSERT_ANY_THROW(rtl::VarToStr(bad));
  ASSERT_ANY_THROW(VariantToStr(bad));
  std::string reason;
  try {
    VariantToStr(bad);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  struct Row {
    const char* name;
    std::function<void()> call;
    std::string expected;
  } rows[] = {
      {"Send(v)", [&] { l.Send(bad, kNormal); }, reason},
      {"Send(s, v)", [&] { l.Send("d", bad, kNormal); }, "d = " + reason},
      {"error(v)", [&] { l.error(bad, kError); }, reason},
      {"Log", [&] { l.Log("d", bad, "red", nullptr); }, "d = " + reason},
  };
  for (const auto& row : rows) {
    EXPECT_NO_THROW(row.call()) << row.name;
    auto r = Next();
    ASSERT_TRUE(r) << row.name;
    EXPECT_EQ(r->rec.MessageText, row.expected) << row.name;
  }
  // Send(v) and Send(s, v) count once, error(v) twice and Log not at all, giving 4.
  EXPECT_EQ(l.msgcount(), 4);
}

TEST_F(LoggerTest, GlobalCountSaturatesInsteadOfRaising) {
  tLogTest l(true);
  int32_t saved = WispGlobalMsgCount;
  // Starting one below INT32_MAX, the first send reaches the maximum and the second leaves it
  // there rather than wrapping or throwing, while the logger's own count still reaches 2.
  WispGlobalMsgCount = INT32_MAX - 1;
  l.Send("a", 1, kNormal);
  l.Send("b", 1, kNormal);
  EXPECT_EQ(WispGlobalMsgCount, INT32_MAX);
  EXPECT_EQ(l.msgcount(), 2);
  // Restores the global counter so later tests see their usual value.
  WispGlobalMsgCount = saved;
}

TEST_F(LoggerTest, RunClientLooksForTheViewerBesideTheProgram) {
  if (rtl::FileExists("/opt/wisp/wisp-viewer")) GTEST_SKIP() << "a viewer is installed";
  // The configuration folder "wisp" beside the program is no viewer.
  ASSERT_TRUE(rtl::DirectoryExists(rtl::PathCombine(rtl::GetExecutableDir(), "wisp")));
  const std::string viewer = rtl::PathCombine(rtl::GetExecutableDir(), "wisp-viewer");
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "wisp-viewer present" : "no wisp-viewer");
    // A stub file named wisp-viewer is enough for RunClient to show no message; it is removed
    // again before the check.
    if (present) rtl::TFile::WriteAllText(viewer, "#!/bin/sh\n");
    std::vector<std::string> shown;
    SetLogMessageBox([&](const std::string& t) { shown.push_back(t); });
    tLogTest l(true);
    l.RunClient();
    SetLogMessageBox(nullptr);
    if (present) rtl::DeleteFile(viewer);
    EXPECT_EQ(shown, present ? std::vector<std::string>{}
                             : std::vector<std::string>{"Cannot find client"});
  }
}

// The file's JSON is read by the serializer; here a reader stands in for it,
// on a file of the test's own.
struct ConfigFileTest : ::testing::Test {
  static inline std::vector<std::pair<std::string, bool>> entries;
  // Rebuilds the class list from entries, ignoring the file's text.
  static void Reader(tLogCFG& cfg, const std::string&) {
    cfg.classes()->Clear();
    for (auto& [name, enable] : entries) {
      auto* e = new tLogClassCFG();
      e->SetOwnerClass(name);
      e->setenable(enable);
      cfg.classes()->Add(e);
    }
  }
  // Both hooks are cleared so each test installs only what it needs; the file name carries the
  // process id so concurrent runs use different files.
  void SetUp() override {
    savedReader = tLogCFG::FileReader;
    savedWriter = tLogCFG::FileWriter;
    tLogCFG::FileReader = nullptr;
    tLogCFG::FileWriter = nullptr;
    file = rtl::PathCombine(rtl::TPath::GetTempPath(),
                            "quillon-cfgtest-" + std::to_string(::getpid()) + ".json");
  }
  // Restores the saved hooks so later tests see the configuration as before.
  void TearDown() override {
    tLogCFG::FileReader = savedReader;
    tLogCFG::FileWriter = savedWriter;
    rtl::DeleteFile(file);
  }
  tLogCFG::TFileReader savedReader = nullptr;
  tLogCFG::TFileWriter savedWriter = nullptr;
  std::string file;
};

TEST_F(ConfigFileTest, LoadTakesTheEntriesAndRejectsDuplicates) {
  tLogCFG cfg;
  cfg.SetFn(file);
  // Load fails with no reader installed, and fails again with a reader when the file does not
  // exist yet.
  EXPECT_FALSE(cfg.Load());
  tLogCFG::FileReader = &ConfigFileTest::Reader;
  EXPECT_FALSE(cfg.Load()) << "no file";
  rtl::TFile::WriteAllText(cfg.fn(), "{}");
  entries = {{"TFooFile", false}, {"TBarFile", true}};
  // With a file present, Load takes the reader's entries; entries from the file are not
  // AutoCreated.
  EXPECT_TRUE(cfg.Load());
  EXPECT_TRUE(cfg.loaded());
  tLogClassCFG* foo = cfg.GetClass("TFooFile");
  EXPECT_FALSE(foo->enable());
  EXPECT_FALSE(foo->AutoCreated());
  EXPECT_EQ(cfg.dic().Count(), 2);
  // A repeated class name makes Load fail and leaves loaded false, though the name still appears
  // in the dictionary.
  entries = {{"TDup", true}, {"TDup", false}};
  EXPECT_FALSE(cfg.Load());
  EXPECT_FALSE(cfg.loaded());
  EXPECT_TRUE(cfg.dic().ContainsKey("TDup"));
  // GetClass adds a new entry; after it, the class list and dictionary hold the same number of
  // entries.
  cfg.GetClass("TNew");
  // Save fails while no writer is installed.
  EXPECT_FALSE(cfg.Save()) << "no writer";
  EXPECT_EQ(cfg.classes()->Count(), cfg.dic().Count());
}

}  // namespace
