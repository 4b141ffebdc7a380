// The picture's place in the display area, the audio drift correction, the
// clock rules of the pictures (on times the tests choose), and subtitle
// palettes and blending.
#include <gtest/gtest.h>

#include <vector>

#include "player/PlayerMath.h"

using namespace player;

namespace {

TEST(DisplayRectTest, AspectRules) {
  struct Case {
    int areaW, areaH, picW, picH;
    AVRational sar;
    float aspect;
    TDisplayRect want;
  } cases[] = {
      {200, 124, 160, 120, {0, 1}, -1.0f, {0, 0, 200, 124}},         // fill the area
      {800, 576, 720, 576, {16, 15}, 0.0f, {16, 0, 768, 576}},       // pixel aspect, height first
      {200, 200, 160, 120, {1, 1}, 0.0f, {0, 25, 200, 150}},         // too narrow: full width, centred
      {300, 100, 160, 120, {1, 1}, 2.0f, {50, 0, 200, 100}},         // forced display aspect
  };
  for (const Case& c : cases) {
    const TDisplayRect r = CalculateDisplayRect(0, 0, c.areaW, c.areaH, c.picW, c.picH, c.sar, c.aspect);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.w, c.want.w);
    EXPECT_EQ(r.h, c.want.h);
  }
}

TEST(AudioDriftTest, CorrectsOnlyAfterTwentyMeasurementsWithinTenPercent) {
  TAudioDrift d;
  InitAudioDrift(d, 44100);
  const int size = 4096, frame = 4;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(AudioCorrectedSize(d, -0.5, size, frame, 44100), size);
  EXPECT_EQ(AudioCorrectedSize(d, -0.5, size, frame, 44100), (1024 * 90 / 100) * frame) << "shortened, limited";
  EXPECT_EQ(AudioCorrectedSize(d, 0.5, size, frame, 44100), (1024 * 110 / 100) * frame) << "lengthened, limited";
  EXPECT_EQ(AudioCorrectedSize(d, 12, size, frame, 44100), size);
  EXPECT_EQ(d.avg_count, 0) << "ten seconds apart resets the filter";
}

TEST(PictureClockTest, TheDelayBeforeAPictureFollowsTheMasterClock) {
  struct Case {
    const char* what;
    double pts, lastPts, lastDelay;
    bool follows;
    double ahead;
    double want, wantLastDelay;
  } cases[] = {
      {"the gap to the last picture", 1.04, 1.00, 0.05, false, 0.5, 0.04, 0.04},
      {"in step", 1.04, 1.00, 0.05, true, 0.0, 0.04, 0.04},
      {"behind by less than the delay", 1.04, 1.00, 0.05, true, -0.03, 0.04, 0.04},
      {"behind by the delay or more: at once", 1.04, 1.00, 0.05, true, -0.05, 0.0, 0.04},
      {"far behind: at once", 1.04, 1.00, 0.05, true, -2.0, 0.0, 0.04},
      {"ahead by the delay or more: twice as long", 1.04, 1.00, 0.05, true, 0.05, 0.08, 0.04},
      {"ahead by less", 1.04, 1.00, 0.05, true, 0.03, 0.04, 0.04},
      {"ten seconds apart is a jump", 1.04, 1.00, 0.05, true, -10.0, 0.04, 0.04},
      {"a short gap is corrected from 10 ms", 1.005, 1.00, 0.04, true, -0.008, 0.005, 0.005},
      {"a short gap, 10 ms behind", 1.005, 1.00, 0.04, true, -0.01, 0.0, 0.005},
      {"a short gap, 10 ms ahead", 1.005, 1.00, 0.04, true, 0.01, 0.01, 0.005},
      {"no gap: the last good one", 1.00, 1.00, 0.04, false, 0.0, 0.04, 0.04},
      {"a gap of ten seconds: the last good one", 11.0, 1.00, 0.04, false, 0.0, 0.04, 0.04},
      {"backwards: the last good one, corrected", 0.5, 1.00, 0.04, true, 0.05, 0.08, 0.04},
  };
  for (const Case& c : cases) {
    double lastPts = c.lastPts, lastDelay = c.lastDelay;
    EXPECT_NEAR(PictureDelay(c.pts, lastPts, lastDelay, c.follows, c.ahead), c.want, 1e-9) << c.what;
    EXPECT_NEAR(lastDelay, c.wantLastDelay, 1e-9) << c.what;
    EXPECT_EQ(lastPts, c.pts) << c.what;
  }
}

