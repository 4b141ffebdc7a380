// The window closed and destroyed while an add or a start still waits on a
// card that has stopped answering (a FUSE exFAT disk in a mount namespace of
// the test's own), then the card answers: what the wait goes on with reaches
// nothing of the window or its engine. The tasks it opens meanwhile are
// freed beside, their files closed, and nothing is written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "engine/MyUtils.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace mainformtest {
namespace {

// What the tasks the window's engine makes tell of themselves.
struct TClosedWaitRecord {
  std::atomic<bool> Watched{false};  // tasks made from now on are the given-up wait's
  std::atomic<bool> Gone{false};     // the window and its engine are destroyed
  std::atomic<bool> Armed{false};    // the next task made stops the card and waits on it
  std::atomic<bool> Waiting{false};  // a task being made waits on the card
  std::atomic<int> Made{0}, Freed{0}, WatchedMade{0}, WatchedFreed{0};
  // The wait's tasks freed after the engine was gone still holding handlers
  // that lead into it.
  std::atomic<int> Reached{0};
};

class TClosedWaitTask : public engine::TFFmpeg {
 public:
  TClosedWaitTask(int AMaxFiles, std::shared_ptr<TClosedWaitRecord> ARecord)
      : engine::TFFmpeg(AMaxFiles, [] { return new player::TAVProbe(nullptr); }),
        record_(std::move(ARecord)),
        watched_(record_->Watched.load()) {
    ++record_->Made;
    if (watched_) ++record_->WatchedMade;
  }
  ~TClosedWaitTask() override {
    if (watched_ && record_->Gone &&
        (FOnTerminate || FOnProgress || FOnPreviewBitmap || FOnSyncing || FOnCustomHook))
      ++record_->Reached;
    if (watched_) ++record_->WatchedFreed;
    ++record_->Freed;
  }

 private:
  std::shared_ptr<TClosedWaitRecord> record_;
  bool watched_;
};

// The files the process holds open under AFolder.
int ClosedWaitFilesOpenUnder(const std::string& AFolder) {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + e->d_name;
      const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
      if (len <= 0) continue;
      if (std::string(target, std::size_t(len)).starts_with(AFolder + "/")) ++n;
    }
    closedir(d);
  }
  return n;
}

class MainFormClosedWaitTest : public MainFormRunTest {
 protected:
  bool ServeUntil(const std::function<bool()>& ADone) {
    return testsupport::WaitUntil(ADone, [&] {
      Pump();
      rtl::CheckSynchronize(10);
    });
  }
  // The window's engine makes its tasks as TClosedWaitTask; an armed one
  // stops the card and looks at a name on it first.
  std::shared_ptr<TClosedWaitRecord> RecordTasks(testsupport::FuseDisk& ACard) {
    auto record = std::make_shared<TClosedWaitRecord>();
    const std::string look = ACard.Folder() + "/never-looked-at";
    form->FFVCL->SetTaskFactory([record, card = &ACard, look](int AMaxFiles) -> std::unique_ptr<engine::TFFmpeg> {
      // Taken out of the handler first: it may be called from a copy that
      // outlives the window.
      const std::shared_ptr<TClosedWaitRecord> r = record;
      testsupport::FuseDisk* c = card;
      const std::string name = look;
      if (r->Armed.exchange(false)) {
        c->Hang();
        r->Waiting = true;
        struct stat st {};
        ::stat(name.c_str(), &st);
      }
      return std::make_unique<TClosedWaitTask>(AMaxFiles, r);
    });
    return record;
  }
  void DestroyWindow(TClosedWaitRecord& ARecord) {
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    ARecord.Gone = true;
  }
  // Once the card has answered: the wait has made its AMade tasks, every
  // task made is freed, none of the wait's that outlived the window reaches
  // into it, and no file on the card is held open.
  void ExpectNothingReached(TClosedWaitRecord& ARecord, const std::string& ACardFolder, int AMade) {
    EXPECT_TRUE(testsupport::Await([&] { return ARecord.WatchedMade.load() >= AMade; }))
        << "the wait never went on once the card answered";
    EXPECT_TRUE(testsupport::Await([&] { return ARecord.Freed.load() == ARecord.Made.load(); }))
        << ARecord.Made << " tasks made, " << ARecord.Freed << " freed";
    EXPECT_EQ(ARecord.Reached.load(), 0) << "a task opened after the window went holds handlers into its engine";
    EXPECT_TRUE(testsupport::Await([&] { return ClosedWaitFilesOpenUnder(ACardFolder) == 0; }))
        << "a file on the card is still open";
  }
};

