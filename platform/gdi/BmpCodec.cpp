// BMP files: our own reader and writer. Every size and offset in a file is
// checked against the data before use, so a hostile file raises
// EInvalidGraphic instead of reading out of bounds or allocating wildly.
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

namespace {

[[noreturn]] void Invalid() { throw rtl::EInvalidGraphic("Bitmap image is not valid"); }

constexpr std::int64_t kMaxPixels = std::int64_t(64) << 20;
constexpr int kMaxSide = 32768;

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

// Extracts a channel by bit mask and scales it to 8 bits.
struct MaskChannel {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit MaskChannel(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits < 32 - shift && ((m >> (shift + bits)) & 1)) ++bits;
  }
  std::uint32_t Get(std::uint32_t v) const {
    if (!mask) return 0;
    const std::uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    const std::uint32_t max = (1u << bits) - 1;
    return max ? (c * 255 + max / 2) / max : 0;
  }
};

}  // namespace

namespace {

// Where a walk of an RLE body stands: the offset of its next code, and the
// pixel it is at.
struct TRleCursor {
  std::size_t i = 0;
  int x = 0, y = 0;
};

// WalkRleRuns from `at` (the start of the body: its bottom row), until the
// body ends or the walk reaches a row above `stopAbove` (-1: to the end).
// `enter(rows, at)`, when given, is told, each time the walk goes up, the
// rows it leaves behind it ([at.y + 1, rows) but those it came from) and
// where it then stands: a walk of those rows starts there.
void WalkRleFrom(const std::uint8_t* p, std::size_t n, int bpp, int width, TRleCursor at, int stopAbove, int firstRow,
                 int endRow, const std::vector<bool>* wanted, const std::function<void(const TRleRun& run)>& put,
                 const std::function<void(int from, const TRleCursor& at)>& enter = nullptr) {
  int x = at.x, y = at.y;
  std::size_t i = at.i;
  TRleRun run;
  run.bpp = bpp;
  const auto want = [&] { return y >= firstRow && y < endRow && (!wanted || (*wanted)[std::size_t(y)]); };
  const auto moved = [&](int from) {
    if (enter) enter(from, {i, x, y});
  };
  while (y >= 0 && y > stopAbove) {
    if (i + 2 > n) Invalid();
    const int count = p[i], code = p[i + 1];
    i += 2;
    if (count > 0) {  // a run: one index, or two alternating, the high nibble first
      const int k = std::min(count, width - x);
      if (k > 0) {
        if (want()) {
          run.x = x, run.y = y, run.count = k, run.code = code, run.literal = nullptr;
          put(run);
        }
        x += k;
      }
    } else if (code == 0) {  // end of row
      x = 0;
      --y;
      moved(y + 1);
    } else if (code == 1) {  // end of bitmap: the rows above are never reached
      const int from = y;
      y = -1;
      moved(from);
      return;
    } else if (code == 2) {  // move right and up
      if (i + 2 > n) Invalid();
      x = std::min(x + p[i], width);
      const int from = y;
      y -= p[i + 1];
      i += 2;
      if (y != from) moved(from);
    } else {  // `code` indices as they stand, padded to a word
      const std::size_t bytes = bpp == 8 ? std::size_t(code) : (std::size_t(code) + 1) / 2;
      if (i + bytes > n) Invalid();
      const int k = std::min(code, width - x);
      if (k > 0) {
        if (want()) {
          run.x = x, run.y = y, run.count = k, run.code = 0, run.literal = p + i;
          put(run);
        }
        x += k;
      }
      i += (bytes + 1) & ~std::size_t(1);
    }
  }
}

}  // namespace

void WalkRleRuns(const std::uint8_t* p, std::size_t n, int bpp, int width, int height, int firstRow, int endRow,
                 const std::vector<bool>* wanted, const std::function<void(const TRleRun& run)>& put) {
  WalkRleFrom(p, n, bpp, width, {0, 0, height - 1}, -1, firstRow, endRow, wanted, put);
}

