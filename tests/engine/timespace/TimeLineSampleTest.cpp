// The input time line over a fixed sample of the generated space, in a
// suite of its own that converts in a minute or two: a change to a rule of
// the time line is judged here, not only by the long profile suite. Each
// row is a recording made at test time (by the ffmpeg command line, a cut
// of it, or our remuxer putting a fault in a clean recording) judged
// against its oracle: a fault converts as its clean twin, a real shape as
// the command line converts it or keeping more of what it holds.
//
// Each of these rules, planted wrong, fails a row:
//  - packets under a second from their stream not held (a run of 20
//    pictures 0.8 s late loses them): the 0.8 s rows;
//  - a still allowed an hour (the last pictures 15 minutes ahead give a
//    15-minute still): the rows of the last pictures 15 min ahead;
//  - an MP4 edit that hides its track not opened without edits (the first
//    pictures 20 minutes late lose the rest): "first 3 pictures presented
//    20 min late";
//  - the last still of a slideshow not held by the stills' rhythm (cut):
//    the slideshow rows;
//  - that still filled for the rhythm in an AVI too, whose pictures keep
//    the file's times (a player's slideshow whose last still its muxer
//    left out shows the one before too long): the "last still left out"
//    rows;
//  - the stream's next packet not telling a fault from a still (a fault's
//    gap kept as a still): "one picture 4 s late";
//  - a transport stream's later program tables not read while it opens
//    (the pictures a player's muxer announces late have no start, and the
//    input's length is the sound's): the VLC slideshow row;
//  - an MP4's edit lists not read for where it ends (a muxer that writes
//    each still 40 ms long has its stills cut to that): the VLC MP4
//    slideshow and still near the end;
//  - a picture presented before pictures held late proving them a fault
//    only when nearer to where the stream stood than to them (a run
//    lasting nearly as long as it is late, the stream ending before its
//    decoding reaches it, keeps its times): the "near the end" runs;
//  - a muxer's made-up decoding times taken for written ones (a still after
//    a B-pyramid in a player's transport stream or MP4 taken for a run
//    presented late): the VLC rows with B-pictures;
//  - a pyramid's B-picture that came back counting once the pictures after
//    it filled its hole, or its delays not learnt (every P-picture of a
//    deep pyramid moved back, the still after them lost): the rows of 10 to
//    16 B-pictures, the command line's own and its stream copy.
// Faults lie from a tenth of a second to hours away (0.1 s, 0.3 s, 0.8 s,
// 3 s, 4 s, 5 s, 6 s, 5 min, 15 min, 20 min, 40 min, 2 h), in the first
// packets of one stream or of every stream, with and without B-pictures,
// in presentation or decoding times; the shapes of real tools: a cut
// without re-encoding (an edit list), fragmented MP4, a camera's transport
// stream whose clock stands hours in, program streams whose muxer writes a
// stream far from its times. The bench judges the whole space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdlib>
#include <filesystem>

#include "engine/FFEntries.h"
#include "engine/FFmpeg.h"
#include "engine/InputTimeLine.h"
#include "platform/rtl/Strings.h"
#include "tests/engine/FFmpegVCLTestSupport.h"
#include "tests/engine/timespace/TimeSpace.h"
#include "tests/support/ChildProcess.h"

namespace timespace {
// A row by its name (its whole spec is in the test's trace).
void PrintTo(const TSpec& ASpec, std::ostream* AOut) { *AOut << ASpec.Name; }
}  // namespace timespace

namespace {

class TimeLineSample : public ::testing::TestWithParam<timespace::TSpec> {};

TEST_P(TimeLineSample, ConvertsAsItsOracle) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  timespace::TRunOptions options;
  options.Dir = dir.path().string();
  options.WaitSeconds = 180;
  const timespace::TOutcome o = timespace::Judge(GetParam(), options);
  SCOPED_TRACE(o.Spec.Text());
  ASSERT_TRUE(o.Made) << o.Oracle;
  EXPECT_TRUE(o.Verdict.Agree) << o.Oracle << ": " << o.Verdict.Why;
}

