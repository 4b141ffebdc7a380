// Image file classes: TJPEGImage (libjpeg), TPNGImage (libpng) and TGIFImage
// (giflib, colours reduced by its quantiser), and TPicture, which holds any
// graphic and picks the class by file extension.
//
// Each image class keeps its picture as a TBitmap, so it can be assigned from
// a TBitmap, drawn on a canvas and saved. Reading checks sizes before
// allocating and raises rtl::EInvalidGraphic for a corrupt, truncated or
// hostile file, leaving the image as it was. GUI thread, or one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/PictureRead.h"

namespace gdi {

// The shared part: a graphic whose picture is a TBitmap.
class TImageGraphic : public TGraphic {
 public:
  TImageGraphic();
  void Assign(rtl::TPersistent* source) override;
  bool Empty() const override { return bitmap_->Empty(); }
  int Width() const override { return bitmap_->Width(); }
  int Height() const override { return bitmap_->Height(); }
  void SetWidth(int w) override { bitmap_->SetWidth(w); }
  void SetHeight(int h) override { bitmap_->SetHeight(h); }
  void Draw(TCanvas* canvas, const rtl::TRect& r) override;
  void SetTransparent(bool v) override;
  TBitmap* Bitmap() { return bitmap_.get(); }

 protected:
  void AssignTo(rtl::TPersistent* dest) override;
  std::unique_ptr<TBitmap> bitmap_;
};

class TJPEGImage : public TImageGraphic {
 public:
  void Assign(rtl::TPersistent* source) override;
  int CompressionQuality() const { return quality_; }
  void SetCompressionQuality(int q);  // 1 .. 100
  bool Grayscale() const { return grayscale_; }
  void SetGrayscale(bool v) { grayscale_ = v; }
  void LoadFromStream(rtl::TStream* stream) override;
  void SaveToStream(rtl::TStream* stream) override;

 private:
  int quality_ = 90;
  bool grayscale_ = false;
};

class TPNGImage : public TImageGraphic {
 public:
  // Alpha is written when the picture came with alpha or AlphaChannel is set.
  bool AlphaChannel() const { return alpha_; }
  void SetAlphaChannel(bool v) { alpha_ = v; }
  void Assign(rtl::TPersistent* source) override;
  void LoadFromStream(rtl::TStream* stream) override;
  void SaveToStream(rtl::TStream* stream) override;

 private:
  bool alpha_ = false;
};

class TGIFImage : public TImageGraphic {
 public:
  // Reads the first frame; its transparent index, if any, sets Transparent.
  void LoadFromStream(rtl::TStream* stream) override;
  // One 256-colour frame made by giflib's quantiser; a transparent picture
  // keeps its transparent colour as the frame's transparent index.
  void SaveToStream(rtl::TStream* stream) override;
};

// .ico files: every entry can be read (1, 4 and 8 bits with their palette,
// 16, 24 and 32 bits, PNG-compressed); the image shown is the largest, of
// the most colours. The picture is 32-bit with straight alpha (the AND mask
// of an entry without alpha becomes alpha 0 or 255) and is drawn blended.
class TIconImage : public TImageGraphic {
 public:
  void Assign(rtl::TPersistent* source) override;
  void LoadFromStream(rtl::TStream* stream) override;
  void SaveToStream(rtl::TStream* stream) override;
  void Draw(TCanvas* canvas, const rtl::TRect& r) override;

 private:
  std::vector<std::uint8_t> data_;
};
// The entries of an .ico file and one of them decoded (straight-alpha
// 32-bit); EInvalidGraphic for a damaged file.
struct TIconEntry {
  int Width = 0, Height = 0, BitCount = 0;
  bool Png = false;
};
std::vector<TIconEntry> IcoEntries(const std::uint8_t* data, std::size_t size);
// With a request, the entry's part at the size asked (see PictureRead.h).
std::unique_ptr<Surface> DecodeIcoEntry(const std::uint8_t* data, std::size_t size, int index,
                                        const TReadRequest& request = {});
// The entry an icon shows: the largest, of the most colours.
int IcoBestEntry(const std::vector<TIconEntry>& entries);

// TIFF through libtiff: the first page, any layout libtiff turns into RGBA
// (alpha kept). Writing stores one uncompressed RGB(A) page.
class TTIFFImage : public TImageGraphic {
 public:
  void LoadFromStream(rtl::TStream* stream) override;
  void SaveToStream(rtl::TStream* stream) override;
};
// The first page: 32 bits with alpha when the file has an extra sample, else
// 24; with a request, its part at the size asked.
std::unique_ptr<Surface> DecodeTiff(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                    const TReadRequest& request = {});
std::vector<std::uint8_t> EncodeTiff(const Surface& s, bool alpha);
// A reader of the first page's rows (PictureRead.h), checked as DecodeTiff
// checks the file; null for a layout read through libtiff's RGBA reader.
std::unique_ptr<TRowReader> OpenTiffRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request);

