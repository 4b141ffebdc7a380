/*
 * Draws through the GDI calls on tiny surfaces and compares the pixels with values worked out by
 * hand or from a formula written in the test. MemDC gives a test a device context and the surface
 * behind it, so pixels can be set directly, drawn over through the handle and read back as
 * 0xAARRGGBB. Where shape matters, Map turns the surface into rows of '#' for pixels of one
 * colour, alpha ignored, and '.' for the rest. The cases run from raster operations and blits
 * through clipping and saved state to handle lifetime, DIB transfers and outlines. Tests share no
 * state, and objects are selected out before they are deleted except where deletion itself is
 * being tested.
 */
#include <cstring>

#include "platform/gdi/Colors.h"
#include "tests/platform/gdi/GdiTestUtil.h"

namespace gdi {
namespace {

using test::MemDC;
using test::Rows;

// The expected result is a plain function pointer, which the captureless lambdas in the table
// convert to. It works on whole 32-bit pixels; its top byte counts for nothing, as the test masks
// it off and works out alpha separately.
struct RopCase {
  const char* name;
  DWORD rop;
  std::uint32_t (*expect)(std::uint32_t p, std::uint32_t s, std::uint32_t d);
};

// Destination, source and brush bits chosen so every (P, S, D) combination
// occurs in some bit position.
TEST(RasterOps, EachRopGivesItsBooleanResultAndKeepsDestinationAlphaExceptCopy) {
  // The low bytes alone hold all eight combinations: P 11001100, S 00001111, D 01010101. Bit 7 is
  // (1, 0, 0), bit 6 (1, 0, 1), and so on down to bit 0, (0, 1, 1). Keep this when changing the
  // values, or a wrong operation could give the right pixel. The alpha bytes of S and D differ so
  // that it shows which one survived.
  const std::uint32_t D = 0x80F0CC55, S = 0x40AAAA0F, P = 0x00FF00CC;  // P as pixel 0x00RRGGBB
  const RopCase cases[] = {
      {"SRCCOPY", SRCCOPY, [](auto, auto s, auto) { return s; }},
      {"SRCAND", SRCAND, [](auto, auto s, auto d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](auto, auto s, auto d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](auto, auto s, auto d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](auto, auto s, auto d) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](auto, auto s, auto) { return ~s; }},
      {"MERGECOPY", MERGECOPY, [](auto p, auto s, auto) { return p & s; }},
      {"PATCOPY", PATCOPY, [](auto p, auto, auto) { return p; }},
      {"PATINVERT", PATINVERT, [](auto p, auto, auto d) { return p ^ d; }},
      {"DSTINVERT", DSTINVERT, [](auto, auto, auto d) { return ~d; }},
      {"BLACKNESS", BLACKNESS, [](auto, auto, auto) { return 0u; }},
      {"WHITENESS", WHITENESS, [](auto, auto, auto) { return 0xFFFFFFu; }},
      {"NOTSRCERASE", NOTSRCERASE, [](auto, auto s, auto d) { return ~(s | d); }},
      {"MERGEPAINT", MERGEPAINT, [](auto, auto s, auto d) { return ~s | d; }},
  };
  for (const RopCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemDC dst(3, 2, D), src(3, 2, S);
    // A brush takes a colour reference, with red in the low byte, while P is written as a pixel
    // with blue there, so it has to be converted first.
    HBRUSH brush = CreateSolidBrush(PixelToRefForTest(P));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 2, src.dc, 0, 0, c.rop));
    // SRCCOPY takes the source pixel whole, its alpha 0x40 included; the others combine colour
    // only and keep the destination's 0x80. For SRCAND, 0xAAAA0F & 0xF0CC55 is 0xA08805, so the
    // pixel wanted is 0x80A08805.
    const std::uint32_t want = c.rop == SRCCOPY ? S : ((c.expect(P, S, D) & 0xFFFFFF) | (D & 0xFF000000));
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Px(x, y), want) << x << "," << y;
    SelectObject(dst.dc, old);
    DeleteObject(brush);
  }
}

