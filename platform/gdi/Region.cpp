/*
 * Builds and queries pixel regions by cutting the plane at the distinct top and bottom edges and
 * working out the covered x spans band by band. Combine, FromRects, RoundRect and Intersect feed
 * their bands from top to bottom into AppendBand, which joins equal neighbours and so keeps the
 * form that equality relies on. Ellipse goes through RoundRect, while Polygon and an Offset that
 * hits the int limits go through FromRects. Contains and Intersects use the sorted order to stop
 * early.
 */
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/gdi/WorkCounters.h"

namespace gdi {

using rtl::TRect;

namespace {

// Half-open column range [l, r): column r itself is not covered.
struct Span {
  int l, r;
  friend bool operator==(const Span&, const Span&) = default;
};

// Walks a banded rectangle list downwards: SpansAt(y) for increasing y
// costs the size of the bands passed, not of the whole list.
class BandCursor {
 public:
  explicit BandCursor(const std::vector<TRect>& rects) : rects_(rects) {}
  void SpansAt(int y, std::vector<Span>& out) {
    out.clear();
    while (pos_ < rects_.size() && rects_[pos_].Bottom <= y) ++pos_;
    // In a gap, the band at pos_ starts below y, so none of its rectangles passes the Top test and
    // out stays empty.
    for (std::size_t i = pos_; i < rects_.size() && rects_[i].Top == rects_[pos_].Top; ++i)
      if (rects_[i].Top <= y) out.push_back({rects_[i].Left, rects_[i].Right});
  }

 private:
  // Only a reference: the list must outlive the cursor and stay unchanged while it walks.
  const std::vector<TRect>& rects_;
  std::size_t pos_ = 0;
};

// Appends a band [y0, y1) with the spans, merging it into the previous band
// when that one ends at y0 with the same spans.
void AppendBand(std::vector<TRect>& out, std::size_t& lastBandStart, int y0, int y1,
                const std::vector<Span>& spans) {
  // A skipped band leaves a gap, so the next band's y0 no longer equals the last Bottom and the
  // two sides of the gap stay separate.
  if (spans.empty()) return;
  if (lastBandStart < out.size() && out[lastBandStart].Bottom == y0 &&
      out.size() - lastBandStart == spans.size()) {
    bool same = true;
    for (std::size_t i = 0; i < spans.size(); ++i)
      if (out[lastBandStart + i].Left != spans[i].l || out[lastBandStart + i].Right != spans[i].r) {
        same = false;
        break;
      }
    if (same) {
      // Equal spans only stretch the band: {2,5} over rows [0,1) and then [1,2) becomes one
      // rectangle two rows high.
      for (std::size_t i = lastBandStart; i < out.size(); ++i) out[i].Bottom = y1;
      return;
    }
  }
  lastBandStart = out.size();
  for (const Span& s : spans) out.push_back({s.l, y0, s.r, y1});
}

// With a and b both false every operation gives false, so uncovered stretches never enter a
// result.
bool Apply(Region::Op op, bool a, bool b) {
  switch (op) {
    case Region::Op::And: return a && b;
    case Region::Op::Or: return a || b;
    case Region::Op::Xor: return a != b;
    case Region::Op::Diff: return a && !b;
  }
  return false;
}

// Cuts the row at every span edge; between neighbouring cuts, membership in a and b cannot change,
// so testing the left end is enough. Diff of {0,10} and {4,6} has cuts 0, 4, 6, 10 and keeps {0,4}
// and {6,10}. Both inputs must be sorted and disjoint, because ia and ib only move forward.
void CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, Region::Op op,
                  std::vector<Span>& out) {
  out.clear();
  std::vector<int> xs;
  xs.reserve((a.size() + b.size()) * 2);
  for (const Span& s : a) xs.insert(xs.end(), {s.l, s.r});
  for (const Span& s : b) xs.insert(xs.end(), {s.l, s.r});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::size_t ia = 0, ib = 0;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    const int x = xs[i];
    while (ia < a.size() && a[ia].r <= x) ++ia;
    while (ib < b.size() && b[ib].r <= x) ++ib;
    const bool inA = ia < a.size() && a[ia].l <= x;
    const bool inB = ib < b.size() && b[ib].l <= x;
    if (Apply(op, inA, inB)) {
      // Neighbouring kept pieces grow into one span: Or of {0,5} and {3,8} yields pieces at 0, 3
      // and 5 that end up as {0,8}.
      if (!out.empty() && out.back().r == x)
        out.back().r = xs[i + 1];
      else
        out.push_back({x, xs[i + 1]});
    }
  }
}

