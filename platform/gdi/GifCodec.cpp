// GIF through giflib: writing quantises to one 256-colour frame; reading
// takes the first frame, record by record, checking sizes before any
// allocation.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

namespace {
constexpr int kMaxSide = 32768;
constexpr long long kMaxPixels = 64ll << 20;

[[noreturn]] void Invalid() { throw rtl::EInvalidGraphic("GIF image is not valid"); }

int WriteToVector(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size, pos;
};
int ReadFromMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t k = std::min<std::size_t>(std::size_t(std::max(n, 0)), r->size - r->pos);
  std::memcpy(out, r->data + r->pos, k);
  r->pos += k;
  return int(k);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    DGifCloseFile(g, &err);
  }
};
}  // namespace

std::vector<std::uint8_t> EncodeGif(const Surface& s, int transparentRgb) {
  const int w = s.Width(), h = s.Height();
  const std::size_t n = std::size_t(w) * h;
  std::vector<GifByteType> r(n), g(n), b(n), idx(n);
  std::vector<std::uint32_t> px(w);
  for (int y = 0; y < h; ++y) {
    s.ReadSpan(0, y, w, px.data());
    for (int x = 0; x < w; ++x) {
      const std::size_t i = std::size_t(y) * w + x;
      r[i] = GifByteType(px[x] >> 16);
      g[i] = GifByteType(px[x] >> 8);
      b[i] = GifByteType(px[x]);
    }
  }
  int mapSize = 256;
  GifColorType colors[256] = {};
  // A picture of at most 256 colours keeps them exactly (glyphs, snapshots
  // of flat artwork); only richer pictures go through the quantiser, whose
  // 5-bit colour cube would shift even a plain red.
  std::unordered_map<std::uint32_t, int> exact;
  for (std::size_t i = 0; i < n && exact.size() <= 256; ++i) {
    const std::uint32_t c = std::uint32_t(r[i]) << 16 | std::uint32_t(g[i]) << 8 | b[i];
    auto it = exact.find(c);
    if (it == exact.end()) {
      if (exact.size() == 256) {
        exact.emplace(c, 256);
        break;
      }
      it = exact.emplace(c, int(exact.size())).first;
      colors[it->second] = {r[i], g[i], b[i]};
    }
    idx[i] = GifByteType(it->second);
  }
  if (exact.size() > 256) {
    mapSize = 256;
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &mapSize, r.data(), g.data(), b.data(), idx.data(), colors) ==
        GIF_ERROR)
      throw rtl::EInvalidGraphic("GIF colour reduction failed");
  } else {
    mapSize = int(exact.size());
  }
  int transparentIndex = -1;
  if (transparentRgb >= 0) {
    // The quantiser may have merged the key colour; pick its nearest entry
    // and mark it transparent.
    long best = -1;
    for (int k = 0; k < mapSize; ++k) {
      const long dr = colors[k].Red - ((transparentRgb >> 16) & 0xFF), dg = colors[k].Green - ((transparentRgb >> 8) & 0xFF),
                 db = colors[k].Blue - (transparentRgb & 0xFF);
      const long d = dr * dr + dg * dg + db * db;
      if (best < 0 || d < best) {
        best = d;
        transparentIndex = k;
      }
    }
  }
  std::vector<std::uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  if (!gif) throw rtl::EInvalidGraphic("GIF writer could not start");
  ColorMapObject* map = GifMakeMapObject(256, colors);
  bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
  if (ok && transparentIndex >= 0) {
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = transparentIndex;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
  }
  ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, idx.data() + std::size_t(y) * w, w) == GIF_OK;
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  if (map) GifFreeMapObject(map);
  if (!ok) throw rtl::EInvalidGraphic("GIF encoding failed");
  return out;
}

bool GifCutShort(const std::uint8_t* d, std::size_t n) {
  if (n < 13) return true;
  std::size_t i = 13;
  if (d[10] & 0x80) i += 3 * (std::size_t(2) << (d[10] & 7));
  // Data sub-blocks from i: true when they run past the end.
  const auto skipBlocks = [&]() {
    for (;;) {
      if (i >= n) return true;
      const std::size_t k = d[i++];
      if (k == 0) return false;
      i += k;
    }
  };
  for (;;) {
    if (i >= n) return true;
    const std::uint8_t type = d[i++];
    if (type == 0x21) {
      ++i;  // the label
      if (skipBlocks()) return true;
    } else if (type == 0x2C) {
      if (n - std::min(i, n) < 9) return true;
      const std::uint8_t flags = d[i + 8];
      i += 9;
      if (flags & 0x80) i += 3 * (std::size_t(2) << (flags & 7));
      ++i;  // the LZW code size
      return skipBlocks();  // the first frame is the picture
    } else {
      return false;  // no frame, or damage of another kind: the reader tells it
    }
  }
}

namespace {

// A GIF file's first frame on its logical screen: the records before it
// read and checked, its rows decoded from the top down and kept between
// reads (TRowReader); rows outside the frame and its transparent pixels are
// the background, the fill of the reducer its rows go to. An interlaced
// frame is decoded whole, pass by pass (ReadInterlaced).
class TGifRows final : public TRowReader {
 public:
  TGifRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request)
      : data_(data), size_(size), request_(request) {
    if (size < 13 || std::memcmp(data, "GIF", 3) != 0) Invalid();
    // A preview may read only the frame's top rows: a first frame cut short is
    // refused whatever part is read, as reading all of it would.
    if (GifCutShort(data, size)) Invalid();
    Open();
  }
  bool Interlaced() const { return frame_.Interlace; }
  int TransparentRgb() const { return transparent_ >= 0 ? int(Colour(transparent_) & 0xFFFFFF) : -1; }
  int ResumeRow() const override { return frame_.Top + row_; }
  void Read(TPixelReducer& out, int from) override;
  void ReadInterlaced(TPixelReducer& out);

