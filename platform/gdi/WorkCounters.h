// Counts of the work that drawing and reading pictures does, so that tests
// can check that a hostile picture costs a bounded amount of it without
// timing anything. Relaxed atomic counters: cheap, and only the difference
// around one call on one thread means anything.
#pragma once

#include <atomic>
#include <cstdint>

namespace gdi {

struct TWorkCounters {
  std::atomic<std::uint64_t> glyphsRendered{0};  // glyph images rasterised, whole or in part
  std::atomic<std::uint64_t> shapeRows{0};       // rows built for ellipses, round rectangles and polygons
  std::atomic<std::uint64_t> sweepRows{0};       // rows tested pixel by pixel for an arc's or a pie's sweep
  std::atomic<std::uint64_t> lineSteps{0};       // pen positions visited along lines
  std::atomic<std::uint64_t> objectSlots{0};     // slots looked at to place a metafile's objects
  std::atomic<std::uint64_t> pixelBytes{0};      // pixel memory allocated: surfaces, picture readers' buffers
  std::atomic<std::uint64_t> pixelsDecoded{0};   // pixels picture readers decoded and handed on to be kept
  std::atomic<std::uint64_t> wholeDecodes{0};    // files decoded whole for a read (progressive JPEG, interlaced PNG and GIF)
  std::atomic<std::uint64_t> rowsDecoded{0};     // rows of pictures decoded from their files (whether kept or passed over)
  std::atomic<std::uint64_t> scansDecoded{0};    // scans of JPEG files of several scans begun decoding
  std::atomic<std::uint64_t> fileBytesRead{0};   // bytes of picture files read for previews
  std::atomic<std::uint64_t> metafilePixelsDecoded{0};  // pixels of metafiles' bitmaps decoded (RLE bodies walked)
  std::atomic<std::uint64_t> metafilePixelsCovered{0};  // pixels of views that metafiles' bitmap records drew over
};

TWorkCounters& WorkCounters();

inline void CountWork(std::atomic<std::uint64_t>& counter, std::uint64_t n = 1) {
  counter.fetch_add(n, std::memory_order_relaxed);
}

}  // namespace gdi
