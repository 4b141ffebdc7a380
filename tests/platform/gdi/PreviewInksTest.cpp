// CMYK and YCCK JPEGs, as print and photo programs save them (Adobe's
// marker, the inks stored inverted), previewed at natural size and fitted:
// each pixel is what libjpeg decodes of the file's inks, black taken in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/JpegFixtures.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace {

using namespace fixtures;

// Inks of pixel (x, y) as stored (0xCCMMYYKK): colour ramps under squares
// of four levels of black, from none to most.
std::uint32_t StoredInks(int x, int y) {
  const std::uint32_t k = 255 - std::uint32_t((x / 20 + y / 20) % 4) * 60;
  return std::uint32_t(40 + x * 200 / 240) << 24 | std::uint32_t(40 + y * 200 / 160) << 16 | 0x80u << 8 | k;
}

Bytes InkJpeg(int width, int height, bool ycck, bool progressive) {
  std::vector<JSAMPLE> row(std::size_t(width) * 4);
  return fixtures::WrittenJpeg(
      width, height, 4, JCS_CMYK,
      [&](jpeg_compress_struct& c) {
        jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);  // with Adobe's marker
        jpeg_set_quality(&c, 90, TRUE);
        if (progressive) jpeg_simple_progression(&c);
      },
      [&](jpeg_compress_struct& c) {
        for (int x = 0; x < width; ++x)
          for (int i = 0; i < 4; ++i)
            row[std::size_t(x) * 4 + std::size_t(i)] = JSAMPLE(StoredInks(x, int(c.next_scanline)) >> (24 - 8 * i));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
      });
}

// The file decoded by libjpeg itself to its inks, then to colour as Adobe's
// inverted inks are: each colour's ink times what black leaves.
std::vector<std::uint32_t> InksAsColours(const Bytes& file, int& width, int& height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&d);
  width = int(d.output_width);
  height = int(d.output_height);
  std::vector<std::uint32_t> out;
  std::vector<JSAMPLE> row(std::size_t(width) * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    for (int x = 0; x < width; ++x) {
      const JSAMPLE* p = row.data() + std::size_t(x) * 4;
      const auto ink = [&](int i) { return std::uint32_t(p[i]) * p[3] / 255; };
      out.push_back(ink(0) << 16 | ink(1) << 8 | ink(2));
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

TEST(PreviewInks, CmykAndYcckShowTheirInksWithTheirBlack) {
  constexpr int kW = 240, kH = 160;
  const struct {
    const char* what;
    bool ycck, progressive;
  } cases[] = {
      {"progressive CMYK", false, true},
      {"progressive YCCK", true, true},
      {"baseline CMYK", false, false},
      {"baseline YCCK", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = InkJpeg(kW, kH, c.ycck, c.progressive);
    int w = 0, h = 0;
    const std::vector<std::uint32_t> expected = InksAsColours(file, w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    const std::string path = Temp("inks.jpg");
    WriteFile(path, file);

    // At natural size in a view larger than the picture.
    TPicture natural;
    ASSERT_NO_THROW(natural.LoadPreview(rtl::Utf8ToString(path), kW + 60, kH + 40, false));
    TBitmap view(kW, kH);
    view.Canvas()->StretchDraw({0, 0, kW, kH}, natural.Graphic());
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        wrong += ChannelGap(view.GetSurface()->GetPixel(x, y), expected[std::size_t(y) * kW + std::size_t(x)]) > 1;
    EXPECT_EQ(wrong, 0) << "pixels off at natural size";

    // Fitted at half its size: each pixel about its box of four.
    TPicture fitted;
    ASSERT_NO_THROW(fitted.LoadPreview(rtl::Utf8ToString(path), kW / 2, kH / 2, true));
    TBitmap half(kW / 2, kH / 2);
    half.Canvas()->StretchDraw({0, 0, kW / 2, kH / 2}, fitted.Graphic());
    wrong = 0;
    for (int y = 0; y < kH / 2; ++y)
      for (int x = 0; x < kW / 2; ++x) {
        std::uint32_t box = 0;
        for (int k = 0; k < 24; k += 8) {
          int sum = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) sum += int((expected[std::size_t(2 * y + dy) * kW + std::size_t(2 * x + dx)] >> k) & 0xFF);
          box |= std::uint32_t((sum + 2) / 4) << k;
        }
        wrong += ChannelGap(half.GetSurface()->GetPixel(x, y), box) > 12;
      }
    EXPECT_EQ(wrong, 0) << "pixels off fitted";
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace gdi
