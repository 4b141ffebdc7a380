// The build's media cache makes a medium once and hands out copies: only
// commands that make one medium from lavfi sources alone are taken; any other
// command (a file read, a second output, the shell's own syntax) is run as it
// stands, every time.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MediaCache, TakesOnlyCommandsThatMakeOneMediumFromSourcesAlone) {
  const std::string ff = "ffmpeg -nostdin -loglevel error -y ";
  struct Case {
    std::string cmd;
    bool taken;
  } cases[] = {
      {ff + "-f lavfi -i testsrc=duration=1 -c:v mpeg4 '/tmp/a b/clip.avi' >/dev/null 2>&1", true},
      {ff + "-f lavfi -i \"aevalsrc=0.4*sin(440*2*PI*t):d=1\" -c:a pcm_s16le /tmp/x/tone.wav", true},
      {ff + "-f lavfi -i testsrc -f lavfi -i sine -shortest -c:v mpeg4 /tmp/x/源.mkv 2>/dev/null", true},
      // A file read, or written besides the output.
      {ff + "-i /tmp/x/in.mkv -c copy /tmp/x/out.mkv", false},
      {ff + "-f lavfi -i testsrc -i subs.srt -c:v mpeg4 /tmp/x/out.mkv", false},
      {ff + "-f lavfi -i movie=/tmp/x/in.mkv -c:v mpeg4 /tmp/x/out.mkv", false},
      {ff + "-f lavfi -i testsrc -map 0 /tmp/x/a.mkv -map 0 /tmp/x/b.mkv", false},
      {ff + "-f lavfi -i testsrc -map 0 b.mkv -map 0 /tmp/x/a.mkv", false},
      {ff + "-f lavfi -i testsrc -c:v mpeg4 -pass 1 /tmp/x/a.mkv", false},
      {ff + "-f lavfi -i testsrc -f segment /tmp/x/seg%03d.ts", false},
      {ff + "-f lavfi -i testsrc -c:v mpeg4 out.mkv", false},   // not a full path
      {ff + "-f lavfi -i testsrc -c:v mpeg4 /tmp/x/noext", false},
      // More than one simple command.
      {ff + "-f lavfi -i testsrc -c:v mpeg4 /tmp/x/a.mkv && touch /tmp/x/b", false},
      {ff + "-f lavfi -i testsrc=d=$D -c:v mpeg4 /tmp/x/a.mkv", false},
      {ff + "-f lavfi -i testsrc -c:v mpeg4 /tmp/x/a.mkv > /tmp/x/log", false},
      {"ffprobe -f lavfi -i testsrc /tmp/x/a.mkv", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    const auto split = mediacache::Split(c.cmd);
    EXPECT_EQ(split && mediacache::MakesOneMediumFromSourcesAlone(split->words), c.taken);
  }
  // The shell's quoting is read as the shell reads it.
  const auto split = mediacache::Split("ffmpeg -i 'a b'\"c\\\"d\" x\\ y 2>&1");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->words, (std::vector<std::string>{"ffmpeg", "-i", "a bc\"d", "x y"}));
  EXPECT_EQ(split->redirections, " 2>&1");
}

TEST(MediaCache, AMediumIsMadeOnceAndEachAskerGetsItsOwnWholeCopy) {
  std::string pattern = (fs::temp_directory_path() / "tvl-media-cache-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const fs::path folder = dir / "cache";
  int runs = 0;
  auto run = [&](const std::string& c) {
    ++runs;
    return RunCommand(c);
  };
  auto make = [&](const std::string& args, const fs::path& out) {
    return mediacache::Make("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + args + " '" +
                                out.string() + "' >/dev/null 2>&1",
                            run, folder.string());
  };
  const std::string clip = "testsrc=size=64x48:rate=10:duration=0.5 -c:v mpeg4";
  ASSERT_EQ(make(clip, dir / "first.avi"), std::optional<int>(0));
  ASSERT_EQ(runs, 1);
  const std::string made = Contents(dir / "first.avi");
  ASSERT_GT(made.size(), 1000u);

  // Asked again, into another name: a copy, no second run; what a test did
  // to its own copy is not what the next one gets.
  std::ofstream(dir / "first.avi", std::ios::binary | std::ios::trunc) << "spoilt";
  ASSERT_EQ(make(clip, dir / "其二.avi"), std::optional<int>(0));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Contents(dir / "其二.avi"), made);

  // Another command, another medium; another container, another medium.
  ASSERT_EQ(make("testsrc=size=64x48:rate=10:duration=0.3 -c:v mpeg4", dir / "short.avi"), std::optional<int>(0));
  ASSERT_EQ(make(clip, dir / "clip.mkv"), std::optional<int>(0));
  EXPECT_EQ(runs, 3);
  EXPECT_NE(Contents(dir / "short.avi"), made);
  EXPECT_NE(Contents(dir / "clip.mkv").substr(0, 4), made.substr(0, 4));

  // A failure is the tool's, kept nowhere, and tried again when asked again.
  EXPECT_NE(make("nosuchsource -c:v mpeg4", dir / "bad.avi"), std::optional<int>(0));
  EXPECT_NE(make("nosuchsource -c:v mpeg4", dir / "bad.avi"), std::optional<int>(0));
  EXPECT_EQ(runs, 5);
  EXPECT_FALSE(fs::exists(dir / "bad.avi"));
  size_t kept = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_EQ(e.path().filename().string().rfind("making-", 0), std::string::npos) << e.path();
    ++kept;
  }
  EXPECT_EQ(kept, 3u);
  fs::remove_all(dir);
}

}  // namespace
