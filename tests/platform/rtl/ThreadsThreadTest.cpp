/*
 * Tests worker threads, the hand-over of calls from workers to the main thread, and the locks. A
 * worker's Synchronize blocks until the main thread has run its call, whereas Queue returns at
 * once; queued calls run when the main thread enters CheckSynchronize or waits in WaitFor. The
 * test body is the main thread, so a test that needs queued work must pump through one of these,
 * and one that needs it to stay queued polls with Await. Lambdas capture test locals by reference,
 * so each thread must be done with them before the test returns.
 */
#include "platform/rtl/Threads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "tests/support/Wait.h"

using namespace rtl;

namespace {

// A thread whose body is a lambda; it stops itself before its members go.
class LambdaThread final : public TThread {
 public:
  using Body = std::function<void(LambdaThread&)>;
  explicit LambdaThread(Body body, std::function<void()> onDestroy = {})
      : body_(std::move(body)), onDestroy_(std::move(onDestroy)) {}
  ~LambdaThread() override {
    // WaitFor raises for a thread that was never started or that frees itself, so both are left
    // out here. The base destructor would be too late to stop the thread, because body_ is
    // destroyed before it runs.
    if (Started() && !Finished() && !FreeOnTerminate()) {
      Terminate();
      WaitFor();
    }
    // Runs after the worker has stopped, so a flag set here tells a test that the object is being
    // destroyed.
    if (onDestroy_) onDestroy_();
  }
  using TThread::SetReturnValue;

 protected:
  void Execute() override { body_(*this); }

 private:
  Body body_;
  std::function<void()> onDestroy_;
};

// Serves the hand-over queue until done() holds; gives up after the common
// wait so that a broken hand-over fails the test instead of hanging it.
void PumpUntil(const std::function<bool()>& done) {
  const std::uint64_t giveUp = GetTickCount64() + testsupport::kEventWaitMs;
  while (!done()) {
    // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
    ASSERT_LT(GetTickCount64(), giveUp) << "main thread waited in vain";
    CheckSynchronize(10);
  }
}

std::string MessageOf(std::exception_ptr p) {
  // An exception_ptr gives no direct access to its object, so it is rethrown to read the text.
  try {
    std::rethrow_exception(p);
  } catch (const Exception& e) {
    return e.what();
  } catch (...) {
    return "?";
  }
}

}  // namespace

TEST(Synchronize, SeveralWorkersRunOnMainThreadInOrderAndWaitForTheResult) {
  constexpr int kThreads = 4, kCalls = 25;
  std::vector<std::vector<int>> seen(kThreads);  // touched on the main thread only
  int offMain = 0;
  std::vector<std::unique_ptr<LambdaThread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index t is captured by value because the loop variable changes and ends while the
    // workers still use it.
    threads.push_back(std::make_unique<LambdaThread>([&, t](LambdaThread& self) {
      int sum = 0;
      for (int i = 0; i < kCalls; ++i) {
        // If Synchronize returned too early, -1 could be added instead of i and the sum would miss
        // 25 * 24 / 2 = 300.
        int value = -1;
        self.Synchronize([&, i] {
          if (GetCurrentThreadId() != MainThreadID()) ++offMain;
          seen[t].push_back(i);
          value = i;
        });
        sum += value;  // the call returned only after the main thread set it
      }
      self.SetReturnValue(sum);
    }));
  }
  for (auto& t : threads) t->Start();
  // Waiting here also serves the workers' Synchronize calls; a plain join would deadlock with
  // them.
  for (auto& t : threads) EXPECT_EQ(t->WaitFor(), kCalls * (kCalls - 1) / 2);

  std::vector<int> expected(kCalls);
  std::iota(expected.begin(), expected.end(), 0);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
  EXPECT_EQ(offMain, 0);
}

