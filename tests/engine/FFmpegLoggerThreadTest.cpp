// The logger between threads: whole lines per thread, order kept (also
// against what a thread hands to the GUI thread after its lines), one
// hand-over per burst, and no waiting for the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdarg>
#include <functional>
#include <map>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "engine/FFEntries.h"
#include "engine/FFmpegLoader.h"
#include "engine/FFmpegLogger.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "tests/support/Wait.h"

using namespace engine;

namespace {

void Emit(int level, const char* fmt, ...) {
  va_list vl;
  va_start(vl, fmt);
  AVLogCallback(nullptr, level, fmt, vl);
  va_end(vl);
}

class LoggerThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger.SetOnLog([this](rtl::TObject*, uint32_t id, TLogLevel, const rtl::String& m) {
      // OnLog runs on the GUI thread (this test's thread).
      EXPECT_EQ(rtl::GetCurrentThreadId(), rtl::MainThreadID());
      lines[id].push_back(rtl::U8(m));
      ++count;
    });
  }
  // Serves the queued events until `expected` lines arrived.
  void PumpUntil(size_t expected) {
    testsupport::WaitUntil([&] { return count >= expected; }, [] { rtl::CheckSynchronize(10); });
  }

  TFFLogger logger{nullptr};
  std::map<uint32_t, std::vector<std::string>> lines;
  size_t count = 0;
};

TEST_F(LoggerThreadTest, InterleavedHalvesStayWithTheirThread) {
  std::barrier step(2);
  uint32_t idA = 0, idB = 0;
  std::thread a([&] {
    idA = rtl::GetCurrentThreadId();
    Emit(AV_LOG_INFO, "A-first ");
    step.arrive_and_wait();
    step.arrive_and_wait();
    Emit(AV_LOG_INFO, "A-second\n");
  });
  std::thread b([&] {
    idB = rtl::GetCurrentThreadId();
    step.arrive_and_wait();
    Emit(AV_LOG_INFO, "B-first ");
    step.arrive_and_wait();
    Emit(AV_LOG_INFO, "B-second\n");
  });
  a.join();
  b.join();
  PumpUntil(2);
  EXPECT_EQ(lines[idA], std::vector<std::string>{"A-first A-second"});
  EXPECT_EQ(lines[idB], std::vector<std::string>{"B-first B-second"});
}

TEST_F(LoggerThreadTest, LinesOfOneThreadKeepTheirOrder) {
  uint32_t id = 0;
  std::thread w([&] {
    id = rtl::GetCurrentThreadId();
    for (int i = 0; i < 200; ++i) {
      if (i % 2) logger.Log(nullptr, llError, rtl::S(std::to_string(i)));
      else Emit(AV_LOG_ERROR, "%d\n", i);
    }
  });
  w.join();
  PumpUntil(200);
  ASSERT_EQ(lines[id].size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(lines[id][i], std::to_string(i));
}

TEST_F(LoggerThreadTest, WorkerHoldingTheCodecLockNeverWaitsForTheGuiThread) {
  // The GUI thread does not serve events while it waits for the worker; a
  // logger that waited for the GUI thread would hang here.
  std::thread w([&] {
    std::lock_guard lock(CodecLock);
    logger.Log(nullptr, llError, u"opening codec");
    Emit(AV_LOG_ERROR, "codec says hello\n");
  });
  w.join();
  {
    std::lock_guard lock(CodecLock);
  }
  PumpUntil(2);
  EXPECT_EQ(count, 2u);
}

TEST_F(LoggerThreadTest, WorkerThreadDeliveryWhenNotTriggeredInMainThread) {
  logger.SetTriggerEventInMainThread(false);
  std::vector<uint32_t> seen;
  logger.SetOnLog([&](rtl::TObject*, uint32_t id, TLogLevel, const rtl::String&) {
    seen.push_back(rtl::GetCurrentThreadId());
    EXPECT_EQ(id, rtl::GetCurrentThreadId());
  });
  uint32_t id = 0;
  std::thread w([&] {
    id = rtl::GetCurrentThreadId();
    logger.Log(nullptr, llError, u"direct");
  });
  w.join();
  EXPECT_EQ(seen, std::vector<uint32_t>{id});
}

// Lines logged on other threads reach OnLog on the GUI thread in the order
// each thread logged them, and before anything a thread hands to the GUI
// thread after them: its progress reports (waited for) and the end of its
// task (not waited for). Three threads log, report and end at once.
TEST_F(LoggerThreadTest, EachThreadsLinesArriveBeforeWhatItHandsOverAfterThem) {
  std::vector<std::string> seen;  // touched on the GUI thread only
  logger.SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& m) {
    EXPECT_EQ(rtl::GetCurrentThreadId(), rtl::MainThreadID());
    seen.push_back(rtl::U8(m));
  });
  constexpr int kThreads = 3, kLines = 400;
  std::atomic<int> ended{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      const std::string me = "w" + std::to_string(t) + " ";
      for (int i = 0; i < kLines; ++i) {
        logger.Log(nullptr, llError, rtl::S(me + "line " + std::to_string(i)));
        if (i % 25 == 24)
          rtl::TThread::Synchronize(nullptr, [&seen, me, i] { seen.push_back(me + "progress " + std::to_string(i)); });
      }
      rtl::TThread::Queue(nullptr, [&seen, &ended, me] {
        seen.push_back(me + "end");
        ++ended;
      });
    });
  }
  testsupport::WaitUntil([&] { return ended == kThreads; }, [] { rtl::CheckSynchronize(10); });
  for (std::thread& w : workers) w.join();
  for (int t = 0; t < kThreads; ++t) {
    const std::string me = "w" + std::to_string(t) + " ";
    std::vector<std::string> expected, got;
    for (int i = 0; i < kLines; ++i) {
      expected.push_back(me + "line " + std::to_string(i));
      if (i % 25 == 24) expected.push_back(me + "progress " + std::to_string(i));
    }
    expected.push_back(me + "end");
    for (const std::string& e : seen)
      if (e.rfind(me, 0) == 0) got.push_back(e);
    EXPECT_EQ(got, expected) << t;
  }
}

