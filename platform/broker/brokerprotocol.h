// The broker client-protocol layer: a protocol thread that owns one ZeroMQ
// socket, connects it on request, polls it every 5 ms, hands received broker
// messages to DoRecv and drains the outgoing queue. ZeroMQ stays inside the
// source file.
//
// States: Idle (sleeps), Connect (opens a socket, then Connected or Idle),
// Connected (poll, receive, send), Disconnect (the broker asked: close),
// Disconnected (wait 500 ms, then connect again), Shutdown (thread ended).
//
// A derived class that overrides the Do* hooks stops the thread
// (StopThread()) at the start of its own destructor. The thread is started by
// the first Connect, or by Start().
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "broker/brokermessage.h"
#include "rtl/exceptions.h"
#include "rtl/messages.h"
#include "rtl/thread.h"
#include "rtl/types.h"

namespace broker {

class EBroker : public rtl::Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EBroker"; }
};

enum class TBrokerState : uint8_t {
  Idle = 0,
  Bind = 1,
  Connect = 2,
  Connected = 3,
  Disconnect = 4,
  Disconnected = 5,
  Shutdown = 6
};
RTL_ENUM(TBrokerState, "Broker.Protocol", Idle, Bind, Connect, Connected, Disconnect, Disconnected,
         Shutdown)
const char* BrokerStateName(TBrokerState s);

enum class TBrokerSocketType : uint8_t { Dealer, Router };

// What Send does when the outgoing queue has no room for a message: Drop
// refuses it at once (counted in DroppedCount), Block waits for room (up to
// BlockTimeoutMs, then drops it as Drop does).
enum class TQueuePolicy : uint8_t { Drop, Block };

// A diagnostic text of the protocol layer, published through the default
// message manager.
class TBrokerLogMessage : public rtl::TMessageBase {
  RTL_CLASS(TBrokerLogMessage, rtl::TMessageBase)
  explicit TBrokerLogMessage(std::string AText = {}) : Text(std::move(AText)) {}
  std::string Text;
};

class TBrokerProtocol : public rtl::TThread {
  RTL_CLASS(TBrokerProtocol, rtl::TThread)
  // Heartbeats and reply routing frames are not implemented by this layer;
  // the client asks for neither.
  explicit TBrokerProtocol(bool AHeartbeats = false, bool AReplyRouting = false);
  ~TBrokerProtocol() override;

  // Asks the thread to (re)connect and waits until it reports Connected or
  // Idle, or ConnectTimeoutMs passes; true when Connected. On the protocol
  // thread itself it only asks.
  virtual bool Connect(const std::string& AAddress, const std::string& ACurveServerKey,
                       TBrokerSocketType ASocketType);
  // Frames the message for AService and queues it; the queue owns it from
  // here. Never waits for the network. When the queue holds MaxQueueBytes the
  // policy decides: Drop refuses the message, Block waits for room. Returns
  // whether the message was queued. On the protocol thread (replies, notices)
  // the message is always queued.
  virtual bool Send(const std::string& AService, std::unique_ptr<TBrokerMessage> AMessage);
  // Writes one payload frame of exactly APayloadSize bytes into the queue.
  // Called under the queue lock: it must neither raise nor block.
  using TPayloadWriter = void (*)(char* AOut, const void* AContext);
  // Queues the message delimiter, command byte, AService and the payload that
  // AWrite(out, AContext) writes, as Send does with a message of that payload
  // frame (same bytes on the wire, same bound, policy and counts), without a
  // TBrokerMessage: a steady stream of such messages allocates nothing.
  bool SendPayload(std::string_view AService, size_t APayloadSize, TPayloadWriter AWrite,
                   const void* AContext);
  // An empty message to fill and Send: one queued before when there is one
  // (Send copies its frames into the queue and keeps it for reuse).
  std::unique_ptr<TBrokerMessage> NewMessage();

