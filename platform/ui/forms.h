// TForm (a window and the root of a control tree), TApplication (start-up,
// form creation, the message loop) and Screen (the displays).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtl/event.h"
#include "rtl/exceptions.h"
#include "rtl/types.h"
#include "ui/backend.h"
#include "ui/control.h"

namespace ui {

class TCairoSurface;

enum class TCloseAction : uint8_t { caNone, caHide, caFree, caMinimize };
RTL_ENUM(TCloseAction, "ui.Forms", caNone, caHide, caFree, caMinimize)
using TCloseEvent = rtl::TEvent<void(rtl::TObject* Sender, TCloseAction& Action)>;

class TForm : public TControl {
  RTL_CLASS(TForm, TControl)
  explicit TForm(rtl::TComponent* AOwner = nullptr);
  ~TForm() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // The client area is the form's own size.
  float ClientWidth() const { return Width(); }
  float ClientHeight() const { return Height(); }
  void SetClientWidth(float Value) { SetWidth(Value); }
  void SetClientHeight(float Value) { SetHeight(Value); }
  rtl::TAlphaColor Fill() const { return FFill; }
  void SetFill(rtl::TAlphaColor Value);

  // Reads the published properties and components from a form description
  // (JSON); raises EFormError naming the file, component and property.
  void LoadFromFile(const std::string& Path);
  // The description file's name, looked up in the form folders: by default
  // the class name with ".json".
  virtual std::string FormFileName() const;
  // Runs OnCreate.
  virtual void DoCreate();

  void Show();
  void Hide();
  // Asks OnClose; caHide hides, caFree frees the form later, caNone keeps it.
  void Close();
  bool Showing() const { return FShowing; }

  // --- input in client coordinates (from the backend, or from code) --------
  void MouseDownAt(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseMoveAt(TShiftState Shift, float X, float Y);
  void MouseUpAt(TMouseButton Button, TShiftState Shift, float X, float Y);
  void MouseWheelAt(TShiftState Shift, float WheelDelta, float X, float Y);
  // The pointer left the window.
  void MouseLeaveWindow();
  void KeyDownIn(uint16_t Key, char32_t KeyChar, TShiftState Shift);
  void KeyUpIn(uint16_t Key, char32_t KeyChar, TShiftState Shift);
  // A click on the centre of a shown control (press and release there).
  void ClickControl(TControl* Control);
  // The window's client area changed size.
  void ResizeClient(float Width, float Height);

  TControl* Hovered() const { return FHovered; }
  TControl* Captured() const { return FCaptured; }
  TControl* Focused() const { return FFocused; }
  void SetFocused(TControl* Value);
  // Moves the focus to the next (or previous) control that can take it.
  void FocusNext(bool Backward = false);

  // --- painting ------------------------------------------------------------
  void Invalidate();
  bool NeedsPaint() const { return FNeedsPaint; }
  // Device pixels per logical pixel of the window (1 without one).
  float Scale() const;
  // Paints the tree into the form's image and shows it in the window.
  void PaintNow();
  // The form's image (painted when out of date), device pixels.
  const TCairoSurface& Image();
  // Writes a PNG of the form: what the window shows where the backend can
  // read it back, else the form's image. Raises EInOutError on failure.
  void SaveScreenshot(const std::string& Path);
  TWindow* Window() const { return FWindow.get(); }

  // Drops every reference to Control and its descendants (hover, capture,
  // focus, popups); called when they leave the tree, hide or are freed.
  void ControlLeaving(TControl* Control);

  rtl::TNotifyEvent OnCreate;
  rtl::TNotifyEvent OnDestroy;
  rtl::TNotifyEvent OnShow;
  rtl::TNotifyEvent OnHide;
  TCloseEvent OnClose;

 protected:
  void Paint(TCanvas& Canvas) override;
  void Resize() override;

 private:
  void EnsureWindow();
  void UpdateHover(TControl* Target);
  std::string FCaption;
  rtl::TAlphaColor FFill = 0xFFF5F5F5u;
  bool FShowing = false;
  bool FNeedsPaint = true;
  bool FPainting = false;
  bool FInvalidatedInPaint = false;
  TControl* FHovered = nullptr;
  TControl* FCaptured = nullptr;
  TControl* FFocused = nullptr;
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<TCairoSurface> FImage;
};

// Errors in a form description: "<file>: <component> (<class>): <what>".
class EFormError : public rtl::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EFormError"; }
};

enum class TBackendKind : uint8_t {
  Auto,  // QUILLON_UI=headless|sdl decides, else SDL when a display opens
  Headless,
  SDL,
};

using TExceptionEvent = rtl::TEvent<void(rtl::TObject* Sender, const std::exception& E)>;

class TApplication : public rtl::TComponent {
  RTL_CLASS(TApplication, rtl::TComponent)
  TApplication();
  ~TApplication() override;

  // Starts the backend; a second call does nothing. Auto falls back to
  // headless when no display can be opened.
  void Initialize(TBackendKind Kind = TBackendKind::Auto);
  TBackend* Backend();
  bool Headless() { return Backend()->Headless(); }

  // Creates a form owned by the application: Ref is set first, then the
  // form description is read and OnCreate runs. The first form becomes the
  // main form. On failure Ref is reset and the form freed.
  template <class T>
  void CreateForm(T*& Ref) {
    T* form = new T(this);
    Ref = form;
    try {
      InitializeForm(form);
    } catch (...) {
      Ref = nullptr;
      delete form;
      throw;
    }
  }
  TForm* MainForm() const { return FMainForm; }
  void SetMainForm(TForm* Value) { FMainForm = Value; }

  // Shows the main form and handles events until it closes or Terminate.
  void Run();
  // Handles the pending events and hand-offs and paints what is out of date.
  void ProcessMessages();
  // One loop step that waits up to TimeoutMs for something to do.
  void HandleMessage(int TimeoutMs);
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // Runs Proc on the main thread's next loop step.
  void Post(std::function<void()> Proc);

  // Handlers' exceptions end here: OnException, else a message box.
  void HandleException(const std::exception& E);
  void HandleCurrentException();
  TExceptionEvent OnException;

  // Frees the forms and stops the backend (the end of the program).
  void Finalize();

  // The form folders searched for description files, in order: those added
  // here, $QUILLON_FORMS, <executable dir>/assets/forms, the source tree's.
  void AddFormPath(const std::string& Dir);
  std::string FindFormFile(const std::string& FileName) const;

  // Every form of the process, in creation order.
  const std::vector<TForm*>& Forms() const { return FForms; }

 private:
  friend class TForm;
  void InitializeForm(TForm* Form);
  void RunPosted();
  std::unique_ptr<TBackend> FBackend;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  std::vector<TForm*> FForms;
  std::vector<TForm*> FToFree;
  std::vector<std::string> FFormPaths;
  struct TPosted;
  std::unique_ptr<TPosted> FPosted;
};

// The process's application object (never freed).
TApplication* Application();

class TScreen {
 public:
  int DisplayCount();
  // Raises ERangeError for an index outside 0 .. DisplayCount - 1.
  TDisplay Displays(int Index);
  TDisplay PrimaryDisplay();
  int FormCount() { return static_cast<int>(Application()->Forms().size()); }
  TForm* Forms(int Index);
};
TScreen* Screen();

// The displays the headless backend reports (default: one primary 1920 x
// 1080 display at scale 1). Windows of the headless backend take the scale of
// the primary display.
void SetHeadlessDisplays(std::vector<TDisplay> Displays);

}  // namespace ui
