// Every profile the 16 categories reach, converted through task records the
// way the main window fills them from a profile's codec parameters; each
// output is probed for its container and codecs. Damaged inputs through the
// main profiles give what they hold.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "FFmpegVCLTestSupport.h"
#include "app/tables/ProfileTables.h"
#include "engine/FFmpegVCL.h"
#include "engine/TranscodeCommon.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "tests/engine/TranscodeTestUtils.h"
#include "tests/engine/timespace/ProfileConversion.h"
#include "tests/support/Wait.h"
#include "tests/support/ChildProcess.h"

namespace {

using tasklisttest::U;

// The output record the main window builds from a profile's fields.

// The codec an encoder name produces; AV_CODEC_ID_NONE when no name is given.
AVCodecID CodecOfEncoder(const rtl::String& AName) {
  if (AName.empty()) return AV_CODEC_ID_NONE;
  static const std::map<std::string, AVCodecID> aliases = {
      {"libfaac", AV_CODEC_ID_AAC}, {"libopencore_amrnb", AV_CODEC_ID_AMR_NB},
      {"libxvid", AV_CODEC_ID_MPEG4}};
  const std::string name = rtl::U8(AName);
  if (auto it = aliases.find(name); it != aliases.end()) return it->second;
  const AVCodec* codec = ff::avcodec_find_encoder_by_name(name.c_str());
  return codec ? codec->id : AV_CODEC_ID_PROBE;  // PROBE: an encoder this system lacks
}

using transcodetest::DecodedFrames;

// The demuxer that reads what a muxer writes, as named in the probe's list.
std::string DemuxerOf(const std::string& AMuxer) {
  static const std::map<std::string, std::string> readers = {
      {"ipod", "mp4"}, {"vcd", "mpeg"}, {"svcd", "mpeg"}, {"dvd", "mpeg"}, {"vob", "mpeg"},
      {"mp2", "mp3"},  {"adts", "aac"}, {"3gp", "3gp"},   {"3g2", "3g2"}};
  auto it = readers.find(AMuxer);
  return it == readers.end() ? AMuxer : it->second;
}

bool NameListHas(const std::string& AList, const std::string& AName) {
  size_t start = 0;
  while (start <= AList.size()) {
    size_t end = AList.find(',', start);
    if (AList.substr(start, end == std::string::npos ? std::string::npos : end - start) == AName) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// Hands each task's end to AOnEnd, one at a time, and sets AFinal at the
// queue's end.
void WatchEnds(engine::TFFmpegVCL& AVcl, std::atomic<bool>& AFinal,
               std::function<void(const engine::TTerminateInfo&)> AOnEnd) {
  auto lock = std::make_shared<std::mutex>();
  AVcl.OnTerminate = [&AFinal, lock, AOnEnd](rtl::TObject*, const engine::TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0) {
      AFinal = true;
      return;
    }
    std::lock_guard<std::mutex> g(*lock);
    AOnEnd(AInfo);
  };
}

struct Profile {
  tables::TProfileKey Key;
  const tables::TFormatCodecRow* Row;
  engine::TOutputOptions Record;
  std::string Output;
  int Task = -1;
};

TEST(ProfilesTest, SixteenCategoriesReachEveryProfile) {
  const tables::TFormatCategories& categories = tables::FormatCategories();
  ASSERT_EQ(categories.Count(), 16);
  int profiles = 0;
  for (int c = 0; c < categories.Count(); ++c) {
    for (int i = 0; i < categories[c].Entries; ++i) {
      const tables::TProfileKey key = tables::ProfileKeyOf(categories[c].FormatGroup, i);
      EXPECT_NE(tables::FormatCodecTable().Find(key), nullptr) << key;
      ++profiles;
    }
  }
  EXPECT_EQ(profiles, 163);
}

// Each category's profiles convert in a test of their own, so that a busy
// machine lengthens sixteen short runs rather than one long one.
class EveryReachableProfile : public ::testing::TestWithParam<int> {};

TEST_P(EveryReachableProfile, Converts) {
  tasklisttest::LoadTranscoderLibraries();
  const std::string clip = tasklisttest::Fixtures::Get().Clip(1);
  enginetest::TempDir dir;

  std::vector<Profile> profiles;
  const tables::TFormatCategories& categories = tables::FormatCategories();
  const int c = GetParam();
  ASSERT_LT(c, categories.Count());
  for (int i = 0; i < categories[c].Entries; ++i) {
    const tables::TProfileKey key = tables::ProfileKeyOf(categories[c].FormatGroup, i);
    const tables::TFormatCodecRow* row = tables::FormatCodecTable().Find(key);
    ASSERT_NE(row, nullptr) << key;
    tables::TVideoFields fields;
    fields.Reset();
    row->ApplyTo(fields);
    profiles.push_back({key, row, timespace::ProfileRecord(fields), dir / ("p" + std::to_string(key) + rtl::U8(row->Ext))});
  }
  ASSERT_FALSE(profiles.empty());

  engine::TFFmpegVCL vcl(nullptr);
  std::map<int, engine::TTerminateInfo> ends;
  std::atomic<bool> final{false};
  WatchEnds(vcl, final, [&](const engine::TTerminateInfo& AInfo) { ends[AInfo.TaskIndex] = AInfo; });
  std::map<tables::TProfileKey, std::string> refused;
  for (Profile& p : profiles) {
    const int task = vcl.AddTask(U(clip), engine::PInputOptions{});
    ASSERT_GE(task, 0);
    if (vcl.SetOutputFile(task, U(p.Output), &p.Record)) {
      p.Task = task;
    } else {
      refused[p.Key] = rtl::U8(vcl.LastErrMsg());
      vcl.RemoveTask(task);
    }
  }
  vcl.Start(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
  // A category's profiles converted on a few busy cores take minutes: the
  // bound only stops a run that hangs, below the suite's own time limit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(35);
  while (!final && std::chrono::steady_clock::now() < deadline) rtl::CheckSynchronize(5);
  ASSERT_TRUE(final);

  int produced = 0;
  for (const Profile& p : profiles) {
    SCOPED_TRACE("profile " + std::to_string(p.Key) + " " + p.Output);
    std::string failure;
    if (p.Task < 0) {
      failure = "refused: " + refused[p.Key];
    } else if (!ends[p.Task].Finished || ends[p.Task].Exception) {
      failure = "failed: " + rtl::U8(ends[p.Task].ExceptionMsg);
    } else {
      player::TAVProbe probe(nullptr);
      if (!probe.LoadFile(U(p.Output))) {
        failure = "unreadable: " + rtl::U8(probe.LastErrMsg());
      } else {
        AVFormatContext* ic = probe.FileHandle();
        const AVOutputFormat* muxer = ff::av_guess_format(
            p.Row->Kind == tables::TCodecRowKind::Target ? rtl::U8(p.Row->TargetType).c_str() : nullptr,
            p.Output.c_str(), nullptr);
        std::map<AVMediaType, AVCodecID> codecs;
        for (unsigned i = 0; i < ic->nb_streams; ++i)
          codecs.emplace(ic->streams[i]->codecpar->codec_type, ic->streams[i]->codecpar->codec_id);
        AVCodecID video = CodecOfEncoder(p.Record.VideoCodec);
        AVCodecID audio = CodecOfEncoder(p.Record.AudioCodec);
        if (p.Row->Kind == tables::TCodecRowKind::Target) {
          video = p.Row->TargetType == u"vcd" ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
          audio = AV_CODEC_ID_NONE;
        }
        if (!muxer || !NameListHas(ic->iformat->name, DemuxerOf(muxer->name)))
          failure = std::string("container ") + ic->iformat->name;
        else if (p.Record.DisableVideo ? codecs.count(AVMEDIA_TYPE_VIDEO) != 0
                                       : codecs.count(AVMEDIA_TYPE_VIDEO) == 0)
          failure = "video stream presence";
        else if (!codecs.count(AVMEDIA_TYPE_AUDIO))
          failure = "no audio stream";
        else if (video != AV_CODEC_ID_NONE && !p.Record.DisableVideo && codecs[AVMEDIA_TYPE_VIDEO] != video)
          failure = std::string("video codec ") + ff::avcodec_get_name(codecs[AVMEDIA_TYPE_VIDEO]);
        else if (audio != AV_CODEC_ID_NONE && codecs[AVMEDIA_TYPE_AUDIO] != audio)
          failure = std::string("audio codec ") + ff::avcodec_get_name(codecs[AVMEDIA_TYPE_AUDIO]);
        // It plays: its pictures and its sound decode.
        else if (const std::map<std::string, int> decoded = DecodedFrames(p.Output);
                 !p.Record.DisableVideo && decoded.count("video") == 0)
          failure = "no picture decodes";
        else if (decoded.count("audio") == 0)
          failure = "no sound decodes";
      }
    }
    EXPECT_TRUE(failure.empty()) << failure;
    if (failure.empty()) ++produced;
  }
  RecordProperty("produced", produced);
}

INSTANTIATE_TEST_SUITE_P(Category, EveryReachableProfile, ::testing::Range(0, 16));

// The main profiles: AVI, MPEG-4 and H.264 in MP4, FLV, 3GP and WMV.
const tables::TProfileKey kMainProfiles[] = {1900, 1901, 1904, 1911, 9, 1908};

struct TDamagedRun {
  bool Ended = false;
  engine::TTerminateInfo End;
  std::string Output;
};

// Converts AInput with profile AKey, stopping the run if it has not ended
// within the common wait (a run must never go on without end).
TDamagedRun ConvertWithProfile(const std::string& AInput, tables::TProfileKey AKey, const std::string& AOutput) {
  TDamagedRun r;
  const tables::TFormatCodecRow* row = tables::FormatCodecTable().Find(AKey);
  tables::TVideoFields fields;
  fields.Reset();
  row->ApplyTo(fields);
  engine::TOutputOptions record = timespace::ProfileRecord(fields);
  r.Output = AOutput + rtl::U8(row->Ext);
  engine::TFFmpegVCL vcl(nullptr);
  std::atomic<bool> final{false};
  WatchEnds(vcl, final, [&](const engine::TTerminateInfo& AInfo) { r.End = AInfo; });
  const int task = vcl.AddTask(U(AInput), engine::PInputOptions{});
  EXPECT_GE(task, 0) << rtl::U8(vcl.LastErrMsg());
  EXPECT_TRUE(vcl.SetOutputFile(task, U(r.Output), &record)) << rtl::U8(vcl.LastErrMsg());
  vcl.Start(1);
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kEventWait;
  while (!final && std::chrono::steady_clock::now() < deadline) rtl::CheckSynchronize(5);
  r.Ended = final;
  vcl.Stop(true);
  while (!final) rtl::CheckSynchronize(5);
  return r;
}

TEST(ProfilesTest, DamagedInputsGiveWhatTheyHoldInTheMainProfiles) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  const std::string plain = transcodetest::MakePlainOgg(dir);
  ASSERT_FALSE(plain.empty());
  const std::string nearLimit = transcodetest::MakeNearLimitOgg(dir, plain);
  // The same with the leap from the eighth page on, where the sound jumps
  // ahead of the pictures (the command line gives 2.1 s).
  const std::string leap = dir / "leap.ogg";
  enginetest::WriteFile(leap, transcodetest::ShiftOggGranules(enginetest::ReadFile(plain), 8, 0x7ffffffff0000000ull));
  // An MP4 download with its index first, cut after the first picture and at
  // half its 3 s (H.264 that holds no picture back).
  const std::string whole = dir / "whole.mp4", first = dir / "first.mp4", half = dir / "half.mp4";
  ASSERT_TRUE(enginetest::RunFFmpeg(
      "-f lavfi -i testsrc=size=320x240:rate=25:duration=3 -f lavfi -i sine=duration=3 -c:v libx264 -bf 0 -c:a aac "
      "-movflags faststart " + whole));
  const std::string data = enginetest::ReadFile(whole);
  long long pos = 0, size = 0;
  EXPECT_EQ(2, sscanf(probehere::Packets(whole, "v:0", {"pos", "size"}, false).c_str(), "%lld,%lld", &size, &pos));
  enginetest::WriteFile(first, data.substr(0, static_cast<size_t>(pos + size)));
  enginetest::WriteFile(half, data.substr(0, data.size() / 2));

  for (tables::TProfileKey key : kMainProfiles) {
    SCOPED_TRACE("profile " + std::to_string(key));
    const double rate = key == 9 ? 12 : key == 1900 ? 10 : key == 1904 ? 29.97 : 25;
    // Near the limit: about what the command line gives (6 to 20 pictures),
    // ending within one frame of the input's end (1.194 s).
    TDamagedRun r = ConvertWithProfile(nearLimit, key, dir / ("limit" + std::to_string(key)));
    EXPECT_TRUE(r.Ended) << "still converting after the whole wait";
    EXPECT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
    const int pictures = transcodetest::CountFrames(r.Output, "v");
    EXPECT_GE(pictures, 5);
    EXPECT_LE(pictures, std::ceil(1.194 * rate) + 1);
    const std::string length = transcodetest::Probe(r.Output)["s0.duration"];
    if (!length.empty() && length != "N/A") { EXPECT_LE(transcodetest::ToDouble(length), 1.194 + 1.5 / rate); }

    r = ConvertWithProfile(leap, key, dir / ("leap" + std::to_string(key)));
    EXPECT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
    EXPECT_GE(transcodetest::CountFrames(r.Output, "v"), 5);
    EXPECT_GT(transcodetest::CountFrames(r.Output, "a"), 0);
    EXPECT_LT(transcodetest::ToDouble(transcodetest::Probe(r.Output)["format.duration"]), 3.5);

    // Cut after the first picture: that picture, and no sound.
    r = ConvertWithProfile(first, key, dir / ("first" + std::to_string(key)));
    EXPECT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
    EXPECT_EQ(1, transcodetest::CountFrames(r.Output, "v"));

    // Cut at half: the pictures up to the cut, whatever the encoder holds back.
    r = ConvertWithProfile(half, key, dir / ("half" + std::to_string(key)));
    EXPECT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
    EXPECT_GT(transcodetest::CountFrames(r.Output, "v"), rate);
  }
}

// Pictures the ffmpeg command line makes of AInput at the output rate ARate
// ("" keeps the input's), of its first video stream alone or beside its
// sound (which steers how it joins recordings), at a constant rate or not.
int CommandLinePictures(const std::string& AInput, const std::string& ARate, bool AWithSound = false,
                        bool AVariableRate = false) {
  const std::string cmd = "ffmpeg -nostdin -v error -i '" + AInput + "' " + (AWithSound ? "" : "-map 0:v:0 ") +
                          (ARate.empty() ? std::string()
                                         : "-r " + ARate + (AVariableRate ? " -vsync vfr " : " -vsync cfr ")) +
                          "-f null - -progress pipe:1 2>/dev/null | grep '^frame=' | tail -1";
  int n = -1;
  if (FILE* f = testsupport::ShellOutputStream(cmd.c_str())) {
    if (fscanf(f, "frame=%d", &n) != 1) n = -1;
    std::fclose(f);
  }
  return n;
}

// Two 5 s recordings joined end to end (their clocks restart at the join),
// as a broadcast or DVD set gives them: both halves convert, the time line
// continuous, in every main profile, as many pictures as the command line
// gives, and the sound ends with the pictures.
TEST(ProfilesTest, JoinedRecordingsConvertWhole) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  struct Kind {
    const char* Ext;
    const char* Args;
  } kinds[] = {{"ts", "-c:v mpeg2video -c:a mp2 -f mpegts"}, {"vob", "-c:v mpeg2video -c:a mp2 -f vob"}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.Ext);
    std::string joined;
    for (const char* half : {"a", "b"}) {
      const std::string part = dir / (std::string(half) + "." + k.Ext);
      ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=5 -f lavfi -i "
                                        "sine=duration=5 " + std::string(k.Args) + " " + part));
      joined += enginetest::ReadFile(part);
    }
    const std::string input = dir / (std::string("joined.") + k.Ext);
    enginetest::WriteFile(input, joined);
    ASSERT_EQ(250, CommandLinePictures(input, ""));

    for (tables::TProfileKey key : kMainProfiles) {
      SCOPED_TRACE("profile " + std::to_string(key));
      const TDamagedRun r = ConvertWithProfile(input, key, dir / (std::string("out") + k.Ext + std::to_string(key)));
      ASSERT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
      std::map<std::string, std::string> info = transcodetest::Probe(r.Output);
      double video = -1, audio = -1;
      std::string rate;
      for (const char* s : {"s0", "s1"}) {
        const double d = transcodetest::ToDouble(info[std::string(s) + ".duration"]);
        if (info[std::string(s) + ".codec_type"] == "video") {
          video = d;
          rate = info[std::string(s) + ".r_frame_rate"];
        }
        if (info[std::string(s) + ".codec_type"] == "audio") audio = d;
      }
      // The command line at the profile's rate.
      const int expected = CommandLinePictures(input, rate);
      const int pictures = transcodetest::CountFrames(r.Output, "v");
      RecordProperty(std::string(k.Ext) + std::to_string(key), std::to_string(pictures) + "/" + std::to_string(expected));
      EXPECT_NEAR(expected, pictures, 1);
      // Containers that keep no stream durations say nothing here.
      if (video > 0 && audio > 0) {
        EXPECT_NEAR(10.0, video, 0.2);
        EXPECT_NEAR(video, audio, 0.2);
      }
    }
  }
}

