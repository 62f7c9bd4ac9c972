/*
 * Implements forms and the application loop. A TForm opens its backend window only on first Show,
 * paints its control tree into an off-screen Cairo image, and routes client-coordinate mouse and
 * key input through three pointers: hovered, captured and focused. TApplication is a process-wide
 * object that picks a backend and reads each form's JSON description before OnCreate. Its
 * HandleMessage step handles backend events, synchronized and posted procedures, repaints of dirty
 * shown forms, then frees forms closed with caFree. Forms enter Application()->FForms when
 * constructed and leave it when destroyed, so the loop re-checks that list after callbacks that
 * may free forms.
 */
#include "ui/forms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/thread.h"
#include "ui/cairo.h"
#include "ui/canvas.h"
#include "ui/formreader.h"
#include "rtl/rttibuilder.h"

#ifndef QUILLON_SOURCE_FORMS
// An empty default turns off the source-tree folder in FindFormFile, which tests only its first
// character.
#define QUILLON_SOURCE_FORMS ""
#endif

namespace ui {

// --- TForm -------------------------------------------------------------------

RTL_REGISTER(TForm, "ui.Forms") {
  b.property("Caption", &TForm::Caption, &TForm::SetCaption)
      .property("ClientWidth", &TForm::ClientWidth, &TForm::SetClientWidth)
      .property("ClientHeight", &TForm::ClientHeight, &TForm::SetClientHeight)
      .property("Fill", &TForm::Fill, &TForm::SetFill)
      .property("OnCreate", &TForm::OnCreate)
      .property("OnDestroy", &TForm::OnDestroy)
      .property("OnShow", &TForm::OnShow)
      .property("OnHide", &TForm::OnHide)
      .property("OnClose", &TForm::OnClose);
}

// Every form, owned or not, joins the application's form list here; the destructor takes it out
// again.
TForm::TForm(rtl::TComponent* AOwner) : TControl(AOwner) {
  SetSize(640, 480);
  Application()->FForms.push_back(this);
}

TForm::~TForm() {
  // OnDestroy runs while the components still exist; its exceptions are swallowed so the
  // destructor never throws.
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
    }
  }
  DestroyComponents();
  // The components are gone, so these pointers would dangle.
  FHovered = FCaptured = FFocused = nullptr;
  auto& forms = Application()->FForms;
  forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
  // Leaving both lists keeps HandleMessage from painting, or deleting a second time, a form that
  // was freed directly.
  auto& toFree = Application()->FToFree;
  toFree.erase(std::remove(toFree.begin(), toFree.end(), this), toFree.end());
  if (Application()->FMainForm == this) Application()->FMainForm = nullptr;
}

void TForm::SetCaption(const std::string& Value) {
  FCaption = Value;
  if (FWindow) FWindow->SetCaption(Value);
}

void TForm::SetFill(rtl::TAlphaColor Value) {
  if (Value == FFill) return;
  FFill = Value;
  Invalidate();
}

void TForm::LoadFromFile(const std::string& Path) { ReadFormFile(this, Path); }

std::string TForm::FormFileName() const { return ClassName() + ".json"; }

void TForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}

// The caption and size set before the window existed are pushed to it here.
void TForm::EnsureWindow() {
  if (FWindow) return;
  FWindow = Application()->Backend()->CreateWindow(this);
  FWindow->SetCaption(FCaption);
  FWindow->SetClientSize(Width(), Height());
}

void TForm::Show() {
  EnsureWindow();
  if (FShowing) return;
  FShowing = true;
  FWindow->Show();
  // The next HandleMessage then paints the newly shown window.
  FNeedsPaint = true;
  if (OnShow) OnShow(this);
}

void TForm::Hide() {
  if (!FShowing) return;
  FShowing = false;
  if (FWindow) FWindow->Hide();
  if (OnHide) OnHide(this);
}

void TForm::Close() {
  // OnClose may change this default; caMinimize gets the same treatment as caHide. With caFree the
  // form is only queued and deleted at the end of HandleMessage, so the calling handler may still
  // use it.
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) OnClose(this, action);
  if (action == TCloseAction::caNone) return;
  if (Application()->MainForm() == this) Application()->Terminate();
  Hide();
  if (action == TCloseAction::caFree) Application()->FToFree.push_back(this);
}

void TForm::Resize() {
  inherited::Resize();
  if (FWindow) FWindow->SetClientSize(Width(), Height());
  Invalidate();
}

