// .ico entries (decoded here, their DIBs through the BMP reader) and TIFF
// through libtiff.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/PngCodec.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

namespace {

constexpr int kMaxSide = 16384;
constexpr std::int64_t kMaxPixels = std::int64_t(64) << 20;

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}

[[noreturn]] void BadIcon(const char* why) { throw rtl::EInvalidGraphic((std::string("Invalid icon file: ") + why).c_str()); }

std::vector<std::uint8_t> ReadAll(rtl::TStream* stream) {
  const rtl::Int64 n = stream->Size() - stream->Position();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<rtl::Int64>(0, n)));
  if (!data.empty()) stream->ReadBuffer(data.data(), rtl::Int64(data.size()));
  return data;
}

struct TDirEntry {
  TIconEntry Info;
  std::size_t Offset = 0, Size = 0;
};

std::vector<TDirEntry> ReadDirectory(const std::uint8_t* d, std::size_t n) {
  if (n < 6 || U16(d) != 0 || (U16(d + 2) != 1 && U16(d + 2) != 2)) BadIcon("no icon directory");
  const int count = U16(d + 4);
  if (count == 0) BadIcon("no images");
  if (6 + std::size_t(count) * 16 > n) BadIcon("truncated directory");
  std::vector<TDirEntry> out;
  static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = d + 6 + 16 * i;
    TDirEntry de;
    de.Size = U32(e + 8);
    de.Offset = U32(e + 12);
    if (de.Offset >= n || de.Size > n - de.Offset || de.Size < 8) BadIcon("image outside the file");
    const std::uint8_t* img = d + de.Offset;
    if (std::memcmp(img, png, 8) == 0) {
      de.Info.Png = true;
      de.Info.BitCount = 32;
      if (de.Size < 24) BadIcon("truncated PNG image");
      de.Info.Width = int(std::uint32_t(img[16]) << 24 | img[17] << 16 | img[18] << 8 | img[19]);
      de.Info.Height = int(std::uint32_t(img[20]) << 24 | img[21] << 16 | img[22] << 8 | img[23]);
    } else {
      if (de.Size < 40) BadIcon("truncated image header");
      de.Info.Width = int(std::int32_t(U32(img + 4)));
      de.Info.Height = int(std::int32_t(U32(img + 8))) / 2;
      de.Info.BitCount = U16(img + 14);
    }
    out.push_back(de);
  }
  return out;
}

// A DIB entry: colour bits through the BMP reader (header height halved),
// then the AND mask for an entry whose pixels carry no alpha.
std::unique_ptr<Surface> DecodeDibEntry(const std::uint8_t* img, std::size_t n) {
  const std::uint32_t hdr = U32(img);
  if (hdr < 40 || hdr > n) BadIcon("bad image header");
  const int w = int(std::int32_t(U32(img + 4)));
  const int h2 = int(std::int32_t(U32(img + 8)));
  const int bpp = U16(img + 14);
  const std::uint32_t compression = U32(img + 16);
  if (w <= 0 || h2 <= 1) BadIcon("bad image size");
  CheckReadSize({}, w, h2 / 2, kMaxSide, kMaxPixels);
  if (compression != 0) BadIcon("compressed image data");
  const int h = h2 / 2;
  std::uint32_t colors = 0;
  if (bpp <= 8) {
    colors = U32(img + 32) ? U32(img + 32) : (1u << bpp);
    if (colors > 256) BadIcon("bad palette");
  }
  const std::size_t colorBytes = std::size_t(colors) * 4;
  const std::size_t stride = ((std::size_t(w) * bpp + 31) / 32) * 4;
  const std::size_t xorStart = hdr + colorBytes;
  if (xorStart + stride * h > n) BadIcon("truncated image");
  // A BMP file around the entry's header, palette and colour bits.
  std::vector<std::uint8_t> bmp{'B', 'M'};
  Put32(bmp, std::uint32_t(14 + xorStart + stride * h));
  Put32(bmp, 0);
  Put32(bmp, std::uint32_t(14 + xorStart));
  bmp.insert(bmp.end(), img, img + xorStart + stride * h);
  const std::int32_t half = h;
  std::memcpy(bmp.data() + 14 + 8, &half, 4);
  TBitmap colour;
  ReadBmp(bmp.data(), bmp.size(), colour);
  const Surface* cs = colour.GetSurface();
  if (!cs) BadIcon("no colour bits");
  auto out = std::make_unique<Surface>(w, h, 32);
  bool anyAlpha = false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = cs->GetPixel(x, y);
      const std::uint32_t a = bpp == 32 ? (p >> 24) : 0xFF;
      if (bpp == 32 && a) anyAlpha = true;
      out->Row32(y)[x] = (a << 24) | (p & 0xFFFFFF);
    }
  if (bpp != 32 || !anyAlpha) {
    const std::size_t maskStride = ((std::size_t(w) + 31) / 32) * 4;
    const std::size_t maskStart = xorStart + stride * h;
    const bool hasMask = maskStart + maskStride * h <= n;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool clear = hasMask && (img[maskStart + maskStride * std::size_t(h - 1 - y) + x / 8] & (0x80 >> (x % 8)));
        std::uint32_t& px = out->Row32(y)[x];
        px = (px & 0xFFFFFF) | (clear ? 0u : 0xFF000000u);
      }
  }
  return out;
}

}  // namespace

