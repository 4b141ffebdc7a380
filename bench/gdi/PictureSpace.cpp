// The preview's answer to every file of a generated space of pictures, for
// the build this program is linked with: each file opened as the picture
// dialog opens it, fitted and at natural size in views from 190 x 190 to
// 1600 x 1000, a fitted view widened, and the file read whole. Built from
// this one source against this tree and against older trees' libraries
// (bench/gdi/picture-space does both and compares their answers), so it
// uses only what every one of them has.
//
//   gdi_picture_space run FILE...   one line per file and case, tab-separated:
//                                   file, case, verdict ("shown" or the refusal), processor
//                                   seconds, peak megabytes above what the process held before,
//                                   the lowest PSNR (dB) of the case's paints against the file's
//                                   own pixels ("inf": identical; "-": no reference), the
//                                   lowest of any one row of them, and a hash of the pixels
//                                   the case's paints showed ("-": none shown)
//   gdi_picture_space make DIR      writes the space's files into DIR (this tree's build only;
//                                   those PICTURE_SPACE_FILES names, an extended regular
//                                   expression, when it is set)
//
// The cases: `fit WxH` (read fitted into the view and painted), `nat WxH`
// (read at natural size and painted at the top left, scrolled down a
// little under half a view at a time to the bottom, at the bottom right,
// then up a view), `widen WxH>WxH` (fitted, painted, then painted into the
// wider view), `whole` (TPicture::LoadFromFile, painted fitted into 190 x 190).
// The reference a paint is judged against: the file decoded whole (JPEG
// by libjpeg itself, others by TPicture::LoadFromFile) where it has at most
// 25 million pixels, or for the files made from a rule too large for that,
// the rule; fitted, the mean of each view pixel's box of them, or where the
// view is larger than the picture, its pixels stretched over it. Metafiles
// are drawn at each size, not reduced: their paints are compared across
// builds by their hashes.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/gdi/Canvas.h"
#include "platform/gdi/ImageFormats.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

// After the standard headers and the platform's (jpeglib defines TRUE and FALSE).
#include <cstdio>
#include <jpeglib.h>

#ifdef TVL_PICTURE_SPACE_MAKE
#include <cmath>
#include <filesystem>
#include <functional>

#include "tests/platform/gdi/JpegFixtures.h"
#include "tests/platform/gdi/PictureFixtures.h"
#endif

namespace {

using namespace gdi;

struct TView {
  int w, h;
};
// The views the space is seen in: the dialog's column as it opens, wider
// columns, and a maximised dialog's; or those PICTURE_SPACE_VIEWS names
// ("64x64,1600x1000,7680x4320", up to screens of every size).
std::vector<TView> Views() {
  std::vector<TView> views;
  if (const char* list = std::getenv("PICTURE_SPACE_VIEWS")) {
    for (const char* p = list; *p;) {
      char* end = nullptr;
      const long w = std::strtol(p, &end, 10);
      if (*end != 'x') break;
      const long h = std::strtol(end + 1, &end, 10);
      if (w > 0 && h > 0) views.push_back({int(w), int(h)});
      p = *end == ',' ? end + 1 : end;
      if (*end != ',') break;
    }
  }
  if (views.empty()) views = {{190, 190}, {400, 400}, {800, 800}, {1600, 1000}};
  return views;
}
// Fitted views widened by the splitter: from, to.
const TView kWidened[][2] = {{{640, 640}, {1280, 640}}, {{190, 190}, {800, 800}}};

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string key = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  return -1;
}

double Cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The lowest PSNR of the case under way's paints (NaN: none judged), the
// lowest of any one row of them, and the processor time judging took (not
// counted in the case's).
double gPsnr = std::nan(""), gRowPsnr = std::nan(""), gJudging = 0;
// A hash of the pixels the case's paints showed (0: none), and whether one was.
std::uint64_t gHash = 0;
bool gHashed = false;

// The refusal a paint showed in place of the picture, or empty.
std::string PaintRefusal(TGraphic* g) {
  if (auto* m = dynamic_cast<TMetafile*>(g)) return rtl::StringToUtf8(m->Refusal());
  auto* p = dynamic_cast<TPreviewImage*>(g);
  return p ? rtl::StringToUtf8(p->Refusal()) : std::string();
}

// Folds a shown view's pixels (their colour) into the case's hash (FNV-1a).
void Hash(const TBitmap& view) {
  const double t = Cpu();
  std::uint64_t h = gHashed ? gHash : 0xCBF29CE484222325ull;
  std::vector<std::uint32_t> row(std::size_t(view.Width()));
  for (int y = 0; y < view.Height(); ++y) {
    view.GetSurface()->ReadSpan(0, y, view.Width(), row.data());
    for (const std::uint32_t p : row) h = (h ^ (p & 0xFFFFFF)) * 0x100000001B3ull;
  }
  gHash = h;
  gHashed = true;
  gJudging += Cpu() - t;
}

