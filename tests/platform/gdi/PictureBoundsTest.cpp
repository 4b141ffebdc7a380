// Photos whose decoding a preview's memory just holds, as users make them
// (a progressive save at high quality, a camera's file with its metadata
// after the picture): each gets one answer at every view size and on every
// path the picture dialog takes, read within the memory a preview is given;
// a photo whose file and coefficients alone pass that memory is refused on
// every path alike. The photos are flat (their decoding costs what their
// size does, not their detail) and padded to the bytes the reports' photos
// have.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/GdiTestUtil.h"
#include "tests/platform/gdi/JpegFixtures.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

constexpr const char* kTooLarge =
    "Picture too large to preview: showing it needs more than the 256 MB a preview is given";

// `bytes` of camera data after the end marker.
Bytes WithTrailingData(Bytes b, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) b.push_back(std::uint8_t(i * 31 + (i >> 9)));
  return b;
}

// With TVL_GDI_PNG_DIR set, `view` is written there as <name>.png to be looked at.
void Keep(const TBitmap& view, const std::string& name) {
  if (const char* dir = std::getenv("TVL_GDI_PNG_DIR")) WriteSurfacePng(*view.GetSurface(), std::string(dir) + "/" + name + ".png");
}

struct TPhotoRow {
  const char* what;
  std::function<Bytes()> file;  // made when its row runs
  bool shown;
};

const std::vector<TPhotoRow>& PhotoRows() {
  static const std::vector<TPhotoRow> rows = {
      // Progressive saves at high quality, as large as the reports' files:
      // their coefficients leave some 9 to 14 MB beside the file, where
      // decoding them takes well under one.
      {"progressive 4:4:4 JPEG of 6200 x 6200 in 11.6 MB",
       [] { return JpegPaddedTo(FlatProgressiveJpeg(6200, 6200, 3, 5, 0, false), 11'600'000); }, true},
      {"progressive 4:2:0 JPEG of 9800 x 7600 in 13.7 MB",
       [] { return JpegPaddedTo(FlatProgressiveJpeg(9800, 7600, 3, 5, 0, false, 2, 2), 13'700'000); }, true},
      // Shown fitted in a small view and refused in a wider one, until the
      // fitted read was made within what the load left for it.
      {"progressive 4:4:4 JPEG of 6080 x 6080 in 4.6 MB",
       [] { return JpegPaddedTo(FlatProgressiveJpeg(6080, 6080, 3, 5, 0, false), 4'600'000); }, true},
      {"progressive 4:4:4 JPEG of 6080 x 6080 in 4.6 MB and 7.4 MB of camera data after its end",
       [] { return WithTrailingData(JpegPaddedTo(FlatProgressiveJpeg(6080, 6080, 3, 5, 0, false), 4'600'000), 7'400'000); },
       true},
      // Its file and its decoding leave less than a band beside them: refused
      // on every path alike, not decoded whole at every read.
      {"progressive 4:4:4 JPEG of 6080 x 6080 whose file leaves 4 MB beside its decoding",
       [] {
         const Bytes f = FlatProgressiveJpeg(6080, 6080, 3, 5, 0, false);
         return JpegPaddedTo(f, kPreviewMemoryCap - JpegWholeDecodeBytes(f.data(), f.size()) - 4'000'000);
       },
       false},
      // The file and its coefficients alone are more than a preview's memory.
      {"progressive 4:4:4 JPEG of 6400 x 6400 in 24 MB",
       [] { return JpegPaddedTo(FlatProgressiveJpeg(6400, 6400, 3, 5, 0, false), 24'000'000); }, false},
  };
  return rows;
}

class PhotoAtTheBound : public ::testing::TestWithParam<int> {};

