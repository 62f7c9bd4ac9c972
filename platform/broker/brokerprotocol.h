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
#include <deque>
#include <memory>
#include <mutex>
#include <string>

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
  // here. Never waits for the network.
  virtual void Send(const std::string& AService, std::unique_ptr<TBrokerMessage> AMessage);
  // An empty message to fill and Send: one the thread has sent before when
  // there is one, so that a steady stream of records allocates nothing.
  std::unique_ptr<TBrokerMessage> NewMessage();

  TBrokerState State() const { return FState.load(std::memory_order_acquire); }
  std::string SelfId() const;
  std::string LastError() const;
  std::string Address() const;
  // Local time of the last Heartbeat from the broker (0 before any).
  rtl::TDateTime LastHeartbeat() const;
  size_t QueuedCount() const;
  // Messages handed to the socket so far (ZeroMQ delivers them when it can).
  uint64_t SentCount() const { return FSentCount.load(); }
  // Whether the socket holds a connection to the broker now, and whether it
  // made one since it was opened (from the socket monitor).
  bool PeerConnected() const { return FPeerConnected.load(); }
  bool PeerReached() const { return FPeerReached.load(); }
  // Records refused because the queue held kMaxQueued messages.
  uint64_t DroppedCount() const { return FDropped.load(); }

  // Handles one received message (all frames, checksum last) as the thread
  // does; for tests and fuzzing. Never raises.
  void HandleReceived(TBrokerMessage& AMessage) { HandleMessage(AMessage); }

  static constexpr int ConnectTimeoutMs = 5000;
  static constexpr int PollTimeoutMs = 5;
  static constexpr int ReconnectDelayMs = 500;
  static constexpr size_t kMaxQueued = 100000;
  // At most this many sent messages wait for reuse (each keeps up to 4 KiB).
  static constexpr size_t kMaxPooled = 256;

 protected:
  void Execute() override;
  void TerminatedSet() override;
  virtual void ShutdownThread();
  virtual void DoConnected() {}
  virtual void DoHeartbeat() {}
  virtual void DoIdle() {}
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
  void PollOnce();
  void ReadMonitor();
  void HandleMessage(TBrokerMessage& msg);
  void DrainQueue();
  void WaitWake(int ms);
  bool SetStateIf(TBrokerState expected, TBrokerState next);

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

  mutable std::mutex FQueueLock;
  std::deque<std::unique_ptr<TBrokerMessage>> FQueue;
  std::vector<std::unique_ptr<TBrokerMessage>> FPool;  // sent, ready for NewMessage
  std::atomic<uint64_t> FDropped{0};
  std::atomic<uint64_t> FSentCount{0};
  std::atomic<bool> FPeerConnected{false}, FPeerReached{false};
};

// A client of the broker: the protocol thread with DEALER sockets.
class TBrokerClientProtocol : public TBrokerProtocol {
  RTL_CLASS(TBrokerClientProtocol, TBrokerProtocol)
  using TBrokerProtocol::TBrokerProtocol;
};

}  // namespace broker
