// libFuzzer target for the picture preview (TPreviewImage): a file read for
// a view and painted as the picture dialog paints it, then scrolled, resized
// and switched between fitted and natural size. The first four bytes choose
// the reader (byte 0), the view's width and height (bytes 1 and 2) and
// whether it starts fitted and how far each scroll step goes (byte 3); the
// rest is the file. A view is dragged down and back up, and resized. A
// byte 1 of 0xF0 and above asks for a view as large as the dialog's
// (480 to 7680 across, 270 to 4320 down, from the low halves of bytes 1
// and 2), where a file near the preview's memory needs more than its first
// read: painted fitted, resized and at natural size. Seeded with the format
// tests' small pictures, each behind every reader's header; see
// FuzzSeeds.h. Every input must either load or raise EInvalidGraphic, and
// paint without a finding.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Exceptions.h"
#include "tests/platform/gdi/fuzz/FuzzSeeds.h"

namespace {
using gdi::fixtures::Bytes;

Bytes Behind(gdi::TPreviewImage::TKind kind, const Bytes& file) {
  Bytes b{std::uint8_t(kind), 40, 30, 0x15};
  b.insert(b.end(), file.begin(), file.end());
  return b;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace gdi::fixtures;
  using K = gdi::TPreviewImage;
  WriteSeedsIfAsked({
      {"seed.ico", Behind(K::pkIco, SampleIco())},
      {"seed-large.bmp", [] {
         Bytes b = Behind(K::pkBmp, RleBmp(300, 200, 8, [](int x, int y) { return (x / 7 + y / 5) % 16; }));
         b[1] = 0xF9;  // a view of 4800 x 2160
         b[2] = 0x07;
         return b;
       }()},
      {"seed.tif", Behind(K::pkTiff, StripTiff(9, 20, 3, 4, 1, [](int x, int y, int k) { return x * 20 + y + k; }))},
      {"seed.png", Behind(K::pkPng, RgbPng(17, 9, true, [](int x, int y) { return std::uint32_t(x * 9 + y); }))},
      {"seed.gif", Behind(K::pkGif, GifFrame(17, 9, 2, 1, 9, 5, true, [](int x, int y) { return (x + y) % 3; }))},
      {"seed.jpg", Behind(K::pkJpeg, FlatProgressiveJpeg(33, 17, 3, 2, 1, false))},
      {"seed.bmp", Behind(K::pkBmp, [] {
         gdi::TBitmap b(13, 7);
         b.Canvas()->Rectangle(2, 1, 9, 6);
         return gdi::WriteBmp(b);
       }())},
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const auto kind = gdi::TPreviewImage::TKind(data[0] % 6);
  const bool large = data[1] >= 0xF0;
  const int w = large ? ((data[1] & 0x0F) + 1) * 480 : 1 + data[1] % 96,
            h = large ? ((data[2] & 0x0F) + 1) * 270 : 1 + data[2] % 96;
  const bool fitted = data[3] & 1;
  const int step = 1 + (data[3] >> 1) * 3;
  gdi::TPreviewImage preview;
  try {
    preview.Load(std::vector<std::uint8_t>(data + 4, data + size), kind, w, h, fitted);
  } catch (const rtl::EInvalidGraphic&) {
    return 0;
  }
  const int pw = preview.Width(), ph = preview.Height();
  gdi::TBitmap view(w, h);
  gdi::TCanvas* c = view.Canvas();
  // Fitted, then resized a little and much; at natural size, scrolled down
  // and right and back, then fitted again.
  c->StretchDraw(rtl::Rect(0, 0, w, h), &preview);
  c->StretchDraw(rtl::Rect(0, 0, w - w / 8, h - h / 8), &preview);
  if (large) {
    c->StretchDraw(rtl::Rect(-step, -step, pw - step, ph - step), &preview);
    return 0;
  }
  c->StretchDraw(rtl::Rect(0, 0, w * 3 / 2 + 1, h + 1), &preview);
  for (int i = 0; i < 6; ++i) {
    const int x = i * step / 2, y = i * step;
    c->StretchDraw(rtl::Rect(-x, -y, pw - x, ph - y), &preview);
  }
  c->StretchDraw(rtl::Rect(-1, -1, pw - 1, ph - 1), &preview);
  // Dragged down a view and a half at a time (a row reader goes on from
  // where it stopped, taking the rows it passed from the pixels held), then
  // back up (reading from the top again in a band reaching up).
  for (int i = 0; i < 5; ++i) c->StretchDraw(rtl::Rect(0, -i * (h * 3 / 2), pw, ph - i * (h * 3 / 2)), &preview);
  for (int i = 5; i-- > 0;) c->StretchDraw(rtl::Rect(0, -i * (h * 3 / 2), pw, ph - i * (h * 3 / 2)), &preview);
  c->StretchDraw(rtl::Rect(0, 0, w, h), &preview);
  // Widened within what a fitted read decoded, and narrowed much.
  c->StretchDraw(rtl::Rect(0, 0, w + 1, h + 1), &preview);
  c->StretchDraw(rtl::Rect(0, 0, w / 3 + 1, h / 3 + 1), &preview);
  return 0;
}
