// Small pictures that cost much to show: each case is opened the way the
// open-picture dialog opens a file and drawn once into a preview of 190 x
// 190, fitted into it (`_fit`) or at its natural size with the preview
// showing its top-left part (`_nat`). Metafiles (the first cases) are read
// from a stream, which plays them once, and drawn fitted. One iteration per
// case, so that a slow build still finishes; run one case per process to
// read its peak memory, as bench/gdi/compare-pictures does for two builds
// side by side.
//
//   glyphs:   2.3 KB EMF, one font 2000 units high, one text of 1,024 characters
//   faces:    244 KB EMF selecting 600 fonts 2001..2600 units high, a text in each
//   polyline: 39 KB EMF, one polyline of 10,000 points across +-32,000 in a 64 x 64
//             frame, with a one-pixel pen and with one 2,000 units wide
//   shapes:   24-39 KB EMF, 1,000 ellipses, pies or round rectangles of +-2,000,000
//   handles:  896 KB WMF declaring 65,535 handles and making them all
//   tiff:     191 KB TIFF, 8192 x 8192 white RGB deflated in one strip (made with
//             ffmpeg; skipped without it)
//   jpeg_dc:  410 KB progressive 4:4:4 JPEG of 8192 x 8192 cut after its DC scan
//   jpeg_scans: 141 KB grey progressive JPEG of 8192 x 8192 in 100 scans
//   ico_png:  ICO of 8 PNG entries of 8192 x 8192 grey zero rows
//   png_grey: grey PNG of 16384 x 4096 zero rows
//   gif_screen: GIF whose logical screen is 8192 x 8192 and whose frame is 1 x 1
//   gif_lzw:  GIF of one 8192 x 8192 frame of one colour, its end cut off
//   gif_interlaced: interlaced GIF frame of 32768 x 2048, its end cut off
//   emf_rle, wmf_rle: 3.5 KB EMF and 4.3 KB WMF of StretchDIBits records of an
//             RLE bitmap of 8192 x 8192 with an empty body
//   arcs:     EMF of 20,000 arcs whose box is +-2^31
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/JpegFixtures.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace {

using namespace gdi;
using namespace gdi::fixtures;

Bytes Glyphs() { return BigTextEmf(2000, 1024); }
Bytes Faces() { return FontSizesEmf(600, 100); }
Bytes ThinPolyline() { return PolylineEmf(10000, 0); }
Bytes WidePolyline() { return PolylineEmf(10000, 2000); }
Bytes Ellipses() { return HugeShapesEmf(42, 1000); }
Bytes Pies() { return HugeShapesEmf(47, 1000); }
Bytes RoundRects() { return HugeShapesEmf(44, 1000); }
Bytes Handles() { return ObjectTableWmf(65535, 0); }
Bytes EmfRle() { return EmptyRleEmf(8192, 26); }
Bytes WmfRle() { return EmptyRleWmf(8192, 55); }
Bytes Arcs() { return HugeArcsEmf(45, 20000); }
Bytes JpegDc() { return FlatProgressiveJpeg(8192, 8192, 3, 0, 0, true); }
Bytes JpegScans() { return FlatProgressiveJpeg(8192, 8192, 1, 63, 36, false); }
Bytes IcoPng() {
  const Bytes png = ZeroPng(8192, 8192, 0);
  std::vector<std::pair<Bytes, std::pair<int, int>>> entries(8, {png, {0, 0}});
  return Ico(entries);
}
Bytes PngGrey() { return ZeroPng(16384, 4096, 0); }
Bytes GifScreen() { return GifFrame(8192, 8192, 0, 0, 1, 1, false, [](int, int) { return 1; }); }
Bytes GifLzw() { return GifFrame(8192, 8192, 0, 0, 8192, 8192, false, [](int, int) { return 0; }, 16); }
Bytes GifInterlaced() {
  return GifFrame(32768, 2048, 0, 0, 32768, 2048, true, [](int x, int) { return x % 3; }, 16);
}

// The file named by TVL_PICTURE_BENCH_TIFF (compare-pictures makes it
// beforehand), else one made here, whose ffmpeg then counts in the peak
// memory of this process.
Bytes Tiff() {
  std::string path;
  if (const char* given = std::getenv("TVL_PICTURE_BENCH_TIFF")) path = given;
  else {
    path = "/tmp/tvl_picture_bench_" + std::to_string(::getpid()) + ".tif";
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y -f lavfi -i color=white:size=8192x8192 -frames:v 1 "
                            "-pix_fmt rgb24 -compression_algo deflate " + path;
    if (std::system(cmd.c_str()) != 0) return {};
  }
  std::ifstream in(path, std::ios::binary);
  Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!std::getenv("TVL_PICTURE_BENCH_TIFF")) std::remove(path.c_str());
  return b;
}

