/*
 * Implements the skinned push button and tool button on one shared core that holds the press,
 * group, repeat, morph and frame-animation logic. Pointer, key and focus messages change the state
 * flags and start timers; the timers step a factor or frame number and repaint. Painting first
 * rereads the skin entry into FLook, then picks the face for the current flags and draws it
 * through a bitmap, or directly for a transparent tool button at rest. Click handlers may free the
 * button, so code that continues after a click checks liveness first.
 */
#include "skin/controls/bsSkinButtons.h"

#include "platform/forms/Actions.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ImgList.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/images/bseffects.h"

namespace skin {

using forms::mbLeft;

// ------------------------------------------------------------------ timer
TbsRunTimer::~TbsRunTimer() { FTick = nullptr; }

// Replaces whatever was running with a new timer. A timer retired by an earlier Stop is freed here
// only outside a tick, because inside one it may be the object whose handler is still executing.
void TbsRunTimer::Start(unsigned Interval, std::function<void()> Tick) {
  Stop();
  if (!FInTick) FRetired.reset();
  FTick = std::move(Tick);
  FTimer = std::make_unique<forms::TTimer>(nullptr);
  FTimer->SetEnabled(false);
  FTimer->SetInterval(Interval);
  FTimer->OnTimer = [this](TObject*) {
    FInTick = true;
    auto Tick = FTick;  // the tick may stop or restart this timer
    Tick();
    FInTick = false;
  };
  FTimer->SetEnabled(true);
}

// Changes the interval and callback of the running timer without replacing the timer object, which
// makes it fit for use from inside its own tick. It does nothing once the timer is stopped, so it
// can't revive one.
void TbsRunTimer::Retarget(unsigned Interval, std::function<void()> Tick) {
  if (!FTimer) return;
  FTimer->SetEnabled(false);
  FTick = std::move(Tick);
  FTimer->SetInterval(Interval);
  FTimer->SetEnabled(true);
}

// Inside a tick the timer object can't be destroyed, since its OnTimer is on the call stack; it is
// disabled and parked in FRetired instead.
void TbsRunTimer::Stop() {
  if (!FTimer) return;
  FTimer->SetEnabled(false);
  if (FInTick)
    FRetired = std::move(FTimer);  // freed after its tick, at the next start or with us
  else
    FTimer.reset();
}

// ------------------------------------------------------------------ look
void TbsButtonLook::Read(const TbsDataSkinButtonControl& D) {
  FontName = D.FontName;
  FontColor = D.FontColor;
  ActiveFontColor = D.ActiveFontColor;
  DownFontColor = D.DownFontColor;
  FontStyle = D.FontStyle;
  FontHeight = D.FontHeight;
  // Rects the skin leaves empty fall back in a chain, so the order of these lines matters: the
  // down face takes the active rect already resolved above it. A skin that gives only SkinRect
  // uses it for all three faces. The disabled and focused rects stay empty, and painting tests for
  // that.
  ActiveSkinRect = IsEmptyRect(D.ActiveSkinRect) ? D.SkinRect : D.ActiveSkinRect;
  DownSkinRect = IsEmptyRect(D.DownSkinRect) ? ActiveSkinRect : D.DownSkinRect;
  DisabledSkinRect = D.DisabledSkinRect;
  FocusedSkinRect = D.FocusedSkinRect;
  // A disabled colour equal to the normal one would not show the state, so grey stands in for it.
  DisabledFontColor = D.DisabledFontColor == D.FontColor ? TColor(0x808080) : D.DisabledFontColor;
  Morphing = D.Morphing;
  MorphKind = D.MorphKind;
  AnimateSkinRect = D.AnimateSkinRect;
  FrameCount = D.FrameCount;
  AnimateInterval = D.AnimateInterval;
  ShowFocus = D.ShowFocus;
  MenuMarkerRect = D.MenuMarkerRect;
  // The markers follow the same kind of chain: down falls back to active and active to the plain
  // marker, while flat goes straight to the plain marker.
  MenuMarkerActiveRect = IsEmptyRect(D.MenuMarkerActiveRect) ? MenuMarkerRect : D.MenuMarkerActiveRect;
  MenuMarkerDownRect = IsEmptyRect(D.MenuMarkerDownRect) ? MenuMarkerActiveRect : D.MenuMarkerDownRect;
  MenuMarkerFlatRect = IsEmptyRect(D.MenuMarkerFlatRect) ? MenuMarkerRect : D.MenuMarkerFlatRect;
  MenuMarkerTransparentColor = D.MenuMarkerTransparentColor;
}

// Finds frame Current, counted from 1, in the animation strip. A strip wider than the button's
// face holds its frames side by side, otherwise they are stacked. With a strip 400 wide, 4 frames
// and a face 100 wide, frame 2 spans Left + 100 to Left + 200.
TRect TbsButtonLook::AnimateFrameRect(const TRect& SkinRect, int Current) const {
  const TRect& A = AnimateSkinRect;
  if (FrameCount <= 0) return A;
  if (RectWidth(A) > RectWidth(SkinRect)) {
    const int w = RectWidth(A) / FrameCount;
    return {A.Left + w * (Current - 1), A.Top, A.Left + w * Current, A.Bottom};
  }
  const int h = RectHeight(A) / FrameCount;
  return {A.Left, A.Top + h * (Current - 1), A.Right, A.Top + h * Current};
}

// Picks the 1-based glyph frame, falling back to 1 when the bitmap has no frame for the state.
// Pointer states are tested before the disabled one. With 3 glyphs a press under the pointer gives
// 3, but mere hovering gives 1, as that needs a fourth.
int ButtonGlyphNum(int NumGlyphs, bool Enabled, bool ADown, bool AMouseIn) {
  if (ADown && AMouseIn && NumGlyphs > 2) return 3;
  if (AMouseIn && NumGlyphs > 3) return 4;
  if (!Enabled && NumGlyphs > 1) return 2;
  return 1;
}

// Blends in place: the copy of the normal look is moved towards the hot one by Kf, where 0 is
// normal and 1 is hot, and the result is drawn at the canvas origin. Both bitmaps are expected to
// have the same size.
void DrawMorphedLooks(gdi::TCanvas* C, TBitmap* Normal, TBitmap* Hot, TbsMorphKind Kind, double Kf) {
  std::unique_ptr<TbsEffectBmp> E1(TbsEffectBmp::CreateFromhWnd(Normal->Handle()));
  std::unique_ptr<TbsEffectBmp> E2(TbsEffectBmp::CreateFromhWnd(Hot->Handle()));
  switch (Kind) {
    case mkGradient: E1->MorphGrad(*E2, Kf); break;
    case mkLeftGradient: E1->MorphLeftGrad(*E2, Kf); break;
    case mkRightGradient: E1->MorphRightGrad(*E2, Kf); break;
    case mkLeftSlide: E1->MorphLeftSlide(*E2, Kf); break;
    case mkRightSlide: E1->MorphRightSlide(*E2, Kf); break;
    case mkPush: E1->MorphPush(*E2, Kf); break;
    default: E1->Morph(*E2, Kf); break;
  }
  E1->Draw(C->Handle(), 0, 0);
}

void DrawPlainButtonFrame(gdi::TCanvas* C, TRect R, bool Pressed, bool Hot, bool Frame) {
  TColor Border = gdi::clBtnShadow, Face = gdi::clBtnFace;
  if (Pressed) {
    Border = 0x800000;  // RGB(0, 0, 128)
    Face = 0xB59385;    // RGB(133, 147, 181)
  } else if (Hot) {
    Border = 0x800000;
    Face = 0xD2BDB6;  // RGB(182, 189, 210)
  }
  C->Brush()->SetColor(Face);
  C->FillRect(R);
  // Frame suppresses the border only at rest; a pressed or hot button has one regardless.
  if (!Frame && !Pressed && !Hot) return;
  C->Brush()->SetColor(Border);
  C->FrameRect(R);
}

// One morph tick: towards the hot look while Hot, else towards the normal
// one, by 0.2; true once the factor is pinned at 1 or 0 (the morph ends).
bool StepMorph(double& Kf, bool Hot) {
  if (Hot && Kf < 1) {
    Kf += 0.2;
    return false;
  }
  if (!Hot && Kf > 0) {
    Kf -= 0.2;
    return false;
  }
  // Adding 0.2 repeatedly is inexact and can step slightly past the end, so a last tick sets the
  // exact value. Painting depends on it, because it compares the factor with 1 to choose the hot
  // face.
  Kf = Hot ? 1 : 0;
  return true;
}

// One animation tick; true once the last frame was passed (the animation ends).
bool StepAnimation(int& Current, bool Inc, int FrameCount, const std::function<void()>& Repaint) {
  // With 4 frames the count runs 1, 2, 3, 4, 5 upwards and 4, 3, 2, 1, 0 downwards. The final
  // value lies outside 1 to FrameCount, so ReadButtonLook no longer substitutes a frame and the
  // resting face is shown.
  if (Inc) {
    if (Current <= FrameCount) {
      ++Current;
      Repaint();
    }
    return Current > FrameCount;
  }
  if (Current >= 0) {
    --Current;
    Repaint();
  }
  return Current <= 0;
}

namespace {

// Tells the setters whether the value really changed, so that assigning the same value causes no
// repaint.
template <class T>
bool Store(T& Field, T Value) {
  if (Field == Value) return false;
  Field = Value;
  return true;
}

// The skin's charset wins when the skin carries string resources; otherwise the control's default
// font decides. Callers run this after choosing the font, so it holds for whichever font was
// taken.
void SetCharset(gdi::TFont* F, TbsSkinData* SD, gdi::TFont* DefaultFont) {
  if (SD && SD->ResourceStrData())
    F->SetCharset(gdi::BYTE(SD->ResourceStrData()->CharSet));
  else
    F->SetCharset(DefaultFont->Charset());
}

// A null list or an index outside 0 to Count - 1 makes the callers go on to the bitmap glyph.
template <class List>
bool ImageValid(List* L, int Index) {
  return L && Index >= 0 && Index < L->Count();
}

// Draws the default or skin look of a state into B and copies it.
template <class Fn>
void DrawThroughBitmap(gdi::TCanvas* Target, int W, int H, Fn Draw) {
  TBitmap B(W, H);
  Draw(&B);
  Target->Draw(0, 0, &B);
}

}  // namespace

// ------------------------------------------------------------------ shared core
template <class Base>
TbsButtonCore<Base>::TbsButtonCore(TComponent* AOwner)
    : Base(AOwner), FAnimateTimer(this), FRepeatTimer(this), FMorphTimer(this), FGlyph(std::make_unique<TBitmap>()) {}

// The timer callbacks capture this button, so all three are stopped before its members go.
template <class Base>
TbsButtonCore<Base>::~TbsButtonCore() {
  StopMorph();
  StopRepeat();
  StopAnimate();
}

// Copies the action's image into the glyph only while the glyph is empty, so a glyph already set,
// by hand or by an earlier action, is kept. An action without a list, or with an index outside it,
// changes nothing.
template <class Base>
void TbsButtonCore<Base>::ActionChange(TObject* Sender, bool CheckDefaults) {
  Base::ActionChange(Sender, CheckDefaults);
  auto* A = dynamic_cast<forms::TCustomAction*>(Sender);
  if (!A || !FGlyph->Empty() || !A->ActionList()) return;
  forms::TCustomImageList* IL = A->ActionList()->Images();
  if (!IL || A->ImageIndex() < 0 || A->ImageIndex() >= IL->Count()) return;
  FGlyph->SetSize(IL->Width(), IL->Height());
  gdi::TCanvas* C = FGlyph->Canvas();
  C->Brush()->SetColor(0xFF00FF);
  C->FillRect({0, 0, IL->Width(), IL->Height()});
  IL->Draw(C, 0, 0, A->ImageIndex(), true);
  this->Repaint();
}

// The qualified call is not virtual, so no Click override of a derived class runs from here.
template <class Base>
void TbsButtonCore<Base>::RunClickOrAction() {
  // The framework's click rule: OnClick or the action link, exactly one.
  forms::TControl::Click();
}

template <class Base>
void TbsButtonCore<Base>::SetGlyph(TBitmap* Value) {
  FGlyph->Assign(Value);
  this->Repaint();
}
// Limited to 1 to 4, the frames ButtonGlyphNum can choose between.
template <class Base>
void TbsButtonCore<Base>::SetNumGlyphs(int Value) {
  FNumGlyphs = std::clamp(Value, 1, 4);
  this->Repaint();
}
// Values below -1 are ignored and leave the old margin in place.
template <class Base>
void TbsButtonCore<Base>::SetMargin(int Value) {
  if (Value >= -1 && Store(FMargin, Value)) this->Repaint();
}
template <class Base>
void TbsButtonCore<Base>::SetSpacing(int Value) {
  if (Store(FSpacing, Value)) this->Repaint();
}
template <class Base>
void TbsButtonCore<Base>::SetLayout(TbsButtonLayout Value) {
  if (Store(FLayout, Value)) this->Repaint();
}

// A running morph is left alone: each tick asks MorphHot() afresh, so when the pointer turns back
// halfway the factor reverses from where it stands instead of jumping.
template <class Base>
void TbsButtonCore<Base>::StartMorph() {
  if (!FMorphTimer.Running()) FMorphTimer.Start(20, [this] { MorphTimerProc(); });
}

// When the skin is gone or can't morph, there is nothing to blend, so the factor jumps to its end
// value and the timer stops. Otherwise one step is taken and painted.
template <class Base>
void TbsButtonCore<Base>::MorphTimerProc() {
  const bool Hot = MorphHot();
  if (this->FIndex == -1 || !CanMorphing()) {
    FMorphKf = Hot ? 1 : 0;
    StopMorph();
    return;
  }
  if (StepMorph(FMorphKf, Hot)) StopMorph();
  this->Repaint();
}

// The first tick doesn't click; it only shortens the wait to RepeatInterval. With a RepeatInterval
// of 100, clicks come at 600, 700, 800 and so on after the press, which lets a short press end
// with just the click of its release.
template <class Base>
void TbsButtonCore<Base>::StartRepeat() {
  FRepeatTimer.Start(500, [this] {
    FRepeatTimer.Retarget(unsigned(RepeatInterval), [this] { ButtonClick(); });
  });
}

// Plays the strip forwards on entering and backwards on leaving. StopAnimate resets the frame to
// 0, so it has to come before the starting frame is set. The interval is kept at 1 or more,
// whatever the skin says.
template <class Base>
void TbsButtonCore<Base>::StartAnimate(bool AInc) {
  if (!AnimateAllowed()) return;
  StopAnimate();
  FAnimateInc = AInc;
  FCurrentFrame = AInc ? 1 : FLook.FrameCount;
  FAnimateTimer.Start(unsigned(std::max(FLook.AnimateInterval, 1)), [this] {
    if (StepAnimation(FCurrentFrame, FAnimateInc, FLook.FrameCount, [this] { this->Repaint(); })) StopAnimate();
  });
}

template <class Base>
void TbsButtonCore<Base>::StopAnimate() {
  FCurrentFrame = 0;
  FAnimateTimer.Stop();
}

// Refreshes FLook from the skin entry and returns that entry, or null without a skin or when the
// entry is of another kind; in the latter case FLook keeps its earlier values.
template <class Base>
TbsDataSkinButtonControl* TbsButtonCore<Base>::ReadButtonLook() {
  if (this->FIndex == -1) {
    FLook.AnimateSkinRect = {};
    return nullptr;
  }
  auto* D = dynamic_cast<TbsDataSkinButtonControl*>(this->FSD->CtrlList[this->FIndex].get());
  if (D) FLook.Read(*D);
  // A running animation works by swapping a rect. Entering paints the active face, so the frame
  // replaces ActiveSkinRect; leaving paints the normal face, so it replaces SkinRect. Since
  // painting rereads the skin each time, the frame always matches FCurrentFrame.
  if (EffectsEnabled() && FAnimateTimer.Running() && FCurrentFrame >= 1 && FCurrentFrame <= FLook.FrameCount) {
    if (FAnimateInc)
      FLook.ActiveSkinRect = FLook.AnimateFrameRect(this->SkinRect, FCurrentFrame);
    else
      this->SkinRect = FLook.AnimateFrameRect(this->SkinRect, FCurrentFrame);
  }
  return D;
}

// A freely sized button keeps its size and stretches only the content area by the difference from
// SkinRect. With SkinRect 75 x 25, ClRect {5, 5, 70, 20} and a button of 100 x 30, NewClRect
// becomes {5, 5, 95, 25}.
template <class Base>
void TbsButtonCore<Base>::AdjustSkinSize(int& W, int& H) {
  if (UseSkinSize || this->ResizeMode == 1) {
    Base::AdjustSkinSize(W, H);
    return;
  }
  const TRect& Cl = this->ClRect;
  this->NewClRect = {Cl.Left, Cl.Top, Cl.Right + W - RectWidth(this->SkinRect),
                     Cl.Bottom + H - RectHeight(this->SkinRect)};
}

// Returns to the resting look at once. FDown is cleared directly rather than through SetDown, so
// that no fade from the hot look is started.
template <class Base>
void TbsButtonCore<Base>::RefreshButton() {
  FMouseIn = false;
  FDown = false;
  if (CanMorphing()) FMorphKf = 0;
  if (EffectsEnabled()) StopAnimate();
  this->Repaint();
}

template <class Base>
void TbsButtonCore<Base>::SetCaptionFont(gdi::TCanvas* C) {
  if (this->UseSkinFont)
    ApplyDescriptionFont(C->Font(), FLook.FontName, FLook.FontHeight, FLook.FontStyle);
  else
    C->Font()->Assign(this->DefaultFont());
  SetCharset(C->Font(), this->FSD, this->DefaultFont());
}

// Turning off UseSkinFontColor affects only an enabled button; a disabled one takes the skin's
// disabled colour either way. The down colour needs the pointer over the button as well, so
// dragging off a held button drops it.
template <class Base>
TColor TbsButtonCore<Base>::CaptionColor(bool ADown, bool AMouseIn) {
  if (this->Enabled() && !UseSkinFontColor) return this->DefaultFont()->Color();
  if (!this->Enabled()) return FLook.DisabledFontColor;
  if (ADown && AMouseIn) return FLook.DownFontColor;
  if (AMouseIn) return FLook.ActiveFontColor;
  return FLook.FontColor;
}

// Changes the pressed state and, for a grouped button going down without AllowAllUp, raises its
// siblings.
template <class Base>
void TbsButtonCore<Base>::SetDown(bool Value) {
  FDown = Value;
  if (CanMorphing()) {
    // The pressed face counts as fully hot, so a release fades from 1 instead of starting at
    // whatever value an interrupted morph had reached.
    FMorphKf = 1;
    if (Value)
      StopMorph();
    else
      StartMorph();
  }
  this->Repaint();
  if (ButtonGroup() == 0 || !FDown || AllowAllUp || !this->Parent()) return;
  // The other down buttons of the group among the parent's direct children.
  forms::TWinControl* P = this->Parent();
  for (int i = 0; i < P->ControlCount(); ++i) {
    // The cast matches only buttons built on the same base, so windowed and graphic buttons don't
    // raise each other even with equal group numbers. The nested SetDown(false) returns at the
    // check above, so it goes no deeper.
    auto* B = dynamic_cast<TbsButtonCore*>(P->Controls(i));
    if (B && B != this && B->ButtonGroup() == ButtonGroup() && B->FDown) B->SetDown(false);
  }
}

// A grouped button clicks on the press, a plain one on the release or through the repeat timer.
template <class Base>
void TbsButtonCore<Base>::PressLeft() {
  if (Animated()) StopAnimate();
  FMouseDown = true;
  if (!FDown) {
    FMouseIn = true;
    SetDown(true);
    if (RepeatMode && ButtonGroup() == 0) {
      StartRepeat();
    } else if (ButtonGroup() != 0) {
      const forms::TLiveness Live = this->Liveness();
      ButtonClick();  // OnClick may free the button
      if (!Live.Alive()) return;
    }
    // Marks whether this press found the button already down. The press that lowers a grouped
    // button leaves the flag false, so its own release can't raise it again; a second press sets
    // it and allows that.
    FAllowAllUpCheck = false;
  } else if (ButtonGroup() != 0) {
    FAllowAllUpCheck = true;
  }
}

// Finishes a press. The click comes last on each path, because its handler may free the button.
template <class Base>
void TbsButtonCore<Base>::ReleaseLeft() {
  FMouseDown = false;
  // Taken before SetDown(false) clears FDown, since the click depends on whether the button was
  // down when released.
  const bool WasDown = FDown;
  if (ButtonGroup() == 0) {
    if (FMouseIn) {
      SetDown(false);
      if (RepeatMode) StopRepeat();
      if (WasDown) ButtonClick();
    } else {
      // Released away from the button: the press is dropped without a click.
      FDown = false;
      if (RepeatMode) StopRepeat();
    }
  } else if (WasDown && AllowAllUp && FAllowAllUpCheck && FMouseIn) {
    SetDown(false);
    ButtonClick();
  }
}

// The member templates are defined in this unit, so other units link against these two
// instantiations; a further base class needs its own line here.
template class TbsButtonCore<TbsSkinCustomControl>;
template class TbsButtonCore<TbsGraphicSkinCustomControl>;

// ------------------------------------------------------------------ TbsSkinButton
TbsSkinButton::TbsSkinButton(TComponent* AOwner)
    : TbsButtonCore(AOwner) {
  FLayerManager = new TbsLayerManager(this);
  SetTabStop(true);
  FSkinDataName = u"button";
  SetBounds(Left(), Top(), 75, 25);
}

TbsSkinButton::~TbsSkinButton() = default;

void TbsSkinButton::SetImageIndex(int Value) {
  if (Store(FImageIndex, Value)) Repaint();
}

void TbsSkinButton::SetCanFocused(bool Value) {
  FCanFocused = Value;
  SetTabStop(Value);
}

// A grouped button gives up the focus, and with it the key handling and the form's ModalResult.
// Setting the index back to 0 does not restore CanFocused.
void TbsSkinButton::SetGroupIndex(int Value) {
  FGroupIndex = Value;
  if (Value != 0) SetCanFocused(false);
}






bool TbsSkinButton::IsFocused() { return FCanFocused && HandleAllocated() && Focused(); }


void TbsSkinButton::RedrawOrMorph() {
  if (CanMorphing() && FIndex != -1)
    StartMorph();
  else
    Repaint();
}

// ModalResult is set before the handler runs, so OnClick can still change it, for example to keep
// a dialog open.
void TbsSkinButton::ButtonClick() {
  if (FCanFocused) {
    if (auto* F = forms::GetParentForm(this)) F->SetModalResult(ModalResult);
  }
  RunClickOrAction();
}

void TbsSkinButton::SetDefault(bool Value) {
  // A default button shows the hot look while no button has the focus; one
  // that stops being the default keeps that look only under the pointer.
  if (FDefault && !Value && FMouseIn && HandleAllocated()) {
    win::POINT P{0, 0};
    win::GetCursorPos(&P);
    if (!ClientRect().Contains(ScreenToClient({P.X, P.Y}))) {
      FMouseIn = false;
      RedrawOrMorph();  // a skin that morphs fades the hot face out
    }
  }
  // Has to be stored before FocusChanged, which reads it to decide whether this button is the
  // active one.
  FDefault = Value;
  if (HandleAllocated() && FCanFocused)
    if (auto* F = forms::GetParentForm(this)) FocusChanged(F->ActiveControl()), F->Invalidate();
}

void TbsSkinButton::CreateWnd() {
  TbsSkinCustomControl::CreateWnd();
  // Until a focus change is reported, the default button is the one Enter presses.
  FActive = FDefault;
}

// ---- timers






// ---- pointer
void TbsSkinButton::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!Here.Alive()) return;
  if (Button != mbLeft) return;
  PressLeft();
}

