// Views larger than one read makes: a picture fitted into a view of five
// thousand pixels across is drawn from one decode of the file whose rows
// go to the view as they are made; every row drawn is the file's own
// pixels at that size, and nothing is written outside a buffer (the suite
// runs under AddressSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/PictureFixtures.h"
#include "tests/support/ChildProcess.h"

namespace gdi {
namespace preview_large_view_test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// The lowest PSNR (dB) of a row of `a` against the same row of `b`, all
// four channels: a row drawn from the wrong rows, shifted, left out or of
// the wrong opacity is far below any row of the picture's own.
double LowestRowPsnr(const Surface& a, const Surface& b, int* worstRow = nullptr) {
  double lowest = std::numeric_limits<double>::infinity();
  std::vector<std::uint32_t> ra(std::size_t(a.Width())), rb(std::size_t(a.Width()));
  for (int y = 0; y < a.Height(); ++y) {
    a.ReadSpan(0, y, a.Width(), ra.data());
    b.ReadSpan(0, y, a.Width(), rb.data());
    double se = 0;
    for (int x = 0; x < a.Width(); ++x)
      for (int c = 0; c < 32; c += 8) {
        const double d = double((ra[std::size_t(x)] >> c) & 0xFF) - double((rb[std::size_t(x)] >> c) & 0xFF);
        se += d * d;
      }
    const double mse = se / (4.0 * a.Width());
    const double psnr = mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
    if (psnr < lowest) {
      lowest = psnr;
      if (worstRow) *worstRow = y;
    }
  }
  return lowest;
}

// The file's own pixels, alpha and all: the file read whole, as
// LoadFromFile reads it.
std::unique_ptr<Surface> OwnPixels(const std::string& path) {
  TPicture whole;
  whole.LoadFromFile(rtl::Utf8ToString(path));
  TBitmap* b = dynamic_cast<TBitmap*>(whole.Graphic());
  if (auto* image = dynamic_cast<TImageGraphic*>(whole.Graphic())) b = image->Bitmap();
  const Surface* own = b ? b->GetSurface() : nullptr;
  if (!own) return nullptr;
  auto out = std::make_unique<Surface>(own->Width(), own->Height(), 32, true);
  std::vector<std::uint32_t> row(std::size_t(own->Width()));
  for (int y = 0; y < own->Height(); ++y) {
    own->ReadSpan(0, y, own->Width(), row.data());
    out->Commit(0, y, own->Width(), row.data());
  }
  return out;
}

struct TCase {
  const char* what;
  const char* ext;
  int w, h;
  // Writes the file to `path` (ffmpeg from its test sources, or bytes made here).
  std::function<void(const std::string& path, int w, int h)> make;
};

void Ffmpeg(const std::string& path, int w, int h, const std::string& pixFmt, const std::string& codec) {
  // Smooth colours across and down, half opaque where the format keeps
  // alpha: any row drawn from another row, shifted sideways or of another
  // opacity differs from the picture's own.
  const std::string source = "gradients=s=" + std::to_string(w) + "x" + std::to_string(h) + ":n=5:seed=7";
  const std::string alpha = pixFmt == "rgba" ? ",format=rgba,colorchannelmixer=aa=0.5" : "";
  ASSERT_EQ(testsupport::RunCommand("ffmpeg -nostdin -loglevel error -y -f lavfi -i '" + source + alpha +
                                    "' -frames:v 1 -pix_fmt " + pixFmt + " " + codec + " '" + path + "'"),
            0)
      << path;
}

// Palette entry of an RLE picture's pixel: bands that run across and down.
int RleIndex(int x, int y) { return (x / 97 + y / 61) % 16; }

// Fitted into 5120 x 2880, more than one read of held pixels makes, a
// picture read by a row reader (PNG, non-interlaced GIF, TIFF strips) or
// a BMP is decoded once, its rows drawn as they come; an RLE BMP and a
// TIFF stored from its bottom up, whose rows come from the bottom, are
// made whole first. Every row
// of the paint is the file's own pixels reduced to the view (alpha and
// all), and no row is written outside the buffers it goes through.
TEST(PreviewLargeView, AFittedViewLargerThanOneReadIsOneDecodeOfThePicturesOwnRows) {
  ASSERT_EQ(testsupport::RunCommand("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is needed";
  constexpr int kViewW = 5120, kViewH = 2880;
  const TCase cases[] = {
      {"LZW TIFF in strips", "tif", 6000, 4000,
       [](const std::string& p, int w, int h) { Ffmpeg(p, w, h, "rgb24", "-c:v tiff -compression_algo lzw"); }},
      {"RGB PNG", "png", 6000, 4000, [](const std::string& p, int w, int h) { Ffmpeg(p, w, h, "rgb24", "-c:v png"); }},
      {"RGBA PNG", "png", 5400, 3100, [](const std::string& p, int w, int h) { Ffmpeg(p, w, h, "rgba", "-c:v png"); }},
      {"GIF", "gif", 5400, 3100, [](const std::string& p, int w, int h) { Ffmpeg(p, w, h, "rgb8", "-c:v gif"); }},
      {"24-bit BMP", "bmp", 5400, 3100, [](const std::string& p, int w, int h) { Ffmpeg(p, w, h, "bgr24", "-c:v bmp"); }},
      {"RLE8 BMP", "bmp", 6000, 4000, [](const std::string& p, int w, int h) { WriteFile(p, RleBmp(w, h, 8, RleIndex)); }},
      {"TIFF in strips stored from its bottom up", "tif", 5400, 3100,
       [](const std::string& p, int w, int h) {
         WriteFile(p, StripTiff(w, h, 3, 64, 4, [](int x, int y, int k) { return k == 0 ? x / 23 : k == 1 ? y / 13 : (x + y) / 37; }));
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp(std::string("large-view.") + c.ext);
    c.make(path, c.w, c.h);
    if (HasFatalFailure()) return;
    TReadRequest boxes;
    boxes.width = kViewW;
    boxes.height = kViewH;
    const std::unique_ptr<Surface> own = OwnPixels(path);
    ASSERT_NE(own, nullptr);
    const std::unique_ptr<Surface> reference = ReduceSurface(*own, boxes, false);
    TPicture shown;
    shown.LoadPreview(rtl::Utf8ToString(path), kViewW, kViewH, true);
    ASSERT_EQ(shown.Width(), c.w);
    TBitmap view(kViewW, kViewH);
    const std::uint64_t decoded = WorkCounters().pixelsDecoded;
    view.Canvas()->StretchDraw({0, 0, kViewW, kViewH}, shown.Graphic());
    const std::uint64_t paintDecoded = WorkCounters().pixelsDecoded - decoded;
    auto* preview = dynamic_cast<TPreviewImage*>(shown.Graphic());
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
    EXPECT_LE(paintDecoded, std::uint64_t(c.w) * std::uint64_t(c.h)) << "one decode for the paint";
    EXPECT_GT(paintDecoded, 0u) << "the paint is a read of the file";
    int worst = -1;
    const double lowest = LowestRowPsnr(*view.GetSurface(), *reference, &worst);
    EXPECT_GE(lowest, 20.0) << "row " << worst << " is not the picture's own";
    fs::remove(path);
  }
}

// Fitted into a view larger than itself both ways, a picture is read at
// its own size (a copy, whatever its layout holds beside the pixels while
// reducing) and stretched: every row is its own pixels as a blit
// stretches them, not a smaller read stretched further. An interlaced PNG
// (read whole for any part) beside its plain twin.
TEST(PreviewLargeView, AViewLargerThanThePictureShowsItsOwnPixelsStretched) {
  constexpr int kW = 3000, kH = 2000, kViewW = 3840, kViewH = 2160;
  const auto pixel = [](int x, int y) { return std::uint32_t(x / 7 % 2 ? 0xE0E0E0 : 0x202020) ^ std::uint32_t(y / 5 % 2 ? 0x0000C0 : 0); };
  for (bool interlaced : {true, false}) {
    SCOPED_TRACE(interlaced ? "interlaced PNG" : "PNG");
    const std::string path = Temp("larger.png");
    WriteFile(path, RgbPng(kW, kH, interlaced, pixel));
    const std::unique_ptr<Surface> own = OwnPixels(path);
    ASSERT_NE(own, nullptr);
    TBitmap ownBitmap;
    ownBitmap.TakeSurface(std::make_unique<Surface>(kW, kH, 32, true), pf32bit);
    std::vector<std::uint32_t> row(kW);
    for (int y = 0; y < kH; ++y) {
      own->ReadSpan(0, y, kW, row.data());
      ownBitmap.GetSurface()->Commit(0, y, kW, row.data());
    }
    TBitmap reference(kViewW, kViewH);
    StretchBlt(reference.Canvas()->Handle(), 0, 0, kViewW, kViewH, ownBitmap.Canvas()->Handle(), 0, 0, kW, kH, SRCCOPY);
    TPicture shown;
    shown.LoadPreview(rtl::Utf8ToString(path), kViewW, kViewH, true);
    TBitmap view(kViewW, kViewH);
    view.Canvas()->StretchDraw({0, 0, kViewW, kViewH}, shown.Graphic());
    int worst = -1;
    EXPECT_GE(LowestRowPsnr(*view.GetSurface(), *reference.GetSurface(), &worst), 40.0) << "row " << worst;
    fs::remove(path);
  }
}

}  // namespace
}  // namespace preview_large_view_test
}  // namespace gdi
