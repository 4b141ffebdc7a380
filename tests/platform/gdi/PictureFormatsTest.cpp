// ICO (every depth and PNG entries), TIFF (libtiff) and the metafile players
// (WMF, EMF): small fixtures written byte by byte, decoded or played to
// known pixels; damaged files and records the players refuse raise
// EInvalidGraphic with a clear text.
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PngCodec.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/GdiTestUtil.h"
#include "tests/platform/gdi/PictureFixtures.h"
#include "tests/support/ChildProcess.h"

namespace gdi {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;


// ---- ICO -----------------------------------------------------------------------

TEST(IcoFormat, EveryDepthAndPngEntriesDecodeToKnownPixels) {
  const std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
  const Bytes ico = SampleIco();
  const std::vector<TIconEntry> entries = IcoEntries(ico.data(), ico.size());
  ASSERT_EQ(entries.size(), 6u);
  const int depths[] = {1, 4, 8, 24, 32};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[std::size_t(i)].BitCount, depths[i]);
    std::unique_ptr<Surface> s = DecodeIcoEntry(ico.data(), ico.size(), i);
    ASSERT_EQ(s->Width(), 4);
    ASSERT_EQ(s->Height(), 2);
    if (depths[i] == 32) {
      EXPECT_EQ(s->GetPixel(0, 0), 0x80FF0000u) << "alpha of its own: the mask is not used";
      EXPECT_EQ(s->GetPixel(3, 0), 0xFF0000FFu);
    } else {
      EXPECT_EQ(s->GetPixel(0, 0), red) << depths[i];
      EXPECT_EQ(s->GetPixel(3, 1), blue) << depths[i];
      EXPECT_EQ(s->GetPixel(3, 0) >> 24, 0u) << "the AND mask clears the top-right pixel, bpp " << depths[i];
    }
  }
  EXPECT_TRUE(entries[5].Png);
  std::unique_ptr<Surface> p = DecodeIcoEntry(ico.data(), ico.size(), 5);
  EXPECT_EQ(p->GetPixel(0, 0), 0x80112233u);
  EXPECT_EQ(p->GetPixel(5, 5), 0xFF445566u);

  // The picture layer shows the largest entry, drawn blended over what is there.
  const std::string path = Temp("icon.ICO");
  WriteFile(path, ico);
  TPicture pic;
  pic.LoadFromFile(rtl::Utf8ToString(path));
  EXPECT_EQ(pic.Width(), 6);
  TBitmap canvas(6, 6);
  canvas.Canvas()->Brush()->SetColor(0xFFFFFF);
  canvas.Canvas()->FillRect({0, 0, 6, 6});
  canvas.Canvas()->Draw(0, 0, pic.Graphic());
  const std::uint32_t half = canvas.GetSurface()->GetPixel(0, 0) & 0xFFFFFF;
  EXPECT_NEAR(int(half >> 16), 0x11 * 128 / 255 + 127, 2) << std::hex << half;
  EXPECT_EQ(canvas.GetSurface()->GetPixel(5, 5) & 0xFFFFFF, 0x445566u);
  fs::remove(path);
}

TEST(IcoFormat, DamagedFilesAreRefused) {
  const Bytes good = Ico({{DibEntry(24, 0xFFFF0000, 0xFF0000FF, false), {4, 2}}});
  std::vector<Bytes> bad = {{}, {0, 0, 1, 0, 0, 0}, Bytes(good.begin(), good.begin() + 30)};
  Bytes outside = good;
  outside[18] = 0xFF;  // the entry's offset beyond the file
  bad.push_back(outside);
  Bytes huge = good;
  huge[22 + 5] = 0x7F;  // width 2^31-ish
  bad.push_back(huge);
  for (const Bytes& b : bad) EXPECT_THROW(DecodeIcoEntry(b.data(), b.size(), 0), rtl::EInvalidGraphic);
}

// ---- TIFF ----------------------------------------------------------------------

