// The frame component: construction on its form, property setters, size
// limits and the window procedure that takes the form's non-client area over.
#include "skin/forms/bsBusinessSkinForm.h"
#include "skin/forms/bsClientInActivePanel.h"
#include "skin/forms/bsFormLayerBorder.h"
#include "skin/forms/bsSkinMDI.h"
#include "skin/forms/bsSkinMDITabsBar.h"
#include "skin/data/bsSkinFormRegistry.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/win/WinApi.h"
#include "skin/controls/bsSkinComboBox.h"
#include "skin/controls/bsSkinEdit.h"
#include "skin/controls/bsSkinPanels.h"
#include "skin/images/bsLayerManager.h"
#include "skin/images/bsUtils.h"

namespace skin {

using namespace win;
using forms::TMessage;

namespace {
// Both hooks stay null until installed and may be replaced later, so each use in this file tests
// the pointer first. Nothing here deletes them; whoever installs a hook keeps it alive while
// frames exist.
TbsFrameMenuSupport* gMenuSupport = nullptr;
TbsFrameHintSupport* gHintSupport = nullptr;
}  // namespace

void SetFrameHintSupport(TbsFrameHintSupport* Support) { gHintSupport = Support; }
TbsFrameHintSupport* FrameHintSupport() { return gHintSupport; }

// The pause between two steps of the fade in DoFadeTimer, replaceable from outside. DoFadeTimer
// calls it without testing it, so it must hold a function: calling an empty std::function throws.
std::function<void()> FadeWait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };

void SetFrameMenuSupport(TbsFrameMenuSupport* Support) { gMenuSupport = Support; }
TbsFrameMenuSupport* FrameMenuSupport() { return gMenuSupport; }

// The frame is found through ownership: its constructor takes the form as owner, so it stands
// among the form's components. The first frame in component order wins; a null form or a form
// without a frame gives nullptr.
TbsBusinessSkinForm* FindSkinFormComponent(forms::TCustomForm* Form) {
  if (!Form) return nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* f = dynamic_cast<TbsBusinessSkinForm*>(Form->Components(i))) return f;
  return nullptr;
}

namespace {

// What an edit's context menu asks of its form: the frame's skin, for the
// menu's texts, and whether there is a frame to show a skin menu at all.
TbsSkinData* FrameSkinDataOf(forms::TCustomForm* Form, bool* HasFrame) {
  TbsBusinessSkinForm* F = FindSkinFormComponent(Form);
  // Reported apart from the return value because a frame may have no skin data: that gives nullptr
  // with HasFrame true, while a form without a frame gives nullptr with HasFrame false.
  if (HasFrame) *HasFrame = F != nullptr;
  return F ? F->SkinData() : nullptr;
}

}  // namespace

