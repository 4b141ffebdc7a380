/*
 * Paints and drives a menu bar that shows the titles of a main menu, merged with an MDI child's
 * menu where there is one, and four buttons for a maximized MDI child. Titles and buttons are
 * windowless objects in one list, buttons first, addressed by index, so whatever rebuilds the list
 * must also reset the stored indices. Mouse messages and a polling timer feed TrackBarObject,
 * which tells objects when the cursor enters or leaves them; presses go to the object under the
 * cursor, releases to the one pressed. Layout happens during painting: the free area is computed
 * first, then titles place themselves from left to right. Two more timers step the morph and frame
 * animations, and popup menus are opened through the form's frame menu host.
 */
#include "skin/menus/bsSkinMainMenuBar.h"

#include <algorithm>

#include "platform/forms/Forms.h"
#include "platform/win/WinApi.h"
#include "skin/controls/bsSkinButtons.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/forms/bsSkinMDI.h"
#include "skin/images/bsParentBackground.h"
#include "skin/images/bsSkinCompose.h"
#include "skin/images/bsUtils.h"
#include "skin/menus/bsSkinFrameMenus.h"
#include "skin/menus/bsSkinMenus.h"

namespace skin {

using gdi::TCanvas;
using namespace win;
using gdi::DT_CALCRECT;
using gdi::DT_CENTER;
using gdi::DT_VCENTER;
using gdi::DT_SINGLELINE;

// ------------------------------------------------------------------ main menu
void TbsSkinMainMenu::SetSkinData(TbsSkinData* Value) {
  FSD = Value;
  if (Value) Value->FreeNotification(this);
}

// The skin is not owned here, so the pointer must be dropped when the skin component goes away.
void TbsSkinMainMenu::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  forms::TMainMenu::Notification(AComponent, Operation);
  if (Operation == rtl::opRemove && AComponent == FSD) FSD = nullptr;
}

// ------------------------------------------------------------------ objects
namespace {
// Gives null without a skin or for an index outside the picture list, so callers must be able to
// draw without a picture.
TBitmap* ObjectPicture(TbsSkinData* SD, int Index) {
  if (!SD || Index < 0 || Index >= int(SD->ActivePictures().size())) return nullptr;
  return SD->ActivePictures()[std::size_t(Index)]->Bitmap();
}
}  // namespace

// Without a description the object keeps its default fields and is drawn in the plain look.
TbsMenuBarObject::TbsMenuBarObject(TbsSkinMainMenuBar* AParent, TbsDataSkinObject* AData) : Parent(AParent) {
  if (!AData) return;
  IDName = AData->IDName;
  SkinRect = AData->SkinRect;
  ActiveSkinRect = AData->ActiveSkinRect;
  // Only a starting value: the button constructor replaces it with the description's own down
  // rectangle, and items keep theirs in ItemDownRect.
  DownRect = AData->ActiveSkinRect;
  Morphing = AData->Morphing;
  MorphKind = AData->MorphKind;
  ObjectRect = SkinRect;
  Picture = ObjectPicture(AParent->SkinData(), AData->ActivePictureIndex);
  // Without an active look there is nothing to morph to. The switch is cleared in the description
  // as well, so it also holds for objects made from it later.
  if (IsEmptyRect(ActiveSkinRect)) Morphing = AData->Morphing = false;
}

bool TbsMenuBarObject::EnableMorphing() const { return Morphing && Parent->SkinEffects(); }

// The morph factor runs towards 1 while the object is active and towards 0 while it is not; at the
// end of its way the object needs no more ticks. A pressed object with a down look stands still.
bool TbsMenuBarObject::CanMorphing() {
  if (FDown && !IsEmptyRect(DownRect)) return false;
  return (Active && FMorphKf < 1) || (!Active && FMorphKf > 0);
}

void TbsMenuBarObject::DoMorphing() {
  // A full change takes about five steps of 0.2, which at the bar's 25 ms morph interval is
  // roughly an eighth of a second.
  SetMorphKf(FMorphKf + (Active ? 0.2 : -0.2));
  Parent->DrawBarObject(this);
}

void TbsMenuBarObject::RedrawOrMorph() {
  if (EnableMorphing()) Parent->StartMorph();
  else Parent->DrawBarObject(this);
}

void TbsMenuBarObject::MouseEnter() {
  FMouseIn = true;
  Active = true;
  RedrawOrMorph();
}

void TbsMenuBarObject::MouseLeave() {
  FMouseIn = false;
  Active = false;
  RedrawOrMorph();
}

// ---- buttons
TbsSkinMainMenuBarButton::TbsSkinMainMenuBarButton(TbsSkinMainMenuBar* AParent, TbsDataSkinMainMenuBarButton* AData,
                                                   TbsStdCommand ACommand, const String& AName)
    : TbsMenuBarObject(AParent, AData), Command(ACommand) {
  // The description's command overrides the one passed in, so a skin decides what its button does.
  // Without a description the passed command and name stay and DefaultDraw is used.
  if (AData) {
    Command = AData->Command;
    DownRect = AData->DownRect;
    FSkinSupport = true;
  } else {
    IDName = AName;
  }
}

void TbsSkinMainMenuBarButton::DefaultDraw(TCanvas* Cnvs) {
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap b(w, h);
  // The pressed look needs the cursor on the button as well, so dragging off shows that a release
  // will do nothing.
  const bool over = FMouseIn || Active, pressed = FDown && over;
  b.Canvas()->Brush()->SetColor(gdi::clBtnFace);
  b.Canvas()->FillRect(rtl::Rect(0, 0, w, h));
  if (over || pressed) DrawPlainButtonFrame(b.Canvas(), rtl::Rect(0, 0, w, h), pressed, over && !pressed, true);
  TColor c = Enabled ? gdi::clBtnText : gdi::clBtnShadow;
  // Places the glyph near the centre, one pixel down and right when pressed: a 20 by 18 button
  // gives 5, 5, or 6, 6 when pressed.
  int x = w / 2 - 5 + (pressed ? 1 : 0), y = h / 2 - 4 + (pressed ? 1 : 0);
  switch (Command) {
    case cmClose: DrawCloseGlyph(b.Canvas(), x, y, c); break;
    // The buttons act on a maximized child, so this command draws the restore glyph, and
    // ExecuteCommand sets the child back to normal.
    case cmMaximize: DrawRestoreGlyph(b.Canvas(), x, y, c); break;
    case cmMinimize: DrawMinimizeGlyph(b.Canvas(), x, y, c); break;
    case cmSysMenu: DrawSysMenuGlyph(b.Canvas(), x, y, c); break;
    default: break;
  }
  Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &b);
}

void TbsSkinMainMenuBarButton::Draw(TCanvas* Cnvs) {
  if (!FSkinSupport || !Picture) return DefaultDraw(Cnvs);
  TRect src = SkinRect;
  // The down look comes first, then a morph in progress, then the active look, then the normal
  // one. A morph factor of exactly 0 or 1 counts as finished and uses a single picture.
  if (FDown && FMouseIn && !IsEmptyRect(DownRect)) src = DownRect;
  else if (EnableMorphing() && FMorphKf > 0 && FMorphKf < 1) {
    TBitmap n(SkinRect.Width(), SkinRect.Height()), a(SkinRect.Width(), SkinRect.Height());
    n.Canvas()->CopyRect(rtl::Rect(0, 0, n.Width(), n.Height()), Picture->Canvas(), SkinRect);
    a.Canvas()->CopyRect(rtl::Rect(0, 0, a.Width(), a.Height()), Picture->Canvas(), ActiveSkinRect);
    TBitmap out(n.Width(), n.Height());
    DrawMorphedLooks(out.Canvas(), &n, &a, MorphKind, FMorphKf);
    Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &out);
    return;
  } else if (Active && !IsEmptyRect(ActiveSkinRect)) {
    src = ActiveSkinRect;
  }
  // The picture part is copied at its own size, not stretched to ObjectRect.
  Cnvs->CopyRect(rtl::Bounds(ObjectRect.Left, ObjectRect.Top, src.Width(), src.Height()), Picture->Canvas(), src);
}

