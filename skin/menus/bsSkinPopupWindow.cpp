/*
 * Runs one popup level from building its rows to closing it. Show and Show2 gather the items into
 * ShowItems, which makes the rows, sizes and places the window and starts a cursor poll. PollMouse
 * and PopupKeyDown then move ActiveItem and call the rows' MouseEnter, MouseLeave and MouseDown,
 * while painting composes the whole window off screen. VisibleStartIndex and VisibleCount select
 * the rows in view; whoever changes the start must call LayoutVisibleItems before the next paint
 * or hit test. Row handlers can close the menu, so code that goes on after calling one checks a
 * Liveness guard where it still needs the window.
 */
#include <chrono>
#include <thread>

#include "platform/gdi/Gdi.h"
#include "skin/images/bsLayerManager.h"
#include "skin/images/bsSkinRegions.h"
#include "skin/menus/bsSkinMenus.h"
#include "platform/forms/Actions.h"

namespace skin {

using forms::TMenuItem;
using gdi::TCanvas;

namespace {

constexpr int kMarker = 10;  // height of a scroll marker

// Takes the first menu-item object in list order, or nullptr for a missing or empty skin. The
// constructor uses the same search to decide on the skinned look, so DSMI is set whenever PW is.
TbsDataSkinMenuItem* FirstMenuItemObject(TbsSkinData* SD) {
  if (!SD || SD->Empty) return nullptr;
  for (auto& O : SD->ObjectList)
    if (auto* MI = dynamic_cast<TbsDataSkinMenuItem*>(O.get())) return MI;
  return nullptr;
}

// Used only to measure the width: the shortcut is appended after two spaces, so a row "Open" with
// Ctrl+O is measured as "Open  Ctrl+O" and leaves room for both.
String RowText(const TMenuItem* I) {
  String S = I->Caption();
  if (I->ShortCut() != 0) S += u"  " + forms::ShortCutToText(I->ShortCut());
  return S;
}

}  // namespace

TbsSkinPopupWindow::TbsSkinPopupWindow(TComponent* AOwner, TbsSkinMenu* AParentMenu, TbsDataSkinPopupWindow* AData)
    : TCustomControl(AOwner), ParentMenu(AParentMenu) {
  SetVisible(false);
  // The timers have no owner component because the unique_ptr members own them. Both start
  // disabled, so no tick arrives before ShowItems or a row effect needs one.
  MouseTimer = std::make_unique<forms::TTimer>(nullptr);
  MouseTimer->SetEnabled(false);
  MouseTimer->SetInterval(50);
  MouseTimer->OnTimer = [this](TObject*) { PollMouse(); };
  MorphTimer = std::make_unique<forms::TTimer>(nullptr);
  MorphTimer->SetEnabled(false);
  MorphTimer->SetInterval(20);
  MorphTimer->OnTimer = [this](TObject*) { MorphTimerTick(); };
  // The skinned look needs the window picture and a menu-item object with a
  // picture of its own; a skin that lacks either is shown in the plain look.
  TbsSkinData* ASD = AParentMenu ? AParentMenu->SkinData : nullptr;
  if (AData && AData->WindowPictureIndex != -1 && ASD) {
    TBitmap* WP = SkinPictureAt(ASD, AData->WindowPictureIndex);
    TbsDataSkinMenuItem* MI = FirstMenuItemObject(ASD);
    if (WP && MI && SkinPictureAt(ASD, MI->ActivePictureIndex)) {
      // PW, SD and WindowPicture are set together or not at all, which is why the rest of the
      // class tests PW alone. MaskPicture may still be null; the window then stays rectangular.
      PW = AData;
      SD = ASD;
      WindowPicture = WP;
      MaskPicture = SkinPictureAt(ASD, AData->MaskPictureIndex);
    }
  }
}

// The menu may hold a pointer to one of these rows as its pending item, so each row is withdrawn
// with ForgetItem before the list is destroyed. Otherwise the menu's wait timer could reach a
// freed row.
TbsSkinPopupWindow::~TbsSkinPopupWindow() {
  if (ParentMenu) {
    for (auto& R : ItemList) ParentMenu->ForgetItem(R.get());
  }
  MouseTimer->SetEnabled(false);
  MorphTimer->SetEnabled(false);
  if (HandleAllocated()) win::KillTimer(Handle(), 1);
  ItemList.clear();
}

void TbsSkinPopupWindow::CreateParams(forms::TCreateParams& P) {
  TCustomControl::CreateParams(P);
  MenuPopupWindowParams(P);
}

void TbsSkinPopupWindow::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_MOUSEACTIVATE: M.Result = win::MA_NOACTIVATE; return;
    case win::WM_ERASEBKGND: M.Result = 1; return;  // Paint draws everything through one buffer
    // Timer 1 is the scroll timer set by StartScrolling; other timer ids go on to the base class.
    case win::WM_TIMER:
      if (M.WParam == 1) {
        ScrollTimerTick();
        return;
      }
      break;
    // The frame counts as client area too, so mouse messages anywhere on the window arrive as
    // ordinary client messages.
    case win::WM_NCHITTEST: M.Result = win::HTCLIENT; return;
    case forms::CM_VISIBLECHANGED: return;  // shown and hidden without activation by Show and Hide
  }
  TCustomControl::Dispatch(M);
}

