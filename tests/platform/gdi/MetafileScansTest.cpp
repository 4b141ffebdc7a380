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

constexpr int kScanW = 5000, kScanH = 7000;
// Palette: paper, ink, and two greys at the words' edges.
const std::uint32_t kPalette[4] = {0xFFFFFF, 0x101010, 0x808080, 0xC0C0C0};

// The runs of ink of row y of scan k: lines of words of lengths that differ
// from scan to scan, and a mark as long as the page's number at its foot.
// Each word starts with four pixels of edge greys.
struct TSpan {
  int x, len;
};
std::vector<TSpan> InkOf(int k, int y) {
  std::vector<TSpan> spans;
  if (y >= 6800 && y < 6850) {
    spans.push_back({300, 200 * (k + 1)});
    return spans;
  }
  const int line = (y - 300) / 100;
  if (y < 300 || y >= 6700 || (y - 300) % 100 >= 20) return spans;
  for (int x = 300, w = 0; x < 4700; ++w) {
    const int len = 60 + (line * 7 + w * 13 + k * 31) % 80;
    spans.push_back({x, std::min(len, kScanW - x)});
    x += len + 40;
  }
  return spans;
}
// Palette indices of row y of scan k.
std::vector<std::uint8_t> RowOf(int k, int y) {
  std::vector<std::uint8_t> row(kScanW, 0);
  for (const TSpan& s : InkOf(k, y))
    for (int i = 0; i < s.len; ++i) row[std::size_t(s.x + i)] = i < 4 ? (i == 0 || i == 3 ? 2 : 3) : 1;
  return row;
}

// The body of scan k: RLE8, or RLE4 (`bpp` 4), runs of up to 254 pixels and
// a literal run for each word's edge.
Bytes RleBody(int k, int bpp) {
  TWriter b;
  const auto run = [&](int n, int idx) {
    while (n > 0) {
      const int m = std::min(n, 254);
      b.u8(unsigned(m)).u8(bpp == 8 ? unsigned(idx) : unsigned(idx << 4 | idx));
      n -= m;
    }
  };
  for (int y = kScanH - 1; y >= 0; --y) {
    int x = 0;
    for (const TSpan& s : InkOf(k, y)) {
      run(s.x - x, 0);
      if (s.len >= 4) {
        b.u8(0).u8(4);
        if (bpp == 8) b.u8(2).u8(3).u8(3).u8(2);
        else b.u8(0x23).u8(0x32);
        run(s.len - 4, 1);
      } else {
        run(s.len, 1);
      }
      x = s.x + s.len;
    }
    run(kScanW - x, 0);
    b.u8(0).u8(0);
  }
  b.u8(0).u8(1);
  return b.b;
}
// Scan k decoded: an 8-bit bitmap of its palette.
std::unique_ptr<TBitmap> Decoded(int k) {
  auto s = std::make_unique<Surface>(kScanW, kScanH, 8, true);
  for (int c = 0; c < 4; ++c) s->Palette()[std::size_t(c)] = kPalette[c];
  for (int y = 0; y < kScanH; ++y) {
    const std::vector<std::uint8_t> row = RowOf(k, y);
    std::copy(row.begin(), row.end(), s->Row(y));
  }
  auto b = std::make_unique<TBitmap>();
  b->TakeSurface(std::move(s), pf8bit);
  return b;
}

// An A4 page (210 x 297 mm on a 1 px/mm reference device: 794 x 1123 at 96
// dpi) whose records each draw one bitmap stretched into its cell of a grid
// `across` cells wide.
struct TPage {
  TWriter body;
  int records = 0;
  void Scan(int cell, int across, int down, int bpp, std::uint32_t compression, const Bytes& bits) {
    const int cw = 210 / across, ch = 297 / down, dx = cell % across * cw, dy = cell / across * ch;
    const std::uint32_t bmiSize = 40 + 16;
    TWriter r;
    r.i32(dx).i32(dy).i32(dx + cw - 1).i32(dy + ch - 1);
    r.i32(dx).i32(dy).i32(0).i32(0).i32(kScanW).i32(kScanH);
    r.u32(80).u32(bmiSize).u32(80 + bmiSize).u32(std::uint32_t(bits.size()));
    r.u32(0).u32(0x00CC0020).i32(cw).i32(ch);
    r.u32(40).i32(kScanW).i32(kScanH).u16(1).u16(unsigned(bpp)).u32(compression).u32(std::uint32_t(bits.size()));
    r.u32(0).u32(0).u32(4).u32(0);
    for (std::uint32_t c : kPalette) r.u32(c);
    r.raw(bits);
    while (r.b.size() % 4) r.u8(0);
    body.u32(81).u32(std::uint32_t(8 + r.b.size())).raw(r.b);
    ++records;
  }
  Bytes Build() {
    body.u32(14).u32(20).u32(0).u32(16).u32(20);  // EMR_EOF
    TWriter f;
    f.u32(1).u32(88).i32(0).i32(0).i32(209).i32(296);
    f.i32(0).i32(0).i32(21000).i32(29700);
    f.u32(0x464D4520).u32(0x10000).u32(std::uint32_t(88 + body.b.size())).u32(std::uint32_t(records + 2));
    f.u16(1).u16(0).u32(0).u32(0).u32(0);
    f.i32(100).i32(100).i32(100).i32(100);
    f.raw(body.b);
    return f.b;
  }
};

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
    TPage page;
    for (int k = 0; k < scans; ++k) page.Scan(k, across, down, k % 2 ? 4 : 8, k % 2 ? 2 : 1, RleBody(k, k % 2 ? 4 : 8));
    const Bytes file = page.Build();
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
        StretchBlt(expected[i]->Canvas()->Handle(), L, T, R - L, B - T, scan->Canvas()->Handle(), 0, 0, kScanW, kScanH,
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
            ink += (want.GetPixel(x, y) & 0xFFFFFF) == kPalette[1];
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
