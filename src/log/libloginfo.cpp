/*
 * Gathers facts about the device and the running program through published getters, turns them
 * into JSON with kj and into name=value lines, and plugs this into the logger's hooks at start-up.
 * GetInfo holds a recursive lock while it refreshes the three system components, builds Json and
 * then parses it back to fill SL; a failure is recorded in ParseError instead of being raised. The
 * hooks run each refresh on the main thread and read SL under the same lock. Displays come from a
 * replaceable source, with one built-in default display.
 */
#include "log/libloginfo.h"

#include "json/k.json.h"

#include <cmath>

#include "log/liblogtest.logger.h"
#include "log/libnetutils.h"
#include "rtl/files.h"
#include "rtl/jsondoc.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "rtl/thread.h"
#include "sys/deviceservice.h"

namespace k {

using namespace rtl;

// The names given here become the JSON keys, and so the left side of each SL line; writes go to
// the F fields.
RTL_REGISTER(tLogInfo, "libloginfo") {
  b.property("DeviceID", &tLogInfo::GetDeviceID, &tLogInfo::FDeviceID)
      .property("DeviceHostName", &tLogInfo::GetDeviceHostName, &tLogInfo::FDeviceHostName)
      .property("DeviceMAC", &tLogInfo::GetDeviceMac, &tLogInfo::FDeviceMAC)
      .property("DeviceName", &tLogInfo::GetDeviceName, &tLogInfo::FDeviceName)
      .property("DeviceOS", &tLogInfo::GetDeviceOS, &tLogInfo::FDeviceOS)
      .property("DeviceOSVersion", &tLogInfo::GetDeviceOSVersion, &tLogInfo::FDeviceOSVersion)
      .property("DevPlatform", &tLogInfo::GetDevPlatform, &tLogInfo::FDevPlatform)
      .property("DeviceIP", &tLogInfo::GetDeviceIP, &tLogInfo::FDeviceIP)
      .property("DeviceIPs", &tLogInfo::GetDeviceIPs, &tLogInfo::FDeviceIPs)
      .property("DeviceBattery", &tLogInfo::GetDeviceBattery, &tLogInfo::FDeviceBattery)
      .property("DeviceModel", &tLogInfo::GetDeviceModel, &tLogInfo::FDeviceModel)
      .property("DeviceVendor", &tLogInfo::GetDeviceVendor, &tLogInfo::FDeviceVendor)
      .property("DeviceUser", &tLogInfo::GetDeviceUser, &tLogInfo::FDeviceUser)
      .property("AppName", &tLogInfo::GetAppName, &tLogInfo::FAppName)
      .property("AppEXE", &tLogInfo::GetAppEXE, &tLogInfo::FAppEXE)
      .property("AppVer", &tLogInfo::GetAppVer, &tLogInfo::FAppVer)
      .property("DeviceScreenCount", &tLogInfo::GetDeviceScreenCount, &tLogInfo::FDeviceScreenCount)
      .property("DeviceScreenSize", &tLogInfo::GetDeviceScreenSize, &tLogInfo::FDeviceScreenSize)
      .property("DeviceScale", &tLogInfo::GetDeviceScale, &tLogInfo::FDeviceScale)
      .property("DeviceWidth", &tLogInfo::GetDeviceWidth, &tLogInfo::FDeviceWidth)
      .property("DeviceHeight", &tLogInfo::GetDeviceHeight, &tLogInfo::FDeviceHeight);
}

namespace {

// Runs f and, when it raises a std::exception, returns that exception's message as the value. One
// failing source, such as a missing first IP address, then puts text into its own property instead
// of ending the whole JSON build; exceptions of any other type still propagate.
template <class F>
std::string OrFailureText(F f) {
  try {
    return f();
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

// The three components are created once here and refreshed by every DoGetInfo.
tLogInfo::tLogInfo()
    : SysNetwork(std::make_unique<sys::TSysNetwork>()),
      SysOS(std::make_unique<sys::TSysOperatingSystem>()),
      SysBios(std::make_unique<sys::TSysSMBIOS>()) {}

tLogInfo::~tLogInfo() = default;

void tLogInfo::GetInfo() {
  std::lock_guard<std::recursive_mutex> g(fLock);
  // Cleared first, so a refresh that succeeds leaves no message behind from an earlier failure.
  ParseError.clear();
  try {
    DoGetInfo();
    // Set only after DoGetInfo returns; after a failure the flag keeps its old value, so GetInfoIf
    // tries again, and Json and SL keep whatever DoGetInfo had reached.
    Fgotinfo = true;
  } catch (const std::exception& e) {
    ParseError = e.what();
    // An exception with an empty message still leaves a nonempty ParseError, so an empty
    // ParseError means the last refresh succeeded.
    if (ParseError.empty()) ParseError = "GetInfo failed";
  }
}

void tLogInfo::DoGetInfo() {
  // Refreshed before kj reads the getters, because several getters read from these components.
  SysBios->Refresh(0x1FFFFFFF);
  SysNetwork->Refresh(0x1FFFFFFF);
  SysOS->Refresh(0x2000);
  Json = kj(this);
  // SL is created on the first refresh; until then InfoLines returns an empty string.
  if (!SL) SL = std::make_unique<TStringList>();
  SL->Clear();
  // The lines are rebuilt from the parsed Json rather than from the getters, so they carry the
  // same keys in the object's pair order.
  TJSONValuePtr v = TJSONValue::Parse(Json);
  auto* o = As<TJSONObject>(v.get());
  if (!o) throw EInvalidCast("The device information is not a JSON object");
  for (int i = 0; i < o->Count(); ++i) {
    TJSONPair* p = o->Pairs(i);
    std::string line = p->JsonString()->Value() + "=" + p->JsonValue()->Value();
    // Removes every double quote anywhere in the line, including quotes inside values.
    std::erase(line, '"');
    SL->Add(line);
  }
}

void tLogInfo::GetInfoIf() {
  std::lock_guard<std::recursive_mutex> g(fLock);
  // The mutex is recursive because GetInfo takes the same lock again inside this one.
  if (!Fgotinfo) GetInfo();
}

std::string tLogInfo::InfoLines() {
  std::lock_guard<std::recursive_mutex> g(fLock);
  std::string out;
  if (SL)
    for (int i = 0; i < SL->Count(); ++i) out += SL->Get(i) + "\r\n";
  return out;
}

namespace {
TDisplaySource& DisplaySource() {
  // Never deleted, so the source can still be reached during shutdown.
  static auto* source = new TDisplaySource();
  return *source;
}
}  // namespace

void SetDisplaySource(TDisplaySource ASource) { DisplaySource() = std::move(ASource); }

std::vector<ui::TDisplay> InfoDisplays() {
  // An empty function falls through to the default, while a set source's result is returned as is,
  // even when it is empty.
  if (DisplaySource()) return DisplaySource()();
  return {ui::TDisplay{0, true, ui::TRectF(0, 0, 1920, 1080), ui::TRectF(0, 0, 1920, 1040), 1.0f}};
}

ui::TDisplay tLogInfo::GetPrimaryDisplay() const {
  const std::vector<ui::TDisplay> all = InfoDisplays();
  // Example: displays A (not primary), B (primary) and C (primary) give C; with none primary they
  // give A; an empty list gives a default-built TDisplay.
  ui::TDisplay result = all.empty() ? ui::TDisplay{} : all.front();
  for (const ui::TDisplay& d : all)
    if (d.Primary) result = d;
  return result;
}

// DeviceID and DeviceBattery are always empty, and DeviceOS and DevPlatform are fixed text.
std::string tLogInfo::GetDeviceID() { return {}; }
std::string tLogInfo::GetDeviceHostName() { return tnw::GetHostName(); }
std::string tLogInfo::GetDeviceMac() {
  return OrFailureText([&] { return SysNetwork->MACAddresses().Get(0); });
}
std::string tLogInfo::GetDeviceName() { return sys::TDeviceService::GetDeviceName(); }
std::string tLogInfo::GetDeviceOS() { return "Linux"; }
std::string tLogInfo::GetDeviceOSVersion() {
  return SysOS->Name() + " - " + SysOS->Edition() + " - " + SysOS->Version();
}
std::string tLogInfo::GetDevPlatform() { return "UI"; }
std::string tLogInfo::GetDeviceIP() {
  return OrFailureText([&] { return SysNetwork->IPAddresses().Get(0); });
}
std::string tLogInfo::GetDeviceIPs() {
  return OrFailureText([&] { return SysNetwork->IPAddresses().CommaText(); });
}
std::string tLogInfo::GetDeviceBattery() { return {}; }
std::string tLogInfo::GetDeviceModel() {
  return SysBios->SystemModel() + " - " + SysBios->MainBoardModel();
}
std::string tLogInfo::GetDeviceVendor() { return SysBios->SystemManufacturer(); }
std::string tLogInfo::GetDeviceUser() { return SysNetwork->LoggedOnUser(); }
std::string tLogInfo::GetAppName() {
  // Example: an executable "viewer.bin" gives AppEXE "viewer.bin" and AppName "viewer".
  return ChangeFileExt(ExtractFileName(GetExecutablePath()), "");
}
std::string tLogInfo::GetAppEXE() { return ExtractFileName(GetExecutablePath()); }
std::string tLogInfo::GetAppVer() {
  return sys::TDeviceService::GetPackageBuild() + " - " + sys::TDeviceService::GetPackageVersion();
}
// With the default source this is 1.
int32_t tLogInfo::GetDeviceScreenCount() { return static_cast<int32_t>(InfoDisplays().size()); }
std::string tLogInfo::GetDeviceScreenSize() {
  const ui::TDisplay d = GetPrimaryDisplay();
  // With the default display this gives 1920 and 1080, each formatted by FloatToStr and joined by
  // "x".
  return FloatToStr(d.Bounds.Width()) + "x" + FloatToStr(d.Bounds.Height());
}
std::string tLogInfo::GetDeviceScale() { return FloatToStr(GetPrimaryDisplay().Scale); }
int32_t tLogInfo::GetDeviceWidth() {
  // trunc drops the fraction, so a width of 1919.6 gives 1919.
  return static_cast<int32_t>(std::trunc(GetPrimaryDisplay().Bounds.Width()));
}
int32_t tLogInfo::GetDeviceHeight() {
  return static_cast<int32_t>(std::trunc(GetPrimaryDisplay().Bounds.Height()));
}

// --- the logger's side -------------------------------------------------------------

namespace {

// The information is gathered on the main thread: the screen belongs to the
// UI, and the JSON operations are single-threaded. The broker client's thread
// hands the refresh over and, when nobody serves it, keeps the lines it has.
void OnMainThread(const std::function<void()>& f) {
  // On the main thread f runs directly; otherwise the call waits up to the timeout, and if the
  // main thread does not serve it, f never runs.
  if (TThread::IsMainThread())
    f();
  else
    TThread::TrySynchronize(nullptr, f, TThread::SynchronizeTimeout());
}

std::string InfoLinesHook() {
  // Even after a missed synchronize this returns whatever SL already held, which may be empty.
  OnMainThread([] { logInfo->GetInfoIf(); });
  return logInfo->InfoLines();
}

std::string NewInfoHook() {
  std::string json;
  // ran tells a timeout apart from a refresh that ran, which matters because GetInfo never raises.
  bool ran = false;
  OnMainThread([&] {
    logInfo->GetInfo();
    // Copied on the main thread, still under the refresh just made; after a failed refresh this is
    // whatever Json held.
    json = logInfo->Json;
    ran = true;
  });
  if (!ran)
    throw EThread("The device information was not refreshed: the main thread did not answer");
  return json;
}

}  // namespace

void libloginfoInitialization() {
  RegisterClass<tLogInfo>();
  LogTestHooks.CreateInfo = [] { return new tLogInfo(); };
  LogTestHooks.InfoLines = &InfoLinesHook;
  LogTestHooks.InfoJson = &NewInfoHook;
}

}  // namespace k
