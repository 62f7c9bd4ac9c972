#include "broker/brokerprotocol.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <zmq.hpp>
#include <zmq_addon.hpp>

#include "rtl/datetime.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace broker {

RTL_REGISTER(TBrokerLogMessage, "Broker.Protocol") {
  b.field("Text", &TBrokerLogMessage::Text, rtl::mvPublic);
}
RTL_REGISTER(TBrokerProtocol, "Broker.Protocol") {
  b.readonly("State", &TBrokerProtocol::State)
      .readonly("SelfId", &TBrokerProtocol::SelfId)
      .readonly("LastError", &TBrokerProtocol::LastError);
}
RTL_REGISTER(TBrokerClientProtocol, "Broker.Protocol") {}

const char* BrokerStateName(TBrokerState s) {
  switch (s) {
    case TBrokerState::Idle:
      return "Idle";
    case TBrokerState::Bind:
      return "Bind";
    case TBrokerState::Connect:
      return "Connect";
    case TBrokerState::Connected:
      return "Connected";
    case TBrokerState::Disconnect:
      return "Disconnect";
    case TBrokerState::Disconnected:
      return "Disconnected";
    case TBrokerState::Shutdown:
      return "Shutdown";
  }
  return "?";
}

struct TBrokerProtocol::TImpl {
  zmq::context_t context{1};
  std::optional<zmq::socket_t> socket;  // used on the protocol thread only
  // The socket monitor's events (connected, disconnected), read on the thread.
  std::optional<zmq::socket_t> monitor;
  unsigned monitors = 0;
};

namespace {
// ZeroMQ takes a TCP port beyond 65535 modulo 65536 and port 0 without
// complaint, so the records would go elsewhere or nowhere: both are refused.
bool TcpPortInRange(const std::string& address) {
  if (address.rfind("tcp://", 0) != 0) return true;
  auto colon = address.rfind(':');
  if (colon < 6) return true;  // no port: ZeroMQ refuses it
  std::string port = address.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
    return true;  // ZeroMQ judges
  return port.size() <= 5 && std::stol(port) >= 1 && std::stol(port) <= 65535;
}

std::string Fmt(const char* pattern, const std::string& arg) {
  std::string s = pattern;
  auto p = s.find("%s");
  if (p != std::string::npos) s.replace(p, 2, arg);
  return s;
}
}  // namespace

TBrokerProtocol::TBrokerProtocol(bool AHeartbeats, bool AReplyRouting)
    : rtl::TThread(true),
      FImpl(std::make_unique<TImpl>()),
      FHeartbeats(AHeartbeats),
      FReplyRouting(AReplyRouting) {}

TBrokerProtocol::~TBrokerProtocol() {
  StopThread();
  FImpl->socket.reset();
  FQueue.clear();
}

std::string TBrokerProtocol::SelfId() const {
  std::lock_guard<std::mutex> g(FStateLock);
  return FSelfId;
}
std::string TBrokerProtocol::LastError() const {
  std::lock_guard<std::mutex> g(FStateLock);
  return FLastError;
}
std::string TBrokerProtocol::Address() const {
  std::lock_guard<std::mutex> g(FStateLock);
  return FAddress;
}
rtl::TDateTime TBrokerProtocol::LastHeartbeat() const {
  std::lock_guard<std::mutex> g(FStateLock);
  return FLastHeartbeat;
}
size_t TBrokerProtocol::QueuedCount() const {
  std::lock_guard<std::mutex> g(FQueueLock);
  return FQueue.size();
}

void TBrokerProtocol::Log(const std::string& AText) {
  if (AText.rfind("Error!", 0) == 0) {
    std::lock_guard<std::mutex> g(FStateLock);
    FLastError = AText;
  }
  try {
    rtl::TMessageManager::DefaultManager()->SendMessage(this, new TBrokerLogMessage(AText));
  } catch (...) {
    // A listener's fault must not stop the protocol thread.
  }
}

bool TBrokerProtocol::SetStateIf(TBrokerState expected, TBrokerState next) {
  std::lock_guard<std::mutex> g(FStateLock);
  if (FState.load() != expected) return false;
  FState.store(next, std::memory_order_release);
  FStateChanged.notify_all();
  return true;
}

bool TBrokerProtocol::Connect(const std::string& AAddress, const std::string& ACurveServerKey,
                              TBrokerSocketType ASocketType) {
  uint64_t request;
  {
    std::lock_guard<std::mutex> g(FStateLock);
    FAddress = AAddress;
    FCurveKey = ACurveServerKey;
    FSocketType = ASocketType;
    request = ++FConnectRequest;
    FState.store(TBrokerState::Connect, std::memory_order_release);
  }
  FStateChanged.notify_all();
  if (!Started()) Start();
  if (ThreadID() == CurrentThreadId()) return false;
  std::unique_lock<std::mutex> l(FStateLock);
  FStateChanged.wait_for(l, std::chrono::milliseconds(ConnectTimeoutMs),
                         [&] { return FConnectDone >= request || Finished() || Terminated(); });
  return FConnectDone >= request && FState.load() == TBrokerState::Connected;
}

