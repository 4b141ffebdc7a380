// A file the program told the user it kept stays kept: a finished output
// that could not take its name because its disk turned read-only, failed
// or filled at that moment is never removed by a later run of another
// process, whatever became of the program's state and runtime folders; what
// it holds is on the disk before its name is. What a killed run left stays
// too. A name the program gives a kept part is free in the task list too. A
// source that grows while read is told as such. Only the program's own
// earlier output, byte for byte, is replaced where the list asks for no
// more. A disk that stops answering holds up no run that does not use it; a
// stop ends a run whose own disk stopped answering, while it converts or
// writes out what it finished, and the file stays where it was told. A name
// told is on the disk, a pulled card's file is told where it is. Rows marked FUSE run on
// real exFAT and FAT cards (tests/support/FuseDisk.h), the ext4 rows on a
// real loop disk (tests/support/LoopDisk.h); they skip where those cannot be
// had.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "engine/FFmpegVCL.h"
#include "engine/PartialFile.h"
#include "tests/engine/DiskFaults.h"
#include "tests/engine/PartialFileRun.h"
#include "tests/engine/TranscodeTestUtils.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/LoopDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Wait.h"
#include "tests/support/SlowSyncCard.h"

using namespace engine;


namespace keptfiletest {

std::set<std::string> Names(const std::string& AFolder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(AFolder)) names.insert(e.path().filename().string());
  return names;
}

// The folders the system gives the program for its state and its runtime
// files, set for the test (and its child processes): the program keeps
// nothing there that decides what becomes of a file.
void SetStateFolders(const std::string& AState, const std::string& ARuntime) {
  setenv("XDG_STATE_HOME", AState.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", ARuntime.c_str(), 1);
  std::filesystem::create_directories(AState);
  std::filesystem::create_directories(ARuntime);
  chmod(ARuntime.c_str(), 0700);
}

class KeptFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enginetest::LoadSystemSet(TranscoderLibraries);
    GetFFLogger()->SetTriggerEventInMainThread(false);
  }
  void SetUp() override {
    SavedState = Saved("XDG_STATE_HOME");
    SavedRuntime = Saved("XDG_RUNTIME_DIR");
    SetStateFolders(Dir / "state", Dir / "run");
    Input = Dir / "in.mkv";
    ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 -c:v mpeg4 " + Input));
  }
  void TearDown() override {
    DiskFailsAtRename = 0;
    DiskFailsAfterRename = false;
    DiskFailing = false;
    FailingDiskFolder[0] = 0;
    FailingDiskTrigger[0] = 0;
    Restore("XDG_STATE_HOME", SavedState);
    Restore("XDG_RUNTIME_DIR", SavedRuntime);
  }
  static std::optional<std::string> Saved(const char* AName) {
    const char* value = std::getenv(AName);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Restore(const char* AName, const std::optional<std::string>& AValue) {
    if (AValue)
      setenv(AName, AValue->c_str(), 1);
    else
      unsetenv(AName);
  }
  static void SetText(char* ADest, const std::string& AText) {
    std::snprintf(ADest, 4096, "%s", AText.c_str());
  }
  // Converts Input to ATarget in a process of its own, whose disk ADisk fails
  // with AError (or for real, through ATrigger) when the finished file is to
  // take its name; the report's kept file and reason, as "reason error path".
  std::string ConvertInAProcessOfItsOwn(const std::string& ATarget, const std::string& ADisk, int AError,
                                        const std::string& ATrigger) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      SetText(FailingDiskFolder, ADisk);
      SetText(FailingDiskTrigger, ATrigger);
      DiskFailsAtRename = AError;
      auto t = partialfiletest::ConvertTo(Input, ATarget, false);
      const TFailureReport r = t->FailureReport();
      const std::string told = std::to_string(r.Reason) + " " + std::to_string(r.SystemError) + " " + rtl::U8(r.KeptFile);
      if (::write(fds[1], told.data(), told.size()) != static_cast<ssize_t>(told.size())) _exit(2);
      _exit(t->Finished() ? 1 : 0);
    }
    close(fds[1]);
    std::string told;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) told.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? told : std::string();
  }
  enginetest::TempDir Dir;
  std::string Input;
  std::optional<std::string> SavedState, SavedRuntime;
};