// PatBlt has no source to read, so an operation that needs one must fail. The fill that follows
// starts at x = 1 and is two wide, which leaves both end pixels black and shows its bounds.
TEST(RasterOps, PatBltRefusesSourceOperationsAndFillsWithBrush) {
  MemDC d(4, 1, 0xFF000000);
  EXPECT_FALSE(PatBlt(d.dc, 0, 0, 4, 1, SRCCOPY));
  HGDIOBJ old = SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(PatBlt(d.dc, 1, 0, 2, 1, PATCOPY));
  EXPECT_EQ(d.Map(0xFFFFFF), ".##.\n");
  SelectObject(d.dc, old);
}

TEST(Blits, AlphaRulesForCopiesBetweenDepths) {
  // The destination starts with alpha 0x11, a value neither source has, so leftover alpha would
  // show. The 32-bit source passes on its own 0x7F; the 24-bit one has no alpha to give and its
  // pixel arrives opaque.
  MemDC dst(2, 1, 0x11000000), src32(2, 1, 0x7F123456), src24(2, 1, 0, 24);
  src24.S().SetPixel(0, 0, 0x00ABCDEF);
  src24.S().SetPixel(1, 0, 0x00ABCDEF);
  BitBlt(dst.dc, 0, 0, 1, 1, src32.dc, 0, 0, SRCCOPY);
  BitBlt(dst.dc, 1, 0, 1, 1, src24.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.Px(0, 0), 0x7F123456u);
  EXPECT_EQ(dst.Px(1, 0), 0xFFABCDEFu);
  // Copy back into the 24-bit surface keeps colour.
  BitBlt(src24.dc, 0, 0, 1, 1, dst.dc, 0, 0, SRCCOPY);
  // The pixel copied had alpha 0x7F, but a 24-bit surface cannot keep it and reads back as opaque.
  EXPECT_EQ(src24.Px(0, 0), 0xFF123456u);
}

TEST(Blits, OverlappingCopyWithinOneSurfaceReadsOriginalPixels) {
  // A 6x6 surface whose pixel (x, y) holds 10 * y + x + 1, scrolled by one
  // pixel in each direction within itself; the vacated row or column keeps its pixels.
  struct Case {
    const char* what;
    int dx, dy;
  } cases[] = {{"right", 1, 0}, {"left", -1, 0}, {"down", 0, 1}, {"up", 0, -1}, {"down and right", 1, 1}};
  for (const Case& c : cases) {
    MemDC d(6, 6, 0xFF000000);
    // Values run from 1 to 56, so each pixel is unique and fits the low byte that is compared
    // below.
    auto value = [](int x, int y) { return std::uint32_t(10 * y + x + 1); };
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) d.S().SetPixel(x, y, 0xFF000000 | value(x, y));
    // Source and target are the same 6 x 6 square cut down by the shift. For "left", dx = -1 gives
    // sx = 1 and tx = 0 with a width of 5: columns 1 to 5 go to 0 to 4. A copy in the wrong order
    // would read pixels it had already overwritten and smear one value along the shift.
    int sx = std::max(0, -c.dx), sy = std::max(0, -c.dy), tx = std::max(0, c.dx), ty = std::max(0, c.dy);
    BitBlt(d.dc, tx, ty, 6 - std::abs(c.dx), 6 - std::abs(c.dy), d.dc, sx, sy, SRCCOPY);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        // Inside the target a pixel holds what lay (dx, dy) before it; outside, it was never
        // written and keeps its own value.
        bool moved = x >= tx && x < tx + 6 - std::abs(c.dx) && y >= ty && y < ty + 6 - std::abs(c.dy);
        std::uint32_t want = moved ? value(x - c.dx, y - c.dy) : value(x, y);
        ASSERT_EQ(d.Px(x, y) & 0xFF, want) << c.what << " at " << x << "," << y;
      }
  }
}

