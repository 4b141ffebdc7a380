// Running the queue from the main window with the real engine on clips made
// by the ffmpeg command line: the command states of a run, row progress and
// completion, failures, stop, the commands and menus, the options dialog,
// the preview slider and snapshots. The hand-over of the engine's events to
// the GUI thread has a suite of its own (MainFormHandoffTest.cpp).
#include <dlfcn.h>
#include <sys/xattr.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <fstream>
#include <set>
#include <thread>

#include "app/options/OptionIni.h"
#include "engine/PartialFile.h"
#include "platform/forms/FormRender.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "platform/shell/SystemServices.h"
#include "tests/app/mainform/MainFormRunTestUtil.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/Looks.h"

// A folder that can no longer be written to (a card remounted read-only):
// while LockedFolder is set, no name in a folder whose path holds it can be
// given or taken (as root, which the tests may run as, permission bits stop
// nothing).
namespace mainformtest {
std::atomic<const char*> LockedFolder{nullptr};
bool InLockedFolder(const char* APath) {
  const char* folder = LockedFolder.load();
  return folder && APath && std::string(APath).find(folder) != std::string::npos;
}
}  // namespace mainformtest

extern "C" int rename(const char* AFrom, const char* ATo) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  if (mainformtest::InLockedFolder(AFrom) || mainformtest::InLockedFolder(ATo)) {
    errno = EACCES;
    return -1;
  }
  return system(AFrom, ATo);
}

extern "C" int renameat2(int AFromDir, const char* AFrom, int AToDir, const char* ATo, unsigned AFlags) noexcept {
  static const auto system =
      reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(dlsym(RTLD_NEXT, "renameat2"));
  if (auto hook = mainformtest::BeforeRenameTo.load()) hook(ATo);
  if (mainformtest::InLockedFolder(AFrom) || mainformtest::InLockedFolder(ATo)) {
    errno = EACCES;
    return -1;
  }
  return system(AFromDir, AFrom, AToDir, ATo, AFlags);
}

extern "C" int link(const char* AFrom, const char* ATo) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
  if (mainformtest::InLockedFolder(AFrom) || mainformtest::InLockedFolder(ATo)) {
    errno = EACCES;
    return -1;
  }
  return system(AFrom, ATo);
}

namespace mainformtest {
namespace {

using app::TForm1;

TEST_F(MainFormRunTest, StartConvertsEveryRowAndReturnsToIdle) {
  CreateWithOptions();
  options->bsSkinComboBox2->SetItemIndex(1);  // two files at once
  const std::string a = Clip("run a.avi", 2), b = Clip("run b.avi", 2);
  AddFilesToRun({a, b});
  ASSERT_EQ(form->RowCount(), 2);
  // Outputs go to the folder current at start time.
  const fs::path outDir = home / "新输出";
  fs::create_directories(outDir);
  runDialogs.FolderAnswers.push_back(S(outDir.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  ASSERT_EQ(form->FileOutPutPath, S(outDir.string()));

  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(form->FFVCL->Working()) << U(form->mmoLog->Lines()->Text());
  EXPECT_EQ(form->FFVCL->TasksCount(), 2);
  // Busy: adding, removing, renaming, clearing and starting are off.
  ExpectRunControls(false, true, true, false, false);
  EXPECT_FALSE(form->bsSkinMenuSpeedButton1->Enabled());
  for (auto* item : form->FileMenuAddItems) EXPECT_FALSE(item->Enabled());
  for (auto c : {TForm1::qcRemove, TForm1::qcRename, TForm1::qcClear, TForm1::qcStart})
    EXPECT_FALSE(form->QueueCommandEnabled(c)) << c;
  EXPECT_FALSE(form->N13->Enabled());
  EXPECT_FALSE(form->N14->Enabled());
  EXPECT_FALSE(form->N26->Enabled());
  ExpectPickersEnabled(false);

  ASSERT_TRUE(WaitForEndOfQueue());
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Cell(row, app::qcProgress), u"100%") << row;
    EXPECT_EQ(Cell(row, app::qcCurrentTime).size(), 8u) << row;
    EXPECT_NE(Cell(row, app::qcConvertedSize).find(u"MB"), String::npos) << row;
    const std::string out = Out(row);
    ASSERT_TRUE(fs::exists(out)) << out;
    EXPECT_EQ(fs::path(out).parent_path(), outDir);
    EXPECT_EQ(Probe(out, "stream=codec_name", "v:0"), "mpeg4");
    EXPECT_EQ(Probe(out, "stream=codec_name", "a:0"), "mp3");
    EXPECT_EQ(Probe(out, "stream=width,height", "v:0"), "160,120");
    EXPECT_NEAR(std::stod(Probe(out, "format=duration")), 2.0, 0.3);
  }
  // Idle after a complete run: clearing is the way on; start and add stay off.
  ExpectRunControls(false, false, false, false, false);
  EXPECT_TRUE(form->QueueCommandEnabled(TForm1::qcClear));
  EXPECT_TRUE(form->N14->Enabled());
  EXPECT_FALSE(form->QueueCommandEnabled(TForm1::qcRemove));
  EXPECT_FALSE(form->QueueCommandEnabled(TForm1::qcRename));
  EXPECT_FALSE(form->bsSkinMenuSpeedButton1->Enabled());
  ExpectPickersEnabled(true);
  EXPECT_TRUE(runDialogs.Warnings.empty());
  // The default after-done action opens the output folder.
  EXPECT_EQ(Opened(), std::vector<std::string>{outDir.string()});
  EXPECT_EQ(powerOffs, 0);

  // Clearing, adding again and starting again works.
  form->bsSkinButton8->ButtonClick();
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_TRUE(form->bsSkinMenuSpeedButton1->Enabled());
}

TEST_F(MainFormRunTest, PauseResumeAndStopWhilePausedLeaveAPlayableShorterOutput) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);  // nothing after the queue
  const fs::path longClip = FixtureDir() / "long.avi";
  if (!fs::exists(longClip)) {
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=60 -f lavfi -i sine=duration=60 "
                          "-c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + longClip.string() + "'"));
  }
  AddFilesToRun({longClip.string()});
  ASSERT_EQ(form->RowCount(), 1);
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(form->FFVCL->Working());
  ASSERT_TRUE(WaitForWrittenBytes(256 * 1024));

  // The menu item swaps the tool bar's buttons like the button does.
  form->N9->Click();
  ExpectRunControls(false, true, false, true, false);
  EXPECT_FALSE(form->bsSkinButton11->Visible());
  EXPECT_TRUE(form->bsSkinButton12->Visible());
  form->bsSkinButton12->ButtonClick();
  ExpectRunControls(false, true, true, false, false);
  EXPECT_TRUE(form->bsSkinButton11->Visible());
  EXPECT_FALSE(form->bsSkinButton12->Visible());
  for (int i = 0; i < 20; ++i) rtl::CheckSynchronize(10);
  form->bsSkinButton11->ButtonClick();

  // Stop while paused: the engine resumes and ends the transcode.
  form->bsSkinButton10->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  // The Start button is back, its menu item is not; the pause button is
  // back in its place, dimmed (the verdict was the resume button left there,
  // which the next run showed dimmed in the pause button's place).
  EXPECT_TRUE(form->bsSkinButton2->Enabled());
  EXPECT_FALSE(form->N7->Enabled());
  EXPECT_FALSE(form->bsSkinButton10->Enabled());
  EXPECT_TRUE(form->bsSkinButton11->Visible());
  EXPECT_FALSE(form->bsSkinButton12->Visible());
  EXPECT_TRUE(form->QueueCommandEnabled(TForm1::qcClear));
  ExpectPickersEnabled(true);
  EXPECT_NE(Cell(0, app::qcProgress), u"100%");
  const std::string out = Out(0);
  ASSERT_TRUE(fs::exists(out));
  const double duration = std::stod(Probe(out, "format=duration"));
  EXPECT_GT(duration, 0.0);
  EXPECT_LT(duration, 59.0);
  EXPECT_EQ(Probe(out, "stream=codec_name", "v:0"), "mpeg4");
  EXPECT_TRUE(NothingOpened());

  // Starting again converts the row from the beginning, with the pause
  // button offered.
  form->bsSkinButton2->ButtonClick();
  EXPECT_TRUE(form->FFVCL->Working());
  EXPECT_TRUE(form->bsSkinButton11->Visible());
  EXPECT_TRUE(form->bsSkinButton11->Enabled());
  EXPECT_FALSE(form->bsSkinButton12->Visible());
  form->btnStop->Click();
  ASSERT_TRUE(WaitForEndOfQueue());
}

TEST_F(MainFormRunTest, AFailedRowShowsItsFailureAndTheOthersGoOn) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  AddFilesToRun({Clip("fail a.avi"), Clip("fail b.avi")});
  ASSERT_EQ(form->RowCount(), 2);
  // Row 0 asks the MPEG-4 encoder for a frame rate beyond its time base.
  form->SetCell(0, app::qcFrameRate, u"100000");
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  ASSERT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages[0]);
  ASSERT_EQ(runDialogs.Warnings.size(), 1u);
  EXPECT_EQ(runDialogs.Warnings[0].second, TForm1::kCaption);
  const String head = u"这个文件转换失败！\n" + Caption(0) + u"\n原因：转换时出错\n（";
  EXPECT_EQ(runDialogs.Warnings[0].first.substr(0, head.size()), head) << U(runDialogs.Warnings[0].first);
  // The row says it failed, and shows no size of an output it has not.
  EXPECT_EQ(Cell(0, app::qcProgress), u"转换失败");
  EXPECT_EQ(Cell(0, app::qcConvertedSize), u"");
  EXPECT_EQ(Cell(1, app::qcProgress), u"100%");
  EXPECT_TRUE(fs::exists(Out(1)));
}

// Rows moved while the queue runs, either way: every report reaches the row
// its task started with, wherever that row stands now, so the failure, its
// warning and the converted file's "100%" are each on their own file.
TEST_F(MainFormRunTest, ReportsReachTheRowTheirTaskStartedWithWhereverItWasMoved) {
  const struct {
    const char* name;
    int selected;
    bool up;
  } cases[] = {
      {"the converting row moved down", 0, false},
      {"the waiting row moved up", 1, true},
  };
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form->btnClearClick(nullptr);
    runDialogs.Warnings.clear();
    AddFilesToRun({Clip("converts.avi"), Clip("fails.avi")});
    ASSERT_EQ(form->RowCount(), 2);
    const String converts = Caption(0), fails = Caption(1);
    // The second row asks the MPEG-4 encoder for a frame rate beyond its time base.
    form->SetCell(1, app::qcFrameRate, u"100000");
    bool moved = false;
    form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
      // The first task's last report: its end and all of the second task
      // come after the move, and so does this report.
      if (!moved && AInfo->TaskIndex == 0 && AInfo->FileIndex < 0) {
        form->lvFiles->SetItemIndex(c.selected);
        if (c.up)
          form->bsSkinButton3Click(nullptr);
        else
          form->bsSkinButton4Click(nullptr);
        moved = true;
      }
      form->FFVCLProgress(ASender, AInfo);
    };
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    ASSERT_TRUE(moved);
    ASSERT_EQ(Caption(0), fails);
    ASSERT_EQ(Caption(1), converts);
    EXPECT_EQ(Cell(0, app::qcProgress), u"转换失败");
    EXPECT_EQ(Cell(0, app::qcConvertedSize), u"");
    EXPECT_EQ(Cell(1, app::qcProgress), u"100%");
    EXPECT_NE(Cell(1, app::qcConvertedSize), u"");
    ASSERT_EQ(runDialogs.Warnings.size(), 1u);
    const String head = u"这个文件转换失败！\n" + fails + u"\n";
    EXPECT_EQ(runDialogs.Warnings[0].first.substr(0, head.size()), head) << U(runDialogs.Warnings[0].first);
    EXPECT_TRUE(fs::exists(Out(1)));
    form->FFVCL->OnProgress = [this](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
      form->FFVCLProgress(ASender, AInfo);
    };
  }
}

