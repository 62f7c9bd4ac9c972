/*
 * Gathers network, operating-system and firmware facts for the sysinfo components. TIfAddrs holds
 * the getifaddrs results for the length of one scan, and AddressText turns those results into
 * text. ReadText and ReadLine work together with Under, so a component's root folder redirects
 * every path it reads. Each Refresh overwrites all of its component's fields, so values from an
 * earlier scan never linger; the host and user names come from TDeviceService.
 */
#include "sys/sysinfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "sys/deviceservice.h"

namespace sys {

namespace {

// The text of an address, or empty for a family other than IPv4 and IPv6.
std::string AddressText(const sockaddr* a) {
  // INET6_ADDRSTRLEN is large enough for the text of either family; a failed inet_ntop falls
  // through to the empty result.
  char buf[INET6_ADDRSTRLEN] = {};
  if (a->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    if (inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) return buf;
  } else if (a->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf)) return buf;
  }
  return {};
}

// Owns the list from getifaddrs and frees it when it leaves scope. A failed call leaves list null,
// so the loops over it see no interfaces and return empty results. Copying is deleted so that the
// list is freed only once.
struct TIfAddrs {
  ifaddrs* list = nullptr;
  TIfAddrs() {
    if (getifaddrs(&list) != 0) list = nullptr;
  }
  ~TIfAddrs() {
    if (list) freeifaddrs(list);
  }
  TIfAddrs(const TIfAddrs&) = delete;
  TIfAddrs& operator=(const TIfAddrs&) = delete;
};

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  if (!f) return {};
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The first line of a sysfs file, trailing blanks removed.
std::string ReadLine(const std::string& path) {
  std::string s = ReadText(path);
  const size_t eol = s.find('\n');
  if (eol != std::string::npos) s.resize(eol);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  return s;
}

std::string Under(const std::string& root, const std::string& path) {
  // Joins a test root to an absolute path: root "/tmp/r/" and "/etc/os-release" give
  // "/tmp/r/etc/os-release". An empty root or "/" leaves the path untouched.
  if (root.empty() || root == "/") return path;
  return (root.back() == '/' ? root.substr(0, root.size() - 1) : root) + path;
}

std::string Unquote(std::string v) {
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return v.substr(1, v.size() - 2);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    std::string out;
    for (size_t i = 1; i + 1 < v.size(); ++i) {
      // A backslash escapes the next character only when that character is not the closing quote,
      // so a value that ends in a backslash before its quote keeps the backslash.
      if (v[i] == '\\' && i + 2 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return v;
}

}  // namespace

std::string TSocketStack::GetHostName() { return TDeviceService::GetDeviceName(); }

std::vector<std::string> TSocketStack::GetLocalAddresses() {
  std::vector<std::string> out;
  TIfAddrs ifs;
  for (ifaddrs* i = ifs.list; i; i = i->ifa_next) {
    // Entries without an address are skipped; hardware-address (AF_PACKET) entries give empty text
    // in AddressText and are dropped as well.
    if (!i->ifa_addr) continue;
    std::string text = AddressText(i->ifa_addr);
    if (!text.empty()) out.push_back(std::move(text));
  }
  return out;
}

TSysNetwork::TSysNetwork()
    : fIPs(std::make_unique<rtl::TStringList>()), fMACs(std::make_unique<rtl::TStringList>()) {}

void TSysNetwork::Refresh(uint32_t) {
  // Both lists are cleared first, so each call replaces the results of the previous scan.
  fIPs->Clear();
  fMACs->Clear();
  std::vector<std::string> v4, v6;
  TIfAddrs ifs;
  for (ifaddrs* i = ifs.list; i; i = i->ifa_next) {
    if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = i->ifa_addr->sa_family;
    // Hardware addresses are taken before the IFF_UP test, so interfaces that are down still
    // report theirs. Only 6-byte addresses that are not all zero are kept.
    if (family == AF_PACKET) {
      const auto* ll = reinterpret_cast<const sockaddr_ll*>(i->ifa_addr);
      if (ll->sll_halen != 6) continue;
      bool zero = true;
      for (int b = 0; b < 6; ++b) zero = zero && ll->sll_addr[b] == 0;
      if (zero) continue;
      char mac[18];
      std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", ll->sll_addr[0],
                    ll->sll_addr[1], ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4],
                    ll->sll_addr[5]);
      // Interfaces that share a hardware address produce a single entry.
      if (fMACs->IndexOf(mac) < 0) fMACs->Add(mac);
      continue;
    }
    if (!(i->ifa_flags & IFF_UP)) continue;
    std::string text = AddressText(i->ifa_addr);
    if (text.empty()) continue;
    (family == AF_INET ? v4 : v6).push_back(std::move(text));
  }
  for (const auto& a : v4) fIPs->Add(a);
  for (const auto& a : v6) fIPs->Add(a);
  fUser = TDeviceService::GetUsername();
}

std::string TSysOperatingSystem::OsReleaseValue(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    // The key must end exactly at the '=', so NAME does not match a PRETTY_NAME or NAMEX line; the
    // first matching line wins.
    if (eq == std::string::npos || line.compare(0, eq, key) != 0 || eq != key.size()) continue;
    return Unquote(line.substr(eq + 1));
  }
  return {};
}

void TSysOperatingSystem::Refresh(uint32_t) {
  std::string text = ReadText(Under(fRoot, "/etc/os-release"));
  // The fallback file is read only when the first file is missing or empty.
  if (text.empty()) text = ReadText(Under(fRoot, "/usr/lib/os-release"));
  fName = OsReleaseValue(text, "NAME");
  if (fName.empty()) fName = "Linux";
  fEdition = OsReleaseValue(text, "VARIANT");
  fVersion = OsReleaseValue(text, "VERSION");
  if (fVersion.empty()) fVersion = OsReleaseValue(text, "VERSION_ID");
}

void TSysSMBIOS::Refresh(uint32_t) {
  // The trailing slash lets the file names be appended directly. Each value is read on its own and
  // is empty when its file cannot be read.
  const std::string dir = Under(fRoot, "/sys/class/dmi/id/");
  fVendor = ReadLine(dir + "sys_vendor");
  fModel = ReadLine(dir + "product_name");
  fBoard = ReadLine(dir + "board_name");
}

}  // namespace sys
