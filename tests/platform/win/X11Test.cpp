// The X11 back end against a private Xvfb: pixels, clicks and double clicks, keys and the
// keypad, shapes, the clipboard, video children, layered windows (with a
// compositor), activation and modal dialogs, unmanaged popups of a hidden
// owner, icons, cursors, and text from an input method (a test XIM server).
// Skips when Xvfb is not installed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Backend.h"
#include "platform/win/Headless.h"
#include "platform/win/WinApi.h"
#include "platform/win/x11/DisplayLoss.h"

// Xlib last: its macros (None, Status, ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"
#include "tests/support/WindowManager.h"
#include "tests/support/Xvfb.h"

// Xlib keeps the records of an input method whose server went away (it cannot
// close them without the server) and of a wait for a server to start: the
// leak checker is told so.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_XimOpenIM\nleak:_XimRegisterIMInstantiateCallback\n";
}

namespace {

using namespace win;

using Child = testsupport::ChildProcess;

using testsupport::Xvfb;

std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> gHook;

LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (gHook)
    if (auto r = gHook(h, m, w, l)) return *r;
  return DefWindowProcW(h, m, w, l);
}

// Runs the message loop until `done` or the time passes (a bound for a broken
// run on a loaded machine, not a measurement).
bool PumpUntil(const std::function<bool()>& done, int ms = testsupport::kEventWaitMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  MSG m;
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    FlushWindows();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// Maps a window of another program's (override-redirect, so that no window
// manager moves the focus to it or away on its own) and waits until it is
// viewable; 0 when it never is.
Window MapOtherProgramsWindow(Display* d, int x, int y, unsigned w, unsigned h) {
  XSetWindowAttributes oa{};
  oa.override_redirect = True;
  const Window other = XCreateWindow(d, DefaultRootWindow(d), x, y, w, h, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &oa);
  XMapWindow(d, other);
  XSync(d, False);
  const bool viewable = PumpUntil([&] {
    XWindowAttributes wa{};
    return XGetWindowAttributes(d, other, &wa) && wa.map_state == IsViewable;
  });
  return viewable ? other : Window(0);
}

// Each test gets an Xvfb of its own, a client connection `d` to look at what
// the server holds, and a fresh window system on that display.
class X11 : public ::testing::Test {
 protected:
  // Starts the server and opens `d`; false (the test skips) without Xvfb.
  bool StartServer() {
    if (!xvfb.Start()) return false;
    setenv("DISPLAY", xvfb.Display().c_str(), 1);
    d = XOpenDisplay(xvfb.Display().c_str());
    return d != nullptr;
  }
  // The X11 window system on it, with a window class `cls` of `proc`.
  static bool StartWindowSystem(const char16_t* cls, WNDPROC proc = Proc) {
    if (!InitWindowSystem(BackendKind::X11)) return false;
    WNDCLASSW wc;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassW(&wc);
    return true;
  }
  void TearDown() override {
    gHook = nullptr;
    ShutdownWindowSystem();
    if (d) XCloseDisplay(d);
  }
  // The first items of a 32-bit property of `w` (empty when it has none).
  std::vector<long> Property(Window w, const char* name, long count = 64) {
    std::vector<long> values;
    Atom type;
    int format = 0;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, count, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<long*>(data);  // 32-bit items travel in longs
      values.assign(v, v + n);
    }
    if (data) XFree(data);
    return values;
  }
  // The window with the X focus, and a window's own X window.
  Window FocusWindow() {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d, &f, &revert);
    return f;
  }
  static Window XOf(HWND h) { return Window(GetNativeWindowId(h)); }
  // Asks the window manager for the frame extents of `probe`, a window never
  // shown: it answers on the window's property once it has read everything
  // sent before.
  void AskFrameExtents(Window probe) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = probe;
    e.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
  }
  // Whether an atom-list property of `w` holds the atom named `atom`.
  bool HasAtom(Window w, const char* name, const char* atom) {
    auto values = Property(w, name);
    return std::find(values.begin(), values.end(), long(XInternAtom(d, atom, False))) != values.end();
  }
  Xvfb xvfb;
  Display* d = nullptr;
};

TEST_F(X11, WindowPixelsClicksKeysAndShape) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Test"));
  ASSERT_STREQ(CurrentBackend()->Name(), "x11");
  POINT clicked{-1, -1};
  std::u16string typed;
  gHook = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      RECT left = rtl::Rect(0, 0, 60, 90), right = rtl::Rect(60, 0, 120, 90);
      gdi::FillRect(dc, &left, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
      gdi::FillRect(dc, &right, gdi::GetSysColorBrush(gdi::COLOR_INFOBK));
      gdi::SetPixel(dc, 5, 7, gdi::RGB(1, 2, 3));
      EndPaint(h, &ps);
      return 0;
    }
    if (m == WM_LBUTTONDOWN) {
      clicked = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      SetFocus(h);
    }
    if (m == WM_CHAR) typed += char16_t(w);
    return std::nullopt;
  };
  HWND w = CreateWindowExW(0, u"X11Test", u"测试", WS_POPUP | WS_VISIBLE, 40, 30, 120, 90, nullptr, 0, nullptr);
  ASSERT_NE(w, nullptr);
  HWND video = CreateWindowExW(WS_EX_FOREIGNVIDEO, u"X11Test", u"", WS_CHILD | WS_VISIBLE, 80, 50, 30, 30, w, 0, nullptr);
  ASSERT_NE(video, nullptr);
  Window xw = Window(GetNativeWindowId(w));
  ASSERT_NE(xw, 0u);

  auto rgbOf = [](gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  // The server's pixels equal what was painted (left of the video child).
  bool same = PumpUntil([&] {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, xw, &a) || a.map_state != IsViewable) return false;
    XImage* img = XGetImage(d, xw, 0, 0, 120, 90, AllPlanes, ZPixmap);
    if (!img) return false;
    bool eq = true;
    for (int y = 0; y < 90 && eq; ++y)
      for (int px = 0; px < 80 && eq; ++px) {
        gdi::COLORREF want = px == 5 && y == 7 ? gdi::RGB(1, 2, 3)
                             : px < 60         ? gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)
                                               : gdi::GetSysColor(gdi::COLOR_INFOBK);
        eq = (XGetPixel(img, px, y) & 0xFFFFFF) == rgbOf(want);
      }
    XDestroyImage(img);
    return eq;
  });
  EXPECT_TRUE(same);

  // The video child is a real, mapped X child of the window.
  Window vx = Window(GetNativeWindowId(video));
  ASSERT_NE(vx, 0u);
  EXPECT_NE(vx, xw);
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  ASSERT_TRUE(XQueryTree(d, vx, &root, &parent, &kids, &n));
  if (kids) XFree(kids);
  EXPECT_EQ(parent, xw);

  // A synthetic click through XTest.
  XTestFakeMotionEvent(d, -1, 40 + 30, 30 + 20, 0);
  XTestFakeButtonEvent(d, 1, True, 0);
  XTestFakeButtonEvent(d, 1, False, 0);
  XFlush(d);
  EXPECT_TRUE(PumpUntil([&] { return clicked.X >= 0; }));
  EXPECT_EQ(clicked, (POINT{30, 20}));

  // Keys become virtual keys and typed text.
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_a), False, 0);
  XFlush(d);
  EXPECT_TRUE(PumpUntil([&] { return !typed.empty(); }));
  EXPECT_EQ(typed, u"a");

  // A window region shapes the X window.
  SetWindowRgn(w, gdi::CreateRectRgn(0, 0, 50, 40), TRUE);
  PumpUntil([] { return true; });
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(d, xw, ShapeBounding, &count, &ordering);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(rects[0].width, 50);
  EXPECT_EQ(rects[0].height, 40);
  XFree(rects);

  EXPECT_FALSE(IsLayeringSupported());  // no compositor runs

  // Dialogs and tool windows with a caption stay managed; menus and
  // captionless owned popups are not.
  struct Case {
    DWORD style, exStyle;
    bool unmanaged;
  } kinds[] = {{WS_POPUP | WS_CAPTION, 0, false},
               {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, false},
               {WS_POPUP, WS_EX_TOOLWINDOW, true},
               {WS_POPUP | WS_BORDER, 0, true},
               {WS_POPUP, WS_EX_NOACTIVATE | WS_EX_TOPMOST, true}};
  for (auto& k : kinds) {
    HWND p = CreateWindowExW(k.exStyle, u"X11Test", u"", k.style, 0, 0, 20, 20, w, 0, nullptr);
    ASSERT_NE(p, nullptr);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d, Window(GetNativeWindowId(p)), &a));
    EXPECT_EQ(bool(a.override_redirect), k.unmanaged) << std::hex << k.style << " " << k.exStyle;
    DestroyWindow(p);
  }

  // Copied text is offered on the CLIPBOARD selection to other clients.
  ASSERT_TRUE(OpenClipboard(w));
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardText(u"输出 folder"));
  CloseClipboard();
  // The server knows the new owner once the window system's request has
  // reached it (another connection may ask before that).
  ASSERT_TRUE(PumpUntil([&] { return XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False)) != None; }));
  Window requestor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  Atom into = XInternAtom(d, "TVL_PASTE", False);
  auto paste = [&](Atom target) -> std::string {
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), target, into, requestor, CurrentTime);
    XFlush(d);
    XEvent ev;
    if (!PumpUntil([&] { return XCheckTypedWindowEvent(d, requestor, SelectionNotify, &ev) == True; }) ||
        ev.xselection.property != into)
      return "<none>";
    Atom type;
    int format;
    unsigned long items, rest;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, requestor, into, 0, 1024, True, AnyPropertyType, &type, &format, &items, &rest, &data) !=
            Success ||
        !data)
      return "<none>";
    std::string text(reinterpret_cast<char*>(data), items);
    XFree(data);
    return text;
  };
  EXPECT_EQ(paste(XInternAtom(d, "UTF8_STRING", False)), "输出 folder");
  EXPECT_EQ(paste(XA_STRING), "?? folder");  // Latin-1 only
  XDestroyWindow(d, requestor);

}

// A double click is timed by when the user pressed, as the server stamped the
// presses, however late the window's thread reads them: presses close in time
// but read far apart still make one, presses far apart in time but read
// together do not. The messages carry the server's time too.
TEST_F(X11, DoubleClicksAreTimedByTheServersTimeNotByWhenTheyAreRead) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Test"));
  WNDCLASSW wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = u"X11DoubleClicks";
  RegisterClassW(&wc);
  std::string presses;  // what each press made
  std::vector<DWORD> times;  // and its message's time
  gHook = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) {
      presses += (presses.empty() ? "" : ", ") + std::string(m == WM_LBUTTONDOWN ? "down" : "double");
      times.push_back(GetMessageTime());
    }
    return std::nullopt;
  };
  HWND w = CreateWindowExW(0, u"X11DoubleClicks", u"", WS_POPUP | WS_VISIBLE, 40, 30, 120, 90, nullptr, 0, nullptr);
  ASSERT_NE(w, nullptr);
  const Window xw = XOf(w);
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(d, xw, &a) && a.map_state == IsViewable;
  }));
  // A click as the server reports it: press and release stamped `time`.
  auto click = [&](DWORD time, int x) {
    for (bool down : {true, false}) {
      XEvent e{};
      e.xbutton.type = down ? ButtonPress : ButtonRelease;
      e.xbutton.window = xw;
      e.xbutton.root = DefaultRootWindow(d);
      e.xbutton.time = time;
      e.xbutton.x = x;
      e.xbutton.y = 20;
      e.xbutton.x_root = 40 + x;
      e.xbutton.y_root = 30 + 20;
      e.xbutton.button = Button1;
      e.xbutton.state = down ? 0 : Button1Mask;
      e.xbutton.same_screen = True;
      XSendEvent(d, xw, False, down ? ButtonPressMask : ButtonReleaseMask, &e);
    }
    XSync(d, False);
  };
  // The window's thread reads the second click `readLate` ms (by its own
  // clock) after the first, or both at once.
  headless::UseFakeClock(true);
  struct Case {
    const char* what;
    DWORD first, second;  // the server's times of the presses
    int moved;            // how far the second press is from the first
    std::uint32_t readLate;
    bool doubleClick;
  } cases[] = {
      {"a double click", 10100, 10200, 0, 0, true},
      {"a double click read late", 20100, 20200, 0, 1000, true},
      {"two slow clicks", 30100, 31000, 0, 1000, false},
      {"two slow clicks read together", 40100, 41000, 0, 0, false},
      {"two quick clicks apart in place", 50100, 50200, 20, 0, false},
      {"a double click across the server clock's wrap", 0xFFFFFFC0u, 0x20, 0, 0, true},
      {"two slow clicks across the wrap", 0xFFFFFF00u, 0x300, 0, 0, false},
  };
  for (const Case& c : cases) {
    presses.clear();
    times.clear();
    headless::AdvanceClock(10000);  // each case apart from the last by both clocks
    click(c.first, 30);
    if (c.readLate) {
      ASSERT_TRUE(PumpUntil([&] { return !presses.empty(); })) << c.what;
      headless::AdvanceClock(c.readLate);
    }
    click(c.second, 30 + c.moved);
    ASSERT_TRUE(PumpUntil([&] { return times.size() == 2; })) << c.what;
    EXPECT_EQ(presses, c.doubleClick ? "down, double" : "down, down") << c.what;
    EXPECT_EQ(times, (std::vector<DWORD>{c.first, c.second})) << c.what;
  }
}