// The release is handled before the inherited code, and its click may free, hide or close things;
// the inherited part runs only if the button still exists with a visible window.
void TbsSkinButton::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  if (Button == mbLeft) {
    ReleaseLeft();
  }
  if (Live.Alive() && HandleAllocated() && Visible()) TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
}

// A grouped button that is down keeps its look. A plain one re-entered while held shows the
// pressed face again at once and restarts the repeat, initial delay included.
void TbsSkinButton::MouseEnterHandler() {
  FMouseIn = true;
  const bool Changes = FGroupIndex == 0 || !FDown;
  if (Changes) {
    if (FDown) {
      if (CanMorphing()) FMorphKf = 1;
      Repaint();
    } else {
      if (Animated()) StartAnimate(true);
      RedrawOrMorph();
    }
  }
  if (FDown && RepeatMode && FGroupIndex == 0) StartRepeat();
  // Posted rather than called, so the glow is shown after the current message has been dealt with.
  if (HandleAllocated()) win::PostMessage(Handle(), MSG_SHOW_BUTTON_LAYER, 0, 0);
}

void TbsSkinButton::MouseLeaveHandler() {
  // A default button stays hot after the pointer leaves, as long as no other skin button has the
  // focus and it isn't focused itself.
  FMouseIn = FCanFocused && FDefault && FActive && !IsFocused();
  const bool Changes = FGroupIndex == 0 || !FDown;
  if (Changes) {
    if (Animated()) StartAnimate(false);
    RedrawOrMorph();
  }
  if (FDown && RepeatMode && FRepeatTimer.Running() && FGroupIndex == 0) StopRepeat();
  if (HandleAllocated()) win::PostMessage(Handle(), MSG_HIDE_BUTTON_LAYER, 0, 0);
}

