/*
 * Turns a request for part of a picture into a plan, then averages the source pixels down to the
 * planned size. PlanRead clips the part and fixes the output size; a TPixelReducer built from that
 * plan takes pixels through Add, AddRun or AddScaled, and Finish, called once and last, gives the
 * result. A part at its own size is copied straight to the surface. A reduction with rows in order
 * holds the sums of a single output row, so the source rows of one output row must come together;
 * with scattered rows it holds sums for the whole output.
 */
#include "platform/gdi/PictureRead.h"

#include <algorithm>
#include <string>

#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

void RefuseTooLargeToPreview() {
  throw rtl::EInvalidGraphic(("Picture too large to preview: showing it needs more than the " +
                              std::to_string(kPreviewMemoryCap >> 20) + " MB a preview is given")
                                 .c_str());
}

void RefuseTooMuchWorkToPreview() {
  throw rtl::EInvalidGraphic("Picture too large to preview: showing it needs more decoding than a preview does");
}

// The pixel limit quoted is the lower of the reader's own and kMaxWholePixels, the same minimum
// TooLargeToRead tests, so the message matches the reason for refusing.
void RefuseTooLargeToRead(std::int64_t width, std::int64_t height, int maxSide, std::int64_t maxPixels) {
  throw rtl::EInvalidGraphic(("Picture too large to read whole: " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels, where a picture read whole has at most " +
                              std::to_string(std::min(maxPixels, kMaxWholePixels)) + " pixels and " +
                              std::to_string(maxSide) + " a side")
                                 .c_str());
}

void RefuseTooMuchWorkToRead() {
  throw rtl::EInvalidGraphic("Picture too large to read whole: it needs more decoding than a picture is given");
}

void CheckReadSize(const TReadRequest& request, std::int64_t width, std::int64_t height, int maxSide,
                   std::int64_t maxPixels) {
  if (TooLargeToRead(request, width, height, maxSide, maxPixels)) RefuseTooLargeToRead(width, height, maxSide, maxPixels);
}

// A request with a memory cap either throws here or gets false, so a true result concerns whole
// reads alone and the caller picks the moment to refuse.
bool TooLargeToRead(const TReadRequest& request, std::int64_t width, std::int64_t height, int maxSide,
                    std::int64_t maxPixels) {
  if (request.memoryCap) {
    if (width > kMaxPreviewSide || height > kMaxPreviewSide) RefuseTooLargeToPreview();
    return false;
  }
  // The order of the tests matters: the product is reached once both sides are known to be at most
  // maxSide, an int, so it cannot overflow 64 bits.
  return width > maxSide || height > maxSide || width * height > std::min(maxPixels, kMaxWholePixels);
}

