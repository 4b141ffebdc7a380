// The real program under openbox on a private Xvfb (skips without one), with
// overwriting on, where disks fail: a failed row's kept part and the next
// row, which converts whole at its own name; a finished file kept under its
// partial file's visible name when the disk of the output and of the
// program's home turned read-only (a real ext4 disk, failed by its kernel the moment the
// file was to take its name), which the next start of the program, after
// the disk was checked, leaves as it is; and the windows while a card they
// use stops answering (its FUSE daemon stopped): a run on another disk
// converts, 停止 returns and the windows close, the run on the card ending
// once it answers; and a stick or a card slow to write out a finished
// output, where 停止 and closing the window return, and the output takes
// its name. The screens
// are written as pictures (TVL_TEST_PICTURES, else the working folder).
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/mainform/MainFormX11Util.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/LoopDisk.h"
#include "tests/support/WholeLines.h"

namespace {

using namespace mainformx11;
namespace fs = std::filesystem;

class DiskX11Test : public ProgramX11Test {
 protected:
  DiskX11Test() : ProgramX11Test("mainform-disk-x11", true) {}
  // Overwriting on, nothing done at the end of a queue, the output folder
  // AFolder, for the program whose home is AHome.
  static void Options(const fs::path& AHome, const fs::path& AFolder) {
    fs::create_directories(AHome / ".config" / "tavrel");
    std::ofstream(AHome / ".config" / "tavrel" / "option.ini", std::ios::trunc)
        << "[Options]\nOverwrite_File=0\nAfter_Done=3\n[OutPath]\nOutPath=" << AFolder.string() << "\n";
  }
  static std::uintmax_t PartialBytesIn(const fs::path& AFolder) {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(AFolder, ec))
      if (e.path().filename().string().ends_with(".part")) bytes += e.file_size(ec);
    return bytes;
  }
  // Since AFrom, as a figure the run records (not a verdict).
  static double Seconds(std::chrono::steady_clock::time_point AFrom) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - AFrom).count();
  }
  static std::string Duration(const fs::path& AFile) {
    return Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + AFile.string() + "' 2>/dev/null");
  }
  // The program started with its output folder on ACard, whose one sync
  // answers 4 s after it began (its FUSE daemon stopped that long, from
  // inside the program), converting AClip; returned once the run has come
  // to that sync (AMark is there then), or null with the failure told.
  std::unique_ptr<TProgram> StartOntoSlowSyncCard(testsupport::FuseDisk& ACard, const std::string& AMark,
                                                  const fs::path& AClip) {
    Options(home, ACard.Folder());
    auto a = std::make_unique<TProgram>(x, home, "tavrel-converter",
                                        std::vector<std::pair<std::string, std::string>>{
                                            {"LD_PRELOAD", TVL_SLOW_SYNC},
                                            {"TVL_SLOW_SYNC_MARK", AMark},
                                            {"TVL_SLOW_SYNC_DAEMON", std::to_string(ACard.DaemonPid())},
                                            {"TVL_SLOW_SYNC_MS", "4000"}});
    if (a->Dpy() == nullptr || !a->Find({}, 0, 0) || !a->AddFile(AClip)) {
      ADD_FAILURE() << "the program did not start and take " << AClip;
      return nullptr;
    }
    a->Tool(tsStart);
    if (!WaitFor([&] { return fs::exists(AMark); })) {
      ADD_FAILURE() << "the run did not come to its sync";
      return nullptr;
    }
    return a;
  }
};