void WalkRle(const std::uint8_t* p, std::size_t n, int bpp, int width, int height,
             const std::function<void(int x, int y, int index)>& put) {
  WalkRleRuns(p, n, bpp, width, height, 0, height, nullptr, [&](const TRleRun& run) {
    for (int k = 0; k < run.count; ++k) put(run.x + k, run.y, run.Index(k));
  });
}

namespace {

// A BMP file's layout, checked against the data.
struct TBmpLayout {
  int width = 0, height = 0, bpp = 0, depth = 24;
  TPixelFormat format = pf24bit;
  std::uint32_t compression = BI_RGB, colors = 0;
  bool topDown = false, rle = false;
  std::uint32_t masks[3] = {0, 0, 0};
  std::uint32_t palette[256] = {};
  const std::uint8_t* px = nullptr;  // the pixel data and what the file has of it
  std::size_t avail = 0, stride = 0, lastRow = 0;
  // The file row of picture row y.
  const std::uint8_t* Row(int y) const { return px + stride * std::size_t(topDown ? y : height - 1 - y); }
};

TBmpLayout ParseBmp(const std::uint8_t* d, std::size_t size, const TReadRequest& request) {
  TBmpLayout l;
  if (size < 26 || d[0] != 'B' || d[1] != 'M') Invalid();
  const std::uint32_t offBits = U32(d + 10);
  const std::uint32_t hdr = U32(d + 14);
  int height;
  std::uint32_t clrUsed = 0;
  bool core = false;
  if (hdr == 12) {
    core = true;
    l.width = U16(d + 18);
    height = std::int16_t(U16(d + 20));
    if (U16(d + 22) != 1) Invalid();
    l.bpp = U16(d + 24);
  } else {
    if (hdr < 40 || hdr > size - 14) Invalid();
    l.width = std::int32_t(U32(d + 18));
    height = std::int32_t(U32(d + 22));
    if (U16(d + 26) != 1) Invalid();
    l.bpp = U16(d + 28);
    l.compression = U32(d + 30);
    clrUsed = U32(d + 46);
  }
  if (l.width <= 0 || height == 0 || height == std::numeric_limits<std::int32_t>::min()) Invalid();
  l.topDown = height < 0;
  l.height = l.topDown ? -height : height;
  const int bpp = l.bpp, width = l.width, h = l.height;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
  l.rle = l.compression == BI_RLE8 || l.compression == BI_RLE4;
  if (l.compression == BI_RLE8 && bpp != 8) Invalid();
  if (l.compression == BI_RLE4 && bpp != 4) Invalid();
  if (l.compression == BI_BITFIELDS && bpp != 16 && bpp != 32) Invalid();
  if (l.compression > BI_BITFIELDS || (l.rle && l.topDown)) Invalid();
  // A preview reads any size row by row, RLE bodies too (DecodeRleBmp);
  // a whole read keeps to the whole-picture limits.
  CheckReadSize(request, width, h, kMaxSide, kMaxPixels);

  std::size_t pos = 14 + hdr;
  if (l.compression == BI_BITFIELDS) {
    const std::size_t at = hdr >= 52 ? 14 + 40 : pos;
    if (at + 12 > size) Invalid();
    for (int k = 0; k < 3; ++k) l.masks[k] = U32(d + at + 4 * k);
    if (hdr < 52) pos += 12;
  } else if (bpp == 16) {
    l.masks[0] = 0x7C00;
    l.masks[1] = 0x03E0;
    l.masks[2] = 0x001F;
  }
  switch (bpp) {
    case 1: l.format = pf1bit; l.depth = 1; break;
    case 4: l.format = pf4bit; l.depth = 4; break;
    case 8: l.format = pf8bit; l.depth = 8; break;
    case 32: l.format = pf32bit; l.depth = 32; break;
    default: break;
  }
  // Everything is checked against the file before the pixels are allocated.
  const std::size_t entry = core ? 3 : 4;
  if (bpp <= 8) {
    const std::uint32_t maxColors = 1u << bpp;
    l.colors = clrUsed ? clrUsed : maxColors;
    if (l.colors > maxColors) Invalid();
    if (pos + l.colors * entry > size) Invalid();
    for (std::uint32_t k = 0; k < l.colors; ++k) {
      const std::uint8_t* q = d + pos + k * entry;
      l.palette[k] = std::uint32_t(q[2]) << 16 | std::uint32_t(q[1]) << 8 | q[0];
    }
    pos += l.colors * entry;
  }
  const std::size_t dataStart = offBits ? offBits : pos;
  if (dataStart >= size) Invalid();
  l.px = d + dataStart;
  l.avail = size - dataStart;
  l.stride = std::size_t(Surface::StrideFor(width, bpp));
  l.lastRow = (std::size_t(width) * bpp + 7) / 8;
  if (!l.rle && l.stride * std::size_t(h - 1) + l.lastRow > l.avail) Invalid();
  // An RLE body's runs give at most 255 pixels for every two bytes, each
  // pixel once: a preview decodes no more than kMaxPreviewPixels of them.
  if (l.rle && request.memoryCap &&
      std::min<std::uint64_t>(std::uint64_t(width) * std::uint64_t(h), std::uint64_t(l.avail) * 128) >
          std::uint64_t(kMaxPreviewPixels))
    RefuseTooMuchWorkToPreview();
  return l;
}

// An RLE body read for a part of the picture: walked whole from its start
// (a body cut short or damaged anywhere is refused, as a whole read refuses
// it), the pixels of the runs that fall in the part's rows handed to the
// reducer as they come, from the bottom row up. Pixels no run gives take
// palette entry 0, as in a picture decoded whole. Nothing of the picture's
// size is held: the picture's memory is the output's, whatever its size.
// A run's pixels to the reducer.
void PutRun(const TBmpLayout& l, TPixelReducer& out, const TRleRun& run) {
  if (!run.literal && (l.bpp == 8 || (run.code >> 4) == (run.code & 0x0F))) {
    out.AddRun(run.x, run.y, 0xFF000000u | l.palette[run.Index(0)], run.count);
    return;
  }
  std::uint32_t px[256];
  for (int j = 0; j < run.count; ++j) px[j] = 0xFF000000u | l.palette[run.Index(j)];
  out.Add(run.x, run.y, px, run.count);
}

// An RLE body read for a sink, which takes the part's rows top down: the
// body is walked whole once (a body cut short or damaged anywhere is
// refused before any row is sent), noting where the walk enters each row;
// then band by band down the part, the runs of the band's rows are walked
// from where the walk entered its bottom row and handed on row by row from
// its top. What is held is that note and one band's runs, within what the
// read leaves beside its output, not the output itself, so that a file
// stored bottom up needs no more than the same pixels stored top down.
std::unique_ptr<Surface> DecodeRleBmpDown(const TBmpLayout& l, const TReadRequest& request, const TReadPlan& plan) {
  const int width = l.width, height = l.height, bpp = l.bpp;
  std::vector<TRleCursor> entry(static_cast<std::size_t>(height));
  entry[std::size_t(height - 1)] = {0, 0, height - 1};
  WalkRleFrom(l.px, l.avail, bpp, width, {0, 0, height - 1}, -1, 0, 0, nullptr, [](const TRleRun&) {},
              [&](int from, const TRleCursor& at) {
                for (int y = from - 1; y >= std::max(at.y, 0); --y) entry[std::size_t(y)] = at;
              });
  TPixelReducer out(width, height, plan, 32, 0xFF000000u | l.palette[0]);
  // The runs one band holds: what the read leaves beside its output and
  // the note, the lists of runs taken at twice their length as they grow
  // (a band is a row at least, whose runs are no more than its pixels).
  const std::uint64_t noted = entry.size() * sizeof(TRleCursor), made = ReadOutputBytes(plan) + noted;
  const std::uint64_t room = request.memoryCap ? (request.memoryCap > made ? request.memoryCap - made : 0)
                                               : std::uint64_t(kPreviewBandBytes);
  const std::uint64_t maxRuns =
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(room, kPreviewBandBytes) / (2 * sizeof(TRleRun)));
  CountWork(WorkCounters().pixelBytes, noted);
  // A row's runs come from the body bytes between where the walk enters it
  // and where it enters the row above: two bytes or more each.
  const auto bodyEnd = [&](int y) { return y > 0 ? entry[std::size_t(y - 1)].i : l.avail; };
  std::vector<std::vector<TRleRun>> rows;
  for (int top = out.FirstRow(); top < out.EndRow();) {
    int bottom = top + 1;
    while (bottom < out.EndRow() && (bodyEnd(top) - entry[std::size_t(bottom)].i) / 2 <= maxRuns) ++bottom;
    rows.assign(std::size_t(bottom - top), {});
    WalkRleFrom(l.px, l.avail, bpp, width, entry[std::size_t(bottom - 1)], top - 1, top, bottom, nullptr,
                [&](const TRleRun& run) { rows[std::size_t(run.y - top)].push_back(run); });
    for (int y = top; y < bottom; ++y)
      for (const TRleRun& run : rows[std::size_t(y - top)]) PutRun(l, out, run);
    top = bottom;
  }
  return out.Finish();
}

