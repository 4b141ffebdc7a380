// 开始 on a queue one of whose files lies on a card (a FUSE exFAT disk in a
// mount namespace of the test's own): a card that answers, one that answers
// every call but slowly (its daemon stopped and let go in turns, no call
// kept waiting for long), one that answers only once the window said the
// row is reading, and one that does not answer until the test lets it go.
// No row is left out for taking long: a row whose card has not answered
// says it is reading, the local row converts meanwhile, and the card's row
// joins the run once its card answers; a stop ends the run while the card
// still hangs and writes nothing for the row, and a second start converts
// it once.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "engine/MyUtils.h"
#include "platform/forms/StdCtrls.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

namespace mainformtest {
namespace {

enum TStartDiskKind { sdAnswers, sdSlow, sdLate, sdHung };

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

// The number of pictures and the length ffprobe finds in a file ("" when
// it finds none).
std::string StartDiskPictures(const fs::path& AFile) {
  const std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames:format=duration -of csv=p=0 '" + AFile.string() + "' 2>/dev/null";
  std::string text;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, p)) text += buffer;
    pclose(p);
  }
  return text;
}

class MainFormStartDiskTest : public MainFormRunTest {
 protected:
  // Serves the window for AMs milliseconds.
  void ServeFor(int AMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      rtl::CheckSynchronize(10);
    }
  }
  // Serves the window until ADone.
  bool ServeUntil(const std::function<bool()>& ADone) {
    return testsupport::WaitUntil(ADone, [&] {
      Pump();
      rtl::CheckSynchronize(10);
    });
  }
};

// option.ini on a card that hangs when the window is made: the settings are
// unknown, a row is added meanwhile, 开始 waits for them to be read, and the
// queue converts into the output folder option.ini names.
TEST_F(MainFormStartDiskTest, AStartWaitsForTheSettingsAndConvertsIntoTheStoredFolder) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = Clip("stored.avi", 1);
  const fs::path out = home / "stored-out", ini = fs::path(card.Folder()) / "option.ini";
  fs::create_directories(out);
  std::ofstream(ini) << "[Options]\nAfter_Done=3\n[OutPath]\nOutPath=" << out.string() << "\n";
  std::error_code ec;
  fs::remove(home / "option.ini", ec);
  fs::create_symlink(ini, home / "option.ini");
  ASSERT_TRUE(card.Hang());
  ASSERT_TRUE(testsupport::CardLooksWait(ini.string()));
  const pid_t daemon = card.DaemonPid();
  RecreateWithOptions();
  EXPECT_FALSE(form->OptionIni().Known());
  AddFilesToRun({local});
  ASSERT_EQ(form->RowCount(), 1);
  // The card answers while the start waits (or before: it then waits for nothing).
  std::thread letGo([daemon] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(daemon, SIGCONT);
  });
  form->bsSkinButton2->ButtonClick();
  letGo.join();
  card.Resume();
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(U(form->FileOutPutPath), out.string());
  bool converted = false;
  for (const auto& e : fs::directory_iterator(out, ec)) converted |= e.path().filename().string().rfind("stored", 0) == 0;
  EXPECT_TRUE(converted) << U(form->mmoLog->Lines()->Text());
  EXPECT_FALSE(fs::exists(home / "Tavrel视频软件" / "输出" / "stored.avi"));
  delete options;
  options = nullptr;
  delete form;
  form = nullptr;
}

