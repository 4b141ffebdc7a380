// First inputs of the picture fuzz targets that cannot be made by a tool:
// the sample pictures of the format tests. With TVL_FUZZ_SEEDS=<folder> in
// the environment a target writes its samples there and ends; scripts/fuzz
// does this when it starts a new corpus.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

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

}  // namespace gdi::fixtures
