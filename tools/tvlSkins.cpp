// Drawing one stored skin and writing its description.
#include "tools/tvlSkins.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <array>

#include "platform/rtl/Strings.h"
#include "skin/data/bsCompressedStoredSkin.h"
#include "skin/data/bsIniFiles.h"
#include "skin/data/bsSkinData.h"
#include "tools/tvlSkinPaint.h"

namespace tools {

namespace {

using rtl::String;
using rtl::TPoint;
using rtl::TRect;
using namespace skin;

// Active pictures of every stored skin; a skin's own extra pictures (glow
// frames, the layer frame) follow from kFirstExtra on.
enum { kControls = 0, kCaptionButtons = 1, kMenu = 2, kPopup = 3, kHint = 4, kFirstExtra = 5 };
// The design size of the frame picture. With a caption of 30 the client area is {4, 30, 356, 256},
// that is 352 x 226 pixels.
constexpr int kFrameW = 360, kFrameH = 260, kBorder = 4;
constexpr const char16_t* kFont = u"Arial";
constexpr int kFontHeight = 14;
// The transparency key of glyphs drawn over other pictures (magenta).
constexpr Rgba kGripKey{1, 0, 1, 1};

// The nine-part layout of a control image whose corners are Corner wide.
void NinePart(TbsDataSkinCustomControl& c, const TRect& r, int corner, bool stretch = true) {
  // The corner points and ClRect count from the image's own top left, so only the size of r enters
  // them, while SkinRect keeps the position in the atlas. A 72 x 25 image with corner 5 gets
  // RTPoint {67, 5} and ClRect {5, 5, 67, 20}. Twice the corner has to stay below both width and
  // height, or the client area is empty or inverted.
  const int w = r.Width(), h = r.Height();
  c.SkinRect = r;
  c.LTPoint = {corner, corner};
  c.RTPoint = {w - corner, corner};
  c.LBPoint = {corner, h - corner};
  c.RBPoint = {w - corner, h - corner};
  c.ClRect = {corner, corner, w - corner, h - corner};
  c.LeftStretch = c.TopStretch = c.RightStretch = c.BottomStretch = stretch;
  c.StretchEffect = stretch;
  c.StretchType = bsstFull;
}

// Three slices along x (fixed height) or along y (fixed width).
void HorzParts(TbsDataSkinCustomControl& c, const TRect& r, int left, int right, const TRect& client) {
  // Only the two upper points carry the slices, and the lower ones stay zero. A bar of 100 x 17
  // with ends of 17 gets LTPoint {17, 0} and RTPoint {83, 0}, so x from 17 to 83 is the middle
  // part.
  c.SkinRect = r;
  c.LTPoint = {left, 0};
  c.RTPoint = {r.Width() - right, 0};
  c.LBPoint = c.RBPoint = {0, 0};
  c.ClRect = client;
  c.StretchEffect = true;
  c.LeftStretch = c.TopStretch = c.RightStretch = c.BottomStretch = true;
}

// The counterpart of HorzParts: here the two left points hold the slices and the right ones are
// zero. A bar of 17 x 100 with ends of 17 gets LTPoint {0, 17} and LBPoint {0, 83}.
void VertParts(TbsDataSkinCustomControl& c, const TRect& r, int top, int bottom, const TRect& client) {
  c.SkinRect = r;
  c.LTPoint = {0, top};
  c.LBPoint = {0, r.Height() - bottom};
  c.RTPoint = c.RBPoint = {0, 0};
  c.ClRect = client;
  c.StretchEffect = true;
  c.LeftStretch = c.TopStretch = c.RightStretch = c.BottomStretch = true;
}

// Works on any description type that has these four font fields, with no common base needed. It
// sets the normal colour only; callers add the hot, pressed, focused and disabled colours that
// their type has.
template <class T>
void Font(T& d, const Rgba& color, int height = kFontHeight, TFontStyles style = 0) {
  d.FontName = kFont;
  d.FontHeight = height;
  d.FontStyle = style;
  d.FontColor = ToTColor(color);
}

// Draws one skin and fills the model with matching descriptions. Each step paints small images,
// puts them into an atlas and stores the rectangle it gets back in a control or object of the
// model. Use one builder for one model: BuildSkin runs Build() once and then collects the atlases,
// the single pictures, Extra and Colors.
class Builder {
 public:
  // The builder keeps references to the style and the model, so both have to outlive it. The menu
  // atlas is given the Menu colour, the other two Body.
  Builder(const SkinStyle& s, TbsSkinData& m)
      : s_(s), m_(m), ctl_(480, s.Body), cap_(220, s.Body), menu_(260, s.Menu) {}

  // Parts of this order matter. Frame() clears the layer frame index that ShadowBorder() sets
  // later, so it has to come first. Glows() looks for buttons that CaptionButtons() has added.
  // Running Build() twice would add each control a second time.
  void Build() {
    Frame();
    CaptionButtons();
    Menus();
    Hint();
    Buttons();
    Panels();
    CheckRadio();
    Labels();
    Edits();
    Lists();
    ScrollBars();
    Slider();
    Tabs();
    Splitters();
    Views();
    // Glow pictures are added before the shadow border, which fixes the indices of the extra
    // pictures. An index is stored as soon as it is handed out, so nothing may be inserted into
    // Extra in front of an existing entry.
    if (s_.Glow) Glows();
    if (s_.ShadowBorder) ShadowBorder();
  }

  // These are filled by Build() and have no useful content before it. They stay outside the
  // atlases because each is a complete picture with its own index or key.
  Image FramePicture, FrameMask, PopupPicture, HintPicture;
  // The skin's extra active pictures, in index order from kFirstExtra.
  std::vector<std::pair<std::string, Image>> Extra;
  // The eight system-colour replacements of SKINCOLORS.
  std::vector<std::pair<const char16_t*, TColor>> Colors;
  Atlas& Controls() { return ctl_; }
  Atlas& CaptionAtlas() { return cap_; }
  Atlas& MenuAtlas() { return menu_; }

 private:
  // Creates a description, hands its ownership to the model's control list and returns a reference
  // for filling it in. The object is on the heap, so the reference survives later growth of the
  // list. The picture defaults to the controls atlas; a control drawn elsewhere has to override
  // it.
  template <class T>
  T& Control(const char16_t* name) {
    auto d = std::make_unique<T>(name);
    // Take the reference before the move below, since d is null afterwards.
    T& ref = *d;
    ref.PictureIndex = kControls;
    m_.CtrlList.push_back(std::move(d));
    return ref;
  }

  // The same for the object list, but the picture is left to the caller: menu items and caption
  // buttons set ActivePictureIndex to the atlas their images are in.
  template <class T>
  T& Object(const char16_t* name) {
    auto d = std::make_unique<T>(name);
    T& ref = *d;
    m_.ObjectList.push_back(std::move(d));
    return ref;
  }

  // One face image per state.
  TRect FaceImage(int w, int h, float radius, St st, const Rgba& bg, float gloss = 1.0f) {
    // The image is filled with bg first because it remains visible outside the rounded corners.
    // Pass the colour the control will lie on, or the corners show as small wrong-coloured
    // triangles.
    Image img(w, h, bg);
    DrawFace(img, {0, 0, float(w), float(h)}, radius, s_, st, gloss);
    return ctl_.Put(img);
  }

  // Tool faces are button faces pulled towards Body, by 35% at the top and 25% at the bottom. Tool
  // buttons and tool panels share these two colours, so a flat tool button blends into its panel.
  Rgba ToolTop() const { return Mix(s_.Face0, s_.Body, 0.35f); }
  Rgba ToolBottom() const { return Mix(s_.Face1, s_.Body, 0.25f); }

  // ---- Frame -------------------------------------------------------------

  void Frame() {
    // The frame is painted from the outside in: border colour, caption gradient, gloss, light rim,
    // then the client area over them. The mask and the layout numbers that follow are derived from
    // the same constants and have to change together with the picture.
    const int ch = s_.CaptionHeight;
    const float fr = s_.FrameRadius;
    Image img(kFrameW, kFrameH, s_.CapBorder);
    const RectF all{0, 0, float(kFrameW), float(kFrameH)};
    Fill(img, Path().RoundRect4(all, fr, fr, 2, 2), Solid(s_.CapBorder));
    const RectF in = all.Inset(1);
    // Caption band and the borders continue the caption's colours.
    Fill(img, Path().RoundRect4(in, fr - 1, fr - 1, 1, 1),
         Textured(Linear(0, in.y0, 0, in.y1,
                         {{0.0f, s_.Cap0}, {float(ch) / kFrameH, s_.Cap1}, {1.0f, Mix(s_.Cap1, s_.CapBorder, 0.3f)}}),
                  s_.CapTex, s_.CapTexAmount));
    // The caption is glossier than the faces by 0.2, limited to 1. A Gloss of 0.55 gives 0.75, so
    // the white at the top of the band has an alpha of 0.35 * 0.75 = 0.26.
    const float g = std::min(1.0f, s_.Gloss + 0.2f);
    // The gloss covers the upper half of the caption, rounded down to whole pixels: 15 rows for a
    // height of 30, starting below the outer border line.
    const RectF glossBand{in.x0, in.y0, in.x1, in.y0 + std::floor(ch * 0.5f)};
    Fill(img, Path().RoundRect4(glossBand, fr - 1, fr - 1, 0, 0),
         Vertical(glossBand.y0, glossBand.y1, Rgba{1, 1, 1, 0.35f * g}, Rgba{1, 1, 1, 0.08f * g}));
    // Two nested boxes one pixel apart form a ring, so the light edge runs just inside the border
    // and leaves the caption untouched.
    Path rim;
    rim.RoundRect4(in, fr - 1, fr - 1, 1, 1).RoundRect4(in.Inset(1), fr - 2, fr - 2, 0, 0);
    Fill(img, rim, Vertical(0, float(kFrameH), Rgba{1, 1, 1, s_.Dark ? 0.18f : 0.45f}, Rgba{1, 1, 1, 0.05f}), true);
    // Client area with a thin sunken edge.
    const RectF cl{float(kBorder) - 1, float(ch) - 1, float(kFrameW - kBorder) + 1, float(kFrameH - kBorder) + 1};
    // cl is one pixel larger than the client area on each side, so the dark line falls on the
    // border. The fill inset by 1 then covers exactly m_.ClRect: with a caption of 30, {3, 29,
    // 357, 257} shrinks to {4, 30, 356, 256}.
    Fill(img, Path().RoundRect(cl, 0), Solid(Darker(s_.Cap1, 0.25f)));
    Fill(img, Path().RoundRect(cl.Inset(1), 0), Textured(Solid(s_.Body), s_.FaceTex, s_.FaceTexAmount * 0.5f));
    FramePicture = img;

    // Mask: only the rounded top corners are outside.
    FrameMask = Image(kFrameW, kFrameH, Hex(0x000000));
    // The cover starts out transparent and gets the same outline as the frame. Its alpha then
    // tells how much of each pixel the outline covers, and pixels less than half covered become
    // white in the mask.
    Image cover(kFrameW, kFrameH);
    Fill(cover, Path().RoundRect4(all, fr, fr, 2, 2), Solid(Hex(0xFFFFFF)));
    for (int y = 0; y < kFrameH; ++y)
      for (int x = 0; x < kFrameW; ++x)
        if (cover.At(x, y).a < 0.5f) FrameMask.At(x, y) = Hex(0xFFFFFF);

    // The fixed corners have to contain the whole rounding. Radii of 5 to 7 give 9 to 11 here, so
    // the minimum of 12 decides.
    const int corner = std::max(int(fr) + 4, 12);
    // The upper points lie at the caption's foot, which keeps the whole caption in the top slice,
    // where its height is not stretched.
    m_.LTPoint = {corner, ch};
    m_.RTPoint = {kFrameW - corner, ch};
    m_.LBPoint = {corner, kFrameH - kBorder};
    m_.RBPoint = {kFrameW - corner, kFrameH - kBorder};
    m_.ClRect = {kBorder, ch, kFrameW - kBorder, kFrameH - kBorder};
    m_.HitTestLTPoint = m_.LTPoint;
    m_.HitTestRTPoint = m_.RTPoint;
    m_.HitTestLBPoint = m_.LBPoint;
    m_.HitTestRBPoint = m_.RBPoint;
    // Below the top rounding the mask is treated as a plain rectangle, so this area starts at the
    // first full row under it. A FrameRadius of 6 gives row 6.
    m_.MaskRectArea = {0, int(std::ceil(fr)), kFrameW, kFrameH};
    m_.LeftStretch = m_.RightStretch = m_.TopStretch = m_.BottomStretch = true;
    m_.StretchEffect = false;  // the client background is tiled
    m_.StretchType = bsstFull;
    m_.BGPictureIndex = -1;
    m_.MDIBGPictureIndex = -1;
    m_.BorderW = kBorder;
    m_.FormMinWidth = 160;
    m_.AutoRenderingInActiveImage = true;
    // An inactive dark window is darkened further, while brightening would wash out its pale text.
    // Light looks are brightened.
    m_.InActiveEffect = s_.Dark ? ieDarkness : ieBrightness;
    m_.ButtonsOffset = s_.Buttons == CaptionButtons::Round ? 6 : 2;
    const int bh = ButtonH();
    // The title and the buttons share one centred row. A caption of 30 with buttons of 19 gives
    // top 5 and a CaptionRect of {8, 5, 352, 24}.
    const int top = (ch - bh) / 2;
    m_.CaptionRect = {kBorder + 4, top, kFrameW - kBorder - 4, top + bh};
    m_.ButtonsRect = {};
    // No layer frame by default. ShadowBorder() replaces this index for looks that have one.
    m_.LayerFrame->PictureIndex = -1;

    auto& caption = Object<TbsDataSkinCaption>(u"caption");
    // SkinRect is in frame coordinates, but TextRct counts from the caption's own corner: a
    // caption 344 wide gives {6, 0, 338, 19}.
    caption.SkinRect = m_.CaptionRect;
    caption.TextRct = {6, 0, m_.CaptionRect.Width() - 6, bh};
    // The plain font colour is the one for an inactive window; the active colour has its own field
    // on the next line.
    Font(caption, s_.CapTextInactive, 15, fsBold);
    caption.ActiveFontColor = ToTColor(s_.CapText);
    caption.Alignment = s_.Buttons == CaptionButtons::Round ? taCenter : taLeftJustify;
    // Light text gets a shadow, dark text on a pale caption does not. White has a luma of 1 and
    // passes the 0.6 test, a dark blue title fails it.
    caption.Shadow = s_.Dark || Luma(s_.CapText) > 0.6f;
    caption.ShadowColor = ToTColor(Darker(s_.Cap1, 0.3f));
    caption.ActiveShadowColor = ToTColor(Darker(s_.Cap1, 0.5f));
  }

