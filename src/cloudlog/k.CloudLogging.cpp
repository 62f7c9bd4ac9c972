/*
 * Implements the KCloudLog logging facade, plus TkLiveWatchesMessage, which collects name/value
 * watches for the viewer. Process-wide state holds the broker and service names, the handlers and
 * queue settings, and is never freed. The first Send creates a single TkCloudLogger, gives it the
 * stored queue settings, and passes the broker on to it whenever the address changed. Typed Send
 * overloads drop records below the threshold before formatting their value into text or data, and
 * all of them end in the raw Send. ObjectToJson walks an object's RTTI fields and published
 * properties into compact JSON, which object records carry zlib-compressed.
 */
#include "cloudlog/k.CloudLogging.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "rtl/datetime.h"
#include "rtl/stringlist.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "rtl/rttibuilder.h"

namespace k {

using rtl::TBytes;
using rtl::TObject;

// --- TkLiveWatchesMessage ----------------------------------------------------

RTL_REGISTER(TkLiveWatchesMessage, "k.CloudLogging") {}

// The vector is created here, so Add and GetWatches never meet a null FWatches.
TkLiveWatchesMessage::TkLiveWatchesMessage()
    : FWatches(std::make_unique<std::vector<TkLiveWatch>>()) {}
TkLiveWatchesMessage::~TkLiveWatchesMessage() = default;

void TkLiveWatchesMessage::Add(const std::string& AName, const std::string& AValue,
                               TkWatchAlign AValueAlign) {
  FWatches->push_back(TkLiveWatch{AName, AValue, AValueAlign});
}
void TkLiveWatchesMessage::Add(const std::string& AName, int32_t AValue, TkWatchAlign AValueAlign) {
  Add(AName, rtl::IntToStr(AValue), AValueAlign);
}
void TkLiveWatchesMessage::Add(const std::string& AName, bool AValue, TkWatchAlign AValueAlign) {
  Add(AName, std::string(AValue ? "True" : "False"), AValueAlign);
}
void TkLiveWatchesMessage::Add(const std::string& AName, double AValue, int ANumDecimals,
                               TkWatchAlign AValueAlign) {
  // Fixed notation with ANumDecimals digits after an en-US decimal point, whatever the machine's
  // locale; for example 3.14159 with 2 decimals becomes "3.14".
  Add(AName,
      rtl::FloatToStrF(AValue, rtl::ffFixed, 15, ANumDecimals,
                       rtl::TFormatSettings::Create("en-US")),
      AValueAlign);
}
// Returns a copy of the list, so the caller can keep it after the message is freed.
std::vector<TkLiveWatch> TkLiveWatchesMessage::GetWatches() const { return *FWatches; }

// --- class fields ------------------------------------------------------------

namespace {
struct TFacadeState {
  // Guards the client pointer, handlers, queue settings and handover bookkeeping. It is recursive
  // so that onLoggerCreate, which runs under it, can call facade methods that lock it again.
  std::recursive_mutex lock;
  // Broker and service have their own lock: the protocol thread reads the
  // service while a sender may wait for room under the facade's lock.
  std::mutex namesLock;
  std::string broker, service;
  tlogsendevent onsend;
  tlogCreateEvent onLoggerCreate;
  // Queue settings for the clients the facade creates; unset: the defaults.
  std::optional<size_t> maxQueueBytes;
  std::optional<std::pair<broker::TQueuePolicy, int>> policy;
  std::optional<int> closeFlushMs;
  uint64_t droppedBefore = 0;  // by clients already freed
  // Raised under namesLock after each change of the broker or the service,
  // so that senders see a change without taking that lock.
  std::atomic<uint64_t> brokerVersion{1}, serviceVersion{1};
  // The broker version and the client's own count of broker changes at the
  // last SetBroker of the facade (under lock): equal, nothing to hand over.
  TkCloudLogger* brokerOf = nullptr;
  uint64_t brokerApplied = 0, brokerChangesApplied = 0;
};
// Never freed: threads may still log while the process exits.
TFacadeState& State() {
  static TFacadeState* s = new TFacadeState();
  return *s;
}
// Built once and never freed, like State(). Numbers in records use a '.' decimal point whatever
// the locale.
const rtl::TFormatSettings& US() {
  static const rtl::TFormatSettings* fs =
      new rtl::TFormatSettings(rtl::TFormatSettings::Create("en-US"));
  return *fs;
}
}  // namespace

std::string KCloudLog::Broker() {
  std::lock_guard<std::mutex> g(State().namesLock);
  return State().broker;
}
// Does not connect. Raising brokerVersion makes the next Send hand the new address to the client.
void KCloudLog::SetBroker(const std::string& Value) {
  std::lock_guard<std::mutex> g(State().namesLock);
  State().broker = Value;
  State().brokerVersion.fetch_add(1, std::memory_order_release);
}
std::string KCloudLog::Service() {
  std::lock_guard<std::mutex> g(State().namesLock);
  return State().service;
}
void KCloudLog::SetService(const std::string& Value) {
  std::lock_guard<std::mutex> g(State().namesLock);
  State().service = Value;
  State().serviceVersion.fetch_add(1, std::memory_order_release);
}
// Each thread keeps its own copy of the service name and takes namesLock only when serviceVersion
// moved. The returned reference is to that thread_local copy, and this thread's next call after a
// change overwrites it.
const std::string& KCloudLog::ThreadService() {
  struct TCopy {
    uint64_t version = 0;
    std::string value;
  };
  thread_local TCopy copy;
  TFacadeState& st = State();
  if (copy.version != st.serviceVersion.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> g(st.namesLock);
    copy.value = st.service;
    // Read under namesLock, and setters raise the version under the same lock, so the stored
    // version always belongs to the copied value. Relaxed ordering is enough here.
    copy.version = st.serviceVersion.load(std::memory_order_relaxed);
  }
  return copy.value;
}
tlogsendevent KCloudLog::OnSend() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return State().onsend;
}
void KCloudLog::SetOnSend(const tlogsendevent& Value) {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  State().onsend = Value;
}
tlogCreateEvent KCloudLog::onLoggerCreate() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  return State().onLoggerCreate;
}
void KCloudLog::SetonLoggerCreate(const tlogCreateEvent& Value) {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  State().onLoggerCreate = Value;
}