// The disk of the output (and of the program's state folder: a user's home,
// ~/Videos and ~/.local/state) turns read-only, fails or is full the moment
// the finished file is to take its name: the file is kept under its
// partial file's visible name, which the message gives, whole (a failing
// disk's message gives the output's name first: it may have done the
// rename it failed). The next run
// to that name, in a new process, leaves it: also after the runtime folder
// went (the system removes it at the user's last logout), after the state
// folder went, or after the machine restarted; and also on a real ext4 disk
// turned read-only by an error, checked and mounted again, where the kept
// file holds every picture only because it was synced before its name.
TEST_F(KeptFileTest, AFileToldAsKeptIsNeverRemovedByALaterRun) {
  enum class TThen { Nothing, RuntimeFolderRemoved, StateFolderRemoved, Restarted };
  const struct {
    const char* name;
    int error;          // the disk's error; 0: a real ext4 disk failed by its kernel
    bool stateOnDisk;   // the state folder on the failing disk
    TThen then;         // what happened before the next run
  } cases[] = {
      {"read-only (EROFS), the state folder on that disk", EROFS, true, TThen::Nothing},
      {"failing (EIO), the state folder on that disk", EIO, true, TThen::Nothing},
      {"full (ENOSPC), the state folder on that disk", ENOSPC, true, TThen::Nothing},
      {"read-only (EROFS), the state folder on another disk", EROFS, false, TThen::Nothing},
      {"read-only (EROFS), the runtime folder removed since (a logout)", EROFS, true, TThen::RuntimeFolderRemoved},
      {"read-only (EROFS), the state folder removed since", EROFS, false, TThen::StateFolderRemoved},
      {"read-only (EROFS), the machine restarted since", EROFS, true, TThen::Restarted},
      {"a real ext4 disk turned read-only by an error, the state folder on it", 0, true, TThen::Nothing},
      {"a real ext4 disk turned read-only by an error, the runtime folder removed since", 0, true,
       TThen::RuntimeFolderRemoved},
  };
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<testsupport::LoopDisk> real;
    std::string disk = Dir / ("disk" + std::to_string(&c - cases));
    if (c.error == 0) {
      real = std::make_unique<testsupport::LoopDisk>(Dir.path().string() + "/" + std::to_string(&c - cases));
      if (!real->Mounted() || real->Trigger().empty()) {
        skipped = real->Mounted() ? "no usable /dev/fuse or loop device: the kernel has no trigger_fs_error"
                                  : real->Why();
        continue;
      }
      disk = real->Folder();
    }
    ASSERT_TRUE(std::filesystem::create_directories(disk + "/out"));
    const std::string state = c.stateOnDisk ? disk + "/state" : Dir / ("state" + std::to_string(&c - cases));
    const std::string runtime = Dir / ("run" + std::to_string(&c - cases));
    SetStateFolders(state, runtime);
    const std::string target = disk + "/out/clip.avi";
    const std::string told = ConvertInAProcessOfItsOwn(target, disk, c.error ? c.error : EROFS, real ? real->Trigger() : "");
    ASSERT_FALSE(told.empty()) << "the run did not end as a failure";
    std::istringstream fields(told);
    int reason = 0, error = 0;
    std::string kept;
    fields >> reason >> error;
    std::getline(fields >> std::ws, kept);
    // A failing disk may have done the rename it failed: both names are
    // told, the output's first, and the file is at the other.
    const bool unsure = c.error == EIO;
    EXPECT_EQ(unsure ? rfOutputDeviceFailed : rfOutputNotRenamed, reason);
    EXPECT_EQ(c.error ? c.error : EROFS, error);
    if (unsure) {
      EXPECT_EQ(target, kept);
      kept = target + ".part";
    }
    const std::string keptName = std::filesystem::path(kept).filename().string();
    EXPECT_EQ("clip.avi.part", keptName) << told;
    if (real) {
      EXPECT_TRUE(real->ReadOnly());
      // What the machine does after such an error.
      ASSERT_TRUE(real->Check()) << real->Why();
    }
    if (c.then == TThen::RuntimeFolderRemoved || c.then == TThen::Restarted) std::filesystem::remove_all(runtime);
    if (c.then == TThen::StateFolderRemoved) std::filesystem::remove_all(state);
    // Whole: every picture.
    EXPECT_EQ(10, transcodetest::CountFrames(kept, "v"));
    const std::string bytes = enginetest::ReadFile(kept);
    // The next run to that name, in a process of its own.
    const pid_t next = fork();
    if (next == 0) {
      auto again = partialfiletest::ConvertTo(Input, target, false);
      _exit(again->Finished() ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(next, waitpid(next, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ((std::set<std::string>{"clip.avi", keptName}), Names(disk + "/out"));
    EXPECT_EQ(bytes, enginetest::ReadFile(kept));
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A real ext4 disk fails (the kernel turns it read-only) just after a
// finished output took its name: once the run told it complete, the file is
// under that name after the disk is checked and mounted again, whole. Failed
// between the rename and the folder's sync, the run is not told complete:
// the message names the file and the partial name it may still have, and
// the file is at one of the two, whole.
TEST_F(KeptFileTest, ANameToldIsOnTheDiskWhenItFailsJustAfter) {
  const struct {
    const char* name;
    bool beforeFolderSync;  // failed the moment the rename returns
  } cases[] = {
      {"failed once the run told the file complete", false},
      {"failed between the rename and the folder's sync", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LoopDisk disk(Dir.path().string() + "/named" + std::to_string(&c - cases));
    if (!disk.Mounted() || disk.Trigger().empty())
      GTEST_SKIP() << (disk.Mounted() ? "no usable /dev/fuse or loop device: the kernel has no trigger_fs_error"
                                      : disk.Why());
    ASSERT_TRUE(std::filesystem::create_directories(disk.Folder() + "/out"));
    const std::string target = disk.Folder() + "/out/clip.avi";
    SetText(FailingDiskFolder, disk.Folder());
    SetText(FailingDiskTrigger, disk.Trigger());
    DiskFailsAfterRename = c.beforeFolderSync;
    auto t = partialfiletest::ConvertTo(Input, target, false);
    const TFailureReport told = t->FailureReport();
    const bool finished = t->Finished();
    const std::string message = rtl::U8(t->FatalMessage());
    t.reset();
    if (!c.beforeFolderSync) {
      if (FILE* f = std::fopen(disk.Trigger().c_str(), "w")) {
        std::fputs("1", f);
        std::fclose(f);
      }
    }
    EXPECT_TRUE(disk.ReadOnly());
    ASSERT_TRUE(disk.Check()) << disk.Why();
    const std::set<std::string> names = Names(disk.Folder() + "/out");
    ASSERT_EQ(1u, names.size());
    const std::string found = disk.Folder() + "/out/" + *names.begin();
    if (c.beforeFolderSync) {
      EXPECT_FALSE(finished);
      EXPECT_EQ(rfReadOnlyDisk, told.Reason);
      EXPECT_EQ(target, rtl::U8(told.KeptFile));
      EXPECT_EQ(target + ".part", rtl::U8(told.MayBeAt));
      EXPECT_TRUE(found == rtl::U8(told.KeptFile) || found == rtl::U8(told.MayBeAt)) << found;
    } else {
      EXPECT_TRUE(finished) << message;
      EXPECT_EQ(target, found);
    }
    EXPECT_EQ(10, transcodetest::CountFrames(found, "v"));
  }
}

// A card pulled (unmounted lazily) while the output is written on it, or
// while the finished output is written out (its one sync, which the card
// answers once pulled): the run goes on into the file it holds open, and
// tells the card taken away, naming the partial file that is on the card,
// never the output as lost nor as not renamed. The card, still reachable
// through a folder held open, holds it whole.
TEST_F(KeptFileTest, APulledCardsOutputIsToldWhereItIs) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  for (const bool atWriteOut : {false, true}) {
    SCOPED_TRACE(atWriteOut ? "pulled while the finished output is written out" : "pulled while converting");
    const std::filesystem::path where = Dir / (atWriteOut ? "out" : "conv");
    std::filesystem::create_directories(where);
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, where.string());
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    const std::string target = card.Folder() + "/long.avi";
    std::atomic<int> root{-1};
    auto pull = [&] {
      root = open(card.Folder().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      EXPECT_EQ(0, umount2(card.Folder().c_str(), MNT_DETACH)) << std::strerror(errno);
    };
    const int syncsBefore = SlowSyncs.load();
    std::thread puller;
    if (atWriteOut)
      puller = std::thread([&] {
        if (!testsupport::Await([&] { return SlowSyncs.load() > syncsBefore; })) return;
        pull();
        card.Resume();
      });
    auto t = partialfiletest::ConvertTo(Input, target, false, [&](int AFileIndex) {
      if (atWriteOut && AFileIndex < 0) SlowSyncCard = &card;
      if (atWriteOut || AFileIndex < 0 || root >= 0) return;
      pull();
    });
    if (puller.joinable()) puller.join();
    ASSERT_GE(root, 0);
    const TFailureReport told = t->FailureReport();
    EXPECT_FALSE(t->Finished());
    EXPECT_EQ(rfOutputDiskRemoved, told.Reason) << rtl::U8(t->FatalMessage());
    EXPECT_EQ(target + ".part", rtl::U8(told.KeptFile));
    EXPECT_FALSE(told.KeptPart);
    t.reset();
    // Through the folder held open (ffprobe, a process of its own, too).
    const std::string onCard = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(root);
    EXPECT_EQ(std::set<std::string>{"long.avi.part"}, Names(onCard));
    EXPECT_EQ(10, transcodetest::CountFrames(onCard + "/long.avi.part", "v"));
    close(root);
  }
}

// The calls waiting on a FUSE card, as its kernel connection counts them
// (the fuse control file system, mounted in the test's own namespace); -1
// where they cannot be counted.
int CardCallsWaiting(const std::string& AFolder) {
  static const bool mounted =
      std::filesystem::exists("/sys/fs/fuse/connections") &&
      (!std::filesystem::is_empty("/sys/fs/fuse/connections") ||
       mount("fusectl", "/sys/fs/fuse/connections", "fusectl", 0, nullptr) == 0);
  struct stat st {};
  if (!mounted || stat(AFolder.c_str(), &st) != 0) return -1;
  // Named by the card's device number as the kernel writes it.
  const unsigned device = (major(st.st_dev) << 20) | minor(st.st_dev);
  std::ifstream waiting("/sys/fs/fuse/connections/" + std::to_string(device) + "/waiting");
  int n = -1;
  waiting >> n;
  return waiting ? n : -1;
}

// A card whose FUSE daemon dies while the finished output's one sync waits
// on it (a card reader that failed): the kernel fails the waiting call with
// ECONNABORTED and the card with it. The run tells its disk gone and names
// the file it wrote there as its converted file, never as a temporary file
// to remove.
TEST_F(KeptFileTest, ACardWhoseDaemonDiesDuringTheWriteOutIsToldGone) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, Dir.path().string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  if (CardCallsWaiting(card.Folder()) < 0) GTEST_SKIP() << "no usable /dev/fuse: its connections cannot be counted";
  const std::string target = card.Folder() + "/short.avi";
  const pid_t daemon = card.DaemonPid();
  ASSERT_GT(daemon, 0);
  const int syncsBefore = SlowSyncs.load();
  std::atomic<bool> killed{false};
  std::thread killer([&] {
    // Once the sync's call is on its way to the stopped daemon.
    if (!testsupport::Await([&] { return SlowSyncs.load() > syncsBefore && CardCallsWaiting(card.Folder()) > 0; }))
      return;
    killed = kill(daemon, SIGKILL) == 0;
  });
  auto t = partialfiletest::ConvertTo(Input, target, false, [&](int AFileIndex) {
    if (AFileIndex < 0) SlowSyncCard = &card;
  });
  killer.join();
  ASSERT_TRUE(killed) << "the sync never waited on the card";
  const TFailureReport told = t->FailureReport();
  EXPECT_FALSE(t->Finished());
  EXPECT_EQ(rfOutputDiskRemoved, told.Reason) << rtl::U8(t->FatalMessage());
  EXPECT_EQ(ECONNABORTED, told.SystemError);
  EXPECT_EQ(target + ".part", rtl::U8(told.KeptFile));
  EXPECT_FALSE(told.KeptPart);
  EXPECT_EQ("", rtl::U8(t->LeftFile()));
}

// A card that goes as the rename naming the finished file answers (its
// daemon killed, a reader that fails: the call fails with the connection or
// EIO, having been done): no other name is tried on it, and both names are
// told, the one it was to take first. Where the user's file held the name,
// the numbered name is the one told, and the user's file stays.
TEST_F(KeptFileTest, ARenameItsDiskMayHaveDoneIsToldByBothNames) {
  const struct {
    int error;
    bool usersFile;
  } cases[] = {{ECONNABORTED, false}, {ENOTCONN, false}, {EIO, false}, {ECONNABORTED, true}, {EIO, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(std::strerror(c.error)) + (c.usersFile ? ", the user's file at the name" : ""));
    const std::string folder = Dir / ("gone" + std::to_string(&c - cases));
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/short.avi";
    if (c.usersFile) std::ofstream(target) << "the user's own file";
    SetText(FailingDiskFolder, folder);
    FailingDiskTrigger[0] = 0;
    DiskFailsAtRename = c.error;
    DiskFailsAfterRename = true;
    auto t = partialfiletest::ConvertTo(Input, target, c.usersFile);
    const TFailureReport told = t->FailureReport();
    const std::string left = rtl::U8(t->LeftFile());
    const bool finished = t->Finished();
    const std::string message = rtl::U8(t->FatalMessage());
    t.reset();
    DiskFailing = false;
    DiskFailsAtRename = 0;
    DiskFailsAfterRename = false;
    const std::string named = c.usersFile ? folder + "/short_1.avi" : target;
    EXPECT_FALSE(finished);
    EXPECT_EQ(rfOutputDeviceFailed, told.Reason) << message;
    EXPECT_EQ(c.error, told.SystemError);
    EXPECT_EQ(named, rtl::U8(told.KeptFile)) << message;
    EXPECT_EQ(target + ".part", rtl::U8(told.MayBeAt));
    EXPECT_EQ(c.usersFile, told.KeptNumbered);
    EXPECT_FALSE(told.KeptPart);
    EXPECT_EQ("", left);
    EXPECT_EQ(10, transcodetest::CountFrames(named, "v"));
    if (c.usersFile) EXPECT_EQ("the user's own file", enginetest::ReadFile(target));
  }
}

// What a killed run left stays, whatever became of the program's state and
// runtime folders since: the next run to that name, in a process of its
// own, writes beside it and removes nothing; and no hidden file is left.
TEST_F(KeptFileTest, AKilledRunsFileStaysWhateverBecameOfTheStateFolders) {
  enum class TThen { Nothing, RuntimeFolderRemoved, StateFolderRemoved };
  const struct {
    const char* name;
    TThen then;
  } cases[] = {
      {"both folders there", TThen::Nothing},
      {"the runtime folder removed (a logout)", TThen::RuntimeFolderRemoved},
      {"the state folder removed", TThen::StateFolderRemoved},
  };
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -c:v mpeg4 " + longer));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Dir / ("out" + std::to_string(int(c.then)));
    ASSERT_TRUE(std::filesystem::create_directories(out));
    const std::string state = Dir / ("state" + std::to_string(int(c.then)));
    const std::string runtime = Dir / ("run" + std::to_string(int(c.then)));
    SetStateFolders(state, runtime);
    const std::string target = out + "/clip.avi";
    // A conversion killed while it writes.
    const pid_t killed = fork();
    if (killed == 0) {
      int reports = 0;
      partialfiletest::ConvertTo(longer, target, false, [&](int) {
        if (++reports == 200) raise(SIGKILL);
      });
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(killed, waitpid(killed, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const std::set<std::string> left = Names(out);
    ASSERT_EQ(1u, left.size());
    const std::string leftName = *left.begin();
    EXPECT_EQ("clip.avi.part", leftName);
    const std::string bytes = enginetest::ReadFile(out + "/" + leftName);
    EXPECT_FALSE(bytes.empty());
    if (c.then == TThen::RuntimeFolderRemoved) std::filesystem::remove_all(runtime);
    if (c.then == TThen::StateFolderRemoved) std::filesystem::remove_all(state);
    const pid_t next = fork();
    if (next == 0) {
      auto t = partialfiletest::ConvertTo(Input, target, false);
      _exit(t->Finished() ? 0 : 3);
    }
    ASSERT_EQ(next, waitpid(next, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ((std::set<std::string>{"clip.avi", leftName}), Names(out));
    EXPECT_EQ(bytes, enginetest::ReadFile(out + "/" + leftName));
  }
}

// A source that grows while it is read (a recording or a download still
// being written) fails its run as a source that grew, its part kept and
// playable; one cut short or rewritten keeps its own reason; one left alone
// converts.
TEST_F(KeptFileTest, ASourceThatGrowsWhileReadIsToldAsGrown) {
  enum class TWhat { Nothing, Appended, Cut, RewrittenLarger, AppendedAndRewritten };
  const struct {
    const char* name;
    TWhat what;
    TRunFailure reason;
    const char* message;
  } cases[] = {
      {"left alone", TWhat::Nothing, rfNone, ""},
      {"added to at its end (still being recorded)", TWhat::Appended, rfSourceGrew,
       "Input file #0 got longer while it was read"},
      {"cut short", TWhat::Cut, rfSourceShrank, "Input file #0 got shorter while it was read"},
      {"rewritten in place by a larger file", TWhat::RewrittenLarger, rfSourceShrank,
       "Input file #0 was written over or replaced while it was read"},
      {"added to, and its beginning rewritten", TWhat::AppendedAndRewritten, rfSourceShrank,
       "Input file #0 was written over or replaced while it was read"},
  };
  const std::string larger = Dir / "larger.avi";
  ASSERT_TRUE(enginetest::RunFFmpeg("-y -f lavfi -i testsrc2=size=320x240:rate=25:duration=12 -c:v mpeg4 -q:v 2 " +
                                    larger));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = Dir / "recording.avi";
    ASSERT_TRUE(enginetest::RunFFmpeg("-y -f lavfi -i testsrc=size=320x240:rate=25:duration=8 -c:v mpeg4 -q:v 2 " +
                                      source));
    const std::string out = Dir / ("grown" + std::to_string(int(c.what)));
    ASSERT_TRUE(std::filesystem::create_directories(out));
    bool done = false;
    auto t = partialfiletest::ConvertTo(source, out + "/clip.avi", false, [&](int AFileIndex) {
      if (AFileIndex < 0 || done) return;
      done = true;
      const std::string more = enginetest::ReadFile(larger);
      switch (c.what) {
        case TWhat::Nothing: break;
        case TWhat::Appended: std::ofstream(source, std::ios::binary | std::ios::app) << more; break;
        case TWhat::Cut: std::filesystem::resize_file(source, std::filesystem::file_size(source) / 3); break;
        case TWhat::RewrittenLarger: std::ofstream(source, std::ios::binary | std::ios::trunc) << more; break;
        case TWhat::AppendedAndRewritten: {
          std::ofstream(source, std::ios::binary | std::ios::app) << more;
          std::fstream f(source, std::ios::binary | std::ios::in | std::ios::out);
          f.seekp(100);
          f << "rewritten";
          break;
        }
      }
    });
    ASSERT_TRUE(done);
    if (c.reason == rfNone) {
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
      EXPECT_EQ(std::set<std::string>{"clip.avi"}, Names(out));
      continue;
    }
    EXPECT_FALSE(t->Finished());
    EXPECT_EQ(c.message, rtl::U8(t->FatalMessage()));
    EXPECT_EQ(c.reason, t->FailureReport().Reason);
    EXPECT_TRUE(t->FailureReport().KeptPart);
    EXPECT_EQ(out + "/clip.incomplete.avi", rtl::U8(t->FailureReport().KeptFile));
    EXPECT_GT(transcodetest::CountFrames(out + "/clip.incomplete.avi", "v"), 0);
  }
}

// With overwriting on, where only the program's own earlier output may be
// replaced (a name the program picked): the file at the name is replaced
// where it holds, byte for byte, what the earlier run recorded, whatever its
// times say (touched; a FUSE FAT card, which keeps times to two seconds);
// one edited in place at the same size with its time put back (a byte no
// block of its fingerprint reads) stays, and the output goes under the next
// free name, the run saying so.
TEST_F(KeptFileTest, OnlyTheProgramsOwnEarlierOutputIsReplaced) {
  enum class TWhat { LeftAlone, Touched, EditedTimePutBack };
  const struct {
    const char* name;
    TWhat what;
    const char* disk;
    bool replaced;
  } cases[] = {
      {"left alone", TWhat::LeftAlone, "", true},
      {"its time moved (touch)", TWhat::Touched, "", true},
      {"edited in place, the same size, its time put back", TWhat::EditedTimePutBack, "", false},
      {"left alone, FUSE FAT", TWhat::LeftAlone, "fat", true},
  };
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc2=size=640x480:rate=25:duration=4,noise=alls=40:allf=t "
                                    "-c:v mpeg4 -q:v 2 " + longer));
  std::unique_ptr<testsupport::FuseDisk> card;
  std::string skipped;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = Dir / ("own" + std::to_string(&c - cases));
    if (*c.disk) {
      if (!card) card = std::make_unique<testsupport::FuseDisk>(testsupport::TFuseKind::Fat, Dir.path().string());
      if (!card->Mounted()) {
        skipped = card->Why();
        continue;
      }
      out = card->Folder() + "/own" + std::to_string(&c - cases);
    }
    ASSERT_TRUE(std::filesystem::create_directories(out));
    const std::string target = out + "/clip_1.avi";
    auto first = std::make_unique<TCustomFFmpeg>(20);
    first->Reset();
    const bool edited = c.what == TWhat::EditedTimePutBack;
    ASSERT_TRUE(first->OpenInputFile(rtl::FileNameToString(edited ? longer : Input)));
    first->ApplyOption(u"vcodec", u"mpeg4");
    // Large enough that much of it lies between the blocks of its
    // fingerprint.
    if (edited) first->ApplyOption(u"qscale", u"2");
    ASSERT_EQ(1, first->OpenOutputFile(rtl::FileNameToString(target), false));
    first->StartConvert(false, rtl::tpNormal);
    ASSERT_TRUE(first->Finished()) << rtl::U8(first->FatalMessage());
    const TWrittenFile own = first->FailureReport().Written;
    ASSERT_EQ(target, rtl::U8(own.Path));
    ASSERT_NE(0u, own.Content);
    struct stat was {};
    ASSERT_EQ(0, stat(target.c_str(), &was));
    if (c.what == TWhat::Touched) {
      const timespec later[2] = {was.st_atim, {was.st_mtim.tv_sec + 7, 0}};
      ASSERT_EQ(0, utimensat(AT_FDCWD, target.c_str(), later, 0));
    } else if (c.what == TWhat::EditedTimePutBack) {
      // A byte between the eighth and the ninth of the sixteen blocks of
      // 64 KiB the fingerprint reads.
      const auto size = static_cast<std::streamoff>(std::filesystem::file_size(target));
      ASSERT_GT(size, 4 * 1024 * 1024);
      const std::streamoff step = (size - 65536) / 15, at = step * 7 + 65536 + (step - 65536) / 2;
      std::fstream f(target, std::ios::binary | std::ios::in | std::ios::out);
      f.seekg(at);
      const char b = static_cast<char>(f.get());
      f.seekp(at);
      f.put(static_cast<char>(b ^ 0x5a));
      f.close();
      const timespec both[2] = {was.st_atim, was.st_mtim};
      ASSERT_EQ(0, utimensat(AT_FDCWD, target.c_str(), both, 0));
    }
    const std::string before = enginetest::ReadFile(target);
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    ASSERT_TRUE(t->OpenInputFile(rtl::FileNameToString(Input)));
    t->ApplyOption(u"vcodec", u"mpeg4");
    t->SetReplaceOnly(own);
    ASSERT_EQ(1, t->OpenOutputFile(rtl::FileNameToString(target), false));
    t->StartConvert(false, rtl::tpNormal);
    if (c.replaced) {
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
      EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
      EXPECT_EQ(std::set<std::string>{"clip_1.avi"}, Names(out));
    } else {
      EXPECT_FALSE(t->Finished());
      EXPECT_EQ(rfNameTaken, t->FailureReport().Reason);
      EXPECT_EQ(out + "/clip_1_1.avi", rtl::U8(t->FailureReport().KeptFile));
      EXPECT_TRUE(before == enginetest::ReadFile(target)) << "the edited file was replaced";
      EXPECT_EQ(10, transcodetest::CountFrames(out + "/clip_1_1.avi", "v"));
    }
  }
  card.reset();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// --- the task list ---------------------------------------------------------------

class KeptNameTest : public KeptFileTest {
 protected:
  void SetUp() override {
    KeptFileTest::SetUp();
    Vcl.SetTriggerEventInMainThread(false);
    Vcl.SetProgressInterval(100);
    Vcl.OnTerminate = [this](rtl::TObject*, const TTerminateInfo& AInfo) {
      std::lock_guard<std::mutex> g(Lock);
      if (AInfo.TaskIndex >= 0) Ends[AInfo.TaskIndex] = AInfo;
      else QueueEnded = true;
    };
  }
  void TearDown() override {
    Vcl.Stop(true);
    Vcl.ClearTasks();
    KeptFileTest::TearDown();
  }
  // A task converting ASource to ATarget, overwriting on unless AKeepExisting.
  int AddTask(const std::string& ASource, const std::string& ATarget, bool AKeepExisting) {
    const int task = Vcl.AddTask(rtl::FileNameToString(ASource), nullptr);
    EXPECT_GE(task, 0) << rtl::U8(Vcl.LastErrMsg());
    TOutputOptions out;
    InitOutputOptions(out);
    out.VideoCodec = u"mpeg4";
    out.KeepExisting = AKeepExisting;
    EXPECT_TRUE(Vcl.SetOutputFile(task, rtl::FileNameToString(ATarget), &out)) << rtl::U8(Vcl.LastErrMsg());
    return task;
  }
  bool Ended() {
    std::lock_guard<std::mutex> g(Lock);
    return QueueEnded;
  }
  TFFmpegVCL Vcl{nullptr};
  std::mutex Lock;
  std::map<int, TTerminateInfo> Ends;
  bool QueueEnded = false;
};

// Row 1's source is cut short while it converts; its part is kept, playable,
// under a name that says it is incomplete, that no row of the list writes
// and that no run is writing now: the next row's long.incomplete.avi (typed
// or given by the program), whether the rows run one after the other or
// together, converts whole and keeps its name. With nothing else in the list
// the part takes the first such name, and a file at a name (one a row
// reads) is never taken.
TEST_F(KeptNameTest, APartsNameIsFreeInTheListToo) {
  enum class TNext { None, Typed, GivenByTheProgram, Together, ItsSource, AnotherWindow };
  const struct {
    const char* name;
    TNext next;
    const char* kept;
  } cases[] = {
      {"nothing else in the list", TNext::None, "long.incomplete.avi"},
      {"the next row's long.incomplete.avi, typed", TNext::Typed, "long.incomplete_1.avi"},
      {"the next row's long.incomplete.avi, given by the program", TNext::GivenByTheProgram,
       "long.incomplete_1.avi"},
      {"the next row's long.incomplete.avi, both rows at once", TNext::Together, "long.incomplete_1.avi"},
      {"a file the next row reads at long.incomplete.avi", TNext::ItsSource, "long.incomplete_1.avi"},
      {"long.incomplete.avi being written by another window", TNext::AnotherWindow, "long.incomplete_1.avi"},
  };
  const std::string shortClip = Dir / "short.avi";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4 " + shortClip));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vcl.ClearTasks();
    Ends.clear();
    QueueEnded = false;
    const std::string out = Dir / ("list" + std::to_string(int(c.next)));
    ASSERT_TRUE(std::filesystem::create_directories(out));
    // Long enough that it is still being read when it is cut.
    const std::string source = Dir / "long.mkv";
    if (!std::filesystem::exists(Dir / "long source.mkv")) {
      ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=40 -c:v mpeg4 -q:v 2 '" +
                                        Dir / "long source.mkv'"));
    }
    std::filesystem::copy_file(Dir / "long source.mkv", source, std::filesystem::copy_options::overwrite_existing);
    AddTask(source, out + "/long.avi", false);
    const std::string next = out + "/long.incomplete.avi";
    switch (c.next) {
      case TNext::None:
      case TNext::AnotherWindow: break;
      case TNext::Typed: AddTask(shortClip, next, false); break;
      case TNext::Together:
        // Ten times as long as what is left of the first row's source: still
        // being written when the first row ends.
        std::filesystem::copy_file(Dir / "long source.mkv", Dir / "long too.mkv",
                                   std::filesystem::copy_options::overwrite_existing);
        AddTask(Dir / "long too.mkv", next, false);
        break;
      case TNext::GivenByTheProgram: AddTask(shortClip, next, true); break;
      case TNext::ItsSource:
        std::filesystem::copy_file(shortClip, next);
        AddTask(next, Dir / ("elsewhere" + std::to_string(int(c.next)) + ".avi"), false);
        break;
    }
    std::unique_ptr<TCustomFFmpeg> other;
    std::thread otherRun;
    std::atomic<bool> otherGo{false};
    std::atomic<bool> cut{false};
    Vcl.OnProgress = [&](rtl::TObject*, PProgressInfo AInfo) {
      if (!AInfo || AInfo->TaskIndex != 0 || cut.exchange(true)) return;
      if (c.next == TNext::AnotherWindow) {
        // Another window's run writes long.incomplete.avi now, and waits.
        otherRun = std::thread([&] {
          other = partialfiletest::ConvertTo(shortClip, next, false, [&](int) {
            while (!otherGo.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          });
        });
        ASSERT_TRUE(testsupport::Await([&] { return PartialFileHeld(next); }));
      }
      std::filesystem::resize_file(source, std::filesystem::file_size(source) / 10);
    };
    Vcl.Start(c.next == TNext::Together ? 2 : 1);
    ASSERT_TRUE(testsupport::Await([&] { return Ended(); }));
    otherGo = true;
    if (otherRun.joinable()) otherRun.join();
    const TTerminateInfo first = Ends[0];
    EXPECT_EQ(rfSourceShrank, first.Failure.Reason);
    EXPECT_TRUE(first.Failure.KeptPart);
    EXPECT_EQ(out + "/" + c.kept, rtl::U8(first.Failure.KeptFile));
    EXPECT_GT(transcodetest::CountFrames(out + "/" + c.kept, "v"), 0);
    if (c.next == TNext::Typed || c.next == TNext::Together || c.next == TNext::GivenByTheProgram) {
      EXPECT_TRUE(Ends[1].Finished) << rtl::U8(Ends[1].ExceptionMsg);
      EXPECT_EQ(c.next == TNext::Together ? 1000 : 25, transcodetest::CountFrames(next, "v"));
    }
    if (c.next == TNext::AnotherWindow) {
      ASSERT_TRUE(other);
      EXPECT_TRUE(other->Finished()) << rtl::U8(other->FatalMessage());
      EXPECT_EQ(25, transcodetest::CountFrames(next, "v"));
    }
    Vcl.OnProgress = nullptr;
  }
}

// --- a disk that stops answering ------------------------------------------------

// A card or a network share that stops answering (made by stopping the FUSE
// daemon of a real exFAT card): a killed run left its partial file there, or
// a run is writing there now. A run wholly on another disk converts all the
// same, while the card still does not answer: no run looks at another disk.
TEST_F(KeptNameTest, ARunOnAnotherDiskNeverWaitsForOneThatStoppedAnswering) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  enum class TOnCard { KilledRun, RunningNow };
  const struct {
    const char* name;
    TOnCard what;
  } cases[] = {
      {"a killed run's partial file on the card, FUSE exFAT", TOnCard::KilledRun},
      {"a run writing on the card now, FUSE exFAT", TOnCard::RunningNow},
  };
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=20 -c:v mpeg4 -q:v 2 " + longer));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Its cached attributes expire at once, as a share's do after a while.
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, Dir / ("hung" + std::to_string(int(c.what))),
                               "attr_timeout=0,entry_timeout=0");
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    const std::string onCard = card.Folder() + "/clip.avi";
    std::thread cardRun;
    std::atomic<bool> writing{false};
    if (c.what == TOnCard::KilledRun) {
      const pid_t killed = fork();
      if (killed == 0) {
        std::string name;
        int lock = -1;
        bool locked = false;
        _exit(CreatePartialFile(onCard, name, lock, locked) == 0 ? 0 : 1);
      }
      int status = 0;
      waitpid(killed, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      cardRun = std::thread([&] { partialfiletest::ConvertTo(longer, onCard, false, [&](int) { writing = true; }); });
      ASSERT_TRUE(testsupport::Await([&] { return writing.load(); }));
    }
    ASSERT_TRUE(card.Hang());
    std::atomic<bool> converted{false};
    const std::string out = Dir / ("beside" + std::to_string(int(c.what)));
    std::filesystem::create_directories(out);
    std::thread run([&] {
      auto t = partialfiletest::ConvertTo(Input, out + "/clip.avi", false);
      converted = t->Finished();
    });
    // Converted while the card still does not answer.
    EXPECT_TRUE(testsupport::Await([&] { return converted.load(); }));
    card.Resume();
    run.join();
    if (cardRun.joinable()) cardRun.join();
    EXPECT_EQ(10, transcodetest::CountFrames(out + "/clip.avi", "v"));
  }
}

// The disk a run writes to stops answering while it converts: a stop that
// does not wait returns at once, and nothing is told while the disk does
// not answer. Once it answers, the run ends as its own calls did: stopped,
// no failure, what it wrote at the output's name, nothing else beside it.
TEST_F(KeptNameTest, AStopReturnsAtOnceAndARunOnADiskThatStoppedAnsweringEndsOnceItAnswers) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=30 -c:v mpeg4 -q:v 2 " + longer));
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, Dir.path().string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  AddTask(longer, card.Folder() + "/long.avi", false);
  std::atomic<bool> hanging{false}, hung{false};
  Vcl.OnProgress = [&](rtl::TObject*, PProgressInfo AInfo) {
    if (AInfo && AInfo->CurrentSize > 256 * 1024 && !hanging.exchange(true)) hung = card.Hang();
  };
  Vcl.Start(1);
  ASSERT_TRUE(testsupport::Await([&] { return hung.load(); }));
  Vcl.Stop(false);
  Vcl.Stop(false);
  // Returned while the card still does not answer: nothing told yet.
  EXPECT_FALSE(Ended());
  card.Resume();
  ASSERT_TRUE(testsupport::Await([&] { return Ended(); }));
  const TTerminateInfo end = Ends[0];
  EXPECT_FALSE(end.Exception) << rtl::U8(end.ExceptionMsg);
  EXPECT_FALSE(end.Finished);
  EXPECT_TRUE(end.Failure.KeptFile.empty()) << rtl::U8(end.Failure.KeptFile);
  ASSERT_TRUE(testsupport::Await([&] { return Vcl.Task(0)->RunThreadGone(); }));
  Vcl.ClearTasks();
  EXPECT_EQ(std::set<std::string>{"long.avi"}, Names(card.Folder()));
  const int frames = transcodetest::CountFrames(card.Folder() + "/long.avi", "v");
  EXPECT_TRUE(frames > 0 && frames < 750) << frames;
}

