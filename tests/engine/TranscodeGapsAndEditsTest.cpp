// Conversions of recordings whose times hold gaps, and of MP4s whose edit
// lists hide pictures: what the converter writes is compared, picture by
// picture, with what the ffmpeg tool writes from the same recording, or,
// for a damaged one, from its undamaged twin.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "tests/engine/TranscodeTestUtils.h"
#include "tests/support/ChildProcess.h"

using namespace engine;

namespace gapsandedits {

// Pictures at 25 fps that carry their number n as the brightness 16 + n of
// their left quarter (a filter to follow with more), in H.264 with
// B-pictures or, as phones record, without.
const std::string kPictures = "-f lavfi -i testsrc=s=64x48:r=25:d=";
const std::string kNumbers = "geq=lum='if(lt(X\\,16)\\,16+N\\,lum(X\\,Y))':cb='cb(X,Y)':cr='cr(X,Y)'";
const std::string kH264 = "-c:v libx264 -preset ultrafast -bf 2 -x264-params b-adapt=0:scenecut=0 ";
const std::string kH264NoB = "-c:v libx264 -preset ultrafast -bf 0 ";

struct TWritten {
  int Pictures = 0;
  long long Samples = -1;
  double Length = -1;
  std::vector<std::pair<double, long>> Shown;  // when each picture is shown, and its number
};

TWritten WrittenIn(const std::string& AFile) {
  TWritten w;
  const std::string cmd = "ffprobe -v error -select_streams a:0 -show_entries frame=nb_samples:format=duration "
                          "-of default=nw=1 '" + AFile + "' 2>/dev/null | awk -F= '/^nb_samples=/{s+=$2} "
                          "/^duration=/{d=$2} END {printf \"%d %.6f\\n\", s, d}'";
  if (FILE* f = testsupport::ShellOutputStream(cmd.c_str())) {
    if (std::fscanf(f, "%lld %lf", &w.Samples, &w.Length) != 2) w.Samples = -1;
    std::fclose(f);
  }
  for (const auto& [t, y] : transcodetest::PictureBrightness(AFile)) w.Shown.emplace_back(t, std::lround(y - 16));
  w.Pictures = static_cast<int>(w.Shown.size());
  return w;
}

// Converts AInput as a user's profile does (MPEG-4 pictures, AAC sound, MP4).
bool ConvertedByProgram(const std::string& AInput, const std::string& AOutput) {
  TCustomFFmpeg t(20);
  t.Reset();
  EXPECT_TRUE(t.OpenInputFile(rtl::S(AInput))) << rtl::U8(t.LastErrMsg());
  t.ApplyOption(u"vcodec", u"mpeg4");
  t.ApplyOption(u"qscale", u"2");
  t.ApplyOption(u"acodec", u"aac");
  EXPECT_EQ(1, t.OpenOutputFile(rtl::S(AOutput), false)) << rtl::U8(t.LastErrMsg());
  t.StartConvert(false, rtl::tpNormal);
  EXPECT_TRUE(t.Finished()) << rtl::U8(t.FatalMessage());
  return t.Finished();
}

struct TRow {
  const char* Name;
  std::string Input;
  // The recording without the fault, whose conversion by the ffmpeg tool
  // the converter's must match; empty: the input's own.
  std::string Twin = {};
};

// Each row's input converted by the converter shows the pictures the ffmpeg
// tool shows, at the same times, with as much sound and as long. Where a
// picture follows a still the two may round its first slot apart: a
// picture shown one slot early or late is the same picture.
void CheckRows(const enginetest::TempDir& ADir, const std::vector<TRow>& ARows) {
  int n = 0;
  for (const TRow& row : ARows) {
    SCOPED_TRACE(row.Name);
    const std::string ours = ADir / ("ours" + std::to_string(n) + ".mp4");
    const std::string tools = ADir / ("tools" + std::to_string(n++) + ".mp4");
    ASSERT_TRUE(enginetest::RunFFmpeg("-i " + (row.Twin.empty() ? row.Input : row.Twin) +
                                      " -c:v mpeg4 -q:v 2 -c:a aac " + tools));
    if (!ConvertedByProgram(row.Input, ours)) continue;
    const TWritten want = WrittenIn(tools), got = WrittenIn(ours);
    ASSERT_GT(want.Pictures, 0);
    EXPECT_EQ(want.Pictures, got.Pictures) << "pictures";
    EXPECT_NEAR(static_cast<double>(want.Samples), static_cast<double>(got.Samples), 1024) << "sound samples";
    EXPECT_NEAR(want.Length, got.Length, 0.05) << "length (s)";
    if (want.Pictures != got.Pictures) continue;
    int wrong = 0;
    auto wants = [&](size_t AAt, long ANumber) { return AAt < want.Shown.size() && want.Shown[AAt].second == ANumber; };
    for (size_t i = 0; i < want.Shown.size() && wrong < 3; ++i)
      if (std::fabs(want.Shown[i].first - got.Shown[i].first) > 0.002 ||
          !(wants(i, got.Shown[i].second) || (i > 0 && wants(i - 1, got.Shown[i].second)) ||
            wants(i + 1, got.Shown[i].second))) {
        ++wrong;
        ADD_FAILURE() << "picture " << i << ": want #" << want.Shown[i].second << " at " << want.Shown[i].first
                      << " s, got #" << got.Shown[i].second << " at " << got.Shown[i].first << " s";
      }
  }
}

}  // namespace gapsandedits

