/*
 * Runs a broker client over ZeroMQ on its own thread. Callers queue records with Send or
 * SendPayload, which copy the frames into a chain of fixed-size blocks under FQueueLock. The
 * thread drains those blocks into the socket, adding the delimiter, command, service and checksum
 * frames. Execute runs a state machine guarded by FStateLock and signalled through FStateChanged:
 * Connect opens the socket, Connected polls and sends, Disconnect closes, and Disconnected
 * reconnects after a delay. A monitor socket tracks whether a broker is connected, so that records
 * written into ZeroMQ while none is can be counted as unsent. Flush waits for the queue to empty;
 * Close flushes, stops the thread, closes the context with a linger and reports what was left.
 */
#include "broker/brokerprotocol.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <zmq.hpp>
#include <zmq_addon.hpp>

#include "broker/murmurhash2a.h"
#include "rtl/datetime.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace broker {

RTL_REGISTER(TBrokerLogMessage, "Broker.Protocol") {
  b.field("Text", &TBrokerLogMessage::Text, rtl::mvPublic);
}
// State, SelfId and LastError are exposed to runtime type information as read-only values, so only
// their getters are reachable through it.
RTL_REGISTER(TBrokerProtocol, "Broker.Protocol") {
  b.readonly("State", &TBrokerProtocol::State)
      .readonly("SelfId", &TBrokerProtocol::SelfId)
      .readonly("LastError", &TBrokerProtocol::LastError);
}
RTL_REGISTER(TBrokerClientProtocol, "Broker.Protocol") {}

// Any value outside the enum gives "?" rather than a null pointer, so the result can always be
// printed.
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

// The socket and monitor are optionals so that each connection attempt can build them anew and
// CloseSocket can drop them, while the context lives until Close.
struct TBrokerProtocol::TImpl {
  zmq::context_t context{1};
  std::optional<zmq::socket_t> socket;  // used on the protocol thread only
  // Linger of the socket the thread closes when it ends (set by Close).
  std::atomic<int> closeLingerMs{0};
  // Connection events of the socket (ZeroMQ's monitor), read by the thread:
  // whether a broker is connected, and the messages written into the socket
  // while none was (they wait in ZeroMQ's buffer, unsent).
  std::optional<zmq::socket_t> monitor;
  // Written by the protocol thread from monitor events and read by Flush and Close on other
  // threads, which is why these two are atomic.
  std::atomic<bool> peerUp{false};
  std::atomic<uint64_t> writtenWhileDown{0};
};

namespace {
// ZeroMQ takes a TCP port beyond 65535 modulo 65536 and port 0 without
// complaint, so the records would go elsewhere or nowhere: both are refused.
bool TcpPortInRange(const std::string& address) {
  // Addresses other than TCP are not checked here.
  if (address.rfind("tcp://", 0) != 0) return true;
  auto colon = address.rfind(':');
  if (colon < 6) return true;  // no port: ZeroMQ refuses it
  std::string port = address.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
    return true;  // ZeroMQ judges
  return port.size() <= 5 && std::stol(port) >= 1 && std::stol(port) <= 65535;
}

// An unset or empty variable gives the fallback silently. A value with trailing text or outside
// lo..hi prints a warning and also gives the fallback; for example "12ms" stops strtol at 'm'.
long EnvLong(const char* name, long fallback, long lo, long hi) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (*end != '\0' || n < lo || n > hi) {
    std::fprintf(stderr, "Quillon: %s=%s is not a number from %ld to %ld; using %ld\n", name, v, lo,
                 hi, fallback);
    return fallback;
  }
  return n;
}

using Clock = std::chrono::steady_clock;

// Only the first %s is replaced, and the argument is inserted as plain text, so a % in an
// exception message is never read as a pattern.
std::string Fmt(const char* pattern, const std::string& arg) {
  std::string s = pattern;
  auto p = s.find("%s");
  if (p != std::string::npos) s.replace(p, 2, arg);
  return s;
}
}  // namespace

// The thread is not started here; Connect starts it on first use. The queue limits come from the
// environment defaults.
TBrokerProtocol::TBrokerProtocol(bool AHeartbeats, bool AReplyRouting)
    : rtl::TThread(true),
      FImpl(std::make_unique<TImpl>()),
      FHeartbeats(AHeartbeats),
      FReplyRouting(AReplyRouting),
      FMaxQueueBytes(DefaultMaxQueueBytes()),
      FPolicy(DefaultQueuePolicy()),
      FBlockTimeoutMs(DefaultBlockTimeoutMs()),
      FCloseFlushMs(DefaultCloseFlushMs()) {}

