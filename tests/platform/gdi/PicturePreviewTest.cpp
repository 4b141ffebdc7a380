// Pictures read for a preview at the size it shows them: hostile small
// files of huge pictures cost the preview's size (counted in pixel memory
// allocated, not timed; the picture benchmark measures the time), real
// large pictures still show the right picture, and bottom-up TIFF strips
// land in their rows.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/PngCodec.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/GdiTestUtil.h"
#include "tests/platform/gdi/JpegFixtures.h"
#include "tests/platform/gdi/PictureFixtures.h"
#include "tests/support/ChildProcess.h"

namespace gdi {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The view of the picture dialog's preview column.
constexpr int kView = 190;
// What a natural-size preview reads first: the view and a band right of it
// and below it (256 pixels, or the view's size across and twice it down;
// taller for a file decoded whole for any part).
constexpr int kBandWidth = kView + 256, kBandHeight = kView + 2 * kView;

struct TShown {
  std::string error;          // empty when the picture was shown
  std::uint64_t allocated = 0;  // pixel memory allocated while reading and painting it
  int width = 0, height = 0;  // natural size
  int readWidth = 0, readHeight = 0;  // pixels the preview holds
  std::uint64_t decoded = 0;    // pixels the reader decoded
  std::uint64_t sweepRows = 0;  // rows of arcs and pies tested for their sweep
};

// The file opened as the dialog opens it and painted once into the view:
// fitted (stretched over it) or at natural size (the view shows the top left).
// With TVL_GDI_PNG_DIR set, `view` is written there as <name>.png to be looked at.
void Keep(const TBitmap& view, const std::string& name) {
  if (const char* dir = std::getenv("TVL_GDI_PNG_DIR")) WriteSurfacePng(*view.GetSurface(), std::string(dir) + "/" + name + ".png");
}

TShown Preview(const std::string& path, bool fitted, int viewSide = kView, const std::string& name = "") {
  TShown r;
  const std::uint64_t before = WorkCounters().pixelBytes, decoded = WorkCounters().pixelsDecoded,
                      rows = WorkCounters().sweepRows;
  TBitmap view(viewSide, viewSide);
  TPicture picture;
  try {
    picture.LoadPreview(rtl::Utf8ToString(path), viewSide, viewSide, fitted);
    r.width = picture.Width();
    r.height = picture.Height();
    view.Canvas()->StretchDraw(fitted ? rtl::TRect{0, 0, viewSide, viewSide} : rtl::TRect{0, 0, r.width, r.height},
                               picture.Graphic());
    if (auto* p = dynamic_cast<TPreviewImage*>(picture.Graphic()); p && p->ReadPixels()) {
      r.readWidth = p->ReadPixels()->Width();
      r.readHeight = p->ReadPixels()->Height();
    }
    if (!name.empty()) Keep(view, name);
  } catch (const rtl::EInvalidGraphic& e) {
    r.error = rtl::StringToUtf8(e.Message());
  }
  r.allocated = WorkCounters().pixelBytes - before - view.GetSurface()->ByteSize();
  r.decoded = WorkCounters().pixelsDecoded - decoded;
  r.sweepRows = WorkCounters().sweepRows - rows;
  return r;
}

// A 62-byte BMP whose header declares width x height of 24 bits.
Bytes BmpHeader(std::int32_t width, std::int32_t height) {
  TWriter f;
  f.u8('B').u8('M').u32(62).u32(0).u32(54);
  f.u32(40).i32(width).i32(height).u16(1).u16(24).u32(0).u32(8).u32(0).u32(0).u32(0).u32(0);
  f.u32(0).u32(0);
  return f.b;
}

// An ICO of one DIB entry of side x side at 1 bit, all zero.
Bytes IcoOfOneBitDib(int side) {
  TWriter dib;
  dib.u32(40).i32(side).i32(2 * side).u16(1).u16(1).u32(0).u32(0).u32(0).u32(0).u32(2).u32(0);
  dib.u32(0).u32(0xFFFFFF);
  dib.b.resize(dib.b.size() + 2 * std::size_t(side / 8) * std::size_t(side), 0);
  return Ico({{dib.b, {0, 0}}});
}

// A flat picture, as encoders write it: baseline or progressive, 4:2:0 or grey.
Bytes FlatJpeg(int width, int height, bool progressive, int components = 3) {
  return EncodedJpeg(width, height, progressive, [](int, int) { return 0x808080u; }, components);
}

// An RLE8 BMP of width x height whose body is only its end marker.
Bytes EmptyRle8Bmp(std::int32_t width, std::int32_t height) {
  TWriter f;
  f.u8('B').u8('M').u32(64).u32(0).u32(62);
  f.u32(40).i32(width).i32(height).u16(1).u16(8).u32(1).u32(2).u32(0).u32(0).u32(2).u32(0);
  f.u32(0xFF0000).u32(0x0000FF).u8(0).u8(1);
  return f.b;
}

Bytes IcoOfPngs(int side, int entries) {
  const Bytes png = ZeroPng(std::uint32_t(side), std::uint32_t(side), 0);
  return Ico(std::vector<std::pair<Bytes, std::pair<int, int>>>(std::size_t(entries), {png, {0, 0}}));
}

// The first `keep` bytes of a file: a file cut short.
Bytes CutTo(Bytes b, std::size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

// The offset of the value (or of the values) of a tag in a little-endian
// TIFF's first directory, which the fixtures put at offset 8.
std::size_t TiffTagValueAt(const Bytes& b, unsigned tag) {
  const std::size_t n = std::size_t(b[8] | b[9] << 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t e = 10 + 12 * i;
    if (unsigned(b[e] | b[e + 1] << 8) == tag) return e + 8;
  }
  return 0;
}

// A grey TIFF of 8 strips of 8 rows, each strip's samples x ^ y, patched by `patch`.
template <class Patch>
Bytes PatchedStripTiff(Patch patch) {
  Bytes b = StripTiff(64, 64, 1, 8, 1, [](int x, int y, int) { return x ^ y; });
  patch(b);
  return b;
}

// A PNG of one grey pixel with a tEXt chunk that claims 2^31 - 1 bytes and holds a few.
Bytes PngWithHugeTextChunk() {
  const Bytes one = ZeroPng(1, 1, 0);
  Bytes b(one.begin(), one.begin() + 33);  // signature and IHDR
  const Bytes text{0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x', 0, 0, 0, 0};
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), one.begin() + 33, one.end());  // IDAT and IEND
  return b;
}

// A JPEG with `megabytes` of APP15 segments after its start, as large as a camera's file of its size.
Bytes WithPadding(const Bytes& jpeg, int megabytes) {
  Bytes b(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < megabytes * 16; ++i) {
    b.insert(b.end(), {0xFF, 0xEF, 0xFF, 0xFF});
    b.resize(b.size() + 0xFFFD, std::uint8_t(i));
  }
  b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
  return b;
}

// A smooth picture, as a photo's large areas are.
std::uint32_t SmoothPhotoPixel(int x, int y) {
  return std::uint32_t((x / 23) & 0xFF) << 16 | std::uint32_t((y / 17) & 0xFF) << 8 | std::uint32_t(((x + y) / 31) & 0xFF);
}

// A map's palette index: regions of a colour, in long runs.
int MapIndex(int x, int y) { return (x / 700 + y / 300) % 16; }

// Each small file of a huge picture is read for the view only: what it
// allocates is bounded by the view (with the margin a natural-size view
// reads around it), not by the picture; a JPEG that needs more memory than
// a preview has, or more scanning than a picture needs, is refused saying so
// before it costs that. Damaged files are refused where the part read shows
// the damage.
// A row of the hostile pictures' table.
struct THostileRow {
  const char* what;
  const char* ext;
  std::function<Bytes()> file;  // made when its row runs
  const char* refusal;   // null: shown
  bool partShows = false;  // at natural size only the top is read: damage below it is not seen
  std::uint64_t sweepRows = 0;  // bound on the rows of arcs and pies tested for their sweep
  int view = kView;
  // Decoded whole for any part (progressive, interlaced): at natural size
  // a read holds as much around the view as a band of pixels allows.
  bool decodedWhole = false;
  // A real picture whose every pixel a fitted view decodes: its own pixels.
  std::uint64_t pixels = 0;
};

const std::vector<THostileRow>& HostileRows() {
  static const std::vector<THostileRow> rows = {
      {"progressive 4:4:4 JPEG of 8192 x 8192 cut after its DC scan", "jpg",
       [] { return Bytes(FlatProgressiveJpeg(8192, 8192, 3, 0, 0, true)); }, "Picture too large to preview"},
      // Valid scans of a picture a quarter of the largest a preview holds:
      // no more work than sixteen passes over that one.
      {"grey progressive JPEG of 4096 x 4096 in 100 scans", "jpg", [] { return Bytes(FlatProgressiveJpeg(4096, 4096, 1, 63, 36, false)); },
       nullptr, false, 0, kView, true},
      {"grey progressive JPEG of 4096 x 4096 in 64 scans", "jpg", [] { return Bytes(FlatProgressiveJpeg(4096, 4096, 1, 63, 0, false)); },
       nullptr, false, 0, kView, true},
      {"ICO of 8 PNG entries of 4096 x 4096 zero rows", "ico", [] { return Bytes(IcoOfPngs(4096, 8)); }, nullptr},
      {"grey PNG of 8192 x 2048 zero rows", "png", [] { return Bytes(ZeroPng(8192, 2048, 0)); }, nullptr},
      {"interlaced RGBA PNG of 2048 x 2048", "png", [] { return Bytes(ZeroPng(2048, 2048, 6, true)); }, nullptr, false, 0, kView, true},
      {"GIF whose screen is 8192 x 8192 and whose frame is 1 x 1", "gif",
       [] { return Bytes(GifFrame(8192, 8192, 0, 0, 1, 1, false, [](int, int) { return 1; })); }, nullptr},
      {"GIF of one 4096 x 4096 frame of one colour (an LZW bomb), cut short", "gif",
       [] { return Bytes(GifFrame(4096, 4096, 0, 0, 4096, 4096, false, [](int, int) { return 0; }, 16)); }, "GIF image is not valid"},
      {"interlaced GIF frame of 16384 x 1024, cut short", "gif",
       [] { return Bytes(GifFrame(16384, 1024, 0, 0, 16384, 1024, true, [](int x, int) { return x % 3; }, 16)); }, "GIF image is not valid"},
      {"EMF of StretchDIBits of an 8192 x 8192 RLE bitmap with an empty body", "emf", [] { return Bytes(EmptyRleEmf(8192, 8)); }, nullptr},
      {"WMF of StretchDIBs of an 8192 x 8192 RLE bitmap with an empty body", "wmf", [] { return Bytes(EmptyRleWmf(8192, 8)); }, nullptr},
      // Their coefficients take what the file and the pixels read leave.
      {"progressive 4:2:0 JPEG of 8192 x 8192", "jpg", [] { return Bytes(FlatJpeg(8192, 8192, true)); }, nullptr, false, 0, kView, true},
      {"grey progressive JPEG of 8192 x 8192 in 16 scans", "jpg", [] { return Bytes(FlatProgressiveJpeg(8192, 8192, 1, 15, 0, false)); },
       nullptr, false, 0, kView, true},
      // Valid scans, but more work than a preview is given.
      {"grey progressive JPEG of 8192 x 8192 in 64 scans", "jpg", [] { return Bytes(FlatProgressiveJpeg(8192, 8192, 1, 63, 0, false)); },
       "Picture too large to preview"},
      {"ICO of one 1-bit DIB entry of 8192 x 8192", "ico", [] { return Bytes(IcoOfOneBitDib(8192)); }, "Picture too large to preview"},
      {"baseline JPEG of 12000 x 8000", "jpg", [] { return Bytes(FlatJpeg(12000, 8000, false)); }, nullptr},
      {"grey PNG of 1920 x 20000", "png", [] { return Bytes(ZeroPng(1920, 20000, 0)); }, nullptr},
      {"grey PNG of 65535 x 16", "png", [] { return Bytes(ZeroPng(65535, 16, 0)); }, nullptr},
      {"GIF whose screen is 65535 x 65535", "gif", [] { return Bytes(GifFrame(65535, 65535, 0, 0, 1, 1, false, [](int, int) { return 1; })); },
       nullptr},
      {"BMP of 65535 x 2 without its pixels", "bmp", [] { return Bytes(BmpHeader(65535, 2)); }, "Bitmap image is not valid"},
      // An RLE body is walked for the part read: nothing the picture's size.
      {"RLE8 BMP of 40000 x 2", "bmp", [] { return Bytes(EmptyRle8Bmp(40000, 2)); }, nullptr},
      {"RLE8 BMP of 16384 x 13000 with an empty body", "bmp", [] { return Bytes(EmptyRle8Bmp(16384, 13000)); }, nullptr},
      // Decoded whole beside a band of pixels: eight bytes a pixel (200 MB)
      // are more than a preview's memory with the band.
      {"ICO of one 1-bit DIB entry of 5000 x 5000", "ico", [] { return Bytes(IcoOfOneBitDib(5000)); }, "Picture too large to preview"},
      {"BMP header of 2^31 - 1 x 2^31 - 1", "bmp", [] { return Bytes(BmpHeader(INT32_MAX, INT32_MAX)); }, "Picture too large to preview"},
      {"TIFF whose last strip runs past its end", "tif",
       [] { return Bytes([] {
         Bytes b = StripTiff(64, 64, 3, 8, 1, [](int x, int y, int) { return x ^ y; });
         b.resize(b.size() - 700);  // the last strip cut
         return b;
       }()); },
       "Invalid TIFF file"},
      {"EMF of 2,500 StretchDIBits of one 1024 x 1024 RLE4 bitmap, in a view of 400", "emf",
       [] { return Bytes(RepeatedRleEmf(1024, 2500)); }, nullptr, false, 0, 400},
      // Each is played once at up to 64 x 64 when opened, then into the view.
      // An arc's outline lies far outside both; a pie's inside covers them.
      {"EMF of 2,000 arcs whose box is +-2^31", "emf", [] { return Bytes(HugeArcsEmf(45, 2000)); }, nullptr, false, 0},
      {"EMF of 2,000 pies whose box is +-2^31", "emf", [] { return Bytes(HugeArcsEmf(47, 2000)); }, nullptr, false, 2000 * (64 + kView)},
      // RLE maps and drawings as paint programs write them, of more pixels
      // than a picture read whole may have: walked for the part shown.
      {"RLE8 BMP of 7000 x 5000 (a map)", "bmp", [] { return Bytes(RleBmp(7000, 5000, 8, MapIndex)); }, nullptr, false, 0, kView, false,
       7000 * 5000},
      {"RLE4 BMP of 7000 x 5000 (a map)", "bmp", [] { return Bytes(RleBmp(7000, 5000, 4, MapIndex)); }, nullptr, false, 0, kView, false,
       7000 * 5000},
      {"RLE8 BMP of 13800 x 13800 (a map)", "bmp", [] { return Bytes(RleBmp(13800, 13800, 8, MapIndex)); }, nullptr, false, 0, kView, false,
       13800 * 13800},
      {"RLE8 BMP of 640 x 480 (a drawing)", "bmp", [] { return Bytes(RleBmp(640, 480, 8, MapIndex)); }, nullptr},
      // Progressive photos whose coefficients leave a band of millions of
      // pixels beside them (what libjpeg works with besides is a megabyte or
      // less): shown fitted and at natural size alike. One whose file and
      // coefficients alone pass a preview's memory: too large, on both paths.
      {"progressive 4:4:4 JPEG of 6400 x 6400 in 5.4 MB", "jpg",
       [] { return Bytes(JpegPaddedTo(FlatProgressiveJpeg(6400, 6400, 3, 5, 0, false), 5'400'000)); }, nullptr, false, 0, kView, true},
      {"progressive 4:4:4 JPEG of 6000 x 6000 in 5.4 MB", "jpg",
       [] { return Bytes(JpegPaddedTo(FlatProgressiveJpeg(6000, 6000, 3, 5, 0, false), 5'400'000)); }, nullptr, false, 0, kView, true},
      {"progressive 4:4:4 JPEG of 6400 x 6400 in 24 MB", "jpg",
       [] { return Bytes(JpegPaddedTo(FlatProgressiveJpeg(6400, 6400, 3, 5, 0, false), 24'000'000)); }, "Picture too large to preview"},
      // Many scans of a small picture: little work.
      {"grey progressive JPEG of 1000 x 1000 in 127 scans", "jpg", [] { return Bytes(FlatProgressiveJpeg(1000, 1000, 1, 63, 63, false)); },
       nullptr, false, 0, kView, true},
      // A camera's baseline photo, a page scanned at 300 dots an inch.
      {"baseline 4:2:0 JPEG of 6000 x 4000", "jpg", [] { return Bytes(EncodedJpeg(6000, 4000, false, SmoothPhotoPixel)); }, nullptr},
      {"RGB PNG of 2480 x 3508 (a page)", "png",
       [] { return Bytes(RgbPng(2480, 3508, false, [](int x, int y) { return y / 24 % 2 && x % 11 < 8 ? 0x202020u : 0xFFFFFFu; })); }, nullptr},
      // Ordinary progressive photos: 24 MP 4:4:4, 25 MP 4:4:4, and 64 MP
      // 4:2:0 with as many bytes as a camera writes for it.
      {"progressive 4:4:4 JPEG of 6000 x 4000", "jpg", [] { return Bytes(EncodedJpeg(6000, 4000, true, SmoothPhotoPixel, 3, true)); }, nullptr,
       false, 0, kView, true},
      {"progressive 4:4:4 JPEG of 5000 x 5000", "jpg", [] { return Bytes(EncodedJpeg(5000, 5000, true, SmoothPhotoPixel, 3, true)); }, nullptr,
       false, 0, kView, true},
      {"progressive 4:2:0 JPEG of 9248 x 6936 with 20 MB of metadata", "jpg",
       [] { return Bytes(WithPadding(EncodedJpeg(9248, 6936, true, SmoothPhotoPixel), 20)); }, nullptr, false, 0, kView, true},
      // Cut short: refused at natural size too, where only the top is read.
      {"baseline JPEG of 2000 x 2000 cut in half", "jpg",
       [] { return Bytes([] {
         const Bytes b = EncodedJpeg(2000, 2000, false, SmoothPhotoPixel);
         return CutTo(b, b.size() / 2);
       }()); },
       "JPEG image is not valid: Premature end of JPEG file"},
      {"PNG of 1000 x 1000 without its last tenth", "png",
       [] { return Bytes([] {
         const Bytes b = RgbPng(1000, 1000, false, [](int x, int y) { return std::uint32_t(x * 7 ^ y * 13) & 0xFFFFFF; });
         return CutTo(b, b.size() * 9 / 10);
       }()); },
       "Corrupt PNG image"},
      {"GIF of 1000 x 1000 without its last tenth", "gif",
       [] { return Bytes([] {
         const Bytes b = GifFrame(1000, 1000, 0, 0, 1000, 1000, false, [](int x, int y) { return (x / 3 + y / 5) % 4; });
         return CutTo(b, b.size() * 9 / 10);
       }()); },
       "GIF image is not valid"},
      // As cameras and editors write them: restart markers in the scans (all
      // eight of them in turn), a frame's own colour table.
      {"baseline JPEG of 2000 x 2000 with restart markers, cut in half", "jpg",
       [] { return Bytes([] {
         const Bytes b = EncodedJpeg(2000, 2000, false, SmoothPhotoPixel, 3, false, 85, 1);
         return CutTo(b, b.size() / 2);
       }()); },
       "JPEG image is not valid: Premature end of JPEG file"},
      {"GIF of 1000 x 1000 with its own colour table, without its last tenth", "gif",
       [] { return Bytes([] {
         const Bytes b = GifFrame(1000, 1000, 0, 0, 1000, 1000, false, [](int x, int y) { return (x / 3 + y / 5) % 4; },
                                  0, 0, true);
         return CutTo(b, b.size() * 9 / 10);
       }()); },
       "GIF image is not valid"},
      {"TIFF of 64 x 2000 whose last strip has no bytes", "tif",
       [] { return Bytes([] {
         Bytes b = StripTiff(64, 2000, 1, 8, 1, [](int x, int y, int) { return x ^ y; });
         const std::size_t at = TiffTagValueAt(b, 279);
         const std::size_t last = std::size_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16) + 4 * (2000 / 8 - 1);
         std::fill(b.begin() + std::ptrdiff_t(last), b.begin() + std::ptrdiff_t(last + 4), 0);
         return b;
       }()); },
       "Invalid TIFF file"},
      // TIFF strips that do not decode: refused, not shown black.
      {"TIFF whose strips are not the deflated data they claim", "tif",
       [] { return Bytes(PatchedStripTiff([](Bytes& b) { b[TiffTagValueAt(b, 259)] = 8; })); }, "Invalid TIFF file"},
      {"TIFF of an unknown compression", "tif",
       [] { return Bytes(PatchedStripTiff([](Bytes& b) {
         b[TiffTagValueAt(b, 259)] = 0x60;
         b[TiffTagValueAt(b, 259) + 1] = 0xEA;
       })); },
       "Invalid TIFF file"},
      {"TIFF whose strips' byte counts are zero", "tif",
       [] { return Bytes(PatchedStripTiff([](Bytes& b) {
         const std::size_t at = TiffTagValueAt(b, 279);
         const std::size_t counts = std::size_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16);
         std::fill(b.begin() + std::ptrdiff_t(counts), b.begin() + std::ptrdiff_t(counts + 4 * 8), 0);
       })); },
       "Invalid TIFF file"},
      // A chunk longer than the rest of the file, alone and in an icon.
      {"141-byte PNG with a tEXt chunk of 2^31 - 1 bytes", "png", [] { return Bytes(PngWithHugeTextChunk()); }, "Corrupt PNG image"},
      {"ICO of that PNG", "ico", [] { return Bytes(Ico({{PngWithHugeTextChunk(), {0, 0}}})); }, "Corrupt PNG image"},
      // More pixels than a preview decodes in about a second: refused from the header.
      {"interlaced grey PNG of 20000 x 20000", "png", [] { return Bytes(ZeroPng(20000, 20000, 0, true)); }, "Picture too large to preview"},
      {"grey TIFF of 20000 x 20000 deflated in one strip", "tif", [] { return Bytes(DeflatedZeroTiff(20000, 20000)); },
       "Picture too large to preview"},
      {"GIF of one 20000 x 20000 frame whose data is a clear code", "gif",
       [] { return Bytes([] {
         TWriter f;
         f.u8('G').u8('I').u8('F').u8('8').u8('9').u8('a').u16(20000).u16(20000).u8(0x81).u8(0).u8(0);
         f.raw({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
         f.u8(0x2C).u16(0).u16(0).u16(20000).u16(20000).u8(0);
         f.u8(2).u8(1).u8(0x04).u8(0).u8(0x3B);  // code size 2, one block: the clear code; the end
         return f.b;
       }()); },
       "Picture too large to preview"},
  };
  return rows;
}

// Each row is a test of its own: its file is made when it runs.
class HostilePicture : public ::testing::TestWithParam<int> {};

TEST_P(HostilePicture, CostsTheViewNotThePicture) {
  // Output pixels, the reducer's sums (20 or 40 bytes per output pixel) and a
  // natural-size read of the view and its margin, with room to spare.
  constexpr std::uint64_t kBound = 4u << 20;
  const THostileRow& c = HostileRows()[std::size_t(GetParam())];
  const std::string path = Temp(std::string("hostile.") + c.ext);
  WriteFile(path, c.file());
  for (bool fitted : {true, false}) {
    SCOPED_TRACE(std::string(c.what) + (fitted ? ", fitted" : ", natural size"));
    const TShown shown =
        Preview(path, fitted, c.view, "preview-" + std::to_string(GetParam()) + (fitted ? "-fit" : "-nat"));
    const bool band = !fitted && c.decodedWhole;
    if (c.refusal && (fitted || !c.partShows)) {
      EXPECT_EQ(shown.error.rfind(c.refusal, 0), 0u) << shown.error;
    } else {
      EXPECT_EQ(shown.error, "");
      if (band) {
        EXPECT_LE(std::uint64_t(shown.readWidth) * std::uint64_t(shown.readHeight) * 4, kPreviewBandBytes);
      } else {
        EXPECT_LE(shown.readWidth, fitted ? kView : kBandWidth);
        EXPECT_LE(shown.readHeight, fitted ? kView : kBandHeight);
      }
    }
    // A fitted JPEG keeps its pixels as decoded (an eighth of its size at most).
    EXPECT_LE(shown.allocated, (band ? kPreviewBandBytes : 0) +
                                   (fitted && std::string(c.ext) == "jpg" ? kMaxKeptDecodedBytes : 0) + kBound);
    // Work is bounded by what is shown: no row decodes the whole of a huge
    // picture (but a real one's pixels, once, to fit them into the view).
    EXPECT_LE(shown.decoded,
              std::uint64_t(band ? kPreviewBandBytes / 4 : 0) + std::max(std::uint64_t(64) << 20, c.pixels));
    EXPECT_LE(shown.sweepRows, c.sweepRows);
  }
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostilePicture, ::testing::Range(0, int(HostileRows().size())));

// The preview reads the size it shows and the natural size is the picture's:
// a picture of 16384 x 4096 stretched over the view is read as 190 x 190
// pixels, at natural size as the view and its band from the top left.
TEST(PicturePreview, ReadsTheViewsSizeAndKnowsTheNaturalSize) {
  const std::string path = Temp("wide.png");
  WriteFile(path, ZeroPng(16384, 4096, 0));
  const TShown fitted = Preview(path, true), natural = Preview(path, false);
  fs::remove(path);
  EXPECT_EQ(fitted.error + natural.error, "");
  EXPECT_EQ(fitted.width, 16384);
  EXPECT_EQ(fitted.height, 4096);
  EXPECT_EQ(fitted.readWidth, kView);
  EXPECT_EQ(fitted.readHeight, kView);
  EXPECT_EQ(natural.width, 16384);
  EXPECT_EQ(natural.readWidth, kBandWidth);
  EXPECT_EQ(natural.readHeight, kBandHeight);
  EXPECT_LE(natural.decoded, std::uint64_t(kBandHeight) * 16384) << "rows below the band are not read";
}

double MeanDifference(const Surface& a, const Surface& b);

// Dragging a natural-size preview of a progressive JPEG down by 40 steps
// decodes each row of the picture at most twice in all (a band is read
// ahead, not the file again at every step), and shows the picture's rows
// where they are; a fitted preview resized within the resolution the file
// was decoded at (an eighth: 375 x 250), narrower or wider, is made from
// those pixels, as a read of the file would make it, and one larger reads
// the file again.
TEST(PicturePreview, ScrollingAndResizingReuseWhatWasRead) {
  constexpr int kW = 3000, kH = 2000, kSide = 400, kStep = 40;
  const auto pixel = [](int x, int y) { return std::uint32_t(y % 251) << 16 | std::uint32_t(x % 241) << 8 | 0x40u; };
  const std::string path = Temp("scroll.jpg");
  const Bytes file = EncodedJpeg(kW, kH, true, pixel, 3, true, 100);
  WriteFile(path, file);
  const std::unique_ptr<Surface> whole = DecodeJpeg(file.data(), file.size());
  TPicture natural;
  natural.LoadPreview(rtl::Utf8ToString(path), kSide, kSide, false);
  TBitmap view(kSide, kSide);
  const std::uint64_t before = WorkCounters().pixelsDecoded;
  int wrong = 0;
  for (int step = 1; step <= 40; ++step) {
    const int top = step * kStep;
    view.Canvas()->StretchDraw({0, -top, kW, kH - top}, natural.Graphic());
    if (step % 20 == 0) Keep(view, "scroll-" + std::to_string(step));
    for (int y = 0; y < kSide; y += 37)
      wrong += (view.GetSurface()->GetPixel(kSide / 2, y) & 0xFFFFFF) != (whole->GetPixel(kSide / 2, top + y) & 0xFFFFFF);
  }
  EXPECT_EQ(wrong, 0);
  // Every row of the columns a band holds (the view and one more view across), twice.
  EXPECT_LE(WorkCounters().pixelsDecoded - before, std::uint64_t(2) * (2 * kSide) * kH);

  TPicture fitted;
  fitted.LoadPreview(rtl::Utf8ToString(path), kView, kView, true);
  for (const auto& [side, reads] : {std::pair{kView - 20, false}, {kView, false}, {kView + 30, false}, {kView / 2, false},
                                     {300, true}, {300, false}}) {
    SCOPED_TRACE(side);
    const std::uint64_t was = WorkCounters().pixelsDecoded, decodes = WorkCounters().wholeDecodes;
    TBitmap b(side, side);
    b.Canvas()->StretchDraw({0, 0, side, side}, fitted.Graphic());
    Keep(b, "resized-" + std::to_string(side));
    EXPECT_EQ(WorkCounters().pixelsDecoded > was, reads);
    EXPECT_EQ(WorkCounters().wholeDecodes - decodes, reads ? 1u : 0u);
    if (side == kView / 2) {
      TPicture read;
      read.LoadPreview(rtl::Utf8ToString(path), side, side, true);
      TBitmap a(side, side);
      a.Canvas()->StretchDraw({0, 0, side, side}, read.Graphic());
      EXPECT_EQ(MeanDifference(*a.GetSurface(), *b.GetSurface()), 0.0) << "made from the pixels decoded";
    }
  }
  fs::remove(path);
}

// A picture of 8 x 8 blocks of colours in no order: a JPEG decoded at an
// eighth, a quarter or a half of its size holds each block's colour (or
// its quarters'), so that a reduction of it can be the picture's own.
std::uint32_t BlocksPixel(int x, int y) {
  std::uint32_t h = std::uint32_t(x / 8) * 2654435761u ^ std::uint32_t(y / 8) * 40503u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return (h ^ (h >> 15)) & 0xFFFFFF;
}

// The picture painted fitted into a view of w x h.
std::unique_ptr<TBitmap> PaintFitted(TGraphic* g, int w, int h) {
  auto view = std::make_unique<TBitmap>(w, h);
  view->Canvas()->StretchDraw({0, 0, w, h}, g);
  return view;
}

// A fitted preview is the picture's own pixels reduced into the view's
// boxes, at every view size: a JPEG decoded at an eighth, a quarter or a
// half of its size gives the boxes of its own pixels, not boxes rounded to
// whole decoded pixels; and a view resized (wider, as the splitter widens
// it, or a little narrower) is painted as a preview read at that size is,
// pixel for pixel, not the pixels held stretched. The same picture as a
// PNG, read at full size, is its reference's exact boxes.
TEST(PicturePreview, FittedViewsOfAnySizeAreThePicturesOwnBoxes) {
  constexpr int kW = 1600, kH = 1200;
  const auto pixel = [](int x, int y) { return BlocksPixel(x, y); };
  const Bytes jpeg = EncodedJpeg(kW, kH, true, pixel, 3, true, 100);
  // Each file's own pixels: the JPEG decoded whole by libjpeg, the PNG's as written.
  const std::unique_ptr<Surface> decoded = DecodeJpeg(jpeg.data(), jpeg.size());
  Surface written(kW, kH, 32, true);
  std::vector<std::uint32_t> row(kW);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) row[std::size_t(x)] = 0xFF000000u | pixel(x, y);
    written.Commit(0, y, kW, row.data());
  }
  for (const auto& [ext, file] : {std::pair{std::string("jpg"), jpeg}, {std::string("png"), RgbPng(kW, kH, false, pixel)}}) {
    SCOPED_TRACE(ext);
    const Surface& whole = ext == "jpg" ? *decoded : written;
    const std::string path = Temp("boxes." + ext);
    WriteFile(path, file);
    TPicture shown;
    shown.LoadPreview(rtl::Utf8ToString(path), kView, kView, true);
    // Views read at an eighth (150 x 100), a quarter (190 x 190) and a half
    // (640 x 480, 1280 x 640) of the JPEG's size; widened from the dialog's
    // column and narrowed a little.
    for (const auto& [w, h] : {std::pair{kView, kView}, {640, 480}, {1280, 640}, {1200, 600}, {150, 100}, {kView, kView}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      const std::unique_ptr<TBitmap> view = PaintFitted(shown.Graphic(), w, h);
      TPicture fresh;
      fresh.LoadPreview(rtl::Utf8ToString(path), w, h, true);
      EXPECT_EQ(MeanDifference(*view->GetSurface(), *PaintFitted(fresh.Graphic(), w, h)->GetSurface()), 0.0)
          << "as a preview read at that size";
      TReadRequest boxes;
      boxes.width = w;
      boxes.height = h;
      const std::unique_ptr<Surface> reference = ReduceSurface(whole, boxes);
      EXPECT_LE(MeanDifference(*view->GetSurface(), *reference), ext == "png" ? 0.0 : 0.5) << "the picture's own boxes";
      if (w == 1280) Keep(*view, "boxes-" + ext + "-widened");
    }
    fs::remove(path);
  }
}

