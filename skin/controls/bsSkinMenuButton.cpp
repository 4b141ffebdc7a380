/*
 * Draws and drives a speed button that opens a menu, either from its whole face or from a separate
 * track part, in several skin layouts and an unskinned one. A left press goes through IsTrackArea;
 * a hit sets FMenuTracked, shows the button down and opens the menu, and that flag then steers
 * mouse handling and painting until the menu reports its end. The popup menu reports it with
 * MSG_SKIN_MENU_CLOSED, the images menu through a callback to CloseTrackMenu. CreateStateImage
 * picks the drawing method by FSkinDataName, while Paint handles the idle transparent look itself.
 * Event handlers may destroy the button, so a liveness guard is checked after them.
 */
#include "platform/forms/Forms.h"
#include "skin/controls/bsSkinButtons.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/controls/bsSkinUpDown.h"

namespace skin {

namespace {
// Thickness in pixels of the track part where the skin description does not supply its rectangle.
// Hit testing and drawing share it, so a press lands on the part that is shown.
constexpr int kStrip = 15;

// Fallback for a state rectangle that the skin leaves empty.
TRect OrRect(const TRect& A, const TRect& B) { return IsEmptyRect(A) ? B : A; }
}  // namespace

TbsSkinMenuSpeedButton::TbsSkinMenuSpeedButton(TComponent* AOwner) : TbsSkinSpeedButton(AOwner) {
  FSkinDataName = u"toolmenubutton";
}

// The new look needs both the flag and this name, because CreateStateImage tests the two together.
// Passing false clears the flag and leaves the name as it is.
void TbsSkinMenuSpeedButton::SetNewStyle(bool Value) {
  FNewStyle = Value;
  if (Value) FSkinDataName = u"resizetoolbutton";
}
void TbsSkinMenuSpeedButton::SetTrackPosition(TbsTrackPosition Value) {
  FTrackPosition = Value;
  Repaint();
}
void TbsSkinMenuSpeedButton::SetSkinImagesMenu(TbsSkinImagesMenu* Value) {
  SetImagesMenu(Value);
  if (Value) Value->FOnInternalChange = [this](TObject*) { Repaint(); };
  Repaint();
}
void TbsSkinMenuSpeedButton::SetSkinPopupMenu(TbsSkinPopupMenu* Value) {
  // The old menu's registration is dropped before the pointer changes. The new registration lets
  // Notification clear FSkinPopupMenu when the menu is destroyed before the button.
  if (FSkinPopupMenu) FSkinPopupMenu->RemoveFreeNotification(this);
  FSkinPopupMenu = Value;
  if (Value) Value->FreeNotification(this);
}
void TbsSkinMenuSpeedButton::SetTrackButtonMode(bool Value) {
  FTrackButtonMode = Value;
  if (FIndex == -1) Repaint();
}

void TbsSkinMenuSpeedButton::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinSpeedButton::Notification(AComponent, Operation);
  if (Operation == rtl::opRemove && AComponent == FSkinPopupMenu) FSkinPopupMenu = nullptr;
}

// True for the skin names whose track part is the fixed kStrip band. With other skinned names the
// track part comes from the description's TrackButtonRect.
bool TbsSkinMenuSpeedButton::StripStyle() const {
  return FSkinDataName == u"resizebutton" || FSkinDataName == u"resizetoolbutton" ||
         FSkinDataName == u"toolbutton" || FSkinDataName == u"bigtoolbutton";
}

// TrackButtonRect is given for the unstretched skin picture, so it moves with the far edge of a
// button that stretches in width (mode 2) or height (mode 3). With a 60 pixel picture on a 100
// pixel button, d is 40 and a track part at 45..60 moves to 85..100.
TRect TbsSkinMenuSpeedButton::GetTrackButtonRect() {
  TRect R = TrackButtonRect;
  if (ResizeMode == 2) {
    const int d = Width() - RectWidth(SkinRect);
    R = {R.Left + d, R.Top, R.Right + d, R.Bottom};
  } else if (ResizeMode == 3) {
    const int d = Height() - RectHeight(SkinRect);
    R = {R.Left, R.Top + d, R.Right, R.Bottom + d};
  }
  return R;
}

