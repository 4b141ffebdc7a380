/*
 * Builds transition frames between two 24-bit images, and recolours, blurs, distorts, turns and
 * scales images pixel by pixel in memory. An image is filled from a bitmap handle or another
 * image, changed in place by a morph or effect (the geometry routines write to a second image
 * instead), then painted on a device context. Blends form weighted sums of channel values and
 * round them through Clamp255, while a fraction of a width or height becomes a column or row count
 * through RoundInt. An image without pixels keeps zero sizes, so its loops run zero times or its
 * checks fail. The noise effects share one locked random generator.
 */
#include "skin/images/bseffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/gdi/Colors.h"
#include "skin/images/bsDib24.h"

namespace skin {

// Weights are held as doubles (1 - Kf included) and the products summed in
// extended precision before rounding, so 255 darkened by 0.3 gives 178.
namespace {

constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

// A factor that is not a number counts as 0 throughout. Rounding is to the
// nearest, ties to even. A channel's value (0 up to 255.5) is rounded here
// from its integer part and the exact rest, as the library's rounding would
// round it but without its call, which a gradient makes for every channel of
// every pixel it paints.
inline std::uint8_t Clamp255(long double v) {
  // The cast to unsigned is valid only in this range; a value that is not a number fails both
  // tests and ends as 0 below. 254.5 has whole 254, which is even, so it gives 254, while 253.5
  // gives 254.
  if (v >= 0 && v < 255.5L) {
    const unsigned whole = unsigned(v);
    const long double rest = v - whole;
    return std::uint8_t(whole + (rest > 0.5L || (rest == 0.5L && (whole & 1))));
  }
  const long double r = std::nearbyint(v);
  return std::uint8_t(r > 0 ? (r > 255 ? 255 : r) : 0);
}

// Each channel of a from self (weight t) and other (weight 1 - t).
inline void Mix(std::uint8_t* a, const std::uint8_t* b, long double t) {
  // With t = 0 the pixel becomes b's, with t = 1 it stays as it is, so the gradients below start
  // at 0 where BMP shows fully.
  for (int c = 0; c < 3; ++c) a[c] = Clamp255(t * a[c] + (1 - t) * b[c]);
}

std::mutex& NoiseLock() {
  static std::mutex m;
  return m;
}
std::mt19937& Noise() {
  static std::mt19937 g(std::random_device{}());
  return g;
}
// Gives a value from -(amount / 2) up: for 10 the remainder 0..9 becomes -5..4. The amount must be
// positive, since it is the divisor; both callers return early otherwise.
int NoiseValue(int amount) {
  std::lock_guard lock(NoiseLock());
  return int(Noise()() % std::uint32_t(amount)) - amount / 2;
}

// Kf clamped to 0..1; not a number counts as 0.
double Factor(double Kf) { return Kf == Kf ? std::clamp(Kf, 0.0, 1.0) : 0.0; }

// Counts far beyond any image stop at +-2^29, where the sums made of them
// (sizes minus counts) still fit an int.
int RoundInt(long double v) {
  if (!(v == v)) return 0;
  constexpr long double kLimit = 1 << 29;
  // The limit is applied before the cast because an infinite or huge value has no int to convert
  // to.
  return int(std::clamp<long double>(std::nearbyint(v), -kLimit, kLimit));
}

}  // namespace

TbsEffectBmp::TbsEffectBmp(int cx, int cy) {
  // The product is taken in 64 bits so that two large sides cannot wrap to a small count.
  // Returning here leaves every field at its zero default, the state the other methods recognise
  // as having no pixels.
  if (cx <= 0 || cy <= 0 || std::int64_t(cx) * cy > kMaxPixels) return;
  FHandle = CreateDib24(cx, cy, FBmpInfo, FBits);
  if (!FHandle) return;
  FWidth = cx;
  FHeight = cy;
  // RowSize reads FWidth, so the width has to be set first. A width of 5 gives 3 * 5 + 1 = 16
  // bytes per row; at the pixel limit the total still fits an int.
  FSize = RowSize() * cy;
}

TbsEffectBmp::~TbsEffectBmp() {
  if (FHandle) gdi::DeleteObject(FHandle);
}

// Returns a new object in every case, an empty one for a null or unreadable handle; the caller
// deletes it. The height's sign is dropped because it may be negative, while the image's own
// height counts rows.
TbsEffectBmp* TbsEffectBmp::CreateFromhWnd(gdi::HBITMAP hBmp) {
  gdi::BITMAP bm{};
  if (!hBmp || gdi::GetObject(hBmp, sizeof(bm), &bm) == 0) return new TbsEffectBmp(0, 0);
  auto* e = new TbsEffectBmp(bm.bmWidth, std::abs(bm.bmHeight));
  if (e->FBits) {
    gdi::HDC dc = gdi::CreateCompatibleDC(nullptr);
    // GetDIBits may write to the header it is given, so it gets a copy and FBmpInfo stays as
    // CreateDib24 made it.
    gdi::BITMAPINFO info = e->FBmpInfo;
    gdi::GetDIBits(dc, hBmp, 0, gdi::UINT(e->FHeight), e->FBits, &info, gdi::DIB_RGB_COLORS);
    gdi::DeleteDC(dc);
  }
  return e;
}

TbsEffectBmp* TbsEffectBmp::CreateCopy(const TbsEffectBmp& Bmp) {
  auto* e = new TbsEffectBmp(Bmp.FWidth, Bmp.FHeight);
  // Equal sizes mean equal row lengths, so one block copy covers the rows together with their
  // padding.
  if (e->FBits && Bmp.FBits) std::memcpy(e->FBits, Bmp.FBits, std::size_t(e->FSize));
  return e;
}

// Line needs room for 3 * FWidth bytes; the row's padding is not copied. A row outside the image
// leaves Line untouched.
void TbsEffectBmp::GetScanLine(int Y, std::uint8_t* Line) const {
  if (FBits && Y >= 0 && Y < FHeight) std::memcpy(Line, ScanLinePtr(Y), std::size_t(3) * FWidth);
}

void TbsEffectBmp::SetScanLine(int Y, const std::uint8_t* Line) {
  if (FBits && Y >= 0 && Y < FHeight) std::memcpy(ScanLinePtr(Y), Line, std::size_t(3) * FWidth);
}

int TbsEffectBmp::ReadPixel(int X, int Y) const {
  if (!FBits || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return 0;
  const std::uint8_t* p = ScanLinePtr(Y) + 3 * X;
  // Blue sits in the lowest byte, the reverse of a COLORREF, so a system colour passed to
  // WritePixel unchanged would swap red and blue.
  return p[0] | p[1] << 8 | p[2] << 16;
}

void TbsEffectBmp::WritePixel(int X, int Y, int Color) {
  if (!FBits || X < 0 || Y < 0 || X >= FWidth || Y >= FHeight) return;
  std::uint8_t* p = ScanLinePtr(Y) + 3 * X;
  p[0] = std::uint8_t(Color);
  p[1] = std::uint8_t(Color >> 8);
  p[2] = std::uint8_t(Color >> 16);
}

// ---- Output -------------------------------------------------------------------

void TbsEffectBmp::Draw(gdi::HDC hDC, int x, int y) {
  if (!FBits) return;
  gdi::SetDIBitsToDevice(hDC, x, y, gdi::DWORD(FWidth), gdi::DWORD(FHeight), 0, 0, 0, gdi::UINT(FHeight), FBits,
                         &FBmpInfo, gdi::DIB_RGB_COLORS);
}

void TbsEffectBmp::Stretch(gdi::HDC hDC, int x, int y, int cx, int cy) {
  if (!FBits) return;
  gdi::StretchDIBits(hDC, x, y, cx, cy, 0, 0, FWidth, FHeight, FBits, &FBmpInfo, gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

void TbsEffectBmp::DrawRect(gdi::HDC hDC, int hx, int hy, int x, int y, int cx, int cy) {
  if (!FBits) return;
  gdi::StretchDIBits(hDC, hx, hy + cy - 1, cx, 1 - cy, x, FHeight - y, cx, 1 - cy, FBits, &FBmpInfo,
                     gdi::DIB_RGB_COLORS, gdi::SRCCOPY);
}

// ---- Transitions ----------------------------------------------------------------

void TbsEffectBmp::Morph(const TbsEffectBmp& BMP, double Kf) {
  if (!SameSize(BMP)) return;
  // Factor keeps k in 0..1, so the weights sum to 1. At k = 0.25 the values 100 and 200 give 75 +
  // 50 = 125.
  const double k = Factor(Kf), k1 = 1 - k;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    for (int i = 0; i < 3 * FWidth; ++i) a[i] = Clamp255((long double)k1 * a[i] + (long double)k * b[i]);
  }
}

void TbsEffectBmp::MorphGrad(const TbsEffectBmp& BMP, double Kf) {
  // The gradient runs along the longer side; a square image takes the horizontal one.
  if (FWidth < FHeight) MorphVGrad(BMP, Kf);
  else MorphHGrad(BMP, Kf);
}

void TbsEffectBmp::MorphHGrad(const TbsEffectBmp& BMP, double Kf) {
  if (!SameSize(BMP)) return;
  const int W = FWidth;
  const int n = RoundInt((long double)W * Kf);
  // n is the width of the middle band taken wholly from BMP and d the length of the fade on either
  // side. For W = 100 and Kf = 0.5, n is 50, d is 25 and the step 0.04, so the band covers columns
  // 25..75 and column 0 is again entirely the image's own.
  const int d = (W - n) / 2;
  const double step = d == 0 ? 1.0 : 1.0 / d;
  // SameSize also requires pixels, so W is at least 1 and the clamp's bounds are in order. At Kf =
  // 0 the two ends meet at W / 2, and that column is still taken from BMP.
  const int L = std::clamp(W / 2 - n / 2, 0, W - 1), R = std::clamp(W / 2 + n / 2, 0, W - 1);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    for (int x = L; x <= R; ++x) std::memcpy(a + 3 * x, b + 3 * x, 3);
    double t = 0;
    for (int x = L; x >= 0; --x, t = std::min(t + step, 1.0)) Mix(a + 3 * x, b + 3 * x, t);
    t = 0;
    for (int x = R; x < W; ++x, t = std::min(t + step, 1.0)) Mix(a + 3 * x, b + 3 * x, t);
  }
}

void TbsEffectBmp::MorphVGrad(const TbsEffectBmp& BMP, double Kf) {
  if (!SameSize(BMP)) return;
  const int H = FHeight;
  const int n = RoundInt((long double)H * Kf);
  const int d = (H - 1 - n) / 2;
  // Unlike the horizontal case, a fade of length 0 gets step 0: t stays 0 and a leftover row
  // outside the band comes from BMP too. With H = 100 and n = 99 the band is rows 1..99, and row 0
  // is filled by the fade at t = 0.
  const double step = d == 0 ? 0.0 : 1.0 / d;
  const int T = std::clamp(H / 2 - n / 2, 0, H - 1), B = std::clamp(H / 2 + n / 2, 0, H - 1);
  const auto mixRow = [&](int y, double t) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    for (int x = 0; x < FWidth; ++x) Mix(a + 3 * x, b + 3 * x, t);
  };
  for (int y = T; y <= B; ++y) std::memcpy(ScanLinePtr(y), BMP.ScanLinePtr(y), std::size_t(3) * FWidth);
  double t = 0;
  for (int y = T; y >= 0; --y, t = std::min(t + step, 1.0)) mixRow(y, t);
  t = 0;
  for (int y = B; y < H; ++y, t = std::min(t + step, 1.0)) mixRow(y, t);
}

void TbsEffectBmp::MorphLeftGrad(const TbsEffectBmp& BMP, double Kf) {
  if (!SameSize(BMP)) return;
  const int W = FWidth;
  // The fade covers columns 0..n, from BMP at column 0 to the image's own pixels at n. For W = 100
  // and Kf = 0.25, n is 25 and the step 0.04. A one-column image gets n = 0 and takes BMP's
  // column.
  const int n = std::min(std::max(RoundInt((long double)W * Kf), 1), W - 1);
  const double step = n > 0 ? 1.0 / n : 1.0;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    double t = 0;
    for (int x = 0; x <= n; ++x, t = std::min(t + step, 1.0)) Mix(a + 3 * x, b + 3 * x, t);
  }
}

