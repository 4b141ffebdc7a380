// Windows metafiles and enhanced metafiles played record by record through
// this layer's device contexts.
//
// Coordinates: a record's logical point goes through the file's own mapping
// (window and viewport origin and extent) into the picture's frame, and the
// frame is stretched onto the destination rectangle. Pens, brushes and fonts
// are kept as their logical descriptions and made at the scale of the moment
// when they are selected.
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <array>
#include <bit>
#include <map>
#include <set>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

namespace gdi {

using rtl::String;

namespace {

constexpr int kMaxSide = 16384;

[[noreturn]] void Bad(const std::string& why) { throw rtl::EInvalidGraphic(("Invalid metafile: " + why).c_str()); }
[[noreturn]] void Unsupported(const char* kind, unsigned type, const char* name) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s record %s (0x%X) is not supported", kind, name, type);
  throw rtl::EInvalidGraphic(buf);
}

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::int16_t I16(const std::uint8_t* p) { return std::int16_t(U16(p)); }
std::int32_t I32(const std::uint8_t* p) { return std::int32_t(U32(p)); }

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::uint32_t kEmfSignature = 0x464D4520;

// Text of a record in the font's character set: GB2312 fonts as GBK,
// anything else as Windows-1252.
String DecodeAnsi(const std::uint8_t* p, std::size_t n, int charset) {
  std::string bytes(reinterpret_cast<const char*>(p), n);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  iconv_t cd = iconv_open("UTF-8", charset == GB2312_CHARSET ? "GBK" : "WINDOWS-1252");
  if (cd == reinterpret_cast<iconv_t>(-1)) return rtl::Utf8ToString(bytes);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = bytes.data();
  std::size_t inLeft = bytes.size(), outLeft = out.size();
  char* o = out.data();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == std::size_t(-1)) {
      ++in;
      --inLeft;
      if (outLeft) {
        *o++ = '?';
        --outLeft;
      }
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return rtl::Utf8ToString(out);
}

}  // namespace

// Bitmaps of a metafile's records as drawn: uncompressed ones decoded once
// (their bits are all in the file, so they cost what it does), RLE ones only
// for the pixels that their destination shows, kept while the paints that
// use them draw them at the same place. Records of the same bitmap (the same
// bytes) share one decoding. What is kept stays within `budget` bytes of
// pixels; past it a bitmap is decoded for its record and dropped.
struct TMetafileBitmaps {
  using TBits = std::array<std::uint64_t, 3>;  // size and two hashes of a bitmap's header, palette and bits
  std::map<TBits, std::unique_ptr<TBitmap>> whole;
  using TKey = std::array<std::int64_t, 15>;  // bitmap, destination, source, visible part
  std::map<TKey, std::unique_ptr<TBitmap>> shown;
  std::set<TKey> used;  // by the play under way
  std::size_t held = 0, budget = kPreviewMemoryCap;
  // Pixels the bitmap records of the play under way decode: an RLE body's
  // pixels that the view samples (at most its own, however large it is
  // drawn), an uncompressed bitmap's own pixels when it is decoded (drawn
  // again from what is kept, nothing). A play decodes no more than a
  // preview does for one read of a picture (about a second of work), and a
  // file whose records ask for more is refused saying so, not waited for.
  std::uint64_t decoded = 0;
  void Decoding(std::uint64_t pixels) {
    CountWork(WorkCounters().metafilePixelsDecoded, pixels);
    decoded += pixels;
    if (decoded > std::uint64_t(kMaxPreviewPixels)) RefuseTooMuchWorkToPreview();
  }
  // Pixels of the view that the bitmap records of the play under way cover,
  // each draw counted, from what is kept or not: a small bitmap drawn over
  // the picture thousands of times costs the area it covers each time,
  // which its decoding does not tell. A play covers no more of them than a
  // preview decodes for one read; records hidden under a later bitmap that
  // covers all of the picture are not drawn, so layers of scans stacked
  // over one another cost the one that is seen.
  std::uint64_t covered = 0;
  void Covering(std::uint64_t pixels) {
    CountWork(WorkCounters().metafilePixelsCovered, pixels);
    covered += pixels;
    if (covered > std::uint64_t(kMaxPreviewPixels)) RefuseTooMuchWorkToPreview();
  }
  bool TooMuchWork() const {
    return decoded > std::uint64_t(kMaxPreviewPixels) || covered > std::uint64_t(kMaxPreviewPixels);
  }
  // Keeps `b` when the budget allows; the caller draws it either way.
  template <typename K>
  TBitmap* Keep(std::map<K, std::unique_ptr<TBitmap>>& in, const K& key, std::unique_ptr<TBitmap>& b) {
    const std::size_t bytes = b->GetSurface() ? b->GetSurface()->ByteSize() : 0;
    if (held + bytes > budget) return b.get();
    held += bytes;
    return (in[key] = std::move(b)).get();
  }
  void Forget(const std::unique_ptr<TBitmap>& b) {
    if (b && b->GetSurface()) held -= std::min(held, b->GetSurface()->ByteSize());
  }
};

namespace {

[[noreturn]] void BadBitmap() { throw rtl::EInvalidGraphic("Bitmap image is not valid"); }

// The pixels of an RLE bitmap (header, palette, body) at the given source
// columns and rows (top-down), as ReadBmp would decode them: pixels the body
// leaves out take palette entry 0. They cost what they are (the pixels the
// record draws), counted before any is made: the body is walked once to its
// end, the runs of rows not drawn passed over, and of the rows drawn only the
// pixels of the columns drawn are looked up. Nothing of the bitmap's
// declared size is allocated.
std::unique_ptr<Surface> SampleDib(const std::uint8_t* bmi, std::size_t bmiSize, const std::uint8_t* p,
                                   std::size_t n, const std::vector<int>& cols, const std::vector<int>& rows,
                                   TMetafileBitmaps& bitmaps) {
  if (bmiSize < 40) BadBitmap();
  const std::uint32_t hdr = U32(bmi);
  const int w = I32(bmi + 4), h = I32(bmi + 8), bpp = U16(bmi + 14);
  const std::uint32_t compression = U32(bmi + 16), used = U32(bmi + 32);
  if (hdr < 40 || hdr > bmiSize || U16(bmi + 12) != 1 || w <= 0 || h <= 0 || w > 32768 || h > 32768 ||
      std::int64_t(w) * h > (std::int64_t(64) << 20) || !((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4)))
    BadBitmap();
  const std::uint32_t colors = used ? used : 1u << bpp;
  if (colors > (1u << bpp) || hdr + std::size_t(colors) * 4 > bmiSize) BadBitmap();
  std::uint32_t palette[256] = {};
  for (std::uint32_t k = 0; k < colors; ++k) palette[k] = 0xFF000000u | (U32(bmi + hdr + 4 * k) & 0xFFFFFF);
  for (int c : cols)
    if (c < 0 || c >= w) BadBitmap();
  for (int r : rows)
    if (r < 0 || r >= h) BadBitmap();
  // The source columns drawn, left to right, each with the run of output
  // columns it goes to (a column drawn several times is next to itself;
  // the order is reversed for a mirrored bitmap); where each source row goes.
  std::vector<int> srcCols, colFirst, colCount;
  {
    std::vector<int> first(std::size_t(w), -1), count(std::size_t(w), 0);
    for (std::size_t k = 0; k < cols.size(); ++k) {
      const std::size_t c = std::size_t(cols[k]);
      if (first[c] < 0) first[c] = int(k);
      ++count[c];
    }
    for (int c = 0; c < w; ++c)
      if (count[std::size_t(c)]) {
        srcCols.push_back(c);
        colFirst.push_back(first[std::size_t(c)]);
        colCount.push_back(count[std::size_t(c)]);
      }
  }
  std::vector<int> rowFirst(std::size_t(h), -1), rowCount(std::size_t(h), 0);
  std::vector<bool> wanted(std::size_t(h), false);
  int firstRow = h, endRow = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t r = std::size_t(rows[k]);
    if (rowFirst[r] < 0) rowFirst[r] = int(k);
    ++rowCount[r];
    wanted[r] = true;
    firstRow = std::min(firstRow, rows[k]);
    endRow = std::max(endRow, rows[k] + 1);
  }
  // What is decoded is the bitmap's own pixels that the record samples (no
  // more than it has, however large it is drawn), counted before any is.
  bitmaps.Decoding(std::uint64_t(srcCols.size()) * std::uint64_t(std::count(wanted.begin(), wanted.end(), true)));
  auto out = std::make_unique<Surface>(int(cols.size()), int(rows.size()), 32, true);
  for (int y = 0; y < out->Height(); ++y) std::fill(out->Row32(y), out->Row32(y) + out->Width(), palette[0]);
  // A source row's pixels go to its first output row as its runs come; the
  // other output rows it goes to are copies of it, made once its runs are
  // over (the body goes up row by row: a row left is not come back to).
  int lastRow = -1;
  const auto copyRow = [&](int y) {
    if (y < 0) return;
    const int r0 = rowFirst[std::size_t(y)];
    for (int r = r0 + 1; r < r0 + rowCount[std::size_t(y)]; ++r)
      std::copy(out->Row32(r0), out->Row32(r0) + out->Width(), out->Row32(r));
  };
  WalkRleRuns(p, n, bpp, w, h, firstRow, endRow, &wanted, [&](const TRleRun& run) {
    if (run.y != lastRow) {
      copyRow(lastRow);
      lastRow = run.y;
    }
    std::uint32_t* row = out->Row32(rowFirst[std::size_t(run.y)]);
    for (auto it = std::lower_bound(srcCols.begin(), srcCols.end(), run.x); it != srcCols.end() && *it < run.x + run.count;
         ++it) {
      const std::size_t j = std::size_t(it - srcCols.begin());
      const std::uint32_t c = palette[run.Index(*it - run.x) & 0xFF];
      std::fill(row + colFirst[j], row + colFirst[j] + colCount[j], c);
    }
  });
  copyRow(lastRow);
  return out;
}

