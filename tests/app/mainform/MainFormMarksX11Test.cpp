// The real program under openbox on a private Xvfb (skips without one): a
// file that cannot be opened is named in a message when added, a queued file
// spoiled before the start stops the start with a message and its row marked
// (nothing is converted), an opener that fails says so, a row whose output is
// another row's file stops the start, and a run that fails marks its row and
// tells it before the end-of-queue action runs. The screens are written as
// pictures (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/ChildProcess.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class MarksX11Test : public ProgramX11Test {
 protected:
  MarksX11Test() : ProgramX11Test("mainform-marks-x11", true) {}
};

// A height inside a row of the queue (just below its top line: the rows
// lie a few pixels lower than the header height says).
int RowY(int row) { return kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2; }
// A row's width inside the list (the list less its frame, without a bar).
constexpr int kRowW = kClientW - 2 * kMargin - 12 - 34 - 4;

// A run whose part file was removed fails at its end, which on a busy
// machine may come long after: the failed run's message is waited for while
// the queue's rows show the run going on (its progress and time change),
// and no longer once they have stood still for a whole wait.
bool WaitForRunsEnd(TProgram& AApp, const std::function<bool()>& AEnded) {
  const int top = RowY(0) - kQueueRowH / 2;
  for (;;) {
    const TPixels before = AApp.Grab(AApp.X(kQueueListLeft), AApp.Y(top), kRowW, 2 * kQueueRowH);
    if (WaitFor(AEnded)) return true;
    if (AApp.Grab(AApp.X(kQueueListLeft), AApp.Y(top), kRowW, 2 * kQueueRowH) == before) return false;
  }
}

// The output panel's "打开" button (app/mainform/MainFormLayout.cpp).
constexpr int kOpenFolderX = kMargin + 449 + 31, kOpenFolderY = kOutputTop + 70 + 12;

