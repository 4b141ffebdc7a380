/*
 * Connects skinned frames to the menu engines that show their system menus, main-menu drop-downs
 * and popup menus. A frame's calls arrive at one shared support object, which finds the menu host
 * among the components of the frame's form, or makes it, and passes the work on. The frame's
 * InMenu and InMainMenu flags and the host's FInMenu, FSwitching and FEscape decide together
 * whether a closing menu ends just a drop-down or the whole main-menu mode. An MDI child's menus
 * are shown by the main form's host. InstallSkinFrameMenus has to run before the support object
 * and the engine lookup are used.
 */
#include "skin/menus/bsSkinFrameMenus.h"

#include <algorithm>
#include <utility>

#include "platform/win/WinApi.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/forms/bsSkinMDI.h"
#include "skin/menus/bsSkinMainMenuBar.h"
#include "skin/menus/bsSkinMenus.h"

namespace skin {

using forms::TMenuItem;
using namespace win;

namespace {

// Name becomes the item's component name and is how UpdateCustomSystemMenu recognises items it
// added earlier. Key looks up the caption in the skin's string resources and Text is the fallback.
struct SysItem {
  const char16_t* Name;
  const char16_t* Key;
  const char16_t* Text;
};
const SysItem kMin{u"BSF_MINITEM", u"MI_MINCAPTION", u"Mi&nimize"};
const SysItem kMax{u"BSF_MAXITEM", u"MI_MAXCAPTION", u"Ma&ximize"};
const SysItem kRestore{u"BSF_RESTORE", u"MI_RESTORECAPTION", u"&Restore"};
const SysItem kRollUp{u"BSF_ROLLUP", u"MI_ROLLUPCAPTION", u"Ro&llUp"};
const SysItem kMinToTray{u"BSF_MINTOTRAY", u"MI_MINTOTRAYCAPTION", u"Minimize to &Tray"};
const SysItem kClose{u"BSF_CLOSE", u"MI_CLOSECAPTION", u"&Close"};

// Without a frame, a skin or a string resource in the skin the built-in text is used, so a caption
// is found at any stage of loading.
String SysText(TbsBusinessSkinForm* F, const SysItem& I) {
  TbsSkinData* SD = F ? F->SkinData() : nullptr;
  return SD && SD->ResourceStrData() ? SD->ResourceStrData()->ResStrOr(I.Key, I.Text) : String(I.Text);
}

TMenuItem* MakeItem(rtl::TComponent* Owner, TbsBusinessSkinForm* F, const SysItem& I, std::function<void()> Run,
                    bool UseSkinText = true) {
  auto* it = new TMenuItem(Owner);
  it->SetName(I.Name);
  it->SetCaption(UseSkinText ? SysText(F, I) : String(I.Text));
  // The handler keeps its own copy of Run, and the actions passed in capture the bare frame
  // pointer, so an item must not be clicked after its frame is gone.
  it->OnClick = [Run](rtl::TObject*) { Run(); };
  return it;
}

TMenuItem* MakeClose(rtl::TComponent* Owner, TbsBusinessSkinForm* F, const SysItem& I, bool UseSkinText = true) {
  TMenuItem* it = MakeItem(Owner, F, I, [F] { F->CloseFromSystemMenu(); }, UseSkinText);
  // The shortcut follows the system's convention: Ctrl+F4 closes an MDI child, Alt+F4 a top-level
  // window. F is dereferenced here and must not be null, although SysText would accept that.
  it->SetShortCut(forms::TextToShortCut(F->IsMDIChild() ? u"Ctrl+F4" : u"Alt+F4"));
  return it;
}

forms::TShiftState ShiftOf(const win::MSG& Msg) {
  forms::TShiftState s;
  if (GetKeyState(VK_SHIFT) & 0x8000) s.Include(forms::ssShift);
  if (GetKeyState(VK_CONTROL) & 0x8000) s.Include(forms::ssCtrl);
  // Bit 29 of a keystroke message's lParam is set while Alt is down; the key state is asked as
  // well, so either source is enough.
  if ((Msg.lParam & (LPARAM(1) << 29)) || GetKeyState(VK_MENU) < 0) s.Include(forms::ssAlt);
  return s;
}

// AltGr arrives as Ctrl and Alt together, so excluding Ctrl keeps characters typed with it from
// being taken as menu accelerators.
bool OnlyAlt(forms::TShiftState s) {
  return s.Contains(forms::ssAlt) && !s.Contains(forms::ssShift) && !s.Contains(forms::ssCtrl);
}

// The frame's menu settings reach its engine before every opening.
void ApplyMenuSettings(TbsBusinessSkinForm* F, TbsSkinMenu* E) {
  E->AlphaBlend = F->MenusAlphaBlend();
  E->AlphaBlendAnimation = F->MenusAlphaBlendAnimation();
  // Clamped before narrowing: 300 becomes 255, where a plain cast would wrap to 44.
  E->AlphaBlendValue = std::uint8_t(std::clamp(F->MenusAlphaBlendValue(), 0, 255));
  E->MaxMenuItemsInWindow = F->MaxMenuItemsInWindow();
  E->DefaultMenuItemHeight = F->DefMenuItemHeight();
  E->SetDefaultMenuItemFont(F->DefMenuItemFont());
  E->UseSkinFont = F->UseSkinFontInMenu;
}

TbsSkinData* MenuSkinOf(TbsBusinessSkinForm* F) { return F->MenusSkinData() ? F->MenusSkinData() : F->SkinData(); }

// The frame whose engine shows F's menus: the main form's for an MDI child.
TbsBusinessSkinForm* ShowingFrame(TbsBusinessSkinForm* F) {
  if (F->IsMDIChild()) return FindSkinFormComponent(MDIMainForm());
  return F;
}

// The form's own destruction has begun (it has left the screen's list of
// forms): what its windows send on their way out closes nothing.
bool FormGoing(TbsBusinessSkinForm* F) {
  if (!forms::Screen) return false;
  for (int i = 0; i < forms::Screen->FormCount(); ++i)
    if (forms::Screen->Forms(i) == F->Form()) return false;
  return true;
}

void EndMainMenuMode(TbsBusinessSkinForm* F) {
  // The flag is cleared before the bar and the event handler run, so both find the mode already
  // ended. Unlike ExitMainMenu this does not hide the menu; CloseMenus has dealt with that
  // beforehand.
  F->InMainMenu = false;
  if (auto* host = FindFrameMenuHost(F))
    if (TbsSkinMainMenuBar* bar = host->MenuBar()) bar->LeaveMenuMode();
  if (F->OnMainMenuExit) F->OnMainMenuExit(F);
}

// Holds no state of its own: every call looks the host up from the frame it is given, so one
// object serves all frames.
class TbsFrameMenus : public TbsFrameMenuSupport {
 public:
  forms::TMenuItem* GetSystemMenuItems(TbsBusinessSkinForm* F) override {
    auto* host = FindFrameMenuHost(F);
    return host ? host->GetSystemMenuItems() : nullptr;
  }
  void PopupMenuItem(TbsBusinessSkinForm* F, forms::TMenuItem* AItem, TRect R, bool APopupUp,
                     TbsSkinData* SD) override {
    TbsBusinessSkinForm* S = ShowingFrame(F);
    auto* host = S ? FindFrameMenuHost(S) : nullptr;
    if (!host) return;
    // For an MDI child the main form's frame shows the menu, so that frame has to be told that a
    // menu opens as well.
    if (S != F) S->SkinMenuOpen();
    // The qualified call runs the base step alone. The override would also call the frame's
    // SkinMenuOpen whenever InMenu is not set.
    host->TbsSkinMenuHost::SkinMenuOpen();
    ApplyMenuSettings(S, host->SkinMenu());
    // A skin passed by the caller wins over the showing frame's menu skin.
    host->SkinMenu()->Popup(nullptr, SD ? SD : MenuSkinOf(S), 0, R, AItem, APopupUp);
  }
  TbsSkinData* MenuSkinDataOf(forms::TMenu* Menu) override {
    auto* M = dynamic_cast<TbsSkinMainMenu*>(Menu);
    return M ? M->SkinData() : nullptr;
  }
  void PopupSystemMenuAt(TbsBusinessSkinForm* F, TPoint P) override {
    forms::TMenuItem* items = GetSystemMenuItems(F);
    // An empty rectangle at P stands in for the control a menu would otherwise open beside.
    if (items) PopupMenuItem(F, items, rtl::Rect(P.X, P.Y, P.X, P.Y), false, nullptr);
  }
  void CloseMenus(TbsBusinessSkinForm* F) override {
    auto* host = FindFrameMenuHost(F);
    if (!host) return;
    host->HideQuietly();
    host->CloseHostSide();
    if (F->InMainMenu) EndMainMenuMode(F);
  }
  void CloseMenusOnMessage(TbsBusinessSkinForm* F, const forms::TMessage& M) override {
    const bool closes = IsMenuCloseMessage(M.Msg);
    // WM_NCACTIVATE goes on even if it closes nothing, because KeptByPointer below is evaluated
    // before closes and so gets to see it.
    if (!closes && M.Msg != WM_NCACTIVATE) return;
    // Only an existing host is looked for; a frame that never had a menu does not get one made
    // just to be closed.
    if (auto* host = FindExistingHost(F); host && !host->KeptByPointer(M) && closes)
      host->CloseMenusOnMessage(M.Msg);
  }
  bool MenuHeldByPointer(TbsBusinessSkinForm* F) override {
    auto* host = FindExistingHost(F);
    return host && host->SkinMenu()->Visible() && host->SkinMenu()->HeldByPointer;
  }
  void KeyMenu(TbsBusinessSkinForm* F, int Key) override {
    auto* host = FindFrameMenuHost(F);
    TbsSkinMainMenuBar* bar = host ? host->MenuBar() : nullptr;
    if (!bar) return;
    // Key 0 is the menu key without a letter and toggles the main-menu mode; any other value is a
    // character for the bar's accelerators.
    if (Key == 0) {
      // The Alt of an Alt+letter accelerator the bar took is no menu key.
      if (F->AltKeyTaken) {
        F->AltKeyTaken = false;
        return;
      }
      if (F->InMainMenu) ExitMainMenu(F);
      else bar->EnterMenuMode();
      return;
    }
    char16_t c = char16_t(Key);
    // Raised to upper case, so that a and A reach the bar as the same accelerator.
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    bar->HandleItemAccelerator(c);
  }
  void FormShortCut(TbsBusinessSkinForm* F, win::MSG& Msg, bool& Handled) override {
    // A flag left by the previous call is used up here, and Handled is reset before this key is
    // judged.
    if (F->FInShortCut) {
      F->FInShortCut = false;
      Handled = false;
    }
    auto* host = FindFrameMenuHost(F);
    TbsSkinMainMenuBar* bar = host ? host->MenuBar() : nullptr;
    forms::TMainMenu* M = bar && bar->MainMenu() ? bar->MainMenu() : F->FMainMenu;
    const forms::TShiftState shift = ShiftOf(Msg);
    const rtl::Word key = rtl::Word(Msg.wParam);
    if (M) {
      // The bar's Alt accelerators come before the menu's shortcuts. Alt+F4 is left out so that it
      // can reach the shortcut test as the closing key.
      if (OnlyAlt(shift) && key != VK_F4 && bar && bar->HandleItemAccelerator(key)) {
        Handled = true;
        // Releasing Alt later arrives as KeyMenu with key 0; this note makes that call do nothing
        // instead of entering menu mode.
        F->AltKeyTaken = true;
      } else {
        F->FInShortCut = M->IsShortCut(key, shift);
        Handled = F->FInShortCut;
      }
    }
    if (Handled || !bar) return;
    // The child's menu merged into the bar gets its turn only when the frame's own menu has not
    // taken the key.
    if (forms::TMainMenu* child = bar->ChildMenuIn ? bar->GetChildMainMenu() : nullptr) {
      if (OnlyAlt(shift) && bar->HandleItemAccelerator(key)) {
        Handled = true;
        F->AltKeyTaken = true;
      } else {
        F->FInShortCut = child->IsShortCut(key, shift);
        Handled = F->FInShortCut;
      }
    }
  }
  void UpdateMenuBarItems(TbsBusinessSkinForm* F) override {
    if (auto* host = FindFrameMenuHost(F))
      if (TbsSkinMainMenuBar* bar = host->MenuBar()) bar->UpDateItems();
  }
  void MDIChildMaximized(TbsBusinessSkinForm* F) override {
    if (auto* host = FindFrameMenuHost(F))
      if (TbsSkinMainMenuBar* bar = host->MenuBar()) bar->ShowMDIChildButtons();
  }
  void MDIChildRestored(TbsBusinessSkinForm* F) override {
    if (auto* host = FindFrameMenuHost(F))
      if (TbsSkinMainMenuBar* bar = host->MenuBar()) bar->UpdateMDIChildButtons();
  }
  // Looks for an existing host so that none is created during destruction; deleting null does
  // nothing.
  void FrameDestroyed(TbsBusinessSkinForm* F) override { delete FindExistingHost(F); }
  void SkinDataChanged(TbsBusinessSkinForm* F) override {
    auto* host = FindFrameMenuHost(F);
    if (!host) return;
    host->SkinData = F->SkinData();
    std::as_const(*host).SysTrayMenu()->SetSkinData(F->SkinData());
  }
  bool MinimizeToTray(TbsBusinessSkinForm* F) override {
    auto* host = FindExistingHost(F);
    // False tells the caller that no tray icon is there to take the window.
    if (!host || !host->TrayLink()->TrayIcon()) return false;
    host->TrayLink()->MinimizeToTray();
    return true;
  }
  bool RestoreFromTray(TbsBusinessSkinForm* F) override {
    auto* host = FindExistingHost(F);
    if (!host || !host->TrayLink()->TrayIcon()) return false;
    host->TrayLink()->RestoreFromTray();
    return true;
  }

