// The converter converting, as a new user runs it on a private Xvfb (skips
// without one): two clips added through "添加一个文件", a category and a
// format picked for the selected row, "开始" pressed; the outputs appear in
// the output folder, ffprobe reads each row's codecs, picture size and
// duration, and the end of the queue opens the output folder. Then a longer
// clip is paused, resumed and stopped, which leaves a shorter playable file.
// Last, the options dialog: a thread count chosen and confirmed is in
// option.ini, and after the program is closed and started again the dialog
// shows it. Screenshots go to the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/Xvfb.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

std::string Probe(const fs::path& file, const std::string& entries, const std::string& stream = "") {
  return Shell("ffprobe -v error " + (stream.empty() ? "" : "-select_streams " + stream + " ") + "-show_entries " +
               entries + " -of csv=p=0 '" + file.string() + "' 2>/dev/null");
}

double Duration(const fs::path& file) {
  const std::string d = Probe(file, "format=duration");
  return d.empty() || d == "N/A" ? -1 : std::atof(d.c_str());
}

bool MakeClip(const fs::path& path, const std::string& size, int seconds) {
  const std::string s = std::to_string(seconds);
  return testsupport::RunCommand(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=" + size +
                      ":rate=25:duration=" + s + " -f lavfi -i sine=duration=" + s +
                      " -c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + path.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// A private Xvfb, xdotool and a home folder of the test's own.
class RunX11Test : public ProgramX11Test {
 protected:
  RunX11Test() : ProgramX11Test("mainform-run-x11") {}
};

// An office picker of the main window: a click on its face at client (X, Y)
// drops its list (below it, or above it where the screen ends), a click on
// the list's row Index picks that item. Shot: a screenshot of the open list.
bool PickFromList(TProgram& app, int X, int Y, int RowH, int Index, const std::string& Shot) {
  TPlaced list;
  if (!app.OpenPopup([&] { app.Click(X, Y); }, &list)) return false;
  Sleep(400);  // for the picture only: the list painted
  app.Screenshot(Shot);
  app.ScreenClick(list.X + list.W / 2, list.Y + 2 + Index * RowH + RowH / 2);
  return WaitFor([&] {
    for (const TPlaced& w : app.Shown())
      if (w.Id == list.Id) return false;
    return true;
  });
}

TEST_F(RunX11Test, ConvertsTwoClipsInTheirPickedFormatsThenPausesResumesAndStopsALongOne) {
  // One folder per clip: the open dialog is driven by typing a folder and a name.
  const fs::path first = home / "片段一" / "第一段.avi", second = home / "片段二" / "second clip.avi",
                 longClip = home / "片段三" / "long clip.avi";
  for (const fs::path& p : {first, second, longClip}) fs::create_directories(p.parent_path());
  ASSERT_TRUE(MakeClip(first, "320x240", 3));
  ASSERT_TRUE(MakeClip(second, "640x480", 12));
  ASSERT_TRUE(MakeClip(longClip, "1280x720", 60));
  const fs::path out = home / "Tavrel视频软件" / "输出";
  TProgram app(x, home);
  ASSERT_TRUE(app.Find());
  ASSERT_TRUE(app.AddFile(first));
  ASSERT_TRUE(app.AddFile(second));
  Sleep(300);
  app.Screenshot("mainform_x11_two_added.png");
  // The second row, selected after its addition, takes "MP4视频" and in it
  // "MP4 AVC视频(*.mp4)" (H.264 and AAC; its pickers show "保持原分辨率", so
  // the source's size); the first keeps the first profile of "Android视频"
  // (MPEG-4 and MP3 at the source's size).
  ASSERT_TRUE(PickFromList(app, kCategoryLeft + kCategoryW / 2, kPickerTop + kPickerH / 2, kCategoryRowH, 2,
                           "mainform_x11_category_list.png"));
  ASSERT_TRUE(PickFromList(app, kFormatLeft + kFormatW / 2, kPickerTop + kPickerH / 2, kFormatRowH, 3,
                           "mainform_x11_format_list.png"));
  Sleep(500);
  app.Screenshot("mainform_x11_picked.png");
  app.Tool(tsStart);
  Sleep(1500);
  app.Screenshot("mainform_x11_started.png");
  // Both outputs appear and complete; the end of the queue then opens the
  // output folder ("自动打开输出文件夹", checked on a first start).
  const fs::path firstOut = out / "第一段.avi", secondOut = out / "second clip.mp4";
  ASSERT_TRUE(WaitFor([&] { return fs::exists(firstOut) && fs::exists(secondOut); }))
      << "outputs: " << Shell("ls '" + out.string() + "'");
  ASSERT_TRUE(WaitFor([&] { return Duration(firstOut) > 2.7 && Duration(secondOut) > 11.5; }));
  EXPECT_TRUE(WaitFor([&] { return app.Opened().find("输出") != std::string::npos; }));
  Sleep(500);
  app.Screenshot("mainform_x11_done.png");
  EXPECT_EQ(app.Opened(), out.string() + "\n");
  EXPECT_NEAR(Duration(firstOut), 3.0, 0.3);
  EXPECT_EQ(Probe(firstOut, "stream=codec_name", "v:0"), "mpeg4");
  EXPECT_EQ(Probe(firstOut, "stream=codec_name", "a:0"), "mp3");
  EXPECT_EQ(Probe(firstOut, "stream=width,height", "v:0"), "320,240");
  EXPECT_NEAR(Duration(secondOut), 12.0, 0.3);
  EXPECT_EQ(Probe(secondOut, "stream=codec_name", "v:0"), "h264");
  EXPECT_EQ(Probe(secondOut, "stream=codec_name", "a:0"), "aac");
  EXPECT_EQ(Probe(secondOut, "stream=width,height", "v:0"), "640,480");

  // "清空", then a long clip, which takes the format still picked: pause,
  // resume (the same place), stop.
  app.Tool(tsClear);
  ASSERT_TRUE(app.AddFile(longClip));
  Sleep(300);
  app.Screenshot("mainform_x11_long_added.png");
  const fs::path longOut = out / "long clip.mp4";
  // Until it ends, the conversion writes a visible partial file beside its
  // output.
  auto written = [&]() -> std::uintmax_t {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec)) {
      const std::string name = e.path().filename().string();
      if (name == "long clip.mp4.part")
        return fs::file_size(e.path(), ec);
    }
    return fs::exists(longOut, ec) ? fs::file_size(longOut, ec) : 0;
  };
  app.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return written() > 200000; }));
  EXPECT_FALSE(fs::exists(longOut)) << "the output appears when its conversion ends";
  app.Screenshot("mainform_x11_converting.png");
  // The pause taken shows as the resume button in the pause button's place
  // (the pointer off it); the conversion then stops once the output stands
  // still, and it keeps standing.
  const int pauseL = kToolSlotLeft + tsPause * kToolSlotW, pauseT = kToolBarTop + kToolButtonTop;
  ASSERT_TRUE(app.WaitForRegionChange(pauseL, pauseT, kToolButtonW, kToolButtonH, [&] {
    app.Tool(tsPause);
    app.ScreenMove(2, 2);
  })) << "the pause was not taken";
  std::uintmax_t pausedSize = 0;
  ASSERT_TRUE(WaitFor([&] {
    const auto before = written();
    Sleep(800);
    return (pausedSize = written()) == before;
  })) << "the output still grows after the pause";
  Sleep(800);
  EXPECT_EQ(written(), pausedSize);
  app.Screenshot("mainform_x11_paused.png");
  app.Tool(tsPause);  // "继续" in the same place
  EXPECT_TRUE(WaitFor([&] { return written() > pausedSize; }));
  app.Tool(tsStop);
  ASSERT_TRUE(WaitFor([&] { return Duration(longOut) > 0; }));
  Sleep(500);
  app.Screenshot("mainform_x11_stopped.png");
  const double d = Duration(longOut);
  EXPECT_GT(d, 0.0);
  EXPECT_LT(d, 59.0);
  EXPECT_EQ(Probe(longOut, "stream=codec_name", "v:0"), "h264");
  EXPECT_EQ(Probe(longOut, "stream=width,height", "v:0"), "1280,720");
}

