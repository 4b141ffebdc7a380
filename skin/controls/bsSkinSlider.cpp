/*
 * Keeps an integer value and the thumb's pixel rectangle in step. LayoutSlider builds the ruler
 * bitmap, derives the ruler, thumb and tick positions from its size and then reassigns the value,
 * which moves the thumb to its place. SetValue and dragging both end in PlaceThumb: in the first
 * the value leads and the thumb follows, in the second the value is read back from the snapped
 * thumb. Ruler presses, their timer and the keys go through StepValue to SetValue. Since a change
 * handler may free the slider, several methods take a Liveness before raising one and test it
 * before touching members again.
 */
#include "skin/controls/bsSkinSlider.h"

#include <cmath>

#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"
#include "skin/images/bsParentBackground.h"

namespace skin {

namespace {

constexpr int kMargin = 6;  // the ruler's distance from the left (top) edge
constexpr std::uintptr_t kTrackTimer = 1;
constexpr unsigned kTrackInterval = 400;
constexpr TColor kKey = 0xFF00FF, kHighlight = 0xFFFFFF, kLight = 0xE0E0E0, kFace = 0xC0C0C0,
                 kShadow = 0x808080, kDark = 0x404040;

// Indexed by TbsSliderImage, as is the size table in RegisterDefaultImages, so all three must keep
// the same order.
const char16_t* const kResourceNames[4] = {u"BS_HTB", u"BS_HRL", u"BS_VTB", u"BS_VRL"};

// Ties go to the even neighbour under the default rounding mode: 64.5 gives 64 and 65.5 gives 66.
int RoundHalfEven(double V) { return int(std::nearbyint(V)); }

// One state of a plain thumb: a pointer with a raised edge, pointing down
// (horizontal slider) or right (vertical slider), at X0 of C.
void DrawPlainThumb(gdi::TCanvas* C, int X0, int W, int H, bool Down, bool Pressed) {
  std::vector<TPoint> P;
  // The last six pixels along the pointing axis form the tip: a 9 by 17 thumb pointing down has
  // its shoulders at y 11 and its point at (4, 15).
  if (Down)
    P = {{X0, 0}, {X0 + W - 1, 0}, {X0 + W - 1, H - 6}, {X0 + W / 2, H - 2}, {X0, H - 6}};
  else
    P = {{X0, 0}, {X0 + W - 6, 0}, {X0 + W - 2, H / 2}, {X0 + W - 6, H - 1}, {X0, H - 1}};
  C->Brush()->SetStyle(gdi::bsSolid);
  C->Brush()->SetColor(Pressed ? kLight : kFace);
  C->Pen()->SetColor(kDark);
  C->Polygon(P);
  C->Pen()->SetColor(kHighlight);
  C->MoveTo(X0 + 1, Down ? H - 7 : H - 2);
  C->LineTo(X0 + 1, 1);
  C->LineTo(Down ? X0 + W - 1 : X0 + W - 6, 1);
}

// A sunken groove across Breadth pixels of a Length-long ruler picture.
void DrawPlainRuler(TBitmap* B, bool AHorizontal) {
  const int L = AHorizontal ? B->Width() : B->Height();
  // The four colours fill rows 2 to 5 across the picture; the rest keeps the key colour and so
  // shows as transparent.
  const TColor Rows[4] = {kShadow, kDark, kFace, kHighlight};
  for (int a = 0; a < L; ++a)
    for (int k = 0; k < 4; ++k) {
      TColor C = Rows[k];
      // The first and last pixel along the ruler take one colour each, which closes the groove at
      // its ends.
      if (a == 0) C = kShadow;
      if (a == L - 1) C = kHighlight;
      if (AHorizontal)
        B->Canvas()->SetPixels(a, 2 + k, C);
      else
        B->Canvas()->SetPixels(2 + k, a, C);
    }
}

// The default pictures of the plain look, made once and kept as bitmap
// resources (a program that registers its own keeps them).
void RegisterDefaultImages() {
  static bool Done = false;
  if (Done) return;
  Done = true;
  const int Sizes[4][2] = {{18, 17}, {10, 8}, {38, 9}, {8, 10}};
  for (int i = 0; i < 4; ++i) {
    if (gdi::FindBitmapResource(kResourceNames[i])) continue;
    TBitmap B(Sizes[i][0], Sizes[i][1]);
    gdi::TCanvas* C = B.Canvas();
    C->Brush()->SetColor(kKey);
    C->FillRect({0, 0, B.Width(), B.Height()});
    // A thumb picture holds two states side by side, normal then pressed, so the 18 pixel wide one
    // gives two thumbs of 9.
    if (i == siHThumb || i == siVThumb) {
      const int W = B.Width() / 2;
      for (int s = 0; s < 2; ++s) DrawPlainThumb(C, s * W, W, B.Height(), i == siHThumb, s == 1);
    } else {
      DrawPlainRuler(&B, i == siHRuler);
    }
    // The vertical thumb's outline reaches this corner, so without this write the outline colour
    // would be taken as the transparent one.
    C->SetPixels(0, B.Height() - 1, kKey);  // the automatic transparent colour
    gdi::RegisterBitmapResource(kResourceNames[i], gdi::WriteBmp(B));
  }
}

}  // namespace

TbsSkinCustomSlider::TbsSkinCustomSlider(TComponent* AOwner)
    : TbsSkinControl(AOwner), FRuler(std::make_unique<TBitmap>()) {
  SetControlStyle({forms::csAcceptsControls, forms::csCaptureMouse, forms::csClickEvents, forms::csOpaque,
                   forms::csDoubleClicks});
  SetTabStop(true);
  SetParentColor(true);
  FSkinDataName = u"slider";
  // The pictures must be registered before LoadDefaultImage asks for them by name. FCreating is
  // still true here, so image changes and layout requests are ignored until everything they
  // measure exists.
  RegisterDefaultImages();
  for (int i = 0; i < 4; ++i) LoadDefaultImage(TbsSliderImage(i));
  SetBounds(Left(), Top(), 150, 40);
  FCreating = false;
  LayoutSlider();
}

TbsSkinCustomSlider::~TbsSkinCustomSlider() {
  OnChange = OnChanged = OnDrawPoints = nullptr;
  if (FTimerActive && HandleAllocated()) win::KillTimer(Handle(), kTrackTimer);
  // The image callbacks capture this, so they are cut before the members they would use are
  // destroyed.
  for (auto& I : FImages)
    if (I) I->OnChange = nullptr;
}

// ------------------------------------------------------------------ images
void TbsSkinCustomSlider::LoadDefaultImage(TbsSliderImage I) {
  // The bitmap is created once and reloaded in place later, so a pointer obtained from Image()
  // survives a return to the default picture.
  if (!FImages[I]) {
    FImages[I] = std::make_unique<TBitmap>();
    FImages[I]->OnChange = [this](TObject*) { ImageChanged(); };
  }
  FImages[I]->LoadFromResourceName(0, kResourceNames[I]);
}

void TbsSkinCustomSlider::ImageChanged() {
  if (!FCreating) CalcLayout();
}

void TbsSkinCustomSlider::SetImage(TbsSliderImage I, TBitmap* Value) {
  if (Value) {
    FImages[I]->Assign(Value);
    FUserImages.Include(I);
    ImageChanged();
    return;
  }
  LoadDefaultImage(I);
  FUserImages.Exclude(I);
  if (!ComponentState().Contains(rtl::csReading)) {
    // The default pictures need their key colour left out, so the matching opaque option goes with
    // the user's image. The option is shared by both orientations. While a form is being read, the
    // options are left as loaded.
    FOptions.Exclude(I == siHThumb || I == siVThumb ? soThumbOpaque : soRulerOpaque);
    Invalidate();
  }
  ImageChanged();
}

void TbsSkinCustomSlider::Loaded() {
  TbsSkinControl::Loaded();
  // Thumb and ruler sizes come from the images, so user images call for another layout once all
  // properties are in.
  if (!FUserImages.Empty()) CalcLayout();
}

// ------------------------------------------------------------------ properties
void TbsSkinCustomSlider::SetValueRange(int AMin, int AMax) {
  const bool Reading = ComponentState().Contains(rtl::csReading);
  // While reading, the two limits arrive one at a time and may be out of order for a moment, such
  // as a minimum of 200 while the maximum is still 100, so the pair is accepted then.
  if (AMin >= AMax && !Reading) return;
  FMinValue = AMin;
  FMaxValue = AMax;
  // Increment stays at least 1 because the range is not empty here: 0 to 5 with an Increment of 10
  // reduces it to 5. StepValue divides by it.
  if (!Reading && AMax < AMin + FIncrement) FIncrement = AMax - AMin;
  if (FOptions.Contains(soShowPoints)) Invalidate();
  const forms::TLiveness Live = Liveness();
  SetValue(FValue);  // OnChange may free the slider
  if (Live.Alive()) RangeChanged();
}

void TbsSkinCustomSlider::SetIncrement(int Value) {
  if (Value <= 0 || Value == FIncrement) return;
  FIncrement = Value;
  const forms::TLiveness Live = Liveness();
  // Assigning the same value again snaps the thumb to the new steps; the repaint below is for the
  // ticks, whose distance also depends on Increment.
  SetValue(FValue);
  if (Live.Alive()) Invalidate();
}

void TbsSkinCustomSlider::SetValue(int Value) {
  // Unlike std::clamp, this form is defined even when the limits are reversed during reading; it
  // then yields FMinValue.
  Value = std::max(FMinValue, std::min(Value, FMaxValue));
  const int Old = FValue;
  // The value is stored and the thumb placed before Change, so a handler sees both up to date.
  // Change comes last because the handler may free the slider.
  FValue = Value;
  PlaceThumb(OffsetFromValue(Value), false);
  if (Value != Old) Change();
}

void TbsSkinCustomSlider::SetOrientation(TbsSliderOrientation Value) {
  if (FOrientation == Value) return;
  FOrientation = Value;
  CalcLayout();
  // Turning a 150 by 40 slider makes it 40 by 150. While loading or updating, the bounds are left
  // as they are set from outside.
  if (!Loading() && !ComponentState().Contains(rtl::csUpdating)) SetBounds(Left(), Top(), Height(), Width());
}

void TbsSkinCustomSlider::SetOptions(TbsSliderOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  Invalidate();
}

void TbsSkinCustomSlider::SetEdgeSize(int Value) {
  TBitmap* R = FImages[Horizontal() ? siHRuler : siVRuler].get();
  const int L = Horizontal() ? R->Width() : R->Height();
  // The two edges must leave a middle part to repeat: a 10 pixel ruler picture accepts 4 but not
  // 5. Only the current orientation's picture is checked, so BuildPlainRuler handles a missing
  // middle itself.
  if (2 * Value >= L || Value == FEdgeSize) return;
  FEdgeSize = Value;
  CalcLayout();
}

void TbsSkinCustomSlider::SetNumThumbStates(TbsNumThumbStates Value) {
  Value = std::clamp(Value, 1, 2);
  if (FNumThumbStates == Value) return;
  FNumThumbStates = Value;
  LayoutSlider();
}

void TbsSkinCustomSlider::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TbsSkinCustomSlider::Change() {
  if (OnChange) OnChange(this);
}

void TbsSkinCustomSlider::Changed() {
  if (OnChanged) OnChanged(this);
}

// ------------------------------------------------------------------ skin and layout
void TbsSkinCustomSlider::GetSkinData() {
  TbsSkinControl::GetSkinData();
  auto* D = dynamic_cast<TbsDataSkinSlider*>(SkinDescriptionAt(FSD, FIndex));
  // Without a slider description the earlier copies stay in place.
  if (!D) return;
  // The picture is borrowed, not owned; it is fetched again on each layout and each paint.
  Picture = SkinPictureAt(FSD, D->PictureIndex);
  HRulerRect = D->HRulerRect;
  HThumbRect = D->HThumbRect;
  VRulerRect = D->VRulerRect;
  VThumbRect = D->VThumbRect;
  SkinEdgeSize = D->EdgeSize;
  BGColor = D->BGColor;
  PointsColor = D->PointsColor;
}

void TbsSkinCustomSlider::ChangeSkinData() { LayoutSlider(); }

void TbsSkinCustomSlider::CheckParentBackground() {
  if (FTransparent) Repaint();
}

TPoint TbsSkinCustomSlider::ThumbStateSize(bool AHorizontal) {
  // Skin thumbs have two states side by side whatever NumThumbStates says; that setting divides
  // the plain pictures only.
  if (SkinThumb()) {
    const TRect& R = AHorizontal ? HThumbRect : VThumbRect;
    return {RectWidth(R) / 2, RectHeight(R)};
  }
  TBitmap* I = FImages[AHorizontal ? siHThumb : siVThumb].get();
  return {I->Width() / FNumThumbStates, I->Height()};
}

void TbsSkinCustomSlider::LayoutSlider() {
  if (FCreating) return;
  const TRect R = GetSliderRect();
  GetSkinData();
  const int Saved = FValue;
  // The ruler comes first, as the positions below and ThumbTravel are measured from it.
  if (Skinned())
    BuildSkinRuler();
  else
    BuildPlainRuler();
  const int RW = FRuler->Width(), RH = FRuler->Height();
  const TPoint T = ThumbStateSize(Horizontal());
  const int Left = R.Left + kMargin, Top = R.Top + kMargin;
  if (Horizontal()) {
    // The thicker of thumb and ruler sits at the margin and the other is centred on it. At 150 by
    // 40 with the default pictures, the ruler is 138 by 8 and the thumb 9 by 17: the thumb gets
    // {6, 6, 15, 23}, the ruler starts at (6, 10) and the tick area is {6, 24, 144, 39}.
    if (T.Y > RH) {
      FThumbRect = {Left, Top, Left + T.X, Top + T.Y};
      FRulerOrg = {Left, Top + (T.Y - RH) / 2};
      FPointsRect = {Left, Top + T.Y + 1, Left + RW, R.Bottom - R.Top - 1};
    } else {
      FRulerOrg = {Left, Top};
      FThumbRect = {Left, Top + (RH - T.Y) / 2, Left + T.X, Top + (RH - T.Y) / 2 + T.Y};
      FPointsRect = {Left, Top + RH + 1, Left + RW, R.Bottom - R.Top - 1};
    }
  } else {
    // The plain image's full width over the state count decides, as in the
    // horizontal case the state's height does.
    const int VW = SkinThumb() ? RectWidth(VThumbRect) : FImages[siVThumb]->Width();
    if (VW / FNumThumbStates > RW) {
      FThumbRect = {Left, Top, Left + T.X, Top + T.Y};
      FRulerOrg = {Left + (T.X - RW) / 2, Top};
      FPointsRect = {Left + T.X + 1, Top, R.Right - R.Left - 1, Top + RH};
    } else {
      FRulerOrg = {Left, Top};
      FThumbRect = {Left + (RW - T.X) / 2, Top, Left + (RW - T.X) / 2 + T.X, Top + T.Y};
      FPointsRect = {Left + RW + 1, Top, R.Right - R.Left - 1, Top + RH};
    }
  }
  FValue = Saved;
  const forms::TLiveness Live = Liveness();
  // The rectangles above put the thumb at the start of the ruler; this moves it along to its
  // value, keeping its size. A value already in range raises no OnChange.
  SetValue(Saved);
  if (Live.Alive()) Invalidate();
}

void TbsSkinCustomSlider::BuildSkinRuler() {
  TBitmap B;
  if (Horizontal()) {
    // A control of 12 pixels or less gets an empty ruler, and nothing is composed for it.
    const int L = std::max(0, Width() - 2 * kMargin);
    B.SetSize(L, RectHeight(HRulerRect));
    if (Picture && L > 0) ComposeHorzSkinImage(SkinEdgeSize, SkinEdgeSize, &B, Picture, HRulerRect, L, B.Height(), false);
  } else {
    const int L = std::max(0, Height() - 2 * kMargin);
    B.SetSize(RectWidth(VRulerRect), L);
    if (Picture && L > 0) ComposeVertSkinImage(SkinEdgeSize, SkinEdgeSize, &B, Picture, VRulerRect, B.Width(), L, false);
  }
  FRuler->Assign(&B);
}

void TbsSkinCustomSlider::BuildPlainRuler() {
  TBitmap* I = FImages[Horizontal() ? siHRuler : siVRuler].get();
  const bool H = Horizontal();
  const int Len = std::max(0, (H ? Width() : Height()) - 2 * kMargin);
  const int Breadth = H ? I->Height() : I->Width();
  const int ImgLen = H ? I->Width() : I->Height();
  TBitmap B;
  if (H)
    B.SetSize(Len, Breadth);
  else
    B.SetSize(Breadth, Len);
  // Copies [From, From + Count) of the image along the bar to At.
  auto Piece = [&](int From, int Count, int At) {
    // Happens when the edge size is 0 and the middle part fits a whole number of times, so the
    // closing piece is empty.
    if (Count <= 0) return;
    const TRect Src = H ? TRect{From, 0, From + Count, Breadth} : TRect{0, From, Breadth, From + Count};
    const TRect Dst = H ? TRect{At, 0, At + Count, Breadth} : TRect{0, At, Breadth, At + Count};
    B.Canvas()->CopyRect(Dst, I->Canvas(), Src);
  };
  const int E = FEdgeSize;
  // n is the length to fill between the edges, m the length of the picture's middle that repeats.
  const int n = Len - 2 * E, m = ImgLen - 2 * E;
  if (Len > 0) {
    if (m <= 0) {
      Piece(0, ImgLen, 0);  // no middle to repeat: the picture once
    } else {
      // The first piece is the leading edge with one middle, so the loop starts at 1. The last
      // piece takes what remains of the middle together with the closing edge. With Len 138, a 10
      // pixel picture and edges of 2, n is 134, m is 6 and Count is 22: the first piece covers 0
      // to 7, pieces 1 to 21 cover 8 to 133, and piece 22 copies 4 pixels to 134.
      Piece(0, ImgLen - E, 0);
      const int Count = n / m;
      for (int i = 1; i <= Count; ++i) {
        if (i < Count)
          Piece(E, m, E + i * m);
        else
          Piece(ImgLen - (E + n % m), E + n % m, E + i * m);
      }
    }
  }
  FRuler->Assign(&B);
}

// ------------------------------------------------------------------ value and pixels
int TbsSkinCustomSlider::ThumbTravel() {
  if (Horizontal()) {
    const int TW = SkinThumb() ? RectWidth(HThumbRect) / 2 : FImages[siHThumb]->Width() / FNumThumbStates;
    return FRuler->Width() - TW;
  }
  const int TH = SkinThumb() ? RectHeight(VThumbRect) : FImages[siVThumb]->Height();
  return FRuler->Height() - TH;
}

int TbsSkinCustomSlider::OffsetFromValue(int V) {
  const int L = ThumbTravel(), Span = FMaxValue - FMinValue;
  // With a travel of 129 and a range of 0 to 100, the value 50 gives 6 + 64 = 70, as 64.5 rounds
  // to the even 64.
  int O = kMargin + (Span > 0 ? RoundHalfEven(double(L) * (V - FMinValue) / Span) : 0);
  if (!Horizontal()) {
    const TRect R = GetSliderRect();
    // Mirrors the offset so that the minimum lies at the bottom: in a height of 150 with a 9 pixel
    // thumb, offset 6 becomes 135, the far end of a travel of 129.
    O = R.Top + R.Bottom - O - ThumbStateSize(false).Y;
  }
  // Negative travel would otherwise place the thumb before the margin.
  return std::max(O, kMargin);
}

int TbsSkinCustomSlider::ValueFromOffset(int O) {
  const int L = ThumbTravel();
  if (L <= 0) return FMinValue;  // no travel: nothing to map
  // Undoes the mirroring of OffsetFromValue, so the rest works as for a horizontal slider.
  if (!Horizontal()) O = ClientHeight() - O - ThumbStateSize(false).Y;
  const int Span = FMaxValue - FMinValue;
  int D = RoundHalfEven(double(O - kMargin) * Span / L);
  // Without soSmooth the distance from the minimum is rounded to whole steps: 44 with an Increment
  // of 10 becomes 40.
  if (!FOptions.Contains(soSmooth) && FIncrement > 0) D = RoundHalfEven(double(D) / FIncrement) * FIncrement;
  return std::min(std::max(D, 0) + FMinValue, FMaxValue);
}

int TbsSkinCustomSlider::SnapThumbOffset(int O) {
  const int L = ThumbTravel();
  // Also keeps std::clamp below from getting an upper limit under its lower one, which is
  // undefined.
  if (L <= 0) return kMargin;
  O = std::clamp(O, kMargin, kMargin + L);
  // Going to a value and back gives the pixel that belongs to a permitted value. Without soSmooth,
  // a Value of 44 assigned by code with an Increment of 10 therefore shows the thumb at 40 while
  // Value stays 44.
  O = OffsetFromValue(ValueFromOffset(O));
  return std::min(O, kMargin + L);
}

void TbsSkinCustomSlider::InvalidateThumb() {
  if (HandleAllocated()) win::InvalidateRect(Handle(), &FThumbRect, true);
}

void TbsSkinCustomSlider::PlaceThumb(int O, bool FromDrag) {
  O = SnapThumbOffset(O);
  // Called before and after the move, so that both the old place and the new one are repainted.
  InvalidateThumb();
  if (Horizontal())
    FThumbRect = {O, FThumbRect.Top, O + RectWidth(FThumbRect), FThumbRect.Bottom};
  else
    FThumbRect = {FThumbRect.Left, O, FThumbRect.Right, O + RectHeight(FThumbRect)};
  InvalidateThumb();
  // When the value leads, it must not be read back from the pixels, since rounding and snapping
  // could alter it.
  if (!FromDrag || !FSliding) return;
  const int V = ValueFromOffset(O);
  if (V == FValue) return;
  FValue = V;
  Change();
}

void TbsSkinCustomSlider::StepValue(TbsJumpMode Mode) {
  int V = FValue;
  // Steps start from the nearest multiple of Increment, not from the value itself: with an
  // Increment of 10, 44 goes on to 50 or back to 30, and 46 goes on to 60.
  const int Nearest = FIncrement * RoundHalfEven(double(FValue) / FIncrement);
  switch (Mode) {
    case jmHome: V = FMinValue; break;
    case jmEnd: V = FMaxValue; break;
    case jmNext: V = Nearest + FIncrement; break;
    case jmPrior: V = Nearest - FIncrement; break;
    case jmNone: return;
  }
  V = std::max(FMinValue, std::min(V, FMaxValue));
  if (V != FValue) SetValue(V);
}

TbsJumpMode TbsSkinCustomSlider::StepDirectionAt(TPoint P) const {
  if (Horizontal()) {
    if (P.X < FThumbRect.Left) return jmPrior;
    if (P.X >= FThumbRect.Right) return jmNext;
  } else {
    // Values grow upwards on a vertical slider, so a point above the thumb means a step up.
    if (P.Y < FThumbRect.Top) return jmNext;
    if (P.Y >= FThumbRect.Bottom) return jmPrior;
  }
  return jmNone;
}

// ------------------------------------------------------------------ mouse and keys
void TbsSkinCustomSlider::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  TbsSkinControl::MouseDown(Button, Shift, X, Y);
  // The second press of a double click starts neither a drag nor a ruler step.
  if (!Live.Alive() || Button != forms::mbLeft || Shift.Contains(forms::ssDouble)) return;
  if (CanFocus()) SetFocus();
  const TPoint P{X, Y};
  // The thumb lies over the ruler, so it is tested first.
  if (FThumbRect.Contains(P)) {
    ThumbMouseDown(Button, Shift, X, Y);
    return;
  }
  // The pressable strip is 3 pixels wider than the ruler on each long side, so a ruler 8 pixels
  // thick answers over 14.
  TRect Bar{FRulerOrg.X, FRulerOrg.Y, FRulerOrg.X + FRuler->Width(), FRulerOrg.Y + FRuler->Height()};
  if (Horizontal())
    Bar.Top -= 3, Bar.Bottom += 3;
  else
    Bar.Left -= 3, Bar.Right += 3;
  if (!Bar.Contains(P) || !CanModify() || ReadOnly) return;
  SetMouseCapture(true);
  FTracking = true;
  FMousePos = P;
  // The direction is fixed at the press. Once the thumb reaches or passes the pointer, the
  // direction found there differs and the steps stop instead of swinging back and forth.
  FStartJump = StepDirectionAt(P);
  RulerTrackStep();
}