TEST(TiffFormat, RoundTripThroughLibtiffKeepsPixelsAndAlpha) {
  Surface s(3, 2, 32);
  const std::uint32_t px[2][3] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF}, {0x80FFFFFF, 0xFF000000, 0x00123456}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) s.Row32(y)[x] = px[y][x];
  for (bool alpha : {false, true}) {
    const Bytes tiff = EncodeTiff(s, alpha);
    bool hasAlpha = !alpha;
    std::unique_ptr<Surface> d = DecodeTiff(tiff.data(), tiff.size(), &hasAlpha);
    EXPECT_EQ(hasAlpha, alpha);
    ASSERT_EQ(d->Width(), 3);
    ASSERT_EQ(d->Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const std::uint32_t want = alpha ? px[y][x] : (px[y][x] | 0xFF000000u);
        if (alpha && (want >> 24) == 0) continue;  // colour of a clear pixel is free
        EXPECT_EQ(d->GetPixel(x, y), want) << x << "," << y << " alpha " << alpha;
      }
  }
  const std::string path = Temp("pic.tif");
  WriteFile(path, EncodeTiff(s, false));
  TPicture pic;
  pic.LoadFromFile(rtl::Utf8ToString(path));
  EXPECT_EQ(pic.Width(), 3);
  EXPECT_NE(dynamic_cast<TTIFFImage*>(pic.Graphic()), nullptr);
  fs::remove(path);
  const Bytes junk = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 2, 3};
  try {
    DecodeTiff(junk.data(), junk.size(), nullptr);
    ADD_FAILURE() << "no error";
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_EQ(rtl::StringToUtf8(e.Message()).rfind("Invalid TIFF file", 0), 0u);
  }
}

// A one-strip TIFF of the given size and compression whose strip holds only
// `bytes` bytes (its byte count says `claimed`, if given): 8-bit grey, or
// 1-bit when `bilevel`.
Bytes TiffClaiming(int width, int height, int compression, int bytes, bool bilevel = false, std::uint32_t claimed = 0) {
  TWriter f;
  const int entries = 9;
  const std::uint32_t data = 8 + 2 + 12 * entries + 4;
  f.u8('I').u8('I').u16(42).u32(8).u16(entries);
  auto tag = [&](unsigned id, unsigned type, std::uint32_t value) {
    f.u16(id).u16(type).u32(1);
    if (type == 3) f.u16(value).u16(0);
    else f.u32(value);
  };
  tag(256, 4, std::uint32_t(width));
  tag(257, 4, std::uint32_t(height));
  tag(258, 3, bilevel ? 1 : 8);
  tag(259, 3, std::uint32_t(compression));
  tag(262, 3, 1);  // black is zero
  tag(273, 4, data);
  tag(277, 3, 1);
  tag(278, 4, std::uint32_t(height));
  tag(279, 4, claimed ? claimed : std::uint32_t(bytes));
  f.u32(0);
  for (int i = 0; i < bytes; ++i) f.u8(0x55);
  return f.b;
}

// A PNG whose header claims width x height RGB pixels and whose one data
// chunk holds a few bytes of them.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
  TWriter f;
  f.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  auto chunk = [&](const char* type, const Bytes& body) {
    Bytes crcInput(type, type + 4);
    crcInput.insert(crcInput.end(), body.begin(), body.end());
    f.u8(body.size() >> 24).u8(body.size() >> 16).u8(body.size() >> 8).u8(body.size());
    f.raw(crcInput);
    const std::uint32_t crc = std::uint32_t(crc32(0, crcInput.data(), uInt(crcInput.size())));
    f.u8(crc >> 24).u8(crc >> 16).u8(crc >> 8).u8(crc);
  };
  TWriter ihdr;
  ihdr.u8(width >> 24).u8(width >> 16).u8(width >> 8).u8(width);
  ihdr.u8(height >> 24).u8(height >> 16).u8(height >> 8).u8(height);
  ihdr.u8(8).u8(2).u8(0).u8(0).u8(0);  // 8-bit RGB, not interlaced
  chunk("IHDR", ihdr.b);
  Bytes raw(64, 0);
  Bytes packed(128);
  uLongf n = uLongf(packed.size());
  compress(packed.data(), &n, raw.data(), uLong(raw.size()));
  packed.resize(n);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return f.b;
}

