// The probe's view of a file: counts, records, the information text, and
// every way of failing to open one.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FFUtils.h"
#include "engine/MyUtils.h"
#include "engine/probe/AVProbe.h"
#include "engine/probe/ProbeInfoText.h"
#include "platform/rtl/Exceptions.h"
#include "tests/engine/probe/ProbeTestUtils.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"

using namespace player;
using probetest::Media;
using rtl::S;
using rtl::U8;

namespace {

// Tests built on this fixture load the FFmpeg libraries before their body runs. The library test
// at the end uses a plain TEST instead, because it has to start with them unloaded.
class CustomAVProbeTest : public ::testing::Test {
 protected:
  void SetUp() override { probetest::LoadProbeLibraries(); }
};

// Splits the text at CR LF and leaves the separators out. "a\r\nb\r\n" gives "a" and "b": the
// breaks are found at 1 and 4, so start moves to 3 and then to 6, the text's size. A tail without
// CR LF is not returned as a line but fails the check below, without ending the calling test. An
// empty text gives no lines and passes.
std::vector<std::string> Lines(const rtl::String& AText) {
  std::vector<std::string> lines;
  std::string text = U8(AText);
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
  return lines;
}

// Both conditions must hold on the same line. AStart has to match from the first character, so
// "StartTime:" does not match a stream line that carries a start time further along. The default
// empty AContains is found in any line, which leaves a plain prefix test.
bool HasLine(const std::vector<std::string>& ALines, const std::string& AStart,
             const std::string& AContains = {}) {
  for (const std::string& l : ALines)
    if (l.rfind(AStart, 0) == 0 && l.find(AContains) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST_F(CustomAVProbeTest, DescribesAudioVideoFile) {
  const std::string path = Media::Get()("av.mp4");
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(path))) << U8(probe.LastErrMsg());

  EXPECT_EQ(probe.StreamCount(), 2);
  EXPECT_EQ(probe.ProgramCount(), 0);
  EXPECT_EQ(probe.VideoStreamCount(), 1);
  EXPECT_EQ(probe.AudioStreamCount(), 1);
  EXPECT_EQ(probe.SubtitleStreamCount(), 0);
  EXPECT_EQ(probe.FirstVideoStreamIndex(), 0);
  EXPECT_EQ(probe.FirstAudioStreamIndex(), 1);
  EXPECT_EQ(probe.FirstSubtitleStreamIndex(), -1);
  EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
  EXPECT_EQ(U8(probe.FileName()), path);
  EXPECT_EQ(U8(probe.FormatName()), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(U8(probe.FormatLongName()), "QuickTime / MOV");

  const TFileStreamInfo file = probe.FileStreamInfo();
  EXPECT_EQ(file.StartTime, 0);
  // Times in these records are microseconds: 2000000 is two seconds, and the tolerance of 40000 is
  // one picture at 25 fps.
  EXPECT_NEAR(file.Duration, 2000000, 40000);
  EXPECT_GT(file.BitRate, 100000);
  EXPECT_EQ(U8(file.Title), "Fixture Title");
  EXPECT_EQ(U8(file.Comment), "probe");
  EXPECT_EQ(U8(file.Author), "Someone") << "the artist tag stands for the author";
  // Kept by the format layer no more, these read as "not given" even when
  // the file carries such tags.
  EXPECT_EQ(file.Year, 0);
  EXPECT_EQ(file.Track, 0);
  EXPECT_EQ(file.TimeStamp, 0);

  const TVideoStreamInfo video = probe.FirstVideoStreamInfo();
  EXPECT_EQ(video.Width, 160);
  EXPECT_EQ(video.Height, 120);
  EXPECT_FLOAT_EQ(video.AspectRatio, 160.0f / 120.0f);
  EXPECT_EQ(video.PixFmt, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.FrameRate.num, 25);
  EXPECT_EQ(video.FrameRate.den, 1);
  // Compares the start of the name and leaves the text after the bracket open, since that part
  // comes from the FFmpeg build in use.
  EXPECT_EQ(U8(video.CodecName).rfind("mpeg4(", 0), 0u) << U8(video.CodecName);
  EXPECT_EQ(U8(video.Language), "und");
  EXPECT_EQ(video.StartTimeScaled, 0);
  EXPECT_NEAR(video.DurationScaled, 2000000, 40000);
  // Duration counts ticks of the stream's own time base while DurationScaled counts microseconds.
  // For exactly two seconds, 2000000 * 12800 / 1000000 gives 25600 ticks.
  EXPECT_EQ(video.Duration, video.DurationScaled * 12800 / 1000000) << "stream time base 1/12800";

  const TAudioStreamInfo audio = probe.FirstAudioStreamInfo();
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleRate, 44100);
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
  EXPECT_EQ(U8(audio.CodecName).rfind("aac", 0), 0u);
  EXPECT_NEAR(audio.DurationScaled, 2000000, 40000);

  EXPECT_TRUE(probe.IsVideoStream(0));
  EXPECT_TRUE(probe.IsAudioStream(1));
  EXPECT_FALSE(probe.IsVideoStream(1));
  EXPECT_FALSE(probe.IsSubtitleStream(0));
}

// A query for the wrong kind of stream returns false, fills the record with -1 and leaves the
// reason in LastErrMsg. The file has streams 0 (video) and 1 (audio), so index 2 is just past the
// end and gets the "invalid" message instead of the "is not" one.
TEST_F(CustomAVProbeTest, StreamRecordsAskedOfTheWrongStreamStayEmpty) {
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("av.mp4"))));
  struct Case {
    int Index;
    bool Video;  // else audio
    const char* Message;
  } cases[] = {
      {1, true, "stream #1 is not video stream."},
      {0, false, "stream #0 is not audio stream."},
      {2, true, "stream index #2 is invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    if (c.Video) {
      TVideoStreamInfo info;
      // A value that is neither -1 nor the real width shows that a failed read overwrites what the
      // caller had in the record.
      info.Width = 5;
      EXPECT_FALSE(probe.ReadVideoStreamInfo(c.Index, info));
      EXPECT_EQ(info.Width, -1);
      EXPECT_EQ(info.FrameRate.num, -1);
      EXPECT_FLOAT_EQ(info.AspectRatio, -1.0f);
    } else {
      TAudioStreamInfo info;
      EXPECT_FALSE(probe.ReadAudioStreamInfo(c.Index, info));
      EXPECT_EQ(info.Channels, -1);
    }
    EXPECT_EQ(U8(probe.LastErrMsg()), c.Message);
  }
  // The calls that return a record by value have no result flag, so an empty codec name and
  // LastErrMsg are what tell the caller that there is no such stream.
  EXPECT_EQ(probe.FirstSubtitleStreamInfo().CodecName, u"");
  EXPECT_EQ(U8(probe.LastErrMsg()), "no subtitle stream.");
  EXPECT_FALSE(probe.IsAudioStream(99));
  EXPECT_EQ(U8(probe.LastErrMsg()), "stream index #99 is invalid.");
  EXPECT_FALSE(probe.IsAudioStream(-1));
}

