#include <cstdint>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/WorkCounters.h"
#include "tests/platform/gdi/GdiTestUtil.h"

namespace gdi {
namespace {

using test::MemDC;

// Every shape draws only inside its bounding box (and inside the clip) and
// leaves some ink there.
TEST(Shapes, EachShapeStaysInsideItsBoxAndClip) {
  struct Case {
    const char* name;
    void (*draw)(HDC);
  };
  const Case cases[] = {
      {"Ellipse", [](HDC dc) { Ellipse(dc, 4, 4, 16, 14); }},
      {"RoundRect", [](HDC dc) { RoundRect(dc, 4, 4, 16, 14, 6, 6); }},
      {"Arc", [](HDC dc) { Arc(dc, 4, 4, 16, 14, 16, 9, 4, 9); }},
      {"Pie", [](HDC dc) { Pie(dc, 4, 4, 16, 14, 16, 4, 4, 4); }},
      {"Polygon",
       [](HDC dc) {
         POINT p[] = {{4, 4}, {15, 8}, {6, 13}};
         Polygon(dc, p, 3);
       }},
      {"Caption close", [](HDC dc) { RECT r{4, 4, 16, 14}; DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONCLOSE); }},
      {"Caption max", [](HDC dc) { RECT r{4, 4, 16, 14}; DrawFrameControl(dc, &r, DFC_CAPTION, DFCS_CAPTIONMAX); }},
      {"Check box", [](HDC dc) { RECT r{4, 4, 16, 14}; DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED); }},
      {"Radio", [](HDC dc) { RECT r{4, 4, 16, 14}; DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONRADIO | DFCS_CHECKED); }},
      {"Scroll arrow", [](HDC dc) { RECT r{4, 4, 16, 14}; DrawFrameControl(dc, &r, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_PUSHED); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemDC d(20, 18, 0xFF000000);
    SelectObject(d.dc, GetStockObject(WHITE_PEN));
    SelectObject(d.dc, GetStockObject(GRAY_BRUSH));
    c.draw(d.dc);
    int inside = 0;
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool ink = (d.Px(x, y) & 0xFFFFFF) != 0;
        if (x < 4 || x >= 16 || y < 4 || y >= 14) {
          ASSERT_FALSE(ink) << x << "," << y;
        }
        inside += ink;
      }
    EXPECT_GT(inside, 6);
    // Clipped to the left half, nothing appears in the right half.
    MemDC e(20, 18, 0xFF000000);
    SelectObject(e.dc, GetStockObject(WHITE_PEN));
    SelectObject(e.dc, GetStockObject(GRAY_BRUSH));
    IntersectClipRect(e.dc, 0, 0, 10, 18);
    c.draw(e.dc);
    for (int y = 0; y < 18; ++y)
      for (int x = 10; x < 20; ++x) ASSERT_EQ(e.Px(x, y) & 0xFFFFFF, 0u) << x << "," << y;
  }
}

