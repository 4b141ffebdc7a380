// The file an output is written to, under a visible name beside its target
// ("clip.avi.part"): its name fits wherever the target's fits, a run holds
// it locked, and no run removes or replaces a file it did not make itself
// (what killed runs left stays, visible, under names of their own); file
// systems without locks or with emulated ones convert, a run whose partial
// file was removed, replaced or moved under it fails and says where its work
// is, and names that are not UTF-8 are written byte for byte. With
// overwriting off nothing that has the name when a run ends is replaced; a
// finished file a run keeps is never taken later, even one that had to stay
// under its partial file's name; a stopped run never takes the place of a
// complete file; a source whose bytes changed while read fails its run, and
// its part is kept, playable, under a free name that says it is incomplete;
// names that fold alike are one name on every disk; a disk that fails under
// the output is told as such. Rows marked FUSE run on real exFAT and FAT
// cards mounted through FUSE (tests/support/FuseDisk.h), and skip where
// /dev/fuse cannot be used.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "engine/PartialFile.h"
#include "tests/engine/DiskFaults.h"
#include "tests/engine/PartialFileRun.h"
#include "tests/engine/TranscodeTestUtils.h"
#include "tests/support/FuseDisk.h"

using namespace engine;

namespace {

// How the flock below answers: as the system does, with LockError (a file
// system without locks answers ENOLCK, EINVAL, EOPNOTSUPP or ENOSYS; any
// other error is a lock that fails), as NFS's emulated locks do (refused on a
// descriptor open for reading only), or "held by another" once for a new
// partial file.
enum class TLocks { System, Error, Emulated, HeldOnce };
std::atomic<TLocks> Locks{TLocks::System};
std::atomic<int> LockError{ENOLCK};

}  // namespace

// Stands in for the system's flock in this program, the engine's calls
// included.
extern "C" int flock(int AFd, int AOperation) noexcept {
  static const auto system = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
  switch (Locks.load()) {
    case TLocks::System: break;
    case TLocks::Error: errno = LockError; return -1;
    case TLocks::Emulated:
      if ((AOperation & LOCK_EX) && (fcntl(AFd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        errno = EBADF;
        return -1;
      }
      break;
    case TLocks::HeldOnce:
      // The new partial file's lock, which a run asks on the descriptor it
      // writes with.
      if ((fcntl(AFd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
        Locks = TLocks::System;
        errno = EWOULDBLOCK;
        return -1;
      }
      break;
  }
  return system(AFd, AOperation);
}

// Reads of a file whose name holds ReadFailsIn fail with EIO once ReadFails
// is set, as a stick pulled out would (the engine reads names that are not
// ASCII through reads of its own).
std::atomic<bool> ReadFails{false};
constexpr const char* ReadFailsIn = "源";

extern "C" ssize_t read(int AFd, void* ABuffer, size_t ACount) {
  static const auto system = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
  if (ReadFails.load()) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0 && std::string(path, static_cast<size_t>(n)).find(ReadFailsIn) != std::string::npos) {
      errno = EIO;
      return -1;
    }
  }
  return system(AFd, ABuffer, ACount);
}

// What pathconf claims for the longest name (0: what the system says): the
// kernel's vfat and exFAT claim 1530 bytes, and take no more than 255.
std::atomic<long> ClaimedNameMax{0};

extern "C" long pathconf(const char* APath, int AName) noexcept {
  static const auto system = reinterpret_cast<long (*)(const char*, int)>(dlsym(RTLD_NEXT, "pathconf"));
  if (AName == _PC_NAME_MAX && ClaimedNameMax.load() > 0) return ClaimedNameMax.load();
  return system(APath, AName);
}

// A disk that fails the moment a finished file is to take its name
// (tests/engine/DiskFaults.h).
std::atomic<int> DiskFailsAtRename{0};
std::atomic<bool> DiskFailing{false};
char FailingDiskFolder[4096] = {};
char FailingDiskTrigger[4096] = {};
std::atomic<bool> DiskFailsAfterRename{false};

namespace {

bool OnFailingDisk(const char* APath) {
  return APath && FailingDiskFolder[0] && std::strncmp(APath, FailingDiskFolder, std::strlen(FailingDiskFolder)) == 0;
}

// Whether a call on APath meets the failed disk: errno set.
bool DiskFailsFor(const char* APath) {
  if (!DiskFailing.load() || FailingDiskTrigger[0] || !OnFailingDisk(APath)) return false;
  errno = DiskFailsAtRename.load();
  return true;
}

// A rename of a partial file on the disk: the moment it fails, for the stand-in
// or for real (the kernel told of an error turns an ext4 disk read-only).
bool DiskFailsAtThisRename(const char* AFrom) {
  if (DiskFailsAtRename.load() == 0 || DiskFailing.load() || !OnFailingDisk(AFrom)) return false;
  if (DiskFailsAfterRename.load() && !FailingDiskTrigger[0]) return false;
  const std::string name = std::filesystem::path(AFrom).filename().string();
  if (!IsPartialFileName(name)) return false;
  DiskFailing = true;
  if (FailingDiskTrigger[0]) {
    if (FILE* f = std::fopen(FailingDiskTrigger, "w")) {
      std::fputs("1", f);
      std::fclose(f);
    }
  }
  return true;
}

// A rename of a partial file the disk has just made: the moment the disk
// fails for real, where it is to.
int DiskFailsAfterThisRename(int AResult, const char* AFrom) {
  if (AResult == 0 && !FailingDiskTrigger[0] && DiskFailsAtRename.load() != 0 && OnFailingDisk(AFrom) &&
      IsPartialFileName(std::filesystem::path(AFrom).filename().string()) && DiskFailsAfterRename.exchange(false)) {
    DiskFailing = true;
    errno = DiskFailsAtRename.load();
    return -1;
  }
  if (AResult != 0 || !FailingDiskTrigger[0] || !OnFailingDisk(AFrom) ||
      !IsPartialFileName(std::filesystem::path(AFrom).filename().string()) || !DiskFailsAfterRename.exchange(false))
    return AResult;
  if (FILE* f = std::fopen(FailingDiskTrigger, "w")) {
    std::fputs("1", f);
    std::fclose(f);
  }
  return AResult;
}

}  // namespace

// A folder whose file system refuses names with RefusedCharacter in them, as
// FAT and exFAT refuse "?" (with EINVAL, or as if the folder were missing):
// the engine's own creations of such names fail with RefusedError.
std::atomic<char> RefusedCharacter{0};
std::atomic<int> RefusedError{EINVAL};

extern "C" int open(const char* APath, int AFlags, ...) {
  va_list args;
  va_start(args, AFlags);
  const mode_t mode = (AFlags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
  va_end(args);
  static const auto system = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
  const char c = RefusedCharacter.load();
  if (c && (AFlags & O_CREAT) && std::strchr(std::filesystem::path(APath).filename().c_str(), c)) {
    errno = RefusedError.load();
    return -1;
  }
  // A full disk still opens what it has for writing; it makes nothing new.
  if ((AFlags & (O_CREAT | O_ACCMODE | O_TRUNC)) && DiskFailsFor(APath) &&
      (errno != ENOSPC || ((AFlags & O_CREAT) && access(APath, F_OK) != 0)))
    return -1;
  return system(APath, AFlags, mode);
}

// The same entry under its large-file name.
extern "C" int open64(const char* APath, int AFlags, ...) __attribute__((alias("open")));

// A disk that fails under the output (a stick pulled out, a share gone):
// while OutputDeviceError is set, writes to the partial files of the "out"
// folder fail with it, and their removal too (a full disk lets that be).
std::atomic<int> OutputDeviceError{0};

namespace {
bool OnFailedDevice(const std::string& APath) {
  return OutputDeviceError.load() != 0 && APath.find("/out/") != std::string::npos && APath.ends_with(".part");
}
}  // namespace

// The disk quite gone (a stick pulled out): while DeviceGone is set, even
// looking at those partial files by name, or renaming them, fails with that
// error; what is open stays open.
std::atomic<bool> DeviceGone{false};

namespace {
bool LookupFails(const char* APath) {
  if (!DeviceGone.load() || !APath || !OnFailedDevice(APath)) return false;
  errno = OutputDeviceError.load();
  return true;
}
}  // namespace

extern "C" int stat(const char* APath, struct stat* ABuf) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*, struct stat*)>(dlsym(RTLD_NEXT, "stat"));
  return LookupFails(APath) ? -1 : system(APath, ABuf);
}

extern "C" int lstat(const char* APath, struct stat* ABuf) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*, struct stat*)>(dlsym(RTLD_NEXT, "lstat"));
  return LookupFails(APath) ? -1 : system(APath, ABuf);
}

