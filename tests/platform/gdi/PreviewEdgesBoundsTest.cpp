// Pictures far larger than a view, previewed as the picture dialog shows
// them: a photo too large to keep its decoded pixels, fitted into views of
// several sizes, and large pictures at natural size panned to each of their
// edges and corners. What each view shows is compared with the file's own
// pixels as libjpeg (or the PNG reader) decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PngCodec.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/JpegFixtures.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace {

using namespace fixtures;

// The file decoded by libjpeg at 1/`scale` of its size (8, 4, 2 or 1), as
// 0xRRGGBB pixels row after row.
std::vector<std::uint32_t> LibjpegPixels(const Bytes& file, int scale, int& width, int& height) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  d.scale_num = 1;
  d.scale_denom = unsigned(scale);
  jpeg_start_decompress(&d);
  width = int(d.output_width);
  height = int(d.output_height);
  std::vector<std::uint32_t> out;
  out.reserve(std::size_t(width) * std::size_t(height));
  std::vector<JSAMPLE> row(std::size_t(width) * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    for (int x = 0; x < width; ++x) {
      const JSAMPLE* p = row.data() + std::size_t(x) * 3;
      out.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// A baseline JPEG of width x height in cells of `cell` pixels, each a
// colour of its own (none dark): written a row of cells at a time, so that
// the file costs what libjpeg's encoding of it does.
Bytes CellsJpeg(int width, int height, int cell) {
  std::vector<JSAMPLE> row(std::size_t(width) * 3);
  std::vector<JSAMPROW> rows(64, row.data());
  int rowOfCells = -1;
  return fixtures::WrittenJpeg(
      width, height, 3, JCS_RGB, [](jpeg_compress_struct& c) { jpeg_set_quality(&c, 75, TRUE); },
      [&](jpeg_compress_struct& c) {
        const int y = int(c.next_scanline);
        if (y / cell != rowOfCells) {
          rowOfCells = y / cell;
          for (int x = 0; x < width; ++x) {
            const int i = x / cell + rowOfCells * 13;
            row[std::size_t(x) * 3] = JSAMPLE(60 + i * 67 % 190);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(60 + i * 101 % 190);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(60 + i * 151 % 190);
          }
        }
        const int n = std::min({64, height - y, (rowOfCells + 1) * cell - y});
        jpeg_write_scanlines(&c, rows.data(), JDIMENSION(n));
      });
}

// A photo of 20000 x 14000 (280 megapixels), too large for a preview to
// keep even at the eighth of its size it is decoded at, fitted into the
// dialog's column, a wider view and a view of a maximised dialog: every
// pixel is about the average of the picture's own (libjpeg's eighth) over
// its box, all over the view.
TEST(HugePhotoPreview, FittedIsThePicturesOwnPixelsReducedAllOver) {
  constexpr int kW = 20000, kH = 14000;
  const Bytes file = CellsJpeg(kW, kH, 1000);
  int ew = 0, eh = 0;
  const std::vector<std::uint32_t> eighth = LibjpegPixels(file, 8, ew, eh);
  ASSERT_EQ(ew, kW / 8);
  const std::string path = Temp("huge.jpg");
  WriteFile(path, file);
  for (const auto& [vw, vh] : {std::pair{190, 133}, {500, 350}, {1600, 1120}}) {
    SCOPED_TRACE(std::to_string(vw) + " x " + std::to_string(vh));
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), vw, vh, true));
    EXPECT_EQ(picture.Width(), kW);
    EXPECT_EQ(picture.Height(), kH);
    TBitmap view(vw, vh);
    view.Canvas()->StretchDraw({0, 0, vw, vh}, picture.Graphic());
    EXPECT_EQ(rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal()), "");
    int wrong = 0;
    for (int y = 0; y < vh; ++y)
      for (int x = 0; x < vw; ++x) {
        const int x0 = x * ew / vw, x1 = std::max(x0 + 1, (x + 1) * ew / vw);
        const int y0 = y * eh / vh, y1 = std::max(y0 + 1, (y + 1) * eh / vh);
        std::uint32_t box = 0;
        for (int k = 0; k < 24; k += 8) {
          long sum = 0;
          for (int yy = y0; yy < y1; ++yy)
            for (int xx = x0; xx < x1; ++xx) sum += long((eighth[std::size_t(yy) * std::size_t(ew) + std::size_t(xx)] >> k) & 0xFF);
          const long n = long(x1 - x0) * (y1 - y0);
          box |= std::uint32_t((sum + n / 2) / n) << k;
        }
        wrong += ChannelGap(view.GetSurface()->GetPixel(x, y), box) > 24;
      }
    EXPECT_EQ(wrong, 0) << "pixels off the picture's own, of " << vw * vh;
  }
  std::filesystem::remove(path);
}

