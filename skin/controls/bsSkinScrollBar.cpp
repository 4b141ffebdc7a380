/*
 * Lays out, draws and drives a scroll bar made of three parts: Buttons[0] is the thumb, Buttons[1]
 * the arrow that raises the position and Buttons[2] the one that lowers it. CalcRects turns range,
 * page and position into rectangles, and painting and mouse presses run it first because the
 * setters only store values and repaint. Mouse, wheel, keys and one repeat timer all end in
 * SetPosition, which clamps, repaints and raises OnChange. Dragging goes the other way through
 * CalcPosition, using the offsets CalcRects left behind. Handlers may free the control, so a
 * liveness token is checked before members are touched again.
 */
#include "skin/controls/bsSkinScrollBar.h"

#include <cmath>
#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "platform/rtl/SysUtils.h"

namespace skin {

namespace {

constexpr int kPlainArrow = 16;     // plain arrow length
constexpr int kPlainMinThumb = 16;  // plain thumb length (and minimum)
// Milliseconds. The first tick only switches the timer to the short delay, so a held arrow steps
// at 0, then at about 550, 600, 650 and so on.
constexpr unsigned kFirstDelay = 500, kRepeatDelay = 50;
constexpr TColor kHotFace = 0x00D2BDB6, kDownFace = 0x00B59385;

int RoundInt(double V) { return int(rtl::Round(V)); }

TRect Moved(TRect R, int dx, int dy) { return {R.Left + dx, R.Top + dy, R.Right + dx, R.Bottom + dy}; }

}  // namespace

// Returns whether the message should be handled further. A click on an unfocused control first
// takes the focus, and is dropped if the focus was refused. SetFocus sends messages before it
// returns, so a CN_COMMAND arriving during that call is swallowed through ClicksDisabled. At
// design time clicks pass untouched.
bool PassFocusingClick(forms::TWinControl* C, TMessage& M, bool& ClicksDisabled) {
  switch (M.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      if (!C->ComponentState().Contains(rtl::csDesigning) && !C->Focused()) {
        ClicksDisabled = true;
        win::SetFocus(C->Handle());
        ClicksDisabled = false;
        return C->Focused();
      }
      return true;
    case forms::CN_COMMAND:
      return !ClicksDisabled;
  }
  return true;
}

// The bar starts horizontal and outside the tab order; SetCanFocused is what puts it in.
TbsSkinScrollBar::TbsSkinScrollBar(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  SetBounds(Left(), Top(), 200, 19);
  FDefaultHeight = 19;
  FSkinDataName = u"hscrollbar";
  SetTabStop(false);
}

// ------------------------------------------------------------------ properties
int TbsSkinScrollBar::ClampPosition(int Value) const {
  // With a page the position is the first visible unit, so it ends one page before the maximum:
  // range 0 to 99 with page 10 gives 90, showing 90 to 99. Without a page it may reach FMax
  // itself.
  const int Upper = FPageSize != 0 ? FMax - FPageSize + 1 : FMax;
  if (Value < FMin) return FMin;
  if (Value > Upper) return Upper;
  return Value;
}

// Skin name, size and default thickness follow the new direction only at design time. While
// loading or at run time only the kind changes, so values that were set explicitly are kept.
void TbsSkinScrollBar::SetKind(TScrollBarKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  if (Designing() && !Loading()) {
    SetSkinDataName(Value == sbVertical ? u"vscrollbar" : u"hscrollbar");
    // Width and height are swapped only if the shape contradicts the new direction: 200 by 19
    // becomes 19 by 200, but a bar that is already tall stays as it is.
    if ((Value == sbVertical && Width() > Height()) || (Value == sbHorizontal && Height() > Width()))
      SetBounds(Left(), Top(), Height(), Width());
    if (Value == sbVertical) {
      // The default thickness moves to the other axis and the old axis is cleared: a default
      // height of 19 becomes a default width of 19 and height 0.
      FDefaultWidth = FDefaultHeight;
      FDefaultHeight = 0;
    } else {
      FDefaultHeight = FDefaultWidth;
      FDefaultWidth = 0;
    }
  }
  Repaint();
}

// Raising the minimum can push the position up with it. OnChange is not raised for that, nor in
// SetMax, SetPageSize or SetRange.
void TbsSkinScrollBar::SetMin(int Value) {
  FMin = Value;
  if (FPosition < FMin) FPosition = FMin;
  Repaint();
}

void TbsSkinScrollBar::SetMax(int Value) {
  FMax = Value;
  // Pulls the position back to the last full page. With minimum 0, page 10 and position 95, a new
  // maximum of 49 gives 49 < 105, so the position becomes 40 and shows 40 to 49.
  if (FPageSize != 0 && Value - FMin < FPageSize + FPosition) {
    FPosition = Value - FMin - FPageSize + 1;
    if (FPosition < FMin) FPosition = FMin;
  } else if (FPageSize == 0 && Value < FPosition) {
    FPosition = Value;
  }
  // With a minimum other than 0 the rule above can leave the position past
  // the last page: keep it in the range.
  FPosition = ClampPosition(FPosition);
  Repaint();
}

void TbsSkinScrollBar::SetPageSize(int Value) {
  // A page is accepted only if it fits from the current position on. In 0 to 99 at position 90,
  // page 10 passes (100 >= 100) while 11 is ignored and the old page stays; so set range and
  // position first.
  if (FMax - FMin + 1 >= Value + FPosition) {
    FPageSize = Value;
    FPosition = ClampPosition(FPosition);
  }
  Repaint();
}

void TbsSkinScrollBar::SetPosition(int Value) {
  // Clamping comes before the comparison, so stepping on at either end changes nothing and raises
  // no OnChange.
  Value = ClampPosition(Value);
  if (Value == FPosition) return;
  FPosition = Value;
  // The token is taken before Repaint because painting happens at once and the control may be gone
  // when it returns.
  auto Live = Liveness();
  Repaint();
  if (Live.Alive() && OnChange) OnChange(this);
}

// Moves the thumb without raising OnChange, so an owner can mirror its own scrolling without being
// called back.
void TbsSkinScrollBar::SimplySetPosition(int AValue) {
  AValue = ClampPosition(AValue);
  if (AValue == FPosition) return;
  FPosition = AValue;
  Repaint();
}

// All limits are stored before the position is clamped once. Calling the single setters in turn
// would clamp it against a mix of old and new limits.
void TbsSkinScrollBar::SetRange(int AMin, int AMax, int APosition, int APageSize) {
  FPageSize = APageSize;
  FMin = AMin;
  FMax = AMax;
  FPosition = ClampPosition(APosition);
  Repaint();
}

void TbsSkinScrollBar::SetSmallChange(int Value) {
  FSmallChange = Value;
  Repaint();
}

void TbsSkinScrollBar::SetLargeChange(int Value) {
  FLargeChange = Value;
  Repaint();
}

void TbsSkinScrollBar::SetBoth(bool Value) {
  if (FBoth == Value) return;
  FBoth = Value;
  if (!Designing()) {
    // At run time the bar switches to the other skin name and remembers the present one, so
    // turning Both off can restore it. At design time the name is left alone.
    if (Value) {
      FNormalSkinDataName = FSkinDataName;
      FSkinDataName = BothSkinDataName;
    } else if (!FNormalSkinDataName.empty()) {
      FSkinDataName = FNormalSkinDataName;
    }
  }
  // The name may have changed, so the description is looked up again before FIndex decides between
  // a plain repaint and a full adaptation to the skin.
  GetSkinData();
  if (FIndex == -1)
    Repaint();
  else
    ChangeSkinData();
}

void TbsSkinScrollBar::SetBothMarkerWidth(int Value) {
  if (Value < 0) return;
  FBothMarkerWidth = Value;
  // Only the plain horizontal layout reserves this width, so a skinned bar needs no repaint.
  if (FIndex == -1) Repaint();
}

void TbsSkinScrollBar::SetCanFocused(bool Value) {
  FCanFocused = Value;
  SetTabStop(Value);
}

// While this is true the thumb wears its pressed look, in plain and skinned drawing alike; that is
// how the bar shows focus.
bool TbsSkinScrollBar::HasKeyboardFocus() { return FCanFocused && HandleAllocated() && Focused(); }

// ------------------------------------------------------------------ skin
void TbsSkinScrollBar::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // The cast fails if the index leads to a description of another kind; the fields then keep their
  // previous values.
  auto* D = dynamic_cast<TbsDataSkinScrollBarControl*>(SkinDescriptionAt(FSD, FIndex));
  if (FIndex == -1 || !D) return;
  TrackArea = D->TrackArea;
  UpButtonRect = D->UpButtonRect;
  ActiveUpButtonRect = D->ActiveUpButtonRect;
  // Missing pictures fall back step by step: pressed to hot, and for thumb and glyph hot to
  // normal. The hot rectangle must be settled first because the pressed one may copy it.
  DownUpButtonRect = IsEmptyRect(D->DownUpButtonRect) ? ActiveUpButtonRect : D->DownUpButtonRect;
  DownButtonRect = D->DownButtonRect;
  ActiveDownButtonRect = D->ActiveDownButtonRect;
  DownDownButtonRect = IsEmptyRect(D->DownDownButtonRect) ? ActiveDownButtonRect : D->DownDownButtonRect;
  ThumbRect = D->ThumbRect;
  ActiveThumbRect = IsEmptyRect(D->ActiveThumbRect) ? ThumbRect : D->ActiveThumbRect;
  DownThumbRect = IsEmptyRect(D->DownThumbRect) ? ActiveThumbRect : D->DownThumbRect;
  ThumbOffset1 = D->ThumbOffset1;
  ThumbOffset2 = D->ThumbOffset2;
  ThumbTransparent = D->ThumbTransparent;
  ThumbTransparentColor = D->ThumbTransparentColor;
  GlyphRect = D->GlyphRect;
  ActiveGlyphRect = IsEmptyRect(D->ActiveGlyphRect) ? GlyphRect : D->ActiveGlyphRect;
  DownGlyphRect = IsEmptyRect(D->DownGlyphRect) ? ActiveGlyphRect : D->DownGlyphRect;
  GlyphTransparent = D->GlyphTransparent;
  GlyphTransparentColor = D->GlyphTransparentColor;
  ThumbStretchEffect = D->ThumbStretchEffect;
  ThumbMinSize = D->ThumbMinSize;
  ThumbMinPageSize = D->ThumbMinPageSize;
}

