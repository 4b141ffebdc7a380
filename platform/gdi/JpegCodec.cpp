// JPEG through libjpeg's 6b interface, memory to memory.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

// After our headers: jpeglib defines TRUE and FALSE as macros.
#include <jpeglib.h>
#include <jerror.h>

namespace gdi {

namespace {
struct ErrorMgr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr c) {
  auto* e = reinterpret_cast<ErrorMgr*>(c->err);
  (*c->err->format_message)(c, e->message);
  std::longjmp(e->jump, 1);
}

// Warnings (premature end of data, corrupt segments) end decoding too: a
// damaged file must not come back as a grey-filled picture.
void OnMessage(j_common_ptr c, int level) {
  if (level < 0) OnError(c);
}

constexpr int kMaxSide = 32768;
constexpr long long kMaxPixels = 64ll << 20;
// A whole picture is read within a preview's memory too: its pixels and,
// for a file of several scans, its coefficients.
constexpr std::size_t kMaxCoefficientBytes = kPreviewMemoryCap;
}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const Surface& s, int quality, bool grayscale) {
  jpeg_compress_struct cinfo;
  ErrorMgr err;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<std::uint8_t> out;
  std::vector<std::uint32_t> px(s.Width());
  std::vector<JSAMPLE> row(std::size_t(s.Width()) * 3);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    throw rtl::EInvalidGraphic((std::string("JPEG error: ") + err.message).c_str());
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(s.Width());
  cinfo.image_height = JDIMENSION(s.Height());
  cinfo.input_components = grayscale ? 1 : 3;
  cinfo.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    s.ReadSpan(0, int(cinfo.next_scanline), s.Width(), px.data());
    for (int x = 0; x < s.Width(); ++x) {
      const std::uint32_t p = px[x];
      if (grayscale) {
        row[x] = JSAMPLE((((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114 + 500) / 1000);
      } else {
        row[x * 3] = JSAMPLE(p >> 16);
        row[x * 3 + 1] = JSAMPLE(p >> 8);
        row[x * 3 + 2] = JSAMPLE(p);
      }
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  out.assign(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

// How much scanning a file of several scans may ask for: each scan costs a
// visit of every block of its components whatever its data holds, and
// libjpeg's own scripts come to five or six passes over all the blocks. The
// bound is sixteen passes over the largest picture whose coefficients a
// preview holds (about a second): the work is bounded, not the count of
// scans, so that a smaller picture may have as many more scans as that
// leaves.
constexpr std::uint64_t kScanVisits = 16 * (std::uint64_t(kPreviewMemoryCap) / sizeof(JBLOCK));

namespace {
struct ScanBudget {
  jpeg_progress_mgr pub;
  ErrorMgr* err;
  volatile bool* tooLarge;
  int scan = 0;
  std::uint64_t visits = 0, limit = 0;
};

void CountScans(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  auto* b = reinterpret_cast<ScanBudget*>(c->progress);
  if (d->input_scan_number == b->scan) return;
  b->scan = d->input_scan_number;
  CountWork(WorkCounters().scansDecoded);
  for (int i = 0; i < d->comps_in_scan; ++i)
    b->visits += std::uint64_t(d->cur_comp_info[i]->width_in_blocks) * d->cur_comp_info[i]->height_in_blocks;
  if (b->visits > b->limit) {
    // Every scan so far passed libjpeg's checks of a progression: a valid
    // file that asks more work than a picture is given.
    if (b->tooLarge) *b->tooLarge = true;
    std::snprintf(b->err->message, sizeof b->err->message, "more scans than a picture needs (%d)", b->scan);
    std::longjmp(b->err->jump, 1);
  }
}

std::uint64_t RoundUp(std::uint64_t v, std::uint64_t to) { return to ? (v + to - 1) / to * to : v; }

// The coefficients libjpeg holds for a file of several scans: every block
// of every component, in whole MCUs.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct& c) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < c.num_components; ++i)
    bytes += RoundUp(c.comp_info[i].width_in_blocks, std::uint64_t(c.comp_info[i].h_samp_factor)) *
             RoundUp(c.comp_info[i].height_in_blocks, std::uint64_t(c.comp_info[i].v_samp_factor)) * sizeof(JBLOCK);
  return bytes;
}

// Beside its coefficients, what decoding a file takes: libjpeg's tables
// and row buffers, and the rows this reader converts. libjpeg's row buffers
// hold a few rows of blocks of each component across the picture (more for
// tall sampling), measured at 8 to 19 bytes a column and component at full
// size and less when scaled; this is above that for any sampling, and
// libjpeg refuses (no backing store) when its own allocations would pass
// the memory it is given, so the estimate only has to be no lower.
std::uint64_t JpegWorkBytes(const jpeg_decompress_struct& c) {
  int maxV = 1;
  for (int i = 0; i < c.num_components; ++i) maxV = std::max(maxV, c.comp_info[i].v_samp_factor);
  return (std::uint64_t(256) << 10) +
         std::uint64_t(c.image_width) * (std::uint64_t(c.num_components) * 6 * std::uint64_t(maxV + 2) + 8);
}

// The block visits the scans of a file of several scans ask for, counted
// from their headers as CountScans counts them while decoding, so that a
// file that asks too much is refused before any scan is decoded. Damage
// ends the count where it is (decoding finds it; CountScans still counts).
std::uint64_t ScanVisits(const jpeg_decompress_struct& c, const std::uint8_t* d, std::size_t n) {
  std::uint64_t visits = 0;
  std::size_t i = 2;
  while (i + 4 <= n && d[i] == 0xFF) {
    const std::uint8_t m = d[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m == 0xD9) break;
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    const std::size_t len = std::size_t(d[i + 2]) << 8 | d[i + 3];
    if (len < 2 || i + 2 + len > n) break;
    if (m == 0xDA && len >= 3) {
      // Ns, then a component selector and tables byte for each.
      for (std::size_t k = 0; k < d[i + 4] && 2 * k + 4 < len; ++k)
        for (int j = 0; j < c.num_components; ++j)
          if (c.comp_info[j].component_id == d[i + 5 + 2 * k]) {
            visits += std::uint64_t(c.comp_info[j].width_in_blocks) * c.comp_info[j].height_in_blocks;
            break;
          }
    }
    i += 2 + len;
    if (m != 0xDA) continue;
    // Entropy-coded data: up to the next marker that is neither a stuffed byte nor a restart.
    for (;;) {
      const void* ff = std::memchr(d + i, 0xFF, n - i);
      if (!ff) return visits;
      i = std::size_t(static_cast<const std::uint8_t*>(ff) - d);
      if (i + 1 >= n) return visits;
      const std::uint8_t next = d[i + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
        i += next == 0xFF ? 1 : 2;
        continue;
      }
      break;
    }
  }
  return visits;
}
}  // namespace

std::uint64_t JpegWholeDecodeBytes(const std::uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 0;
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const std::uint64_t bytes = jpeg_has_multiple_scans(&cinfo) ? CoefficientBytes(cinfo) + JpegWorkBytes(cinfo) : 0;
  jpeg_destroy_decompress(&cinfo);
  return bytes;
}

std::string JpegCutShort(const std::uint8_t* d, std::size_t n) {
  // Markers from the start to the end of the picture: each segment within
  // the file, each scan's data followed by a marker, and the end marker.
  std::size_t i = 2;
  for (;;) {
    if (i + 2 > n) return "Premature end of JPEG file";
    if (d[i] != 0xFF) return "";  // damage of another kind: libjpeg tells it where it is
    const std::uint8_t m = d[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m == 0xD9) return "";
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
      i += 2;
      continue;
    }
    if (i + 4 > n) return "Premature end of JPEG file";
    const std::size_t len = std::size_t(d[i + 2]) << 8 | d[i + 3];
    if (len < 2 || i + 2 + len > n) return "Premature end of JPEG file";
    i += 2 + len;
    if (m != 0xDA) continue;
    // Entropy-coded data: up to the next marker that is neither a stuffed byte nor a restart.
    for (;;) {
      const void* ff = std::memchr(d + i, 0xFF, n - i);
      if (!ff) return "Premature end of JPEG file";
      i = std::size_t(static_cast<const std::uint8_t*>(ff) - d);
      if (i + 1 >= n) return "Premature end of JPEG file";
      const std::uint8_t next = d[i + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
        i += next == 0xFF ? 1 : 2;
        continue;
      }
      break;
    }
  }
}

std::unique_ptr<Surface> DecodeJpeg(const std::uint8_t* data, std::size_t size, const TReadRequest& request) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) throw rtl::EInvalidGraphic("JPEG image is not valid");
  jpeg_decompress_struct cinfo;
  ErrorMgr err;
  ScanBudget budget{};
  volatile bool scansTooMany = false;  // set by the scan budget before it jumps
  std::unique_ptr<TPixelReducer> reducer;
  std::vector<JSAMPLE> row;
  std::vector<std::uint32_t> px;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  std::strcpy(err.message, "image too large");
  // Set where a valid picture is found to need more than a preview reads
  // (or, for a whole read, more than a picture read whole may be).
  volatile bool tooLarge = false;
  if (setjmp(err.jump)) {
    tooLarge = tooLarge || err.pub.msg_code == JERR_NO_BACKING_STORE || err.pub.msg_code == JERR_IMAGE_TOO_BIG;
    const std::int64_t w = cinfo.image_width, h = cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    if (scansTooMany) {
      if (request.memoryCap) RefuseTooMuchWorkToPreview();
      RefuseTooMuchWorkToRead();
    }
    if (tooLarge) {
      if (request.memoryCap) RefuseTooLargeToPreview();
      RefuseTooLargeToRead(w, h, kMaxSide, kMaxPixels);
    }
    throw rtl::EInvalidGraphic((std::string("JPEG image is not valid: ") + err.message).c_str());
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (cinfo.image_width == 0 || cinfo.image_height == 0) std::longjmp(err.jump, 1);
  if (request.memoryCap) {
    // A preview reads any size reduced; a larger picture is only too large.
    tooLarge = cinfo.image_width > JDIMENSION(kMaxPreviewSide) || cinfo.image_height > JDIMENSION(kMaxPreviewSide);
    if (tooLarge) std::longjmp(err.jump, 1);
  } else if (TooLargeToRead(request, cinfo.image_width, cinfo.image_height, kMaxSide, kMaxPixels)) {
    tooLarge = true;
    std::longjmp(err.jump, 1);
  }
  // Rows are decoded from the top down: a reduction holds one output row of sums.
  const TReadPlan plan = PlanRead(request, int(cinfo.image_width), int(cinfo.image_height), true);
  // libjpeg decodes at 1/2, 1/4 and 1/8 of the size for little more than
  // the cost of the smaller picture: the largest step that still leaves at
  // least the planned size.
  int scale = 8;
  while (scale > 1 && (plan.part.Width() / scale < plan.width || plan.part.Height() / scale < plan.height)) scale /= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(scale);
  // A fitted read (all of the picture, reduced) decoded at a resolution
  // above the size asked keeps those pixels for the caller when they are
  // few enough: the picture decoded, before it is reduced.
  jpeg_calc_output_dimensions(&cinfo);
  const bool all = plan.part.Left == 0 && plan.part.Top == 0 && plan.part.Right == int(cinfo.image_width) &&
                   plan.part.Bottom == int(cinfo.image_height);
  const std::uint64_t keptBytes = std::uint64_t(cinfo.output_width) * cinfo.output_height * 4;
  bool keep = request.keepDecoded && all && plan.Reduces() &&
              (int(cinfo.output_width) > plan.width || int(cinfo.output_height) > plan.height) &&
              keptBytes <= kMaxKeptDecodedBytes;
  if (jpeg_has_multiple_scans(&cinfo)) {
    budget.pub.progress_monitor = CountScans;
    budget.err = &err;
    budget.limit = kScanVisits;
    budget.tooLarge = &scansTooMany;
    cinfo.progress = &budget.pub;
    scansTooMany = ScanVisits(cinfo, data, size) > kScanVisits;
    if (scansTooMany) std::longjmp(err.jump, 1);
    // The coefficients of the whole picture are held while it is decoded:
    // they may take what the read's pixels leave (a preview sizes its band
    // for them), and a larger picture is refused before they are allocated
    // or a scan is read. Past the limit libjpeg stops too (it has no
    // backing store).
    const std::uint64_t output = ReadOutputBytes(plan),
                        cap = request.memoryCap ? request.memoryCap : kMaxCoefficientBytes;
    tooLarge = request.memoryCap ? CoefficientBytes(cinfo) + JpegWorkBytes(cinfo) + output > cap
                                 : CoefficientBytes(cinfo) + output > cap;
    if (tooLarge) std::longjmp(err.jump, 1);
    keep = keep && CoefficientBytes(cinfo) + JpegWorkBytes(cinfo) + output + keptBytes <= cap;
    cinfo.mem->max_memory_to_use = long(cap - output - (keep ? keptBytes : 0));
    CountWork(WorkCounters().wholeDecodes);
  }
  if (request.memoryCap) {
    // A preview may read only the top of the picture: a file cut short is
    // refused whatever part is read, as reading all of it would.
    bool cut = false;
    {
      const std::string why = JpegCutShort(data, size);  // gone before the jump
      cut = !why.empty();
      if (cut) std::snprintf(err.message, sizeof err.message, "%s", why.c_str());
    }
    if (cut) std::longjmp(err.jump, 1);
  }
  jpeg_start_decompress(&cinfo);
  // The plan in the scaled picture's pixels.
  const int ow = int(cinfo.output_width), oh = int(cinfo.output_height);
  TReadPlan scaled = plan;
  scaled.part = {int(std::int64_t(plan.part.Left) * ow / int(cinfo.image_width)),
                 int(std::int64_t(plan.part.Top) * oh / int(cinfo.image_height)),
                 int((std::int64_t(plan.part.Right) * ow + cinfo.image_width - 1) / cinfo.image_width),
                 int((std::int64_t(plan.part.Bottom) * oh + cinfo.image_height - 1) / cinfo.image_height)};
  // Only the columns of the part are decoded (from the block column it starts in).
  JDIMENSION left = 0;
  if (scaled.part.Left > 0 || scaled.part.Right < ow) {
    JDIMENSION width = JDIMENSION(std::max(1, std::min(scaled.part.Right, ow) - std::max(0, scaled.part.Left)));
    left = JDIMENSION(std::max(0, scaled.part.Left));
    jpeg_crop_scanline(&cinfo, &left, &width);
  }
  bool allocated = true;
  try {
    // Kept: the decoded part as it is, reduced once it is whole. Else
    // decoded at a smaller scale, each pixel weighs in the boxes of the
    // picture's own pixels by the pixels it stands for.
    TReadPlan decoded = scaled;
    decoded.width = scaled.part.Width();
    decoded.height = scaled.part.Height();
    if (keep) reducer = std::make_unique<TPixelReducer>(ow, oh, decoded);
    else if (scale > 1) reducer = std::make_unique<TPixelReducer>(int(cinfo.image_width), int(cinfo.image_height), plan);
    else reducer = std::make_unique<TPixelReducer>(ow, oh, scaled);
    row.resize(std::size_t(cinfo.output_width) * cinfo.output_components);
    px.resize(cinfo.output_width);
  } catch (...) {
    allocated = false;
  }
  if (!allocated) {
    tooLarge = request.memoryCap != 0;
    std::longjmp(err.jump, 1);
  }
  // The decoded rows the reducer takes.
  const int by = keep || scale == 1 ? 1 : scale;
  const int firstRow = reducer->FirstRow() / by, endRow = std::min(oh, (reducer->EndRow() + by - 1) / by);
  // Rows above the part are skipped: decoded only as far as the rows below need.
  if (firstRow > 0) jpeg_skip_scanlines(&cinfo, JDIMENSION(firstRow));
  while (int(cinfo.output_scanline) < endRow) {
    const int y = int(cinfo.output_scanline);
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
    CountWork(WorkCounters().rowsDecoded);
    if (y < firstRow) continue;
    for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
      const JSAMPLE* p = row.data() + std::size_t(x) * cinfo.output_components;
      std::uint32_t R, G, B;
      if (cmyk) {  // Adobe files store inverted CMYK
        R = std::uint32_t(p[0]) * p[3] / 255;
        G = std::uint32_t(p[1]) * p[3] / 255;
        B = std::uint32_t(p[2]) * p[3] / 255;
      } else {
        R = p[0];
        G = p[1];
        B = p[2];
      }
      px[x] = 0xFF000000u | R << 16 | G << 8 | B;
    }
    reducer->AddScaled(by, int(left), y, px.data(), int(cinfo.output_width));
  }
  // Rows below the part are not decoded.
  const int pictureWidth = int(cinfo.image_width), pictureHeight = int(cinfo.image_height);
  if (cinfo.output_scanline < cinfo.output_height) jpeg_abort_decompress(&cinfo);
  else jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::unique_ptr<Surface> out;
  try {
    out = reducer->Finish();
    if (keep) {
      TReadRequest reduce;
      reduce.width = plan.width;
      reduce.height = plan.height;
      request.decoded = std::move(out);
      request.decodedScale = scale;
      out = ReduceSurface(*request.decoded, reduce, false, scale, pictureWidth, pictureHeight);
    }
  } catch (...) {
    if (request.memoryCap) RefuseTooLargeToPreview();
    throw rtl::EInvalidGraphic("JPEG image is not valid: image too large");
  }
  return out;
}

}  // namespace gdi

