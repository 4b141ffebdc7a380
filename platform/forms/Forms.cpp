/*
 * Runs the windowed side of a program: forms with their showing, closing, modal loops and focus,
 * the hint window, the application object with its message loop, exception reports and hint
 * timing, and the screen object that lists the forms. InitForms must come first, because forms
 * register with Screen as they are constructed and the hooks set there lead exceptions and mouse
 * messages to Application. Window messages reach a form through Dispatch, which turns them into
 * closing, activation and focus changes. Event handlers may free the form they are called for, so
 * code that goes on after one first asks a TLiveness taken before the call.
 */
#include "platform/forms/Forms.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "platform/forms/FormsInternal.h"
#include "platform/forms/Icon.h"
#include "platform/forms/Menus.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Strings.h"

namespace forms {

using namespace win;

// Both are created by InitForms and freed by DoneForms, and are null outside that span. A form
// constructed without Screen is not listed, and ShowModal needs Application for its loop.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// ------------------------------------------------------------------ TCustomForm
TCustomForm::TCustomForm(TComponent* owner) : TCustomControl(owner) {
  // Written straight to the field, so a form starts hidden without a visibility change being
  // handled; showing it later goes through VisibleChanged, which places it and fires OnShow.
  visible_ = false;
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks});
  SetColor(gdi::clBtnFace);
  SetParentColor(false);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
  if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
  // destroyed_ keeps OnDestroy from firing twice. An exception from the handler is passed to the
  // hook and goes no further, since one leaving a destructor would end the program.
  if (!destroyed_) {
    destroyed_ = true;
    TLiveness live = Liveness();
    try {
      DoDestroy();
    } catch (...) {
      if (detail::gExceptionHook) detail::gExceptionHook(this);
    }
    (void)live;
  }
  if (Screen) Screen->RemoveForm(this);
  if (icon_ && HandleAllocated()) {
    // The window must not keep a handle the icon is about to destroy.
    SendMessageW(Handle(), WM_SETICON, ICON_BIG, 0);
    SendMessageW(Handle(), WM_SETICON, ICON_SMALL, 0);
  }
  // The menu is not owned here and may outlive the form, so the form withdraws its request to be
  // told of the menu's end.
  if (menu_) menu_->RemoveFreeNotification(this);
}

// The created_ flag makes OnCreate fire once however many callers there are: a form whose
// TFormBuilder has already run Finish can still be handed to AddCreatedForm.
void TCustomForm::AfterConstruction() {
  if (created_) return;
  created_ = true;
  DoCreate();
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}
void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  // From here on the style of the base class is replaced, not extended, as a top-level form takes
  // its frame from borderStyle_ and borderIcons_.
  if (Parent()) return;  // a form placed inside another control is a plain child window
  p.Style = WS_CLIPCHILDREN;
  p.ExStyle = 0;
  // The minimize and maximize boxes count only together with the system menu, which Windows
  // requires for them. Dialogs and tool windows then mask the set down to WS_SYSMENU, so
  // biMaximize has no effect on a bsDialog form.
  DWORD icons = 0;
  if (borderIcons_.Contains(biSystemMenu)) {
    icons |= WS_SYSMENU;
    if (borderIcons_.Contains(biMinimize)) icons |= WS_MINIMIZEBOX;
    if (borderIcons_.Contains(biMaximize)) icons |= WS_MAXIMIZEBOX;
  }
  switch (borderStyle_) {
    case bsNone: p.Style |= WS_POPUP; break;
    case bsSingle: p.Style |= WS_CAPTION | icons; break;
    case bsSizeable: p.Style |= WS_CAPTION | WS_THICKFRAME | icons; break;
    case bsDialog:
      p.Style |= WS_POPUP | WS_CAPTION | (icons & WS_SYSMENU);
      p.ExStyle |= WS_EX_DLGMODALFRAME;
      break;
    case bsToolWindow:
      p.Style |= WS_CAPTION | (icons & WS_SYSMENU);
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      p.Style |= WS_CAPTION | WS_THICKFRAME | (icons & WS_SYSMENU);
      p.ExStyle |= WS_EX_TOOLWINDOW;
      break;
  }
  if (formStyle_ == fsStayOnTop) p.ExStyle |= WS_EX_TOPMOST;
  if (!Enabled()) p.Style |= WS_DISABLED;
  // A shown form whose window is made anew (a new border style) stays shown.
  if (Visible() && shownOnce_) p.Style |= WS_VISIBLE;
  // Forms of a program sit above its main form; a caption-less form stays
  // unowned so that the display manages it like any form.
  p.WndParent = nullptr;
  // The main form's window is used as owner only if it already exists; asking for Handle() without
  // that test could create it as a side effect of creating this one.
  if (Application && Application->MainForm() && Application->MainForm() != this &&
      Application->MainForm()->HandleAllocated() && borderStyle_ != bsNone)
    p.WndParent = Application->MainForm()->Handle();
}

void TCustomForm::CreateWnd() {
  TCustomControl::CreateWnd();
  if (HandleAllocated() && Screen && Screen->Cursor() != crDefault) Perform(CM_CURSORCHANGED);
  // An icon set before the window existed could not be sent to it, so it is applied each time a
  // window is made, including after RecreateWnd.
  ApplyIcon();
}

bool TCustomForm::Showing() const {
  return HandleAllocated() ? IsWindowVisible(const_cast<TCustomForm*>(this)->Handle()) : false;
}

