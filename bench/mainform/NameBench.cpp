// What naming one row's output costs the window's own thread at three
// lengths of the queue, 50, 250 and 501 rows (the most the queue holds) of
// one-second clips, output folder on the local disk, measured side by side
// in one run (headless window system, real engine and probe):
// - another format picked for the last row (its name made anew, numbered
//   where another row writes it), and a name typed for it in the queue's
//   editor (checked against the other rows and the folder);
// - the window thread's CPU time per change (the median of 21), and the
//   cost at 250 and 501 rows over that at 50: the rows are looked up as one
//   set of folded names and files, so a change costs the gathering of the
//   rows' names once, never a row against every row.
// Run: build/bench/mainform/mainform_bench --benchmark_filter=Name
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/mainform/MainForm.h"
#include "bench/mainform/BenchWindow.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Headless.h"

namespace {

namespace fs = std::filesystem;
using benchwindow::TempDir;

constexpr int kNameLengths[] = {50, 250, 501};
constexpr int kNameChanges = 21;

fs::path NameClips(int n) {
  return benchwindow::ClipCopies("name-bench-clips", n,
                                 "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4");
}

struct TNameFigures {
  double format = 0, rename = 0;
};

bool MeasureNaming(int n, const fs::path& clips, TNameFigures& figures) {
  benchwindow::THeadless h{"name-bench-home"};
  const fs::path out = TempDir("name-bench-out");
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
  const int last = n - 1;
  form->lvFiles->SetItemIndex(last);
  // The first row is renamed to the last row's MP4 name: picking MP4 for
  // the last row then numbers its name.
  form->lvFiles->SetItemIndex(0);
  form->bsSkinOfficeComboBox1->SetIndex(1);
  form->bsSkinButton21->ButtonClick();
  char lastStem[32];
  std::snprintf(lastStem, sizeof lastStem, "clip%03d", last);
  form->edt->SetText(rtl::FileNameToString(lastStem));
  rtl::Word enter = win::VK_RETURN;
  form->edtKeyDown(form->edt, enter, {});
  form->lvFiles->SetItemIndex(last);
  std::vector<double> format, rename;
  for (int k = 0; ok && k < kNameChanges; ++k) {
    double t0 = benchwindow::ThreadCpuSeconds();
    form->bsSkinOfficeComboBox1->SetIndex(k % 2 == 0 ? 1 : 0);
    format.push_back(benchwindow::ThreadCpuSeconds() - t0);
    form->bsSkinButton21->ButtonClick();
    form->edt->SetText(rtl::FileNameToString("typed " + std::to_string(k)));
    t0 = benchwindow::ThreadCpuSeconds();
    rtl::Word key = win::VK_RETURN;
    form->edtKeyDown(form->edt, key, {});
    rename.push_back(benchwindow::ThreadCpuSeconds() - t0);
    ok = !form->edt->Visible();
  }
  delete form;
  std::error_code ec;
  fs::remove_all(out, ec);
  figures = {benchwindow::MedianOf(format), benchwindow::MedianOf(rename)};
  return ok;
}

void BM_NameCostByQueueLength(benchmark::State& state) {
  const fs::path clips = NameClips(kNameLengths[2]);
  TNameFigures f[3];
  std::error_code ec;
  if (!benchwindow::MeasureEachLength(state, kNameLengths, clips, f, MeasureNaming, "a row could not be named")) {
    fs::remove_all(clips, ec);
    return;
  }
  for (int l = 0; l < 3; ++l) {
    const std::string tag = std::to_string(kNameLengths[l]);
    std::fprintf(stderr, "%3d rows: a format change %.3f ms GUI CPU, a typed name %.3f ms GUI CPU\n", kNameLengths[l],
                 1000 * f[l].format, 1000 * f[l].rename);
    state.counters["format_change_ms_" + tag] = 1000 * f[l].format;
    state.counters["typed_name_ms_" + tag] = 1000 * f[l].rename;
  }
  if (f[0].format > 0 && f[0].rename > 0)
    for (int l = 1; l < 3; ++l) {
      const std::string tag = std::to_string(kNameLengths[l]) + "_to_50";
      state.counters["format_change_ratio_" + tag] = f[l].format / f[0].format;
      state.counters["typed_name_ratio_" + tag] = f[l].rename / f[0].rename;
    }
  fs::remove_all(clips, ec);
}

BENCHMARK(BM_NameCostByQueueLength)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
