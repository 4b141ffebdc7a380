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

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"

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
  bool MakeClip(const fs::path& AFile, int ASeconds, const char* ASource = "testsrc") {
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + std::string(ASource) +
                            "=size=640x480:rate=25:duration=" + std::to_string(ASeconds) + " -c:v mpeg4 -q:v 2 '" +
                            AFile.string() + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }
  bool HiddenFilesIn(const fs::path& AFolder) {
    for (const auto& e : fs::directory_iterator(AFolder))
      if (e.path().filename().string().rfind(".", 0) == 0) return true;
    return false;
  }
  fs::path in, in2, out;
};

TEST_F(PickedNameX11Test, TheNameASecondWindowTakesIsNoUsersFile) {
  ASSERT_TRUE(MakeClip(in / "long.avi", 40));
  ASSERT_TRUE(MakeClip(in2 / "long.avi", 2));
  // The user's own long_1.avi, another clip altogether.
  ASSERT_TRUE(MakeClip(out / "long_1.avi", 5, "testsrc2"));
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
  ASSERT_TRUE(WaitFor([&] { return HiddenFilesIn(out); })) << "the first window did not start";
  b.Tool(tsStart);
  b.ScreenMove(1270, 10);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "long.avi") && fs::exists(out / "long_2.avi") && !HiddenFilesIn(out); }))
      << "the two runs did not both end";
  Sleep(1500);
  a.Screenshot("mainform_x11_overwrite_two_windows_done.png");
  EXPECT_EQ(ProgramTitledWindows(x.Display()), 2) << "a run failed";
  EXPECT_EQ(FileText(out / "long_1.avi"), users) << "the user's long_1.avi was replaced";
  EXPECT_LT(fs::file_size(out / "long_2.avi"), fs::file_size(out / "long.avi"));
  ASSERT_TRUE(b.Terminate());
  ASSERT_TRUE(a.Terminate());
}

TEST_F(PickedNameX11Test, AStopOrACloseKeepsTheCompleteEarlierFile) {
  ASSERT_TRUE(MakeClip(in / "long.avi", 90));
  // A complete output of an earlier run, at the row's name.
  ASSERT_TRUE(MakeClip(out / "long.avi", 6, "testsrc2"));
  const std::string earlier = FileText(out / "long.avi");

  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return HiddenFilesIn(out); })) << "the run did not start";
  Sleep(1500);
  a.Tool(tsStop);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "long_1.avi") && !HiddenFilesIn(out); }))
      << "the stopped run's file is not beside the earlier one";
  a.ScreenMove(1270, 10);
  Sleep(1500);
  a.Screenshot("mainform_x11_overwrite_stopped_row.png");
  EXPECT_EQ(FileText(out / "long.avi"), earlier) << "the earlier complete file was replaced by the stopped run";
  EXPECT_EQ(ProgramTitledWindows(x.Display()), 1) << "a stop is no failure";

  // Started again and the window closed while it converts.
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return HiddenFilesIn(out); })) << "the second run did not start";
  Sleep(1500);
  a.Screenshot("mainform_x11_overwrite_before_close.png");
  ASSERT_TRUE(a.Close()) << "the window did not close";
  EXPECT_EQ(FileText(out / "long.avi"), earlier) << "the earlier complete file was replaced on closing";
  EXPECT_TRUE(fs::exists(out / "long_2.avi"));
  EXPECT_FALSE(HiddenFilesIn(out));
}

}  // namespace
