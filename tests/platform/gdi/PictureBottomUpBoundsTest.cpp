// Pictures stored bottom up (an RLE BMP, a TIFF of orientation 4) whose
// file leaves a preview little memory beside itself: accepted when opened,
// they are shown at every size of the dialog's view, their rows read so that
// they need no more than the same pixels stored top down, and what is shown
// is the file's own pixels reduced to the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace bottom_up_test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// Row y of a picture (0xRRGGBB pixels), top row first.
using TRowOf = std::function<void(int y, std::uint32_t* row)>;

// The picture of `w` x `h` reduced to ow x oh as a reduction's boxes make
// it: source column x goes to output column x * ow / w, each output pixel
// the rounded mean of its box.
std::vector<std::uint32_t> Reduced(int w, int h, int ow, int oh, const TRowOf& rowOf) {
  std::vector<std::uint32_t> out(std::size_t(ow) * std::size_t(oh)), row(static_cast<std::size_t>(w));
  std::vector<std::uint64_t> sums(std::size_t(ow) * 4);
  std::vector<int> col(static_cast<std::size_t>(w));
  for (int x = 0; x < w; ++x) col[std::size_t(x)] = int(std::int64_t(x) * ow / w);
  for (int y = 0; y < h; ++y) {
    rowOf(y, row.data());
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[std::size_t(x)];
      std::uint64_t* s = sums.data() + 4 * std::size_t(col[std::size_t(x)]);
      s[0] += (p >> 16) & 0xFF, s[1] += (p >> 8) & 0xFF, s[2] += p & 0xFF, ++s[3];
    }
    const int oy = int(std::int64_t(y) * oh / h);
    if (y + 1 < h && int(std::int64_t(y + 1) * oh / h) == oy) continue;
    for (int ox = 0; ox < ow; ++ox) {
      std::uint64_t* s = sums.data() + 4 * std::size_t(ox);
      const auto mean = [&](int c) { return std::uint32_t((s[c] + s[3] / 2) / s[3]); };
      out[std::size_t(oy) * std::size_t(ow) + std::size_t(ox)] = mean(0) << 16 | mean(1) << 8 | mean(2);
      s[0] = s[1] = s[2] = s[3] = 0;
    }
  }
  return out;
}

// An uncompressed 8-bit RGB TIFF of `w` x `h` in strips of 16 rows, its
// top row first (orientation 1) or its bottom row first (4), written row by
// row: row r of the file is `rowOf(r)`.
void WriteStripTiff(const std::string& path, int w, int h, int orientation, const TRowOf& rowOf) {
  constexpr int kRows = 16;
  const Bytes header = StripTiffHeader(w, h, 3, kRows, orientation);
  const std::size_t line = std::size_t(w) * 3;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
  std::vector<char> bytes(line);
  for (int r = 0; r < h; ++r) {
    rowOf(r, row.data());
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[std::size_t(x)];
      bytes[3 * std::size_t(x)] = char(p >> 16), bytes[3 * std::size_t(x) + 1] = char(p >> 8), bytes[3 * std::size_t(x) + 2] = char(p);
    }
    out.write(bytes.data(), std::streamsize(line));
  }
  const std::vector<char> padding((std::size_t(kRows) - 1 - std::size_t(h - 1) % kRows) * line, 0);
  out.write(padding.data(), std::streamsize(padding.size()));
}

