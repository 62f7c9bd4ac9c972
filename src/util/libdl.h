// Unit libdl: tDL fetches one URL over HTTP into a local file and reports
// through its logger. dl is the process-wide instance (created at the unit's
// start-up).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "log/liblogtest.fwd.h"
#include "net/httpclient.h"
#include "rtl/object.h"
#include "rtl/rtti.h"

namespace k {

// GETs aurl with client. On status 200 with a file name the body streams into
// a temporary file beside fn (its folder chain made first when makeFolders),
// which replaces fn only once the transfer is complete; any other status
// drops the body and leaves fn alone. Transport and file errors raise, and
// then fn is untouched too. An empty fn saves nothing.
net::THTTPResponse GetToFile(net::TNetHTTPClient& client, const std::string& aurl,
                             const std::string& fn, bool makeFolders);

class tDL : public rtl::TObject {
  RTL_CLASS(tDL, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }

  // The client with connection, send and response time-outs of 2000 ms.
  tDL();
  ~tDL() override;

  // The status code, or -2 when an error was raised (its message logged).
  int32_t dl(const std::string& aurl, const std::string& localfn);

  // The local name of the last successful save ("/" separators).
  const std::string& lastfile() const { return flastfile; }
  // The message of the last error that gave -2; empty after a call without one.
  const std::string& lasterror() const { return flasterror; }

  std::unique_ptr<net::TNetHTTPClient> hdown;

 private:
  std::string flastfile;
  std::string flasterror;
};

inline tDL* dl = nullptr;

// Unit start-up (row 22).
void libdlInitialization();

}  // namespace k
