// libFuzzer target for the icon reader: the directory, every one of the
// first entries (whole and fitted into a preview), and the picture class
// that shows the largest entry, drawn.
// Seeded with the format tests' icon (every entry depth and a PNG entry);
// see FuzzSeeds.h. Every input must either load or raise EInvalidGraphic.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gdi::fixtures::WriteSeedsIfAsked({{"seed-depths.ico", gdi::fixtures::SampleIco()}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t count = 0;
  try {
    count = gdi::IcoEntries(data, size).size();
  } catch (const rtl::EInvalidGraphic&) {
    return 0;
  }
  gdi::TReadRequest fitted;  // as a preview reads the entry
  fitted.fit = true;
  fitted.width = 3;
  fitted.height = 2;
  fitted.memoryCap = gdi::kPreviewMemoryCap;
  for (std::size_t i = 0; i < count && i < 8; ++i) {
    for (const gdi::TReadRequest& r : {gdi::TReadRequest{}, fitted}) {
      try {
        (void)gdi::DecodeIcoEntry(data, size, int(i), r);
      } catch (const rtl::EInvalidGraphic&) {
      }
    }
  }
  rtl::TMemoryStream stream;
  stream.WriteBuffer(data, rtl::Int64(size));
  stream.SetPosition(0);
  gdi::TIconImage icon;
  try {
    icon.LoadFromStream(&stream);
  } catch (const rtl::EInvalidGraphic&) {
    return 0;
  }
  gdi::TBitmap canvas(7, 5);
  canvas.Canvas()->StretchDraw(rtl::Rect(0, 0, 7, 5), &icon);
  return 0;
}