// Both sizes must be at least 1, or the clamps below would have an upper bound under their lower
// one. The natural size is stored first, so the request has it even when the plan is then refused
// for its memory.
TReadPlan PlanRead(const TReadRequest& request, int width, int height, bool rowsInOrder) {
  request.naturalWidth = width;
  request.naturalHeight = height;
  TReadPlan plan;
  plan.rowsInOrder = rowsInOrder;
  plan.sink = request.sink;
  plan.streamed = &request.streamed;
  const rtl::TRect all{0, 0, width, height};
  rtl::TRect p = request.part;
  if (p.Width() <= 0 || p.Height() <= 0) {
    p = all;
  } else {
    // A part lying wholly outside shrinks to the nearest edge pixel: in a picture 100 wide,
    // columns 150 to 200 become 99 to 100, so the plan still has something to read.
    p = {std::clamp(p.Left, 0, width - 1), std::clamp(p.Top, 0, height - 1), std::clamp(p.Right, 1, width),
         std::clamp(p.Bottom, 1, height)};
    if (p.Right <= p.Left) p.Right = p.Left + 1;
    if (p.Bottom <= p.Top) p.Bottom = p.Top + 1;
  }
  plan.part = p;
  const std::int64_t pw = p.Width(), ph = p.Height();
  std::int64_t w = pw, h = ph;
  if (request.fit) {
    const std::int64_t bw = std::max(1, request.width), bh = std::max(1, request.height);
    // Compares the shapes by cross-multiplying, which avoids fractions. A 4000 x 3000 part in an
    // 800 x 800 box gives 3,200,000 against 2,400,000, so the width decides: w is 800 and h is
    // (3000 * 800 + 2000) / 4000 = 600. The minimum with the part's own side prevents enlarging,
    // and the floor of 1 keeps a very thin part from vanishing.
    if (pw * bh <= ph * bw) {
      h = std::min(ph, bh);
      w = std::max<std::int64_t>(1, (pw * h + ph / 2) / ph);
    } else {
      w = std::min(pw, bw);
      h = std::max<std::int64_t>(1, (ph * w + pw / 2) / pw);
    }
  } else if (request.width > 0 && request.height > 0) {
    // Without `fit` each side is limited separately, so the shape may change; if either requested
    // side is 0 the part keeps its own size.
    w = std::min<std::int64_t>(pw, request.width);
    h = std::min<std::int64_t>(ph, request.height);
  }
  plan.width = int(std::clamp<std::int64_t>(w, 1, pw));
  plan.height = int(std::clamp<std::int64_t>(h, 1, ph));
  // A preview's pixels are counted in its memory before they are allocated.
  if (request.memoryCap && ReadOutputBytes(plan) > request.memoryCap) RefuseTooLargeToPreview();
  return plan;
}

// Must follow what the TPixelReducer constructor allocates, since PlanRead refuses previews by
// this figure. A change to the reducer's buffers needs the matching change here.
std::uint64_t ReadOutputBytes(const TReadPlan& plan) {
  const std::uint64_t out = std::uint64_t(plan.width) * std::uint64_t(plan.height);
  if (!plan.Reduces()) return out * 4;
  // Each sum is counted as four 64-bit channels and two 32-bit words: the pixel count and the
  // padding that 8-byte alignment adds after it.
  if (plan.Streams())  // one output row and its sums
    return std::uint64_t(plan.width) * (4 + sizeof(std::uint64_t) * 4 + sizeof(std::uint32_t) * 2) +
           (std::uint64_t(plan.width) + std::uint64_t(plan.height)) * sizeof(std::uint32_t) +
           (std::uint64_t(plan.part.Width()) + std::uint64_t(plan.part.Height())) * sizeof(int);
  // The output, the sums (of every output pixel, or of one output row), a
  // count per output column and row, and an output index per source column and row.
  constexpr std::uint64_t kSum = sizeof(std::uint64_t) * 4 + sizeof(std::uint32_t) * 2,
                          kNarrowSum = sizeof(std::uint32_t) * 5;
  // For 4000 x 3000 reduced to 800 x 600, rows in order need 800 * 40 = 32,000 bytes of sums.
  // Scattered rows need 480,000 * 20 = 9,600,000 with narrow sums, and twice that with wide ones.
  const std::uint64_t sums = plan.rowsInOrder ? std::uint64_t(plan.width) * kSum
                             : NarrowSums(plan) ? out * kNarrowSum
                                                : out * kSum;
  return out * 4 + sums + (std::uint64_t(plan.width) + std::uint64_t(plan.height)) * sizeof(std::uint32_t) +
         (std::uint64_t(plan.part.Width()) + std::uint64_t(plan.part.Height())) * sizeof(int);
}

bool NarrowSums(const TReadPlan& plan) {
  if (plan.width <= 0 || plan.height <= 0) return false;
  // The largest box is the part's side divided by the output's, rounded up, in each direction. A
  // channel adds at most 255 per pixel, so boxes of up to 16,843,009 pixels fit 32 bits, provided
  // that no source pixel is given twice.
  const std::uint64_t across = (std::uint64_t(plan.part.Width()) + plan.width - 1) / std::uint64_t(plan.width),
                      down = (std::uint64_t(plan.part.Height()) + plan.height - 1) / std::uint64_t(plan.height);
  return across * down <= 0xFFFFFFFFull / 255;
}

