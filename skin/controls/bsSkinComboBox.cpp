/*
 * Runs two drop-down controls on a shared face, TbsSkinComboFace, which places the button, tracks
 * a popup list and closes it when input goes elsewhere. DropDown sizes and shows the list, then
 * calls WatchForm and GrabOutsideClicks; CloseUp ends it, where true accepts the highlighted item
 * and false restores FOldItemIndex. During a drag the face holds the mouse capture, and FLBDown
 * and WasInLB tell MouseUp whether a choice is being made; otherwise the rows window holds it.
 * Handlers may destroy the control, so code that goes on after one takes a TLiveness first.
 */
#include "skin/controls/bsSkinComboBox.h"

#include <algorithm>

#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/WinApi.h"
#include "skin/controls/bsAppMessageFilters.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/data/bsResourceStrData.h"

namespace skin {

using forms::TLiveness;

namespace {

constexpr unsigned kAutoScrollTimer = 1;
constexpr unsigned kAutoScrollInterval = 25;
constexpr unsigned kFadeTimer = 2;
// Typed letters gather into one search string until a pause of this length, in milliseconds.
constexpr win::DWORD kSearchResetMs = 500;
// The least time, in milliseconds, between two completions in the edit.
constexpr win::DWORD kAutoCompleteMs = 200;
// A private message that is posted, not sent, so that GrabOutsideClicks runs only after the
// current mouse message has been dealt with.
constexpr unsigned CM_REGRAB = win::WM_USER + 0x3A0;

// True in the designer as well as during loading: in both cases setting an index must not fire the
// program's events.
bool IsLoading(TComponent* C) {
  return C->ComponentState().Contains(rtl::csLoading) || C->ComponentState().Contains(rtl::csDesigning);
}

win::POINT CursorPos() {
  win::POINT P{};
  win::GetCursorPos(&P);
  return P;
}

}  // namespace

// ------------------------------------------------------------------ popup list
TbsPopupListBox::TbsPopupListBox(TComponent* AOwner) : TbsSkinListBox(AOwner) {
  SetControlStyle(ControlStyle() + forms::TControlStyle{forms::csAcceptsControls, forms::csNoDesignVisible,
                                                        forms::csReplicatable});
  SetVisible(false);
  SetTabStop(false);
  ListBox->SetTabStop(false);
}

void TbsPopupListBox::CreateParams(forms::TCreateParams& P) {
  TbsSkinListBox::CreateParams(P);
  MenuPopupWindowParams(P);
  P.Style |= win::WS_CLIPCHILDREN;
}

void TbsPopupListBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // A click on the list must not activate it. The form would lose activation, and the hook set
    // in WatchForm would close the list under the pointer.
    case win::WM_MOUSEACTIVATE: M.Result = win::MA_NOACTIVATE; return;
    case forms::CM_VISIBLECHANGED: return;  // shown and hidden without activation by Show and Hide
    case win::WM_TIMER:
      if (M.WParam == kFadeTimer) {
        // The fade step returns false when there is nothing left to do, and the timer ends itself.
        if (!PopupFadeStep(this, FOldAlphaBlendValue, FadeAlpha)) win::KillTimer(Handle(), kFadeTimer);
        return;
      }
      break;
    default: break;
  }
  TbsSkinListBox::Dispatch(M);
}

void TbsPopupListBox::Show(TPoint Origin) {
  // The window must exist before SetWindowPos can show it. SetVisible comes after and only sets
  // the flag that IsPopupVisible reads, because Dispatch swallows CM_VISIBLECHANGED.
  HandleNeeded();
  SetBounds(Origin.X, Origin.Y, Width(), Height());
  win::SetWindowPos(Handle(), win::HWND_TOPMOST, Origin.X, Origin.Y, 0, 0,
                    win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOSIZE);
  SetVisible(true);
  Invalidate();
}

void TbsPopupListBox::StartFade(bool AlphaBlend, bool Animation, int Value) {
  ApplyPopupAlpha(this, AlphaBlend, Animation, Value, FOldAlphaBlend, FOldAlphaBlendValue);
  // The fade counts FadeAlpha up from 0 towards Value on its own timer. Without layered windows no
  // timer is started and the list simply appears.
  if (AlphaBlend && Animation && IsLayeringSupported()) {
    FOldAlphaBlendValue = Value;
    FadeAlpha = 0;
    win::SetTimer(Handle(), kFadeTimer, 5, nullptr);
  }
}

void TbsPopupListBox::Hide() {
  // A list that was never shown may have no window, and then only the flag is cleared. Stopping
  // the timer here keeps a late fade step from working on a hidden list.
  if (HandleAllocated()) {
    win::KillTimer(Handle(), kFadeTimer);
    win::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                          win::SWP_HIDEWINDOW);
  }
  SetVisible(false);
}

// ------------------------------------------------------------------ face base
TbsSkinComboFace::TbsSkinComboFace(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  // Shared with the hook that WatchForm puts on the form, which may still be called after this
  // control is gone.
  FWatchAlive = std::make_shared<bool>(true);
}

TbsSkinComboFace::~TbsSkinComboFace() {
  *FWatchAlive = false;
  // The form hook stays in the form's chain and turns idle through the flag cleared above. The
  // message filter can be taken out, and must be, as it captures this.
  RemoveAppMessageFilter(this);
}

void TbsSkinComboFace::SetUseSkinSize(bool Value) {
  FUseSkinSize = Value;
  if (!ComponentState().Contains(rtl::csLoading)) ChangeSkinData();
}

void TbsSkinComboFace::SetDefaultColor(TColor Value) {
  FDefaultColor = Value;
  if (FIndex == -1) Invalidate();
}

// True while the list is open and the pointer is off the face. Both the window rectangle and the
// pointer are in screen coordinates, so they compare directly.
bool TbsSkinComboFace::CanCancelDropDown() const {
  if (!IsPopupVisible()) return false;
  if (!HandleAllocated()) return true;
  win::RECT R;
  win::GetWindowRect(const_cast<TbsSkinComboFace*>(this)->Handle(), &R);
  return !R.Contains(CursorPos());
}

