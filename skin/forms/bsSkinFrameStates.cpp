// The frame's objects and skin changes (building the object list, border
// icons, hints, the control-tree walks, mouse tracking and the timers), its
// own window states (maximized, minimized, rolled up), placement on first
// show, magnetic snapping and the window commands.
#include <algorithm>
#include <map>

#include "platform/win/WinApi.h"
#include "skin/controls/bsSkinEdit.h"
#include "skin/controls/bsSkinPanels.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/forms/bsBusinessSkinForm.h"
#include "skin/forms/bsSkinMDI.h"
#include "skin/forms/bsFormLayerBorder.h"
#include "skin/images/bsLayerManager.h"
#include "skin/images/bsUtils.h"

namespace skin {

using namespace win;

// ------------------------------------------------------------------ skin change
void TbsBusinessSkinForm::ApplySkinData() {
  if (FUseRibbon) FSkinnableForm = false;
  // These three are indexes into FObjectList, which is about to be emptied or rebuilt, so they are
  // dropped first; an old index would point at a different object or past the end.
  OldActiveObject = ActiveObject = MouseCaptureObject = -1;
  FSkinSupport = FSD && !FSD->Empty;
  if (FLayerManager->IsVisible()) FLayerManager->Hide();
  if (FMenuLayerManager->IsVisible()) FMenuLayerManager->Hide();
  // Without usable skin data, or with a form that is not skinnable, the object list stays empty
  // and the window region is rebuilt for the plain frame.
  if (FSkinSupport && FSkinnableForm) {
    LoadSkinObjects();
    ApplyBorderIconsToObjects();
  } else {
    ClearObjects();
    FFormWidth = FForm->Width();
    FFormHeight = FForm->Height();
    UpdateWindowRegion(true);
  }
  if (FSkinnableForm) {
    if (!FForm->BorderIcons().Empty()) FForm->SetBorderIcons({});
  } else {
    ApplyNativeBorderIcons();
  }
  // Stays set until after OnChangeSkinData, so the resizing and repainting below run while the
  // frame is marked as changing its skin.
  FInChangeSkinData = true;
  // The client area follows the new frame size.
  if (HWND h = FormHandle())
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  // The new skin may need a larger frame than the old one. With a minimum of 120 x 30, a 100 x 20
  // form grows both ways in one step, while a 100 x 200 form only gets wider. A form that is
  // already large enough is nudged instead, so it still goes through a size change.
  const int mw = GetMinWidth(), mh = GetMinHeight();
  if (FForm->Width() < mw && FForm->Height() < mh) SetFormBounds(FForm->Left(), FForm->Top(), mw, mh);
  else if (FForm->Height() < mh) FForm->SetHeight(mh);
  else if (FForm->Width() < mw) FForm->SetWidth(mw);
  else NudgeFormWidth();
  // A rolled-up or minimized form has exactly the minimum size, and that minimum changes with the
  // skin. The checks above only enlarge, so a form that is now too tall or too wide is brought
  // down here.
  if ((FRollUpState || FWindowState == forms::wsMinimized) && FForm->Height() != GetMinHeight())
    FForm->SetHeight(GetMinHeight());
  if (FWindowState == forms::wsMinimized && FForm->Width() != GetMinWidth()) FForm->SetWidth(GetMinWidth());
  // Read only after the size corrections, because UpdateSkinFrame must work with the final size.
  FFormWidth = FForm->Width();
  FFormHeight = FForm->Height();
  if (FSkinSupport) UpdateSkinFrame(true);
  if (IsMDIForm()) {
    if (auto* client = MDIClientOf(FForm)) client->Invalidate();
    RefitMDIChildren();
  } else {
    FForm->Invalidate();
  }
  SendNCPaint();
  UpdateActiveLook(!MDIMaxChild());
  MouseTimer->SetEnabled(true);
  // The border layer is loaded with the new skin and hidden first, then shown again only when the
  // skin uses a layered border and the form is visible or tagged as shown from the tray.
  FBorderLayer->InitFrame(FSD, FForm);
  FBorderLayer->Hide();
  if (IsLayeredBorderInUse() && (FForm->Visible() || FForm->Tag() == ShownFromTrayTag)) {
    FBorderLayer->SetActive(FFormActive, false);
    FBorderLayer->ShowWithForm();
  }
  if (OnChangeSkinData) OnChangeSkinData(this);
  FInChangeSkinData = false;
  // The requested client size is applied last, when the new frame is in place. A rolled-up form is
  // skipped, as setting its client height would unroll it. Zero means no size was asked for.
  if (!FRollUpState) {
    if (ClientWidth > 0) FForm->SetClientWidth(ClientWidth);
    if (ClientHeight > 0) FForm->SetClientHeight(ClientHeight);
  }
}

// Turns the skin's object descriptions into live frame objects. The order of the skin's list is
// kept, and it matters: TrackActiveObject takes the first object under the pointer when two
// overlap.
void TbsBusinessSkinForm::LoadSkinObjects() {
  ClearObjects();
  if (!FSD) return;
  for (auto& d : FSD->ObjectList) {
    TbsDataSkinObject* data = d.get();
    // Menu items and main-menu entries share the skin's object list but are no objects of the
    // frame.
    if (dynamic_cast<TbsDataSkinMenuItem*>(data) || dynamic_cast<TbsDataSkinMainMenuItem*>(data) ||
        dynamic_cast<TbsDataSkinMainMenuBarButton*>(data))
      continue;
    std::unique_ptr<TbsActiveSkinObject> o;
    // The first matching type wins, so a more derived data type has to be tested before its base.
    // A type that matches none of the tests is left out.
    if (dynamic_cast<TbsDataSkinStdButton*>(data)) o = std::make_unique<TbsSkinStdButtonObject>(this, data);
    else if (dynamic_cast<TbsDataSkinButton*>(data)) o = std::make_unique<TbsSkinButtonObject>(this, data);
    else if (dynamic_cast<TbsDataSkinCaption*>(data)) o = std::make_unique<TbsSkinCaptionObject>(this, data);
    else if (dynamic_cast<TbsDataSkinAnimate*>(data)) o = std::make_unique<TbsSkinAnimateObject>(this, data);
    else if (dynamic_cast<TbsDataUserObject*>(data)) o = std::make_unique<TbsUserObject>(this, data);
    if (o) FObjectList.push_back(std::move(o));
  }
}

// Builds the six standard buttons for a frame that has no skin data behind its objects, which is
// why each is created with a null data pointer.
void TbsBusinessSkinForm::CreateDefaultObjects() {
  ClearObjects();
  static const struct {
    const char16_t* Name;
    TbsStdCommand Command;
  } kDefaults[] = {{u"closebutton", cmClose},     {u"maxbutton", cmMaximize},  {u"minbutton", cmMinimize},
                   {u"rollupbutton", cmRollUp},   {u"sysmenubutton", cmSysMenu}, {u"traybutton", cmMinimizeToTray}};
  for (auto& d : kDefaults) {
    auto b = std::make_unique<TbsSkinStdButtonObject>(this, nullptr);
    // Makes ApplyBorderIconsToObjects hide a button whose border icon is missing, rather than only
    // disable it.
    b->SkinRectInAPicture = true;
    b->SkinRect = b->ActiveSkinRect = b->DownRect = rtl::Rect(0, 0, 1, 1);
    b->Command = d.Command;
    b->IDName = d.Name;
    FObjectList.push_back(std::move(b));
  }
  ApplyBorderIconsToObjects();
}

void TbsBusinessSkinForm::ClearObjects() {
  ActiveObject = OldActiveObject = MouseCaptureObject = -1;
  FObjectList.clear();
}

// Carries the form's border icons over to the button objects. An object whose SkinRectInAPicture
// is set disappears when its icon is off; one without it stays visible but disabled.
void TbsBusinessSkinForm::ApplyBorderIconsToObjects() {
  if (FObjectList.empty()) return;
  for (auto& o : FObjectList) {
    auto* s = dynamic_cast<TbsSkinStdButtonObject*>(o.get());
    auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get());
    if (!s && !a) continue;
    // This test comes before the command is looked at, so it also covers the close button, custom
    // buttons and animations that are not buttons.
    if (HideCaptionButtons) {
      o->Enabled = false;
      o->Visible = !o->SkinRectInAPicture;
      continue;
    }
    // An animation without ButtonStyle is decoration, so border icons do not apply to it.
    if (a && !a->ButtonStyle) continue;
    TbsStdCommand c = s ? s->Command : a->Command;
    bool enabled;
    switch (c) {
      case cmMaximize: enabled = FBorderIcons.Contains(biMaximize); break;
      case cmMinimize: enabled = FBorderIcons.Contains(biMinimize); break;
      case cmRollUp: enabled = FBorderIcons.Contains(biRollUp); break;
      case cmMinimizeToTray: enabled = FBorderIcons.Contains(biMinimizeToTray); break;
      case cmSysMenu: enabled = FBorderIcons.Contains(biSystemMenu) && !DisableSystemMenu; break;
      // A custom button has no border icon; the OnActivateCustomObject handler decides by name
      // whether it shows. With no handler it is hidden. Enabled is left alone.
      case cmDefault: {
        bool visible = false;
        if (OnActivateCustomObject) OnActivateCustomObject(o->IDName, visible);
        o->Visible = visible;
        continue;
      }
      default: continue;  // the close button keeps its state
    }
    o->Enabled = enabled;
    if (o->SkinRectInAPicture) o->Visible = enabled;
  }
  LoadObjectHints();
}