// ------------------------------------------------------------------ showing
namespace {

// A menu that reduces its lines hides the separators that separate nothing.
void ReduceLines(TMenuItem* AItem) {
  if (forms::TMenu* M = AItem->GetParentMenu(); M && M->AutoLineReduction() == forms::maAutomatic)
    AItem->RethinkLines();
}

}  // namespace

void TbsSkinPopupWindow::Show(TRect R, TMenuItem* AItem, int StartIndex, bool PopupByItem, bool PopupUp) {
  ReduceLines(AItem);
  std::vector<TMenuItem*> Items;
  for (int i = std::max(StartIndex, 0); i < AItem->Count(); ++i) Items.push_back(AItem->Items(i));
  ImgL = AItem->GetParentMenu() ? AItem->GetParentMenu()->Images() : nullptr;
  ShowItems(R, Items, false, PopupByItem, PopupUp);
}

// StartIndex counts through both items as one list. If AItem has 5 entries, a start of 7 takes
// nothing from it and begins at entry 2 of AItem2; a start of 3 takes entries 3 and 4 and then all
// of AItem2. The images come from AItem's menu alone.
void TbsSkinPopupWindow::Show2(TRect R, TMenuItem* AItem, TMenuItem* AItem2, int StartIndex, bool PopupByItem,
                               bool PopupUp) {
  ReduceLines(AItem);
  ReduceLines(AItem2);
  std::vector<TMenuItem*> Items;
  for (int i = std::max(StartIndex, 0); i < AItem->Count(); ++i) Items.push_back(AItem->Items(i));
  for (int i = std::max(StartIndex - AItem->Count(), 0); i < AItem2->Count(); ++i) Items.push_back(AItem2->Items(i));
  ImgL = AItem->GetParentMenu() ? AItem->GetParentMenu()->Images() : nullptr;
  ShowItems(R, Items, true, PopupByItem, PopupUp);
}

