// libFuzzer target for the Windows metafile player, seeded with the format
// tests' pictures (placeable shapes; text and a polygon sized by the
// window), an object table declared full and a restore with no save; see
// FuzzSeeds.h and MetafileFuzz.h.
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"
#include "tests/platform/gdi/fuzz/MetafileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace gdi::fixtures;
  WriteSeedsIfAsked({{"seed-shapes.wmf", SampleShapesWmf()},
                     {"seed-text.wmf", SampleTextWmf()},
                     {"seed-object-table.wmf", ObjectTableWmf(64, 8)},
                     {"seed-restore.wmf", RestoreWmf(1)}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gdi::fixtures::LoadAndDrawMetafile(data, size);
  return 0;
}
