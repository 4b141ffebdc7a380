// The task list's event handlers set and cleared while tasks report and end,
// as a window does when it closes during a run, and the preview switched
// while conversions run. Meant for ThreadSanitizer and AddressSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FFmpegVCLTestSupport.h"
#include "engine/FFmpegLogger.h"
#include "engine/FFmpegVCL.h"
#include "platform/rtl/Threads.h"
#include "tests/support/Wait.h"

namespace {

using engine::TFFmpegVCL;
using tasklisttest::U;

// A task whose transcode only reports: progress and previews, then its end.
class ReportingTask final : public engine::TFFmpeg {
 public:
  explicit ReportingTask(int AMaxFiles) : TFFmpeg(AMaxFiles) {}
  ~ReportingTask() override { Stop(true); }

 protected:
  void Transcode() override {
    int picture = 0;
    for (int i = 0; i < 20 && !CheckPause(); ++i) {
      if (FOnPreviewBitmap) FOnPreviewBitmap(this, &picture, i + 1, i * 40000);
      if (FOnProgress) FOnProgress(this, 0, i + 1, 25.0f, 3.0f, 128.0, i * 1000, i * 40000, 800000);
      std::this_thread::yield();
    }
    FFinished = !Broken();
  }
};

// A task that logs a burst of lines before each progress report made while
// it converts and after the last of them, says so, then makes its last
// report (the one that is waited for).
class LoggingTask final : public engine::TFFmpeg {
 public:
  LoggingTask(int AMaxFiles, std::atomic<bool>* AReported) : TFFmpeg(AMaxFiles), FReported(AReported) {}
  ~LoggingTask() override { Stop(true); }
  static constexpr int kReports = 3, kLines = 300;

 protected:
  void Transcode() override {
    engine::TFFLogger* logger = engine::GetFFLogger();
    for (int i = 0; i <= kReports; ++i) {
      for (int j = 0; j < kLines; ++j)
        logger->Log(this, engine::llError, rtl::S("line " + std::to_string(i) + "." + std::to_string(j)));
      if (i < kReports) FOnProgress(this, 0, i + 1, 25.0f, 3.0f, 128.0, i * 1000, (i + 1) * 40000, 120000);
    }
    *FReported = true;
    FOnProgress(this, -1, kReports + 1, 25.0f, 3.0f, 128.0, kReports * 1000, 120000, 120000);
    FFinished = true;
  }

 private:
  std::atomic<bool>* FReported;
};

// What a window's handlers reach: it goes once they are cleared.
struct Window {
  std::atomic<bool> closed{false};
  std::atomic<int> events{0};
  std::atomic<int>* lateCalls;
  void Event() {
    if (closed) ++*lateCalls;
    ++events;
  }
};

class HandlersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tasklisttest::LoadTranscoderLibraries(); }
  enginetest::TempDir out_;
};

TEST_F(HandlersTest, HandlersClearedWhileTasksEndAreNeverCalledAgain) {
  TFFmpegVCL vcl(nullptr);
  vcl.SetTriggerEventInMainThread(false);
  vcl.SetTaskFactory([](int AMaxFiles) { return std::make_unique<ReportingTask>(AMaxFiles); });
  const std::string clip = tasklisttest::Fixtures::Get().Clip(0.2);
  for (int i = 0; i < 16; ++i) {
    const int task = vcl.AddTask(U(clip), engine::PInputOptions{});
    ASSERT_GE(task, 0) << rtl::U8(vcl.LastErrMsg());
    ASSERT_TRUE(vcl.SetOutputFile(task, U(out_ / ("out" + std::to_string(i) + ".avi")), engine::POutputOptions{}));
  }
  std::atomic<int> lateCalls{0};
  int events = 0;
  vcl.Start(4);
  // A window opens and closes again and again while the tasks report and end.
  while (!vcl.Terminated()) {
    auto window = std::make_unique<Window>();
    window->lateCalls = &lateCalls;
    Window* w = window.get();
    vcl.OnProgress = [w](rtl::TObject*, engine::PProgressInfo) { w->Event(); };
    vcl.OnPreviewBitmap = [w](rtl::TObject*, const engine::TPreviewInfo&) { w->Event(); };
    vcl.OnTerminate = [w](rtl::TObject*, const engine::TTerminateInfo&) { w->Event(); };
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    vcl.OnProgress = nullptr;
    vcl.OnPreviewBitmap = nullptr;
    vcl.OnTerminate = nullptr;
    window->closed = true;
    events += window->events;
    window.reset();  // the window is gone: a late handler would touch freed memory
  }
  vcl.Stop(true);
  EXPECT_EQ(0, lateCalls.load());
  EXPECT_GT(events, 0);
}

