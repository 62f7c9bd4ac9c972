// The SDL2 backend: one window per form; the form's image is copied to the
// window surface; mouse, keyboard and resize events go to the form.
#include <SDL.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "ui/backend.h"
#include "ui/cairo.h"
#include "ui/forms.h"

namespace ui {

namespace {

// Declared early because windows register themselves with the backend, and the backend maps window
// IDs back to windows.
class TSDLBackend;

// Each window serves one form. Construction registers its SDL window ID with the backend and
// destruction removes it, so events reach a form only while its window lives.
class TSDLWindow : public TWindow {
 public:
  TSDLWindow(TSDLBackend* backend, TForm* form);
  ~TSDLWindow() override;
  void SetCaption(const std::string& Caption) override {
    SDL_SetWindowTitle(fWin, Caption.c_str());
  }
  void SetClientSize(float Width, float Height) override {
    // Sizes are rounded to whole pixels and kept at least 1.
    const int w = std::max(1, static_cast<int>(std::lround(Width))),
              h = std::max(1, static_cast<int>(std::lround(Height)));
    int cw = 0, ch = 0;
    SDL_GetWindowSize(fWin, &cw, &ch);
    // SDL is only asked to resize when the size differs, so passing the current size makes no SDL
    // call.
    if (cw != w || ch != h) SDL_SetWindowSize(fWin, w, h);
  }
  void Show() override {
    SDL_ShowWindow(fWin);
    SDL_RaiseWindow(fWin);
  }
  void Hide() override { SDL_HideWindow(fWin); }
  // Pixel size over window size: a window 800 wide with 1600 pixels gives 2. A zero size in either
  // gives 1.
  float Scale() const override {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(fWin, &w, &h);
    SDL_GetWindowSizeInPixels(fWin, &pw, &ph);
    return w > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(w) : 1.0f;
  }
  TPointF ClientOrigin() const override {
    int x = 0, y = 0;
    SDL_GetWindowPosition(fWin, &x, &y);
    return {static_cast<float>(x), static_cast<float>(y)};
  }
  // The cairo pixels are wrapped in an SDL surface without being copied. The flush first puts any
  // pending cairo drawing into that memory. Blend mode none copies the pixels over the window's
  // content instead of blending with it. Without a window surface or an image, nothing is drawn.
  void Present(cairo_surface_t* Image) override {
    SDL_Surface* ws = SDL_GetWindowSurface(fWin);
    if (!ws || !Image) return;
    cairo_surface_flush(Image);
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
        cairo_image_surface_get_data(Image), cairo_image_surface_get_width(Image),
        cairo_image_surface_get_height(Image), 32, cairo_image_surface_get_stride(Image),
        SDL_PIXELFORMAT_ARGB8888);
    if (!src) return;
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(src, nullptr, ws, nullptr);
    SDL_FreeSurface(src);
    SDL_UpdateWindowSurface(fWin);
  }
  // What the window surface holds now.
  bool Screenshot(const std::string& Path) override {
    SDL_Surface* ws = SDL_GetWindowSurface(fWin);
    if (!ws) return false;
    // Converting to ARGB8888 gives the same 32-bit layout as the cairo image, so rows copy pixel
    // by pixel, each stepped by its own stride.
    SDL_Surface* conv = SDL_ConvertSurfaceFormat(ws, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!conv) return false;
    TCairoSurface img = TCairoSurface::CreateImage(conv->w, conv->h);
    SDL_LockSurface(conv);
    for (int y = 0; y < conv->h; ++y) {
      const auto* from = reinterpret_cast<const uint32_t*>(
          static_cast<const uint8_t*>(conv->pixels) + y * conv->pitch);
      auto* to = reinterpret_cast<uint32_t*>(img.Data() + y * img.Stride());
      // Every pixel is forced opaque, so the PNG has no transparent areas whatever the window
      // surface's alpha bytes hold.
      for (int x = 0; x < conv->w; ++x) to[x] = from[x] | 0xFF000000u;
    }
    SDL_UnlockSurface(conv);
    SDL_FreeSurface(conv);
    // Tells cairo that its pixel data was written directly, before it writes the file.
    img.MarkDirty();
    img.WritePng(Path);
    return true;
  }
  SDL_Window* handle() const { return fWin; }
  TForm* form() const { return fForm; }