using transcodetest::StreamLengths;

// Matroska data whose header gives the length ASeconds.
std::string WithMatroskaLength(std::string AData, double ASeconds) {
  const size_t at = AData.find("\x44\x89\x88");
  EXPECT_NE(std::string::npos, at);
  if (at == std::string::npos) return AData;
  const double ms = ASeconds * 1000;  // in the default timestamp scale
  uint64_t bits;
  std::memcpy(&bits, &ms, sizeof bits);
  for (int b = 0; b < 8; ++b) AData[at + 3 + b] = static_cast<char>(bits >> (8 * (7 - b)));
  return AData;
}

// The numbers AFrom, AFrom + AStep, ... below ATo.
std::vector<int> Numbers(int AFrom, int ATo, int AStep = 1) {
  std::vector<int> n;
  for (int i = AFrom; i < ATo; i += AStep) n.push_back(i);
  return n;
}

// Files whose pictures have no times of their own (raw H.264 with
// B-pictures), with a still section past the length their header gives, a
// slideshow joined to another recording, and a recording whose first
// decoding time lies two minutes before everything else: in every main
// profile each picture shows at its own time, none is lost, there are as
// many as the command line makes at the profile's rate, and the pictures end
// with the sound.
TEST(ProfilesTest, EveryPictureShowsAtItsOwnTime) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  // The left half of a picture is as bright as 36 + 4 x its number at 25
  // fps, so what an output shows tells which picture it is and when it was
  // due; the right half is a test pattern, whose pictures are large enough
  // for every container to stamp each with its own time.
  const std::string source = dir / "indexed.mkv";
  ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i \"testsrc=s=160x120:r=25:d=2.4,format=yuv420p,"
                                    "geq=lum='if(lt(X\\,80)\\,36+4*N\\,lum(X\\,Y))':cb='cb(X,Y)':cr='cr(X,Y)'\" "
                                    "-c:v ffv1 " + source));
  auto indexed = [&](const char* ASeconds) { return "-t " + std::string(ASeconds) + " -i " + source + " "; };
  auto sound = [](const char* ASeconds) { return std::string("-f lavfi -i sine=duration=") + ASeconds + " "; };
  struct Case {
    const char* Name;
    std::string Input;
    std::vector<tables::TProfileKey> Profiles;  // where it went wrong
    std::vector<int> Pictures;  // the numbers of the pictures the input holds
    double Length;              // seconds the output lasts
    double Second = -1;         // where a second recording (brightness 220) starts
    bool CommandLine = true;    // its picture count is the command line's
  };
  std::vector<Case> cases;
  {
    const std::string raw = dir / "raw.h264";
    ASSERT_TRUE(enginetest::RunFFmpeg(indexed("2") + "-pix_fmt yuv420p -c:v libx264 -crf 12 -bf 3 -x264-params weightp=0:b-pyramid=normal " + raw));
    cases.push_back({"raw H.264", raw, {1900, 1901, 1904, 1911, 9, 1908}, Numbers(0, 50), 2.0});
  }
  {
    // Pictures up to 0.6 s, the one at 0.6 s shown until 1.4 s, pictures
    // again to 2 s; the header says the file lasts 0.6 s.
    const std::string whole = dir / "whole.mkv", still = dir / "still.mkv";
    ASSERT_TRUE(enginetest::RunFFmpeg(indexed("2") + sound("2") +
                                      "-vf select='not(between(n\\,16\\,34))' -fps_mode vfr -pix_fmt yuv420p -c:v mpeg4 -q:v 2 "
                                      "-c:a aac " + whole));
    enginetest::WriteFile(still, WithMatroskaLength(enginetest::ReadFile(whole), 0.6));
    std::vector<int> n = Numbers(0, 16);
    for (int i : Numbers(35, 50)) n.push_back(i);
    cases.push_back({"still section past the header's length", still, {1901, 9, 1908}, n, 2.0});
  }
  {
    // A still every 1.2 s for 2.4 s of sound (the last one held until the sound
    // ends, longer than the streams of a file lie apart), then 1 s of another
    // recording.
    const std::string slides = dir / "slides.vob", other = dir / "other.vob", joined = dir / "joined.vob";
    ASSERT_TRUE(enginetest::RunFFmpeg(indexed("2.4") + sound("2.4") +
                                      "-vf select='not(mod(n\\,30))' -fps_mode vfr -pix_fmt yuv420p -c:v mpeg2video -q:v 2 -bf 0 "
                                      "-flags +low_delay -c:a mp2 -f vob " + slides));
    ASSERT_TRUE(enginetest::RunFFmpeg("-f lavfi -i \"testsrc=s=160x120:r=25:d=1,format=yuv420p,"
                                      "geq=lum='if(lt(X\\,80)\\,220\\,lum(X\\,Y))':cb='cb(X,Y)':cr='cr(X,Y)'\" " +
                                      sound("1") + "-c:v mpeg2video -c:a mp2 -f vob " + other));
    enginetest::WriteFile(joined, enginetest::ReadFile(slides) + enginetest::ReadFile(other));
    cases.push_back({"slideshow joined to a recording", joined, {1900, 1904, 1911}, Numbers(0, 60, 30), 3.4, 2.4});
  }
  {
    // The clock stands two minutes in; the first packet's decoding time is 0.
    const std::string late = dir / "late0.ts", first = dir / "late.ts";
    ASSERT_TRUE(enginetest::RunFFmpeg(indexed("1") + sound("1") +
                                      "-pix_fmt yuv420p -c:v libx264 -crf 12 -bf 0 -x264-params weightp=0 -c:a mp2 -output_ts_offset 122.86 -f mpegts " + late));
    ASSERT_TRUE(enginetest::RunFFmpeg("-copyts -i " + late + " -map 0 -c copy -muxdelay 0 -muxpreload 0 "
                                      "-bsf:v setts=dts='if(eq(N\\,0)\\,0\\,DTS)' -f mpegts " + first));
    cases.push_back({"first decoding time two minutes early", first, {1901, 1900, 1911}, Numbers(0, 25), 1.0, -1, false});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (tables::TProfileKey key : c.Profiles) {
      SCOPED_TRACE("profile " + std::to_string(key));
      const TDamagedRun r = ConvertWithProfile(c.Input, key, dir / ("out" + std::to_string(key)));
      ASSERT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
      std::map<std::string, std::string> info = transcodetest::Probe(r.Output);
      double video = -1, audio = -1, rate = 0;
      for (const char* s : {"s0", "s1"}) {
        const std::string prefix(s);
        const double d = transcodetest::ToDouble(info[prefix + ".duration"]);
        if (info[prefix + ".codec_type"] == "video") {
          video = d;
          int num = 0, den = 1;
          if (sscanf(info[prefix + ".r_frame_rate"].c_str(), "%d/%d", &num, &den) == 2 && den > 0) rate = double(num) / den;
        }
        if (info[prefix + ".codec_type"] == "audio") audio = d;
      }
      ASSERT_GT(rate, 0);
      const AVOutputFormat* muxer = ff::av_guess_format(nullptr, r.Output.c_str(), nullptr);
      ASSERT_NE(nullptr, muxer);
      const bool variable = (muxer->flags & AVFMT_VARIABLE_FPS) != 0;

      // Which picture shows when: one due within a slot and a picture of the
      // time, never a later one early nor an earlier one late.
      const std::vector<std::pair<double, double>> shown = transcodetest::PictureBrightness(r.Output);
      ASSERT_FALSE(shown.empty());
      EXPECT_NEAR(36, shown.front().second, 2) << "the first picture is not the first";
      const double slack = 1.1 / rate + 1 / 25.0 + 0.001;
      std::set<int> seen;
      for (const auto& [t, luma] : shown) {
        if (c.Second >= 0 && t > c.Second - slack) {
          if (t > c.Second + slack) {
            EXPECT_NEAR(220, luma, 4) << "at " << t;
          }
          continue;
        }
        const int n = static_cast<int>(std::lround((luma - 36) / 4));
        EXPECT_NEAR(36 + 4 * n, luma, 1.5) << "at " << t;
        ASSERT_TRUE(std::count(c.Pictures.begin(), c.Pictures.end(), n)) << "at " << t << ": " << luma;
        seen.insert(n);
        EXPECT_LE(n / 25.0, t + slack) << "picture " << n << " shown early, at " << t;
        int due = c.Pictures.front();
        for (int p : c.Pictures)
          if (p / 25.0 <= t - slack) due = p;
        EXPECT_GE(n, due) << "picture " << n << " shown late, at " << t;
      }
      // Each picture of the input at 25 fps.
      if (std::fabs(rate - 25) < 0.01 && !variable) {
        EXPECT_EQ(c.Pictures.size(), seen.size());
      }

      const int pictures = static_cast<int>(shown.size());
      const int expected = c.CommandLine ? CommandLinePictures(c.Input, info["s0.codec_type"] == "video"
                                                                            ? info["s0.r_frame_rate"]
                                                                            : info["s1.r_frame_rate"],
                                                               true, variable)
                           : variable ? static_cast<int>(c.Pictures.size())
                                      : static_cast<int>(std::lround(c.Length * rate));
      RecordProperty(std::string(c.Name) + " " + std::to_string(key),
                     std::to_string(pictures) + "/" + std::to_string(expected));
      EXPECT_NEAR(expected, pictures, 1);
      // Containers that keep no stream durations say nothing here.
      if (video > 0 && audio > 0) {
        EXPECT_NEAR(c.Length, video, 0.15);
        EXPECT_NEAR(video, audio, 0.15);
      }
    }
  }
}