// Fills in the hints of buttons and animations from the skin's string resources, or from the
// built-in English texts when the skin has none. Custom objects (cmDefault) keep the hint they
// came with.
void TbsBusinessSkinForm::LoadObjectHints() {
  if (!UseDefaultObjectHint || !FSD) return;
  auto text = [this](const char16_t* key, const char16_t* def) {
    return FSD->ResourceStrData() ? FSD->ResourceStrData()->ResStrOr(key, def) : String(def);
  };
  for (auto& o : FObjectList) {
    auto* s = dynamic_cast<TbsSkinStdButtonObject*>(o.get());
    auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get());
    if (!s && !a) continue;
    TbsStdCommand c = s ? s->Command : a->Command;
    String hint = o->Hint;
    switch (c) {
      case cmClose: hint = text(u"CLOSEBUTTON_HINT", u"Close"); break;
      case cmMaximize: hint = text(u"MAXBUTTON_HINT", u"Maximize"); break;
      case cmMinimize: hint = text(u"MINBUTTON_HINT", u"Minimize"); break;
      case cmSysMenu: hint = text(u"MENUBUTTON_HINT", u"System menu"); break;
      case cmRollUp: hint = text(u"ROLLUPBUTTON_HINT", u"Roll Up"); break;
      case cmMinimizeToTray: hint = text(u"TRAYBUTTON_HINT", u"Minimize to Tray"); break;
      case cmDefault: break;
    }
    o->Hint = hint;
    // Besides the current Hint, the object stores its normal text and the restore text, so both
    // are at hand without another resource lookup.
    String restore = text(u"RESTORE_HINT", u"Restore");
    if (s) {
      s->FTempHint = hint;
      s->RestoreHint = restore;
    } else {
      a->FTempHint = hint;
      a->RestoreHint = restore;
    }
  }
}

namespace {
// The frame keeps a form's MDI role: the skinned edits ask it where their
// context menus open.
bool FrameFormIsMDIChild(forms::TCustomForm* Form) {
  if (Form->FormStyle() == forms::fsMDIChild) return true;
  TbsBusinessSkinForm* F = FindSkinFormComponent(Form);
  return F && F->IsMDIChild();
}
// The comma expression installs the query as a side effect of initializing this constant during
// start-up. The constant itself is never read, hence the attribute.
[[maybe_unused]] const bool kMDIQueryInstalled = (IsMDIChildForm = FrameFormIsMDIChild, true);
}  // namespace