// A BMP preview reads the rows it shows from the file: every depth (1, 4
// and 8 bits with a palette, 16 with 5-5-5 and with 5-6-5 masks, 24 and 32)
// gives the pixels the whole reader gives, whole and in part; the whole
// reader's 4-bit pixels are the ones the file holds.
TEST(BmpFormat, PartsReadFromTheFileAreTheWholePicturesPixels) {
  ASSERT_EQ(testsupport::RunCommand("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is needed";
  for (const char* format : {"4-bit", "monob", "pal8", "rgb555le", "rgb565le", "bgr24", "bgra"}) {
    SCOPED_TRACE(format);
    Bytes file;
    if (std::string(format) == "4-bit") {  // ffmpeg writes none: each pixel (3x + y) mod 16 of a palette of 16
      TWriter f;
      const std::size_t stride = (37 * 4 + 31) / 32 * 4;
      f.u8('B').u8('M').u32(std::uint32_t(118 + stride * 23)).u32(0).u32(118);
      f.u32(40).i32(37).i32(23).u16(1).u16(4).u32(0).u32(0).u32(0).u32(0).u32(16).u32(0);
      for (std::uint32_t k = 0; k < 16; ++k) f.u32(k * 16 << 16 | (255 - k * 16) << 8 | k * 5);
      for (int y = 22; y >= 0; --y) {
        Bytes row(stride, 0);
        for (int x = 0; x < 37; ++x) row[std::size_t(x / 2)] |= std::uint8_t(((3 * x + y) % 16) << (x & 1 ? 0 : 4));
        f.raw(row);
      }
      file = f.b;
    } else {
      const std::string path = Temp("depth.bmp");
      const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=37x23 -frames:v 1 -pix_fmt " +
                               std::string(format) + " " + path;
      ASSERT_EQ(testsupport::RunCommand(make.c_str()), 0) << make;
      file = ReadFile(path);
      fs::remove(path);
    }
    TBitmap whole;
    ReadBmp(file.data(), file.size(), whole);
    TReadRequest part;
    part.part = {5, 3, 30, 20};
    part.memoryCap = kPreviewMemoryCap;
    for (const TReadRequest& request : {TReadRequest{}, part}) {
      const std::unique_ptr<Surface> read = DecodeBmp(file.data(), file.size(), request);
      const rtl::TRect p = request.part.Width() > 0 ? request.part : rtl::TRect{0, 0, 37, 23};
      ASSERT_EQ(read->Width(), p.Width());
      ASSERT_EQ(read->Height(), p.Height());
      int differing = 0;
      for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
          differing += (read->GetPixel(x, y) & 0xFFFFFF) != (whole.GetSurface()->GetPixel(p.Left + x, p.Top + y) & 0xFFFFFF);
      EXPECT_EQ(differing, 0);
    }
    if (std::string(format) == "4-bit")
      for (int x = 0; x < 4; ++x) {
        const std::uint32_t k = std::uint32_t(3 * x + 5) % 16;
        EXPECT_EQ(whole.GetSurface()->GetPixel(x, 5) & 0xFFFFFF, k * 16 << 16 | (255 - k * 16) << 8 | k * 5) << x;
      }
  }
}

// Mean absolute difference of two pictures of one size, over R, G and B.
double MeanDifference(const Surface& a, const Surface& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const std::uint32_t p = a.GetPixel(x, y), q = b.GetPixel(x, y);
      for (int k = 0; k < 24; k += 8) sum += std::abs(int((p >> k) & 0xFF) - int((q >> k) & 0xFF));
    }
  return sum / (3.0 * a.Width() * a.Height());
}

// A progressive JPEG of thousands of valid scans (every coefficient of every
// component refined bit by bit) asks more work than a picture is given: it
// is refused from its scans' headers, before any scan is decoded, for a
// preview at any size and for a whole read alike; one of libjpeg's own
// progression, larger, is decoded.
TEST(JpegFormat, ThousandsOfScansAreRefusedBeforeAnyIsDecoded) {
  const std::string hostile = Temp("scans.jpg"), ordinary = Temp("ordinary.jpg");
  WriteFile(hostile, FlatProgressiveJpeg(2048, 2048, 3, 189, 189, false, 1, 1, 13));
  WriteFile(ordinary, EncodedJpeg(2400, 1600, true, SmoothPhotoPixel));
  struct TPath {
    const char* what;
    std::function<void(TPicture&, const rtl::String&)> open;
  };
  const TPath paths[] = {
      {"previewed fitted into 190 x 190", [](TPicture& p, const rtl::String& f) { p.LoadPreview(f, 190, 190, true); }},
      {"previewed at natural size in 1600 x 1000", [](TPicture& p, const rtl::String& f) { p.LoadPreview(f, 1600, 1000, false); }},
      {"read whole", [](TPicture& p, const rtl::String& f) { p.LoadFromFile(f); }},
  };
  for (const TPath& path : paths) {
    SCOPED_TRACE(path.what);
    const std::uint64_t scans = WorkCounters().scansDecoded;
    std::string answer;
    try {
      TPicture picture;
      path.open(picture, rtl::Utf8ToString(hostile));
    } catch (const rtl::EInvalidGraphic& e) {
      answer = rtl::StringToUtf8(e.Message());
    }
    EXPECT_EQ(answer.rfind("Picture too large to", 0), 0u) << answer;
    EXPECT_NE(answer.find("more decoding than"), std::string::npos) << answer;
    EXPECT_EQ(WorkCounters().scansDecoded - scans, 0u);
    const std::uint64_t before = WorkCounters().scansDecoded;
    TPicture picture;
    EXPECT_NO_THROW(path.open(picture, rtl::Utf8ToString(ordinary)));
    EXPECT_EQ(WorkCounters().scansDecoded - before, 10u);  // libjpeg's script: ten scans
  }
  fs::remove(hostile);
  fs::remove(ordinary);
}

// A large photo-like JPEG and PNG (ffmpeg's test pattern) still preview as
// the right picture: fitted, like ffmpeg's own reduction of it to the view's
// size; at natural size, the top-left part exactly as the whole picture read
// in full has it.
TEST(PicturePreview, LargePicturesPreviewAsTheirReducedSelves) {
  ASSERT_EQ(testsupport::RunCommand("ffmpeg -version >/dev/null 2>&1"), 0) << "ffmpeg is needed";
  for (const char* ext : {"jpg", "png"}) {
    SCOPED_TRACE(ext);
    const std::string path = Temp(std::string("large.") + ext), reference = Temp("reference.png");
    const std::string make = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=3000x2000 -frames:v 1 " +
                             std::string(std::string(ext) == "jpg" ? "-q:v 2 " : "") + path;
    const std::string reduce = "ffmpeg -nostdin -loglevel error -y -i " + path +
                               " -vf scale=190:190:flags=area -pix_fmt rgb24 " + reference;
    ASSERT_EQ(testsupport::RunCommand(make.c_str()), 0) << make;
    ASSERT_EQ(testsupport::RunCommand(reduce.c_str()), 0) << reduce;
    const Bytes file = ReadFile(path), ref = ReadFile(reference);
    const std::unique_ptr<Surface> expected = DecodePng(ref.data(), ref.size(), nullptr);

    TPicture fitted;
    fitted.LoadPreview(rtl::Utf8ToString(path), kView, kView, true);
    EXPECT_EQ(fitted.Width(), 3000);
    EXPECT_EQ(fitted.Height(), 2000);
    TBitmap view(kView, kView);
    view.Canvas()->StretchDraw({0, 0, kView, kView}, fitted.Graphic());
    Keep(view, std::string("large-fit-") + ext);
    EXPECT_LT(MeanDifference(*view.GetSurface(), *expected), 4.0);
    const Surface* read = dynamic_cast<TPreviewImage*>(fitted.Graphic())->ReadPixels();
    EXPECT_EQ(read->Width(), kView);
    EXPECT_EQ(read->Height(), kView);
    if (std::string(ext) == "jpg") {
      // Decoded at an eighth of its size, the largest step still over the view's.
      const std::uint64_t before = WorkCounters().pixelsDecoded;
      TPicture again;
      again.LoadPreview(rtl::Utf8ToString(path), kView, kView, true);
      EXPECT_EQ(WorkCounters().pixelsDecoded - before, std::uint64_t(3000 / 8) * (2000 / 8));
    }

    const std::unique_ptr<Surface> whole = std::string(ext) == "jpg" ? DecodeJpeg(file.data(), file.size())
                                                                      : DecodePng(file.data(), file.size(), nullptr);
    TPicture natural;
    natural.LoadPreview(rtl::Utf8ToString(path), kView, kView, false);
    TBitmap part(kView, kView);
    part.Canvas()->StretchDraw({-500, -700, 2500, 1300}, natural.Graphic());  // scrolled to (500, 700)
    Keep(part, std::string("large-nat-") + ext);
    int differing = 0;
    for (int y = 0; y < kView; ++y)
      for (int x = 0; x < kView; ++x)
        differing += (part.GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (whole->GetPixel(500 + x, 700 + y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    fs::remove(path);
    fs::remove(reference);
  }
}

// An interlaced PNG is the same picture as the plain one, read whole and read
// in part at a smaller size: its passes' pixels land in their columns.
TEST(PngFormat, InterlacedIsThePlainPicture) {
  const auto pixel = [](int x, int y) { return std::uint32_t(x * 5) << 16 | std::uint32_t(y * 3) << 8 | std::uint32_t(x ^ y); };
  const Bytes plain = RgbPng(45, 37, false, pixel), interlaced = RgbPng(45, 37, true, pixel);
  TReadRequest whole, part;
  part.part = {13, 5, 43, 35};
  part.width = 10;
  part.height = 10;
  for (const TReadRequest* request : {&whole, &part}) {
    const std::unique_ptr<Surface> a = DecodePng(plain.data(), plain.size(), nullptr, *request),
                                   b = DecodePng(interlaced.data(), interlaced.size(), nullptr, *request);
    ASSERT_EQ(a->Width(), request == &whole ? 45 : 10);
    ASSERT_EQ(b->Width(), a->Width());
    ASSERT_EQ(b->Height(), a->Height());
    if (request == &whole) {
      EXPECT_EQ(a->GetPixel(44, 36) & 0xFFFFFF, pixel(44, 36));
    }
    int differing = 0;
    for (int y = 0; y < a->Height(); ++y)
      for (int x = 0; x < a->Width(); ++x) differing += a->GetPixel(x, y) != b->GetPixel(x, y);
    EXPECT_EQ(differing, 0) << (request == &whole ? "whole" : "part");
  }
}

// A page of text: strokes a pixel or two wide, lines of them, on paper whose
// tone changes across; the same picture in every layout below.
std::uint32_t PagePixel(int x, int y) {
  const bool line = y % 26 < 17, stroke = line && (x % 9 == 0 || (x + y) % 13 == 0 || (y % 26 == 8 && x % 40 < 31));
  return stroke ? 0x101820u : 0xF0F0F0u - std::uint32_t((x / 400) % 4) * 0x0C0C0Cu;
}

// Pictures whose rows their reader does not give one after another
// (interlaced PNG and GIF, TIFF in tiles or in planes), fitted into views up
// to a maximised dialog's and read reduced, are read at the view's size and
// are the picture their plain twins give, pixel for pixel: each output
// pixel the mean of its box of the file's pixels, rows and columns in place.
TEST(PicturePreview, LayoutsReadWholeAreReducedAtTheViewsSizeAsTheirPlainTwins) {
  constexpr int kW = 3200, kH = 2000;
  const auto sample = [](int x, int y, int k) { return int(PagePixel(x, y) >> (16 - 8 * k)) & 0xFF; };
  const auto index = [](int x, int y) { return PagePixel(x, y) == 0x101820u ? 1 : 0; };
  struct TTwins {
    const char* what;
    const char* ext;
    std::function<Bytes()> file, plain;
  };
  const TTwins rows[] = {
      {"interlaced PNG", "png", [] { return RgbPng(kW, kH, true, PagePixel); }, [] { return RgbPng(kW, kH, false, PagePixel); }},
      {"interlaced GIF", "gif", [&] { return GifFrame(kW, kH, 0, 0, kW, kH, true, index); },
       [&] { return GifFrame(kW, kH, 0, 0, kW, kH, false, index); }},
      {"TIFF in tiles of 256", "tif", [&] { return RgbTiff(kW, kH, 256, false, sample); },
       [&] { return RgbTiff(kW, kH, 0, false, sample); }},
      {"TIFF in planes", "tif", [&] { return RgbTiff(kW, kH, 0, true, sample); },
       [&] { return RgbTiff(kW, kH, 0, false, sample); }},
  };
  for (const TTwins& row : rows) {
    const std::string path = Temp(std::string("layout.") + row.ext), twin = Temp(std::string("plain.") + row.ext);
    WriteFile(path, row.file());
    WriteFile(twin, row.plain());
    for (const auto& [w, h] : {std::pair{1600, 1000}, {1440, 900}, {190, 190}}) {
      SCOPED_TRACE(std::string(row.what) + " fitted into " + std::to_string(w) + " x " + std::to_string(h));
      TBitmap a(w, h), b(w, h);
      TPicture pa, pb;
      ASSERT_NO_THROW(pa.LoadPreview(rtl::Utf8ToString(path), w, h, true));
      ASSERT_NO_THROW(pb.LoadPreview(rtl::Utf8ToString(twin), w, h, true));
      a.Canvas()->StretchDraw({0, 0, w, h}, pa.Graphic());
      b.Canvas()->StretchDraw({0, 0, w, h}, pb.Graphic());
      const Surface* read = dynamic_cast<TPreviewImage*>(pa.Graphic())->ReadPixels();
      ASSERT_TRUE(read);
      EXPECT_EQ(read->Width(), w);
      EXPECT_EQ(read->Height(), h);
      int differing = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) differing += (a.GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (b.GetSurface()->GetPixel(x, y) & 0xFFFFFF);
      EXPECT_EQ(differing, 0);
      if (w == 1600) Keep(a, std::string("layout-") + row.ext + "-" + std::to_string(&row - rows));
    }
    fs::remove(path);
    fs::remove(twin);
  }
}

// A picture whose rows come out of order is reduced with all its sums held:
// fitted into a view larger than one band of those sums allows, it is still
// read at the view's own resolution, a band of rows at a time (not drawn
// from a small read stretched over the view), and within the preview's memory.
TEST(PicturePreview, ALayoutReadWholeFittedIntoAHugeViewIsReadAtTheViewsResolution) {
  const std::string path = Temp("interlaced-huge-view.png");
  WriteFile(path, RgbPng(6400, 4000, true, PagePixel));
  constexpr int kSide = 5000;
  const bool measured = test::ResetPeak();
  const long resident = test::StatusKb("VmRSS");
  const TShown shown = Preview(path, true, kSide);
  EXPECT_EQ(shown.error, "");
  EXPECT_GE(shown.readWidth, kSide * 9 / 10) << "pixels across the read for a view " << kSide << " across";
  if (measured) {
    const long view = long(std::uint64_t(kSide) * kSide * 4 >> 10);
    EXPECT_LT(test::StatusKb("VmHWM") - resident - view, long(kPreviewMemoryCap >> 10)) << "kilobytes more at the peak";
  }
  fs::remove(path);
}

// The screen outside a GIF's frame is its background colour, read at its
// size and reduced.
TEST(GifFormat, TheScreenOutsideTheFrameIsItsBackgroundAtAnySize) {
  const Bytes gif = GifFrame(40, 40, 20, 20, 20, 20, false, [](int, int) { return 2; }, 0, 1);
  TReadRequest fitted;
  fitted.width = fitted.height = 10;
  fitted.fit = true;
  for (const TReadRequest& request : {TReadRequest{}, fitted}) {
    const std::unique_ptr<Surface> s = DecodeGif(gif.data(), gif.size(), nullptr, request);
    const int q = s->Width() / 4;
    SCOPED_TRACE(s->Width());
    EXPECT_EQ(s->GetPixel(q, q), 0xFFFF0000u);
    EXPECT_EQ(s->GetPixel(3 * q, q), 0xFFFF0000u);
    EXPECT_EQ(s->GetPixel(3 * q, 3 * q), 0xFF00FF00u);
  }
}

// A part that starts and ends inside the picture, reduced, is the same
// whichever way the reader hands over a row's pixels: whole, or column by
// column `step` apart from each start (as interlaced passes do). Each pixel
// carries its column and row, so each output pixel is its box's mean.
TEST(PixelReducer, APartIsTheSameHoweverItsRowsArrive) {
  constexpr int W = 40, H = 6;
  TReadPlan plan;
  plan.part = {13, 1, 37, 5};  // 24 x 4 columns and rows
  plan.width = 8;
  plan.height = 2;
  for (int step : {1, 2, 3, 8}) {
    SCOPED_TRACE(step);
    TPixelReducer reducer(W, H, plan);
    for (int y = 0; y < H; ++y)
      for (int start = 0; start < step; ++start) {
        std::vector<std::uint32_t> px;
        for (int x = start; x < W; x += step) px.push_back(0xFF000000u | std::uint32_t(y) << 8 | std::uint32_t(x));
        reducer.Add(start, y, px.data(), int(px.size()), step);
      }
    const std::unique_ptr<Surface> out = reducer.Finish();
    ASSERT_EQ(out->Width(), 8);
    ASSERT_EQ(out->Height(), 2);
    // Columns 13+3k..15+3k, rows 1..2 and 3..4.
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 8; ++k)
        EXPECT_EQ(out->GetPixel(k, j) & 0xFFFFFF, std::uint32_t(2 + 2 * j) << 8 | std::uint32_t(14 + 3 * k)) << k << "," << j;
  }
}

// A random part of a picture of W x H at a random size no larger than the part.
TReadPlan RandomPlan(std::mt19937& rng, int W, int H) {
  TReadPlan plan;
  const int l = int(rng() % std::uint32_t(W)), t = int(rng() % std::uint32_t(H));
  plan.part = {l, t, l + 1 + int(rng() % std::uint32_t(W - l)), t + 1 + int(rng() % std::uint32_t(H - t))};
  plan.width = 1 + int(rng() % std::uint32_t(plan.part.Width()));
  plan.height = 1 + int(rng() % std::uint32_t(plan.part.Height()));
  return plan;
}

// Two reductions make the same picture, pixel for pixel.
void ExpectSamePicture(TPixelReducer& one, TPixelReducer& other) {
  const std::unique_ptr<Surface> a = one.Finish(), b = other.Finish();
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  for (int y = 0; y < a->Height(); ++y)
    for (int x = 0; x < a->Width(); ++x) ASSERT_EQ(a->GetPixel(x, y), b->GetPixel(x, y)) << x << "," << y;
}

// Runs of one colour given whole make the picture their pixels given one
// by one make: at the part's own size and reduced by uneven ratios, runs
// starting and ending inside and outside the part.
TEST(PixelReducer, RunsAreTheirPixels) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int W = 1 + int(rng() % 70), H = 1 + int(rng() % 5);
    TReadPlan plan = RandomPlan(rng, W, H);
    if (trial % 4 == 0) plan.width = plan.part.Width(), plan.height = plan.part.Height();
    TPixelReducer runs(W, H, plan), pixels(W, H, plan);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W;) {
        const int n = 1 + int(rng() % 300);
        const std::uint32_t p = 0xFF000000u | (rng() & 0xFFFFFF);
        runs.AddRun(x, y, p, n);
        const std::vector<std::uint32_t> px(std::size_t(n), p);
        pixels.Add(x, y, px.data(), n);
        x += n;
      }
    ExpectSamePicture(runs, pixels);
  }
}

