// The downloader, the serializer wrapper's downloadfile and the HTTP client
// under them, against a server on 127.0.0.1 owned by each test.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "cloudlog/k.CloudLogging.h"
#include "http_server.h"
#include "net/httpclient.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "util/libKJson.h"
#include "util/libdl.h"

namespace {

namespace fs = std::filesystem;
using testutil::TTestHTTPServer;

// One log record as the spy saw it: its message and its level.
struct TLine {
  std::string text;
  int32_t level;
};

// Keeps every record handed to the log's send hook, in arrival order, so tests can check what was
// logged and at which level.
class TLogSpy {
 public:
  std::vector<TLine> lines;
  // Bound as the send event in SetUp; keeps only the message and level and drops the other three
  // arguments.
  void OnSend(const std::string& AMsg, int32_t ALevel, const std::string&, int32_t,
              const rtl::TBytes&) {
    lines.push_back({AMsg, ALevel});
  }
  // A record with the same text at a different level does not count.
  bool Has(const std::string& text, int32_t level) const {
    for (const TLine& l : lines)
      if (l.text == text && l.level == level) return true;
    return false;
  }
};

// Byte i of the generated bodies.
char PatternByte(int64_t i) { return static_cast<char>((i * 7 + i / 4093) & 0xFF); }

// Each test gets its own empty folder, a log that reports to the spy, and a server already running
// with the routes added in SetUp.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep folders of parallel runs and of different tests apart;
    // remove_all clears anything an aborted earlier run left behind.
    dir = fs::temp_directory_path() /
          ("quillon-dl-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Every record reaches the spy; the broker address has no listener.
    k::KCloudLog::Disconnect();
    k::KCloudLog::SetBroker("tcp://127.0.0.1:9");
    k::KCloudLog::SetLogLevel(k::TkLogLevel::Info);
    // TearDown clears this hook again, so the log never calls a spy that has already been
    // destroyed.
    k::KCloudLog::SetOnSend(k::tlogsendevent::Bind<&TLogSpy::OnSend>(&spy));

    server.Route("/ok", [](TTestHTTPServer& s, int fd) { s.Reply(fd, "200 OK", "fresh body"); });
    server.Route("/missing",
                 [](TTestHTTPServer& s, int fd) { s.Reply(fd, "404 Not Found", "gone"); });
    server.Route("/stall", [](TTestHTTPServer& s, int fd) { s.Stall(fd); });
    server.Route("/cut", [](TTestHTTPServer& s, int fd) {
      // Promises 1000 bytes but sends 400 before the server closes, so the client reports 600
      // bytes still to read.
      s.Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(400, 'x'));
    });
    server.Route("/moved", [](TTestHTTPServer& s, int fd) {
      // A relative Location that leads to /ok on this same server.
      s.Reply(fd, "302 Found", "see elsewhere", "Location: /ok\r\n");
    });
    server.Route("/tofile", [](TTestHTTPServer& s, int fd) {
      // The three routes from here redirect to schemes other than http; the table below expects
      // the client to refuse each one.
      s.Reply(fd, "302 Found", "", "Location: file:///etc/hostname\r\n");
    });
    server.Route("/toftp", [](TTestHTTPServer& s, int fd) {
      s.Reply(fd, "302 Found", "",
              "Location: ftp://127.0.0.1:" + std::to_string(s.Port()) + "/x\r\n");
    });
    server.Route("/tohttps", [](TTestHTTPServer& s, int fd) {
      s.Reply(fd, "302 Found", "",
              "Location: https://127.0.0.1:" + std::to_string(s.Port()) + "/ok\r\n");
    });
    // Redirects to itself, so the client follows until its limit; the expected message names five
    // redirects.
    server.Route("/loop", [](TTestHTTPServer& s, int fd) {
      s.Reply(fd, "302 Found", "", "Location: /loop\r\n");
    });
  }
  void TearDown() override {
    k::KCloudLog::Disconnect();
    k::KCloudLog::SetOnSend({});
    k::KCloudLog::ClassCreate();
    fs::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // Reads the whole file as bytes; a missing file gives an empty string.
  static std::string Read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Names in the folder, temporary files included.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    // The walk is recursive, so folders appear as well as files, as relative paths like
    // new/deeper; sorting makes comparisons independent of directory order.
    for (const auto& e : fs::recursive_directory_iterator(dir))
      names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A port that refuses: bound, never listening.
  static std::string RefusedURL() {
    // Worked out once per process: binding to port 0 lets the kernel choose a free port, and
    // getsockname reads that port back.
    static const int port = [] {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      socklen_t len = sizeof a;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
      return static_cast<int>(ntohs(a.sin_port));  // fd stays open for the process
    }();
    return "http://127.0.0.1:" + std::to_string(port) + "/x";
  }

  fs::path dir;
  TLogSpy spy;
  TTestHTTPServer server;
};