TEST_F(CustomAVProbeTest, CountsStreamKindsOfEachContainer) {
  // The three kind counts need not add up to Streams: multi.mkv has 4 streams but 1 video and 2
  // audio, which leaves the attachment uncounted. A First index is -1 when the kind is absent. It
  // is not necessarily the lowest index of its kind either: dub.mkv has audio in streams 1 and 2
  // and answers 2.
  struct Case {
    const char* File;
    int Streams, Video, Audio, Subtitle;
    int FirstVideo, FirstAudio, FirstSubtitle;
    int Programs;
  } cases[] = {
      {"tone.wav", 1, 0, 1, 0, -1, 0, -1, 0},
      // The attachment counts as a stream of no kind.
      {"multi.mkv", 4, 1, 2, 0, 0, 1, -1, 0},
      // The second soundtrack is the file's default: it stands for the kind.
      {"dub.mkv", 3, 1, 2, 0, 0, 2, -1, 0},
      // So do the second pictures and the second subtitles.
      {"dubbed_video.mkv", 2, 2, 0, 0, 1, -1, -1, 0},
      {"twosubs.mkv", 3, 1, 0, 2, 0, -1, 2, 0},
      {"subs.mkv", 2, 1, 0, 1, 0, -1, 1, 0},
      // A sleeve picture is not a video stream.
      {"cover.m4a", 2, 0, 1, 0, -1, 0, -1, 0},
      {"av.ts", 2, 1, 1, 0, 0, 1, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    // A new probe for each row keeps counts and indexes of the previous container from hiding a
    // wrong answer.
    TCustomAVProbe probe(nullptr);
    ASSERT_TRUE(probe.LoadFile(S(Media::Get()(c.File)))) << U8(probe.LastErrMsg());
    EXPECT_EQ(probe.StreamCount(), c.Streams);
    EXPECT_EQ(probe.VideoStreamCount(), c.Video);
    EXPECT_EQ(probe.AudioStreamCount(), c.Audio);
    EXPECT_EQ(probe.SubtitleStreamCount(), c.Subtitle);
    EXPECT_EQ(probe.FirstVideoStreamIndex(), c.FirstVideo);
    EXPECT_EQ(probe.FirstAudioStreamIndex(), c.FirstAudio);
    EXPECT_EQ(probe.FirstSubtitleStreamIndex(), c.FirstSubtitle);
    EXPECT_EQ(probe.ProgramCount(), c.Programs);
  }
}

// One probe loads three files in a row with no CloseFile between them, so each load also has to
// replace what the one before left behind.
TEST_F(CustomAVProbeTest, AudioOnlyAndSubtitleRecords) {
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("cover.m4a"))));
  const TVideoStreamInfo video = probe.FirstVideoStreamInfo();
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(video.DurationScaled, -1);
  EXPECT_EQ(U8(probe.LastErrMsg()), "no video stream.");
  // Stream 1 is the sleeve picture. It is refused here as well, in agreement with the count of no
  // video streams for this file.
  EXPECT_FALSE(probe.IsVideoStream(1));

  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("tone.wav")), u"wav"));
  EXPECT_EQ(probe.ForceFormat(), u"wav");
  const TAudioStreamInfo audio = probe.FirstAudioStreamInfo();
  EXPECT_EQ(audio.Channels, 1);
  EXPECT_EQ(audio.SampleRate, 22050);
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_S16);
  EXPECT_EQ(audio.StartTimeScaled, -1) << "wav gives no start time";

  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("subs.mkv"))));
  EXPECT_EQ(probe.ForceFormat(), u"") << "a load without a format name forgets the old one";
  // The codec name is the short name followed by the long one in brackets, with no space between.
  EXPECT_EQ(U8(probe.FirstSubtitleStreamInfo().CodecName), "srt(SubRip subtitle)");
}

