/*
 * Turns JPEG, PNG and GIF streams into bitmaps and back, and gives a picture holder that can swap
 * one kind of graphic for another. The image classes share one path: the rest of the stream is
 * read into memory, a codec decodes it to a surface, the bitmap takes that surface, and Changed()
 * is called last. Saving runs the other way, from the bitmap's surface through an encoder.
 * TPicture owns one graphic, chosen by file extension or by the class of the graphic copied, and
 * fills a new one before it replaces the old, so a failed load or copy leaves the held graphic in
 * place.
 */
#include "platform/gdi/ImageFormats.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/PngCodec.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace gdi {

namespace {
// Takes the bytes from the current position, not from the stream's start, so a picture may follow
// other data. At or past the end the count is clamped to 0 and the result is empty, which leaves
// it to the decoder to reject.
std::vector<std::uint8_t> ReadRest(rtl::TStream* stream) {
  const rtl::Int64 n = stream->Size() - stream->Position();
  std::vector<std::uint8_t> data(static_cast<std::size_t>(std::max<rtl::Int64>(0, n)));
  if (!data.empty()) stream->ReadBuffer(data.data(), rtl::Int64(data.size()));
  return data;
}

void Write(rtl::TStream* stream, const std::vector<std::uint8_t>& bytes) {
  stream->WriteBuffer(bytes.data(), rtl::Int64(bytes.size()));
}

// The reference belongs to the bitmap and lasts only as long as its surface does, so encode from
// it before changing the bitmap.
const Surface& PictureOf(TBitmap* b) {
  Surface* s = b->GetSurface();
  if (!s) throw rtl::EInvalidGraphic("Cannot save an empty image");
  return *s;
}
}  // namespace

// ---- TImageGraphic ---------------------------------------------------------

TImageGraphic::TImageGraphic() : bitmap_(std::make_unique<TBitmap>()) {}