// No rectangle starts or ends between two neighbouring edges, so the spans found at an upper edge
// hold for the whole band below it.
std::vector<int> BandEdges(const std::vector<TRect>& a, const std::vector<TRect>& b) {
  std::vector<int> ys;
  ys.reserve((a.size() + b.size()) * 2);
  for (const TRect& r : a) ys.insert(ys.end(), {r.Top, r.Bottom});
  for (const TRect& r : b) ys.insert(ys.end(), {r.Top, r.Bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  return ys;
}

}  // namespace

Region::Region(const TRect& r) {
  if (!r.IsEmpty()) rects_.push_back(r);
}

Region Region::Combine(const Region& a, const Region& b, Op op) {
  if (op == Op::And && (a.IsEmpty() || b.IsEmpty())) return {};
  if (b.IsEmpty() && op != Op::And) return a;
  // An empty a with Diff passes these shortcuts and still comes out empty, since Apply rejects
  // each piece.
  if (a.IsEmpty() && (op == Op::Or || op == Op::Xor)) return b;
  Region result;
  const std::vector<int> ys = BandEdges(a.rects_, b.rects_);
  std::vector<Span> sa, sb, out;
  std::size_t lastBand = 0;
  BandCursor ca(a.rects_), cb(b.rects_);
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    ca.SpansAt(ys[i], sa);
    cb.SpansAt(ys[i], sb);
    CombineSpans(sa, sb, op, out);
    AppendBand(result.rects_, lastBand, ys[i], ys[i + 1], out);
  }
  return result;
}

Region Region::FromRects(const std::vector<TRect>& rects) {
  std::vector<TRect> in;
  for (const TRect& r : rects)
    if (!r.IsEmpty()) in.push_back(r);
  Region result;
  if (in.empty()) return result;
  std::vector<int> ys;
  for (const TRect& r : in) ys.insert(ys.end(), {r.Top, r.Bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  // Top order lets next move forward only, so each rectangle enters active once.
  std::sort(in.begin(), in.end(), [](const TRect& a, const TRect& b) { return a.Top < b.Top; });
  // Sweep downwards keeping the rectangles that cover the current band.
  std::vector<TRect> active;
  std::size_t next = 0;
  std::vector<Span> spans, merged;
  std::size_t lastBand = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    const int y = ys[i];
    while (next < in.size() && in[next].Top <= y) active.push_back(in[next++]);
    active.erase(std::remove_if(active.begin(), active.end(), [y](const TRect& r) { return r.Bottom <= y; }),
                 active.end());
    spans.clear();
    for (const TRect& r : active) spans.push_back({r.Left, r.Right});
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.l < b.l; });
    merged.clear();
    for (const Span& sp : spans) {
      // The <= joins spans that merely touch, as {0,5} and {5,9}, which the banded form requires.
      // The max keeps {0,10} whole when {2,4} lies inside it.
      if (!merged.empty() && sp.l <= merged.back().r)
        merged.back().r = std::max(merged.back().r, sp.r);
      else
        merged.push_back(sp);
    }
    AppendBand(result.rects_, lastBand, y, ys[i + 1], merged);
  }
  return result;
}

// RoundRect caps the corner size at the box, so the radii become half its width and height.
Region Region::Ellipse(const TRect& b, int top, int bottom) {
  return RoundRect(b, INT32_MAX, INT32_MAX, top, bottom);  // corners as large as the box
}

Region Region::Polygon(const rtl::TPoint* points, int count, int top, int bottom) {
  if (!points || count < 3) return Region();
  int minY = points[0].Y, maxY = points[0].Y;
  for (int i = 0; i < count; ++i) {
    minY = std::min(minY, points[i].Y);
    maxY = std::max(maxY, points[i].Y);
  }
  std::vector<TRect> rects;
  std::vector<double> xs;
  minY = std::max({minY, top, -kShapeLimit});
  maxY = std::min({maxY, bottom, kShapeLimit});
  if (minY < maxY) CountWork(WorkCounters().shapeRows, std::uint64_t(maxY - minY));
  for (int y = minY; y < maxY; ++y) {
    const double yc = y + 0.5;
    xs.clear();
    for (int i = 0; i < count; ++i) {
      const rtl::TPoint a = points[i], b = points[(i + 1) % count];
      // Vertices have integer Y and yc ends in .5, so no vertex lies on the scan line. Horizontal
      // edges are never crossed, the division below never meets zero, and a closed outline gives
      // an even number of crossings to pair up.
      if ((a.Y <= yc) != (b.Y <= yc)) {
        const double x = a.X + (yc - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y);
        // Keeps the later conversion to int within range for far-off vertices.
        xs.push_back(std::clamp(x, -1073741824.0, 1073741824.0));
      }
    }
    std::sort(xs.begin(), xs.end());
    for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
      // Takes the columns whose centres lie between the crossings: 1.2 and 3.7 give x0 = 1 and x1
      // = 4, so columns 1, 2 and 3.
      const int x0 = int(std::ceil(xs[i] - 0.5)), x1 = int(std::ceil(xs[i + 1] - 0.5));
      if (x0 < x1) rects.push_back({x0, y, x1, y + 1});
    }
  }
  // FromRects merges the one-row rectangles, so equal rows collapse into one band.
  return FromRects(rects);
}