// A conversion's progress reports do not wait for the GUI thread, nor for
// the log lines queued there before them, and yet the GUI thread sees the
// task's lines and reports, its last report included, in the order the
// task made them.
TEST_F(HandlersTest, ProgressReportsDoNotWaitForTheGuiThreadAndKeepTheirPlaceAmongTheLogLines) {
  TFFmpegVCL vcl(nullptr);
  std::atomic<bool> reported{false};
  vcl.SetTaskFactory([&](int AMaxFiles) { return std::make_unique<LoggingTask>(AMaxFiles, &reported); });
  const int task = vcl.AddTask(U(tasklisttest::Fixtures::Get().Clip(0.2)), engine::PInputOptions{});
  ASSERT_GE(task, 0) << rtl::U8(vcl.LastErrMsg());
  ASSERT_TRUE(vcl.SetOutputFile(task, U(out_ / "logging.avi"), engine::POutputOptions{}));
  std::vector<std::string> seen;  // on the GUI thread only
  engine::TFFLogger* logger = engine::GetFFLogger();
  const engine::TLogEvent onLog = logger->OnLog();
  logger->SetOnLog([&](rtl::TObject*, uint32_t, engine::TLogLevel, const rtl::String& m) {
    if (m.rfind(u"line ", 0) == 0) seen.push_back(rtl::U8(m));
  });
  vcl.OnProgress = [&](rtl::TObject*, engine::PProgressInfo p) {
    EXPECT_EQ(rtl::GetCurrentThreadId(), rtl::MainThreadID());
    seen.push_back("progress " + std::to_string(p->FrameNumber));
  };
  std::atomic<bool> final{false};
  vcl.OnTerminate = [&](rtl::TObject*, const engine::TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0) final = true;
  };
  vcl.Start(1);
  // The GUI thread serves nothing until the task has made its reports but
  // the last.
  const bool unhindered = testsupport::Await([&] { return reported.load(); });
  ASSERT_TRUE(tasklisttest::PumpUntil([&] { return final.load(); }));
  logger->SetOnLog(onLog);
  EXPECT_TRUE(unhindered) << "a progress report waited for the GUI thread";
  std::vector<std::string> expected;
  for (int i = 0; i <= LoggingTask::kReports; ++i) {
    for (int j = 0; j < LoggingTask::kLines; ++j) expected.push_back("line " + std::to_string(i) + "." + std::to_string(j));
    expected.push_back("progress " + std::to_string(i + 1));
  }
  EXPECT_EQ(seen, expected);
}

TEST_F(HandlersTest, AHandlerMayClearItselfAndTheNextOneTakesOver) {
  TFFmpegVCL vcl(nullptr);
  vcl.SetTriggerEventInMainThread(false);
  vcl.SetTaskFactory([](int AMaxFiles) { return std::make_unique<ReportingTask>(AMaxFiles); });
  const std::string clip = tasklisttest::Fixtures::Get().Clip(0.2);
  for (int i = 0; i < 3; ++i) {
    const int task = vcl.AddTask(U(clip), engine::PInputOptions{});
    ASSERT_GE(task, 0);
    ASSERT_TRUE(vcl.SetOutputFile(task, U(out_ / ("self" + std::to_string(i) + ".avi")), engine::POutputOptions{}));
  }
  std::atomic<int> first{0}, second{0};
  std::atomic<bool> final{false};
  vcl.OnProgress = [&](rtl::TObject*, engine::PProgressInfo) {
    ++first;
    vcl.OnProgress = [&](rtl::TObject*, engine::PProgressInfo) { ++second; };
  };
  vcl.OnTerminate = [&](rtl::TObject*, const engine::TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0) final = true;
  };
  vcl.Start(1);
  const auto end = std::chrono::steady_clock::now() + testsupport::kEventWait;
  while (!final && std::chrono::steady_clock::now() < end) rtl::CheckSynchronize(2);
  ASSERT_TRUE(final);
  EXPECT_EQ(1, first.load());
  EXPECT_GT(second.load(), 0);
}

