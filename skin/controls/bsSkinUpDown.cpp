/*
 * Implements a two-button up-down whose position steps on release and repeats while a button is
 * held. Buttons[0] raises the position and Buttons[1] lowers it, whatever the orientation. Mouse
 * messages pass through TestActive(), which finds the button under the pointer and calls
 * ButtonEnter() or ButtonLeave() on a change; the press, the capture and the timer build on that
 * state. The faces come from the up-down description at its fixed size, from a stretchable
 * "resizebutton" entry, or from plain frames.
 */
#include "skin/controls/bsSkinUpDown.h"

#include "platform/gdi/Gdi.h"
#include "skin/controls/bsSkinButtons.h"

namespace skin {

namespace {

constexpr std::uintptr_t kRepeatTimer = 1;
constexpr unsigned kFirstDelay = 500, kRepeatInterval = 100, kReenterInterval = 50;

TRect OrElse(const TRect& R, const TRect& Fallback) { return IsEmptyRect(R) ? Fallback : R; }

}  // namespace

// Gives null without a skin, with an empty one, or when the entry of that name is not a button
// description.
TbsDataSkinButtonControl* FindButtonDescription(TbsSkinData* SD, const String& Name) {
  if (!SD || SD->Empty) return nullptr;
  return dynamic_cast<TbsDataSkinButtonControl*>(SkinDescriptionAt(SD, SD->GetControlIndex(Name)));
}

void DrawButtonDescriptionFace(TbsSkinData* SD, TbsDataSkinButtonControl* D, gdi::TCanvas* C, TRect R, bool Hot,
                               bool Pressed) {
  TBitmap* P = SkinPictureAt(SD, D->PictureIndex);
  if (!P || IsEmptyRect(R)) return;
  // A missing state picture falls back one step: down to active, active to normal.
  const TRect Normal = D->SkinRect, Active = OrElse(D->ActiveSkinRect, Normal), Down = OrElse(D->DownSkinRect, Active);
  const TRect Src = Pressed && Hot ? Down : Hot ? Active : Normal;
  // Left and top anchors stay put while right and bottom ones move by the difference: a 20 pixel
  // face drawn 25 wide moves RTPoint.X from 15 to 20.
  const int dW = RectWidth(R) - RectWidth(D->SkinRect), dH = RectHeight(R) - RectHeight(D->SkinRect);
  TBitmap B;
  ComposeSkinImage(D->LTPoint, D->RTPoint, D->LBPoint, D->RBPoint, D->ClRect, D->LTPoint,
                   {D->RTPoint.X + dW, D->RTPoint.Y}, {D->LBPoint.X, D->LBPoint.Y + dH},
                   {D->RBPoint.X + dW, D->RBPoint.Y + dH},
                   {D->ClRect.Left, D->ClRect.Top, D->ClRect.Right + dW, D->ClRect.Bottom + dH}, &B, P, Src,
                   RectWidth(R), RectHeight(R), true, D->LeftStretch, D->TopStretch, D->RightStretch,
                   D->BottomStretch, D->StretchEffect, D->StretchType);
  C->Draw(R.Left, R.Top, &B);
}

// ------------------------------------------------------------------ TbsSkinUpDown
TbsSkinUpDown::TbsSkinUpDown(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  FSkinDataName = u"hupdown";
  SetBounds(Left(), Top(), 50, 25);
}

TbsSkinUpDown::~TbsSkinUpDown() { StopTimer(); }

void TbsSkinUpDown::SetOrientation(TUDOrientation Value) {
  FOrientation = Value;
  // At run time the skin name stays as set; only the designer switches it with the orientation.
  if (Designing() && !Loading()) FSkinDataName = Value == udVertical ? u"vupdown" : u"hupdown";
  CalcRects();
  Repaint();
}

void TbsSkinUpDown::SetPosition(int Value) {
  // A value out of range is ignored, not clamped: at 98 with a maximum of 100, an increment of 5
  // leaves 98 and raises no event.
  if (Value > FMax || Value < FMin) return;
  FPosition = Value;
  // OnChange comes last because its handler may free the control; nothing may touch the members
  // after it.
  if (!Designing() && OnChange) OnChange(this);
}

// Unlike SetPosition(), this pulls the position into range without raising OnChange, as SetMax()
// does.
void TbsSkinUpDown::SetMin(int Value) {
  FMin = Value;
  if (FPosition < FMin) FPosition = FMin;
}

void TbsSkinUpDown::SetMax(int Value) {
  FMax = Value;
  if (FPosition > FMax) FPosition = FMax;
}

// ---- skin
void TbsSkinUpDown::GetSkinData() {
  // The base call comes first because FIndex, used in the next line, is settled there.
  TbsSkinCustomControl::GetSkinData();
  auto* D = dynamic_cast<TbsDataSkinUpDownControl*>(SkinDescriptionAt(FSD, FIndex));
  FHasUpDownDescription = D != nullptr;
  if (D) {
    UpButtonRect = D->UpButtonRect;
    ActiveUpButtonRect = D->ActiveUpButtonRect;
    DownUpButtonRect = OrElse(D->DownUpButtonRect, D->ActiveUpButtonRect);
    DownButtonRect = D->DownButtonRect;
    ActiveDownButtonRect = D->ActiveDownButtonRect;
    DownDownButtonRect = OrElse(D->DownDownButtonRect, D->ActiveDownButtonRect);
    LTPt = RTPt = LBPt = RBPt = {};
    ClRect = {};
    ResizeMode = GetResizeMode();
  }
  // Runs without a description too, since the halves of the control then serve as buttons.
  CalcRects();
}

void TbsSkinUpDown::AdjustSkinSize(int& W, int& H) {
  // Without UseSkinSize the requested width and height pass through unchanged.
  if (UseSkinSize) TbsSkinCustomControl::AdjustSkinSize(W, H);
}

void TbsSkinUpDown::UpdateSkinRegion() {
  if (UseSkinSize) TbsSkinCustomControl::UpdateSkinRegion();
}

void TbsSkinUpDown::CalcRects() {
  // Only a fixed-size skin places the buttons itself; in the other cases they are halves of the
  // control.
  if (FIndex != -1 && FHasUpDownDescription && UseSkinSize) {
    Buttons[0].R = UpButtonRect;
    Buttons[1].R = DownButtonRect;
    return;
  }
  const int W = Width(), H = Height();
  if (FOrientation == udVertical) {
    Buttons[0].R = {0, 0, W, H / 2};
    Buttons[1].R = {0, H / 2, W, H};
  } else {
    // The raising button is on the right. A width of 51 splits at 25, so it gets the odd pixel.
    Buttons[1].R = {0, 0, W / 2, H};
    Buttons[0].R = {W / 2, 0, W, H};
  }
}

int TbsSkinUpDown::ArrowDirection(int I) const {
  if (FOrientation == udVertical) return I == 0 ? 3 : 4;
  return I == 0 ? 2 : 1;
}

// ---- painting
void TbsSkinUpDown::CreateControlDefaultImage(TBitmap* B) {
  CalcRects();
  gdi::TCanvas* C = B->Canvas();
  for (int I = 0; I < 2; ++I) {
    const TbsCBButtonX& Btn = Buttons[I];
    DrawPlainButtonFrame(C, Btn.R, Btn.Down && Btn.MouseIn, Btn.MouseIn);
    DrawArrow(C, Btn.R, gdi::clBlack, ArrowDirection(I));
  }
}

void TbsSkinUpDown::CreateControlSkinImage(TBitmap* B) {
  if (!UseSkinSize) {
    FillButtonFace(B, Width(), Height());
    for (int I = 0; I < 2; ++I) DrawResizeButton(B->Canvas(), I);
    return;
  }
  // The base paints the whole control first; below, only a hovered button is overlaid with its hot
  // or pressed picture, and one without such a picture keeps the normal look.
  TbsSkinCustomControl::CreateControlSkinImage(B);
  if (!Picture) return;
  const TRect Hot[2] = {ActiveUpButtonRect, ActiveDownButtonRect};
  const TRect Pressed[2] = {DownUpButtonRect, DownDownButtonRect};
  for (int I = 0; I < 2; ++I) {
    const TbsCBButtonX& Btn = Buttons[I];
    if (!Btn.MouseIn) continue;
    const TRect Src = Btn.Down ? Pressed[I] : Hot[I];
    if (IsEmptyRect(Src)) continue;
    B->Canvas()->CopyRect(Btn.R, Picture->Canvas(), Src);
  }
}

void TbsSkinUpDown::DrawResizeButton(gdi::TCanvas* C, int I) {
  const TbsCBButtonX& Btn = Buttons[I];
  TbsDataSkinButtonControl* D = FindButtonDescription(FSD, u"resizebutton");
  if (!D) {
    // No stretchable button in the skin: a blank face, no arrow.
    TBitmap Blank(RectWidth(Btn.R), RectHeight(Btn.R));
    FillButtonFace(&Blank, Blank.Width(), Blank.Height());
    C->Draw(Btn.R.Left, Btn.R.Top, &Blank);
    return;
  }
  const bool Pressed = Btn.Down && Btn.MouseIn;
  DrawButtonDescriptionFace(FSD, D, C, Btn.R, Btn.MouseIn, Pressed);
  TRect AR = Btn.R;
  TColor Colour = D->FontColor;
  if (Pressed) {
    // Only the left and top edges move: {0, 0, 24, 24} becomes {2, 2, 24, 24}, whose centre lies
    // one pixel further right and down.
    AR.Left += 2;
    AR.Top += 2;
    Colour = D->DownFontColor;
  } else if (Btn.MouseIn) {
    Colour = D->ActiveFontColor;
  }
  DrawArrow(C, AR, Colour, ArrowDirection(I));
}

// ---- pointer and repeat
void TbsSkinUpDown::StartTimer(unsigned Interval) {
  if (FTimerOn) win::KillTimer(Handle(), kRepeatTimer);
  win::SetTimer(Handle(), kRepeatTimer, Interval, nullptr);
  FTimerOn = true;
}

void TbsSkinUpDown::StopTimer() {
  if (FTimerOn && HandleAllocated()) win::KillTimer(Handle(), kRepeatTimer);
  FTimerOn = false;
}

// Sets the active button and sends leave before enter when it changes. The hit test includes the
// far edges, so a point on the shared border matches both buttons and Buttons[0] wins by order.
void TbsSkinUpDown::TestActive(int X, int Y) {
  FOldActiveButton = FActiveButton;
  int Found = -1;
  for (int I = 0; I < 2; ++I)
    if (PointInRectInclusive(Buttons[I].R, {X, Y})) {
      Found = I;
      break;
    }
  // While a button is held the other one cannot become active; the pointer is either on the held
  // button or on none.
  if (FCaptureButton != -1 && Found != FCaptureButton) Found = -1;
  FActiveButton = Found;
  if (FActiveButton == FOldActiveButton) return;
  if (FOldActiveButton != -1) ButtonLeave(FOldActiveButton);
  if (FActiveButton != -1) ButtonEnter(FActiveButton);
}

void TbsSkinUpDown::ButtonEnter(int I) {
  Buttons[1 - I].MouseIn = false;
  Buttons[I].MouseIn = true;
  Repaint();
  // Coming back with the button still held resumes the repeat that ButtonLeave() stopped. If the
  // pointer left during the first delay, FWaitMode is still set and the next tick only changes the
  // interval.
  if (FIncrement != 0 && Buttons[I].Down) StartTimer(kReenterInterval);
}

void TbsSkinUpDown::ButtonLeave(int I) {
  Buttons[I].MouseIn = false;
  Repaint();
  if (FIncrement != 0 && Buttons[I].Down) StopTimer();
}

// Starts the repeat but does not step. The first tick, after 500 ms, only switches to 100 ms, so
// stepping begins at about 600 ms. A press of 750 ms steps at about 600 and 700, and the release
// adds a third step.
void TbsSkinUpDown::ButtonDown(int I) {
  Buttons[I].MouseIn = true;
  Buttons[I].Down = true;
  Repaint();
  if (FIncrement == 0) return;
  FTimerMode = I == 0 ? 2 : 1;
  FWaitMode = true;
  StartTimer(kFirstDelay);
}

void TbsSkinUpDown::ButtonUp(int I) {
  if (FIncrement != 0) {
    StopTimer();
    FTimerMode = 0;
  }
  Buttons[I].Down = false;
  // Released away from the button, it loses its hover, and the check below then drops both the
  // step and the click.
  if (I != FActiveButton) Buttons[I].MouseIn = false;
  Repaint();
  if (!Buttons[I].MouseIn) return;
  // OnChange may free the up-down: its click event is not read after that.
  const forms::TLiveness Live = Liveness();
  if (FIncrement != 0) SetPosition(I == 0 ? FPosition + FIncrement : FPosition - FIncrement);
  if (!Live.Alive()) return;
  // The event is copied before the call, so it stays valid even if the handler frees the control.
  const TNotifyEvent Clicked = I == 0 ? OnUpButtonClick : OnDownButtonClick;
  if (Clicked) Clicked(this);
}

void TbsSkinUpDown::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  TestActive(X, Y);
  // The pointer can hover one button at a time, so a stale hover on the other is cleared before
  // the press is shown.
  Buttons[FActiveButton == -1 ? 0 : 1 - FActiveButton].MouseIn = false;
  if (FActiveButton != -1) {
    FCaptureButton = FActiveButton;
    ButtonDown(FActiveButton);
  }
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
}