// The X child of a video window moves into the X window of the video window's
// new top-level, at its new place, and survives its old top-level's X window.
TEST_F(X11, VideoChildFollowsSetParent) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Video", DefWindowProcW));
  auto make = [](DWORD style, DWORD ex, int x, int y, int cx, int cy, HWND parent) {
    return CreateWindowExW(ex, u"X11Video", u"", style | WS_VISIBLE, x, y, cx, cy, parent, 0, nullptr);
  };
  HWND w1 = make(WS_POPUP, 0, 40, 30, 200, 150, nullptr);
  HWND w2 = make(WS_POPUP, WS_EX_NOACTIVATE, 300, 100, 160, 120, nullptr);  // one window takes focus
  HWND holder = make(WS_CHILD, 0, 20, 10, 100, 80, w2);
  HWND video = make(WS_CHILD, WS_EX_FOREIGNVIDEO, 80, 50, 30, 30, w1);
  ASSERT_TRUE(w1 && w2 && holder && video);
  Window x1 = Window(GetNativeWindowId(w1)), x2 = Window(GetNativeWindowId(w2));
  Window vx = Window(GetNativeWindowId(video));
  ASSERT_NE(vx, 0u);

  auto childOf = [&](Window parent) {
    Window root, p, *kids = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(d, parent, &root, &p, &kids, &n))
      for (unsigned i = 0; i < n; ++i) found = found || kids[i] == vx;
    if (kids) XFree(kids);
    return found;
  };
  auto at = [&](int wantX, int wantY) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, vx, &a) && a.x == wantX && a.y == wantY && a.width == 30 && a.height == 30 &&
           a.map_state == IsViewable;
  };
  ASSERT_TRUE(PumpUntil([&] { return childOf(x1) && at(80, 50); }));

  SetParent(video, holder);
  EXPECT_EQ(Window(GetNativeWindowId(video)), vx);
  EXPECT_TRUE(PumpUntil([&] { return childOf(x2) && at(20 + 80, 10 + 50); }));

  // w2 turns into a child of w1: its X window goes, the video's X child moves out first.
  SetParent(w2, w1);
  MoveWindow(w2, 5, 5, 160, 120, TRUE);
  EXPECT_TRUE(PumpUntil([&] { return childOf(x1) && at(5 + 20 + 80, 5 + 10 + 50); }));

}

// With a compositor (started here), a layered window shows the premultiplied
// pixels it was given, also when it became layered after creation (its X
// window is made again with an ARGB visual). Skips without xcompmgr.
TEST_F(X11, LayeredWindowKeepsPerPixelAlpha) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  Child comp;
  if (!comp.Start("/usr/bin/xcompmgr", {"-d", xvfb.Display()})) GTEST_SKIP() << "xcompmgr is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Layered"));
  ASSERT_TRUE(PumpUntil([] { return IsLayeringSupported(); }));
  // A 20x10 image: left half half-transparent red (premultiplied), right half clear.
  gdi::BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 20;
  bi.bmiHeader.biHeight = -10;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC mem = gdi::CreateCompatibleDC(nullptr);
  gdi::HBITMAP bmp = gdi::CreateDIBSection(mem, &bi, gdi::DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bits, nullptr);
  auto* px = static_cast<std::uint32_t*>(bits);
  for (int i = 0; i < 200; ++i) px[i] = (i % 20) < 10 ? 0x80800000u : 0u;
  gdi::SelectObject(mem, reinterpret_cast<gdi::HGDIOBJ>(bmp));
  for (bool later : {false, true}) {
    HWND w = CreateWindowExW((later ? 0 : WS_EX_LAYERED) | WS_EX_TOOLWINDOW, u"X11Layered", u"", WS_POPUP, 10, 10, 20,
                             10, nullptr, 0, nullptr);
    ASSERT_NE(w, nullptr);
    Window before = Window(GetNativeWindowId(w));
    if (later) {
      SetWindowRgn(w, gdi::CreateRectRgn(0, 0, 18, 10), FALSE);
      SetWindowLongW(w, GWL_EXSTYLE, GetWindowLongW(w, GWL_EXSTYLE) | WS_EX_LAYERED);
      EXPECT_NE(Window(GetNativeWindowId(w)), before);
    }
    POINT pos{10, 10}, src{0, 0};
    SIZE size{20, 10};
    gdi::BLENDFUNCTION bf;
    bf.AlphaFormat = gdi::AC_SRC_ALPHA;
    ASSERT_TRUE(UpdateLayeredWindow(w, nullptr, &pos, &size, mem, &src, 0, &bf, ULW_ALPHA));
    ShowWindow(w, SW_SHOWNA);
    Window xw = Window(GetNativeWindowId(w));
    bool ok = PumpUntil([&] {
      XImage* img = XGetImage(d, xw, 0, 0, 20, 10, AllPlanes, ZPixmap);
      if (!img) return false;
      bool eq = img->depth == 32 && XGetPixel(img, 2, 2) == 0x80800000ul && XGetPixel(img, 15, 2) == 0ul;
      XDestroyImage(img);
      return eq;
    });
    EXPECT_TRUE(ok) << (later ? "made layered after creation" : "layered from the start");
    if (later) {
      // The window region moved over to the new X window; the old one is gone.
      int count = 0, ordering = 0;
      XRectangle* rects = XShapeGetRectangles(d, xw, ShapeBounding, &count, &ordering);
      ASSERT_EQ(count, 1);
      EXPECT_EQ(rects[0].width, 18);
      XFree(rects);
      XWindowAttributes a;
      XSync(d, False);
      EXPECT_FALSE(XGetWindowAttributes(d, before, &a));
    }
    DestroyWindow(w);
  }
  gdi::DeleteDC(mem);
  gdi::DeleteObject(reinterpret_cast<gdi::HGDIOBJ>(bmp));
}

// The placement cases run without a window manager and under openbox; the
// key, focus and close cases (X11Focus, X11Settling) under the other
// families of them too.
class X11Managed : public X11, public ::testing::WithParamInterface<testsupport::TDesktop> {
 protected:
  bool Managed() const { return GetParam() != testsupport::TDesktop::Bare; }
  // The server, and the window manager on it when the case asks for one.
  bool StartServer(std::string& why) {
    if (!X11::StartServer()) return why = "Xvfb is not available", false;
    if (!wm_.Start(xvfb.Display(), GetParam()))
      return why = std::string(testsupport::DesktopName(GetParam())) + " is not available", false;
    return true;
  }
  // A click as the user's in the middle of `w`, once it is on the screen,
  // clicked again while the focus does not come to it (a window manager may
  // still be framing and placing the window); true once `w` has the focus
  // after a click. Without a window manager a click moves the focus only
  // into the program's windows (the program's own doing): another program's
  // window (`anotherProgram`) takes it itself.
  bool ClickUntilFocused(Window w, bool anotherProgram = false) {
    const Window root = DefaultRootWindow(d);
    auto clicked = std::chrono::steady_clock::time_point{};
    return PumpUntil([&] {
      if (FocusWindow() == w && clicked != std::chrono::steady_clock::time_point{}) return true;
      XWindowAttributes wa{};
      if (std::chrono::steady_clock::now() - clicked < std::chrono::seconds(2) ||
          !XGetWindowAttributes(d, w, &wa) || wa.map_state != IsViewable)
        return false;
      clicked = std::chrono::steady_clock::now();
      int x = 0, y = 0;
      Window child = 0;
      XTranslateCoordinates(d, w, root, wa.width / 2, wa.height / 2, &x, &y, &child);
      XTestFakeMotionEvent(d, -1, x, y, 0);
      XTestFakeButtonEvent(d, 1, True, 0);
      XTestFakeButtonEvent(d, 1, False, 0);
      XSync(d, False);
      if (anotherProgram && !Managed()) {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
      }
      return false;
    });
  }
  testsupport::WindowManager wm_;
};

std::string DesktopRowName(const ::testing::TestParamInfo<testsupport::TDesktop>& info) {
  return info.param == testsupport::TDesktop::Bare ? "none" : testsupport::DesktopName(info.param);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, X11Managed,
                         ::testing::Values(testsupport::TDesktop::Bare, testsupport::TDesktop::Openbox),
                         DesktopRowName);

// The key cases, under every family.
class X11Focus : public X11Managed {};
INSTANTIATE_TEST_SUITE_P(WindowManager, X11Focus, ::testing::ValuesIn(testsupport::kEveryDesktop), DesktopRowName);

// The families of window manager alone.
class X11UnderManager : public X11Managed {};
INSTANTIATE_TEST_SUITE_P(WindowManager, X11UnderManager,
                         ::testing::Values(testsupport::TDesktop::Openbox, testsupport::TDesktop::Icewm,
                                           testsupport::TDesktop::Fluxbox),
                         DesktopRowName);

// Not under fluxbox, which focuses each new window as it maps it: two
// windows shown at once are focused in the order it gets to them, and on a
// busy machine that may end with the first.
class X11Settling : public X11Managed {};
INSTANTIATE_TEST_SUITE_P(WindowManager, X11Settling,
                         ::testing::Values(testsupport::TDesktop::Bare, testsupport::TDesktop::Openbox,
                                           testsupport::TDesktop::Icewm),
                         DesktopRowName);

