// Pictures presented up to a second late in a recording with many
// B-pictures (a badly remuxed MP4): a picture is judged by its presentation
// time only when that lies further ahead of its decoding than the stream's
// own presentation delay, what its decoder reorders and the slack of one
// stream's packets. Each row is a recording made at test time, converted
// and judged against its oracle as the time-line sample judges its rows: a
// fault converts as its clean twin, a real shape as the command line
// converts it.
//
// With eight B-pictures between P-pictures a P-picture is presented nine
// pictures (0.36 s) after its decoding. A rule that forgets what the
// decoder reorders takes such P-pictures for pictures presented late: a run
// presented 0.8 s late is left 0.44 s late, P-pictures around it are moved
// 0.36 s back, and the conversion loses eleven pictures ("8 pictures
// presented 0.8 s late, MP4 with 8 B-pictures"). The ordinary shapes beside
// it (no fault, a still of variable rate, a B-pyramid) keep their pictures
// where they are.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "tests/engine/FFmpegVCLTestSupport.h"
#include "tests/engine/timespace/TimeSpace.h"

namespace {

struct TLateRunRow {
  const char* Name;
  int Container;
  int Shape;
  int BFrames;
  bool Pyramid;
  // The run: its first picture (in decoding order), how many, how late.
  int First = 0, Count = 0;
  double Late = 0;
  // A still: the picture it starts at and how long it lasts.
  int StillAt = 0;
  double Still = 0;
  const char* Codec = "h264";
};

// A row by its name (its whole spec is in the test's trace).
void PrintTo(const TLateRunRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

timespace::TSpec SpecOf(const TLateRunRow& ARow) {
  timespace::TSpec s;
  s.Fixed = true;
  s.Name = ARow.Name;
  s.Container = ARow.Container;
  s.Shape = ARow.Shape;
  s.Codec = ARow.Codec;
  s.BFrames = ARow.BFrames;
  s.Pyramid = ARow.Pyramid;
  s.Pictures = 150;
  s.Sound = timespace::aSame;
  s.SoundCodec = ARow.Container == timespace::cTS ? "mp2" : "aac";
  s.SoundFrom = 0;
  s.SoundTo = 6;
  s.Profile = 1901;
  if (ARow.Count > 0) {
    timespace::TFault f;
    f.Stream = 'v';
    f.Clock = 'p';
    f.First = ARow.First;
    f.Count = ARow.Count;
    f.Offset = ARow.Late;
    s.Faults = {f};
  }
  if (ARow.Still > 0) {
    s.Gaps = {{ARow.StillAt, ARow.Still}};
    s.SoundTo += ARow.Still;
  }
  return s;
}

class TimeLineLateRun : public ::testing::TestWithParam<TLateRunRow> {};

TEST_P(TimeLineLateRun, ConvertsAsItsOracle) {
  tasklisttest::LoadTranscoderLibraries();
  enginetest::TempDir dir;
  timespace::TRunOptions options;
  options.Dir = dir.path().string();
  options.WaitSeconds = 180;
  const timespace::TOutcome o = timespace::Judge(SpecOf(GetParam()), options);
  SCOPED_TRACE(o.Spec.Text());
  ASSERT_TRUE(o.Made) << o.Oracle;
  EXPECT_TRUE(o.Verdict.Agree) << o.Oracle << ": " << o.Verdict.Why;
}

using timespace::cMKV;
using timespace::cMOV;
using timespace::cMP4;
using timespace::cTS;
using timespace::fRun;
using timespace::sPlain;
using timespace::sStillMiddle;

const TLateRunRow kRows[] = {
    // The fault, as long as a GOP's B-pictures and shorter.
    {"8 pictures presented 0.8 s late, MP4 with 8 B-pictures", cMP4, fRun, 8, false, 60, 8, 0.8},
    {"3 pictures presented 0.8 s late, MP4 with 8 B-pictures", cMP4, fRun, 8, false, 60, 3, 0.8},
    {"8 pictures presented 0.8 s late, MOV with 8 B-pictures", cMOV, fRun, 8, false, 60, 8, 0.8},
    {"8 pictures presented 0.8 s late, MPEG-TS with 8 B-pictures", cTS, fRun, 8, false, 60, 8, 0.8},
    // The same fault where the decoder reorders less.
    {"8 pictures presented 0.8 s late, MP4 with a B-pyramid", cMP4, fRun, 3, true, 60, 8, 0.8},
    {"8 pictures presented 0.8 s late, MP4 with 2 B-pictures", cMP4, fRun, 2, false, 60, 8, 0.8},
    // A run that lasts longer than it is late, by less than a stream's
    // packets lie apart: the stream's decoding reaches it before the
    // pictures after it come, and the first of those is presented back
    // among it by more than the decoder reorders.
    {"39 pictures presented 0.342 s late, MPEG-4 in MP4 with 2 B-pictures", cMP4, fRun, 2, false, 46, 39, 0.342, 0, 0,
     "mpeg4"},
    {"39 pictures presented 0.342 s late, MP4 with 2 B-pictures", cMP4, fRun, 2, false, 46, 39, 0.342},
    // The ordinary shapes the rule leaves alone.
    {"MP4 with 8 B-pictures", cMP4, sPlain, 8, false},
    {"MPEG-TS with 8 B-pictures", cTS, sPlain, 8, false},
    {"MP4 with a B-pyramid", cMP4, sPlain, 3, true},
    {"MP4 with a B-pyramid of 8", cMP4, sPlain, 8, true},
    {"a 3 s still in the middle, MP4 with a B-pyramid", cMP4, sStillMiddle, 3, true, 0, 0, 0, 75, 3.0},
    // A P-picture with eight B-pictures before it is presented nine
    // pictures after its decoding, further than the demuxer's guess of the
    // depth (one picture) lets a decoder reorder, and its B-pictures come
    // back before it. They go on in order from where the stream's
    // presentation stood, so they prove no run presented late: the picture
    // after the still is kept (it was lost when every picture that came
    // back counted).
    {"a 3 s still in the middle, MP4 with 8 B-pictures", cMP4, sStillMiddle, 8, false, 0, 0, 0, 75, 3.0},
    {"a 3 s still in the middle, MPEG-TS with 8 B-pictures", cTS, sStillMiddle, 8, false, 0, 0, 0, 75, 3.0},
    {"a 3 s still in the middle, MP4 with a B-pyramid of 8", cMP4, sStillMiddle, 8, true, 0, 0, 0, 75, 3.0},
    // In Matroska, whose demuxer makes the decoding times up from the
    // presentation times, a run that lasts longer than it is late goes on
    // past the time a still is confirmed in; the sound, written where the
    // pictures belong, goes on behind them by their lateness until the
    // stream comes back. Beside them: a still as long as the run is late
    // (the sound goes on through it and reaches the pictures after it), the
    // same recording without the fault, and a run late by more than it
    // lasts.
    {"56 pictures presented 0.76 s late, Matroska with B-pictures", cMKV, fRun, 2, false, 40, 56, 0.76},
    {"70 pictures presented 1.52 s late, Matroska", cMKV, fRun, 0, false, 40, 70, 1.52},
    {"a 0.76 s still in the middle, Matroska with B-pictures", cMKV, sStillMiddle, 2, false, 0, 0, 0, 75, 0.76},
    {"a 1.52 s still in the middle, Matroska", cMKV, sStillMiddle, 0, false, 0, 0, 0, 75, 1.52},
    {"Matroska with B-pictures", cMKV, sPlain, 2, false},
    {"20 pictures presented 1.52 s late, Matroska", cMKV, fRun, 0, false, 40, 20, 1.52},
};

std::string LateRunRowName(const ::testing::TestParamInfo<TLateRunRow>& AInfo) {
  std::string name;
  bool up = true;
  for (const char* c = AInfo.param.Name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += up ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      up = false;
    } else {
      up = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeLineLateRun, ::testing::ValuesIn(kRows), LateRunRowName);

}  // namespace