void TbsSkinCustomSlider::RulerTrackStep() {
  // The timer keeps running while steps are held back, so moving the pointer further the same way
  // resumes them.
  if (StepDirectionAt(FMousePos) != FStartJump) return;  // the thumb has reached the pointer
  StepValue(FStartJump);
  // The press makes the first step and starts the timer; later calls come from WM_TIMER and find
  // it running.
  if (!FTimerActive) {
    win::SetTimer(Handle(), kTrackTimer, kTrackInterval, nullptr);
    FTimerActive = true;
  }
}

void TbsSkinCustomSlider::EndRulerTracking() {
  if (!FTracking) return;
  if (FTimerActive) {
    win::KillTimer(Handle(), kTrackTimer);
    FTimerActive = false;
  }
  // Cleared before the capture is released and the handler runs, so a nested call returns at the
  // top. Changed comes last, as its handler may free the slider.
  FTracking = false;
  SetMouseCapture(false);
  Changed();
}

void TbsSkinCustomSlider::ThumbMouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  if (CanFocus() && !Focused()) SetFocus();
  if (Button != forms::mbLeft || !CanModify() || ReadOnly) return;
  FSliding = FThumbDown = true;
  // Remembers where the thumb was gripped so that it does not jump: pressed at 73 with its left
  // edge at 70, FHit is 3, and moving to 80 asks for offset 77.
  FHit = Horizontal() ? X - FThumbRect.Left : Y - FThumbRect.Top;
  InvalidateThumb();
  Update();
}