// A folder that can no longer be written to (a stick remounted read-only, a
// share whose rights changed): while FolderLocked is set, no name in a
// folder whose path holds LockedFolder can be given or taken (as root,
// which the tests may run as, the permission bits do not stop anything).
std::atomic<bool> FolderLocked{false};
constexpr const char* LockedFolder = "/out";

namespace {
bool InLockedFolder(const char* APath) {
  return FolderLocked.load() && APath && std::string(APath).find(LockedFolder) != std::string::npos;
}
}  // namespace

extern "C" int rename(const char* AFrom, const char* ATo) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  if (InLockedFolder(AFrom) || InLockedFolder(ATo)) {
    errno = EACCES;
    return -1;
  }
  DiskFailsAtThisRename(AFrom);
  if (DiskFailsFor(AFrom) || DiskFailsFor(ATo)) return -1;
  return DiskFailsAfterThisRename(system(AFrom, ATo), AFrom);
}

extern "C" int renameat2(int AFromDir, const char* AFrom, int AToDir, const char* ATo, unsigned AFlags) noexcept {
  static const auto system =
      reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(dlsym(RTLD_NEXT, "renameat2"));
  if (InLockedFolder(AFrom) || InLockedFolder(ATo)) {
    errno = EACCES;
    return -1;
  }
  if (LookupFails(AFrom)) return -1;
  DiskFailsAtThisRename(AFrom);
  if (DiskFailsFor(AFrom) || DiskFailsFor(ATo)) return -1;
  return DiskFailsAfterThisRename(system(AFromDir, AFrom, AToDir, ATo, AFlags), AFrom);
}

extern "C" int link(const char* AFrom, const char* ATo) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "link"));
  if (InLockedFolder(AFrom) || InLockedFolder(ATo)) {
    errno = EACCES;
    return -1;
  }
  DiskFailsAtThisRename(AFrom);
  if (DiskFailsFor(AFrom) || DiskFailsFor(ATo)) return -1;
  return system(AFrom, ATo);
}

extern "C" ssize_t write(int AFd, const void* ABuffer, size_t ACount) {
  static const auto system = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  if (DiskFailing.load() && !FailingDiskTrigger[0]) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = 0;
      if (DiskFailsFor(path)) return -1;
    }
  }
  if (OutputDeviceError.load() != 0) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0 && OnFailedDevice(std::string(path, static_cast<size_t>(n)))) {
      errno = OutputDeviceError.load();
      return -1;
    }
  }
  return system(AFd, ABuffer, ACount);
}

extern "C" int remove(const char* APath) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "remove"));
  if (APath && OnFailedDevice(APath) && OutputDeviceError.load() != ENOSPC) {
    errno = OutputDeviceError.load();
    return -1;
  }
  if (DiskFailsFor(APath) && errno != ENOSPC) return -1;
  return system(APath);
}

extern "C" int unlink(const char* APath) noexcept {
  static const auto system = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "unlink"));
  if (DiskFailsFor(APath) && errno != ENOSPC) return -1;
  return system(APath);
}

namespace {

std::string Repeat(const std::string& AText, int ACount) {
  std::string s;
  for (int i = 0; i < ACount; ++i) s += AText;
  return s;
}

std::set<std::string> Names(const std::string& AFolder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(AFolder)) names.insert(e.path().filename().string());
  return names;
}

// Writes ABytes over the file APath from its start, as a program that
// rewrites a file in place does (without truncating it first, which FUSE
// FAT refuses).
void WriteInPlace(const std::string& APath, const std::string& ABytes) {
  const int fd = ::open(APath.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0) << APath;
  ASSERT_EQ(static_cast<ssize_t>(ABytes.size()), ::write(fd, ABytes.data(), ABytes.size()));
  close(fd);
}

// What a run that was killed leaves of ATarget: the partial file it created
// (through the program's own call), holding AContent, in a child process
// that then ends without putting it away. Its path.
std::string LeaveAsKilledRun(const std::string& ATarget, const std::string& AContent) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string name;
    int lock = -1;
    bool locked = false;
    if (CreatePartialFile(ATarget, name, lock, locked) != 0) _exit(1);
    if (::write(lock, AContent.data(), AContent.size()) != static_cast<ssize_t>(AContent.size())) _exit(2);
    if (::write(fds[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(3);
    _exit(0);  // killed: nothing put away
  }
  close(fds[1]);
  std::string name;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) name.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? name : std::string();
}