TEST_F(Download, SavesUnderTheSlashFormOfABackslashPathAndMakesTheFolders) {
  k::tDL d;
  const std::string url = server.URL("/ok");
  const std::string asked = dir.string() + "\\new\\deeper\\file.txt";
  const std::string saved = Path("new/deeper/file.txt");
  EXPECT_EQ(d.dl(url, asked), 200);
  EXPECT_EQ(Read(saved), "fresh body");
  EXPECT_EQ(d.lastfile(), saved);
  EXPECT_TRUE(spy.Has("Downloading from... " + url + " to " + saved, 0));
  EXPECT_TRUE(spy.Has("Downloaded " + url + " = " + saved, 0));
  EXPECT_EQ(Listing(), (std::vector<std::string>{"new", "new/deeper", "new/deeper/file.txt"}));
}

// Every outcome other than a saved 200: the result, and an old file at the
// target that stays as it was with nothing else left beside it.
TEST_F(Download, OutcomesOtherThanASaveLeaveTheTargetAlone) {
  // Each row holds the expected dl result: 404 passes the HTTP status through, and -2 marks the
  // client-side failures, whose text lasterror also holds.
  struct Row {
    const char* name;
    std::string url;
    int32_t result;
    std::string logged;  // the start of the error record's text
  };
  const Row rows[] = {
      {"404 with its status text", server.URL("/missing"), 404,
       server.URL("/missing") + " - Not Found = 404"},
      {"refused port", RefusedURL(), -2, "Failed to connect to 127.0.0.1 port "},
      {"body cut mid-transfer", server.URL("/cut"), -2,
       "transfer closed with 600 bytes remaining to read"},
      {"redirect to file:", server.URL("/tofile"), -2, "Protocol \"file\" not supported"},
      {"redirect to ftp:", server.URL("/toftp"), -2, "Protocol \"ftp\" not supported"},
      {"redirect to https:", server.URL("/tohttps"), -2, "Protocol \"https\" not supported"},
      {"redirect loop", server.URL("/loop"), -2, "Maximum (5) redirects followed"},
      {"scheme other than http", "file:///etc/hostname", -2,
       "Unsupported URL scheme: file:///etc/hostname"},
  };
  // Each row starts with a fresh tDL and a target holding "old", and clears the spy so the last
  // record belongs to this row.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    k::tDL d;
    std::ofstream(Path("keep.txt"), std::ios::binary) << "old";
    spy.lines.clear();
    EXPECT_EQ(d.dl(r.url, Path("keep.txt")), r.result);
    EXPECT_EQ(Read(Path("keep.txt")), "old");
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(d.lastfile(), "");
    ASSERT_FALSE(spy.lines.empty());
    const TLine& last = spy.lines.back();
    // Errors are logged at level 3, unlike the level-0 progress records.
    EXPECT_EQ(last.level, 3);
    EXPECT_EQ(last.text.substr(0, r.logged.size()), r.logged);
    // Only the client failures are compared with lasterror; the 404 row is not.
    if (r.result == -2) {
      EXPECT_EQ(last.text, d.lasterror());
    }
  }
}

// For a 404 the folders a/b are not created, so the listing stays empty.
TEST_F(Download, MissingTargetFolderIsNotMadeForA404) {
  k::tDL d;
  EXPECT_EQ(d.dl(server.URL("/missing"), Path("a/b/f.txt")), 404);
  EXPECT_TRUE(Listing().empty());
}