  // Never creates a host, which makes it fit for teardown and for mere questions. The frame is
  // compared too, so a host made for another frame on the same form is passed over.
  static TbsFrameMenuHost* FindExistingHost(TbsBusinessSkinForm* F) {
    forms::TCustomForm* form = F ? F->Form() : nullptr;
    if (!form) return nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* h = dynamic_cast<TbsFrameMenuHost*>(form->Components(i)); h && h->Frame() == F) return h;
    return nullptr;
  }
};

TbsFrameMenus gFrameMenus;

}  // namespace

// A popup menu's engine: the menu host of the frame responsible for it. The
// frame is its SkinComponent, else the frame of its ComponentForm, else of
// the form that owns it or its owner (for an MDI child, the main form's
// frame). Only a form without a frame lends its own engine, if it has one.
TbsSkinMenuEngine* FindFrameMenuEngine(TbsSkinPopupMenu* Menu) {
  // A set SkinComponent decides alone: if it is neither a frame nor an engine the result is null,
  // with no further search. The tray menu uses the second case, as its SkinComponent is the host
  // itself.
  if (Menu->SkinComponent) {
    if (auto* frame = dynamic_cast<TbsBusinessSkinForm*>(Menu->SkinComponent)) return FindFrameMenuHost(frame);
    return dynamic_cast<TbsSkinMenuEngine*>(Menu->SkinComponent);
  }
  if (forms::TCustomForm* F = Menu->ComponentForm) {
    if (TbsBusinessSkinForm* frame = FindSkinFormComponent(F)) return FindFrameMenuHost(frame);
    return FindFormMenuEngine(F);
  }
  forms::TCustomForm* F = dynamic_cast<forms::TCustomForm*>(Menu->Owner());
  // Goes up one more level and no further, which covers a menu owned by a component that the form
  // owns.
  if (!F && Menu->Owner()) F = dynamic_cast<forms::TCustomForm*>(Menu->Owner()->Owner());
  if (TbsBusinessSkinForm* frame = FindSkinFormComponent(F)) {
    if (frame->IsMDIChild()) frame = FindSkinFormComponent(MDIMainForm());
    return frame ? FindFrameMenuHost(frame) : nullptr;
  }
  return FindMenuFrame(Menu);
}