// Also serves a form that is already visible: SetVisible then changes nothing, and the form is
// still raised and made active. A stay-on-top form is raised within the topmost group so that it
// keeps its place above ordinary windows.
void TCustomForm::Show() {
  SetVisible(true);
  if (HandleAllocated() && IsWindowVisible(Handle())) {
    SetWindowPos(Handle(), formStyle_ == fsStayOnTop ? HWND_TOPMOST : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(Handle());
  }
}

// A centred form goes wholly inside the work area of the screen it is
// centred on (that of the window it is centred over): centred on a window
// near the screen's edge it moves in just as far as it must. A form larger
// than the work area keeps its top left corner shown.
void TCustomForm::PlaceOnFirstShow() {
  auto centreOn = [this](const TRect& r, const TRect& work) {
    // For a form 400 wide over a window at left 1700 and 300 wide, x is 1700 + (300 - 400) / 2 =
    // 1650. With a work area ending at 1920 the next line pulls it back to 1520. The lower bound
    // is applied last, so it wins when the form does not fit.
    int x = r.Left + (r.Width() - Width()) / 2, y = r.Top + (r.Height() - Height()) / 2;
    x = std::max(std::min(x, int(work.Right) - Width()), int(work.Left));
    y = std::max(std::min(y, int(work.Bottom) - Height()), int(work.Top));
    SetBounds(x, y, Width(), Height());
  };
  TRect wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  TCustomForm* over = nullptr;
  switch (position_) {
    case poScreenCenter: case poDesktopCenter: centreOn(wa, wa); return;
    case poMainFormCenter:
      over = Application ? Application->MainForm() : nullptr;
      break;
    case poOwnerFormCenter: over = dynamic_cast<TCustomForm*>(Owner()); break;
    default: return;
  }
  // A form cannot be centred on itself, nor usefully on a window that is missing or hidden; in
  // these cases it goes to the middle of the primary work area instead.
  if (!over || over == this || !over->HandleAllocated() || !IsWindowVisible(over->Handle())) {
    centreOn(wa, wa);
    return;
  }
  // The work area comes from the monitor that holds the other window, so on a second monitor the
  // form stays beside it and is not drawn back to the primary one.
  MONITORINFO screen;
  if (!GetMonitorInfoW(MonitorFromWindow(over->Handle(), MONITOR_DEFAULTTONEAREST), &screen)) screen.rcWork = wa;
  centreOn(over->BoundsRect(), screen.rcWork);
}

// A form inside another control only shows or hides its window: no placing, and no OnShow or
// OnHide. For a top-level form the handler runs before the window changes, and it may free the
// form or, in OnShow, hide it again; the checks after each call stop the work then.
void TCustomForm::VisibleChanged() {
  if (Parent()) {
    if (HandleAllocated()) ShowWindow(Handle(), Visible() ? SW_SHOWNA : SW_HIDE);
    return;
  }
  TLiveness live = Liveness();
  if (Visible()) {
    // A form centred on the main form or its owner is centred each time it
    // shows (that window may have moved since); others keep the place they
    // were given or moved to.
    if (!shownOnce_ || position_ == poMainFormCenter || position_ == poOwnerFormCenter) PlaceOnFirstShow();
    HandleNeeded();  // made hidden: OnShow comes before the window shows
    // Set after HandleNeeded on purpose: CreateParams adds WS_VISIBLE once this is true, and on
    // the first show the window would then appear before OnShow has run.
    shownOnce_ = true;
    DoShow();
    if (!live.Alive() || !Visible()) return;
    ShowWindow(Handle(), SW_SHOW);
  } else {
    DoHide();
    if (!live.Alive()) return;
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
  }
}

// Runs its own message loop until modalResult_ is set and CloseModal lets it stand, then returns
// that value. The form must be hidden, enabled and not already modal, otherwise it throws. If the
// form is freed while the loop runs, the result is mrCancel.
int TCustomForm::ShowModal() {
  if (Visible() || !Enabled() || inModal_) throw rtl::EInvalidOperation("Cannot make a visible window modal");
  // A mouse capture held by another window would keep sending it the mouse while the dialog is up,
  // so that window is told to cancel and the capture is let go.
  if (GetCapture()) SendMessageW(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  HWND activeBefore = GetActiveWindow();
  TLiveness live = Liveness();
  // Every other window of the program is disabled while the dialog runs.
  std::vector<std::pair<TCustomForm*, TLiveness>> disabled;
  if (Screen)
    for (int i = 0; i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f == this || !f->HandleAllocated() || f->Parent()) continue;
      // Windows that are already disabled are left out of the list, which makes nested dialogs
      // work. If A is disabled by dialog B and B then opens C, C records only B; when C ends, B is
      // enabled and A stays disabled until B ends too.
      if (IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle())) {
        EnableWindow(f->Handle(), FALSE);
        disabled.push_back({f, f->Liveness()});
      }
    }
  auto enable = [&] {
    // A form in the list may have been freed or lost its window during the dialog, hence both
    // tests. The list is emptied afterwards, so the second call through restore does nothing after
    // a normal end.
    for (auto& [f, l] : disabled)
      if (l.Alive() && f->HandleAllocated()) EnableWindow(f->Handle(), TRUE);
    disabled.clear();
  };
  auto restore = [&] {
    enable();
    if (activeBefore && IsWindow(activeBefore)) SetActiveWindow(activeBefore);
  };
  int result = mrCancel;
  inModal_ = true;
  try {
    // Cleared before Show, since a value left from an earlier run would end the loop at once. It
    // must not be cleared later, because an OnShow handler may already set a result.
    modalResult_ = mrNone;
    Show();
    while (live.Alive()) {
      // With a result already set no message is awaited: a dialog that decides in OnShow closes
      // right away, where HandleMessage could sleep until some input came.
      if (modalResult_ == mrNone) Application->HandleMessage();
      if (!live.Alive()) break;
      if (Application->Terminated()) modalResult_ = mrCancel;
      if (modalResult_ != mrNone) {
        CloseModal();
        // CloseModal puts modalResult_ back to mrNone when closing is refused, and the loop then
        // goes on as if no button had been pressed.
        if (!live.Alive() || modalResult_ != mrNone) break;
      }
    }
    if (live.Alive()) {
      result = modalResult_;
      inModal_ = false;
      // The other windows are enabled before the dialog goes (as Windows'
      // EndDialog does), so that its owner is the window activated as it
      // leaves the screen.
      enable();
      if (Visible()) Hide();
    }
  } catch (...) {
    if (live.Alive()) inModal_ = false;
    restore();
    throw;
  }
  restore();
  return result;
}

