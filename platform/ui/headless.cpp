// The headless backend: forms keep their images off screen; input comes from
// code (TForm's input methods); the loop serves the threads' hand-offs.
#include <atomic>
#include <chrono>
#include <cstdio>

#include "rtl/thread.h"
#include "ui/backend.h"
#include "ui/forms.h"

namespace ui {

namespace {

// The display list lives in a heap object that is never deleted, so it stays usable during static
// destruction. It starts as one primary 1920 by 1080 display with a 1040-high work area at scale
// 1, until SetHeadlessDisplays replaces it.
std::vector<TDisplay>& HeadlessDisplays() {
  static auto* d = new std::vector<TDisplay>{
      TDisplay{0, true, TRectF(0, 0, 1920, 1080), TRectF(0, 0, 1920, 1040), 1.0f}};
  return *d;
}

class THeadlessWindow : public TWindow {
 public:
  explicit THeadlessWindow(float scale) : fScale(scale) {}
  void SetCaption(const std::string&) override {}
  void SetClientSize(float, float) override {}
  void Show() override {}
  void Hide() override {}
  float Scale() const override { return fScale; }
  void Present(cairo_surface_t*) override {}

 private:
  float fScale;
};

class THeadlessBackend : public TBackend {
 public:
  const char* Name() const override { return "headless"; }
  bool Headless() const override { return true; }
  // Each window takes the scale of the primary display. With several primaries the last one wins;
  // with none the scale stays 1.
  std::unique_ptr<TWindow> CreateWindow(TForm*) override {
    float scale = 1.0f;
    for (const TDisplay& d : HeadlessDisplays())
      if (d.Primary) scale = d.Scale;
    return std::make_unique<THeadlessWindow>(scale);
  }
  // Returns once Wake has set the flag, once CheckSynchronize returns true, or once TimeoutMs has
  // passed. A timeout of zero or less still makes one CheckSynchronize(0) call before returning.
  void ProcessEvents(int TimeoutMs) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    for (;;) {
      // exchange reads and clears the flag in one step, so each Wake ends at most one wait.
      if (fWoken.exchange(false)) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) {
        rtl::CheckSynchronize(0);
        return;
      }
      // Short slices, so that Wake ends the wait soon.
      if (rtl::CheckSynchronize(static_cast<int>(std::min<long long>(left, 10)))) return;
    }
  }
  // The flag is set before the waiters wake, so the woken loop finds it on its next check.
  void Wake() override {
    fWoken = true;
    rtl::WakeWaiters();
  }
  std::vector<TDisplay> Displays() override { return HeadlessDisplays(); }
  void ShowMessage(const std::string& Text, TForm*) override {
    std::fprintf(stderr, "%s\n", Text.c_str());
    std::fflush(stderr);
  }

 private:
  std::atomic<bool> fWoken{false};
};

}  // namespace

std::unique_ptr<TBackend> CreateHeadlessBackend() { return std::make_unique<THeadlessBackend>(); }

// The new list is used by later Displays and CreateWindow calls; windows made earlier keep the
// scale they took.
void SetHeadlessDisplays(std::vector<TDisplay> Displays) {
  if (Displays.empty())
    throw rtl::EArgumentException("The headless backend needs at least one display");
  HeadlessDisplays() = std::move(Displays);
}

}  // namespace ui