  // Frame(), CaptionButtons() and Glows() all take the button size from these two functions, so
  // title row, button images and halos fit together. The scope CaptionButtons:: still finds the
  // enum despite the method of that name, since lookup before :: ignores functions.
  int ButtonW() const { return s_.Buttons == CaptionButtons::Round ? 16 : 26; }
  int ButtonH() const { return s_.Buttons == CaptionButtons::Round ? 16 : 19; }

  // Returns the index the picture will have once BuildSkin has appended Extra to the five fixed
  // pictures: the first gets 5 + 1 - 1 = 5. This holds only while both lists keep their order.
  int AddPicture(const std::string& Name, Image Img) {
    Extra.emplace_back(Name, std::move(Img));
    return kFirstExtra + int(Extra.size()) - 1;
  }

  // ---- Glow frames and the shadow border -------------------------------

  // Distance of (x, y) outside the rounded box R (0 inside).
  static float OutsideBox(float x, float y, const RectF& R, float radius) {
    // The box is shrunk by the radius, the distance to that core is measured, and the radius is
    // taken off again, which gives round corners. For a box starting at x = 6 with radius 3.5, a
    // point at x = 3 beside a straight edge has dx = 6.5 and lies 6.5 - 3.5 = 3 outside.
    const float dx = std::max({R.x0 + radius - x, 0.0f, x - (R.x1 - radius)});
    const float dy = std::max({R.y0 + radius - y, 0.0f, y - (R.y1 - radius)});
    return std::max(0.0f, std::hypot(dx, dy) - radius);
  }

  // A halo M pixels wide around a w x h box in the accent colour: the picture
  // and its mask (grey = alpha). The box itself stays clear, so the glow lies
  // around the button and never over it.
  std::pair<int, int> GlowPictures(const std::string& Stem, int w, int h, float radius, int M) {
    // The halo adds M on each side, so a button of 26 x 19 with M = 6 gives pictures of 38 x 31.
    const int W = w + 2 * M, H = h + 2 * M;
    // The layered window takes colours already weighted by their alpha.
    const Rgba c = Lighter(s_.Accent, 0.35f);
    Image pic(W, H, Hex(0x000000)), mask(W, H, Hex(0x000000));
    const RectF box{float(M), float(M), float(M + w), float(M + h)};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The half pixel moves the sample to the pixel's centre, which keeps the halo symmetrical
        // on opposite sides.
        const float d = OutsideBox(x + 0.5f, y + 0.5f, box, radius);
        // The glow fades from the box outwards and reaches zero at distance M. With M = 6,
        // distance 3 gives 0.5 to the power 1.5, about 0.35. Clamping before pow keeps the base
        // from becoming negative in the picture's corners.
        const float a = d <= 0 ? 0.0f : std::pow(std::max(0.0f, 1.0f - d / float(M)), 1.5f);
        mask.At(x, y) = Rgba{a, a, a, 1};
        pic.At(x, y) = Rgba{c.r * a, c.g * a, c.b * a, 1};
      }
    // The picture is added before its mask, and the pair is returned in the same order; Glows()
    // relies on first being the picture.
    const int p = AddPicture(Stem + ".bmp", pic);
    const int m = AddPicture(Stem + "mask.bmp", mask);
    return {p, m};
  }

  void Glows() {
    constexpr int M = 6;
    // The halo has to follow the outline of the button: a full circle of radius 8 for the round
    // lights, otherwise the 3.5 that CaptionButton() uses for its faces.
    const float capRadius = s_.Buttons == CaptionButtons::Round ? ButtonW() / 2.0f : 3.5f;
    const auto cap = GlowPictures("captionglow", ButtonW(), ButtonH(), capRadius, M);
    // This repeats the close width from CaptionButtons(). If the two differ, the halo no longer
    // fits around the button.
    const int closeW = s_.Buttons == CaptionButtons::Glass ? ButtonW() + 14 : ButtonW();
    // When the close button is as wide as the rest it shares their pair, so no duplicate pictures
    // are stored.
    const auto close = closeW == ButtonW() ? cap : GlowPictures("closeglow", closeW, ButtonH(), capRadius, M);
    for (auto& o : m_.ObjectList) {
      // The object list also holds the caption and the menu items, which the cast filters out. The
      // system menu button is square instead of ButtonW() wide, so this halo would not fit it and
      // it gets none.
      auto* b = dynamic_cast<TbsDataSkinStdButton*>(o.get());
      if (!b || b->Command == cmSysMenu) continue;
      const auto& g = b->Command == cmClose ? close : cap;
      b->GlowLayerPictureIndex = g.first;
      b->GlowLayerMaskPictureIndex = g.second;
      // The offset equals the width of the halo, so the clear middle of the picture lies over the
      // button.
      b->GlowLayerOffsetX = b->GlowLayerOffsetY = M;
      b->GlowLayerAlphaBlendValue = 230;
    }
  }

  // A soft shadow around the window, a little heavier below it: 191 x 160
  // with the window's rectangle at (27, 24, 164, 132) left clear.
  void ShadowBorder() {
    constexpr int W = 191, H = 160;
    const TRect cl{27, 24, 164, 132};
    // Black: the layered window adds nothing where the shadow is clear.
    Image pic(W, H, Hex(0x000000)), mask(W, H, Hex(0x000000));
    // The box that casts the shadow is 3 pixels lower than the window. The first three rows under
    // the window therefore have the full strength of 0.85, while the shadow above it starts
    // already weakened.
    const RectF shadow{float(cl.Left), float(cl.Top) + 3, float(cl.Right), float(cl.Bottom) + 3};
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The window's own area is skipped although most of it lies inside the shadow box, where
        // the mask would otherwise be darkest.
        if (x >= cl.Left && x < cl.Right && y >= cl.Top && y < cl.Bottom) continue;
        const float d = OutsideBox(x + 0.5f, y + 0.5f, shadow, 6.0f);
        // The shadow falls off with the square of the distance: 12 pixels out it is 0.85 * 0.25 =
        // 0.21, and from 24 on it is zero.
        const float a = 0.85f * std::pow(std::max(0.0f, 1.0f - d / 24.0f), 2.0f);
        mask.At(x, y) = Rgba{a, a, a, 1};
      }
    TbsDataSkinLayerFrame& lf = *m_.LayerFrame;
    // The indices come from AddPicture, so they are right whether or not glow pictures were added
    // before.
    lf.PictureIndex = AddPicture("layerframe.bmp", pic);
    lf.MaskPictureIndex = AddPicture("layerframemask.bmp", mask);
    lf.InActivePictureIndex = lf.InActiveMaskPictureIndex = -1;
    // The points lie 12 to 18 pixels sideways inside the window's rectangle, so the curved parts
    // of the shadow stay in the fixed corners and only its straight runs are stretched.
    lf.LTPoint = {40, 37};
    lf.RTPoint = {152, 37};
    lf.LBPoint = {45, 123};
    lf.RBPoint = {146, 123};
    lf.ClRect = cl;
    lf.AlphaBlendValue = 120;
    lf.InActiveAlphaBlendValue = 100;
    lf.BorderRect = {};
    lf.HitTestEnable = false;
  }

  // ---- Caption buttons --------------------------------------------------