// A reduction whose rows come in order holds the sums of one output row at
// a time, and makes the picture the reduction holding all of them makes:
// random parts and sizes, rows given down the picture or up it (a BMP's),
// some rows never given (the fill), rows given in several pieces. Given a
// sink, rows given down the picture go to it one by one from the top, each
// the row that picture holds, and none is held.
TEST(PixelReducer, RowsInOrderMakeThePictureAllSumsMake) {
  std::mt19937 rng(100);
  int sunkTrials = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int W = 1 + int(rng() % 90), H = 1 + int(rng() % 60);
    const TReadPlan plan = RandomPlan(rng, W, H);
    TReadPlan inOrder = plan;
    inOrder.rowsInOrder = true;
    const std::uint32_t fill = 0xFF000000u | (rng() & 0xFFFFFF);
    TPixelReducer all(W, H, plan, 32, fill), streamed(W, H, inOrder, 32, fill);
    std::vector<std::uint32_t> sunkPixels;
    std::vector<int> sunkRows;
    const TRowSink sink = [&](int row, const std::uint32_t* px, int width) {
      sunkRows.push_back(row);
      sunkPixels.insert(sunkPixels.end(), px, px + width);
    };
    TReadPlan toSink = inOrder;
    toSink.sink = &sink;
    TPixelReducer sunk(W, H, toSink, 32, fill);
    const bool up = trial % 2;
    for (int i = 0; i < H; ++i) {
      const int y = up ? H - 1 - i : i;
      if (rng() % 7 == 0) continue;  // a row never given
      for (int x = 0; x < W;) {
        const int n = 1 + int(rng() % 40);
        std::vector<std::uint32_t> px(static_cast<std::size_t>(n));
        for (auto& p : px) p = 0xFF000000u | (rng() & 0xFFFFFF);
        all.Add(x, y, px.data(), std::min(n, W - x));
        streamed.Add(x, y, px.data(), std::min(n, W - x));
        if (!up) sunk.Add(x, y, px.data(), std::min(n, W - x));
        x += n;
      }
    }
    const std::unique_ptr<Surface> held = sunk.Finish(), a = all.Finish(), b = streamed.Finish();
    ASSERT_EQ(a->Width(), b->Width());
    ASSERT_EQ(a->Height(), b->Height());
    for (int y = 0; y < a->Height(); ++y)
      for (int x = 0; x < a->Width(); ++x) ASSERT_EQ(a->GetPixel(x, y), b->GetPixel(x, y)) << x << "," << y;
    if (!up && toSink.Streams()) {
      ++sunkTrials;
      EXPECT_FALSE(held);
      std::vector<int> rows(static_cast<std::size_t>(a->Height()));
      std::iota(rows.begin(), rows.end(), 0);
      ASSERT_EQ(sunkRows, rows);
      for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x)
          ASSERT_EQ(sunkPixels[std::size_t(y) * std::size_t(a->Width()) + std::size_t(x)], a->GetPixel(x, y))
              << x << "," << y;
    }
    // What it holds besides the output: one row of sums.
    if (plan.Reduces()) {
      EXPECT_LE(ReadOutputBytes(inOrder), std::uint64_t(plan.width) * plan.height * 4 + std::uint64_t(plan.width) * 48 +
                                             std::uint64_t(W + H + plan.width + plan.height) * 4);
    }
  }
  EXPECT_GT(sunkTrials, 50);
}

