// Picture files written byte by byte for the tests: ICO entries of each
// depth, and metafiles made of records (WMF with or without the placeable
// header, EMF on a 1 px/mm reference device). The sample pictures at the end
// are the ones the format tests draw; the fuzz targets start from them too.
#pragma once

#include <gif_lib.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/PngCodec.h"
#include "platform/gdi/Surface.h"

namespace gdi::fixtures {

using Bytes = std::vector<std::uint8_t>;

// A file in the temporary folder, named for this test process.
inline std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("tvl_pic_" + std::to_string(::getpid()) + "_" + name)).string();
}
inline void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

struct TWriter {
  Bytes b;
  TWriter& u8(unsigned v) {
    b.push_back(std::uint8_t(v));
    return *this;
  }
  TWriter& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  TWriter& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  TWriter& i16(int v) { return u16(std::uint16_t(std::int16_t(v))); }
  TWriter& i32(int v) { return u32(std::uint32_t(v)); }
  TWriter& raw(const Bytes& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
};

// A 4 x 2 DIB entry of the given depth: left half colour A, right half
// colour B (palette entries 0 and 1 for the palette depths), the AND mask
// clearing the top-right pixel.
inline Bytes DibEntry(int bpp, std::uint32_t a, std::uint32_t b, bool alpha) {
  const int w = 4, h = 2;
  TWriter e;
  e.u32(40).i32(w).i32(h * 2).u16(1).u16(bpp).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  if (bpp <= 8) {
    e.u32(a & 0xFFFFFF).u32(b & 0xFFFFFF);
    for (int i = 2; i < (1 << bpp); ++i) e.u32(0);
  }
  const int stride = ((w * bpp + 31) / 32) * 4;
  for (int y = h - 1; y >= 0; --y) {  // bottom-up
    Bytes row(std::size_t(stride), 0);
    for (int x = 0; x < w; ++x) {
      const bool right = x >= w / 2;
      const std::uint32_t c = right ? b : a;
      const std::size_t i = std::size_t(x);
      if (bpp == 1 && right) row[0] |= std::uint8_t(0x80 >> x);
      if (bpp == 4) row[i / 2] |= std::uint8_t((right ? 1 : 0) << (x % 2 ? 0 : 4));
      if (bpp == 8) row[i] = right ? 1 : 0;
      if (bpp == 24)
        for (int k = 0; k < 3; ++k) row[3 * i + std::size_t(k)] = std::uint8_t(c >> (8 * k));
      if (bpp == 32) {
        for (int k = 0; k < 4; ++k) row[4 * i + std::size_t(k)] = std::uint8_t(c >> (8 * k));
        if (!alpha) row[4 * i + 3] = 0;
      }
    }
    e.raw(row);
  }
  for (int y = h - 1; y >= 0; --y) e.u32(y == 0 ? 0x10u : 0u);  // mask rows, bottom-up: x = 3 of the top row
  return e.b;
}

inline Bytes Ico(const std::vector<std::pair<Bytes, std::pair<int, int>>>& entries) {
  TWriter f;
  f.u16(0).u16(1).u16(std::uint16_t(entries.size()));
  std::uint32_t offset = 6 + 16 * std::uint32_t(entries.size());
  for (const auto& [data, size] : entries) {
    f.u8(std::uint8_t(size.first)).u8(std::uint8_t(size.second)).u8(0).u8(0).u16(1).u16(0);
    f.u32(std::uint32_t(data.size())).u32(offset);
    offset += std::uint32_t(data.size());
  }
  for (const auto& e : entries) f.raw(e.first);
  return f.b;
}

struct TWmf {
  TWriter body;
  void rec(unsigned fn, std::initializer_list<int> words) {
    body.u32(std::uint32_t(3 + words.size())).u16(fn);
    for (int w : words) body.i16(w);
  }
  void rec32(unsigned fn, std::uint32_t first, std::initializer_list<int> words) {
    body.u32(std::uint32_t(3 + 2 + words.size())).u16(fn).u32(first);
    for (int w : words) body.i16(w);
  }
  Bytes Build(bool placeable, int right, int bottom) {
    TWriter f;
    if (placeable) f.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(right).i16(bottom).u16(96).u32(0).u16(0);
    rec(0, {});  // META_EOF
    f.u16(1).u16(9).u16(0x300).u32(std::uint32_t(9 + body.b.size() / 2)).u16(4).u32(16).u16(0);
    f.raw(body.b);
    return f.b;
  }
};

struct TEmf {
  TWriter body;
  int records = 0;
  void rec(unsigned type, std::initializer_list<int> words) {
    body.u32(type).u32(std::uint32_t(8 + 4 * words.size()));
    for (int w : words) body.i32(w);
    ++records;
  }
  void raw(unsigned type, const Bytes& data) {
    body.u32(type).u32(std::uint32_t(8 + data.size())).raw(data);
    ++records;
  }
  // A 40 x 40 pixel picture on a 1 px/mm reference device.
  Bytes Build() {
    rec(14, {0, 16, 20});  // EMR_EOF
    TWriter f;
    f.u32(1).u32(88).i32(0).i32(0).i32(39).i32(39);  // bounds
    f.i32(0).i32(0).i32(4000).i32(4000);              // frame, 0.01 mm
    f.u32(0x464D4520).u32(0x10000).u32(std::uint32_t(88 + body.b.size())).u32(std::uint32_t(records + 1));
    f.u16(4).u16(0).u32(0).u32(0).u32(0);
    f.i32(100).i32(100).i32(100).i32(100);  // device pixels and millimetres
    f.raw(body.b);
    return f.b;
  }
};

// ---- Pictures that ask for much work ----------------------------------------------
// Small files whose drawing would cost far more than what a preview shows:
// the work tests and the picture benchmark draw them, the metafile fuzz
// targets start from small ones.

// EMR_EXTCREATEFONTINDIRECTW at `index`: height in logical units, default face.
inline void EmfFont(TEmf& m, int index, int height) {
  TWriter f;
  f.u32(std::uint32_t(index)).i32(height);
  for (int i = 0; i < 22; ++i) f.u32(0);
  m.raw(82, f.b);
}

// EMR_EXTTEXTOUTW at (x, y) of `count` code points from `first` on.
inline void EmfText(TEmf& m, int x, int y, char16_t first, int count) {
  TWriter t;
  t.i32(0).i32(0).i32(0).i32(0).u32(1).u32(0).u32(0);  // bounds, mode, scales
  t.i32(x).i32(y).u32(std::uint32_t(count)).u32(76).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0);
  for (int i = 0; i < count; ++i) t.u16(char16_t(first + i));
  if (count % 2) t.u16(0);
  m.raw(84, t.b);
}

// One text of `chars` different characters in a font `height` units high.
inline Bytes BigTextEmf(int height, int chars) {
  TEmf m;
  EmfFont(m, 1, height);
  m.rec(37, {1});
  EmfText(m, 0, 0, u'!', chars);
  return m.Build();
}