// The initialisers of right_ and bottom_ read left_ and top_, so those two must stay declared
// before them in the class.
TPixelReducer::TPixelReducer(int srcWidth, int srcHeight, const TReadPlan& plan, int bitsPerPixel, std::uint32_t fill,
                             bool decoding)
    : left_(std::clamp(plan.part.Left, 0, srcWidth)),
      top_(std::clamp(plan.part.Top, 0, srcHeight)),
      right_(std::clamp(plan.part.Right, left_, srcWidth)),
      bottom_(std::clamp(plan.part.Bottom, top_, srcHeight)),
      outW_(plan.width),
      outH_(plan.height),
      bpp_(bitsPerPixel),
      fill_(fill),
      decoding_(decoding) {
  const int pw = right_ - left_, ph = bottom_ - top_;
  if (pw <= 0 || ph <= 0 || outW_ <= 0 || outH_ <= 0) throw rtl::EInvalidGraphic("Nothing of the picture to read");
  // With no more output columns and rows than source ones, each output pixel's box holds at least
  // one source pixel. The means divide by that box's area and rely on it not being zero.
  outW_ = std::min(outW_, pw);
  outH_ = std::min(outH_, ph);
  if (outW_ == pw && outH_ == ph) {
    direct_ = std::make_unique<Surface>(outW_, outH_, bpp_, true);
    if (bpp_ == 32 && fill_)
      for (int y = 0; y < outH_; ++y) std::fill(direct_->Row32(y), direct_->Row32(y) + outW_, fill_);
    return;
  }
  colOut_.resize(std::size_t(pw));
  rowOut_.resize(std::size_t(ph));
  colCount_.assign(std::size_t(outW_), 0);
  rowCount_.assign(std::size_t(outH_), 0);
  // Source column i goes to output column i * outW_ / pw, rounded down. Ten columns into three
  // gives 0 to 3, 4 to 6 and 7 to 9, so the counts are 4, 3 and 3. The 64-bit product keeps wide
  // pictures from overflowing.
  for (int i = 0; i < pw; ++i) ++colCount_[std::size_t(colOut_[std::size_t(i)] = int(std::int64_t(i) * outW_ / pw))];
  for (int j = 0; j < ph; ++j) ++rowCount_[std::size_t(rowOut_[std::size_t(j)] = int(std::int64_t(j) * outH_ / ph))];
  if (plan.rowsInOrder) {
    // Each output row is made once its source rows have passed: the output
    // and the sums of one row are all that is held. Rows never given are
    // the fill, as their means would be.
    streamed_ = true;
    sink_ = plan.sink;
    if (sink_) streamedFlag_ = plan.streamed;
    if (!sink_) {
      // From here on direct_ can be set while reducing too, which is why the copying paths test
      // for direct_ without streamed_.
      direct_ = std::make_unique<Surface>(outW_, outH_, bpp_, true);
      const std::vector<std::uint32_t> fill(std::size_t(outW_), fill_);
      for (int y = 0; y < outH_; ++y) direct_->Commit(0, y, outW_, fill.data());
    }
    sums_.assign(std::size_t(outW_), TSum{0, 0, 0, 0, 0});
  } else if (NarrowSums({{left_, top_, right_, bottom_}, outW_, outH_, false})) {
    // Exactly one of narrow_ and sums_ is filled; later code tells which by whether narrow_ is
    // empty.
    narrow_.assign(std::size_t(outW_) * std::size_t(outH_), TNarrowSum{0, 0, 0, 0, 0});
  } else {
    sums_.assign(std::size_t(outW_) * std::size_t(outH_), TSum{0, 0, 0, 0, 0});
  }
  CountWork(WorkCounters().pixelBytes, sums_.size() * sizeof(TSum) + narrow_.size() * sizeof(TNarrowSum));
}