// The system menu button acts on the press, the others on the release. FDown stops a second press
// from getting through while the first is still in force, which for the system menu button lasts
// as long as its menu is open.
void TbsSkinMainMenuBarButton::MouseDown(int X, int Y, forms::TMouseButton Button) {
  if (!Enabled || Button != forms::mbLeft || FDown) return;
  FDown = true;
  // With the factor at its end, a button that is no longer active after the release fades out from
  // the full active look.
  if (EnableMorphing() && !IsEmptyRect(DownRect)) SetMorphKf(1);
  Parent->DrawBarObject(this);
  if (Command == cmSysMenu) ExecuteCommand();
}

void TbsSkinMainMenuBarButton::MouseUp(int X, int Y, forms::TMouseButton Button) {
  if (!Enabled || Button != forms::mbLeft) return;
  // The system menu button stays down after the release; the bar lets it up when
  // MSG_SKIN_MENU_CLOSED arrives.
  if (Command == cmSysMenu) return;
  FDown = false;
  Parent->DrawBarObject(this);
  if (EnableMorphing()) RedrawOrMorph();
  // Active is false if the cursor was dragged off the button, which cancels the command. The call
  // stays last because closing or restoring the child can end in DeleteMDIButtons, which destroys
  // this object.
  if (Active) ExecuteCommand();
}

// A double click on the system menu button closes the child. Its first press has already opened
// the system menu, so that is hidden before the child closes.
void TbsSkinMainMenuBarButton::DblClick() {
  TbsBusinessSkinForm* child = FindMaximizedChildSkinForm();
  TbsBusinessSkinForm* F = Parent->BusinessSkinForm();
  if (!child || Command != cmSysMenu || !F) return;
  if (auto* host = FindFrameMenuHost(F)) host->SkinMenu()->Hide();
  F->SkinMenuClose();
  child->Form()->Close();
}

void TbsSkinMainMenuBarButton::MouseEnter() {
  // While held down, the button switches looks at once instead of starting a morph. The system
  // menu button only records the cursor, because its look belongs to the open menu.
  if (FDown && (Command == cmSysMenu || EnableMorphing())) {
    FMouseIn = Active = true;
    if (Command != cmSysMenu) Parent->DrawBarObject(this);
    return;
  }
  TbsMenuBarObject::MouseEnter();
}

void TbsSkinMainMenuBarButton::MouseLeave() {
  if (FDown && (Command == cmSysMenu || EnableMorphing())) {
    FMouseIn = Active = false;
    // Draw takes a factor of 1 as a finished morph, so with Active false the normal look appears
    // immediately.
    if (EnableMorphing()) SetMorphKf(1);
    if (Command != cmSysMenu) Parent->DrawBarObject(this);
    return;
  }
  TbsMenuBarObject::MouseLeave();
}

// The child is looked up at the time of the command, so the button follows whichever child is
// maximized now and does nothing without one.
void TbsSkinMainMenuBarButton::ExecuteCommand() {
  TbsBusinessSkinForm* child = FindMaximizedChildSkinForm();
  if (!child) return;
  switch (Command) {
    case cmClose: child->Form()->Close(); break;
    case cmMaximize: child->SetWindowState(forms::wsNormal); break;
    case cmMinimize: child->SetWindowState(forms::wsMinimized); break;
    case cmSysMenu: {
      Parent->Invalidate();
      TbsBusinessSkinForm* F = Parent->BusinessSkinForm();
      auto* host = F ? FindFrameMenuHost(F) : nullptr;
      forms::TMenuItem* items = child->GetSystemMenuItems();
      // Without a menu host or system menu items nothing is opened, and SkinMenuOpen must not be
      // called either.
      if (!host || !items) return;
      POINT p{ObjectRect.Left, ObjectRect.Top};
      ClientToScreen(Parent->Handle(), &p);
      F->SkinMenuOpen();
      host->SkinMenu()->Popup(Parent, F->MenusSkinData() ? F->MenusSkinData() : F->SkinData(), 0,
                              rtl::Bounds(p.X, p.Y, ObjectRect.Width(), ObjectRect.Height()), items, Parent->PopupToUp);
      break;
    }
    default: break;
  }
}

// ---- items
TbsSkinMainMenuBarItem::TbsSkinMainMenuBarItem(TbsSkinMainMenuBar* AParent, TbsDataSkinMainMenuBarItem* AData,
                                               forms::TMenuItem* AItem)
    : TbsMenuBarObject(AParent, AData), MenuItem(AItem) {
  if (AData) {
    FSkinSupport = true;
    FontName = AData->FontName;
    FontHeight = AData->FontHeight;
    FontStyle = AData->FontStyle;
    FontColor = AData->FontColor;
    ActiveFontColor = AData->ActiveFontColor;
    DownFontColor = AData->DownFontColor;
    UnEnabledFontColor = AData->UnEnabledFontColor;
    TextRct = AData->TextRct;
    ItemDownRect = AData->DownRect;
    // A missing down look falls back to the active one, and that to the normal one, so a pressed
    // title still has a picture part.
    if (IsEmptyRect(ItemDownRect)) ItemDownRect = IsEmptyRect(ActiveSkinRect) ? SkinRect : ActiveSkinRect;
    LO = AData->ItemLO;
    RO = AData->ItemRO;
    StretchEffect = AData->StretchEffect;
    AnimateSkinRect = AData->AnimateSkinRect;
    FrameCount = AData->FrameCount;
    AnimateInterval = AData->AnimateInterval;
    InActiveAnimation = AData->InActiveAnimation;
  }
  IDName = AItem->Name();
  Enabled = AItem->Enabled();
  // CalcRect disables titles that do not fit and restores them from this value when there is room
  // again.
  OldEnabled = Enabled;
}

void TbsSkinMainMenuBarItem::ApplyFont(TCanvas* C) {
  if (FSkinSupport && Parent->UseSkinFont) ApplyDescriptionFont(C->Font(), FontName, FontHeight, FontStyle);
  else C->Font()->Assign(Parent->DefItemFont());
  // The skin's string resources set the character set for the default font too, so this follows
  // both branches.
  if (auto* SD = Parent->SkinData(); SD && SD->ResourceStrData()) C->Font()->SetCharset(SD->ResourceStrData()->CharSet);
}

// Places the title after its predecessor and hides it if it does not fit. The predecessor must
// have been placed already, so titles have to be laid out in list order.
void TbsSkinMainMenuBarItem::CalcRect(TCanvas* C) {
  ApplyFont(C);
  TRect tr{0, 0, 0, 0};
  DrawWideText(C, MenuItem->Caption(), tr, DT_CALCRECT | DT_CENTER);
  const int tw = tr.Width();
  int left = Parent->NewItemsRect.Left;
  for (int i = 0; i < Parent->ItemCount(); ++i) {
    if (Parent->Item(i) != this) continue;
    // A right edge of 0 is taken as a predecessor not placed yet; the title then starts at the
    // left of the free area.
    if (i > 0 && Parent->Item(i - 1)->ObjectRect.Right != 0) left = Parent->Item(i - 1)->ObjectRect.Right;
    break;
  }
  const int top = Parent->NewItemsRect.Top;
  // The picture's margins around its text area are kept and only the text part grows. A 40 wide
  // picture with a 24 wide text area and a 50 wide caption gives 40 - 24 + 50 + 2 = 68; the plain
  // look gives 50 + 12 = 62.
  if (FSkinSupport)
    ObjectRect = rtl::Rect(left, top, left + SkinRect.Width() - TextRct.Width() + tw + 2, top + SkinRect.Height());
  else
    ObjectRect = rtl::Rect(left, top, left + tw + 12, Parent->NewItemsRect.Bottom);
  // With ScrollMenu on, the last five pixels are left to the marker drawn by DrawScrollMarker.
  const int limit = Parent->ScrollMenu ? Parent->NewItemsRect.Right - 5 : Parent->NewItemsRect.Right;
  if (ObjectRect.Right > limit) {
    Parent->Scroll = true;
    // A hidden title is also disabled, which makes TrackBarObject and the keyboard selection pass
    // over it. The test keeps a second layout pass from overwriting OldEnabled with the false set
    // here. Titles after it start beyond the limit and are hidden as well.
    if (ItemVisible) {
      ItemVisible = false;
      OldEnabled = Enabled;
      Enabled = false;
    }
  } else if (!ItemVisible) {
    ItemVisible = true;
    Enabled = OldEnabled;
  }
}