// `fonts` fonts of heights 2001, 2002, ... units, each selected for a text
// of `chars` characters and deleted again.
inline Bytes FontSizesEmf(int fonts, int chars) {
  TEmf m;
  for (int i = 0; i < fonts; ++i) {
    EmfFont(m, 1, 2001 + i);
    m.rec(37, {1});
    EmfText(m, -(i % 7) * 300, 0, u'A', chars);
    m.rec(37, {int(0x80000000u | 13)});  // the system font back, so that this one can go
    m.rec(40, {1});
  }
  return m.Build();
}

// One polyline of `points` points zigzagging across +-32,000 with a pen
// `penWidth` units wide (0: one pixel at any scale), in a 64 x 64 frame:
// played at its own scale when it is opened, each segment is some 64,000
// pixels long.
inline Bytes PolylineEmf(int points, int penWidth) {
  TEmf m;
  m.rec(38, {1, 0, penWidth, 0, 0x0000FF});
  m.rec(37, {1});
  TWriter p;
  p.i32(-32000).i32(-32000).i32(32000).i32(32000).u32(std::uint32_t(points));
  for (int i = 0; i < points; ++i) p.i16(i % 2 ? 32000 : -32000).i16(-32000 + (i * 6397) % 64000);
  m.raw(87, p.b);  // EMR_POLYLINE16
  Bytes file = m.Build();
  const std::int32_t frame[8] = {0, 0, 63, 63, 0, 0, 6400, 6400};  // bounds, then the frame in 0.01 mm
  for (std::size_t i = 0; i < 8; ++i)
    for (std::size_t k = 0; k < 4; ++k) file[8 + 4 * i + k] = std::uint8_t(std::uint32_t(frame[i]) >> (8 * k));
  return file;
}

// `count` shapes of +-2,000,000: EMR_ELLIPSE (42), EMR_PIE (47, a quarter)
// or EMR_ROUNDRECT (44).
inline Bytes HugeShapesEmf(unsigned type, int count) {
  constexpr int kR = 2000000;
  TEmf m;
  for (int i = 0; i < count; ++i) {
    TWriter r;
    r.i32(-kR + 37 * i).i32(-kR).i32(kR).i32(kR + 37 * i);
    if (type == 47) r.i32(kR).i32(0).i32(0).i32(kR);
    if (type == 44) r.i32(kR / 2).i32(kR / 2);
    m.raw(type, r.b);
  }
  return m.Build();
}

// A WMF whose header declares 65,535 objects and that makes `made` brushes,
// then deletes `refilled` of them here and there and makes as many again.
inline Bytes ObjectTableWmf(int made, int refilled) {
  TWmf m;
  for (int i = 0; i < made; ++i) m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});
  for (int i = 0; i < refilled; ++i) m.rec(0x01F0, {int((std::int64_t(i) * 7919) % made)});
  for (int i = 0; i < refilled; ++i) m.rec(0x02FC, {0, 0xFF00 - 0x10000, 0x0000, 0});
  Bytes b = m.Build(true, 40, 40);
  b[22 + 10] = 0xFF;  // the header's handle count
  b[22 + 11] = 0xFF;
  return b;
}

// A red brush selected, then a restore of state `restore` (after `saves`
// saves of the file's own), then a rectangle far over the frame.
inline Bytes RestoreEmf(int restore, int saves) {
  TEmf m;
  for (int i = 0; i < saves; ++i) m.rec(33, {});
  m.rec(39, {1, 0, 0x0000FF, 0});
  m.rec(37, {1});
  m.rec(34, {restore});
  m.rec(43, {-100, -100, 200, 200});
  return m.Build();
}
inline Bytes RestoreWmf(int restore) {
  TWmf m;
  m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});
  m.rec(0x012D, {0});
  m.rec(0x0127, {restore});
  m.rec(0x041B, {200, 200, -100, -100});
  return m.Build(true, 40, 40);
}

// An RGB TIFF of 8-bit samples stored plane by plane, one strip per plane;
// only the first plane's strip is in the file, the others start past its end.
inline Bytes TiffOnePlaneOfThree(int width, int height) {
  TWriter f;
  const int entries = 10;
  const std::uint32_t arrays = 8 + 2 + 12 * entries + 4, offsets = arrays + 6, counts = offsets + 12,
                      data = counts + 12, plane = std::uint32_t(width) * std::uint32_t(height);
  f.u8('I').u8('I').u16(42).u32(8).u16(entries);
  auto tag = [&](unsigned id, unsigned type, std::uint32_t count, std::uint32_t value) {
    f.u16(id).u16(type).u32(count);
    if (type == 3 && count == 1) f.u16(value).u16(0);
    else f.u32(value);
  };
  tag(256, 4, 1, std::uint32_t(width));
  tag(257, 4, 1, std::uint32_t(height));
  tag(258, 3, 3, arrays);  // 8 bits per sample, three times
  tag(259, 3, 1, 1);
  tag(262, 3, 1, 2);  // RGB
  tag(273, 4, 3, offsets);
  tag(277, 3, 1, 3);
  tag(278, 4, 1, std::uint32_t(height));
  tag(279, 4, 3, counts);
  tag(284, 3, 1, 2);  // plane by plane
  f.u32(0);
  f.u16(8).u16(8).u16(8);
  f.u32(data).u32(data + plane).u32(data + 2 * plane);
  f.u32(plane).u32(plane).u32(plane);
  for (std::uint32_t i = 0; i < plane; ++i) f.u8(0x55);
  return f.b;
}

// ---- Pictures that cost much to read ---------------------------------------------
// Small files of large pictures, written here without an encoder's cost:
// what the preview must read at the size it shows, or refuse quickly.

