// Whole conversions through the transcoder: generated fixtures converted into
// the profiles' containers and codecs and probed back, frame-rate changes,
// progress reports, a stop half-way, subtitles, and bad input and output.
#include "engine/TranscodeRun.h"

#include <sys/mount.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/FFmpeg.h"
#include "engine/FFmpegLogger.h"
#include "platform/gdi/Bitmap.h"
#include "tests/engine/TranscodeTestUtils.h"
#include "tests/support/ChildProcess.h"

using namespace engine;
using transcodetest::Probe;
using transcodetest::ToDouble;

namespace {

// 2 s of 320x240 at 25 fps with a stereo 44.1 kHz tone, and the same with a
// subtitle track; made once per process.
std::string Fixture(const std::string& AName) {
  // The directory and the table live for the whole process, so a fixture is generated on first
  // request and later tests get its path straight from the table. Because the files are shared, a
  // test that needs a changed input has to write its own copy elsewhere.
  static enginetest::TempDir dir;
  static std::map<std::string, std::string> made;
  auto it = made.find(AName);
  if (it != made.end()) return it->second;
  const std::string path = dir / AName;
  // Two inputs for ffmpeg: number 0 is the pictures (2 s at 25 a second, so 50 of them) and number
  // 1 the sound. The bar between the two expressions separates the channels, 440 Hz on one and 660
  // Hz on the other. Most expected counts below rest on these 50 pictures.
  const std::string av =
      "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
      "'aevalsrc=0.4*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=44100:d=2' ";
  if (AName == "av.mkv") {
    EXPECT_TRUE(enginetest::RunFFmpeg(av + "-c:v mpeg4 -q:v 3 -c:a pcm_s16le " + path));
  } else if (AName == "subs.mkv") {
    const std::string srt = dir / "subs.srt";
    // SubtitlesPassThrough checks the two start times, 0.2 s and 1.0 s, so they have to change
    // together with that test.
    enginetest::WriteFile(srt, "1\n00:00:00,200 --> 00:00:00,900\nHello\n\n2\n00:00:01,000 --> 00:00:01,500\nAgain\n\n");
    // The explicit maps fix the stream order as pictures, sound, subtitles, and carry every input
    // over.
    EXPECT_TRUE(enginetest::RunFFmpeg(av + "-i " + srt + " -map 0 -map 1 -map 2 -c:v mpeg4 -c:a pcm_s16le -c:s srt " +
                                      path));
  } else if (AName == "late_audio.mkv") {
    // The sound starts half a second after the pictures.
    EXPECT_TRUE(enginetest::RunFFmpeg(
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -itsoffset 0.5 -f lavfi -i "
        "sine=sample_rate=44100:duration=1.5 -map 0 -map 1 -c:v mpeg4 -c:a pcm_s16le " + path));
  } else if (AName == "still_end.mkv") {
    // Pictures to 3 s, the one at 3 s shown until 5 s, pictures again to
    // 5.52 s, beside 1 s of sound.
    EXPECT_TRUE(enginetest::RunFFmpeg(
        "-f lavfi -i testsrc=size=320x240:rate=25:duration=5.52 -f lavfi -i sine=sample_rate=44100:duration=1 "
        "-vf select='not(between(n\\,76\\,124))' -fps_mode vfr -c:v mpeg4 -q:v 3 -c:a pcm_s16le -ac 2 " + path));
  } else if (AName == "two_pictures.mkv") {
    // Two picture streams, the second (64x48, 15 pictures) the file's default.
    EXPECT_TRUE(enginetest::RunFFmpeg(
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i testsrc=size=64x48:rate=25:duration=0.6 "
        "-map 0 -map 1 -c:v mpeg4 -disposition:v:0 0 -disposition:v:1 default " + path));
  } else if (AName == "small.mkv") {
    // 15 pictures.
    EXPECT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=64x48:rate=25:duration=0.6 -c:v mpeg4 " + path));
  } else if (AName == "mp3.avi" || AName == "ac3.avi" || AName == "pcm.avi") {
    // The sine source is mono and gets doubled to two channels, so the 16-bit PCM file has blocks
    // of 2 x 2 = 4 bytes, the sample size the block-size test expects.
    const std::string codec = AName == "mp3.avi" ? "libmp3lame" : AName == "ac3.avi" ? "ac3" : "pcm_s16le";
    EXPECT_TRUE(
        enginetest::RunFFmpeg("-f lavfi -i sine=sample_rate=44100:duration=1 -ac 2 -c:a " + codec + " " + path));
  } else if (AName == "empty.mp4") {
    enginetest::WriteFile(path, "");
  } else if (AName == "text.mp4") {
    enginetest::WriteFile(path, "This is not a video.\n");
  } else if (AName == "absurd.mkv") {
    // Every element size of the header claims the largest value there is.
    std::string data = enginetest::ReadFile(Fixture("av.mkv"));
    // Overwrites two bytes at offsets 4, 11, 18 and so on below 200 with 01 FF. The first four
    // bytes, the mark that opens a Matroska file, stay as they were. The call above re-enters this
    // function for the source file, which works because the table is only written at the end.
    for (size_t k = 4; k < 200 && k < data.size(); k += 7) data[k] = '\x01', data[k + 1] = '\xff';
    enginetest::WriteFile(path, data);
  } else if (AName == "many.mkv") {
    // 20 sounds at 8 kHz, one at 22.05 kHz (stream 20) and the pictures last
    // (stream 21): more streams than the converter's old fixed tables held.
    std::string in, maps;
    // Inputs are mapped in the order they are listed, so stream i of the file is input i. The rate
    // of 22050 Hz occurs only in stream 20, which lets a test recognise that stream in the output.
    for (int i = 0; i < 22; ++i) {
      in += i < 20 ? "-f lavfi -i sine=sample_rate=8000:duration=1 "
                   : i == 20 ? "-f lavfi -i sine=sample_rate=22050:duration=1 "
                             : "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 ";
      maps += "-map " + std::to_string(i) + " ";
    }
    EXPECT_TRUE(enginetest::RunFFmpeg(in + maps + "-c:a pcm_s16le -c:v mpeg4 " + path));
  } else if (AName == "damaged.mkv") {
    // PNG pictures whose 11th to 20th lost their signature: the container
    // reads well, the decoder refuses those ten.
    const std::string whole = dir / "png.mkv";
    EXPECT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -c:v png " + whole));
    std::string data = enginetest::ReadFile(whole);
    const std::string sig = "\x89PNG\r\n\x1a\n";
    size_t at = 0;
    // Walks the signatures in file order; n is the number of the picture, counted from 0, and
    // those from 10 to 19 are overwritten. The replacement has the same length, so no size or
    // offset stored in the container changes. Of 50 pictures 40 stay decodable.
    for (int n = 0; n < 20 && (at = data.find(sig, at)) != std::string::npos; ++n, at += sig.size())
      if (n >= 10) data.replace(at, sig.size(), sig.size(), 'x');
    enginetest::WriteFile(path, data);
  } else if (AName == "truncated.mkv") {
    // Only the first half of the bytes is kept: the header is intact and the data breaks off
    // wherever the cut falls.
    const std::string whole = Fixture("av.mkv");
    std::string data = enginetest::ReadFile(whole);
    enginetest::WriteFile(path, data.substr(0, data.size() / 2));
  }
  made[AName] = path;
  return path;
}

// The part of a progress report that the tests look at. A file_index of -1 marks the final report
// of a run, and duration is in microseconds, so 2 s reads as 2000000.
struct Progress {
  int file_index, frame;
  int64_t duration;
};

// Shared set-up for the conversions. GoogleTest builds a new object for each test, so Dir and
// Reports start empty there, but cases looped over inside one test share both: output names are
// written over, and Reports keeps growing until it is cleared.
class TranscodeRunTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The libraries have to be loaded before a
  // transcoder is made or an ff:: function is called. Tests that install a log handler read what
  // it collected as soon as Run returns, with no main-thread loop of their own to deliver events.
  static void SetUpTestSuite() {
    enginetest::LoadSystemSet(TranscoderLibraries);
    GetFFLogger()->SetTriggerEventInMainThread(false);
  }