void TbsEffectBmp::MorphRightGrad(const TbsEffectBmp& BMP, double Kf) {
  if (!SameSize(BMP)) return;
  const int W = FWidth;
  // c stops at W - 1, which keeps the divisor below at 1 or more. For W = 100 and Kf = 0.25,
  // column 99 is BMP's and t reaches 24 * 0.04 = 0.96 at column 75.
  const int c = std::clamp(W - RoundInt((long double)W * Kf), 0, W - 1);
  const double step = 1.0 / (W - c);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    double t = 0;
    for (int x = W - 1; x >= c; --x, t = std::min(t + step, 1.0)) Mix(a + 3 * x, b + 3 * x, t);
  }
}

void TbsEffectBmp::MorphPush(const TbsEffectBmp& BMP, double Kf) {
  if (!SameSize(BMP)) return;
  const int W = FWidth;
  const int n = std::clamp(RoundInt((long double)W * Kf), 0, W - 1);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    // The image moves right by n + 1 columns. Going from right to left reads each source column
    // before it is overwritten, and memmove allows for column 0 being copied onto itself when n is
    // 0.
    for (int x = W - 1; x >= n; --x) std::memmove(a + 3 * x, a + 3 * std::max(x - n - 1, 0), 3);
    // The freed columns 0..n take BMP's last n + 1. With W = 10 and n = 3, old columns 0..5 now
    // stand at 4..9 and BMP's 6..9 go to 0..3.
    int j = std::max(W - n - 1, 0);
    for (int k = 0; k <= n; ++k) {
      std::memcpy(a + 3 * k, b + 3 * j, 3);
      j = std::min(j + 1, W - 1);
    }
  }
}