// Close runs first so the thread has ended before both block chains are freed under the queue
// lock.
TBrokerProtocol::~TBrokerProtocol() {
  Close(CloseFlushMs());
  FImpl->socket.reset();
  std::lock_guard<std::mutex> g(FQueueLock);
  FreeBlocks(FQueueHead);
  FreeBlocks(FFreeBlocks);
  FQueueHead = FQueueTail = FFreeBlocks = nullptr;
  FFreeBlockCount = 0;
}

// 64 MiB unless the environment sets 1 KiB to 1 TiB. Like the other defaults, it is read once per
// process by the static initialiser.
size_t TBrokerProtocol::DefaultMaxQueueBytes() {
  static const size_t n =
      static_cast<size_t>(EnvLong("QUILLON_LOG_QUEUE_BYTES", 64L << 20, 1024, 1L << 40));
  return n;
}
TQueuePolicy TBrokerProtocol::DefaultQueuePolicy() {
  static const TQueuePolicy p = [] {
    const char* v = std::getenv("QUILLON_LOG_QUEUE_POLICY");
    std::string s = v ? v : "";
    if (s.empty() || s == "drop") return TQueuePolicy::Drop;
    if (s == "block") return TQueuePolicy::Block;
    std::fprintf(stderr, "Quillon: QUILLON_LOG_QUEUE_POLICY=%s is not drop or block; using drop\n",
                 s.c_str());
    return TQueuePolicy::Drop;
  }();
  return p;
}
// The default of -1 makes a Block-policy sender wait with no deadline (ReserveQueued sets no
// deadline for a negative bound).
int TBrokerProtocol::DefaultBlockTimeoutMs() {
  static const int n = static_cast<int>(EnvLong("QUILLON_LOG_BLOCK_MS", -1, -1, 1L << 30));
  return n;
}
int TBrokerProtocol::DefaultCloseFlushMs() {
  static const int n = static_cast<int>(EnvLong("QUILLON_LOG_FLUSH_MS", 1000, 0, 1L << 30));
  return n;
}

// Waiting senders are woken so that they check their room against the new bound.
void TBrokerProtocol::SetMaxQueueBytes(size_t ABytes) {
  std::lock_guard<std::mutex> g(FQueueLock);
  FMaxQueueBytes = ABytes;
  FRoom.notify_all();
}
size_t TBrokerProtocol::MaxQueueBytes() const {
  std::lock_guard<std::mutex> g(FQueueLock);
  return FMaxQueueBytes;
}
void TBrokerProtocol::SetQueuePolicy(TQueuePolicy APolicy, int ABlockTimeoutMs) {
  std::lock_guard<std::mutex> g(FQueueLock);
  FPolicy = APolicy;
  FBlockTimeoutMs = ABlockTimeoutMs;
  FRoom.notify_all();
}
TQueuePolicy TBrokerProtocol::QueuePolicy() const {
  std::lock_guard<std::mutex> g(FQueueLock);
  return FPolicy;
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
  return FPending;
}
size_t TBrokerProtocol::QueuedBytes() const {
  std::lock_guard<std::mutex> g(FQueueLock);
  return FPendingBytes;
}

// Called by DrainQueue as messages enter the socket. It wakes senders waiting for room, and Flush
// once nothing is pending.
void TBrokerProtocol::Taken(size_t count, size_t bytes) {
  if (count == 0) return;
  std::lock_guard<std::mutex> g(FQueueLock);
  FPending -= count;
  FPendingBytes -= bytes;
  FRoom.notify_all();
  if (FPending == 0) FDrained.notify_all();
}

// Returns how many records are still unsent, counting those sitting in ZeroMQ's buffer while no
// broker is connected. A negative timeout waits with no deadline.
size_t TBrokerProtocol::Flush(int timeoutMs) {
  const bool main = rtl::TThread::IsMainThread();
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::unique_lock<std::mutex> l(FQueueLock);
  // Queued, and written into the socket while no broker was connected.
  auto unsent = [&] {
    // Both atomics are read while the queue lock is held; the thread adds to writtenWhileDown
    // before Taken lowers FPending, so a record is never missed by both counts.
    return FPending +
           (FImpl->peerUp.load() ? 0 : static_cast<size_t>(FImpl->writtenWhileDown.load()));
  };
  for (;;) {
    if (unsent() == 0) return 0;
    TBrokerState s = State();
    // Nothing will take the queue: never connected, refused, or ended.
    if (s == TBrokerState::Idle || s == TBrokerState::Shutdown || !Started() || Finished() ||
        ThreadID() == CurrentThreadId())
      return unsent();
    auto slice = std::chrono::milliseconds(5);
    if (timeoutMs >= 0) {
      auto left = deadline - Clock::now();
      if (left <= Clock::duration::zero()) return unsent();
      if (left < slice)
        slice = std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                std::chrono::milliseconds(1);
    }
    // Waits in slices of at most 5 ms so that a change of state is noticed. The last slice is
    // rounded up: with 3.4 ms left, the cast gives 3 ms, plus 1 ms makes 4.
    FDrained.wait_for(l, slice, [&] { return unsent() == 0; });
    if (main && unsent() != 0) {
      // The thread may be waiting for the main thread (live watches).
      l.unlock();
      rtl::CheckSynchronize();
      l.lock();
    }
  }
}

