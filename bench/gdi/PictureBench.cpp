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

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/Surface.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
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

}  // namespace

BENCHMARK_MAIN();
