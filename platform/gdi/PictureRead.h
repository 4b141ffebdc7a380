// Reading a part of a picture at a smaller size: what a picture reader is
// asked for, and the reducer that turns the rows it decodes into a surface
// of that size without holding the picture. Internal to the readers and the
// preview; GUI thread, or one thread at a time per reducer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
// Where the output rows of a read go as they are made, top down, when the
// caller draws them rather than holding them: (row, pixels, width).
using TRowSink = std::function<void(int row, const std::uint32_t* px, int width)>;

struct TReadRequest {
  rtl::TRect part;
  int width = 0, height = 0;
  bool fit = false;
  std::size_t memoryCap = 0;
  mutable int naturalWidth = 0, naturalHeight = 0;
  // With keepDecoded, a reader that decodes the part at a resolution above
  // the size asked (a JPEG at an eighth of its size for a small view) gives
  // those pixels too, when they are at most kMaxKeptDecodedBytes: a view
  // resized within that resolution is made from them without the file.
  bool keepDecoded = false;
  mutable std::shared_ptr<Surface> decoded;
  // The picture's pixels each of those pixels stands for, across and down
  // (a JPEG decoded at an eighth of its size: 8).
  mutable int decodedScale = 1;
  // With a sink, a reader whose rows come in order and whose read reduces
  // hands it each output row once made, top down, each once, and holds none
  // of them: it then says so in `streamed` and returns no surface. Any other
  // read makes its surface as without one. A read that returns no surface
  // and has not streamed made nothing.
  const TRowSink* sink = nullptr;
  mutable bool streamed = false;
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
// A file decoded whole for any part it shows (a progressive JPEG) holds its
// decoding beside the pixels read: it is shown only when what that leaves
// holds a band of two million pixels, more than the largest view of a
// picture column (1600 x 1000) and many of the dialog's own, and every read
// of it (fitted, at natural size, at any view size) is made within what is
// left, so that the file gets one answer on every path. Less is too large
// to preview.
constexpr std::size_t kMinBandBytes = std::size_t(8) << 20;
// The most a reader keeps of the pixels it decoded above the size asked.
constexpr std::size_t kMaxKeptDecodedBytes = std::size_t(16) << 20;

// Raises EInvalidGraphic saying that the picture needs more memory than a preview is given.
[[noreturn]] void RefuseTooLargeToPreview();
// The same for a picture that needs more decoding than a preview does for one read.
[[noreturn]] void RefuseTooMuchWorkToPreview();
// For a whole read (TPicture::LoadFromFile, the image classes): a valid
// picture of width x height is more than a picture read whole may be
// (`maxSide` a side, `maxPixels` in all), or needs more decoding.
[[noreturn]] void RefuseTooLargeToRead(std::int64_t width, std::int64_t height, int maxSide, std::int64_t maxPixels);
[[noreturn]] void RefuseTooMuchWorkToRead();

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
// caller refuses it with RefuseTooLargeToRead, once what it holds is let go).
bool TooLargeToRead(const TReadRequest& request, std::int64_t width, std::int64_t height, int maxSide,
                    std::int64_t maxPixels);
// The same, refusing it (for callers that hold nothing to let go first).
void CheckReadSize(const TReadRequest& request, std::int64_t width, std::int64_t height, int maxSide,
                   std::int64_t maxPixels);

// The part and size a request asks of a picture of width x height.
// `rowsInOrder`: the reader gives the part's rows one after another (each
// row's pixels before the next row's, down or up the picture), so that a
// reduction holds the sums of one output row at a time, not of all of them.
struct TReadPlan {
  rtl::TRect part;
  int width = 0, height = 0;
  bool rowsInOrder = false;
  const TRowSink* sink = nullptr;  // the request's
  bool* streamed = nullptr;        // the request's: set when the rows went to the sink
  bool Reduces() const { return width != part.Width() || height != part.Height(); }
  // Whether its output rows go to the sink as they are made, none held.
  bool Streams() const { return sink && rowsInOrder && Reduces(); }
};
TReadPlan PlanRead(const TReadRequest& request, int width, int height, bool rowsInOrder = false);
// The memory a read of `plan` makes: its pixels and, when it reduces, the
// reducer's sums (of one output row when its rows come in order).
std::uint64_t ReadOutputBytes(const TReadPlan& plan);
// Whether a reduction of `plan` whose rows do not come in order holds its
// sums in 32 bits: no output pixel's box of source pixels sums past them.
bool NarrowSums(const TReadPlan& plan);

// Whether a reader that holds `need` bytes beside a read's pixels passes
// what a preview may spend (false for a read that is not a preview's).
inline bool PastPreviewMemory(const TReadRequest& request, std::uint64_t need) {
  return request.memoryCap && need + kPreviewBandBytes > request.memoryCap;
}

// Takes the pixels of a picture of srcWidth x srcHeight as a reader decodes
// them, row by row or scattered (interlaced pictures), and makes the planned
// part at the planned size: a copy when the size is the part's own, else
// the mean of each output pixel's box of source pixels. Only the output
// surface (and, when reducing, one sum per output pixel, or per pixel of
// one output row when the plan's rows come in order) is allocated. Source
// pixels never given take `fill`.
class TPixelReducer {
 public:
  // `decoding`: the pixels given are decoded from a file (counted in
  // WorkCounters().pixelsDecoded), not pixels decoded before.
  TPixelReducer(int srcWidth, int srcHeight, const TReadPlan& plan, int bitsPerPixel = 32,
                std::uint32_t fill = 0xFF000000u, bool decoding = true);
  // Source rows that matter: [FirstRow(), EndRow()).
  int FirstRow() const { return top_; }
  int EndRow() const { return bottom_; }
  // `n` pixels (0xAARRGGBB) of source row y from column x on, `step` columns apart.
  void Add(int x, int y, const std::uint32_t* px, int n, int step = 1);
  // `n` pixels of one colour of source row y from column x on.
  void AddRun(int x, int y, std::uint32_t px, int n);
  // `n` pixels of row y of the picture decoded at 1/`scale` of its size
  // (width x height, the size the reducer's source has), from column x of
  // that row on: each stands for the scale x scale pixels of the picture
  // it covers (fewer at the right and bottom edges), and weighs in each
  // output pixel's box by as many of them as the box holds, so that every
  // box is the picture's own (not rounded to whole decoded pixels). With
  // rows in order, each decoded row is given in one call, down the picture.
  void AddScaled(int scale, int x, int y, const std::uint32_t* px, int n);
  // Whether the pixels given from now on are decoded from a file.
  void SetDecoding(bool decoding) { decoding_ = decoding; }
  std::unique_ptr<Surface> Finish();

