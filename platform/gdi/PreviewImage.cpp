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
// view or so; the band stays within the pixels a read may make (less of a
// margin only where a file leaves room for little more than the view).
constexpr int kMargin = 256;
// A read made within what a read may make can come out a little smaller
// than asked (BoundRead): its pixels still serve the view they were read for.
constexpr double kHeadroom = 1.04;

rtl::TRect Band(const rtl::TRect& shown, std::int64_t maxPixels) {
  std::int64_t mx = std::max(kMargin, shown.Width()), my = std::max(kMargin, 2 * shown.Height());
  while ((shown.Width() + 2 * mx) * (shown.Height() + 2 * my) > maxPixels && (mx > 0 || my > 0)) {
    mx = mx > kMargin ? std::max<std::int64_t>(kMargin, mx / 2) : mx / 2;
    my = my > kMargin ? std::max<std::int64_t>(kMargin, my / 2) : my / 2;
  }
  my = std::min<std::int64_t>(my, 1 << 20);
  return {int(shown.Left - mx), int(shown.Top - my), int(shown.Right + mx), int(shown.Bottom + my)};
}

// For a file decoded whole whatever part is read: as much of the picture
// (`all`, in the destination's pixels) around the part shown as `maxPixels`
// allows: the whole picture when it fits, else its whole height as wide as
// that allows (scrolling down reads nothing, sideways only every few
// views), else its whole width, else a piece about as wide as tall.
// Read again after a scroll (`dx`, `dy`: the way it went, -1, 0 or 1), the
// piece lies ahead of the part shown rather than around it; after a scroll
// sideways the band runs across the picture (its whole width, else as wide
// as it may be a view and its margins tall), so that panning on decodes the
// file again seldom or never.
rtl::TRect WholeBand(const rtl::TRect& shown, const rtl::TRect& all, std::int64_t maxPixels, int dx = 0, int dy = 0) {
  const std::int64_t W = all.Width(), H = all.Height();
  if (W * H <= maxPixels) return all;
  const bool tall = maxPixels / H >= std::min<std::int64_t>(W, shown.Width() + 2 * kMargin),
             wide = maxPixels / W >= std::min<std::int64_t>(H, shown.Height() + 2 * kMargin),
             sideways = dx != 0 && dy == 0;
  std::int64_t w, h;
  if (tall && !(sideways && wide)) {
    w = std::min(W, maxPixels / H);
    h = H;
  } else if (wide) {
    w = W;
    h = std::min(H, maxPixels / W);
  } else if (sideways) {
    h = std::min<std::int64_t>(H, std::max<std::int64_t>(shown.Height(), std::min<std::int64_t>(
                                                                             shown.Height() + 2 * kMargin,
                                                                             maxPixels / (shown.Width() + 2 * kMargin))));
    w = std::min<std::int64_t>(W, std::max<std::int64_t>(shown.Width(), maxPixels / std::max<std::int64_t>(1, h)));
  } else if (dy != 0) {
    // Scrolled up or down: as tall as it may be, the view's width and its
    // margins across where that leaves a margin up and down, else the
    // view's width alone.
    w = std::min<std::int64_t>(W, shown.Width() + 2 * kMargin);
    h = std::min<std::int64_t>(H, std::max<std::int64_t>(1, maxPixels / w));
    if (h < std::min<std::int64_t>(H, shown.Height() + 2 * kMargin)) {
      w = std::min<std::int64_t>(W, shown.Width());
      h = std::min<std::int64_t>(H, std::max<std::int64_t>(1, maxPixels / w));
    }
  } else {
    w = std::min<std::int64_t>(W, std::max<std::int64_t>(shown.Width() + 2 * kMargin,
                                                         std::int64_t(std::sqrt(double(maxPixels)))));
    h = std::min<std::int64_t>(H, std::max<std::int64_t>(1, maxPixels / w));
    if (h < shown.Height()) {
      h = std::min<std::int64_t>(H, shown.Height());
      w = std::min<std::int64_t>(W, std::max<std::int64_t>(shown.Width(), maxPixels / h));
    }
  }
  // Ahead of the way the view went by up to a margin, around it otherwise;
  // never leaving out a row or column of the part shown (the band holds it:
  // a read is sized for the part shown first).
  const auto place = [](std::int64_t from, std::int64_t to, std::int64_t size, std::int64_t lo, std::int64_t hi,
                        int way) {
    std::int64_t start = way > 0   ? from - kMargin
                         : way < 0 ? to + kMargin - size
                                   : (from + to) / 2 - size / 2;
    if (size >= to - from) start = std::clamp(start, to - size, from);
    return std::clamp(start, lo, std::max(lo, hi - size));
  };
  const std::int64_t l = place(shown.Left, shown.Right, w, all.Left, all.Right, dx),
                     t = place(shown.Top, shown.Bottom, h, all.Top, all.Bottom, dy);
  return {int(l), int(t), int(l + w), int(t + h)};
}