// "选项" → the thread-count box set to 4 by keys → "确定": option.ini holds
// it at once; "文件" → "退出" ends the program; started again, "功能" →
// "转换设置" shows 4 in the dialog, and "确定" there keeps it.
TEST_F(RunX11Test, OptionsDialogKeepsTheThreadCountAcrossARestart) {
  TPixels chosen;
  auto threadsFace = [&](TProgram& app, int ox, int oy) {
    return app.Grab(ox + kOptionsThreadsLeft, oy + kOptionsThreadsTop, kOptionsThreadsW, kOptionsThreadsH);
  };
  auto openOptions = [&](TProgram& app, int& ox, int& oy, bool byMenu = false) {
    if (byMenu) {
      // The menu opens with its first item, "转换设置", chosen.
      if (!app.OpenPopup([&] { app.Click(kMenuToolsX, kMenuBarItemY); })) return false;
      app.Keys("Return");
    } else {
      app.Tool(tsOptions);
    }
    const std::string dlg = app.WaitForWindow("选项");
    if (dlg.empty()) return false;
    app.DialogOrigin(dlg, kOptionsClientW, kOptionsClientH, ox, oy);
    // Drawn once its thread-count box shows more than one colour.
    return WaitFor([&] {
      const TPixels face = threadsFace(app, ox, oy);
      return std::any_of(face.begin(), face.end(), [&](unsigned long p) { return p != face.front(); });
    });
  };
  auto ok = [&](TProgram& app, int ox, int oy) {
    app.ScreenClick(ox + kOptionsOkLeft + kOptionsButtonW / 2, oy + kOptionsButtonTop + kOptionsButtonH / 2);
    return app.WaitForWindowGone("选项");
  };
  fs::path ini;
  {
    TProgram app(x, home);
    ini = app.IniFile();
    ASSERT_TRUE(app.Find());
    // A first start wrote the options' defaults.
    EXPECT_TRUE(WaitFor([&] { return FileText(ini).find("Thread_Count=0") != std::string::npos; }))
        << FileText(ini);
    int ox, oy;
    ASSERT_TRUE(openOptions(app, ox, oy));
    app.Screenshot("mainform_x11_options_opened.png");
    const TPixels one = threadsFace(app, ox, oy);
    // A click drops the list and focuses the box; three Downs and Return choose "4".
    ASSERT_TRUE(app.OpenPopup([&] {
      app.ScreenClick(ox + kOptionsThreadsLeft + kOptionsThreadsW / 2, oy + kOptionsThreadsTop + kOptionsThreadsH / 2);
    }));
    app.Screenshot("mainform_x11_options_list.png");
    app.Keys("Down Down Down Return");
    // The pointer off the box, as it is when the dialog opens again; the
    // face then settles on the chosen count.
    app.ScreenMove(ox + kOptionsClientW / 2, oy + kOptionsClientH - 8);
    // Settled: the same before and after the window's thread has taken
    // every event sent before and drawn what they changed (two pings it
    // answered once idle).
    Time pingTime = 100;
    EXPECT_TRUE(WaitFor([&] {
      const TPixels a = threadsFace(app, ox, oy);
      const Window main = Window(std::stoul(app.MainWindow()));
      for (int i = 0; i < 2; ++i) PingAnswered(app.Dpy(), main, ++pingTime, testsupport::kEventWaitMs);
      chosen = threadsFace(app, ox, oy);
      return a == chosen && chosen != one;
    })) << "the box does not show a new count";
    app.Screenshot("mainform_x11_options_four.png");
    ASSERT_TRUE(ok(app, ox, oy));
    // Written beside the window, once its disk has taken it.
    EXPECT_TRUE(WaitFor([&] { return FileText(ini).find("Thread_Count=4") != std::string::npos; }))
        << FileText(ini);
    // "文件" → "退出" (its last item) ends the program.
    ASSERT_TRUE(app.OpenPopup([&] { app.Click(kMenuFileX, kMenuBarItemY); }));
    app.Keys("Up Return");
    ASSERT_TRUE(app.Exited(testsupport::kEventWaitMs));
  }
  {
    TProgram app(x, home);
    ASSERT_TRUE(app.Find());
    int ox, oy;
    ASSERT_TRUE(openOptions(app, ox, oy, true));
    app.ScreenMove(ox + kOptionsClientW / 2, oy + kOptionsClientH - 8);
    EXPECT_TRUE(WaitFor([&] { return threadsFace(app, ox, oy) == chosen; }))
        << "the reopened dialog does not show the chosen count";
    app.Screenshot("mainform_x11_options_reopened.png");
    ASSERT_TRUE(ok(app, ox, oy));
    EXPECT_NE(FileText(ini).find("Thread_Count=4"), std::string::npos) << FileText(ini);
    EXPECT_TRUE(app.Close());
  }
}

}  // namespace
