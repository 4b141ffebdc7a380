// A window manager on a test's private X display, stopped with the object.
// Users always run one, so the X11 suites run their key, focus and close
// cases under it as well as without one. Three families, which hand the
// focus on in ways of their own: openbox; icewm and fluxbox, which switch
// windows while they hold the keyboard (their Alt+Tab) and choose a window
// of their own when the focused one goes. Each starts as a new user has it:
// its own defaults, no configuration of the user's (fluxbox without its
// wallpaper, see below).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"

namespace testsupport {

enum class TWindowManagerFamily { Openbox, Icewm, Fluxbox };

inline const char* FamilyName(TWindowManagerFamily AFamily) {
  switch (AFamily) {
    case TWindowManagerFamily::Icewm: return "icewm";
    case TWindowManagerFamily::Fluxbox: return "fluxbox";
    default: return "openbox";
  }
}

// What a test's display runs: no window manager (the bare server), or one
// of the families.
enum class TDesktop { Bare, Openbox, Icewm, Fluxbox };

inline constexpr TDesktop kEveryDesktop[] = {TDesktop::Bare, TDesktop::Openbox, TDesktop::Icewm,
                                             TDesktop::Fluxbox};

inline TWindowManagerFamily FamilyOf(TDesktop ADesktop) {
  return ADesktop == TDesktop::Icewm     ? TWindowManagerFamily::Icewm
         : ADesktop == TDesktop::Fluxbox ? TWindowManagerFamily::Fluxbox
                                         : TWindowManagerFamily::Openbox;
}

inline const char* DesktopName(TDesktop ADesktop) {
  return ADesktop == TDesktop::Bare ? "bare" : FamilyName(FamilyOf(ADesktop));
}

// A test parameter's name in GoogleTest's messages.
inline void PrintTo(TDesktop ADesktop, std::ostream* os) { *os << DesktopName(ADesktop); }

class WindowManager {
 public:
  WindowManager() = default;
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager() { Stop(); }

  static std::string Path(TWindowManagerFamily AFamily) {
    return std::string("/usr/bin/") + FamilyName(AFamily);
  }
  static bool Available(TWindowManagerFamily AFamily = TWindowManagerFamily::Openbox) {
    return access(Path(AFamily).c_str(), X_OK) == 0;
  }
  TWindowManagerFamily Family() const { return family_; }

  // openbox as a user who has it focus no new window ("focusNew" off in its
  // configuration): a window shown gets the focus only when asked for or
  // clicked. Set before Start.
  void LeaveNewWindowsUnfocused() { focusNew_ = false; }

