/*
 * Tests the KCloudLog facade: its start-up defaults and environment overrides, the level threshold
 * on typed sends, how typed values turn into text or payload, method marks, Connect and
 * Disconnect, and the JSON that ObjectToJson builds from registered type information. FacadeTest
 * points the facade at a TTestRouter. It installs spy handlers for each send and each client
 * creation, and reads records back off the router. TearDown disconnects and calls ClassCreate so
 * that the next test starts from the start-up state. The RTL_REGISTER blocks define the fields and
 * read-only properties that ObjectToJson walks, along with their visibility.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "../broker/test_router.h"
#include "cloudlog/k.CloudLogging.h"
#include "rtl/stringlist.h"
#include "rtl/sysutils.h"
#include "rtl/rttibuilder.h"

using namespace k;
using testutil::TTestRouter;

namespace {

// Registered so that set fields of this type print their members by name, as in "[jcRed,jcBlue]".
enum TJsonColor : uint8_t { jcRed, jcGreen, jcBlue };
RTL_ENUM(TJsonColor, "test.cloudlog", jcRed, jcGreen, jcBlue)

// A set type whose element type is unknown.
struct TOpaqueSet {};

class TBar : public rtl::TObject {
  RTL_CLASS(TBar, rtl::TObject)
};

// Both fields are registered with the default visibility, so at mvPublic neither appears and only
// "@Class" remains.
class TFoo : public rtl::TObject {
  RTL_CLASS(TFoo, rtl::TObject)
  int32_t FCount = 3;
  TObject* FChild = nullptr;
};

class TButtonX : public rtl::TComponent {
  RTL_CLASS(TButtonX, rtl::TComponent)
  using TComponent::TComponent;
};

// FHidden is registered as protected: it shows at mvPrivate but not at mvPublic, and it follows
// the derived class's members in the output.
class TBase : public rtl::TObject {
  RTL_CLASS(TBase, rtl::TObject)
  std::string FName = "base";
  int32_t FHidden = 1;
};

// Covers a field that hides an ancestor's field of the same name, string escaping, full and empty
// sets, null and self pointers, a property whose getter throws, and a property hidden by a field.
class TRich : public TBase {
  RTL_CLASS(TRich, TBase)
  std::string FName = "derived";  // hides the ancestor's field
  std::string FText = "q\"b\\n\nt\t\x01\x7f é😀";
  bool FFlag = true;
  rtl::TSet<TJsonColor> FColors{jcRed, jcBlue};
  rtl::TSet<TJsonColor> FNone;
  TObject* FEmpty = nullptr;
  TRich* FSelf = this;
  int32_t GetValue() const { return 7; }
  int32_t GetBroken() const { throw rtl::EConvertError("unreadable"); }
  std::string GetText() const { return "from property"; }
};

RTL_REGISTER(TBar, "test.cloudlog") {}
RTL_REGISTER(TFoo, "test.cloudlog") {
  b.field("FCount", &TFoo::FCount).field("FChild", &TFoo::FChild);
}
RTL_REGISTER(TButtonX, "test.cloudlog") {}
RTL_REGISTER(TBase, "test.cloudlog") {
  b.field("FName", &TBase::FName).field("FHidden", &TBase::FHidden, rtl::mvProtected);
}
// In the expected output, TRich's fields come first, then the base's FHidden, then Value. Broken
// is absent because its getter throws, and the property FText loses to the field of that name.
RTL_REGISTER(TRich, "test.cloudlog") {
  b.field("FName", &TRich::FName)
      .field("FText", &TRich::FText, rtl::mvPublic)
      .field("FFlag", &TRich::FFlag)
      .field("FColors", &TRich::FColors)
      .field("FNone", &TRich::FNone)
      .field("FEmpty", &TRich::FEmpty)
      .field("FSelf", &TRich::FSelf)
      .readonly("Value", &TRich::GetValue)
      .readonly("Broken", &TRich::GetBroken)
      .readonly("FText", &TRich::GetText);  // hidden by the field
}

// A published P that the derived class cannot read over one that the base can.
class TPBase : public rtl::TObject {
  RTL_CLASS(TPBase, rtl::TObject)
  std::string GetP() const { return "base"; }
};
// The derived P cannot be read, so the expected JSON takes P from the base registration instead of
// dropping the name.
class TPDerived : public TPBase {
  RTL_CLASS(TPDerived, TPBase)
  std::string GetBrokenP() const { throw rtl::EConvertError("unreadable"); }
};
RTL_REGISTER(TPBase, "test.cloudlog") { b.readonly("P", &TPBase::GetP); }
RTL_REGISTER(TPDerived, "test.cloudlog") { b.readonly("P", &TPDerived::GetBrokenP); }

// Whether a typed Send takes a value of type P with a level and nothing else.
template <class P>
concept TypedSendTakes = requires(P p) {
  KCloudLog::Send(std::string(), p, TkLogLevel::Info);
};

class TOpaque : public rtl::TObject {
  RTL_CLASS(TOpaque, rtl::TObject)
  TOpaqueSet FSet;
};

}  // namespace

template <>
struct rtl::TTypeTraits<TOpaqueSet> {
  static const rtl::TTypeInfo* Make() { return rtl::detail::SetType(nullptr); }
};

namespace {
RTL_REGISTER(TOpaque, "test.cloudlog") { b.field("FSet", &TOpaque::FSet); }

// Renders a pointer as 16 hex digits, the form the expected back-reference markers "(Class @
// address)" use.
std::string Addr(const void* p) { return rtl::IntToHex(reinterpret_cast<uint64_t>(p), 16); }

struct SentRecord {
  std::string msg, service;
  int32_t level, format;
  rtl::TBytes data;
};

// Records every OnSend call under sentLock and counts logger creations, so tests can compare what
// the facade reported with what reached the router.
class TSendSpy : public rtl::TObject {
 public:
  std::vector<SentRecord> sent;
  std::mutex sentLock;  // sends may come from several threads at once
  std::atomic<int> created{0};
  void OnSend(const std::string& AMsg, int32_t ALevel, const std::string& AService,
              int32_t ADataFormat, const rtl::TBytes& AData) {
    std::lock_guard<std::mutex> g(sentLock);
    sent.push_back({AMsg, AService, ALevel, ADataFormat, AData});
  }
  void OnCreate(rtl::TObject* Sender, TkCloudLogger* ALogger) {
    // The facade raises the creation event with no sender.
    EXPECT_EQ(Sender, nullptr);
    EXPECT_NE(ALogger, nullptr);
    ++created;
  }
};

struct FacadeTest : ::testing::Test {
  TTestRouter router;
  TSendSpy spy;
  void SetUp() override {
    // Drops any client left from an earlier test, so the first send here creates a new one at this
    // router.
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(router.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Warning);
    KCloudLog::SetOnSend(tlogsendevent::Bind<&TSendSpy::OnSend>(&spy));
    KCloudLog::SetonLoggerCreate(tlogCreateEvent::Bind<&TSendSpy::OnCreate>(&spy));
  }
  void TearDown() override {
    KCloudLog::Disconnect();
    KCloudLog::SetOnSend({});
    KCloudLog::SetonLoggerCreate({});
    // Restores the class fields to their start-up values.
    KCloudLog::ClassCreate();
  }
  // Frame 3 holds the service name and frame 4 the encoded record; returns nullopt when nothing
  // arrives within the timeout.
  std::optional<std::pair<std::string, TkLogMessageProtocol>> Next(int timeoutMs = 5000) {
    auto f = router.Recv(timeoutMs);
    if (!f) return std::nullopt;
    TkLogMessageProtocol rec;
    rec.Decode((*f)[4]);
    return std::make_pair((*f)[3], rec);
  }
};

}  // namespace

TEST(FacadeDefaults, StartUpSetsTheClassFields) {
  EXPECT_EQ(KCloudLog::Broker(), "tcp://localhost:7337");
  EXPECT_EQ(KCloudLog::Service(), "Default");
  EXPECT_EQ(KCloudLog::FLogLevel.load(), TkLogLevel::Warning);
  EXPECT_EQ(KCloudLog::FLogger.load(), nullptr);
  EXPECT_EQ(KCloudLog::GetClientID(), 0);
}

// The environment overrides the defaults at start-up; what it does not name,
// or names wrongly, keeps its default.
TEST(FacadeDefaults, TheEnvironmentOverridesThemAtStartUp) {
  // An empty broker and an unknown level name such as "loud" both keep their defaults. The level
  // name is matched without regard to case, so "info" gives Info.
  struct {
    const char* broker;
    const char* level;
    std::string wantBroker;
    TkLogLevel wantLevel;
  } rows[] = {
      {"tcp://10.0.0.1:9000", "info", "tcp://10.0.0.1:9000", TkLogLevel::Info},
      {nullptr, "FYI", "tcp://localhost:7337", TkLogLevel::FYI},
      {"", "Error", "tcp://localhost:7337", TkLogLevel::Error},
      {nullptr, "loud", "tcp://localhost:7337", TkLogLevel::Warning},
      {nullptr, nullptr, "tcp://localhost:7337", TkLogLevel::Warning},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level ? row.level : "(no level)");
    row.broker ? setenv("QUILLON_BROKER", row.broker, 1) : unsetenv("QUILLON_BROKER");
    row.level ? setenv("QUILLON_LOG_LEVEL", row.level, 1) : unsetenv("QUILLON_LOG_LEVEL");
    // Re-reads the environment, as at start-up.
    KCloudLog::ClassCreate();
    EXPECT_EQ(KCloudLog::Broker(), row.wantBroker);
    EXPECT_EQ(KCloudLog::FLogLevel.load(), row.wantLevel);
    EXPECT_EQ(KCloudLog::Service(), "Default");
  }
  // Clears both variables and reinitialises, so later tests see the plain defaults.
  unsetenv("QUILLON_BROKER");
  unsetenv("QUILLON_LOG_LEVEL");
  KCloudLog::ClassCreate();
}

// Info and FYI fall below the Warning threshold. The typed sends are filtered before the spy or a
// client sees them, while the general Send with an integer level is not filtered.
TEST_F(FacadeTest, TypedSendBelowTheThresholdIsNeitherSentNorReported) {
  KCloudLog::Send("quiet", TkLogLevel::Info);
  KCloudLog::Send("quiet", int32_t(1), TkLogLevel::FYI);
  EXPECT_TRUE(spy.sent.empty());
  EXPECT_EQ(KCloudLog::FLogger.load(), nullptr);  // no client made either
  KCloudLog::Send("general", int32_t(TkLogLevel::Info), "", KLOG_FORMAT_NONE, {});
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, "Default");
  EXPECT_EQ(r->second.MessageText, "general");
  EXPECT_EQ(r->second.Level, 0);
  ASSERT_EQ(spy.sent.size(), 1u);
  // The spy gets the service exactly as passed; the empty name becomes "Default" only on the wire.
  EXPECT_EQ(spy.sent[0].service, "");  // as passed
  EXPECT_EQ(spy.created, 1);
}

// Each entry in want is one record in send order. mem0, memnull and nolist send nothing, while an
// empty TBytes still sends a record with format 2 and no data.
TEST_F(FacadeTest, TypedValuesBecomeTextOrPayload) {
  rtl::TStringList list;
  list.Add("a b");
  list.Add("c");
  uint8_t block[3] = {1, 2, 3};
  KCloudLog::Send("n", int32_t(-5), TkLogLevel::Warning);
  KCloudLog::Send("b", false, TkLogLevel::Error);
  KCloudLog::Send("s", "v", TkLogLevel::Error, "Svc", "TCls");
  KCloudLog::Send("d", 1.0 / 3, TkLogLevel::Error);
  KCloudLog::Send("fmt %d %.2f %s", {1234, 2.5, "x"}, TkLogLevel::Error);
  KCloudLog::Send("mem", block, 3, TkLogLevel::Error);
  KCloudLog::Send("mem0", block, 0, TkLogLevel::Error);       // nothing
  KCloudLog::Send("memnull", nullptr, 3, TkLogLevel::Error);  // nothing
  KCloudLog::Send("bytes", rtl::TBytes{}, TkLogLevel::Error);
  KCloudLog::Send("list", &list, TkLogLevel::Error);
  KCloudLog::Send("nolist", static_cast<const rtl::TStrings*>(nullptr),
                  TkLogLevel::Error);  // nothing
  struct {
    const char* text;
    int32_t level, format;
    std::string data;
    const char* service;
    const char* cls;
  } want[] = {{"n = -5", 2, 0, "", "Default", ""},
              {"b = False", 3, 0, "", "Default", ""},
              {"s = v", 3, 0, "", "Svc", "TCls"},
              {"d = 0.333333333333333", 3, 0, "", "Default", ""},
              {"fmt 1234 2.50 x", 3, 0, "", "Default", ""},
              {"mem", 3, 2, "\x01\x02\x03", "Default", ""},
              {"bytes", 3, 2, "", "Default", ""},
              {"list", 3, 1, "\"a b\",c", "Default", ""}};
  for (const auto& w : want) {
    auto r = Next();
    ASSERT_TRUE(r) << w.text;
    EXPECT_EQ(r->second.MessageText, w.text);
    EXPECT_EQ(r->second.Level, w.level) << w.text;
    EXPECT_EQ(r->second.DataFormat, w.format) << w.text;
    EXPECT_EQ(std::string(r->second.Data.begin(), r->second.Data.end()), w.data) << w.text;
    EXPECT_EQ(r->first, w.service);
    EXPECT_EQ(r->second.LogClass, w.cls);
  }
  EXPECT_EQ(spy.sent.size(), std::size(want));
}

// With the threshold at Error, the enter mark (level 4) and exit mark (level 5) are still sent. A
// component shows its Name in parentheses after the class.
TEST_F(FacadeTest, MethodMarksIgnoreTheThreshold) {
  KCloudLog::SetLogLevel(TkLogLevel::Error);
  TButtonX button;
  button.SetName("Button1");
  TFoo foo;
  KCloudLog::EnterMethod(&button, "Click");
  KCloudLog::ExitMethod(&foo, "Click", "Svc");
  KCloudLog::EnterMethod("Plain");
  struct {
    const char* text;
    int32_t level;
    const char* service;
  } want[] = {
      {"TButtonX(Button1).Click", 4, "Default"}, {"TFoo.Click", 5, "Svc"}, {"Plain", 4, "Default"}};
  for (const auto& w : want) {
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->second.MessageText, w.text);
    EXPECT_EQ(r->second.Level, w.level);
    EXPECT_EQ(r->second.DataFormat, 0);
    EXPECT_EQ(r->first, w.service);
  }
}

// Connect sets the service and sends a "connected" record at level 3 with format -1. Disconnect
// resets the client id to 0 but keeps the broker, so the next send creates a second client with a
// new id.
TEST_F(FacadeTest, ConnectSendsTheConnectedRecordAndDisconnectDropsTheClient) {
  EXPECT_EQ(KCloudLog::GetClientID(), 0);
  KCloudLog::Connect(router.Endpoint(), "MySvc");
  EXPECT_EQ(KCloudLog::Service(), "MySvc");
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, "MySvc");
  EXPECT_EQ(r->second.MessageText, "connected");
  EXPECT_EQ(r->second.Level, 3);
  EXPECT_EQ(r->second.DataFormat, -1);
  EXPECT_TRUE(r->second.Data.empty());
  double first = KCloudLog::GetClientID();
  EXPECT_EQ(r->second.ClientID, first);
  KCloudLog::Disconnect();
  EXPECT_EQ(KCloudLog::GetClientID(), 0);
  EXPECT_EQ(KCloudLog::Broker(), router.Endpoint());
  KCloudLog::Send("again", TkLogLevel::Error);
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_NE(r->second.ClientID, first);
  EXPECT_EQ(spy.created, 2);
}

// Nesting 0 still sends a format 3 record with empty data, while a null object sends nothing; the
// spy therefore sees two sends.
TEST_F(FacadeTest, ObjectSendCompressesTheJsonAndNestingZeroSendsNoData) {
  TFoo foo;
  KCloudLog::Send("obj", &foo, rtl::mvPrivate, 5, TkLogLevel::Error);
  KCloudLog::Send("flat", &foo, rtl::mvPrivate, 0, TkLogLevel::Error);
  KCloudLog::Send("none", static_cast<const rtl::TObject*>(nullptr), rtl::mvPrivate, 5,
                  TkLogLevel::Error);
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.DataFormat, 3);
  EXPECT_EQ(ZDecompress(AsView(r->second.Data), 1 << 20),
            KCloudLog::ObjectToJson(&foo, rtl::mvPrivate, 5));
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.MessageText, "flat");
  EXPECT_EQ(r->second.DataFormat, 3);
  EXPECT_TRUE(r->second.Data.empty());
  EXPECT_EQ(spy.sent.size(), 2u);
}

// An object pointer given to a typed Send is sent as an object, never as the
// Boolean its address would convert to; other pointers do not compile.
static_assert(TypedSendTakes<TFoo*>);
static_assert(TypedSendTakes<const TFoo*>);
static_assert(TypedSendTakes<const char*>);
static_assert(!TypedSendTakes<int*>);
static_assert(!TypedSendTakes<const void*>);
static_assert(!TypedSendTakes<std::string*>);

TEST_F(FacadeTest, TypedSendOfAnObjectPointerSendsTheObject) {
  TFoo foo;
  TBar bar;
  foo.FChild = &bar;
  KCloudLog::Send("obj", &foo, TkLogLevel::Error);
  // Below the threshold, so only "obj" and "flag" arrive.
  KCloudLog::Send("below", &foo, TkLogLevel::Info);
  KCloudLog::Send("flag", true, TkLogLevel::Error);
  auto r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.MessageText, "obj");
  EXPECT_EQ(r->second.DataFormat, 3);
  EXPECT_EQ(ZDecompress(AsView(r->second.Data), 1 << 20),
            KCloudLog::ObjectToJson(&foo, rtl::mvPublished, 5));
  r = Next();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.MessageText, "flag = True");
  EXPECT_EQ(spy.sent.size(), 2u);
}

// Four threads race on the first send; only one client may be created, and all four records still
// arrive.
TEST_F(FacadeTest, ConcurrentFirstSendsCreateOneClient) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] { KCloudLog::Send("t", int32_t(TkLogLevel::Error), "", 0, {}); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(spy.created, 1);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next());
}

TEST(ObjectToJson, ExampleFromTheFacadeText) {
  TFoo foo;
  TBar bar;
  foo.FChild = &bar;
  EXPECT_EQ(KCloudLog::ObjectToJson(&foo, rtl::mvPrivate, 5),
            R"J({ "@Class" : "TFoo", "FCount" : "3", "FChild" : { "@Class" : "TBar" } })J");
  // At the nesting limit the member is absent, name included.
  EXPECT_EQ(KCloudLog::ObjectToJson(&foo, rtl::mvPrivate, 1),
            R"J({ "@Class" : "TFoo", "FCount" : "3" })J");
  EXPECT_EQ(KCloudLog::ObjectToJson(&foo, rtl::mvPrivate, 0), "");
  EXPECT_EQ(KCloudLog::ObjectToJson(nullptr, rtl::mvPrivate, 5), "");
  // Fields below the minimum visibility are left out.
  EXPECT_EQ(KCloudLog::ObjectToJson(&foo, rtl::mvPublic, 5), R"J({ "@Class" : "TFoo" })J");
}

// a refers to b and b back to a. The inner FChild sees a a second time and prints a marker with
// a's address instead of recursing.
TEST(ObjectToJson, SecondReferencesAreMarkedNotWalked) {
  TFoo a, b;
  a.FChild = &b;
  b.FChild = &a;
  EXPECT_EQ(
      KCloudLog::ObjectToJson(&a, rtl::mvPrivate, 5),
      R"J({ "@Class" : "TFoo", "FCount" : "3", "FChild" : { "@Class" : "TFoo", "FCount" : "3", "FChild" : "(TFoo @ )J" +
          Addr(&a) + R"J()" } })J");
}

TEST(ObjectToJson, VisibilityHidingSetsEscapesAndUnreadableMembers) {
  TRich r;
  std::string json = KCloudLog::ObjectToJson(&r, rtl::mvPrivate, 5);
  std::string want =
      R"J({ "@Class" : "TRich", "FName" : "derived", "FText" : "q\"b\\n\nt\t\u0001)J"
      "\x7f"
      R"J( \u00e9\ud83d\ude00", )J"
      R"J("FFlag" : "True", "FColors" : "[jcRed,jcBlue]", "FNone" : "[]", "FEmpty" : "(empty)", )J"
      R"J("FSelf" : "(TRich @ )J" +
      Addr(&r) + R"J()", "FHidden" : "1", "Value" : "7" })J";
  EXPECT_EQ(json, want);
  std::string pub = KCloudLog::ObjectToJson(&r, rtl::mvPublic, 5);
  EXPECT_EQ(pub, R"J({ "@Class" : "TRich", "FText" : "q\"b\\n\nt\t\u0001)J"
                 "\x7f"
                 R"J( \u00e9\ud83d\ude00", "Value" : "7" })J");
  // Checks that the whole output is 7-bit ASCII.
  for (unsigned char c : json) EXPECT_LT(c, 0x80);
}

TEST(ObjectToJson, AnUnreadableMemberDoesNotHideALaterOneOfItsName) {
  TPDerived d;
  EXPECT_EQ(KCloudLog::ObjectToJson(&d, rtl::mvPublished, 5),
            R"J({ "@Class" : "TPDerived", "P" : "base" })J");
}

TEST(ObjectToJson, SetWithoutElementTypeIsMarked) {
  TOpaque o;
  EXPECT_EQ(KCloudLog::ObjectToJson(&o, rtl::mvPrivate, 5),
            R"J({ "@Class" : "TOpaque", "FSet" : "[???]" })J");
}