// Decides whether a press opens the menu. Without a menu nothing does; without track-button mode
// the whole face does. Otherwise the point must lie in the track part: on an 80 pixel wide button
// with a right-hand strip, that is x from 65 up.
bool TbsSkinMenuSpeedButton::IsTrackArea(int X, int Y) {
  if (!FSkinPopupMenu && !SkinImagesMenu()) return false;
  if (!FTrackButtonMode) return true;
  TRect R;
  // Refreshes FIndex and TrackButtonRect before both are used below.
  GetSkinData();
  if (FIndex != -1 && !StripStyle())
    R = GetTrackButtonRect();
  else if (FNewStyle && FTrackPosition == bstpBottom)
    R = {0, Height() - kStrip, Width(), Height()};
  else
    R = {Width() - kStrip, 0, Width(), Height()};
  return PointInRectInclusive(R, {X, Y});
}

void TbsSkinMenuSpeedButton::GetSkinData() {
  TbsSkinSpeedButton::GetSkinData();
  if (FIndex == -1) return;
  if (auto* D = dynamic_cast<TbsDataSkinMenuButtonControl*>(FSD->CtrlList[FIndex].get()))
    TrackButtonRect = D->TrackButtonRect;
}

void TbsSkinMenuSpeedButton::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  // A left press on the track area skips the inherited handling, so it opens the menu instead of
  // starting an ordinary click. FMenuTracked is set before SetDown so that the repaint already
  // shows the open state.
  if (Button == forms::mbLeft) {
    FMenuTracked = IsTrackArea(X, Y);
    FMouseIn = true;
    if (FMenuTracked) {
      if (!FDown) SetDown(true);
      ShowTrackMenu();
      // ShowTrackMenu can run handlers that free this button, so no member is touched after it.
      return;
    }
  }
  TbsSkinSpeedButton::MouseDown(Button, Shift, X, Y);
}

void TbsSkinMenuSpeedButton::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  // The release that follows the opening press is swallowed; the button stays down until the
  // menu's end resets it.
  if (FMenuTracked) return;
  TbsSkinSpeedButton::MouseUp(Button, Shift, X, Y);
}

// Opens the menu against the button's rectangle in screen coordinates. OnShowTrackMenu runs first,
// so it can still prepare the menu, and it may also free the button or replace the menu, hence the
// checks after it.
void TbsSkinMenuSpeedButton::ShowTrackMenu() {
  const TPoint P = ClientOrigin();
  const TRect R{P.X, P.Y, P.X + Width(), P.Y + Height()};
  auto Live = Liveness();
  if (FSkinPopupMenu) {
    if (OnShowTrackMenu) OnShowTrackMenu(this);
    if (!Live.Alive() || !FSkinPopupMenu) return;
    // Passing this button as the popup control is what brings MSG_SKIN_MENU_CLOSED back to
    // Dispatch.
    FSkinPopupMenu->PopupFromRect2(this, R, false);
    if (!Live.Alive()) return;
  }
  if (TbsSkinImagesMenu* IM = SkinImagesMenu()) {
    if (OnShowTrackMenu) OnShowTrackMenu(this);
    if (!Live.Alive() || SkinImagesMenu() != IM) return;
    // The images menu reports its end through this callback, so it must be set before the menu
    // opens.
    IM->FOnInternalMenuClose = [this](TObject*) { CloseTrackMenu(); };
    IM->PopupFromRect(R);
  }
}

void TbsSkinMenuSpeedButton::CloseTrackMenu() {
  // The flag is cleared before SetDown so that any repaint from there on shows a closed menu.
  // OnHideTrackMenu comes after the state is reset, and the repaint is skipped if the handler
  // freed the button.
  FMenuTracked = false;
  SetDown(false);
  FMouseIn = false;
  const forms::TLiveness Live = Liveness();
  if (OnHideTrackMenu) OnHideTrackMenu(this);
  if (Live.Alive()) Repaint();
}

void TbsSkinMenuSpeedButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case forms::CM_MOUSEENTER:
    case forms::CM_MOUSELEAVE:
      if (Designing()) return;
      // While the menu is open the pointer position is only recorded; the inherited hover handling
      // is bypassed and the open look stays.
      if (FMenuTracked) {
        FMouseIn = M.Msg == forms::CM_MOUSEENTER;
        return;
      }
      break;
    // End of the skin popup menu: the same reset, in the same order, as CloseTrackMenu does for
    // the images menu.
    case MSG_SKIN_MENU_CLOSED:
      FMenuTracked = false;
      SetDown(false);
      FMouseIn = false;
      {
        const forms::TLiveness Live = Liveness();
        if (OnHideTrackMenu) OnHideTrackMenu(this);
        if (Live.Alive()) Repaint();
      }
      return;
  }
  TbsSkinSpeedButton::Dispatch(M);
}

// ---- drawing
TColor TbsSkinMenuSpeedButton::StripCaptionColor(bool Pressed, bool Hot) {
  // The default font's colour applies to an enabled button only; a disabled one takes the skin's
  // disabled colour even when UseSkinFontColor is off.
  if (Enabled() && !UseSkinFontColor) return DefaultFont()->Color();
  if (!Enabled()) return FLook.DisabledFontColor;
  if (Pressed) return FLook.DownFontColor;
  if (!Hot) return FLook.FontColor;
  return FLook.ActiveFontColor;
}

void TbsSkinMenuSpeedButton::DrawMenuMarker(gdi::TCanvas* C, TRect R, bool AActive, bool ADown, bool AFlat) {
  if (!Picture) return;
  const TRect S = ADown ? FLook.MenuMarkerDownRect
                  : AActive ? FLook.MenuMarkerActiveRect
                  : AFlat   ? FLook.MenuMarkerFlatRect
                            : FLook.MenuMarkerRect;
  if (IsEmptyRect(S)) return;
  TBitmap B(RectWidth(S), RectHeight(S));
  B.Canvas()->CopyRect({0, 0, B.Width(), B.Height()}, Picture->Canvas(), S);
  B.SetTransparentColor(FLook.MenuMarkerTransparentColor);
  B.SetTransparent(true);
  C->Draw(R.Left + RectWidth(R) / 2 - B.Width() / 2, R.Top + RectHeight(R) / 2 - B.Height() / 2, &B);
}

// Chooses the arrow in order of preference: the standard arrow if asked for, then the skin's
// marker picture, then a plain drawn arrow.
void TbsSkinMenuSpeedButton::DrawMarker(gdi::TCanvas* C, TRect M, bool Hot, bool DownOrOpen, TColor CaptionColour) {
  if (FDrawStandardArrow)
    DrawArrow(C, M, CaptionColour, FArrowType);
  else if (!IsEmptyRect(FLook.MenuMarkerRect))
    DrawMenuMarker(C, M, Hot, DownOrOpen, false);
  else
    DrawDropDownArrow(C, M, FMenuTracked ? FLook.DownFontColor : CaptionColour);
}

// Builds one face part in B at W by H. Without Resize the picture is simply stretched around
// ClRect. With it the corner points shift by the difference in size: a 40 pixel wide picture at W
// 65 moves its right-hand points by 25 and leaves the left ones. Without a picture B is sized but
// not drawn on.
void TbsSkinMenuSpeedButton::ComposePart(TBitmap* B, TRect Src, int W, int H, bool Resize) {
  B->SetSize(W, H);
  if (!Picture) return;
  if (!Resize) {
    ComposeStretchedSkinImage(B, Picture, Src, ClRect, true);
    return;
  }
  const int dW = W - RectWidth(SkinRect), dH = H - RectHeight(SkinRect);
  ComposeSkinImage(LTPt, RTPt, LBPt, RBPt, ClRect, LTPt, {RTPt.X + dW, RTPt.Y}, {LBPt.X, LBPt.Y + dH},
                   {RBPt.X + dW, RBPt.Y + dH}, {ClRect.Left, ClRect.Top, ClRect.Right + dW, ClRect.Bottom + dH}, B,
                   Picture, Src, W, H, true, LeftStretch, TopStretch, RightStretch, BottomStretch, StretchEffect,
                   StretchType);
}

