// Unit liblogtest: the per-class logger tLogTest, its registry (lol, wisp,
// wispCFG) and the logging configuration in memory (tLogCFG, tLogClassCFG).
//
// A class that logs gets its logger in one line:
//
//   class KJSONReader : public rtl::TObject {
//     RTL_CLASS(KJSONReader, rtl::TObject)
//     k::tLogTest& wisp() const { return k::ClassLogger(this); }
//     ...
//   wisp().Send("path", path, k::kNormal);
//   wisp().error(context, e.what(), k::kError);
//
// ClassLogger finds the logger of T once (a function-local static); an object
// of a class derived from T that does not declare its own wisp() gets the
// logger of its own class by a registry look-up, as tACH::wisp does.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>

#include "cloudlog/k.CloudLogging.h"
#include "log/liblogvar.h"
#include "rtl/containers.h"
#include "rtl/stringlist.h"
#include "rtl/variant.h"

namespace k {

enum TLevel : uint8_t { kNormal = 0, kError = 1, kWarn = 2 };
RTL_ENUM(TLevel, "liblogtest", kNormal, kError, kWarn)

using tLogTestSend = rtl::TEvent<void(const std::string& AMsg, const std::string& ALevel,
                                      const std::string& AService, int32_t ADataFormat, const rtl::TBytes& AData)>;
using tLogTestSendSimples = rtl::TEvent<void(const std::string& AMsg, const std::string& ALevel)>;
using tWatchEvent = rtl::TEvent<void(rtl::TStringList*& wl)>;
using tliblogevent = rtl::TEvent<void(rtl::TObject* sender, bool IsEnabled)>;

// --- logging configuration -----------------------------------------------------

class tLogClassCFG : public rtl::TObject {
  RTL_CLASS(tLogClassCFG, rtl::TObject)
  tLogClassCFG() = default;

  bool enable() const { return Fenable; }
  void setenable(bool Value) { Fenable = Value; }
  const std::string& OwnerClass() const { return fOwnerClass; }
  void SetOwnerClass(const std::string& Value) { fOwnerClass = Value; }
  std::string GetOwnerClassLC() const;
  bool AutoCreated() const { return FAutoCreated; }
  void SetAutoCreated(bool Value) { FAutoCreated = Value; }

 private:
  friend class tLogTest;
  bool Fenable = true;
  std::string fOwnerClass;
  bool FAutoCreated = true;
  std::string FOwnerClassLC;  // kept; OwnerClassLC is computed
};

class tLogCFG : public rtl::TObject {
  RTL_CLASS(tLogCFG, rtl::TObject)
  // Creates the folder "wisp" next to the executable.
  tLogCFG();
  // Frees its entries; the process-wide oLog is never destroyed.
  ~tLogCFG() override;

  // The entry of aClass (exact name), created switched on when missing.
  tLogClassCFG* GetClass(const std::string& aClass);
  tLogClassCFG* AddClass(const std::string& aClass) { return GetClass(aClass); }

  // The file "wisp.json". Reading and writing the object's JSON belong to the
  // serializer, which sits above this unit and installs FileReader and
  // FileWriter; without them Load finds nothing to read and Save writes nothing.
  using TFileReader = void (*)(tLogCFG& cfg, const std::string& fn);  // raises on failure
  using TFileWriter = bool (*)(tLogCFG& cfg, const std::string& fn);
  static inline TFileReader FileReader = nullptr;
  static inline TFileWriter FileWriter = nullptr;
  bool Load();
  bool Save();

