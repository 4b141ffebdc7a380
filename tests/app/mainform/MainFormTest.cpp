// The main window's start-up, queue commands and pickers, headless, with
// the real engine and probe on clips made by the ffmpeg command line.
#include "tests/app/mainform/MainFormTestUtil.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "app/tables/PresetTexts.h"
#include "platform/rtl/SysUtils.h"

namespace mainformtest {
namespace {

using app::TForm1;
using app::TJobSlotTable;

TEST_F(MainFormTest, StartUpState) {
  Create();
  // Slots, output folder and option.ini.
  for (int i = 0; i < TJobSlotTable::kSlotCount; ++i) ASSERT_EQ(form->JobSlotTable.State(i), u"kong") << i;
  EXPECT_FALSE(form->FileOutPutPath.empty());
  EXPECT_EQ(form->Video_OutPut_Folder_Edit->Text(), form->FileOutPutPath);
  EXPECT_TRUE(fs::is_directory(U(form->FileOutPutPath)));
  EXPECT_TRUE(fs::exists(home / "option.ini"));
  // Pickers: category 0, its twelve profiles with the first selected, presets
  // at the first profile's defaults.
  EXPECT_EQ(form->bsSkinOfficeComboBox2->ItemIndex(), 0);
  EXPECT_EQ(form->bsSkinOfficeComboBox2->ItemCount(), 16);
  EXPECT_EQ(form->bsSkinOfficeComboBox1->ItemCount(), 12);
  EXPECT_EQ(form->bsSkinOfficeComboBox1->ItemIndex(), 0);
  EXPECT_EQ(form->bsSkinOfficeComboBox1->SelectedTitle(), u"Android手机AVI视频(*.avi)");
  EXPECT_EQ(form->bsSkinComboBox1->Text(), u"保持原分辨率");
  EXPECT_EQ(form->bsSkinComboBox2->Text(), u"816 kbps");
  EXPECT_EQ(form->bsSkinComboBox9->Text(), u"保持原帧速率");
  EXPECT_EQ(form->bsSkinComboBox3->Text(), u"128 kbps");
  EXPECT_EQ(form->bsSkinComboBox10->Text(), u"48000");
  EXPECT_EQ(form->bsSkinComboBox4->Text(), u"保持原视频模式");
  // Commands: queue commands and the running commands off, adding on.
  for (auto* b : {form->bsSkinButton2, form->bsSkinButton10, form->bsSkinButton11, form->bsSkinButton12,
                  form->bsSkinButton7, form->bsSkinButton8, form->bsSkinButton21})
    EXPECT_FALSE(b->Enabled()) << rtl::StringToUtf8(b->Name());
  for (auto* b : {form->btnRemove, form->btnClear, form->btnStart, form->btnStop, form->btnPause, form->btnResume})
    EXPECT_FALSE(b->Enabled()) << rtl::StringToUtf8(b->Name());
  EXPECT_TRUE(form->bsSkinMenuSpeedButton1->Enabled());
  EXPECT_TRUE(form->btnAdd->Enabled());
  EXPECT_TRUE(form->bsSkinButton19->Enabled());
  EXPECT_TRUE(form->bsSkinButton9->Enabled());
  EXPECT_TRUE(form->bsSkinPanel5->Visible());
  EXPECT_EQ(form->RowCount(), 0);
  // Filter, screens, slider state, skin choice written back.
  EXPECT_EQ(form->OpenDialog1.Filter.rfind(u"所有文件格式 (*.*)|*.*|", 0), 0u);
  EXPECT_EQ(form->OpenDialog1.Filter.back(), u'|');
  EXPECT_EQ(form->OpenDialog2.Filter, form->OpenDialog1.Filter);
  EXPECT_EQ(form->OpenDialog1.FilterIndex, 1);
  // The screens: the preview panel, then every direct windowed child in tab order.
  const std::vector<std::u16string> screens = {u"Panel6",       u"bsSkinMainMenuBar1", u"bsSkinToolBar2", u"Panel1",
                                               u"bsSkinPanel1", u"bsSkinPanel2",       u"bsSkinPanel3",   u"Panel3",
                                               u"bsSkinPanel5", u"bsSkinPanel4",       u"Button19",       u"Button27",
                                               u"edt",          u"Panel4",             u"Panel5",         u"Panel6"};
  ASSERT_EQ(form->cboScreens->Items()->Count(), int(screens.size()));
  for (int i = 0; i < int(screens.size()); ++i) EXPECT_EQ(form->cboScreens->Items()->Get(i), screens[std::size_t(i)]) << i;
  EXPECT_EQ(form->cboScreens->ItemIndex(), 0);
  EXPECT_EQ(form->bsSkinSlider1_down_UP, u"UP");
  EXPECT_EQ(form->bsSkinData1->SkinIndex(), 0);
  // Client size and the developer panels beyond the client area.
  EXPECT_EQ(form->ClientWidth(), 805);
  EXPECT_EQ(form->ClientHeight(), 541);
  for (auto* p : {form->Panel1, form->Panel3, form->Panel4, form->Panel5}) {
    EXPECT_EQ(p->Left(), 1276);
    EXPECT_TRUE(p->Visible());
  }
}

// A file of a day or more shows its whole length: 25 h 1 min as "25:01:00"
// (two pictures a day and an hour apart), not modulo a day ("01:01:00").
TEST_F(MainFormTest, AFileOfMoreThanADayShowsItsHoursCountedOn) {
  Create();
  const fs::path clip = FixtureDir() / "a day and an hour.mkv";
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i color=size=32x32:rate=1:duration=2 -vf setpts=PTS*90059 -vsync passthrough "
                        "-c:v mjpeg '" + clip.string() + "'"));
  AddOne(clip.string());
  ASSERT_EQ(form->RowCount(), 1) << rtl::StringToUtf8(form->mmoLog->Lines()->Text());
  EXPECT_EQ(Cell(0, app::qcDuration), u"25:01:00");
}