// The order of the steps matters: the width needs the rows, the layout needs the final size, and
// CalcShowPosition reads Width, Height and NewItemsRect. The window is shown only after its region
// and position are set.
void TbsSkinPopupWindow::ShowItems(TRect R, const std::vector<TMenuItem*>& Items, bool Two, bool PopupByItem,
                                   bool PopupUp) {
  TbsSkinMenu* M = ParentMenu;
  // The fade runs only while First() holds; other levels appear at their final opacity at once.
  const bool Fade = IsLayeringSupported() && M->AlphaBlend && M->AlphaBlendAnimation && M->First();
  if (Fade && forms::Application) forms::Application->ProcessMessages();

  // 1. Rows.
  DSMI = PW ? FirstMenuItemObject(SD) : nullptr;
  ItemList.clear();
  for (TMenuItem* I : Items)
    if (I->Visible()) {
      // The action brings the item up to date before its row is made.
      if (forms::TBasicAction* A = I->Action()) A->Update();
      // The row keeps a plain pointer to the item, so the menu asks to be told when the item is
      // destroyed and can close before that pointer dangles.
      I->FreeNotification(ParentMenu);
      ItemList.push_back(std::make_unique<TbsSkinMenuItem>(this, I, DSMI));
    }

  // 2. Width, measured in the rows' font.
  TBitmap Measure(1, 1);
  TCanvas* MC = Measure.Canvas();
  if (DSMI && M->UseSkinFont)
    ApplyDescriptionFont(MC->Font(), DSMI->FontName, DSMI->FontHeight, DSMI->FontStyle);
  else
    MC->Font()->Assign(M->DefaultMenuItemFont());
  int MaxW = 0;
  for (auto& Row : ItemList) {
    TRect TR{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only extends TR to the size of the text, so a 1 by 1 bitmap is
    // enough to measure with.
    DrawWideText(MC, RowText(Row->MenuItem), TR, gdi::DT_CALCRECT);
    MaxW = std::max(MaxW, TR.Right + 2);
  }
  GlyphWidth = ImgL ? ImgL->Width() + 5 : 19;
  int W, FrameH;
  if (PW) {
    // Adds the item's text margins and the window's side borders to the text. With text 120 wide,
    // no images, TextRct from 5 to 95 in a SkinRect 100 wide, and a 60 wide picture whose
    // ItemsRect runs from 4 to 56, W is 120 + 19 + 19 + 5 + 5 + 8 = 176.
    W = MaxW + GlyphWidth + 19 + DSMI->TextRct.Left + (RectWidth(DSMI->SkinRect) - DSMI->TextRct.Right) +
        (WindowPicture->Width() - PW->ItemsRect.Right + PW->ItemsRect.Left);
    // What remains of the picture's height without its items area, that is the top and bottom
    // borders together.
    FrameH = WindowPicture->Height() + PW->ItemsRect.Top - PW->ItemsRect.Bottom;
  } else {
    W = MaxW + GlyphWidth + 19 + 10;
    FrameH = Two ? 6 : 4;
  }

  // 3. Height.
  const int Rows = RowCount();
  int H;
  if (M->MaxMenuItemsInWindow > 0 && M->MaxMenuItemsInWindow < Rows) {
    // The limit is turned into a height at the full item height, plus both markers: 10 rows of 20
    // in the plain look with one item give 200 + 4 + 20 = 224. LayoutVisibleItems decides how many
    // rows really fit, so shorter rows may exceed the limit.
    H = M->MaxMenuItemsInWindow * (PW ? RectHeight(DSMI->SkinRect) : M->DefaultMenuItemHeight) + FrameH + 2 * kMarker;
    Scroll = Scroll2 = true;
  } else {
    H = FrameH;
    for (auto& Row : ItemList) H += Row->RowHeight();
    Scroll = Scroll2 = false;
  }
  // Without a row limit, Scroll is now set while Scroll2 stays false. CalcShowPosition reads that
  // pair as a window filling the full height of the work area.
  if (H > RectHeight(M->WorkArea)) {
    H = RectHeight(M->WorkArea);
    Scroll = true;
  }
  VisibleStartIndex = 0;
  VisibleCount = Rows;
  // Only the size is final here; the position follows in step 6. The handle must exist before the
  // region and the layered style are applied.
  SetBounds(Left(), Top(), W, H);
  HandleNeeded();

  // 4. Skin geometry, 5. layout, mask region.
  if (PW) {
    // Points on the left and top keep their place, while those on the right and bottom move by the
    // growth of the window. For a 60 by 80 picture and a 176 by 200 window, an RTPoint.X of 50
    // becomes 166 and an LBPoint.Y of 70 becomes 190.
    const int pw = WindowPicture->Width(), ph = WindowPicture->Height();
    NewLTPoint = PW->LTPoint;
    NewRTPoint = {PW->RTPoint.X + W - pw, PW->RTPoint.Y};
    NewLBPoint = {PW->LBPoint.X, PW->LBPoint.Y + H - ph};
    NewRBPoint = {PW->RBPoint.X + W - pw, PW->RBPoint.Y + H - ph};
    NewItemsRect = {PW->ItemsRect.Left, PW->ItemsRect.Top, PW->ItemsRect.Right + W - pw, PW->ItemsRect.Bottom + H - ph};
  } else {
    NewItemsRect = {2, 2, W - 2, H - 2};
  }
  LayoutVisibleItems();
  if (MaskPicture) {
    gdi::HRGN Rgn = nullptr;
    CreateSkinMaskRegion(Rgn, PW->LTPoint, PW->RTPoint, PW->LBPoint, PW->RBPoint, PW->ItemsRect, NewLTPoint,
                         NewRTPoint, NewLBPoint, NewRBPoint, NewItemsRect, MaskPicture, W, H);
    win::SetWindowRgn(Handle(), Rgn, true);  // the window owns the region and frees the previous one
    FRgn = Rgn;
  }

  // 6. Placement, 7. showing.
  CalcShowPosition(R, PopupByItem, PopupUp);
  SetBounds(ShowX, ShowY, W, H);
  const bool Layered = IsLayeringSupported() && M->AlphaBlend;
  if (Layered) {
    // The layered style has to be present before an alpha value can take effect. A fading window
    // starts at 0, so it doesn't flash at full opacity when it is shown.
    win::SetWindowLongW(Handle(), win::GWL_EXSTYLE, win::GetWindowLongW(Handle(), win::GWL_EXSTYLE) | win::WS_EX_LAYERED);
    SetWindowAlphaValue(Handle(), Fade ? 0 : M->AlphaBlendValue);
  }
  win::SetWindowPos(Handle(), win::HWND_TOPMOST, ShowX, ShowY, 0, 0,
                    win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOSIZE);
  // SetWindowPos has already shown the window; this brings the control's own state into line, and
  // Dispatch swallows the resulting CM_VISIBLECHANGED.
  SetVisible(true);
  Invalidate();
  if (Layered && Fade) {
    // A value of 150 gives 15 steps of 10, at least 90 ms in all. The lower bound of 1 keeps
    // values under 15 from looping forever, and the min stops an overshoot: 100 rises by 6 and
    // ends with 96, then 100. The loop blocks the message loop, so UpdateWindow paints directly.
    const int Step = std::max(M->AlphaBlendValue / 15, 1);
    int Alpha = 0;
    while (Alpha < M->AlphaBlendValue) {
      std::this_thread::sleep_for(std::chrono::milliseconds(6));
      Alpha = std::min(Alpha + Step, int(M->AlphaBlendValue));
      SetWindowAlphaValue(Handle(), std::uint8_t(Alpha));
      win::UpdateWindow(Handle());
    }
  }
  MouseTimer->SetEnabled(true);
  ActiveItem = -1;
  for (int i = 0; i < Rows; ++i)
    if (Row(i)->Selectable()) {
      // The first selectable row is entered as if by keyboard. WaitCommand records that the
      // pointer has not confirmed it yet, so TrackMouse can still enter it by mouse although the
      // active row doesn't change.
      Row(i)->WaitCommand = true;
      ActiveItem = i;
      Row(i)->MouseEnter(true);
      break;
    }
}

// Hides without activating another window and stops all three timers, so no tick works on a closed
// level. Rows and handle stay until the window is destroyed.
void TbsSkinPopupWindow::Hide() {
  if (HandleAllocated())
    win::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                      win::SWP_HIDEWINDOW | win::SWP_NOACTIVATE | win::SWP_NOZORDER | win::SWP_NOMOVE |
                          win::SWP_NOSIZE);
  MouseTimer->SetEnabled(false);
  MorphTimer->SetEnabled(false);
  if (HandleAllocated()) win::KillTimer(Handle(), 1);
  SetVisible(false);
}