void InstallSkinFrameMenus() {
  // Repeated calls change nothing, and support that is already set stays in place.
  if (FrameMenuSupport()) return;
  SetFrameMenuSupport(&gFrameMenus);
  FindSkinMenuEngine = FindFrameMenuEngine;
}

TbsFrameMenuHost* FindFrameMenuHost(TbsBusinessSkinForm* F) {
  if (!F || !F->Form()) return nullptr;
  if (auto* h = TbsFrameMenus::FindExistingHost(F)) return h;
  // An existing host is still returned while the form is being destroyed, but no new one is added
  // to it then. A new host is owned by the form.
  if (F->Form()->ComponentState().Contains(rtl::csDestroying)) return nullptr;
  return new TbsFrameMenuHost(F);
}

void ExitMainMenu(TbsBusinessSkinForm* F) {
  // Cleared first, because SkinMenuClose calls this function while InMainMenu is set; the closing
  // that Hide brings about must not lead back here.
  F->InMainMenu = false;
  auto* host = TbsFrameMenus::FindExistingHost(F);
  if (host && host->SkinMenu()->Visible()) host->SkinMenu()->Hide();
  if (host)
    if (TbsSkinMainMenuBar* bar = host->MenuBar()) bar->LeaveMenuMode();
  if (host) host->UnhookMenus();
  if (F->OnMainMenuExit) F->OnMainMenuExit(F);
}

