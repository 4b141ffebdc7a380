// Arithmetic of the preview player that needs neither threads nor SDL: the
// picture's place in the display area, the audio drift correction, the
// clock rules of the pictures and the subtitle palette conversion.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/rational.h>
}

namespace player {

struct TDisplayRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Where a picture of APicW x APicH with pixel aspect ASar goes inside the
// area: AAspectRatio < 0 fills the area, > 0 forces that display aspect, 0
// takes the picture's own. Height is fitted first; sizes are made even and
// the picture is centred.
TDisplayRect CalculateDisplayRect(int AAreaX, int AAreaY, int AAreaW, int AAreaH, int APicW, int APicH,
                                  AVRational ASar, float AAspectRatio);

// The drift filter of the audio correction (used when audio is not the
// master clock).
struct TAudioDrift {
  double cum = 0;
  double avg_coef = 0;   // exp(ln(0.01) / 20)
  double threshold = 0;  // 2048 / sample rate
  int avg_count = 0;
};
void InitAudioDrift(TAudioDrift& ADrift, int ASampleRate);
// The number of bytes to play of a block of ASize bytes (AFrameBytes per
// sample frame) when the audio clock is ADiff seconds ahead of the master
// (negative: behind): at most 10 % shorter or longer, only once 20
// measurements agree; a difference of 10 s or more resets the filter.
int AudioCorrectedSize(TAudioDrift& ADrift, double ADiff, int ASize, int AFrameBytes, int ASampleRate);

// One palette entry 0xAARRGGBB to 0xAAYYUUVV by the CCIR 601 integer formulas.
uint32_t PaletteRGBToYUV(uint32_t AArgb);

// Blends one palettised subtitle rectangle (indexes in AIndexes with line
// size AIndexPitch, palette of 0xAAYYUUVV) into a planar 4:2:0 picture of
// AImageW x AImageH; the rectangle is clipped into the picture.
void BlendSubtitle(uint8_t* const APlanes[3], const int APitches[3], int AImageW, int AImageH,
                   const uint8_t* AIndexes, int AIndexPitch, const uint32_t* APalette, int ARectX, int ARectY,
                   int ARectW, int ARectH);

// The clock rules of the pictures, in seconds.
//
// The delay before the picture of time APts: its gap to the last picture
// (ALastPts; the last plausible gap ALastDelay when this one is not between
// 0 and 10 s). When the pictures follow another clock, AVideoAhead (the
// video clock minus that clock) corrects it: pictures behind by the delay or
// more (10 ms at least) are due at once, pictures ahead by as much wait
// twice the delay; 10 s or more apart is a jump, not a drift, and left alone.
double PictureDelay(double APts, double& ALastPts, double& ALastDelay, bool AFollowsClock, double AVideoAhead);

// What becomes of the picture at the head of the queue, due before the next
// one (ANextDue), at ANow: late pictures are dropped (when ACanDrop) once
// the next one is queued behind it (AQueued 2) or is itself half a second
// overdue.
enum TPictureFate { pfShow, pfShowLate, pfDrop };
TPictureFate LatePictureFate(double ANow, double ANextDue, int AQueued, bool ACanDrop);

// The time the next picture is due from, after a pause that began when the
// picture of time AShownPts was due (AShownPts - AShownDrift) and ends at
// ANow: moved on by the pause, so that the pictures after it are not late.
double ResumedFrameTimer(double AFrameTimer, double ANow, double AShownPts, double AShownDrift);

// The video filter graph of the player: the motion vectors asked for by
// ADebugMv (1 forward vectors of P pictures, 2 forward and 4 backward ones
// of B pictures) drawn first, then the caller's filters.
std::string VideoFilterDescription(int ADebugMv, const std::string& AFilters);

}  // namespace player