// What tells one bitmap's bytes from another's: their size and two hashes
// (FNV-1a, and a multiply-rotate one) of header, palette and bits.
TMetafileBitmaps::TBits BitsOf(const std::uint8_t* bmi, std::size_t bmiSize, const std::uint8_t* bits,
                               std::size_t bitsSize) {
  std::uint64_t a = 0xCBF29CE484222325ull, b = 0x9E3779B97F4A7C15ull;
  for (const auto& [p, n] : {std::pair{bmi, bmiSize}, std::pair{bits, bitsSize}}) {
    for (std::size_t i = 0; i < n; ++i) {
      a = (a ^ p[i]) * 0x100000001B3ull;
      b = std::rotl((b ^ p[i]) * 0xFF51AFD7ED558CCDull, 29);
    }
    a = (a ^ n) * 0x100000001B3ull;
  }
  return {bmiSize + bitsSize, a, b};
}

// What later bitmaps hide of each bitmap draw of a play, found by a play
// that only measures. A draw that writes every pixel of a rectangle (a
// bitmap blitted as a copy: wherever its source pixel exists) hides what
// earlier draws wrote there, inside its clip: an earlier bitmap draw wholly
// under such later ones is not drawn (nor counted), one partly under them
// only over the box of what is left of it. What is seen is what drawing them
// all shows: the last such draw over a pixel is always drawn there, and
// nothing after it over that pixel is left out.
class TDrawCuts {
 public:
  enum : std::uint8_t { kAsIs, kOpaque, kHidden, kNarrowed };
  // Measuring: the next draw's pixels (`part`, view coordinates: its
  // rectangle inside the clip's box), whether it writes each of them, and
  // the clip when it is more than its box (null: it is the box). A clip is
  // kept once for the draws under it, which are many to each.
  // The list is memory of the play's own (a few bytes a draw, the records
  // many times as large): past what the preview leaves it, no draw is cut.
  void Add(const rtl::TRect& part, bool opaque, const Region* clip, std::size_t room) {
    if (givenUp_) return;
    const bool newClip = clip && (clips_.empty() || !(clips_.back() == *clip));
    const std::size_t clipBytes = newClip ? sizeof(Region) + clip->Rects().size() * sizeof(rtl::TRect) : 0;
    if ((parts_.size() + 1) * (sizeof(rtl::TRect) + sizeof(std::uint32_t) + 1) + clipBytes_ + clipBytes > room) {
      givenUp_ = true;
      std::vector<rtl::TRect>().swap(parts_);
      std::vector<std::uint8_t>().swap(kinds_);
      std::vector<std::uint32_t>().swap(clipOf_);
      std::vector<Region>().swap(clips_);
      return;
    }
    if (newClip) clips_.push_back(*clip), clipBytes_ += clipBytes;
    parts_.push_back(part);
    kinds_.push_back(opaque && !part.IsEmpty() ? kOpaque : kAsIs);
    clipOf_.push_back(clip ? std::uint32_t(clips_.size()) : 0);
  }
  // From the last draw back: each draw against what the draws after it write.
  void Settle() {
    Region seen;
    for (std::size_t i = parts_.size(); i-- > 0;) {
      const rtl::TRect part = parts_[i];
      const bool opaque = kinds_[i] == kOpaque;
      kinds_[i] = kAsIs;
      if (part.IsEmpty()) continue;
      const std::uint32_t clip = clipOf_[i];
      const Region written = clip ? clips_[clip - 1].Intersect(part) : Region(part);
      if (written.IsEmpty()) continue;
      const Region under = clip ? Region::Combine(seen, written, Region::Op::And) : seen.Intersect(part);
      if (!under.IsEmpty()) {
        const Region rest = Region::Combine(written, under, Region::Op::Diff);
        if (rest.IsEmpty()) {
          kinds_[i] = kHidden;
          continue;  // nothing of it adds to what is seen
        }
        if (rest.Box() != part) {
          kinds_[i] = kNarrowed;
          parts_[i] = rest.Box();
        }
      }
      // What later draws write is followed while it is a few hundred
      // rectangles (layers, tiles, strips make one or a few), so that each
      // draw costs a bounded look at it; past that, what it holds still
      // cuts, and what it does not is drawn.
      if (opaque && seen.Rects().size() < kMostSeenRects) seen = Region::Combine(seen, written, Region::Op::Or);
    }
  }
  // Drawing: the draw is hidden; or the box it is drawn within (null: all of it).
  bool Hidden(std::size_t draw) const { return draw < kinds_.size() && kinds_[draw] == kHidden; }
  const rtl::TRect* Within(std::size_t draw) const {
    return draw < kinds_.size() && kinds_[draw] == kNarrowed ? &parts_[draw] : nullptr;
  }

 private:
  static constexpr std::size_t kMostSeenRects = 256;
  std::vector<rtl::TRect> parts_;
  std::vector<std::uint8_t> kinds_;
  std::vector<std::uint32_t> clipOf_;  // 0: the clip is the part's box; else clips_[n - 1]
  std::vector<Region> clips_;           // the clips met, each once for a run of draws under it
  std::size_t clipBytes_ = 0;
  bool givenUp_ = false;
};

// A record's logical object, made real when selected.
struct TObj {
  enum Kind { None, Pen, Brush, Font, Other } kind = None;
  LOGPEN pen;
  LOGBRUSH brush;
  LOGFONTW font;
};