void TPixelReducer::FlushRow() {
  // Outside the in-order mode row_ stays at -1, so Finish can call this in every mode.
  if (row_ < 0) return;
  std::vector<std::uint32_t> out(std::size_t(outW_), 0);
  for (int x = 0; x < outW_; ++x) {
    TSum& s = sums_[std::size_t(x)];
    const std::uint64_t area = std::uint64_t(colCount_[std::size_t(x)]) * rowCount_[std::size_t(row_)];
    // Source pixels that were not given count as the fill. In a box of 4 with three pixels of blue
    // 200 and a fill of blue 0, the mean is (600 + 0 * 1 + 2) / 4 = 150. The minimum stops the
    // unsigned subtraction from wrapping if a box received more pixels than its area.
    const std::uint64_t missing = area - std::min<std::uint64_t>(area, s.n);
    auto mean = [&](std::uint64_t sum, int shift) {
      return std::uint32_t((sum + ((fill_ >> shift) & 0xFF) * missing + area / 2) / area);
    };
    out[std::size_t(x)] = mean(s.a, 24) << 24 | mean(s.r, 16) << 16 | mean(s.g, 8) << 8 | mean(s.b, 0);
    s = TSum{0, 0, 0, 0, 0};
  }
  if (sink_) {
    // Each output row goes to the sink once, top down: a row at or above
    // one it has had is refused, never sent again.
    if (row_ < sent_) throw rtl::EInvalidGraphic("Picture rows read out of their order");
    // As a surface holds it: 24-bit pixels are opaque.
    if (bpp_ != 32)
      for (std::uint32_t& p : out) p |= 0xFF000000u;
    // Output rows that no source row reached are sent before this one, so the sink sees no gap.
    SendFillTo(row_);
    (*sink_)(row_, out.data(), outW_);
    sent_ = row_ + 1;
  } else {
    direct_->Commit(0, row_, outW_, out.data());
  }
  row_ = -1;
}

// Moves sent_ on as it goes. FlushRow uses it for the gap above a row, and Finish, with outH_, for
// whatever is left at the bottom.
void TPixelReducer::SendFillTo(int row) {
  if (sent_ >= row) return;
  const std::vector<std::uint32_t> fill(std::size_t(outW_), bpp_ == 32 ? fill_ : fill_ | 0xFF000000u);
  for (; sent_ < row; ++sent_) (*sink_)(sent_, fill.data(), outW_);
}

void TPixelReducer::Add(int x, int y, const std::uint32_t* px, int n, int step) {
  // Counted before clipping, because pixels outside the part have been decoded all the same.
  if (n > 0 && decoding_) CountWork(WorkCounters().pixelsDecoded, std::uint64_t(n));
  if (y < top_ || y >= bottom_ || n <= 0) return;
  // The pixels that fall inside the part's columns.
  int first = 0, last = n;  // indices into px
  // Rounds up to the first index at or right of left_. With left_ 10, x 3 and step 4 it is (7 + 3)
  // / 4 = 2, which is column 11; index 1 would be column 7.
  if (x < left_) first = (left_ - x + step - 1) / step;
  if (std::int64_t(x) + std::int64_t(n - 1) * step >= right_) last = int((std::int64_t(right_) - 1 - x) / step) + 1;
  if (first >= last) return;
  if (direct_ && !streamed_) {
    if (step == 1) {
      direct_->Commit(x + first - left_, y - top_, last - first, px + first);
    } else {
      for (int i = first; i < last; ++i) direct_->SetPixel(x + i * step - left_, y - top_, px[i]);
    }
    return;
  }
  if (!narrow_.empty()) AddPixels(narrow_.data() + std::size_t(rowOut_[std::size_t(y - top_)]) * std::size_t(outW_), x, px, first, last, step);
  else AddPixels(Sums(y), x, px, first, last, step);
}

