// What a metafile's paint costs is what it does: each draw of a bitmap
// covers pixels of the view, whether the bitmap is decoded for it or drawn
// again from what is kept. A file of thousands of draws over the picture
// gets one answer at every view size (shown, or refused in the preview's
// words) from a bounded amount of work, and what later bitmaps hide (layers
// stacked under a bitmap over all of the picture, draws over nine tenths of
// it, tiles) is not drawn at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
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
namespace metafile_cover_test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

struct TAnswer {
  std::string words;   // the refusal, from the open or the paint; empty: shown
  std::unique_ptr<TBitmap> view;
  std::uint64_t covered = 0, decoded = 0;  // by the paint
};

TAnswer Show(const std::string& path, int w, int h) {
  TAnswer a;
  TPicture picture;
  try {
    picture.LoadPreview(rtl::Utf8ToString(path), w, h, true);
  } catch (const rtl::EInvalidGraphic& e) {
    a.words = rtl::StringToUtf8(e.Message());
    return a;
  }
  auto* m = dynamic_cast<TMetafile*>(picture.Graphic());
  EXPECT_NE(m, nullptr);
  if (!m) return a;
  a.view = std::make_unique<TBitmap>(w, h);
  const std::uint64_t covered = WorkCounters().metafilePixelsCovered, decoded = WorkCounters().metafilePixelsDecoded;
  a.view->Canvas()->StretchDraw({0, 0, w, h}, m);
  a.covered = WorkCounters().metafilePixelsCovered - covered;
  a.decoded = WorkCounters().metafilePixelsDecoded - decoded;
  a.words = rtl::StringToUtf8(m->Refusal());
  return a;
}

const std::string kTooMuch = "Picture too large to preview: showing it needs more decoding than a preview does";

// Thousands of draws of one small bitmap, kept after its first decoding,
// and files drawn as programs draw them: each gets one answer at the
// sizes of the dialog, from no more than a preview's work. A file whose
// draws hide one another shows what its last ones alone show.
TEST(MetafileCover, EveryDrawCountsThePixelsItCoversAndAFileGetsOneAnswer) {
  struct TRow {
    const char* what;
    std::function<Bytes()> file;
    std::vector<std::pair<int, int>> views;
    bool refused;
    std::function<Bytes()> seen;  // the records a shown paint is drawn as (null: not compared)
  };
  const std::vector<std::pair<int, int>> dialog = {{400, 300}, {1600, 1000}};
  const std::vector<std::pair<int, int>> all = {{400, 300}, {800, 600}, {1600, 1000}, {3840, 2160}, {7680, 4320}};
  const TRow rows[] = {
      {"10,000 draws of a 1 x 1 bitmap over all of the frame", [] { return ManyDrawsEmf(10'000, true, false); }, dialog, false,
       [] { return ManyDrawsEmf(1, true, false); }},
      {"100,000 draws of a 1 x 1 bitmap over all of the frame", [] { return ManyDrawsEmf(100'000, true, false); }, dialog, false,
       [] { return ManyDrawsEmf(1, true, false); }},
      {"10,000 draws of a 1 x 1 bitmap over nine tenths of the frame", [] { return ManyDrawsEmf(10'000, false, false); }, all,
       false, [] { return ManyDrawsEmf(2, false, false); }},
      {"100,000 draws of a 1 x 1 bitmap over nine tenths of the frame", [] { return ManyDrawsEmf(100'000, false, false); },
       all, false, [] { return ManyDrawsEmf(2, false, false); }},
      {"20,000 draws of a 16 x 16 RLE8 bitmap over all of the frame", [] { return ManyDrawsEmf(20'000, true, true); }, dialog,
       false, [] { return ManyDrawsEmf(1, true, true); }},
      {"20,000 draws of a 16 x 16 RLE8 bitmap over nine tenths of the frame", [] { return ManyDrawsEmf(20'000, false, true); },
       all, false, [] { return ManyDrawsEmf(2, false, true); }},
      // Draws that write only part of what they cover (a source part
      // past the bitmap, a clip of several rectangles) hide what they
      // write.
      {"10,000 draws over nine tenths of the frame from a part twice the 1 x 1 bitmap's width",
       [] { return ManyDrawsEmf(10'000, false, false, true); }, all, false,
       [] { return ManyDrawsEmf(2, false, false, true); }},
      {"10,000 draws of a 1 x 1 bitmap over nine tenths of the frame under a clip that leaves out a corner",
       [] { return ManyDrawsEmf(10'000, false, false, false, true); }, all, false,
       [] { return ManyDrawsEmf(2, false, false, false, true); }},
      // Drawn as programs draw: each bitmap in a place of its own, or
      // layers of scans one over the other.
      {"100 layers of a 1 x 1 bitmap in each of 24 x 16 cells of the frame", [] { return CellLayersEmf(100); }, all,
       false, [] { return CellLayersEmf(100, 99); }},
      {"a 1 x 1 bitmap in each of 24 x 16 cells of the frame", [] { return CellLayersEmf(1); }, all, false, nullptr},
      {"300 RLE8 layers of 1024 x 1024 over all of the frame", [] { return RleLayersEmf(300); }, all, false,
       [] { return RleLayersEmf(300, 299); }},
  };
  const std::string path = Temp("cover.emf"), seenPath = Temp("cover-seen.emf");
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(path, row.file());
    if (row.seen) WriteFile(seenPath, row.seen());
    for (const auto& [w, h] : row.views) {
      SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
      const TAnswer a = Show(path, w, h);
      EXPECT_EQ(a.words, row.refused ? kTooMuch : "");
      // A draw past the budget is counted, then refused before it is made.
      EXPECT_LE(a.covered, std::uint64_t(kMaxPreviewPixels) + std::uint64_t(w) * h);
      EXPECT_LE(a.decoded, std::uint64_t(kMaxPreviewPixels) + std::uint64_t(w) * h);
      if (!row.seen || !a.view) continue;
      const TAnswer seen = Show(seenPath, w, h);
      ASSERT_TRUE(seen.view);
      EXPECT_EQ(a.covered, seen.covered) << "what the last draws hide is not drawn";
      int differ = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          differ += (a.view->GetSurface()->GetPixel(x, y) & 0xFFFFFF) != (seen.view->GetSurface()->GetPixel(x, y) & 0xFFFFFF);
      EXPECT_EQ(differ, 0);
    }
  }
  fs::remove(path);
  fs::remove(seenPath);
}

}  // namespace
}  // namespace metafile_cover_test
}  // namespace gdi
