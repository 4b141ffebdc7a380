// A window manager (openbox) on a test's private X display, stopped with the
// object. Users always run one, so the X11 suites run their key and focus
// cases under it as well as without it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"

namespace testsupport {

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { Stop(); }

  static bool Available() { return access("/usr/bin/openbox", X_OK) == 0; }

  // Starts openbox on ADisplay and returns once it serves requests; false
  // when it is not installed or did not come up within the common wait.
  bool Start(const std::string& ADisplay) {
    if (!Available()) return false;
    std::string pattern = (std::filesystem::temp_directory_path() / "tvl-wm-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    dir_ = pattern;
    const std::string ready = dir_ + "/ready";
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Goes with the test process however that ends, with what it starts.
      BindToTest(parent);
      setenv("DISPLAY", ADisplay.c_str(), 1);
      setenv("HOME", dir_.c_str(), 1);  // no user configuration, no cache of the user's
      setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
      setenv("XDG_CACHE_HOME", dir_.c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string startup = "touch '" + ready + "'";
      execl("/usr/bin/openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) return false;
    const auto end = std::chrono::steady_clock::now() + kEventWait;
    while (!std::filesystem::exists(ready)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The startup command runs once the screen is managed, but before openbox
    // has finished its own start, whose last steps (where the focus goes
    // when no window has it) would meet a test's first window. A request that
    // only its event loop answers tells when it is there: the number of
    // desktops changed and put back.
    return Answers(ADisplay);
  }

  // Whether the window manager on ADisplay serves requests from its event
  // loop: the number of desktops, set one higher and back, is seen to follow.
  static bool Answers(const std::string& ADisplay) {
    const std::string xdo = "DISPLAY=" + ADisplay + " xdotool ";
    auto desktops = [&] {
      const std::string n = RunShell(xdo + "get_num_desktops 2>/dev/null");
      return n.empty() ? -1 : std::atoi(n.c_str());
    };
    int n = -1;
    if (!WaitUntil([&] { return (n = desktops()) > 0; }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }))
      return false;
    for (const int want : {n + 1, n}) {
      RunShell(xdo + "set_num_desktops " + std::to_string(want));
      if (!WaitUntil([&] { return desktops() == want; }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }))
        return false;
    }
    return true;
  }

  void Stop() {
    EndGroup(pid_);
    pid_ = -1;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
  }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

}  // namespace testsupport