std::string RowName(const ::testing::TestParamInfo<timespace::TSpec>& AInfo) {
  std::string name;
  bool up = true;
  for (const char c : AInfo.param.Name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      up = false;
    } else {
      up = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeLineSample, ::testing::ValuesIn(timespace::SuiteSample()), RowName);

// VLC writes this slideshow differently on every run: its transport stream
// muxer races the sound against pictures that come 2 s apart and stops a
// stream anywhere, and on the output that holds the whole sound the command
// line, the row's oracle, is the one that is wrong (its first still lasts
// 13.9 s). Its result depends on the run, so it is not in the suite.
std::vector<timespace::TSpec> RowsVlcWritesAnew() {
  std::vector<timespace::TSpec> rows;
  for (const timespace::TSpec& s : timespace::NamedRows())
    if (s.Name == "slideshow of stills 2 s apart, MPEG-TS by VLC") rows.push_back(s);
  return rows;
}
INSTANTIATE_TEST_SUITE_P(DISABLED_KnownFaults, TimeLineSample, ::testing::ValuesIn(RowsVlcWritesAnew()), RowName);

// The most pictures of a stream the time line holds at once, its packets
// read from AInput one by one: a still's pictures are handed on once the
// stream's decoding tells it is one, not at the input's end or at a bound
// of memory.
int MostPicturesHeld(const std::string& AInput) {
  engine::TCustomFFmpeg e(2);
  e.Reset();
  EXPECT_TRUE(e.OpenInputFile(rtl::S(AInput))) << rtl::U8(e.LastErrMsg());
  if (e.Fnb_input_files != 1) return -1;
  AVFormatContext* ic = e.Finput_files[0];
  std::vector<int> read(ic->nb_streams), handed(ic->nb_streams);
  int most = 0;
  engine::TInputTimeLine line(e, [&](int AIndex, AVPacket*) { ++handed[AIndex]; });
  line.AddInput(static_cast<int>(ic->nb_streams));
  for (unsigned i = 0; i < ic->nb_streams; ++i) line.AddStream(ic->streams[i], 0, true, 0);
  AVPacket* p = ff::av_packet_alloc();
  while (ff::av_read_frame(ic, p) >= 0) {
    const int k = p->stream_index;
    ++read[k];
    line.Receive(0, k, p);
    ff::av_packet_unref(p);
    if (ic->streams[k]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) most = std::max(most, read[k] - handed[k]);
  }
  ff::av_packet_free(&p);
  line.EndOfInput(0);
  return most;
}

// What a still holds: a player's muxer that makes up decoding times a
// picture apart lags the pictures after a still by its length, as late as
// a run presented late and in order to the next keyframe (none here). The
// time line holds the pictures its decoding needs to reach them, no more;
// a transport stream without a still, the same still written by the
// command line and a run presented late hold what they held.
TEST(TimeLineHeld, AStillsPicturesAreHandedOnOnceTheStreamsDecodingReachesThem) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  timespace::TSpec still;
  still.Fixed = true;
  still.Container = timespace::cTS;
  still.Codec = "h264";
  still.Pictures = 240;
  still.Sound = timespace::aSame;
  still.SoundCodec = "aac";
  still.SoundTo = 13.6;
  still.Gop = 10;
  still.Shape = timespace::sStillStart;
  still.Gaps = {{1, 4.0}};
  still.Tool = timespace::tVlc;
  timespace::TSpec plain = still;
  plain.Shape = timespace::sPlain;
  plain.Gaps.clear();
  plain.SoundTo = 9.6;
  timespace::TSpec byCommandLine = still;
  byCommandLine.Tool = timespace::tOwn;
  timespace::TSpec run = plain;
  run.Tool = timespace::tOwn;
  run.Shape = timespace::fRun;
  run.Faults = {{'v', 'p', 100, 60, 10.0}};
  const struct {
    const char* Case;
    timespace::TSpec Spec;
    int AtMost;
  } rows[] = {
      // The still lasts 4 s: its decoding reaches the pictures after it a
      // hundred pictures on (all 234 were held to the input's end).
      {"a 4 s still at the start, MPEG-TS by VLC, its pictures 9.6 s on", still, 104},
      {"the same without the still", plain, 0},
      // A jump of the decoding times, held as long as the stream must go
      // on from it.
      {"the still by the command line", byCommandLine, 50},
      // The run and the pictures after it that prove it one.
      {"60 pictures presented 10 s late, MPEG-TS", run, 64},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Case);
    const timespace::TRecording made = timespace::Make(r.Spec, (dir.path() / std::to_string(&r - rows)).string());
    ASSERT_TRUE(made.Error.empty()) << made.Error;
    EXPECT_LE(MostPicturesHeld(made.Input), r.AtMost);
  }
}