TEST_F(MarksX11Test, ABadFileAndAnUnreadableRowAreNamedAndAFailedOpenerIsTold) {
  const fs::path clips = home / "片段";
  fs::create_directories(clips);
  ASSERT_EQ(testsupport::RunCommand(("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 "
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
    const std::string box = app.WaitForWindow("提示");
    if (box.empty()) return false;
    Sleep(700);
    app.Screenshot(picture);
    return app.KeysTo(box, "Return") && app.WaitForWindowGone("提示");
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

// With overwriting on and the output folder the sources' own: clip.mp4 is
// named clip.avi, then clip.avi is added (named clip_1.avi). The start is
// refused with a message naming the file and the row that reads it, and the
// row is marked. Without the reading row the conversion runs; its part
// file removed while it is written makes the run fail: a message in
// the window's words, the row marked without a size, and the output folder
// opened (the end-of-queue action) only once the message is closed.
TEST_F(MarksX11Test, ARowWritingAQueuedFileIsRefusedAndAFailedRunIsMarked) {
  const fs::path clips = home / "源";
  fs::create_directories(clips);
  const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=";
  ASSERT_EQ(testsupport::RunCommand((make + "30 -c:v mpeg4 -q:v 2 -f avi '" + (clips / "clip.mp4").string() + "' >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(testsupport::RunCommand((make + "1 -c:v mpeg4 '" + (clips / "clip.avi").string() + "' >/dev/null 2>&1").c_str()), 0);
  const std::string original = FileText(clips / "clip.avi");
  fs::create_directories(home / ".config" / "tavrel");
  std::ofstream(home / ".config" / "tavrel" / "option.ini")
      << "[Options]\nOverwrite_File=0\nAfter_Done=0\n[OutPath]\nOutPath=" << clips.string() << "\n";

  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  ASSERT_TRUE(app.AddFile(clips / "clip.mp4"));
  ASSERT_TRUE(app.AddFile(clips / "clip.avi"));
  app.ScreenMove(2, 2);
  Sleep(700);
  app.Screenshot("mainform_x11_reading_row_queued.png");

  app.Tool(tsStart);
  const std::string refused = app.WaitForWindow("提示");
  ASSERT_FALSE(refused.empty()) << "no message for the row writing another's file";
  Sleep(700);
  app.Screenshot("mainform_x11_refused_start_message.png");
  ASSERT_TRUE(app.KeysTo(refused, "Return"));
  ASSERT_TRUE(app.WaitForWindowGone("提示"));
  app.ScreenMove(2, 2);
  Sleep(700);
  app.Screenshot("mainform_x11_refused_row.png");
  EXPECT_EQ(FileText(clips / "clip.avi"), original);

  // The reading row goes (selected, then "删除": the rows change); the
  // first row converts.
  app.Click(kQueueListLeft + 60, kQueueListTop + kQueueHeaderH + kQueueRowH + kQueueRowH / 2);
  ASSERT_TRUE(app.WaitForRegionChange(kQueueListLeft, kQueueListTop + kQueueHeaderH, 400, 2 * kQueueRowH,
                                      [&] { app.Tool(tsRemove); }))
      << "the reading row was not removed";
  // Gone once the second row shows as the empty rows below it do (the
  // click that chose it changes the drawing too).
  auto band = [&](int row) {
    return app.Grab(app.X(kQueueListLeft), app.Y(RowY(row)), 400, kQueueRowH - 5);
  };
  const bool gone = WaitFor([&] { return band(1) == band(4); });
  if (!gone) app.Screenshot("mainform_x11_reading_row_not_removed.png");
  ASSERT_TRUE(gone) << "the reading row is still listed";
  app.Tool(tsStart);
  app.ScreenMove(2, 2);
  // The run's part file is removed while it is written. Whatever else the
  // program shows instead (a message, or a run that ended) ends the wait,
  // and is told.
  auto titled = [&] { return ProgramTitledWindows(x.Display()); };
  bool removed = false;
  std::string seen;
  WaitFor([&] {
    seen.clear();
    for (const auto& e : fs::directory_iterator(clips)) {
      const std::string n = e.path().filename().string();
      seen += " " + n;
      if (n.starts_with("clip.avi.") && n.ends_with(".part")) removed = fs::remove(e.path());
    }
    return removed || !app.FindWindow("提示").empty() || titled() >= 2;
  });
  if (!removed) app.Screenshot("mainform_x11_no_part_file.png");
  ASSERT_TRUE(removed) << "the run wrote no part file; the folder held" << seen
                       << (app.FindWindow("提示").empty() ? "" : "; a message came instead")
                       << (titled() >= 2 ? "; the program told a run's end" : "");
  // The main windows bear the program's title, and so does a failed run's message.
  ASSERT_TRUE(WaitForRunsEnd(app, [&] { return titled() >= 2; })) << "no message for the failed run";
  Sleep(1000);
  app.Screenshot("mainform_x11_failed_run_message.png");
  // The end-of-queue action waits for the message.
  EXPECT_EQ(app.Opened(), "");
  ASSERT_TRUE(app.KeysTo(app.OtherTitledWindow(app.MainWindow()), "Return"));
  EXPECT_TRUE(WaitFor([&] { return !app.Opened().empty(); }));
  app.ScreenMove(2, 2);
  Sleep(700);
  app.Screenshot("mainform_x11_failed_row.png");
  EXPECT_EQ(FileText(clips / "clip.avi"), original);
  ASSERT_TRUE(app.Terminate());
}

// The side buttons "上移" and "下移" beside the queue list.
constexpr int kMoveX = kMargin + (kClientW - 2 * kMargin) - 6 - 15, kMoveUpY = kQueueTop + 6 + 15,
              kMoveDownY = kMoveUpY + 36;
// A stretch inside the output name's cell of a row, where its editor shows.
constexpr int kOutputNameX0 = 380, kOutputNameX1 = 520;
// How long a double click may take to show its editor before it is given
// again: far longer than any run needs (a double click given again while
// the first one's editor is still coming would close that editor, and the
// name typed next would go to the list).
constexpr int kReclickAfterMs = testsupport::kEventWaitMs / 4;

// A rename refused for a name another row writes keeps its editor on its row
// with the text selected, so the next name typed replaces it and is taken.
// Then, while the queue runs, the second row is moved above the first; its
// part file is removed while it is written, so that it fails: the
// mark and the message are on that file, and "100%" on the file that
// converted.
TEST_F(MarksX11Test, ARowMovedDuringTheRunShowsItsOwnFailure) {
  const fs::path clips = home / "clips";
  fs::create_directories(clips);
  const std::string make = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=640x480:rate=25:duration=";
  ASSERT_EQ(testsupport::RunCommand((make + "30 -c:v mpeg4 -q:v 2 '" + (clips / "converts.avi").string() + "' >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(testsupport::RunCommand((make + "60 -c:v mpeg4 -q:v 2 '" + (clips / "fails.avi").string() + "' >/dev/null 2>&1").c_str()), 0);
  const fs::path outputs = home / "Tavrel视频软件" / "输出";

  TProgram app(x, home);
  ASSERT_NE(app.Dpy(), nullptr);
  ASSERT_TRUE(app.Find());
  ASSERT_TRUE(app.AddFile(clips / "converts.avi"));
  ASSERT_TRUE(app.AddFile(clips / "fails.avi"));
  // The second row: the share of light pixels in a band across a stretch of
  // it. Selected in the focused list, it is dark; once its output name's
  // editor opens and takes the focus, the row and the editor show light.
  const int rowTop = RowY(1) - kQueueRowH / 2;
  auto row = [&] { return app.Grab(app.X(kQueueListLeft), app.Y(rowTop), kRowW, kQueueRowH); };
  auto light = [&](int x0, int x1) {
    const TPixels p = app.Grab(app.X(x0), app.Y(RowY(1) - 4), x1 - x0, 9);
    const auto n = std::count_if(p.begin(), p.end(), [](unsigned long v) {
      return ((v >> 16) & 0xFF) > 0xC0 && ((v >> 8) & 0xFF) > 0xC0 && (v & 0xFF) > 0xC0;
    });
    return p.empty() ? 0.0 : double(n) / double(p.size());
  };
  auto editorShown = [&] { return light(kOutputNameX0, kOutputNameX1) > 0.55; };
  // The row shows selected in the focused list (dark) before the double
  // click: in a list without the focus it shows light, as the editor does.
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  ASSERT_TRUE(WaitFor([&] { return light(kQueueListLeft + 4, kOutputNameX1) < 0.5; }))
      << "the added row is not shown selected";

  // The second row renamed onto the first row's name: refused. The keys go
  // to the editor once it shows on the row and the window holds the focus.
  // (A double click whose clicks came too far apart, on a loaded machine,
  // selects the row again and is given again.)
  ASSERT_TRUE(WaitFor([&] {
    Shell(app.Env() + "xdotool mousemove " + std::to_string(app.X(60)) + " " + std::to_string(app.Y(RowY(1))) +
          " click --repeat 2 --delay 80 1");
    return WaitFor(editorShown, kReclickAfterMs);
  })) << "the double click opened no editor";
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  Shell(app.Env() + "xdotool key ctrl+a type --delay 30 converts");
  app.Click(kQueueListLeft + 60, RowY(4));  // an empty part of the list takes the focus
  const std::string refused = app.WaitForWindow("提示");
  ASSERT_FALSE(refused.empty()) << "no message for the refused name";
  Sleep(700);
  app.Screenshot("mainform_x11_refused_rename_message.png");
  ASSERT_TRUE(app.KeysTo(refused, "Return"));
  ASSERT_TRUE(app.WaitForWindowGone("提示"));
  ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
  Sleep(500);
  app.Screenshot("mainform_x11_refused_rename_kept.png");
  // The editor kept its row and its text selected: what is typed replaces it.
  Shell(app.Env() + "xdotool type --delay 30 renamed");
  // Taken once the editor has left the row (or a message came).
  const TPixels typed = row();
  app.Click(kQueueListLeft + 60, RowY(4));
  WaitFor([&] { return !app.FindWindow("提示").empty() || row() != typed; });
  EXPECT_TRUE(app.FindWindow("提示").empty()) << "the second name was refused as well";

  app.Tool(tsStart);
  // The first row converts; paused, the second is moved above it, and the
  // queue goes on.
  ASSERT_TRUE(WaitFor([&] {
    if (!fs::exists(outputs)) return false;
    for (const auto& e : fs::directory_iterator(outputs))
      if (const std::string n = e.path().filename().string(); n.starts_with("converts.") && n.ends_with(".part"))
        return true;
    return false;
  })) << "the first row did not start";
  // The pause, the row's selection and its move reach the program in the
  // order they are sent; the picture waits for the rows to change.
  ASSERT_TRUE(app.WaitForRegionChange(kQueueListLeft, RowY(0) - kQueueRowH / 2, kRowW, 2 * kQueueRowH, [&] {
    app.Tool(tsPause);
    app.Click(kQueueListLeft + 60, RowY(1));
    app.Click(kMoveX, kMoveUpY);
  })) << "the rows did not change";
  app.ScreenMove(2, 2);
  Sleep(700);
  app.Screenshot("mainform_x11_moved_during_run.png");
  app.Tool(tsPause);  // the resume button stands in its place
  bool removed = false;
  WaitFor([&] {
    for (const auto& e : fs::directory_iterator(outputs))
      if (const std::string n = e.path().filename().string(); n.starts_with("renamed.") && n.ends_with(".part"))
        removed = fs::remove(e.path());
    return removed;
  });
  ASSERT_TRUE(removed) << "the moved row wrote no part file";
  auto titled = [&] { return ProgramTitledWindows(x.Display()); };
  ASSERT_TRUE(WaitForRunsEnd(app, [&] { return titled() >= 2; })) << "no message for the failed run";
  Sleep(1000);
  app.Screenshot("mainform_x11_moved_row_failure_message.png");
  ASSERT_TRUE(app.KeysTo(app.OtherTitledWindow(app.MainWindow()), "Return"));
  WaitFor([&] { return titled() == 1; });
  app.ScreenMove(2, 2);
  Sleep(500);
  app.Screenshot("mainform_x11_moved_row_failed.png");
  std::set<std::string> written;
  for (const auto& e : fs::directory_iterator(outputs)) written.insert(e.path().stem().string());
  EXPECT_EQ(written, std::set<std::string>{"converts"});
  ASSERT_TRUE(app.Terminate());
}

}  // namespace