// One case: `act` returns the refusal, or empty when the picture was shown.
// The peak counts what the preview held, not the views it was painted into
// (`views` bytes).
template <class Act>
void Case(const std::string& file, const std::string& name, std::int64_t views, Act act) {
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";  // the peak counted afresh
  }
  const long base = StatusKb("VmRSS");
  gPsnr = std::nan("");
  gRowPsnr = std::nan("");
  gJudging = 0;
  gHash = 0;
  gHashed = false;
  const double cpu = Cpu();
  std::string verdict;
  try {
    verdict = act();
  } catch (const rtl::Exception& e) {
    verdict = rtl::StringToUtf8(e.Message());
    if (verdict.empty()) verdict = "error";
  }
  const double secs = Cpu() - cpu - gJudging;
  const long peak = StatusKb("VmHWM") - base - long(views >> 10);
  for (char& c : verdict)
    if (c == '\t' || c == '\n') c = ' ';
  const auto db = [](double v, char (&out)[32]) {
    std::snprintf(out, sizeof out, "-");
    if (std::isinf(v)) std::snprintf(out, sizeof out, "inf");
    else if (!std::isnan(v)) std::snprintf(out, sizeof out, "%.2f", v);
  };
  char psnr[32], rowPsnr[32], hash[32] = "-";
  db(gPsnr, psnr);
  db(gRowPsnr, rowPsnr);
  if (gHashed && verdict.empty()) std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(gHash));
  std::printf("%s\t%s\t%s\t%.2f\t%.0f\t%s\t%s\t%s\n", file.c_str(), name.c_str(), verdict.empty() ? "shown" : verdict.c_str(),
              secs, double(std::max(0L, peak)) / 1024, psnr, rowPsnr, hash);
  std::fflush(stdout);
}

std::string ViewName(const TView& v) { return std::to_string(v.w) + "x" + std::to_string(v.h); }

// The file's own pixels (0xRRGGBB), or the rule they were made from, or none.
struct TReference {
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t (*rule)(int x, int y) = nullptr;
  std::uint32_t At(int x, int y) const { return rule ? rule(x, y) : px[std::size_t(y) * std::size_t(w) + std::size_t(x)]; }
  bool Known() const { return rule || !px.empty(); }
};
constexpr std::int64_t kMaxReferencePixels = 25'000'000;

// Files of the space made from a rule, larger than a reference is held
// for: at the preview's memory bound, an RLE BMP (its map's 16 colours) and
// TIFFs stored bottom row first, of a photo's detail.
int BoundMap(int x, int y) { return (x / 300 + y / 200 + (x / 37) % 3) % 16; }
std::uint32_t BoundPhoto(int x, int y) {
  return std::uint32_t((x / 7 + y / 5) & 0xFF) << 16 | std::uint32_t((x / 3 + 80 + (x * y) / 4096) & 0xFF) << 8 |
         std::uint32_t((y / 2 + 160) & 0xFF);
}
struct TRuled {
  const char* name;
  int w, h;
  std::uint32_t (*pixel)(int x, int y);  // top row first
};
const TRuled kRuled[] = {
    {"bound-bmp-rle8-16000x13000-210M.bmp", 16000, 13000,
     [](int x, int y) { return std::uint32_t(BoundMap(x, y)) * 0x101010u + 0x0F0000u; }},
    {"bound-tiff-bottomup-8400x9100-229M.tif", 8400, 9100, BoundPhoto},
    {"bound-tiff-bottomup-7000x8000-168M.tif", 7000, 8000, BoundPhoto},
};

bool JpegReference(const std::vector<std::uint8_t>& d, TReference& r) {
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  err.error_exit = [](j_common_ptr c) { throw std::runtime_error("jpeg"); };
  jpeg_create_decompress(&c);
  try {
    jpeg_mem_src(&c, d.data(), static_cast<unsigned long>(d.size()));
    jpeg_read_header(&c, TRUE);
    if (std::int64_t(c.image_width) * c.image_height > kMaxReferencePixels) throw std::runtime_error("large");
    const bool cmyk = c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK;
    c.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&c);
    r.w = int(c.output_width);
    r.h = int(c.output_height);
    r.px.resize(std::size_t(r.w) * std::size_t(r.h));
    std::vector<JSAMPLE> row(std::size_t(r.w) * std::size_t(c.output_components));
    while (c.output_scanline < c.output_height) {
      const std::size_t y = c.output_scanline;
      JSAMPROW p = row.data();
      jpeg_read_scanlines(&c, &p, 1);
      for (int x = 0; x < r.w; ++x) {
        const JSAMPLE* q = row.data() + std::size_t(x) * std::size_t(c.output_components);
        std::uint32_t R = q[0], G = q[1], B = q[2];
        if (cmyk) R = R * q[3] / 255, G = G * q[3] / 255, B = B * q[3] / 255;
        r.px[y * std::size_t(r.w) + std::size_t(x)] = R << 16 | G << 8 | B;
      }
    }
    jpeg_finish_decompress(&c);
  } catch (const std::exception&) {
    jpeg_destroy_decompress(&c);
    r = TReference();
    return false;
  }
  jpeg_destroy_decompress(&c);
  return true;
}