// Places rows downwards from VisibleStartIndex and stops at the first that would not fit whole,
// which also sets VisibleCount. With an items area from 2 to 202 and markers, rows may use 12 to
// 192, so 9 rows of 20 fit.
void TbsSkinPopupWindow::LayoutVisibleItems() {
  const int m = Scroll ? kMarker : 0;
  int y = NewItemsRect.Top + m;
  VisibleCount = 0;
  for (int i = VisibleStartIndex; i < RowCount(); ++i) {
    TbsSkinMenuItem* R = Row(i);
    const int h = R->RowHeight();
    if (y + h > NewItemsRect.Bottom - m) break;
    R->ObjectRect = {NewItemsRect.Left, y, NewItemsRect.Right, y + h};
    R->FVisible = true;
    y += h;
    ++VisibleCount;
  }
  // Rows out of view keep the rectangle of an earlier layout. Clearing FVisible keeps hit tests
  // and RedrawRow from using it.
  if (Scroll)
    for (int i = 0; i < RowCount(); ++i)
      if (i < VisibleStartIndex || i >= VisibleStartIndex + VisibleCount) Row(i)->FVisible = false;
}

// Finds the screen position beside, below or above R within the work area. Shifted means the
// window had to be moved over R's vertical range, so it is then placed beside R instead of
// covering it.
void TbsSkinPopupWindow::CalcShowPosition(TRect R, bool PopupByItem, bool PopupUp) {
  const TRect A = ParentMenu->WorkArea;
  const int W = Width(), H = Height();
  const bool UpperHalf = R.Top < A.Top + RectHeight(A) / 2;
  bool Shifted = false;
  int y;
  // The window is as high as the work area here, so its top is the only place to start.
  if (Scroll && !Scroll2) {
    y = A.Top;
  } else if (PopupByItem) {
    // Lines up the first row with the top of R: with R.Top at 100 and an items area starting at 2,
    // the window goes to 98. If that runs off the bottom, the window rests on the bottom edge for
    // an R in the upper half, and otherwise grows upwards from about R.Bottom.
    if (R.Top - NewItemsRect.Top + H <= A.Bottom)
      y = R.Top - NewItemsRect.Top;
    else if (UpperHalf)
      y = A.Bottom - H;
    else
      y = std::max(R.Bottom + NewItemsRect.Top - H, A.Top);
  } else if (PopupUp) {
    if (R.Top - H >= A.Top) {
      y = R.Top - H;
    } else if (UpperHalf) {
      if (R.Bottom + H <= A.Bottom) {
        y = R.Bottom;
      } else {
        y = A.Bottom - H;
        Shifted = true;
      }
    } else {
      y = A.Top;
      Shifted = true;
    }
  } else {
    // With a work area from 0 to 1000, R from 400 to 420 and H of 700, the window doesn't fit
    // below. R is in the upper half, so y becomes 300 and Shifted is set.
    if (R.Bottom + H <= A.Bottom) {
      y = R.Bottom;
    } else if (UpperHalf) {
      y = A.Bottom - H;
      Shifted = true;
    } else if (R.Top - H >= A.Top) {
      y = R.Top - H;
    } else {
      y = A.Top;
      Shifted = true;
    }
  }
  int x;
  if (PopupByItem || (Scroll && !Scroll2) || Shifted) {
    // Prefers the right side with a gap of one pixel and takes the left side if the window would
    // pass the right edge.
    x = R.Right + W + 1 <= A.Right ? R.Right + 1 : R.Left - W - 1;
  } else if (R.Left + W > A.Right) {
    x = A.Right - W;
  } else if (R.Left < A.Left) {
    x = A.Left;
  } else {
    x = R.Left;
  }
  ShowX = x;
  ShowY = y;
}