void TForm::ResizeClient(float AWidth, float AHeight) { SetSize(AWidth, AHeight); }

void TForm::Paint(TCanvas& Canvas) { Canvas.Clear(FFill); }

// --- input ---------------------------------------------------------------------

void TForm::UpdateHover(TControl* Target) {
  if (Target == FHovered) return;
  TControl* old = FHovered;
  FHovered = Target;
  if (old) {
    old->SetIsMouseOver(false);
    old->DoMouseLeave();
  }
  // A leave handler may already have changed FHovered; the new target is entered only if it is
  // still the hovered one.
  if (Target && FHovered == Target) {
    Target->SetIsMouseOver(true);
    Target->DoMouseEnter();
  }
}

void TForm::MouseMoveAt(TShiftState Shift, float X, float Y) {
  TControl* target = ObjectAtPoint({X, Y});
  if (FCaptured) {
    // A capturing control gets every move but counts as hovered only while under the pointer:
    // dragging off a pressed button clears its hover, yet it keeps receiving MouseMove.
    UpdateHover(target == FCaptured ? FCaptured : nullptr);
    if (TControl* c = FCaptured) {
      const TPointF p = c->AbsoluteToLocal({X, Y});
      c->MouseMove(Shift, p.X, p.Y);
    }
    return;
  }
  UpdateHover(target);
  // Disabled controls can be hovered but get no moves.
  if (target && target == FHovered && target->AbsoluteEnabled()) {
    const TPointF p = target->AbsoluteToLocal({X, Y});
    target->MouseMove(Shift, p.X, p.Y);
  }
}

void TForm::MouseDownAt(TMouseButton Button, TShiftState Shift, float X, float Y) {
  TControl* target = ObjectAtPoint({X, Y});
  UpdateHover(target);
  if (!target || !target->AbsoluteEnabled()) return;
  // Focus goes to the pressed control or its nearest focusable, enabled ancestor; with none, focus
  // is unchanged.
  for (TControl* c = target; c; c = c->Parent())
    if (c->CanFocus() && c->AbsoluteEnabled()) {
      SetFocused(c);
      break;
    }
  // Focus handlers may have removed the control.
  if (FHovered != target) return;
  // The pressed control keeps the capture until MouseUpAt.
  FCaptured = target;
  const TPointF p = target->AbsoluteToLocal({X, Y});
  target->MouseDown(Button, Shift, p.X, p.Y);
}

void TForm::MouseUpAt(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // The release goes to the capturing control wherever the pointer is; capture is cleared before
  // the handler runs.
  TControl* c = FCaptured ? FCaptured : ObjectAtPoint({X, Y});
  FCaptured = nullptr;
  if (c && c->AbsoluteEnabled()) {
    const TPointF p = c->AbsoluteToLocal({X, Y});
    c->MouseUp(Button, Shift, p.X, p.Y);
  }
  // Recomputed after the release because the capture held hover back from controls under the
  // pointer.
  UpdateHover(ObjectAtPoint({X, Y}));
}

void TForm::MouseWheelAt(TShiftState Shift, float WheelDelta, float X, float Y) {
  bool handled = false;
  // The wheel bubbles from the deepest control up through its parents until one sets handled.
  for (TControl* c = ObjectAtPoint({X, Y}); c && !handled; c = c->Parent())
    c->MouseWheel(Shift, WheelDelta, handled);
}

void TForm::MouseLeaveWindow() {
  if (!FCaptured) UpdateHover(nullptr);
}

void TForm::KeyDownIn(uint16_t Key, char32_t KeyChar, TShiftState Shift) {
  // Tab and Shift+Tab only move the focus and never reach a control.
  if (Key == vk::Tab) {
    FocusNext(Shift.Contains(ssShift));
    return;
  }
  // Keys go to the enabled focused control, else to the form itself.
  TControl* target = FFocused && FFocused->AbsoluteEnabled() ? FFocused : this;
  target->KeyDown(Key, KeyChar, Shift);
}

void TForm::KeyUpIn(uint16_t Key, char32_t KeyChar, TShiftState Shift) {
  TControl* target = FFocused && FFocused->AbsoluteEnabled() ? FFocused : this;
  target->KeyUp(Key, KeyChar, Shift);
}