// Ends only the drop-down: InMainMenu stays as it is, so the bar can remain in menu mode with its
// item released.
void MainMenuItemMenuClosed(TbsBusinessSkinForm* F) {
  F->InMenu = false;
  if (auto* host = TbsFrameMenus::FindExistingHost(F))
    if (TbsSkinMainMenuBar* bar = host->MenuBar()) bar->ReleaseDownItem();
  if (F->OnSkinMenuClose) F->OnSkinMenuClose(F);
}

// ------------------------------------------------------------------ host
TbsFrameMenuHost::TbsFrameMenuHost(TbsBusinessSkinForm* AFrame)
    : TbsSkinMenuHost(AFrame->Form(), AFrame->Form()), FFrame(AFrame) {
  SkinData = AFrame->SkinData();
  MenusSkinDataValue = AFrame->MenusSkinData();
  FSysMenu = new forms::TPopupMenu(this);
  FSysTrayMenu = new TbsSkinPopupMenu(this);
  // Lets FindFrameMenuEngine resolve the tray menu straight to this host, through its test for an
  // engine.
  FSysTrayMenu->SkinComponent = this;
  // Made before any skin is known: the built-in texts.
  TbsBusinessSkinForm* F = AFrame;
  FSysTrayMenu->Items()->Add(
      MakeItem(FSysTrayMenu, F, {u"TRAY_BSF_RESTORE", kRestore.Key, kRestore.Text}, [F] { F->RestoreFromTray(); },
               false));
  auto* sep = new TMenuItem(FSysTrayMenu);
  sep->SetCaption(u"-");
  FSysTrayMenu->Items()->Add(sep);
  FSysTrayMenu->Items()->Add(MakeClose(FSysTrayMenu, F, {u"TRAY_BSF_CLOSE", kClose.Key, kClose.Text}, false));
}

