// What the X11 back end tells a window manager about the program, against a
// private Xvfb (skips without one), bare and under openbox: every managed
// window names its process and machine (_NET_WM_PID, WM_CLIENT_MACHINE) and
// takes the manager's close and ping (WM_PROTOCOLS); a ping comes back on
// the root as EWMH asks, once the window's thread reads its events, so that
// openbox shows a window whose thread is stuck as not responding.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/Backend.h"
#include "platform/win/WinApi.h"

// Xlib last: its macros (None, Status, ...) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"
#include "tests/support/WindowManager.h"
#include "tests/support/Xvfb.h"

namespace {

using namespace win;

// Runs the window system's message loop until `done` (a bound for a broken
// run, not a measurement).
bool PumpWindowsUntil(const std::function<bool()>& done) {
  return testsupport::WaitUntil(done, [] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    FlushWindows();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
}

class X11Ping : public ::testing::TestWithParam<testsupport::TDesktop> {
 protected:
  void SetUp() override {
    if (!xvfb_.Start()) GTEST_SKIP() << "Xvfb is not available";
    if (!wm_.Start(xvfb_.Display(), GetParam()))
      GTEST_SKIP() << testsupport::DesktopName(GetParam()) << " is not available";
    setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    d_ = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(d_, nullptr);
    ASSERT_TRUE(InitWindowSystem(BackendKind::X11));
    WNDCLASSW wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"X11Ping";
    RegisterClassW(&wc);
  }
  void TearDown() override {
    ShutdownWindowSystem();
    if (d_) XCloseDisplay(d_);
  }
  Atom A(const char* name) { return XInternAtom(d_, name, False); }
  std::vector<long> Cardinals(Window w, const char* name) {
    std::vector<long> values;
    Atom type;
    int format = 0;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, A(name), 0, 16, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
            Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<long*>(data);
      values.assign(v, v + n);
    }
    if (data) XFree(data);
    return values;
  }
  std::string Machine(Window w) {
    XTextProperty p{};
    std::string name;
    if (XGetWMClientMachine(d_, w, &p) && p.value) name.assign(reinterpret_cast<char*>(p.value), p.nitems);
    if (p.value) XFree(p.value);
    return name;
  }
  std::vector<Atom> Protocols(Window w) {
    Atom* list = nullptr;
    int n = 0;
    std::vector<Atom> atoms;
    if (XGetWMProtocols(d_, w, &list, &n) && list) atoms.assign(list, list + n);
    if (list) XFree(list);
    return atoms;
  }
  // A window manager's ping of `w`, at `time`.
  void Ping(Window w, Time time) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = A("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(A("_NET_WM_PING"));
    e.xclient.data.l[1] = long(time);
    e.xclient.data.l[2] = long(w);
    XSendEvent(d_, w, False, NoEventMask, &e);
    XSync(d_, False);
  }
  // The answer to a ping at `time` that has come to the root: its event.
  bool Answer(Time time, XEvent& out) {
    while (XPending(d_)) {
      XEvent e;
      XNextEvent(d_, &e);
      if (e.type == ClientMessage && e.xclient.message_type == A("WM_PROTOCOLS") &&
          Atom(e.xclient.data.l[0]) == A("_NET_WM_PING") && Time(e.xclient.data.l[1]) == time) {
        out = e;
        return true;
      }
    }
    return false;
  }

  testsupport::Xvfb xvfb_;
  testsupport::WindowManager wm_;
  Display* d_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(WindowManager, X11Ping,
                         ::testing::Values(testsupport::TDesktop::Bare, testsupport::TDesktop::Openbox),
                         [](const auto& info) { return std::string(testsupport::DesktopName(info.param)); });

TEST_P(X11Ping, ManagedWindowsNameTheirProcessAndAnswerPings) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // The managed kinds of window the program shows: a main window, a dialog
  // it owns (transient for it once shown) and a captioned tool window (a
  // live preview).
  HWND main = CreateWindowExW(0, u"X11Ping", u"main", WS_POPUP | WS_CAPTION, 20, 20, 200, 150, nullptr, 0, nullptr);
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_SHOW);
  HWND dialog = CreateWindowExW(0, u"X11Ping", u"dialog", WS_POPUP | WS_CAPTION, 60, 60, 120, 80, main, 0, nullptr);
  HWND tool = CreateWindowExW(WS_EX_TOOLWINDOW, u"X11Ping", u"tool", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 300, 40,
                              160, 120, nullptr, 0, nullptr);
  ASSERT_TRUE(dialog && tool);
  ShowWindow(dialog, SW_SHOW);
  ShowWindow(tool, SW_SHOWNA);
  XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
  XSync(d_, False);
  Time time = 1000;
  for (const auto& [name, h] : {std::pair{"main window", main}, {"dialog", dialog}, {"tool window", tool}}) {
    SCOPED_TRACE(name);
    const Window w = Window(GetNativeWindowId(h));
    ASSERT_TRUE(PumpWindowsUntil([&] {
      XWindowAttributes a{};
      return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
    }));
    EXPECT_EQ(Cardinals(w, "_NET_WM_PID"), std::vector<long>{long(getpid())});
    EXPECT_EQ(Machine(w), host) << "EWMH asks for WM_CLIENT_MACHINE alongside _NET_WM_PID";
    const std::vector<Atom> protocols = Protocols(w);
    for (const char* p : {"WM_DELETE_WINDOW", "_NET_WM_PING"})
      EXPECT_NE(std::find(protocols.begin(), protocols.end(), A(p)), protocols.end()) << p;

    // Not answered while the window's thread reads no events: a thread that
    // is stuck shows as not responding.
    ++time;
    XEvent answer{};
    Ping(w, time);
    EXPECT_FALSE(Answer(time, answer)) << "answered by something other than the window's thread";
    // Once it reads them, the ping comes back to the root as it was sent.
    ASSERT_TRUE(PumpWindowsUntil([&] {
      XSync(d_, False);
      return Answer(time, answer);
    })) << "the ping was not answered";
    EXPECT_EQ(answer.xclient.window, DefaultRootWindow(d_));
    EXPECT_EQ(Window(answer.xclient.data.l[2]), w);
    EXPECT_EQ(answer.xclient.format, 32);
  }
  DestroyWindow(tool);
  DestroyWindow(dialog);
  DestroyWindow(main);
}

}  // namespace