// A second call returns 0 at once. Otherwise it returns the records left queued plus those judged
// still held in ZeroMQ's buffer, and prints them to stderr when AReport is set.
size_t TBrokerProtocol::Close(int timeoutMs, bool AReport) {
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    if (FClosed) return 0;
  }
  const auto start = Clock::now();
  if (timeoutMs > 0) Flush(timeoutMs);
  int linger = 0;
  if (timeoutMs > 0) {
    auto used = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // ZeroMQ gets the rest of the time, and never less than a moment.
    linger = std::max<int>(static_cast<int>(timeoutMs - used), std::min(timeoutMs, 100));
  }
  // Linger example: with a 1000 ms timeout and 950 ms spent flushing, linger is max(50, 100) =
  // 100; with a 30 ms timeout fully spent, it is max(0, 30) = 30.
  FImpl->closeLingerMs.store(linger);
  std::string address = Address();
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    FClosed = true;  // later Sends are refused
    FRoom.notify_all();
  }
  // The thread's ShutdownThread may spend part of the linger waiting for a connection and stores
  // what remains in closeLingerMs, which is read back below.
  StopThread();
  FImpl->socket.reset();  // the thread never ran: nothing to linger on
  const uint64_t written = FWrittenToSocket.load();
  linger = FImpl->closeLingerMs.load();  // what the thread left of it
  const auto t0 = Clock::now();
  FImpl->context.close();  // returns when ZeroMQ has sent all, or the linger passed
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  size_t held = 0;
  const bool peerUp = FImpl->peerUp.load();
  // With no broker connected, the count is exact. With one connected, a context close that took
  // the whole linger (within 2 ms) means records may still have been buffered: for a 100 ms linger
  // that took 99 ms, up to the high-water mark of the written records is reported.
  if (!peerUp)
    held = static_cast<size_t>(FImpl->writtenWhileDown.load());  // no broker took them
  else if (linger > 0 && written > 0 && took >= linger - 2)
    held = static_cast<size_t>(std::min<uint64_t>(written, kSendHighWaterMark));
  size_t queued;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    queued = FPending;
    FreeBlocks(FQueueHead);
    FQueueHead = FQueueTail = nullptr;
    // Once the queued blocks are freed, only the free list remains, so the count of blocks made is
    // reset to match it.
    FBlocksMade = FFreeBlockCount;
    FPending = 0;
    FPendingBytes = 0;
    FDrained.notify_all();
  }
  size_t unsent = queued + held;
  if (unsent > 0 && AReport) {
    if (held > 0)
      std::fprintf(stderr,
                   "Quillon: %zu log records not sent to the broker at %s (%zu queued, %s%zu in "
                   "ZeroMQ's buffer)\n",
                   unsent, address.c_str(), queued, peerUp ? "up to " : "", held);
    else
      std::fprintf(stderr, "Quillon: %zu log records not sent to the broker at %s\n", unsent,
                   address.empty() ? "(none)" : address.c_str());
  }
  return unsent;
}

void TBrokerProtocol::Log(const std::string& AText) {
  if (AText.rfind("Error!", 0) == 0) {
    std::lock_guard<std::mutex> g(FStateLock);
    FLastError = AText;
  }
  // The text goes to the default message manager as a TBrokerLogMessage; texts starting with
  // "Error!" are also kept as LastError above.
  try {
    rtl::TMessageManager::DefaultManager()->SendMessage(this, new TBrokerLogMessage(AText));
  } catch (...) {
    // A listener's fault must not stop the protocol thread.
  }
}

// Compare-and-set under FStateLock. For example, a Disconnect command only moves Connected to
// Disconnect, and does not overwrite a Connect request made meanwhile.
bool TBrokerProtocol::SetStateIf(TBrokerState expected, TBrokerState next) {
  std::lock_guard<std::mutex> g(FStateLock);
  if (FState.load() != expected) return false;
  FState.store(next, std::memory_order_release);
  FStateChanged.notify_all();
  return true;
}