// Draws one complete look, background and caption, into B at the size set by CalcRect. Without a
// picture B is left untouched.
void TbsSkinMainMenuBarItem::BuildItemImage(TBitmap* B, TRect Src, bool AActive) {
  if (!Picture) return;
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  B->SetSize(w, h);
  // A transparent title in its normal look takes its background from the window's present pixels,
  // not from the skin picture.
  if (Parent->ItemTransparent && Src == SkinRect && Parent->HandleAllocated()) {
    HDC dc = GetDC(Parent->Handle());
    gdi::BitBlt(B->Canvas()->Handle(), 0, 0, w, h, dc, ObjectRect.Left, ObjectRect.Top, gdi::SRCCOPY);
    ReleaseDC(Parent->Handle(), dc);
  } else {
    ComposeHorzSkinImage(LO, RO, B, Picture, Src, w, h, AActive && StretchEffect);
  }
  TCanvas* C = B->Canvas();
  C->Brush()->SetStyle(gdi::bsClear);
  ApplyFont(C);
  C->Font()->SetColor(FDown ? DownFontColor : AActive ? ActiveFontColor : MenuItem->Enabled() ? FontColor
                                                                                               : UnEnabledFontColor);
  // An OnDrawItem handler gets a rectangle measured around the caption from the text area's top
  // left, two pixels wider than the text.
  TRect tr{TextRct.Left, TextRct.Top, TextRct.Left, TextRct.Top};
  DrawWideText(C, MenuItem->Caption(), tr, DT_CALCRECT);
  tr = rtl::Rect(tr.Left, tr.Top, tr.Right + 2, tr.Bottom);
  if (MenuItem->OnDrawItem) {
    MenuItem->OnDrawItem(reinterpret_cast<rtl::TObject*>(this), C, tr, AActive);
  } else {
    // Keeps the picture's right margin. With a 68 wide title, a 40 wide picture and a text area
    // from 8 to 32, the text runs from 8 to 68 - (40 - 32) = 60, which is the 50 wide caption plus
    // the 2 added by CalcRect.
    TRect r = rtl::Rect(TextRct.Left, TextRct.Top, w - (SkinRect.Width() - TextRct.Right), TextRct.Bottom);
    DrawWideText(C, MenuItem->Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void TbsSkinMainMenuBarItem::DefaultDraw(TCanvas* Cnvs) {
  // Must come first, because it sets both ObjectRect and ItemVisible, on which the rest depends.
  CalcRect(Cnvs);
  if (!ItemVisible) return;
  const int w = ObjectRect.Width(), h = ObjectRect.Height();
  if (w <= 0 || h <= 0) return;
  TBitmap b(w, h);
  TCanvas* C = b.Canvas();
  if (FDown || FMouseIn || Active) {
    C->Brush()->SetColor(FDown ? TColor(0xB59385) : TColor(0xD2BDB6));
    C->FillRect(rtl::Rect(0, 0, w, h));
    C->Brush()->SetColor(0x800000);
    C->FrameRect(rtl::Rect(0, 0, w, h));
  } else {
    C->Brush()->SetColor(gdi::clBtnFace);
    C->FillRect(rtl::Rect(0, 0, w, h));
  }
  C->Brush()->SetStyle(gdi::bsClear);
  ApplyFont(C);
  if (!MenuItem->Enabled()) C->Font()->SetColor(gdi::clBtnShadow);
  int th = WideTextHeight(C, MenuItem->Caption());
  // Centres the caption by its measured height: in an 18 high title, text 14 high runs from 2 to
  // 16. A pressed title moves it by one pixel.
  TRect r = rtl::Rect(0, h / 2 - th / 2, w, h / 2 - th / 2 + th);
  if (FDown) r = rtl::Rect(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
  if (MenuItem->OnDrawItem) MenuItem->OnDrawItem(reinterpret_cast<rtl::TObject*>(this), C, r, Active);
  else DrawWideText(C, MenuItem->Caption(), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &b);
}

void TbsSkinMainMenuBarItem::Draw(TCanvas* Cnvs) {
  if (!FSkinSupport) return DefaultDraw(Cnvs);
  if (IsEmptyRect(SkinRect) || IsEmptyRect(TextRct)) return;
  // Runs even for titles that turn out hidden, because it also sets the bar's Scroll flag, which
  // decides about the marker.
  CalcRect(Cnvs);
  if (!ItemVisible || !Picture) return;
  TBitmap b;
  if (FDown) {
    // Frame numbers count from 1; 0 and FrameCount + 1 are the resting positions and fall through
    // to the still looks below.
    BuildItemImage(&b, ItemDownRect, true);
  } else if (EnableAnimation() && CurrentFrame >= 1 && CurrentFrame <= FrameCount) {
    // Frames of the strip stacked vertically when it is higher than the
    // item's picture, else side by side.
    TRect f;
    // A strip 60 high with 3 frames over a picture 20 high gives frames of 20, and frame 2 starts
    // 20 below the strip's top.
    if (AnimateSkinRect.Height() > SkinRect.Height()) {
      const int h = AnimateSkinRect.Height() / FrameCount;
      f = rtl::Bounds(AnimateSkinRect.Left, AnimateSkinRect.Top + (CurrentFrame - 1) * h, AnimateSkinRect.Width(), h);
    } else {
      const int w = AnimateSkinRect.Width() / FrameCount;
      f = rtl::Bounds(AnimateSkinRect.Left + (CurrentFrame - 1) * w, AnimateSkinRect.Top, w, AnimateSkinRect.Height());
    }
    BuildItemImage(&b, f, true);
  } else if (!EnableMorphing() || FMorphKf <= 0 || FMorphKf >= 1) {
    if (Active && !IsEmptyRect(ActiveSkinRect)) BuildItemImage(&b, ActiveSkinRect, true);
    else BuildItemImage(&b, SkinRect, false);
  } else {
    // Both looks are built with their captions before mixing, so the text colour changes along
    // with the background.
    TBitmap n, a;
    BuildItemImage(&n, SkinRect, false);
    BuildItemImage(&a, ActiveSkinRect, true);
    b.SetSize(n.Width(), n.Height());
    DrawMorphedLooks(b.Canvas(), &n, &a, MorphKind, FMorphKf);
  }
  Cnvs->Draw(ObjectRect.Left, ObjectRect.Top, &b);
}

// The FrameCount test also protects the divisions in Draw.
bool TbsSkinMainMenuBarItem::EnableAnimation() const {
  return !IsEmptyRect(AnimateSkinRect) && FrameCount > 0 && Parent->SkinEffects();
}

// Frame animation takes precedence over morphing. All titles share one timer, so it runs at the
// interval of the last title that set one; an AnimateInterval of 0 or less leaves the interval as
// it is.
void TbsSkinMainMenuBarItem::RedrawOrMorph() {
  if (!EnableAnimation()) return TbsMenuBarObject::RedrawOrMorph();
  if (AnimateInterval > 0 && Parent->AnimateTimer->Interval() != unsigned(AnimateInterval))
    Parent->AnimateTimer->SetInterval(unsigned(AnimateInterval));
  Parent->AnimateTimer->SetEnabled(true);
}

void TbsSkinMainMenuBarItem::MouseEnter() {
  for (int i = 0; i < Parent->ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* o = Parent->Item(i);
    // Another title's menu is open, so moving here switches menus: the other title is let up and
    // this one opens at once. The enter event and the hint are left out in this case.
    if (o != this && o->FDown) {
      o->SetItemDown(false);
      Active = FMouseIn = true;
      if (EnableMorphing()) SetMorphKf(1);
      SetItemDown(true);
      return;
    }
  }
  // A title highlighted from the keyboard may not be the one the mouse was tracking, so it is
  // looked for here and left before this one lights up.
  for (int i = 0; i < Parent->ItemCount(); ++i)
    if (Parent->Item(i) != this && Parent->Item(i)->Active) {
      Parent->Item(i)->MouseLeave();
      break;
    }
  FMouseIn = Active = true;
  RedrawOrMorph();
  if (Parent->OnItemMouseEnter) Parent->OnItemMouseEnter(MenuItem);
  if (Parent->Hint() != MenuItem->Hint()) Parent->SetHint(MenuItem->Hint());
}

void TbsSkinMainMenuBarItem::MouseLeave() {
  Active = FMouseIn = false;
  // Without a backward animation the title drops to its resting frame at once; otherwise
  // AnimateTimerTick counts the frames down.
  if (EnableAnimation() && !InActiveAnimation) {
    CurrentFrame = 0;
    Parent->DrawBarObject(this);
  }
  if (EnableMorphing() && FDown) SetMorphKf(0);
  RedrawOrMorph();
  if (Parent->OnItemMouseLeave) Parent->OnItemMouseLeave(MenuItem);
}

// Pressing a title draws it down and opens its menu; letting it up changes only its flags and look
// and closes no popup.
void TbsSkinMainMenuBarItem::SetItemDown(bool Value) {
  if (Value) {
    FDown = true;
    SetMorphKf(1);
    Parent->DrawBarObject(this);
    TbsBusinessSkinForm* F = Parent->BusinessSkinForm();
    // Has to come before PopupItemMenu, which sets InMainMenu. That way the event is raised on
    // entering the menu, not on moving from one open title to the next.
    if (F && !F->InMainMenu && F->OnMainMenuEnter) F->OnMainMenuEnter(Parent);
    PopupItemMenu();
  } else {
    FDown = Active = false;
    if (EnableAnimation()) {
      if (InActiveAnimation) {
        // Starts just past the last frame so that the ticks play the strip backwards: with 4
        // frames the count goes 5, 4, 3, 2, 1, 0.
        CurrentFrame = FrameCount + 1;
        RedrawOrMorph();
      } else {
        CurrentFrame = 0;
        Parent->DrawBarObject(this);
      }
    } else if (EnableMorphing()) {
      SetMorphKf(1);
      RedrawOrMorph();
    } else {
      Parent->DrawBarObject(this);
    }
  }
}

void TbsSkinMainMenuBarItem::PopupItemMenu() {
  TbsBusinessSkinForm* F = Parent->BusinessSkinForm();
  auto* host = F ? FindFrameMenuHost(F) : nullptr;
  if (!host) return;
  F->SkinMenuOpen();
  F->InMainMenu = true;
  // The menu host is given the title's rectangle in screen coordinates, so the bar's client
  // position is converted first.
  POINT p{ObjectRect.Left, ObjectRect.Top};
  ClientToScreen(Parent->Handle(), &p);
  host->OpenMainMenuItem(Parent->MenuSkin(), rtl::Bounds(p.X, p.Y, ObjectRect.Width(), ObjectRect.Height()),
                         MenuItem, Parent->PopupToUp);
}

void TbsSkinMainMenuBarItem::MouseDown(int X, int Y, forms::TMouseButton Button) {
  TbsBusinessSkinForm* F = Parent->BusinessSkinForm();
  // The mark is read and cleared before the early returns, so it counts for one press only.
  const bool closedByThisPress = Parent->PressClosedItem == this;
  Parent->PressClosedItem = nullptr;
  if (!Enabled || !F || Button != forms::mbLeft) return;
  if (closedByThisPress) {
    // Its menu closed on this very press: the title clicked again.
    if (F->InMainMenu) ExitMainMenu(F);
    RedrawOrMorph();
    return;
  }
  // A title with entries opens its menu; one without entries works like a command button.
  if (MenuItem->Count() > 0) {
    Parent->MenuActive = true;
    SetItemDown(true);
    return;
  }
  if (F->InMainMenu) ExitMainMenu(F);
  F->InMenu = false;
  RedrawOrMorph();
  // Comes last, after menu mode has ended: the handler may change the menu, and the resulting
  // CreateMenu destroys this object.
  MenuItem->Click();
}

// ------------------------------------------------------------------ bar
TbsSkinMainMenuBar::TbsSkinMainMenuBar(TComponent* AOwner) : TbsSkinControl(AOwner) {
  InstallSkinFrameMenus();
  FDefItemFont = std::make_unique<gdi::TFont>();
  FDefItemFont->SetName(u"Arial");
  FDefItemFont->SetHeight(14);
  FDefItemFont->SetColor(gdi::clBtnText);
  FSkinDataName = u"mainmenubar";
  SetAlign(forms::alTop);
  SetHeight(22);
  // The three timers belong to the bar and start switched off. They are enabled when there is
  // something to follow or animate, and their ticks switch them off again when nothing is left to
  // do.
  MouseTimer = new forms::TTimer(this);
  MouseTimer->SetEnabled(false);
  MouseTimer->SetInterval(50);
  MouseTimer->OnTimer = [this](rtl::TObject*) { MouseTimerTick(); };
  MorphTimer = new forms::TTimer(this);
  MorphTimer->SetEnabled(false);
  MorphTimer->SetInterval(25);
  MorphTimer->OnTimer = [this](rtl::TObject*) { MorphTimerTick(); };
  AnimateTimer = new forms::TTimer(this);
  AnimateTimer->SetEnabled(false);
  AnimateTimer->SetInterval(25);
  AnimateTimer->OnTimer = [this](rtl::TObject*) { AnimateTimerTick(); };
}

// Active titles count up to FrameCount + 1, the others down to 0. With 3 frames an active title
// shows 1, 2, 3 and then, at 4, its still active look. The first tick that moves nothing stops the
// timer.
void TbsSkinMainMenuBar::AnimateTimerTick() {
  bool moved = false;
  for (int i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* it = Item(i);
    if (!it->EnableAnimation()) continue;
    if (it->Active && it->CurrentFrame <= it->FrameCount) {
      ++it->CurrentFrame;
    } else if (!it->Active && it->CurrentFrame > 0) {
      --it->CurrentFrame;
    } else {
      continue;
    }
    moved = true;
    DrawBarObject(it);
  }
  if (!moved) AnimateTimer->SetEnabled(false);
}

TbsSkinMainMenuBar::~TbsSkinMainMenuBar() {
  // The handler captures this bar, and the menu may outlive it.
  if (FMainMenu) FMainMenu->OnChange = nullptr;
  MouseTimer->SetEnabled(false);
  MorphTimer->SetEnabled(false);
  AnimateTimer->SetEnabled(false);
  ObjectList.clear();
  // The form may have been given another bar meanwhile, so its link is cleared only if it still
  // points here.
  if (BSF && BSF->MainMenuBar == this) BSF->MainMenuBar = nullptr;
}

void TbsSkinMainMenuBar::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinControl::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  // The titles hold plain pointers to this menu's items, so they go together with it.
  if (AComponent == FMainMenu) {
    FMainMenu = nullptr;
    ObjectList.clear();
    ButtonsCount = 0;
    ActiveObject = OldActiveObject = MouseCaptureObject = -1;
  }
  if (AComponent == FMergeMenu) FMergeMenu = nullptr;
  if (AComponent == BSF) BSF = nullptr;
}

TbsSkinMainMenuBarItem* TbsSkinMainMenuBar::Item(int I) const {
  return static_cast<TbsSkinMainMenuBarItem*>(ObjectList[std::size_t(ButtonsCount + I)].get());
}

bool TbsSkinMainMenuBar::SkinEffects() const { return FSD && !FSD->Empty && FSD->EnableSkinEffects; }

// The bar's own skin comes first, then the form's menu skin, then the form's skin; the result is
// null with neither a skin nor a form.
TbsSkinData* TbsSkinMainMenuBar::MenuSkin() const {
  if (FSD) return FSD;
  return BSF ? (BSF->MenusSkinData() ? BSF->MenusSkinData() : BSF->SkinData()) : nullptr;
}

void TbsSkinMainMenuBar::SetDefItemFont(gdi::TFont* Value) {
  FDefItemFont->Assign(Value);
  if (FIndex == -1) Invalidate();
}

// The value is stored in any case but applied at once only without a skin description;
// ChangeSkinData applies it when a skin is removed.
void TbsSkinMainMenuBar::SetDefaultHeight(int Value) {
  FDefaultHeight = Value;
  if (FIndex == -1 && Value > 0) SetHeight(Value);
}

void TbsSkinMainMenuBar::SetDefaultWidth(int Value) {
  FDefaultWidth = Value;
  if (FIndex == -1 && Value > 0) SetWidth(Value);
}

void TbsSkinMainMenuBar::SetBusinessSkinForm(TbsBusinessSkinForm* Value) {
  BSF = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->MainMenuBar = this;
  }
}

void TbsSkinMainMenuBar::SetMainMenu(forms::TMainMenu* Value) {
  // The old menu must stop reporting to this bar before it is let go. The new menu's single
  // OnChange slot is taken over, so its changes rebuild the titles.
  if (FMainMenu && FMainMenu != Value) FMainMenu->OnChange = nullptr;
  FMainMenu = Value;
  if (Value) {
    Value->FreeNotification(this);
    Value->OnChange = [this](forms::TMenu*, forms::TMenuItem*, bool) { UpDateItems(); };
  }
  CreateMenu();
  Invalidate();
}

void TbsSkinMainMenuBar::GetSkinData() {
  TbsSkinControl::GetSkinData();
  auto* D = dynamic_cast<TbsDataSkinMainMenuBar*>(SkinDescriptionAt(FSD, FIndex));
  // Without a matching description the index goes to -1 and the picture to null, which the
  // painting code takes as the plain look.
  if (!D) {
    if (FIndex != -1) FIndex = -1;
    Picture = nullptr;
    return;
  }
  SkinRect = D->SkinRect;
  ItemsRect = D->ItemsRect;
  MenuBarItem = D->MenuBarItem;
  CloseButton = D->CloseButton;
  MaxButton = D->MaxButton;
  MinButton = D->MinButton;
  SysMenuButton = D->SysMenuButton;
  TrackMarkColor = D->TrackMarkColor;
  TrackMarkActiveColor = D->TrackMarkActiveColor;
  StretchEffect = D->StretchEffect;
  ItemTransparent = D->ItemTransparent;
  Picture = ObjectPicture(FSD, D->PictureIndex);
}

// The objects point at pictures inside the skin, so they are dropped before its data is replaced;
// ChangeSkinData builds them again.
void TbsSkinMainMenuBar::BeforeChangeSkinData() {
  FSkinSupport = false;
  TbsSkinControl::BeforeChangeSkinData();
  ObjectList.clear();
  ButtonsCount = 0;
  ActiveObject = OldActiveObject = MouseCaptureObject = -1;
}

void TbsSkinMainMenuBar::ChangeSkinData() {
  GetSkinData();
  // Must be set before CreateMenu, because CreateMDIButtons looks up the skin's buttons only when
  // it is true.
  FSkinSupport = FIndex != -1;
  CreateMenu();
  if (FSkinSupport) TbsSkinControl::SetBounds(Left(), Top(), Width(), SkinRect.Height());
  else if (FDefaultHeight > 0) TbsSkinControl::SetBounds(Left(), Top(), Width(), FDefaultHeight);
  Invalidate();
}

void TbsSkinMainMenuBar::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // A skinned bar is as high as its picture, whatever height is asked for.
  if (FIndex != -1 && FSkinSupport) AHeight = SkinRect.Height();
  TbsSkinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// An explicitly merged menu wins over the active MDI child's, where the first main menu among the
// child's components is taken.
forms::TMainMenu* TbsSkinMainMenuBar::GetChildMainMenu() {
  if (FMergeMenu) return FMergeMenu;
  auto* client = MDIClientOf(MDIMainForm());
  forms::TCustomForm* child = client ? client->ActiveMDIChild() : nullptr;
  if (!child) return nullptr;
  for (int i = 0; i < child->ComponentCount(); ++i)
    if (auto* m = dynamic_cast<forms::TMainMenu*>(child->Components(i))) return m;
  return nullptr;
}

void TbsSkinMainMenuBar::CreateMenu() {
  // The old objects are destroyed here, so the indices into the list lose their meaning and are
  // reset with it.
  ObjectList.clear();
  ButtonsCount = 0;
  ActiveObject = OldActiveObject = MouseCaptureObject = -1;
  if (!FMainMenu) return;
  forms::TMainMenu* child = nullptr;
  if ((BSF && BSF->IsMDIForm()) || FMergeMenu) child = GetChildMainMenu();
  TbsDataSkinMainMenuBarItem* D = nullptr;
  if (FSD && !FSD->Empty) {
    int k = FSD->GetIndex(MenuBarItem);
    if (k >= 0 && k < int(FSD->ObjectList.size()))
      D = dynamic_cast<TbsDataSkinMainMenuBarItem*>(FSD->ObjectList[std::size_t(k)].get());
  }
  ChildMenuIn = child != nullptr;
  if (child) ScrollMenu = false;
  std::vector<forms::TMenuItem*> items;
  forms::TMenuItem* root = FMainMenu->Items();
  if (!child) {
    for (int i = 0; i < root->Count(); ++i) items.push_back(root->Items(i));
  } else {
    forms::TMenuItem* croot = child->Items();
    // A child menu group replaces the main menu's titles with the same GroupIndex. Main groups 0,
    // 1, 2 and child groups 1, 3 give main 0, child 1, main 2, child 3.
    for (int i = 0; i < root->Count(); ++i) {
      bool used = false;
      for (int j = 0; j < croot->Count(); ++j)
        if (croot->Items(j)->GroupIndex() == root->Items(i)->GroupIndex()) used = true;
      if (!used) items.push_back(root->Items(i));
    }
    for (int j = 0; j < croot->Count(); ++j) items.push_back(croot->Items(j));
    // Equal groups can now come from one menu only, and the stable sort keeps their order in that
    // menu.
    std::stable_sort(items.begin(), items.end(),
                     [](forms::TMenuItem* a, forms::TMenuItem* b) { return a->GroupIndex() < b->GroupIndex(); });
  }
  for (forms::TMenuItem* it : items)
    if (it->Visible()) ObjectList.push_back(std::make_unique<TbsSkinMainMenuBarItem>(this, D, it));
  // Clearing the list removed the child's buttons too, so they are made again, with their enabled
  // states.
  if (FMDIChildMax) {
    CreateMDIButtons();
    if (auto* f = FindMaximizedChildSkinForm()) ApplyChildBorderIcons(f->BorderIcons());
  }
}

void TbsSkinMainMenuBar::UpDateItems() {
  if (ComponentState().Contains(rtl::csDestroying)) return;
  CreateMenu();
  Invalidate();
  ActiveObject = OldActiveObject = -1;
  // The rebuild has lost the highlight; the next tick finds the title under the cursor, or
  // switches the timer off if the cursor is elsewhere.
  MouseTimer->SetEnabled(true);
}

void TbsSkinMainMenuBar::UpDateEnabledItems() {
  for (int i = 0; i < ItemCount(); ++i) Item(i)->Enabled = Item(i)->MenuItem->Enabled();
  Invalidate();
}

void TbsSkinMainMenuBar::Merge(forms::TMainMenu* Menu) {
  FMergeMenu = Menu;
  if (Menu) Menu->FreeNotification(this);
  UpDateItems();
}

void TbsSkinMainMenuBar::UnMerge() {
  FMergeMenu = nullptr;
  UpDateItems();
}

// Sets the area left for titles. A skinned bar keeps its picture's right margin: with a 200 wide
// picture, an items area ending at 190 and a 500 wide bar, the area ends at 490. The buttons are
// then placed and their room, plus two pixels for each, is taken off.
void TbsSkinMainMenuBar::CalcItemsRect() {
  if (FSkinSupport && FIndex != -1)
    NewItemsRect = rtl::Rect(ItemsRect.Left, ItemsRect.Top, Width() - (SkinRect.Width() - ItemsRect.Right),
                             ItemsRect.Bottom);
  else
    NewItemsRect = rtl::Rect(2, 2, Width() - 2, Height() - 2);
  if (!FMDIChildMax || ButtonsCount != 4) return;
  auto place = [&](TbsMenuBarObject* o, bool left) {
    auto* b = static_cast<TbsSkinMainMenuBarButton*>(o);
    int w, h, top;
    if (b->FSkinSupport) {
      w = b->SkinRect.Width();
      h = b->SkinRect.Height();
      top = NewItemsRect.Top + NewItemsRect.Height() / 2 - h / 2;
    } else {
      w = h = NewItemsRect.Height();
      top = NewItemsRect.Top;
    }
    if (left) {
      b->ObjectRect = rtl::Bounds(NewItemsRect.Left, top, w, h);
      NewItemsRect.Left += w + 2;
    } else {
      b->ObjectRect = rtl::Bounds(NewItemsRect.Right - w, top, w, h);
      NewItemsRect.Right -= w + 2;
    }
  };
  // The list starts with system menu, close, maximize, minimize. The first goes to the left end
  // and the others fill the right end inwards, so close is outermost: with 16 wide buttons and an
  // edge at 490, it takes 474 to 490 and the next one ends at 472.
  place(ObjectList[0].get(), true);
  for (int i = 1; i < 4; ++i) place(ObjectList[std::size_t(i)].get(), false);
}

TRect TbsSkinMainMenuBar::GetScrollMarkerRect() const {
  return rtl::Rect(NewItemsRect.Right - 5, NewItemsRect.Top, NewItemsRect.Right, NewItemsRect.Bottom);
}

void TbsSkinMainMenuBar::DrawScrollMarker(TCanvas* C) {
  TColor c = FSkinSupport ? (MarkerActive ? TrackMarkActiveColor : TrackMarkColor)
                          : (MarkerActive ? gdi::clBtnText : gdi::clBtnShadow);
  DrawArrow(C, GetScrollMarkerRect(), c, 2);
}

void TbsSkinMainMenuBar::PaintBar(HDC DC) {
  GetSkinData();
  // The bar is composed off screen and copied in one step to avoid flicker; the size is kept at 1
  // or more for a bar with no extent.
  TBitmap b(std::max(Width(), 1), std::max(Height(), 1));
  TCanvas* C = b.Canvas();
  if (!FSkinSupport || FIndex == -1 || !Picture) {
    C->Brush()->SetColor(gdi::clBtnFace);
    C->FillRect(rtl::Rect(0, 0, Width(), Height()));
  } else if (FSD->MainMenuBarTransparent) {
    PaintParentBackground(this, C);
  } else {
    TBitmap strip;
    ComposeHorzSkinImage(ItemsRect.Left, SkinRect.Width() - ItemsRect.Right, &strip, Picture, SkinRect, Width(),
                         SkinRect.Height(), StretchEffect);
    C->Draw(0, 0, &strip);
  }
  // The order matters: the free area must be known and Scroll cleared before the objects are
  // drawn, since titles place themselves in Draw and set Scroll when they do not fit. Only then is
  // it known whether the marker is needed.
  CalcItemsRect();
  Scroll = false;
  for (auto& o : ObjectList)
    if (o->Visible) o->Draw(C);
  if (Scroll && ScrollMenu) DrawScrollMarker(C);
  gdi::BitBlt(DC, 0, 0, Width(), Height(), C->Handle(), 0, 0, gdi::SRCCOPY);
}

// Draws one object straight to the window, outside WM_PAINT. A transparent title needs the
// background behind it restored, so the whole bar is repainted instead.
void TbsSkinMainMenuBar::DrawBarObject(TbsMenuBarObject* O) {
  if (!HandleAllocated() || !O->Visible) return;
  if (FSkinSupport && ItemTransparent && dynamic_cast<TbsSkinMainMenuBarItem*>(O)) {
    Invalidate();
    return;
  }
  HDC dc = GetDC(Handle());
  TCanvas C;
  C.SetHandle(dc);
  O->Draw(&C);
  // The canvas must let go of the device context before it is released.
  C.SetHandle(nullptr);
  ReleaseDC(Handle(), dc);
}

void TbsSkinMainMenuBar::Dispatch(forms::TMessage& M) {
  switch (M.Msg) {
    case WM_ERASEBKGND:
      PaintBar(reinterpret_cast<HDC>(M.WParam));
      // A result of 1 tells Windows that the background is done.
      M.Result = 1;
      return;
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      // A device context passed in the message is painted on directly; BeginPaint and EndPaint are
      // used as a pair only without one.
      HDC dc = M.WParam ? reinterpret_cast<HDC>(M.WParam) : BeginPaint(Handle(), &ps);
      PaintBar(dc);
      if (!M.WParam) EndPaint(Handle(), &ps);
      M.Result = 0;
      return;
    }
    case WM_SIZE:
      TbsSkinControl::Dispatch(M);
      CalcItemsRect();
      return;
    case forms::CM_MOUSEENTER:
      TbsSkinControl::Dispatch(M);
      if (!Designing()) {
        if (OnBarMouseEnter) OnBarMouseEnter(this);
        MouseTimer->SetEnabled(true);
      }
      return;
    case forms::CM_MOUSELEAVE:
      TbsSkinControl::Dispatch(M);
      if (!Designing()) {
        if (OnBarMouseLeave) OnBarMouseLeave(this);
        MouseTimer->SetEnabled(false);
        // A point outside the bar hits no object, so the highlight is taken off, except for a
        // title kept in menu mode.
        TrackBarObject(-1, -1);
      }
      return;
    default: break;
  }
  // Lets the system menu button up, which its MouseUp left down. It stays highlighted if it is
  // still the active object.
  if (M.Msg == MSG_SKIN_MENU_CLOSED) {
    for (int i = 0; i < ButtonsCount; ++i) {
      auto* b = static_cast<TbsSkinMainMenuBarButton*>(ObjectList[std::size_t(i)].get());
      if (b->Command != cmSysMenu || !b->FDown) continue;
      b->FDown = false;
      if (ActiveObject != i) b->Active = b->FMouseIn = false;
      b->RedrawOrMorph();
    }
    return;
  }
  if (M.Msg == MSG_CHECK_PARENT_BACKGROUND) {
    if (FSkinSupport && FSD && FSD->MainMenuBarTransparent) Invalidate();
    return;
  }
  TbsSkinControl::Dispatch(M);
  if (M.Msg == WM_MOVE && FSkinSupport && FSD && FSD->MainMenuBarTransparent && Align() == forms::alNone) Invalidate();
}

// Polls the cursor position, so a highlight also goes away when the cursor leaves without the bar
// receiving a message. Once the cursor is outside, the timer stops itself.
void TbsSkinMainMenuBar::MouseTimerTick() {
  POINT p;
  GetCursorPos(&p);
  win::ScreenToClient(Handle(), &p);
  if (p.X < 0 || p.Y < 0 || p.X > Width() || p.Y > Height()) {
    if (MouseTimer->Enabled()) {
      MouseTimer->SetEnabled(false);
      TrackBarObject(-1, -1);
    }
  } else {
    TrackBarObject(p.X, p.Y);
  }
}

void TbsSkinMainMenuBar::MorphTimerTick() {
  bool any = false;
  for (auto& o : ObjectList)
    if (o->EnableMorphing() && o->CanMorphing()) {
      o->DoMorphing();
      any = true;
    }
  if (!any) MorphTimer->SetEnabled(false);
}

// Finds the object under the point and sends leave and enter calls when it differs from the last
// one. The old object is left before the new one is entered. Disabled objects cannot be hit, which
// also rules out hidden titles.
void TbsSkinMainMenuBar::TrackBarObject(int X, int Y) {
  if (ObjectList.empty()) return;
  OldActiveObject = ActiveObject;
  int hit = -1;
  for (int i = 0; i < int(ObjectList.size()); ++i) {
    const TRect& r = ObjectList[std::size_t(i)]->ObjectRect;
    if (ObjectList[std::size_t(i)]->Enabled && X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) {
      hit = i;
      break;
    }
  }
  if (hit == -1 && MenuActive && OldActiveObject >= ButtonsCount && OldActiveObject < int(ObjectList.size())) {
    // the highlighted item stays highlighted in menu mode
  } else {
    ActiveObject = hit;
  }
  // While a button of the mouse is held, only the pressed object can be active. Pressing object 1
  // and dragging onto object 2 gives -1, so object 1 is left, and it is entered again when the
  // cursor returns.
  if (MouseCaptureObject != -1 && ActiveObject != MouseCaptureObject) ActiveObject = -1;
  if (ActiveObject != OldActiveObject) {
    if (OldActiveObject >= 0 && OldActiveObject < int(ObjectList.size()) &&
        ObjectList[std::size_t(OldActiveObject)]->Enabled)
      ObjectList[std::size_t(OldActiveObject)]->MouseLeave();
    if (ActiveObject >= 0 && ObjectList[std::size_t(ActiveObject)]->Enabled)
      ObjectList[std::size_t(ActiveObject)]->MouseEnter();
  }
  if (Scroll && ScrollMenu) {
    bool in = GetScrollMarkerRect().Contains({X, Y});
    // The marker is redrawn only when its highlight changes, not on every move.
    if (in != MarkerActive) {
      MarkerActive = in;
      if (HandleAllocated()) {
        HDC dc = GetDC(Handle());
        TCanvas C;
        C.SetHandle(dc);
        C.Brush()->SetColor(gdi::clBtnFace);
        if (!FSkinSupport) C.FillRect(GetScrollMarkerRect());
        DrawScrollMarker(&C);
        C.SetHandle(nullptr);
        ReleaseDC(Handle(), dc);
      }
    }
  }
}

void TbsSkinMainMenuBar::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  TbsSkinControl::MouseDown(Button, Shift, X, Y);
  // Brings ActiveObject up to date first, so a press that follows no mouse move still reaches the
  // right object.
  TrackBarObject(X, Y);
  if (ActiveObject != -1) {
    MouseCaptureObject = ActiveObject;
    TbsMenuBarObject* o = ObjectList[std::size_t(ActiveObject)].get();
    o->MouseDown(X, Y, Button);
    if (Shift.Contains(forms::ssDouble)) o->DblClick();
  } else if (Scroll && ScrollMenu && GetScrollMarkerRect().Contains({X, Y})) {
    PopupHiddenItems();
  }
}