void TBrokerProtocol::Send(const std::string& AService, std::unique_ptr<TBrokerMessage> AMessage) {
  if (!AMessage) return;
  AMessage->PushFront(AService);
  AMessage->PushFront(std::string(1, static_cast<char>(TBrokerCommand::ClientMessage)));
  AMessage->PushFront(std::string());
  AMessage->AppendChecksum();
  std::lock_guard<std::mutex> g(FQueueLock);
  if (FQueue.size() >= kMaxQueued) {
    ++FDropped;
    return;
  }
  FQueue.push_back(std::move(AMessage));
}

std::unique_ptr<TBrokerMessage> TBrokerProtocol::NewMessage() {
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    if (!FPool.empty()) {
      auto m = std::move(FPool.back());
      FPool.pop_back();
      return m;
    }
  }
  return std::make_unique<TBrokerMessage>();
}

void TBrokerProtocol::TerminatedSet() {
  {
    std::lock_guard<std::mutex> g(FStateLock);
    FStateChanged.notify_all();
  }
  // A hand-off still waiting for the main thread is withdrawn.
  rtl::TThread::RemoveQueuedEvents(this);
}

void TBrokerProtocol::WaitWake(int ms) {
  std::unique_lock<std::mutex> l(FStateLock);
  TBrokerState s = FState.load();
  FStateChanged.wait_for(l, std::chrono::milliseconds(ms),
                         [&] { return Terminated() || FState.load() != s; });
}

void TBrokerProtocol::CloseSocket() {
  if (FImpl->socket) zmq_socket_monitor(FImpl->socket->handle(), nullptr, 0);
  FImpl->monitor.reset();
  FImpl->socket.reset();
  FPeerConnected = false;
}

void TBrokerProtocol::ReadMonitor() {
  for (;;) {
    zmq::message_t event, endpoint;
    if (!FImpl->monitor->recv(event, zmq::recv_flags::dontwait)) return;
    if (event.more()) (void)FImpl->monitor->recv(endpoint, zmq::recv_flags::dontwait);
    if (event.size() < 2) continue;
    uint16_t id;
    std::memcpy(&id, event.data(), sizeof id);
    if (id == ZMQ_EVENT_CONNECTED) {
      FPeerConnected = true;
      FPeerReached = true;
    } else if (id == ZMQ_EVENT_DISCONNECTED) {
      FPeerConnected = false;
    }
  }
}

void TBrokerProtocol::OpenSocket() {
  std::string address, key;
  TBrokerSocketType type;
  uint64_t request;
  {
    std::lock_guard<std::mutex> g(FStateLock);
    address = FAddress;
    key = FCurveKey;
    type = FSocketType;
    request = FConnectRequest;
  }
  CloseSocket();
  FBlocked = false;
  Log("Connecting to broker at " + address);
  bool ok = false;
  try {
    zmq::socket_t s(FImpl->context, type == TBrokerSocketType::Router ? zmq::socket_type::router
                                                                      : zmq::socket_type::dealer);
    s.set(zmq::sockopt::linger, 0);
    // A CURVE server key (encryption) is not supported; the client passes none.
    if (!key.empty() || !TcpPortInRange(address)) throw zmq::error_t();
    // The monitor is in place before the connection starts, so that its
    // first event is not missed.
    const std::string monitor = "inproc://broker-monitor-" +
                                std::to_string(reinterpret_cast<uintptr_t>(this)) + "-" +
                                std::to_string(++FImpl->monitors);
    if (zmq_socket_monitor(s.handle(), monitor.c_str(),
                           ZMQ_EVENT_CONNECTED | ZMQ_EVENT_DISCONNECTED) == 0) {
      zmq::socket_t m(FImpl->context, zmq::socket_type::pair);
      m.set(zmq::sockopt::linger, 0);
      m.connect(monitor);
      FImpl->monitor.emplace(std::move(m));
    }
    FPeerReached = false;
    s.connect(address);
    FImpl->socket.emplace(std::move(s));
    ok = true;
  } catch (const zmq::error_t&) {
    FImpl->socket.reset();
  }
  Log((ok ? "Connected to broker at " : "Error! Unable to connect to broker at ") + address);
  if (ok) DoConnected();
  {
    std::lock_guard<std::mutex> g(FStateLock);
    if (FConnectRequest == request) {
      FState.store(ok ? TBrokerState::Connected : TBrokerState::Idle, std::memory_order_release);
      FConnectDone = request;
    }
  }
  FStateChanged.notify_all();
}