// The partial file's name is the target's and ".part", numbered where that
// is taken, cut on a character boundary to fit the folder's limit.
TEST(PartialFileTest, NamesFitWhereTheTargetsFit) {
  const struct {
    std::string Target;
    unsigned Number;
    std::string Name;
  } cases[] = {
      {"clip.mp4", 0, "clip.mp4.part"},
      {"clip.mp4", 1, "clip.mp4.1.part"},
      {"clip.mp4", 12, "clip.mp4.12.part"},
      {Repeat("a", 250), 0, Repeat("a", 250) + ".part"},
      {Repeat("a", 251), 0, Repeat("a", 250) + ".part"},
      {Repeat("a", 255), 3, Repeat("a", 248) + ".3.part"},
      // Never half a character: 84 three-byte characters are 252 bytes.
      {Repeat("视", 84), 0, Repeat("视", 83) + ".part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Target.size());
    const std::string name = PartialFileName(c.Target, c.Number, 255);
    EXPECT_EQ(c.Name, name);
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(IsPartialFileName(name)) << name;
    EXPECT_NE('.', name[0]) << name;
  }
  for (const char* other : {"clip.mp4", ".part", "clip.mp4.parts", "clip.part.mp4"})
    EXPECT_FALSE(IsPartialFileName(other)) << other;
}

// A run writes a new file under the first free visible name and holds it;
// no run ever removes or replaces a file it did not make: ten runs killed
// one after the other leave ten files, each under its own visible name
// with what it wrote, beside whatever else the folder holds, and a new run
// converts beside them.
TEST(PartialFileTest, KilledRunsLeaveVisibleFilesThatNoRunRemoves) {
  enginetest::TempDir dir;
  const std::string target = dir / "clip.mp4";
  // The user's own files, one of a partial file's name.
  const std::set<std::string> users = {"clip.mp4", "clip.mp4.part.txt", "other.mp4.part", "clip.mp4.3.part"};
  for (const std::string& n : users) enginetest::WriteFile(dir / n, "the user's " + n);
  std::map<std::string, std::string> killed;
  for (int i = 0; i < 10; ++i) {
    const std::string content = "killed run " + std::to_string(i);
    const std::string left = LeaveAsKilledRun(target, content);
    ASSERT_FALSE(left.empty());
    killed[std::filesystem::path(left).filename().string()] = content;
  }
  std::set<std::string> expected = users;
  for (const auto& [name, content] : killed) expected.insert(name);
  EXPECT_EQ(10u, killed.size());
  EXPECT_TRUE(killed.count("clip.mp4.part"));
  EXPECT_TRUE(killed.count("clip.mp4.10.part"));
  EXPECT_FALSE(killed.count("clip.mp4.3.part"));
  EXPECT_EQ(expected, Names(dir.path().string()));

  std::string live;
  int lock = -1;
  bool locked = false;
  ASSERT_EQ(0, CreatePartialFile(target, live, lock, locked));
  ASSERT_GE(lock, 0);
  EXPECT_TRUE(locked);
  EXPECT_EQ(dir / "clip.mp4.11.part", live);
  // The live file marks its target as being written; nothing else does.
  EXPECT_TRUE(PartialFileHeld(target));
  EXPECT_FALSE(PartialFileHeld(dir / "other.mp4"));
  EXPECT_FALSE(PartialFileHeld(dir / "clip.mp"));
  close(lock);
  EXPECT_FALSE(PartialFileHeld(target));
  std::filesystem::remove(live);

  // Nothing is hidden, and every file holds what its run or its user put.
  for (const std::string& n : Names(dir.path().string())) {
    EXPECT_NE('.', n[0]) << n;
    EXPECT_EQ(killed.count(n) ? killed[n] : "the user's " + n, enginetest::ReadFile(dir / n)) << n;
  }
}

class PartialFileRunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enginetest::LoadSystemSet(TranscoderLibraries);
    GetFFLogger()->SetTriggerEventInMainThread(false);
  }
  void SetUp() override {
    Input = Dir / "in.mkv";
    ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=0.4 -c:v mpeg4 " + Input));
    ASSERT_EQ(0, mkdir((Dir / "out").c_str(), 0755));
  }
  // Converts the input to AOutput, with AOnReport called at every progress
  // report (after each packet); the transcoder after its run.
  std::unique_ptr<TCustomFFmpeg> Run(const std::string& AOutput,
                                     const std::function<void(int AFileIndex)>& AOnReport = nullptr,
                                     const std::string& AInput = {}) {
    return partialfiletest::ConvertTo(AInput.empty() ? Input : AInput, AOutput, KeepExisting, AOnReport);
  }
  // Converts the input to AOutput; whether the run finished.
  bool Convert(const std::string& AOutput) {
    auto t = Run(AOutput);
    if (!t->Finished()) ADD_FAILURE() << rtl::U8(t->FatalMessage());
    return t->Finished();
  }
  void TearDown() override {
    Cards.clear();
  }
  // A fresh empty folder to write outputs to: "out" on this disk (ext4 or
  // whatever the test's temporary folder is on) for ADisk "", or on a FUSE
  // card ("exfat", "fat"), mounted the first time it is asked for; empty
  // where the card cannot be had (the reason is kept for SkipWhereNoCard).
  std::string OutFolderOn(const std::string& ADisk) {
    std::string folder;
    if (ADisk.empty()) {
      folder = Dir / "out";
    } else {
      auto& card = Cards[ADisk];
      if (!card)
        card = std::make_unique<testsupport::FuseDisk>(
            ADisk == "exfat" ? testsupport::TFuseKind::ExFat : testsupport::TFuseKind::Fat, Dir.path().string());
      if (!card->Mounted()) {
        NoCard = card->Why();
        return {};
      }
      folder = card->Folder() + "/out";
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    return folder;
  }
  // The rows on a card that could not be had did not run: told as a skip
  // (after the rows that did run), with the reason.
  void SkipWhereNoCard() {
    if (!NoCard.empty()) GTEST_SKIP() << NoCard;
  }
  enginetest::TempDir Dir;
  // After Dir: unmounted before it is removed.
  std::map<std::string, std::unique_ptr<testsupport::FuseDisk>> Cards;
  std::string NoCard;
  std::string Input;
  bool KeepExisting = false;  // overwriting off
};

// Also where the folder claims longer names than it takes.
TEST_F(PartialFileRunTest, TargetNamesUpToTheLimitConvert) {
  for (const long claimed : {0L, 1530L}) {
    ClaimedNameMax = claimed;
    for (const std::string& name : {Repeat("b", 246) + ".avi", Repeat("视", 82) + ".avi", Repeat("c", 251) + ".avi"}) {
      SCOPED_TRACE(std::to_string(claimed) + " " + std::to_string(name.size()));
      const std::string target = Dir / ("out/" + name);
      ASSERT_TRUE(Convert(target));
      EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
      EXPECT_EQ(std::set<std::string>{name}, Names(Dir / "out"));
      std::filesystem::remove(target);
    }
  }
  ClaimedNameMax = 0;
}

// Where the folder's file system keeps no locks (whatever flock answers for
// it), or emulates them, a conversion still works and leaves nothing behind
// it; what a killed run left stays as it is. A lock that fails names the
// lock, not the input.
TEST_F(PartialFileRunTest, FileSystemsWithoutOrWithEmulatedLocksConvert) {
  const struct {
    const char* name;
    TLocks locks;
    int error;
    bool finished;
    const char* logged;  // a line of the log that says how the output was written
  } cases[] = {
      {"no locks (ENOLCK)", TLocks::Error, ENOLCK, true, "keeps no file locks: its output is written without one"},
      {"no locks (EINVAL)", TLocks::Error, EINVAL, true, "keeps no file locks: its output is written without one"},
      {"no locks (EOPNOTSUPP)", TLocks::Error, EOPNOTSUPP, true,
       "keeps no file locks: its output is written without one"},
      {"no locks (ENOSYS)", TLocks::Error, ENOSYS, true, "keeps no file locks: its output is written without one"},
      {"emulated locks", TLocks::Emulated, 0, true, nullptr},
      {"the first file held by another start", TLocks::HeldOnce, 0, true, nullptr},
      {"locks that fail (EIO)", TLocks::Error, EIO, false, nullptr},
  };
  std::vector<std::string> log;
  GetFFLogger()->SetOnLog(
      [&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& AText) { log.push_back(rtl::U8(AText)); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string target = Dir / "out/clip.avi";
    std::filesystem::remove(target);
    // Left by a killed run: it stays, locks or not.
    const std::string leftover =
        std::filesystem::path(LeaveAsKilledRun(target, "what a killed run wrote")).filename().string();
    ASSERT_FALSE(leftover.empty());
    LockError = c.error;
    Locks = c.locks;
    auto t = Run(target);
    Locks = TLocks::System;
    EXPECT_EQ(c.finished, t->Finished()) << rtl::U8(t->FatalMessage());
    std::set<std::string> expected = {leftover};
    if (c.finished) expected.insert("clip.avi");
    EXPECT_EQ(expected, Names(Dir / "out"));
    if (c.finished)
      EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
    else
      EXPECT_EQ(target + ": cannot lock the file it is written to: I/O error", rtl::U8(t->FatalMessage()));
    EXPECT_EQ(c.finished ? rfNone : rfCannotLock, t->FailureReport().Reason);
    bool said = false;
    for (const std::string& l : log) said = said || (c.logged && l.find(c.logged) != std::string::npos);
    EXPECT_EQ(c.logged != nullptr, said);
    std::filesystem::remove(Dir / ("out/" + leftover));
  }
  GetFFLogger()->SetOnLog(nullptr);
}

// The partial file's name no longer leads to the run's file at its end: it
// was removed (a cleaner, another machine through a share), a stranger's file
// was put in its place, or the folder was renamed away. The run fails, the
// target is as it was, there or not, a stranger's file is left alone, and the
// message says whether the finished work was removed or where it is kept.
TEST_F(PartialFileRunTest, APartialFileThatNoLongerLeadsToTheRunsFileFailsTheRun) {
  enum class THow { Removed, Replaced, FolderMoved };
  const struct {
    const char* name;
    THow how;
    bool targetStood;
  } cases[] = {
      {"removed, no target", THow::Removed, false},
      {"removed, a target stood", THow::Removed, true},
      {"a stranger's file in its place, no target", THow::Replaced, false},
      {"a stranger's file in its place, a target stood", THow::Replaced, true},
      {"the folder renamed away", THow::FolderMoved, false},
  };
  const std::string stranger = "a stranger's file";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Dir / "out");
    std::filesystem::remove_all(Dir / "moved");
    ASSERT_TRUE(std::filesystem::create_directory(Dir / "out"));
    const std::string target = Dir / "out/clip.avi";
    if (c.targetStood) enginetest::WriteFile(target, "the user's own file");
    std::string hidden;
    auto t = Run(target, [&](int AFileIndex) {
      if (AFileIndex < 0 || !hidden.empty()) return;
      for (const std::string& n : Names(Dir / "out"))
        if (IsPartialFileName(n)) hidden = n;
      if (hidden.empty()) return;
      switch (c.how) {
        case THow::Removed: std::filesystem::remove(Dir / ("out/" + hidden)); break;
        case THow::Replaced:
          enginetest::WriteFile(Dir / "out/stranger.tmp", stranger);
          std::filesystem::rename(Dir / "out/stranger.tmp", Dir / ("out/" + hidden));
          break;
        case THow::FolderMoved: std::filesystem::rename(Dir / "out", Dir / "moved"); break;
      }
    });
    ASSERT_FALSE(hidden.empty());
    EXPECT_FALSE(t->Finished());
    EXPECT_TRUE(t->FatalException());
    std::set<std::string> expected;
    if (c.targetStood) expected.insert("clip.avi");
    if (c.how == THow::Replaced) expected.insert(hidden);
    if (c.how == THow::FolderMoved) {
      EXPECT_FALSE(std::filesystem::exists(Dir / "out"));
      // Kept where it went, under a visible name that no clean-up takes.
      EXPECT_EQ(target + ": the output was moved away while it was being written; the finished file is kept as '" +
                    Dir / "moved/clip_1.avi" + "'",
                rtl::U8(t->FatalMessage()));
      EXPECT_EQ(rfOutputMovedAway, t->FailureReport().Reason);
      EXPECT_EQ(Dir / "moved/clip_1.avi", rtl::U8(t->FailureReport().KeptFile));
      EXPECT_EQ(std::set<std::string>{"clip_1.avi"}, Names(Dir / "moved"));
      EXPECT_EQ(10, transcodetest::CountFrames(Dir / "moved/clip_1.avi", "v"));
      continue;
    }
    EXPECT_EQ(target + ": the output was removed while it was being written", rtl::U8(t->FatalMessage()));
    EXPECT_EQ(rfOutputRemoved, t->FailureReport().Reason);
    EXPECT_TRUE(t->FailureReport().KeptFile.empty());
    EXPECT_EQ(expected, Names(Dir / "out"));
    if (c.targetStood) {
      EXPECT_EQ("the user's own file", enginetest::ReadFile(target));
    }
    if (c.how == THow::Replaced) {
      EXPECT_EQ(stranger, enginetest::ReadFile(Dir / ("out/" + hidden)));
    }
  }
}