// Every row's output is handed to the engine at the start: while the queue
// runs no row is renamed, by a double-click or by an editor opened before the
// start, and each row shows the name of the file it writes.
// A name still in the editor when 开始 is pressed is the row's before the
// queue runs, and its file's; while the queue runs no rename is offered.
TEST_F(MainFormRunTest, NoRowIsRenamedWhileTheQueueRuns) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  AddFilesToRun({Clip("named.avi")});
  ASSERT_EQ(form->RowCount(), 1);
  form->lvFiles->SetItemIndex(0);
  form->lvFilesDblClick(nullptr);
  ASSERT_TRUE(form->edt->Visible());
  form->edt->SetText(u"renamed");
  bool tried = false, offered = true;
  form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
    if (!tried) {
      // A double-click asks for the editor.
      form->lvFiles->SetItemIndex(0);
      form->lvFilesDblClick(nullptr);
      offered = form->edt->Visible();
      tried = true;
    }
    form->FFVCLProgress(ASender, AInfo);
  };
  form->bsSkinButton2->ButtonClick();
  EXPECT_FALSE(form->edt->Visible());
  EXPECT_EQ(Cell(0, app::qcOutputName), u"renamed.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  ASSERT_TRUE(tried);
  EXPECT_FALSE(offered);
  EXPECT_EQ(Cell(0, app::qcOutputName), u"renamed.avi");
  EXPECT_TRUE(fs::exists(Out(0)));
  // Once the queue has ended a rename is offered again, for the next start.
  form->lvFilesDblClick(nullptr);
  EXPECT_TRUE(form->edt->Visible());
}

// A stop ends the queue early: the user is at the computer, and the action
// chosen for a finished queue does not run; a queue that ends by itself runs it.
TEST_F(MainFormRunTest, AfterAStopTheEndOfQueueActionDoesNotRun) {
  fs::create_directories(home / "prog" / "sounds");
  std::ofstream(home / "prog" / "sounds" / "ring001.wav") << "RIFF";
  CreateWithOptions(home / "prog");
  AddFilesToRun({Clip("stopped a.avi"), Clip("stopped b.avi")});
  ASSERT_EQ(form->RowCount(), 2);
  const struct {
    const char* name;
    skin::TbsSkinCheckRadioBox* action;
    bool stop;
    std::size_t sounds;
    int powerOffs;
  } cases[] = {
      {"sound, stopped", options->bsSkinCheckRadioBox4, true, 0, 0},
      {"shut down, stopped", options->bsSkinCheckRadioBox2, true, 0, 0},
      {"sound, the queue ended", options->bsSkinCheckRadioBox4, false, 1, 0},
      {"stopped again after a finished queue", options->bsSkinCheckRadioBox4, true, 1, 0},
  };
  form->OverwriteOutput = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.action->SetChecked(true);
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(form->FFVCL->Working());
    if (c.stop) form->bsSkinButton10->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(sounds.size(), c.sounds);
    EXPECT_EQ(powerOffs, c.powerOffs);
  }
}

// The partial file the output is written to is removed at the run's end,
// after its last packet: the row shows that it failed, not "100%", the
// message says so in the window's words, and no output is left.
TEST_F(MainFormRunTest, ARunWhoseOutputWasRemovedAtItsEndShowsItFailed) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  AddFilesToRun({Clip("removed at the end.avi", 1)});
  ASSERT_EQ(form->RowCount(), 1);
  const fs::path folder = U(form->FileOutPutPath);
  bool removed = false;
  form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
    // The report after the trailers: everything is written.
    if (AInfo->FileIndex < 0)
      for (const auto& e : fs::directory_iterator(folder))
        if (engine::IsPartialFileName(e.path().filename().string())) removed = fs::remove(e.path());
    form->FFVCLProgress(ASender, AInfo);
  };
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  ASSERT_TRUE(removed);
  EXPECT_EQ(Cell(0, app::qcProgress), u"输出丢失");
  EXPECT_EQ(Cell(0, app::qcConvertedSize), u"");
  ASSERT_EQ(runDialogs.Warnings.size(), 1u);
  EXPECT_EQ(runDialogs.Warnings[0].first, u"这个文件转换失败！\n" + Caption(0) +
                                              u"\n原因：转换时输出文件被删除了，没有留下转换好的文件\n（" +
                                              S(Out(0)) + u": the output was removed while it was being written）");
  EXPECT_FALSE(fs::exists(Out(0)));
  // The next start takes the mark away.
  form->OverwriteOutput = true;
  form->button28->Click();
  EXPECT_EQ(Cell(0, app::qcProgress), u"");
  form->FFVCL->ClearTasks();
}