template <typename S>
void TPixelReducer::AddPixels(S* row, int x, const std::uint32_t* px, int first, int last, int step) {
  for (int i = first; i < last; ++i) {
    const std::uint32_t p = px[i];
    S& s = row[colOut_[std::size_t(x + i * step - left_)]];
    s.a += p >> 24;
    s.r += (p >> 16) & 0xFF;
    s.g += (p >> 8) & 0xFF;
    s.b += p & 0xFF;
    ++s.n;
  }
}

void TPixelReducer::AddRun(int x, int y, std::uint32_t p, int n) {
  if (n > 0 && decoding_) CountWork(WorkCounters().pixelsDecoded, std::uint64_t(n));
  if (y < top_ || y >= bottom_ || n <= 0) return;
  const int first = std::max(x, left_), end = int(std::min<std::int64_t>(std::int64_t(x) + n, right_));
  if (first >= end) return;
  if (direct_ && !streamed_) {
    // The run is committed in pieces of up to 256 pixels from one filled buffer: 600 pixels go as
    // 256, 256 and 88.
    std::uint32_t px[256];
    std::fill(px, px + 256, p);
    for (int i = first; i < end; i += 256) direct_->Commit(i - left_, y - top_, std::min(256, end - i), px);
    return;
  }
  if (!narrow_.empty()) AddRunTo(narrow_.data() + std::size_t(rowOut_[std::size_t(y - top_)]) * std::size_t(outW_), first, end, p);
  else AddRunTo(Sums(y), first, end, p);
}

template <typename S>
void TPixelReducer::AddRunTo(S* row, int first, int end, std::uint32_t p) {
  // Output column by output column: the source columns of column c are those
  // from c * pw / outW, rounded up.
  using T = decltype(S::a);
  const std::int64_t pw = right_ - left_;
  for (int i = first; i < end;) {
    const int c = colOut_[std::size_t(i - left_)];
    // This is the first source column of output column c + 1, the exact inverse of the rounding in
    // colOut_. For ten columns into three, c = 0 gives (10 + 2) / 3 = 4. If the two formulas
    // disagreed, runs and single pixels would land in different boxes.
    const int next = int(std::min<std::int64_t>(end, left_ + ((std::int64_t(c) + 1) * pw + outW_ - 1) / outW_));
    const std::uint32_t k = std::uint32_t(next - i);
    S& s = row[c];
    s.a += T(p >> 24) * k;
    s.r += T((p >> 16) & 0xFF) * k;
    s.g += T((p >> 8) & 0xFF) * k;
    s.b += T(p & 0xFF) * k;
    s.n += k;
    i = next;
  }
}

