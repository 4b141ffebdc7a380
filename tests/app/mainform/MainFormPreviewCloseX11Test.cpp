// The real program on a private bare Xvfb (skips without one or without
// FUSE): Alt+F4 while the preview shows a local file closes the window and
// ends the program; Alt+F4 while the preview opens a file on a card that has
// stopped answering (its FUSE daemon stopped), or after it let go of a file
// on a card that stopped answering once the file was shown (another row
// chosen meanwhile: the window answers), or while it played a long file on
// the card and the card stopped answering in the middle of it (the player's
// reading still waiting on the card when another row is chosen), closes the
// window while the card still does not answer (it answers again only after
// that, so a window that waited on it would never close); the program ends
// once the card answers again.
#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

// The player's screen (client coordinates of the main window), 200 x 150.
constexpr int kPreviewCloseScreenLeft = 8 + 521 + 8 + 30, kPreviewCloseScreenTop = kQueueTop + kQueueH + kMargin + 28;
constexpr int kPreviewCloseScreenW = 200, kPreviewCloseScreenH = 150;
// The player's 播放 button, below the screen and its slider.
constexpr int kPreviewClosePlayTop = kPreviewCloseScreenTop + kPreviewCloseScreenH + 36;

// Whether the program's preview reading thread sleeps in a read (as /proc
// tells it): the player still needs the file.
bool PreviewCloseReadWaits(pid_t APid) {
  std::error_code ec;
  for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(APid) + "/task", ec)) {
    std::string comm, call;
    std::ifstream(t.path() / "comm") >> comm;
    std::ifstream(t.path() / "syscall") >> call;
    if (comm == "tvl-player-read" && call == std::to_string(SYS_read)) return true;
  }
  return false;
}

class PreviewCloseX11Test : public ProgramX11Test {
 protected:
  PreviewCloseX11Test() : ProgramX11Test("mainform-preview-close-x11") {}
  static int RowY(int row) { return kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2; }
  static double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  }
};

TEST_F(PreviewCloseX11Test, AltF4ClosesWhateverThePreviewWaitsFor) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  // Its cached attributes expire at once: opening its file asks the card.
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path local = home / "local.avi", onCard = fs::path(card.Folder()) / "card.avi";
  ASSERT_TRUE(MakeMpeg4Clip(local, 3, "testsrc2"));
  ASSERT_TRUE(MakeMpeg4Clip(home / "card.avi", 3));
  fs::copy_file(home / "card.avi", onCard);
  // Far more than the player and the system read ahead (46 MB, noisy
  // pictures): while it plays, the player keeps reading it from the card.
  const fs::path longOnCard = fs::path(card.Folder()) / "long.avi";
  ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                    "'testsrc2=size=640x480:rate=25:duration=20,noise=alls=12:allf=t' -c:v mpeg4 "
                                    "-q:v 4 '" + (home / "long.avi").string() + "' >/dev/null 2>&1"),
            0);
  fs::copy_file(home / "long.avi", longOnCard);

  const struct {
    const char* name;
    int row;           // the row selected before Alt+F4 (0 local, 1 on the card)
    bool cardHangs;    // the card stops answering before the row is selected
    bool hangsShown;   // the card stops answering once the row's file is shown;
                       // the local row is then selected
    bool plays;        // the card's row is the long file, played (播放) before
                       // the card stops answering
  } cases[] = {
      {"local_file_shown", 0, false, false, false},
      {"card_file_opening_while_the_card_hangs", 1, true, false, false},
      {"card_file_shown_then_the_card_hangs", 1, false, true, false},
      {"card_file_playing_then_the_card_hangs", 1, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProgram app(x, home);
    const TAtEnd resume([&] { card.Resume(); });
    ASSERT_NE(app.Dpy(), nullptr);
    ASSERT_TRUE(app.Find({}, 0, 0));
    ASSERT_TRUE(app.AddFile(local));
    // Selected by its adding: the preview opens it while the card answers.
    ASSERT_TRUE(app.AddFile(c.plays ? longOnCard : onCard));
    Sleep(1000);
    if (c.cardHangs) {
      // The local file shown first; the card's file then opened anew.
      app.Click(kQueueListLeft + 60, RowY(0));
      Sleep(1000);
      ASSERT_TRUE(card.Hang());
    }
    app.Click(kQueueListLeft + 60, RowY(c.row));
    if (c.cardHangs) {
      // The open now waits on the card.
      Sleep(1500);
    } else {
      // The row's picture on the player's screen.
      EXPECT_TRUE(WaitFor([&] {
        const TPixels p = app.Grab(app.X(kPreviewCloseScreenLeft + kPreviewCloseScreenW / 2),
                                   app.Y(kPreviewCloseScreenTop + kPreviewCloseScreenH / 2), 1, 1);
        return !p.empty() && p[0] != 0;
      })) << "the shown file is not on the screen";
    }
    if (c.plays) {
      // Played: the player reads on from the card as it shows the pictures.
      app.Click(kPreviewCloseScreenLeft + 15, kPreviewClosePlayTop + 14);
      Sleep(1500);
      ASSERT_TRUE(card.Hang());
      // What the system had read ahead is soon played: the reading then
      // waits on the card in the middle of the file.
      const auto hung = std::chrono::steady_clock::now();
      ASSERT_TRUE(WaitFor([&] { return PreviewCloseReadWaits(app.Pid()); }))
          << "the player's reading does not wait on the card";
      RecordProperty("read_waits_after_seconds", std::to_string(SecondsSince(hung)));
    }
    if (c.hangsShown && !c.plays) {
      // Everything of the file read (a short clip): only its close is left
      // for the card to answer.
      Sleep(1000);
      ASSERT_TRUE(card.Hang());
    }
    if (c.hangsShown) {
      // The local row is then chosen: the preview lets the card's file go.
      app.Click(kQueueListLeft + 60, RowY(0));
      Sleep(1500);
      EXPECT_TRUE(PingAnswered(app.Dpy(), Window(std::stoul(app.MainWindow())), 1, testsupport::kEventWaitMs))
          << "the window waits on the card after another row was chosen";
    }
    app.Screenshot(std::string("mainform_x11_preview_close_") + c.name + ".png");
    ASSERT_TRUE(app.WaitForFocus(app.MainWindow()));
    const auto asked = std::chrono::steady_clock::now();
    app.Keys("alt+F4");
    const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
    RecordProperty(std::string("close_seconds_") + c.name, std::to_string(SecondsSince(asked)));
    EXPECT_TRUE(gone) << "Alt+F4 did not close the window";
    // (The card answers again only now.)
    if (c.cardHangs || c.hangsShown) card.Resume();
    EXPECT_TRUE(app.Exited(testsupport::kEventWaitMs)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(app.ExitStatus()) && WEXITSTATUS(app.ExitStatus()) == 0)
        << "the program ended with wait status " << app.ExitStatus();
  }
}

}  // namespace
