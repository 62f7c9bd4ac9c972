/*
 * Tests for the TThread worker class and the main-thread dispatch calls Synchronize, Queue and
 * CheckSynchronize. Most tests build a TFnThread that starts suspended, call Start, then WaitFor.
 * WaitFor returns ReturnValue and, as the Synchronize tests show, runs pending main-thread
 * requests while it waits. Tests that need a request left pending poll Finished through
 * EventuallyUnserved, which does not serve, and then drain or withdraw the request by hand. Thread
 * ids are kernel thread ids, and the Synchronize timeout is restored by SyncTimeoutGuard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

#include "rtl/thread.h"
#include "test_util.h"

using namespace rtl;
using testutil::Eventually;
using testutil::EventuallyUnserved;

namespace {

// A thread running a function; stops itself before its members go.
class TFnThread : public TThread {
 public:
  // Passing true creates the thread suspended, so nothing runs until Start. The body receives the
  // thread object so it can poll Terminated, call Synchronize or Queue, and set ReturnValue.
  explicit TFnThread(std::function<void(TFnThread&)> fn) : TThread(true), fFn(std::move(fn)) {}
  // Derived members are destroyed before ~TThread runs, so the thread must stop here while fFn and
  // the counter still exist.
  ~TFnThread() override { StopThread(); }
  using TThread::Terminated;
  std::atomic<int> terminatedSetCalls{0};

 protected:
  void Execute() override { fFn(*this); }
  // The hook only counts its calls, which lets a test check how often Terminate triggers it.
  void TerminatedSet() override { ++terminatedSetCalls; }

 private:
  std::function<void(TFnThread&)> fFn;
};

// Restores the Synchronize bound after a test changes it.
struct SyncTimeoutGuard {
  // The value is read when the guard is built, before the test changes the bound.
  int saved = TThread::SynchronizeTimeout();
  ~SyncTimeoutGuard() { TThread::SetSynchronizeTimeout(saved); }
};

}  // namespace

TEST(Thread, CreatedSuspendedRunsAfterStartAndReturnsItsValue) {
  std::atomic<bool> ran{false};
  // seen is a plain variable. It is read only after WaitFor returns, which is after the body has
  // finished.
  TThreadID seen = 0;
  TFnThread t([&](TFnThread& self) {
    seen = TThread::CurrentThreadId();
    ran = true;
    self.ReturnValue = 42;
  });
  EXPECT_FALSE(t.Started());
  EXPECT_FALSE(ran);
  // ThreadID is 0 until the thread is started.
  EXPECT_EQ(t.ThreadID(), 0u);
  t.Start();
  EXPECT_TRUE(t.Started());
  EXPECT_EQ(t.WaitFor(), 42);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(t.ThreadID(), seen);
  EXPECT_NE(seen, TThread::MainThreadID());
  EXPECT_TRUE(TThread::IsMainThread());
  // A thread can be started only once.
  EXPECT_THROW(t.Start(), EThread);
}

TEST(Thread, IdsAreTheKernelsAndFollowAFork) {
  EXPECT_EQ(TThread::CurrentThreadId(), static_cast<TThreadID>(::gettid()));
  EXPECT_EQ(TThread::MainThreadID(), static_cast<TThreadID>(::getpid()));
  // The ids are remembered; a forked child has new ones and must not see ours.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = TThread::CurrentThreadId() == static_cast<TThreadID>(::getpid()) &&
              TThread::MainThreadID() == static_cast<TThreadID>(::getpid()) &&
              TThread::IsMainThread();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Thread, TerminateEndsAPollingLoopAndCallsTerminatedSetOnce) {
  TFnThread t([](TFnThread& self) {
    while (!self.Terminated()) TThread::Sleep(1);
  });
  t.Start();
  // The second Terminate must not fire TerminatedSet again, so the count stays 1.
  t.Terminate();
  t.Terminate();
  t.WaitFor();
  EXPECT_TRUE(t.Terminated());
  EXPECT_EQ(t.terminatedSetCalls, 1);
}

TEST(Thread, ExceptionEscapingExecuteIsKept) {
  TFnThread t([](TFnThread&) { throw std::runtime_error("boom"); });
  t.Start();
  // WaitFor does not rethrow the escaped exception. FatalException keeps its what() text and stays
  // empty when nothing escaped.
  t.WaitFor();
  EXPECT_EQ(t.FatalException(), "boom");
  TFnThread quiet([](TFnThread&) {});
  quiet.Start();
  quiet.WaitFor();
  EXPECT_EQ(quiet.FatalException(), "");
}

TEST(Thread, SynchronizeRunsOnTheMainThreadWhileWaitForServes) {
  TThreadID ranOn = 0;
  int result = 0;
  TFnThread t([&](TFnThread& self) {
    // The worker blocks in Synchronize until the main thread, waiting in WaitFor, has run the
    // procedure. That is why result is already 7 and ReturnValue becomes 8.
    self.Synchronize([&] {
      ranOn = TThread::CurrentThreadId();
      result = 7;
    });
    self.ReturnValue = result + 1;  // ran before Synchronize returned
  });
  t.Start();
  EXPECT_EQ(t.WaitFor(), 8);
  EXPECT_EQ(ranOn, TThread::MainThreadID());
}

TEST(Thread, SynchronizeRaisesTheProcedureExceptionInTheCaller) {
  std::string caught;
  TFnThread t([&](TFnThread& self) {
    try {
      // The exception thrown on the main thread is raised again in the worker's Synchronize call,
      // with its message intact.
      self.Synchronize([] { throw EConvertError("bad"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(caught, "bad");
}

TEST(Thread, UnservedSynchronizeGivesUpAndIsNeverRunLater) {
  SyncTimeoutGuard guard;
  // The bound is set to 30 for this test only. With nobody serving, Synchronize throws EThread
  // once the bound passes, and TrySynchronize returns false.
  TThread::SetSynchronizeTimeout(30);
  std::atomic<bool> ran{false};
  std::atomic<bool> gaveUp{false};
  std::atomic<bool> tryResult{true};
  TFnThread t([&](TFnThread& self) {
    try {
      self.Synchronize([&] { ran = true; });
    } catch (const EThread&) {
      gaveUp = true;
    }
    tryResult = TThread::TrySynchronize(
        &self, [&] { ran = true; }, 30);
  });
  t.Start();
  // Wait without serving: a plain thread-side wait would not serve either.
  ASSERT_TRUE(EventuallyUnserved([&] { return t.Finished(); }));
  EXPECT_TRUE(gaveUp);
  EXPECT_FALSE(tryResult);
  // After giving up, no request is left behind: CheckSynchronize finds nothing, and neither
  // procedure ever runs.
  EXPECT_FALSE(CheckSynchronize());
  EXPECT_FALSE(ran);
  t.WaitFor();
}

TEST(Thread, QueueDoesNotWaitAndRunsAtCheckSynchronize) {
  std::atomic<int> value{0};
  TThreadID ranOn = 0;
  TFnThread t([&](TFnThread& self) {
    // Queue returns at once; the procedure waits until the main thread calls CheckSynchronize,
    // which returns true when it ran something.
    self.Queue([&] {
      ranOn = TThread::CurrentThreadId();
      value = 5;
    });
  });
  t.Start();
  ASSERT_TRUE(EventuallyUnserved([&] { return t.Finished(); }));  // returned without being served
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(value, 5);
  EXPECT_EQ(ranOn, TThread::MainThreadID());
  t.WaitFor();
}

TEST(Thread, QueueAndSynchronizeOnTheMainThreadRunAtOnce) {
  int n = 0;
  // Called on the main thread with no thread object, both calls run the procedure inline before
  // returning.
  TThread::Queue(nullptr, [&] { ++n; });
  TThread::Synchronize(nullptr, [&] { ++n; });
  EXPECT_EQ(n, 2);
}

TEST(Thread, QueuedProcedureExceptionReachesCheckSynchronize) {
  TFnThread t([](TFnThread& self) { self.Queue([] { throw EAbort("queued"); }); });
  t.Start();
  ASSERT_TRUE(EventuallyUnserved([&] { return t.Finished(); }));
  // The exception from a queued procedure comes out of CheckSynchronize. The request is consumed
  // anyway, so the next call finds nothing.
  EXPECT_THROW(CheckSynchronize(), EAbort);
  EXPECT_FALSE(CheckSynchronize());
  t.WaitFor();
}

TEST(Thread, RemoveQueuedEventsWithdrawsPendingRequests) {
  std::atomic<bool> ran{false};
  TFnThread t([&](TFnThread& self) { self.Queue([&] { ran = true; }); });
  t.Start();
  ASSERT_TRUE(EventuallyUnserved([&] { return t.Finished(); }));
  // RemoveQueuedEvents drops every pending request of this thread before it runs.
  TThread::RemoveQueuedEvents(&t);
  EXPECT_FALSE(CheckSynchronize());
  EXPECT_FALSE(ran);
  t.WaitFor();
}

// Records which thread ran the OnTerminate handler and what it passed as Sender.
class TRecorder : public TObject {
 public:
  TThreadID calledOn = 0;
  TObject* sender = nullptr;
  void Done(TObject* Sender) {
    calledOn = TThread::CurrentThreadId();
    sender = Sender;
  }
};

TEST(Thread, OnTerminateRunsOnTheMainThread) {
  TRecorder rec;
  TFnThread t([](TFnThread&) {});
  // The handler fires on the main thread with the thread as Sender. WaitFor serves it here.
  t.OnTerminate = TNotifyEvent::Bind<&TRecorder::Done>(&rec);
  t.Start();
  t.WaitFor();
  EXPECT_EQ(rec.calledOn, TThread::MainThreadID());
  EXPECT_EQ(rec.sender, &t);
}

TEST(Thread, FreeOnTerminateDeletesTheObject) {
  // The counter is static because a local class cannot use the enclosing function's automatic
  // variables. It is reset in case the test runs repeatedly.
  static std::atomic<bool> destroyed;
  destroyed = false;
  struct TSelfFreeing : TThread {
    ~TSelfFreeing() override { destroyed = true; }
    void Execute() override {}
  };
  auto* t = new TSelfFreeing();
  // With FreeOnTerminate set, the thread deletes itself after Execute, so the test must not touch
  // t after Start and instead waits for the destructor flag.
  t->FreeOnTerminate = true;
  t->Start();
  EXPECT_TRUE(Eventually([] { return destroyed.load(); }));
}

TEST(Thread, DestructorTerminatesAndWaits) {
  std::atomic<bool> left{false};
  {
    TFnThread t([&](TFnThread& self) {
      while (!self.Terminated()) TThread::Sleep(1);
      left = true;
    });
    t.Start();
  }
  EXPECT_TRUE(left);
}

TEST(Thread, WaitForOfANeverStartedThreadReturnsAtOnce) {
  TFnThread t([](TFnThread&) {});
  t.ReturnValue = 3;
  // A thread that never started returns its ReturnValue at once.
  EXPECT_EQ(t.WaitFor(), 3);
}

TEST(Thread, WaitServingOnAWorkerWakesOnWakeWaiters) {
  std::atomic<bool> flag{false};
  std::atomic<bool> result{false};
  // WaitServing waits until the predicate holds or the bound runs out. WakeWaiters makes it
  // recheck, so setting the flag first lets the worker return true.
  TFnThread t([&](TFnThread&) { result = WaitServing([&] { return flag.load(); }, 10000); });
  t.Start();
  flag = true;
  WakeWaiters();
  t.WaitFor();
  EXPECT_TRUE(result);
  // An always-false predicate with bound 1 returns false.
  EXPECT_FALSE(WaitServing([] { return false; }, 1));
}

TEST(Thread, ManyThreadsSynchronizingAreAllServed) {
  // Eight threads each make 50 calls, 400 in all. Every increment runs on the main thread while it
  // waits in WaitFor, so a plain int is enough.
  int counter = 0;  // touched on the main thread only
  std::vector<std::unique_ptr<TFnThread>> threads;
  for (int i = 0; i < 8; ++i)
    threads.push_back(std::make_unique<TFnThread>([&](TFnThread& self) {
      for (int k = 0; k < 50; ++k) self.Synchronize([&] { ++counter; });
    }));
  for (auto& t : threads) t->Start();
  for (auto& t : threads) t->WaitFor();
  EXPECT_EQ(counter, 400);
}

TEST(Thread, CurrentThreadIsTheRunningObject) {
  TThread* seen = nullptr;
  TFnThread t([&](TFnThread&) { seen = TThread::CurrentThread(); });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(seen, &t);
  // CurrentThread gives the running TThread object inside Execute and nullptr on the main thread.
  EXPECT_EQ(TThread::CurrentThread(), nullptr);
}