void TbsSkinMainMenuBar::MouseMove(forms::TShiftState Shift, int X, int Y) {
  TbsSkinControl::MouseMove(Shift, X, Y);
  // The tick may have stopped the timer, so a move over the bar starts the polling again.
  MouseTimer->SetEnabled(true);
  TrackBarObject(X, Y);
}

void TbsSkinMainMenuBar::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  // A mark that the press did not use up must not affect a later press.
  PressClosedItem = nullptr;
  if (MouseCaptureObject >= 0 && MouseCaptureObject < int(ObjectList.size()))
    ObjectList[std::size_t(MouseCaptureObject)]->MouseUp(X, Y, Button);
  MouseCaptureObject = -1;
  TbsSkinControl::MouseUp(Button, Shift, X, Y);
}

void TbsSkinMainMenuBar::PopupHiddenItems() {
  auto* host = BSF ? FindFrameMenuHost(BSF) : nullptr;
  if (!host || !FMainMenu) return;
  // Hidden titles are at the end of the bar, so the number that fit is also the index of the first
  // hidden one: with 7 titles of which 5 fit, n is 5.
  int n = 0;
  for (int i = 0; i < ItemCount(); ++i)
    if (Item(i)->ItemVisible) ++n;
  TRect m = GetScrollMarkerRect();
  POINT p{m.Left, m.Top};
  win::ClientToScreen(Handle(), &p);
  TRect R = rtl::Bounds(p.X, p.Y, m.Width(), m.Height());
  BSF->SkinMenuOpen();
  if (forms::TMainMenu* child = ChildMenuIn ? GetChildMainMenu() : nullptr)
    host->SkinMenu()->Popup2(nullptr, MenuSkin(), n, R, child->Items(), FMainMenu->Items(), false);
  else
    host->SkinMenu()->Popup(nullptr, MenuSkin(), n, R, FMainMenu->Items(), false);
}

