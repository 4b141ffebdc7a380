// Small pictures that cost much to show: each case is opened the way the
// open-picture dialog opens a file (read from a stream, which plays a
// metafile once) and drawn once into a preview of 190 x 190. One iteration
// per case, so that a slow build still finishes; run one case per process
// to read its peak memory, as bench/gdi/compare-pictures does for two
// builds side by side.
//
//   glyphs:   2.3 KB EMF, one font 2000 units high, one text of 1,024 characters
//   faces:    244 KB EMF selecting 600 fonts 2001..2600 units high, a text in each
//   polyline: 39 KB EMF, one polyline of 10,000 points across +-32,000 in a 64 x 64
//             frame, with a one-pixel pen and with one 2,000 units wide
//   shapes:   24-39 KB EMF, 1,000 ellipses, pies or round rectangles of +-2,000,000
//   handles:  896 KB WMF declaring 65,535 handles and making them all
//   tiff:     191 KB TIFF, 8192 x 8192 white RGB deflated in one strip (made with
//             ffmpeg; skipped without it)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Streams.h"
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

}  // namespace

BENCHMARK_MAIN();