// No row writes a file that a row reads, whichever comes first in the queue
// and whatever name leads to it (the name, a symbolic link, a hard link; a
// change of output folder makes it so). With overwriting on the start is
// refused before anything runs: the writing row is marked, the message names
// the file and the row that reads it, and the row, once selected, takes a
// free name. With overwriting off
// the writing row takes a free name, and both convert. The file read keeps
// its bytes either way.
TEST_F(MainFormRunTest, NoRowWritesAFileARowReads) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  const fs::path src = home / "源文件", other = home / "other", first = home / "first";
  for (const fs::path& d : {src, other, first}) fs::create_directories(d);
  fs::copy_file(Clip("read by a row.avi", 1), src / "clip.avi");
  fs::create_symlink("clip.avi", src / "soft.avi");
  fs::create_hard_link(src / "clip.avi", src / "hard.avi");
  const std::string writer = Clip("writes.avi", 1);
  for (const char* n : {"clip.mp4", "soft.mp4", "hard.mp4"}) fs::copy_file(writer, other / n);
  auto bytes = [](const fs::path& AFile) {
    std::ifstream in(AFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string original = bytes(src / "clip.avi");
  auto toFolder = [&](const fs::path& AFolder) {
    runDialogs.FolderAnswers.push_back(S(AFolder.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    ASSERT_EQ(form->FileOutPutPath, S(AFolder.string()));
  };
  auto rename = [&](int ARow, const String& AStem) {
    form->lvFiles->SetItemIndex(ARow);
    form->bsSkinButton21->ButtonClick();
    form->edt->SetText(AStem);
    form->edtExit(form->edt);
    ASSERT_FALSE(form->edt->Visible());
  };

  const struct {
    const char* stem;  // the writing row's output, in the sources' folder
    bool readerFirst;
    bool overwrite;
  } cases[] = {
      {"clip", false, true}, {"clip", true, true},  {"soft", false, true},
      {"hard", true, true},  {"clip", false, false}, {"hard", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stem) + (c.readerFirst ? ", reader first" : ", writer first") +
                 (c.overwrite ? ", overwrite on" : ", overwrite off"));
    form->btnClearClick(nullptr);
    runDialogs.Messages.clear();
    form->OverwriteOutput = true;
    toFolder(first);
    // In the first folder nothing collides; the sources' folder is chosen after.
    const std::string writerInput = (other / (std::string(c.stem) + ".mp4")).string();
    const int reader = c.readerFirst ? 0 : 1, writerRow = 1 - reader;
    for (int row = 0; row < 2; ++row) {
      AddFilesToRun({row == reader ? (src / "clip.avi").string() : writerInput});
      if (row == reader) rename(row, u"read");
    }
    ASSERT_EQ(form->RowCount(), 2);
    ASSERT_EQ(Cell(writerRow, app::qcOutputName), S(c.stem) + u".avi");
    toFolder(src);
    form->OverwriteOutput = c.overwrite;
    form->bsSkinButton2->ButtonClick();

    if (c.overwrite) {
      EXPECT_FALSE(form->FFVCL->Working());
      ASSERT_EQ(runDialogs.Messages.size(), 1u);
      EXPECT_EQ(runDialogs.Messages[0], String(TForm1::kOutputIsAnInput) + u"\n输出文件：" +
                                            S((src / (std::string(c.stem) + ".avi")).string()) + u"\n要读取它的是第 " +
                                            rtl::IntToStr(reader + 1) + u" 行：" + S((src / "clip.avi").string()));
      // The row keeps the name the message names, and shows why.
      EXPECT_EQ(Cell(writerRow, app::qcOutputName), S(c.stem) + u".avi");
      EXPECT_EQ(Cell(writerRow, app::qcProgress), u"名称冲突");
      ExpectRunControls(true, false, false, false, true);
      // Selected, it takes a free name.
      form->lvFiles->SetItemIndex(reader);
      form->lvFiles->SetItemIndex(writerRow);
      EXPECT_EQ(Cell(writerRow, app::qcOutputName), S(c.stem) + u"_1.avi");
    } else {
      ASSERT_TRUE(WaitForEndOfQueue());
      EXPECT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages[0]);
      EXPECT_TRUE(runDialogs.Warnings.empty());
      EXPECT_EQ(Cell(writerRow, app::qcOutputName), S(c.stem) + u"_1.avi");
      for (int row = 0; row < 2; ++row) EXPECT_EQ(Cell(row, app::qcProgress), u"100%") << row;
      EXPECT_TRUE(fs::exists(Out(writerRow)));
    }
    EXPECT_TRUE(bytes(src / "clip.avi") == original) << "the file read lost its bytes";
    EXPECT_TRUE(fs::is_symlink(src / "soft.avi"));
  }

  // A row's own file: its output folder became its sources' folder.
  form->btnClearClick(nullptr);
  runDialogs.Messages.clear();
  form->OverwriteOutput = true;
  toFolder(first);
  AddFilesToRun({(src / "clip.avi").string()});
  toFolder(src);
  form->bsSkinButton2->ButtonClick();
  EXPECT_FALSE(form->FFVCL->Working());
  ASSERT_EQ(runDialogs.Messages.size(), 1u);
  EXPECT_EQ(runDialogs.Messages[0], String(TForm1::kOutputIsAnInput) + u"\n输出文件：" +
                                        S((src / "clip.avi").string()) + u"\n它就是这一行自己的源文件：" +
                                        S((src / "clip.avi").string()));
  EXPECT_TRUE(bytes(src / "clip.avi") == original);
}

// A queued file that can no longer be opened (gone, emptied, overwritten)
// ends the start before anything runs: its row is selected and shows why,
// a message names it, the other rows stay as they were. Once the file is
// back, the next start takes the mark away.
TEST_F(MainFormRunTest, ARowWhoseFileCannotBeOpenedIsMarkedAndNothingRuns) {
  CreateWithOptions();
  const fs::path source = Clip("marked source.avi", 1);
  const fs::path middle = home / "middle.avi";
  fs::copy_file(source, middle);
  AddFilesToRun({Clip("marked a.avi", 1), middle.string(), Clip("marked c.avi", 1)});
  ASSERT_EQ(form->RowCount(), 3);
  ASSERT_EQ(Caption(1), S(middle.string()));
  form->SetCell(2, app::qcProgress, u"100%");  // a row converted before

  const struct {
    const char* how;
    std::function<void()> spoil;
    String mark, reason;
  } cases[] = {
      {"gone", [&] { fs::remove(middle); }, u"文件丢失", u"原因：文件不存在（已被移动、改名或删除）"},
      {"emptied", [&] { std::ofstream(middle, std::ios::trunc); }, u"空文件", u"原因：文件是空的（0 字节）"},
      {"overwritten", [&] { std::ofstream(middle, std::ios::trunc) << "no longer a video"; }, u"无法识别",
       u"原因：文件已损坏，或者不是可以识别的视频或音频格式"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    runDialogs.Messages.clear();
    form->lvFiles->SetItemIndex(0);
    c.spoil();
    form->bsSkinButton2->ButtonClick();
    EXPECT_FALSE(form->FFVCL->Working());
    EXPECT_EQ(form->SelectedRow(), 1);
    EXPECT_EQ(Cell(1, app::qcProgress), c.mark);
    EXPECT_EQ(Cell(0, app::qcProgress), u"");
    EXPECT_EQ(Cell(2, app::qcProgress), u"100%");
    ASSERT_EQ(runDialogs.Messages.size(), 1u);
    const String head = u"这个文件已经无法打开，请把它从列表中删除后再开始转换！\n" + S(middle.string()) + u"\n" + c.reason;
    EXPECT_EQ(runDialogs.Messages[0].substr(0, head.size()), head) << U(runDialogs.Messages[0]);
    // Still idle: start, add and the queue commands as they were.
    ExpectRunControls(true, false, false, false, true);
    EXPECT_TRUE(form->bsSkinMenuSpeedButton1->Enabled());
    ExpectPickersEnabled(true);
  }
  EXPECT_TRUE(dialogs.Messages.empty());

  fs::remove(middle);
  fs::copy_file(source, middle);
  form->button28->Click();
  EXPECT_EQ(form->FFVCL->TasksCount(), 3);
  EXPECT_EQ(Cell(1, app::qcProgress), u"");
  EXPECT_EQ(Cell(2, app::qcProgress), u"100%");
  form->FFVCL->ClearTasks();
}

// With overwriting off, a start never replaces a file that stood on disk
// before it: rows whose names an existing file took since they were added
// (another output folder chosen, another format picked) take the next free
// name, shown before anything runs, and the old files keep their bytes.
// With overwriting on the names stay.
TEST_F(MainFormRunTest, WithOverwriteOffAStartKeepsEveryExistingFile) {
  CreateWithOptions();
  form->OverwriteOutput = false;
  AddFilesToRun({Clip("keep a.avi", 1), Clip("keep b.avi", 1)});
  ASSERT_EQ(form->RowCount(), 2);
  ASSERT_EQ(Cell(0, app::qcOutputName), u"keep b.avi");
  form->lvFiles->SetItemIndex(1);
  form->bsSkinOfficeComboBox1->SetIndex(1);  // "Android手机MPEG-4视频(*.mp4)"
  ASSERT_EQ(Cell(1, app::qcOutputName), u"keep a.mp4");

  const fs::path other = home / "另一个目录";
  fs::create_directories(other);
  runDialogs.FolderAnswers.push_back(S(other.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  ASSERT_EQ(form->FileOutPutPath, S(other.string()));
  const std::pair<fs::path, std::string> own[] = {{other / "keep b.avi", "the user's b"},
                                                  {other / "keep a.mp4", "the user's a"}};
  for (const auto& [file, bytes] : own) std::ofstream(file) << bytes;

  form->bsSkinButton2->ButtonClick();
  // Shown, and handed to the engine, before the queue runs.
  EXPECT_EQ(Cell(0, app::qcOutputName), u"keep b_1.avi");
  EXPECT_EQ(Cell(1, app::qcOutputName), u"keep a_1.mp4");
  ASSERT_EQ(form->FFVCL->TasksCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(form->FFVCL->Task(i)->OutputOptions(0)->FileName, TForm1::JoinPath(S(other.string()), Cell(i, app::qcOutputName)));
  ASSERT_TRUE(WaitForEndOfQueue());
  for (const auto& [file, bytes] : own) {
    std::ifstream in(file);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes) << file << " was replaced";
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Cell(i, app::qcProgress), u"100%") << i;
    EXPECT_GT(fs::file_size(Out(i)), 0u) << i;
  }

  // Overwriting chosen: the names stay, though their files exist now.
  form->OverwriteOutput = true;
  form->button28->Click();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"keep b_1.avi");
  EXPECT_EQ(Cell(1, app::qcOutputName), u"keep a_1.mp4");
  form->FFVCL->ClearTasks();
}

// Overwriting off, a file comes to the row's output name while it converts
// (another window's conversion, a copy): it stays byte for byte, the row
// fails as a name conflict, and the message and the row's output name say
// where the finished file is kept. The next start converts again without
// touching either.
TEST_F(MainFormRunTest, AFileThatComesToTheNameDuringTheRunIsNeverReplaced) {
  CreateWithOptions();
  form->OverwriteOutput = false;
  AddFilesToRun({Clip("comes meanwhile.avi", 1)});
  ASSERT_EQ(form->RowCount(), 1);
  const fs::path target = Out(0);
  const fs::path kept = target.parent_path() / "comes meanwhile_1.avi";
  const std::string mine = "another window's output";
  bool came = false;
  form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
    if (!came) {
      std::ofstream(target) << mine;
      came = true;
    }
    form->FFVCLProgress(ASender, AInfo);
  };
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  ASSERT_TRUE(came);
  EXPECT_EQ(Cell(0, app::qcProgress), u"名称冲突");
  ASSERT_EQ(runDialogs.Warnings.size(), 1u);
  EXPECT_EQ(runDialogs.Warnings[0].first,
            u"这个文件转换失败！\n" + Caption(0) + u"\n原因：转换期间输出目录里出现了同名的文件，它没有被覆盖\n转换好的文件保存在：" +
                S(kept.string()) + u"\n（" + S(target.string()) +
                u": another file took its name while the output was written; the finished file is kept as '" +
                S(kept.string()) + u"'）");
  EXPECT_EQ(Cell(0, app::qcOutputName), u"comes meanwhile_1.avi");
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), mine);
  EXPECT_GT(fs::file_size(kept), 0u);
  // Started again: the row takes the next free name; nothing is replaced.
  form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) { form->FFVCLProgress(ASender, AInfo); };
  const auto keptSize = fs::file_size(kept);
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcOutputName), u"comes meanwhile_2.avi");
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  EXPECT_EQ(fs::file_size(kept), keptSize);
}

// An output name that another run (another window's) is writing at start,
// its hidden file held, is taken whether overwriting is on or off: the row
// takes the next free name.
TEST_F(MainFormRunTest, ANameAnotherRunIsWritingIsTakenAtStart) {
  for (const bool overwrite : {true, false}) {
    SCOPED_TRACE(overwrite);
    CreateWithOptions();
    form->OverwriteOutput = overwrite;
    AddFilesToRun({Clip("being written.avi", 1)});
    ASSERT_EQ(form->RowCount(), 1);
    std::string hidden;
    int lock = -1;
    bool locked = false;
    ASSERT_EQ(0, engine::CreatePartialFile(Out(0), hidden, lock, locked));
    ASSERT_TRUE(locked);
    form->bsSkinButton2->ButtonClick();
    EXPECT_EQ(Cell(0, app::qcOutputName), u"being written_1.avi");
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
    EXPECT_TRUE(fs::exists(hidden));
    close(lock);
    fs::remove(hidden);
    fs::remove(Out(0));
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
  }
}

// A start that cannot set a row's output up says why in the user's words:
// the row is marked, and the engine's words follow in brackets.
TEST_F(MainFormRunTest, AnOutputRefusedAtStartIsToldInTheUsersWords) {
  CreateWithOptions();
  form->OverwriteOutput = true;
  const fs::path folder = home / "拔出的目录";
  fs::create_directories(folder);
  runDialogs.FolderAnswers.push_back(S(folder.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  AddFilesToRun({Clip("refused.avi", 1)});
  ASSERT_EQ(form->RowCount(), 1);
  fs::remove_all(folder);
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcProgress), u"目录丢失");
  ASSERT_EQ(runDialogs.Messages.size(), 1u);
  EXPECT_EQ(runDialogs.Messages[0], u"无法写入这一行的输出文件，没有开始转换！\n" + S(Out(0)) +
                                        u"\n原因：输出目录不存在（已被移动、改名或删除）\n（" + S(Out(0)) +
                                        u": No such file or directory）");
  form->FFVCL->ClearTasks();
}

// The reasons a run fails for that are new here, as the row and the message
// say them: each has words of its own, and a kept file is named.
TEST_F(MainFormRunTest, EveryReasonOfAFailedRunHasItsWords) {
  const struct {
    engine::TRunFailure reason;
    const char16_t* cell;
  } cases[] = {
      {engine::rfNameTaken, u"名称冲突"},    {engine::rfReadError, u"读取出错"},
      {engine::rfSourceShrank, u"文件变短"}, {engine::rfNameRefused, u"名称无效"},
      {engine::rfNameTooLong, u"名称过长"},  {engine::rfFileTooLarge, u"文件过大"},
      {engine::rfUnknownFormat, u"格式不符"},  {engine::rfOutputDeviceFailed, u"写入出错"},
  };
  for (const auto& c : cases) EXPECT_EQ(TForm1::RunFailureOf(c.reason).Short, c.cell) << c.reason;
  engine::TTerminateInfo info;
  info.Exception = true;
  info.ExceptionMsg = u"the engine's own words";
  info.Failure = {engine::rfNameTaken, EEXIST, u"/o/a_1.avi"};
  EXPECT_EQ(TForm1::FailedRunMessage(u"/i/a.avi", info),
            u"这个文件转换失败！\n/i/a.avi\n原因：转换期间输出目录里出现了同名的文件，它没有被覆盖\n转换好的文件保存在：/o/a_1.avi\n"
            u"（the engine's own words）");
  // A disk that failed under the output: the hidden file it may still hold
  // is named.
  info.Failure = {engine::rfOutputDeviceFailed, EIO, u""};
  info.LeftFile = u"/o/a.avi.part";
  EXPECT_EQ(TForm1::FailedRunMessage(u"/i/a.avi", info),
            u"这个文件转换失败！\n/i/a.avi\n原因：写入输出文件出错（U 盘被拔出、磁盘损坏或网络断开），转换没有完成\n"
            u"没能删除的临时文件：/o/a.avi.part\n（the engine's own words）");
}

