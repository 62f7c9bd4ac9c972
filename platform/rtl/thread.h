// Threads: TThread (created suspended, Start, Terminate, WaitFor), and the
// hand-off of work to the main thread (Synchronize waits, Queue does not),
// served by CheckSynchronize from the main thread's loop.
//
// A wait on the main thread for another thread keeps serving hand-offs
// (WaitFor, WaitServing), and a Synchronize that nobody serves gives up after
// SynchronizeTimeout() milliseconds: the request is withdrawn (it never runs
// later) and EThread is raised in the calling thread. TrySynchronize reports
// the same outcome as false instead of raising.
//
// C++ runs no code after the most derived constructor, so a class whose
// Execute uses its own members creates the thread suspended and calls Start()
// at the end of its own constructor, and stops it (StopThread()) at the start
// of its own destructor; the TThread destructor does the same as a last resort.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "rtl/event.h"
#include "rtl/exceptions.h"
#include "rtl/object.h"

namespace rtl {

// Operating-system id of a thread (the kernel's thread id). The main thread's
// id equals the process id.
using TThreadID = uint32_t;

namespace detail {
struct TSyncRequest;
}

class TThread : public TObject {
  RTL_CLASS(TThread, TObject)
  explicit TThread(bool CreateSuspended = true);
  ~TThread() override;

  // Starts a suspended thread; EThread when it was started before.
  void Start();
  // Sets Terminated (and calls TerminatedSet once); Execute polls it.
  void Terminate();
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  // Waits until Execute has returned and OnTerminate has run; returns
  // ReturnValue. On the main thread the wait serves hand-offs. EThread when
  // called from the thread itself or for a thread never started.
  int WaitFor();
  // Terminate, then WaitFor when the thread was started.
  void StopThread();
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  bool Started() const { return FStarted.load(std::memory_order_acquire); }
  // 0 until the thread runs.
  TThreadID ThreadID() const { return FThreadID.load(std::memory_order_acquire); }

  // Set before Start: the object deletes itself after Execute and OnTerminate.
  bool FreeOnTerminate = false;
  // Runs on the main thread after Execute (through Synchronize).
  TNotifyEvent OnTerminate;
  int ReturnValue = 0;

  // Message of an exception that escaped Execute; empty when none did.
  std::string FatalException() const;

  // Runs Proc on the main thread and waits for it; on the main thread it runs
  // at once. An exception Proc raises is raised again here. Raises EThread
  // when nobody served the request within SynchronizeTimeout().
  void Synchronize(std::function<void()> Proc);
  static void Synchronize(TThread* AThread, std::function<void()> Proc);
  // As Synchronize with its own bound; false when the request was withdrawn
  // unserved (it will never run). timeoutMs < 0 waits without bound.
  static bool TrySynchronize(TThread* AThread, std::function<void()> Proc, int timeoutMs);
  // Runs Proc on the main thread later, without waiting; on the main thread
  // it runs at once.
  void Queue(std::function<void()> Proc);
  static void Queue(TThread* AThread, std::function<void()> Proc);
  // Withdraws the queued and waiting requests of AThread.
  static void RemoveQueuedEvents(TThread* AThread);

  // Bound of a Synchronize wait, in milliseconds (default 5000).
  static int SynchronizeTimeout();
  static void SetSynchronizeTimeout(int ms);

  static TThreadID CurrentThreadId();
  static TThreadID MainThreadID();
  static bool IsMainThread() { return CurrentThreadId() == MainThreadID(); }
  static void Sleep(int ms);

  // The thread object running the calling code; nullptr on threads not made
  // by TThread.
  static TThread* CurrentThread();

 protected:
  virtual void Execute() = 0;
  // Called once, on the thread that calls Terminate, after Terminated is set.
  virtual void TerminatedSet() {}
  // Runs OnTerminate on the main thread; called on the thread after Execute.
  virtual void DoTerminate();

 private:
  void Run();

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<TThreadID> FThreadID{0};
  mutable std::mutex FLock;
  std::condition_variable FDone;
  std::string FFatalMessage;
  bool FHasFatal = false;
};

// Runs the pending hand-offs; call it from the main thread (the UI loop does).
// Waits up to timeoutMs for a first request when none is pending. Returns
// whether any request ran. Does nothing on other threads. An exception raised
// by a queued procedure is raised from here, after the request is removed.
bool CheckSynchronize(int timeoutMs = 0);

// Waits until done() returns true or timeoutMs passes (timeoutMs < 0: no
// bound), serving hand-offs meanwhile when called on the main thread. Returns
// done()'s last result. Call WakeWaiters() after changing what done() reads to
// end the wait at once; otherwise it is re-checked every few milliseconds.
bool WaitServing(const std::function<bool()>& done, int timeoutMs);
void WakeWaiters();

// Called (from any thread) whenever a hand-off is posted, so that an event
// loop that sleeps elsewhere can wake and call CheckSynchronize.
void SetWakeMainThread(std::function<void()> wake);

}  // namespace rtl
