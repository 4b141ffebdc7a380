// Metafiles of full-page scans, as a scanner's software writes a document:
// records of large RLE bitmaps (A4 at 600 dpi) laid side by side on a page.
// Each paint shows them, on every path a file is opened by, pixel for pixel
// as the bitmaps decoded whole and stretched into their places.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace metafile_scans_test {
namespace {

using namespace fixtures;

// Scan k decoded: an 8-bit bitmap of its palette.
std::unique_ptr<TBitmap> Decoded(int k) {
  auto s = std::make_unique<Surface>(kPageScanW, kPageScanH, 8, true);
  for (int c = 0; c < 4; ++c) s->Palette()[std::size_t(c)] = kPageScanPalette[c];
  for (int y = 0; y < kPageScanH; ++y) {
    const std::vector<std::uint8_t> row = PageScanRow(k, y);
    std::copy(row.begin(), row.end(), s->Row(y));
  }
  auto b = std::make_unique<TBitmap>();
  b->TakeSurface(std::move(s), pf8bit);
  return b;
}

// 8 and 12 distinct scans (RLE8 and RLE4 in turn) on one page, opened as
// each caller opens a file: whole, as a fitted preview, at natural size,
// and read beside the window then made into a picture. Each paint is the
// page drawn from the scans decoded whole, one at a time.
TEST(MetafileScans, PagesOfFullPageScansAreShownOnEveryPath) {
  struct TPath {
    const char* what;
    int w, h;
    std::function<void(TPicture&, const std::string&)> open;
  };
  const TPath paths[] = {
      {"opened whole, drawn at 1600 x 1000", 1600, 1000,
       [](TPicture& p, const std::string& f) { p.LoadFromFile(rtl::Utf8ToString(f)); }},
      {"fitted preview of 800 x 800", 800, 800,
       [](TPicture& p, const std::string& f) { p.LoadPreview(rtl::Utf8ToString(f), 800, 800, true); }},
      {"preview at natural size", 794, 1123,
       [](TPicture& p, const std::string& f) { p.LoadPreview(rtl::Utf8ToString(f), 600, 400, false); }},
      {"read beside the window, fitted into 190 x 190", 190, 190,
       [](TPicture& p, const std::string& f) {
         const rtl::String name = rtl::Utf8ToString(f);
         p.LoadPreviewData(name, TPicture::ReadPreviewFile(name), 190, 190, true);
       }},
  };
  const std::string path = Temp("scans.emf");
  for (const int scans : {8, 12}) {
    SCOPED_TRACE(std::to_string(scans) + " scans");
    const int across = 4, down = scans / across;
    const Bytes file = PageScansEmf(scans);
    WriteFile(path, file);
    // What each path's view shows: each scan decoded whole and stretched
    // into its cell (the page's millimetres in the view's pixels).
    std::vector<std::unique_ptr<TBitmap>> expected;
    for (const TPath& p : paths) expected.push_back(std::make_unique<TBitmap>(p.w, p.h));
    for (int k = 0; k < scans; ++k) {
      const std::unique_ptr<TBitmap> scan = Decoded(k);
      const int cw = 210 / across, ch = 297 / down, dx = k % across * cw, dy = k / across * ch;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const double kx = paths[i].w / 210.0, ky = paths[i].h / 297.0;
        const int L = int(std::lround(dx * kx)), T = int(std::lround(dy * ky)), R = int(std::lround((dx + cw) * kx)),
                  B = int(std::lround((dy + ch) * ky));
        StretchBlt(expected[i]->Canvas()->Handle(), L, T, R - L, B - T, scan->Canvas()->Handle(), 0, 0, kPageScanW, kPageScanH,
                   SRCCOPY);
      }
    }
    for (std::size_t i = 0; i < std::size(paths); ++i) {
      const TPath& p = paths[i];
      SCOPED_TRACE(p.what);
      TPicture picture;
      try {
        p.open(picture, path);
      } catch (const rtl::EInvalidGraphic& e) {
        ADD_FAILURE() << rtl::StringToUtf8(e.Message());
        continue;
      }
      ASSERT_TRUE(dynamic_cast<TMetafile*>(picture.Graphic()));
      for (int paint = 0; paint < 2; ++paint) {
        TBitmap view(p.w, p.h);
        view.Canvas()->StretchDraw({0, 0, p.w, p.h}, picture.Graphic());
        const Surface &got = *view.GetSurface(), &want = *expected[i]->GetSurface();
        int differ = 0, ink = 0;
        for (int y = 0; y < p.h; ++y)
          for (int x = 0; x < p.w; ++x) {
            differ += (got.GetPixel(x, y) & 0xFFFFFF) != (want.GetPixel(x, y) & 0xFFFFFF);
            ink += (want.GetPixel(x, y) & 0xFFFFFF) == kPageScanPalette[1];
          }
        EXPECT_EQ(differ, 0) << "paint " << paint;
        EXPECT_GT(ink, p.w * p.h / 50) << "the scans' words show";
      }
    }
  }
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace metafile_scans_test
}  // namespace gdi
