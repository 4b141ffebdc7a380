// Adding a file while a card stops answering (a FUSE exFAT disk whose daemon
// is stopped, in a mount namespace of the test's own): the file itself on
// the card, or the output folder there. The window's thread goes on serving
// the window while the add waits, which says so in the caption; a card that
// answers again gives the row whole, as the same file added before; Esc or
// a close gives the add up while the card still hangs, and nothing of it is
// left: no row, no task, no file written, however late the card answers.
// A folder chosen for the outputs or the snapshots on the card while it
// hangs is kept, closed or not, unless Esc gives it up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "app/options/OptionIni.h"
#include "engine/MyUtils.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/WholeLines.h"

namespace mainformtest {
namespace {

using AddDiskClock = std::chrono::steady_clock;

double AddDiskSecondsSince(AddDiskClock::time_point AFrom) {
  return std::chrono::duration<double>(AddDiskClock::now() - AFrom).count();
}

int AddDiskLogCount(TForm1* AForm, const String& AText) {
  int n = 0;
  for (int i = 0; i < AForm->mmoLog->Lines()->Count(); ++i)
    if (AForm->mmoLog->Lines()->Get(i) == AText) ++n;
  return n;
}

class MainFormAddDiskTest : public MainFormRunTest {
 protected:
  // The test's own mounts, a card in them, and a fresh window shown; the
  // reason to skip when they cannot be had.
  std::string CardAndWindow(std::unique_ptr<testsupport::FuseDisk>& ACard) {
    if (std::string why = testsupport::EnterPrivateMounts(); !why.empty()) return why;
    ACard = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::ExFat, home.string(),
                                                    "attr_timeout=0,entry_timeout=0");
    if (!ACard->Mounted()) return ACard->Why();
    FreshWindow();
    return {};
  }
  // A fresh window, shown.
  void FreshWindow() {
    RecreateWithOptions();
    form->Show();
    Pump();
  }
};

enum TAddDiskPlace { adFileOnCard, adOutputOnCard };
enum TAddDiskEnd { aeCardAnswers, aeEscape, aeClose };

// The user's answer to a wait on the card, on the window's thread: Esc, a
// close, or the card let go (its daemon ADaemon goes on).
void EndTheWait(TForm1* AForm, TAddDiskEnd AEnd, pid_t ADaemon) {
  if (AEnd == aeEscape) {
    win::headless::PressKey(win::VK_ESCAPE);
    win::headless::Pump();
  } else if (AEnd == aeClose) {
    AForm->Close();
  } else {
    kill(ADaemon, SIGCONT);
  }
}

TEST_F(MainFormAddDiskTest, AnAddWaitingOnAHungCardLeavesTheWindowServedAndEndsAsTheUserSays) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string local = Clip("add local.avi", 1);
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  const struct {
    TAddDiskPlace Place;
    TAddDiskEnd End;
    const char* What;
  } cases[] = {
      {adFileOnCard, aeCardAnswers, "the file on a card that answers during the add"},
      {adFileOnCard, aeEscape, "the file on the card, Esc"},
      {adFileOnCard, aeClose, "the file on the card, the window closed"},
      {adOutputOnCard, aeCardAnswers, "the output folder on a card that answers during the add"},
      {adOutputOnCard, aeEscape, "the output folder on the card, Esc"},
      {adOutputOnCard, aeClose, "the output folder on the card, the window closed"},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    RecreateWithOptions();
    form->Show();
    Pump();
    const fs::path out =
        (c.Place == adOutputOnCard ? fs::path(card.Folder()) : home) / ("out-" + std::to_string(k++));
    fs::create_directories(out);
    runDialogs.FolderAnswers.push_back(S(out.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    ASSERT_EQ(form->FileOutPutPath, S(out.string()));
    // The file added once while the card answers: the row the add that
    // waits is to give again.
    const std::string file = c.Place == adFileOnCard ? onCard : local;
    auto addOne = [&] {
      runDialogs.OpenAnswers.push_back({S(file)});
      form->btnAdd->Click();
    };
    addOne();
    ASSERT_EQ(form->RowCount(), 1) << U(form->mmoLog->Lines()->Text());

    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait(c.Place == adFileOnCard ? onCard : (out / "nothing.avi").string()));
    const pid_t daemon = card.DaemonPid();
    // Half a second into the wait, the window's thread is asked to run a
    // step of the test's own: what it finds then, and the user's answer.
    struct TSeen {
      bool Served = false, Reading = false, AddHeld = false;
      bool CardLetGo = false;  // the step let the card go
      bool Late = false;       // the add is over: the step finds nothing to look at
      int Rows = -1;
    };
    auto seen = std::make_shared<TSeen>();
    TForm1* f = form;
    std::thread user([&, seen, f] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine::QueueMethodInMainThread([seen, f, end = c.End, daemon] {
        if (seen->Late) return;
        seen->Served = true;
        seen->Reading = f->Caption().find(u"正在读取…") != String::npos;
        seen->AddHeld = !f->btnAdd->Enabled() && !f->QueueCommandEnabled(TForm1::qcStart);
        seen->Rows = f->RowCount();
        seen->CardLetGo = end == aeCardAnswers;
        EndTheWait(f, end, daemon);
      });
    });
    bool waited = false, cardLetGo = false;
    double took = 0;
    {
      // Should the window wait for the card where the user gives the add
      // up, the card is let go (a bound for a broken run).
      testsupport::CardLetGoLater cap(daemon);
      const auto clicked = AddDiskClock::now();
      addOne();
      took = AddDiskSecondsSince(clicked);
      cardLetGo = seen->CardLetGo;
      waited = cap.LetGo();
      user.join();
    }
    seen->Late = true;
    std::printf("%s: the add returned in %.2f s\n", c.What, took);
    std::fflush(stdout);
    EXPECT_FALSE(waited) << "the window waited for the card";
    EXPECT_TRUE(seen->Served) << "the window's thread served nothing while the add waited";
    EXPECT_TRUE(seen->Reading) << "the caption did not say the add reads";
    EXPECT_TRUE(seen->AddHeld) << "the add and start commands were not held while the add waited";
    EXPECT_EQ(seen->Rows, 1);
    // A settings write the close began ends by its own answer, which a busy
    // machine may bring later.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !form->OptionIni().Saving(); }, [&] {
      Pump();
      rtl::CheckSynchronize(10);
    }));
    EXPECT_EQ(form->Caption(), String(TForm1::kCaption));

    if (c.End == aeCardAnswers) {
      card.Resume();
      EXPECT_TRUE(cardLetGo) << "the add did not wait for the card";
      ASSERT_EQ(form->RowCount(), 2) << U(form->mmoLog->Lines()->Text());
      EXPECT_EQ(Caption(1), Caption(0));
      for (int cell = 0; cell < app::kQueueCellCount; ++cell) {
        if (cell == app::qcOutputName || cell == app::qcTaskNumber) continue;
        EXPECT_EQ(Cell(1, cell), Cell(0, cell)) << "cell " << cell;
      }
      // The first row writes the file's own name.
      const String first = Cell(0, app::qcOutputName);
      const std::size_t dot = first.rfind(u'.');
      EXPECT_EQ(Cell(1, app::qcOutputName), first.substr(0, dot) + u"_1" + first.substr(dot));
      EXPECT_EQ(Cell(1, app::qcTaskNumber), u"2");
      EXPECT_EQ(form->FFVCL->TasksCount(), 2);
      EXPECT_EQ(AddDiskLogCount(form, u"***Can do convert."), 2);
      EXPECT_TRUE(form->btnAdd->Enabled());
      EXPECT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages.front());
      continue;
    }
    EXPECT_EQ(form->Visible(), c.End != aeClose);
    // The card answers after all: the add stays given up.
    card.Resume();
    for (int i = 0; i < 100; ++i) rtl::CheckSynchronize(10);
    EXPECT_EQ(form->RowCount(), 1);
    EXPECT_EQ(form->FFVCL->TasksCount(), 1);
    EXPECT_EQ(AddDiskLogCount(form, u"***Can do convert."), 1);
    EXPECT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages.front());
    if (c.End == aeEscape) {
      EXPECT_TRUE(form->btnAdd->Enabled());
      EXPECT_TRUE(form->QueueCommandEnabled(TForm1::qcStart));
    }
    EXPECT_TRUE(fs::is_empty(out)) << "the given-up add wrote into the output folder";
  }
}