// The 302 with a relative Location ends in /ok's body. An empty name still fetches with 200, but
// it writes nothing and keeps lastfile from the earlier save.
TEST_F(Download, ARedirectIsFollowedAndAnEmptyNameSavesNothing) {
  k::tDL d;
  EXPECT_EQ(d.dl(server.URL("/moved"), Path("r.txt")), 200);
  EXPECT_EQ(Read(Path("r.txt")), "fresh body");
  EXPECT_EQ(d.dl(server.URL("/ok"), ""), 200);
  EXPECT_EQ(d.lastfile(), Path("r.txt"));
  EXPECT_EQ(Listing(), std::vector<std::string>{"r.txt"});
  // The client is whole again after a body it dropped.
  EXPECT_EQ(d.dl(server.URL("/ok"), Path("again.txt")), 200);
  EXPECT_EQ(Read(Path("again.txt")), "fresh body");
}

// The stall route never answers, so only the response timeout ends the call; the bounds allow 100
// ms of timer slack below 2000 ms and ample room above it.
TEST_F(Download, AServerThatNeverAnswersEndsAfterTheResponseTimeout) {
  k::tDL d;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(d.dl(server.URL("/stall"), Path("s.txt")), -2);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  EXPECT_GE(ms, 1900);
  EXPECT_LT(ms, 10000);
  EXPECT_EQ(d.lasterror(), "No response within 2000 ms");
  EXPECT_TRUE(Listing().empty());
}

