/*
 * Keeps a registry of per-class loggers keyed by exact class name, each tied to an entry of a
 * logging configuration read from wisp.json in a wisp folder beside the executable, and sends
 * their records through the KCloudLog facade. createLogList builds the registry and the
 * configuration once under a recursive lock, which wispCFG and setownerclass take again. A new
 * class logger starts switched off and takes its enabled flag from its class's configuration
 * entry, which GetClass creates on demand. The configuration reads and writes through the
 * FileReader and FileWriter callbacks, keeping the dictionary by class name and the classes list
 * in step.
 */
#include "log/liblogtest.h"

#include <iostream>
#include <mutex>

#include "rtl/files.h"
#include "rtl/sysutils.h"
#include "sys/deviceservice.h"
#include "rtl/rttibuilder.h"

namespace k {

using namespace rtl;

// --- configuration ---------------------------------------------------------------

std::string tLogClassCFG::GetOwnerClassLC() const { return LowerCase(fOwnerClass); }

// The classes list is built with false, so it holds entries without owning them, and the
// destructor frees them through fOwned; the folder is created up front so a later save has
// somewhere to write.
tLogCFG::tLogCFG()
    : Fclasses(std::make_unique<TObjectList<tLogClassCFG>>(false)),
      Fdic(std::make_unique<TDictionary<std::string, tLogClassCFG*>>()) {
  Ffolder = PathCombine(GetExecutableDir(), "wisp");
  ForceDirectories(Ffolder);
  Ffn = PathCombine(Ffolder, "wisp.json");
}

// Collecting every entry from the dictionary and the list into fOwned before deleting means an
// entry held by both, or added to only one, is deleted once.
tLogCFG::~tLogCFG() {
  for (auto& [name, entry] : *Fdic) fOwned.insert(entry);
  for (tLogClassCFG* entry : *Fclasses) fOwned.insert(entry);
  for (tLogClassCFG* entry : fOwned) delete entry;
}

// The key is the exact name, so 'Foo' and 'foo' get separate entries. A new entry goes into fOwned
// at once, so it is freed even if Save never copies it into the classes list.
tLogClassCFG* tLogCFG::GetClass(const std::string& aClass) {
  tLogClassCFG* entry = nullptr;
  if (Fdic->TryGetValue(aClass, entry)) return entry;
  entry = new tLogClassCFG();
  fOwned.insert(entry);
  entry->SetOwnerClass(aClass);
  Fdic->Add(aClass, entry);
  return entry;
}

// Floaded is cleared first so a missing file, a missing reader or a failed read leaves loaded
// false. After a good read the dictionary is rebuilt from the list, dropping entries created on
// demand; those stay in fOwned, so loggers that already point at them keep valid pointers until
// the configuration is destroyed.
bool tLogCFG::Load() {
  Floaded = false;
  if (!FileExists(Ffn) || !FileReader) return false;
  try {
    FileReader(*this, Ffn);
    Fdic->Clear();
    for (tLogClassCFG* entry : *Fclasses) {
      fOwned.insert(entry);
      entry->SetAutoCreated(false);
      Fdic->Add(entry->OwnerClass(), entry);
    }
    Floaded = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Rebuilds the list from the dictionary first, so entries created on demand since the load are
// written too; with no FileWriter nothing is written and false is returned.
bool tLogCFG::Save() {
  Fclasses->Clear();
  for (auto& [name, entry] : *Fdic) Fclasses->Add(entry);
  return FileWriter ? FileWriter(*this, Ffn) : false;
}

// --- registry --------------------------------------------------------------------

namespace {
// Classes may ask for their loggers first on any thread (a reader made on a
// worker); a lookup that finds nothing inserts, so lookups are serialised.
// Class loggers are found once per class (ClassLogger), so this is rarely taken.
std::recursive_mutex& RegistryLock() {
  // Allocated and never freed, so the lock stays usable from code that runs during static
  // destruction.
  static std::recursive_mutex* m = new std::recursive_mutex();
  return *m;
}
}  // namespace

// Idempotent: lol is tested inside the lock, so concurrent first calls create one dictionary and
// one configuration, and only the first call loads the file.
void createLogList() {
  std::lock_guard<std::recursive_mutex> g(RegistryLock());
  if (lol) return;
  lol = new TObjectDictionary<std::string, tLogTest>();
  oLog = new tLogCFG();
  oLog->Load();
}

// Unlike the class loggers, the global logger is created switched on; flog is pointed at it on
// every call.
void createwisp() {
  std::lock_guard<std::recursive_mutex> g(RegistryLock());
  createLogList();
  if (!wisp) wisp = new tLogTest(true);
  flog = wisp;
}

// Example: the first call for 'KJSONReader' adds a logger created off, then setownerclass links it
// to oLog's entry for that name, whose enable flag decides whether it logs; a second call returns
// the same logger. The lock is held throughout, so two threads asking at once get one logger.
tLogTest& wispCFG(const std::string& aclass) {
  std::lock_guard<std::recursive_mutex> g(RegistryLock());
  createLogList();
  tLogTest* l = nullptr;
  if (lol->TryGetValue(aclass, l)) return *l;
  l = new tLogTest(false);
  lol->Add(aclass, l);
  l->setownerclass(aclass);
  return *l;
}

// Uses the runtime class name, so an object of a derived class gets the logger of its own class.
tLogTest& tACH::wisp(const TObject* obj) { return wispCFG(obj->ClassName()); }

// Resets the global message counter before building the registry and the global logger.
void liblogtestInitialization() {
  WispGlobalMsgCount = 0;
  createLogList();
  createwisp();
}

namespace {
// Keeps the callback and its mutex together in one leaked static, so both functions below work
// from any thread and during shutdown.
struct TMessageBoxSlot {
  std::mutex lock;
  TLogMessageBox box;
};
TMessageBoxSlot& MessageBoxSlot() {
  static TMessageBoxSlot* s = new TMessageBoxSlot();
  return *s;
}
}  // namespace

void SetLogMessageBox(TLogMessageBox ABox) {
  std::lock_guard<std::mutex> g(MessageBoxSlot().lock);
  MessageBoxSlot().box = std::move(ABox);
}

// The callback is copied under the lock and called outside it, so a callback that calls
// SetLogMessageBox does not block on the non-recursive mutex; with no callback the text goes to
// standard error.
void ShowLogMessageBox(const std::string& AText) {
  TLogMessageBox box;
  {
    std::lock_guard<std::mutex> g(MessageBoxSlot().lock);
    box = MessageBoxSlot().box;
  }
  if (box)
    box(AText);
  else
    std::cerr << AText << '\n';
}

// --- the logger -------------------------------------------------------------------

tLogTest::tLogTest(bool aenabled)
    : LC(std::make_unique<TStringList>()), fwatches(std::make_unique<TStringList>()), FEnabled(aenabled) {
  // getisdev matches the upper-cased device name against this list.
  fdev = std::make_unique<TStringList>();
  fdev->Add("ORIOLE");
  fdev->Add("WREN");
  // Each construction replaces the facade's logger-create hook, so it ends up bound to the most
  // recently constructed logger.
  KCloudLog::SetonLoggerCreate(tlogCreateEvent::Bind<&tLogTest::AfterLoggerCreate>(this));
}

// Each hook is cleared only while it is still bound to this object, so another logger's
// registration is left in place.
tLogTest::~tLogTest() {
  // The facade's hooks and the client's command handler must not outlive us.
  if (KCloudLog::onLoggerCreate().Data() == static_cast<TObject*>(this)) KCloudLog::SetonLoggerCreate({});
  if (KCloudLog::OnSend().Data() == static_cast<TObject*>(this)) KCloudLog::SetOnSend({});
  if (TkCloudLogger* client = KCloudLog::FLogger.load())
    if (client->onQd7Cmd().Data() == static_cast<TObject*>(this)) client->SetonQd7Cmd({});
}

// An empty name unlinks the configuration and leaves FEnabled unchanged; a non-empty one takes the
// registry lock because oLog may not exist yet, then fetches or creates that class's entry.
void tLogTest::setownerclass(const std::string& Value) {
  fOwnerClass = Value;
  if (!Value.empty()) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    createLogList();
    setmyCFG(oLog->GetClass(Value));
  } else {
    setmyCFG(nullptr);
  }
}

// Adopting an entry copies its enable flag into FEnabled; null keeps the current flag.
void tLogTest::setmyCFG(tLogClassCFG* Value) {
  FMyCFG = Value;
  if (Value) FEnabled = Value->enable();
}

// Tries VarToStr, then VariantToStr; if both raise, the second exception's message becomes the
// text.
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

// The level is passed as its enum's integer, the service is left empty and the owner class tags
// the record.
void tLogTest::Emit(const std::string& AMsg, TkLogLevel ALevel, int32_t ADataFormat, const TBytes& AData) {
  try {
    KCloudLog::Send(AMsg, static_cast<int32_t>(ALevel), std::string(), ADataFormat, AData, fOwnerClass);
  } catch (const std::exception&) {
    // The loggers never raise to their callers.
  }
}

// Sends without the enabled check or the After() call that the object and list senders make.
void tLogTest::SendText(const std::string& AMsg, TLevel aLevel) { Emit(AMsg, MapLevel(aLevel), 0, {}); }

// A value that fails to convert is logged with the exception text in its place, as 'name =
// <message>'.
void tLogTest::SendNameValue(std::string_view s, const Variant& v, TLevel aLevel) {
  std::string text;
  try {
    text = std::string(s) + " = " + VariantToStr(v, false);
  } catch (const std::exception& e) {
    text = std::string(s) + " = " + e.what();
  }
  Emit(text, MapLevel(aLevel), 0, {});
}

// Sends with mvPublished at the caller's level; SendBigObject below uses mvPrivate, always Info,
// and 10 in place of 5. After() runs even when the send raised.
void tLogTest::SendObject(const Variant& v, const TObject* aobject, TLevel aLevel) {
  if (!getenabled()) return;
  try {
    KCloudLog::Send(TextOf(v), aobject, mvPublished, 5, MapLevel(aLevel), std::string(), fOwnerClass);
  } catch (const std::exception&) {
  }
  After();
}

void tLogTest::SendBigObject(const Variant& v, const TObject* aobject) {
  if (!getenabled()) return;
  try {
    KCloudLog::Send(TextOf(v), aobject, mvPrivate, 10, TkLogLevel::Info, std::string(), fOwnerClass);
  } catch (const std::exception&) {
  }
  After();
}

// The list is sent only when the facade's level is exactly Info. Example: three strings under
// 'items' give the text 'items (3)' with the comma text as a KLOG_FORMAT_TSTRINGS payload.
void tLogTest::Send(std::string_view s, const TStrings* v) {
  if (!getenabled()) return;
  if (v && KCloudLog::FLogLevel.load() == TkLogLevel::Info) {
    std::string text = std::string(s) + " (" + IntToStr(v->Count()) + ")";
    std::string comma = v->CommaText();
    Emit(text, TkLogLevel::Info, KLOG_FORMAT_TSTRINGS, TBytes(comma.begin(), comma.end()));
  }
  After();
}

void tLogTest::vo(const TObject* aobject) {
  if (!aobject) return;
  SendBig(aobject->ClassName(), aobject);
}

// 'red' maps to Error, 'blue' to Warning and any other colour to Info; the record is sent only at
// or above the facade's level, comparing enum values as integers. The standard error copy ignores
// the level.
void tLogTest::Log(const std::string& adesc, const Variant& aval, const std::string& acol, const TObject*) {
  if (!getenabled()) return;
  if (flogtoserver) {
    TkLogLevel level = acol == "red" ? TkLogLevel::Error : acol == "blue" ? TkLogLevel::Warning : TkLogLevel::Info;
    if (static_cast<int>(level) >= static_cast<int>(KCloudLog::FLogLevel.load()))
      Emit(adesc + " = " + TextOf(aval), level, 0, {});
  }
  if (Flogtodebug) std::cerr << adesc + " " + TextOf(aval) + "\n" << std::flush;
}

// --- connecting -------------------------------------------------------------------

std::string& tLogTest::DefaultBrokerHost() {
  // Leaked so it stays valid at shutdown; the returned reference lets callers change the default
  // host.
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

// Clearing finfostr makes the next getInfoStr rebuild the text from the device.
void tLogTest::disConnect() {
  KCloudLog::Disconnect();
  finfostr.clear();
  FEnabled = false;
}

double tLogTest::GetClientID() const { return KCloudLog::GetClientID(); }
// True whenever a client object exists, whatever its broker state; GetState reports Idle when
// there is none.
bool tLogTest::GetConnected() const { return KCloudLog::FLogger.load() != nullptr; }
broker::TBrokerState tLogTest::GetState() const {
  TkCloudLogger* client = KCloudLog::FLogger.load();
  return client ? client->State() : broker::TBrokerState::Idle;
}

// --- information -------------------------------------------------------------------

std::string tLogTest::getInfoStr() {
  // A preset finfostr is returned as is; otherwise the text is rebuilt on every call with CR LF
  // line ends, and InfoLines text is appended only when logInfo is set. Either result is copied to
  // LoggerInfoStr.
  std::string r;
  if (!finfostr.empty()) {
    r = finfostr;
  } else {
    std::string dev = sys::TDeviceService::GetDeviceName();
    std::string user = sys::TDeviceService::GetUsername();
    std::string lines = logInfo && LogTestHooks.InfoLines ? LogTestHooks.InfoLines() : std::string();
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

std::string tLogTest::getcpu() const { return UpperCase(sys::TDeviceService::GetDeviceName()); }

bool tLogTest::getisdev() const { return fdev && fdev->IndexOf(getcpu()) >= 0; }

// Compares both names in lower case, so an object whose class name differs only in case still
// counts as mine.
bool tLogTest::isMine(const TObject* aObject) const {
  if (!FMyCFG || !aObject) return false;
  return FMyCFG->GetOwnerClassLC() == LowerCase(aObject->ClassName());
}

// --- viewer commands and hooks -------------------------------------------------------

void tLogTest::AfterLoggerCreate(TObject*, TkCloudLogger* ALogger) {
  // Binds each new client's command hook to this logger, so viewer commands reach qd7CmdIn.
  if (ALogger) ALogger->SetonQd7Cmd(tkCommandInEvent::Bind<&tLogTest::qd7CmdIn>(this));
}

void tLogTest::qd7CmdIn(TObject*, const std::string& acmd, std::string&) {
  Send("CommandIn " + acmd, kNormal);
  // 'init' in any case also resends the info text.
  if (LowerCase(acmd) == "init") Send(getInfoStr(), kNormal);
}

void tLogTest::gSent(const std::string& AMsg, int32_t ALevel, const std::string& AService, int32_t ADataFormat,
                     const TBytes& AData) {
  // A callback that raises is reported through a record, whose own after-send
  // call must not report again: that would recurse without end.
  thread_local bool reporting = false;
  if (reporting) return;
  // Level 0, 2 and 3 become Info, Warning and Error; any other level gives an empty text.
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

// Both setters bind the facade's single send hook to this logger, so the last logger to set either
// callback receives every sent record.
void tLogTest::setOnLogSent(const tLogTestSend& Value) {
  FonLogSent = Value;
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
  // Example: exception 'boom' from a TFoo sender is sent as 'UNHANDLED EXCEPTION boom(TFoo)'.
  Send("UNHANDLED EXCEPTION " + text, kNormal);
}

void tLogTest::RunClient() {
  // Checks beside the executable, then a fixed install path; the message box appears only when
  // both are missing.
  if (FileExists(PathCombine(GetExecutableDir(), "wisp"))) return;
  if (FileExists("/opt/wisp/wisp")) return;
  ShowLogMessageBox("Cannot find client");
}

// --- type information ------------------------------------------------------------------

RTL_REGISTER(tLogClassCFG, "liblogtest") {
  // OwnerClassLC and AutoCreated are computed, so they are registered read-only.
  b.property("enable", &tLogClassCFG::Fenable)
      .property("OwnerClass", &tLogClassCFG::fOwnerClass)
      .readonly("OwnerClassLC", &tLogClassCFG::GetOwnerClassLC)
      .readonly("AutoCreated", &tLogClassCFG::AutoCreated);
}

RTL_REGISTER(tLogCFG, "liblogtest") {
  b.readonly("folder", &tLogCFG::folder)
      .as_public()
      .readonly("fn", &tLogCFG::fn)
      .as_public()
      .property("server", &tLogCFG::Fserver)
      .property("profile", &tLogCFG::Fprofile)
      .property("Enabled", &tLogCFG::FEnabled)
      .property("WatchesEnabled", &tLogCFG::FWatchesEnabled)
      .property("port", &tLogCFG::Fport)
      .property("classes", &tLogCFG::classes,
                [](tLogCFG& o, TObjectList<tLogClassCFG>* v) {
                  // The list holds, never owns, its entries: take the other list's entries.
                  if (v == o.Fclasses.get()) return;
                  // Checking identity first matters: clearing the target would otherwise empty the
                  // source when both are the same list. Copied entries are freed by this
                  // configuration's destructor, which collects every list entry.
                  o.Fclasses->Clear();
                  if (v)
                    for (tLogClassCFG* e : *v) o.Fclasses->Add(e);
                })
      .readonly("loaded", &tLogCFG::loaded)
      .property("onAfterSend", &tLogCFG::FonAfterSend);
}

// State (broker::TBrokerState) and OwnerClass's live-watch attribute are
// registered once those types have type information.
RTL_REGISTER(tLogTest, "liblogtest") {
  // Enabled, OwnerClass and MyCFG go through their setters, so setting OwnerClass relinks the
  // configuration entry and may change Enabled.
  b.property("EnableWatches", &tLogTest::EnableWatches, &tLogTest::SetEnableWatches)
      .property("server", &tLogTest::Fserver)
      .property("service", &tLogTest::Fservice)
      .property("watches", &tLogTest::watches,
                [](tLogTest& o, TStringList* v) {
                  // Copies the strings into the logger's own list, which stays owned by the
                  // logger.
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