TbsFrameMenuHost::~TbsFrameMenuHost() = default;

TbsTrayFrameLink* TbsFrameMenuHost::TrayLink() {
  // Made on first request and then kept. Its existence does not mean the frame has a tray icon, so
  // callers ask for TrayIcon as well.
  if (!FTrayLink) FTrayLink = new TbsTrayFrameLink(this, *this);
  return FTrayLink;
}

void SetFrameTrayIcon(TbsBusinessSkinForm* F, TbsTrayIcon* Icon) {
  // The tray's menu and the system menu's tray item are frame menus.
  InstallSkinFrameMenus();
  auto* host = FindFrameMenuHost(F);
  if (!host) return;
  // The link and the frame each keep the icon, so the two assignments belong together.
  host->TrayLink()->SetTrayIcon(Icon);
  F->TrayIcon = Icon;
}

TbsSkinMainMenuBar* TbsFrameMenuHost::MenuBar() const {
  // Null when the frame has no bar or one of another class; callers check for it.
  return dynamic_cast<TbsSkinMainMenuBar*>(FFrame->MainMenuBar);
}

// The items are brought up to date on each call, because which of them apply depends on the
// window's state at that moment.
forms::TMenuItem* TbsFrameMenuHost::GetSystemMenuItems() {
  if (FFrame->SystemMenu) {
    UpdateCustomSystemMenu();
    return FFrame->SystemMenu->Items();
  }
  BuildDefaultSystemMenu();
  return FSysMenu->Items();
}