void TbsSkinComboFace::GetSkinData() {
  TbsSkinCustomControl::GetSkinData();
  if (FIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinComboBox*>(SkinDescriptionAt(FSD, FIndex));
  if (!D) return;
  ActiveSkinRect = D->ActiveSkinRect;
  ActiveFontColor = D->ActiveFontColor;
  SItemRect = D->SItemRect;
  ActiveItemRect = D->ActiveItemRect;
  // A skin without a focus frame for the item shows the normal item frame instead.
  FocusItemRect = IsEmptyRect(D->FocusItemRect) ? D->SItemRect : D->FocusItemRect;
  ItemLeftOffset = D->ItemLeftOffset;
  ItemRightOffset = D->ItemRightOffset;
  ItemTextRect = D->ItemTextRect;
  FontName = D->FontName;
  FontStyle = D->FontStyle;
  FontHeight = D->FontHeight;
  FontColor = D->FontColor;
  FocusFontColor = D->FocusFontColor;
  ButtonRect = D->ButtonRect;
  ActiveButtonRect = D->ActiveButtonRect;
  DownButtonRect = D->DownButtonRect;
  UnEnabledButtonRect = D->UnEnabledButtonRect;
  ListBoxName = D->ListBoxName;
  ItemStretchEffect = D->ItemStretchEffect;
  FocusItemStretchEffect = D->FocusItemStretchEffect;
  ShowFocus = D->ShowFocus;
}

void TbsSkinComboFace::AdjustSkinSize(int& W, int& H) {
  if (FUseSkinSize) {
    TbsSkinCustomControl::AdjustSkinSize(W, H);
    return;
  }
  // With a free size the height is left alone and only the right side moves: for a skin 100 wide
  // and W 160, a right point at 80 goes to 140 and the client area grows by 60.
  if (FIndex == -1) return;
  NewLTPoint = LTPt;
  NewRTPoint = {RTPt.X + W - RectWidth(SkinRect), RTPt.Y};
  NewClRect = ClRect;
  NewClRect.Right += W - RectWidth(SkinRect);
}

void TbsSkinComboFace::UpdateSkinRegion() {
  if (FUseSkinSize) {
    TbsSkinCustomControl::UpdateSkinRegion();
    return;
  }
  // A face of free size does not match the skin's mask, so a region left from before is removed or
  // it would clip the window.
  if (HandleAllocated() && FHasRgn) {
    win::SetWindowRgn(Handle(), nullptr, true);
    FHasRgn = false;
  }
}

void TbsSkinComboFace::ApplyDefaultFont() { Font()->Assign(FDefaultFont.get()); }

void TbsSkinComboFace::UpdateFaceRects() {
  const int W = Width(), H = Height();
  // The plain layout: at 120 by 20 the button covers 101 to 118 and the item 2 to 100, both from 2
  // to 18 in height.
  if (FIndex == -1 || FToolButtonStyle) {
    Button.R = {W - 19, 2, W - 2, H - 2};
    CBItem.R = {2, 2, Button.R.Left - 1, H - 2};
    return;
  }
  const int dW = W - RectWidth(SkinRect);
  Button.R = ButtonRect;
  // A button on the right moves with the right edge, one on the left stays. With a skin 100 wide
  // and RTPt.X 80 the limit is 20, so a button at 82 moves and one at 2 does not.
  if (ButtonRect.Left >= RectWidth(SkinRect) - RTPt.X) {
    Button.R.Left += dW;
    Button.R.Right += dW;
  }
  CBItem.R = ClRect;
  CBItem.R.Right += dW;
  // Only a face of free size can differ from the skin in height; the button and the item are then
  // stretched downwards.
  if (!FUseSkinSize) {
    const int dH = H - RectHeight(SkinRect);
    Button.R.Bottom += dH;
    CBItem.R.Bottom += dH;
  }
}

TPoint TbsSkinComboFace::PopupOrigin(int PopupWidth, int PopupHeight, bool RightAligned) {
  TPoint P{RightAligned ? Left() + Width() - PopupWidth : Left(), Top() + Height()};
  if (Parent()) P = Parent()->ClientToScreen(P);
  TRect WA{};
  GetMonitorWorkArea(HandleAllocated() ? Handle() : nullptr, true, WA);
  // A list that would pass the bottom of the work area opens above the face. With the face's
  // bottom at 720, its height 20, a list 200 high and the work area ending at 768, the list starts
  // at 500.
  if (WA.Bottom < P.Y + PopupHeight) P.Y = P.Y - Height() - PopupHeight;
  return P;
}

void TbsSkinComboFace::StartAutoScroll(int Mode) {
  // Mouse moves ask for the same mode again and again. Restarting the timer each time would keep
  // putting off its tick, so a repeat is ignored.
  if (Mode == TimerMode) return;
  TimerMode = Mode;
  if (!HandleAllocated()) return;
  if (FTimerOn) win::KillTimer(Handle(), kAutoScrollTimer);
  win::SetTimer(Handle(), kAutoScrollTimer, kAutoScrollInterval, nullptr);
  FTimerOn = true;
}

// TimerMode goes back to 0 so that the next StartAutoScroll is not taken for a repeat, and so that
// a WM_TIMER already in the queue is ignored by Dispatch.
void TbsSkinComboFace::StopAutoScroll() {
  if (FTimerOn && HandleAllocated()) win::KillTimer(Handle(), kAutoScrollTimer);
  FTimerOn = false;
  TimerMode = 0;
}

bool TbsSkinComboFace::IsOwnPopupWindow(win::HWND H) const {
  forms::TWinControl* P = PopupWindow();
  if (!H || !P || !P->HandleAllocated()) return false;
  // Goes up from H through its parents, so that the scroll bars and other children of the list
  // count as the list.
  for (win::HWND W = H; W; W = win::GetParent(W))
    if (W == P->Handle()) return true;
  return false;
}

void TbsSkinComboFace::WatchForm(bool On) {
  FWatching = On;
  // Switching off removes the filter only. The hook on the form stays and does nothing while
  // FWatching is false.
  if (!On) {
    RemoveAppMessageFilter(this);
    return;
  }
  // A press in any other window of the program closes the list; the press
  // goes on to its window.
  AddAppMessageFilter(this, [this](win::MSG& Msg) {
    switch (Msg.message) {
      case win::WM_LBUTTONDOWN:
      case win::WM_RBUTTONDOWN:
      case win::WM_MBUTTONDOWN:
      case win::WM_LBUTTONDBLCLK:
      case win::WM_NCLBUTTONDOWN:
      case win::WM_NCRBUTTONDOWN:
      case win::WM_NCMBUTTONDOWN: {
        // Returning false lets the message go on to its window; here the list deals with its own
        // presses.
        if (IsOwnPopupWindow(Msg.hwnd)) return false;
        bool Own = false;
        // A press on the face or a child of it is left to their own handlers. Closing here as well
        // would make FaceMouseDown find the list shut and open it again.
        for (win::HWND W = Msg.hwnd; W && HandleAllocated(); W = win::GetParent(W))
          if (W == Handle()) Own = true;
        if (!Own && IsPopupVisible()) CloseUp(false);
        return false;
      }
      case win::WM_LBUTTONUP:
        // Another control may have held the capture until this release. The grab is posted so that
        // it is taken after the release has been handled.
        if (IsPopupVisible() && !FLBDown && HandleAllocated()) win::PostMessageW(Handle(), CM_REGRAB, 0, 0);
        return false;
      default: return false;
    }
  });
  // The form: moving it or leaving it closes the list.
  forms::TCustomForm* F = forms::GetParentForm(this);
  // Each form is hooked once; without this test every opening would add another layer to its
  // WindowProc.
  if (F && F != FWatchedForm) {
    FWatchedForm = F;
    forms::TWndMethod Old = F->WindowProc;
    if (!Old) Old = [F](TMessage& M) { F->WndProc(M); };
    std::weak_ptr<bool> Alive = FWatchAlive;
    F->WindowProc = [Old, Alive, this](TMessage& M) {
      // The form handles the message first, and that may destroy this control. The flag is
      // therefore looked at afterwards, and before any member is touched.
      Old(M);
      auto A = Alive.lock();
      if (!A || !*A || !FWatching) return;
      const bool Moved = M.Msg == win::WM_MOVE;
      const bool Left = M.Msg == win::WM_ACTIVATE && win::LOWORD(M.WParam) == win::WA_INACTIVE;
      if ((Moved || Left) && IsPopupVisible()) CloseUp(false);
    };
  }
}

// Takes the mouse capture for the rows window, so that presses outside it arrive there and
// HandleGrabbedPress can judge them. While FLBDown is set the face needs the capture for the drag,
// so nothing is taken.
void TbsSkinComboFace::GrabOutsideClicks() {
  forms::TWinControl* W = PopupRowsWindow();
  if (IsPopupVisible() && !FLBDown && W && W->HandleAllocated() && !W->MouseCapture()) W->SetMouseCapture(true);
}

void TbsSkinComboFace::ReleaseGrab() {
  forms::TWinControl* W = PopupRowsWindow();
  if (W && W->HandleAllocated() && W->MouseCapture()) W->SetMouseCapture(false);
}

// Decides what a press means while the rows window holds the capture. True means that the press
// was used up or passed on and the caller must stop; false lets it through as a normal press on
// the rows.
bool TbsSkinComboFace::HandleGrabbedPress(TMessage& M) {
  forms::TWinControl* W = PopupRowsWindow();
  if (!W || !W->MouseCapture()) return false;
  // The coordinates are signed: a press to the left of the rows or above them has negative values.
  const TPoint Client{win::GET_X_LPARAM(M.LParam), win::GET_Y_LPARAM(M.LParam)};
  const TPoint Screen = W->ClientToScreen(Client);
  const win::HWND Target = win::WindowFromPoint(Screen);
  if (Target == W->Handle() && W->ClientRect().Contains(Client)) return false;  // a press on the rows
  // The capture is given up before the press is passed on, so that the target can take it for
  // itself, as a scroll bar does during a drag.
  ReleaseGrab();
  auto Forward = [&] {
    if (!Target) return;
    win::POINT P = Screen;
    // The position in the message belongs to the rows window and is converted to the target's own
    // client area.
    win::ScreenToClient(Target, &P);
    win::SendMessageW(Target, M.Msg, M.WParam, win::MAKELPARAM(win::WORD(P.X), win::WORD(P.Y)));
  };
  if (IsOwnPopupWindow(Target)) {  // the list's own scroll bars
    Forward();
    return true;
  }
  bool OnFace = false;
  for (win::HWND H = Target; H && HandleAllocated(); H = win::GetParent(H))
    if (H == Handle()) OnFace = true;
  TLiveness Live = Liveness();
  // CloseUp may end in the destruction of the control. A press on the face is not sent on, since
  // FaceMouseDown would open the list again at once; any other window gets its click.
  CloseUp(false);
  if (Live.Alive() && !OnFace) Forward();
  return true;
}

bool TbsSkinComboFace::FaceFocused() { return Focused(); }

void TbsSkinComboFace::FaceMouseDown(forms::TMouseButton Btn, int X, int Y) {
  TLiveness Live = Liveness();
  // With an inner edit the focus belongs to the edit, so the face takes it only without one.
  if (!Focused() && !HasEdit() && CanFocus()) {
    SetFocus();
    if (!Live.Alive()) return;
  }
  if (Btn != forms::mbLeft) return;
  const TPoint P{X, Y};
  // The whole face acts as the button when there is no edit or in tool button style. With an edit,
  // only the button area opens the list.
  const bool OnFace = Button.MouseIn || Button.R.Contains(P) || (CBItem.R.Contains(P) && !HasEdit()) || FToolButtonStyle;
  if (OnFace) {
    Button.Down = true;
    Invalidate();
    if (!IsPopupVisible()) {
      WasInLB = false;
      // FLBDown is set before DropDown so that GrabOutsideClicks leaves the capture with the face.
      // WasInLB stays false until the pointer has been over the rows, so the release of a plain
      // click keeps the list open.
      FLBDown = true;
      DropDown();
    } else {
      CloseUp(false);
    }
  } else if (IsPopupVisible()) {
    CloseUp(false);
  }
}

void TbsSkinComboFace::FaceMouseUp() {
  if (Button.Down) {
    Button.Down = false;
    Invalidate();
  }
}

void TbsSkinComboFace::TrackButtonHover(int X, int Y) {
  const bool In = Button.R.Contains(TPoint{X, Y});
  if (In != Button.MouseIn) {
    Button.MouseIn = In;
    Invalidate();
  }
}

void TbsSkinComboFace::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_TIMER:
      TbsSkinCustomControl::Dispatch(M);
      // The mode is tested as well as the timer, since a tick may still be waiting when scrolling
      // stops.
      if (M.WParam == kAutoScrollTimer && TimerMode != 0) AutoScrollStep(TimerMode);
      return;
    case win::WM_SIZE:
      TbsSkinCustomControl::Dispatch(M);
      UpdateFaceRects();
      return;
    case win::WM_GETDLGCODE:
      M.Result = win::DLGC_WANTARROWS | win::DLGC_WANTCHARS;
      // While the list is open all keys are asked for, so that Enter and Escape go to the list and
      // not to the dialog's default and cancel buttons.
      if (IsPopupVisible()) M.Result |= win::DLGC_WANTALLKEYS;
      return;
    case forms::CM_WANTSPECIALKEY:
      TbsSkinCustomControl::Dispatch(M);
      // 37 to 40 are the key codes of the four arrows, which would otherwise move the focus
      // between controls.
      if (M.WParam >= 37 && M.WParam <= 40) M.Result = 1;
      if (IsPopupVisible() && (M.WParam == win::VK_RETURN || M.WParam == win::VK_ESCAPE)) M.Result = 1;
      return;
    case forms::CM_MOUSEENTER:
      TbsSkinCustomControl::Dispatch(M);
      FMouseIn = true;
      // Only the looks that differ under the pointer need a redraw: a skin with a hot frame, or
      // the tool button.
      if ((FIndex != -1 && !IsEmptyRect(ActiveSkinRect)) || FToolButtonStyle) Invalidate();
      return;
    case forms::CM_MOUSELEAVE:
      TbsSkinCustomControl::Dispatch(M);
      FMouseIn = false;
      if (Button.MouseIn) {
        Button.MouseIn = false;
        Invalidate();
      }
      if ((FIndex != -1 && !IsEmptyRect(ActiveSkinRect)) || FToolButtonStyle) Invalidate();
      return;
    case forms::CM_ENABLEDCHANGED:
      TbsSkinCustomControl::Dispatch(M);
      // A disabled control gets no input with which to close its list, so the list is closed here.
      if (!Enabled() && IsPopupVisible()) {
        const forms::TLiveness Live = Liveness();
        CloseUp(false);  // OnCloseUp may free the box
        if (!Live.Alive()) return;
      }
      Invalidate();
      return;
    case win::WM_ERASEBKGND: M.Result = 1; return;
    case CM_REGRAB: GrabOutsideClicks(); return;
    default: break;
  }
  TbsSkinCustomControl::Dispatch(M);
}

