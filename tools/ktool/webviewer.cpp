// The viewer's web page. Everything the page shows comes from here as JSON
// and is put into the page as text by its script, never as markup.
#include "webviewer.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "webassets.h"

namespace ktool {

using json = nlohmann::ordered_json;

namespace {

// Wall-clock milliseconds since the epoch, as stored in firstSeen and lastSeen.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Lowercase hex, two characters per byte.
std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// 24 random bytes give 48 hex characters. A token is made once per TImpl and lasts as long as the
// server.
std::string NewToken() {
  std::random_device rd;
  std::string bytes;
  for (int i = 0; i < 24; ++i) bytes.push_back(static_cast<char>(rd() & 0xFF));
  return HexOf(bytes);
}

// Compares without stopping at the first difference, so that the time taken
// tells nothing about the token.
bool SameToken(const std::string& a, const std::string& b) {
  // A length mismatch returns at once. Only the contents are compared without early exit.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Every differing bit of every pair stays set in diff, whatever the position of the first
  // mismatch.
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Both the bare and the bracketed forms are accepted. ParseHostPort strips brackets, but a host
// given in other ways may still carry them.
bool IsLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

bool IsWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

// A host of digits, dots and colons only: an address, not a name, so not
// something a DNS rebinding can point at this server.
bool IsAddressLiteral(const std::string& host) {
  if (host.empty()) return false;
  for (char c : host)
    if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '[' ||
          c == ']'))
      return false;
  return host.find_first_of(".:") != std::string::npos;
}

// Per-identity statistics for /api/clients. They are updated only by OnRecord and OnBadMessage,
// under the mutex m.
struct TClient {
  std::string peer;  // the identity in hex
  std::string app, clientId;
  int64_t pid = 0;
  int64_t firstSeen = 0, lastSeen = 0;
  uint64_t records = 0, bad = 0;
  // Incremented by Enter records (level 4) and decremented by Exit records (level 5). It is never
  // allowed below 0.
  int depth = 0;  // method nesting
};

}  // namespace

struct TWebViewer::TImpl {
  // A keep of 0 becomes 1, so the newest record is always kept.
  explicit TImpl(size_t keepCount) : keep(keepCount ? keepCount : 1) {}

  const size_t keep;
  std::string token = NewToken();
  std::string host;
  // After Start this is the port actually bound, including one chosen for port 0. Refusal compares
  // the Host header against it.
  int port = 0;
  httplib::Server server;
  std::thread thread;
  // Set by Stop, and read by the streaming loops so that they end.
  std::atomic<bool> stopping{false};

  // The mutex m guards history, nextSeq, dropped, clients and commands. changed is signalled when
  // a record is added and when the server stops.
  std::mutex m;
  std::condition_variable changed;
  // Sequence numbers run without gaps, with the oldest entry at the front. Each entry holds the
  // record already dumped to text.
  std::deque<std::pair<uint64_t, std::string>> history;  // (sequence, JSON)
  uint64_t nextSeq = 1;
  uint64_t dropped = 0;
  std::map<std::string, TClient> clients;  // by identity
  std::vector<TWebCommand> commands;

  std::string Refusal(const httplib::Request& req) const;
  void Routes();
  bool Stream(uint64_t since, httplib::DataSink& sink);
};

// Why a request is refused, or empty when it may go on: the token, the Host
// header (against DNS rebinding) and the origin of the request.
std::string TWebViewer::TImpl::Refusal(const httplib::Request& req) const {
  // The Host header must carry an explicit port equal to the bound one. A Host without a port
  // fails ParseHostPort, because the host text is not digits.
  const std::string hostHeader = req.get_header_value("Host");
  std::string h;
  int p = 0;
  if (!ParseHostPort(hostHeader, h, p) || p != port) return "unexpected Host header";
  const bool hostOk =
      h == host || (IsLoopback(host) && IsLoopback(h)) || (IsWildcard(host) && IsAddressLiteral(h));
  if (!hostOk) return "unexpected Host header";
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    if (origin != "http://" + hostHeader) return "cross-origin request";
  }
  const std::string site = req.get_header_value("Sec-Fetch-Site");
  // A missing header is allowed for clients that do not send it. "none" is what a browser sends
  // for an address typed by the user.
  if (!site.empty() && site != "same-origin" && site != "none") return "cross-origin request";
  std::string given = req.get_param_value("token");
  // A non-empty query parameter takes precedence over the header.
  if (given.empty()) given = req.get_header_value("X-Quillon-Token");
  if (!SameToken(given, token)) return "missing or wrong token";
  return {};
}

