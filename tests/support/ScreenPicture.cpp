// Pictures of a test's X screen as PNG files (ScreenPicture.h).
#include "tests/support/ScreenPicture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace testsupport {

namespace {

// Writes the most significant byte first, the order PNG uses for its numbers: 640 goes out as 00
// 00 02 80.
inline void Put32(std::vector<unsigned char>& AOut, std::uint32_t AValue) {
  for (int shift = 24; shift >= 0; shift -= 8) AOut.push_back(static_cast<unsigned char>(AValue >> shift));
}

// Appends one PNG chunk to AOut: data length, four-letter type, data, checksum. The length counts
// the data alone, while the CRC covers type and data, so typeAt is taken after the length is
// written. AType must have at least four characters.
inline void Chunk(std::vector<unsigned char>& AOut, const char* AType, const std::vector<unsigned char>& AData) {
  Put32(AOut, static_cast<std::uint32_t>(AData.size()));
  const std::size_t typeAt = AOut.size();
  AOut.insert(AOut.end(), AType, AType + 4);
  AOut.insert(AOut.end(), AData.begin(), AData.end());
  Put32(AOut, static_cast<std::uint32_t>(crc32(0, AOut.data() + typeAt, static_cast<uInt>(4 + AData.size()))));
}

// The position and width of a colour mask's bits.
inline void MaskBits(unsigned long AMask, int& AShift, int& ABits) {
  // A mask of 0xF800 gives shift 11 and 5 bits. A zero mask leaves both at 0, which the caller
  // must check before it divides by the channel's largest value.
  AShift = 0;
  ABits = 0;
  while (AMask && !(AMask & 1)) AMask >>= 1, ++AShift;
  while (AMask & 1) AMask >>= 1, ++ABits;
}

}  // namespace

// The connection stays the caller's and is left open.
bool SaveScreenPicture(Display* ADisplay, const std::string& APath) {
  if (!ADisplay) return false;
  const Window root = DefaultRootWindow(ADisplay);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(ADisplay, root, &attributes)) return false;
  const int w = attributes.width, h = attributes.height;
  XImage* image = XGetImage(ADisplay, root, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!image) return false;
  int shift[3], bits[3];
  MaskBits(image->red_mask, shift[0], bits[0]);
  MaskBits(image->green_mask, shift[1], bits[1]);
  MaskBits(image->blue_mask, shift[2], bits[2]);
  // Each row: the filter type (none), then the pixels.
  std::vector<unsigned char> raw;
  raw.reserve(std::size_t(h) * (1 + 3 * std::size_t(w)));
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      for (int c = 0; c < 3; ++c) {
        // Scales a channel of any width to 0..255: with 5 bits, 31 becomes 255 and 16 becomes 16 *
        // 255 / 31 = 131.
        const unsigned long v = bits[c] ? (p >> shift[c]) & ((1ul << bits[c]) - 1) : 0;
        raw.push_back(bits[c] ? static_cast<unsigned char>(v * 255 / ((1ul << bits[c]) - 1)) : 0);
      }
    }
  }
  XDestroyImage(image);
  // The worst-case size, so that compress2 has room even for pixels that don't shrink; compress2
  // then sets packedSize to the length really used, and the buffer is cut to it before it becomes
  // a chunk.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK)
    return false;
  packed.resize(packedSize);
  std::vector<unsigned char> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  Put32(header, static_cast<std::uint32_t>(w));
  Put32(header, static_cast<std::uint32_t>(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, not interlaced
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", packed);
  Chunk(file, "IEND", {});
  FILE* f = std::fopen(APath.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first so that the file is closed after a short write too; a failure while
  // flushing also counts as not saved.
  return std::fclose(f) == 0 && written;
}

bool SaveScreenPicture(const std::string& ADisplayName, const std::string& APath) {
  Display* d = XOpenDisplay(ADisplayName.c_str());
  if (!d) return false;
  const bool saved = SaveScreenPicture(d, APath);
  XCloseDisplay(d);
  return saved;
}

}  // namespace testsupport
