// The row order of BMP files: a file whose height is negative stores its
// rows from the top, and every path that reads one (a bitmap or a picture
// loaded whole, a preview fitted or at natural size) shows it the right way
// up, as it shows the same picture stored from the bottom.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace bmp_row_order_test {
namespace {

using namespace fixtures;

// A picture that is neither symmetric top to bottom nor left to right.
constexpr int kW = 13, kH = 9;

// One kind of BMP the reader takes: its depth, compression and masks, and
// how a pixel (x, y) of the picture is stored and then shown.
struct TRowKind {
  const char* what;
  int bpp;
  std::uint32_t compression;  // BI_RGB or BI_BITFIELDS
  std::uint32_t masks[3];
  // The bytes the file holds for the pixel (little-endian, bpp / 8 of them),
  // or its palette index at 8 bits or fewer.
  std::function<std::uint32_t(int x, int y)> stored;
  // The colour shown, 0xRRGGBB.
  std::function<std::uint32_t(int x, int y)> shown;
};

// Palette entry k: every entry of 256 a colour of its own.
std::uint32_t RowOrderPalette(std::uint32_t k) { return k << 16 | (255 - k) << 8 | ((k * 3) & 0xFF); }
// A 5- or 6-bit channel scaled to 8 bits as the reader scales it.
std::uint32_t RowOrderScale(std::uint32_t c, int bits) {
  const std::uint32_t max = (1u << bits) - 1;
  return (c * 255 + max / 2) / max;
}

std::vector<TRowKind> RowOrderKinds() {
  const auto r5 = [](int x, int) { return std::uint32_t(x * 2); };
  const auto g5 = [](int, int y) { return std::uint32_t(y * 3); };
  const auto b5 = [](int x, int y) { return std::uint32_t((x + 2 * y) % 32); };
  const auto rgb = [](int x, int y) { return std::uint32_t(x * 19) << 16 | std::uint32_t(y * 27) << 8 | std::uint32_t((x * y * 3 + 7) % 256); };
  const auto index8 = [](int x, int y) { return std::uint32_t((x + kW * y) % 256); };
  const auto index4 = [](int x, int y) { return std::uint32_t((x + kW * y) % 16); };
  const auto index1 = [](int x, int y) { return std::uint32_t(x > y ? 1 : 0); };  // a triangle at the top right
  return {
      {"1 bit", 1, BI_RGB, {}, index1, [=](int x, int y) { return RowOrderPalette(index1(x, y)); }},
      {"4 bits", 4, BI_RGB, {}, index4, [=](int x, int y) { return RowOrderPalette(index4(x, y)); }},
      {"8 bits", 8, BI_RGB, {}, index8, [=](int x, int y) { return RowOrderPalette(index8(x, y)); }},
      {"16 bits 5-5-5", 16, BI_RGB, {},
       [=](int x, int y) { return r5(x, y) << 10 | g5(x, y) << 5 | b5(x, y); },
       [=](int x, int y) {
         return RowOrderScale(r5(x, y), 5) << 16 | RowOrderScale(g5(x, y), 5) << 8 | RowOrderScale(b5(x, y), 5);
       }},
      {"16 bits 5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F},
       [=](int x, int y) { return r5(x, y) << 11 | (2 * g5(x, y) + 1) << 5 | b5(x, y); },
       [=](int x, int y) {
         return RowOrderScale(r5(x, y), 5) << 16 | RowOrderScale(2 * g5(x, y) + 1, 6) << 8 | RowOrderScale(b5(x, y), 5);
       }},
      {"24 bits", 24, BI_RGB, {}, rgb, rgb},
      {"32 bits", 32, BI_RGB, {}, [=](int x, int y) { return 0xFF000000u | rgb(x, y); }, rgb},
      {"32 bits with masks", 32, BI_BITFIELDS, {0x00FF0000, 0x0000FF00, 0x000000FF}, rgb, rgb},
  };
}

// The picture as a BMP file, its rows from the top (negative height) or
// from the bottom.
Bytes RowOrderBmp(const TRowKind& k, bool topDown) {
  const std::size_t stride = std::size_t((kW * k.bpp + 31) / 32 * 4);
  const std::uint32_t colors = k.bpp <= 8 ? 1u << k.bpp : 0;
  const std::uint32_t off = 14 + 40 + (k.compression == BI_BITFIELDS ? 12 : 0) + colors * 4;
  TWriter f;
  f.u8('B').u8('M').u32(off + std::uint32_t(stride * kH)).u32(0).u32(off);
  f.u32(40).i32(kW).i32(topDown ? -kH : kH).u16(1).u16(unsigned(k.bpp)).u32(k.compression);
  f.u32(std::uint32_t(stride * kH)).u32(3780).u32(3780).u32(colors).u32(0);
  if (k.compression == BI_BITFIELDS)
    for (std::uint32_t m : k.masks) f.u32(m);
  for (std::uint32_t i = 0; i < colors; ++i) f.u32(RowOrderPalette(i));
  for (int r = 0; r < kH; ++r) {
    const int y = topDown ? r : kH - 1 - r;
    Bytes row(stride, 0);
    for (int x = 0; x < kW; ++x) {
      const std::uint32_t v = k.stored(x, y);
      if (k.bpp == 1) row[std::size_t(x / 8)] |= std::uint8_t(v << (7 - x % 8));
      else if (k.bpp == 4) row[std::size_t(x / 2)] |= std::uint8_t(v << (x & 1 ? 0 : 4));
      else
        for (int b = 0; b < k.bpp / 8; ++b) row[std::size_t(x * k.bpp / 8 + b)] = std::uint8_t(v >> (8 * b));
    }
    f.raw(row);
  }
  return f.b;
}

// Pixels of `s` (from its top left) unlike the picture's.
int RowOrderWrongPixels(const Surface& s, const TRowKind& k, std::string& first) {
  int wrong = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if ((s.GetPixel(x, y) & 0xFFFFFF) != k.shown(x, y) && wrong++ == 0)
        first = std::to_string(x) + "," + std::to_string(y);
  return wrong;
}

// Each depth the reader takes (RLE files are never stored from the top),
// from the top and from the bottom: loaded whole as a bitmap and as a
// picture, and read for a preview fitted into a view of its size and at
// natural size in a larger view, the picture is the one stored.
TEST(BmpRowOrder, TopDownAndBottomUpFilesShowThePictureTheRightWayUp) {
  const std::string path = Temp("row-order.bmp");
  for (const TRowKind& k : RowOrderKinds())
    for (bool topDown : {true, false}) {
      SCOPED_TRACE(std::string(k.what) + (topDown ? ", rows from the top" : ", rows from the bottom"));
      WriteFile(path, RowOrderBmp(k, topDown));
      const rtl::String name = rtl::Utf8ToString(path);
      std::string first;

      TBitmap bitmap;
      bitmap.LoadFromFile(name);
      ASSERT_EQ(bitmap.Width(), kW);
      ASSERT_EQ(bitmap.Height(), kH);
      EXPECT_EQ(RowOrderWrongPixels(*bitmap.GetSurface(), k, first), 0) << "bitmap, first at " << first;

      TPicture whole;
      whole.LoadFromFile(name);
      TBitmap drawn(kW, kH);
      drawn.Canvas()->Draw(0, 0, whole.Graphic());
      EXPECT_EQ(RowOrderWrongPixels(*drawn.GetSurface(), k, first), 0) << "picture, first at " << first;

      for (bool fitted : {true, false}) {
        const int view = fitted ? kW : 190;
        TPicture preview;
        preview.LoadPreview(name, view, fitted ? kH : 190, fitted);
        ASSERT_EQ(preview.Width(), kW);
        ASSERT_EQ(preview.Height(), kH);
        TBitmap shown(kW, kH);
        shown.Canvas()->StretchDraw({0, 0, kW, kH}, preview.Graphic());
        EXPECT_EQ(RowOrderWrongPixels(*shown.GetSurface(), k, first), 0)
            << (fitted ? "fitted preview" : "natural-size preview") << ", first at " << first;
      }
    }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace bmp_row_order_test
}  // namespace gdi