// ---- keyboard menu mode
void TbsSkinMainMenuBar::EnterMenuMode() {
  MenuActive = true;
  TbsSkinMainMenuBarItem* first = nullptr;
  for (int i = 0; i < ItemCount() && !first; ++i)
    if (Item(i)->Active) first = Item(i);
  if (!first && ItemCount() > 0) first = Item(0);
  if (first) first->MouseEnter();
  if (BSF) {
    if (auto* host = FindFrameMenuHost(BSF)) host->HookMainMenu();
    BSF->InMainMenu = true;
    if (BSF->OnMainMenuEnter) BSF->OnMainMenuEnter(this);
  }
}

void TbsSkinMainMenuBar::LeaveMenuMode() {
  MenuActive = false;
  for (int i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* it = Item(i);
    if (!it->FDown && !it->Active) continue;
    // The flags are cleared before redrawing because the look and the direction of the animation
    // follow from them. The loop ends after the first such title.
    it->Active = it->FMouseIn = it->FDown = false;
    if (!it->EnableAnimation() || it->InActiveAnimation) {
      it->RedrawOrMorph();
    } else {
      it->CurrentFrame = 0;
      DrawBarObject(it);
    }
    break;
  }
  // With no active object recorded, the next tracking call enters the title under the cursor
  // afresh.
  ActiveObject = OldActiveObject = -1;
}