// The natural size of a file decoded whole whatever part is read (a
// progressive JPEG, an interlaced PNG), or false for any other file.
bool DecodedWhole(const std::vector<std::uint8_t>& d, TPreviewImage::TKind kind, int& width, int& height) {
  if (kind == TPreviewImage::pkPng) {
    if (d.size() <= 28 || d[28] != 1) return false;
    width = int(std::min<std::uint32_t>(0x7FFFFFFF, std::uint32_t(d[16]) << 24 | d[17] << 16 | d[18] << 8 | d[19]));
    height = int(std::min<std::uint32_t>(0x7FFFFFFF, std::uint32_t(d[20]) << 24 | d[21] << 16 | d[22] << 8 | d[23]));
    return true;
  }
  if (kind != TPreviewImage::pkJpeg) return false;
  for (std::size_t i = 2; i + 4 <= d.size();) {
    if (d[i] != 0xFF) return false;
    const std::uint8_t m = d[i + 1];
    if (m == 0xFF) {
      ++i;
      continue;
    }
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      if (i + 9 > d.size()) return false;
      height = d[i + 5] << 8 | d[i + 6];
      width = d[i + 7] << 8 | d[i + 8];
      return m == 0xC2 || m == 0xC6 || m == 0xCA || m == 0xCE;
    }
    i += 2 + (std::size_t(d[i + 2]) << 8 | d[i + 3]);
  }
  return false;
}

// The part a paint reads around the part it shows (destination pixels; the
// picture covers `all` of them). A picture decoded from its top (`fromTop`)
// read again above the part held is read from its top as far as the band
// reaches: the band then reaches up as far as `maxPixels` allows, so that
// scrolling up a tall picture starts from its top only every many views.
// Moved sideways over such a picture, every row down to the band's bottom
// is decoded across the picture's whole width whatever part is kept: the
// band takes as much of that width as `maxPixels` allows, ahead of the way
// the view went (a wide picture panned across is decoded a few times, not
// once every view).
rtl::TRect ReadBand(const rtl::TRect& shown, const rtl::TRect& all, bool whole, bool fromTop, std::int64_t maxPixels,
                    int dx, int dy) {
  if (whole) return WholeBand(shown, all, maxPixels, dx, dy);
  rtl::TRect band = Band(shown, maxPixels);
  if (fromTop && dy < 0) {
    const std::int64_t w = std::max<std::int64_t>(1, std::min(band.Right, all.Right) - std::max(band.Left, all.Left));
    band.Top = int(std::max<std::int64_t>(std::int64_t(band.Bottom) - std::max<std::int64_t>(band.Height(), maxPixels / w),
                                          std::int64_t(all.Top)));
  } else if (fromTop && dx != 0 && dy == 0) {
    const std::int64_t rows = std::max<std::int64_t>(
        1, std::int64_t(std::min(band.Bottom, all.Bottom)) - std::int64_t(std::max(band.Top, all.Top)));
    const std::int64_t w = std::min<std::int64_t>(all.Width(), maxPixels / rows);
    if (w > band.Width()) {
      const std::int64_t start = dx > 0 ? std::int64_t(shown.Left) - kMargin : std::int64_t(shown.Right) + kMargin - w;
      const std::int64_t l = std::clamp<std::int64_t>(start, all.Left, std::max<std::int64_t>(all.Left, all.Right - w));
      band.Left = int(l);
      band.Right = int(l + w);
    }
  }
  return band;
}

// Bytes a read makes for each pixel it makes: its pixels, and when it
// reduces and its rows do not come in order, the sums of every output pixel
// (PictureRead.h: 32 bits each where a box of source pixels cannot pass
// them, which a read of a view's size of any picture a preview reads is; in
// order, one output row's sums, taken as a byte more).
double PixelBytes(bool reduces, bool inOrder) { return !reduces ? 4.0 : inOrder ? 5.0 : 24.0; }

