// The real program under openbox on a private Xvfb (skips without one), with
// overwriting on. Two windows convert into one folder, each a file of the
// same name: the second to start cannot have the name the first writes, and
// the name it takes instead is a fresh one, never the user's file of that
// name. A conversion stopped, or ended by closing the window, where a
// complete file of an earlier run stands at its name leaves that file as it
// was; what it wrote goes under the next free name, which the row shows.
// The screens are written as pictures (TVL_TEST_PICTURES, else the working
// folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class PickedNameX11Test : public ProgramX11Test {
 protected:
  PickedNameX11Test() : ProgramX11Test("mainform-picked-x11", true) {}
  void SetUp() override {
    ProgramX11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    in = home / "in";
    in2 = home / "in2";
    out = home / "out";
    for (const fs::path& d : {in, in2, out}) fs::create_directories(d);
    fs::create_directories(home / ".config" / "tavrel");
    // Overwriting on ("覆盖输出文件"), nothing done at the end of a queue.
    std::ofstream(home / ".config" / "tavrel" / "option.ini")
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string() << "\n";
  }
  std::uintmax_t PartialBytesIn(const fs::path& AFolder) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(AFolder))
      if (e.path().filename().string().ends_with(".part")) bytes += e.file_size(ec);
    return bytes;
  }
  // Overwriting on, the output folder AFolder.
  void OutputTo(const fs::path& AFolder) {
    std::ofstream(home / ".config" / "tavrel" / "option.ini", std::ios::trunc)
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << AFolder.string() << "\n";
  }
  static int RowY(int row) { return kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2; }
  fs::path in, in2, out;
};

TEST_F(PickedNameX11Test, TheNameASecondWindowTakesIsNoUsersFile) {
  ASSERT_TRUE(MakeMpeg4Clip(in / "long.avi", 40));
  ASSERT_TRUE(MakeMpeg4Clip(in2 / "long.avi", 2));
  // The user's own long_1.avi, another clip altogether.
  ASSERT_TRUE(MakeMpeg4Clip(out / "long_1.avi", 5, "testsrc2"));
  const std::string users = FileText(out / "long_1.avi");

  // Each window gets its file before the next one opens: the add dialogs
  // never meet.
  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  TProgram b(x, home);
  ASSERT_NE(b.Dpy(), nullptr);
  ASSERT_TRUE(b.Find(a.MainWindow(), 470, 560));
  ASSERT_TRUE(b.AddFile(in2 / "long.avi"));
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return PartialFilesIn(out); })) << "the first window did not start";
  b.Tool(tsStart);
  b.ScreenMove(1270, 10);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "long.avi") && fs::exists(out / "long_2.avi") && !PartialFilesIn(out); }))
      << "the two runs did not both end";
  Sleep(1500);
  a.Screenshot("mainform_x11_overwrite_two_windows_done.png");
  EXPECT_EQ(ProgramTitledWindows(x.Display()), 2) << "a run failed";
  EXPECT_TRUE(FileText(out / "long_1.avi") == users) << "the user's long_1.avi was replaced";
  EXPECT_LT(fs::file_size(out / "long_2.avi"), fs::file_size(out / "long.avi"));
  ASSERT_TRUE(b.Terminate());
  ASSERT_TRUE(a.Terminate());
}

// The run is paused before it is stopped or its window closed: a machine
// fast enough, or a test slowed enough by other work, would otherwise see the
// whole file converted before the stop or the close lands, and a complete run
// with overwriting on rightly replaces the earlier file. The close is made in
// a second start of the program, whose tool bar no earlier pause has touched.
TEST_F(PickedNameX11Test, AStopOrACloseKeepsTheCompleteEarlierFile) {
  ASSERT_TRUE(MakeMpeg4Clip(in / "long.avi", 90));
  // A complete output of an earlier run, at the row's name.
  ASSERT_TRUE(MakeMpeg4Clip(out / "long.avi", 6, "testsrc2"));
  const std::string earlier = FileText(out / "long.avi");
  auto earlierKept = [&] { return FileText(out / "long.avi") == earlier; };
  // Starts the row and pauses its run once it has written pictures (a run
  // stopped before it wrote any leaves nothing to keep).
  auto startAndPause = [&](TProgram& p) {
    p.Tool(tsStart);
    if (!WaitFor([&] { return PartialBytesIn(out) >= 256 * 1024; })) return false;
    p.Tool(tsPause);
    return true;
  };

  {
    TProgram a(x, home);
    ASSERT_NE(a.Dpy(), nullptr);
    ASSERT_TRUE(a.Find({}, 0, 0));
    ASSERT_TRUE(a.AddFile(in / "long.avi"));
    ASSERT_TRUE(startAndPause(a)) << "the run did not start";
    a.Tool(tsStop);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "long_1.avi") && !PartialFilesIn(out); }))
        << "the stopped run's file is not beside the earlier one";
    a.ScreenMove(1270, 10);
    Sleep(1500);
    a.Screenshot("mainform_x11_overwrite_stopped_row.png");
    EXPECT_TRUE(earlierKept()) << "the earlier complete file was replaced by the stopped run";
    EXPECT_EQ(ProgramTitledWindows(x.Display()), 1) << "a stop is no failure";
    ASSERT_TRUE(a.Terminate());
  }

  // Started again and the window closed while it converts.
  TProgram b(x, home);
  ASSERT_NE(b.Dpy(), nullptr);
  ASSERT_TRUE(b.Find({}, 0, 0));
  ASSERT_TRUE(b.AddFile(in / "long.avi"));
  ASSERT_TRUE(startAndPause(b)) << "the second run did not start";
  b.ScreenMove(1270, 10);
  Sleep(1500);
  b.Screenshot("mainform_x11_overwrite_before_close.png");
  ASSERT_TRUE(b.Close()) << "the window did not close";
  EXPECT_TRUE(earlierKept()) << "the earlier complete file was replaced on closing";
  EXPECT_TRUE(fs::exists(out / "long_2.avi"));
  EXPECT_FALSE(PartialFilesIn(out));
}