TEST_F(MainFormStartDiskTest, NoRowIsLeftOutForItsCardTakingLong) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = Clip("start local.avi", 1);
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  // The card's row's output as a card that answers gives it.
  std::string whole;
  const struct {
    TStartDiskKind Disk;
    const char* What;
  } cases[] = {{sdAnswers, "a card that answers"},
               {sdSlow, "a slow card"},
               {sdLate, "a card that answers once the row says it is reading"},
               {sdHung, "a card that does not answer until let go"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    RecreateWithOptions();
    // Nothing done at the end of the queue.
    options->bsSkinCheckRadioBox5->SetChecked(true);
    const fs::path out = home / ("out-" + std::to_string(int(c.Disk)));
    fs::create_directories(out);
    runDialogs.FolderAnswers.push_back(S(out.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    AddFilesToRun({onCard, local});
    ASSERT_EQ(form->RowCount(), 2);
    const pid_t daemon = card.DaemonPid();
    // While the card hangs, what the window does returns before the card
    // answers; should it wait for the card after all, the card is let go
    // (a bound for a broken run) and the test tells which step waited.
    std::optional<testsupport::CardLetGoLater> cap;
    {
      std::unique_ptr<TSlowCard> slow;
      if (c.Disk == sdSlow) slow = std::make_unique<TSlowCard>(daemon);
      if (c.Disk == sdLate || c.Disk == sdHung) {
        ASSERT_TRUE(card.Hang());
        cap.emplace(daemon);
      }
      form->bsSkinButton2->ButtonClick();
    }
    EXPECT_FALSE(cap && cap->LetGo()) << "开始 waited for the card";
    ASSERT_TRUE(form->FFVCL->Working()) << U(form->mmoLog->Lines()->Text());
    const int cardRow = Caption(0) == S(onCard) ? 0 : 1, localRow = 1 - cardRow;
    EXPECT_EQ(Caption(localRow), S(local));
    if (c.Disk == sdLate || c.Disk == sdHung) {
      // The card's row waits, saying so; the local row converts meanwhile
      // (a late card answers while it does).
      EXPECT_EQ(Cell(cardRow, app::qcProgress), u"正在读取");
      EXPECT_LE(forms::FontTextWidth(form->lvFiles->Font(), Cell(cardRow, app::qcProgress)) + 12,
                form->lvFiles->Columns()->Items(app::qcProgress + 1)->Width())
          << "the progress cell cuts its text";
      if (c.Disk == sdLate) {
        cap.reset();
        card.Resume();
      }
      ASSERT_TRUE(ServeUntil([&] { return Cell(localRow, app::qcProgress) == u"100%"; }));
    }
    if (c.Disk == sdHung) {
      ServeFor(500);
      EXPECT_EQ(Cell(cardRow, app::qcProgress), u"正在读取");
      EXPECT_TRUE(form->btnStop->Enabled()) << "the run ended while a row still waits";
      EXPECT_FALSE(cap->LetGo()) << "the local row waited for the card";
      // A stop ends the run while the card still hangs; nothing is written
      // for the row, not even once its card answers.
      const auto stopped = std::chrono::steady_clock::now();
      form->bsSkinButton10->ButtonClick();
      ASSERT_TRUE(WaitForEndOfQueue());
      const double stopTook = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
      std::printf("the stop ended the run in %.2f s\n", stopTook);
      std::fflush(stdout);
      RecordProperty("stop_ms", std::to_string(int(stopTook * 1000)));
      EXPECT_FALSE(cap->LetGo()) << "the stop waited for the card";
      EXPECT_EQ(Cell(cardRow, app::qcProgress), u"");
      // Started again while the card still hangs: the local row converts
      // again, the card's row waits again; then the card answers both
      // checks, and the row is converted once, under its own name.
      form->bsSkinButton2->ButtonClick();
      ASSERT_TRUE(form->FFVCL->Working()) << U(form->mmoLog->Lines()->Text());
      EXPECT_EQ(Cell(cardRow, app::qcProgress), u"正在读取");
      EXPECT_FALSE(cap->LetGo()) << "the second 开始 waited for the card";
      cap.reset();
      card.Resume();
    }
    ASSERT_TRUE(WaitForEndOfQueue());
    card.Resume();
    ServeFor(300);
    EXPECT_EQ(Cell(localRow, app::qcProgress), u"100%");
    EXPECT_TRUE(fs::exists(out / "start local.avi"));
    EXPECT_TRUE(runDialogs.Messages.empty()) << (runDialogs.Messages.empty() ? "" : U(runDialogs.Messages[0]));
    EXPECT_TRUE(runDialogs.Warnings.empty());
    EXPECT_EQ(Cell(cardRow, app::qcProgress), u"100%");
    if (c.Disk == sdAnswers) whole = StartDiskPictures(out / "oncard.avi");
    EXPECT_FALSE(whole.empty());
    EXPECT_EQ(StartDiskPictures(out / "oncard.avi"), whole);
    // The card's row wrote one output, and no part is left.
    std::vector<std::string> fromCard;
    for (const auto& e : fs::directory_iterator(out)) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(name.ends_with(".part")) << name;
      if (name.starts_with("oncard")) fromCard.push_back(name);
    }
    EXPECT_EQ(fromCard, std::vector<std::string>{"oncard.avi"});
    EXPECT_EQ(form->FFVCL->TasksCount(), 2);
  }
}

// The output folder lies on the card, which stops answering: 开始 waits
// for it with the window serving, 停止 ready, and a close or a stop asked
// meanwhile gives the start up while the card still hangs: the row shows
// what it showed, and nothing is written on the card when it answers again.
TEST_F(MainFormStartDiskTest, ACloseOrAStopGivesUpAStartWaitingOnItsOutputFolder) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "stopped");
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    CreateWithOptions();
    form->Show();
    runDialogs.FolderAnswers.push_back(S(card.Folder()));
    form->bsSkinButtonBrowse->ButtonClick();
    AddFilesToRun({Clip("to card.avi", 1)});
    ASSERT_EQ(form->RowCount(), 1);
    const rtl::String shownBefore = Cell(0, app::qcProgress);
    ASSERT_TRUE(card.Hang());
    bool stopReady = false;
    std::thread asker([this, close, &stopReady] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine::QueueMethodInMainThread([this, close, &stopReady] {
        stopReady = form->btnStop->Enabled() && form->bsSkinButton10->Enabled();
        if (close)
          form->Close();
        else
          form->bsSkinButton10->ButtonClick();
      });
    });
    bool waited = false;
    double took = 0;
    {
      // Should the start wait for the card after all, the card is let go
      // (a bound for a broken run).
      testsupport::CardLetGoLater letGo(card.DaemonPid());
      const auto clicked = std::chrono::steady_clock::now();
      form->bsSkinButton2->ButtonClick();
      took = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
      waited = letGo.LetGo();
      asker.join();
    }
    std::printf("开始 returned in %.2f s\n", took);
    std::fflush(stdout);
    RecordProperty(close ? "closed_start_ms" : "stopped_start_ms", std::to_string(int(took * 1000)));
    EXPECT_FALSE(waited) << "the start waited for the card";
    EXPECT_FALSE(form->FFVCL->Working());
    if (close) {
      EXPECT_FALSE(form->Visible());
    } else {
      EXPECT_TRUE(stopReady) << "停止 was not offered while the rows were checked";
      EXPECT_TRUE(form->Visible());
      EXPECT_EQ(Cell(0, app::qcProgress), shownBefore);
      EXPECT_TRUE(form->btnStart->Enabled());
      EXPECT_FALSE(form->btnStop->Enabled());
    }
    card.Resume();
    ServeFor(1000);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(card.Folder())) names.push_back(e.path().filename().string());
    EXPECT_TRUE(names.empty()) << names.front();
  }
}