double Psnr(const Surface& shown, const std::vector<std::uint32_t>& expected) {
  double sq = 0;
  for (int y = 0; y < shown.Height(); ++y)
    for (int x = 0; x < shown.Width(); ++x) {
      const std::uint32_t a = shown.GetPixel(x, y), b = expected[std::size_t(y) * std::size_t(shown.Width()) + std::size_t(x)];
      for (int shift : {0, 8, 16}) {
        const double d = double((a >> shift) & 0xFF) - double((b >> shift) & 0xFF);
        sq += d * d;
      }
    }
  const double mse = sq / (3.0 * shown.Width() * shown.Height());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A 16000 x 13000 RLE8 map of blocks (16 colours) padded past its end of
// bitmap to 210 MB, and an 8400 x 9100 RGB TIFF stored uncompressed in
// strips, bottom row first (229 MB): each is shown at the dialog's largest
// sizes, at 5120 x 2880 (fitted) compared with the file's own pixels
// reduced to the view.
TEST(BottomUpAtTheBound, AFileAcceptedWhenOpenedIsShownAtEveryViewSize) {
  constexpr int kBmpW = 16000, kBmpH = 13000, kTifW = 8400, kTifH = 9100;
  const auto map = [](int x, int y) { return (x / 300 + y / 200 + (x / 37) % 3) % 16; };
  // Row y of the TIFF's picture, top row first.
  const TRowOf photo = [](int y, std::uint32_t* row) {
    for (int x = 0; x < kTifW; ++x)
      row[x] = std::uint32_t((x / 7 + y / 5) & 0xFF) << 16 | std::uint32_t((x / 3 + 80 + (x * y) / 4096) & 0xFF) << 8 |
               std::uint32_t((y / 2 + 160) & 0xFF);
  };
  struct TRow {
    const char* what;
    const char* ext;
    std::function<void(const std::string&)> write;
    int w, h;
    TRowOf rowOf;  // of the picture as it is shown
  };
  const TRow rows[] = {
      {"RLE8 BMP of 16000 x 13000, 210 MB", "bmp",
       [&](const std::string& path) {
         WriteFile(path, RleBmp(kBmpW, kBmpH, 8, map));
         fs::resize_file(path, std::uintmax_t(210) << 20);  // past its end of bitmap: never read
       },
       kBmpW, kBmpH,
       [&](int y, std::uint32_t* row) {
         for (int x = 0; x < kBmpW; ++x) row[x] = std::uint32_t(map(x, y)) * 0x101010u + 0x0F0000u;
       }},
      {"TIFF of 8400 x 9100 stored bottom row first, 229 MB", "tif",
       [&](const std::string& path) {
         WriteStripTiff(path, kTifW, kTifH, 4, [&](int r, std::uint32_t* row) { photo(kTifH - 1 - r, row); });
       },
       kTifW, kTifH, photo},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = Temp(std::string("bottom-up.") + row.ext);
    row.write(path);
    ASSERT_LT(fs::file_size(path), kPreviewMemoryCap);
    ASSERT_GT(fs::file_size(path), std::uintmax_t(200) << 20);
    for (const auto& [vw, vh] : {std::pair{5120, 2880}, {7680, 4320}}) {
      SCOPED_TRACE(std::to_string(vw) + " x " + std::to_string(vh));
      // The picture fitted into the view, as the dialog places it.
      const bool wide = std::int64_t(row.w) * vh >= std::int64_t(row.h) * vw;
      const int fw = wide ? vw : int((std::int64_t(row.w) * vh + row.h / 2) / row.h),
                fh = wide ? int((std::int64_t(row.h) * vw + row.w / 2) / row.w) : vh;
      std::string answer;
      TBitmap view(fw, fh);
      try {
        TPicture picture;
        picture.LoadPreview(rtl::Utf8ToString(path), vw, vh, true);
        view.Canvas()->StretchDraw({0, 0, fw, fh}, picture.Graphic());
        answer = rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal());
      } catch (const rtl::EInvalidGraphic& e) {
        answer = "opened: " + rtl::StringToUtf8(e.Message());
      }
      EXPECT_EQ(answer, "");
      if (vw != 5120 || !answer.empty()) continue;
      const double db = Psnr(*view.GetSurface(), Reduced(row.w, row.h, fw, fh, row.rowOf));
      RecordProperty(std::string(row.ext) + "_db", std::to_string(db));
      EXPECT_GE(db, 30.0);
    }
    fs::remove(path);
  }
}

}  // namespace
}  // namespace bottom_up_test
}  // namespace gdi