// Two managed windows shown and activated at once settle with the second one
// active (the display's focus notices are not answered with new requests), and
// the display focusing the disabled owner of a modal dialog gives the focus
// back to the dialog.
TEST_P(X11Settling, ActivationSettlesAndModalDialogKeepsFocus) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Focus"));
  std::map<HWND, int> activations;
  // The activations in their order ("ab": a, then b), for a failure's message.
  std::string order;
  HWND a = nullptr, b = nullptr;
  int appDeactivations = 0, closeAsks = 0;
  gHook = [&](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE) {
      ++activations[h];
      order += h == a ? 'a' : h == b ? 'b' : '?';
    }
    if (m == WM_ACTIVATEAPP && !w) ++appDeactivations;
    if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE) return ++closeAsks, LRESULT(0);  // kept open
    return std::nullopt;
  };
  auto form = [](int x, HWND owner) {
    return CreateWindowExW(0, u"X11Focus", u"", WS_POPUP | WS_CAPTION, x, 20, 150, 100, owner, 0, nullptr);
  };
  a = form(10, nullptr);
  b = form(200, nullptr);
  ASSERT_TRUE(a && b);
  auto xFocus = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d, &f, &revert);
    return f;
  };
  auto xOf = [](HWND h) { return Window(GetNativeWindowId(h)); };
  // A close request as a window manager sends it (kept open): read after
  // everything the server sent the program before it.
  auto askToClose = [&](HWND h) {
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = xOf(h);
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, xOf(h), False, NoEventMask, &close);
    XFlush(d);
  };
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return xFocus() == xOf(b) && GetActiveWindow() == b; }));
  // The server may have moved the focus more than once before that (a window
  // manager focusing each window as it maps it) with the program yet to read
  // the notices: they are read before the count (a close request sent now
  // arrives after them), and what they bring is no answer of the program's.
  askToClose(b);
  ASSERT_TRUE(PumpUntil([&] { return closeAsks == 1; }));
  closeAsks = 0;
  // Quiet from here on: no more activations once both sides agree.
  int before = activations[a] + activations[b];
  PumpUntil([] { return false; }, 500);  // a while longer
  EXPECT_EQ(activations[a] + activations[b], before) << "activations in order: " << order;
  EXPECT_LE(before, 4) << "activations in order: " << order;
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(xFocus(), xOf(b));
  // The display moving the focus from one of our windows to the other keeps
  // the application active.
  appDeactivations = 0;
  XSetInputFocus(d, xOf(a), RevertToParent, CurrentTime);
  XFlush(d);
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == a; }));
  EXPECT_EQ(appDeactivations, 0);
  EXPECT_EQ(xFocus(), xOf(a));
  // The server may write the FocusOut and the FocusIn of such a move apart: a
  // FocusOut read alone while the focus is in one of ours keeps the
  // application active. Here a notice sent to the program alone, the focus
  // never leaving `a`; a close request sent after it shows it was read.
  XEvent out{};
  out.xfocus.type = FocusOut;
  out.xfocus.window = xOf(a);
  out.xfocus.mode = NotifyNormal;
  out.xfocus.detail = NotifyNonlinear;
  XSendEvent(d, xOf(a), False, NoEventMask, &out);
  askToClose(a);
  ASSERT_TRUE(PumpUntil([&] { return closeAsks == 1; }));
  EXPECT_EQ(appDeactivations, 0);
  EXPECT_EQ(GetActiveWindow(), a);

  // Another program's window (unmanaged: it takes the focus only when given).
  const Window other = MapOtherProgramsWindow(d, 400, 300, 60, 40);
  ASSERT_NE(other, Window(0));

  // A modal dialog over `a`: `a` is disabled, the dialog owns the focus.
  // The dialog is owned by `a`, or by nobody (as a caption-less skinned
  // dialog is).
  for (HWND owner : {a, HWND(nullptr)}) {
    SCOPED_TRACE(owner ? "owned dialog" : "dialog without an owner");
    HWND dlg = form(60, owner);
    ASSERT_NE(dlg, nullptr);
    EnableWindow(a, FALSE);
    ShowWindow(dlg, SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return xFocus() == xOf(dlg) && GetActiveWindow() == dlg; }));
    activations.clear();
    // Something else (a click, a window manager) focuses the disabled window.
    XSetInputFocus(d, xOf(a), RevertToParent, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(PumpUntil([&] { return xFocus() == xOf(dlg); }));
    PumpUntil([] { return false; }, 500);  // a while longer
    EXPECT_EQ(GetActiveWindow(), dlg);
    EXPECT_EQ(xFocus(), xOf(dlg));
    EXPECT_EQ(activations[a], 0);
    EXPECT_LE(activations[dlg], 1);
    if (owner) {
      // The user in the program's other window `b`, then a click on the
      // disabled owner: the focus goes on to its dialog, not back to `b`.
      XSetInputFocus(d, xOf(b), RevertToParent, CurrentTime);
      XFlush(d);
      ASSERT_TRUE(PumpUntil([&] { return xFocus() == xOf(b) && GetActiveWindow() == b; }));
      XSetInputFocus(d, xOf(a), RevertToParent, CurrentTime);
      XFlush(d);
      EXPECT_TRUE(PumpUntil([&] { return xFocus() == xOf(dlg) && GetActiveWindow() == dlg; }))
          << "from the other window, the focus is left on " << xFocus() << ", the active window is "
          << GetActiveWindow();
      // A window manager has read the program's request for the dialog
      // before the next move is made.
      if (GetParam() != testsupport::TDesktop::Bare) {
        ASSERT_TRUE(testsupport::WindowManager::Answers(xvfb.Display()));
        PumpUntil([] { return false; }, 300);
      }
    }
    // The focus goes to the other program, none of ours is active; a click
    // then gives it to the disabled window: it goes on to the dialog.
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    XFlush(d);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; }));
    XSetInputFocus(d, xOf(a), RevertToParent, CurrentTime);
    XFlush(d);
    EXPECT_TRUE(PumpUntil([&] { return xFocus() == xOf(dlg) && GetActiveWindow() == dlg; }))
        << "the focus is left on " << xFocus() << ", the active window is " << GetActiveWindow();
    EnableWindow(a, TRUE);
    DestroyWindow(dlg);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() != dlg; }));
  }
  XDestroyWindow(d, other);
  XSync(d, False);
}

// A dialog the program shows late, after the user went on to another
// program (the click that asked for it came before the click on the other
// program's window, which the program never saw): the window manager,
// which weighs a window it maps by the time of the input that asked for it,
// or without one the server, leaves the focus where the user went, and the
// program's windows draw themselves inactive.
TEST_P(X11Settling, ADialogShownAfterTheUserWentElsewhereLeavesTheFocusThere) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Late"));
  int ownerClicks = 0;
  HWND owner = nullptr;
  gHook = [&](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_LBUTTONDOWN && h == owner) ++ownerClicks;
    return std::nullopt;
  };
  auto make = [](int x, HWND owner) {
    return CreateWindowExW(0, u"X11Late", u"", WS_POPUP | WS_CAPTION, x, 20, 200, 100, owner, 0, nullptr);
  };
  owner = make(20, nullptr);
  ASSERT_NE(owner, nullptr);
  ShowWindow(owner, SW_SHOW);
  const Window root = DefaultRootWindow(d);
  const Window other = XCreateSimpleWindow(d, root, 600, 300, 200, 120, 0, 0, 0xFFFFFF);
  XStoreName(d, other, "another program");
  XMapWindow(d, other);
  XSync(d, False);
  ASSERT_TRUE(ClickUntilFocused(XOf(owner))) << "the program's window does not take the focus";
  // The focus may have come from the window manager mapping the window,
  // with the click still on its way: the program reads the click (the
  // user's input it shows the dialog for) before the user goes elsewhere.
  ASSERT_TRUE(PumpUntil([&] { return ownerClicks > 0; })) << "the click never reached the program";
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == owner; }));
  ASSERT_TRUE(ClickUntilFocused(other, true)) << "the other program's window does not take the focus";
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; }));

  HWND dialog = make(60, owner);
  ASSERT_NE(dialog, nullptr);
  EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  XWindowAttributes wa{};
  ASSERT_TRUE(PumpUntil([&] { return XGetWindowAttributes(d, XOf(dialog), &wa) && wa.map_state == IsViewable; }));
  if (Managed()) {
    ASSERT_TRUE(testsupport::WindowManager::Answers(xvfb.Display()));
  }
  PumpUntil([] { return false; }, 500);  // the program reads what came of it
  EXPECT_EQ(FocusWindow(), other) << "the dialog shown late took the focus from the other program";
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EnableWindow(owner, TRUE);
  DestroyWindow(dialog);
  XDestroyWindow(d, other);
  XSync(d, False);
}