void TBrokerProtocol::HandleMessage(TBrokerMessage& msg) {
  if (!msg.CheckAndStripChecksum()) {
    Log("Error! Recv error");
    return;
  }
  if (msg.FrameCount() < 2) return;
  try {
    msg.PopString();  // delimiter
    std::string cmd = msg.PopString();
    if (cmd.size() != 1)
      throw EBroker("Invalid broker command frame of " + std::to_string(cmd.size()) + " bytes");
    auto command = static_cast<TBrokerCommand>(static_cast<uint8_t>(cmd[0]));
    switch (command) {
      case TBrokerCommand::Ready: {
        std::string id = msg.PopString();
        std::lock_guard<std::mutex> g(FStateLock);
        FSelfId = std::move(id);
        break;
      }
      case TBrokerCommand::Heartbeat: {
        {
          std::lock_guard<std::mutex> g(FStateLock);
          FLastHeartbeat = rtl::Now();
        }
        DoHeartbeat();
        break;
      }
      case TBrokerCommand::Disconnect:
        SetStateIf(TBrokerState::Connected, TBrokerState::Disconnect);
        break;
      default:
        DoRecv(command, msg, nullptr);
    }
  } catch (const std::exception& e) {
    Log(Fmt("Error! Recv exception [%s]", e.what()));
  } catch (...) {
    Log(Fmt("Error! Recv exception [%s]", "unknown error"));
  }
}

void TBrokerProtocol::DrainQueue() {
  std::deque<std::unique_ptr<TBrokerMessage>> batch;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    batch.swap(FQueue);
  }
  FBlocked = false;
  zmq::socket_t& s = *FImpl->socket;
  std::vector<std::unique_ptr<TBrokerMessage>> sent;
  // Sent messages go back to the pool for NewMessage.
  auto pool = [&] {
    if (sent.empty()) return;
    std::lock_guard<std::mutex> g(FQueueLock);
    for (auto& m : sent) {
      if (FPool.size() >= kMaxPooled) break;
      FPool.push_back(std::move(m));
    }
  };
  while (!batch.empty()) {
    const auto& frames = batch.front()->Frames();
    bool ok = true;
    for (size_t i = 0; i < frames.size(); ++i) {
      auto flags = zmq::send_flags::dontwait;
      if (i + 1 < frames.size()) flags = flags | zmq::send_flags::sndmore;
      auto r = s.send(zmq::const_buffer(frames[i].data(), frames[i].size()), flags);
      if (!r) {
        // Only the first part can be refused: a started message is taken whole.
        ok = false;
        break;
      }
    }
    if (!ok) {
      FBlocked = true;
      {
        std::lock_guard<std::mutex> g(FQueueLock);
        while (!batch.empty()) {
          FQueue.push_front(std::move(batch.back()));
          batch.pop_back();
        }
      }
      pool();
      return;
    }
    ++FSentCount;
    if (sent.size() < kMaxPooled) {
      batch.front()->Recycle();
      sent.push_back(std::move(batch.front()));
    }
    batch.pop_front();
  }
  pool();
}

void TBrokerProtocol::PollOnce() {
  zmq::socket_t& s = *FImpl->socket;
  zmq::pollitem_t items[] = {
      {s.handle(), 0, static_cast<short>(ZMQ_POLLIN | (FBlocked ? ZMQ_POLLOUT : 0)), 0},
      {FImpl->monitor ? FImpl->monitor->handle() : nullptr, 0, ZMQ_POLLIN, 0}};
  try {
    zmq::poll(items, FImpl->monitor ? 2 : 1, std::chrono::milliseconds(PollTimeoutMs));
  } catch (const zmq::error_t& e) {
    if (e.num() == EINTR) return;
    Log("Error! Poll interrupted, shutting down");
    Terminate();
    return;
  }
  if (FImpl->monitor && (items[1].revents & ZMQ_POLLIN)) ReadMonitor();
  if (items[0].revents & ZMQ_POLLIN) {
    std::vector<zmq::message_t> parts;
    if (zmq::recv_multipart(s, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
      TBrokerMessage msg;
      for (auto& p : parts) msg.Push(p.to_string());
      HandleMessage(msg);
    }
  }
  if (State() != TBrokerState::Connected) return;
  DrainQueue();
  DoIdle();
}

void TBrokerProtocol::ShutdownThread() { CloseSocket(); }

void TBrokerProtocol::Execute() {
  try {
    while (!Terminated()) {
      switch (State()) {
        case TBrokerState::Idle:
        case TBrokerState::Bind:
        case TBrokerState::Shutdown:
          WaitWake(PollTimeoutMs);
          break;
        case TBrokerState::Connect:
          OpenSocket();
          break;
        case TBrokerState::Connected:
          if (FImpl->socket)
            PollOnce();
          else
            SetStateIf(TBrokerState::Connected, TBrokerState::Idle);
          break;
        case TBrokerState::Disconnect:
          CloseSocket();
          SetStateIf(TBrokerState::Disconnect, TBrokerState::Disconnected);
          break;
        case TBrokerState::Disconnected:
          WaitWake(ReconnectDelayMs);
          if (!Terminated() && State() == TBrokerState::Disconnected) {
            std::string address, key;
            TBrokerSocketType type;
            {
              std::lock_guard<std::mutex> g(FStateLock);
              address = FAddress;
              key = FCurveKey;
              type = FSocketType;
            }
            Connect(address, key, type);
          }
          break;
      }
    }
  } catch (const std::exception& e) {
    Log(Fmt("Error! Exception [%s]", e.what()));
  }
  ShutdownThread();
  {
    std::lock_guard<std::mutex> g(FStateLock);
    FState.store(TBrokerState::Shutdown, std::memory_order_release);
  }
  FStateChanged.notify_all();
}

}  // namespace broker