// One walk serves the frame and every other caller (bsSkinCtrls).
void TbsBusinessSkinForm::BeforeChangeSkinDataWalk(TbsSkinData* ASkinData, forms::TControl* AControl) {
  BeforeChangeSkinDataOfControls(AControl, ASkinData);
}

void TbsBusinessSkinForm::ChangeSkinDataWalk(TbsSkinData* ASkinData, forms::TControl* AControl) {
  ChangeSkinDataOfControls(AControl, ASkinData);
}

// Names are compared exactly, and with duplicate names the first object in the list is returned.
// The result is valid only until the list is rebuilt.
int TbsBusinessSkinForm::GetIndex(const String& AIDName) const {
  for (std::size_t i = 0; i < FObjectList.size(); ++i)
    if (FObjectList[i]->IDName == AIDName) return int(i);
  return -1;
}

// Unknown names are ignored. Only the flag is set here; no repaint is requested.
void TbsBusinessSkinForm::SetEnabled(const String& AIDName, bool Value) {
  int i = GetIndex(AIDName);
  if (i != -1) Objects(i)->Enabled = Value;
}

void TbsBusinessSkinForm::UserObjectDraw(const String& AIDName) {
  int i = GetIndex(AIDName);
  if (i != -1 && dynamic_cast<TbsUserObject*>(Objects(i))) DrawSkinObject(Objects(i));
}

// Hangs the menu's root item on the object. SkinMenuClose later uses MenuItem to find the object
// that has to leave its pressed state. An animation takes a menu only when it acts as a button.
void TbsBusinessSkinForm::LinkMenu(const String& AIDName, forms::TMenu* AMenu, bool APopupUp) {
  int i = GetIndex(AIDName);
  if (i == -1 || !AMenu) return;
  if (auto* b = dynamic_cast<TbsSkinButtonObject*>(Objects(i))) {
    b->MenuItem = AMenu->Items();
    b->FPopupUp = APopupUp;
  } else if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(Objects(i)); a && a->ButtonStyle) {
    a->MenuItem = AMenu->Items();
    a->FPopupUp = APopupUp;
  }
}

// ------------------------------------------------------------------ mouse over objects
void TbsBusinessSkinForm::MouseTimerTick() {
  if (!GetFormActive()) return;
  POINT p;
  GetCursorPos(&p);
  HWND h = FormHandle();
  HWND at = WindowFromPoint(p);
  // The pointer counts as inside when it is over the form's own window or one whose root is the
  // form. When h is itself a child window, its root is another window, so only h itself matches.
  // Otherwise the timer stops itself and the active object is released.
  if (!h || (at != h && GetAncestor(at, GA_ROOT) != h) || (at != h && !FormHandle())) {
    MouseTimer->SetEnabled(false);
    TrackActiveObject(-1, -1, false);
    return;
  }
  if (FSizeMove || FBorderLayerChangeSize) {
    MouseTimer->SetEnabled(false);
    return;
  }
  TPoint f = ScreenToFramePoint(p);
  // Without a skin, the frame is taken as 3 pixels on each side plus the caption. A 400 x 300 form
  // with a 20 pixel caption has the client area (3, 23) to (397, 297). Objects are tracked only
  // outside this area.
  TRect client = FSkinSupport ? NewClRect
                              : rtl::Rect(3, GetDefaultCaptionHeight() + 3, FForm->Width() - 3, FForm->Height() - 3);
  if (!client.Contains(f)) TrackActiveObject(f.X, f.Y, true);
  else if (ActiveObject != -1) TrackActiveObject(-1, -1, true);
}

// Works out which object is under the frame point and sends MouseLeave and MouseEnter when that
// changes. AActivate false releases the active object whatever the position. The early return
// leaves ActiveObject as it was.
void TbsBusinessSkinForm::TrackActiveObject(int X, int Y, bool AActivate) {
  if (FObjectList.empty() || !GetFormActive() || FSizeMove || FBorderLayerChangeSize || PreviewMode ||
      MDIMaxChild() || !HasBorder())
    return;
  OldActiveObject = ActiveObject;
  int found = -1;
  for (std::size_t i = 0; i < FObjectList.size(); ++i) {
    auto& o = FObjectList[i];
    // Both the rectangle and the object's mask must contain the point; the mask is asked in
    // coordinates relative to the object's corner.
    if (o->Enabled && o->Visible && o->ObjectRect.Contains({X, Y}) &&
        o->PointInObjectMask(X - o->ObjectRect.Left, Y - o->ObjectRect.Top)) {
      found = int(i);
      break;
    }
  }
  ActiveObject = AActivate ? found : -1;
  // While a button is held down on one object, no other can become active. With object 2 captured
  // and the pointer over object 3, nothing is active; moving back over 2 activates it again.
  if (MouseCaptureObject != -1 && MouseCaptureObject != ActiveObject) ActiveObject = -1;
  if (ActiveObject >= ObjectCount()) ActiveObject = -1;
  if (ActiveObject == OldActiveObject) return;
  // The old object is left before the new one is entered, so its hint is hidden before the next
  // one is shown.
  if (OldActiveObject != -1 && OldActiveObject < ObjectCount()) {
    auto* o = Objects(OldActiveObject);
    if (o->Enabled && o->Visible) o->MouseLeave();
    if (ShowObjectHint && !o->Hint.empty()) HideObjectHint();
  }
  if (ActiveObject != -1) {
    auto* o = Objects(ActiveObject);
    if (o->Enabled && o->Visible) o->MouseEnter();
    if (ShowObjectHint && !o->Hint.empty()) ActivateObjectHint(o->Hint);
  }
}

void TbsBusinessSkinForm::ObjectMouseDown(forms::TMouseButton Button, int X, int Y) {
  if (ActiveObject == -1 || ActiveObject >= ObjectCount()) return;
  auto* o = Objects(ActiveObject);
  // The caption is recorded as the captured object below but does not take the window's mouse
  // capture; ObjectMouseUp makes the same exception.
  if (!dynamic_cast<TbsSkinCaptionObject*>(o))
    if (HWND h = FormHandle()) SetCapture(h);
  MouseCaptureObject = ActiveObject;
  o->MouseDown(X, Y, Button);
}

