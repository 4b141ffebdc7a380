// A span of a surface is known to lie inside it before any of its pixels is
// handed out or written: a 32-bit span is the surface's own row, written in
// place by the caller, so a check at the commit would come after the write.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {
namespace {

TEST(SurfaceSpans, ASpanOutsideItsSurfaceIsRefusedBeforeAnyOfItIsWritten) {
  struct TSpan {
    int x, y, n;
    bool inside;
  };
  const TSpan spans[] = {
      {0, 0, 8, true},   {5, 3, 3, true},    {6, 3, 3, false}, {-1, 0, 2, false},
      {0, 4, 1, false},  {0, -1, 1, false},  {7, 0, 1, true},  {2, 1, 0x7FFFFFFF, false},
  };
  for (int bpp : {32, 24, 8}) {
    for (const TSpan& s : spans) {
      SCOPED_TRACE(std::to_string(bpp) + " bits, span at (" + std::to_string(s.x) + ", " + std::to_string(s.y) +
                   ") of " + std::to_string(s.n));
      Surface surface(8, 4, bpp, true);
      if (bpp == 8) {
        surface.Palette().assign(256, 0);
        surface.Palette()[1] = 0x112233u;
      }
      std::vector<std::uint32_t> scratch;
      if (!s.inside) {
        EXPECT_THROW(surface.Span(s.x, s.y, s.n, scratch), rtl::EInvalidGraphicOperation);
        const std::vector<std::uint32_t> px(8, 0xFFFFFFFFu);
        if (s.n <= 8) EXPECT_THROW(surface.Commit(s.x, s.y, s.n, px.data()), rtl::EInvalidGraphicOperation);
        continue;
      }
      std::uint32_t* d = surface.Span(s.x, s.y, s.n, scratch);
      for (int i = 0; i < s.n; ++i) d[i] = 0xFF112233u;
      surface.Commit(s.x, s.y, s.n, d);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
          const bool in = y == s.y && x >= s.x && x < s.x + s.n;
          EXPECT_EQ(surface.GetPixel(x, y) & 0xFFFFFF, in ? 0x112233u : 0u) << x << ", " << y;
        }
    }
  }
}

}  // namespace
}  // namespace gdi