std::vector<TIconEntry> IcoEntries(const std::uint8_t* data, std::size_t size) {
  std::vector<TIconEntry> r;
  for (const TDirEntry& e : ReadDirectory(data, size)) r.push_back(e.Info);
  return r;
}

namespace {
// The picture of a decoded surface, reduced as a request asks.
std::unique_ptr<Surface> Reduce(std::unique_ptr<Surface> s, const TReadRequest& request) {
  const TReadPlan plan = PlanRead(request, s->Width(), s->Height(), true);
  if (!plan.Reduces() && plan.width == s->Width() && plan.height == s->Height()) return s;
  return ReduceSurface(*s, request);
}
}  // namespace

std::unique_ptr<Surface> DecodeIcoEntry(const std::uint8_t* data, std::size_t size, int index,
                                        const TReadRequest& request) {
  const std::vector<TDirEntry> dir = ReadDirectory(data, size);
  if (index < 0 || index >= int(dir.size())) BadIcon("no such image");
  const TDirEntry& e = dir[std::size_t(index)];
  if (e.Info.Png) {
    bool alpha = false;
    std::unique_ptr<Surface> s = DecodePng(data + e.Offset, e.Size, &alpha, request);
    if (!alpha)
      for (int y = 0; y < s->Height(); ++y)
        for (int x = 0; x < s->Width(); ++x) s->Row32(y)[x] |= 0xFF000000u;
    return s;
  }
  // The bits of a DIB entry are all in the file, but decoded whole they take
  // up to eight bytes a pixel (the colours and the picture made of them): a
  // preview refuses an entry that would pass its memory.
  if (request.memoryCap && e.Info.Width > 0 && e.Info.Height > 0 &&
      PastPreviewMemory(request, std::uint64_t(e.Info.Width) * std::uint64_t(e.Info.Height) * 8 + e.Size))
    RefuseTooLargeToPreview();
  return Reduce(DecodeDibEntry(data + e.Offset, e.Size), request);
}

int IcoBestEntry(const std::vector<TIconEntry>& entries) {
  int best = 0;
  for (int i = 1; i < int(entries.size()); ++i) {
    const TIconEntry &a = entries[std::size_t(i)], &b = entries[std::size_t(best)];
    const std::int64_t pa = std::int64_t(a.Width) * a.Height, pb = std::int64_t(b.Width) * b.Height;
    if (pa > pb || (pa == pb && a.BitCount > b.BitCount)) best = i;
  }
  return best;
}