// Names from old disks and shares are not UTF-8: two files whose names
// differ only in such bytes give two outputs, each under its own bytes, in
// an output folder named the same way.
TEST_F(MainFormRunTest, OutputsKeepTheBytesOfTheirNames) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  const fs::path in = home / "in", out = home / "out\xca\xd3";
  fs::create_directories(in);
  fs::create_directories(out);
  const std::string clip = Clip("bytes.avi", 1);
  for (const char* n : {"a\xff.avi", "a\xfe.avi"}) fs::copy_file(clip, in / n);
  runDialogs.FolderAnswers.push_back(S(out.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  ASSERT_EQ(U(form->FileOutPutPath), out.string());
  AddFilesToRun({(in / "a\xff.avi").string(), (in / "a\xfe.avi").string()});
  ASSERT_EQ(form->RowCount(), 2);
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_TRUE(runDialogs.Warnings.empty()) << U(runDialogs.Warnings[0].first);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a\xff.avi", "a\xfe.avi"}));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Cell(i, app::qcProgress), u"100%") << i;
}

// The free name a start settles on is free of the other rows' names too:
// rows same.avi and same_1.avi into a folder that holds same.avi, overwrite
// off: the first becomes same_2.avi, not the second's same_1.avi, and both
// convert beside the file that was there.
TEST_F(MainFormRunTest, TheNameAStartSettlesOnIsNoOtherRowsName) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->OverwriteOutput = false;
  const std::string clip = Clip("same stem.avi", 1);
  for (const char* dir : {"one", "two", "dest"}) fs::create_directories(home / dir);
  fs::copy_file(clip, home / "one" / "same.avi");
  fs::copy_file(clip, home / "two" / "same.avi");
  AddFilesToRun({(home / "two" / "same.avi").string(), (home / "one" / "same.avi").string()});
  ASSERT_EQ(form->RowCount(), 2);
  ASSERT_EQ(Cell(0, app::qcOutputName), u"same.avi");
  ASSERT_EQ(Cell(1, app::qcOutputName), u"same_1.avi");
  std::ofstream(home / "dest" / "same.avi") << "the user's same.avi";
  runDialogs.FolderAnswers.push_back(S((home / "dest").string()));
  form->bsSkinButtonBrowse->ButtonClick();

  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"same_2.avi");
  EXPECT_EQ(Cell(1, app::qcOutputName), u"same_1.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_TRUE(runDialogs.Messages.empty()) << U(runDialogs.Messages[0]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Cell(i, app::qcProgress), u"100%") << i;
    EXPECT_GT(fs::file_size(Out(i)), 0u) << i;
  }
  std::ifstream in(home / "dest" / "same.avi");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's same.avi");
}

// A name the program picks for a row (at start, in place of a taken one, or
// the "_N" of a second row from a source of the same name) is a fresh name:
// neither another run's nor an existing file's, whatever the overwriting
// setting; overwriting replaces only at the name the user chose. A new
// number goes on the user's name, not on an earlier number.
TEST_F(MainFormRunTest, ANameTheProgramPicksReplacesNoFile) {
  const struct {
    const char* name;
    bool overwrite;
    bool twoRows;                       // a second row from a source of the same name ("long_1.avi")
    bool held;                          // another window writes "long.avi" at start
    std::vector<std::string> existing;  // the user's files in the folder at start
    std::vector<std::u16string> names;  // the rows' names once started
    bool replaced;                      // the first row's name holds its output after the run
    const char* source = "long.avi";    // the first row's source, in "one"
  } cases[] = {
      {"overwriting on, no file at the name", true, false, false, {}, {u"long.avi"}, true},
      {"overwriting on, the user's name exists", true, false, false, {"long.avi"}, {u"long.avi"}, true},
      {"overwriting off, the user's name exists", false, false, false, {"long.avi"}, {u"long_1.avi"}, false},
      {"overwriting on, another window writes the name, the user's long_1 exists", true, false, true,
       {"long_1.avi"}, {u"long_2.avi"}, false},
      {"overwriting on, a second row's long_1 is the user's file", true, true, false, {"long_1.avi"},
       {u"long.avi", u"long_2.avi"}, false},
      {"overwriting off, a second row's long_1 free", false, true, false, {}, {u"long.avi", u"long_1.avi"}, false},
      // A name the user's own file gave is the user's, "_1" or not.
      {"overwriting on, the source is long_1, the user's long_1 exists", true, false, false, {"long_1.avi"},
       {u"long_1.avi"}, true, "long_1.avi"},
  };
  const std::string clip = Clip("long source.avi", 1);
  for (const char* dir : {"one", "two"}) fs::create_directories(home / dir);
  fs::copy_file(clip, home / "one" / "long.avi", fs::copy_options::overwrite_existing);
  fs::copy_file(clip, home / "one" / "long_1.avi", fs::copy_options::overwrite_existing);
  fs::copy_file(clip, home / "two" / "long.avi", fs::copy_options::overwrite_existing);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = c.overwrite;
    const fs::path dest = home / "dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    runDialogs.FolderAnswers.push_back(S(dest.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    std::vector<std::string> sources{(home / "one" / c.source).string()};
    if (c.twoRows) sources.push_back((home / "two" / "long.avi").string());
    AddFilesToRun(sources);
    ASSERT_EQ(form->RowCount(), int(sources.size()));
    for (const std::string& f : c.existing) std::ofstream(dest / f) << "the user's " << f;
    std::string hidden;
    int lock = -1;
    bool locked = false;
    if (c.held) {
      ASSERT_EQ(0, engine::CreatePartialFile((dest / "long.avi").string(), hidden, lock, locked));
    }
    form->bsSkinButton2->ButtonClick();
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(Cell(int(i), app::qcOutputName), c.names[i]) << i;
    ASSERT_TRUE(WaitForEndOfQueue());
    if (lock >= 0) close(lock);
    if (!hidden.empty()) fs::remove(hidden);
    for (int i = 0; i < form->RowCount(); ++i) EXPECT_EQ(Cell(i, app::qcProgress), u"100%") << i;
    const std::string first = U(c.names[0]);
    for (const std::string& f : c.existing) {
      if (f == first && c.replaced) continue;
      std::ifstream in(dest / f);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's " + f) << f << " was replaced";
    }
    if (c.replaced) {
      EXPECT_NE(Probe((dest / first).string(), "stream=codec_name", "v:0"), "");
    }
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
  }
}

// Started again after a stop, a row numbered at the earlier start takes the
// first free number after the user's name, not a number on its number.
TEST_F(MainFormRunTest, ANewNumberGoesOnTheUsersName) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->OverwriteOutput = false;
  const fs::path dest = home / "dest";
  fs::create_directories(dest);
  runDialogs.FolderAnswers.push_back(S(dest.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  AddFilesToRun({Clip("长片 四八零.avi", 1)});
  ASSERT_EQ(form->RowCount(), 1);
  for (const char* n : {"长片 四八零.avi", "长片 四八零_1.avi", "长片 四八零_2.avi", "长片 四八零_3.avi",
                        "长片 四八零_4.avi", "长片 四八零_5.avi", "长片 四八零_6.avi"})
    std::ofstream(dest / n) << "the user's";
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"长片 四八零_7.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  std::ofstream(dest / "长片 四八零_8.avi") << "the user's";
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"长片 四八零_9.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  // Its own "_9" is a number too.
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"长片 四八零_10.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
}

// A name the program gave at a start in place of one another window was
// writing stays the program's: started again with overwriting on, it does
// not replace a file the user put there meanwhile.
TEST_F(MainFormRunTest, ANameGivenAtStartIsStillTheProgramsAtTheNextStart) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->OverwriteOutput = true;
  const fs::path dest = home / "dest";
  fs::create_directories(dest);
  runDialogs.FolderAnswers.push_back(S(dest.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  AddFilesToRun({Clip("given source.avi", 1)});
  ASSERT_EQ(form->RowCount(), 1);
  form->SetCell(0, app::qcOutputName, u"影片.avi");
  std::string hidden;
  int lock = -1;
  bool locked = false;
  ASSERT_EQ(0, engine::CreatePartialFile((dest / "影片.avi").string(), hidden, lock, locked));
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"影片_1.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  // The user's own file takes the place of that output (made beside it
  // first: a new file could have the number of one just removed).
  std::ofstream(dest / "mine.tmp") << "the user's";
  fs::rename(dest / "mine.tmp", dest / "影片_1.avi");
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"影片_2.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  // Its own output there now, overwriting replaces it as any of its outputs.
  std::error_code none;
  const auto before = fs::last_write_time(dest / "影片_2.avi", none);
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"影片_2.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  close(lock);
  fs::remove(hidden);
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  EXPECT_NE(fs::last_write_time(dest / "影片_2.avi", none), before);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dest)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"影片_1.avi", "影片_2.avi"}));
  std::ifstream in(dest / "影片_1.avi");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's");
}

// Stopped with overwriting on where a complete file of an earlier run
// stands at the row's name, or with automatic renaming (the default) where
// a file came to the row's name during the run: that file stays, the part
// written goes under the next free name, and the row says so, told as
// stopped (no failure); where none stood, the stopped file takes the name,
// as before.
TEST_F(MainFormRunTest, AStopWithOverwritingOnKeepsTheCompleteEarlierFile) {
  const fs::path longClip = FixtureDir() / "long.avi";
  if (!fs::exists(longClip)) {
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=60 -f lavfi -i sine=duration=60 "
                          "-c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + longClip.string() + "'"));
  }
  const struct {
    const char* name;
    bool overwrite;
    bool earlier;  // a file stands at the row's name as the run ends
    bool during;   // it came there during the run
  } cases[] = {
      {"overwriting on, an earlier file", true, true, false},
      {"overwriting on, nothing stood", true, false, false},
      {"automatic renaming, a file came during the run", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool earlier = c.earlier;
    CreateWithOptions();
    if (c.overwrite) {
      options->bsSkinCheckRadioBox5->SetChecked(true);
      form->OverwriteOutput = true;
    }
    const fs::path dest = home / ("case" + std::to_string(&c - cases));
    fs::create_directories(dest);
    runDialogs.FolderAnswers.push_back(S(dest.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    AddFilesToRun({longClip.string()});
    ASSERT_EQ(form->RowCount(), 1);
    const fs::path target = Out(0);
    if (earlier && !c.during) fs::copy_file(Clip("earlier complete.avi", 3), target);
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForWrittenBytes(256 * 1024));
    if (c.during) fs::copy_file(Clip("earlier complete.avi", 3), target);
    const auto earlierSize = earlier ? fs::file_size(target) : 0;
    form->bsSkinButton10->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_TRUE(runDialogs.Warnings.empty()) << (runDialogs.Warnings.empty() ? "" : U(runDialogs.Warnings[0].first));
    if (earlier) {
      EXPECT_EQ(fs::file_size(target), earlierSize);
      const fs::path kept = dest / "long_1.avi";
      // The row names the saved file as its output; the size column keeps
      // the size (the verdict was the name in the narrow size column and
      // the earlier file's name as the output).
      EXPECT_EQ(Cell(0, app::qcProgress), u"已另存");
      EXPECT_EQ(Cell(0, app::qcOutputName), u"long_1.avi");
      EXPECT_NE(Cell(0, app::qcConvertedSize).find(u"MB"), String::npos) << U(Cell(0, app::qcConvertedSize));
      ASSERT_TRUE(fs::exists(kept));
      const double d = std::stod(Probe(kept.string(), "format=duration"));
      EXPECT_GT(d, 0.0);
      EXPECT_LT(d, 59.0);
      if (c.during) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dest)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, (std::set<std::string>{"long.avi", "long_1.avi"}));
        delete options;
        options = nullptr;
        delete form;
        form = nullptr;
        continue;
      }
      // Started again: the run takes a fresh name, numbered on the user's
      // name as after any stop; the saved file and the earlier one stay.
      const auto keptSize = fs::file_size(kept);
      form->bsSkinButton2->ButtonClick();
      ASSERT_TRUE(testsupport::WaitUntil([&] { return Cell(0, app::qcProgress).find(u'%') != String::npos; },
                                         [&] {
                                           Pump();
                                           rtl::CheckSynchronize(10);
                                         }));
      EXPECT_EQ(Cell(0, app::qcOutputName), u"long_2.avi");
      form->bsSkinButton10->ButtonClick();
      ASSERT_TRUE(WaitForEndOfQueue());
      EXPECT_EQ(fs::file_size(kept), keptSize);
      EXPECT_EQ(fs::file_size(target), earlierSize);
      EXPECT_TRUE(fs::exists(dest / "long_2.avi"));
      EXPECT_EQ(Cell(0, app::qcOutputName), u"long_2.avi");
    } else {
      EXPECT_NE(Cell(0, app::qcProgress), u"已另存");
      EXPECT_EQ(std::vector<fs::path>{target}, std::vector<fs::path>(fs::directory_iterator(dest), {}));
      EXPECT_LT(std::stod(Probe(target.string(), "format=duration")), 59.0);
      EXPECT_EQ(Cell(0, app::qcOutputName), u"long.avi");
    }
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
  }
}

