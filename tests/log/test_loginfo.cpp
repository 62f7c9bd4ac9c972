// Device and program information (tLogInfo, tnw) and the logger's NewInfo.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "../broker/test_router.h"
#include "log/libloginfo.h"
#include "log/liblogtest.h"
#include "log/libnetutils.h"
#include "rtl/files.h"
#include "rtl/jsondoc.h"
#include "rtl/sysutils.h"
#include "sys/deviceservice.h"
#include "test_util.h"

using namespace k;

namespace {

// Returns the message TStringList raises for an index past its end. Tests can then compare the
// getters' failure text with the library's own, whatever its wording.
std::string ListIndexErrorText() {
  try {
    rtl::TStringList().Get(0);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// A folder with its own os-release and firmware files.
struct TFakeRoot {
  std::string dir;
  // mkdtemp fills in the X's in place, which is why the template is a writable array. The two
  // folders receive the os-release and firmware files the readers are pointed at through SetRoot.
  TFakeRoot() {
    char tmpl[] = "/tmp/loginfo-XXXXXX";
    dir = mkdtemp(tmpl);
    rtl::ForceDirectories(dir + "/etc");
    rtl::ForceDirectories(dir + "/sys/class/dmi/id");
  }
  ~TFakeRoot() { std::system(("rm -rf '" + dir + "'").c_str()); }
  void Write(const std::string& rel, const std::string& text) {
    rtl::WriteFileAtomically(dir + rel, text);
  }
};

}  // namespace

// --- tnw ------------------------------------------------------------------------

TEST(NetUtils, Dot0AndChopLast) {
  struct Row {
    std::string ip, dot0, choplast;
  } rows[] = {
      {"10.1.2.3", "10.1.2.0", "10.1.2"},
      {"192.168.178.254", "192.168.178.0", "192.168.178"},
      {"1.2.3.4.5", "1.2.3.0.5", "1.2.3.5"},
      {"a..b.", "a..b.0", "a..b"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(tnw::dot0(r.ip), r.dot0) << r.ip;
    EXPECT_EQ(tnw::ChopLast(r.ip), r.choplast) << r.ip;
  }
  // Fewer than four dot-separated parts make both raise the string list's index error. This
  // includes an empty text and an IPv6 address.
  for (const char* shorter : {"10.1.2", "", "fe80::1"}) {
    EXPECT_THROW(tnw::dot0(shorter), rtl::EStringListError) << shorter;
    EXPECT_THROW(tnw::ChopLast(shorter), rtl::EStringListError) << shorter;
  }
}

TEST(NetUtils, RangesHold254Hosts) {
  auto r = tnw::GetRange("10.1.2.0");
  ASSERT_EQ(r->Count(), 254);
  EXPECT_EQ(r->Get(0), "10.1.2.1");
  EXPECT_EQ(r->Get(253), "10.1.2.254");
  EXPECT_EQ(tnw::GetRange("10.1.2.77")->Get(9), "10.1.2.10");
  struct Row {
    const char* ip;
    bool range;
  } rows[] = {{"10.1.2.0", true}, {"10.1.2.10", false}, {"10.1.2.100", false},
              {".0", true},       {"0", false},         {"", false}};
  for (const auto& row : rows) EXPECT_EQ(tnw::IsRange(row.ip), row.range) << row.ip;
}

TEST(NetUtils, LocalAddressesWithoutLoopbackAndAll) {
  const auto all = tnw::GetIPNew();
  EXPECT_GE(all->IndexOf("127.0.0.1"), 0) << "the stack lists loopback: " << all->CommaText();
  for (bool adot0 : {false, true}) {
    const auto ips = tnw::getips(adot0);
    EXPECT_LT(ips->IndexOf("127.0.0.1"), 0);
    EXPECT_LT(ips->IndexOf("0.0.0.0"), 0);
    EXPECT_LT(ips->IndexOf(""), 0);
    int expected = 0;
    for (int i = 0; i < ips->Count(); ++i) {
      if (adot0 && ips->Get(i).find(':') == std::string::npos) {
        EXPECT_TRUE(tnw::IsRange(ips->Get(i))) << ips->Get(i);
      }
      // GetAll expands each range entry to 254 hosts and adds any other entry once; this is how
      // the expected count is built. GetAll appends after what the list already holds.
      expected += tnw::IsRange(ips->Get(i)) ? 254 : 1;
    }
    rtl::TStringList l;
    l.Add("kept");
    tnw::GetAll(adot0, l);
    EXPECT_EQ(l.Count(), 1 + expected);
    EXPECT_EQ(l.Get(0), "kept");
  }
  EXPECT_EQ(tnw::GetHostName(), sys::TDeviceService::GetDeviceName());
}

// --- tLogInfo ---------------------------------------------------------------------

struct LogInfoTest : ::testing::Test {
  // Tests may install a display source, so it is reset to null after each one and later tests see
  // none.
  void TearDown() override { SetDisplaySource(nullptr); }
};

// The startup instance exists, but a new tLogInfo gathers nothing until asked: it has no string
// list and no JSON.
TEST_F(LogInfoTest, StartUpMadeOneInstanceThatGathersOnRequest) {
  ASSERT_NE(logInfo, nullptr);
  tLogInfo fresh;
  EXPECT_FALSE(fresh.gotinfo());
  EXPECT_EQ(fresh.SL, nullptr);
  EXPECT_TRUE(fresh.Json.empty());
}

// GetInfo fills the JSON and a name=value list with one line per JSON member, in the same order.
// The screen rows are the values seen with no display source installed.
TEST_F(LogInfoTest, GetInfoBuildsJsonAndOneLinePerMember) {
  tLogInfo info;
  info.GetInfo();
  EXPECT_TRUE(info.gotinfo());
  EXPECT_EQ(info.ParseError, "");
  auto doc = rtl::TJSONValue::Parse(info.Json);
  auto* o = rtl::As<rtl::TJSONObject>(doc.get());
  ASSERT_NE(o, nullptr);
  ASSERT_NE(info.SL, nullptr);
  ASSERT_EQ(info.SL->Count(), o->Count());
  for (int i = 0; i < o->Count(); ++i)
    EXPECT_EQ(info.SL->Names(i), o->Pairs(i)->JsonString()->Value());
  const std::string exe = rtl::ExtractFileName(rtl::GetExecutablePath());
  struct Row {
    const char* name;
    std::string value;
  } rows[] = {
      {"$type", "tLogInfo"},
      {"DeviceID", ""},
      {"DeviceBattery", ""},
      {"DevPlatform", "UI"},
      {"DeviceOS", "Linux"},
      {"DeviceHostName", tnw::GetHostName()},
      {"DeviceName", sys::TDeviceService::GetDeviceName()},
      {"DeviceUser", sys::TDeviceService::GetUsername()},
      {"AppEXE", exe},
      {"AppName", rtl::ChangeFileExt(exe, "")},
      {"AppVer",
       sys::TDeviceService::GetPackageBuild() + " - " + sys::TDeviceService::GetPackageVersion()},
      {"DeviceScreenCount", "1"},
      {"DeviceScreenSize", "1920x1080"},
      {"DeviceScale", "1"},
      {"DeviceWidth", "1920"},
      {"DeviceHeight", "1080"},
  };
  for (const auto& r : rows) EXPECT_EQ(info.SL->Values(r.name), r.value) << r.name;
  // $type stays first. The loop below checks that every later line is sorted by name without
  // regard to case.
  EXPECT_EQ(info.SL->Get(0), "$type=tLogInfo");
  // Members by name, letters without regard to case.
  for (int i = 2; i < info.SL->Count(); ++i)
    EXPECT_LT(rtl::CompareText(info.SL->Names(i - 1), info.SL->Names(i)), 0) << info.SL->Names(i);
  // InfoLines joins the list's lines with CR LF.
  EXPECT_EQ(info.InfoLines().substr(0, 16), "$type=tLogInfo\r\n");
}

TEST_F(LogInfoTest, SystemFactsFromTheirFilesWithQuotesRemovedFromTheLines) {
  TFakeRoot root;
  root.Write("/etc/os-release",
             "NAME=\"Quill \\\"OS\\\"\"\nVARIANT=\"Workstation\"\nVERSION=\"7 (owl)\"\n");
  root.Write("/sys/class/dmi/id/sys_vendor", "ACME Corp\n");
  root.Write("/sys/class/dmi/id/product_name", "Anvil 3000\n");
  root.Write("/sys/class/dmi/id/board_name", "AB-1\n");
  tLogInfo info;
  info.SysOS->SetRoot(root.dir);
  info.SysBios->SetRoot(root.dir);
  info.GetInfo();
  EXPECT_EQ(info.GetDeviceOSVersion(), "Quill \"OS\" - Workstation - 7 (owl)");
  EXPECT_EQ(info.SL->Values("DeviceOSVersion"), "Quill OS - Workstation - 7 (owl)");
  EXPECT_NE(info.Json.find("Quill \\u0022OS\\u0022"), std::string::npos) << info.Json;
  EXPECT_EQ(info.SL->Values("DeviceVendor"), "ACME Corp");
  EXPECT_EQ(info.SL->Values("DeviceModel"), "Anvil 3000 - AB-1");

  // Unreadable firmware files give empty texts, no failure.
  TFakeRoot empty;
  info.SysOS->SetRoot(empty.dir);
  info.SysBios->SetRoot(empty.dir);
  // GetInfoIf gathers only when nothing has been gathered yet, so the new root takes effect only
  // with the next GetInfo.
  info.GetInfoIf();  // already gathered: nothing read again
  EXPECT_EQ(info.SL->Values("DeviceVendor"), "ACME Corp");
  info.GetInfo();
  EXPECT_EQ(info.ParseError, "");
  EXPECT_EQ(info.SL->Values("DeviceVendor"), "");
  // With the files missing, the joins still stand: " - " for the model, and "Linux -  - " for the
  // OS version, whose name part reads Linux.
  EXPECT_EQ(info.SL->Values("DeviceModel"), " - ");
  EXPECT_EQ(info.SL->Values("DeviceOSVersion"), "Linux -  - ");
}

// GetDeviceIP gives the first address. Without any, it returns the index error's text instead of
// raising, and GetDeviceIPs gives an empty text.
TEST_F(LogInfoTest, AddressGettersGiveTheFailureTextWithoutAddresses) {
  tLogInfo info;
  info.GetInfo();
  const std::string first = info.SysNetwork->IPAddresses().Count()
                                ? info.SysNetwork->IPAddresses().Get(0)
                                : ListIndexErrorText();
  EXPECT_EQ(info.GetDeviceIP(), first);
  EXPECT_LT(info.SysNetwork->IPAddresses().IndexOf("127.0.0.1"), 0);
  info.SysNetwork->IPAddresses().Clear();
  info.SysNetwork->MACAddresses().Clear();
  EXPECT_EQ(info.GetDeviceIP(), ListIndexErrorText());
  EXPECT_EQ(info.GetDeviceMac(), ListIndexErrorText());
  EXPECT_EQ(info.GetDeviceIPs(), "");
}

TEST_F(LogInfoTest, ScreenFactsComeFromTheLastPrimaryDisplay) {
  struct Row {
    const char* name;
    std::vector<ui::TDisplay> displays;
    int count;
    std::string size, scale;
    int width, height;
  } rows[] = {
      {"second primary",
       {{0, false, ui::TRectF(0, 0, 800, 600), {}, 1.0f},
        {1, true, ui::TRectF(800, 0, 3360, 1440), {}, 2.0f}},
       2,
       "2560x1440",
       "2",
       2560,
       1440},
      {"two primaries, the last wins",
       {{0, true, ui::TRectF(0, 0, 1024, 768), {}, 1.0f},
        {1, true, ui::TRectF(0, 0, 1280.5f, 720.25f), {}, 1.25f}},
       2,
       "1280.5x720.25",
       "1.25",
       1280,
       720},
      {"none primary: the first",
       {{0, false, ui::TRectF(0, 0, 640, 480), {}, 1.0f}},
       1,
       "640x480",
       "1",
       640,
       480},
      {"no display at all", {}, 0, "0x0", "1", 0, 0},
  };
  for (const auto& r : rows) {
    // The source captures the row by reference. Every getter call on the new tLogInfo happens
    // within this iteration, while the row is still the current one.
    SetDisplaySource([&] { return r.displays; });
    tLogInfo info;
    EXPECT_EQ(info.GetDeviceScreenCount(), r.count) << r.name;
    EXPECT_EQ(info.GetDeviceScreenSize(), r.size) << r.name;
    EXPECT_EQ(info.GetDeviceScale(), r.scale) << r.name;
    EXPECT_EQ(info.GetDeviceWidth(), r.width) << r.name;
    EXPECT_EQ(info.GetDeviceHeight(), r.height) << r.name;
  }
}

// --- the logger -------------------------------------------------------------------

struct InfoLoggerTest : ::testing::Test {
  // Each test gets its own router. SetUp disconnects any earlier client before pointing the logger
  // at this router's endpoint at Info level.
  testutil::TTestRouter router;
  void SetUp() override {
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(router.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Info);
  }
  void TearDown() override {
    KCloudLog::Disconnect();
    KCloudLog::ClassCreate();
  }
  // Waits up to 5000 for one frame and returns the message text of the record in part 4, or
  // "(nothing)" on timeout.
  std::string NextText() {
    auto f = router.Recv(5000);
    if (!f) return "(nothing)";
    TkLogMessageProtocol rec;
    rec.Decode((*f)[4]);
    return rec.MessageText;
  }
};

// NewInfo regathers the device information and sends its JSON as the message text. The received
// text therefore equals logInfo's JSON and begins with the $type member.
TEST_F(InfoLoggerTest, NewInfoSendsTheRefreshedJson) {
  tLogTest l(true);
  l.NewInfo();
  const std::string sent = NextText();
  EXPECT_EQ(sent, logInfo->Json);
  EXPECT_EQ(sent.rfind("{\"$type\":\"tLogInfo\",", 0), 0u) << sent;
  EXPECT_TRUE(logInfo->gotinfo());
}

// getInfoStr begins with "!n=", then carries the info lines, each framed by CR LF, and ends with
// CR LF. The same text is kept in LoggerInfoStr.
TEST_F(InfoLoggerTest, TheInfoStringCarriesTheDeviceLines) {
  tLogTest l(true);
  const std::string s = l.getInfoStr();
  EXPECT_EQ(s.rfind("!n=", 0), 0u);
  for (const char* line :
       {"\r\n$type=tLogInfo\r\n", "\r\nDevPlatform=UI\r\n", "\r\nDeviceOS=Linux\r\n",
        "\r\nDeviceScreenSize=", "\r\nDeviceIP=", "\r\nAppEXE="})
    EXPECT_NE(s.find(line), std::string::npos) << line << " in " << s;
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  EXPECT_EQ(LoggerInfoStr.Get(), s);
}

// The worker's call returns only after the text is gathered on the main thread. The test therefore
// waits for done before joining, instead of joining at once.
TEST_F(InfoLoggerTest, TheInfoStringFromAnotherThreadIsGatheredOnTheMainThread) {
  tLogTest l(true);
  std::string s;
  std::atomic<bool> done{false};
  std::thread t([&] {
    s = l.getInfoStr();
    done = true;
  });
  ASSERT_TRUE(testutil::Eventually([&] { return done.load(); }));
  t.join();
  EXPECT_NE(s.find("\r\nDevPlatform=UI\r\n"), std::string::npos) << s;
}
