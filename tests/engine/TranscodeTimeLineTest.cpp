// The input time line on its own: the packets of a damaged recording read
// and placed one by one, and where each is handed on.
#include "engine/InputTimeLine.h"

#include <map>
#include <vector>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "tests/engine/TranscodeTestUtils.h"

using namespace engine;

namespace {

class TimeLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enginetest::LoadSystemSet(TranscoderLibraries);
    GetFFLogger()->SetTriggerEventInMainThread(false);
  }
  enginetest::TempDir Dir;
};

struct THanded {
  int64_t Dts, Duration;  // microseconds
};

// Every packet of AInput through a time line, in the order read, by stream.
std::map<int, std::vector<THanded>> HandedOn(const std::string& AInput) {
  std::map<int, std::vector<THanded>> handed;
  TCustomFFmpeg engine(20);
  engine.Reset();
  EXPECT_TRUE(engine.OpenInputFile(rtl::S(AInput))) << rtl::U8(engine.LastErrMsg());
  if (engine.Finput_files.empty()) return handed;
  AVFormatContext* ic = engine.Finput_files[0];
  TInputTimeLine line(engine, [&](int AIndex, AVPacket* APacket) {
    const AVRational tb = ic->streams[AIndex]->time_base;
    handed[AIndex].push_back({ff::av_rescale_q(APacket->dts, tb, timeline::kMicro),
                              ff::av_rescale_q(APacket->duration, tb, timeline::kMicro)});
  });
  line.AddInput(static_cast<int>(ic->nb_streams));
  for (unsigned i = 0; i < ic->nb_streams; ++i) line.AddStream(ic->streams[i], 0, true, 0);
  AVPacket* p = ff::av_packet_alloc();
  while (ff::av_read_frame(ic, p) >= 0) {
    line.Receive(0, p->stream_index, p);
    ff::av_packet_unref(p);
  }
  ff::av_packet_free(&p);
  line.EndOfInput(0);
  return handed;
}

// A 2 s recording (H.264 and AAC in Matroska) whose first four packets of
// one stream lie ahead: each stream is handed on whole, in order, each
// packet starting where the one before ends (within the container's
// millisecond), from the recording's start.
TEST_F(TimeLineTest, AStreamsFirstPacketsAheadEndJustBeforeWhereItComesBack) {
  const std::string plain = Dir / "plain.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -pix_fmt yuv420p -c:v libx264 -bf 0 -c:a aac " + plain));
  const struct {
    const char* name;
    const char* stream;
    const char* seconds;
  } cases[] = {{"sound 40 s ahead", "a", "40"}, {"pictures 20 min ahead", "v", "1200"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string moved = Dir / (std::string(c.stream) + c.seconds + ".mkv");
    ASSERT_TRUE(enginetest::RunFFmpeg("-i " + plain + " -map 0 -c copy -bsf:" + c.stream +
                                      " \"setts=pts='if(lt(N\\,4)\\,PTS+" + c.seconds + "000\\,PTS)'\" " + moved));
    const std::map<int, std::vector<THanded>> handed = HandedOn(moved);
    ASSERT_EQ(2u, handed.size());
    for (const auto& [stream, packets] : handed) {
      SCOPED_TRACE("stream " + std::to_string(stream));
      ASSERT_GT(packets.size(), 40u);
      // The input's start (the first packet's time) is taken away.
      EXPECT_LE(packets.front().Dts, 30000);
      EXPECT_GE(packets.front().Dts, -30000);
      for (size_t i = 1; i < packets.size(); ++i) {
        EXPECT_GE(packets[i].Dts, packets[i - 1].Dts + packets[i - 1].Duration - 1000) << "packet " << i;
        EXPECT_LE(packets[i].Dts, 2100000) << "packet " << i;
      }
    }
  }
}

}  // namespace