namespace {

using gapsandedits::TRow;

class GapsAndEditsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enginetest::LoadSystemSet(TranscoderLibraries);
    GetFFLogger()->SetTriggerEventInMainThread(false);
  }
  std::string Make(const std::string& AName, const std::string& AArgs) {
    const std::string path = Dir / AName;
    EXPECT_TRUE(enginetest::RunFFmpeg(AArgs + " " + path)) << AArgs;
    return path;
  }
  // AClean remuxed with the times of the packets AWhich selects of stream
  // AStream ("v", "a") ASeconds later: both times, or with AShownOnly their
  // presentation times alone.
  std::string Moved(const std::string& AName, const std::string& AClean, const char* AStream,
                    const std::string& AWhich, const std::string& ASeconds, bool AShownOnly = false) {
    auto moved = [&](const std::string& AOption, const std::string& ATime) {
      return AOption + "='if(" + AWhich + "\\," + ATime + "+" + ASeconds + "/TB\\," + ATime + ")'";
    };
    return Make(AName, "-i " + AClean + " -map 0 -c copy -bsf:" + AStream + " \"setts=" + moved("pts", "PTS") +
                           (AShownOnly ? "" : ":" + moved("dts", "DTS")) + "\"");
  }
  // 8 s of numbered pictures (ACodec) and AAC sound.
  std::string Sound(const std::string& AName, const std::string& ACodec) {
    return Make(AName, gapsandedits::kPictures + "8 -f lavfi -i sine=d=8 -vf \"" + gapsandedits::kNumbers + "\" " +
                           ACodec + "-c:a aac");
  }
  enginetest::TempDir Dir;
};

// Where a container keeps a packet's duration as the distance to the next
// one (MP4 without B-pictures, as phones record), the packet before a gap
// lasts the gap. A recording's own gaps (a still, pictures or sound going on
// after a pause) are kept as the ffmpeg tool keeps them; the gap before
// packets a fault put 20 minutes ahead at the end is no still: they follow
// the packets before them, as in the undamaged recording.
TEST_F(GapsAndEditsTest, ARecordingsGapsAreKeptTheGapBeforeAFaultIsNoStill) {
  const std::string sound = Sound("sound.mp4", gapsandedits::kH264NoB);
  const std::string alone =
      Make("alone.mp4", gapsandedits::kPictures + "8 -vf \"" + gapsandedits::kNumbers + "\" " + gapsandedits::kH264NoB);
  std::vector<TRow> rows;
  rows.push_back({"a 2.5 s still, B-pictures (MP4)",
                  Make("still.mp4", gapsandedits::kPictures + "6 -vf \"" + gapsandedits::kNumbers +
                                        ",select='not(between(n\\,51\\,111))'\" -fps_mode vfr " + gapsandedits::kH264)});
  rows.push_back({"the pictures going on after a 3 s gap, beside the sound (MP4)",
                  Moved("pictures-gap.mp4", sound, "v", "gte(N\\,75)", "3")});
  rows.push_back({"the sound going on after a 3 s hole (MP4)",
                  Moved("sound-hole.mp4", sound, "a", "gte(PTS*TB\\,2)", "3")});
  rows.push_back({"the last 4 pictures 20 min ahead, beside the sound (MP4)",
                  Moved("last-ahead.mp4", sound, "v", "gte(N\\,196)", "1200"), sound});
  rows.push_back({"the last 4 pictures 20 min ahead, no sound (MP4)",
                  Moved("last-ahead-alone.mp4", alone, "v", "gte(N\\,196)", "1200"), alone});
  rows.push_back({"the last sound packets 20 min ahead (MP4)",
                  Moved("last-sound-ahead.mp4", sound, "a", "gte(N\\,340)", "1200"), sound});
  gapsandedits::CheckRows(Dir, rows);
}

// A remux of an MP4 whose first pictures are presented seconds late writes
// an edit list from them: the demuxer hides the pictures presented before
// them, which are the recording's first seconds. They are shown, where the
// undamaged recording shows them. A clip cut without re-encoding hides the
// pictures from the keyframe before the cut: they stay hidden, as the ffmpeg
// tool hides them.
TEST_F(GapsAndEditsTest, PicturesAnEditHidesBehindMisplacedFirstPicturesAreShown) {
  const std::string sound = Sound("sound.mp4", gapsandedits::kH264);
  std::vector<TRow> rows;
  rows.push_back({"a clip cut 1.3 s into a GOP without re-encoding (MP4)", Make("cut.mp4", "-ss 1.3 -i " + sound +
                                                                                                " -map 0 -c copy")});
  rows.push_back({"the first 3 pictures presented 2 s late (MP4)",
                  Moved("late2.mp4", sound, "v", "lt(N\\,3)", "2", true), sound});
  rows.push_back({"the first 3 pictures presented 5 s late (MOV)",
                  Moved("late5.mov", sound, "v", "lt(N\\,3)", "5", true), sound});
  gapsandedits::CheckRows(Dir, rows);
}

}  // namespace
