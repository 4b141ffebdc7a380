#include "platform/gdi/PngCodec.h"

#include <png.h>

#include <cstring>
#include <fstream>

#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

namespace {
// libpng reports errors by longjmp; every object that needs destruction is
// created outside the setjmp scope or owned by libpng.
void WriteToVector(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
void NoFlush(png_structp) {}

struct Reader {
  const std::uint8_t* data;
  std::size_t size, pos;
};
void ReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "truncated PNG data");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}
void Quiet(png_structp, png_const_charp) {}
void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

constexpr std::uint32_t kMaxDimension = 16384;
constexpr std::uint64_t kMaxPixels = 64u << 20;
}  // namespace

std::vector<std::uint8_t> EncodePng(const Surface& s, bool withAlpha) {
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> row(std::size_t(s.Width()) * 4);
  std::vector<std::uint32_t> px(s.Width());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!png) throw rtl::EOutOfResources("Cannot create PNG writer");
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw rtl::EInvalidGraphic("PNG encoding failed");
  }
  png_set_write_fn(png, &out, WriteToVector, NoFlush);
  png_set_IHDR(png, info, png_uint_32(s.Width()), png_uint_32(s.Height()), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int channels = withAlpha ? 4 : 3;
  for (int y = 0; y < s.Height(); ++y) {
    s.ReadSpan(0, y, s.Width(), px.data());
    for (int x = 0; x < s.Width(); ++x) {
      std::uint8_t* p = row.data() + std::size_t(x) * channels;
      p[0] = std::uint8_t(px[x] >> 16);
      p[1] = std::uint8_t(px[x] >> 8);
      p[2] = std::uint8_t(px[x]);
      if (withAlpha) p[3] = std::uint8_t(px[x] >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool PngCutShort(const std::uint8_t* d, std::size_t n) {
  if (n < 8) return true;
  for (std::size_t i = 8;;) {
    if (n - i < 12) return true;
    const std::uint32_t len = std::uint32_t(d[i]) << 24 | std::uint32_t(d[i + 1]) << 16 | std::uint32_t(d[i + 2]) << 8 | d[i + 3];
    if (len > n - i - 12) return true;
    if (std::memcmp(d + i + 4, "IEND", 4) == 0) return false;
    i += 12 + std::size_t(len);
  }
}

namespace {

// A PNG file's reader: its header checked and its rows decoded from the
// top down, kept between reads (TRowReader); an interlaced picture is
// decoded whole, pass by pass. libpng reports errors by longjmp to the
// setjmp of the call that reached it: every member it changes lives in
// this object, and nothing between the two needs destruction.
class TPngRows final : public TRowReader {
 public:
  TPngRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request)
      : data_(data), size_(size), preview_(request.memoryCap != 0) {
    // Every chunk within the file and the end chunk there, before libpng
    // allocates what a chunk's length claims: a file cut short is refused
    // whatever part of it is read.
    if (PngCutShort(data, size)) throw rtl::EInvalidGraphic("Corrupt PNG image");
    Open();
  }
  ~TPngRows() override { Close(); }
  bool Interlaced() const { return interlaced_; }
  bool Alpha() const { return alpha_; }
  int ResumeRow() const override { return next_; }
  void Read(TPixelReducer& out, int from) override;
  // The passes of an interlaced picture, each pixel placed where it belongs.
  void ReadInterlaced(TPixelReducer& out);

 private:
  void Open();
  void Close() {
    if (png_) png_destroy_read_struct(&png_, &info_, nullptr);
    png_ = nullptr;
    info_ = nullptr;
  }
  [[noreturn]] void Failed() {
    Close();
    throw rtl::EInvalidGraphic("Corrupt PNG image");
  }

  const std::uint8_t* data_;
  std::size_t size_;
  bool preview_;
  Reader reader_{nullptr, 0, 0};
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  bool interlaced_ = false, alpha_ = false, ended_ = false;
  int next_ = 0;  // the next row png_read_row gives
  // Why the header was refused, when the picture is valid.
  enum { kCorrupt, kTooLarge, kTooMuchWork, kTooLargeWhole } why_ = kCorrupt;
  std::vector<std::uint32_t> row_;
};

void TPngRows::Open() {
  reader_ = Reader{data_, size_, 0};
  next_ = 0;
  ended_ = false;
  why_ = kCorrupt;
  png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!png_) throw rtl::EOutOfResources("Cannot create PNG reader");
  info_ = png_create_info_struct(png_);
  if (!info_ || setjmp(png_jmpbuf(png_))) {
    Close();
    switch (why_) {
      case kTooLarge: RefuseTooLargeToPreview();
      case kTooMuchWork: RefuseTooMuchWorkToPreview();
      case kTooLargeWhole: RefuseTooLargeToRead(width_, height_, int(kMaxDimension), std::int64_t(kMaxPixels));
      case kCorrupt: break;
    }
    throw rtl::EInvalidGraphic("Corrupt PNG image");
  }
  png_set_read_fn(png_, &reader_, ReadFromMemory);
  // Any size the header allows is taken; the checks below say why one is refused.
  png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png_, info_);
  const png_uint_32 w = png_get_image_width(png_, info_), h = png_get_image_height(png_, info_);
  width_ = int(w);
  height_ = int(h);
  if (preview_ && (w > png_uint_32(kMaxPreviewSide) || h > png_uint_32(kMaxPreviewSide))) {
    why_ = kTooLarge;
    png_error(png_, "image too large");
  }
  // Every pixel is decoded whatever part is shown (each row in full, and
  // every row of an interlaced picture).
  if (preview_ && std::int64_t(w) * std::int64_t(h) > kMaxPreviewPixels) {
    why_ = kTooMuchWork;
    png_error(png_, "image too large");
  }
  const int colorType = png_get_color_type(png_, info_);
  alpha_ = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS);
  interlaced_ = png_get_interlace_type(png_, info_) != PNG_INTERLACE_NONE;
  // The rows as filtered in the file: deflate yields at most 1032 bytes for
  // each byte of its stream, so a file too short for them is refused before
  // the pixels are allocated.
  if (std::uint64_t(h) * (png_get_rowbytes(png_, info_) + 1) > std::uint64_t(size_) * 1032 + 4096)
    png_error(png_, "image larger than its data");
  png_set_expand(png_);
  png_set_strip_16(png_);
  png_set_gray_to_rgb(png_);
  png_set_bgr(png_);
  if (!alpha_) png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
  // Interlaced rows come pass by pass, each pass's pixels placed where they
  // belong: no picture-sized buffer to gather them in.
  png_read_update_info(png_, info_);
  if (png_get_rowbytes(png_, info_) != std::size_t(w) * 4) png_error(png_, "unexpected row layout");
  // (A preview's own limits are the ones above.)
  if (!preview_ && TooLargeToRead({}, w, h, int(kMaxDimension), std::int64_t(kMaxPixels))) {
    why_ = kTooLargeWhole;
    png_error(png_, "image too large");
  }
  row_.resize(w);
}

void TPngRows::Read(TPixelReducer& out, int from) {
  if (from < next_) {  // back to the top
    Close();
    Open();
  }
  if (!png_) Failed();
  if (setjmp(png_jmpbuf(png_))) Failed();
  auto* bytes = reinterpret_cast<png_bytep>(row_.data());
  const int end = std::min(out.EndRow(), height_);
  while (next_ < end) {
    png_read_row(png_, bytes, nullptr);
    CountWork(WorkCounters().rowsDecoded);
    if (next_ >= from) out.Add(0, next_, row_.data(), width_);
    ++next_;
  }
  if (next_ == height_ && !ended_) {
    png_read_end(png_, nullptr);
    ended_ = true;
  }
}

void TPngRows::ReadInterlaced(TPixelReducer& out) {
  if (setjmp(png_jmpbuf(png_))) Failed();
  CountWork(WorkCounters().wholeDecodes);
  auto* bytes = reinterpret_cast<png_bytep>(row_.data());
  const png_uint_32 w = png_uint_32(width_), h = png_uint_32(height_);
  for (int pass = 0; pass < 7; ++pass) {
    const png_uint_32 rows = PNG_PASS_ROWS(h, pass), cols = PNG_PASS_COLS(w, pass);
    if (rows == 0 || cols == 0) continue;
    for (png_uint_32 j = 0; j < rows; ++j) {
      png_read_row(png_, bytes, nullptr);
      CountWork(WorkCounters().rowsDecoded);
      out.Add(int(PNG_PASS_START_COL(pass)), int(PNG_ROW_FROM_PASS_ROW(j, pass)), row_.data(), int(cols),
              1 << PNG_PASS_COL_SHIFT(pass));
    }
  }
  png_read_end(png_, nullptr);
  ended_ = true;
  next_ = height_;
}

}  // namespace