// A file whose pictures carry their numbers, made by NumberedSource: the
// first band at the left of each is as bright as 36 + 4 x (its number mod
// 50), the second as 36 + 24 x (its number div 50); the right half is a test
// pattern, so that every container stamps each picture with its own time.
std::string NumberedSource(const enginetest::TempDir& ADir) {
  const std::string source = ADir / "numbered.mkv";
  EXPECT_TRUE(enginetest::RunFFmpeg("-f lavfi -i \"testsrc=s=160x120:r=25:d=15,format=yuv420p,"
                                    "geq=lum='if(lt(X\\,40)\\,36+4*mod(N\\,50)\\,if(lt(X\\,80)\\,36+24*floor(N/50)\\,"
                                    "lum(X\\,Y)))':cb='cb(X,Y)':cr='cr(X,Y)'\" -c:v ffv1 " + source));
  return source;
}

// The time and the number of each picture of a file's first video stream
// made from NumberedSource, as the ffmpeg tools decode it; the number is -1
// where the first band lies between two levels (not such a picture).
std::vector<std::pair<double, int>> PictureNumbers(const std::string& AFile) {
  // Each band measured away from its edges, which scaling blurs.
  std::vector<std::pair<double, int>> numbers;
  for (const auto& [t, bands] : transcodetest::BandBrightness(AFile, {{1, 6}, {9, 6}})) {
    const long ones = std::lround((bands[0] - 36) / 4), fifties = std::lround((bands[1] - 36) / 24);
    const bool clear = std::fabs(bands[0] - (36 + 4 * ones)) <= 1.5 && ones >= 0 && ones < 50 && fifties >= 0;
    numbers.emplace_back(t, clear ? static_cast<int>(fifties * 50 + ones) : -1);
  }
  return numbers;
}