TReference Reference(const std::string& path) {
  TReference r;
  for (const TRuled& k : kRuled)
    if (path.size() >= std::strlen(k.name) && path.compare(path.size() - std::strlen(k.name), std::string::npos, k.name) == 0) {
      r.w = k.w, r.h = k.h, r.rule = k.pixel;
      return r;
    }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (d.size() > 2 && d[0] == 0xFF && d[1] == 0xD8) {
    JpegReference(d, r);
    return r;
  }
  std::vector<std::uint8_t>().swap(d);
  try {
    TPicture picture;
    picture.LoadFromFile(rtl::Utf8ToString(path));
    const int w = picture.Width(), h = picture.Height();
    if (w <= 0 || h <= 0 || std::int64_t(w) * h > kMaxReferencePixels) return r;
    TBitmap all(w, h);
    all.Canvas()->StretchDraw({0, 0, w, h}, picture.Graphic());
    r.w = w;
    r.h = h;
    r.px.resize(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) r.px[std::size_t(y) * std::size_t(w) + std::size_t(x)] = all.GetSurface()->GetPixel(x, y) & 0xFFFFFF;
  } catch (const rtl::Exception&) {
    r = TReference();
  }
  return r;
}

// The reference fitted into w x h: the mean of each pixel's box of its pixels.
TReference Reduced(const TReference& r, int w, int h) {
  TReference out;
  out.w = w;
  out.h = h;
  out.px.resize(std::size_t(w) * std::size_t(h));
  // One output row's sums at a time: source rows come down the picture.
  std::vector<std::uint64_t> sums(std::size_t(w) * 4, 0);
  const auto flush = [&](std::size_t oy) {
    for (std::size_t i = 0; i < std::size_t(w); ++i) {
      std::uint64_t* s = &sums[i * 4];
      const std::uint64_t n = std::max<std::uint64_t>(1, s[3]);
      out.px[oy * std::size_t(w) + i] =
          std::uint32_t((s[0] + n / 2) / n) << 16 | std::uint32_t((s[1] + n / 2) / n) << 8 | std::uint32_t((s[2] + n / 2) / n);
      s[0] = s[1] = s[2] = s[3] = 0;
    }
  };
  std::size_t row = 0;
  for (int y = 0; y < r.h; ++y) {
    const std::size_t oy = std::size_t(std::int64_t(y) * h / r.h);
    if (oy != row) flush(row), row = oy;
    for (int x = 0; x < r.w; ++x) {
      std::uint64_t* s = &sums[std::size_t(std::int64_t(x) * w / r.w) * 4];
      const std::uint32_t p = r.At(x, y);
      s[0] += p >> 16 & 0xFF;
      s[1] += p >> 8 & 0xFF;
      s[2] += p & 0xFF;
      ++s[3];
    }
  }
  flush(row);
  return out;
}

double Decibels(double squares, double samples) {
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (squares / samples));
}

// The picture fitted into a view of w x h, as a fitted paint shows it: its
// own boxes where the view is smaller, stretched as a blit stretches (each
// view pixel the picture's pixel under its centre) where it is larger.
TReference Fitted(const TReference& r, int w, int h) {
  const TReference boxes = Reduced(r, std::min(w, r.w), std::min(h, r.h));
  if (boxes.w == w && boxes.h == h) return boxes;
  TReference out;
  out.w = w;
  out.h = h;
  out.px.resize(std::size_t(w) * std::size_t(h));
  for (int y = 0; y < h; ++y) {
    const int sy = int((2 * std::int64_t(y) + 1) * boxes.h / (2 * std::int64_t(h)));
    for (int x = 0; x < w; ++x)
      out.px[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
          boxes.At(int((2 * std::int64_t(x) + 1) * boxes.w / (2 * std::int64_t(w))), sy);
  }
  return out;
}

// PSNR of the view's part (x0, y0) on of `ref` against the view: infinite
// where identical; and the lowest of any one row of it into `lowestRow`.
double Psnr(const TBitmap& view, const TReference& ref, int x0, int y0, double& lowestRow) {
  const int w = std::min(view.Width(), ref.w - x0), h = std::min(view.Height(), ref.h - y0);
  double squares = 0;
  lowestRow = std::numeric_limits<double>::infinity();
  std::vector<std::uint32_t> row(std::size_t(std::max(0, w)));
  for (int y = 0; y < h; ++y) {
    view.GetSurface()->ReadSpan(0, y, w, row.data());
    double rowSquares = 0;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t a = row[std::size_t(x)] & 0xFFFFFF, b = ref.At(x0 + x, y0 + y);
      for (int k = 0; k < 24; k += 8) {
        const double d = double(int(a >> k & 0xFF) - int(b >> k & 0xFF));
        rowSquares += d * d;
      }
    }
    squares += rowSquares;
    lowestRow = std::min(lowestRow, Decibels(rowSquares, 3.0 * w));
  }
  return Decibels(squares, 3.0 * w * h);
}

