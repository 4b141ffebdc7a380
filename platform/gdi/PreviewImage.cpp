// TPreviewImage: a picture file read for the part and the size a paint shows.
#include <algorithm>
#include <cmath>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PngCodec.h"
#include "platform/rtl/Exceptions.h"

namespace gdi {

namespace {

// Around the part a paint shows, a read takes in at least this many pixels
// on each side (in the destination's pixels), and up to the shown size
// across and twice it up and down, so that scrolling reads again only every
// view or so; the band stays within kBandBytes of pixels. A file that is
// decoded whole whatever part is asked for (a progressive JPEG, an
// interlaced PNG) is read in a band as tall as that allows, so that
// scrolling up and down reads it once.
constexpr int kMargin = 256;
constexpr std::int64_t kBandBytes = std::int64_t(64) << 20;

rtl::TRect Band(const rtl::TRect& shown, bool tall) {
  std::int64_t mx = std::max(kMargin, shown.Width()), my = std::max(kMargin, 2 * shown.Height());
  while ((shown.Width() + 2 * mx) * (shown.Height() + 2 * my) * 4 > kBandBytes && (mx > kMargin || my > kMargin)) {
    mx = std::max<std::int64_t>(kMargin, mx / 2);
    my = std::max<std::int64_t>(kMargin, my / 2);
  }
  if (tall) my = std::max<std::int64_t>(my, (kBandBytes / 4 / (shown.Width() + 2 * mx) - shown.Height()) / 2);
  my = std::min<std::int64_t>(my, 1 << 20);
  return {int(shown.Left - mx), int(shown.Top - my), int(shown.Right + mx), int(shown.Bottom + my)};
}

// Whether reading any part of the file decodes all of it: a progressive
// JPEG (its frame header is SOF2) or an interlaced PNG.
bool DecodedWhole(const std::vector<std::uint8_t>& d, TPreviewImage::TKind kind) {
  if (kind == TPreviewImage::pkPng) return d.size() > 28 && d[28] == 1;
  if (kind != TPreviewImage::pkJpeg) return false;
  for (std::size_t i = 2; i + 4 <= d.size();) {
    if (d[i] != 0xFF) return false;
    const std::uint8_t m = d[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
    i += 2 + (std::size_t(d[i + 2]) << 8 | d[i + 3]);
  }
  return false;
}

std::size_t BytesOf(const std::unique_ptr<TBitmap>& b) {
  return b && b->GetSurface() ? b->GetSurface()->ByteSize() : 0;
}

}  // namespace

TPreviewImage::TPreviewImage() = default;
TPreviewImage::~TPreviewImage() = default;

std::unique_ptr<Surface> TPreviewImage::Read(const TReadRequest& request) {
  const std::uint8_t* d = data_->data();
  const std::size_t n = data_->size();
  bool alpha = false;
  int key = -1;
  switch (kind_) {
    case pkJpeg: return DecodeJpeg(d, n, request);
    case pkPng: return DecodePng(d, n, &alpha, request);
    case pkGif: return DecodeGif(d, n, &key, request);
    case pkTiff: return DecodeTiff(d, n, &alpha, request);
    case pkIco: return DecodeIcoEntry(d, n, IcoBestEntry(IcoEntries(d, n)), request);
    case pkBmp: break;
  }
  return DecodeBmp(d, n, request);
}

std::size_t TPreviewImage::ReadCap() const {
  // The file's bytes, the pixels held while the new ones are read, and a band of them.
  const std::size_t held = data_->size() + BytesOf(pixels_) + std::size_t(kBandBytes);
  if (held >= kPreviewMemoryCap) RefuseTooLargeToPreview();
  return kPreviewMemoryCap - held;
}

void TPreviewImage::Keep(std::unique_ptr<Surface> s, const rtl::TRect& part, int destWidth, int destHeight) {
  if (kind_ == pkIco) {
    // Drawn blended, as an icon is: AlphaBlend takes premultiplied pixels.
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) {
        const std::uint32_t p = s->Row32(y)[x], a = p >> 24;
        s->Row32(y)[x] = a << 24 | (((p >> 16) & 0xFF) * a / 255) << 16 | (((p >> 8) & 0xFF) * a / 255) << 8 |
                         (p & 0xFF) * a / 255;
      }
  }
  const TPixelFormat format = s->BitsPerPixel() == 24 ? pf24bit : pf32bit;
  auto b = std::make_unique<TBitmap>();
  b->TakeSurface(std::move(s), format);
  pixels_ = std::move(b);
  part_ = part;
  destW_ = destWidth;
  destH_ = destHeight;
}

void TPreviewImage::Load(std::vector<std::uint8_t> data, TKind kind, int viewWidth, int viewHeight, bool stretched) {
  TPreviewImage read;
  read.data_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  read.kind_ = kind;
  viewWidth = std::max(1, viewWidth);
  viewHeight = std::max(1, viewHeight);
  TReadRequest request;
  request.memoryCap = read.ReadCap();
  if (stretched) {
    request.width = viewWidth;
    request.height = viewHeight;
  } else {
    const rtl::TRect band = Band({0, 0, viewWidth, viewHeight}, DecodedWhole(*read.data_, kind));
    request.part = {0, 0, band.Right, band.Bottom};
  }
  std::unique_ptr<Surface> s = read.Read(request);
  read.width_ = request.naturalWidth;
  read.height_ = request.naturalHeight;
  const TReadPlan plan = PlanRead(request, read.width_, read.height_);
  if (stretched) read.Keep(std::move(s), plan.part, viewWidth, viewHeight);
  else read.Keep(std::move(s), plan.part, read.width_, read.height_);
  data_ = std::move(read.data_);
  kind_ = kind;
  width_ = read.width_;
  height_ = read.height_;
  part_ = read.part_;
  destW_ = read.destW_;
  destH_ = read.destH_;
  pixels_ = std::move(read.pixels_);
  Changed();
}

void TPreviewImage::Assign(rtl::TPersistent* source) {
  if (auto* p = dynamic_cast<TPreviewImage*>(source)) {
    if (p == this) return;
    data_ = p->data_;
    kind_ = p->kind_;
    width_ = p->width_;
    height_ = p->height_;
    pixels_.reset();  // read again when drawn
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TPreviewImage::LoadFromStream(rtl::TStream* stream) {
  const rtl::Int64 n = stream->Size() - stream->Position();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<rtl::Int64>(0, n)));
  if (!data.empty()) stream->ReadBuffer(data.data(), rtl::Int64(data.size()));
  Load(std::move(data), kind_, 190, 190, true);
}

void TPreviewImage::SaveToStream(rtl::TStream* stream) {
  if (data_ && !data_->empty()) stream->WriteBuffer(data_->data(), rtl::Int64(data_->size()));
}

const Surface* TPreviewImage::ReadPixels() const { return pixels_ ? pixels_->GetSurface() : nullptr; }

void TPreviewImage::Draw(TCanvas* canvas, const rtl::TRect& r) {
  if (!data_ || !canvas || r.Width() <= 0 || r.Height() <= 0 || width_ <= 0 || height_ <= 0) return;
  HDC dc = canvas->Handle();
  RECT clip{};
  if (GetClipBox(dc, &clip) == ERROR) return;
  const rtl::TRect shown{std::max(clip.Left, r.Left), std::max(clip.Top, r.Top), std::min(clip.Right, r.Right),
                         std::min(clip.Bottom, r.Bottom)};
  if (shown.Width() <= 0 || shown.Height() <= 0) return;
  // Destination pixels to the picture's own and back.
  const double sx = double(width_) / r.Width(), sy = double(height_) / r.Height();
  auto toPicture = [&](int dl, int dt, int dr, int db) {
    return rtl::TRect{std::max(0, int(std::floor((dl - r.Left) * sx))), std::max(0, int(std::floor((dt - r.Top) * sy))),
                      std::min(width_, int(std::ceil((dr - r.Left) * sx))),
                      std::min(height_, int(std::ceil((db - r.Top) * sy)))};
  };
  const rtl::TRect needed = toPicture(shown.Left, shown.Top, shown.Right, shown.Bottom);
  if (needed.Width() <= 0 || needed.Height() <= 0) return;
  // The pixels held serve while they cover the part shown at no less than
  // the destination's resolution (or the picture's own) and at most a
  // quarter more: a view resized a little reuses them.
  const auto scaleServes = [](double held, double needed) {
    return held >= std::min(1.0, needed) * (1 - 1e-9) && held <= needed * 1.25 + 1e-9;
  };
  const bool covered =
      pixels_ && part_.Left <= needed.Left && part_.Top <= needed.Top && part_.Right >= needed.Right &&
      part_.Bottom >= needed.Bottom &&
      scaleServes(double(pixels_->Width()) / part_.Width(), double(r.Width()) / width_) &&
      scaleServes(double(pixels_->Height()) / part_.Height(), double(r.Height()) / height_);
  if (!covered) {
    // The part shown and a band around it, at the destination's scale
    // (never more pixels than the picture has there).
    const rtl::TRect band = Band(shown, DecodedWhole(*data_, kind_));
    const rtl::TRect part = toPicture(band.Left, band.Top, band.Right, band.Bottom);
    TReadRequest request;
    request.part = part;
    request.width = std::max(1, int(std::lround(part.Width() / sx)));
    request.height = std::max(1, int(std::lround(part.Height() / sy)));
    try {
      request.memoryCap = ReadCap();
    } catch (const rtl::EInvalidGraphic&) {
      return;
    }
    std::unique_ptr<Surface> s;
    try {
      s = Read(request);
    } catch (const rtl::EInvalidGraphic&) {
      return;  // read when loaded; a paint shows what it can
    }
    Keep(std::move(s), part, r.Width(), r.Height());
  }
  const Surface* px = pixels_->GetSurface();
  // The shown rectangle in the kept pixels.
  const double kx = double(px->Width()) / part_.Width(), ky = double(px->Height()) / part_.Height();
  const double left = ((shown.Left - r.Left) * sx - part_.Left) * kx, top = ((shown.Top - r.Top) * sy - part_.Top) * ky;
  const double right = ((shown.Right - r.Left) * sx - part_.Left) * kx,
               bottom = ((shown.Bottom - r.Top) * sy - part_.Top) * ky;
  const int L = std::clamp(int(std::lround(left)), 0, px->Width() - 1),
            T = std::clamp(int(std::lround(top)), 0, px->Height() - 1);
  const int W = std::clamp(int(std::lround(right)) - L, 1, px->Width() - L),
            H = std::clamp(int(std::lround(bottom)) - T, 1, px->Height() - T);
  HDC src = pixels_->Canvas()->Handle();
  if (kind_ == pkIco) {
    BLENDFUNCTION bf;
    bf.AlphaFormat = AC_SRC_ALPHA;
    AlphaBlend(dc, shown.Left, shown.Top, shown.Width(), shown.Height(), src, L, T, W, H, bf);
  } else {
    StretchBlt(dc, shown.Left, shown.Top, shown.Width(), shown.Height(), src, L, T, W, H, SRCCOPY);
  }
}

}  // namespace gdi