class TPlayer {
 public:
  // `drawFrom`: the offset of the first record drawn (a bitmap covering all
  // of the picture, found by a play that only measures: `measuring`); the
  // records before it set the state they set, and draw nothing. `cuts`:
  // filled by the measuring play, then what the drawing one leaves out.
  TPlayer(HDC dc, const rtl::TRect& dest, double fx, double fy, double fw, double fh, TMetafileBitmaps* bitmaps,
          TDrawCuts* cuts, bool measuring = false, std::size_t drawFrom = 0)
      : dc_(dc), dest_(dest), fx_(fx), fy_(fy), fw_(fw), fh_(fh), bitmaps_(bitmaps), cuts_(cuts),
        measuring_(measuring), drawFrom_(drawFrom) {
    if (!measuring_) bitmaps_->decoded = bitmaps_->covered = 0;
    saved_ = SaveDC(dc_);
    IntersectClipRect(dc_, dest.Left, dest.Top, dest.Right, dest.Bottom);
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, 0xFFFFFF);
    SetTextColor(dc_, 0);
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    SelectObject(dc_, GetStockObject(BLACK_PEN));
    SelectObject(dc_, GetStockObject(WHITE_BRUSH));
    ApplyFont(nullptr);
  }
  ~TPlayer() {
    RestoreDC(dc_, saved_);
    for (HGDIOBJ o : made_) DeleteObject(o);
    if (measuring_) return;
    // Bitmaps shown by an earlier paint and not by this one go.
    for (auto it = bitmaps_->shown.begin(); it != bitmaps_->shown.end();) {
      if (bitmaps_->used.count(it->first)) {
        ++it;
      } else {
        bitmaps_->Forget(it->second);
        it = bitmaps_->shown.erase(it);
      }
    }
    bitmaps_->used.clear();
  }

  std::size_t record = 0;  // offset of the record being played
  // Measuring: the last bitmap record found that covers all of the picture.
  std::size_t lastCover = 0;

  // Mapping state of the file.
  int mapMode = 1;
  double wox = 0, woy = 0, wex = 1, wey = 1, vox = 0, voy = 0, vex = 1, vey = 1;
  bool scaled = false;  // anisotropic or isotropic: the extents count
  int charset = DEFAULT_CHARSET;
  std::vector<TObj> objects;
  std::set<std::size_t> freeObjects;  // WMF: slots emptied by a deletion, the lowest taken first

  // The file's SaveDC and RestoreDC. It numbers its own saved states from 1
  // and reaches none below them: not the state this player saved, nor the
  // caller's, so a stray restore cannot lift the clip to the destination
  // or leave the file's objects in the caller's context.
  void Save() {
    if (SaveDC(dc_)) ++fileSaves_;
  }
  void Restore(int which) {
    const int target = which < 0 ? fileSaves_ + which + 1 : which;
    if (target < 1 || target > fileSaves_) return;
    if (RestoreDC(dc_, saved_ + target)) fileSaves_ = target - 1;
  }

  // Logical point -> frame units -> destination pixels, kept within a range
  // where sums and differences of device coordinates cannot overflow.
  double FrameX(double x) const { return scaled ? (x - wox) * vex / wex + vox : x - wox + vox; }
  double FrameY(double y) const { return scaled ? (y - woy) * vey / wey + voy : y - woy + voy; }
  static int Device(double v) {
    constexpr double kLimit = 1 << 28;
    return int(std::lround(v > kLimit ? kLimit : v < -kLimit ? -kLimit : v));
  }
  // A length in logical units (pen width, corner, font size) at the current scale.
  int LengthX(double v) const { return Device(v * ScaleX()); }
  int LengthY(double v) const { return Device(v * ScaleY()); }
  int X(double x) const { return Device(dest_.Left + (FrameX(x) - fx_) * dest_.Width() / fw_); }
  int Y(double y) const { return Device(dest_.Top + (FrameY(y) - fy_) * dest_.Height() / fh_); }
  POINT P(double x, double y) const { return {X(x), Y(y)}; }
  double ScaleX() const { return std::fabs((scaled ? vex / wex : 1.0) * dest_.Width() / fw_); }
  double ScaleY() const { return std::fabs((scaled ? vey / wey : 1.0) * dest_.Height() / fh_); }

  void Rect(double l, double t, double r, double b, int kind, double ew = 0, double eh = 0) {
    if (Hidden()) return;
    int L = X(l), T = Y(t), R = X(r), B = Y(b);
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    if (kind == 0) Rectangle(dc_, L, T, R, B);
    else if (kind == 1) Ellipse(dc_, L, T, R, B);
    else RoundRect(dc_, L, T, R, B, LengthX(ew), LengthY(eh));
  }
  void ArcPie(bool pie, double l, double t, double r, double b, double xs, double ys, double xe, double ye) {
    if (Hidden()) return;
    int L = X(l), T = Y(t), R = X(r), B = Y(b);
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    if (pie) Pie(dc_, L, T, R, B, X(xs), Y(ys), X(xe), Y(ye));
    else Arc(dc_, L, T, R, B, X(xs), Y(ys), X(xe), Y(ye));
  }
  void Poly(const std::vector<POINT>& pts, bool closed) {
    if (pts.empty() || Hidden()) return;
    if (closed) Polygon(dc_, pts.data(), int(pts.size()));
    else Polyline(dc_, pts.data(), int(pts.size()));
  }
  // Several polygons filled as one (alternate fill), then outlined.
  void PolyPoly(const std::vector<std::vector<POINT>>& polys) {
    if (Hidden()) return;
    HGDIOBJ brush = GetCurrentObject(dc_, OBJ_BRUSH);
    POINT vp;
    GetViewportOrgEx(dc_, &vp);
    POINT wo;
    GetWindowOrgEx(dc_, &wo);
    // Only the rows the clip shows are built.
    RECT clip{};
    GetClipBox(dc_, &clip);
    const std::int64_t shift = std::int64_t(vp.Y) - wo.Y;
    const int top = int(std::clamp<std::int64_t>(clip.Top - shift, INT32_MIN, INT32_MAX));
    const int bottom = int(std::clamp<std::int64_t>(clip.Bottom - shift, INT32_MIN, INT32_MAX));
    Region inside;
    for (const auto& p : polys)
      inside = Region::Combine(inside, Region::Polygon(p.data(), int(p.size()), top, bottom), Region::Op::Xor);
    HRGN all = CreateRegionHandle(inside);
    OffsetRgn(all, vp.X - wo.X, vp.Y - wo.Y);
    FillRgn(dc_, all, static_cast<HBRUSH>(brush));
    DeleteObject(all);
    for (const auto& p : polys) {
      if (p.empty()) continue;
      std::vector<POINT> closed = p;
      closed.push_back(p.front());
      Polyline(dc_, closed.data(), int(closed.size()));
    }
  }
  void MoveTo(double x, double y) { MoveToEx(dc_, X(x), Y(y), nullptr); }
  // A line not drawn still moves the current position the next one starts from.
  void LineTo(double x, double y) {
    if (Hidden()) MoveToEx(dc_, X(x), Y(y), nullptr);
    else gdi::LineTo(dc_, X(x), Y(y));
  }
  void Pixel(double x, double y, COLORREF c) {
    if (!Hidden()) SetPixelV(dc_, X(x), Y(y), c);
  }
  void Text(double x, double y, const String& s, bool opaque, const RECT* clip) {
    // Text that moves the current position is drawn for where it leaves it.
    if (measuring_ || (Hidden() && !(GetTextAlign(dc_) & TA_UPDATECP))) return;
    UINT options = 0;
    RECT r{};
    if (clip) {
      r = {X(clip->Left), Y(clip->Top), X(clip->Right), Y(clip->Bottom)};
      options = opaque ? ETO_OPAQUE : ETO_CLIPPED;
    }
    ExtTextOut(dc_, X(x), Y(y), options, clip ? &r : nullptr, s.c_str(), UINT(s.size()), nullptr);
  }
  void ClipRect(bool exclude, double l, double t, double r, double b) {
    clipped_ = true;
    int L = X(l), T = Y(t), R = X(r), B = Y(b);
    if (L > R) std::swap(L, R);
    if (T > B) std::swap(T, B);
    if (exclude) ExcludeClipRect(dc_, L, T, R, B);
    else IntersectClipRect(dc_, L, T, R, B);
  }
  // A device-independent bitmap (header, palette, bits) onto the frame.
  void Dib(const std::uint8_t* bmi, std::size_t bmiSize, const std::uint8_t* bits, std::size_t bitsSize, double dx,
           double dy, double dw, double dh, int sx, int sy, int sw, int sh) {
    if (bmiSize < 12) Bad("bitmap header");
    const bool core = U32(bmi) == 12;
    const int bh = core ? std::abs(I16(bmi + 6)) : int(std::min<std::int64_t>(std::abs(std::int64_t(I32(bmi + 8))), INT32_MAX));
    // Rows of a bottom-up bitmap count from its bottom.
    const bool bottomUp = core ? I16(bmi + 6) > 0 : I32(bmi + 8) > 0;
    const int top = bottomUp ? int(std::clamp<std::int64_t>(std::int64_t(bh) - sy - sh, INT32_MIN, INT32_MAX)) : sy;
    int L = X(dx), T = Y(dy), R = X(dx + dw), B = Y(dy + dh);
    const std::uint32_t compression = core || bmiSize < 40 ? 0 : U32(bmi + 16);
    const std::size_t draw = draws_++;  // counted alike by both plays
    if (measuring_) {
      const std::int64_t bw = core ? std::abs(I16(bmi + 4)) : std::abs(std::int64_t(I32(bmi + 4)));
      if (CoversThePicture(L, T, R, B, bw, bh, sx, top, sw, sh)) lastCover = record;
      // Bits of a kind drawn as a copy of them, of the size the header
      // gives (as the drawing reads it), are written wherever the source
      // pixel exists; of others only the rectangle is known.
      const std::int64_t width = core ? I16(bmi + 4) : I32(bmi + 4);
      const bool rle = compression == 1 || compression == 2;
      const bool copied = width > 0 && (!rle || I32(bmi + 8) > 0) && compression <= 3;
      const auto [x0, x1] = copied ? Written(L, std::int64_t(R) - L, sx, sw, width) : Extent(L, std::int64_t(R) - L);
      const auto [y0, y1] = copied ? Written(T, std::int64_t(B) - T, top, sh, bh) : Extent(T, std::int64_t(B) - T);
      MeasureDraw(x0, y0, x1, y1, copied);
      return;
    }
    if (Hidden() || (cuts_ && cuts_->Hidden(draw))) return;
    // Drawn only within what later bitmaps leave of it.
    struct TWithin {
      HDC dc;
      int saved = 0;
      ~TWithin() {
        if (saved) RestoreDC(dc, saved);
      }
    } within{dc_};
    if (const rtl::TRect* box = cuts_ ? cuts_->Within(draw) : nullptr) {
      within.saved = SaveDC(dc_);
      IntersectClipRect(dc_, box->Left, box->Top, box->Right, box->Bottom);
    }
    if (compression == 1 || compression == 2) {
      RleDib(bmi, bmiSize, bits, bitsSize, L, T, R - L, B - T, sx, top, sw, sh);
      return;
    }
    const TMetafileBitmaps::TBits bytes = BitsOf(bmi, bmiSize, bits, bitsSize);
    TBitmap* b = nullptr;
    std::unique_ptr<TBitmap> once;
    if (auto it = bitmaps_->whole.find(bytes); it != bitmaps_->whole.end()) b = it->second.get();
    if (!b) {
      std::vector<std::uint8_t> file{'B', 'M'};
      const std::uint32_t total = std::uint32_t(14 + bmiSize + bitsSize), off = std::uint32_t(14 + bmiSize);
      for (std::uint32_t v : {total, 0u, off})
        for (int i = 0; i < 4; ++i) file.push_back(std::uint8_t(v >> (8 * i)));
      file.insert(file.end(), bmi, bmi + bmiSize);
      file.insert(file.end(), bits, bits + bitsSize);
      // Decoded whole, each of its pixels counted before it is made: drawn
      // again from what is kept, or at any size, it costs no new decoding.
      const std::int64_t bw = core ? std::abs(I16(bmi + 4)) : std::abs(std::int64_t(I32(bmi + 4)));
      bitmaps_->Decoding(std::uint64_t(std::max<std::int64_t>(0, bw)) * std::uint64_t(std::max(0, bh)));
      once = std::make_unique<TBitmap>();
      ReadBmp(file.data(), file.size(), *once);
      b = bitmaps_->Keep(bitmaps_->whole, bytes, once);
    }
    // What the blit writes: the pixels whose source pixel exists.
    const auto [x0, x1] = Written(L, std::int64_t(R) - L, sx, sw, b->Width());
    const auto [y0, y1] = Written(T, std::int64_t(B) - T, top, sh, b->Height());
    Cover(x0, y0, x1, y1);
    StretchBlt(dc_, L, T, R - L, B - T, b->Canvas()->Handle(), sx, top, sw, sh, SRCCOPY);
  }
  // An RLE bitmap stretched as StretchBlt would: the source pixel of each
  // destination pixel the clip shows is found the way the blit finds it
  // (mirrored by negative extents), and only those pixels are decoded.
  void RleDib(const std::uint8_t* bmi, std::size_t bmiSize, const std::uint8_t* bits, std::size_t bitsSize, int x,
              int y, int w, int h, int sx, int sy, int sw, int sh) {
    bool mirrorX = false, mirrorY = false;
    const auto flip = FlipNegativeExtent;
    flip(x, w, mirrorX);
    flip(y, h, mirrorY);
    flip(sx, sw, mirrorX);
    flip(sy, sh, mirrorY);
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return;
    RECT clip{};
    if (GetClipBox(dc_, &clip) == ERROR) return;
    const std::int64_t x0 = std::max<std::int64_t>(clip.Left, x), x1 = std::min<std::int64_t>(clip.Right, std::int64_t(x) + w);
    const std::int64_t y0 = std::max<std::int64_t>(clip.Top, y), y1 = std::min<std::int64_t>(clip.Bottom, std::int64_t(y) + h);
    if (x0 >= x1 || y0 >= y1) return;
    const int bw = bmiSize >= 40 ? I32(bmi + 4) : 0, bh = bmiSize >= 40 ? I32(bmi + 8) : 0;
    auto source = [](std::int64_t i, std::int64_t len, int s, int slen, bool mirror) {
      const std::int64_t m = slen != len ? (2 * i + 1) * slen / (2 * len) : i;
      return std::int64_t(s) + (mirror ? slen - 1 - m : m);
    };
    // Destination columns and rows whose source pixel exists, as the blit keeps them.
    std::vector<int> cols, rows;
    std::int64_t cx = x0, ry = y0;
    for (std::int64_t i = x0; i < x1; ++i) {
      const std::int64_t c = source(i - x, w, sx, sw, mirrorX);
      if (c < 0 || c >= bw) {
        if (!cols.empty()) break;
        cx = i + 1;
        continue;
      }
      cols.push_back(int(c));
    }
    for (std::int64_t j = y0; j < y1; ++j) {
      const std::int64_t r = source(j - y, h, sy, sh, mirrorY);
      if (r < 0 || r >= bh) {
        if (!rows.empty()) break;
        ry = j + 1;
        continue;
      }
      rows.push_back(int(r));
    }
    if (cols.empty() || rows.empty()) return;
    // The sampled pixels are made at the size they cover, then blitted.
    bitmaps_->Covering(std::uint64_t(cols.size()) * rows.size());
    const TMetafileBitmaps::TBits bytes = BitsOf(bmi, bmiSize, bits, bitsSize);
    const TMetafileBitmaps::TKey key{std::int64_t(bytes[0]), std::int64_t(bytes[1]), std::int64_t(bytes[2]), x, y, w, h,
                                     sx, sy, sw, sh, x0, y0, x1, y1};
    bitmaps_->used.insert(key);
    TBitmap* b = nullptr;
    std::unique_ptr<TBitmap> once;
    if (auto it = bitmaps_->shown.find(key); it != bitmaps_->shown.end()) b = it->second.get();
    if (!b) {
      once = std::make_unique<TBitmap>();
      once->TakeSurface(SampleDib(bmi, bmiSize, bits, bitsSize, cols, rows, *bitmaps_), pf32bit);
      b = bitmaps_->Keep(bitmaps_->shown, key, once);
    }
    BitBlt(dc_, int(cx), int(ry), int(cols.size()), int(rows.size()), b->Canvas()->Handle(), 0, 0, SRCCOPY);
  }
  void Fill(double dx, double dy, double dw, double dh, DWORD rop) {
    if (Hidden()) return;
    int L = X(dx), T = Y(dy), R = X(dx + dw), B = Y(dy + dh);
    PatBlt(dc_, std::min(L, R), std::min(T, B), std::abs(R - L), std::abs(B - T), rop);
  }

  void Select(const TObj& o) {
    switch (o.kind) {
      case TObj::Pen: {
        LOGPEN lp = o.pen;
        lp.lopnWidth.X = lp.lopnWidth.X ? std::max(1, LengthX(lp.lopnWidth.X)) : 0;
        SelectObject(dc_, Make(CreatePenIndirect(&lp)));
        break;
      }
      case TObj::Brush: SelectObject(dc_, Make(CreateBrushIndirect(&o.brush))); break;
      case TObj::Font: ApplyFont(&o.font); break;
      default: break;
    }
  }
  void SelectStock(int index) { SelectObject(dc_, GetStockObject(index)); }
  void ApplyFont(const LOGFONTW* lf) {
    LOGFONTW f;
    if (lf) f = *lf;
    else f.lfHeight = 12;
    if (f.lfHeight == 0) f.lfHeight = 12;
    const LONG h = LengthY(std::fabs(double(f.lfHeight)));
    f.lfHeight = (f.lfHeight < 0 ? -1 : 1) * std::max<LONG>(1, h);
    f.lfWidth = LengthX(std::fabs(double(f.lfWidth)));
    charset = f.lfCharSet;
    SelectObject(dc_, Make(CreateFontIndirect(&f)));
  }
  HDC dc() const { return dc_; }
  // Playing only to find what the bitmaps cover: the objects the records
  // make and select draw nothing and are passed over.
  bool Measuring() const { return measuring_; }

 private:
  bool Hidden() const { return measuring_ || record < drawFrom_; }
  // Counts the pixels of the view from x0, y0 to x1, y1 that a blit
  // writes: their part inside the clip.
  void Cover(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    RECT clip{};
    const int kind = GetClipBox(dc_, &clip);
    if (kind == ERROR) return;
    const rtl::TRect part{int(std::max<std::int64_t>(x0, clip.Left)), int(std::max<std::int64_t>(y0, clip.Top)),
                          int(std::min<std::int64_t>(x1, clip.Right)), int(std::min<std::int64_t>(y1, clip.Bottom))};
    if (part.IsEmpty()) return;
    if (kind != COMPLEXREGION) {
      bitmaps_->Covering(std::uint64_t(part.Right - part.Left) * std::uint64_t(part.Bottom - part.Top));
      return;
    }
    std::uint64_t n = 0;
    const Region written = ViewClip().Intersect(part);
    for (const rtl::TRect& r : written.Rects())
      n += std::uint64_t(r.Right - r.Left) * std::uint64_t(r.Bottom - r.Top);
    bitmaps_->Covering(n);
  }
  // The clip in view coordinates.
  Region ViewClip() {
    if (!clipRgn_) clipRgn_ = static_cast<HRGN>(Make(CreateRectRgn(0, 0, 0, 0)));
    const Region* device = GetClipRgn(dc_, clipRgn_) == 1 ? GetRegion(clipRgn_) : nullptr;
    if (!device) return {};
    POINT vp{}, wo{};
    GetViewportOrgEx(dc_, &vp);
    GetWindowOrgEx(dc_, &wo);
    Region r = *device;
    r.Offset(std::int64_t(wo.X) - vp.X, std::int64_t(wo.Y) - vp.Y);
    return r;
  }
  // Whether a bitmap of bw x bh drawn from its part at (sx, sy) of sw x sh
  // (rows from its top) onto the device rectangle L, T, R, B sets every
  // pixel of the picture: the part lies inside the bitmap, the rectangle
  // holds the destination, and no clip of the file's leaves any of it out.
  bool CoversThePicture(int L, int T, int R, int B, std::int64_t bw, std::int64_t bh, std::int64_t sx, std::int64_t sy,
                        std::int64_t sw, std::int64_t sh) const {
    if (clipped_ || !SourceInside(bw, bh, sx, sy, sw, sh)) return false;
    const auto [x0, x1] = Extent(L, std::int64_t(R) - L);
    const auto [y0, y1] = Extent(T, std::int64_t(B) - T);
    return x0 <= dest_.Left && x1 >= dest_.Right && y0 <= dest_.Top && y1 >= dest_.Bottom;
  }

  // The pixels from `pos` a blit's extent of `len` takes, first and past
  // the last: a negative one mirrors them, from the one before `pos` back.
  static std::pair<std::int64_t, std::int64_t> Extent(std::int64_t pos, std::int64_t len) {
    return len >= 0 ? std::pair{pos, pos + len} : std::pair{pos + len + 1, pos + 1};
  }
  // Whether a source part at (sx, sy) of sw x sh (either extent negative:
  // mirrored) is a non-empty part of a bitmap of bw x bh.
  static bool SourceInside(std::int64_t bw, std::int64_t bh, std::int64_t sx, std::int64_t sy, std::int64_t sw,
                           std::int64_t sh) {
    if (sw == 0 || sh == 0) return false;
    const auto [x0, x1] = Extent(sx, sw);
    const auto [y0, y1] = Extent(sy, sh);
    return x0 >= 0 && y0 >= 0 && x1 <= bw && y1 <= bh;
  }
  // The pixels from `pos` a blit's extent of `len` (negative: mirrored)
  // writes from a bitmap `size` pixels across drawn from its part at `s` of
  // `slen` (negative: mirrored): those whose source pixel exists, found as
  // the blit and the RLE sampling find it (pixel i of the extent takes the
  // part's pixel (2i + 1) * slen / (2 len), which rises with i); first and
  // past the last.
  static std::pair<std::int64_t, std::int64_t> Written(std::int64_t pos, std::int64_t len, std::int64_t s,
                                                       std::int64_t slen, std::int64_t size) {
    bool mirror = false;
    if (len < 0) pos += len + 1, len = -len, mirror = !mirror;
    if (slen < 0) s += slen + 1, slen = -slen, mirror = !mirror;
    if (len == 0 || slen == 0) return {pos, pos};
    // The part's pixel m exists when lo <= m < hi.
    const std::int64_t lo = mirror ? s + slen - size : -s, hi = mirror ? s + slen : size - s;
    const auto from = [&](std::int64_t m) {  // the first pixel of the extent taking m or beyond
      std::int64_t a = 0, b = len;
      while (a < b) {
        const std::int64_t i = a + (b - a) / 2;
        if ((2 * i + 1) * slen / (2 * len) >= m) b = i;
        else a = i + 1;
      }
      return a;
    };
    const std::int64_t first = from(lo), last = from(hi);
    return first < last ? std::pair{pos + first, pos + last} : std::pair{pos, pos};
  }
  // Measuring: the view pixels from x0, y0 to x1, y1 that a draw can write,
  // whether it writes each of them inside the clip (`copied`), and the clip
  // when it is more than its box.
  void MeasureDraw(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, bool copied) {
    if (!cuts_) return;
    RECT clip{};
    const int kind = GetClipBox(dc_, &clip);
    const rtl::TRect part{int(std::max<std::int64_t>(x0, clip.Left)), int(std::max<std::int64_t>(y0, clip.Top)),
                          int(std::min<std::int64_t>(x1, clip.Right)), int(std::min<std::int64_t>(y1, clip.Bottom))};
    const std::size_t room = bitmaps_->budget > bitmaps_->held ? bitmaps_->budget - bitmaps_->held : 0;
    if (part.IsEmpty()) return cuts_->Add({}, false, nullptr, room);
    if (kind != COMPLEXREGION) return cuts_->Add(part, copied, nullptr, room);
    const Region clipped = ViewClip();
    cuts_->Add(part, copied, &clipped, room);
  }

  HGDIOBJ Make(HGDIOBJ o) {
    if (o) made_.push_back(o);
    return o;
  }

  HDC dc_;
  rtl::TRect dest_;
  double fx_, fy_, fw_, fh_;
  TMetafileBitmaps* bitmaps_;
  TDrawCuts* cuts_;
  std::size_t draws_ = 0;  // bitmap draws played so far
  bool measuring_;
  std::size_t drawFrom_;
  bool clipped_ = false;  // a clip of the file's was set
  int saved_ = 0, fileSaves_ = 0;
  std::vector<HGDIOBJ> made_;
  HRGN clipRgn_ = nullptr;  // where the clip is read
};

