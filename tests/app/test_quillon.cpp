// Scripted headless runs of the quillon program, checked through its dump.
#include <gtest/gtest.h>
#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "rtl/files.h"
#include "test_util.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Outcome of one run: the exit code, or -1 when the process did not exit normally; the text
// written to stderr; and the parsed dump, null when no dump file was found.
struct RunResult {
  int rc = -1;
  std::string err;
  json dump;
};

class Quillon : public ::testing::Test {
 protected:
  fs::path dir;
  // Each test gets a fresh directory made by mkdtemp; TearDown removes it with all it holds, the
  // files of every run included.
  void SetUp() override {
    char tmpl[] = "/tmp/quillon-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Reads a whole file as bytes; a file that cannot be opened gives an empty string.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the script headless and reads the dump written at its end.
  // An empty mode runs without --headless in the environment `display` sets
  // up (by default none at all), so that the run must end by itself.
  RunResult Run(const std::string& script, std::vector<std::string> extra = {},
                const std::string& mode = "--headless",
                const std::string& display = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUILLON_UI ") {
    // All runs within one test share these three file names.
    const fs::path s = dir / "t.script", d = dir / "d.json", e = dir / "err.txt";
    rtl::TFile::WriteAllText(s, script);
    // Without --headless only where no display can open, so the run ends.
    std::string cmd = (mode.empty() ? "timeout 60 " + display : std::string()) +
                      std::string(QUILLON_BIN) + " " + mode + " --script '" + s.string() +
                      "' --dump '" + d.string() + "'";
    // Extra arguments are appended unquoted, so each must be a single shell word.
    for (auto& x : extra) cmd += " " + x;
    cmd += " 2>'" + e.string() + "'";
    RunResult r;
    const int status = std::system(cmd.c_str());
    // A run ended by a signal rather than an exit gives rc -1.
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = Slurp(e);
    // A run that stops early may leave no dump; the dump then stays null and Node throws.
    if (fs::exists(d)) r.dump = json::parse(Slurp(d));
    return r;
  }

  // Depth-first search of the dumped component tree by name, the node itself first; nullptr when
  // no node matches.
  static const json* Find(const json& node, const std::string& name) {
    if (node["name"] == name) return &node;
    for (const auto& c : node["children"])
      if (const json* f = Find(c, name)) return f;
    return nullptr;
  }
  // As Find, but a missing name throws, which fails the test with the name in the message.
  static const json& Node(const RunResult& r, const std::string& name) {
    const json* n = Find(r.dump, name);
    if (!n) throw std::runtime_error("no node " + name);
    return *n;
  }
};

TEST_F(Quillon, StartsWithTenStylesNoPickAndAnEmptyInspector) {
  // An empty script only writes the dump: the starting state of the main window.
  RunResult r = Run("");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.dump["class"], "Tmf");
  EXPECT_EQ(r.dump["width"], 800);
  EXPECT_EQ(r.dump["height"], 480);
  const json& cb = Node(r, "cb");
  ASSERT_EQ(cb["items"].size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cb["items"][i], "Style" + std::to_string(i + 1));
  // No item is picked, so the inspector's object is null.
  EXPECT_EQ(cb["itemIndex"], -1);
  EXPECT_TRUE(Node(r, "ix")["object"].is_null());
  EXPECT_EQ(Node(r, "cbSet")["checked"], false);
  EXPECT_EQ(Node(r, "Button1")["text"], "Button1");
  EXPECT_TRUE(Node(r, "lo1")["children"].empty());
  EXPECT_TRUE(Node(r, "lo2")["children"].empty());
}