void TPixelReducer::AddScaled(int scale, int x, int y, const std::uint32_t* px, int n) {
  if (scale <= 1) return Add(x, y, px, n);
  // Counts the decoded pixels themselves, not the scale x scale picture pixels each stands for.
  if (n > 0 && decoding_) CountWork(WorkCounters().pixelsDecoded, std::uint64_t(n));
  const std::int64_t firstRow = std::max<std::int64_t>(std::int64_t(y) * scale, top_),
                     endRow = std::min<std::int64_t>((std::int64_t(y) + 1) * scale, bottom_);
  if (n <= 0 || firstRow >= endRow) return;
  const std::int64_t pw = right_ - left_, ph = bottom_ - top_;
  // The tables depend on the scale and the part alone, so they are built at the first row and kept
  // until another scale is given. A plain copy does not need them.
  if (scale_ != scale && !(direct_ && !streamed_)) {
    // Which output columns each decoded column's picture columns fall in:
    // at most two, an output pixel's box being at least `scale` wide.
    const int columns = int((std::int64_t(right_) + scale - 1) / scale);
    scaledOut_.assign(std::size_t(columns), -1);
    scaledFirst_.assign(std::size_t(columns), 0);
    scaledRest_.assign(std::size_t(columns), 0);
    bool twoAtMost = true;
    for (int j = 0; j < columns; ++j) {
      const std::int64_t a = std::max<std::int64_t>(std::int64_t(j) * scale, left_),
                         b = std::min<std::int64_t>((std::int64_t(j) + 1) * scale, right_);
      if (a >= b) continue;
      const int c = colOut_[std::size_t(a - left_)], last = colOut_[std::size_t(b - 1 - left_)];
      twoAtMost = twoAtMost && last <= c + 1;
      // At scale 8, with 100 columns reduced to 10, decoded column 1 covers columns 8 to 15. The
      // next box starts at 10, so 2 columns weigh in output column 0 and the remaining 6 in output
      // column 1.
      const std::int64_t next = left_ + (std::int64_t(c + 1) * pw + outW_ - 1) / outW_;
      scaledOut_[std::size_t(j)] = c;
      scaledFirst_[std::size_t(j)] = std::uint32_t(std::min(b, next) - a);
      scaledRest_[std::size_t(j)] = std::uint32_t(b - std::min(b, next));
    }
    // The empty table sends this and later rows down the pixel-by-pixel path; scale_ is still set,
    // so the check is not repeated for each row.
    if (!twoAtMost) scaledOut_.clear();
    scale_ = scale;
  }
  if (scaledOut_.empty() || (direct_ && !streamed_)) {
    // Boxes narrower than a decoded pixel, or no reduction: pixel by pixel.
    const bool decoding = decoding_;
    // AddRun would count every enlarged pixel as decoded again, so counting is off for the loop
    // and restored after it.
    decoding_ = false;
    for (std::int64_t fy = firstRow; fy < endRow; ++fy)
      for (int i = 0; i < n; ++i) AddRun(int(std::int64_t(x + i) * scale), int(fy), px[i], scale);
    decoding_ = decoding;
    return;
  }
  // The picture rows it stands for, output row by output row, each weighing as many rows as fall in it.
  for (std::int64_t fy = firstRow; fy < endRow;) {
    const int row = rowOut_[std::size_t(fy - top_)];
    const std::int64_t end = std::min<std::int64_t>(endRow, top_ + (std::int64_t(row + 1) * ph + outH_ - 1) / outH_);
    const std::uint32_t rows = std::uint32_t(end - fy);
    // Sums closes the open output row when fy enters another. A decoded row that spans two output
    // rows therefore finishes the first during this call, and a second call for the same decoded
    // row would return to a row already made.
    if (streamed_) AddScaledTo(Sums(int(fy)), x, px, n, rows);
    else if (!narrow_.empty()) AddScaledTo(RowSums(narrow_, int(fy)), x, px, n, rows);
    else AddScaledTo(RowSums(sums_, int(fy)), x, px, n, rows);
    fy = end;
  }
}

template <typename S>
void TPixelReducer::AddScaledTo(S* row, int x, const std::uint32_t* px, int n, std::uint32_t rows) {
  using T = decltype(S::a);
  const int end = std::min<int>(x + n, int(scaledOut_.size()));
  for (int j = std::max(0, x); j < end; ++j) {
    const int c = scaledOut_[std::size_t(j)];
    // Decoded columns wholly left of the part have no entry and are skipped.
    if (c < 0) continue;
    const std::uint32_t p = px[j - x];
    const T a = T(p >> 24), r = T((p >> 16) & 0xFF), g = T((p >> 8) & 0xFF), b = T(p & 0xFF);
    const std::uint32_t k = scaledFirst_[std::size_t(j)] * rows, rest = scaledRest_[std::size_t(j)] * rows;
    S& s = row[c];
    s.a += a * k, s.r += r * k, s.g += g * k, s.b += b * k, s.n += k;
    // The test also keeps c + 1 inside the row: the last output column's box ends at right_, so
    // nothing is left over there.
    if (rest) {
      S& t = row[c + 1];
      t.a += a * rest, t.r += r * rest, t.g += g * rest, t.b += b * rest, t.n += rest;
    }
  }
}