// ---- WMF -----------------------------------------------------------------------

struct TWmfLayout {
  std::size_t records = 0;  // offset of the first record
  bool placeable = false;
  double bl = 0, bt = 0, bw = 0, bh = 0;  // bounding box in logical units
  int inch = 1440;
  std::size_t objects = 0;  // the header's handle count: the most objects alive at once
};

TWmfLayout WmfLayout(const std::uint8_t* d, std::size_t n) {
  TWmfLayout l;
  std::size_t pos = 0;
  if (n >= 22 && U32(d) == kPlaceableKey) {
    l.placeable = true;
    l.bl = I16(d + 6);
    l.bt = I16(d + 8);
    l.bw = I16(d + 10) - l.bl;
    l.bh = I16(d + 12) - l.bt;
    l.inch = U16(d + 14) ? U16(d + 14) : 1440;
    pos = 22;
  }
  if (n < pos + 18) Bad("no header");
  const int type = U16(d + pos), words = U16(d + pos + 2);
  if ((type != 1 && type != 2) || words != 9) Bad("no header");
  l.records = pos + 18;
  l.objects = U16(d + pos + 10);
  return l;
}

struct TWmfRecordName {
  unsigned type;
  const char* name;
};
const TWmfRecordName kWmfNames[] = {
    {0x0817, "META_ARC"}, {0x0830, "META_CHORD"}, {0x0548, "META_EXTFLOODFILL"}, {0x0419, "META_FLOODFILL"},
    {0x0228, "META_FILLREGION"}, {0x0429, "META_FRAMEREGION"}, {0x0231, "META_SETMAPPERFLAGS"},
    {0x0625, "META_PATBLT"}, {0x0922, "META_BITBLT"}, {0x0B23, "META_STRETCHBLT"}, {0x0D33, "META_SETDIBTODEV"},
    {0x0142, "META_DIBCREATEPATTERNBRUSH"}, {0x01F9, "META_CREATEPATTERNBRUSH"}, {0x06FF, "META_CREATEREGION"},
    {0x00F7, "META_CREATEPALETTE"}, {0x0436, "META_ANIMATEPALETTE"}, {0x0037, "META_SETPALENTRIES"},
    {0x0139, "META_RESIZEPALETTE"}, {0x012C, "META_SELECTCLIPREGION"}, {0x0220, "META_OFFSETCLIPRGN"},
};

