// The window system under the forms: an SDL2 window where a display exists,
// or a headless backend that keeps each form's image off screen. Everything
// above this interface is shared by both.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class TForm;

struct TDisplay {
  int Index = 0;
  bool Primary = false;
  TRectF Bounds;    // in logical pixels
  TRectF WorkArea;  // the part not covered by panels
  float Scale = 1.0f;
};

class TWindow {
 public:
  virtual ~TWindow() = default;
  virtual void SetCaption(const std::string& Caption) = 0;
  // Client size in logical pixels.
  virtual void SetClientSize(float Width, float Height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  // Device pixels per logical pixel.
  virtual float Scale() const = 0;
  // Where the client area's top-left corner is on the screen.
  virtual TPointF ClientOrigin() const { return {}; }
  // Shows the form's freshly painted image (device pixels).
  virtual void Present(cairo_surface_t* Image) = 0;
  // Writes what the window shows as a PNG; false when the backend cannot.
  virtual bool Screenshot(const std::string& Path) { return false; }
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  virtual const char* Name() const = 0;
  virtual bool Headless() const = 0;
  virtual std::unique_ptr<TWindow> CreateWindow(TForm* Form) = 0;
  // Handles the pending input; waits up to TimeoutMs for some when none is
  // pending (serving the threads' hand-offs meanwhile).
  virtual void ProcessEvents(int TimeoutMs) = 0;
  // Ends a wait of ProcessEvents early; any thread.
  virtual void Wake() = 0;
  virtual std::vector<TDisplay> Displays() = 0;
  // A modal message box over Parent (may be null).
  virtual void ShowMessage(const std::string& Text, TForm* Parent) = 0;
};

std::unique_ptr<TBackend> CreateHeadlessBackend();
// nullptr when SDL's video cannot start (no display).
std::unique_ptr<TBackend> CreateSDLBackend();

}  // namespace ui