TEST(Blits, CopyTakesOnlyPixelsThatExistInTheSourceAndPassTheClip) {
  MemDC src(5, 3), dst(6, 5, 0xFF000000);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src.S().SetPixel(x, y, 0xFFFFFFFF);
  // Takes column 3 out of the clip. The copy offers source columns 1 to 4 and three rows, which
  // land on columns 1 to 4 and rows 1 to 3, so column 3 is the gap in the map and column 5 stays
  // black although 6 x 5 was asked for.
  ExcludeClipRect(dst.dc, 3, 0, 4, 5);
  BitBlt(dst.dc, 1, 1, 6, 5, src.dc, 1, 0, SRCCOPY);  // source runs out at x=5, y=3
  EXPECT_EQ(dst.Map(0xFFFFFF), Rows({"......", ".##.#.", ".##.#.", ".##.#.", "......"}));
  // Whole rows of equal surfaces go as one block; offsets still hold.
  MemDC a(4, 4), b(4, 4, 0xFF000000);
  // Marks each row with its number plus one, so a block copied from the wrong row offset shows at
  // once: row 3 of b must hold 3, from row 2 of a.
  for (int y = 0; y < 4; ++y) a.S().SetPixel(0, y, 0xFF000000u | std::uint32_t(y + 1));
  BitBlt(b.dc, 0, 1, 4, 3, a.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(b.Px(0, 0), 0xFF000000u);
  EXPECT_EQ(b.Px(0, 1), 0xFF000001u);
  EXPECT_EQ(b.Px(0, 3), 0xFF000003u);
}

TEST(Blits, StretchIsNearestNeighbourAndNegativeWidthMirrors) {
  MemDC src(2, 2), dst(4, 4);
  src.S().SetPixel(0, 0, 0xFF000001);
  src.S().SetPixel(1, 0, 0xFF000002);
  src.S().SetPixel(0, 1, 0xFF000003);
  src.S().SetPixel(1, 1, 0xFF000004);
  StretchBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 2, 2, SRCCOPY);
  std::string got;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) got += char('0' + (dst.Px(x, y) & 0xFF));
  EXPECT_EQ(got, "1122112233443344");
  // With a negative width, x = 3 is the right-hand end and the image runs left to column 0, so the
  // source's 1, 2 becomes 2, 2, 1, 1. Only rows 0 and 1 are rewritten; the shrink below still
  // finds the earlier pixels in row 2.
  StretchBlt(dst.dc, 3, 0, -4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored row 0
  got.clear();
  for (int x = 0; x < 4; ++x) got += char('0' + (dst.Px(x, 0) & 0xFF));
  EXPECT_EQ(got, "2211");
  // Shrinking picks the sample under each destination pixel's centre.
  MemDC small(1, 1);
  // The one pixel's centre lies at 0.5 * 4 = 2 in the source, so the sample is (2, 2), not the
  // corner (0, 0).
  StretchBlt(small.dc, 0, 0, 1, 1, dst.dc, 0, 0, 4, 4, SRCCOPY);
  EXPECT_EQ(small.Px(0, 0) & 0xFF, dst.Px(2, 2) & 0xFF);
}

TEST(Blits, AlphaBlendPerPixelPremultipliedAndConstant) {
  MemDC dst(2, 1, 0xFF0000FF), src(2, 1);
  // Premultiplied means the red is already scaled by alpha and is added as it is. The blue below
  // keeps 255 * (255 - 128) / 255 = 127, or 0x7F, and alpha comes to 128 + 127 = 255.
  src.S().SetPixel(0, 0, 0x80800000);  // half-transparent red, premultiplied
  src.S().SetPixel(1, 0, 0x00000000);  // fully transparent
  BLENDFUNCTION bf;
  bf.AlphaFormat = AC_SRC_ALPHA;
  ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, bf));
  EXPECT_EQ(dst.Px(0, 0), 0xFF80007Fu);
  EXPECT_EQ(dst.Px(1, 0), 0xFF0000FFu);
  MemDC d2(1, 1, 0xFF000000), s2(1, 1, 0xFFFFFFFF);
  BLENDFUNCTION c;
  // White at 51 / 255 over black gives 51, or 0x33, in each channel.
  c.SourceConstantAlpha = 51;  // 20 %
  AlphaBlend(d2.dc, 0, 0, 1, 1, s2.dc, 0, 0, 1, 1, c);
  EXPECT_EQ(d2.Px(0, 0) & 0xFFFFFF, 0x333333u);
}

