// The application loop on the headless backend: hand-offs from threads,
// posted work, handlers' exceptions, message boxes, the debug log, Screen.
#include <gtest/gtest.h>

#include <atomic>

#include "rtl/thread.h"
#include "ui/dialogs.h"
#include "ui/forms.h"
#include "ui/log.h"
#include "ui/stdctrls.h"

namespace {

using namespace ui;

// Installs a heap form as main form and restores the previous one at the end, so later tests see
// the application's own main form. Run blocks this thread until the worker's queued Close ends the
// loop. The Synchronize lambda records whether hand-offs execute on the main thread.
TEST(App, RunServesSynchronizeAndEndsWhenTheMainFormCloses) {
  ASSERT_TRUE(Application()->Headless());
  auto* form = new TForm();
  form->SetSize(100, 100);
  TForm* previous = Application()->MainForm();
  Application()->SetMainForm(form);
  std::atomic<bool> ranOnMain{false};
  std::thread worker([&] {
    rtl::TThread::Synchronize(nullptr, [&] { ranOnMain = rtl::TThread::IsMainThread(); });
    rtl::TThread::Queue(nullptr, [form] { form->Close(); });
  });
  Application()->Run();  // returns once the queued Close ran
  worker.join();
  EXPECT_TRUE(ranOnMain);
  EXPECT_FALSE(form->Showing());
  EXPECT_TRUE(Application()->Terminated());
  delete form;
  Application()->SetMainForm(previous);
}

// One ProcessMessages both runs the posted lambda and paints the newly shown form once, as counted
// through the OnBeforeDraw hook.
TEST(App, ProcessMessagesRunsPostedWorkAndPaintsShownForms) {
  TForm form;
  form.SetSize(50, 50);
  form.Show();
  int painted = 0;
  form.OnBeforeDraw = TBeforeDrawEvent::FromFunction(
      [&](rtl::TObject*, TCanvas*, const TRectF&, bool&) { ++painted; });
  int ran = 0;
  Application()->Post([&] { ++ran; });
  Application()->ProcessMessages();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(painted, 1);
  Application()->ProcessMessages();
  EXPECT_EQ(painted, 1);  // nothing changed, nothing painted
  form.Hide();
}

TEST(App, HandlerExceptionsGoToTheApplication) {
  std::string seen;
  Application()->OnException = TExceptionEvent::FromFunction(
      [&](rtl::TObject*, const std::exception& e) { seen = e.what(); });
  Application()->Post([] { throw rtl::EConvertError("bad input"); });
  Application()->ProcessMessages();
  EXPECT_EQ(seen, "bad input");
  // With OnException cleared, the next exception takes the default path: a message box, which on
  // the headless backend is the message and a newline on standard error.
  Application()->OnException.Clear();

  // Without a handler: a message box, which is a line on standard error here.
  testing::internal::CaptureStderr();
  Application()->Post([] { throw std::runtime_error("boom"); });
  Application()->ProcessMessages();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "boom\n");
}

TEST(App, ShowMessageAndLogWriteLinesToStandardError) {
  testing::internal::CaptureStderr();
  ShowMessage("Hello");
  Log::d("plain");
  Log::d("%s = %d", "x", 42);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Hello\nplain\nx = 42\n");
}

// The first display lies left of the origin at -1280, and the primary is found by its flag, not by
// being index 0. Index 2 is past the count and raises ERangeError, and an empty list is refused.
// The last call restores a single 1920x1080 primary for later tests.
TEST(App, ScreenListsTheDisplays) {
  SetHeadlessDisplays(
      {TDisplay{0, false, TRectF(-1280, 0, 0, 1024), TRectF(-1280, 0, 0, 1000), 1.0f},
       TDisplay{1, true, TRectF(0, 0, 2560, 1440), TRectF(0, 0, 2560, 1400), 1.5f}});
  EXPECT_EQ(Screen()->DisplayCount(), 2);
  EXPECT_EQ(Screen()->Displays(0).Bounds.Left, -1280);
  EXPECT_FALSE(Screen()->Displays(0).Primary);
  EXPECT_EQ(Screen()->PrimaryDisplay().Index, 1);
  EXPECT_EQ(Screen()->PrimaryDisplay().Scale, 1.5f);
  EXPECT_THROW(Screen()->Displays(2), rtl::ERangeError);
  EXPECT_THROW(SetHeadlessDisplays({}), rtl::EArgumentException);
  SetHeadlessDisplays(
      {TDisplay{0, true, TRectF(0, 0, 1920, 1080), TRectF(0, 0, 1920, 1040), 1.0f}});
}

// caNone from OnClose keeps the form showing. caFree hides it at once, but it leaves
// Application()->Forms() only after the next ProcessMessages, which is why the test never deletes
// form itself.
TEST(App, CloseActionsAndFreeingLater) {
  auto* form = new TForm();
  form->Show();
  form->OnClose =
      TCloseEvent::FromFunction([](rtl::TObject*, TCloseAction& a) { a = TCloseAction::caNone; });
  form->Close();
  EXPECT_TRUE(form->Showing());
  form->OnClose =
      TCloseEvent::FromFunction([](rtl::TObject*, TCloseAction& a) { a = TCloseAction::caFree; });
  const size_t before = Application()->Forms().size();
  form->Close();
  EXPECT_FALSE(form->Showing());
  Application()->ProcessMessages();
  EXPECT_EQ(Application()->Forms().size(), before - 1);
}

}  // namespace