void Open(benchmark::State& st, const Bytes& file, TGraphic& picture) {
  if (file.empty()) {
    st.SkipWithError("no fixture (ffmpeg missing?)");
    return;
  }
  for (auto _ : st) {
    rtl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), rtl::Int64(file.size()));
    stream.SetPosition(0);
    picture.LoadFromStream(&stream);
    TBitmap preview(190, 190);
    preview.Canvas()->StretchDraw({0, 0, 190, 190}, &picture);
  }
  st.counters["file_KB"] = double(file.size()) / 1024;
}

// The way the dialog reads a file for its preview, then one paint of the
// preview: the picture fitted into 190 x 190, or at its natural size of
// which the 190 x 190 preview shows the top-left part. A picture refused
// counts as opened: what matters is what it cost.
void Preview(benchmark::State& st, const Bytes& file, const char* ext, bool fitted) {
  if (file.empty()) {
    st.SkipWithError("no fixture (ffmpeg missing?)");
    return;
  }
  const std::string path = "/tmp/tvl_picture_bench_" + std::to_string(::getpid()) + "." + ext;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  bool refused = false;
  for (auto _ : st) {
    TPicture picture;
    try {
      picture.LoadPreview(rtl::Utf8ToString(path), 190, 190, fitted);
    } catch (const rtl::EInvalidGraphic&) {
      refused = true;
      continue;
    }
    TBitmap preview(190, 190);
    const rtl::TRect r = fitted ? rtl::TRect{0, 0, 190, 190} : rtl::TRect{0, 0, picture.Width(), picture.Height()};
    preview.Canvas()->StretchDraw(r, picture.Graphic());
  }
  std::remove(path.c_str());
  st.counters["file_KB"] = double(file.size()) / 1024;
  st.counters["refused"] = refused;
}

template <Bytes (*Make)()>
void BM_Metafile(benchmark::State& st) {
  const Bytes file = Make();
  TMetafile m;
  Open(st, file, m);
}

void BM_Tiff(benchmark::State& st) {
  const Bytes file = Tiff();
  TTIFFImage t;
  Open(st, file, t);
}

#define CASE(name, fn) BENCHMARK(BM_Metafile<fn>)->Name(name)->Iterations(1)->Unit(benchmark::kMillisecond)
CASE("glyphs", Glyphs);
CASE("faces", Faces);
CASE("polyline_thin", ThinPolyline);
CASE("polyline_wide", WidePolyline);
CASE("ellipses", Ellipses);
CASE("pies", Pies);
CASE("roundrects", RoundRects);
CASE("handles", Handles);
BENCHMARK(BM_Tiff)->Name("tiff")->Iterations(1)->Unit(benchmark::kMillisecond);