// A camera's card (FUSE exFAT), the output folder set to the card's own
// folder, overwriting on: the clip MVI_0002.AVI's output name MVI_0002.avi
// is, on the card, the clip itself. The row takes MVI_0002_1.avi as the
// clip is added, the run finishes, and the clip stays as it was.
TEST_F(PickedNameX11Test, ACardsClipIsNeverWrittenOverByItsOwnOutput) {
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path dcim = fs::path(card.Folder()) / "DCIM";
  fs::create_directories(dcim);
  ASSERT_TRUE(MakeMpeg4Clip(in / "camera.avi", 20));
  {
    std::ifstream from(in / "camera.avi", std::ios::binary);
    std::ofstream(dcim / "MVI_0002.AVI", std::ios::binary) << from.rdbuf();
  }
  const std::string clip = FileText(dcim / "MVI_0002.AVI");
  OutputTo(dcim);
  {
    TProgram a(x, home);
    ASSERT_NE(a.Dpy(), nullptr);
    ASSERT_TRUE(a.Find({}, 0, 0));
    ASSERT_TRUE(a.AddFile(dcim / "MVI_0002.AVI"));
    Sleep(1000);
    a.Screenshot("mainform_x11_card_added.png");
    a.Tool(tsStart);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dcim / "MVI_0002_1.avi") && !PartialFilesIn(dcim); }))
        << Shell("ls -a '" + dcim.string() + "'");
    a.ScreenMove(1270, 10);
    Sleep(1500);
    a.Screenshot("mainform_x11_card_done.png");
    EXPECT_EQ(ProgramTitledWindows(x.Display()), 1) << "the run failed";
    EXPECT_TRUE(FileText(dcim / "MVI_0002.AVI") == clip) << "the card's clip was written over";
    ASSERT_TRUE(a.Terminate());
  }
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dcim)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u) << Shell("ls -a '" + dcim.string() + "'");
}

// The user renames trip.avi's row to trip_2024 to replace their earlier
// trip_2024.avi (overwriting on): the name is the user's, digits or not.
// The start keeps it, and the run replaces that file; no trip.avi appears.
TEST_F(PickedNameX11Test, ANameTheUserTypedIsKeptAndReplacesTheirFile) {
  ASSERT_TRUE(MakeMpeg4Clip(in / "trip.avi", 6));
  ASSERT_TRUE(MakeMpeg4Clip(out / "trip_2024.avi", 2, "testsrc2"));
  const std::string earlier = FileText(out / "trip_2024.avi");
  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / "trip.avi"));
  auto light = [&] {
    const TPixels p = a.Grab(a.X(380), a.Y(RowY(0) - 4), 140, 9);
    const auto n = std::count_if(p.begin(), p.end(), [](unsigned long v) {
      return ((v >> 16) & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) > 0xC0 && (v & 0xFF) > 0xC0;
    });
    return p.empty() ? 0.0 : double(n) / double(p.size());
  };
  ASSERT_TRUE(WaitFor([&] { return light() < 0.5; })) << "the added row is not shown selected";
  ASSERT_TRUE(WaitFor([&] {
    Shell(a.Env() + "xdotool mousemove " + std::to_string(a.X(60)) + " " + std::to_string(a.Y(RowY(0))) +
          " click --repeat 2 --delay 80 1");
    return WaitFor([&] { return light() > 0.55; }, TProgram::kRetypeAfterMs);
  })) << "the double click opened no editor";
  ASSERT_TRUE(a.WaitForFocus(a.MainWindow()));
  Shell(a.Env() + "xdotool key ctrl+a type --delay 20 'trip_2024'");
  a.Keys("Return");
  Sleep(1000);
  a.Screenshot("mainform_x11_typed_name.png");
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return FileText(out / "trip_2024.avi") != earlier && !PartialFilesIn(out); }))
      << Shell("ls -a '" + out.string() + "'");
  a.ScreenMove(1270, 10);
  Sleep(1500);
  a.Screenshot("mainform_x11_typed_name_done.png");
  EXPECT_EQ(ProgramTitledWindows(x.Display()), 1) << "the run failed";
  EXPECT_FALSE(fs::exists(out / "trip.avi")) << "the typed name was overridden";
  EXPECT_FALSE(fs::exists(out / "trip_2024_1.avi"));
  ASSERT_TRUE(a.Terminate());
}

}  // namespace
