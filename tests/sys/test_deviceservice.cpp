/*
 * Checks the device service's static queries: os-release parsing as a pure function over text,
 * then host name, user name and summary against the running system, then the fixed package version
 * and build strings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "sys/deviceservice.h"

using sys::TDeviceService;

// An empty PRETTY_NAME still wins over a later NAME. A value whose opening quote is never closed
// keeps that quote. Text without a usable pair gives an empty result.
TEST(DeviceService, OsReleasePrettyNameWinsOverName) {
  struct Row {
    const char* text;
    const char* expected;
  } rows[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION_ID=39\n", "Fedora"},
      {"PRETTY_NAME='Single quoted'\r\n", "Single quoted"},
      {"PRETTY_NAME=\"Esc \\\"q\\\" \\\\ done\"", "Esc \"q\" \\ done"},
      {"PRETTY_NAME=\"\"\nNAME=Other", ""},
      {"# comment\nno equals here\n\n", ""},
      {"PRETTY_NAME=\"unclosed", "\"unclosed"},
      {"", ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(TDeviceService::ParseOsRelease(r.text), r.expected) << r.text;
}

TEST(DeviceService, NamesComeFromTheSystem) {
  char host[256] = {};
  // Passing one less than the buffer keeps its last byte zero, so the string stays terminated even
  // if the name is truncated.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(TDeviceService::GetDeviceName(), host);
  EXPECT_FALSE(TDeviceService::GetUsername().empty());
  EXPECT_EQ(TDeviceService::GetDeviceSummary().rfind("Linux ", 0), 0u)
      << TDeviceService::GetDeviceSummary();
}

TEST(DeviceService, PackageVersionIsTheProjectVersion) {
  EXPECT_EQ(TDeviceService::GetPackageVersion(), "0.1.0");
  EXPECT_EQ(TDeviceService::GetPackageBuild(), "0");
}