// A picture decoded at 1/2, 1/4 or 1/8 of its size (a JPEG scaled by
// libjpeg), each pixel standing for its block of the picture, is reduced
// into the boxes of the picture's own pixels: a picture of flat blocks
// reduced from its blocks is, pixel for pixel, the picture reduced from
// all its pixels. Random parts (on and off the blocks' edges, the last
// blocks cut by the picture's edge) and sizes (boxes narrower than a block
// too), rows in order and not (then decoded rows given in two pieces).
TEST(PixelReducer, ScaledPixelsWeighByThePicturesPixelsTheyStandFor) {
  std::mt19937 rng(31);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int scale = 2 << (trial % 3), W = 1 + int(rng() % 120), H = 1 + int(rng() % 80);
    const int bw = (W + scale - 1) / scale, bh = (H + scale - 1) / scale;
    std::vector<std::uint32_t> blocks(std::size_t(bw) * std::size_t(bh));
    for (auto& b : blocks) b = 0xFF000000u | (rng() & 0xFFFFFF);
    TReadPlan plan = RandomPlan(rng, W, H);
    plan.rowsInOrder = trial % 2;
    TPixelReducer whole(W, H, plan), scaled(W, H, plan);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(W));
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) row[std::size_t(x)] = blocks[std::size_t(y / scale) * std::size_t(bw) + std::size_t(x / scale)];
      whole.Add(0, y, row.data(), W);
    }
    for (int y = 0; y < bh; ++y) {
      const std::uint32_t* b = blocks.data() + std::size_t(y) * std::size_t(bw);
      // In order, a decoded row is given whole (its picture rows may fall in two output rows).
      const int cut = plan.rowsInOrder ? bw : int(rng() % std::uint32_t(bw + 1));
      scaled.AddScaled(scale, 0, y, b, cut);
      scaled.AddScaled(scale, cut, y, b + cut, bw - cut);
    }
    ExpectSamePicture(whole, scaled);
  }
}

