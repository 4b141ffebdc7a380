// What the window keeps for the user, with the real engine: a failed row's
// part takes a name no row writes, and no row replaces a file the window
// told the user it kept; a source that grows while read is told as grown;
// the window's own earlier output is what it wrote, byte for byte, on any
// disk; a card that stops answering holds up no run on another disk, and a
// stop or a close ends a run whose own card stopped answering, while it
// converts or writes its finished output out; the program's state
// folder on a card that stopped answering holds up no stop or close. Rows marked FUSE run
// on real exFAT and FAT cards (tests/support/FuseDisk.h).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "engine/PartialFile.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/SlowSyncCard.h"


// While HangAtRenameTo is set, the first rename of a file to a name ending
// in "_1.avi" on that card stops the card's daemon first (HungAtRenameTo
// says it has), so that the rename waits until the test lets the card go.
inline std::atomic<testsupport::FuseDisk*> HangAtRenameTo{nullptr};
inline std::atomic<bool> HungAtRenameTo{false};

// The hook the suite's renameat2 calls (MainFormRunTest.cpp).
static void HangAtNumberedRename(const char* ATo) {
  testsupport::FuseDisk* card = HangAtRenameTo.load();
  if (!card) return;
  const std::string to = ATo ? ATo : "";
  if (to.starts_with(card->Folder() + "/") && to.ends_with("_1.avi") &&
      HangAtRenameTo.compare_exchange_strong(card, nullptr)) {
    card->Hang();
    HungAtRenameTo = true;
  }
}

