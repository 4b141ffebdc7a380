// The input time line on its own: the packets of a damaged recording read
// and placed one by one, and where each is handed on.
#include "engine/InputTimeLine.h"

#include <cstdlib>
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

struct TTimed {
  int64_t Dts, Pts;  // microseconds, on the output time line
};
using TByStream = std::map<int, std::vector<TTimed>>;

// Every packet of AInput as the demuxer gives it, with the input's offset
// (its start taken away) and nothing else.
TByStream AsRead(const std::string& AInput) {
  TByStream read;
  TCustomFFmpeg engine(20);
  engine.Reset();
  EXPECT_TRUE(engine.OpenInputFile(rtl::S(AInput))) << rtl::U8(engine.LastErrMsg());
  if (engine.Finput_files.empty()) return read;
  AVFormatContext* ic = engine.Finput_files[0];
  const int64_t offset = engine.Finput_files_ts_offset[0];
  AVPacket* p = ff::av_packet_alloc();
  while (ff::av_read_frame(ic, p) >= 0) {
    const AVRational tb = ic->streams[p->stream_index]->time_base;
    auto micro = [&](int64_t ATs) {
      return ATs == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff::av_rescale_q(ATs, tb, timeline::kMicro) + offset;
    };
    read[p->stream_index].push_back({micro(p->dts), micro(p->pts)});
    ff::av_packet_unref(p);
  }
  ff::av_packet_free(&p);
  return read;
}

// Every packet of AInput through a time line, by stream in the order handed
// on, and how many times the time line said it moved packets.
TByStream TimedByLine(const std::string& AInput, int& AMoved) {
  TByStream handed;
  AMoved = 0;
  GetFFLogger()->SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel ALevel, const rtl::String& AText) {
    if (ALevel == llWarning && rtl::U8(AText).find("ahead of the rest of the input") != std::string::npos) ++AMoved;
  });
  TCustomFFmpeg engine(20);
  engine.Reset();
  EXPECT_TRUE(engine.OpenInputFile(rtl::S(AInput))) << rtl::U8(engine.LastErrMsg());
  if (!engine.Finput_files.empty()) {
    AVFormatContext* ic = engine.Finput_files[0];
    TInputTimeLine line(engine, [&](int AIndex, AVPacket* APacket) {
      const AVRational tb = ic->streams[AIndex]->time_base;
      auto micro = [&](int64_t ATs) {
        return ATs == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ff::av_rescale_q(ATs, tb, timeline::kMicro);
      };
      handed[AIndex].push_back({micro(APacket->dts), micro(APacket->pts)});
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
  }
  GetFFLogger()->SetOnLog(nullptr);
  return handed;
}

std::string TimesText(const std::vector<TTimed>& APackets, size_t AAround) {
  std::string text;
  for (size_t i = AAround > 3 ? AAround - 3 : 0; i < APackets.size() && i < AAround + 4; ++i)
    text += FormatText(" %zu:%lld/%lld", i, static_cast<long long>(APackets[i].Dts),
                       static_cast<long long>(APackets[i].Pts));
  return text;
}

struct TTimeLineRow {
  const char* Name;
  std::string Input;
  // The same recording without the fault, whose times every packet must
  // get back; empty: the input's own times are right and kept. For inputs
  // whose clock jumps (joins, restarts, wraps): none, each packet follows
  // the one before, over ALength seconds.
  std::string Truth = {};
  bool Continuous = false;
  double Length = 0;
  int64_t Within = 1500;  // microseconds; Matroska keeps milliseconds
};

// Converts nothing: reads each row's input through a time line and checks
// where each packet is handed on, and that packets are said to be moved
// only where they were.
void CheckTimeLineRows(const std::vector<TTimeLineRow>& ARows) {
  for (const TTimeLineRow& row : ARows) {
    SCOPED_TRACE(row.Name);
    int moved = 0;
    const TByStream handed = TimedByLine(row.Input, moved);
    ASSERT_FALSE(handed.empty());
    if (row.Continuous) {
      EXPECT_EQ(0, moved);
      for (const auto& [stream, packets] : handed) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        int64_t last = INT64_MIN;
        for (size_t i = 0; i < packets.size(); ++i) {
          if (packets[i].Dts == AV_NOPTS_VALUE) continue;
          if (last != INT64_MIN) {
            EXPECT_GE(packets[i].Dts, last) << TimesText(packets, i);
            EXPECT_LE(packets[i].Dts, last + 200000) << TimesText(packets, i);
          }
          last = packets[i].Dts;
        }
        EXPECT_NEAR(row.Length * 1e6, static_cast<double>(last), 300000);
      }
      continue;
    }
    const bool kept = row.Truth.empty();
    if (kept) EXPECT_EQ(0, moved) << "packets said to be moved";
    else EXPECT_GT(moved, 0) << "the fault not said to be mended";
    const TByStream truth = AsRead(kept ? row.Input : row.Truth);
    ASSERT_EQ(truth.size(), handed.size());
    for (const auto& [stream, right] : truth) {
      SCOPED_TRACE("stream " + std::to_string(stream));
      const std::vector<TTimed>& got = handed.at(stream);
      ASSERT_EQ(right.size(), got.size());
      int wrong = 0;
      for (size_t i = 0; i < right.size() && wrong < 3; ++i) {
        // Where the truth has no time, any.
        auto off = [&](int64_t AWant, int64_t AGot) {
          return AWant != AV_NOPTS_VALUE && (AGot == AV_NOPTS_VALUE || std::llabs(AWant - AGot) > row.Within);
        };
        // Matroska keeps no decoding times: the demuxer makes them up from
        // the presentation times, faulty ones too.
        const bool dtsOwn = row.Within <= 1500;
        if (off(right[i].Pts, got[i].Pts) || (dtsOwn && off(right[i].Dts, got[i].Dts))) {
          ++wrong;
          ADD_FAILURE() << "packet " << i << ": want" << TimesText(right, i) << "\n got" << TimesText(got, i);
        }
      }
    }
  }
}

