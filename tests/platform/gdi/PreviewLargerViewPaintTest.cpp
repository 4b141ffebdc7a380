// What a paint of a picture fitted into a view larger than itself both ways
// decodes: the picture's own pixels once, a copy it stretches. Budgeted as a
// reduction (four bytes and a reducer's rows for each pixel shown), a read
// of the whole view does not fit and the paint goes in strips, each of
// which decodes an interlaced PNG (read whole for any part) again.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/gdi/PictureRead.h"
#include "platform/gdi/WorkCounters.h"
#include "platform/rtl/Strings.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi {
namespace preview_larger_view_paint_test {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

// 6000 x 4000 fitted into 6400 x 4200: one paint decodes the file's 24 M
// pixels once, interlaced or not; and the paint is a read of the file.
TEST(PreviewLargerViewPaint, APictureFittedIntoALargerViewIsDecodedOncePerPaint) {
  constexpr int kW = 6000, kH = 4000, kViewW = 6400, kViewH = 4200;
  const auto pixel = [](int x, int y) { return std::uint32_t(x / 9 % 2 ? 0xD0D0D0 : 0x303030) ^ std::uint32_t(y / 7 % 2 ? 0x00A000 : 0); };
  for (const bool interlaced : {true, false}) {
    SCOPED_TRACE(interlaced ? "interlaced PNG" : "PNG");
    const std::string path = Temp("larger-view-paint.png");
    WriteFile(path, RgbPng(kW, kH, interlaced, pixel));
    TPicture shown;
    shown.LoadPreview(rtl::Utf8ToString(path), kViewW, kViewH, true);
    ASSERT_EQ(shown.Width(), kW);
    auto* preview = dynamic_cast<TPreviewImage*>(shown.Graphic());
    ASSERT_NE(preview, nullptr);
    TBitmap view(kViewW, kViewH);
    const std::uint64_t before = WorkCounters().pixelsDecoded;
    view.Canvas()->StretchDraw({0, 0, kViewW, kViewH}, shown.Graphic());
    const std::uint64_t decoded = WorkCounters().pixelsDecoded - before;
    EXPECT_EQ(rtl::StringToUtf8(preview->Refusal()), "");
    EXPECT_LE(decoded, std::uint64_t(kW) * kH) << "the paint decoded the picture more than once";
    EXPECT_GT(decoded, 0u) << "the paint is a read of the file";
    fs::remove(path);
  }
}

}  // namespace
}  // namespace preview_larger_view_paint_test
}  // namespace gdi