void TbsSkinCustomSlider::ThumbMouseMove(forms::TShiftState Shift, int X, int Y) {
  if (CanModify() && !ReadOnly) PlaceThumb((Horizontal() ? X : Y) - FHit, true);
}

void TbsSkinCustomSlider::ThumbMouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  if (Button != forms::mbLeft) return;
  FSliding = FThumbDown = false;
  InvalidateThumb();
  Update();
  // Raised on each release of an editable thumb, even when the drag left the value as it was.
  if (CanModify() && !ReadOnly) Changed();
}

void TbsSkinCustomSlider::MouseMove(forms::TShiftState Shift, int X, int Y) {
  if (Shift.Contains(forms::ssLeft) && FSliding)
    ThumbMouseMove(Shift, X, Y);
  else if (FTracking)
    FMousePos = {X, Y};
  TbsSkinControl::MouseMove(Shift, X, Y);
}

void TbsSkinCustomSlider::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  // Releasing any button ends ruler tracking, while ThumbMouseUp answers the left one only. Each
  // can run a handler, hence the check after each.
  EndRulerTracking();
  if (!Live.Alive()) return;
  if (FSliding) ThumbMouseUp(Button, Shift, X, Y);
  if (!Live.Alive()) return;
  TbsSkinControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinCustomSlider::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  TbsJumpMode Mode = jmNone;
  if (!Shift.Contains(forms::ssShift) && !Shift.Contains(forms::ssCtrl) && !Shift.Contains(forms::ssAlt)) {
    // These are Windows virtual key codes. The arrow pair across the slider's axis gives jmNone
    // and passes on to the base class.
    switch (Key) {
      case 36: Mode = jmHome; break;
      case 35: Mode = jmEnd; break;
      case 37: Mode = Horizontal() ? jmPrior : jmNone; break;
      case 39: Mode = Horizontal() ? jmNext : jmNone; break;
      case 38: Mode = Horizontal() ? jmNone : jmNext; break;
      case 40: Mode = Horizontal() ? jmNone : jmPrior; break;
    }
  }
  if (Mode != jmNone && CanModify() && !ReadOnly) {
    // Marks the key as used before any handler runs. Changed follows even when the value was
    // already at its limit and StepValue did nothing.
    Key = 0;
    auto Live = Liveness();
    StepValue(Mode);
    if (!Live.Alive()) return;
    Changed();
    if (!Live.Alive()) return;
  }
  TbsSkinControl::KeyDown(Key, Shift);
}

