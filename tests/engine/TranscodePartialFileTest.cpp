// The hidden file an output is written to: its name fits wherever the
// target's fits, a run holds it locked, what a killed run left of a target
// goes when the next conversion to that target starts, file systems without
// locks or with emulated ones convert, a run whose hidden file was removed,
// replaced or moved under it fails and says where its work is, and names
// that are not UTF-8 are written byte for byte.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <set>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "engine/PartialFile.h"
#include "tests/engine/TranscodeTestUtils.h"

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

TEST(PartialFileTest, NamesFitWhereTheTargetsFit) {
  struct Case {
    std::string Target;
    std::string Stem;
  } cases[] = {
      {"clip.mp4", "clip.mp4"},
      {Repeat("a", 242), Repeat("a", 242)},
      {Repeat("a", 243), Repeat("a", 242)},
      {Repeat("a", 255), Repeat("a", 242)},
      // Never half a character: 81 three-byte characters are 243 bytes.
      {Repeat("视", 81), Repeat("视", 80)},
      {Repeat("视", 80) + "xy.avi", Repeat("视", 80) + "xy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Target.size());
    const std::string stem = PartialFileStem(c.Target, 255);
    EXPECT_EQ(c.Stem, stem);
    const std::string name = "." + stem + ".0a1b2c.part";
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(IsPartialFileName(name)) << name;
  }
  for (const char* other : {"clip.mp4", ".clip.mp4", ".clip.mp4.0a1b2.part", ".clip.mp4.0a1b2g.part",
                            "clip.mp4.0a1b2c.part", ".clip.mp4.0A1B2C.part", ".clip.mp4.0a1b2c.parts", ".0a1b2c.part"})
    EXPECT_FALSE(IsPartialFileName(other)) << other;
}

// A partial file is held while its run writes it: only what no run holds
// is taken for a leftover, and nothing but the target's leftovers goes.
TEST(PartialFileTest, OnlyLeftoversNobodyHoldsAreRemoved) {
  enginetest::TempDir dir;
  const std::string target = dir / "clip.mp4";
  std::string live;
  int lock = -1;
  bool locked = false;
  ASSERT_EQ(0, CreatePartialFile(target, live, lock, locked));
  ASSERT_GE(lock, 0);
  EXPECT_TRUE(locked);
  EXPECT_EQ(dir.path().string(), std::filesystem::path(live).parent_path().string());
  const std::string liveName = std::filesystem::path(live).filename().string();
  EXPECT_TRUE(IsPartialFileName(liveName)) << liveName;
  EXPECT_EQ(0u, liveName.find(".clip.mp4.")) << liveName;

  // Another target's leftovers, also of a target whose name begins with
  // this one's, and names of other shapes.
  const std::set<std::string> others = {".other.mp4.0a1b2c.part", ".clip.mp4.avi.0a1b2c.part", "clip.mp4.0a1b2c.part",
                                        ".clip.mp4.0a1b2.part", ".clip.mp4", "clip.mp4"};
  for (const std::string& n : others) enginetest::WriteFile(dir / n, "x");
  enginetest::WriteFile(dir / ".clip.mp4.abcdef.part", "left by a killed run");
  // No run makes a link or a pipe: one of that name is somebody else's,
  // never followed nor removed.
  ASSERT_EQ(0, symlink("clip.mp4", (dir / ".clip.mp4.123456.part").c_str()));
  ASSERT_EQ(0, mkfifo((dir / ".clip.mp4.fedcba.part").c_str(), 0600));

  EXPECT_EQ(1, RemoveStalePartialFiles(target));
  std::set<std::string> expected = others;
  expected.insert(".clip.mp4.123456.part");
  expected.insert(".clip.mp4.fedcba.part");
  expected.insert(liveName);
  EXPECT_EQ(expected, Names(dir.path().string()));
  EXPECT_EQ("x", enginetest::ReadFile(dir / "clip.mp4"));

  // Once its run lets go, it is a leftover too.
  close(lock);
  EXPECT_EQ(1, RemoveStalePartialFiles(target));
  expected.erase(liveName);
  EXPECT_EQ(expected, Names(dir.path().string()));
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
                                     const std::function<void(int AFileIndex)>& AOnReport = nullptr) {
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    EXPECT_TRUE(t->OpenInputFile(rtl::S(Input))) << rtl::U8(t->LastErrMsg());
    t->ApplyOption(u"vcodec", u"mpeg4");
    // The name as the file system gives it, bytes that are no UTF-8 included.
    EXPECT_EQ(1, t->OpenOutputFile(rtl::FileNameToString(AOutput), false)) << rtl::U8(t->LastErrMsg());
    if (AOnReport) {
      t->ReportInterval = -1;
      t->FOnProgress = [&](rtl::TObject*, int AFileIndex, int, float, float, double, int64_t, int64_t, int64_t) {
        AOnReport(AFileIndex);
      };
    }
    t->StartConvert(false, rtl::tpNormal);
    return t;
  }
  // Converts the input to AOutput; whether the run finished.
  bool Convert(const std::string& AOutput) {
    auto t = Run(AOutput);
    if (!t->Finished()) ADD_FAILURE() << rtl::U8(t->FatalMessage());
    return t->Finished();
  }
  enginetest::TempDir Dir;
  std::string Input;
};