// Windows metafiles (.wmf, with or without the placeable header) and
// enhanced metafiles (.emf): streams of GDI records played through this
// layer's device contexts, so they scale to any rectangle. The records of
// common files are played: mapping (window and viewport), pens, brushes,
// fonts and stock objects, lines, polylines, polygons, rectangles, round
// rectangles, ellipses, arcs and pies, text, pixels, clipping rectangles and
// device-independent bitmaps; any other drawing record makes loading fail
// with EInvalidGraphic naming the record, as does a damaged file.
struct TMetafileBitmaps;
class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;
  void Assign(rtl::TPersistent* source) override;
  bool Empty() const override { return !data_ || data_->empty(); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int w) override { width_ = w; }
  void SetHeight(int h) override { height_ = h; }
  bool Enhanced() const { return enhanced_; }
  // Takes a file's bytes as they were read and plays from them: a metafile
  // is held once (and shared by the metafiles assigned from it). Errors as
  // LoadFromStream's, the metafile left as it was.
  void Load(std::vector<std::uint8_t>&& data);
  void LoadFromStream(rtl::TStream* stream) override;
  void SaveToStream(rtl::TStream* stream) override;
  void Draw(TCanvas* canvas, const rtl::TRect& r) override;
  // Bytes of pixels kept of the records' bitmaps for the next paint: with
  // the file, within a preview's memory.
  std::size_t KeptBitmapBytes() const;
  // Why the last paint did not draw the picture (its records asked more
  // work than a play does at that size: it showed this text instead), or empty.
  const rtl::String& Refusal() const { return refusal_; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  bool enhanced_ = false;
  int width_ = 0, height_ = 0;
  std::shared_ptr<TMetafileBitmaps> bitmaps_;  // the records' bitmaps as decoded for the paints
  rtl::String refusal_;
};
// Plays a metafile's records into Dest of dc; EInvalidGraphic as above.
// Bitmaps decoded for one play are kept in `bitmaps` for the next.
void PlayMetafile(HDC dc, const std::uint8_t* data, std::size_t size, const rtl::TRect& dest,
                  TMetafileBitmaps* bitmaps = nullptr);
// The natural size in pixels (96 per inch) and the kind of a metafile.
void MetafileSize(const std::uint8_t* data, std::size_t size, int& width, int& height, bool& enhanced);

// A picture file read for showing, not for editing: the file's bytes are
// kept and its pixels are read only for the part a paint shows and at the
// size it shows them (a preview of a 64-megapixel photo reads 190 x 190
// pixels' worth; at natural size, the part on screen and a band around it
// several views tall, so that scrolling reads again only now and then). The
// file, what reading it takes and the pixels held share one memory budget
// (kPreviewMemoryCap): a picture that cannot be shown within it is refused
// as too large to preview, fitted and at natural size alike, from what its
// file tells before any read; every read is then made within what the file
// and its decoding leave, whatever the view's size (a view larger than that
// is drawn from fewer pixels than it has), so that a file gets one answer
// at every view size and on every path. Width and
// Height are the picture's natural size. JPEG, PNG, GIF, TIFF, ICO (its
// largest entry, drawn blended) and BMP files, any side up to 65,535.
//
// What a read decoded is kept for the next paints where that spares the
// file and gives what a read would: a fitted JPEG's pixels as decoded (at
// an eighth of its size, say), which a view resized within their
// resolution is reduced from; a progressive JPEG's scans as decoded, which
// every part read at natural size is read from; and the reader of a
// picture decoded from its top (PNG, GIF, TIFF strips), which a view
// scrolled down goes on with from the row where the last read stopped.
// The pixels read serve the view size they were read for: a view of
// another size reads afresh (or from the JPEG's pixels as decoded).
class TJpegScans;