TEST(Shapes, AbsurdCoordinatesFinishQuickly) {
  MemDC d(8, 8, 0xFF000000);
  SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
  Ellipse(d.dc, -1000000000, -1000000000, 1000000000, 1000000000);
  Rectangle(d.dc, -1000000000, -1000000000, 1000000000, 1000000000);  // outlined: its sides are 2e9 rows long
  Pie(d.dc, -1000000000, -1000000000, 1000000000, 1000000000, 0, 0, 1, 1);
  POINT tall[] = {{0, -2000000000}, {5, 2000000000}, {7, 0}};
  Polygon(d.dc, tall, 3);
  HRGN r = CreateEllipticRgn(-2000000000, -2000000000, 2000000000, 2000000000);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  DeleteObject(r);
  EXPECT_EQ(d.Px(4, 4) & 0xFFFFFF, 0xFFFFFFu);
  // Blits map only what the clip shows.
  MemDC src(2, 2, 0xFF0000FF);
  EXPECT_TRUE(StretchBlt(d.dc, -1000000000, 0, 2000000000, 8, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(d.Px(4, 4), 0xFF0000FFu);
  EXPECT_TRUE(PatBlt(d.dc, -2000000000, -2000000000, 2100000000, 2100000000, BLACKNESS));
  EXPECT_EQ(d.Px(7, 7) & 0xFFFFFF, 0u);
  // Extents with no int negation mirror like any other negative extent.
  EXPECT_TRUE(StretchBlt(d.dc, 0, 0, 8, 8, src.dc, 1, 1, INT32_MIN, INT32_MIN, SRCCOPY));
  EXPECT_TRUE(StretchBlt(d.dc, 7, 7, INT32_MIN, INT32_MIN, src.dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(d.Px(0, 0), 0xFF0000FFu);
  // A pen wider than any surface covers everything it touches, quickly:
  // the whole surface for a line, the whole box for a closed shape.
  HPEN wide = CreatePen(PS_SOLID, INT32_MAX, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(d.dc, wide);
  SelectObject(d.dc, GetStockObject(NULL_BRUSH));
  for (auto shape : {+[](HDC dc) { MoveToEx(dc, 2000000000, 4, nullptr); LineTo(dc, -2000000000, 4); },
                     +[](HDC dc) { Rectangle(dc, 1, 1, 6, 6); }, +[](HDC dc) { RoundRect(dc, 1, 1, 6, 6, 3, 3); },
                     +[](HDC dc) { Ellipse(dc, 1, 1, 6, 6); }}) {
    d.Fill(0xFF000000);
    shape(d.dc);
    EXPECT_EQ(d.Px(3, 3) & 0xFFFFFF, 0xFFFFFFu);
  }
  EXPECT_EQ(d.Px(0, 0) & 0xFFFFFF, 0u);
  MoveToEx(d.dc, 2000000000, 4, nullptr);
  LineTo(d.dc, -2000000000, 4);
  EXPECT_EQ(d.Px(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(d.Px(7, 7) & 0xFFFFFF, 0xFFFFFFu);
  SelectObject(d.dc, oldPen);
  DeleteObject(wide);
}

// What a clip shows of a line or shape is what the same shape drawn whole
// shows there: lines that start or end far outside it (thin, dashed over
// several segments, wide), ellipses, round rectangles, pies and arcs, each
// drawn into a small canvas under clips that cut it, against a large canvas
// that holds all of it. Work stays with what the clip shows.
TEST(Shapes, ClipShowsThePixelsOfTheWholeShape) {
  constexpr int kBig = 640, kOff = 300;  // the small canvas sits at (kOff, kOff) of the large one
  std::uint32_t seed = 12345;
  const auto random = [&](int lo, int hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + int((seed >> 8) % std::uint32_t(hi - lo + 1));
  };
  const RECT clips[] = {{0, 0, 48, 40}, {7, 5, 31, 29}, {0, 0, 9, 40}, {30, 0, 48, 13}, {20, 20, 21, 21}};
  MemDC big(kBig, kBig), small(48, 40);
  for (int i = 0; i < 120; ++i) {
    const int kind = i % 6;
    POINT pts[3];
    for (POINT& p : pts) p = {random(-kOff + 10, kBig - kOff - 10), random(-kOff + 10, kBig - kOff - 10)};
    // Boxes whose centre lies right of and below the origin: a pie's centre
    // is rounded toward zero, so only there do both canvases round alike.
    const int l = random(-250, 20), t = random(-250, 20), r = random(std::max(30, -l), 300),
              b = random(std::max(25, -t), 300);
    const int width = std::initializer_list<int>{1, 1, 2, 3, 9}.begin()[i % 5];
    const int style = kind == 0 ? std::initializer_list<int>{PS_DASH, PS_DOT, PS_DASHDOTDOT}.begin()[i % 3] : PS_SOLID;
    const auto draw = [&](HDC dc) {
      HPEN pen = CreatePen(style, width, RGB(255, 0, 0));
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, RGB(0, 0, 255));
      switch (kind) {
        case 0: case 1: Polyline(dc, pts, 3); break;
        case 2: Ellipse(dc, l, t, r, b); break;
        case 3: RoundRect(dc, l, t, r, b, random(0, 90), random(0, 90)); break;
        case 4: Pie(dc, l, t, r, b, pts[0].X, pts[0].Y, pts[1].X, pts[1].Y); break;
        default: Arc(dc, l, t, r, b, pts[0].X, pts[0].Y, pts[1].X, pts[1].Y); break;
      }
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
    };
    const std::uint32_t saved = seed;  // the corner sizes are drawn again for each canvas
    big.Fill(0xFF000000);
    SetViewportOrgEx(big.dc, kOff, kOff, nullptr);
    draw(big.dc);
    for (const RECT& c : clips) {
      SCOPED_TRACE(testing::Message() << "shape " << i << ", clip " << c.Left << "," << c.Top);
      seed = saved;
      small.Fill(0xFF000000);
      const int saveLevel = SaveDC(small.dc);
      IntersectClipRect(small.dc, c.Left, c.Top, c.Right, c.Bottom);
      const std::uint64_t steps = WorkCounters().lineSteps, rows = WorkCounters().shapeRows;
      draw(small.dc);
      EXPECT_LE(WorkCounters().lineSteps - steps, 3u * (48 + 40 + 2 * 9)) << "steps along the lines";
      EXPECT_LE(WorkCounters().shapeRows - rows, 2u * 40) << "rows built";
      RestoreDC(small.dc, saveLevel);
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
          const bool shown = x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
          ASSERT_EQ(small.Px(x, y), shown ? big.Px(kOff + x, kOff + y) : 0xFF000000u) << x << "," << y;
        }
    }
  }
}

TEST(Shapes, GradientEndsAndHatchPattern) {
  MemDC d(9, 2, 0x33000000);
  TRIVERTEX v[2];
  v[0].x = 0;
  v[0].y = 0;
  v[1].x = 9;
  v[1].y = 2;
  v[1].Red = 0xFF00;
  GRADIENT_RECT g;
  ASSERT_TRUE(GradientFill(d.dc, v, 2, &g, 1, GRADIENT_FILL_RECT_H));
  EXPECT_EQ(d.Px(0, 0), 0x33000000u);
  EXPECT_GT(d.Px(8, 1) & 0xFF0000, 0xD00000u);
  EXPECT_LT(d.Px(4, 0) & 0xFF0000, d.Px(5, 0) & 0xFF0000);
  MemDC h(8, 8, 0xFF000000);
  HBRUSH cross = CreateHatchBrush(HS_CROSS, RGB(255, 255, 255));
  SetBkMode(h.dc, TRANSPARENT);
  SelectObject(h.dc, cross);
  PatBlt(h.dc, 0, 0, 8, 8, PATCOPY);  // pattern copies paint the background too
  RECT r{0, 0, 8, 8};
  FillRect(h.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FillRect(h.dc, &r, cross);  // transparent background: only the lines
  EXPECT_EQ(h.Map(0xFFFFFF), test::Rows({"########", "#.......", "#.......", "#.......", "#.......", "#.......",
                                         "#.......", "#......."}));
  SelectObject(h.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(cross);
}

// A round rectangle's corners do not depend on the sign of the ellipse
// size, also inside a wide pen and for sizes with no int negation.
TEST(Shapes, RoundRectCornersIgnoreTheEllipseSizeSign) {
  const auto draw = [](int ew, int eh) {
    MemDC d(16, 16, 0xFF000000);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(d.dc, pen);
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    RoundRect(d.dc, 0, 0, 16, 16, ew, eh);
    SelectObject(d.dc, oldPen);
    DeleteObject(pen);
    return d.Map(0xFFFFFF) + d.Map(0xFF0000);
  };
  struct Case { int ew, eh, absEw, absEh; };
  for (const Case c : {Case{-12, -10, 12, 10}, Case{12, -16, 12, 16}, Case{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                       Case{INT32_MIN + 1, 9, INT32_MAX, 9}})
    EXPECT_EQ(draw(c.ew, c.eh), draw(c.absEw, c.absEh)) << c.ew << "x" << c.eh;
}

TEST(Canvas, CopyRectUsesCopyModeAndTextRectClips) {
  TBitmap src(4, 4), dst(4, 4);
  src.Canvas()->Brush()->SetColor(clBlack);
  src.Canvas()->FillRect(rtl::Rect(0, 0, 4, 4));
  dst.Canvas()->CopyRect(rtl::Rect(0, 0, 2, 2), src.Canvas(), rtl::Rect(0, 0, 4, 4));
  EXPECT_EQ(dst.Canvas()->Pixels(1, 1), clBlack);
  EXPECT_EQ(dst.Canvas()->Pixels(2, 2), clWhite);
  dst.Canvas()->SetCopyMode(NOTSRCCOPY);
  dst.Canvas()->CopyRect(rtl::Rect(0, 0, 4, 4), src.Canvas(), rtl::Rect(0, 0, 4, 4));
  EXPECT_EQ(dst.Canvas()->Pixels(1, 1), clWhite);

  TBitmap t(40, 20);
  t.Canvas()->Brush()->SetColor(clYellow);
  t.Canvas()->Font()->SetColor(clBlack);
  t.Canvas()->TextRect(rtl::Rect(0, 0, 10, 20), 0, 0, u"WWWW");
  EXPECT_EQ(t.Canvas()->Pixels(9, 19), clYellow);  // opaque inside the rectangle
  for (int x = 10; x < 40; ++x)
    for (int y = 0; y < 20; ++y) ASSERT_EQ(t.Canvas()->Pixels(x, y), clWhite) << x << "," << y;
}

}  // namespace
}  // namespace gdi