namespace gdi {

namespace {
// libjpeg's buffered-image mode: the scans are decoded into the picture's
// coefficients once; each read is an output pass over them from the top
// (rows above the part skipped), whole rows across (a cropped pass narrows
// what the next passes may read), ended where the part ends.
class TJpegScansImpl : public TJpegScans {
 public:
  explicit TJpegScansImpl(std::shared_ptr<const std::vector<std::uint8_t>> data) : data_(std::move(data)) {}
  ~TJpegScansImpl() override {
    if (created_) jpeg_destroy_decompress(&cinfo_);
  }
  std::unique_ptr<Surface> Read(const TReadRequest& request) override;
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  jpeg_decompress_struct cinfo_{};
  ErrorMgr err_{};
  ScanBudget budget_{};
  bool created_ = false, cmyk_ = false, broken_ = false;
};

std::unique_ptr<Surface> TJpegScansImpl::Read(const TReadRequest& request) {
  if (broken_) throw rtl::EInvalidGraphic("JPEG image is not valid: its decoding ended in an error");
  const TReadPlan plan = PlanRead(request, width_, height_, true);
  std::unique_ptr<TPixelReducer> reducer = std::make_unique<TPixelReducer>(width_, height_, plan);
  std::vector<JSAMPLE> row(std::size_t(width_) * std::size_t(cinfo_.output_components));
  std::vector<std::uint32_t> px(static_cast<std::size_t>(width_));
  std::strcpy(err_.message, "image too large");
  if (setjmp(err_.jump)) {
    broken_ = true;
    if (err_.pub.msg_code == JERR_NO_BACKING_STORE) RefuseTooLargeToPreview();
    throw rtl::EInvalidGraphic((std::string("JPEG image is not valid: ") + err_.message).c_str());
  }
  jpeg_start_output(&cinfo_, cinfo_.input_scan_number);
  if (reducer->FirstRow() > 0) jpeg_skip_scanlines(&cinfo_, JDIMENSION(reducer->FirstRow()));
  while (int(cinfo_.output_scanline) < reducer->EndRow()) {
    const int y = int(cinfo_.output_scanline);
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&cinfo_, &r, 1);
    CountWork(WorkCounters().rowsDecoded);
    if (y < reducer->FirstRow()) continue;
    for (int x = 0; x < width_; ++x) {
      const JSAMPLE* p = row.data() + std::size_t(x) * std::size_t(cinfo_.output_components);
      std::uint32_t R = p[0], G = p[1], B = p[2];
      if (cmyk_) {  // Adobe files store inverted CMYK
        R = R * p[3] / 255;
        G = G * p[3] / 255;
        B = B * p[3] / 255;
      }
      px[std::size_t(x)] = 0xFF000000u | R << 16 | G << 8 | B;
    }
    reducer->Add(0, y, px.data(), width_);
  }
  // Ended where the part ends: the next pass starts from the top again.
  jpeg_finish_output(&cinfo_);
  return reducer->Finish();
}
}  // namespace