TEST_F(CustomAVProbeTest, ClosedProbeAnswersMinusOneAndSaysSo) {
  probetest::LogSpy spy;
  TCustomAVProbe probe(nullptr);
  // The same checks run on a probe that never opened a file and on one that has been closed again,
  // so both states have to look alike to a caller.
  auto expectClosed = [&] {
    EXPECT_EQ(probe.FileHandle(), nullptr);
    EXPECT_EQ(probe.FileSize(), -1);
    EXPECT_EQ(probe.StreamCount(), -1);
    EXPECT_EQ(probe.ProgramCount(), -1);
    EXPECT_EQ(probe.AudioStreamCount(), -1);
    EXPECT_EQ(probe.VideoStreamCount(), -1);
    EXPECT_EQ(probe.SubtitleStreamCount(), -1);
    EXPECT_EQ(probe.FirstAudioStreamIndex(), -1);
    EXPECT_EQ(probe.FirstVideoStreamIndex(), -1);
    EXPECT_EQ(probe.FirstSubtitleStreamIndex(), -1);
  };
  expectClosed();

  // In a closed probe the missing year reads -1, whereas an open file without a usable year reads
  // 0. A caller can tell the two cases apart by that.
  const TFileStreamInfo info = probe.FileStreamInfo();
  EXPECT_EQ(info.Duration, -1);
  EXPECT_EQ(info.BitRate, -1);
  EXPECT_EQ(info.Year, -1);
  EXPECT_EQ(U8(probe.LastErrMsg()), "file not loaded.");
  EXPECT_EQ(probe.FileInfoText(), u"");
  EXPECT_EQ(probe.FileName(), u"");
  EXPECT_EQ(probe.FormatName(), u"");
  EXPECT_FALSE(probe.IsAudioStream(0));
  // Collected before the load below, so these are the lines caused by questions to the closed
  // probe. Their number is left open, but there must be at least one, otherwise the loop would
  // check nothing.
  const auto lines = spy.From(&probe);
  ASSERT_FALSE(lines.empty());
  for (const auto& l : lines) {
    EXPECT_EQ(l.Level, engine::llWarning);
    EXPECT_EQ(l.Text, "file not loaded.");
  }

  // The forced name may be a single one of the names that the format goes by: "mp4" is enough for
  // "mov,mp4,m4a,3gp,3g2,mj2".
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("av.mp4")), u"mp4"));
  EXPECT_EQ(probe.ForceFormat(), u"mp4");
  probe.CloseFile();
  expectClosed();
  EXPECT_EQ(probe.ForceFormat(), u"");
}

