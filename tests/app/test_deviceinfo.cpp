// The device information of a program that starts the UI reads its screen.
#include <gtest/gtest.h>

#include "log/libloginfo.h"
#include "log/liblogtest.logger.h"
#include "ui/forms.h"

TEST(DeviceInformation, DisplaysComeFromTheUIScreen) {
  // Only the headless backend takes its displays from SetHeadlessDisplays; under a real window
  // system the screens would be its own.
  if (!ui::Application()->Backend()->Headless()) GTEST_SKIP() << "a window system answers";
  ui::SetHeadlessDisplays({{0, false, ui::TRectF(0, 0, 1024, 768), ui::TRectF(0, 0, 1024, 768), 1},
                           {1, true, ui::TRectF::FromSize(1024, 0, 2560, 1440),
                            ui::TRectF::FromSize(1024, 0, 2560, 1400), 2}});
  k::tLogInfo info;
  info.GetInfo();
  // The expected values come from the second display, 2560x1440 at scale 2, the one given true,
  // and not from the first.
  EXPECT_EQ(info.SL->Values("DeviceScreenCount"), "2");
  EXPECT_EQ(info.SL->Values("DeviceScreenSize"), "2560x1440");
  EXPECT_EQ(info.SL->Values("DeviceScale"), "2");
  EXPECT_EQ(info.SL->Values("DeviceWidth"), "2560");
  ui::SetHeadlessDisplays(
      {{0, true, ui::TRectF(0, 0, 1920, 1080), ui::TRectF(0, 0, 1920, 1040), 1}});
  // The displays change after GetInfo: GetDeviceScreenSize and the global logInfo read the screen
  // anew.
  EXPECT_EQ(info.GetDeviceScreenSize(), "1920x1080");
  ASSERT_NE(k::logInfo, nullptr);
  EXPECT_EQ(k::logInfo->GetDeviceScreenCount(), 1);
}
