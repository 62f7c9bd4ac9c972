/*
 * Runs worker threads and hands procedures from them to the main thread. Workers post requests to
 * one process-wide queue, either with Synchronize, which blocks until the procedure has run and
 * rethrows its exception, or with Queue, which returns at once. The main thread runs the queued
 * procedures in CheckSynchronize, WaitServing or WaitFor. One mutex guards the queue, the request
 * states, the wake callback and the timeout, and two condition variables announce posting and
 * serving. TThread runs Execute on a std::thread, keeps the message of an escaping exception,
 * sends OnTerminate to the main thread and can delete itself; thread and process ids are cached
 * and refreshed after a fork.
 */
#include "rtl/thread.h"

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <deque>

namespace rtl {

namespace detail {
// A request goes Pending, Running, Done, or goes Pending, Cancelled when its poster times out or
// RemoveQueuedEvents drops it; every state change happens under the Sync() mutex.
struct TSyncRequest {
  enum TState { Pending, Running, Done, Cancelled };
  std::function<void()> proc;
  TThread* thread = nullptr;
  bool synchronous = false;
  TState state = Pending;
  std::exception_ptr error;
};
}  // namespace detail

namespace {

using detail::TSyncRequest;
using Clock = std::chrono::steady_clock;

// The hand-off queue of the process; never freed, so that threads still
// running at exit find it intact.
struct TSyncState {
  std::mutex m;
  std::condition_variable posted;  // a request was posted, or WakeWaiters
  std::condition_variable served;  // a request changed state
  std::deque<std::shared_ptr<TSyncRequest>> queue;
  std::function<void()> wake;
  // Bumped by WakeWaiters; a waiter snapshots it under the lock and wakes when it differs, so a
  // wakeup between the check and the wait is not lost.
  uint64_t wakeups = 0;
  // Used by Synchronize and DoTerminate; a negative value makes TrySynchronize wait without limit.
  int timeoutMs = 5000;
};

TSyncState& Sync() {
  static TSyncState* s = new TSyncState();
  return *s;
}

// Set by Run for the life of Execute, so it stays null on the main thread and on threads not
// started by TThread.
thread_local TThread* tlsCurrentThread = nullptr;

void Post(const std::shared_ptr<TSyncRequest>& r) {
  TSyncState& s = Sync();
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> g(s.m);
    s.queue.push_back(r);
    // The callback is copied under the lock but called after releasing it, so it may itself lock
    // the mutex or post.
    wake = s.wake;
  }
  s.posted.notify_all();
  if (wake) wake();
}

// Does nothing if ServePending has already popped the request.
void RemoveLocked(TSyncState& s, const std::shared_ptr<TSyncRequest>& r) {
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it)
    if (*it == r) {
      s.queue.erase(it);
      return;
    }
}

// Runs the requests that are pending now; requests posted meanwhile wait for
// the next call. Rethrows a queued procedure's exception when rethrowQueued.
bool ServePending(bool rethrowQueued) {
  TSyncState& s = Sync();
  bool any = false;
  size_t budget;
  {
    std::lock_guard<std::mutex> g(s.m);
    // Snapshot of the queue length: with 3 queued and the first procedure posting a fourth, only 3
    // run, so a procedure that requeues itself cannot keep this loop going.
    budget = s.queue.size();
  }
  while (budget-- > 0) {
    std::shared_ptr<TSyncRequest> r;
    {
      std::lock_guard<std::mutex> g(s.m);
      if (s.queue.empty()) break;
      r = s.queue.front();
      s.queue.pop_front();
      if (r->state != TSyncRequest::Pending) continue;
      r->state = TSyncRequest::Running;
    }
    any = true;
    std::exception_ptr err;
    try {
      r->proc();
    } catch (...) {
      err = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> g(s.m);
      r->state = TSyncRequest::Done;
      // Only a synchronous poster collects the exception; a queued one's goes to the rethrow below
      // or is dropped.
      if (r->synchronous) r->error = err;
      // Releases the procedure's captures now, not when the last shared_ptr owner goes away.
      r->proc = nullptr;
    }
    s.served.notify_all();
    // Rethrowing ends this pass; requests still queued wait for the next call.
    if (err && !r->synchronous && rethrowQueued) std::rethrow_exception(err);
  }
  return any;
}

bool WaitForPosted(int timeoutMs) {
  TSyncState& s = Sync();
  std::unique_lock<std::mutex> l(s.m);
  // Returns false only if the time runs out with nothing posted and no wakeup.
  if (!s.queue.empty()) return true;
  uint64_t seen = s.wakeups;
  return s.posted.wait_for(l, std::chrono::milliseconds(timeoutMs),
                           [&] { return !s.queue.empty() || s.wakeups != seen; });
}

}  // namespace

// --- hand-offs ---------------------------------------------------------------

bool CheckSynchronize(int timeoutMs) {
  // Only the main thread serves; any other caller gets false and nothing runs.
  if (!TThread::IsMainThread()) return false;
  if (timeoutMs > 0) WaitForPosted(timeoutMs);
  return ServePending(true);
}