void TImageGraphic::Assign(rtl::TPersistent* source) {
  // Matches any class derived from TImageGraphic, so a PNG image can be assigned from a JPEG one;
  // what is particular to a format is copied by the overrides.
  if (auto* i = dynamic_cast<TImageGraphic*>(source)) {
    if (i == this) return;
    bitmap_->Assign(i->bitmap_.get());
    transparent_ = i->transparent_;
    Changed();
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    bitmap_->Assign(g);
    transparent_ = g->Transparent();
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TImageGraphic::AssignTo(rtl::TPersistent* dest) {
  if (auto* b = dynamic_cast<TBitmap*>(dest)) {
    b->Assign(bitmap_.get());
    return;
  }
  TGraphic::AssignTo(dest);
}

void TImageGraphic::Draw(TCanvas* canvas, const rtl::TRect& r) { bitmap_->Draw(canvas, r); }

// The flag is held twice, in the bitmap and in the base class. Draw hands over to the bitmap, so
// setting only the base's flag would not reach the drawing.
void TImageGraphic::SetTransparent(bool v) {
  bitmap_->SetTransparent(v);
  TGraphic::SetTransparent(v);
}

// ---- TJPEGImage ------------------------------------------------------------

void TJPEGImage::Assign(rtl::TPersistent* source) {
  // Settings are copied before the base call because that call ends in Changed(), when they should
  // already match the picture. A source of another class leaves quality and grayscale as they
  // were.
  if (auto* j = dynamic_cast<TJPEGImage*>(source)) {
    quality_ = j->quality_;
    grayscale_ = j->grayscale_;
  }
  TImageGraphic::Assign(source);
}

// Out-of-range values are pulled in, not refused: 0 becomes 1 and 250 becomes 100.
void TJPEGImage::SetCompressionQuality(int q) { quality_ = std::clamp(q, 1, 100); }

void TJPEGImage::LoadFromStream(rtl::TStream* stream) {
  const std::vector<std::uint8_t> data = ReadRest(stream);
  // Decoding finishes before TakeSurface is entered, so a decoder that throws leaves the old
  // picture. The surface is taken as 32-bit and then reduced to 24, as a JPEG has no alpha to
  // keep.
  bitmap_->TakeSurface(DecodeJpeg(data.data(), data.size()), pf32bit);
  bitmap_->SetPixelFormat(pf24bit);
  Changed();
}

void TJPEGImage::SaveToStream(rtl::TStream* stream) {
  // An empty image writes no bytes and raises nothing.
  if (Empty()) return;
  Write(stream, EncodeJpeg(PictureOf(bitmap_.get()), quality_, grayscale_));
}

// ---- TPNGImage -------------------------------------------------------------

void TPNGImage::Assign(rtl::TPersistent* source) {
  // The alpha flag follows the source: copied from another PNG image, cleared for any other
  // graphic, and left alone for a source that is no graphic.
  if (auto* p = dynamic_cast<TPNGImage*>(source)) alpha_ = p->alpha_;
  else if (dynamic_cast<TGraphic*>(source)) alpha_ = false;
  TImageGraphic::Assign(source);
}

void TPNGImage::LoadFromStream(rtl::TStream* stream) {
  const std::vector<std::uint8_t> data = ReadRest(stream);
  bool hasAlpha = false;
  std::unique_ptr<Surface> s = DecodePng(data.data(), data.size(), &hasAlpha);
  bitmap_->TakeSurface(std::move(s), pf32bit);
  // A picture with alpha stays at 32 bits, since SaveToStream needs both that depth and the flag
  // to write alpha.
  if (!hasAlpha) bitmap_->SetPixelFormat(pf24bit);
  alpha_ = hasAlpha;
  Changed();
}

void TPNGImage::SaveToStream(rtl::TStream* stream) {
  if (Empty()) return;
  const Surface& s = PictureOf(bitmap_.get());
  // Setting AlphaChannel on a 24-bit picture therefore still writes an opaque file.
  Write(stream, EncodePng(s, alpha_ && s.BitsPerPixel() == 32));
}

// ---- TGIFImage -------------------------------------------------------------

void TGIFImage::LoadFromStream(rtl::TStream* stream) {
  const std::vector<std::uint8_t> data = ReadRest(stream);
  int key = -1;
  std::unique_ptr<Surface> s = DecodeGif(data.data(), data.size(), &key);
  bitmap_->TakeSurface(std::move(s), pf32bit);
  bitmap_->SetPixelFormat(pf24bit);
  const bool transparent = key >= 0;
  // The decoder gives 0x00RRGGBB while TColor holds red in the low byte, so red and blue change
  // places: a key of 0xFF8000 becomes 0x0080FF.
  if (transparent)
    bitmap_->SetTransparentColor(TColor(((key >> 16) & 0xFF) | (key & 0xFF00) | ((key & 0xFF) << 16)));
  // Called for false as well, so that an opaque file loaded after a transparent one clears the
  // flag.
  SetTransparent(transparent);
  Changed();
}

void TGIFImage::SaveToStream(rtl::TStream* stream) {
  if (Empty()) return;
  const Surface& s = PictureOf(bitmap_.get());
  int key = -1;
  if (Transparent()) {
    // The swap of LoadFromStream undone: 0x0080FF goes back to 0xFF8000. The key stays -1, meaning
    // none, for an opaque picture.
    const COLORREF c = ColorToRGB(bitmap_->TransparentColor());
    key = int(((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF));
  }
  Write(stream, EncodeGif(s, key));
}

// ---- TPicture --------------------------------------------------------------

namespace {
// Gives an empty graphic of the source's class for SetGraphic to fill. A class not listed falls
// back to TBitmap and so is copied as plain pixels; a new graphic class needs a line here to keep
// its kind.
std::unique_ptr<TGraphic> NewLike(TGraphic* g) {
  if (dynamic_cast<TJPEGImage*>(g)) return std::make_unique<TJPEGImage>();
  if (dynamic_cast<TPNGImage*>(g)) return std::make_unique<TPNGImage>();
  if (dynamic_cast<TGIFImage*>(g)) return std::make_unique<TGIFImage>();
  if (dynamic_cast<TIconImage*>(g)) return std::make_unique<TIconImage>();
  if (dynamic_cast<TTIFFImage*>(g)) return std::make_unique<TTIFFImage>();
  if (dynamic_cast<TMetafile*>(g)) return std::make_unique<TMetafile>();
  if (dynamic_cast<TPreviewImage*>(g)) return std::make_unique<TPreviewImage>();
  return std::make_unique<TBitmap>();
}

rtl::String Extension(const rtl::String& fileName) {
  const auto dot = fileName.find_last_of(u'.');
  const auto slash = fileName.find_last_of(u'/');
  // A dot before the last slash belongs to a folder: "a.b/file" has no extension, while
  // "a.b/file.PNG" gives "png". The lowering below covers A to Z, enough for the names compared.
  rtl::String ext = dot == rtl::String::npos || (slash != rtl::String::npos && dot < slash) ? u"" : fileName.substr(dot + 1);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return ext;
}

// The preview methods also call this just to learn a file's kind or to reject its extension. A
// name without an extension raises too.
std::unique_ptr<TGraphic> ForExtension(const rtl::String& fileName) {
  const rtl::String ext = Extension(fileName);
  if (ext == u"bmp" || ext == u"dib") return std::make_unique<TBitmap>();
  if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe") return std::make_unique<TJPEGImage>();
  if (ext == u"png") return std::make_unique<TPNGImage>();
  if (ext == u"gif") return std::make_unique<TGIFImage>();
  if (ext == u"ico") return std::make_unique<TIconImage>();
  if (ext == u"tif" || ext == u"tiff") return std::make_unique<TTIFFImage>();
  if (ext == u"wmf" || ext == u"emf") return std::make_unique<TMetafile>();
  throw rtl::EInvalidGraphic(u"Unknown picture file extension (." + ext + u")");
}
}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Every change of graphic_ goes through here. The old graphic is destroyed, so pointers got
// earlier from Graphic() or Bitmap() become invalid. The handler is attached after the new graphic
// was filled, so its loading does not notify through this picture, and the one Changed() below
// does.
void TPicture::Adopt(std::unique_ptr<TGraphic> g) {
  graphic_ = std::move(g);
  if (graphic_) graphic_->OnChange = [this](rtl::TObject*) { Changed(); };
  Changed();
}

void TPicture::SetGraphic(TGraphic* g) {
  if (!g) {
    Adopt(nullptr);
    return;
  }
  // Setting the graphic already held does nothing and sends no notification.
  if (g == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy = NewLike(g);
  copy->Assign(g);
  Adopt(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
  // Also true when no graphic is held. The other graphic's picture is dropped, not converted.
  if (!dynamic_cast<TBitmap*>(graphic_.get())) Adopt(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::Assign(rtl::TPersistent* source) {
  if (!source) {
    SetGraphic(nullptr);
  } else if (auto* p = dynamic_cast<TPicture*>(source)) {
    // A source picture that holds nothing passes null on and empties this one.
    if (p != this) SetGraphic(p->graphic_.get());
  } else if (auto* g = dynamic_cast<TGraphic*>(source)) {
    SetGraphic(g);
  } else {
    TPersistent::Assign(source);
  }
}

void TPicture::AssignTo(rtl::TPersistent* dest) {
  // With no graphic held there is nothing to give, so the base class handles the request.
  if (auto* g = dynamic_cast<TGraphic*>(dest); g && graphic_) {
    g->Assign(graphic_.get());
    return;
  }
  TPersistent::AssignTo(dest);
}

void TPicture::LoadFromFile(const rtl::String& fileName) {
  std::unique_ptr<TGraphic> g = ForExtension(fileName);
  g->LoadFromFile(fileName);
  Adopt(std::move(g));
}

namespace {
// The preview's kind of a graphic made for a file's extension; false for a
// metafile, which is drawn at any size as it is.
bool PreviewKindOf(TGraphic* g, TPreviewImage::TKind& kind) {
  // `kind` is written only when the result is true; callers must not read it after false.
  if (dynamic_cast<TJPEGImage*>(g)) kind = TPreviewImage::pkJpeg;
  else if (dynamic_cast<TPNGImage*>(g)) kind = TPreviewImage::pkPng;
  else if (dynamic_cast<TGIFImage*>(g)) kind = TPreviewImage::pkGif;
  else if (dynamic_cast<TTIFFImage*>(g)) kind = TPreviewImage::pkTiff;
  else if (dynamic_cast<TIconImage*>(g)) kind = TPreviewImage::pkIco;
  else if (dynamic_cast<TBitmap*>(g)) kind = TPreviewImage::pkBmp;
  else return false;
  return true;
}
}  // namespace

void TPicture::LoadPreview(const rtl::String& fileName, int viewWidth, int viewHeight, bool stretched) {
  LoadPreviewData(fileName, ReadPreviewFile(fileName), viewWidth, viewHeight, stretched);
}

std::vector<std::uint8_t> TPicture::ReadPreviewFile(const rtl::String& fileName) {
  // Made before the file is opened, so an unknown extension is refused without touching the disk;
  // the object serves only to tell the kind.
  std::unique_ptr<TGraphic> g = ForExtension(fileName);
  TPreviewImage::TKind kind;
  const bool raster = PreviewKindOf(g.get(), kind);
  // Others may read the file meanwhile but not write it, so its size holds between the check and
  // the read.
  rtl::TFileStream f(fileName, rtl::fmOpenRead | rtl::fmShareDenyWrite);
  // The file is held while it is shown (a metafile plays from it): one that
  // alone fills a preview's memory is refused before it is read.
  if (f.Size() - f.Position() >= rtl::Int64(kPreviewMemoryCap)) RefuseTooLargeToPreview();
  std::vector<std::uint8_t> data = ReadRest(&f);
  // Only raster files are counted; a metafile's bytes are not.
  if (raster) CountWork(WorkCounters().fileBytesRead, data.size());
  return data;
}

void TPicture::LoadPreviewData(const rtl::String& fileName, std::vector<std::uint8_t> data, int viewWidth,
                               int viewHeight, bool stretched) {
  std::unique_ptr<TGraphic> g = ForExtension(fileName);
  TPreviewImage::TKind kind;
  // ForExtension makes six raster classes and TMetafile, so false here means TMetafile, and the
  // static_cast relies on that. An extension added for another class must also be known to
  // PreviewKindOf.
  if (!PreviewKindOf(g.get(), kind)) {
    // A metafile, drawn at any size as it is, plays from the bytes read.
    static_cast<TMetafile*>(g.get())->Load(std::move(data));
    Adopt(std::move(g));
    return;
  }
  auto preview = std::make_unique<TPreviewImage>();
  // The name served only to choose the kind; the pixels come from `data`, which is moved in. If
  // Load throws, Adopt is not reached.
  preview->Load(std::move(data), kind, viewWidth, viewHeight, stretched);
  Adopt(std::move(preview));
}

void TPicture::SaveToFile(const rtl::String& fileName) {
  // The held graphic writes itself: the name's extension is not looked at here and picks no other
  // class. Without a graphic no file is written.
  if (graphic_) graphic_->SaveToFile(fileName);
}

}  // namespace gdi