// Remembers the pressed title under the cursor while its menu is closing, so that MouseDown does
// not reopen the menu on the same click. It has to run while the title's FDown is still set.
void TbsSkinMainMenuBar::NoteClosingPress() {
  PressClosedItem = nullptr;
  POINT p{};
  if (!HandleAllocated() || !win::GetCursorPos(&p)) return;
  win::ScreenToClient(Handle(), &p);
  for (int i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* it = Item(i);
    const TRect& r = it->ObjectRect;
    if (it->FDown && p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) PressClosedItem = it;
  }
}

// The title comes up but stays highlighted, so the keyboard selection can go on from it.
void TbsSkinMainMenuBar::ReleaseDownItem() {
  for (int i = 0; i < ItemCount(); ++i)
    if (Item(i)->FDown) {
      Item(i)->FDown = false;
      Item(i)->Active = true;
      DrawBarObject(Item(i));
      break;
    }
}

// Moves to the next enabled, visible title and wraps round at the end: from the last of four
// titles the second search starts again at 0. With nothing selected the first usable title is
// taken.
void TbsSkinMainMenuBar::SelectNextBarItem() {
  const int n = ItemCount();
  auto usable = [&](int i) { return Item(i)->Enabled && Item(i)->ItemVisible; };
  for (int i = 0; i < n; ++i) {
    if (!usable(i) || !(Item(i)->Active || Item(i)->FDown)) continue;
    int next = -1;
    for (int j = i + 1; j < n && next < 0; ++j)
      if (usable(j)) next = j;
    for (int j = 0; j < n && next < 0; ++j)
      if (usable(j)) next = j;
    // A title whose menu is open is not left here; MouseEnter of the next one lets it up and opens
    // its own menu.
    if (!Item(i)->FDown) Item(i)->MouseLeave();
    if (next >= 0) Item(next)->MouseEnter();
    return;
  }
  for (int i = 0; i < n; ++i)
    if (usable(i)) {
      Item(i)->MouseEnter();
      return;
    }
}