// A card that stops answering as the final write-out begins (its one sync,
// its FUSE daemon stopped until the test lets it go), for a finished output
// and for one stopped while converting: a stop that does not wait, and a
// second one (as a closing window asks), return while the card still does
// not answer, and nothing is told meanwhile. Once the card answers, the run
// is told as it ended, its file at the output's name: the whole conversion
// told complete, or the stopped part told stopped; nothing else is in the
// folder.
TEST_F(KeptNameTest, AStopReturnsAtOnceWhileAWriteOutWaitsForItsCard) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* name;
    bool finished;  // stopped once the output is finished, not while converting
  } cases[] = {
      {"stopped while a finished output is written out, then closed", true},
      {"stopped while converting, its file then written out, then closed", false},
  };
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=20 -c:v mpeg4 -q:v 2 " + longer));
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, Dir.path().string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vcl.ClearTasks();
    Ends.clear();
    QueueEnded = false;
    const std::string folder = card.Folder() + "/out" + std::to_string(&c - cases);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string target = folder + "/long.avi";
    AddTask(longer, target, false);
    const int syncsBefore = SlowSyncs.load();
    std::atomic<bool> writing{false};
    Vcl.OnProgress = [&](rtl::TObject*, PProgressInfo AInfo) {
      if (!AInfo) return;
      if (c.finished && AInfo->FileIndex < 0) SlowSyncCard = &card;
      if (!c.finished && AInfo->FileIndex >= 0 && AInfo->CurrentSize > 256 * 1024 && !writing.exchange(true))
        SlowSyncCard = &card;
    };
    Vcl.Start(1);
    if (!c.finished) {
      ASSERT_TRUE(testsupport::Await([&] { return writing.load(); }));
      Vcl.Stop(false);
    }
    ASSERT_TRUE(testsupport::Await([&] { return SlowSyncs.load() > syncsBefore; }));
    Vcl.Stop(false);
    Vcl.Stop(false);
    EXPECT_FALSE(Ended()) << "told while its card did not answer";
    card.Resume();
    ASSERT_TRUE(testsupport::Await([&] { return Ended(); }));
    const TTerminateInfo end = Ends[0];
    EXPECT_FALSE(end.Exception) << rtl::U8(end.ExceptionMsg);
    EXPECT_EQ(c.finished, end.Finished);
    EXPECT_TRUE(end.Failure.KeptFile.empty()) << rtl::U8(end.Failure.KeptFile);
    ASSERT_TRUE(testsupport::Await([&] { return Vcl.Task(0)->RunThreadGone(); }));
    Vcl.ClearTasks();
    EXPECT_EQ(std::set<std::string>{"long.avi"}, Names(folder));
    const int frames = transcodetest::CountFrames(target, "v");
    if (c.finished)
      EXPECT_EQ(500, frames);
    else
      EXPECT_TRUE(frames > 0 && frames < 500) << frames;
    Vcl.OnProgress = nullptr;
  }
}