  // Prepares a conversion up to the point of starting it, in the order the engine is driven here:
  // reset, input, options, output. Options are a list of pairs and not a map because a name may
  // occur twice, as "map" does, and their order counts. Failures are only recorded, so the object
  // is returned even when opening failed. An option that must act on the opening of the input
  // comes too late here; the low-resolution test sets up its own run for that reason.
  std::unique_ptr<TCustomFFmpeg> Make(const std::string& AInput,
                                      const std::vector<std::pair<const char*, const char*>>& AOptions,
                                      const std::string& AOutput) {
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    EXPECT_TRUE(t->OpenInputFile(rtl::S(AInput))) << rtl::U8(t->LastErrMsg());
    for (auto& [name, value] : AOptions) t->ApplyOption(rtl::S(name), rtl::S(value));
    EXPECT_EQ(1, t->OpenOutputFile(rtl::S(AOutput), false)) << rtl::U8(t->LastErrMsg());
    // The handler writes into the test object, which outlives the transcoder because tests hold
    // that in a local variable. A test may replace the handler before Run, and Reports then stays
    // empty.
    t->FOnProgress = [this](rtl::TObject*, int AFile, int AFrame, float, float, double, int64_t, int64_t ADur,
                            int64_t) { Reports.push_back({AFile, AFrame, ADur}); };
    return t;
  }

  // The tests check Finished and probe the output right after this call, so they depend on the
  // conversion being over when it returns.
  static void Run(TCustomFFmpeg& T) { T.StartConvert(false, rtl::tpNormal); }

  // Collects over all runs of one test, in order of arrival; the last element is the final report
  // of the latest run.
  std::vector<Progress> Reports;
  enginetest::TempDir Dir;
};

// One row of the container test: the extension and options go into the conversion, and the
// remaining fields are what ffprobe has to say about the result. For sound-only rows vcodec is
// null and the picture fields are not looked at.
struct Profile {
  const char* ext;
  std::vector<std::pair<const char*, const char*>> options;
  const char* format;   // part of ffprobe's format_name
  const char* vcodec;   // nullptr: no video
  const char* acodec;
  int width, height;
  const char* rate;
  int sample_rate, channels;
};

TEST_F(TranscodeRunTest, ConvertsIntoEveryProfileContainer) {
  // The mkv row names no codec, so its expected h264 and vorbis are what the engine picks by
  // itself. The rows with "s", "ar", "ac" or "r" also cover scaling, resampling, mixing down to
  // mono and a changed frame rate.
  const Profile profiles[] = {
      {"mp4", {{"vcodec", "libx264"}, {"acodec", "libfaac"}, {"ab", "128000"}}, "mp4", "h264", "aac", 320, 240,
       "25/1", 44100, 2},
      {"3gp",
       {{"vcodec", "h263"}, {"s", "176x144"}, {"acodec", "libopencore_amrnb"}, {"ar", "8000"}, {"ac", "1"},
        {"ab", "12200"}},
       "3gp", "h263", "amr_nb", 176, 144, "25/1", 8000, 1},
      {"avi", {{"vcodec", "libxvid"}, {"acodec", "libmp3lame"}}, "avi", "mpeg4", "mp3", 320, 240, "25/1", 44100, 2},
      {"flv", {{"vcodec", "flv"}, {"acodec", "libmp3lame"}, {"ar", "22050"}}, "flv", "flv1", "mp3", 320, 240, "25/1",
       22050, 2},
      {"wmv", {{"vcodec", "wmv2"}, {"acodec", "wmav2"}}, "asf", "wmv2", "wmav2", 320, 240, "25/1", 44100, 2},
      {"mpg", {{"vcodec", "mpeg2video"}, {"acodec", "mp2"}, {"s", "352x288"}}, "mpeg", "mpeg2video", "mp2", 352, 288,
       "25/1", 44100, 2},
      {"mkv", {{"r", "15"}}, "matroska", "h264", "vorbis", 320, 240, "15/1", 44100, 2},
      {"mp3", {{"vn", "1"}, {"acodec", "libmp3lame"}}, "mp3", nullptr, "mp3", 0, 0, "", 44100, 2},
      {"amr", {{"vn", "1"}, {"acodec", "libopencore_amrnb"}, {"ar", "8000"}, {"ac", "1"}, {"ab", "7400"}}, "amr",
       nullptr, "amr_nb", 0, 0, "", 8000, 1},
  };
  for (const Profile& p : profiles) {
    SCOPED_TRACE(p.ext);
    // No row gives a format option, so the extension of the output name is what decides the
    // container.
    const std::string out = Dir / (std::string("out.") + p.ext);
    auto t = Make(Fixture("av.mkv"), p.options, out);
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    EXPECT_FALSE(t->FatalException());
    auto info = Probe(out);
    // A substring is enough because ffprobe names a family of formats at once: MP4 and 3GP files
    // both report a comma-separated list that holds "mp4" as well as "3gp".
    EXPECT_NE(std::string::npos, info["format.format_name"].find(p.format)) << info["format.format_name"];
    // Some containers list the audio first.
    const std::string v = info["s0.codec_type"] == "video" ? "s0." : "s1.";
    // The sound is whichever of the two streams the pictures are not. Without pictures it is
    // stream 0, whatever v came out as.
    const std::string a = p.vcodec && v == "s0." ? "s1." : "s0.";
    if (p.vcodec) {
      EXPECT_EQ(p.vcodec, info[v + "codec_name"]);
      EXPECT_EQ(std::to_string(p.width), info[v + "width"]);
      EXPECT_EQ(std::to_string(p.height), info[v + "height"]);
      EXPECT_EQ(p.rate, info[v + "r_frame_rate"]);
    } else {
      // A sound-only output has one stream, so nothing may be listed for a second.
      EXPECT_EQ("", info["s1.codec_type"]);
    }
    EXPECT_EQ(p.acodec, info[a + "codec_name"]);
    EXPECT_EQ(std::to_string(p.sample_rate), info[a + "sample_rate"]);
    EXPECT_EQ(std::to_string(p.channels), info[a + "channels"]);
    // Within a frame or so of the 2 s input (an audio encoder's last frame
    // may add its padding).
    EXPECT_NEAR(2.0, ToDouble(info["format.duration"]), 0.12) << info["format.duration"];
    if (p.vcodec) {
      // atoi stops at the slash, so "25/1" gives 25 and 2 s make 50 pictures; "15/1" gives 30.
      EXPECT_NEAR(std::atoi(p.rate) * 2, transcodetest::CountFrames(out, "v"), 1);
    }
    // Guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(Reports.empty());
    EXPECT_EQ(-1, Reports.back().file_index);  // the final report follows the trailer
    // Without this the next profile would pass the check for reports on the strength of the ones
    // gathered here.
    Reports.clear();
  }
}

