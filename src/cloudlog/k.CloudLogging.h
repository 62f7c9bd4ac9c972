// Unit k.CloudLogging: the static log facade KCloudLog, the live-watch
// message TkLiveWatchesMessage and the information string LoggerInfoStr.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "cloudlog/k.CloudLogging.Protocol.h"
#include "rtl/event.h"
#include "rtl/format.h"
#include "rtl/messages.h"
#include "rtl/rttifwd.h"
#include "rtl/types.h"

namespace rtl {
class TStrings;
}

namespace k {

// A string shared between the logging front end (writer) and the protocol
// thread (reader); assignments and reads are locked.
class TLockedString {
 public:
  constexpr TLockedString() = default;
  TLockedString& operator=(const std::string& s) {
    std::lock_guard<std::mutex> g(fLock);
    fValue = s;
    return *this;
  }
  std::string Get() const {
    std::lock_guard<std::mutex> g(fLock);
    return fValue;
  }
  operator std::string() const { return Get(); }
  void Clear() { *this = std::string(); }

 private:
  mutable std::mutex fLock;
  std::string fValue;
};

// The client's information string, answered to command -5.
inline TLockedString LoggerInfoStr;

// The live watches collected for the viewer, in the order of the Add calls.
class TkLiveWatchesMessage : public rtl::TMessageBase {
  RTL_CLASS(TkLiveWatchesMessage, rtl::TMessageBase)
  TkLiveWatchesMessage();
  ~TkLiveWatchesMessage() override;
  void Add(const std::string& AName, const std::string& AValue,
           TkWatchAlign AValueAlign = TkWatchAlign::Left);
  void Add(const std::string& AName, const char* AValue,
           TkWatchAlign AValueAlign = TkWatchAlign::Left) {
    Add(AName, std::string(AValue ? AValue : ""), AValueAlign);
  }
  void Add(const std::string& AName, int32_t AValue, TkWatchAlign AValueAlign = TkWatchAlign::Left);
  void Add(const std::string& AName, bool AValue, TkWatchAlign AValueAlign = TkWatchAlign::Left);
  // Fixed-point text with exactly ANumDecimals decimals, "." as separator.
  void Add(const std::string& AName, double AValue, int ANumDecimals,
           TkWatchAlign AValueAlign = TkWatchAlign::Left);
  std::vector<TkLiveWatch> GetWatches() const;

 private:
  std::unique_ptr<std::vector<TkLiveWatch>> FWatches;
};

// Receives the message text, the level, the service as the caller passed it,
// the data format and the data bytes. The facade calls it after the record is
// queued, outside its lock, on whichever thread sent the record: records from
// several threads reach it at the same time, so every handler must be
// thread-safe (guard what it collects with its own lock).
using tlogsendevent =
    rtl::TEvent<void(const std::string& AMsg, int32_t ALevel, const std::string& AService,
                     int32_t ADataFormat, const rtl::TBytes& AData)>;
// Receives an empty sender and the new client.
using tlogCreateEvent = rtl::TEvent<void(rtl::TObject* Sender, TkCloudLogger* ALogger)>;

using rtl::TMemberVisibility;

// Static facade; every operation is a class operation and may be called from
// any thread. Creating the client and changing its broker are done under one
// lock, so concurrent first sends create one client.
class KCloudLog {
 public:
  KCloudLog() = delete;

  // Class fields. FLogger is public for reading.
  static inline std::atomic<TkLogLevel> FLogLevel{TkLogLevel::Warning};
  static inline std::atomic<TkCloudLogger*> FLogger{nullptr};

  static std::string Broker();
  static void SetBroker(const std::string& Value);
  static std::string Service();
  static void SetService(const std::string& Value);
  // Service() as this thread's copy, taken again only after the service has
  // changed: no lock and no copy for a record in a steady stream.
  static const std::string& ThreadService();
  static tlogsendevent OnSend();
  // The send hook runs on every sending thread at once: it must be
  // thread-safe (see tlogsendevent).
  static void SetOnSend(const tlogsendevent& Value);
  static tlogCreateEvent onLoggerCreate();
  static void SetonLoggerCreate(const tlogCreateEvent& Value);

  // Class construction and destruction (unit start-up row 2).
  static void ClassCreate();
  static void ClassDestroy();