// An EMF of one EMR_STRETCHDIBITS: a bitmap of w x h (header at 80 with a
// palette of four: black, red, green, blue; bits after it) onto (dx, 0), dw
// x 30 of the 40 x 40 frame.
Bytes DibEmf(int bpp, std::uint32_t compression, int w, int h, const Bytes& bits, int dx, int dw) {
  TEmf m;
  TWriter r;
  r.i32(0).i32(0).i32(39).i32(39);
  r.i32(dx).i32(0).i32(0).i32(0).i32(w).i32(h);
  r.u32(80).u32(56).u32(136).u32(std::uint32_t(bits.size()));
  r.u32(0).u32(0x00CC0020).i32(dw).i32(30);
  r.u32(40).i32(w).i32(h).u16(1).u16(std::uint16_t(bpp)).u32(compression).u32(0).u32(0).u32(0).u32(4).u32(0);
  r.u32(0).u32(0xFF0000).u32(0x00FF00).u32(0x0000FF);
  r.raw(bits);
  m.raw(81, r.b);
  return m.Build();
}

void LoadBytes(TGraphic& g, const Bytes& file) {
  rtl::TMemoryStream stream;
  stream.WriteBuffer(file.data(), rtl::Int64(file.size()));
  stream.SetPosition(0);
  g.LoadFromStream(&stream);
}

// An RLE bitmap of a metafile keeps its rows, its columns and the order of
// its pixels: stretched over the frame, mirrored by a negative destination
// width, and drawn a second time the same. RLE8: rows from the bottom 1 1 2
// 2 | 3 3 3 (absolute, padded to a word) | (skip 2) 1 1. RLE4: an encoded
// run of two colours 1 2 1 2 | an odd absolute run 3 1 2 | nothing.
TEST(MetafileBitmaps, RleBitmapsKeepTheirRowsColumnsAndPixelOrder) {
  const Bytes rle8{2, 1, 2, 2, 0, 0, 0, 3, 3, 3, 3, 0, 1, 3, 0, 0, 0, 2, 2, 0, 2, 1, 0, 1};
  const Bytes rle4{4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 0, 0, 1};
  const std::uint32_t K = 0, R = 0xFF0000, G = 0x00FF00, B = 0x0000FF;
  const struct {
    int bpp, dx, dw;
    const Bytes* body;
    std::vector<std::pair<POINT, std::uint32_t>> at;
  } cases[] = {
      {8, 0, 40, &rle8, {{{5, 5}, K}, {{35, 5}, R}, {{20, 15}, B}, {{5, 25}, R}, {{35, 25}, G}, {{0, 25}, R}, {{39, 25}, G}}},
      {8, 39, -40, &rle8, {{{5, 5}, R}, {{35, 5}, K}, {{20, 15}, B}, {{5, 25}, G}, {{35, 25}, R}, {{0, 25}, G}, {{39, 25}, R}}},
      {4, 0, 40, &rle4, {{{5, 5}, K}, {{35, 5}, K}, {{5, 15}, B}, {{15, 15}, R}, {{25, 15}, G}, {{35, 15}, K},
                         {{5, 25}, R}, {{15, 25}, G}, {{25, 25}, R}, {{35, 25}, G}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("RLE" + std::to_string(c.bpp) + ", width " + std::to_string(c.dw));
    TMetafile m;
    LoadBytes(m, DibEmf(c.bpp, c.bpp == 8 ? 1 : 2, 4, 3, *c.body, c.dx, c.dw));
    for (int paint = 0; paint < 2; ++paint) {
      TBitmap b(40, 40);
      b.Canvas()->StretchDraw({0, 0, 40, 40}, &m);
      for (const auto& [p, colour] : c.at)
        EXPECT_EQ(b.GetSurface()->GetPixel(p.X, p.Y) & 0xFFFFFF, colour) << p.X << "," << p.Y << ", paint " << paint;
    }
  }
}

// A metafile assigned another's file draws that file's bitmaps, not the ones
// it decoded for its own: load, paint, assign, paint.
TEST(MetafileBitmaps, AnAssignedMetafileDrawsItsNewBitmaps) {
  const auto file = [](std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    return DibEmf(24, 0, 1, 1, Bytes{blue, green, red, 0}, 0, 40);
  };
  TMetafile shown, other;
  LoadBytes(shown, file(0, 0, 255));
  LoadBytes(other, file(255, 0, 0));
  TBitmap b(40, 40);
  b.Canvas()->StretchDraw({0, 0, 40, 40}, &shown);
  EXPECT_EQ(b.GetSurface()->GetPixel(20, 15) & 0xFFFFFF, 0xFF0000u);
  shown.Assign(&other);
  b.Canvas()->StretchDraw({0, 0, 40, 40}, &shown);
  EXPECT_EQ(b.GetSurface()->GetPixel(20, 15) & 0xFFFFFF, 0x0000FFu);
}

// What a metafile keeps of its bitmaps is let go with the paints that drew
// them: after paints at many sizes, more than a preview's memory in all, two
// records of one bitmap still share one decoding.
TEST(MetafileBitmaps, BitmapsOfEarlierPaintsAreLetGo) {
  TMetafile m;
  LoadBytes(m, RepeatedRleEmf(1024, 2));
  TBitmap view(1000, 1000);
  std::uint64_t drawn = 0;
  for (int side = 1000; drawn <= 2 * kPreviewMemoryCap; --side) {
    view.Canvas()->StretchDraw({0, 0, side, side}, &m);
    drawn += std::uint64_t(side) * side * 4;
  }
  const std::uint64_t before = WorkCounters().pixelBytes;
  view.Canvas()->StretchDraw({0, 0, 999, 1000}, &m);
  EXPECT_LE(WorkCounters().pixelBytes - before, std::uint64_t(999) * 1000 * 4);
}

// A fitted part keeps its shape, each side rounded to the nearest pixel (a
// side that falls on a half or more rounds up), within the box and never
// larger than the part.
TEST(PlanRead, AFittedPartKeepsItsShapeRoundedToTheNearestPixel) {
  const struct {
    int pw, ph, bw, bh, w, h;
  } cases[] = {
      {101, 300, 190, 190, 64, 190},  // tall: 63.97 wide
      {100, 300, 190, 190, 63, 190},  // tall: 63.33 wide
      {300, 101, 190, 190, 190, 64},  // wide
      {300, 100, 190, 190, 190, 63},
      {100, 50, 190, 190, 100, 50},   // smaller than the box: its own size
      {4000, 1, 190, 190, 190, 1},    // never thinner than a pixel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pw) + " x " + std::to_string(c.ph));
    TReadRequest request;
    request.width = c.bw;
    request.height = c.bh;
    request.fit = true;
    const TReadPlan plan = PlanRead(request, c.pw, c.ph);
    EXPECT_EQ(plan.width, c.w);
    EXPECT_EQ(plan.height, c.h);
  }
}

// A file of several scans is read within the memory its header tells it
// takes (its coefficients and libjpeg's work beside them): given exactly
// that beside what the read makes, it is read (libjpeg stops when its own
// allocations would pass what it is given), and a byte less is refused
// before anything is decoded. The work is told as it is, not as tens of
// megabytes: every sampling (and grey and CMYK), from one block to the
// widest picture a file may hold.
TEST(JpegFormat, AProgressiveReadTakesTheMemoryItsHeaderTells) {
  const struct {
    int width, height, components, h, v;
  } cases[] = {
      {8, 8, 3, 1, 1},       {65000, 64, 3, 1, 1},  {9800, 128, 3, 2, 2}, {20000, 64, 3, 2, 1},
      {20000, 128, 3, 1, 2}, {20000, 256, 3, 1, 4}, {20000, 128, 3, 4, 2}, {65000, 64, 1, 1, 1},
      {20000, 64, 4, 1, 1},  {20000, 128, 4, 2, 2}, {333, 777, 3, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " + std::to_string(c.components) +
                 " components, " + std::to_string(c.h) + " x " + std::to_string(c.v));
    const Bytes file = FlatProgressiveJpeg(c.width, c.height, c.components, 5, 0, false, c.h, c.v);
    const std::uint64_t whole = JpegWholeDecodeBytes(file.data(), file.size());
    TReadRequest request;
    request.part = {0, 0, c.width, c.height};
    const std::uint64_t output = ReadOutputBytes(PlanRead(request, c.width, c.height));
    request.memoryCap = std::size_t(whole + output);
    std::unique_ptr<Surface> read;
    try {
      read = DecodeJpeg(file.data(), file.size(), request);
    } catch (const rtl::EInvalidGraphic& e) {
      ADD_FAILURE() << rtl::StringToUtf8(e.Message());
    }
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Width(), c.width);
    request.memoryCap -= 1;
    std::string refusal;
    try {
      DecodeJpeg(file.data(), file.size(), request);
    } catch (const rtl::EInvalidGraphic& e) {
      refusal = rtl::StringToUtf8(e.Message());
    }
    EXPECT_EQ(refusal.rfind("Picture too large to preview", 0), 0u) << refusal;
    // The coefficients in whole MCUs; beside them, little.
    std::uint64_t coefficients = 0;
    for (int k = 0; k < c.components; ++k) {
      const int hk = k ? 1 : c.h, vk = k ? 1 : c.v, hm = c.components > 1 ? c.h : 1, vm = c.components > 1 ? c.v : 1;
      const std::uint64_t bw = ((std::uint64_t(c.width) * hk + hm - 1) / hm + 7) / 8,
                          bh = ((std::uint64_t(c.height) * vk + vm - 1) / vm + 7) / 8;
      coefficients += (bw + hk - 1) / hk * hk * ((bh + vk - 1) / vk * vk) * 128;
    }
    EXPECT_GE(whole, coefficients);
    EXPECT_LE(whole - coefficients, (std::uint64_t(256) << 10) + std::uint64_t(c.width) * 128);
  }
}

// An ordinary progressive JPEG (libjpeg's default script) is the same
// picture as the baseline file of the same quality, read whole and as a
// preview fitted and at natural size: grey, 4:2:0 and 4:4:4.
TEST(JpegFormat, OrdinaryProgressiveFilesReadAsTheirBaselineSelves) {
  const auto pixel = [](int x, int y) {
    return std::uint32_t(x * 255 / 719) << 16 | std::uint32_t(y * 255 / 479) << 8 | std::uint32_t((x * y / 64) & 0xFF);
  };
  for (int kind = 0; kind < 3; ++kind) {
    const int components = kind == 0 ? 1 : 3;
    const bool full = kind == 2;
    SCOPED_TRACE(kind == 0 ? "grey" : full ? "4:4:4" : "4:2:0");
    const Bytes baseline = EncodedJpeg(720, 480, false, pixel, components, full),
                progressive = EncodedJpeg(720, 480, true, pixel, components, full);
    std::unique_ptr<Surface> whole[2];
    for (int i = 0; i < 2; ++i) {
      const Bytes& f = i ? progressive : baseline;
      ASSERT_NO_THROW(whole[i] = DecodeJpeg(f.data(), f.size()));
    }
    int differing = 0;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 720; ++x) differing += whole[0]->GetPixel(x, y) != whole[1]->GetPixel(x, y);
    EXPECT_EQ(differing, 0);
    const std::string base = Temp("baseline.jpg"), prog = Temp("progressive.jpg");
    WriteFile(base, baseline);
    WriteFile(prog, progressive);
    for (bool fitted : {true, false}) {
      SCOPED_TRACE(fitted ? "fitted" : "natural size");
      TPicture a, b;
      a.LoadPreview(rtl::Utf8ToString(base), kView, kView, fitted);
      try {
        b.LoadPreview(rtl::Utf8ToString(prog), kView, kView, fitted);
      } catch (const rtl::EInvalidGraphic& e) {
        ADD_FAILURE() << rtl::StringToUtf8(e.Message());
        continue;
      }
      const Surface* pa = dynamic_cast<TPreviewImage*>(a.Graphic())->ReadPixels();
      const Surface* pb = dynamic_cast<TPreviewImage*>(b.Graphic())->ReadPixels();
      ASSERT_TRUE(pa && pb);
      // At natural size each holds the top left: the progressive file, decoded
      // whole, as much as fits its band; the baseline one's columns end in a
      // block whose right neighbour was not decoded (its chroma is not
      // smoothed into it), so the last block is left out.
      if (fitted) {
        ASSERT_EQ(pa->Width(), pb->Width());
        ASSERT_EQ(pa->Height(), pb->Height());
      }
      const int width = pa->Width() == pb->Width() ? pa->Width() : std::min(pa->Width(), pb->Width()) - 16;
      differing = 0;
      for (int y = 0; y < std::min(pa->Height(), pb->Height()); ++y)
        for (int x = 0; x < width; ++x) differing += pa->GetPixel(x, y) != pb->GetPixel(x, y);
      EXPECT_EQ(differing, 0);
    }
    fs::remove(base);
    fs::remove(prog);
  }
}

