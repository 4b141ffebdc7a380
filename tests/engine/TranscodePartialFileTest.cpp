// The hidden file an output is written to: its name fits wherever the
// target's fits, a run holds it locked, and what a killed run left of a
// target goes when the next conversion to that target starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "engine/PartialFile.h"
#include "tests/engine/TranscodeTestUtils.h"

using namespace engine;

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
  ASSERT_EQ(0, CreatePartialFile(target, live, lock));
  ASSERT_GE(lock, 0);
  EXPECT_EQ(dir.path().string(), std::filesystem::path(live).parent_path().string());
  const std::string liveName = std::filesystem::path(live).filename().string();
  EXPECT_TRUE(IsPartialFileName(liveName)) << liveName;
  EXPECT_EQ(0u, liveName.find(".clip.mp4.")) << liveName;

  const std::set<std::string> others = {".other.mp4.0a1b2c.part", "clip.mp4.0a1b2c.part", ".clip.mp4.0a1b2.part",
                                        ".clip.mp4", "clip.mp4"};
  for (const std::string& n : others) enginetest::WriteFile(dir / n, "x");
  enginetest::WriteFile(dir / ".clip.mp4.abcdef.part", "left by a killed run");
  // No run makes a link: one of that name is somebody else's, never followed.
  ASSERT_EQ(0, symlink("clip.mp4", (dir / ".clip.mp4.123456.part").c_str()));

  EXPECT_EQ(1, RemoveStalePartialFiles(target));
  std::set<std::string> expected = others;
  expected.insert(".clip.mp4.123456.part");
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
  // Converts the input to AOutput; whether the run finished.
  bool Convert(const std::string& AOutput) {
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    EXPECT_TRUE(t->OpenInputFile(rtl::S(Input))) << rtl::U8(t->LastErrMsg());
    t->ApplyOption(u"vcodec", u"mpeg4");
    EXPECT_EQ(1, t->OpenOutputFile(rtl::S(AOutput), false)) << rtl::U8(t->LastErrMsg());
    t->StartConvert(false, rtl::tpNormal);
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

TEST_F(PartialFileRunTest, AKilledRunsLeftoverGoesWithTheNextConversion) {
  const std::string target = Dir / "out/clip.avi";
  enginetest::WriteFile(Dir / "out/.clip.avi.00beef.part", "what a killed run wrote");
  enginetest::WriteFile(Dir / "out/.clip.mp4.00beef.part", "another target's");
  enginetest::WriteFile(Dir / "out/.clip.avi.notes", "the user's");
  ASSERT_TRUE(Convert(target));
  EXPECT_EQ((std::set<std::string>{"clip.avi", ".clip.mp4.00beef.part", ".clip.avi.notes"}), Names(Dir / "out"));
}

}  // namespace