// 10 s of NumberedSource with 10 s of sound, H.264 (no picture held back)
// and AAC in Matroska.
std::string NumberedRecording(const enginetest::TempDir& ADir, const std::string& ASource) {
  const std::string plain = ADir / "plain.mkv";
  EXPECT_TRUE(enginetest::RunFFmpeg("-t 10 -i " + ASource + " -f lavfi -i sine=duration=10 -pix_fmt yuv420p "
                                    "-c:v libx264 -crf 12 -bf 0 -c:a aac " + plain));
  return plain;
}

// ARecording with its packets AFirst to ALast of one kind ("v", "a") moved
// ASeconds (3 h unless told) ahead, the header the muxer writes (taking them
// in) or the one that tells the recording's length. Only the packets' times
// move: the muxer's own checks see nothing wrong.
std::string MovedAhead(const enginetest::TempDir& ADir, const std::string& ARecording, const char* AStream,
                       int AFirst, int ALast, bool ATrueHeader, int ASeconds = 10800) {
  const std::string moved = ADir / engine::FormatText("ahead-%s%d-%d-%d%s.mkv", AStream, AFirst, ALast, ASeconds,
                                                      ATrueHeader ? "-true" : "");
  EXPECT_TRUE(enginetest::RunFFmpeg(
      "-i " + ARecording + " -map 0 -c copy -bsf:" + AStream +
      engine::FormatText(" \"setts=pts='if(between(N\\,%d\\,%d)\\,PTS+%d000\\,PTS)'\" ", AFirst, ALast, ASeconds) +
      moved));
  EXPECT_GT(transcodetest::ToDouble(transcodetest::Probe(moved)["format.duration"]), ASeconds);
  if (ATrueHeader) {
    const std::string plain = enginetest::ReadFile(ARecording);
    std::string data = enginetest::ReadFile(moved);
    const size_t from = plain.find("\x44\x89\x88"), to = data.find("\x44\x89\x88");
    EXPECT_NE(std::string::npos, from);
    EXPECT_NE(std::string::npos, to);
    if (from != std::string::npos && to != std::string::npos) data.replace(to, 11, plain.substr(from, 11));
    enginetest::WriteFile(moved, data);
  }
  return moved;
}

