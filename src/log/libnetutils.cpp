/*
 * Reads the host name and the local addresses from the socket stack and derives dotted address
 * strings from them. Parts and Join split an address at its dots and put it back together. dot0
 * and ChopLast edit the part at index 3. GetAll chains getips, IsRange and GetRange, so each
 * address that ends in ".0" is expanded into its hosts .1 to .254.
 */
#include "log/libnetutils.h"

#include "rtl/rttibuilder.h"
#include "sys/sysinfo.h"

namespace k {

using namespace rtl;

RTL_REGISTER(tnw, "libnetutils") {}

namespace {

// aip split at "." only, empty parts kept.
std::unique_ptr<TStringList> Parts(const std::string& aip) {
  auto sl = std::make_unique<TStringList>();
  size_t start = 0;
  for (;;) {
    const size_t dot = aip.find('.', start);
    sl->Add(aip.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return sl;
}

std::string Join(const TStringList& sl) {
  std::string out;
  for (int i = 0; i < sl.Count(); ++i) out += (i ? "." : "") + sl.Get(i);
  return out;
}

}  // namespace

std::string tnw::GetHostName() { return sys::TSocketStack::GetHostName(); }

std::unique_ptr<TStringList> tnw::GetIPNew() {
  auto sl = std::make_unique<TStringList>();
  for (const auto& a : sys::TSocketStack::GetLocalAddresses()) sl->Add(a);
  return sl;
}

std::unique_ptr<TStringList> tnw::getips(bool adot0) {
  auto result = std::make_unique<TStringList>();
  for (const auto& a : sys::TSocketStack::GetLocalAddresses()) {
    // Empty entries, loopback and the unspecified address are dropped before any rewriting or
    // expansion.
    if (a.empty() || a == "127.0.0.1" || a == "0.0.0.0") continue;
    // dot0 of an IPv6 address would raise and lose every address after it.
    result->Add(adot0 && Parts(a)->Count() >= 4 ? dot0(a) : a);
  }
  return result;
}

void tnw::GetAll(bool adot0, TStrings& alist) {
  const std::unique_ptr<TStringList> ips = getips(adot0);
  for (int i = 0; i < ips->Count(); ++i) {
    const std::string a = ips->Get(i);
    // Any address ending in ".0" is expanded, including one that getips returned without adot0.
    if (IsRange(a))
      alist.AddStrings(GetRange(a).get());
    else
      alist.Add(a);
  }
}

std::unique_ptr<TStringList> tnw::GetRange(const std::string& arange) {
  const std::string p = ChopLast(arange);
  auto sl = std::make_unique<TStringList>();
  for (int n = 1; n <= 254; ++n) sl->Add(p + "." + std::to_string(n));
  return sl;
}

bool tnw::IsRange(const std::string& aip) {
  return aip.size() >= 2 && aip.compare(aip.size() - 2, 2, ".0") == 0;
}

std::string tnw::dot0(const std::string& aip) {
  std::unique_ptr<TStringList> sl = Parts(aip);
  sl->Put(3, "0");
  return Join(*sl);
}

std::string tnw::ChopLast(const std::string& aip) {
  std::unique_ptr<TStringList> sl = Parts(aip);
  // Only the part at index 3 is removed, so a fifth part would stay in the result.
  sl->Delete(3);
  return Join(*sl);
}

}  // namespace k