// A JPEG of a flat grey picture (every coefficient 0), progressive: a DC scan
// of all components, then `acScans` scans of one coefficient of one
// component (approximation bit `bits`), then `refineScans` that refine them
// by a bit, each bit in turn down to the last (`bits` rounds of them). With
// `cut` the file ends after the DC scan, without an end marker. The first
// component is sampled `h` x `v` times the others (2 x 2: 4:2:0, 2 x 1:
// 4:2:2), as encoders sample colour photos.
inline Bytes FlatProgressiveJpeg(int width, int height, int components, int acScans, int refineScans, bool cut,
                                 int h = 1, int v = 1, int bits = 1) {
  TWriter f;
  auto marker = [&](unsigned m, const Bytes& body) {
    f.u8(0xFF).u8(m).u8((body.size() + 2) >> 8).u8((body.size() + 2) & 0xFF).raw(body);
  };
  f.u8(0xFF).u8(0xD8);
  Bytes dqt(65, 1);
  dqt[0] = 0;
  marker(0xDB, dqt);
  Bytes sof{8, std::uint8_t(height >> 8), std::uint8_t(height), std::uint8_t(width >> 8), std::uint8_t(width),
            std::uint8_t(components)};
  for (int c = 0; c < components; ++c) sof.insert(sof.end(), {std::uint8_t(c + 1), std::uint8_t(c ? 0x11 : h << 4 | v), 0});
  marker(0xC2, sof);
  // DC: the one symbol 0 coded as "0"; AC: end-of-band runs 2^r (r = 0..14) as r in four bits.
  Bytes dht{0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  dht.insert(dht.end(), {0x10, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  for (int r = 0; r < 15; ++r) dht.push_back(std::uint8_t(r << 4));
  marker(0xC4, dht);
  struct TBits {
    TWriter& out;
    std::uint32_t acc = 0;
    int n = 0;
    void put(std::uint32_t v, int bits) {
      for (int i = bits - 1; i >= 0; --i) {
        acc = acc << 1 | ((v >> i) & 1);
        if (++n == 8) {
          out.u8(acc);
          if (acc == 0xFF) out.u8(0);
          acc = 0, n = 0;
        }
      }
    }
    void flush() {
      while (n) put(1, 1);
    }
  };
  // Blocks of a component in a scan of its own (its own size, rounded up to
  // whole blocks), and of all of them in the interleaved DC scan (whole MCUs).
  const auto blocksOf = [&](int c) {
    const std::uint64_t w = c ? (std::uint64_t(width) + h - 1) / h : std::uint64_t(width),
                        ht = c ? (std::uint64_t(height) + v - 1) / v : std::uint64_t(height);
    return ((w + 7) / 8) * ((ht + 7) / 8);
  };
  const std::uint64_t mcus = ((std::uint64_t(width) + 8 * h - 1) / (8 * h)) * ((std::uint64_t(height) + 8 * v - 1) / (8 * v));
  auto sos = [&](std::initializer_list<int> comps, int ss, int se, int ah, int al) {
    Bytes b{std::uint8_t(comps.size())};
    for (int c : comps) b.insert(b.end(), {std::uint8_t(c), 0x00});
    b.insert(b.end(), {std::uint8_t(ss), std::uint8_t(se), std::uint8_t(ah << 4 | al)});
    marker(0xDA, b);
  };
  std::vector<int> all;
  for (int c = 1; c <= components; ++c) all.push_back(c);
  {
    Bytes b{std::uint8_t(components)};
    for (int c : all) b.insert(b.end(), {std::uint8_t(c), 0x00});
    b.insert(b.end(), {0, 0, 0});
    marker(0xDA, b);
    TBits bits{f};
    // Whole runs of zero bytes, then the rest bit by bit.
    const std::uint64_t total = components == 1 ? blocksOf(0) : mcus * std::uint64_t(h * v + components - 1);
    f.b.insert(f.b.end(), std::size_t(total / 8), 0);
    bits.put(0, int(total % 8));
    bits.flush();
  }
  if (cut) return f.b;
  auto acScan = [&](int comp, int k, int ah, int al) {
    sos({comp}, k, k, ah, al);
    TBits bits{f};
    for (std::uint64_t left = blocksOf(comp - 1); left > 0;) {
      int r = 0;
      while (r < 14 && (std::uint64_t(2) << r) <= left) ++r;
      const std::uint64_t run = std::min<std::uint64_t>(left, (std::uint64_t(2) << r) - 1);
      bits.put(std::uint32_t(r), 4);
      bits.put(std::uint32_t(run - (std::uint64_t(1) << r)), r);
      left -= run;
    }
    bits.flush();
  };
  for (int i = 0; i < acScans; ++i) acScan(1 + i / 63 % components, 1 + i % 63, 0, bits);
  for (int b = bits; b >= 1; --b)
    for (int i = 0; i < refineScans && i < acScans; ++i) acScan(1 + i / 63 % components, 1 + i % 63, b, b - 1);
  f.u8(0xFF).u8(0xD9);
  return f.b;
}

// A PNG chunk: length, type, body, CRC.
inline void PngChunk(TWriter& f, const char* type, const Bytes& body) {
  Bytes crcInput(type, type + 4);
  crcInput.insert(crcInput.end(), body.begin(), body.end());
  const std::uint32_t n = std::uint32_t(body.size());
  f.u8(n >> 24).u8(n >> 16).u8(n >> 8).u8(n).raw(crcInput);
  const std::uint32_t crc = std::uint32_t(crc32(0, crcInput.data(), uInt(crcInput.size())));
  f.u8(crc >> 24).u8(crc >> 16).u8(crc >> 8).u8(crc);
}

// `count` zero bytes deflated as tightly as zlib can.
inline Bytes DeflatedZeros(std::uint64_t count) {
  z_stream z{};
  deflateInit(&z, 9);
  Bytes zeros(1 << 16, 0), packed, out(1 << 16);
  for (std::uint64_t left = count;;) {
    const std::uint64_t n = std::min<std::uint64_t>(left, zeros.size());
    z.next_in = zeros.data();
    z.avail_in = uInt(n);
    left -= n;
    const int flush = left ? Z_NO_FLUSH : Z_FINISH;
    int rc;
    do {
      z.next_out = out.data();
      z.avail_out = uInt(out.size());
      rc = deflate(&z, flush);
      packed.insert(packed.end(), out.data(), out.data() + (out.size() - z.avail_out));
    } while (z.avail_out == 0);
    if (rc == Z_STREAM_END || !left) break;
  }
  deflateEnd(&z);
  return packed;
}

// A PNG of `width` x `height` 8-bit pixels of colour type `colorType` (0
// grey, 2 RGB, 6 RGBA) whose rows are all zero, deflated as tightly as zlib
// can.
inline Bytes ZeroPng(std::uint32_t width, std::uint32_t height, int colorType, bool interlaced = false) {
  TWriter f;
  f.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  TWriter ihdr;
  ihdr.u8(width >> 24).u8(width >> 16).u8(width >> 8).u8(width);
  ihdr.u8(height >> 24).u8(height >> 16).u8(height >> 8).u8(height);
  ihdr.u8(8).u8(unsigned(colorType)).u8(0).u8(0).u8(interlaced ? 1 : 0);
  PngChunk(f, "IHDR", ihdr.b);
  const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : 4;
  // The filtered rows of an interlaced picture are a few more than its rows;
  // zeros throughout decode the same.
  const std::uint64_t raw = (std::uint64_t(width) * channels + 1) * height + (interlaced ? 7 * height : 0);
  PngChunk(f, "IDAT", DeflatedZeros(raw));
  PngChunk(f, "IEND", {});
  return f.b;
}

// A grey TIFF of width x height zero samples deflated in one strip, as tightly as zlib can.
inline Bytes DeflatedZeroTiff(std::uint32_t width, std::uint32_t height) {
  const Bytes packed = DeflatedZeros(std::uint64_t(width) * height);
  TWriter f;
  const std::uint32_t entries = 9, dataAt = 8 + 2 + 12 * entries + 4;
  f.u8('I').u8('I').u16(42).u32(8).u16(entries);
  auto tag = [&](unsigned id, unsigned type, std::uint32_t v) {
    f.u16(id).u16(type).u32(1);
    if (type == 3) f.u16(v).u16(0);
    else f.u32(v);
  };
  tag(256, 4, width);
  tag(257, 4, height);
  tag(258, 3, 8);
  tag(259, 3, 8);  // deflate
  tag(262, 3, 1);
  tag(273, 4, dataAt);
  tag(277, 3, 1);
  tag(278, 4, height);
  tag(279, 4, std::uint32_t(packed.size()));
  f.u32(0);
  f.raw(packed);
  return f.b;
}

// A grey TIFF of width x height samples `value(x, y)` deflated in one strip.
template <class Value>
inline Bytes DeflatedGreyTiff(std::uint32_t width, std::uint32_t height, Value value) {
  Bytes raw(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) raw[std::size_t(y) * width + x] = std::uint8_t(value(int(x), int(y)));
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), uLong(raw.size()), 6);
  packed.resize(size);
  TWriter f;
  f.u8('I').u8('I').u16(42).u32(8).u16(9);
  const std::uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
  auto tag = [&](unsigned id, unsigned type, std::uint32_t v) {
    f.u16(id).u16(type).u32(1);
    if (type == 3) f.u16(v).u16(0);
    else f.u32(v);
  };
  tag(256, 4, width);
  tag(257, 4, height);
  tag(258, 3, 8);
  tag(259, 3, 8);  // deflate
  tag(262, 3, 1);
  tag(273, 4, dataAt);
  tag(277, 3, 1);
  tag(278, 4, height);
  tag(279, 4, std::uint32_t(packed.size()));
  f.u32(0);
  f.raw(packed);
  return f.b;
}

// An RLE8 or RLE4 BMP of `width` x `height` whose pixel (x, y) is palette
// entry `index(x, y)` (of 16: entry k is k * 0x101010 + 0x0F0000), encoded as
// runs of one index (RLE4: pairs of one nibble) of up to 254 pixels, each
// row ended, as paint programs write maps and drawings.
template <class Index>
inline Bytes RleBmp(int width, int height, int bpp, Index index) {
  TWriter body;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width;) {
      const int k = index(x, y);
      int n = 1;
      while (x + n < width && n < 254 && index(x + n, y) == k) ++n;
      body.u8(unsigned(n)).u8(bpp == 8 ? unsigned(k) : unsigned(k << 4 | k));
      x += n;
    }
    body.u8(0).u8(0);
  }
  body.u8(0).u8(1);
  TWriter f;
  const std::uint32_t off = 14 + 40 + 16 * 4;
  f.u8('B').u8('M').u32(off + std::uint32_t(body.b.size())).u32(0).u32(off);
  f.u32(40).i32(width).i32(height).u16(1).u16(std::uint16_t(bpp)).u32(bpp == 8 ? 1 : 2);
  f.u32(std::uint32_t(body.b.size())).u32(0).u32(0).u32(16).u32(0);
  for (std::uint32_t k = 0; k < 16; ++k) f.u32(k * 0x101010u + 0x0F0000u);
  f.raw(body.b);
  return f.b;
}

