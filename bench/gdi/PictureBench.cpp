// Small pictures that cost much to show: each case is opened the way the
// open-picture dialog opens a file (read from a stream, which plays a
// metafile once) and drawn once into a preview of 190 x 190. One iteration
// per case, so that a slow build still finishes; run one case per process
// to read its peak memory, as bench/gdi/compare-pictures does for two
// builds side by side.
//
//   glyphs:   2.3 KB EMF, one font 2000 units high, one text of 1,024 characters
//   faces:    235 KB EMF selecting 600 fonts 2001..2600 units high, a text in each
//   polyline: 40 KB EMF, one polyline of 10,000 points across +-32,000 in a 64 x 64
//             frame, with a thin pen and with one 2,000 units wide
//   shapes:   EMF, 1,000 ellipses, pies or round rectangles of +-2,000,000
//   handles:  917 KB WMF declaring 65,535 handles and making them all
//   tiff:     8192 x 8192 white RGB deflate TIFF, one strip (made with ffmpeg; skipped without it)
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

// EMR_EXTCREATEFONTINDIRECTW at `index`: height in logical units, no face name.
void Font(TEmf& m, int index, int height) {
  TWriter f;
  f.u32(std::uint32_t(index)).i32(height);
  for (int i = 0; i < 22; ++i) f.u32(0);  // rest of the LOGFONTW: default face
  m.raw(82, f.b);
}

// EMR_EXTTEXTOUTW at (x, y) of the code points first, first + 1, ...
void Text(TEmf& m, int x, int y, char16_t first, int count) {
  TWriter t;
  t.i32(0).i32(0).i32(0).i32(0).u32(1).u32(0).u32(0);  // bounds, mode, scales
  t.i32(x).i32(y).u32(std::uint32_t(count)).u32(76).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0);
  for (int i = 0; i < count; ++i) t.u16(char16_t(first + i));
  if (count % 2) t.u16(0);
  m.raw(84, t.b);
}

Bytes Glyphs() {
  TEmf m;
  Font(m, 1, 2000);
  m.rec(37, {1});
  Text(m, 0, 0, u'!', 1024);
  return m.Build();
}

Bytes Faces() {
  TEmf m;
  for (int i = 0; i < 600; ++i) {
    Font(m, 1, 2001 + i);
    m.rec(37, {1});
    Text(m, -(i % 7) * 300, 0, u'A', 100);
    m.rec(37, {int(0x80000000u | 13)});  // the system font back, so that the old one can go
    m.rec(40, {1});
  }
  return m.Build();
}

Bytes Polyline(int penWidth) {
  TEmf m;
  if (penWidth > 1) {
    m.rec(38, {1, 0, penWidth, 0, 0x0000FF});
    m.rec(37, {1});
  }
  constexpr int kPoints = 10000;
  TWriter p;
  p.i32(-32000).i32(-32000).i32(32000).i32(32000).u32(kPoints);
  for (int i = 0; i < kPoints; ++i) p.i16(i % 2 ? 32000 : -32000).i16(-32000 + (i * 6397) % 64000);
  m.raw(87, p.b);  // EMR_POLYLINE16
  // A 64 x 64 frame: the picture is played at its own scale when it is
  // opened, so each segment is some 64,000 pixels long.
  Bytes file = m.Build();
  const std::int32_t frame[8] = {0, 0, 63, 63, 0, 0, 6400, 6400};  // bounds, then frame in 0.01 mm
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) file[8 + 4 * i + k] = std::uint8_t(std::uint32_t(frame[i]) >> (8 * k));
  return file;
}

Bytes Shapes(int kind) {
  TEmf m;
  constexpr int kR = 2000000;
  for (int i = 0; i < 1000; ++i) {
    const int d = i * 37;
    if (kind == 0) m.rec(42, {-kR + d, -kR, kR, kR + d});                           // EMR_ELLIPSE
    if (kind == 1) m.rec(47, {-kR + d, -kR, kR, kR + d, kR, 0, 0, kR});             // EMR_PIE
    if (kind == 2) m.rec(44, {-kR + d, -kR, kR, kR + d, kR, kR});                   // EMR_ROUNDRECT
  }
  return m.Build();
}

Bytes Handles() {
  TWmf m;
  for (int i = 0; i < 65535; ++i) m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});  // a brush in every slot
  Bytes b = m.Build(true, 40, 40);
  b[22 + 10] = 0xFF;  // the header's handle count: 65,535
  b[22 + 11] = 0xFF;
  return b;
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

template <Bytes (*Make)()>
void BM_Metafile(benchmark::State& st) {
  const Bytes file = Make();
  TMetafile m;
  Open(st, file, m);
}

Bytes ThinPolyline() { return Polyline(1); }
Bytes WidePolyline() { return Polyline(2000); }
Bytes Ellipses() { return Shapes(0); }
Bytes Pies() { return Shapes(1); }
Bytes RoundRects() { return Shapes(2); }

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