void TbsSkinScrollBar::AdjustSkinSize(int& W, int& H) {
  TbsSkinCustomControl::AdjustSkinSize(W, H);
  CalcRects();
}

// ------------------------------------------------------------------ layout
void TbsSkinScrollBar::CalcRects() {
  // Works in three stages: arrows and track, thumb length, then thumb place. Offset1 and Offset2
  // are the outermost thumb centres and BOffset the present distance from Offset1; dragging relies
  // on all three.
  const bool V = Vertical();
  const bool Skinned = FIndex != -1;
  TRect Track;
  int ThumbLen, ThumbBreadth = 0, MinLen;
  if (!Skinned) {
    if (!V) {
      // With Both set, the marker's width is kept free at the right end of a plain horizontal bar.
      const int W = FBoth ? Width() - FBothMarkerWidth : Width();
      // One pixel is left around the parts. A bar 200 wide has its lowering arrow at 1 to 17, its
      // raising arrow at 183 to 199 and a track of 166 pixels between them.
      Buttons[2].R = {1, 1, 1 + kPlainArrow, Height() - 1};
      Buttons[1].R = {W - 1 - kPlainArrow, 1, W - 1, Height() - 1};
      Track = {1 + kPlainArrow, 1, W - 1 - kPlainArrow, Height() - 1};
    } else {
      Buttons[2].R = {1, 1, Width() - 1, 1 + kPlainArrow};
      Buttons[1].R = {1, Height() - 1 - kPlainArrow, Width() - 1, Height() - 1};
      Track = {1, 1 + kPlainArrow, Width() - 1, Height() - 1 - kPlainArrow};
    }
    MinLen = kPlainMinThumb;
    ThumbLen = kPlainMinThumb;
  } else {
    TRect Up = UpButtonRect, Dn = DownButtonRect;
    if (!V) {
      // d is how much longer the bar is than its skin picture. The track's far edge moves by d,
      // and so does an arrow at or past the far corner point; arrows before it stay, so a skin may
      // place both at one end.
      const int d = Width() - RectWidth(SkinRect);
      Track = {TrackArea.Left, TrackArea.Top, TrackArea.Right + d, TrackArea.Bottom};
      if (Up.Left >= RTPt.X) Up = Moved(Up, d, 0);
      if (Dn.Left >= RTPt.X) Dn = Moved(Dn, d, 0);
    } else {
      const int d = Height() - RectHeight(SkinRect);
      Track = {TrackArea.Left, TrackArea.Top, TrackArea.Right, TrackArea.Bottom + d};
      if (Up.Top >= LBPt.Y) Up = Moved(Up, 0, d);
      if (Dn.Top >= LBPt.Y) Dn = Moved(Dn, 0, d);
    }
    Buttons[1].R = Up;
    Buttons[2].R = Dn;
    int SkinLen = V ? RectHeight(ThumbRect) : RectWidth(ThumbRect);
    ThumbBreadth = V ? RectWidth(ThumbRect) : RectHeight(ThumbRect);
    // ThumbMinSize replaces the picture's length as the minimum. ThumbMinPageSize counts only
    // without a page, since a page recomputes the length below.
    if (ThumbMinSize != 0) SkinLen = ThumbMinSize;
    MinLen = SkinLen;
    ThumbLen = ThumbMinPageSize != 0 ? ThumbMinPageSize : SkinLen;
  }
  NewTrackArea = Track;
  const int TStart = V ? Track.Top : Track.Left, TEnd = V ? Track.Bottom : Track.Right;
  if (FPageSize != 0) {
    // The range includes both ends, hence the + 1. On a 166-pixel plain track with range 0 to 99,
    // page 10 gives 16.6, rounded to 17; page 5 gives 8, which is raised to the minimum of 16.
    const int Span = FMax - FMin + 1;
    const double Ratio = Span == 0 ? 0.0 : double(FPageSize) / double(Span);
    ThumbLen = RoundInt((TEnd - TStart) * Ratio);
    if (ThumbLen < MinLen) ThumbLen = MinLen;
  }
  double A;
  if (FPageSize == 0) {
    A = FMax == FMin ? 0.0 : double(FPosition - FMin) / double(FMax - FMin);
  } else {
    // Den is the number of steps the position can take. If the page leaves none, the division is
    // avoided and a fixed fraction is used: 0 for vertical, 1 for horizontal.
    const int Den = FMax - FPageSize + 1 - FMin;
    A = Den > 0 ? double(FPosition - FMin) / double(Den) : (V ? 0.0 : 1.0);
  }
  // Continuing with length 17 and position 45: h is 8, the centres run from 25 to 175, A is 45/90
  // and BOffset 75, so the centre is 100 and the thumb spans 92 to 108. Halving makes an odd
  // length one pixel shorter.
  const int h = ThumbLen / 2;
  Offset1 = TStart + h;
  Offset2 = TEnd - h;
  BOffset = RoundInt((Offset2 - Offset1) * A);
  const int c = Offset1 + BOffset;
  int A0, A1;  // across the bar
  if (!Skinned) {
    A0 = V ? Track.Left : Track.Top;
    A1 = V ? Track.Right : Track.Bottom;
  } else {
    const int TrackA0 = V ? Track.Left : Track.Top;
    const int TrackBreadth = V ? RectWidth(Track) : RectHeight(Track);
    // A skinned thumb keeps its picture's breadth and is centred across the track; a plain one
    // fills the track.
    A0 = TrackA0 + TrackBreadth / 2 - ThumbBreadth / 2;
    A1 = A0 + ThumbBreadth;
  }
  Buttons[0].R = V ? TRect{A0, c - h, A1, c + h} : TRect{c - h, A0, c + h, A1};
}

