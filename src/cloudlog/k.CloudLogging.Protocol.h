// Unit k.CloudLogging.Protocol: the records of the log wire protocol with
// their encoders and decoders, the zlib helpers, and TkCloudLogger, the
// client that talks to the log broker and answers the viewer's commands.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "broker/brokerprotocol.h"
#include "broker/protobuf.h"
#include "rtl/event.h"
#include "rtl/messages.h"
#include "rtl/types.h"

namespace k {

enum class TkLogLevel : int32_t { Info = 0, FYI = 1, Warning = 2, Error = 3 };
// Level codes beyond the enumeration that travel in the same field.
inline constexpr int32_t KLOG_LEVEL_ENTER_METHOD = 4;
inline constexpr int32_t KLOG_LEVEL_EXIT_METHOD = 5;

inline constexpr int32_t KLOG_FORMAT_NONE = 0;
inline constexpr int32_t KLOG_FORMAT_TSTRINGS = 1;
inline constexpr int32_t KLOG_FORMAT_MEMORY = 2;
inline constexpr int32_t KLOG_FORMAT_OBJECT = 3;
inline constexpr int32_t KLOG_FORMAT_CONNECTED = -1;
inline constexpr int32_t KLOG_FORMAT_MEMORY_USAGE = -2;
inline constexpr int32_t KLOG_FORMAT_LIVE_WATCHES = -3;
inline constexpr int32_t KLOG_FORMAT_QD7 = -4;
inline constexpr int32_t KLOG_FORMAT_REQINIT = -5;
inline constexpr int32_t KLOG_FORMAT_ALIVE = -6;

// --- records -----------------------------------------------------------------
// Encode appends the fields in tag order; Decode starts from a cleared record
// and raises broker::EProtocolBuffer on malformed input.

// The fields of a log record as views, for encoding without copying them
// into a TkLogMessageProtocol first. Both encode through the same code.
struct TkLogMessageFields {
  std::string_view MessageText;
  int32_t Level = 0;
  uint32_t ProcessId = 0;
  uint32_t ThreadId = 0;
  std::string_view AppName;
  double TimeStamp = 0;
  int32_t DataFormat = 0;
  std::string_view Data;
  std::string_view LogClass;
  double ClientID = 0;
  std::string_view MessageData;
  // Bytes the encoding takes, exactly.
  size_t EncodedSize() const;
  // Writes the encoding (EncodedSize() bytes) at out; returns its end.
  char* EncodeTo(char* out) const;
  void Encode(broker::TPbWriter& w) const;
};

struct TkLogMessageProtocol {
  std::string MessageText;
  int32_t Level = 0;
  uint32_t ProcessId = 0;
  uint32_t ThreadId = 0;
  std::string AppName;
  double TimeStamp = 0;
  int32_t DataFormat = 0;
  rtl::TBytes Data;
  std::string LogClass;
  double ClientID = 0;
  rtl::TBytes MessageData;
  void Encode(broker::TPbWriter& w) const;
  void Decode(std::string_view data);
};

struct TkLogCommandProtocol {
  int32_t Command = 0;
  rtl::TBytes Args;
  void Encode(broker::TPbWriter& w) const;
  void Decode(std::string_view data);
};

struct TkHandleArray {
  std::vector<uint64_t> Handles;
  void Encode(broker::TPbWriter& w) const;
  void Decode(std::string_view data);
};

enum class TkWatchAlign : int32_t { Left = 0, Center = 1, Right = 2 };

struct TkLiveWatch {
  std::string Name;
  std::string Value;
  TkWatchAlign ValueAlign = TkWatchAlign::Left;
  bool operator==(const TkLiveWatch&) const = default;
  void Encode(broker::TPbWriter& w) const;
  void Decode(std::string_view data);
};

struct TkLogLiveWatchesProtocol {
  std::vector<TkLiveWatch> Watches;
  void Encode(broker::TPbWriter& w) const;
  void Decode(std::string_view data);
};

struct TkLogMemoryUsageProtocol {
  struct TInstance {
    std::string Caption;
    void Encode(broker::TPbWriter& w) const;
    void Decode(std::string_view data);
  };
  struct TEntry {
    std::string ClassName;
    uint64_t ClassHandle = 0;
    int32_t InstanceCount = 0;
    std::vector<TInstance> Instances;
    void Encode(broker::TPbWriter& w) const;
    void Decode(std::string_view data);
  };
  std::vector<TEntry> Entries;
  int64_t AllocatedBytes = 0;
  void Encode(broker::TPbWriter& w) const;
  void Decode(std::string_view data);
};

// The encoding of any record as bytes.
template <class R>
std::string EncodeRecord(const R& r) {
  broker::TPbWriter w;
  r.Encode(w);
  return w.Take();
}

inline std::string_view AsView(const rtl::TBytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}
inline rtl::TBytes AsBytes(std::string_view s) { return rtl::TBytes(s.begin(), s.end()); }

// --- zlib stream format --------------------------------------------------------

// Compressed at zlib's default level.
std::string ZCompress(std::string_view data);
// Raises rtl::EReadError on corrupt data and when the output would exceed maxOut.
std::string ZDecompress(std::string_view data, size_t maxOut);
// The first maxOut bytes of zlib data and the size of all of it, counted up to
// countLimit (Total is then countLimit and Counted false). Memory stays within
// maxOut plus a fixed buffer. Raises rtl::EReadError on corrupt data.
struct TInflatedPrefix {
  std::string Head;
  uint64_t Total = 0;
  bool Counted = true;
};
TInflatedPrefix ZInflatePrefix(std::string_view data, size_t maxOut, uint64_t countLimit);
// Bound on inflated viewer input (free-text commands).
inline constexpr size_t kMaxInflatedCommand = 1 << 20;

// Resident set size of the process in bytes; 0 when it cannot be read.
int64_t WorkingSetSize();

// --- messages ----------------------------------------------------------------

// Broadcast on the protocol thread when the viewer asks for memory usage;
// subscribers add one entry per class to Protocol.
class TkGetInstancesMessage : public rtl::TMessageBase {
  RTL_CLASS(TkGetInstancesMessage, rtl::TMessageBase)
  TkGetInstancesMessage() = default;
  // Only handles that are classes of this process become Classes; the raw
  // handles stay readable in Handles.
  explicit TkGetInstancesMessage(const std::vector<uint64_t>& AHandles);
  const std::vector<rtl::TClass>& Classes() const { return FClasses; }
  const std::vector<uint64_t>& Handles() const { return FHandles; }
  TkLogMemoryUsageProtocol Protocol;