// Bottom-up TIFFs (Orientation 4) taller than one strip and than one band of
// the RGBA reader, each row's samples its index in the file: every row
// lands where the orientation puts it, read whole and read in part. Grey
// and RGB go through the scan-line reader, RGB with alpha through libtiff's
// RGBA reader band by band.
TEST(TiffFormat, BottomUpStripsLandInTheirRows) {
  constexpr int kW = 5, kH = 150;
  for (int samples : {1, 3, 4}) {
    for (int orientation : {1, 4}) {
      SCOPED_TRACE("samples " + std::to_string(samples) + ", orientation " + std::to_string(orientation));
      const Bytes file = StripTiff(kW, kH, samples, 8, orientation, [](int x, int y, int k) {
        return k == 3 ? 255 : k == 1 ? 200 - y / 2 : k == 2 ? x * 40 : y;
      });
      // The file row shown in picture row y.
      const auto fileRow = [&](int y) { return orientation == 4 ? kH - 1 - y : y; };
      const auto expected = [&](int x, int y) -> std::uint32_t {
        const std::uint32_t r = std::uint32_t(fileRow(y));
        if (samples == 1) return r << 16 | r << 8 | r;
        return r << 16 | std::uint32_t(200 - fileRow(y) / 2) << 8 | std::uint32_t(x * 40);
      };
      const std::unique_ptr<Surface> whole = DecodeTiff(file.data(), file.size(), nullptr);
      ASSERT_EQ(whole->Height(), kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(whole->GetPixel(x, y) & 0xFFFFFF, expected(x, y)) << x << "," << y;
      TReadRequest request;
      request.part = {0, 10, kW, 30};  // near the end of a bottom-up file
      const std::unique_ptr<Surface> part = DecodeTiff(file.data(), file.size(), nullptr, request);
      ASSERT_EQ(part->Height(), 20);
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(part->GetPixel(x, y) & 0xFFFFFF, expected(x, 10 + y)) << x << "," << y;
    }
  }
}

// A 24 MP progressive photo at natural size shows wherever the view is
// scrolled to (each paint reads within the memory the load had) and after
// the view is stretched, and a scroll across it decodes the file again
// only now and then.
TEST(PicturePreview, ALargeProgressivePhotoShowsEverywhereAtNaturalSize) {
  constexpr int kW = 6000, kH = 4000, kSide = 400;
  const std::string path = Temp("photo24.jpg");
  WriteFile(path, EncodedJpeg(kW, kH, true, SmoothPhotoPixel, 3, true));
  TPicture picture;
  ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), kSide, kSide, false));
  auto* preview = dynamic_cast<TPreviewImage*>(picture.Graphic());
  ASSERT_TRUE(preview);
  TBitmap view(kSide, kSide);
  const std::uint64_t decodes = WorkCounters().wholeDecodes;
  int wrong = 0, paints = 0;
  for (int top : {0, kH - kSide})
    for (int left = 0; left + kSide <= kW; left += 200, ++paints) {
      view.Canvas()->StretchDraw({-left, -top, kW - left, kH - top}, picture.Graphic());
      const std::uint32_t p = view.GetSurface()->GetPixel(kSide / 2, kSide / 2), q = SmoothPhotoPixel(left + kSide / 2, top + kSide / 2);
      for (int k = 0; k < 24; k += 8) wrong += std::abs(int((p >> k) & 0xFF) - int((q >> k) & 0xFF)) > 8;
    }
  Keep(view, "photo24-bottom-right");
  EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
  EXPECT_EQ(wrong, 0);
  // Two rows of views, each a few bands across, not a decode at every band.
  EXPECT_LE(WorkCounters().wholeDecodes - decodes, 4u) << paints << " paints";
  // The stretch button: the same picture fitted into the view.
  view.Canvas()->StretchDraw({0, 0, kSide, kSide * kH / kW}, picture.Graphic());
  EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
  const std::uint32_t p = view.GetSurface()->GetPixel(kSide / 2, kSide / 3), q = SmoothPhotoPixel(kW / 2, kH / 2);
  for (int k = 0; k < 24; k += 8) EXPECT_LE(std::abs(int((p >> k) & 0xFF) - int((q >> k) & 0xFF)), 24) << k;
  fs::remove(path);
}

// Scrolling a natural-size progressive JPEG sideways decodes the file
// again seldom (a picture whose pixels fit a band: never), and widening a
// fitted view a pixel at a time is made from the pixels as decoded while
// they hold the view's size: the file is decoded again only where a view
// needs a finer scale.
TEST(PicturePreview, ScrollingSidewaysAndWideningDecodeSeldom) {
  constexpr int kW = 6000, kH = 1000, kSide = 400;
  const std::string path = Temp("wide-progressive.jpg");
  WriteFile(path, EncodedJpeg(kW, kH, true, SmoothPhotoPixel));
  TPicture natural;
  natural.LoadPreview(rtl::Utf8ToString(path), kSide, kSide, false);
  TBitmap view(kSide, kSide);
  std::uint64_t before = WorkCounters().wholeDecodes;
  for (int left = 0; left + kSide <= kW; left += 100) view.Canvas()->StretchDraw({-left, 0, kW - left, kH}, natural.Graphic());
  EXPECT_EQ(WorkCounters().wholeDecodes - before, 0u) << "decodes while scrolling sideways";

  TPicture fitted;
  fitted.LoadPreview(rtl::Utf8ToString(path), kView, kView, true);
  before = WorkCounters().wholeDecodes;
  for (int side = kView + 1; side <= kView + 10; ++side) {
    TBitmap b(side, side);
    b.Canvas()->StretchDraw({0, 0, side, side}, fitted.Graphic());
  }
  EXPECT_LE(WorkCounters().wholeDecodes - before, 1u) << "decodes while widening by a pixel ten times";
  // On to twice the view: decoded at a quarter of its size for the load
  // (1500 x 250), again at a half (3000 x 500) once the view is taller than
  // 250 pixels, which serves the rest of the way.
  for (int side = kView + 11; side <= 2 * kView; ++side) {
    TBitmap b(side, side);
    b.Canvas()->StretchDraw({0, 0, side, side}, fitted.Graphic());
  }
  EXPECT_EQ(WorkCounters().wholeDecodes - before, 1u) << "decodes while widening by a pixel to twice the view";
  fs::remove(path);
}

// A long progressive picture (a long screenshot), more than twice what a
// band holds, at natural size: scrolling it down to its end and back up a
// view at a time reads ahead of the way it goes, from just before the view,
// decoding the file again only a few times, and shows its rows where they
// are.
TEST(PicturePreview, ScrollingALongProgressivePictureDecodesSeldom) {
  constexpr int kW = 1000, kH = 40000, kSide = 400;
  const std::string path = Temp("long-progressive.jpg");
  WriteFile(path, EncodedJpeg(kW, kH, true, SmoothPhotoPixel, 1));
  TPicture picture;
  ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), kSide, kSide, false));
  TBitmap view(kSide, kSide);
  const std::uint64_t before = WorkCounters().wholeDecodes;
  int wrong = 0;
  const auto paint = [&](int top) {
    view.Canvas()->StretchDraw({0, -top, kW, kH - top}, picture.Graphic());
    // The picture's grey steps every 17 rows: rows a margin off show off by 15.
    for (int y : {0, kSide / 2, kSide - 1}) {
      const int p = int((view.GetSurface()->GetPixel(kSide / 2, y) >> 8) & 0xFF),
                q = int((SmoothPhotoPixel(kSide / 2, top + y) >> 8) & 0xFF);
      wrong += std::abs(p - q) > 8;
    }
  };
  for (int top = 0; top + kSide <= kH; top += kSide) paint(top);
  const std::uint64_t down = WorkCounters().wholeDecodes - before;
  for (int top = kH - kSide; top >= 0; top -= kSide) paint(top);
  // Each way, the band read when the view leaves the last one lies ahead of
  // it and holds the rest of the picture.
  EXPECT_LE(down, 2u) << "decodes while scrolling down";
  EXPECT_LE(WorkCounters().wholeDecodes - before - down, 2u) << "decodes while scrolling up";
  EXPECT_EQ(wrong, 0);
  fs::remove(path);
}

// A TIFF strip below the part first read that does not decode: when the
// view is scrolled to it, the preview says why where the picture would be,
// instead of showing a black band.
TEST(PicturePreview, APaintThatCannotReadSaysWhyWhereThePictureWouldBe) {
  constexpr int kSide = 1000;
  Bytes file = StripTiff(kSide, kSide, 1, 100, 1, [](int, int, int) { return 0xC0; });
  const std::size_t counts = TiffTagValueAt(file, 279);
  const std::size_t last = std::size_t(file[counts] | file[counts + 1] << 8 | file[counts + 2] << 16) + 4 * 9;
  file[last] = 1, file[last + 1] = 0, file[last + 2] = 0, file[last + 3] = 0;  // the last strip holds one byte
  const std::string path = Temp("bad-strip.tif");
  WriteFile(path, file);
  TPicture picture;
  ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), kView, kView, false));
  auto* preview = dynamic_cast<TPreviewImage*>(picture.Graphic());
  TBitmap view(kView, kView);
  view.Canvas()->StretchDraw({0, 0, kSide, kSide}, picture.Graphic());
  EXPECT_EQ(view.GetSurface()->GetPixel(kView / 2, kView / 2) & 0xFFFFFF, 0xC0C0C0u);
  view.Canvas()->StretchDraw({0, kView - kSide, kSide, kView}, picture.Graphic());  // scrolled to the bottom
  Keep(view, "bad-strip-bottom");
  EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()).rfind("Invalid TIFF file", 0), 0u) << rtl::StringToUtf8(preview->Refusal());
  int dark = 0, black = 0;
  for (int y = 0; y < kView; ++y)
    for (int x = 0; x < kView; ++x) {
      const std::uint32_t p = view.GetSurface()->GetPixel(x, y) & 0xFFFFFF;
      dark += p != 0xFFFFFF && p != 0xC0C0C0;
      black += p == 0;
    }
  EXPECT_GT(dark, 0) << "the reason is written";
  EXPECT_LT(black, kView * kView / 4) << "not a black band";
  fs::remove(path);
}