// The inverse of the placement in CalcRects. With a page, D is the mouse travel since the press
// and OldBOffset is added here; without one the caller has already added it, so it must not be
// added twice.
int TbsSkinScrollBar::CalcPosition(int D) {
  const TRect& T = NewTrackArea;
  const int TStart = Vertical() ? T.Top : T.Left, TEnd = Vertical() ? T.Bottom : T.Right;
  auto Fraction = [&](double Num) {
    const int Span = Offset2 - Offset1;
    // A thumb that leaves no room to travel gives fraction 0, which avoids a division by zero and
    // yields FMin.
    if (Span <= 0) return 0.0;
    const double F = Num / Span;
    return F < 0 ? 0.0 : F > 1 ? 1.0 : F;
  };
  if (FPageSize != 0) {
    const TRect& Th = Buttons[0].R;
    const int L = Vertical() ? RectHeight(Th) : RectWidth(Th);
    Offset1 = TStart + L / 2;
    Offset2 = TEnd - L / 2;
    // With centres 25 and 175, OldBOffset 75 and a drag of 30 pixels, the fraction is 105/150 =
    // 0.7; over 90 steps that is position 63.
    return FMin + RoundInt((FMax - FMin - FPageSize + 1) * Fraction(D + OldBOffset));
  }
  return FMin + RoundInt((FMax - FMin) * Fraction(D));
}

