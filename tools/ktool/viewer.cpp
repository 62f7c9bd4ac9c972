// ktool viewer: a development broker and log viewer in one. It binds a ROUTER
// socket, checks every message's checksum, prints every record, and sends the
// --ask commands to the first client that speaks.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <iomanip>
#include <limits>
#include <memory>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <zmq.hpp>
#include <zmq_addon.hpp>

#include "broker/brokermessage.h"
#include "cloudlog/k.CloudLogging.h"
#include "ktool.h"
#include "rtl/datetime.h"
#include "rtl/stringlist.h"
#include "rtl/sysutils.h"
#include "webviewer.h"

namespace ktool {

namespace {

using k::TkLogMessageProtocol;
using json = nlohmann::ordered_json;

// Options parsed by CLI11 in AddViewerCommands and read by RunViewer once parsing is done. The
// defaults here are what `capture_default_str` shows in the help text.
struct TViewerOptions {
  std::string bind = "tcp://127.0.0.1:7337";
  std::vector<std::string> asks;
  // A value of 0 means no limit. Only lines actually printed count: records that pass the filters,
  // and replies. Records hidden by --level, --class or --app do not count.
  int count = 0;
  // Seconds measured on the steady clock from the start of the receive loop. The check runs once
  // per loop pass, and a pass waits at most 20 ms in poll, so the viewer stops shortly after the
  // limit, not exactly at it.
  double timeout = 0;
  bool jsonl = false;
  // Filters: records below this level, or of other classes or programs, are
  // not shown (replies always are).
  std::string level;
  // An empty list lets every class or program through. Several values act as alternatives: a
  // record passes if it matches any one of them.
  std::vector<std::string> classes, apps;
  // --http: the web page's [HOST:]PORT, and how many records it keeps.
  std::string http;
  // Only used when --http is given. The web page keeps this many records, and older ones are
  // dropped from the front.
  size_t keep = 100000;
  // The default is 1 << 20 = 1048576 bytes. The limit applies to the inflated text for compressed
  // formats and to the raw bytes for the others.
  size_t maxPayload = 1 << 20;  // --max-payload: bytes shown per record
};

// A payload is inflated and counted up to this size and no further.
constexpr uint64_t kCountLimit = uint64_t(1) << 30;

// Maps codes 0 to 5 to names, for example 4 to "Enter". Any other code, including a negative one,
// gives "?" rather than reading outside the table.
const char* LevelName(int32_t level) {
  static const char* names[] = {"Info", "FYI", "Warning", "Error", "Enter", "Exit"};
  return level >= 0 && level <= 5 ? names[level] : "?";
}

// The names for QD7 and REQINIT are "cmd" and "info", the same words --ask and the web page
// accept. Any format not listed gives "unknown".
const char* FormatName(int32_t f) {
  switch (f) {
    case k::KLOG_FORMAT_NONE:
      return "none";
    case k::KLOG_FORMAT_TSTRINGS:
      return "strings";
    case k::KLOG_FORMAT_MEMORY:
      return "memory";
    case k::KLOG_FORMAT_OBJECT:
      return "object";
    case k::KLOG_FORMAT_CONNECTED:
      return "connected";
    case k::KLOG_FORMAT_MEMORY_USAGE:
      return "memory-usage";
    case k::KLOG_FORMAT_LIVE_WATCHES:
      return "live-watches";
    case k::KLOG_FORMAT_QD7:
      return "cmd";
    case k::KLOG_FORMAT_REQINIT:
      return "info";
    case k::KLOG_FORMAT_ALIVE:
      return "alive";
  }
  return "unknown";
}

// If the value does not decode as a date and time, the raw number is printed instead. Otherwise
// the output has fixed widths down to milliseconds.
std::string TimeText(double t) {
  int y, mo, d, h, mi, s, ms;
  if (!rtl::TryDecodeDateTime(rtl::TDateTime(t), y, mo, d, h, mi, s, ms)) return rtl::FloatToStr(t);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
  return buf;
}

// ISO 8601 with the local zone's offset, as the record's time stamp is local:
// 2026-12-13T04:20:01.123+01:00.
std::string IsoTimeText(double t) {
  int y, mo, d, h, mi, s, ms;
  if (!rtl::TryDecodeDateTime(rtl::TDateTime(t), y, mo, d, h, mi, s, ms)) return rtl::FloatToStr(t);
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // With -1, mktime decides whether daylight saving applies at that local time. The offset printed
  // is therefore the one in force when the record was written, not the one in force now.
  tm.tm_isdst = -1;
  long offset = 0;
  const std::time_t when = std::mktime(&tm);
  std::tm local{};
  // If mktime cannot place the time, the offset stays 0 and "+00:00" is printed.
  if (when != -1 && localtime_r(&when, &local)) offset = local.tm_gmtoff;
  const char sign = offset < 0 ? '-' : '+';
  offset = offset < 0 ? -offset : offset;
  char buf[48];
  // Worked example: an offset of 19800 s gives 19800/3600 = 5 and 19800/60%60 = 330%60 = 30,
  // printed as "+05:30". An offset of -12600 s gives the sign '-', then 3 and 210%60 = 30, printed
  // as "-03:30".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", y, mo, d, h, mi,
                s, ms, sign, offset / 3600, offset / 60 % 60);
  return buf;
}

// The client id exactly, as the shortest text that reads back to the same double.
std::string ClientIdText(double id) {
  char buf[32];
  // With no format or precision given, to_chars writes the shortest text that reads back to the
  // same double. That text fits well within 32 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, id);
  return std::string(buf, r.ptr);
}

// Returns 0 to 3 by severity, or -1 for any other name. --level is checked by IsMember, so Shown
// only ever sees names that are found here.
int LevelRank(const std::string& name) {
  static const char* const names[] = {"info", "fyi", "warning", "error"};
  for (int i = 0; i < 4; ++i)
    if (name == names[i]) return i;
  return -1;
}

// Whether a record passes the --level, --class and --app filters. Method
// entry and exit marks (4, 5) count as Info.
bool Shown(const TViewerOptions& o, const TkLogMessageProtocol& r) {
  if (!o.level.empty()) {
    // Levels outside 0 to 3 are ranked as Info (0). Example: an Exit mark (5) with --level fyi
    // gives 0 < 1, so the record is hidden.
    const int level = r.Level >= 0 && r.Level <= 3 ? r.Level : 0;
    if (level < LevelRank(o.level)) return false;
  }
  // An empty list means that filter is off. Both the class filter and the program filter must
  // pass.
  auto in = [](const std::vector<std::string>& list, const std::string& v) {
    return list.empty() || std::find(list.begin(), list.end(), v) != list.end();
  };
  return in(o.classes, r.LogClass) && in(o.apps, r.AppName);
}

// Hex of the first max bytes.
std::string HexText(const rtl::TBytes& b, size_t max) {
  // Two hex digits per byte, so the output has 2 * min(size, max) characters.
  std::string out;
  out.reserve(std::min(b.size(), max) * 2);
  for (size_t i = 0; i < b.size() && i < max; ++i) out += rtl::IntToHex(b[i], 2);
  return out;
}

// A payload bigger than --max-payload: its first bytes and its real size.
json Cut(json head, uint64_t size, bool counted) {
  // The shape is {"cut": head, "size": n}. When counting stopped before the end, "sizeAtLeast"
  // marks n as only a lower bound.
  json j = {{"cut", std::move(head)}, {"size", size}};
  if (!counted) j["sizeAtLeast"] = true;
  return j;
}

json Hex(const rtl::TBytes& b, size_t max) {
  // Example: 6 bytes with max 4 give {"cut": eight hex digits, "size": 6}.
  if (b.size() <= max) return HexText(b, max);
  return Cut(HexText(b, max), b.size(), true);
}

// Inflated text of at most max bytes; a bigger one comes back cut.
json Inflated(const rtl::TBytes& data, size_t max, bool parse) {
  // The head is at most max inflated bytes. Total is counted no further than kCountLimit, and
  // Counted false says the count stopped there.
  k::TInflatedPrefix p = k::ZInflatePrefix(k::AsView(data), max, kCountLimit);
  if (p.Total > max || !p.Counted) return Cut(p.Head, p.Total, p.Counted);
  // Only the object format asks for parsing. Text that is not valid JSON comes back as a plain
  // string instead of throwing.
  if (!parse) return p.Head;
  json parsed = json::parse(p.Head, nullptr, false);
  return parsed.is_discarded() ? json(p.Head) : parsed;
}

// The payload of a record as JSON, decoded by its data format. Viewer-side
// input is untrusted: decoding faults become an "error" member. Payloads are
// inflated and shown up to max bytes.
json DecodeData(int32_t format, const rtl::TBytes& data, size_t max) {
  using namespace k;
  // Any std::exception thrown by a decoder below ends up in the catch block, together with the raw
  // bytes as hex.
  try {
    switch (format) {
      case KLOG_FORMAT_NONE:
      case KLOG_FORMAT_CONNECTED:
        // An empty payload becomes null, so PrintRecord prints no payload part for it.
        return data.empty() ? json() : Hex(data, max);
      case KLOG_FORMAT_TSTRINGS: {
        // A payload over the limit is cut before splitting. A cut list therefore shows as raw
        // comma text inside "cut", not as an array.
        if (data.size() > max)
          return Cut(std::string(AsView(data).substr(0, max)), data.size(), true);
        rtl::TStringList list;
        list.SetCommaText(std::string(AsView(data)));
        json a = json::array();
        for (int i = 0; i < list.Count(); ++i) a.push_back(list.Strings(i));
        return a;
      }
      case KLOG_FORMAT_MEMORY:
        return Hex(data, max);
      case KLOG_FORMAT_OBJECT:
        return data.empty() ? json() : Inflated(data, max, true);
      case KLOG_FORMAT_ALIVE:
      case KLOG_FORMAT_REQINIT:
        if (data.size() > max)
          return Cut(std::string(AsView(data).substr(0, max)), data.size(), true);
        return std::string(AsView(data));
      case KLOG_FORMAT_QD7:
        return Inflated(data, max, false);
      case KLOG_FORMAT_LIVE_WATCHES: {
        // Decode may throw on short or malformed bytes, and the catch block below turns that into
        // an "error" member.
        TkLogLiveWatchesProtocol p;
        p.Decode(AsView(data));
        json a = json::array();
        for (const auto& w : p.Watches)
          a.push_back(
              {{"name", w.Name}, {"value", w.Value}, {"align", static_cast<int>(w.ValueAlign)}});
        return a;
      }
      case KLOG_FORMAT_MEMORY_USAGE: {
        TkLogMemoryUsageProtocol p;
        p.Decode(AsView(data));
        json entries = json::array();
        for (const auto& e : p.Entries) {
          json inst = json::array();
          for (const auto& i : e.Instances) inst.push_back(i.Caption);
          entries.push_back({{"class", e.ClassName},
                             {"handle", e.ClassHandle},
                             {"count", e.InstanceCount},
                             {"instances", inst}});
        }
        return json{{"allocatedBytes", p.AllocatedBytes}, {"entries", entries}};
      }
    }
    // Any format not handled above is shown as hex, cut at max bytes.
    return Hex(data, max);
  } catch (const std::exception& e) {
    return json{{"error", e.what()}, {"hex", Hex(data, max)}};
  }
}

// Texts from the wire need not be UTF-8: bad bytes are shown as U+FFFD
// rather than ending the viewer.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Texts from the wire with their control characters escaped, so that a
// record stays on one line.
std::string OneLine(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Other control bytes and DEL become "\x" plus two hex digits. Bytes 0x80 and above are
        // kept as they are, so UTF-8 survives intact.
        if (c < 0x20 || c == 0x7F)
          out += "\\x" + rtl::IntToHex(c, 2);
        else
          out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Replies to --ask come back as records of negative data format.
bool IsReply(const TkLogMessageProtocol& r) { return r.DataFormat < k::KLOG_FORMAT_CONNECTED; }

// A reply's payload as one line: "AllGood", the information string, the
// command's answer, or the decoded watches and memory usage.
std::string ReplyText(const TkLogMessageProtocol& r, const json& data) {
  // For this format, DecodeData turns empty data into an empty string, not null. Without this
  // check the line would show nothing after the colon.
  if (r.DataFormat == k::KLOG_FORMAT_REQINIT && r.Data.empty())
    return "(the client has no information string)";
  // Null comes from the NONE and CONNECTED formats, and from an empty OBJECT payload.
  if (data.is_null()) return "(empty)";
  return data.is_string() ? OneLine(data.get<std::string>()) : Dump(data);
}

// A record or reply as the --jsonl object.
json RecordJson(const std::string& service, const TkLogMessageProtocol& r, const json& data) {
  // ordered_json keeps insertion order, so the keys appear in the order set here. Replies carry no
  // level, class, text or service.
  const bool reply = IsReply(r);
  json j = {{"time", IsoTimeText(r.TimeStamp)}};
  if (reply) {
    j["app"] = r.AppName;
    j["pid"] = r.ProcessId;
    j["clientId"] = ClientIdText(r.ClientID);
    // Same case as in ReplyText: an empty string here would look like an empty answer.
    if (r.DataFormat == k::KLOG_FORMAT_REQINIT && r.Data.empty())
      j["note"] = "the client has no information string";
    j["reply"] = FormatName(r.DataFormat);
    j["data"] = data;
  } else {
    j["level"] = LevelName(r.Level);
    j["levelCode"] = r.Level;
    j["app"] = r.AppName;
    j["pid"] = r.ProcessId;
    j["class"] = r.LogClass;
    j["text"] = r.MessageText;
    j["format"] = FormatName(r.DataFormat);
    j["formatCode"] = r.DataFormat;
    j["service"] = service;
    j["clientId"] = ClientIdText(r.ClientID);
    j["data"] = data;
  }
  return j;
}

// A live-watches reply as a table of name and value, under its record line.
void PrintWatchTable(const json& watches) {
  // PrintRecord only calls this for arrays. The check still keeps a non-array from being iterated.
  if (!watches.is_array()) return;
  // The starting width of 4 is the length of the "name" header. Widths are measured after OneLine
  // escaping, so they match the printed text.
  size_t width = 4;
  for (const auto& w : watches) width = std::max(width, OneLine(w.value("name", "")).size());
  std::cout << "  " << std::left << std::setw(static_cast<int>(width)) << "name"
            << "  value" << std::endl;
  for (const auto& w : watches)
    std::cout << "  " << std::left << std::setw(static_cast<int>(width))
              << OneLine(w.value("name", "")) << "  " << OneLine(w.value("value", "")) << std::endl;
}

void PrintRecord(const TViewerOptions& o, const std::string& service, const TkLogMessageProtocol& r,
                 const json& data) {
  const bool reply = IsReply(r);
  // One dumped object per line, with replies included. std::endl flushes each line, so a reader on
  // a pipe sees records as they arrive.
  if (o.jsonl) {
    std::cout << Dump(RecordJson(service, r, data)) << std::endl;
    return;
  }
  std::cout << TimeText(r.TimeStamp) << " ";
  // A watches reply that decoded to an array prints its table on the following lines instead of
  // inline.
  if (reply && r.DataFormat == k::KLOG_FORMAT_LIVE_WATCHES && data.is_array()) {
    std::cout << "reply " << FormatName(r.DataFormat) << ":" << std::endl;
    PrintWatchTable(data);
    return;
  }
  if (reply) {
    std::cout << "reply " << FormatName(r.DataFormat) << ": " << ReplyText(r, data) << std::endl;
    return;
  }
  // A record line reads: time, level, program, pid, optional [class], text, then the payload after
  // its format name.
  std::cout << LevelName(r.Level) << " " << OneLine(r.AppName) << " " << r.ProcessId;
  if (!r.LogClass.empty()) std::cout << " [" << OneLine(r.LogClass) << "]";
  std::cout << " " << OneLine(r.MessageText);
  // The payload with its kind; dump() escapes control characters itself
  // (and keeps UTF-8 as it is).
  if (!data.is_null())
    std::cout << " (" << FormatName(r.DataFormat) << ") "
              << (data.is_string() ? OneLine(data.get<std::string>()) : Dump(data));
  std::cout << std::endl;
}

// The command record for one --ask; false for an unknown command.
bool AskCommand(const std::string& ask, k::TkLogCommandProtocol& cmd) {
  using namespace k;
  // "cmd" alone and "cmd " both send a compressed empty text. "cmd status" sends substr(4) =
  // "status". A word like "cmdx" matches nothing and gives false.
  if (ask == "alive") {
    cmd.Command = KLOG_FORMAT_ALIVE;
  } else if (ask == "info") {
    cmd.Command = KLOG_FORMAT_REQINIT;
  } else if (ask == "watches") {
    cmd.Command = KLOG_FORMAT_LIVE_WATCHES;
  } else if (ask == "memory") {
    cmd.Command = KLOG_FORMAT_MEMORY_USAGE;
  } else if (ask.rfind("cmd ", 0) == 0 || ask == "cmd") {
    cmd.Command = KLOG_FORMAT_QD7;
    cmd.Args = AsBytes(ZCompress(ask.size() > 4 ? ask.substr(4) : std::string()));
  } else {
    return false;
  }
  return true;
}

int RunViewer(const TViewerOptions& o) {
  // Every --ask is checked before the socket is bound, so a misspelt command exits with the usage
  // code and nothing is opened.
  std::vector<k::TkLogCommandProtocol> asks;
  for (const auto& a : o.asks) {
    k::TkLogCommandProtocol c;
    if (!AskCommand(a, c)) {
      std::cerr << "ktool viewer: unknown command '" << a
                << "' (alive, info, cmd TEXT, watches, memory)\n";
      return kExitUsage;
    }
    asks.push_back(c);
  }
  zmq::context_t ctx(1);
  zmq::socket_t sock(ctx, zmq::socket_type::router);
  // A linger of 0 lets the socket close at return without waiting to deliver commands that are
  // still queued.
  sock.set(zmq::sockopt::linger, 0);
  try {
    // Bind throws on a malformed address or a port already in use. Both are reported as usage
    // errors.
    sock.bind(o.bind);
  } catch (const zmq::error_t& e) {
    std::cerr << "ktool viewer: cannot bind '" << o.bind << "': " << e.what() << "\n";
    return kExitUsage;
  }
  // last_endpoint reports the address actually bound, which can differ from --bind when it used a
  // wildcard.
  std::cerr << "ktool viewer: listening on " << sock.get(zmq::sockopt::last_endpoint) << std::endl;
  std::unique_ptr<TWebViewer> web;
  if (!o.http.empty()) {
    // The web server runs only with --http. Failing to parse or bind its address ends the viewer
    // before any message is read.
    web = std::make_unique<TWebViewer>(o.keep);
    std::string error;
    if (!web->Start(o.http, error)) {
      std::cerr << "ktool viewer: --http: " << error << "\n";
      return kExitUsage;
    }
    std::cerr << "ktool viewer: web page at " << web->Url() << std::endl;
  }
  // The ROUTER socket routes by the identity frame that comes first. After it come an empty frame,
  // the one-byte WorkerMessage command, the service "Viewer", the record and the checksum. This is
  // the same layout the receive loop below checks and strips.
  auto send = [&sock](const std::string& identity, const k::TkLogCommandProtocol& c) {
    broker::TBrokerMessage out;
    out.Push(std::string());
    out.Push(std::string(1, static_cast<char>(broker::TBrokerCommand::WorkerMessage)));
    out.Push("Viewer");
    out.PushRecord(c);
    out.AppendChecksum();
    sock.send(zmq::buffer(identity), zmq::send_flags::sndmore);
    for (size_t i = 0; i < out.FrameCount(); ++i)
      sock.send(zmq::buffer(out.Frame(i)),
                i + 1 < out.FrameCount() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  };
  // The timeout counts from here, after setup, not from program start.
  auto start = std::chrono::steady_clock::now();
  int records = 0, bad = 0, hidden = 0;
  bool asked = false;
  for (;;) {
    // Checked before polling, so the viewer stops as soon as the count is reached, even if more
    // messages are waiting.
    if (o.count > 0 && records >= o.count) break;
    if (o.timeout > 0 &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >=
            o.timeout)
      break;
    zmq::pollitem_t items[] = {{sock.handle(), 0, ZMQ_POLLIN, 0}};
    // The 20 ms wait bounds each pass, so web commands and the timeout are still handled while no
    // client sends anything.
    zmq::poll(items, 1, std::chrono::milliseconds(20));
    // The web handler has already checked the ask word. A command is sent to the identity that was
    // picked on the page, not to the first client.
    if (web)
      for (const auto& wc : web->TakeCommands()) {
        k::TkLogCommandProtocol c;
        if (AskCommand(wc.ask, c)) send(wc.identity, c);
      }
    std::vector<zmq::message_t> parts;
    // With dontwait, recv_multipart returns an empty result when no message is ready, and the loop
    // polls again.
    if (!zmq::recv_multipart(sock, std::back_inserter(parts), zmq::recv_flags::dontwait)) continue;
    if (parts.empty()) continue;
    // ROUTER puts the sender's identity in front of the frames that sender sent, and replies are
    // addressed with it.
    std::string identity = parts[0].to_string();
    broker::TBrokerMessage msg;
    for (size_t i = 1; i < parts.size(); ++i) msg.Push(parts[i].to_string());
    if (!msg.CheckAndStripChecksum()) {
      ++bad;
      if (web) web->OnBadMessage(identity);
      std::cerr << "ktool viewer: bad checksum in a message of " << msg.FrameCount() << " frames\n";
      continue;
    }
    // A valid message needs at least four frames: an empty frame, a one-byte command, the service
    // and the record.
    if (msg.FrameCount() < 4 || msg.Frame(1).size() != 1) {
      ++bad;
      if (web) web->OnBadMessage(identity);
      std::cerr << "ktool viewer: malformed message of " << msg.FrameCount() << " frames\n";
      continue;
    }
    // These pop the empty frame and the command byte. The command's value is not checked.
    msg.PopString();
    msg.PopString();
    std::string service = msg.PopString();
    TkLogMessageProtocol rec;
    try {
      msg.PopRecord(rec);
    } catch (const std::exception& e) {
      ++bad;
      if (web) web->OnBadMessage(identity);
      std::cerr << "ktool viewer: record does not decode: " << e.what() << "\n";
      continue;
    }
    // The payload is decoded once, and the same JSON goes to the web page and to the terminal.
    const json data = DecodeData(rec.DataFormat, rec.Data, o.maxPayload);
    // The web page gets every record that decodes. The filters below apply only to the terminal.
    if (web) web->OnRecord(identity, RecordJson(service, rec, data), IsReply(rec));
    // Replies are never filtered.
    if (!IsReply(rec) && !Shown(o, rec)) {
      ++hidden;
    } else {
      ++records;
      PrintRecord(o, service, rec, data);
    }
    // The first sender of a well-formed record gets all --ask commands, exactly once. This holds
    // even if its record was filtered out. Bad messages do not trigger it.
    if (!asked) {
      asked = true;
      for (const auto& c : asks) send(identity, c);
    }
  }
  // The summary goes to standard error, so standard output holds only records, which matters for
  // --jsonl.
  std::cerr << "ktool viewer: " << records << " records, " << bad << " bad messages";
  if (hidden) std::cerr << ", " << hidden << " filtered out";
  std::cerr << std::endl;
  // Leaving the loop through --count or --timeout is a success.
  return kExitOk;
}

}  // namespace

void AddViewerCommands(CLI::App& app) {
  // CLI11 stores into these fields while it parses. The shared_ptr keeps them alive for the
  // callback, which runs after this function has returned.
  auto opts = std::make_shared<TViewerOptions>();
  auto* v = app.add_subcommand("viewer", "Development broker and log viewer");
  v->add_option("--bind", opts->bind, "Address to bind the ROUTER socket to")
      ->capture_default_str();
  v->add_option("--ask", opts->asks,
                "Command for the first client: alive, info, 'cmd TEXT', watches, memory");
  v->add_option("--count", opts->count, "Exit after N records or replies shown (0: no limit)")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()));
  // Given more than once, --timeout takes its last value.
  v->add_option("--timeout", opts->timeout, "Exit after S seconds (0: no limit)")
      ->check(CLI::Range(0.0, 1e9))
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  v->add_flag("--jsonl", opts->jsonl,
              "One JSON object per record or reply (ISO 8601 local times with the zone offset)");
  // IsMember rejects any other word at parse time, so LevelRank never returns -1 for a set level.
  v->add_option("--level", opts->level, "Show records of this level and above")
      ->check(CLI::IsMember({"info", "fyi", "warning", "error"}));
  v->add_option("--class", opts->classes, "Show records of this log class only (repeatable)");
  v->add_option("--app", opts->apps, "Show records of this program only (repeatable)");
  v->add_option("--http", opts->http,
                "Also serve a web page on [HOST:]PORT (host 127.0.0.1 unless given; port 0: any)");
  // At least 1 record, so the page always has the latest one.
  v->add_option("--keep", opts->keep, "Records the web page keeps in memory")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{100000000}));
  v->add_option("--max-payload", opts->maxPayload,
                "Bytes of a record's payload (inflated) shown at most; a bigger one is shown cut "
                "with its real size")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  // The callback runs only when the viewer subcommand was given. main returns the code stored
  // here.
  v->callback([opts] { ExitCode() = RunViewer(*opts); });
}

}  // namespace ktool