// Fitted in the dialog's column as it opens and in a maximised dialog's; a
// fitted view widened by the splitter; at natural
// size in a maximised dialog, at its top left and its bottom right; and
// read from a stream as a graphic is: one answer, each read within a
// preview's memory (the file included) beside what the process held.
TEST_P(PhotoAtTheBound, GetsOneAnswerAtEveryViewSizeAndOnEveryPath) {
  const TPhotoRow& row = PhotoRows()[std::size_t(GetParam())];
  SCOPED_TRACE(row.what);
  const std::string path = Temp("bound.jpg");
  const Bytes file = row.file();
  WriteFile(path, file);
  const rtl::String name = rtl::Utf8ToString(path);
  struct TCase {
    std::string what;
    std::function<std::string(TPicture&)> run;  // the refusal, or empty when shown
    std::uint64_t callerBytes;  // what the caller holds besides: its views, a stream
  };
  const auto refusal = [](TPicture& p) {
    auto* preview = dynamic_cast<TPreviewImage*>(p.Graphic());
    return preview ? rtl::StringToUtf8(preview->Refusal()) : std::string("not a preview");
  };
  std::vector<TCase> cases;
  for (const auto& [w, h] : {std::pair{190, 190}, {1600, 1000}})
    cases.push_back({"fitted into " + std::to_string(w) + " x " + std::to_string(h), [&, w = w, h = h](TPicture& p) {
                       p.LoadPreview(name, w, h, true);
                       TBitmap view(w, h);
                       view.Canvas()->StretchDraw({0, 0, w, h}, p.Graphic());
                       if (w == 1600) Keep(view, "bound-" + std::to_string(GetParam()) + "-fit");
                       // At the view's own resolution: what a read holds beside the
                       // coefficients is the view's pixels and a row of sums.
                       const Surface* read = dynamic_cast<TPreviewImage*>(p.Graphic())->ReadPixels();
                       if (refusal(p).empty() && (!read || read->Width() != w || read->Height() != h))
                         return std::string("read at another size");
                       return refusal(p);
                     },
                     std::uint64_t(w) * h * 4});
  cases.push_back({"fitted into 640 x 640, widened to 1280 x 640", [&](TPicture& p) {
                     p.LoadPreview(name, 640, 640, true);
                     TBitmap a(640, 640), b(1280, 640);
                     a.Canvas()->StretchDraw({0, 0, 640, 640}, p.Graphic());
                     if (!refusal(p).empty()) return refusal(p);
                     b.Canvas()->StretchDraw({0, 0, 1280, 640}, p.Graphic());
                     return refusal(p);
                   },
                   (640 + 1280) * 640 * 4});
  cases.push_back({"at natural size in 1600 x 1000, top left and bottom right", [&](TPicture& p) {
                     p.LoadPreview(name, 1600, 1000, false);
                     TBitmap view(1600, 1000);
                     const int w = p.Width(), h = p.Height();
                     for (const auto& [x, y] : {std::pair{0, 0}, {w - 1600, h - 1000}}) {
                       view.Canvas()->StretchDraw({-x, -y, w - x, h - y}, p.Graphic());
                       if (!refusal(p).empty()) return refusal(p);
                     }
                     Keep(view, "bound-" + std::to_string(GetParam()) + "-nat");
                     return std::string();
                   },
                   1600 * 1000 * 4});
  const std::string small = Temp("small.jpg");
  WriteFile(small, FlatProgressiveJpeg(8, 8, 3, 5, 0, false));
  cases.push_back({"read from a stream (190 x 190, fitted)", [&](TPicture& p) {
                     // A preview graphic reads a stream of its kind: the kind of the file it was opened with.
                     p.LoadPreview(rtl::Utf8ToString(small), 190, 190, true);
                     rtl::TMemoryStream stream;
                     stream.WriteBuffer(file.data(), rtl::Int64(file.size()));
                     stream.SetPosition(0);
                     p.Graphic()->LoadFromStream(&stream);
                     TBitmap view(190, 190);
                     view.Canvas()->StretchDraw({0, 0, 190, 190}, p.Graphic());
                     return refusal(p);
                   },
                   190 * 190 * 4 + file.size()});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool measured = test::ResetPeak();
    const long resident = test::StatusKb("VmRSS");
    std::string answer;
    {
      TPicture picture;
      try {
        answer = c.run(picture);
      } catch (const rtl::EInvalidGraphic& e) {
        answer = rtl::StringToUtf8(e.Message());
      }
    }
    EXPECT_EQ(answer, row.shown ? "" : kTooLarge);
    // The budget (the file in it), and what the caller holds besides.
    if (measured && row.shown)
      EXPECT_LE(test::StatusKb("VmHWM") - resident, long((kPreviewMemoryCap + c.callerBytes) >> 10) + 2048)
          << "kilobytes more at the peak";
  }
  fs::remove(path);
  fs::remove(small);
}