// The pixels are allocated only for a picture whose data can hold it: all of
// it when stored as is (every plane of a plane-by-plane picture), a bounded
// share when compressed.
TEST(TiffFormat, PicturesLargerThanTheirDataAreRefusedBeforeDecoding) {
  const std::string tiffRefusal = "Invalid TIFF file: more pixels than its data can hold";
  const auto tiff = [](const Bytes& b) { (void)DecodeTiff(b.data(), b.size(), nullptr); };
  const auto png = [](const Bytes& b) { (void)DecodePng(b.data(), b.size(), nullptr); };
  const struct {
    const char* what;
    Bytes file;
    void (*decode)(const Bytes&);
    std::string refusal;
  } cases[] = {
      {"8192 x 8192 stored as is in 16 bytes", TiffClaiming(8192, 8192, 1, 16), tiff, tiffRefusal},
      {"8192 x 8192 deflated into 16 bytes", TiffClaiming(8192, 8192, 8, 16), tiff, tiffRefusal},
      {"8192 x 8192 in a strip that runs past the end of the file",
       TiffClaiming(8192, 8192, 1, 16, false, 8192 * 8192), tiff, tiffRefusal},
      {"1100 x 1000 RGB stored plane by plane, one plane of three in the file", TiffOnePlaneOfThree(1100, 1000), tiff,
       tiffRefusal},
      {"PNG of 8000 x 8000 in a hundred bytes", PngClaiming(8000, 8000), png, "Corrupt PNG image"},
  };
  for (const auto& c : cases) {
    const std::uint64_t allocated = WorkCounters().pixelBytes;
    try {
      c.decode(c.file);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const rtl::EInvalidGraphic& e) {
      EXPECT_EQ(rtl::StringToUtf8(e.Message()), c.refusal) << c.what;
    }
    EXPECT_EQ(WorkCounters().pixelBytes - allocated, 0u) << c.what << ": pixels allocated";
  }
  // A blank fax page: 1728 x 2200 bilevel pixels in a few hundred bytes is
  // an ordinary ratio for the fax codings and is let through to libtiff.
  const Bytes fax = TiffClaiming(1728, 2200, 4, 300, true);
  try {
    (void)DecodeTiff(fax.data(), fax.size(), nullptr);
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_NE(rtl::StringToUtf8(e.Message()), tiffRefusal);
  }
}

// Large pictures whose data compresses well still load, in every coding
// ffmpeg writes: a flat picture is the best case of each coding.
TEST(TiffFormat, LargeFlatPicturesLoadInEveryCompression) {
  if (testsupport::RunCommand("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg not installed";
  const std::string path = Temp("flat.tif");
  for (const char* pix : {"rgb24", "gray", "monob"})
    for (const char* coding : {"raw", "packbits", "lzw", "deflate"}) {
      const std::string cmd = std::string("ffmpeg -nostdin -loglevel error -y -f lavfi ") +
                              "-i color=white:size=2048x1024 -frames:v 1 -pix_fmt " + pix + " -compression_algo " +
                              coding + " " + path;
      ASSERT_EQ(testsupport::RunCommand(cmd.c_str()), 0) << cmd;
      std::ifstream in(path, std::ios::binary);
      const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      try {
        const std::uint64_t allocated = WorkCounters().pixelBytes;
        std::unique_ptr<Surface> s = DecodeTiff(file.data(), file.size(), nullptr);
        EXPECT_EQ(s->Width(), 2048) << pix << " " << coding;
        // Grey and RGB strips are read straight into the surface: no other
        // picture-sized buffer beside it.
        if (std::string(pix) != "monob") {
          EXPECT_EQ(WorkCounters().pixelBytes - allocated, s->ByteSize()) << pix << " " << coding;
        }
        EXPECT_EQ(s->GetPixel(2047, 1023) & 0xFFFFFF, 0xFFFFFFu) << pix << " " << coding;
      } catch (const rtl::EInvalidGraphic& e) {
        ADD_FAILURE() << pix << " " << coding << " (" << file.size() << " bytes): " << rtl::StringToUtf8(e.Message());
      }
    }
  fs::remove(path);
}

// ---- WMF -------------------------------------------------------------------------

std::uint32_t At(TBitmap& b, int x, int y) { return b.GetSurface()->GetPixel(x, y) & 0xFFFFFF; }

TEST(WmfFormat, PlacedShapesPenBrushTextAndScaling) {
  const Bytes wmf = SampleShapesWmf();
  int w = 0, h = 0;
  bool enhanced = true;
  MetafileSize(wmf.data(), wmf.size(), w, h, enhanced);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 40);
  EXPECT_FALSE(enhanced);

  const std::string path = Temp("shapes.wmf");
  WriteFile(path, wmf);
  TPicture pic;
  pic.LoadFromFile(rtl::Utf8ToString(path));
  fs::remove(path);
  for (int scale : {1, 2}) {
    TBitmap b(40 * scale, 40 * scale);
    b.Canvas()->Brush()->SetColor(0xFFFFFF);
    b.Canvas()->FillRect({0, 0, b.Width(), b.Height()});
    b.Canvas()->StretchDraw({0, 0, b.Width(), b.Height()}, pic.Graphic());
    EXPECT_EQ(At(b, 20 * scale, 20 * scale), 0xFF0000u) << "rectangle, scale " << scale;
    EXPECT_EQ(At(b, 5 * scale, 20 * scale), 0xFFFFFFu) << "outside, scale " << scale;
    EXPECT_EQ(At(b, 36 * scale, 36 * scale), 0x00FF00u) << "ellipse, scale " << scale;
    EXPECT_EQ(At(b, 20 * scale, 2 * scale), 0x0000FFu) << "line, scale " << scale;
  }
}

TEST(WmfFormat, TextAndPolygonWithoutPlaceableHeader) {
  const Bytes wmf = SampleTextWmf();
  int w = 0, h = 0;
  bool enhanced = true;
  MetafileSize(wmf.data(), wmf.size(), w, h, enhanced);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  TBitmap b(100, 50);
  b.Canvas()->Brush()->SetColor(0xFFFFFF);
  b.Canvas()->FillRect({0, 0, 100, 50});
  PlayMetafile(b.Canvas()->Handle(), wmf.data(), wmf.size(), {0, 0, 100, 50});
  EXPECT_EQ(At(b, 5, 5), 0xFF0000u);
  EXPECT_EQ(At(b, 35, 35), 0xFFFFFFu);
  int dark = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 60; x < 90; ++x) dark += (At(b, x, y) & 0xFF) < 0x80;
  EXPECT_GT(dark, 5) << "the text is drawn";
}

