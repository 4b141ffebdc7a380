// libFuzzer target for the enhanced metafile player, seeded with the format
// tests' picture (shapes, stock objects, a bitmap, text); see FuzzSeeds.h
// and MetafileFuzz.h.
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"
#include "tests/platform/gdi/fuzz/MetafileFuzz.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gdi::fixtures::WriteSeedsIfAsked({{"seed-shapes.emf", gdi::fixtures::SampleEmf()}});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gdi::fixtures::LoadAndDrawMetafile(data, size);
  return 0;
}