// ------------------------------------------------------------------ looks
void TbsSkinScrollBar::DrawPlainPart(gdi::TCanvas* C, int I) {
  const TPartState& P = Buttons[I];
  TRect R = P.R;
  if (IsEmptyRect(R)) return;
  TColor Frame, Face;
  // An arrow looks pressed only while the cursor is on it, but the thumb stays pressed for the
  // whole drag, wherever the cursor goes.
  if ((P.Down && P.MouseIn) || (I == 0 && (P.Down || HasKeyboardFocus()))) {
    Frame = gdi::clNavy;
    Face = kDownFace;
  } else if (P.MouseIn) {
    Frame = gdi::clNavy;
    Face = kHotFace;
  } else {
    Frame = gdi::clBtnShadow;
    Face = gdi::clBtnFace;
  }
  C->Brush()->SetColor(Frame);
  C->FrameRect(R);
  C->Brush()->SetColor(Face);
  C->FillRect({R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1});
  if (I == 1) DrawArrow(C, R, gdi::clBlack, Vertical() ? 4 : 2);
  if (I == 2) DrawArrow(C, R, gdi::clBlack, Vertical() ? 3 : 1);
}

void TbsSkinScrollBar::CreateControlDefaultImage(TBitmap* B) {
  CalcRects();
  gdi::TCanvas* C = B->Canvas();
  C->Brush()->SetColor(gdi::clBtnFace);
  C->FillRect({0, 0, Width(), Height()});
  // A disabled bar shows its arrows but no thumb.
  if (Enabled()) DrawPlainPart(C, 0);
  DrawPlainPart(C, 1);
  DrawPlainPart(C, 2);
}