bool WaitServing(const std::function<bool()>& done, int timeoutMs) {
  const bool main = TThread::IsMainThread();
  // A negative timeout means no deadline; the clamped value is never checked because the branch
  // below is skipped.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (main) {
      // Nobody else can take a queued procedure's exception here.
      try {
        ServePending(false);
      } catch (...) {
      }
    }
    if (done()) return true;
    // done() is polled at least every 10 ms even without a notify; a 25 ms timeout waits 10, 10,
    // then 5 before the final done().
    int slice = 10;
    if (timeoutMs >= 0) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return done();
      if (left < slice) slice = static_cast<int>(left);
    }
    if (main) {
      WaitForPosted(slice);
    } else {
      TSyncState& s = Sync();
      std::unique_lock<std::mutex> l(s.m);
      uint64_t seen = s.wakeups;
      s.posted.wait_for(l, std::chrono::milliseconds(slice), [&] { return s.wakeups != seen; });
    }
  }
}

// Run calls this on finish so WaitServing loops recheck their condition at once.
void WakeWaiters() {
  TSyncState& s = Sync();
  {
    std::lock_guard<std::mutex> g(s.m);
    ++s.wakeups;
  }
  s.posted.notify_all();
}

void SetWakeMainThread(std::function<void()> wake) {
  TSyncState& s = Sync();
  std::lock_guard<std::mutex> g(s.m);
  s.wake = std::move(wake);
}

int TThread::SynchronizeTimeout() {
  TSyncState& s = Sync();
  std::lock_guard<std::mutex> g(s.m);
  return s.timeoutMs;
}

void TThread::SetSynchronizeTimeout(int ms) {
  TSyncState& s = Sync();
  std::lock_guard<std::mutex> g(s.m);
  s.timeoutMs = ms;
}

bool TThread::TrySynchronize(TThread* AThread, std::function<void()> Proc, int timeoutMs) {
  // An empty procedure counts as served.
  if (!Proc) return true;
  // Posting from the main thread would leave it waiting on itself, so the procedure runs inline.
  if (IsMainThread()) {
    Proc();
    return true;
  }
  auto r = std::make_shared<TSyncRequest>();
  r->proc = std::move(Proc);
  r->thread = AThread;
  r->synchronous = true;
  Post(r);
  TSyncState& s = Sync();
  std::unique_lock<std::mutex> l(s.m);
  auto finished = [&] {
    return r->state == TSyncRequest::Done || r->state == TSyncRequest::Cancelled;
  };
  if (timeoutMs < 0) {
    s.served.wait(l, finished);
  } else if (!s.served.wait_for(l, std::chrono::milliseconds(timeoutMs), finished)) {
    // Only a request not yet started can be withdrawn; cancelling and removing under the same lock
    // ServePending uses ensures the main thread never picks it up afterwards.
    if (r->state == TSyncRequest::Pending) {
      r->state = TSyncRequest::Cancelled;
      RemoveLocked(s, r);
      r->proc = nullptr;
      return false;
    }
    // Running on the main thread: it refers to our frame, so wait it out.
    s.served.wait(l, finished);
  }
  // RemoveQueuedEvents can also have cancelled the request while it waited.
  if (r->state == TSyncRequest::Cancelled) return false;
  if (r->error) {
    std::exception_ptr e = r->error;
    l.unlock();
    std::rethrow_exception(e);
  }
  return true;
}

void TThread::Synchronize(TThread* AThread, std::function<void()> Proc) {
  if (!TrySynchronize(AThread, std::move(Proc), SynchronizeTimeout()))
    throw EThread("Synchronize was not served by the main thread in time");
}

void TThread::Synchronize(std::function<void()> Proc) { Synchronize(this, std::move(Proc)); }

void TThread::Queue(TThread* AThread, std::function<void()> Proc) {
  // On the main thread a queued procedure runs inline and its exception reaches the caller.
  if (!Proc) return;
  if (IsMainThread()) {
    Proc();
    return;
  }
  auto r = std::make_shared<TSyncRequest>();
  r->proc = std::move(Proc);
  r->thread = AThread;
  Post(r);
}

void TThread::Queue(std::function<void()> Proc) { Queue(this, std::move(Proc)); }