TEST_F(MainFormTest, AddingOneFileFillsTheRowAndSelectsIt) {
  Create();
  const std::string clip = Clip("one clip.avi", 3);
  AddOne(clip);
  ASSERT_EQ(form->RowCount(), 1) << rtl::StringToUtf8(form->mmoLog->Lines()->Text());
  EXPECT_EQ(Caption(0), S(clip));
  EXPECT_EQ(Cell(0, app::qcDuration), u"00:00:03");
  EXPECT_EQ(Cell(0, app::qcSize), app::MegabytesText(std::int64_t(fs::file_size(clip))));
  EXPECT_EQ(Cell(0, app::qcOutputName), u"one clip.avi");
  EXPECT_EQ(Cell(0, app::qcTaskNumber), u"1");
  EXPECT_EQ(Cell(0, app::qcCategory), u"100");
  EXPECT_EQ(Cell(0, app::qcPresetChoices).size(), 12u);
  // The settings a row converts with are all there, selected or not.
  EXPECT_EQ(Cell(0, app::qcDisableVideo), u"False");
  EXPECT_EQ(Cell(0, app::qcFileExt), u".avi");
  EXPECT_FALSE(Cell(0, app::qcVideoCodec).empty());
  for (int c : {app::qcProgress, app::qcFps, app::qcCurrentTime, app::qcConvertedSize}) EXPECT_EQ(Cell(0, c), u"") << c;
  EXPECT_EQ(form->SelectedRow(), 0);
  EXPECT_FALSE(form->bsSkinPanel5->Visible());
  EXPECT_EQ(form->JobSlotTable.State(0), u"Full");
  EXPECT_EQ(form->JobSlotTable.Input(0).FileName, S(clip));
  EXPECT_EQ(form->JobSlotTable.State(1), u"kong");
  EXPECT_EQ(form->T_Movie_PLayer_FileName, S(clip));
  EXPECT_TRUE(LogHas(u"***Can do convert."));
  EXPECT_EQ(form->FFVCL->TasksCount(), 1);
  ExpectConsistent();
  // The output name is made unique against files on disk.
  std::ofstream(U(TForm1::JoinPath(form->FileOutPutPath, u"one clip.avi"))) << "x";
  AddOne(clip);
  ASSERT_EQ(form->RowCount(), 2);
  EXPECT_NE(Cell(1, app::qcOutputName), u"one clip.avi");
  EXPECT_EQ(Cell(1, app::qcTaskNumber), u"2");
  ExpectConsistent();
}

TEST_F(MainFormTest, SeveralFilesArriveLastFirstAndAFolderInReverseListingOrder) {
  Create();
  const std::string a = Clip("a.avi"), b = Clip("b.avi"), c = Clip("c.avi");
  AddFiles({a, b, c});
  ASSERT_EQ(form->RowCount(), 3);
  EXPECT_EQ(Caption(0), S(c));
  EXPECT_EQ(Caption(1), S(b));
  EXPECT_EQ(Caption(2), S(a));
  EXPECT_EQ(form->SelectedRow(), 2);
  EXPECT_EQ(Cell(0, app::qcOutputName), u"c.avi");
  EXPECT_EQ(Cell(2, app::qcOutputName), u"a.avi");
  // Rows never selected still carry their profile's switches.
  EXPECT_EQ(Cell(0, app::qcDisableVideo), u"False");
  ExpectConsistent();

  // A folder: every readable file, the probe's refusals skipped, subfolders not entered.
  const fs::path dir = home / "片段";
  fs::create_directories(dir / "sub");
  fs::copy_file(a, dir / "x.avi");
  fs::copy_file(b, dir / "y.avi");
  std::ofstream(dir / "notes.txt") << "not a media file\n";
  fs::copy_file(c, dir / "sub" / "z.avi");
  dialogs.FolderAnswers.push_back(S(dir.string()));
  form->Button12->Click();
  EXPECT_EQ(form->RowCount(), 5);
  EXPECT_EQ(dialogs.Messages, std::vector<String>{u"已跳过 1 个无法添加的文件：\nnotes.txt（无法识别）"});
  EXPECT_EQ(form->ListBox1->Items()->Count(), 3);
  std::vector<String> listed;
  for (int i = 0; i < form->ListBox1->Items()->Count(); ++i) listed.push_back(form->ListBox1->Items()->Get(i));
  std::vector<String> added = {Caption(3), Caption(4)};
  std::vector<String> expected;
  for (auto it = listed.rbegin(); it != listed.rend(); ++it)
    if (it->find(u".avi") != String::npos) expected.push_back(*it);
  EXPECT_EQ(added, expected);
  EXPECT_TRUE(LogHas(u"***File load error: "));
  ExpectConsistent();
}

TEST_F(MainFormTest, AFolderWithNothingToAddShowsTheMessage) {
  Create();
  const fs::path dir = home / "empty";
  fs::create_directories(dir / "only-a-folder");
  std::ofstream(dir / "broken.mp4") << "garbage";
  dialogs.FolderAnswers.push_back(S(dir.string()));
  form->Button12->Click();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0], u"在该目录没有发现可以用的视频或音频文件！\n已跳过 1 个无法添加的文件：\nbroken.mp4（无法识别）");
  EXPECT_EQ(form->RowCount(), 0);
  ExpectConsistent();
  // A cancel does nothing, though the dialog still holds the folder chosen
  // last; a folder that is gone does nothing either.
  form->Button12->Click();
  EXPECT_EQ(dialogs.Messages.size(), 1u);
  dialogs.FolderAnswers.push_back(S(dir.string()));
  fs::remove_all(dir);
  form->Button12->Click();
  EXPECT_EQ(dialogs.Messages.size(), 1u);
}