// While a row's card does not answer, the window still names the other rows,
// each step returning while the card hangs: choosing a row, its format, a rename and adding a file decide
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
  // is let go (a bound for a broken run), and the step that waited says so.
  ASSERT_TRUE(card.Hang());
  const pid_t daemon = card.DaemonPid();
  // Until the kernel's last answers from the card expire, a look at the
  // card may still be answered from them: the card counts as hung once a
  // look at its file is kept waiting (as on a share hung long ago).
  ASSERT_TRUE(testsupport::CardLooksWait(onCard));
  double slowest = 0;
  {
    testsupport::CardLetGoLater letGo(daemon);
    // Each step returns while the card still hangs.
    auto whileHung = [&](const char* AStep, const std::function<void()>& ADo) {
      const auto t0 = std::chrono::steady_clock::now();
      ADo();
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      EXPECT_FALSE(letGo.LetGo()) << AStep << ": the window waited for the card";
    };
    for (std::size_t k = 0; k < std::size(rows); ++k) {
      SCOPED_TRACE(rows[k].File);
      const int row = 3 + int(k);
      whileHung("choosing the row", [&] { form->lvFiles->SetItemIndex(row); });
      whileHung("picking MP4", [&] { form->bsSkinOfficeComboBox1->SetIndex(1); });
      EXPECT_EQ(Cell(row, app::qcOutputName), rows[k].Named);
    }
    // A rename onto a file a row reads is refused.
    runDialogs.Messages.clear();
    form->lvFiles->SetItemIndex(3);
    form->bsSkinButton21->ButtonClick();
    form->edt->SetText(u"name");
    whileHung("the rename", [&] { form->edtExit(form->edt); });
    ASSERT_EQ(runDialogs.Messages.size(), 1u);
    EXPECT_EQ(runDialogs.Messages[0], String(TForm1::kOutputNameInUse));
    form->edt->SetText(u"plain");
    form->edtExit(form->edt);
    // A local file added is named while the card hangs too.
    whileHung("adding a local file", [&] { AddFilesToRun({(other / "added.avi").string()}); });
    EXPECT_EQ(form->RowCount(), 8);
  }
  std::printf("the slowest step took %.2f s\n", slowest);
  std::fflush(stdout);
  RecordProperty("slowest_step_ms", std::to_string(int(slowest * 1000)));
  card.Resume();
}

}  // namespace
}  // namespace mainformtest