// ------------------------------------------------------------------ painting
void TbsSkinPopupWindow::DrawWindowBackground(TBitmap* B, bool DrawItemsArea) {
  const int W = Width(), H = Height();
  B->SetSize(W, H);
  TCanvas* C = B->Canvas();
  if (PW) {
    ComposeSkinImage2(PW->LTPoint, PW->RTPoint, PW->LBPoint, PW->RBPoint, PW->ItemsRect, NewLTPoint, NewRTPoint,
                      NewLBPoint, NewRBPoint, NewItemsRect, B, WindowPicture,
                      {0, 0, WindowPicture->Width(), WindowPicture->Height()}, W, H, DrawItemsArea, PW->LeftStretch,
                      PW->TopStretch, PW->RightStretch, PW->BottomStretch, PW->StretchEffect, PW->StretchType);
    return;
  }
  // Both cases are GlyphWidth plus the 2 pixel frame, since GlyphWidth is 19 without images. The
  // frames are drawn after the fills, or the fills would cover them.
  const int c = ImgL ? GlyphWidth + 2 : 21;
  C->Brush()->SetStyle(gdi::bsSolid);
  C->Brush()->SetColor(gdi::clBtnFace);
  C->FillRect({0, 0, c, H});
  C->Brush()->SetColor(gdi::clWindow);
  C->FillRect({c, 0, W, H});
  C->Brush()->SetColor(gdi::clBtnShadow);
  C->FrameRect({0, 0, W, H});
  C->Brush()->SetColor(gdi::clWindow);
  C->FrameRect({1, 1, W - 1, H - 1});
}

// Fills strips that no row covers: the markers and the gap under the last row. For a transparent
// item it copies from FPaintBuffer, so PaintMenu must have refreshed that buffer first.
void TbsSkinPopupWindow::DrawItemBackground(TCanvas* C, TRect R) {
  if (!PW || IsEmptyRect(R)) return;
  TbsDataSkinMenuItem* O = SkinMenuItemObject(SD);
  if (!O) return;
  if (DSMI && DSMI->InActiveTransparent && FPaintBuffer) {
    C->CopyRect(R, FPaintBuffer->Canvas(), R);
    return;
  }
  TBitmap* Pic = SkinPictureAt(SD, O->ActivePictureIndex);
  if (!Pic || IsEmptyRect(O->SkinRect)) return;
  TBitmap Img;
  ComposeHorzSkinImage(O->ItemLO, O->ItemRO, &Img, Pic, O->SkinRect, RectWidth(R), RectHeight(O->SkinRect),
                       O->InActiveStretchEffect);
  // The min keeps the source inside the picture: a marker 10 high takes the top 10 lines of a 20
  // high picture, unscaled.
  C->CopyRect(R, Img.Canvas(), {0, 0, RectWidth(R), std::min(RectHeight(R), Img.Height())});
}

// The marker rectangles serve both drawing and the hover test in TrackMouse, so a change here
// moves both.
TRect TbsSkinPopupWindow::TopMarkerRect() const {
  if (PW) return {NewItemsRect.Left, NewItemsRect.Top, NewItemsRect.Right, NewItemsRect.Top + kMarker};
  return {3, 3, Width() - 3, 13};
}

TRect TbsSkinPopupWindow::BottomMarkerRect() const {
  if (PW) return {NewItemsRect.Left, NewItemsRect.Bottom - kMarker, NewItemsRect.Right, NewItemsRect.Bottom};
  return {3, Height() - 10, Width() - 3, Height() - 3};
}

void TbsSkinPopupWindow::DrawScrollMarker(TCanvas* C, bool Top) {
  const TRect R = Top ? TopMarkerRect() : BottomMarkerRect();
  // ScrollCode is 1 while scrolling up, 2 while scrolling down and 0 at rest.
  const bool Running = ScrollCode == (Top ? 1 : 2);
  if (PW) {
    DrawItemBackground(C, R);
    DrawArrow(C, R, Running ? PW->ScrollMarkerActiveColor : PW->ScrollMarkerColor, Top ? 3 : 4);
  } else {
    DrawArrow(C, R, Running ? gdi::clBtnText : gdi::clBtnShadow, Top ? 3 : 4);
  }
}