TEST_F(Quillon, TwoPressesOfButton1GiveTwentyButtons) {
  RunResult r = Run("click Button1\nclick Button1\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  // Each click of Button1 appends ten buttons to lo1, so child k carries number k % 10 + 1: child
  // 13 is button 4 of the second batch.
  const json& kids = Node(r, "lo1")["children"];
  ASSERT_EQ(kids.size(), 20u);
  // Every button is twice as tall as Button1, and its icon is 8 narrower than that height.
  const double h = Node(r, "Button1")["height"].get<double>() * 2;
  for (int k = 0; k < 20; ++k) {
    const int n = k % 10 + 1;
    const json& b = kids[k];
    EXPECT_EQ(b["class"], "tUIButton");
    EXPECT_EQ(b["height"], h);
    EXPECT_EQ(b["bn"], "Item" + std::to_string(n));
    EXPECT_EQ(b["bnCur"], "Item" + std::to_string(n));
    EXPECT_EQ(b["style"], "Style1");
    EXPECT_EQ(b["group"], "");
    EXPECT_EQ(b["down"], false);
    EXPECT_EQ(b["textDown"], "<b>Button numero</b>  " + std::to_string(n));
    // Button 4 has its own long caption instead of the numbered one, in both up and current text.
    const std::string up = n == 4 ? "I can be a bit long winded sometimes. Bastard"
                                  : "Button <b>numero</b>  " + std::to_string(n);
    EXPECT_EQ(b["text"], up) << k;
    EXPECT_EQ(b["textCur"], up);
    EXPECT_EQ(b["captionVisible"], true);
    EXPECT_EQ(b["captionColor"], "#FF000000");
    EXPECT_EQ(b["iconWidth"], h - 8);
  }
  // Its longer caption makes button 4 wider than button 3.
  EXPECT_GT(kids[3]["width"].get<double>(), kids[2]["width"].get<double>());
}

TEST_F(Quillon, Button2MakesSquareIconButtonsOfOneGroup) {
  // lo2's buttons share one group: pressing the fourth after the first leaves only the fourth
  // down.
  RunResult r = Run("click Button2\nclick lo2[0]\nclick lo2[3]\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  const json& kids = Node(r, "lo2")["children"];
  ASSERT_EQ(kids.size(), 10u);
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(kids[k]["captionVisible"], false);
    // Width equals height: the buttons are square, their caption hidden.
    EXPECT_EQ(kids[k]["width"], kids[k]["height"]);
    EXPECT_EQ(kids[k]["group"], "retards");
    EXPECT_EQ(kids[k]["down"], k == 3) << k;
  }
  EXPECT_EQ(kids[3]["text"], "I can be a bit long winded sometimes. Bastard");
}

TEST_F(Quillon, ADownButtonShowsItsDownCaptionInTheDownColour) {
  // Child 5 clicked twice comes back up; child 1 stays down and shows its down text in the white
  // caption colour.
  RunResult r = Run("click Button1\nclick lo1[1]\nclick lo1[5]\nclick lo1[5]\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  const json& kids = Node(r, "lo1")["children"];
  EXPECT_EQ(kids[1]["down"], true);
  EXPECT_EQ(kids[1]["textCur"], "<b>Button numero</b>  2");
  EXPECT_EQ(kids[1]["captionColor"], "#FFFFFFFF");
  EXPECT_EQ(kids[5]["down"], false);  // lo1 has no group: toggles on its own
  EXPECT_EQ(kids[5]["textCur"], "Button <b>numero</b>  6");
}

TEST_F(Quillon, CbSetRestylesWithTheInspectedStyleOnly) {
  // Nothing in the inspector: the click only toggles.
  RunResult r = Run("click Button1\ncheck cbSet on\nclick lo1[2]\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Node(r, "lo1")["children"][2]["style"], "Style1");
  EXPECT_EQ(Node(r, "lo1")["children"][2]["down"], true);

  // Only the button clicked while cbSet was on takes Style3; after cbSet off, lo1[4] toggles but
  // keeps Style1.
  r =
      Run("click Button1\npick cb Style3\ncheck cbSet on\nclick lo1[2]\ncheck cbSet off\n"
          "click lo1[4]\ninspect FontSize 20\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Node(r, "ix")["object"], "Style3");
  const json& kids = Node(r, "lo1")["children"];
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(kids[k]["style"], k == 2 ? "Style3" : "Style1") << k;
    // The inspect after the clicks changes Style3's font size, which shows on child 2 only, the
    // one holding that style.
    EXPECT_EQ(kids[k]["captionFontSize"], k == 2 ? 20 : 12) << k;
  }
}

TEST_F(Quillon, AMarginEditInTheInspectorResizesEveryButtonOfTheStyle) {
  RunResult before = Run("click Button1\nclick Button2\n");
  // Two separate runs give the before and after dumps; they differ only by the pick and the margin
  // edit.
  RunResult after = Run("click Button1\nclick Button2\npick cb Style1\ninspect margin 8\n");
  ASSERT_EQ(after.rc, 0) << after.err;
  const json& b = Node(before, "lo1")["children"];
  const json& a = Node(after, "lo1")["children"];
  for (int k = 0; k < 10; ++k) {
    // The icon panel loses 8 with the inner height, the button gains 8.
    EXPECT_DOUBLE_EQ(a[k]["iconWidth"].get<double>(), b[k]["iconWidth"].get<double>() - 8);
    EXPECT_DOUBLE_EQ(a[k]["width"].get<double>(), b[k]["width"].get<double>());
  }
  // The lo2 buttons dump the same before and after the edit.
  EXPECT_EQ(Node(after, "lo2")["children"], Node(before, "lo2")["children"]);
}

TEST_F(Quillon, ScreenshotsAndResize) {
  const fs::path shot = dir / "a.png", fin = dir / "final.png";
  // The shot command writes during the script and --screenshot at the end; the resize shows in the
  // dump's window size.
  RunResult r = Run("click Button1\nshot " + shot.string() + "\nresize 640 400\n",
                    {"--screenshot", fin.string()});
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.dump["width"], 640);
  EXPECT_EQ(r.dump["height"], 400);
  // Bytes 1 to 3 of a PNG file's signature spell PNG.
  for (const auto& p : {shot, fin}) EXPECT_EQ(Slurp(p).substr(1, 3), "PNG") << p;
}

TEST_F(Quillon, WithoutADisplayTheScriptRunsOffscreen) {
  // An empty mode drops --headless; Run then clears the display variables, so the program must
  // fall back to drawing offscreen and still exit.
  RunResult r = Run("click Button1\n", {}, "");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Node(r, "lo1")["children"].size(), 10u);
  // A display variable that names no running server is no display either: no
  // invisible window that never closes.
  const std::string nowhere = ":" + std::to_string(700 + getpid() % 200);
  r = Run("click Button1\n", {}, "",
          "env -u WAYLAND_DISPLAY -u QUILLON_UI -u SDL_VIDEODRIVER DISPLAY=" + nowhere + " ");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(Node(r, "lo1")["children"].size(), 10u);
}

// The inspector driven as a user drives it; `at` dumps the window after each
// step of interest.
const char* const kInspectorScript =
    "click Button1\n"
    "pick cb Style1\n"
    "dump @0\n"
    // scrolling: the wheel, a press on the bar below its thumb, the wheel to the end
    "wheel ix -2\n"
    "dump @1\n"
    "click ix 222 390\n"
    "dump @2\n"
    "wheel ix -20\n"
    // entering selects, typing replaces, Return writes
    "edit margin\n"
    "dump @3\n"
    "type 7\n"
    "key Return\n"
    "dump @4\n"
    // a bad value and its error, gone with Escape
    "edit FontSize\n"
    "type big\n"
    "key Return\n"
    "dump @5\n"
    "key Escape\n"
    "dump @6\n"
    // an enumeration's list, past the inspector's bounds
    "edit TextOption\n"
    "dump @7\n"
    "key Down\n"
    "key Return\n"
    // a set as checks, written at once
    "wheel ix 20\n"
    "edit Corners\n"
    "key Space\n"
    "dump @8\n"
    "key Escape\n"
    "edit Corners\n"
    "dump @9\n"
    "key Escape\n"
    // the divider
    "drag ix 150 10 90 10\n"
    "dump @10\n";

// The script with each "@n" made a file in dir.
std::string InspectorScript(const fs::path& dir) {
  // Each @n, running to the end of its line, becomes dir/ixn.json: '@3' becomes dir/ix3.json.
  std::string s = kInspectorScript;
  // The search starts from the beginning each time and ends once no @ is left, so the directory
  // path must hold none.
  for (size_t at; (at = s.find('@')) != std::string::npos;) {
    const size_t end = s.find('\n', at);
    s.replace(at, end - at, (dir / ("ix" + s.substr(at + 1, end - at - 1) + ".json")).string());
  }
  return s;
}

// Checks the dumps the script left in dir.
void CheckInspectorSteps(const fs::path& dir) {
  // Loads dump n and returns its ix node by a depth-first search, or null.
  auto ix = [&](int n) {
    std::ifstream in(dir / ("ix" + std::to_string(n) + ".json"));
    const json d = json::parse(in);
    std::function<json(const json&)> find = [&](const json& node) -> json {
      if (node["name"] == "ix") return node;
      for (const auto& c : node["children"])
        if (json f = find(c); !f.is_null()) return f;
      return nullptr;
    };
    return find(d);
  };
  // The value text of the shown row with that path, or a marker string when the row is not shown.
  auto shown = [](const json& x, const std::string& path) {
    for (const auto& r : x["shown"])
      if (r["path"] == path) return r["value"].get<std::string>();
    return std::string("(not shown)");
  };
  const json a = ix(0);
  EXPECT_EQ(a["object"], "Style1");
  EXPECT_TRUE(a["scrollBar"].get<bool>());
  const int rows = a["rowCount"], visible = a["visibleRows"];
  // More rows than fit in view, so the scroll bar is needed.
  EXPECT_GT(rows, visible);
  EXPECT_EQ(a["topRow"], 0);
  // A colour does not fit the value column of 66: it ends in an ellipsis.
  EXPECT_EQ(a["columns"], json::array({150, 66}));
  const std::string color = shown(a, "NormalFill.Color");
  // The ellipsis U+2026 takes three bytes in UTF-8, hence the last three bytes of the text.
  EXPECT_EQ(color.substr(color.size() - 3), "\u2026") << color;
  // Two wheel notches scroll three rows each: topRow 6.
  EXPECT_EQ(ix(1)["topRow"], 6);
  // A press below the thumb pages down by visibleRows, clamped so the last page fills the view:
  // with 46 rows and 17 visible, min(23, 29) gives 23.
  EXPECT_EQ(ix(2)["topRow"], std::min(6 + visible, rows - visible));

  const json entered = ix(3);
  // After a wheel of -20 the view sits at its end, rows - visible.
  EXPECT_EQ(entered["topRow"], rows - visible);
  EXPECT_EQ(shown(entered, "name"), "Style1");  // the last row
  EXPECT_EQ(entered["editor"]["path"], "margin");
  // Entering a row selects its whole text: margin's current value 4.
  EXPECT_EQ(entered["editor"]["selText"], "4");
  // Typing replaced the selection, and Return wrote 7 and closed the editor.
  EXPECT_EQ(shown(ix(4), "margin"), "7");
  EXPECT_TRUE(ix(4)["editor"].is_null());

  // A value that does not parse keeps the editor open with its text and an error naming it; Escape
  // then closes both and leaves FontSize at 12.
  const json bad = ix(5);
  EXPECT_EQ(bad["editor"]["text"], "big");
  EXPECT_NE(bad["error"].get<std::string>().find("'big'"), std::string::npos) << bad["error"];
  const json escaped = ix(6);
  EXPECT_TRUE(escaped["editor"].is_null());
  EXPECT_EQ(escaped["error"], "");
  EXPECT_EQ(shown(escaped, "FontSize"), "12");

  // The TextOption list drops down on entry and lists the enumeration's names in order.
  const json list = ix(7)["editor"];
  EXPECT_TRUE(list["droppedDown"].get<bool>());
  EXPECT_EQ(list["items"], json::array({"toNone", "toFontSize", "toAutoWidth", "toAutoFontSize"}));
  // Wider than the value column, inside the window (800 wide).
  const auto r = list["list"].get<std::vector<float>>();
  // r[0] + r[2] is the list's right edge and r[2] its width, which is more than the value column's
  // 66.
  EXPECT_GT(r[2], 66);
  EXPECT_LE(r[0] + r[2], 800);
  EXPECT_GT(r[0] + r[2], 794 - 12);  // past the scroll bar: the inspector's right edge

  // After Space the first check is off and the others on; dump 9, with the editor opened anew
  // after Escape, shows the same, so the change was written at the Space itself.
  EXPECT_EQ(ix(8)["editor"]["checked"], json::array({false, true, true, true}));
  EXPECT_EQ(ix(9)["editor"]["checked"], json::array({false, true, true, true}));  // written
  // Dragging the divider from 150 to 90 moves 60 from the name column to the value column: 150 +
  // 66 = 90 + 126 = 216.
  EXPECT_EQ(ix(10)["columns"], json::array({90, 126}));
  EXPECT_EQ(shown(ix(10), "Transparent"), "False");
}

TEST_F(Quillon, TheInspectorScrollsEditsListsAndDrags) {
  // The script runs in one headless process; its dumps land in dir and are checked after it exits.
  RunResult r = Run(InspectorScript(dir));
  ASSERT_EQ(r.rc, 0) << r.err;
  CheckInspectorSteps(dir);
  // The TextOption edit reached the buttons' style.
  EXPECT_EQ(Node(r, "ix")["object"], "Style1");
}

// Fork and exec with extra environment entries; the child's stderr goes to /dev/null and it exits
// 127 when exec fails. Returns the child's pid, or -1 when fork fails.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  pid_t pid = fork();
  if (pid == 0) {
    // putenv keeps pointers into env's strings, which live on in the child's copy of the parent's
    // memory until exec replaces it.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Starts Xvfb on a display number it picks itself (no clash with another
// server); with fb, its framebuffer is kept in dir/Xvfb_screen0.
bool StartXvfb(const fs::path& dir, bool fb, pid_t& pid, std::string& display) {
  const fs::path number = dir / "display";
  // With -displayfd 1 Xvfb writes the display number it chose to stdout, here redirected into the
  // number file; exec makes the spawned pid Xvfb's own, so a kill of it reaches the server.
  pid = Spawn(
      {"sh", "-c",
       "exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp" +
           (fb ? " -fbdir '" + dir.string() + "'" : std::string()) + " >'" + number.string() + "'"},
      {});
  if (pid <= 0) return false;
  std::string n;
  // Ready once the number file holds a line and, with fb, the framebuffer file exists; display is
  // set even when the wait fails.
  const bool up = testutil::Eventually(
      [&] {
        std::ifstream in(number);
        std::getline(in, n);
        return !n.empty() && (!fb || fs::exists(dir / "Xvfb_screen0"));
      },
      10000);
  display = ":" + n;
  return up;
}

// A window run under Xvfb with the SDL backend: the program must keep its window open after the
// script, so it is killed once the dump appears.
TEST_F(Quillon, InAWindowTheScriptRunsAndTheWindowStaysOpen) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  pid_t x = 0;
  std::string display;
  ASSERT_TRUE(StartXvfb(dir, false, x, display)) << "Xvfb did not start";
  const fs::path s = dir / "w.script", shot = dir / "w.png", d = dir / "w.json";
  rtl::TFile::WriteAllText(s, "click Button1\nclick lo1[0]\n");
  const std::string env = "DISPLAY=" + display;
  pid_t q = Spawn(
      {QUILLON_BIN, "--script", s.string(), "--screenshot", shot.string(), "--dump", d.string()},
      {env, "QUILLON_UI=sdl"});
  ASSERT_GT(q, 0);
  const bool wrote =
      testutil::Eventually([&] { return fs::exists(d) && fs::file_size(d) > 0; }, 20000);
  int status = 0;
  // Checked before the kill: waitpid with WNOHANG returns 0 while the child still runs.
  const bool running = waitpid(q, &status, WNOHANG) == 0;
  // Both processes are killed and reaped before any assertion, so a failing ASSERT leaves none
  // behind.
  kill(q, SIGKILL);
  waitpid(q, &status, 0);
  kill(x, SIGTERM);
  waitpid(x, &status, 0);
  ASSERT_TRUE(wrote);
  EXPECT_TRUE(running) << "the window closed after the script";
  const json dump = json::parse(Slurp(d));
  const json* lo1 = Find(dump, "lo1");
  ASSERT_NE(lo1, nullptr);
  ASSERT_EQ((*lo1)["children"].size(), 10u);
  EXPECT_EQ((*lo1)["children"][0]["down"], true);
  EXPECT_EQ(Slurp(shot).substr(1, 3), "PNG");
}

// The same inspector script as in the headless test, now in a window; the dumps written during the
// script are checked by the same function.
TEST_F(Quillon, TheInspectorInAWindow) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  pid_t x = 0;
  std::string display;
  ASSERT_TRUE(StartXvfb(dir, false, x, display)) << "Xvfb did not start";
  const fs::path s = dir / "w.script", shot = dir / "w.png", d = dir / "w.json";
  rtl::TFile::WriteAllText(s, InspectorScript(dir));
  pid_t q = Spawn(
      {QUILLON_BIN, "--script", s.string(), "--screenshot", shot.string(), "--dump", d.string()},
      {"DISPLAY=" + display, "QUILLON_UI=sdl"});
  ASSERT_GT(q, 0);
  const bool wrote =
      testutil::Eventually([&] { return fs::exists(d) && fs::file_size(d) > 0; }, 20000);
  int status = 0;
  kill(q, SIGKILL);
  waitpid(q, &status, 0);
  kill(x, SIGTERM);
  waitpid(x, &status, 0);
  ASSERT_TRUE(wrote);
  CheckInspectorSteps(dir);
  EXPECT_EQ(Slurp(shot).substr(1, 3), "PNG");
}