// `request` (a part of a picture of width x height, in its own pixels)
// made no larger than `maxBytes` of output: a read that would make more is
// made at a smaller size, the part's shape kept.
void BoundRead(TReadRequest& request, int width, int height, bool inOrder, std::uint64_t maxBytes) {
  for (int i = 0; i < 32; ++i) {
    TReadRequest probe = request;
    probe.memoryCap = 0;
    const TReadPlan plan = PlanRead(probe, width, height, inOrder);
    const std::uint64_t bytes = ReadOutputBytes(plan);
    if (bytes <= maxBytes || (plan.width == 1 && plan.height == 1)) return;
    const double k = std::sqrt(double(maxBytes) / double(bytes)) * 0.995;
    request.width = std::max(1, int(plan.width * k));
    request.height = std::max(1, int(plan.height * k));
  }
}

}  // namespace

TPreviewImage::TPreviewImage() = default;
TPreviewImage::~TPreviewImage() = default;

std::unique_ptr<Surface> TPreviewImage::Read(const TReadRequest& request) {
  const std::uint8_t* d = data_->data();
  const std::size_t n = data_->size();
  bool alpha = false;
  int key = -1;
  request.streamed = false;
  decoded_.reset();
  // The pixels held are let go first: the read has the memory the first one
  // had (a row reader takes from them the rows it passed, then lets them go).
  if (kind_ != pkPng && kind_ != pkGif && kind_ != pkTiff) pixels_.reset();
  switch (kind_) {
    case pkJpeg: {
      if (whole_) {
        // A file decoded whole for any part: read at its own size, its
        // scans are decoded once and the parts read from them; a read at
        // another scale decodes them its own way, the scans let go first.
        int w = 0, h = 0;
        DecodedWhole(*data_, kind_, w, h);
        TReadRequest probe = request;
        probe.memoryCap = 0;
        if (w > 0 && h > 0 && !PlanRead(probe, w, h, true).Reduces()) {
          if (!scans_) scans_ = OpenJpegScans(data_, request);
          if (scans_) return scans_->Read(request);
        }
        scans_.reset();
      }
      TReadRequest keeping = request;
      keeping.keepDecoded = !request.sink;
      std::unique_ptr<Surface> s = DecodeJpeg(d, n, keeping);
      request.naturalWidth = keeping.naturalWidth;
      request.naturalHeight = keeping.naturalHeight;
      request.streamed = keeping.streamed;
      decoded_ = std::move(keeping.decoded);
      decodedScale_ = keeping.decodedScale;
      return s;
    }
    case pkPng:
    case pkGif:
    case pkTiff: {
      // Read through a row reader: its pixels, or none when it handed its
      // rows to the sink (read once: nothing decodes the file again).
      std::unique_ptr<Surface> s;
      if (ReadRows(request, s)) return s;
      if (kind_ == pkPng) return DecodePng(d, n, &alpha, request);
      if (kind_ == pkGif) return DecodeGif(d, n, &key, request);
      return DecodeTiff(d, n, &alpha, request);
    }
    case pkIco: return DecodeIcoEntry(d, n, IcoBestEntry(IcoEntries(d, n)), request);
    case pkBmp: break;
  }
  return DecodeBmp(d, n, request);
}