// Columns W - n .. W - 1 of BMP slide in at the left (toLeft), or columns
// 0 .. n - 1 at the right.
void TbsEffectBmp::Slide(const TbsEffectBmp& BMP, double Kf, bool toLeft) {
  if (!SameSize(BMP)) return;
  const int W = FWidth;
  const int n = std::min(std::max(RoundInt((long double)W * Kf), 1), W - 1);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    const std::uint8_t* b = BMP.ScanLinePtr(y);
    // j starts one short because the loop advances it before use. With W = 10 and n = 3 it runs 7,
    // 8, 9. The image's remaining columns stay where they are, and as n stops at W - 1 at least
    // one of them is left even at Kf = 1.
    int j = std::max(W - 1 - n, 0);
    for (int k = 0; k < n; ++k) {
      j = std::min(j + 1, W - 1);
      if (toLeft) std::memcpy(a + 3 * k, b + 3 * j, 3);
      else std::memcpy(a + 3 * j, b + 3 * k, 3);
    }
  }
}

void TbsEffectBmp::MorphLeftSlide(const TbsEffectBmp& BMP, double Kf) { Slide(BMP, Kf, true); }
void TbsEffectBmp::MorphRightSlide(const TbsEffectBmp& BMP, double Kf) { Slide(BMP, Kf, false); }