// Turns a modal result into a close, asking CloseQuery first. A refusal there leaves action at
// caNone, the same as an OnClose handler choosing caNone, and both reset the result so that the
// dialog stays. caFree releases the form; the other actions keep the result and leave the hiding
// to ShowModal.
void TCustomForm::CloseModal() {
  TLiveness live = Liveness();
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    if (!live.Alive()) return;
    DoClose(action);
  }
  if (!live.Alive()) return;
  switch (action) {
    case caNone: modalResult_ = mrNone; break;
    case caFree: Release(); break;
    default: break;
  }
}

bool TCustomForm::CloseQuery() {
  bool can = true;
  if (OnCloseQuery) OnCloseQuery(this, can);
  return can;
}

void TCustomForm::Close() {
  // Inside a modal loop only the result is set; ShowModal then runs CloseModal, which asks
  // CloseQuery and fires OnClose. Doing that here as well would ask the user twice.
  if (inModal_) {
    modalResult_ = mrCancel;
    return;
  }
  TLiveness live = Liveness();
  if (!CloseQuery() || !live.Alive()) return;
  TCloseAction action = caHide;
  DoClose(action);
  if (!live.Alive() || action == caNone) return;
  // Closing the main form ends the program whatever action OnClose chose, except caNone, which has
  // already returned above.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
    Hide();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Hide(); Release(); break;
    default: break;
  }
}

// Called from WM_ACTIVATE; a repeat of the current state is ignored. On activation the focus goes
// to the remembered control, or to the first one found if there is none, and only then are Screen,
// Application and OnActivate told, so a handler finds the focus already moved.
void TCustomForm::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  TLiveness live = Liveness();
  if (active) {
    if (!activeControl_) activeControl_ = FindNextControl(nullptr, true, true, false);
    if (activeControl_ && activeControl_->CanFocus()) win::SetFocus(activeControl_->Handle());
    else win::SetFocus(Handle());
    if (!live.Alive()) return;
    if (Screen) Screen->SetActiveForm(this);
    if (Application) Application->FormActivated(this, true);
    Activate();
  } else {
    Deactivate();
    if (!live.Alive()) return;
    if (Application) Application->FormActivated(this, false);
  }
}

// On an inactive form the control is only remembered and SetActive focuses it later. Null clears
// the choice; a control outside this form, or one that cannot take the focus, raises an exception.
void TCustomForm::SetActiveControl(TWinControl* c) {
  if (c == activeControl_) return;
  if (c && (!ContainsControl(c) || !c->CanFocus()))
    throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = c;
  if (c && active_ && HandleAllocated()) win::SetFocus(c->Handle());
}

// Unlike SetActiveControl this needs a control, not null, and sets the focus again even if it is
// already the active one.
void TCustomForm::FocusControl(TWinControl* c) {
  if (!c->CanFocus()) throw rtl::EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = c;
  if (active_ && HandleAllocated()) win::SetFocus(c->Handle());
}

// Fires the exit and enter messages for a focus change. It returns false when a handler has freed
// the form or moved the focus elsewhere, in which case a nested call has already recorded the
// newer control and this one must stop.
bool TCustomForm::SetFocusedControl(TWinControl* c) {
  if (c == focusedControl_) return true;
  TLiveness live = Liveness();
  TWinControl* old = focusedControl_;
  // Recorded before any handler runs, so that the comparisons with c further down can notice a
  // nested focus change.
  focusedControl_ = c;
  // When the form itself gets the focus the remembered control is kept, and it can take the focus
  // back later.
  if (c != this) activeControl_ = c;
  // Exit from the old control up to the common parent, then enter down to the new one.
  std::vector<TWinControl*> oldChain, newChain;
  for (TWinControl* p = old; p && p != this; p = p->Parent()) oldChain.push_back(p);
  for (TWinControl* p = c; p && p != this; p = p->Parent()) newChain.push_back(p);
  // The chains run from the control outwards, so shared parents sit at the back. Going from Edit1
  // to Edit2, both on Panel1, drops Panel1 from each chain: Edit1 gets CM_EXIT, Edit2 gets
  // CM_ENTER, and the panel hears nothing.
  while (!oldChain.empty() && !newChain.empty() && oldChain.back() == newChain.back())
    oldChain.pop_back(), newChain.pop_back();
  for (TWinControl* p : oldChain) {
    TLiveness pl = p->Liveness();
    p->Perform(CM_EXIT);
    if (!live.Alive() || focusedControl_ != c) return false;
    (void)pl;
  }
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
    (*it)->Perform(CM_ENTER);
    if (!live.Alive() || focusedControl_ != c) return false;
  }
  Perform(CM_FOCUSCHANGED, 0, LPARAM(reinterpret_cast<std::intptr_t>(c)));
  if (live.Alive() && Screen && Screen->OnActiveControlChange && Screen->ActiveForm() == this)
    Screen->OnActiveControlChange(Screen);
  return live.Alive();
}

// A control that is being removed may not stay in focusedControl_, as the pointer would dangle.
// When it merely loses its claim, focusedControl_ is kept so that its CM_EXIT can still be sent by
// the next focus change.
void TCustomForm::DefocusControl(TWinControl* c, bool removing) {
  if (removing && c->ContainsControl(focusedControl_)) focusedControl_ = nullptr;
  if (c->ContainsControl(activeControl_)) activeControl_ = nullptr;
}

void TCustomForm::SendCancelMode(TControl* sender) {
  if (active_ && activeControl_) activeControl_->Perform(CM_CANCELMODE, 0, LPARAM(reinterpret_cast<std::intptr_t>(sender)));
}

