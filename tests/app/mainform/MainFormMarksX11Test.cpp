// The real program under openbox on a private Xvfb (skips without one): a
// file that cannot be opened is named in a message when added, a queued file
// spoiled before the start stops the start with a message and its row marked
// (nothing is converted), and an opener that fails says so. The screens are
// written as pictures (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class MarksX11Test : public ProgramX11Test {
 protected:
  MarksX11Test() : ProgramX11Test("mainform-marks-x11", true) {}
};

// The output panel's "打开" button (app/mainform/MainFormLayout.cpp).
constexpr int kOpenFolderX = kMargin + 449 + 31, kOpenFolderY = kOutputTop + 70 + 12;

TEST_F(MarksX11Test, ABadFileAndAnUnreadableRowAreNamedAndAFailedOpenerIsTold) {
  const fs::path clips = home / "片段";
  fs::create_directories(clips);
  ASSERT_EQ(std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
                         "-c:v mpeg4 '" + (clips / "a.avi").string() + "' >/dev/null 2>&1").c_str()), 0);
  fs::copy_file(clips / "a.avi", clips / "b.avi");
  fs::copy_file(clips / "a.avi", clips / "c.avi");
  std::ofstream(clips / "text.mp4") << "这不是视频。\n";
  const fs::path outputs = home / "Tavrel视频软件" / "输出";

  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  // A message box: shown, pictured, closed with Return.
  auto message = [&](const std::string& picture) {
    if (app.WaitForWindow("提示").empty()) return false;
    Sleep(700);
    app.Screenshot(picture);
    app.Keys("Return");
    return app.WaitForWindowGone("提示");
  };

  ASSERT_TRUE(app.AddFile(clips / "text.mp4"));
  EXPECT_TRUE(message("mainform_x11_bad_file_message.png")) << "no message for a file that cannot be opened";

  for (const char* name : {"a.avi", "b.avi", "c.avi"}) ASSERT_TRUE(app.AddFile(clips / name)) << name;
  // The middle row's file goes after it was added (the widest mark).
  fs::remove(clips / "b.avi");
  app.Tool(tsStart);
  EXPECT_TRUE(message("mainform_x11_unreadable_start_message.png")) << "no message for the unreadable row";
  app.ScreenMove(2, 2);
  Sleep(700);
  app.Screenshot("mainform_x11_marked_row.png");
  // Nothing was converted.
  EXPECT_TRUE(!fs::exists(outputs) || fs::is_empty(outputs));

  // The opener finds no program for the folder.
  {
    std::ofstream(home / "bin" / "xdg-open", std::ios::trunc) << "#!/bin/sh\nexit 3\n";
  }
  app.Click(kOpenFolderX, kOpenFolderY);
  EXPECT_TRUE(message("mainform_x11_opener_failed_message.png")) << "no message for the failed opener";
  ASSERT_TRUE(app.Terminate());
}

}  // namespace