  TBrokerState State() const { return FState.load(std::memory_order_acquire); }
  std::string SelfId() const;
  std::string LastError() const;
  std::string Address() const;
  // Local time of the last Heartbeat from the broker (0 before any).
  rtl::TDateTime LastHeartbeat() const;
  // Messages handed to Send and not yet taken by the socket, including those
  // the thread is writing at this moment.
  size_t QueuedCount() const;
  size_t QueuedBytes() const;
  // Messages handed to the socket so far (ZeroMQ delivers them when it can).
  uint64_t SentCount() const { return FSentCount.load(); }
  // Whether the socket holds a connection to the broker now, and whether it
  // made one since it was opened (from the socket monitor).
  bool PeerConnected() const { return FPeerConnected.load(); }
  bool PeerReached() const { return FPeerReached.load(); }
  // Messages refused because the queue was full.
  uint64_t DroppedCount() const { return FDropped.load(); }

  // Waits until every message queued so far has been taken by the socket and
  // a broker is connected to take what ZeroMQ holds, or timeoutMs passes (< 0:
  // no bound); returns the number still unsent: QueuedCount() and the
  // messages waiting in ZeroMQ's buffer for a connection. On the main thread
  // the wait serves hand-offs. Returns at once when no connection is being
  // made (never connected, or the address was refused).
  size_t Flush(int timeoutMs);
  // Ends the connection: flushes for up to timeoutMs, stops the thread, and
  // gives ZeroMQ the rest of the time to send what it holds. Returns the
  // number of messages that were not sent (those still queued, and those
  // ZeroMQ held when its time ran out, at most its send high-water mark).
  // When any are unsent and AReport is set, one line goes to standard error.
  // Later calls return 0.
  size_t Close(int timeoutMs, bool AReport = true);

  // Queue bound and policy; defaults from QUILLON_LOG_QUEUE_BYTES (64 MiB),
  // QUILLON_LOG_QUEUE_POLICY ("drop" or "block") and QUILLON_LOG_BLOCK_MS
  // (-1: wait without bound).
  void SetMaxQueueBytes(size_t ABytes);
  size_t MaxQueueBytes() const;
  void SetQueuePolicy(TQueuePolicy APolicy, int ABlockTimeoutMs = -1);
  TQueuePolicy QueuePolicy() const;
  // How long the destructor flushes before it closes (default 1000 ms, from
  // QUILLON_LOG_FLUSH_MS); 0 closes at once and drops what is queued.
  void SetCloseFlushMs(int ms) { FCloseFlushMs.store(ms); }
  int CloseFlushMs() const { return FCloseFlushMs.load(); }

  static size_t DefaultMaxQueueBytes();
  static TQueuePolicy DefaultQueuePolicy();
  static int DefaultBlockTimeoutMs();
  static int DefaultCloseFlushMs();

  // Handles one received message (all frames, checksum last) as the thread
  // does; for tests and fuzzing. Never raises.
  void HandleReceived(TBrokerMessage& AMessage) { HandleMessage(AMessage); }

  static constexpr int ConnectTimeoutMs = 5000;
  static constexpr int PollTimeoutMs = 5;
  static constexpr int ReconnectDelayMs = 500;
  // ZeroMQ's own send buffer per connection, in messages.
  static constexpr int kSendHighWaterMark = 1000;
  // At most this many sent messages wait for reuse (each keeps up to 4 KiB).
  static constexpr size_t kMaxPooled = 256;
  // The queue lays messages out one after another in blocks of this size (a
  // bigger message gets a block of its own); up to kMaxFreeBlocks sent blocks
  // are kept for the next messages. The first record makes kReservedBlocks;
  // when all are in use, their number doubles (up to kMaxFreeBlocks).
  static constexpr size_t kQueueBlockBytes = 64 * 1024;
  static constexpr size_t kMaxFreeBlocks = 32;
  static constexpr size_t kReservedBlocks = 4;