// Popups, hints and layer windows owned by the application's hidden window
// are unmanaged (no task-bar entry); a form it owns is an ordinary managed
// window (not transient for a window nobody sees), and the form's dialog is
// transient for the form. The form's icon reaches the window manager.
TEST_F(X11, HiddenOwnerKeepsPopupsOffTheTaskBar) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Owner", DefWindowProcW));
  auto make = [](DWORD style, DWORD ex, HWND owner) {
    return CreateWindowExW(ex, u"X11Owner", u"", style, 20, 20, 60, 40, owner, 0, nullptr);
  };
  HWND app = make(WS_POPUP, 0, nullptr);  // never shown
  HWND form = make(WS_POPUP | WS_CAPTION, 0, app);
  ShowWindow(form, SW_SHOW);
  HWND dialog = make(WS_POPUP | WS_CAPTION, 0, form);
  ShowWindow(dialog, SW_SHOW);
  struct Popup {
    const char* what;
    DWORD style, ex;
  } popups[] = {{"hint", WS_POPUP | WS_BORDER, WS_EX_TOPMOST},
                {"layer", WS_POPUP, WS_EX_LAYERED | WS_EX_TRANSPARENT},
                {"drop-down", WS_POPUP | WS_BORDER, WS_EX_TOOLWINDOW},
                {"menu", WS_POPUP, WS_EX_TOPMOST | WS_EX_NOACTIVATE}};
  std::vector<HWND> shown;
  for (auto& p : popups) {
    shown.push_back(make(p.style, p.ex, app));
    ShowWindow(shown.back(), SW_SHOWNOACTIVATE);
  }
  // An icon for the form: 2x1, opaque blue and half-transparent red.
  gdi::HBITMAP colour = gdi::CreateBitmapFromSurface(std::make_unique<gdi::Surface>(2, 1, 32));
  gdi::GetBitmapSurface(colour)->Row32(0)[0] = 0xFF0000FFu;
  gdi::GetBitmapSurface(colour)->Row32(0)[1] = 0x80FF0000u;
  ICONINFO ii;
  ii.hbmColor = colour;
  ii.hbmMask = gdi::CreateBitmap(2, 1, 1, 1, nullptr);
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  SendMessageW(form, WM_SETICON, ICON_BIG, LPARAM(icon));
  PumpUntil([] { return false; }, 300);

  auto xOf = [](HWND h) { return Window(GetNativeWindowId(h)); };
  XWindowAttributes a;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ASSERT_TRUE(XGetWindowAttributes(d, xOf(shown[i]), &a));
    EXPECT_TRUE(a.override_redirect) << popups[i].what;
    EXPECT_EQ(a.map_state, IsViewable) << popups[i].what;
  }
  ASSERT_TRUE(XGetWindowAttributes(d, xOf(app), &a));
  EXPECT_EQ(a.map_state, IsUnmapped);
  Window transientFor = 0;
  ASSERT_TRUE(XGetWindowAttributes(d, xOf(form), &a));
  EXPECT_FALSE(a.override_redirect);
  EXPECT_FALSE(XGetTransientForHint(d, xOf(form), &transientFor));
  EXPECT_TRUE(HasAtom(xOf(form), "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL"));
  ASSERT_TRUE(XGetWindowAttributes(d, xOf(dialog), &a));
  EXPECT_FALSE(a.override_redirect);
  ASSERT_TRUE(XGetTransientForHint(d, xOf(dialog), &transientFor));
  EXPECT_EQ(transientFor, xOf(form));
  EXPECT_TRUE(HasAtom(xOf(dialog), "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG"));
  // The dialog has no task-bar entry of its own; the form has one.
  EXPECT_TRUE(HasAtom(xOf(dialog), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_FALSE(HasAtom(xOf(form), "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  // Showing the popups took the activation from nobody.
  EXPECT_EQ(GetActiveWindow(), dialog);

  // _NET_WM_ICON: width, height, then ARGB pixels.
  std::vector<long> items;
  for (long v : Property(xOf(form), "_NET_WM_ICON")) items.push_back(v & 0xFFFFFFFFl);
  EXPECT_EQ(items, (std::vector<long>{2, 1, 0xFF0000FFl, 0x80FF0000l}));

  DestroyIcon(icon);
  gdi::DeleteObject(reinterpret_cast<gdi::HGDIOBJ>(colour));
  gdi::DeleteObject(reinterpret_cast<gdi::HGDIOBJ>(ii.hbmMask));
}

// A window of the test class that takes keys, shown and focused on the
// display: every key message and typed character is recorded.
struct KeyWindow {
  HWND h = nullptr;
  std::vector<int> downs;
  int ups = 0;
  std::u16string typed;
  bool Open(Display* d) {  // the window system runs with the class X11Keys
    gHook = [this](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_KEYDOWN) downs.push_back(int(w));
      if (m == WM_KEYUP) ++ups;
      if (m == WM_CHAR) typed += char16_t(w);
      return std::nullopt;
    };
    h = CreateWindowExW(0, u"X11Keys", u"", WS_POPUP | WS_CAPTION | WS_VISIBLE, 20, 20, 200, 100, nullptr, 0, nullptr);
    SetFocus(h);
    return h && PumpUntil([&] {
             Window f = 0;
             int revert = 0;
             XGetInputFocus(d, &f, &revert);
             return f == Window(GetNativeWindowId(h));
           });
  }
  // Presses and releases a key; true once its release arrived.
  bool Press(Display* d, KeyCode code) {
    int before = ups;
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
    return PumpUntil([&] { return ups > before; });
  }
};

// With Num Lock on the keypad types digits as VK_NUMPAD0..9 and VK_DECIMAL;
// with it off the same keys are navigation keys that type nothing. The
// operators are the same either way.
TEST_P(X11Focus, KeypadFollowsNumLock) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Keys"));
  KeyWindow kw;
  ASSERT_TRUE(kw.Open(d));
  unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
  ASSERT_NE(numLock, 0u);
  struct Case {
    bool numLock;
    KeySym key;  // names the physical key by its symbol without Num Lock
    int vk;
    std::u16string text;
  } cases[] = {
      {true, XK_KP_Home, VK_NUMPAD0 + 7, u"7"},  {true, XK_KP_Insert, VK_NUMPAD0, u"0"},
      {true, XK_KP_Delete, VK_DECIMAL, u"."},    {true, XK_KP_Multiply, VK_MULTIPLY, u"*"},
      {true, XK_KP_Divide, VK_DIVIDE, u"/"},     {true, XK_KP_Add, VK_ADD, u"+"},
      {true, XK_KP_Subtract, VK_SUBTRACT, u"-"}, {false, XK_KP_Home, VK_HOME, u""},
      {false, XK_KP_Down, VK_DOWN, u""},         {false, XK_KP_Delete, VK_DELETE, u""},
      {false, XK_KP_Begin, VK_CLEAR, u""},       {false, XK_KP_Multiply, VK_MULTIPLY, u"*"},
  };
  for (const Case& c : cases) {
    XkbLockModifiers(d, XkbUseCoreKbd, numLock, c.numLock ? numLock : 0);
    XSync(d, False);
    kw.downs.clear();
    kw.typed.clear();
    KeyCode code = XKeysymToKeycode(d, c.key);
    ASSERT_NE(code, 0);
    ASSERT_TRUE(kw.Press(d, code)) << XKeysymToString(c.key);
    EXPECT_EQ(kw.downs, std::vector<int>{c.vk}) << XKeysymToString(c.key) << " num lock " << c.numLock;
    EXPECT_EQ(kw.typed, c.text) << XKeysymToString(c.key) << " num lock " << c.numLock;
  }
}

// The first key a server gets from the fake keyboard the tests type on makes
// the core keyboard take that device's map, and every client is told the
// map changed. A window manager told so lets go of its key bindings and
// grabs them again, and a key that comes meanwhile passes it by: an Alt+Tab
// that switches nothing, a few in a hundred on a busy machine. A started
// window manager has had that change behind it: a test's first key changes
// no map.
TEST_P(X11UnderManager, ATestsFirstKeyFindsTheWindowManagersKeysInPlace) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  XSync(d, False);
  XEvent e;
  while (XPending(d)) XNextEvent(d, &e);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  ASSERT_NE(shift, 0);
  // The server has read the key once its state shows it; the notice of a map
  // changed by it is sent before.
  auto down = [&] {
    char keys[32];
    XQueryKeymap(d, keys);
    return ((keys[shift / 8] >> (shift % 8)) & 1) != 0;
  };
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); };
  XTestFakeKeyEvent(d, shift, True, 0);
  ASSERT_TRUE(testsupport::WaitUntil(down, pause));
  XTestFakeKeyEvent(d, shift, False, 0);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !down(); }, pause));
  EXPECT_FALSE(XCheckTypedEvent(d, MappingNotify, &e))
      << "the test's first key changed the keyboard's map under a running window manager";
}

// Alt goes down in our window and comes up where only another program sees
// it: Alt is not held once the focus is back, and keys type and arrive as
// plain keys (a space, a letter, Esc), not as Alt chords.
TEST_P(X11Focus, AltReleasedElsewhereIsNotHeldAfterwards) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Keys"));
  KeyWindow kw;
  ASSERT_TRUE(kw.Open(d));
  int sysKeys = 0, sysChars = 0;
  auto keys = gHook;
  gHook = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_SYSKEYDOWN) ++sysKeys;
    if (m == WM_SYSCHAR) ++sysChars;
    return keys(h, m, w, l);
  };
  auto xFocus = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d, &f, &revert);
    return f;
  };
  // Another program's window (unmanaged: a window manager gives it the focus
  // only when told to, and never takes it back on its own).
  const Window other = MapOtherProgramsWindow(d, 300, 200, 80, 60);
  ASSERT_NE(other, Window(0));
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), f4 = XKeysymToKeycode(d, XK_F4);
  auto key = [&](KeyCode code, bool down) {
    XTestFakeKeyEvent(d, code, down, 0);
    XSync(d, False);
  };
  // Gives `w` the focus, again while a window manager still moves it on.
  auto focus = [&](Window w) {
    return PumpUntil([&] {
      if (xFocus() == w) return true;
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      XSync(d, False);
      return false;
    });
  };
  const Window ours = Window(GetNativeWindowId(kw.h));
  // Where the release goes: to the other program holding the focus (after
  // Alt+Tab, or after Alt+F4 closed our tool window), or to the other program
  // holding a keyboard grab while our window keeps the focus (a window
  // manager's switcher).
  enum TWay { kAltTab, kAltF4, kGrab };
  for (TWay way : {kAltTab, kAltF4, kGrab}) {
    SCOPED_TRACE(way == kAltTab ? "Alt+Tab" : way == kAltF4 ? "Alt+F4 on a tool window" : "keyboard grab");
    HWND tool = nullptr;
    if (way == kAltF4) {
      tool = CreateWindowExW(WS_EX_TOOLWINDOW, u"X11Keys", u"", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 60,
                             150, 160, 90, nullptr, 0, nullptr);
      ASSERT_NE(tool, nullptr);
    }
    // Alt goes down in our window.
    ASSERT_TRUE(focus(tool ? Window(GetNativeWindowId(tool)) : ours));
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == (tool ? tool : kw.h); }));
    sysKeys = 0;
    key(alt, true);
    ASSERT_TRUE(PumpUntil([&] { return sysKeys > 0; }));
    if (tool) {
      // A window manager closes what it takes for the active window.
      const long toolX = long(GetNativeWindowId(tool));
      if (Managed()) {
        ASSERT_TRUE(PumpUntil([&] {
          return Property(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", 1) == std::vector<long>{toolX};
        }));
      }
      key(f4, true);
      key(f4, false);
      ASSERT_TRUE(PumpUntil([&] { return !IsWindow(tool); }));
      // The window manager has given the focus on by the time it no longer
      // names the tool window active.
      if (Managed()) {
        ASSERT_TRUE(PumpUntil([&] {
          return Property(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", 1) != std::vector<long>{toolX};
        }));
      }
    }
    if (way == kGrab) {
      ASSERT_EQ(XGrabKeyboard(d, other, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
      key(alt, false);
      XUngrabKeyboard(d, CurrentTime);
      XSync(d, False);
    } else {
      ASSERT_TRUE(focus(other));
      key(alt, false);
      ASSERT_TRUE(focus(ours));
      ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == kw.h; }));
      EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000) << "Alt is still held once the focus is back";
      EXPECT_FALSE(GetAsyncKeyState(VK_MENU) & 0x8000);
    }
    SetFocus(kw.h);
    kw.downs.clear();
    kw.typed.clear();
    sysKeys = sysChars = 0;
    for (KeySym sym : {XK_space, XK_a, XK_Escape}) ASSERT_TRUE(kw.Press(d, XKeysymToKeycode(d, sym)));
    EXPECT_EQ(kw.typed, u" a\x1B");
    EXPECT_EQ(kw.downs, (std::vector<int>{VK_SPACE, 'A', VK_ESCAPE}));
    EXPECT_EQ(sysKeys, 0);
    EXPECT_EQ(sysChars, 0);
    EXPECT_FALSE(GetKeyState(VK_MENU) & 0x8000);
  }
  XDestroyWindow(d, other);
  XSync(d, False);
}

// Windows of the class X11Route that record the characters typed into
// each, and the close asks a window manager sends them (kept open): a close
// ask sent after a key arrives after it, and tells that the key was read.
struct RouteWindows {
  std::map<HWND, std::u16string> typed;
  int closeAsks = 0;
  void Hook() {
    gHook = [this](HWND h, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
      if (m == WM_CHAR) typed[h] += char16_t(w);
      if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_CLOSE) return ++closeAsks, LRESULT(0);
      return std::nullopt;
    };
  }
  static HWND Make(int x, int y, HWND owner = nullptr) {
    return CreateWindowExW(0, u"X11Route", u"", WS_POPUP | WS_CAPTION, x, y, 200, 100, owner, 0, nullptr);
  }
  // A key pressed and released on the fake keyboard, and read by the
  // program (a close ask to `marker` sent after it has arrived).
  bool Type(Display* d, KeySym sym, HWND marker) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = Window(GetNativeWindowId(marker));
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, close.xclient.window, False, NoEventMask, &close);
    XSync(d, False);
    const int before = closeAsks;
    return PumpUntil([&] { return closeAsks > before; });
  }
};

// Keys reach the window of ours the X server has the focus in, and no
// other. With the focus on the root window the server gives a key to the
// window under the pointer, one of ours, which the user has not focused:
// nothing is typed, and none of the program's windows turns active. With
// the focus at the pointer's root (a manager whose focus follows the
// pointer, twm's way) the window under the pointer is the one the user is
// in: the key is typed there, and it turns active. A notice that put the focus in window B while the
// server kept it in A (another client's, read before the server's word):
// the next key, which the server gives A, is typed into A, which turns
// active, and nothing into B. Without a window manager, which would move
// the focus off the root on its own.
TEST_F(X11, KeysGoOnlyToTheWindowTheServerHasTheFocusIn) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Route"));
  RouteWindows route;
  route.Hook();
  HWND a = RouteWindows::Make(20, 20), b = RouteWindows::Make(300, 20);
  ASSERT_TRUE(a && b);
  ShowWindow(b, SW_SHOW);
  ShowWindow(a, SW_SHOW);
  auto focusIn = [&](Window w, int revert = RevertToParent) {
    XSetInputFocus(d, w, revert, CurrentTime);
    XSync(d, False);
  };
  focusIn(XOf(a));
  ASSERT_TRUE(PumpUntil([&] { return FocusWindow() == XOf(a) && GetActiveWindow() == a; }));
  XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 120, 70);  // into A
  XSync(d, False);

  const Window root = DefaultRootWindow(d);
  for (const Window to : {Window(PointerRoot), root}) {
    SCOPED_TRACE(to == root ? "the focus on the root window" : "the focus at the pointer's root");
    const bool follows = to == Window(PointerRoot);
    focusIn(to, to == root ? RevertToParent : RevertToPointerRoot);
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; })) << "the program stays active";
    ASSERT_TRUE(route.Type(d, XK_x, b));
    EXPECT_EQ(route.typed[a], follows ? u"x" : u"") << "where the pointer rests";
    EXPECT_EQ(route.typed[b], u"");
    EXPECT_EQ(GetActiveWindow(), follows ? a : nullptr);
    route.typed.clear();
    focusIn(XOf(a));
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == a; }));
    ASSERT_TRUE(route.Type(d, XK_y, b));
    EXPECT_EQ(route.typed[a], u"y");
    route.typed.clear();
  }

  // A's focus told to B alone.
  XEvent in{};
  in.xfocus.type = FocusIn;
  in.xfocus.window = XOf(b);
  in.xfocus.mode = NotifyNormal;
  in.xfocus.detail = NotifyNonlinear;
  XSendEvent(d, XOf(b), False, NoEventMask, &in);
  XSync(d, False);
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == b; }));
  ASSERT_EQ(FocusWindow(), XOf(a));
  ASSERT_TRUE(route.Type(d, XK_z, b));
  EXPECT_EQ(route.typed[a], u"z") << "the key the server gave A was dropped";
  EXPECT_EQ(route.typed[b], u"");
  EXPECT_EQ(GetActiveWindow(), a);
}