// The border is part of the window style worked out in CreateParams, so a change takes effect by
// making the window anew; setting the same value returns early and avoids that.
void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (v == borderStyle_) return;
  borderStyle_ = v;
  RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (v == borderIcons_) return;
  borderIcons_ = v;
  RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (v == fsMDIChild || v == fsMDIForm) return;  // no form of this program is an MDI form
  if (v == formStyle_) return;
  formStyle_ = v;
  if (HandleAllocated())
    SetWindowPos(Handle(), v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The state is read from the window and not stored, so it follows what the user does with the
// frame. Without a window it is wsNormal.
TWindowState TCustomForm::WindowState() const {
  if (!HandleAllocated()) return wsNormal;
  HWND h = const_cast<TCustomForm*>(this)->Handle();
  if (IsIconic(h)) return wsMinimized;
  if (IsZoomed(h)) return wsMaximized;
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState v) {
  if (!HandleAllocated()) HandleNeeded();
  int cmd = v == wsMinimized ? SW_MINIMIZE : v == wsMaximized ? SW_MAXIMIZE : SW_RESTORE;
  if (Visible()) ShowWindow(Handle(), cmd);
}

TIcon* TCustomForm::Icon() {
  if (!icon_) {
    icon_ = std::make_unique<TIcon>();
    // Later changes to the picture reach the window through this handler. While there is no window
    // ApplyIcon does nothing, and CreateWnd catches up.
    icon_->OnChange = [this](TObject*) { ApplyIcon(); };
  }
  return icon_.get();
}

void TCustomForm::ApplyIcon() {
  if (!HandleAllocated() || Parent()) return;
  HICON h = icon_ ? icon_->Handle() : nullptr;
  // The window keeps only the handle; the icon object stays its owner.
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, LPARAM(reinterpret_cast<std::intptr_t>(h)));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, LPARAM(reinterpret_cast<std::intptr_t>(h)));
}

// The menu is only referred to. The free notification lets Notification clear menu_ if the menu is
// destroyed first, and the old menu's request is withdrawn before the pointer is replaced.
void TCustomForm::SetMenu(TMainMenu* m) {
  if (menu_) menu_->RemoveFreeNotification(this);
  menu_ = m;
  if (m) m->FreeNotification(this);
}

void TCustomForm::Notification(TComponent* component, rtl::TOperation operation) {
  TCustomControl::Notification(component, operation);
  if (operation != rtl::opRemove) return;
  if (component == menu_) menu_ = nullptr;
  if (component == activeControl_) activeControl_ = nullptr;
  if (component == focusedControl_) focusedControl_ = nullptr;
}

bool TCustomForm::IsShortCut(MSG& msg) {
  bool handled = false;
  TLiveness live = Liveness();
  if (OnShortCut) OnShortCut(msg, handled);
  // If the handler freed the form, true tells the caller that the key is dealt with, and menu_ is
  // not touched any more.
  if (!live.Alive()) return true;
  if (!handled && menu_) handled = menu_->IsShortCut(rtl::Word(msg.wParam), KeyDataToShiftState(msg.lParam));
  return handled;
}

// Gives the form a look at a key; true means that it must go no further. A handler swallows the
// key by setting it to 0, and a form freed by its handler counts as the same. The two previews
// below follow this rule.
bool TCustomForm::PreviewKeyDown(rtl::Word& key, TShiftState shift) {
  TLiveness live = Liveness();
  KeyDown(key, shift);
  return !live.Alive() || key == 0;
}

bool TCustomForm::PreviewKeyPress(char16_t& key) {
  TLiveness live = Liveness();
  KeyPress(key);
  return !live.Alive() || key == 0;
}

bool TCustomForm::PreviewKeyUp(rtl::Word& key, TShiftState shift) {
  TLiveness live = Liveness();
  KeyUp(key, shift);
  return !live.Alive() || key == 0;
}

// Tab and Shift+Tab step through the whole form, while the arrows move only among the children of
// the active control's parent. Arrows without Alt never reach Broadcast, even when no control is
// active; keys with Alt, Ctrl+Tab and the rest do.
void TCustomForm::CMDialogKey(TMessage& m) {
  TShiftState s = KeyDataToShiftState(m.LParam);
  if (!s.Contains(ssAlt)) {
    switch (int(m.WParam)) {
      case VK_TAB:
        if (!s.Contains(ssCtrl)) {
          SelectNext(activeControl_, !s.Contains(ssShift), true);
          m.Result = 1;
          return;
        }
        break;
      case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
        if (activeControl_ && activeControl_->Parent()) {
          activeControl_->Parent()->SelectNext(activeControl_, m.WParam == WPARAM(VK_RIGHT) || m.WParam == WPARAM(VK_DOWN),
                                               false);
          m.Result = 1;
        }
        return;
      default: break;
    }
  }
  Broadcast(m);
}

// A case that returns keeps the message from the base class; one that breaks passes it on.
void TCustomForm::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_VISIBLECHANGED: VisibleChanged(); return;
    case CM_DIALOGKEY: CMDialogKey(m); return;
    case WM_CLOSE: Close(); return;
    case WM_ACTIVATE:
      // The high word of WParam is nonzero for a minimized window, so a form activated while
      // minimized counts as inactive and does not pull the focus to a control.
      SetActive(LOWORD(m.WParam) != WA_INACTIVE && !HIWORD(m.WParam));
      return;
    case WM_SETFOCUS:
      // Focus landing on the form is handed on to its active control. The form keeps it only when
      // there is no such control or it cannot take the focus.
      if (activeControl_ && activeControl_ != this && activeControl_->CanFocus()) {
        win::SetFocus(activeControl_->Handle());
        return;
      }
      DefaultHandler(m);
      SetFocusedControl(this);
      return;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so they are masked off before
      // comparing. The main form is minimized through Application so that its OnMinimize fires.
      if ((m.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->MainForm() == this) {
        Application->Minimize();
        return;
      }
      break;
    case CM_TEXTCHANGED:
      if (HandleAllocated()) SetWindowTextW(Handle(), Text().c_str());
      return;
    case CM_CURSORCHANGED:
      return;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ THintWindow
THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner) {
  visible_ = false;
  SetColor(gdi::clInfoBk);
  Font()->Assign(Screen ? Screen->HintFont() : Font());
  Font()->SetColor(gdi::clInfoText);
}

void THintWindow::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Style = WS_POPUP;
  p.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  p.WndParent = Application ? Application->Handle() : nullptr;
}