// A stick that takes seconds to write out a finished output (its final sync,
// made slow by a card that does not answer until the test lets it): the sync
// is no hang. A stop at that point, and a second one (as a closing window
// asks), wait for it, however long it takes: the run is told complete, its
// file at the output's name, whole. A stop while converting, whose file is
// then written out slowly, is told as stopped, its shorter file at the
// output's name. Nothing else is left in the folder.
TEST_F(KeptNameTest, AStopWaitsForAFinishedOutputToBeWrittenOut) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* name;
    bool finished;  // stopped once the output is finished, not while converting
  } cases[] = {
      {"stopped while a finished output is written out, then closed", true},
      {"stopped while converting, its file written out slowly, then closed", false},
  };
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=20 -c:v mpeg4 -q:v 2 " + longer));
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, Dir.path().string());
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vcl.ClearTasks();
    Ends.clear();
    QueueEnded = false;
    const std::string folder = card.Folder() + "/out" + std::to_string(&c - cases);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const std::string target = folder + "/long.avi";
    AddTask(longer, target, false);
    const int syncsBefore = SlowSyncs.load();
    std::atomic<bool> writing{false};
    Vcl.OnProgress = [&](rtl::TObject*, PProgressInfo AInfo) {
      if (!AInfo) return;
      if (c.finished && AInfo->FileIndex < 0) SlowSyncCard = &card;
      if (!c.finished && AInfo->FileIndex >= 0 && AInfo->CurrentSize > 256 * 1024 && !writing.exchange(true))
        SlowSyncCard = &card;
    };
    Vcl.Start(1);
    std::atomic<int> stops{0};
    std::thread stopper, closer;
    if (!c.finished) {
      ASSERT_TRUE(testsupport::Await([&] { return writing.load(); }));
      stopper = std::thread([&] {
        Vcl.Stop(true);
        ++stops;
      });
    }
    ASSERT_TRUE(testsupport::Await([&] { return SlowSyncs.load() > syncsBefore; }));
    if (c.finished)
      stopper = std::thread([&] {
        Vcl.Stop(true);
        ++stops;
      });
    // Longer than any call of a healthy disk takes while converting.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    closer = std::thread([&] {
      Vcl.Stop(true);
      ++stops;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Still writing out: nothing is told yet.
    EXPECT_FALSE(Ended());
    card.Resume();
    stopper.join();
    closer.join();
    ASSERT_TRUE(testsupport::Await([&] { return Ended(); }));
    const TTerminateInfo end = Ends[0];
    EXPECT_FALSE(end.Exception) << rtl::U8(end.ExceptionMsg);
    EXPECT_EQ(c.finished, end.Finished);
    EXPECT_TRUE(end.Failure.KeptFile.empty()) << rtl::U8(end.Failure.KeptFile);
    EXPECT_EQ(std::set<std::string>{"long.avi"}, Names(folder));
    const int frames = transcodetest::CountFrames(target, "v");
    if (c.finished)
      EXPECT_EQ(500, frames);
    else
      EXPECT_TRUE(frames > 0 && frames < 500) << frames;
    Vcl.OnProgress = nullptr;
  }
}