// Follows the form's focus. While a skin button is focused, only that one is active for Enter;
// when the focus is on something else, such as an edit field, the default button is active again.
// The code below gives a default button the hot look to match, or takes it away when another skin
// button gets the focus.
void TbsSkinButton::FocusChanged(TControl* Sender) {
  auto* SB = dynamic_cast<TbsSkinButton*>(Sender);
  FActive = SB ? SB == this : FDefault;
  if (FCanFocused && FDefault) {
    if (SB && SB != this && FMouseIn) {
      FMouseIn = false;
      RedrawOrMorph();
    } else if (Sender != this && !SB && !FMouseIn) {
      if (CanMorphing()) FMorphKf = 1;
      FMouseIn = true;
      RedrawOrMorph();
    }
  }
}

// Handles the focus and the keys of a focusable button before the inherited code; one that can't
// be focused goes straight there.
void TbsSkinButton::WndProc(TMessage& M) {
  if (FCanFocused) {
    switch (M.Msg) {
      case win::WM_LBUTTONDOWN:
      case win::WM_LBUTTONDBLCLK:
        if (!Focused() && !Designing()) {
          // Click notifications that arrive while the focus is moving are dropped, so taking the
          // focus can't itself count as a click.
          FClicksDisabled = true;
          win::SetFocus(Handle());
          FClicksDisabled = false;
          // If the focus didn't arrive here, the mouse message is swallowed and no press begins.
          if (!Focused()) return;
        }
        break;
      case forms::CN_COMMAND:
        if (FClicksDisabled) return;
        break;
      case win::WM_KEYDOWN:
        // Space (32) presses on key-down and clicks on key-up, like the mouse. In repeat mode the
        // key-down messages of a held key click as well. Enter (13) clicks directly, with no
        // pressed look.
        if (M.WParam == 32) {
          if (Animated()) StopAnimate();
          SetDown(true);
          if (RepeatMode) ButtonClick();
        } else if (M.WParam == 13) {
          ButtonClick();
        }
        break;
      case win::WM_KEYUP:
        if (M.WParam == 32) {
          auto Live = Liveness();
          SetDown(false);
          ButtonClick();
          if (!Live.Alive()) return;
        }
        break;
    }
  }
  TbsSkinCustomControl::WndProc(M);
}