// Polygons of one record are filled together: where two overlap, neither
// fills. Drawn whole and with the destination mostly outside the bitmap.
TEST(WmfFormat, PolyPolygonLeavesTheOverlapOfItsPolygonsOpen) {
  TWmf m;
  m.rec(0x020C, {20, 20});  // window extent: 20 x 20
  m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});
  m.rec(0x012D, {0});
  m.rec(0x0538, {2, 4, 4, 0, 0, 20, 0, 20, 20, 0, 20, 5, 5, 15, 5, 15, 15, 5, 15});
  const Bytes wmf = m.Build(false, 0, 0);
  // The picture stretched to 20 x 40: whole rows 0 - 20 of it, or (from -20)
  // only its lower half; the hole is its rows 5 - 15, columns 5 - 15.
  const struct {
    int top;
    POINT red[2], open;
  } cases[] = {{0, {{10, 4}, {2, 15}}, {10, 15}}, {-20, {{2, 5}, {10, 15}}, {10, 5}}};
  for (const auto& c : cases) {
    TBitmap b(20, 20);
    b.Canvas()->Brush()->SetColor(0xFFFFFF);
    b.Canvas()->FillRect({0, 0, 20, 20});
    PlayMetafile(b.Canvas()->Handle(), wmf.data(), wmf.size(), {0, c.top, 20, c.top + 40});
    for (const POINT& p : c.red) EXPECT_EQ(At(b, p.X, p.Y), 0xFF0000u) << p.X << "," << p.Y << " from " << c.top;
    EXPECT_EQ(At(b, c.open.X, c.open.Y), 0xFFFFFFu) << "the overlap, from " << c.top;
  }
}

TEST(WmfFormat, UnsupportedRecordsAndDamageAreNamed) {
  TWmf m;
  m.rec(0x020C, {10, 10});
  m.rec(0x0830, {0, 0, 0, 0, 10, 10, 0, 0});  // META_CHORD
  const Bytes chord = m.Build(false, 0, 0);
  try {
    TBitmap b(10, 10);
    PlayMetafile(b.Canvas()->Handle(), chord.data(), chord.size(), {0, 0, 10, 10});
    ADD_FAILURE() << "no error";
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_NE(rtl::StringToUtf8(e.Message()).find("META_CHORD"), std::string::npos) << rtl::StringToUtf8(e.Message());
  }
  Bytes cut = chord;
  cut.resize(cut.size() - 10);  // no end record
  const Bytes none = {1, 2, 3};
  for (const Bytes& b : {cut, none}) {
    TBitmap bmp(10, 10);
    EXPECT_THROW(PlayMetafile(bmp.Canvas()->Handle(), b.data(), b.size(), {0, 0, 10, 10}), rtl::EInvalidGraphic);
  }
  TWmf noSize;
  const Bytes unsized = noSize.Build(false, 0, 0);
  int w, h;
  bool e;
  EXPECT_THROW(MetafileSize(unsized.data(), unsized.size(), w, h, e), rtl::EInvalidGraphic);
}

// ---- EMF -------------------------------------------------------------------------