// The screen of an Xvfb started with -fbdir: its framebuffer is an XWD file
// that the server keeps up to date.
class TXvfbScreen {
 public:
  explicit TXvfbScreen(fs::path File) : fFile(std::move(File)) {}
  // 0xRRGGBB of a pixel, or -1 while the file cannot be read.
  long Pixel(int X, int Y) const {
    std::ifstream in(fFile, std::ios::binary);
    // The whole file is read again on each call, so each reading sees the server's latest frame.
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 100) return -1;
    // Header words are big-endian 32-bit values at steps of four bytes.
    auto u32 = [&](size_t i) {
      const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + 4 * i;
      return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    const size_t width = u32(4), height = u32(5), lsb = u32(7) == 0, perLine = u32(12);
    if (X < 0 || Y < 0 || size_t(X) >= width || size_t(Y) >= height) return -1;
    // Pixel data starts after the header, whose byte size is word 0, and a table of 12-byte
    // entries counted by word 19; each row takes perLine bytes, each pixel 4.
    const size_t at = u32(0) + u32(19) * 12 + size_t(Y) * perLine + size_t(X) * 4;
    if (at + 4 > b.size()) return -1;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data()) + at;
    // With lsb the bytes run blue, green, red; otherwise red, green and blue sit at p[1] to p[3].
    return lsb ? long(p[2]) << 16 | long(p[1]) << 8 | p[0]
               : long(p[1]) << 16 | long(p[2]) << 8 | p[3];
  }

 private:
  fs::path fFile;
};