// Messages that only need extra work go to the inherited Dispatch first and are finished here;
// those that break out of the switch are passed on at the end.
void TbsSkinButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case forms::CM_MOUSEENTER:
      TbsSkinCustomControl::Dispatch(M);
      if (!Designing()) MouseEnterHandler();
      return;
    case forms::CM_MOUSELEAVE:
      TbsSkinCustomControl::Dispatch(M);
      if (!Designing()) MouseLeaveHandler();
      return;
    case forms::CM_DIALOGKEY: {
      // Enter and Esc press the default and the cancel button only alone:
      // Alt+Enter, say, is the focused control's (the item's properties).
      const auto S = forms::KeyDataToShiftState(M.LParam) + forms::KeyboardStateToShiftState();
      const bool Plain = !S.Contains(forms::ssShift) && !S.Contains(forms::ssCtrl) && !S.Contains(forms::ssAlt);
      if (M.WParam == 13 && FActive && Enabled() && Plain) {
        ButtonClick();
        M.Result = 1;
        return;
      }
      // Esc does not depend on FActive: it reaches the Cancel button wherever the focus is,
      // provided that button could take the focus.
      if (M.WParam == 27 && Cancel && FCanFocused && CanFocus() && Plain) {
        ButtonClick();
        M.Result = 1;
        return;
      }
      break;
    }
    case forms::CM_DIALOGCHAR:
      if (forms::IsAccel(char16_t(M.WParam), Caption()) && CanFocus() && FCanFocused) {
        SetFocus();
        ButtonClick();
        M.Result = 1;
        return;
      }
      break;
    case forms::CM_FOCUSCHANGED:
      FocusChanged(reinterpret_cast<TControl*>(M.LParam));
      break;
    case forms::CM_ENABLEDCHANGED:
      TbsSkinCustomControl::Dispatch(M);
      if (CanMorphing()) {
        // A change of Enabled drops the hot look without a fade, so a morph under way can't go on
        // painting over the new state.
        StopMorph();
        FMorphKf = 0;
      }
      FMouseIn = false;
      Repaint();
      return;
    case forms::CM_TEXTCHANGED:
      TbsSkinCustomControl::Dispatch(M);
      Repaint();
      return;
    case win::WM_SETFOCUS:
      // The focus shows as the skin's focused face or a focus frame, never
      // as the hot face: no morph or animation towards it.
      TbsSkinCustomControl::Dispatch(M);
      if (FCanFocused) Repaint();
      return;
    case win::WM_KILLFOCUS:
      if (RepeatMode) StopRepeat();
      // If the focus leaves while Space is held, the key-up goes to another window; without this
      // the button would stay down.
      if (FGroupIndex == 0 && FDown) FDown = false;
      TbsSkinCustomControl::Dispatch(M);
      if (FCanFocused) Invalidate();
      return;
    case win::WM_ERASEBKGND:
      if (!FromWMPaint) PaintWindow(reinterpret_cast<gdi::HDC>(M.WParam));
      // The button paints its whole area itself; 1 tells Windows that the background is done, so
      // nothing is erased beforehand.
      M.Result = 1;
      return;
    case MSG_SHOW_BUTTON_LAYER: ShowLayer(); return;
    case MSG_HIDE_BUTTON_LAYER: HideLayer(); return;
  }
  TbsSkinCustomControl::Dispatch(M);
}