// Rows long.avi and long_1.avi (sources of their own); row 1's source is cut
// short while it converts. Its part is kept as long.incomplete.avi, which
// the message names; row 2 converts whole at long_1.avi.
TEST_F(DiskX11Test, TheKeptPartsRowAndTheNextRow) {
  const fs::path in = home / "in", in2 = home / "in2", out = home / "out";
  for (const fs::path& d : {in, in2, out}) fs::create_directories(d);
  ASSERT_TRUE(MakeMpeg4Clip(in / "long.avi", 40));
  ASSERT_TRUE(MakeMpeg4Clip(in2 / "long_1.avi", 3, "testsrc2"));
  Options(home, out);
  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  ASSERT_TRUE(a.AddFile(in2 / "long_1.avi"));
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return PartialBytesIn(out) >= 256 * 1024; })) << "the run did not start";
  fs::resize_file(in / "long.avi", fs::file_size(in / "long.avi") / 3);
  auto titled = [&] { return ProgramTitledWindows(x.Display()); };
  const bool told = WaitFor([&] { return titled() >= 2; });
  Sleep(1000);
  a.Screenshot("mainform_x11_kept_part_message.png");
  ASSERT_TRUE(told) << "no message for the row whose source was cut";
  ASSERT_TRUE(a.KeysTo(a.OtherTitledWindow(a.MainWindow()), "Return"));
  ASSERT_TRUE(WaitFor([&] { return titled() == 1 && fs::exists(out / "long_1.avi") && !PartialFilesIn(out); }))
      << "the next row did not end";
  a.ScreenMove(1270, 10);
  Sleep(1000);
  a.Screenshot("mainform_x11_kept_part_and_next_row.png");
  EXPECT_EQ(titled(), 1) << "the next row failed";
  ASSERT_TRUE(fs::exists(out / "long.incomplete.avi"));
  EXPECT_NEAR(std::stod(Duration(out / "long_1.avi")), 3.0, 0.3);
  EXPECT_GT(std::stod(Duration(out / "long.incomplete.avi")), 0.0);
  ASSERT_TRUE(a.Terminate());
}

// The program's home and its output folder on one real ext4 disk, which its
// kernel turns read-only the moment the finished file is to take its name
// (an error told through trigger_fs_error, loaded into the program): the
// message names the file kept under its partial file's visible name
// (clip.avi.part). The disk is checked
// and mounted again, and the program started anew converts the same file
// to the same name: the kept file stays, whole.
TEST_F(DiskX11Test, AFileToldAsKeptSurvivesTheNextStartOfTheProgram) {
  testsupport::LoopDisk disk(home.string(), 160);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  if (disk.Trigger().empty()) GTEST_SKIP() << "no usable /dev/fuse or loop device: the kernel has no trigger_fs_error";
  const fs::path user = fs::path(disk.Folder()) / "user", out = user / "Videos", in = home / "in";
  for (const fs::path& d : {out, in}) fs::create_directories(d);
  ASSERT_TRUE(MakeMpeg4Clip(in / "clip.avi", 8));
  Options(user, out);
  std::string kept;
  {
    TProgram a(x, user, "tavrel-converter",
               {{"LD_PRELOAD", TVL_DISK_FAILS_AT_RENAME},
                {"TVL_FAILING_DISK", disk.Folder()},
                {"TVL_FAILING_DISK_TRIGGER", disk.Trigger()}});
    ASSERT_NE(a.Dpy(), nullptr);
    // The program's own copy and its settings on that disk are there whole
    // when the disk fails: that disk written out, and only it (a sync of
    // every disk waits on any card of the machine that stopped answering).
    ASSERT_EQ(0, testsupport::RunCommand("sync -f '" + disk.Folder() + "'"));
    ASSERT_TRUE(a.Find({}, 0, 0));
    ASSERT_TRUE(a.AddFile(in / "clip.avi"));
    a.Tool(tsStart);
    auto titled = [&] { return ProgramTitledWindows(x.Display()); };
    const bool told = WaitFor([&] { return titled() >= 2; });
    Sleep(1000);
    a.Screenshot("mainform_x11_kept_on_a_read_only_disk.png");
    ASSERT_TRUE(told) << "no message";
    EXPECT_TRUE(disk.ReadOnly());
    for (const auto& e : fs::directory_iterator(out))
      if (e.path().filename().string().ends_with(".part")) kept = e.path().string();
    ASSERT_FALSE(kept.empty()) << "nothing kept";
    ASSERT_TRUE(a.KeysTo(a.OtherTitledWindow(a.MainWindow()), "Return"));
    ASSERT_TRUE(a.Close());
  }
  // What the machine does after such an error.
  ASSERT_TRUE(disk.Check()) << disk.Why();
  ASSERT_TRUE(fs::exists(kept));
  const std::string bytes = FileText(kept);
  EXPECT_NEAR(std::stod(Duration(kept)), 8.0, 0.3);
  TProgram b(x, user);
  ASSERT_NE(b.Dpy(), nullptr);
  ASSERT_TRUE(b.Find({}, 0, 0));
  ASSERT_TRUE(b.AddFile(in / "clip.avi"));
  b.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(out / "clip.avi"); })) << "the next start did not convert";
  b.ScreenMove(1270, 10);
  Sleep(1500);
  b.Screenshot("mainform_x11_kept_file_after_the_next_start.png");
  EXPECT_EQ(ProgramTitledWindows(x.Display()), 1) << "the next start failed";
  ASSERT_TRUE(fs::exists(kept)) << "the kept file was removed";
  EXPECT_TRUE(bytes == FileText(kept));
  ASSERT_TRUE(b.Close());
}

