// The window tests' own tools: xdotool's commands started without a shell
// (split as the shell splits them, or left to the shell), and the pictures of
// the screen, read back by the ffmpeg command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/app/mainform/MainFormX11Util.h"
// Xlib after the test headers: its macros (None, Bool) clash with theirs.
#include <X11/Xlib.h>

namespace {

using namespace mainformx11;

TEST(WindowTestTools, XdoToolCommandsAreSplitAsTheShellSplitsThemOrLeftToIt) {
  const struct {
    const char* command;
    bool direct;
    std::vector<std::string> args, set;
    bool quiet;
  } cases[] = {
      {"DISPLAY=:7 xdotool mousemove 10 20 click 1", true, {"xdotool", "mousemove", "10", "20", "click", "1"},
       {"DISPLAY=:7"}, false},
      {"DISPLAY=:7 xdotool key --delay 60 alt+F4", true, {"xdotool", "key", "--delay", "60", "alt+F4"}, {"DISPLAY=:7"},
       false},
      {"DISPLAY=:12  xdotool  key ctrl+a type --delay 30 '旅行 一.avi'", true,
       {"xdotool", "key", "ctrl+a", "type", "--delay", "30", "旅行 一.avi"}, {"DISPLAY=:12"}, false},
      {"DISPLAY=:7 xdotool type 'a b'c''", true, {"xdotool", "type", "a bc"}, {"DISPLAY=:7"}, false},
      {"DISPLAY=:7 xdotool type ''", true, {"xdotool", "type", ""}, {"DISPLAY=:7"}, false},
      {"DISPLAY=:7 xdotool getactivewindow 2>/dev/null", true, {"xdotool", "getactivewindow"}, {"DISPLAY=:7"}, true},
      {"xdotool key Return", true, {"xdotool", "key", "Return"}, {}, false},
      // What the shell would do more with stays with the shell.
      {"DISPLAY=:7 xdotool type \"$HOME\"", false, {}, {}, false},
      {"DISPLAY=:7 xdotool key a; rm -rf x", false, {}, {}, false},
      {"DISPLAY=:7 xdotool search --name x | head -1", false, {}, {}, false},
      {"DISPLAY=:7 xdotool type 'unclosed", false, {}, {}, false},
      {"DISPLAY=:7 xdotool getactivewindow > out", false, {}, {}, false},
      {"DISPLAY=:7 xdotool type *", false, {}, {}, false},
      {"DISPLAY=:7 xprop -root", false, {}, {}, false},
      {"ffmpeg -i a.avi b.mp4", false, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::vector<std::string> args, set;
    bool quiet = true;
    ASSERT_EQ(SplitXdoTool(c.command, args, set, quiet), c.direct);
    if (!c.direct) continue;
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(set, c.set);
    EXPECT_EQ(quiet, c.quiet);
  }
}

// A picture of the screen holds the screen's pixels: a window of known
// colours on a private server, saved, then decoded by the command line.
TEST(WindowTestTools, APictureOfTheScreenHoldsItsPixels) {
  testsupport::Xvfb x;
  if (!x.Start("320x200x24")) GTEST_SKIP() << "Xvfb is not available";
  Display* d = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(d, nullptr);
  const Window root = DefaultRootWindow(d);
  const GC gc = XCreateGC(d, root, 0, nullptr);
  const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
  for (int i = 0; i < 4; ++i) {
    XSetForeground(d, gc, colours[i]);
    XFillRectangle(d, root, gc, 80 * i, 0, 80, 200);
  }
  XSetForeground(d, gc, 0xFFFFFF);
  XFillRectangle(d, root, gc, 0, 199, 320, 1);  // the last row, white
  XSync(d, False);
  const std::string path = testing::TempDir() + "screen-picture.png";
  ASSERT_TRUE(testsupport::SaveScreenPicture(d, path));
  XFreeGC(d, gc);
  XCloseDisplay(d);
  const std::string raw = testsupport::RunShell("ffmpeg -nostdin -v error -i '" + path +
                                                "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
  ASSERT_EQ(raw.size(), 320u * 200u * 3u);
  auto pixel = [&](int px, int py) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(raw.data()) + (py * 320 + px) * 3;
    return (unsigned long)(p[0]) << 16 | (unsigned long)(p[1]) << 8 | p[2];
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pixel(80 * i, 0), colours[i]) << i;
    EXPECT_EQ(pixel(80 * i + 79, 198), colours[i]) << i;
  }
  EXPECT_EQ(pixel(0, 199), 0xFFFFFFul);
  EXPECT_EQ(pixel(319, 199), 0xFFFFFFul);
  std::remove(path.c_str());
}

}  // namespace
