// What a metafile keeps of its records' bitmaps between paints: a bitmap is
// found again only by its own bytes (two bitmaps of one size are two
// bitmaps), and what is kept stays within a preview's memory however many
// records the file has.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace metafile_keep_test {
namespace {

using namespace fixtures;

// One EMR_STRETCHDIBITS of a w x h bitmap (header at 80, a palette of
// `palette.size()` entries, the bits after it) onto (dx, 0), dw x dh of the
// 40 x 40 frame.
void KeepDibRecord(TEmf& m, int bpp, std::uint32_t compression, int w, int h, const std::vector<std::uint32_t>& palette,
                   const Bytes& bits, int dx, int dw, int dh = 30) {
  const std::uint32_t bmiSize = 40 + 4 * std::uint32_t(palette.size());
  TWriter r;
  r.i32(0).i32(0).i32(39).i32(39);
  r.i32(dx).i32(0).i32(0).i32(0).i32(w).i32(h);
  r.u32(80).u32(bmiSize).u32(80 + bmiSize).u32(std::uint32_t(bits.size()));
  r.u32(0).u32(0x00CC0020).i32(dw).i32(dh);
  r.u32(40).i32(w).i32(h).u16(1).u16(unsigned(bpp)).u32(compression).u32(std::uint32_t(bits.size())).u32(0).u32(0);
  r.u32(std::uint32_t(palette.size())).u32(0);
  for (std::uint32_t c : palette) r.u32(c);
  r.raw(bits);
  while (r.b.size() % 4) r.u8(0);  // records end on a whole word
  m.raw(81, r.b);
}

void KeepLoad(TMetafile& m, const Bytes& file) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), rtl::Int64(file.size()));
  stream.SetPosition(0);
  m.LoadFromStream(&stream);
}

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Two bitmaps of one byte size in one file are each drawn as themselves,
// in the paint that decodes them and in the next one that finds them kept:
// uncompressed ones of different bits, ones of the same bits and different
// palettes, and RLE ones drawn at one place (the second is what shows). The
// same bitmap twice is drawn twice.
TEST(MetafileBitmapKeep, BitmapsOfOneSizeAreToldApartByTheirBytes) {
  // 2 x 1 at 24 bits: the left and right pixels, blue, green, red, and the row's padding.
  const auto rgb = [](std::uint32_t left, std::uint32_t right) {
    return Bytes{std::uint8_t(left), std::uint8_t(left >> 8), std::uint8_t(left >> 16),
                 std::uint8_t(right), std::uint8_t(right >> 8), std::uint8_t(right >> 16), 0, 0};
  };
  const Bytes indexes{0, 1, 0, 0};                         // 2 x 1 at 8 bits: entries 0 and 1
  const Bytes rleRedBlue{1, 0, 1, 2, 0, 1}, rleBlueRed{1, 2, 1, 0, 0, 1};  // 2 x 1 RLE8, same length
  const std::vector<std::uint32_t> redGreenBlue{kRed, kGreen, kBlue}, blueWhiteGreen{kBlue, kWhite, kGreen};
  const struct {
    const char* what;
    Bytes file;
    std::uint32_t at5, at15, at25, at35;  // colours along the middle row
  } cases[] = {
      {"24-bit bitmaps of different bits side by side",
       [&] {
         TEmf m;
         KeepDibRecord(m, 24, BI_RGB, 2, 1, {}, rgb(kRed, kGreen), 0, 20);
         KeepDibRecord(m, 24, BI_RGB, 2, 1, {}, rgb(kBlue, kWhite), 20, 20);
         return m.Build();
       }(),
       kRed, kGreen, kBlue, kWhite},
      {"8-bit bitmaps of the same bits and different palettes side by side",
       [&] {
         TEmf m;
         KeepDibRecord(m, 8, BI_RGB, 2, 1, redGreenBlue, indexes, 0, 20);
         KeepDibRecord(m, 8, BI_RGB, 2, 1, blueWhiteGreen, indexes, 20, 20);
         return m.Build();
       }(),
       kRed, kGreen, kBlue, kWhite},
      {"RLE8 bitmaps of one length at one place",
       [&] {
         TEmf m;
         KeepDibRecord(m, 8, BI_RLE8, 2, 1, redGreenBlue, rleRedBlue, 0, 40);
         KeepDibRecord(m, 8, BI_RLE8, 2, 1, redGreenBlue, rleBlueRed, 0, 40);
         return m.Build();
       }(),
       kBlue, kBlue, kRed, kRed},
      {"one bitmap twice side by side",
       [&] {
         TEmf m;
         KeepDibRecord(m, 24, BI_RGB, 2, 1, {}, rgb(kRed, kGreen), 0, 20);
         KeepDibRecord(m, 24, BI_RGB, 2, 1, {}, rgb(kRed, kGreen), 20, 20);
         return m.Build();
       }(),
       kRed, kGreen, kRed, kGreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMetafile m;
    KeepLoad(m, c.file);
    for (int paint = 0; paint < 2; ++paint) {
      TBitmap b(40, 40);
      b.Canvas()->StretchDraw({0, 0, 40, 40}, &m);
      const Surface& s = *b.GetSurface();
      EXPECT_EQ(s.GetPixel(5, 15) & 0xFFFFFF, c.at5) << "paint " << paint;
      EXPECT_EQ(s.GetPixel(15, 15) & 0xFFFFFF, c.at15) << "paint " << paint;
      EXPECT_EQ(s.GetPixel(25, 15) & 0xFFFFFF, c.at25) << "paint " << paint;
      EXPECT_EQ(s.GetPixel(35, 15) & 0xFFFFFF, c.at35) << "paint " << paint;
    }
  }
}

// 600 records, each an RLE8 bitmap of its own (a palette of its own, an
// empty body: all of it entry 0) stretched over the frame but its bottom
// row, each under a clip of the file's that leaves it seen where the later
// ones draw (so that no record hides the ones before it): each paint
// into a view of 400 x 400 decodes 600 bitmaps of nearly the view's size
// (624,000 bytes each, 374 MB in all). What the metafile keeps of them for the next paint
// stays within the preview's memory less the file's size, at each of two
// paints, yet fills most of it (the bitmaps are kept, not only bounded; the
// first paint shares it with what opening the file kept at its size);
// both paints show the last record's colour.
TEST(MetafileBitmapKeep, ManyBitmapsAreKeptWithinThePreviewsMemory) {
  constexpr int kRecords = 600, kView = 400;
  TEmf m;
  m.rec(17, {8});       // EMR_SETMAPMODE: anisotropic, a unit of a pixel of the view
  m.rec(9, {kView, kView});  // EMR_SETWINDOWEXTEX
  m.rec(11, {40, 40});  // EMR_SETVIEWPORTEXTEX
  for (int i = 0; i < kRecords; ++i) {
    if (i > 0) KeepLayerSeen(m, i - 1, kView, kView * 39 / 40);
    KeepDibRecord(m, 8, BI_RLE8, 64, 64, {0x010000u * std::uint32_t(i % 256) + std::uint32_t(i / 256), kBlue},
                  Bytes{0, 1}, 0, kView, kView * 39 / 40);
  }
  const Bytes file = m.Build();
  TMetafile meta;
  KeepLoad(meta, file);
  const std::size_t budget = kPreviewMemoryCap - file.size(), one = std::size_t(kView) * (kView * 39 / 40) * 4;
  ASSERT_GT(std::uint64_t(kRecords) * one, budget) << "the records need more than the budget";
  for (int paint = 0; paint < 2; ++paint) {
    SCOPED_TRACE(paint);
    TBitmap view(kView, kView);
    view.Canvas()->StretchDraw({0, 0, kView, kView}, &meta);
    const std::size_t kept = meta.KeptBitmapBytes();
    RecordProperty("kept_bytes_paint_" + std::to_string(paint), std::to_string(kept));
    EXPECT_LE(kept, budget);
    EXPECT_GE(kept, budget / 10 * 9);
    const std::uint32_t last = 0x010000u * ((kRecords - 1) % 256) + (kRecords - 1) / 256;
    // Inside the points left seen of the earlier records.
    EXPECT_EQ(view.GetSurface()->GetPixel(2, 2) & 0xFFFFFF, last);
    EXPECT_EQ(view.GetSurface()->GetPixel(kView - 3, kView * 39 / 40 - 3) & 0xFFFFFF, last);
  }
}

}  // namespace
}  // namespace metafile_keep_test
}  // namespace gdi