template <class F>
void Judge(F psnr) {
  const double t = Cpu();
  double row = 0;
  const double p = psnr(row);
  gPsnr = std::isnan(gPsnr) ? p : std::min(gPsnr, p);
  gRowPsnr = std::isnan(gRowPsnr) ? row : std::min(gRowPsnr, row);
  gJudging += Cpu() - t;
}

void Run(const std::string& path) {
  const std::string file = path.substr(path.find_last_of('/') + 1);
  const rtl::String name = rtl::Utf8ToString(path);
  const auto ref = std::make_shared<TReference>(Reference(path));
  const bool judged = ref->Known();
  for (const TView& v : Views()) {
    Case(file, "fit " + ViewName(v), std::int64_t(v.w) * v.h * 4, [&] {
      TPicture picture;
      picture.LoadPreview(name, v.w, v.h, true);
      TBitmap view(v.w, v.h);
      view.Canvas()->StretchDraw({0, 0, v.w, v.h}, picture.Graphic());
      const std::string refusal = PaintRefusal(picture.Graphic());
      if (refusal.empty()) Hash(view);
      if (refusal.empty() && judged && dynamic_cast<TPreviewImage*>(picture.Graphic()))
        Judge([&](double& row) { return Psnr(view, Fitted(*ref, v.w, v.h), 0, 0, row); });
      return refusal;
    });
    Case(file, "nat " + ViewName(v), std::int64_t(v.w) * v.h * 4, [&] {
      TPicture picture;
      picture.LoadPreview(name, v.w, v.h, false);
      TBitmap view(v.w, v.h);
      const int w = picture.Width(), h = picture.Height();
      // From the top left down a little under half a view at a time, the
      // bottom right, then a view up.
      std::vector<std::pair<int, int>> at;
      const int bottom = std::max(0, h - v.h), right = std::max(0, w - v.w);
      for (int y = 0; y < bottom && at.size() < 6; y += v.h * 2 / 5 + 7) at.push_back({0, y});
      at.push_back({0, bottom});
      at.push_back({right, bottom});
      at.push_back({right, std::max(0, bottom - v.h)});
      for (const auto& [x, y] : at) {
        view.Canvas()->StretchDraw({-x, -y, w - x, h - y}, picture.Graphic());
        const std::string refusal = PaintRefusal(picture.Graphic());
        if (!refusal.empty()) return refusal;
        Hash(view);
        if (judged && ref->w == w && ref->h == h && dynamic_cast<TPreviewImage*>(picture.Graphic()))
          Judge([&, x = x, y = y](double& row) { return Psnr(view, *ref, x, y, row); });
      }
      return std::string();
    });
  }
  for (const auto& [from, to] : kWidened) {
    Case(file, "widen " + ViewName(from) + ">" + ViewName(to), std::int64_t(from.w * from.h + to.w * to.h) * 4,
         [&, from = from, to = to] {
      TPicture picture;
      picture.LoadPreview(name, from.w, from.h, true);
      TBitmap a(from.w, from.h), b(to.w, to.h);
      a.Canvas()->StretchDraw({0, 0, from.w, from.h}, picture.Graphic());
      std::string refusal = PaintRefusal(picture.Graphic());
      if (!refusal.empty()) return refusal;
      b.Canvas()->StretchDraw({0, 0, to.w, to.h}, picture.Graphic());
      refusal = PaintRefusal(picture.Graphic());
      if (refusal.empty()) Hash(b);
      if (refusal.empty() && judged && dynamic_cast<TPreviewImage*>(picture.Graphic()))
        Judge([&](double& row) { return Psnr(b, Fitted(*ref, to.w, to.h), 0, 0, row); });
      return refusal;
    });
  }
  Case(file, "whole", 190 * 190 * 4, [&] {
    TPicture picture;
    picture.LoadFromFile(name);
    TBitmap view(190, 190);
    view.Canvas()->StretchDraw({0, 0, 190, 190}, picture.Graphic());
    return PaintRefusal(picture.Graphic());
  });
}

#ifdef TVL_PICTURE_SPACE_MAKE
using namespace gdi::fixtures;

constexpr std::uint64_t kCap = std::uint64_t(256) << 20, kMiB = std::uint64_t(1) << 20;

