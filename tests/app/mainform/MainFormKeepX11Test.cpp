// The real program under openbox on a private Xvfb (skips without one): two
// windows of the program convert into one folder with overwriting off, each
// a file of the same name: the second to start takes the next name, since
// the first's is being written, and both files are kept. A file copied to a
// row's name while it converts stays; the finished file is kept under the
// next free name, the row marked and the message saying where; a further run
// takes the next name again and every file stays as it was. The screens are written as pictures
// (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class KeepX11Test : public ProgramX11Test {
 protected:
  KeepX11Test() : ProgramX11Test("mainform-keep-x11", true) {}
};

TEST_F(KeepX11Test, TwoWindowsConvertingIntoOneFolderKeepBothFiles) {
  const fs::path in = home / "in", in2 = home / "in2", out = home / "out";
  for (const fs::path& d : {in, in2, out}) fs::create_directories(d);
  const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=";
  ASSERT_EQ(testsupport::RunCommand((make + "40 -c:v mpeg4 -q:v 2 '" + (in / "long.avi").string() + "' >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(testsupport::RunCommand((make + "2 -c:v mpeg4 '" + (in2 / "long.avi").string() + "' >/dev/null 2>&1").c_str()), 0);
  fs::create_directories(home / ".config" / "tavrel");
  // Overwriting off ("自动重命名输出文件"), nothing done at the end of a queue.
  std::ofstream(home / ".config" / "tavrel" / "option.ini")
      << "[Options]\nOverwrite_File=1\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string() << "\n";

  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  TProgram b(x, home);
  ASSERT_NE(b.Dpy(), nullptr);
  ASSERT_TRUE(b.Find(a.MainWindow(), 470, 560));
  ASSERT_TRUE(b.AddFile(in2 / "long.avi"));
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  a.ScreenMove(1270, 10);
  Sleep(700);
  a.Screenshot("mainform_x11_two_windows_queued.png");

  // The long one first, then the short one: the long one's name is being
  // written, so the short one's row takes the next name at its start.
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return PartialFilesIn(out); })) << "the first window did not start";
  b.Tool(tsStart);
  b.ScreenMove(1270, 10);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "long.avi") && fs::exists(out / "long_1.avi") && !PartialFilesIn(out); }))
      << "the two runs did not both end";
  Sleep(1500);
  a.Screenshot("mainform_x11_two_windows_done.png");
  // The main windows bear the program's title, and so does a failed run's message.
  auto titled = [&] { return ProgramTitledWindows(x.Display()); };
  EXPECT_EQ(titled(), 2) << "a run failed";
  const auto longSize = fs::file_size(out / "long.avi"), shortSize = fs::file_size(out / "long_1.avi");
  EXPECT_LT(shortSize, longSize);
  ASSERT_TRUE(b.Terminate());

  // The long one again, queued anew ("long_2.avi"); a copy lands on that
  // name while it converts.
  a.Tool(tsClear);
  Sleep(500);
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  a.Tool(tsStart);
  a.ScreenMove(1270, 10);
  ASSERT_TRUE(WaitFor([&] { return PartialFilesIn(out); })) << "the second run did not start";
  fs::copy_file(in2 / "long.avi", out / "long_2.avi");
  const bool told = WaitFor([&] { return titled() >= 2; });
  Sleep(1000);
  a.Screenshot("mainform_x11_kept_file_message.png");
  ASSERT_TRUE(told) << "no message for the row whose name was taken";
  EXPECT_EQ(FileText(out / "long_2.avi"), FileText(in2 / "long.avi"));
  ASSERT_TRUE(fs::exists(out / "long_2_1.avi"));
  const auto keptSize = fs::file_size(out / "long_2_1.avi");
  EXPECT_EQ(keptSize, longSize);
  ASSERT_TRUE(a.KeysTo(a.OtherTitledWindow(a.MainWindow()), "Return"));
  ASSERT_TRUE(WaitFor([&] { return titled() == 1; }));
  a.ScreenMove(1270, 10);
  Sleep(700);
  a.Screenshot("mainform_x11_kept_file_row.png");

  // Once more: the next free name, and every file kept stays as it is.
  a.Tool(tsClear);
  Sleep(500);
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  a.Tool(tsStart);
  a.ScreenMove(1270, 10);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "long_3.avi") && !PartialFilesIn(out); }))
      << "the third run did not end";
  Sleep(1500);
  a.Screenshot("mainform_x11_second_run.png");
  EXPECT_EQ(titled(), 1) << "the third run failed";
  EXPECT_EQ(fs::file_size(out / "long.avi"), longSize);
  EXPECT_EQ(fs::file_size(out / "long_1.avi"), shortSize);
  EXPECT_EQ(fs::file_size(out / "long_2_1.avi"), keptSize);
  ASSERT_TRUE(a.Terminate());
}

}  // namespace