// ------------------------------------------------------------------ combo box
TbsSkinCustomComboBox::TbsSkinCustomComboBox(TComponent* AOwner) : TbsSkinComboFace(AOwner) {
  SetControlStyle({forms::csCaptureMouse, forms::csOpaque, forms::csDoubleClicks, forms::csReplicatable,
                   forms::csAcceptsControls});
  FListBox = new TbsPopupListBox(this);
  // The inner list's own procedure is kept and still gets the messages the hook does not take. If
  // none was set, its WndProc is called directly.
  FListBoxWindowProc = FListBox->ListBox->WindowProc;
  if (!FListBoxWindowProc) FListBoxWindowProc = [L = FListBox->ListBox](TMessage& M) { L->WndProc(M); };
  FListBox->ListBox->WindowProc = [this](TMessage& M) { ListBoxWindowProcHook(M); };
  FListBox->ListBox->OnMouseMove = [this](TObject*, forms::TShiftState, int X, int Y) { ListBoxHover(X, Y); };
  // The check button on the list accepts the highlighted item, as Enter does.
  FListBox->OnCheckButtonClick = [this](TObject*) { CloseUp(true); };
  FListBox->UseSkinFont = true;
  SetTabStop(true);
  Font()->SetName(u"Arial");
  Font()->SetHeight(14);
  Font()->SetColor(gdi::clWindowText);
  SetBounds(Left(), Top(), 120, 20);
  FSkinDataName = u"combobox";
  UpdateFaceRects();
}

TbsSkinCustomComboBox::~TbsSkinCustomComboBox() {
  StopAutoScroll();
  WatchForm(false);
  if (FEdit) {
    TbsCustomEdit* E = FEdit;
    // The pointer is cleared before Free, so that anything called back during the destruction,
    // such as Notification, sees no edit. The list below is handled the same way.
    FEdit = nullptr;
    E->Free();
  }
  if (FListBox) {
    TbsPopupListBox* L = FListBox;
    FListBox = nullptr;
    L->Free();
  }
}

void TbsSkinCustomComboBox::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinComboFace::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  // The image test reads through FListBox, so it comes before the line that may clear that
  // pointer.
  if (FListBox && AComponent == FListBox->Images()) SetImages(nullptr);
  if (AComponent == FListBox) FListBox = nullptr;
  if (AComponent == FEdit) FEdit = nullptr;
}

// The items, the images and the list's looks live in the popup list, and these accessors pass
// through to it. The face keeps no copy, so there is nothing to keep in step. Setters that also
// change the face repaint it.
rtl::TStrings* TbsSkinCustomComboBox::Items() const { return FListBox->Items(); }
void TbsSkinCustomComboBox::SetItems(rtl::TStrings* Value) { FListBox->SetItems(Value); }
// Without a list, as during destruction, there is no chosen item and the result is -1.
int TbsSkinCustomComboBox::ItemIndex() const { return FListBox ? FListBox->ItemIndex() : -1; }
forms::TCustomImageList* TbsSkinCustomComboBox::Images() const { return FListBox ? FListBox->Images() : nullptr; }
void TbsSkinCustomComboBox::SetImages(forms::TCustomImageList* Value) {
  FListBox->SetImages(Value);
  Invalidate();
}
int TbsSkinCustomComboBox::ImageIndex() const { return FListBox->ImageIndex(); }
void TbsSkinCustomComboBox::SetImageIndex(int Value) {
  FListBox->SetImageIndex(Value);
  Invalidate();
}
rtl::TStrings* TbsSkinCustomComboBox::TabWidths() const { return FListBox->TabWidths(); }
void TbsSkinCustomComboBox::SetTabWidths(rtl::TStrings* Value) {
  FListBox->SetTabWidths(Value);
  Invalidate();
}
bool TbsSkinCustomComboBox::Sorted() const { return FListBox->Sorted(); }
void TbsSkinCustomComboBox::SetSorted(bool Value) { FListBox->SetSorted(Value); }
bool TbsSkinCustomComboBox::HorizontalExtent() const { return FListBox->HorizontalExtent(); }
void TbsSkinCustomComboBox::SetHorizontalExtent(bool Value) { FListBox->SetHorizontalExtent(Value); }
String TbsSkinCustomComboBox::ListBoxCaption() const { return FListBox->Caption(); }
void TbsSkinCustomComboBox::SetListBoxCaption(const String& Value) { FListBox->SetCaption(Value); }
bool TbsSkinCustomComboBox::ListBoxCaptionMode() const { return FListBox->CaptionMode(); }
void TbsSkinCustomComboBox::SetListBoxCaptionMode(bool Value) { FListBox->SetCaptionMode(Value); }
gdi::TFont* TbsSkinCustomComboBox::ListBoxDefaultFont() const { return FListBox->DefaultFont(); }
void TbsSkinCustomComboBox::SetListBoxDefaultFont(gdi::TFont* Value) { FListBox->SetDefaultFont(Value); }
gdi::TFont* TbsSkinCustomComboBox::ListBoxDefaultCaptionFont() const { return FListBox->DefaultCaptionFont(); }
void TbsSkinCustomComboBox::SetListBoxDefaultCaptionFont(gdi::TFont* Value) { FListBox->SetDefaultCaptionFont(Value); }
int TbsSkinCustomComboBox::ListBoxDefaultItemHeight() const { return FListBox->DefaultItemHeight(); }
void TbsSkinCustomComboBox::SetListBoxDefaultItemHeight(int Value) { FListBox->SetDefaultItemHeight(Value); }
forms::TAlignment TbsSkinCustomComboBox::ListBoxCaptionAlignment() const { return FListBox->Alignment(); }
void TbsSkinCustomComboBox::SetListBoxCaptionAlignment(forms::TAlignment Value) { FListBox->SetAlignment(Value); }
bool TbsSkinCustomComboBox::ListBoxUseSkinFont() const { return FListBox->UseSkinFont; }
void TbsSkinCustomComboBox::SetListBoxUseSkinFont(bool Value) { FListBox->UseSkinFont = Value; }
bool TbsSkinCustomComboBox::ListBoxUseSkinItemHeight() const { return FListBox->UseSkinItemHeight(); }
void TbsSkinCustomComboBox::SetListBoxUseSkinItemHeight(bool Value) { FListBox->SetUseSkinItemHeight(Value); }

void TbsSkinCustomComboBox::SetOnListBoxDrawItem(TbsDrawSkinItemEvent Value) {
  FOnListBoxDrawItem = Value;
  FListBox->OnDrawItem = Value;
}

void TbsSkinCustomComboBox::SetToolButtonStyle(bool Value) {
  if (FToolButtonStyle == Value) return;
  FToolButtonStyle = Value;
  // Switching the style on also forces the fixed style and the free size. Switching it off does
  // not bring the earlier settings back.
  if (Value) {
    SetStyle(bscbFixedStyle);
    FUseSkinSize = false;
  }
  Invalidate();
}

void TbsSkinCustomComboBox::SetDefaultColor(TColor Value) {
  FDefaultColor = Value;
  if (FIndex == -1) {
    Invalidate();
    if (FEdit) FEdit->SetColor(Value);
  }
}

void TbsSkinCustomComboBox::Invalidate() {
  TbsSkinComboFace::Invalidate();
  // With a skin the edit is transparent and shows the face behind it, so it has to be redrawn
  // together with the face.
  if (FIndex != -1 && FEdit) FEdit->Invalidate();
}

bool TbsSkinCustomComboBox::IsPopupVisible() const { return FListBox && FListBox->Visible(); }