TRect THintWindow::CalcHintRect(int maxWidth, const String& hint) {
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, Font()->Handle());
  RECT r = rtl::Rect(0, 0, maxWidth > 0 ? maxWidth : 300, 0);
  gdi::DrawTextW(dc, hint.c_str(), int(hint.size()), &r, gdi::DT_CALCRECT | gdi::DT_LEFT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  // The extra 8 and 4 are the margins Paint leaves, 4 at each side and 2 above and below: text
  // measuring 100 by 13 gives a window of 108 by 17. Change both places together.
  return rtl::Rect(0, 0, r.Width() + 8, r.Height() + 4);
}

void THintWindow::ActivateHint(TRect rect, const String& hint) {
  SetCaption(hint);
  TRect wa;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0);
  if (rect.Right > wa.Right) rect = rtl::Bounds(wa.Right - rect.Width(), rect.Top, rect.Width(), rect.Height());
  // A hint too low for the work area goes above the pointer. With the pointer at 700 and a hint 21
  // high, its top of 720 becomes 720 - 21 - 24 = 675 and its bottom 696, clear of the pointer. The
  // left and top limits come last, so the start of an oversized hint stays readable.
  if (rect.Bottom > wa.Bottom) rect = rtl::Bounds(rect.Left, rect.Top - rect.Height() - 24, rect.Width(), rect.Height());
  if (rect.Left < wa.Left) rect = rtl::Bounds(wa.Left, rect.Top, rect.Width(), rect.Height());
  if (rect.Top < wa.Top) rect = rtl::Bounds(rect.Left, wa.Top, rect.Width(), rect.Height());
  SetBoundsRect(rect);
  HandleNeeded();
  visible_ = true;
  SetWindowPos(Handle(), HWND_TOPMOST, rect.Left, rect.Top, rect.Width(), rect.Height(),
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  Invalidate();
}

void THintWindow::ReleaseHandle() {
  visible_ = false;
  if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
}

void THintWindow::Paint() {
  gdi::TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Color());
  c->FillRect(r);
  c->Brush()->SetColor(gdi::clInfoText);
  c->FrameRect(r);
  RECT t = rtl::Rect(r.Left + 4, r.Top + 2, r.Right - 4, r.Bottom - 2);
  detail::DrawTextIn(c->Handle(), Font(), Font()->Color(), Caption(), t, gdi::DT_LEFT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
}

void THintWindow::Dispatch(TMessage& m) {
  if (m.Msg == WM_NCHITTEST) {
    // Mouse messages pass through to the window underneath, so a hint appearing at the pointer
    // does not take the mouse from the control it describes.
    m.Result = HTTRANSPARENT;
    return;
  }
  if (m.Msg == CM_VISIBLECHANGED) {
    if (HandleAllocated()) ShowWindow(Handle(), m.WParam ? SW_SHOWNA : SW_HIDE);
    return;
  }
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ TApplication
TApplication::TApplication(TComponent* owner) : TComponent(owner), guiThread_(GetCurrentThreadId()) {}

TApplication::~TApplication() {
  // The timer's callback holds a pointer to this object, so it has to stop before anything is torn
  // down.
  StopHintTimer();
  OnException = nullptr;
  // Forms first (they may still look at the application), then the rest.
  DestroyComponents();
  if (handle_ && IsWindow(handle_)) DestroyWindow(handle_);
}

void TApplication::Initialize() { guiThread_ = GetCurrentThreadId(); }

// Closing the application's own window closes the main form instead, so CloseQuery can still
// refuse. WM_NCDESTROY forgets the handle, and the next call of Handle makes a new window.
LRESULT TApplication::AppWndProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CLOSE:
      if (Application && Application->MainForm()) Application->MainForm()->Close();
      return 0;
    case WM_NCDESTROY:
      if (Application && Application->handle_ == h) Application->handle_ = nullptr;
      break;
    default: break;
  }
  return DefWindowProcW(h, msg, w, l);
}

HWND TApplication::Handle() {
  if (handle_ && IsWindow(handle_)) return handle_;
  WNDCLASSW wc;
  // A class of this name registered with another window procedure would send the messages
  // elsewhere, so it is replaced by one that uses AppWndProc.
  if (!GetClassInfoW(u"TApplication", &wc) || wc.lpfnWndProc != AppWndProc) {
    WNDCLASSW c;
    c.lpfnWndProc = AppWndProc;
    c.lpszClassName = u"TApplication";
    if (GetClassInfoW(u"TApplication", &wc)) UnregisterClassW(u"TApplication");
    RegisterClassW(&c);
  }
  handle_ = CreateWindowExW(WS_EX_TOOLWINDOW, u"TApplication", title_.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0,
                            0, 0, nullptr, 0, nullptr);
  return handle_;
}

void TApplication::SetTitle(const String& v) {
  title_ = v;
  if (handle_) SetWindowTextW(handle_, v.c_str());
}

void TApplication::AddCreatedForm(TCustomForm* f) {
  // The first form handed over becomes the main form. It is set before AfterConstruction, so an
  // OnCreate handler already finds it in MainForm.
  if (!mainForm_) {
    mainForm_ = f;
    f->FreeNotification(this);
  }
  f->AfterConstruction();
}

void TApplication::Notification(TComponent* component, rtl::TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != rtl::opRemove) return;
  if (component == mainForm_) mainForm_ = nullptr;
  if (component == hintWindow_) hintWindow_ = nullptr;
}

// Exceptions from OnMessage and from dispatching stop here and are reported, which lets the
// message loops carry on after a failing handler.
bool TApplication::ProcessMessage(MSG& msg) {
  if (msg.message == WM_QUIT) {
    terminated_ = true;
    return true;
  }
  bool handled = false;
  try {
    if (OnMessage) OnMessage(msg, handled);
    if (!handled) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  } catch (...) {
    HandleException(this);
  }
  return true;
}

void TApplication::ProcessMessages() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    ProcessMessage(m);
    // Draining stops at WM_QUIT; ProcessMessage has set terminated_, and the outer loops end on
    // that.
    if (m.message == WM_QUIT) break;
  }
  FlushWindows();
}

void TApplication::HandleMessage() {
  MSG m;
  if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    ProcessMessage(m);
    return;
  }
  Idle();
}