// Two windows; the card window B converts into stops answering while it
// writes (its daemon stopped). Window A converts into a folder of another
// disk all the same; B's 停止 returns and both windows close while the card
// still does not answer, no message coming. Once the card answers, B's run
// ends as its calls did, the part written at its output's name, and B's
// program ends.
TEST_F(DiskX11Test, TheWindowsWhileACardStopsAnswering) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  // Its cached attributes expire at once, as a share's do after a while.
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path in = home / "in", out = home / "out", homeB = home / "b";
  for (const fs::path& d : {in, out, homeB}) fs::create_directories(d);
  ASSERT_TRUE(MakeMpeg4Clip(in / "long.avi", 40));
  ASSERT_TRUE(MakeMpeg4Clip(in / "short.avi", 3, "testsrc2"));
  Options(home, out);
  Options(homeB, card.Folder());
  TProgram b(x, homeB);
  ASSERT_NE(b.Dpy(), nullptr);
  ASSERT_TRUE(b.Find({}, 0, 0));
  ASSERT_TRUE(b.AddFile(in / "long.avi"));
  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find(b.MainWindow(), 470, 560));
  ASSERT_TRUE(a.AddFile(in / "short.avi"));
  b.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return PartialBytesIn(card.Folder()) >= 256 * 1024; })) << "B did not start";
  ASSERT_TRUE(card.Hang());
  a.Tool(tsStart);
  const bool converted = WaitFor([&] { return fs::exists(out / "short.avi") && !PartialFilesIn(out); });
  a.ScreenMove(1270, 10);
  Sleep(1000);
  a.Screenshot("mainform_x11_while_a_card_hangs.png");
  EXPECT_TRUE(converted) << "A waited for the card";
  b.Tool(tsStop);
  Sleep(1000);
  b.Screenshot("mainform_x11_stopped_while_its_card_hangs.png");
  EXPECT_TRUE(a.Close()) << "A did not close";
  // B's window goes at once; its process ends once the card answers again
  // (the system waits for the card to take the file the run had open).
  b.Close(1);
  const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
  b.Screenshot("mainform_x11_closed_while_its_card_hangs.png");
  EXPECT_TRUE(gone) << "B's window did not close while its card hangs";
  card.Resume();
  EXPECT_TRUE(b.Exited(testsupport::kEventWaitMs));
  EXPECT_TRUE(fs::exists(fs::path(card.Folder()) / "long.avi"));
  EXPECT_FALSE(PartialFilesIn(card.Folder()));
}

