// The real program under openbox on a private Xvfb (skips without one), with
// overwriting on: a run stopped where a complete file of an earlier run
// stands at its row's name is kept under the next free name, which the row
// shows as its output, whole. The screen is written as a picture
// (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/mainform/MainFormX11Util.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class KeptNameX11Test : public ProgramX11Test {
 protected:
  KeptNameX11Test() : ProgramX11Test("mainform-kept-x11", true) {}
  void SetUp() override {
    ProgramX11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    in = home / "in";
    out = home / "out";
    for (const fs::path& d : {in, out}) fs::create_directories(d);
    fs::create_directories(home / ".config" / "tavrel");
    // Overwriting on ("覆盖输出文件"), nothing done at the end of a queue.
    std::ofstream(home / ".config" / "tavrel" / "option.ini")
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string() << "\n";
  }
  fs::path in, out;
};

// A stop where a complete file of an earlier run stands at the row's name:
// the row's 输出文件 names the file the stopped run was kept as, whole and
// readable, and 转换大小 keeps the size written (the name went there, cut
// to "长片 四…", and 输出文件 still named the earlier file).
TEST_F(KeptNameX11Test, AStoppedRowNamesTheFileItWasKeptAs) {
  const std::string name = "长片 四八零";
  ASSERT_TRUE(MakeMpeg4Clip(in / (name + ".avi"), 90));
  ASSERT_TRUE(MakeMpeg4Clip(out / (name + ".avi"), 6, "testsrc2"));
  const std::string earlier = FileText(out / (name + ".avi"));
  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / (name + ".avi")));
  // Row 0's cells (the list's columns in MainFormLayout.cpp).
  const int rowY = kQueueListTop + kQueueHeaderH + kQueueRowH / 2;
  const int outputLeft = kQueueListLeft + 206 + 70 + 72, outputW = 170;
  const int sizeLeft = kQueueListLeft + 206 + 70 + 72 + 170 + 64 + 70, sizeW = 70;
  // A cell's inside (without the grid lines beside it); its text's ink,
  // without the focus frame's dots along the row's edge (every other pixel
  // of a line); the right end of that ink (-1: none); and the last n columns
  // of the text.
  auto cell = [&](int left, int w) { return a.Grab(a.X(left + 4), a.Y(rowY - 3), w - 8, 12); };
  auto text = [](const TPixels& p, int w) {
    const int cw = w - 8, ch = int(p.size()) / cw;
    std::vector<std::vector<bool>> ink(static_cast<std::size_t>(ch), std::vector<bool>(static_cast<std::size_t>(cw)));
    for (int j = 0; j < ch; ++j)
      for (int i = 0; i < cw; ++i) {
        const unsigned long v = p[std::size_t(j * cw + i)];
        ink[j][i] = ((v >> 16) & 0xFF) < 0xA0 || ((v >> 8) & 0xFF) < 0xA0 || (v & 0xFF) < 0xA0;
      }
    for (auto& row : ink) {
      int alternations = 0;
      for (int i = 0; i + 1 < cw; ++i) alternations += row[i] != row[i + 1];
      if (alternations > cw * 4 / 5) row.assign(row.size(), false);
    }
    return ink;
  };
  auto inkRight = [&](const TPixels& p, int w) {
    int right = -1;
    for (const auto& row : text(p, w))
      for (int i = 0; i < int(row.size()); ++i)
        if (row[i]) right = std::max(right, i);
    return right;
  };
  auto tail = [&](const TPixels& p, int w, int n) {
    const int right = inkRight(p, w);
    std::vector<std::vector<bool>> last;
    for (const auto& row : text(p, w)) last.emplace_back(row.begin() + std::max(0, right + 1 - n), row.begin() + right + 1);
    return last;
  };
  // The cell as drawn once it stands still, with no row selected (a click
  // below the rows): the text on the list's own white.
  auto still = [&](int left, int w) {
    a.Click(60, rowY + 5 * kQueueRowH);
    a.ScreenMove(1270, 10);
    TPixels now = cell(left, w);
    WaitFor([&] {
      const TPixels before = now;
      Sleep(1000);
      now = cell(left, w);
      return now == before;
    });
    return now;
  };
  // The run buttons (开始, 停止, 暂停) as an idle queue shows them, the
  // pointer away: the window shows its queue ended when they look so again.
  auto runButtons = [&] {
    return a.Grab(a.X(kToolSlotLeft + tsStart * kToolSlotW), a.Y(kToolBarTop), 3 * kToolSlotW, kToolBarH);
  };
  a.ScreenMove(1270, 10);
  const TPixels idle = runButtons();
  // Stopped once the row (no longer selected) shows a size written.
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return PartialFilesIn(out); })) << "the run did not start";
  a.Click(60, rowY + 5 * kQueueRowH);
  ASSERT_TRUE(WaitFor([&] { return inkRight(cell(sizeLeft, sizeW), sizeW) > 0; })) << "no size shown";
  a.Tool(tsStop);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / (name + "_1.avi")) && !PartialFilesIn(out); }))
      << "the stopped run's file is not beside the earlier one";
  // The files may settle on the disk before the window hears that its queue
  // ended, and until then it opens no name editor: the run buttons tell.
  a.ScreenMove(1270, 10);
  ASSERT_TRUE(WaitFor([&] { return runButtons() == idle; })) << "the window never showed its queue ended";
  EXPECT_EQ(FileText(out / (name + ".avi")), earlier) << "the earlier complete file was replaced";
  // 输出文件 drawn whole: its text ends well before the column does (a text
  // cut to the column's width runs to its end with "…"); 转换大小 shows a
  // size: its text ends in "MB" as 文件大小's does.
  const int fileSizeLeft = kQueueListLeft + 206 + 70, fileSizeW = 72;
  const TPixels output = still(outputLeft, outputW), size = still(sizeLeft, sizeW),
                fileSize = still(fileSizeLeft, fileSizeW);
  a.Screenshot("mainform_x11_stopped_row_names_kept_file.png");
  EXPECT_GT(inkRight(output, outputW), 40) << "no name in 输出文件";
  EXPECT_LT(inkRight(output, outputW), outputW - 8 - 12) << "the output name is cut";
  EXPECT_TRUE(inkRight(size, sizeW) > 0 && tail(size, sizeW, 18) == tail(fileSize, fileSizeW, 18))
      << "转换大小 shows no size";
  // 输出文件 names the kept file: the row's name editor opens with it
  // (without its extension), and copies it. The row is chosen first: the
  // choice opens its file in the preview, which a busy machine may draw out
  // past a double click's bound, making its second press a click of its own.
  // The double click's four events then go out at once, more than a double
  // click's bound (half a second) after the choosing click was taken, so that
  // the two are not read as one.
  ASSERT_TRUE(a.WaitForRegionChange(outputLeft + 4, rowY - 3, outputW - 8, 12,
                                    [&] { a.Click(kQueueListLeft + 60, rowY); }))
      << "the row was not chosen";
  Sleep(700);
  ASSERT_TRUE(a.WaitForRegionChange(outputLeft + 4, rowY - 3, outputW - 8, 12, [&] {
    Shell(a.Env() + "xdotool mousemove " + std::to_string(a.X(kQueueListLeft + 60)) + " " + std::to_string(a.Y(rowY)) +
          " mousedown 1 mouseup 1 mousedown 1 mouseup 1");
  })) << "the double click opened no editor";
  ASSERT_TRUE(a.WaitForFocus(a.MainWindow()));
  a.Keys("ctrl+a ctrl+c");
  std::string copied;
  EXPECT_TRUE(WaitFor([&] { return !(copied = a.ClipboardText()).empty(); }));
  EXPECT_EQ(copied, name + "_1");
  a.Keys("Escape");
  ASSERT_TRUE(a.Terminate());
}

}  // namespace
