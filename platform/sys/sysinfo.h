// The socket stack and the system information components, from Linux
// sources: getifaddrs for the local addresses and the interfaces' hardware
// addresses, /etc/os-release for the operating system, /sys/class/dmi/id for
// the firmware's vendor and models (where readable; empty otherwise).
//
// The components keep what their last Refresh found; their lists are read
// until the next Refresh. A root folder other than "/" (SetRoot) reads the
// files below it instead, so that tests can supply their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/stringlist.h"

namespace sys {

class TSocketStack {
 public:
  TSocketStack() = delete;
  // The host name; empty when it cannot be read.
  static std::string GetHostName();
  // The addresses of the interfaces, IPv4 and IPv6 alike, in the system's
  // interface order, loopback included.
  static std::vector<std::string> GetLocalAddresses();
};

// Addresses, hardware addresses and the logged-on user.
class TSysNetwork {
 public:
  TSysNetwork();
  // The scan mask is accepted for every value; all is read each time.
  void Refresh(uint32_t AScanMask = 0x1FFFFFFF);
  // Addresses of the interfaces that are up and not loopback, IPv4 first.
  rtl::TStringList& IPAddresses() { return *fIPs; }
  // Hardware addresses (AA:BB:CC:DD:EE:FF) of the interfaces that have one.
  rtl::TStringList& MACAddresses() { return *fMACs; }
  const std::string& LoggedOnUser() const { return fUser; }

 private:
  std::unique_ptr<rtl::TStringList> fIPs, fMACs;
  std::string fUser;
};

// Operating system from os-release: NAME, VARIANT (the edition, often absent)
// and VERSION (else VERSION_ID).
class TSysOperatingSystem {
 public:
  void Refresh(uint32_t AScanMask = 0x2000);
  void SetRoot(const std::string& ARoot) { fRoot = ARoot; }
  const std::string& Name() const { return fName; }
  const std::string& Edition() const { return fEdition; }
  const std::string& Version() const { return fVersion; }

  // One value of an os-release text, unquoted; empty when the key is absent.
  static std::string OsReleaseValue(const std::string& text, const std::string& key);

 private:
  std::string fRoot = "/";
  std::string fName, fEdition, fVersion;
};

// Firmware tables as the kernel exports them in /sys/class/dmi/id.
class TSysSMBIOS {
 public:
  void Refresh(uint32_t AScanMask = 0x1FFFFFFF);
  void SetRoot(const std::string& ARoot) { fRoot = ARoot; }
  const std::string& SystemManufacturer() const { return fVendor; }
  const std::string& SystemModel() const { return fModel; }
  const std::string& MainBoardModel() const { return fBoard; }

 private:
  std::string fRoot = "/";
  std::string fVendor, fModel, fBoard;
};

}  // namespace sys