// The same stop where no other name can be had (the folder could no longer
// be written to as the run ended): the part stays under the run's partial
// file's name, which is no output for the row: the row keeps the user's name
// and a later start writes there, not to the partial file.
TEST_F(MainFormRunTest, AStoppedFileLeftUnderItsPartialNameIsNoNameForTheRow) {
  const fs::path longClip = FixtureDir() / "long.avi";
  if (!fs::exists(longClip)) {
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=60 -f lavfi -i sine=duration=60 "
                          "-c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + longClip.string() + "'"));
  }
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->OverwriteOutput = true;
  const fs::path dest = home / "locked";
  fs::create_directories(dest);
  runDialogs.FolderAnswers.push_back(S(dest.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  AddFilesToRun({longClip.string()});
  ASSERT_EQ(form->RowCount(), 1);
  const fs::path target = Out(0);
  fs::copy_file(Clip("earlier complete.avi", 3), target);
  auto started = [&] {
    return testsupport::WaitUntil([&] { return Cell(0, app::qcProgress).find(u'%') != String::npos; },
                                  [&] {
                                    Pump();
                                    rtl::CheckSynchronize(10);
                                  });
  };
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(started());
  const std::string folder = dest.string();
  LockedFolder = folder.c_str();
  form->bsSkinButton10->ButtonClick();
  const bool ended = WaitForEndOfQueue();
  LockedFolder = nullptr;
  ASSERT_TRUE(ended);
  std::vector<fs::path> hidden;
  for (const auto& e : fs::directory_iterator(dest))
    if (engine::IsPartialFileName(e.path().filename().string())) hidden.push_back(e.path());
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden[0], dest / "long.avi.part");
  EXPECT_EQ(Cell(0, app::qcProgress), u"已另存");
  EXPECT_EQ(Cell(0, app::qcOutputName), u"long.avi");
  EXPECT_NE(Cell(0, app::qcConvertedSize).find(u"MB"), String::npos) << U(Cell(0, app::qcConvertedSize));
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(started());
  EXPECT_EQ(Cell(0, app::qcOutputName), u"long.avi");
  form->bsSkinButton10->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_TRUE(fs::exists(hidden[0])) << "the kept file was removed";
}

// The desktop's opener that does not start, or that reports a failure, is
// told in a message naming what was to be opened.
TEST_F(MainFormRunTest, AFailedOpenerShowsItsMessage) {
  CreateWithOptions();
  const String outputFolder = form->Video_OutPut_Folder_Edit->Text();
  const fs::path failing = home / "failing-opener.sh";
  auto openerExiting = [&](int code) {
    std::ofstream(failing, std::ios::trunc) << "#!/bin/sh\nexit " << code << "\n";
    fs::permissions(failing, fs::perms::owner_all);
    shell::SetOpenCommandForTests(S(failing.string()));
  };
  const struct {
    const char* command;
    std::function<void()> run;
    std::function<void()> opener;
    String message;
  } cases[] = {
      {"打开, no opener", [&] { form->bsSkinButtonOpenFolder->ButtonClick(); },
       [&] { shell::SetOpenCommandForTests(S((home / "no-such-opener").string())); },
       u"无法打开：" + outputFolder + u"\n原因：找不到打开它的程序 xdg-open（请安装软件包 xdg-utils）"},
      {"打开快照目录, nothing opens it", [&] { form->MenuItem1->Click(); }, [&] { openerExiting(3); },
       u"无法打开：" + S((home / "Tavrel视频软件" / "快照").string()) + u"\n原因：系统中没有可以打开它的程序"},
      {"help, no page", [&] { form->N15->Click(); }, [&] { openerExiting(2); },
       u"无法打开：" + S((home / "help.html").string()) + u"\n原因：目录或文件不存在"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    runDialogs.Messages.clear();
    c.opener();
    c.run();
    // The opener's end is told on the GUI thread.
    testsupport::WaitUntil([&] { return !runDialogs.Messages.empty(); }, [] { rtl::CheckSynchronize(10); });
    ASSERT_EQ(runDialogs.Messages.size(), 1u);
    EXPECT_EQ(runDialogs.Messages[0], c.message) << U(runDialogs.Messages[0]);
  }
}

TEST_F(MainFormRunTest, RowCellsRewriteTheirSlotsAtStart) {
  CreateWithOptions();
  AddFilesToRun({Clip("cells a.avi"), Clip("cells b.avi"), Clip("cells c.avi")});
  ASSERT_EQ(form->RowCount(), 3);
  form->JobSlotTable.Output(0).AudioCodec = u"mp2";
  form->SetCell(0, app::qcAudioCodec, u"");  // the container's default, not the slot's
  form->SetCell(0, app::qcVideoTag, u"XVID");
  form->SetCell(1, app::qcVideoCodec, u"libx264");
  form->SetCell(1, app::qcVideoTag, u"XVID");  // dropped with libx264
  form->JobSlotTable.Output(2).AudioBitrate = 96000;
  form->SetCell(2, app::qcAudioBitrate, u"-1000");  // the target's default, not the slot's
  form->SetCell(2, app::qcTargetType, u"dvd");
  form->SetCell(2, app::qcNormType, u"NTSC");
  form->SetCell(2, app::qcDisableVideo, u"True");
  form->button28->Click();
  ASSERT_EQ(form->FFVCL->TasksCount(), 3);
  auto oo = [&](int task) { return *form->FFVCL->Task(task)->OutputOptions(0); };
  EXPECT_EQ(oo(0).AudioCodec, u"");
  EXPECT_EQ(oo(1).VideoCodec, u"libx264");
  EXPECT_EQ(oo(1).VideoPreset, u"libx264-default");
  EXPECT_EQ(oo(1).VideoTag, u"");
  EXPECT_EQ(oo(0).VideoTag, u"XVID");
  EXPECT_EQ(oo(2).AudioBitrate, -1);
  EXPECT_EQ(oo(2).TargetType, engine::ttDVD);
  EXPECT_EQ(oo(2).NormType, engine::ntNTSC);
  EXPECT_TRUE(oo(2).DisableVideo);
  EXPECT_FALSE(oo(0).DisableVideo);
  for (int i = 0; i < 3; ++i) {
    // The slot's state never reaches the engine as a language.
    EXPECT_EQ(oo(i).AudioLanguage, u"") << i;
    EXPECT_EQ(form->JobSlotTable.State(i), app::TJobSlotTable::kTaken) << i;
    EXPECT_EQ(form->JobSlotTable.Input(i).FileName, form->lvFiles->Items()->Items(i)->Caption());
  }
  form->FFVCL->ClearTasks();
}

TEST_F(MainFormRunTest, AddingTouchesNoOutputAndRowsNeverShareOne) {
  CreateWithOptions();
  const std::string clip = Clip("phone.avi");
  AddFilesToRun({clip, clip});
  ASSERT_EQ(form->RowCount(), 2);
  // Nothing is written before the start, and still the two names differ.
  EXPECT_NE(Cell(0, app::qcOutputName), Cell(1, app::qcOutputName));
  EXPECT_FALSE(fs::exists(Out(0)));
  EXPECT_FALSE(fs::exists(Out(1)));
  form->btnClearClick(nullptr);

  // With overwriting chosen, a file in the output's place is left as it is
  // by adding, removing and clearing.
  form->OverwriteOutput = true;
  AddFilesToRun({clip});
  const std::string target = Out(0);
  form->btnClearClick(nullptr);
  const std::string old = "the user's own file";
  std::ofstream(target) << old;
  auto unchanged = [&] {
    std::ifstream in(target);
    return std::string(std::istreambuf_iterator<char>(in), {}) == old;
  };
  AddFilesToRun({clip, clip});
  ASSERT_EQ(form->RowCount(), 2);
  EXPECT_EQ(Out(0), target);
  EXPECT_TRUE(unchanged()) << "added";
  form->lvFiles->SetItemIndex(1);
  form->btnRemoveClick(nullptr);
  EXPECT_TRUE(unchanged()) << "removed";
  form->btnClearClick(nullptr);
  EXPECT_TRUE(unchanged()) << "cleared";
}

TEST_F(MainFormRunTest, ProgressCellsAndLateOrStrayEvents) {
  CreateWithOptions();
  AddFilesToRun({Clip("progress.avi")});
  ASSERT_EQ(form->RowCount(), 1);
  // Reports reach the rows started with their tasks: a start that runs nothing.
  form->button28->Click();
  form->FFVCL->ClearTasks();
  // A converting row gets fresh progress more than four times a second.
  EXPECT_LT(form->FFVCL->ProgressInterval(), 250);
  struct TCase {
    std::int64_t cur, total, size;
    int fps;
    const char16_t *progress, *fpsCell, *time, *converted;
  };
  const TCase cases[] = {
      {21000000, 50000000, 5242880, 25, u"42%", u"25", u"00:00:21", u"5MB"},
      {3725000000, 0, 1234567, 0, u"N/A", u"25", u"01:02:05", u"1.18MB"},
      {60000000, 50000000, 0, 12, u"120%", u"12", u"00:01:00", u"0MB"},
      // 25 hours: counted on (the verdict was "01:00:00", modulo a day).
      {90000000000, -1, 73400, 0, u"N/A", u"12", u"25:00:00", u"0.07MB"},
      {90060000000, -1, 73400, 0, u"N/A", u"12", u"25:01:00", u"0.07MB"},
  };
  for (const TCase& c : cases) {
    engine::TProgressInfo p;
    p.TaskIndex = 0;
    p.CurrentDuration = c.cur;
    p.TotalDuration = c.total;
    p.CurrentSize = c.size;
    p.FPS = c.fps;
    form->FFVCLProgress(nullptr, &p);
    EXPECT_EQ(Cell(0, app::qcProgress), c.progress);
    EXPECT_EQ(Cell(0, app::qcFps), c.fpsCell);
    EXPECT_EQ(Cell(0, app::qcCurrentTime), c.time);
    EXPECT_EQ(Cell(0, app::qcConvertedSize), c.converted);
  }
  // Events for rows that are no longer there are dropped.
  engine::TProgressInfo stray;
  stray.TaskIndex = 5;
  form->FFVCLProgress(nullptr, &stray);
  engine::TTerminateInfo late;
  late.TaskIndex = 3;
  late.Finished = true;
  form->FFVCLTerminate(nullptr, late);
  EXPECT_EQ(form->RowCount(), 1);
  // A finished task.
  late.TaskIndex = 0;
  form->FFVCLTerminate(nullptr, late);
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  EXPECT_TRUE(runDialogs.Warnings.empty());
  // Log lines of the engine.
  form->FFLoggerLog(nullptr, 2412, engine::llInfo, u"Stream mapping:");
  EXPECT_TRUE(LogHas(u"#2412.5: Stream mapping:"));
}

TEST_F(MainFormRunTest, OptionsDialogRoundTripDrivesTheStart) {
  CreateWithOptions();
  // First start: the file holds the defaults and the dialog shows them.
  EXPECT_EQ(options->ThreadCount(), 1);
  EXPECT_TRUE(options->bsSkinCheckRadioBox1->Checked());
  EXPECT_TRUE(options->bsSkinCheckRadioBox12->Checked());
  options->bsSkinComboBox2->SetItemIndex(3);
  options->bsSkinCheckRadioBox10->SetChecked(true);
  options->bsSkinCheckRadioBox3->SetChecked(true);
  options->bsSkinButton6->ButtonClick();  // "确定"
  appforms::TForm5 again(nullptr, nullptr, form->OptionIni());
  EXPECT_EQ(again.ThreadCount(), 4);
  EXPECT_TRUE(again.bsSkinCheckRadioBox10->Checked());
  EXPECT_TRUE(again.OverwriteOutput());

  // The confirmed choice drives the start.
  AddFilesToRun({Clip("options.avi")});
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(form->FFVCL->ThreadPriority(), rtl::tpLowest);
  ASSERT_TRUE(WaitForEndOfQueue());
}

// "选项" opened from the tool bar, one choice changed, then "取消" or
// Escape: the dialog shows what it showed before, and the next run does
// what it would have done without the dialog (the existing file kept, the
// output folder opened, one file at a time, normal priority, no preview),
// with option.ini untouched.
TEST_F(MainFormRunTest, CancelAfterEachOptionChangesNothingARunDoes) {
  CreateWithOptions();
  const String outFolder = form->FileOutPutPath;
  auto iniText = [&] {
    std::ifstream in(home / "option.ini");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto queueClick = [](forms::TControl* c) {
    win::headless::Click(c->ClientToScreen({c->Width() / 2, c->Height() / 2}));
    win::headless::AdvanceClock(1000);
  };
  struct TCase {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"overwrite", [&] { queueClick(options->bsSkinCheckRadioBox3); }},
      {"power off", [&] { queueClick(options->bsSkinCheckRadioBox2); }},
      {"nothing after", [&] { queueClick(options->bsSkinCheckRadioBox5); }},
      {"threads", [&] {
         // The list dropped by a click, the fourth item taken by keys.
         queueClick(options->bsSkinComboBox2);
         for (int k : {win::VK_DOWN, win::VK_DOWN, win::VK_DOWN, win::VK_RETURN}) win::headless::PressKey(k);
       }},
      {"priority", [&] { queueClick(options->bsSkinCheckRadioBox9); }},
      {"preview", [&] { queueClick(options->bsSkinCheckRadioBox8); }},
  };
  auto same = [](const app::TConversionOptions& a, const app::TConversionOptions& b) {
    return a.ThreadCount == b.ThreadCount && a.AfterDone == b.AfterDone && a.ShowPreview == b.ShowPreview &&
           a.ThreadPriority == b.ThreadPriority && a.Overwrite == b.Overwrite;
  };
  const std::string ini = iniText();
  AddFilesToRun({Clip("cancelled.avi", 1)});
  int run = 0;
  for (const TCase& c : cases)
    for (const bool byEscape : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byEscape ? ", Escape" : ", 取消"));
      const app::TConversionOptions before = options->Options();
      // Whether the change was taken is seen as the dialog is left.
      bool changed = false;
      const auto cancel = options->bsSkinButton1->OnClick;
      options->bsSkinButton1->OnClick = [&](rtl::TObject* sender) {
        changed = !same(options->Options(), before);
        cancel(sender);
      };
      options->OnShow = [&](rtl::TObject*) {
        c.change();
        if (byEscape) win::headless::PressKey(win::VK_ESCAPE);
        else queueClick(options->bsSkinButton1);
      };
      form->bsSkinButton19->ButtonClick();
      options->bsSkinButton1->OnClick = cancel;
      ASSERT_TRUE(changed) << "the change did not reach the dialog";
      EXPECT_TRUE(same(options->Options(), before));
      EXPECT_FALSE(form->OverwriteOutput);
      EXPECT_FALSE(form->FFVCL->Preview());
      EXPECT_EQ(iniText(), ini);

      // The user's own file where the output goes.
      const fs::path existing = fs::path(U(TForm1::JoinPath(outFolder, Cell(0, app::qcOutputName))));
      fs::remove(existing);
      std::ofstream(existing) << "the user's file";
      form->bsSkinButton2->ButtonClick();
      EXPECT_EQ(form->FFVCL->ThreadPriority(), rtl::tpNormal);
      EXPECT_EQ(options->ThreadCount(), 1);
      ASSERT_TRUE(WaitForEndOfQueue());
      ++run;
      {
        std::ifstream in(existing);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's file");
      }
      EXPECT_EQ(powerOffs, 0);
      EXPECT_EQ(Opened(std::size_t(run)).size(), std::size_t(run)) << "the output folder was not opened";
    }
  options->OnShow = nullptr;
}