namespace mainformtest {
namespace {

std::set<std::string> NamesIn(const fs::path& AFolder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(AFolder)) names.insert(e.path().filename().string());
  return names;
}

std::string Bytes(const fs::path& AFile) {
  std::ifstream in(AFile, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MainFormKeptFileTest : public MainFormRunTest {
 protected:
  // A 60 s clip to be cut short while it converts, as AName in a folder of
  // its own.
  fs::path LongSource(const std::string& AFolder, const std::string& AName) {
    const fs::path longClip = FixtureDir() / "long.avi";
    if (!fs::exists(longClip)) {
      EXPECT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=60 -f lavfi -i sine=duration=60 "
                            "-c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + longClip.string() + "'"));
    }
    fs::create_directories(home / AFolder);
    fs::copy_file(longClip, home / AFolder / AName, fs::copy_options::overwrite_existing);
    return home / AFolder / AName;
  }
  // A window with overwriting on and nothing done at the end of a queue,
  // converting into AFolder.
  void Window(const fs::path& AFolder) {
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = true;
    fs::create_directories(AFolder);
    runDialogs.FolderAnswers.push_back(S(AFolder.string()));
    form->bsSkinButtonBrowse->ButtonClick();
  }
  void CloseWindow() {
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    runDialogs.Warnings.clear();
  }
  void Type(int row, const char16_t* name) {
    form->lvFiles->SetItemIndex(row);
    form->bsSkinButton21->ButtonClick();
    ASSERT_TRUE(form->edt->Visible());
    form->edt->SetText(name);
    form->edtExit(form->edt);
  }
  // Cuts ASource short the first time row 0 reports progress.
  void CutAtFirstReport(const fs::path& ASource) {
    form->FFVCL->OnProgress = [this, ASource, cut = false](rtl::TObject* ASender, engine::PProgressInfo AInfo) mutable {
      if (!cut && AInfo && form->RowOfTask(AInfo->TaskIndex) == 0) {
        fs::resize_file(ASource, fs::file_size(ASource) / 3);
        cut = true;
      }
      form->FFVCLProgress(ASender, AInfo);
    };
  }
};

// Overwriting on; row 1's source is cut short while it converts, and its
// part is kept, playable, under a name that says it is incomplete and that
// no row writes: row 2's long.incomplete.avi (typed, or its source's own)
// converts whole at that name (no false 名称冲突), the part takes the next
// such name, and row 1 keeps the user's name. Where row 2 is the program's
// long_1.avi, the part's name is the first. A row added later whose name is
// the kept part's takes a fresh one at its start: the part stays, whatever
// the overwriting choice says.
TEST_F(MainFormKeptFileTest, AKeptPartTakesANameNoRowWritesAndNoRowReplacesIt) {
  enum class TNext { Typed, GivenByTheProgram, ItsSourcesOwn };
  const struct {
    const char* name;
    TNext next;
    const char16_t* second;  // row 2's output
    const char* part;        // where row 1's part is kept
  } cases[] = {
      {"row 2's long.incomplete typed", TNext::Typed, u"long.incomplete.avi", "long.incomplete_1.avi"},
      {"row 2's long_1 given by the program", TNext::GivenByTheProgram, u"long_1.avi", "long.incomplete.avi"},
      {"row 2's long.incomplete its source's own", TNext::ItsSourcesOwn, u"long.incomplete.avi",
       "long.incomplete_1.avi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dest = home / ("dest" + std::to_string(int(c.next)));
    Window(dest);
    const fs::path source = LongSource("one", "long.avi");
    fs::create_directories(home / "two");
    const fs::path second =
        home / "two" /
        (c.next == TNext::ItsSourcesOwn ? "long.incomplete.avi" : c.next == TNext::Typed ? "other.avi" : "long.avi");
    fs::copy_file(Clip("second.avi", 2), second, fs::copy_options::overwrite_existing);
    // One at a time: the rows in this order.
    AddFilesToRun({source.string()});
    AddFilesToRun({second.string()});
    ASSERT_EQ(form->RowCount(), 2);
    if (c.next == TNext::Typed) Type(1, u"long.incomplete");
    ASSERT_EQ(Cell(1, app::qcOutputName), c.second);
    CutAtFirstReport(source);
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(Cell(0, app::qcProgress), u"文件变短");
    EXPECT_EQ(Cell(0, app::qcOutputName), u"long.avi");
    EXPECT_EQ(Cell(1, app::qcProgress), u"100%");
    EXPECT_EQ(Cell(1, app::qcOutputName), c.second);
    const std::string secondName = U(c.second);
    EXPECT_EQ(NamesIn(dest), (std::set<std::string>{secondName, c.part}));
    EXPECT_NEAR(std::stod(Probe((dest / secondName).string(), "format=duration")), 2.0, 0.3);
    EXPECT_GT(std::stod(Probe((dest / c.part).string(), "format=duration")), 0.0);
    ASSERT_EQ(runDialogs.Warnings.size(), 1u);
    EXPECT_NE(runDialogs.Warnings[0].first.find(u"已转换的部分保存在：" + S((dest / c.part).string())), String::npos);
    const std::string part = Bytes(dest / c.part);
    // A new list: a source whose own name is the kept part's.
    form->btnClear->Click();
    fs::create_directories(home / "three");
    fs::copy_file(Clip("third.avi", 1), home / "three" / c.part, fs::copy_options::overwrite_existing);
    AddFilesToRun({(home / "three" / c.part).string()});
    ASSERT_EQ(Cell(0, app::qcOutputName), S(c.part));
    form->bsSkinButton2->ButtonClick();
    EXPECT_NE(Cell(0, app::qcOutputName), S(c.part));
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
    EXPECT_TRUE(part == Bytes(dest / c.part)) << "the kept part was replaced";
    CloseWindow();
  }
}

// A source still being recorded (it grows while it converts) is told as
// grown, not as cut short; its part is kept, playable, under a name that
// says it is incomplete, which the message gives.
TEST_F(MainFormKeptFileTest, ASourceThatGrowsIsToldAsGrown) {
  const fs::path dest = home / "dest";
  Window(dest);
  const fs::path source = LongSource("rec", "recording.avi");
  AddFilesToRun({source.string()});
  form->FFVCL->OnProgress = [&, grown = false](rtl::TObject* ASender, engine::PProgressInfo AInfo) mutable {
    if (!grown && AInfo) {
      std::ofstream(source, std::ios::binary | std::ios::app) << std::string(1 << 20, '\x47');
      grown = true;
    }
    form->FFVCLProgress(ASender, AInfo);
  };
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcProgress), u"文件变长");
  EXPECT_EQ(Cell(0, app::qcOutputName), u"recording.avi");
  ASSERT_EQ(runDialogs.Warnings.size(), 1u);
  EXPECT_NE(runDialogs.Warnings[0].first.find(u"已转换的部分保存在：" + S((dest / "recording.incomplete.avi").string())),
            String::npos);
  EXPECT_NE(runDialogs.Warnings[0].first.find(u"原因：转换期间源文件变长了（还在录制、下载或复制），转换没有完成"),
            String::npos)
      << U(runDialogs.Warnings[0].first);
  EXPECT_GT(std::stod(Probe((dest / "recording.incomplete.avi").string(), "format=duration")), 0.0);
}

// The window's own earlier output at a name it picked, started again with
// overwriting on: left alone it is replaced at its name, also where its time
// reads back otherwise than it was written (moved; a FUSE FAT card, which
// keeps its time to two seconds): no long_2, long_3 piling up. Edited in
// place at the same size with its time put back, it is the user's and
// stays, and the new output goes under another name: also where the byte
// edited lies between the blocks a fingerprint of a large file reads.
TEST_F(MainFormKeptFileTest, TheWindowsOwnEarlierOutputIsWhatItWroteByteForByte) {
  enum class TWhat { LeftAlone, Touched, EditedTimePutBack };
  const struct {
    const char* name;
    TWhat what;
    const char* disk;
  } cases[] = {
      {"left alone", TWhat::LeftAlone, ""},
      {"its time moved (touch)", TWhat::Touched, ""},
      {"edited in place, its time put back", TWhat::EditedTimePutBack, ""},
      {"left alone, FUSE FAT", TWhat::LeftAlone, "fat"},
  };
  std::unique_ptr<testsupport::FuseDisk> card;
  std::string noCard;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path dest = home / ("own" + std::to_string(&c - cases));
    if (*c.disk) {
      card = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::Fat, home.string());
      if (!card->Mounted()) {
        noCard = card->Why();
        continue;
      }
      dest = card->Folder() + "/own";
    }
    Window(dest);
    for (const char* d : {"one", "two"}) fs::create_directories(home / d);
    // The edited one large enough (over 1 MiB) that its fingerprint reads
    // blocks with room between them.
    const std::string source = c.what == TWhat::EditedTimePutBack ? Clip("own long source.avi", 80)
                                                                  : Clip("own source.avi", 3);
    fs::copy_file(source, home / "one" / "long.avi", fs::copy_options::overwrite_existing);
    fs::copy_file(source, home / "two" / "long.avi", fs::copy_options::overwrite_existing);
    AddFilesToRun({(home / "one" / "long.avi").string(), (home / "two" / "long.avi").string()});
    ASSERT_EQ(Cell(1, app::qcOutputName), u"long_1.avi");
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    ASSERT_EQ(Cell(1, app::qcProgress), u"100%");
    const fs::path own = dest / "long_1.avi";
    struct stat was {};
    ASSERT_EQ(0, stat(own.c_str(), &was));
    if (c.what == TWhat::Touched) {
      const timespec later[2] = {was.st_atim, {was.st_mtim.tv_sec + 7, 0}};
      ASSERT_EQ(0, utimensat(AT_FDCWD, own.c_str(), later, 0));
    } else if (c.what == TWhat::EditedTimePutBack) {
      std::string bytes = Bytes(own);
      ASSERT_GT(bytes.size(), 1100000u);
      // One byte between the eighth and the ninth of the sixteen blocks of
      // 64 KiB a fingerprint reads; the size and the time as they were.
      const size_t step = (bytes.size() - 65536) / 15, at = step * 7 + 65536 + (step - 65536) / 2;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
      std::fstream(own, std::ios::binary | std::ios::in | std::ios::out).write(bytes.data(), std::streamsize(bytes.size()));
      const timespec both[2] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(0, utimensat(AT_FDCWD, own.c_str(), both, 0));
    }
    const std::string before = Bytes(own);
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    if (c.what != TWhat::EditedTimePutBack) {
      EXPECT_EQ(Cell(1, app::qcProgress), u"100%");
      EXPECT_EQ(Cell(1, app::qcOutputName), u"long_1.avi");
      EXPECT_EQ(NamesIn(dest), (std::set<std::string>{"long.avi", "long_1.avi"}));
    } else {
      EXPECT_TRUE(before == Bytes(own)) << "the user's edited file was replaced";
      EXPECT_EQ(NamesIn(dest).size(), 3u);
    }
    CloseWindow();
    card.reset();
  }
  if (!noCard.empty()) GTEST_SKIP() << noCard;
}