namespace {

// A window manager that pings (openbox) as the user closes a window whose
// thread reads no events shows it as not responding, and as answering again
// once the thread reads them.
class X11NotResponding : public X11Ping {
 protected:
  std::string VisibleName(Window w) {
    Atom type;
    int format = 0;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(d_, w, A("_NET_WM_VISIBLE_NAME"), 0, 256, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data)
      name.assign(reinterpret_cast<char*>(data), n);
    if (data) XFree(data);
    return name;
  }
};

INSTANTIATE_TEST_SUITE_P(WindowManager, X11NotResponding, ::testing::Values(testsupport::TDesktop::Openbox),
                         [](const auto& info) { return std::string(testsupport::DesktopName(info.param)); });

TEST_P(X11NotResponding, AStuckWindowShowsAsNotResponding) {
  if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool is not available";
  WNDCLASSW wc;
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_CLOSE) return 0;  // kept open
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = u"X11Stuck";
  RegisterClassW(&wc);
  HWND main = CreateWindowExW(0, u"X11Stuck", u"stuck", WS_POPUP | WS_CAPTION, 20, 20, 200, 150, nullptr, 0, nullptr);
  ASSERT_NE(main, nullptr);
  ShowWindow(main, SW_SHOW);
  const Window w = Window(GetNativeWindowId(main));
  ASSERT_TRUE(PumpWindowsUntil([&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, w, &a) && a.map_state == IsViewable;
  }));
  // The user closes it with Alt+F4 while its thread reads nothing; the
  // window manager asks it to close and pings it.
  testsupport::RunShell("DISPLAY=" + xvfb_.Display() + " xdotool windowactivate --sync " + std::to_string(w) +
                        " key alt+F4");
  std::string shown;
  const bool marked = testsupport::WaitUntil(
      [&] { return (shown = VisibleName(w)).find("Not Responding") != std::string::npos; },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  EXPECT_TRUE(marked) << "shown as \"" << shown << "\"";
  // Reading its events again, it answers (and keeps itself open), and is
  // shown as it is.
  EXPECT_TRUE(PumpWindowsUntil([&] { return VisibleName(w).find("Not Responding") == std::string::npos; }))
      << VisibleName(w);
  DestroyWindow(main);
}

}  // namespace