// A folder chosen on a card that has stopped answering, the output folder
// with 浏览 or the snapshots' folder with 设置快照目录: whether it is a folder
// is asked beside the window. A card that answers makes it the folder; Esc
// gives the choice up, the folder before stays; a close while the card
// hangs keeps the choice as the user made it. option.ini holds the outcome
// once the card has answered.
TEST_F(MainFormAddDiskTest, AFolderChosenOnAHungCardOutlivesTheCloseUnlessGivenUp) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path before = home / "before";
  fs::create_directories(before);
  const struct {
    bool Snapshots;
    TAddDiskEnd End;
    const char* What;
  } cases[] = {{false, aeCardAnswers, "浏览, the card answers"},
               {false, aeEscape, "浏览, Esc"},
               {false, aeClose, "浏览, the window closed"},
               {true, aeCardAnswers, "设置快照目录, the card answers"},
               {true, aeEscape, "设置快照目录, Esc"},
               {true, aeClose, "设置快照目录, the window closed"}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const auto& c = cases[k];
    SCOPED_TRACE(c.What);
    FreshWindow();
    const auto choose = [&](const fs::path& AFolder) {
      runDialogs.FolderAnswers.push_back(S(AFolder.string()));
      if (c.Snapshots)
        form->MenuItem2->Click();
      else
        form->bsSkinButtonBrowse->ButtonClick();
    };
    choose(before);
    const fs::path chosen = fs::path(card.Folder()) / ("chosen-" + std::to_string(k));
    fs::create_directories(chosen);
    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait((chosen / "nothing").string()));
    const pid_t daemon = card.DaemonPid();
    TForm1* f = form;
    std::thread user([f, end = c.End, daemon] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      engine::QueueMethodInMainThread([f, end, daemon] { EndTheWait(f, end, daemon); });
    });
    bool waited = false;
    {
      // Should the window wait for the card where the user gives the wait
      // up, the card is let go (a bound for a broken run).
      testsupport::CardLetGoLater cap(daemon);
      const auto clicked = AddDiskClock::now();
      choose(chosen);
      std::printf("%s: the choice returned in %.2f s\n", c.What, AddDiskSecondsSince(clicked));
      std::fflush(stdout);
      waited = cap.LetGo();
      user.join();
    }
    EXPECT_FALSE(waited) << "the window waited for the card";
    EXPECT_EQ(form->Visible(), c.End != aeClose);
    card.Resume();
    app::AwaitSettingsWritten();
    const fs::path expected = c.End == aeEscape ? before : chosen;
    if (!c.Snapshots) EXPECT_EQ(form->FileOutPutPath, S(expected.string()));
    const std::string ini = testsupport::WholeLinesText(home / "option.ini");
    const std::string key = c.Snapshots ? "[SnapShot]" : "[OutPath]";
    const std::size_t section = ini.find(key);
    ASSERT_NE(section, std::string::npos) << ini;
    const std::size_t at = ini.find(c.Snapshots ? "\nDir=" : "\nOutPath=", section);
    ASSERT_NE(at, std::string::npos) << ini;
    const std::size_t from = ini.find('=', at) + 1;
    EXPECT_EQ(ini.substr(from, ini.find_first_of("\r\n", from) - from), expected.string());
  }
}