// The paint goes to a memory bitmap first and reaches the window in one copy.
void TbsSkinCustomSlider::PaintBuffered(TMessage& M) {
  // WM_PAINT may bring a device context to draw into; BeginPaint and EndPaint are then left out,
  // as they belong to a real window paint.
  const gdi::HDC Given = reinterpret_cast<gdi::HDC>(M.WParam);
  win::PAINTSTRUCT PS{};
  const gdi::HDC DC = Given ? Given : win::BeginPaint(Handle(), &PS);
  // A destructor does the closing work so that the early return for an empty client area also
  // pairs BeginPaint with EndPaint.
  struct TEndPaint {
    TbsSkinCustomSlider* S;
    bool Own;
    win::PAINTSTRUCT* PS;
    ~TEndPaint() {
      S->FPaintBuffered = false;
      if (Own) win::EndPaint(S->Handle(), PS);
    }
  } End{this, !Given, &PS};
  const int W = ClientWidth(), H = ClientHeight();
  if (W <= 0 || H <= 0) return;
  TBitmap Mem(W, H);
  const gdi::HDC MemDC = Mem.Canvas()->Handle();
  Perform(win::WM_ERASEBKGND, reinterpret_cast<win::WPARAM>(MemDC), 0);
  // While this is set, a WM_PAINT coming through Dispatch goes on to the base class instead of
  // opening another buffer.
  FPaintBuffered = true;
  TMessage P{win::WM_PAINT, reinterpret_cast<win::WPARAM>(MemDC), 0, 0};
  TbsSkinControl::Dispatch(P);
  gdi::BitBlt(DC, 0, 0, W, H, MemDC, 0, 0, gdi::SRCCOPY);
}