void TbsSkinCustomComboBox::SetItemIndex(int Value) {
  TLiveness Live = Liveness();
  FListBox->SetItemIndex(Value);
  // The index is read back because the list decides what it accepts. Changing the text can already
  // run OnChange, hence the liveness test that follows.
  const int I = FListBox->ItemIndex();
  if (Items()->Count() > 0 && I != -1) SetText(Items()->Get(I));
  if (!Live.Alive()) return;
  // This becomes the index that a cancelled list returns to.
  FOldItemIndex = FListBox->ItemIndex();
  if (!FEdit) Invalidate();
  if (IsLoading(this)) return;
  if (OnClick) OnClick(this);
  if (Live.Alive()) Change();
}

void TbsSkinCustomComboBox::DropDown() {
  if (Items()->Count() == 0) return;
  TLiveness Live = Liveness();
  WasInLB = false;
  StopAutoScroll();
  if (OnDropDown) OnDropDown(this);
  // OnDropDown may fill the list, empty it or free the control, so both conditions are tested
  // again.
  if (!Live.Alive() || Items()->Count() == 0) return;
  FListBox->SetWidth(ListBoxWidth > 0 ? ListBoxWidth : Width());
  // A short list is no taller than its items: 3 items with a drop-down count of 8 give 3 rows. The
  // height must be settled before PopupOrigin decides between below and above.
  FListBox->SetRowCount(std::min(Items()->Count(), FDropDownCount));
  const TPoint Origin = PopupOrigin(FListBox->Width(), FListBox->Height(), false);
  if (FEdit && FEdit->CanFocus()) FEdit->SetFocus();
  // Kept for CloseUp(false). From here on the list's own index is only a highlight that follows
  // the pointer.
  FOldItemIndex = FListBox->ItemIndex();
  // Index 0 is reached by way of 1, so that the list sees a change of index and not the same value
  // again.
  if (FOldItemIndex == 0 && Items()->Count() > 1) {
    FListBox->SetItemIndex(1);
    FListBox->SetItemIndex(0);
  }
  FDropDown = true;
  if (FToolButtonStyle) Invalidate();
  FListBox->SetTopIndex(std::max(0, FListBox->ItemIndex()));
  if (FListBox->SkinData() != FSD) {
    FListBox->SetSkinData(FSD);
    // ChangeSkinData is called as well when the skin was taken away, so the list goes over to its
    // default look before it is shown.
    if (!FSD) FListBox->ChangeSkinData();
  }
  FListBox->Show(Origin);
  FListBox->StartFade(AlphaBlend, AlphaBlendAnimation, AlphaBlendValue);
  FListBox->UpDateScrollBar();
  // Both calls come after Show, because the grab is taken only while IsPopupVisible is true.
  WatchForm(true);
  GrabOutsideClicks();
}

void TbsSkinCustomComboBox::CloseUp(bool Value) {
  StopAutoScroll();
  // Hide clears the visible flag before any handler runs, so a second CloseUp caused by a focus
  // change or a handler ends here.
  if (!IsPopupVisible()) return;
  TLiveness Live = Liveness();
  FListBox->Hide();
  WatchForm(false);
  ReleaseGrab();
  // The capture of an unfinished drag is released too, or the face would go on getting mouse input
  // after the list has gone.
  if (MouseCapture()) SetMouseCapture(false);
  FLBDown = false;
  const int I = FListBox->ItemIndex();
  if (I < 0) {
    FListBox->SetItemIndex(FOldItemIndex);
  } else if (I < Items()->Count() && Value) {
    if (FEdit) {
      // The edit's change handler carries the new text on to the control, which can run OnChange,
      // so liveness is tested before the text is selected.
      FEdit->SetText(Items()->Get(I));
      if (!Live.Alive()) return;
      FEdit->SelectAll();
    } else {
      SetText(Items()->Get(I));
      if (!Live.Alive()) return;
      Invalidate();
    }
    if (OnClick) OnClick(this);
    if (!Live.Alive()) return;
    Change();
    if (!Live.Alive()) return;
  } else {
    // A cancelled list goes back to where it opened: opened at item 2 with the highlight moved to
    // 5, Escape restores 2.
    FListBox->SetItemIndex(FOldItemIndex);
  }
  FDropDown = false;
  Invalidate();
  // OnCloseUp is fired for an accepted choice only, not when the list is cancelled.
  if (Value && OnCloseUp) OnCloseUp(this);
}

void TbsSkinCustomComboBox::ListBoxWindowProcHook(TMessage& M) {
  switch (M.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      // Presses caught by the capture are sorted out first. What gets past this point is a press
      // on the rows.
      if (HandleGrabbedPress(M)) return;
      break;
    default: break;
  }
  switch (M.Msg) {
    case win::WM_LBUTTONDOWN:
      // A press on the rows starts a drag that the face finishes: the capture moves to the face,
      // and its MouseMove and MouseUp follow the pointer. The list itself never sees the press.
      ReleaseGrab();
      FLBDown = true;
      WasInLB = true;
      SetMouseCapture(true);
      return;
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP: return;
    case win::WM_MOUSEACTIVATE:
      M.Result = win::MA_NOACTIVATE;
      if (FListBoxWindowProc) FListBoxWindowProc(M);
      // Set again because the list's own procedure may have written another result.
      M.Result = win::MA_NOACTIVATE;
      return;
    default: break;
  }
  if (FListBoxWindowProc) FListBoxWindowProc(M);
}

void TbsSkinCustomComboBox::ListBoxHover(int X, int Y) {
  if (!FListBox) return;
  auto* L = FListBox->ListBox;
  if (X < 0 || Y < 0 || X >= L->Width() || Y >= L->Height()) return;  // the grabbed pointer outside the rows
  const int I = FListBox->ItemAtPos({X, Y}, true);
  // Moves the highlight in the inner list only, so hovering does not go through the control's
  // SetItemIndex and fires neither its OnClick nor Change.
  if (I >= 0 && I < Items()->Count() && I != FListBox->ItemIndex()) FListBox->ListBox->SetItemIndex(I);
}

forms::TWinControl* TbsSkinCustomComboBox::PopupWindow() const { return FListBox; }
forms::TWinControl* TbsSkinCustomComboBox::PopupRowsWindow() const { return FListBox ? FListBox->ListBox : nullptr; }
bool TbsSkinCustomComboBox::PopupHasVScrollBar() const { return FListBox && FListBox->ScrollBar; }
int TbsSkinCustomComboBox::ItemCount() const { return FListBox ? FListBox->Items()->Count() : 0; }
// While the list is open the face keeps the item chosen before, although the highlight moves. Once
// it is closed the two are the same.
int TbsSkinCustomComboBox::ShownIndex() const { return IsPopupVisible() ? FOldItemIndex : ItemIndex(); }

void TbsSkinCustomComboBox::AutoScrollStep(int Mode) {
  const int I = FListBox->ItemIndex();
  // The highlight stops at the first and the last item and does not wrap round.
  if (Mode == 1 && I > 0) FListBox->ListBox->SetItemIndex(I - 1);
  else if (Mode == 2 && I < Items()->Count() - 1) FListBox->ListBox->SetItemIndex(I + 1);
  FListBox->UpDateScrollBar();
}

void TbsSkinCustomComboBox::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::KeyDown(Key, Shift);
  if (!Live.Alive()) return;
  const int N = Items()->Count(), I = ItemIndex();
  const bool Alt = Shift.Contains(forms::ssAlt);
  switch (Key) {
    case win::VK_RETURN:
      if (IsPopupVisible()) CloseUp(true);
      break;
    case win::VK_ESCAPE:
      if (IsPopupVisible()) CloseUp(false);
      break;
    case win::VK_F4:
      if (IsPopupVisible()) CloseUp(false);
      else DropDown();
      break;
    // The page keys step by the drop-down count and stay inside the list: with a count of 8 and
    // index 10, Page Up goes to 1 and Page Down to 17.
    case win::VK_PRIOR: SetItemIndex(std::max(0, I - FDropDownCount - 1)); break;
    case win::VK_NEXT: SetItemIndex(std::min(N - 1, I + FDropDownCount - 1)); break;
    case win::VK_LEFT:
    case win::VK_UP:
      // Alt with an arrow opens or closes the list and leaves the index alone.
      if (Alt) {
        if (IsPopupVisible()) CloseUp(false);
      } else if (I > 0) {
        SetItemIndex(I - 1);
      }
      break;
    case win::VK_RIGHT:
    case win::VK_DOWN:
      if (Alt) {
        if (!IsPopupVisible()) DropDown();
      } else if (I < N - 1) {
        SetItemIndex(I + 1);
      }
      break;
    default: return;
  }
  // A key may have run handlers that freed the control or closed the list; the scroll bar is
  // brought up to date only if both are still there.
  if (Live.Alive() && IsPopupVisible()) FListBox->UpDateScrollBar();
}

void TbsSkinCustomComboBox::FindAndSelect(const String& S, bool FromStart) {
  if (S.empty()) return;
  // LB_FINDSTRING compares the start of each item without regard to case, begins after the given
  // index and wraps round. From the current item, pressing one letter repeatedly therefore walks
  // through the items that begin with it; -1 searches from the top.
  const int Found = int(FListBox->ListBox->Perform(forms::LB_FINDSTRING, win::WPARAM(FromStart ? -1 : ItemIndex()),
                                                   win::LPARAM(reinterpret_cast<std::intptr_t>(S.c_str()))));
  if (Found >= 0) SetItemIndex(Found);
}

void TbsSkinCustomComboBox::KeyPress(char16_t& Key) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::KeyPress(Key);
  // A handler sets Key to 0 to say that it has taken the character.
  if (!Live.Alive() || Key == 0) return;
  String S;
  if (AutoComplete) {
    const win::DWORD Now = win::GetTickCountWin();
    // Typing b within half a second of a searches for ab, and later than that for b alone. The
    // unsigned difference stays right when the tick counter wraps round.
    if (Now - FLastTime >= kSearchResetMs) FFilter.clear();
    FLastTime = Now;
    FFilter += Key;
    S = FFilter;
  } else {
    S = String(1, Key);
  }
  // One letter looks on from the current item; a longer string starts from the top, so the current
  // item can still match it.
  FindAndSelect(S, S.size() > 1);
}