// Standard output of a shell command, read whole; empty when popen fails.
std::string Output(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

// Real X input (xdotool) to the bench window; each step is checked on the
// screen itself, waiting for the pixel that shows it.
TEST_F(Quillon, TheInspectorTakesRealInputInAWindow) {
  if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no Xvfb or xdotool";
  pid_t x = 0;
  std::string display;
  ASSERT_TRUE(StartXvfb(dir, true, x, display)) << "Xvfb did not start";
  const fs::path s = dir / "r.script", ready = dir / "ready.json";
  // The script ends with a dump whose file tells the test that the window is ready for input.
  rtl::TFile::WriteAllText(s, "click Button1\npick cb Style1\ndump " + ready.string() + "\n");
  pid_t q = Spawn({QUILLON_BIN, "--script", s.string()}, {"DISPLAY=" + display, "QUILLON_UI=sdl"});
  ASSERT_GT(q, 0);
  // Stop kills the program and Xvfb when the test ends, after an ASSERT failure as well.
  struct Stop {
    pid_t q, x;
    ~Stop() {
      int status;
      kill(q, SIGKILL);
      waitpid(q, &status, 0);
      kill(x, SIGTERM);
      waitpid(x, &status, 0);
    }
  } stop{q, x};
  ASSERT_TRUE(testutil::Eventually([&] { return fs::exists(ready); }, 20000));
  const std::string xdo = "DISPLAY=" + display + " xdotool ";
  // search --sync waits until a window titled Form5 exists; the trailing newline and blanks are
  // trimmed from its id.
  std::string wid = Output(xdo + "search --sync --name '^Form5$' | head -1");
  while (!wid.empty() && (wid.back() == '\n' || wid.back() == ' ')) wid.pop_back();
  ASSERT_FALSE(wid.empty());
  // The X= and Y= lines give the window's place on the screen, added to window coordinates to read
  // the framebuffer.
  const std::string geo = Output(xdo + "getwindowgeometry --shell " + wid);
  int wx = -1, wy = -1;
  for (std::istringstream in(geo); in;) {
    std::string line;
    std::getline(in, line);
    if (line.rfind("X=", 0) == 0) wx = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) wy = std::stoi(line.substr(2));
  }
  ASSERT_GE(wx, 0) << geo;
  const TXvfbScreen screen(dir / "Xvfb_screen0");
  // In window coordinates; the inspector lies at (560, 78), 228 x 396, rows of
  // 22 below a header of 22, the scroll bar's middle at x 782.
  auto px = [&](int X, int Y) { return screen.Pixel(wx + X, wy + Y); };
  // Each xdotool command must exit 0.
  auto run = [&](const std::string& args) {
    ASSERT_EQ(std::system((xdo + args + " >/dev/null").c_str()), 0) << args;
  };
  auto at = [&](int X, int Y) {
    // Moves the pointer relative to the window, so later clicks and presses land in window
    // coordinates.
    return "mousemove --window " + wid + " " + std::to_string(X) + " " + std::to_string(Y) + " ";
  };
  auto shows = [&](int X, int Y, long rgb) {
    return testutil::Eventually([&] { return px(X, Y) == rgb; }, 10000);
  };
  // Reads the pixel now and returns a check that waits until it differs and can be read; reading
  // first is what lets the change be seen.
  auto changes = [&](int X, int Y) {
    const long before = px(X, Y);
    return [&, X, Y, before] {
      return testutil::Eventually([&] { return px(X, Y) != before && px(X, Y) >= 0; }, 10000);
    };
  };
  // The inspector starts at its top, so the thumb's colour shows at the top of the bar.
  ASSERT_TRUE(shows(782, 104, 0xB8B8B8)) << "the thumb at the top";

  // The wheel scrolls three rows; the thumb drags.
  run(at(650, 250) + "click 5");
  EXPECT_TRUE(shows(782, 104, 0xF0F0F0)) << "the thumb left the top";
  // Pressing on the thumb and moving the pointer to y 470 drags the thumb to the bottom of the
  // bar.
  run(at(782, 150) + "mousedown 1 " + at(782, 300) + at(782, 470) + "mouseup 1");
  EXPECT_TRUE(shows(782, 470, 0xB8B8B8)) << "the thumb at the bottom";
  // Twelve notches up, 36 rows at three each, reach the top from anywhere: with 46 rows and 17 in
  // view the top row is at most 29.
  run(at(650, 250) + "click --repeat 12 4");
  EXPECT_TRUE(shows(782, 104, 0xB8B8B8)) << "back at the top";

  // A click on NormalFill.Color selects it, typing replaces it, Return writes
  // it: the buttons of Style1 turn that colour.
  run(at(740, 78 + 22 * 11 + 11) + "click 1");
  run("type --delay 20 '#FF1565C0'");
  run("key Return");
  // The pixel is compared with the last six hex digits of the typed value.
  EXPECT_TRUE(shows(325, 64, 0x1565C0)) << "the second button's fill";

  // A bad value shows its error at the bottom; Escape takes it away.
  run(at(740, 78 + 22 * 3 + 11) + "click 1");
  run("type --delay 20 round");
  run("key Return");
  // 78 + 396 - 6 = 468, six above the inspector's bottom edge, where the error line shows.
  EXPECT_TRUE(shows(700, 78 + 396 - 6, 0xFFF0F0)) << "the error line";
  run("key Escape");
  EXPECT_TRUE(shows(700, 78 + 396 - 6, 0xFFFFFF)) << "no error line";

  // An enumeration's list reaches past the inspector's right edge (788).
  run(at(650, 250) + "click --repeat 12 5");
  ASSERT_TRUE(shows(782, 470, 0xB8B8B8));
  // x 796 is past the inspector's right edge of 788: before the list opens that pixel is not
  // white.
  EXPECT_NE(px(796, 300), 0xFFFFFF);
  run(at(740, 286) + "click 1");
  EXPECT_TRUE(shows(796, 300, 0xFFFFFF)) << "the list beside the inspector";
  run("key Escape");
  EXPECT_TRUE(testutil::Eventually([&] { return px(796, 300) != 0xFFFFFF; }, 10000));
  // Back to the top, so the rows of the next step lie where their offsets say.
  run(at(650, 250) + "click --repeat 12 4");
  ASSERT_TRUE(shows(782, 104, 0xB8B8B8));

  // A set's list of checks: unchecking crTopLeft squares the buttons' corner.
  auto corner = changes(178, 60);
  run(at(740, 78 + 22 * 4 + 11) + "click 1");
  // The first check lies one row below the set's row.
  run(at(720, 78 + 22 * 5 + 12) + "click 1");
  EXPECT_TRUE(corner()) << "the second button's top-left corner";
  run("key Escape");

  // The divider drags from 150 to 80.
  run(at(710, 89) + "mousedown 1 " + at(680, 89) + at(640, 89) + "mouseup 1");
  EXPECT_TRUE(shows(639, 78 + 22 * 12 + 11, 0xE0E0E0)) << "the divider's new place";
}

