// Internal: a resolved font at one pixel size, with its glyph cache.
//
// Faces are found through fontconfig by family, weight and slant; glyphs the
// face lacks come from a CJK fallback face at the same size. Hinting is light
// and anti-aliasing grey-scale, fixed, so output is the same on every run.
// Bold and italic are synthesised when fontconfig has no such face.
// Used under the layer's lock only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace gdi {

struct Glyph {
  int advance = 0;       // pixels
  int left = 0, top = 0;  // bitmap offset from the pen position on the baseline
  int width = 0, height = 0;
  std::vector<std::uint8_t> coverage;  // width * height, 0..255
};

// What is known of a character before it is rasterised: its advance and a
// box its ink cannot leave, in pixels from the pen position on the baseline
// (y downwards; empty when the glyph has no ink).
struct GlyphMetrics {
  int advance = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool outline = false;  // the box is known; otherwise only rendering tells
};

// Glyph images and metrics are kept per face within one byte budget for all
// faces together; the least recently used face gives its glyphs up first.
// Glyphs larger than a share of the budget are never kept: they are
// rasterised for the part a clip shows, each time they are drawn.
class FontFace {
 public:
  static std::shared_ptr<FontFace> Resolve(const LOGFONTW& lf);
  ~FontFace();

  GlyphMetrics Measure(char32_t ch);
  // The whole glyph image. The reference lasts until the next call on any face.
  const Glyph& GetGlyph(char32_t ch);
  // Only the part `part` (pixels from the pen position, y downwards) of the
  // glyph: the image covers exactly that rectangle. Same lifetime.
  const Glyph& GetGlyphPart(char32_t ch, const RECT& part);
  // Whether the glyph is drawn in parts rather than kept whole.
  static bool Large(const GlyphMetrics& m);
  int Advance(char32_t ch) { return Measure(ch).advance; }
  const TEXTMETRICW& Metrics() const { return tm_; }
  int Ascent() const { return tm_.tmAscent; }
  int Height() const { return tm_.tmHeight; }
  bool Underline() const { return underline_; }
  bool StrikeOut() const { return strike_; }
  int UnderlinePos() const { return underlinePos_; }      // below the baseline
  int UnderlineThickness() const { return underlineThick_; }
  int StrikePos() const { return strikePos_; }            // above the baseline

  struct Sub;  // one FreeType face at this size

 private:
  FontFace();
  Sub* Source(char32_t ch, bool* notdef);
  void RenderWhole(char32_t ch, Glyph& g);
  void Charge(std::size_t bytes);
  void Drop();

  std::unique_ptr<Sub> primary_, fallback_;
  std::unordered_map<char32_t, Glyph> cache_;
  std::unordered_map<char32_t, GlyphMetrics> metrics_;
  Glyph scratch_;  // a glyph not kept
  std::size_t bytes_ = 0;
  std::uint64_t used_ = 0;
  TEXTMETRICW tm_;
  bool underline_ = false, strike_ = false;
  int underlinePos_ = 1, underlineThick_ = 1, strikePos_ = 3;
};

// UTF-16 to code points (unpaired surrogates become U+FFFD).
std::u32string ToCodePoints(const WCHAR* text, int count);

}  // namespace gdi
