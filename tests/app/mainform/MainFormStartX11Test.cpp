// The real program under openbox on a private Xvfb (skips without one),
// started on a queue one of whose files lies on a card that has stopped
// answering (its FUSE daemon stopped, mounted in a mount namespace of the
// test's own, which nothing else on the machine sees): the window answers
// keys all along, the card's row says it is still reading, and the rows on
// the local disk convert while the card still hangs. The screen is written
// as a picture (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <thread>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;


class StartX11Test : public ProgramX11Test {
 protected:
  StartX11Test() : ProgramX11Test("mainform-start-x11", true) {}
  // Overwriting on, nothing done at the end of a queue, the output folder
  // AFolder.
  static void StartX11Options(const fs::path& AHome, const fs::path& AFolder) {
    fs::create_directories(AHome / ".config" / "tavrel");
    std::ofstream(AHome / ".config" / "tavrel" / "option.ini", std::ios::trunc)
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << AFolder.string() << "\n";
  }
  // The scene of these tests: a card mounted in this test's own mount
  // namespace, the program running with rows local1, the card's clip and
  // local2, and the card stopped answering. Empty, or why there is none
  // (the test then skips; a failure is recorded as such).
  std::string CardAndThreeClips() {
    if (std::string why = testsupport::EnterPrivateMounts(); !why.empty()) return why;
    // Its cached attributes expire at once, as a share's do after a while.
    card = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, home.string(),
                                                   "attr_timeout=0,entry_timeout=0");
    if (!card->Mounted()) return card->Why();
    const fs::path in = home / "in";
    out = home / "out";
    onCard = fs::path(card->Folder()) / "oncard.avi";
    for (const fs::path& d : {in, out}) fs::create_directories(d);
    EXPECT_TRUE(MakeMpeg4Clip(in / "local1.avi", 2));
    EXPECT_TRUE(MakeMpeg4Clip(in / "local2.avi", 2, "testsrc2"));
    EXPECT_TRUE(MakeMpeg4Clip(onCard, 2));
    StartX11Options(home, out);
    program = std::make_unique<TProgram>(x, home);
    EXPECT_NE(program->Dpy(), nullptr);
    EXPECT_TRUE(program->Find({}, 0, 0));
    for (const fs::path& f : {in / "local1.avi", onCard, in / "local2.avi"}) EXPECT_TRUE(program->AddFile(f));
    EXPECT_TRUE(card->Hang());
    return {};
  }
  std::unique_ptr<testsupport::FuseDisk> card;
  std::unique_ptr<TProgram> program;
  fs::path out, onCard;
  // The program and the card go before the home folder that holds them
  // (the card's folder is in it): a program kept waiting on the card ends
  // only once the card answers.
  void TearDown() override {
    if (card) card->Resume();
    program.reset();
    card.reset();
    ProgramX11Test::TearDown();
  }
  // How many times the program has opened its help (F1).
  static int HelpOpenings(TProgram& AProgram) {
    const std::string opened = AProgram.Opened();
    int n = 0;
    for (std::size_t at = opened.find("help.html"); at != std::string::npos; at = opened.find("help.html", at + 1)) ++n;
    return n;
  }
};