// A conversion's log, run in lock step with the GUI thread: after chosen
// calls the conversion's thread waits while the GUI thread serves all that
// was handed over so far, so the same interleaving comes every run. Opening
// lines, FFmpeg's lines arriving in pieces, engine lines, progress reports
// and the end of the task: every line arrives, once, in its place, however
// the GUI thread's turns fall between the calls, a line logged just after
// its burst was served included.
TEST_F(LoggerThreadTest, AConversionsWholeLogArrivesInOrderWhereverTheGuiThreadTakesItsTurns) {
  std::vector<std::string> seen;  // on the GUI thread only
  logger.SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& m) {
    EXPECT_EQ(rtl::GetCurrentThreadId(), rtl::MainThreadID());
    seen.push_back(rtl::U8(m));
  });
  // The conversion, one call a step; `expected` gets each line as it is made whole.
  std::vector<std::function<void()>> steps;
  std::vector<std::string> expected;
  auto line = [&](const std::string& text) {
    steps.push_back([&, text] { logger.Log(nullptr, llError, rtl::S(text)); });
    expected.push_back(text);
  };
  auto pieces = [&](int picture) {  // one FFmpeg line in three calls
    steps.push_back([picture] { Emit(AV_LOG_ERROR, "ac-tex damaged at %d ", picture % 7); });
    steps.push_back([picture] { Emit(AV_LOG_ERROR, "%d", picture % 5); });
    steps.push_back([] { Emit(AV_LOG_ERROR, "\n"); });
    expected.push_back("ac-tex damaged at " + std::to_string(picture % 7) + " " + std::to_string(picture % 5));
  };
  auto handOver = [&](const std::string& what) {
    steps.push_back([&seen, what] { rtl::TThread::Queue(nullptr, [&seen, what] { seen.push_back(what); }); });
    expected.push_back(what);
  };
  line("opening input");
  line("opening output");
  for (int report = 1; report <= 4; ++report) {
    for (int i = 0; i < 8; ++i) {
      if (i % 3 == 2) line("engine line " + std::to_string(report) + "." + std::to_string(i));
      else pieces(report * 10 + i);
    }
    handOver("progress " + std::to_string(report));
  }
  line("writing trailer");
  pieces(99);
  line("output complete");
  handOver("end of task");
  ASSERT_GE(expected.size(), 40u);

  const struct {
    const char* name;
    std::function<bool(std::size_t)> servedAfter;  // step index
  } turns[] = {
      {"after every call", [](std::size_t) { return true; }},
      {"after every third call", [](std::size_t i) { return i % 3 == 2; }},
      {"after every fifth call", [](std::size_t i) { return i % 5 == 0; }},
      {"only at the end", [](std::size_t) { return false; }},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.name);
    seen.clear();
    std::binary_semaphore toGui{0}, toWorker{0};
    std::atomic<bool> done{false};
    std::thread conversion([&] {
      for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        if (t.servedAfter(i)) {
          toGui.release();
          toWorker.acquire();
        }
      }
      done = true;
      toGui.release();
    });
    for (;;) {
      toGui.acquire();
      while (rtl::CheckSynchronize(0)) {
      }
      if (done) break;
      toWorker.release();
    }
    conversion.join();
    EXPECT_EQ(seen, expected);
  }
}