TEST_F(CustomAVProbeTest, BadInputsFailWithTheReasonAndLeaveTheProbeClosed) {
  Media& media = Media::Get();
  const std::string good = media("av.mp4");
  const std::string empty = media.PathOf("empty.mp4");
  const std::string text = media.PathOf("garbage.mp4");
  const std::string cut = media.PathOf("cut.mp4");
  probetest::WriteFile(empty, "");
  // The text is repeated past 4096 bytes so that the file is refused for its content and not for
  // being almost empty.
  std::string words;
  while (words.size() < 4096) words += "This is not a media file, only words. ";
  probetest::WriteFile(text, words);
  // The index of an mp4 file is written last: the first 20 KB hold none.
  probetest::WriteFile(cut, probetest::ReadFile(good).substr(0, 20000));

  // Expected is compared with the start of the message. The last two rows end after ": ", so they
  // require the file name in front and leave the wording of the reason open.
  struct Case {
    std::string File;
    std::string Expected;  // LastErrMsg
  } cases[] = {
      {media.PathOf("missing.mp4"), media.PathOf("missing.mp4") + ": No such file or directory"},
      {text, text + ": Invalid data found when processing input"},
      {empty, empty + ": "},
      {cut, cut + ": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    // The spy lives for one row, so the count of exactly one line below is not disturbed by the
    // rows before.
    probetest::LogSpy spy;
    TCustomAVProbe probe(nullptr);
    // The good file is opened first on purpose: the failed load after it must also drop the file
    // that was open, which the null handle and the -1 stream count then show.
    ASSERT_TRUE(probe.LoadFile(S(good)));
    EXPECT_FALSE(probe.LoadFile(S(c.File)));
    EXPECT_EQ(U8(probe.LastErrMsg()).rfind(c.Expected, 0), 0u) << U8(probe.LastErrMsg());
    EXPECT_EQ(probe.FileHandle(), nullptr);
    EXPECT_EQ(probe.StreamCount(), -1);
    const auto lines = spy.From(&probe);
    // The good load may log nothing and the failed one exactly one error. This is an ASSERT
    // because lines[0] is read right after it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Level, engine::llError);
    EXPECT_EQ(lines[0].Text, U8(probe.LastErrMsg()));
  }
}

// The file does not exist either, so the message shows the order of the checks: looking at the
// file first would give "No such file or directory". Unlike a failed open, this failure leaves no
// line in the log and is found in LastErrMsg alone.
TEST_F(CustomAVProbeTest, UnknownFormatNameFailsBeforeTouchingTheFile) {
  probetest::LogSpy spy;
  TCustomAVProbe probe(nullptr);
  EXPECT_FALSE(probe.LoadFile(S(Media::Get().PathOf("never-made.mp4")), u"nosuchformat"));
  EXPECT_EQ(U8(probe.LastErrMsg()), "Unknown input format: nosuchformat");
  EXPECT_TRUE(spy.From(&probe).empty());
  EXPECT_EQ(probe.StreamCount(), -1);
}

TEST_F(CustomAVProbeTest, InformationTextOfAnMp4File) {
  const std::string path = Media::Get()("av.mp4");
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(path)));
  const auto lines = Lines(probe.FileInfoText());
  // The first eight lines have fixed places and are read by index, so a shorter text has to end
  // the test here. Later lines are searched for by their start, because their position depends on
  // the tags in the file.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "File Name: " + path);
  EXPECT_EQ(lines[1], "Format Name: mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(lines[2], "Format Long Name: QuickTime / MOV");
  // The expected size and duration come from the engine's own formatting functions, so these two
  // lines check label, place and value, not the formatting itself.
  EXPECT_EQ(lines[3], "File Size: " + U8(engine::FormatByteSize(probe.FileSize())));
  EXPECT_EQ(lines[4], "Duration: " + U8(engine::DurationToStr(probe.FileStreamInfo().Duration)));
  EXPECT_EQ(lines[5], "StartTime: 0.000000");
  // The rate is cut to whole kilobits, not rounded: 123999 would show as 123 kb/s.
  EXPECT_EQ(lines[6], "Bit Rate: " + std::to_string(probe.FileStreamInfo().BitRate / 1000) + " kb/s");
  EXPECT_EQ(lines[7], "Metadata:");
  EXPECT_TRUE(HasLine(lines, "  title           : Fixture Title"));
  EXPECT_TRUE(HasLine(lines, "  comment         : probe"));
  // The line holds the stream index, the container's id in hex, the language and the time base.
  // The tbn at its end is that time base turned over: 1/12800 gives 12800.
  EXPECT_TRUE(HasLine(lines, "Stream #0[0x1](und), 1/12800: Video: mpeg4",
                      ", 25 fps, 25 tbr, 12800 tbn, StartTime: 0.000000, Duration: 00:00:02.000"));
  EXPECT_TRUE(HasLine(lines, "Stream #1[0x2](und), 1/44100: Audio: aac", "Duration: 00:00:02.0"));
  EXPECT_TRUE(HasLine(lines, "    handler_name    : VideoHandler")) << "stream tags are indented";
  EXPECT_FALSE(HasLine(lines, "    language")) << "the language shows in the stream line only";
}