bool TPreviewImage::ReadRows(const TReadRequest& request, std::unique_ptr<Surface>& pixels) {
  std::unique_ptr<TRowReader> reader = std::move(rows_);
  // Rows of the part above the one the reader goes on from, taken from the
  // pixels held (the view went down across the end of the part held).
  std::vector<std::uint32_t> above;
  int from = -1;
  if (reader) {
    const TReadPlan plan = PlanRead(request, reader->Width(), reader->Height(), true);
    const int resume = reader->ResumeRow();
    const Surface* held = pixels_ ? pixels_->GetSurface() : nullptr;
    if (plan.part.Top >= resume) {
      from = plan.part.Top;
    } else if (!plan.Reduces() && held && held->Width() == part_.Width() && held->Height() == part_.Height() &&
               part_.Left <= plan.part.Left && part_.Right >= plan.part.Right && part_.Top <= plan.part.Top &&
               part_.Bottom >= resume && resume < plan.part.Bottom) {
      const int w = plan.part.Width();
      above.resize(std::size_t(w) * std::size_t(resume - plan.part.Top));
      for (int y = plan.part.Top; y < resume; ++y)
        held->ReadSpan(plan.part.Left - part_.Left, y - part_.Top, w, above.data() + std::size_t(y - plan.part.Top) * w);
      from = resume;
    }
  }
  pixels_.reset();
  if (!reader) {
    const std::uint8_t* d = data_->data();
    const std::size_t n = data_->size();
    reader = kind_ == pkPng ? OpenPngRows(d, n, request) : kind_ == pkGif ? OpenGifRows(d, n, request) : OpenTiffRows(d, n, request);
    if (!reader) return false;  // decoded whole, or through libtiff's RGBA reader
  }
  // The rows held above, then the reader's own from there on: in order.
  // Rows that come from the picture's bottom up are held, not handed to
  // the request's sink, which takes them top down.
  TReadRequest held = request;
  held.sink = nullptr;
  const TReadRequest& read = reader->TopDown() ? request : held;
  const TReadPlan plan = PlanRead(read, reader->Width(), reader->Height(), true);
  request.naturalWidth = read.naturalWidth;
  request.naturalHeight = read.naturalHeight;
  if (from < 0) from = plan.part.Top;
  TPixelReducer out(reader->Width(), reader->Height(), plan, reader->BitsPerPixel(), reader->Fill());
  const int w = plan.part.Width();
  out.SetDecoding(false);
  for (int y = plan.part.Top; y < from; ++y) out.Add(plan.part.Left, y, above.data() + std::size_t(y - plan.part.Top) * w, w);
  out.SetDecoding(true);
  std::vector<std::uint32_t>().swap(above);
  reader->Read(out, from);
  // A read at natural size keeps the reader for the next part down.
  if (!plan.Reduces()) rows_ = std::move(reader);
  pixels = out.Finish();
  return true;
}

std::size_t TPreviewImage::ReadCap() const {
  // What the file leaves; a read is made once the pixels it replaces are let go.
  if (data_->size() >= kPreviewMemoryCap) RefuseTooLargeToPreview();
  return kPreviewMemoryCap - data_->size();
}

std::uint64_t TPreviewImage::ReadBytes() const {
  // A file decoded whole holds its decoding (a progressive JPEG's
  // coefficients and libjpeg's work) beside what a read makes: every read
  // makes no more than what that leaves, so that every read of the file
  // fits as the first one did, whatever the view; and a file that leaves
  // less than a band is refused on every path alike, from its header.
  const std::uint64_t cap = ReadCap();
  if (whole_ && (whole_ >= cap || cap - whole_ < kMinBandBytes)) RefuseTooLargeToPreview();
  return std::min<std::uint64_t>(cap - whole_, kPreviewBandBytes);
}