TEST(EmfFormat, ShapesStockObjectsTextAndBitmapsToKnownPixels) {
  const Bytes emf = SampleEmf();
  int w = 0, h = 0;
  bool enhanced = false;
  MetafileSize(emf.data(), emf.size(), w, h, enhanced);
  EXPECT_TRUE(enhanced);
  EXPECT_EQ(w, 151) << "40 mm at 96 per inch";

  TBitmap b(40, 40);
  b.Canvas()->Brush()->SetColor(0xFFFFFF);
  b.Canvas()->FillRect({0, 0, 40, 40});
  PlayMetafile(b.Canvas()->Handle(), emf.data(), emf.size(), {0, 0, 40, 40});
  EXPECT_EQ(At(b, 20, 20), 0xFF0000u) << "rectangle";
  EXPECT_EQ(At(b, 31, 20), 0xFFFFFFu) << "no pen: nothing around it";
  EXPECT_EQ(At(b, 2, 2), 0x00FF00u) << "polygon";
  EXPECT_EQ(At(b, 33, 33), 0x0000FFu) << "the bitmap's first pixel";
  EXPECT_EQ(At(b, 38, 33), 0x000000u) << "its second, stretched";
  int dark = 0;
  for (int y = 30; y < 40; ++y)
    for (int x = 10; x < 22; ++x) dark += (At(b, x, y) & 0xFF) < 0x80;
  EXPECT_GT(dark, 3) << "the text";

  const std::string path = Temp("pic.emf");
  WriteFile(path, emf);
  TPicture pic;
  pic.LoadFromFile(rtl::Utf8ToString(path));
  EXPECT_EQ(pic.Width(), 151);
  fs::remove(path);

  TEmf path2;
  path2.rec(59, {});  // EMR_BEGINPATH
  const Bytes paths = path2.Build();
  try {
    TBitmap t(4, 4);
    PlayMetafile(t.Canvas()->Handle(), paths.data(), paths.size(), {0, 0, 4, 4});
    ADD_FAILURE() << "no error";
  } catch (const rtl::EInvalidGraphic& e) {
    EXPECT_NE(rtl::StringToUtf8(e.Message()).find("EMR_BEGINPATH"), std::string::npos);
  }
}