 private:
  TSDLBackend* fBackend;
  TForm* fForm;
  SDL_Window* fWin;
};

// Letter keys map to uppercase ASCII, so SDLK_c gives 'A' + 2 = 'C'. Digit keycodes pass through
// unchanged. Keys not listed give 0, which Dispatch drops.
uint16_t KeyCode(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<uint16_t>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<uint16_t>(k);
  switch (k) {
    case SDLK_BACKSPACE:
      return vk::Back;
    case SDLK_TAB:
      return vk::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return vk::Return;
    case SDLK_ESCAPE:
      return vk::Escape;
    case SDLK_SPACE:
      return vk::Space;
    case SDLK_END:
      return vk::End;
    case SDLK_HOME:
      return vk::Home;
    case SDLK_LEFT:
      return vk::Left;
    case SDLK_UP:
      return vk::Up;
    case SDLK_RIGHT:
      return vk::Right;
    case SDLK_DOWN:
      return vk::Down;
    case SDLK_DELETE:
      return vk::Delete;
    default:
      return 0;
  }
}

// Modifiers come from SDL's current modifier state, not from the event. An SDL button mask, when
// given, adds the mouse button flags.
TShiftState Shift(uint32_t buttons = 0) {
  TShiftState s;
  const SDL_Keymod m = SDL_GetModState();
  if (m & KMOD_SHIFT) s.Include(ssShift);
  if (m & KMOD_ALT) s.Include(ssAlt);
  if (m & KMOD_CTRL) s.Include(ssCtrl);
  if (buttons & SDL_BUTTON_LMASK) s.Include(ssLeft);
  if (buttons & SDL_BUTTON_RMASK) s.Include(ssRight);
  if (buttons & SDL_BUTTON_MMASK) s.Include(ssMiddle);
  return s;
}

class TSDLBackend : public TBackend {
 public:
  // Reserves one user event type, used only to end a waiting ProcessEvents.
  TSDLBackend() { fWakeEvent = SDL_RegisterEvents(1); }
  // Pairs with the SDL_Init in CreateSDLBackend.
  ~TSDLBackend() override { SDL_Quit(); }
  const char* Name() const override { return "sdl"; }
  bool Headless() const override { return false; }
  std::unique_ptr<TWindow> CreateWindow(TForm* Form) override {
    return std::make_unique<TSDLWindow>(this, Form);
  }