void TbsSkinMenuSpeedButton::DrawStripStyleImage(TBitmap* B, bool ADown, bool AMouseIn, bool Resize) {
  const bool Hot = AMouseIn, Pressed = Hot && ADown, Open = FMenuTracked;
  // A missing pressed picture falls back to the active one, and a missing active picture to the
  // normal one.
  const TRect rN = SkinRect, rA = OrRect(FLook.ActiveSkinRect, rN), rD = OrRect(FLook.DownSkinRect, rA);
  gdi::TCanvas* C = B->Canvas();
  bool CaptionPressed = false;
  if (!FTrackButtonMode) {
    // A flat button that is neither hot nor pressed gets no face, so what B already holds shows
    // through.
    const TRect* Src = Pressed ? &rD : Hot ? &rA : Flat() ? nullptr : &rN;
    CaptionPressed = Pressed;
    if (Src) {
      TBitmap P;
      ComposePart(&P, *Src, Width(), Height(), Resize);
      C->Draw(0, 0, &P);
    }
  } else {
    const TRect *Main = nullptr, *Track = nullptr;
    // With the menu open the main part looks hot and only the strip looks pressed; in the other
    // states both parts share one picture.
    if (Open) Main = &rA, Track = &rD;
    else if (Pressed) Main = Track = &rD, CaptionPressed = true;
    else if (Hot) Main = Track = &rA;
    else if (!Flat()) Main = Track = &rN;
    if (Main) {
      TBitmap P, T;
      ComposePart(&P, *Main, Width() - kStrip, Height(), Resize);
      ComposePart(&T, *Track, kStrip, Height(), Resize);
      C->Draw(0, 0, &P);
      C->Draw(Width() - kStrip, 0, &T);
    }
  }
  const TRect T{0, 0, Width() - kStrip, Height()};
  SetCaptionFont(C);
  const TColor Colour = StripCaptionColor(Pressed, Hot);
  C->Font()->SetColor(Colour);
  DrawContent(C, T, CaptionPressed, ADown, Hot, false, ButtonGlyphNum(NumGlyphs(), Enabled(), ADown, Hot));
  TRect M{Width() - kStrip, T.Top, Width(), T.Bottom};
  // Moving the top and left edges in by 2 shifts the centred marker by about one pixel. At width
  // 80 the strip 65..80 becomes 67..80, and its centre goes from 72 to 73.
  if (Pressed || Open) {
    M.Top += 2;
    M.Left = Width() - 13;
  }
  DrawMarker(C, M, Hot, Pressed || Open, Colour);
}

void TbsSkinMenuSpeedButton::DrawDescriptionImage(TbsDataSkinButtonControl* D, gdi::TCanvas* C, TRect R, bool AHot,
                                                  bool ADown) {
  DrawButtonDescriptionFace(FSD, D, C, R, AHot, ADown);
}

void TbsSkinMenuSpeedButton::DrawNewStyleImage(TBitmap* B, bool ADown, bool AMouseIn) {
  const bool Hot = AMouseIn, Bottom = FTrackPosition == bstpBottom;
  const TRect S = Bottom ? TRect{0, Height() - kStrip, Width(), Height()} : TRect{Width() - kStrip, 0, Width(), Height()};
  TRect R{0, 0, Width(), Height()};
  // In the new style the face divides into main and track parts only while the pointer is over it;
  // at rest it is one piece.
  const bool Split = FTrackButtonMode && Hot;
  if (Split) R = Bottom ? TRect{0, 0, Width(), S.Top} : TRect{0, 0, S.Left, Height()};
  auto Find = [&](const char16_t* N) -> TbsDataSkinButtonControl* {
    const int I = FSD->GetControlIndex(N);
    return I < 0 ? nullptr : dynamic_cast<TbsDataSkinButtonControl*>(FSD->CtrlList[I].get());
  };
  TbsDataSkinButtonControl* D = Find(u"resizetoolbutton");
  if (!D) D = Find(u"resizebutton");
  if (!D) return;
  TbsDataSkinButtonControl* TD = nullptr;
  if (Split) {
    TD = Find(Bottom ? u"htracktoolbutton" : u"vtracktoolbutton");
    // A dedicated track description is drawn over a main face that covers the whole button.
    // Without one, the ordinary description is drawn twice, once for each part.
    if (TD)
      R = {0, 0, Width(), Height()};
    else
      TD = D;
  }
  // A press that opened the menu from the track part leaves the main part merely hot; the track
  // part shows the press through FMenuTracked.
  const bool Pressed = Hot && ADown && !(FTrackButtonMode && FMenuTracked);
  gdi::TCanvas* C = B->Canvas();
  DrawDescriptionImage(D, C, R, Hot, Pressed);
  if (Split) DrawDescriptionImage(TD, C, S, Hot, FMenuTracked);
  const TRect T = Bottom ? TRect{0, 0, Width(), S.Top} : TRect{0, 0, S.Left, Height()};
  SetCaptionFont(C);
  const TColor Colour = StripCaptionColor(Pressed, Hot);
  C->Font()->SetColor(Colour);
  DrawContent(C, T, Pressed, ADown, Hot, false, ButtonGlyphNum(NumGlyphs(), Enabled(), ADown, Hot));
  TRect M = S;
  if (Hot && ADown && (!FTrackButtonMode || FMenuTracked)) M = {M.Left + 1, M.Top + 1, M.Right + 1, M.Bottom + 1};
  DrawMarker(C, M, Hot, Pressed || FMenuTracked, Colour);
}