// Real recordings whose times rise steadily through stills and holes of
// seconds, longer than everything before them, and inputs whose clock
// jumps (joins, restarts, wraps): every packet keeps its time and nothing
// is said to move. Faults only a size no recording has, or a stream coming
// back, proves: mended to the recording's own times.
TEST_F(TimeLineTest, TimesNothingProvesWrongAreKeptFaultsGetTheirOwnTimesBack) {
  const std::string pictures = "-f lavfi -i testsrc=s=64x48:r=25:d=";
  const std::string h264 = " -c:v libx264 -preset ultrafast -bf 0 ";
  auto make = [&](const std::string& AName, const std::string& AArgs) {
    const std::string path = Dir / AName;
    EXPECT_TRUE(enginetest::RunFFmpeg(AArgs + " " + path)) << AArgs;
    return path;
  };
  // Pictures to 2 s, the one at 2 s shown until 4.48 s, pictures to 6 s.
  const std::string still = "6 -vf select='not(between(n\\,51\\,111))' -fps_mode vfr";
  // Pictures to 3 s, the one at 3 s shown until 10 s, pictures to 11 s.
  const std::string longStill = "11 -vf select='not(between(n\\,76\\,249))' -fps_mode vfr";
  std::vector<TTimeLineRow> rows;
  rows.push_back({"a 2.5 s still near the end, no sound (Matroska)", make("still.mkv", pictures + still + h264)});
  rows.push_back({"a 2.5 s still near the end, no sound (WebM)",
                  make("still.webm", pictures + still + " -c:v libvpx -deadline realtime -cpu-used 8")});
  rows.push_back({"a 2.5 s still near the end, no sound (FLV)", make("still.flv", pictures + still + " -c:v flv1")});
  rows.push_back({"a 7 s still near the end, no sound", make("long-still.mkv", pictures + longStill + h264)});
  // Pictures to 3 s, the one at 3 s shown for two minutes, 1 s more: a
  // slide left on screen, far from the hours no recording stands still.
  rows.push_back({"a 2 min still near the end, no sound",
                  make("minutes-still.mkv", pictures + "124 -vf select='not(between(n\\,76\\,3074))' -fps_mode vfr" +
                       h264)});
  rows.push_back({"a 7 s still near the end, the sound ended at 1.5 s",
                  make("long-still-sound.mkv",
                       pictures + "11 -f lavfi -i sine=d=1.5" + longStill.substr(2) + h264 + "-c:a aac")});
  rows.push_back({"a 1.5 s still near the end beside the sound",
                  make("short-still-sound.mkv", pictures + "6 -f lavfi -i sine=d=6 -vf "
                       "select='not(between(n\\,101\\,137))' -fps_mode vfr" + h264 + "-c:a aac")});
  {
    const std::string holed = make("hole-whole.mkv", pictures + "2 -f lavfi -i sine=d=3" + h264 + "-c:a aac");
    rows.push_back({"sound after a 6 s hole, past the pictures",
                    make("hole.mkv",
                         "-i " + holed + " -c copy -bsf:a \"setts=ts='if(gte(TS*TB\\,2)\\,TS+6/TB\\,TS)'\"")});
  }
  // Variable rate with B-pictures: the picture after a still is decoded
  // long before it is presented.
  for (const char* ext : {"mp4", "mkv"})
    rows.push_back({ext == std::string("mp4") ? "a 3.1 s still, B-pictures (MP4)"
                                              : "a 3.1 s still, B-pictures (Matroska)",
                    make(std::string("still-b.") + ext, pictures + "8 -f lavfi -i sine=d=8 -vf "
                         "select='not(between(n\\,51\\,127))' -fps_mode vfr -c:v libx264 -preset ultrafast "
                         "-bf 2 -c:a aac")});
  // Without sound nothing else reaches the picture after the still: its
  // own stream's decoding does, within the pictures a decoder reorders.
  rows.push_back({"a 3.1 s still, B-pictures, no sound (MP4)",
                  make("still-b-alone.mp4", pictures + "8 -vf select='not(between(n\\,51\\,127))' -fps_mode vfr "
                       "-c:v libx264 -preset ultrafast -bf 2")});
  rows.push_back({"sound starting 6 s after the pictures",
                  make("late-sound.mkv", pictures + "10 -itsoffset 6 -f lavfi -i sine=d=4" + h264 + "-c:a aac")});
  rows.push_back({"a slideshow whose last still has no time (MPEG-PS, no sound)",
                  make("slides.mpg", pictures + "12 -vf select='not(mod(n\\,75))' -fps_mode vfr -c:v mpeg2video "
                       "-q:v 31 -bf 0 -f mpeg")});
  for (const char* format : {"mpegts", "vob"}) {
    std::string joined;
    for (const char* half : {"a", "b"})
      joined += enginetest::ReadFile(make(std::string(half) + "." + format, pictures + "2 -f lavfi -i sine=d=2 "
                                          "-c:v mpeg2video -c:a mp2 -f " + format));
    const std::string path = Dir / (std::string("joined.") + format);
    enginetest::WriteFile(path, joined);
    rows.push_back({format == std::string("vob") ? "a DVD set's clock restarting" : "two broadcasts joined", path, "",
                    true, 4.0});
  }
  rows.push_back({"a broadcast clock wrapping", make("wrap.ts", pictures + "4 -f lavfi -i sine=d=4 -c:v mpeg2video "
                                                      "-c:a mp2 -output_ts_offset 95441 -f mpegts"), "", true, 4.0});
  // A clip cut without re-encoding: the pictures from the keyframe 3.3 s
  // before the cut, which its edit list hides, lie before the input's
  // start by the file's own word.
  for (const char* ext : {"mp4", "mov"}) {
    const std::string whole = make(std::string("gop5.") + ext, pictures + "8 -f lavfi -i sine=d=8 -c:v libx264 "
                                   "-preset ultrafast -bf 2 -x264-params keyint=125:scenecut=0 -c:a aac");
    rows.push_back({ext == std::string("mp4") ? "a clip cut 3.3 s into a GOP without re-encoding (MP4)"
                                              : "a clip cut 3.3 s into a GOP without re-encoding (MOV)",
                    make(std::string("cut.") + ext, "-ss 3.3 -i " + whole + " -map 0 -c copy")});
  }
  // Faults: the last pictures three hours ahead under the header the muxer
  // wrote from them, beside the sound and alone.
  auto ahead = [&](const std::string& AName, const std::string& AClean, const char* AStream,
                   const std::string& AWhich, const std::string& ASeconds) {
    return make(AName, "-i " + AClean + " -map 0 -c copy -bsf:" + AStream + " \"setts=ts='if(" + AWhich +
                           "\\,TS+" + ASeconds + "/TB\\,TS)'\"");
  };
  for (const bool sound : {true, false}) {
    const std::string clean = make(sound ? "clean-sound.mkv" : "clean.mkv",
                                   pictures + "10 " + (sound ? "-f lavfi -i sine=d=10 -c:a aac" : "") + h264);
    rows.push_back({sound ? "the last pictures 3 h ahead, the muxer's header" : "the last pictures 3 h ahead, no sound",
                    ahead(sound ? "last-sound.mkv" : "last.mkv", clean, "v", "gte(N\\,246)", "10800"), clean});
  }
  // A P-picture and the B-picture decoded after it presented 15 min ahead
  // (a run of faults, not the stream coming back at the second), and the P
  // alone: H.264 with two B-pictures between P-pictures in MP4.
  {
    const std::string clean = make("clean-b.mp4", pictures + "10 -f lavfi -i sine=d=10 -c:v libx264 -preset ultrafast "
                                   "-bf 2 -x264-params b-adapt=0:scenecut=0 -c:a aac");
    rows.push_back({"a P-picture and its B-picture presented 15 min ahead (MP4)",
                    make("pb-ahead.mp4", "-i " + clean + " -map 0 -c copy -bsf:v \"setts=pts='if(between(N\\,100\\,101)"
                         "\\,PTS+900/TB\\,PTS)'\""), clean});
  }
  CheckTimeLineRows(rows);
}