std::unique_ptr<Surface> DecodeRleBmp(const TBmpLayout& l, const TReadRequest& request) {
  const int width = l.width, height = l.height, bpp = l.bpp;
  if (request.sink) {
    const TReadPlan plan = PlanRead(request, width, height, true);
    if (plan.Streams()) return DecodeRleBmpDown(l, request, plan);
  }
  // The runs come row by row from the bottom up (a move only goes on up):
  // a reduction holds one output row's sums, but the rows are not handed
  // to a sink, which takes them top down; they are held, and counted in
  // the read's memory as held.
  TReadRequest held = request;
  held.sink = nullptr;
  const TReadPlan plan = PlanRead(held, width, height, true);
  request.naturalWidth = held.naturalWidth;
  request.naturalHeight = held.naturalHeight;
  TPixelReducer out(width, height, plan, 32, 0xFF000000u | l.palette[0]);
  WalkRleRuns(l.px, l.avail, bpp, width, height, out.FirstRow(), out.EndRow(), nullptr,
              [&](const TRleRun& run) { PutRun(l, out, run); });
  return out.Finish();
}

// The pixels of an uncompressed row (0xAARRGGBB, opaque unless 32-bit BI_RGB
// carries alpha as it is stored).
void RowPixels(const TBmpLayout& l, const std::uint8_t* src, std::uint32_t* out) {
  const MaskChannel r(l.masks[0]), g(l.masks[1]), b(l.masks[2]);
  for (int x = 0; x < l.width; ++x) {
    switch (l.bpp) {
      case 1: out[x] = 0xFF000000u | l.palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
      case 4: out[x] = 0xFF000000u | l.palette[(src[x / 2] >> (x & 1 ? 0 : 4)) & 0x0F]; break;
      case 8: out[x] = 0xFF000000u | l.palette[src[x]]; break;
      case 24:
        out[x] = 0xFF000000u | std::uint32_t(src[3 * x + 2]) << 16 | std::uint32_t(src[3 * x + 1]) << 8 | src[3 * x];
        break;
      default: {
        const std::uint32_t v = l.bpp == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
        out[x] = l.bpp == 32 && l.compression == BI_RGB ? (v | 0xFF000000u)
                                                        : 0xFF000000u | r.Get(v) << 16 | g.Get(v) << 8 | b.Get(v);
      }
    }
  }
}

}  // namespace