void TbsSkinButton::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  // The image list is not owned here, so the pointer is dropped when the list is destroyed.
  if (Operation == rtl::opRemove && AComponent == ImageList) ImageList = nullptr;
}

// ---- skin
void TbsSkinButton::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  // Null without a skin. The glow code relies on this pointer, so it is refreshed with each read
  // of the skin.
  FGlow = ReadButtonLook();
  if (FGlow && !UseSkinSize && FGlow->MaskPictureIndex != -1) MaskPicture = nullptr;
}

void TbsSkinButton::BeforeChangeSkinData() {
  TbsSkinCustomControl::BeforeChangeSkinData();
  // The glow is built from the outgoing skin's pictures, so it is taken down before the data
  // changes.
  if (FLayerManager->IsVisible()) FLayerManager->Hide();
}

// The timers stop first, as their frames and factor belong to the old skin. If the pointer is over
// the button, the new skin starts fully hot, with no fade, and its glow is requested again.
void TbsSkinButton::ChangeSkinData() {
  StopMorph();
  StopAnimate();
  FMorphKf = 0;
  TbsSkinCustomControl::ChangeSkinData();
  if (CanMorphing() && FIndex != -1 && FMouseIn) FMorphKf = 1;
  if (FMouseIn && HandleAllocated()) win::PostMessage(Handle(), MSG_SHOW_BUTTON_LAYER, 0, 0);
}



// ---- drawing
bool TbsSkinButton::PressedLook() { return FDown && (FMouseIn || (IsFocused() && !FMouseDown) || FGroupIndex != 0); }

// Chooses the face in order of precedence: a blend under way, disabled, pressed, hot, focused,
// normal. A disabled button whose skin has no disabled rect falls through to the later cases.
void TbsSkinButton::Paint() {
  GetSkinData();
  if (FIndex == -1) {
    PaintThroughBitmap();
    return;
  }
  if (Width() <= 0 || Height() <= 0) return;
  // Only factors strictly between 0 and 1 need two images; the end values are served by the single
  // faces below.
  if (CanMorphing() && FMorphKf > 0 && FMorphKf < 1 && Enabled()) {
    TBitmap B(Width(), Height()), B2(Width(), Height());
    CreateStateImage(&B, SkinRect, false, false);
    CreateStateImage(&B2, FLook.ActiveSkinRect, false, true);
    DrawMorphedLooks(Canvas(), &B, &B2, FLook.MorphKind, FMorphKf);
    return;
  }
  TRect R = SkinRect;
  bool D = false, H = false;
  if (!Enabled() && !IsEmptyRect(FLook.DisabledSkinRect)) {
    R = FLook.DisabledSkinRect;
  } else if (PressedLook()) {
    R = FLook.DownSkinRect, D = H = true;
  } else if (FMouseIn || (CanMorphing() && FMorphKf == 1)) {
    R = FLook.ActiveSkinRect, H = true;
  } else if (IsFocused() && !IsEmptyRect(FLook.FocusedSkinRect) && !FAnimateTimer.Running()) {
    R = FLook.FocusedSkinRect;
  }
  DrawThroughBitmap(Canvas(), Width(), Height(), [&](TBitmap* B) { CreateStateImage(B, R, D, H); });
}



void TbsSkinButton::DrawContent(gdi::TCanvas* C, TRect T, TRect EventR, bool ADown, bool AMouseIn, bool PressedFlag) {
  // The focus frame: where the skin asks for it, and wherever the skin has
  // no focused face to show the focus with.
  if ((FLook.ShowFocus || IsEmptyRect(FLook.FocusedSkinRect)) && IsFocused()) {
    C->Brush()->SetColor(FSD->SkinColors().cBtnFace);
    DrawDotFocusRect(C, T);
  }
  C->Brush()->SetStyle(gdi::bsClear);
  // OnPaint can clear this to take over the glyph and caption; the face and focus frame are
  // already drawn by then.
  bool DrawDefault = true;
  if (OnPaint) OnPaint(this, C, EventR, ADown, AMouseIn, DrawDefault);
  if (!DrawDefault) return;
  // Set again because the handler may have changed the brush.
  C->Brush()->SetStyle(gdi::bsClear);
  // A valid image in the list takes precedence over the bitmap glyph.
  if (ImageValid(ImageList, FImageIndex))
    DrawGlyphAndCaption(C, T, FMargin, FSpacing, FLayout, Caption(), FImageIndex, ImageList, PressedFlag, Enabled(),
                        false, 0);
  else
    DrawBitmapGlyphAndCaption(C, T, FMargin, FSpacing, FLayout, Caption(), FGlyph.get(), FNumGlyphs,
                              GlyphNum(ADown, AMouseIn), PressedFlag, false, 0);
}

// Builds one complete state, face and content, into the bitmap. Buttons of the skin's own size, or
// with ResizeMode 1, use the base class's composition; the rest are stretched in
// CreateResizedStateImage.
void TbsSkinButton::CreateStateImage(TBitmap* B, TRect R, bool ADown, bool AMouseIn) {
  if (!UseSkinSize && ResizeMode != 1) {
    CreateResizedStateImage(B, R, ADown, AMouseIn);
    return;
  }
  CreateSkinImageFromRect(B, Picture, R);
  gdi::TCanvas* C = B->Canvas();
  SetCaptionFont(C);
  C->Font()->SetColor(CaptionColor(ADown, AMouseIn));
  DrawContent(C, NewClRect, NewClRect, ADown, AMouseIn, ADown && AMouseIn);
}