void TApplication::Idle() {
  bool done = true;
  try {
    if (OnIdle) OnIdle(this, done);
  } catch (...) {
    HandleException(this);
  }
  // Sleeps until the next message unless an OnIdle handler has set done to false to be called
  // again at once. Without the test of terminated_ a program ended from OnIdle could sleep on.
  if (done && !terminated_) WaitMessage();
}

void TApplication::Run() {
  running_ = true;
  if (mainForm_ && !mainForm_->Visible()) mainForm_->Show();
  while (!terminated_) HandleMessage();
  running_ = false;
  CancelHint();
}

void TApplication::Terminate() {
  terminated_ = true;
  // The empty message only wakes a loop that sleeps in WaitMessage, so that it comes round to look
  // at terminated_.
  PostThreadMessageW(guiThread_, WM_NULL, 0, 0);
}

void TApplication::Minimize() {
  if (mainForm_ && mainForm_->HandleAllocated()) ShowWindow(mainForm_->Handle(), SW_MINIMIZE);
  if (OnMinimize) OnMinimize(this);
}

void TApplication::Restore() {
  if (mainForm_ && mainForm_->HandleAllocated()) ShowWindow(mainForm_->Handle(), SW_RESTORE);
  if (OnRestore) OnRestore(this);
}

void TApplication::BringToFront() {
  if (Screen && Screen->ActiveForm() && Screen->ActiveForm()->HandleAllocated())
    SetForegroundWindow(Screen->ActiveForm()->Handle());
  else if (mainForm_ && mainForm_->HandleAllocated())
    SetForegroundWindow(mainForm_->Handle());
}

void TApplication::FormActivated(TCustomForm* f, bool active) {
  int before = activeCount_;
  // Counts active forms; OnActivate fires on going from 0 to 1 and OnDeactivate on 1 to 0, while a
  // step from 1 to 2 or back fires nothing. The floor at zero absorbs a deactivation that had no
  // matching activation.
  activeCount_ = std::max(0, activeCount_ + (active ? 1 : -1));
  if (before == 0 && activeCount_ > 0 && OnActivate) OnActivate(this);
  if (before > 0 && activeCount_ == 0 && OnDeactivate) OnDeactivate(this);
}

// Must be called from inside a catch block: the bare throw below raises the current exception
// again to sort it by type, and with none in flight it would end the program.
void TApplication::HandleException(TObject* sender) {
  // Showing an error runs a modal loop in which handlers can fail again. Such a second exception
  // is dropped here, so message boxes do not pile up.
  if (handlingException_) return;
  handlingException_ = true;
  try {
    try {
      // EAbort is caught first and ends quietly. Something thrown that is not a std::exception is
      // wrapped in an rtl::Exception, so OnException always gets an object with a text.
      throw;
    } catch (const rtl::EAbort&) {
    } catch (const std::exception& e) {
      if (OnException) OnException(sender, e);
      else ShowException(e);
    } catch (...) {
      rtl::Exception e("Unknown exception");
      if (OnException) OnException(sender, e);
      else ShowException(e);
    }
  } catch (...) {
    std::fprintf(stderr, "exception while handling an exception\n");
  }
  handlingException_ = false;
}

void TApplication::ShowException(const std::exception& e) {
  String text;
  if (auto* re = dynamic_cast<const rtl::Exception*>(&e)) text = re->Message();
  else text = rtl::Utf8ToString(e.what());
  // Compares character codes: "Disk full" gets a full stop, while a text ending in a full stop or
  // an exclamation mark stays as it is.
  if (!text.empty() && text.back() > u'.') text += u'.';
  MessageBox(text, title_, MB_OK | MB_ICONHAND);
}

namespace {

// The message box's form: the text, and an OK button, or Yes and No
// (MB_YESNO), that close it. Enter and Space press the default button (the
// second with MB_DEFBUTTON2), the arrows and Tab move it, Escape is No (or
// Cancel).
class TMessageForm : public TForm {
 public:
  TMessageForm(TComponent* owner, const String& text, unsigned flags) : TForm(owner), text_(text) {
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu});
    SetPosition(poMainFormCenter);
    SetKeyPreview(true);
    HDC dc = gdi::CreateCompatibleDC(nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, Font()->Handle());
    RECT r = rtl::Rect(0, 0, 360, 0);
    gdi::DrawTextW(dc, text.c_str(), int(text.size()), &r, gdi::DT_CALCRECT | gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
    if ((flags & MB_TYPEMASK) == MB_YESNO) {
      buttons_ = {{u"Yes", mrYes, {}}, {u"No", mrNo, {}}};
      escape_ = mrNo;
      default_ = (flags & MB_DEFBUTTON2) ? 1 : 0;
    } else {
      buttons_ = {{u"OK", mrOk, {}}};
    }
    // Buttons are 75 wide and 8 apart, hence the step of 83 below. With Yes and No the row is 158
    // wide; for a text of 200 by 13 the client area is 232 by 81 and the buttons start at x 37 and
    // 120, y 45.
    const int n = int(buttons_.size()), rowWidth = n * 75 + (n - 1) * 8;
    textRect_ = rtl::Bounds(16, 16, std::max({r.Width(), 120, rowWidth}), r.Height());
    SetClientSize(textRect_.Width() + 32, textRect_.Height() + 16 + 16 + 24 + 12);
    for (int i = 0; i < n; ++i)
      buttons_[std::size_t(i)].rect = rtl::Bounds((ClientWidth() - rowWidth) / 2 + i * 83, textRect_.Bottom + 16, 75, 24);
    OnKeyDown = [this](TObject*, rtl::Word& key, TShiftState) {
      if (key == VK_RETURN || key == VK_SPACE) {
        SetModalResult(buttons_[std::size_t(default_)].result);
      } else if (key == VK_ESCAPE) {
        SetModalResult(escape_);
      } else if (key == VK_LEFT || key == VK_RIGHT || key == VK_TAB) {
        // Adding the count less one steps back without going negative: with two buttons, Left from
        // 0 gives (0 + 1) % 2 = 1. With a single button the index stays 0.
        default_ = (default_ + (key == VK_LEFT ? int(buttons_.size()) - 1 : 1)) % int(buttons_.size());
        Invalidate();
      } else {
        return;
      }
      // Zero marks the key as used, which PreviewKeyDown reports to its caller. Other keys have
      // returned above and go on unchanged.
      key = 0;
    };
    OnMouseUp = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
      if (b != mbLeft) return;
      for (const TButton& button : buttons_)
        if (button.rect.Contains({x, y})) SetModalResult(button.result);
    };
  }
  // The buttons as drawn: caption, result, place.
  struct TButton {
    String caption;
    TModalResult result;
    TRect rect;
  };
  const std::vector<TButton>& Buttons() const { return buttons_; }
  int DefaultButton() const { return default_; }

 protected:
  void Paint() override {
    gdi::TCanvas* c = Canvas();
    RECT r = textRect_;
    detail::DrawTextIn(c->Handle(), Font(), gdi::clBtnText, text_, r, gdi::DT_WORDBREAK | gdi::DT_NOPREFIX);
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
      RECT b = buttons_[i].rect;
      gdi::DrawEdge(c->Handle(), &b, gdi::EDGE_RAISED, gdi::BF_RECT);
      if (int(i) == default_) {
        RECT f = rtl::Rect(b.Left + 3, b.Top + 3, b.Right - 3, b.Bottom - 3);
        gdi::DrawFocusRect(c->Handle(), &f);
      }
      detail::DrawTextIn(c->Handle(), Font(), gdi::clBtnText, buttons_[i].caption, b,
                         gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    }
  }

 private:
  String text_;
  TRect textRect_;
  std::vector<TButton> buttons_;
  int default_ = 0;
  TModalResult escape_ = mrCancel;
};

}  // namespace

