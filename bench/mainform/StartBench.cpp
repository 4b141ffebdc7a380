// What 开始 costs the window's own thread at four lengths of the queue, 10,
// 50, 250 and 501 rows (the most the queue holds) of one-second clips on the
// local disk, measured side by side in one run (headless window system,
// real engine and probe, one conversion thread):
// - the window thread's CPU time from the click until the click has
//   returned with the queue running, and until the first row's first
//   progress has reached the window (the first output), with the wall time
//   of each;
// - per row, and the per-row cost at 250 and 501 rows over that at 50
//   (1.0: the same per row at any length of the queue).
// Each figure is the median of three starts; the run is stopped after each.
// Run: build/bench/mainform/mainform_bench --benchmark_filter=Start
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/mainform/MainForm.h"
#include "bench/mainform/BenchWindow.h"
#include "engine/MyUtils.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Headless.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchwindow::TempDir;
using benchwindow::ThreadCpuSeconds;

constexpr int kLengths[] = {10, 50, 250, 501};
constexpr int kLengthCount = int(std::size(kLengths));
constexpr int kStarts = 3;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A folder of n copies of one small one-second clip.
fs::path StartClips(int n) {
  return benchwindow::ClipCopies("start-bench-clips", n,
                                 "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                                 "-c:v mpeg4 -c:a mp2 -shortest");
}

struct TStartFigures {
  double clickCpu = 0, clickWall = 0, firstCpu = 0, firstWall = 0;
};

// A window with the first n clips queued: three starts, each stopped once
// its first output has come.
bool MeasureStarts(int n, const fs::path& clips, TStartFigures& figures) {
  benchwindow::THeadless h{"start-bench-home"};
  const fs::path out = TempDir("start-bench-out");
  benchwindow::TBenchDialogs dialogs;
  app::TForm1* form = h.Create(&dialogs);
  form->Show();
  win::headless::Pump();
  dialogs.Folder = rtl::FileNameToString(out.string());
  form->bsSkinButtonBrowse->ButtonClick();
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%03d.avi", i);
    dialogs.Files.push_back(rtl::FileNameToString((clips / name).string()));
  }
  form->Button8->Click();
  win::headless::Pump();
  bool ok = form->RowCount() == n;
  bool firstOutput = false;
  auto progress = form->FFVCL->OnProgress.Get();
  form->FFVCL->OnProgress = [&](rtl::TObject* s, engine::PProgressInfo p) {
    progress(s, p);
    firstOutput = true;
  };
  std::vector<double> clickCpu, clickWall, firstCpu, firstWall;
  for (int k = 0; ok && k < kStarts; ++k) {
    std::error_code ec;
    for (auto& e : fs::directory_iterator(out, ec)) fs::remove_all(e.path(), ec);
    firstOutput = false;
    const double cpu0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    form->bsSkinButton2->ButtonClick();
    clickCpu.push_back(ThreadCpuSeconds() - cpu0);
    clickWall.push_back(Seconds(t0, Clock::now()));
    if (!form->FFVCL->Working()) {
      ok = false;
      break;
    }
    while (!firstOutput && Seconds(t0, Clock::now()) < 120) forms::Application->HandleMessage();
    firstCpu.push_back(ThreadCpuSeconds() - cpu0);
    firstWall.push_back(Seconds(t0, Clock::now()));
    ok = firstOutput;
    form->btnStop->Click();
    const auto stopped = Clock::now();
    while (form->QueueRunning() && Seconds(stopped, Clock::now()) < 60) {
      win::headless::Pump();
      rtl::CheckSynchronize(10);
    }
    ok = ok && !form->QueueRunning();
  }
  form->FFVCL->OnProgress = progress;
  delete form;
  std::error_code ec;
  fs::remove_all(out, ec);
  figures = {benchwindow::MedianOf(clickCpu), benchwindow::MedianOf(clickWall), benchwindow::MedianOf(firstCpu),
             benchwindow::MedianOf(firstWall)};
  return ok;
}

void BM_StartCostByQueueLength(benchmark::State& state) {
  const fs::path clips = StartClips(kLengths[kLengthCount - 1]);
  TStartFigures f[kLengthCount];
  std::error_code ec;
  if (!benchwindow::MeasureEachLength(state, kLengths, clips, f, MeasureStarts, "a start did not run its queue")) {
    fs::remove_all(clips, ec);
    return;
  }
  for (int l = 0; l < kLengthCount; ++l) {
    const int n = kLengths[l];
    const std::string tag = std::to_string(n);
    std::fprintf(stderr, "%3d rows: click %.3f s GUI CPU (%.3f s wall), first output %.3f s GUI CPU (%.3f s wall); "
                 "%.3f ms GUI CPU per row\n", n, f[l].clickCpu, f[l].clickWall, f[l].firstCpu, f[l].firstWall,
                 1000 * f[l].clickCpu / n);
    state.counters["click_cpu_s_" + tag] = f[l].clickCpu;
    state.counters["click_wall_s_" + tag] = f[l].clickWall;
    state.counters["first_output_cpu_s_" + tag] = f[l].firstCpu;
    state.counters["first_output_wall_s_" + tag] = f[l].firstWall;
  }
  const double per50 = f[1].clickCpu / kLengths[1];
  if (per50 > 0) {
    state.counters["per_row_ratio_250_to_50"] = f[2].clickCpu / kLengths[2] / per50;
    state.counters["per_row_ratio_501_to_50"] = f[3].clickCpu / kLengths[3] / per50;
  }
  fs::remove_all(clips, ec);
}

BENCHMARK(BM_StartCostByQueueLength)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