void TbsFrameMenuHost::BuildDefaultSystemMenu() {
  TbsBusinessSkinForm* F = FFrame;
  TMenuItem* root = FSysMenu->Items();
  root->Clear();
  const TbsBorderIcons icons = F->BorderIcons();
  const forms::TWindowState st = F->WindowState();
  if (icons.Contains(biMinimize) && st != forms::wsMinimized)
    root->Add(MakeItem(FSysMenu, F, kMin, [F] { F->SystemMenuMinimize(); }));
  if (icons.Contains(biMaximize) && st != forms::wsMaximized)
    root->Add(MakeItem(FSysMenu, F, kMax, [F] { F->SystemMenuMaximize(); }));
  // A rolled-up window counts as restorable even when its state is normal. A normal window with
  // the minimize and maximize icons alone gets Minimize, Maximize, a separator and Close.
  if (st != forms::wsNormal || F->RollUpState())
    root->Add(MakeItem(FSysMenu, F, kRestore, [F] { F->SystemMenuRestore(); }));
  if (icons.Contains(biRollUp) && !F->RollUpState() && st != forms::wsMinimized &&
      !(F->IsMDIChild() && st == forms::wsMaximized))
    root->Add(MakeItem(FSysMenu, F, kRollUp, [F] { F->SystemMenuRollUp(); }));
  if (icons.Contains(biMinimizeToTray))
    root->Add(MakeItem(FSysMenu, F, kMinToTray, [F] { F->SystemMenuMinimizeToTray(); }));
  if (root->Count() > 0) {
    auto* sep = new TMenuItem(FSysMenu);
    sep->SetCaption(u"-");
    root->Add(sep);
  }
  root->Add(MakeClose(FSysMenu, F, kClose));
}

void TbsFrameMenuHost::UpdateCustomSystemMenu() {
  TbsBusinessSkinForm* F = FFrame;
  // With UseDefaultSysMenu off, the form's own menu is shown exactly as it was built.
  if (!F->UseDefaultSysMenu || !F->SystemMenu) return;
  TMenuItem* root = F->SystemMenu->Items();
  // Items from the previous opening are removed first, or they would pile up. Deleting shifts the
  // indexes, so the scan starts again after each removal until a full pass finds nothing.
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < root->Count(); ++i) {
      const String& n = root->Items(i)->Name();
      for (const SysItem* s : {&kMin, &kMax, &kRestore, &kRollUp, &kMinToTray, &kClose})
        if (n == s->Name) {
          root->Delete(i);
          found = true;
          break;
        }
      if (found) break;
    }
  }
  const TbsBorderIcons icons = F->BorderIcons();
  const forms::TWindowState st = F->WindowState();
  rtl::TComponent* owner = F->SystemMenu;
  // Each insertion goes to position 0, so the code runs in reverse: the menu then reads Minimize,
  // Maximize, Restore, RollUp, tray, followed by the form's own items, with Close added last.
  if (icons.Contains(biMinimizeToTray))
    root->Insert(0, MakeItem(owner, F, kMinToTray, [F] { F->SystemMenuMinimizeToTray(); }));
  if (icons.Contains(biRollUp) && !F->RollUpState() && st != forms::wsMinimized &&
      !(F->IsMDIChild() && st == forms::wsMaximized))
    root->Insert(0, MakeItem(owner, F, kRollUp, [F] { F->SystemMenuRollUp(); }));
  if (icons.Contains(biMaximize) && st != forms::wsMaximized)
    root->Insert(0, MakeItem(owner, F, kMax, [F] { F->SystemMenuMaximize(); }));
  if (st != forms::wsNormal || F->RollUpState())
    root->Insert(0, MakeItem(owner, F, kRestore, [F] { F->SystemMenuRestore(); }));
  if (icons.Contains(biMinimize) && st != forms::wsMinimized)
    root->Insert(0, MakeItem(owner, F, kMin, [F] { F->SystemMenuMinimize(); }));
  root->Add(MakeClose(owner, F, kClose));
}