// ------------------------------------------------------------------ construction
TbsBusinessSkinForm::TbsBusinessSkinForm(TComponent* AOwner) : TComponent(AOwner) {
  FindFormFrameSkinData = FrameSkinDataOf;
  FForm = dynamic_cast<forms::TCustomForm*>(AOwner);
  // A null owner fails the cast as well. The refusal comes before anything is hooked, since all
  // that follows uses FForm untested.
  if (!FForm) throw EInvalidCast(u"Invalid class typecast");
  FQuickButtons = std::make_unique<TbsQuickButtonItems>(this);
  FLayerManager = new TbsLayerManager(this);
  FMenuLayerManager = new TbsLayerManager(this);
  FBorderLayer = new TbsFormLayerBorder(this);
  FIsVistaOs = IsWindowsVistaOrLater();
  for (auto* f : {&FDefCaptionFont, &FDefInActiveCaptionFont}) {
    *f = std::make_unique<gdi::TFont>();
    (*f)->SetName(u"Arial");
    (*f)->SetStyle(gdi::TFontStyles{gdi::fsBold});
    (*f)->SetHeight(14);
  }
  FDefCaptionFont->SetColor(gdi::clBtnText);
  FDefMenuItemFont = std::make_unique<gdi::TFont>();
  FDefMenuItemFont->SetName(u"Arial");
  FDefMenuItemFont->SetHeight(14);
  FDefInActiveCaptionFont->SetColor(gdi::clBtnShadow);
  FLogoBitMap = std::make_unique<gdi::TBitmap>();
  FIsLayerEnabled = IsLayeringSupported();
  RMTop = std::make_unique<TBitmap>();
  RMLeft = std::make_unique<TBitmap>();
  RMBottom = std::make_unique<TBitmap>();
  RMRight = std::make_unique<TBitmap>();
  // Each timer starts disabled and gets a handler that holds this frame, so the timers must be
  // stopped before the state they work on is torn down, as the destructor, WM_DESTROY and
  // MSG_SKIN_CHANGING do.
  auto makeTimer = [this](unsigned ms, void (TbsBusinessSkinForm::*tick)()) {
    auto* t = new forms::TTimer(this);
    t->SetEnabled(false);
    t->SetInterval(ms);
    t->OnTimer = [this, tick](TObject*) { (this->*tick)(); };
    return t;
  };
  MouseTimer = makeTimer(50, &TbsBusinessSkinForm::MouseTimerTick);
  MorphTimer = makeTimer(25, &TbsBusinessSkinForm::MorphTimerTick);
  AnimateTimer = makeTimer(25, &TbsBusinessSkinForm::AnimateTimerTick);

  // A skin change reaches the frame as a message to its form; without the
  // forms' delivery in place a skin loaded later would free the pictures the
  // frame's objects still draw from.
  if (!SkinFormRegistry()) InstallFormsSkinRegistry();
  // The system menu, the tray menu and the form's popup menus open through
  // the frame menus once whoever shows menus has installed them
  // (SetFrameMenuSupport); until then the frame shows none.

  FForm->SetBorderIcons({});
  // The form's shortcut event belongs to the frame from here on. A handler of the application goes
  // into the frame's own OnShortCut, which FormShortCutHandler runs before its own keys.
  FForm->OnShortCut = [this](win::MSG& Msg, bool& Handled) { FormShortCutHandler(Msg, Handled); };
  FForm->SetAutoSize(false);

  // The frame's procedure is in place before the window's next creation; a
  // window that exists already recalculates its frame now.
  OldWindowProc = FForm->WindowProc;
  FForm->WindowProc = [this](TMessage& M) { SkinFormWndProc(M); };
  if (FForm->HandleAllocated())
    SetWindowPos(FForm->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

TbsBusinessSkinForm::~TbsBusinessSkinForm() {
  // The menu support hears of the end first, while the frame is still whole. The timers then stop
  // before the objects go, so that no tick meets a half-cleared frame.
  if (gMenuSupport) gMenuSupport->FrameDestroyed(this);
  for (auto* t : {MouseTimer, MorphTimer, AnimateTimer}) t->SetEnabled(false);
  ClearObjects();
  // Going with its form (the form's own parts already gone by the time its
  // components go): the form is not touched. Otherwise it gets its own
  // procedure and keys back.
  const bool formGoes = !Owner() && ComponentState().Contains(rtl::csDestroying);
  // The procedure and the shortcut handler installed by the constructor hold this frame. On a form
  // that lives on they must be taken off, or its next message would enter a destroyed object.
  if (!formGoes) {
    FForm->WindowProc = OldWindowProc;
    FForm->OnShortCut = OnShortCut;
    if (FForm->HandleAllocated()) {
      if (FHasRgn) SetWindowRgn(FForm->Handle(), nullptr, TRUE);
      // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE again. The form's own procedure was
      // put back above, so that one answers and the client area loses the frame's margins.
      SetWindowPos(FForm->Handle(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
  }
  if (FIcon) DestroyIcon(FIcon);
}

void TbsBusinessSkinForm::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only removal matters: each pointer to the component that goes is set to null here, so later
  // messages find null instead of a freed object.
  if (Operation != rtl::opRemove) return;
  if (AComponent == FMSD) FMSD = nullptr;
  if (AComponent == FSD) {
    FSD = nullptr;
    // The objects, the window region and the border draw from the skin's
    // pictures: the frame falls back to its default look at once, so the
    // messages that follow see no skin.
    if (!ComponentState().Contains(rtl::csDestroying) && !FForm->ComponentState().Contains(rtl::csDestroying))
      ApplySkinData();
    else {
      // With the frame or its form on the way out, ApplySkinData is not run. Only what draws from
      // the vanishing skin is dropped: the flag that selects skinned painting, the objects and the
      // border's pictures.
      FSkinSupport = false;
      ClearObjects();
      FBorderLayer->InitFrame(nullptr, FForm);
    }
  }
  if (AComponent == FMainMenu) FMainMenu = nullptr;
  if (AComponent == SystemMenu) SystemMenu = nullptr;
  if (AComponent == MainMenuBar) MainMenuBar = nullptr;
  if (AComponent == MDITabsBar) MDITabsBar = nullptr;
  if (AComponent == TrayIcon) TrayIcon = nullptr;
  if (AComponent == SkinHint) SkinHint = nullptr;
  if (AComponent == reinterpret_cast<TComponent*>(StatusBar)) StatusBar = nullptr;
  if (AComponent == QuickImageList) QuickImageList = nullptr;
}

// ------------------------------------------------------------------ helpers
HWND TbsBusinessSkinForm::FormHandle() const { return FForm->HandleAllocated() ? FForm->Handle() : nullptr; }

// Going through FormHandle keeps a repaint request from creating the window: without a handle
// nothing happens. SendMessage returns only after the frame is painted, so callers must have the
// new state in place before they call.
void TbsBusinessSkinForm::SendNCPaint() {
  if (HWND h = FormHandle()) SendMessageW(h, WM_NCPAINT, 0, 0);
}

// This asks the frame's own FWindowState, not the form's WindowState, because a skinned form keeps
// its maximized state in the frame. Such a child shows no border or caption of its own, so the
// painting and sizing rows leave it out.
bool TbsBusinessSkinForm::MDIMaxChild() const { return IsMDIChild() && FWindowState == forms::wsMaximized; }
bool TbsBusinessSkinForm::IsMainForm() const {
  return forms::Application && forms::Application->MainForm() == FForm;
}
bool TbsBusinessSkinForm::HasBorder() const { return FForm->BorderStyle() != forms::bsNone; }
// Neither loading, reading, designing nor destroying (a component told of
// another's freeing is still settled).
bool TbsBusinessSkinForm::Settled() const {
  const auto s = ComponentState();
  return !s.Contains(rtl::csLoading) && !s.Contains(rtl::csReading) && !s.Contains(rtl::csDesigning) &&
         !s.Contains(rtl::csDestroying);
}

bool TbsBusinessSkinForm::LoadingOrDesigning() const {
  return ComponentState().Contains(rtl::csLoading) || Designing();
}

TRect TbsBusinessSkinForm::FormBounds() const { return FForm->BoundsRect(); }

void TbsBusinessSkinForm::SetFormBounds(int L, int T, int W, int H) { FForm->SetBounds(L, T, W, H); }

// Forwards a message to the procedure that was in place before the frame hooked the form. Handlers
// that need the form's state updated first call this themselves and then clear callOld, so that
// the message is not processed twice.
void TbsBusinessSkinForm::CallOld(TMessage& M) {
  if (OldWindowProc) OldWindowProc(M);
  else FForm->WndProc(M);
}

// A preview always looks active. MDI forms and MDI children go by FFormActive, which DoNCActivate
// keeps from WM_NCACTIVATE; other forms are asked directly.
bool TbsBusinessSkinForm::GetFormActive() const {
  if (PreviewMode) return true;
  if (IsMDIChild() || IsMDIForm()) return FFormActive;
  return FForm->Active();
}

// Height of the caption for the look without a skin. DoNCCalcSize adds 3 pixels of border to it,
// so the client area starts 22 pixels down (19 + 3) on a normal form and 18 (15 + 3) on a tool
// window; DefaultHitTest relies on the same sums.
int TbsBusinessSkinForm::GetDefaultCaptionHeight() const {
  auto bs = FForm->BorderStyle();
  return bs == forms::bsToolWindow || bs == forms::bsSizeToolWin ? 15 : 19;
}

int TbsBusinessSkinForm::GetDefaultButtonSize() const {
  auto bs = FForm->BorderStyle();
  return bs == forms::bsToolWindow || bs == forms::bsSizeToolWin ? 13 : 17;
}

// ------------------------------------------------------------------ setters
void TbsBusinessSkinForm::SetSkinData(TbsSkinData* Value) {
  // The old skin's notification is withdrawn before the pointer changes and the new one is asked
  // for after, so that Notification hears of the freeing of exactly the skin in use.
  if (FSD) FSD->RemoveFreeNotification(this);
  FSD = Value;
  if (FSD) FSD->FreeNotification(this);
  // This comes before ApplySkinData, so that the skin is applied with the new flag. An MDI child
  // does not take the flag from the skin data and keeps the value it has.
  if (Value && !IsMDIChild()) FSkinnableForm = Value->SkinnableForm();
  if (!Designing()) ApplySkinData();
  if (gMenuSupport) gMenuSupport->SkinDataChanged(this);
}

void TbsBusinessSkinForm::SetMenusSkinData(TbsSkinData* Value) {
  if (FMSD) FMSD->RemoveFreeNotification(this);
  FMSD = Value;
  if (FMSD) FMSD->FreeNotification(this);
}

void TbsBusinessSkinForm::SetAlphaBlend(bool Value) {
  if (FAlphaBlend == Value) return;
  FAlphaBlend = Value;
  // The value is kept even when it cannot be applied yet. A window shown later picks it up in
  // DoShowWindow, which reads FAlphaBlend to decide whether to start layered.
  if (!Settled() || !FIsLayerEnabled || !FormHandle()) return;
  HWND h = FormHandle();
  LONG_PTR ex = GetWindowLongW(h, GWL_EXSTYLE);
  if (Value) {
    // The layered style has to be on the window before its alpha is set, because
    // SetLayeredWindowAttributes fails on a window without it.
    if (!(ex & WS_EX_LAYERED)) SetWindowLongW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    SetWindowAlpha(FAlphaBlendValue);
  } else if (ex & WS_EX_LAYERED) {
    SetWindowLongW(h, GWL_EXSTYLE, ex & ~LONG_PTR(WS_EX_LAYERED));
  }
}

void TbsBusinessSkinForm::SetAlphaBlendValue(int Value) {
  if (FAlphaBlendValue == Value) return;
  FAlphaBlendValue = Value;
  if (FAlphaBlend && Settled() && FIsLayerEnabled) SetWindowAlpha(Value);
}

void TbsBusinessSkinForm::SetWindowAlpha(int Alpha) {
  // Alpha runs from 0 (invisible) to 255 (opaque). The cast keeps only the low byte, so callers
  // must stay in that range: 256 would arrive as 0.
  if (HWND h = FormHandle()) SetLayeredWindowAttributes(h, 0, BYTE(Alpha), LWA_ALPHA);
}

void TbsBusinessSkinForm::SetBorderIcons(TbsBorderIcons Value) {
  FBorderIcons = Value;
  if (LoadingOrDesigning()) return;
  ApplyBorderIconsToObjects();
  SendNCPaint();
}

void TbsBusinessSkinForm::SetDefCaptionFont(gdi::TFont* Value) {
  FDefCaptionFont->Assign(Value);
  // This font serves only the look without a skin, so a skinned frame has nothing to repaint.
  // Assign copies the font's settings; the caller's object is not kept.
  if (!LoadingOrDesigning() && !FSkinSupport) SendNCPaint();
}

void TbsBusinessSkinForm::SetDefInActiveCaptionFont(gdi::TFont* Value) {
  FDefInActiveCaptionFont->Assign(Value);
  if (!LoadingOrDesigning() && !FSkinSupport) SendNCPaint();
}

void TbsBusinessSkinForm::SetShowIcon(bool Value) {
  FShowIcon = Value;
  if (!LoadingOrDesigning()) SendNCPaint();
}

void TbsBusinessSkinForm::SetUseRibbon(bool Value) {
  FUseRibbon = Value;
  // A ribbon draws the caption itself in place of the skinned frame, so switching it on takes the
  // skinned frame off. Switching it off does not bring the frame back; that needs
  // SetSkinnableForm(true).
  if (!Designing() && Value) SetSkinnableForm(false);
}

void TbsBusinessSkinForm::SetSkinnableForm(bool Value) {
  bool ribbon = FUseRibbon;
  // Taken before the form may be hidden below, since hiding can change which window is active.
  FFormActive = GetFormActive();
  if (Designing()) return;
  bool wasMaximized = false;
  // While the frame is skinned the maximized state lives in FWindowState, otherwise in the form.
  // The form is hidden and returned to normal under the outgoing scheme, then maximized under the
  // incoming one at the end, so the two records never both claim it.
  if (FWindowState == forms::wsMaximized && FSkinnableForm) {
    FForm->Hide();
    FWindowState = forms::wsNormal;
    wasMaximized = true;
  } else if (FForm->WindowState() == forms::wsMaximized && !FSkinnableForm) {
    FForm->SetWindowState(forms::wsNormal);
    FForm->Hide();
    wasMaximized = true;
  }
  FSkinnableForm = ribbon ? false : Value;
  ApplySkinData();
  ChangeSkinDataWalk(nullptr, FForm);
  // The switch changes which margins WM_NCCALCSIZE takes off the window. The system asks for them
  // again only when told that the frame changed.
  if (HWND h = FormHandle())
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (wasMaximized) {
    if (!FSkinnableForm) FForm->SetWindowState(forms::wsMaximized);
    else SetWindowState(forms::wsMaximized);
    FForm->Show();
  }
}

void TbsBusinessSkinForm::SetFormBorderStyle(forms::TFormBorderStyle BS) {
  FForm->SetBorderStyle(BS);
  ChangeSkinDataWalk(nullptr, FForm);
}

void TbsBusinessSkinForm::SetFormStyle(forms::TFormStyle FS) {
  // Only a switch between normal and stay-on-top is accepted; a request for an MDI style returns
  // without changing anything.
  if (FS != forms::fsNormal && FS != forms::fsStayOnTop) return;
  FForm->SetFormStyle(FS);
  ChangeSkinDataWalk(nullptr, FForm);
}

void TbsBusinessSkinForm::ApplyNativeBorderIcons() {
  forms::TBorderIcons icons;
  // The native system menu goes to the form only when the frame is not skinned and the caption
  // buttons are not hidden. Maximize and minimize follow FBorderIcons in both cases.
  if (!HideCaptionButtons && !FSkinnableForm) icons.Include(forms::biSystemMenu);
  if (FBorderIcons.Contains(biMaximize)) icons.Include(forms::biMaximize);
  if (FBorderIcons.Contains(biMinimize)) icons.Include(forms::biMinimize);
  FForm->SetBorderIcons(icons);
}

bool TbsBusinessSkinForm::IsSizeableFrame() const {
  auto bs = FForm->BorderStyle();
  return AlwaysResize || bs == forms::bsSizeable || bs == forms::bsSizeToolWin;
}

// Answers afresh on each call whether the border is drawn by separate layered windows. The answer
// can therefore change while the border is on screen, and the MSG_LAYERED_BORDERS_CHANGED row
// brings the two in line again. The null and Empty tests must stay ahead of the tests of
// LayerFrame.
bool TbsBusinessSkinForm::IsLayeredBorderInUse() const {
  return FSD && !FSD->Empty && FSD->ShowLayeredBorders() && FSD->LayerFrame &&
         FSD->LayerFrame->PictureIndex != -1 && FIsLayerEnabled && FSkinnableForm && !AlwaysDisableLayeredFrames &&
         !PreviewMode && HasBorder() && !IsMDIChild() && !FSmartEffectsShow;
}

// True when the form should first appear at alpha 0 and become opaque together with its border in
// DoFadeTimer. Forms that blend or fade are left out, because they take the layered path of their
// own in the same two methods.
bool TbsBusinessSkinForm::DeferShowForLayeredBorder() const {
  return FIsVistaOs && IsLayeredBorderInUse() && !FAlphaBlend && !AlphaBlendAnimation &&
         !(FSD && FSD->AnimationForAllWindows);
}

void TbsBusinessSkinForm::EnableShadow(bool AShowShadow, bool AHideFormBefore) {
  if (!FIsLayerEnabled || FHaveShadow == AShowShadow) return;
  FHaveShadow = AShowShadow;
  HWND h = FormHandle();
  if (!h) return;
  bool hidden = AHideFormBefore && FForm->Visible();
  if (hidden) FForm->Hide();
  LONG_PTR cs = GetClassLongPtrW(h, GCL_STYLE);
  // CS_DROPSHADOW is a style of the window class, so the change reaches other windows of the same
  // class too. Hiding before and showing after makes the window appear anew with the changed
  // style.
  SetClassLongPtrW(h, GCL_STYLE, AShowShadow ? (cs | CS_DROPSHADOW) : (cs & ~LONG_PTR(CS_DROPSHADOW)));
  if (hidden) FForm->Show();
}

// ------------------------------------------------------------------ limits
int TbsBusinessSkinForm::GetMinWidth() {
  if (!FSkinSupport) return MinWidth > 0 ? MinWidth : 120;
  int pw = FSD->Picture().Width();
  bool minimized = FWindowState == forms::wsMinimized;
  if (pw < MinWidth && !minimized) return MinWidth;
  if (FSD->FormMinWidth > 0) return MinWidth > FSD->FormMinWidth && !minimized ? MinWidth : FSD->FormMinWidth;
  return pw;
}

// The least height is what the frame alone needs: a picture 120 high with a client part of 80
// leaves 40. A larger MinHeight replaces it, except when rolled up or minimized, where only the
// frame is to be seen. Without a skin a normal form needs 19 + 6 = 25.
int TbsBusinessSkinForm::GetMinHeight() {
  int h = FSkinSupport ? FSD->Picture().Height() - (FSD->ClRect.Bottom - FSD->ClRect.Top)
                       : GetDefaultCaptionHeight() + 6;
  if (h >= MinHeight || FRollUpState || FWindowState == forms::wsMinimized) return h;
  return MinHeight;
}

int TbsBusinessSkinForm::GetMaxWidth() {
  // Zero means that no limit was set, and the monitor then decides. The rectangle is filled with
  // the screen's size beforehand and handed to GetMonitorWorkArea to adjust; without a Screen
  // object it starts empty.
  if (MaxWidth != 0) return MaxWidth;
  TRect r = rtl::Rect(0, 0, forms::Screen ? forms::Screen->Width() : 0, forms::Screen ? forms::Screen->Height() : 0);
  GetMonitorWorkArea(FormHandle(), !MaximizeOnFullScreen, r);
  return r.Width();
}

int TbsBusinessSkinForm::GetMaxHeight() {
  if (MaxHeight != 0) return MaxHeight;
  TRect r = rtl::Rect(0, 0, forms::Screen ? forms::Screen->Width() : 0, forms::Screen ? forms::Screen->Height() : 0);
  GetMonitorWorkArea(FormHandle(), !MaximizeOnFullScreen, r);
  return r.Height();
}

// ------------------------------------------------------------------ shortcuts
void TbsBusinessSkinForm::FormShortCutHandler(win::MSG& Msg, bool& Handled) {
  if (OnShortCut) OnShortCut(Msg, Handled);
  if (Handled) return;
  // Bit 29 of a key message's lParam is set while Alt is down.
  const bool alt = (Msg.lParam & (LPARAM(1) << 29)) != 0;
  const bool ctrlOrShift = (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_SHIFT) & 0x8000);
  if (alt && !ctrlOrShift && Msg.wParam == WPARAM(VK_SPACE)) {
    ShowSystemMenuAtButton();
    // Releasing Alt after Alt+Space still yields an SC_KEYMENU command without a character. The
    // flag lets the WM_SYSCOMMAND row swallow that one command, which would otherwise close the
    // menu just opened.
    AltKeyTaken = true;
    FInShortCut = false;
    Handled = true;
    return;
  }
  if (gMenuSupport) gMenuSupport->FormShortCut(this, Msg, Handled);
}

// ------------------------------------------------------------------ window procedure
TPoint TbsBusinessSkinForm::ScreenToFramePoint(TPoint P) const {
  RECT r{};
  if (HWND h = FormHandle()) GetWindowRect(h, &r);
  else r = FForm->BoundsRect();
  return {P.X - r.Left, P.Y - r.Top};
}

bool TbsBusinessSkinForm::PointInCaptionObject(TPoint P) {
  for (auto& o : FObjectList) {
    auto* c = dynamic_cast<TbsSkinCaptionObject*>(o.get());
    if (!c || !c->ObjectRect.Contains(P)) continue;
    // Quick buttons sit at the left end of the caption and must not drag the form. Three buttons
    // with images 16 wide take 3 * (16 + 8) = 72 pixels, so the caption proper starts beyond
    // ObjectRect.Left + 72.
    if (FQuickButtons->Count() > 0 && QuickImageList)
      return P.X > c->ObjectRect.Left + FQuickButtons->Count() * (QuickImageList->Width() + 8);
    return true;
  }
  return false;
}

int TbsBusinessSkinForm::DefaultHitTest(TPoint P) {
  int W = FForm->Width(), H = FForm->Height();
  bool borders = FWindowState == forms::wsNormal && !FRollUpState && IsSizeableFrame();
  if (borders) {
    // An object under the pointer wins over the sizing edges, so that a button close to the border
    // can still be clicked.
    if (ActiveObject != -1) return HTOBJECT;
    int X = P.X, Y = P.Y;
    // Corners are tested before sides, since a corner point satisfies both side tests as well. On
    // a form 300 wide, X from 0 to 2 is the left edge and X from 298 the right one.
    if (X <= 2 && Y <= 2) return HTTOPLEFT;
    if (X >= W - 2 && Y <= 2) return HTTOPRIGHT;
    if (X <= 2 && Y >= H - 2) return HTBOTTOMLEFT;
    if (X >= W - 2 && Y >= H - 2) return HTBOTTOMRIGHT;
    if (X <= 2) return HTLEFT;
    if (Y <= 2) return HTTOP;
    if (X >= W - 2) return HTRIGHT;
    if (Y >= H - 2) return HTBOTTOM;
  }
  if (GetDefCaptionRect().Contains(P)) return HTCAPTION;
  // The same insets as DoNCCalcSize uses without a skin. The two must change together, or the
  // system would report client points where the frame is painted.
  if (rtl::Rect(3, GetDefaultCaptionHeight() + 3, W - 3, H - 3).Contains(P)) return HTCLIENT;
  return HTOBJECT;
}

int TbsBusinessSkinForm::SkinHitTest(TPoint P) {
  if (FRollUpState || FWindowState == forms::wsMinimized) return PointInCaptionObject(P) ? HTCAPTION : HTOBJECT;
  bool inCaption = PointInCaptionObject(P);
  // The active object keeps the pointer outside the caption and the client area. During a move or
  // size loop it does not, so the sizing edges can answer.
  if (ActiveObject != -1 && !inCaption && !NewClRect.Contains(P) && !FSizeMove) return HTOBJECT;
  int W = FForm->Width(), H = FForm->Height();
  if (FWindowState != forms::wsMaximized && IsSizeableFrame()) {
    int b = FSD->BorderW;
    // A point is near the edge when a step of BorderW in one of four directions leaves the window.
    // With a border of 4 and a width of 300, X = 3 steps to -1 and X = 297 to 301, so both are
    // near; X = 150 is not, unless Y is close to an edge.
    TPoint probes[4] = {{P.X - b, P.Y}, {P.X, P.Y - b}, {P.X + b, P.Y}, {P.X, P.Y + b}};
    bool nearEdge = false;
    if (FSD->Mask().Empty()) {
      for (auto& q : probes)
        if (!rtl::Rect(0, 0, W, H).Contains(q)) nearEdge = true;
    } else if (!NewMaskRectArea.Contains(P)) {
      for (auto& q : probes)
        if (!PointInFrameMask(q)) nearEdge = true;
    }
    if (!nearEdge) {
      if (NewClRect.Contains(P)) return HTCLIENT;
      return inCaption ? HTCAPTION : HTOBJECT;
    }
    // Near the edge, the four corner points decide first and the strips between them next. A point
    // that falls in none of these goes on to the client and caption tests below.
    const TPoint &LT = NewHitTestLTPoint, &RT = NewHitTestRTPoint, &LB = NewHitTestLBPoint, &RB = NewHitTestRBPoint;
    if (P.X <= LT.X && P.Y <= LT.Y) return HTTOPLEFT;
    if (P.X >= RT.X && P.Y <= RT.Y) return HTTOPRIGHT;
    if (P.X <= LB.X && P.Y >= LB.Y) return HTBOTTOMLEFT;
    if (P.X >= RB.X && P.Y >= RB.Y) return HTBOTTOMRIGHT;
    if (rtl::Rect(LT.X, 0, RT.X, NewClRect.Top).Contains(P)) return HTTOP;
    if (rtl::Rect(LB.X, NewClRect.Bottom, RB.X, H).Contains(P)) return HTBOTTOM;
    if (rtl::Rect(0, LT.Y, NewClRect.Left, LB.Y).Contains(P)) return HTLEFT;
    if (rtl::Rect(NewClRect.Right, RT.Y, W, RB.Y).Contains(P)) return HTRIGHT;
  }
  if (NewClRect.Contains(P)) return HTCLIENT;
  return inCaption ? HTCAPTION : HTOBJECT;
}

void TbsBusinessSkinForm::SkinFormWndProc(TMessage& M) {
  // The menu support sees each message before the frame does, so menus can close before the
  // message changes the frame.
  if (gMenuSupport) gMenuSupport->CloseMenusOnMessage(this, M);
  // Kept for the whole switch because a row may change FSkinnableForm through SetSkinnableForm.
  // SecondDispatch reads the member again and so follows the new value.
  const bool skinnable = FSkinnableForm;
  bool callOld = true;  // the previous procedure runs after the row
  switch (M.Msg) {
    case WM_DESTROY:
      for (auto* t : {MouseTimer, MorphTimer, AnimateTimer}) t->SetEnabled(false);
      FBorderLayer->Hide();
      if (IsMDIChild()) {
        // The state goes back to normal before the main form is told, because its
        // MSG_MDI_CHILD_RESTORED row looks again for a maximized child.
        FWindowState = forms::wsNormal;
        NotifyMDIFrame(MSG_MDI_CHILD_RESTORED);
        UpdateMainMenuBarItems();
        UpdateMainFormTabsBar();
      }
      break;
    case WM_SIZE:
      // During a drag the skin is fitted by DoLiveResize on WM_SIZING, so this only refreshes the
      // client area for the logo. At other times DoSizeChange does the work and calls the previous
      // procedure itself.
      if (FSizeMove && FFullDrag) {
        if (!FLogoBitMap->Empty() && !IsMDIForm()) FForm->Invalidate();
      } else {
        DoSizeChange(M);
        callOld = false;
      }
      break;
    case WM_ACTIVATE:
      if (!skinnable) break;
      // The form must know its new active state first: the caption painting and UpdateActiveLook
      // that follow go by it.
      CallOld(M);
      callOld = false;
      SendNCPaint();
      if (MDIMaxChild()) UpdateActiveLook(false);
      else {
        ResetObjectStates();
        UpdateActiveLook(true);
      }
      if (IsMDIForm()) UpdateMainMenuBarItems();
      break;
    case WM_SETTEXT:
      if (!skinnable) break;
      // The new text has to be stored before the caption is painted and before the MDI menu and
      // tab copy it.
      CallOld(M);
      callOld = false;
      if (HasBorder() && !MDIMaxChild()) SendNCPaint();
      if (IsMDIChild()) {
        UpDateChildCaptionInMenu(FForm);
        RefreshMDIBarTab(FForm);
      }
      break;
    case WM_MOUSEACTIVATE:
      if (skinnable && IsMDIChild()) {
        auto* client = MDIClientOf(MDIMainForm());
        // The MDI client of this window system: a click activates the child.
        if (client && client->ActiveMDIChild() != FForm) client->ActivateChild(FForm);
        else if (client && !FFormActive) {
          FFormActive = true;
          UpdateActiveLook(!MDIMaxChild());
        }
      }
      break;
    case WM_ERASEBKGND: {
      callOld = false;
      // An MDI form leaves its background alone here, and its client area is painted through
      // PaintMDIClientBG. The exception is while ShowClientInActiveEffect builds its panel, when
      // FClientInActiveDraw lets the painting through.
      if (IsMDIForm() && !FClientInActiveDraw) break;
      HDC dc = reinterpret_cast<HDC>(M.WParam);
      if (!FSkinSupport) PaintBGDefault(dc);
      else if (FUseRibbon && FSD->MDIBGPictureIndex != -1) PaintBG3(dc);
      else if (FSD->BGPictureIndex == -1) PaintBG(dc);
      else PaintBG2(dc);
      break;
    }
    case WM_SHOWWINDOW:
      DoShowWindow(M);
      break;
    case WM_SETCURSOR:
      if (skinnable && UseFormCursorInNCArea) {
        int code = LOWORD(M.LParam);
        // The codes from HTLEFT to HTBOTTOMRIGHT keep their sizing cursors. Any other part of the
        // frame is passed on as client area, so the form's own cursor shows there; the high word,
        // which carries the mouse message, stays as it was.
        if (code < HTLEFT || code > HTBOTTOMRIGHT) M.LParam = MAKELPARAM(HTCLIENT, HIWORD(M.LParam));
      }
      break;
    case WM_GETMINMAXINFO:
      if (skinnable) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(M.LParam);
        // The previous procedure runs first here so that its defaults do not
        // replace the frame's limits.
        CallOld(M);
        callOld = false;
        if (mmi) {
          mmi->ptMinTrackSize = {GetMinWidth(), GetMinHeight()};
          mmi->ptMaxTrackSize = {GetMaxWidth(), GetMaxHeight()};
        }
      }
      break;
    case WM_WINDOWPOSCHANGED:
      DoPositionChanged(M);
      break;
    case WM_DISPLAYCHANGE:
      if (HasBorder() && (FForm->Width() > GetMaxWidth() || FForm->Height() > GetMaxHeight())) NudgeFormWidth();
      break;
    case WM_NCCALCSIZE:
      if (skinnable) {
        DoNCCalcSize(M);
        callOld = false;
      }
      break;
    case WM_NCHITTEST:
      if (skinnable) {
        TPoint p = ScreenToFramePoint({GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
        M.Result = FSkinSupport ? SkinHitTest(p) : DefaultHitTest(p);
        // The first touch of a frame object is tracked at once and starts MouseTimer. While the
        // timer runs, further hit tests leave the tracking to it.
        if (!MouseTimer->Enabled() && M.Result == HTOBJECT) {
          TrackActiveObject(p.X, p.Y, true);
          MouseTimer->SetEnabled(true);
        }
        callOld = false;
      }
      break;
    case WM_NCPAINT:
      if (skinnable) {
        callOld = false;
        // The previous procedure is skipped even when nothing is painted, or the system would draw
        // its own frame over a borderless form or a maximized child.
        if (!HasBorder() || MDIMaxChild()) break;
        if (FSkinSupport) PaintNCSkin(nullptr, false);
        else if (!FStopPainting) PaintNCDefault(nullptr, false);
      }
      break;
    case WM_NCACTIVATE:
      if (skinnable) {
        DoNCActivate(M);
        callOld = false;
      }
      break;
    case WM_SYNCPAINT:
      if (skinnable && FRollUpState) {
        SendNCPaint();
        M.Result = 0;
        callOld = false;
      }
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of a command for itself, so they are masked off: F122
      // and F120 (hex) both count as SC_RESTORE.
      if ((M.WParam & 0xFFF0) == SC_RESTORE) {
        if (OnRestore) OnRestore(this);
      } else if ((M.WParam & 0xFFF0) == SC_KEYMENU) {
        callOld = false;
        if (AltKeyTaken && M.LParam == 0) {
          AltKeyTaken = false;  // the Alt of a shortcut just taken
          break;
        }
        if (!InMainMenu) SkinMenuClose();
        if (gMenuSupport) gMenuSupport->KeyMenu(this, int(M.LParam));
        callOld = false;
      }
      break;
    case WM_TIMER:
      // Timer 1 is the one DoShowWindow starts to bring the window from alpha 0 to its final look.
      if (M.WParam == 1) DoFadeTimer();
      break;
    case WM_SIZING:
      if (FSizeMove && FFullDrag) {
        DoLiveResize(M);
        callOld = false;
      }
      break;
    case WM_MOVING:
      if (skinnable) DoMoving(M);
      break;
    case WM_ENTERSIZEMOVE:
      if (skinnable) {
        POINT p;
        GetCursorPos(&p);
        FOnMouseDownCoord = p;
        // Hover and capture are dropped before the loop begins, because the mouse now belongs to
        // the system's move loop. FSizeMove then changes how WM_SIZE, WM_SIZING and SkinHitTest
        // behave until the loop ends.
        ResetObjectStates();
        MouseTimer->SetEnabled(false);
        ActiveObject = MouseCaptureObject = -1;
        FSizeMove = true;
        FFullDrag = true;  // windows always show their contents while dragged here
      }
      break;
    case WM_EXITSIZEMOVE:
      if (skinnable) {
        if (IsLayeredBorderInUse()) FBorderLayer->SetBoundsWithForm();
        // DoLiveResize stored the sizes the drag proposed. If the form ended at another size, the
        // stored bounds are taken from the form and the skin is fitted once more. FSizing is read
        // here, so it must not be cleared earlier.
        if (FSizing && (FForm->Width() != FFormWidth || FForm->Height() != FFormHeight)) {
          FFormLeft = FForm->Left();
          FFormTop = FForm->Top();
          FFormWidth = FForm->Width();
          FFormHeight = FForm->Height();
          UpdateSkinFrame(true);
        }
        FSizing = FSizeMove = false;
        MouseTimer->SetEnabled(false);
        ActiveObject = OldActiveObject = MouseCaptureObject = -1;
        if (FSD && !FSD->Empty) SendNCPaint();
      }
      break;
    default:
      if (M.Msg == MSG_SKIN_CHANGING) {
        // A skin change comes in three messages. On this first one everything that draws from the
        // old pictures is let go before they are replaced; MSG_SKIN_CHANGED applies the new ones,
        // and MSG_SKIN_CHANGE_DONE refits the MDI children. Another skin's change leaves this
        // frame untouched.
        if (reinterpret_cast<TbsSkinData*>(M.WParam) == FSD && FSD) {
          FStopPainting = true;
          FSkinSupport = false;
          for (auto* t : {MouseTimer, MorphTimer, AnimateTimer}) t->SetEnabled(false);
          ClearObjects();
          BeforeChangeSkinDataWalk(FSD, FForm);
          if (OnBeforeChangeSkinData) OnBeforeChangeSkinData(this);
        }
      } else if (M.Msg == MSG_SKIN_CHANGED) {
        FStopPainting = false;
        auto* sd = reinterpret_cast<TbsSkinData*>(M.WParam);
        if (sd == FSD && FSD) ApplySkinData();
        // The walk runs for every skin, not just the frame's own, because controls on the form may
        // use other skin data.
        ChangeSkinDataWalk(sd, FForm);
      } else if (M.Msg == MSG_SKIN_CHANGE_DONE) {
        if (reinterpret_cast<TbsSkinData*>(M.WParam) == FSD && IsMDIForm()) RefitMDIChildren();
        if (OnAfterChangeSkinData) OnAfterChangeSkinData(this);
      } else if (M.Msg == MSG_MDI_CHILD_REFIT) {
        if (MDIMaxChild()) {
          // A maximized child has no border, so filling the area means its bounds start at the
          // origin of the MDI client and take the area's full size.
          TRect A = GetMDIChildArea();
          FForm->SetBounds(0, 0, A.Width(), A.Height());
        }
          } else if (M.Msg == MSG_MDI_CHILD_MAXIMIZED) {
        if (IsMDIForm()) {
          FMDIChildMaximized = true;
          SendNCPaint();
          if (gMenuSupport) gMenuSupport->MDIChildMaximized(this);
        }
      } else if (M.Msg == MSG_MDI_CHILD_RESTORED) {
        if (IsMDIForm()) {
          // Searched again rather than set to false, since another child may still be maximized.
          FMDIChildMaximized = FindMaximizedMDIChild() != nullptr;
          SendNCPaint();
          if (gMenuSupport) gMenuSupport->MDIChildRestored(this);
        }
      } else if (M.Msg == MSG_LAYERED_BORDERS_CHANGED) {
        if (!IsLayeredBorderInUse()) {
          if (FBorderLayer->FVisible) FBorderLayer->Hide();
        } else if (FForm->Visible() && !FBorderLayer->FVisible) {
          FBorderLayer->SetActive(FFormActive, false);
          FBorderLayer->ShowWithForm();
          FForm->Show();
        }
      } else if (M.Msg == MSG_SKIN_MENU_CLOSED) {
        SkinMenuClose();
      } else if (M.Msg == MSG_RESOURCE_STRINGS_CHANGED) {
        LoadObjectHints();
      } else if (M.Msg == MSG_SKINNABLE_FORM_CHANGED) {
        if (!FUseRibbon && FSD && reinterpret_cast<TbsSkinData*>(M.WParam) == FSD && !IsMDIChild())
          SetSkinnableForm(FSD->SkinnableForm());
      } else if (M.Msg == MSG_SHOWN_FROM_TRAY) {
        // The tag marks a form brought back from the tray that may not yet report itself visible;
        // several rows accept it in place of Visible(). It is cleared last, after the foreground
        // has been passed to the main form and then to the first visible stay-on-top form.
        if (FForm->Tag() == ShownFromTrayTag) {
          if (IsLayeredBorderInUse()) {
            if (forms::Application && forms::Application->MainForm() && forms::Application->MainForm()->HandleAllocated())
              SetForegroundWindow(forms::Application->MainForm()->Handle());
            for (int i = 0; forms::Screen && i < forms::Screen->FormCount(); ++i) {
              forms::TCustomForm* f = forms::Screen->Forms(i);
              if (f->Visible() && f->FormStyle() == forms::fsStayOnTop && f->HandleAllocated()) {
                SetForegroundWindow(f->Handle());
                break;
              }
            }
          }
          FForm->SetTag(0);
        }
      } else if (M.Msg == MSG_QUERY_SKIN_FRAME) {
        M.Result = skinnable || !FIsVistaOs ? 12853 : 12852;
        callOld = false;
      } else if (M.Msg == MSG_SMART_EFFECTS_BEGIN) {
        FSmartEffectsShow = true;
      } else if (M.Msg == MSG_SMART_EFFECTS_END) {
        if (FSmartEffectsShow) {
          // The flag must be cleared before the test below, because IsLayeredBorderInUse answers
          // false while it is set and the border would stay hidden.
          FSmartEffectsShow = false;
          if ((FForm->Visible() || FForm->Tag() == ShownFromTrayTag) && IsLayeredBorderInUse()) {
            ProcessPendingMessages();
            FBorderLayer->SetActive(true, false);
            FBorderLayer->ShowWithFormAnimation();
          }
        }
      } else if ((M.Msg == MSG_SKIN_PAINT_TO_DC || (M.Msg == MSG_SKIN_PAINT_NC_TO_DC && M.LParam == 16802)) &&
                 skinnable) {
        callOld = false;
        HDC dc = reinterpret_cast<HDC>(M.WParam);
        if (M.Msg == MSG_SKIN_PAINT_NC_TO_DC || (dc && HasBorder() && !MDIMaxChild())) {
          if (dc) {
            if (FSkinSupport) PaintNCSkin(dc, true);
            else PaintNCDefault(dc, true);
          }
          M.Result = M.Msg == MSG_SKIN_PAINT_TO_DC ? 12851 : 16802;
        }
      }
      break;
  }
  if (callOld) CallOld(M);
  // Mouse handling of the frame's objects comes after the previous procedure, so the result set
  // there is the one the sender gets.
  SecondDispatch(M);
}

void TbsBusinessSkinForm::SecondDispatch(TMessage& M) {
  if ((M.Msg == WM_NCLBUTTONDOWN || M.Msg == WM_NCRBUTTONDOWN) && IsMDIChild())
    if (auto* client = MDIClientOf(MDIMainForm()); client && client->ActiveMDIChild() != FForm)
      client->ActivateChild(FForm);
  if (M.Msg == WM_LBUTTONUP) {
    // A button released over the client area still ends a press that began on a frame object. The
    // point (-1, -1) lies outside the frame. This runs before the skinnable test below, so the
    // release is not lost when the frame has been switched off meanwhile.
    ObjectMouseUp(forms::mbLeft, -1, -1);
    return;
  }
  if (M.Msg == WM_RBUTTONUP) {
    ObjectMouseUp(forms::mbRight, -1, -1);
    return;
  }
  if (!FSkinnableForm) return;
  if (M.Msg < WM_NCMOUSEMOVE || M.Msg > WM_NCMBUTTONDBLCLK) return;
  TPoint p = ScreenToFramePoint({GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)});
  // For non-client mouse messages WParam carries the code that WM_NCHITTEST returned, so HTCAPTION
  // here comes from SkinHitTest or DefaultHitTest.
  bool caption = M.WParam == WPARAM(HTCAPTION);
  switch (M.Msg) {
    case WM_NCMOUSEMOVE: ObjectMouseMove(p.X, p.Y); break;
    case WM_NCLBUTTONDOWN:
      // A press that finds FSizeMove still set belongs to moving or sizing the window: the flag is
      // dropped and no object is pressed.
      if (FSizeMove) {
        FSizeMove = false;
        break;
      }
      // The pointer may have arrived without a move message, so the object under it is looked up
      // before it is pressed. The other button presses below keep this order.
      TrackActiveObject(p.X, p.Y, true);
      ObjectMouseDown(forms::mbLeft, p.X, p.Y);
      // Dragging by the caption is the system's work, so the caption object must not hold the
      // mouse.
      if (caption) MouseCaptureObject = -1;
      M.Result = 0;
      break;
    case WM_NCLBUTTONUP: ObjectMouseUp(forms::mbLeft, p.X, p.Y); break;
    case WM_NCLBUTTONDBLCLK:
      TrackActiveObject(p.X, p.Y, true);
      ObjectMouseDown(forms::mbLeft, p.X, p.Y);
      ObjectDblClick();
      if (caption) {
        CaptionDblClick();
        MouseCaptureObject = -1;
      }
      break;
    case WM_NCRBUTTONDOWN:
      TrackActiveObject(p.X, p.Y, true);
      ObjectMouseDown(forms::mbRight, p.X, p.Y);
      if (caption) {
        MouseCaptureObject = -1;
        if (!DisableSystemMenu) {
          POINT c;
          GetCursorPos(&c);
          PopupSystemMenuAt(c);
        }
      }
      break;
    case WM_NCRBUTTONUP: ObjectMouseUp(forms::mbRight, p.X, p.Y); break;
    case WM_NCRBUTTONDBLCLK:
      TrackActiveObject(p.X, p.Y, true);
      ObjectMouseDown(forms::mbRight, p.X, p.Y);
      if (caption) MouseCaptureObject = -1;
      break;
    default: break;
  }
}

void TbsBusinessSkinForm::DoNCCalcSize(TMessage& M) {
  if (!M.LParam) return;
  // LParam points either to a RECT or to an NCCALCSIZE_PARAMS, depending on WParam. The latter
  // begins with the window's new rectangle, so one cast serves both. What is left in it becomes
  // the client area.
  auto* r = reinterpret_cast<RECT*>(M.LParam);
  if (HasBorder() && !MDIMaxChild()) {
    if (!FSkinSupport) {
      r->Left += 3;
      r->Top += GetDefaultCaptionHeight() + 3;
      r->Right -= 3;
      r->Bottom -= 3;
    } else {
      // The margins come from the picture around its client part, whatever the form's size. A
      // picture 200 wide with ClRect from 5 to 195 takes 5 from the left and 195 - 200 = -5 from
      // the right.
      CalcSkinRects();
      r->Left += FSD->ClRect.Left;
      r->Top += FSD->ClRect.Top;
      r->Right += FSD->ClRect.Right - FSD->Picture().Width();
      r->Bottom += FSD->ClRect.Bottom - FSD->Picture().Height();
    }
  }
  // A window smaller than its margins would give a negative client area; it is held at zero size
  // instead.
  r->Right = std::max(r->Right, r->Left);
  r->Bottom = std::max(r->Bottom, r->Top);
  M.Result = 0;
}

void TbsBusinessSkinForm::DoSizeChange(TMessage& M) {
  // With FBorderLayerChangeSize set, the sizes were already stored by DoPositionChanged, and the
  // border and skin are fitted before the form's contents follow at the end. Otherwise the form
  // takes its size first and the frame copies it.
  if (!FBorderLayerChangeSize) {
    CallOld(M);
    FFormWidth = FForm->Width();
    FFormHeight = FForm->Height();
  }
  HMagnetized = VMagnetized = HMagnetized2 = VMagnetized2 = false;
  if (FSkinSupport) {
    // Below the minimum the fixed parts of the skin have no room, so fitting waits until the form
    // is large enough.
    if (FSD && FSkinnableForm && FFormWidth >= GetMinWidth() && FFormHeight >= GetMinHeight()) {
      if (IsLayeredBorderInUse()) {
        if (FBorderLayerChangeSize) FBorderLayer->SetBoundsWithForm3(FFormLeft, FFormTop, FFormWidth, FFormHeight);
        else FBorderLayer->SetBoundsWithForm();
      }
      UpdateSkinFrame(true);
    }
  } else if (FSkinnableForm) {
    UpdateWindowRegion(true);
    SendNCPaint();
  }
  if (FBorderLayerChangeSize) CallOld(M);
  if (FAlphaBlend && FAlphaBlendValue != 255 && FIsLayerEnabled) {
    SendNCPaint();
    FForm->Invalidate();
  }
  if (!FLogoBitMap->Empty() && !IsMDIForm()) FForm->Invalidate();
}

void TbsBusinessSkinForm::DoLiveResize(TMessage& M) {
  FSizing = true;
  FBorderLayerChangeSize = false;
  HMagnetized = VMagnetized = HMagnetized2 = VMagnetized2 = false;
  // The form may amend the proposed rectangle here, so it is read only afterwards. The window does
  // not have this size yet, which is why FForm's width and height still differ from the stored
  // ones below.
  CallOld(M);
  auto* r = reinterpret_cast<RECT*>(M.LParam);
  if (!r) return;
  FFormWidth = r->Width();
  FFormHeight = r->Height();
  if (!FSD || (FSD->Empty && FSkinnableForm)) {
    UpdateWindowRegion(true);
  } else if (FSkinnableForm && FForm->Width() >= GetMinWidth() && FForm->Height() >= GetMinHeight() &&
             (FForm->Width() != FFormWidth || FForm->Height() != FFormHeight)) {
    FOldFormLeft = FFormLeft;
    FOldFormTop = FFormTop;
    UpdateSkinFrame(true);
  }
}

void TbsBusinessSkinForm::DoPositionChanged(TMessage& M) {
  auto* wp = reinterpret_cast<WINDOWPOS*>(M.LParam);
  if (!wp) return;
  FFormLeft = wp->x;
  FFormTop = wp->y;
  // When the border leads the resize, the new size is stored now, ahead of the WM_SIZE that
  // follows; DoSizeChange then relies on it.
  if (!FSizing && FBorderLayerChangeSize) {
    FFormWidth = wp->cx;
    FFormHeight = wp->cy;
  }
  // Sizing by the left or top edge moves the origin as well, so the border is placed with the new
  // corner and size. The previous procedure runs only after this method, so the form may still
  // hold its old place here.
  if (FSizing && IsLayeredBorderInUse() && (FForm->Left() != FFormLeft || FForm->Top() != FFormTop))
    FBorderLayer->SetBoundsWithForm3(FFormLeft, FFormTop, FFormWidth, FFormHeight);
  if (!FSizing && !FBorderLayerChangeSize) {
    if (IsLayeredBorderInUse()) FBorderLayer->MoveWithForm2(FFormLeft, FFormTop);
    FOldFormLeft = FFormLeft;
    FOldFormTop = FFormTop;
  }
}

void TbsBusinessSkinForm::DoMoving(TMessage& M) {
  auto* r = reinterpret_cast<RECT*>(M.LParam);
  if (!r) return;
  int w = FForm->Width(), h = FForm->Height();
  // A maximized form must not be dragged away: the proposed rectangle is replaced by the one it
  // has. An MDI child is left out of this.
  if (FWindowState == forms::wsMaximized && !IsMDIChild()) {
    *r = rtl::Rect(FForm->Left(), FForm->Top(), FForm->Left() + w, FForm->Top() + h);
  } else if (Magnetic) {
    // The move loop gives a child window (an MDI child) its rectangle in the
    // parent's client coordinates; the edges are met on the screen.
    POINT o{0, 0};
    HWND self = FormHandle();
    if (self && (GetWindowLongW(self, GWL_STYLE) & WS_CHILD))
      if (HWND parent = GetParent(self)) ClientToScreen(parent, &o);
    // With the parent's client area at (100, 80) on the screen, a child proposed at 10 is tested
    // at 110. If MagnetizeBounds moves it to 100, taking the offset off again gives 0.
    int l = r->Left + o.X, t = r->Top + o.Y;
    MagnetizeBounds(l, t, w, h);
    *r = rtl::Rect(l - o.X, t - o.Y, l - o.X + w, t - o.Y + h);
  }
}

void TbsBusinessSkinForm::DoNCActivate(TMessage& M) {
  FBorderLayerChangeSize = false;
  if (!FrameMenuSupport() || !FrameMenuSupport()->MenuHeldByPointer(this)) SkinMenuClose();
  if (FLayerManager->IsVisible()) FLayerManager->Hide();
  if (FMenuLayerManager->IsVisible()) FMenuLayerManager->Hide();
  FFormActive = M.WParam != 0;
  // A point outside the frame leaves no object under the pointer, so an inactive frame keeps no
  // highlighted button.
  if (!FFormActive) TrackActiveObject(-1, -1, false);
  if (IsMDIChild()) CallOld(M);
  else M.Result = 1;
  if (MDIMaxChild() || !HasBorder()) {
    UpdateActiveLook(false);
  } else {
    // The form's own state may still be the old one while the message runs.
    SendNCPaint();
    UpdateActiveLook(true);
  }
  if (MDIMaxChild())
    if (forms::TCustomForm* main = MDIMainForm()) main->Perform(WM_NCPAINT, 0, 0);
  if (FForm->Visible() && ClientInActiveEffect) {
    if (FFormActive) HideClientInActiveEffect();
    else ShowClientInActiveEffect();
  }
  if (IsMDIChild()) {
    UpdateMainMenuBarItems();
    UpdateMainFormTabsBar();
    UpDateChildActiveInMenu();
  }
  if (FForm->Visible()) {
    if (IsLayeredBorderInUse()) FBorderLayer->SetActive(FFormActive, true);
  } else if (FForm->Tag() != ShownFromTrayTag && IsLayeredBorderInUse()) {
    FBorderLayer->Hide();
  }
}

void TbsBusinessSkinForm::NotifyMDIFrame(unsigned Msg) {
  // The main form gets the message only if it is another form with a window; a frame never
  // notifies itself.
  if (forms::TCustomForm* main = MDIMainForm(); main && main != FForm && main->HandleAllocated())
    SendMessageW(main->Handle(), Msg, 0, 0);
}

void TbsBusinessSkinForm::ShowClientInActiveEffect() {
  // A panel left from an earlier deactivation goes first, so there is at most one.
  // FClientInActiveDraw is raised only around ShowPanel, so that an MDI form paints its background
  // during that call and not at other times.
  HideClientInActiveEffect();
  FClientInActivePanel = new TbsClientInActivePanel(this);
  FClientInActiveDraw = true;
  FClientInActivePanel->ShowPanel(FForm, int(ClientInActiveEffectType));
  FClientInActiveDraw = false;
}

void TbsBusinessSkinForm::HideClientInActiveEffect() {
  if (!FClientInActivePanel) return;
  FClientInActivePanel->HidePanel();
  delete FClientInActivePanel;
  FClientInActivePanel = nullptr;
}

void TbsBusinessSkinForm::CancelModeOnMDIFormEditors() {
  // The search covers the components the form owns, so an editor created with another owner is not
  // reached.
  for (int i = 0; i < FForm->ComponentCount(); ++i) {
    auto* C = dynamic_cast<forms::TControl*>(FForm->Components(i));
    if (!C || !C->Visible() || !C->Enabled()) continue;
    if (dynamic_cast<TbsSkinComboFace*>(C) || dynamic_cast<TbsSkinCustomEdit*>(C)) C->Perform(forms::CM_CANCELMODE, 0, 0);
  }
}

void TbsBusinessSkinForm::PaintMDIClientBG(HDC DC) {
  if (!FSD || FSD->Empty) PaintMDIBGDefault(DC);
  else if (FSD->MDIBGPictureIndex != -1) PaintBG3(DC);
  else if (FSD->BGPictureIndex == -1) PaintBG(DC);
  else PaintBG2(DC);
}

void TbsBusinessSkinForm::DoShowWindow(TMessage& M) {
  bool layering = FIsLayerEnabled && (FAlphaBlend || AlphaBlendAnimation || (FSD && FSD->AnimationForAllWindows));
  if (M.WParam) {
    KeepClientSize();
    // FStartShow allows the placement on the monitor to happen once. It is used up on the first
    // show, or dropped at once for the default position, so later shows keep the place the user
    // chose.
    if (FStartShow && PositionInMonitor == bspDefault) FStartShow = false;
    if (FStartShow && FWindowState == forms::wsNormal) {
      FStartShow = false;
      ApplyPositionInMonitor();
    }
    if (FSkinnableForm) {
      // An animated show with a blend value of 0 would end invisible, so the value becomes opaque.
      if (FSD && FSD->AnimationForAllWindows && FAlphaBlendValue == 0) FAlphaBlendValue = 255;
      if (layering || DeferShowForLayeredBorder()) {
        if (HWND h = FormHandle()) {
          LONG_PTR ex = GetWindowLongW(h, GWL_EXSTYLE);
          if (!(ex & WS_EX_LAYERED)) SetWindowLongW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
          // The window is made fully transparent before it appears, and its border with it, so
          // neither shows unpainted. Timer 1 then fires as soon as messages run again, and
          // DoFadeTimer brings both up.
          SetWindowAlpha(0);
          if (IsLayeredBorderInUse() && (FForm->Visible() || FForm->Tag() == ShownFromTrayTag)) {
            FBorderLayer->CheckFormAlpha(0, false);
            FBorderLayer->ShowWithForm();
          }
          SetTimer(h, 1, 1, nullptr);
        }
      }
      if (!IsMDIForm()) NudgeFormWidth();
      // The frame shows menus through its menu bar only.
      if (FForm->Menu()) FForm->SetMenu(nullptr);
      if (IsMDIChild()) {
        AddChildToMenu(FForm);
        AddChildToBar(FForm);
      }
    } else if (layering) {
      if (HWND h = FormHandle()) {
        SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
        SetWindowAlpha(0);
        SetTimer(h, 1, 1, nullptr);
      }
    }
  } else if (FSkinnableForm) {
    if (FLayerManager->IsVisible()) FLayerManager->Hide();
    if (FMenuLayerManager->IsVisible()) FMenuLayerManager->Hide();
    if (IsMDIChild()) {
      DeleteChildFromMenu(FForm);
      DeleteChildFromBar(FForm);
    }
  }
  const bool shown = FForm->Visible() || FForm->Tag() == ShownFromTrayTag;
  // The border is shown at once only when no timer was started for it above. On the layered and
  // deferred paths DoFadeTimer brings it up with the form; showing it here too would put the
  // border ahead of its form.
  if (M.WParam && IsLayeredBorderInUse() && shown && !layering && !DeferShowForLayeredBorder() &&
      !(FSD && FSD->AnimationForAllWindows)) {
    ProcessPendingMessages();
    FBorderLayer->SetActive(true, false);
    FBorderLayer->ShowWithForm();
  } else if (!M.WParam && IsLayeredBorderInUse()) {
    FBorderLayer->Hide();
  }
}

void TbsBusinessSkinForm::DoFadeTimer() {
  HWND h = FormHandle();
  if (!h) return;
  bool anim = AlphaBlendAnimation || (FSD && FSD->AnimationForAllWindows);
  const bool border = IsLayeredBorderInUse() && (FForm->Visible() || FForm->Tag() == ShownFromTrayTag);
  if (DeferShowForLayeredBorder()) {
    // The timer repeats until it is killed, and one tick is enough.
    KillTimer(h, 1);
    // Opaque first: the window system keeps a window's constant alpha when
    // it stops being layered, and the form was hidden at alpha 0.
    SetWindowAlpha(255);
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYERED));
    if (border) {
      FBorderLayer->SetActive(FForm->Active(), false);
      FBorderLayer->CheckFormAlpha(255, true);
    }
    return;
  }
  if (!FIsLayerEnabled || !(FAlphaBlend || anim)) return;
  KillTimer(h, 1);
  if (border) FBorderLayer->SetActive(FForm->Active(), false);
  // An animation without alpha blending ends opaque; with blending it ends at the value the user
  // set.
  int target = anim && !FAlphaBlend ? 255 : FAlphaBlendValue;
  if (anim) {
    // A target of 255 gives steps of 17, so 15 steps. A target of 100 gives steps of 6: sixteen
    // reach 96 and the last is cut to 100. A target below 15 still moves by 1, which keeps the
    // loop from running forever.
    int step = std::max(1, target / 15);
    ProcessPendingMessages();
    // The messages just processed may have closed the form. The window is checked before its alpha
    // is touched again.
    if (!IsWindow(h)) return;
    int alpha = 0;
    DWORD last = GetTickCountWin();
    // Steps of more than 5 ms; the wait sleeps instead of spinning.
    while (alpha < target) {
      DWORD now = GetTickCountWin();
      // The difference is unsigned, so it stays right when the tick counter wraps round to zero.
      if (now - last > 5) {
        last = now;
        alpha = std::min(alpha + step, target);
        SetWindowAlpha(alpha);
        if (border) FBorderLayer->CheckFormAlpha(alpha, true);
      } else {
        FadeWait();
      }
    }
  } else if (target != 255) {
    SetWindowAlpha(FAlphaBlendValue);
  }
  if (target == 255) {
    SetWindowAlpha(255);
    // An opaque window needs no layering, so the style comes off after the alpha has reached 255.
    // With a lower target it stays, since the blending depends on it.
    SetWindowLongW(h, GWL_EXSTYLE, GetWindowLongW(h, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYERED));
    if (border) FBorderLayer->CheckFormAlpha(255, true);
  }
}

}  // namespace skin