TEST(PictureClockTest, LatePicturesAreDroppedOnceTheNextWaitsOrTheyAreFarBehind) {
  struct Case {
    double now, nextDue;
    int queued;
    bool canDrop;
    TPictureFate want;
  } cases[] = {
      {10.00, 10.10, 3, true, pfShow},      // before the next one is due
      {10.10, 10.10, 2, true, pfShow},      // just due
      {10.20, 10.10, 3, true, pfShowLate},  // late, the one after it not yet decoded behind it
      {10.20, 10.10, 2, true, pfDrop},      // late with the next one queued
      {10.70, 10.10, 3, true, pfDrop},      // half a second behind
      {10.70, 10.10, 2, false, pfShow},     // dropping off (paused, a device, or not wanted)
  };
  for (const Case& c : cases)
    EXPECT_EQ(LatePictureFate(c.now, c.nextDue, c.queued, c.canDrop), c.want)
        << c.now << " next " << c.nextDue << " queued " << c.queued << " drop " << c.canDrop;
}

TEST(PictureClockTest, ResumingMovesThePicturesOnByThePause) {
  // The picture of 5 s was shown at 100 s on the wall clock, the next is due
  // at 100.04 s; the pause ends at 103 s. The next picture is due 40 ms
  // after the resume, not three seconds late (and dropped).
  const double shownPts = 5.0, shownDrift = 5.0 - 100.0;
  EXPECT_NEAR(ResumedFrameTimer(100.04, 103.0, shownPts, shownDrift), 103.04, 1e-9);
  EXPECT_NEAR(ResumedFrameTimer(100.04, 100.0, shownPts, shownDrift), 100.04, 1e-9) << "an instant's pause";
}

TEST(SubtitlePaletteTest, CcirConversion) {
  EXPECT_EQ(PaletteRGBToYUV(0xFFFFFFFF), 0xFFEB8080u);
  const uint32_t yellow = PaletteRGBToYUV(0x80FFFF00);
  EXPECT_EQ(yellow >> 24, 0x80u);
  EXPECT_LT((yellow >> 8) & 0xFF, 128u);
}

TEST(SubtitleBlendTest, OpaqueRectangleIsClippedIntoThePicture) {
  const int w = 8, h = 8;
  std::vector<uint8_t> y(w * h, 16), u(w * h / 4, 128), v(w * h / 4, 128);
  uint8_t* planes[3] = {y.data(), u.data(), v.data()};
  const int pitches[3] = {w, w / 2, w / 2};
  const uint32_t palette[2] = {0x00000000, 0xFFEB8080};
  std::vector<uint8_t> idx(4 * 4, 1);
  BlendSubtitle(planes, pitches, w, h, idx.data(), 4, palette, 6, 6, 4, 4);  // hangs over the corner
  EXPECT_EQ(y[4 * w + 4], 235) << "moved inside the picture";
  EXPECT_EQ(y[7 * w + 7], 235);
  EXPECT_EQ(y[3 * w + 3], 16);
}

TEST(VideoFilterDescriptionTest, MotionVectorsComeBeforeTheCallersFilters) {
  struct Case {
    int debugMv;
    const char* filters;
    const char* want;
  } cases[] = {
      {0, "", ""},
      {0, "hflip", "hflip"},
      {1, "", "codecview=mv=pf"},
      {7, "", "codecview=mv=pf+bf+bb"},
      {6, "hflip", "codecview=mv=bf+bb,hflip"},
      {8, "", ""},  // no vector kind asked for
  };
  for (const Case& c : cases) EXPECT_EQ(VideoFilterDescription(c.debugMv, c.filters), c.want) << c.debugMv;
}

}  // namespace