  // Starts the window manager on ADisplay and returns once it serves
  // requests; false when it is not installed or did not come up within the
  // common wait.
  bool Start(const std::string& ADisplay, TWindowManagerFamily AFamily = TWindowManagerFamily::Openbox) {
    family_ = AFamily;
    if (!Available(AFamily)) return false;
    std::string pattern = (std::filesystem::temp_directory_path() / "tvl-wm-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    dir_ = pattern;
    const std::string ready = dir_ + "/ready";
    const std::string path = Path(AFamily);
    if (AFamily == TWindowManagerFamily::Fluxbox) GiveFluxboxItsDefaults();
    if (AFamily == TWindowManagerFamily::Openbox && !focusNew_ && !GiveOpenboxFocusNewOff()) return false;
    // No user configuration, no cache of the user's.
    std::vector<std::string> env = ToolEnvironment(
        {"DISPLAY=" + ADisplay, "HOME=" + dir_, "XDG_CONFIG_HOME=" + dir_, "XDG_CACHE_HOME=" + dir_});
    const std::string startup = "touch '" + ready + "'";
    std::vector<std::string> args;
    switch (AFamily) {
      case TWindowManagerFamily::Openbox: args = {"openbox", "--sm-disable", "--startup", startup}; break;
      // The window manager alone, as `icewm-session` runs it, without the
      // background and tray programs the session adds.
      case TWindowManagerFamily::Icewm: args = {"icewm"}; break;
      case TWindowManagerFamily::Fluxbox: args = {"fluxbox"}; break;
    }
    std::vector<char*> envp = ArgPointers(env);
    // Goes with the test process however that ends, with what it starts.
    TStreams streams;
    pid_ = Spawn(path, args, streams.Null(1).Null(2), envp.data());
    if (pid_ < 0) return false;
    // openbox says when it manages the screen; the others are asked below.
    const auto end = std::chrono::steady_clock::now() + kEventWait;
    while (AFamily == TWindowManagerFamily::Openbox && !std::filesystem::exists(ready)) {
      if (Ended() || std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The startup command runs once the screen is managed, but before openbox
    // has finished its own start, whose last steps (where the focus goes
    // when no window has it) would meet a test's first window; the others
    // have no such command at all. A request that only the event loop
    // answers tells when it is there: the number of desktops changed and
    // put back.
    const auto gone = [this] { return Ended(); };
    if (!Answers(ADisplay, gone)) return false;
    // The first key the server gets from the fake keyboard a test types on
    // makes the core keyboard take that device's map, and the manager, told
    // the map changed, lets go of its key bindings and grabs them again: a
    // key that comes meanwhile passes it by (a test's Alt+Tab switches
    // nothing). One key here, a lone Shift, and the manager seen to answer a
    // request sent after it: its keys are in place before a test's first.
    RunShell("DISPLAY=" + ADisplay + " xdotool key Shift_L");
    return Answers(ADisplay, gone);
  }

  // Nothing on the bare server; the family's window manager otherwise.
  bool Start(const std::string& ADisplay, TDesktop ADesktop) {
    return ADesktop == TDesktop::Bare || Start(ADisplay, FamilyOf(ADesktop));
  }

  // Whether the window manager on ADisplay serves requests from its event
  // loop: the number of desktops, set one higher and back, is seen to follow.
  // AGone: whether it has ended meanwhile (then there is no need to wait).
  template <class Gone>
  static bool Answers(const std::string& ADisplay, Gone AGone) {
    const std::string xdo = "DISPLAY=" + ADisplay + " xdotool ";
    auto desktops = [&] {
      const std::string n = RunShell(xdo + "get_num_desktops 2>/dev/null");
      return n.empty() ? -1 : std::atoi(n.c_str());
    };
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    int n = -1;
    if (!WaitUntil([&] { return (n = desktops()) > 0 || AGone(); }, pause) || AGone()) return false;
    for (const int want : {n + 1, n}) {
      // Asked again while it does not follow: the number is set before the
      // manager listens for such requests (fluxbox), and a request sent
      // then is lost. Setting the same number twice changes nothing.
      auto asked = std::chrono::steady_clock::time_point{};
      if (!WaitUntil(
              [&] {
                if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
                  RunShell(xdo + "set_num_desktops " + std::to_string(want));
                  asked = std::chrono::steady_clock::now();
                }
                return desktops() == want || AGone();
              },
              pause) ||
          AGone())
        return false;
    }
    return true;
  }
  static bool Answers(const std::string& ADisplay) {
    return Answers(ADisplay, [] { return false; });
  }

  // Holds the window manager still, as a busy machine may: it reads nothing
  // sent meanwhile until Resume. True once it has stopped.
  bool Pause() {
    if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return false;
    return WaitUntil([this] { return State() == 'T'; },
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
  }
  bool Resume() { return pid_ > 0 && kill(pid_, SIGCONT) == 0; }

  void Stop() {
    if (pid_ > 0) kill(pid_, SIGCONT);  // a paused one ends on the first ask
    EndGroup(pid_);
    pid_ = -1;
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
      dir_.clear();
    }
  }

 private:
  // A new user's fluxbox configuration, as fluxbox makes it on its first
  // start from the package's: made by fluxbox itself, it is followed by a
  // sync() of every file system, which waits for each disk, and a card or
  // network disk that does not answer holds the start for ever.
  void GiveFluxboxItsDefaults() {
    namespace fs = std::filesystem;
    const fs::path from = "/etc/X11/fluxbox", to = fs::path(dir_) / ".fluxbox";
    const std::pair<const char*, const char*> files[] = {{"init", "init"},       {"keys", "keys"},
                                                         {"apps", "apps"},       {"overlay", "overlay"},
                                                         {"fluxbox.menu-user", "menu"}, {"window.menu", "windowmenu"}};
    std::error_code ec;
    for (const auto& [source, name] : files)
      if (!fs::exists(from / source, ec)) return;  // another layout: fluxbox makes its own
    fs::create_directories(to, ec);
    for (const auto& [source, name] : files) fs::copy_file(from / source, to / name, ec);
    // Without a wallpaper: fluxbox has a script set it (the style's, or
    // with "none" the last one), which calls whichever picture viewer it
    // finds, and on a machine with none, or where it fails (a busy one),
    // pops up a message window a moment later that takes the focus from the
    // test's window at a time no test chooses. "unset" runs no script.
    std::ofstream(to / "overlay", std::ios::trunc) << "background: unset\n";
  }

  // The package's openbox configuration with "focusNew" off.
  bool GiveOpenboxFocusNewOff() {
    namespace fs = std::filesystem;
    std::ifstream in("/etc/xdg/openbox/rc.xml");
    std::string rc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string on = "<focusNew>yes</focusNew>";
    const std::size_t at = rc.find(on);
    if (at == std::string::npos) return false;
    rc.replace(at, on.size(), "<focusNew>no</focusNew>");
    std::error_code ec;
    fs::create_directories(fs::path(dir_) / "openbox", ec);
    std::ofstream out(fs::path(dir_) / "openbox" / "rc.xml", std::ios::trunc);
    out << rc;
    return bool(out.flush());
  }

  // The window manager's process state as /proc tells it ('T' stopped).
  char State() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = stat.rfind(')');
    return at == std::string::npos || at + 2 >= stat.size() ? '?' : stat[at + 2];
  }

  // Whether the window manager has ended (it failed to start).
  bool Ended() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return pid_ <= 0;
  }

  pid_t pid_ = -1;
  std::string dir_;
  TWindowManagerFamily family_ = TWindowManagerFamily::Openbox;
  bool focusNew_ = true;
};

}  // namespace testsupport