void TbsSkinUpDown::MouseMove(forms::TShiftState Shift, int X, int Y) {
  TestActive(X, Y);
  TbsSkinCustomControl::MouseMove(Shift, X, Y);
}

void TbsSkinUpDown::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  if (FCaptureButton != -1) {
    const int I = FCaptureButton;
    // The capture ends before ButtonUp(), whose handlers may run arbitrary code or free the
    // control.
    FCaptureButton = -1;
    forms::TLiveness Live = Liveness();
    ButtonUp(I);
    if (!Live.Alive()) return;
  }
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinUpDown::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_TIMER:
      TbsSkinCustomControl::Dispatch(M);
      if (FWaitMode) {
        FWaitMode = false;
        StartTimer(kRepeatInterval);
      } else if (FTimerMode == 1) {
        // The step is the last thing done for this message, since OnChange may free the control.
        SetPosition(FPosition - FIncrement);
      } else if (FTimerMode == 2) {
        SetPosition(FPosition + FIncrement);
      }
      return;
    case win::WM_SIZE:
      TbsSkinCustomControl::Dispatch(M);
      CalcRects();
      return;
    case forms::CM_MOUSEENTER:
      // Forgetting both buttons makes the next move count as a fresh entry, even onto the button
      // that was active before.
      FActiveButton = FOldActiveButton = -1;
      TbsSkinCustomControl::Dispatch(M);
      return;
    case forms::CM_MOUSELEAVE:
      FActiveButton = FOldActiveButton = -1;
      TbsSkinCustomControl::Dispatch(M);
      for (auto& Btn : Buttons)
        if (Btn.MouseIn) {
          Btn.MouseIn = false;
          Repaint();
        }
      return;
  }
  TbsSkinCustomControl::Dispatch(M);
}

}  // namespace skin