// The finished output cannot take the target's name (a folder was put
// there meanwhile): the run fails, the finished file is kept under the next
// free visible name, and the message says so. No later run to that name
// takes it, and it converts as an input like any file.
TEST_F(PartialFileRunTest, AFinishedOutputThatCannotTakeItsNameIsKeptAndSaysWhere) {
  const std::string target = Dir / "out/clip.avi";
  const std::string kept = Dir / "out/clip_1.avi";
  bool blocked = false;
  auto t = Run(target, [&](int AFileIndex) {
    if (AFileIndex < 0 || blocked) return;
    blocked = std::filesystem::create_directory(target);
    enginetest::WriteFile(target + "/inside", "x");
  });
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(t->Finished());
  EXPECT_EQ((std::set<std::string>{"clip.avi", "clip_1.avi"}), Names(Dir / "out"));
  EXPECT_EQ(target + ": Is a directory; the finished file is kept as '" + kept + "'", rtl::U8(t->FatalMessage()));
  const TFailureReport report = t->FailureReport();
  EXPECT_EQ(rfOutputNotRenamed, report.Reason);
  EXPECT_EQ(EISDIR, report.SystemError);
  EXPECT_EQ(kept, rtl::U8(report.KeptFile));
  EXPECT_EQ(10, transcodetest::CountFrames(kept, "v"));

  // The user clears the way and converts the same source again.
  std::filesystem::remove_all(target);
  ASSERT_TRUE(Convert(target));
  EXPECT_EQ((std::set<std::string>{"clip.avi", "clip_1.avi"}), Names(Dir / "out"));
  EXPECT_EQ(10, transcodetest::CountFrames(kept, "v"));
  // And rescues the kept file by converting it.
  std::filesystem::remove(target);
  auto again = Run(target, nullptr, kept);
  EXPECT_TRUE(again->Finished()) << rtl::U8(again->FatalMessage());
  EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
  EXPECT_EQ(10, transcodetest::CountFrames(kept, "v"));
}

// A file of a partial file's name that a task reads (kept by a run given
// up, or left by a killed one, and queued to rescue it; or an older
// version's hidden one) is its input: converting it to its own target
// leaves it as it is, and the run writes under the next free name.
TEST_F(PartialFileRunTest, APartialFileQueuedAsAnInputIsLeftAsItIs) {
  for (const char* name : {"clip.avi.part", ".clip.avi.a712bd.part"}) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(Dir / "out");
    std::filesystem::create_directory(Dir / "out");
    const std::string queued = Dir / ("out/" + std::string(name));
    std::filesystem::copy_file(Input, queued);
    auto t = Run(Dir / "out/clip.avi", nullptr, queued);
    EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    EXPECT_EQ((std::set<std::string>{"clip.avi", name}), Names(Dir / "out"));
    EXPECT_EQ(10, transcodetest::CountFrames(queued, "v"));
  }
}

// A file comes to the target's name while the run writes (another window's
// conversion, a copy): with overwriting off it stays byte for byte and the
// finished file is kept under the next free name, the run saying so; with
// overwriting on it is replaced, and its permissions stay.
TEST_F(PartialFileRunTest, AFileThatComesToTheNameDuringTheRun) {
  const struct {
    const char* name;
    bool keepExisting;
  } cases[] = {{"overwriting off", true}, {"overwriting on", false}};
  const std::string mine = "the user's own file, there before the run ended";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Dir / "out");
    ASSERT_TRUE(std::filesystem::create_directory(Dir / "out"));
    const std::string target = Dir / "out/clip.avi";
    KeepExisting = c.keepExisting;
    bool came = false;
    auto t = Run(target, [&](int AFileIndex) {
      if (AFileIndex < 0 || came) return;
      enginetest::WriteFile(target, mine);
      came = chmod(target.c_str(), 0600) == 0;
    });
    ASSERT_TRUE(came);
    struct stat st {};
    if (c.keepExisting) {
      EXPECT_FALSE(t->Finished());
      EXPECT_EQ(target + ": another file took its name while the output was written; the finished file is kept as '" +
                    Dir / "out/clip_1.avi" + "'",
                rtl::U8(t->FatalMessage()));
      EXPECT_EQ(rfNameTaken, t->FailureReport().Reason);
      EXPECT_EQ(Dir / "out/clip_1.avi", rtl::U8(t->FailureReport().KeptFile));
      EXPECT_EQ((std::set<std::string>{"clip.avi", "clip_1.avi"}), Names(Dir / "out"));
      EXPECT_EQ(mine, enginetest::ReadFile(target));
      EXPECT_EQ(10, transcodetest::CountFrames(Dir / "out/clip_1.avi", "v"));
    } else {
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
      EXPECT_EQ(std::set<std::string>{"clip.avi"}, Names(Dir / "out"));
      EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
      ASSERT_EQ(0, stat(target.c_str(), &st));
      EXPECT_EQ(0600u, st.st_mode & 07777);
    }
  }
  KeepExisting = false;
}