TEST_F(MainFormClosedWaitTest, AnAddWhoseCardAnswersAfterTheWindowWentReachesNothingOfIt) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  const fs::path out = home / "out";
  fs::create_directories(out);
  CreateWithOptions();
  form->Show();
  Pump();
  runDialogs.FolderAnswers.push_back(S(out.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  auto record = RecordTasks(card);
  // The probe reads the file; the card stops answering as the file is
  // opened as a task, and the window is closed while that waits.
  record->Watched = true;
  record->Armed = true;
  TForm1* f = form;
  // When the window's thread took the close (the time it took to read the
  // file before is the machine's, not the close's).
  auto closeTaken = std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(0);
  std::thread user([record, f, closeTaken] {
    testsupport::Await([&] { return record->Waiting.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine::QueueMethodInMainThread([f, closeTaken] {
      closeTaken->store(std::chrono::steady_clock::now().time_since_epoch().count());
      f->Close();
    });
  });
  runDialogs.OpenAnswers.push_back({S(onCard)});
  bool waited = false;
  std::chrono::steady_clock::time_point returned;
  {
    // The add returns while the card still hangs; should the close wait for
    // the card, the card is let go (a bound for a broken run).
    std::unique_ptr<testsupport::CardLetGoLater> cap;
    std::thread capper([&] {
      if (testsupport::Await([&] { return record->Waiting.load(); }))
        cap = std::make_unique<testsupport::CardLetGoLater>(card.DaemonPid());
    });
    form->btnAdd->Click();
    returned = std::chrono::steady_clock::now();
    capper.join();
    user.join();
    waited = cap && cap->LetGo();
  }
  ASSERT_TRUE(record->Waiting.load()) << "the add did not make its task";
  ASSERT_NE(closeTaken->load(), 0) << "the add returned before the close was asked";
  const double took = std::chrono::duration<double>(
                          returned - std::chrono::steady_clock::time_point(
                                         std::chrono::steady_clock::duration(closeTaken->load())))
                          .count();
  std::printf("the add returned %.2f s after the close was taken\n", took);
  std::fflush(stdout);
  EXPECT_FALSE(waited) << "the close waited for the card";
  EXPECT_FALSE(form->Visible());
  EXPECT_EQ(form->RowCount(), 0);
  DestroyWindow(*record);
  card.Resume();
  ExpectNothingReached(*record, card.Folder(), 1);
  EXPECT_TRUE(fs::is_empty(out)) << "the given-up add wrote into the output folder";
}

TEST_F(MainFormClosedWaitTest, AStartsLateRowWhoseCardAnswersAfterTheWindowWentReachesNothingOfIt) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = Clip("closed local.avi", 1);
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  const fs::path out = home / "out";
  fs::create_directories(out);
  CreateWithOptions();
  // Nothing done at the end of the queue.
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->Show();
  Pump();
  runDialogs.FolderAnswers.push_back(S(out.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  auto record = RecordTasks(card);
  AddFilesToRun({onCard, local});
  ASSERT_EQ(form->RowCount(), 2) << U(form->mmoLog->Lines()->Text());
  // The card stops answering before 开始: the local row converts, the
  // card's row waits, and the window is closed meanwhile. (Until the
  // kernel's last answers from the card expire, a look at its file may
  // still be answered from them: the card counts as hung once a look at
  // the file is kept waiting.)
  ASSERT_TRUE(card.Hang());
  ASSERT_TRUE(testsupport::CardLooksWait(onCard));
  // Should 开始 or the close wait for the card, the card is let go (a bound
  // for a broken run).
  auto cap = std::make_unique<testsupport::CardLetGoLater>(card.DaemonPid());
  record->Watched = true;
  form->bsSkinButton2->ButtonClick();
  EXPECT_FALSE(cap->LetGo()) << "开始 waited for the card";
  ASSERT_TRUE(form->FFVCL->Working()) << U(form->mmoLog->Lines()->Text());
  const int cardRow = Caption(0) == S(onCard) ? 0 : 1;
  ASSERT_TRUE(ServeUntil([&] { return Cell(1 - cardRow, app::qcProgress) == u"100%"; }));
  EXPECT_EQ(Cell(cardRow, app::qcProgress), u"正在读取");
  {
    // The close returns while the card still hangs.
    const auto closed = std::chrono::steady_clock::now();
    form->Close();
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    std::printf("the close returned in %.2f s\n", took);
    std::fflush(stdout);
    EXPECT_FALSE(cap->LetGo()) << "the close waited for the card";
    cap.reset();
  }
  EXPECT_FALSE(form->Visible());
  DestroyWindow(*record);
  card.Resume();
  // The local row's task and the card's row's.
  ExpectNothingReached(*record, card.Folder(), 2);
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(out)) written.push_back(e.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"closed local.avi"});
}

}  // namespace
}  // namespace mainformtest