TEST(Synchronize, ExceptionOfTheMethodIsRaisedInTheWorker) {
  std::string caught;
  LambdaThread t([&](LambdaThread& self) {
    try {
      self.Synchronize([] { throw EConvertError("'x' is not a valid integer value"); });
    } catch (const EConvertError& e) {
      caught = e.what();
    }
    // This one leaves the thread body, so it ends up in FatalException and WaitFor still returns
    // normally.
    self.Synchronize([] { throw EAbort("left uncaught"); });
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(caught, "'x' is not a valid integer value");
  ASSERT_TRUE(t.FatalException());
  EXPECT_EQ(MessageOf(t.FatalException()), "left uncaught");
}

TEST(Synchronize, OnTheMainThreadRunsAtOnce) {
  int ran = 0;
  TThread::Synchronize(nullptr, [&] { ++ran; });
  TThread::Queue(nullptr, [&] { ++ran; });
  // Both calls have already run on the spot, so the CheckSynchronize below finds nothing and
  // returns false.
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(CheckSynchronize());
}

TEST(WaitFor, MainThreadServesSynchronizeAndOnTerminateWhileWaiting) {
  TThreadID terminateThread = 0;
  TObject* sender = nullptr;
  LambdaThread t([](LambdaThread& self) {
    int v = 0;
    self.Synchronize([&] { v = 7; });
    self.SetReturnValue(v * 6);
  });
  // The plain locals need no lock: the handler runs on the main thread, inside the WaitFor below.
  t.OnTerminate = [&](TObject* s) {
    terminateThread = GetCurrentThreadId();
    sender = s;
  };
  t.Start();
  EXPECT_EQ(t.WaitFor(), 42);  // no explicit pumping: WaitFor must do it
  EXPECT_TRUE(t.Finished());
  EXPECT_EQ(terminateThread, MainThreadID());
  EXPECT_EQ(sender, &t);
}

TEST(WaitFor, RefusedWhereItCouldNeverReturnOrTheObjectMayVanish) {
  LambdaThread never([](LambdaThread&) {});
  EXPECT_THROW(never.WaitFor(), EThread);

  LambdaThread self([](LambdaThread& me) {
    try {
      me.WaitFor();
    } catch (const EThread&) {
      me.SetReturnValue(1);
    }
  });
  self.Start();
  EXPECT_EQ(self.WaitFor(), 1);

  // The event keeps the self-freeing thread alive while WaitFor is called on it. Once it is set
  // the pointer may dangle, so only the flag is watched from then on.
  TEvent release;
  std::atomic<bool> gone{false};
  auto* freeing = new LambdaThread([&](LambdaThread&) { release.WaitFor(); }, [&] { gone.store(true); });
  freeing->SetFreeOnTerminate(true);
  freeing->Start();
  EXPECT_THROW(freeing->WaitFor(), EThread);
  release.SetEvent();
  // The lambdas refer to release and gone, so the test must not end before the object is gone.
  EXPECT_TRUE(testsupport::Await([&] { return gone.load(); }));
}

TEST(FreeOnTerminate, ObjectFreedOnceAfterOnTerminateRanOnMainThread) {
  std::atomic<int> destroyed{0};
  // Starts at -1 so that the final 0 proves both that the handler ran and that the object still
  // existed then.
  int destroyedWhenTerminating = -1;
  TThreadID terminateThread = 0;
  auto* t = new LambdaThread([](LambdaThread&) {}, [&] { destroyed.fetch_add(1); });
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TObject*) {
    terminateThread = GetCurrentThreadId();
    destroyedWhenTerminating = destroyed.load();
  };
  t->Start();
  PumpUntil([&] { return destroyed.load() == 1; });
  EXPECT_EQ(terminateThread, MainThreadID());
  EXPECT_EQ(destroyedWhenTerminating, 0);
  CheckSynchronize(20);  // nothing may come after the free
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(Queue, DoesNotWaitRunsInFifoOrderAndWakesTheMainThread) {
  std::atomic<int> wakes{0};
  SetWakeMainThread([&] { wakes.fetch_add(1); });
  // Clears the hook even when an ASSERT leaves the test early; otherwise it would keep a reference
  // to the dead counter.
  struct Unhook {
    ~Unhook() { SetWakeMainThread(nullptr); }
  } unhook;
  std::vector<int> order;
  TEvent queued;
  LambdaThread t([&](LambdaThread& self) {
    // Here i is copied because the call runs long after the loop has moved on, while order
    // outlives it.
    for (int i = 0; i < 5; ++i) TThread::Queue(nullptr, [&, i] { order.push_back(i); });
    queued.SetEvent();
  });
  t.Start();
  // The worker got past every Queue without the main thread serving it.
  ASSERT_EQ(queued.WaitFor(), wrSignaled);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(wakes.load(), 5);
  PumpUntil([&] { return order.size() == 5; });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(CheckSynchronize());
  t.WaitFor();
}

TEST(Queue, MethodsOfAFreedThreadAreDroppedOthersKept) {
  std::vector<std::string> ran;
  {
    LambdaThread t([&](LambdaThread& self) {
      // Queued through the object, this call belongs to the thread and is dropped with it; the
      // nullptr form below has no owner and survives.
      self.Queue([&] { ran.push_back("tagged"); });
      TThread::Queue(nullptr, [&] { ran.push_back("untagged"); });
    });
    t.Start();
    // Wait without serving the queue, then free the thread object.
    EXPECT_TRUE(testsupport::Await([&] { return t.Finished(); }));
  }
  // Pumps until nothing is left, so a tagged call that had wrongly survived would run and appear
  // in the list.
  while (CheckSynchronize()) {
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"untagged"}));
}