  const std::string& folder() const { return Ffolder; }
  const std::string& fn() const { return Ffn; }
  const std::string& server() const { return Fserver; }
  void Setserver(const std::string& v) { Fserver = v; }
  const std::string& profile() const { return Fprofile; }
  void Setprofile(const std::string& v) { Fprofile = v; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  bool WatchesEnabled() const { return FWatchesEnabled; }
  void SetWatchesEnabled(bool v) { FWatchesEnabled = v; }
  int32_t port() const { return Fport; }
  void Setport(int32_t v) { Fport = v; }
  rtl::TObjectList<tLogClassCFG>* classes() const { return Fclasses.get(); }
  bool loaded() const { return Floaded; }
  rtl::TDictionary<std::string, tLogClassCFG*>& dic() { return *Fdic; }

 private:
  std::string Fserver;
  std::string Fprofile;
  std::unique_ptr<rtl::TObjectList<tLogClassCFG>> Fclasses;
  bool FEnabled = false;
  int32_t Fport = 0;
  std::string Ffolder;
  std::string Ffn;
  bool FWatchesEnabled = false;
  bool Floaded = false;
  rtl::TNotifyEvent FonAfterSend;
  std::unique_ptr<rtl::TDictionary<std::string, tLogClassCFG*>> Fdic;
  std::unordered_set<tLogClassCFG*> fOwned;
};

// --- the logger ------------------------------------------------------------------

class tLogTest;
class TWatch;
class tLogInfo;

// What the logger uses of the live-watch thread object wm and of the device
// information logInfo. The units that create them install these; each is
// called only while its object exists.
struct TLogTestHooks {
  void (*MsgCounted)() = nullptr;        // wm.msgwatch.msg
  void (*Connected)() = nullptr;         // wm.msgwatch.connected := now
  std::string (*InfoLines)() = nullptr;  // logInfo.GetInfoIf, then logInfo.SL's text (CRLF line ends)
};
inline TLogTestHooks LogTestHooks;

// The message box of RunClient. The UI installs one; the default writes the
// text as a line on standard error.
using TLogMessageBox = std::function<void(const std::string& AText)>;
void SetLogMessageBox(TLogMessageBox ABox);
void ShowLogMessageBox(const std::string& AText);

// Registry (globals of the unit). Never freed.
inline tLogTest* wisp = nullptr;
inline tLogTest* flog = nullptr;
inline rtl::TObjectDictionary<std::string, tLogTest>* lol = nullptr;
inline tLogCFG* oLog = nullptr;
inline TWatch* wm = nullptr;
inline tLogInfo* logInfo = nullptr;
// Messages counted by all loggers. Saturates at the largest 32-bit value:
// a logging call never raises, and the count never turns negative.
inline int32_t WispGlobalMsgCount = 0;

void createLogList();
void createwisp();
// The logger of the class named aclass (exact name), created switched off
// and tied to its configuration entry. Any thread may ask.
tLogTest& wispCFG(const std::string& aclass);

// The root object class's wisp(): the logger of obj's most derived class.
struct tACH {
  static tLogTest& wisp(const rtl::TObject* obj);
};

// Unit start-up (row 21).
void liblogtestInitialization();

template <class V>
concept LogValue = std::is_constructible_v<rtl::Variant, const V&>;

class tLogTest : public rtl::TObject {
  RTL_CLASS(tLogTest, rtl::TObject)
  explicit tLogTest(bool aenabled = false);
  ~tLogTest() override;

  // --- switch and owner class ---
  bool getenabled() const { return FMyCFG ? FMyCFG->Fenable : FEnabled; }
  void setenabled(bool Value) { FEnabled = Value; }
  const std::string& GetOwnerClass() const { return fOwnerClass; }
  void setownerclass(const std::string& Value);
  tLogClassCFG* MyCFG() const { return FMyCFG; }
  void setmyCFG(tLogClassCFG* Value);

  // --- sending ---
  template <LogValue V>
  void Send(const V& v, TLevel aLevel) {
    if (!getenabled()) return;
    if (Passes(aLevel)) SendText(TextOf(rtl::Variant(v)), aLevel);
    After();
  }
  template <LogValue V>
  void Send(std::string_view s, const V& v, TLevel aLevel) {
    if (!getenabled()) return;
    if (Passes(aLevel)) SendNameValue(s, rtl::Variant(v), aLevel);
    After();
  }
  template <LogValue V, class O>
    requires std::is_base_of_v<rtl::TObject, O>
  void Send(const V& v, const O* aobject, TLevel aLevel) {
    SendObject(rtl::Variant(v), aobject, aLevel);
  }
  // A template so that a literal 0 value still reads as a value, not as no object.
  template <LogValue V, class N>
    requires std::is_null_pointer_v<N>
  void Send(const V& v, N, TLevel aLevel) {
    SendObject(rtl::Variant(v), nullptr, aLevel);
  }
  // s + " (" + count + ")" with the list's comma text, only at threshold Info.
  void Send(std::string_view s, const rtl::TStrings* v);
  template <LogValue V>
  void SendBig(const V& v, const rtl::TObject* aobject) {
    SendBigObject(rtl::Variant(v), aobject);
  }