void TbsSkinPopupWindow::PaintMenu(win::HDC DC) {
  TBitmap B;
  // Without scrolling, the skinned rows fill the items area exactly, so its background is
  // requested only when markers or a gap may show.
  DrawWindowBackground(&B, Scroll);
  if (PW && DSMI->InActiveTransparent) {
    FPaintBuffer = std::make_unique<TBitmap>();
    DrawWindowBackground(FPaintBuffer.get(), true);
  } else {
    FPaintBuffer.reset();
  }
  TCanvas* C = B.Canvas();
  for (int i = VisibleStartIndex; i < VisibleStartIndex + VisibleCount && i < RowCount(); ++i) Row(i)->Draw(C);
  if (Scroll) {
    DrawScrollMarker(C, true);
    DrawScrollMarker(C, false);
    const TRect Bottom = BottomMarkerRect();
    if (VisibleCount > 0) {
      const int LastBottom = Row(VisibleStartIndex + VisibleCount - 1)->ObjectRect.Bottom;
      // Only whole rows are laid out, so a gap can remain above the lower marker: rows of 22 in a
      // space of 180 end after 176 and leave 4 pixels.
      if (LastBottom < Bottom.Top) DrawItemBackground(C, {NewItemsRect.Left, LastBottom, NewItemsRect.Right, Bottom.Top});
    }
  }
  gdi::BitBlt(DC, 0, 0, Width(), Height(), C->Handle(), 0, 0, gdi::SRCCOPY);
}

void TbsSkinPopupWindow::Paint() { PaintMenu(Canvas()->Handle()); }

void TbsSkinPopupWindow::RedrawRow(TbsSkinMenuItem* R) {
  // Only marks the rectangle for a later Paint. A row out of view is skipped because its rectangle
  // is stale.
  if (!HandleAllocated() || !R->FVisible) return;
  const TRect Rc = R->ObjectRect;
  win::InvalidateRect(Handle(), &Rc, false);
}

// ------------------------------------------------------------------ scrolling
void TbsSkinPopupWindow::ScrollItemsUp(bool Wrap) {
  // Wrap is passed by the arrow keys, which go round at the ends; the scroll timer passes false
  // and stops there. ActiveItem is left alone, so the active row may move out of view.
  if (CanScrollUp())
    --VisibleStartIndex;
  else if (Wrap)
    VisibleStartIndex = LastPageStartIndex();
  else
    return;
  LayoutVisibleItems();
  Invalidate();
}

void TbsSkinPopupWindow::ScrollItemsDown(bool Wrap) {
  if (CanScrollDown())
    ++VisibleStartIndex;
  else if (Wrap)
    VisibleStartIndex = 0;
  else
    return;
  LayoutVisibleItems();
  Invalidate();
}

// Counts back from the last row. With 15 rows of 20 and an items area 200 high, 180 remain between
// the markers, 9 rows fit and the result is 6.
int TbsSkinPopupWindow::LastPageStartIndex() const {
  // The rows that fit between the markers as the layout places them, so the
  // last row is shown after an upward wrap.
  int Room = RectHeight(NewItemsRect) - 2 * kMarker, Fit = 0;
  for (int i = RowCount() - 1; i >= 0; --i) {
    Room -= Row(i)->RowHeight();
    if (Room < 0) break;
    ++Fit;
  }
  return RowCount() - Fit;
}

// Deeper levels are closed first, because the row they were opened from is about to move. The
// caller sets ScrollCode beforehand; the ticks take their direction from it.
void TbsSkinPopupWindow::StartScrolling() {
  ParentMenu->CloseMenuLevels(ParentMenu->WindowIndex(this) + 1);
  win::SetTimer(Handle(), 1, 100, nullptr);
}

void TbsSkinPopupWindow::StopScrolling() {
  ScrollCode = 0;
  Invalidate();
  if (HandleAllocated()) win::KillTimer(Handle(), 1);
}

// Moves one row per tick and stops itself at the end of the list. A tick with ScrollCode 0, as
// after PollMouse sees the pointer leave, does nothing.
void TbsSkinPopupWindow::ScrollTimerTick() {
  if (ScrollCode == 1) {
    if (CanScrollUp())
      ScrollItemsUp(false);
    else
      StopScrolling();
  } else if (ScrollCode == 2) {
    if (CanScrollDown())
      ScrollItemsDown(false);
    else
      StopScrolling();
  }
}

// ------------------------------------------------------------------ mouse
void TbsSkinPopupWindow::PollMouse() {
  win::POINT P;
  if (!win::GetCursorPos(&P)) return;
  const win::POINT S = P;
  // A menu held open by the pointer alone (its form lost the focus as the
  // pointer came in) closes once the pointer has gone to another program.
  if (ParentMenu && ParentMenu->HeldByPointer && !win::WindowFromPoint(S)) {
    ParentMenu->Hide();
    return;
  }
  win::ScreenToClient(Handle(), &P);
  // A resting pointer is ignored, so a row chosen with the keys stays active until the mouse
  // really moves.
  if (P.X == OMX && P.Y == OMY) return;
  // Levels can overlap and each one polls, so only the window directly under the pointer tracks
  // it.
  if (win::WindowFromPoint(S) == Handle()) {
    TrackMouse(P.X, P.Y);
  } else if (Scroll && ScrollCode != 0) {
    ScrollCode = 0;
    Invalidate();
  }
  OMX = P.X;
  OMY = P.Y;
}