 private:
  void Open();
  std::uint32_t Colour(int i) const {
    if (map_ && i < map_->ColorCount) {
      const GifColorType& c = map_->Colors[i];
      return 0xFF000000u | std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue;
    }
    return 0xFF000000u;
  }
  // Runs of opaque pixels of a decoded line to `out`; the transparent ones stay background.
  void Give(TPixelReducer& out, int y) {
    const GifImageDesc& d = frame_;
    int x = 0;
    while (x < d.Width) {
      while (x < d.Width && line_[std::size_t(x)] == transparent_) ++x;
      const int from = x;
      for (; x < d.Width && line_[std::size_t(x)] != transparent_; ++x) px_[std::size_t(x)] = Colour(line_[std::size_t(x)]);
      if (x > from) out.Add(d.Left + from, y, px_.data() + from, x - from);
    }
  }

  const std::uint8_t* data_;
  std::size_t size_;
  TReadRequest request_;
  Reader reader_{nullptr, 0, 0};
  std::unique_ptr<GifFileType, GifCloser> gif_;
  GifImageDesc frame_{};
  const ColorMapObject* map_ = nullptr;
  int transparent_ = -1;
  int row_ = 0;  // the frame's next row
  std::vector<GifPixelType> line_;
  std::vector<std::uint32_t> px_;
};

void TGifRows::Open() {
  gif_.reset();
  reader_ = Reader{data_, size_, 0};
  row_ = 0;
  transparent_ = -1;
  int err = 0;
  gif_.reset(DGifOpen(&reader_, ReadFromMemory, &err));
  if (!gif_) Invalid();
  const int sw = gif_->SWidth, sh = gif_->SHeight;
  if (sw <= 0 || sh <= 0) Invalid();
  CheckReadSize(request_, sw, sh, kMaxSide, kMaxPixels);
  width_ = sw;
  height_ = sh;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) Invalid();
    if (type == TERMINATE_RECORD_TYPE) Invalid();  // no frame: no picture
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif_.get(), &code, &ext) == GIF_ERROR) Invalid();
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent_ = ext[4];
      while (ext) {
        if (DGifGetExtensionNext(gif_.get(), &ext) == GIF_ERROR) Invalid();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) Invalid();
    if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) Invalid();
    break;  // the first frame is the picture
  }
  frame_ = gif_->Image;
  const GifImageDesc& d = frame_;
  if (d.Width <= 0 || d.Height <= 0) Invalid();
  CheckReadSize(request_, d.Width, d.Height, kMaxSide, kMaxPixels);
  // Each pixel of the frame is decoded, whatever part is shown.
  if (request_.memoryCap && std::int64_t(d.Width) * d.Height > kMaxPreviewPixels) RefuseTooMuchWorkToPreview();
  map_ = d.ColorMap ? d.ColorMap : gif_->SColorMap;
  // The screen outside the frame is its background: the reducer takes it
  // as the colour of every pixel it is not given, so only the frame's rows
  // are held, one at a time.
  fill_ = transparent_ >= 0 ? Colour(transparent_) : Colour(gif_->SBackGroundColor);
  line_.resize(std::size_t(d.Width));
  px_.resize(std::size_t(d.Width));
}

void TGifRows::Read(TPixelReducer& out, int from) {
  if (from < frame_.Top + row_ && row_ > 0) Open();  // back to the top
  if (!gif_) Invalid();
  const GifImageDesc& d = frame_;
  // Rows of the frame below the part are not decoded.
  while (row_ < d.Height && d.Top + row_ < out.EndRow()) {
    if (DGifGetLine(gif_.get(), line_.data(), d.Width) == GIF_ERROR) {
      gif_.reset();
      Invalid();
    }
    CountWork(WorkCounters().rowsDecoded);
    const int y = d.Top + row_++;
    if (y >= from && y >= out.FirstRow()) Give(out, y);
  }
}

void TGifRows::ReadInterlaced(TPixelReducer& out) {
  CountWork(WorkCounters().wholeDecodes);
  const GifImageDesc& d = frame_;
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
      if (DGifGetLine(gif_.get(), line_.data(), d.Width) == GIF_ERROR) Invalid();
      CountWork(WorkCounters().rowsDecoded);
      const int y = d.Top + row;
      if (y >= out.FirstRow() && y < out.EndRow()) Give(out, y);
    }
  }
  row_ = d.Height;
}

}  // namespace

std::unique_ptr<TRowReader> OpenGifRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request) {
  auto rows = std::make_unique<TGifRows>(data, size, request);
  request.naturalWidth = rows->Width();
  request.naturalHeight = rows->Height();
  if (rows->Interlaced()) return nullptr;
  return rows;
}

std::unique_ptr<Surface> DecodeGif(const std::uint8_t* data, std::size_t size, int* transparentRgb,
                                   const TReadRequest& request) {
  TGifRows rows(data, size, request);
  TPixelReducer reducer(rows.Width(), rows.Height(), PlanRead(request, rows.Width(), rows.Height(), !rows.Interlaced()),
                        32, rows.Fill());
  if (rows.Interlaced()) rows.ReadInterlaced(reducer);
  else rows.Read(reducer, reducer.FirstRow());
  std::unique_ptr<Surface> surface = reducer.Finish();
  if (transparentRgb) *transparentRgb = rows.TransparentRgb();
  return surface;
}

}  // namespace gdi