// Each call bumps FConnectRequest and then waits up to ConnectTimeoutMs for the thread to finish
// this request or a later one. It returns true only if that happened and the state is Connected.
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
  // On the protocol thread itself (Execute's reconnect) waiting would block the thread that does
  // the work, so it returns at once.
  if (ThreadID() == CurrentThreadId()) return false;
  std::unique_lock<std::mutex> l(FStateLock);
  FStateChanged.wait_for(l, std::chrono::milliseconds(ConnectTimeoutMs),
                         [&] { return FConnectDone >= request || Finished() || Terminated(); });
  return FConnectDone >= request && FState.load() == TBrokerState::Connected;
}

// A block of the queue: messages laid out one after another from data(),
// written up to used, sent up to read.
struct TBrokerProtocol::TBlock {
  // The block's bytes follow this header in the same allocation; data() points just past it. The
  // fields are the capacity in size, the write end in used and the send position in read.
  TBlock* next = nullptr;
  size_t size = 0;
  size_t used = 0;
  size_t read = 0;
  char* data() { return reinterpret_cast<char*>(this + 1); }
};

namespace {
constexpr size_t kCommandFrameBytes = 1;
constexpr size_t kChecksumBytes = 4;
const char kClientMessage = static_cast<char>(TBrokerCommand::ClientMessage);

// The layout of one queued message: its frame count, then per frame its
// length and bytes.
constexpr size_t kCountBytes = sizeof(uint32_t);
// Counts and lengths are copied in native byte order and may sit unaligned, which is why Get reads
// them with memcpy.
constexpr size_t kLengthBytes = sizeof(uint64_t);
char* PutCount(char* p, uint32_t n) {
  std::memcpy(p, &n, kCountBytes);
  return p + kCountBytes;
}
char* PutLength(char* p, uint64_t n) {
  std::memcpy(p, &n, kLengthBytes);
  return p + kLengthBytes;
}
char* PutFrame(char* p, std::string_view f) {
  p = PutLength(p, f.size());
  if (!f.empty()) std::memcpy(p, f.data(), f.size());
  return p + f.size();
}
template <class T>
T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace

// Blocks are made with placement new on raw operator new memory, so each is destroyed and released
// in the same two steps.
void TBrokerProtocol::FreeBlocks(TBlock* AChain) {
  while (AChain) {
    TBlock* next = AChain->next;
    AChain->~TBlock();
    ::operator delete(AChain);
    AChain = next;
  }
}

// The caller holds l on FQueueLock. Returns where to write layout bytes in the tail block, or
// nullptr for a dropped message. The bound is checked against bytes, the size on the wire, while
// layout is the space taken in the block.
char* TBrokerProtocol::ReserveQueued(std::unique_lock<std::mutex>& l, size_t bytes, size_t layout) {
  const bool onThread = ThreadID() == CurrentThreadId();
  // A message bigger than the whole bound still goes into an empty queue.
  auto room = [&] { return FPending == 0 || FPendingBytes + bytes <= FMaxQueueBytes; };
  // Only senders other than the protocol thread wait, and only under the Block policy. The
  // protocol thread is the one that drains the queue, so it never waits and is never refused for
  // room.
  if (!onThread && !FClosed && !room() && FPolicy == TQueuePolicy::Block) {
    const bool main = rtl::TThread::IsMainThread();
    const int bound = FBlockTimeoutMs;
    const auto deadline = Clock::now() + std::chrono::milliseconds(bound < 0 ? 0 : bound);
    // Nothing takes the queue when no connection is being made: no wait then.
    auto drains = [&] {
      TBrokerState st = State();
      return Started() && !Finished() && st != TBrokerState::Idle && st != TBrokerState::Shutdown;
    };
    // Close and SetQueuePolicy notify FRoom, so a waiter sees FClosed or a changed policy within
    // one slice.
    while (!FClosed && !room() && FPolicy == TQueuePolicy::Block && drains()) {
      auto slice = std::chrono::milliseconds(5);
      if (bound >= 0) {
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        if (left < slice)
          slice = std::chrono::duration_cast<std::chrono::milliseconds>(left) +
                  std::chrono::milliseconds(1);
      }
      FRoom.wait_for(l, slice);
      if (main && !room()) {
        // The thread may be waiting for the main thread (live watches).
        l.unlock();
        rtl::CheckSynchronize();
        l.lock();
      }
    }
  }
  // FDroppedSinceNotice is what NoticeDropped later reports and resets; FDropped keeps the total.
  if (FClosed || (!onThread && !room())) {
    ++FDropped;
    ++FDroppedSinceNotice;
    return nullptr;
  }
  TBlock* tail = FQueueTail;
  // A message never spans two blocks: when the tail cannot hold all of its layout, a new block is
  // appended.
  if (!tail || tail->size - tail->used < layout) {
    TBlock* b = nullptr;
    if (layout <= kQueueBlockBytes) {
      if (!FFreeBlocks) {
        // The blocks grow in steps that double their number (the first
        // step makes kReservedBlocks) up to the number kept, so that a burst
        // that outgrew them once finds room the next time.
        size_t n = FBlocksMade == 0 ? kReservedBlocks
                   : FBlocksMade < kMaxFreeBlocks
                       ? std::min(FBlocksMade, kMaxFreeBlocks - FBlocksMade)
                       : 1;
        // Growth example: with 8 blocks made and a cap of 64, the next steps make 8, 16 and 32,
        // and after that one block at a time.
        for (; n > 0; --n) {
          TBlock* r = new (::operator new(sizeof(TBlock) + kQueueBlockBytes)) TBlock();
          r->size = kQueueBlockBytes;
          r->next = FFreeBlocks;
          FFreeBlocks = r;
          ++FFreeBlockCount;
          ++FBlocksMade;
        }
      }
      b = FFreeBlocks;
      FFreeBlocks = b->next;
      --FFreeBlockCount;
      b->next = nullptr;
      b->used = b->read = 0;
    } else {
      // A message bigger than a block has one of its own, freed once sent.
      b = new (::operator new(sizeof(TBlock) + layout)) TBlock();
      // An oversized block is sized exactly to its message. DrainQueue frees it rather than
      // reusing it, because its size is not kQueueBlockBytes.
      b->size = layout;
    }
    if (tail)
      tail->next = b;
    else
      FQueueHead = b;
    FQueueTail = tail = b;
  }
  char* out = tail->data() + tail->used;
  tail->used += layout;
  // FPending counts messages and FPendingBytes counts their size on the wire; both stay counted
  // until Taken.
  FPending += 1;
  FPendingBytes += bytes;
  return out;
}

// Takes ownership of the message. It returns false for a null message, a closed protocol or a
// dropped record, and a refused message is simply destroyed.
bool TBrokerProtocol::Send(const std::string& AService, std::unique_ptr<TBrokerMessage> AMessage) {
  if (!AMessage) return false;
  const auto frames = AMessage->Frames();
  // On the wire: delimiter, command byte, service, the message's frames and
  // the checksum.
  size_t bytes = kCommandFrameBytes + AService.size() + kChecksumBytes;
  // Example: service "log" and one 10-byte frame give 1 + 3 + 4 + 10 = 18 bytes on the wire and a
  // layout of 4 + 3*8 + 1 + 3 + 8 + 10 = 50 bytes.
  size_t layout = kCountBytes + 3 * kLengthBytes + kCommandFrameBytes + AService.size();
  for (const auto& f : frames) {
    bytes += f.size();
    layout += kLengthBytes + f.size();
  }
  std::unique_lock<std::mutex> l(FQueueLock);
  char* p = ReserveQueued(l, bytes, layout);
  if (!p) return false;
  // The count includes the three framing frames; the delimiter is an empty frame.
  p = PutCount(p, static_cast<uint32_t>(3 + frames.size()));
  p = PutFrame(p, {});
  p = PutFrame(p, std::string_view(&kClientMessage, 1));
  p = PutFrame(p, AService);
  for (const auto& f : frames) p = PutFrame(p, f);
  // Its frames are copied: the message is ready for NewMessage again.
  if (FPool.size() < kMaxPooled) {
    // At most kMaxPooled messages are kept for NewMessage; beyond that they are destroyed.
    AMessage->Recycle();
    FPool.push_back(std::move(AMessage));
  }
  return true;
}

// AWrite is called with FQueueLock held and must write exactly APayloadSize bytes at p, since the
// length is already stored and the next message follows directly. Calling back into the queue from
// it would block on that same lock.
bool TBrokerProtocol::SendPayload(std::string_view AService, size_t APayloadSize,
                                  TPayloadWriter AWrite, const void* AContext) {
  const size_t bytes = kCommandFrameBytes + AService.size() + APayloadSize + kChecksumBytes;
  const size_t layout =
      kCountBytes + 4 * kLengthBytes + kCommandFrameBytes + AService.size() + APayloadSize;
  std::unique_lock<std::mutex> l(FQueueLock);
  char* p = ReserveQueued(l, bytes, layout);
  if (!p) return false;
  p = PutCount(p, 4);
  p = PutFrame(p, {});
  p = PutFrame(p, std::string_view(&kClientMessage, 1));
  p = PutFrame(p, AService);
  p = PutLength(p, APayloadSize);
  AWrite(p, AContext);
  return true;
}

// A pooled message comes back recycled; its kept buffer is handed to the next PushRecord through
// TakeBuffer.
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

// Wakes WaitWake and Connect so that they see Terminated instead of sleeping out their timeouts.
void TBrokerProtocol::TerminatedSet() {
  {
    std::lock_guard<std::mutex> g(FStateLock);
    FStateChanged.notify_all();
  }
  // A hand-off still waiting for the main thread is withdrawn.
  rtl::TThread::RemoveQueuedEvents(this);
}

// Returns early on termination or on any state change since entry, so a Connect request is picked
// up at once.
void TBrokerProtocol::WaitWake(int ms) {
  std::unique_lock<std::mutex> l(FStateLock);
  TBrokerState s = FState.load();
  FStateChanged.wait_for(l, std::chrono::milliseconds(ms),
                         [&] { return Terminated() || FState.load() != s; });
}

// When the thread is terminating, writtenWhileDown is left as it is, so that Close can report
// those records as held rather than dropped.
void TBrokerProtocol::CloseSocket() {
  if (FImpl->socket && !Terminated()) {
    // Closed for a new connection: what waited in ZeroMQ's buffer for a
    // broker is lost with it, and counted as dropped.
    uint64_t lost = FImpl->writtenWhileDown.exchange(0);
    if (lost > 0) {
      std::lock_guard<std::mutex> g(FQueueLock);
      FDropped += lost;
      FDroppedSinceNotice += lost;
    }
  }
  FImpl->monitor.reset();
  FImpl->socket.reset();
  FPeerConnected = false;
}

// Reads every pending monitor event without blocking. The first part of each event starts with
// ZeroMQ's 16-bit event id.
void TBrokerProtocol::ReadMonitor() {
  zmq::socket_t& m = *FImpl->monitor;
  std::vector<zmq::message_t> parts;
  while (zmq::recv_multipart(m, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
    if (!parts.empty() && parts[0].size() >= 2) {
      uint16_t event;
      std::memcpy(&event, parts[0].data(), 2);
      if (event == ZMQ_EVENT_CONNECTED) {
        // ZeroMQ's buffer goes out on this connection.
        FImpl->peerUp = true;
        FPeerConnected = true;
        FPeerReached = true;
        // ZeroMQ's buffer goes out on this connection, so those records no longer count as
        // waiting.
        FImpl->writtenWhileDown.store(0);
      } else if (event == ZMQ_EVENT_DISCONNECTED) {
        FImpl->peerUp = false;
        FPeerConnected = false;
      }
    }
    parts.clear();
  }
}

// Copies the connection settings under the lock and builds a new socket and monitor. Any ZeroMQ
// error, a CURVE key, or a refused TCP port leaves no socket, and the state becomes Idle.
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
  FWrittenToSocket.store(0);
  Log("Connecting to broker at " + address);
  bool ok = false;
  try {
    zmq::socket_t s(FImpl->context, type == TBrokerSocketType::Router ? zmq::socket_type::router
                                                                      : zmq::socket_type::dealer);
    // Linger stays 0 while the socket is in use; ShutdownThread sets the real linger just before
    // the close.
    s.set(zmq::sockopt::linger, 0);
    s.set(zmq::sockopt::sndhwm, kSendHighWaterMark);
    // A CURVE server key (encryption) is not supported; the client passes none.
    if (!key.empty() || !TcpPortInRange(address)) throw zmq::error_t();
    // The counter gives each socket its own inproc monitor address within the process.
    static std::atomic<uint64_t> monitors{0};
    const std::string monitorAddress =
        "inproc://broker-protocol-monitor-" + std::to_string(++monitors);
    if (zmq_socket_monitor(s.handle(), monitorAddress.c_str(),
                           ZMQ_EVENT_CONNECTED | ZMQ_EVENT_DISCONNECTED) != 0)
      throw zmq::error_t();
    zmq::socket_t m(FImpl->context, zmq::socket_type::pair);
    m.set(zmq::sockopt::linger, 0);
    m.connect(monitorAddress);
    // The monitor and its reader are in place before the socket connects, so the first connection
    // event is received.
    s.connect(address);
    FImpl->peerUp = false;
    FPeerReached = false;
    FImpl->writtenWhileDown.store(0);
    FImpl->monitor.emplace(std::move(m));
    FImpl->socket.emplace(std::move(s));
    ok = true;
  } catch (const zmq::error_t&) {
    FImpl->monitor.reset();
    FImpl->socket.reset();
  }
  Log((ok ? "Connected to broker at " : "Error! Unable to connect to broker at ") + address);
  // DoConnected runs before the state becomes Connected.
  if (ok) DoConnected();
  {
    std::lock_guard<std::mutex> g(FStateLock);
    // A newer Connect that arrived during the attempt leaves the state at Connect, so Execute
    // opens again with the newer settings.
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
  // At least a delimiter and a command frame must remain after the checksum is removed; shorter
  // messages are ignored without a log line.
  if (msg.FrameCount() < 2) return;
  try {
    msg.PopString();  // delimiter
    std::string cmd = msg.PopString();
    if (cmd.size() != 1)
      throw EBroker("Invalid broker command frame of " + std::to_string(cmd.size()) + " bytes");
    auto command = static_cast<TBrokerCommand>(static_cast<uint8_t>(cmd[0]));
    // A Ready message carries this client's id in the next frame. Heartbeats record the time of
    // arrival. Every other command goes to DoRecv with the frames that remain.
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

// Takes the whole queue under the lock and sends it outside the lock, so senders can keep queuing
// into new blocks meanwhile.
void TBrokerProtocol::DrainQueue() {
  TBlock* chain;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    chain = FQueueHead;
    FQueueHead = FQueueTail = nullptr;
  }
  if (!chain) return;
  FBlocked = false;
  zmq::socket_t& s = *FImpl->socket;
  // The taken messages stay counted as pending until the socket has taken
  // them; the counts fall in steps so that a blocked sender gets room early.
  size_t takenCount = 0, takenBytes = 0;
  // Reports taken messages in batches (every 256, when blocked and at the end), which frees room
  // for blocked senders early.
  auto report = [&] {
    // Counted as waiting for a broker before they stop counting as queued,
    // so that Flush never sees them in neither count.
    FWrittenToSocket.fetch_add(takenCount);
    if (!FImpl->peerUp) FImpl->writtenWhileDown.fetch_add(takenCount);
    Taken(takenCount, takenBytes);
    takenCount = takenBytes = 0;
  };
  // Sent blocks go back for reuse.
  TBlock* sent = nullptr;
  auto recycle = [&] {
    if (!sent) return;
    TBlock* extra = nullptr;
    {
      std::lock_guard<std::mutex> g(FQueueLock);
      while (sent) {
        TBlock* b = sent;
        sent = b->next;
        // Standard blocks go back to the free list up to kMaxFreeBlocks; the rest are freed.
        // FBlocksMade drops for each freed standard block, so later growth steps count only live
        // blocks.
        if (b->size == kQueueBlockBytes && FFreeBlockCount < kMaxFreeBlocks) {
          b->next = FFreeBlocks;
          FFreeBlocks = b;
          ++FFreeBlockCount;
        } else {
          if (b->size == kQueueBlockBytes) --FBlocksMade;
          b->next = extra;
          extra = b;
        }
      }
    }
    FreeBlocks(extra);
  };
  while (chain) {
    TBlock* b = chain;
    while (b->read < b->used) {
      const char* p = b->data() + b->read;
      // Reads back the layout written by Send or SendPayload: a count, then each frame's length
      // and bytes.
      const uint32_t n = Get<uint32_t>(p);
      p += kCountBytes;
      TMurmurHash2A hash;
      size_t bytes = 0;
      bool ok = true;
      // The hash covers the same frames that CheckAndStripChecksum hashes on the receiving side,
      // which puts the checksum frame after them.
      for (uint32_t i = 0; i < n; ++i) {
        const size_t len = static_cast<size_t>(Get<uint64_t>(p));
        p += kLengthBytes;
        // Every frame is followed by at least the checksum.
        if (!s.send(zmq::const_buffer(p, len),
                    zmq::send_flags::dontwait | zmq::send_flags::sndmore)) {
          // Only the first part can be refused: a started message is taken whole.
          ok = false;
          break;
        }
        hash.Add(p, len);
        bytes += len;
        p += len;
      }
      if (ok) {
        // Taken whole from here on: counted as sent before its last frame
        // can reach the broker.
        ++FSentCount;
        const uint32_t sum = hash.End();
        char frame[kChecksumBytes];
        for (size_t i = 0; i < kChecksumBytes; ++i)
          frame[i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
        ok = static_cast<bool>(
            s.send(zmq::const_buffer(frame, kChecksumBytes), zmq::send_flags::dontwait));
        if (!ok) --FSentCount;
        bytes += kChecksumBytes;
      }
      if (!ok) {
        FBlocked = true;
        report();
        // The rest goes back to the front of the queue, before what was
        // queued meanwhile.
        {
          std::lock_guard<std::mutex> g(FQueueLock);
          // The unsent part starts at b, with b->read still at the refused message, and is linked
          // back in front of whatever was queued meanwhile.
          TBlock* last = b;
          while (last->next) last = last->next;
          last->next = FQueueHead;
          FQueueHead = b;
          if (!FQueueTail) FQueueTail = last;
        }
        recycle();
        return;
      }
      // read advances only after the whole message has gone, so a refused message is resent from
      // its count.
      b->read = static_cast<size_t>(p - b->data());
      ++takenCount;
      takenBytes += bytes;
      if (takenCount >= 256) report();
    }
    chain = b->next;
    b->next = sent;
    sent = b;
  }
  // The blocks are free again before the counts say that all was taken.
  recycle();
  // report comes after recycle, so Flush or Close woken by the final count never meet blocks still
  // held here.
  report();
}

// Reports dropped records once, when the queue is at most half full (for a 64 MiB bound, at 32 MiB
// or less), and never after Close.
void TBrokerProtocol::NoticeDropped() {
  uint64_t n = 0;
  {
    std::lock_guard<std::mutex> g(FQueueLock);
    // Room has returned when the queue is at most half full.
    if (FDroppedSinceNotice == 0 || FClosed || FPendingBytes > FMaxQueueBytes / 2) return;
    n = FDroppedSinceNotice;
    FDroppedSinceNotice = 0;
  }
  DoDropped(n);
}

void TBrokerProtocol::PollOnce() {
  zmq::socket_t& s = *FImpl->socket;
  // The socket is polled for output only while blocked, so a full socket wakes the thread when it
  // has room again. The monitor is polled when present.
  zmq::pollitem_t items[] = {
      {s.handle(), 0, static_cast<short>(ZMQ_POLLIN | (FBlocked ? ZMQ_POLLOUT : 0)), 0},
      {FImpl->monitor ? FImpl->monitor->handle() : nullptr, 0, ZMQ_POLLIN, 0}};
  try {
    zmq::poll(items, FImpl->monitor ? 2 : 1, std::chrono::milliseconds(PollTimeoutMs));
  } catch (const zmq::error_t& e) {
    // An interrupted poll just returns and the loop polls again; any other poll error ends the
    // thread.
    if (e.num() == EINTR) return;
    Log("Error! Poll interrupted, shutting down");
    Terminate();
    return;
  }
  if (FImpl->monitor && (items[1].revents & ZMQ_POLLIN)) ReadMonitor();
  if (items[0].revents & ZMQ_POLLIN) {
    std::vector<zmq::message_t> parts;
    // At most one message is received per call.
    if (zmq::recv_multipart(s, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
      TBrokerMessage msg;
      for (auto& p : parts) msg.Push(p.to_string());
      HandleMessage(msg);
    }
  }
  // Queued records are sent only while Connected; a Disconnect received above stops the sending.
  if (State() != TBrokerState::Connected) return;
  DrainQueue();
  NoticeDropped();
  DoIdle();
}

// Runs once the thread loop has ended. It sets the socket's linger to what Close allowed before
// closing it, so the context close in Close waits at most that long.
void TBrokerProtocol::ShutdownThread() {
  if (FImpl->socket) {
    int linger = FImpl->closeLingerMs.load();
    if (FImpl->monitor) {
      ReadMonitor();
      // Records wait in ZeroMQ's buffer for a connection still being made:
      // part of the linger goes to waiting for it.
      const auto start = Clock::now();
      // Waits in polls of up to 5 ms while records wait for a connection still being made. It
      // stops when a broker connects or the linger is used up.
      while (linger > 0 && !FImpl->peerUp && FImpl->writtenWhileDown.load() > 0) {
        auto used =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (used >= linger) break;
        zmq::pollitem_t item = {FImpl->monitor->handle(), 0, ZMQ_POLLIN, 0};
        try {
          zmq::poll(&item, 1, std::chrono::milliseconds(std::min<long>(linger - used, 5)));
        } catch (const zmq::error_t&) {
          break;
        }
        ReadMonitor();
      }
      // The time spent waiting is subtracted and stored, so Close judges the context close against
      // what remained.
      linger = std::max<int>(
          0, linger - static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           Clock::now() - start)
                                           .count()));
      FImpl->closeLingerMs.store(linger);
    }
    FImpl->socket->set(zmq::sockopt::linger, linger);
  }
  CloseSocket();
}

void TBrokerProtocol::Execute() {
  try {
    while (!Terminated()) {
      // Idle, Bind and Shutdown only wait to be woken; Connect opens a socket; Connected without a
      // socket falls back to Idle.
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
            // Reconnects with the last settings. Connect returns at once on this thread, and the
            // loop then sees the Connect state.
            Connect(address, key, type);
          }
          break;
      }
    }
  } catch (const std::exception& e) {
    Log(Fmt("Error! Exception [%s]", e.what()));
  }
  // Runs whether the loop ended by termination or by an exception. Setting Shutdown afterwards
  // lets Flush and blocked senders see that nothing will drain the queue.
  ShutdownThread();
  {
    std::lock_guard<std::mutex> g(FStateLock);
    FState.store(TBrokerState::Shutdown, std::memory_order_release);
  }
  FStateChanged.notify_all();
  {
    // Senders waiting for room or for the queue to drain stop waiting.
    std::lock_guard<std::mutex> g(FQueueLock);
    FRoom.notify_all();
    FDrained.notify_all();
  }
}

}  // namespace broker
