// Helpers of the X11 tests that run the real program on a private Xvfb: the
// places the tests click (from the form descriptions), the program in a folder
// of its own, screenshots and waits with generous bounds for a loaded machine.
#pragma once

#include <algorithm>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScreenPicture.h"
#include "tests/support/Wait.h"
#include "tests/support/WholeLines.h"
#include "tests/support/WindowManager.h"
#include "tests/support/Xvfb.h"

namespace mainformx11 {

// ---------------------------------------------------------------- layout
// The main window's client area as laid out in app/mainform/MainFormLayout.cpp.
// Everything the tests click is computed from these numbers.
//
// The menu bar takes the top row; the tool bar lies under it.
constexpr int kMenuBarH = 24;
constexpr int kToolBarTop = kMenuBarH;
constexpr int kClientW = 805;
constexpr int kClientH = 541;
// Menus on the bar, by the middle of their captions: "文件" and "功能".
constexpr int kMenuFileX = 26, kMenuToolsX = 146, kMenuBarItemY = kMenuBarH / 2;
// The skinned frame's border below the client area (the first-start skin).
constexpr int kFrameBottom = 8;

// Tool bar: buttons 66 wide in slots 70 apart, the add button in slot 0.
constexpr int kToolBarH = 60;
constexpr int kToolSlotLeft = 6, kToolSlotW = 70, kToolButtonW = 66, kToolButtonTop = 2, kToolButtonH = 56;
enum TToolSlot { tsAdd = 0, tsStart = 1, tsStop = 2, tsPause = 3, tsRemove = 4, tsClear = 5, tsOptions = 7, tsSkin = 8 };
// The add menu drops below the add button; its first item "添加一个文件".
constexpr int kAddMenuFirstItemY = kToolBarTop + kToolButtonTop + kToolButtonH + 12;

// Queue frame and list: the list's first row lies below its header.
constexpr int kMargin = 8;
constexpr int kQueueTop = kToolBarTop + kToolBarH + 6, kQueueH = 180;
constexpr int kQueueListLeft = kMargin + 6, kQueueListTop = kQueueTop + 6;
constexpr int kQueueHeaderH = 19, kQueueRowH = 17;

// Output panel: the category picker and the format picker (office combo boxes).
constexpr int kOutputTop = kQueueTop + kQueueH + kMargin;
constexpr int kPickerTop = kOutputTop + 10, kPickerH = 51;
constexpr int kCategoryLeft = kMargin + 10, kCategoryW = 140;
constexpr int kFormatLeft = kMargin + 234, kFormatW = 521 - 10 - 234;
// The rows of the lists the pickers drop.
constexpr int kCategoryRowH = 50, kFormatRowH = 60;

// The options dialog "选项" (app/forms/OptionsDialogLayout.cpp).
constexpr int kOptionsClientW = 440, kOptionsClientH = 374;
constexpr int kOptionsThreadsLeft = 10 + 330, kOptionsThreadsTop = 146 + 28, kOptionsThreadsW = 74,
              kOptionsThreadsH = 20;
constexpr int kOptionsOkLeft = 250, kOptionsButtonTop = kOptionsClientH - 36, kOptionsButtonW = 80,
              kOptionsButtonH = 25;
constexpr int kOptionsCancelX = 346 + 40;  // the middle of "取消"

// ---------------------------------------------------------------- shell

// Where pictures of the screen go: TVL_TEST_PICTURES, else the working folder.
inline std::string PictureDir() {
  const char* d = std::getenv("TVL_TEST_PICTURES");
  return d ? d : ".";
}

// The words of "NAME=VALUE ... xdotool WORDS [2>/dev/null]", each word plain
// or with parts in single quotes, as the shell would split them: ASet gets
// the assignments, AArgs xdotool and its words, AQuiet whether its errors go
// nowhere. False for anything else the shell would do more with.
inline bool SplitXdoTool(const std::string& ACommand, std::vector<std::string>& AArgs, std::vector<std::string>& ASet,
                         bool& AQuiet) {
  AArgs.clear();
  ASet.clear();
  AQuiet = false;
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  for (std::size_t i = 0; i < ACommand.size(); ++i) {
    const char c = ACommand[i];
    if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '\'') {
      const std::size_t end = ACommand.find('\'', i + 1);
      if (end == std::string::npos) return false;
      word.append(ACommand, i + 1, end - i - 1);
      inWord = true;
      i = end;
    } else if (std::string_view("\"\\$`;&|<>()*?[]{}~#!\t\n").find(c) != std::string_view::npos &&
               ACommand.compare(i, std::string::npos, ">/dev/null") != 0) {
      return false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  if (!words.empty() && words.back() == "2>/dev/null") {
    AQuiet = true;
    words.pop_back();
  }
  std::size_t k = 0;
  for (; k < words.size() && words[k] != "xdotool"; ++k) {
    const std::size_t eq = words[k].find('=');
    if (eq == 0 || eq == std::string::npos || words[k].find_first_of("'>", 0) != std::string::npos) return false;
    ASet.push_back(words[k]);
  }
  if (k == words.size()) return false;
  AArgs.assign(words.begin() + std::ptrdiff_t(k), words.end());
  for (const std::string& w : AArgs)
    if (w.find('>') != std::string::npos) return false;
  return true;
}

// A command's standard output, without its trailing line breaks and blanks.
// xdotool, run for every click and key, is started without a shell.
inline std::string Shell(const std::string& cmd) {
  std::vector<std::string> args, set;
  bool quiet = false;
  std::string out =
      SplitXdoTool(cmd, args, set, quiet) ? testsupport::RunTool(args, set, nullptr, quiet) : testsupport::RunShell(cmd);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Polls `done` until it holds or `ms` pass (a bound for a broken run).
inline bool WaitFor(const std::function<bool()>& done, int ms = testsupport::kEventWaitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

// Runs its step when it goes, however the test ends: a hung card resumed
// before the program kept waiting on it is ended (a process blocked in a
// request to the card cannot be killed).
class TAtEnd {
 public:
  explicit TAtEnd(std::function<void()> AStep) : step_(std::move(AStep)) {}
  ~TAtEnd() { step_(); }
  TAtEnd(const TAtEnd&) = delete;
  TAtEnd& operator=(const TAtEnd&) = delete;

 private:
  std::function<void()> step_;
};

// ---------------------------------------------------------------- windows
// The windows shown on a display, looked up through a connection of the
// test's own, as xdotool's search finds them (every viewable window under the
// root, by the name it shows), without a process per look: the tests poll
// these many times a second.

// The name a window shows: its _NET_WM_NAME, else its WM_NAME, as UTF-8.
inline std::string ShownName(Display* ADisplay, Window AWindow) {
  Atom type = 0;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(ADisplay, AWindow, XInternAtom(ADisplay, "_NET_WM_NAME", False), 0, 4096, False,
                         XInternAtom(ADisplay, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
      data && format == 8 && n > 0)
    name.assign(reinterpret_cast<char*>(data), n);
  if (data) XFree(data);
  if (!name.empty()) return name;
  XTextProperty text{};
  if (XGetWMName(ADisplay, AWindow, &text) && text.value) {
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(ADisplay, &text, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) name = list[0];
      XFreeStringList(list);
    }
    XFree(text.value);
  }
  return name;
}

// While it stands, errors of the requests made on ADisplay are ignored (a
// window that goes while it is looked at is no error); what was asked
// before is answered first, and what was asked meanwhile before it ends.
class TXErrorsIgnored {
 public:
  explicit TXErrorsIgnored(Display* ADisplay) : dpy_(ADisplay) {
    XSync(dpy_, False);
    before_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~TXErrorsIgnored() {
    XSync(dpy_, False);
    XSetErrorHandler(before_);
  }
  TXErrorsIgnored(const TXErrorsIgnored&) = delete;
  TXErrorsIgnored& operator=(const TXErrorsIgnored&) = delete;

 private:
  Display* dpy_;
  XErrorHandler before_ = nullptr;
};

// Every viewable window under the root whose shown name `AMatch` takes,
// parents before their children (a window that goes meanwhile is left out).
inline std::vector<Window> ShownWindows(Display* ADisplay, const std::function<bool(const std::string&)>& AMatch) {
  std::vector<Window> found;
  if (!ADisplay) return found;
  const TXErrorsIgnored quiet(ADisplay);
  std::function<void(Window)> walk = [&](Window AParent) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(ADisplay, AParent, &root, &parent, &children, &n)) return;
    const std::vector<Window> list(children, children + n);
    if (children) XFree(children);
    for (Window w : list) {
      XWindowAttributes a{};
      if (!XGetWindowAttributes(ADisplay, w, &a)) continue;
      if (a.map_state == IsViewable && AMatch(ShownName(ADisplay, w))) found.push_back(w);
      walk(w);
    }
  };
  walk(DefaultRootWindow(ADisplay));
  return found;
}

// The same, as the ids the tests pass around.
inline std::vector<std::string> ShownWindowIds(Display* ADisplay,
                                               const std::function<bool(const std::string&)>& AMatch) {
  std::vector<std::string> ids;
  for (Window w : ShownWindows(ADisplay, AMatch)) ids.push_back(std::to_string(w));
  return ids;
}

// Whether a shown name is the program's: its main windows and the message
// boxes of failed runs bear its title.
inline bool ProgramTitled(const std::string& AName) { return AName.find("TavrelAndroid") != std::string::npos; }

// A window's place on the screen (the origin inside its border) and size;
// -1, -1 and 0 × 0 when it is gone.
inline void WindowGeometry(Display* ADisplay, Window AWindow, int& x, int& y, int& w, int& h) {
  x = y = -1;
  w = h = 0;
  if (!ADisplay || !AWindow) return;
  const TXErrorsIgnored quiet(ADisplay);
  XWindowAttributes a{};
  Window root = 0, parent = 0, *children = nullptr, child = 0;
  unsigned n = 0;
  if (XGetWindowAttributes(ADisplay, AWindow, &a) && XQueryTree(ADisplay, AWindow, &root, &parent, &children, &n)) {
    if (children) XFree(children);
    int tx = 0, ty = 0;
    if (parent == a.root) {
      x = a.x;
      y = a.y;
    } else if (XTranslateCoordinates(ADisplay, AWindow, a.root, 0, 0, &tx, &ty, &child)) {
      x = tx;
      y = ty;
    }
    w = a.width;
    h = a.height;
  }
}

// Pings AWindow at ATime as a window manager does (_NET_WM_PING, through a
// connection of the test's own); true once the answer comes within AMs.
inline bool PingAnswered(Display* ADisplay, Window AWindow, Time ATime, int AMs) {
  const Atom protocols = XInternAtom(ADisplay, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(ADisplay, "_NET_WM_PING", False);
  // The answer goes to the root window.
  XSelectInput(ADisplay, DefaultRootWindow(ADisplay), SubstructureNotifyMask);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = AWindow;
  e.xclient.message_type = protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(ping);
  e.xclient.data.l[1] = long(ATime);
  e.xclient.data.l[2] = long(AWindow);
  XSendEvent(ADisplay, AWindow, False, NoEventMask, &e);
  XSync(ADisplay, False);
  return WaitFor([&] {
    while (XPending(ADisplay)) {
      XEvent r;
      XNextEvent(ADisplay, &r);
      if (r.type == ClientMessage && r.xclient.message_type == protocols && Atom(r.xclient.data.l[0]) == ping &&
          Time(r.xclient.data.l[1]) == ATime)
        return true;
    }
    return false;
  }, AMs);
}

inline void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The whole text of a file ("" when there is none).
inline std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A 640 x 480 clip of ASeconds of a lavfi source, MPEG-4 of a high quality.
inline bool MakeMpeg4Clip(const std::filesystem::path& AFile, int ASeconds, const char* ASource = "testsrc") {
  return testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + std::string(ASource) +
                                 "=size=640x480:rate=25:duration=" + std::to_string(ASeconds) +
                                 " -c:v mpeg4 -q:v 2 '" + AFile.string() + "' >/dev/null 2>&1") == 0;
}

// Whether a folder holds a run's partial file (its part in progress, under
// its visible ".part" name), or any hidden file.
inline bool PartialFilesIn(const std::filesystem::path& AFolder) {
  for (const auto& e : std::filesystem::directory_iterator(AFolder))
    if (const std::string name = e.path().filename().string(); name.starts_with(".") || name.ends_with(".part"))
      return true;
  return false;
}
// The same, under the name the focus tables know it by.
inline bool HiddenFilesIn(const std::filesystem::path& AFolder) { return PartialFilesIn(AFolder); }

// ---------------------------------------------------------------- the program

// A rectangle of the screen, as pixels.
using TPixels = std::vector<unsigned long>;

// A window placed on the screen.
struct TPlaced {
  Window Id = 0;
  int X = 0, Y = 0, W = 0, H = 0;
};

// How many shown windows bear the program's title on the display: its main
// windows and the message boxes of failed runs.
inline int ProgramTitledWindows(const std::string& ADisplay) {
  Display* d = XOpenDisplay(ADisplay.c_str());
  if (!d) return 0;
  const int n = int(ShownWindows(d, ProgramTitled).size());
  XCloseDisplay(d);
  return n;
}

// The open dialog leaving the screen and the main window's title changing
// after it, seen through a connection of the test's own: its events come in
// the order the server did what the program asked. An add the dialog ends
// changes the title once it begins to read the file (its queue's commands,
// 添加 among them, held from then on) and again once it has read it; a title
// only polled once the dialog is gone may still be the one from before the
// read began, and a click sent then meets 添加 held.
class TDialogThenTitle {
 public:
  TDialogThenTitle(const std::string& ADisplay, const std::string& AMain, const std::string& ADialog) {
    dpy_ = XOpenDisplay(ADisplay.c_str());
    if (!dpy_ || AMain.empty() || ADialog.empty()) return;
    main_ = Window(std::stoul(AMain));
    dialog_ = Window(std::stoul(ADialog));
    name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    XSelectInput(dpy_, dialog_, StructureNotifyMask);
    XSelectInput(dpy_, main_, PropertyChangeMask);
    XSync(dpy_, False);
  }
  TDialogThenTitle(const TDialogThenTitle&) = delete;
  TDialogThenTitle& operator=(const TDialogThenTitle&) = delete;
  ~TDialogThenTitle() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  // Whether the dialog has left the screen and the title changed since.
  bool TitleChangedSinceDialogWent() {
    if (!dpy_ || !main_) return false;
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if ((e.type == UnmapNotify && e.xunmap.window == dialog_) ||
          (e.type == DestroyNotify && e.xdestroywindow.window == dialog_))
        dialogGone_ = true;
      else if (e.type == PropertyNotify && e.xproperty.window == main_ && e.xproperty.atom == name_ && dialogGone_)
        titleChanged_ = true;
    }
    return titleChanged_;
  }
  // The main window's title as it stands (UTF-8).
  std::string Title() {
    if (!dpy_ || !main_) return {};
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(dpy_, main_, name_, 0, 4096, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data)
      title.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return title;
  }

 private:
  Display* dpy_ = nullptr;
  Window main_ = 0, dialog_ = 0;
  Atom name_ = None;
  bool dialogGone_ = false, titleChanged_ = false;
};

class TProgram {
 public:
  // How long the open dialog may hold typed keys before they are typed again.
  static constexpr int kRetypeAfterMs = testsupport::kEventWaitMs / 4;

  // Starts a copy of the built program in home/program, with HOME at home
  // (its option.ini lies in home/.config/tavrel, so a second start in the
  // same home finds the first's) and an opener that records what the program
  // opens. AName: the name it is started under (argv[0]); AEnvironment:
  // variables set for it besides.
  TProgram(testsupport::Xvfb& x, const std::filesystem::path& home, const char* AName = "tavrel-converter",
           const std::vector<std::pair<std::string, std::string>>& AEnvironment = {})
      : x_(x), home_(home) {
    env_ = "DISPLAY=" + x.Display() + " ";
    namespace fs = std::filesystem;
    const fs::path program = home / "program" / "tavrel-converter";
    fs::create_directories(program.parent_path());
    // TVL_TEST_CONVERTER: another build of the program to drive (the tree
    // before a change, to see a test fail there).
    const char* other = std::getenv("TVL_TEST_CONVERTER");
    if (!fs::exists(program)) fs::copy_file(other && *other ? other : TVL_CONVERTER_PATH, program);
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    {
      std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << OpenedLog().string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    display_ = XOpenDisplay(x.Display().c_str());
    // The harness only looks at the program's windows, which come and go
    // while it looks: a window gone between listing and asking is no error.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // The test's own environment (the heap checks it asks of our code
    // included), with the display, the home and the opener's folder first on
    // PATH, without the user's configuration folder.
    std::vector<std::string> env;
    const auto set = [&env](const std::string& AName, const std::string* AValue) {
      std::erase_if(env, [&](const std::string& e) { return e.compare(0, AName.size() + 1, AName + "=") == 0; });
      if (AValue) env.push_back(AName + "=" + *AValue);
    };
    for (char** e = environ; *e; ++e) env.push_back(*e);
    const std::string display = x.Display(), homeText = home.string();
    const char* path = std::getenv("PATH");
    const std::string pathText = bin.string() + ":" + (path ? path : "/usr/bin:/bin");
    set("DISPLAY", &display);
    set("HOME", &homeText);
    set("XDG_CONFIG_HOME", nullptr);
    set("PATH", &pathText);
    for (const auto& [name, value] : AEnvironment) set(name, &value);
    std::vector<char*> envp = testsupport::ArgPointers(env);
    pid_ = testsupport::Spawn(program.string(), {AName}, testsupport::TStreams(), envp.data());
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;
  ~TProgram() {
    testsupport::EndGroup(pid_);
    if (display_) XCloseDisplay(display_);
  }

  Display* Dpy() const { return display_; }
  // Closes the test's own connection, before a test ends the X server.
  void LetDisplayGo() {
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
  }
  const std::string& Env() const { return env_; }
  pid_t Pid() const { return pid_; }
  // The lines the program handed to the opener (xdg-open), one per opening.
  std::filesystem::path OpenedLog() const { return home_ / "opened.txt"; }
  // What the opener has recorded, line by line as each is whole.
  std::string Opened() const { return testsupport::WholeLinesText(OpenedLog()); }
  std::filesystem::path IniFile() const { return home_ / ".config" / "tavrel" / "option.ini"; }

  // Waits for the main window and takes its client origin on the screen.
  // AOther: another program's main window, which is not this one's; AMoveX,
  // AMoveY: where to put this one's window first (-1: where it is).
  bool Find(const std::string& AOther = {}, int AMoveX = -1, int AMoveY = -1) {
    if (!display_) return false;
    if (!WaitFor([&] {
          main_.clear();
          for (const std::string& id : ShownWindowIds(display_, ProgramTitled))
            if (id != AOther) {
              main_ = id;
              break;
            }
          return !main_.empty();
        }))
      return false;
    int wx, wy, ww, wh;
    if (AMoveX >= 0) {
      // Placed once the window stands where it was sent (or anywhere else
      // than where it stood).
      Geometry(main_, wx, wy, ww, wh);
      const int fromX = wx, fromY = wy;
      Shell(env_ + "xdotool windowmove " + main_ + " " + std::to_string(AMoveX) + " " + std::to_string(AMoveY));
      if (!WaitFor([&] {
            Geometry(main_, wx, wy, ww, wh);
            return (wx == AMoveX && wy == AMoveY) || wx != fromX || wy != fromY;
          }))
        return false;
    }
    Sleep(500);
    Geometry(main_, wx, wy, ww, wh);
    cx_ = wx + (ww - kClientW) / 2;
    cy_ = wy + wh - kFrameBottom - kClientH;
    return true;
  }
  const std::string& MainWindow() const { return main_; }
  // Client point (x, y) of the main window on the screen. Each skin draws a
  // frame of its own, and a skin may be applied after the window showed, so
  // the origin is taken anew from the preview screen, a window of its own at
  // a fixed place in the client area; from the first-start skin's frame as
  // found by Find when that window is not there.
  int X(int x) const { return Origin().first + x; }
  int Y(int y) const { return Origin().second + y; }

  void ScreenClick(int x, int y) {
    Shell(env_ + "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  }
  void Click(int x, int y) { ScreenClick(X(x), Y(y)); }
  void ScreenMove(int x, int y) {
    Shell(env_ + "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
  }
  void Keys(const std::string& keys) { Shell(env_ + "xdotool key --delay 60 " + keys); }
  // A key held down until KeyUp.
  void KeyDown(const std::string& key) { Shell(env_ + "xdotool keydown " + key); }
  void KeyUp(const std::string& key) { Shell(env_ + "xdotool keyup " + key); }
  // The tool bar button in a slot.
  void Tool(TToolSlot slot) {
    Click(kToolSlotLeft + slot * kToolSlotW + kToolButtonW / 2, kToolBarTop + kToolButtonTop + kToolButtonH / 2);
  }

  // The visible window with this title, by comparing names (xdotool's own
  // pattern match does not take every UTF-8 title).
  std::string FindWindow(const std::string& title) {
    const auto ids = ShownWindowIds(display_, [&](const std::string& name) { return name == title; });
    return ids.empty() ? std::string() : ids.front();
  }
  // The name the window `id` shows ("" when it is gone).
  std::string WindowName(const std::string& id) {
    if (!display_ || id.empty()) return {};
    const TXErrorsIgnored quiet(display_);
    return ShownName(display_, Window(std::stoul(id)));
  }
  // The shown window with this title that is transient for the window
  // `owner` (a dialog of this program's main window, where two programs show
  // dialogs of one title); "" while there is none.
  std::string FindOwned(const std::string& title, const std::string& owner) {
    if (!display_ || owner.empty()) return {};
    for (Window w : ShownWindows(display_, [&](const std::string& name) { return name == title; })) {
      Window for_ = 0;
      const TXErrorsIgnored quiet(display_);
      if (XGetTransientForHint(display_, w, &for_) && std::to_string(for_) == owner) return std::to_string(w);
    }
    return {};
  }
  // Whether the X input focus lies in the window `id` (itself or a window inside it).
  bool HasFocus(const std::string& id) {
    if (!display_ || id.empty()) return false;
    const Window target = Window(std::stoul(id));
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    while (w != 0 && w != PointerRoot) {
      if (w == target) return true;
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return false;
      if (children) XFree(children);
      if (w == root) return false;
      w = parent;
    }
    return false;
  }
  // Waits for the focus to come to the window `id`: keys sent before then go
  // to the window that had it.
  bool WaitForFocus(const std::string& id) {
    return WaitFor([&] { return HasFocus(id); });
  }
  // Sends keys to the window `id` once it holds the focus (a message box
  // answered with Return).
  bool KeysTo(const std::string& id, const std::string& keys) {
    if (!WaitForFocus(id)) return false;
    Keys(keys);
    return true;
  }
  // A shown window bearing the program's title other than the main window:
  // the message box of a failed run ("" while there is none).
  std::string OtherTitledWindow(const std::string& AMain) {
    for (const std::string& w : ShownWindowIds(display_, ProgramTitled))
      if (w != AMain) return w;
    return {};
  }

  std::string WaitForWindow(const std::string& title, int ms = testsupport::kEventWaitMs) {
    std::string id;
    WaitFor([&] { return !(id = FindWindow(title)).empty(); }, ms);
    return id;
  }
  bool WaitForWindowGone(const std::string& title, int ms = testsupport::kEventWaitMs) {
    return WaitFor([&] { return FindWindow(title).empty(); }, ms);
  }
  void Geometry(const std::string& id, int& x, int& y, int& w, int& h) {
    WindowGeometry(display_, id.empty() ? Window(0) : Window(std::stoul(id)), x, y, w, h);
  }
  // The client origin of a skinned dialog of client size cw × ch.
  void DialogOrigin(const std::string& id, int cw, int ch, int& x, int& y) {
    int dx, dy, dw, dh;
    Geometry(id, dx, dy, dw, dh);
    x = dx + (dw - cw) / 2;
    y = dy + dh - kFrameBottom - ch;
  }

  // Gives each character of Text that has no key a key of its own, so that
  // xdotool types it with a key that stays bound: a key xdotool binds for one
  // character and rebinds for the next can be read by a program busy under
  // load as the next character.
  void MapCharacters(const std::string& Text) {
    if (!display_) return;
    int lo = 0, hi = 0, per = 0;
    XDisplayKeycodes(display_, &lo, &hi);
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(lo), hi - lo + 1, &per);
    if (!map) return;
    auto bound = [&](KeySym ks) {
      for (int i = 0; i < (hi - lo + 1) * per; ++i)
        if (map[i] == ks) return true;
      return false;
    };
    for (std::size_t i = 0; i < Text.size();) {
      // One UTF-8 sequence.
      const unsigned char c = static_cast<unsigned char>(Text[i]);
      const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      unsigned cp = n == 1 ? c : c & (0xFF >> (n + 1));
      for (int k = 1; k < n && i + std::size_t(k) < Text.size(); ++k) cp = (cp << 6) | (Text[i + k] & 0x3F);
      i += std::size_t(n);
      if (cp < 0x80) continue;
      const KeySym ks = 0x01000000 | cp;
      if (bound(ks)) continue;
      for (int kc = hi; kc >= lo; --kc) {
        KeySym* row = map + (kc - lo) * per;
        bool empty = true;
        for (int j = 0; j < per; ++j) empty = empty && row[j] == NoSymbol;
        if (!empty) continue;
        for (int j = 0; j < per && j < 2; ++j) row[j] = ks;
        XChangeKeyboardMapping(display_, kc, per, row, 1);
        break;
      }
    }
    XFree(map);
    XSync(display_, False);
  }

  // "添加" → "添加一个文件", then the folder and the name typed into the dialog;
  // then, unless told not to wait (a disk meant to keep the add reading),
  // until the window has read the file: its title, once changed to say so
  // after the dialog went, no longer says so. Until then the queue's
  // commands are held.
  bool AddFile(const std::filesystem::path& file, bool AWaitRead = true) {
    // A step that did not come about is named, with a picture of the screen
    // then, for a run that fails only now and then.
    auto failed = [&](const char* AStep) {
      std::fprintf(stderr, "AddFile %s: %s\n", file.string().c_str(), AStep);
      Screenshot("mainform_x11_add_failed.png");
      return false;
    };
    MapCharacters(file.string());
    // The add menu is a window of its own: its item is clicked once it shows.
    if (!OpenPopup([&] { Tool(tsAdd); })) return failed("no menu came for the click on 添加");
    Click(kToolSlotLeft + 64, kAddMenuFirstItemY);
    const std::string dlg = WaitForWindow("打开文件");
    if (dlg.empty()) return failed("no open dialog came for the menu's first item");
    TDialogThenTitle watch(x_.Display(), main_, dlg);
    auto read = [&] {
      if (!AWaitRead || WaitFor([&] {
            return watch.TitleChangedSinceDialogWent() && watch.Title().find("正在读取") == std::string::npos;
          }))
        return true;
      return failed("the title did not change after the dialog went, or still says 正在读取");
    };
    int dx, dy, dw, dh;
    Geometry(dlg, dx, dy, dw, dh);
    // The folder first (the dialog opens in the last one), then the name.
    // Keys that come before the dialog holds the focus go elsewhere, so they
    // are typed once it does; taken in order, the folder opens before the
    // name is read. Typed again only when the dialog, still there and
    // focused, has not taken them in a stretch far longer than any run needs
    // to handle a few keys.
    const std::string nameField = std::to_string(dx + 216) + " " + std::to_string(dy + dh - 62);
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
    while (std::chrono::steady_clock::now() < until) {
      if (!WaitFor([&] { return FindWindow("打开文件").empty() || HasFocus(dlg); }))
        return failed("the open dialog never held the focus");
      if (FindWindow("打开文件").empty()) return read();
      // (xdotool takes every word after "type" as text: Return goes apart.)
      Shell(env_ + "xdotool mousemove " + nameField + " click 1 key ctrl+a type --delay 30 '" +
            file.parent_path().string() + "/'");
      Shell(env_ + "xdotool key Return");
      Shell(env_ + "xdotool mousemove " + nameField + " click 1 key ctrl+a type --delay 30 '" +
            file.filename().string() + "'");
      Shell(env_ + "xdotool key Return");
      if (WaitForWindowGone("打开文件", kRetypeAfterMs)) return read();
    }
    return failed("the open dialog did not take the name");
  }

  // Asks the main window to close as a window manager does (WM_DELETE_WINDOW)
  // and waits for the program to end.
  bool Close(int ms = testsupport::kEventWaitMs) {
    if (main_.empty() || !display_) return false;
    const Window w = Window(std::stoul(main_));
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XFlush(display_);
    return Exited(ms);
  }
  // Sends a termination request and waits for the program to end.
  bool Terminate(int ms = testsupport::kEventWaitMs) {
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Exited(ms);
  }
  // The program ended within ms (it is then reaped; ExitStatus() is its wait status).
  bool Exited(int ms) {
    if (pid_ <= 0) return true;
    const bool gone = WaitFor([&] { return waitpid(pid_, &status_, WNOHANG) == pid_; }, ms);
    if (gone) pid_ = -1;
    return gone;
  }
  int ExitStatus() const { return status_; }

  // The clipboard's text (UTF-8) as a program pasting it gets it; "" while
  // nobody holds it or its holder gives no text.
  std::string ClipboardText() {
    if (!display_) return {};
    const Atom clipboard = XInternAtom(display_, "CLIPBOARD", False);
    if (XGetSelectionOwner(display_, clipboard) == None) return {};
    const Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    const Atom into = XInternAtom(display_, "TVL_TEST_CLIPBOARD", False);
    XConvertSelection(display_, clipboard, XInternAtom(display_, "UTF8_STRING", False), into, w, CurrentTime);
    XFlush(display_);
    std::string text;
    WaitFor([&] {
      XEvent e;
      if (!XCheckTypedWindowEvent(display_, w, SelectionNotify, &e)) return false;
      if (e.xselection.property == None) return true;
      Atom type;
      int format;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display_, w, into, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after, &data);
      if (data) text.assign(reinterpret_cast<char*>(data), n);
      if (data) XFree(data);
      return true;
    }, 10000);
    XDestroyWindow(display_, w);
    return text;
  }

  // The screen's pixels in a rectangle.
  TPixels Grab(int x, int y, int w, int h) {
    TPixels px;
    if (!display_) return px;
    XImage* img = XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return px;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) px.push_back(XGetPixel(img, i, j));
    XDestroyImage(img);
    return px;
  }
  unsigned long Pixel(int x, int y) {
    const TPixels p = Grab(x, y, 1, 1);
    return p.empty() ? 0 : p[0];
  }
  // Does Act and waits for the client rectangle (x, y, w, h) of the main
  // window to look different from before it: the sign that the program has
  // taken what Act sent (a row's editor opened, a row moved, a button
  // changed).
  bool WaitForRegionChange(int x, int y, int w, int h, const std::function<void()>& Act) {
    const TPixels before = Grab(X(x), Y(y), w, h);
    Act();
    return WaitFor([&] { return Grab(X(x), Y(y), w, h) != before; });
  }

  // The shown top-level windows (the root's mapped children).
  std::vector<TPlaced> Shown() {
    std::vector<TPlaced> v;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!display_) return v;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return v;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
        v.push_back({children[i], a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return v;
  }
  // Waits for a shown top-level window that is not among Before (a popup).
  bool WaitForNewWindow(const std::vector<TPlaced>& Before, TPlaced& Found, int ms = testsupport::kEventWaitMs) {
    return WaitFor([&] {
      for (const TPlaced& w : Shown()) {
        bool old = false;
        for (const TPlaced& b : Before) old = old || b.Id == w.Id;
        if (!old) {
          Found = w;
          return true;
        }
      }
      return false;
    }, ms);
  }

  // Does Open (a click or keys that open a menu or a list) and waits for the
  // popup window it shows, which Found (when given) then holds.
  bool OpenPopup(const std::function<void()>& Open, TPlaced* Found = nullptr, int ms = testsupport::kEventWaitMs) {
    const std::vector<TPlaced> before = Shown();
    Open();
    TPlaced popup;
    if (!WaitForNewWindow(before, popup, ms)) return false;
    if (Found) *Found = popup;
    return true;
  }

  void Screenshot(const std::string& name) { testsupport::SaveScreenPicture(display_, PictureDir() + "/" + name); }

 private:
  // The preview screen's size and its place in the client coordinates used
  // here (as the first-start skin shows it).
  static constexpr int kPreviewScreenW = 200, kPreviewScreenH = 150, kPreviewScreenX = 567, kPreviewScreenY = 310;
  std::pair<int, int> Origin() const {
    if (!display_ || main_.empty()) return {cx_, cy_};
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    std::pair<int, int> o{cx_, cy_};
    if (!XQueryTree(display_, Window(std::stoul(main_)), &root, &parent, &children, &n)) return o;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      int sx = 0, sy = 0;
      Window child = 0;
      if (XGetWindowAttributes(display_, children[i], &a) && a.width == kPreviewScreenW &&
          a.height == kPreviewScreenH &&
          XTranslateCoordinates(display_, children[i], DefaultRootWindow(display_), 0, 0, &sx, &sy, &child)) {
        o = {sx - kPreviewScreenX, sy - kPreviewScreenY};
        break;
      }
    }
    if (children) XFree(children);
    return o;
  }
  testsupport::Xvfb& x_;
  std::filesystem::path home_;
  std::string env_;
  Display* display_ = nullptr;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string main_;
  int cx_ = 0, cy_ = 0;
};

// Another application: a plain window of an X client of its own (at the
// bottom right of the screen unless placed), which counts the keys typed into
// it. It takes the focus when clicked, as a program does without a window
// manager; under one, the manager gives it the focus first.
class TOtherClient {
 public:
  explicit TOtherClient(const std::string& display, int AX = 1060, int AY = 800) : x_(AX), y_(AY) {
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return;
    const int s = DefaultScreen(dpy_);
    win_ = XCreateSimpleWindow(dpy_, RootWindow(dpy_, s), x_, y_, kW, kH, 0, BlackPixel(dpy_, s), 0x3070B0);
    XSelectInput(dpy_, win_, KeyPressMask | ButtonPressMask);
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = x_;
    size.y = y_;
    size.width = kW;
    size.height = kH;
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XTextProperty name;
    char title[] = "other application";
    char* list[] = {title};
    XStringListToTextProperty(list, 1, &name);
    XSetWMProperties(dpy_, win_, &name, &name, nullptr, 0, &size, &wm, nullptr);
    XFree(name.value);
    XMapWindow(dpy_, win_);
    XSync(dpy_, False);
  }
  TOtherClient(const TOtherClient&) = delete;
  TOtherClient& operator=(const TOtherClient&) = delete;
  ~TOtherClient() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool Shown() {
    if (!dpy_) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(dpy_, win_, &a) && a.map_state == IsViewable;
  }
  // The window's middle on the screen.
  void Middle(int& x, int& y) {
    Window child;
    XTranslateCoordinates(dpy_, win_, DefaultRootWindow(dpy_), kW / 2, kH / 2, &x, &y, &child);
  }
  Window Id() const { return win_; }
  // Reads what came: a click takes the focus (with the click's time), a key is counted.
  void Pump() {
    if (!dpy_) return;
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if (e.type == KeyPress) ++keys_;
      if (e.type == ButtonPress) {
        ++clicks_;
        XSetInputFocus(dpy_, win_, RevertToParent, e.xbutton.time);
      }
    }
    XFlush(dpy_);
  }
  int Keys() {
    Pump();
    return keys_;
  }
  int Clicks() {
    Pump();
    return clicks_;
  }

 private:
  static constexpr int kW = 200, kH = 180;
  int x_, y_;
  Display* dpy_ = nullptr;
  Window win_ = 0;
  int keys_ = 0, clicks_ = 0;
};

// A private Xvfb (managed by openbox when AManaged, or by the window manager
// ADesktop names), xdotool and a home folder of the test's own, named after
// AHomePrefix.
class ProgramX11Test : public ::testing::Test {
 protected:
  explicit ProgramX11Test(const char* AHomePrefix, bool AManaged = false)
      : ProgramX11Test(AHomePrefix, AManaged ? testsupport::TDesktop::Openbox : testsupport::TDesktop::Bare) {}
  ProgramX11Test(const char* AHomePrefix, testsupport::TDesktop ADesktop)
      : homePrefix_(AHomePrefix), desktop_(ADesktop) {}
  void SetUp() override {
    if (!x.Start("1280x1024x24")) GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
    if (!wm.Start(x.Display(), desktop_)) GTEST_SKIP() << testsupport::DesktopName(desktop_) << " is not available";
    std::string pattern = (std::filesystem::temp_directory_path() / (homePrefix_ + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // TVL_KEEP_HOME keeps the program's folders for a look after the test.
    if (!home.empty() && !std::getenv("TVL_KEEP_HOME")) std::filesystem::remove_all(home, ec);
  }
  testsupport::TDesktop Desktop() const { return desktop_; }

  testsupport::Xvfb x;
  testsupport::WindowManager wm;
  std::filesystem::path home;

 private:
  std::string homePrefix_;
  testsupport::TDesktop desktop_;
};

}  // namespace mainformx11