void TbsSkinPopupWindow::TrackMouse(int X, int Y) {
  if (Scroll) {
    const TPoint P{X, Y};
    if (TopMarkerRect().Contains(P)) {
      // Testing for 0 starts the timer once; further moves over the marker leave it running
      // undisturbed.
      if (ScrollCode == 0 && CanScrollUp()) {
        ScrollCode = 1;
        Invalidate();
        StartScrolling();
      }
    } else if (BottomMarkerRect().Contains(P)) {
      if (ScrollCode == 0 && CanScrollDown()) {
        ScrollCode = 2;
        Invalidate();
        StartScrolling();
      }
    } else if (ScrollCode != 0) {
      StopScrolling();
    }
  }
  if (RowCount() == 0) return;
  // A point over no row leaves ActiveItem as it was. A separator can become the active index, but
  // it gets neither MouseEnter nor MouseLeave.
  OldActiveItem = ActiveItem;
  for (int i = 0; i < RowCount(); ++i)
    if (Row(i)->FVisible && Row(i)->ObjectRect.Contains({X, Y})) {
      ActiveItem = i;
      break;
    }
  if (OldActiveItem >= RowCount()) OldActiveItem = -1;
  if (ActiveItem >= RowCount()) ActiveItem = -1;
  if (ActiveItem == OldActiveItem) {
    // The pointer has reached the row that ShowItems or another caller preselected. The flag is
    // cleared so this happens once, and a row with a submenu is entered again, this time by mouse.
    if (ActiveItem != -1 && Row(ActiveItem)->WaitCommand) {
      TbsSkinMenuItem* R = Row(ActiveItem);
      R->WaitCommand = false;
      if (R->MenuItem->Count() > 0) R->MouseEnter(false);
    }
    return;
  }
  auto Live = Liveness();
  if (OldActiveItem != -1 && Row(OldActiveItem)->Selectable()) Row(OldActiveItem)->MouseLeave();
  if (!Live.Alive()) return;
  if (ActiveItem != -1 && Row(ActiveItem)->Selectable()) Row(ActiveItem)->MouseEnter(false);
}

void TbsSkinPopupWindow::ButtonUp(int X, int Y) {
  auto Live = Liveness();
  // The release may come before the next poll, so the point is tracked first to make ActiveItem
  // current. That can close the menu, hence the checks that follow.
  TrackMouse(X, Y);
  if (!Live.Alive() || !Visible() || ActiveItem == -1) return;
  // Since ActiveItem survives a move off the rows, a release on the frame or a marker must be told
  // apart from one on a row.
  bool Inside = false;
  for (auto& R : ItemList)
    if (R->FVisible && R->ObjectRect.Contains({X, Y})) Inside = true;
  if (Inside && Row(ActiveItem)->Kind() != TbsMenuRowKind::Separator) Row(ActiveItem)->MouseDown(X, Y);
}

void TbsSkinPopupWindow::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Live.Alive() && Button == forms::mbLeft) ButtonUp(X, Y);
}

// ------------------------------------------------------------------ effects
void TbsSkinPopupWindow::MorphTimerTick() {
  if (!PW) {
    MorphTimer->SetEnabled(false);
    return;
  }
  bool Changed = false;
  for (auto& R : ItemList) {
    if (R->EnableMorphing()) {
      if (R->CanMorphing()) {
        R->DoMorphing();
        Changed = true;
      }
    } else if (R->EnableAnimation()) {
      // An active row counts up to FrameCount + 1 and an inactive one back to 0. With 4 frames,
      // that is five ticks of 20 ms each way, and a reversal midway continues from the current
      // frame.
      if (R->Active && R->CurrentFrame <= R->MI->FrameCount) {
        ++R->CurrentFrame;
        RedrawRow(R.get());
        Changed = true;
      } else if (!R->Active && R->CurrentFrame > 0) {
        --R->CurrentFrame;
        RedrawRow(R.get());
        Changed = true;
      }
    }
  }
  // The timer stops when no row changed, so a later state change has to enable it again.
  if (!Changed) MorphTimer->SetEnabled(false);
}

// ------------------------------------------------------------------ keys
void TbsSkinPopupWindow::SetActiveRow(int Index, bool Kb) {
  const int Old = ActiveItem;
  if (Index == Old) return;
  // The index is set before the handlers run, so they already see the new row as active.
  // MouseEnter may end the menu, and the old row is left only if the window survived.
  ActiveItem = Index;
  auto Live = Liveness();
  Row(Index)->MouseEnter(Kb);
  if (Live.Alive() && Old >= 0 && Old < RowCount()) Row(Old)->MouseLeave();
}

