/*
 * Owns or wraps pixel memory and converts its rows between the stored depth and 32-bit pixels.
 * Drawing code takes a Span, changes it and passes it to Commit: at 32 bits both work on the row
 * itself, while at other depths Span fills scratch through ReadSpan and only Commit brings the
 * changes back. Span and Commit check their bounds with CheckSpan, whereas ReadSpan relies on its
 * caller for that. GetPixel and SetPixel are one-pixel uses of the same paths.
 */
#include "platform/gdi/Surface.h"

#include <cstring>
#include <limits>

#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

namespace {
bool ValidDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }
// Surfaces beyond this many bytes are refused rather than attempted: a
// corrupt image header must not make the process allocate gigabytes.
constexpr std::size_t kMaxSurfaceBytes = std::size_t(1) << 30;

// Fills an even grey ramp from black to white. At 4 bits the step is 255 / 15 = 17, so entry 5 is
// 0x555555.
void DefaultPalette(std::vector<std::uint32_t>& pal, int bpp) {
  const int n = 1 << bpp;
  pal.assign(n, 0);
  for (int i = 0; i < n; ++i) {
    int v = n == 2 ? i * 255 : (i * 255) / (n - 1);
    pal[i] = std::uint32_t(v) << 16 | std::uint32_t(v) << 8 | std::uint32_t(v);
  }
}
}  // namespace

Surface::Surface(int width, int height, int bitsPerPixel, bool topDown)
    : width_(width), height_(height), bpp_(bitsPerPixel), topDown_(topDown) {
  // The width limit must be tested before StrideFor, whose width * bitsPerPixel is int arithmetic:
  // 2^24 * 32 is 2^29 and still fits.
  if (width <= 0 || height <= 0 || !ValidDepth(bitsPerPixel) || width > (1 << 24) || height > (1 << 24))
    throw rtl::EOutOfResources("Invalid surface size or depth");
  stride_ = StrideFor(width, bitsPerPixel);
  const std::size_t bytes = std::size_t(stride_) * std::size_t(height);
  if (bytes > kMaxSurfaceBytes) throw rtl::EOutOfResources("Surface too large");
  owned_.reset(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
  if (!owned_) throw rtl::EOutOfResources("Out of memory for surface");
  CountWork(WorkCounters().pixelBytes, bytes);
  // Row works from bits_ for both kinds of surface; owned_ only decides whether the memory is
  // freed.
  bits_ = owned_.get();
  if (bpp_ <= 8) DefaultPalette(palette_, bpp_);
}

Surface::Surface(void* bits, int width, int height, int stride, int bitsPerPixel, bool topDown)
    : width_(width), height_(height), bpp_(bitsPerPixel), stride_(stride), topDown_(topDown),
      bits_(static_cast<std::uint8_t*>(bits)) {
  if (!bits || width <= 0 || height <= 0 || !ValidDepth(bitsPerPixel) ||
      stride < StrideFor(width, bitsPerPixel) - 3)
    throw rtl::EOutOfResources("Invalid surface memory");
  if (bpp_ <= 8) DefaultPalette(palette_, bpp_);
}

void Surface::ReadSpan(int x, int y, int n, std::uint32_t* out) const {
  const std::uint8_t* row = Row(y);
  switch (bpp_) {
    case 32:
      std::memcpy(out, row + std::size_t(x) * 4, std::size_t(n) * 4);
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = row + std::size_t(x + i) * 3;
        // Bytes are stored blue, green, red; with no stored alpha, the pixel reads as opaque.
        out[i] = 0xFF000000u | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
      }
      break;
    default: {
      const int per = 8 / bpp_;
      const int mask = (1 << bpp_) - 1;
      for (int i = 0; i < n; ++i) {
        const int xx = x + i;
        // The leftmost pixel sits in the highest bits. At 1 bit, x = 10 is in byte 1 with shift 7
        // - 2 = 5.
        const int shift = (per - 1 - xx % per) * bpp_;
        const int idx = (row[xx / per] >> shift) & mask;
        // Palette() lets callers resize the table, so an index past its end reads as opaque black.
        out[i] = 0xFF000000u | (idx < int(palette_.size()) ? palette_[idx] : 0);
      }
    }
  }
}