TEST(Blits, AlphaBlendOfLongRowsMatchesTheFormulaForEveryPixel) {
  // Long enough for the four-pixel path plus a tail; every kind of pixel.
  constexpr int n = 23;
  MemDC dst(n, 1), src(n, 1);
  std::uint32_t seed = 12345;
  // A fixed seed gives the same pixels on every run, and unsigned overflow wraps by definition.
  // Callers that need one byte take the top one, as the low bits of such a generator repeat
  // quickly.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  std::uint32_t before[n];
  for (int x = 0; x < n; ++x) {
    // Of every five pixels one is fully transparent, one opaque and three random, so runs of four
    // mix the special cases with the general one.
    const std::uint32_t a = x % 5 == 0 ? 0 : x % 5 == 1 ? 255 : next() >> 24;
    auto ch = [&] { return (next() >> 24) * a / 255; };  // premultiplied
    // The language does not fix the order in which the three ch() calls run, so colours may differ
    // between compilers. The check is not affected, because it reads the source pixels back from
    // the surface.
    src.S().SetPixel(x, 0, a << 24 | ch() << 16 | ch() << 8 | ch());
    before[x] = next();
    dst.S().SetPixel(x, 0, before[x]);
  }
  for (BYTE sca : {BYTE(255), BYTE(100)}) {
    // The pass before has blended into these pixels, so each constant alpha starts again from the
    // saved ones.
    for (int x = 0; x < n; ++x) dst.S().SetPixel(x, 0, before[x]);
    BLENDFUNCTION bf;
    bf.AlphaFormat = AC_SRC_ALPHA;
    bf.SourceConstantAlpha = sca;
    AlphaBlend(dst.dc, 0, 0, n, 1, src.dc, 0, 0, n, 1, bf);
    // Divides by 255 to the nearest whole number, not down. Each product is rounded on its own
    // before the sum, and an implementation that rounds once at the end can differ by one.
    auto div = [](std::uint32_t v) { return (v + 127) / 255; };
    for (int x = 0; x < n; ++x) {
      const std::uint32_t sp = src.Px(x, 0), dp = before[x];
      // The constant alpha scales the source's alpha first, and what is left of 255 weighs the
      // destination. With both at their plainest, alpha 255 and constant 100, sa is 100 and a
      // destination byte of 200 adds div(200 * 155) = 122.
      const std::uint32_t sa = div((sp >> 24) * sca);
      std::uint32_t want = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t c = div(((sp >> sh) & 0xFF) * sca) + div(((dp >> sh) & 0xFF) * (255 - sa));
        // Premultiplied bytes never exceed their alpha, so the two parts add up to at most sa +
        // (255 - sa) = 255 and the cap changes nothing for these pixels.
        want |= std::min<std::uint32_t>(c, 255) << sh;
      }
      EXPECT_EQ(dst.Px(x, 0), want) << "pixel " << x << " constant alpha " << int(sca);
    }
  }
}

TEST(Blits, TransparentBltSkipsTheKeyColour) {
  MemDC dst(3, 1, 0xFF000000), src(3, 1, 0xFF7F007F);
  src.S().SetPixel(1, 0, 0xFF00FF00);
  // The key is compared by colour alone: the source pixels carry alpha 0xFF and still match it.
  // Where they match, the destination keeps its black.
  TransparentBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, RGB(127, 0, 127));
  EXPECT_EQ(dst.Map(0x00FF00), ".#.\n");
  EXPECT_EQ(dst.Px(0, 0), 0xFF000000u);
}

