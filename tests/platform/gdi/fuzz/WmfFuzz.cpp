// libFuzzer target for the Windows metafile player, seeded with the format
// tests' pictures (placeable shapes; text and a polygon sized by the
// window); see FuzzSeeds.h and MetafileFuzz.h.
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"
#include "tests/platform/gdi/fuzz/MetafileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gdi::fixtures::WriteSeedsIfAsked(
      {{"seed-shapes.wmf", gdi::fixtures::SampleShapesWmf()}, {"seed-text.wmf", gdi::fixtures::SampleTextWmf()}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gdi::fixtures::LoadAndDrawMetafile(data, size);
  return 0;
}
