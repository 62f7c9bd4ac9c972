/*
 * Runs an HTTP GET on libcurl's multi interface, so that the transfer can be driven in steps. Each
 * Get builds a TTransfer around the client's single easy handle: Start configures the handle and
 * adds it, Drive polls until the transfer ends or pauses, Check turns a callback exception or a
 * curl error into ENetHTTPClientException, and Head reads the status and headers back from curl.
 * In the handler form, OnWrite pauses at the first body data because no sink is set yet; this
 * hands over the head, and ReadBody then sets the sink, resumes and drives to the end. Stall
 * time-outs are measured here from lastActivity.
 */
#include "net/httpclient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <exception>
#include <mutex>

#include "rtl/rttibuilder.h"
#include "rtl/stream.h"

namespace net {

RTL_REGISTER(TNetHTTPClient, "System.Net.HttpClientComponent") {}

namespace {

using Clock = std::chrono::steady_clock;

void GlobalInit() {
  static std::once_flag once;
  // call_once makes the global init run once, before the first easy handle is created, even when
  // clients are built on several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string LowerScheme(const std::string& url) {
  const size_t colon = url.find("://");
  // Without "://" the scheme is empty, which IsHTTPURL and Start treat as not http.
  if (colon == std::string::npos) return {};
  std::string s = url.substr(0, colon);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct TMultiOwner {
  CURLM* m = curl_multi_init();
  ~TMultiOwner() {
    if (m) curl_multi_cleanup(m);
  }
};

}  // namespace

bool IsHTTPURL(const std::string& URL) {
  const std::string s = LowerScheme(URL);
  return s == "http" || s == "https";
}

struct TNetHTTPClient::TCurl {
  CURL* easy = nullptr;
  TCurl() {
    GlobalInit();
    easy = curl_easy_init();
    if (!easy) throw ENetHTTPClientException("Cannot create an HTTP client");
  }
  ~TCurl() { curl_easy_cleanup(easy); }
};

// One GET on the multi interface, so that the head can be handed over before
// the body and a stall is seen within a fraction of the response time-out.
struct TNetHTTPClient::TTransfer {
  TNetHTTPClient& owner;
  CURL* easy;
  TMultiOwner multi;
  bool added = false;
  rtl::TStream* sink = nullptr;
  bool discard = false;  // body dropped, not paused
  // Set by OnWrite when it refuses data; Drive stops while it is set, and ReadBody clears it.
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::exception_ptr raised;
  std::string statusText;
  int64_t received = 0;
  // Reset by each callback, on connect and on resume; Drive measures the stall limits from it.
  Clock::time_point lastActivity = Clock::now();
  bool connected = false;
  char errbuf[CURL_ERROR_SIZE] = {};

  TTransfer(TNetHTTPClient& o, CURL* e) : owner(o), easy(e) {}
  ~TTransfer() {
    if (added) curl_multi_remove_handle(multi.m, easy);
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t len = size * n;
    t->lastActivity = Clock::now();
    std::string line(data, len);
    // Only status lines are parsed, so after redirects the last one, that of the final response,
    // remains. Example: "HTTP/1.1 404 Not Found" has blanks at 8 and 12, giving "Not Found";
    // "HTTP/2 200" has no second blank, giving "".
    if (line.rfind("HTTP/", 0) == 0) {
      // "HTTP/1.1 404 Not Found\r\n": the reason is after the second blank.
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
      const size_t a = line.find(' ');
      const size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
      t->statusText = b == std::string::npos ? "" : line.substr(b + 1);
    }
    return len;
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<TTransfer*>(user);
    const size_t len = size * n;
    t->lastActivity = Clock::now();
    // No sink and no discard means the handler form before ReadBody: pausing makes curl keep this
    // data and stop, which ends Drive with the head complete.
    if (!t->sink && !t->discard) {
      t->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    try {
      if (t->sink) t->sink->WriteBuffer(data, static_cast<int64_t>(len));
      t->received += static_cast<int64_t>(len);
      if (t->owner.OnReceiveData) t->owner.OnReceiveData(t->ContentLength(), t->received);
    } catch (...) {
      // The exception is kept and rethrown by Check after curl reports the aborted transfer, so it
      // never unwinds through curl's C frames.
      t->raised = std::current_exception();
      return 0;  // aborts with CURLE_WRITE_ERROR
    }
    return len;
  }

  int64_t ContentLength() const {
    curl_off_t cl = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    return cl;
  }

  void Start(const std::string& url) {
    const std::string scheme = LowerScheme(url);
    if (scheme != "http" && scheme != "https")
      throw ENetHTTPClientException("Unsupported URL scheme: " + url);
    // Drops the options of any earlier Get, including those a caller set through handle().
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects may go only to the scheme asked for, so an https request cannot be redirected to
    // plain http.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, scheme.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, owner.FMaxRedirects > 0 ? 1L : 0L);
    // A negative FMaxRedirects counts as 0.
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(std::max(owner.FMaxRedirects, 0)));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(owner.FConnectionTimeout));
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TTransfer::OnWrite);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    if (curl_multi_add_handle(multi.m, easy) != CURLM_OK)
      throw ENetHTTPClientException("Cannot start the request for " + url);
    added = true;
    lastActivity = Clock::now();
  }

