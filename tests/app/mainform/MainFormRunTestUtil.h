// The fixture of the tests that run the queue from the main window with the
// real engine: fake after-done actions and sound, scripted dialogs that keep
// the warnings, an opener that logs what it was asked to open, and the
// options dialog made beside the window.
#pragma once

#include <atomic>

#include <fstream>
#include <functional>
#include <thread>

#include "app/options/OptionIni.h"
#include "platform/rtl/Threads.h"
#include "platform/shell/SystemServices.h"
#include "tests/app/mainform/MainFormTestUtil.h"
#include "tests/support/Wait.h"
#include "tests/support/WholeLines.h"
#include "tests/support/ChildProcess.h"

namespace mainformtest {

// Called by the suite's renameat2 with the name a file is to take, before
// the rename is made (a test that makes its disk hang just then).
inline std::atomic<void (*)(const char*)> BeforeRenameTo{nullptr};

using app::TForm1;

class TFakeActions : public shell::TSystemActions {
 public:
  explicit TFakeActions(int* count) : count_(count) {}
  bool PowerOff(String& error) override {
    ++*count_;
    error = u"refused in tests";
    return false;
  }

 private:
  int* count_;
};

class TFakeSound : public shell::TSoundPlayer {
 public:
  explicit TFakeSound(std::vector<String>* played) : played_(played) {}
  void Play(const String& name) override { played_->push_back(name); }
  void Stop() override {}