// The file name's extension picks the reader, as in the dialog.
const char* ExtensionOf(const Bytes& b) {
  if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return "jpg";
  if (b.size() >= 4 && b[0] == 0x89 && b[1] == 'P') return "png";
  if (b.size() >= 3 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') return "gif";
  if (b.size() >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0) return "ico";
  if (b.size() >= 2 && b[0] == 'I' && b[1] == 'I') return "tif";
  if (b.size() >= 4 && b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 0) return "emf";
  return "wmf";
}

template <Bytes (*Make)(), bool Fitted>
void BM_Preview(benchmark::State& st) {
  const Bytes file = Make();
  Preview(st, file, ExtensionOf(file), Fitted);
}
Bytes TiffFile() { return Tiff(); }

#define PREVIEW(name, fn)                                                                            \
  BENCHMARK(BM_Preview<fn, true>)->Name(name "_fit")->Iterations(1)->Unit(benchmark::kMillisecond); \
  BENCHMARK(BM_Preview<fn, false>)->Name(name "_nat")->Iterations(1)->Unit(benchmark::kMillisecond)
PREVIEW("jpeg_dc", JpegDc);
PREVIEW("jpeg_scans", JpegScans);
PREVIEW("ico_png", IcoPng);
PREVIEW("png_grey", PngGrey);
PREVIEW("gif_screen", GifScreen);
PREVIEW("gif_lzw", GifLzw);
PREVIEW("gif_interlaced", GifInterlaced);
PREVIEW("emf_rle", EmfRle);
PREVIEW("wmf_rle", WmfRle);
PREVIEW("arcs", Arcs);
PREVIEW("tiff_strip", TiffFile);

// ---- Ordinary large pictures and small files of large ones, as previews ----
// Each file is made once into TVL_PICTURE_BENCH_DIR (compare-pictures makes
// them all before it measures; with TVL_PICTURE_BENCH_MAKE set a case only
// makes its file), so that neither making it nor holding it counts. Modes:
// `_fit` fitted into 190 x 190 (`_fit400`: into 400 x 400), `_nat` at
// natural size in 190 x 190, `_scroll` at natural size in 400 x 400 dragged
// down 40 steps of 100 pixels.
//
//   emf_rle4:   EMF of 2,500 StretchDIBits of one 1024 x 1024 RLE4 bitmap
//   jpeg_6000:  6000 x 4000 progressive 4:2:0 JPEG of a test pattern
//   png_8000i:  interlaced 8000 x 8000 RGB PNG of a test pattern
//   bmp_8000:   8000 x 8000 24-bit BMP of a test pattern
//   jpeg_8192p: progressive 4:2:0 JPEG of 8192 x 8192, flat
//   jpeg_grey16, jpeg_grey64: grey progressive JPEGs of 8192 x 8192 in 16 and 64 scans
//   ico_dib1:   ICO of one 1-bit 8192 x 8192 DIB entry
//   tiff_87mb:  5400 x 5400 RGB TIFF, uncompressed, strips of 16 rows
//   jpeg_96mp:  12000 x 8000 baseline 4:2:0 JPEG of a test pattern
//   png_tall:   1920 x 20000 RGB PNG of a test pattern
//   png_65535:  grey PNG of 65535 x 64
//   jpeg_48mp:  8000 x 6000 progressive 4:4:4 JPEG of a test pattern
//   tiff_cut:   the 87 MB TIFF without its last half
//   jpeg_24mp, jpeg_25mp: 6000 x 4000 and 5000 x 5000 progressive 4:4:4 JPEGs of a test pattern
//   jpeg_64mp:  9248 x 6936 progressive 4:2:0 JPEG of a test pattern
//   jpeg_16mp:  4896 x 3264 progressive 4:4:4 JPEG of a test pattern
//   jpeg_cut, png_cut, gif_cut: 2000 x 2000 pictures of a test pattern without their last tenth
//   tiff_badstrips: 5400 x 5400 RGB TIFF, its strips claimed deflated
//   png_text2g: 141-byte PNG whose tEXt chunk claims 2^31 - 1 bytes
//   png_40000i: interlaced grey PNG of 40000 x 40000 zero rows
//   tiff_60000: grey TIFF of 60000 x 60000 zero samples deflated in one strip
//   jpeg_scans64: grey progressive JPEG of 4096 x 4096 in 64 scans
//   bmp_300mb:  BMP of 10000 x 10000 x 24 bits (a sparse file)
//   rle_map, rle_13800: RLE8 BMPs of a map, 7000 x 5000 (about 400 KB) and 13800 x 13800
//   jpeg_6400:  6400 x 6400 progressive 4:4:4 JPEG of a smooth picture, 5.4 MB with its metadata
//   png_long:   1080 x 40000 RGB PNG of a long page (a screenshot of one)
//   tiff_long:  1080 x 40000 grey TIFF of that page deflated in one strip
//   gif_long:   1080 x 40000 GIF of that page
//   png_bound:  grey PNG of 16384 x 16384 (the most pixels a preview decodes), zero rows
//   jpeg_6200:  6200 x 6200 progressive 4:4:4 JPEG of a grainy photo in 11.6 MB
//   jpeg_9800:  9800 x 7600 progressive 4:2:0 JPEG of a grainy photo in 13.7 MB
//   jpeg_6080, jpeg_6080t: 6080 x 6080 progressive 4:4:4 JPEG of a grainy photo
//               in 4.6 MB, and with 7.4 MB of camera data after its end
//   jpeg_camera: 6000 x 4000 baseline 4:2:0 JPEG of a test pattern, as a camera writes
//   png_tall60000: 1200 x 60000 RGB PNG of a long page
//   png_wide60000: 60000 x 1000 RGB PNG of a test pattern
//   emf_scans8, emf_scans12: EMFs of an A4 page of 8 and 12 distinct page
//               scans, RLE bitmaps of 5000 x 7000 (A4 at 600 dpi)
//   emf_204mb:  EMF of 1,500 StretchDIBits of one 4000 x 4000 RLE8 bitmap (204 MB)
// Further modes: `_pan` at natural size in 400 x 400 dragged across the
// picture's width in 40 steps; `_widen` fitted into 190 x 190, then
// widened ten times by a pixel; `_drag` at natural size in 190 x 190 (the
// dialog's preview) dragged down to the bottom 500 pixels at a time and
// back up; `_pan6` at natural size in 640 x 640 dragged across the
// picture's width in 6 paints (a photo panned a view and more at a time),
// `_pan81` the same in 400 x 400 in 81 paints; `_fit800` fitted into
// 800 x 800, `_wide` fitted into 640 x 640 and widened to 1280 x 640,
// `_uhd` fitted into 3840 x 2160 and painted twice.
std::uint32_t Pattern(int x, int y) {
  return std::uint32_t((x / 7 + y / 5) & 0xFF) << 16 | std::uint32_t((x * y / 97) & 0xFF) << 8 | std::uint32_t(x ^ y) & 0xFF;
}
Bytes Bmp(int w, int h) { return Bmp24(w, h, Pattern); }
Bytes OneBitIco(int side) {
  TWriter dib;
  dib.u32(40).i32(side).i32(2 * side).u16(1).u16(1).u32(0).u32(0).u32(0).u32(0).u32(2).u32(0);
  dib.u32(0).u32(0xFFFFFF);
  dib.b.resize(dib.b.size() + 2 * std::size_t(side / 8) * std::size_t(side), 0);
  return Ico({{dib.b, {0, 0}}});
}
Bytes Tiff87() { return StripTiff(5400, 5400, 3, 16, 1, [](int x, int y, int k) { return int(Pattern(x, y) >> (8 * k)); }); }

// A long page as a screenshot of one shows it: lines of dark "text" on white.
std::uint32_t Page(int x, int y) {
  const int line = y / 24, inLine = y % 24;
  const bool ink = inLine >= 6 && inLine < 18 && x > 40 && x < 1040 && (x / 7 + line * 3) % 11 < 8 &&
                   (x * 13 + y * 7) % 5 < 3;
  return ink ? 0x202020u : 0xFFFFFFu;
}
// A smooth picture, as a photo's large areas are.
std::uint32_t Smooth(int x, int y) {
  return std::uint32_t((x / 23) & 0xFF) << 16 | std::uint32_t((y / 17) & 0xFF) << 8 | std::uint32_t(((x + y) / 31) & 0xFF);
}
int MapIndex(int x, int y) { return (x / 700 + y / 300) % 16; }
// A photo: its smooth areas with a sensor's grain of up to +-`grain` over them.
auto Grainy(int grain) {
  return [grain](int x, int y) {
    std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 2246822519u;
    h ^= h >> 13;
    h *= 3266489917u;
    h ^= h >> 16;
    const int g = int(h % std::uint32_t(2 * grain + 1)) - grain;
    const std::uint32_t p = Smooth(x, y);
    std::uint32_t out = 0;
    for (int k = 0; k < 24; k += 8) out |= std::uint32_t(std::clamp(int((p >> k) & 0xFF) + g, 0, 255)) << k;
    return out;
  };
}

Bytes WithoutLastTenth(Bytes b) {
  b.resize(b.size() * 9 / 10);
  return b;
}
Bytes HugeTextPng() {
  const Bytes one = ZeroPng(1, 1, 0);
  Bytes b(one.begin(), one.begin() + 33);
  const Bytes text{0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'x', 0, 0, 0, 0};
  b.insert(b.end(), text.begin(), text.end());
  b.insert(b.end(), one.begin() + 33, one.end());
  return b;
}

struct TFileCase {
  const char* name;
  const char* ext;
  Bytes (*make)();
};
const TFileCase kFiles[] = {
    {"emf_rle4", "emf", [] { return RepeatedRleEmf(1024, 2500); }},
    {"jpeg_6000", "jpg", [] { return EncodedJpeg(6000, 4000, true, Pattern); }},
    {"png_8000i", "png", [] { return RgbPng(8000, 8000, true, Pattern); }},
    {"bmp_8000", "bmp", [] { return Bmp(8000, 8000); }},
    {"jpeg_8192p", "jpg", [] { return EncodedJpeg(8192, 8192, true, [](int, int) { return 0x808080u; }); }},
    {"jpeg_grey16", "jpg", [] { return FlatProgressiveJpeg(8192, 8192, 1, 15, 0, false); }},
    {"jpeg_grey64", "jpg", [] { return FlatProgressiveJpeg(8192, 8192, 1, 63, 0, false); }},
    {"ico_dib1", "ico", [] { return OneBitIco(8192); }},
    {"tiff_87mb", "tif", Tiff87},
    {"jpeg_96mp", "jpg", [] { return EncodedJpeg(12000, 8000, false, Pattern); }},
    {"png_tall", "png", [] { return RgbPng(1920, 20000, false, Pattern); }},
    {"png_65535", "png", [] { return ZeroPng(65535, 64, 0); }},
    {"jpeg_48mp", "jpg", [] { return EncodedJpeg(8000, 6000, true, Pattern, 3, true); }},
    {"tiff_cut", "tif", [] {
       Bytes b = Tiff87();
       b.resize(b.size() / 2);
       return b;
     }},
    {"jpeg_24mp", "jpg", [] { return EncodedJpeg(6000, 4000, true, Pattern, 3, true); }},
    {"jpeg_25mp", "jpg", [] { return EncodedJpeg(5000, 5000, true, Pattern, 3, true); }},
    {"jpeg_64mp", "jpg", [] { return EncodedJpeg(9248, 6936, true, Pattern); }},
    {"jpeg_16mp", "jpg", [] { return EncodedJpeg(4896, 3264, true, Pattern, 3, true); }},
    {"jpeg_cut", "jpg", [] { return WithoutLastTenth(EncodedJpeg(2000, 2000, false, Pattern)); }},
    {"png_cut", "png", [] { return WithoutLastTenth(RgbPng(2000, 2000, false, Pattern)); }},
    {"gif_cut", "gif", [] {
       return WithoutLastTenth(
           GifFrame(2000, 2000, 0, 0, 2000, 2000, false, [](int x, int y) { return int(Pattern(x, y) & 3); }));
     }},
    {"tiff_badstrips", "tif", [] {
       Bytes b = Tiff87();
       b[10 + 3 * 12 + 8] = 8;  // Compression: deflate
       return b;
     }},
    {"png_text2g", "png", HugeTextPng},
    {"png_40000i", "png", [] { return ZeroPng(40000, 40000, 0, true); }},
    {"tiff_60000", "tif", [] { return DeflatedZeroTiff(60000, 60000); }},
    {"jpeg_scans64", "jpg", [] { return FlatProgressiveJpeg(4096, 4096, 1, 63, 0, false); }},
    {"bmp_300mb", "bmp", [] {
       TWriter f;
       f.u8('B').u8('M').u32(54 + 30000u * 10000u).u32(0).u32(54);
       f.u32(40).i32(10000).i32(10000).u16(1).u16(24).u32(0).u32(30000u * 10000u).u32(0).u32(0).u32(0).u32(0);
       return f.b;
     }},
    {"rle_map", "bmp", [] { return RleBmp(7000, 5000, 8, MapIndex); }},
    {"rle_13800", "bmp", [] { return RleBmp(13800, 13800, 8, MapIndex); }},
    {"jpeg_6400", "jpg", [] { return JpegPaddedTo(EncodedJpeg(6400, 6400, true, Smooth, 3, true), 5'400'000); }},
    {"png_long", "png", [] { return RgbPng(1080, 40000, false, Page); }},
    {"tiff_long", "tif", [] { return DeflatedGreyTiff(1080, 40000, [](int x, int y) { return int(Page(x, y) & 0xFF); }); }},
    {"gif_long", "gif", [] { return GifFrame(1080, 40000, 0, 0, 1080, 40000, false, [](int x, int y) { return Page(x, y) & 1 ? 0 : 3; }); }},
    {"png_bound", "png", [] { return ZeroPng(16384, 16384, 0); }},
    {"jpeg_6200", "jpg", [] { return JpegPaddedTo(EncodedJpeg(6200, 6200, true, Grainy(8), 3, true, 92), 11'600'000); }},
    {"jpeg_9800", "jpg", [] { return JpegPaddedTo(EncodedJpeg(9800, 7600, true, Grainy(8), 3, false, 85), 13'700'000); }},
    {"jpeg_6080", "jpg", [] { return JpegPaddedTo(EncodedJpeg(6080, 6080, true, Grainy(6), 3, true, 85), 4'600'000); }},
    {"jpeg_6080t", "jpg", [] {
       Bytes b = JpegPaddedTo(EncodedJpeg(6080, 6080, true, Grainy(6), 3, true, 85), 4'600'000);
       for (std::size_t i = 0; i < 7'400'000; ++i) b.push_back(std::uint8_t(i * 31 + (i >> 9)));
       return b;
     }},
    {"jpeg_camera", "jpg", [] { return EncodedJpeg(6000, 4000, false, Pattern, 3, false, 92); }},
    {"png_tall60000", "png", [] { return RgbPng(1200, 60000, false, Page); }},
    {"png_wide60000", "png", [] { return RgbPng(60000, 1000, false, Pattern); }},
    {"emf_scans8", "emf", [] { return PageScansEmf(8); }},
    {"emf_scans12", "emf", [] { return PageScansEmf(12); }},
    {"emf_204mb", "emf", [] { return FullRleEmf(4000, 1500); }},
};

enum TMode { mFit, mFit400, mNat, mScroll, mPan, mWiden, mDrag, mPan6, mPan81, mFit800, mWide, mUhd };

void BM_File(benchmark::State& st, const TFileCase& c, TMode mode) {
  const char* dir = std::getenv("TVL_PICTURE_BENCH_DIR");
  const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tvl_picture_bench_" + c.name + "." + c.ext;
  if (!std::filesystem::exists(path)) {
    const Bytes b = c.make();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    if (std::string(c.name) == "bmp_300mb") std::filesystem::resize_file(path, 54 + 30000u * 10000u);  // sparse
  }
  if (std::getenv("TVL_PICTURE_BENCH_MAKE")) {
    st.SkipWithError("file made");
    return;
  }
  const int side = mode == mFit400 || mode == mScroll || mode == mPan || mode == mPan81 ? 400
                   : mode == mPan6 || mode == mWide                                       ? 640
                   : mode == mFit800                                                      ? 800
                                                                                          : 190;
  // The drag's paints: down to the bottom 500 pixels at a time, and back up.
  const auto dragTops = [side](int h) {
    std::vector<int> tops;
    for (int top = 0; top < h - side; top += 500) tops.push_back(top);
    tops.push_back(std::max(0, h - side));
    for (std::size_t i = tops.size(); i-- > 0;) tops.push_back(tops[i]);
    return tops;
  };
  const bool fitted =
      mode == mFit || mode == mFit400 || mode == mWiden || mode == mFit800 || mode == mWide || mode == mUhd;
  const int viewW = mode == mUhd ? 3840 : side, viewH = mode == mUhd ? 2160 : side;
  bool refused = false;
  const std::uint64_t decodes = WorkCounters().wholeDecodes, pixels = WorkCounters().pixelsDecoded;
  for (auto _ : st) {
    TPicture picture;
    try {
      picture.LoadPreview(rtl::Utf8ToString(path), viewW, viewH, fitted);
    } catch (const rtl::EInvalidGraphic&) {
      refused = true;
      continue;
    }
    TBitmap view(side, side);
    const int w = picture.Width(), h = picture.Height();
    if (mode == mWiden) {
      for (int wider = 0; wider <= 10; ++wider) {
        TBitmap v(side + wider, side + wider);
        v.Canvas()->StretchDraw({0, 0, side + wider, side + wider}, picture.Graphic());
      }
    } else if (mode == mWide) {
      view.Canvas()->StretchDraw({0, 0, side, side}, picture.Graphic());
      TBitmap wide(2 * side, side);
      wide.Canvas()->StretchDraw({0, 0, 2 * side, side}, picture.Graphic());
    } else if (mode == mUhd) {
      TBitmap uhd(viewW, viewH);
      for (int paint = 0; paint < 2; ++paint) uhd.Canvas()->StretchDraw({0, 0, viewW, viewH}, picture.Graphic());
    } else if (fitted) {
      view.Canvas()->StretchDraw({0, 0, side, side}, picture.Graphic());
    } else if (mode == mDrag) {
      for (int top : dragTops(h)) view.Canvas()->StretchDraw({0, -top, w, h - top}, picture.Graphic());
    } else if (mode == mPan || mode == mPan6 || mode == mPan81) {
      const int steps = mode == mPan6 ? 5 : mode == mPan81 ? 80 : 40;
      for (int step = 0; step <= steps; ++step) {
        const int left = int(std::int64_t(std::max(0, w - side)) * step / steps);
        view.Canvas()->StretchDraw({-left, 0, w - left, h}, picture.Graphic());
      }
    } else {
      for (int step = 0; step <= (mode == mScroll ? 40 : 0); ++step)
        view.Canvas()->StretchDraw({0, -100 * step, w, h - 100 * step}, picture.Graphic());
    }
    // A paint that could not read shows why in place of the picture: refused too.
    if (auto* p = dynamic_cast<TPreviewImage*>(picture.Graphic()); p && !p->Refusal().empty()) refused = true;
    if (auto* m = dynamic_cast<TMetafile*>(picture.Graphic()); m && !m->Refusal().empty()) refused = true;
  }
  st.counters["file_KB"] = double(std::filesystem::file_size(path)) / 1024;
  st.counters["refused"] = refused;
  // Files decoded whole (progressive, interlaced), the load's included.
  st.counters["decodes"] = double(WorkCounters().wholeDecodes - decodes);
  // Millions of pixels decoded and handed on to be kept (or reduced).
  st.counters["Mpx"] = double(WorkCounters().pixelsDecoded - pixels) / 1e6;
}

const int kRegistered = [] {
  for (const TFileCase& c : kFiles) {
    const bool scroll = std::string(c.name) == "jpeg_6000" || std::string(c.name) == "png_8000i" ||
                        std::string(c.name) == "bmp_8000";
    const bool metafile = std::string(c.ext) == "emf";
    const bool pan = std::string(c.name) == "jpeg_24mp" || std::string(c.name) == "jpeg_16mp" ||
                     std::string(c.name) == "jpeg_64mp";
    const std::string name = c.name;
    const bool drag = name == "jpeg_6400" || name.find("_long") != std::string::npos || name == "png_bound" ||
                      name == "png_tall60000";
    const bool item = name == "jpeg_6200" || name == "jpeg_9800" || name == "jpeg_6080" || name == "jpeg_6080t";
    const bool pan6 = name == "jpeg_6080" || name == "jpeg_6080t" || name == "jpeg_9800";
    for (TMode m : {mFit, mFit400, mNat, mScroll, mPan, mWiden, mDrag, mPan6, mPan81, mFit800, mWide, mUhd}) {
      if ((m == mScroll && !scroll && name != "jpeg_camera") || (m == mFit400 && !metafile) ||
          (metafile && m != mFit && m != mFit400 && m != mFit800) || (m == mPan && !pan) ||
          (m == mWiden && !pan && !item) || (m == mDrag && !drag) || (m == mPan6 && !pan6) ||
          (m == mPan81 && name != "png_wide60000") || ((m == mFit800 || m == mWide || m == mUhd) && !item && !metafile) ||
          (metafile && m == mFit800 && name.rfind("emf_scans", 0) != 0 && name != "emf_204mb") ||
          (metafile && m == mUhd))
        continue;
      static const char* const kSuffix[] = {"_fit",  "_fit400", "_nat",    "_scroll", "_pan",  "_widen",
                                            "_drag", "_pan6",   "_pan81",  "_fit800", "_wide", "_uhd"};
      benchmark::RegisterBenchmark((std::string(c.name) + kSuffix[m]).c_str(), BM_File, c, m)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