double TPreviewImage::ReadScale(double shownPixels, bool reduces) const {
  // The part shown alone at the destination's resolution, or less when that
  // would pass what a read may make: a view larger than the band the file
  // leaves room for is drawn from fewer pixels, stretched, rather than
  // refused (its answer is the one a smaller view gets).
  const double budget = double(ReadBytes());
  if (shownPixels <= 0 || shownPixels * PixelBytes(reduces, inOrder_) <= budget) return 1.0;
  return std::sqrt(budget / (shownPixels * PixelBytes(true, inOrder_)));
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
  scans_.reset();  // what decoding the file held until now holds
  TPreviewImage read;
  read.data_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  read.kind_ = kind;
  const std::uint8_t* d = read.data_->data();
  const std::size_t n = read.data_->size();
  viewWidth = std::max(1, viewWidth);
  viewHeight = std::max(1, viewHeight);
  TReadRequest request;
  request.memoryCap = read.ReadCap();
  read.whole_ = kind == pkJpeg ? JpegWholeDecodeBytes(d, n) : 0;
  // Fitted or not, at any view size, a file whose decoding leaves too little
  // for a band is refused; every read is made within what it leaves.
  const std::uint64_t readBytes = read.ReadBytes();
  // The natural size where the header tells it, and whether the rows come in
  // order (a row reader's, a JPEG's, a BMP's), which is what a reduction
  // holds; a picture of any other layout reduces with all its sums.
  int w = 0, h = 0;
  const bool whole = DecodedWhole(*read.data_, kind, w, h) && w > 0 && h > 0;
  if (kind == pkPng || kind == pkGif || kind == pkTiff) {
    TReadRequest header = request;
    read.rows_ = kind == pkPng ? OpenPngRows(d, n, header) : kind == pkGif ? OpenGifRows(d, n, header) : OpenTiffRows(d, n, header);
    w = header.naturalWidth;
    h = header.naturalHeight;
  }
  read.inOrder_ = kind == pkJpeg || kind == pkBmp || read.rows_;
  // A picture whose size the header did not tell is taken as large as any:
  // the read's memory is bounded all the same.
  const int sizeW = w > 0 ? w : kMaxPreviewSide, sizeH = h > 0 ? h : kMaxPreviewSide;
  const double shown = double(std::min(viewWidth, sizeW)) * std::min(viewHeight, sizeH);
  // A stretched view reduces the picture only where it is smaller than the
  // picture across or down; one larger both ways reads the picture's own
  // pixels, a copy, and stretches them.
  const bool reduces = stretched && (viewWidth < sizeW || viewHeight < sizeH);
  // A view that one read does not make is drawn in strips (Draw): where
  // the picture's size is known, the first read makes its first strip.
  int firstRows = viewHeight;
  const bool inStrips = read.ReadScale(shown, reduces) < 1 && w > 0 && h > 0;
  if (inStrips) {
    const double sx = stretched ? double(w) / viewWidth : 1, sy = stretched ? double(h) / viewHeight : 1;
    const int across = stretched ? viewWidth : std::min(viewWidth, w);
    const double maxDest =
        double(readBytes) / PixelBytes(reduces, read.inOrder_) / (std::min(1.0, sx) * std::min(1.0, sy));
    firstRows = std::max(1, std::min(viewHeight, int(maxDest * 0.9 / across) - 2));
  }
  if (inStrips && stretched) {
    const double sy = double(h) / viewHeight;
    request.part = {0, 0, w, std::max(1, std::min(h, int(std::ceil(firstRows * sy))))};
    request.width = viewWidth;
    request.height = firstRows;
  } else if (stretched) {
    const double k = read.ReadScale(shown, reduces);
    request.width = std::max(1, int(viewWidth * k));
    request.height = std::max(1, int(viewHeight * k));
  } else {
    const double k = inStrips ? 1.0 : read.ReadScale(shown, false);
    const std::int64_t maxPixels = std::max<std::int64_t>(
        1, std::int64_t(double(readBytes) / PixelBytes(k < 1, read.inOrder_) / (k * k)));
    if (whole) {
      request.part = WholeBand({0, 0, viewWidth, firstRows}, {0, 0, w, h}, maxPixels);
    } else {
      const rtl::TRect band = Band({0, 0, viewWidth, firstRows}, maxPixels);
      request.part = {0, 0, band.Right, band.Bottom};
    }
    if (k < 1) {
      const rtl::TRect p{0, 0, std::min(request.part.Right, sizeW), std::min(request.part.Bottom, sizeH)};
      request.width = std::max(1, int(p.Width() * k));
      request.height = std::max(1, int(p.Height() * k));
      request.fit = true;  // the part's shape kept, whatever of it the picture covers
    }
  }
  BoundRead(request, sizeW, sizeH, read.inOrder_, readBytes);
  std::unique_ptr<Surface> s = read.Read(request);
  rows_.reset();  // it reads the file held until now
  read.width_ = request.naturalWidth;
  read.height_ = request.naturalHeight;
  const TReadPlan plan = PlanRead(request, read.width_, read.height_, read.inOrder_);
  if (stretched) read.Keep(std::move(s), plan.part, viewWidth, viewHeight);
  else read.Keep(std::move(s), plan.part, read.width_, read.height_);
  data_ = std::move(read.data_);
  kind_ = kind;
  whole_ = read.whole_;
  inOrder_ = read.inOrder_;
  width_ = read.width_;
  height_ = read.height_;
  part_ = read.part_;
  destW_ = read.destW_;
  destH_ = read.destH_;
  pixels_ = std::move(read.pixels_);
  decoded_ = std::move(read.decoded_);
  decodedScale_ = read.decodedScale_;
  rows_ = std::move(read.rows_);
  scans_ = std::move(read.scans_);
  refusal_.clear();
  Changed();
}