 private:
  std::vector<String>* played_;
};

// Dialogs that also keep the warnings and answer the skin dialog.
class TRunDialogs : public TScriptedDialogs {
 public:
  std::vector<std::pair<String, String>> Warnings;
  int SkinAnswer = -1;  // -1: cancelled
  // Runs while a warning is open, as the modal box's own message loop would.
  std::function<void()> WhileWarningOpen;
  void Warning(const String& text, const String& caption) override {
    Warnings.emplace_back(text, caption);
    if (WhileWarningOpen) WhileWarningOpen();
  }
  bool ExecuteSelectSkin(int, int& selected) override {
    if (SkinAnswer < 0) return false;
    selected = SkinAnswer;
    return true;
  }
};

inline std::string Probe(const std::string& file, const std::string& entries, const std::string& stream = "") {
  const std::string cmd = "ffprobe -v error " + (stream.empty() ? "" : "-select_streams " + stream + " ") +
                          "-show_entries " + entries + " -of csv=p=0 '" + file + "' 2>/dev/null";
  std::string out;
  if (FILE* p = testsupport::ShellOutputStream(cmd.c_str())) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    std::fclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
  return out;
}

class MainFormRunTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    shell::SetSystemActions(std::make_unique<TFakeActions>(&powerOffs));
    shell::SetSoundPlayer(std::make_unique<TFakeSound>(&sounds));
    // The opener writes what it was asked to open into a file.
    openedLog = home / "opened.txt";
    opener = home / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\necho \"$1\" >> '" << openedLog.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    shell::SetOpenCommandForTests(S(opener.string()));
  }
  void TearDown() override {
    delete options;
    options = nullptr;
    MainFormTest::TearDown();
    shell::SetSystemActions(nullptr);
    shell::SetSoundPlayer(nullptr);
    shell::SetOpenCommandForTests(u"");
  }

  TForm1* CreateWithOptions(const fs::path& programFolder = {}) {
    app::TMainFormEnvironment env;
    env.OptionIniFile = S((home / "option.ini").string());
    env.Dialogs = &runDialogs;
    env.CreatePlayer = false;
    env.ProgramFolder = S(programFolder.empty() ? home.string() : programFolder.string());
    form = new TForm1(forms::Application, env);
    options = new appforms::TForm5(nullptr, form->bsSkinData1, form->OptionIni(),
                                   [this](bool p) { form->FFVCL->SetPreview(p); });
    form->OptionsDialog = options;
    return form;
  }
  // A fresh window in place of the last one (a table's next row), with the
  // messages and warnings told so far cleared.
  TForm1* RecreateWithOptions() {
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    runDialogs.Messages.clear();
    runDialogs.Warnings.clear();
    return CreateWithOptions();
  }
  void AddFilesToRun(const std::vector<std::string>& files) {
    std::vector<String> names;
    for (const auto& f : files) names.push_back(S(f));
    runDialogs.OpenAnswers.push_back(names);
    form->Button8->Click();
  }
  // Serves the GUI thread until the queue has ended (the clear command
  // comes back).
  bool WaitForEndOfQueue() {
    const bool ended = testsupport::WaitUntil(
        [&] { return form->QueueCommandEnabled(TForm1::qcClear) && !form->btnStop->Enabled(); },
        [&] {
          Pump();
          rtl::CheckSynchronize(10);
        });
    // Late per-task notifications may still be on their way.
    if (ended)
      for (int k = 0; k < 20; ++k) rtl::CheckSynchronize(5);
    return ended;
  }
  // Serves the GUI thread until the run has written at least ABytes into
  // its partial file in the output folder: a test that stops or pauses a run
  // to see its part kept must not do so before any picture was written (a
  // busy machine may not have written one within a fixed number of turns).
  bool WaitForWrittenBytes(std::uintmax_t ABytes) {
    const fs::path folder = U(form->FileOutPutPath);
    auto written = [&] {
      std::uintmax_t bytes = 0;
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().ends_with(".part")) bytes += it->file_size(ec);
      return bytes;
    };
    return testsupport::WaitUntil([&] { return written() >= ABytes; }, [&] {
      Pump();
      rtl::CheckSynchronize(10);
    });
  }
  std::vector<std::string> OpenedLines() { return testsupport::WholeLines(openedLog); }
  // The opener's log once it holds AAtLeast lines (the opener runs apart).
  std::vector<std::string> Opened(std::size_t AAtLeast = 1) {
    std::vector<std::string> lines;
    testsupport::WaitUntil([&] { return (lines = OpenedLines()).size() >= AAtLeast; },
                           [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    return lines;
  }
  // Nothing was opened: the log stays empty for two seconds.
  bool NothingOpened() {
    for (int i = 0; i < 100; ++i) {
      if (!OpenedLines().empty()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  std::string Out(int row) { return U(TForm1::JoinPath(form->FileOutPutPath, Cell(row, app::qcOutputName))); }

  // The running controls: start, stop, pause, resume; buttons and menu items.
  void ExpectRunControls(bool start, bool stop, bool pause, bool resume, bool startMenu) {
    EXPECT_EQ(form->bsSkinButton2->Enabled(), start);
    EXPECT_EQ(form->N7->Enabled(), startMenu);
    EXPECT_EQ(form->bsSkinButton10->Enabled(), stop);
    EXPECT_EQ(form->N8->Enabled(), stop);
    EXPECT_EQ(form->bsSkinButton11->Enabled(), pause);
    EXPECT_EQ(form->N9->Enabled(), pause);
    EXPECT_EQ(form->bsSkinButton12->Enabled(), resume);
    EXPECT_EQ(form->N10->Enabled(), resume);
  }
  void ExpectPickersEnabled(bool enabled) {
    for (auto* box : form->PresetBoxes()) EXPECT_EQ(box->Enabled(), enabled);
    EXPECT_EQ(form->bsSkinOfficeComboBox1->Enabled(), enabled);
    EXPECT_EQ(form->bsSkinOfficeComboBox2->Enabled(), enabled);
    EXPECT_EQ(form->bsSkinButtonBrowse->Enabled(), enabled);
  }

  TRunDialogs runDialogs;
  appforms::TForm5* options = nullptr;
  int powerOffs = 0;
  std::vector<String> sounds;
  fs::path opener, openedLog;
};

}  // namespace mainformtest