class TPreviewImage : public TGraphic {
 public:
  enum TKind { pkJpeg, pkPng, pkGif, pkTiff, pkIco, pkBmp };
  TPreviewImage();
  ~TPreviewImage() override;
  // Reads what a view of viewWidth x viewHeight shows first: the picture
  // stretched over it, or at natural size its top-left part; EInvalidGraphic
  // for a file that does not read or that needs more memory than a preview
  // is given.
  void Load(std::vector<std::uint8_t> data, TKind kind, int viewWidth, int viewHeight, bool stretched);
  void Assign(rtl::TPersistent* source) override;
  bool Empty() const override { return !data_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  // Reading a stream keeps the kind and stretches the picture over 190 x 190.
  void LoadFromStream(rtl::TStream* stream) override;
  void SaveToStream(rtl::TStream* stream) override;  // the file as read
  void Draw(TCanvas* canvas, const rtl::TRect& r) override;
  // The pixels last read and the part of the picture (natural pixels) they show.
  const Surface* ReadPixels() const;
  rtl::TRect ReadPart() const { return part_; }
  // Why a paint could not read the part it shows (it shows this text
  // instead of the picture), or empty.
  const rtl::String& Refusal() const { return refusal_; }

 private:
  std::unique_ptr<Surface> Read(const TReadRequest& request);
  // A read through a row reader (PNG, GIF, TIFF strips), the one kept from
  // the last read when it goes on to the part without decoding again: true
  // when a row reader read it (`pixels` its surface, or none when its rows
  // went to the request's sink), false when the file has none.
  bool ReadRows(const TReadRequest& request, std::unique_ptr<Surface>& pixels);
  // The memory a read may spend beside the file; refuses when none is left.
  std::size_t ReadCap() const;
  // The most a read makes (its pixels and what reducing them holds) beside
  // what decoding the file holds: at most kPreviewBandBytes; refuses a file
  // whose decoding leaves less than kMinBandBytes, whatever the read.
  std::uint64_t ReadBytes() const;
  // The share of the destination's resolution a read is made at for a part
  // shown of `shownPixels` output pixels (reduced or at its own size): 1, or
  // less where that alone would pass ReadBytes().
  double ReadScale(double shownPixels, bool reduces) const;
  void ShowRefusal(HDC dc, const rtl::TRect& shown, const rtl::TRect& r);
  // Draws the part `shown` of a paint into r, whose picture pixels are
  // `needed`, from one read at the destination's resolution whose rows are
  // drawn as they are made, none held (for a view larger than one read of
  // held pixels may make); false where the read would not stream them.
  bool DrawStreamed(HDC dc, const rtl::TRect& r, const rtl::TRect& shown, const rtl::TRect& needed);
  void Keep(std::unique_ptr<Surface> s, const rtl::TRect& part, int destWidth, int destHeight);

  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  TKind kind_ = pkBmp;
  // What decoding the file holds whatever part is read (JpegWholeDecodeBytes), and
  // whether its reads give their rows in order (a reduction then holds one output row's sums).
  std::uint64_t whole_ = 0;
  bool inOrder_ = false;
  int width_ = 0, height_ = 0;
  // The last read: the part, the size of the whole picture's destination it was read for, the pixels.
  rtl::TRect part_;
  int destW_ = 0, destH_ = 0;
  std::unique_ptr<TBitmap> pixels_;
  // All of the picture as a fitted read decoded it, before it was reduced,
  // and the picture's pixels each of its pixels stands for across and down.
  std::shared_ptr<Surface> decoded_;
  int decodedScale_ = 1;
  std::unique_ptr<TRowReader> rows_;
  // A progressive JPEG's scans as decoded for a read at its own size: the
  // next parts at that size are read from them, not decoded again.
  std::unique_ptr<TJpegScans> scans_;
  rtl::String refusal_;
  bool inStrip_ = false;  // drawing one strip of a part shown that one read does not make
};

class TPicture : public rtl::TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  void Assign(rtl::TPersistent* source) override;

