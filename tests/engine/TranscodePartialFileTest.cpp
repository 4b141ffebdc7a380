// The hidden file an output is written to: its name fits wherever the
// target's fits, a run holds it locked, what a killed run left of a target
// goes when the next conversion to that target starts, file systems without
// locks or with emulated ones convert, and a run whose hidden file was
// removed under it fails.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "engine/PartialFile.h"
#include "tests/engine/TranscodeTestUtils.h"

using namespace engine;

namespace {

// How the flock below answers: as the system does, as a file system without
// locks does (NFS without its lock service), as NFS's emulated locks do
// (refused on a descriptor open for reading only), "held by another" once
// for a new partial file, or with an error that is none of these.
enum class TLocks { System, None, Emulated, HeldOnce, Failing };
std::atomic<TLocks> Locks{TLocks::System};

}  // namespace

// Stands in for the system's flock in this program, the engine's calls
// included.
extern "C" int flock(int AFd, int AOperation) noexcept {
  static const auto system = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
  switch (Locks.load()) {
    case TLocks::System: break;
    case TLocks::None: errno = ENOLCK; return -1;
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
    case TLocks::Failing: errno = EIO; return -1;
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
    EXPECT_EQ(1, t->OpenOutputFile(rtl::S(AOutput), false)) << rtl::U8(t->LastErrMsg());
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

// Where the folder's file system keeps no locks, or emulates them, a
// conversion still works and leaves nothing hidden behind it; a leftover of
// a killed run goes wherever a lock can tell it from a live run's file.
TEST_F(PartialFileRunTest, FileSystemsWithoutOrWithEmulatedLocksConvert) {
  const struct {
    const char* name;
    TLocks locks;
    bool finished;
    bool leftoverStays;
    const char* logged;  // a line of the log that says how the output was written
  } cases[] = {
      {"no locks", TLocks::None, true, true, "keeps no file locks: its output is written without one"},
      {"emulated locks", TLocks::Emulated, true, false, nullptr},
      {"the first file taken for a leftover by another start", TLocks::HeldOnce, true, false, nullptr},
      {"locks that fail", TLocks::Failing, false, true, nullptr},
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
      EXPECT_EQ(target + ": I/O error", rtl::U8(t->FatalMessage()));
    bool said = false;
    for (const std::string& l : log) said = said || (c.logged && l.find(c.logged) != std::string::npos);
    EXPECT_EQ(c.logged != nullptr, said);
    std::filesystem::remove(Dir / ("out/" + leftover));
  }
  GetFFLogger()->SetOnLog(nullptr);
}

// The hidden file removed while the run writes it (a cleaner, another
// machine through a share): the run fails and says so, and the target is as
// it was, there or not.
TEST_F(PartialFileRunTest, AHiddenFileRemovedWhileWrittenFailsTheRun) {
  for (const bool targetStood : {true, false}) {
    SCOPED_TRACE(targetStood);
    const std::string target = Dir / "out/clip.avi";
    if (targetStood) enginetest::WriteFile(target, "the user's own file");
    bool removed = false;
    auto t = Run(target, [&](int AFileIndex) {
      if (AFileIndex < 0 || removed) return;
      for (const std::string& n : Names(Dir / "out"))
        if (IsPartialFileName(n)) removed = std::filesystem::remove(Dir / ("out/" + n));
    });
    ASSERT_TRUE(removed);
    EXPECT_FALSE(t->Finished());
    EXPECT_TRUE(t->FatalException());
    EXPECT_EQ(target + ": the output was removed while it was being written", rtl::U8(t->FatalMessage()));
    if (targetStood) {
      EXPECT_EQ("the user's own file", enginetest::ReadFile(target));
      EXPECT_EQ(std::set<std::string>{"clip.avi"}, Names(Dir / "out"));
      std::filesystem::remove(target);
    } else {
      EXPECT_EQ(std::set<std::string>{}, Names(Dir / "out"));
    }
  }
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
