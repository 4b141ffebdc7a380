// A bitmap that covers all of a metafile's picture hides what was drawn
// before it, which a paint then does not draw; anything that keeps it from
// covering all of it (a clip of the file's, a mapping that draws it smaller,
// a source part past the bitmap's edge) leaves the records before it drawn,
// and what comes after it is drawn over it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/WorkCounters.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace metafile_layers_test {
namespace {

using namespace fixtures;

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A 1 x 1 bitmap of colour `rgb` stretched over the 40 x 40 frame, from a
// source part `sw` pixels wide.
Bytes Layer(std::uint32_t rgb, int sw = 1) {
  Bytes r = StretchDibRecord(0, 0, 40, 40, 1, 1, 24, 0, {}, {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0});
  r[32] = std::uint8_t(sw);  // the source part's width
  return r;
}

TEST(MetafileLayers, ABitmapOverAllOfThePictureHidesOnlyWhatItCovers) {
  struct TRow {
    const char* what;
    std::function<void(TEmf&)> between;  // records between the red layer and the blue one
    std::function<void(TEmf&)> after;    // records after the blue layer
    int sw;
    std::uint32_t left, middle, right;  // at (10, 20), (20, 20), (30, 20)
    bool hidden;                         // the red layer is not drawn
  };
  const TRow rows[] = {
      {"blue over red", nullptr, nullptr, 1, kBlue, kBlue, kBlue, true},
      {"blue over red, then a white rectangle", nullptr, [](TEmf& m) { m.rec(43, {15, 15, 25, 25}); }, 1, kBlue, kWhite,
       kBlue, true},
      {"blue clipped to the left half", [](TEmf& m) { m.rec(30, {0, 0, 20, 40}); }, nullptr, 1, kBlue, kRed, kRed, false},
      {"blue drawn at half the width by the file's mapping",
       [](TEmf& m) {
         m.rec(17, {8});  // MM_ANISOTROPIC
         m.rec(9, {80, 40});
         m.rec(11, {40, 40});
       },
       nullptr, 1, kBlue, kRed, kRed, false},
      {"blue from a source part twice the bitmap's width", nullptr, nullptr, 2, kBlue, kRed, kRed, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    TEmf m;
    m.raw(81, Layer(kRed));
    if (row.between) row.between(m);
    m.raw(81, Layer(kBlue, row.sw));
    if (row.after) row.after(m);
    TMetafile meta;
    meta.Load(m.Build());
    TBitmap view(40, 40);
    const std::uint64_t before = WorkCounters().metafilePixelsCovered;
    view.Canvas()->StretchDraw({0, 0, 40, 40}, &meta);
    const Surface& s = *view.GetSurface();
    EXPECT_EQ(s.GetPixel(10, 20) & 0xFFFFFF, row.left);
    EXPECT_EQ(s.GetPixel(20, 20) & 0xFFFFFF, row.middle);
    EXPECT_EQ(s.GetPixel(30, 20) & 0xFFFFFF, row.right);
    // The red layer's 1,600 pixels are covered only when it is drawn.
    const std::uint64_t covered = WorkCounters().metafilePixelsCovered - before;
    if (row.hidden) EXPECT_EQ(covered, 1600u);
    else EXPECT_GT(covered, 1600u);
  }
}

}  // namespace
}  // namespace metafile_layers_test
}  // namespace gdi