void TbsFrameMenuHost::PopupSkinMenu(TbsSkinPopupMenu* Menu, TRect R, bool APopupUp, forms::TControl* PopupCtrl) {
  ApplyMenuSettings(FFrame, FSkinMenu);
  TbsSkinMenuHost::PopupSkinMenu(Menu, R, APopupUp, PopupCtrl);
}

void TbsFrameMenuHost::SkinMenuOpen() {
  TbsSkinMenuHost::SkinMenuOpen();
  // The test keeps the frame from being told again while it already counts a menu as open.
  if (!FFrame->InMenu) FFrame->SkinMenuOpen();
}

void TbsFrameMenuHost::SkinMenuClose() {
  TbsSkinMenuHost::SkinMenuClose();
  // A frame with an open menu closes that first; only a frame in main-menu mode without one leaves
  // the mode here.
  if (FFrame->InMenu) FFrame->SkinMenuClose();
  else if (FFrame->InMainMenu) ExitMainMenu(FFrame);
}

void TbsFrameMenuHost::MenuEnded() {
  // OpenMainMenuItem closes the old drop-down just to show the next one, so that closing must not
  // end the menu session.
  if (FSwitching) return;
  // Escape in a drop-down goes back one step: the drop-down ends but the bar stays in menu mode.
  if (FEscape && FFrame->InMainMenu) {
    FInMenu = false;
    MainMenuItemMenuClosed(FFrame);
    return;
  }
  if (FInMenu || FFrame->InMenu || FFrame->InMainMenu) SkinMenuClose();
}

void TbsFrameMenuHost::OpenMainMenuItem(TbsSkinData* SD, TRect R, forms::TMenuItem* Item, bool PopupUp) {
  // Set only around the closing of the old levels, where MenuEnded reads it; left on, it would
  // make every later ending go unnoticed.
  FSwitching = true;
  if (FSkinMenu->Visible()) FSkinMenu->CloseMenuLevels(0);
  FSwitching = false;
  TbsSkinMenuHost::SkinMenuOpen();
  ApplyMenuSettings(FFrame, FSkinMenu);
  FSkinMenu->Popup(nullptr, SD, 0, R, Item, PopupUp);
}

void TbsFrameMenuHost::CloseMenusOnMessage(unsigned Msg) {
  if (!IsMenuCloseMessage(Msg) || FormGoing(FFrame)) return;
  TbsBusinessSkinForm* F = FFrame;
  // A press closes the menu before it reaches its window (the parent's
  // notice and the activation it brings come first): one on the open
  // drop-down's own title is noted.
  if ((Msg == WM_PARENTNOTIFY || Msg == WM_MOUSEACTIVATE || Msg == WM_LBUTTONDOWN) && F->InMainMenu &&
      FSkinMenu->Visible())
    if (TbsSkinMainMenuBar* bar = MenuBar()) bar->NoteClosingPress();
  if (F->ShowObjectHint && F->SkinHint) F->HideObjectHint();
  // A drop-down or popup is closed on its own; main-menu mode with nothing open is left altogether
  // in the other branch.
  if (!F->InMainMenu || F->InMenu) {
    if (FSkinMenu->Visible()) {
      FSkinMenu->Hide();
    } else if (F->InMenu || FInMenu) {
      // Nothing is visible but a flag still says a menu is open, so the closing steps run to bring
      // the flags back in line.
      SkinMenuClose();
    } else if (F->IsMDIForm() && F->Form()->Visible()) {
      // The active child's menus close on what reaches its frame form too.
      auto* client = MDIClientOf(F->Form());
      TbsBusinessSkinForm* child = client ? FindSkinFormComponent(client->ActiveMDIChild()) : nullptr;
      if (auto* host = child ? FindFrameMenuHost(child) : nullptr) host->CloseMenusOnMessage(Msg);
    }
  } else {
    ExitMainMenu(F);
  }
  const auto state = F->Form()->ComponentState();
  const bool settled = !state.Contains(rtl::csLoading) && !state.Contains(rtl::csReading) &&
                       !state.Contains(rtl::csDesigning) && !state.Contains(rtl::csDestroying);
  if (F->IsMDIForm() && F->Form()->Visible() && settled) F->CancelModeOnMDIFormEditors();
}