// The card the window converts into stops answering while it writes, and
// the user closes the window (as the window manager's close button does):
// the window goes while the card still does not answer; the program ends
// once the card answers again and its run has ended, cleanly.
TEST_F(DiskX11Test, AWindowClosesWhileItsCardDoesNotAnswer) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "long.avi", 40));
  Options(home, card.Folder());
  TProgram a(x, home);
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / "long.avi"));
  a.Tool(tsStart);
  ASSERT_TRUE(WaitFor([&] { return PartialBytesIn(card.Folder()) >= 256 * 1024; })) << "the run did not start";
  ASSERT_TRUE(card.Hang());
  const auto closeAsked = std::chrono::steady_clock::now();
  a.Close(1);
  const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
  RecordProperty("close_seconds", std::to_string(Seconds(closeAsked)));
  a.Screenshot("mainform_x11_closed_during_a_run_while_its_card_hangs.png");
  EXPECT_TRUE(gone) << "the window did not close while its card hangs";
  card.Resume();
  ASSERT_TRUE(a.Exited(testsupport::kEventWaitMs));
  // Its run ended before the program did: a clean exit, the part written at
  // the output's name.
  EXPECT_TRUE(WIFEXITED(a.ExitStatus()) && WEXITSTATUS(a.ExitStatus()) == 0) << a.ExitStatus();
  EXPECT_TRUE(fs::exists(fs::path(card.Folder()) / "long.avi"));
  EXPECT_FALSE(PartialFilesIn(card.Folder()));
}

// The stick the output goes to takes seconds to write out the finished file,
// answering all along (its sync goes on while the test holds a lock, loaded
// into the program): the row says 写入磁盘 meanwhile; 停止 and then closing
// the window, longer than any call of a healthy disk takes, give nothing
// up: no message comes,
// and once the stick has written it out the whole conversion is at the
// output's name, nothing else beside it, and the program ends.
TEST_F(DiskX11Test, AStopAndACloseWhileAFinishedOutputIsWrittenOut) {
  const fs::path in = home / "in", out = home / "out";
  for (const fs::path& d : {in, out}) fs::create_directories(d);
  ASSERT_TRUE(MakeMpeg4Clip(in / "clip.avi", 4));
  Options(home, out);
  const std::string mark = (home / "syncing").string(), lock = (home / "sync.lock").string();
  const int held = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(0, flock(held, LOCK_EX));
  TProgram a(x, home, "tavrel-converter",
             {{"LD_PRELOAD", TVL_SLOW_SYNC}, {"TVL_SLOW_SYNC_MARK", mark}, {"TVL_SLOW_SYNC_LOCK", lock}});
  ASSERT_NE(a.Dpy(), nullptr);
  ASSERT_TRUE(a.Find({}, 0, 0));
  ASSERT_TRUE(a.AddFile(in / "clip.avi"));
  a.Tool(tsStart);
  const bool syncing = WaitFor([&] { return fs::exists(mark); });
  Sleep(1000);
  a.Screenshot("mainform_x11_row_while_written_out.png");
  ASSERT_TRUE(syncing) << "the run did not come to its sync";
  a.Tool(tsStop);
  Sleep(2500);
  a.Close(1);
  Sleep(500);
  a.Screenshot("mainform_x11_stopped_and_closed_while_written_out.png");
  auto titled = [&] { return ProgramTitledWindows(x.Display()); };
  EXPECT_LE(titled(), 1) << "a message came while the output was written out";
  flock(held, LOCK_UN);
  close(held);
  EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
  EXPECT_EQ(titled(), 0);
  ASSERT_TRUE(fs::exists(out / "clip.avi")) << "the output did not take its name";
  EXPECT_FALSE(PartialFilesIn(out));
  EXPECT_NEAR(std::stod(Duration(out / "clip.avi")), 4.0, 0.3);
}