// A progressive JPEG's coefficients as libjpeg holds them: each component's
// blocks in whole MCUs (the first component sampled h x v, the others 1 x 1).
std::uint64_t Coefficients(std::uint64_t w, std::uint64_t ht, int components, int h, int v) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < components; ++c) {
    const int hc = c ? 1 : h, vc = c ? 1 : v;
    const std::uint64_t cw = (w * hc + h - 1) / h, ch = (ht * vc + v - 1) / v;
    const std::uint64_t bw = (cw + 7) / 8, bh = (ch + 7) / 8;
    bytes += (bw + hc - 1) / hc * hc * ((bh + vc - 1) / vc * vc) * 128;
  }
  return bytes;
}

// Whether the file named is one to make: PICTURE_SPACE_FILES (an extended
// regular expression) finds it in its name, or is not set.
bool Wanted(const std::string& name) {
  const char* files = std::getenv("PICTURE_SPACE_FILES");
  return !files || std::regex_search(name, std::regex(files, std::regex::extended));
}

// Makes a file of the space from `make` (its bytes) unless it is there or not wanted.
template <class Make>
void Write(const std::string& dir, const std::string& name, Make make) {
  const std::string path = dir + "/" + name;
  if (Wanted(name) && !std::filesystem::exists(path)) WriteFile(path, make());
}

// Camera data after the end marker: `bytes` of it.
Bytes Trailing(Bytes b, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) b.push_back(std::uint8_t(i * 31 + (i >> 9)));
  return b;
}

std::uint32_t Photo(int x, int y) {
  return std::uint32_t((x / 23 + y / 41) & 0xFF) << 16 | std::uint32_t((y / 17 ^ x / 29) & 0xFF) << 8 |
         std::uint32_t(((x + y) / 31) & 0xFF);
}