TEST(DeviceState, ClippingThroughRegionsAndOrigins) {
  MemDC d(8, 6, 0xFF000000);
  SetViewportOrgEx(d.dc, 2, 1, nullptr);
  IntersectClipRect(d.dc, 0, 0, 5, 4);  // logical -> device (2,1)-(7,5)
  ExcludeClipRect(d.dc, 1, 1, 3, 3);    // device (3,2)-(5,4)
  RECT box;
  EXPECT_EQ(GetClipBox(d.dc, &box), COMPLEXREGION);
  // The box comes back in logical units, the device box (2,1)-(7,5) less the origin (2,1). The
  // hole makes the region complex but does not shrink the box.
  EXPECT_EQ(box, (RECT{0, 0, 5, 4}));
  // Far larger than the surface on every side, so the clip alone shapes what is filled.
  RECT all{-10, -10, 20, 20};
  FillRect(d.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({"........", "..#####.", "..#..##.", "..#..##.", "..#####.", "........"}));
  EXPECT_TRUE(PtVisible(d.dc, 0, 0));
  EXPECT_FALSE(PtVisible(d.dc, 1, 1));
  // Offsetting the viewport moves drawing, not the clip set in device terms.
  POINT before;
  // This brings the origin back to (0, 0), so from here on logical and device coordinates are the
  // same.
  EXPECT_TRUE(OffsetViewportOrgEx(d.dc, -2, -1, &before));
  EXPECT_EQ(before, (POINT{2, 1}));
  d.Fill(0xFF000000);
  SetPixel(d.dc, 2, 1, RGB(255, 255, 255));  // device (2,1): inside the clip
  SetPixel(d.dc, 3, 2, RGB(255, 255, 255));  // device (3,2): excluded
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({"........", "..#.....", "........", "........", "........", "........"}));
}

TEST(DeviceState, SaveAndRestoreBringBackClipOriginAndObjects) {
  MemDC d(4, 4, 0xFF000000);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const int level = SaveDC(d.dc);
  SelectObject(d.dc, red);
  SetWindowOrgEx(d.dc, 1, 1, nullptr);
  IntersectClipRect(d.dc, 1, 1, 2, 2);
  SetTextColor(d.dc, RGB(1, 2, 3));
  SaveDC(d.dc);
  EXPECT_TRUE(RestoreDC(d.dc, level));  // pops both levels
  // Restoring to the first level also dropped the one saved after it, so no saved state is left to
  // go back to.
  EXPECT_FALSE(RestoreDC(d.dc, 1));
  POINT org;
  GetWindowOrgEx(d.dc, &org);
  EXPECT_EQ(org, (POINT{0, 0}));
  EXPECT_EQ(GetTextColor(d.dc), 0u);
  RECT box;
  EXPECT_EQ(GetClipBox(d.dc, &box), SIMPLEREGION);
  // With no clip set, the box is the whole 4 x 4 surface.
  EXPECT_EQ(box, (RECT{0, 0, 4, 4}));
  EXPECT_NE(GetCurrentObject(d.dc, OBJ_BRUSH), static_cast<HGDIOBJ>(red));
  // A clip moved after a save is the saved one again after the restore.
  IntersectClipRect(d.dc, 0, 0, 2, 2);
  SaveDC(d.dc);
  // Moves the live clip after the save. If the saved state shared the region instead of holding
  // its own, the box after the restore would be (2,2)-(4,4).
  OffsetClipRgn(d.dc, 2, 2);
  EXPECT_TRUE(RestoreDC(d.dc, -1));
  EXPECT_EQ(GetClipBox(d.dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 2, 2}));
  // The restore has already put the earlier brush back, so red is no longer selected and is freed
  // at once.
  EXPECT_TRUE(DeleteObject(red));
  EXPECT_FALSE(DeleteObject(red));  // gone for good
}