// Draws only the hot and pressed looks. An idle arrow draws nothing and leaves what the base image
// already shows there.
void TbsSkinScrollBar::DrawSkinArrow(gdi::TCanvas* C, int I, const TRect& Active, const TRect& Down) {
  const TPartState& P = Buttons[I];
  TRect Src;
  if (P.Down && P.MouseIn)
    Src = Down;
  else if (P.MouseIn)
    Src = Active;
  else
    return;
  if (IsEmptyRect(Src) || IsEmptyRect(P.R)) return;
  C->CopyRect(P.R, Picture->Canvas(), Src);
}

void TbsSkinScrollBar::DrawSkinThumb(gdi::TCanvas* C) {
  const TPartState& P = Buttons[0];
  const TRect R = P.R;
  if (IsEmptyRect(R)) return;
  const bool Pressed = P.Down || HasKeyboardFocus();
  const TRect Src = Pressed ? DownThumbRect : P.MouseIn ? ActiveThumbRect : ThumbRect;
  if (IsEmptyRect(Src)) return;
  TBitmap T(RectWidth(R), RectHeight(R));
  // A thumb of variable length is composed from the picture, with the two offsets marking its
  // ends; a fixed one is copied pixel for pixel.
  if (FPageSize != 0 || ThumbMinPageSize != 0) {
    TBitmap S;
    if (Vertical())
      ComposeVertSkinImage(ThumbOffset1, ThumbOffset2, &S, Picture, Src, T.Width(), T.Height(), ThumbStretchEffect);
    else
      ComposeHorzSkinImage(ThumbOffset1, ThumbOffset2, &S, Picture, Src, T.Width(), T.Height(), ThumbStretchEffect);
    if (!S.Empty()) T.Canvas()->Draw(0, 0, &S);
  } else {
    T.Canvas()->CopyRect({0, 0, RectWidth(Src), RectHeight(Src)}, Picture->Canvas(), Src);
  }
  const TRect G = Pressed ? DownGlyphRect : P.MouseIn ? ActiveGlyphRect : GlyphRect;
  // The glyph is drawn only if it is strictly shorter than the thumb along the bar, so a small
  // thumb goes without.
  const bool Shorter = Vertical() ? RectHeight(G) < T.Height() : RectWidth(G) < T.Width();
  if (!IsEmptyRect(G) && Shorter) {
    const int GL = T.Width() / 2 - RectWidth(G) / 2, GT = T.Height() / 2 - RectHeight(G) / 2;
    const TRect Dst{GL, GT, GL + RectWidth(G), GT + RectHeight(G)};
    if (GlyphTransparent) {
      TBitmap GB(RectWidth(G), RectHeight(G));
      GB.Canvas()->CopyRect({0, 0, GB.Width(), GB.Height()}, Picture->Canvas(), G);
      // Fixed mode makes the bitmap use the colour given here rather than one picked from its own
      // pixels.
      GB.SetTransparentMode(gdi::tmFixed);
      GB.SetTransparentColor(GlyphTransparentColor);
      GB.SetTransparent(true);
      T.Canvas()->Draw(GL, GT, &GB);
    } else {
      T.Canvas()->CopyRect(Dst, Picture->Canvas(), G);
    }
  }
  // Set after the glyph is drawn, so glyph pixels of this colour become see-through too.
  if (ThumbTransparent) {
    T.SetTransparentMode(gdi::tmFixed);
    T.SetTransparentColor(ThumbTransparentColor);
    T.SetTransparent(true);
  }
  C->Draw(R.Left, R.Top, &T);
}