bool TbsFrameMenuHost::AppMessage(win::MSG& Msg) {
  const bool press = Msg.message == WM_LBUTTONDOWN || Msg.message == WM_RBUTTONDOWN ||
                     Msg.message == WM_MBUTTONDOWN || Msg.message == WM_NCLBUTTONDOWN;
  // In menu mode without a drop-down, a press anywhere but on the bar's own window ends the mode.
  // A press on the bar is left for the bar to handle.
  if (press && FFrame->InMainMenu && !FSkinMenu->Visible()) {
    TbsSkinMainMenuBar* bar = MenuBar();
    if (!(bar && bar->HandleAllocated() && Msg.hwnd == bar->Handle())) ExitMainMenu(FFrame);
    return false;
  }
  // The second press of a quick pair arrives as a double click, so it is counted as a press here.
  // The bar has to be told before the base class handles the message.
  if ((press || Msg.message == WM_LBUTTONDBLCLK) && FFrame->InMainMenu && FSkinMenu->Visible())
    if (TbsSkinMainMenuBar* bar = MenuBar()) bar->NoteClosingPress();
  return TbsSkinMenuHost::AppMessage(Msg);
}

void TbsFrameMenuHost::MenuKeyDown(int Key) {
  TbsBusinessSkinForm* F = FFrame;
  if (F->IsMDIChild()) {
    TbsBusinessSkinForm* M = FindSkinFormComponent(MDIMainForm());
    auto* mh = M ? FindFrameMenuHost(M) : nullptr;
    // The child's menus are shown by the main form's host, so the key belongs there while that
    // host has something open. The test against this prevents a host from passing the key to
    // itself.
    if (mh && mh != this && (M->InMenu || M->InMainMenu || mh->SkinMenu()->Visible())) {
      mh->MenuKeyDown(Key);
      return;
    }
  }
  TbsSkinMainMenuBar* bar = MenuBar();
  const bool visible = FSkinMenu->Visible();
  // Letters go to the bar's items only while none of their menus is open;
  // an open menu takes its own rows' accelerators.
  if (F->InMainMenu && bar && !visible) {
    // Virtual key codes of letters and digits equal their upper-case characters, so the code can
    // be compared directly.
    char16_t c = char16_t(Key);
    const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (letter && bar->HandleItemAccelerator(Key)) return;
  }
  if (Key == VK_ESCAPE && F->InMainMenu && !visible) {
    ExitMainMenu(F);
  } else if (Key == VK_LEFT && F->InMainMenu && bar && FSkinMenu->WindowCount() <= 1) {
    bar->SelectPrevBarItem();
  } else if (Key == VK_RIGHT && F->InMainMenu && bar &&
             (FSkinMenu->WindowCount() == 0 || [&] {
               TbsSkinPopupWindow* W = FSkinMenu->LastWindow();
               // Right moves along the bar only if the selected row has no submenu to open. The
               // index is checked first, since Row needs a valid one and there may be no
               // selection.
               return W->ActiveItem < 0 || W->ActiveItem >= W->RowCount() ||
                      W->Row(W->ActiveItem)->MenuItem->Count() == 0;
             }())) {
    bar->SelectNextBarItem();
  } else if ((Key == VK_RETURN || Key == VK_DOWN) && bar && F->InMainMenu && bar->ExecuteSelectedItem()) {
    return;
  } else {
    // Set only while the popup handles the key, so that MenuEnded can tell a closing by Escape
    // from any other.
    FEscape = Key == VK_ESCAPE;
    if (visible)
      if (TbsSkinPopupWindow* W = FSkinMenu->LastWindow()) W->PopupKeyDown(Key);
    FEscape = false;
    // Escape may have closed the last window while a flag is still set. The same choice as in
    // MenuEnded then applies: stay in main-menu mode if it was on, otherwise close completely.
    if (Key == VK_ESCAPE && FSkinMenu->WindowCount() == 0 && (FInMenu || F->InMenu)) {
      if (F->InMainMenu) {
        FInMenu = false;
        MainMenuItemMenuClosed(F);
      } else {
        SkinMenuClose();
      }
    }
  }
}

}  // namespace skin