void TPreviewImage::Assign(rtl::TPersistent* source) {
  if (auto* p = dynamic_cast<TPreviewImage*>(source)) {
    if (p == this) return;
    rows_.reset();  // it reads the file held until now
    scans_.reset();
    data_ = p->data_;
    kind_ = p->kind_;
    whole_ = p->whole_;
    inOrder_ = p->inOrder_;
    width_ = p->width_;
    height_ = p->height_;
    pixels_.reset();  // read again when drawn
    decoded_ = p->decoded_;
    decodedScale_ = p->decodedScale_;
    refusal_ = p->refusal_;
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

void TPreviewImage::ShowRefusal(HDC dc, const rtl::TRect& shown, const rtl::TRect& r) {
  // Where the picture would be, what keeps it from being shown: at the top
  // left of the picture's place that is in view.
  RECT box{shown.Left, shown.Top, shown.Right, shown.Bottom};
  FillRect(dc, &box, HBRUSH(GetStockObject(WHITE_BRUSH)));
  RECT text{std::max(shown.Left, r.Left) + 4, std::max(shown.Top, r.Top) + 4, std::min(shown.Right, r.Right) - 4,
            std::min(shown.Bottom, r.Bottom) - 4};
  if (text.Right <= text.Left || text.Bottom <= text.Top) return;
  const HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0);
  DrawText(dc, refusal_, &text, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, old);
}

bool TPreviewImage::DrawStreamed(HDC dc, const rtl::TRect& r, const rtl::TRect& shown, const rtl::TRect& needed) {
  // A reader whose rows do not come top down (an RLE BMP's come from its
  // bottom up) makes its pixels whole instead, drawn as a read's are.
  if (!inOrder_ || kind_ == pkIco) return false;
  const double sx = double(width_) / r.Width(), sy = double(height_) / r.Height();
  // The part shown at the destination's resolution (never more than the
  // picture's own), as one read makes it; its rows drawn as they come.
  TReadRequest request;
  request.part = needed;
  request.width = std::max(1, int(std::lround(needed.Width() * std::min(1.0, 1 / sx))));
  request.height = std::max(1, int(std::lround(needed.Height() * std::min(1.0, 1 / sy))));
  constexpr int kStripRows = 32;
  std::unique_ptr<TBitmap> strip;
  int stripTop = 0, filled = 0, L = 0, T = 0, W = 0, H = 0;
  const auto flush = [&] {
    if (filled > 0)
      StretchBlt(dc, shown.Left, shown.Top, shown.Width(), shown.Height(), strip->Canvas()->Handle(), L, T - stripTop,
                 W, H, SRCCOPY);
    stripTop += filled;
    filled = 0;
  };
  // Each row of the read once, top down, as wide as the strip: any other
  // is refused (the paint says why), never written.
  const TRowSink sink = [&](int row, const std::uint32_t* px, int width) {
    if (filled == kStripRows) flush();
    if (row != stripTop + filled || width != strip->GetSurface()->Width())
      throw rtl::EInvalidGraphic("Picture rows read out of their order");
    strip->GetSurface()->Commit(0, filled, width, px);
    ++filled;
  };
  request.sink = &sink;
  TReadRequest probe = request;
  const TReadPlan plan = PlanRead(probe, width_, height_, true);
  if (!plan.Streams()) return false;
  // The shown rectangle in the read's pixels, as the pixels held are drawn.
  const double kx = double(plan.width) / plan.part.Width(), ky = double(plan.height) / plan.part.Height();
  const double left = ((shown.Left - r.Left) * sx - plan.part.Left) * kx, top = ((shown.Top - r.Top) * sy - plan.part.Top) * ky;
  const double right = ((shown.Right - r.Left) * sx - plan.part.Left) * kx,
               bottom = ((shown.Bottom - r.Top) * sy - plan.part.Top) * ky;
  L = std::clamp(int(std::lround(left)), 0, plan.width - 1);
  T = std::clamp(int(std::lround(top)), 0, plan.height - 1);
  W = std::clamp(int(std::lround(right)) - L, 1, plan.width - L);
  H = std::clamp(int(std::lround(bottom)) - T, 1, plan.height - T);
  pixels_.reset();
  strip = std::make_unique<TBitmap>();
  strip->TakeSurface(std::make_unique<Surface>(plan.width, kStripRows, 32, true), pf32bit);
  try {
    request.memoryCap = ReadCap();
    std::unique_ptr<Surface> s = Read(request);
    if (s) {
      // Made whole after all (a reader whose rows do not come in order): drawn as a read's pixels are.
      Keep(std::move(s), plan.part, r.Width(), r.Height());
      StretchBlt(dc, shown.Left, shown.Top, shown.Width(), shown.Height(), pixels_->Canvas()->Handle(), L, T, W, H,
                 SRCCOPY);
      return true;
    }
    if (!request.streamed || stripTop + filled != plan.height)
      throw rtl::EInvalidGraphic("Picture rows read out of their order");
  } catch (const rtl::EInvalidGraphic& e) {
    pixels_.reset();
    refusal_ = e.Message();
    ShowRefusal(dc, shown, r);
    return true;
  }
  flush();
  return true;
}

void TPreviewImage::Draw(TCanvas* canvas, const rtl::TRect& r) {
  if (!data_ || !canvas || r.Width() <= 0 || r.Height() <= 0 || width_ <= 0 || height_ <= 0) return;
  HDC dc = canvas->Handle();
  RECT clip{};
  if (GetClipBox(dc, &clip) == ERROR) return;
  const rtl::TRect shown{std::max(clip.Left, r.Left), std::max(clip.Top, r.Top), std::min(clip.Right, r.Right),
                         std::min(clip.Bottom, r.Bottom)};
  if (shown.Width() <= 0 || shown.Height() <= 0) return;
  if (!refusal_.empty()) {
    ShowRefusal(dc, shown, r);
    return;
  }
  // Destination pixels to the picture's own and back.
  const double sx = double(width_) / r.Width(), sy = double(height_) / r.Height();
  auto toPicture = [&](int dl, int dt, int dr, int db) {
    return rtl::TRect{std::max(0, int(std::floor((dl - r.Left) * sx))), std::max(0, int(std::floor((dt - r.Top) * sy))),
                      std::min(width_, int(std::ceil((dr - r.Left) * sx))),
                      std::min(height_, int(std::ceil((db - r.Top) * sy)))};
  };
  const rtl::TRect needed = toPicture(shown.Left, shown.Top, shown.Right, shown.Bottom);
  if (needed.Width() <= 0 || needed.Height() <= 0) return;
  // The resolution a read is made at, in pixels read per pixel of the
  // picture: the destination's (never more than the picture's own), or less
  // for a view whose part shown alone would pass what a read may make.
  const bool natural = r.Width() == width_ && r.Height() == height_;
  // Whether a read at the destination's resolution reduces the picture
  // (the destination smaller across or down); a larger one reads a copy.
  const bool reduces = sx > 1 || sy > 1;
  double k = 1;
  try {
    k = ReadScale(double(needed.Width()) * std::min(1.0, 1 / sx) * needed.Height() * std::min(1.0, 1 / sy), reduces);
  } catch (const rtl::EInvalidGraphic& e) {
    refusal_ = e.Message();
    ShowRefusal(dc, shown, r);
    return;
  }
  if (k < 1 && !inStrip_ && DrawStreamed(dc, r, shown, needed)) return;
  if (k < 1 && !inStrip_) {
    // More than one read may make: drawn in strips across the part shown,
    // each read at the destination's resolution within what a read may
    // make, so that what is shown is the same as one read would show.
    const double perDestPixel = std::min(1.0, sx) * std::min(1.0, sy);
    const double maxDest = double(ReadBytes()) / PixelBytes(reduces, inOrder_) / perDestPixel;
    const int rows = std::max(1, int(maxDest * 0.9 / shown.Width()) - 2);
    struct TStrips {
      bool& on;
      explicit TStrips(bool& b) : on(b) { on = true; }
      ~TStrips() { on = false; }
    } strips(inStrip_);
    for (int top = shown.Top; top < shown.Bottom && refusal_.empty(); top += rows) {
      const int saved = SaveDC(dc);
      IntersectClipRect(dc, shown.Left, top, shown.Right, std::min(shown.Bottom, top + rows));
      Draw(canvas, r);
      RestoreDC(dc, saved);
    }
    if (!refusal_.empty()) ShowRefusal(dc, shown, r);
    return;
  }
  const double needX = std::min(1.0, 1 / sx) * k, needY = std::min(1.0, 1 / sy) * k;
  // The pixels held serve a paint of the destination size they were read
  // for, which covers the part shown at the resolution read (within what
  // rounding a read within its memory takes): they are what a read would
  // make again. A view of any other size reads afresh: its reduction is
  // the picture's own boxes at that size, not the pixels held stretched.
  const bool covered =
      pixels_ && destW_ == r.Width() && destH_ == r.Height() && part_.Left <= needed.Left &&
      part_.Top <= needed.Top && part_.Right >= needed.Right && part_.Bottom >= needed.Bottom &&
      double(pixels_->Width()) / part_.Width() * kHeadroom >= needX * (1 - 1e-9) &&
      double(pixels_->Height()) / part_.Height() * kHeadroom >= needY * (1 - 1e-9);
  // A fitted JPEG's pixels as decoded (at 1/scale of its size) serve a view
  // that a read would decode at that scale or a smaller one: made from
  // them by the same reduction (each of their pixels weighing in a box by
  // the picture's pixels it stands for), not from the file, when what that
  // makes is no more than a read would.
  TReadRequest reduce;
  bool fromDecoded = false;
  if (!covered && decoded_) {
    reduce.width = std::clamp(int(std::lround(r.Width() * k)), 1, width_);
    reduce.height = std::clamp(int(std::lround(r.Height() * k)), 1, height_);
    const TReadPlan plan = PlanRead(reduce, width_, height_, true);
    fromDecoded = width_ / decodedScale_ >= plan.width && height_ / decodedScale_ >= plan.height &&
                  ReadOutputBytes(plan) <= ReadBytes() && ReadOutputBytes(plan) + decoded_->ByteSize() <= ReadCap();
  }
  if (fromDecoded) {
    pixels_.reset();
    Keep(ReduceSurface(*decoded_, reduce, false, decodedScale_, width_, height_), {0, 0, width_, height_}, r.Width(),
         r.Height());
  } else if (!covered) {
    // The part shown and a band around it, at the resolution above; a band
    // of no more pixels than a read may make at that resolution.
    int w = 0, h = 0;
    const bool whole = DecodedWhole(*data_, kind_, w, h);
    // The way the view went from the part held (in the picture's pixels).
    int dx = 0, dy = 0;
    if (pixels_) {
      dx = needed.Right > part_.Right ? 1 : needed.Left < part_.Left ? -1 : 0;
      dy = needed.Bottom > part_.Bottom ? 1 : needed.Top < part_.Top ? -1 : 0;
    }
    const std::uint64_t readBytes = ReadBytes();
    // Pixels a read makes for each destination pixel: one where it reduces, fewer where the view is larger.
    const double perDestPixel = std::min(1.0, sx) * std::min(1.0, sy) * k * k;
    const std::int64_t maxPixels = std::max<std::int64_t>(
        1, std::int64_t(double(readBytes) / PixelBytes(reduces || k < 1, inOrder_) / perDestPixel));
    const rtl::TRect band = ReadBand(shown, r, whole, kind_ != pkBmp && kind_ != pkIco, maxPixels, dx, dy);
    rtl::TRect part = toPicture(band.Left, band.Top, band.Right, band.Bottom);
    // Straight on down at the pixels' own size, with the reader of the part
    // held: the part keeps the columns held and reaches up no further than
    // the rows held, which the reader takes from the pixels rather than
    // decoding the picture again from its top.
    const Surface* held = pixels_ ? pixels_->GetSurface() : nullptr;
    if (rows_ && dy > 0 && dx == 0 && held && held->Width() == part_.Width() && held->Height() == part_.Height() &&
        natural && k >= 1) {
      part.Left = part_.Left;
      part.Right = part_.Right;
      part.Top = std::max(part.Top, part_.Top);
    }
    TReadRequest request;
    request.part = part;
    request.width = std::max(1, int(std::lround(part.Width() * needX)));
    request.height = std::max(1, int(std::lround(part.Height() * needY)));
    BoundRead(request, width_, height_, inOrder_, readBytes);
    std::unique_ptr<Surface> s;
    try {
      request.memoryCap = ReadCap();
      s = Read(request);
    } catch (const rtl::EInvalidGraphic& e) {
      // Told where the picture would be: a paint cannot raise it.
      pixels_.reset();
      refusal_ = e.Message();
      ShowRefusal(dc, shown, r);
      return;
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