// The response time-out is a pause between bytes, not a cap on the transfer.
TEST_F(Download, ABodyThatKeepsFlowingPastTheTimeoutIsKept) {
  // Sends the head at once, then one byte every 100 ms. That takes about 3000 ms in all, longer
  // than the 2000 ms timeout, but the line is never silent that long.
  server.Route("/slow", [](TTestHTTPServer& s, int fd) {
    if (!s.Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n")) return;
    // Stopping ends the stream early if the fixture is torn down before all 30 bytes are sent.
    for (int i = 0; i < 30 && !s.Stopping(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the pace under test
      if (!s.Send(fd, "z")) return;
    }
  });
  k::tDL d;
  EXPECT_EQ(d.dl(server.URL("/slow"), Path("slow.txt")), 200);
  EXPECT_EQ(Read(Path("slow.txt")), std::string(30, 'z'));
}

TEST_F(Download, AFiftyMegabyteBodyStreamsToDisk) {
  // 50 << 20 is 52,428,800 bytes, sent as 800 chunks of 65,536 bytes.
  constexpr int64_t kSize = 50LL << 20;
  server.Route("/big", [](TTestHTTPServer& s, int fd) {
    if (!s.Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n"))
      return;
    std::string chunk(1 << 16, '\0');
    // Each byte depends on its absolute offset, so the check below catches shifted or dropped
    // chunks as well as wrong bytes.
    for (int64_t at = 0; at < kSize; at += static_cast<int64_t>(chunk.size())) {
      for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = PatternByte(at + static_cast<int64_t>(i));
      if (!s.Send(fd, chunk)) return;
    }
  });
  // ru_maxrss is the peak resident size in kilobytes on Linux, so the growth must stay under 20
  // MB, well below the 50 MB body.
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  k::tDL d;
  ASSERT_EQ(d.dl(server.URL("/big"), Path("big.bin")), 200);
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  // The high-water mark grows by the body's size when it is held in memory.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 20 * 1024) << "kB";
  std::ifstream in(Path("big.bin"), std::ios::binary);
  std::string buf(1 << 16, '\0');
  int64_t at = 0;
  // The last short read fails but still sets gcount, so the loop runs once more for those bytes;
  // at counts every byte compared and must end at kSize.
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i, ++at)
      ASSERT_EQ(buf[static_cast<size_t>(i)], PatternByte(at)) << "byte " << at;
  }
  EXPECT_EQ(at, kSize);
}

// downloadfile returns true only for a saved 200; a 404 also logs a level-3 "Failed to download"
// record.
TEST_F(Download, DownloadfileSavesOn200AndSaysWhyOtherwise) {
  k::TJSerial serial;
  const std::string fn = Path("d.txt");
  EXPECT_TRUE(serial.downloadfile(server.URL("/ok"), fn));
  EXPECT_EQ(Read(fn), "fresh body");
  EXPECT_TRUE(spy.Has("Downloaded " + server.URL("/ok"), 0));

  std::ofstream(fn, std::ios::binary) << "old";
  EXPECT_FALSE(serial.downloadfile(server.URL("/missing"), fn));
  EXPECT_TRUE(spy.Has("Failed to download " + server.URL("/missing"), 3));
  EXPECT_FALSE(serial.downloadfile(server.URL("/cut"), fn));
  EXPECT_FALSE(serial.downloadfile(RefusedURL(), fn));
  // An empty name fails here even for /ok, whereas dl returns 200 for it.
  EXPECT_FALSE(serial.downloadfile(server.URL("/ok"), ""));
  EXPECT_EQ(Read(fn), "old");
  EXPECT_EQ(Listing(), std::vector<std::string>{"d.txt"});
  // Four calls fail, yet exactly three level-0 records start with "Error downloading".
  int errors = 0;
  for (const TLine& l : spy.lines)
    if (l.text.rfind("Error downloading ", 0) == 0 && l.level == 0) ++errors;
  EXPECT_EQ(errors, 3);
}

// Uses the HTTP client directly: a followed redirect reports the final URL and head, and
// OnReceiveData receives (content length, bytes so far) pairs, the last being (10, 10) for the
// ten-byte body.
TEST_F(Download, TheClientReportsTheHeadAndTheBytesAsTheyCome) {
  net::TNetHTTPClient c;
  std::vector<std::pair<int64_t, int64_t>> progress;
  c.OnReceiveData = [&](int64_t len, int64_t n) { progress.emplace_back(len, n); };
  rtl::TMemoryStream body;
  const net::THTTPResponse r = c.Get(server.URL("/moved"), &body);
  EXPECT_EQ(r.StatusCode, 200);
  EXPECT_EQ(r.StatusText, "OK");
  EXPECT_EQ(r.ContentLength, 10);
  EXPECT_EQ(r.URL, server.URL("/ok"));
  body.SetPosition(0);
  EXPECT_EQ(body.ReadRest(), "fresh body");
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::make_pair(int64_t{10}, int64_t{10}));

  // With no redirects allowed, the 302 is returned as the response and its body is written to the
  // stream.
  c.SetMaxRedirects(0);
  rtl::TMemoryStream unfollowed;
  const net::THTTPResponse m = c.Get(server.URL("/moved"), &unfollowed);
  EXPECT_EQ(m.StatusCode, 302);
  EXPECT_EQ(m.StatusText, "Found");
  unfollowed.SetPosition(0);
  EXPECT_EQ(unfollowed.ReadRest(), "see elsewhere");

  // Shortens the timeout for this client only; the stall now fails after 300 ms with the client's
  // exception instead of a status.
  c.SetResponseTimeout(300);
  try {
    c.Get(server.URL("/stall"), nullptr);
    ADD_FAILURE() << "a stalled response was taken as complete";
  } catch (const net::ENetHTTPClientException& e) {
    EXPECT_EQ(e.Message(), "No response within 300 ms");
  }
}

// Start-up row 22 made dl, registered tDL and left the lastfile empty.
TEST(Libdl, StartUpMakesDlWithTwoSecondTimeouts) {
  // k::dl is the shared downloader made at start-up; all three of its client timeouts are 2000 ms,
  // and its class must be found by the name tDL.
  ASSERT_NE(k::dl, nullptr);
  EXPECT_EQ(k::dl->hdown->ConnectionTimeout(), 2000);
  EXPECT_EQ(k::dl->hdown->SendTimeout(), 2000);
  EXPECT_EQ(k::dl->hdown->ResponseTimeout(), 2000);
  EXPECT_EQ(k::dl->lastfile(), "");
  EXPECT_EQ(rtl::FindClass("tDL"), k::tDL::StaticClass());
}

}  // namespace