// The mirror image of SelectNextBarItem: it wraps from the first title to the last and starts from
// the last usable one when nothing is selected.
void TbsSkinMainMenuBar::SelectPrevBarItem() {
  const int n = ItemCount();
  auto usable = [&](int i) { return Item(i)->Enabled && Item(i)->ItemVisible; };
  for (int i = n - 1; i >= 0; --i) {
    if (!usable(i) || !(Item(i)->Active || Item(i)->FDown)) continue;
    int prev = -1;
    for (int j = i - 1; j >= 0 && prev < 0; --j)
      if (usable(j)) prev = j;
    for (int j = n - 1; j >= 0 && prev < 0; --j)
      if (usable(j)) prev = j;
    if (!Item(i)->FDown) Item(i)->MouseLeave();
    if (prev >= 0) Item(prev)->MouseEnter();
    return;
  }
  for (int i = n - 1; i >= 0; --i)
    if (usable(i)) {
      Item(i)->MouseEnter();
      return;
    }
}

// Acts as a left click on the selected title: one that is down but has no entries, or a
// highlighted one while no menu is open. Returns whether there was such a title.
bool TbsSkinMainMenuBar::ExecuteSelectedItem() {
  if (!BSF) return false;
  auto* host = FindFrameMenuHost(BSF);
  const bool menuOpen = host && host->SkinMenu()->Visible();
  for (int i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* it = Item(i);
    if ((it->FDown && it->MenuItem->Count() == 0) || (it->Active && !menuOpen)) {
      it->Active = false;
      it->MouseDown(0, 0, forms::mbLeft);
      return true;
    }
  }
  return false;
}