// A pipe beside a video is no video file: the folder's add takes the video
// at once and never opens the pipe, nor does the one-file add, which says
// why. A watcher stands in for the pipe's writer: should the program open
// the pipe to read it, the watcher's own open succeeds, notes it and lets
// the reader go on (to the end of an empty pipe).
TEST_F(MainFormTest, AFolderWithAPipeBesideAVideoAddsTheVideoAndNeverOpensThePipe) {
  Create();
  const fs::path dir = home / "带管道";
  fs::create_directories(dir);
  fs::copy_file(Clip("a.avi"), dir / "a.avi");
  const fs::path pipe = dir / "b.avi";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::atomic<bool> adding{true}, opened{false};
  std::thread watcher([&] {
    while (adding.load()) {
      const int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO while no one reads
      if (fd >= 0) {
        opened = true;
        close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  dialogs.FolderAnswers.push_back(S(dir.string()));
  form->Button12->Click();
  const int folderRows = form->RowCount();
  const std::vector<String> folderMessages = dialogs.Messages;
  dialogs.Messages.clear();
  AddOne(pipe.string());
  adding = false;
  watcher.join();
  EXPECT_FALSE(opened.load()) << "the pipe was opened";
  ASSERT_EQ(folderRows, 1);
  EXPECT_EQ(Caption(0), S((dir / "a.avi").string()));
  EXPECT_TRUE(folderMessages.empty()) << U(folderMessages.empty() ? String() : folderMessages[0]);
  EXPECT_EQ(form->RowCount(), 1);
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0], u"这个文件无法打开，没有添加到列表！\n" + S(pipe.string()) +
                                     u"\n原因：这不是普通文件（管道、套接字或设备），不是视频或音频文件");
  ExpectConsistent();
}

TEST_F(MainFormTest, BadInputsLeaveTheQueueConsistent) {
  Create();
  const std::string good = Clip("good.avi");
  AddOne(good);
  ASSERT_EQ(form->RowCount(), 1);
  // A file the probe refuses ends the one-file command.
  const fs::path bad = home / "bad.avi";
  std::ofstream(bad) << "this is not a video";
  AddOne(bad.string());
  EXPECT_EQ(form->RowCount(), 1);
  EXPECT_TRUE(LogHas(u"***File load error: "));
  ExpectConsistent();
  // A chosen name that no longer exists is skipped and named; the others are added.
  const fs::path gone = home / "gone.avi";
  dialogs.Messages.clear();
  AddFiles({good, gone.string(), good});
  EXPECT_EQ(form->RowCount(), 3);
  EXPECT_EQ(dialogs.Messages, std::vector<String>{u"已跳过 1 个无法添加的文件：\ngone.avi（文件丢失）"});
  ExpectConsistent();
  // A name in another encoding (not UTF-8) is added under its own bytes.
  const fs::path latin = home / std::string("caf\xe9.avi");
  fs::copy_file(good, latin);
  AddOne(latin.string());
  ASSERT_EQ(form->RowCount(), 4);
  EXPECT_EQ(U(Caption(3)), latin.string());
  EXPECT_EQ(U(Cell(3, app::qcOutputName)), std::string("caf\xe9.avi"));
  ExpectConsistent();
  // Cancelling adds nothing.
  form->btnAdd->Click();
  EXPECT_EQ(form->RowCount(), 4);
}

// A file the probe cannot open is named with its reason: the one-file
// command says so for each, the folder command adds what it can and says how
// many it skipped.
TEST_F(MainFormTest, AFileThatCannotBeOpenedIsNamedWithItsReason) {
  Create();
  const fs::path dir = home / "坏文件";
  fs::create_directories(dir);
  const fs::path truncated = dir / "truncated.mp4";
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg4 '" + truncated.string() + "'"));
  fs::resize_file(truncated, fs::file_size(truncated) / 2);
  std::ofstream(dir / "text.mp4") << "这不是视频，只是一段文字。\n";
  std::ofstream(dir / "empty.mp4");
  const String damaged = u"原因：文件已损坏，或者不是可以识别的视频或音频格式";
  const struct {
    const char* name;
    String reason;
  } cases[] = {{"truncated.mp4", damaged}, {"text.mp4", damaged}, {"empty.mp4", u"原因：文件是空的（0 字节）"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.Messages.clear();
    AddOne((dir / c.name).string());
    EXPECT_EQ(form->RowCount(), 0);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    const String m = dialogs.Messages[0];
    const String head = u"这个文件无法打开，没有添加到列表！\n" + S((dir / c.name).string()) + u"\n" + c.reason;
    EXPECT_EQ(m.substr(0, head.size()), head) << U(m);
    // The engine's own words follow in brackets; the name is not said twice.
    EXPECT_EQ(m.substr(std::min(head.size(), m.size()), 1), u"（") << U(m);
    EXPECT_EQ(m.back(), u'）') << U(m);
    EXPECT_EQ(m.find(S((dir / c.name).string()), m.find(u'\n') + 2), String::npos) << U(m);
  }
  ExpectConsistent();

  dialogs.Messages.clear();
  fs::copy_file(Clip("good.avi"), dir / "good.avi");
  dialogs.FolderAnswers.push_back(S(dir.string()));
  form->Button12->Click();
  ASSERT_EQ(form->RowCount(), 1);
  EXPECT_EQ(Caption(0), S((dir / "good.avi").string()));
  // Skipped in walking order (the reverse of the listing's name order), each
  // with its reason.
  EXPECT_EQ(dialogs.Messages, std::vector<String>{u"已跳过 3 个无法添加的文件：\ntruncated.mp4（无法识别）\n"
                                                  u"text.mp4（无法识别）\nempty.mp4（空文件）"});
  ExpectConsistent();
}

// Overwriting on, the output folder the sources' own, the extension the
// same: a file whose name would be its own output is added under the next
// free name, alone or among several, and a name too long for the folder once
// its extension changes is cut short on a character boundary.
TEST_F(MainFormTest, AFileWhoseNameWouldBeItsOwnOutputIsAddedUnderAFreeName) {
  Create();
  const fs::path dir = home / "源";
  fs::create_directories(dir);
  form->OverwriteOutput = true;
  form->FileOutPutPath = S(dir.string());
  form->Video_OutPut_Folder_Edit->SetText(form->FileOutPutPath);
  fs::copy_file(Clip("self.avi"), dir / "a.avi");
  AddOne((dir / "a.avi").string());
  ASSERT_EQ(form->RowCount(), 1);
  EXPECT_EQ(Cell(0, app::qcOutputName), u"a_1.avi");
  EXPECT_TRUE(dialogs.Messages.empty());

  const fs::path several = home / "几个";
  fs::create_directories(several);
  form->FileOutPutPath = S(several.string());
  form->Video_OutPut_Folder_Edit->SetText(form->FileOutPutPath);
  for (const char* n : {"a.avi", "b.mp4", "c.avi"}) fs::copy_file(Clip("self.avi"), several / n);
  dialogs.FolderAnswers.push_back(S(several.string()));
  form->Button12->Click();
  ASSERT_EQ(form->RowCount(), 4);
  std::set<String> names;
  for (int i = 1; i < 4; ++i) names.insert(Cell(i, app::qcOutputName));
  // The first row holds "a_1.avi" already.
  EXPECT_EQ(names, (std::set<String>{u"a_2.avi", u"b.avi", u"c_1.avi"}));
  EXPECT_TRUE(dialogs.Messages.empty());
  ExpectConsistent();

  // 255 bytes with ".ts"; with ".avi" it would be 256.
  const std::string fits = std::string(249, 'x') + "视.ts";
  ASSERT_EQ(fits.size(), 255u);
  ASSERT_TRUE(RunFfmpeg("-f lavfi -i testsrc=size=160x120:rate=10:duration=1 -c:v mpeg2video '" + (dir / fits).string() +
                        "'"));
  AddOne((dir / fits).string());
  ASSERT_EQ(form->RowCount(), 5);
  // The three bytes of "视" do not fit whole: they go together.
  EXPECT_EQ(U(Cell(4, app::qcOutputName)), std::string(249, 'x') + ".avi");
  ExpectConsistent();
}

// Names that a disk folding case or normalising Unicode takes for one (a FAT
// or exFAT card) are one name on every disk, this one (ext4) included: the
// second row takes the next free one. Names no disk takes for one stay.
TEST_F(MainFormTest, NamesThatFoldAlikeAreOneNameOnEveryDisk) {
  const struct {
    const char* first;
    const char* second;
    const char16_t* secondName;
  } cases[] = {
      {"Clip.avi", "clip.avi", u"clip_1.avi"},
      {"caf\u00e9.avi", "cafe\u0301.avi", u"cafe\u0301_1.avi"},
      {"Clip.avi", "Clap.avi", u"Clap.avi"},
      {"clip_1.avi", "clip_2.avi", u"clip_2.avi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    Create();
    const fs::path one = home / "one", two = home / "two";
    fs::remove_all(one);
    fs::remove_all(two);
    fs::create_directories(one);
    fs::create_directories(two);
    fs::copy_file(Clip("case.avi"), one / c.first, fs::copy_options::overwrite_existing);
    fs::copy_file(Clip("case.avi"), two / c.second, fs::copy_options::overwrite_existing);
    AddOne((one / c.first).string());
    AddOne((two / c.second).string());
    ASSERT_EQ(form->RowCount(), 2);
    EXPECT_EQ(Cell(0, app::qcOutputName), S(c.first));
    EXPECT_EQ(Cell(1, app::qcOutputName), c.secondName);
    delete form;
    form = nullptr;
  }
}

// Runs AWork as an ordinary user and gives back what it wrote: as root (CI)
// access() grants everything, so the work runs in a child that has dropped
// to the user "nobody"; as an ordinary user it runs here.
std::string AsOrdinaryUser(const std::function<std::string()>& AWork) {
  if (geteuid() != 0) return AWork();
  const passwd* nobody = getpwnam("nobody");
  const uid_t uid = nobody ? nobody->pw_uid : 65534;
  const gid_t gid = nobody ? nobody->pw_gid : 65534;
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string out = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && geteuid() != 0
                                ? AWork()
                                : std::string("cannot drop to nobody");
    const ssize_t written = write(fds[1], out.data(), out.size());
    _exit(written == ssize_t(out.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return out;
}

// A file the user may not read, or that lies in a folder the user may not
// enter, is told as one without the right to read it, not as a broken or a
// missing file.
TEST_F(MainFormTest, AFileTheUserMayNotReadIsToldAsSuch) {
  std::string pattern = (fs::temp_directory_path() / "mainform-rights-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  fs::permissions(dir, fs::perms(0755));
  std::ofstream(dir / "locked.mp4") << "这不是视频，只是一段文字。\n";
  fs::permissions(dir / "locked.mp4", fs::perms(0200));
  std::ofstream(dir / "open.mp4") << "这不是视频，只是一段文字。\n";
  fs::permissions(dir / "open.mp4", fs::perms(0644));
  fs::create_directories(dir / "closed");
  std::ofstream(dir / "closed" / "inside.mp4") << "这不是视频，只是一段文字。\n";
  fs::permissions(dir / "closed", fs::perms::none);
  const struct {
    const char* name;
    const char* reason;  // short, then long
  } cases[] = {
      {"locked.mp4", "无权读取|没有读取这个文件的权限"},
      {"closed/inside.mp4", "无权读取|没有读取这个文件的权限"},
      {"open.mp4", "无法识别|文件已损坏，或者不是可以识别的视频或音频格式"},
      {"gone.mp4", "文件丢失|文件不存在（已被移动、改名或删除）"},
  };
  const std::string reasons = AsOrdinaryUser([&] {
    std::string out;
    for (const auto& c : cases) {
      const TForm1::TOpenFailure f = TForm1::OpenFailureOf(S((dir / c.name).string()));
      out += rtl::U8(f.Short) + "|" + rtl::U8(f.Long) + "\n";
    }
    return out;
  });
  std::string expected;
  for (const auto& c : cases) expected += std::string(c.reason) + "\n";
  EXPECT_EQ(reasons, expected);
  fs::permissions(dir / "closed", fs::perms::owner_all);
  fs::remove_all(dir);
}

// A failed run is told by the reason the engine hands over, never by its
// words: every reason has a word for the row and a sentence of its own, and
// one the window does not know gets the general ones with the engine's text.
TEST_F(MainFormTest, AFailedRunIsToldByItsReason) {
  const String general = TForm1::RunFailureOf(engine::rfOther).Short;
  EXPECT_EQ(general, u"转换失败");
  for (int r = engine::rfOther + 1; r < engine::rfReasonCount; ++r) {
    SCOPED_TRACE(r);
    const TForm1::TOpenFailure f = TForm1::RunFailureOf(engine::TRunFailure(r));
    EXPECT_NE(f.Short, general);
    // The progress cell shows four characters whole.
    EXPECT_LE(String(f.Short).size(), 4u);
    EXPECT_NE(f.Long, TForm1::RunFailureOf(engine::rfOther).Long);
  }
  const struct {
    int reason;
    const char16_t* kept;
    const char16_t* engineText;
    const char16_t* message;  // after the input's line
  } cases[] = {
      {engine::rfReasonCount + 3, u"", u"a reason from a newer engine", u"原因：转换时出错\n（a reason from a newer engine）"},
      {engine::rfNone, u"", u"", u"原因：转换时出错"},
      {engine::rfDiskFull, u"", u"/o/a.avi: No space left on device",
       u"原因：输出目录所在的磁盘已满\n（/o/a.avi: No space left on device）"},
      {engine::rfOutputNotRenamed, u"/o/a.avi.part", u"/o/a.avi: Is a directory",
       u"原因：转换好的文件无法改用输出文件名\n转换好的文件保存在：/o/a.avi.part\n（/o/a.avi: Is a directory）"},
      // Words that once named a reason are only words.
      {engine::rfOther, u"", u"/o/a.avi: No space left on device; the finished file is kept as '/o/x'",
       u"原因：转换时出错\n（/o/a.avi: No space left on device; the finished file is kept as '/o/x'）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rtl::U8(c.message));
    engine::TTerminateInfo info;
    info.Exception = true;
    info.ExceptionMsg = c.engineText;
    info.Failure.Reason = engine::TRunFailure(c.reason);
    info.Failure.KeptFile = c.kept;
    EXPECT_EQ(TForm1::FailedRunMessage(u"/in/a.avi", info), String(u"这个文件转换失败！\n/in/a.avi\n") + c.message);
  }
}

TEST_F(MainFormTest, SlotsAreTakenInOrderAndNeverOverflow) {
  Create();
  const std::string a = Clip("a.avi");
  AddFiles({a, a, a});
  ASSERT_EQ(form->RowCount(), 3);
  form->lvFiles->SetItemIndex(0);
  form->btnRemove->Click();
  AddOne(a);
  ASSERT_EQ(form->RowCount(), 3);
  EXPECT_EQ(form->JobSlotTable.State(0), u"DELETED");
  for (int i : {1, 2, 3}) EXPECT_EQ(form->JobSlotTable.State(i), u"Full") << i;
  EXPECT_EQ(form->JobSlotTable.State(4), u"kong");
  EXPECT_EQ(Cell(2, app::qcTaskNumber), u"3");

  // With every slot used, a file is refused before it becomes a task.
  engine::TInputOptions io;
  engine::TOutputOptions oo;
  while (form->JobSlotTable.Take(io, oo)) {
  }
  const int tasks = form->FFVCL->TasksCount();
  AddOne(a);
  EXPECT_EQ(form->RowCount(), 3);
  EXPECT_EQ(form->FFVCL->TasksCount(), tasks);
  ASSERT_FALSE(dialogs.Messages.empty());
  EXPECT_EQ(dialogs.Messages.back(), TForm1::kNoFreeSlot);
  // Clearing frees them all.
  form->btnClear->Click();
  for (int i = 0; i < TJobSlotTable::kSlotCount; ++i) ASSERT_EQ(form->JobSlotTable.State(i), u"kong");
  EXPECT_EQ(form->FFVCL->TasksCount(), 0);
  ExpectConsistent();
  AddOne(a);
  EXPECT_EQ(form->RowCount(), 1);
  EXPECT_EQ(form->JobSlotTable.State(0), u"Full");
}

TEST_F(MainFormTest, RemoveMoveRenameAndClear) {
  Create();
  const std::string a = Clip("a.avi"), b = Clip("b.avi"), c = Clip("c.avi");
  AddFiles({c, b, a});  // rows a, b, c; task numbers 1, 2, 3
  ASSERT_EQ(form->RowCount(), 3);
  // Removing without a selection: the message, nothing else.
  form->lvFiles->ClearSelection();
  form->btnRemove->Click();
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0], u"请先选择您需要删除的项目！");
  form->bsSkinButton21->ButtonClick();
  EXPECT_EQ(dialogs.Messages.back(), u"请先选中您需要重命名的项目！");
  EXPECT_EQ(form->RowCount(), 3);

  // Move the first row down twice: it takes its cells along, slots stay.
  form->lvFiles->SetItemIndex(0);
  form->bsSkinButton4->ButtonClick();
  form->bsSkinButton4->ButtonClick();
  EXPECT_EQ(Caption(2), S(a));
  EXPECT_EQ(Cell(2, app::qcTaskNumber), u"1");
  EXPECT_EQ(form->SelectedRow(), 2);
  form->bsSkinButton4->ButtonClick();  // the last row stays
  EXPECT_EQ(Caption(2), S(a));
  form->bsSkinButton3->ButtonClick();
  EXPECT_EQ(Caption(1), S(a));
  EXPECT_EQ(form->SelectedRow(), 1);
  form->bsSkinButton4->ButtonClick();

  // Rename the selected row: an empty text keeps the editor, a folder
  // separator too, each with its message.
  form->bsSkinButton21->ButtonClick();
  EXPECT_TRUE(form->edt->Visible());
  EXPECT_EQ(form->edt->Parent(), form->lvFiles);
  EXPECT_EQ(form->edt->Text(), u"a");
  EXPECT_EQ(form->edt->Width(), form->lvFiles->Columns()->Items(3)->Width());
  form->edt->SetText(u"");
  form->edtExit(form->edt);
  Pump();
  EXPECT_TRUE(form->edt->Visible());
  EXPECT_EQ(dialogs.Messages.back(), String(app::TForm1::kOutputNameEmpty));
  form->edt->SetText(u"../x");
  form->edtExit(form->edt);
  Pump();
  EXPECT_TRUE(form->edt->Visible());
  EXPECT_EQ(dialogs.Messages.back(), String(app::TForm1::kOutputNameSeparator));
  form->edt->SetText(u"clip");
  form->edtExit(form->edt);
  EXPECT_FALSE(form->edt->Visible());
  EXPECT_EQ(Cell(2, app::qcOutputName), u"clip.avi");
  EXPECT_EQ(form->JobSlotTable.Output(2).FileName, TForm1::JoinPath(form->FileOutPutPath, u"clip.avi"));

  // Remove it: the slot with its current index is the one marked, task 0 goes.
  form->btnRemove->Click();
  ASSERT_EQ(form->RowCount(), 2);
  EXPECT_EQ(form->JobSlotTable.State(2), u"DELETED");
  EXPECT_EQ(form->JobSlotTable.State(0), u"Full");
  EXPECT_EQ(Cell(0, app::qcTaskNumber), u"1");  // b: 2 → 1
  EXPECT_EQ(Cell(1, app::qcTaskNumber), u"2");  // c: 3 → 2
  EXPECT_EQ(form->SelectedRow(), 0);
  EXPECT_EQ(form->FFVCL->TasksCount(), 2);
  ExpectConsistent();
  // Remove the rest: the picture comes back and the commands go off.
  form->btnRemove->Click();
  form->btnRemove->Click();
  EXPECT_EQ(form->RowCount(), 0);
  ExpectConsistent();
  EXPECT_EQ(form->bsSkinSlider1->Value(), 0);

  AddFiles({a, b});
  form->btnClear->Click();
  EXPECT_EQ(form->RowCount(), 0);
  EXPECT_TRUE(form->btnAdd->Enabled());
  EXPECT_TRUE(form->bsSkinMenuSpeedButton1->Enabled());
  ExpectConsistent();
}

// A double click on a row opens the editor over that row's output name; a
// click on another row ends the edit and renames the row that was edited.
TEST_F(MainFormTest, DoubleClickRenamesTheRowClicked) {
  Create();
  Show();
  const std::string a = Clip("a.avi"), b = Clip("b.avi"), c = Clip("c.avi");
  AddFiles({c, b, a});  // rows a, b, c
  ASSERT_EQ(form->RowCount(), 3);
  ASSERT_EQ(form->SelectedRow(), 2);
  Pump();
  auto rowPoint = [&](int row) {
    return form->lvFiles->ClientToScreen({12, form->lvFiles->Items()->Items(row)->Top() + 4});
  };
  auto doubleClick = [&](auto p) {
    win::headless::AdvanceClock(1000);
    win::headless::Click(p);
    win::headless::Click(p);
    Pump();
  };

  doubleClick(rowPoint(1));
  EXPECT_EQ(form->SelectedRow(), 1);
  ASSERT_TRUE(form->edt->Visible());
  EXPECT_EQ(form->edt->Text(), u"b");
  EXPECT_EQ(form->edt->Top(), form->lvFiles->Items()->Items(1)->Top());
  EXPECT_TRUE(form->edt->Focused());

  form->edt->SetText(u"新名字");
  win::headless::AdvanceClock(1000);
  win::headless::Click(rowPoint(0));
  Pump();
  EXPECT_FALSE(form->edt->Visible());
  EXPECT_EQ(Cell(1, app::qcOutputName), u"新名字.avi");
  EXPECT_EQ(Cell(0, app::qcOutputName), u"a.avi");
  EXPECT_EQ(Cell(2, app::qcOutputName), u"c.avi");
  EXPECT_EQ(form->JobSlotTable.Output(1).FileName, TForm1::JoinPath(form->FileOutPutPath, u"新名字.avi"));
}

// A name the program will not use is refused as it is given (Return, or
// the editor left), with a message that says why; the editor stays on its
// row and the row keeps its name. Names of the folder's longest length and
// any other character are taken. A start with a refused name in the editor
// starts nothing; Escape drops the edit.
TEST_F(MainFormTest, ARefusedRenameIsToldAndTheRowKeepsItsName) {
  Create();
  Show();
  AddFiles({Clip("b.avi"), Clip("a.avi")});  // rows a, b
  ASSERT_EQ(form->RowCount(), 2);
  auto repeat = [](const String& unit, int n) {
    String r;
    for (int i = 0; i < n; ++i) r += unit;
    return r;
  };
  const struct {
    String text;
    const char16_t* refusal;  // nullptr: taken
  } cases[] = {
      {u"AC/DC live", app::TForm1::kOutputNameSeparator},
      {u"/", app::TForm1::kOutputNameSeparator},
      {u"", app::TForm1::kOutputNameEmpty},
      {repeat(u"x", 300), app::TForm1::kOutputNameTooLong},
      {repeat(u"长", 100), app::TForm1::kOutputNameTooLong},  // 300 bytes
      {repeat(u"x", 252), app::TForm1::kOutputNameTooLong},   // 256 with ".avi"
      {u"b", app::TForm1::kOutputNameInUse},
      {repeat(u"x", 251), nullptr},  // 255 with ".avi"
      {repeat(u"长", 83), nullptr},  // 253 with ".avi"
      {u"AC\\DC live", nullptr},
      {u" 空格 ", nullptr},
      {u"a", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(rtl::U8(c.text.substr(0, 12)) + " (" + std::to_string(c.text.size()) + ")");
    form->lvFiles->SetItemIndex(0);
    const String before = Cell(0, app::qcOutputName);
    const std::size_t messages = dialogs.Messages.size();
    form->bsSkinButton21->ButtonClick();
    ASSERT_TRUE(form->edt->Visible());
    form->edt->SetText(c.text);
    win::headless::PressKey(win::VK_RETURN);
    Pump();
    if (!c.refusal) {
      EXPECT_FALSE(form->edt->Visible());
      EXPECT_EQ(Cell(0, app::qcOutputName), c.text + u".avi");
      EXPECT_EQ(dialogs.Messages.size(), messages);
      continue;
    }
    ASSERT_EQ(dialogs.Messages.size(), messages + 1);
    EXPECT_EQ(dialogs.Messages.back(), String(c.refusal));
    EXPECT_TRUE(form->edt->Visible());
    EXPECT_TRUE(form->edt->Focused());
    EXPECT_EQ(Cell(0, app::qcOutputName), before);
    // Another row clicked: told again, the editor and the selection stay,
    // and the preview keeps the editor's row.
    win::headless::AdvanceClock(1000);
    win::headless::Click(form->lvFiles->ClientToScreen({12, form->lvFiles->Items()->Items(1)->Top() + 4}));
    Pump();
    EXPECT_EQ(dialogs.Messages.size(), messages + 2);
    EXPECT_TRUE(form->edt->Visible());
    EXPECT_TRUE(form->edt->Focused());
    EXPECT_EQ(form->SelectedRow(), 0);
    EXPECT_EQ(form->T_Movie_PLayer_FileName, form->lvFiles->Items()->Items(0)->Caption());
    EXPECT_EQ(Cell(0, app::qcOutputName), before);
    // A start: told, nothing runs.
    form->bsSkinButton2->ButtonClick();
    EXPECT_EQ(dialogs.Messages.size(), messages + 3);
    EXPECT_FALSE(form->FFVCL->Working());
    EXPECT_EQ(form->FFVCL->TasksCount(), 2);
    EXPECT_EQ(Cell(0, app::qcOutputName), before);
    // Escape drops the edit.
    win::headless::PressKey(win::VK_ESCAPE);
    Pump();
    EXPECT_FALSE(form->edt->Visible());
    EXPECT_EQ(Cell(0, app::qcOutputName), before);
  }
  // A name taken as another row is clicked: the row has it, and the clicked
  // row is selected, its file in the preview.
  form->lvFiles->SetItemIndex(0);
  const std::size_t messages = dialogs.Messages.size();
  form->bsSkinButton21->ButtonClick();
  ASSERT_TRUE(form->edt->Visible());
  form->edt->SetText(u"clicked");
  win::headless::AdvanceClock(1000);
  win::headless::Click(form->lvFiles->ClientToScreen({12, form->lvFiles->Items()->Items(1)->Top() + 4}));
  Pump();
  EXPECT_EQ(dialogs.Messages.size(), messages);
  EXPECT_FALSE(form->edt->Visible());
  EXPECT_EQ(Cell(0, app::qcOutputName), u"clicked.avi");
  EXPECT_EQ(form->SelectedRow(), 1);
  EXPECT_EQ(form->T_Movie_PLayer_FileName, form->lvFiles->Items()->Items(1)->Caption());
}

TEST_F(MainFormTest, PickerChainRewritesTheSelectedRow) {
  Create();
  const std::string a = Clip("a.avi"), b = Clip("b.avi");
  // Changing the category with no row: only the pickers change.
  form->bsSkinOfficeComboBox2->SetIndex(5);
  EXPECT_EQ(form->bsSkinOfficeComboBox1->ItemIndex(), 0);
  EXPECT_EQ(form->bsSkinOfficeComboBox1->SelectedTitle(), u"MP3 - MPEG Layer-3音频格式(*.mp3)");
  EXPECT_FALSE(form->bsSkinComboBox1->Enabled());  // audio only
  AddFiles({b, a});  // rows a, b
  ASSERT_EQ(form->RowCount(), 2);
  EXPECT_EQ(Cell(0, app::qcOutputName), u"a.mp3");
  EXPECT_EQ(Cell(0, app::qcCategory), u"600");
  EXPECT_EQ(Cell(0, app::qcDisableVideo), u"True");  // never selected, still audio only
  EXPECT_EQ(form->SelectedRow(), 1);

  // A format change rewrites the selected row only.
  form->bsSkinOfficeComboBox1->SetIndex(10);  // FLAC
  EXPECT_EQ(Cell(1, app::qcOutputName), u"b.flac");
  EXPECT_EQ(Cell(1, app::qcCategory), u"610");
  EXPECT_EQ(Cell(0, app::qcOutputName), u"a.mp3");
  form->bsSkinOfficeComboBox1->SetIndex(6);  // RA
  EXPECT_EQ(Cell(1, app::qcOutputName), u"b.ra");

  // A category change runs the whole chain: first profile of the category.
  form->bsSkinOfficeComboBox2->SetIndex(0);
  EXPECT_EQ(Cell(1, app::qcOutputName), u"b.avi");
  EXPECT_EQ(Cell(1, app::qcCategory), u"100");
  EXPECT_EQ(Cell(1, app::qcDisableVideo), u"False");
  EXPECT_EQ(Cell(0, app::qcCategory), u"600");

  // A preset change writes its index into cell 9 and its value cell.
  const String before = Cell(1, app::qcPresetChoices);
  form->bsSkinComboBox2->SetIndex(0);
  const String vb = form->bsSkinComboBox2->Text();
  EXPECT_EQ(Cell(1, app::qcPresetChoices).substr(2, 2), u"00");
  EXPECT_EQ(Cell(1, app::qcPresetChoices).substr(0, 2), before.substr(0, 2));
  EXPECT_EQ(Cell(1, app::qcVideoBitrate), rtl::IntToStr(tables::VideoBitrateOfPreset(vb)));
  const int aspect = form->bsSkinComboBox4->Items()->IndexOf(u"普通视频4:3模式");
  ASSERT_GE(aspect, 0);
  form->bsSkinComboBox4->SetIndex(aspect);
  EXPECT_EQ(Cell(1, app::qcAspect), u"4:3");

  // Selecting the other row brings its pickers back; selecting this one again
  // restores its non-default presets and their values.
  form->lvFiles->SetItemIndex(0);
  EXPECT_EQ(form->bsSkinOfficeComboBox2->ItemIndex(), 5);
  EXPECT_EQ(form->bsSkinOfficeComboBox1->ItemIndex(), 0);
  EXPECT_EQ(form->T_Movie_PLayer_FileName, S(a));
  form->lvFiles->SetItemIndex(1);
  EXPECT_EQ(form->bsSkinOfficeComboBox2->ItemIndex(), 0);
  EXPECT_EQ(form->bsSkinComboBox2->ItemIndex(), 0);
  EXPECT_EQ(form->bsSkinComboBox4->ItemIndex(), aspect);
  EXPECT_EQ(Cell(1, app::qcAspect), u"4:3");
  EXPECT_EQ(Cell(1, app::qcVideoBitrate), rtl::IntToStr(tables::VideoBitrateOfPreset(vb)));

  // Adding while a row is selected leaves that row's settings alone: its
  // non-default aspect stays in its value cell.
  form->bsSkinComboBox4->SetIndex(aspect);
  const String before15to20 = Cell(1, 15) + u"|" + Cell(1, 16) + u"|" + Cell(1, 20);
  ASSERT_EQ(Cell(1, 20), u"4:3");
  AddOne(a);
  ASSERT_EQ(form->RowCount(), 3);
  EXPECT_EQ(Cell(1, 15) + u"|" + Cell(1, 16) + u"|" + Cell(1, 20), before15to20);
}

TEST_F(MainFormTest, CloseQueryDetachesAndAllowsTheClose) {
  app::TMainFormEnvironment env;
  env.OptionIniFile = S((home / "option.ini").string());
  env.Dialogs = &dialogs;
  env.CreatePlayer = true;  // its events are detached too
  form = new app::TForm1(forms::Application, env);
  Show();
  ASSERT_NE(form->RIDodevu, nullptr);
  auto attached = [&] {
    std::vector<const char*> names;
    if (form->RIDodevu->OnPosition) names.push_back("player OnPosition");
    if (form->RIDodevu->OnState) names.push_back("player OnState");
    if (form->RIDodevu->OnHook) names.push_back("player OnHook");
    if (form->FFVCL->OnProgress) names.push_back("engine OnProgress");
    if (form->FFVCL->OnTerminate) names.push_back("engine OnTerminate");
    if (form->FFVCL->OnCustomHook) names.push_back("engine OnCustomHook");
    if (form->FFLogger->OnLog()) names.push_back("logger OnLog");
    return names;
  };
  // The window listens to all of them while it is open.
  form->FFVCL->OnCustomHook = [](rtl::TObject*, engine::PHookInfo) {};
  form->RIDodevu->OnHook = [](rtl::TObject*, gdi::TBitmap*, int64_t) {};
  EXPECT_EQ(attached().size(), 7u);
  const auto fileOpen = form->RIDodevu->OnFileOpen;
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  EXPECT_TRUE(canClose);
  EXPECT_EQ(attached(), std::vector<const char*>{}) << "each name listed is still attached";
  EXPECT_TRUE(form->RIDodevu->OnFileOpen) << "the open event stays bound";
  EXPECT_FALSE(form->FFVCL->Working());
}

}  // namespace
}  // namespace mainformtest

namespace mainformtest {
namespace {

// The layout: every visible control of the window's panels lies inside its
// parent, visible siblings do not overlap (except the picture over the
// queue frame and the screen over its group), and each label's text is
// centred on the field it names.
TEST_F(MainFormTest, LayoutFitsAndLabelsLineUpWithTheirFields) {
  Create();
  Show();
  auto inside = [](forms::TControl* c) {
    auto* p = c->Parent();
    return c->Left() >= 0 && c->Top() >= 0 && c->Left() + c->Width() <= p->ClientWidth() &&
           c->Top() + c->Height() <= p->ClientHeight();
  };
  auto overlap = [](forms::TControl* a, forms::TControl* b) {
    return a->Left() < b->Left() + b->Width() && b->Left() < a->Left() + a->Width() && a->Top() < b->Top() + b->Height() &&
           b->Top() < a->Top() + a->Height();
  };
  // The menu bar takes the top row and shows the five menus; the tool bar sits under it.
  EXPECT_TRUE(form->bsSkinMainMenuBar1->Visible());
  EXPECT_EQ(form->bsSkinMainMenuBar1->BoundsRect(), rtl::Rect(0, 0, 805, 24));
  EXPECT_EQ(form->bsSkinToolBar2->Top(), form->bsSkinMainMenuBar1->Height());
  ASSERT_EQ(form->bsSkinMainMenuBar1->ItemCount(), 5);
  const char16_t* menus[] = {u"文件", u"编辑", u"动作", u"功能", u"帮助"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(form->bsSkinMainMenuBar1->Item(i)->MenuItem->Caption(), menus[i]);
    EXPECT_TRUE(form->bsSkinMainMenuBar1->Item(i)->ItemVisible) << i;  // none pushed to the overflow marker
  }
  std::vector<forms::TWinControl*> parents = {form, form->bsSkinToolBar2, form->bsSkinPanel1, form->bsSkinPanel2,
                                              form->bsSkinPanel3, form->bsSkinPanel4};
  for (forms::TWinControl* p : parents) {
    std::vector<forms::TControl*> shown;
    for (int i = 0; i < p->ControlCount(); ++i) {
      forms::TControl* c = p->Controls(i);
      if (!c->Visible()) continue;
      if (p == form && c->Left() >= 805) continue;  // developer panels
      EXPECT_TRUE(inside(c)) << rtl::StringToUtf8(c->Name());
      shown.push_back(c);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        auto pair = [&](forms::TControl* x, forms::TControl* y) {
          return (shown[i] == x && shown[j] == y) || (shown[i] == y && shown[j] == x);
        };
        if (pair(form->bsSkinPanel1, form->bsSkinPanel5) || pair(form->bsSkinPanel4, form->Panel6)) continue;
        EXPECT_FALSE(overlap(shown[i], shown[j]))
            << rtl::StringToUtf8(shown[i]->Name()) << " / " << rtl::StringToUtf8(shown[j]->Name());
      }
  }
  // Labels: centred on the field to their right in the same row.
  int labels = 0;
  for (forms::TWinControl* p : {form->bsSkinPanel2, form->bsSkinPanel3}) {
    for (int i = 0; i < p->ControlCount(); ++i) {
      auto* l = dynamic_cast<skin::TbsSkinStdLabel*>(p->Controls(i));
      if (!l) continue;
      forms::TControl* field = nullptr;
      for (int k = 0; k < p->ControlCount(); ++k) {
        forms::TControl* c = p->Controls(k);
        if (c == l || dynamic_cast<skin::TbsSkinStdLabel*>(c)) continue;
        if (c->Left() >= l->Left() + l->Width() && c->Top() <= l->Top() + l->Height() && c->Top() + c->Height() >= l->Top() &&
            (!field || c->Left() < field->Left()))
          field = c;
      }
      ASSERT_NE(field, nullptr) << rtl::StringToUtf8(l->Caption());
      EXPECT_NEAR(l->Top() + l->Height() / 2.0, field->Top() + field->Height() / 2.0, 1.0) << rtl::StringToUtf8(l->Caption());
      ++labels;
    }
  }
  EXPECT_EQ(labels, 9);
  EXPECT_EQ(form->bsSkinLinkLabel1->Caption(), u"http://www.tavrel.com/");
  EXPECT_EQ(form->bsSkinLinkLabel1->URL(), u"http://www.tavrel.com/");
}

// Two rows never write one file: the name rule keeps them apart whether
// existing files are overwritten or not, and a rename onto another row's
// output is refused. Overwriting still takes a file that lay on disk before.
TEST_F(MainFormTest, TwoRowsNeverShareAnOutput) {
  Create();
  form->OverwriteOutput = true;
  fs::create_directories(U(form->FileOutPutPath));
  const std::string clip = Clip("same.avi", 1);
  for (const char* dir : {"one", "two"}) {
    fs::create_directories(home / dir);
    fs::copy_file(clip, home / dir / "same.avi");
  }
  AddOne((home / "one" / "same.avi").string());
  ASSERT_EQ(form->RowCount(), 1);
  const String first = Cell(0, app::qcOutputName);
  ASSERT_EQ(first.rfind(u"same.", 0), 0u) << U(first);
  const String ext = first.substr(4);
  std::ofstream(fs::path(U(form->FileOutPutPath)) / U(first)) << "an earlier output";

  AddOne((home / "two" / "same.avi").string());
  ASSERT_EQ(form->RowCount(), 2);
  EXPECT_EQ(Cell(0, app::qcOutputName), first) << "overwrite on: the file on disk is no obstacle";
  EXPECT_EQ(Cell(1, app::qcOutputName), u"same_1" + ext);

  // Renaming the second row onto the first's output: refused, the editor
  // stays on its row, which is selected again (the click that took the focus
  // away may have deselected it), with its text selected for the next name.
  form->lvFiles->SetItemIndex(1);
  form->bsSkinButton21->ButtonClick();
  form->edt->SetText(u"same");
  form->lvFiles->SetItemIndex(-1);
  form->edtExit(form->edt);
  Pump();  // the row and the focus are taken back after the click that took them
  EXPECT_TRUE(form->edt->Visible());
  EXPECT_EQ(dialogs.Messages.back(), String(TForm1::kOutputNameInUse));
  EXPECT_EQ(Cell(1, app::qcOutputName), u"same_1" + ext);
  EXPECT_EQ(form->SelectedRow(), 1);
  EXPECT_EQ(form->edt->SelText(), u"same");
  // A row may keep its own name.
  form->edt->SetText(u"same_1");
  form->edtExit(form->edt);
  EXPECT_FALSE(form->edt->Visible());
  EXPECT_EQ(Cell(1, app::qcOutputName), u"same_1" + ext);

  // With overwrite off the file on disk counts as well.
  form->OverwriteOutput = false;
  AddOne((home / "one" / "same.avi").string());
  ASSERT_EQ(form->RowCount(), 3);
  EXPECT_EQ(Cell(2, app::qcOutputName), u"same_2" + ext);
  ExpectConsistent();

  // A format change keeps the stem unless another row holds the name it
  // gives: rows same.mp4 and same.avi, the second set to the first's format.
  form->btnClearClick(nullptr);
  form->OverwriteOutput = true;
  form->lvFiles->SetItemIndex(-1);
  form->bsSkinOfficeComboBox1->SetIndex(1);  // "Android手机MPEG-4视频(*.mp4)"
  AddOne((home / "one" / "same.avi").string());
  form->lvFiles->SetItemIndex(-1);
  form->bsSkinOfficeComboBox1->SetIndex(0);  // "Android手机AVI视频(*.avi)"
  AddOne((home / "two" / "same.avi").string());
  ASSERT_EQ(form->RowCount(), 2);
  ASSERT_EQ(Cell(0, app::qcOutputName), u"same.mp4");
  ASSERT_EQ(Cell(1, app::qcOutputName), u"same.avi");
  form->lvFiles->SetItemIndex(1);
  form->bsSkinOfficeComboBox1->SetIndex(1);
  EXPECT_EQ(Cell(0, app::qcOutputName), u"same.mp4");
  EXPECT_EQ(Cell(1, app::qcOutputName), u"same_1.mp4");
  ExpectConsistent();
}

// A file a queued row reads is taken for every name the window makes, also
// with overwriting on, and whatever name leads to it: adding, a format change
// and a rename never name another row's input as an output.
TEST_F(MainFormTest, NamesAreNeverMadeOntoAFileARowReads) {
  Create();
  form->OverwriteOutput = true;
  const fs::path src = home / "源", other = home / "other";
  fs::create_directories(src);
  fs::create_directories(other);
  const std::string clip = Clip("reads.avi", 1);
  fs::copy_file(clip, src / "clip.avi");
  fs::create_symlink("clip.avi", src / "soft.avi");
  fs::create_hard_link(src / "clip.avi", src / "hard.mp4");
  for (const char* n : {"clip.mp4", "soft.mp4", "hard.avi"}) fs::copy_file(clip, other / n);
  const std::string bytes = [&] {
    std::ifstream in(src / "clip.avi");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();

  // Row 0 reads the output folder-to-be's clip.avi, and writes elsewhere.
  AddOne((src / "clip.avi").string());
  ASSERT_EQ(form->RowCount(), 1);
  form->lvFiles->SetItemIndex(0);
  form->bsSkinButton21->ButtonClick();
  form->edt->SetText(u"read");
  form->edtExit(form->edt);
  ASSERT_EQ(Cell(0, app::qcOutputName), u"read.avi");
  dialogs.FolderAnswers.push_back(S(src.string()));
  form->bsSkinButtonBrowse->ButtonClick();
  ASSERT_EQ(form->FileOutPutPath, S(src.string()));

  // Adding: the name, a symbolic link to it.
  AddOne((other / "clip.mp4").string());
  AddOne((other / "soft.mp4").string());
  ASSERT_EQ(form->RowCount(), 3);
  EXPECT_EQ(Cell(1, app::qcOutputName), u"clip_1.avi");
  EXPECT_EQ(Cell(2, app::qcOutputName), u"soft_1.avi");

  // A format change onto a hard link of it.
  AddOne((other / "hard.avi").string());
  ASSERT_EQ(form->RowCount(), 4);
  ASSERT_EQ(Cell(3, app::qcOutputName), u"hard.avi");
  form->lvFiles->SetItemIndex(3);
  form->bsSkinOfficeComboBox1->SetIndex(1);  // "Android手机MPEG-4视频(*.mp4)"
  EXPECT_EQ(Cell(3, app::qcOutputName), u"hard_1.mp4");

  // A rename onto it: refused, the editor stays.
  dialogs.Messages.clear();
  form->lvFiles->SetItemIndex(1);
  form->bsSkinButton21->ButtonClick();
  form->edt->SetText(u"clip");
  form->edtExit(form->edt);
  EXPECT_TRUE(form->edt->Visible());
  ASSERT_EQ(dialogs.Messages.size(), 1u);
  EXPECT_EQ(dialogs.Messages[0], String(TForm1::kOutputNameInUse));
  EXPECT_EQ(Cell(1, app::qcOutputName), u"clip_1.avi");
  form->edt->SetText(u"clip_1");
  form->edtExit(form->edt);

  std::ifstream in(src / "clip.avi");
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == bytes);
  ExpectConsistent();
}

}  // namespace
}  // namespace mainformtest