// NumberedSource's pictures to 4 s, the one at 4 s shown until 8 s and
// pictures again to AEnd seconds, beside 3 s of sound, under a header that
// says the file lasts AHeader seconds (0: the muxer's own), MPEG-4 and AAC in
// Matroska.
std::string StillAfterTheSound(const enginetest::TempDir& ADir, const std::string& ASource, const char* AEnd = "12",
                               double AHeader = 6.0) {
  const std::string name = std::string("still-") + AEnd + "-" + std::to_string(static_cast<int>(AHeader * 100));
  const std::string whole = ADir / (name + "-whole.mkv"), still = ADir / (name + ".mkv");
  EXPECT_TRUE(enginetest::RunFFmpeg("-t " + std::string(AEnd) + " -i " + ASource + " -f lavfi -i sine=duration=3 "
                                    "-vf select='not(between(n\\,101\\,199))' -fps_mode vfr -pix_fmt yuv420p "
                                    "-c:v mpeg4 -q:v 2 -c:a aac " + whole));
  const std::string data = enginetest::ReadFile(whole);
  enginetest::WriteFile(still, AHeader > 0 ? WithMatroskaLength(data, AHeader) : data);
  return still;
}

// ARecording in MP4 with its pictures 100 to 103 presented 20 min ahead,
// their decoding times in place.
std::string PresentedAhead(const enginetest::TempDir& ADir, const std::string& ARecording) {
  const std::string mp4 = ADir / "recording.mp4", ahead = ADir / "presented-ahead.mp4";
  EXPECT_TRUE(enginetest::RunFFmpeg("-i " + ARecording + " -map 0 -c copy " + mp4));
  EXPECT_TRUE(enginetest::RunFFmpeg("-i " + mp4 + " -map 0 -c copy -bsf:v "
                                    "\"setts=pts='if(between(N\\,100\\,103)\\,PTS+1200/TB\\,PTS)'\" " + ahead));
  return ahead;
}

// 10 s of NumberedSource beside 10 s of sound in packets of 8 samples
// (H.264 and PCM in Matroska).
std::string SmallSoundPackets(const enginetest::TempDir& ADir, const std::string& ASource) {
  const std::string small = ADir / "small-packets.mkv";
  EXPECT_TRUE(enginetest::RunFFmpeg("-t 10 -i " + ASource + " -f lavfi -i sine=duration=10:sample_rate=48000:"
                                    "samples_per_frame=8 -pix_fmt yuv420p -c:v libx264 -crf 12 -bf 0 -c:a pcm_s16le " +
                                    small));
  return small;
}

// NumberedSource's first 10 s starting ASeconds after ASeconds + 10 s of
// sound, H.264 and AAC in Matroska (whose probe ends before the first
// picture when the offset is long).
std::string LateVideo(const enginetest::TempDir& ADir, const std::string& ASource, int ASeconds) {
  const std::string late = ADir / ("late" + std::to_string(ASeconds) + ".mkv");
  EXPECT_TRUE(enginetest::RunFFmpeg("-f lavfi -i sine=duration=" + std::to_string(ASeconds + 10) + " -itsoffset " +
                                    std::to_string(ASeconds) + " -t 10 -i " + ASource +
                                    " -map 1:v -map 0:a -pix_fmt yuv420p -c:v libx264 -crf 12 -bf 0 -c:a aac " + late));
  return late;
}

// NumberedSource's first ASeconds with the pictures AFrom to ATo left out
// (the one before them shown until then), variable rate, beside ASound
// seconds of sound (none at 0), MPEG-4 and AAC in Matroska.
std::string StillNearTheEnd(const enginetest::TempDir& ADir, const std::string& ASource, int ASeconds, int AFrom,
                            int ATo, double ASound) {
  const std::string still = ADir / engine::FormatText("near-end-%d-%d-%d-%d.mkv", ASeconds, AFrom, ATo,
                                                      static_cast<int>(ASound * 10));
  EXPECT_TRUE(enginetest::RunFFmpeg(
      "-t " + std::to_string(ASeconds) + " -i " + ASource +
      (ASound > 0 ? engine::FormatText(" -f lavfi -i sine=duration=%g -c:a aac", ASound) : std::string()) +
      engine::FormatText(" -vf select='not(between(n\\,%d\\,%d))' -fps_mode vfr -pix_fmt yuv420p -c:v mpeg4 "
                         "-q:v 2 ", AFrom, ATo) + still));
  return still;
}

struct TTimingCase {
  const char* Name;
  std::string Input;
  std::vector<tables::TProfileKey> Profiles;  // where it went wrong
  std::vector<int> Pictures;  // the numbers of the pictures the input holds
  double Video, Sound;        // seconds each stream of the output lasts
  bool CommandLine = true;    // its picture count is the command line's
  double Start = 0;           // where picture 0 is due
};