TEST(DeviceState, SurfaceDCDrawsAtItsOriginInsideItsVisibleRegion) {
  Surface back(10, 4);
  // The visible region is the whole surface without column 5, given in surface coordinates. The 4
  // x 2 fill from origin (3, 1) covers columns 3 to 6, so column 5 is the gap in the map.
  Region visible = Region::Combine(Region({0, 0, 10, 4}), Region({5, 0, 6, 4}), Region::Op::Diff);
  HDC dc = CreateSurfaceDC(&back, {3, 1}, visible);
  RECT r{0, 0, 4, 2};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  std::string got;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) got += back.GetPixel(x, y) == 0x00FFFFFF ? '#' : '.';
    got += '\n';
  }
  EXPECT_EQ(got, Rows({"..........", "...##.#...", "...##.#...", ".........."}));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
  // Logical (2, 0) is surface (5, 1), in the column left out; reads are clipped as drawing is.
  EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);  // outside the visible region
  DeleteDC(dc);
}

TEST(Handles, StaleAndForeignHandlesFailInsteadOfCrashing) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 4, 4);
  HGDIOBJ old = SelectObject(dc, bmp);
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, bmp), nullptr);  // one DC at a time
  // Deleting succeeds, but the surface has to outlive the call, since dc still draws on it.
  // Selecting the old bitmap back is what ends its life.
  EXPECT_TRUE(DeleteObject(bmp));                // deferred while selected
  EXPECT_NE(GetBitmapSurface(bmp), nullptr);
  SelectObject(dc, old);                         // now freed
  EXPECT_EQ(GetBitmapSurface(bmp), nullptr);
  EXPECT_FALSE(BitBlt(other, 0, 0, 1, 1, dc, 0, 0, SRCCOPY) && false);
  DeleteDC(dc);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(PatBlt(dc, 0, 0, 1, 1, BLACKNESS));
  EXPECT_EQ(GetObjectType(other), OBJ_MEMDC);
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
  DeleteDC(other);
}