TEST_F(TranscodeRunTest, FrameRateChangeDropsOrDuplicates) {
  // From 50 pictures in 2 s, 10 a second needs 20 and drops 30, while 50 a second needs 100 and
  // repeats 50. In both rows frames = 50 + dup - drop.
  const struct {
    const char* rate;
    int frames, dup, drop;
  } cases[] = {{"10", 20, 0, 30}, {"50", 100, 50, 0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const std::string out = Dir / "rate.avi";
    // AVI plays its pictures at a fixed rate, so a new rate cannot be met by moving timestamps;
    // pictures have to be dropped or repeated.
    auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"an", "1"}, {"r", c.rate}}, out);
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    EXPECT_NEAR(c.frames, transcodetest::CountFrames(out, "v"), 2);
    EXPECT_NEAR(c.dup, t->Fnb_frames_dup, 2);
    EXPECT_NEAR(c.drop, t->Fnb_frames_drop, 2);
  }
}

TEST_F(TranscodeRunTest, ScalesAndKeepsTheAspect) {
  const std::string out = Dir / "scaled.mp4";
  // 160x120 is 4:3 with square pixels. To be shown as 16:9 the pixels must be 4:3 themselves, so
  // the aspect has to reach the file as a property of the stream and not as a change of size.
  auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"s", "160x120"}, {"aspect", "16:9"}, {"an", "1"}}, out);
  Run(*t);
  ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
  std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,display_aspect_ratio "
                    "-of csv=p=0 '" + out + "'";
  FILE* f = testsupport::ShellOutputStream(cmd.c_str());
  char line[128] = {};
  ASSERT_TRUE(fgets(line, sizeof line, f));
  std::fclose(f);
  // The probe prints the values on one line with commas between them. Its first 12 characters are
  // exactly "160,120,16:9", and cutting there drops the line break.
  EXPECT_EQ("160,120,16:9", std::string(line).substr(0, 12));
}

TEST_F(TranscodeRunTest, ProgressArrivesAtTheIntervalThenTheFinalReport) {
  const std::string out = Dir / "p.avi";
  auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, out);
  t->ReportInterval = 0;  // after every packet
  Run(*t);
  ASSERT_TRUE(t->Finished());
  // Also makes the loop bound and the calls of back() below valid.
  ASSERT_GT(Reports.size(), 40u);
  // The first report has no predecessor to compare with and the last is the final one with file
  // index -1, so both are left out of the loop.
  for (size_t i = 1; i + 1 < Reports.size(); ++i) {
    EXPECT_EQ(0, Reports[i].file_index);
    EXPECT_GE(Reports[i].frame, Reports[i - 1].frame);
    EXPECT_GE(Reports[i].frame, 1);  // nothing before the first video frame
  }
  EXPECT_EQ(-1, Reports.back().file_index);
  EXPECT_EQ(50, Reports.back().frame);
  EXPECT_NEAR(2000000, Reports.back().duration, 100000);

  // The second half counts reports exactly, so those of the first run have to go.
  Reports.clear();
  auto t2 = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, Dir / "p2.avi");
  // An interval far beyond the length of this run, so that no report falls due on the way and only
  // the final one is left.
  t2->ReportInterval = 3600000000LL;
  Run(*t2);
  ASSERT_EQ(1u, Reports.size());
  EXPECT_EQ(-1, Reports[0].file_index);
}

TEST_F(TranscodeRunTest, StopHalfWayLeavesAPlayableShorterFile) {
  const std::string out = Dir / "stopped.mp4";
  auto t = Make(Fixture("av.mkv"), {{"vcodec", "libx264"}, {"acodec", "libfaac"}}, out);
  t->ReportInterval = 0;
  TCustomFFmpeg* raw = t.get();
  // Replaces the handler from Make. It asks for the stop from inside the running conversion, and
  // may ask again, since each later report also satisfies the condition.
  t->FOnProgress = [raw](rtl::TObject*, int, int AFrame, float, float, double, int64_t, int64_t, int64_t) {
    if (AFrame >= 20) raw->Stop(false);
  };
  Run(*t);
  // A stop is an outcome of its own: the run is not finished, yet it has not failed either.
  EXPECT_FALSE(t->Finished());
  EXPECT_FALSE(t->FatalException()) << rtl::U8(t->FatalMessage());
  // MP4 keeps its index outside the picture data and cannot be read without it, so a file that can
  // be probed shows that a stopped run still completes its container.
  auto info = Probe(out);
  const double d = ToDouble(info["format.duration"]);
  // 20 pictures at 25 a second are 0.8 s. The upper limits of 1.7 s and 45 pictures leave room for
  // what was under way at the stop, but stay below the full 2 s and 50.
  EXPECT_GT(d, 0.5);
  EXPECT_LT(d, 1.7);
  const int frames = transcodetest::CountFrames(out, "v");
  EXPECT_GE(frames, 20);
  EXPECT_LT(frames, 45);
  // An AAC frame holds 1024 samples, so 0.8 s at 44.1 kHz is about 34 frames; more than 10 shows
  // that the sound was written along with the pictures.
  EXPECT_GT(transcodetest::CountFrames(out, "a"), 10);
}

TEST_F(TranscodeRunTest, SubtitlesPassThrough) {
  // "copy" must keep the SubRip codec of the source and "ass" must convert it. The cue times have
  // to be the same either way.
  for (const char* codec : {"copy", "ass"}) {
    SCOPED_TRACE(codec);
    const std::string out = Dir / "subs.mkv";
    auto t = Make(Fixture("subs.mkv"), {{"vcodec", "mpeg4"}, {"acodec", "libvorbis"}, {"scodec", codec}}, out);
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    auto info = Probe(out);
    EXPECT_EQ(std::string(codec) == "copy" ? "subrip" : "ass", info["s2.codec_name"]);
    // One line per subtitle packet with its start time, so the number of lines is also the number
    // of cues.
    FILE* f = probehere::PacketStream(out, "s:0", {"pts_time"});
    std::vector<double> pts;
    char line[128];
    while (fgets(line, sizeof line, f)) pts.push_back(std::atof(line));
    std::fclose(f);
    ASSERT_EQ(2u, pts.size());
    EXPECT_NEAR(0.2, pts[0], 0.01);
    EXPECT_NEAR(1.0, pts[1], 0.01);
  }
}