// Each row takes the corner ellipses' span at the row's centre line.
Region Region::RoundRect(const TRect& b, int ew, int eh, int top, int bottom) {
  Region result;
  if (b.IsEmpty()) return result;
  const double bw = double(b.Right) - b.Left, bh = double(b.Bottom) - b.Top;
  // The sign of ew and eh is ignored, and capping them at the box keeps opposite corners from
  // overlapping.
  const double ewd = std::min(std::abs(double(ew)), bw), ehd = std::min(std::abs(double(eh)), bh);
  // Rows beyond any surface, or outside the rows asked for, are not built:
  // absurd bounds must not hang.
  const int y0 = std::max({b.Top, top, -kShapeLimit}), y1 = std::min({b.Bottom, bottom, kShapeLimit});
  // Corners under two pixels are treated as square. This needs no row loop, so only top and bottom
  // limit the rows, and the constructor drops an empty result.
  if (ewd < 2 || ehd < 2) return Region(TRect{b.Left, std::max(b.Top, top), b.Right, std::min(b.Bottom, bottom)});
  const double ra = ewd / 2.0, rb = ehd / 2.0;
  const double cyTop = b.Top + rb, cyBottom = b.Bottom - rb;
  std::vector<Span> row;
  std::size_t lastBand = 0;
  if (y0 < y1) CountWork(WorkCounters().shapeRows, std::uint64_t(y1 - y0));
  for (int y = y0; y < y1; ++y) {
    const double yc = y + 0.5;
    double inset = 0;
    double dy = 0;
    if (yc < cyTop) dy = (cyTop - yc) / rb;
    else if (yc > cyBottom) dy = (yc - cyBottom) / rb;
    // dy is the row's distance from the corner centre as a fraction of rb. With ra = rb = 5 and
    // the box at 0, row 0 has dy = 0.9 and an inset of about 2.82, so it starts at column 3; row 4
    // has dy = 0.1 and starts at 0.
    if (dy > 0) inset = ra - ra * std::sqrt(std::max(0.0, 1 - dy * dy));
    const double l = std::round(b.Left + inset), r = std::round(b.Right - inset);
    row.clear();
    if (l < r) row.push_back({int(l), int(r)});
    AppendBand(result.rects_, lastBand, y, y + 1, row);
  }
  return result;
}

TRect Region::Box() const {
  if (rects_.empty()) return {};
  // Starts from a real rectangle so that only the region's own edges shape the box.
  TRect box = rects_.front();
  for (const TRect& r : rects_) {
    box.Left = std::min(box.Left, r.Left);
    box.Right = std::max(box.Right, r.Right);
    box.Top = std::min(box.Top, r.Top);
    box.Bottom = std::max(box.Bottom, r.Bottom);
  }
  return box;
}

bool Region::Contains(rtl::TPoint p) const {
  for (const TRect& r : rects_) {
    // Later rectangles start at this Top or lower, so none of them can hold the point.
    if (r.Top > p.Y) break;
    if (r.Contains(p)) return true;
  }
  return false;
}

bool Region::Intersects(const TRect& q) const {
  if (q.IsEmpty()) return false;
  for (const TRect& r : rects_) {
    if (r.Top >= q.Bottom) break;
    // Strict comparisons: rectangles that only share an edge do not intersect.
    if (r.Left < q.Right && q.Left < r.Right && r.Top < q.Bottom && q.Top < r.Bottom) return true;
  }
  return false;
}

// Edges pushed past the int range stop at its ends; rectangles squeezed
// empty there are dropped and the rest normalised again.
void Region::Offset(std::int64_t dx, std::int64_t dy) {
  const auto pin = [](std::int64_t v, bool* pinned) {
    const std::int64_t p = std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX);
    if (p != v) *pinned = true;
    return int(p);
  };
  bool pinned = false;
  for (TRect& r : rects_) {
    r.Left = pin(r.Left + dx, &pinned);
    r.Right = pin(r.Right + dx, &pinned);
    r.Top = pin(r.Top + dy, &pinned);
    r.Bottom = pin(r.Bottom + dy, &pinned);
  }
  // Moving all edges equally keeps the banded form, so a rebuild is needed only after an edge
  // stopped. A rectangle from INT32_MAX - 3 to INT32_MAX - 1 moved right by 5 has both edges at
  // INT32_MAX and must go.
  if (pinned) rects_ = FromRects(rects_).rects_;
}

Region Region::Intersect(const TRect& q) const {
  Region out;
  if (q.IsEmpty()) return out;
  // Clipping a banded list to a rectangle keeps it banded, but bands may
  // become equal and must merge again.
  std::vector<Span> spans;
  std::size_t lastBand = 0;
  std::size_t i = 0;
  while (i < rects_.size()) {
    const int top = rects_[i].Top, bottom = rects_[i].Bottom;
    spans.clear();
    // Consumes the whole band even when q misses it, so i always lands on the next band's first
    // rectangle.
    for (; i < rects_.size() && rects_[i].Top == top; ++i) {
      const int l = std::max(rects_[i].Left, q.Left), r = std::min(rects_[i].Right, q.Right);
      if (l < r) spans.push_back({l, r});
    }
    const int t = std::max(top, q.Top), b = std::min(bottom, q.Bottom);
    // Bands wholly above or below q have t >= b and are skipped. Bands {0,10} and {0,20} that meet
    // vertically both become {0,10} under a q spanning columns 0 to 10, and merge here.
    if (t < b) AppendBand(out.rects_, lastBand, t, b, spans);
  }
  return out;
}

}  // namespace gdi
