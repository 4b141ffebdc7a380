/*
 * Switches a form into and out of menu mode around its skin menu. SkinMenuOpen installs an
 * application message filter and SkinMenuClose removes it, with FInMenu recording which of the two
 * ran last. Both popup methods enter the mode before opening the menu, and the menu's OnEnded
 * comes back through MenuEnded to leave it, so a menu that closes itself also releases the filter.
 * Messages caught by the filter become key handling or a call to Hide on the menu.
 */
#include "skin/menus/bsSkinMenuHost.h"

#include "skin/controls/bsAppMessageFilters.h"

namespace skin {

TbsSkinMenuHost::TbsSkinMenuHost(TComponent* AOwner, forms::TCustomForm* AForm) : TComponent(AOwner), FForm(AForm) {
  FSkinMenu = new TbsSkinMenu(this, AForm);
  FSkinMenu->OnEnded = [this] { MenuEnded(); };
  if (AForm) AForm->FreeNotification(this);
}

// The filter's lambda holds this, so it is removed before the host goes. OnEnded is cleared
// because the base class destroys the owned menu later, when the host's own members no longer
// exist.
TbsSkinMenuHost::~TbsSkinMenuHost() {
  UnhookAppMessages();
  FSkinMenu->OnEnded = nullptr;
}

void TbsSkinMenuHost::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == SkinData) SkinData = nullptr;
  if (AComponent == MenusSkinDataValue) MenusSkinDataValue = nullptr;
}

void TbsSkinMenuHost::MenuEnded() {
  if (FInMenu) SkinMenuClose();
}

void TbsSkinMenuHost::CloseSkinMenu() {
  if (FSkinMenu->Visible()) SkinMenuClose();
}

void TbsSkinMenuHost::PopupSkinMenu(TbsSkinPopupMenu* Menu, TRect R, bool APopupUp, forms::TControl* PopupCtrl) {
  // Closing the old menu leaves menu mode through MenuEnded before SkinMenuOpen enters it again,
  // so the open and close events stay paired.
  if (FSkinMenu->Visible()) FSkinMenu->CloseMenuLevels(0);
  SkinMenuOpen();
  FSkinMenu->Popup(PopupCtrl, Menu->SkinData, 0, R, Menu->Items(), APopupUp);
  if (Menu->OnMenuClose) FSkinMenu->OnMenuClose = Menu->OnMenuClose;
  // An empty menu opens no window and fires no OnEnded, so the mode entered above must be left
  // here.
  if (!FSkinMenu->Visible() && FInMenu) SkinMenuClose();
}

void TbsSkinMenuHost::PopupSkinMenu1(forms::TMenu* Menu, TRect R, bool PopupUp) {
  if (FSkinMenu->Visible()) FSkinMenu->CloseMenuLevels(0);
  SkinMenuOpen();
  FSkinMenu->Popup(nullptr, MenusSkinData(), 0, R, Menu->Items(), PopupUp);
  if (!FSkinMenu->Visible() && FInMenu) SkinMenuClose();
}

void TbsSkinMenuHost::SkinMenuOpen() {
  HookAppMessages();
  if (!FInMenu) {
    FInMenu = true;
    if (OnSkinMenuOpen) OnSkinMenuOpen(this);
  }
}

void TbsSkinMenuHost::SkinMenuClose() {
  FInMenu = false;
  UnhookAppMessages();
  if (OnSkinMenuClose) OnSkinMenuClose(this);
}

void TbsSkinMenuHost::CloseMenusOnMessage(unsigned Msg) {
  if (!IsMenuCloseMessage(Msg)) return;
  if (FSkinMenu->Visible())
    FSkinMenu->Hide();
  else if (FInMenu)
    SkinMenuClose();
}

bool TbsSkinMenuHost::KeptByPointer(const forms::TMessage& M) {
  if (!FSkinMenu->Visible()) return false;
  // A reference to the menu's own flag, which Popup2 and CloseMenuLevels(0) reset, so a hold does
  // not outlast its menu.
  bool& held = FSkinMenu->HeldByPointer;
  switch (M.Msg) {
    case win::WM_NCACTIVATE:
      // The first word of the form's going inactive.
      if (M.WParam == 0 && !held && FSkinMenu->PointerOnMenu()) held = true;
      return held;
    case win::WM_ACTIVATE:
      if (win::LOWORD(M.WParam) != win::WA_INACTIVE) {
        // Active again (the pointer came back): the menu is the form's as
        // it was when it opened.
        if (!held) return false;
        held = false;
        return true;
      }
      if (M.LParam != 0) {
        // Another window of the program takes the focus: the menu goes.
        held = false;
        return false;
      }
      if (!held && FSkinMenu->PointerOnMenu()) held = true;
      return held;
    case win::WM_KILLFOCUS:
      if (!held && M.WParam == 0 && FSkinMenu->PointerOnMenu()) held = true;
      return held;
    default: return false;
  }
}

void TbsSkinMenuHost::MenuKeyDown(int Key) {
  if (TbsSkinPopupWindow* W = FSkinMenu->Visible() ? FSkinMenu->LastWindow() : nullptr) W->PopupKeyDown(Key);
  // PopupKeyDown may have closed levels, so the count is read afresh; Escape also ends a menu mode
  // that has no window left.
  if (Key == win::VK_ESCAPE && FSkinMenu->WindowCount() == 0 && FInMenu) SkinMenuClose();
}

void TbsSkinMenuHost::HookAppMessages() {
  if (FHooked) return;
  AddAppMessageFilter(this, [this](win::MSG& Msg) { return AppMessage(Msg); });
  FHooked = true;
}

void TbsSkinMenuHost::UnhookAppMessages() {
  if (!FHooked) return;
  FHooked = false;
  RemoveAppMessageFilter(this);
}

bool TbsSkinMenuHost::AppMessage(win::MSG& Msg) {
  switch (Msg.message) {
    case win::WM_KEYDOWN:
      MenuKeyDown(int(Msg.wParam));
      // Zero is WM_NULL, so the message does nothing even if it is still dispatched.
      Msg.message = 0;
      return true;
    case win::WM_MOUSEWHEEL:
      Msg.message = 0;
      return true;
    case win::WM_LBUTTONDOWN:
    case win::WM_RBUTTONDOWN:
    case win::WM_MBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
    case win::WM_NCLBUTTONDOWN:
    case win::WM_NCRBUTTONDOWN:
    case win::WM_NCMBUTTONDOWN:
      // A press outside the menu's levels closes every level; the press
      // itself goes on to its window.
      if (!FSkinMenu->IsMenuWindow(Msg.hwnd)) {
        if (FSkinMenu->Visible())
          FSkinMenu->Hide();
        else if (FInMenu)
          SkinMenuClose();
      }
      return false;
    default: return false;
  }
}

}  // namespace skin
