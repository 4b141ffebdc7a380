// The real program under openbox on a private Xvfb (skips without one),
// naming a row's output while the card that holds the output folder stops
// answering (its FUSE daemon stopped, in a mount namespace of the test's
// own): another format picked for a row, and a name typed in the queue's
// editor. The window answers a window manager's _NET_WM_PING and keys (F1
// opens the help) while the card still hangs, its title says it reads, and
// Alt+F4 closes it while the card still hangs, nothing written: the card
// answers again only after that, so a window that waited on it would answer
// none of them. When the card answers, the row takes the name, and a run
// writes it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class NameX11Test : public ProgramX11Test {
 protected:
  NameX11Test() : ProgramX11Test("mainform-name-x11", true) {}
  static int NameX11RowY(int row) { return kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2; }
  static int NameX11HelpOpenings(TProgram& AProgram) {
    const std::string opened = AProgram.Opened();
    int n = 0;
    for (std::size_t at = opened.find("help.html"); at != std::string::npos; at = opened.find("help.html", at + 1)) ++n;
    return n;
  }
  static std::set<std::string> NameX11Files(const fs::path& AFolder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(AFolder, ec)) names.insert(e.path().filename().string());
    return names;
  }
};

enum TNameX11Act { naFormat, naRename };

TEST_F(NameX11Test, NamingAnOutputOnAHungCardLeavesTheWindowAnsweringAndClosable) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "first.avi", 1));
  ASSERT_TRUE(MakeMpeg4Clip(in / "second.avi", 1));
  const fs::path out = fs::path(card.Folder()) / "out";
  fs::create_directories(out);
  fs::create_directories(home / ".config" / "tavrel");
  std::ofstream(home / ".config" / "tavrel" / "option.ini", std::ios::trunc)
      << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string() << "\n";
  const struct {
    TNameX11Act Act;
    bool Answers;  // the card answers again while the window waits
    const char* What;
    const char* Picture;
  } cases[] = {
      {naFormat, false, "another format, the card hung", "mainform_x11_format_change_on_a_hung_card.png"},
      {naRename, false, "a typed name, the card hung", "mainform_x11_rename_on_a_hung_card.png"},
      {naFormat, true, "another format, the card answering later", nullptr},
      {naRename, true, "a typed name, the card answering later", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    for (const auto& e : fs::directory_iterator(out)) fs::remove_all(e.path());
    TProgram a(x, home);
    const TAtEnd resume([&] { card.Resume(); });
    ASSERT_NE(a.Dpy(), nullptr);
    ASSERT_TRUE(a.Find({}, 0, 0));
    ASSERT_TRUE(a.AddFile(in / "first.avi"));
    ASSERT_TRUE(a.AddFile(in / "second.avi"));
    // The second row is selected; its format list is opened, or its name
    // editor opened and the new name typed, while the card answers.
    TPlaced list;
    if (c.Act == naFormat) {
      ASSERT_TRUE(a.OpenPopup([&] { a.Click(kFormatLeft + kFormatW / 2, kPickerTop + kPickerH / 2); }, &list));
    } else {
      ASSERT_TRUE(a.WaitForRegionChange(0, NameX11RowY(1) - 8, kClientW / 2, 16, [&] {
        Shell(a.Env() + "xdotool mousemove " + std::to_string(a.X(60)) + " " + std::to_string(a.Y(NameX11RowY(1))) +
              " click --repeat 2 --delay 80 1");
      })) << "the double click opened no editor";
      Sleep(500);
      Shell(a.Env() + "xdotool key ctrl+a type --delay 20 'renamed'");
      Sleep(500);
    }
    ASSERT_TRUE(card.Hang());
    // Hung once a look at the output folder is kept waiting.
    ASSERT_TRUE(testsupport::CardLooksWait((out / "nothing.avi").string()));
    // Another entry of the format list, or Return in the editor.
    if (c.Act == naFormat)
      a.ScreenClick(list.X + list.W / 2, list.Y + 2 + 1 * kFormatRowH + kFormatRowH / 2);
    else
      a.Keys("Return");
    Display* d = a.Dpy();
    const Window main = Window(std::stoul(a.MainWindow()));
    // A fixed number of pings and F1 from the action on, each answered (the
    // help handed to the opener, a program the window starts) while the card
    // still hangs. A busy machine may answer late; a window that waited on
    // the card answers none.
    constexpr int kProbes = 5;
    int pings = 0, pinged = 0, keys = 0, keyed = 0;
    double longest = 0;
    bool reading = false;
    for (Time t = 100; pings < kProbes; ++t) {
      ++pings;
      const auto sent = std::chrono::steady_clock::now();
      const bool answered = PingAnswered(d, main, t, testsupport::kEventWaitMs);
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
      if (!answered) break;
      ++pinged;
      if (t == 100) {
        reading = a.WindowName(a.MainWindow()).find("正在读取…") != std::string::npos;
        if (c.Picture) a.Screenshot(c.Picture);
      }
      const int before = NameX11HelpOpenings(a);
      a.Keys("F1");
      ++keys;
      if (!WaitFor([&] { return NameX11HelpOpenings(a) > before; })) break;
      ++keyed;
      Sleep(200);
    }
    std::printf("%s: %d of %d pings (the longest wait %.2f s) and %d of %d F1 answered while the name waited on the "
                "card\n",
                c.What, pinged, pings, longest, keyed, keys);
    ASSERT_EQ(pinged, pings) << "the window did not answer a ping while the name waited on the card";
    ASSERT_EQ(keyed, keys) << "F1 was not answered while the name waited on the card";
    EXPECT_TRUE(reading) << "the title did not say the window reads";
    if (!c.Answers) {
      // Alt+F4 closes the window while the card still hangs.
      a.Keys("alt+F4");
      const auto closing = std::chrono::steady_clock::now();
      const bool closed = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
      std::printf("%s: Alt+F4 closed the window in %.2f s\n", c.What, took);
      EXPECT_TRUE(closed) << "Alt+F4 did not close the window while the card hung: it waited for the card";
      card.Resume();
      EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
      EXPECT_TRUE(fs::is_empty(out)) << "something was written while the card hung";
      continue;
    }
    // The card answers: the wait ends, the row takes its name, and a run
    // writes both rows' outputs under their names.
    card.Resume();
    ASSERT_TRUE(WaitFor([&] {
      return a.WindowName(a.MainWindow()).find("正在读取") == std::string::npos;
    })) << "the window kept waiting once the card answered";
    a.Tool(tsStart);
    ASSERT_TRUE(WaitFor([&] { return NameX11Files(out).size() == 2 && !PartialFilesIn(out); }))
        << Shell("ls -a '" + out.string() + "'");
    const std::set<std::string> written = NameX11Files(out);
    const std::string firstOut = *written.begin(), secondOut = *written.rbegin();
    EXPECT_EQ(firstOut.rfind("first.", 0), 0u) << firstOut;
    if (c.Act == naFormat) {
      // The picked format's extension, not the first row's.
      EXPECT_EQ(secondOut.rfind("second.", 0), 0u) << secondOut;
      EXPECT_NE(fs::path(secondOut).extension(), fs::path(firstOut).extension());
    } else {
      EXPECT_EQ(fs::path(secondOut).stem(), "renamed") << secondOut;
      EXPECT_EQ(fs::path(secondOut).extension(), fs::path(firstOut).extension());
    }
    EXPECT_EQ(ProgramTitledWindows(x.Display()), 1) << "a run failed";
    ASSERT_TRUE(a.Terminate());
  }
}

}  // namespace