// Two lists convert into one folder at once, overwriting off, both to the
// same name: the one that ends first has the name, the other's file is kept
// under the next; neither is lost.
TEST_F(PartialFileRunTest, TwoListsWritingOneNameKeepBothFiles) {
  KeepExisting = true;
  const std::string target = Dir / "out/clip.avi";
  const std::string shortInput = Dir / "short.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=0.2 -c:v mpeg4 " + shortInput));
  std::unique_ptr<TCustomFFmpeg> other;
  auto t = Run(target, [&](int AFileIndex) {
    if (AFileIndex < 0 || other) return;
    // The other window's list starts and ends while this one writes.
    other = Run(target, nullptr, shortInput);
  });
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->Finished()) << rtl::U8(other->FatalMessage());
  EXPECT_FALSE(t->Finished());
  EXPECT_EQ((std::set<std::string>{"clip.avi", "clip_1.avi"}), Names(Dir / "out"));
  EXPECT_EQ(5, transcodetest::CountFrames(target, "v"));
  EXPECT_EQ(10, transcodetest::CountFrames(Dir / "out/clip_1.avi", "v"));
}

// A source that cannot be read to its end, or gets shorter while it is read,
// fails its run with the reason; a damaged file that ends early on its own
// gives what it holds.
TEST_F(PartialFileRunTest, ASourceThatFailsOrShrinksWhileReadFailsTheRun) {
  enum class TWhat { ReadError, Shrinks, EndsEarly };
  const struct {
    const char* name;
    TWhat what;
    const char* message;  // empty: the run finishes
    TRunFailure reason;
  } cases[] = {
      {"a read error", TWhat::ReadError, "Error while reading input file #0: Input/output error", rfReadError},
      {"cut short while read", TWhat::Shrinks, "Input file #0 got shorter while it was read", rfSourceShrank},
      {"cut short before", TWhat::EndsEarly, "", rfNone},
  };
  const std::string source = Dir / "源.mkv";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(enginetest::RunFFmpeg("-y -f lavfi -i testsrc=size=320x240:rate=25:duration=8 -c:v mpeg4 -q:v 2 " +
                                      source));
    const auto size = std::filesystem::file_size(source);
    if (c.what == TWhat::EndsEarly) std::filesystem::resize_file(source, size / 3);
    const std::string target = OutFolderOn("") + "/clip.avi";
    bool done = false;
    auto t = Run(target, [&](int AFileIndex) {
      if (AFileIndex < 0 || done) return;
      done = true;
      if (c.what == TWhat::ReadError) ReadFails = true;
      if (c.what == TWhat::Shrinks) std::filesystem::resize_file(source, size / 3);
    }, source);
    ReadFails = false;
    if (*c.message) {
      EXPECT_FALSE(t->Finished());
      EXPECT_EQ(c.message, rtl::U8(t->FatalMessage()));
      EXPECT_EQ(c.reason, t->FailureReport().Reason);
      // Never a part under the output's name: ended so that it plays, it
      // is under a free one that says it is incomplete.
      EXPECT_FALSE(std::filesystem::exists(target));
      EXPECT_EQ(Dir / "out/clip.incomplete.avi", rtl::U8(t->FailureReport().KeptFile));
      EXPECT_GT(transcodetest::CountFrames(Dir / "out/clip.incomplete.avi", "v"), 0);
    } else {
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    }
  }
}


// A name the folder's file system does not take is told as such, whether it
// answers EINVAL or as if the folder were missing; nothing is left behind.
TEST_F(PartialFileRunTest, ANameTheFolderRefusesIsToldAsSuch) {
  for (const int error : {EINVAL, EILSEQ, ENOENT, EPERM}) {
    SCOPED_TRACE(error);
    const std::string target = Dir / "out/ep:1?.avi";
    RefusedError = error;
    RefusedCharacter = '?';
    auto t = Run(target);
    RefusedCharacter = 0;
    EXPECT_FALSE(t->Finished());
    EXPECT_EQ(target + ": the folder's file system refuses this file name", rtl::U8(t->FatalMessage()));
    EXPECT_EQ(rfNameRefused, t->FailureReport().Reason);
    EXPECT_TRUE(Names(Dir / "out").empty());
  }
  // A folder that is gone is no refused name.
  EXPECT_FALSE(NameRefused(Dir / "gone/a.avi", ENOENT));
  EXPECT_FALSE(NameRefused(Dir / "out/a.avi", ENOSPC));
  EXPECT_TRUE(Names(Dir / "out").empty());
}

// A system error met where the output is created or written is handed over
// as a reason with its error number, whichever step meets it: the run's
// creation of its file, a write during the run, the last flush.
TEST_F(PartialFileRunTest, SystemErrorsOnTheOutputAreHandedOverAsReasons) {
  const struct {
    const char* name;
    std::string target;
    std::function<void()> beforeRun;
    TRunFailure reason;
    int error;
  } cases[] = {
      {"written", Dir / "out/clip.avi", nullptr, rfNone, 0},
      {"a full disk", "/dev/full", nullptr, rfDiskFull, ENOSPC},
      {"the folder gone before the run", Dir / "gone/clip.avi",
       [this] { std::filesystem::remove_all(Dir / "gone"); }, rfFolderMissing, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Dir / "gone");
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    ASSERT_TRUE(t->OpenInputFile(rtl::S(Input))) << rtl::U8(t->LastErrMsg());
    t->ApplyOption(u"vcodec", u"mpeg4");
    t->ApplyOption(u"f", u"avi");
    ASSERT_EQ(1, t->OpenOutputFile(rtl::S(c.target), false)) << rtl::U8(t->LastErrMsg());
    if (c.beforeRun) c.beforeRun();
    t->StartConvert(false, rtl::tpNormal);
    const TFailureReport report = t->FailureReport();
    EXPECT_EQ(c.reason, report.Reason) << rtl::U8(t->FatalMessage());
    EXPECT_EQ(c.error, report.SystemError);
    EXPECT_TRUE(report.KeptFile.empty());
    EXPECT_EQ(c.reason == rfNone, t->Finished());
  }
}

// The disk's largest file is reached while the run writes (FAT32's 4 GB,
// stood in for by a limit on the size of the files this process writes):
// the run fails as such, and the target is not touched.
TEST_F(PartialFileRunTest, TheDisksLargestFileReachedFailsAsSuch) {
  const std::string target = Dir / "out/clip.avi";
  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  const auto oldSignal = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  auto t = Run(target);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(t->Finished());
  EXPECT_EQ(rfFileTooLarge, t->FailureReport().Reason) << rtl::U8(t->FatalMessage());
  EXPECT_EQ(EFBIG, t->FailureReport().SystemError);
  EXPECT_FALSE(std::filesystem::exists(target) && std::filesystem::file_size(target) > 4096);
}

// Names from old disks and shares are not UTF-8: each output lands under
// its own bytes, in a folder named the same way, and names that differ only
// in such bytes are two files.
TEST_F(PartialFileRunTest, NamesThatAreNotUtf8AreWrittenByteForByte) {
  const std::string folder = Dir / "out/\xca\xd3";
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::set<std::string> names = {"a\xff.avi", "a\xfe.avi", "\xca\xd3.avi"};
  for (const std::string& n : names) ASSERT_TRUE(Convert(folder + "/" + n)) << n;
  EXPECT_EQ(names, Names(folder));
  for (const std::string& n : names) EXPECT_EQ(10, transcodetest::CountFrames(folder + "/" + n, "v")) << n;
}