TEST_F(TranscodeRunTest, StreamsBeyondTheTwentiethAreMappedAndConverted) {
  const std::string out = Dir / "many.mkv";
  // The output streams follow the order of the maps, so input stream 21 becomes stream 0 and input
  // stream 20 stream 1. The sound is copied, not encoded, so its rate of 22050 Hz proves which
  // input stream it came from.
  auto t = Make(Fixture("many.mkv"), {{"map", "0:21"}, {"map", "0:20"}, {"vcodec", "mpeg4"}, {"acodec", "copy"}}, out);
  Run(*t);
  ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
  auto info = Probe(out);
  EXPECT_EQ("mpeg4", info["s0.codec_name"]);
  EXPECT_EQ("22050", info["s1.sample_rate"]);
  // Explicit maps replace the automatic choice: the other 20 sounds must not turn up.
  EXPECT_EQ("", info["s2.codec_type"]);
  EXPECT_NEAR(25, transcodetest::CountFrames(out, "v"), 1);
}

TEST_F(TranscodeRunTest, RefusedCodecNamesContainerAndCodec) {
  const std::string out = Dir / "refused.mpg";
  // Make expects the output to open, so the codec has to be refused during the run and reported
  // through the fatal message, not through LastErrMsg.
  auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg2video"}, {"acodec", "libfaac"}}, out);
  Run(*t);
  EXPECT_FALSE(t->Finished());
  ASSERT_TRUE(t->FatalException());
  const std::string msg = rtl::U8(t->FatalMessage());
  EXPECT_NE(std::string::npos, msg.find("mpeg container")) << msg;
  EXPECT_NE(std::string::npos, msg.find("aac")) << msg;
}

TEST_F(TranscodeRunTest, BadInputsEndWithAReasonOrTheReadablePart) {
  for (const char* name : {"empty.mp4", "text.mp4", "absurd.mkv", "truncated.mkv"}) {
    SCOPED_TRACE(name);
    const std::string out = Dir / "bad.avi";
    // Set up by hand because Make treats an input that does not open as a failure, while here it
    // is one of the accepted outcomes.
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    if (!t->OpenInputFile(rtl::S(Fixture(name)))) {
      // A refusal at opening is fine as long as a reason is given. There is nothing to convert
      // then, so the loop goes on with the next file.
      EXPECT_FALSE(t->LastErrMsg().empty());
      continue;
    }
    t->ApplyOption(u"vcodec", u"mpeg4");
    ASSERT_EQ(1, t->OpenOutputFile(rtl::S(out), false));
    Run(*t);
    // Either the readable part is converted or the run says why it failed.
    if (t->Finished()) {
      // The truncated file holds about half of 50 pictures, so the limit of 5 only asks that a
      // real part was converted, wherever the data ends.
      EXPECT_GT(transcodetest::CountFrames(out, "v"), 5);
    } else {
      EXPECT_TRUE(t->FatalException());
      EXPECT_FALSE(t->FatalMessage().empty());
    }
  }
}

// Reads through the input's own I/O until AFailAt bytes, then answers every
// read with an I/O error, as a failing disk or a dropped network share would.
struct TFailingRead {
  // Borrowed, not owned: the test that fills in this struct decides whether to close it.
  AVIOContext* source;
  int64_t fail_at;
  static int Read(void* AOpaque, uint8_t* ABuf, int ASize) {
    auto* self = static_cast<TFailingRead*>(AOpaque);
    // A seek by 0 from the current place moves nothing and returns the position. Using the
    // position of the source itself means seeks by the demuxer need no separate bookkeeping.
    const int64_t pos = ff::avio_seek(self->source, 0, SEEK_CUR);
    if (pos >= self->fail_at) return AVERROR(EIO);
    // The request is cut so that no read crosses the limit. With a limit of 10000, a position of
    // 9000 and 4096 bytes wanted, 1000 bytes are delivered and the next call returns the error.
    // All data before the limit therefore arrives intact.
    const int n = ff::avio_read(self->source, ABuf, static_cast<int>(std::min<int64_t>(ASize, self->fail_at - pos)));
    // FFmpeg wants the end of the data reported as AVERROR_EOF; a read callback should not answer
    // with 0.
    return n == 0 ? AVERROR_EOF : n;
  }
  static int64_t Seek(void* AOpaque, int64_t AOffset, int AWhence) {
    auto* self = static_cast<TFailingRead*>(AOpaque);
    // With AVSEEK_SIZE the call is a question for the size and moves nothing. The answer is the
    // size of the whole file, so the limit stays hidden until a read reaches it.
    if (AWhence == AVSEEK_SIZE) return ff::avio_size(self->source);
    // AVSEEK_FORCE is a flag mixed into the origin and is taken out here. Seeking beyond the limit
    // succeeds; it is the read after it that fails.
    return ff::avio_seek(self->source, AOffset, AWhence & ~AVSEEK_FORCE);
  }
};

TEST_F(TranscodeRunTest, ReadErrorMidFileFailsTheRun) {
  const std::string input = Fixture("av.mkv");
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(input));
  for (bool exitOnError : {true, false}) {
    SCOPED_TRACE(exitOnError ? "xerror" : "no xerror");
    const std::string out = Dir / (exitOnError ? "readerr-x.avi" : "readerr.avi");
    auto t = Make(input, {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}}, out);
    // The output is already open at this point; the run reads this option only when it starts.
    if (exitOnError) t->ApplyOption(u"xerror", u"1");

    // The opened input reads through a context that fails half-way through the
    // file; the demuxer's own context stays open behind it.
    AVFormatContext* ic = t->Finput_files[0];
    // Has to be read before the flag is set below. Without the flag FFmpeg closes the I/O context
    // together with the input; once the flag is set it no longer does, and the original context is
    // left for this test to close. If the flag was there from the start, the context has another
    // owner.
    const bool closeSource = !(ic->flags & AVFMT_FLAG_CUSTOM_IO);
    TFailingRead state{ic->pb, size / 2};
    // The buffer must come from FFmpeg's allocator, because the I/O context may free it and put
    // another in its place.
    auto* buf = static_cast<uint8_t*>(ff::av_malloc(4096));
    AVIOContext* failing = ff::avio_alloc_context(buf, 4096, 0, &state, &TFailingRead::Read, nullptr, &TFailingRead::Seek);
    ASSERT_NE(nullptr, failing);
    // Opening the input has already read the header, so the demuxer stands somewhere inside the
    // file. The new context would otherwise count from 0 and all positions computed from it would
    // be off.
    failing->pos = ff::avio_seek(state.source, 0, SEEK_CUR);
    ic->pb = failing;
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;

    Run(*t);

    // With the exit-on-error option or without, a source that cannot be read
    // to its end gives no output that passes for whole: the run fails.
    const std::string msg = rtl::U8(t->FatalMessage());
    EXPECT_FALSE(t->Finished());
    EXPECT_TRUE(t->FatalException());
    EXPECT_EQ("Error while reading input file #0: Input/output error", msg);
    // The report carries the cause in a form code can test: the reason, and the plain positive
    // errno value, where FFmpeg itself passes errors on as negative numbers.
    EXPECT_EQ(rfReadError, t->FailureReport().Reason);
    EXPECT_EQ(EIO, t->FailureReport().SystemError);
    // The transcoder still refers to the failing context, and through it to the local state, which
    // is declared later and would be destroyed first. It has to go before anything below is
    // released.
    t.reset();
    if (closeSource) ff::avio_closep(&state.source);
    // Frees the buffer the context holds now and not buf, since the context may have replaced it.
    // The context itself does not free its buffer, hence the two steps.
    ff::av_freep(&failing->buffer);
    ff::avio_context_free(&failing);
  }
}