void TbsSkinCustomSlider::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_PAINT:
      if (FPaintBuffered) break;
      PaintBuffered(M);
      return;
    case win::WM_SIZE:
      TbsSkinControl::Dispatch(M);
      // The ruler's length follows the control's size, so it is rebuilt here.
      if (!ComponentState().Contains(rtl::csReading)) CalcLayout();
      return;
    case win::WM_MOVE:
      TbsSkinControl::Dispatch(M);
      // The parent's background behind the slider differs at the new position.
      if (FTransparent) Invalidate();
      return;
    case win::WM_TIMER:
      if (M.WParam == kTrackTimer) {
        // A tick still queued after the release is swallowed without a step.
        if (FTracking) RulerTrackStep();
        return;
      }
      break;
    case win::WM_GETDLGCODE:
      // Without this answer a dialog would use the arrow keys to move the focus.
      M.Result = win::DLGC_WANTARROWS;
      return;
    case forms::CM_ENABLEDCHANGED:
      TbsSkinControl::Dispatch(M);
      InvalidateThumb();
      return;
    case forms::CM_FOCUSCHANGED: {
      // LParam names the control that now has the focus, so the same message tells of gaining and
      // of losing it.
      const bool Now = reinterpret_cast<TControl*>(M.LParam) == this;
      if (Now != FFocused) {
        FFocused = Now;
        if (FOptions.Contains(soShowFocus)) Invalidate();
      }
      break;
    }
  }
  TbsSkinControl::Dispatch(M);
}