void TbsEffectBmp::MorphRect(const TbsEffectBmp& BMP, double Kf, const rtl::TRect& Rct, int StartX, int StartY) {
  if (!FBits || !BMP.FBits) return;
  const double k = Factor(Kf), k1 = 1 - k;
  for (int y = Rct.Top, by = StartY; y < Rct.Bottom; ++y, ++by) {
    // Skipping a row still advances y and by together, so a rectangle that starts outside either
    // image keeps its alignment. Right and Bottom are excluded here, unlike in CopyRect.
    if (y < 0 || y >= FHeight || by < 0 || by >= BMP.FHeight) continue;
    for (int x = Rct.Left, bx = StartX; x < Rct.Right; ++x, ++bx) {
      if (x < 0 || x >= FWidth || bx < 0 || bx >= BMP.FWidth) continue;
      std::uint8_t* a = ScanLinePtr(y) + 3 * x;
      const std::uint8_t* b = BMP.ScanLinePtr(by) + 3 * bx;
      for (int c = 0; c < 3; ++c) a[c] = Clamp255((long double)k1 * a[c] + (long double)k * b[c]);
    }
  }
}

void TbsEffectBmp::CopyRect(const TbsEffectBmp& BMP, const rtl::TRect& Rct, int StartX, int StartY) {
  if (!FBits || !BMP.FBits) return;
  // The bounds are inclusive, so a rectangle 0, 0, 9, 9 copies ten columns and ten rows.
  const int right = std::min(Rct.Right, FWidth - 1), bottom = std::min(Rct.Bottom, FHeight - 1);
  for (int y = Rct.Top, by = StartY; y <= bottom; ++y, ++by)
    for (int x = Rct.Left, bx = StartX; x <= right; ++x, ++bx)
      if (x >= 0 && y >= 0 && bx >= 0 && by >= 0 && bx < BMP.FWidth && by < BMP.FHeight)
        WritePixel(x, y, BMP.ReadPixel(bx, by));
}

