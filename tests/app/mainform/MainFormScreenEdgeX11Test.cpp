// The real program on a private Xvfb, bare and under every family of window
// manager (skips without them): "选项" opened over a main window near an
// edge of the screen lies wholly inside the work area, and over a main
// window in the middle is centred on it exactly; Alt+F4 closes the main
// window during a run into a card that has stopped answering, while it
// still does not answer. The screens are written as pictures
// (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class ScreenEdgeX11Test : public ProgramX11Test, public ::testing::WithParamInterface<testsupport::TDesktop> {
 protected:
  ScreenEdgeX11Test() : ProgramX11Test("mainform-edge-x11", GetParam()) {}
  std::string Shot(const std::string& name) const {
    return "mainform_x11_" + name + "_" + testsupport::DesktopName(GetParam()) + ".png";
  }
  // The work area the window manager names (_NET_WORKAREA), else the screen.
  static void WorkArea(Display* d, int& x, int& y, int& w, int& h) {
    x = 0, y = 0, w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    Atom type;
    int format = 0;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 4 && format == 32) {
      const long* v = reinterpret_cast<long*>(data);
      x = int(v[0]), y = int(v[1]), w = int(v[2]), h = int(v[3]);
    }
    if (data) XFree(data);
  }
};

INSTANTIATE_TEST_SUITE_P(WindowManager, ScreenEdgeX11Test, ::testing::ValuesIn(testsupport::kEveryDesktop),
                         [](const auto& info) { return std::string(testsupport::DesktopName(info.param)); });

// The main window where the user left it (its top left on the 1280 x 1024
// screen; its 选项 button stays on the screen), and 选项 opened over it.
TEST_P(ScreenEdgeX11Test, OptionsOpenWhollyInsideTheWorkArea) {
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  const struct {
    const char* name;
    int x, y;
    bool edge;  // near an edge: the dialog centred on the window would leave the screen
  } places[] = {
      {"middle", 230, 200, false},
      {"bottom_right", 1280 - 600, 1024 - 150, true},
      {"right", 1280 - 600, 300, true},
      {"beyond_the_left", -300, 250, true},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    // Moved as the user or another program moves it, and found there (or
    // where the window manager put it instead: icewm keeps a window's left
    // edge on the screen).
    int mx, my, mw, mh;
    app.Geometry(app.MainWindow(), mx, my, mw, mh);
    const int fromX = mx, fromY = my;
    Shell(app.Env() + "xdotool windowmove -- " + app.MainWindow() + " " + std::to_string(place.x) + " " +
          std::to_string(place.y));
    ASSERT_TRUE(WaitFor([&] {
      app.Geometry(app.MainWindow(), mx, my, mw, mh);
      return (mx == place.x && my == place.y) || mx != fromX || my != fromY;
    })) << "the main window did not move";
    ASSERT_TRUE(app.Find());
    app.Geometry(app.MainWindow(), mx, my, mw, mh);
    app.Tool(tsOptions);
    const std::string dlg = app.WaitForWindow("选项");
    ASSERT_FALSE(dlg.empty()) << "选项 did not open";
    ASSERT_TRUE(app.WaitForFocus(dlg));
    Sleep(500);
    int dx, dy, dw, dh;
    app.Geometry(dlg, dx, dy, dw, dh);
    int ax, ay, aw, ah;
    WorkArea(app.Dpy(), ax, ay, aw, ah);
    if (place.edge) app.Screenshot(Shot(std::string("options_") + place.name));
    if (!place.edge) {
      EXPECT_EQ(dx, mx + (mw - dw) / 2) << "not centred on the main window";
      EXPECT_EQ(dy, my + (mh - dh) / 2) << "not centred on the main window";
    }
    EXPECT_GE(dx, ax);
    EXPECT_GE(dy, ay);
    EXPECT_LE(dx + dw, ax + aw) << "its right " << dx + dw - (ax + aw) << " pixels beyond the work area";
    EXPECT_LE(dy + dh, ay + ah) << "its bottom " << dy + dh - (ay + ah) << " rows beyond the work area";
    ASSERT_TRUE(app.KeysTo(dlg, "Escape"));
    ASSERT_TRUE(app.WaitForWindowGone("选项"));
  }
}

// A run converts into a card that then stops answering (its FUSE daemon
// stopped); Alt+F4 in the main window closes it while the card still does
// not answer. The program ends once the card answers again.
TEST_P(ScreenEdgeX11Test, AltF4ClosesWhileTheRunsCardDoesNotAnswer) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "long.avi", 40));
  fs::create_directories(home / ".config" / "tavrel");
  std::ofstream(home / ".config" / "tavrel" / "option.ini", std::ios::trunc)
      << "[Options]\nAfter_Done=3\n[OutPath]\nOutPath=" << card.Folder() << "\n";
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find({}, 0, 0));
  ASSERT_TRUE(app.AddFile(in / "long.avi"));
  app.Tool(tsStart);
  // The output in progress, under its part name beside the target.
  auto partBytes = [&] {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(card.Folder(), ec))
      if (e.path().filename().string().ends_with(".part")) bytes += e.file_size(ec);
    return bytes;
  };
  ASSERT_TRUE(WaitFor([&] { return partBytes() >= 256 * 1024; })) << "the run did not start";
  ASSERT_TRUE(card.Hang());
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  const auto asked = std::chrono::steady_clock::now();
  app.Keys("alt+F4");
  const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
  RecordProperty("close_seconds",
                 std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count()));
  app.Screenshot(Shot("alt_f4_while_the_card_hangs"));
  EXPECT_TRUE(gone) << "Alt+F4 did not close the window while the card does not answer";
  card.Resume();
  EXPECT_TRUE(app.Exited(testsupport::kEventWaitMs));
}

}  // namespace
