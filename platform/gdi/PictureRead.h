// Reading a part of a picture at a smaller size: what a picture reader is
// asked for, and the reducer that turns the rows it decodes into a surface
// of that size without holding the picture. Internal to the readers and the
// preview; GUI thread, or one thread at a time per reducer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/rtl/Types.h"

namespace gdi {

// What a reader makes: a part of the picture (in its own pixels; empty: all
// of it) at a size (0 x 0: the part's own size; `fit`: the largest size of
// the part's shape within width x height). A reader never makes more pixels
// than the part has. With a memory cap, a reader refuses a picture whose
// decoding needs more memory than that beside the result (the preview's
// limit), instead of allocating it. The reader fills in the picture's
// natural size.
struct TReadRequest {
  rtl::TRect part;
  int width = 0, height = 0;
  bool fit = false;
  std::size_t memoryCap = 0;
  mutable int naturalWidth = 0, naturalHeight = 0;
};

// The memory a preview may hold: the file, what reading it takes and the
// pixels it shows (a reader is given what the file leaves as its memory
// cap, and counts its output in it).
constexpr std::size_t kPreviewMemoryCap = std::size_t(256) << 20;
// The most pixels a preview reads for one paint; a reader keeps that much of
// its cap for them beside what else it holds while decoding, so that a file
// that reads for one paint reads for any other.
constexpr std::size_t kPreviewBandBytes = std::size_t(64) << 20;
// The most source pixels a preview decodes for one read of a picture that
// must be decoded pixel by pixel (PNG, GIF, TIFF): about a second of work.
// A larger picture is too large to preview, told from its header.
constexpr std::int64_t kMaxPreviewPixels = std::int64_t(1) << 28;

// Raises EInvalidGraphic saying that the picture needs more memory than a preview is given.
[[noreturn]] void RefuseTooLargeToPreview();
// The same for a picture that needs more decoding than a preview does for one read.
[[noreturn]] void RefuseTooMuchWorkToPreview();

// The most pixels a whole picture is read with (TPicture::LoadFromFile and
// the image classes): the picture and the copy of it in the pixel format
// its class keeps, within the memory a preview is given.
constexpr std::int64_t kMaxWholePixels = std::int64_t(kPreviewMemoryCap / 8);

// The largest side a preview reads: it reads reduced, so any picture the
// formats' 16-bit sizes allow.
constexpr int kMaxPreviewSide = 65535;
// Whether a picture of width x height is more than `request` may read: a
// preview (a request with a memory cap) reads sides up to kMaxPreviewSide
// and refuses a larger one as too large to preview; a whole read keeps to
// the reader's own maxSide and maxPixels, and to kMaxWholePixels (true: the
// caller refuses it).
bool TooLargeToRead(const TReadRequest& request, std::int64_t width, std::int64_t height, int maxSide,
                    std::int64_t maxPixels);

// The part and size a request asks of a picture of width x height.
struct TReadPlan {
  rtl::TRect part;
  int width = 0, height = 0;
  bool Reduces() const { return width != part.Width() || height != part.Height(); }
};
TReadPlan PlanRead(const TReadRequest& request, int width, int height);
// The memory a read of `plan` makes: its pixels and, when it reduces, the reducer's sums.
std::uint64_t ReadOutputBytes(const TReadPlan& plan);

// Whether a reader that holds `need` bytes beside a read's pixels passes
// what a preview may spend (false for a read that is not a preview's).
inline bool PastPreviewMemory(const TReadRequest& request, std::uint64_t need) {
  return request.memoryCap && need + kPreviewBandBytes > request.memoryCap;
}

// Takes the pixels of a picture of srcWidth x srcHeight as a reader decodes
// them, row by row or scattered (interlaced pictures), and makes the planned
// part at the planned size: a copy when the size is the part's own, else
// the mean of each output pixel's box of source pixels. Only the output
// surface (and, when reducing, one sum per output pixel) is allocated.
// Source pixels never given take `fill`.
class TPixelReducer {
 public:
  TPixelReducer(int srcWidth, int srcHeight, const TReadPlan& plan, int bitsPerPixel = 32,
                std::uint32_t fill = 0xFF000000u);
  // Source rows that matter: [FirstRow(), EndRow()).
  int FirstRow() const { return top_; }
  int EndRow() const { return bottom_; }
  // `n` pixels (0xAARRGGBB) of source row y from column x on, `step` columns apart.
  void Add(int x, int y, const std::uint32_t* px, int n, int step = 1);
  std::unique_ptr<Surface> Finish();

 private:
  int left_, top_, right_, bottom_, outW_, outH_, bpp_;
  std::uint32_t fill_;
  std::unique_ptr<Surface> direct_;       // a copy: the output itself
  std::vector<int> colOut_, rowOut_;      // output column / row of each source column / row of the part
  std::vector<std::uint32_t> colCount_, rowCount_;  // source columns / rows in each output column / row
  struct TSum {
    std::uint64_t a, r, g, b;
    std::uint32_t n;
  };
  std::vector<TSum> sums_;
};

// A decoded surface's planned part at the planned size (readers that can
// only decode whole pictures).
std::unique_ptr<Surface> ReduceSurface(const Surface& s, const TReadRequest& request);

}  // namespace gdi