  Image CaptionButton(Glyph g, int state /*0 normal,1 hot,2 down,3 inactive,4 disabled*/, int w, int h) {
    // The image is opaque, so its ground is a middle tone of the caption gradient, close to what
    // lies behind the button.
    const Rgba bg = Mix(s_.Cap0, s_.Cap1, 0.45f);
    Image img(w, h, bg);
    const RectF r{0, 0, float(w), float(h)};
    // Round lights are finished in this branch and return early. The face and glyph rules further
    // down are for square and glass buttons only.
    if (s_.Buttons == CaptionButtons::Round) {
      Rgba c = g == Glyph::Close ? Hex(0xF0544C) : g == Glyph::Minimize ? Hex(0xF5BE3A) : g == Glyph::Maximize ? Hex(0x5FC453)
                                                                                                      : Hex(0x9AA3AD);
      // Restore takes the green of Maximize, so the light keeps its colour when the window
      // switches between the two.
      if (g == Glyph::Restore) c = Hex(0x5FC453);
      // An inactive light keeps 15% of its hue, a disabled one none at all.
      if (state == 3 || state == 4) c = Mix(Hex(0xD4D4D4), c, state == 3 ? 0.15f : 0.0f);
      if (state == 2) c = Darker(c, 0.25f);
      // For a width of 16 the disc has radius 6.5 and the dark ring below it 7.3, which leaves a
      // margin of 0.7 pixels to the image's edge.
      const float cx = w / 2.0f, cy = h / 2.0f, rad = w / 2.0f - 1.5f;
      Fill(img, Path().Ellipse(cx, cy, rad + 0.8f, rad + 0.8f), Solid(Darker(c, 0.35f)));
      Fill(img, Path().Ellipse(cx, cy, rad, rad), Radial(cx, cy + rad * 0.6f, rad * 1.6f, Lighter(c, 0.35f), c));
      Fill(img, Path().Ellipse(cx, cy - rad * 0.45f, rad * 0.6f, rad * 0.38f),
           Vertical(cy - rad, cy, Rgba{1, 1, 1, 0.8f}, Rgba{1, 1, 1, 0.1f}));
      // The glyph appears only under the pointer or when pressed; at rest the colour alone tells
      // the lights apart.
      if (state == 1 || state == 2) DrawGlyph(img, g, r.Inset(2), Rgba{0.25f, 0.1f, 0.05f, 0.75f});
      return img;
    }
    // Square and glass buttons: a face only where the pointer is (or always
    // for the glass close button).
    const bool glass = s_.Buttons == CaptionButtons::Glass;
    Rgba glyph = s_.CapText;
    if (state == 3 || state == 4) glyph = WithAlpha(s_.CapTextInactive, state == 4 ? 0.5f : 1.0f);
    // A square button that is normal, inactive or disabled skips this block, so only its glyph is
    // drawn on the caption colour.
    if (glass || state == 1 || state == 2) {
      // These starting colours remain in use for pressed and disabled buttons other than close;
      // the branches below replace them for the rest.
      Rgba top = Lighter(s_.Cap0, 0.35f), bottom = s_.Cap1, border = Darker(s_.Cap1, 0.35f);
      if (g == Glyph::Close && (glass || state == 1 || state == 2)) {
        top = Hex(0xE8A090), bottom = Hex(0xC0281C), border = Hex(0x6E1410);
        glyph = Hex(0xFFFFFF);
      } else if (state == 1) {
        top = Lighter(s_.Accent, 0.55f), bottom = s_.Accent, border = Darker(s_.Accent, 0.4f);
        glyph = Hex(0xFFFFFF);
      } else if (state == 0 || state == 3) {
        // At rest a glass face is partly transparent, so the caption tone set as background shows
        // through it.
        top = WithAlpha(Lighter(s_.Cap0, 0.3f), 0.55f), bottom = WithAlpha(s_.Cap1, 0.55f), border = WithAlpha(border, 0.7f);
      }
      // Darkening comes after the colours have been chosen, so the pressed look works for the red
      // close button and the others alike.
      if (state == 2) top = Darker(top, 0.2f), bottom = Darker(bottom, 0.15f);
      // Inactive and disabled faces move 60% towards the caption tone and step back behind those
      // of an active window.
      if (state == 3 || state == 4) top = Mix(top, bg, 0.6f), bottom = Mix(bottom, bg, 0.6f), border = Mix(border, bg, 0.6f);
      Fill(img, Path().RoundRect(r, 3.5f), Solid(border));
      Fill(img, Path().RoundRect(r.Inset(1), 2.5f), Vertical(1, float(h - 1), top, bottom));
      Fill(img, Path().RoundRect4(RectF{1, 1, float(w - 1), float(h) / 2}, 2.5f, 2.5f, 0, 0),
           Vertical(1, float(h) / 2, Rgba{1, 1, 1, 0.5f}, Rgba{1, 1, 1, 0.12f}));
    }
    // A soft shadow under the glyph keeps it readable on any caption.
    Image shadow(w, h);
    // The shadow is the same glyph one pixel lower. For a dark glyph its alpha is 0, which leaves
    // the image unchanged.
    DrawGlyph(shadow, g, RectF{0, 1, float(w), float(h) + 1}, Rgba{0, 0, 0, Luma(glyph) > 0.5f ? 0.35f : 0.0f});
    img.Draw(shadow, 0, 0);
    DrawGlyph(img, g, r, glyph);
    return img;
  }

  // Draws each glyph in five states and registers the buttons with the rectangles. All buttons are
  // described for every look, whatever shape they have.
  void CaptionButtons() {
    const int w = ButtonW(), h = ButtonH();
    auto row = [&](Glyph g, int width) {
      // The array index is the state number of CaptionButton(): 0 normal, 1 hot, 2 pressed, 3
      // inactive, 4 disabled. The lambda button further down assigns the rectangles by these
      // positions.
      std::array<TRect, 5> rects;
      for (int st = 0; st < 5; ++st) rects[size_t(st)] = cap_.Put(CaptionButton(g, st, width, h));
      return rects;
    };
    const int closeW = s_.Buttons == CaptionButtons::Glass ? w + 14 : w;
    auto close = row(Glyph::Close, closeW), max = row(Glyph::Maximize, w), restore = row(Glyph::Restore, w),
         min = row(Glyph::Minimize, w), rollUp = row(Glyph::RollUp, w), rollDown = row(Glyph::RollDown, w),
         tray = row(Glyph::Tray, w), sys = row(Glyph::SysMenu, h);
    // Fills in the parts that all buttons share and returns a pointer for the extras. The pointer
    // stays valid when more buttons are added, because the model's list holds the objects by
    // pointer.
    auto button = [&](const char16_t* name, TbsStdCommand cmd, const std::array<TRect, 5>& r, const char16_t* hint) {
      auto& b = Object<TbsDataSkinStdButton>(name);
      b.Command = cmd;
      b.Hint = hint;
      b.SkinRectInAPicture = true;
      b.ActivePictureIndex = kCaptionButtons;
      b.SkinRect = r[0];
      b.ActiveSkinRect = r[1];
      b.DownRect = r[2];
      b.InActiveSkinRect = r[3];
      b.DisableSkinRect = r[4];
      b.Morphing = true;
      b.MorphKind = mkDefault;
      return &b;
    };
    button(u"closebutton", cmClose, close, u"Close");
    auto* mx = button(u"maxbutton", cmMaximize, max, u"Maximize");
    // A maximised window shows the restore glyph on the same button, so that image set goes into
    // the Restore fields.
    mx->RestoreRect = restore[0], mx->RestoreActiveRect = restore[1], mx->RestoreDownRect = restore[2];
    mx->RestoreInActiveRect = restore[3];
    mx->RestoreHint = u"Restore";
    auto* mn = button(u"minbutton", cmMinimize, min, u"Minimize");
    // The minimise button takes the same restore images, for a window that is already minimised.
    mn->RestoreRect = restore[0], mn->RestoreActiveRect = restore[1], mn->RestoreDownRect = restore[2];
    mn->RestoreInActiveRect = restore[3];
    mn->RestoreHint = u"Restore";
    auto* ru = button(u"rollupbutton", cmRollUp, rollUp, u"Roll Up");
    // A rolled-up window offers the opposite action, so the Restore fields get the roll-down
    // glyph.
    ru->RestoreRect = rollDown[0], ru->RestoreActiveRect = rollDown[1], ru->RestoreDownRect = rollDown[2];
    ru->RestoreInActiveRect = rollDown[3];
    ru->RestoreHint = u"Restore";
    button(u"traybutton", cmMinimizeToTray, tray, u"Minimize to Tray");
    auto* sm = button(u"sysmenubutton", cmSysMenu, sys, u"System Menu");
    sm->Morphing = false;
  }

  // ---- Menus, popup and hint windows -----------------------------------

  void Menus() {
    // The gutter width is shared by rows, divider, marks and popup background. Changing it here
    // moves them together, so the coloured strip continues from one row to the next.
    const int rowW = 140, rowH = 22, gutter = 24;
    const Rgba gutterColor = Mix(s_.Menu, s_.Body, 0.55f);
    auto rowBase = [&]() {
      Image img(rowW, rowH, s_.Menu);
      img.FillRect(0, 0, gutter, rowH, gutterColor);
      img.FillRect(gutter, 0, gutter + 1, rowH, Mix(gutterColor, s_.Border, 0.35f));
      return img;
    };
    Image normal = rowBase();
    // The active row starts from the same base and its highlight is painted over it, gutter
    // included.
    Image active = rowBase();
    const RectF sel{1, 1, float(rowW - 1), float(rowH - 1)};
    Fill(active, Path().RoundRect(sel, 3), Solid(Mix(s_.HotBorder, s_.Menu, 0.15f)));
    Fill(active, Path().RoundRect(sel.Inset(1), 2), Vertical(sel.y0, sel.y1, Mix(s_.Hot0, s_.Menu, 0.1f), s_.Hot1));
    Fill(active, Path().RoundRect4(RectF{2, 2, float(rowW - 2), float(rowH) / 2}, 2, 2, 0, 0),
         Vertical(2, float(rowH) / 2, Rgba{1, 1, 1, 0.35f * s_.Gloss}, Rgba{1, 1, 1, 0.05f}));
    const TRect normalRect = menu_.Put(normal), activeRect = menu_.Put(active);
    Image divider(rowW, 7, s_.Menu);
    divider.FillRect(0, 0, gutter, 7, gutterColor);
    // A darker line with a light one directly below it looks like an engraved groove. It starts 4
    // pixels after the gutter, at x = 28.
    divider.FillRect(gutter + 4, 3, rowW - 2, 4, Mix(s_.Menu, s_.Border, 0.55f));
    divider.FillRect(gutter + 4, 4, rowW - 2, 5, Lighter(s_.Menu, 0.6f));
    const TRect dividerRect = menu_.Put(divider);

    const Rgba text = s_.MenuText, activeText = s_.HotText;
    auto mark = [&](int kind, bool activeRow) {  // 0 check, 1 radio, 2 arrow
      // The mark is drawn on a transparent image and then keyed against the colour it will lie on:
      // the gutter or Hot0 for check and radio marks, Menu or Hot1 for the arrow at the right end.
      Image shape(16, 16);
      const Rgba c = activeRow ? activeText : text;
      if (kind == 0) DrawCheckMark(shape, 3, 3, 10, c);
      if (kind == 1) Fill(shape, Path().Ellipse(8, 8, 3.2f, 3.2f), Radial(7, 7, 4, Lighter(c, 0.4f), c));
      if (kind == 2) DrawArrow(shape, 8, 8, 8, Dir::Right, c);
      return menu_.Put(Keyed(shape, kind == 2 ? (activeRow ? s_.Hot1 : s_.Menu) : (activeRow ? s_.Hot0 : gutterColor)));
    };
    auto& item = Object<TbsDataSkinMenuItem>(u"menuitem");
    item.ActivePictureIndex = kMenu;
    item.SkinRectInAPicture = true;
    item.SkinRect = normalRect;
    item.ActiveSkinRect = activeRect;
    item.DividerRect = dividerRect;
    item.DividerLO = gutter + 2, item.DividerRO = 4;
    item.ItemLO = gutter + 2, item.ItemRO = 4;
    // Text runs from 30 to 120 in a row of 140, which leaves 20 pixels at the right for the 16
    // pixel arrow.
    item.TextRct = {gutter + 6, 0, rowW - 20, rowH};
    // A 16 x 16 image field centred in the 24 pixel gutter and the 22 pixel row.
    item.ImageRct = {4, 3, 20, 19};
    Font(item, text);
    item.ActiveFontColor = ToTColor(activeText);
    item.UnEnabledFontColor = ToTColor(s_.DisabledText);
    item.StretchEffect = true;
    item.DividerStretchEffect = true;
    item.CheckImageRect = mark(0, false), item.ActiveCheckImageRect = mark(0, true);
    item.RadioImageRect = mark(1, false), item.ActiveRadioImageRect = mark(1, true);
    item.ArrowImageRect = mark(2, false), item.ActiveArrowImageRect = mark(2, true);

    // Menu bar and its items.
    const int barW = 120, barH = 24;
    const Rgba barTop = Mix(s_.Body, Hex(0xFFFFFF), s_.Dark ? 0.05f : 0.45f), barBottom = s_.Body;
    // State 0 is the bare band, 1 adds a hot face and 2 a pressed one. The face stops one pixel
    // before the image's edge, so the rule along the bottom row stays visible in all three.
    auto bar = [&](int w, int st) {
      Image img(w, barH, s_.Body);
      DrawBand(img, {0, 0, float(w), float(barH)}, barTop, barBottom, s_.FaceTex, s_.FaceTexAmount * 0.6f);
      img.FillRect(0, barH - 1, w, barH, Mix(barBottom, s_.Border, 0.35f));
      if (st > 0) DrawFace(img, {1, 1, float(w - 1), float(barH - 1)}, 3, s_, st == 1 ? St::Hot : St::Down);
      return menu_.Put(img);
    };
    auto& mb = Control<TbsDataSkinMainMenuBar>(u"mainmenubar");
    // The images of this control are in the menu atlas. With the default index set by Control()
    // its rectangles would be read from the wrong picture.
    mb.PictureIndex = kMenu;
    mb.SkinRect = bar(barW, 0);
    mb.ItemsRect = {2, 0, barW - 2, barH};
    // A reference by name; it has to match the object registered a few lines below.
    mb.MenuBarItem = u"mainmenubaritem";
    mb.TrackMarkColor = ToTColor(s_.Border);
    mb.TrackMarkActiveColor = ToTColor(s_.Accent);
    mb.StretchEffect = true;
    auto& mbi = Object<TbsDataSkinMainMenuBarItem>(u"mainmenubaritem");
    mbi.ActivePictureIndex = kMenu;
    mbi.SkinRectInAPicture = true;
    mbi.SkinRect = bar(44, 0);
    mbi.ActiveSkinRect = bar(44, 1);
    mbi.DownRect = bar(44, 2);
    mbi.TextRct = {6, 0, 38, barH};
    mbi.ItemLO = 5, mbi.ItemRO = 5;
    Font(mbi, s_.Text);
    mbi.ActiveFontColor = ToTColor(s_.HotText);
    mbi.DownFontColor = ToTColor(s_.HotText);
    mbi.UnEnabledFontColor = ToTColor(s_.DisabledText);
    mbi.StretchEffect = true;

    // Popup window background: a whole picture of its own.
    const int pw = 64, ph = 64;
    // The popup is a picture of its own, so its points are picture coordinates and no atlas
    // rectangle is involved. The model already owns the PopupWindow description, which is only
    // filled in here.
    PopupPicture = Image(pw, ph, s_.Menu);
    Fill(PopupPicture, Path().RoundRect(RectF{0, 0, float(pw), float(ph)}, 0), Solid(Mix(s_.Border, s_.Menu, 0.1f)));
    Fill(PopupPicture, Path().RoundRect(RectF{1, 1, float(pw - 1), float(ph - 1)}, 0), Solid(s_.Menu));
    PopupPicture.FillRect(2, 2, 2 + gutter, ph - 2, gutterColor);
    auto& pwd = *m_.PopupWindow;
    pwd.WindowPictureIndex = kPopup;
    pwd.LTPoint = {4, 4}, pwd.RTPoint = {pw - 4, 4}, pwd.LBPoint = {4, ph - 4}, pwd.RBPoint = {pw - 4, ph - 4};
    pwd.ItemsRect = {2, 2, pw - 2, ph - 2};
    pwd.ScrollMarkerColor = ToTColor(s_.MenuText);
    pwd.ScrollMarkerActiveColor = ToTColor(s_.Accent);
    pwd.LeftStretch = pwd.RightStretch = pwd.TopStretch = pwd.BottomStretch = true;
    pwd.StretchEffect = true;
  }