 private:
  template <typename T>
  struct TSumOf {
    T a, r, g, b;
    std::uint32_t n;
  };
  using TSum = TSumOf<std::uint64_t>;
  // Sums of 32 bits, where no output pixel's box of source pixels can pass
  // them: half the memory of a reduction holding every output pixel's sums.
  using TNarrowSum = TSumOf<std::uint32_t>;
  // The sums of the output row that source row y falls in (rows in order:
  // the row before it made first, when y starts another).
  TSum* Sums(int y);
  template <typename S>
  void AddPixels(S* row, int x, const std::uint32_t* px, int first, int last, int step);
  template <typename S>
  void AddRunTo(S* row, int first, int end, std::uint32_t p);
  template <typename S>
  void AddScaledTo(S* row, int x, const std::uint32_t* px, int n, std::uint32_t rows);
  // The sums of the output row that source row y falls in, all sums held.
  template <typename S>
  S* RowSums(std::vector<S>& sums, int y) { return sums.data() + std::size_t(rowOut_[std::size_t(y - top_)]) * std::size_t(outW_); }
  template <typename S>
  std::unique_ptr<Surface> MeansOf(const std::vector<S>& sums);
  // The means of output row `row_` from its sums into `direct_` (or to the
  // sink, after the rows above it that no source row reached), the sums
  // cleared (rows in order).
  void FlushRow();
  // The fill to the sink for output rows from `sent_` up to `row`.
  void SendFillTo(int row);

  int left_, top_, right_, bottom_, outW_, outH_, bpp_;
  std::uint32_t fill_;
  bool decoding_;
  bool streamed_ = false;                 // reducing rows given in order: sums of output row row_ only
  int row_ = -1;
  const TRowSink* sink_ = nullptr;        // streamed to it: no output held
  bool* streamedFlag_ = nullptr;          // the request's, told when the rows went to the sink
  int sent_ = 0;                          // the next output row the sink is to get
  std::unique_ptr<Surface> direct_;       // a copy, or rows given in order: the output itself
  std::vector<int> colOut_, rowOut_;      // output column / row of each source column / row of the part
  std::vector<std::uint32_t> colCount_, rowCount_;  // source columns / rows in each output column / row
  std::vector<TSum> sums_;
  std::vector<TNarrowSum> narrow_;  // every output pixel's sums, when they fit 32 bits
  // For AddScaled at scale_: per decoded column, its first output column
  // (-1: none of the part) and how many of its picture columns fall in it;
  // the rest fall in the next output column.
  int scale_ = 0;
  std::vector<int> scaledOut_;
  std::vector<std::uint32_t> scaledFirst_, scaledRest_;
};

// A decoded surface's planned part at the planned size (readers that can
// only decode whole pictures; `decoding` as for TPixelReducer). A surface
// decoded at 1/`scale` of a picture of width x height is reduced as that
// picture (the request's part and size in its pixels, see AddScaled).
std::unique_ptr<Surface> ReduceSurface(const Surface& s, const TReadRequest& request, bool decoding = true,
                                       int scale = 1, int width = 0, int height = 0);

// A picture read from its top row down that stays open between reads, so
// that a view scrolled on down decodes only the rows it has not passed:
// PNG and GIF pictures and TIFF strips decode only from their start, and
// reading every part from the top makes a drag down a tall picture cost the
// square of its height. GUI thread, or one thread at a time.
class TRowReader {
 public:
  virtual ~TRowReader() = default;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // What a reducer of its rows is made with.
  int BitsPerPixel() const { return bpp_; }
  std::uint32_t Fill() const { return fill_; }
  // The first row from which on it reads without decoding again what it
  // decoded before (INT_MAX: none).
  virtual int ResumeRow() const = 0;
  // Whether it gives the rows down the picture (false: from its bottom up,
  // which a sink does not take).
  virtual bool TopDown() const { return true; }
  // Hands `out` the rows it takes from row `from` on (the rows of its part
  // above `from` are the caller's to give), decoding from the picture's
  // start again (or the start of the strip that holds `from`) when `from`
  // lies above ResumeRow().
  virtual void Read(TPixelReducer& out, int from) = 0;

 protected:
  int width_ = 0, height_ = 0, bpp_ = 32;
  std::uint32_t fill_ = 0xFF000000u;
};

}  // namespace gdi
