// The memo and the main window's log (headless window system, real clock):
// - BM_MemoAppend/<lines held>/<where>: the processor time of one line added
//   to a memo (Lines->Add and the GUI turn after it, paints included) that
//   holds 100, 10,000 or 100,000 lines; where: 0 shown (word wrap, vertical
//   scroll bar, scrolled to its end), 1 hidden, 2 visible beyond its parent's
//   edge as the main window's log is (no word wrap). Counter us_per_line
//   (the median of several windows of lines); the goal: within a factor of
//   2 over the three sizes.
// - BM_MainFormLog/<lines>/<how>: that many lines written to the main
//   window's log; how: 0 through its handler (FFLoggerLog) on the GUI thread,
//   a GUI turn after every 100 lines; 1 through the logger from a worker
//   thread, the GUI thread running its message loop until every line has
//   arrived. Counter cpu_s: the processor time of the whole process (goal
//   for 50,000 lines: under 5 s).
// - BM_DamagedRecording/<lines logged before>: a five-minute 720x576 MPEG-2
//   recording with damaged pictures (made once with ffmpeg's noise bit-stream
//   filter; FFmpeg logs about 2,500 lines converting it) converted by the
//   window on one thread, its log holding that many lines when the run
//   starts. Counters: wall_s, gui_cpu_s (the GUI thread's processor time),
//   logged (lines that reached the log during the run). The goal: the same
//   wall time with 0 and with 50,000 lines logged before.
// - BM_RenderShownMemo: with TVL_MEMOLOG_BENCH_PNG set to a folder, pictures
//   of a shown memo after 2,000 lines were added (word wrap on and off), and
//   after 500 were taken from its front and 20 more added, for comparing two
//   builds by eye or by pixels. BM_RenderMainWindowLog: likewise, the main
//   window's own log after 5,600 lines, at its end and at its top.
// The same source builds against an earlier tree, so that bench/memolog/
// compare-log can run both side by side. TVL_MEMOLOG_BENCH_CLIP names the
// damaged recording to use (made in a temporary folder otherwise).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/forms/OptionsDialog.h"
#include "app/mainform/MainForm.h"
#include "bench/mainform/BenchWindow.h"
#include "engine/FFmpegLogger.h"
#include "engine/MyUtils.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/Backend.h"
#include "platform/win/Headless.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using benchwindow::THeadless;
using rtl::String;
using benchwindow::TBenchDialogs;
using benchwindow::TempDir;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A line as FFmpeg logs them about a damaged picture, numbered.
String LogLine(int i) {
  static const char16_t* const kinds[] = {u"ac-tex damaged at %d %d", u"Warning MVs not available",
                                          u"concealing %d DC, %d AC, %d MV errors in P frame",
                                          u"invalid mb type in I Frame at %d %d", u"slice mismatch"};
  const int k = i % 5;
  String msg = u"[mpeg2video @ 0x55d4c8a0c0c0] " + rtl::Format(kinds[k], {i % 45, i % 36, i % 17});
  return msg + u" (" + rtl::IntToStr(i) + u")";
}

String Joined(int lines, int first = 0) {
  String t;
  for (int i = 0; i < lines; ++i) {
    if (i) t += u"\r\n";
    t += LogLine(first + i);
  }
  return t;
}


// A shown form with a memo: shown, hidden, or on a panel beyond the form's
// edge (as the main window's log lies).
struct TMemoForm {
  enum TWhere { wShown, wHidden, wBeyondEdge };
  forms::TForm* form = nullptr;
  forms::TMemo* memo = nullptr;
  TMemoForm(TWhere where, bool wordWrap, forms::TScrollStyle bars) {
    form = new forms::TForm(forms::Application);
    form->SetBounds(40, 40, 640, 480);
    form->AfterConstruction();
    forms::TWinControl* parent = form;
    if (where == wBeyondEdge) {
      auto* panel = new forms::TPanel(form);
      panel->SetBounds(700, 10, 300, 130);
      panel->SetParent(form);
      parent = panel;
    }
    memo = new forms::TMemo(parent);
    memo->SetBounds(10, 10, where == wBeyondEdge ? 290 : 600, where == wBeyondEdge ? 96 : 420);
    memo->SetParent(parent);
    memo->SetWordWrap(wordWrap);
    memo->SetScrollBars(bars);
    if (where == wHidden) memo->Hide();
    form->Show();
    win::headless::Pump();
  }
  ~TMemoForm() { delete form; }
};