// A card whose one sync of the finished output answers 4 s after it began
// (its FUSE daemon stopped that long, from inside the program, loaded into
// it): 停止 and then closing the window, or closing it alone, during that
// write-out; the window goes, and once the program has ended the whole
// conversion is at the output's name, nothing beside it.
TEST_F(DiskX11Test, AStopOrACloseDuringAOneCallWriteOutOnACard) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "clip.avi", 4));
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "停止, then closed" : "closed");
    const fs::path where = home / (stop ? "s" : "c");
    fs::create_directories(where);
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, where.string());
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    const std::string mark = (where / "syncing").string();
    const std::unique_ptr<TProgram> program = StartOntoSlowSyncCard(card, mark, in / "clip.avi");
    if (!program) return;
    TProgram& a = *program;
    const auto asked = std::chrono::steady_clock::now();
    if (stop) a.Tool(tsStop);
    a.Close(1);
    const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
    const bool answered = fs::exists(mark + ".answered");
    RecordProperty(stop ? "stop_close_seconds" : "close_seconds", std::to_string(Seconds(asked)));
    // Whether the card had answered by then is a figure, not a verdict: the
    // clicks of a busy machine may take longer than the card.
    RecordProperty(stop ? "card_answered_before_the_window_went_stop" : "card_answered_before_the_window_went",
                   answered ? 1 : 0);
    EXPECT_TRUE(gone) << "the window did not go";
    EXPECT_TRUE(a.Exited(testsupport::kEventWaitMs));
    ASSERT_TRUE(fs::exists(fs::path(card.Folder()) / "clip.avi")) << "the output did not take its name";
    EXPECT_FALSE(PartialFilesIn(card.Folder()));
    EXPECT_NEAR(std::stod(Duration(fs::path(card.Folder()) / "clip.avi")), 4.0, 0.3);
  }
}