  // With a positive timeout, it waits up to that long for a first event; with zero or less, it
  // only polls. After one event it drains every event already queued, so a burst is handled in one
  // call.
  void ProcessEvents(int TimeoutMs) override {
    SDL_Event e;
    if (TimeoutMs > 0 ? SDL_WaitEventTimeout(&e, TimeoutMs) : SDL_PollEvent(&e)) {
      Dispatch(e);
      while (SDL_PollEvent(&e)) Dispatch(e);
    }
  }
  // The pushed event ends a wait in ProcessEvents. Dispatch ignores its type through the default
  // case.
  void Wake() override {
    SDL_Event e{};
    e.type = fWakeEvent;
    SDL_PushEvent(&e);
  }
  // Display 0 counts as primary. When the usable bounds fail, the full bounds serve as the work
  // area. Scale is the horizontal DPI over 96, rounded to quarter steps and at least 1: 144 dpi
  // gives 1.5, 120 gives 1.25, and 80 gives 0.75, which rises to 1.
  std::vector<TDisplay> Displays() override {
    std::vector<TDisplay> out;
    const int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
      SDL_Rect b{}, u{};
      SDL_GetDisplayBounds(i, &b);
      if (SDL_GetDisplayUsableBounds(i, &u) != 0) u = b;
      float ddpi = 0;
      float scale = 1.0f;
      if (SDL_GetDisplayDPI(i, &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
        scale = std::max(1.0f, std::round(ddpi / 96.0f * 4) / 4);
      TDisplay d;
      d.Index = i;
      d.Primary = i == 0;
      d.Bounds = TRectF::FromSize(static_cast<float>(b.x), static_cast<float>(b.y),
                                  static_cast<float>(b.w), static_cast<float>(b.h));
      d.WorkArea = TRectF::FromSize(static_cast<float>(u.x), static_cast<float>(u.y),
                                    static_cast<float>(u.w), static_cast<float>(u.h));
      d.Scale = scale;
      out.push_back(d);
    }
    return out;
  }
  void ShowMessage(const std::string& Text, TForm* Parent) override {
    SDL_Window* parent = nullptr;
    // The cast relies on the form's window having been made by this backend's CreateWindow.
    if (Parent && Parent->Window()) parent = static_cast<TSDLWindow*>(Parent->Window())->handle();
    const std::string title = Parent ? Parent->Caption() : std::string();
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), Text.c_str(), parent);
  }

  // Called by TSDLWindow's constructor and destructor.
  void Add(uint32_t id, TSDLWindow* w) { fWindows[id] = w; }
  void Remove(uint32_t id) { fWindows.erase(id); }

 private:
  // Returns null for window IDs not in the map, so events for a window already destroyed are
  // dropped.
  TForm* FormOf(uint32_t windowID) {
    auto it = fWindows.find(windowID);
    return it == fWindows.end() ? nullptr : it->second->form();
  }

  void Dispatch(const SDL_Event& e) {
    switch (e.type) {
      // A quit request closes the main form if there is one, else ends the application directly.
      case SDL_QUIT:
        if (TForm* f = Application()->MainForm())
          f->Close();
        else
          Application()->Terminate();
        break;
      case SDL_WINDOWEVENT:
        if (TForm* f = FormOf(e.window.windowID)) {
          switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
              f->Close();
              break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              // The form gets the new client size before the repaint request, so it repaints at
              // the new size.
              f->ResizeClient(static_cast<float>(e.window.data1),
                              static_cast<float>(e.window.data2));
              f->Invalidate();
              break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
              f->Invalidate();
              break;
            case SDL_WINDOWEVENT_LEAVE:
              f->MouseLeaveWindow();
              break;
            default:
              break;
          }
        }
        break;
      case SDL_MOUSEMOTION:
        if (TForm* f = FormOf(e.motion.windowID))
          f->MouseMoveAt(Shift(e.motion.state), static_cast<float>(e.motion.x),
                         static_cast<float>(e.motion.y));
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (TForm* f = FormOf(e.button.windowID)) {
          // Any button other than right or middle, extra buttons included, counts as left.
          const TMouseButton b = e.button.button == SDL_BUTTON_RIGHT    ? mbRight
                                 : e.button.button == SDL_BUTTON_MIDDLE ? mbMiddle
                                                                        : mbLeft;
          // The button mask is read from SDL at dispatch time rather than from the event. A click
          // count of 2 or more marks both the press and its release as double.
          TShiftState s = Shift(SDL_GetMouseState(nullptr, nullptr));
          if (e.button.clicks >= 2) s.Include(ssDouble);
          const float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
          if (e.type == SDL_MOUSEBUTTONDOWN)
            f->MouseDownAt(b, s, x, y);
          else
            f->MouseUpAt(b, s, x, y);
        }
        break;
      case SDL_MOUSEWHEEL:
        if (TForm* f = FormOf(e.wheel.windowID)) {
          int x = 0, y = 0;
          SDL_GetMouseState(&x, &y);
          // SDL reports whole wheel steps, so one notch up gives a delta of 120. The pointer
          // position is read from the current mouse state, because the wheel event carries none
          // used here.
          f->MouseWheelAt(Shift(), static_cast<float>(e.wheel.y * 120), static_cast<float>(x),
                          static_cast<float>(y));
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (TForm* f = FormOf(e.key.windowID)) {
          const uint16_t k = KeyCode(e.key.keysym.sym);
          // Keys that KeyCode does not map never reach the form as key events; typed characters
          // come separately through SDL_TEXTINPUT.
          if (k == 0) break;
          if (e.type == SDL_KEYDOWN)
            f->KeyDownIn(k, 0, Shift());
          else
            f->KeyUpIn(k, 0, Shift());
        }
        break;
      case SDL_TEXTINPUT:
        if (TForm* f = FormOf(e.text.windowID)) {
          // One key event per code point of the UTF-8 text.
          const unsigned char* s = reinterpret_cast<const unsigned char*>(e.text.text);
          while (*s) {
            char32_t c = *s++;
            // The lead byte gives the count of continuation bytes. For C3 A9: more is 1, c = C3 &
            // 1F = 03, then (03 << 6) | (A9 & 3F) = E9.
            int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            // 0x3F >> more gives 1F, 0F or 07, which strips the lead bits for 2-, 3- and 4-byte
            // sequences.
            if (more) c &= (0x3F >> more);
            // Stops early at a byte that is not a continuation byte, leaving it to be read as the
            // next lead. A continuation byte met in the lead position is passed on as its own
            // value.
            for (; more > 0 && (*s & 0xC0) == 0x80; --more) c = (c << 6) | (*s++ & 0x3F);
            // Character events carry key 0 and the code point.
            f->KeyDownIn(0, c, Shift());
          }
        }
        break;
      default:
        break;
    }
  }

