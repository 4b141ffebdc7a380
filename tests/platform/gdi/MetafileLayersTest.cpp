// Bitmaps drawn later over the same place hide what earlier bitmaps drew
// there, and a paint does not draw (nor count) what is hidden: a bitmap
// wholly under later ones is left out, one partly under them is drawn only
// over the box of what is left of it. The picture is the one drawing every
// record shows, whatever comes between (a clip, a change of mapping, a
// shape, text, a blit that inverts); a later bitmap drawn from a part past
// its edge hides only what it writes, and one under a clip of several
// rectangles hides only what it writes inside that clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/WorkCounters.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace metafile_layers_test {
namespace {

using namespace fixtures;

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x808080;

// A 1 x 1 bitmap of colour `rgb` stretched over (x, y, w, h) of the 40 x 40
// frame, from a source part `sw` pixels wide.
Bytes Block(std::uint32_t rgb, int x = 0, int y = 0, int w = 40, int h = 40, int sw = 1) {
  Bytes r = StretchDibRecord(x, y, w, h, 1, 1, 24, 0, {}, {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0});
  r[32] = std::uint8_t(sw);  // the source part's width
  return r;
}

// An RLE8 bitmap of 8 x 8 in stripes of two colours over (x, y, w, h).
Bytes Stripes(int x, int y, int w, int h) {
  TWriter b;
  for (int row = 0; row < 8; ++row) b.u8(4).u8(unsigned(row % 2)).u8(4).u8(1u - unsigned(row % 2)).u8(0).u8(0);
  b.u8(0).u8(1);
  return StretchDibRecord(x, y, w, h, 8, 8, 8, 1, {0x336699, 0xCC9933}, b.b);
}

// A file as its records, each marked as drawing or only setting state.
struct TRecords {
  struct TRecord {
    unsigned type;
    Bytes data;
    bool draws;
  };
  std::vector<TRecord> list;
  TRecords& Draw(unsigned type, const Bytes& data) {
    list.push_back({type, data, true});
    return *this;
  }
  TRecords& Draw(unsigned type, std::initializer_list<int> words) { return Add(type, words, true); }
  TRecords& State(unsigned type, std::initializer_list<int> words) { return Add(type, words, false); }
  TRecords& Add(unsigned type, std::initializer_list<int> words, bool draws) {
    TWriter w;
    for (int v : words) w.i32(v);
    list.push_back({type, w.b, draws});
    return *this;
  }
  // All of them; or the state records before drawing record `only` and it.
  Bytes File(int only = -1) const {
    TEmf m;
    for (int i = 0; i < int(list.size()); ++i)
      if (only < 0 || i == only || (i < only && !list[std::size_t(i)].draws)) m.raw(list[std::size_t(i)].type, list[std::size_t(i)].data);
    return m.Build();
  }
};

struct TPaint {
  std::unique_ptr<TBitmap> view;
  std::uint64_t covered = 0;
};

// The file painted into a view of w x h; or (`oneByOne`) each drawing
// record played on its own, in order, into the one view: a paint that
// draws every record, since a play of one draw hides nothing.
TPaint Paint(const TRecords& r, int w, int h, bool oneByOne) {
  TPaint p;
  p.view = std::make_unique<TBitmap>(w, h);
  for (int i = oneByOne ? 0 : -1; i < (oneByOne ? int(r.list.size()) : 0); ++i) {
    if (i >= 0 && !r.list[std::size_t(i)].draws) continue;
    TMetafile meta;
    meta.Load(r.File(i));
    const std::uint64_t before = WorkCounters().metafilePixelsCovered;
    p.view->Canvas()->StretchDraw({0, 0, w, h}, &meta);
    p.covered += WorkCounters().metafilePixelsCovered - before;
  }
  return p;
}

TEST(MetafileLayers, LaterBitmapsHideWhatTheyCoverAndThePictureIsTheOneOfEveryRecord) {
  struct TRow {
    const char* what;
    TRecords records;
    std::uint64_t covered;  // at 40 x 40: the bitmap pixels the paint writes
  };
  const auto many = [] {
    TRecords r;  // nine tenths of the frame, a tenth left out on one side then the other
    for (int k = 0; k < 50; ++k) r.Draw(81, Block(k % 2 ? kBlue : kRed, k % 2 * 4, 0, 36, 40));
    return r;
  };
  const auto tiles = [] {
    TRecords r;  // three layers of 4 x 4 tiles
    for (int layer = 0; layer < 3; ++layer)
      for (int t = 0; t < 16; ++t) r.Draw(81, Block(0x010203u * std::uint32_t(layer * 16 + t + 1), t % 4 * 10, t / 4 * 10, 10, 10));
    return r;
  };
  const TRow rows[] = {
      {"blue over red", TRecords().Draw(81, Block(kRed)).Draw(81, Block(kBlue)), 1600},
      {"blue over the right three quarters of red",
       TRecords().Draw(81, Block(kRed)).Draw(81, Block(kBlue, 10, 0, 30, 40)), 400 + 1200},
      {"green and blue each over half of red, a quarter of it left out",
       TRecords().Draw(81, Block(kRed)).Draw(81, Block(kGreen, 0, 0, 20, 40)).Draw(81, Block(kBlue, 20, 0, 20, 20)),
       400 + 800 + 400},
      {"green over a quarter of red, an L of it left",
       TRecords().Draw(81, Block(kRed)).Draw(81, Block(kGreen, 0, 0, 20, 20)), 1600 + 400},
      {"50 draws over nine tenths of the frame, on one side then the other", many(), 160 + 1440},
      {"three layers of 4 x 4 tiles", tiles(), 1600},
      {"blue clipped to the left half",
       TRecords().Draw(81, Block(kRed)).State(30, {0, 0, 20, 40}).Draw(81, Block(kBlue)), 800 + 800},
      {"blue under a clip that leaves out a corner, red left there",
       TRecords().Draw(81, Block(kRed)).State(29, {30, 30, 40, 40}).Draw(81, Block(kBlue)), 100 + 1500},
      {"blue over red, both under a clip that leaves out a corner",
       TRecords().State(29, {30, 30, 40, 40}).Draw(81, Block(kRed)).Draw(81, Block(kBlue)), 0 + 1500},
      {"blue over the top three quarters of red under a clip that leaves out a piece above the bottom quarter",
       TRecords().Draw(81, Block(kRed)).State(29, {30, 20, 40, 30}).Draw(81, Block(kBlue, 0, 0, 40, 30)), 800 + 1100},
      {"red and blue under clips that leave out different corners",
       TRecords()
           .State(33, {})
           .State(29, {30, 30, 40, 40})
           .Draw(81, Block(kRed))
           .State(34, {-1})
           .State(29, {0, 0, 10, 10})
           .Draw(81, Block(kBlue)),
       100 + 1500},
      {"blue drawn at half the width by the file's mapping",
       TRecords().Draw(81, Block(kRed)).State(17, {8}).State(9, {80, 40}).State(11, {40, 40}).Draw(81, Block(kBlue)),
       800 + 800},
      {"blue from a source part twice the bitmap's width, its left half written",
       TRecords().Draw(81, Block(kRed)).Draw(81, Block(kBlue, 0, 0, 40, 40, 2)), 800 + 800},
      {"blue mirrored from a source part twice the bitmap's width, its right half written",
       TRecords().Draw(81, Block(kRed)).Draw(81, Block(kBlue, 40, 0, -40, 40, 2)), 800 + 800},
      {"blue from a part twice the bitmap's width, the half it writes left of the frame",
       TRecords().Draw(81, Block(kRed)).Draw(81, Block(kBlue, -40, 0, 80, 40, 2)), 1600 + 0},
      {"blue from a part three times the bitmap's width over red from one twice its width",
       TRecords().Draw(81, Block(kRed, 0, 0, 40, 40, 2)).Draw(81, Block(kBlue, 0, 0, 40, 40, 3)), 280 + 520},
      {"blue mirrored by a negative width", TRecords().Draw(81, Block(kRed)).Draw(81, Block(kBlue, 40, 0, -40, 40)), 1600},
      {"a rectangle, text and an inverting blit between red and blue",
       TRecords()
           .Draw(81, Block(kRed))
           .Draw(43, {5, 5, 35, 35})
           .Draw(84, {0, 0, 0, 0, 1, 0, 0, 4, 4, 1, 76, 0, 0, 0, 0, 0, 0, 0x00610041})
           .Draw(76, {0, 0, 0, 0, 0, 0, 40, 40, 0x00550009, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
           .Draw(81, Block(kBlue, 0, 0, 30, 40)),
       400 + 1200},
      {"a rectangle and text over blue over red",
       TRecords()
           .Draw(81, Block(kRed))
           .Draw(81, Block(kBlue))
           .Draw(43, {5, 5, 35, 35})
           .Draw(84, {0, 0, 0, 0, 1, 0, 0, 4, 4, 1, 76, 0, 0, 0, 0, 0, 0, 0x00610041}),
       1600},
      {"RLE stripes under grey over their left half",
       TRecords().Draw(81, Stripes(0, 0, 40, 40)).Draw(81, Block(kGrey, 0, 0, 20, 40)), 800 + 800},
      {"grey under RLE stripes", TRecords().Draw(81, Block(kGrey)).Draw(81, Stripes(0, 0, 40, 40)), 1600},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    for (const auto& [w, h] : {std::pair{40, 40}, {103, 67}}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const TPaint cut = Paint(row.records, w, h, false), every = Paint(row.records, w, h, true);
      int differ = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          differ += (cut.view->GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (every.view->GetSurface()->GetPixel(x, y) & 0xFFFFFF);
      EXPECT_EQ(differ, 0) << "pixels unlike every record's";
      EXPECT_LE(cut.covered, every.covered);
      if (w == 40) EXPECT_EQ(cut.covered, row.covered);
    }
  }
}

}  // namespace
}  // namespace metafile_layers_test
}  // namespace gdi
