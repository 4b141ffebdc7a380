// The preview panel of the real program on a private Xvfb with openbox
// (skips without them): a file of another shape than the one shown before,
// and a file without pictures, show on the panel's own background, not over
// what the previous file left there; and the window dragged beyond the
// screen's edge and back shows the whole picture again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

// The player's screen (client coordinates of the main window), 200 × 150.
constexpr int kScreenLeft = 8 + 521 + 8 + 30, kScreenTop = kQueueTop + kQueueH + kMargin + 28;
constexpr int kScreenW = 200, kScreenH = 150;

class MainFormPreviewX11Test : public ProgramX11Test {
 protected:
  MainFormPreviewX11Test() : ProgramX11Test("mainform-preview-x11", true) {}

  static bool Make(const std::string& args, const fs::path& out) {
    return testsupport::RunCommand(("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + out.string() +
                        "' >/dev/null 2>&1").c_str()) == 0;
  }
  // The screen's pixels in a rectangle of the player's screen.
  TPixels Screen(TProgram& app, int x, int y, int w, int h) {
    return app.Grab(app.X(kScreenLeft + x), app.Y(kScreenTop + y), w, h);
  }
  static bool All(const TPixels& p, unsigned long value) {
    for (unsigned long v : p)
      if (v != value) return false;
    return !p.empty();
  }
  void SelectRow(TProgram& app, int row) {
    app.Click(kQueueListLeft + 60, kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2);
  }
};

TEST_F(MainFormPreviewX11Test, AnotherShapeAndAFileWithoutPicturesShowOnTheScreensBackground) {
  // A wide red picture, a narrow green one (4:3 screen: the wide one leaves
  // bands above and below, the narrow one beside it) and silence.
  const fs::path wide = home / "wide.avi", narrow = home / "narrow.avi", silence = home / "silence.wav";
  ASSERT_TRUE(Make("-f lavfi -i color=c=red:size=320x120:rate=10:duration=1 -c:v mpeg4 -q:v 2", wide));
  ASSERT_TRUE(Make("-f lavfi -i color=c=0x00ff00:size=120x160:rate=10:duration=1 -c:v mpeg4 -q:v 2", narrow));
  ASSERT_TRUE(Make("-f lavfi -i anullsrc=r=22050:cl=mono -t 1 -c:a pcm_s16le", silence));
  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  ASSERT_TRUE(app.AddFile(narrow));
  ASSERT_TRUE(app.AddFile(silence));
  ASSERT_TRUE(app.AddFile(wide));
  app.ScreenMove(2, 2);

  // The wide file, selected by its adding: red across the middle, from edge
  // to edge.
  auto reddish = [](unsigned long v) { return ((v >> 16) & 0xFF) > 160 && ((v >> 8) & 0xFF) < 80; };
  auto greenish = [](unsigned long v) { return ((v >> 8) & 0xFF) > 160 && ((v >> 16) & 0xFF) < 80; };
  ASSERT_TRUE(WaitFor([&] {
    const TPixels p = Screen(app, 6, kScreenH / 2, 1, 1);
    return !p.empty() && reddish(p[0]);
  })) << "the wide file is not shown";
  app.Screenshot("mainform_x11_preview_wide.png");

  // The narrow file: green in the middle, the bands beside it black where
  // the wide picture was.
  SelectRow(app, 0);
  app.ScreenMove(2, 2);
  ASSERT_TRUE(WaitFor([&] {
    const TPixels p = Screen(app, kScreenW / 2, kScreenH / 2, 1, 1);
    return !p.empty() && greenish(p[0]);
  })) << "the narrow file is not shown";
  app.Screenshot("mainform_x11_preview_narrow.png");
  // 120 × 160 fitted into 200 × 150: 112 wide from x 44.
  EXPECT_TRUE(All(Screen(app, 4, 40, 36, 70), 0)) << "the left band keeps the previous picture";
  EXPECT_TRUE(All(Screen(app, 160, 40, 36, 70), 0)) << "the right band keeps the previous picture";

  // The window dragged by its caption until the screen lies beyond the
  // display's right edge, and back: the whole screen is drawn again,
  // picture and bands.
  int wx, wy, ww, wh;
  app.Geometry(app.MainWindow(), wx, wy, ww, wh);
  const int cx = wx + 300, cy = wy + 12;
  auto pointer = [&](const std::string& what) { Shell(app.Env() + "xdotool " + what); };
  pointer("mousemove " + std::to_string(cx) + " " + std::to_string(cy));
  Sleep(300);
  pointer("mousedown 1");
  Sleep(300);
  // The steps go on once the window follows the first one: the drag has
  // taken hold.
  pointer("mousemove " + std::to_string(cx + 50) + " " + std::to_string(cy));
  ASSERT_TRUE(WaitFor([&] {
    int mx, my, mw, mh;
    app.Geometry(app.MainWindow(), mx, my, mw, mh);
    return mx > wx;
  })) << "the window does not follow the drag";
  for (int d = 100; d <= 700; d += 50) {
    pointer("mousemove " + std::to_string(cx + d) + " " + std::to_string(cy));
    Sleep(60);
  }
  EXPECT_TRUE(WaitFor([&] {
    int mx, my, mw, mh;
    app.Geometry(app.MainWindow(), mx, my, mw, mh);
    return mx > wx + 300;
  })) << "the drag did not move the window";
  Sleep(300);
  for (int d = 650; d >= 0; d -= 50) {
    pointer("mousemove " + std::to_string(cx + d) + " " + std::to_string(cy));
    Sleep(60);
  }
  Sleep(300);
  pointer("mouseup 1");
  app.ScreenMove(2, 2);
  // Back where it stood (the drag's last step) before its client area is
  // taken again.
  EXPECT_TRUE(WaitFor([&] {
    int mx, my, mw, mh;
    app.Geometry(app.MainWindow(), mx, my, mw, mh);
    return std::abs(mx - wx) < 50 && std::abs(my - wy) < 50;
  })) << "the window did not come back where it stood";
  ASSERT_TRUE(app.Find());
  auto narrowShown = [&] {
    const TPixels picture = Screen(app, 48, 4, 104, kScreenH - 8);
    for (unsigned long v : picture)
      if (!greenish(v)) return false;
    return All(Screen(app, 4, 4, 36, kScreenH - 8), 0) && All(Screen(app, 160, 4, 36, kScreenH - 8), 0);
  };
  EXPECT_TRUE(WaitFor(narrowShown)) << "the screen uncovered again is not drawn as a whole";
  app.Screenshot("mainform_x11_preview_uncovered.png");

  // Back to the wide file, then the silent one: the whole screen is the
  // background (the sound display of silence draws nothing on it).
  SelectRow(app, 2);
  app.ScreenMove(2, 2);
  ASSERT_TRUE(WaitFor([&] {
    const TPixels p = Screen(app, 6, kScreenH / 2, 1, 1);
    return !p.empty() && reddish(p[0]);
  })) << "the wide file is not shown again";
  SelectRow(app, 1);
  app.ScreenMove(2, 2);
  EXPECT_TRUE(WaitFor([&] { return All(Screen(app, 4, 4, kScreenW - 8, kScreenH - 8), 0); }))
      << "the file without pictures shows over the previous picture";
  app.Screenshot("mainform_x11_preview_silence.png");
  ASSERT_TRUE(app.Terminate());
}

}  // namespace