// Mode 0 stretches the whole face to the bitmap, while modes 2 and 3 compose it around ClRect.
// Without a picture no face is drawn, but the content still is.
void TbsSkinButton::CreateResizedStateImage(TBitmap* B, TRect R, bool ADown, bool AMouseIn) {
  if (ResizeMode == 0 && Picture)
    B->Canvas()->CopyRect({0, 0, B->Width(), B->Height()}, Picture->Canvas(), R);
  else if ((ResizeMode == 2 || ResizeMode == 3) && Picture)
    ComposeStretchedSkinImage(B, Picture, R, ClRect, true);
  gdi::TCanvas* C = B->Canvas();
  SetCaptionFont(C);
  C->Font()->SetColor(CaptionColor(ADown, AMouseIn));
  // The content area grows with the bitmap, measured from this state's own rect. For a 60 x 20
  // rect, a 90 x 24 bitmap and ClRect {4, 4, 56, 16} it is {4, 4, 86, 20}.
  const TRect T{ClRect.Left, ClRect.Top, ClRect.Right + B->Width() - RectWidth(R),
                ClRect.Bottom + B->Height() - RectHeight(R)};
  DrawContent(C, T, NewClRect, ADown, AMouseIn, ADown && AMouseIn);
}

// The look without a skin: system colours, a dotted focus frame only at rest, then the same
// OnPaint and image-or-glyph choice as the skinned look.
void TbsSkinButton::CreateControlDefaultImage(TBitmap* B) {
  const TRect R = ClientRect();
  gdi::TCanvas* C = B->Canvas();
  const bool Pressed = PressedLook();
  DrawPlainButtonFrame(C, R, Pressed, FMouseIn);
  if (IsFocused() && !Pressed && !FMouseIn) {
    // The focus shows as a dotted frame inside the button, not as the hot look.
    C->Brush()->SetColor(gdi::clBtnFace);
    DrawDotFocusRect(C, {R.Left + 3, R.Top + 3, R.Right - 3, R.Bottom - 3});
  }
  C->Font()->Assign(DefaultFont());
  SetCharset(C->Font(), FSD, DefaultFont());
  if (!Enabled()) C->Font()->SetColor(gdi::clBtnShadow);
  bool DrawDefault = true;
  if (OnPaint) OnPaint(this, C, R, FDown, FMouseIn, DrawDefault);
  if (!DrawDefault) return;
  C->Brush()->SetStyle(gdi::bsClear);
  if (ImageValid(ImageList, FImageIndex))
    DrawGlyphAndCaption(C, R, FMargin, FSpacing, FLayout, Caption(), FImageIndex, ImageList, FDown && FMouseIn,
                        Enabled(), false, 0);
  else
    DrawBitmapGlyphAndCaption(C, R, FMargin, FSpacing, FLayout, Caption(), FGlyph.get(), FNumGlyphs,
                              GlyphNum(FDown, FMouseIn), Pressed, false, 0);
}

// ---- glow frame
void TbsSkinButton::SetGlowPosition(int& X, int& Y) {
  // The layer reaches beyond the button, so the offsets are subtracted: an origin of (200, 100)
  // with offsets 8 and 6 puts it at (192, 94).
  const TPoint P = ClientOrigin();
  X = P.X - (FGlow ? FGlow->GlowLayerShowOffsetX : 0);
  Y = P.Y - (FGlow ? FGlow->GlowLayerShowOffsetY : 0);
}

// Usually reached through a posted message, so the skin may have changed since; the data is reread
// before the glow entry is used.
void TbsSkinButton::ShowLayer() {
  if (!FSD || FSD->Empty || !IsLayeringSupported()) return;
  if (!(FSD->ShowButtonGlowFrames || AlwaysShowLayeredFrame)) return;
  GetSkinData();
  if (!FGlow || FGlow->GlowLayerPictureIndex == -1) return;
  TBitmap* G = SkinPictureAt(FSD, FGlow->GlowLayerPictureIndex);
  TBitmap* M = SkinPictureAt(FSD, FGlow->GlowLayerMaskPictureIndex);
  if (!G || !M) return;  // a glow without its mask is not shown
  // The layer takes over the form's stay-on-top setting, so that it isn't left behind such a form.
  if (auto* F = dynamic_cast<forms::TForm*>(forms::GetParentForm(this)))
    FLayerManager->SetTopMostMode(F->FormStyle() == forms::fsStayOnTop);
  int X, Y;
  SetGlowPosition(X, Y);
  const int A = FGlow->GlowLayerAlphaBlendValue;
  if (ResizeMode == 0) {
    FLayerManager->Show(X, Y, G, M, A);
  } else if (ResizeMode == 1) {
    // The glow keeps its overhang and grows by as much as the button exceeds SkinRect: a glow 91
    // wide for a 75-wide face becomes 136 on a button 120 wide. The mask is composed to the same
    // size, as the two are used together.
    const int W = G->Width() + Width() - RectWidth(SkinRect), H = G->Height() + Height() - RectHeight(SkinRect);
    const TRect In{FGlow->GlowLayerOffsetLeft, FGlow->GlowLayerOffsetTop, G->Width() - FGlow->GlowLayerOffsetRight,
                   G->Height() - FGlow->GlowLayerOffsetBottom};
    TBitmap G2(W, H), M2(W, H);
    ComposeStretchedSkinImage(&G2, G, {0, 0, G->Width(), G->Height()}, In, true);
    ComposeStretchedSkinImage(&M2, M, {0, 0, M->Width(), M->Height()}, In, true);
    FLayerManager->Show(X, Y, &G2, &M2, A);
  } else if (ResizeMode == 2 && UseSkinSize) {
    // This mode stretches the width only; the glow keeps its own height.
    const int W = G->Width() + Width() - RectWidth(SkinRect);
    TBitmap G2, M2;
    ComposeHorzSkinImage(FGlow->GlowLayerOffsetLeft, FGlow->GlowLayerOffsetRight, &G2, G,
                         {0, 0, G->Width(), G->Height()}, W, G->Height(), true);
    ComposeHorzSkinImage(FGlow->GlowLayerOffsetLeft, FGlow->GlowLayerOffsetRight, &M2, M,
                         {0, 0, M->Width(), M->Height()}, W, M->Height(), true);
    FLayerManager->Show(X, Y, &G2, &M2, A);
  }
}

// Repeats the conditions of ShowLayer, so Hide is called just for the modes that can show a glow.
void TbsSkinButton::HideLayer() {
  if (!FSD || FSD->Empty || !(FSD->ShowButtonGlowFrames || AlwaysShowLayeredFrame)) return;
  if (!FGlow || FGlow->GlowLayerPictureIndex == -1 || !IsLayeringSupported()) return;
  if (ResizeMode == 0 || ResizeMode == 1 || (ResizeMode == 2 && UseSkinSize)) FLayerManager->Hide();
}

// ------------------------------------------------------------------ TbsSkinSpeedButton
TbsSkinSpeedButton::TbsSkinSpeedButton(TComponent* AOwner)
    : TbsButtonCore(AOwner) {
  SetControlStyle({forms::csCaptureMouse, forms::csOpaque, forms::csDoubleClicks});
  FSkinDataName = u"toolbutton";
  SetBounds(Left(), Top(), 25, 25);
}

TbsSkinSpeedButton::~TbsSkinSpeedButton() = default;

void TbsSkinSpeedButton::SetImageIndex(int Value) {
  FImageIndex = Value;
  if (dynamic_cast<TbsSkinImageSource*>(Parent())) Repaint();
}

