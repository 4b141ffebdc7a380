// The live preview of two conversions on a real X server, under a window
// manager (each family) and without one. The preview is a managed utility
// window kept above the others; under a window manager it frames it and its
// close (_NET_CLOSE_WINDOW, as its close button and Alt+F4 send) reaches the
// window, without one the close box of the drawn caption does. Either close
// ends that conversion's previews for the rest of its run: the conversion
// ends whole, and the other conversion's preview stays. Skips without Xvfb.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/FFmpegVCL.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Backend.h"
#include "platform/win/WinApi.h"
#include "tests/engine/TranscodeTestUtils.h"
#include "tests/player/PlayerTestUtils.h"
#include "tests/player/PlayerX11Util.h"
#include "tests/support/Wait.h"
#include "tests/support/WindowManager.h"
#include "tests/support/Xvfb.h"

// Last: Xlib's macros (None, Status...) clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include "tests/support/ChildProcess.h"

using namespace engine;

namespace {

using Clock = std::chrono::steady_clock;

using playertest::PumpUntil;

// The preview windows shown now.
std::vector<win::HWND> PreviewWindows() {
  std::vector<win::HWND> found;
  for (win::HWND h = win::GetTopWindow(nullptr); h; h = win::GetWindow(h, win::GW_HWNDNEXT)) {
    char16_t name[64] = {};
    win::GetClassNameW(h, name, 64);
    if (rtl::String(name) == u"TPreviewer" && win::IsWindowVisible(h)) found.push_back(h);
  }
  return found;
}

class PreviewerX11 : public ::testing::TestWithParam<testsupport::TDesktop> {
 protected:
  void SetUp() override {
    if (!xvfb_.Start("1280x1024x24")) GTEST_SKIP() << "Xvfb is not available";
    if (!wm_.Start(xvfb_.Display(), GetParam()))
      GTEST_SKIP() << testsupport::DesktopName(GetParam()) << " is not available";
    rtl::InitMainThread();
    playertest::LoadPlayerLibraries();
    ::setenv("DISPLAY", xvfb_.Display().c_str(), 1);
    d_ = XOpenDisplay(xvfb_.Display().c_str());
    ASSERT_NE(d_, nullptr);
    ASSERT_TRUE(win::InitWindowSystem(win::BackendKind::X11));
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvl-previewx11-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    win::ShutdownWindowSystem();
    if (d_) XCloseDisplay(d_);
    playertest::UseHeadlessSDL();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // The first items of a 32-bit property of `w` (empty when it has none).
  std::vector<long> Property(Window w, const char* name) {
    std::vector<long> values;
    Atom type;
    int format = 0;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, w, XInternAtom(d_, name, False), 0, 64, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data && format == 32) {
      auto* v = reinterpret_cast<long*>(data);
      values.assign(v, v + n);
    }
    if (data) XFree(data);
    return values;
  }
  bool HasAtom(Window w, const char* name, const char* atom) {
    const std::vector<long> values = Property(w, name);
    return std::find(values.begin(), values.end(), long(XInternAtom(d_, atom, False))) != values.end();
  }
  Window ParentOf(Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d_, w, &root, &parent, &kids, &n)) return 0;
    if (kids) XFree(kids);
    return parent;
  }
  // What the window manager does on its close button, Alt+F4 or a pager's close.
  void CloseByWindowManager(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d_, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2;  // a pager or task bar
    XSendEvent(d_, DefaultRootWindow(d_), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d_);
  }
  // A user's click on the drawn caption's close box (its middle: frame 3,
  // two pixels in, a 15-pixel square at the caption's right end).
  void ClickCloseBox(win::HWND h) {
    win::RECT r{};
    win::GetWindowRect(h, &r);
    const int x = r.Right - 3 - 2 - 8, y = r.Top + 3 + 2 + 7;
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }

  testsupport::Xvfb xvfb_;
  testsupport::WindowManager wm_;
  Display* d_ = nullptr;
  std::string dir_;
};

INSTANTIATE_TEST_SUITE_P(WindowManager, PreviewerX11, ::testing::ValuesIn(testsupport::kEveryDesktop),
                         [](const auto& info) {
                           return info.param == testsupport::TDesktop::Bare ? std::string("none")
                                                                             : testsupport::DesktopName(info.param);
                         });