// A burst takes no line once anything else has been handed to the GUI
// thread after it, by this thread or another: every line arrives in the
// order of the hand-overs, as if each had gone alone, and the lines between
// two hand-overs still go over together.
TEST_F(LoggerThreadTest, ALineLoggedAfterAHandOverArrivesAfterIt) {
  std::vector<std::string> seen;
  logger.SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& m) { seen.push_back(rtl::U8(m)); });
  std::atomic<int> handOvers{0};
  rtl::SetWakeMainThread([&] { ++handOvers; });
  auto log = [&](const char* line) { logger.Log(nullptr, llError, rtl::S(line)); };
  auto handOver = [&](const std::string& what) { rtl::TThread::Queue(nullptr, [&seen, what] { seen.push_back(what); }); };
  std::thread([&] {
    log("a");
    log("b");
    handOver("progress");
    log("c");
    log("d");
    rtl::TThread::Queue(nullptr, [] {});
  }).join();
  std::thread([&] { handOver("other thread"); }).join();
  std::thread([&] {
    log("e");
    handOver("end");
  }).join();
  rtl::SetWakeMainThread({});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(handOvers.load(), 7);  // ab, progress, cd, the empty one, other thread, e, end
  EXPECT_TRUE(rtl::CheckSynchronize(0));
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "progress", "c", "d", "other thread", "e", "end"}));
  EXPECT_FALSE(rtl::CheckSynchronize(0));
}

// A burst of lines logged while the GUI thread is busy goes over in one
// hand-over, and one turn of the GUI thread raises OnLog for each, in order.
TEST_F(LoggerThreadTest, ABurstOfLinesGoesOverInOneHandOver) {
  std::atomic<int> handOvers{0};
  rtl::SetWakeMainThread([&] { ++handOvers; });
  uint32_t id = 0;
  std::thread([&] {
    id = rtl::GetCurrentThreadId();
    for (int i = 0; i < 1000; ++i) logger.Log(nullptr, llError, rtl::S(std::to_string(i)));
  }).join();
  rtl::SetWakeMainThread({});
  EXPECT_EQ(handOvers.load(), 1);
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(rtl::CheckSynchronize(0));
  ASSERT_EQ(lines[id].size(), 1000u);
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(lines[id][std::size_t(i)], std::to_string(i));
  EXPECT_FALSE(rtl::CheckSynchronize(0));
}

// A handler that raises for one line does not hold up the lines after it:
// each is raised in its order, and the exception comes through.
TEST_F(LoggerThreadTest, AHandlerThatRaisesForOneLineDoesNotHoldUpTheOthers) {
  std::vector<std::string> seen;
  logger.SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& m) {
    seen.push_back(rtl::U8(m));
    if (m == u"b") throw rtl::Exception(u"handler failed");
  });
  std::thread([&] {
    for (const char16_t* line : {u"a", u"b", u"c", u"d"}) logger.Log(nullptr, llError, line);
  }).join();
  EXPECT_THROW(rtl::CheckSynchronize(0), rtl::Exception);
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(rtl::CheckSynchronize(0));
}

TEST(LoggerLifetimeThreadTest, EventsQueuedForAFreedLoggerAreDropped) {
  bool called = false;
  {
    TFFLogger logger(nullptr);
    logger.SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String&) { called = true; });
    std::thread w([&] { logger.Log(nullptr, llError, u"late"); });
    w.join();
  }
  while (rtl::CheckSynchronize(0)) {
  }
  EXPECT_FALSE(called);
}

}  // namespace
