// ktool log send: records through the log facade's general Send.
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "cloudlog/k.CloudLogging.h"
#include "ktool.h"
#include "log/liblogtest.h"
#include "rtl/files.h"
#include "rtl/thread.h"

namespace ktool {

namespace {

// levelGiven is set by the --level option's each hook, so that an explicit "info" can be told from
// the default "info" when --class is used.
struct TLogSendOptions {
  std::string broker;  // the facade's broker unless given
  std::string service;
  std::string level = "info";
  double stay = 0;
  std::vector<std::string> texts;
  std::string logClass;   // --class: through wispCFG(logClass)
  std::string threshold;  // --threshold: the facade's minimum level
  bool levelGiven = false;
  std::string object;           // --object: a JSON payload
  std::string strings;          // --strings: a string-list payload as comma text
  std::string policy = "drop";  // --policy: what a full send queue does
  int repeat = 1;               // --repeat: the texts this many times
  double flush = 10;            // --flush: seconds to wait for delivery
  // --watches, --interval, --watch: live watches of this process.
  bool watches = false;
  int interval = 1000;
  std::vector<std::string> watchEntries;
};

// Some records were dropped or not delivered.
constexpr int kExitUndelivered = 3;

// Unknown names, including the class levels normal and warn, give -1. The threshold values are
// limited by IsMember to names in this table.
int LevelCode(const std::string& name) {
  static const std::map<std::string, int> codes = {{"info", 0},  {"fyi", 1},   {"warning", 2},
                                                   {"error", 3}, {"enter", 4}, {"exit", 5}};
  auto it = codes.find(name);
  return it == codes.end() ? -1 : it->second;
}

// Starts the watch thread and switches the main logger's live watches on, so
// that a viewer asking for live watches sees this process's message
// statistics; --watch entries go to the main logger's own list (W).
int StartLiveWatches(const TLogSendOptions& o) {
  // All entries are checked before any is applied, so one bad entry leaves the watches untouched.
  // An empty entry fails the find test first, so front is never called on it.
  for (const auto& e : o.watchEntries)
    if (e.find('=') == std::string::npos || e.front() == '=') {
      std::cerr << "ktool log send: --watch '" << e << "' is not NAME=VALUE\n";
      return kExitUsage;
    }
  for (const auto& e : o.watchEntries)
    k::wisp->W(e.substr(0, e.find('=')), e.substr(e.find('=') + 1));
  // The --watch entries are applied even without --watches. Only the thread and the enable
  // switches depend on the flag.
  if (!o.watches) return kExitOk;
  k::wisp->SetEnableWatches(true);
  k::wm->setinverval(o.interval);
  k::wm->setenabled(true);
  return kExitOk;
}

int RunLogSend(const TLogSendOptions& o) {
  using k::KCloudLog;
  int level = LevelCode(o.level);
  static const std::map<std::string, k::TLevel> classLevels = {
      {"normal", k::kNormal}, {"warn", k::kWarn}, {"error", k::kError}};
  // With --class the default "info" is not a class level, so an ungiven --level means "normal". An
  // explicit "--level info" with --class is rejected.
  auto classLevel = classLevels.find(o.levelGiven ? o.level : "normal");
  // Without --class the level must be a facade level, so normal and warn fail with -1. With
  // --class the level must be one of the three class levels.
  if (o.logClass.empty() ? level < 0 : classLevel == classLevels.end()) {
    std::cerr << "ktool log send: --level " << o.level
              << (o.logClass.empty() ? " needs --class\n"
                                     : " is not normal, warn or error with --class\n");
    return kExitUsage;
  }
  if (o.broker.empty()) {
    std::cerr << "ktool log send: --broker is empty\n";
    return kExitUsage;
  }
  if (!o.logClass.empty() && !o.service.empty()) {
    std::cerr << "ktool log send: --service does not apply with --class (a class logger sends to "
                 "the default "
                 "service)\n";
    return kExitUsage;
  }
  int32_t format = k::KLOG_FORMAT_NONE;
  rtl::TBytes data;
  // An --object payload must be JSON and is compressed before sending. A --strings payload goes as
  // its raw comma text. The two options exclude each other.
  if (!o.object.empty()) {
    if (!nlohmann::json::accept(o.object)) {
      std::cerr << "ktool log send: --object is not JSON\n";
      return kExitUsage;
    }
    format = k::KLOG_FORMAT_OBJECT;
    data = k::AsBytes(k::ZCompress(o.object));
  } else if (!o.strings.empty()) {
    format = k::KLOG_FORMAT_TSTRINGS;
    data = k::AsBytes(o.strings);
  }
  if (format != k::KLOG_FORMAT_NONE && !o.logClass.empty()) {
    std::cerr << "ktool log send: --object and --strings do not apply with --class\n";
    return kExitUsage;
  }
  if (int rc = StartLiveWatches(o); rc != kExitOk) return rc;
  KCloudLog::SetBroker(o.broker);  // QUILLON_BROKER when --broker is not given
  // Any policy other than "block" means Drop. IsMember limits the option to the two names.
  KCloudLog::SetQueuePolicy(o.policy == "block" ? broker::TQueuePolicy::Block
                                                : broker::TQueuePolicy::Drop);
  if (!o.threshold.empty())
    KCloudLog::SetLogLevel(static_cast<k::TkLogLevel>(LevelCode(o.threshold)));
  // Each round sends every TEXT once. After each send, a facade logger found Idle is taken to mean
  // that the broker address cannot be used, so the facade is closed at once and the exit is a
  // usage error.
  for (int round = 0; round < o.repeat; ++round)
    for (const auto& text : o.texts) {
      if (o.logClass.empty())
        KCloudLog::Send(text, level, o.service, format, data);
      else
        k::wispCFG(o.logClass).Send(text, classLevel->second);
      k::TkCloudLogger* client = KCloudLog::FLogger.load();
      if (client && client->State() == broker::TBrokerState::Idle) {
        std::cerr << "ktool log send: cannot use broker address '" << o.broker << "' ("
                  << client->LastError() << ")\n";
        KCloudLog::Close(0);
        return kExitUsage;
      }
    }
  // Every record to the broker (waiting up to --flush while it is away), then
  // keep answering the viewer (live watches are served here), then close
  // with a second to let ZeroMQ send what it holds.
  KCloudLog::Flush(static_cast<int>(o.flush * 1000));
  int stayMs = static_cast<int>(o.stay * 1000);
  // The predicate never returns true, so WaitServing serves viewer commands for the whole stay. A
  // stay of 0 skips it.
  if (stayMs > 0) rtl::WaitServing([] { return false; }, stayMs);
  // The socket takes records whether or not a broker listens: only its
  // monitor tells whether a connection was ever made.
  const k::TkCloudLogger* client = KCloudLog::FLogger.load();
  const bool reached = client && client->PeerReached();
  const uint64_t dropped = KCloudLog::DroppedCount();
  const size_t unsent = KCloudLog::Close(1000);
  // No connection was ever made, nothing was dropped, and records are still queued: this is
  // reported as a missing broker. It still exits with kExitUndelivered.
  if (!reached && dropped == 0 && unsent > 0) {
    std::cerr << "ktool log send: no broker at " << o.broker << ": " << unsent
              << (unsent == 1 ? " record" : " records") << " queued, not delivered\n";
    return kExitUndelivered;
  }
  // Any dropped or leftover record gives kExitUndelivered, even when the broker was reached.
  if (dropped > 0 || unsent > 0) {
    std::cerr << "ktool log send: " << dropped << " records dropped (send queue full), " << unsent
              << " not delivered to " << o.broker << "\n";
    return kExitUndelivered;
  }
  return kExitOk;
}

struct TLogConfigOptions {
  std::string file;  // empty: the wisp.json beside ktool
  std::vector<std::string> on, off;
};

// Reads a program's logging configuration, switches classes, writes it back
// when anything changed, and lists the classes.
int RunLogConfig(const TLogConfigOptions& o) {
  // Without --file the configuration keeps its default name. A file that does not exist is not an
  // error: the classes are listed with "(no file)".
  k::tLogCFG cfg;
  if (!o.file.empty()) cfg.SetFn(o.file);
  const bool existed = rtl::FileExists(cfg.fn());
  // A file that exists but does not load is left unwritten, so its contents are never overwritten.
  if (existed && !cfg.Load()) {
    std::cerr << "ktool log config: cannot read " << cfg.fn()
              << " (not a logging configuration); left as it is\n";
    return kExitFailed;
  }
  bool changed = false;
  auto set = [&](const std::vector<std::string>& names, bool enable) {
    for (const std::string& name : names) {
      k::tLogClassCFG* entry = cfg.GetClass(name);
      // A class that GetClass had to create counts as a change even when its state already
      // matches, so it gets written to the file. --on is applied before --off, so a name given to
      // both ends up off.
      if (entry->enable() != enable || entry->AutoCreated()) changed = true;
      entry->setenable(enable);
    }
  };
  set(o.on, true);
  set(o.off, false);
  if (changed && !cfg.Save()) {
    std::cerr << "ktool log config: cannot write " << cfg.fn() << "\n";
    return kExitFailed;
  }
  // The class column is at least 5 wide, the length of "class", plus a two-space gap before the
  // state.
  size_t width = 5;
  for (auto& [name, entry] : cfg.dic()) width = std::max(width, name.size());
  std::cout << cfg.fn() << (changed ? " (written)" : existed ? "" : " (no file)") << "\n";
  std::cout << std::string("class") + std::string(width - 5 + 2, ' ') << "state  source\n";
  for (auto& [name, entry] : cfg.dic())
    std::cout << name << std::string(width - name.size() + 2, ' ')
              << (entry->enable() ? "on     " : "off    ")
              << (entry->AutoCreated() ? "created" : "file") << "\n";
  return kExitOk;
}

}  // namespace

void AddLogCommands(CLI::App& app) {
  auto* log =
      app.add_subcommand("log", "Send log records to a broker; edit a logging configuration");
  log->require_subcommand(1);
  auto opts = std::make_shared<TLogSendOptions>();
  auto* send = log->add_subcommand("send", "Send one record per TEXT through the log facade");
  send->footer(
      "Environment (read at start-up, options win):\n"
      "  QUILLON_BROKER      the broker address (default tcp://localhost:7337)\n"
      "  QUILLON_LOG_LEVEL   the facade's threshold: info, fyi, warning or error (default "
      "warning)\n"
      "  QUILLON_LOG_STDERR  1: every record that passes the threshold also goes to standard "
      "error as one line\n"
      "Without a broker the records cannot be delivered: ktool says so and exits 1.");
  // The default broker is read before the option binds to it, so capture_default_str shows that
  // address in the help.
  opts->broker = k::KCloudLog::Broker();
  send->add_option("--broker", opts->broker, "Broker address")->capture_default_str();
  send->add_option("--service", opts->service,
                   "Service name (empty: the facade's default); not with --class");
  send->add_option("--level", opts->level,
                   "info, fyi, warning, error, enter or exit; with --class normal (its default), "
                   "warn or error")
      ->check(CLI::IsMember({"info", "fyi", "warning", "error", "enter", "exit", "normal", "warn"}))
      ->capture_default_str()
      ->each([opts](const std::string&) { opts->levelGiven = true; });
  send->add_option("--class", opts->logClass,
                   "Send through the logger of this class (its configuration entry applies)");
  send->add_option("--threshold", opts->threshold,
                   "The facade's minimum level: info, fyi, warning or error (default warning, or "
                   "QUILLON_LOG_LEVEL)")
      ->check(CLI::IsMember({"info", "fyi", "warning", "error"}));
  send->add_option("--stay", opts->stay, "Seconds to keep answering viewer commands")
      ->check(CLI::NonNegativeNumber);
  send->add_option("--object", opts->object, "A JSON payload for each record");
  send->add_option("--strings", opts->strings,
                   "A string-list payload for each record, as comma text (a,\"b c\")")
      ->excludes("--object");
  send->add_option("--policy", opts->policy,
                   "When the send queue is full: drop the record or block until there is room "
                   "(exit code 3 when any record was dropped or not delivered)")
      ->check(CLI::IsMember({"drop", "block"}))
      ->capture_default_str();
  send->add_option("--repeat", opts->repeat, "Send the TEXTs this many times")
      ->check(CLI::PositiveNumber);
  send->add_option("--flush", opts->flush, "Seconds to wait for the broker to take every record")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  send->add_flag("--watches", opts->watches,
                 "Start the live-watch thread and answer the viewer's live-watch requests");
  send->add_option("--interval", opts->interval, "Milliseconds between live-watch passes")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  send->add_option("--watch", opts->watchEntries, "NAME=VALUE for the main logger's watches (W)");
  send->add_option("TEXT", opts->texts, "Record texts")->required();
  send->callback([opts] { ExitCode() = RunLogSend(*opts); });

  auto cfgOpts = std::make_shared<TLogConfigOptions>();
  auto* config = log->add_subcommand(
      "config", "Show a program's logging configuration (wisp.json) and switch classes on or off");
  config->add_option("--file", cfgOpts->file,
                     "The configuration file (default: wisp/wisp.json beside ktool)");
  config->add_option("--on", cfgOpts->on, "Switch this class on (repeatable)");
  config->add_option("--off", cfgOpts->off, "Switch this class off (repeatable)");
  config->callback([cfgOpts] { ExitCode() = RunLogConfig(*cfgOpts); });
}

}  // namespace ktool