// Bytes this process has read from files so far.
std::uint64_t PreviewBytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A file too large for a preview is refused before it is read; a chunk that
// claims more than the file holds is refused before it is allocated.
TEST(PicturePreview, TooLargeIsToldBeforeReadingOrAllocating) {
  const std::string path = Temp("huge.bmp");
  WriteFile(path, BmpHeader(10000, 10000));
  fs::resize_file(path, 300u << 20);  // sparse: no disk taken
  const std::uint64_t read = PreviewBytesReadSoFar();
  const TShown shown = Preview(path, true);
  EXPECT_EQ(shown.error.rfind("Picture too large to preview", 0), 0u) << shown.error;
  EXPECT_LT(PreviewBytesReadSoFar() - read, std::uint64_t(1) << 20);
  fs::remove(path);

  const std::string png = Temp("huge-text.png"), ico = Temp("huge-text.ico");
  WriteFile(png, PngWithHugeTextChunk());
  WriteFile(ico, Ico({{PngWithHugeTextChunk(), {0, 0}}}));
  const bool measured = test::ResetPeak();
  const long resident = test::StatusKb("VmRSS");
  for (const std::string& file : {png, ico}) {
    for (bool fitted : {true, false}) EXPECT_EQ(Preview(file, fitted).error, "Corrupt PNG image");
    TPicture whole;
    EXPECT_THROW(whole.LoadFromFile(rtl::Utf8ToString(file)), rtl::EInvalidGraphic);
  }
  if (measured) {
    EXPECT_LT(test::StatusKb("VmHWM") - resident, 64 * 1024) << "kilobytes more at the peak";
  }
  fs::remove(png);
  fs::remove(ico);
}

// The whole-picture path (how skins are loaded) keeps within a preview's
// memory too: small files of large pictures are refused or read within it.
TEST(PicturePreview, WholePicturesKeepThePreviewsMemory) {
  const struct {
    const char* what;
    const char* ext;
    Bytes file;
  } cases[] = {
      {"GIF of 8192 x 5000", "gif", GifFrame(8192, 5000, 0, 0, 8192, 5000, false, [](int, int) { return 1; })},
      {"ICO of 8 PNG entries of 8192 x 8192 zero rows", "ico", IcoOfPngs(8192, 8)},
      {"progressive 4:4:4 JPEG of 8192 x 8192 cut after its DC scan", "jpg", FlatProgressiveJpeg(8192, 8192, 3, 0, 0, true)},
      {"grey PNG of 16384 x 4096 zero rows", "png", ZeroPng(16384, 4096, 0)},
      {"baseline JPEG of 8192 x 8192", "jpg", FlatJpeg(8192, 8192, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp(std::string("whole.") + c.ext);
    WriteFile(path, c.file);
    const bool measured = test::ResetPeak();
    const long resident = test::StatusKb("VmRSS");
    {
      TPicture picture;
      try {
        picture.LoadFromFile(rtl::Utf8ToString(path));
        TBitmap view(kView, kView);
        view.Canvas()->StretchDraw({0, 0, kView, kView}, picture.Graphic());
      } catch (const rtl::EInvalidGraphic&) {
      }
    }
    if (measured) {
      EXPECT_LE(test::StatusKb("VmHWM") - resident, long(kPreviewMemoryCap >> 10)) << "kilobytes more at the peak";
    }
    fs::remove(path);
  }
}

// A valid picture the whole-picture path (TPicture::LoadFromFile, how skins
// are loaded) refuses for its size is told as too large, never as not
// valid; damaged files are still told as damaged, and ordinary ones load.
TEST(PicturePreview, PicturesTooLargeToReadWholeAreToldSo) {
  constexpr const char* kTooLarge = "Picture too large to read whole";
  const struct {
    const char* what;
    const char* ext;
    Bytes file;
    const char* refusal;  // null: loaded
  } cases[] = {
      {"RLE8 BMP of 13800 x 13800 (a map)", "bmp", RleBmp(13800, 13800, 8, MapIndex), kTooLarge},
      {"RLE4 BMP of 7000 x 5000 (a map)", "bmp", RleBmp(7000, 5000, 4, MapIndex), kTooLarge},
      {"1-bit BMP of 8192 x 4608", "bmp",
       [] {
         TWriter f;
         const std::uint32_t stride = 8192 / 8, bits = stride * 4608;
         f.u8('B').u8('M').u32(62 + bits).u32(0).u32(62);
         f.u32(40).i32(8192).i32(4608).u16(1).u16(1).u32(0).u32(bits).u32(0).u32(0).u32(2).u32(0);
         f.u32(0).u32(0xFFFFFF);
         f.b.resize(f.b.size() + bits, 0x55);
         return f.b;
       }(),
       kTooLarge},
      {"grey progressive JPEG of 8192 x 8192", "jpg", FlatProgressiveJpeg(8192, 8192, 1, 5, 0, false), kTooLarge},
      {"grey PNG of 16384 x 4096", "png", ZeroPng(16384, 4096, 0), kTooLarge},
      {"grey PNG of 20000 x 16", "png", ZeroPng(20000, 16, 0), kTooLarge},
      {"GIF whose screen is 8192 x 5000", "gif", GifFrame(8192, 5000, 0, 0, 1, 1, false, [](int, int) { return 1; }),
       kTooLarge},
      {"grey TIFF of 8192 x 8192 deflated in one strip", "tif", DeflatedZeroTiff(8192, 8192), kTooLarge},
      {"ICO of one 1-bit DIB entry of 8192 x 8192", "ico", IcoOfOneBitDib(8192), kTooLarge},
      // Many scans of a picture a quarter of the largest: little work.
      {"grey progressive JPEG of 4096 x 4096 in 64 scans", "jpg", FlatProgressiveJpeg(4096, 4096, 1, 63, 0, false),
       nullptr},
      // Neighbours: ordinary and damaged files of sizes read whole.
      {"RLE8 BMP of 640 x 480 (a drawing)", "bmp", RleBmp(640, 480, 8, MapIndex), nullptr},
      {"RLE4 BMP of 640 x 480 (a drawing)", "bmp", RleBmp(640, 480, 4, MapIndex), nullptr},
      {"RLE8 BMP of 640 x 480 cut in half", "bmp",
       [] {
         const Bytes b = RleBmp(640, 480, 8, MapIndex);
         return CutTo(b, b.size() / 2);
       }(),
       "Bitmap image is not valid"},
      {"BMP of 65535 x 2 without its pixels", "bmp", BmpHeader(65535, 2), nullptr /* see below */},
      {"PNG of 1000 x 1000 without its last tenth", "png",
       [] {
         const Bytes b = RgbPng(1000, 1000, false, [](int x, int y) { return std::uint32_t(x * 7 ^ y * 13) & 0xFFFFFF; });
         return CutTo(b, b.size() * 9 / 10);
       }(),
       "Corrupt PNG image"},
      {"grey progressive JPEG of 8192 x 8192 in 64 scans", "jpg", FlatProgressiveJpeg(8192, 8192, 1, 63, 0, false),
       kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp(std::string("whole.") + c.ext);
    WriteFile(path, c.file);
    std::string error;
    TPicture picture;
    try {
      picture.LoadFromFile(rtl::Utf8ToString(path));
    } catch (const rtl::EInvalidGraphic& e) {
      error = rtl::StringToUtf8(e.Message());
    }
    fs::remove(path);
    if (std::string(c.what) == "BMP of 65535 x 2 without its pixels") {
      // Larger than a picture read whole may be, and damaged: refused, either way.
      EXPECT_NE(error, "");
      continue;
    }
    if (c.refusal) {
      EXPECT_EQ(error.rfind(c.refusal, 0), 0u) << error;
    } else {
      EXPECT_EQ(error, "");
      EXPECT_GT(picture.Width(), 0);
    }
  }
}

// Pictures a view is moved over, and how: kDrag at natural size in 400 x
// 400, down to the bottom 500 pixels at a time and back up; kScroll at
// natural size in the dialog's 190 x 190, ten paints 100 pixels apart down;
// kWiden fitted into 190 x 190, then widened a pixel at a time to 200.
enum TMove { kDrag, kScroll, kWiden };

std::uint32_t RowsPixel(int x, int y) { return std::uint32_t(y % 251) << 16 | std::uint32_t(x % 241) << 8 | 0x40u; }
std::uint32_t GreyPixel(int x, int y) {
  const std::uint32_t v = std::uint32_t(x + 3 * y) & 0xFF;
  return v << 16 | v << 8 | v;
}
int GifIndex(int x, int y) { return (x / 3 + y / 5) % 4; }
std::uint32_t GifPixel(int x, int y) {
  static const std::uint32_t kColours[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  return kColours[GifIndex(x, y)];
}

// A view moved over a picture reads only what it has not read: dragged down
// a tall picture decoded from its top (a plain PNG, a TIFF of one strip or
// of many, a GIF) it goes on from the row where the last read stopped, and
// back up it starts from the top again only every many views; a progressive
// photo is scrolled down decoding it again only every few views, or is
// refused at once when its decoding leaves too little for that; a fitted
// photo widened within the resolution it was decoded at is made from those
// pixels. Counted in rows decoded and whole decodes (not timed), and every
// paint shows the picture's own pixels where they are.
TEST(PicturePreview, AViewMovedReadsOnlyWhatItHasNotRead) {
  constexpr int kW = 400, kH = 20000;
  const struct {
    const char* what;
    const char* ext;
    Bytes file;
    TMove move;
    std::uint32_t (*pixel)(int, int);  // the picture's pixels (0xRRGGBB), where they are known exactly
    // Rows decoded at most, in picture heights (a drag: and a view's more):
    // the load and the way down (fitted: the widening), the way up.
    double rowsDown, rowsUp;
    std::uint64_t wholeDecodes;        // at most, after the load
  } cases[] = {
      {"PNG of 400 x 20000", "png", RgbPng(kW, kH, false, RowsPixel), kDrag, RowsPixel, 1.0, 1.0, 0},
      {"grey TIFF of 400 x 20000 deflated in one strip", "tif", DeflatedGreyTiff(kW, kH, GreyPixel), kDrag,
       GreyPixel, 1.0, 1.0, 0},
      {"grey TIFF of 400 x 20000 in strips of 64 rows", "tif",
       StripTiff(kW, kH, 1, 64, 1, [](int x, int y, int) { return int(GreyPixel(x, y) & 0xFF); }), kDrag, GreyPixel,
       1.0, 1.0, 0},
      {"GIF of 400 x 20000", "gif", GifFrame(kW, kH, 0, 0, kW, kH, false, GifIndex), kDrag, GifPixel, 1.0, 1.0, 0},
      {"progressive 4:4:4 JPEG of 6400 x 6400 in 5.4 MB", "jpg",
       JpegPaddedTo(FlatProgressiveJpeg(6400, 6400, 3, 5, 0, false), 5'400'000), kScroll, nullptr, 1.0, 0, 1},
      {"progressive 4:4:4 JPEG of 6000 x 4000, fitted", "jpg", EncodedJpeg(6000, 4000, true, SmoothPhotoPixel, 3, true),
       kWiden, nullptr, 0.13, 0, 0},
      {"baseline JPEG of 4000 x 3000, fitted", "jpg", EncodedJpeg(4000, 3000, false, SmoothPhotoPixel), kWiden, nullptr,
       0.13, 0, 0},
      // Neighbours: a progressive photo that leaves a band of many views, a
      // BMP read where it is.
      {"progressive 4:4:4 JPEG of 6000 x 6000 in 5.4 MB", "jpg",
       JpegPaddedTo(FlatProgressiveJpeg(6000, 6000, 3, 5, 0, false), 5'400'000), kScroll, nullptr, 1.0, 0, 0},
      {"24-bit BMP of 400 x 20000", "bmp",
       [] {
         TWriter f;
         const std::uint32_t stride = kW * 3;
         f.u8('B').u8('M').u32(54 + stride * kH).u32(0).u32(54);
         f.u32(40).i32(kW).i32(-kH).u16(1).u16(24).u32(0).u32(stride * kH).u32(0).u32(0).u32(0).u32(0);
         f.b.resize(54 + std::size_t(stride) * kH);
         for (int y = 0; y < kH; ++y)
           for (int x = 0; x < kW; ++x) {
             const std::uint32_t p = RowsPixel(x, y);
             std::uint8_t* q = f.b.data() + 54 + std::size_t(y) * stride + 3 * std::size_t(x);
             q[0] = std::uint8_t(p), q[1] = std::uint8_t(p >> 8), q[2] = std::uint8_t(p >> 16);
           }
         return f.b;
       }(),
       kDrag, RowsPixel, 0, 0, 0},
      // A PNG fitted is read at each size it is painted at: a read made for
      // another size is not the picture's own boxes at this one.
      {"PNG of 3000 x 2000, fitted", "png", RgbPng(3000, 2000, false, RowsPixel), kWiden, nullptr, 11.0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp(std::string("moved.") + c.ext);
    WriteFile(path, c.file);
    const std::uint64_t rows = WorkCounters().rowsDecoded;
    TPicture picture;
    const int side = c.move == kDrag ? 400 : kView;
    try {
      picture.LoadPreview(rtl::Utf8ToString(path), side, side, c.move == kWiden);
    } catch (const rtl::EInvalidGraphic& e) {
      // Refused at once: no work done, no picture to move over.
      EXPECT_EQ(rtl::StringToUtf8(e.Message()).rfind("Picture too large to preview", 0), 0u);
      fs::remove(path);
      continue;
    }
    auto* preview = dynamic_cast<TPreviewImage*>(picture.Graphic());
    ASSERT_TRUE(preview);
    const int w = picture.Width(), h = picture.Height();
    const std::uint64_t loaded = WorkCounters().wholeDecodes;
    int wrong = 0;
    std::uint64_t down = 0;
    if (c.move == kWiden) {
      for (int more = 0; more <= 10; ++more) {
        TBitmap view(side + more, side + more);
        view.Canvas()->StretchDraw({0, 0, side + more, side + more}, picture.Graphic());
        if (more == 10) Keep(view, "moved-" + std::to_string(&c - cases) + "-widened");
      }
      down = WorkCounters().rowsDecoded - rows;
    } else {
      std::vector<int> tops;
      for (int top = 0; top < h - side; top += c.move == kDrag ? 500 : 100) tops.push_back(top);
      if (c.move == kScroll) tops.resize(std::min<std::size_t>(tops.size(), 10));
      else tops.push_back(h - side);
      const std::size_t way = tops.size();
      if (c.move == kDrag)
        for (std::size_t i = way; i-- > 0;) tops.push_back(tops[i]);
      TBitmap view(side, side);
      for (std::size_t i = 0; i < tops.size(); ++i) {
        if (i == way) down = WorkCounters().rowsDecoded - rows;
        const int top = tops[i];
        view.Canvas()->StretchDraw({0, -top, w, h - top}, picture.Graphic());
        if (i + 1 == way) Keep(view, "moved-" + std::to_string(&c - cases) + "-bottom");
        if (i + 1 == tops.size() && i >= way) Keep(view, "moved-" + std::to_string(&c - cases) + "-top-again");
        if (c.pixel)
          for (int y : {0, side / 2, side - 1})
            wrong += (view.GetSurface()->GetPixel(side / 3, y) & 0xFFFFFF) != c.pixel(side / 3, top + y);
      }
      if (tops.size() == way) down = WorkCounters().rowsDecoded - rows;
    }
    const std::uint64_t up = WorkCounters().rowsDecoded - rows - down;
    EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
    EXPECT_EQ(wrong, 0);
    const std::uint64_t view = c.move == kDrag ? 400 : 0;
    EXPECT_LE(down, std::uint64_t(c.rowsDown * h) + view) << "rows decoded by the load and on the way down";
    EXPECT_LE(up, std::uint64_t(c.rowsUp * h) + view) << "rows decoded on the way up";
    EXPECT_LE(WorkCounters().wholeDecodes - loaded, c.wholeDecodes) << "whole decodes after the load";
    fs::remove(path);
  }
}

// A wide picture decoded from its top (a plain PNG, a GIF, a TIFF of one
// strip) panned across at natural size: every read decodes each row down to
// its band's bottom across the whole width whatever part it keeps, so a read
// after a move sideways keeps as much of that width as a band holds: the pan
// decodes the picture again once, not at every view, and shows its own
// pixels where they are.
TEST(PicturePreview, AWidePictureDecodedFromItsTopIsPannedAcrossInAFewReads) {
  constexpr int kW = 20000, kH = 400;
  const struct {
    const char* what;
    const char* ext;
    Bytes file;
    std::uint32_t (*pixel)(int, int);
  } cases[] = {
      {"PNG", "png", RgbPng(kW, kH, false, RowsPixel), RowsPixel},
      {"GIF", "gif", GifFrame(kW, kH, 0, 0, kW, kH, false, GifIndex), GifPixel},
      {"TIFF of one strip", "tif", DeflatedGreyTiff(kW, kH, GreyPixel), GreyPixel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp(std::string("wide.") + c.ext);
    WriteFile(path, c.file);
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), kView, kView, false));
    const std::uint64_t rows = WorkCounters().rowsDecoded;
    TBitmap view(kView, kView);
    int wrong = 0;
    for (int left = 0; left + kView <= kW; left += 300) {
      view.Canvas()->StretchDraw({-left, 0, kW - left, kH}, picture.Graphic());
      for (int x : {0, kView / 2, kView - 1})
        wrong += (view.GetSurface()->GetPixel(x, kView / 2) & 0xFFFFFF) != c.pixel(left + x, kView / 2);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal()), "");
    EXPECT_LE(WorkCounters().rowsDecoded - rows, std::uint64_t(kH)) << "rows decoded panning across";
    fs::remove(path);
  }
}

// A view walked at random over pictures read from their top (a plain PNG,
// a GIF, TIFFs of one strip, of many, and stored bottom first) at natural
// size, down, up and across by up to a few views at a time: every paint
// shows, pixel for pixel, the picture as decoded whole, whichever of the
// reader's ways it was read (on from where it stopped with rows taken from
// the pixels held, from its top again, from a strip's start).
TEST(PicturePreview, AViewWalkedAtRandomShowsThePicturesOwnPixels) {
  constexpr int kW = 1500, kH = 3000, kSide = 100;
  const auto rgb = [](int x, int y) { return std::uint32_t(y * 7 % 256) << 16 | std::uint32_t(x % 256) << 8 | std::uint32_t((x + y) / 3 % 256); };
  const auto grey = [](int x, int y, int) { return (x * 3 + y * 5) % 256; };
  const struct {
    const char* what;
    const char* ext;
    Bytes file;
  } cases[] = {
      {"PNG", "png", RgbPng(kW, kH, false, rgb)},
      {"GIF", "gif", GifFrame(kW, kH, 0, 0, kW, kH, false, [](int x, int y) { return (x / 2 + y / 3) % 4; })},
      {"TIFF of one strip", "tif", DeflatedGreyTiff(kW, kH, [&](int x, int y) { return grey(x, y, 0); })},
      {"TIFF of strips of 40 rows", "tif", StripTiff(kW, kH, 1, 40, 1, grey)},
      {"TIFF of strips of 40 rows stored bottom first", "tif", StripTiff(kW, kH, 3, 40, 4, grey)},
  };
  std::mt19937 rng(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp(std::string("walked.") + c.ext);
    WriteFile(path, c.file);
    bool alpha = false;
    int key = -1;
    const std::unique_ptr<Surface> whole = std::string(c.ext) == "png"   ? DecodePng(c.file.data(), c.file.size(), &alpha)
                                           : std::string(c.ext) == "gif" ? DecodeGif(c.file.data(), c.file.size(), &key)
                                                                         : DecodeTiff(c.file.data(), c.file.size(), &alpha);
    TPicture picture;
    ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), kSide, kSide, false));
    TBitmap view(kSide, kSide);
    int left = 0, top = 0, wrong = 0;
    for (int paint = 0; paint < 80; ++paint) {
      const int way = int(rng() % 10);
      if (way < 5) top += int(rng() % 400);                 // on down
      else if (way < 7) top -= int(rng() % 1200);           // back up
      else if (way < 9) left += int(rng() % 700) - 350;     // across
      else top += int(rng() % 1500), left += int(rng() % 200) - 100;
      left = std::clamp(left, 0, kW - kSide);
      top = std::clamp(top, 0, kH - kSide);
      view.Canvas()->StretchDraw({-left, -top, kW - left, kH - top}, picture.Graphic());
      for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
          wrong += (view.GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (whole->GetPixel(left + x, top + y) & 0xFFFFFF);
      ASSERT_EQ(wrong, 0) << "paint " << paint << " at " << left << "," << top;
    }
    fs::remove(path);
  }
}