  void Hint() {
    const int w = 48, h = 32;
    // Light looks get a near-white top with a touch of the hot colour. Dark looks use face and
    // body tones instead, since the pale text of those looks would vanish on white.
    const Rgba top = s_.Dark ? Mix(s_.Face0, s_.Body, 0.3f) : Mix(Hex(0xFFFFFF), s_.Hot0, 0.25f);
    const Rgba bottom = s_.Dark ? s_.Body : Mix(s_.Window, s_.Face1, 0.45f);
    HintPicture = Image(w, h, s_.Body);
    Fill(HintPicture, Path().RoundRect(RectF{0, 0, float(w), float(h)}, 0), Solid(Mix(s_.Border, s_.Accent, 0.3f)));
    Fill(HintPicture, Path().RoundRect(RectF{1, 1, float(w - 1), float(h - 1)}, 0), Vertical(1, float(h - 1), top, bottom));
    auto& hw = *m_.HintWindow;
    // The index has to be the place of hint.bmp among the active pictures that BuildSkin writes.
    hw.WindowPictureIndex = kHint;
    hw.LTPoint = {4, 4}, hw.RTPoint = {w - 4, 4}, hw.LBPoint = {4, h - 4}, hw.RBPoint = {w - 4, h - 4};
    hw.ClRect = {4, 4, w - 4, h - 4};
    Font(hw, s_.Text);
    hw.LeftStretch = hw.RightStretch = hw.TopStretch = hw.BottomStretch = true;
    hw.StretchEffect = true;
  }

  // ---- Buttons -----------------------------------------------------------

  void ButtonStates(TbsDataSkinButtonControl& b, int w, int h, float radius, const Rgba& bg, bool flatNormal) {
    // Two pixels are added to the radius so that border and antialiasing stay within the fixed
    // corner. Radius 3 gives 5 and radius 9 gives 11.
    const int corner = std::max(int(std::ceil(radius)) + 2, 4);
    TRect normal;
    // A flat button looks like part of its tool panel until it is hot or pressed: no border, just
    // the band. Only these two states get a raised face.
    if (flatNormal) {
      Image img(w, h, bg);
      DrawBand(img, {0, 0, float(w), float(h)}, ToolTop(), ToolBottom(), s_.FaceTex, s_.FaceTexAmount);
      normal = ctl_.Put(img);
    } else {
      normal = FaceImage(w, h, radius, St::Normal, bg);
    }
    NinePart(b, normal, corner);
    // Rounder looks keep a client area tall enough for a caption and its
    // focus frame: the corners reach only part-way down.
    const int cornerY = std::min(corner, std::max(3, h / 2 - 6));
    // This corrects the rows that NinePart() has just set, so it has to follow that call. For
    // radius 9 and height 25, corner is 11 and cornerY is min(11, 6) = 6: the client area covers
    // rows 6 to 19 instead of 11 to 14. With radius 3 the value stays 5.
    b.LTPoint.Y = b.RTPoint.Y = cornerY;
    b.LBPoint.Y = b.RBPoint.Y = h - cornerY;
    b.ClRect.Top = cornerY;
    b.ClRect.Bottom = h - cornerY;
    // All states have the size of the normal image, so the one set of corner points fits each of
    // them.
    b.ActiveSkinRect = FaceImage(w, h, radius, St::Hot, bg);
    b.DownSkinRect = FaceImage(w, h, radius, St::Down, bg);
    if (flatNormal) {
      // A tool face shows the focus as a ring on its flat look: raised, it
      // would read as the hot face.
      Image img(w, h, bg);
      const RectF all{0, 0, float(w), float(h)};
      DrawBand(img, all, ToolTop(), ToolBottom(), s_.FaceTex, s_.FaceTexAmount);
      const RectF in = all.Inset(1);
      const float ir = std::max(radius - 1, 0.0f);
      Path ring;
      // Two nested outlines leave a ring one pixel wide, one pixel in from the edge. The radii are
      // kept from going below zero.
      ring.RoundRect(in, ir).RoundRect(in.Inset(1), std::max(ir - 1, 0.0f));
      Fill(img, ring, Solid(WithAlpha(s_.Accent, 0.8f)), true);
      b.FocusedSkinRect = ctl_.Put(img);
    } else {
      b.FocusedSkinRect = FaceImage(w, h, radius, St::Focused, bg);
    }
    if (flatNormal) {
      Image img(w, h, bg);
      // The disabled band is 40% closer to Body, which makes it fade without changing its shape.
      DrawBand(img, {0, 0, float(w), float(h)}, Mix(ToolTop(), s_.Body, 0.4f), Mix(ToolBottom(), s_.Body, 0.4f),
               s_.FaceTex, s_.FaceTexAmount);
      b.DisabledSkinRect = ctl_.Put(img);
    } else {
      b.DisabledSkinRect = FaceImage(w, h, radius, St::Disabled, bg);
    }
    Font(b, s_.Text);
    b.ActiveFontColor = ToTColor(s_.HotText);
    b.DownFontColor = ToTColor(s_.HotText);
    b.DisabledFontColor = ToTColor(s_.DisabledText);
    b.Morphing = true;
    b.MorphKind = mkDefault;
  }

  // A column-header section: the tool face with a raised edge (light rim at
  // the top and left), a separator line at the right and a rule along the
  // bottom, so neighbouring sections stay apart however they are stretched.
  TRect HeaderFace(int w, int h, const Rgba& top, const Rgba& bottom, bool raised) {
    Image img(w, h, bottom);
    DrawBand(img, {0, 0, float(w), float(h)}, top, bottom, s_.FaceTex, s_.FaceTexAmount);
    // Dark looks keep more of the border colour, because a line mixed closer to the face would
    // hardly show there.
    const Rgba edge = Mix(s_.Border, bottom, s_.Dark ? 0.2f : 0.35f);
    if (raised) {
      const Rgba rim = Lighter(top, s_.Dark ? 0.15f : 0.7f);
      // The rim stops before the last column and the last row, which belong to the separator and
      // the rule.
      img.FillRect(0, 0, w - 1, 1, rim);
      img.FillRect(0, 1, 1, h - 1, rim);
    }
    // The separator is 3 pixels short at both ends, rows 3 to 19 of 22, while the rule under it
    // spans the full width and joins up with the next section.
    img.FillRect(w - 1, 3, w, h - 3, edge);
    img.FillRect(0, h - 1, w, h, edge);
    return ctl_.Put(img);
  }

  // The header face family: normal, hot, focused and disabled (sections have
  // none of these looks) from HeaderFace, pressed sunk in the tool's pressed colours; the tool face's
  // fonts and colours.
  void HeaderSections(TbsDataSkinButtonControl& h, const TbsDataSkinButtonControl& tool) {
    // The fonts are copied from tool, so that control must already have gone through
    // ButtonStates().
    const int w = 40, hh = 22, corner = 4;
    NinePart(h, HeaderFace(w, hh, Lighter(ToolTop(), 0.25f), ToolBottom(), true), corner);
    // One atlas rectangle serves four states, so later changes to the normal face reach all of
    // them.
    h.ActiveSkinRect = h.FocusedSkinRect = h.DisabledSkinRect = h.SkinRect;
    // Without the light rim the pressed section looks level with or below its neighbours.
    h.DownSkinRect = HeaderFace(w, hh, s_.Down0, s_.Down1, false);
    h.FontName = tool.FontName;
    h.FontStyle = tool.FontStyle;
    h.FontHeight = tool.FontHeight;
    h.FontColor = tool.FontColor;
    // The hot section has the normal face, so it keeps the normal text colour too, not the tool's
    // hot one.
    h.ActiveFontColor = tool.FontColor;
    h.DownFontColor = tool.DownFontColor;
    h.DisabledFontColor = tool.DisabledFontColor;
  }