TEST_F(Quillon, CommandLine) {
  struct Case {
    std::string args;
    int rc;
    std::string out, err;
  };
  // Each case runs the program directly and checks the exit code, and that stdout and stderr
  // contain the expected text; an empty expectation matches anything.
  const std::vector<Case> cases = {
      {"--help", 0, "usage: quillon [--headless]", ""},
      {"--headless --bogus", 2, "", "quillon: unknown argument '--bogus'"},
      {"--headless --script", 2, "", "quillon: --script needs a file name"},
      {"--headless --script ''", 2, "", "quillon: --script needs a file name"},
      {"--headless --script " + (dir / "none.script").string(), 2, "",
       (dir / "none.script").string() + ":0: "},
  };
  for (const auto& c : cases) {
    const fs::path o = dir / "out.txt", e = dir / "err.txt";
    const int status = std::system(
        (std::string(QUILLON_BIN) + " " + c.args + " >'" + o.string() + "' 2>'" + e.string() + "'")
            .c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.args;
    EXPECT_EQ(WEXITSTATUS(status), c.rc) << c.args;
    EXPECT_NE(Slurp(o).find(c.out), std::string::npos) << c.args;
    EXPECT_NE(Slurp(e).find(c.err), std::string::npos) << c.args << ": " << Slurp(e);
  }
}

TEST_F(Quillon, ScriptErrorsExitTwoWithFileAndLine) {
  struct Case {
    std::string script, message;
  };
  // Errors met while running also exit 2 with file and line, matched after the script's full path;
  // cases ending in ':2: ' pin only the line. At the start the inspector shows rows 1 to 17 of 46,
  // so 'name' is out of view.
  const std::vector<Case> cases = {
      {"click Button1\nclick nothere\n", ":2: no component named 'nothere'"},
      {"\nclick lo1[0]\n", ":2: 'lo1' has 0 children, no child 0"},
      {"pick cb Style11\n", ":1: 'cb' has no item 'Style11'"},
      {"inspect margin 3\n", ":1: the inspector shows no object"},
      {"pick cb Style1\ninspect margin x\n", ":2: "},
      {"pick cb Style1\ninspect nosuch 1\n", ":2: "},
      {"check cb on\n", ":1: 'cb' is a TComboBox, not a check box"},
      {"edit margin\n", ":1: the inspector shows no object"},
      {"pick cb Style1\nedit nosuch\n", ":2: the inspector shows no row 'nosuch'"},
      {"pick cb Style1\nedit name\n", ":2: the row 'name' is not in view (rows 1 to 17 of 46 are)"},
      {"wheel nothere -1\n", ":1: no component named 'nothere'"},
      {"jump\n", ":1: unknown command 'jump'"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.script);
    EXPECT_EQ(r.rc, 2) << c.script;
    EXPECT_NE(r.err.find((dir / "t.script").string() + c.message), std::string::npos) << r.err;
  }
}

}  // namespace

