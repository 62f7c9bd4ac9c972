/*
 * Implements the per-class logger: senders that turn text, values, integers, objects and string
 * lists into records for the KCloudLog facade, connection and device information, viewer command
 * and send hooks, and live watches served through the message manager. Value conversions fall back
 * so that a failure becomes the error text, and Emit tags each record with the owner class and
 * drops exceptions. W keeps name=value strings in fwatches, which are handed only to the onWatches
 * callback; the watch manager's snapshot fills live-watches messages. The facade's hooks point at
 * one logger at a time, and the destructor clears each only while it still points here.
 */
#include "log/liblogtest.logger.h"

#include "log/liblogtest.watch.h"

#include <charconv>
#include <iostream>

#include "cloudlog/k.CloudLogging.h"
#include "rtl/files.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "sys/deviceservice.h"

namespace k {

using namespace rtl;

namespace {

// kNormal and any value other than kError or kWarn map to Info.
TkLogLevel MapLevel(TLevel aLevel) {
  return aLevel == kError  ? TkLogLevel::Error
         : aLevel == kWarn ? TkLogLevel::Warning
                           : TkLogLevel::Info;
}

// The level goes as its enum's integer with an empty service; any std::exception from the facade
// is dropped.
void Emit(const std::string& AMsg, TkLogLevel ALevel, int32_t ADataFormat, const TBytes& AData,
          const std::string& AOwnerClass) {
  try {
    KCloudLog::Send(AMsg, static_cast<int32_t>(ALevel), std::string(), ADataFormat, AData,
                    AOwnerClass);
  } catch (const std::exception&) {
    // The loggers never raise to their callers.
  }
}

}  // namespace

tLogTest::tLogTest(bool aenabled)
    : LC(std::make_unique<TStringList>()),
      fwatches(std::make_unique<TStringList>()),
      FEnabled(aenabled) {
  fdev = std::make_unique<TStringList>();
  fdev->Add("ORIOLE");
  fdev->Add("WREN");
  // Replaces the facade's logger-create hook, so the last logger constructed handles new clients;
  // fdev starts with two names that getisdev matches.
  KCloudLog::SetonLoggerCreate(tlogCreateEvent::Bind<&tLogTest::AfterLoggerCreate>(this));
}

tLogTest::~tLogTest() {
  // Unsubscribes with a handler bound exactly as in SetEnableWatches, so the message manager can
  // match it and drop it before this object goes away.
  if (FEnableWatches)
    TMessageManager::DefaultManager()->Unsubscribe(
        TkLiveWatchesMessage::StaticClass(),
        TMessageListenerMethod::Bind<&tLogTest::HandleLiveWatches>(this));
  // The facade's hooks and the client's command handler must not outlive us.
  if (KCloudLog::onLoggerCreate().Data() == static_cast<TObject*>(this))
    KCloudLog::SetonLoggerCreate({});
  if (KCloudLog::OnSend().Data() == static_cast<TObject*>(this)) KCloudLog::SetOnSend({});
  if (TkCloudLogger* client = KCloudLog::FLogger.load())
    if (client->onQd7Cmd().Data() == static_cast<TObject*>(this)) client->SetonQd7Cmd({});
}

void tLogTest::setmyCFG(tLogClassCFG* Value) {
  FMyCFG = Value;
  // Adopting an entry copies its enable flag; null keeps FEnabled.
  if (Value) FEnabled = Value->enable();
}

// --- sending ----------------------------------------------------------------------

bool tLogTest::Passes(TLevel aLevel) {
  // The mapped level passes when it is at or above the facade's level, compared as integers; a
  // relaxed load suffices since only that one value is read.
  return static_cast<int>(MapLevel(aLevel)) >=
         static_cast<int>(KCloudLog::FLogLevel.load(std::memory_order_relaxed));
}

// Falls back from VarToStr to VariantToStr, then to the exception message.
std::string tLogTest::TextOf(const Variant& v) {
  try {
    return VarToStr(v);
  } catch (const std::exception&) {
  }
  // A value that has no text (a date outside the calendar) is logged by the
  // reason, so the call still neither raises nor loses its record.
  try {
    return VariantToStr(v, false);
  } catch (const std::exception& e) {
    return e.what();
  }
}

// No enabled check and no After() here, unlike the object and list senders.
void tLogTest::SendText(const std::string& AMsg, TLevel aLevel) {
  Emit(AMsg, MapLevel(aLevel), 0, {}, fOwnerClass);
}

void tLogTest::SendNameValue(std::string_view s, const Variant& v, TLevel aLevel) {
  std::string text;
  try {
    text = std::string(s) + " = " + VariantToStr(v, false);
  } catch (const std::exception& e) {
    text = std::string(s) + " = " + e.what();
  }
  Emit(text, MapLevel(aLevel), 0, {}, fOwnerClass);
}

void tLogTest::SendNameInteger(std::string_view s, int64_t v, TLevel aLevel) {
  char digits[24];
  // 24 chars hold any 64-bit decimal, at most 20 digits plus a sign, so to_chars cannot run out of
  // room and r.ptr marks the end. Example: -42 becomes the record 'name = -42'.
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  SendNameDigits(s, std::string_view(digits, static_cast<size_t>(r.ptr - digits)), aLevel);
}

void tLogTest::SendNameInteger(std::string_view s, uint64_t v, TLevel aLevel) {
  char digits[24];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  SendNameDigits(s, std::string_view(digits, static_cast<size_t>(r.ptr - digits)), aLevel);
}

// The text is built in a buffer this thread keeps between calls, so that a
// steady stream allocates nothing; a record sent while that buffer is in use
// (a send hook that logs) builds its own.
void tLogTest::SendNameDigits(std::string_view s, std::string_view digits, TLevel aLevel) {
  thread_local std::string buffer;
  thread_local bool busy = false;
  if (busy) {
    std::string text;
    text.append(s).append(" = ").append(digits);
    Emit(text, MapLevel(aLevel), 0, {}, fOwnerClass);
    return;
  }
  // The guard clears busy on every exit, including an exception that escapes Emit, so later calls
  // on this thread reuse the buffer.
  struct TBusy {
    bool& b;
    explicit TBusy(bool& x) : b(x) { b = true; }
    ~TBusy() { b = false; }
  } guard(busy);
  // assign keeps the buffer's capacity, so once it has grown to the longest record, further calls
  // allocate nothing.
  buffer.assign(s).append(" = ").append(digits);
  Emit(buffer, MapLevel(aLevel), 0, {}, fOwnerClass);
}

void tLogTest::SendObject(const Variant& v, const TObject* aobject, TLevel aLevel) {
  if (!getenabled()) return;
  try {
    // mvPublished at the caller's level; SendBigObject uses mvPrivate, always Info, and 10 in
    // place of 5. After() runs even if the send raised.
    KCloudLog::Send(TextOf(v), aobject, mvPublished, 5, MapLevel(aLevel), std::string(),
                    fOwnerClass);
  } catch (const std::exception&) {
  }
  After();
}

void tLogTest::SendBigObject(const Variant& v, const TObject* aobject) {
  if (!getenabled()) return;
  try {
    KCloudLog::Send(TextOf(v), aobject, mvPrivate, 10, TkLogLevel::Info, std::string(),
                    fOwnerClass);
  } catch (const std::exception&) {
  }
  After();
}

void tLogTest::Send(std::string_view s, const TStrings* v) {
  if (!getenabled()) return;
  // Sent only when the facade's level is exactly Info. Example: three strings under 'items' give
  // 'items (3)' with the comma text as a KLOG_FORMAT_TSTRINGS payload.
  if (v && KCloudLog::FLogLevel.load() == TkLogLevel::Info) {
    std::string text = std::string(s) + " (" + IntToStr(v->Count()) + ")";
    std::string comma = v->CommaText();
    Emit(text, TkLogLevel::Info, KLOG_FORMAT_TSTRINGS, TBytes(comma.begin(), comma.end()),
         fOwnerClass);
  }
  After();
}

void tLogTest::vo(const TObject* aobject) {
  if (!aobject) return;
  SendBig(aobject->ClassName(), aobject);
}

void tLogTest::Log(const std::string& adesc, const Variant& aval, const std::string& acol,
                   const TObject*) {
  if (!getenabled()) return;
  if (flogtoserver) {
    // 'red' is Error, 'blue' Warning, any other colour Info; the standard error copy below ignores
    // the level.
    TkLogLevel level = acol == "red"    ? TkLogLevel::Error
                       : acol == "blue" ? TkLogLevel::Warning
                                        : TkLogLevel::Info;
    if (static_cast<int>(level) >= static_cast<int>(KCloudLog::FLogLevel.load()))
      Emit(adesc + " = " + TextOf(aval), level, 0, {}, fOwnerClass);
  }
  if (Flogtodebug) std::cerr << adesc + " " + TextOf(aval) + "\n" << std::flush;
}

// --- connecting -------------------------------------------------------------------

std::string& tLogTest::DefaultBrokerHost() {
  static std::string* host = new std::string("localhost");
  return *host;
}

void tLogTest::Init(const std::string& aserver, const std::string& aservice, int32_t aport) {
  std::string uri = "tcp://" + aserver + ":" + IntToStr(aport);
  KCloudLog::Connect(uri, aservice);
  flogURI = uri;
  Fserver = aserver;
  Fservice = aservice;
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  FEnabled = true;
  Send(getInfoStr(), kNormal);
  if (wm && LogTestHooks.Connected) LogTestHooks.Connected();
}

void tLogTest::disConnect() {
  KCloudLog::Disconnect();
  // Clearing finfostr makes getInfoStr rebuild the text from the device next time.
  finfostr.clear();
  FEnabled = false;
}

double tLogTest::GetClientID() const { return KCloudLog::GetClientID(); }
// True whenever a client object exists; GetState gives Idle without one.
bool tLogTest::GetConnected() const { return KCloudLog::FLogger.load() != nullptr; }
broker::TBrokerState tLogTest::GetState() const {
  TkCloudLogger* client = KCloudLog::FLogger.load();
  return client ? client->State() : broker::TBrokerState::Idle;
}

// --- information -------------------------------------------------------------------

std::string tLogTest::getInfoStr() {
  std::string r;
  // A preset finfostr wins; otherwise the text is rebuilt each call, and either result is copied
  // to LoggerInfoStr.
  if (!finfostr.empty()) {
    r = finfostr;
  } else {
    std::string dev = sys::TDeviceService::GetDeviceName();
    std::string user = sys::TDeviceService::GetUsername();
    std::string lines =
        logInfo && LogTestHooks.InfoLines ? LogTestHooks.InfoLines() : std::string();
    r = "!n=" + dev + " (" + user + ")\r\n" + "cpu=" + dev + "\r\n" + "user=" + user + "\r\n" +
        "exe=" + GetExecutablePath() + "\r\n" + lines;
  }
  LoggerInfoStr = r;
  return r;
}

std::string tLogTest::GetDeviceInfo() const {
  return "Ver: " + GetAppVer() + " " + sys::TDeviceService::GetUsername() + " " +
         sys::TDeviceService::GetDeviceSummary();
}

void tLogTest::SendDeviceInfo() {
  if (getenabled()) Send(GetDeviceInfo(), kNormal);
}

void tLogTest::NewInfo() {
  // A hook that raises is reported as an error record of this logger instead of reaching the
  // caller.
  if (!logInfo || !LogTestHooks.InfoJson) return;
  try {
    Send(LogTestHooks.InfoJson(), kNormal);
  } catch (const std::exception& e) {
    error(std::string(e.what()), kError);
  }
}

std::string tLogTest::getcpu() const { return UpperCase(sys::TDeviceService::GetDeviceName()); }

bool tLogTest::getisdev() const { return fdev && fdev->IndexOf(getcpu()) >= 0; }

bool tLogTest::isMine(const TObject* aObject) const {
  if (!FMyCFG || !aObject) return false;
  // Lower-casing both sides lets an object whose class name differs only in case match the
  // configured class.
  return FMyCFG->GetOwnerClassLC() == LowerCase(aObject->ClassName());
}

// --- viewer commands and hooks -------------------------------------------------------

void tLogTest::AfterLoggerCreate(TObject*, TkCloudLogger* ALogger) {
  if (ALogger) ALogger->SetonQd7Cmd(tkCommandInEvent::Bind<&tLogTest::qd7CmdIn>(this));
}

void tLogTest::qd7CmdIn(TObject*, const std::string& acmd, std::string&) {
  Send("CommandIn " + acmd, kNormal);
  // 'init' in any case also resends the info text.
  if (LowerCase(acmd) == "init") Send(getInfoStr(), kNormal);
}

void tLogTest::gSent(const std::string& AMsg, int32_t ALevel, const std::string& AService,
                     int32_t ADataFormat, const TBytes& AData) {
  // A callback that raises is reported through a record, whose own after-send
  // call must not report again: that would recurse without end.
  thread_local bool reporting = false;
  if (reporting) return;
  // Levels 0, 2 and 3 become Info, Warning and Error; any other gives an empty text.
  const char* text = ALevel == 0 ? "Info" : ALevel == 2 ? "Warning" : ALevel == 3 ? "Error" : "";
  try {
    if (FonLogSent) FonLogSent(AMsg, text, AService, ADataFormat, AData);
    if (FonLogSentSimples) FonLogSentSimples(AMsg, text);
  } catch (const std::exception& e) {
    reporting = true;
    wispCFG("tLogTest").error("gsent", std::string(e.what()), kError);
    reporting = false;
  }
}

void tLogTest::setOnLogSent(const tLogTestSend& Value) {
  FonLogSent = Value;
  // Each setter rebinds the facade's single send hook to this logger, so the last logger to set
  // either callback receives every record.
  KCloudLog::SetOnSend(tlogsendevent::Bind<&tLogTest::gSent>(this));
}

void tLogTest::SetOnLogSentSimples(const tLogTestSendSimples& Value) {
  FonLogSentSimples = Value;
  KCloudLog::SetOnSend(tlogsendevent::Bind<&tLogTest::gSent>(this));
}

void tLogTest::EH(TObject* sender, const std::exception& E) {
  if (!getenabled()) return;
  std::string text = E.what();
  if (sender) text += "(" + sender->ClassName() + ")";
  Send("UNHANDLED EXCEPTION " + text, kNormal);
}

// The viewer is "wisp-viewer": a file "wisp" cannot stand beside the
// configuration folder of that name.
void tLogTest::RunClient() {
  // Looks beside the executable, then at a fixed install path; the message box appears only when
  // both are missing.
  if (FileExists(PathCombine(GetExecutableDir(), "wisp-viewer"))) return;
  if (FileExists("/opt/wisp/wisp-viewer")) return;
  ShowLogMessageBox("Cannot find client");
}

// --- live watches -----------------------------------------------------------------

void tLogTest::SetEnableWatches(bool Value) {
  const auto handler = TMessageListenerMethod::Bind<&tLogTest::HandleLiveWatches>(this);
  auto* mm = TMessageManager::DefaultManager();
  // Subscribed once however often it is switched on.
  if (FEnableWatches) mm->Unsubscribe(TkLiveWatchesMessage::StaticClass(), handler);
  // The destructor reads FEnableWatches to decide whether to unsubscribe, so it has to follow the
  // subscription state.
  FEnableWatches = Value;
  if (Value) mm->SubscribeToMessage(TkLiveWatchesMessage::StaticClass(), handler);
}

void tLogTest::HandleLiveWatches(TObject*, TMessageBase* M) {
  // Contributes nothing unless this logger is on and wm exists and has started; messages of other
  // types are ignored. The values added come from wm's snapshot, each aligned left, while fwatches
  // goes only to the callback.
  if (!getenabled() || !wm || !wm->Started()) return;
  auto* msg = dynamic_cast<TkLiveWatchesMessage*>(M);
  if (!msg) return;
  if (fonwatches) {
    TStringList* wl = fwatches.get();
    fonwatches(wl);
  }
  for (const auto& [name, value] : wm->AllValuesSnapshot())
    msg->Add(name, value, TkWatchAlign::Left);
}

// Replaces the first entry whose name, the text before '=', matches aname ignoring case, else
// appends. Example: with 'Speed=1' stored, W('speed', '2') gives 'speed=2'. An entry without '='
// is compared whole.
void tLogTest::W(const std::string& aname, const std::string& aval) {
  const std::string entry = aname + "=" + aval;
  for (int i = 0; i < fwatches->Count(); ++i) {
    const std::string s = fwatches->Strings(i);
    if (SameText(std::string_view(s).substr(0, s.find('=')), aname)) {
      fwatches->Put(i, entry);
      return;
    }
  }
  fwatches->Add(entry);
}
void tLogTest::W(const std::string& aname, bool aval) {
  // Booleans are stored as True or False, integers by IntToStr and doubles by FloatToStr.
  W(aname, std::string(aval ? "True" : "False"));
}
void tLogTest::W(const std::string& aname, int32_t aval) { W(aname, IntToStr(aval)); }
void tLogTest::W(const std::string& aname, double aval) { W(aname, FloatToStr(aval)); }

RTL_REGISTER(tLogTest, "liblogtest") {
  // Setting watches or Dev copies the strings into the logger's own list; OwnerClass carries the
  // TW attribute and relinks the configuration entry through its setter.
  b.property("EnableWatches", &tLogTest::EnableWatches, &tLogTest::SetEnableWatches)
      .property("server", &tLogTest::Fserver)
      .property("service", &tLogTest::Fservice)
      .property("watches", &tLogTest::watches,
                [](tLogTest& o, TStringList* v) {
                  if (v != o.fwatches.get()) o.fwatches->Assign(v);
                })
      .property("Enabled", &tLogTest::getenabled, &tLogTest::setenabled)
      .property("logtoserver", &tLogTest::flogtoserver)
      .property("loglocal", &tLogTest::floglocal)
      .property("logtodebug", &tLogTest::Flogtodebug)
      .property("LogURI", &tLogTest::flogURI)
      .property("onWatches", &tLogTest::fonwatches)
      .readonly("cpu", &tLogTest::getcpu)
      .property("Dev", &tLogTest::Dev,
                [](tLogTest& o, TStringList* v) {
                  if (v != o.fdev.get()) o.fdev->Assign(v);
                })
      .readonly("isDev", &tLogTest::getisdev)
      .property("OnENabledChange", &tLogTest::fOnEnabledChange)
      .property("OwnerClass", &tLogTest::GetOwnerClass, &tLogTest::setownerclass)
      .attribute<TW>()
      .property("msgcount", &tLogTest::fmsgcount)
      .property("MyCFG", &tLogTest::MyCFG, &tLogTest::setmyCFG)
      .property("IPs", &tLogTest::fips)
      .property("InfoStr", &tLogTest::getInfoStr, &tLogTest::finfostr)
      .property("EnableST", &tLogTest::fEnableST)
      .property("EnableFullSTSend", &tLogTest::FEnableFullSTSend)
      .property("onLogSent", &tLogTest::onLogSent, &tLogTest::setOnLogSent)
      .property("onLogSentSimples", &tLogTest::onLogSentSimples, &tLogTest::SetOnLogSentSimples)
      .readonly("Clientid", &tLogTest::GetClientID)
      .readonly("Connected", &tLogTest::GetConnected)
      .readonly("State", &tLogTest::GetState)
      .readonly("AppVer", &tLogTest::GetAppVer);
}

}  // namespace k
