// Unit libnetutils: network functions without state. The host name, the local
// addresses, and an address's /24 network expanded to its 254 hosts.
#pragma once

#include <memory>
#include <string>

#include "log/liblogtest.fwd.h"
#include "rtl/object.h"
#include "rtl/stringlist.h"

namespace k {

class tnw : public rtl::TObject {
  RTL_CLASS(tnw, rtl::TObject)
  static std::string GetHostName();
  // The stack's local addresses, IPv4 and IPv6, in the stack's order.
  static std::unique_ptr<rtl::TStringList> GetIPNew();
  // The local addresses without empty entries, 127.0.0.1 and 0.0.0.0; with
  // adot0 each IPv4 address as its network (dot0). Addresses that have no
  // four dotted parts (IPv6) pass unchanged.
  static std::unique_ptr<rtl::TStringList> getips(bool adot0);
  // Appends each address of getips(adot0) to alist, a network (IsRange) as
  // its 254 hosts.
  static void GetAll(bool adot0, rtl::TStrings& alist);
  // ChopLast(arange) + "." + n for n = 1 .. 254.
  static std::unique_ptr<rtl::TStringList> GetRange(const std::string& arange);
  // The last two characters are ".0".
  static bool IsRange(const std::string& aip);
  // The fourth dotted part replaced by "0"; fewer than four parts raise
  // EStringListError.
  static std::string dot0(const std::string& aip);
  // The fourth dotted part dropped; fewer than four parts raise EStringListError.
  static std::string ChopLast(const std::string& aip);
};

}  // namespace k
