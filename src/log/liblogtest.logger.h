// Unit liblogtest: the per-class logger tLogTest and its registry (lol, wisp,
// wispCFG). What a source file that logs includes; it pulls in neither the
// log facade nor the broker client.
//
//   wisp().Send("path", path, k::kNormal);
//   wisp().error(context, e.what(), k::kError);
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "log/liblogtest.config.h"
#include "log/liblogtest.fwd.h"
#include "log/liblogvar.h"
#include "rtl/event.h"
#include "rtl/messages.h"
#include "rtl/stringlist.h"
#include "rtl/variant.h"

namespace broker {
enum class TBrokerState : uint8_t;
}

namespace k {

class TkCloudLogger;

using tLogTestSend =
    rtl::TEvent<void(const std::string& AMsg, const std::string& ALevel,
                     const std::string& AService, int32_t ADataFormat, const rtl::TBytes& AData)>;
using tLogTestSendSimples = rtl::TEvent<void(const std::string& AMsg, const std::string& ALevel)>;
using tWatchEvent = rtl::TEvent<void(rtl::TStringList*& wl)>;
using tliblogevent = rtl::TEvent<void(rtl::TObject* sender, bool IsEnabled)>;

// What the logger uses of the live-watch thread object wm and of the device
// information logInfo. The units that create them install these; each is
// called only while its object exists.
struct TLogTestHooks {
  void (*MsgCounted)() = nullptr;  // wm.msgwatch.msg
  void (*Connected)() = nullptr;   // wm.msgwatch.connected := now
  std::string (*InfoLines)() =
      nullptr;  // logInfo.GetInfoIf, then logInfo.SL's text (CRLF line ends)
  tLogInfo* (*CreateInfo)() = nullptr;  // a new tLogInfo (start-up, row 21)
  std::string (*InfoJson)() = nullptr;  // logInfo.GetInfo, then logInfo.Json
};
inline TLogTestHooks LogTestHooks;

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

// The message box of RunClient. A program with a UI installs one; the
// default writes the text as a line on standard error.
using TLogMessageBox = std::function<void(const std::string& AText)>;
void SetLogMessageBox(TLogMessageBox ABox);
void ShowLogMessageBox(const std::string& AText);

// Unit start-up (row 21).
void liblogtestInitialization();

template <class V>
concept LogValue = std::is_constructible_v<rtl::Variant, const V&>;

class tLogTest : public rtl::TObject {
  RTL_CLASS(tLogTest, rtl::TObject)
  explicit tLogTest(bool aenabled = false);
  ~tLogTest() override;

  // --- switch and owner class ---
  bool getenabled() const { return FMyCFG ? FMyCFG->enable() : FEnabled; }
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
    if (Passes(aLevel)) {
      // Integers read as their decimal text, as the variant gives it.
      if constexpr (std::is_integral_v<V> && !IsCharOrBool<V>) {
        if constexpr (std::is_unsigned_v<V> && sizeof(V) == 8)
          SendNameInteger(s, static_cast<uint64_t>(v), aLevel);
        else
          SendNameInteger(s, static_cast<int64_t>(v), aLevel);
      } else {
        SendNameValue(s, rtl::Variant(v), aLevel);
      }
    }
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
  void Send(const V& v, N, TLevel aLevel) { SendObject(rtl::Variant(v), nullptr, aLevel); }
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
  void warn(const V& v, const O* aobject, TLevel aLevel) { error(v, aobject, aLevel); }
  template <LogValue V, class N>
  requires std::is_null_pointer_v<N>
  void warn(const V& v, N, TLevel aLevel) { error(v, nullptr, aLevel); }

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
  // Refreshes the device information and sends its JSON text.
  void NewInfo();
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
  void gSent(const std::string& AMsg, int32_t ALevel, const std::string& AService,
             int32_t ADataFormat, const rtl::TBytes& AData);
  void setOnLogSent(const tLogTestSend& Value);
  void SetOnLogSentSimples(const tLogTestSendSimples& Value);
  const tLogTestSend& onLogSent() const { return FonLogSent; }
  const tLogTestSendSimples& onLogSentSimples() const { return FonLogSentSimples; }
  void EH(rtl::TObject* sender, const std::exception& E);
  void RunClient();

  // --- plain properties ---
  bool EnableWatches() const { return FEnableWatches; }
  // Subscribes HandleLiveWatches to the viewer's live-watch requests, or
  // unsubscribes it.
  void SetEnableWatches(bool Value);
  // Adds wm's values (not those of W) to the reply; on the main thread.
  void HandleLiveWatches(rtl::TObject* Sender, rtl::TMessageBase* M);
  // Sets the entry aname=aval of watches (names compared without regard to case).
  void W(const std::string& aname, const std::string& aval);
  void W(const std::string& aname, const char* aval) { W(aname, std::string(aval)); }
  void W(const std::string& aname, bool aval);
  void W(const std::string& aname, int32_t aval);
  void W(const std::string& aname, double aval);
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
  // At or above the facade's minimum level.
  static bool Passes(TLevel aLevel);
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
  template <class V>
  static constexpr bool IsCharOrBool =
      std::is_same_v<V, bool> || std::is_same_v<V, char> || std::is_same_v<V, char8_t> ||
      std::is_same_v<V, char16_t> || std::is_same_v<V, char32_t> || std::is_same_v<V, wchar_t>;
  void SendNameInteger(std::string_view s, int64_t v, TLevel aLevel);
  void SendNameInteger(std::string_view s, uint64_t v, TLevel aLevel);
  void SendNameDigits(std::string_view s, std::string_view digits, TLevel aLevel);
  void SendObject(const rtl::Variant& v, const rtl::TObject* aobject, TLevel aLevel);
  void SendBigObject(const rtl::Variant& v, const rtl::TObject* aobject);

  std::string Fservice;
  std::string Fserver;
  std::unique_ptr<rtl::TStringList> fwatches;
  bool FEnabled = false;
  bool flogtoserver = true;
  bool floglocal = false;
  bool Flogtodebug = false;
  std::string flogURI;
  tWatchEvent fonwatches;
  std::unique_ptr<rtl::TStringList> fdev;
  tliblogevent fOnEnabledChange;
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
  std::string FAppVer;
};

}  // namespace k
