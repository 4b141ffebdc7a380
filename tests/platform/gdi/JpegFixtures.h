// JPEG files written through libjpeg, as ordinary encoders write them:
// baseline or with libjpeg's default progression script.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// After the standard headers: jpeglib needs FILE and size_t declared.
#include <cstdio>
#include <jpeglib.h>

namespace gdi::fixtures {

// A JPEG of width x height with `components` samples a pixel in colour
// space `space`, written through libjpeg: `setup(c)` sets what the file asks
// beyond libjpeg's defaults, and `write(c)` writes the next scanlines (one
// or more) with jpeg_write_scanlines.
template <typename Setup, typename Write>
std::vector<std::uint8_t> WrittenJpeg(int width, int height, int components, J_COLOR_SPACE space, Setup setup,
                                      Write write) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = components;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  setup(c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) write(c);
  jpeg_finish_compress(&c);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

// A picture of width x height whose pixel (x, y) is pixel(x, y) as
// 0x00RRGGBB; `components` 1 (grey, the green channel) or 3 (4:2:0 unless
// `full`); progressive with the default script when `progressive`; a
// restart marker every `restartRows` rows of blocks when not 0, as many
// cameras write.
template <typename Pixel>
std::vector<std::uint8_t> EncodedJpeg(int width, int height, bool progressive, Pixel pixel, int components = 3,
                                      bool full = false, int quality = 85, int restartRows = 0) {
  std::vector<JSAMPLE> row(std::size_t(width) * std::size_t(components));
  return WrittenJpeg(
      width, height, components, components == 1 ? JCS_GRAYSCALE : JCS_RGB,
      [&](jpeg_compress_struct& c) {
        jpeg_set_quality(&c, quality, TRUE);
        if (full && components == 3)
          for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
        if (progressive) jpeg_simple_progression(&c);
        c.restart_in_rows = restartRows;
      },
      [&](jpeg_compress_struct& c) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < width; ++x) {
          const std::uint32_t p = pixel(x, y);
          if (components == 1) {
            row[std::size_t(x)] = JSAMPLE(p >> 8);
          } else {
            row[std::size_t(x) * 3] = JSAMPLE(p >> 16);
            row[std::size_t(x) * 3 + 1] = JSAMPLE(p >> 8);
            row[std::size_t(x) * 3 + 2] = JSAMPLE(p);
          }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
      });
}

// The largest difference of one colour channel between two 0x00RRGGBB pixels.
inline int ChannelGap(std::uint32_t a, std::uint32_t b) {
  int gap = 0;
  for (int k = 0; k < 24; k += 8) gap = std::max(gap, std::abs(int((a >> k) & 0xFF) - int((b >> k) & 0xFF)));
  return gap;
}

}  // namespace gdi::fixtures