// EMR_SETDIBITSTODEVICE draws a part of a bitmap at its own size, its
// source rows counted from the bitmap's bottom, from bits that may hold
// only some of its scans: the whole 4 x 3 bitmap, its 2 x 2 part one column
// in and one row up, and that part from bits of the two scans it needs.
TEST(EmfFormat, SetDIBitsToDeviceDrawsAPartOfItsBitmapAtItsOwnSize) {
  const auto colour = [](int x, int y) { return std::uint32_t(0x30 * (x + 1)) << 16 | std::uint32_t(0x40 * (y + 1)) << 8 | 0x22u; };
  const struct {
    const char* what;
    int xSrc, ySrc, cx, cy, startScan, scans;
  } cases[] = {
      {"the whole bitmap", 0, 0, 4, 3, 0, 3},
      {"a part of it", 1, 1, 2, 2, 0, 3},
      {"a part from the scans it needs", 1, 1, 2, 2, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TWriter bits;
    for (int scan = c.startScan; scan < c.startScan + c.scans; ++scan) {  // from the bottom up
      for (int x = 0; x < 4; ++x) {
        const std::uint32_t p = colour(x, 2 - scan);
        bits.u8(p & 0xFF).u8(p >> 8 & 0xFF).u8(p >> 16);
      }
    }
    TWriter r;
    r.i32(0).i32(0).i32(39).i32(39);
    r.i32(10).i32(10).i32(c.xSrc).i32(c.ySrc).i32(c.cx).i32(c.cy);
    r.u32(76).u32(40).u32(116).u32(std::uint32_t(bits.b.size()));
    r.u32(0).u32(std::uint32_t(c.startScan)).u32(std::uint32_t(c.scans));
    r.u32(40).i32(4).i32(3).u16(1).u16(24).u32(0).u32(std::uint32_t(bits.b.size())).u32(0).u32(0).u32(0).u32(0);
    r.raw(bits.b);
    TEmf m;
    m.raw(80, r.b);
    const Bytes emf = m.Build();
    TBitmap b(40, 40);
    b.Canvas()->Brush()->SetColor(0xFFFFFF);
    b.Canvas()->FillRect({0, 0, 40, 40});
    PlayMetafile(b.Canvas()->Handle(), emf.data(), emf.size(), {0, 0, 40, 40});
    // The source rectangle's rows from the bottom [ySrc, ySrc + cy) are the
    // bitmap's rows from the top [3 - ySrc - cy, 3 - ySrc).
    for (int j = 0; j < c.cy; ++j)
      for (int i = 0; i < c.cx; ++i)
        EXPECT_EQ(At(b, 10 + i, 10 + j), colour(c.xSrc + i, 3 - c.ySrc - c.cy + j)) << i << "," << j;
    EXPECT_EQ(At(b, 10 + c.cx, 10), 0xFFFFFFu) << "right of it";
    EXPECT_EQ(At(b, 10, 10 + c.cy), 0xFFFFFFu) << "below it";
  }
}

// ---- Hostile metafiles -----------------------------------------------------------

// Records whose sizes, offsets or indices do not fit: each file is read the
// way the picture dialog reads it (from a stream into a buffer of its exact
// size) and must be refused with the metafile reader's own error, with no
// memory error and no allocation beyond what the file holds.
TEST(MetafileDamage, HostileRecordsAreRefusedWithTheReadersOwnError) {
  auto emf = [](auto add) {
    TEmf m;
    add(m);
    return m.Build();
  };
  // A WMF whose last record is the one given: nothing follows its parameters.
  auto wmfEndingWith = [](auto add) {
    TWmf m;
    add(m);
    Bytes b = m.Build(true, 10, 10);
    b.resize(b.size() - 6);  // no end record
    return b;
  };
  auto wmf = [](auto add) {
    TWmf m;
    add(m);
    return m.Build(true, 10, 10);
  };
  const int rop = 0x00CC0020;
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      // EMR_STRETCHDIBITS: bounds, destination, source, offBmi, cbBmi, offBits, cbBits, usage, rop, size.
      {"stretched bitmap whose header offset wraps past 2^32",
       emf([&](TEmf& m) { m.rec(81, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, int(0xFFFFFFF0u), 0x20, 8, 0, 0, rop, 1, 1}); })},
      {"stretched bitmap whose bits offset wraps past 2^32",
       emf([&](TEmf& m) { m.rec(81, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 8, 12, int(0xFFFFFFF0u), 0x20, 0, rop, 1, 1}); })},
      // EMR_BITBLT: bounds, destination, rop, source, transform, colour, usage, offBmi, cbBmi, offBits, cbBits.
      {"block transfer whose header offset wraps past 2^32",
       emf([&](TEmf& m) {
         m.rec(76, {0, 0, 0, 0, 0, 0, 1, 1, rop, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, int(0xFFFFFFF0u), 0x20, 8, 0});
       })},
      {"brush made at object index 0xFFFFFFFF", emf([](TEmf& m) { m.rec(39, {-1, 0, 0xFF, 0}); })},
      {"pen made at object index 0x01000000", emf([](TEmf& m) { m.rec(38, {0x01000000, 0, 1, 0, 0xFF}); })},
      {"pen made at object index 4, the header's handle count", emf([](TEmf& m) { m.rec(38, {4, 0, 1, 0, 0xFF}); })},
      {"selection of object index 0x00FFFFFF", emf([](TEmf& m) { m.rec(37, {0x00FFFFFF}); })},
      {"deletion of object index 0x7FFFFFFE", emf([](TEmf& m) { m.rec(40, {0x7FFFFFFE}); })},
      {"text alignment without its parameter", wmfEndingWith([](TWmf& m) { m.rec(0x012E, {}); })},
      {"bitmap transfer with half its raster operation", wmfEndingWith([](TWmf& m) { m.rec(0x0940, {0}); })},
      {"stretched bitmap transfer without parameters", wmfEndingWith([](TWmf& m) { m.rec(0x0B41, {}); })},
      {"stretched DIB with half its raster operation", wmfEndingWith([](TWmf& m) { m.rec(0x0F43, {0x20}); })},
      {"text of negative length", wmf([](TWmf& m) { m.rec(0x0521, {-1, 0, 0}); })},
      {"extended text of negative length", wmf([](TWmf& m) { m.rec(0x0A32, {0, 0, -3, 0}); })},
      {"more objects than the header's handle count (4)", wmf([](TWmf& m) {
         for (int i = 0; i < 5; ++i) m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});
       })},
  };
  for (const auto& c : cases) {
    rtl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), rtl::Int64(c.file.size()));
    stream.SetPosition(0);
    TMetafile m;
    try {
      m.LoadFromStream(&stream);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const rtl::EInvalidGraphic& e) {
      EXPECT_EQ(rtl::StringToUtf8(e.Message()).rfind("Invalid metafile: ", 0), 0u)
          << c.what << ": " << rtl::StringToUtf8(e.Message());
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
    }
  }
}