  TGraphic* Graphic() { return graphic_.get(); }
  void SetGraphic(TGraphic* g);  // takes a copy
  TBitmap* Bitmap();             // replaces any other graphic by an empty bitmap
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // .bmp, .ico, .emf, .wmf, .tif/.tiff, .jpg/.jpeg, .png, .gif (any case);
  // another extension raises EInvalidGraphic.
  void LoadFromFile(const rtl::String& fileName);
  // Reads a file for showing it in a view of viewWidth x viewHeight (a
  // preview), stretched over it or at natural size: the raster formats as a
  // TPreviewImage, metafiles as by LoadFromFile. Extensions and errors as
  // LoadFromFile, and EInvalidGraphic for a picture that needs more memory
  // than a preview is given; the picture held is kept when reading fails.
  void LoadPreview(const rtl::String& fileName, int viewWidth, int viewHeight, bool stretched);
  // LoadPreview in its two halves, for a caller that reads the file on
  // another thread: ReadPreviewFile reads the file's bytes (any thread; the
  // only half that touches the disk; the extension's and the size's errors
  // as LoadPreview: a file, of any kind, that alone fills a preview's memory
  // is refused before it is read), LoadPreviewData makes the picture of
  // them (the picture's thread; fileName gives the kind; the bytes become
  // the picture's own, not copied).
  static std::vector<std::uint8_t> ReadPreviewFile(const rtl::String& fileName);
  void LoadPreviewData(const rtl::String& fileName, std::vector<std::uint8_t> data, int viewWidth, int viewHeight,
                       bool stretched);
  void SaveToFile(const rtl::String& fileName);
  rtl::TNotifyEvent OnChange;

 protected:
  void AssignTo(rtl::TPersistent* dest) override;

 private:
  void Changed();
  void Adopt(std::unique_ptr<TGraphic> g);
  std::unique_ptr<TGraphic> graphic_;
};

// Internal codecs, memory to memory. A request (PictureRead.h) asks for a
// part of the picture at a smaller size; without one, all of it.
std::vector<std::uint8_t> EncodeJpeg(const Surface& s, int quality, bool grayscale);
std::unique_ptr<Surface> DecodeJpeg(const std::uint8_t* data, std::size_t size, const TReadRequest& request = {});
// What decoding a JPEG file holds whatever part is read: for a file of
// several scans its coefficients and libjpeg's work, else 0.
std::uint64_t JpegWholeDecodeBytes(const std::uint8_t* data, std::size_t size);
// A JPEG file of several scans decoded once and held as decoded (its
// coefficients and libjpeg's work: what JpegWholeDecodeBytes tells): parts
// of the picture are read from it at the picture's own size (or reduced
// from that) without decoding the file again. One thread at a time.
class TJpegScans {
 public:
  virtual ~TJpegScans() = default;
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The part and size `request` asks, as DecodeJpeg makes it at full scale.
  virtual std::unique_ptr<Surface> Read(const TReadRequest& request) = 0;

 protected:
  int width_ = 0, height_ = 0;
};
// Decodes the scans of a preview's file (`request` as for its first read,
// which its memory cap must hold beside them); nullptr for a file of one
// scan. Errors as DecodeJpeg's. The file's bytes are held while it is.
std::unique_ptr<TJpegScans> OpenJpegScans(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                          const TReadRequest& request);
// Why a JPEG file is cut short (its markers run past its end or no end
// marker follows its last scan), or empty.
std::string JpegCutShort(const std::uint8_t* data, std::size_t size);
// The same for a PNG file (a chunk longer than what is left of the file, or
// no IEND) and a GIF file (its first frame's data runs past its end).
bool PngCutShort(const std::uint8_t* data, std::size_t size);
bool GifCutShort(const std::uint8_t* data, std::size_t size);
// A BMP file's pixels (opaque, 32-bit) as a request asks: uncompressed files
// read only the rows of the part, RLE ones are decoded whole.
std::unique_ptr<Surface> DecodeBmp(const std::uint8_t* data, std::size_t size, const TReadRequest& request);
std::vector<std::uint8_t> EncodeGif(const Surface& s, int transparentRgb /* -1: none */);
// Returns the picture (the logical screen, the first frame on it) and the
// transparent colour (0x00RRGGBB) or -1.
std::unique_ptr<Surface> DecodeGif(const std::uint8_t* data, std::size_t size, int* transparentRgb,
                                   const TReadRequest& request = {});
// A reader of a plain first frame's rows on the screen, checked as
// DecodeGif checks the file; null for an interlaced frame, decoded whole.
std::unique_ptr<TRowReader> OpenGifRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request);

}  // namespace gdi