// A manager that knows nothing of _NET_WM_NAME (twm) shows WM_NAME, which
// it reads as Latin-1 (STRING) or compound text: the title stored there
// reads back as it was set, in either kind; a Latin-1 title as STRING,
// which the plainest reader takes byte for byte. _NET_WM_NAME holds UTF-8.
TEST_F(X11, TheTitleReadsBackFromWmNameAsCompoundTextOrLatin1) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Title"));
  const Atom compound = XInternAtom(d, "COMPOUND_TEXT", False);
  struct Case {
    const char16_t* title;
    bool latin1;
  };
  for (const Case c : {Case{u"TavrelAndroid手机视频转换器", false}, Case{u"Caf\u00e9 - 选项", false},
                       Case{u"Caf\u00e9", true}}) {
    const std::string utf8 = rtl::StringToUtf8(c.title);
    SCOPED_TRACE(utf8);
    HWND h = CreateWindowExW(0, u"X11Title", c.title, WS_OVERLAPPEDWINDOW, 20, 20, 200, 100, nullptr, 0, nullptr);
    ASSERT_TRUE(h);
    XSync(d, False);
    XTextProperty name{};
    ASSERT_TRUE(XGetWMName(d, XOf(h), &name));
    EXPECT_TRUE(name.encoding == XA_STRING || name.encoding == compound) << XGetAtomName(d, name.encoding);
    if (c.latin1) {
      EXPECT_EQ(name.encoding, XA_STRING);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(name.value), name.nitems), "Caf\xe9");
    }
    char** list = nullptr;
    int n = 0;
    ASSERT_GE(Xutf8TextPropertyToTextList(d, &name, &list, &n), Success);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(std::string(list[0]), utf8);
    XFreeStringList(list);
    XFree(name.value);
    DestroyWindow(h);
  }
}

// The window managers that switch windows while they hold the keyboard
// (their Alt+Tab moves the focus before Alt is let go).
class X11GrabbingManager : public X11Managed {};
INSTANTIATE_TEST_SUITE_P(WindowManager, X11GrabbingManager,
                         ::testing::Values(testsupport::TDesktop::Icewm, testsupport::TDesktop::Fluxbox),
                         DesktopRowName);

// Alt+Tab between our window and another program's: while Alt is still
// held, the window the manager switched to is the one drawn active (ours,
// or none of ours), and once Alt is let go the keys typed go there: none
// into our window left behind, every one into our window come back to.
TEST_P(X11GrabbingManager, AltTabMovesTheActiveWindowWhileAltIsHeld) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Route"));
  RouteWindows route;
  route.Hook();
  HWND a = RouteWindows::Make(20, 20);
  ASSERT_NE(a, nullptr);
  ShowWindow(a, SW_SHOW);
  // Another program's window, managed: in the manager's Alt+Tab list.
  const Window root = DefaultRootWindow(d);
  const Window other = XCreateSimpleWindow(d, root, 600, 300, 200, 120, 0, 0, 0xFFFFFF);
  XStoreName(d, other, "another program");
  XSelectInput(d, other, KeyPressMask);
  XMapWindow(d, other);
  XSync(d, False);
  ASSERT_TRUE(ClickUntilFocused(other, true)) << "the other program's window does not take the focus";
  ASSERT_TRUE(ClickUntilFocused(XOf(a))) << "our window does not take the focus";
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == a; }));
  const KeyCode alt = XKeysymToKeycode(d, XK_Alt_L), tab = XKeysymToKeycode(d, XK_Tab);
  auto key = [&](KeyCode code, bool down) {
    XTestFakeKeyEvent(d, code, down, 0);
    XSync(d, False);
  };
  // Alt+Tab to `to`, where the manager moves the focus while Alt is held;
  // `active`: our window then drawn active (none for the other program).
  auto altTab = [&](Window to, HWND active) {
    key(alt, true);
    key(tab, true);
    key(tab, false);
    const bool switched = PumpUntil([&] { return FocusWindow() == to; });
    const bool drawn = switched && PumpUntil([&] { return GetActiveWindow() == active; });
    key(alt, false);
    // The manager lets go of the keyboard once it has read Alt's release:
    // until then a key typed is its own.
    ASSERT_TRUE(PumpUntil([&] {
      if (XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess) return false;
      XUngrabKeyboard(d, CurrentTime);
      XSync(d, False);
      return true;
    })) << "the window manager holds the keyboard after Alt was let go";
    ASSERT_TRUE(switched) << "the window manager did not switch while Alt was held; the focus is in "
                          << FocusWindow();
    EXPECT_TRUE(drawn) << "while Alt is held the active window is " << GetActiveWindow() << ", not " << active;
  };

  {
    SCOPED_TRACE("to the other program");
    altTab(other, nullptr);
    if (HasFatalFailure()) return;
    XEvent e;
    while (XCheckTypedWindowEvent(d, other, KeyPress, &e)) {
    }
    ASSERT_TRUE(route.Type(d, XK_x, a));
    EXPECT_EQ(route.typed[a], u"") << "a key meant for the other program was typed into ours";
    EXPECT_TRUE(XCheckTypedWindowEvent(d, other, KeyPress, &e)) << "the other program got no key";
    EXPECT_EQ(GetActiveWindow(), nullptr) << "our window left behind is drawn active";
  }
  {
    SCOPED_TRACE("back to ours");
    altTab(XOf(a), a);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(route.Type(d, XK_y, a));
    EXPECT_EQ(route.typed[a], u"y");
    EXPECT_EQ(GetActiveWindow(), a);
  }
  XDestroyWindow(d, other);
  XSync(d, False);
}

// A dialog closing hands the focus to its owner. A window manager that
// keeps a record of its own of the focused window (icewm, fluxbox) may give
// the focus, before it has read the program's request, to a window of its
// choice: until it has read a request sent after the dialog went, such a
// move is undone, once; after that a move is the user's and stands. The
// manager is held still (as a busy machine holds it) while the dialog
// closes, and the move made meanwhile by another client stands for its
// own. fluxbox names that request among those it supports but never
// answers it: there the program keeps no such guard, and the user's first
// move after a dialog closed stands all the same.
TEST_P(X11UnderManager, TheFocusHandedToADialogsOwnerIsKeptUntilTheManagerHasReadIt) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Route"));
  const Window other = MapOtherProgramsWindow(d, 600, 400, 80, 60);
  ASSERT_NE(other, Window(0));
  HWND owner = RouteWindows::Make(20, 20);
  ASSERT_NE(owner, nullptr);
  ShowWindow(owner, SW_SHOW);
  // Gives `w` the focus, again while a window manager still moves it on.
  auto focus = [&](Window w) {
    return PumpUntil([&] {
      if (FocusWindow() == w) return true;
      XSetInputFocus(d, w, RevertToParent, CurrentTime);
      XSync(d, False);
      return false;
    });
  };
  ASSERT_TRUE(focus(XOf(owner)));
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == owner; }));
  HWND dialog = RouteWindows::Make(60, 60, owner);
  ASSERT_NE(dialog, nullptr);
  EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return FocusWindow() == XOf(dialog) && GetActiveWindow() == dialog; }))
      << "the dialog does not take the focus";

  // The manager has answered what the program sent it so far.
  ASSERT_TRUE(testsupport::WindowManager::Answers(xvfb.Display()));
  PumpUntil([] { return false; }, 300);
  if (GetParam() != testsupport::TDesktop::Fluxbox) {
    ASSERT_TRUE(wm_.Pause());
    EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
    const bool handed = PumpUntil([&] { return FocusWindow() == XOf(owner) && GetActiveWindow() == owner; });
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    XSync(d, False);
    const bool kept = handed && PumpUntil([&] { return FocusWindow() == XOf(owner) && GetActiveWindow() == owner; });
    wm_.Resume();
    ASSERT_TRUE(handed) << "the owner does not get the focus as its dialog closes";
    EXPECT_TRUE(kept) << "the focus stays in the window given it before the window manager read the request: "
                      << FocusWindow();
    // Once the manager has read everything sent before a request of the
    // test's, a move is the user's.
    ASSERT_TRUE(testsupport::WindowManager::Answers(xvfb.Display()));
    PumpUntil([] { return false; }, 300);  // the program reads what the manager answered it
    ASSERT_TRUE(focus(XOf(owner)));
    XSetInputFocus(d, other, RevertToParent, CurrentTime);
    XSync(d, False);
    EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; }));
    PumpUntil([] { return false; }, 500);  // a while longer
    EXPECT_EQ(FocusWindow(), other) << "a move of the user's was undone";
  } else {
    EnableWindow(owner, TRUE);
    ShowWindow(dialog, SW_HIDE);
  }

  // The same without a move of the manager's: closed while the manager
  // runs, and the user goes on to the other program afterwards.
  ASSERT_TRUE(focus(XOf(owner)));
  EnableWindow(owner, FALSE);
  ShowWindow(dialog, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return FocusWindow() == XOf(dialog) && GetActiveWindow() == dialog; }));
  EnableWindow(owner, TRUE);
  ShowWindow(dialog, SW_HIDE);
  ASSERT_TRUE(PumpUntil([&] { return FocusWindow() == XOf(owner) && GetActiveWindow() == owner; }));
  ASSERT_TRUE(testsupport::WindowManager::Answers(xvfb.Display()));
  PumpUntil([] { return false; }, 300);
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; }));
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(FocusWindow(), other) << "the user's move after the dialog closed was undone";
  DestroyWindow(dialog);
  XDestroyWindow(d, other);
  XSync(d, False);
}

// A window without a sizing border keeps its size: its size hints say so
// and the window manager offers neither resizing nor maximising (a window
// with one is offered both).
TEST_P(X11Managed, FixedSizeWindowsOfferNoResizingOrMaximising) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Fixed", DefWindowProcW));
  const DWORD caption = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  for (bool sizable : {false, true}) {
    SCOPED_TRACE(sizable ? "sizing border" : "fixed size");
    HWND h = CreateWindowExW(0, u"X11Fixed", u"form", caption | (sizable ? WS_THICKFRAME | WS_MAXIMIZEBOX : 0), 50, 40,
                             300, 200, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_SHOW);
    const Window x = Window(GetNativeWindowId(h));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, x, &hints, &supplied));
    const bool fixed = (hints.flags & (PMinSize | PMaxSize)) == (PMinSize | PMaxSize) && hints.min_width == 300 &&
                       hints.max_width == 300 && hints.min_height == 200 && hints.max_height == 200;
    EXPECT_EQ(fixed, !sizable);
    if (Managed()) {
      std::vector<long> allowed;
      ASSERT_TRUE(PumpUntil([&] { return !(allowed = Property(x, "_NET_WM_ALLOWED_ACTIONS")).empty(); }));
      auto offered = [&](const char* action) {
        return std::find(allowed.begin(), allowed.end(), long(XInternAtom(d, action, False))) != allowed.end();
      };
      EXPECT_EQ(offered("_NET_WM_ACTION_RESIZE"), sizable);
      EXPECT_EQ(offered("_NET_WM_ACTION_MAXIMIZE_HORZ"), sizable);
      EXPECT_EQ(offered("_NET_WM_ACTION_MAXIMIZE_VERT"), sizable);
      EXPECT_TRUE(offered("_NET_WM_ACTION_MINIMIZE"));
      EXPECT_TRUE(offered("_NET_WM_ACTION_CLOSE"));
    }
    DestroyWindow(h);
  }
}

