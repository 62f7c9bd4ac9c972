// The device service: names of this machine and its user, a one-line summary
// of the system, and the package build and version of the program. Linux
// sources: the host name, the login name, uname and /etc/os-release.
#pragma once

#include <string>
#include <string_view>

namespace sys {

class TDeviceService {
 public:
  TDeviceService() = delete;

  // The host name; empty when it cannot be read.
  static std::string GetDeviceName();
  // The login name, else the name of the effective user, else $USER.
  static std::string GetUsername();
  // "Linux 6.1.0-18-amd64 x86_64 Debian GNU/Linux 12 (bookworm)": kernel
  // name, release and machine, then the distribution's pretty name.
  static std::string GetDeviceSummary();
  // The project's version, "0.1.0", and its build number (the fourth part
  // of the version, "0" when there is none).
  static std::string GetPackageVersion();
  static std::string GetPackageBuild();

  // The PRETTY_NAME of an os-release text (NAME when it has none), with its
  // shell quoting removed; empty when neither is present.
  static std::string ParseOsRelease(std::string_view text);
};

}  // namespace sys