void ReadBmp(const std::uint8_t* d, std::size_t size, TBitmap& into) {
  const TBmpLayout l = ParseBmp(d, size, {});
  const int width = l.width, h = l.height, bpp = l.bpp;
  auto s = std::make_unique<Surface>(width, h, l.depth, true);
  if (bpp <= 8)
    std::copy(l.palette, l.palette + std::min<std::size_t>(256, s->Palette().size()), s->Palette().begin());
  if (l.rle) {
    Surface& out = *s;
    WalkRle(l.px, l.avail, bpp, width, h, [&](int x, int y, int idx) {
      std::uint8_t* row = out.Row(y);
      if (bpp == 8) {
        row[x] = std::uint8_t(idx);
      } else {
        std::uint8_t& b = row[x / 2];
        b = (x & 1) ? std::uint8_t((b & 0xF0) | (idx & 0x0F)) : std::uint8_t((b & 0x0F) | (idx << 4));
      }
    });
  } else {
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* src = l.Row(y);
      const std::size_t rowBytes = y == (l.topDown ? h - 1 : 0) ? l.lastRow : l.stride;
      if (bpp <= 8 || bpp == 24 || (bpp == 32 && l.compression == BI_RGB)) {
        std::memcpy(s->Row(y), src, std::min(rowBytes, std::size_t(s->Stride())));
      } else {
        RowPixels(l, src, row.data());
        s->Commit(0, y, width, row.data());
      }
    }
  }
  into.TakeSurface(std::move(s), l.format);
}