// A stream's first packets far ahead, however the format stamps them: FLV
// tags, Matroska with B-pictures (whose first packets carry no decoding
// time), and an input of pictures alone (whose start the demuxer takes
// from them). The rest of the stream starts at the input's start: they
// belong just before it.
TEST_F(TimeLineTest, FirstPacketsFarAheadBelongBeforeTheRestOfTheirStream) {
  const std::string pictures = "-f lavfi -i testsrc=s=64x48:r=25:d=10 ";
  auto make = [&](const std::string& AName, const std::string& AArgs) {
    const std::string path = Dir / AName;
    EXPECT_TRUE(enginetest::RunFFmpeg(AArgs + " " + path)) << AArgs;
    return path;
  };
  auto ahead = [&](const std::string& AName, const std::string& AClean, int ASeconds) {
    return make(AName, "-i " + AClean + " -map 0 -c copy -bsf:v \"setts=pts='if(lt(N\\,3)\\,PTS+" +
                           std::to_string(ASeconds) + "/TB\\,PTS)'\"");
  };
  std::vector<TTimeLineRow> rows;
  for (const bool sound : {true, false}) {
    const std::string clean = make(sound ? "clean-sound.flv" : "clean.flv",
                                   pictures + (sound ? "-f lavfi -i sine=d=10 -c:a aac " : "") + "-c:v flv1");
    const std::string moved = Dir / (sound ? "ahead-sound.flv" : "ahead.flv");
    enginetest::WriteFile(moved, transcodetest::FlvVideoTagsLater(enginetest::ReadFile(clean), 3, 600));
    rows.push_back({sound ? "FLV, the first three video tags 10 min ahead" :
                            "FLV, the first three video tags 10 min ahead, no sound", moved, clean});
  }
  {
    const std::string clean = make("clean-b.mkv", pictures + "-f lavfi -i sine=d=10 -c:v libx264 -preset ultrafast "
                                   "-bf 2 -x264-params b-adapt=0:scenecut=0 -c:a aac");
    // Pictures that come back in the order they are presented tell where
    // the first ones go to within a picture: none before the start.
    rows.push_back({"Matroska with B-pictures, the first three 20 min ahead", ahead("b-ahead.mkv", clean, 1200), clean,
                    false, 0, 40000});
  }
  {
    const std::string clean = make("clean.mkv", pictures + "-c:v libx264 -preset ultrafast -bf 0");
    rows.push_back({"pictures alone, the first three 10 min ahead", ahead("ahead.mkv", clean, 600), clean});
  }
  CheckTimeLineRows(rows);
}

}  // namespace