const char* WmfName(unsigned type) {
  for (const auto& n : kWmfNames)
    if (n.type == type) return n.name;
  return "unknown";
}

// A new object takes the lowest empty slot, as the records that select and
// delete it count on.
void WmfObject(TPlayer& p, TObj o, std::size_t limit) {
  CountWork(WorkCounters().objectSlots);
  if (!p.freeObjects.empty()) {
    p.objects[*p.freeObjects.begin()] = o;
    p.freeObjects.erase(p.freeObjects.begin());
    return;
  }
  if (p.objects.size() >= limit) Bad("more objects than its header declares");
  p.objects.push_back(o);
}

void PlayWmfRecords(TPlayer& p, const std::uint8_t* d, std::size_t n, const TWmfLayout& l) {
  // The file's window is the frame already: its own mapping is the identity.
  for (std::size_t pos = l.records;;) {
    if (pos + 6 > n) Bad("missing end record");
    const std::size_t size = std::size_t(U32(d + pos)) * 2;
    const unsigned type = U16(d + pos + 4);
    if (size < 6 || pos + size > n) Bad("record outside the file");
    p.record = pos;
    const std::uint8_t* a = d + pos + 6;  // parameters, 16-bit words
    const std::size_t na = size - 6;
    auto w = [&](std::size_t i) -> std::int16_t {
      if (2 * i + 2 > na) Bad("short record");
      return I16(a + 2 * i);
    };
    auto color = [&](std::size_t i) -> COLORREF {
      if (2 * i + 4 > na) Bad("short record");
      return U32(a + 2 * i) & 0xFFFFFF;
    };
    auto points = [&](std::size_t first, int count) {
      std::vector<POINT> pts;
      if (count < 0 || 2 * (first + 2 * std::size_t(count)) > na) Bad("short record");
      for (int i = 0; i < count; ++i) pts.push_back(p.P(w(first + 2 * i), w(first + 2 * i + 1)));
      return pts;
    };
    switch (type) {
      case 0x0000: return;  // META_EOF
      case 0x0201: SetBkColor(p.dc(), color(0)); break;
      case 0x0102: SetBkMode(p.dc(), w(0)); break;
      case 0x0103: break;  // META_SETMAPMODE: the frame maps the file
      case 0x0104: SetROP2(p.dc(), w(0)); break;
      case 0x0105: case 0x0108: case 0x0234: case 0x0035: case 0x0626: case 0x0107: case 0x0106: break;
      case 0x0209: SetTextColor(p.dc(), color(0)); break;
      case 0x012E: SetTextAlign(p.dc(), UINT(std::uint16_t(w(0)))); break;
      case 0x020B: case 0x020C: case 0x020D: case 0x020E: case 0x0211: case 0x0212: case 0x0410: case 0x0412:
        break;  // window and viewport: the frame is the first window (see above)
      case 0x001E: p.Save(); break;
      case 0x0127: p.Restore(w(0)); break;
      case 0x0214: p.MoveTo(w(1), w(0)); break;
      case 0x0213: p.LineTo(w(1), w(0)); break;
      case 0x041B: p.Rect(w(3), w(2), w(1), w(0), 0); break;
      case 0x0418: p.Rect(w(3), w(2), w(1), w(0), 1); break;
      case 0x061C: p.Rect(w(5), w(4), w(3), w(2), 2, w(1), w(0)); break;
      case 0x0817: p.ArcPie(false, w(7), w(6), w(5), w(4), w(3), w(2), w(1), w(0)); break;
      case 0x081A: p.ArcPie(true, w(7), w(6), w(5), w(4), w(3), w(2), w(1), w(0)); break;
      case 0x041F: p.Pixel(w(3), w(2), color(0)); break;
      case 0x0324: p.Poly(points(1, w(0)), true); break;
      case 0x0325: p.Poly(points(1, w(0)), false); break;
      case 0x0538: {
        const int polys = w(0);
        std::size_t at = 1 + std::size_t(std::max(0, polys));
        std::vector<std::vector<POINT>> all;
        for (int k = 0; k < polys; ++k) {
          const int c = w(1 + std::size_t(k));
          all.push_back(points(at, c));
          at += 2 * std::size_t(c);
        }
        p.PolyPoly(all);
        break;
      }
      case 0x0416: p.ClipRect(false, w(3), w(2), w(1), w(0)); break;
      case 0x0415: p.ClipRect(true, w(3), w(2), w(1), w(0)); break;
      case 0x0521: {  // META_TEXTOUT: length, string (even), y, x
        const int len = w(0);
        if (len < 0) Bad("negative text length");
        const std::size_t padded = (std::size_t(len) + 1) / 2;
        if (2 + 2 * padded + 4 > na) Bad("short record");
        const String s = DecodeAnsi(a + 2, std::size_t(len), p.charset);
        p.Text(w(2 + padded), w(1 + padded), s, false, nullptr);
        break;
      }
      case 0x0A32: {  // META_EXTTEXTOUT: y, x, length, options, [rect], string, [dx]
        const int len = w(2);
        if (len < 0) Bad("negative text length");
        const unsigned options = std::uint16_t(w(3));
        std::size_t at = 4;
        RECT r{};
        const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
        if (hasRect) {
          r = {w(4), w(5), w(6), w(7)};
          at = 8;
        }
        if (2 * at + std::size_t(len) > na) Bad("short record");
        const String s = DecodeAnsi(a + 2 * at, std::size_t(len), p.charset);
        p.Text(w(1), w(0), s, options & ETO_OPAQUE, hasRect ? &r : nullptr);
        break;
      }
      case 0x02FA: {  // META_CREATEPENINDIRECT
        if (p.Measuring()) break;
        TObj o;
        o.kind = TObj::Pen;
        o.pen.lopnStyle = UINT(std::uint16_t(w(0)) & 0xFF);
        o.pen.lopnWidth = {w(1), 0};
        o.pen.lopnColor = color(3);
        WmfObject(p, o, l.objects);
        break;
      }
      case 0x02FC: {  // META_CREATEBRUSHINDIRECT
        if (p.Measuring()) break;
        TObj o;
        o.kind = TObj::Brush;
        o.brush.lbStyle = UINT(std::uint16_t(w(0)));
        o.brush.lbColor = color(1);
        o.brush.lbHatch = std::uint16_t(w(3));
        if (o.brush.lbStyle > BS_HATCHED) Unsupported("WMF", type, "pattern brush");
        WmfObject(p, o, l.objects);
        break;
      }
      case 0x02FB: {  // META_CREATEFONTINDIRECT (a 16-bit LOGFONT)
        if (p.Measuring()) break;
        if (na < 18) Bad("short record");
        TObj o;
        o.kind = TObj::Font;
        o.font.lfHeight = w(0);
        o.font.lfWidth = w(1);
        o.font.lfEscapement = w(2);
        o.font.lfOrientation = w(3);
        o.font.lfWeight = w(4);
        o.font.lfItalic = a[10];
        o.font.lfUnderline = a[11];
        o.font.lfStrikeOut = a[12];
        o.font.lfCharSet = a[13];
        const String face = DecodeAnsi(a + 18, std::min<std::size_t>(32, na - 18), o.font.lfCharSet);
        for (std::size_t i = 0; i < face.size() && i + 1 < LF_FACESIZE && face[i]; ++i) o.font.lfFaceName[i] = face[i];
        WmfObject(p, o, l.objects);
        break;
      }
      case 0x012D: {
        if (p.Measuring()) break;
        const int i = std::uint16_t(w(0));
        if (i >= int(p.objects.size())) Bad("selects an object that was never made");
        p.Select(p.objects[std::size_t(i)]);
        break;
      }
      case 0x01F0: {
        if (p.Measuring()) break;
        const int i = std::uint16_t(w(0));
        if (i < int(p.objects.size())) {
          p.objects[std::size_t(i)] = TObj();
          p.freeObjects.insert(std::size_t(i));
        }
        break;
      }
      case 0x0940: case 0x0B41: case 0x0F43: {  // META_DIBBITBLT, META_DIBSTRETCHBLT, META_STRETCHDIB
        // Parameters after the raster operation, in reverse order.
        const bool stretchDib = type == 0x0F43;
        const bool stretch = type != 0x0940;
        const std::size_t first = stretchDib ? 3 : 2;
        const std::size_t count = stretch ? 8 : 6;
        if (na < 4) Bad("short record");
        const DWORD op = DWORD(U32(a));
        auto q = [&](std::size_t k) { return w(first + count - 1 - k); };  // k-th in forward order
        double dx, dy, dw, dh;
        int sx, sy, sw, sh;
        if (stretch) {
          dx = q(0), dy = q(1), dw = q(2), dh = q(3), sx = q(4), sy = q(5), sw = q(6), sh = q(7);
        } else {
          dx = q(0), dy = q(1), dw = q(2), dh = q(3), sx = q(4), sy = q(5), sw = int(dw), sh = int(dh);
        }
        const std::size_t bmiAt = 2 * (first + count);
        if (bmiAt >= na) {
          p.Fill(dx, dy, dw, dh, op);  // no bitmap: a pattern fill
          break;
        }
        const std::uint8_t* bmi = a + bmiAt;
        const std::size_t rest = na - bmiAt;
        if (rest < 40 && !(rest >= 12 && U32(bmi) == 12)) Bad("bitmap header");
        const std::uint32_t hdr = U32(bmi);
        if (hdr > rest) Bad("bitmap header");
        const int bpp = hdr == 12 ? U16(bmi + 10) : U16(bmi + 14);
        std::uint32_t colors = hdr >= 40 && U32(bmi + 32) ? U32(bmi + 32) : bpp <= 8 ? (1u << bpp) : 0;
        if (hdr >= 40 && U32(bmi + 16) == 3) colors = 3;
        const std::uint64_t bmiSize = std::uint64_t(hdr) + std::uint64_t(colors) * (hdr == 12 ? 3 : 4);
        if (bmiSize > rest) Bad("bitmap palette");
        p.Dib(bmi, std::size_t(bmiSize), bmi + bmiSize, rest - std::size_t(bmiSize), dx, dy, dw, dh, sx, sy, sw, sh);
        break;
      }
      default: Unsupported("WMF", type, WmfName(type));
    }
    pos += size;
  }
}

