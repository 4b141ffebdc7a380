// Internal: PNG encoding and decoding through libpng, memory to memory.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/PictureRead.h"
#include "platform/gdi/Surface.h"

namespace gdi {

// 8-bit RGB (or RGBA when withAlpha) PNG of the surface.
std::vector<std::uint8_t> EncodePng(const Surface& s, bool withAlpha);
// A 32-bit top-down surface; `hasAlpha` tells whether the file had alpha.
// Throws rtl::EInvalidGraphic on anything libpng rejects or a size over the
// limit. With a request, the part asked at its size, read row by row.
std::unique_ptr<Surface> DecodePng(const std::uint8_t* data, std::size_t size, bool* hasAlpha,
                                   const TReadRequest& request = {});
// A reader of a plain (not interlaced) PNG's rows, its header checked as
// DecodePng checks it (the request's natural size filled in); null for an
// interlaced picture, which is decoded whole.
std::unique_ptr<TRowReader> OpenPngRows(const std::uint8_t* data, std::size_t size, const TReadRequest& request);

}  // namespace gdi