// Captioned tool windows (live previews) asked for at the same place, the
// screen's top left corner: each is shown whole, the window manager's frame
// included, and the second is not over the first.
TEST_P(X11Managed, ToolWindowsAreShownWholeAndApart) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Place", DefWindowProcW));
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  std::vector<HWND> tools;
  std::vector<RECT> frames;
  for (int i = 0; i < 2; ++i) {
    HWND h = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"X11Place", u"preview",
                             WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_SHOWNOACTIVATE);
    tools.push_back(h);
    const Window x = Window(GetNativeWindowId(h));
    // The frame around the window, on the screen (none without a manager).
    RECT frame{};
    auto settled = [&] {
      std::vector<long> e = Managed() ? Property(x, "_NET_FRAME_EXTENTS") : std::vector<long>{0, 0, 0, 0};
      XWindowAttributes a{};
      if (e.size() != 4 || !XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable) return false;
      int sx = 0, sy = 0;
      Window child;
      XTranslateCoordinates(d, x, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
      frame = rtl::Rect(sx - int(e[0]), sy - int(e[2]), sx + a.width + int(e[1]), sy + a.height + int(e[3]));
      RECT ours{};
      GetWindowRect(h, &ours);
      return frame.Left >= 0 && frame.Top >= 0 && ours.Left == sx && ours.Top == sy;
    };
    EXPECT_TRUE(PumpUntil(settled)) << "frame at " << frame.Left << "," << frame.Top;
    EXPECT_LE(frame.Right, screenW);
    EXPECT_LE(frame.Bottom, screenH);
    frames.push_back(frame);
  }
  EXPECT_EQ(frames[0].Left, 0) << "the first fits where it was asked for, frame and all";
  EXPECT_EQ(frames[0].Top, 0);
  EXPECT_TRUE(frames[0].Left != frames[1].Left || frames[0].Top != frames[1].Top) << "one over the other";
  for (HWND h : tools) DestroyWindow(h);
}

// Live previews as the converter opens them: made at 0,0, sized by the frame
// they turned out to take and sent to the middle of the screen before they
// are shown; three at once, fifty times over. Each is placed by its hints
// where it was sent (the hints name that place as the program's, not the
// user's 0,0, before the window is mapped), stays there once the window
// manager has framed it, and is whole on the screen; the second and third
// cascade from the middle, not from a corner.
TEST_P(X11Managed, PreviewsOpenWhereTheyAreSentEveryTime) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Previews", DefWindowProcW));
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  constexpr int kRuns = 50, kPreviews = 3, kCascade = 32, cw = 320, ch = 240;
  int misplaced = 0;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    std::vector<HWND> previews;
    std::vector<POINT> sent;
    for (int i = 0; i < kPreviews; ++i) {
      HWND h = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"X11Previews", u"00:00:01",
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, cw, ch, nullptr, 0, nullptr);
      ASSERT_NE(h, nullptr);
      RECT wr{}, cr{};
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      const int w = cw + wr.Width() - cr.Width(), hh = ch + wr.Height() - cr.Height();
      const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - hh) / 2;
      SetWindowPos(h, nullptr, x, y, w, hh, SWP_NOZORDER | SWP_NOACTIVATE);
      ShowWindow(h, SW_SHOWNOACTIVATE);
      previews.push_back(h);
      sent.push_back({x + i * kCascade, y + i * kCascade});
    }
    for (int i = 0; i < kPreviews; ++i) {
      const Window x = Window(GetNativeWindowId(previews[std::size_t(i)]));
      RECT frame{};
      int sx = -1, sy = -1;
      // Shown, framed (under a window manager), and where the window system
      // believes it is.
      auto settled = [&] {
        std::vector<long> e = Managed() ? Property(x, "_NET_FRAME_EXTENTS") : std::vector<long>{0, 0, 0, 0};
        XWindowAttributes a{};
        if (e.size() != 4 || !XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable) return false;
        Window child;
        XTranslateCoordinates(d, x, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
        frame = rtl::Rect(sx - int(e[0]), sy - int(e[2]), sx + a.width + int(e[1]), sy + a.height + int(e[3]));
        RECT ours{};
        GetWindowRect(previews[std::size_t(i)], &ours);
        return ours.Left == sx && ours.Top == sy;
      };
      // Settled, and still a moment later (a place read in the middle of the
      // framing moves no window).
      ASSERT_TRUE(PumpUntil(settled)) << "preview " << i << " never settles";
      if (run == 0) {
        // What the window manager read as it mapped the window: the hints
        // are written before the window is mapped, and it is mapped now
        // (read earlier, over this connection, they might be read before
        // the program's requests are carried out).
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(d, x, &hints, &supplied));
        EXPECT_TRUE(hints.flags & PPosition) << "no program position in the hints";
        EXPECT_EQ(hints.x, sent[std::size_t(i)].X);
        EXPECT_EQ(hints.y, sent[std::size_t(i)].Y);
      }
      if (Managed()) PumpUntil([] { return false; }, 150);
      ASSERT_TRUE(PumpUntil(settled)) << "preview " << i << " never settles";
      const bool there = sx == sent[std::size_t(i)].X && sy == sent[std::size_t(i)].Y;
      if (!there) ++misplaced;
      EXPECT_TRUE(there) << "preview " << i << " at " << sx << "," << sy << ", sent to " << sent[std::size_t(i)].X
                         << "," << sent[std::size_t(i)].Y;
      EXPECT_GE(frame.Left, 0);
      EXPECT_GE(frame.Top, 0);
      EXPECT_LE(frame.Right, screenW);
      EXPECT_LE(frame.Bottom, screenH);
    }
    for (HWND h : previews) DestroyWindow(h);
    PumpUntil([] { return false; }, 20);
    if (misplaced > 0) break;  // enough to tell
  }
  EXPECT_EQ(misplaced, 0);
}

// Ordinary windows beside the previews: a main window, a fixed-size dialog
// and a tool window, each made at 0,0 and sent elsewhere before it is shown,
// open where they were sent, whole; moved twice in a row by another program,
// each ends where it was moved last, the window system knows it, and it stays
// there (a place the window has left, read from an older event, sends it
// nowhere).
TEST_P(X11Managed, WindowsOpenWhereSentAndFollowOtherProgramsMoves) {
  std::string why;
  if (!StartServer(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(StartWindowSystem(u"X11Moves", DefWindowProcW));
  const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
  struct Case {
    const char* name;
    DWORD exStyle, style;
    POINT sent, first, last;
  };
  const Case cases[] = {
      {"main window", 0, WS_OVERLAPPEDWINDOW, {100, 80}, {300, 260}, {140, 110}},
      {"fixed dialog", 0, WS_POPUP | WS_CAPTION | WS_SYSMENU, {150, 120}, {20, 40}, {260, 200}},
      {"tool window", WS_EX_TOOLWINDOW | WS_EX_TOPMOST, WS_POPUP | WS_CAPTION | WS_SYSMENU, {200, 150}, {60, 300},
       {230, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = CreateWindowExW(c.exStyle, u"X11Moves", u"window", c.style, 0, 0, 320, 240, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    SetWindowPos(h, nullptr, c.sent.X, c.sent.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(h, (c.exStyle & WS_EX_TOOLWINDOW) ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
    const Window x = Window(GetNativeWindowId(h));
    RECT frame{};
    int sx = -1, sy = -1;
    // Shown, framed (under a window manager), and at `at` by the server and
    // by the window system.
    auto at = [&](POINT p) {
      return [&, p] {
        std::vector<long> e = Managed() ? Property(x, "_NET_FRAME_EXTENTS") : std::vector<long>{0, 0, 0, 0};
        XWindowAttributes a{};
        if (e.size() != 4 || !XGetWindowAttributes(d, x, &a) || a.map_state != IsViewable) return false;
        Window child;
        XTranslateCoordinates(d, x, DefaultRootWindow(d), 0, 0, &sx, &sy, &child);
        frame = rtl::Rect(sx - int(e[0]), sy - int(e[2]), sx + a.width + int(e[1]), sy + a.height + int(e[3]));
        RECT ours{};
        GetWindowRect(h, &ours);
        return sx == p.X && sy == p.Y && ours.Left == sx && ours.Top == sy;
      };
    };
    EXPECT_TRUE(PumpUntil(at(c.sent))) << "at " << sx << "," << sy << ", sent to " << c.sent.X << "," << c.sent.Y;
    EXPECT_GE(frame.Left, 0);
    EXPECT_GE(frame.Top, 0);
    EXPECT_LE(frame.Right, screenW);
    EXPECT_LE(frame.Bottom, screenH);
    XMoveWindow(d, x, c.first.X, c.first.Y);
    XMoveWindow(d, x, c.last.X, c.last.Y);
    XSync(d, False);
    EXPECT_TRUE(PumpUntil(at(c.last))) << "at " << sx << "," << sy << ", moved to " << c.last.X << "," << c.last.Y;
    PumpUntil([] { return false; }, 150);
    EXPECT_TRUE(at(c.last)()) << "went on to " << sx << "," << sy;
    DestroyWindow(h);
  }
}

// Under openbox: a captioned tool window is framed by the window manager,
// unless its procedure answers the non-client size itself (a skinned frame):
// that one draws its own frame and is left undecorated, not framed twice.
TEST_F(X11, SelfFramedToolWindowIsNotFramedAgainByTheWindowManager) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  testsupport::WindowManager wm;
  if (!wm.Start(xvfb.Display())) GTEST_SKIP() << "openbox is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Frames"));
  bool ownFrame = false;
  std::set<HWND> selfFramed;
  gHook = [&](HWND h, UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
    if (m == WM_NCCREATE && ownFrame) selfFramed.insert(h);
    if (m == WM_NCCALCSIZE && w && selfFramed.count(h)) {
      RECT& r = reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0];
      r = rtl::Rect(r.Left + 3, r.Top + 22, r.Right - 3, r.Bottom - 3);  // a caption and border of its own
      return 0;
    }
    return std::nullopt;
  };
  for (bool own : {true, false}) {
    SCOPED_TRACE(own ? "frame of its own" : "frame of the window manager");
    ownFrame = own;
    HWND h = CreateWindowExW(WS_EX_TOOLWINDOW, u"X11Frames", u"tool", WS_POPUP | WS_CAPTION | WS_SYSMENU, 100, 100,
                             200, 120, nullptr, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ShowWindow(h, SW_SHOWNOACTIVATE);
    const Window x = Window(GetNativeWindowId(h));
    std::vector<long> extents;
    ASSERT_TRUE(PumpUntil([&] { return (extents = Property(x, "_NET_FRAME_EXTENTS")).size() == 4; }))
        << "openbox does not manage the window";
    if (own) {
      EXPECT_EQ(extents, (std::vector<long>{0, 0, 0, 0}));
      RECT wr, cr;
      GetWindowRect(h, &wr);
      GetClientRect(h, &cr);
      EXPECT_EQ(wr.Height() - cr.Height(), 25) << "its own frame stays";
    } else {
      EXPECT_GT(extents[2], 0) << "no title bar from the window manager";
    }
    DestroyWindow(h);
  }
}

// Under openbox: the user has gone on to another program's window while the
// program, busy, has not yet read so, and the program then asks for one of
// its windows to be activated (a modal dialog closing hands the focus back to
// its owner). The window manager is not asked: the focus stays where the user
// put it. While the focus is in one of the program's windows, the request
// goes through.
TEST_F(X11, ActivationAfterTheUserWentToAnotherProgramLeavesTheFocusThere) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  testsupport::WindowManager wm;
  if (!wm.Start(xvfb.Display())) GTEST_SKIP() << "openbox is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Steal"));
  auto form = [](int x) {
    return CreateWindowExW(0, u"X11Steal", u"", WS_POPUP | WS_CAPTION, x, 20, 150, 100, nullptr, 0, nullptr);
  };
  HWND a = form(10), b = form(200);
  ASSERT_TRUE(a && b);
  auto xOf = [](HWND h) { return Window(GetNativeWindowId(h)); };
  auto xFocus = [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(d, &f, &revert);
    return f;
  };
  ShowWindow(a, SW_SHOW);
  ShowWindow(b, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return xFocus() == xOf(b) && GetActiveWindow() == b; }));
  CurrentBackend()->Activate(xOf(a));
  ASSERT_TRUE(PumpUntil([&] { return xFocus() == xOf(a) && GetActiveWindow() == a; }))
      << "a request while one of ours has the focus is not passed on";

  // Another program's window, which openbox focuses as it maps it. The
  // program reads nothing meanwhile: it still takes `a` for the active window.
  const Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), 400, 300, 80, 60, 0, 0, 0x3070B0);
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(d, other, &hints);
  XMapWindow(d, other);
  XSync(d, False);
  auto waitWithoutPumping = [&](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
    while (!done() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
  };
  ASSERT_TRUE(waitWithoutPumping([&] { return xFocus() == other; })) << "openbox did not focus the other window";
  ASSERT_EQ(GetActiveWindow(), a);

  CurrentBackend()->Activate(xOf(b));
  // What the program asked of openbox is handled once openbox has answered a
  // request sent after it (the frame extents of a window never shown).
  XSync(d, False);
  const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  AskFrameExtents(probe);
  ASSERT_TRUE(waitWithoutPumping([&] { return Property(probe, "_NET_FRAME_EXTENTS").size() == 4; }))
      << "openbox does not answer";
  EXPECT_EQ(xFocus(), other) << "the program took the focus back";
  // The program then reads that the user went elsewhere.
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == nullptr; }));
  EXPECT_EQ(xFocus(), other);
  XDestroyWindow(d, probe);
  XDestroyWindow(d, other);
  DestroyWindow(a);
  DestroyWindow(b);
}