TEST_F(CustomAVProbeTest, InformationTextOfATransportStream) {
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("av.ts"))));
  const auto lines = Lines(probe.FileInfoText());
  // Only the leading digits are fixed, as the muxer's offset need not be exactly 1.4 seconds.
  EXPECT_TRUE(HasLine(lines, "StartTime: 1.4"));
  EXPECT_TRUE(HasLine(lines, "Program 1 FFmpeg@Service01"));
  EXPECT_TRUE(HasLine(lines, "  Metadata:"));
  EXPECT_TRUE(HasLine(lines, "Stream #0[0x100], 1/90000: Video: mpeg2video", ", 25 fps, 25 tbr, 90k tbn"));
  EXPECT_TRUE(HasLine(lines, "Stream #1[0x101], 1/90000: Audio: mp2"));
  // Both streams belong to the program: each is listed once.
  int streamLines = 0;
  // The comparison adds 1 for a line that starts with "Stream #" and 0 for the rest, so a stream
  // printed both under its program and again outside it would raise the count above 2.
  for (const auto& l : lines) streamLines += l.rfind("Stream #", 0) == 0;
  EXPECT_EQ(streamLines, 2);
}

// A start of -23000 microseconds is -0.023000 seconds. Its whole part is 0, so the minus sign
// would be lost if the seconds were printed from the whole part alone.
TEST_F(CustomAVProbeTest, InformationTextOfAStreamStartingBeforeZero) {
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("early.mkv"))));
  EXPECT_EQ(probe.FirstAudioStreamInfo().StartTimeScaled, -23000);
  const auto lines = Lines(probe.FileInfoText());
  EXPECT_TRUE(HasLine(lines, "Stream #0", ", StartTime: -0.023000, Duration:")) << U8(probe.FileInfoText());
  EXPECT_FALSE(HasLine(lines, "StartTime:")) << "a file start before zero gets no line of its own";
}

