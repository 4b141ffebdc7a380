// libFuzzer target for the TIFF reader (libtiff, memory to memory). Seeded
// with the writer's own files and a picture stored plane by plane (see
// FuzzSeeds.h) and, where ffmpeg is at
// hand, files of other layouts and compressions made by scripts/fuzz.
// Every input must either load or raise EInvalidGraphic.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gdi::Surface s(5, 3, 32);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) s.Row32(y)[x] = 0x40000000u * std::uint32_t(x % 4) | 0x10305u * std::uint32_t(y + x);
  gdi::fixtures::WriteSeedsIfAsked({{"seed-rgb.tif", gdi::EncodeTiff(s, false)},
                                    {"seed-rgba.tif", gdi::EncodeTiff(s, true)},
                                    {"seed-planes.tif", gdi::fixtures::TiffOnePlaneOfThree(6, 4)},
                                    {"seed-bottom-up.tif", gdi::fixtures::StripTiff(6, 20, 3, 8, 4, [](int x, int y, int k) {
                                       return x * 40 + y + k;
                                     })}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const gdi::TReadRequest& r : gdi::fixtures::PreviewRequests()) {
    try {
      bool alpha = false;
      (void)gdi::DecodeTiff(data, size, &alpha, r);
    } catch (const rtl::EInvalidGraphic&) {
    }
  }
  return 0;
}