void PlayWmf(HDC dc, const std::uint8_t* d, std::size_t n, const rtl::TRect& dest, TMetafileBitmaps* bitmaps) {
  const TWmfLayout l = WmfLayout(d, n);
  // The frame: the placeable box, else the window that the file sets first.
  double fx = l.bl, fy = l.bt, fw = l.bw, fh = l.bh;
  if (!l.placeable) {
    bool org = false, ext = false;
    for (std::size_t pos = l.records; pos + 6 <= n;) {
      const std::size_t size = std::size_t(U32(d + pos)) * 2;
      const unsigned type = U16(d + pos + 4);
      if (size < 6 || pos + size > n || type == 0) break;
      if (type == 0x020B && !org && size >= 10) fy = I16(d + pos + 6), fx = I16(d + pos + 8), org = true;
      if (type == 0x020C && !ext && size >= 10) fh = I16(d + pos + 6), fw = I16(d + pos + 8), ext = true;
      pos += size;
    }
    if (!ext) Bad("no picture size (no placeable header, no window extent)");
  }
  if (fw == 0 || fh == 0) Bad("empty picture frame");
  // Played first to find the last bitmap that covers all of the picture
  // and what later bitmaps hide of each, then drawn from it on, each bitmap
  // where it is seen.
  std::size_t cover = 0;
  TDrawCuts cuts;
  for (const bool measuring : {true, false}) {
    TPlayer p(dc, dest, fx, fy, fw, fh, bitmaps, &cuts, measuring, cover);
    PlayWmfRecords(p, d, n, l);
    cover = p.lastCover;
    if (measuring) cuts.Settle();
  }
}

// ---- EMF -----------------------------------------------------------------------

struct TEmfHeader {
  double fx, fy, fw, fh;  // the frame in reference-device pixels
  int width, height;       // natural size at 96 per inch
};

TEmfHeader EmfHeader(const std::uint8_t* d, std::size_t n) {
  if (n < 88 || U32(d) != 1 || U32(d + 40) != kEmfSignature) Bad("no enhanced metafile header");
  const std::uint32_t hsize = U32(d + 4);
  if (hsize < 88 || hsize > n) Bad("bad header");
  // Frame in 0.01 mm, the reference device in pixels and millimetres.
  const double fl = I32(d + 24), ft = I32(d + 28), fr = I32(d + 32), fb = I32(d + 36);
  const double devW = I32(d + 72), devH = I32(d + 76), mmW = I32(d + 80), mmH = I32(d + 84);
  TEmfHeader h{};
  if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0 && fr > fl && fb > ft) {
    const double pxX = devW / (mmW * 100.0), pxY = devH / (mmH * 100.0);
    h.fx = fl * pxX;
    h.fy = ft * pxY;
    h.fw = (fr - fl) * pxX;
    h.fh = (fb - ft) * pxY;
    h.width = int(std::lround((fr - fl) / 2540.0 * 96.0));
    h.height = int(std::lround((fb - ft) / 2540.0 * 96.0));
  } else {
    // Without a usable frame: the bounds, inclusive, in device pixels.
    const double bl = I32(d + 8), bt = I32(d + 12), br = I32(d + 16), bb = I32(d + 20);
    h.fx = bl;
    h.fy = bt;
    h.fw = br - bl + 1;
    h.fh = bb - bt + 1;
    if (h.fw < 1 || h.fh < 1 || h.fw > kMaxSide || h.fh > kMaxSide) Bad("bad picture size");
    h.width = int(h.fw);
    h.height = int(h.fh);
  }
  if (h.fw <= 0 || h.fh <= 0 || h.width <= 0 || h.height <= 0) Bad("empty picture frame");
  return h;
}

const char* EmfName(unsigned type) {
  static const std::map<unsigned, const char*> names = {
      {2, "EMR_POLYBEZIER"}, {5, "EMR_POLYBEZIERTO"}, {7, "EMR_POLYPOLYLINE"}, {16, "EMR_SETMAPPERFLAGS"},
      {26, "EMR_OFFSETCLIPRGN"}, {31, "EMR_SCALEVIEWPORTEXTEX"}, {32, "EMR_SCALEWINDOWEXTEX"},
      {35, "EMR_SETWORLDTRANSFORM"}, {36, "EMR_MODIFYWORLDTRANSFORM"}, {41, "EMR_ANGLEARC"}, {46, "EMR_CHORD"},
      {53, "EMR_FILLRGN"}, {55, "EMR_ARCTO"}, {56, "EMR_POLYDRAW"}, {59, "EMR_BEGINPATH"}, {60, "EMR_ENDPATH"},
      {61, "EMR_CLOSEFIGURE"}, {62, "EMR_FILLPATH"}, {63, "EMR_STROKEANDFILLPATH"}, {64, "EMR_STROKEPATH"},
      {67, "EMR_SELECTCLIPPATH"}, {71, "EMR_FILLRGN"}, {72, "EMR_FRAMERGN"}, {74, "EMR_PAINTRGN"},
      {75, "EMR_EXTSELECTCLIPRGN"}, {78, "EMR_MASKBLT"}, {79, "EMR_PLGBLT"},
      {83, "EMR_POLYBEZIER16"}, {85, "EMR_POLYBEZIER16"}, {88, "EMR_POLYBEZIERTO16"}, {90, "EMR_POLYPOLYLINE16"},
      {92, "EMR_POLYDRAW16"}, {93, "EMR_CREATEMONOBRUSH"}, {94, "EMR_CREATEDIBPATTERNBRUSHPT"},
      {96, "EMR_POLYTEXTOUTA"}, {97, "EMR_POLYTEXTOUTW"}, {108, "EMR_SMALLTEXTOUT"}, {114, "EMR_ALPHABLEND"},
      {116, "EMR_TRANSPARENTBLT"}, {118, "EMR_GRADIENTFILL"},
  };
  const auto it = names.find(type);
  return it == names.end() ? "unknown" : it->second;
}

