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

}  // namespace