// Writes the records after since as one event per batch; waits for new ones
// while the page stays. False ends the stream.
bool TWebViewer::TImpl::Stream(uint64_t since, httplib::DataSink& sink) {
  // next is the first sequence number not yet sent to this page.
  uint64_t next = since + 1;
  bool first = true;
  while (!stopping && sink.is_writable()) {
    std::string out;
    {
      std::unique_lock<std::mutex> lock(m);
      // The first pass never waits, so the state event goes out at once. Later passes wait up to
      // 10 s for a record numbered next or higher.
      if (!first && (history.empty() || history.back().first < next))
        changed.wait_for(lock, std::chrono::seconds(10));
      if (stopping) return false;
      // With an empty history, the oldest kept record is taken to be the next one to come.
      const uint64_t firstKept = history.empty() ? nextSeq : history.front().first;
      // Example: keep 100 after 250 records leaves 151 to 250 in history. A page asking since 0
      // gets a state event, and next jumps from 1 to 151.
      if (first || next < firstKept) {
        json state = {{"keep", keep}, {"dropped", dropped}, {"first", firstKept}};
        out += "event: state\ndata: " + Dump(state) + "\n\n";
        if (next < firstKept) next = firstKept;
        first = false;
      }
      if (!history.empty() && history.back().first >= next) {
        // Records are in sequence order without gaps: the first to send is at
        // next - firstKept.
        size_t i = static_cast<size_t>(next - firstKept);
        std::string batch = "[";
        size_t n = 0;
        // At most 5000 records go in one event. The rest go out on the next pass without waiting,
        // because history.back() is still at least next.
        for (; i < history.size() && n < 5000; ++i, ++n) {
          if (n) batch += ",";
          batch += history[i].second;
          next = history[i].first + 1;
        }
        batch += "]";
        // The id is the last sequence number sent. The browser returns it as Last-Event-ID on
        // reconnect, so the stream resumes right after it.
        out += "id: " + std::to_string(next - 1) + "\ndata: " + batch + "\n\n";
      }
    }
    // An event-stream comment line. It keeps idle connections open and lets a failed write end the
    // loop.
    if (out.empty()) out = ": still here\n\n";
    if (!sink.write(out.data(), out.size())) return false;
  }
  return false;
}

void TWebViewer::TImpl::Routes() {
  // Requests carry a command at most.
  server.set_payload_max_length(64 * 1024);
  // This handler runs before every route, static files included. No path is served without the
  // Host, origin and token checks, and the headers are set on refusals too.
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
                   "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; "
                   "form-action 'none'");
    const std::string why = Refusal(req);
    if (why.empty()) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("Forbidden: " + why + "\n", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  // Only the index page gets the token substituted, so its script can send the token with its
  // requests.
  auto asset = [this](const char* body, const char* type, bool withToken) {
    return [this, body, type, withToken](const httplib::Request&, httplib::Response& res) {
      std::string text = body;
      if (withToken) {
        const std::string mark = "{{TOKEN}}";
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
          text.replace(at, mark.size(), token);
      }
      res.set_content(text, type);
    };
  };
  server.Get("/", asset(kWebIndexHtml, "text/html; charset=utf-8", true));
  server.Get("/app.js", asset(kWebAppJs, "text/javascript; charset=utf-8", false));
  server.Get("/app.css", asset(kWebAppCss, "text/css; charset=utf-8", false));
  server.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    uint64_t since = 0;
    // Last-Event-ID, which the browser sends on reconnect, takes precedence over ?since. A value
    // that does not parse becomes 0, which means all kept history.
    std::string from = req.get_header_value("Last-Event-ID");
    if (from.empty()) from = req.get_param_value("since");
    try {
      since = from.empty() ? 0 : std::stoull(from);
    } catch (...) {
      since = 0;
    }
    // Asks a proxy in front, such as nginx, not to buffer the stream.
    res.set_header("X-Accel-Buffering", "no");
    // httplib calls Stream on its own thread, and Stream loops until the page goes away or the
    // server stops.
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, since](size_t, httplib::DataSink& sink) { return Stream(since, sink); });
  });
  server.Get("/api/clients", [this](const httplib::Request&, httplib::Response& res) {
    json list = json::array();
    {
      std::lock_guard<std::mutex> lock(m);
      for (const auto& [id, c] : clients)
        list.push_back({{"peer", c.peer},
                        {"app", c.app},
                        {"pid", c.pid},
                        {"clientId", c.clientId},
                        {"firstSeen", c.firstSeen},
                        {"lastSeen", c.lastSeen},
                        {"records", c.records},
                        {"bad", c.bad}});
    }
    res.set_content(Dump(list), "application/json");
  });
  server.Post("/api/ask", [this](const httplib::Request& req, httplib::Response& res) {
    // JSON only: a form on another site cannot send this type without a
    // preflight the server does not answer.
    if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      res.status = 415;
      res.set_content("expected application/json\n", "text/plain");
      return;
    }
    // Invalid JSON gives a discarded value instead of an exception.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body["peer"].is_string() ||
        !body["ask"].is_string()) {
      res.status = 400;
      res.set_content("expected {\"peer\": ..., \"ask\": ...}\n", "text/plain");
      return;
    }
    const std::string ask = body["ask"].get<std::string>();
    // The same words AskCommand accepts. An ask that passes here is never dropped by the viewer
    // loop.
    const bool known = ask == "alive" || ask == "info" || ask == "watches" || ask == "memory" ||
                       ask == "cmd" || ask.rfind("cmd ", 0) == 0;
    if (!known) {
      res.status = 400;
      res.set_content("unknown command (alive, info, cmd TEXT, watches, memory)\n", "text/plain");
      return;
    }
    std::lock_guard<std::mutex> lock(m);
    // The page names a client by its hex peer. The command is queued under the raw identity, and
    // the viewer loop sends it on its next pass, hence 202.
    for (const auto& [id, c] : clients)
      if (c.peer == body["peer"].get<std::string>()) {
        commands.push_back({id, ask});
        res.status = 202;
        res.set_content("{}", "application/json");
        return;
      }
    res.status = 404;
    res.set_content("no such client\n", "text/plain");
  });
}