void TbsSkinCustomComboBox::MouseDown(forms::TMouseButton Btn, forms::TShiftState Shift, int X, int Y) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::MouseDown(Btn, Shift, X, Y);
  if (Live.Alive()) FaceMouseDown(Btn, X, Y);
}

void TbsSkinCustomComboBox::MouseMove(forms::TShiftState Shift, int X, int Y) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::MouseMove(Shift, X, Y);
  if (!Live.Alive()) return;
  if (FLBDown && IsPopupVisible()) {
    // The face holds the capture during a drag, so the pointer is read in screen coordinates and
    // converted to the rows.
    TPoint P = FListBox->ListBox->ScreenToClient(CursorPos());
    const int H = FListBox->ListBox->Height();
    const bool Bar = FListBox->ScrollBar != nullptr;
    // Scrolling starts only after the pointer has been over the rows. The face usually lies above
    // the list, so without WasInLB a press on the button would scroll upwards at once.
    if (P.Y < 0 && Bar && WasInLB) {
      StartAutoScroll(1);
    } else if (P.Y > H && Bar && WasInLB) {
      StartAutoScroll(2);
    } else if (P.Y >= 0 && P.Y <= H) {
      StopAutoScroll();
      // A fixed x of 1 lets the highlight follow the height alone, even when the pointer is beside
      // the list.
      FListBox->ListBox->Perform(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(1, P.Y));
      WasInLB = true;
    }
    return;
  }
  TrackButtonHover(X, Y);
}

void TbsSkinCustomComboBox::MouseUp(forms::TMouseButton Btn, forms::TShiftState Shift, int X, int Y) {
  TLiveness Live = Liveness();
  // Ends a drag that has reached the rows: a release over them accepts, anywhere else cancels.
  // After a plain click on the button WasInLB is false, so the list stays open.
  if (FLBDown && WasInLB) {
    SetMouseCapture(false);
    FLBDown = false;
    const win::HWND Under = win::WindowFromPoint(CursorPos());
    const bool OnList = FListBox->ListBox->HandleAllocated() && Under == FListBox->ListBox->Handle();
    CloseUp(OnList);
    if (!Live.Alive()) return;
  } else {
    FLBDown = false;
  }
  TbsSkinComboFace::MouseUp(Btn, Shift, X, Y);
  if (!Live.Alive()) return;
  FaceMouseUp();
  // The face loses its capture as the button is released. The posted message then gives the
  // capture to the rows, if the list is still open.
  if (HandleAllocated()) win::PostMessageW(Handle(), CM_REGRAB, 0, 0);
}

void TbsSkinCustomComboBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // The inner edit's text colour follows the face: hot while the pointer is
    // over the control (unless the edit has the focus, which keeps the hot
    // colour anyway), grey while disabled.
    case forms::CM_MOUSEENTER: case forms::CM_MOUSELEAVE: {
      TLiveness Live = Liveness();
      TbsSkinComboFace::Dispatch(M);
      if (!Live.Alive()) return;
      if (FEdit && FIndex != -1 && !IsEmptyRect(ActiveSkinRect) && !FEdit->Focused())
        FEdit->Font()->SetColor(M.Msg == forms::CM_MOUSEENTER ? ActiveFontColor : FontColor);
      return;
    }
    case forms::CM_ENABLEDCHANGED: {
      TLiveness Live = Liveness();
      TbsSkinComboFace::Dispatch(M);
      if (!Live.Alive() || !FEdit) return;
      if (!Enabled()) FEdit->Font()->SetColor(DisabledTextColor());
      else FEdit->Font()->SetColor(FIndex == -1 ? FDefaultFont->Color() : FontColor);
      Invalidate();
      return;
    }
    case forms::CM_TEXTCHANGED: {
      TLiveness Live = Liveness();
      TbsSkinComboFace::Dispatch(M);
      // FromEdit marks text that came from the edit. Writing it back would move the caret and
      // start another round of changes.
      if (FEdit && !FromEdit) FEdit->SetText(Text());
      if (!Live.Alive()) return;
      if (OnChange) OnChange(this);
      // Change runs here for typed text only; SetItemIndex and CloseUp call it themselves.
      if (Live.Alive() && FromEdit) Change();
      if (Live.Alive() && !FEdit) Invalidate();
      return;
    }
    case win::WM_SETFOCUS:
      if (FEdit) {
        // The focus is handed on to the edit, so the control as a whole never keeps it while an
        // edit exists.
        if (FEdit->CanFocus()) FEdit->SetFocus();
        if (FIndex != -1 && !IsEmptyRect(ActiveSkinRect)) {
          FEdit->Font()->SetColor(ActiveFontColor);
          Invalidate();
        }
        return;
      }
      TbsSkinComboFace::Dispatch(M);
      Invalidate();
      return;
    case win::WM_KILLFOCUS: {
      TLiveness Live = Liveness();
      TbsSkinComboFace::Dispatch(M);
      if (!Live.Alive()) return;
      // With an edit this message also comes when the focus moves on to that edit, so there the
      // closing is left to EditWndProc.
      if (!FEdit && IsPopupVisible()) CloseUp(false);
      if (Live.Alive()) Invalidate();
      return;
    }
    case forms::CM_CANCELMODE: {
      TbsSkinComboFace::Dispatch(M);
      auto* Sender = reinterpret_cast<forms::TControl*>(M.LParam);
      const bool Own = Sender && (Sender == this || Sender == FListBox ||
                                  (FListBox && (Sender == FListBox->ListBox || Sender == FListBox->ScrollBar ||
                                                Sender == FListBox->HScrollBar)));
      // A press on the control, its list or the list's scroll bars keeps the list open; any other
      // sender closes it.
      if (!Own) CloseUp(false);
      return;
    }
    case win::WM_MOUSEWHEEL: {
      // With an edit, the wheel is handled in EditWndProc.
      if (FEdit) break;
      // The wheel distance is in the high word, so the low 32 bits read as a signed number have
      // its sign: positive turns up.
      const bool Up = int(std::int32_t(M.WParam)) > 0;
      const int I = ItemIndex(), N = Items()->Count();
      // In an open list the wheel moves the highlight only. With the list closed it makes a
      // choice, with the text and the events that belong to it.
      if (IsPopupVisible()) {
        if (Up && I > 0) FListBox->ListBox->SetItemIndex(I - 1);
        else if (!Up && I < N - 1) FListBox->ListBox->SetItemIndex(I + 1);
        FListBox->UpDateScrollBar();
      } else {
        if (Up && I > 0) SetItemIndex(I - 1);
        else if (!Up && I < N - 1) SetItemIndex(I + 1);
      }
      M.Result = 1;
      return;
    }
    default: break;
  }
  TbsSkinComboFace::Dispatch(M);
}

void TbsSkinCustomComboBox::GetSkinData() { TbsSkinComboFace::GetSkinData(); }

void TbsSkinCustomComboBox::ChangeSkinData() {
  TbsSkinComboFace::ChangeSkinData();
  UpdateFaceRects();
  if (FEdit) {
    if (FIndex != -1 && UseSkinFont) {
      ApplyDescriptionFont(FEdit->Font(), FontName, FontHeight, FontStyle);
      FEdit->Font()->SetColor(FontColor);
    } else {
      FEdit->Font()->Assign(FDefaultFont.get());
      if (FIndex != -1) FEdit->Font()->SetColor(FontColor);
    }
    // The hot colour goes on after the normal one, and the disabled colour further down after
    // both, so the strongest state wins.
    if (FIndex != -1 && !IsEmptyRect(ActiveSkinRect) && (FEdit->Focused() || FMouseIn))
      FEdit->Font()->SetColor(ActiveFontColor);
    if (FSD && FSD->ResourceStrData())
      FEdit->Font()->SetCharset(gdi::BYTE(FSD->ResourceStrData()->CharSet));
    else
      FEdit->Font()->SetCharset(FDefaultFont->Charset());
    FEdit->SetEditTransparent(FIndex != -1);
    if (!Enabled()) FEdit->Font()->SetColor(DisabledTextColor());
  }
  Invalidate();
  if (FListBox) {
    FListBox->SetSkinDataName(FIndex != -1 ? ListBoxName : String());
    FListBox->SetSkinData(FSD);
    // Without a skin or a description the list is told to rebuild its look in any case, as its
    // skin may not have changed by the calls above.
    if (!FSD || FIndex == -1) FListBox->ChangeSkinData();
    FListBox->UpDateScrollBar();
  }
  // The second call is needed because the edit's height and place follow its font, which was
  // changed after the first one.
  UpdateFaceRects();
  if (FEdit && FIndex != -1) {
    int W = Width(), H = Height();
    AdjustSkinSize(W, H);
    // The size is set only when the skin asks for another one, which saves a needless round of
    // size messages.
    if (W != Width() || H != Height()) SetBounds(Left(), Top(), W, H);
  }
}

// ------------------------------------------------------------------ edit style
void TbsSkinCustomComboBox::UpdateFaceRects() {
  TbsSkinComboFace::UpdateFaceRects();
  if (!FEdit) return;
  // A one pixel bitmap gives a canvas to measure with, so this works before any window exists.
  gdi::TBitmap M(1, 1);
  M.Canvas()->Font()->Assign(FEdit->Font());
  const int TH = M.Canvas()->TextHeight(u"Wg");
  // The edit is as high as a line of its text and centred in the item area: for an area from 2 to
  // 18 and a text height of 15 it starts at 2 + 8 - 7 = 3.
  FEdit->SetBounds(CBItem.R.Left, CBItem.R.Top + RectHeight(CBItem.R) / 2 - TH / 2, RectWidth(CBItem.R), TH);
}