TEST_F(MainFormRunTest, CommandsAndMenusReachTheirOperations) {
  CreateWithOptions();
  // F1 and the help menu open the help page beside the program.
  EXPECT_EQ(form->N15->ShortCut(), forms::ShortCut(win::VK_F1, {}));
  form->N15->Click();
  EXPECT_EQ(Opened(), std::vector<std::string>{(home / "help.html").string()});
  // The web site, from the help menu and from the output panel's link.
  form->N19->Click();
  form->bsSkinLinkLabel1->Click();
  const std::string site = rtl::StringToUtf8(appforms::kMakerWebSite);
  EXPECT_EQ(Opened(3), (std::vector<std::string>{(home / "help.html").string(), site, site}));
  // The skin dialog: cancelled writes nothing (a newer choice another window
  // stored stays); confirmed applies and stores.
  const int stored = app::TOptionIni(S((home / "option.ini").string())).ReadSkinIndex();
  ASSERT_NE(stored, 3);
  form->ApplySkin(3);
  form->N23->Click();
  EXPECT_EQ(app::TOptionIni(S((home / "option.ini").string())).ReadSkinIndex(), stored);
  runDialogs.SkinAnswer = 5;
  form->bsSkinButton9->ButtonClick();
  EXPECT_EQ(form->bsSkinData1->SkinIndex(), 5);
  EXPECT_EQ(app::TOptionIni(S((home / "option.ini").string())).ReadSkinIndex(), 5);
  // The File menu's folder item and the add menu's run the same command.
  const fs::path empty = home / "空目录";
  fs::create_directories(empty);
  runDialogs.FolderAnswers = {S(empty.string()), S(empty.string())};
  form->FileMenuAddItems[2]->Click();
  form->N3331->Click();
  EXPECT_EQ(runDialogs.Messages.size(), 2u);
  // The queue commands' menu items follow their buttons.
  AddFilesToRun({Clip("menus.avi")});
  EXPECT_TRUE(form->N7->Enabled());
  EXPECT_TRUE(form->N13->Enabled());
  EXPECT_TRUE(form->N14->Enabled());
  EXPECT_TRUE(form->N26->Enabled());
  form->N14->Click();
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_FALSE(form->N7->Enabled());
}