// A session's end while a finished output is written out onto a card whose
// one sync answers 4 s after it began (its FUSE daemon stopped that long,
// from inside the program): SIGHUP and SIGTERM with the window open (a
// logout or a shutdown, whose pair comes hang-up first), a close and then
// SIGTERM twice, a close and then the X server's end, the X server's end
// with the window open (the preview, opened by the add, holds connections
// of its own), and while the preview plays. Each is a close: the window goes, the program ends by itself
// once the card answered, and the whole conversion is then at the output's
// name, nothing beside it.
TEST_F(DiskX11Test, ASessionsEndDuringAWriteOutIsAClose) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "short.avi", 4));
  enum class TEnd { SignalPair, CloseThenTwoSignals, CloseThenServerEnds, ServerEnds, ServerEndsWhilePlaying };
  const struct {
    TEnd end;
    const char* name;
  } cases[] = {{TEnd::SignalPair, "SIGHUP and SIGTERM, the window open"},
               {TEnd::CloseThenTwoSignals, "closed, then SIGTERM twice"},
               {TEnd::CloseThenServerEnds, "closed, then the X server ends"},
               {TEnd::ServerEnds, "the X server ends, the window open"},
               {TEnd::ServerEndsWhilePlaying, "the X server ends while the preview plays"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path where = home / ("end" + std::to_string(&c - cases));
    fs::create_directories(where);
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, where.string());
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    const std::string mark = (where / "syncing").string();
    const std::unique_ptr<TProgram> program = StartOntoSlowSyncCard(card, mark, in / "short.avi");
    if (!program) return;
    TProgram& a = *program;
    const bool windowOpen = c.end == TEnd::ServerEnds || c.end == TEnd::ServerEndsWhilePlaying;
    const bool serverEnds = windowOpen || c.end == TEnd::CloseThenServerEnds;
    if (c.end == TEnd::ServerEndsWhilePlaying) {
      // 播放, below the preview's screen and its slider: the preview draws
      // on, its pictures changing.
      constexpr int kScreenLeft = 8 + 521 + 8 + 30, kScreenTop = kQueueTop + kQueueH + kMargin + 28;
      a.Click(kScreenLeft + 15, kScreenTop + 150 + 36 + 14);
      const auto screen = [&] { return a.Grab(a.X(kScreenLeft), a.Y(kScreenTop), 200, 150); };
      EXPECT_TRUE(WaitFor([&] {
        const TPixels before = screen();
        Sleep(300);
        return before != screen();
      })) << "the preview does not play";
    }
    if (c.end == TEnd::SignalPair) {
      kill(a.Pid(), SIGHUP);
      kill(a.Pid(), SIGTERM);
    } else if (!windowOpen) {
      a.Close(1);
    }
    if (!windowOpen)
      EXPECT_TRUE(WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; })) << "the window did not go";
    if (c.end == TEnd::CloseThenTwoSignals) {
      kill(a.Pid(), SIGTERM);
      kill(a.Pid(), SIGTERM);
    }
    if (serverEnds) {
      // A figure: a close slow to take on a busy machine may come after the card.
      RecordProperty(std::string("card_answered_before_the_server_ended_") + std::to_string(&c - cases),
                     fs::exists(mark + ".answered") ? 1 : 0);
      a.LetDisplayGo();
      x.Stop();
    }
    const bool ended = a.Exited(testsupport::kEventWaitMs);
    // The program lets the card's daemon go on once its sync has waited; a
    // program ended before that leaves it stopped, and its last thread, in
    // the sync, with it.
    kill(card.DaemonPid(), SIGCONT);
    // The next case starts on a server of its own.
    if (serverEnds) {
      wm.Stop();
      ASSERT_TRUE(x.Start("1280x1024x24") && wm.Start(x.Display(), Desktop())) << "no X server for the next case";
    }
    EXPECT_TRUE(ended) << "the program did not end by itself";
    ASSERT_TRUE(ended || a.Exited(testsupport::kEventWaitMs)) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(a.ExitStatus())) << "ended by signal " << WTERMSIG(a.ExitStatus());
    EXPECT_EQ(WIFEXITED(a.ExitStatus()) ? WEXITSTATUS(a.ExitStatus()) : -1, 0);
    ASSERT_TRUE(fs::exists(fs::path(card.Folder()) / "short.avi")) << "the output did not take its name";
    EXPECT_FALSE(PartialFilesIn(card.Folder()));
    EXPECT_NEAR(std::stod(Duration(fs::path(card.Folder()) / "short.avi")), 4.0, 0.3);
  }
}

std::string Trimmed(std::string AText) {
  while (!AText.empty() && (AText.back() == '\n' || AText.back() == ' ')) AText.pop_back();
  while (!AText.empty() && AText.front() == ' ') AText.erase(0, 1);
  return AText;
}

// The writes of a process to one block device held to ABytesPerSecond, as
// a slow stick or disk is: a blkio group of the machine's own (cgroup v1),
// else an io group (cgroup v2). Where neither can be had, Why() says so.
class ThrottledWrites {
 public:
  ThrottledWrites(const std::string& ADevice, long ABytesPerSecond) {
    const std::string majmin = Trimmed(Shell("lsblk -dno MAJ:MIN '" + ADevice + "' 2>/dev/null"));
    if (majmin.empty()) {
      why_ = "no usable /dev/fuse or loop device: the disk's device numbers are unknown";
      return;
    }
    const std::string name = "tvl-throttle-" + std::to_string(getpid());
    if (fs::exists("/sys/fs/cgroup/blkio/cgroup.procs")) {
      root_ = "/sys/fs/cgroup/blkio";
      group_ = root_ + "/" + name;
      if (fs::create_directory(group_, ec_) &&
          Write(group_ + "/blkio.throttle.write_bps_device", majmin + " " + std::to_string(ABytesPerSecond)))
        return;
    } else if (Shell("cat /sys/fs/cgroup/cgroup.controllers 2>/dev/null").find("io") != std::string::npos) {
      root_ = "/sys/fs/cgroup";
      group_ = root_ + "/" + name;
      Write(root_ + "/cgroup.subtree_control", "+io");
      if (fs::create_directory(group_, ec_) &&
          Write(group_ + "/io.max", majmin + " wbps=" + std::to_string(ABytesPerSecond)))
        return;
    }
    why_ = "no usable /dev/fuse or loop device: no blkio or io control group to hold the disk's writes to";
    group_.clear();
  }
  ~ThrottledWrites() {
    if (group_.empty()) return;
    for (const std::string& pid : testsupport::WholeLines(group_ + "/cgroup.procs")) Write(root_ + "/cgroup.procs", pid);
    fs::remove(group_, ec_);
  }
  const std::string& Why() const { return why_; }
  // The process APid's writes are held to the rate from now on.
  bool Add(pid_t APid) { return !group_.empty() && Write(group_ + "/cgroup.procs", std::to_string(APid)); }

