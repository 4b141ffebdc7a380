// What the main window's benchmarks share: a temporary folder, the headless
// window system with a home of its own (its option.ini there), and dialogs
// that answer as a user who picked the given files or folder.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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