INSTANTIATE_TEST_SUITE_P(Rows, PhotoAtTheBound, ::testing::Range(0, int(PhotoRows().size())));

// A photo's pixels as libjpeg decodes the whole file, 0xRRGGBB a pixel.
struct TBoundsReference {
  int width = 0, height = 0;
  std::vector<std::uint32_t> px;
};
TBoundsReference BoundsReferenceDecode(const Bytes& jpeg) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  TBoundsReference r;
  r.width = int(c.output_width);
  r.height = int(c.output_height);
  r.px.resize(std::size_t(r.width) * std::size_t(r.height));
  std::vector<JSAMPLE> row(std::size_t(r.width) * 3);
  while (c.output_scanline < c.output_height) {
    const std::size_t y = c.output_scanline;
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&c, &p, 1);
    for (int x = 0; x < r.width; ++x)
      r.px[y * std::size_t(r.width) + std::size_t(x)] =
          std::uint32_t(row[std::size_t(x) * 3]) << 16 | std::uint32_t(row[std::size_t(x) * 3 + 1]) << 8 | row[std::size_t(x) * 3 + 2];
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  return r;
}

// A photo's detail: diagonal lines one pixel wide (a stretch makes them
// steeper), rings, and a colour that changes with every row and column.
std::uint32_t DetailedPhotoPixel(int x, int y) {
  const bool line = (x - y / 2) % 97 == 0 || (x + y) % 211 == 0;
  const int ring = int(std::sqrt(double((x - 1500) * (x - 1500) + (y - 1100) * (y - 1100)))) / 9 % 2;
  if (line) return 0x101010;
  return std::uint32_t((x * 255 / 3200) & 0xFF) << 16 | std::uint32_t((y * 255 / 2400) & 0xFF) << 8 |
         std::uint32_t(ring ? 0xC0 : 0x40);
}