void TbsSkinCustomComboBox::SetStyle(TbsSkinCustomComboBoxStyle Value) {
  if (Value == FStyle && ComponentState().Contains(rtl::csDesigning)) return;
  FStyle = Value;
  if (Value == bscbEditStyle) {
    if (!FEdit) {
      CreateEditControl();
      if (!ComponentState().Contains(rtl::csDesigning)) {
        // The tab stop passes to the edit. If both had one, Tab would stop twice at what looks
        // like a single control.
        if (TabStop()) {
          SetTabStop(false);
          FEdit->SetTabStop(true);
        } else {
          FEdit->SetTabStop(false);
        }
        FEdit->SetText(Text());
        if (Focused() && FEdit->CanFocus()) FEdit->SetFocus();
      }
    }
  } else if (FEdit) {
    TbsCustomEdit* E = FEdit;
    // Cleared first, so that messages caused by hiding and freeing the edit find the control
    // already without one.
    FEdit = nullptr;
    E->SetVisible(false);
    E->Free();
  }
  UpdateFaceRects();
  Invalidate();
}

void TbsSkinCustomComboBox::SetCharCase(forms::TEditCharCase Value) {
  FCharCase = Value;
  if (FEdit) FEdit->SetCharCase(Value);
}

int TbsSkinCustomComboBox::SelStart() const { return FEdit ? FEdit->SelStart() : 0; }
void TbsSkinCustomComboBox::SetSelStart(int Value) {
  if (FEdit) FEdit->SetSelStart(Value);
}
int TbsSkinCustomComboBox::SelLength() const { return FEdit ? FEdit->SelLength() : 0; }
void TbsSkinCustomComboBox::SetSelLength(int Value) {
  if (FEdit) FEdit->SetSelLength(Value);
}

void TbsSkinCustomComboBox::CreateEditControl() {
  FEdit = new TbsCustomEdit(this);
  FEdit->SetParent(this);
  FEdit->SetColor(FDefaultColor);
  FEdit->SetAutoSize(false);
  FEdit->SetHideSelection(HideSelection);
  FEdit->SetVisible(true);
  FEdit->SetEditTransparent(false);
  FEdit->OnChange = [this](TObject*) { EditChange(); };
  // The edit's messages go through EditWndProc, which calls this saved procedure for what it does
  // not use up.
  FEditWindowProc = FEdit->WindowProc;
  if (!FEditWindowProc) FEditWindowProc = [E = FEdit](TMessage& M) { E->WndProc(M); };
  FEdit->WindowProc = [this](TMessage& M) { EditWndProc(M); };
  FEdit->OnEditCancelMode = [this](forms::TControl* C) {
    const bool Own = C == this || C == FListBox ||
                     (FListBox && C && (C == FListBox->ListBox || C == FListBox->ScrollBar || C == FListBox->HScrollBar));
    if (!Own) CloseUp(false);
  };
  // The key events are passed on with the combo box as sender, so a program sees one control and
  // not the edit inside it.
  FEdit->OnKeyDown = [this](TObject*, rtl::Word& Key, forms::TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
  };
  FEdit->OnKeyPress = [this](TObject*, char16_t& Key) {
    if (OnKeyPress) OnKeyPress(this, Key);
  };
  FEdit->OnKeyUp = [this](TObject*, rtl::Word& Key, forms::TShiftState Shift) {
    if (OnKeyUp) OnKeyUp(this, Key, Shift);
  };
  FEdit->SetCharCase(FCharCase);
  // The font and colour fields and FIndex are read from the skin here, because the choice below
  // depends on them.
  GetSkinData();
  if (FIndex == -1) {
    FEdit->Font()->Assign(Font());
  } else {
    ApplyDescriptionFont(FEdit->Font(), FontName, FontHeight, FontStyle);
    FEdit->Font()->SetColor(FontColor);
  }
  FEdit->SetEditTransparent(FIndex != -1);
  UpdateFaceRects();
}

void TbsSkinCustomComboBox::EditChange() {
  if (!FEdit) return;
  TLiveness Live = Liveness();
  // Stays set during SetText, whose text message would otherwise write the text back into the
  // edit.
  FromEdit = true;
  const String T = FEdit->Text();
  if (!T.empty()) {
    auto* L = FListBox->ListBox;
    const int Found = int(L->Perform(forms::LB_FINDSTRING, win::WPARAM(-1),
                                     win::LPARAM(reinterpret_cast<std::intptr_t>(T.c_str()))));
    if (Found >= 0) {
      // With AutoComplete the first item that begins with the text is highlighted; without it the
      // list only scrolls there. Neither goes through SetItemIndex, so typing does not count as a
      // click.
      if (AutoComplete) L->Perform(forms::LB_SETCURSEL, win::WPARAM(Found), 0);
      else L->Perform(forms::LB_SETTOPINDEX, win::WPARAM(Found), 0);
    }
  }
  SetText(T);
  // SetText can run OnChange, and the flag may be cleared only if the control outlived it.
  if (Live.Alive()) FromEdit = false;
}

void TbsSkinCustomComboBox::StepUp(bool Flag) {
  TLiveness Live = Liveness();
  if (ItemIndex() > 0) SetItemIndex(ItemIndex() - 1);
  if (!Live.Alive() || !Flag) return;
  // With Flag set the item's text is written and selected and OnClick fires, even at the first
  // item, where the index has not moved.
  if (ItemIndex() >= 0) SetText(Items()->Get(ItemIndex()));
  if (!Live.Alive()) return;
  if (FEdit) FEdit->SelectAll();
  if (OnClick) OnClick(this);
}

void TbsSkinCustomComboBox::StepDown(bool Flag) {
  TLiveness Live = Liveness();
  // The inner list is moved directly, so with Flag false the highlight goes down without the text
  // or the control's OnClick.
  if (ItemIndex() < Items()->Count() - 1) FListBox->ListBox->SetItemIndex(ItemIndex() + 1);
  if (!Flag) return;
  if (ItemIndex() >= 0) SetText(Items()->Get(ItemIndex()));
  if (!Live.Alive()) return;
  if (FEdit) FEdit->SelectAll();
  if (OnClick) OnClick(this);
}

void TbsSkinCustomComboBox::EditAutoComplete() {
  const win::DWORD Now = win::GetTickCountWin();
  // Quick typing is not interrupted: a key released within 200 ms of the last completion leaves
  // the text alone, and the time counts from that completion.
  if (Now - FLastTime <= kAutoCompleteMs) return;
  FLastTime = Now;
  const String T = Text();
  if (T.empty()) return;
  // A single character looks on from the current item, a longer text from the top, by the same
  // rule as in KeyPress.
  const int Found = int(FListBox->ListBox->Perform(forms::LB_FINDSTRING, win::WPARAM(T.size() == 1 ? ItemIndex() : -1),
                                                   win::LPARAM(reinterpret_cast<std::intptr_t>(T.c_str()))));
  if (Found < 0) return;
  TLiveness Live = Liveness();
  SetItemIndex(Found);
  if (!Live.Alive() || !FEdit) return;
  // The completed part is left selected, so the next key replaces it. Typing ab and finding abacus
  // selects from 2 with a length of 4.
  FEdit->SetSelStart(int(T.size()));
  FEdit->SetSelLength(int(FEdit->Text().size()) - int(T.size()));
}

void TbsSkinCustomComboBox::EditWndProc(TMessage& M) {
  TLiveness Live = Liveness();
  auto Pass = [&] {
    if (FEditWindowProc) FEditWindowProc(M);
  };
  switch (M.Msg) {
    case win::WM_SETFOCUS:
      if (FIndex != -1 && !IsEmptyRect(ActiveSkinRect) && FEdit) {
        FEdit->Font()->SetColor(ActiveFontColor);
        Invalidate();
      }
      Pass();
      return;
    case win::WM_KILLFOCUS:
      // Leaving the edit cancels the list. CloseUp may run handlers, so liveness is tested before
      // the colours are touched.
      if (IsPopupVisible()) CloseUp(false);
      if (!Live.Alive()) return;
      if (FIndex != -1 && !IsEmptyRect(ActiveSkinRect) && FEdit) {
        FEdit->Font()->SetColor(FontColor);
        Invalidate();
      }
      Pass();
      return;
    case win::WM_KEYDOWN:
      switch (M.WParam) {
        case win::VK_RETURN:
          if (IsPopupVisible()) {
            CloseUp(true);
            return;  // taken: the list's choice, not a dialog key
          }
          break;
        case win::VK_ESCAPE:
          if (IsPopupVisible()) {
            CloseUp(false);
            return;
          }
          break;
        case win::VK_PRIOR:
          // In an open list the page keys move the highlight within its bounds, and the edit gets
          // the key as well. With the list closed only the edit sees them.
          if (IsPopupVisible())
            FListBox->ListBox->SetItemIndex(std::max(0, FListBox->ItemIndex() - FDropDownCount - 1));
          break;
        case win::VK_NEXT:
          if (IsPopupVisible())
            FListBox->ListBox->SetItemIndex(
                std::min(Items()->Count() - 1, FListBox->ItemIndex() + FDropDownCount - 1));
          break;
        // The arrows step through the items and are kept from the edit, where they would move the
        // caret.
        case win::VK_UP: StepUp(true); return;
        case win::VK_DOWN: StepDown(true); return;
        case win::VK_F4:
          if (IsPopupVisible()) CloseUp(false);
          else DropDown();
          return;
        default: break;
      }
      if (!Live.Alive()) return;
      Pass();
      return;
    case win::WM_KEYUP:
    case win::WM_SYSKEYUP: {
      int CharSet = FDefaultFont->Charset();
      if (FSD && FSD->ResourceStrData()) CharSet = FSD->ResourceStrData()->CharSet;
      const int Key = int(M.WParam);
      if (CharSet == 128 || CharSet == 134 || CharSet == 136) {
        // Delete and Backspace do not complete, or the part just removed would come straight back.
        if (Key == win::VK_DELETE || Key == win::VK_BACK) {
          Pass();
          return;
        }
        // For these three charsets the selection is dropped before the edit sees the key, and any
        // other key may complete the text.
        if (FEdit) FEdit->SetSelLength(0);
        Pass();
        if (Live.Alive() && AutoComplete) EditAutoComplete();
        return;
      }
      // Codes from 48 up begin with the digits and letters. Shift, Space, the arrows, Backspace
      // and Delete lie below and do not complete.
      if (M.Msg == win::WM_KEYUP && Key >= 48) {
        Pass();
        if (Live.Alive() && AutoComplete) EditAutoComplete();
        return;
      }
      Pass();
      return;
    }
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
      if (IsPopupVisible()) CloseUp(false);
      if (!Live.Alive()) return;
      Pass();
      return;
    case win::WM_MOUSEWHEEL: {
      // Read before the step, so a handler that opens or closes the list meanwhile does not change
      // what this turn of the wheel means.
      const bool Closed = !IsPopupVisible();
      if (int(std::int32_t(M.WParam)) > 0) StepUp(Closed);
      else StepDown(Closed);
      if (!Live.Alive()) return;
      Pass();
      return;
    }
    default: break;
  }
  Pass();
}

