// A fixed sample of the generated space of recordings: every container and
// shape a few times, each converting in seconds, judged against its oracle
// (a fault as its clean twin, a real shape as the ffmpeg command line or
// keeping more of what the recording holds). The bench judges any seed and
// size of the same space.
#include <gtest/gtest.h>

#include <set>

#include "FFmpegVCLTestSupport.h"
#include "platform/rtl/Threads.h"
#include "tests/engine/EngineTestUtils.h"
#include "tests/engine/timespace/TimeSpace.h"

namespace {

TEST(ProfilesTest, ASampleOfTheTimeSpaceConvertsAsItsOracles) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  timespace::TRunOptions options;
  options.Dir = dir.path().string();
  options.WaitSeconds = 120;
  const std::vector<timespace::TSpec> sample = timespace::Sample(1, 24);
  ASSERT_EQ(sample.size(), 24u);
  std::set<int> containers, shapes;
  int judged = 0;
  for (const timespace::TSpec& spec : sample) {
    SCOPED_TRACE(std::to_string(spec.Index) + " " + spec.Text());
    const timespace::TOutcome o = timespace::Judge(spec, options);
    // A fault its container does not carry (the demuxer reads back other
    // times) is no recording of the space.
    if (!o.Made) continue;
    ++judged;
    containers.insert(o.Spec.Container);
    shapes.insert(o.Spec.Shape);
    EXPECT_TRUE(o.Verdict.Agree) << o.Oracle << ": " << o.Verdict.Why;
  }
  // The sample covers the space, not a corner of it.
  EXPECT_GE(judged, 20);
  EXPECT_GE(containers.size(), 8u);
  EXPECT_GE(shapes.size(), 8u);
}

// Recordings of the space whose streams an MPEG muxer wrote far from their
// times: sound whose first packets lie far ahead, written after every
// picture of a program stream; a run of pictures early in a program stream
// beside sound with a hole after it; slideshows of a transport stream,
// whose pictures are written seconds after the sound beside them.
struct TDrawnRow {
  uint64_t Seed;
  int Index;
};

void PrintTo(const TDrawnRow& ARow, std::ostream* AOut) { *AOut << "seed " << ARow.Seed << " #" << ARow.Index; }

class DrawnRecording : public ::testing::TestWithParam<TDrawnRow> {};

TEST_P(DrawnRecording, ConvertsAsItsOracle) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  timespace::TRunOptions options;
  options.Dir = dir.path().string();
  options.WaitSeconds = 120;
  const timespace::TOutcome o = timespace::Judge(timespace::DrawOwn(GetParam().Seed, GetParam().Index), options);
  SCOPED_TRACE(o.Spec.Text());
  ASSERT_TRUE(o.Made) << o.Oracle;
  EXPECT_TRUE(o.Verdict.Agree) << o.Oracle << ": " << o.Verdict.Why;
}

std::string RowName(const ::testing::TestParamInfo<TDrawnRow>& AInfo) {
  return "Seed" + std::to_string(AInfo.param.Seed) + "Recording" + std::to_string(AInfo.param.Index);
}

INSTANTIATE_TEST_SUITE_P(WrittenFarFromTheirTimes, DrawnRecording,
                         ::testing::Values(TDrawnRow{1, 39}, TDrawnRow{1, 85}, TDrawnRow{3, 222}, TDrawnRow{2, 122},
                                           TDrawnRow{3, 155}, TDrawnRow{1, 63}),
                         RowName);

// Pictures whose times a fault put a few tenths of a second to two seconds
// from their place, too near for their packets to tell (B-pictures are
// decoded that far apart): one, or a run of them, late or early, in
// presentation or decoding time.
INSTANTIATE_TEST_SUITE_P(PicturesStampedAway, DrawnRecording,
                         ::testing::Values(TDrawnRow{1, 231}, TDrawnRow{1, 261}, TDrawnRow{1, 267}, TDrawnRow{2, 19},
                                           TDrawnRow{2, 55}, TDrawnRow{2, 163}, TDrawnRow{3, 154}),
                         RowName);

// Their neighbours, which keep their pictures where they are: stills of a
// minute or two at the start (the picture after the still stamped far from
// the one before it), a picture stamped on the one before it, runs of
// pictures the time line mended, the last pictures of a recording far
// ahead.
INSTANTIATE_TEST_SUITE_P(PicturesInTheirPlace, DrawnRecording,
                         ::testing::Values(TDrawnRow{2, 44}, TDrawnRow{2, 229}, TDrawnRow{3, 198}, TDrawnRow{2, 143},
                                           TDrawnRow{3, 76}, TDrawnRow{3, 284}, TDrawnRow{1, 55}, TDrawnRow{3, 195}),
                         RowName);

}  // namespace