// A 24-bit BMP of `width` x `height` whose pixels are `pixel(x, y)`
// (0xRRGGBB), bottom row first, as paint programs write it.
template <class Pixel>
inline Bytes Bmp24(int width, int height, Pixel pixel) {
  const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
  TWriter f;
  f.u8('B').u8('M').u32(std::uint32_t(54 + stride * std::size_t(height))).u32(0).u32(54);
  f.u32(40).i32(width).i32(height).u16(1).u16(24).u32(0).u32(std::uint32_t(stride * std::size_t(height)));
  f.u32(0).u32(0).u32(0).u32(0);
  f.b.resize(54 + stride * std::size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixel(x, height - 1 - y);
      std::uint8_t* q = f.b.data() + 54 + stride * std::size_t(y) + 3 * std::size_t(x);
      q[0] = std::uint8_t(p), q[1] = std::uint8_t(p >> 8), q[2] = std::uint8_t(p >> 16);
    }
  return f.b;
}

// A JPEG file with APP15 segments after its start marker, as a camera's
// metadata and thumbnails, to `total` bytes in all (or a little more).
inline Bytes JpegPaddedTo(const Bytes& jpeg, std::size_t total) {
  Bytes b(jpeg.begin(), jpeg.begin() + 2);
  for (unsigned i = 0; b.size() + jpeg.size() < total; ++i) {
    const std::size_t body = std::min<std::size_t>(0xFFFD, std::max<std::size_t>(16, total - b.size() - jpeg.size()));
    b.insert(b.end(), {0xFF, 0xEF, std::uint8_t((body + 2) >> 8), std::uint8_t((body + 2) & 0xFF)});
    b.resize(b.size() + body, std::uint8_t(i));
  }
  b.insert(b.end(), jpeg.begin() + 2, jpeg.end());
  return b;
}

// An 8-bit RGB PNG of `width` x `height` whose pixels are `pixel(x, y)`
// (0xRRGGBB), plain or interlaced (Adam7, its passes in order).
template <class Pixel>
inline Bytes RgbPng(std::uint32_t width, std::uint32_t height, bool interlaced, Pixel pixel) {
  TWriter f;
  f.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  TWriter ihdr;
  ihdr.u8(width >> 24).u8(width >> 16).u8(width >> 8).u8(width);
  ihdr.u8(height >> 24).u8(height >> 16).u8(height >> 8).u8(height);
  ihdr.u8(8).u8(2).u8(0).u8(0).u8(interlaced ? 1 : 0);
  PngChunk(f, "IHDR", ihdr.b);
  static const int kX0[] = {0, 4, 0, 2, 0, 1, 0}, kY0[] = {0, 0, 4, 0, 2, 0, 1}, kDx[] = {8, 8, 4, 4, 2, 2, 1},
                   kDy[] = {8, 8, 8, 4, 4, 2, 2};
  Bytes raw;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int x0 = interlaced ? kX0[pass] : 0, y0 = interlaced ? kY0[pass] : 0;
    const int dx = interlaced ? kDx[pass] : 1, dy = interlaced ? kDy[pass] : 1;
    if (x0 >= int(width) || y0 >= int(height)) continue;
    for (int y = y0; y < int(height); y += dy) {
      raw.push_back(0);  // no filter
      for (int x = x0; x < int(width); x += dx) {
        const std::uint32_t c = pixel(x, y);
        raw.insert(raw.end(), {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)});
      }
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), uLong(raw.size()));
  packed.resize(size);
  PngChunk(f, "IDAT", packed);
  PngChunk(f, "IEND", {});
  return f.b;
}

// A GIF through giflib: a logical screen of `screenW` x `screenH`, one frame
// of `frameW` x `frameH` at (left, top) whose pixels are `pixel(x, y)`
// (indices of a 4-colour map: black, red, green, blue); `cut` bytes are left
// off the end; the screen's background is entry `background`. With
// `ownMap` the frame carries the map as its own colour table.
template <class Pixel>
inline Bytes GifFrame(int screenW, int screenH, int left, int top, int frameW, int frameH, bool interlaced,
                      Pixel pixel, std::size_t cut = 0, int background = 0, bool ownMap = false) {
  Bytes out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out,
                              [](GifFileType* g, const GifByteType* d, int n) {
                                auto* o = static_cast<Bytes*>(g->UserData);
                                o->insert(o->end(), d, d + n);
                                return n;
                              },
                              &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, screenW, screenH, 2, background, map);
  EGifPutImageDesc(gif, left, top, frameW, frameH, interlaced, ownMap ? map : nullptr);
  std::vector<GifPixelType> indices(static_cast<std::size_t>(frameW));
  static const int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
    for (int y = interlaced ? kStart[pass] : 0; y < frameH; y += interlaced ? kStep[pass] : 1) {
      for (int x = 0; x < frameW; ++x) indices[std::size_t(x)] = GifPixelType(pixel(x, y));
      EGifPutLine(gif, indices.data(), frameW);
    }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  out.resize(out.size() - std::min(cut, out.size()));
  return out;
}