TWebViewer::TWebViewer(size_t keep) : d(std::make_unique<TImpl>(keep)) {}

TWebViewer::~TWebViewer() { Stop(); }

bool TWebViewer::ParseHostPort(const std::string& text, std::string& host, int& port) {
  std::string portText = text;
  host = "127.0.0.1";
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return false;
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
    host = text.substr(0, colon);
    portText = text.substr(colon + 1);
    if (host.empty() || host.find(':') != std::string::npos) return false;
  }
  if (portText.empty() || portText.size() > 5 ||
      portText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  // The port text is at most five digits, so stoi cannot overflow. Anything above 65535 fails the
  // check below.
  port = std::stoi(portText);
  return port <= 65535;
}

bool TWebViewer::Start(const std::string& hostPort, std::string& error) {
  if (!ParseHostPort(hostPort, d->host, d->port)) {
    error = "'" + hostPort + "' is not [HOST:]PORT";
    return false;
  }
  // After brackets are stripped, a colon in the host can only mean an IPv6 address.
  if (d->host.find(':') != std::string::npos) d->server.set_address_family(AF_INET6);
  // Routes are added before binding, so no request can arrive before they exist.
  d->Routes();
  if (d->port == 0) {
    // A negative result means failure. Both failures are folded into port 0, so the one check
    // below covers them.
    d->port = d->server.bind_to_any_port(d->host);
    if (d->port < 0) d->port = 0;
  } else if (!d->server.bind_to_port(d->host, d->port)) {
    d->port = 0;
  }
  if (d->port == 0) {
    error = "cannot listen on '" + hostPort + "'";
    return false;
  }
  // listen_after_bind blocks until server.stop() is called in Stop.
  d->thread = std::thread([this] { d->server.listen_after_bind(); });
  return true;
}

void TWebViewer::Stop() {
  // A thread that was never started or was already joined makes this return early. Stop can
  // therefore run more than once, and the destructor calls it.
  if (!d->thread.joinable()) return;
  // Streams waiting in wait_for are woken before the server is stopped, so their handler threads
  // can return and the join does not hang.
  d->stopping = true;
  d->changed.notify_all();
  d->server.stop();
  d->thread.join();
}

std::string TWebViewer::Url() const {
  const std::string host = d->host.find(':') != std::string::npos ? "[" + d->host + "]" : d->host;
  return "http://" + (IsWildcard(d->host) ? std::string("127.0.0.1") : host) + ":" +
         std::to_string(d->port) + "/?token=" + d->token;
}

void TWebViewer::OnRecord(const std::string& identity, json record, bool reply) {
  std::lock_guard<std::mutex> lock(d->m);
  // operator[] creates the entry the first time an identity sends a record.
  TClient& c = d->clients[identity];
  const int64_t now = NowMs();
  if (c.peer.empty()) {
    c.peer = HexOf(identity);
    c.firstSeen = now;
  }
  c.lastSeen = now;
  // A missing key keeps the previous value.
  c.app = record.value("app", c.app);
  c.pid = record.value("pid", c.pid);
  c.clientId = record.value("clientId", c.clientId);
  record["peer"] = c.peer;
  record["kind"] = reply ? "reply" : "record";
  if (!reply) {
    ++c.records;
    // Method exits close the nesting their entry opened.
    const int level = record.value("levelCode", 0);
    // Exit decrements before depth is stored, and Enter increments after. Example: Enter at 0,
    // inner record at 1, Exit at 0.
    if (level == 5 && c.depth > 0) --c.depth;
    record["depth"] = c.depth;
    if (level == 4) ++c.depth;
  }
  record["seq"] = d->nextSeq;
  d->history.emplace_back(d->nextSeq++, Dump(record));
  // The oldest records are dropped until at most keep remain, and each drop is counted in dropped
  // for the state event.
  while (d->history.size() > d->keep) {
    d->history.pop_front();
    ++d->dropped;
  }
  // Wakes every stream waiting for this record.
  d->changed.notify_all();
}

void TWebViewer::OnBadMessage(const std::string& identity) {
  std::lock_guard<std::mutex> lock(d->m);
  TClient& c = d->clients[identity];
  if (c.peer.empty()) {
    c.peer = HexOf(identity);
    c.firstSeen = NowMs();
  }
  c.lastSeen = NowMs();
  ++c.bad;
}

// The swap hands over everything queued and leaves the queue empty, all under one lock.
std::vector<TWebCommand> TWebViewer::TakeCommands() {
  std::lock_guard<std::mutex> lock(d->m);
  std::vector<TWebCommand> out;
  out.swap(d->commands);
  return out;
}

}  // namespace ktool