// Small files that ask for much work, opened the way the picture dialog
// opens them (which plays them once at up to 64 x 64) and drawn into a
// 48 x 48 preview: the work each costs is bounded by what those show.
TEST(MetafileWork, HostilePicturesCostWhatThePreviewShows) {
  using Counter = std::atomic<std::uint64_t> TWorkCounters::*;
  const struct {
    const char* what;
    Bytes file;
    Counter counter;
    std::uint64_t bound;
  } cases[] = {
      {"one text of 1,024 characters in a font 2000 units high", BigTextEmf(2000, 1024),
       &TWorkCounters::glyphsRendered, 2 * 4},
      {"200 fonts of heights above 2000 units, a text in each", FontSizesEmf(200, 20), &TWorkCounters::glyphsRendered,
       200 * 2 * 3},
      {"a polyline of 4,000 points across +-32,000 with a thin pen", PolylineEmf(4000, 0), &TWorkCounters::lineSteps,
       4000 * 2 * (64 + 64)},
      {"the same polyline with a pen 2,000 units wide", PolylineEmf(4000, 2000), &TWorkCounters::lineSteps,
       4000 * (64 + 48)},
      {"1,000 ellipses of +-2,000,000", HugeShapesEmf(42, 1000), &TWorkCounters::shapeRows, 1000 * 2 * (64 + 48)},
      {"1,000 pies of +-2,000,000", HugeShapesEmf(47, 1000), &TWorkCounters::shapeRows, 1000 * 2 * (64 + 48)},
      {"1,000 round rectangles of +-2,000,000", HugeShapesEmf(44, 1000), &TWorkCounters::shapeRows,
       1000 * 2 * (64 + 48)},
      {"a WMF making 65,535 objects, then 1,000 in emptied slots", ObjectTableWmf(65535, 1000),
       &TWorkCounters::objectSlots, 2 * (65535 + 1000)},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = (WorkCounters().*c.counter).load();
    rtl::TMemoryStream stream;
    stream.WriteBuffer(c.file.data(), rtl::Int64(c.file.size()));
    stream.SetPosition(0);
    TMetafile m;
    m.LoadFromStream(&stream);
    TBitmap preview(48, 48);
    preview.Canvas()->StretchDraw({0, 0, 48, 48}, &m);
    EXPECT_LE((WorkCounters().*c.counter).load() - before, c.bound) << c.what;
  }
}

// A restore of a state the file never saved reaches nothing below the
// file's own saves: the picture stays inside its destination, and the
// caller's pen, brush, font and clip are as they were. A restore of a state
// the file saved itself still works.
TEST(MetafileDamage, RestoresReachOnlyTheFilesOwnSaves) {
  const struct {
    const char* what;
    Bytes file;
    std::uint32_t inside;  // the destination's centre afterwards
  } cases[] = {
      {"EMF restoring -1 with no save", RestoreEmf(-1, 0), 0xFF0000},
      {"EMF restoring 1 with no save", RestoreEmf(1, 0), 0xFF0000},
      {"WMF restoring -1 with no save", RestoreWmf(-1), 0xFF0000},
      {"WMF restoring 1 with no save", RestoreWmf(1), 0xFF0000},
      {"EMF restoring its own first save by number", RestoreEmf(1, 2), 0xFFFFFF},
      {"EMF restoring its own first save by distance", RestoreEmf(-2, 2), 0xFFFFFF},
  };
  for (const auto& c : cases) {
    test::MemDC d(100, 100, 0xFF123456);
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
    HFONT font = CreateFont(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"Liberation Sans");
    SelectObject(d.dc, pen);
    SelectObject(d.dc, brush);
    SelectObject(d.dc, font);
    IntersectClipRect(d.dc, 5, 5, 95, 95);
    PlayMetafile(d.dc, c.file.data(), c.file.size(), {40, 40, 60, 60});
    int changed = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if ((x < 40 || x >= 60 || y < 40 || y >= 60) && d.Px(x, y) != 0xFF123456u) ++changed;
    EXPECT_EQ(changed, 0) << c.what << ": pixels outside the destination";
    EXPECT_EQ(d.Px(50, 50) & 0xFFFFFF, c.inside) << c.what;
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_PEN), pen) << c.what;
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_BRUSH), brush) << c.what;
    EXPECT_EQ(GetCurrentObject(d.dc, OBJ_FONT), font) << c.what;
    RECT clip{};
    GetClipBox(d.dc, &clip);
    EXPECT_EQ(clip, (RECT{5, 5, 95, 95})) << c.what;
    SelectObject(d.dc, GetStockObject(BLACK_PEN));
    SelectObject(d.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(d.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
  }
}