// Converts each case in its profiles: each picture shows at its own time,
// none is lost, there are as many as the command line makes at the
// profile's rate (or as the content holds where the command line makes
// hours), and the pictures and the sound last as long as the content.
void CheckTimingCases(const enginetest::TempDir& dir, const std::vector<TTimingCase>& cases) {
  for (const TTimingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (tables::TProfileKey key : c.Profiles) {
      SCOPED_TRACE("profile " + std::to_string(key));
      const auto started = std::chrono::steady_clock::now();
      const TDamagedRun r = ConvertWithProfile(c.Input, key, dir / ("out" + std::to_string(key)));
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      ASSERT_TRUE(r.Ended) << "still converting after the whole wait";
      ASSERT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
      std::map<std::string, std::string> info = transcodetest::Probe(r.Output);
      double rate = 0;
      std::string rateText;
      for (const char* s : {"s0", "s1"}) {
        const std::string prefix(s);
        if (info[prefix + ".codec_type"] != "video") continue;
        rateText = info[prefix + ".r_frame_rate"];
        int num = 0, den = 1;
        if (sscanf(rateText.c_str(), "%d/%d", &num, &den) == 2 && den > 0) rate = double(num) / den;
      }
      ASSERT_GT(rate, 0);
      const AVOutputFormat* muxer = ff::av_guess_format(nullptr, r.Output.c_str(), nullptr);
      ASSERT_NE(nullptr, muxer);
      const bool variable = (muxer->flags & AVFMT_VARIABLE_FPS) != 0;

      // Which picture shows when: one due within a slot and a picture of the
      // time, never a later one early nor an earlier one late.
      const std::vector<std::pair<double, int>> shown = PictureNumbers(r.Output);
      ASSERT_FALSE(shown.empty());
      const double slack = 1.1 / rate + 1 / 25.0 + 0.001;
      std::set<int> seen;
      for (const auto& [t, n] : shown) {
        ASSERT_TRUE(std::count(c.Pictures.begin(), c.Pictures.end(), n)) << "at " << t << ": " << n;
        seen.insert(n);
        // The first picture may stand for the time before it.
        if (n != c.Pictures.front()) {
          EXPECT_LE(c.Start + n / 25.0, t + slack) << "picture " << n << " shown early, at " << t;
        }
        int due = c.Pictures.front();
        for (int p : c.Pictures)
          if (c.Start + p / 25.0 <= t - slack) due = p;
        EXPECT_GE(n, due) << "picture " << n << " shown late, at " << t;
      }
      if (std::fabs(rate - 25) < 0.01 && !variable) {
        EXPECT_EQ(c.Pictures.size(), seen.size());
      }

      const int pictures = static_cast<int>(shown.size());
      const int expected = c.CommandLine ? CommandLinePictures(c.Input, rateText, true, variable)
                           : variable   ? static_cast<int>(c.Pictures.size())
                                        : static_cast<int>(std::lround(c.Video * rate));
      std::map<std::string, double> lengths = StreamLengths(r.Output);
      ::testing::Test::RecordProperty(std::string(c.Name) + " " + std::to_string(key),
                     engine::FormatText("%d/%d pictures, video %.2f s, sound %.2f s, %.1f s of work", pictures,
                                        expected, lengths["video"], lengths["audio"], seconds));
      EXPECT_NEAR(expected, pictures, 1);
      // A container of variable rate keeps no display time for the last
      // picture: where it starts is checked above.
      if (!variable) {
        EXPECT_NEAR(c.Video, lengths["video"], 0.15);
      }
      // The sound's encoders add up to a few frames of their own.
      EXPECT_NEAR(c.Sound, lengths["audio"], 0.2);
      EXPECT_LT(transcodetest::ToDouble(info["format.duration"]), std::max(c.Video, c.Sound) + 0.15);
    }
  }
}

const std::vector<tables::TProfileKey> kAllMain = {1900, 1901, 1904, 1911, 9, 1908};

// A row of a timing table: the cases it makes from NumberedSource's file in
// its own folder. Each row is a test of its own, its files made when it
// runs, so that a busy machine lengthens short tests rather than one long
// one.
struct TTimingRow {
  const char* Name;
  std::function<void(const enginetest::TempDir&, const std::string&, std::vector<TTimingCase>&)> Make;
};

void PrintTo(const TTimingRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

class TimingRows : public ::testing::TestWithParam<TTimingRow> {
 protected:
  void Run() {
    tasklisttest::LoadTranscoderLibraries();
    enginetest::TempDir dir;
    const std::string source = NumberedSource(dir);
    std::vector<TTimingCase> cases;
    GetParam().Make(dir, source, cases);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(cases.empty());
    CheckTimingCases(dir, cases);
  }
};

// One case made from the 10 s recording of NumberedSource (H.264 and AAC).
TTimingRow FromRecording(const char* AName, std::function<TTimingCase(const enginetest::TempDir&, const std::string&,
                                                                        const std::string&)> AMake) {
  return {AName, [AName, AMake](const enginetest::TempDir& ADir, const std::string& ASource,
                                std::vector<TTimingCase>& ACases) {
            TTimingCase c = AMake(ADir, ASource, NumberedRecording(ADir, ASource));
            c.Name = AName;
            ACases.push_back(std::move(c));
          }};
}

// Times that one stream alone gives, and stills that the sound does not
// cover: a 10 s recording (H.264 and AAC) whose pictures 100 to 103 (or its
// last four), or sound packets 100 to 103, carry times three hours ahead,
// the header taking them in or not; pictures to 4 s, a still to 8 s and
// pictures to 12 s beside 3 s of sound, under a header that says 6 s; a
// slideshow of the ffmpeg command line's own MPEG muxer whose last still has
// no time of its own.
class TimesNothingConfirms : public TimingRows {};
TEST_P(TimesNothingConfirms, StretchNothingAndStillsKeepTheirLength) { Run(); }

INSTANTIATE_TEST_SUITE_P(
    Rows, TimesNothingConfirms,
    ::testing::Values(
        FromRecording("pictures 3 h ahead, the header taking them in",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "v", 100, 103, false), kAllMain,
                                           Numbers(0, 250), 10.0, 10.0, false};
                      }),
        FromRecording("pictures 3 h ahead, the header true",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "v", 100, 103, true), kAllMain, Numbers(0, 250),
                                           10.0, 10.0, false};
                      }),
        // Nothing comes after them: the header's length tells.
        FromRecording("the last pictures 3 h ahead, the header true",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "v", 246, 249, true), {1901, 1911},
                                           Numbers(0, 250), 10.0, 10.0, false};
                      }),
        FromRecording("sound 3 h ahead",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "a", 100, 103, false), kAllMain,
                                           Numbers(0, 250), 10.0, 10.0};
                      }),
        TTimingRow{"a still after the sound has ended, under a short header",
                   [](auto& dir, auto& source, auto& cases) {
                     std::vector<int> beside = Numbers(0, 101);
                     for (int i : Numbers(200, 300)) beside.push_back(i);
                     cases.push_back({"a still after the sound has ended, under a short header",
                                      StillAfterTheSound(dir, source), {1900, 1901, 1904, 9, 1908}, beside, 12.0, 3.0});
                   }},
        TTimingRow{"a slideshow whose last still has no time", [](auto& dir, auto& source, auto& cases) {
                     const std::string slides = dir / "slides.mpg";
                     ASSERT_TRUE(enginetest::RunFFmpeg("-t 12 -i " + source + " -f lavfi -i sine=duration=15 "
                                                       "-vf select='not(mod(n\\,75))' -fps_mode vfr -c:v mpeg2video "
                                                       "-q:v 31 -bf 0 -c:a mp2 -f mpeg " + slides));
                     // Pictures this small share the muxer's packets: the last one's time is lost.
                     cases.push_back({"a slideshow whose last still has no time", slides,
                                      {1900, 1901, 1904, 1911, 9, 1908}, Numbers(0, 300, 75), 12.0, 15.0, false});
                   }}));

