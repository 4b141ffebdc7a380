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
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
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

// While a row's card does not answer, the window still names the other rows
// at once: choosing a row, its format, a rename and adding a file decide
// from what the window learnt of each row's file when it was added, never
// from a look at the card. What leads to a file a row reads (its name, a
// symbolic link, a hard link in the output folder) is still never chosen.
TEST_F(MainFormStartDiskTest, NamingRowsNeverWaitsForAnotherRowsCard) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path src = home / "src", other = home / "other", out = home / "out";
  for (const fs::path& d : {src, other, out}) fs::create_directories(d);
  const std::string clip = Clip("naming.avi", 1);
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  fs::copy_file(clip, src / "clip.avi");
  fs::copy_file(clip, out / "name.mp4");
  fs::create_symlink(src / "clip.avi", out / "soft.mp4");
  fs::create_hard_link(src / "clip.avi", out / "hard.mp4");
  for (const char* n : {"plain.avi", "name.avi", "soft.avi", "hard.avi", "added.avi"}) fs::copy_file(clip, other / n);

  CreateWithOptions();
  form->OverwriteOutput = true;  // only what a row reads makes a name taken
  runDialogs.FolderAnswers.push_back(S(out.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  ASSERT_EQ(form->FileOutPutPath, S(out.string()));
  AddFilesToRun({onCard, (out / "name.mp4").string(), (src / "clip.avi").string()});
  const struct {
    const char* File;
    const char16_t* Named;  // after the change to MP4
  } rows[] = {
      {"plain.avi", u"plain.mp4"},  // nothing reads out/plain.mp4
      {"name.avi", u"name_1.mp4"},  // a row reads out/name.mp4
      {"soft.avi", u"soft_1.mp4"},  // out/soft.mp4 leads to a file a row reads
      {"hard.avi", u"hard_1.mp4"},  // out/hard.mp4 is that file under another name
  };
  for (const auto& r : rows) AddFilesToRun({(other / r.File).string()});
  ASSERT_EQ(form->RowCount(), 7) << U(form->mmoLog->Lines()->Text());

  // The card stops answering; should the window look at it after all, it
  // is let go after 8 s, and the step that waited shows it.
  ASSERT_TRUE(card.Hang());
  const pid_t daemon = card.DaemonPid();
  // Until the kernel's last answers from the card expire, a look at the
  // card may still be answered from them: the card counts as hung once a
  // look at its file is kept waiting (as on a share hung long ago).
  ASSERT_TRUE(testsupport::Await([&] {
    auto back = std::make_shared<std::atomic<bool>>(false);
    std::thread([back, file = onCard] {
      struct stat st {};
      ::stat(file.c_str(), &st);
      *back = true;
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return !*back;
  }));
  std::atomic<bool> done{false};
  std::thread letGo([&] {
    for (int i = 0; i < 800 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) kill(daemon, SIGCONT);
  });
  auto timed = [](const std::function<void()>& AStep) {
    const auto t0 = std::chrono::steady_clock::now();
    AStep();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  };
  constexpr double kAtOnce = 1.0;
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].File);
    const int row = 3 + int(k);
    EXPECT_LT(timed([&] { form->lvFiles->SetItemIndex(row); }), kAtOnce);
    EXPECT_LT(timed([&] { form->bsSkinOfficeComboBox1->SetIndex(1); }), kAtOnce);  // MP4
    EXPECT_EQ(Cell(row, app::qcOutputName), rows[k].Named);
  }
  // A rename onto a file a row reads is refused, at once.
  runDialogs.Messages.clear();
  form->lvFiles->SetItemIndex(3);
  form->bsSkinButton21->ButtonClick();
  form->edt->SetText(u"name");
  EXPECT_LT(timed([&] { form->edtExit(form->edt); }), kAtOnce);
  ASSERT_EQ(runDialogs.Messages.size(), 1u);
  EXPECT_EQ(runDialogs.Messages[0], String(TForm1::kOutputNameInUse));
  form->edt->SetText(u"plain");
  form->edtExit(form->edt);
  // Adding a local file is named at once too.
  EXPECT_LT(timed([&] { AddFilesToRun({(other / "added.avi").string()}); }), kAtOnce);
  EXPECT_EQ(form->RowCount(), 8);
  done = true;
  letGo.join();
  card.Resume();
}

}  // namespace
}  // namespace mainformtest