// Ten conversions killed while they write (kill -9, a crash, a power cut
// as far as the folder tells) leave ten files a user finds by name beside
// the output, each whole as far as it was written, and none hidden; the next
// conversion to that name removes none of them, nor the user's files.
TEST_F(PartialFileRunTest, KilledRunsLeaveVisibleFilesThatTheNextRunLeaves) {
  const std::string longer = Dir / "longer.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=20 -c:v mpeg4 " + longer));
  const std::string target = Dir / "out/clip.avi";
  enginetest::WriteFile(Dir / "out/clip.avi.txt", "the user's");
  for (int i = 0; i < 10; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      int reports = 0;
      partialfiletest::ConvertTo(longer, target, false, [&](int) {
        if (++reports == 200) raise(SIGKILL);
      });
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  std::map<std::string, std::uintmax_t> left;
  for (const std::string& n : Names(Dir / "out"))
    if (n != "clip.avi.txt") left[n] = std::filesystem::file_size(Dir / ("out/" + n));
  ASSERT_TRUE(Convert(target));
  std::set<std::string> expected = {"clip.avi", "clip.avi.txt"};
  for (const auto& [name, size] : left) {
    expected.insert(name);
    EXPECT_NE('.', name[0]) << name;
    EXPECT_TRUE(name.starts_with("clip.avi") && name.ends_with(".part")) << name;
    EXPECT_GT(size, 0u) << name;
    EXPECT_EQ(size, std::filesystem::file_size(Dir / ("out/" + name))) << name;
  }
  EXPECT_EQ(10u, left.size());
  EXPECT_EQ(expected, Names(Dir / "out"));
  EXPECT_EQ("the user's", enginetest::ReadFile(Dir / "out/clip.avi.txt"));
  EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
}

// The finished output can take neither its name nor any other (its folder
// could no longer be written to when the run ended): it stays under its
// partial file's visible name, which the message gives, and no later run to
// that target takes it or writes there; a folder that stays writable
// converts as ever.
TEST_F(PartialFileRunTest, AFileKeptUnderItsPartialNameIsNeverTakenByALaterRun) {
  const struct {
    const char* name;
    const char* disk;  // "": this one (ext4); or a FUSE card
    bool locked;       // the folder cannot be written to at the run's end
  } cases[] = {
      {"the folder writable", "", false},
      {"the folder read-only at the end", "", true},
      {"the folder writable, FUSE exFAT", "exfat", false},
      {"the folder read-only at the end, FUSE exFAT", "exfat", true},
      {"the folder read-only at the end, FUSE FAT", "fat", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = OutFolderOn(c.disk);
    if (folder.empty()) continue;
    const std::string target = folder + "/clip.avi";
    auto t = Run(target, [&](int AFileIndex) {
      if (AFileIndex < 0) return;
      FolderLocked = c.locked;
    });
    FolderLocked = false;
    if (!c.locked) {
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
      EXPECT_EQ(std::set<std::string>{"clip.avi"}, Names(folder));
      continue;
    }
    EXPECT_FALSE(t->Finished());
    const TFailureReport report = t->FailureReport();
    EXPECT_EQ(rfOutputNotRenamed, report.Reason);
    EXPECT_EQ(EACCES, report.SystemError);
    EXPECT_FALSE(report.KeptNumbered);
    const std::string kept = rtl::U8(report.KeptFile);
    const std::string keptName = std::filesystem::path(kept).filename().string();
    EXPECT_EQ("clip.avi.part", keptName);
    EXPECT_EQ(target + ": Permission denied; the finished file is kept as '" + kept + "'", rtl::U8(t->FatalMessage()));
    // Writable again: a killed run's file, then the next run to the same
    // name; both kept files stay as they are.
    const std::string killed = LeaveAsKilledRun(target, "what a killed run wrote");
    ASSERT_FALSE(killed.empty());
    ASSERT_TRUE(Convert(target));
    EXPECT_EQ((std::set<std::string>{"clip.avi", keptName, std::filesystem::path(killed).filename().string()}),
              Names(folder));
    EXPECT_EQ(10, transcodetest::CountFrames(kept, "v"));
    EXPECT_EQ("what a killed run wrote", enginetest::ReadFile(killed));
  }
  SkipWhereNoCard();
}

// Stopped by the user (or the window closing) while it writes: a complete
// file of an earlier run at its name, or a file that came there during the
// run, stays, and what was written goes under the next free name, handed
// over with the end as a stopped run's (no failure), in either naming mode
// (overwriting on, or off: automatic renaming); where nothing stood it takes
// the name, as before. A run that finishes replaces the earlier file; with
// overwriting off nothing is replaced either way.
TEST_F(PartialFileRunTest, AStoppedRunNeverTakesThePlaceOfACompleteFile) {
  const struct {
    const char* name;
    bool keepExisting;
    bool earlier;  // a complete file of an earlier run stands at the name
    bool stop;
    const char* atName;  // what the name holds after: "earlier", "run"
    const char* kept;    // the file the run's work went to, if not the name
    bool failed;
    bool during = false;  // the earlier file came to the name during the run
  } cases[] = {
      {"overwriting on, stopped, an earlier file", false, true, true, "earlier", "clip_1.avi", false},
      {"overwriting on, stopped, nothing stood", false, false, true, "run", "", false},
      {"overwriting on, finished, an earlier file", false, true, false, "run", "", false},
      {"overwriting off, stopped, an earlier file", true, true, true, "earlier", "clip_1.avi", false},
      {"overwriting off, stopped, a file came during the run", true, true, true, "earlier", "clip_1.avi", false, true},
      {"overwriting on, stopped, a file came during the run", false, true, true, "earlier", "clip_1.avi", false, true},
      {"overwriting off, stopped, nothing stood", true, false, true, "run", "", false},
  };
  const std::string earlier = "the user's complete file of an earlier run";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Dir / "out");
    ASSERT_TRUE(std::filesystem::create_directory(Dir / "out"));
    const std::string target = Dir / "out/clip.avi";
    if (c.earlier && !c.during) enginetest::WriteFile(target, earlier);
    KeepExisting = c.keepExisting;
    std::unique_ptr<TCustomFFmpeg> t;
    if (c.stop) {
      t = std::make_unique<TCustomFFmpeg>(20);
      t->Reset();
      t->SetKeepExisting(KeepExisting);
      ASSERT_TRUE(t->OpenInputFile(rtl::FileNameToString(Input)));
      t->ApplyOption(u"vcodec", u"mpeg4");
      ASSERT_EQ(1, t->OpenOutputFile(rtl::FileNameToString(target), false));
      t->ReportInterval = -1;
      TCustomFFmpeg* raw = t.get();
      bool stopped = false;
      t->FOnProgress = [&](rtl::TObject*, int AFileIndex, int, float, float, double, int64_t, int64_t, int64_t) {
        if (AFileIndex < 0 || stopped) return;
        if (c.during) enginetest::WriteFile(target, earlier);
        raw->Stop(false);
        stopped = true;
      };
      t->StartConvert(false, rtl::tpNormal);
      EXPECT_TRUE(stopped);
      EXPECT_FALSE(t->Finished());
    } else {
      t = Run(target);
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    }
    KeepExisting = false;
    EXPECT_EQ(c.failed, t->FatalException()) << rtl::U8(t->FatalMessage());
    std::set<std::string> expected{"clip.avi"};
    if (*c.kept) expected.insert(c.kept);
    EXPECT_EQ(expected, Names(Dir / "out"));
    if (std::string(c.atName) == "earlier")
      EXPECT_EQ(earlier, enginetest::ReadFile(target));
    else
      EXPECT_GT(transcodetest::CountFrames(target, "v"), 0);
    if (*c.kept) {
      EXPECT_EQ(Dir / ("out/" + std::string(c.kept)), rtl::U8(t->FailureReport().KeptFile));
      EXPECT_TRUE(t->FailureReport().KeptNumbered);
      EXPECT_GT(transcodetest::CountFrames(Dir / ("out/" + std::string(c.kept)), "v"), 0);
    } else {
      EXPECT_TRUE(t->FailureReport().KeptFile.empty());
    }
  }
}