void TForm::ClickControl(TControl* Control) {
  if (!Control || Control->Root() != this || !Control->IsShown())
    throw rtl::EInvalidOperation("Cannot click a control that is not shown on this form");
  const TRectF r = Control->AbsoluteRect();
  const TPointF c = r.CenterPoint();
  // The move comes first so the control is hovered, which MouseDownAt requires after focusing.
  MouseMoveAt({}, c.X, c.Y);
  MouseDownAt(mbLeft, {ssLeft}, c.X, c.Y);
  MouseUpAt(mbLeft, {}, c.X, c.Y);
}

void TForm::SetFocused(TControl* Value) {
  if (Value == FFocused) return;
  // Requests for controls of another form or that cannot focus are ignored.
  if (Value && (Value->Root() != this || !Value->CanFocus())) return;
  TControl* old = FFocused;
  FFocused = Value;
  if (old) old->DoExit();
  // DoExit may have moved the focus elsewhere; DoEnter is then skipped.
  if (Value && FFocused == Value) Value->DoEnter();
}

void TForm::FocusNext(bool Backward) {
  std::vector<TControl*> order;
  // Depth-first in child order; a hidden or disabled control's whole subtree is skipped, focusable
  // descendants included.
  std::function<void(TControl*)> walk = [&](TControl* c) {
    for (TControl* k : c->Controls()) {
      if (!k->Visible() || !k->Enabled()) continue;
      if (k->CanFocus()) order.push_back(k);
      walk(k);
    }
  };
  walk(this);
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), FFocused);
  size_t i;
  // Without a current focus in the order, forward starts at the first control and backward at the
  // last.
  if (it == order.end())
    i = Backward ? order.size() - 1 : 0;
  else {
    const size_t at = static_cast<size_t>(it - order.begin());
    // Wraps around: with 3 controls and focus at index 0, backward gives (0 + 3 - 1) % 3 = 2 and
    // forward gives 1.
    i = Backward ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
  }
  SetFocused(order[i]);
}

void TForm::ControlLeaving(TControl* Control) {
  auto drop = [Control](TControl*& p) {
    // The leaving control or any descendant is dropped and its flags cleared directly, without
    // leave or exit events.
    if (p && (p == Control || p->IsChildOf(Control))) {
      p->FIsMouseOver = false;
      p->FPressed = false;
      p = nullptr;
    }
  };
  drop(FHovered);
  drop(FCaptured);
  drop(FFocused);
  Invalidate();
}

// --- painting --------------------------------------------------------------------

void TForm::Invalidate() {
  // Invalidations during PaintTo are recorded apart so PaintNow repaints in the same call.
  if (FPainting)
    FInvalidatedInPaint = true;
  else
    FNeedsPaint = true;
}

float TForm::Scale() const { return FWindow ? FWindow->Scale() : 1.0f; }

namespace {
// Device size of the form's image; beyond the limit only the top-left part
// is painted (a huge client size from a description must not stop painting).
constexpr float kMaxImageSide = 16384;
// E.g. 800 logical at scale 1.5 gives 1200 pixels; 20000 at scale 1 gives 16384; zero or negative
// sizes give 1.
int ImageSide(float logical, float scale) {
  const float px = std::ceil(logical * scale);
  return std::max(1, static_cast<int>(std::min(px, kMaxImageSide)));
}
}  // namespace

void TForm::PaintNow() {
  const float s = Scale();
  const int w = ImageSide(Width(), s);
  const int h = ImageSide(Height(), s);
  // A change of size or scale discards the old image.
  if (!FImage || FImage->Width() != w || FImage->Height() != h)
    FImage = std::make_unique<TCairoSurface>(TCairoSurface::CreateImage(w, h));
  // Layout done while painting (controls that size themselves in their paint
  // hooks) may move controls already painted: paint again, a bounded number
  // of times.
  for (int pass = 0; pass < 3; ++pass) {
    FNeedsPaint = false;
    FInvalidatedInPaint = false;
    {
      TCairoContext cr(*FImage);
      // Controls paint in logical units; this maps them to device pixels.
      cairo_scale(cr.handle(), s, s);
      TCanvas canvas(cr.handle(), s);
      // Clears FPainting even when PaintTo throws, so later Invalidate calls set FNeedsPaint
      // again.
      struct Guard {
        bool& f;
        ~Guard() { f = false; }
      } guard{FPainting};
      FPainting = true;
      PaintTo(canvas);
    }
    // After the third pass, invalidations made while painting are dropped.
    if (!FInvalidatedInPaint) break;
  }
  FImage->Flush();
  // A hidden form still gets an up-to-date image, but nothing is presented.
  if (FWindow && FShowing) FWindow->Present(FImage->handle());
}