// Unknown values are treated in two ways: duration and bit rate keep their lines and say N/A,
// while the start time and metadata lines are left out. The stream line likewise drops the id and
// language parts that this file does not give.
TEST_F(CustomAVProbeTest, InformationTextWithoutDurationOrBitRate) {
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("still.png"))));
  const auto lines = Lines(probe.FileInfoText());
  EXPECT_TRUE(HasLine(lines, "Duration: N/A"));
  EXPECT_TRUE(HasLine(lines, "Bit Rate: N/A"));
  EXPECT_FALSE(HasLine(lines, "StartTime:"));
  EXPECT_FALSE(HasLine(lines, "Metadata:"));
  EXPECT_TRUE(HasLine(lines, "Stream #0, 1/25: Video: png", ", Duration: N/A"));
}

TEST_F(CustomAVProbeTest, InformationTextShowsAContainerAspectThatDiffers) {
  TCustomAVProbe probe(nullptr);
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("wide.mkv"))));
  const auto lines = Lines(probe.FileInfoText());
  // The display aspect is the pixel aspect times width over height, so 4:3 pixels shown at 16:9
  // mean a 4:3 picture: 4/3 * 4/3 = 16/9.
  EXPECT_TRUE(HasLine(lines, "Stream #0, 1/1000: Video: mpeg4", ", PAR 4:3 DAR 16:9, 25 fps"));
  ASSERT_TRUE(probe.LoadFile(S(Media::Get()("av.mp4"))));
  EXPECT_FALSE(HasLine(Lines(probe.FileInfoText()), "Stream #0", "PAR")) << "same aspect: no PAR";
}