  void Buttons() {
    const float r = s_.Radius;
    auto& button = Control<TbsDataSkinButtonControl>(u"button");
    ButtonStates(button, 72, 25, r, s_.Body, false);
    button.ShowFocus = true;
    auto& resize = Control<TbsDataSkinButtonControl>(u"resizebutton");
    // The radius is capped at 5 because this button is only 22 pixels high and may be drawn small.
    ButtonStates(resize, 40, 22, std::min(r, 5.0f), s_.Body, false);
    auto& tool = Control<TbsDataSkinButtonControl>(u"toolbutton");
    // Tool buttons are drawn on ToolBottom(), the colour of the panels they lie on. Their radius
    // is one more than the normal one but at most 6: radius 3 gives 4, radius 9 gives 6.
    ButtonStates(tool, 48, 48, std::min(r + 1, 6.0f), ToolBottom(), true);
    auto& resizeTool = Control<TbsDataSkinButtonControl>(u"resizetoolbutton");
    ButtonStates(resizeTool, 40, 40, std::min(r + 1, 6.0f), ToolBottom(), true);
    // resizeTool has to be complete at this point, since its fonts and colours are copied.
    HeaderSections(Control<TbsDataSkinButtonControl>(u"resizetoolbuttonheader"), resizeTool);
    auto& menuButton = Control<TbsDataSkinMenuButtonControl>(u"toolmenubutton");
    // A menu button is also a button control, so the shared states are filled in first and only
    // the marker is added here.
    ButtonStates(menuButton, 48, 48, std::min(r + 1, 6.0f), ToolBottom(), true);
    // The drop-down marker beside the caption, in three looks.
    auto marker = [&](const Rgba& c, const Rgba& bg) {
      Image shape(9, 7);
      DrawArrow(shape, 4.5f, 3.5f, 7, Dir::Down, c);
      return ctl_.Put(Keyed(shape, bg));
    };
    // Each marker is keyed against the lower colour of the face behind it: tool band, raised face,
    // hot and pressed. Its soft edges would show a fringe against another colour.
    menuButton.MenuMarkerFlatRect = marker(s_.Text, ToolBottom());
    menuButton.MenuMarkerRect = marker(s_.Text, s_.Face1);
    menuButton.MenuMarkerActiveRect = marker(s_.HotText, s_.Hot1);
    menuButton.MenuMarkerDownRect = marker(s_.HotText, s_.Down1);
    menuButton.MenuMarkerTransparentColor = kKeyColor;
  }

  // ---- Panels ------------------------------------------------------------

  TRect PanelImage(int w, int h, const Rgba& top, const Rgba& bottom, const Rgba& edge, float radius, const Rgba& bg) {
    // The whole shape is filled with the edge colour and then covered one pixel further in, which
    // leaves a one pixel border. Square panels pass radius 0, so the reduced radii are clamped at
    // zero.
    Image img(w, h, bg);
    Fill(img, Path().RoundRect(RectF{0, 0, float(w), float(h)}, radius), Solid(edge));
    Fill(img, Path().RoundRect(RectF{1, 1, float(w - 1), float(h - 1)}, std::max(radius - 1, 0.0f)),
         Textured(Vertical(1, float(h - 1), top, bottom), s_.FaceTex, s_.FaceTexAmount));
    Path rim;
    rim.RoundRect(RectF{1, 1, float(w - 1), float(h - 1)}, std::max(radius - 1, 0.0f))
        .RoundRect(RectF{2, 2, float(w - 2), float(h - 2)}, std::max(radius - 2, 0.0f));
    Fill(img, rim, Solid(Rgba{1, 1, 1, s_.Dark ? 0.1f : 0.45f}), true);
    return ctl_.Put(img);
  }

  void Panels() {
    const Rgba edge = Mix(s_.Border, s_.Body, 0.45f);
    // Panels stay at a radius of 4 or less, so a very round look does not lose its panel corners.
    // The fixed corner is then int(r) + 3, that is 6 or 7.
    const float r = std::min(s_.Radius, 4.0f);
    auto& panel = Control<TbsDataSkinPanelControl>(u"panel");
    NinePart(panel, PanelImage(48, 48, Lighter(s_.Body, 0.12f), s_.Body, edge, r, s_.Body), int(r) + 3);
    Font(panel, s_.Text);

    // Group box: a caption tab on a framed body.
    const int gw = 96, gh = 64, capH = 20;
    Image g(gw, gh, s_.Body);
    Fill(g, Path().RoundRect(RectF{0, 0, float(gw), float(gh)}, r + 1), Solid(edge));
    Fill(g, Path().RoundRect(RectF{1, 1, float(gw - 1), float(gh - 1)}, r),
         Textured(Solid(Lighter(s_.Body, 0.1f)), s_.FaceTex, s_.FaceTexAmount));
    // Only the upper corners are rounded here; the band ends straight at the separating line in
    // row 20.
    Fill(g, Path().RoundRect4(RectF{1, 1, float(gw - 1), float(capH)}, r, r, 0, 0),
         Textured(Vertical(1, float(capH), Mix(s_.Face0, s_.Body, 0.2f), Mix(s_.Face1, s_.Body, 0.3f)), s_.FaceTex,
                  s_.FaceTexAmount));
    g.FillRect(1, capH, gw - 1, capH + 1, edge);
    auto& group = Control<TbsDataSkinPanelControl>(u"groupbox");
    const TRect gr = ctl_.Put(g);
    NinePart(group, gr, int(r) + 3);
    // NinePart() has set small upper corners, which are now lowered to row 24. Caption band and
    // line then belong to the fixed top slice and keep their height when the box grows.
    group.LTPoint = {8, capH + 4};
    group.RTPoint = {gw - 8, capH + 4};
    group.ClRect = {4, capH + 4, gw - 4, gh - 4};
    // Relative to the box and exactly as high as the painted caption band, so the title is centred
    // in it.
    group.CaptionRect = {6, 0, gw - 6, capH};
    group.Alignment = taLeftJustify;
    Font(group, s_.Text, kFontHeight, fsBold);

    auto& tool = Control<TbsDataSkinPanelControl>(u"toolpanel");
    NinePart(tool, PanelImage(48, 48, ToolTop(), ToolBottom(), edge, 0, s_.Body), 3);
    Font(tool, s_.Text);
    auto& resizeTool = Control<TbsDataSkinPanelControl>(u"resizetoolpanel");
    NinePart(resizeTool, PanelImage(48, 60, ToolTop(), ToolBottom(), edge, 0, s_.Body), 3);
    Font(resizeTool, s_.Text);
    auto& status = Control<TbsDataSkinPanelControl>(u"statusbar");
    NinePart(status, PanelImage(48, 22, Mix(s_.Face0, s_.Body, 0.5f), Mix(s_.Face1, s_.Body, 0.3f), edge, 0, s_.Body), 3);
    Font(status, s_.Text);
    auto& box = Control<TbsDataSkinScrollBoxControl>(u"scrollbox");
    NinePart(box, PanelImage(40, 40, s_.Body, s_.Body, edge, 0, s_.Body), 2);
  }

  // ---- Check and radio boxes --------------------------------------------

  TRect CheckImage(bool radio, bool checked, St st) {
    Image shape(15, 15);
    const RectF box{1, 1, 14, 14};
    const FaceColors f = FaceOf(s_, st);
    const Rgba inner0 = st == St::Disabled ? Mix(s_.Window, s_.Body, 0.5f) : s_.Window;
    // This is the upper colour of the inner gradient and inner0 the lower one. The darker top
    // makes the box look recessed.
    const Rgba inner1 = st == St::Hot ? Mix(s_.Window, s_.Hot1, 0.45f) : Mix(s_.Window, s_.Face1, 0.45f);
    Path outer, inner;
    if (radio) {
      outer.Ellipse(7.5f, 7.5f, 6.5f, 6.5f);
      inner.Ellipse(7.5f, 7.5f, 5.5f, 5.5f);
    } else {
      outer.RoundRect(box, 2);
      inner.RoundRect(box.Inset(1), 1);
    }
    Fill(shape, outer, Solid(st == St::Hot ? s_.HotBorder : f.Border));
    Fill(shape, inner, Vertical(2, 13, inner1, inner0));
    if (checked) {
      // On light looks the accent is mixed with the text colour to give the mark more contrast; on
      // dark ones the plain accent is already bright enough.
      const Rgba mark = st == St::Disabled ? s_.DisabledText : (s_.Dark ? s_.Accent : Mix(s_.Accent, s_.Text, 0.3f));
      if (radio)
        Fill(shape, Path().Ellipse(7.5f, 7.5f, 3.2f, 3.2f), Radial(6.5f, 6.5f, 4.5f, Lighter(mark, 0.5f), mark));
      else
        DrawCheckMark(shape, 2.5f, 2.5f, 10, mark);
    }
    return ctl_.Put(Keyed(shape, s_.Body));
  }

  void CheckRadio() {
    for (bool radio : {false, true}) {
      // Both kinds are built in one pass with the same six pictures; the flag picks the name and
      // the shape.
      auto& c = Control<TbsDataSkinCheckRadioControl>(radio ? u"radiobox" : u"checkbox");
      c.CheckImageRect = CheckImage(radio, true, St::Normal);
      c.UnCheckImageRect = CheckImage(radio, false, St::Normal);
      c.ActiveCheckImageRect = CheckImage(radio, true, St::Hot);
      c.ActiveUnCheckImageRect = CheckImage(radio, false, St::Hot);
      c.UnEnabledCheckImageRect = CheckImage(radio, true, St::Disabled);
      c.UnEnabledUnCheckImageRect = CheckImage(radio, false, St::Disabled);
      // Only the check box has a third, undecided state, shown as a filled square.
      if (!radio) {
        Image shape(15, 15);
        Fill(shape, Path().RoundRect(RectF{1, 1, 14, 14}, 2), Solid(s_.Border));
        Fill(shape, Path().RoundRect(RectF{2, 2, 13, 13}, 1), Solid(s_.Window));
        Fill(shape, Path().RoundRect(RectF{4, 4, 11, 11}, 1), Solid(WithAlpha(s_.Accent, 0.7f)));
        c.GrayedCheckImageRect = ctl_.Put(Keyed(shape, s_.Body));
        // The hot version is painted over the same shape after the normal one has gone into the
        // atlas. Moved above the line before it, the hot rim would appear in both.
        Fill(shape, Path().RoundRect(RectF{1, 1, 14, 14}, 2), Solid(WithAlpha(s_.HotBorder, 0.6f)), false, 0.5f);
        c.ActiveGrayedCheckImageRect = ctl_.Put(Keyed(shape, s_.Body));
      }
      Font(c, s_.Text);
      c.FrameFontColor = ToTColor(s_.Text);
      c.ActiveFontColor = ToTColor(s_.HotText);
      c.UnEnabledFontColor = ToTColor(s_.DisabledText);
    }
  }

  // ---- Labels ------------------------------------------------------------

  void Labels() {
    auto& std = Control<TbsDataSkinStdLabelControl>(u"stdlabel");
    // This label is text without a picture, so the index set by Control() is taken back.
    std.PictureIndex = -1;
    Font(std, s_.Text);
    std.ActiveFontColor = ToTColor(s_.Accent);
    auto& label = Control<TbsDataSkinLabelControl>(u"label");
    NinePart(label, PanelImage(40, 20, Mix(s_.Face0, s_.Body, 0.6f), Mix(s_.Face1, s_.Body, 0.6f),
                               Mix(s_.Border, s_.Body, 0.6f), 2, s_.Body),
             3);
    Font(label, s_.Text);
    auto& header = Control<TbsDataSkinLabelControl>(u"menuheader");
    Image img(60, 20, s_.Menu);
    DrawBand(img, {0, 0, 60, 20}, Mix(s_.Cap0, s_.Menu, 0.3f), Mix(s_.Cap1, s_.Menu, 0.3f), s_.CapTex, s_.CapTexAmount);
    img.FillRect(0, 19, 60, 20, s_.CapBorder);
    NinePart(header, ctl_.Put(img), 2);
    // The text colour depends on the lower colour of the band just drawn: white on a dark one, the
    // normal text colour otherwise. The mix has to match the one in DrawBand above.
    Font(header, Luma(Mix(s_.Cap1, s_.Menu, 0.3f)) < 0.5f ? Hex(0xFFFFFF) : s_.Text, kFontHeight, fsBold);
  }

