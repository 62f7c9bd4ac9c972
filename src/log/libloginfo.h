// Unit libloginfo: what the log viewer is told about this machine and this
// program. Each published property is computed by its getter on every read;
// GetInfo turns them into JSON (Json) and into name=value lines (SL).
//
// GetInfo may be asked for from the broker client's thread (the viewer's
// "init" command builds the info string there); a lock keeps one refresh at a
// time, and InfoLines gives a consistent copy of SL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/liblogtest.fwd.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"
#include "sys/sysinfo.h"
#include "ui/backend.h"

namespace k {

// Where the displays come from. A program that starts the UI framework
// installs its screen (the real displays where a window system runs);
// without it there is one default display, as on the headless backend:
// primary, 1920 x 1080 at scale 1. Null restores the default.
using TDisplaySource = std::function<std::vector<ui::TDisplay>()>;
void SetDisplaySource(TDisplaySource ASource);
std::vector<ui::TDisplay> InfoDisplays();

class tLogInfo : public rtl::TObject {
  RTL_CLASS(tLogInfo, rtl::TObject)
  tLogInfo();
  ~tLogInfo() override;

  // Refreshes the components and rebuilds Json and SL; never raises (the
  // message of a failure goes to ParseError).
  void GetInfo();
  // GetInfo unless it has already completed once.
  void GetInfoIf();
  // The last display flagged primary; the first display when none is, and
  // an empty one when there are none.
  ui::TDisplay GetPrimaryDisplay() const;
  bool gotinfo() const { return Fgotinfo; }
  // SL's lines, each ending in CRLF, read under the lock.
  std::string InfoLines();

  std::string GetDeviceID();
  std::string GetDeviceHostName();
  std::string GetDeviceMac();
  std::string GetDeviceName();
  std::string GetDeviceOS();
  std::string GetDeviceOSVersion();
  std::string GetDevPlatform();
  std::string GetDeviceIP();
  std::string GetDeviceIPs();
  std::string GetDeviceBattery();
  std::string GetDeviceModel();
  std::string GetDeviceVendor();
  std::string GetDeviceUser();
  std::string GetAppName();
  std::string GetAppEXE();
  std::string GetAppVer();
  int32_t GetDeviceScreenCount();
  std::string GetDeviceScreenSize();
  std::string GetDeviceScale();
  int32_t GetDeviceWidth();
  int32_t GetDeviceHeight();

  std::unique_ptr<sys::TSysNetwork> SysNetwork;
  std::unique_ptr<sys::TSysOperatingSystem> SysOS;
  std::unique_ptr<sys::TSysSMBIOS> SysBios;
  std::string Json;
  std::unique_ptr<rtl::TStringList> SL;
  std::string ParseError;

  // Write targets of the published properties; never read.
  std::string FDeviceID, FDeviceName, FDeviceOS, FDeviceOSVersion, FDevPlatform, FDeviceIP,
      FDeviceIPs, FDeviceBattery, FDeviceModel, FDeviceVendor, FDeviceUser, FAppName, FAppEXE,
      FAppVer;
  int32_t FDeviceScreenCount = 0;
  std::string FDeviceScreenSize, FDeviceScale;
  int32_t FDeviceWidth = 0, FDeviceHeight = 0;
  std::string FDeviceMAC, FDeviceHostName;

 private:
  void DoGetInfo();

  bool Fgotinfo = false;
  std::recursive_mutex fLock;
};

// Unit start-up (row 20): installs the way the logger creates and reads the
// device information (created by row 21, before the logger registry).
void libloginfoInitialization();

}  // namespace k
