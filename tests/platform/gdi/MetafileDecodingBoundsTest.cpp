// What a metafile's paint decodes is the bitmap pixels its records sample:
// a bitmap drawn again from what is kept decodes nothing, one stretched
// larger no more than its own pixels; layers under a bitmap that covers all
// of the picture are not drawn. And a file gets one answer on every path it
// is opened by.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace metafile_decoding_test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// EMR_STRETCHDIBITS of an 8-bit bitmap of w x h (BI_RGB, or BI_RLE8 with
// `rle` as its body) stretched over the 40 x 40 frame (its top `dh` rows of
// it); its pixel (x, y) is
// `index(x, y)` of a palette of 256 greys and colours, the same across
// each run of `across` columns (RLE runs of up to 254 pixels).
Bytes DibRecord(int w, int h, const std::function<int(int, int)>& index, bool rle, int across = 1, int dh = 40,
                int unit = 1) {
  TWriter bits;
  if (rle) {
    for (int y = h - 1; y >= 0; --y) {
      for (int x = 0; x < w;) {
        const int k = index(x, y);
        int n = 1;
        if (across > 1) n = std::min({254, across - x % across, w - x});
        else
          while (x + n < w && n < 254 && index(x + n, y) == k) ++n;
        bits.u8(unsigned(n)).u8(unsigned(k));
        x += n;
      }
      bits.u8(0).u8(0);
    }
    bits.u8(0).u8(1);
  } else {
    const int stride = (w + 3) / 4 * 4;
    for (int y = h - 1; y >= 0; --y)
      for (int x = 0; x < stride; ++x) bits.u8(x < w ? unsigned(index(x, y)) : 0u);
  }
  while (bits.b.size() % 4) bits.u8(0);
  TWriter r;
  r.i32(0).i32(0).i32(39).i32(39);
  r.i32(0).i32(0).i32(0).i32(0).i32(w).i32(h);
  r.u32(80).u32(40 + 1024).u32(80 + 40 + 1024).u32(std::uint32_t(bits.b.size()));
  r.u32(0).u32(0x00CC0020).i32(40 * unit).i32(dh * unit);
  r.u32(40).i32(w).i32(h).u16(1).u16(8).u32(rle ? 1 : 0).u32(std::uint32_t(bits.b.size())).u32(0).u32(0).u32(256).u32(0);
  for (std::uint32_t k = 0; k < 256; ++k) r.u32(k * 0x010305u & 0xFFFFFF);
  r.raw(bits.b);
  return r.b;
}

// 40 distinct RLE8 layers of side x side, each stretched over the frame (its
// top `dh` rows): layer i's pixel (x, y) is (x / across + y / down + i).
// `allSeen`: in units of a 25th of the frame's, each under a clip of the
// file's that leaves it seen where the later ones draw, so that no layer
// hides the ones before it.
Bytes Layers(int side, int across, int down, int dh, bool allSeen = false) {
  TEmf m;
  const int unit = allSeen ? 25 : 1;
  if (allSeen) {
    m.rec(17, {8});                   // EMR_SETMAPMODE: anisotropic
    m.rec(9, {40 * unit, 40 * unit});  // EMR_SETWINDOWEXTEX
    m.rec(11, {40, 40});              // EMR_SETVIEWPORTEXTEX
  }
  for (int i = 0; i < 40; ++i) {
    if (allSeen && i > 0) KeepLayerSeen(m, i - 1, 40 * unit, dh * unit);
    m.raw(81, DibRecord(side, side, [=](int x, int y) { return (x / across + y / down + i) % 256; }, true, across, dh,
                        unit));
  }
  return m.Build();
}

// A logo: rings of colour.
int Logo(int x, int y) { return ((x - 200) * (x - 200) + (y - 150) * (y - 150)) / 97 % 256; }

struct TView {
  int w, h;
};