// Compares squared red, green and blue distances and ignores alpha. On a tie the lowest index
// wins, and an empty palette gives 0.
int Surface::NearestPaletteIndex(std::uint32_t argb) const {
  int best = 0;
  long bestD = std::numeric_limits<long>::max();
  for (int i = 0; i < int(palette_.size()); ++i) {
    const std::uint32_t p = palette_[i];
    const long dr = long((p >> 16) & 0xFF) - long((argb >> 16) & 0xFF);
    const long dg = long((p >> 8) & 0xFF) - long((argb >> 8) & 0xFF);
    const long db = long(p & 0xFF) - long(argb & 0xFF);
    const long d = dr * dr + dg * dg + db * db;
    if (d < bestD) {
      bestD = d;
      best = i;
      if (d == 0) break;
    }
  }
  return best;
}

void Surface::CheckSpan(int x, int y, int n) const {
  // Pixels outside the surface are refused, never written: a caller that
  // gives them has lost count of its rows or columns.
  if (y < 0 || y >= height_ || x < 0 || x > width_ - n)
    throw rtl::EInvalidGraphicOperation("Pixels outside the surface they are written to");
}

void Surface::Commit(int x, int y, int n, const std::uint32_t* px) {
  if (n <= 0) return;
  CheckSpan(x, y, n);
  std::uint8_t* row = Row(y);
  switch (bpp_) {
    case 32:
      // Pixels from a 32-bit Span are already in place, which the equal address shows. Other
      // sources may overlap the row, hence memmove.
      if (reinterpret_cast<const std::uint8_t*>(px) != row + std::size_t(x) * 4)
        std::memmove(row + std::size_t(x) * 4, px, std::size_t(n) * 4);
      break;
    case 24:
      for (int i = 0; i < n; ++i) {
        std::uint8_t* p = row + std::size_t(x + i) * 3;
        p[0] = std::uint8_t(px[i]);
        p[1] = std::uint8_t(px[i] >> 8);
        p[2] = std::uint8_t(px[i] >> 16);
      }
      break;
    default: {
      const int per = 8 / bpp_;
      const int mask = (1 << bpp_) - 1;
      for (int i = 0; i < n; ++i) {
        const int xx = x + i;
        const int shift = (per - 1 - xx % per) * bpp_;
        const int idx = NearestPaletteIndex(px[i]);
        std::uint8_t& b = row[xx / per];
        // Replaces this pixel's bits and keeps its neighbours in the byte: at 4 bits, index 3
        // written at an odd x turns 0xA7 into 0xA3.
        b = std::uint8_t((b & ~(mask << shift)) | (idx << shift));
      }
    }
  }
}

std::uint32_t* Surface::Span(int x, int y, int n, std::vector<std::uint32_t>& scratch) {
  // A 32-bit span is the surface's own pixels, written before Commit sees
  // them: it is checked here, before any is handed out.
  if (n > 0) CheckSpan(x, y, n);
  if (bpp_ == 32) return Row32(y) + x;
  // scratch only grows, so a caller can reuse it across rows; the returned pointer lasts until
  // scratch is next resized.
  if (int(scratch.size()) < n) scratch.resize(n);
  ReadSpan(x, y, n, scratch.data());
  return scratch.data();
}

std::uint32_t Surface::GetPixel(int x, int y) const {
  // A 32-bit pixel with all bytes zero also returns 0, so the result alone does not tell inside
  // from outside.
  if (!Contains(x, y)) return 0;
  std::uint32_t v;
  ReadSpan(x, y, 1, &v);
  return v;
}

void Surface::SetPixel(int x, int y, std::uint32_t argb) {
  // Testing first makes an outside pixel a silent no-op, where Commit would throw.
  if (Contains(x, y)) Commit(x, y, 1, &argb);
}

}  // namespace gdi