void TbsSkinScrollBar::CreateControlSkinImage(TBitmap* B) {
  TbsSkinCustomControl::CreateControlSkinImage(B);
  CalcRects();
  // Without a picture there is nothing to copy from, so the base image stands as it is.
  if (!Picture) return;
  gdi::TCanvas* C = B->Canvas();
  DrawSkinArrow(C, 1, ActiveUpButtonRect, DownUpButtonRect);
  DrawSkinArrow(C, 2, ActiveDownButtonRect, DownDownButtonRect);
  if (Enabled()) DrawSkinThumb(C);
}

// ------------------------------------------------------------------ hover and press
void TbsSkinScrollBar::TestActive(int X, int Y) {
  // The thumb is tested first and wins where parts overlap. While a part is held, the others count
  // as empty space, so dragging off a pressed arrow does not light up the thumb.
  int I = -1;
  for (int k = 0; k < 3; ++k)
    if (Buttons[k].R.Contains(TPoint{X, Y})) {
      I = k;
      break;
    }
  if (CaptureButton != -1 && I != CaptureButton) I = -1;
  if (I == ActiveButton) return;
  OldActiveButton = ActiveButton;
  ActiveButton = I;
  if (OldActiveButton != -1) ButtonLeave(OldActiveButton);
  if (ActiveButton != -1) ButtonEnter(ActiveButton);
}

void TbsSkinScrollBar::ButtonEnter(int I) {
  Buttons[I].MouseIn = true;
  Repaint();
  // Coming back onto an arrow that is still held resumes its repeating at the fast rate.
  if (I != 0 && Buttons[I].Down) StartRepeatTimer();
}

void TbsSkinScrollBar::ButtonLeave(int I) {
  Buttons[I].MouseIn = false;
  Repaint();
  // Pauses the repeat without StopTimer, because TimerMode must survive for ButtonEnter to resume
  // in the same direction.
  if (I != 0 && Buttons[I].Down && FTimerOn) {
    win::KillTimer(Handle(), kRepeatTimer);
    FTimerOn = false;
  }
}

// Up means towards the maximum. A click handler replaces the built-in step, so the position then
// moves only if the handler moves it.
void TbsSkinScrollBar::StepUp() {
  if (OnUpButtonClick)
    OnUpButtonClick(this);
  else
    SetPosition(FPosition + FSmallChange);
}

void TbsSkinScrollBar::StepDown() {
  if (OnDownButtonClick)
    OnDownButtonClick(this);
  else
    SetPosition(FPosition - FSmallChange);
}

void TbsSkinScrollBar::ButtonDown(int I, int X, int Y) {
  Buttons[I].Down = true;
  Repaint();
  auto Live = Liveness();
  if (I == 1) {
    // The first step happens at once, before any timer exists. Its handler may free the bar, so
    // the timer is started only after the check. Mode 2 repeats StepUp and mode 1 StepDown.
    StepUp();
    if (!Live.Alive()) return;
    TimerMode = 2;
    StartTimer(kFirstDelay);
  } else if (I == 2) {
    StepDown();
    if (!Live.Alive()) return;
    TimerMode = 1;
    StartTimer(kFirstDelay);
  } else {
    // The drag is measured from this point, so the thumb does not jump to centre itself under the
    // cursor. BOffset is fresh because MouseDown has just run CalcRects.
    OMPos = Vertical() ? Y : X;
    OldBOffset = BOffset;
    FDown = true;
    Repaint();
  }
}