 protected:
  void Execute() override;
  void TerminatedSet() override;
  virtual void ShutdownThread();
  virtual void DoConnected() {}
  virtual void DoHeartbeat() {}
  virtual void DoIdle() {}
  // Room has returned after ADropped messages were refused since the last
  // call; runs on the thread. A client sends its notice from here.
  virtual void DoDropped(uint64_t /*ADropped*/) {}
  // A broker message other than Ready, Heartbeat and Disconnect; delimiter,
  // command and checksum frames are already removed. Runs on the thread.
  virtual void DoRecv(TBrokerCommand /*ACommand*/, TBrokerMessage& /*AMessage*/,
                      const std::string* /*ARoutingFrame*/) {}

  // Publishes a diagnostic text (and keeps errors in LastError).
  void Log(const std::string& AText);
  bool Heartbeats() const { return FHeartbeats; }

 private:
  struct TImpl;
  void OpenSocket();
  void CloseSocket();
  void ReadMonitor();
  void PollOnce();
  void HandleMessage(TBrokerMessage& msg);
  void DrainQueue();
  void WaitWake(int ms);
  bool SetStateIf(TBrokerState expected, TBrokerState next);
  void Taken(size_t count, size_t bytes);
  void NoticeDropped();
  struct TBlock;
  // Waits for room for a message of AWireBytes (by the policy) and reserves
  // ALayoutBytes in the queue; nullptr when the message is refused (counted
  // as dropped). Called with the queue lock held in l.
  char* ReserveQueued(std::unique_lock<std::mutex>& l, size_t AWireBytes, size_t ALayoutBytes);
  void FreeBlocks(TBlock* AChain);

  std::unique_ptr<TImpl> FImpl;
  const bool FHeartbeats;
  const bool FReplyRouting;
  std::atomic<TBrokerState> FState{TBrokerState::Idle};
  mutable std::mutex FStateLock;
  std::condition_variable FStateChanged;
  std::string FAddress, FCurveKey, FSelfId, FLastError;
  TBrokerSocketType FSocketType = TBrokerSocketType::Dealer;
  uint64_t FConnectRequest = 0, FConnectDone = 0;
  rtl::TDateTime FLastHeartbeat = 0.0;
  bool FBlocked = false;

  // The queue lock guards FQueue, FPool, the pending counts and the bound.
  mutable std::mutex FQueueLock;
  std::condition_variable FRoom;     // pending bytes fell or the thread ended
  std::condition_variable FDrained;  // pending count reached 0
  // The queued messages, oldest first, laid out in a chain of blocks: per
  // message its frame count and each frame as length and bytes (the checksum
  // frame is added when the thread writes it to the socket).
  TBlock* FQueueHead = nullptr;
  TBlock* FQueueTail = nullptr;   // the block being written
  TBlock* FFreeBlocks = nullptr;  // sent, ready for reuse
  size_t FFreeBlockCount = 0;
  size_t FBlocksMade = 0;                              // blocks of kQueueBlockBytes, queued or free
  std::vector<std::unique_ptr<TBrokerMessage>> FPool;  // queued, ready for NewMessage
  // Queued plus being written by the thread: only the socket taking a
  // message lowers them.
  size_t FPending = 0, FPendingBytes = 0;
  size_t FMaxQueueBytes;
  TQueuePolicy FPolicy;
  int FBlockTimeoutMs;
  uint64_t FDroppedSinceNotice = 0;
  std::atomic<uint64_t> FDropped{0};
  std::atomic<uint64_t> FSentCount{0};
  std::atomic<bool> FPeerConnected{false}, FPeerReached{false};
  std::atomic<int> FCloseFlushMs;
  std::atomic<uint64_t> FWrittenToSocket{0};  // by the current socket
  bool FClosed = false;
};

// A client of the broker: the protocol thread with DEALER sockets.
class TBrokerClientProtocol : public TBrokerProtocol {
  RTL_CLASS(TBrokerClientProtocol, TBrokerProtocol)
  using TBrokerProtocol::TBrokerProtocol;
};

}  // namespace broker