// A card that stops answering (its FUSE daemon stopped), on which a killed
// run left its partial file: the window converts into a folder of another
// disk all the same, while the card does not answer.
TEST_F(MainFormKeptFileTest, ACardThatStoppedAnsweringHoldsUpNoRunOnAnotherDisk) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  // Its cached attributes expire at once, as a share's do after a while.
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const pid_t killed = fork();
  if (killed == 0) {
    std::string name;
    int lock = -1;
    bool locked = false;
    _exit(engine::CreatePartialFile(card.Folder() + "/clip.avi", name, lock, locked) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const fs::path dest = home / "dest";
  Window(dest);
  AddFilesToRun({Clip("beside.avi", 2)});
  ASSERT_TRUE(card.Hang());
  form->bsSkinButton2->ButtonClick();
  const bool ended = WaitForEndOfQueue();
  card.Resume();
  ASSERT_TRUE(ended);
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
}

// The card the window converts into stops answering while it writes: 停止
// returns at once, the row saying the run writes to its disk, and so does
// closing the window (should either wait for the card, it answers 20 s on,
// and the test sees it). Once the card
// answers, the run ends as its calls did: stopped, the row showing how far
// it got, no message, the part written at the output's name and nothing
// beside it; after a close, so once the window's destruction (the process
// ending) has let the run end.
TEST_F(MainFormKeptFileTest, AStopOrACloseReturnsAtOnceAndTheRunEndsOnceItsCardAnswers) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the window closed" : "停止");
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, (home / (close ? "c" : "s")).string());
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    Window(card.Folder());
    AddFilesToRun({LongSource("src", "long.avi").string()});
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForWrittenBytes(256 * 1024));
    ASSERT_TRUE(card.Hang());
    bool waited = false;
    {
      testsupport::CardLetGoLater later(card.DaemonPid());
      if (close) {
        bool canClose = false;
        form->FormCloseQuery(nullptr, canClose);
        EXPECT_TRUE(canClose);
      } else {
        form->btnStop->Click();
        // The run has not reached its write-out (the card holds its
        // writes), so nothing but 停止 itself can tell the row.
        EXPECT_EQ(U(Cell(0, app::qcProgress)), "写入磁盘") << "停止 left the row at its progress while its card does not answer";
      }
      waited = later.LetGo();
    }
    EXPECT_FALSE(waited) << (close ? "the close" : "停止") << " waited for the card";
    card.Resume();
    if (close) {
      CloseWindow();
    } else {
      ASSERT_TRUE(WaitForEndOfQueue());
      EXPECT_TRUE(runDialogs.Warnings.empty()) << U(runDialogs.Warnings[0].first);
      EXPECT_NE(Cell(0, app::qcProgress), u"写入磁盘");
      EXPECT_NE(Cell(0, app::qcProgress), u"100%");
      CloseWindow();
    }
    EXPECT_EQ(NamesIn(card.Folder()), std::set<std::string>{"long.avi"});
    EXPECT_GT(fs::file_size(card.Folder() + "/long.avi"), 256u * 1024);
  }
}