// A source whose bytes changed while it was read (a newer download copied
// over it, in place or by a rename; its size or content differ) fails its
// run as a source that changed, and what the run wrote is ended so that it
// plays and kept under the next free name, told with the failure: never left
// under the output's own name. A source whose bytes did not change converts,
// whatever else moved: its time stamps (touch, the same bytes written again,
// times put back), its change time, its mode, its links (a backup's hard
// link), an extended attribute (a tagging tool); also on a FUSE exFAT card.
enum class TSourceChange { Nothing, ReadMeanwhile, RenamedAway, Chmod, HardLink, Attribute, AccessTimePutBack,
                           SameBytesTimesPutBack, Touched, RewrittenLarger, ReplacedByRename, TouchedSameSize,
                           OtherBytesTimesPutBack };

struct TSourceChangeRow {
  const char* name;
  TSourceChange what;
  bool fails;
  const char* disk = "";
};

void PrintTo(const TSourceChangeRow& ARow, std::ostream* AOut) { *AOut << ARow.name; }

// Each row a test of its own: a busy machine lengthens short runs.
class SourceRewritten : public PartialFileRunTest, public ::testing::WithParamInterface<TSourceChangeRow> {};

TEST_P(SourceRewritten, WhileReadFailsTheRun) {
  using TWhat = TSourceChange;
  const TSourceChangeRow& c = GetParam();
  const std::string larger = Dir / "larger.mkv";
  if (c.what == TWhat::RewrittenLarger || c.what == TWhat::ReplacedByRename) {
    ASSERT_TRUE(enginetest::RunFFmpeg("-y -f lavfi -i testsrc2=size=320x240:rate=25:duration=12 -c:v mpeg4 -q:v 2 " +
                                      larger));
  }
  const std::string folder = OutFolderOn(c.disk);
  if (folder.empty()) GTEST_SKIP() << NoCard;
  // (FUSE FAT takes no names beyond ASCII.)
  const std::string source = *c.disk ? folder + "/../source.mkv" : Dir / "来源.mkv";
  std::filesystem::remove(source);
  ASSERT_TRUE(enginetest::RunFFmpeg("-y -f lavfi -i testsrc=size=320x240:rate=25:duration=8 -c:v mpeg4 -q:v 2 " +
                                    source));
  std::filesystem::remove(Dir / "link.mkv");
  const std::string target = folder + "/clip.avi";
  bool done = false;
  auto t = Run(target, [&](int AFileIndex) {
    if (AFileIndex < 0 || done) return;
    done = true;
    struct stat was {};
    ASSERT_EQ(0, ::stat(source.c_str(), &was));
    // Times as they were, or with the access time of now.
    const timespec both[2] = {was.st_atim, was.st_mtim};
    switch (c.what) {
      case TWhat::Nothing: break;
      case TWhat::ReadMeanwhile: (void)enginetest::ReadFile(source); break;
      case TWhat::RenamedAway: std::filesystem::rename(source, Dir / "moved.mkv"); break;
      case TWhat::Chmod: ASSERT_EQ(0, chmod(source.c_str(), 0600)); break;
      case TWhat::HardLink: ASSERT_EQ(0, link(source.c_str(), (Dir / "link.mkv").c_str())); break;
      case TWhat::Attribute: ASSERT_EQ(0, setxattr(source.c_str(), "user.xdg.tags", "holiday", 7, 0)); break;
      case TWhat::AccessTimePutBack: {
        (void)enginetest::ReadFile(source);
        const timespec atime[2] = {was.st_atim, {0, UTIME_OMIT}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), atime, 0));
        break;
      }
      case TWhat::SameBytesTimesPutBack:
        WriteInPlace(source, enginetest::ReadFile(source));
        ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), both, 0));
        break;
      case TWhat::Touched: {
        const timespec later[2] = {was.st_atim, {was.st_mtim.tv_sec + 1, was.st_mtim.tv_nsec}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), later, 0));
        break;
      }
      case TWhat::RewrittenLarger: WriteInPlace(source, enginetest::ReadFile(larger)); break;
      case TWhat::ReplacedByRename:
        std::filesystem::copy_file(larger, Dir / "new.mkv", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(Dir / "new.mkv", source);
        break;
      case TWhat::TouchedSameSize: {
        const std::string bytes = enginetest::ReadFile(source);
        // The modification time moves with the write, whatever the
        // clock's grain: it is set a second on.
        WriteInPlace(source, bytes);
        const timespec later[2] = {was.st_atim, {was.st_mtim.tv_sec + 1, was.st_mtim.tv_nsec}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), later, 0));
        break;
      }
      case TWhat::OtherBytesTimesPutBack: {
        std::string bytes = enginetest::ReadFile(source);
        bytes[40000] = static_cast<char>(bytes[40000] ^ 0x5a);
        WriteInPlace(source, bytes);
        ASSERT_EQ(0, utimensat(AT_FDCWD, source.c_str(), both, 0));
        break;
      }
    }
  }, source);
  ASSERT_TRUE(done);
  if (c.fails) {
    EXPECT_FALSE(t->Finished());
    const std::string message = rtl::U8(t->FatalMessage());
    EXPECT_TRUE(message == "Input file #0 was written over or replaced while it was read" ||
                message == "Input file #0 got shorter while it was read")
        << message;
    const TFailureReport report = t->FailureReport();
    EXPECT_EQ(rfSourceShrank, report.Reason);
    // Nothing under the output's name; the part plays, under a name that
    // says it is incomplete.
    EXPECT_EQ(std::set<std::string>{"clip.incomplete.avi"}, Names(folder));
    EXPECT_EQ(folder + "/clip.incomplete.avi", rtl::U8(report.KeptFile));
    EXPECT_TRUE(report.KeptPart);
    EXPECT_FALSE(report.KeptNumbered);
    EXPECT_GT(transcodetest::CountFrames(folder + "/clip.incomplete.avi", "v"), 0);
  } else {
    EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    EXPECT_EQ(200, transcodetest::CountFrames(target, "v"));
    EXPECT_EQ(std::set<std::string>{"clip.avi"}, Names(folder));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SourceRewritten,
    ::testing::Values(
        TSourceChangeRow{"left alone", TSourceChange::Nothing, false},
        TSourceChangeRow{"read by another program meanwhile", TSourceChange::ReadMeanwhile, false},
        TSourceChangeRow{"renamed away whole", TSourceChange::RenamedAway, false},
        TSourceChangeRow{"its mode changed (chmod)", TSourceChange::Chmod, false},
        TSourceChangeRow{"a hard link made to it (cp -al)", TSourceChange::HardLink, false},
        TSourceChangeRow{"an extended attribute set on it", TSourceChange::Attribute, false},
        TSourceChangeRow{"its access time put back", TSourceChange::AccessTimePutBack, false},
        TSourceChangeRow{"rewritten with the same bytes, its times put back (cp -p)",
                         TSourceChange::SameBytesTimesPutBack, false},
        TSourceChangeRow{"its modification time moved (touch)", TSourceChange::Touched, false},
        TSourceChangeRow{"rewritten with the same bytes, its time moved", TSourceChange::TouchedSameSize, false},
        TSourceChangeRow{"rewritten in place by a larger file", TSourceChange::RewrittenLarger, true},
        TSourceChangeRow{"replaced through a rename", TSourceChange::ReplacedByRename, true},
        TSourceChangeRow{"other bytes of the same size, its times put back", TSourceChange::OtherBytesTimesPutBack,
                         true},
        TSourceChangeRow{"left alone, FUSE exFAT", TSourceChange::Nothing, false, "exfat"},
        TSourceChangeRow{"its times put back, FUSE exFAT", TSourceChange::SameBytesTimesPutBack, false, "exfat"},
        TSourceChangeRow{"rewritten by a larger file, FUSE exFAT", TSourceChange::RewrittenLarger, true, "exfat"}));
// (Not on FUSE FAT: fusefat garbles a file read while another is written on
// the card, and fails reads of one written meanwhile.)