// Bitmaps drawn over and over, or stretched far larger than they are, are
// shown at every view size, and what a paint decodes is counted: the logo's
// 120,000 pixels once however many records draw it (decoded when the file
// is opened and kept), an RLE layer's own pixels however large it is drawn,
// and of layers each over all of the picture, the last alone. Distinct
// layers each left seen where the later ones draw are all drawn; those
// whose pixels pass what a preview does for one read are refused at a view
// that samples them all, and shown at one that samples fewer.
TEST(MetafileDecoding, APaintCountsTheBitmapPixelsItDecodesNotTheAreaTheyCover) {
  struct TCase {
    const char* what;
    std::function<Bytes()> make;
    std::vector<TView> views;
    // Pixels decoded by opening the file and by its first paint (-1: not checked).
    std::int64_t opened, painted;
    bool refused;
    bool keptAll = false;  // what the first paint decoded is all kept for the next
  };
  const TCase cases[] = {
      {"a 400 x 300 logo drawn 200 times over the frame",
       [] {
         TEmf m;
         const Bytes logo = DibRecord(400, 300, Logo, false);
         for (int i = 0; i < 200; ++i) m.raw(81, logo);
         return m.Build();
       },
       {{800, 600}, {1600, 1000}, {3840, 2160}}, 400 * 300, 0, false, true},
      {"40 distinct RLE8 layers of 1000 x 1000 stretched over the frame", [] { return Layers(1000, 50, 40, 40); },
       {{3840, 2160}}, -1, 1000 * 1000, false},
      {"40 distinct RLE8 layers of 1000 x 1000, each over the frame but its bottom row, each left seen",
       [] { return Layers(1000, 50, 40, 39, true); }, {{1600, 1000}}, -1, 40 * 1000 * 975, false},
      {"one RLE8 bitmap of 100 x 75 stretched over the frame", [] {
         TEmf m;
         m.raw(81, DibRecord(100, 75, Logo, true));
         return m.Build();
       },
       {{1600, 1000}, {3840, 2160}}, -1, 100 * 75, false},
      {"40 distinct RLE8 layers of 4000 x 4000 stretched over the frame", [] { return Layers(4000, 254, 64, 40); },
       {{3840, 2160}}, -1, 3840 * 2160, false},
      // Sampled at 3840 x 2160, more than a preview decodes for one read.
      {"40 distinct RLE8 layers of 4000 x 4000, each over the frame but its bottom row, each left seen",
       [] { return Layers(4000, 254, 64, 39, true); }, {{3840, 2160}}, -1, -1, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp("decoding.emf");
    WriteFile(path, c.make());
    for (const TView& v : c.views) {
      SCOPED_TRACE(std::to_string(v.w) + " x " + std::to_string(v.h));
      const std::uint64_t before = WorkCounters().metafilePixelsDecoded;
      TPicture shown;
      shown.LoadPreview(rtl::Utf8ToString(path), v.w, v.h, true);
      auto* m = dynamic_cast<TMetafile*>(shown.Graphic());
      ASSERT_NE(m, nullptr);
      const std::uint64_t opened = WorkCounters().metafilePixelsDecoded;
      TBitmap view(v.w, v.h);
      view.Canvas()->StretchDraw({0, 0, v.w, v.h}, m);
      EXPECT_EQ(!rtl::StringToUtf8(m->Refusal()).empty(), c.refused) << rtl::StringToUtf8(m->Refusal());
      if (c.opened >= 0) EXPECT_EQ(opened - before, std::uint64_t(c.opened)) << "opened";
      if (c.painted >= 0) EXPECT_EQ(WorkCounters().metafilePixelsDecoded - opened, std::uint64_t(c.painted)) << "painted";
      // A second paint draws from what the first kept: nothing decoded again.
      const std::uint64_t again = WorkCounters().metafilePixelsDecoded;
      view.Canvas()->StretchDraw({0, 0, v.w, v.h}, m);
      if (c.keptAll) EXPECT_EQ(WorkCounters().metafilePixelsDecoded - again, 0u) << "painted again";
    }
    fs::remove(path);
  }
}

// The answer a file gets opened whole (TPicture::LoadFromFile) or as a
// preview: one and the same. A 270 MB EMF (its records past the header left
// as a hole in the file: they are never read) is refused by both before
// either reads it; an ordinary EMF is shown by both.
TEST(MetafileDecoding, AFileGetsOneAnswerOnEveryPath) {
  struct TCase {
    const char* what;
    std::uint64_t size;  // the file's size, its header's records then a hole
    bool refused;
  };
  const TCase cases[] = {
      {"an EMF of 270 MB", std::uint64_t(270) << 20, true},
      {"an EMF of a few records", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Temp("answer.emf");
    TEmf m;
    m.raw(81, DibRecord(40, 30, Logo, false));
    WriteFile(path, m.Build());
    if (c.size) fs::resize_file(path, c.size);
    const auto answer = [&](const std::function<void(TPicture&)>& open) {
      TPicture p;
      try {
        open(p);
      } catch (const rtl::EInvalidGraphic& e) {
        return rtl::StringToUtf8(e.Message());
      }
      return std::string();
    };
    const std::uint64_t before = WorkCounters().pixelBytes;
    const std::string whole = answer([&](TPicture& p) { p.LoadFromFile(rtl::Utf8ToString(path)); });
    const std::string preview = answer([&](TPicture& p) { p.LoadPreview(rtl::Utf8ToString(path), 800, 600, true); });
    EXPECT_EQ(whole, preview);
    EXPECT_EQ(!whole.empty(), c.refused) << whole;
    if (c.refused) {
      EXPECT_NE(whole.find("too large"), std::string::npos) << whole;
      EXPECT_EQ(WorkCounters().pixelBytes - before, 0u) << "refused before anything of it was played";
    }
    fs::remove(path);
  }
}

}  // namespace
}  // namespace metafile_decoding_test
}  // namespace gdi