// EMR_STRETCHDIBITS records, or the WMF's META_STRETCHDIB, each of an RLE8
// bitmap of `side` x `side` whose body is only its end marker, stretched over
// the 40 x 40 frame.
inline Bytes EmptyRleEmf(int side, int records) {
  TEmf m;
  for (int i = 0; i < records; ++i) {
    TWriter r;
    r.i32(0).i32(0).i32(39).i32(39);                 // bounds
    r.i32(0).i32(0).i32(0).i32(0).i32(side).i32(side);  // destination x, y; source x, y, w, h
    r.u32(80).u32(48).u32(128).u32(2);                   // header at 80 (40 + palette of 2), bits at 128
    r.u32(0).u32(0x00CC0020).i32(40).i32(40);            // usage, raster operation, destination size
    r.u32(40).i32(side).i32(side).u16(1).u16(8).u32(1 /*BI_RLE8*/).u32(2).u32(0).u32(0).u32(2).u32(0);
    r.u32(0x00FF0000u).u32(0x000000FFu);  // palette: red, blue
    r.u8(0).u8(1);                          // end of bitmap
    r.u8(0).u8(0);
    m.raw(81, r.b);
  }
  return m.Build();
}
// EMR_STRETCHDIBITS records all of one RLE4 bitmap of `side` x `side`
// stretched over the 40 x 40 frame: its bottom rows are runs of two colours
// across, the rest is left to palette entry 0.
inline Bytes RepeatedRleEmf(int side, int records) {
  TWriter body;
  for (int row = 0; row < 8; ++row) {
    for (int x = 0; x < side; x += 254) body.u8(unsigned(std::min(254, side - x))).u8(row & 1 ? 0x12 : 0x21);
    body.u8(0).u8(0);
  }
  body.u8(0).u8(1);
  while (body.b.size() % 4) body.u8(0);
  TEmf m;
  for (int i = 0; i < records; ++i) {
    TWriter r;
    r.i32(0).i32(0).i32(39).i32(39);
    r.i32(0).i32(0).i32(0).i32(0).i32(side).i32(side);
    r.u32(80).u32(48).u32(128).u32(std::uint32_t(body.b.size()));
    r.u32(0).u32(0x00CC0020).i32(40).i32(40);
    r.u32(40).i32(side).i32(side).u16(1).u16(4).u32(2 /*BI_RLE4*/).u32(2).u32(0).u32(0).u32(2).u32(0);
    r.u32(0x00FF0000u).u32(0x000000FFu);  // palette: red, blue
    r.raw(body.b);
    m.raw(81, r.b);
  }
  return m.Build();
}
// EMR_STRETCHDIBITS records of one RLE8 bitmap of `side` x `side` coded in
// full (runs of 254 pixels, two colours a row apart), as drawing programs
// write a large bitmap; with `places`, record i is drawn at (i % places, 0),
// so that no two of the first `places` records are one drawing.
inline Bytes FullRleEmf(int side, int records, int places = 1) {
  TWriter body;
  for (int row = 0; row < side; ++row) {
    for (int x = 0; x < side; x += 254) body.u8(unsigned(std::min(254, side - x))).u8(unsigned((row / 64 + x / 254) & 1));
    body.u8(0).u8(0);
  }
  body.u8(0).u8(1);
  while (body.b.size() % 4) body.u8(0);
  TEmf m;
  for (int i = 0; i < records; ++i) {
    TWriter r;
    r.i32(0).i32(0).i32(39).i32(39);
    r.i32(i % places).i32(0).i32(0).i32(0).i32(side).i32(side);
    r.u32(80).u32(48).u32(128).u32(std::uint32_t(body.b.size()));
    r.u32(0).u32(0x00CC0020).i32(40).i32(40);
    r.u32(40).i32(side).i32(side).u16(1).u16(8).u32(1 /*BI_RLE8*/).u32(std::uint32_t(body.b.size())).u32(0).u32(0).u32(2).u32(0);
    r.u32(0x00FF0000u).u32(0x000000FFu);  // palette: red, blue
    r.raw(body.b);
    m.raw(81, r.b);
  }
  return m.Build();
}

// The parameters of an EMR_STRETCHDIBITS record: a bitmap of w x h (its
// header, `palette` and `bits`) stretched onto dx, dy, dw, dh of the frame,
// the record ending on a whole word.
inline Bytes StretchDibRecord(int dx, int dy, int dw, int dh, int w, int h, int bpp, std::uint32_t compression,
                              const std::vector<std::uint32_t>& palette, const Bytes& bits) {
  const std::uint32_t bmiSize = 40 + 4 * std::uint32_t(palette.size());
  TWriter r;
  r.i32(dx).i32(dy).i32(dx + dw - 1).i32(dy + dh - 1);
  r.i32(dx).i32(dy).i32(0).i32(0).i32(w).i32(h);
  r.u32(80).u32(bmiSize).u32(80 + bmiSize).u32(std::uint32_t(bits.size()));
  r.u32(0).u32(0x00CC0020).i32(dw).i32(dh);
  r.u32(40).i32(w).i32(h).u16(1).u16(unsigned(bpp)).u32(compression).u32(std::uint32_t(bits.size()));
  r.u32(0).u32(0).u32(std::uint32_t(palette.size())).u32(0);
  for (std::uint32_t c : palette) r.u32(c);
  r.raw(bits);
  while (r.b.size() % 4) r.u8(0);
  return r.b;
}

// ---- Many draws of one bitmap ---------------------------------------------------
// Metafiles that draw one small bitmap thousands of times over a 2400 x 1600
// frame (1 px/mm), as a program that tiles or repeats a fill writes them.
constexpr int kDrawsFrameW = 2400, kDrawsFrameH = 1600;

// An EMF of the 2400 x 1600 frame of the given records.
struct TFrameEmf {
  TWriter body;
  int records = 0;
  void Add(unsigned type, const Bytes& data) {
    body.u32(type).u32(std::uint32_t(8 + data.size())).raw(data);
    ++records;
  }
  Bytes Build() {
    body.u32(14).u32(20).u32(0).u32(16).u32(20);  // EMR_EOF
    TWriter f;
    f.u32(1).u32(88).i32(0).i32(0).i32(kDrawsFrameW - 1).i32(kDrawsFrameH - 1);
    f.i32(0).i32(0).i32(kDrawsFrameW * 100).i32(kDrawsFrameH * 100);
    f.u32(0x464D4520).u32(0x10000).u32(std::uint32_t(88 + body.b.size())).u32(std::uint32_t(records + 1));
    f.u16(4).u16(0).u32(0).u32(0).u32(0);
    f.i32(100).i32(100).i32(100).i32(100);
    f.raw(body.b);
    return f.b;
  }
};

// A 1 x 1 bitmap of 24 bits over (dx, dy, dw, dh) (a 1.24 MB file for 10,000 draws of it).
inline Bytes DotRecord(int dx, int dy, int dw, int dh, std::uint32_t rgb) {
  return StretchDibRecord(dx, dy, dw, dh, 1, 1, 24, 0, {}, {std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 0});
}