TEST_F(TranscodeRunTest, UndecodablePacketsFailWithXerrorElseAreSkipped) {
  for (bool exitOnError : {true, false}) {
    SCOPED_TRACE(exitOnError ? "xerror" : "no xerror");
    const std::string out = Dir / "damaged.avi";
    // With "vsync" 0 pictures are passed on as they come. At a constant rate the gap left by the
    // ten refused pictures would be filled with repeats, and the count could not show that they
    // were skipped.
    auto t = Make(Fixture("damaged.mkv"), {{"vcodec", "mpeg4"}, {"vsync", "0"}}, out);
    if (exitOnError) t->ApplyOption(u"xerror", u"1");
    Run(*t);
    const std::string msg = rtl::U8(t->FatalMessage());
    if (exitOnError) {
      EXPECT_FALSE(t->Finished());
      EXPECT_EQ("Error while decoding stream #0.0 (Video)", msg);
    } else {
      EXPECT_TRUE(t->Finished()) << msg;
      EXPECT_FALSE(t->FatalException());
      // 50 pictures less the 10 without a signature.
      EXPECT_NEAR(40, transcodetest::CountFrames(out, "v"), 1);
    }
  }
}

TEST_F(TranscodeRunTest, FullDiskFailsInsteadOfFinishing) {
  const std::string mnt = Dir / "small";
  std::filesystem::create_directory(mnt);
  // Mounting needs privileges that a test run often lacks; the test is then skipped, not failed.
  if (mount("tvltmp", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  {
    const std::string out = mnt + "/full.avi";
    // The finest quantiser makes the pictures as large as possible, so 2 s of them do not fit into
    // 64 KB.
    auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"qscale", "1"}, {"acodec", "libmp3lame"}}, out);
    Run(*t);
    EXPECT_FALSE(t->Finished());
    EXPECT_TRUE(t->FatalException());
    EXPECT_NE(std::string::npos, rtl::U8(t->FatalMessage()).find("No space left on device"))
        << rtl::U8(t->FatalMessage());
  }
  // The block above ends first so that the transcoder is destroyed and its output closed, because
  // a file system with open files cannot be unmounted. It must be gone before Dir removes its
  // contents.
  umount(mnt.c_str());
}

}  // namespace

namespace {

// Joined inputs lie end to end, each whole; the first one may end with
// pictures held back past a still (nothing after them tells their time but
// the input's end).
TEST_F(TranscodeRunTest, JoinedInputsFollowEachOther) {
  // The first row is 2 + 2 s and 50 + 50 pictures. In the second the first input lasts 5.52 s,
  // which is 138 pictures at 25 a second: its still from 3 s to 5 s is filled with repeats. With 2
  // s and 50 pictures more that makes 7.52 s and 188.
  const struct {
    const char* name;
    const char* first;
    double duration;
    int pictures;
  } cases[] = {
      {"two recordings", "av.mkv", 4.0, 100},
      {"a still, then pictures the first input's end releases", "still_end.mkv", 7.52, 188},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Dir / "joined.avi";
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    // The order of these two calls is the order in the output. Both inputs have to be open before
    // the output is, which is why Make, with its single input, does not serve here.
    ASSERT_TRUE(t->OpenInputFile(rtl::S(Fixture(c.first))));
    ASSERT_TRUE(t->OpenInputFile(rtl::S(Fixture("av.mkv"))));
    t->ApplyOption(u"vcodec", u"mpeg4");
    t->ApplyOption(u"acodec", u"libmp3lame");
    // The second argument asks for joining; the other tests pass false.
    ASSERT_GT(t->OpenOutputFile(rtl::S(out), true), 0) << rtl::U8(t->LastErrMsg());
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    auto info = Probe(out);
    EXPECT_NEAR(c.duration, ToDouble(info["format.duration"]), 0.15);
    EXPECT_NEAR(c.pictures, transcodetest::CountFrames(out, "v"), 2);
  }
}

}  // namespace

namespace {

TEST_F(TranscodeRunTest, FrameAndTimeLimitsEndTheRun) {
  // 10 pictures at 25 a second last 0.4 s, and 1 s holds 25 pictures, so each row checks one limit
  // by its count and by its time.
  const struct {
    const char* name;
    const char* value;
    int frames;
    double duration;
  } cases[] = {{"vframes", "10", 10, 0.4}, {"t", "1", 25, 1.0}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Dir / "limited.avi";
    auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {c.name, c.value}}, out);
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    EXPECT_NEAR(c.frames, transcodetest::CountFrames(out, "v"), 1);
    // Takes the duration of the picture stream and not of the file, so that the length of the
    // sound has no part in it.
    EXPECT_NEAR(c.duration, ToDouble(Probe(out)["s0.duration"]), 0.1);
  }
}

}  // namespace

namespace {

TEST_F(TranscodeRunTest, AudioFollowsItsTimestampsOrIsPaddedToThem) {
  // Sync method 0 keeps the late start as a timestamp; method 1 fills the
  // gap with silence so the sound starts with the pictures.
  for (const char* method : {"0", "1"}) {
    SCOPED_TRACE(method);
    const std::string out = Dir / "sync.mkv";
    auto t = Make(Fixture("late_audio.mkv"), {{"vcodec", "mpeg4"}, {"acodec", "libvorbis"}, {"async", method}}, out);
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    // The first line is the time of the first sound packet, the only one that matters here.
    // Matroska stores a timestamp for its packets, so a late start can survive in the file.
    FILE* f = probehere::PacketStream(out, "a:0", {"pts_time"});
    char line[64] = {};
    ASSERT_TRUE(fgets(line, sizeof line, f));
    std::fclose(f);
    // The fixture's sound starts at 0.5 s. Method 0 must show that value and method 1 must show 0;
    // the tolerance of 0.03 s covers the granularity of audio packets.
    EXPECT_NEAR(std::string(method) == "0" ? 0.5 : 0.0, std::atof(line), 0.03);
  }
}

}  // namespace