// ------------------------------------------------------------------ painting
void TbsSkinCustomSlider::DefaultDrawPoints(int PointsStep, int PointsHeight, int ExtremePointsHeight) {
  DrawTicks(Canvas(), PointsStep, PointsHeight, ExtremePointsHeight);
}

void TbsSkinCustomSlider::DrawTicks(gdi::TCanvas* C, int Step, int NormalLength, int EndLength) {
  const int L = ThumbTravel(), Span = FMaxValue - FMinValue;
  if (Step <= 0 || Span <= 0) return;
  C->Pen()->SetColor(Skinned() ? PointsColor : gdi::clWindowText);
  // Thin the ticks until they stand at least 4 pixels apart.
  int h = 1, Count = 1;
  for (;; ++h) {
    // h multiplies the step until the ticks have room. With a travel of 129, a range of 0 to 100
    // and a Step of 1, h of 1, 2 and 3 gives spacings of 1, 2 and 3 pixels; h of 4 gives 26 ticks
    // 5 pixels apart. The test of h against Span ends the search on very short sliders.
    Count = RoundHalfEven(double(Span) / (double(Step) * h)) + 1;
    const int Spacing = Count <= 1 ? L : L / (Count - 1);
    if (Spacing >= 4 || Spacing >= L || h > Span) break;
  }
  const TPoint T = ThumbStateSize(Horizontal());
  for (int i = 0; i < Count; ++i) {
    // The last tick is put on the maximum even when the steps miss it: 0 to 25 by 10 gives 0, 10
    // and 25.
    const int V = i == Count - 1 ? FMaxValue : std::min(FMinValue + Step * h * i, FMaxValue);
    const int Len = V == FMinValue || V == FMaxValue ? EndLength : NormalLength;
    // Ticks use the unsnapped offset plus half a thumb, so they line up with the thumb's centre.
    const int O = OffsetFromValue(V);
    if (Horizontal()) {
      C->MoveTo(O + T.X / 2, FPointsRect.Top);
      C->LineTo(O + T.X / 2, FPointsRect.Top + Len);
    } else {
      C->MoveTo(FPointsRect.Left, O + T.Y / 2);
      C->LineTo(FPointsRect.Left + Len, O + T.Y / 2);
    }
  }
}