// A part kept earlier on a local disk; then a run into a card that stops
// answering, stopped, with a row whose source is on the card waiting behind
// it: 停止 returns while the card still does not answer; the run ends once
// it answers (the part at the output's name, the earlier kept part still
// the one told as kept), and 清空 (freeing the tasks, which closes their
// files on the card) is done while the card again does not answer. Should
// the window wait for the card after all, the card answers again after
// 20 s, and the test sees it was waited for.
TEST_F(MainFormKeptFileTest, ARunsEndAndClearingNeverWaitForACardThatDoesNotAnswer) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  Window(home / "local");
  const fs::path cut = LongSource("cut", "long.avi");
  AddFilesToRun({cut.string()});
  CutAtFirstReport(cut);
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  ASSERT_EQ(form->keptFiles_.size(), 1u);  // the part, told as kept
  form->FFVCL->OnProgress = [this](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
    form->FFVCLProgress(ASender, AInfo);
  };
  runDialogs.Warnings.clear();
  form->btnClear->Click();
  AddFilesToRun({LongSource("src", "long.avi").string()});

  runDialogs.FolderAnswers.push_back(S(card.Folder()));
  form->bsSkinButtonBrowse->ButtonClick();
  AddFilesToRun({MakeClip(fs::path(card.Folder()) / "oncard.avi", 1)});
  ASSERT_EQ(form->RowCount(), 2);
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForWrittenBytes(256 * 1024));
  ASSERT_TRUE(card.Hang());
  const pid_t daemon = card.DaemonPid();
  bool stoppedWhileHung = false, clearedWhileHung = false;
  {
    // Should 停止 wait for the card, the card is let go (a bound for a
    // broken run).
    testsupport::CardLetGoLater letGo(daemon);
    form->btnStop->Click();
    stoppedWhileHung = !letGo.LetGo();
  }
  kill(daemon, SIGCONT);
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(form->keptFiles_.size(), 1u);
  EXPECT_TRUE(fs::exists(fs::path(card.Folder()) / "long.avi"));
  ASSERT_TRUE(card.Hang());
  {
    testsupport::CardLetGoLater letGo(card.DaemonPid());
    form->btnClear->Click();
    clearedWhileHung = !letGo.LetGo();
  }
  EXPECT_TRUE(stoppedWhileHung) << "停止 waited for the card";
  EXPECT_TRUE(clearedWhileHung) << "清空 waited for the card";
  EXPECT_EQ(form->RowCount(), 0);
  card.Resume();
  CloseWindow();
}