// A stream's first or last packets far ahead (the last under the header the
// muxer wrote from them), pictures ahead in their presentation times only,
// a fault longer than the streams of one moment lie apart, and one of many
// small sound packets: none stretches the output or loses a picture.
class FirstAndLastPacketsAndFaultsOfManyPackets : public TimingRows {};
TEST_P(FirstAndLastPacketsAndFaultsOfManyPackets, StretchNothing) { Run(); }

INSTANTIATE_TEST_SUITE_P(
    Rows, FirstAndLastPacketsAndFaultsOfManyPackets,
    ::testing::Values(
        // The header the muxer wrote takes them in: only they reach its end.
        FromRecording("the last pictures 3 h ahead, the muxer's header",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "v", 246, 249, false), kAllMain,
                                           Numbers(0, 250), 10.0, 10.0, false};
                      }),
        // A stream's first packets stand against the rest of the input.
        FromRecording("the first pictures 20 min ahead",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "v", 0, 3, false, 1200), kAllMain,
                                           Numbers(0, 250), 10.0, 10.0, false};
                      }),
        FromRecording("the first sound 40 s ahead",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "a", 0, 3, false, 40), kAllMain,
                                           Numbers(0, 250), 10.0, 10.0, false};
                      }),
        // Faults in presentation times alone, a fault longer than the streams
        // of one moment lie apart, and one of many small packets.
        FromRecording("pictures presented 20 min ahead (MP4)",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", PresentedAhead(dir, plain), kAllMain, Numbers(0, 250), 10.0, 10.0,
                                           false};
                      }),
        FromRecording("pictures 3 h ahead for 1.2 s",
                      [](auto& dir, auto&, auto& plain) {
                        return TTimingCase{"", MovedAhead(dir, plain, "v", 100, 129, false), kAllMain,
                                           Numbers(0, 250), 10.0, 10.0, false};
                      }),
        TTimingRow{"5,000 small sound packets 3 h ahead", [](auto& dir, auto& source, auto& cases) {
                     cases.push_back({"5,000 small sound packets 3 h ahead",
                                      MovedAhead(dir, SmallSoundPackets(dir, source), "a", 10000, 14999, false),
                                      kAllMain, Numbers(0, 250), 10.0, 10.0, false});
                   }}));

// A still after the sound has ended followed by half a second of pictures,
// under a short header and under the muxer's, and pictures that start 6 s
// and 20 s after the sound (past what opening the file reads): each kept
// whole, at its own time.
class StillsAfterTheSoundAndLateFirstPictures : public TimingRows {};
TEST_P(StillsAfterTheSoundAndLateFirstPictures, AreKept) { Run(); }

// Half a second of pictures after the still: nothing confirms them but the
// end of the file, which the short header does not reach.
std::vector<int> StillThenHalfASecond() {
  std::vector<int> shortly = Numbers(0, 101);
  for (int i : Numbers(200, 213)) shortly.push_back(i);
  return shortly;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StillsAfterTheSoundAndLateFirstPictures,
    ::testing::Values(
        TTimingRow{"a still after the sound has ended, then half a second, under a short header",
                   [](auto& dir, auto& source, auto& cases) {
                     cases.push_back({"a still after the sound has ended, then half a second, under a short header",
                                      StillAfterTheSound(dir, source, "8.52"), kAllMain, StillThenHalfASecond(), 8.52,
                                      3.0});
                   }},
        TTimingRow{"a still after the sound has ended, then half a second, under the muxer's header",
                   [](auto& dir, auto& source, auto& cases) {
                     cases.push_back({"a still after the sound has ended, then half a second, under the muxer's header",
                                      StillAfterTheSound(dir, source, "8.52", 0), kAllMain, StillThenHalfASecond(),
                                      8.52, 3.0});
                   }},
        // The first picture lies past the probe's window: its format is learnt
        // from the picture. A container of constant rate shows it from the start.
        TTimingRow{"pictures starting 6 s after the sound",
                   [](auto& dir, auto& source, auto& cases) {
                     cases.push_back({"pictures starting 6 s after the sound", LateVideo(dir, source, 6), kAllMain,
                                      Numbers(0, 250), 16.0, 16.0, true, 6.0});
                   }},
        TTimingRow{"pictures starting 20 s after the sound", [](auto& dir, auto& source, auto& cases) {
                     cases.push_back({"pictures starting 20 s after the sound", LateVideo(dir, source, 20), kAllMain,
                                      Numbers(0, 250), 30.0, 30.0, true, 20.0});
                   }}));

// Stills near the end, longer than everything before them (a slide left on
// screen, nothing but the end of the file after them), a slideshow's last
// still that no packet time gives a length to, and faults only the
// stream coming back proves: a P-picture and the B-picture decoded after it
// presented 15 min ahead (one fault of two pictures, the pictures after it
// at their own times), a stream's first pictures far ahead in FLV without
// sound (the demuxer takes the rest for a wrap), in Matroska with
// B-pictures (no decoding times) and in pictures alone.
class StillsNearTheEndAndFaultsTheStreamProves : public TimingRows {};
TEST_P(StillsNearTheEndAndFaultsTheStreamProves, KeepEveryPicture) { Run(); }

const std::vector<tables::TProfileKey> kSomeMain = {1901, 1908};

// AClean with its first three pictures presented ASeconds ahead.
std::string FirstAhead(const enginetest::TempDir& ADir, const std::string& AClean, const std::string& AName,
                       int ASeconds) {
  const std::string ahead = ADir / AName;
  EXPECT_TRUE(enginetest::RunFFmpeg("-i " + AClean + " -map 0 -c copy -bsf:v \"setts=pts='if(lt(N\\,3)\\,PTS+" +
                                    std::to_string(ASeconds) + "/TB\\,PTS)'\" " + ahead));
  return ahead;
}

// 10 s of NumberedSource with 10 s of sound, H.264 with two B-pictures
// between the others and AAC, in MP4.
std::string WithBPictures(const enginetest::TempDir& ADir, const std::string& ASource) {
  const std::string withB = ADir / "b-pictures.mp4";
  EXPECT_TRUE(enginetest::RunFFmpeg("-t 10 -i " + ASource + " -f lavfi -i sine=duration=10 -pix_fmt yuv420p "
                                    "-c:v libx264 -crf 12 -bf 2 -x264-params b-adapt=0:scenecut=0 -c:a aac " + withB));
  return withB;
}