  // error and warn count twice; the level sent is the one given.
  template <LogValue V>
  void error(const V& v, TLevel aLevel) {
    if (!getenabled()) return;
    Send(v, aLevel);
    After();
  }
  template <LogValue V>
  void error(std::string_view s, const V& v, TLevel aLevel) {
    if (!getenabled()) return;
    Send(s, v, aLevel);
    After();
  }
  template <LogValue V, class O>
    requires std::is_base_of_v<rtl::TObject, O>
  void error(const V& v, const O* aobject, TLevel aLevel) {
    if (!getenabled()) return;
    Send(v, aobject, aLevel);
    After();
  }
  template <LogValue V, class N>
    requires std::is_null_pointer_v<N>
  void error(const V& v, N, TLevel aLevel) {
    if (!getenabled()) return;
    Send(v, nullptr, aLevel);
    After();
  }
  template <LogValue V>
  void warn(const V& v, TLevel aLevel) {
    error(v, aLevel);
  }
  template <LogValue V>
  void warn(std::string_view s, const V& v, TLevel aLevel) {
    error(s, v, aLevel);
  }
  template <LogValue V, class O>
    requires std::is_base_of_v<rtl::TObject, O>
  void warn(const V& v, const O* aobject, TLevel aLevel) {
    error(v, aobject, aLevel);
  }
  template <LogValue V, class N>
    requires std::is_null_pointer_v<N>
  void warn(const V& v, N, TLevel aLevel) {
    error(v, nullptr, aLevel);
  }

  template <LogValue V>
  void vs(const V& v) {
    Send(v, kNormal);
  }
  void vo(const rtl::TObject* aobject);

  // acol "red" Error, "blue" Warning (exact case), else Info; not counted.
  void Log(const std::string& adesc, const rtl::Variant& aval, const std::string& acol,
           const rtl::TObject* aobject);

  // The counting step after each message.
  void After() {
    Bump(fmsgcount);
    std::atomic_ref<int32_t> g(WispGlobalMsgCount);
    int32_t n = g.load(std::memory_order_relaxed);
    if (n != INT32_MAX) g.store(n + 1, std::memory_order_relaxed);
    if (wm && LogTestHooks.MsgCounted) LogTestHooks.MsgCounted();
  }

  // --- connecting ---
  void Init(const std::string& aserver, const std::string& aservice, int32_t aport);
  void init() { Init(DefaultBrokerHost(), "test", 7337); }
  void init(const std::string& aserver) { Init(aserver, "test", 7337); }
  void disConnect();
  // The host of init(); "localhost" unless changed.
  static std::string& DefaultBrokerHost();
  double GetClientID() const;
  bool GetConnected() const;
  // Idle while the facade holds no client.
  broker::TBrokerState GetState() const;
  std::string GetAppVer() const { return FAppVer; }

  // --- information ---
  std::string getInfoStr();
  std::string GetDeviceInfo() const;
  void SendDeviceInfo();
  std::string getcpu() const;
  bool getisdev() const;
  bool isMine(const rtl::TObject* aObject) const;
  template <class T>
  static std::string Enum(T value) {
    return tkC<T>::EnumerationToString(value);
  }

  // --- viewer commands, hooks and handlers ---
  void AfterLoggerCreate(rtl::TObject* Sender, TkCloudLogger* ALogger);
  void qd7CmdIn(rtl::TObject* Sender, const std::string& acmd, std::string& aresult);
  void gSent(const std::string& AMsg, int32_t ALevel, const std::string& AService, int32_t ADataFormat,
             const rtl::TBytes& AData);
  void setOnLogSent(const tLogTestSend& Value);
  void SetOnLogSentSimples(const tLogTestSendSimples& Value);
  const tLogTestSend& onLogSent() const { return FonLogSent; }
  const tLogTestSendSimples& onLogSentSimples() const { return FonLogSentSimples; }
  void EH(rtl::TObject* sender, const std::exception& E);
  void RunClient();