// A stick whose one sync of the finished output answers after 4 s (its FUSE
// daemon stopped for that long): 停止, or closing the window, during that
// write-out returns while the stick has not answered yet; meanwhile the row
// says the file is written to its disk, and 开始 says it waits for it. The
// run is told complete at the
// output's name, no message, the whole conversion there and nothing beside
// it; after a close, so once the window's destruction (the process ending)
// has let the run end.
TEST_F(MainFormKeptFileTest, AStopOrACloseDuringASlowWriteOutTellsTheRunComplete) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the window closed" : "停止");
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, (home / (close ? "wc" : "ws")).string());
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    Window(card.Folder());
    AddFilesToRun({Clip("written out.avi", 4)});
    form->FFVCL->OnProgress = [this, &card](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
      if (AInfo && AInfo->FileIndex < 0 && !AInfo->Syncing) SlowSyncCard = &card;
      form->FFVCLProgress(ASender, AInfo);
    };
    SlowSyncAnswerMs = 4000;
    const int before = SlowSyncs.load();
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return SlowSyncs.load() > before; },
                                       [&] {
                                         Pump();
                                         rtl::CheckSynchronize(10);
                                       }));
    const std::string out = card.Folder() + "/" + U(Cell(0, app::qcOutputName));
    const auto asked = std::chrono::steady_clock::now();
    bool answered = false;
    if (close) {
      bool canClose = false;
      form->FormCloseQuery(nullptr, canClose);
      answered = SlowSyncAnswered;
      EXPECT_TRUE(canClose);
    } else {
      form->btnStop->Click();
      answered = SlowSyncAnswered;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    RecordProperty(close ? "close_seconds" : "stop_seconds", std::to_string(seconds));
    EXPECT_FALSE(answered) << (close ? "the close" : "停止") << " waited for the write-out";
    if (close) {
      CloseWindow();
    } else {
      // Until the stick answers, the row says where the run is, and 开始
      // says why it waits.
      EXPECT_TRUE(testsupport::WaitUntil([&] { return Cell(0, app::qcProgress) == u"写入磁盘" || SlowSyncAnswered; },
                                         [&] {
                                           Pump();
                                           rtl::CheckSynchronize(10);
                                         }));
      const bool writingOut = Cell(0, app::qcProgress) == u"写入磁盘";
      RecordProperty("start_asked_during_the_write_out", writingOut ? 1 : 0);
      if (writingOut) {
        form->bsSkinButton2->ButtonClick();
        ASSERT_EQ(runDialogs.Messages.size(), 1u);
        EXPECT_EQ(runDialogs.Messages[0], TForm1::kStartWaitsForWriteOut);
      }
      ASSERT_TRUE(WaitForEndOfQueue());
      EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
      EXPECT_TRUE(runDialogs.Warnings.empty()) << U(runDialogs.Warnings[0].first);
      CloseWindow();
    }
    SlowSyncAnswerMs = 0;
    card.Resume();
    EXPECT_EQ(NamesIn(card.Folder()), std::set<std::string>{fs::path(out).filename().string()});
    EXPECT_NEAR(std::stod("0" + Probe(out, "format=duration")), 4.0, 0.3);
  }
}