// A window manager decides whether a window it maps takes the focus by the
// time of the user's input that showed it (_NET_WM_USER_TIME), read as the
// window maps: a window shown active on the user's click carries that
// click's time, one shown without activation 0 (never to be focused on
// mapping), and one shown active before the user gave the program any input
// none (the manager's own rule applies). With 0 on the first, a manager
// that prevents focus stealing leaves the user's new dialog behind.
TEST_F(X11, AWindowShownOnTheUsersClickTellsTheManagerThatClicksTime) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11UserTime"));
  auto form = [](int x) {
    return CreateWindowExW(0, u"X11UserTime", u"", WS_POPUP | WS_CAPTION, x, 20, 150, 100, nullptr, 0, nullptr);
  };
  auto viewable = [&](HWND h) {
    return PumpUntil([&] {
      XWindowAttributes wa{};
      return XGetWindowAttributes(d, XOf(h), &wa) && wa.map_state == IsViewable;
    });
  };
  HWND a = form(10);
  ASSERT_NE(a, nullptr);
  ShowWindow(a, SW_SHOW);
  ASSERT_TRUE(viewable(a));
  EXPECT_EQ(Property(XOf(a), "_NET_WM_USER_TIME"), std::vector<long>{})
      << "a window shown before any input of the user's claims a time";

  XTestFakeMotionEvent(d, DefaultScreen(d), 80, 90, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(PumpUntil([&] { return Property(XOf(a), "_NET_WM_USER_TIME").size() == 1; }))
      << "the click in the window is not told as the user's time";
  const long click = Property(XOf(a), "_NET_WM_USER_TIME")[0];
  ASSERT_NE(click, 0);

  struct Case {
    const char* what;
    int show;
    long time;
  } cases[] = {
      {"shown active on the click", SW_SHOW, click},
      {"shown without activation", SW_SHOWNOACTIVATE, 0},
  };
  int x = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = form(x);
    x += 160;
    ASSERT_NE(w, nullptr);
    XSelectInput(d, XOf(w), StructureNotifyMask | PropertyChangeMask);
    XSync(d, False);
    ShowWindow(w, c.show);
    ASSERT_TRUE(viewable(w));
    EXPECT_EQ(Property(XOf(w), "_NET_WM_USER_TIME"), std::vector<long>{c.time});
    // In place before the window maps: the manager reads it as it handles
    // the map.
    const Atom userTime = XInternAtom(d, "_NET_WM_USER_TIME", False);
    bool told = false, toldBeforeMap = false;
    XEvent e;
    while (XCheckWindowEvent(d, XOf(w), StructureNotifyMask | PropertyChangeMask, &e)) {
      if (e.type == PropertyNotify && e.xproperty.atom == userTime) told = true;
      if (e.type == MapNotify && !toldBeforeMap) toldBeforeMap = told;
    }
    EXPECT_TRUE(toldBeforeMap);
    DestroyWindow(w);
  }
  DestroyWindow(a);
}

// Under openbox set to focus no new window ("focusNew" off), each window
// the program shows active ends as openbox left it, as the user sees it: the
// window with the X focus is the program's active one, and with the focus
// in none of the program's windows none is active. Shown first, the window
// stays inactive until clicked (unless openbox's own fallback, which may
// meet a first window, focused it); a second window shown over the one the
// user is in takes the focus from it (the program's to hand on); a window
// shown while the user is in another program leaves the focus there.
TEST_F(X11, WindowsShownActiveEndAsTheWindowManagerLeftThem) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  testsupport::WindowManager wm;
  wm.LeaveNewWindowsUnfocused();
  if (!wm.Start(xvfb.Display())) GTEST_SKIP() << "openbox is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11FocusNew"));
  auto form = [](int x) {
    return CreateWindowExW(0, u"X11FocusNew", u"", WS_POPUP | WS_CAPTION, x, 20, 150, 100, nullptr, 0, nullptr);
  };
  // Waits for openbox to have handled everything sent so far (it answers
  // the frame extents of a window never shown in turn), then for the
  // program to agree with the display, and for that to hold a while.
  const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  auto settled = [&](std::function<HWND()> want) {
    XDeleteProperty(d, probe, XInternAtom(d, "_NET_FRAME_EXTENTS", False));
    AskFrameExtents(probe);
    if (!PumpUntil([&] { return Property(probe, "_NET_FRAME_EXTENTS").size() == 4; })) return false;
    auto agree = [&] {
      const HWND w = want();
      return GetActiveWindow() == w && (w ? FocusWindow() == XOf(w) : true);
    };
    if (!PumpUntil(agree)) return false;
    PumpUntil([] { return false; }, 500);
    return agree();
  };
  auto report = [&] {
    return "the X focus is in " + std::to_string(FocusWindow()) + ", the active window is " +
           std::to_string(GetActiveWindow() ? XOf(GetActiveWindow()) : 0);
  };

  HWND a = form(10);
  ASSERT_NE(a, nullptr);
  ShowWindow(a, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes wa{};
    return XGetWindowAttributes(d, XOf(a), &wa) && wa.map_state == IsViewable;
  }));
  // The window holding the X focus among `shown` (nullptr for none).
  auto focusedOf = [&](std::vector<HWND> shown) {
    return [this, shown] {
      for (HWND h : shown)
        if (FocusWindow() == XOf(h)) return h;
      return HWND(nullptr);
    };
  };
  EXPECT_TRUE(settled(focusedOf({a}))) << "the first window draws itself otherwise than it is; " << report();

  // Clicked: openbox focuses it, and it is the active window.
  XTestFakeMotionEvent(d, DefaultScreen(d), 80, 90, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(settled([&] { return a; })) << "the window clicked is not the active one; " << report();

  // A second window shown by the program while the user is in the first.
  HWND b = form(200);
  ASSERT_NE(b, nullptr);
  ShowWindow(b, SW_SHOW);
  EXPECT_TRUE(settled([&] { return b; })) << "the window shown over the user's does not take the focus; " << report();

  // The user goes to another program; a third window shown then leaves the
  // focus there, and none of the program's windows is active.
  const Window other = MapOtherProgramsWindow(d, 400, 300, 60, 40);
  ASSERT_NE(other, Window(0));
  XSetInputFocus(d, other, RevertToParent, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(settled([] { return HWND(nullptr); })) << report();
  HWND c = form(400);
  ASSERT_NE(c, nullptr);
  ShowWindow(c, SW_SHOW);
  EXPECT_TRUE(settled(focusedOf({a, b, c}))) << "a window shown while the user is elsewhere draws itself otherwise than it is; "
                                            << report();
  if (FocusWindow() != XOf(c)) {
    EXPECT_EQ(FocusWindow(), other) << "the focus left the other program";
  }

  XDestroyWindow(d, probe);
  XDestroyWindow(d, other);
  DestroyWindow(a);
  DestroyWindow(b);
  DestroyWindow(c);
}

// Text from an input method (a test XIM server): a commit of 30 Chinese
// characters, longer than any fixed lookup buffer, arrives whole and in order
// as WM_CHARs, also when the program starts in the plain C locale. The server
// is asked for the over-the-spot style, the spot following the caret, or for
// the root style when it offers nothing else (parameter true).
class X11InputMethod : public X11, public ::testing::WithParamInterface<bool> {
 protected:
  // Starts the display with the environment of a user of the test input
  // method in the plain C locale.
  bool StartServerForIm() {
    if (!StartServer()) return false;
    setenv("XMODIFIERS", "@im=tvltest", 1);
    setenv("LANG", "C", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    key = XKeysymToKeycode(d, XK_F5);
    return true;
  }
  // Starts the test input method server (only the root style: rootOnly) and
  // waits until it runs.
  bool StartIm(bool rootOnly = false) {
#ifdef TVL_XIM_SERVER
    std::vector<std::string> args{xvfb.Display(), std::to_string(key), rtl::StringToUtf8(text)};
    if (rootOnly) args.push_back("root");
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, "TVL_XIM_STYLE", False));
    return server.Start(TVL_XIM_SERVER, args) && PumpUntil([&] { return XGetSelectionOwner(d, ServerAtom()) != 0; });
#else
    return false;
#endif
  }
  void StopIm() {
    server.Stop();
    PumpUntil([&] { return XGetSelectionOwner(d, ServerAtom()) == 0; });
  }
  Atom ServerAtom() { return XInternAtom(d, "@server=tvltest", False); }
  std::vector<long> ImProperty(const char* name, int count) { return Property(DefaultRootWindow(d), name, count); }
  // Presses the key the server commits `text` for; what the window got.
  std::u16string Commit(KeyWindow& kw) {
    kw.typed.clear();
    XTestFakeKeyEvent(d, key, True, 0);
    XTestFakeKeyEvent(d, key, False, 0);
    XFlush(d);
    PumpUntil([&] { return kw.typed.size() >= text.size(); });
    return kw.typed;
  }
  void TearDown() override {
    X11::TearDown();
    unsetenv("XMODIFIERS");
  }

  const std::u16string text = u"视频转换器把所有格式的电影和音乐都转成手机可以播放的文件了吧";
  KeyCode key = 0;
  Child server;  // stops after the window system (TearDown)
};