void PlayEmfRecords(TPlayer& p, const std::uint8_t* d, std::size_t n) {
  // Objects by index, below the header's handle count; only those made are held.
  const std::uint32_t handles = U16(d + 56);
  std::map<std::uint32_t, TObj> table;
  for (std::size_t pos = 0;;) {
    if (pos + 8 > n) Bad("missing end record");
    const unsigned type = U32(d + pos);
    const std::size_t size = U32(d + pos + 4);
    if (size < 8 || size % 4 || pos + size > n) Bad("record outside the file");
    p.record = pos;
    const std::uint8_t* a = d + pos + 8;
    const std::size_t na = size - 8;
    auto i32 = [&](std::size_t k) -> std::int32_t {
      if (4 * k + 4 > na) Bad("short record");
      return I32(a + 4 * k);
    };
    auto u32 = [&](std::size_t k) { return std::uint32_t(i32(k)); };
    auto slot = [&](std::uint32_t i) -> TObj& {
      if (i >= handles) Bad("object index beyond the header's handle count");
      return table[i];
    };
    // A part (header or bits) at an offset from the record's start, wholly inside the record.
    auto part = [&](std::uint32_t off, std::uint32_t bytes) {
      if (off < 8 || std::uint64_t(off) - 8 + bytes > na) Bad("bitmap outside its record");
      return a + (off - 8);
    };
    // Points after a bounds rectangle and a count: 32-bit or 16-bit pairs.
    auto points = [&](std::size_t at, std::uint32_t count, bool small) {
      std::vector<POINT> pts;
      const std::size_t unit = small ? 4 : 8;
      if (at + std::size_t(count) * unit > na) Bad("short record");
      for (std::uint32_t k = 0; k < count; ++k) {
        const std::uint8_t* q = a + at + k * unit;
        pts.push_back(small ? p.P(I16(q), I16(q + 2)) : p.P(I32(q), I32(q + 4)));
      }
      return pts;
    };
    switch (type) {
      case 1: break;  // the header
      case 14: return;  // EMR_EOF
      case 17: {      // EMR_SETMAPMODE
        p.mapMode = i32(0);
        if (p.mapMode != 1 && p.mapMode != 7 && p.mapMode != 8) Unsupported("EMF", type, "EMR_SETMAPMODE (metric map modes)");
        p.scaled = p.mapMode != 1;
        break;
      }
      case 9: p.wex = i32(0) ? i32(0) : 1, p.wey = i32(1) ? i32(1) : 1; break;
      case 10: p.wox = i32(0), p.woy = i32(1); break;
      case 11: p.vex = i32(0) ? i32(0) : 1, p.vey = i32(1) ? i32(1) : 1; break;
      case 12: p.vox = i32(0), p.voy = i32(1); break;
      case 18: SetBkMode(p.dc(), i32(0)); break;
      case 20: SetROP2(p.dc(), i32(0)); break;
      case 22: SetTextAlign(p.dc(), u32(0)); break;
      case 24: SetTextColor(p.dc(), u32(0) & 0xFFFFFF); break;
      case 25: SetBkColor(p.dc(), u32(0) & 0xFFFFFF); break;
      case 19: case 21: case 13: case 58: case 70: case 98: case 115: case 48: case 49: case 50: case 51: case 52:
      case 57: case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107: case 109: case 110:
      case 111: case 112: case 113: case 119: case 120: case 121: case 122:
        break;  // fill mode, stretch mode, brush origin, comments, colour management, palettes: nothing to draw
      case 33: p.Save(); break;
      case 34: p.Restore(i32(0)); break;
      case 27: p.MoveTo(i32(0), i32(1)); break;
      case 54: p.LineTo(i32(0), i32(1)); break;
      case 15: p.Pixel(i32(0), i32(1), u32(2) & 0xFFFFFF); break;
      case 43: p.Rect(i32(0), i32(1), i32(2), i32(3), 0); break;
      case 42: p.Rect(i32(0), i32(1), i32(2), i32(3), 1); break;
      case 44: p.Rect(i32(0), i32(1), i32(2), i32(3), 2, i32(4), i32(5)); break;
      case 45: case 47:
        p.ArcPie(type == 47, i32(0), i32(1), i32(2), i32(3), i32(4), i32(5), i32(6), i32(7));
        break;
      case 30: p.ClipRect(false, i32(0), i32(1), i32(2), i32(3)); break;
      case 29: p.ClipRect(true, i32(0), i32(1), i32(2), i32(3)); break;
      case 3: case 4: case 86: case 87: {  // EMR_POLYGON, EMR_POLYLINE and their 16-bit forms
        const bool small = type >= 86;
        p.Poly(points(20, u32(4), small), type == 3 || type == 86);
        break;
      }
      case 6: case 89: {  // EMR_POLYLINETO(16): from the current position
        std::vector<POINT> pts = points(20, u32(4), type == 89);
        POINT cur;
        GetCurrentPositionEx(p.dc(), &cur);
        pts.insert(pts.begin(), cur);
        p.Poly(pts, false);
        if (!pts.empty()) MoveToEx(p.dc(), pts.back().X, pts.back().Y, nullptr);
        break;
      }
      case 8: case 91: {  // EMR_POLYPOLYGON(16): bounds, polygon count, point count, counts, points
        const bool small = type == 91;
        const std::uint32_t polys = u32(4);
        if (polys > na / 4) Bad("short record");
        std::size_t at = 24 + 4 * std::size_t(polys);
        std::vector<std::vector<POINT>> all;
        for (std::uint32_t k = 0; k < polys; ++k) {
          const std::uint32_t c = u32(6 + k);
          all.push_back(points(at, c, small));
          at += std::size_t(c) * (small ? 4 : 8);
        }
        p.PolyPoly(all);
        break;
      }
      case 37: {  // EMR_SELECTOBJECT
        if (p.Measuring()) break;
        const std::uint32_t i = u32(0);
        if (i & 0x80000000u) p.SelectStock(int(i & 0x7FFFFFFF));
        else p.Select(slot(i));
        break;
      }
      case 40: {  // EMR_DELETEOBJECT: stock objects are never deleted
        if (p.Measuring()) break;
        const std::uint32_t i = u32(0);
        if (!(i & 0x80000000u)) slot(i) = TObj();
        break;
      }
      case 38: {  // EMR_CREATEPEN: index, style, width (x, y), colour
        if (p.Measuring()) break;
        TObj o;
        o.kind = TObj::Pen;
        o.pen.lopnStyle = u32(1) & 0xFF;
        o.pen.lopnWidth = {i32(2), 0};
        o.pen.lopnColor = u32(4) & 0xFFFFFF;
        slot(u32(0)) = o;
        break;
      }
      case 95: {  // EMR_EXTCREATEPEN: index, bmi offsets (4), style, width, brush style, colour, hatch
        if (p.Measuring()) break;
        TObj o;
        o.kind = TObj::Pen;
        o.pen.lopnStyle = u32(5) & 0xFF;
        o.pen.lopnWidth = {i32(6), 0};
        o.pen.lopnColor = u32(8) & 0xFFFFFF;
        if (u32(7) == BS_NULL) o.pen.lopnStyle = PS_NULL;
        slot(u32(0)) = o;
        break;
      }
      case 39: {  // EMR_CREATEBRUSHINDIRECT: index, style, colour, hatch
        if (p.Measuring()) break;
        TObj o;
        o.kind = TObj::Brush;
        o.brush.lbStyle = u32(1);
        o.brush.lbColor = u32(2) & 0xFFFFFF;
        o.brush.lbHatch = u32(3);
        if (o.brush.lbStyle > BS_HATCHED) Unsupported("EMF", type, "EMR_CREATEBRUSHINDIRECT (pattern brush)");
        slot(u32(0)) = o;
        break;
      }
      case 82: {  // EMR_EXTCREATEFONTINDIRECTW: index, LOGFONTW
        if (p.Measuring()) break;
        if (na < 4 + 92) Bad("short record");
        TObj o;
        o.kind = TObj::Font;
        const std::uint8_t* f = a + 4;
        o.font.lfHeight = I32(f);
        o.font.lfWidth = I32(f + 4);
        o.font.lfEscapement = I32(f + 8);
        o.font.lfOrientation = I32(f + 12);
        o.font.lfWeight = I32(f + 16);
        o.font.lfItalic = f[20];
        o.font.lfUnderline = f[21];
        o.font.lfStrikeOut = f[22];
        o.font.lfCharSet = f[23];
        for (int k = 0; k + 1 < LF_FACESIZE; ++k) {
          const char16_t c = char16_t(U16(f + 28 + 2 * k));
          if (!c) break;
          o.font.lfFaceName[k] = c;
        }
        slot(u32(0)) = o;
        break;
      }
      case 84: case 83: {  // EMR_EXTTEXTOUTW / A: bounds, mode, scales, EMRTEXT
        const std::int32_t x = i32(7), y = i32(8);
        const std::uint32_t chars = u32(9), off = u32(10), options = u32(11);
        RECT r{i32(12), i32(13), i32(14), i32(15)};
        const std::size_t unit = type == 84 ? 2 : 1;
        if (off < 8 || off - 8 + std::size_t(chars) * unit > na) Bad("short record");
        String s;
        if (type == 84) {
          for (std::uint32_t k = 0; k < chars; ++k) s += char16_t(U16(a + off - 8 + 2 * k));
        } else {
          s = DecodeAnsi(a + off - 8, chars, p.charset);
        }
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) && r.Right > r.Left && r.Bottom > r.Top;
        p.Text(x, y, s, options & ETO_OPAQUE, hasRect ? &r : nullptr);
        break;
      }
      case 81: {  // EMR_STRETCHDIBITS
        const std::int32_t dx = i32(4), dy = i32(5), sx = i32(6), sy = i32(7), sw = i32(8), sh = i32(9);
        const std::uint32_t offBmi = u32(10), cbBmi = u32(11), offBits = u32(12), cbBits = u32(13);
        const std::int32_t dw = i32(16), dh = i32(17);
        if (cbBmi == 0) Bad("bitmap outside its record");
        p.Dib(part(offBmi, cbBmi), cbBmi, part(offBits, cbBits), cbBits, dx, dy, dw, dh, sx, sy, sw, sh);
        break;
      }
      case 80: {  // EMR_SETDIBITSTODEVICE: a part of a bitmap at its own size
        const std::int32_t dx = i32(4), dy = i32(5), sx = i32(6), sw = i32(8), sh = i32(9);
        std::int64_t sy = i32(7);
        const std::uint32_t offBmi = u32(10), cbBmi = u32(11), offBits = u32(12), cbBits = u32(13);
        const std::uint32_t startScan = u32(15), scans = u32(16);
        if (cbBmi < 12) Bad("bitmap outside its record");
        // The bits hold the bitmap's scans from `startScan` on (counted from
        // its bottom when it is stored bottom up, as the source rectangle's
        // rows are): drawn as a bitmap of those scans alone.
        std::vector<std::uint8_t> bmi(part(offBmi, cbBmi), part(offBmi, cbBmi) + cbBmi);
        const bool core = U32(bmi.data()) == 12;
        const std::int64_t height = core ? I16(bmi.data() + 6) : I32(bmi.data() + 8);
        const std::uint32_t compression = core || cbBmi < 40 ? 0 : U32(bmi.data() + 16);
        if (compression == 0 && scans > 0 && std::int64_t(scans) < std::abs(height)) {
          const std::int64_t h = height < 0 ? -std::int64_t(scans) : std::int64_t(scans);
          for (int k = 0; k < (core ? 2 : 4); ++k) bmi[std::size_t((core ? 6 : 8) + k)] = std::uint8_t(std::uint64_t(h) >> (8 * k));
          sy -= startScan;
        }
        p.Dib(bmi.data(), cbBmi, part(offBits, cbBits), cbBits, dx, dy, sw, sh, sx,
              int(std::clamp<std::int64_t>(sy, INT32_MIN, INT32_MAX)), sw, sh);
        break;
      }
      case 76: case 77: {  // EMR_BITBLT, EMR_STRETCHBLT
        const std::int32_t dx = i32(4), dy = i32(5), dw = i32(6), dh = i32(7);
        const DWORD rop = u32(8);
        const std::int32_t sx = i32(9), sy = i32(10);
        const std::uint32_t offBmi = u32(19), cbBmi = u32(20), offBits = u32(21), cbBits = u32(22);
        if (cbBmi == 0) {
          p.Fill(dx, dy, dw, dh, rop);
          break;
        }
        const std::int32_t sw = type == 77 ? i32(23) : dw, sh = type == 77 ? i32(24) : dh;
        p.Dib(part(offBmi, cbBmi), cbBmi, part(offBits, cbBits), cbBits, dx, dy, dw, dh, sx, sy, sw, sh);
        break;
      }
      default: Unsupported("EMF", type, EmfName(type));
    }
    pos += size;
  }
}