TEST_P(PreviewerX11, ClosingOnePreviewEndsItsPreviewsOnlyAndItsConversionEndsWhole) {
  const bool underWm = GetParam() != testsupport::TDesktop::Bare;
  // Four seconds of pictures at their real pace: long enough for both
  // previews to be looked at and one closed while both conversions run.
  const std::string in = dir_ + "/clip.mkv";
  const std::string make = "ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=320x240:rate=25:duration=4 "
                           "-c:v mpeg4 -q:v 5 -g 10 -bf 0 -pix_fmt yuv420p '" + in + "' </dev/null >/dev/null 2>&1";
  ASSERT_EQ(testsupport::RunCommand(make.c_str()), 0);
  const int inputFrames = transcodetest::CountFrames(in, "v");
  ASSERT_EQ(inputFrames, 100);

  TFFmpegVCL vcl(nullptr);
  std::atomic<int> ended{0}, finishedWhole{0};
  std::atomic<bool> done{false};
  vcl.OnTerminate = [&](rtl::TObject*, const TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex == -1) {
      done = true;
      return;
    }
    ++ended;
    if (AInfo.Finished && !AInfo.Exception) ++finishedWhole;
  };
  vcl.SetPreview(true);
  std::vector<std::string> outs;
  for (int i = 0; i < 2; ++i) {
    const int task = vcl.AddTask(rtl::S(in));
    ASSERT_GE(task, 0);
    TOutputOptions opts;
    opts.VideoCodec = u"mpeg4";
    opts.ExtOptions = u"re=1";
    outs.push_back(dir_ + "/out" + std::to_string(i) + ".avi");
    ASSERT_TRUE(vcl.SetOutputFile(task, rtl::S(outs.back()), &opts)) << rtl::U8(vcl.LastErrMsg());
  }
  vcl.Start(2);
  ASSERT_TRUE(PumpUntil([] { return PreviewWindows().size() == 2; }));
  const win::HWND closed = PreviewWindows()[0], kept = PreviewWindows()[1];
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(d_, Window(win::GetNativeWindowId(closed)), &a) && a.map_state == IsViewable &&
           XGetWindowAttributes(d_, Window(win::GetNativeWindowId(kept)), &a) && a.map_state == IsViewable;
  }));

  // Managed, a utility window above the others, the picture filling its
  // client area; framed by the window manager when there is one, else by
  // its own caption.
  for (win::HWND h : {closed, kept}) {
    const Window x = Window(win::GetNativeWindowId(h));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d_, x, &a));
    EXPECT_FALSE(a.override_redirect);
    EXPECT_TRUE(HasAtom(x, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY"));
    EXPECT_TRUE(HasAtom(x, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE"));
    win::RECT client{}, window{};
    win::GetClientRect(h, &client);
    win::GetWindowRect(h, &window);
    EXPECT_EQ(client.Width(), 320);
    EXPECT_EQ(client.Height(), 240);
    if (underWm) {
      EXPECT_NE(ParentOf(x), DefaultRootWindow(d_)) << "reparented into the window manager's frame";
      const std::vector<long> motif = Property(x, "_MOTIF_WM_HINTS");
      EXPECT_TRUE(motif.empty() || !(motif[0] & 2)) << "decorations left to the window manager";
      EXPECT_EQ(window.Width(), 320) << "no frame of its own inside the manager's";
      const std::vector<long> extents = Property(x, "_NET_FRAME_EXTENTS");
      ASSERT_EQ(extents.size(), 4u);
      EXPECT_GT(extents[2], 0) << "a title bar";
      // Of the picture's size, which the manager offers no resizing of, and
      // shown without taking the focus from the window the user works in.
      XSizeHints hints{};
      long supplied = 0;
      ASSERT_TRUE(XGetWMNormalHints(d_, x, &hints, &supplied));
      EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
      EXPECT_EQ(hints.min_width, 320);
      EXPECT_EQ(hints.max_height, 240);
      EXPECT_EQ(Property(x, "_NET_WM_USER_TIME"), std::vector<long>{0});
    } else {
      EXPECT_EQ(window.Width(), 320 + 6);
      EXPECT_EQ(window.Height(), 240 + 6 + 19) << "its own caption";
    }
  }

  const std::string keptCaption = rtl::U8(win::GetWindowText(kept));
  if (underWm)
    CloseByWindowManager(Window(win::GetNativeWindowId(closed)));
  else
    ClickCloseBox(closed);
  ASSERT_TRUE(PumpUntil([&] { return !win::IsWindow(closed); }));
  EXPECT_EQ(ended.load(), 0) << "closed by the user, not by the end of its conversion";
  EXPECT_TRUE(win::IsWindowVisible(kept)) << "the other conversion keeps its preview";

  // To the end of both conversions: no preview of the closed one comes back,
  // the other one's goes on being drawn.
  std::set<win::HWND> seen;
  bool keptMoved = false;
  ASSERT_TRUE(PumpUntil([&] {
    for (win::HWND h : PreviewWindows()) seen.insert(h);
    if (win::IsWindow(kept) && rtl::U8(win::GetWindowText(kept)) != keptCaption) keptMoved = true;
    return done.load();
  }));
  EXPECT_EQ(seen, std::set<win::HWND>{kept});
  EXPECT_TRUE(keptMoved);
  EXPECT_EQ(finishedWhole.load(), 2);
  for (const std::string& out : outs) EXPECT_EQ(transcodetest::CountFrames(out, "v"), inputFrames) << out;
  PumpUntil([] { return PreviewWindows().empty(); });
  EXPECT_TRUE(PreviewWindows().empty()) << "each conversion's window goes with its end";
}

}  // namespace