void TbsBusinessSkinForm::ObjectMouseUp(forms::TMouseButton Button, int X, int Y) {
  // An index past the end is left from an earlier object list; it is dropped without calling
  // anything.
  if (MouseCaptureObject == -1 || MouseCaptureObject >= ObjectCount()) {
    MouseCaptureObject = -1;
    return;
  }
  auto* o = Objects(MouseCaptureObject);
  const bool caption = dynamic_cast<TbsSkinCaptionObject*>(o) != nullptr;
  if (!caption && o->Active) {
    // A release away from the object runs nothing, however quickly the
    // pointer left it (the tracking timer may not have seen it go).
    POINT p;
    GetCursorPos(&p);
    TPoint f = ScreenToFramePoint(p);
    // Done while the capture is still recorded, so the object gets its MouseLeave before the
    // MouseUp below and can tell that the release was outside.
    if (!o->ObjectRect.Contains(f)) TrackActiveObject(-1, -1, false);
  }
  // Capture is released only if this form holds it, as another window may have taken it since the
  // press.
  if (!caption && GetCapture() == FormHandle()) ReleaseCapture();
  MouseCaptureObject = -1;
  // The object may close the form; nothing of the frame is touched after it.
  o->MouseUp(X, Y, Button);
}

// The captured object comes first, so it keeps receiving moves while the pointer is outside its
// rectangle.
void TbsBusinessSkinForm::ObjectMouseMove(int X, int Y) {
  int i = MouseCaptureObject != -1 ? MouseCaptureObject : ActiveObject;
  if (i != -1 && i < ObjectCount()) Objects(i)->MouseMove(X, Y);
}

void TbsBusinessSkinForm::ObjectDblClick() {
  if (ActiveObject != -1 && ActiveObject < ObjectCount()) Objects(ActiveObject)->DblClick();
}

// Advances each object that still has a fade step to do. The first tick that finds none switches
// the timer off, so whoever starts a fade must enable the timer again.
void TbsBusinessSkinForm::MorphTimerTick() {
  bool any = false;
  for (std::size_t i = 0; i < FObjectList.size(); ++i) {
    auto* o = FObjectList[i].get();
    if (o->EnableMorphing() && o->CanMorphing()) {
      o->DoMorphing();
      any = true;
    }
  }
  if (!any) MorphTimer->SetEnabled(false);
}

void TbsBusinessSkinForm::AnimateTimerTick() {
  bool more = false;
  for (auto& o : FObjectList) {
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get())) {
      // A pressed animation with its own pressed picture stands still while held; without such a
      // picture it goes on playing.
      if (a->Active && (!a->FDown || IsEmptyRect(a->DownSkinRect))) {
        a->ChangeFrame();
        more = true;
      }
    } else if (auto* c = dynamic_cast<TbsSkinCaptionObject*>(o.get()); c && c->EnableAnimation()) {
      // FIncTime counts in steps of 25 and restarts at 25 after each frame. With AnimateInterval
      // 100, three ticks raise it from 25 to 100 and the fourth changes the frame, so one frame
      // lasts four ticks.
      if (c->FIncTime < c->AnimateInterval) {
        c->FIncTime += 25;
        more = true;
      } else if (c->Active && c->CurrentFrame <= c->FrameCount) {
        ++c->CurrentFrame;
        DrawSkinObject(c);
        c->FIncTime = 25;
        // An active caption plays forwards and an inactive one backwards to 0, so a change of
        // activation halfway continues from the frame already reached.
        more = true;
      } else if (!c->Active && c->CurrentFrame > 0) {
        --c->CurrentFrame;
        DrawSkinObject(c);
        c->FIncTime = 25;
        more = true;
      }
    }
  }
  if (!more) AnimateTimer->SetEnabled(false);
}

// Puts buttons and animations back to rest at once, without redrawing them. The caption is left
// out because its Active flag follows the form's activation and not the mouse.
void TbsBusinessSkinForm::ResetObjectStates() {
  for (auto& o : FObjectList) {
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get())) {
      a->FMouseIn = false;
      a->Active = false;
      a->FFrame = 1;
    } else if (!dynamic_cast<TbsSkinCaptionObject*>(o.get())) {
      o->Active = false;
      o->FMouseIn = false;
      o->FMorphKf = 0;
    }
  }
}

// Brings the caption in line with the form's activation, either by starting the timers or, with
// AAnimate false, by setting the fade straight to its end value.
void TbsBusinessSkinForm::UpdateActiveLook(bool AAnimate) {
  const bool a = GetFormActive();
  for (auto& o : FObjectList) {
    auto* c = dynamic_cast<TbsSkinCaptionObject*>(o.get());
    if (!c || c->Active == a) continue;
    c->Active = a;
    if (AAnimate) {
      if (c->EnableAnimation()) {
        c->FIncTime = 25;
        // On activation the animation starts at frame 1. On deactivation it starts at the last
        // frame and runs backwards, or goes straight to 0 if the skin has no inactive animation.
        c->CurrentFrame = a ? 1 : (c->InActiveAnimation ? c->FrameCount : 0);
        AnimateTimer->SetEnabled(true);
      }
      SendNCPaint();
      if (c->EnableMorphing()) MorphTimer->SetEnabled(true);
    } else if (c->EnableMorphing()) {
      c->FMorphKf = a ? 1 : 0;
    }
    break;
  }
  // These events are raised on each call, even when no caption changed, so a skin change made
  // through ApplySkinData raises one too.
  if (a) {
    if (OnActivate) OnActivate(this);
  } else if (OnDeActivate) {
    OnDeActivate(this);
  }
}