namespace {

// QUILLON_LOG_STDERR=1: every record sent is also one line on standard error.
std::atomic<bool> gMirror{false};

const char* LevelText(int32_t level) {
  static const char* const names[] = {"Info", "FYI", "Warning", "Error", "Enter", "Exit"};
  // Codes 0 to 3 are TkLogLevel; 4 and 5 are the enter/exit codes; anything else prints "?".
  return level >= 0 && level <= 5 ? names[level] : "?";
}

// Writes "HH:MM:SS.mmm Level [Class] text" with CR and LF escaped, so a record always stays on one
// line. For example, text "a\nb" at Warning in class Net becomes "12:00:01.250 Warning [Net] a\nb"
// with a literal backslash-n.
void MirrorToStderr(const std::string& AMsg, int32_t ALevel, const std::string& ALogClass) {
  int y, mo, d, h, mi, sec, ms;
  rtl::DecodeDateTime(rtl::Now(), y, mo, d, h, mi, sec, ms);
  // "hh:mm:ss.mmm" is 12 characters plus the terminator.
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", h, mi, sec, ms);
  std::string line = std::string(time) + " " + LevelText(ALevel) + " ";
  if (!ALogClass.empty()) line += "[" + ALogClass + "] ";
  for (char c : AMsg) {
    if (c == '\n')
      line += "\\n";
    else if (c == '\r')
      line += "\\r";
    else
      line += c;
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);  // one write: lines of threads stay whole
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

void KCloudLog::ClassCreate() {
  FLogLevel = TkLogLevel::Warning;
  SetBroker("tcp://localhost:7337");
  SetService("Default");
  // Overrides from the environment, for a program that is not rebuilt.
  if (const std::string broker = EnvText("QUILLON_BROKER"); !broker.empty()) SetBroker(broker);
  // The value is lowercased first, so "Error" and "ERROR" both select Error.
  if (const std::string level = rtl::AsciiLowerCase(EnvText("QUILLON_LOG_LEVEL")); !level.empty()) {
    static const std::pair<const char*, TkLogLevel> levels[] = {{"info", TkLogLevel::Info},
                                                                {"fyi", TkLogLevel::FYI},
                                                                {"warning", TkLogLevel::Warning},
                                                                {"error", TkLogLevel::Error}};
    bool known = false;
    for (const auto& [name, value] : levels)
      if (level == name) FLogLevel = value, known = true;
    if (!known)
      std::fprintf(stderr,
                   "QUILLON_LOG_LEVEL=%s is not info, fyi, warning or error; the threshold stays "
                   "warning\n",
                   level.c_str());
  }
  // Only the exact text "1" turns mirroring on; "true" or "yes" leave it off.
  gMirror = EnvText("QUILLON_LOG_STDERR") == "1";
}

void KCloudLog::ClassDestroy() {
  // The client is freed first, while the names it was given are still set.
  Disconnect();
  SetBroker("");
  SetService("");
}

// --- operations ----------------------------------------------------------------

void KCloudLog::Connect(const std::string& ABroker, const std::string& AService) {
  {
    // Both names change under one lock and both versions rise. The next Send therefore hands over
    // the new broker, and ThreadService picks up the new service.
    std::lock_guard<std::mutex> g(State().namesLock);
    State().broker = ABroker;
    State().service = AService;
    State().brokerVersion.fetch_add(1, std::memory_order_release);
    State().serviceVersion.fetch_add(1, std::memory_order_release);
  }
  // The raw Send applies no level threshold, so this record goes out whatever FLogLevel is. It
  // also creates the client when none exists. The mirror skips this format.
  Send("connected", static_cast<int32_t>(TkLogLevel::Error), AService, KLOG_FORMAT_CONNECTED,
       TBytes());
}

void KCloudLog::Disconnect() {
  TkCloudLogger* old;
  {
    std::lock_guard<std::recursive_mutex> g(State().lock);
    // Exchanging to null makes a concurrent Send create a fresh client. The dropped count is added
    // to droppedBefore so that DroppedCount keeps counting across clients.
    old = FLogger.exchange(nullptr);
    if (old) State().droppedBefore += old->DroppedCount();
  }
  // Outside the lock: the protocol thread may be waiting for the main thread,
  // whose handlers may log. The client flushes for its CloseFlushMs first.
  delete old;
}

size_t KCloudLog::Flush(int timeoutMs) {
  // Holds the facade lock for the whole flush, so senders wait until it returns. Without a client
  // the result is 0.
  std::lock_guard<std::recursive_mutex> g(State().lock);
  TkCloudLogger* l = FLogger.load();
  return l ? l->Flush(timeoutMs) : 0;
}

size_t KCloudLog::Close(int timeoutMs) {
  TkCloudLogger* old;
  {
    std::lock_guard<std::recursive_mutex> g(State().lock);
    // Detached under the lock but closed outside it, so senders are not held up for timeoutMs. A
    // Send meanwhile starts a new client.
    old = FLogger.exchange(nullptr);
  }
  if (!old) return 0;
  size_t unsent = old->Close(timeoutMs, false);
  {
    std::lock_guard<std::recursive_mutex> g(State().lock);
    // Read after Close, so records dropped while closing are counted too.
    State().droppedBefore += old->DroppedCount();
  }
  delete old;
  return unsent;
}

uint64_t KCloudLog::DroppedCount() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  TkCloudLogger* l = FLogger.load();
  // Total drops = those of freed clients + those of the current client.
  return State().droppedBefore + (l ? l->DroppedCount() : 0);
}

void KCloudLog::SetQueuePolicy(broker::TQueuePolicy APolicy, int ABlockTimeoutMs) {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  // Kept for clients created later, and also applied to the current one.
  State().policy = std::make_pair(APolicy, ABlockTimeoutMs);
  if (TkCloudLogger* l = FLogger.load()) l->SetQueuePolicy(APolicy, ABlockTimeoutMs);
}

void KCloudLog::SetMaxQueueBytes(size_t ABytes) {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  State().maxQueueBytes = ABytes;
  if (TkCloudLogger* l = FLogger.load()) l->SetMaxQueueBytes(ABytes);
}

void KCloudLog::SetCloseFlushMs(int ms) {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  State().closeFlushMs = ms;
  if (TkCloudLogger* l = FLogger.load()) l->SetCloseFlushMs(ms);
}

double KCloudLog::GetClientID() {
  std::lock_guard<std::recursive_mutex> g(State().lock);
  TkCloudLogger* l = FLogger.load();
  // 0 while no client exists.
  return l ? l->clientID() : 0;
}

void KCloudLog::SetLogLevel(TkLogLevel ALevel) { FLogLevel = ALevel; }

// The common path of every record: no threshold check here. It creates the client on demand,
// passes on the broker when needed and queues the record. The onsend handler is copied under the
// lock but called after releasing it, so a slow handler does not hold up other senders.
void KCloudLog::Send(const std::string& AMsg, int32_t ALevel, const std::string& AService,
                     int32_t ADataFormat, const TBytes& AData, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  tlogsendevent onsend;
  {
    std::lock_guard<std::recursive_mutex> g(State().lock);
    TkCloudLogger* logger = FLogger.load();
    if (!logger) {
      logger = new TkCloudLogger();
      TFacadeState& st = State();
      if (st.maxQueueBytes) logger->SetMaxQueueBytes(*st.maxQueueBytes);
      if (st.policy) logger->SetQueuePolicy(st.policy->first, st.policy->second);
      if (st.closeFlushMs) logger->SetCloseFlushMs(*st.closeFlushMs);
      FLogger = logger;
      // Forces the broker handover below for the new client, even if brokerVersion did not change.
      st.brokerOf = nullptr;
      if (State().onLoggerCreate) State().onLoggerCreate(nullptr, logger);
    }
    // The broker is handed over when it changed, or when the client was
    // told another one since (SetBroker connects only on a new address).
    TFacadeState& st = State();
    const uint64_t version = st.brokerVersion.load(std::memory_order_acquire);
    // Example: brokerApplied is 5 and the version is 5, but the client's BrokerChanges is 2
    // against a recorded 1. Someone set the client's broker directly, so the facade's address is
    // applied again.
    if (st.brokerOf != logger || st.brokerApplied != version ||
        st.brokerChangesApplied != logger->BrokerChanges()) {
      // The client's SetBroker can wait up to 5000 ms for the connection, and the facade lock
      // stays held meanwhile.
      logger->SetBroker(Broker());
      st.brokerOf = logger;
      st.brokerApplied = version;
      st.brokerChangesApplied = logger->BrokerChanges();
    }
    // The result is ignored: a dropped record is counted by the client and reported through
    // DroppedCount.
    logger->Send(AService, AMsg, ALevel, ADataFormat, AData, ALogClass, AMessageData);
    onsend = st.onsend;
  }
  if (onsend) onsend(AMsg, ALevel, AService, ADataFormat, AData);
  if (gMirror && ADataFormat != KLOG_FORMAT_CONNECTED) MirrorToStderr(AMsg, ALevel, ALogClass);
}

void KCloudLog::Send(const std::string& AMsg, TkLogLevel ALevel, const std::string& AService,
                     const std::string& ALogClass, const TBytes& AMessageData) {
  // Typed overloads filter before formatting, so a record below the threshold costs no string
  // building.
  if (Below(ALevel)) return;
  Send(AMsg, static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_NONE, TBytes(), ALogClass,
       AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, int32_t AValue, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel)) return;
  // For example, "Count" with 3 is sent as "Count = 3".
  Send(AMsg + " = " + rtl::IntToStr(AValue), static_cast<int32_t>(ALevel), AService,
       KLOG_FORMAT_NONE, TBytes(), ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, bool AValue, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel)) return;
  Send(AMsg + " = " + (AValue ? "True" : "False"), static_cast<int32_t>(ALevel), AService,
       KLOG_FORMAT_NONE, TBytes(), ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, const std::string& AValue, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel)) return;
  Send(AMsg + " = " + AValue, static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_NONE, TBytes(),
       ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, double AValue, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel)) return;
  // General format, 15 significant digits, '.' as decimal point; for example 0.5 gives "0.5".
  Send(AMsg + " = " + rtl::FloatToStrF(AValue, rtl::ffGeneral, 15, 0, US()),
       static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_NONE, TBytes(), ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, std::initializer_list<rtl::TVarRec> AArgs,
                     TkLogLevel ALevel, const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel)) return;
  Send(rtl::Format(AMsg, AArgs, US()), static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_NONE,
       TBytes(), ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, const void* AAddress, int64_t ASize,
                     TkLogLevel ALevel, const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  // A null address or a size of zero or less sends nothing; otherwise ASize bytes are copied into
  // the record.
  if (Below(ALevel) || !AAddress || ASize <= 0) return;
  const auto* p = static_cast<const uint8_t*>(AAddress);
  Send(AMsg, static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_MEMORY, TBytes(p, p + ASize),
       ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, const TBytes& AValue, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel)) return;
  Send(AMsg, static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_MEMORY, AValue, ALogClass,
       AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, const rtl::TStrings* AValue, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel) || !AValue) return;
  // The list travels as its CommaText in the TSTRINGS format.
  Send(AMsg, static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_TSTRINGS,
       AsBytes(AValue->CommaText()), ALogClass, AMessageData);
}