void TbsSkinScrollBar::ButtonUp(int I) {
  Buttons[I].Down = false;
  // A part released with the cursor elsewhere must not keep its hot look.
  if (ActiveButton != I) Buttons[I].MouseIn = false;
  Repaint();
  if (I == 0)
    FDown = false;
  else
    StopTimer();
}

// Without a window handle no timer can be set and nothing repeats. The single timer id serves
// arrows and paging, so a running one is ended first.
void TbsSkinScrollBar::StartTimer(unsigned Ms) {
  if (!HandleAllocated()) return;
  if (FTimerOn) win::KillTimer(Handle(), kRepeatTimer);
  win::SetTimer(Handle(), kRepeatTimer, Ms, nullptr);
  FTimerOn = true;
}

void TbsSkinScrollBar::StartRepeatTimer() { StartTimer(kRepeatDelay); }

void TbsSkinScrollBar::StopTimer() {
  if (FTimerOn && HandleAllocated()) win::KillTimer(Handle(), kRepeatTimer);
  FTimerOn = false;
  // Clearing the mode ends the repeat for good, unlike the pause in ButtonLeave.
  TimerMode = 0;
}

// A cursor on the thumb is neither before nor beyond it, which is what ends repeated paging once
// the thumb arrives there.
bool TbsSkinScrollBar::BeforeThumb(int X, int Y) const {
  return Vertical() ? Y < Buttons[0].R.Top : X < Buttons[0].R.Left;
}

bool TbsSkinScrollBar::BeyondThumb(int X, int Y) const {
  return Vertical() ? Y > Buttons[0].R.Bottom : X > Buttons[0].R.Right;
}

void TbsSkinScrollBar::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!Live.Alive() || Button != forms::mbLeft) return;
  MouseD = true;
  MX = X;
  MY = Y;
  // The position may have changed since the last drawing, so the rectangles are refreshed before
  // the hit test.
  CalcRects();
  TimerMode = 0;
  WaitMode = true;
  for (int I = 0; I < 3; ++I)
    if (Buttons[I].R.Contains(TPoint{X, Y})) {
      CaptureButton = I;
      ButtonDown(I, X, Y);
      return;
    }
  if (!NewTrackArea.Contains(TPoint{X, Y})) return;
  // Arrows and thumb were ruled out above, so the press is on bare track: one page now, more from
  // the timer in mode 3 or 4.
  if (BeforeThumb(X, Y)) {
    SetPosition(FPosition - FLargeChange);
    if (!Live.Alive()) return;
    TimerMode = 3;
    StartTimer(kFirstDelay);
    // The page handler comes last, after the timer is running, so no member is touched if it frees
    // the bar.
    if (OnPageUp) OnPageUp(this);
  } else {
    SetPosition(FPosition + FLargeChange);
    if (!Live.Alive()) return;
    TimerMode = 4;
    StartTimer(kFirstDelay);
    if (OnPageDown) OnPageDown(this);
  }
}

void TbsSkinScrollBar::MouseMove(forms::TShiftState Shift, int X, int Y) {
  MX = X;
  MY = Y;
  TestActive(X, Y);
  if (FDown) {
    const int P = Vertical() ? Y : X;
    auto Live = Liveness();
    // Both forms describe the same travel; CalcPosition adds OldBOffset itself when there is a
    // page.
    SetPosition(CalcPosition(FPageSize != 0 ? P - OMPos : P + OldBOffset - OMPos));
    if (!Live.Alive()) return;
  }
  TbsSkinCustomControl::MouseMove(Shift, X, Y);
}

void TbsSkinScrollBar::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
  if (!Live.Alive()) return;
  MouseD = false;
  // Only paging (modes 3 and 4) is stopped here; a held arrow has its timer stopped by ButtonUp.
  if (TimerMode >= 3) StopTimer();
  const int Captured = CaptureButton;
  if (Captured != -1) ButtonUp(Captured);
  CaptureButton = -1;
  // Raised once at the end of a thumb drag, even if the position did not change, and last because
  // the handler may free the bar.
  if (Button == forms::mbLeft && Captured == 0 && OnLastChange) OnLastChange(this);
}