  // ---- Edits -------------------------------------------------------------

  TRect EditImage(int w, int h, bool active, const Rgba& bg, int buttonW = 0, St buttonState = St::Normal,
                  bool spin = false) {
    // Draws a complete field in layers: border, window colour, a shadow line and, if buttonW is
    // above zero, the drop-down or spin buttons.
    Image img(w, h, bg);
    const Rgba border = active ? s_.Accent : Mix(s_.Border, s_.Body, 0.2f);
    Fill(img, Path().RoundRect(RectF{0, 0, float(w), float(h)}, 2), Solid(border));
    Fill(img, Path().RoundRect(RectF{1, 1, float(w - 1), float(h - 1)}, 1), Solid(s_.Window));
    img.FillRect(1, 1, w - 1, 2, Mix(s_.Window, s_.Border, 0.18f));  // a faint inner shadow on top
    if (buttonW > 0) {
      // The button lies inside the one pixel border. For width 80 and button 17 it starts at 62,
      // the same left edge that ButtonRect gets in Edits().
      const float x0 = float(w - 1 - buttonW);
      if (spin) {
        const float mid = float(h) / 2;
        DrawFace(img, {x0, 1, float(w - 1), mid}, 1.5f, s_, buttonState);
        DrawFace(img, {x0, mid, float(w - 1), float(h - 1)}, 1.5f, s_, buttonState);
        // Each arrow is centred in its half. At height 22 the halves are rows 1 to 11 and 11 to
        // 21, with centres at 6 and 16.
        DrawArrow(img, x0 + buttonW / 2.0f, mid / 2 + 0.5f, 6, Dir::Up, s_.Text);
        DrawArrow(img, x0 + buttonW / 2.0f, mid + (h - 1 - mid) / 2, 6, Dir::Down, s_.Text);
      } else {
        DrawFace(img, {x0, 1, float(w - 1), float(h - 1)}, 1.5f, s_, buttonState);
        DrawArrow(img, x0 + buttonW / 2.0f, float(h) / 2, 7, Dir::Down,
                  buttonState == St::Disabled ? s_.DisabledText : s_.Text);
      }
    }
    return ctl_.Put(img);
  }

  // A button image alone (edit, combo and spin buttons in their states).
  TRect ButtonPart(int w, int h, St st, Dir arrow, const Rgba& bg) {
    // Hot, pressed and disabled buttons are replacements for the part painted into the field, so
    // callers have to pass exactly the size of that part.
    Image img(w, h, bg);
    DrawFace(img, {0, 0, float(w), float(h)}, 1.5f, s_, st);
    // The arrow shrinks with narrow buttons: a width of 15 gives 6.75, while 17 reaches the limit
    // of 7.
    DrawArrow(img, w / 2.0f, h / 2.0f, std::min(7.0f, w * 0.45f), arrow,
              st == St::Disabled ? s_.DisabledText : (st == St::Normal ? s_.Text : s_.HotText));
    return ctl_.Put(img);
  }

  void Edits() {
    const int w = 80, h = 22, bw = 17;
    auto edit = [&](const char16_t* name) -> TbsDataSkinEditControl& {
      auto& e = Control<TbsDataSkinEditControl>(name);
      NinePart(e, EditImage(w, h, false, s_.Body), 3);
      e.ActiveSkinRect = EditImage(w, h, true, s_.Body);
      Font(e, s_.Text);
      e.ActiveFontColor = ToTColor(s_.Text);
      e.DisabledFontColor = ToTColor(s_.DisabledText);
      return e;
    };
    edit(u"edit");
    auto& be = Control<TbsDataSkinEditControl>(u"buttonedit");
    NinePart(be, EditImage(w, h, false, s_.Body, bw, St::Normal), 3);
    // The right-hand points are moved left so that the button and a few pixels beside it belong to
    // the fixed right slice. At width 80 that is x = 80 - 17 - 4 = 59; only the text area between
    // 3 and 59 is stretched.
    be.RTPoint = {w - bw - 4, 3};
    be.RBPoint = {w - bw - 4, h - 3};
    be.ClRect = {3, 3, w - bw - 3, h - 3};
    be.ActiveSkinRect = EditImage(w, h, true, s_.Body, bw, St::Normal);
    // The normal button is part of the field's own image, so this rectangle counts from the
    // field's corner. The other states below are separate images in the atlas.
    be.ButtonRect = {w - 1 - bw, 1, w - 1, h - 1};
    be.ActiveButtonRect = ButtonPart(bw, h - 2, St::Hot, Dir::Down, s_.Window);
    be.DownButtonRect = ButtonPart(bw, h - 2, St::Down, Dir::Down, s_.Window);
    be.UnEnabledButtonRect = ButtonPart(bw, h - 2, St::Disabled, Dir::Down, s_.Window);
    Font(be, s_.Text);
    be.ActiveFontColor = ToTColor(s_.Text);
    be.DisabledFontColor = ToTColor(s_.DisabledText);

    auto& memo = Control<TbsDataSkinMemoControl>(u"memo");
    NinePart(memo, EditImage(60, 40, false, s_.Body), 3);
    memo.ActiveSkinRect = EditImage(60, 40, true, s_.Body);
    Font(memo, s_.Text);
    memo.ActiveFontColor = ToTColor(s_.Text);
    memo.DisabledFontColor = ToTColor(s_.DisabledText);
    // The same colour as the inside of the painted field, so no seam shows between the text area
    // and the frame.
    memo.BGColor = ToTColor(s_.Window);
    memo.ActiveBGColor = ToTColor(s_.Window);

    auto& spin = Control<TbsDataSkinSpinEditControl>(u"spinedit");
    const int sw = 15;
    NinePart(spin, EditImage(w, h, false, s_.Body, sw, St::Normal, true), 3);
    spin.RTPoint = {w - sw - 4, 3};
    spin.RBPoint = {w - sw - 4, h - 3};
    spin.ClRect = {3, 3, w - sw - 3, h - 3};
    spin.ActiveSkinRect = EditImage(w, h, true, s_.Body, sw, St::Normal, true);
    // Height 22 leaves 20 rows inside the border, 10 for each button. This matches the split at h
    // / 2 = 11 in EditImage(), so hot and pressed parts cover the painted ones exactly.
    const int half = (h - 2) / 2;
    spin.UpButtonRect = {w - 1 - sw, 1, w - 1, 1 + half};
    spin.DownButtonRect = {w - 1 - sw, 1 + half, w - 1, h - 1};
    spin.ActiveUpButtonRect = ButtonPart(sw, half, St::Hot, Dir::Up, s_.Window);
    spin.DownUpButtonRect = ButtonPart(sw, half, St::Down, Dir::Up, s_.Window);
    spin.ActiveDownButtonRect = ButtonPart(sw, half, St::Hot, Dir::Down, s_.Window);
    spin.DownDownButtonRect = ButtonPart(sw, half, St::Down, Dir::Down, s_.Window);
    Font(spin, s_.Text);
    spin.ActiveFontColor = ToTColor(s_.Text);
    spin.DisabledFontColor = ToTColor(s_.DisabledText);
  }

  // ---- Lists and combo boxes ------------------------------------------

  TRect ItemStrip(int w, int h, int kind /*0 normal, 1 selected, 2 focused*/) {
    // Kind 0 is plain window colour, so unselected rows merge with the list's background.
    Image img(w, h, s_.Window);
    if (kind > 0) {
      const RectF r{0, 0, float(w), float(h)};
      // The focused strip starts slightly lighter than the selected one; both end in the plain
      // accent.
      const Rgba top = kind == 1 ? Lighter(s_.Accent, 0.25f) : Lighter(s_.Accent, 0.35f);
      Fill(img, Path().RoundRect(r, 2), Solid(Darker(s_.Accent, 0.2f)));
      Fill(img, Path().RoundRect(r.Inset(1), 1), Vertical(1, float(h - 1), top, s_.Accent));
      Fill(img, Path().RoundRect(RectF{1, 1, float(w - 1), float(h) / 2}, 1), Solid(Rgba{1, 1, 1, 0.18f}));
    }
    return ctl_.Put(img);
  }

  void Lists() {
    const int itemW = 48, itemH = 18;
    auto& lb = Control<TbsDataSkinListBox>(u"listbox");
    NinePart(lb, EditImage(60, 60, false, s_.Body), 3);
    lb.SItemRect = ItemStrip(itemW, itemH, 0);
    lb.ActiveItemRect = ItemStrip(itemW, itemH, 1);
    lb.FocusItemRect = ItemStrip(itemW, itemH, 2);
    lb.ItemLeftOffset = 3, lb.ItemRightOffset = 3;
    lb.ItemTextRect = {4, 0, itemW - 4, itemH};
    Font(lb, s_.Text);
    // The highlighted strips are filled with the accent colour, so their text uses SelText instead
    // of the normal text colour.
    lb.ActiveFontColor = ToTColor(s_.SelText);
    lb.FocusFontColor = ToTColor(s_.SelText);
    lb.CaptionFontName = kFont;
    lb.CaptionFontHeight = kFontHeight;
    lb.CaptionFontColor = ToTColor(s_.Text);
    // The list finds its scroll bars by these names. They have to match the controls registered in
    // ScrollBars().
    lb.VScrollBarName = u"vscrollbar";
    lb.HScrollBarName = u"hscrollbar";
    lb.BothScrollBarName = u"bothhscrollbar";
    lb.ShowFocus = true;

    const int w = 100, h = 22, bw = 18;
    auto& cb = Control<TbsDataSkinComboBox>(u"combobox");
    // The height of a combo box is fixed, so three slices are enough. The right one is 18 + 3 = 21
    // wide and keeps the button unstretched.
    HorzParts(cb, EditImage(w, h, false, s_.Body, bw, St::Normal), 4, bw + 3, {3, 3, w - bw - 3, h - 3});
    cb.ActiveSkinRect = EditImage(w, h, true, s_.Body, bw, St::Normal);
    cb.SItemRect = ItemStrip(itemW, h - 6, 0);
    // Without focus the chosen item looks like plain text in the field, which is why the strip is
    // kind 0 and its font colour below is Text. Only the focused item is highlighted.
    cb.ActiveItemRect = ItemStrip(itemW, h - 6, 0);
    cb.FocusItemRect = ItemStrip(itemW, h - 6, 2);
    cb.ItemLeftOffset = 2, cb.ItemRightOffset = 2;
    cb.ItemTextRect = {3, 0, itemW - 3, h - 6};
    Font(cb, s_.Text);
    cb.FocusFontColor = ToTColor(s_.SelText);
    cb.ActiveFontColor = ToTColor(s_.Text);
    cb.ButtonRect = {w - 1 - bw, 1, w - 1, h - 1};
    cb.ActiveButtonRect = ButtonPart(bw, h - 2, St::Hot, Dir::Down, s_.Window);
    cb.DownButtonRect = ButtonPart(bw, h - 2, St::Down, Dir::Down, s_.Window);
    cb.UnEnabledButtonRect = ButtonPart(bw, h - 2, St::Disabled, Dir::Down, s_.Window);
    cb.ItemStretchEffect = true;
    cb.FocusItemStretchEffect = true;
    // The drop-down list borrows its look from the list box above by name.
    cb.ListBoxName = u"listbox";
    cb.ShowFocus = true;
  }