TEST_P(X11InputMethod, CommitsLongTextAtTheCaret) {
#ifndef TVL_XIM_SERVER
  GTEST_SKIP() << "the test input method server was not built (libxcb-imdkit-dev)";
#else
  const bool rootOnly = GetParam();
  ASSERT_EQ(text.size(), 30u);
  if (!StartServerForIm()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartIm(rootOnly));
  ASSERT_TRUE(StartWindowSystem(u"X11Keys"));

  KeyWindow kw;
  ASSERT_TRUE(kw.Open(d));
  ASSERT_TRUE(CreateCaret(kw.h, nullptr, 2, 16));
  SetCaretPos(37, 11);
  ShowCaret(kw.h);
  // The spot: the caret's bottom left in the X window's coordinates.
  auto spotOf = [&](int cx, int cy) {
    POINT p{cx, cy + 16};
    ClientToScreen(kw.h, &p);
    RECT r;
    GetWindowRect(kw.h, &r);
    return std::vector<long>{p.X - r.Left, p.Y - r.Top};
  };
  const long position = 0x0004 | 0x0400, root = 0x0008 | 0x0400;  // pre-edit | status styles
  // Over the spot needs a font set, so Unicode core fonts (xfonts-base); without
  // them the root style stands in.
  int fonts = 0;
  if (char** names = XListFonts(d, "-*-*-*-*-*-*-*-*-*-*-*-*-iso10646-1", 1, &fonts)) XFreeFontNames(names);
  const bool spot = !rootOnly && fonts > 0;
  EXPECT_TRUE(PumpUntil([&] { return ImProperty("TVL_XIM_STYLE", 1) == std::vector<long>{spot ? position : root}; }));
  if (spot) {
    EXPECT_TRUE(PumpUntil([&] { return ImProperty("TVL_XIM_SPOT", 2) == spotOf(37, 11); }));
    SetCaretPos(80, 11);
    EXPECT_TRUE(PumpUntil([&] { return ImProperty("TVL_XIM_SPOT", 2) == spotOf(80, 11); }));
  }
  EXPECT_EQ(rtl::StringToUtf8(Commit(kw)), rtl::StringToUtf8(text));
  // Keys the input method does not want still type as before (the release
  // comes straight from the server, the press back through the input method).
  kw.typed.clear();
  kw.Press(d, XKeysymToKeycode(d, XK_b));
  EXPECT_TRUE(PumpUntil([&] { return kw.typed == u"b"; }));

  // The input method server goes away: closing the window must not wait for it.
  StopIm();
  EXPECT_TRUE(DestroyWindow(kw.h));
#endif
}

// An input method server started after the program, or started again after
// it went away, is taken into use by the windows already open.
TEST_F(X11InputMethod, ServerStartedLaterIsUsed) {
#ifndef TVL_XIM_SERVER
  GTEST_SKIP() << "the test input method server was not built (libxcb-imdkit-dev)";
#else
  if (!StartServerForIm()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Keys"));
  KeyWindow kw;
  ASSERT_TRUE(kw.Open(d));
  for (const char* when : {"started later", "started again"}) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(StartIm());
    EXPECT_TRUE(PumpUntil([&] { return !ImProperty("TVL_XIM_STYLE", 1).empty(); }));
    EXPECT_EQ(rtl::StringToUtf8(Commit(kw)), rtl::StringToUtf8(text));
    StopIm();
    PumpUntil([] { return false; }, 200);  // the window system notices
  }
#endif
}

// A key another program has bound on the window itself (a window manager's
// key for the window) is taken with a grab on the window: the server tells
// the grab's start and end as the focus leaving the window and coming back
// into it (modes NotifyGrab and NotifyUngrab). The focus never left: text
// from the input method goes on reaching the window.
TEST_F(X11InputMethod, AKeyTheWindowManagerTakesOnTheWindowLeavesItsInputMethodInPlace) {
#ifndef TVL_XIM_SERVER
  GTEST_SKIP() << "the test input method server was not built (libxcb-imdkit-dev)";
#else
  if (!StartServerForIm()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartIm());
  ASSERT_TRUE(StartWindowSystem(u"X11Keys"));
  KeyWindow kw;
  ASSERT_TRUE(kw.Open(d));
  ASSERT_TRUE(PumpUntil([&] { return !ImProperty("TVL_XIM_STYLE", 1).empty(); }));
  // The commit key, then a plain one: that comes back from the input method
  // after the text, or, with the window's keys no longer going through it,
  // straight after a commit key that typed nothing.
  const KeyCode plain = XKeysymToKeycode(d, XK_b);
  const std::string want = rtl::StringToUtf8(text + u"b");
  auto typedThroughIm = [&] {
    kw.typed.clear();
    for (KeyCode k : {key, plain}) {
      XTestFakeKeyEvent(d, k, True, 0);
      XTestFakeKeyEvent(d, k, False, 0);
    }
    XFlush(d);
    PumpUntil([&] { return kw.typed.find(u'b') != std::u16string::npos; });
    return rtl::StringToUtf8(kw.typed);
  };
  ASSERT_EQ(typedThroughIm(), want);

  const Window w = XOf(kw.h);
  const KeyCode bound = XKeysymToKeycode(d, XK_F6);
  XGrabKey(d, bound, AnyModifier, w, False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  XTestFakeKeyEvent(d, bound, True, 0);
  XTestFakeKeyEvent(d, bound, False, 0);
  XSync(d, False);
  XEvent e;
  ASSERT_TRUE(PumpUntil([&] { return XCheckTypedWindowEvent(d, w, KeyRelease, &e) == True; }))
      << "the manager's key was not the manager's";
  EXPECT_EQ(typedThroughIm(), want) << "text from the input method no longer reaches the window";
  EXPECT_EQ(GetActiveWindow(), kw.h);
#endif
}

INSTANTIATE_TEST_SUITE_P(Styles, X11InputMethod, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RootStyle" : "OverTheSpot"; });

// A cursor made by the program becomes an ARGB X cursor with its hot spot;
// the framework's split cursor is a different one.
TEST_F(X11, CustomCursorsAreShown) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  ASSERT_TRUE(StartWindowSystem(u"X11Keys"));
  int ev = 0, err = 0;
  if (!XFixesQueryExtension(d, &ev, &err)) GTEST_SKIP() << "no XFIXES";
  KeyWindow kw;
  ASSERT_TRUE(kw.Open(d));
  XTestFakeMotionEvent(d, -1, 60, 60, 0);
  XFlush(d);
  PumpUntil([] { return false; }, 200);

  // 3x2: opaque red, half-transparent white, clear; second row opaque black.
  gdi::HBITMAP colour = gdi::CreateBitmapFromSurface(std::make_unique<gdi::Surface>(3, 2, 32));
  std::uint32_t px[6] = {0xFFFF0000u, 0x80FFFFFFu, 0u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
  for (int i = 0; i < 6; ++i) gdi::GetBitmapSurface(colour)->Row32(i / 3)[i % 3] = px[i];
  ICONINFO ii;
  ii.fIcon = FALSE;
  ii.xHotspot = 1;
  ii.yHotspot = 1;
  ii.hbmColor = colour;
  ii.hbmMask = gdi::CreateBitmap(3, 2, 1, 1, nullptr);
  HCURSOR c = CreateIconIndirect(&ii);
  ASSERT_NE(c, nullptr);
  SetCursor(c);
  XFixesCursorImage* img = nullptr;
  EXPECT_TRUE(PumpUntil([&] {
    if (img) XFree(img);
    img = XFixesGetCursorImage(d);
    return img && img->width == 3 && img->height == 2;
  }));
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->xhot, 1);
  EXPECT_EQ(img->yhot, 1);
  std::vector<unsigned long> got(img->pixels, img->pixels + 6), want{0xFFFF0000ul, 0x80808080ul, 0ul,
                                                                     0xFF000000ul, 0xFF000000ul, 0xFF000000ul};
  for (auto& p : got) p &= 0xFFFFFFFFul;
  EXPECT_EQ(got, want);  // premultiplied
  XFree(img);
  img = nullptr;
  SetCursor(LoadCursorW(nullptr, IDC_HSPLIT));
  EXPECT_TRUE(PumpUntil([&] {
    if (img) XFree(img);
    img = XFixesGetCursorImage(d);
    return img && !(img->width == 3 && img->height == 2);
  }));
  if (img) XFree(img);
  DestroyCursor(c);
  gdi::DeleteObject(reinterpret_cast<gdi::HGDIOBJ>(colour));
  gdi::DeleteObject(reinterpret_cast<gdi::HGDIOBJ>(ii.hbmMask));
}

// A program of the window system whose X server goes away: without a
// handler of its own it ends at once with status 1; with one, the loss of
// each of its connections (the window system's and one of its own beside)
// is told to it once, and the window system goes on without its server, its
// window destroyed and the system shut down. No crash, no hang either way.
// It runs in a child so that its end is seen.
std::atomic<int> gLossesTold{0};

TEST_F(X11, AServerThatGoesAwayEndsTheProgramOrIsToldToItsHandler) {
  for (const bool handled : {false, true}) {
    SCOPED_TRACE(handled ? "a handler" : "no handler");
    testsupport::Xvfb server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(4);
      close(ready[0]);
      if (handled) SetDisplayLostHandler([] { ++gLossesTold; });
      if (!StartWindowSystem(u"X11Lost")) _exit(3);
      Display* own = handled ? XOpenDisplay(nullptr) : nullptr;
      if (handled) SurviveDisplayLoss(own);
      // Whether the first thing to meet the dead server is a read or a write is
      // a matter of timing; a write to a connection whose other end is gone
      // must come back as an error, never end the program by a signal.
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) _exit(5);
      close(pair[1]);
      if (write(pair[0], "x", 1) != -1 || errno != EPIPE) _exit(6);
      close(pair[0]);
      HWND w = CreateWindowExW(0, u"X11Lost", u"lost", WS_POPUP | WS_VISIBLE, 10, 10, 100, 80, nullptr, 0, nullptr);
      FlushWindows();
      [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
      if (!handled)
        for (;;) PumpUntil([] { return false; }, 1000);
      if (!PumpUntil([] { return gLossesTold.load() >= 1; }, testsupport::kEventWaitMs)) _exit(7);
      XSync(own, False);
      if (gLossesTold.load() != 2) _exit(8);
      PumpUntil([] { return false; }, 100);
      DestroyWindow(w);
      ShutdownWindowSystem();
      XCloseDisplay(own);
      _exit(gLossesTold.load() == 2 ? 0 : 9);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child did not start its window system";
    close(ready[0]);
    server.Stop();
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
    pid_t got = 0;
    while ((got = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (got != pid) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the program went on without its server";
    }
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, handled ? 0 : 1);
  }
}

// The window system leaves SIGPIPE to a host program that handles it: a
// handler installed before the display opens is kept, one left at the
// default becomes "ignored" (writes to a lost server then fail with EPIPE).
void CountPipe(int) {}

TEST_F(X11, OpeningTheDisplayKeepsTheHostsSigpipeHandler) {
  if (!StartServer()) GTEST_SKIP() << "Xvfb is not available";
  struct sigaction saved {};
  ASSERT_EQ(sigaction(SIGPIPE, nullptr, &saved), 0);
  struct Case {
    void (*before)(int);
    void (*after)(int);
    const char* name;
  } cases[] = {{&CountPipe, &CountPipe, "host's handler"}, {SIG_DFL, SIG_IGN, "default"}, {SIG_IGN, SIG_IGN, "ignored"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct sigaction set {};
    set.sa_handler = c.before;
    sigemptyset(&set.sa_mask);
    ASSERT_EQ(sigaction(SIGPIPE, &set, nullptr), 0);
    ASSERT_TRUE(InitWindowSystem(BackendKind::X11));
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGPIPE, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, c.after);
    ShutdownWindowSystem();
  }
  sigaction(SIGPIPE, &saved, nullptr);
}

}  // namespace