// ------------------------------------------------------------------ office combo box
TbsSkinCustomOfficeComboBox::TbsSkinCustomOfficeComboBox(TComponent* AOwner) : TbsSkinComboFace(AOwner) {
  SetControlStyle({forms::csAcceptsControls, forms::csCaptureMouse, forms::csOpaque, forms::csDoubleClicks,
                   forms::csReplicatable});
  // This list is a single window, so PopupWindow and PopupRowsWindow return the same control and
  // its own procedure is the one hooked below.
  FListBox = new TbsPopupOfficeListBox(this);
  SetTabStop(true);
  FDefaultColor = gdi::clWindow;
  Font()->SetName(u"Arial");
  Font()->SetColor(gdi::clWindowText);
  Font()->SetHeight(14);
  FUseSkinSize = false;
  SetBounds(Left(), Top(), 120, 41);
  FListBoxWindowProc = FListBox->WindowProc;
  if (!FListBoxWindowProc) FListBoxWindowProc = [L = FListBox](TMessage& M) { L->WndProc(M); };
  FListBox->WindowProc = [this](TMessage& M) { ListBoxWindowProcHook(M); };
  FListBox->SetVisible(false);
  FListBox->MouseMoveChangeIndex = true;
  // Kept so that ChangeSkinData can give the list its name back after a time without a skin.
  FListBoxSkinDataName = FListBox->SkinDataName();
  UpdateFaceRects();
  FSkinDataName = u"combobox";
  FDropDownCount = 7;
}

TbsSkinCustomOfficeComboBox::~TbsSkinCustomOfficeComboBox() {
  StopAutoScroll();
  WatchForm(false);
  if (FListBox) {
    TbsPopupOfficeListBox* L = FListBox;
    // Cleared before Free, so calls that come back during the destruction find no list.
    FListBox = nullptr;
    L->Free();
  }
}

void TbsSkinCustomOfficeComboBox::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinComboFace::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (FListBox && AComponent == FListBox->Images()) FListBox->SetImages(nullptr);
  if (AComponent == FListBox) FListBox = nullptr;
}

TbsSkinOfficeItems* TbsSkinCustomOfficeComboBox::Items() const { return FListBox->Items(); }
void TbsSkinCustomOfficeComboBox::SetItems(const TbsSkinOfficeItems* Value) { FListBox->SetItems(Value); }
int TbsSkinCustomOfficeComboBox::ItemIndex() const { return FListBox ? FListBox->ItemIndex() : -1; }
forms::TCustomImageList* TbsSkinCustomOfficeComboBox::Images() const { return FListBox ? FListBox->Images() : nullptr; }
void TbsSkinCustomOfficeComboBox::SetImages(forms::TCustomImageList* Value) { FListBox->SetImages(Value); }
bool TbsSkinCustomOfficeComboBox::ListBoxShowItemTitles() const { return FListBox->ShowItemTitles(); }
void TbsSkinCustomOfficeComboBox::SetListBoxShowItemTitles(bool Value) { FListBox->SetShowItemTitles(Value); }
bool TbsSkinCustomOfficeComboBox::ListBoxShowLines() const { return FListBox->ShowLines(); }
void TbsSkinCustomOfficeComboBox::SetListBoxShowLines(bool Value) { FListBox->SetShowLines(Value); }
int TbsSkinCustomOfficeComboBox::ListBoxItemHeight() const { return FListBox->ItemHeight(); }
void TbsSkinCustomOfficeComboBox::SetListBoxItemHeight(int Value) { FListBox->SetItemHeight(Value); }
int TbsSkinCustomOfficeComboBox::ListBoxHeaderHeight() const { return FListBox->HeaderHeight(); }
void TbsSkinCustomOfficeComboBox::SetListBoxHeaderHeight(int Value) { FListBox->SetHeaderHeight(Value); }
gdi::TFont* TbsSkinCustomOfficeComboBox::ListBoxDefaultFont() const { return FListBox->DefaultFont(); }
void TbsSkinCustomOfficeComboBox::SetListBoxDefaultFont(gdi::TFont* Value) { FListBox->SetDefaultFont(Value); }
bool TbsSkinCustomOfficeComboBox::ListBoxUseSkinFont() const { return FListBox->UseSkinFont; }
void TbsSkinCustomOfficeComboBox::SetListBoxUseSkinFont(bool Value) { FListBox->UseSkinFont = Value; }

void TbsSkinCustomOfficeComboBox::SetListBoxSkinDataName(const String& Value) {
  FListBoxSkinDataName = Value;
  // Without a description the name is only remembered; ChangeSkinData hands it to the list when a
  // skin arrives.
  if (FIndex != -1) FListBox->SetSkinDataName(Value);
}

void TbsSkinCustomOfficeComboBox::SetShowItemTitle(bool Value) {
  if (FShowItemTitle == Value) return;
  FShowItemTitle = Value;
  Invalidate();
}
void TbsSkinCustomOfficeComboBox::SetShowItemImage(bool Value) {
  if (FShowItemImage == Value) return;
  FShowItemImage = Value;
  Invalidate();
}
void TbsSkinCustomOfficeComboBox::SetShowItemText(bool Value) {
  if (FShowItemText == Value) return;
  FShowItemText = Value;
  Invalidate();
}

void TbsSkinCustomOfficeComboBox::SetToolButtonStyle(bool Value) {
  if (FToolButtonStyle == Value) return;
  FToolButtonStyle = Value;
  if (Value) FUseSkinSize = false;
  Invalidate();
}

bool TbsSkinCustomOfficeComboBox::IsPopupVisible() const { return FListBox && FListBox->Visible(); }

void TbsSkinCustomOfficeComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TbsSkinCustomOfficeComboBox::SetItemIndex(int Value) {
  TLiveness Live = Liveness();
  FListBox->SetItemIndex(Value);
  if (!Live.Alive()) return;
  // The new index is also what a cancelled list goes back to. No text is set here: the face shows
  // the item itself.
  FOldItemIndex = FListBox->ItemIndex();
  Invalidate();
  if (IsLoading(this)) return;
  if (OnClick) OnClick(this);
  if (Live.Alive()) Change();
}

void TbsSkinCustomOfficeComboBox::DropDown() {
  if (Items()->Count() == 0) return;
  TLiveness Live = Liveness();
  WasInLB = false;
  StopAutoScroll();
  if (OnDropDown) OnDropDown(this);
  if (!Live.Alive() || Items()->Count() == 0) return;
  FListBox->SetWidth(ListBoxWidth > 0 ? ListBoxWidth : Width());
  // Copied at each opening, so a handler assigned at any time before is used.
  FListBox->OnDrawItem = OnDrawItem;
  FOldItemIndex = FListBox->ItemIndex();
  // Shows the chosen item afresh; no item events (they belong to a choice).
  if (FOldItemIndex >= 0 && FOldItemIndex < Items()->Count()) FListBox->SetItemActive(FOldItemIndex);
  FDropDown = true;
  if (FToolButtonStyle) Invalidate();
  if (FListBox->SkinData() != FSD) {
    FListBox->SetSkinData(FSD);
    if (!FSD) FListBox->ChangeSkinData();
  }
  int H = FListBox->Height();
  // A fixed ListBoxHeight wins over the number of rows, and with neither the list keeps its
  // height. With FDropDownCount 7, CalcHeight works out the height for 7 items.
  if (ListBoxHeight > 0) H = ListBoxHeight;
  else if (FDropDownCount > 0) H = FListBox->CalcHeight(FDropDownCount);
  FListBox->SetHeight(H);
  // The list is lined up with the right edge of the face: a list 200 wide under a face 120 wide
  // starts 80 pixels to its left.
  const TPoint Origin = PopupOrigin(FListBox->Width(), H, true);
  FListBox->Show(Origin);
  FListBox->StartFade(AlphaBlend, AlphaBlendAnimation, AlphaBlendValue);
  // The scroll range depends on the height set above, so it is worked out before the chosen item
  // is brought into view.
  FListBox->UpdateScrollInfo();
  if (FListBox->ItemIndex() >= 0) FListBox->ScrollToItem(FListBox->ItemIndex());
  WatchForm(true);
  GrabOutsideClicks();
}