TEST_F(MainFormRunTest, SliderFollowsThePlayerAndStaysWhileHeld) {
  CreateWithOptions();
  form->FScreenControl = form->Panel6;
  int w = 0, h = 0;
  form->FFPlayerFileOpen(nullptr, 60000000, 320, 240, w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(form->bsSkinSlider1->MaxValue(), 200);
  EXPECT_EQ(form->bsSkinSlider1->Increment(), 5);
  form->FFPlayerPosition(nullptr, 15000000);
  EXPECT_EQ(form->bsSkinSlider1->Value(), 50);
  form->bsSkinSlider1MouseDown(nullptr);
  EXPECT_EQ(form->bsSkinSlider1_down_UP, u"Down");
  form->FFPlayerPosition(nullptr, 30000000);
  EXPECT_EQ(form->bsSkinSlider1->Value(), 50);
  form->bsSkinSlider1MouseUp(nullptr);
  EXPECT_EQ(form->bsSkinSlider1_down_UP, u"UP");
  form->FFPlayerPosition(nullptr, 30000000);
  EXPECT_EQ(form->bsSkinSlider1->Value(), 100);
  // No duration: the slider stays.
  form->FFPlayerFileOpen(nullptr, 0, 0, 0, w, h);
  form->FFPlayerPosition(nullptr, 30000000);
  EXPECT_EQ(form->bsSkinSlider1->Value(), 0);
  // Mute swaps its buttons.
  form->bsSkinButton16->ButtonClick();
  EXPECT_TRUE(form->bsSkinButton20->Visible());
  EXPECT_FALSE(form->bsSkinButton16->Visible());
  form->bsSkinButton20->ButtonClick();
  EXPECT_TRUE(form->bsSkinButton16->Visible());
  EXPECT_FALSE(form->bsSkinButton20->Visible());
}

// The output and snapshot folder commands share one folder dialog: a cancel
// in either, after a folder was chosen in the other, changes no folder and
// writes nothing to option.ini.
TEST_F(MainFormRunTest, CancelInAFolderDialogChangesNothing) {
  CreateWithOptions();
  auto iniText = [&] {
    std::ifstream in(home / "option.ini");
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto snapshotFolder = [&] { form->MenuItem2->Click(); };
  const auto outputFolder = [&] { form->bsSkinButtonBrowse->ButtonClick(); };
  struct TCase {
    const char* name;
    std::function<void()> choose, cancel;
  } cases[] = {{"snapshot folder, then a cancelled output folder", snapshotFolder, outputFolder},
               {"output folder, then a cancelled snapshot folder", outputFolder, snapshotFolder}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path chosen = home / (std::string("选过的目录 ") + c.name);  // a new folder each time
    fs::create_directories(chosen);
    runDialogs.FolderAnswers.push_back(S(chosen.string()));
    c.choose();
    ASSERT_TRUE(runDialogs.FolderAnswers.empty());
    const String outFolder = form->FileOutPutPath, shown = form->Video_OutPut_Folder_Edit->Text();
    const std::string ini = iniText();
    c.cancel();
    EXPECT_EQ(U(form->FileOutPutPath), U(outFolder));
    EXPECT_EQ(U(form->Video_OutPut_Folder_Edit->Text()), U(shown));
    EXPECT_EQ(iniText(), ini);
  }
}

TEST_F(MainFormRunTest, SnapshotsTakeTheChosenTypeAndTheFirstFreeName) {
  CreateWithOptions();
  form->T_Movie_PLayer_FileName = S((home / "旅行.avi").string());
  const fs::path dir = home / "快照";
  fs::create_directories(dir);
  runDialogs.FolderAnswers.push_back(S(dir.string()));
  form->MenuItem2->Click();
  gdi::TBitmap frame;
  frame.SetPixelFormat(gdi::pf24bit);
  frame.SetSize(32, 24);
  frame.Canvas()->Brush()->SetColor(0x2080F0);
  frame.Canvas()->FillRect({0, 0, 32, 24});
  struct TCase {
    forms::TMenuItem* item;
    const char* ext;
    std::string magic;
  };
  const TCase cases[] = {{form->BMP1, ".bmp", "BM"},
                         {form->JPG1, ".jpg", "\xFF\xD8"},
                         {form->GIF1, ".gif", "GIF8"},
                         {form->PNG1, ".png", "\x89PNG"}};
  for (const TCase& c : cases) {
    c.item->Click();
    EXPECT_TRUE(c.item->Checked());
    for (int n = 1; n <= 2; ++n) {
      const std::string expected = (dir / ("旅行_" + std::to_string(n) + c.ext)).string();
      EXPECT_EQ(U(form->TakeSnapshot(frame)), expected);
      std::ifstream in(expected, std::ios::binary);
      std::string head(c.magic.size(), '\0');
      in.read(head.data(), std::streamsize(head.size()));
      EXPECT_EQ(head, c.magic) << c.ext;
    }
  }
  // A freed name is taken again; an empty picture saves nothing.
  fs::remove(dir / "旅行_1.png");
  EXPECT_EQ(U(form->TakeSnapshot(frame)), (dir / "旅行_1.png").string());
  gdi::TBitmap empty;
  EXPECT_TRUE(form->TakeSnapshot(empty).empty());
  // A stored type in the wrong case falls back to BMP and ticks it.
  std::string ini;
  {
    std::ifstream in(home / "option.ini");
    ini.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto at = ini.find("Picture=PNG");
  ASSERT_NE(at, std::string::npos);
  ini.replace(at, 11, "Picture=png");
  std::ofstream(home / "option.ini") << ini;
  form->bsSkinButton23->ButtonClick();
  EXPECT_TRUE(form->BMP1->Checked());
  EXPECT_FALSE(form->PNG1->Checked());
}

}  // namespace
}  // namespace mainformtest

namespace mainformtest {
namespace {

std::string RunPictureDir() {
  const char* d = std::getenv("TVL_TEST_PICTURES");
  return d ? d : ".";
}

// Gallery: the window while it converts (rows with their percentages, the
// busy tool bar), and the options dialog and the About box, in three skins.
TEST_F(MainFormRunTest, GalleryWhileConvertingAndTheDialogs) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  options->bsSkinComboBox2->SetItemIndex(1);
  auto* about = new appforms::TForm2(nullptr, form->bsSkinData1);
  const fs::path longClip = FixtureDir() / "gallery long.avi";
  if (!fs::exists(longClip)) {
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=1280x720:rate=25:duration=60 -f lavfi -i sine=duration=60 "
                          "-c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + longClip.string() + "'"));
  }
  AddFilesToRun({longClip.string(), Clip("gallery short.avi", 2)});
  ASSERT_EQ(form->RowCount(), 2);
  Show();
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(form->FFVCL->Working());
  const int longRow = U(Caption(0)).find("long") != std::string::npos ? 0 : 1;
  // Until the long row shows a percentage on its way; the engine then holds
  // still while the pictures are taken.
  const bool midway = testsupport::WaitUntil(
      [&] {
        const std::string p = U(Cell(longRow, app::qcProgress));
        return !p.empty() && p != "N/A" && p != "100%" && std::atoi(p.c_str()) >= 5;
      },
      [] { rtl::CheckSynchronize(1); });
  EXPECT_TRUE(midway);
  form->FFVCL->Pause();
  // Each skin draws the window and both dialogs its own way.
  std::vector<std::array<testsupport::TShot, 3>> looks;
  auto differs = [&](std::size_t which, const char* what) {
    for (std::size_t k = 0; k + 1 < looks.size(); ++k)
      EXPECT_GT(testsupport::Changed(looks.back()[which], looks[k][which]), 0.0) << what << " in two skins alike";
  };
  for (int skin : {0, 1, 5}) {
    form->ApplySkin(skin);
    Pump();
    EXPECT_TRUE(forms::RenderToPng(form, RunPictureDir() + "/mainform_converting_skin" + std::to_string(skin) + ".png"));
    looks.emplace_back();
    looks.back()[0] = testsupport::Shot(form);
    differs(0, "the converting window");
    // As the options command does before it shows the dialog.
    options->bsBusinessSkinForm1->SetSkinData(form->bsSkinData1);
    options->Show();
    Pump();
    EXPECT_TRUE(forms::RenderToPng(options, RunPictureDir() + "/mainform_options_skin" + std::to_string(skin) + ".png"));
    looks.back()[1] = testsupport::Shot(options);
    differs(1, "the options dialog");
    options->Hide();
    // As the About command does before it shows the box.
    about->bsBusinessSkinForm1->SetSkinData(form->bsSkinData1);
    about->Show();
    Pump();
    EXPECT_TRUE(forms::RenderToPng(about, RunPictureDir() + "/mainform_about_skin" + std::to_string(skin) + ".png"));
    looks.back()[2] = testsupport::Shot(about);
    differs(2, "the About box");
    about->Hide();
  }
  form->FFVCL->Resume();
  form->bsSkinButton10->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  delete about;
}

// ---------------------------------------------------------------- what the program knows

// The output folder set to the folder the source is in, overwriting on, on
// a camera's card: the source's output name MVI_0002.avi is, on the card,
// the source MVI_0002.AVI itself. Names that fold alike are one name on
// every disk: the row takes the next free name when it is added, and the
// source stays byte for byte; rows Clip.avi and clip.avi (two folders)
// write two files. The same on ext4; another name is left alone.
TEST_F(MainFormRunTest, ANameThatFoldsToTheSourcesIsNotTheOutputsOnEveryDisk) {
  std::map<std::string, std::unique_ptr<testsupport::FuseDisk>> cards;
  std::string noCard;
  for (const char* disk : {"", "exfat", "fat"}) {
    SCOPED_TRACE(*disk ? disk : "ext4");
    fs::path folder = home / "card";
    if (*disk) {
      auto& card = cards[disk];
      card = std::make_unique<testsupport::FuseDisk>(
          std::string(disk) == "exfat" ? testsupport::TFuseKind::ExFat : testsupport::TFuseKind::Fat,
          home.string());
      if (!card->Mounted()) {
        noCard = card->Why();
        continue;
      }
      folder = card->Folder();
    }
    fs::create_directories(folder);
    // (Written, not copied: FUSE FAT takes no mode.)
    auto put = [](const fs::path& AFrom, const fs::path& ATo) {
      std::ifstream in(AFrom, std::ios::binary);
      std::ofstream(ATo, std::ios::binary) << in.rdbuf();
    };
    put(Clip("camera.avi", 1), folder / "MVI_0002.AVI");
    const std::string before = [&] {
      std::ifstream in(folder / "MVI_0002.AVI", std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    fs::create_directories(home / "one");
    fs::create_directories(home / "two");
    put(Clip("case.avi", 1), home / "one" / "Clip.avi");
    put(Clip("case.avi", 1), home / "two" / "clip.avi");
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = true;
    runDialogs.FolderAnswers.push_back(S(folder.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    // One at a time: the rows in this order.
    AddFilesToRun({(folder / "MVI_0002.AVI").string()});
    AddFilesToRun({(home / "one" / "Clip.avi").string()});
    AddFilesToRun({(home / "two" / "clip.avi").string()});
    ASSERT_EQ(form->RowCount(), 3);
    EXPECT_EQ(Cell(0, app::qcOutputName), u"MVI_0002_1.avi");
    EXPECT_EQ(Cell(1, app::qcOutputName), u"Clip.avi");
    EXPECT_EQ(Cell(2, app::qcOutputName), u"clip_1.avi");
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Cell(i, app::qcProgress), u"100%") << i;
    EXPECT_TRUE(runDialogs.Warnings.empty());
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"MVI_0002.AVI", "MVI_0002_1.avi", "Clip.avi", "clip_1.avi"}));
    std::ifstream in(folder / "MVI_0002.AVI", std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == before) << "the source was written over";
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    if (*disk) cards[disk].reset();
  }
  if (!noCard.empty()) GTEST_SKIP() << noCard;
}

// Whether a row's name was typed by the user or given by the program is
// recorded on the row when it happens, never read from its shape: a name
// the user typed replaces the user's earlier file with overwriting on,
// digits or not (trip_2024 is the user's, not the program's number on
// "trip"); a name the program numbered replaces nothing but its own output.
// Overwriting off keeps every file.
TEST_F(MainFormRunTest, ANameTheUserTypedIsTheUsersWhateverItsShape) {
  const struct {
    const char* name;
    const char16_t* typed;  // nullptr: the name the program gave
    bool overwrite;
    const char* existing;     // the user's file at start
    const char16_t* started;  // the row's name once started
    bool replaced;            // the user's file replaced by the output
  } cases[] = {
      {"typed with digits, overwriting on", u"trip_2024", true, "trip_2024.avi", u"trip_2024.avi", true},
      {"typed without digits, overwriting on", u"trip best", true, "trip best.avi", u"trip best.avi", true},
      {"typed with digits, overwriting off", u"trip_2024", false, "trip_2024.avi", u"trip_2024_1.avi", false},
      {"the source's own name, overwriting on", nullptr, true, "trip.avi", u"trip.avi", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = c.overwrite;
    const fs::path dest = home / "dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    runDialogs.FolderAnswers.push_back(S(dest.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    AddFilesToRun({Clip("trip.avi", 1)});
    ASSERT_EQ(form->RowCount(), 1);
    if (c.typed) {
      form->lvFiles->SetItemIndex(0);
      form->bsSkinButton21->ButtonClick();
      ASSERT_TRUE(form->edt->Visible());
      form->edt->SetText(c.typed);
      form->edtExit(form->edt);
      ASSERT_FALSE(form->edt->Visible());
    }
    std::ofstream(dest / c.existing) << "the user's earlier file";
    form->bsSkinButton2->ButtonClick();
    EXPECT_EQ(Cell(0, app::qcOutputName), c.started);
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
    std::ifstream in(dest / c.existing);
    const std::string now(std::istreambuf_iterator<char>(in), {});
    if (c.replaced)
      EXPECT_NE(Probe((dest / c.existing).string(), "stream=codec_name", "v:0"), "");
    else
      EXPECT_EQ(now, "the user's earlier file");
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
  }
}

// 清空 takes the rows' records with them: a file added after it whose name
// the program had given a row before is the user's name again.
TEST_F(MainFormRunTest, ClearingTheListForgetsTheNamesItGave) {
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->OverwriteOutput = true;
  const fs::path dest = home / "dest";
  fs::create_directories(dest);
  runDialogs.FolderAnswers.push_back(S(dest.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  // Another window writes 影片.avi: the start gives 影片_1.avi.
  fs::create_directories(home / "src");
  fs::copy_file(Clip("given source.avi", 1), home / "src" / "影片.avi");
  AddFilesToRun({(home / "src" / "影片.avi").string()});
  std::string hidden;
  int lock = -1;
  bool locked = false;
  ASSERT_EQ(0, engine::CreatePartialFile((dest / "影片.avi").string(), hidden, lock, locked));
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"影片_1.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  close(lock);
  fs::remove(hidden);
  form->btnClear->Click();
  ASSERT_EQ(form->RowCount(), 0);
  // The user's own clip named 影片_1, whose output is to replace the
  // user's earlier 影片_1.avi.
  fs::copy_file(Clip("given source.avi", 1), home / "src" / "影片_1.mkv");
  std::ofstream(dest / "影片_1.avi", std::ios::trunc) << "the user's earlier file";
  AddFilesToRun({(home / "src" / "影片_1.mkv").string()});
  ASSERT_EQ(form->RowCount(), 1);
  form->bsSkinButton2->ButtonClick();
  EXPECT_EQ(Cell(0, app::qcOutputName), u"影片_1.avi");
  ASSERT_TRUE(WaitForEndOfQueue());
  EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
  EXPECT_NE(Probe((dest / "影片_1.avi").string(), "stream=codec_name", "v:0"), "");
}

// With overwriting on, a file of the user's that comes during the run to a
// name the program picked (a second row's number) is never replaced: the
// finished output is kept under the next free name, and the row says so.
// At the name the user gave, overwriting replaces as asked.
TEST_F(MainFormRunTest, AFileThatComesToAPickedNameDuringTheRunIsNeverReplaced) {
  for (const bool picked : {true, false}) {
    SCOPED_TRACE(picked ? "a picked name" : "the user's name");
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = true;
    const fs::path dest = home / (picked ? "picked" : "users");
    fs::create_directories(dest);
    runDialogs.FolderAnswers.push_back(S(dest.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    for (const char* d : {"one", "two"}) fs::create_directories(home / d);
    fs::copy_file(Clip("long source.avi", 1), home / "one" / "long.avi", fs::copy_options::overwrite_existing);
    fs::copy_file(Clip("long source.avi", 1), home / "two" / "long.avi", fs::copy_options::overwrite_existing);
    std::vector<std::string> sources{(home / "one" / "long.avi").string()};
    if (picked) sources.push_back((home / "two" / "long.avi").string());
    AddFilesToRun(sources);
    const int row = picked ? 1 : 0;
    const fs::path target = dest / (picked ? "long_1.avi" : "long.avi");
    ASSERT_EQ(Out(row), target.string());
    const std::string mine = "the user's file, come during the run";
    bool came = false;
    form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
      if (!came && AInfo && form->RowOfTask(AInfo->TaskIndex) == row) {
        std::ofstream(target) << mine;
        came = true;
      }
      form->FFVCLProgress(ASender, AInfo);
    };
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    ASSERT_TRUE(came);
    std::ifstream in(target);
    const std::string now(std::istreambuf_iterator<char>(in), {});
    if (picked) {
      EXPECT_EQ(now, mine) << "replaced at " << U(Cell(row, app::qcProgress));
      EXPECT_EQ(Cell(row, app::qcProgress), u"名称冲突");
      // The finished output, under the next free name.
      std::set<std::string> names;
      for (const auto& e : fs::directory_iterator(dest)) names.insert(e.path().filename().string());
      EXPECT_EQ(names, (std::set<std::string>{"long.avi", "long_1.avi", "long_1_1.avi"}));
    } else {
      EXPECT_EQ(Cell(row, app::qcProgress), u"100%");
      EXPECT_NE(now, mine);
    }
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
  }
}

// The window's own earlier output at a name it picked is told by the
// program's own record of what it wrote (size, time, content), not by the
// file's inode: the user's clip copied over it (cp, which keeps the
// inode), or put there after it was removed (a new file may get the old
// inode), is the user's, and the next start takes the next name. Left as
// it was, it is the window's own, and overwriting replaces it.
TEST_F(MainFormRunTest, TheWindowsOwnEarlierOutputIsWhatItRecordedOfIt) {
  enum class TWhat { LeftAlone, CopiedOver, RemovedAndPut };
  for (const TWhat what : {TWhat::LeftAlone, TWhat::CopiedOver, TWhat::RemovedAndPut}) {
    SCOPED_TRACE(int(what));
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = true;
    const fs::path dest = home / ("dest" + std::to_string(int(what)));
    fs::create_directories(dest);
    runDialogs.FolderAnswers.push_back(S(dest.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    for (const char* d : {"one", "two"}) fs::create_directories(home / d);
    fs::copy_file(Clip("long source.avi", 1), home / "one" / "long.avi", fs::copy_options::overwrite_existing);
    fs::copy_file(Clip("long source.avi", 1), home / "two" / "long.avi", fs::copy_options::overwrite_existing);
    AddFilesToRun({(home / "one" / "long.avi").string(), (home / "two" / "long.avi").string()});
    ASSERT_EQ(Cell(1, app::qcOutputName), u"long_1.avi");
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    ASSERT_EQ(Cell(1, app::qcProgress), u"100%");
    const fs::path own = dest / "long_1.avi";
    // The user's clip: another conversion of the same length, as a user's
    // earlier file of that name would be.
    const std::string users = Clip("users long_1.avi", 1);
    if (what == TWhat::CopiedOver) {
      std::ifstream in(users, std::ios::binary);
      std::ofstream(own, std::ios::binary | std::ios::trunc) << in.rdbuf();
    } else if (what == TWhat::RemovedAndPut) {
      fs::remove(own);
      fs::copy_file(users, own);
    }
    const auto userSize = fs::file_size(own);
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(Cell(1, app::qcProgress), u"100%");
    if (what == TWhat::LeftAlone) {
      EXPECT_EQ(Cell(1, app::qcOutputName), u"long_1.avi");
      EXPECT_FALSE(fs::exists(dest / "long_2.avi"));
    } else {
      EXPECT_EQ(Cell(1, app::qcOutputName), u"long_2.avi");
      std::ifstream a(users, std::ios::binary), b(own, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) == std::string(std::istreambuf_iterator<char>(b), {}))
          << "the user's file was replaced (" << userSize << " bytes before)";
    }
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
  }
}

// A run that fails on its source (the file cut short while read) leaves no
// part under the output's name: the part, ended so that it plays, is kept
// under a free name that says it is incomplete, which the message names;
// the row keeps the user's name for the next start.
TEST_F(MainFormRunTest, AFailedRunLeavesNoPartUnderTheOutputsName) {
  const fs::path longClip = FixtureDir() / "long.avi";
  if (!fs::exists(longClip)) {
    ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=60 -f lavfi -i sine=duration=60 "
                          "-c:v mpeg4 -q:v 2 -c:a mp2 -shortest '" + longClip.string() + "'"));
  }
  CreateWithOptions();
  options->bsSkinCheckRadioBox5->SetChecked(true);
  form->OverwriteOutput = true;
  const fs::path dest = home / "dest";
  fs::create_directories(dest);
  runDialogs.FolderAnswers.push_back(S(dest.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  const fs::path source = home / "cut.avi";
  fs::copy_file(longClip, source);
  AddFilesToRun({source.string()});
  ASSERT_EQ(form->RowCount(), 1);
  bool cut = false;
  form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
    if (!cut) {
      fs::resize_file(source, fs::file_size(source) / 2);
      cut = true;
    }
    form->FFVCLProgress(ASender, AInfo);
  };
  form->bsSkinButton2->ButtonClick();
  ASSERT_TRUE(WaitForEndOfQueue());
  ASSERT_TRUE(cut);
  EXPECT_EQ(Cell(0, app::qcProgress), u"文件变短");
  EXPECT_EQ(Cell(0, app::qcOutputName), u"cut.avi");
  EXPECT_EQ(Cell(0, app::qcConvertedSize), u"");
  EXPECT_FALSE(fs::exists(dest / "cut.avi"));
  ASSERT_TRUE(fs::exists(dest / "cut.incomplete.avi"));
  EXPECT_GT(std::stod(Probe((dest / "cut.incomplete.avi").string(), "format=duration")), 0.0);
  ASSERT_EQ(runDialogs.Warnings.size(), 1u);
  EXPECT_NE(runDialogs.Warnings[0].first.find(u"已转换的部分保存在：" + S((dest / "cut.incomplete.avi").string())),
            String::npos)
      << U(runDialogs.Warnings[0].first);
}

// A finished output that can take no name at all (the folder could no
// longer be written to when the run ended) stays under its partial file's
// visible name, which the message gives, and no later start to that name
// takes it or writes there; nor a killed run's file beside it.
TEST_F(MainFormRunTest, AFileTheMessageSaysWasKeptIsNeverRemoved) {
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "a killed run's file beside it" : "alone");
    CreateWithOptions();
    options->bsSkinCheckRadioBox5->SetChecked(true);
    form->OverwriteOutput = true;
    const fs::path dest = home / (killed ? "locked-killed" : "locked-alone");
    fs::create_directories(dest);
    runDialogs.FolderAnswers.push_back(S(dest.string()));
    form->bsSkinButtonBrowse->ButtonClick();
    AddFilesToRun({Clip("kept clip.avi", 1)});
    ASSERT_EQ(form->RowCount(), 1);
    const std::string folder = dest.string();
    form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) {
      LockedFolder = folder.c_str();
      form->FFVCLProgress(ASender, AInfo);
    };
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    LockedFolder = nullptr;
    form->FFVCL->OnProgress = [&](rtl::TObject* ASender, engine::PProgressInfo AInfo) { form->FFVCLProgress(ASender, AInfo); };
    EXPECT_EQ(Cell(0, app::qcProgress), u"未能改名");
    ASSERT_EQ(runDialogs.Warnings.size(), 1u);
    const String& text = runDialogs.Warnings[0].first;
    const std::size_t at = text.find(u"转换好的文件保存在：");
    ASSERT_NE(at, String::npos) << U(text);
    const std::string kept = U(text.substr(at + 10, text.find(u'\n', at) - at - 10));
    EXPECT_EQ(kept, (dest / "kept clip.avi.part").string());
    const auto keptSize = fs::file_size(kept);
    // A killed run's file of the same name.
    if (killed) {
      const pid_t child = fork();
      if (child == 0) {
        std::string name;
        int lock = -1;
        bool locked = false;
        _exit(engine::CreatePartialFile((dest / "kept clip.avi").string(), name, lock, locked) == 0 ? 0 : 1);
      }
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::size_t parts = 0;
    for (const auto& e : fs::directory_iterator(dest)) parts += engine::IsPartialFileName(e.path().filename().string());
    ASSERT_EQ(parts, killed ? 2u : 1u);
    // Started again, the folder writable: 100%, the kept file as it was.
    form->bsSkinButton2->ButtonClick();
    ASSERT_TRUE(WaitForEndOfQueue());
    EXPECT_EQ(Cell(0, app::qcProgress), u"100%");
    ASSERT_TRUE(fs::exists(kept)) << "the kept file was removed";
    EXPECT_EQ(fs::file_size(kept), keptSize);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dest)) names.insert(e.path().filename().string());
    std::set<std::string> expected = {"kept clip.avi", fs::path(kept).filename().string()};
    if (killed) expected.insert("kept clip.avi.1.part");
    EXPECT_EQ(names, expected);
    delete options;
    options = nullptr;
    delete form;
    form = nullptr;
    runDialogs.Warnings.clear();
  }
}

}  // namespace
}  // namespace mainformtest