TPixelReducer::TSum* TPixelReducer::Sums(int y) {
  const int row = rowOut_[std::size_t(y - top_)];
  if (!streamed_) return sums_.data() + std::size_t(row) * std::size_t(outW_);
  // Opening another output row finishes the one before it and clears its sums. Coming back to a
  // finished row would start from empty sums, so its source rows have to be given together.
  if (row != row_) {
    FlushRow();
    row_ = row;
  }
  return sums_.data();
}

std::unique_ptr<Surface> TPixelReducer::Finish() {
  // The last open row has no following row to close it, so it is made here, before the sink gets
  // its remaining fill rows.
  FlushRow();
  if (sink_) {
    SendFillTo(outH_);
    if (streamedFlag_) *streamedFlag_ = true;
    return nullptr;
  }
  // Covers both the plain copy and in-order reductions without a sink. The surface is moved out,
  // which leaves the reducer spent.
  if (direct_) return std::move(direct_);
  std::unique_ptr<Surface> out = narrow_.empty() ? MeansOf(sums_) : MeansOf(narrow_);
  sums_.clear();
  narrow_.clear();
  return out;
}

// Uses the same mean, rounding and fill for missing pixels as FlushRow. The two must stay alike,
// or a picture would look different depending on whether its rows came in order.
template <typename S>
std::unique_ptr<Surface> TPixelReducer::MeansOf(const std::vector<S>& sums) {
  auto out = std::make_unique<Surface>(outW_, outH_, bpp_, true);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(outW_));
  for (int y = 0; y < outH_; ++y) {
    const S* s = sums.data() + std::size_t(y) * std::size_t(outW_);
    for (int x = 0; x < outW_; ++x) {
      const std::uint64_t area = std::uint64_t(colCount_[std::size_t(x)]) * rowCount_[std::size_t(y)];
      const std::uint64_t missing = area - std::min<std::uint64_t>(area, s[x].n);
      auto mean = [&](std::uint64_t sum, int shift) {
        return std::uint32_t((sum + ((fill_ >> shift) & 0xFF) * missing + area / 2) / area);
      };
      row[std::size_t(x)] = mean(s[x].a, 24) << 24 | mean(s[x].r, 16) << 16 | mean(s[x].g, 8) << 8 | mean(s[x].b, 0);
    }
    out->Commit(0, y, outW_, row.data());
  }
  return out;
}

// Returns null when the request has a sink and the read reduces, as the rows have then gone to the
// sink.
std::unique_ptr<Surface> ReduceSurface(const Surface& s, const TReadRequest& request, bool decoding, int scale,
                                       int width, int height) {
  if (scale > 1) {
    const TReadPlan plan = PlanRead(request, width, height, true);
    TPixelReducer reducer(width, height, plan, 32, 0xFF000000u, decoding);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(s.Width()));
    // Rounds up so that a decoded row partly inside the part is included: an end row of 100 at
    // scale 8 gives 13, so rows up to 12 are read. The start rounds down for the same reason.
    const int end = std::min(s.Height(), (reducer.EndRow() + scale - 1) / scale);
    for (int y = reducer.FirstRow() / scale; y < end; ++y) {
      s.ReadSpan(0, y, s.Width(), row.data());
      reducer.AddScaled(scale, 0, y, row.data(), s.Width());
    }
    return reducer.Finish();
  }
  // At scale 1 the width and height arguments are ignored, and the surface's own size is recorded
  // as the picture's natural size.
  const TReadPlan plan = PlanRead(request, s.Width(), s.Height(), true);
  TPixelReducer reducer(s.Width(), s.Height(), plan, 32, 0xFF000000u, decoding);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(s.Width()));
  for (int y = reducer.FirstRow(); y < reducer.EndRow(); ++y) {
    s.ReadSpan(0, y, s.Width(), row.data());
    reducer.Add(0, y, row.data(), s.Width());
  }
  return reducer.Finish();
}

}  // namespace gdi