void TIconImage::LoadFromStream(rtl::TStream* stream) {
  std::vector<std::uint8_t> data = ReadAll(stream);
  const int best = IcoBestEntry(IcoEntries(data.data(), data.size()));
  bitmap_->TakeSurface(DecodeIcoEntry(data.data(), data.size(), best), pf32bit);
  data_ = std::move(data);
  Changed();
}

void TIconImage::Assign(rtl::TPersistent* source) {
  if (auto* i = dynamic_cast<TIconImage*>(source)) data_ = i->data_;
  else data_.clear();
  TImageGraphic::Assign(source);
}

// The file as it was read; an icon never read from a file has none.
void TIconImage::SaveToStream(rtl::TStream* stream) {
  if (data_.empty()) throw rtl::EInvalidGraphicOperation("Only an icon read from a file can be saved");
  stream->WriteBuffer(data_.data(), rtl::Int64(data_.size()));
}

void TIconImage::Draw(TCanvas* canvas, const rtl::TRect& r) {
  const Surface* s = bitmap_->GetSurface();
  if (!s || r.Width() <= 0 || r.Height() <= 0) return;
  // AlphaBlend takes premultiplied pixels.
  auto pm = std::make_unique<Surface>(s->Width(), s->Height(), 32);
  for (int y = 0; y < s->Height(); ++y)
    for (int x = 0; x < s->Width(); ++x) {
      const std::uint32_t p = s->GetPixel(x, y), a = p >> 24;
      const std::uint32_t rr = ((p >> 16) & 0xFF) * a / 255, gg = ((p >> 8) & 0xFF) * a / 255, bb = (p & 0xFF) * a / 255;
      pm->Row32(y)[x] = a << 24 | rr << 16 | gg << 8 | bb;
    }
  const int w = pm->Width(), h = pm->Height();
  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmapFromSurface(std::move(pm));
  HGDIOBJ old = SelectObject(mem, bmp);
  BLENDFUNCTION bf;
  bf.AlphaFormat = AC_SRC_ALPHA;
  AlphaBlend(canvas->Handle(), r.Left, r.Top, r.Width(), r.Height(), mem, 0, 0, w, h, bf);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
}

// ---- TIFF ------------------------------------------------------------------

namespace {

struct TMemTiff {
  const std::uint8_t* data = nullptr;
  std::vector<std::uint8_t>* out = nullptr;
  toff_t size = 0, pos = 0;
};

tsize_t MemRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TMemTiff*>(h);
  if (!m->data || m->pos >= m->size) return 0;
  const toff_t k = std::min<toff_t>(toff_t(n), m->size - m->pos);
  std::memcpy(buf, m->data + m->pos, k);
  m->pos += k;
  return tsize_t(k);
}
tsize_t MemWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<TMemTiff*>(h);
  if (!m->out) return 0;
  if (m->out->size() < m->pos + toff_t(n)) m->out->resize(m->pos + toff_t(n));
  std::memcpy(m->out->data() + m->pos, buf, std::size_t(n));
  m->pos += toff_t(n);
  m->size = m->out->size();
  return n;
}
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TMemTiff*>(h);
  const toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->pos : m->size;
  m->pos = base + off;
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<TMemTiff*>(h)->size; }
int MemMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemUnmap(thandle_t, tdata_t, toff_t) {}

// libtiff reports through handlers; its last error becomes the exception's text.
thread_local std::string g_tiffError;
void TiffError(thandle_t, const char* module, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  g_tiffError = (module ? std::string(module) + ": " : std::string()) + buf;
}
void TiffWarning(thandle_t, const char*, const char*, va_list) {}

TIFF* OpenMem(TMemTiff& m, const char* mode) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandlerExt(TiffError);
  TIFFSetWarningHandlerExt(TiffWarning);
  g_tiffError.clear();
  return TIFFClientOpen("picture", mode, &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
}

