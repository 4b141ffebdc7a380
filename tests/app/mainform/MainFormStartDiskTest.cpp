// 开始 on a queue one of whose files lies on a card (a FUSE exFAT disk in a
// mount namespace of the test's own): a card that answers, one that answers
// every call but slowly (its daemon stopped and let go in turns, no call
// kept waiting for long), and one that does not answer at all. Only the
// last row is given up: it says its disk does not answer, no message holds
// the window, and the local row converts; the slow card's row converts like
// any other.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace mainformtest {
namespace {


enum TStartDiskKind { sdAnswers, sdSlow, sdHung };

// While it lives, the card's daemon is stopped for 300 ms and let go for
// 20 ms in turns: every call on the card is answered, slowly.
class TSlowCard {
 public:
  explicit TSlowCard(pid_t ADaemon) : daemon_(ADaemon), thread_([this] {
    while (!done_) {
      kill(daemon_, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(daemon_, SIGCONT);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }) {}
  ~TSlowCard() {
    done_ = true;
    thread_.join();
    kill(daemon_, SIGCONT);
  }

 private:
  pid_t daemon_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class MainFormStartDiskTest : public MainFormRunTest {};

TEST_F(MainFormStartDiskTest, OnlyARowWhoseCardDoesNotAnswerIsLeftOut) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = Clip("start local.avi", 1);
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  const struct {
    TStartDiskKind Disk;
    const char* What;
  } cases[] = {{sdAnswers, "a card that answers"}, {sdSlow, "a slow card"}, {sdHung, "a card that does not answer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    runDialogs.Messages.clear();
    runDialogs.Warnings.clear();
    CreateWithOptions();
    // Nothing done at the end of the queue.
    options->bsSkinCheckRadioBox5->SetChecked(true);
    const fs::path out = home / ("out-" + std::to_string(int(c.Disk)));
    fs::create_directories(out);
    runDialogs.FolderAnswers.push_back(S(out.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    AddFilesToRun({onCard, local});
    ASSERT_EQ(form->RowCount(), 2);
    {
      std::unique_ptr<TSlowCard> slow;
      if (c.Disk == sdSlow) slow = std::make_unique<TSlowCard>(card.DaemonPid());
      if (c.Disk == sdHung) {
        ASSERT_TRUE(card.Hang());
      }
      form->bsSkinButton2->ButtonClick();
    }
    ASSERT_TRUE(form->FFVCL->Working()) << U(form->mmoLog->Lines()->Text());
    ASSERT_TRUE(WaitForEndOfQueue());
    const int cardRow = Caption(0) == S(onCard) ? 0 : 1, localRow = 1 - cardRow;
    EXPECT_EQ(Caption(localRow), S(local));
    EXPECT_EQ(Cell(localRow, app::qcProgress), u"100%");
    EXPECT_TRUE(fs::exists(out / "start local.avi"));
    EXPECT_TRUE(runDialogs.Messages.empty()) << (runDialogs.Messages.empty() ? "" : U(runDialogs.Messages[0]));
    EXPECT_TRUE(runDialogs.Warnings.empty());
    if (c.Disk == sdHung) {
      EXPECT_EQ(Cell(cardRow, app::qcProgress), u"磁盘卡住");
      EXPECT_EQ(form->FFVCL->TasksCount(), 1);
      EXPECT_FALSE(fs::exists(out / "oncard.avi"));
      card.Resume();
    } else {
      EXPECT_EQ(Cell(cardRow, app::qcProgress), u"100%");
      EXPECT_TRUE(fs::exists(out / "oncard.avi"));
    }
  }
}

}  // namespace
}  // namespace mainformtest