int TApplication::MessageBox(const String& text, const String& caption, unsigned flags) {
  std::unique_ptr<TMessageForm, rtl::TComponentFree> f(new TMessageForm(nullptr, text, flags));
  f->SetCaption(caption.empty() ? title_ : caption);
  // The form is made directly, without a TFormBuilder or AddCreatedForm, so its creation step is
  // run by hand.
  f->AfterConstruction();
  const int r = f->ShowModal();
  // Closing the box by its frame gives mrCancel, even with Yes and No buttons, and so returns
  // IDCANCEL. Callers asking for consent do best to compare with IDYES.
  if (r == mrYes || r == mrNo) return r == mrYes ? IDYES : IDNO;
  return r == mrOk ? IDOK : IDCANCEL;
}

// ---- hints
void TApplication::SetShowHint(bool v) {
  showHint_ = v;
  if (!v) CancelHint();
}

void TApplication::SetHintWindowClass(THintWindowClass cls) {
  hintWindowClass_ = std::move(cls);
  HideHint();
  if (hintWindow_) {
    // The member is cleared before the window is freed, so nothing run by the freeing can reach it
    // through hintWindow_. The next hint creates a window of the new class.
    THintWindow* w = hintWindow_;
    hintWindow_ = nullptr;
    w->Free();
  }
}

// One timer serves two purposes: kind 1 shows the hint when it expires, kind 2 hides it, and 0
// means that none is running. Starting it replaces whatever was pending.
void TApplication::StartHintTimer(int ms, int kind) {
  hintTimerKind_ = kind;
  hintTimerId_ = detail::StartUtilTimer(hintTimerId_, unsigned(std::max(1, ms)), [this] { HintTimerExpired(); });
}

void TApplication::StopHintTimer() {
  if (hintTimerKind_) detail::StopUtilTimer(hintTimerId_);
  hintTimerKind_ = 0;
}

void TApplication::HintTimerExpired() {
  // The kind is read before StopHintTimer resets it, and the timer is stopped before acting,
  // because ActivateHint may start it again to hide the hint; stopping afterwards would cancel
  // that.
  int kind = hintTimerKind_;
  StopHintTimer();
  if (kind == 1) {
    POINT p;
    GetCursorPos(&p);
    ActivateHint(p);
  } else if (kind == 2) {
    HideHint();
  }
}

void TApplication::HideHint() {
  if (hintWindow_ && hintActive_) hintWindow_->ReleaseHandle();
  hintActive_ = false;
}

void TApplication::CancelHint() {
  StopHintTimer();
  HideHint();
  hintControl_ = nullptr;
  hintControlLive_ = TLiveness();
}

// Follows the pointer from control to control. Entering a new one waits HintPause, or
// HintShortPause if a hint was just showing. A mouse button cancels everything and forgets the
// control, so the next move over it starts afresh.
void TApplication::HintMouseMessage(TControl* control, const TMessage& m) {
  if (!showHint_ || dynamic_cast<THintWindow*>(control)) return;
  if (m.Msg != WM_MOUSEMOVE) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_MBUTTONDOWN) CancelHint();
    return;
  }
  TPoint local{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
  if (control == hintControl_ && hintControlLive_.Alive()) {
    // Within the same control only leaving the hint's rectangle matters, which lets one control
    // give different hints for its parts. A hint that has timed out is not shown again while the
    // pointer stays on the control.
    if (hintActive_ && !hintCursorRect_.Contains(local)) {
      HideHint();
      StartHintTimer(HintShortPause, 1);
    }
    return;
  }
  bool wasActive = hintActive_;
  HideHint();
  StopHintTimer();
  hintControl_ = control;
  hintControlLive_ = control->Liveness();
  hintCursorRect_ = control->ClientRect();
  StartHintTimer(wasActive ? HintShortPause : HintPause, 1);
}