  // ---- Scroll bars, up-downs, slider, gauge ------------------------------

  TRect Arrow(int w, int h, St st, Dir d) {
    Image img(w, h, s_.Body);
    // The radius is capped at 3, as in the arrows painted into the bar by ScrollBar(), so hot and
    // pressed arrows have the same outline as resting ones.
    DrawFace(img, {0, 0, float(w), float(h)}, std::min(s_.Radius, 3.0f), s_, st);
    DrawArrow(img, w / 2.0f, h / 2.0f, 7, d, st == St::Normal ? s_.Text : s_.HotText);
    return ctl_.Put(img);
  }

  TRect Thumb(int w, int h, St st) {
    Image img(w, h, s_.Body);
    // The track under the thumb's rounded ends.
    Fill(img, Path().RoundRect(RectF{0, 0, float(w), float(h)}, 0), Solid(Mix(s_.Body, s_.Window, 0.35f)));
    // The radius may not exceed half the shorter side of the face. For a thumb 17 thick the limit
    // is 7.5, which applies at a style radius of 9; a radius of 3 gives 4.
    const float r = std::min({s_.Radius + 1, float(std::min(w, h)) / 2 - 1});
    DrawFace(img, {1, 1, float(w - 1), float(h - 1)}, r, s_, st);
    return ctl_.Put(img);
  }

  // Three grip lines on the key colour, drawn centred on the thumb at any
  // length (the thumb's middle is stretched, the grip is not).
  TRect Grip(St st, bool horizontal) {
    // Three pairs of lines at a step of 3 need 8 pixels: dark at 0, 3 and 6, light at 1, 4 and 7.
    // Plain rectangles without soft edges keep the key colour between them exact.
    const int w = horizontal ? 8 : 7, h = horizontal ? 7 : 8;
    Image img(w, h, kGripKey);
    const Rgba line = Darker(FaceOf(s_, st).Border, 0.1f), hi = Rgba{1, 1, 1, 1};
    for (int i = 0; i < 3; ++i) {
      if (horizontal) {
        img.FillRect(i * 3, 0, i * 3 + 1, h, line);
        img.FillRect(i * 3 + 1, 0, i * 3 + 2, h, hi);
      } else {
        img.FillRect(0, i * 3, w, i * 3 + 1, line);
        img.FillRect(0, i * 3 + 1, w, i * 3 + 2, hi);
      }
    }
    return ctl_.Put(img);
  }

  void ScrollBar(const char16_t* name, bool horizontal) {
    const int t = 17, len = 100, thumbLen = 30;
    auto& sb = Control<TbsDataSkinScrollBarControl>(name);
    // These are the directions of the arrows at the near and the far end, not the button names:
    // the far arrow, called down here, belongs to the field UpButtonRect.
    const Dir up = horizontal ? Dir::Left : Dir::Up, down = horizontal ? Dir::Right : Dir::Down;
    // The whole bar at its design size: arrow, track, arrow.
    const int w = horizontal ? len : t, h = horizontal ? t : len;
    Image bar(w, h, s_.Body);
    const Rgba a = Mix(s_.Body, s_.Window, 0.5f), b = Mix(s_.Body, s_.Border, 0.12f);
    // The shading runs across the bar, never along it, so stretching its length does not change
    // the gradient.
    Fill(bar, Path().RoundRect(RectF{0, 0, float(w), float(h)}, 0),
         horizontal ? Vertical(0, float(h), b, a) : Linear(0, 0, float(w), 0, {{0.0f, b}, {1.0f, a}}));
    // The resting arrows are painted into the bar itself. Only their hot and pressed versions need
    // images of their own.
    auto arrowAt = [&](float x, float y, Dir d) {
      DrawFace(bar, {x, y, x + t, y + t}, std::min(s_.Radius, 3.0f), s_, St::Normal);
      DrawArrow(bar, x + t / 2.0f, y + t / 2.0f, 7, d, s_.Text);
    };
    arrowAt(0, 0, up);
    arrowAt(horizontal ? float(len - t) : 0, horizontal ? 0 : float(len - t), down);
    const TRect r = ctl_.Put(bar);
    if (horizontal)
      HorzParts(sb, r, t, t, {t, 0, len - t, t});
    else
      VertParts(sb, r, t, t, {0, t, t, len - t});
    // The track is what remains between the two arrows: 17 to 83 in a bar of 100.
    sb.TrackArea = horizontal ? TRect{t, 0, len - t, t} : TRect{0, t, t, len - t};
    // The "up" button is the far one (right or bottom), which raises the position.
    sb.UpButtonRect = horizontal ? TRect{len - t, 0, len, t} : TRect{0, len - t, t, len};
    sb.DownButtonRect = {0, 0, t, t};
    // The far button points right or down, so its images use the direction called down above.
    sb.ActiveUpButtonRect = Arrow(t, t, St::Hot, down);
    sb.DownUpButtonRect = Arrow(t, t, St::Down, down);
    sb.ActiveDownButtonRect = Arrow(t, t, St::Hot, up);
    sb.DownDownButtonRect = Arrow(t, t, St::Down, up);
    // The thumb is as thick as the bar and 30 long, and it turns with the orientation.
    const int tw = horizontal ? thumbLen : t, th = horizontal ? t : thumbLen;
    sb.ThumbRect = Thumb(tw, th, St::Normal);
    sb.ActiveThumbRect = Thumb(tw, th, St::Hot);
    sb.DownThumbRect = Thumb(tw, th, St::Down);
    sb.GlyphRect = Grip(St::Normal, horizontal);
    sb.ActiveGlyphRect = Grip(St::Hot, horizontal);
    sb.DownGlyphRect = Grip(St::Down, horizontal);
    sb.GlyphTransparent = true;
    // This has to be the colour of kGripKey. Magenta reads the same with red and blue exchanged,
    // so the byte order of colours does not matter here.
    sb.GlyphTransparentColor = 0xFF00FF;
    sb.ThumbOffset1 = sb.ThumbOffset2 = 6;
    sb.ThumbStretchEffect = true;
    sb.ThumbMinSize = 10;
    sb.ThumbMinPageSize = 17;
  }

  void ScrollBars() {
    ScrollBar(u"hscrollbar", true);
    ScrollBar(u"vscrollbar", false);
    ScrollBar(u"bothhscrollbar", true);
    for (bool horizontal : {true, false}) {
      // The tabs refer to hupdown by name, so renaming it here means changing Tabs() as well.
      auto& ud = Control<TbsDataSkinUpDownControl>(horizontal ? u"hupdown" : u"vupdown");
      // The size of one button. The horizontal pair is 30 x 17 as a whole, the vertical pair 17 x
      // 22.
      const int bw = horizontal ? 15 : 17, bh = horizontal ? 17 : 11;
      const int w = horizontal ? 2 * bw : bw, h = horizontal ? bh : 2 * bh;
      Image img(w, h, s_.Body);
      const Dir first = horizontal ? Dir::Left : Dir::Up, second = horizontal ? Dir::Right : Dir::Down;
      DrawFace(img, {0, 0, float(bw), float(bh)}, 2, s_, St::Normal);
      DrawArrow(img, bw / 2.0f, bh / 2.0f, 6, first, s_.Text);
      const float x2 = horizontal ? float(bw) : 0, y2 = horizontal ? 0 : float(bh);
      DrawFace(img, {x2, y2, x2 + bw, y2 + bh}, 2, s_, St::Normal);
      DrawArrow(img, x2 + bw / 2.0f, y2 + bh / 2.0f, 6, second, s_.Text);
      ud.SkinRect = ctl_.Put(img);
      // "Up" is the right-hand button of a horizontal pair.
      const TRect firstR{0, 0, bw, bh}, secondR{int(x2), int(y2), int(x2) + bw, int(y2) + bh};
      // In a vertical pair the upper button raises the value, unlike the scroll bars, where the
      // far one at the bottom is called up.
      ud.UpButtonRect = horizontal ? secondR : firstR;
      ud.DownButtonRect = horizontal ? firstR : secondR;
      const Dir upDir = horizontal ? Dir::Right : Dir::Up, downDir = horizontal ? Dir::Left : Dir::Down;
      ud.ActiveUpButtonRect = Arrow(bw, bh, St::Hot, upDir);
      ud.DownUpButtonRect = Arrow(bw, bh, St::Down, upDir);
      ud.ActiveDownButtonRect = Arrow(bw, bh, St::Hot, downDir);
      ud.DownDownButtonRect = Arrow(bw, bh, St::Down, downDir);
    }

    auto& gauge = Control<TbsDataSkinGaugeControl>(u"gauge");
    NinePart(gauge, EditImage(60, 18, false, s_.Body), 3);
    // The area is 14 rows high, the same as the progress image below, so progress is only ever
    // stretched along its length.
    gauge.ProgressArea = {2, 2, 58, 16};
    Image prog(30, 14, s_.Window);
    DrawFace(prog, {0, 0, 30, 14}, 2, s_, St::Down);
    // The accent is laid over a pressed face at 85%, so a little of the face's shading still shows
    // through.
    Fill(prog, Path().RoundRect(RectF{1, 1, 29, 13}, 1),
         Vertical(1, 13, WithAlpha(Lighter(s_.Accent, 0.35f), 0.85f), WithAlpha(s_.Accent, 0.85f)));
    gauge.ProgressRect = ctl_.Put(prog);
    gauge.BeginOffset = gauge.EndOffset = 3;
    gauge.ProgressStretch = true;
    Font(gauge, s_.Text);
  }

  void Slider() {
    auto& sl = Control<TbsDataSkinSlider>(u"slider");
    // A slider has no overall image; only the rulers and thumbs below are drawn.
    sl.SkinRect = {};
    auto ruler = [&](int w, int h) {
      Image img(w, h, s_.Body);
      const RectF r{0, 0, float(w), float(h)};
      // Half the shorter side gives fully rounded ends: 3 for a groove 6 wide, and 2 for its inner
      // part.
      const float rad = std::min(w, h) / 2.0f;
      Fill(img, Path().RoundRect(r, rad), Solid(Mix(s_.Border, s_.Body, 0.1f)));
      Fill(img, Path().RoundRect(r.Inset(1), rad - 1),
           Linear(0, 0, w > h ? 0 : float(w), w > h ? float(h) : 0,
                  {{0.0f, Darker(s_.Window, 0.12f)}, {1.0f, s_.Window}}));
      return ctl_.Put(img);
    };
    sl.HRulerRect = ruler(60, 6);
    sl.VRulerRect = ruler(6, 60);
    auto thumbs = [&](int w, int h, bool horizontal) {
      // Two states side by side: normal, pressed.
      Image img(2 * w, h, s_.Body);
      // The pressed thumb is drawn one thumb width to the right of the normal one, so the
      // rectangle returned is twice as wide as a thumb: 26 x 19 for the horizontal slider.
      for (int i = 0; i < 2; ++i) {
        const float x = float(i * w);
        const St st = i == 0 ? St::Normal : St::Down;
        DrawFace(img, {x + 1, 1, x + w - 1, float(h - 1)}, std::min(w, h) / 2.0f - 1, s_, st);
        const Rgba dot = i == 0 ? s_.Accent : Lighter(s_.Accent, 0.3f);
        Fill(img, Path().Ellipse(x + w / 2.0f, h / 2.0f, 2.2f, 2.2f), Solid(dot));
      }
      (void)horizontal;
      return ctl_.Put(img);
    };
    sl.HThumbRect = thumbs(13, 19, true);
    sl.VThumbRect = thumbs(19, 13, false);
    sl.EdgeSize = 3;
    sl.BGColor = ToTColor(s_.Body);
    sl.PointsColor = ToTColor(s_.Border);
  }