TEST(CheckSynchronize, FailingQueuedMethodLeavesTheRestForTheNextCall) {
  std::vector<int> ran;
  LambdaThread t([&](LambdaThread&) {
    TThread::Queue(nullptr, [&] {
      ran.push_back(1);
      throw EAbort("");
    });
    TThread::Queue(nullptr, [&] { ran.push_back(2); });
  });
  t.Start();
  // Waiting for the end of the thread makes sure both calls are queued before the first is served.
  ASSERT_TRUE(testsupport::Await([&] { return t.Finished(); }));
  // A queued call has no waiting worker to receive its exception, so it comes out of
  // CheckSynchronize on the main thread.
  EXPECT_THROW(CheckSynchronize(), EAbort);
  EXPECT_EQ(ran, std::vector<int>{1});
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  t.WaitFor();
}

TEST(CheckSynchronize, RefusedOffTheMainThread) {
  LambdaThread t([](LambdaThread& self) {
    try {
      CheckSynchronize();
    } catch (const EThread& e) {
      self.SetReturnValue(std::string(e.what()).find("NOT the main thread") != std::string::npos ? 1 : 2);
    }
  });
  t.Start();
  EXPECT_EQ(t.WaitFor(), 1);
}

TEST(ThreadLife, SuspendedUntilStartAndStartOnlyOnce) {
  std::atomic<int> runs{0};
  std::atomic<TThreadID> inside{0};
  LambdaThread t([&](LambdaThread&) {
    runs.fetch_add(1);
    inside.store(GetCurrentThreadId());
  });
  EXPECT_EQ(t.ThreadID(), 0u);
  // Gives a thread that wrongly ran at construction time to show itself.
  Sleep(5);
  EXPECT_EQ(runs.load(), 0);
  t.Start();
  EXPECT_THROW(t.Start(), EThread);
  t.Resume();  // already running: nothing
  t.WaitFor();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(t.ThreadID(), inside.load());
  EXPECT_NE(t.ThreadID(), MainThreadID());

  std::atomic<int> skipped{0};
  LambdaThread terminatedFirst([&](LambdaThread&) { skipped.fetch_add(1); });
  // Terminating before the start means the body is skipped, yet the thread still finishes and
  // WaitFor returns.
  terminatedFirst.Terminate();
  terminatedFirst.Resume();
  terminatedFirst.WaitFor();
  EXPECT_EQ(skipped.load(), 0);
  { LambdaThread neverStarted([&](LambdaThread&) { skipped.fetch_add(1); }); }
  EXPECT_EQ(skipped.load(), 0);
}