// The pixels of a PNG left of x, row by row.
std::vector<uint32_t> Pixels(const fs::path& png, int width) {
  // Empty when the file cannot be read as a PNG; the surface is destroyed either way.
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  std::vector<uint32_t> out;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // The surface is flushed before its pixel data is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s), h = cairo_image_surface_get_height(s);
    const int w = std::min(width, cairo_image_surface_get_width(s));
    for (int y = 0; y < h; ++y) {
      // Rows are stride bytes apart, which may be more than four bytes per pixel times the width;
      // each row is cut to the smaller of width and the image's width.
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      out.insert(out.end(), row, row + w);
    }
  }
  cairo_surface_destroy(s);
  return out;
}

TEST_F(Quillon, ASavedStyleLoadsBackOntoEveryButtonOfIt) {
  const fs::path file = dir / "style3.json", a = dir / "a.png", b = dir / "b.png",
                 c = dir / "c.png";
  const std::string restyle =
      "click Button1\npick cb Style3\ncheck cbSet on\nclick lo1[0]\nclick lo1[2]\n";
  // The inspector shown afresh before each shot, so that only the buttons can differ.
  const std::string fresh = "pick cb Style1\npick cb Style3\n";
  // Three runs share the restyle steps: saved shoots and saves Style3, changed edits its margin
  // and down colour, loaded makes the same edits and then loads the saved file.
  RunResult saved = Run(restyle + fresh + "shot " + a.string() + "\nsave " + file.string() + "\n");
  ASSERT_EQ(saved.rc, 0) << saved.err;
  const std::string text = Slurp(file);
  // The file must begin with the $type entry naming tUIButtonStyle.
  EXPECT_EQ(text.rfind("{\"$type\":\"tUIButtonStyle\",", 0), 0u) << text;
  EXPECT_NE(text.find("\"name\":\"Style3\""), std::string::npos);

  const std::string change = "inspect margin 9\ninspect DownFill.Color #FF00FF00\n";
  RunResult changed = Run(restyle + change + fresh + "shot " + b.string() + "\n");
  RunResult loaded =
      Run(restyle + change + "load " + file.string() + "\n" + fresh + "shot " + c.string() + "\n");
  ASSERT_EQ(changed.rc, 0) << changed.err;
  ASSERT_EQ(loaded.rc, 0) << loaded.err;
  for (int k : {0, 2}) {
    EXPECT_EQ(Node(loaded, "lo1")["children"][k]["style"], "Style3");
    // The margin edit changes the icon width, so the loaded run starts from a changed style.
    EXPECT_NE(Node(changed, "lo1")["children"][k]["iconWidth"],
              Node(saved, "lo1")["children"][k]["iconWidth"]);
  }
  // Loading restores every dumped property of lo1's buttons.
  EXPECT_EQ(Node(loaded, "lo1")["children"], Node(saved, "lo1")["children"]);
  EXPECT_EQ(Node(loaded, "ix")["object"], "Style3");
  // The flow layouts' side of the window (the inspector keeps a node open).
  EXPECT_TRUE(Pixels(b, 540) != Pixels(a, 540)) << "the change shows";
  // 540 wide takes in the flow layouts only, left of the inspector at x 560.
  EXPECT_TRUE(Pixels(c, 540) == Pixels(a, 540)) << "the loaded style looks as the saved one";
}

