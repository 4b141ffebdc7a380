// libFuzzer target for the enhanced metafile player, seeded with the format
// tests' picture (shapes, stock objects, a bitmap, text) and small forms of
// the pictures that ask for much work (huge text, font sizes and shapes,
// long lines, a restore with no save); see FuzzSeeds.h and MetafileFuzz.h.
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"
#include "tests/platform/gdi/fuzz/MetafileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace gdi::fixtures;
  WriteSeedsIfAsked({{"seed-shapes.emf", SampleEmf()},
                     {"seed-big-text.emf", BigTextEmf(2000, 16)},
                     {"seed-font-sizes.emf", FontSizesEmf(6, 4)},
                     {"seed-polyline.emf", PolylineEmf(24, 0)},
                     {"seed-wide-polyline.emf", PolylineEmf(24, 2000)},
                     {"seed-ellipses.emf", HugeShapesEmf(42, 3)},
                     {"seed-pies.emf", HugeShapesEmf(47, 3)},
                     {"seed-round-rects.emf", HugeShapesEmf(44, 3)},
                     {"seed-restore.emf", RestoreEmf(-1, 0)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gdi::fixtures::LoadAndDrawMetafile(data, size);
  return 0;
}