// The program's state and runtime folders on a disk that stops answering (a
// home on a network share): a run converts, a stop ends it, and a second
// stop and the list's clearing (as a closing window asks) return, all while
// that disk still does not answer. The run's own file is where it was told.
TEST_F(KeptNameTest, AStateFolderThatStopsAnsweringHoldsUpNoStopOrClose) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=640x480:rate=25:duration=30 -c:v mpeg4 -q:v 2 " + longer));
  testsupport::FuseDisk home(testsupport::TFuseKind::ExFat, Dir.path().string());
  if (!home.Mounted()) GTEST_SKIP() << home.Why();
  SetStateFolders(home.Folder() + "/state", home.Folder() + "/run");
  ASSERT_TRUE(home.Hang());
  const std::string out = Dir / "out";
  ASSERT_TRUE(std::filesystem::create_directories(out));
  AddTask(longer, out + "/long.avi", false);
  std::atomic<bool> writing{false};
  Vcl.OnProgress = [&](rtl::TObject*, PProgressInfo AInfo) {
    if (AInfo && AInfo->FileIndex >= 0 && AInfo->CurrentSize > 256 * 1024) writing = true;
  };
  Vcl.Start(1);
  // Converting while the state folder does not answer.
  const bool converting = testsupport::Await([&] { return writing.load() || Ended(); });
  EXPECT_TRUE(converting && writing.load()) << "the run waited for the state folder";
  std::atomic<bool> closed{false};
  std::thread closing([&] {
    Vcl.Stop(true);
    Vcl.Stop(true);
    Vcl.ClearTasks();
    closed = true;
  });
  const bool done = testsupport::Await([&] { return closed.load(); });
  EXPECT_TRUE(done) << "the stop or the close waited for the state folder";
  home.Resume();
  closing.join();
  ASSERT_TRUE(testsupport::Await([&] { return Ended(); }));
  const TTerminateInfo end = Ends[0];
  EXPECT_FALSE(end.Exception) << rtl::U8(end.ExceptionMsg);
  EXPECT_FALSE(end.Finished);
  EXPECT_EQ(std::set<std::string>{"long.avi"}, Names(out));
  EXPECT_GT(transcodetest::CountFrames(out + "/long.avi", "v"), 0);
}

}  // namespace keptfiletest