// Names a disk that folds case or normalises takes for one are one name on
// every disk: a camera's MVI_0002.AVI is never written over by its own
// output MVI_0002.avi (on a FUSE card that is the same file, whose inode
// number FUSE gives each spelling anew); with overwriting on, a user's
// Clip.avi is not replaced by an output named clip.avi (it is kept under
// the next name, the run saying so); with overwriting off neither is a
// CLIP.AVI. The ordinary neighbours keep their verdicts: another name
// converts, and overwriting replaces a file of the output's own spelling.
TEST_F(PartialFileRunTest, NamesThatFoldAlikeAreOneNameOnEveryDisk) {
  enum class TWhat { OwnSource, OtherSpelling, OtherSpellingKept, AnotherName, SameSpelling };
  const struct {
    const char* name;
    TWhat what;
    const char* disk;
  } cases[] = {
      {"the source's name in another case, ext4", TWhat::OwnSource, ""},
      {"the source's name in another case, FUSE exFAT", TWhat::OwnSource, "exfat"},
      {"the source's name in another case, FUSE FAT", TWhat::OwnSource, "fat"},
      {"overwriting on, the user's Clip.avi, ext4", TWhat::OtherSpelling, ""},
      {"overwriting on, the user's Clip.avi, FUSE exFAT", TWhat::OtherSpelling, "exfat"},
      {"overwriting on, the user's Clip.avi, FUSE FAT", TWhat::OtherSpelling, "fat"},
      {"overwriting off, the user's CLIP.AVI, ext4", TWhat::OtherSpellingKept, ""},
      {"overwriting off, the user's CLIP.AVI, FUSE exFAT", TWhat::OtherSpellingKept, "exfat"},
      {"overwriting off, the user's CLIP.AVI, FUSE FAT", TWhat::OtherSpellingKept, "fat"},
      {"another name, ext4", TWhat::AnotherName, ""},
      {"another name, FUSE exFAT", TWhat::AnotherName, "exfat"},
      {"another name, FUSE FAT", TWhat::AnotherName, "fat"},
      {"overwriting on, the output's own spelling, ext4", TWhat::SameSpelling, ""},
      {"overwriting on, the output's own spelling, FUSE exFAT", TWhat::SameSpelling, "exfat"},
      {"overwriting on, the output's own spelling, FUSE FAT", TWhat::SameSpelling, "fat"},
  };
  const std::string mine = "the user's own file";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = OutFolderOn(c.disk);
    if (folder.empty()) continue;
    KeepExisting = c.what == TWhat::OtherSpellingKept;
    if (c.what == TWhat::OwnSource || c.what == TWhat::AnotherName) {
      // The camera's clip on the card, converted into the card's folder.
      const std::string source = folder + "/MVI_0002.AVI";
      // (Written, not copied: FUSE FAT takes no mode.)
      enginetest::WriteFile(source, enginetest::ReadFile(Input));
      const std::string before = enginetest::ReadFile(source);
      const std::string target = folder + (c.what == TWhat::OwnSource ? "/MVI_0002.avi" : "/MVI_0002_small.avi");
      auto t = std::make_unique<TCustomFFmpeg>(20);
      t->Reset();
      t->SetKeepExisting(KeepExisting);
      ASSERT_TRUE(t->OpenInputFile(rtl::FileNameToString(source))) << rtl::U8(t->LastErrMsg());
      t->ApplyOption(u"vcodec", u"mpeg4");
      const int opened = t->OpenOutputFile(rtl::FileNameToString(target), false);
      if (c.what == TWhat::OwnSource) {
        EXPECT_EQ(-1, opened);
        EXPECT_EQ(rfOutputIsOwnInput, t->LastFailure()) << rtl::U8(t->LastErrMsg());
        EXPECT_EQ(std::set<std::string>{"MVI_0002.AVI"}, Names(folder));
      } else {
        ASSERT_EQ(1, opened) << rtl::U8(t->LastErrMsg());
        t->StartConvert(false, rtl::tpNormal);
        EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
        EXPECT_EQ((std::set<std::string>{"MVI_0002.AVI", "MVI_0002_small.avi"}), Names(folder));
      }
      t.reset();
      EXPECT_EQ(before, enginetest::ReadFile(source));
      continue;
    }
    const std::string users = c.what == TWhat::OtherSpelling ? "Clip.avi" : c.what == TWhat::OtherSpellingKept ? "CLIP.AVI" : "clip.avi";
    enginetest::WriteFile(folder + "/" + users, mine);
    const std::string target = folder + "/clip.avi";
    auto t = Run(target);
    if (c.what == TWhat::SameSpelling) {
      EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
      EXPECT_EQ(std::set<std::string>{"clip.avi"}, Names(folder));
      EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
      continue;
    }
    EXPECT_FALSE(t->Finished());
    EXPECT_EQ(rfNameTaken, t->FailureReport().Reason) << rtl::U8(t->FatalMessage());
    EXPECT_EQ(folder + "/clip_1.avi", rtl::U8(t->FailureReport().KeptFile));
    EXPECT_EQ((std::set<std::string>{users, "clip_1.avi"}), Names(folder));
    EXPECT_EQ(mine, enginetest::ReadFile(folder + "/" + users));
    EXPECT_EQ(10, transcodetest::CountFrames(folder + "/clip_1.avi", "v"));
  }
  KeepExisting = false;
  SkipWhereNoCard();
}

// The disk under the output fails while the run writes (a stick pulled out,
// a share gone): a reason of its own with the system error; the partial
// file that could not be removed is named. A full disk stays what it is,
// its partial file removed.
TEST_F(PartialFileRunTest, ADiskThatFailsUnderTheOutputIsToldAsSuch) {
  const struct {
    int error;
    TRunFailure reason;
    bool left;
    bool gone;  // the partial file cannot even be looked at by its name
  } cases[] = {
      {EIO, rfOutputDeviceFailed, true, false},    {ENOTCONN, rfOutputDeviceFailed, true, false},
      {ENODEV, rfOutputDeviceFailed, true, false}, {ENXIO, rfOutputDeviceFailed, true, false},
      {EIO, rfOutputDeviceFailed, true, true},     {ENOSPC, rfDiskFull, false, false},
      // A FUSE card whose daemon ended while the write waited on it.
      {ECONNABORTED, rfOutputDeviceFailed, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.error) + (c.gone ? ", gone" : ""));
    std::filesystem::remove_all(Dir / "out");
    ASSERT_TRUE(std::filesystem::create_directory(Dir / "out"));
    const std::string target = Dir / "out/clip.avi";
    auto t = Run(target, [&](int AFileIndex) {
      if (AFileIndex < 0) return;
      OutputDeviceError = c.error;
      DeviceGone = c.gone;
    });
    const std::string left = rtl::U8(t->LeftFile());
    OutputDeviceError = 0;
    DeviceGone = false;
    EXPECT_FALSE(t->Finished());
    EXPECT_EQ(c.reason, t->FailureReport().Reason) << rtl::U8(t->FatalMessage());
    EXPECT_EQ(c.error, t->FailureReport().SystemError);
    EXPECT_FALSE(std::filesystem::exists(target));
    if (c.left) {
      ASSERT_FALSE(left.empty());
      EXPECT_TRUE(IsPartialFileName(std::filesystem::path(left).filename().string())) << left;
      EXPECT_EQ(std::set<std::string>{std::filesystem::path(left).filename().string()}, Names(Dir / "out"));
    } else {
      EXPECT_TRUE(left.empty()) << left;
    }
  }
}

// Under a limit on the size of the files it writes, the process is not
// ended by the signal the system sends: the run fails as a file too large.
TEST_F(PartialFileRunTest, ALimitOnFileSizesFailsTheRunAndEndsNothingElse) {
  const std::string target = Dir / "out/clip.avi";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit small {};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    auto t = Run(target);
    _exit(!t->Finished() && t->FailureReport().Reason == rfFileTooLarge ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
