/*
 * Saves a URL's body to a local file and reports the result as a status code. dl turns backslashes
 * into '/' and calls GetToFile, which makes missing folders and writes a 200 body through an
 * atomic write. It then logs the outcome and turns any raised exception into -2, keeping the
 * message in flasterror.
 */
#include "util/libdl.h"

#include <algorithm>

#include "log/liblogtest.logger.h"
#include "rtl/files.h"
#include "rtl/rttibuilder.h"
#include "rtl/stream.h"

namespace k {

RTL_REGISTER(tDL, "libdl") { b.readonly("lastfile", &tDL::lastfile); }

net::THTTPResponse GetToFile(net::TNetHTTPClient& client, const std::string& aurl,
                             const std::string& fn, bool makeFolders) {
  return client.Get(aurl, [&](const net::THTTPResponse& head, const net::TReadBody& readBody) {
    // Any other status, or an empty name, returns before the body is read, so no file is touched.
    if (head.StatusCode != 200 || fn.empty()) return;
    if (makeFolders) {
      const std::string dir = rtl::ExtractFileDir(fn);
      if (!dir.empty() && !rtl::DirectoryExists(dir) && !rtl::ForceDirectories(dir))
        throw rtl::EInOutError("Cannot create directory " + dir);
    }
    rtl::WriteFileAtomically(fn, [&](rtl::TStream& s) { readBody(s); });
  });
}

tDL::tDL() : hdown(std::make_unique<net::TNetHTTPClient>()) {
  hdown->SetConnectionTimeout(2000);
  hdown->SetSendTimeout(2000);
  hdown->SetResponseTimeout(2000);
}

tDL::~tDL() = default;

int32_t tDL::dl(const std::string& aurl, const std::string& localfn) {
  std::string fn = localfn;
  std::replace(fn.begin(), fn.end(), '\\', '/');
  // Cleared first so that lasterror reflects only this call.
  flasterror.clear();
  try {
    wisp().Send("Downloading from... " + aurl + " to " + fn, kNormal);
    const net::THTTPResponse r = GetToFile(*hdown, aurl, fn, true);
    if (r.StatusCode == 200) {
      if (!fn.empty()) {
        wisp().Send("Downloaded " + aurl, fn, kNormal);
        flastfile = fn;
      }
      return 200;
    }
    wisp().error(aurl + " - " + r.StatusText, r.StatusCode, kError);
    return r.StatusCode;
  } catch (const std::exception& e) {
    flasterror = e.what();
    wisp().error(std::string(e.what()), kError);
    return -2;
  }
}

void libdlInitialization() {
  rtl::RegisterClass<tDL>();
  // A repeated start-up keeps the first instance.
  if (!dl) dl = new tDL();  // lives until the process ends
}

}  // namespace k