void KCloudLog::Send(const std::string& AMsg, const TObject* AValue,
                     TMemberVisibility AMinFieldVisibility, int AMaxNesting, TkLogLevel ALevel,
                     const std::string& AService, const std::string& ALogClass,
                     const TBytes& AMessageData) {
  if (Below(ALevel) || !AValue) return;
  // The JSON is empty when AMaxNesting is below 1, because the walk starts at level 1; the record
  // is then sent with no data.
  std::string json = ObjectToJson(AValue, AMinFieldVisibility, AMaxNesting);
  TBytes data;
  if (!json.empty()) data = AsBytes(ZCompress(json));
  Send(AMsg, static_cast<int32_t>(ALevel), AService, KLOG_FORMAT_OBJECT, data, ALogClass,
       AMessageData);
}

// Gives "TForm1(Main).Show" for a component, "TFoo.Run" for another object, and the bare name
// without an instance.
std::string KCloudLog::MethodText(const TObject* AInstance, const std::string& AMethodName) {
  if (!AInstance) return AMethodName;
  if (const auto* c = rtl::As<rtl::TComponent>(AInstance))
    return c->ClassName() + "(" + c->Name() + ")." + AMethodName;
  return AInstance->ClassName() + "." + AMethodName;
}

void KCloudLog::EnterMethod(const std::string& AMethodName, const std::string& AService) {
  EnterMethod(nullptr, AMethodName, AService);
}
void KCloudLog::EnterMethod(const TObject* AInstance, const std::string& AMethodName,
                            const std::string& AService) {
  // This goes through the raw Send, so enter and exit records are sent whatever the threshold.
  Send(MethodText(AInstance, AMethodName), KLOG_LEVEL_ENTER_METHOD, AService, KLOG_FORMAT_NONE,
       TBytes());
}
void KCloudLog::ExitMethod(const std::string& AMethodName, const std::string& AService) {
  ExitMethod(nullptr, AMethodName, AService);
}
void KCloudLog::ExitMethod(const TObject* AInstance, const std::string& AMethodName,
                           const std::string& AService) {
  Send(MethodText(AInstance, AMethodName), KLOG_LEVEL_EXIT_METHOD, AService, KLOG_FORMAT_NONE,
       TBytes());
}

