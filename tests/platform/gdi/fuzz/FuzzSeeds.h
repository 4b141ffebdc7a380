// First inputs of the picture fuzz targets that cannot be made by a tool:
// the sample pictures of the format tests. With TVL_FUZZ_SEEDS=<folder> in
// the environment a target writes its samples there and ends; scripts/fuzz
// does this when it starts a new corpus.
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/PictureRead.h"
#include "tests/platform/gdi/PictureFixtures.h"

namespace gdi::fixtures {

inline void WriteSeedsIfAsked(const std::vector<std::pair<std::string, Bytes>>& seeds) {
  const char* dir = std::getenv("TVL_FUZZ_SEEDS");
  if (!dir || !*dir) return;
  int rc = 0;
  for (const auto& [name, bytes] : seeds) {
    const std::string path = std::string(dir) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) rc = 1;
    if (f && std::fclose(f) != 0) rc = 1;
  }
  std::exit(rc);
}

// The reads a picture's input is put through: whole, fitted into a small
// preview, and in part, the last two within a preview's memory.
inline std::array<TReadRequest, 3> PreviewRequests() {
  TReadRequest whole, fitted, part;
  fitted.fit = true;
  fitted.width = 7;
  fitted.height = 5;
  fitted.memoryCap = kPreviewMemoryCap;
  part.part = {3, 2, 11, 9};
  part.memoryCap = kPreviewMemoryCap;
  return {whole, fitted, part};
}

}  // namespace gdi::fixtures