// A progressive photo whose decoding leaves a preview little more than the
// band it must hold (its coefficients and camera data fill the rest), seen
// at natural size in large views and scrolled from its top to its bottom
// and back, sideways too: every paint shows exactly the file's pixels at
// the place in view, whatever the band a read may make, and the file's
// scans are decoded once, for the load, not again at every scroll.
TEST(PhotoAtTheBoundScrolled, EveryPaintAtNaturalSizeIsTheFilesPixels) {
  constexpr int kW = 3200, kH = 2400;
  const Bytes photo = EncodedJpeg(kW, kH, true, DetailedPhotoPixel, 3, true, 90);
  const TBoundsReference ref = BoundsReferenceDecode(photo);
  ASSERT_EQ(ref.width, kW);
  const std::uint64_t whole = JpegWholeDecodeBytes(photo.data(), photo.size());
  ASSERT_GT(whole, 0u);
  const std::string path = Temp("scrolled.jpg");
  for (const std::uint64_t left : {std::uint64_t(8'600'000), std::uint64_t(15'800'000)}) {
    WriteFile(path, JpegPaddedTo(photo, kPreviewMemoryCap - whole - left));
    const std::uint64_t decodes = WorkCounters().wholeDecodes;
    int paints = 0;
    for (const auto& [vw, vh] : {std::pair{1600, 1000}, {1400, 900}, {1200, 1200}, {1600, 1600}}) {
      SCOPED_TRACE(std::to_string(left) + " bytes left, view " + std::to_string(vw) + " x " + std::to_string(vh));
      TPicture picture;
      ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), vw, vh, false));
      const std::uint64_t loaded = WorkCounters().wholeDecodes;
      TBitmap view(vw, vh);
      // Down the left edge half a view and more at a time, across,
      // back up the right edge, then back to the top left.
      std::vector<std::pair<int, int>> at;
      for (int y = 0; y < kH - vh; y += vh / 2 + 37) at.push_back({0, y});
      at.push_back({0, kH - vh});
      at.push_back({kW - vw, kH - vh});
      for (int y = kH - vh; y > 0; y -= vh / 2 + 11) at.push_back({kW - vw, y});
      at.push_back({kW - vw, 0});
      at.push_back({0, 0});
      for (const auto& [x, y] : at) {
        view.Canvas()->StretchDraw({-x, -y, kW - x, kH - y}, picture.Graphic());
        ++paints;
        ASSERT_EQ(rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal()), "");
        std::uint64_t wrong = 0;
        double squares = 0;
        for (int j = 0; j < vh; ++j)
          for (int i = 0; i < vw; ++i) {
            const std::uint32_t a = view.GetSurface()->GetPixel(i, j) & 0xFFFFFF,
                                b = ref.px[std::size_t(y + j) * kW + std::size_t(x + i)];
            if (a == b) continue;
            ++wrong;
            for (int s = 0; s < 24; s += 8) {
              const double d = double(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
              squares += d * d;
            }
          }
        if (wrong) {
          Keep(view, "scrolled-" + std::to_string(vw) + "x" + std::to_string(vh) + "-" + std::to_string(x) + "-" +
                         std::to_string(y));
          ADD_FAILURE() << wrong << " pixels not the file's at (" << x << ", " << y << "): "
                        << 10 * std::log10(255.0 * 255.0 / (squares / (3.0 * vw * vh))) << " dB";
        }
      }
      // The scans decoded for the load serve every part: no paint decodes the file again.
      EXPECT_EQ(WorkCounters().wholeDecodes - loaded, 0u) << "whole decodes while the view was moved";
    }
    RecordProperty("decodes" + std::to_string(left), std::to_string(WorkCounters().wholeDecodes - decodes));
    std::printf("%llu bytes left: %llu whole decodes for %d paints\n", static_cast<unsigned long long>(left),
                static_cast<unsigned long long>(WorkCounters().wholeDecodes - decodes), paints);
  }
  fs::remove(path);
}

// Such a photo at natural size panned sideways across its width a view and
// more at a time: the band read when the view leaves the first runs across
// the picture, so that the pan decodes the file again once, not at every
// step.
TEST(PhotoAtTheBoundPanned, SidewaysDecodesTheFileAgainOnce) {
  const std::string path = Temp("panned.jpg");
  WriteFile(path, JpegPaddedTo(FlatProgressiveJpeg(6080, 6080, 3, 5, 0, false), 4'600'000));
  TPicture picture;
  ASSERT_NO_THROW(picture.LoadPreview(rtl::Utf8ToString(path), 640, 640, false));
  TBitmap view(640, 640);
  const std::uint64_t decodes = WorkCounters().wholeDecodes;
  int paints = 0;
  for (int left = 0; left <= 6080 - 640; left += 1088, ++paints)
    view.Canvas()->StretchDraw({-left, -2000, 6080 - left, 4080}, picture.Graphic());
  EXPECT_EQ(rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal()), "");
  EXPECT_LE(WorkCounters().wholeDecodes - decodes, 1u) << paints << " paints";
  fs::remove(path);
}