// --- ObjectToJson ------------------------------------------------------------------

namespace {

// The compact writer's quoting: plain ASCII out, \u escapes of UTF-16 units.
void AppendQuoted(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.push_back('"');
  // Fast path: text that is all ASCII is escaped byte by byte without converting it to UTF-16.
  bool ascii = true;
  for (unsigned char c : s)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  auto put = [&](char16_t c) {
    switch (c) {
      case '"':
        out += "\\\"";
        return;
      case '\\':
        out += "\\\\";
        return;
      case '\b':
        out += "\\b";
        return;
      case '\f':
        out += "\\f";
        return;
      case '\n':
        out += "\\n";
        return;
      case '\r':
        out += "\\r";
        return;
      case '\t':
        out += "\\t";
        return;
    }
    if (c < 0x20 || c >= 0x80) {
      out += "\\u";
      // Shifts of 12, 8, 4 and 0 give four lowercase hex digits, most significant first.
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(hex[(c >> shift) & 0xF]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  };
  if (ascii) {
    for (unsigned char c : s) put(c);
  } else {
    for (char16_t c : rtl::Utf8ToUtf16(s)) put(c);
  }
  out.push_back('"');
}

// The visited set spans the whole walk, so an object met a second time, through a cycle or a
// shared reference, is written as a quoted "(Class @ address)" marker. Levels count from 1.
struct TJsonWalk {
  TMemberVisibility minVis;
  int maxNesting;
  std::set<const TObject*> visited;

  // Appends the object's JSON (or its visited marker) to out; nothing when
  // the object is absent or beyond the nesting.
  void WriteObject(int level, const TObject* obj, std::string& out) {
    if (!obj || level > maxNesting) return;
    if (visited.count(obj)) {
      AppendQuoted(out, "(" + obj->ClassName() + " @ " +
                            rtl::IntToHex(reinterpret_cast<uint64_t>(obj), 16) + ")");
      return;
    }
    out += "{ ";
    AppendQuoted(out, "@Class");
    out += " : ";
    AppendQuoted(out, obj->ClassName());
    // Marked before its members are written, so a member pointing back at this object gets the
    // marker rather than recursing.
    visited.insert(obj);
    rtl::TClass cls = obj->ClassType();
    if (cls) {
      // One name set serves both loops and fields run first, so a property with the name of a
      // written field is left out.
      std::set<std::string> names;
      // Own members come first, so they win over inherited members of the same name.
      for (const rtl::TRttiField& f : cls->GetFields(rtl::TMemberOrder::OwnFirst)) {
        if (f.Visibility() < minVis) continue;
        WriteMember(level, f.Name(), names, out, [&] { return f.GetValue(obj); });
      }
      for (const rtl::TRttiProperty& p : cls->GetProperties(rtl::TMemberOrder::OwnFirst)) {
        if (!p.IsPublished() || !p.IsReadable()) continue;
        WriteMember(level, p.Name(), names, out, [&] { return p.GetValue(obj); });
      }
    }
    out += " }";
  }

  template <class Get>
  void WriteMember(int level, const std::string& name, std::set<std::string>& names,
                   std::string& out, Get get) {
    if (names.count(name)) return;
    std::string member;
    try {
      rtl::TValue v = get();
      // Only a member that could be read takes its name: an unreadable one
      // must not hide a readable member of the same name further on.
      names.insert(name);
      // The member is built in its own string, so an exception partway through leaves out
      // untouched.
      member += ", ";
      AppendQuoted(member, name);
      member += " : ";
      switch (v.Kind()) {
        case rtl::tkSet: {
          const rtl::TTypeInfo* t = v.TypeInfo();
          std::string text;
          if (t && t->ElementType)
            text = rtl::SetToString(t, static_cast<uint64_t>(v.AsOrdinal()), true);
          AppendQuoted(member, text.empty() ? "[???]" : text);
          break;
        }
        case rtl::tkClass: {
          TObject* ref = v.AsObject();
          if (!ref) {
            AppendQuoted(member, "(empty)");
          } else if (level < maxNesting) {
            WriteObject(level + 1, ref, member);
          } else {
            // Its name was already taken above, so a later member of the same name is also
            // skipped.
            return;  // at the limit: neither name nor value
          }
          break;
        }
        default:
          AppendQuoted(member, v.ToString());
      }
    } catch (...) {
      return;  // unreadable member: skipped
    }
    out += member;
  }
};

}  // namespace

std::string KCloudLog::ObjectToJson(const TObject* AObject, TMemberVisibility AMinFieldVisibility,
                                    int AMaxNesting) {
  TJsonWalk walk{AMinFieldVisibility, AMaxNesting, {}};
  std::string out;
  // Levels start at 1, which matches the check against maxNesting in WriteObject.
  walk.WriteObject(1, AObject, out);
  return out;
}

}  // namespace k