  // ---- Tabs, splitters, views -----------------------------------------

  void Tabs() {
    auto& tab = Control<TbsDataSkinTabControl>(u"tab");
    const int w = 80, h = 60;
    const Rgba edge = Mix(s_.Border, s_.Body, 0.3f);
    Image page(w, h, s_.Body);
    Fill(page, Path().RoundRect(RectF{0, 0, float(w), float(h)}, 0), Solid(edge));
    Fill(page, Path().RoundRect(RectF{1, 1, float(w - 1), float(h - 1)}, 0),
         Vertical(1, float(h - 1), Lighter(s_.Body, s_.Dark ? 0.06f : 0.25f), s_.Body));
    tab.SkinRect = ctl_.Put(page);
    // The page uses fixed corners of 4 pixels, which hold its one pixel edge on each side.
    tab.LTPoint = {4, 4}, tab.RTPoint = {w - 4, 4}, tab.LBPoint = {4, h - 4}, tab.RBPoint = {w - 4, h - 4};
    tab.ClRect = {3, 3, w - 3, h - 3};
    tab.LeftStretch = tab.RightStretch = tab.TopStretch = tab.BottomStretch = true;
    tab.StretchEffect = true;
    const int tw = 60, th = 22;
    auto tabImage = [&](St st, bool selected) {
      Image img(tw, th, s_.Body);
      // A tab that is not selected starts 2 pixels lower, so the selected one stands out. The
      // shape runs 4 pixels past the image's bottom, which cuts off its lower border and leaves
      // the tab open towards the page.
      const RectF r{0, selected ? 0.0f : 2.0f, float(tw), float(th) + 4};
      const FaceColors f = FaceOf(s_, st);
      Fill(img, Path().RoundRect4(r, 4, 4, 0, 0), Solid(selected ? edge : f.Border));
      const float lift = s_.Dark ? 0.12f : 0.5f;
      // A selected tab takes its colours from Body, not from the state, to blend with the page.
      // Its active and focused pictures therefore come out alike.
      const Rgba top = selected ? Lighter(s_.Body, lift) : f.Top, bottom = selected ? Lighter(s_.Body, lift / 2) : f.Bottom;
      Fill(img, Path().RoundRect4(r.Inset(1), 3, 3, 0, 0), Vertical(r.y0, float(th), top, bottom));
      if (selected) img.FillRect(1, 1, tw - 1, 3, WithAlpha(s_.Accent, 0.85f));
      // Tabs that are not selected carry the page's edge line along their bottom row; the selected
      // one omits it and so appears joined to the page.
      if (!selected) img.FillRect(0, th - 1, tw, th, edge);
      return ctl_.Put(img);
    };
    tab.TabRect = tabImage(St::Normal, false);
    tab.ActiveTabRect = tabImage(St::Normal, true);
    tab.FocusTabRect = tabImage(St::Focused, true);
    tab.MouseInTabRect = tabImage(St::Hot, false);
    tab.TabLeftOffset = tab.TabRightOffset = 5;
    tab.TabStretchEffect = true;
    Image tbg(20, th, s_.Body);
    // The strip behind the tabs continues the same edge line, so it runs unbroken past the last
    // tab.
    tbg.FillRect(0, th - 1, 20, th, edge);
    tab.TabsBGRect = ctl_.Put(tbg);
    Font(tab, s_.Text);
    tab.ActiveFontColor = ToTColor(s_.Text);
    tab.FocusFontColor = ToTColor(s_.Text);
    tab.MouseInFontColor = ToTColor(s_.HotText);
    // The scroll buttons for too many tabs are the horizontal up-down pair from ScrollBars().
    tab.UpDown = u"hupdown";
    tab.ShowFocus = true;
    tab.FocusOffsetX = tab.FocusOffsetY = 4;
  }

  void Splitters() {
    for (bool vertical : {true, false}) {
      auto& sp = Control<TbsDataSkinSplitterControl>(vertical ? u"vsplitter" : u"hsplitter");
      // A vertical splitter is 6 wide and grows in height, so its slices go along y and its
      // shading across x. The horizontal one is the same turned by 90 degrees.
      const int w = vertical ? 6 : 40, h = vertical ? 40 : 6;
      Image img(w, h, s_.Body);
      Fill(img, Path().RoundRect(RectF{0, 0, float(w), float(h)}, 0),
           vertical ? Linear(0, 0, float(w), 0, {{0.0f, Lighter(s_.Body, 0.3f)}, {1.0f, Darker(s_.Body, 0.08f)}})
                    : Vertical(0, float(h), Lighter(s_.Body, 0.3f), Darker(s_.Body, 0.08f)));
      const TRect r = ctl_.Put(img);
      if (vertical)
        VertParts(sp, r, 2, 2, {0, 2, w, h - 2});
      else
        HorzParts(sp, r, 2, 2, {2, 0, w - 2, h});
      Image grip(vertical ? 6 : 22, vertical ? 22 : 6);
      for (int i = 0; i < 5; ++i) {
        // Five dots 4 pixels apart have their centres at 3, 7, 11, 15 and 19, which fits the 22
        // pixels of the grip.
        const float c = 3 + i * 4.0f;
        const float x = vertical ? 3 : c, y = vertical ? c : 3;
        // The light dot is drawn first and half a pixel lower to the right, so the dark one leaves
        // a thin bright edge that looks engraved.
        Fill(grip, Path().Ellipse(x + 0.5f, y + 0.5f, 1.2f, 1.2f), Solid(Rgba{1, 1, 1, 0.8f}));
        Fill(grip, Path().Ellipse(x, y, 1.2f, 1.2f), Solid(Darker(s_.Border, 0.1f)));
      }
      sp.GripperRect = ctl_.Put(Keyed(grip, s_.Body));
      sp.GripperTransparent = true;
      sp.GripperTransparentColor = kKeyColor;
    }
  }

  void Views() {
    for (const char16_t* name : {u"listview", u"treeview"}) {
      // The first letter chooses the type: l for a list view, anything else becomes a tree view. A
      // third name in the loop would need a case of its own. Control() is not used, so no picture
      // index is set here.
      auto d = name[0] == u'l' ? std::unique_ptr<TbsDataSkinControl>(new TbsDataSkinListView(name))
                               : std::unique_ptr<TbsDataSkinControl>(new TbsDataSkinTreeView(name));
      // Font() needs the concrete type with its font fields, hence the casts back from the base
      // pointer; one of the two succeeds for each name.
      if (auto* lv = dynamic_cast<TbsDataSkinListView*>(d.get())) {
        Font(*lv, s_.Text);
        lv->BGColor = ToTColor(s_.Window);
      }
      if (auto* tv = dynamic_cast<TbsDataSkinTreeView*>(d.get())) {
        Font(*tv, s_.Text);
        tv->BGColor = ToTColor(s_.Window);
      }
      m_.CtrlList.push_back(std::move(d));
    }
    // Stored here and written out by BuildSkin(), because they go into a section of the
    // description that the builder does not fill through the model.
    Colors = {{u"cbtnface", ToTColor(s_.Body)},
              {u"cbtntext", ToTColor(s_.Text)},
              {u"cwindow", ToTColor(s_.Window)},
              {u"cwindowtext", ToTColor(s_.Text)},
              {u"chighlight", ToTColor(s_.Accent)},
              {u"chighlighttext", ToTColor(s_.SelText)},
              {u"cbtnhighlight", ToTColor(Lighter(s_.Body, 0.6f))},
              {u"cbtnshadow", ToTColor(Darker(s_.Body, 0.3f))}};
  }

  // Held by reference, not copied: BuildSkin() declares the model before the builder, so it is
  // destroyed after it.
  const SkinStyle& s_;
  TbsSkinData& m_;
  Atlas ctl_, cap_, menu_;
};

// Replaces an existing file. A file that could not be opened leaves the stream in a failed state,
// so the one test after the write reports that case too.
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// With 24 bits per pixel there is no alpha in the file. Transparency therefore has to travel as a
// key colour or as a separate mask picture.
std::vector<std::uint8_t> Bmp(const Image& img) { return MakeBmpFile(img.W(), img.H(), 24, img.ToArgb(true)); }

}  // namespace

// Draws the skin, writes its pictures and skin.ini into Folder, reads that description back and
// returns the compressed stored form. Files of the same name are overwritten. It throws when a
// file cannot be written or the result does not load, and files written up to then stay in the
// folder.
std::vector<std::uint8_t> BuildSkin(const SkinStyle& Style, const std::string& Folder) {
  namespace fs = std::filesystem;
  // Creates missing parent folders as well; an existing folder is no error.
  fs::create_directories(Folder);
  TbsSkinData model(nullptr);
  Builder b(Style, model);
  b.Build();
  model.SkinName = rtl::Utf8ToString(Style.Id);
  model.SkinAuthor = u"Tavrel";
  model.SkinComments = rtl::Utf8ToString(Style.Look);

  // The order has to match the enum from kControls to kHint, because descriptions refer to
  // pictures by position. The atlases are assembled only now, after Build() has placed all their
  // images.
  const std::vector<std::pair<std::string, Image>> active{{"controls.bmp", b.Controls().Build()},
                                                         {"captionbuttons.bmp", b.CaptionAtlas().Build()},
                                                         {"menu.bmp", b.MenuAtlas().Build()},
                                                         {"popup.bmp", b.PopupPicture},
                                                         {"hint.bmp", b.HintPicture}};
  std::vector<std::pair<std::string, Image>> pictures = active;
  // The extras go directly behind the five fixed pictures, as AddPicture() assumed when it handed
  // out their indices.
  pictures.insert(pictures.end(), b.Extra.begin(), b.Extra.end());
  const fs::path dir(Folder);
  // The frame and its mask are not active pictures. They are left out of the list and named under
  // their own keys further down.
  WriteFile(dir / "frame.bmp", Bmp(b.FramePicture));
  WriteFile(dir / "framemask.bmp", Bmp(b.FrameMask));
  for (const auto& [name, img] : pictures) {
    WriteFile(dir / name, Bmp(img));
    // Names are added in index order, and before the description is written from the model.
    model.ActivePicturesNames().push_back(rtl::Utf8ToString(name));
  }
  TMemIniFile ini;
  model.WriteSkinDescription(ini);
  ini.WriteString(u"PICTURES", u"picture", u"frame.bmp");
  ini.WriteString(u"PICTURES", u"mask", u"framemask.bmp");
  for (const auto& [key, color] : b.Colors) ini.WriteInteger(u"SKINCOLORS", key, color);
  const std::string text = rtl::StringToUtf8(GetIniText(ini));
  // Written after the pictures, so that all files the description names exist when it is loaded
  // below.
  WriteFile(dir / "skin.ini", std::vector<std::uint8_t>(text.begin(), text.end()));

  // What the reader makes of it is what gets packed.
  TbsSkinData loaded(nullptr);
  loaded.LoadFromFile(rtl::Utf8ToString((dir / "skin.ini").string()));
  // Empty is still set when loading produced no skin. Stopping here keeps an unusable skin from
  // being packed.
  if (loaded.Empty) throw std::runtime_error(std::string("skin does not load: ") + Style.Id);
  TbsCompressedStoredSkin stored(nullptr);
  // The packed data comes from loaded and not from model, so it contains only what survived the
  // round trip through the description.
  stored.LoadFromSkinData(&loaded);
  rtl::TMemoryStream out;
  stored.SaveToCompressStream(out);
  // The memory belongs to the stream and goes away with it, so the bytes are copied into the
  // returned vector.
  const auto* p = static_cast<const std::uint8_t*>(out.Memory());
  return std::vector<std::uint8_t>(p, p + out.Size());
}

}  // namespace tools