void TbsSkinPopupWindow::SelectNextItem() {
  const int N = RowCount();
  if (N == 0) return;
  // The view is scrolled before the search when the active row is the last one shown. While a
  // marker is scrolling, the keys leave that to the timer.
  if (Scroll && ScrollCode == 0 && ActiveItem >= 0 && IsLastShown(ActiveItem)) ScrollItemsDown(true);
  int i = (ActiveItem < 0 || ActiveItem == N - 1) ? 0 : ActiveItem + 1;
  for (; i < N; ++i) {
    if (Row(i)->Selectable()) break;
    if (Scroll && ScrollCode == 0 && IsLastShown(i)) ScrollItemsDown(true);
  }
  if (i >= N) return;
  if (Scroll && (i < VisibleStartIndex || i >= VisibleStartIndex + VisibleCount)) {
    // keep the new row in view (a wrap to the start shows the first page)
    VisibleStartIndex = i < VisibleStartIndex ? i : std::max(0, i - VisibleCount + 1);
    LayoutVisibleItems();
    Invalidate();
  }
  SetActiveRow(i, true);
}

void TbsSkinPopupWindow::SelectPrevItem() {
  const int N = RowCount();
  if (N == 0) return;
  if (Scroll && ScrollCode == 0 && ActiveItem >= 0 && ActiveItem == VisibleStartIndex) ScrollItemsUp(true);
  int i = (ActiveItem <= 0) ? N - 1 : ActiveItem - 1;
  for (; i >= 0; --i) {
    if (Row(i)->Selectable()) break;
    if (Scroll && ScrollCode == 0 && i == VisibleStartIndex) ScrollItemsUp(true);
  }
  if (i < 0) return;
  if (Scroll && (i < VisibleStartIndex || i >= VisibleStartIndex + VisibleCount)) {
    // A row below the view, as after wrapping to the end, starts the last page at the latest; a
    // row above it becomes the first one shown.
    VisibleStartIndex = i >= VisibleStartIndex + VisibleCount ? std::min(LastPageStartIndex(), i) : i;
    LayoutVisibleItems();
    Invalidate();
  }
  SetActiveRow(i, true);
}

void TbsSkinPopupWindow::PopupKeyDown(int CharCode) {
  if (!Visible()) return;
  if (Enabled()) {
    // Accelerators are tried before the navigation keys, and the first matching row wins if
    // several share a letter.
    for (int i = 0; i < RowCount(); ++i) {
      if (!forms::IsAccel(char16_t(CharCode), Row(i)->MenuItem->Caption())) continue;
      TbsSkinMenuItem* R = Row(i);
      auto Live = Liveness();
      const int Old = ActiveItem;
      // Repeats what a mouse click does: enter the new row, leave the old one, then press. Each
      // call may destroy the window and R with it, so the guard is tested in between.
      R->MouseEnter(false);
      if (!Live.Alive()) return;
      ActiveItem = i;
      if (Old >= 0 && Old != i && Old < RowCount()) Row(Old)->MouseLeave();
      if (!Live.Alive()) return;
      R->MouseDown(0, 0);
      return;
    }
  }
  TbsSkinMenu* M = ParentMenu;
  const int Level = M->WindowIndex(this);
  switch (CharCode) {
    case win::VK_RETURN:
      if (ActiveItem >= 0) Row(ActiveItem)->MouseDown(0, 0);
      break;
    case win::VK_LEFT:
      // Left only steps back from a submenu; with a single level open it does nothing, whereas
      // Escape goes on to close that level.
      if (M->WindowCount() < 2) break;
      [[fallthrough]];
    case win::VK_ESCAPE:
      if (M->WindowCount() >= 2 && Level > 0) {
        TbsSkinPopupWindow* Above = M->Windows(Level - 1);
        if (Above->ActiveItem >= 0) {
          TbsSkinMenuItem* R = Above->Row(Above->ActiveItem);
          // The row above was held down for the submenu that is about to close, so it is released
          // and redrawn first.
          R->Down = false;
          R->RefreshRow();
        }
      }
      // Closes the innermost level; with one level open the argument is 0 and the whole menu goes.
      M->CloseMenuLevels(M->WindowCount() - 1);
      break;
    case win::VK_UP: SelectPrevItem(); break;
    case win::VK_RIGHT:
      // Right only opens submenus, so it can't trigger an ordinary command as Return does.
      if (ActiveItem >= 0 && Row(ActiveItem)->MenuItem->Count() > 0) Row(ActiveItem)->MouseDown(0, 0);
      break;
    case win::VK_DOWN: SelectNextItem(); break;
  }
}

}  // namespace skin
