// What the main window's benchmarks share: a temporary folder, the headless
// window system with a home of its own (its option.ini there), and dialogs
// that answer as a user who picked the given files or folder.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/mainform/MainForm.h"
#include "platform/forms/Forms.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Backend.h"

namespace benchwindow {

inline std::filesystem::path TempDir(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// The CPU time the calling thread has used.
inline double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Measures each queue length with AMeasure(length, clips, figures) on every
// round of the benchmark; false, the benchmark skipped, when the clips are
// missing or a length could not be measured (AFailure says why).
template <class TFigures, std::size_t N, class TMeasure>
bool MeasureEachLength(benchmark::State& state, const int (&ALengths)[N], const std::filesystem::path& AClips,
                       TFigures (&AFigures)[N], TMeasure AMeasure, const char* AFailure) {
  if (AClips.empty()) {
    state.SkipWithError("ffmpeg could not make the clips");
    return false;
  }
  bool ok = true;
  for (auto _ : state) {
    for (std::size_t l = 0; l < N && ok; ++l) ok = AMeasure(ALengths[l], AClips, AFigures[l]);
    if (!ok) {
      state.SkipWithError(AFailure);
      break;
    }
  }
  return ok;
}

// The middle of the figures measured (0 for none).
inline double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// A new folder holding n copies, clip000.avi on, of one clip the ffmpeg
// command line makes with AArgs (its inputs and codecs); empty when it could
// not make the clip.
inline std::filesystem::path ClipCopies(const char* prefix, int n, const std::string& AArgs) {
  const std::filesystem::path dir = TempDir(prefix);
  const std::filesystem::path first = dir / "clip000.avi";
  const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + AArgs + " '" + first.string() +
                          "' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  for (int i = 1; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "clip%03d.avi", i);
    std::filesystem::copy_file(first, dir / name);
  }
  return dir;
}

struct THeadless {
  std::filesystem::path home;
  explicit THeadless(const char* homePrefix) : home(TempDir(homePrefix)) {
    setenv("HOME", home.c_str(), 1);
    win::InitWindowSystem(win::BackendKind::Headless);
    forms::InitForms();
  }
  ~THeadless() {
    forms::DoneForms();
    win::ShutdownWindowSystem();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
  THeadless(const THeadless&) = delete;
  THeadless& operator=(const THeadless&) = delete;
  // The main window without its player, its settings in this home.
  app::TForm1* Create(app::TMainFormDialogs* dialogs) const {
    app::TMainFormEnvironment env;
    env.OptionIniFile = rtl::FileNameToString((home / "option.ini").string());
    env.Dialogs = dialogs;
    env.CreatePlayer = false;
    return new app::TForm1(forms::Application, env);
  }
};

class TBenchDialogs : public app::TMainFormDialogs {
 public:
  std::vector<rtl::String> Files;
  rtl::String Folder;
  bool ExecuteOpen(app::TOpenDialogState& d) override {
    if (Files.empty()) return false;
    d.Files = Files;
    d.FileName = Files.front();
    return true;
  }
  bool ExecuteSelectDirectory(app::TSelectDirectoryState& d) override {
    d.Directory = Folder;
    return true;
  }
  void Message(const rtl::String& text, const rtl::String&) override {
    std::fprintf(stderr, "message: %s\n", rtl::StringToFileName(text).c_str());
  }
  void Warning(const rtl::String& text, const rtl::String&) override {
    std::fprintf(stderr, "warning: %s\n", rtl::StringToFileName(text).c_str());
  }
};

}  // namespace benchwindow