const TCairoSurface& TForm::Image() {
  const float s = Scale();
  // The size is checked too because a resize or scale change can come without an invalidation.
  if (FNeedsPaint || !FImage || FImage->Width() != ImageSide(Width(), s) ||
      FImage->Height() != ImageSide(Height(), s))
    PaintNow();
  return *FImage;
}

void TForm::SaveScreenshot(const std::string& Path) {
  const TCairoSurface& img = Image();
  // The image is painted first so the PNG fallback is current.
  if (FWindow && FShowing && FWindow->Screenshot(Path)) return;
  img.WritePng(Path);
}

// --- TApplication --------------------------------------------------------------

struct TApplication::TPosted {
  // Post may fill procs from other threads while the main thread drains it.
  std::mutex lock;
  std::deque<std::function<void()>> procs;
};

RTL_REGISTER(TApplication, "ui.Forms") {}

TApplication::TApplication() : FPosted(std::make_unique<TPosted>()) {}

TApplication::~TApplication() = default;

TApplication* Application() {
  static TApplication* app = new TApplication();
  return app;
}

void TApplication::Initialize(TBackendKind Kind) {
  if (FBackend) return;
  if (Kind == TBackendKind::Auto) {
    // QUILLON_UI=headless forces headless; "sdl", or a DISPLAY or WAYLAND_DISPLAY variable,
    // selects SDL.
    const char* env = std::getenv("QUILLON_UI");
    const std::string choice = env ? env : "";
    if (choice == "headless")
      Kind = TBackendKind::Headless;
    else if (choice == "sdl" || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"))
      Kind = TBackendKind::SDL;
    else
      Kind = TBackendKind::Headless;
  }
  if (Kind == TBackendKind::SDL) FBackend = CreateSDLBackend();
  // If no SDL backend was made, headless takes over.
  if (!FBackend) FBackend = CreateHeadlessBackend();
  TBackend* b = FBackend.get();
  // Other threads wake the backend's wait through this hook; Finalize clears it before freeing the
  // backend.
  rtl::SetWakeMainThread([b] { b->Wake(); });
}

TBackend* TApplication::Backend() {
  // Using the application without Initialize gives the headless backend, not Auto.
  if (!FBackend) Initialize(TBackendKind::Headless);
  return FBackend.get();
}

void TApplication::InitializeForm(TForm* Form) {
  const std::string file = Form->FormFileName();
  const std::string path = FindFormFile(file);
  if (path.empty()) throw EFormError(file + ": form description not found");
  Form->LoadFromFile(path);
  // OnCreate runs after the description is read, so bound components exist; a form only becomes
  // main once both succeed.
  Form->DoCreate();
  if (!FMainForm) FMainForm = Form;
}

void TApplication::Run() {
  Backend();
  FTerminated = false;
  if (FMainForm) FMainForm->Show();
  while (!FTerminated && FMainForm && FMainForm->Showing()) HandleMessage(100);
}

void TApplication::ProcessMessages() { HandleMessage(0); }

void TApplication::HandleMessage(int TimeoutMs) {
  TBackend* b = Backend();
  bool dirty = false;
  // Pending paints or posted procedures make the wait non-blocking so the timeout does not delay
  // them.
  for (TForm* f : FForms)
    if (f->Showing() && f->NeedsPaint()) dirty = true;
  {
    std::lock_guard<std::mutex> g(FPosted->lock);
    if (!FPosted->procs.empty()) dirty = true;
  }
  try {
    b->ProcessEvents(dirty ? 0 : TimeoutMs);
  } catch (...) {
    HandleCurrentException();
  }
  for (;;) {
    try {
      // Synchronized calls run until CheckSynchronize reports none; one failing does not stop the
      // rest.
      if (!rtl::CheckSynchronize(0)) break;
    } catch (...) {
      HandleCurrentException();
    }
  }
  RunPosted();
  // Copied because painting runs handlers that may create or free forms; each form is re-checked
  // against the live list.
  const std::vector<TForm*> forms = FForms;
  for (TForm* f : forms) {
    if (std::find(FForms.begin(), FForms.end(), f) == FForms.end()) continue;
    if (f->Showing() && f->NeedsPaint()) {
      try {
        f->PaintNow();
      } catch (...) {
        HandleCurrentException();
      }
    }
  }
  // Freed last so nothing used earlier in this step dangles; the entry is popped before delete
  // because the destructor also searches FToFree.
  while (!FToFree.empty()) {
    TForm* f = FToFree.back();
    FToFree.pop_back();
    delete f;
  }
}

void TApplication::Post(std::function<void()> Proc) {
  {
    std::lock_guard<std::mutex> g(FPosted->lock);
    FPosted->procs.push_back(std::move(Proc));
  }
  if (FBackend) FBackend->Wake();
}

void TApplication::RunPosted() {
  std::deque<std::function<void()>> procs;
  {
    std::lock_guard<std::mutex> g(FPosted->lock);
    // Swapping under the lock lets the procedures run unlocked; anything they Post runs in the
    // next step.
    procs.swap(FPosted->procs);
  }
  for (auto& p : procs) {
    try {
      p();
    } catch (...) {
      HandleCurrentException();
    }
  }
}

void TApplication::Terminate() {
  FTerminated = true;
  // The wake ends a blocking ProcessEvents so Run sees the flag promptly.
  if (FBackend) FBackend->Wake();
}

void TApplication::HandleException(const std::exception& E) {
  // OnException replaces the default report entirely.
  if (OnException) {
    OnException(this, E);
    return;
  }
  try {
    Backend()->ShowMessage(E.what(), FMainForm);
  } catch (...) {
    // If even the message box fails, the text goes to stderr.
    std::fprintf(stderr, "%s\n", E.what());
  }
}

void TApplication::HandleCurrentException() {
  try {
    // Only valid inside a catch block: rethrows the current exception to sort it by type, turning
    // non-standard ones into "unknown error".
    throw;
  } catch (const std::exception& e) {
    HandleException(e);
  } catch (...) {
    HandleException(rtl::Exception("unknown error"));
  }
}

void TApplication::Finalize() {
  DestroyComponents();
  FToFree.clear();
  FMainForm = nullptr;
  // The hook is cleared before the backend is freed so no thread wakes a freed backend.
  rtl::SetWakeMainThread(nullptr);
  FBackend.reset();
}

void TApplication::AddFormPath(const std::string& Dir) { FFormPaths.push_back(Dir); }

std::string TApplication::FindFormFile(const std::string& FileName) const {
  // A name containing a slash is taken as a path and checked as given, without a folder search.
  if (FileName.find('/') != std::string::npos)
    return rtl::FileExists(FileName) ? FileName : std::string();
  std::vector<std::string> dirs = FFormPaths;
  if (const char* env = std::getenv("QUILLON_FORMS")) dirs.emplace_back(env);
  dirs.push_back(rtl::IncludeTrailingPathDelimiter(rtl::ExtractFilePath(rtl::GetExecutablePath())) +
                 "assets/forms");
  if (*QUILLON_SOURCE_FORMS) dirs.emplace_back(QUILLON_SOURCE_FORMS);
  // The first folder holding the file wins; an empty string means not found.
  for (const std::string& d : dirs) {
    const std::string p = rtl::IncludeTrailingPathDelimiter(d) + FileName;
    if (rtl::FileExists(p)) return p;
  }
  return {};
}

// --- Screen ------------------------------------------------------------------------

int TScreen::DisplayCount() {
  return static_cast<int>(Application()->Backend()->Displays().size());
}

TDisplay TScreen::Displays(int Index) {
  const auto all = Application()->Backend()->Displays();
  if (Index < 0 || static_cast<size_t>(Index) >= all.size())
    throw rtl::ERangeError(rtl::SRangeError);
  return all[static_cast<size_t>(Index)];
}

TDisplay TScreen::PrimaryDisplay() {
  const auto all = Application()->Backend()->Displays();
  // The first display marked primary, else the first display, else a default-constructed one when
  // there are none.
  for (const TDisplay& d : all)
    if (d.Primary) return d;
  return all.empty() ? TDisplay{} : all.front();
}

TForm* TScreen::Forms(int Index) {
  const auto& f = Application()->Forms();
  if (Index < 0 || static_cast<size_t>(Index) >= f.size()) throw rtl::ERangeError(rtl::SRangeError);
  return f[static_cast<size_t>(Index)];
}

TScreen* Screen() {
  // Created on first use and never freed, like Application().
  static TScreen* s = new TScreen();
  return s;
}

}  // namespace ui