void TApplication::ActivateHint(TPoint cursorPos) {
  if (!hintControl_ || !hintControlLive_.Alive()) return;
  TControl* c = hintControl_;
  String hint;
  // The text comes from the nearest control outwards that has one, but the control under the
  // pointer decides by its own ShowHint whether it appears.
  for (TControl* p = c; p && hint.empty(); p = p->Parent()) hint = p->Hint();
  if (!c->ShowHint() || hint.empty()) return;
  THintInfo info;
  info.HintControl = c;
  info.HintPos = {cursorPos.X, cursorPos.Y + 20};
  info.HintMaxWidth = Screen ? Screen->Width() : 1024;
  info.HintColor = HintColor;
  info.CursorRect = c->ClientRect();
  info.CursorPos = c->ScreenToClient(cursorPos);
  info.HintStr = hint;
  info.HideTimeout = HintHidePause;
  // The control gets the address of info and can change text, place, colour or timing, or refuse
  // with a nonzero result. What follows therefore reads info and not the values worked out above.
  bool canShow = c->Perform(CM_HINTSHOW, 0, LPARAM(reinterpret_cast<std::intptr_t>(&info))) == 0;
  if (canShow && OnShowHint) OnShowHint(info.HintStr, canShow, info);
  if (!canShow || info.HintStr.empty()) return;
  if (OnHint) OnHint(this);
  if (!hintWindow_) {
    hintWindow_ = hintWindowClass_ ? hintWindowClass_(this) : new THintWindow(this);
    // A hint window made with another owner may be freed without this object's doing; the request
    // lets Notification clear hintWindow_.
    if (hintWindow_->Owner() != this) hintWindow_->FreeNotification(this);
  }
  hintWindow_->SetColor(info.HintColor);
  TRect r = hintWindow_->CalcHintRect(std::min(info.HintMaxWidth, 400), info.HintStr);
  r = rtl::Bounds(info.HintPos.X, info.HintPos.Y, r.Width(), r.Height());
  hintCursorRect_ = info.CursorRect;
  hintWindow_->ActivateHint(r, info.HintStr);
  hintActive_ = true;
  if (info.HideTimeout > 0) StartHintTimer(info.HideTimeout, 2);
}

// ------------------------------------------------------------------ TScreen
TScreen::TScreen(TComponent* owner)
    : TComponent(owner),
      hintFont_(std::make_unique<gdi::TFont>()),
      menuFont_(std::make_unique<gdi::TFont>()),
      iconFont_(std::make_unique<gdi::TFont>()) {}

TScreen::~TScreen() = default;

TWinControl* TScreen::ActiveControl() const { return activeForm_ ? activeForm_->ActiveControl() : nullptr; }

void TScreen::AddForm(TCustomForm* f) { forms_.push_back(f); }

// Called by a form's destructor. If it was the active form, activeForm_ is cleared before the
// event, so a handler does not find the dying form there.
void TScreen::RemoveForm(TCustomForm* f) {
  std::erase(forms_, f);
  if (activeForm_ == f) {
    activeForm_ = nullptr;
    if (OnActiveFormChange) OnActiveFormChange(this);
  }
}

// Moves the form to index 0, so activated forms stand in order of last use; newly made ones join
// at the end.
void TScreen::FormToFront(TCustomForm* f) {
  auto it = std::find(forms_.begin(), forms_.end(), f);
  if (it == forms_.end()) return;
  forms_.erase(it);
  forms_.insert(forms_.begin(), f);
}

void TScreen::SetActiveForm(TCustomForm* f) {
  if (f == activeForm_) return;
  activeForm_ = f;
  if (f) FormToFront(f);
  if (OnActiveFormChange) OnActiveFormChange(this);
}

void TScreen::SetCursor(TCursor c) {
  cursor_ = c;
  // The default has no shape of its own here, so the arrow is shown, while cursor_ keeps crDefault
  // to say that no cursor is imposed on the program.
  win::SetCursor(detail::CursorHandle(c == crDefault ? crArrow : c));
}

HCURSOR TScreen::Cursors(TCursor c) const { return detail::CursorHandle(c); }
void TScreen::SetCursors(TCursor c, HCURSOR h) { detail::SetCursorHandle(c, h); }

int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::WorkAreaRect() const {
  TRect r;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
  return r;
}

int TScreen::MonitorCount() const { return std::max(1, GetSystemMetrics(SM_CMONITORS)); }

// The list is built on the first call and kept, so fonts installed later do not appear. If
// fontconfig cannot start, the empty list is kept as well.
rtl::TStrings* TScreen::Fonts() {
  if (fonts_) return fonts_.get();
  fonts_ = std::make_unique<rtl::TStringList>();
  // Fontconfig lists a family once for each of its styles; the set drops the repeats and sorts the
  // names.
  std::set<String> names;
  if (FcInit()) {
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    if (FcFontSet* fs = FcFontList(nullptr, pat, os)) {
      for (int i = 0; i < fs->nfont; ++i) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
          names.insert(rtl::Utf8ToString(reinterpret_cast<const char*>(fam)));
      }
      FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
  }
  for (const String& n : names) fonts_->Add(n);
  return fonts_.get();
}

// ------------------------------------------------------------------ set-up
void InitForms() {
  // Objects that already exist are kept, so a second call does not replace them.
  if (!Screen) Screen = new TScreen(nullptr);
  if (!Application) Application = new TApplication(nullptr);
  Application->Initialize();
  detail::gExceptionHook = [](TObject* sender) {
    if (Application) Application->HandleException(sender);
  };
  detail::gHintHook = [](TControl* c, const TMessage& m) {
    if (Application) Application->HintMouseMessage(c, m);
  };
  detail::gScreenCursor = [] { return Screen ? Screen->Cursor() : crDefault; };
}

void DoneForms() {
  if (Application) {
    // Application stays set while it is freed, since the forms it owns may still use it in their
    // destructors.
    Application->CancelHint();
    TApplication* a = Application;
    a->Free();
    Application = nullptr;
  }
  // Forms nobody owns are freed with the framework.
  while (Screen && Screen->FormCount() > 0) Screen->Forms(Screen->FormCount() - 1)->Free();
  // Screen goes after the last form, because each form removes itself from its list on
  // destruction; that removal is also what ends the loop above.
  delete Screen;
  Screen = nullptr;
  detail::gExceptionHook = nullptr;
  detail::gHintHook = nullptr;
  detail::gScreenCursor = nullptr;
  detail::DestroyUtilWindow();
}

}  // namespace forms