// RLE bodies of every kind of record (runs of one index and of two nibbles,
// absolute runs odd and even, moves, rows ended early, runs past the right
// edge, moves past the top, a bitmap ended early, bodies cut short), made
// at random: read for a part at its own size, or reduced, an RLE BMP gives
// the pixels the whole reader gives, and a body one reader refuses the
// other refuses too.
TEST(BmpFormat, RleBodiesReadInPartAreTheWholePicture) {
  std::mt19937 rng(90);
  const auto pick = [&](int n) { return int(rng() % std::uint32_t(n)); };
  int refused = 0, read = 0;
  for (int file = 0; file < 400; ++file) {
    SCOPED_TRACE(file);
    const int bpp = file % 2 ? 4 : 8, w = 1 + pick(40), h = 1 + pick(30);
    TWriter body;
    for (int records = pick(120); records > 0; --records) {
      switch (pick(10)) {
        case 0: body.u8(0).u8(0); break;  // end of row
        case 1: body.u8(0).u8(2).u8(unsigned(pick(8))).u8(unsigned(pick(4))); break;  // move
        case 2:
        case 3: {  // absolute
          const int n = 3 + pick(30), bytes = bpp == 8 ? n : (n + 1) / 2;
          body.u8(0).u8(unsigned(n));
          for (int k = 0; k < bytes; ++k) body.u8(unsigned(pick(256)));
          if (bytes % 2) body.u8(0);
          break;
        }
        default: body.u8(unsigned(1 + pick(bpp == 8 ? 60 : 255))).u8(unsigned(pick(256)));  // a run
      }
    }
    if (pick(4)) body.u8(0).u8(1);
    if (!pick(8)) body.b.resize(body.b.size() - std::min<std::size_t>(body.b.size(), std::size_t(1 + pick(3))));
    TWriter f;
    const std::uint32_t colours = 1u << bpp, off = 14 + 40 + colours * 4;
    f.u8('B').u8('M').u32(off + std::uint32_t(body.b.size())).u32(0).u32(off);
    f.u32(40).i32(w).i32(h).u16(1).u16(std::uint16_t(bpp)).u32(bpp == 8 ? 1 : 2).u32(std::uint32_t(body.b.size()));
    f.u32(0).u32(0).u32(colours).u32(0);
    for (std::uint32_t k = 0; k < colours; ++k) f.u32(rng() & 0xFFFFFF);
    f.raw(body.b);
    const Bytes& b = f.b;
    TBitmap whole;
    bool wholeRead = true;
    try {
      ReadBmp(b.data(), b.size(), whole);
    } catch (const rtl::EInvalidGraphic&) {
      wholeRead = false;
    }
    refused += !wholeRead;
    read += wholeRead;
    TReadRequest all, part, reduced;
    part.part = {pick(w), pick(h), w, h};
    part.memoryCap = kPreviewMemoryCap;
    reduced.part = part.part;
    reduced.width = 1 + pick(std::max(1, part.part.Width()));
    reduced.height = 1 + pick(std::max(1, part.part.Height()));
    reduced.memoryCap = kPreviewMemoryCap;
    for (const TReadRequest* request : {&all, &part, &reduced}) {
      std::unique_ptr<Surface> s;
      try {
        s = DecodeBmp(b.data(), b.size(), *request);
      } catch (const rtl::EInvalidGraphic&) {
      }
      ASSERT_EQ(bool(s), wholeRead);
      if (!s) continue;
      const std::unique_ptr<Surface> expected = ReduceSurface(*whole.GetSurface(), *request);
      ASSERT_EQ(s->Width(), expected->Width());
      ASSERT_EQ(s->Height(), expected->Height());
      int differing = 0;
      for (int y = 0; y < s->Height(); ++y)
        for (int x = 0; x < s->Width(); ++x)
          differing += (s->GetPixel(x, y) & 0xFFFFFF) != (expected->GetPixel(x, y) & 0xFFFFFF);
      EXPECT_EQ(differing, 0) << (request == &all ? "whole" : request == &part ? "part" : "reduced");
    }
    // Reduced for a sink, which takes the rows top down: the same pixels,
    // and a body refused before any row is sent.
    std::vector<std::vector<std::uint32_t>> sent;
    const TRowSink sink = [&](int row, const std::uint32_t* px, int width) {
      EXPECT_EQ(row, int(sent.size()));
      sent.emplace_back(px, px + width);
    };
    TReadRequest streamed = reduced;
    streamed.sink = &sink;
    std::unique_ptr<Surface> held;
    try {
      held = DecodeBmp(b.data(), b.size(), streamed);
    } catch (const rtl::EInvalidGraphic&) {
      EXPECT_FALSE(wholeRead);
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_TRUE(wholeRead);
    if (held) continue;  // not reduced: made whole
    const std::unique_ptr<Surface> expected = ReduceSurface(*whole.GetSurface(), reduced);
    ASSERT_EQ(int(sent.size()), expected->Height());
    int differing = 0;
    for (int y = 0; y < expected->Height(); ++y)
      for (int x = 0; x < expected->Width(); ++x)
        differing += (sent[std::size_t(y)][std::size_t(x)] & 0xFFFFFF) != (expected->GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0) << "reduced for a sink";
  }
  // Both kinds of body were made.
  EXPECT_GT(refused, 20);
  EXPECT_GT(read, 200);
}

}  // namespace
}  // namespace gdi