// An RLE8 bitmap of side x side in squares of 64 of four colours of
// layer k's own palette, over (dx, dy, dw, dh).
inline Bytes RleSquaresRecord(int dx, int dy, int dw, int dh, int side, int k) {
  TWriter b;
  for (int y = side - 1; y >= 0; --y) {
    for (int x = 0; x < side; x += 64) b.u8(unsigned(std::min(64, side - x))).u8(unsigned((x / 64 + y / 64) % 4));
    b.u8(0).u8(0);
  }
  b.u8(0).u8(1);
  while (b.b.size() % 4) b.u8(0);
  const std::uint32_t base = std::uint32_t(k) * 0x010203u;
  return StretchDibRecord(dx, dy, dw, dh, side, side, 8, 1, {base & 0xFFFFFF, (base ^ 0xFF0000) & 0xFFFFFF, (base ^ 0x00FF00) & 0xFFFFFF, (base ^ 0x0000FF) & 0xFFFFFF}, b.b);
}

// Where draw k goes over the frame: all of it, or nine tenths of it, a
// tenth left out on one side then the other (no draw covers the picture).
struct TDrawPlace {
  int dx, dw;
};
inline TDrawPlace DrawPlace(int k, bool all) {
  return all ? TDrawPlace{0, kDrawsFrameW} : TDrawPlace{k % 2 * kDrawsFrameW / 10, kDrawsFrameW * 9 / 10};
}

// Layers each drawn over 0, 0 to w x h of the file's units, every one of
// them over all of that rectangle: after layer `n` the clip leaves out a
// point of it on each edge (along the edges, then a line in once they are
// full), which no later layer writes, so that none hides the ones before it.
inline void KeepLayerSeen(TEmf& m, int n, int w, int h) {
  const int ax = n % w, ay = n / w, bx = n / h, by = n % h;
  m.rec(29, {ax, ay, ax + 1, ay + 1});                          // EMR_EXCLUDECLIPRECT: top edge
  m.rec(29, {bx, by, bx + 1, by + 1});                          // left edge
  m.rec(29, {w - 1 - ax, h - 1 - ay, w - ax, h - ay});          // bottom edge
  m.rec(29, {w - 1 - bx, h - 1 - by, w - bx, h - by});          // right edge
}

// `count` draws of a 1 x 1 bitmap (or a 16 x 16 RLE8 one) over the frame;
// `past`: each from a source part twice the 1 x 1 bitmap's width, half of
// what it draws without a pixel (which it leaves as it was); `cornerOut`:
// under a clip of the file's that leaves out a corner of the frame.
inline Bytes ManyDrawsEmf(int count, bool all, bool rle, bool past = false, bool cornerOut = false) {
  TFrameEmf m;
  if (cornerOut) {
    TWriter corner;
    corner.i32(kDrawsFrameW - 10).i32(kDrawsFrameH - 10).i32(kDrawsFrameW).i32(kDrawsFrameH);
    m.Add(29, corner.b);  // EMR_EXCLUDECLIPRECT
  }
  for (int k = 0; k < count; ++k) {
    const TDrawPlace p = DrawPlace(k, all);
    Bytes r = rle ? RleSquaresRecord(p.dx, 0, p.dw, kDrawsFrameH, 16, 1) : DotRecord(p.dx, 0, p.dw, kDrawsFrameH, 0x3366CC);
    if (past) r[32] = 2;  // the source part's width
    m.Add(81, r);
  }
  return m.Build();
}

// `layers` layers of a 1 x 1 bitmap in each of 24 x 16 cells of the frame
// (from layer `from` on), each cell of a layer its own grey.
inline Bytes CellLayersEmf(int layers, int from = 0) {
  TFrameEmf m;
  for (int k = from * 24 * 16; k < layers * 24 * 16; ++k)
    m.Add(81, DotRecord(k % 24 * 100, k / 24 % 16 * 100, 100, 100, 0x010101u * std::uint32_t(k % 200)));
  return m.Build();
}

// `layers` distinct RLE8 layers of 1024 x 1024 over the frame, all of it or
// nine tenths (from layer `from` on).
inline Bytes RleLayersEmf(int layers, int from = 0, bool all = true) {
  TFrameEmf m;
  for (int k = from; k < layers; ++k) {
    const TDrawPlace p = DrawPlace(k, all);
    m.Add(81, RleSquaresRecord(p.dx, 0, p.dw, kDrawsFrameH, 1024, k));
  }
  return m.Build();
}

// ---- A document of full-page scans ---------------------------------------------
// Pages scanned at 600 dpi (A4: 5000 x 7000 pixels) as a scanner's software
// stores them in a metafile: RLE bitmaps of lines of words, each page's words
// of its own lengths and a mark as long as its number at its foot, laid side
// by side on an A4 page.
constexpr int kPageScanW = 5000, kPageScanH = 7000;
// Palette: paper, ink, and two greys at the words' edges.
inline const std::uint32_t kPageScanPalette[4] = {0xFFFFFF, 0x101010, 0x808080, 0xC0C0C0};

// The runs of ink of row y of scan k: lines of words of lengths that differ
// from scan to scan, and a mark as long as the page's number at its foot.
// Each word starts with four pixels of edge greys.
struct TInkSpan {
  int x, len;
};
inline std::vector<TInkSpan> PageScanInk(int k, int y) {
  std::vector<TInkSpan> spans;
  if (y >= 6800 && y < 6850) {
    spans.push_back({300, 200 * (k + 1)});
    return spans;
  }
  const int line = (y - 300) / 100;
  if (y < 300 || y >= 6700 || (y - 300) % 100 >= 20) return spans;
  for (int x = 300, w = 0; x < 4700; ++w) {
    const int len = 60 + (line * 7 + w * 13 + k * 31) % 80;
    spans.push_back({x, std::min(len, kPageScanW - x)});
    x += len + 40;
  }
  return spans;
}
// Palette indices of row y of scan k.
inline std::vector<std::uint8_t> PageScanRow(int k, int y) {
  std::vector<std::uint8_t> row(kPageScanW, 0);
  for (const TInkSpan& s : PageScanInk(k, y))
    for (int i = 0; i < s.len; ++i) row[std::size_t(s.x + i)] = i < 4 ? (i == 0 || i == 3 ? 2 : 3) : 1;
  return row;
}