// A WMF object takes the lowest slot a deletion emptied; the records that
// select by slot number count on it.
TEST(WmfFormat, NewObjectsFillTheLowestEmptiedSlot) {
  TWmf m;
  m.rec(0x02FC, {0, 0x00FF, 0x0000, 0});               // slot 0: red
  m.rec(0x02FC, {0, 0xFF00 - 0x10000, 0x0000, 0});     // slot 1: green
  m.rec(0x02FC, {0, 0x0000, 0x00FF, 0});               // slot 2: blue
  m.rec(0x01F0, {2});
  m.rec(0x01F0, {0});
  m.rec(0x02FC, {0, 0xFFFF - 0x10000, 0x0000, 0});     // yellow: slot 0
  m.rec(0x02FC, {0, 0x0000, 0x00FF, 0});               // blue again: slot 2
  m.rec(0x02FA, {5, 0, 0, 0, 0});                      // no pen: slot 3
  m.rec(0x012D, {3});
  m.rec(0x012D, {0});
  m.rec(0x041B, {20, 40, 0, 0});  // left half
  m.rec(0x012D, {2});
  m.rec(0x041B, {20, 41, 0, 20});  // right half
  const Bytes file = m.Build(true, 40, 20);
  test::MemDC d(40, 20, 0xFF000000);
  PlayMetafile(d.dc, file.data(), file.size(), {0, 0, 40, 20});
  EXPECT_EQ(d.Px(5, 5) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(d.Px(30, 5) & 0xFFFFFF, 0x0000FFu);
}

// Numbers at the ends of their range where the records allow any: drawn
// without overflow, and clipped, not wrapped around.
TEST(MetafileDamage, NumbersAtTheEndsOfTheirRangeAreDrawnWithoutOverflow) {
  auto emf = [](auto add) {
    TEmf m;
    add(m);
    return m.Build();
  };
  TWriter dib;  // EMR_STRETCHDIBITS of a 1 x 1 bitmap from source row -2^31, 2^31 rows high
  dib.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(INT32_MIN).i32(1).i32(INT32_MIN);
  dib.u32(80).u32(40).u32(120).u32(4).u32(0).u32(0x00CC0020).i32(INT32_MAX).i32(INT32_MIN);
  dib.u32(40).i32(1).i32(1).u16(1).u16(24).u32(0).u32(4).u32(0).u32(0).u32(0).u32(0).u32(0x00FF00);
  const Bytes extremes = emf([&](TEmf& m) {
    m.rec(9, {1, 1});                           // window extent 1 x 1
    m.rec(11, {INT32_MAX, INT32_MIN});          // viewport extent: the largest scale there is
    m.rec(17, {8});                             // anisotropic
    m.rec(43, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    m.rec(44, {0, 0, 10, 10, INT32_MAX, INT32_MAX});  // round rectangle, corners at that scale
    m.rec(38, {2, 0, INT32_MAX, 0, 0});               // a pen as wide as can be
    m.rec(37, {2});
    m.rec(54, {5, 5});
    m.raw(81, dib.b);
    m.rec(40, {int(0x80000000u | 8)});  // deleting a stock object does nothing
  });
  rtl::TMemoryStream stream;
  stream.WriteBuffer(extremes.data(), rtl::Int64(extremes.size()));
  stream.SetPosition(0);
  TMetafile m;
  m.LoadFromStream(&stream);
  TBitmap b(8, 8);
  b.Canvas()->StretchDraw({0, 0, 8, 8}, &m);
  // A corner mapped past the int range stays past the picture: it does not
  // wrap around to the other side.
  const Bytes far = emf([](TEmf& m) {
    m.rec(39, {1, 0 /*BS_SOLID*/, 0x0000FF, 0});
    m.rec(37, {1});
    m.rec(37, {int(0x80000000u | 8)});  // no pen
    m.rec(9, {1, 1});
    m.rec(11, {INT32_MAX, INT32_MAX});
    m.rec(17, {8});
    m.rec(43, {0, 0, 20, 20});  // to about 8.6e9 at 8 px for the 40 px frame
  });
  b.Canvas()->Brush()->SetColor(0xFFFFFF);
  b.Canvas()->FillRect({0, 0, 8, 8});
  PlayMetafile(b.Canvas()->Handle(), far.data(), far.size(), {0, 0, 8, 8});
  EXPECT_EQ(At(b, 4, 4), 0xFF0000u);
}

}  // namespace
}  // namespace gdi