// A slideshow of the ffmpeg command line's own MPEG muxer, a still every 3 s:
// the last still has no time of its own (it shares the muxer's packet with
// the one before), and the duration the demuxer takes from the packets'
// times ends 3 s early. ASound seconds of sound beside it (none at 0).
TTimingRow Slideshow(const char* AName, double ASound) {
  return {AName, [AName, ASound](const enginetest::TempDir& ADir, const std::string& ASource,
                                 std::vector<TTimingCase>& ACases) {
            const std::string slides = ADir / "slides.mpg";
            const std::string sound =
                ASound > 0 ? " -f lavfi -i sine=duration=" + std::to_string(ASound) + " -c:a mp2" : std::string();
            ASSERT_TRUE(enginetest::RunFFmpeg("-t 12 -i " + ASource + sound + " -vf select='not(mod(n\\,75))' "
                                              "-fps_mode vfr -c:v mpeg2video -q:v 31 -bf 0 -f mpeg " + slides));
            ACases.push_back({AName, slides, kAllMain, Numbers(0, 300, 75), 12.0, ASound, false});
          }};
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StillsNearTheEndAndFaultsTheStreamProves,
    ::testing::Values(
        TTimingRow{"a 2.5 s still near the end, no sound",
                   [](auto& dir, auto& source, auto& cases) {
                     std::vector<int> slide = Numbers(0, 51);
                     for (int i : Numbers(112, 150)) slide.push_back(i);
                     cases.push_back({"a 2.5 s still near the end, no sound",
                                      StillNearTheEnd(dir, source, 6, 51, 111, 0), kAllMain, slide, 6.0, 0.0});
                   }},
        TTimingRow{"a 7 s still near the end, the sound ended at 1.5 s",
                   [](auto& dir, auto& source, auto& cases) {
                     std::vector<int> longSlide = Numbers(0, 76);
                     for (int i : Numbers(250, 275)) longSlide.push_back(i);
                     cases.push_back({"a 7 s still near the end, the sound ended at 1.5 s",
                                      StillNearTheEnd(dir, source, 11, 76, 249, 1.5), kSomeMain, longSlide, 11.0,
                                      1.5});
                   }},
        TTimingRow{"a P-picture and its B-picture presented 15 min ahead (MP4)",
                   [](auto& dir, auto& source, auto& cases) {
                     const std::string withB = WithBPictures(dir, source), ahead = dir / "pb-ahead.mp4";
                     ASSERT_TRUE(enginetest::RunFFmpeg("-i " + withB + " -map 0 -c copy -bsf:v "
                                                       "\"setts=pts='if(between(N\\,100\\,101)\\,PTS+900/TB\\,PTS)'\" " +
                                                       ahead));
                     cases.push_back({"a P-picture and its B-picture presented 15 min ahead (MP4)", ahead, kAllMain,
                                      Numbers(0, 250), 10.0, 10.0, false});
                   }},
        TTimingRow{"the first three pictures 20 min ahead (Matroska, B-pictures)",
                   [](auto& dir, auto& source, auto& cases) {
                     const std::string mkv = dir / "b-pictures.mkv";
                     ASSERT_TRUE(enginetest::RunFFmpeg("-i " + WithBPictures(dir, source) + " -map 0 -c copy " + mkv));
                     cases.push_back({"the first three pictures 20 min ahead (Matroska, B-pictures)",
                                      FirstAhead(dir, mkv, "b-first.mkv", 1200), kSomeMain, Numbers(0, 250), 10.0,
                                      10.0, false});
                   }},
        TTimingRow{"the first three video tags 10 min ahead (FLV, no sound)",
                   [](auto& dir, auto& source, auto& cases) {
                     const std::string flv = dir / "alone.flv", ahead = dir / "alone-ahead.flv";
                     ASSERT_TRUE(enginetest::RunFFmpeg("-t 10 -i " + source + " -pix_fmt yuv420p -c:v flv1 -q:v 2 " +
                                                       flv));
                     enginetest::WriteFile(ahead, transcodetest::FlvVideoTagsLater(enginetest::ReadFile(flv), 3, 600));
                     cases.push_back({"the first three video tags 10 min ahead (FLV, no sound)", ahead, kAllMain,
                                      Numbers(0, 250), 10.0, 0.0, false});
                   }},
        TTimingRow{"the first three pictures 10 min ahead, no sound",
                   [](auto& dir, auto& source, auto& cases) {
                     const std::string mkv = dir / "alone.mkv";
                     ASSERT_TRUE(enginetest::RunFFmpeg("-t 10 -i " + source +
                                                       " -pix_fmt yuv420p -c:v libx264 -crf 12 -bf 0 " + mkv));
                     cases.push_back({"the first three pictures 10 min ahead, no sound",
                                      FirstAhead(dir, mkv, "alone-first.mkv", 600), kSomeMain, Numbers(0, 250), 10.0,
                                      0.0, false});
                   }},
        // No sound, the sound ending with the pictures, and the sound ending
        // in the still before the last.
        Slideshow("a slideshow whose last still has no time, no sound", 0.0),
        Slideshow("a slideshow whose last still has no time, the sound ending with it", 12.0),
        Slideshow("a slideshow whose last still has no time, the sound ending at 7.5 s", 7.5)));

// The packets' stream, pts and dts, as ffprobe lists them.
std::string PacketList(const std::string& AFile) {
  return probehere::Packets(AFile, "", {"stream_index", "pts", "dts"}, false);
}

// A run's video decoder takes as many threads as there are free cores, and a
// threaded decoder holds pictures back. Which jumps in the input's time line
// are seen, which times are faults, how far the rest of the input has gone
// and when each picture is due must not depend on that: the same damaged
// file converts to the same packets on 1, 2, 7, 8 and all cores.
TEST(ProfilesTest, DamagedTimestampsConvertTheSameOnOneCoreAndOnAll) {
  tasklisttest::LoadTranscoderLibraries();
  cpu_set_t all;
  ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
  const int cores = CPU_COUNT(&all);
  if (cores < 2) GTEST_SKIP() << "one core only: nothing to compare";
  enginetest::TempDir dir;
  const std::string plain = transcodetest::MakePlainOgg(dir);
  ASSERT_FALSE(plain.empty());
  // Times near the limit, pictures 3 h ahead of the rest, a stream's first
  // or last packets ahead, stills after the sound has ended, and pictures
  // that start after the sound.
  const std::string source = NumberedSource(dir);
  const std::string recording = NumberedRecording(dir, source);
  const std::string inputs[] = {transcodetest::MakeNearLimitOgg(dir, plain),
                                MovedAhead(dir, recording, "v", 100, 103, true),
                                MovedAhead(dir, recording, "v", 246, 249, false),
                                MovedAhead(dir, recording, "v", 0, 3, false, 1200),
                                MovedAhead(dir, recording, "a", 0, 3, false, 40),
                                StillAfterTheSound(dir, source),
                                StillAfterTheSound(dir, source, "8.52"),
                                LateVideo(dir, source, 6)};

  // The run's threads take the affinity of the thread that starts them.
  auto convertOn = [&](const std::string& AInput, int ACount) {
    cpu_set_t some;
    CPU_ZERO(&some);
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < ACount; ++c)
      if (CPU_ISSET(c, &all)) {
        CPU_SET(c, &some);
        ++taken;
      }
    EXPECT_EQ(0, sched_setaffinity(0, sizeof some, &some));
    const TDamagedRun r = ConvertWithProfile(AInput, 1908, dir / ("cores" + std::to_string(ACount)));
    EXPECT_EQ(0, sched_setaffinity(0, sizeof all, &all));
    EXPECT_TRUE(r.End.Finished) << rtl::U8(r.End.ExceptionMsg);
    return PacketList(r.Output);
  };
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input);
    const std::string single = convertOn(input, 1);
    EXPECT_FALSE(single.empty());
    for (const int count : {2, 7, 8, cores}) {
      if (count > cores) continue;
      SCOPED_TRACE(std::to_string(count) + " cores");
      EXPECT_EQ(single, convertOn(input, count));
    }
  }
}

}  // namespace