// The body of scan k: RLE8, or RLE4 (`bpp` 4), runs of up to 254 pixels and
// a literal run for each word's edge.
inline Bytes PageScanRle(int k, int bpp) {
  TWriter b;
  const auto run = [&](int n, int idx) {
    while (n > 0) {
      const int m = std::min(n, 254);
      b.u8(unsigned(m)).u8(bpp == 8 ? unsigned(idx) : unsigned(idx << 4 | idx));
      n -= m;
    }
  };
  for (int y = kPageScanH - 1; y >= 0; --y) {
    int x = 0;
    for (const TInkSpan& s : PageScanInk(k, y)) {
      run(s.x - x, 0);
      if (s.len >= 4) {
        b.u8(0).u8(4);
        if (bpp == 8) b.u8(2).u8(3).u8(3).u8(2);
        else b.u8(0x23).u8(0x32);
        run(s.len - 4, 1);
      } else {
        run(s.len, 1);
      }
      x = s.x + s.len;
    }
    run(kPageScanW - x, 0);
    b.u8(0).u8(0);
  }
  b.u8(0).u8(1);
  return b.b;
}
// An A4 page (210 x 297 mm on a 1 px/mm reference device: 794 x 1123 at 96
// dpi) whose records each draw one bitmap stretched into its cell of a grid
// `across` cells wide.
struct TScanPage {
  TWriter body;
  int records = 0;
  void Scan(int cell, int across, int down, int bpp, std::uint32_t compression, const Bytes& bits) {
    const int cw = 210 / across, ch = 297 / down, dx = cell % across * cw, dy = cell / across * ch;
    const Bytes r = StretchDibRecord(dx, dy, cw, ch, kPageScanW, kPageScanH, bpp, compression,
                                     {std::begin(kPageScanPalette), std::end(kPageScanPalette)}, bits);
    body.u32(81).u32(std::uint32_t(8 + r.size())).raw(r);
    ++records;
  }
  Bytes Build() {
    body.u32(14).u32(20).u32(0).u32(16).u32(20);  // EMR_EOF
    TWriter f;
    f.u32(1).u32(88).i32(0).i32(0).i32(209).i32(296);
    f.i32(0).i32(0).i32(21000).i32(29700);
    f.u32(0x464D4520).u32(0x10000).u32(std::uint32_t(88 + body.b.size())).u32(std::uint32_t(records + 2));
    f.u16(1).u16(0).u32(0).u32(0).u32(0);
    f.i32(100).i32(100).i32(100).i32(100);
    f.raw(body.b);
    return f.b;
  }
};

// An A4 page of `scans` distinct page scans (RLE8 and RLE4 in turn) in a
// grid four wide.
inline Bytes PageScansEmf(int scans) {
  TScanPage page;
  for (int k = 0; k < scans; ++k) page.Scan(k, 4, (scans + 3) / 4, k % 2 ? 4 : 8, k % 2 ? 2 : 1, PageScanRle(k, k % 2 ? 4 : 8));
  return page.Build();
}

inline Bytes EmptyRleWmf(int side, int records) {
  TWmf m;
  for (int i = 0; i < records; ++i) {
    TWriter r;
    r.u32(0x00CC0020).u16(0);  // raster operation, usage
    for (int v : {side, side, 0, 0, 40, 40, 0, 0}) r.i16(v);  // source h, w, y, x; destination h, w, y, x
    r.u32(40).i32(side).i32(side).u16(1).u16(8).u32(1).u32(2).u32(0).u32(0).u32(2).u32(0);
    r.u32(0x00FF0000u).u32(0x000000FFu);
    r.u8(0).u8(1);
    m.body.u32(std::uint32_t(3 + r.b.size() / 2)).u16(0x0F43).raw(r.b);
  }
  return m.Build(true, 40, 40);
}

// `count` arcs (EMR_ARC) or pies (EMR_PIE) whose box is +-2^31.
inline Bytes HugeArcsEmf(unsigned type, int count) {
  TEmf m;
  for (int i = 0; i < count; ++i)
    m.rec(type, {INT32_MIN + i, INT32_MIN, INT32_MAX, INT32_MAX - i, INT32_MAX, 0, 0, INT32_MAX});
  return m.Build();
}

// The header of an uncompressed TIFF of 8-bit grey (1 sample) or RGB (3)
// or RGBA (4) samples, `rowsPerStrip` rows to a strip, with the Orientation
// tag: its strips (each of `rowsPerStrip` rows, the last padded) follow it.
inline Bytes StripTiffHeader(int width, int height, int samples, int rowsPerStrip, int orientation) {
  TWriter f;
  const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  const int entries = samples == 4 ? 12 : 11;
  const std::uint32_t ifd = 8, after = ifd + 2 + 12 * std::uint32_t(entries) + 4;
  const std::uint32_t bitsAt = after, offsetsAt = bitsAt + 8, countsAt = offsetsAt + 4 * std::uint32_t(strips),
                      dataAt = countsAt + 4 * std::uint32_t(strips);
  const std::uint32_t stripBytes = std::uint32_t(width * samples * rowsPerStrip);
  f.u8('I').u8('I').u16(42).u32(ifd).u16(std::uint16_t(entries));
  auto tag = [&](unsigned id, unsigned type, std::uint32_t count, std::uint32_t v) {
    f.u16(id).u16(type).u32(count);
    if (type == 3 && count == 1) f.u16(v).u16(0);
    else f.u32(v);
  };
  tag(256, 4, 1, std::uint32_t(width));
  tag(257, 4, 1, std::uint32_t(height));
  if (samples == 1) tag(258, 3, 1, 8);
  else tag(258, 3, std::uint32_t(samples), bitsAt);
  tag(259, 3, 1, 1);
  tag(262, 3, 1, samples == 1 ? 1 : 2);
  tag(273, 4, std::uint32_t(strips), strips == 1 ? dataAt : offsetsAt);
  tag(274, 3, 1, std::uint32_t(orientation));
  tag(277, 3, 1, std::uint32_t(samples));
  tag(278, 4, 1, std::uint32_t(rowsPerStrip));
  tag(279, 4, std::uint32_t(strips), strips == 1 ? stripBytes : countsAt);
  tag(284, 3, 1, 1);
  if (samples == 4) tag(338, 3, 1, 2);  // unassociated alpha
  f.u32(0);
  for (int i = 0; i < 4; ++i) f.u16(8);
  for (int s = 0; s < strips; ++s) f.u32(dataAt + std::uint32_t(s) * stripBytes);
  for (int s = 0; s < strips; ++s) f.u32(stripBytes);
  return f.b;
}

// Such a TIFF whole: `value(x, y, sample)` gives each sample of the rows as
// stored.
template <class Value>
inline Bytes StripTiff(int width, int height, int samples, int rowsPerStrip, int orientation, Value value) {
  TWriter f;
  f.b = StripTiffHeader(width, height, samples, rowsPerStrip, orientation);
  const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  for (int y = 0; y < strips * rowsPerStrip; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < samples; ++k) f.u8(y < height ? unsigned(value(x, y, k)) & 0xFF : 0);
  return f.b;
}