void TbsSkinScrollBar::TimerTick() {
  // The tick that ends the long first delay does no step; it only changes to the short period.
  if (WaitMode) {
    WaitMode = false;
    StartRepeatTimer();
    return;
  }
  switch (TimerMode) {
    case 1: StepDown(); break;
    case 2: StepUp(); break;
    case 3:
      // The thumb moves under a resting cursor, so the hover state is tested again without a mouse
      // message.
      TestActive(MX, MY);
      if (BeforeThumb(MX, MY)) {
        auto Live = Liveness();
        SetPosition(FPosition - FLargeChange);
        if (Live.Alive() && OnPageUp) OnPageUp(this);
      } else {
        StopTimer();
      }
      break;
    case 4:
      TestActive(MX, MY);
      if (BeyondThumb(MX, MY)) {
        auto Live = Liveness();
        SetPosition(FPosition + FLargeChange);
        if (Live.Alive() && OnPageDown) OnPageDown(this);
      } else {
        StopTimer();
      }
      break;
  }
}

void TbsSkinScrollBar::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomControl::KeyDown(Key, Shift);
  if (!Here.Alive()) return;
  if (!FCanFocused) return;
  // Virtual key codes: 37 left, 38 up, 39 right, 40 down. Both pairs work whatever the bar's
  // direction.
  if (Key == 37 || Key == 38)
    SetPosition(FPosition - FSmallChange);
  else if (Key == 39 || Key == 40)
    SetPosition(FPosition + FSmallChange);
}

// ------------------------------------------------------------------ messages
void TbsSkinScrollBar::WndProc(TMessage& M) {
  // The focus filter runs only for a focusable bar; otherwise clicks never move the focus here.
  if (FCanFocused && !PassFocusingClick(this, M, FClicksDisabled)) return;
  TbsSkinCustomControl::WndProc(M);
}

void TbsSkinScrollBar::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_TIMER:
      TbsSkinCustomControl::Dispatch(M);
      if (M.WParam == kRepeatTimer) TimerTick();
      return;
    case forms::CM_MOUSELEAVE:
      TbsSkinCustomControl::Dispatch(M);
      if (Designing()) return;
      // While a part is held the hover state stays, because TestActive still follows the mouse
      // through the capture.
      if (ActiveButton != -1 && CaptureButton == -1 && !FDown) {
        Buttons[ActiveButton].MouseIn = false;
        Repaint();
        ActiveButton = -1;
      }
      // Paging ends when the cursor leaves the bar and does not resume on return; arrow repeats
      // are not touched here.
      if (MouseD && (TimerMode == 3 || TimerMode == 4)) StopTimer();
      return;
    case win::WM_MOUSEWHEEL:
      if (FCanFocused && Focused()) {
        // The wheel delta is the high word, so the low 32 bits taken as signed carry its sign. A
        // turn away from the user lowers the position by one small change per message, whatever
        // the delta's size.
        if (std::int32_t(M.WParam) > 0)
          SetPosition(FPosition - FSmallChange);
        else
          SetPosition(FPosition + FSmallChange);
        M.Result = 1;
        return;
      }
      break;
    case forms::CM_WANTSPECIALKEY:
      // Claims the arrow keys for the bar; otherwise the form would use them to move the focus
      // between controls.
      if (FCanFocused && M.WParam >= 37 && M.WParam <= 40) {
        M.Result = 1;
        return;
      }
      break;
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TbsSkinCustomControl::Dispatch(M);
      // Gaining or losing the focus changes the thumb's look.
      if (FCanFocused) Repaint();
      return;
    case forms::CM_ENABLEDCHANGED:
      TbsSkinCustomControl::Dispatch(M);
      Repaint();
      return;
    case win::WM_ERASEBKGND:
      // Paints the bar into the given device context unless FromWMPaint is set. Result 1 reports
      // the background as erased, so the system does not fill it first and cause flicker.
      if (!FromWMPaint && M.WParam) PaintWindowInto(gdi::HDC(M.WParam));
      M.Result = 1;
      return;
  }
  TbsSkinCustomControl::Dispatch(M);
}

}  // namespace skin