// A folder's add given up with Esc while it waits on one of its files: the
// files it had read stay added, and the user is told which file it waited
// on. The folder is local; its "a.avi" is a file of a card bound onto it,
// so that listing the folder asks nothing of the card, and only the add's
// look at that file waits. Its "b.avi", local, is read first (the add walks
// the names from the last).
TEST_F(MainFormAddDiskTest, AFolderAddGivenUpKeepsTheFilesReadAndSaysWhichOneItWaitedOn) {
  std::unique_ptr<testsupport::FuseDisk> disk;
  if (const std::string why = CardAndWindow(disk); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk& card = *disk;
  const fs::path dir = home / "两个文件";
  fs::create_directories(dir);
  fs::copy_file(Clip("folder b.avi", 1), dir / "b.avi");
  const std::string onCard = MakeClip(fs::path(card.Folder()) / "oncard.avi", 1);
  const fs::path bound = dir / "a.avi";
  std::ofstream(bound).put('x');
  ASSERT_EQ(mount(onCard.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  struct TUnbind {
    fs::path At;
    ~TUnbind() { umount2(At.c_str(), MNT_DETACH); }
  } unbind{bound};
  ASSERT_TRUE(card.Hang());
  ASSERT_TRUE(testsupport::CardLooksWait(bound.string()));
  // The user's Esc, once the add has a row and reads on: then it can only
  // be waiting on the card's file. A step of the window's own thread, asked
  // for again until then.
  struct TUser {
    std::atomic<bool> Over{false}, Pressed{false};
    int RowsAtEsc = -1;
  };
  auto user = std::make_shared<TUser>();
  TForm1* f = form;
  std::thread asker([user, f] {
    while (!user->Over && !user->Pressed) {
      engine::QueueMethodInMainThread([user, f] {
        if (user->Over || user->Pressed) return;
        if (f->RowCount() != 1 || f->Caption().find(u"正在读取…") == String::npos) return;
        user->Pressed = true;
        user->RowsAtEsc = f->RowCount();
        win::headless::PressKey(win::VK_ESCAPE);
        win::headless::Pump();
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  bool waited = false;
  {
    testsupport::CardLetGoLater cap(card.DaemonPid());
    runDialogs.FolderAnswers.push_back(S(dir.string()));
    form->Button12->Click();
    waited = cap.LetGo();
  }
  user->Over = true;
  asker.join();
  for (int i = 0; i < 5; ++i) rtl::CheckSynchronize(10);
  EXPECT_FALSE(waited) << "the add waited for the card";
  EXPECT_EQ(user->RowsAtEsc, 1) << "the add never waited with a row added";
  ASSERT_EQ(form->RowCount(), 1);
  EXPECT_EQ(Caption(0), S((dir / "b.avi").string()));
  EXPECT_EQ(runDialogs.Messages, std::vector<String>{u"添加已停止：按 Esc 时正在等待读取这个文件：\n" +
                                                     S(bound.string()) + u"\n已经读取的 1 个文件留在列表中。"});
  // The card answers after all: the add stays given up.
  card.Resume();
  for (int i = 0; i < 100; ++i) rtl::CheckSynchronize(10);
  EXPECT_EQ(form->RowCount(), 1);
  EXPECT_EQ(form->FFVCL->TasksCount(), 1);
  EXPECT_TRUE(form->btnAdd->Enabled());
}

// The threads of the test's process now.
int ThreadCount() {
  int n = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/self/task", ec); !ec && it != fs::directory_iterator(); ++it) ++n;
  return n;
}

// A snapshot into a folder on a card that stops answering, given up with
// Esc: the window goes on while the card still hangs, and when the card
// answers, the snapshot is not written there after all (the user was told
// of none).
TEST_F(MainFormAddDiskTest, ASnapshotGivenUpIsNotWrittenWhenTheCardAnswers) {
  std::unique_ptr<testsupport::FuseDisk> disk;
  if (const std::string why = CardAndWindow(disk); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk& card = *disk;
  const fs::path shots = fs::path(card.Folder()) / "shots";
  fs::create_directories(shots);
  runDialogs.FolderAnswers.push_back(S(shots.string()));
  form->MenuItem2->Click();
  gdi::TBitmap frame(32, 24);
  // While the card answers, a snapshot is written there.
  ASSERT_FALSE(form->TakeSnapshot(frame).empty());
  ASSERT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 1);

  ASSERT_TRUE(card.Hang());
  ASSERT_TRUE(testsupport::CardLooksWait((shots / "nothing.bmp").string()));
  const int threads = ThreadCount();
  std::thread user([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    engine::QueueMethodInMainThread([] {
      win::headless::PressKey(win::VK_ESCAPE);
      win::headless::Pump();
    });
  });
  testsupport::CardLetGoLater later(card.DaemonPid());
  const rtl::String saved = form->TakeSnapshot(frame);
  const bool waited = later.LetGo();
  user.join();
  EXPECT_FALSE(waited) << "the snapshot waited for the card";
  EXPECT_TRUE(saved.empty()) << U(saved);
  card.Resume();
  // The snapshot's own thread, back from the card, has ended.
  ASSERT_TRUE(testsupport::Await([&] { return ThreadCount() <= threads; }));
  EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 1)
      << "the snapshot given up was written";
}

}  // namespace
}  // namespace mainformtest