namespace {

// Mean luma of the first picture of a file.
double FirstPictureLuma(const std::string& path) {
  // Gray output has one byte per pixel, so the mean of all bytes is the mean brightness of the
  // picture.
  std::string cmd = "ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null";
  FILE* f = testsupport::ShellOutputStream(cmd.c_str());
  double sum = 0;
  long n = 0;
  int c;
  while ((c = fgetc(f)) != EOF) sum += c, ++n;
  std::fclose(f);
  // Avoids a division by zero when no picture came out; -1 lies outside the range of a mean.
  return n ? sum / n : -1;
}

TEST_F(TranscodeRunTest, CustomHookDrawsIntoThePicturesUntilItStops) {
  const std::string out = Dir / "hooked.avi";
  auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"an", "1"}, {"qscale", "2"}}, out);
  std::vector<int> numbers;
  // Frame numbers start at 1. AUpdate asks for the changed bitmap to be written back into the
  // picture, and AStop ends the calls to the hook, not the conversion.
  t->FOnCustomHook = [&](rtl::TObject*, void* ABitmap, int AFrame, int64_t, bool& AUpdate, bool& AStop) {
    numbers.push_back(AFrame);
    auto* bmp = static_cast<gdi::TBitmap*>(ABitmap);
    // Goes row by row because rows in memory may be padded or stored bottom-up; ScanLine gives the
    // start of each, and a pixel takes 3 bytes.
    for (int y = 0; y < bmp->Height(); ++y) std::memset(bmp->ScanLine(y), 0, bmp->Width() * 3);
    AUpdate = true;
    AStop = AFrame == 5;
  };
  Run(*t);
  ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5}), numbers);
  EXPECT_LT(FirstPictureLuma(out), 20);  // black, not the test pattern
  // All 50 pictures are written although the hook was last called for the fifth.
  EXPECT_EQ(50, transcodetest::CountFrames(out, "v"));
}

TEST_F(TranscodeRunTest, HooksSeeTheDeinterlacedPicture) {
  // Every other line white: a picture as combed as one can be.
  const std::string in = Dir / "combed.mkv";
  // Odd lines get luma 235 and even ones 16, white and black in video range. The codec is
  // lossless, since a lossy one would blur the lines before the transcoder sees them.
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i color=black:size=320x240:rate=25:duration=0.4 -vf "
                                    "\"geq=lum='if(mod(Y,2),235,16)':cb=128:cr=128\" -c:v ffv1 " + in));
  for (const bool deinterlace : {false, true}) {
    SCOPED_TRACE(deinterlace);
    std::vector<std::pair<const char*, const char*>> opts = {{"vcodec", "mpeg4"}, {"qscale", "2"}};
    if (deinterlace) opts.push_back({"deinterlace", "1"});
    auto t = Make(in, opts, Dir / "deinterlaced.avi");
    double combing = -1;
    // Measures the mean difference between neighbouring rows, using the first of the three bytes
    // of each pixel, which is enough for a grey picture. Black and white lines give close to 255,
    // a deinterlaced picture close to 0. The value kept is that of the last picture.
    t->FOnCustomHook = [&](rtl::TObject*, void* ABitmap, int, int64_t, bool& AUpdate, bool&) {
      auto* bmp = static_cast<gdi::TBitmap*>(ABitmap);
      double sum = 0;
      // 192 rows and 300 columns, the divisor below. The area stays away from the top and bottom,
      // where a deinterlacer lacks neighbouring lines.
      for (int y = 8; y < 200; ++y) {
        const auto* a = static_cast<const uint8_t*>(bmp->ScanLine(y));
        const auto* b = static_cast<const uint8_t*>(bmp->ScanLine(y + 1));
        for (int x = 0; x < 300; ++x) sum += std::abs(a[x * 3] - b[x * 3]);
      }
      combing = sum / (192.0 * 300);
      // The hook only looks; the picture goes on to the encoder unchanged.
      AUpdate = false;
    };
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    if (deinterlace)
      EXPECT_LT(combing, 5) << "the hook got the combed picture";
    else
      EXPECT_GT(combing, 150);
  }
}

TEST_F(TranscodeRunTest, LowResolutionDecodingGivesSmallerPictures) {
  auto t = std::make_unique<TCustomFFmpeg>(20);
  t->Reset();
  // Must come before the input is opened, because the frame size checked right afterwards is
  // already the reduced one. A value of 1 halves both sides: 320x240 becomes 160x120.
  t->ApplyOption(u"lowres", u"1");
  ASSERT_TRUE(t->OpenInputFile(rtl::S(Fixture("av.mkv")))) << rtl::U8(t->LastErrMsg());
  EXPECT_EQ(160, t->Fframe_width);
  EXPECT_EQ(120, t->Fframe_height);
  t->ApplyOption(u"vcodec", u"mpeg4");
  const std::string out = Dir / "lowres.avi";
  ASSERT_EQ(1, t->OpenOutputFile(rtl::S(out), false)) << rtl::U8(t->LastErrMsg());
  // The decoder itself gives the small pictures: nothing scales them down
  // after it.
  std::set<std::pair<int, int>> decoded;
  // A set keeps each size once, so comparing it with a single pair shows both that the hook was
  // called and that no picture had another size.
  t->FOnCustomHook = [&](rtl::TObject*, void* ABitmap, int, int64_t, bool& AUpdate, bool&) {
    auto* bmp = static_cast<gdi::TBitmap*>(ABitmap);
    decoded.insert({bmp->Width(), bmp->Height()});
    AUpdate = false;
  };
  Run(*t);
  EXPECT_EQ((std::set<std::pair<int, int>>{{160, 120}}), decoded);
  ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
  auto info = Probe(out);
  EXPECT_EQ("160", info["s0.width"]);
  EXPECT_EQ("120", info["s0.height"]);
  EXPECT_EQ(50, transcodetest::CountFrames(out, "v"));
}