// A file that leaves a preview little memory beside itself (a BMP of nearly
// 256 MB, its pixels zero): every view size gets the one answer, shown,
// from as many pixels as that memory holds where the view asks more.
TEST(PhotoAtTheBoundPanned, AFileThatLeavesLittleMemoryIsShownAtEveryViewSize) {
  const std::string path = Temp("large.bmp");
  constexpr int kW = 9000, kH = 9936;
  const std::uint32_t stride = kW * 3, bits = stride * kH;
  TWriter f;
  f.u8('B').u8('M').u32(54 + bits).u32(0).u32(54);
  f.u32(40).i32(kW).i32(kH).u16(1).u16(24).u32(0).u32(bits).u32(0).u32(0).u32(0).u32(0);
  WriteFile(path, f.b);
  fs::resize_file(path, 54 + std::uint64_t(bits));  // sparse: no disk taken
  ASSERT_LT(fs::file_size(path), kPreviewMemoryCap);
  for (const auto& [w, h] : {std::pair{190, 190}, {1600, 1000}})
    for (bool fitted : {true, false}) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + (fitted ? ", fitted" : ", natural size"));
      TPicture picture;
      std::string answer;
      try {
        picture.LoadPreview(rtl::Utf8ToString(path), w, h, fitted);
        TBitmap view(w, h);
        view.Canvas()->StretchDraw(fitted ? rtl::TRect{0, 0, w, h} : rtl::TRect{-kW / 2, -kH / 2, kW / 2, kH / 2},
                                   picture.Graphic());
        answer = rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal());
        EXPECT_EQ(view.GetSurface()->GetPixel(w / 2, h / 2) & 0xFFFFFF, 0u);
      } catch (const rtl::EInvalidGraphic& e) {
        answer = rtl::StringToUtf8(e.Message());
      }
      EXPECT_EQ(answer, "");
    }
  fs::remove(path);
}

// `records` RLE8 bitmaps of `side` x `side`, each of its own palette (its
// body leaves all of it to entry 0), each stretched over the whole picture
// (or its top `high` of 40 rows); `allSeen`: in units of a twentieth of
// the frame's, each under a clip of the file's that leaves it seen where the
// later ones draw, so that no record hides those before it.
Bytes OwnBitmapsEmf(int records, int side, int high = 40, bool allSeen = false) {
  TEmf m;
  const int unit = allSeen ? 20 : 1;
  if (allSeen) {
    m.rec(17, {8});                   // EMR_SETMAPMODE: anisotropic
    m.rec(9, {40 * unit, 40 * unit});  // EMR_SETWINDOWEXTEX
    m.rec(11, {40, 40});              // EMR_SETVIEWPORTEXTEX
  }
  for (int i = 0; i < records; ++i) {
    if (allSeen && i > 0) KeepLayerSeen(m, i - 1, 40 * unit, high * unit);
    TWriter r;
    r.i32(0).i32(0).i32(39).i32(39);
    r.i32(0).i32(0).i32(0).i32(0).i32(side).i32(side);
    r.u32(80).u32(48).u32(128).u32(2);
    r.u32(0).u32(0x00CC0020).i32(40 * unit).i32(high * unit);
    r.u32(40).i32(side).i32(side).u16(1).u16(8).u32(1).u32(2).u32(0).u32(0).u32(2).u32(0);
    r.u32(0x00FF0000u).u32(std::uint32_t(i));  // red, and an entry of its own
    r.u8(0).u8(1).u8(0).u8(0);
    m.raw(81, r.b);
  }
  return m.Build();
}