TEST_F(CustomAVProbeTest, RatesInTheirShortForms) {
  struct Case {
    double Rate;
    const char* Unit;
    const char* Text;
  } cases[] = {
      {25, "fps", ", 25 fps"},        {30000.0 / 1001, "fps", ", 29.97 fps"},
      {90000, "tbn", ", 90k tbn"},    {12800, "tbn", ", 12800 tbn"},
      {1000, "tbn", ", 1k tbn"},      {23.976, "tbr", ", 23.98 tbr"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(FormatRate(c.Rate, c.Unit)), c.Text) << c.Rate;
}

TEST_F(CustomAVProbeTest, MetadataBlocks) {
  EXPECT_STREQ(MetadataKeyName("TIT2"), "title");
  EXPECT_STREQ(MetadataKeyName("TPE1"), "artist");
  EXPECT_STREQ(MetadataKeyName("TYER"), "year");
  EXPECT_STREQ(MetadataKeyName("tit2"), "tit2") << "keys match with case";
  EXPECT_STREQ(MetadataKeyName("encoder"), "encoder");

  // A null pointer is FFmpeg's empty dictionary. The first av_dict_set allocates it, which is why
  // the address is passed, and av_dict_free releases it at the end.
  AVDictionary* m = nullptr;
  TTextLines lines;
  DumpMetadata(lines, m, u"");
  EXPECT_TRUE(lines.empty());
  ff::av_dict_set(&m, "language", "eng", 0);
  DumpMetadata(lines, m, u"");
  EXPECT_TRUE(lines.empty()) << "a language alone is no block";
  ff::av_dict_set(&m, "TIT2", "Song", 0);
  DumpMetadata(lines, m, u"  ");
  // The language is still in the dictionary but gets no line, so the block is one heading and one
  // tag. The indent passed in stands before the heading, tags go two spaces deeper, and keys are
  // padded to 16 characters to line up the colons.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(U8(lines[0]), "  Metadata:");
  EXPECT_EQ(U8(lines[1]), "    title           : Song");
  ff::av_dict_free(&m);
}

TEST_F(CustomAVProbeTest, NameOutsideTheCodePageStillOpens) {
  const std::string copy = Media::Get().PathOf("预览 测试.mp4");
  // copy_file throws when the target exists, so the name must not have been used in the media
  // folder before.
  std::filesystem::copy_file(Media::Get()("av.mp4"), copy);
  // ISO-8859-1 cannot hold the Chinese characters, so a detour of the path through the ANSI code
  // page would lose them. UTF-8 is the round in which that detour would do no harm.
  for (const char* codePage : {"UTF-8", "ISO-8859-1"}) {
    SCOPED_TRACE(codePage);
    rtl::SetAnsiCodePage(codePage);
    TAVProbe probe(nullptr);
    const bool loaded = probe.LoadFile(S(copy));
    const rtl::String name = probe.FileName();
    // The steps stop at the first failure. They go beyond opening the file: reading, seeking and
    // reading again must work too while the code page is set.
    const bool decoded = probe.Decode() && probe.Seek(1000000, {engine::sfBackward}) && probe.Decode();
    // The code page is put back before the first ASSERT. A failed ASSERT leaves the test at once
    // and would otherwise leave the wrong page set for the tests that follow.
    rtl::SetAnsiCodePage("UTF-8");
    ASSERT_TRUE(loaded) << U8(probe.LastErrMsg());
    EXPECT_EQ(U8(name), copy);
    EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(copy)));
    EXPECT_TRUE(decoded) << U8(probe.LastErrMsg());
    // The backward seek to 1 s ends on the key picture before it, at 0.8 s, which is 20 pictures
    // of 40000 microseconds.
    EXPECT_EQ(probe.FrameInfo().PTS, 800000);
  }
}

