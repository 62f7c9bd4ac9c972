// The SDL2 backend for real: the demo program opens a window on an Xvfb
// display, a synthetic click (xdotool) reaches its button, and the screenshot
// it saves equals the headless rendering of the same form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "test_util.h"
#include "ui/cairo.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A child process with its standard output on a pipe.
class TChild {
 public:
  TChild(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The extra variables replace inherited ones of the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      const std::string name = v.substr(0, v.find('='));
      bool replaced = false;
      for (const auto& x : extraEnv) replaced = replaced || x.rfind(name + "=", 0) == 0;
      if (!replaced) env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    fd_ = fds[0];
    fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~TChild() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  bool Started() const { return pid_ > 0; }
  // The next line of output, or false at the deadline or end of output.
  bool ReadLine(std::string& line, Clock::time_point deadline) {
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char tmp[512];
      const ssize_t n = read(fd_, tmp, sizeof tmp);
      if (n == 0) return false;
      if (n > 0) buf_.append(tmp, static_cast<size_t>(n));
    }
  }
  // Exit status, or -1 when it did not end by the deadline.
  int Wait(Clock::time_point deadline) {
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      }
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 20);  // wakes on output or end of output
      char tmp[512];
      while (read(fd_, tmp, sizeof tmp) > 0) {
      }
    }
    return -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  bool exited_ = false;
  std::string buf_;
};

int RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  TChild c(args, env);
  if (!c.Started()) return -1;
  return c.Wait(Clock::now() + std::chrono::seconds(30));
}

class SDLWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int n = 90; n < 160; ++n) {
      if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
        continue;
      display_ = ":" + std::to_string(n);
      xvfb_ = std::make_unique<TChild>(std::vector<std::string>{"Xvfb", display_, "-screen", "0",
                                                                "1024x768x24", "-nolisten", "tcp"},
                                       std::vector<std::string>{});
      if (!xvfb_->Started()) GTEST_SKIP() << "Xvfb cannot start";
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      auto lostTheRace = [&] {  // for this display number
        int status;
        return waitpid(xvfb_->Pid(), &status, WNOHANG) == xvfb_->Pid();
      };
      testutil::Eventually([&] { return std::filesystem::exists(socket) || lostTheRace(); }, 10000);
      if (std::filesystem::exists(socket)) return;
      xvfb_.reset();
    }
    GTEST_SKIP() << "Xvfb cannot start";
  }
  void TearDown() override { xvfb_.reset(); }
  // Under LeakSanitizer the X libraries' modules, unloaded at exit, leave
  // small allocations it can no longer name (so no suppression matches them).
  std::vector<std::string> Env() const {
    std::string lsan = "LSAN_OPTIONS=";
    if (const char* old = std::getenv("LSAN_OPTIONS")) lsan += old;
    lsan += ":detect_leaks=0";
    return {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "QUILLON_UI=sdl", lsan};
  }

  std::string display_;
  std::unique_ptr<TChild> xvfb_;
};

TEST_F(SDLWindowTest, ClickReachesButtonAndScreenshotMatchesHeadless) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillon-ui-sdl-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string windowShot = (dir / "window.png").string();
  const std::string headlessShot = (dir / "headless.png").string();

  TChild demo({QUILLON_UI_DEMO, "--exit-after-click", "--screenshot", windowShot}, Env());
  ASSERT_TRUE(demo.Started());
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::string line, backend;
  float wx = 0, wy = 0, bx = 0, by = 0, bw = 0, bh = 0;
  while (demo.ReadLine(line, deadline)) {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "backend") in >> backend;
    if (key == "window") in >> wx >> wy;
    if (key == "control") {
      std::string name;
      in >> name >> bx >> by >> bw >> bh;
      break;
    }
  }
  ASSERT_EQ(backend, "sdl");
  ASSERT_GT(bw, 0);

  // Click the button's centre on the screen; the window shows it there.
  const int x = static_cast<int>(wx + bx + bw / 2), y = static_cast<int>(wy + by + bh / 2);
  bool clicked = false;
  while (!clicked && Clock::now() < deadline) {
    ASSERT_EQ(RunToEnd({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"},
                       Env()),
              0);
    // The first click may come before the window is mapped; try again then.
    clicked = demo.ReadLine(line, std::min(deadline, Clock::now() + std::chrono::seconds(2))) &&
              line == "clicked Button1";
  }
  ASSERT_TRUE(clicked);
  ASSERT_TRUE(demo.ReadLine(line, deadline));
  EXPECT_EQ(line, "saved " + windowShot);
  EXPECT_EQ(demo.Wait(deadline), 0);

  ASSERT_EQ(
      RunToEnd({QUILLON_UI_DEMO, "--headless", "--click", "Button1", "--screenshot", headlessShot},
               {}),
      0);
  ui::TCairoSurface a = ui::TCairoSurface::LoadPng(windowShot);
  ui::TCairoSurface b = ui::TCairoSurface::LoadPng(headlessShot);
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  int differ = 0;
  for (int py = 0; py < a.Height(); ++py)
    for (int px = 0; px < a.Width(); ++px) differ += a.Pixel(px, py) != b.Pixel(px, py);
  EXPECT_EQ(differ, 0);
  std::filesystem::remove_all(dir);
}

}  // namespace