[[noreturn]] void BadTiff(const char* what) {
  throw rtl::EInvalidGraphic((std::string("Invalid TIFF file: ") + (g_tiffError.empty() ? std::string(what) : g_tiffError)).c_str());
}

// Whether the strips (or tiles) in the file can hold the picture, so that
// a few bytes claiming a large picture are refused before its pixels are
// allocated. Data stored as is must all be there; compressed data must be at
// least a share of it that no coding used in TIFF goes below (fax codings of
// a blank page come to about 1/2000). Small pictures are left to libtiff.
bool DataCanHold(TIFF* tif, std::size_t fileSize) {
  constexpr std::uint64_t kSmallPixels = 1 << 20, kMaxRatio = 1 << 14;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (std::uint64_t(w) * h <= kSmallPixels) return true;
  std::uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG, spp = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  const bool tiled = TIFFIsTiled(tif);
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  // Bytes of samples the picture needs: whole tiles, or every row once (per
  // plane when the samples are stored plane by plane).
  const std::uint64_t needed = tiled ? std::uint64_t(pieces) * TIFFTileSize64(tif)
                                     : TIFFScanlineSize64(tif) * h * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
  if (needed == 0) return false;
  const std::uint64_t enough = compression == COMPRESSION_NONE ? needed : (needed + kMaxRatio - 1) / kMaxRatio;
  std::uint64_t held = 0;
  for (std::uint32_t i = 0; i < pieces && held < enough; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
    if (offset < fileSize) held += std::min<std::uint64_t>(count, fileSize - offset);
  }
  return held >= enough;
}

// Whether every strip or tile lies within the file: one past its end is a
// cut file, not a picture with empty parts.
// A strip or tile without bytes holds no picture either.
bool PiecesWithinFile(TIFF* tif, std::size_t fileSize) {
  const std::uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tif, i), count = TIFFGetStrileByteCount(tif, i);
    if (count == 0 || offset > fileSize || count > fileSize - offset) return false;
  }
  return true;
}

// A TIFF file opened and checked for a read; its first page's rows are read
// a scan line at a time when they are grey or RGB of 8-bit samples, stored
// pixel by pixel in strips with the top row first or the bottom row first
// (what most writers make, often as one strip for the whole picture): each
// strip is decoded from its start, nothing but the output holds the
// picture, and rows past the last one a read needs are not decoded. The
// file stays open between reads (TRowReader), so that a read of rows below
// the last one goes on in the strip where the last stopped. Any other
// layout goes through libtiff's RGBA reader (ScanLines() false). A strip
// that fails to decode makes the file refused: a damaged picture is not
// shown as a good one.
class TTiffRows final : public TRowReader {
 public:
  TTiffRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request) {
    m_.data = data;
    m_.size = size;
    tif_ = OpenMem(m_, "rm");
    if (!tif_) BadTiff("not a TIFF file");
    try {
      Check(request);
    } catch (...) {
      TIFFClose(tif_);
      throw;
    }
  }
  ~TTiffRows() override { TIFFClose(tif_); }
  TIFF* Tif() const { return tif_; }
  bool Alpha() const { return alpha_; }
  bool ScanLines() const { return scanLines_; }
  int ResumeRow() const override { return fromBottom_ ? INT_MAX : int(next_); }
  bool TopDown() const override { return !fromBottom_ || upward_; }
  void Read(TPixelReducer& out, int from) override;

 private:
  void Check(const TReadRequest& request);
  // The scan line in `line_` as pixels in `px_`.
  void Pixels();

  TMemTiff m_;
  TIFF* tif_ = nullptr;
  bool alpha_ = false, scanLines_ = false, grey_ = false, fromBottom_ = false;
  // Stored bottom first, its rows read from the file's last up: strips that
  // decode a row without the rows before it (uncompressed ones, or of one
  // row each), so that the picture's rows come top down as a sink takes
  // them, each decoded once, as those of the same pixels stored top first.
  bool upward_ = false;
  std::uint8_t invert_ = 0;
  std::uint32_t rowsPerStrip_ = 1, spp_ = 1;
  std::uint32_t next_ = 0;  // the next file row TIFFReadScanline decodes without starting its strip again
  std::vector<std::uint8_t> line_;
  std::vector<std::uint32_t> px_;
};