// A slideshow of stills 2 s apart whose B-pictures (a pyramid: decoded at
// 0, 8, 4, 2, 6 s) a player's muxer gave decoding times a picture apart,
// the sound cut at 6.2 s and the input's length read from the sound alone
// (as the demuxer reads it where the muxer announced the pictures late).
// The pictures after the first are presented out of their decoding order
// by seconds: a still's, kept at their times to the input's end, not a run
// presented late moved back onto the first (all five shown within 0.3 s).
TEST(TimeLineHeld, AStillsBPicturesHeldToTheInputsEndKeepTheirTimes) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  const std::string file = (dir.path() / "slides.ts").string();
  int status = -1;
  testsupport::RunTool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=s=320x240:r=25:d=10,select='not(mod(n\\,50))'", "-f", "lavfi", "-i",
                        "sine=f=440:r=48000:d=6.2", "-map", "1:a", "-map", "0:v", "-fps_mode", "passthrough",
                        "-c:v", "libx264", "-bf", "3", "-b_strategy", "0", "-x264-params",
                        "b-pyramid=normal:scenecut=0:keyint=250", "-pix_fmt", "yuv420p", "-bsf:v",
                        "setts=dts=STARTPTS+N*3600:pts=PTS", "-c:a", "aac", file},
                       {}, &status);
  ASSERT_EQ(status, 0);
  engine::TCustomFFmpeg e(2);
  e.Reset();
  ASSERT_TRUE(e.OpenInputFile(rtl::S(file))) << rtl::U8(e.LastErrMsg());
  AVFormatContext* ic = e.Finput_files[0];
  int video = -1;
  int64_t soundEnd = INT64_MIN;
  for (unsigned i = 0; i < ic->nb_streams; ++i)
    if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) video = static_cast<int>(i);
  ASSERT_GE(video, 0);
  std::vector<int64_t> presented, decoded;
  {
    engine::TInputTimeLine line(e, [&](int AIndex, AVPacket* APacket) {
      if (AIndex == video)
        presented.push_back(ff::av_rescale_q(APacket->pts, ic->streams[AIndex]->time_base, AVRational{1, 1000}));
    });
    line.AddInput(static_cast<int>(ic->nb_streams));
    for (unsigned i = 0; i < ic->nb_streams; ++i) line.AddStream(ic->streams[i], 0, true, 0);
    AVPacket* p = ff::av_packet_alloc();
    while (ff::av_read_frame(ic, p) >= 0) {
      const AVStream* st = ic->streams[p->stream_index];
      if (p->stream_index == video) {
        decoded.push_back(ff::av_rescale_q(p->pts, st->time_base, AVRational{1, 1000}));
      } else if (p->pts != AV_NOPTS_VALUE) {
        soundEnd = std::max(soundEnd, ff::av_rescale_q(p->pts + p->duration, st->time_base, AV_TIME_BASE_Q));
      }
      // Its length, read from the sound alone.
      if (ic->start_time != AV_NOPTS_VALUE && soundEnd != INT64_MIN) {
        ic->duration = soundEnd - ic->start_time;
        ic->duration_estimation_method = AVFMT_DURATION_FROM_PTS;
      }
      line.Receive(0, p->stream_index, p);
      ff::av_packet_unref(p);
    }
    ff::av_packet_free(&p);
    line.EndOfInput(0);
  }
  // Written as a pyramid, presented seconds out of their decoding order.
  ASSERT_EQ(decoded.size(), 5u);
  ASSERT_GT(decoded[1] - decoded[2], 3000);
  ASSERT_EQ(presented.size(), 5u);
  std::sort(presented.begin(), presented.end());
  for (size_t i = 1; i < presented.size(); ++i) EXPECT_NEAR(presented[i] - presented[i - 1], 2000, 40) << i;
}

// A transport stream whose first pictures lie minutes ahead: its demuxer
// lays the rest of both streams a wrap period (26 h) on. The input opens
// where its clean twin does and lasts as long (the run's progress is
// counted against that length), not 26 hours.
TEST(TimeLineWrap, AnInputOpensWhereItsRecordingStartsAndLastsAsLong) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  for (const timespace::TSpec& s : timespace::NamedRows()) {
    if (s.Name != "first 6 pictures 399 s ahead, MPEG-TS") continue;
    const timespace::TRecording r = timespace::Make(s, dir.path().string());
    ASSERT_TRUE(r.Error.empty()) << r.Error;
    engine::TCustomFFmpeg faulty(2), twin(2);
    faulty.Reset();
    twin.Reset();
    ASSERT_TRUE(faulty.OpenInputFile(rtl::S(r.Input))) << rtl::U8(faulty.LastErrMsg());
    ASSERT_TRUE(twin.OpenInputFile(rtl::S(r.Twin))) << rtl::U8(twin.LastErrMsg());
    EXPECT_NEAR(faulty.Finput_files_ts_offset[0], twin.Finput_files_ts_offset[0], 100000);
    EXPECT_NEAR(faulty.FTotalOutputDuration, twin.FTotalOutputDuration, 100000);
    return;
  }
  FAIL() << "no such row";
}