TEST_F(PartialFileRunTest, TargetNamesUpToTheLimitConvert) {
  for (const std::string& name : {Repeat("b", 246) + ".avi", Repeat("视", 82) + ".avi", Repeat("c", 251) + ".avi"}) {
    SCOPED_TRACE(name.size());
    const std::string target = Dir / ("out/" + name);
    ASSERT_TRUE(Convert(target));
    EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
    EXPECT_EQ(std::set<std::string>{name}, Names(Dir / "out"));
    std::filesystem::remove(target);
  }
}

// Where the folder's file system keeps no locks (whatever flock answers for
// it), or emulates them, a conversion still works and leaves nothing hidden
// behind it; a leftover of a killed run goes wherever a lock can tell it
// from a live run's file. A lock that fails names the lock, not the input.
TEST_F(PartialFileRunTest, FileSystemsWithoutOrWithEmulatedLocksConvert) {
  const struct {
    const char* name;
    TLocks locks;
    int error;
    bool finished;
    bool leftoverStays;
    const char* logged;  // a line of the log that says how the output was written
  } cases[] = {
      {"no locks (ENOLCK)", TLocks::Error, ENOLCK, true, true, "keeps no file locks: its output is written without one"},
      {"no locks (EINVAL)", TLocks::Error, EINVAL, true, true, "keeps no file locks: its output is written without one"},
      {"no locks (EOPNOTSUPP)", TLocks::Error, EOPNOTSUPP, true, true,
       "keeps no file locks: its output is written without one"},
      {"no locks (ENOSYS)", TLocks::Error, ENOSYS, true, true, "keeps no file locks: its output is written without one"},
      {"emulated locks", TLocks::Emulated, 0, true, false, nullptr},
      {"the first file taken for a leftover by another start", TLocks::HeldOnce, 0, true, false, nullptr},
      {"locks that fail (EIO)", TLocks::Error, EIO, false, true, nullptr},
  };
  std::vector<std::string> log;
  GetFFLogger()->SetOnLog(
      [&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& AText) { log.push_back(rtl::U8(AText)); });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string target = Dir / "out/clip.avi";
    std::filesystem::remove(target);
    const std::string leftover = ".clip.avi.00beef.part";
    enginetest::WriteFile(Dir / ("out/" + leftover), "what a killed run wrote");
    LockError = c.error;
    Locks = c.locks;
    auto t = Run(target);
    Locks = TLocks::System;
    EXPECT_EQ(c.finished, t->Finished()) << rtl::U8(t->FatalMessage());
    std::set<std::string> expected;
    if (c.finished) expected.insert("clip.avi");
    if (c.leftoverStays) expected.insert(leftover);
    EXPECT_EQ(expected, Names(Dir / "out"));
    if (c.finished)
      EXPECT_EQ(10, transcodetest::CountFrames(target, "v"));
    else
      EXPECT_EQ(target + ": cannot lock the hidden file it is written to: I/O error", rtl::U8(t->FatalMessage()));
    EXPECT_EQ(c.finished ? rfNone : rfCannotLock, t->FailureReport().Reason);
    bool said = false;
    for (const std::string& l : log) said = said || (c.logged && l.find(c.logged) != std::string::npos);
    EXPECT_EQ(c.logged != nullptr, said);
    std::filesystem::remove(Dir / ("out/" + leftover));
  }
  GetFFLogger()->SetOnLog(nullptr);
}