void TTiffRows::Check(const TReadRequest& request) {
  std::uint32_t w = 0, h = 0;
  std::uint16_t extra = 0, *extraTypes = nullptr;  // alpha when there is an extra sample
  TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
  if (w == 0 || h == 0) BadTiff("bad picture size");
  if (!DataCanHold(tif_, m_.size)) BadTiff("more pixels than its data can hold");
  if (!PiecesWithinFile(tif_, m_.size)) BadTiff("strips or tiles past the end of the file or without data");
  CheckReadSize(request, w, h, kMaxSide, kMaxPixels);
  // Every pixel of a strip or tile read is decoded: a picture of more than a
  // preview decodes is refused from its header.
  if (request.memoryCap && std::int64_t(w) * std::int64_t(h) > kMaxPreviewPixels) RefuseTooMuchWorkToPreview();
  width_ = int(w);
  height_ = int(h);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  alpha_ = extra > 0;
  bpp_ = alpha_ ? 32 : 24;
  request.naturalWidth = width_;
  request.naturalHeight = height_;

  std::uint16_t bits = 1, spp = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, compression = COMPRESSION_NONE,
                orientation = ORIENTATION_TOPLEFT;
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_ORIENTATION, &orientation);
  TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  if (!TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &photometric)) return;
  grey_ = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && spp == 1;
  const bool rgb = photometric == PHOTOMETRIC_RGB && spp == 3;
  const bool plainCoding = compression == COMPRESSION_NONE || compression == COMPRESSION_LZW ||
                           compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE ||
                           compression == COMPRESSION_PACKBITS;
  fromBottom_ = orientation == ORIENTATION_BOTLEFT;
  if (TIFFIsTiled(tif_) || bits != 8 || extra != 0 || !(grey_ || rgb) || planar != PLANARCONFIG_CONTIG || !plainCoding ||
      (orientation != ORIENTATION_TOPLEFT && !fromBottom_) || rowsPerStrip == 0 ||
      TIFFScanlineSize64(tif_) < std::uint64_t(w) * spp)
    return;
  scanLines_ = true;
  spp_ = spp;
  rowsPerStrip_ = std::min(rowsPerStrip, h);
  upward_ = fromBottom_ && (compression == COMPRESSION_NONE || rowsPerStrip_ == 1);
  invert_ = photometric == PHOTOMETRIC_MINISWHITE ? 0xFF : 0;
  line_.resize(std::size_t(TIFFScanlineSize64(tif_)));
  px_.resize(std::size_t(w));
}