// A smooth picture whose every pixel differs from its neighbours'
// somewhere, none dark.
std::uint32_t EdgesPixel(int x, int y) {
  return std::uint32_t(40 + (x / 7) % 200) << 16 | std::uint32_t(40 + (y / 5) % 200) << 8 | std::uint32_t(40 + ((x + y) / 11) % 200);
}

// Large pictures at natural size in a view of 400 x 300, panned from the
// middle to each edge and corner, and along the edges from corner to
// corner: every pixel of every view is the picture's own, none left blank.
// A progressive JPEG is decoded whole and read in bands around the view; a
// baseline JPEG and a PNG are read from the top down for each band.
TEST(LargePicturePan, EachEdgeAndCornerShowsThePicturesOwnPixels) {
  constexpr int kW = 6000, kH = 4000, kVW = 400, kVH = 300;
  const struct {
    const char* what;
    const char* ext;
    Bytes file;
  } cases[] = {
      {"progressive 4:4:4 JPEG", "jpg", EncodedJpeg(kW, kH, true, EdgesPixel, 3, true)},
      {"baseline 4:4:4 JPEG", "jpg", EncodedJpeg(kW, kH, false, EdgesPixel, 3, true)},
      {"PNG", "png", RgbPng(kW, kH, false, EdgesPixel)},
  };
  const int right = kW - kVW, bottom = kH - kVH, midX = right / 2, midY = bottom / 2;
  const std::vector<std::pair<int, int>> stops = {
      {midX, midY}, {0, midY},      {midX, midY}, {right, midY}, {midX, midY}, {midX, 0},      {midX, midY},
      {midX, bottom}, {midX, midY}, {0, 0},       {midX, midY}, {right, 0},    {midX, midY}, {0, bottom},
      {midX, midY}, {right, bottom}, {right, 0},  {0, 0},       {0, bottom},   {right, bottom}, {right - 150, bottom - 100},
      {right, bottom}, {150, 100},  {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int w = 0, h = 0;
    std::vector<std::uint32_t> own;
    std::unique_ptr<Surface> png;
    if (std::string(c.ext) == "jpg") {
      own = LibjpegPixels(c.file, 1, w, h);
    } else {
      bool alpha = false;
      png = DecodePng(c.file.data(), c.file.size(), &alpha);
      w = png->Width(), h = png->Height();
    }
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    const auto ownPixel = [&](int x, int y) {
      return png ? png->GetPixel(x, y) & 0xFFFFFF : own[std::size_t(y) * std::size_t(kW) + std::size_t(x)];
    };
    const std::string path = Temp(std::string("pan.") + c.ext);
    WriteFile(path, c.file);
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), kVW, kVH, false));
    TBitmap view(kVW, kVH);
    for (const auto& [left, top] : stops) {
      view.Canvas()->StretchDraw({-left, -top, kW - left, kH - top}, picture.Graphic());
      int wrong = 0;
      for (int y = 0; y < kVH; ++y)
        for (int x = 0; x < kVW; ++x) wrong += ChannelGap(view.GetSurface()->GetPixel(x, y), ownPixel(left + x, top + y)) > 2;
      EXPECT_EQ(wrong, 0) << "pixels off the picture's own in the view at " << left << ", " << top;
    }
    EXPECT_EQ(rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal()), "");
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace gdi