TEST_F(TranscodeRunTest, PSNRFiguresInTheProgressAndTheStatistics) {
  // The luma PSNR of the last report and of each statistics line, per quality.
  auto measure = [this](const char* AQuality, std::vector<double>& AStats) {
    const std::string stats = Dir / (std::string("vstats_") + AQuality + ".log");
    auto t = Make(Fixture("av.mkv"),
                  {{"vcodec", "mpeg4"}, {"an", "1"}, {"qscale", AQuality}, {"psnr", "1"}, {"vstats_file", stats.c_str()}},
                  Dir / "psnr.avi");
    // This test reads the reports from the log, so the handler from Make is taken out.
    t->FOnProgress = nullptr;
    std::vector<std::string> lines;
    TFFLogger* logger = GetFFLogger();
    // The logger is shared by the whole process, so its level is kept here and put back after the
    // run for the tests that follow.
    const TLogLevel level = logger->LogLevel();
    logger->SetLogLevel(llVerbose);
    logger->SetOnLog([&lines](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& AMsg) {
      lines.push_back(rtl::U8(AMsg));
    });
    Run(*t);
    // The handler refers to the local list of lines and must not stay installed once this lambda
    // returns.
    logger->SetOnLog(nullptr);
    logger->SetLogLevel(level);
    EXPECT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    t.reset();  // closes the statistics file
    std::ifstream f(stats);
    for (std::string line; std::getline(f, line);) {
      const size_t at = line.find("PSNR= ");
      EXPECT_NE(std::string::npos, at) << line;
      // Skips the 6 characters of "PSNR= "; stod then reads the number and ignores the rest of the
      // line.
      if (at != std::string::npos) AStats.push_back(std::stod(line.substr(at + 6)));
    }
    std::string last;
    // Picks the final report, whose size field is marked with an L. The last match wins.
    for (const std::string& l : lines)
      if (l.find("frame=") != std::string::npos && l.find(" L") != std::string::npos) last = l;
    double y = 0, u = 0, v = 0, all = 0;
    const size_t at = last.find("PSNR=");
    EXPECT_NE(std::string::npos, at) << last;
    if (at != std::string::npos) {
      EXPECT_EQ(4, std::sscanf(last.c_str() + at, "PSNR=Y:%lf U:%lf V:%lf *:%lf", &y, &u, &v, &all)) << last;
    }
    // The overall figure comes from the errors of the three planes together, so it has to lie
    // between the lowest and the highest of them. The 0.01 allows for the rounding of the printed
    // values.
    EXPECT_GE(all, std::min({y, u, v}) - 0.01);
    EXPECT_LE(all, std::max({y, u, v}) + 0.01);
    return y;
  };
  std::vector<double> fine, coarse;
  // 1 is the finest quantiser of MPEG-4 and 31 the coarsest, so the two runs span the whole range.
  const double fineY = measure("1", fine), coarseY = measure("31", coarse);
  EXPECT_EQ(50u, fine.size());
  EXPECT_EQ(50u, coarse.size());
  // Near-lossless pictures are far closer to their source than coarse ones.
  EXPECT_GT(fineY, 35);
  EXPECT_LT(coarseY, 35);
  EXPECT_GT(fineY, coarseY + 5);
  for (size_t i = 0; i < fine.size() && i < coarse.size(); ++i) EXPECT_GT(fine[i], coarse[i]) << i;
}

TEST_F(TranscodeRunTest, PreviewBitmapsFollowThePreviewInterval) {
  // An interval of 0 gives a preview for each of the 50 pictures. With one that the run never
  // reaches only the first picture is shown, hence 50 calls and 1.
  for (int64_t interval : {int64_t(0), int64_t(3600000000LL)}) {
    auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"an", "1"}}, Dir / "preview.avi");
    t->SetPostHooksLocked(TPostHooks{phBitmap});
    t->PreviewInterval = interval;
    // Starting at -1 lets the first frame number pass whatever it is; after that the numbers must
    // rise strictly.
    int calls = 0, lastFrame = -1;
    t->FOnPreviewBitmap = [&](rtl::TObject*, void* ABitmap, int AFrame, int64_t) {
      ++calls;
      EXPECT_EQ(320, static_cast<gdi::TBitmap*>(ABitmap)->Width());
      EXPECT_GT(AFrame, lastFrame);
      lastFrame = AFrame;
    };
    Run(*t);
    ASSERT_TRUE(t->Finished());
    EXPECT_EQ(interval ? 1 : 50, calls);
  }
  // At 10 frames a second from 25: each preview names the pictures decoded so
  // far and the time of the frame the encoder coded.
  const std::string out = Dir / "preview10.avi";
  auto t = Make(Fixture("av.mkv"), {{"vcodec", "mpeg4"}, {"an", "1"}, {"r", "10"}}, out);
  t->SetPostHooksLocked(TPostHooks{phBitmap});
  t->PreviewInterval = 0;
  std::vector<std::pair<int, int64_t>> previews;
  t->FOnPreviewBitmap = [&](rtl::TObject*, void*, int AFrame, int64_t APts) { previews.emplace_back(AFrame, APts); };
  Run(*t);
  ASSERT_TRUE(t->Finished());
  // One preview per picture written: two seconds at 10 a second.
  ASSERT_EQ(static_cast<size_t>(transcodetest::CountFrames(out, "v")), previews.size());
  ASSERT_GE(previews.size(), 20u);
  // At 10 pictures a second the times are 100000 microseconds apart: preview 3 belongs to 300000.
  for (size_t i = 0; i < previews.size(); ++i) EXPECT_EQ(static_cast<int64_t>(i) * 100000, previews[i].second) << i;
  // The 20th picture written stands at 1.9 s, which is reached only after some 47 input pictures.
  // A count of encoded frames would end at about 20 instead.
  EXPECT_GE(previews.back().first, 46) << "pictures pre-processed, not frames encoded";
}

}  // namespace