// Metafiles whose records draw large RLE bitmaps, as drawing programs
// write them: a record costs the bitmap's pixels that the view samples
// (the view's pixels for a bitmap larger than the part of the view it
// covers), bounded as a raster picture's decoding is; small bitmaps
// stretched over the picture cost their own pixels (the area they cover
// is not decoding). A file whose records decode more
// is told at once as too much to preview (at the paint that asks it, over
// the picture), not waited for, while files of a few such bitmaps, or of
// many drawn at one place (drawn once), are shown however large their
// bitmaps; a file that alone fills a preview's memory is refused unread.
TEST(MetafileAtTheBound, RecordsThatAskTooMuchDecodingAreToldNotWaitedFor) {
  const std::string work = "Picture too large to preview: showing it needs more decoding than a preview does",
                    memory = "Picture too large to preview: showing it needs more than the 256 MB a preview is given";
  struct TRow {
    const char* what;
    std::function<Bytes()> file;
    std::string answer;
  };
  const TRow rows[] = {
      {"EMF of 500 records of 1024 x 1024 RLE8 bitmaps of their own, each over the picture, each left seen",
       [] { return OwnBitmapsEmf(500, 1024, 40, true); }, work},
      // The last hides the others, which are not drawn.
      {"EMF of 500 records of 1024 x 1024 RLE8 bitmaps of their own, each over the whole picture",
       [] { return OwnBitmapsEmf(500, 1024); }, ""},
      {"EMF of 500 records of 64 x 64 RLE8 bitmaps of their own, each over the whole picture",
       [] { return OwnBitmapsEmf(500, 64); }, ""},
      {"EMF of 2,000 records of one 4000 x 4000 RLE8 bitmap at one place (274 MB)", [] { return FullRleEmf(4000, 2000); },
       memory},
      {"EMF of 40 records of one 4000 x 4000 RLE8 bitmap, each at its own place", [] { return FullRleEmf(4000, 40, 40); },
       ""},
      {"EMF of 300 records of 1024 x 1024 RLE8 bitmaps of their own, each over the whole picture",
       [] { return OwnBitmapsEmf(300, 1024); }, ""},
      {"EMF of 3 records of one 4000 x 4000 RLE8 bitmap at one place", [] { return FullRleEmf(4000, 3); }, ""},
      {"EMF of 12 records of one 4000 x 4000 RLE8 bitmap, each at its own place", [] { return FullRleEmf(4000, 12, 12); },
       ""},
      {"EMF of 200 records of one 1000 x 1000 RLE8 bitmap, each at its own place", [] { return FullRleEmf(1000, 200, 200); },
       ""},
  };
  const std::string path = Temp("bitmaps.emf");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(path, row.file());
    const std::uint64_t before = WorkCounters().metafilePixelsDecoded;
    std::string answer;
    {
      TPicture picture;
      try {
        picture.LoadPreview(rtl::Utf8ToString(path), 800, 800, true);
        TBitmap view(800, 800);
        view.Canvas()->StretchDraw({0, 0, 800, 800}, picture.Graphic());
        answer = rtl::StringToUtf8(dynamic_cast<TMetafile*>(picture.Graphic())->Refusal());
        // The bitmap's colours, not the paper or a note.
        const std::uint32_t middle = view.GetSurface()->GetPixel(400, 400) & 0xFFFFFF;
        if (answer.empty()) EXPECT_TRUE(middle == 0xFF0000u || middle == 0x0000FFu) << std::hex << middle;
        else EXPECT_EQ(middle, 0xFFFFFFu);
      } catch (const rtl::EInvalidGraphic& e) {
        answer = rtl::StringToUtf8(e.Message());
      }
    }
    EXPECT_EQ(answer, row.answer);
    // The play when the file is opened and the paint: each within the bound.
    EXPECT_LE(WorkCounters().metafilePixelsDecoded - before, 2 * std::uint64_t(kMaxPreviewPixels) + (1u << 17));
  }
  fs::remove(path);
}