// ---- Effects ------------------------------------------------------------------------

void TbsEffectBmp::ChangeBrightness(double Kf) {
  const double k = Factor(Kf), k1 = 1 - k;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    // Blends toward white: 100 at a factor of 0.2 gives 80 + 51 = 131. An image without pixels has
    // height 0, so no separate check is needed.
    for (int i = 0; i < 3 * FWidth; ++i) a[i] = Clamp255((long double)k1 * a[i] + 255 * (long double)k);
  }
}

void TbsEffectBmp::ChangeDarkness(double Kf) {
  const double k1 = 1 - Factor(Kf);
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    for (int i = 0; i < 3 * FWidth; ++i) a[i] = Clamp255((long double)k1 * a[i]);
  }
}

void TbsEffectBmp::GrayScale() {
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* p = ScanLinePtr(y);
    for (int x = 0; x < FWidth; ++x, p += 3) {
      // The weights belong to red, green and blue, which lie at offsets 2, 1 and 0. Pure green
      // gives 0.59 * 255 = 150.45, stored as 150.
      const std::uint8_t g = Clamp255(0.3L * p[2] + 0.59L * p[1] + 0.11L * p[0]);
      p[0] = p[1] = p[2] = g;
    }
  }
}

void TbsEffectBmp::Invert() {
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    for (int i = 0; i < 3 * FWidth; ++i) a[i] = std::uint8_t(255 - a[i]);
  }
}

// A neighbour before the start is the pixel's own coordinate; one past the
// end is size minus the coordinate (a mirror about the end), kept inside the
// image when the amount reaches the whole size.
void TbsEffectBmp::NeighbourMean(int x, int y, int Amount, std::uint8_t out[3]) const {
  const auto lo = [](int v, int a) { return v - a < 0 ? v : v - a; };
  // For size 10, amount 3 and coordinate 8, the sum 11 is past the end and the neighbour becomes
  // 10 - 8 = 2. A negative amount swaps the two directions, which is why the low side is clamped
  // at both ends as well.
  const auto hi = [](int v, int a, int size) { return std::clamp(v + a >= size ? size - v : v + a, 0, size - 1); };
  const int up = std::clamp(lo(y, Amount), 0, FHeight - 1), down = hi(y, Amount, FHeight);
  const int left = std::clamp(lo(x, Amount), 0, FWidth - 1), right = hi(x, Amount, FWidth);
  const std::uint8_t* p1 = ScanLinePtr(up) + 3 * left;
  const std::uint8_t* p2 = ScanLinePtr(down) + 3 * left;
  const std::uint8_t* p3 = ScanLinePtr(up) + 3 * right;
  const std::uint8_t* p4 = ScanLinePtr(down) + 3 * right;
  // out may be one of the four neighbours itself, as for a corner pixel: each channel is read in
  // full before that channel is written.
  for (int c = 0; c < 3; ++c) out[c] = std::uint8_t((p1[c] + p2[c] + p3[c] + p4[c]) / 4);
}

