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

std::unique_ptr<Surface> DecodePng(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                   const TReadRequest& request) {
  if (size < 8 || png_sig_cmp(const_cast<png_bytep>(data), 0, 8) != 0)
    throw rtl::EInvalidGraphic("Not a PNG image");
  // Every chunk within the file and the end chunk there, before libpng
  // allocates what a chunk's length claims: a file cut short is refused
  // whatever part of it is read.
  if (PngCutShort(data, size)) throw rtl::EInvalidGraphic("Corrupt PNG image");
  Reader reader{data, size, 0};
  std::unique_ptr<TPixelReducer> reducer;
  std::vector<std::uint32_t> row;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Quiet);
  if (!png) throw rtl::EOutOfResources("Cannot create PNG reader");
  png_infop info = png_create_info_struct(png);
  volatile bool tooLarge = false;  // the picture is valid, only larger than a preview reads
  volatile bool tooMuchWork = false;  // or of more pixels than a preview decodes
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    reducer.reset();
    if (tooLarge) RefuseTooLargeToPreview();
    if (tooMuchWork) RefuseTooMuchWorkToPreview();
    throw rtl::EInvalidGraphic("Corrupt PNG image");
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  // A preview reads any size the header allows, reduced; its own check below says why it refuses.
  png_set_user_limits(png, request.memoryCap ? PNG_UINT_31_MAX : kMaxDimension,
                      request.memoryCap ? PNG_UINT_31_MAX : kMaxDimension);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  if (request.memoryCap && (w > png_uint_32(kMaxPreviewSide) || h > png_uint_32(kMaxPreviewSide))) {
    tooLarge = true;
    png_error(png, "image too large");
  }
  // Every pixel is decoded whatever part is shown (each row in full, and
  // every row of an interlaced picture).
  if (request.memoryCap && std::int64_t(w) * std::int64_t(h) > kMaxPreviewPixels) {
    tooMuchWork = true;
    png_error(png, "image too large");
  }
  const int colorType = png_get_color_type(png, info);
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
  // The rows as filtered in the file: deflate yields at most 1032 bytes for
  // each byte of its stream, so a file too short for them is refused before
  // the pixels are allocated.
  if (std::uint64_t(h) * (png_get_rowbytes(png, info) + 1) > std::uint64_t(size) * 1032 + 4096)
    png_error(png, "image larger than its data");
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // Interlaced rows come pass by pass, each pass's pixels placed where they
  // belong: no picture-sized buffer to gather them in.
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row layout");
  if (TooLargeToRead(request, w, h, int(kMaxDimension), std::int64_t(kMaxPixels))) png_error(png, "image too large");
  bool allocated = true;
  try {
    reducer = std::make_unique<TPixelReducer>(int(w), int(h), PlanRead(request, int(w), int(h)));
    row.resize(w);
  } catch (...) {
    allocated = false;
  }
  if (!allocated) {
    tooLarge = request.memoryCap != 0;
    png_error(png, "image too large");
  }
  auto* bytes = reinterpret_cast<png_bytep>(row.data());
  bool whole = true;
  if (!interlaced) {
    for (png_uint_32 y = 0; y < h; ++y) {
      if (int(y) >= reducer->EndRow()) {  // the rows below the part are not read
        whole = false;
        break;
      }
      png_read_row(png, bytes, nullptr);
      reducer->Add(0, int(y), row.data(), int(w));
    }
  } else {
    CountWork(WorkCounters().wholeDecodes);
    for (int pass = 0; pass < 7; ++pass) {
      const png_uint_32 rows = PNG_PASS_ROWS(h, pass), cols = PNG_PASS_COLS(w, pass);
      if (rows == 0 || cols == 0) continue;
      for (png_uint_32 j = 0; j < rows; ++j) {
        png_read_row(png, bytes, nullptr);
        reducer->Add(int(PNG_PASS_START_COL(pass)), int(PNG_ROW_FROM_PASS_ROW(j, pass)), row.data(), int(cols),
                     1 << PNG_PASS_COL_SHIFT(pass));
      }
    }
  }
  if (whole) png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  if (hasAlpha) *hasAlpha = alpha;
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