TEST_F(HandlersTest, PreviewSwitchedWhileConversionsRun) {
  TFFmpegVCL vcl(nullptr);
  vcl.SetTriggerEventInMainThread(false);
  const std::string clip = tasklisttest::Fixtures::Get().Clip(0.4);
  for (int i = 0; i < 3; ++i) {
    const int task = vcl.AddTask(U(clip), engine::PInputOptions{});
    ASSERT_GE(task, 0) << rtl::U8(vcl.LastErrMsg());
    engine::TOutputOptions out;
    out.VideoCodec = u"mpeg4";
    out.AudioCodec = u"mp2";
    ASSERT_TRUE(vcl.SetOutputFile(task, U(out_ / ("conv" + std::to_string(i) + ".avi")), &out))
        << rtl::U8(vcl.LastErrMsg());
  }
  std::atomic<int> previews{0}, failures{0}, ended{0};
  std::atomic<bool> final{false};
  vcl.OnPreviewBitmap = [&](rtl::TObject*, const engine::TPreviewInfo&) { ++previews; };
  // Each task's end is told on a thread of its own, and the queue counts as
  // ended before the last of them is told; the end of the queue is told
  // after them all.
  vcl.OnTerminate = [&](rtl::TObject*, const engine::TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0) {
      final = true;
      return;
    }
    ++ended;
    if (!AInfo.Finished || AInfo.Exception) ++failures;
  };
  // On at the start, so that the first picture converted is shown: a task
  // takes a preview at its first picture, then once a tenth of a second, and
  // a clip this short may be converted whole while the switch rests at off.
  // From that first preview on, off and on again and again until the queue
  // ends.
  vcl.SetPreviewBitmap(true);
  vcl.Start(3);
  bool on = true;
  const auto end = std::chrono::steady_clock::now() + testsupport::kEventWait;
  while (!final && std::chrono::steady_clock::now() < end) {
    if (previews > 0) vcl.SetPreviewBitmap(on = !on);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  ASSERT_TRUE(final);
  EXPECT_EQ(3, ended.load());
  EXPECT_EQ(0, failures.load());
  EXPECT_GT(previews.load(), 0);
}

// One task at a time: the first preview's handler switches previews off, so
// neither the rest of that task nor the task queued after it (both set up
// with previews on) delivers another.
TEST_F(HandlersTest, PreviewSwitchedOffReachesTheTasksAlreadyQueued) {
  TFFmpegVCL vcl(nullptr);
  vcl.SetTriggerEventInMainThread(false);
  vcl.SetPreviewBitmap(true);
  const std::string clip = tasklisttest::Fixtures::Get().Clip(0.4);
  for (int i = 0; i < 2; ++i) {
    const int task = vcl.AddTask(U(clip), engine::PInputOptions{});
    ASSERT_GE(task, 0) << rtl::U8(vcl.LastErrMsg());
    ASSERT_TRUE(vcl.SetOutputFile(task, U(out_ / ("off" + std::to_string(i) + ".avi")), engine::POutputOptions{}))
        << rtl::U8(vcl.LastErrMsg());
  }
  std::vector<int> previewed;
  vcl.OnPreviewBitmap = [&](rtl::TObject*, const engine::TPreviewInfo& AInfo) {
    previewed.push_back(AInfo.TaskIndex);
    vcl.SetPreviewBitmap(false);
  };
  vcl.Start(1);
  while (!vcl.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  vcl.Stop(true);
  EXPECT_EQ(previewed, std::vector<int>{0});
}

}  // namespace