TEST_F(Quillon, SaveAndLoadErrorsLeaveTheStyle) {
  // A file of plain words, to be refused by load.
  rtl::TFile::WriteAllText(dir / "words.json", "no json here");
  struct Case {
    std::string script, err;
  } cases[] = {
      {"save " + (dir / "x.json").string() + "\n", "the inspector shows no object"},
      {"pick cb Style1\nload " + (dir / "none.json").string() + "\n", "no file"},
      {"pick cb Style1\nload " + (dir / "words.json").string() + "\n", "holds no JSON object"},
      {"pick cb Style1\nsave " + (dir / "no/such/dir/x.json").string() + "\n", ":2: "},
      {"load\n", "usage: load FILE"},
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.script);
    EXPECT_EQ(r.rc, 2) << c.script;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << " gave " << r.err;
  }
  // The save without an object writes no file.
  EXPECT_FALSE(fs::exists(dir / "x.json"));
}

TEST_F(Quillon, TheStylesScriptKeepsStyle3InAFile) {
  // The bundled styles.script writes its files relative to the working directory, so it runs from
  // dir.
  const std::string cmd = "cd '" + dir.string() + "' && " + std::string(QUILLON_BIN) +
                          " --headless --script '" + std::string(QUILLON_ASSETS) +
                          "/styles.script' 2>err.txt";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "err.txt");
  EXPECT_EQ(Slurp(dir / "style3.json").rfind("{\"$type\":\"tUIButtonStyle\",", 0), 0u);
  // The shots taken after editing and after loading must differ.
  EXPECT_TRUE(Pixels(dir / "style3-edited.png", 540) != Pixels(dir / "style3-loaded.png", 540));
}