void TTiffRows::Pixels() {
  for (std::size_t x = 0; x < px_.size(); ++x) {
    if (grey_) {
      const std::uint32_t v = std::uint32_t(line_[x] ^ invert_);
      px_[x] = 0xFF000000u | v << 16 | v << 8 | v;
    } else {
      const std::uint8_t* p = line_.data() + 3 * x;
      px_[x] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
  }
}

void TTiffRows::Read(TPixelReducer& out, int from) {
  const std::uint32_t h = std::uint32_t(height_), w = std::uint32_t(width_);
  // The file rows of picture rows [from, EndRow): from the bottom of the
  // picture up when it is stored bottom first.
  const int endRow = std::min(out.EndRow(), height_);
  if (from >= endRow) return;
  if (upward_) {
    for (int y = from; y < endRow; ++y) {
      if (TIFFReadScanline(tif_, line_.data(), h - 1 - std::uint32_t(y), 0) < 0) BadTiff("a strip does not decode");
      CountWork(WorkCounters().rowsDecoded);
      Pixels();
      out.Add(0, y, px_.data(), int(w));
    }
    next_ = 0;
    return;
  }
  const std::uint32_t first = fromBottom_ ? h - std::uint32_t(endRow) : std::uint32_t(from),
                     end = fromBottom_ ? h - std::uint32_t(from) : std::uint32_t(endRow);
  // A strip decodes from its start: on from where the last read stopped when
  // that is in the strip of the first row, else from the start of that strip.
  std::uint32_t y = first / rowsPerStrip_ * rowsPerStrip_;
  if (next_ > y && next_ <= first) y = next_;
  next_ = 0;  // until this read ends well
  for (; y < end; ++y) {
    if (TIFFReadScanline(tif_, line_.data(), y, 0) < 0) BadTiff("a strip does not decode");
    CountWork(WorkCounters().rowsDecoded);
    if (y < first) continue;
    Pixels();
    out.Add(0, int(fromBottom_ ? h - 1 - y : y), px_.data(), int(w));
  }
  next_ = end;
}

}  // namespace

std::unique_ptr<TRowReader> OpenTiffRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request) {
  auto rows = std::make_unique<TTiffRows>(data, size, request);
  if (!rows->ScanLines()) return nullptr;
  return rows;
}

std::unique_ptr<Surface> DecodeTiff(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                    const TReadRequest& request) {
  TTiffRows rows(data, size, request);
  TIFF* tif = rows.Tif();
  const std::uint32_t w = std::uint32_t(rows.Width()), h = std::uint32_t(rows.Height());
  const bool alpha = rows.Alpha();
  // Scan lines come in order (down, or up a file stored bottom first); libtiff's RGBA bands do not.
  TPixelReducer out(int(w), int(h), PlanRead(request, int(w), int(h), rows.ScanLines()), alpha ? 32 : 24);
  if (hasAlpha) *hasAlpha = alpha;
  if (rows.ScanLines()) {
    rows.Read(out, out.FirstRow());
    return out.Finish();
  }
  char why[1024] = "";
  TIFFRGBAImage img;
  // Stopping at the first strip or tile that does not decode: a damaged
  // picture is refused, not shown with black parts.
  if (!TIFFRGBAImageOK(tif, why) || !TIFFRGBAImageBegin(&img, tif, 1, why)) {
    TIFFErrorExt(TIFFClientdata(tif), TIFFFileName(tif), "%s", why);
    BadTiff("unreadable picture");
  }
  struct TEnd {
    TIFFRGBAImage* i;
    ~TEnd() { TIFFRGBAImageEnd(i); }
  } end{&img};
  img.req_orientation = ORIENTATION_TOPLEFT;
  // Any other layout goes through libtiff's RGBA reader into the surface a
  // band of rows at a time, so that no second picture-sized buffer lives
  // beside it. A band is whole strips or tiles, so each is decoded once,
  // unless one strip is itself larger than the band's budget.
  std::uint32_t piece = h;
  if (TIFFIsTiled(tif)) TIFFGetField(tif, TIFFTAG_TILELENGTH, &piece);
  else TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &piece);
  piece = std::clamp<std::uint32_t>(piece, 1, h);
  // libtiff decodes a strip or tile whole: one larger than a preview's
  // memory is refused before it is read.
  constexpr std::size_t kBandBytes = std::size_t(16) << 20;
  if (PastPreviewMemory(request, (TIFFIsTiled(tif) ? TIFFTileSize64(tif) : TIFFStripSize64(tif)) + kBandBytes))
    RefuseTooLargeToPreview();
  const std::uint32_t budget = std::uint32_t(std::max<std::size_t>(16, kBandBytes / (std::size_t(w) * 4) / 16 * 16));
  std::uint32_t band = piece <= budget ? piece * std::max<std::uint32_t>(1, std::min<std::uint32_t>(64, budget) / piece)
                                       : budget;
  band = std::min(band, h);
  // Orientations whose rows run from the bottom come back flipped within
  // each band: the band of file rows r.. then shows from the bottom.
  const bool fromBottom = img.orientation == ORIENTATION_BOTRIGHT || img.orientation == ORIENTATION_BOTLEFT ||
                          img.orientation == ORIENTATION_RIGHTBOT || img.orientation == ORIENTATION_LEFTBOT;
  std::vector<std::uint32_t> raster(std::size_t(w) * band);
  CountWork(WorkCounters().pixelBytes, raster.size() * 4);
  std::vector<std::uint32_t> row(w);
  for (std::uint32_t r = 0; r < h; r += band) {
    const std::uint32_t n = std::min(band, h - r);
    const std::uint32_t top = fromBottom ? h - r - n : r;
    if (std::int64_t(top) + n <= out.FirstRow() || std::int64_t(top) >= out.EndRow()) continue;  // not asked for
    img.row_offset = int(r);
    img.col_offset = 0;
    if (!TIFFRGBAImageGet(&img, raster.data(), w, n)) BadTiff("unreadable picture");
    for (std::uint32_t y = 0; y < n; ++y) {
      const std::uint32_t* src = raster.data() + std::size_t(y) * w;
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t p = src[x];  // A B G R from the high byte down
        std::uint32_t a = TIFFGetA(p), rr = TIFFGetR(p), g = TIFFGetG(p), b = TIFFGetB(p);
        if (alpha && a > 0 && a < 255) {
          // libtiff's RGBA output is premultiplied, whatever the file held: straighten it.
          rr = std::min<std::uint32_t>(255, rr * 255 / a);
          g = std::min<std::uint32_t>(255, g * 255 / a);
          b = std::min<std::uint32_t>(255, b * 255 / a);
        }
        row[x] = (alpha ? a : 0xFFu) << 24 | rr << 16 | g << 8 | b;
      }
      out.Add(0, int(top + y), row.data(), int(w));
    }
  }
  return out.Finish();
}