  // --- plain properties ---
  bool EnableWatches() const { return FEnableWatches; }
  // Subscribing to live-watch requests comes with the live-watch thread.
  void SetEnableWatches(bool Value) { FEnableWatches = Value; }
  const std::string& server() const { return Fserver; }
  void Setserver(const std::string& v) { Fserver = v; }
  const std::string& service() const { return Fservice; }
  void Setservice(const std::string& v) { Fservice = v; }
  rtl::TStringList* watches() const { return fwatches.get(); }
  bool logtoserver() const { return flogtoserver; }
  void Setlogtoserver(bool v) { flogtoserver = v; }
  bool loglocal() const { return floglocal; }
  void Setloglocal(bool v) { floglocal = v; }
  bool logtodebug() const { return Flogtodebug; }
  void Setlogtodebug(bool v) { Flogtodebug = v; }
  const std::string& LogURI() const { return flogURI; }
  void SetLogURI(const std::string& v) { flogURI = v; }
  const tWatchEvent& onWatches() const { return fonwatches; }
  void SetonWatches(const tWatchEvent& v) { fonwatches = v; }
  rtl::TStringList* Dev() const { return fdev.get(); }
  int64_t msgcount() const { return fmsgcount; }
  void Setmsgcount(int64_t v) { fmsgcount = v; }
  rtl::TStrings* IPs() const { return fips; }
  void SetIPs(rtl::TStrings* v) { fips = v; }
  void SetInfoStr(const std::string& v) { finfostr = v; }
  bool EnableST() const { return fEnableST; }
  bool EnableFullSTSend() const { return FEnableFullSTSend; }

  std::unique_ptr<rtl::TStringList> LC;

 private:
  static bool Passes(TLevel aLevel) {
    return static_cast<int>(MapLevel(aLevel)) >=
           static_cast<int>(KCloudLog::FLogLevel.load(std::memory_order_relaxed));
  }
  static TkLogLevel MapLevel(TLevel aLevel) {
    return aLevel == kError ? TkLogLevel::Error : aLevel == kWarn ? TkLogLevel::Warning : TkLogLevel::Info;
  }
  static void Bump(int64_t& c) {
    std::atomic_ref<int64_t> r(c);
    int64_t n = r.load(std::memory_order_relaxed);
    if (n != INT64_MAX) r.store(n + 1, std::memory_order_relaxed);
  }
  // The plain variant text; errors and arrays, which it refuses, by VariantToStr;
  // a value with no text at all by the reason. Never raises.
  static std::string TextOf(const rtl::Variant& v);
  void SendText(const std::string& AMsg, TLevel aLevel);
  void SendNameValue(std::string_view s, const rtl::Variant& v, TLevel aLevel);
  void SendObject(const rtl::Variant& v, const rtl::TObject* aobject, TLevel aLevel);
  void SendBigObject(const rtl::Variant& v, const rtl::TObject* aobject);
  void Emit(const std::string& AMsg, TkLogLevel ALevel, int32_t ADataFormat, const rtl::TBytes& AData);

  // Part of the logger's declared state that no operation here reads yet.
  [[maybe_unused]] bool fAutoexpand = false;
  std::string Fservice;
  std::string Fserver;
  std::unique_ptr<rtl::TStringList> fwatches;
  bool FEnabled = false;
  bool flogtoserver = true;
  bool floglocal = false;
  bool Flogtodebug = false;
  std::string flogURI;
  tWatchEvent fonwatches;
  [[maybe_unused]] bool fDisableWatches = false;
  std::unique_ptr<rtl::TStringList> fdev;
  tliblogevent fOnEnabledChange;
  [[maybe_unused]] rtl::TObject* Fowner = nullptr;
  std::string fOwnerClass;
  int64_t fmsgcount = 0;
  tLogClassCFG* FMyCFG = nullptr;
  rtl::TStrings* fips = nullptr;
  std::string finfostr;
  bool FEnableWatches = false;
  bool FEnableFullSTSend = true;
  bool fEnableST = true;
  tLogTestSend FonLogSent;
  tLogTestSendSimples FonLogSentSimples;
  [[maybe_unused]] double FClientid = 0;
  [[maybe_unused]] bool FConnected = false;
  std::string FAppVer;
};

// The logger of T, found once. T is the class whose wisp() calls it.
template <class T>
struct TClassLoggerSlot {
  rtl::TClass cls;
  tLogTest* log;
};
template <class T>
const TClassLoggerSlot<T>& ClassLoggerSlot() {
  static const TClassLoggerSlot<T> slot{T::StaticClass(), &wispCFG(T::StaticClass()->Name())};
  return slot;
}
template <class T>
tLogTest& ClassLogger() {
  return *ClassLoggerSlot<T>().log;
}
template <class T>
tLogTest& ClassLogger(const T* self) {
  const auto& slot = ClassLoggerSlot<T>();
  if constexpr (!std::is_final_v<T>) {
    if (self && self->ClassType() != slot.cls) return tACH::wisp(self);
  }
  return *slot.log;
}

}  // namespace k
