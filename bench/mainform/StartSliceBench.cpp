// The longest stretch the window's thread goes without serving what is
// handed to it, from 开始 at 500 rows of one-second clips on the local disk
// until the queue has run for three seconds after its first output
// (headless window system, real engine and probe, one conversion thread),
// with an empty output folder and with each row's output already there (a
// queue run again: every row is given a name of its own).
// Another thread hands the window's thread a mark every millisecond (as a
// window manager's pings come); the most of its own (CPU) time the window's
// thread used between two marks it served is the longest slice of work it
// did in one go; the longest time a mark waited (wall time, which a loaded
// machine stretches) and the mean wait are reported beside it. Median of three starts; the run is stopped
// after each.
// Run: build/bench/mainform/mainform_bench --benchmark_filter=StartSlice
// (TVL_BENCH_X11=1 and DISPLAY: the window on that X server).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/mainform/MainForm.h"
#include "bench/mainform/BenchWindow.h"
#include "engine/MyUtils.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Backend.h"
#include "platform/win/Headless.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSliceRows = 500;
constexpr int kSliceStarts = 3;

double SliceSeconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Marks handed to the window's thread every millisecond, and how long each
// waited to be served there.
class TMarks {
 public:
  void Begin() {
    stop_ = false;
    longest_ = 0;
    longestAt_ = 0;
    longestCpu_ = 0;
    lastCpu_ = 0;
    sum_ = 0;
    count_ = 0;
    from_ = Clock::now();
    thread_ = std::thread([this] {
      while (!stop_) {
        const auto sent = Clock::now();
        engine::QueueMethodInMainThread([this, sent] {
          const auto now = Clock::now();
          const double waited = SliceSeconds(sent, now);
          // The window's thread's own time since the mark served before.
          const double cpu = benchwindow::ThreadCpuSeconds();
          std::lock_guard g(lock_);
          if (lastCpu_ > 0) longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
          lastCpu_ = cpu;
          if (waited > longest_) {
            longest_ = waited;
            longestAt_ = SliceSeconds(from_, sent);
          }
          sum_ += waited;
          ++count_;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  void End() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    rtl::CheckSynchronize(0);
  }
  double Longest() {
    std::lock_guard g(lock_);
    return longest_;
  }
  double LongestAt() {
    std::lock_guard g(lock_);
    return longestAt_;
  }
  double LongestCpu() {
    std::lock_guard g(lock_);
    return longestCpu_;
  }
  double Mean() {
    std::lock_guard g(lock_);
    return count_ ? sum_ / count_ : 0;
  }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  double longest_ = 0, longestAt_ = 0, sum_ = 0, longestCpu_ = 0, lastCpu_ = 0;
  long count_ = 0;
  Clock::time_point from_;
};

// TVL_BENCH_X11=1 with DISPLAY set: on that X server instead of headless.
bool OnX11() {
  const char* x11 = std::getenv("TVL_BENCH_X11");
  const char* display = std::getenv("DISPLAY");
  return x11 && *x11 == '1' && display && *display;
}

void PumpWindow() {
  if (!OnX11()) {
    win::headless::Pump();
    return;
  }
  for (int i = 0; i < 20; ++i) forms::Application->ProcessMessages();
}

void MeasureSlices(benchmark::State& state, bool AOutputsThere) {
  const fs::path clips = benchwindow::ClipCopies(
      "start-slice-clips", kSliceRows,
      "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v mpeg4 -c:a mp2 -shortest");
  if (clips.empty()) {
    state.SkipWithError("ffmpeg could not make the clips");
    return;
  }
  std::vector<double> longest, at, mean, renamed, cpu;
  for (auto _ : state) {
    benchwindow::THeadless h{"start-slice-home"};
    if (OnX11()) {
      // The same window on the display given, its paints sent to the server.
      forms::DoneForms();
      win::ShutdownWindowSystem();
      win::InitWindowSystem(win::BackendKind::X11);
      forms::InitForms();
    }
    const fs::path out = benchwindow::TempDir("start-slice-out");
    benchwindow::TBenchDialogs dialogs;
    app::TForm1* form = h.Create(&dialogs);
    form->Show();
    PumpWindow();
    dialogs.Folder = rtl::FileNameToString(out.string());
    form->bsSkinButtonBrowse->ButtonClick();
    for (int i = 0; i < kSliceRows; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "clip%03d.avi", i);
      dialogs.Files.push_back(rtl::FileNameToString((clips / name).string()));
    }
    form->Button8->Click();
    PumpWindow();
    bool ok = form->RowCount() == kSliceRows;
    bool firstOutput = false;
    auto progress = form->FFVCL->OnProgress.Get();
    form->FFVCL->OnProgress = [&](rtl::TObject* s, engine::PProgressInfo p) {
      progress(s, p);
      firstOutput = true;
    };
    TMarks marks;
    for (int k = 0; ok && k < kSliceStarts; ++k) {
      std::error_code ec;
      for (auto& e : fs::directory_iterator(out, ec)) fs::remove_all(e.path(), ec);
      // A queue run before: each row's output is there, and the start gives
      // every row a name of its own (a cell and a log line each).
      if (AOutputsThere)
        for (int r = 0; r < form->RowCount(); ++r)
          std::ofstream(out / rtl::StringToFileName(form->Cell(r, app::qcOutputName))) << "x";
      firstOutput = false;
      std::vector<rtl::String> names;
      for (int r = 0; r < form->RowCount(); ++r) names.push_back(form->Cell(r, app::qcOutputName));
      marks.Begin();
      const auto t0 = Clock::now();
      form->bsSkinButton2->ButtonClick();
      ok = form->FFVCL->Working();
      while (ok && !firstOutput && SliceSeconds(t0, Clock::now()) < 120) forms::Application->HandleMessage();
      const auto first = Clock::now();
      while (ok && SliceSeconds(first, Clock::now()) < 3) {
        PumpWindow();
        rtl::CheckSynchronize(5);
      }
      marks.End();
      renamed.push_back(0);
      for (int r = 0; r < form->RowCount() && std::size_t(r) < names.size(); ++r)
        if (form->Cell(r, app::qcOutputName) != names[std::size_t(r)]) ++renamed.back();
      ok = ok && firstOutput;
      longest.push_back(marks.Longest());
      cpu.push_back(marks.LongestCpu());
      at.push_back(marks.LongestAt());
      mean.push_back(marks.Mean());
      form->btnStop->Click();
      const auto stopped = Clock::now();
      while (form->QueueRunning() && SliceSeconds(stopped, Clock::now()) < 60) {
        PumpWindow();
        rtl::CheckSynchronize(10);
      }
      ok = ok && !form->QueueRunning();
    }
    form->FFVCL->OnProgress = progress;
    delete form;
    std::error_code ec;
    fs::remove_all(out, ec);
    if (!ok) {
      state.SkipWithError("a start did not run its queue");
      break;
    }
  }
  const double l = benchwindow::MedianOf(longest), a = benchwindow::MedianOf(at), m = benchwindow::MedianOf(mean),
               c = benchwindow::MedianOf(cpu);
  std::fprintf(stderr,
               "%d rows%s: longest slice of the window's thread %.1f ms of its own time (%.1f ms wall, %.2f s after "
               "the click), mean wait %.2f ms; %.0f rows renamed by the start\n",
               kSliceRows, AOutputsThere ? ", their outputs there" : "", 1000 * c, 1000 * l, a, 1000 * m,
               benchwindow::MedianOf(renamed));
  state.counters["longest_slice_cpu_ms"] = 1000 * c;
  state.counters["longest_slice_wall_ms"] = 1000 * l;
  state.counters["longest_slice_at_s"] = a;
  state.counters["mean_wait_ms"] = 1000 * m;
  std::error_code ec;
  fs::remove_all(clips, ec);
}

void BM_StartSliceAt500Rows(benchmark::State& state) { MeasureSlices(state, false); }
void BM_StartSliceAt500RowsOutputsThere(benchmark::State& state) { MeasureSlices(state, true); }

BENCHMARK(BM_StartSliceAt500Rows)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_StartSliceAt500RowsOutputsThere)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