// A large metafile (1,500 records of a 4000 x 4000 RLE8 bitmap, 204 MB) is
// held once from the disk to the picture, on each path a preview opens it
// by: the one buffer it is read into is the one it plays from, so that
// opening and painting it takes little more than its size at the peak.
TEST(MetafileAtTheBound, ALargeMetafileIsHeldOnce) {
  const std::string path = Temp("large.emf");
  std::size_t size = 0;
  {
    const Bytes file = FullRleEmf(4000, 1500);
    size = file.size();
    WriteFile(path, file);
  }
  ASSERT_GT(size, std::size_t(200'000'000));
  const rtl::String name = rtl::Utf8ToString(path);
  const std::function<void(TPicture&)> opens[] = {
      [&](TPicture& p) { p.LoadPreview(name, 800, 800, true); },
      [&](TPicture& p) { p.LoadPreviewData(name, TPicture::ReadPreviewFile(name), 800, 800, true); },
  };
  for (const auto& open : opens) {
    const bool measured = test::ResetPeak();
    const long resident = test::StatusKb("VmRSS");
    {
      TPicture picture;
      open(picture);
      TBitmap view(800, 800);
      view.Canvas()->StretchDraw({0, 0, 800, 800}, picture.Graphic());
      const std::uint32_t middle = view.GetSurface()->GetPixel(400, 400) & 0xFFFFFF;
      EXPECT_TRUE(middle == 0xFF0000u || middle == 0x0000FFu) << std::hex << middle;
    }
    if (!measured) continue;
    RecordProperty("peak_kb_" + std::to_string(&open - opens), std::to_string(test::StatusKb("VmHWM") - resident));
    EXPECT_LE(test::StatusKb("VmHWM") - resident, long(size * 13 / 10 >> 10) + 100 * 1024)
          << "kilobytes more at the peak for a file of " << (size >> 10);
  }
  fs::remove(path);
}

// A large progressive photo whose decoding leaves a preview room for less
// than a 3840 x 2160 view's pixels: each paint of that view decodes the
// file once, its rows drawn as they are made, and shows what one read of
// the picture at the view's size makes.
TEST(PhotoAtTheBound, AViewLargerThanAReadIsPaintedFromOneDecode) {
  constexpr int kSide = 6200, kW = 3840, kH = 2160;
  const Bytes photo = EncodedJpeg(kSide, kSide, true, [](int x, int y) {
    return std::uint32_t((x / 25) & 0xFF) << 16 | std::uint32_t((y / 25) & 0xFF) << 8 | std::uint32_t(((x + y) / 50) & 0xFF);
  }, 3, true);
  const Bytes file = JpegPaddedTo(photo, 11'600'000);
  ASSERT_LT(kPreviewMemoryCap - file.size() - JpegWholeDecodeBytes(file.data(), file.size()),
            std::uint64_t(kW) * kH * 5)
      << "the view's pixels are more than a read may hold beside the decoding";
  // One read of all of it at the view's size, given the memory to hold it.
  TReadRequest all;
  all.width = kW;
  all.height = kH;
  all.memoryCap = std::size_t(1) << 30;
  const std::unique_ptr<Surface> expected = DecodeJpeg(file.data(), file.size(), all);
  ASSERT_EQ(expected->Width(), kW);
  ASSERT_EQ(expected->Height(), kH);
  const std::string path = Temp("large-photo.jpg");
  WriteFile(path, file);
  TPicture picture;
  picture.LoadPreview(rtl::Utf8ToString(path), kW, kH, true);
  for (int paint = 0; paint < 2; ++paint) {
    SCOPED_TRACE(paint);
    TBitmap view(kW, kH);
    const std::uint64_t before = WorkCounters().wholeDecodes;
    view.Canvas()->StretchDraw({0, 0, kW, kH}, picture.Graphic());
    EXPECT_EQ(WorkCounters().wholeDecodes - before, 1u);
    EXPECT_EQ(rtl::StringToUtf8(dynamic_cast<TPreviewImage*>(picture.Graphic())->Refusal()), "");
    int differ = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        differ += (view.GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (expected->GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differ, 0);
  }
  fs::remove(path);
}

}  // namespace
}  // namespace gdi