 private:
  std::vector<rtl::TClass> FClasses;
  std::vector<uint64_t> FHandles;
};

// --- the client ----------------------------------------------------------------

// Text of the Warning record that tells the viewer how many records were
// dropped, since the last such record, because the queue was full.
std::string DroppedNotice(uint64_t ADropped);
inline constexpr const char* kDroppedNoticeClass = "TkCloudLogger";

class TkCloudLogger;
using tkCommandInEvent =
    rtl::TEvent<void(rtl::TObject* Sender, const std::string& ACommand, std::string& AAnswer)>;

class TkCloudLogger : public broker::TBrokerClientProtocol {
  RTL_CLASS(TkCloudLogger, broker::TBrokerClientProtocol)
  TkCloudLogger();
  ~TkCloudLogger() override;

  const std::string& Broker() const { return FBroker; }
  // How often SetBroker changed the address (and connected).
  uint64_t BrokerChanges() const { return FBrokerChanges; }
  // Connects when Value differs from the current address (exact comparison);
  // returns after the thread reports Connected or Idle, or after 5000 ms.
  void SetBroker(const std::string& Value);
  double clientID() const { return fClientID; }
  const std::string& AppName() const { return FAppName; }
  uint32_t ProcessId() const { return FProcessId; }
  tkCommandInEvent onQd7Cmd() const;
  void SetonQd7Cmd(const tkCommandInEvent& Value);

  using broker::TBrokerClientProtocol::Send;
  // Builds the record and queues it for AService (the facade's Service when
  // empty). Never waits for the network; with the Block policy it waits for
  // room in the queue. Returns whether the record was queued (false: dropped
  // and counted, see DroppedCount).
  bool Send(const std::string& AService, const std::string& AMsg, int32_t ALevel,
            int32_t ADataFormat, const rtl::TBytes& AData, const std::string& ALogClass,
            const rtl::TBytes& AMessageData);

  rtl::TBytes GetLiveWatches();
  rtl::TBytes GetMemoryUsage(const rtl::TBytes& AArgs);
  rtl::TBytes QD7CMD(const rtl::TBytes& aArgs);

  // How long a live-watch request waits for the main thread before it is
  // answered without watches. The protocol thread itself never waits: the
  // request is handed to the main thread, requests arriving meanwhile share
  // its answer, and DoIdle answers those past their bound without watches.
  static int LiveWatchesTimeoutMs();
  static void SetLiveWatchesTimeoutMs(int ms);

 protected:
  void DoRecv(broker::TBrokerCommand ACommand, broker::TBrokerMessage& AMessage,
              const std::string* ARoutingFrame) override;
  // Sends the notice of dropped records (level Warning, see DroppedNotice).
  void DoDropped(uint64_t ADropped) override;
  void DoIdle() override;

 private:
  struct TWatchRequests;
  void AskLiveWatches(const std::string& AService);
  std::shared_ptr<TWatchRequests> FWatchRequests;
  std::string FBroker;
  uint64_t FBrokerChanges = 0;
  std::string FAppName;
  uint32_t FProcessId = 0;
  double fClientID = 0;
  mutable std::mutex FHandlerLock;
  tkCommandInEvent FonQd7Cmd;
};

}  // namespace k