void TbsEffectBmp::SplitBlur(int Amount) {
  if (Amount == 0 || !FBits) return;
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) NeighbourMean(x, y, Amount, ScanLinePtr(y) + 3 * x);
}

void TbsEffectBmp::AddMonoNoise(int Amount) {
  if (Amount <= 0) return;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* p = ScanLinePtr(y);
    for (int x = 0; x < FWidth; ++x, p += 3) {
      // One value serves the three channels, so the noise changes brightness; AddColorNoise draws
      // a value per channel instead.
      const int r = NoiseValue(Amount);
      for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(p[c] + r, 0, 255));
    }
  }
}

void TbsEffectBmp::AddColorNoise(int Amount) {
  if (Amount <= 0) return;
  for (int y = 0; y < FHeight; ++y) {
    std::uint8_t* a = ScanLinePtr(y);
    for (int i = 0; i < 3 * FWidth; ++i) a[i] = std::uint8_t(std::clamp(a[i] + NoiseValue(Amount), 0, 255));
  }
}

// The generator is shared by all images, so a run repeats only if the same noise calls follow the
// same seed in the same order.
void TbsEffectBmp::SetNoiseSeed(std::uint32_t Seed) {
  std::lock_guard lock(NoiseLock());
  Noise().seed(Seed);
}

void TbsEffectBmp::Mosaic(int ASize) {
  if (ASize <= 0) return;
  for (int by = 0; by < FHeight; by += ASize)
    for (int bx = 0; bx < FWidth; bx += ASize) {
      // The block's top left pixel colours the whole block. With a width of 10 and a size of 4,
      // blocks begin at 0, 4 and 8, and the last is cut to two columns.
      const int c = ReadPixel(bx, by);
      for (int y = by; y < std::min(by + ASize, FHeight); ++y)
        for (int x = bx; x < std::min(bx + ASize, FWidth); ++x) WritePixel(x, y, c);
    }
}

void TbsEffectBmp::Wave(int XDIV, int YDIV, int RatioVal) {
  if (XDIV == 0 || YDIV == 0 || !FBits) return;
  // Source positions may lie on pixels already rewritten, so they are read from an untouched copy.
  // YDIV sets the period of the sideways shift, XDIV that of the vertical one, and RatioVal is the
  // largest shift in pixels.
  std::unique_ptr<TbsEffectBmp> copy(CreateCopy(*this));
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      const int sx = std::clamp(RoundInt(std::sin((long double)y / YDIV) * RatioVal + x), 0, FWidth - 1);
      const int sy = std::clamp(RoundInt(std::sin((long double)x / XDIV) * RatioVal + y), 0, FHeight - 1);
      WritePixel(x, y, copy->ReadPixel(sx, sy));
    }
}

// ---- Geometry ---------------------------------------------------------------------

void TbsEffectBmp::Rotate90_1(TbsEffectBmp& Dst) const {
  if (!FBits || Dst.FWidth != FHeight || Dst.FHeight != FWidth) return;
  // A quarter turn counterclockwise: the top right pixel (FWidth - 1, 0) lands at (0, 0). Dst must
  // be a different image, since writing into the source would destroy pixels still to be read.
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) Dst.WritePixel(y, FWidth - 1 - x, ReadPixel(x, y));
}

void TbsEffectBmp::Rotate90_2(TbsEffectBmp& Dst) const {
  if (!FBits || Dst.FWidth != FHeight || Dst.FHeight != FWidth) return;
  // A quarter turn clockwise: the top left pixel lands at the top right, (FHeight - 1, 0).
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) Dst.WritePixel(FHeight - 1 - y, x, ReadPixel(x, y));
}

void TbsEffectBmp::FlipVert(TbsEffectBmp& Dst) const {
  if (!SameSize(Dst)) return;
  for (int y = 0; y < FHeight; ++y)
    std::memcpy(Dst.ScanLinePtr(FHeight - 1 - y), ScanLinePtr(y), std::size_t(3) * FWidth);
}