void PlayEmf(HDC dc, const std::uint8_t* d, std::size_t n, const rtl::TRect& dest, TMetafileBitmaps* bitmaps) {
  const TEmfHeader h = EmfHeader(d, n);
  // As a WMF: measured, then drawn from the last bitmap covering all of
  // it, each bitmap where it is seen.
  std::size_t cover = 0;
  TDrawCuts cuts;
  for (const bool measuring : {true, false}) {
    TPlayer p(dc, dest, h.fx, h.fy, h.fw, h.fh, bitmaps, &cuts, measuring, cover);
    PlayEmfRecords(p, d, n);
    cover = p.lastCover;
    if (measuring) cuts.Settle();
  }
}

}  // namespace

void MetafileSize(const std::uint8_t* data, std::size_t size, int& width, int& height, bool& enhanced) {
  if (size >= 44 && U32(data) == 1 && U32(data + 40) == kEmfSignature) {
    const TEmfHeader h = EmfHeader(data, size);
    width = h.width;
    height = h.height;
    enhanced = true;
  } else {
    const TWmfLayout l = WmfLayout(data, size);
    enhanced = false;
    if (l.placeable) {
      width = int(std::lround(std::fabs(l.bw) * 96.0 / l.inch));
      height = int(std::lround(std::fabs(l.bh) * 96.0 / l.inch));
    } else {
      width = height = 0;
      for (std::size_t pos = l.records; pos + 6 <= size;) {
        const std::size_t n = std::size_t(U32(data + pos)) * 2;
        if (n < 6 || pos + n > size || U16(data + pos + 4) == 0) break;
        if (U16(data + pos + 4) == 0x020C && n >= 10) {
          height = std::abs(I16(data + pos + 6));
          width = std::abs(I16(data + pos + 8));
          break;
        }
        pos += n;
      }
    }
  }
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) Bad("bad picture size");
}

void PlayMetafile(HDC dc, const std::uint8_t* data, std::size_t size, const rtl::TRect& dest,
                  TMetafileBitmaps* bitmaps) {
  TMetafileBitmaps once;
  if (!bitmaps) bitmaps = &once;
  if (size >= 44 && U32(data) == 1 && U32(data + 40) == kEmfSignature) PlayEmf(dc, data, size, dest, bitmaps);
  else PlayWmf(dc, data, size, dest, bitmaps);
}

namespace {
// The bitmaps of a file of `size` bytes: the file and what is kept of them share one budget.
std::shared_ptr<TMetafileBitmaps> BitmapsFor(std::size_t size) {
  auto b = std::make_shared<TMetafileBitmaps>();
  b->budget = kPreviewMemoryCap - std::min(size, kPreviewMemoryCap);
  return b;
}
}  // namespace

TMetafile::TMetafile() : bitmaps_(BitmapsFor(0)) {}
TMetafile::~TMetafile() = default;

void TMetafile::Assign(rtl::TPersistent* source) {
  if (auto* m = dynamic_cast<TMetafile*>(source)) {
    if (m == this) return;
    data_ = m->data_;
    bitmaps_ = BitmapsFor(data_ ? data_->size() : 0);
    enhanced_ = m->enhanced_;
    width_ = m->width_;
    height_ = m->height_;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TMetafile::Load(std::vector<std::uint8_t>&& data) {
  int w = 0, h = 0;
  bool enhanced = false;
  MetafileSize(data.data(), data.size(), w, h, enhanced);
  // Played once now, so that a record this player cannot draw is reported
  // when the file is opened, not at every paint.
  TBitmap probe(std::min(w, 64), std::min(h, 64));
  auto bitmaps = BitmapsFor(data.size());
  PlayMetafile(probe.Canvas()->Handle(), data.data(), data.size(), {0, 0, probe.Width(), probe.Height()},
               bitmaps.get());
  data_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  bitmaps_ = std::move(bitmaps);
  width_ = w;
  height_ = h;
  enhanced_ = enhanced;
  Changed();
}

void TMetafile::LoadFromStream(rtl::TStream* stream) {
  const rtl::Int64 n = stream->Size() - stream->Position();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<rtl::Int64>(0, n)));
  if (!data.empty()) stream->ReadBuffer(data.data(), rtl::Int64(data.size()));
  Load(std::move(data));
}

std::size_t TMetafile::KeptBitmapBytes() const {
  std::size_t n = 0;
  const auto add = [&n](const auto& kept) {
    for (const auto& [key, b] : kept) n += b && b->GetSurface() ? b->GetSurface()->ByteSize() : 0;
  };
  add(bitmaps_->whole);
  add(bitmaps_->shown);
  return n;
}

void TMetafile::SaveToStream(rtl::TStream* stream) {
  if (!Empty()) stream->WriteBuffer(data_->data(), rtl::Int64(data_->size()));
}

void TMetafile::Draw(TCanvas* canvas, const rtl::TRect& r) {
  if (Empty() || r.Width() <= 0 || r.Height() <= 0) return;
  HDC dc = canvas->Handle();
  refusal_.clear();
  try {
    PlayMetafile(dc, data_->data(), data_->size(), r, bitmaps_.get());
  } catch (const rtl::EInvalidGraphic& e) {
    // Checked when loaded; a paint draws what it can, and where the records
    // asked more work than a play does at this size, says so over the picture.
    if (!bitmaps_->TooMuchWork()) return;
    refusal_ = e.Message();
    RECT box{r.Left, r.Top, r.Right, r.Bottom};
    FillRect(dc, &box, HBRUSH(GetStockObject(WHITE_BRUSH)));
    RECT text{r.Left + 4, r.Top + 4, r.Right - 4, r.Bottom - 4};
    if (text.Right <= text.Left || text.Bottom <= text.Top) return;
    const int saved = SaveDC(dc);
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, 0);
    DrawText(dc, e.Message(), &text, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
    RestoreDC(dc, saved);
  }
}

}  // namespace gdi