  uint32_t fWakeEvent = 0;
  std::map<uint32_t, TSDLWindow*> fWindows;
};

// The window opens hidden, centered, resizable and high-DPI aware at the form's rounded size; Show
// makes it visible. Creation failure throws with SDL's message, and registration happens only
// after success.
TSDLWindow::TSDLWindow(TSDLBackend* backend, TForm* form) : fBackend(backend), fForm(form) {
  const int w = std::max(1, static_cast<int>(std::lround(form->Width())));
  const int h = std::max(1, static_cast<int>(std::lround(form->Height())));
  fWin =
      SDL_CreateWindow(form->Caption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w,
                       h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!fWin) throw rtl::EInvalidOperation(std::string("Cannot open a window: ") + SDL_GetError());
  fBackend->Add(SDL_GetWindowID(fWin), this);
}

// Removed from the map before destruction, so Dispatch can no longer find it.
TSDLWindow::~TSDLWindow() {
  fBackend->Remove(SDL_GetWindowID(fWin));
  SDL_DestroyWindow(fWin);
}

}  // namespace

// Returns null when SDL video cannot start or when only a driver that shows nothing is available.
// The hints are set before SDL_Init: one keeps SDL from bypassing the compositor, and the other
// lets a click that focuses a window also reach it.
std::unique_ptr<TBackend> CreateSDLBackend() {
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    SDL_Quit();
    return nullptr;
  }
  // Where no display answers, SDL falls back to drivers that show nothing: a
  // window there would be one nobody can see or close. The headless backend
  // serves that case, unless such a driver was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const bool invisible =
      driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
                 std::strcmp(driver, "evdev") == 0);
  // A driver named in SDL_VIDEODRIVER is accepted even if it shows nothing; an empty variable
  // counts as unset.
  if (invisible && !(asked && *asked)) {
    SDL_Quit();
    return nullptr;
  }
  // Text input is switched on once for the whole program, so SDL_TEXTINPUT events arrive for typed
  // characters.
  SDL_StartTextInput();
  return std::make_unique<TSDLBackend>();
}

}  // namespace ui