void TbsEffectBmp::Resize(TbsEffectBmp& Dst) const {
  if (!FBits || !Dst.FBits) return;
  const double kx = double(Dst.FWidth - 1) / FWidth, ky = double(Dst.FHeight - 1) / FHeight;
  // Each source pixel is painted as a block of bw by bh. From width 10 to 31, kx is 3 and bw 4, so
  // blocks start at 0, 3, .. 27 and the last ends at 30; they overlap by one and the later wins.
  // When shrinking, several source pixels fall on one target and the last one stays.
  const int bw = RoundInt(kx) + 1, bh = RoundInt(ky) + 1;
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      const int c = ReadPixel(x, y), ox = RoundInt((long double)kx * x), oy = RoundInt((long double)ky * y);
      for (int j = 0; j < bh; ++j)
        for (int i = 0; i < bw; ++i) Dst.WritePixel(ox + i, oy + j, c);
    }
}

// ---- Masked operations ------------------------------------------------------------

bool TbsEffectBmp::MaskUsable(const TbsEffectBmp& Msk, int Amount) const {
  // The mask may be taller than the image, but its width must match exactly.
  return Amount != 0 && FBits && Msk.FBits && Msk.FWidth == FWidth && Msk.FHeight >= FHeight;
}

bool TbsEffectBmp::IsWhite(const TbsEffectBmp& Msk, int x, int y) {
  // White marks pixels the masked operations leave alone. A position outside the mask reads as 0
  // and so counts as not white.
  return (Msk.ReadPixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
}

void TbsEffectBmp::MaskBlur(const TbsEffectBmp& Msk, int Amount) {
  if (!MaskUsable(Msk, Amount)) return;
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x)
      if (!IsWhite(Msk, x, y)) NeighbourMean(x, y, Amount, ScanLinePtr(y) + 3 * x);
}

void TbsEffectBmp::MaskAntialiasing(const TbsEffectBmp& Msk, int Amount) {
  if (!MaskUsable(Msk, Amount)) return;
  const auto lo = [](int v, int a) { return v - a < 0 ? v : v - a; };
  const auto hi = [](int v, int a, int size) { return std::clamp(v + a >= size ? size - v : v + a, 0, size - 1); };
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      if (IsWhite(Msk, x, y)) continue;
      const int up = std::clamp(lo(y, Amount), 0, FHeight - 1), down = hi(y, Amount, FHeight);
      const int left = std::clamp(lo(x, Amount), 0, FWidth - 1), right = hi(x, Amount, FWidth);
      // Only pixels at the mask's border change: they are not white but have a white diagonal
      // neighbour. The positions are worked out as in NeighbourMean, so the test and the mean look
      // at the same four places; the two must be changed together.
      if (IsWhite(Msk, left, up) || IsWhite(Msk, left, down) || IsWhite(Msk, right, up) || IsWhite(Msk, right, down))
        NeighbourMean(x, y, Amount, ScanLinePtr(y) + 3 * x);
    }
}

void TbsEffectBmp::MaskFillColor(const TbsEffectBmp& Msk, rtl::TColor C, double kf) {
  if (!MaskUsable(Msk, 1)) return;
  const gdi::COLORREF rgb = gdi::ColorToRGB(C);
  // Stored blue first to match the order of the bytes in a row.
  const long double col[3] = {(long double)gdi::GetBValue(rgb), (long double)gdi::GetGValue(rgb),
                              (long double)gdi::GetRValue(rgb)};
  // kf is not limited to 0..1 here; only the resulting channel values are, by Clamp255.
  const double k = kf, k1 = 1 - kf;
  for (int y = 0; y < FHeight; ++y)
    for (int x = 0; x < FWidth; ++x) {
      if (IsWhite(Msk, x, y)) continue;
      std::uint8_t* p = ScanLinePtr(y) + 3 * x;
      for (int c = 0; c < 3; ++c) p[c] = Clamp255((long double)k1 * p[c] + (long double)k * col[c]);
    }
}

}  // namespace skin