void TbsSkinCustomOfficeComboBox::CloseUp(bool Value) {
  StopAutoScroll();
  if (!IsPopupVisible()) return;
  TLiveness Live = Liveness();
  FListBox->Hide();
  WatchForm(false);
  ReleaseGrab();
  if (MouseCapture()) SetMouseCapture(false);
  FLBDown = false;
  const int I = FListBox->ItemIndex();
  // Hide and the release of both captures come first, so OnClick and Change already find the list
  // closed.
  if (I >= 0 && I < Items()->Count() && Value) {
    Invalidate();
    if (OnClick) OnClick(this);
    if (!Live.Alive()) return;
    Change();
    if (!Live.Alive()) return;
  } else {
    FListBox->SetItemActive(FOldItemIndex);
    // With nothing chosen before, there is no item to activate again, so the empty index is set
    // through SetItemIndex.
    if (FOldItemIndex < 0) FListBox->SetItemIndex(FOldItemIndex);
  }
  FDropDown = false;
  Invalidate();
  if (Value && OnCloseUp) OnCloseUp(this);
}

void TbsSkinCustomOfficeComboBox::ListBoxWindowProcHook(TMessage& M) {
  switch (M.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      // Presses the capture brought in from elsewhere end here; the rest belong to the list.
      if (HandleGrabbedPress(M)) return;
      break;
    default: break;
  }
  switch (M.Msg) {
    case win::WM_LBUTTONDOWN: {
      ReleaseGrab();
      // A press on the list's own scroll bar is the bar's; a press on the
      // rows starts a choice that the release completes.
      FLBDown = true;
      WasInLB = true;
      // The face takes the capture, and its MouseMove and MouseUp finish the choice.
      SetMouseCapture(true);
      return;
    }
    case win::WM_LBUTTONUP:
    case win::WM_RBUTTONDOWN:
    case win::WM_RBUTTONUP:
    case win::WM_MBUTTONDOWN:
    case win::WM_MBUTTONUP: return;
    // The list must not take the activation, since a form that loses it closes the list.
    case win::WM_MOUSEACTIVATE: M.Result = win::MA_NOACTIVATE; return;
    default: break;
  }
  if (FListBoxWindowProc) FListBoxWindowProc(M);
}

forms::TWinControl* TbsSkinCustomOfficeComboBox::PopupWindow() const { return FListBox; }
forms::TWinControl* TbsSkinCustomOfficeComboBox::PopupRowsWindow() const { return FListBox; }
bool TbsSkinCustomOfficeComboBox::PopupHasVScrollBar() const { return FListBox && FListBox->ScrollBar; }
int TbsSkinCustomOfficeComboBox::ItemCount() const { return FListBox ? FListBox->Items()->Count() : 0; }
int TbsSkinCustomOfficeComboBox::ShownIndex() const { return IsPopupVisible() ? FOldItemIndex : ItemIndex(); }

void TbsSkinCustomOfficeComboBox::AutoScrollStep(int Mode) {
  if (Mode == 1) FListBox->FindUp();
  else if (Mode == 2) FListBox->FindDown();
}

void TbsSkinCustomOfficeComboBox::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::KeyDown(Key, Shift);
  if (!Live.Alive()) return;
  const bool Alt = Shift.Contains(forms::ssAlt);
  switch (Key) {
    case win::VK_RETURN:
      if (IsPopupVisible()) CloseUp(true);
      break;
    case win::VK_ESCAPE:
      if (IsPopupVisible()) CloseUp(false);
      break;
    case win::VK_F4:
      if (IsPopupVisible()) CloseUp(false);
      else DropDown();
      break;
    case win::VK_PRIOR:
      // The list finds the target itself, and SetItemIndex then makes the result the choice and
      // fires the events. Moving the highlight can already run code, hence the test between the
      // two.
      FListBox->FindPageUp();
      if (Live.Alive()) SetItemIndex(FListBox->ItemIndex());
      break;
    case win::VK_NEXT:
      FListBox->FindPageDown();
      if (Live.Alive()) SetItemIndex(FListBox->ItemIndex());
      break;
    case win::VK_LEFT:
    case win::VK_UP:
      if (Alt) {
        if (IsPopupVisible()) CloseUp(false);
      } else {
        FListBox->FindUp();
        if (Live.Alive()) SetItemIndex(FListBox->ItemIndex());
      }
      break;
    case win::VK_RIGHT:
    case win::VK_DOWN:
      if (Alt) {
        if (!IsPopupVisible()) DropDown();
      } else {
        FListBox->FindDown();
        if (Live.Alive()) SetItemIndex(FListBox->ItemIndex());
      }
      break;
    default: break;
  }
}

void TbsSkinCustomOfficeComboBox::MouseDown(forms::TMouseButton Btn, forms::TShiftState Shift, int X, int Y) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::MouseDown(Btn, Shift, X, Y);
  if (Live.Alive()) FaceMouseDown(Btn, X, Y);
}

void TbsSkinCustomOfficeComboBox::MouseMove(forms::TShiftState Shift, int X, int Y) {
  TLiveness Live = Liveness();
  TbsSkinComboFace::MouseMove(Shift, X, Y);
  if (!Live.Alive()) return;
  if (IsPopupVisible()) {
    const TPoint P = FListBox->ScreenToClient(CursorPos());
    const bool Bar = FListBox->ScrollBar != nullptr;
    // Both directions are tested here, so a pointer beside the list changes nothing.
    const bool Inside = P.X >= 0 && P.Y >= 0 && P.X < FListBox->Width() && P.Y < FListBox->Height();
    // As with the plain combo box, scrolling waits until the pointer has been inside the list.
    if (P.Y < 0 && Bar && WasInLB) {
      StartAutoScroll(1);
    } else if (P.Y >= FListBox->Height() && Bar && WasInLB) {
      StartAutoScroll(2);
    } else if (Inside) {
      StopAutoScroll();
      FListBox->Perform(win::WM_MOUSEMOVE, 0, win::MAKELPARAM(win::WORD(P.X), win::WORD(P.Y)));
      WasInLB = true;
      // With no press noted yet, the first move inside only sets FLBDown. The next one leaves
      // WasInLB true, and from then on a release counts as a choice.
      if (!FLBDown) {
        FLBDown = true;
        WasInLB = false;
      }
    }
  }
  TrackButtonHover(X, Y);
}

void TbsSkinCustomOfficeComboBox::MouseUp(forms::TMouseButton Btn, forms::TShiftState Shift, int X, int Y) {
  TLiveness Live = Liveness();
  if (FLBDown && WasInLB) {
    SetMouseCapture(false);
    FLBDown = false;
    const win::HWND Under = win::WindowFromPoint(CursorPos());
    // Over the list itself the release accepts; over its scroll bar, which is a window of its own,
    // or anywhere else it cancels.
    CloseUp(FListBox->HandleAllocated() && Under == FListBox->Handle());
    if (!Live.Alive()) return;
  } else {
    FLBDown = false;
  }
  TbsSkinComboFace::MouseUp(Btn, Shift, X, Y);
  if (!Live.Alive()) return;
  FaceMouseUp();
  // Posted, so the open list takes the capture only after this release is finished.
  if (HandleAllocated()) win::PostMessageW(Handle(), CM_REGRAB, 0, 0);
}

void TbsSkinCustomOfficeComboBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_SETFOCUS:
      TbsSkinComboFace::Dispatch(M);
      Invalidate();
      return;
    case win::WM_KILLFOCUS: {
      TLiveness Live = Liveness();
      TbsSkinComboFace::Dispatch(M);
      if (!Live.Alive()) return;
      // This control has no inner edit, so losing the focus always means leaving it.
      if (IsPopupVisible()) CloseUp(false);
      if (Live.Alive()) Invalidate();
      return;
    }
    case forms::CM_CANCELMODE: {
      TbsSkinComboFace::Dispatch(M);
      auto* Sender = reinterpret_cast<forms::TControl*>(M.LParam);
      // A press on the control, the list or its scroll bar keeps the list open.
      const bool Own = Sender && (Sender == this || Sender == FListBox || (FListBox && Sender == FListBox->ScrollBar));
      if (!Own) CloseUp(false);
      return;
    }
    case win::WM_MOUSEWHEEL: {
      TLiveness Live = Liveness();
      TbsSkinComboFace::Dispatch(M);
      if (!Live.Alive()) return;
      if (int(std::int32_t(M.WParam)) > 0) FListBox->FindUp();
      else FListBox->FindDown();
      // The step above moves the list's highlight. Only with the list closed is it made the
      // choice, with OnClick and Change.
      if (Live.Alive() && !IsPopupVisible()) SetItemIndex(FListBox->ItemIndex());
      M.Result = 1;
      return;
    }
    default: break;
  }
  TbsSkinComboFace::Dispatch(M);
}

void TbsSkinCustomOfficeComboBox::ChangeSkinData() {
  TbsSkinComboFace::ChangeSkinData();
  UpdateFaceRects();
  Invalidate();
  if (FListBox) {
    FListBox->SetSkinDataName(FIndex == -1 ? String() : FListBoxSkinDataName);
    FListBox->SetSkinData(FSD);
    // Rebuilds the list's look explicitly when there is no skin or no description for the face.
    if (!FSD || FIndex == -1) FListBox->ChangeSkinData();
  }
  UpdateFaceRects();
}

}  // namespace skin