std::unique_ptr<TRowReader> OpenPngRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request) {
  if (size < 8 || png_sig_cmp(const_cast<png_bytep>(data), 0, 8) != 0) throw rtl::EInvalidGraphic("Not a PNG image");
  auto rows = std::make_unique<TPngRows>(data, size, request);
  request.naturalWidth = rows->Width();
  request.naturalHeight = rows->Height();
  if (rows->Interlaced()) return nullptr;
  return rows;
}

std::unique_ptr<Surface> DecodePng(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                   const TReadRequest& request) {
  if (size < 8 || png_sig_cmp(const_cast<png_bytep>(data), 0, 8) != 0)
    throw rtl::EInvalidGraphic("Not a PNG image");
  TPngRows rows(data, size, request);
  std::unique_ptr<TPixelReducer> reducer;
  try {
    reducer = std::make_unique<TPixelReducer>(rows.Width(), rows.Height(),
                                              PlanRead(request, rows.Width(), rows.Height(), !rows.Interlaced()));
  } catch (const rtl::EOutOfResources&) {
    if (request.memoryCap) RefuseTooLargeToPreview();
    throw rtl::EInvalidGraphic("Corrupt PNG image");
  } catch (const std::bad_alloc&) {
    if (request.memoryCap) RefuseTooLargeToPreview();
    throw rtl::EInvalidGraphic("Corrupt PNG image");
  }
  // Rows below the part are not read.
  if (rows.Interlaced()) rows.ReadInterlaced(*reducer);
  else rows.Read(*reducer, reducer->FirstRow());
  if (hasAlpha) *hasAlpha = rows.Alpha();
  try {
    return reducer->Finish();
  } catch (const rtl::EOutOfResources&) {
    throw rtl::EInvalidGraphic("Corrupt PNG image");
  }
}

bool WriteSurfacePng(const Surface& s, const std::string& path, bool withAlpha) {
  try {
    const std::vector<std::uint8_t> bytes = EncodePng(s, withAlpha);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(f);
  } catch (const rtl::Exception&) {
    return false;
  }
}

bool WriteDCPng(HDC dc, const std::string& path, bool withAlpha) {
  Surface* s = GetDCSurface(dc);
  return s && WriteSurfacePng(*s, path, withAlpha);
}

}  // namespace gdi
