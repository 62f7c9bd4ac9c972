// TNetHTTPClient: GET over http and https on libcurl, the body streamed to
// the caller as it arrives. One client owns one curl handle; calls on the
// same client must not overlap.
//
//   net::TNetHTTPClient c;
//   c.SetResponseTimeout(2000);
//   rtl::TMemoryStream body;
//   net::THTTPResponse r = c.Get("http://127.0.0.1:8080/a", &body);
//
// Transport failures raise ENetHTTPClientException: a refused or timed-out
// connection, a response that stalls, a body cut short, a URL or redirect
// to a scheme other than http or https, too many redirects. An HTTP status
// of any value is a response, not an error.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/object.h"

namespace rtl {
class TStream;
}

namespace net {

RTL_DECLARE_EXCEPTION(ENetHTTPClientException, rtl::Exception)

struct THTTPResponse {
  int32_t StatusCode = 0;
  std::string StatusText;      // the reason phrase of the final status line
  int64_t ContentLength = -1;  // -1 when the server gave none
  std::string ContentType;
  std::string URL;  // where the response came from, after redirects
};

// Bytes of the body received so far and the announced length (-1 unknown).
using TReceiveDataEvent = std::function<void(int64_t ContentLength, int64_t ReadCount)>;
// Called once the final response's head is in, with the function that reads
// the body into a stream. A body that is not read is dropped with the
// connection.
using TReadBody = std::function<void(rtl::TStream& Dest)>;
using TResponseHandler = std::function<void(const THTTPResponse& Head, const TReadBody& ReadBody)>;

class TNetHTTPClient : public rtl::TObject {
  RTL_CLASS(TNetHTTPClient, rtl::TObject)
  TNetHTTPClient();
  ~TNetHTTPClient() override;

  // Milliseconds. Connection: to open the connection. Send: to hand the
  // request over once connected. Response: the longest wait for the next
  // byte of the response, not a cap on a transfer that keeps flowing.
  int32_t ConnectionTimeout() const { return FConnectionTimeout; }
  void SetConnectionTimeout(int32_t Ms) { FConnectionTimeout = Ms; }
  int32_t SendTimeout() const { return FSendTimeout; }
  void SetSendTimeout(int32_t Ms) { FSendTimeout = Ms; }
  int32_t ResponseTimeout() const { return FResponseTimeout; }
  void SetResponseTimeout(int32_t Ms) { FResponseTimeout = Ms; }
  // Redirects followed, each to the scheme of the URL asked for; 0 follows none.
  int32_t MaxRedirects() const { return FMaxRedirects; }
  void SetMaxRedirects(int32_t N) { FMaxRedirects = N; }
  TReceiveDataEvent OnReceiveData;

  // The whole body into Dest (nullptr drops it).
  THTTPResponse Get(const std::string& URL, rtl::TStream* Dest);
  // The head first, then the body as OnResponse reads it.
  THTTPResponse Get(const std::string& URL, const TResponseHandler& OnResponse);

  // The curl easy handle (CURL*), for options this class does not name.
  void* handle() const;

 private:
  struct TTransfer;
  struct TCurl;
  std::unique_ptr<TCurl> FCurl;
  int32_t FConnectionTimeout = 60000;
  int32_t FSendTimeout = 60000;
  int32_t FResponseTimeout = 60000;
  int32_t FMaxRedirects = 5;
};

// True for a URL whose scheme is http or https (any case).
bool IsHTTPURL(const std::string& URL);

}  // namespace net