// The hidden file's name no longer leads to the run's file at its end: it
// was removed (a cleaner, another machine through a share), a stranger's file
// was put in its place, or the folder was renamed away. The run fails, the
// target is as it was, there or not, a stranger's file is left alone, and the
// message says whether the finished work was removed or where it is kept.
TEST_F(PartialFileRunTest, AHiddenFileThatNoLongerLeadsToTheRunsFileFailsTheRun) {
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
      EXPECT_EQ(target + ": the output was moved away while it was being written; the finished file is kept as '" +
                    Dir / ("moved/" + hidden) + "'",
                rtl::U8(t->FatalMessage()));
      EXPECT_EQ(rfOutputMovedAway, t->FailureReport().Reason);
      EXPECT_EQ(Dir / ("moved/" + hidden), rtl::U8(t->FailureReport().KeptFile));
      EXPECT_EQ(std::set<std::string>{hidden}, Names(Dir / "moved"));
      EXPECT_EQ(10, transcodetest::CountFrames(Dir / ("moved/" + hidden), "v"));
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
// there meanwhile): the run fails, the finished file stays under its hidden
// name, and the message says so.
TEST_F(PartialFileRunTest, AFinishedOutputThatCannotTakeItsNameIsKeptAndSaysWhere) {
  const std::string target = Dir / "out/clip.avi";
  bool blocked = false;
  auto t = Run(target, [&](int AFileIndex) {
    if (AFileIndex < 0 || blocked) return;
    blocked = std::filesystem::create_directory(target);
    enginetest::WriteFile(target + "/inside", "x");
  });
  ASSERT_TRUE(blocked);
  EXPECT_FALSE(t->Finished());
  std::string hidden;
  for (const std::string& n : Names(Dir / "out"))
    if (IsPartialFileName(n)) hidden = n;
  ASSERT_FALSE(hidden.empty());
  EXPECT_EQ((std::set<std::string>{"clip.avi", hidden}), Names(Dir / "out"));
  EXPECT_EQ(target + ": Is a directory; the finished file is kept as '" + Dir / ("out/" + hidden) + "'",
            rtl::U8(t->FatalMessage()));
  const TFailureReport report = t->FailureReport();
  EXPECT_EQ(rfOutputNotRenamed, report.Reason);
  EXPECT_EQ(EISDIR, report.SystemError);
  EXPECT_EQ(Dir / ("out/" + hidden), rtl::U8(report.KeptFile));
  EXPECT_EQ(10, transcodetest::CountFrames(Dir / ("out/" + hidden), "v"));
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

TEST_F(PartialFileRunTest, AKilledRunsLeftoverGoesWithTheNextConversion) {
  const std::string target = Dir / "out/clip.avi";
  enginetest::WriteFile(Dir / "out/.clip.avi.00beef.part", "what a killed run wrote");
  enginetest::WriteFile(Dir / "out/.clip.mp4.00beef.part", "another target's");
  enginetest::WriteFile(Dir / "out/.clip.avi.notes", "the user's");
  ASSERT_TRUE(Convert(target));
  EXPECT_EQ((std::set<std::string>{"clip.avi", ".clip.mp4.00beef.part", ".clip.avi.notes"}), Names(Dir / "out"));
}

}  // namespace