void TbsBusinessSkinForm::DoObjectPaint(const String& IDName, TCanvas* Canvas, TRect ObjectRect) {
  if (OnPaintEvent) OnPaintEvent(IDName, Canvas, ObjectRect);
}
void TbsBusinessSkinForm::DoObjectMouseDown(const String& IDName, int X, int Y, TRect R, forms::TMouseButton B) {
  if (OnMouseDownEvent) OnMouseDownEvent(IDName, X, Y, R, B);
}
void TbsBusinessSkinForm::DoObjectMouseUp(const String& IDName, int X, int Y, TRect R, forms::TMouseButton B) {
  if (OnMouseUpEvent) OnMouseUpEvent(IDName, X, Y, R, B);
}
void TbsBusinessSkinForm::DoObjectMouseMove(const String& IDName, int X, int Y, TRect R) {
  if (OnMouseMoveEvent) OnMouseMoveEvent(IDName, X, Y, R);
}
void TbsBusinessSkinForm::DoObjectMouseEnter(const String& IDName) {
  if (OnMouseEnterEvent) OnMouseEnterEvent(IDName);
}
void TbsBusinessSkinForm::DoObjectMouseLeave(const String& IDName) {
  if (OnMouseLeaveEvent) OnMouseLeaveEvent(IDName);
}

void TbsBusinessSkinForm::ActivateObjectHint(const String& AHint) {
  if (SkinHint && FrameHintSupport()) FrameHintSupport()->ActivateHint2(SkinHint, AHint);
}

void TbsBusinessSkinForm::HideObjectHint() {
  if (SkinHint && FrameHintSupport()) FrameHintSupport()->HideHint(SkinHint);
}

// ------------------------------------------------------------------ menus
forms::TMenuItem* TbsBusinessSkinForm::GetSystemMenuItems() {
  return FrameMenuSupport() ? FrameMenuSupport()->GetSystemMenuItems(this) : nullptr;
}

// InMenu makes nested opens count as one, so OnSkinMenuOpen is raised once until SkinMenuClose has
// run.
void TbsBusinessSkinForm::SkinMenuOpen() {
  if (InMenu) return;
  InMenu = true;
  if (OnSkinMenuOpen) OnSkinMenuOpen(this);
}

// The object that opened the menu leaves its pressed state.
void TbsBusinessSkinForm::SkinMenuClose() {
  if (!InMenu) return;
  // Cleared before the menus are closed, so a call that comes back here from CloseMenus returns at
  // once.
  InMenu = false;
  if (FrameMenuSupport()) FrameMenuSupport()->CloseMenus(this);
  for (auto& o : FObjectList) {
    if (auto* b = dynamic_cast<TbsSkinButtonObject*>(o.get()); b && b->MenuItem && b->FDown) {
      b->SetDown(false);
      break;
    }
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get()); a && a->MenuItem && a->FMenuTracking) {
      // The animation jumps to its last frame and plays backwards from there, which needs the
      // timer running again.
      a->Active = true;
      a->FFrame = a->CountFrames;
      a->FDown = false;
      a->FMenuTracking = false;
      a->Increment = false;
      AnimateTimer->SetEnabled(true);
      break;
    }
  }
  if (FMenuLayerManager->IsVisible()) FMenuLayerManager->Hide();
  if (OnSkinMenuClose) OnSkinMenuClose(this);
}

void TbsBusinessSkinForm::PopupSkinMenuItem(forms::TMenuItem* AItem, TRect R, bool APopupUp, TbsSkinData* SD) {
  // An empty menu is turned away before SkinMenuOpen, as InMenu would otherwise be set with no
  // menu there to close.
  if (!FrameMenuSupport() || !AItem || AItem->Count() == 0) return;
  SkinMenuOpen();
  FrameMenuSupport()->PopupMenuItem(this, AItem, R, APopupUp, SD);
}

void TbsBusinessSkinForm::ShowSystemMenuAtButton() {
  for (auto& o : FObjectList) {
    bool sys = false;
    if (auto* b = dynamic_cast<TbsSkinStdButtonObject*>(o.get())) sys = b->Command == cmSysMenu;
    if (auto* a = dynamic_cast<TbsSkinAnimateObject*>(o.get())) sys = sys || a->Command == cmSysMenu;
    if (!sys || !o->Enabled) continue;
    PopupSystemMenuAtRect(o->ScreenRect());
    return;
  }
  // No enabled system-menu button: the window has no system menu to open.
}

void TbsBusinessSkinForm::PopupSystemMenuAt(TPoint P) {
  if (!FrameMenuSupport()) return;
  SkinMenuOpen();
  FrameMenuSupport()->PopupSystemMenuAt(this, P);
}

void TbsBusinessSkinForm::PopupSystemMenuAtRect(TRect R) {
  forms::TMenuItem* items = GetSystemMenuItems();
  if (!FrameMenuSupport() || !items) return;
  SkinMenuOpen();
  FrameMenuSupport()->PopupMenuItem(this, items, R, false);
}

// ------------------------------------------------------------------ window states
void TbsBusinessSkinForm::SetWindowState(forms::TWindowState Value) {
  if (!FSkinnableForm) {
    FForm->SetWindowState(Value);
    return;
  }
  if (Value == FWindowState) return;
  // For the main form, or with MinimizeDefault, minimizing is left to the application or the form,
  // and FWindowState keeps its value.
  const bool native = Value == forms::wsMinimized && (IsMainForm() || MinimizeDefault);
  const forms::TWindowState old = FWindowState;
  // Set before the switch because the methods called there read the new state; the previous one
  // survives in old.
  if (!native) FWindowState = Value;
  switch (Value) {
    case forms::wsNormal:
      // Only a form that was rolled up while maximized is unrolled here. One rolled up before it
      // was maximized returns still rolled up: if it was 30 high then, OldBoundsRect holds that
      // height and Restore gives it back.
      if (old == forms::wsMaximized && FRollUpState && !FRollUpBeforeMaximize) {
        // Rolling down needs the normal state already.
        SetRollUpState(false);
      }
      FRollUpBeforeMaximize = false;
      Restore();
      break;
    case forms::wsMinimized: Minimize(); break;
    case forms::wsMaximized:
      FRollUpBeforeMaximize = FRollUpState;
      Maximize();
      break;
  }
}

