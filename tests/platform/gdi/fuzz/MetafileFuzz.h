// The body of the metafile fuzz targets: the input read the way the picture
// dialog reads a .wmf or .emf file (size, then played once), then drawn
// stretched into a small view, and into one as large as the dialog's of
// which a corner is seen. Every input must either load or raise
// EInvalidGraphic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Exceptions.h"

namespace gdi::fixtures {

inline void LoadAndDrawMetafile(const std::uint8_t* data, std::size_t size) {
  rtl::TMemoryStream stream;
  if (size > 0) stream.WriteBuffer(data, rtl::Int64(size));
  stream.SetPosition(0);
  TMetafile picture;
  try {
    picture.LoadFromStream(&stream);
  } catch (const rtl::EInvalidGraphic&) {
    return;
  }
  TBitmap canvas(23, 17);
  canvas.Canvas()->StretchDraw(rtl::Rect(0, 0, 23, 17), &picture);
  canvas.Canvas()->StretchDraw(rtl::Rect(-3000, -2000, 4680, 2320), &picture);
}

}  // namespace gdi::fixtures