  static void Connect(const std::string& ABroker, const std::string& AService);
  // Frees the client (it flushes for its CloseFlushMs first, see
  // SetCloseFlushMs; records it could not send are reported on standard
  // error).
  static void Disconnect();
  // Waits until every record handed over so far has been taken by the
  // connection, or timeoutMs passes; returns how many are still unsent (0
  // without a client). Other threads' sends wait meanwhile.
  static size_t Flush(int timeoutMs);
  // Disconnect with a flush of timeoutMs, reporting nothing: returns the
  // number of records not sent (see TBrokerProtocol::Close).
  static size_t Close(int timeoutMs);
  // Records refused because the queue was full, by this and earlier clients.
  static uint64_t DroppedCount();
  // Queue settings of the current client and of those created later.
  static void SetQueuePolicy(broker::TQueuePolicy APolicy, int ABlockTimeoutMs = -1);
  static void SetMaxQueueBytes(size_t ABytes);
  static void SetCloseFlushMs(int ms);
  static double GetClientID();
  static void SetLogLevel(TkLogLevel ALevel);

  // The general Send: no level threshold. ALevel is 0-3 or the method codes 4, 5.
  static void Send(const std::string& AMsg, int32_t ALevel, const std::string& AService,
                   int32_t ADataFormat, const rtl::TBytes& AData, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});

  // Typed Sends: nothing is sent below FLogLevel.
  static void Send(const std::string& AMsg, TkLogLevel ALevel, const std::string& AService = {},
                   const std::string& ALogClass = {}, const rtl::TBytes& AMessageData = {});
  static void Send(const std::string& AMsg, int32_t AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  static void Send(const std::string& AMsg, bool AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  static void Send(const std::string& AMsg, const std::string& AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  static void Send(const std::string& AMsg, const char* AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {}) {
    Send(AMsg, std::string(AValue ? AValue : ""), ALevel, AService, ALogClass, AMessageData);
  }
  static void Send(const std::string& AMsg, double AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  // AMsg is the format string over AArgs (US settings).
  static void Send(const std::string& AMsg, std::initializer_list<rtl::TVarRec> AArgs,
                   TkLogLevel ALevel, const std::string& AService = {},
                   const std::string& ALogClass = {}, const rtl::TBytes& AMessageData = {});
  // A copy of the memory block; nothing when AAddress is null or ASize <= 0.
  static void Send(const std::string& AMsg, const void* AAddress, int64_t ASize, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  static void Send(const std::string& AMsg, const rtl::TBytes& AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  // The list's comma text; nothing when AValue is null.
  static void Send(const std::string& AMsg, const rtl::TStrings* AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});
  // ObjectToJson, zlib-compressed; nothing when AValue is null.
  static void Send(const std::string& AMsg, const rtl::TObject* AValue,
                   TMemberVisibility AMinFieldVisibility, int AMaxNesting, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {});

  // An object without visibility and nesting: sent as the class loggers send
  // objects, published members to a nesting of 5.
  static void Send(const std::string& AMsg, const rtl::TObject* AValue, TkLogLevel ALevel,
                   const std::string& AService = {}, const std::string& ALogClass = {},
                   const rtl::TBytes& AMessageData = {}) {
    Send(AMsg, AValue, rtl::mvPublished, 5, ALevel, AService, ALogClass, AMessageData);
  }
  // Any other pointer would convert to bool and be sent as True: refused.
  template <class T>
  requires(!std::is_base_of_v<rtl::TObject, std::remove_cv_t<T>> &&
           !std::is_same_v<std::remove_cv_t<T>,
                           char>) static void Send(const std::string& AMsg, T* AValue,
                                                   TkLogLevel ALevel,
                                                   const std::string& AService = {},
                                                   const std::string& ALogClass = {},
                                                   const rtl::TBytes& AMessageData = {}) = delete;

  static void EnterMethod(const std::string& AMethodName, const std::string& AService = {});
  static void EnterMethod(const rtl::TObject* AInstance, const std::string& AMethodName,
                          const std::string& AService = {});
  static void ExitMethod(const std::string& AMethodName, const std::string& AService = {});
  static void ExitMethod(const rtl::TObject* AInstance, const std::string& AMethodName,
                         const std::string& AService = {});

  static std::string ObjectToJson(const rtl::TObject* AObject,
                                  TMemberVisibility AMinFieldVisibility, int AMaxNesting);

 private:
  static std::string MethodText(const rtl::TObject* AInstance, const std::string& AMethodName);
  static bool Below(TkLogLevel ALevel) {
    return static_cast<int>(ALevel) < static_cast<int>(FLogLevel.load());
  }
};

}  // namespace k
