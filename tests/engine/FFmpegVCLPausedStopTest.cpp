// 停止 pressed on a conversion paused long enough for its thread to have
// parked at its safe point (as a user pauses, looks, then stops): the run
// wakes, ends, and its output is told stopped and keeps its own name.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

#include "FFmpegVCLTestSupport.h"
#include "engine/FFmpegVCL.h"
#include "platform/rtl/Threads.h"

namespace {

using engine::TFFmpegVCL;
using engine::TTerminateInfo;
using tasklisttest::PumpUntil;
using tasklisttest::U;

// Whether thread ATid of this process sleeps in a futex wait (a condition
// variable, a mutex): /proc tells its state and the system call it is in.
bool SleepsInFutex(long ATid) {
  const std::string task = "/proc/self/task/" + std::to_string(ATid);
  std::ifstream stat(task + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'S') return false;
  std::ifstream syscallFile(task + "/syscall");
  long number = -1;
  return bool(syscallFile >> number) && number == SYS_futex;
}

TEST(PausedStop, StopAfterThePauseHasParkedEndsTheRunAndItsOutput) {
  tasklisttest::LoadTranscoderLibraries();
  const std::string clip = tasklisttest::Fixtures::Get().Clip(6);
  enginetest::TempDir out;
  TFFmpegVCL vcl(nullptr);
  std::mutex m;
  std::vector<TTerminateInfo> ends;
  vcl.OnTerminate = [&](rtl::TObject*, const TTerminateInfo& AInfo) {
    std::lock_guard<std::mutex> g(m);
    ends.push_back(AInfo);
  };
  // The run's thread, and a gate its tenth picture waits at until the pause
  // has been asked: the run then goes on to its safe point and parks there.
  constexpr int kPausedAt = 10;
  std::condition_variable gate;
  bool atGate = false, released = false;
  std::atomic<long> runTid{0};
  std::atomic<int> pictures{0};
  vcl.OnCustomHook = [&](rtl::TObject*, engine::PHookInfo AInfo) {
    AInfo->Update = false;
    runTid = long(syscall(SYS_gettid));
    if (++pictures != kPausedAt) return;
    std::unique_lock<std::mutex> g(m);
    atGate = true;
    gate.notify_all();
    gate.wait(g, [&] { return released; });
  };
  const int task = vcl.AddTask(U(clip), {});
  ASSERT_GE(task, 0) << rtl::U8(vcl.LastErrMsg());
  engine::TOutputOptions options;
  options.VideoCodec = u"mpeg4";
  options.AudioCodec = u"mp2";
  options.CustomHook = true;  // the hook below is called for each picture
  const std::string output = out / "stopped.avi";
  ASSERT_TRUE(vcl.SetOutputFile(task, U(output), &options)) << rtl::U8(vcl.LastErrMsg());
  vcl.Start(1);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> g(m);
    return atGate;
  }));
  vcl.Pause();
  {
    std::lock_guard<std::mutex> g(m);
    released = true;
  }
  gate.notify_all();
  // Parked: its pictures no longer move, and its thread sleeps in a wait,
  // found so on many looks in a row while this thread serves its queue.
  int still = 0, seen = pictures;
  ASSERT_TRUE(PumpUntil([&] {
    const int now = pictures;
    still = now == seen && SleepsInFutex(runTid) ? still + 1 : 0;
    seen = now;
    return still >= 50;
  })) << "the paused run did not come to rest";
  EXPECT_LT(pictures.load(), 6 * 25) << "the run went on to its end while paused";

  vcl.Stop(false);
  // A run the stop did not wake stays parked: nothing but the suite's
  // timeout ends it then.
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> g(m);
    return !ends.empty() && ends.back().TaskIndex == -1;
  })) << "the stopped run never ended";
  {
    std::lock_guard<std::mutex> g(m);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].TaskIndex, task);
    EXPECT_FALSE(ends[0].Finished) << "a stopped run told as finished";
    EXPECT_FALSE(ends[0].Exception) << rtl::U8(ends[0].ExceptionMsg);
    EXPECT_EQ(rtl::U8(ends[0].LeftFile), "");
  }
  // What was converted before the pause is the output, under its own name.
  EXPECT_TRUE(std::filesystem::exists(output));
  for (const auto& entry : std::filesystem::directory_iterator(out.path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  vcl.Stop(true);
}

}  // namespace