void BM_MemoAppend(benchmark::State& state) {
  const int held = int(state.range(0));
  const auto where = TMemoForm::TWhere(state.range(1));
  THeadless h{"memolog-bench-home"};
  TMemoForm f(where, where != TMemoForm::wBeyondEdge,
              where == TMemoForm::wBeyondEdge ? forms::ssNone : forms::ssVertical);
  const String start = Joined(held);
  // Windows of up to 200 lines (or a tenth of a second), each on the memo
  // holding `held` lines again; the median window's time per line. A
  // machine busy with other work disturbs some windows, not the median.
  std::vector<double> perLine;
  int added = 0;
  bool kept = true;
  for (auto _ : state) {
    double total = 0;
    while (perLine.size() < 3 || (perLine.size() < 15 && total < 0.5)) {
      f.memo->SetText(start);
      win::headless::Pump();
      // The first line after SetText finds the text's storage full and moves
      // it once (paid once per doubling of the text, not per line); the next
      // few find the caches as SetText left them. None is counted.
      constexpr int kWarm = 20;
      for (int i = 0; i < kWarm; ++i) {
        f.memo->Lines()->Add(LogLine(held + i));
        win::headless::Pump();
      }
      int n = 0;
      const double t0 = ThreadCpuSeconds();
      while (n < 200 && (n < 1 || ThreadCpuSeconds() - t0 < 0.1)) {
        f.memo->Lines()->Add(LogLine(held + kWarm + n));
        win::headless::Pump();
        ++n;
      }
      const double cpu = ThreadCpuSeconds() - t0;
      total += cpu;
      perLine.push_back(cpu / n);
      added += n;
      kept = kept && f.memo->Lines()->Count() == held + kWarm + n &&
             f.memo->Lines()->Get(held + kWarm + n - 1) == LogLine(held + kWarm + n - 1);
    }
  }
  if (!kept) state.SkipWithError("the lines were not kept");
  std::sort(perLine.begin(), perLine.end());
  state.counters["us_per_line"] = perLine[perLine.size() / 2] * 1e6;
  state.counters["lines_added"] = added;
}
BENCHMARK(BM_MemoAppend)
    ->ArgsProduct({{100, 10000, 100000}, {0, 1, 2}})
    ->ArgNames({"held", "where"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);


// The main window (with its options dialog: one conversion at a time) on
// the headless window system; the logger's lines are counted on their way
// to the window.
struct TMainWindow {
  THeadless h{"memolog-bench-home"};
  fs::path out = TempDir("memolog-bench-out");
  TBenchDialogs dialogs;
  app::TForm1* form = nullptr;
  appforms::TForm5* options = nullptr;
  std::atomic<int> logged{0};
  TMainWindow() {
    form = h.Create(&dialogs);
    options = new appforms::TForm5(nullptr, form->bsSkinData1, form->OptionIni(), {});
    form->OptionsDialog = options;
    options->bsSkinComboBox2->SetItemIndex(0);
    form->Show();
    win::headless::Pump();
    engine::TFFLogger* logger = engine::GetFFLogger();
    engine::TLogEvent onLog = logger->OnLog();
    logger->SetOnLog([this, onLog](rtl::TObject* s, uint32_t id, engine::TLogLevel l, const String& m) {
      ++logged;
      if (onLog) onLog(s, id, l, m);
    });
  }
  ~TMainWindow() {
    form->OptionsDialog = nullptr;
    delete options;
    delete form;
    std::error_code ec;
    fs::remove_all(out, ec);
  }
};

void BM_MainFormLog(benchmark::State& state) {
  const int lines = int(state.range(0));
  const bool fromWorker = state.range(1) != 0;
  TMainWindow w;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    w.logged = 0;
    const double c0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    if (!fromWorker) {
      for (int i = 0; i < lines; ++i) {
        w.form->FFLoggerLog(nullptr, 2412, engine::llInfo, LogLine(i));
        if (i % 100 == 99) win::headless::Pump();
      }
      win::headless::Pump();
    } else {
      engine::TFFLogger* logger = engine::GetFFLogger();
      std::thread worker([&] {
        for (int i = 0; i < lines; ++i) logger->Log(nullptr, engine::llInfo, LogLine(i));
      });
      while (w.logged < lines) forms::Application->HandleMessage();
      worker.join();
      win::headless::Pump();
    }
    wall = Seconds(t0, Clock::now());
    cpu = ProcessCpuSeconds() - c0;
  }
  const int held = w.form->mmoLog->Lines()->Count();
  if (held == 0 || !w.form->mmoLog->Lines()->Get(held - 1).ends_with(LogLine(lines - 1)))
    state.SkipWithError("the last line is not the log's last");
  state.counters["cpu_s"] = cpu;
  state.counters["wall_s"] = wall;
  state.counters["held"] = held;
}
BENCHMARK(BM_MainFormLog)
    ->ArgsProduct({{1000, 5000, 50000}, {0, 1}})
    ->ArgNames({"lines", "worker"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The damaged recording: five minutes of 720x576 MPEG-2 at 4 Mbit/s with
// MP2 sound, as a TV card records, one byte in about 25,000 of the pictures
// damaged.
String DamagedRecording() {
  static String file;
  if (!file.empty()) return file;
  std::string path;
  if (const char* given = std::getenv("TVL_MEMOLOG_BENCH_CLIP"); given && *given && fs::exists(given)) {
    path = given;
  } else {
    static const fs::path dir = TempDir("memolog-bench-clip");
    path = (dir / "damaged.mpg").string();
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi "
                            "-i testsrc=size=720x576:rate=25:duration=300 -f lavfi -i sine=duration=300 "
                            "-c:v mpeg2video -b:v 4M -c:a mp2 -shortest -bsf:v noise=amount=25000 '" + path +
                            "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return {};
  }
  file = rtl::FileNameToString(path);
  return file;
}

void BM_DamagedRecording(benchmark::State& state) {
  const int before = int(state.range(0));
  const String clip = DamagedRecording();
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the recording");
    return;
  }
  TMainWindow w;
  w.dialogs.Folder = rtl::FileNameToString(w.out.string());
  w.form->bsSkinButtonBrowse->ButtonClick();
  w.dialogs.Files = {clip};
  w.form->Button8->Click();
  win::headless::Pump();
  if (w.form->RowCount() != 1) {
    state.SkipWithError("the recording was not added");
    return;
  }
  bool ended = false;
  auto terminate = w.form->FFVCL->OnTerminate.Get();
  w.form->FFVCL->OnTerminate = [&ended, terminate](rtl::TObject* s, const engine::TTerminateInfo& t) {
    terminate(s, t);
    if (t.TaskIndex < 0) engine::QueueMethodInMainThread([&ended] { ended = true; });
  };
  if (before > 0) w.form->mmoLog->SetText(Joined(before));
  win::headless::Pump();
  double wall = 0, gui = 0;
  for (auto _ : state) {
    w.logged = 0;
    const double g0 = ThreadCpuSeconds();
    const auto t0 = Clock::now();
    w.form->bsSkinButton2->ButtonClick();
    while (!ended && Seconds(t0, Clock::now()) < 1800) forms::Application->HandleMessage();
    wall = Seconds(t0, Clock::now());
    gui = ThreadCpuSeconds() - g0;
  }
  win::headless::Pump();
  if (!ended || w.form->Cell(0, app::qcProgress) != u"100%")
    state.SkipWithError("the recording was not converted");
  state.counters["wall_s"] = wall;
  state.counters["gui_cpu_s"] = gui;
  state.counters["logged"] = w.logged.load();
}
BENCHMARK(BM_DamagedRecording)->Arg(0)->Arg(50000)->ArgName("logged_before")->Iterations(1)->Unit(benchmark::kSecond);

void BM_RenderShownMemo(benchmark::State& state) {
  const char* dir = std::getenv("TVL_MEMOLOG_BENCH_PNG");
  for (auto _ : state) {
    if (!dir || !*dir) continue;
    for (bool wrap : {true, false}) {
      THeadless h{"memolog-bench-home"};
      win::headless::UseFakeClock(true);  // the caret does not blink between two builds' pictures
      TMemoForm f(TMemoForm::wShown, wrap, forms::ssBoth);
      for (int i = 0; i < 2000; ++i) f.memo->Lines()->Add(LogLine(i) + (i % 7 == 0 ? u" and a longer tail that goes on and on, past the right edge of the memo" : u""));
      win::headless::Pump();
      const std::string name = std::string(dir) + (wrap ? "/memo-wrap" : "/memo-nowrap");
      win::headless::RenderToPng(f.form->Handle(), name + ".png");
      f.memo->Lines()->BeginUpdate();
      for (int i = 0; i < 500; ++i) f.memo->Lines()->Delete(0);
      f.memo->Lines()->EndUpdate();
      for (int i = 2000; i < 2020; ++i) f.memo->Lines()->Add(LogLine(i));
      win::headless::Pump();
      win::headless::RenderToPng(f.form->Handle(), name + "-trimmed.png");
      std::printf("%s: %d lines, top line %d\n", name.c_str(), f.memo->Lines()->Count(), f.memo->TopLine());
    }
  }
}
BENCHMARK(BM_RenderShownMemo)->Iterations(1);

// The main window's own log after 5,600 lines (past its bound, so its
// oldest lines have gone): its panel, which lies beyond the window's edge,
// is brought into the window for the picture: at its end, where adding
// lines leaves it, and scrolled to its first line.
void BM_RenderMainWindowLog(benchmark::State& state) {
  const char* dir = std::getenv("TVL_MEMOLOG_BENCH_PNG");
  for (auto _ : state) {
    if (!dir || !*dir) continue;
    TMainWindow w;
    win::headless::UseFakeClock(true);
    for (int i = 0; i < 5600; ++i) w.form->FFLoggerLog(nullptr, 2412, engine::llInfo, LogLine(i));
    w.form->Panel4->SetBounds(20, 20, 300, 130);
    w.form->Panel4->BringToFront();
    forms::TMemo* log = w.form->mmoLog;
    log->SetBounds(2, 28, 290, 96);
    log->SetScrollBars(forms::ssBoth);
    win::headless::Pump();
    const std::string name = std::string(dir) + "/mainwindow-log";
    win::headless::RenderToPng(w.form->Panel4->Handle(), name + "-end.png");
    const int endTop = log->TopLine();
    log->SetSelStart(0);
    log->Perform(forms::EM_SCROLLCARET);
    win::headless::Pump();
    win::headless::RenderToPng(w.form->Panel4->Handle(), name + "-top.png");
    std::printf("top line at the end %d\n", endTop);
    std::printf("%s: %d lines, first \"%s\", last \"%s\", top line %d\n", name.c_str(), log->Lines()->Count(),
                rtl::StringToFileName(log->Lines()->Get(0)).c_str(),
                rtl::StringToFileName(log->Lines()->Get(log->Lines()->Count() - 1)).c_str(), log->TopLine());
  }
}
BENCHMARK(BM_RenderMainWindowLog)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
