// The readings the engine suites take of their outputs by the loaded
// libraries (tests/engine/ProbeHere.h) against the same readings by the
// ffprobe tool, over a space of containers and codecs made by the ffmpeg
// command line: each must give exactly what ffprobe gives.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/FFmpegLoader.h"
#include "tests/engine/EngineTestUtils.h"
#include "tests/engine/ProbeHere.h"
#include "tests/engine/TranscodeTestUtils.h"

namespace {

// One row of the parameter table. The test appends the output path to Args, so these can hold
// input and output options alike. The extension picks the container unless Args forces one with
// -f, as the .mpg row does.
struct TMedium {
  std::string Name;  // the file's name, its extension naming the muxer
  std::string Args;  // the ffmpeg arguments before it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TMedium.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TMedium& AMedium, std::ostream* AOut) { *AOut << AMedium.Name; }

// 1 s of pictures and sound, with these codecs.
std::string Both(const std::string& ACodecs) {
  // ffmpeg applies options to the next file named after them, so the codecs must follow both
  // inputs to act on the output.
  return "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -f lavfi -i sine=duration=1 " + ACodecs;
}

// The 3gp row spells out its inputs instead of calling Both because H.263 takes only a few picture
// sizes: 176x144 is one of them, 160x120 is not.
const TMedium kMedia[] = {
    {"h264-aac.mp4", Both("-c:v libx264 -bf 0 -c:a aac")},
    {"bframes.mp4", Both("-c:v libx264 -bf 3 -c:a aac")},
    {"h264-aac.mov", Both("-c:v libx264 -c:a aac")},
    {"vp8-vorbis.mkv", Both("-c:v libvpx -c:a libvorbis")},
    {"vp9-opus.webm", Both("-c:v libvpx-vp9 -deadline realtime -c:a libopus")},
    {"mpeg4-mp3.avi", Both("-c:v mpeg4 -c:a libmp3lame")},
    {"flv-mp3.flv", Both("-c:v flv -c:a libmp3lame -ar 44100")},
    {"h263-aac.3gp",
     "-f lavfi -i testsrc=size=176x144:rate=25:duration=1 -f lavfi -i sine=duration=1 -c:v h263 -c:a aac -ac 1"},
    {"wmv2-wmav2.asf", Both("-c:v wmv2 -c:a wmav2")},
    {"mpeg2-mp2.ts", Both("-c:v mpeg2video -c:a mp2")},
    {"mpeg2-mp2.mpg", Both("-c:v mpeg2video -c:a mp2 -f vob")},
    {"theora-vorbis.ogg", Both("-c:v libtheora -c:a libvorbis")},
    {"sound.mp3", "-f lavfi -i sine=duration=1 -c:a libmp3lame"},
    {"sound.aac", "-f lavfi -i sine=duration=1 -c:a aac"},
    {"sound.wav", "-f lavfi -i sine=duration=1"},
    {"sound.m4a", "-f lavfi -i sine=duration=1 -c:a aac"},
    {"pictures.mkv", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v libx264"},
    // An elementary stream: no times, no durations.
    {"pictures.h264", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v libx264 -bf 2"},
};

class ProbeHereTest : public testing::TestWithParam<TMedium> {
 protected:
  // Runs once, before the first parameter, because the readings under test need the libraries
  // already loaded.
  static void SetUpTestSuite() { enginetest::LoadSystemSet(engine::TranscoderLibraries); }
};

TEST_P(ProbeHereTest, ReadsWhatFFprobeReads) {
  const TMedium& m = GetParam();
  enginetest::TempDir dir;
  const std::string file = dir / m.Name;
  ASSERT_TRUE(enginetest::RunFFmpeg(m.Args + " '" + file + "'"));

  const std::optional<std::map<std::string, std::string>> fields = probehere::StreamFields(file);
  // A fatal check, since the next line dereferences the optional.
  ASSERT_TRUE(fields.has_value()) << "not read here";
  EXPECT_EQ(transcodetest::ProbeByTool(file), *fields);

  // Both kinds are asked of every file, so the two readings must also agree where a stream is
  // absent, such as "v" on sound.wav.
  for (const char* kind : {"v", "a"}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ(transcodetest::CountFramesByTool(file, kind), transcodetest::CountFrames(file, kind));
  }
  ASSERT_TRUE(probehere::FrameCounts(file).has_value()) << "not decoded here";
  EXPECT_EQ(transcodetest::DecodedFramesByTool(file), transcodetest::DecodedFrames(file));
  EXPECT_EQ(transcodetest::StreamLengthsByTool(file), transcodetest::StreamLengths(file));

  // Every field of every packet, and the listings the suites take.
  const std::vector<std::string> all = {"stream_index", "pts",           "pts_time", "dts", "dts_time",
                                        "duration",     "duration_time", "size",     "pos", "flags"};
  struct TListing {
    const char* Select;
    std::vector<std::string> Fields;
    bool Names;
  };
  // ffprobe prints fields in its own order, not the order asked: {"pos", "size"} comes out as
  // size, then pos. Comparing the whole text holds the readings here to that order too.
  for (const TListing& l : {TListing{"", all, true}, TListing{"", all, false},
                            TListing{"", {"stream_index", "pts", "dts"}, false},
                            TListing{"v:0", {"pos", "size"}, false}, TListing{"v:0", {"pos", "pts"}, false},
                            TListing{"v:0", {"pts_time", "pos"}, false}, TListing{"a:0", {"pts_time"}, false}}) {
    // Only for the trace, so that a failure tells which listing differed, for example "v:0 pos
    // size".
    std::string asked;
    for (const std::string& f : l.Fields) asked += f + " ";
    SCOPED_TRACE(std::string(l.Select) + " " + asked + (l.Names ? "with names" : ""));
    const std::optional<std::string> here = probehere::PacketLines(file, l.Select, l.Fields, l.Names);
    ASSERT_TRUE(here.has_value()) << "not listed here";
    EXPECT_EQ(probehere::PacketLinesByTool(file, l.Select, l.Fields, l.Names), *here);
  }
}

INSTANTIATE_TEST_SUITE_P(Media, ProbeHereTest, testing::ValuesIn(kMedia),
                         [](const testing::TestParamInfo<TMedium>& AInfo) {
                           // Parameter names may hold only letters, digits and underscores, and
                           // must be unique: "h264-aac.mp4" becomes "h264_aac_mp4". Two media
                           // whose names differ only in punctuation would therefore collide.
                           std::string name = AInfo.param.Name;
                           // The cast below matters because isalnum is undefined for negative char
                           // values.
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