std::unique_ptr<Surface> DecodeBmp(const std::uint8_t* d, std::size_t size, const TReadRequest& request) {
  const TBmpLayout l = ParseBmp(d, size, request);
  if (l.rle) return DecodeRleBmp(l, request);
  // Only the rows of the part are read, each once, from the file's bytes.
  TPixelReducer reducer(l.width, l.height, PlanRead(request, l.width, l.height, true));
  std::vector<std::uint32_t> row(static_cast<std::size_t>(l.width));
  for (int y = reducer.FirstRow(); y < reducer.EndRow(); ++y) {
    RowPixels(l, l.Row(y), row.data());
    reducer.Add(0, y, row.data(), l.width);
  }
  return reducer.Finish();
}

std::vector<std::uint8_t> WriteBmp(TBitmap& bmp) {
  Surface* s = bmp.GetSurface();
  if (!s) throw rtl::EInvalidGraphic("Cannot save an empty bitmap");
  const int bpp = s->BitsPerPixel();
  const std::uint32_t colors = bpp <= 8 ? (1u << bpp) : 0;
  const std::uint32_t stride = std::uint32_t(Surface::StrideFor(s->Width(), bpp));
  const std::uint32_t off = 14 + 40 + colors * 4;
  const std::uint32_t total = off + stride * std::uint32_t(s->Height());
  std::vector<std::uint8_t> out(total, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = std::uint8_t(v >> (8 * k));
  };
  auto put16 = [&](std::size_t at, std::uint16_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, total);
  put32(10, off);
  put32(14, 40);
  put32(18, std::uint32_t(s->Width()));
  put32(22, std::uint32_t(s->Height()));  // bottom-up rows
  put16(26, 1);
  put16(28, std::uint16_t(bpp));
  put32(34, stride * std::uint32_t(s->Height()));
  put32(38, 3780);  // 96 dpi
  put32(42, 3780);
  put32(46, colors);
  for (std::uint32_t k = 0; k < colors; ++k) {
    const std::uint32_t c = k < s->Palette().size() ? s->Palette()[k] : 0;
    out[54 + 4 * k] = std::uint8_t(c);
    out[54 + 4 * k + 1] = std::uint8_t(c >> 8);
    out[54 + 4 * k + 2] = std::uint8_t(c >> 16);
  }
  for (int y = 0; y < s->Height(); ++y)
    std::memcpy(out.data() + off + std::size_t(s->Height() - 1 - y) * stride, s->Row(y), stride);
  return out;
}

}  // namespace gdi