// An uncompressed 8-bit RGB TIFF of `width` x `height` whose sample k of
// pixel (x, y) is `value(x, y, k)`, as scanners and editors write large
// pictures: in tiles of `tile` x `tile` (0: one strip), its samples
// interleaved or, with `planar`, plane by plane (a strip or the tiles of
// each plane in turn).
template <class Value>
inline Bytes RgbTiff(int width, int height, int tile, bool planar, Value value) {
  const int across = tile ? (width + tile - 1) / tile : 1, down = tile ? (height + tile - 1) / tile : 1;
  const int pieceW = tile ? tile : width, pieceH = tile ? tile : height, planes = planar ? 3 : 1;
  const std::uint32_t pieces = std::uint32_t(across * down * planes);
  const std::uint32_t pieceBytes = std::uint32_t(pieceW) * std::uint32_t(pieceH) * (planar ? 1 : 3);
  const int entries = tile ? 11 : 10;
  const std::uint32_t ifd = 8, bitsAt = ifd + 2 + 12 * std::uint32_t(entries) + 4, offsetsAt = bitsAt + 8,
                      countsAt = offsetsAt + 4 * pieces, dataAt = countsAt + 4 * pieces;
  TWriter f;
  f.u8('I').u8('I').u16(42).u32(ifd).u16(std::uint16_t(entries));
  auto tag = [&](unsigned id, unsigned type, std::uint32_t count, std::uint32_t v) {
    f.u16(id).u16(type).u32(count);
    if (type == 3 && count == 1) f.u16(v).u16(0);
    else f.u32(v);
  };
  tag(256, 4, 1, std::uint32_t(width));
  tag(257, 4, 1, std::uint32_t(height));
  tag(258, 3, 3, bitsAt);
  tag(259, 3, 1, 1);
  tag(262, 3, 1, 2);
  if (!tile) tag(273, 4, pieces, pieces == 1 ? dataAt : offsetsAt);
  tag(277, 3, 1, 3);
  if (!tile) tag(278, 4, 1, std::uint32_t(height));
  if (!tile) tag(279, 4, pieces, pieces == 1 ? pieceBytes : countsAt);
  tag(284, 3, 1, planar ? 2 : 1);
  if (tile) {
    tag(322, 4, 1, std::uint32_t(tile));
    tag(323, 4, 1, std::uint32_t(tile));
    tag(324, 4, pieces, offsetsAt);
    tag(325, 4, pieces, countsAt);
  }
  f.u32(0);
  for (int i = 0; i < 4; ++i) f.u16(8);
  for (std::uint32_t i = 0; i < pieces; ++i) f.u32(dataAt + i * pieceBytes);
  for (std::uint32_t i = 0; i < pieces; ++i) f.u32(pieceBytes);
  for (int plane = 0; plane < planes; ++plane)
    for (int ty = 0; ty < down; ++ty)
      for (int tx = 0; tx < across; ++tx)
        for (int y = ty * pieceH; y < (ty + 1) * pieceH; ++y)
          for (int x = tx * pieceW; x < (tx + 1) * pieceW; ++x)
            for (int k = planar ? plane : 0; k < (planar ? plane + 1 : 3); ++k)
              f.u8(x < width && y < height ? unsigned(value(x, y, k)) & 0xFF : 0);
  return f.b;
}

// ---- Sample pictures -------------------------------------------------------------

// Every entry depth (1, 4, 8, 24 bits with mask, 32 bits with alpha) as 4 x 2
// red | blue, and a 6 x 6 PNG entry: half 0x80112233, half 0xFF445566.
inline Bytes SampleIco() {
  Surface png(6, 6, 32);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) png.Row32(y)[x] = x < 3 ? 0x80112233u : 0xFF445566u;
  const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  return Ico({{DibEntry(1, red, blue, false), {4, 2}},
              {DibEntry(4, red, blue, false), {4, 2}},
              {DibEntry(8, red, blue, false), {4, 2}},
              {DibEntry(24, red, blue, false), {4, 2}},
              {DibEntry(32, 0x80FF0000, 0xFF0000FF, true), {4, 2}},
              {EncodePng(png, true), {6, 6}}});
}

// 40 x 40, placeable: a red rectangle 10,10 - 30,30 without outline, a green
// ellipse 32,32 - 40,40, a blue line along y = 2.
inline Bytes SampleShapesWmf() {
  TWmf m;
  m.rec(0x02FC, {0 /*BS_SOLID*/, 0x00FF, 0x0000, 0});  // red brush: COLORREF 0x000000FF as two words
  m.rec(0x02FA, {5 /*PS_NULL*/, 0, 0, 0, 0});          // no pen
  m.rec(0x012D, {0});
  m.rec(0x012D, {1});
  m.rec(0x041B, {30, 30, 10, 10});  // rectangle 10,10 - 30,30
  m.rec(0x01F0, {0});
  m.rec(0x02FC, {0, 0xFF00 - 0x10000, 0x0000, 0});  // green brush (0x0000FF00)
  m.rec(0x012D, {0});
  m.rec(0x0418, {40, 40, 32, 32});            // ellipse 32,32 - 40,40
  m.rec(0x02FA, {0, 1, 0, 0x0000, 0x00FF});  // blue pen
  m.rec(0x012D, {2});
  m.rec(0x0214, {2, 0});   // move to (0, 2)
  m.rec(0x0213, {2, 40});  // line to (40, 2)
  return m.Build(true, 40, 40);
}

// 100 x 50 by its window: a red triangle in the top-left corner, "Hi" in
// black at (60, 10).
inline Bytes SampleTextWmf() {
  TWmf m;
  m.rec(0x020B, {0, 0});     // window origin
  m.rec(0x020C, {50, 100});  // window extent: 100 x 50
  m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});
  m.rec(0x012D, {0});
  m.rec(0x0324, {3, 0, 0, 40, 0, 0, 40});        // triangle
  m.rec(0x0209, {0x0000, 0x0000});               // black text
  m.rec(0x0102, {1});                            // transparent
  m.rec(0x0521, {2, 'H' | ('i' << 8), 10, 60});  // "Hi" at (60, 10)
  return m.Build(false, 0, 0);
}

// 40 x 40 mm: a red rectangle 10,10 - 30,30 without outline, a green
// triangle in the corner, a 2 x 1 DIB (blue, black) stretched over 32,32 -
// 40,36, "W" in black at (12, 32).
inline Bytes SampleEmf() {
  TEmf m;
  m.rec(39, {1, 0 /*BS_SOLID*/, 0x0000FF /*red as COLORREF*/, 0});
  m.rec(37, {1});
  m.rec(37, {int(0x80000000u | 8)});  // stock NULL_PEN
  m.rec(43, {10, 10, 30, 30});        // rectangle
  m.rec(39, {2, 0, 0x00FF00, 0});
  m.rec(37, {2});
  m.rec(86, {0, 0, 0, 0, 3, 0 | (0 << 16), 8 | (0 << 16), 0 | (8 << 16)});  // POLYGON16: triangle in the corner
  TWriter dib;
  dib.i32(0).i32(0).i32(0).i32(0);  // bounds
  dib.i32(32).i32(32).i32(0).i32(0).i32(2).i32(1);
  dib.u32(80).u32(40).u32(120).u32(8).u32(0).u32(0x00CC0020).i32(8).i32(4);
  dib.u32(40).i32(2).i32(1).u16(1).u16(24).u32(0).u32(8).u32(0).u32(0).u32(0).u32(0);
  dib.u8(0xFF).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
  m.raw(81, dib.b);
  TWriter text;
  text.i32(0).i32(0).i32(0).i32(0).u32(1).u32(0).u32(0);
  text.i32(12).i32(32).u32(1).u32(76).u32(0).i32(0).i32(0).i32(0).i32(0).u32(0);
  text.u16('W').u16(0);
  m.rec(18, {1});  // transparent
  m.raw(84, text.b);
  return m.Build();
}

}  // namespace gdi::fixtures