void Make(const std::string& dir) {
  std::filesystem::create_directories(dir);
  // Progressive JPEGs on either side of each tree's bound, per sampling and
  // for files of several sizes, with and without camera data after the end
  // marker. A bound is what a file may hold beside its coefficients: the
  // last landed tree's (16 MiB of work and a band of 16 MiB), last month's
  // (16 MiB of work and the pixels a view reads: a natural 190 x 190 view,
  // a fitted one, a fitted 1600 x 1000 one), and this tree's (its estimate
  // of the work and a band of 8 MiB).
  const struct {
    const char* name;
    int h, v;
  } samplings[] = {{"444", 1, 1}, {"422", 2, 1}, {"420", 2, 2}};
  const struct {
    const char* name;
    std::uint64_t pad, trail;  // bytes of metadata inside the file, after its end
  } sizes[] = {{"bare", 0, 0}, {"pad4.6M", 4'600'000, 0}, {"pad4.6M+trail7.4M", 4'600'000, 7'400'000},
               {"pad12M", 12'000'000, 0}};
  const struct {
    const char* name;
    std::function<std::uint64_t(std::uint64_t, int)> reserve;  // of the picture's width and its sampling's rows
  } bounds[] = {
      {"8032177", [](std::uint64_t, int) { return 32 * kMiB; }},
      {"f9f9e58-nat190", [](std::uint64_t, int) { return 16 * kMiB + 190 * 190 * 4; }},
      {"f9f9e58-fit190", [](std::uint64_t w, int) { return 16 * kMiB + 190 * 190 * 44 + (w + 190) * 8; }},
      {"f9f9e58-fit1600", [](std::uint64_t w, int) { return 16 * kMiB + 1600 * 1000 * 44 + (w + 1600) * 8; }},
      {"now", [](std::uint64_t w, int v) { return (std::uint64_t(256) << 10) + w * (3 * 6 * (v + 2) + 8) + 8 * kMiB; }},
  };
  for (const auto& s : samplings)
    for (const auto& z : sizes)
      for (const auto& b : bounds) {
        // Named by their side, found below: wanted by what their names begin with.
        const std::string stem = "jpegp-" + std::string(s.name) + "-" + z.name + "-" + b.name;
        if (!Wanted(stem + "-in-") && !Wanted(stem + "-out-")) continue;
        const auto file = [&](int n) {
          Bytes f = FlatProgressiveJpeg(n, n, 3, 5, 0, false, s.h, s.v);
          if (z.pad) f = JpegPaddedTo(f, f.size() + z.pad);
          if (z.trail) f = Trailing(std::move(f), z.trail);
          return f;
        };
        const auto fits = [&](int n, std::uint64_t bytes) {
          return bytes + Coefficients(n, n, 3, s.h, s.v) + b.reserve(n, s.v) <= kCap;
        };
        // The largest square side, a multiple of the MCU, that fits the
        // bound (estimated from the flat file's few bytes, then checked with
        // the file itself), and the next one.
        const int step = 8 * std::max(s.h, s.v);
        int side = step;
        const auto estimate = [&](int n) { return z.pad + z.trail + Coefficients(n, n, 3, s.h, s.v) / 128 / 8 + 8192; };
        while (fits(side + step, estimate(side + step))) side += step;
        while (side > step && !fits(side, file(side).size())) side -= step;
        while (fits(side + step, file(side + step).size())) side += step;
        for (int n : {side, side + step}) {
          Write(dir, stem + (n == side ? "-in-" : "-out-") + std::to_string(n) + ".jpg", [&] { return file(n); });
        }
      }
  // Ordinary photos: progressive at 24, 48 and 64 MP, baseline from a
  // camera, each sampling; a wide and a tall baseline one.
  for (const auto& s : samplings) {
    const bool full = s.h == 1;
    if (s.v == 1 && s.h == 2) continue;  // libjpeg's fixture writes 4:4:4 and 4:2:0
    Write(dir, std::string("jpegb-") + s.name + "-6000x4000.jpg",
          [&] { return EncodedJpeg(6000, 4000, false, Photo, 3, full); });
    Write(dir, std::string("jpegb-") + s.name + "-6000x4000-trail7.4M.jpg",
          [&] { return Trailing(EncodedJpeg(6000, 4000, false, Photo, 3, full), 7'400'000); });
    Write(dir, std::string("jpegp-") + s.name + "-photo-6000x4000.jpg",
          [&] { return EncodedJpeg(6000, 4000, true, Photo, 3, full); });
    Write(dir, std::string("jpegp-") + s.name + "-photo-9248x6936.jpg",
          [&] { return EncodedJpeg(9248, 6936, true, Photo, 3, full); });
  }
  Write(dir, "jpegb-420-12000x8000.jpg", [&] { return EncodedJpeg(12000, 8000, false, Photo); });
  Write(dir, "jpegb-420-65000x64.jpg", [&] { return EncodedJpeg(65000, 64, false, Photo); });
  Write(dir, "jpegp-422-flat-8000x6000.jpg", [&] { return FlatProgressiveJpeg(8000, 6000, 3, 5, 0, false, 2, 1); });
  // PNG, plain and interlaced: at the most pixels a preview decodes and a
  // row over it, a photo, a tall and a wide picture, one with data after its end.
  for (bool interlaced : {false, true}) {
    const std::string p = interlaced ? "pngi-" : "png-";
    Write(dir, p + "grey-16384x16384.png", [&] { return ZeroPng(16384, 16384, 0, interlaced); });
    Write(dir, p + "grey-16384x16385.png", [&] { return ZeroPng(16384, 16385, 0, interlaced); });
    Write(dir, p + "rgb-3000x2000.png", [&] { return RgbPng(3000, 2000, interlaced, Photo); });
    Write(dir, p + "rgb-3000x2000-trail7.4M.png",
          [&] { return Trailing(RgbPng(3000, 2000, interlaced, Photo), 7'400'000); });
  }
  Write(dir, "png-rgb-1200x60000.png", [&] { return RgbPng(1200, 60000, false, Photo); });
  Write(dir, "png-rgb-60000x1000.png", [&] { return RgbPng(60000, 1000, false, Photo); });
  // GIF, plain and interlaced: at the bound and over it, a drawing.
  for (bool interlaced : {false, true}) {
    const std::string p = interlaced ? "gifi-" : "gif-";
    Write(dir, p + "16384x16384.gif",
          [&] { return GifFrame(16384, 16384, 0, 0, 16384, 16384, interlaced, [](int x, int) { return x / 300 % 4; }); });
    Write(dir, p + "16384x16385.gif",
          [&] { return GifFrame(16384, 16385, 0, 0, 16384, 16385, interlaced, [](int x, int) { return x / 300 % 4; }); });
    Write(dir, p + "2000x1500.gif",
          [&] { return GifFrame(2000, 1500, 0, 0, 2000, 1500, interlaced, [](int x, int y) { return (x / 3 + y / 5) % 4; }); });
  }
  // TIFF: read by scan lines (one strip, strips, bottom up) at the bound and
  // over it; through libtiff's RGBA reader (with alpha) on either side of
  // the memory its strip takes beside a band.
  Write(dir, "tiff-grey-16384x16384.tif", [&] { return DeflatedZeroTiff(16384, 16384); });
  Write(dir, "tiff-grey-16384x16385.tif", [&] { return DeflatedZeroTiff(16384, 16385); });
  const auto rgb = [](int x, int y, int k) { return int(Photo(x, y) >> (8 * k)) & 0xFF; };
  Write(dir, "tiff-rgb-strips-4000x3000.tif", [&] { return StripTiff(4000, 3000, 3, 16, 1, rgb); });
  Write(dir, "tiff-rgb-bottomup-4000x3000.tif", [&] { return StripTiff(4000, 3000, 3, 64, 4, rgb); });
  Write(dir, "tiff-rgba-onestrip-4600x4600.tif", [&] { return StripTiff(4600, 4600, 4, 4600, 1, rgb); });
  Write(dir, "tiff-rgba-onestrip-4800x4800.tif", [&] { return StripTiff(4800, 4800, 4, 4800, 1, rgb); });
  Write(dir, "tiff-rgba-strips-3000x2000.tif", [&] { return StripTiff(3000, 2000, 4, 16, 1, rgb); });
  // BMP: files on either side of a preview's memory (a sparse file: its
  // pixels read as zeros), a large one within it, RLE maps at the bound and over it.
  const auto bmp = [&](const std::string& name, int w, int h) {
    const std::string path = dir + "/" + name;
    if (!Wanted(name) || std::filesystem::exists(path)) return;
    const std::uint64_t stride = (std::uint64_t(w) * 3 + 3) / 4 * 4, bits = stride * std::uint64_t(h);
    TWriter f;
    f.u8('B').u8('M').u32(std::uint32_t(54 + bits)).u32(0).u32(54);
    f.u32(40).i32(w).i32(h).u16(1).u16(24).u32(0).u32(std::uint32_t(bits)).u32(0).u32(0).u32(0).u32(0);
    WriteFile(path, f.b);
    std::filesystem::resize_file(path, 54 + bits);
  };
  bmp("bmp-24-9000x9000.bmp", 9000, 9000);
  bmp("bmp-24-9000x9936.bmp", 9000, 9936);
  bmp("bmp-24-9000x9943.bmp", 9000, 9943);
  Write(dir, "bmp-rle8-16384x16384.bmp",
        [&] { return RleBmp(16384, 16384, 8, [](int x, int y) { return (x / 700 + y / 300) % 16; }); });
  Write(dir, "bmp-rle8-16384x16385.bmp",
        [&] { return RleBmp(16384, 16385, 8, [](int x, int y) { return (x / 700 + y / 300) % 16; }); });
  Write(dir, "bmp-24-4000x3000.bmp", [&] { return Bmp24(4000, 3000, Photo); });
  // Pictures of detail, judged against their own pixels: a progressive
  // photo of lines and rings whose file and decoding leave a preview 8.6,
  // 12 and 15.8 MB (what a band of a large view at natural size is read
  // within), and a page of text as interlaced PNG and GIF and as TIFF in
  // tiles and in planes (read whole for any part), beside its plain twins.
  const auto detail = [](int x, int y) -> std::uint32_t {
    if ((x - y / 2) % 97 == 0 || (x + y) % 211 == 0) return 0x101010;
    const int ring = int(std::sqrt(double((x - 1500) * (x - 1500) + (y - 1100) * (y - 1100)))) / 9 % 2;
    return std::uint32_t(x * 255 / 3200 & 0xFF) << 16 | std::uint32_t(y * 255 / 2400 & 0xFF) << 8 | (ring ? 0xC0u : 0x40u);
  };
  for (const auto& [name, left] : {std::pair{"8.6M", 8'600'000}, {"12M", 12'000'000}, {"15.8M", 15'800'000}}) {
    const std::string file = std::string("jpegp-444-detail-3200x2400-left") + name + ".jpg";
    Write(dir, file, [&] {
      const Bytes photo = EncodedJpeg(3200, 2400, true, detail, 3, true, 90);
      return JpegPaddedTo(photo, kCap - JpegWholeDecodeBytes(photo.data(), photo.size()) - std::uint64_t(left));
    });
  }
  const auto page = [](int x, int y) -> std::uint32_t {
    const bool line = y % 26 < 17, stroke = line && (x % 9 == 0 || (x + y) % 13 == 0 || (y % 26 == 8 && x % 40 < 31));
    return stroke ? 0x101820u : 0xF0F0F0u - std::uint32_t((x / 400) % 4) * 0x0C0C0Cu;
  };
  const auto pageSample = [&](int x, int y, int k) { return int(page(x, y) >> (16 - 8 * k)) & 0xFF; };
  const auto pageIndex = [&](int x, int y) { return page(x, y) == 0x101820u ? 1 : 0; };
  for (bool interlaced : {false, true}) {
    Write(dir, std::string(interlaced ? "pngi" : "png") + "-page-3200x2000.png",
          [&] { return RgbPng(3200, 2000, interlaced, page); });
    Write(dir, std::string(interlaced ? "gifi" : "gif") + "-page-3200x2000.gif",
          [&] { return GifFrame(3200, 2000, 0, 0, 3200, 2000, interlaced, pageIndex); });
  }
  // Pictures larger than one read of a large fitted view (5120 x 2880 and
  // up) makes, read by each reader that streams its rows, and an RLE map
  // whose rows come from its bottom up; around the size where such a view
  // first needs more than one read.
  const auto smooth = [](int x, int y) -> std::uint32_t {
    return std::uint32_t(128 + 120 * std::sin(x / 90.0)) << 16 | std::uint32_t(128 + 120 * std::sin(y / 70.0)) << 8 |
           std::uint32_t((x + y) / 40 & 0xFF);
  };
  const auto smoothSample = [&](int x, int y, int k) { return int(smooth(x, y) >> (16 - 8 * k)) & 0xFF; };
  for (const auto& [w, h] : {std::pair{6000, 4000}, {5200, 2950}, {3900, 2200}}) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    Write(dir, "large-png-" + size + ".png", [&] { return RgbPng(std::uint32_t(w), std::uint32_t(h), false, smooth); });
    Write(dir, "large-tiff-strips-" + size + ".tif", [&] { return StripTiff(w, h, 3, 16, 1, smoothSample); });
    Write(dir, "large-tiff-bottomup-" + size + ".tif", [&] { return StripTiff(w, h, 3, 64, 4, smoothSample); });
    Write(dir, "large-gif-" + size + ".gif",
          [&] { return GifFrame(w, h, 0, 0, w, h, false, [](int x, int y) { return (x / 97 + y / 61) % 4; }); });
    Write(dir, "large-bmp24-" + size + ".bmp", [&] { return Bmp24(w, h, smooth); });
    Write(dir, "large-bmp-rle8-" + size + ".bmp",
          [&] { return RleBmp(w, h, 8, [](int x, int y) { return (x / 97 + y / 61) % 16; }); });
  }
  Write(dir, "tiff-page-strip-3200x2000.tif", [&] { return RgbTiff(3200, 2000, 0, false, pageSample); });
  Write(dir, "tiff-page-tiled-3200x2000.tif", [&] { return RgbTiff(3200, 2000, 256, false, pageSample); });
  Write(dir, "tiff-page-planar-3200x2000.tif", [&] { return RgbTiff(3200, 2000, 0, true, pageSample); });
  // At the preview's memory bound, stored bottom up: an RLE8 map padded
  // past its end of bitmap (never read) to 210 MB, uncompressed TIFFs of
  // orientation 4 (bottom row first) of 229 and 168 MB; judged against the
  // rules they are made from.
  const auto boundBmp = kRuled[0];
  Write(dir, boundBmp.name, [&] {
    Bytes b = RleBmp(boundBmp.w, boundBmp.h, 8, BoundMap);
    b.resize(std::size_t(210) << 20);
    return b;
  });
  for (const TRuled& k : {kRuled[1], kRuled[2]})
    Write(dir, k.name, [&] {
      return StripTiff(k.w, k.h, 3, 16, 4, [&](int x, int y, int c) { return int(k.pixel(x, k.h - 1 - y) >> (16 - 8 * c)) & 0xFF; });
    });
  // Metafiles that draw one small bitmap many times over a 2400 x 1600
  // frame: over all of it, over nine tenths of it (a tenth left out on one
  // side then the other), from a source part past the bitmap (drawing half
  // of what it covers), under a clip that leaves out a corner of the frame,
  // in layers of 24 x 16 cells; and RLE8 layers of
  // 1024 x 1024 of their own palettes stacked over it.
  for (const int n : {10'000, 100'000}) {
    const std::string count = std::to_string(n);
    Write(dir, "emf-draws-1x1-all-" + count + ".emf", [&] { return ManyDrawsEmf(n, true, false); });
    Write(dir, "emf-draws-1x1-ninetenths-" + count + ".emf", [&] { return ManyDrawsEmf(n, false, false); });
  }
  Write(dir, "emf-draws-1x1-ninetenths-pastbitmap-10000.emf", [&] { return ManyDrawsEmf(10'000, false, false, true); });
  Write(dir, "emf-draws-1x1-ninetenths-cornerout-10000.emf",
        [&] { return ManyDrawsEmf(10'000, false, false, false, true); });
  Write(dir, "emf-draws-rle8-16x16-all-20000.emf", [&] { return ManyDrawsEmf(20'000, true, true); });
  Write(dir, "emf-draws-rle8-16x16-ninetenths-20000.emf", [&] { return ManyDrawsEmf(20'000, false, true); });
  Write(dir, "emf-cells-24x16-1-layer.emf", [&] { return CellLayersEmf(1); });
  Write(dir, "emf-cells-24x16-100-layers.emf", [&] { return CellLayersEmf(100); });
  Write(dir, "emf-rle8-1024x1024-300-layers.emf", [&] { return RleLayersEmf(300); });
  Write(dir, "emf-rle8-1024x1024-60-layers-ninetenths.emf", [&] { return RleLayersEmf(60, 0, false); });
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "run") {
    for (int i = 2; i < argc; ++i) Run(argv[i]);
    return 0;
  }
#ifdef TVL_PICTURE_SPACE_MAKE
  if (mode == "make" && argc == 3) {
    Make(argv[2]);
    return 0;
  }
#endif
  std::fprintf(stderr, "usage: gdi_picture_space run FILE... | make DIR\n");
  return 2;
}