bool TbsSkinMainMenuBar::HandleItemAccelerator(int Key) {
  if (!BSF || ObjectList.empty() || !BSF->Form()->Visible()) return false;
  auto* host = FindFrameMenuHost(BSF);
  const bool menuOpen = host && host->SkinMenu()->Visible();
  for (int i = 0; i < ItemCount(); ++i) {
    TbsSkinMainMenuBarItem* it = Item(i);
    if (!it->Enabled || !it->ItemVisible || !forms::IsAccel(char16_t(Key), it->MenuItem->Caption())) continue;
    // If another title's menu is open, this call already switches to this title, which is then
    // down, and the press below is skipped. With no menu open it only highlights, and the press
    // does the work.
    it->MouseEnter();
    if (!menuOpen || it->MenuItem->Count() == 0) {
      if (!it->FDown) it->MouseDown(0, 0, forms::mbLeft);
    }
    return true;
  }
  return false;
}

// ---- MDI child buttons
void TbsSkinMainMenuBar::CreateMDIButtons() {
  ButtonsCount = 0;
  struct B {
    const String* name;
    TbsStdCommand cmd;
    const char16_t* def;
  };
  // Insertion at the front reverses this order, so the list begins with system menu, close,
  // maximize, minimize, as CalcItemsRect expects. Earlier buttons must be gone by now, since the
  // count starts from 0.
  for (B b : {B{&MinButton, cmMinimize, u"MinButton"}, B{&MaxButton, cmMaximize, u"MaxButton"},
              B{&CloseButton, cmClose, u"CloseButton"}, B{&SysMenuButton, cmSysMenu, u"SysMenuButton"}}) {
    TbsDataSkinMainMenuBarButton* D = nullptr;
    if (FSkinSupport && FSD && !FSD->Empty) {
      int k = FSD->GetIndex(*b.name);
      if (k >= 0 && k < int(FSD->ObjectList.size()))
        D = dynamic_cast<TbsDataSkinMainMenuBarButton*>(FSD->ObjectList[std::size_t(k)].get());
    }
    ObjectList.insert(ObjectList.begin(), std::make_unique<TbsSkinMainMenuBarButton>(this, D, b.cmd, b.def));
    ++ButtonsCount;
  }
}

// The titles move to the front of the list, so stored indices are void. ButtonsCount is cleared
// last because it gives the length to erase.
void TbsSkinMainMenuBar::DeleteMDIButtons() {
  ObjectList.erase(ObjectList.begin(), ObjectList.begin() + ButtonsCount);
  ActiveObject = MouseCaptureObject = -1;
  ButtonsCount = 0;
}

void TbsSkinMainMenuBar::ApplyChildBorderIcons(TbsBorderIcons Icons) {
  for (int i = 0; i < ButtonsCount; ++i) {
    auto* b = static_cast<TbsSkinMainMenuBarButton*>(ObjectList[std::size_t(i)].get());
    // Enabled is set anew each time, so a button comes back when the child regains its icon. Only
    // minimize and system menu depend on the icons.
    b->Enabled = true;
    if (b->Command == cmMinimize && !Icons.Contains(biMinimize)) b->Enabled = false;
    if (b->Command == cmSysMenu && !Icons.Contains(biSystemMenu)) b->Enabled = false;
  }
}

void TbsSkinMainMenuBar::ShowMDIChildButtons() {
  // A second call would insert another four buttons.
  if (FMDIChildMax) return;
  FMDIChildMax = true;
  ActiveObject = OldActiveObject = MouseCaptureObject = -1;
  CreateMDIButtons();
  if (auto* f = FindMaximizedChildSkinForm()) ApplyChildBorderIcons(f->BorderIcons());
  Invalidate();
}

// Removes the buttons once no maximized child is left, and otherwise only refreshes their enabled
// states. It never creates them; ShowMDIChildButtons does.
void TbsSkinMainMenuBar::UpdateMDIChildButtons() {
  TbsBusinessSkinForm* f = FindMaximizedChildSkinForm();
  if (!f && FMDIChildMax) {
    FMDIChildMax = false;
    DeleteMDIButtons();
    Invalidate();
  } else if (f) {
    ApplyChildBorderIcons(f->BorderIcons());
  }
}

}  // namespace skin