std::unique_ptr<TJpegScans> OpenJpegScans(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                          const TReadRequest& request) {
  const std::uint8_t* d = data->data();
  const std::size_t size = data->size();
  if (!request.memoryCap || size < 4 || d[0] != 0xFF || d[1] != 0xD8) return nullptr;
  auto scans = std::make_unique<TJpegScansImpl>(std::move(data));
  jpeg_decompress_struct& cinfo = scans->cinfo_;
  ErrorMgr& err = scans->err_;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnMessage;
  std::strcpy(err.message, "image too large");
  volatile bool tooLarge = false, scansTooMany = false;
  if (setjmp(err.jump)) {
    tooLarge = tooLarge || err.pub.msg_code == JERR_NO_BACKING_STORE || err.pub.msg_code == JERR_IMAGE_TOO_BIG;
    if (scansTooMany) RefuseTooMuchWorkToPreview();
    if (tooLarge) RefuseTooLargeToPreview();
    throw rtl::EInvalidGraphic((std::string("JPEG image is not valid: ") + err.message).c_str());
  }
  jpeg_create_decompress(&cinfo);
  scans->created_ = true;
  jpeg_mem_src(&cinfo, d, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!jpeg_has_multiple_scans(&cinfo)) return nullptr;
  scans->cmyk_ = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = scans->cmyk_ ? JCS_CMYK : JCS_RGB;
  if (cinfo.image_width == 0 || cinfo.image_height == 0) std::longjmp(err.jump, 1);
  tooLarge = cinfo.image_width > JDIMENSION(kMaxPreviewSide) || cinfo.image_height > JDIMENSION(kMaxPreviewSide);
  if (tooLarge) std::longjmp(err.jump, 1);
  scans->SetSize(int(cinfo.image_width), int(cinfo.image_height));
  // As DecodeJpeg: the scans' work told from their headers, the
  // coefficients and libjpeg's work beside the first read's pixels.
  scansTooMany = ScanVisits(cinfo, d, size) > kScanVisits;
  if (scansTooMany) std::longjmp(err.jump, 1);
  const std::uint64_t output = ReadOutputBytes(PlanRead(request, scans->Width(), scans->Height(), true));
  tooLarge = CoefficientBytes(cinfo) + JpegWorkBytes(cinfo) + output > request.memoryCap;
  if (tooLarge) std::longjmp(err.jump, 1);
  cinfo.mem->max_memory_to_use = long(request.memoryCap - output);
  {
    const std::string why = JpegCutShort(d, size);  // gone before the jump
    if (!why.empty()) std::snprintf(err.message, sizeof err.message, "%s", why.c_str());
  }
  if (std::strcmp(err.message, "image too large") != 0) std::longjmp(err.jump, 1);
  scans->budget_.pub.progress_monitor = CountScans;
  scans->budget_.err = &err;
  scans->budget_.limit = kScanVisits;
  scans->budget_.tooLarge = &scansTooMany;
  cinfo.progress = &scans->budget_.pub;
  CountWork(WorkCounters().wholeDecodes);
  cinfo.buffered_image = TRUE;
  jpeg_start_decompress(&cinfo);
  CountScans(reinterpret_cast<j_common_ptr>(&cinfo));  // the first scan, its header read with the file's
  for (;;) {
    const int r = jpeg_consume_input(&cinfo);
    if (r == JPEG_REACHED_EOI) break;
    if (r == JPEG_SUSPENDED) {
      std::snprintf(err.message, sizeof err.message, "Premature end of JPEG file");
      std::longjmp(err.jump, 1);
    }
    // Each scan counted once it starts, as a decode of it counts it.
    if (r == JPEG_REACHED_SOS) CountScans(reinterpret_cast<j_common_ptr>(&cinfo));
  }
  cinfo.progress = nullptr;
  return scans;
}

}  // namespace gdi