// Each form takes one of three ways: the whole application, the native state, or a shrink to the
// minimum size in a free slot at the bottom of the work area.
void TbsBusinessSkinForm::Minimize() {
  if (IsMainForm()) {
    forms::Application->Minimize();
  } else if (MinimizeDefault) {
    FForm->SetWindowState(forms::wsMinimized);
  } else {
    // The normal bounds are saved only when none are stored. Going from maximized to minimized
    // therefore keeps the original bounds and not the maximized ones.
    if (IsEmptyRect(OldBoundsRect)) OldBoundsRect = FormBounds();
    TPoint p = FindMinimizedPosition();
    SetFormBounds(p.X, p.Y, GetMinWidth(), GetMinHeight());
    if (IsMDIChild()) NotifyMDIFrame(MSG_MDI_CHILD_RESTORED);
  }
  if (OnMinimize) OnMinimize(this);
}

void TbsBusinessSkinForm::Maximize() {
  if (IsEmptyRect(OldBoundsRect)) OldBoundsRect = FormBounds();
  if (IsMDIChild()) {
    // A maximized child has no frame objects to track; Restore starts the timer again.
    MouseTimer->SetEnabled(false);
    TrackActiveObject(-1, -1, false);
    TRect A = GetMDIChildArea();
    const int w = FForm->Width(), h = FForm->Height();
    FForm->SetBounds(0, 0, A.Width(), A.Height());
    // If the child already filled the area, setting its bounds changed nothing, so a size change
    // is forced.
    if (FForm->Width() == w && FForm->Height() == h) NudgeFormWidth();
    NotifyMDIFrame(MSG_MDI_CHILD_MAXIMIZED);
    if (OnMaximize) OnMaximize(this);
    return;
  }
  // The screen size is a starting value for GetMonitorWorkArea, which is then asked for the
  // monitor's full rectangle and, further down, for the part without the task bar.
  TRect whole = rtl::Rect(0, 0, forms::Screen->Width(), forms::Screen->Height());
  GetMonitorWorkArea(FormHandle(), false, whole);
  TRect r = whole;
  if (!MaximizeOnFullScreen) {
    // When a task bar takes up space the two rectangles differ and the work area is used as it is.
    // If both equal a 1920 x 1080 screen, the form gets (1, 1) to (1919, 1079).
    GetMonitorWorkArea(FormHandle(), true, r);
    // A task bar that hides itself must stay reachable at the screen's edges.
    if (r.Width() == whole.Width() && r.Height() == whole.Height() &&
        whole == rtl::Rect(0, 0, forms::Screen->Width(), forms::Screen->Height()))
      r = rtl::Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
  SetFormBounds(r.Left, r.Top, r.Width(), r.Height());
  if (StatusBar && StatusBar->SizeGrip()) StatusBar->SetShowGrip(false);
  if (OnMaximize) OnMaximize(this);
}

void TbsBusinessSkinForm::Restore() {
  MaxRollUpState = false;
  const int w = FForm->Width(), h = FForm->Height();
  if (!IsEmptyRect(OldBoundsRect)) {
    // The first restore of a form that was shown minimized or maximized places it by
    // PositionInMonitor; later ones return it exactly to where it was.
    if (FStartShow) {
      FStartShow = false;
      TPoint p = GetPositionInMonitor(OldBoundsRect.Left, OldBoundsRect.Top, OldBoundsRect.Width(),
                                      OldBoundsRect.Height());
      SetFormBounds(p.X, p.Y, OldBoundsRect.Width(), OldBoundsRect.Height());
    } else {
      SetFormBounds(OldBoundsRect.Left, OldBoundsRect.Top, OldBoundsRect.Width(), OldBoundsRect.Height());
    }
  }
  MouseTimer->SetEnabled(true);
  if (FForm->Width() == w && FForm->Height() == h) NudgeFormWidth();
  FForm->Invalidate();
  // Emptied only after use. An empty rectangle is the sign for the next Minimize or Maximize to
  // record the current bounds.
  OldBoundsRect = TRect{};
  if (StatusBar && StatusBar->SizeGrip()) StatusBar->SetShowGrip(true);
  if (IsMDIChild()) NotifyMDIFrame(MSG_MDI_CHILD_RESTORED);
  if (OnRestore) OnRestore(this);
}

// Tries slots of the minimum size from the bottom left corner to the right, then row by row
// upwards. In an area 1000 wide and 700 high with 160 x 30 slots, x runs from 0 to 800, six to a
// row, and the next row moves from y 670 to 640.
TPoint TbsBusinessSkinForm::FindMinimizedPosition() {
  const int w = GetMinWidth(), h = GetMinHeight();
  TRect R = rtl::Rect(0, 0, forms::Screen->Width(), forms::Screen->Height());
  if (IsMDIChild()) {
    TRect A = GetMDIChildArea();
    R = rtl::Rect(0, 0, A.Width(), A.Height());
  } else {
    GetMonitorWorkArea(FormHandle(), true, R);
  }
  int x = R.Left, y = R.Bottom - h;
  // A slot is taken only if another visible minimized form stands exactly on it; one that was
  // moved aside blocks nothing. This form is excluded because its own state already reads
  // minimized here.
  auto occupied = [&](int px, int py) {
    if (IsMDIChild()) {
      auto* client = MDIClientOf(MDIMainForm());
      for (int i = 0; client && i < client->MDIChildCount(); ++i) {
        auto* f = client->MDIChildren(i);
        auto* bsf = FindSkinFormComponent(f);
        if (f != FForm && f->Visible() && bsf && bsf->WindowState() == forms::wsMinimized && f->Left() == px &&
            f->Top() == py)
          return true;
      }
      return false;
    }
    for (int i = 0; i < forms::Screen->FormCount(); ++i) {
      auto* f = forms::Screen->Forms(i);
      if (f == FForm || f == forms::Application->MainForm() || !f->Visible()) continue;
      auto* bsf = FindSkinFormComponent(f);
      if (bsf && bsf->WindowState() == forms::wsMinimized && f->Left() == px && f->Top() == py) return true;
    }
    return false;
  };
  while (occupied(x, y)) {
    x += w;
    if (x + w > R.Right) {
      x = R.Left;
      y -= h;
    }
    // With every slot taken, the search ends at the first slot again and the windows overlap
    // there.
    if (y < R.Top) {
      y = R.Bottom - h;
      break;
    }
  }
  return {x, y};
}

void TbsBusinessSkinForm::SetRollUpState(bool Value) {
  // Rolling needs the roll-up border icon, and a minimized form already has its minimum height.
  if (!FBorderIcons.Contains(biRollUp) || FWindowState == forms::wsMinimized) return;
  // A form rolled up before it was maximized cannot be unrolled while maximized; only a roll-up
  // made in the maximized state, noted in MaxRollUpState, can be undone there.
  if (FRollUpState && FWindowState == forms::wsMaximized && !MaxRollUpState) return;
  if (FWindowState == forms::wsMaximized) MaxRollUpState = Value;
  FRollUpState = Value;
  if (Value) {
    // The height has to be saved before the form shrinks. When rolling down, a set ClientHeight
    // takes precedence over this saved value.
    OldHeight = FForm->Height();
    FForm->SetHeight(GetMinHeight());
  } else if (ClientHeight != 0) {
    FForm->SetClientHeight(ClientHeight);
  } else {
    FForm->SetHeight(OldHeight);
  }
  if (OnChangeRollUpState) OnChangeRollUpState(this);
}

// The order of the tests decides: a minimized form is restored, a normal one maximized, a
// maximized one restored. What remains toggles the roll-up: fixed-size forms, forms without a
// maximize icon and forms that are rolled up.
void TbsBusinessSkinForm::CaptionDblClick() {
  const bool sizeable = IsSizeableFrame();
  if (sizeable && FWindowState == forms::wsMinimized) SetWindowState(forms::wsNormal);
  else if (sizeable && FWindowState != forms::wsMaximized && !FRollUpState && FBorderIcons.Contains(biMaximize))
    SetWindowState(forms::wsMaximized);
  else if (sizeable && FWindowState == forms::wsMaximized && !MaxRollUpState) SetWindowState(forms::wsNormal);
  else SetRollUpState(!FRollUpState);
}

void TbsBusinessSkinForm::SystemMenuRestore() {
  // A roll-up is undone before the window state. A form rolled up while maximized returns to its
  // full maximized size first, and a second restore brings it back to normal.
  if (MaxRollUpState || (FRollUpState && FWindowState == forms::wsNormal)) SetRollUpState(false);
  else SetWindowState(forms::wsNormal);
}

void TbsBusinessSkinForm::SystemMenuMinimize() {
  if (AlwaysMinimizeToTray) MinimizeToTray();
  else SetWindowState(forms::wsMinimized);
}

void TbsBusinessSkinForm::CloseFromSystemMenu() { FForm->Close(); }

// Both need a linked tray icon; without one nothing happens.
void TbsBusinessSkinForm::MinimizeToTray() {
  if (FrameMenuSupport()) FrameMenuSupport()->MinimizeToTray(this);
}

void TbsBusinessSkinForm::RestoreFromTray() {
  if (FrameMenuSupport()) FrameMenuSupport()->RestoreFromTray(this);
}

// ------------------------------------------------------------------ placement
void TbsBusinessSkinForm::ApplyPositionInMonitor() {
  if (PositionInMonitor == bspDefault) return;
  TPoint p = GetPositionInMonitor(FForm->Left(), FForm->Top(), FForm->Width(), FForm->Height());
  FForm->SetBounds(p.X, p.Y, FForm->Width(), FForm->Height());
}

// Centres a window of the given size. bspDesktopCenter uses the work area, other values the whole
// monitor. In a work area of 1920 x 1040, an 800 x 600 form lands at (560, 220). bspDefault
// returns the position unchanged.
TPoint TbsBusinessSkinForm::GetPositionInMonitor(int AX, int AY, int AW, int AH) {
  if (PositionInMonitor == bspDefault) return {AX, AY};
  TRect R = rtl::Rect(0, 0, forms::Screen->Width(), forms::Screen->Height());
  GetMonitorWorkArea(FormHandle(), PositionInMonitor == bspDesktopCenter, R);
  return {R.Left + R.Width() / 2 - AW / 2, R.Top + R.Height() / 2 - AH / 2};
}

// Adjusts a proposed window position in place so that it sticks to the edges of the work area. The
// four magnetized flags and FOnMouseDownCoord carry over from one call to the next during a drag.
// A MagneticSize of 0 never counts as near, so nothing snaps.
void TbsBusinessSkinForm::MagnetizeBounds(int& Left, int& Top, int Width, int Height) {
  const int m = MagneticSize;
  TRect R = rtl::Rect(0, 0, forms::Screen->Width(), forms::Screen->Height());
  if (IsMDIChild()) {
    // A child snaps to the free part of the main form's client area.
    R = GetMDIChildArea();
    if (forms::TCustomForm* main = MDIMainForm()) {
      // The child area is relative to the client area, while the cursor and the bounds are
      // compared in screen coordinates.
      const TPoint o = main->ClientOrigin();
      R = rtl::Rect(R.Left + o.X, R.Top + o.Y, R.Right + o.X, R.Bottom + o.Y);
    }
  } else {
    GetMonitorWorkArea(FormHandle(), true, R);
  }
  // A layered border that reacts to the mouse snaps with its bands.
  const bool bands = IsLayeredBorderInUse() && FBorderLayer->FVisible && FBorderLayer->FData &&
                     !IsEmptyRect(FBorderLayer->FData->BorderRect);
  if (bands) {
    Left -= FBorderLayer->LeftSize;
    Top -= FBorderLayer->TopSize;
    Width += FBorderLayer->RightSize;
    Height += FBorderLayer->BottomSize;
  }
  POINT cur;
  GetCursorPos(&cur);
  // On coming near, the edge is taken and the cursor position stored. With the edge at 0, m 10 and
  // the cursor stored at 300, the window stays at 0 up to cursor 310; at 311 it tears off to 311 +
  // 0 - 300 = 11. The flag then follows the proposed position, not the snapped one.
  auto snap = [&](int& v, int target, int tearOff, int cursor, int& coord, bool& flag, bool near) {
    if (near && !flag) {
      v = target;
      coord = cursor;
    } else if (flag && std::abs(cursor - coord) > m) {
      v = tearOff;
    } else if (flag) {
      v = target;
    }
    flag = near;
  };
  bool nearL = R.Left - m < Left && Left < R.Left + m;
  bool nearT = R.Top - m < Top && Top < R.Top + m;
  snap(Left, R.Left, cur.X + R.Left - FOnMouseDownCoord.X, cur.X, FOnMouseDownCoord.X, HMagnetized, nearL);
  snap(Top, R.Top, cur.Y + R.Top - FOnMouseDownCoord.Y, cur.Y, FOnMouseDownCoord.Y, VMagnetized, nearT);
  // Tested after the left and top edges have had their turn, since those may have moved the
  // window; where both sides apply, right and bottom have the last word.
  bool nearR = R.Right - m < Left + Width && Left + Width < R.Right + m;
  bool nearB = R.Bottom - m < Top + Height && Top + Height < R.Bottom + m;
  snap(Left, R.Right - Width, cur.X + R.Right - Width - FOnMouseDownCoord.X, cur.X, FOnMouseDownCoord.X, HMagnetized2,
       nearR);
  snap(Top, R.Bottom - Height, cur.Y + R.Bottom - Height - FOnMouseDownCoord.Y, cur.Y, FOnMouseDownCoord.Y,
       VMagnetized2, nearB);
  // Takes back the shift made for the bands. At the right edge it is not needed: with an edge at
  // 1920, a form 800 wide and a right band of 8, Left is already 1112, so the form ends at 1912
  // and the band at 1920.
  if (bands) {
    if (!nearR) Left += FBorderLayer->LeftSize;
    if (!nearB) Top += FBorderLayer->TopSize;
  }
}

// The form may be given its client size after it took its first skin, whose
// frame then sized it: the size asked for is kept as it shows.
void TbsBusinessSkinForm::KeepClientSize() {
  // Minimized, maximized and rolled-up forms have sizes of their own, which the requested client
  // size would undo.
  if (FRollUpState || FWindowState != forms::wsNormal) return;
  if (ClientWidth > 0 && FForm->ClientWidth() != ClientWidth) FForm->SetClientWidth(ClientWidth);
  if (ClientHeight > 0 && FForm->ClientHeight() != ClientHeight) FForm->SetClientHeight(ClientHeight);
}

// Forces a real size change while leaving the width as it was. At a minimum of 120, a form 120
// wide goes to 121 and back, so it never drops below the minimum; one 300 wide goes to 299 and
// back.
void TbsBusinessSkinForm::NudgeFormWidth() {
  const int w = FForm->Width();
  if (w - 1 < GetMinWidth()) {
    FForm->SetWidth(w + 1);
    FForm->SetWidth(w);
  } else {
    FForm->SetWidth(w - 1);
    FForm->SetWidth(w);
  }
}

// ------------------------------------------------------------------ skin-change delivery
namespace {

// Gives the skin data access to the forms on screen through small adapter objects, so that skin
// changes can be delivered as window messages.
class FormsSkinRegistry : public IbsSkinFormRegistry {
  class Entry : public IbsSkinForm {
   public:
    explicit Entry(forms::TCustomForm* f) : F(f) {}
    rtl::String FormClassName() const override { return rtl::ClassName(F); }
    void SendSkinMessage(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam) override {
      // A form on its way out gets no new window.
      if (F->ComponentState().Contains(rtl::csDestroying)) return;
      // SendMessageW returns only after the form has handled the message, so forms take a change
      // one after another.
      SendMessageW(F->Handle(), Msg, WParam, LParam);
    }
    forms::TCustomForm* F;
  };

 public:
  // Lists the current forms and at the same time discards the entries of forms that have gone:
  // entries of live forms move to a new map, and the rest are destroyed when it replaces the old
  // one. Moving the owning pointers leaves the entries in place, so pointers handed out earlier
  // for live forms stay valid.
  std::vector<IbsSkinForm*> Forms() const override {
    std::vector<IbsSkinForm*> out;
    std::map<forms::TCustomForm*, std::unique_ptr<Entry>> kept;
    for (int i = 0; forms::Screen && i < forms::Screen->FormCount(); ++i) {
      forms::TCustomForm* f = forms::Screen->Forms(i);
      out.push_back(EntryOf(f));
      kept[f] = std::move(entries_[f]);
    }
    entries_ = std::move(kept);
    return out;
  }
  // Returns null if the component is not a form on the screen list. Unlike Forms, it removes no
  // old entries.
  IbsSkinForm* FormOf(const rtl::TComponent* C) const override {
    for (int i = 0; forms::Screen && i < forms::Screen->FormCount(); ++i)
      if (forms::Screen->Forms(i) == C) return EntryOf(forms::Screen->Forms(i));
    return nullptr;
  }

 private:
  // One entry per form for as long as the form lives, so that the entry of
  // a form is the same object whichever call handed it out.
  Entry* EntryOf(forms::TCustomForm* f) const {
    auto& e = entries_[f];
    if (!e) e = std::make_unique<Entry>(f);
    return e.get();
  }
  // Mutable because the const lookups create and discard entries as they go.
  mutable std::map<forms::TCustomForm*, std::unique_ptr<Entry>> entries_;
};

}  // namespace

void InstallFormsSkinRegistry() {
  // Built on the first call and kept until the program ends, so the registered pointer stays
  // valid; a further call registers the same object again.
  static FormsSkinRegistry registry;
  SetSkinFormRegistry(&registry);
}

}  // namespace skin