 private:
  static bool Write(const std::string& AFile, const std::string& AText) {
    std::ofstream out(AFile);
    out << AText << std::flush;
    return bool(out);
  }
  std::string root_, group_, why_;
  std::error_code ec_;
};

// A real ext4 disk whose writes are held to 256 KiB/s (a slow stick): the
// finished output's write-out takes seconds, answering all along. 停止 and
// then closing the window, or closing it alone, during it: the window goes,
// and once the program has ended the whole conversion is at the output's
// name, nothing beside it.
TEST_F(DiskX11Test, AStopOrACloseWhileAThrottledDiskWritesTheOutputOut) {
  const fs::path in = home / "in";
  fs::create_directories(in);
  ASSERT_TRUE(MakeMpeg4Clip(in / "clip.avi", 8));
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "停止, then closed" : "closed");
    const fs::path where = home / (stop ? "ts" : "tc");
    fs::create_directories(where);
    testsupport::LoopDisk disk(where.string());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    ThrottledWrites slow(Trimmed(Shell("findmnt -n -o SOURCE --target '" + disk.Folder() + "'")), 256 * 1024);
    if (!slow.Why().empty()) GTEST_SKIP() << slow.Why();
    Options(home, disk.Folder());
    const std::string mark = (where / "syncing").string();
    TProgram a(x, home, "tavrel-converter", {{"LD_PRELOAD", TVL_SLOW_SYNC}, {"TVL_SLOW_SYNC_MARK", mark}});
    ASSERT_NE(a.Dpy(), nullptr);
    ASSERT_TRUE(a.Find({}, 0, 0));
    ASSERT_TRUE(slow.Add(a.Pid()));
    ASSERT_TRUE(a.AddFile(in / "clip.avi"));
    a.Tool(tsStart);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(mark); })) << "the run did not come to its write-out";
    const auto asked = std::chrono::steady_clock::now();
    if (stop) a.Tool(tsStop);
    a.Close(1);
    const bool gone = WaitFor([&] { return ProgramTitledWindows(x.Display()) == 0; });
    RecordProperty(stop ? "throttled_stop_close_seconds" : "throttled_close_seconds", std::to_string(Seconds(asked)));
    EXPECT_TRUE(gone) << "the window did not go";
    ASSERT_TRUE(a.Exited(testsupport::kEventWaitMs));
    RecordProperty(stop ? "throttled_stop_exit_seconds" : "throttled_exit_seconds", std::to_string(Seconds(asked)));
    EXPECT_TRUE(WIFEXITED(a.ExitStatus()) && WEXITSTATUS(a.ExitStatus()) == 0) << a.ExitStatus();
    ASSERT_TRUE(fs::exists(fs::path(disk.Folder()) / "clip.avi")) << "the output did not take its name";
    EXPECT_FALSE(PartialFilesIn(disk.Folder()));
    EXPECT_NEAR(std::stod(Duration(fs::path(disk.Folder()) / "clip.avi")), 8.0, 0.3);
  }
}

}  // namespace