// The card hangs as a stopped run's part takes the next free name (the
// user's own file came to the output's name during the run, automatic
// renaming on): 停止 returns while the card does not answer, the row saying
// the run writes to its disk. Once the card answers, the row names the part
// at long_1.avi, which holds it, and the user's file at long.avi is as it
// was; nothing else is on the card.
TEST_F(MainFormKeptFileTest, ACardHungAtTheNumberedRenameNamesTheFileOnceItAnswers) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, (home / "n").string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  Window(card.Folder());
  form->OverwriteOutput = false;
  AddFilesToRun({LongSource("src", "long.avi").string()});
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForWrittenBytes(256 * 1024));
  const std::string users = "the user's own file.";
  std::ofstream(card.Folder() + "/long.avi", std::ios::binary) << users;
  HangAtRenameTo = &card;
  HungAtRenameTo = false;
  mainformtest::BeforeRenameTo = HangAtNumberedRename;
  bool waited = false;
  {
    testsupport::CardLetGoLater later(card.DaemonPid());
    form->btnStop->Click();
    waited = later.LetGo();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return HungAtRenameTo.load(); },
                                       [&] {
                                         Pump();
                                         rtl::CheckSynchronize(10);
                                       }));
    for (int k = 0; k < 20; ++k) rtl::CheckSynchronize(5);
    EXPECT_FALSE(later.LetGo()) << "the window waited for the card";
    EXPECT_EQ(Cell(0, app::qcProgress), u"写入磁盘");
    EXPECT_FALSE(form->QueueCommandEnabled(TForm1::qcClear)) << "told before its card answered";
    card.Resume();
  }
  mainformtest::BeforeRenameTo = nullptr;
  EXPECT_FALSE(waited) << "停止 waited for the card";
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcOutputName), u"long_1.avi");
  EXPECT_TRUE(runDialogs.Warnings.empty()) << U(runDialogs.Warnings[0].first);
  EXPECT_EQ(NamesIn(card.Folder()), (std::set<std::string>{"long.avi", "long_1.avi"}));
  EXPECT_EQ(Bytes(card.Folder() + "/long.avi"), users);
  EXPECT_GT(std::stod("0" + Probe(card.Folder() + "/long_1.avi", "format=duration")), 0.0);
  CloseWindow();
}

// The program's state and runtime folders on a card that stops answering
// (a home on a network share): 停止 and closing the window end the run
// while the card still does not answer, the window's thread touching
// nothing there; the row shows how far it got and the file is at the
// output's name. (Should the window wait for the card, the card is let go
// as a bound for a broken run, and the test tells that it waited.)
TEST_F(MainFormKeptFileTest, AStateFolderThatStopsAnsweringHoldsUpNoStopOrClose) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "the window closed" : "停止");
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, (home / (close ? "c" : "s")).string());
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string oldState = savedState ? savedState : "", oldRuntime = savedRuntime ? savedRuntime : "";
    fs::create_directories(card.Folder() + "/state");
    fs::create_directories(card.Folder() + "/run");
    setenv("XDG_STATE_HOME", (card.Folder() + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (card.Folder() + "/run").c_str(), 1);
    const fs::path dest = home / (close ? "dest-c" : "dest-s");
    Window(dest);
    AddFilesToRun({LongSource("src", "long.avi").string()});
    ASSERT_TRUE(card.Hang());
    std::atomic<bool> ended{false}, resumed{false};
    // The card is let go only as a bound for a broken run.
    std::thread watchdog([&] {
      testsupport::Await([&] { return ended.load(); });
      resumed = !ended.load();
      card.Resume();
    });
    form->bsSkinButton2->ButtonClick();
    const bool writing = WaitForWrittenBytes(256 * 1024);
    const auto asked = std::chrono::steady_clock::now();
    bool canClose = false;
    if (close)
      form->FormCloseQuery(nullptr, canClose);
    else
      form->btnStop->Click();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    ended = true;
    const bool waited = resumed.load();
    watchdog.join();
    if (savedState) setenv("XDG_STATE_HOME", oldState.c_str(), 1); else unsetenv("XDG_STATE_HOME");
    if (savedRuntime) setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    RecordProperty(close ? "close_seconds" : "stop_seconds", std::to_string(seconds));
    EXPECT_TRUE(writing) << "the run waited for the state folder";
    EXPECT_FALSE(waited) << (close ? "the close" : "the stop") << " waited for the state folder";
    if (close) {
      EXPECT_TRUE(canClose);
    } else {
      ASSERT_TRUE(WaitForEndOfQueue());
      EXPECT_NE(Cell(0, app::qcProgress).find(u'%'), String::npos) << U(Cell(0, app::qcProgress));
      EXPECT_TRUE(runDialogs.Warnings.empty());
    }
    // A close returns at once; the window's end waits for its run, whose
    // output is then at its name.
    CloseWindow();
    EXPECT_EQ(NamesIn(dest), std::set<std::string>{"long.avi"});
  }
}

}  // namespace
}  // namespace mainformtest