// An input opens alike however it is opened: under a name only our own
// file access reads, and with its program asked for, as under its plain
// name. A transport stream whose muxer names its pictures' stream only in a
// later version of its program table is read again for it (its pictures
// then have their size, and the input its length); an MP4 whose edit hides
// its other samples is read again without its edits.
TEST(TimeLineOpenedAgain, EveryWayOfOpeningAnInputOpensItAlike) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  struct TOpened {
    int Width = 0;
    int64_t Length = 0, VideoStart = 0, VideoLength = 0;
    int Program = 0;
    // The pictures the demuxer hides.
    int Hidden = 0;
  };
  auto open = [](const std::string& AName, int AProgram) {
    engine::TCustomFFmpeg e(2);
    e.Reset();
    e.Fopt_programid = AProgram;
    TOpened o;
    EXPECT_TRUE(e.OpenInputFile(rtl::Utf8ToString(AName))) << rtl::U8(e.LastErrMsg());
    if (e.Fnb_input_files != 1) return o;
    const AVFormatContext* ic = e.Finput_files[0];
    for (unsigned i = 0; i < ic->nb_streams; ++i) {
      const AVStream* st = ic->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || st->discard == AVDISCARD_ALL) continue;
      o.Width = std::max(o.Width, st->codecpar->width);
      o.VideoStart = st->start_time;
      o.VideoLength = st->duration;
    }
    o.Length = e.FTotalOutputDuration;
    if (ic->nb_programs > 0) o.Program = ic->programs[0]->id;
    AVPacket* pkt = ff::av_packet_alloc();
    while (ff::av_read_frame(e.Finput_files[0], pkt) >= 0) {
      const bool picture = ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
      if (picture && (pkt->flags & AV_PKT_FLAG_DISCARD)) ++o.Hidden;
      ff::av_packet_unref(pkt);
    }
    ff::av_packet_free(&pkt);
    return o;
  };
  const struct {
    const char* Row;
    const char* UnicodeName;
    bool Programs;
    int64_t AtLeast;  // microseconds the input lasts opened as it should
  } rows[] = {
      // The stills' length, not the 2 s of sound the first table names.
      {"slideshow of stills 2 s apart, MPEG-TS by VLC", "幻灯片.ts", true, 6000000},
      // The 20 minutes to the pictures the edit starts with.
      {"first 3 pictures presented 20 min late, MP4", "剪辑.mp4", false, 1200000000},
  };
  const std::vector<timespace::TSpec> named = timespace::NamedRows();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Row);
    const auto spec =
        std::find_if(named.begin(), named.end(), [&](const timespace::TSpec& s) { return s.Name == row.Row; });
    ASSERT_NE(spec, named.end());
    const std::string made = (dir.path() / std::to_string(&row - rows)).string();
    const timespace::TRecording r = timespace::Make(*spec, made);
    ASSERT_TRUE(r.Error.empty()) << r.Error;
    const TOpened plain = open(r.Input, 0);
    ASSERT_GT(plain.Width, 0);
    ASSERT_EQ(plain.Hidden, 0);
    ASSERT_GT(plain.Length, row.AtLeast);
    const std::string unicodeName = made + "/" + row.UnicodeName;
    std::filesystem::copy_file(r.Input, unicodeName);
    const struct {
      const char* Way;
      std::string Name;
      bool Program, Narrow;
    } ways[] = {{"our own file access", unicodeName, false, true},
                {"its program asked for", r.Input, true, false},
                {"both", unicodeName, true, true}};
    ASSERT_TRUE(!row.Programs || plain.Program != 0);
    for (const auto& w : ways) {
      if (w.Program && !row.Programs) continue;
      SCOPED_TRACE(w.Way);
      // A code page that cannot hold the name: it is read through our own
      // file access.
      if (w.Narrow) rtl::SetAnsiCodePage("ISO-8859-1");
      const TOpened o = open(w.Name, w.Program ? plain.Program : 0);
      rtl::SetAnsiCodePage("UTF-8");
      EXPECT_EQ(o.Width, plain.Width);
      EXPECT_NEAR(static_cast<double>(o.Length), static_cast<double>(plain.Length), 100000);
      EXPECT_EQ(o.VideoStart, plain.VideoStart);
      EXPECT_EQ(o.VideoLength, plain.VideoLength);
      EXPECT_EQ(o.Hidden, plain.Hidden);
    }
  }
}

}  // namespace