TEST(ThreadLife, DestroyingARunningThreadTerminatesAndWaits) {
  std::atomic<bool> entered{false}, left{false};
  {
    LambdaThread t([&](LambdaThread& self) {
      entered.store(true);
      while (!self.Terminated()) Sleep(1);
      left.store(true);
    });
    t.Start();
    // Without this wait the destructor could terminate the thread before its body began; the body
    // would be skipped and left would stay false.
    EXPECT_TRUE(testsupport::Await([&] { return entered.load(); }));
  }
  EXPECT_TRUE(left.load());
}

TEST(ThreadLife, PriorityBecomesANiceValueOfThatThreadOnly) {
  const int base = getpriority(PRIO_PROCESS, 0);
  TEvent changed;
  // -100 is outside the range of nice values, so it can stand for not yet measured.
  std::atomic<int> before{-100}, after{-100};
  LambdaThread t([&](LambdaThread&) {
    // On Linux, id 0 means the calling thread, so each thread reads its own nice value.
    before.store(getpriority(PRIO_PROCESS, 0));
    changed.WaitFor();
    after.store(getpriority(PRIO_PROCESS, 0));
  });
  t.SetPriority(tpLower);
  t.Start();
  // The first reading must be taken before the priority changes again, and the event then holds
  // the worker until the change is made.
  EXPECT_TRUE(testsupport::Await([&] { return before.load() != -100; }));
  t.SetPriority(tpIdle);
  changed.SetEvent();
  t.WaitFor();
  EXPECT_EQ(before.load(), std::min(base + 5, 19));
  EXPECT_EQ(after.load(), 19);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);
  EXPECT_EQ(t.Priority(), tpIdle);
}

TEST(Locks, EventManualAndAutoReset) {
  TEvent autoReset(false, false);
  EXPECT_EQ(autoReset.WaitFor(0), wrTimeout);
  autoReset.SetEvent();
  autoReset.SetEvent();  // no count: still one signal
  EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
  EXPECT_EQ(autoReset.WaitFor(20), wrTimeout);

  TEvent manual(true, true);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(20), wrTimeout);

  TEvent wake(false, false);
  LambdaThread waiter([&](LambdaThread& self) { self.SetReturnValue(wake.WaitFor() == wrSignaled ? 1 : 0); });
  waiter.Start();
  // The signal may come before the worker waits; the event stays set until a wait consumes it, so
  // nothing is lost.
  wake.SetEvent();
  EXPECT_EQ(waiter.WaitFor(), 1);
}

TEST(Locks, CriticalSectionAndMutexAreRecursiveAndExcludeOthers) {
  TCriticalSection cs;
  TMutex mx;
  // Tries both locks from a new thread, since the owner could always enter again. Bit 1 reports
  // the critical section and bit 2 the mutex, and the attempts are bounded so that the helper
  // returns while the locks are held.
  auto othersGetIn = [&] {
    LambdaThread t([&](LambdaThread& self) {
      int got = 0;
      if (cs.TryEnter()) {
        got |= 1;
        cs.Leave();
      }
      if (mx.WaitFor(10) == wrSignaled) {
        got |= 2;
        mx.Release();
      }
      self.SetReturnValue(got);
    });
    t.Start();
    return t.WaitFor();
  };
  cs.Enter();
  cs.Enter();
  ASSERT_EQ(mx.WaitFor(), wrSignaled);
  ASSERT_EQ(mx.WaitFor(0), wrSignaled);
  EXPECT_EQ(othersGetIn(), 0);
  cs.Leave();
  mx.Release();
  // Each lock was taken twice and released once, so other threads must still be kept out.
  EXPECT_EQ(othersGetIn(), 0);
  cs.Leave();
  mx.Release();
  EXPECT_EQ(othersGetIn(), 3);
}

TEST(Time, TickCountsFollowSleep) {
  const std::uint64_t t0 = GetTickCount64();
  const std::uint32_t s0 = GetTickCount();
  Sleep(20);
  EXPECT_GE(GetTickCount64() - t0, 20u);
  // For example, from 0xFFFFFFF6 to 0x0000000A the 32-bit difference is 20.
  EXPECT_GE(static_cast<std::uint32_t>(GetTickCount() - s0), 20u);  // unsigned difference survives a wrap
}