std::vector<std::uint8_t> EncodeTiff(const Surface& s, bool alpha) {
  std::vector<std::uint8_t> out;
  TMemTiff m;
  m.out = &out;
  TIFF* tif = OpenMem(m, "w");
  if (!tif) BadTiff("cannot write");
  const int spp = alpha ? 4 : 3;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(s.Width()));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(s.Height()));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(s.Height()));
  if (alpha) {
    std::uint16_t t = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &t);
  }
  std::vector<std::uint8_t> row(std::size_t(s.Width()) * spp);
  bool ok = true;
  for (int y = 0; y < s.Height() && ok; ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      const std::uint32_t p = s.GetPixel(x, y);
      std::uint8_t* q = row.data() + std::size_t(x) * spp;
      q[0] = std::uint8_t(p >> 16);
      q[1] = std::uint8_t(p >> 8);
      q[2] = std::uint8_t(p);
      if (alpha) q[3] = std::uint8_t(p >> 24);
    }
    ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) >= 0;
  }
  TIFFClose(tif);
  if (!ok) BadTiff("cannot write");
  return out;
}

void TTIFFImage::LoadFromStream(rtl::TStream* stream) {
  const std::vector<std::uint8_t> data = ReadAll(stream);
  bool alpha = false;
  std::unique_ptr<Surface> s = DecodeTiff(data.data(), data.size(), &alpha);
  bitmap_->TakeSurface(std::move(s), alpha ? pf32bit : pf24bit);
  Changed();
}

void TTIFFImage::SaveToStream(rtl::TStream* stream) {
  if (Empty()) return;
  const Surface* s = bitmap_->GetSurface();
  const std::vector<std::uint8_t> bytes = EncodeTiff(*s, s->BitsPerPixel() == 32 && bitmap_->PixelFormat() == pf32bit);
  stream->WriteBuffer(bytes.data(), rtl::Int64(bytes.size()));
}

}  // namespace gdi