namespace {

TEST_F(TranscodeRunTest, SetUpFailuresNameTheStreams) {
  // A map reads input.stream, optionally followed by a colon and the stream to keep time by. The
  // AVI output has two streams, so a single map is one short. The last row shows that the log name
  // is the given prefix plus "-0.log".
  const struct {
    std::vector<std::pair<const char*, const char*>> options;
    const char* message;
  } cases[] = {
      {{{"map", "0.0"}}, "Number of stream maps must match number of output streams"},
      {{{"map", "0.0"}, {"map", "0.7"}}, "Could not find input stream #0.7"},
      {{{"map", "0.0"}, {"map", "0.1:3.0"}}, "Could not find sync stream #3.0"},
      {{{"map", "0.1"}, {"map", "0.0"}}, "Codec type mismatch for mapping #0.1 (Audio) -> #0.0 (Video)"},
      {{{"map_meta_data", "4:0"}}, "Invalid output file index 4 map_meta_data(4,0)"},
      {{{"pass", "2"}, {"passlogfile", "/nonexistent/tvl"}},
       "Cannot read file: Error reading log file \"/nonexistent/tvl-0.log\" for pass-2 encoding"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto opts = c.options;
    // The codecs go in front and are valid for AVI, so the option under test is the only cause of
    // a failure. Make still expects input, options and output to be accepted: these errors appear
    // when the run starts.
    opts.insert(opts.begin(), {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}});
    auto t = Make(Fixture("av.mkv"), opts, Dir / "setup.avi");
    Run(*t);
    EXPECT_FALSE(t->Finished());
    EXPECT_EQ(c.message, rtl::U8(t->FatalMessage()));
  }
}

// Which input stream feeds each output stream, and the mapping the log
// shows: a file's preferred pictures, the first input's pictures over a
// later one's, a stream that keeps time by another.
TEST_F(TranscodeRunTest, StreamSetUpChoosesTheSourcesAndLogsTheMapping) {
  // The picture counts tell the sources apart independently of the log: 15 for the short streams,
  // 25 or 50 for the ones that must not be chosen. In the second row the first input has no sound,
  // so that comes from the second input.
  const struct {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<std::pair<const char*, const char*>> options;
    std::vector<std::string> mapping;  // the log's lines
    int frames;                        // the output's pictures, as many as its source's
  } cases[] = {
      {"the file's preferred pictures",
       {"two_pictures.mkv"},
       {{"vcodec", "mpeg4"}},
       {"Stream mapping:", "  Stream #0.1 -> #0.0 (Video)"},
       15},
      {"the first input's pictures",
       {"small.mkv", "av.mkv"},
       {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}},
       {"Stream mapping:", "  Stream #0.0 -> #0.0 (Video)", "  Stream #1.1 -> #0.1 (Audio)"},
       15},
      {"a map with a sync stream",
       {"av.mkv"},
       {{"vcodec", "mpeg4"}, {"acodec", "libmp3lame"}, {"map", "0.0"}, {"map", "0.1:0.0"}},
       {"Stream mapping:", "  Stream #0.0 -> #0.0 (Video)", "  Stream #0.1 -> #0.1 (Audio)",
        " [sync #0.0 (Audio)]"},
       50},
  };
  std::vector<std::string> mapping;
  // Installed once for all rows and removed after the loop, because it refers to the local list.
  GetFFLogger()->SetOnLog([&](rtl::TObject*, uint32_t, TLogLevel, const rtl::String& AText) {
    std::string line = rtl::U8(AText);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // rfind with position 0 tests for a prefix. The arrow is required as well, since a plain
    // listing of streams can begin the same way.
    const bool mapped = line.rfind("  Stream #", 0) == 0 && line.find(" -> #") != std::string::npos;
    if (line == "Stream mapping:" || mapped || line.rfind(" [sync #", 0) == 0) mapping.push_back(line);
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mapping.clear();
    const std::string out = Dir / "mapped.avi";
    auto t = std::make_unique<TCustomFFmpeg>(20);
    t->Reset();
    for (const std::string& in : c.inputs) ASSERT_TRUE(t->OpenInputFile(rtl::S(Fixture(in))));
    for (auto& [name, value] : c.options) t->ApplyOption(rtl::S(name), rtl::S(value));
    ASSERT_EQ(1, t->OpenOutputFile(rtl::S(out), false)) << rtl::U8(t->LastErrMsg());
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    // Compares the whole list, so an additional, missing or reordered line fails as well.
    EXPECT_EQ(c.mapping, mapping);
    EXPECT_EQ(c.frames, transcodetest::CountFrames(out, "v"));
  }
  GetFFLogger()->SetOnLog(nullptr);
}

// A copied MP3 stream that says its blocks are 1 byte, and any copied AC-3
// stream, are written without a block size (an AVI's audio header then
// holds a sample size of 0, which players read as frames of their own
// sizes); other sound keeps its block size.
TEST_F(TranscodeRunTest, CopiedMP3AndAC3StreamsLoseTheirBlockSize) {
  // The AVI stream header of the first sound stream and the sound format
  // that follows it.
  auto audioHeader = [](const std::string& AData, size_t& AFormat) {
    // Searches for a stream header chunk whose type is "auds"; the type follows the 4-byte tag and
    // the 4-byte chunk size, hence the offset of 8. The format chunk of the same stream is the
    // next "strf" after it. Both results are npos if there is no sound stream.
    size_t at = 0;
    while ((at = AData.find("strh", at)) != std::string::npos && AData.compare(at + 8, 4, "auds") != 0) at += 4;
    AFormat = at == std::string::npos ? at : AData.find("strf", at);
    return at;
  };
  // PCM is the counter-example: 2 channels of 2 bytes make a block of 4, which must survive the
  // copy.
  const struct {
    const char* input;
    int blockAlign;  // written into the input's sound format; 0: as made
    uint32_t sampleSize;
  } cases[] = {{"mp3.avi", 1, 0}, {"ac3.avi", 0, 0}, {"pcm.avi", 0, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    std::string input = Fixture(c.input);
    if (c.blockAlign) {
      std::string data = enginetest::ReadFile(input);
      size_t format = 0;
      ASSERT_NE(std::string::npos, audioHeader(data, format));
      ASSERT_NE(std::string::npos, format);
      // 8 bytes skip the chunk's tag and size. The format then has two 2-byte fields and two
      // 4-byte ones, 12 bytes in all, before the block alignment.
      data[format + 8 + 12] = static_cast<char>(c.blockAlign);  // nBlockAlign, little-endian
      data[format + 8 + 13] = 0;
      // The changed file gets a name of its own, so the fixture shared with other tests stays as
      // it was made.
      input = Dir / (std::string("aligned_") + c.input);
      enginetest::WriteFile(input, data);
    }
    const std::string out = Dir / "copied.avi";
    auto t = Make(input, {{"acodec", "copy"}}, out);
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    const std::string data = enginetest::ReadFile(out);
    size_t format = 0;
    const size_t header = audioHeader(data, format);
    ASSERT_NE(std::string::npos, header);
    uint32_t sampleSize = 0;
    // After the tag and size, 44 bytes of the stream header come before the sample size. It is
    // copied out because the position in the string need not be aligned for a 32-bit read.
    std::memcpy(&sampleSize, data.data() + header + 8 + 44, 4);  // dwSampleSize
    EXPECT_EQ(c.sampleSize, sampleSize);
  }
}

TEST_F(TranscodeRunTest, TwoPassesShareTheStatisticsFile) {
  const std::string prefix = Dir / "stats";
  // The order matters: the first pass writes the statistics file that the second one reads.
  for (const char* pass : {"1", "2"}) {
    SCOPED_TRACE(pass);
    auto t = Make(Fixture("av.mkv"),
                  {{"vcodec", "mpeg4"}, {"b", "300000"}, {"an", "1"}, {"pass", pass}, {"passlogfile", prefix.c_str()}},
                  Dir / "twopass.avi");
    Run(*t);
    ASSERT_TRUE(t->Finished()) << rtl::U8(t->FatalMessage());
    // The file name is the prefix, a dash, the number of the stream and ".log", the same form as
    // in the message for a missing log above.
    const std::string stats = enginetest::ReadFile(prefix + "-0.log");
    EXPECT_NE(std::string::npos, stats.find("in:0 out:0")) << stats.substr(0, 80);  // one line per frame
  }
  // Both passes write to the same name, so this counts the pictures of the second one.
  EXPECT_EQ(50, transcodetest::CountFrames(Dir / "twopass.avi", "v"));
}

}  // namespace