void TbsSkinMenuSpeedButton::CreateStateImage(TBitmap* B, TRect R, bool ADown, bool AMouseIn) {
  // This test must come before the strip styles, because "resizetoolbutton" also matches the last
  // of them.
  if (FNewStyle && FSkinDataName == u"resizetoolbutton") {
    DrawNewStyleImage(B, ADown, AMouseIn);
  } else if (FSkinDataName == u"toolbutton" || FSkinDataName == u"bigtoolbutton") {
    DrawStripStyleImage(B, ADown, AMouseIn, false);
  } else if (FSkinDataName == u"resizebutton" || FSkinDataName == u"resizetoolbutton") {
    DrawStripStyleImage(B, ADown, AMouseIn, true);
  } else if (FMenuTracked && FTrackButtonMode && !IsEmptyRect(TrackButtonRect) &&
             !IsEmptyRect(FLook.DownSkinRect)) {
    // Menu open with a track rectangle from the skin: the whole button is drawn active, then only
    // the track part is copied from the pressed picture. With that picture at x 100 and a track
    // part at 45..60, the source is 145..160.
    TbsSkinSpeedButton::CreateStateImage(B, FLook.ActiveSkinRect, false, true);
    const TRect Src{FLook.DownSkinRect.Left + TrackButtonRect.Left, FLook.DownSkinRect.Top + TrackButtonRect.Top,
                    FLook.DownSkinRect.Left + TrackButtonRect.Right, FLook.DownSkinRect.Top + TrackButtonRect.Bottom};
    if (Picture) B->Canvas()->CopyRect(GetTrackButtonRect(), Picture->Canvas(), Src);
  } else {
    TbsSkinSpeedButton::CreateStateImage(B, R, ADown, AMouseIn);
  }
}

void TbsSkinMenuSpeedButton::Paint() {
  // Hovered, pressed, open or opaque buttons take the inherited path. Below is the idle
  // transparent look: content and marker without any face.
  if (FMouseIn || FDown || FMenuTracked || !Transparent()) {
    TbsSkinSpeedButton::Paint();
    return;
  }
  GetSkinData();
  gdi::TCanvas* C = Canvas();
  const bool Skinned = FIndex != -1, Own = Skinned && !StripStyle();
  const bool Bottom = FNewStyle && FTrackPosition == bstpBottom;
  // The caption area leaves out the track part, which the skin's client rectangle does for a
  // description with its own layout and the fixed strip does otherwise.
  TRect T = Own ? NewClRect : Bottom ? TRect{0, 0, Width(), Height() - kStrip} : TRect{0, 0, Width() - kStrip, Height()};
  if (Skinned && UseSkinFont)
    ApplyDescriptionFont(C->Font(), FLook.FontName, FLook.FontHeight, FLook.FontStyle);
  else
    C->Font()->Assign(DefaultFont());
  if (Skinned) {
    const auto& K = FSD->SkinColors();
    C->Font()->SetColor(!Enabled() ? K.cBtnShadow : UseSkinFontColor ? K.cBtnText : DefaultFont()->Color());
  }
  if (!Enabled()) C->Font()->SetColor(gdi::clBtnShadow);
  DrawContent(C, T, false, FDown, FMouseIn, true, ButtonGlyphNum(NumGlyphs(), Enabled(), false, false));
  TRect M = Own ? TRect{T.Right, T.Top, Width(), T.Bottom}
            : Bottom ? TRect{0, Height() - kStrip, Width(), Height()}
                     : TRect{Width() - kStrip, 0, Width(), Height()};
  if (!Skinned) {
    DrawDropDownArrow(C, M, gdi::clBtnText);
    return;
  }
  if (ResizeMode != 1) M.Left -= 2;
  if (!IsEmptyRect(FLook.MenuMarkerFlatRect))
    DrawMenuMarker(C, M, false, false, true);
  else
    DrawDropDownArrow(C, M, FSD->SkinColors().cBtnText);
}