  // Runs the transfer until it ends or pauses for want of a sink.
  void Drive() {
    while (!done && !paused) {
      int running = 0;
      if (curl_multi_perform(multi.m, &running) != CURLM_OK)
        throw ENetHTTPClientException("The HTTP transfer failed");
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi.m, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          done = true;
          result = msg->data.result;
        }
      }
      // Leaves before the time-out check, so a finished or paused transfer is never reported as
      // stalled.
      if (done || paused) break;
      if (!connected) {
        curl_off_t t = 0;
        curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &t);
        // The connect time stays 0 until the connection is up; the stall clock starts only then,
        // because connecting has curl's own time-out.
        if (t > 0) {
          connected = true;
          lastActivity = Clock::now();
        }
      }
      // The connection time-out is curl's. Once connected, the request must
      // go out within the send time-out and then no byte may take longer
      // than the response time-out.
      if (connected) {
        long sent = 0;
        curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &sent);
        // The request size stays 0 until the request has gone out, which picks the limit. Example:
        // with a send limit of 60000 and a response limit of 2000, once the request is sent, 2000
        // ms without a callback raises "No response within 2000 ms".
        const int32_t limit = sent > 0 ? owner.FResponseTimeout : owner.FSendTimeout;
        if (Clock::now() - lastActivity >= std::chrono::milliseconds(limit))
          throw ENetHTTPClientException(
              std::string(sent > 0 ? "No response within " : "Request not sent within ") +
              std::to_string(limit) + " ms");
      }
      // Waits up to 50 ms for socket activity, so a stall is caught within about 50 ms of its
      // limit.
      curl_multi_poll(multi.m, nullptr, 0, 50, nullptr);
    }
  }

  void Check() {
    if (raised) std::rethrow_exception(raised);
    if (done && result != CURLE_OK) {
      // errbuf holds curl's detailed message when curl wrote one; otherwise the generic text for
      // the code is used.
      std::string m = errbuf[0] ? errbuf : curl_easy_strerror(result);
      throw ENetHTTPClientException(m);
    }
  }

  THTTPResponse Head() const {
    THTTPResponse r;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    r.StatusCode = static_cast<int32_t>(code);
    r.StatusText = statusText;
    r.ContentLength = ContentLength();
    char* ct = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) r.ContentType = ct;
    char* eff = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) r.URL = eff;
    return r;
  }

  void ReadBody(rtl::TStream* dest) {
    sink = dest;
    // A null dest drops the rest of the body instead of pausing again.
    discard = dest == nullptr;
    if (paused) {
      paused = false;
      lastActivity = Clock::now();
      curl_easy_pause(easy, CURLPAUSE_CONT);  // hands the held data over first
    }
    Drive();
    Check();
  }
};

TNetHTTPClient::TNetHTTPClient() : FCurl(std::make_unique<TCurl>()) {}
TNetHTTPClient::~TNetHTTPClient() = default;

void* TNetHTTPClient::handle() const { return FCurl->easy; }

THTTPResponse TNetHTTPClient::Get(const std::string& URL, const TResponseHandler& OnResponse) {
  TTransfer t(*this, FCurl->easy);
  t.Start(URL);
  // With no sink set, this returns once the transfer ends or once the first body data pauses it.
  t.Drive();
  t.Check();
  THTTPResponse head = t.Head();
  bool read = false;
  if (OnResponse)
    OnResponse(head, [&](rtl::TStream& dest) {
      if (read) throw ENetHTTPClientException("The body was read already");
      read = true;
      t.ReadBody(&dest);
    });
  // If OnResponse read no body, t's destructor removes the paused handle from its multi handle,
  // dropping the rest of the response.
  return head;
}

THTTPResponse TNetHTTPClient::Get(const std::string& URL, rtl::TStream* Dest) {
  TTransfer t(*this, FCurl->easy);
  t.Start(URL);
  // Set before Drive so that OnWrite never pauses in this form.
  t.sink = Dest;
  t.discard = Dest == nullptr;
  t.Drive();
  t.Check();
  return t.Head();
}

}  // namespace net
