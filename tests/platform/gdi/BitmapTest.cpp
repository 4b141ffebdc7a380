/*
 * Checks that a bitmap's pixels mean the same whichever way they are reached: raw scan lines, the
 * canvas, the surface, or a BMP file. The tests write through one of these routes and read back
 * through another, so a slip in byte order, padding or row order shows as a wrong colour. Files
 * come from two sources: the bitmap's own save code for round trips, and MakeBmp for hand-built
 * bytes such as RLE data or damaged headers. Those bytes reach the reader through ReadBmp or
 * through a stream, and bad input must end in an exception.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/gdi/Bitmap.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/GdiTestUtil.h"

namespace gdi {
namespace {

// Surface pixels read as 0xAARRGGBB, the reverse channel order of the canvas's 0x00BBGGRR, so
// expected values here can't be copied from a Pixels() check.
std::uint32_t Px(TBitmap& b, int x, int y) { return b.GetSurface()->GetPixel(x, y); }

TEST(Bitmap, SizePixelFormatAndScanLines) {
  TBitmap b;
  EXPECT_TRUE(b.Empty());
  EXPECT_THROW(b.ScanLine(0), rtl::EInvalidGraphic);
  b.SetPixelFormat(pf24bit);
  b.SetSize(5, 3);
  ASSERT_FALSE(b.Empty());
  auto* row0 = static_cast<std::uint8_t*>(b.ScanLine(0));
  auto* row1 = static_cast<std::uint8_t*>(b.ScanLine(1));
  EXPECT_EQ(row1 - row0, 16);  // 15 bytes padded to 4
  // Bytes within a 24-bit row run blue, green, red, and pixel 1 starts at byte 3. So 0x11, 0x22,
  // 0x33 read as 0x112233 through the canvas and as 0x332211 through the surface.
  row1[3] = 0x11;              // pixel (1, 1), blue
  row1[4] = 0x22;
  row1[5] = 0x33;
  EXPECT_EQ(b.Canvas()->Pixels(1, 1), TColor(0x112233));  // framework colour 0x00BBGGRR
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clWhite);            // a new picture starts white
  EXPECT_THROW(b.ScanLine(3), rtl::EInvalidGraphic);
  b.SetSize(7, 2);  // keeps the overlap
  EXPECT_EQ(b.Canvas()->Pixels(1, 1), TColor(0x112233));
  b.SetPixelFormat(pf32bit);
  // The mask drops the alpha byte: a 24-bit source has none, so only the colour must survive the
  // change of depth.
  EXPECT_EQ(Px(b, 1, 1) & 0xFFFFFF, 0x332211u);
  // Seven pixels of 4 bytes make 28, already a multiple of 4, so no padding is added.
  EXPECT_EQ(static_cast<std::uint8_t*>(b.ScanLine(1)) - static_cast<std::uint8_t*>(b.ScanLine(0)), 28);
}

TEST(Bitmap, CanvasDrawsThroughPenBrushAndFont) {
  TBitmap b(10, 6);
  TCanvas* c = b.Canvas();
  c->Brush()->SetColor(clRed);
  c->FillRect(rtl::Rect(0, 0, 10, 6));
  c->Pen()->SetColor(clBlue);
  c->MoveTo(0, 2);
  c->LineTo(10, 2);
  EXPECT_EQ(c->Pixels(4, 2), clBlue);
  EXPECT_EQ(c->Pixels(4, 3), clRed);
  c->Brush()->SetStyle(bsClear);
  c->Pen()->SetColor(clLime);
  c->Rectangle(1, 1, 4, 5);
  EXPECT_EQ(c->Pixels(1, 1), clLime);
  // The point (2, 3) lies inside the outline and below the blue line at row 2, so red here can
  // only be the original fill.
  EXPECT_EQ(c->Pixels(2, 3), clRed);  // a clear brush leaves the inside
  EXPECT_GT(c->TextWidth(u"abc"), 0);
  EXPECT_EQ(c->TextHeight(u"abc"), c->TextHeight(u"视频"));
  // A font changed after the canvas selected it is taken up by the next call.
  const rtl::TSize small = c->TextExtent(u"abc");
  c->Font()->SetSize(c->Font()->Size() * 2);
  EXPECT_GT(c->TextWidth(u"abc"), small.cx);
  EXPECT_GT(c->TextHeight(u"abc"), small.cy);
  EXPECT_EQ(c->ClipRect(), rtl::Rect(0, 0, 10, 6));
  int changes = 0;
  // Attached after the earlier drawing, so the count starts at zero and covers the single TextOut.
  // The sender must be the bitmap, although the canvas did the drawing.
  b.OnChange = [&](rtl::TObject* sender) {
    EXPECT_EQ(sender, &b);
    ++changes;
  };
  c->TextOut(0, 0, u"x");
  EXPECT_EQ(changes, 1);
}

TEST(Bitmap, TransparentDrawSkipsTheAutomaticColour) {
  TBitmap glyph(3, 2);
  glyph.Canvas()->Brush()->SetColor(clFuchsia);
  glyph.Canvas()->FillRect(rtl::Rect(0, 0, 3, 2));
  glyph.Canvas()->SetPixels(1, 0, clNavy);
  glyph.SetTransparent(true);
  EXPECT_EQ(glyph.TransparentColor(), clFuchsia);  // bottom-left pixel
  TBitmap dst(3, 2);
  // The fuchsia pixels are skipped, so (0, 0) keeps the white of a new bitmap while the navy one
  // is copied.
  dst.Canvas()->Draw(0, 0, &glyph);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clWhite);
  EXPECT_EQ(dst.Canvas()->Pixels(1, 0), clNavy);
  // Naming a colour switches the mode to tmFixed and replaces the bottom-left rule. Fuchsia is
  // then an ordinary colour, so the next draw turns (0, 0) from white to fuchsia.
  glyph.SetTransparentColor(clNavy);  // fixed colour
  EXPECT_EQ(glyph.TransparentMode(), tmFixed);
  dst.Canvas()->StretchDraw(rtl::Rect(0, 0, 3, 2), &glyph);
  EXPECT_EQ(dst.Canvas()->Pixels(1, 0), clNavy);
  EXPECT_EQ(dst.Canvas()->Pixels(0, 0), clFuchsia);
}

TEST(Bitmap, AssignCopiesPixelsAndIsIndependent) {
  TBitmap a(4, 4);
  a.SetPixelFormat(pf32bit);
  a.GetSurface()->SetPixel(2, 2, 0x80102030);
  TBitmap b;
  b.Assign(&a);
  EXPECT_EQ(b.PixelFormat(), pf32bit);
  EXPECT_EQ(Px(b, 2, 2), 0x80102030u);
  // Overwriting the source after the copy shows that the two bitmaps no longer share pixels.
  a.GetSurface()->SetPixel(2, 2, 0);
  EXPECT_EQ(Px(b, 2, 2), 0x80102030u);
  TCanvas notAGraphic;
  // A canvas is a valid object but not a picture, so it is refused with a conversion error; a null
  // source, by contrast, empties the bitmap.
  EXPECT_THROW(b.Assign(&notAGraphic), rtl::EConvertError);
  b.Assign(nullptr);
  EXPECT_TRUE(b.Empty());
}

class BmpFiles : public ::testing::TestWithParam<TPixelFormat> {};

TEST_P(BmpFiles, RoundTripKeepsEveryPixelAndDepth) {
  TBitmap src;
  src.SetPixelFormat(GetParam());
  src.SetSize(13, 5);  // odd width exercises row padding
  Surface& s = *src.GetSurface();
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) {
      // The factors keep each channel within its byte: red reaches 12 * 19 = 228, green 4 * 50 =
      // 200 and blue 15.
      const std::uint32_t v = 0xFF000000u | std::uint32_t(x * 19) << 16 | std::uint32_t(y * 50) << 8 | (x ^ y);
      // Only the 32-bit case gets a varying alpha (0 to 84), so a writer that forced it to opaque
      // would fail. The lower depths may change the colour on storing, which is why the final loop
      // compares with what the source holds and not with v.
      s.SetPixel(x, y, GetParam() == pf32bit ? (v & 0x00FFFFFF) | std::uint32_t(x * 7) << 24 : v);
    }
  rtl::TMemoryStream m;
  src.SaveToStream(&m);
  m.SetPosition(0);
  TBitmap back;
  back.LoadFromStream(&m);
  EXPECT_EQ(m.Position(), m.Size());
  EXPECT_EQ(back.PixelFormat(), GetParam());
  // Two pictures one after the other in one stream.
  const rtl::Int64 one = m.Size();
  // The load left the position at the end, so this save appends. Reading the second picture from
  // there works only if offsets are taken from the picture's start and not from the stream's.
  src.SaveToStream(&m);
  m.SetPosition(one);
  TBitmap second;
  second.LoadFromStream(&m);
  EXPECT_EQ(m.Position(), 2 * one);
  EXPECT_EQ(second.Width(), 13);
  ASSERT_EQ(back.Width(), 13);
  ASSERT_EQ(back.Height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) ASSERT_EQ(Px(back, x, y), s.GetPixel(x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpFiles, ::testing::Values(pf1bit, pf4bit, pf8bit, pf24bit, pf32bit));

// A minimal BMP: file header, 40-byte info header, optional palette, pixels.
std::vector<std::uint8_t> MakeBmp(int w, int h, int bpp, std::uint32_t compression,
                                  const std::vector<std::uint8_t>& palette, const std::vector<std::uint8_t>& pixels) {
  // 14 bytes of file header and 40 of info header. Fields not set below, such as the palette count
  // at 46, stay zero.
  std::vector<std::uint8_t> f(54);
  // Stores the low n bytes of v, lowest first, as BMP fields are little-endian.
  auto put = [&](int at, std::uint32_t v, int n) {
    for (int k = 0; k < n; ++k) f[at + k] = std::uint8_t(v >> (8 * k));
  };
  f[0] = 'B';
  f[1] = 'M';
  put(10, std::uint32_t(54 + palette.size()), 4);
  put(14, 40, 4);
  put(18, std::uint32_t(w), 4);
  put(22, std::uint32_t(h), 4);
  put(26, 1, 2);
  put(28, std::uint32_t(bpp), 2);
  put(30, compression, 4);
  f.insert(f.end(), palette.begin(), palette.end());
  f.insert(f.end(), pixels.begin(), pixels.end());
  // Written last because the total size is known only once the palette and pixels are in.
  put(2, std::uint32_t(f.size()), 4);
  return f;
}

TEST(BmpReader, ReadsRle8And16BitFiles) {
  std::vector<std::uint8_t> pal(256 * 4, 0);
  // Palette entries are four bytes, blue, green, red and a spare, so offset 2 is red and offset 1
  // green.
  pal[4 * 1 + 2] = 255;  // index 1 red
  pal[4 * 2 + 1] = 255;  // index 2 green
  // Bottom row: 3 x index 1, then absolute run {2, 1, 2}; end of line; top row: delta 1 then 2 x index 2.
  const std::vector<std::uint8_t> rle = {3, 1, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1};
  TBitmap b;
  const auto file = MakeBmp(6, 2, 8, BI_RLE8, pal, rle);
  ReadBmp(file.data(), file.size(), b);
  EXPECT_EQ(b.PixelFormat(), pf8bit);
  const std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, black = 0xFF000000;
  // Listed top row first, though the stream starts with the bottom one. The absolute run has three
  // indices and a zero pad byte to keep it even. Pixels the stream skips show index 0, black.
  const std::uint32_t want[2][6] = {{black, green, green, black, black, black}, {red, red, red, green, red, green}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(b, x, y), want[y][x]) << x << "," << y;
  // 16-bit 5-5-5: pure red and white.
  const std::vector<std::uint8_t> px16 = {0x00, 0x7C, 0xFF, 0x7F};
  // The words are 0x7C00, red at its full 31, and 0x7FFF, all three channels full; 31 must scale
  // to 255. Two pixels fill 4 bytes, so the row needs no padding.
  const auto f16 = MakeBmp(2, 1, 16, BI_RGB, {}, px16);
  ReadBmp(f16.data(), f16.size(), b);
  EXPECT_EQ(Px(b, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Px(b, 1, 0), 0xFFFFFFFFu);
}

// Runs and moves past the right edge are dropped, however far they reach:
// 2^31 pixels of runs, or of moves, on one line (about 17 or 34 MB of file)
// must not wrap the column back onto the picture, nor overflow it (which
// the sanitizer build reports).
TEST(BmpReader, RleRunsFarPastTheRightEdgeAreDropped) {
  std::vector<std::uint8_t> pal(256 * 4, 0);
  pal[4 * 1 + 2] = 255;  // index 1 red
  for (const bool moves : {false, true}) {
    SCOPED_TRACE(moves ? "moves" : "runs");
    const std::vector<std::uint8_t> step =
        moves ? std::vector<std::uint8_t>{0, 2, 255, 0} : std::vector<std::uint8_t>{255, 1};
    // 2^31 / 255 + 2 gives 8421506 steps, which advance 2147484030 pixels, just past 2^31.
    std::vector<std::uint8_t> rle(step.size() * ((std::size_t(1) << 31) / 255 + 2));
    std::memcpy(rle.data(), step.data(), step.size());
    // Each pass copies the filled part behind itself, doubling it; the minimum trims the last pass
    // to the buffer's end.
    for (std::size_t done = step.size(); done < rle.size(); done *= 2)  // the step, again and again
      std::memcpy(rle.data() + done, rle.data(), std::min(done, rle.size() - done));
    rle.insert(rle.end(), {0, 2, 255, 0});      // and a move right
    rle.insert(rle.end(), {0, 0, 2, 1, 0, 1});  // next line: two red pixels; end of picture
    TBitmap b;
    const auto file = MakeBmp(4, 2, 8, BI_RLE8, pal, rle);
    ReadBmp(file.data(), file.size(), b);
    // The runs paint the four visible pixels red before leaving the picture, whereas the moves
    // paint nothing and leave index 0.
    const std::uint32_t red = 0xFFFF0000, black = 0xFF000000, bottom = moves ? black : red;
    const std::uint32_t want[2][4] = {{red, red, black, black}, {bottom, bottom, bottom, bottom}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(b, x, y), want[y][x]) << x << "," << y;
  }
}

TEST(BmpReader, CorruptFilesRaiseInvalidGraphicAndLeaveTheBitmap) {
  // Two 24-bit pixels take 6 bytes, padded to 8, so two rows need 16.
  const std::vector<std::uint8_t> good = MakeBmp(2, 2, 24, BI_RGB, {}, std::vector<std::uint8_t>(16, 0x40));
  struct Case {
    const char* name;
    // Lambdas without captures convert to a plain function pointer. Each one damages its own copy
    // of the good file, mostly in a single header byte: f[11] = 0x10, for instance, moves the data
    // offset from 54 to 4150.
    void (*spoil)(std::vector<std::uint8_t>&);
  };
  const Case cases[] = {
      {"signature", [](auto& f) { f[0] = 'X'; }},
      {"truncated pixels", [](auto& f) { f.resize(f.size() - 5); }},
      {"header only", [](auto& f) { f.resize(20); }},
      {"zero width", [](auto& f) { f[18] = 0; }},
      {"huge size", [](auto& f) { f[21] = 0x7F; f[25] = 0x7F; }},
      {"negative width", [](auto& f) { f[21] = 0xFF; }},
      {"bad depth", [](auto& f) { f[28] = 7; }},
      {"bad planes", [](auto& f) { f[26] = 3; }},
      {"header size past end", [](auto& f) { f[15] = 0x10; }},
      {"data offset past end", [](auto& f) { f[11] = 0x10; }},
      {"rle with wrong depth", [](auto& f) { f[30] = 1; }},
      {"unknown compression", [](auto& f) { f[30] = 9; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> f = good;
    c.spoil(f);
    // Sized 3 x 3, unlike the file's 2 x 2, so an unchanged width shows that the failed load did
    // not replace the picture.
    TBitmap b(3, 3);
    rtl::TMemoryStream m;
    m.WriteBuffer(f.data(), rtl::Int64(f.size()));
    m.SetPosition(0);
    EXPECT_THROW(b.LoadFromStream(&m), rtl::EInvalidGraphic);
    EXPECT_EQ(b.Width(), 3);
  }
  // A palette that claims more colours than the depth allows.
  std::vector<std::uint8_t> pal = MakeBmp(2, 1, 1, BI_RGB, std::vector<std::uint8_t>(8, 0), {0, 0, 0, 0});
  // Byte 46 starts the palette count; 200 is far beyond the two colours one bit can select.
  pal[46] = 200;
  TBitmap b;
  EXPECT_THROW(ReadBmp(pal.data(), pal.size(), b), rtl::EInvalidGraphic);
  // An RLE stream that runs off the end.
  std::vector<std::uint8_t> rle = MakeBmp(4, 4, 8, BI_RLE8, std::vector<std::uint8_t>(1024, 0), {0, 200, 1});
  // The bytes 0, 200 announce 200 literal indices, but only one follows.
  EXPECT_THROW(ReadBmp(rle.data(), rle.size(), b), rtl::EInvalidGraphic);
}

TEST(BmpReader, BitmapResourcesByName) {
  TBitmap a(2, 2);
  a.Canvas()->SetPixels(0, 0, clRed);
  rtl::TMemoryStream m;
  a.SaveToStream(&m);
  const auto* p = static_cast<const std::uint8_t*>(m.Memory());
  RegisterBitmapResource(u"BS_HTB", {p, p + m.Size()});
  TBitmap b;
  // Registered in capitals and requested in small letters: the lookup ignores case.
  b.LoadFromResourceName(0, u"bs_htb");
  EXPECT_EQ(b.Canvas()->Pixels(0, 0), clRed);
  EXPECT_THROW(b.LoadFromResourceName(0, u"BS_NONE"), EResNotFound);
}

TEST(BmpReader, FilesOnDiskThroughTheGraphicBase) {
  char tmpl[] = "/tmp/gdi_bmpXXXXXX";
  // mkdtemp fills in the X's in place, so the template must be a writable array. The Chinese file
  // name also tests the conversion of paths to UTF-8.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const rtl::String path = rtl::Utf8ToString(std::string(tmpl) + "/快照_1.bmp");
  TBitmap a(3, 3);
  a.Canvas()->SetPixels(1, 1, clRed);
  a.SaveToFile(path);
  TBitmap b;
  b.LoadFromFile(path);
  EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
  EXPECT_THROW(b.LoadFromFile(path + u".missing"), rtl::EFOpenError);
  // The file goes first, since rmdir removes only an empty directory.
  std::remove((std::string(tmpl) + "/快照_1.bmp").c_str());
  rmdir(tmpl);
}

}  // namespace
}  // namespace gdi