// Unskinned drawing with fixed face colours. The open state is tested before the pressed one, so a
// divided button with its menu open shows only the track part as pressed.
void TbsSkinMenuSpeedButton::CreateControlDefaultImage(TBitmap* B) {
  gdi::TCanvas* C = B->Canvas();
  const bool Hot = FMouseIn, Open = FMenuTracked, DownHot = FDown && Hot;
  const bool Bottom = FNewStyle && FTrackPosition == bstpBottom;
  const TRect S = Bottom ? TRect{0, Height() - kStrip, Width(), Height()} : TRect{Width() - kStrip, 0, Width(), Height()};
  const TRect Main = Bottom ? TRect{0, 0, Width(), S.Top} : TRect{0, 0, S.Left, Height()};
  const TRect All{0, 0, Width(), Height()};
  bool CaptionPressed = false;
  auto Look = [&](TRect R, TColor Inside) {
    C->Brush()->SetColor(Inside);
    C->FillRect(R);
    C->Brush()->SetColor(0x800000);
    C->FrameRect(R);
  };
  constexpr TColor kHotFace = 0xD2BDB6, kDownFace = 0xB59385;
  // The old style stays divided in track-button mode, while the new style divides only under the
  // pointer.
  const bool Split = FNewStyle ? FTrackButtonMode && Hot : FTrackButtonMode;
  if (Split && Open) {
    Look(Main, kHotFace);
    Look(S, kDownFace);
  } else if (DownHot) {
    CaptionPressed = true;
    // In the new style a press on the main part leaves the strip merely hot; in the old style both
    // parts go down together.
    if (Split && FNewStyle) {
      Look(Main, kDownFace);
      Look(S, kHotFace);
    } else if (Split) {
      Look(Main, kDownFace);
      Look(S, kDownFace);
    } else {
      Look(All, kDownFace);
    }
  } else if (Hot) {
    if (Split) {
      Look(Main, kHotFace);
      Look(S, kHotFace);
    } else {
      Look(All, kHotFace);
    }
  } else {
    DrawPlainButtonFrame(C, All, false, false, !Flat());
    if (Split && !Flat()) {
      C->Brush()->SetColor(gdi::clBtnShadow);
      C->FrameRect(S);
    }
  }
  C->Font()->Assign(DefaultFont());
  if (!Enabled()) C->Font()->SetColor(gdi::clBtnShadow);
  DrawContent(C, Main, CaptionPressed, FDown, Hot, false, ButtonGlyphNum(NumGlyphs(), Enabled(), FDown, Hot));
  TRect M = FNewStyle ? S : TRect{Width() - kStrip, 0, Width(), Height()};
  if (FNewStyle) {
    // Moved only while pressed under the pointer (in track-button mode, and
    // open): an open menu with the pointer elsewhere leaves it in place.
    if (DownHot && (!FTrackButtonMode || Open)) M = {M.Left + 2, M.Top + 2, M.Right + 2, M.Bottom + 2};
  } else if (DownHot || Open) {
    M.Top += 2;
    M.Left = Width() - 13;
  }
  DrawDropDownArrow(C, M, gdi::clBtnText);
}

}  // namespace skin