// Transparency is recorded as the absence of csOpaque in the control style, so code that changes
// the style must preserve that flag.
void TbsSkinSpeedButton::SetTransparent(bool Value) {
  auto S = ControlStyle();
  if (Value)
    S.Exclude(forms::csOpaque);
  else
    S.Include(forms::csOpaque);
  SetControlStyle(S);
  Repaint();
}

void TbsSkinSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  SetTransparent(Value);
}

// With both widths given, switching the caption resizes the button; if either is 0 or less, the
// size stays and it is only repainted.
void TbsSkinSpeedButton::SetShowCaption(bool Value) {
  if (FShowCaption == Value) return;
  FShowCaption = Value;
  if (WidthWithCaption > 0 && WidthWithoutCaption > 0)
    SetWidth(Value ? WidthWithCaption : WidthWithoutCaption);
  else
    Repaint();
}


// Moves the free notification from the old menu to the new one, so that Notification can clear the
// pointer when the menu is destroyed.
void TbsSkinSpeedButton::SetImagesMenu(TbsSkinImagesMenu* Value) {
  if (FSkinImagesMenu) FSkinImagesMenu->RemoveFreeNotification(this);
  FSkinImagesMenu = Value;
  if (Value) Value->FreeNotification(this);
}


// Paint never blends a transparent button, so it is repainted at once instead of morphing.
void TbsSkinSpeedButton::RedrawOrMorph() {
  if (CanMorphing() && FIndex != -1 && !Transparent())
    StartMorph();
  else
    Repaint();
}

void TbsSkinSpeedButton::ButtonClick() { RunClickOrAction(); }







// Follows the windowed button's rules for group, re-entry and repeat, but has no glow to show.
void TbsSkinSpeedButton::MouseEnterHandler() {
  FMouseIn = true;
  if (!(GroupIndex != 0 && FDown)) {
    if (FDown) {
      if (CanMorphing()) FMorphKf = 1;
      Repaint();
    } else {
      if (Animated()) StartAnimate(true);
      RedrawOrMorph();
    }
  }
  if (FDown && RepeatMode && GroupIndex == 0) StartRepeat();
}

void TbsSkinSpeedButton::MouseLeaveHandler() {
  FMouseIn = false;
  if (!(GroupIndex != 0 && FDown)) {
    if (Animated()) StartAnimate(false);
    RedrawOrMorph();
  }
  if (FDown && RepeatMode && FRepeatTimer.Running() && GroupIndex == 0) FRepeatTimer.Stop();
}

void TbsSkinSpeedButton::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsGraphicSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!Here.Alive()) return;
  if (Button != mbLeft) return;
  PressLeft();
}

// Unlike the windowed button, the inherited code runs first, so the mouse-up handler comes before
// the click and may already have freed the button.
void TbsSkinSpeedButton::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  TbsGraphicSkinCustomControl::MouseUp(Button, Shift, X, Y);
  if (!Live.Alive() || Button != mbLeft) return;
  ReleaseLeft();
}

void TbsSkinSpeedButton::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case forms::CM_MOUSEENTER:
      TbsGraphicSkinCustomControl::Dispatch(M);
      // A disabled tool button ignores the pointer, so it can't pick up the hot look.
      if (Enabled() && !Designing()) MouseEnterHandler();
      return;
    case forms::CM_MOUSELEAVE:
      TbsGraphicSkinCustomControl::Dispatch(M);
      if (Enabled() && !Designing()) MouseLeaveHandler();
      return;
    case forms::CM_DIALOGCHAR:
      // The button can't be focused, so an accelerator clicks it only while it is enabled and
      // showing on its parent.
      if (forms::IsAccel(char16_t(M.WParam), Caption()) && Enabled() && Visible() && Parent() &&
          Parent()->Showing()) {
        ButtonClick();
        M.Result = 1;
      }
      return;
    case forms::CM_ENABLEDCHANGED:
      TbsGraphicSkinCustomControl::Dispatch(M);
      if (CanMorphing()) {
        FMorphTimer.Stop();
        FMorphKf = 0;
      }
      FMouseIn = false;
      Repaint();
      return;
    case forms::CM_TEXTCHANGED:
      TbsGraphicSkinCustomControl::Dispatch(M);
      Repaint();
      return;
  }
  TbsGraphicSkinCustomControl::Dispatch(M);
}

void TbsSkinSpeedButton::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsGraphicSkinCustomControl::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FSkinImagesMenu) FSkinImagesMenu = nullptr;
  if (AComponent == ImageList) ImageList = nullptr;
}

// Adjusts the look after each read, because Read restores the skin's values: the focus settings
// don't apply to this button, and a transparent one must not morph.
void TbsSkinSpeedButton::GetSkinData() {
  TbsGraphicSkinCustomControl::GetSkinData();
  if (ReadButtonLook()) {
    FLook.FocusedSkinRect = {};
    FLook.ShowFocus = false;
    if (Transparent()) FLook.Morphing = false;
  }
}

void TbsSkinSpeedButton::ChangeSkinData() {
  StopAnimate();
  FMorphTimer.Stop();
  TbsGraphicSkinCustomControl::ChangeSkinData();
  // Computed after the inherited change, so that it reflects the new skin; with the pointer over
  // the button the hot face appears without a fade.
  FMorphKf = CanMorphing() && FIndex != -1 && FMouseIn && !Transparent() ? 1 : 0;
}





// Looks for a picture in this order: the selected item of the images menu, the lists of a parent
// that supplies images, the button's own list, and last the bitmap glyph. The parent's and own
// lists are used only while the glyph is empty, so an explicit glyph wins over both.
void TbsSkinSpeedButton::DrawContent(gdi::TCanvas* C, TRect T, bool P, bool ADown, bool AMouseIn, bool TransparentRule,
                                     int GlyphFrame) {
  C->Brush()->SetStyle(gdi::bsClear);
  String Cap = ShownCaption();
  if (FSkinImagesMenu && UseImagesMenuImage) {
    if (TbsImagesMenuItem* Item = FSkinImagesMenu->GetSelectedItem()) {
      if (UseImagesMenuCaption) Cap = Item->FCaption;
      DrawGlyphAndCaption(C, T, FMargin, FSpacing, FLayout, Cap, Item->FImageIndex, FSkinImagesMenu->FImages, P,
                          Enabled(), false, 0);
      return;
    }
  }
  auto* Src = dynamic_cast<TbsSkinImageSource*>(Parent());
  if (FGlyph->Empty() && Src) {
    forms::TCustomImageList* L = Src->Images();
    bool En = Enabled();
    if (!Enabled() && Src->DisabledImages()) {
      L = Src->DisabledImages();
      // These pictures already show the disabled state, so they are drawn as enabled to avoid
      // greying them a second time.
      En = true;
    } else if (!TransparentRule && (AMouseIn || ADown) && Src->HotImages()) {
      L = Src->HotImages();
    }
    DrawGlyphAndCaption(C, T, FMargin, FSpacing, FLayout, Cap, FImageIndex, L, P, En, false, 0);
    return;
  }
  if (FGlyph->Empty() && ImageValid(ImageList, FImageIndex)) {
    DrawGlyphAndCaption(C, T, FMargin, FSpacing, FLayout, Cap, FImageIndex, ImageList, P, Enabled(), false, 0);
    return;
  }
  DrawBitmapGlyphAndCaption(C, T, FMargin, FSpacing, FLayout, Cap, FGlyph.get(), FNumGlyphs, GlyphFrame, P, false, 0);
}

