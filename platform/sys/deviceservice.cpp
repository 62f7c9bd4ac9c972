/*
 * Answers questions about the running machine from POSIX calls and the os-release file; each
 * static method reads afresh on every call, and the methods share no state. GetDeviceSummary joins
 * uname's kernel fields with the distribution name from ParseOsRelease, which relies on the local
 * Unquote to strip shell quoting. The package methods only read the QUILLON_VERSION macro, which
 * falls back to "0.0.0" when the build does not define it.
 */
#include "sys/deviceservice.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "0.0.0"
#endif

namespace sys {

namespace {

// Value of an os-release assignment: double or single quotes removed,
// backslash escapes inside double quotes resolved.
std::string Unquote(std::string_view v) {
  // Trailing carriage returns and blanks are trimmed first, so a line from a file with CRLF line
  // ends still ends in its closing quote.
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t'))
    v.remove_suffix(1);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'')
    return std::string(v.substr(1, v.size() - 2));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    v = v.substr(1, v.size() - 2);
    for (size_t i = 0; i < v.size(); ++i) {
      // A backslash keeps the character after it, whatever it is: the value "a\"b" becomes a"b. A
      // backslash that is the last character inside the quotes is kept as it stands.
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

}  // namespace

std::string TDeviceService::ParseOsRelease(std::string_view text) {
  std::string pretty, name;
  bool havePretty = false, haveName = false;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    // Only the first PRETTY_NAME and the first NAME count. Keys are matched exactly, so a line
    // with blanks before its key is ignored. A PRETTY_NAME that is present but empty still wins
    // over NAME at the return.
    if (key == "PRETTY_NAME" && !havePretty) {
      pretty = Unquote(line.substr(eq + 1));
      havePretty = true;
    } else if (key == "NAME" && !haveName) {
      name = Unquote(line.substr(eq + 1));
      haveName = true;
    }
  }
  return havePretty ? pretty : name;
}

std::string TDeviceService::GetDeviceName() {
  char buf[256] = {};
  // Passing size - 1 into the zeroed buffer keeps a terminating zero even when the host name is
  // truncated.
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

std::string TDeviceService::GetUsername() {
  char buf[256] = {};
  // getlogin_r fails or gives an empty name when there is no login to report. The password entry
  // of the effective user is tried next, with a 16 KiB scratch buffer for its strings; a failure
  // there falls back to $USER.
  if (getlogin_r(buf, sizeof buf - 1) == 0 && buf[0]) return buf;
  std::vector<char> scratch(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, scratch.data(), scratch.size(), &found) == 0 && found &&
      found->pw_name)
    return found->pw_name;
  const char* env = std::getenv("USER");
  return env ? env : "";
}

std::string TDeviceService::GetDeviceSummary() {
  std::string s;
  utsname u{};
  if (uname(&u) == 0) s = std::string(u.sysname) + " " + u.release + " " + u.machine;
  // Only the first os-release file that opens is used, because the loop breaks even when its text
  // yields no name. A failed uname leaves s empty, and the distribution name then stands alone
  // with no leading blank.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream f(path);
    if (!f) continue;
    std::ostringstream text;
    text << f.rdbuf();
    std::string distro = ParseOsRelease(text.str());
    if (!distro.empty()) s += (s.empty() ? "" : " ") + distro;
    break;
  }
  return s;
}

std::string TDeviceService::GetPackageVersion() { return QUILLON_VERSION; }

std::string TDeviceService::GetPackageBuild() {
  std::string_view v = QUILLON_VERSION;
  for (int dots = 0; dots < 3; ++dots) {
    size_t p = v.find('.');
    if (p == std::string_view::npos) return "0";
    v = v.substr(p + 1);
  }
  return v.empty() ? "0" : std::string(v);
}

}  // namespace sys