// The context is opened here with FFmpeg directly and handed over with SetFileHandle. The probe
// answers from it as from a file of its own, but ownership stays with this test.
TEST_F(CustomAVProbeTest, LentContextIsReadButNeverClosed) {
  const std::string path = Media::Get()("av.mp4");
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(ff::avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_find_stream_info(ic, nullptr), 0);
  {
    TCustomAVProbe probe(nullptr);
    probe.SetFileHandle(ic);
    EXPECT_EQ(probe.FileHandle(), ic);
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(probe.FirstAudioStreamIndex(), 1);
    EXPECT_EQ(probe.FileSize(), static_cast<int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(U8(probe.FileName()), path);
    // Closing makes the probe forget the context without freeing it, which is why the same pointer
    // can be lent once more.
    probe.CloseFile();
    EXPECT_EQ(probe.StreamCount(), -1);
    // Lent again so that the probe is destroyed while it still holds the context: the destructor
    // must leave it open just as CloseFile does.
    probe.SetFileHandle(ic);
  }
  // Still the lender's: it reads on and closes it itself.
  AVPacket* pkt = ff::av_packet_alloc();
  // Reading a packet needs a live context, so this would fail or crash if either the close or the
  // destructor had released it.
  EXPECT_GE(ff::av_read_frame(ic, pkt), 0);
  ff::av_packet_free(&pkt);
  ff::avformat_close_input(&ic);
}

// A context lent with the size its lender learnt: the probe reads it with
// no look at the file's disk, which may have stopped answering (a FUSE card
// whose daemon is stopped, in a mount namespace of the test's own).
TEST_F(CustomAVProbeTest, ContextLentWithItsSizeAsksNoDisk) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path home = std::filesystem::path(Media::Get()("av.mp4")).parent_path() / "lent-card";
  std::filesystem::create_directories(home);
  // With both timeouts at 0 the kernel keeps no attributes or names, so a look at the file has to
  // go to the daemon. Cached answers would let the test pass even if the probe did ask the disk.
  testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, home.string(), "attr_timeout=0,entry_timeout=0");
  if (!card.Mounted()) GTEST_SKIP() << card.Why();
  const std::string path = card.Folder() + "/av.mp4";
  std::filesystem::copy_file(Media::Get()("av.mp4"), path);
  AVFormatContext* ic = nullptr;
  ASSERT_EQ(ff::avformat_open_input(&ic, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(ff::avformat_find_stream_info(ic, nullptr), 0);
  // The size has to be learnt while the daemon still answers, since the same question would block
  // after Hang().
  const int64_t size = TCustomAVProbe::SizeOfOpenFile(ic);
  EXPECT_EQ(size, static_cast<int64_t>(std::filesystem::file_size(path)));
  ASSERT_TRUE(card.Hang());
  // Proves that a look at this path really waits now. Without it the check on the probe would mean
  // nothing.
  ASSERT_TRUE(testsupport::CardLooksWait(path));
  {
    // A probe that did ask the disk would block until this helper lets the daemon go on. LetGo()
    // still being false right after SetFileHandle therefore means that the call came back without
    // waiting for the card.
    testsupport::CardLetGoLater later(card.DaemonPid());
    TCustomAVProbe probe(nullptr);
    probe.SetFileHandle(ic, size);
    EXPECT_FALSE(later.LetGo()) << "the probe asked the card";
    EXPECT_EQ(probe.FileSize(), size);
    EXPECT_EQ(probe.StreamCount(), 2);
    EXPECT_EQ(U8(probe.FileName()), path);
    probe.CloseFile();
  }
  // The daemon must run again before the context is closed, because closing a file on a FUSE mount
  // also waits for its answer.
  card.Resume();
  ff::avformat_close_input(&ic);
}

// Starts with the libraries unloaded and loads one per step. While one is missing, both LoadFile
// and SetFileHandle throw instead of returning an error.
TEST(ProbeLibraries, EachMissingLibraryIsNamed) {
  engine::TFFmpegLoader::SetLibraryPath(u"");
  engine::TFFmpegLoader::Unload(engine::ProbeLibraries);
  TCustomAVProbe probe(nullptr);
  EXPECT_FALSE(probe.AVLibLoaded());
  // The order is that of the probe's own checks, as the exception names the first library missing.
  // Once avCodec is loaded the message moves on to LibAVFormat, so reordering the rows would break
  // the test.
  const std::pair<engine::TLibrary, const char*> steps[] = {
      {engine::avCodec, "LibAVCodec not loaded."},
      {engine::avFormat, "LibAVFormat not loaded."},
      {engine::avUtil, "LibAVUtil not loaded."},
      {engine::swScale, "LibSwScale not loaded."},
  };
  for (const auto& [lib, text] : steps) {
    SCOPED_TRACE(text);
    // Caught by hand because the message itself is compared. EXPECT_THROW alone would accept the
    // exception for any of the libraries.
    try {
      probe.LoadFile(u"/nonexistent.mp4");
      ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(U8(e.Message()), text);
    }
    EXPECT_THROW(probe.SetFileHandle(nullptr), rtl::Exception);
    ASSERT_TRUE(engine::TFFmpegLoader::Load(lib)) << U8(engine::TFFmpegLoader::GetLastErrMsg());
  }
  ASSERT_TRUE(probe.LoadAVLib(u""));
  EXPECT_TRUE(probe.AVLibLoaded());
  // With the libraries in place, the same missing file is an ordinary failure: false is returned
  // and nothing is thrown.
  EXPECT_FALSE(probe.LoadFile(u"/nonexistent.mp4"));
}