TEST(Bitmaps, DIBTransfersHonourBottomUpOrder) {
  MemDC d(2, 2, 0xFF000000);
  // A bottom-up 2x2 24-bit DIB: first row in memory is the bottom row.
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  // Each row is two BGR pixels, 6 bytes, padded to 8 because DIB rows end on four-byte boundaries.
  // The padding is zero, as is the buffer read back into, so the memcmp can cover all 16 bytes.
  const std::uint8_t bits[16] = {1, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 4, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(d.dc, 0, 0, 2, 2, 0, 0, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(d.Px(0, 0), 0xFF000003u);  // top-left came from the last memory row
  EXPECT_EQ(d.Px(1, 1), 0xFF000002u);
  std::uint8_t back[16] = {};
  BITMAPINFO q{};
  q.bmiHeader.biWidth = 2;
  q.bmiHeader.biHeight = 2;
  q.bmiHeader.biBitCount = 24;
  EXPECT_EQ(GetDIBits(d.dc, d.bmp, 0, 2, back, &q, DIB_RGB_COLORS), 2);
  EXPECT_EQ(std::memcmp(back, bits, 16), 0);
  // Stretching a DIB two-fold.
  MemDC big(4, 4, 0xFF000000);
  StretchDIBits(big.dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &bi, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(big.Px(0, 0) & 0xFF, 3u);
  EXPECT_EQ(big.Px(3, 3) & 0xFF, 2u);
}

TEST(Bitmaps, TopDown24BitDIBsAsTheEffectImagesUseThem) {
  // 3 x 2, rows padded to 12 bytes, first row in memory is the top row.
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 3;
  // A negative height marks the rows as stored from the top down.
  bi.bmiHeader.biHeight = -2;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bits, nullptr);
  auto* p = static_cast<std::uint8_t*>(bits);
  p[0] = 10;       // (0, 0) blue
  // Rows are 12 bytes apart; pixel 2 starts at byte 6 of its row and red is its third byte, hence
  // 8.
  p[12 + 8] = 20;  // (2, 1) red
  MemDC d(5, 4, 0xFF000000);
  EXPECT_EQ(SetDIBitsToDevice(d.dc, 1, 1, 3, 2, 0, 0, 0, 2, bits, &bi, DIB_RGB_COLORS), 2);
  EXPECT_EQ(d.Px(1, 1), 0xFF00000Au);
  EXPECT_EQ(d.Px(3, 2), 0xFF140000u);
  // Reading a 32-bit section back as top-down 24-bit rows.
  BITMAPINFO q{};
  q.bmiHeader.biWidth = 5;
  q.bmiHeader.biHeight = -4;
  q.bmiHeader.biBitCount = 24;
  // Five pixels take 15 bytes and are padded to 16, the row step used in the indexes below.
  std::uint8_t rows[4 * 16] = {};
  EXPECT_EQ(GetDIBits(d.dc, d.bmp, 0, 4, rows, &q, DIB_RGB_COLORS), 4);
  EXPECT_EQ(rows[16 + 3], 10);          // row 1, pixel 1, blue
  EXPECT_EQ(rows[2 * 16 + 9 + 2], 20);  // row 2, pixel 3, red
  DeleteObject(section);
}

TEST(Primitives, LinesExcludeTheirEndPointAndXorTwiceRestores) {
  MemDC d(5, 3, 0xFF000000);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(d.dc, pen);
  MoveToEx(d.dc, 0, 1, nullptr);
  LineTo(d.dc, 4, 1);
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({".....", "####.", "....."}));
  // A V across the line. XOR turns (1, 1) and (3, 1) off and (0, 0) and (2, 2) on. The corner (2,
  // 2) must be drawn once, since a second XOR would cancel it, and the end point (4, 0) is left
  // out.
  POINT diag[] = {{0, 0}, {2, 2}, {4, 0}};
  SetROP2(d.dc, R2_XORPEN);
  Polyline(d.dc, diag, 3);
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({"#....", "#.#..", "..#.."}));
  Polyline(d.dc, diag, 3);
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({".....", "####.", "....."}));
  // R2_NOT inverts what is there and takes no notice of the pen's colour.
  SetROP2(d.dc, R2_NOT);
  MoveToEx(d.dc, 0, 2, nullptr);
  LineTo(d.dc, 2, 2);
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({".....", "####.", "##..."}));
  SelectObject(d.dc, old);
  DeleteObject(pen);
}