void TbsSkinSpeedButton::CreateStateImage(TBitmap* B, TRect R, bool ADown, bool AMouseIn) {
  if (!UseSkinSize && ResizeMode != 1) {
    CreateResizedStateImage(B, R, ADown, AMouseIn);
    return;
  }
  CreateSkinImageFromRect(B, Picture, R);
  gdi::TCanvas* C = B->Canvas();
  SetCaptionFont(C);
  C->Font()->SetColor(CaptionColor(ADown, AMouseIn));
  bool DrawDefault = true;
  // For this button the handler runs before DrawContent, which then draws the whole content or
  // none of it.
  if (OnPaint) OnPaint(this, C, NewClRect, ADown, AMouseIn, DrawDefault);
  if (!DrawDefault) return;
  DrawContent(C, NewClRect, ADown && AMouseIn, ADown, AMouseIn, false,
              ButtonGlyphNum(FNumGlyphs, Enabled(), ADown, AMouseIn));
}

void TbsSkinSpeedButton::CreateResizedStateImage(TBitmap* B, TRect R, bool ADown, bool AMouseIn) {
  if (ResizeMode == 0 && Picture)
    B->Canvas()->CopyRect({0, 0, B->Width(), B->Height()}, Picture->Canvas(), R);
  else if ((ResizeMode == 2 || ResizeMode == 3) && Picture)
    ComposeStretchedSkinImage(B, Picture, R, ClRect, true);
  const TRect T{ClRect.Left, ClRect.Top, ClRect.Right + B->Width() - RectWidth(R),
                ClRect.Bottom + B->Height() - RectHeight(R)};
  gdi::TCanvas* C = B->Canvas();
  SetCaptionFont(C);
  C->Font()->SetColor(CaptionColor(ADown, AMouseIn));
  bool DrawDefault = true;
  if (OnPaint) OnPaint(this, C, NewClRect, ADown, AMouseIn, DrawDefault);
  if (!DrawDefault) return;
  // The two areas differ when this state's rect has another size than SkinRect: NewClRect is
  // measured from SkinRect, T from R. Menu and parent images use NewClRect, the rest T.
  const bool MenuOrBar = (FSkinImagesMenu && UseImagesMenuImage && FSkinImagesMenu->GetSelectedItem()) ||
                         (FGlyph->Empty() && dynamic_cast<TbsSkinImageSource*>(Parent()));
  DrawContent(C, MenuOrBar ? NewClRect : T, ADown && AMouseIn, ADown, AMouseIn, false,
              ButtonGlyphNum(FNumGlyphs, Enabled(), ADown, AMouseIn));
}

void TbsSkinSpeedButton::CreateControlDefaultImage(TBitmap* B) {
  const TRect R = ClientRect();
  gdi::TCanvas* C = B->Canvas();
  const bool Pressed = PressedLook();
  DrawPlainButtonFrame(C, R, Pressed, FMouseIn, Designing() || !FFlat);
  C->Font()->Assign(DefaultFont());
  SetCharset(C->Font(), FSD, DefaultFont());
  if (!Enabled()) C->Font()->SetColor(gdi::clBtnShadow);
  bool DrawDefault = true;
  if (OnPaint) OnPaint(this, C, R, FDown, FMouseIn, DrawDefault);
  if (!DrawDefault) return;
  // Repeats the choice DrawContent will make, because the pressed flag depends on it. For a
  // grouped button that is down with the pointer elsewhere, a bitmap glyph can be drawn pressed
  // while a list image is not.
  const bool FromGlyph = !(FGlyph->Empty() && (dynamic_cast<TbsSkinImageSource*>(Parent()) ||
                                               ImageValid(ImageList, FImageIndex))) &&
                         !(FSkinImagesMenu && UseImagesMenuImage && FSkinImagesMenu->GetSelectedItem());
  DrawContent(C, R, FromGlyph ? Pressed : FDown && FMouseIn, FDown, FMouseIn, false,
              ButtonGlyphNum(FNumGlyphs, Enabled(), FDown, FMouseIn));
}

// Draws straight onto the canvas when the button is transparent and at rest, so that what lies
// behind it shows through; the other states go through a bitmap that covers the whole area.
void TbsSkinSpeedButton::Paint() {
  if (Width() <= 0 || Height() <= 0) return;
  GetSkinData();
  const bool Pressed = PressedLook();
  gdi::TCanvas* C = Canvas();
  if (FIndex == -1) {
    if (!Pressed && !FMouseIn && Transparent()) {
      C->Font()->Assign(DefaultFont());
      SetCharset(C->Font(), FSD, DefaultFont());
      if (!Enabled()) C->Font()->SetColor(gdi::clBtnShadow);
      bool DrawDefault = true;
      if (OnPaint) OnPaint(this, C, ClientRect(), FDown, FMouseIn, DrawDefault);
      if (DrawDefault)
        DrawContent(C, ClientRect(), false, FDown, FMouseIn, true, ButtonGlyphNum(FNumGlyphs, Enabled(), FDown, false));
      return;
    }
    TbsGraphicSkinCustomControl::Paint();
    return;
  }
  if (CanMorphing() && FMorphKf > 0 && FMorphKf < 1 && !Transparent()) {
    TBitmap B(Width(), Height()), B2(Width(), Height());
    CreateStateImage(&B, SkinRect, false, false);
    CreateStateImage(&B2, FLook.ActiveSkinRect, false, true);
    DrawMorphedLooks(C, &B, &B2, FLook.MorphKind, FMorphKf);
    return;
  }
  if (Pressed) {
    // The pressed face passes true for both flags, so a grouped button that stays down looks the
    // same with or without the pointer.
    DrawThroughBitmap(C, Width(), Height(), [&](TBitmap* B) { CreateStateImage(B, FLook.DownSkinRect, true, true); });
  } else if (FMouseIn || (CanMorphing() && FMorphKf == 1)) {
    DrawThroughBitmap(C, Width(), Height(), [&](TBitmap* B) { CreateStateImage(B, FLook.ActiveSkinRect, false, true); });
  } else if (Transparent()) {
    if (UseSkinFont)
      ApplyDescriptionFont(C->Font(), FLook.FontName, FLook.FontHeight, FLook.FontStyle);
    else
      C->Font()->Assign(DefaultFont());
    SetCharset(C->Font(), FSD, DefaultFont());
    const auto& Colors = FSD->SkinColors();
    C->Font()->SetColor(!Enabled() ? Colors.cBtnShadow : UseSkinFontColor ? Colors.cBtnText : DefaultFont()->Color());
    bool DrawDefault = true;
    if (OnPaint) OnPaint(this, C, NewClRect, FDown, FMouseIn, DrawDefault);
    if (DrawDefault)
      DrawContent(C, NewClRect, false, FDown, FMouseIn, true, ButtonGlyphNum(FNumGlyphs, Enabled(), FDown, FMouseIn));
  } else {
    // Reached only at rest and not transparent. The disabled rect is used when the skin has one,
    // the normal face otherwise.
    const TRect R = !Enabled() && !IsEmptyRect(FLook.DisabledSkinRect) ? FLook.DisabledSkinRect : SkinRect;
    DrawThroughBitmap(C, Width(), Height(), [&](TBitmap* B) { CreateStateImage(B, R, false, false); });
  }
}

}  // namespace skin