// Rows local1, the card's clip and local2; the card stops answering and 开始
// is pressed. F1, typed every few tenths of a second from the click on, is
// taken each time (the window answers a ping sent after it: its thread waits
// on no disk) and each opens the help; both local rows convert while the
// card's row waits, and the window still answers then. The card answers
// again only once the window has closed, so a window that waited on it would
// answer no ping sent after the wait began, however long the test waited
// (however slow a busy machine makes the answers, they come). Then the
// window closes, and the program ends once the card answers again, having
// written nothing for the card's row.
TEST_F(StartX11Test, AStartWithARowOnAHungCardAnswersKeysAndRunsTheLocalRows) {
  if (const std::string why = CardAndThreeClips(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  TProgram& a = *program;
  Display* d = a.Dpy();
  const Window main = Window(std::stoul(a.MainWindow()));
  const int helpBefore = HelpOpenings(a);
  a.Tool(tsStart);
  // Each F1 followed by a ping; the slowest answer is recorded.
  const auto started = std::chrono::steady_clock::now();
  double longest = 0;
  int answered = 0, typed = 0;
  auto typeAndPing = [&] {
    a.Keys("F1");
    ++typed;
    const auto sent = std::chrono::steady_clock::now();
    if (!PingAnswered(d, main, Time(200 + typed), testsupport::kEventWaitMs)) return false;
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count());
    ++answered;
    return true;
  };
  while (typed < 5 && typeAndPing()) Sleep(300);
  ASSERT_EQ(answered, typed) << "F1 typed " << typed << " times after 开始, answered " << answered
                             << " times: the window waited on the card";
  auto converted = [&](const char* AName) { return fs::exists(out / AName) && !HiddenFilesIn(out); };
  const bool ran = WaitFor([&] { return converted("local1.avi") && converted("local2.avi"); });
  EXPECT_TRUE(ran) << "the local rows did not convert while the card hangs";
  // The queue has gone past the card's row.
  EXPECT_TRUE(typeAndPing()) << "the window waited on the card once the local rows converted";
  RecordProperty("longest_key_to_answer_seconds", std::to_string(longest));
  std::printf("longest wait from F1 to the window's answer: %.2f s (%d keys in %.1f s)\n", longest, typed,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  EXPECT_TRUE(WaitFor([&] { return HelpOpenings(a) >= helpBefore + typed; }))
      << "F1 typed " << typed << " times, the help opened " << HelpOpenings(a) - helpBefore << " times";
  Sleep(500);
  a.Screenshot("mainform_x11_start_with_a_row_on_a_hung_card.png");
  EXPECT_FALSE(fs::exists(out / "oncard.avi"));
  // The window goes while the card still does not answer; the program ends
  // once it answers again.
  a.Close(1);
  EXPECT_TRUE(WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; })) << "the window did not close";
  card->Resume();
  EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
  EXPECT_FALSE(fs::exists(out / "oncard.avi"));
  EXPECT_FALSE(HiddenFilesIn(out));
}

// Rows local1, the card's clip and local2; the card stops answering, and the
// user clicks the local rows in turns. After each click the window is pinged
// as a window manager does (_NET_WM_PING): every ping is answered while the
// card still hangs (choosing a row looks at no other row's disk), so a window
// that waited on the card would answer none after the wait began. The card
// answers again once the window has closed. The longest wait for an answer
// is recorded.
TEST_F(StartX11Test, ClickingRowsWhileAnotherRowsCardHangsLeavesTheWindowAnswering) {
  if (const std::string why = CardAndThreeClips(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_FALSE(HasFailure());
  TProgram& a = *program;
  // The card counts as hung once a look at its file is kept waiting (until
  // then the kernel may answer from what the card said last).
  ASSERT_TRUE(testsupport::CardLooksWait(onCard.string()));
  auto rowY = [](int row) { return kQueueListTop + kQueueHeaderH + row * kQueueRowH + kQueueRowH / 2; };
  Display* d = a.Dpy();
  const Window main = Window(std::stoul(a.MainWindow()));
  auto answers = [&](Time ATime) { return PingAnswered(d, main, ATime, testsupport::kEventWaitMs); };
  ASSERT_TRUE(answers(1)) << "the window answers no ping";
  double longest = 0;
  int answered = 0, clicks = 0;
  for (int k = 0; k < 8; ++k) {
    a.Click(kQueueListLeft + 60, rowY(k % 2 == 0 ? 0 : 2));
    ++clicks;
    const auto clicked = std::chrono::steady_clock::now();
    const bool answer = answers(Time(100 + k));
    longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count());
    if (k == 0) a.Screenshot("mainform_x11_row_clicked_while_another_rows_card_hangs.png");
    if (!answer) break;
    ++answered;
    Sleep(200);
  }
  RecordProperty("longest_click_to_answer_seconds", std::to_string(longest));
  std::printf("longest wait from a row click to the window's answer: %.2f s (%d of %d clicks answered)\n", longest,
              answered, clicks);
  EXPECT_EQ(answered, clicks) << "the window waited on the card after a row click";
  a.Close(1);
  EXPECT_TRUE(WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; })) << "the window did not close";
  card->Resume();
  EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
}

}  // namespace