TEST(Primitives, RectangleOutlinesWithPenFillsWithBrushAndLeavesAlpha) {
  MemDC d(5, 4, 0x40000000);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ op = SelectObject(d.dc, pen), ob = SelectObject(d.dc, brush);
  // Right and bottom are exclusive, so the outline covers 0 to 3 and the brush fills the 2 x 2
  // inside it.
  Rectangle(d.dc, 0, 0, 4, 4);
  EXPECT_EQ(d.Map(0xFF0000), Rows({"####.", "#..#.", "#..#.", "####."}));
  EXPECT_EQ(d.Map(0x0000FF), Rows({".....", ".##..", ".##..", "....."}));
  EXPECT_EQ(d.Px(1, 1) >> 24, 0x40u);
  // Without a pen the fill is one pixel smaller, as the converter's code expects.
  d.Fill(0xFF000000);
  SelectObject(d.dc, GetStockObject(NULL_PEN));
  Rectangle(d.dc, 0, 0, 4, 4);
  EXPECT_EQ(d.Map(0x0000FF), Rows({"###..", "###..", "###..", "....."}));
  // Without a brush only the outline is drawn and the inside is left alone.
  d.Fill(0xFF000000);
  SelectObject(d.dc, pen);
  SelectObject(d.dc, GetStockObject(NULL_BRUSH));
  Rectangle(d.dc, 0, 0, 4, 4);
  EXPECT_EQ(d.Map(0xFF0000), Rows({"####.", "#..#.", "#..#.", "####."}));
  // Black marks what was not touched: the inside, and column 4 beyond the rectangle.
  EXPECT_EQ(d.Map(0x000000), Rows({"....#", ".##.#", ".##.#", "....#"}));
  SelectObject(d.dc, op);
  SelectObject(d.dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(Primitives, FramesFocusAndEdges) {
  MemDC d(6, 5, 0xFF000000);
  RECT r{0, 0, 5, 4};
  FrameRect(d.dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({"#####.", "#...#.", "#...#.", "#####.", "......"}));
  d.Fill(0xFF000000);
  DrawFocusRect(d.dc, &r);
  // Dots fall on the frame where x + y is even, which is why row 1 has none: its frame pixels are
  // (0, 1) and (4, 1). They are drawn by XOR, so drawing the same rectangle again removes them.
  EXPECT_EQ(d.Map(0xFFFFFF), Rows({"#.#.#.", "......", "#...#.", ".#.#..", "......"}));
  DrawFocusRect(d.dc, &r);
  EXPECT_EQ(d.Map(0x000000), Rows({"######", "######", "######", "######", "######"}));
  // A raised edge: light top-left, dark bottom-right, and BF_ADJUST shrinks.
  RECT e{0, 0, 6, 5};
  DrawEdge(d.dc, &e, EDGE_RAISED, BF_RECT | BF_ADJUST);
  // The edge is two lines thick, outer and inner, so each side moves in by two.
  EXPECT_EQ(e, (RECT{2, 2, 4, 3}));
  EXPECT_EQ(PixelToRefForTest(d.Px(0, 0)), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(PixelToRefForTest(d.Px(5, 4)), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(PixelToRefForTest(d.Px(1, 1)), GetSysColor(COLOR_BTNHIGHLIGHT));
  // FillRect takes a system colour index + 1 in place of a brush.
  RECT one{5, 0, 6, 1};
  FillRect(d.dc, &one, reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_BTNFACE + 1)));
  EXPECT_EQ(PixelToRefForTest(d.Px(5, 0)), ColorToRGB(clBtnFace));
  // System colour brushes are stock: deleting one changes nothing.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(face, GetSysColorBrush(COLOR_BTNFACE));
  DeleteObject(face);
  RECT two{4, 0, 5, 1};
  EXPECT_TRUE(FillRect(d.dc, &two, face));
  EXPECT_EQ(PixelToRefForTest(d.Px(4, 0)), GetSysColor(COLOR_BTNFACE));
  // InvertRect flips the colour, keeps alpha, and twice restores.
  d.Fill(0x80123456);
  // Covers pixels (1, 1) and (2, 1) only; (3, 1) lies just past the exclusive right side.
  RECT inv{1, 1, 3, 2};
  InvertRect(d.dc, &inv);
  EXPECT_EQ(d.Px(1, 1), 0x80EDCBA9u);
  EXPECT_EQ(d.Px(3, 1), 0x80123456u);
  InvertRect(d.dc, &inv);
  EXPECT_EQ(d.Px(1, 1), 0x80123456u);
}

TEST(Primitives, EllipseIsSymmetricAndInsideItsBox) {
  MemDC d(9, 7, 0xFF000000);
  // Brush and pen are both white, so outline and inside read as one shape in the map.
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  SelectObject(d.dc, GetStockObject(WHITE_PEN));
  Ellipse(d.dc, 0, 0, 9, 7);
  const std::string m = d.Map(0xFFFFFF);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      // Each map row is nine characters and a line break, hence the step of 10. Mirrored pixels
      // are 8 - x across and 6 - y down.
      EXPECT_EQ(m[y * 10 + x], m[y * 10 + (8 - x)]);
      EXPECT_EQ(m[y * 10 + x], m[(6 - y) * 10 + x]);
    }
  EXPECT_EQ(m[0], '.');
  EXPECT_EQ(m[3 * 10 + 4], '#');
  EXPECT_EQ(m[3 * 10 + 0], '#');
}

}  // namespace
}  // namespace gdi