void TbsSkinCustomSlider::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  gdi::TCanvas* C = Canvas();
  const bool Copy = ControlState().Contains(forms::csPaintCopy);
  TPoint ThumbAt{FThumbRect.Left, FThumbRect.Top};
  if (Copy) {
    // A paint copy shows the value from SliderValue, which a subclass may override, so the thumb
    // position is worked out for this paint only and FThumbRect stays untouched.
    const int O = SnapThumbOffset(OffsetFromValue(SliderValue()));
    if (Horizontal())
      ThumbAt.X = O;
    else
      ThumbAt.Y = O;
  }
  if (FTransparent) {
    TBitmap B(Width(), Height());
    PaintParentBackground(this, B.Canvas());
    C->Draw(0, 0, &B);
  } else {
    C->Brush()->SetStyle(gdi::bsSolid);
    C->Brush()->SetColor(Skinned() ? BGColor : Color());
    C->FillRect(ClientRect());
  }
  if (FRuler->Width() > 0 && FRuler->Height() > 0) {
    // soRulerOpaque counts for the plain picture only; a skinned ruler is drawn transparent in any
    // case.
    FRuler->SetTransparent(!(FOptions.Contains(soRulerOpaque) && !Skinned()));
    C->Draw(FRulerOrg.X, FRulerOrg.Y, FRuler.get());
  }
  if (FOptions.Contains(soShowFocus) && FFocused && !Designing()) {
    if (Skinned()) C->Font()->SetColor(FSD->SkinColors().cBtnText);
    const TRect R = GetSliderRect();
    DrawDotFocusRect(C, {R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2});
  }
  if (FOptions.Contains(soShowPoints)) {
    if (OnDrawPoints)
      OnDrawPoints(this);
    else
      DrawTicks(C, FIncrement, 3, 5);
  }
  // Pressed and disabled share the second state.
  const bool Second = (Copy && !Enabled()) || FThumbDown || !Enabled();
  if (SkinThumb()) {
    if (!Picture) return;
    const TRect& S = Horizontal() ? HThumbRect : VThumbRect;
    const int W = RectWidth(S) / 2;
    const TRect Src{S.Left + (Second ? W : 0), S.Top, S.Left + (Second ? 2 * W : W), S.Bottom};
    TBitmap T(W, RectHeight(S));
    T.Canvas()->CopyRect({0, 0, T.Width(), T.Height()}, Picture->Canvas(), Src);
    T.SetTransparent(true);
    C->Draw(ThumbAt.X, ThumbAt.Y, &T);
    return;
  }
  TBitmap* I = FImages[Horizontal() ? siHThumb : siVThumb].get();
  const int W = I->Width() / FNumThumbStates;
  // With a single state the same picture serves for all conditions.
  const int From = FNumThumbStates == 2 && Second ? W : 0;
  TBitmap T(W, I->Height());
  T.Canvas()->CopyRect({0, 0, W, I->Height()}, I->Canvas(), {From, 0, From + W, I->Height()});
  T.SetTransparent(!FOptions.Contains(soThumbOpaque));
  // The transparent colour is taken from the whole image, since a cut-out second state can have
  // another colour in its corner, as the default vertical thumb has its outline there.
  if (T.Transparent()) T.SetTransparentColor(I->TransparentColor());
  C->Draw(ThumbAt.X, ThumbAt.Y, &T);
}

}  // namespace skin