// A request already running is left to finish; the notify wakes Synchronize callers whose request
// was cancelled so they return false.
void TThread::RemoveQueuedEvents(TThread* AThread) {
  TSyncState& s = Sync();
  {
    std::lock_guard<std::mutex> g(s.m);
    for (auto it = s.queue.begin(); it != s.queue.end();) {
      if ((*it)->thread == AThread && (*it)->state == TSyncRequest::Pending) {
        (*it)->state = TSyncRequest::Cancelled;
        (*it)->proc = nullptr;
        it = s.queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  s.served.notify_all();
}

// --- TThread -----------------------------------------------------------------

namespace {
// Thread and process ids are asked for on every log record; the kernel is
// asked once per thread. A fork makes new ids (the forking thread becomes the
// child's main thread), so the cached ones are dropped in the child.
std::atomic<unsigned> gForkGeneration{1};
std::atomic<pid_t> gPid{0};
void ForgetIdsAfterFork() {
  gForkGeneration.fetch_add(1, std::memory_order_relaxed);
  gPid.store(0, std::memory_order_relaxed);
}
void WatchForks() {
  // The static initialiser registers the child-side handler once, even under concurrent first
  // calls.
  static const int registered = pthread_atfork(nullptr, nullptr, ForgetIdsAfterFork);
  (void)registered;
}
}  // namespace

TThreadID TThread::CurrentThreadId() {
  // Generation starts at 0 while the fork counter starts at 1, so the first call on each thread
  // asks the kernel; a fork bumps the counter and forces a fresh query.
  thread_local pid_t tid = 0;
  thread_local unsigned generation = 0;
  unsigned now = gForkGeneration.load(std::memory_order_relaxed);
  if (generation != now) {
    WatchForks();
    tid = ::gettid();
    generation = now;
  }
  return static_cast<TThreadID>(tid);
}
TThreadID TThread::MainThreadID() {
  pid_t pid = gPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    WatchForks();
    // Zero marks the pid as unknown, as after a fork.
    gPid.store(pid = ::getpid(), std::memory_order_relaxed);
  }
  return static_cast<TThreadID>(pid);
}
void TThread::Sleep(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
TThread* TThread::CurrentThread() { return tlsCurrentThread; }

TThread::TThread(bool CreateSuspended) {
  if (!CreateSuspended) Start();
}

TThread::~TThread() {
  // Joining its own thread would throw, so a thread freeing itself only detaches and skips
  // StopThread.
  if (ThreadID() != 0 && ThreadID() == CurrentThreadId()) {
    // Freed by its own thread (FreeOnTerminate).
    if (FThread.joinable()) FThread.detach();
    return;
  }
  // Terminates and waits for the thread, then drops its procedures still queued.
  StopThread();
  RemoveQueuedEvents(this);
}

void TThread::Start() {
  std::lock_guard<std::mutex> g(FLock);
  // The exchange makes any second Start throw, even after the thread has finished.
  if (FStarted.exchange(true)) throw EThread("Cannot call Start on a running or terminated thread");
  // FLock is held while FThread is assigned, and Run's first step takes it, so Run never sees
  // FThread unset.
  FThread = std::thread([this] { Run(); });
}

void TThread::Run() {
  { std::lock_guard<std::mutex> g(FLock); }  // Start has stored FThread
  FThreadID.store(CurrentThreadId(), std::memory_order_release);
  tlsCurrentThread = this;
  try {
    Execute();
  } catch (...) {
    std::lock_guard<std::mutex> g(FLock);
    FHasFatal = true;
    // Only the message is kept; the exception is not rethrown anywhere.
    FFatalMessage = ExceptionMessage(std::current_exception());
  }
  try {
    DoTerminate();
  } catch (...) {
  }
  // Read before FFinished is published, because once a waiter sees the thread finished it may
  // destroy the object.
  const bool freeSelf = FreeOnTerminate;
  {
    std::lock_guard<std::mutex> g(FLock);
    FFinished.store(true, std::memory_order_release);
  }
  FDone.notify_all();
  WakeWaiters();
  tlsCurrentThread = nullptr;
  if (freeSelf) {
    FThread.detach();
    delete this;
  }
}

void TThread::DoTerminate() {
  if (!OnTerminate) return;
  // OnTerminate runs on the main thread; if not served within the timeout it is dropped, and any
  // exception it throws is swallowed by Run.
  TrySynchronize(
      this, [this] { OnTerminate(this); }, SynchronizeTimeout());
}

void TThread::Terminate() {
  // The exchange ensures TerminatedSet runs only once, however many times Terminate is called.
  if (!FTerminated.exchange(true, std::memory_order_acq_rel)) TerminatedSet();
}

int TThread::WaitFor() {
  if (ThreadID() != 0 && ThreadID() == CurrentThreadId())
    throw EThread("A thread cannot wait for itself");
  if (!Started()) return ReturnValue;
  // The main thread keeps serving while it waits, so a worker blocked in Synchronize, such as in
  // DoTerminate, can finish instead of stalling until its timeout.
  if (IsMainThread()) {
    WaitServing([this] { return Finished(); }, -1);
  } else {
    std::unique_lock<std::mutex> l(FLock);
    FDone.wait(l, [this] { return Finished(); });
  }
  std::lock_guard<std::mutex> g(FLock);
  // The joinable check lets a second WaitFor return without throwing.
  if (FThread.joinable()) FThread.join();
  return ReturnValue;
}

void TThread::StopThread() {
  Terminate();
  if (Started()) WaitFor();
}

std::string TThread::FatalException() const {
  std::lock_guard<std::mutex> g(FLock);
  return FHasFatal ? FFatalMessage : std::string();
}

RTL_REGISTER(TThread, "System.Classes") {}

}  // namespace rtl
