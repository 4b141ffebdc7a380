/*
 * Runs the drop-down image grid from opening to the reported choice. PopupFromRect creates a
 * window whose Show lays out the cells, sizes and places the window, then takes the message filter
 * and the mouse capture. Mouse and keys both move MouseInItem; a choice stores the cell as item
 * index and calls Hide(true), while other ways of closing call Hide(false). Hide gives up filter
 * and capture and hands over to CloseImagesWindow, which releases the window and fires the events.
 * The cell rectangles live in the menu's items, so layout must come before sizing, painting and
 * hit tests.
 */
#include "skin/controls/bsSkinImagesMenu.h"

#include <chrono>
#include <thread>

#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"
#include "skin/controls/bsAppMessageFilters.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/images/bsLayerManager.h"
#include "skin/images/bsSkinRegions.h"

namespace skin {

using gdi::TCanvas;

namespace {

// TColor holds blue in the high byte and red in the low one: kPressed is red 0x85, green 0x93,
// blue 0xB5.
constexpr TColor kNavy = 0x800000, kPressed = 0xB59385, kHot = 0xD2BDB6;

// A left press has to get through to the window, which holds the capture and decides in Dispatch
// whether the click fell inside or outside.
bool IsImagesMenuCloseMessage(unsigned Msg) {
  if (Msg == win::WM_SYSKEYDOWN || Msg == win::WM_SYSCHAR) return true;
  return Msg != win::WM_LBUTTONDOWN && IsMenuCloseMessage(Msg);  // a left press is the window's own
}

}  // namespace

void TbsImagesMenuItem::Assign(const TbsImagesMenuItem& Source) {
  FImageIndex = Source.FImageIndex;
  FCaption = Source.FCaption;
  FButton = Source.FButton;
  FHint = Source.FHint;
}

// ------------------------------------------------------------------ component
TbsSkinImagesMenu::TbsSkinImagesMenu(TComponent* AOwner) : TComponent(AOwner) {
  FDefaultFont = MakeDefaultFont([] {});
}

// Clearing FPopupWindow first makes Hide release the window itself instead of calling
// CloseImagesWindow, so no event fires from a menu that is being destroyed.
TbsSkinImagesMenu::~TbsSkinImagesMenu() {
  if (FPopupWindow) {
    TbsSkinImagesMenuPopupWindow* W = FPopupWindow;
    FPopupWindow = nullptr;
    W->Hide(false);
  }
}

// Drops references to components that are being destroyed. This relies on the setters having
// called FreeNotification; assigning the public fields directly skips that registration.
void TbsSkinImagesMenu::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == SkinData) SkinData = nullptr;
  if (AComponent == SkinHint) SkinHint = nullptr;
}

void TbsSkinImagesMenu::SetImages(forms::TCustomImageList* Value) {
  FImages = Value;
  if (Value) Value->FreeNotification(this);
}

void TbsSkinImagesMenu::SetSkinData(TbsSkinData* Value) {
  SkinData = Value;
  if (Value) Value->FreeNotification(this);
}

void TbsSkinImagesMenu::SetSkinHint(TComponent* Value) {
  SkinHint = Value;
  if (Value) Value->FreeNotification(this);
}

void TbsSkinImagesMenu::SetColumnsCount(int Value) {
  if (Value >= 1 && Value <= 50) FColumnsCount = Value;
}

// The result points into the vector, so adding or removing items may invalidate it.
TbsImagesMenuItem* TbsSkinImagesMenu::GetSelectedItem() {
  if (FItemIndex < 0 || FItemIndex >= int(Items.size())) return nullptr;
  return &Items[std::size_t(FItemIndex)];
}

void TbsSkinImagesMenu::PopupFromRect(TRect R) {
  if (FPopupWindow) FPopupWindow->Hide(false);
  // The handler may fill Items, free the menu or open the grid itself. That is why the conditions,
  // including FPopupWindow, are tested after it and not before.
  const forms::TLiveness Live = Liveness();
  if (OnMenuPopup) OnMenuPopup(this);
  if (!Live.Alive()) return;
  // Without items there is no grid to lay out: nothing opens.
  if (!FImages || FImages->Count() == 0 || Items.empty() || FPopupWindow) return;
  // Remembered so that CloseImagesWindow can tell a changed choice from a repeated one.
  FOldItemIndex = FItemIndex;
  FPopupWindow = new TbsSkinImagesMenuPopupWindow(this);
  FPopupWindow->Show(R);
}

void TbsSkinImagesMenu::Hide() {
  if (FPopupWindow) FPopupWindow->Hide(false);
}

// The pointer is cleared before any handler runs, so PopupShown is already false and a handler may
// open the menu again. Each handler may also free the menu, hence the check after each one. Opened
// with index 2, choosing cell 2 fires OnItemClick alone; choosing cell 5 fires OnChange after it.
void TbsSkinImagesMenu::CloseImagesWindow(bool AProcessEvents) {
  if (FPopupWindow) {
    FPopupWindow->Release();
    FPopupWindow = nullptr;
  }
  const forms::TLiveness Live = Liveness();
  if (FOnInternalMenuClose) FOnInternalMenuClose(this);
  if (!Live.Alive()) return;
  if (OnMenuClose) OnMenuClose(this);
  if (!Live.Alive() || !AProcessEvents || FItemIndex == -1) return;
  // The event is copied before the call, because the handler may change Items and so destroy the
  // stored one while it runs.
  if (TbsImagesMenuItem* I = GetSelectedItem())
    if (TNotifyEvent E = I->FOnClick) E(this);
  if (!Live.Alive()) return;
  if (OnItemClick) OnItemClick(this);
  if (!Live.Alive()) return;
  if (FItemIndex != FOldItemIndex) {
    if (FOnInternalChange) FOnInternalChange(this);
    if (!Live.Alive()) return;
    if (OnChange) OnChange(this);
  }
}

// ------------------------------------------------------------------ window
TbsSkinImagesMenuPopupWindow::TbsSkinImagesMenuPopupWindow(TbsSkinImagesMenu* AOwner)
    : TCustomControl(AOwner), ImagesMenu(AOwner) {
  SetVisible(false);
}

TbsSkinImagesMenuPopupWindow::~TbsSkinImagesMenuPopupWindow() {
  // The filter's lambda holds this window's address, so it must not outlive a window destroyed
  // without Hide.
  if (FHooked) RemoveAppMessageFilter(this);
}

void TbsSkinImagesMenuPopupWindow::CreateParams(forms::TCreateParams& P) {
  TCustomControl::CreateParams(P);
  MenuPopupWindowParams(P);
}

// SkinHint may be any component; the result is null when none is set or when it does not implement
// the hint interface.
TbsImagesMenuHint* TbsSkinImagesMenuPopupWindow::Hint() const {
  return dynamic_cast<TbsImagesMenuHint*>(ImagesMenu->SkinHint);
}

void TbsSkinImagesMenuPopupWindow::HideCellHint() {
  if (TbsImagesMenuHint* H = Hint(); H && ImagesMenu->ShowHints) H->HideHint();
}

// Gives each item its rectangle, with 5 pixels around the image. With 16 by 16 images and 4
// columns a cell is 26 wide and RowWidth is 104. Starting at 5, cells begin at 5, 31, 57 and 83;
// the next would start at 109 and end beyond the row, so x returns to 5 and y grows by 27, which
// leaves one pixel between rows.
void TbsSkinImagesMenuPopupWindow::LayoutCells() {
  TbsSkinImagesMenu* M = ImagesMenu;
  forms::TCustomImageList* L = M->FImages;
  const int cw = L->Width() + 10, ch = L->Height() + 10;
  RowWidth = M->ColumnsCount() * cw;
  int x0 = 5, y = 5;
  if (FSkinSupport) {
    x0 = M->SkinData->PopupWindow->ItemsRect.Left;
    y = M->SkinData->PopupWindow->ItemsRect.Top;
  }
  auto* Label = NamedSkinControl<TbsDataSkinLabelControl>(M->SkinData, {u"label"});
  int x = x0;
  for (TbsImagesMenuItem& I : M->Items) {
    if (I.FHeader || I.FButton) {
      // A full-width row cannot share a line with cells, so a partly filled line is finished
      // first. When x is back at x0 the line is already complete, and moving down again would
      // leave a blank row.
      if (x != x0) y += ch + 1;
      const int h = I.FHeader && Label ? RectHeight(Label->SkinRect) : ch;
      I.ItemRect = {x0, y, x0 + RowWidth, y + h};
      y += h + 1;
      x = x0;
    } else {
      I.ItemRect = {x, y, x + cw, y + ch};
      x += cw;
      if (x + cw > x0 + RowWidth) {
        x = x0;
        y += ch + 1;
      }
    }
  }
}

// Needs LayoutCells to have run and at least one item. Rows only go downwards, so the last item's
// bottom ends the grid: two rows of 26 pixel cells from 5 end at 58, h is 53 and the plain window
// is 63 high.
void TbsSkinImagesMenuPopupWindow::SizeImagesWindow() {
  TbsSkinImagesMenu* M = ImagesMenu;
  const TRect First = M->Items.front().ItemRect;
  const int h = M->Items.back().ItemRect.Bottom - First.Top;
  int W = RowWidth + 10, H = h + 10;
  if (FSkinSupport) {
    TbsDataSkinPopupWindow* PW = M->SkinData->PopupWindow.get();
    const int pw = WindowPicture->Width(), ph = WindowPicture->Height();
    // The skin's border keeps its size and only the items area changes. A picture 100 wide with an
    // items area of 80 and a row of 104 gives W = 124, so the right-hand points move by 24; the
    // bottom ones move likewise by H - ph.
    W = pw + RowWidth - RectWidth(PW->ItemsRect);
    H = ph + h - RectHeight(PW->ItemsRect);
    NewLTPoint = PW->LTPoint;
    NewRTPoint = {PW->RTPoint.X + W - pw, PW->RTPoint.Y};
    NewLBPoint = {PW->LBPoint.X, PW->LBPoint.Y + H - ph};
    NewRBPoint = {PW->RBPoint.X + W - pw, PW->RBPoint.Y + H - ph};
    NewItemsRect = {PW->ItemsRect.Left, PW->ItemsRect.Top, PW->ItemsRect.Right + W - pw, PW->ItemsRect.Bottom + H - ph};
  }
  SetBounds(Left(), Top(), W, H);
  // The window region below can only be set on an existing handle.
  HandleNeeded();
  if (FSkinSupport && MaskPicture) {
    TbsDataSkinPopupWindow* PW = M->SkinData->PopupWindow.get();
    gdi::HRGN Rgn = nullptr;
    CreateSkinMaskRegion(Rgn, PW->LTPoint, PW->RTPoint, PW->LBPoint, PW->RBPoint, PW->ItemsRect, NewLTPoint,
                         NewRTPoint, NewLBPoint, NewRBPoint, NewItemsRect, MaskPicture, W, H);
    // From here on the system owns the region, so it is not deleted in this method.
    win::SetWindowRgn(Handle(), Rgn, true);
  }
}

// Chooses the monitor from the active form, else the visible main form, else the owning control;
// with none of these the general screen work area stands. Width and Height must already be final.
void TbsSkinImagesMenuPopupWindow::PlaceImagesWindow(TRect R, int& X, int& Y) {
  win::HWND Ref = nullptr;
  if (forms::Screen && forms::Screen->ActiveCustomForm() && forms::Screen->ActiveCustomForm()->HandleAllocated())
    Ref = forms::Screen->ActiveCustomForm()->Handle();
  else if (forms::Application && forms::Application->MainForm() && forms::Application->MainForm()->Visible())
    Ref = forms::Application->MainForm()->Handle();
  else if (auto* C = dynamic_cast<forms::TWinControl*>(ImagesMenu->Owner()); C && C->HandleAllocated())
    Ref = C->Handle();
  TRect A;
  GetScreenWorkArea(true, A);
  if (Ref) GetMonitorWorkArea(Ref, true, A);
  X = R.Left;
  Y = R.Bottom;
  // Opens above the rectangle when there is no room below: with a work area ending at 1040, a
  // rectangle from 1000 to 1020 and a height of 63, Y becomes 937. The left and top limits come
  // last, so an oversized window keeps its top left corner in view.
  if (Y + Height() > A.Bottom) Y = R.Top - Height();
  if (X + Width() > A.Right) X = A.Right - Width();
  if (X < A.Left) X = A.Left;
  if (Y < A.Top) Y = A.Top;
}

// The order matters: the skin decides the layout, the layout the size, and the size the position.
// Filter and capture come at the end, so leaving early during the fade has neither to undo.
void TbsSkinImagesMenuPopupWindow::Show(TRect PopupRect) {
  TbsSkinImagesMenu* M = ImagesMenu;
  TbsSkinData* SD = M->SkinData;
  FSkinSupport = false;
  if (SD && !SD->Empty && SD->PopupWindow->WindowPictureIndex != -1) {
    WindowPicture = SkinPictureAt(SD, SD->PopupWindow->WindowPictureIndex);
    MaskPicture = SkinPictureAt(SD, SD->PopupWindow->MaskPictureIndex);
    FSkinSupport = WindowPicture != nullptr;  // a missing picture gives the plain look
  }
  LayoutCells();
  SizeImagesWindow();
  int X, Y;
  PlaceImagesWindow(PopupRect, X, Y);
  SetBounds(X, Y, Width(), Height());
  const bool Layered = IsLayeringSupported() && M->AlphaBlend;
  if (Layered) {
    // The layered style has to be in place before an alpha value can be applied. An animated
    // window starts at 0 so that it does not flash up opaque.
    win::SetWindowLongW(Handle(), win::GWL_EXSTYLE, win::GetWindowLongW(Handle(), win::GWL_EXSTYLE) | win::WS_EX_LAYERED);
    SetWindowAlphaValue(Handle(), M->AlphaBlendAnimation ? 0 : M->AlphaBlendValue);
  }
  // Shown without activation, the window leaves the keyboard focus where it was; its keys
  // therefore come through the message filter.
  win::SetWindowPos(Handle(), win::HWND_TOPMOST, X, Y, 0, 0, win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOSIZE);
  SetVisible(true);
  Invalidate();
  if (Layered && M->AlphaBlendAnimation) {
    auto Live = Liveness();
    // Pending messages may close or even free the window, so both are checked before the fade goes
    // on.
    if (forms::Application) forms::Application->ProcessMessages();
    if (!Live.Alive() || FClosing) return;
    // Blocks the thread while fading: a value of 200 takes 20 steps of at least 6 ms each.
    // Counting in int and capping avoids wrapping the 8-bit alpha, as 250 + 10 becomes 255 for a
    // full value of 255.
    for (int Alpha = 0; Alpha < M->AlphaBlendValue;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(6));
      Alpha = std::min(Alpha + 10, int(M->AlphaBlendValue));
      SetWindowAlphaValue(Handle(), std::uint8_t(Alpha));
      win::UpdateWindow(Handle());
    }
  }
  AddAppMessageFilter(this, [this](win::MSG& Msg) { return AppMessage(Msg); });
  FHooked = true;
  win::SetCapture(Handle());
}

// FClosing lets the body run once, even if a handler calls Hide again. Filter and capture are gone
// before any menu event fires, so a handler that opens a dialog finds mouse and keyboard free.
// Both branches end in Release, which defers the actual freeing.
void TbsSkinImagesMenuPopupWindow::Hide(bool AProcessEvents) {
  if (FClosing) return;
  FClosing = true;
  HideCellHint();
  if (HandleAllocated())
    win::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                      win::SWP_HIDEWINDOW | win::SWP_NOACTIVATE | win::SWP_NOZORDER | win::SWP_NOMOVE |
                          win::SWP_NOSIZE);
  SetVisible(false);
  if (FHooked) {
    RemoveAppMessageFilter(this);
    FHooked = false;
  }
  // A capture that another window has taken meanwhile is left alone.
  if (HandleAllocated() && win::GetCapture() == Handle()) win::ReleaseCapture();
  if (ImagesMenu->FPopupWindow == this)
    ImagesMenu->CloseImagesWindow(AProcessEvents);
  else
    Release();
}

// ------------------------------------------------------------------ painting
void TbsSkinImagesMenuPopupWindow::Paint() {
  TbsSkinData* SD = ImagesMenu->SkinData;
  // The skin may have been emptied or removed since Show, so it is checked again. Once lost, the
  // plain look stays until the window closes.
  FSkinSupport = FSkinSupport && SD && !SD->Empty && WindowPicture;
  const int W = Width(), H = Height();
  // Everything is composed in a bitmap and copied in one go, which avoids flicker.
  TBitmap B(W, H);
  TCanvas* C = B.Canvas();
  if (FSkinSupport) {
    TbsDataSkinPopupWindow* PW = SD->PopupWindow.get();
    ComposeSkinImage2(PW->LTPoint, PW->RTPoint, PW->LBPoint, PW->RBPoint, PW->ItemsRect, NewLTPoint, NewRTPoint,
                      NewLBPoint, NewRBPoint, NewItemsRect, &B, WindowPicture,
                      {0, 0, WindowPicture->Width(), WindowPicture->Height()}, W, H, true, PW->LeftStretch,
                      PW->TopStretch, PW->RightStretch, PW->BottomStretch, PW->StretchEffect, PW->StretchType);
  } else {
    C->Pen()->SetColor(gdi::clBtnShadow);
    C->Brush()->SetStyle(gdi::bsSolid);
    C->Brush()->SetColor(gdi::clWindow);
    C->Rectangle(0, 0, W, H);
  }
  DrawCells(C);
  gdi::BitBlt(Canvas()->Handle(), 0, 0, W, H, C->Handle(), 0, 0, gdi::SRCCOPY);
}

void TbsSkinImagesMenuPopupWindow::DrawCells(TCanvas* C) {
  TbsSkinImagesMenu* M = ImagesMenu;
  const int Selected = M->ShowSelectedItem ? M->ItemIndex() : -1;
  forms::TCustomImageList* L = M->FImages;
  for (int i = 0; i < int(M->Items.size()); ++i) {
    const TbsImagesMenuItem& I = M->Items[std::size_t(i)];
    if (I.FHeader) {
      DrawHeaderCell(C, I.ItemRect, I.FCaption);
      continue;
    }
    // The selected look wins over the hot one, except while a cell is pressed: then only the cell
    // under the mouse is framed, as pressed.
    const bool IsSelected = i == Selected && !FItemDown;
    const bool IsHot = i == MouseInItem;
    if (IsSelected)
      DrawCellFrame(C, I.ItemRect, true);
    else if (IsHot)
      DrawCellFrame(C, I.ItemRect, FItemDown);
    int Offset = 0;
    // The image list may have gone away while the grid is open, and an item may have no image
    // (-1); in both cases the caption starts at the cell's left edge.
    if (L && I.FImageIndex >= 0 && I.FImageIndex < L->Count()) {
      L->Draw(C, I.ItemRect.Left + 5, I.ItemRect.Top + 5, I.FImageIndex, true);
      Offset = L->Width() + 5;
    }
    if (I.FButton && !I.FCaption.empty()) {
      TRect T = I.ItemRect;
      T.Left += Offset;
      DrawCellText(C, I.FCaption, T, IsSelected || (IsHot && FItemDown), IsHot && !FItemDown && !IsSelected);
    }
  }
}

void TbsSkinImagesMenuPopupWindow::DrawCellFrame(TCanvas* C, TRect R, bool Pressed) {
  TbsSkinData* SD = ImagesMenu->SkinData;
  auto* BC = FSkinSupport ? NamedSkinControl<TbsDataSkinButtonControl>(SD, {u"menuitembutton", u"resizebutton"}) : nullptr;
  TBitmap* Pic = BC ? SkinPictureAt(SD, BC->PictureIndex) : nullptr;
  if (Pic) {
    // A pressed cell without a picture of its own uses the active one, and an empty active
    // rectangle falls back to the normal one. Without any picture the flat colours below are used.
    TRect Src = Pressed && !IsEmptyRect(BC->DownSkinRect) ? BC->DownSkinRect : BC->ActiveSkinRect;
    if (IsEmptyRect(Src)) Src = BC->SkinRect;
    DrawButtonDescriptionImage(C, BC, Pic, Src, R);
    return;
  }
  C->Brush()->SetStyle(gdi::bsSolid);
  C->Brush()->SetColor(Pressed ? kPressed : kHot);
  C->FillRect(R);
  C->Brush()->SetColor(kNavy);
  C->FrameRect(R);
}

void TbsSkinImagesMenuPopupWindow::DrawCellText(TCanvas* C, const String& Text, TRect R, bool Pressed, bool Hot) {
  TbsSkinImagesMenu* M = ImagesMenu;
  TbsSkinData* SD = M->SkinData;
  auto* BC = FSkinSupport ? NamedSkinControl<TbsDataSkinButtonControl>(SD, {u"menuitembutton", u"resizebutton"}) : nullptr;
  TbsDataSkinMenuItem* MI = FSkinSupport ? SkinMenuItemObject(SD) : nullptr;
  if (BC && MI) {
    if (M->UseSkinFont)
      ApplyDescriptionFont(C->Font(), BC->FontName, BC->FontHeight, BC->FontStyle);
    else
      C->Font()->Assign(M->DefaultFont());
    C->Font()->SetColor(Pressed ? BC->DownFontColor : Hot ? BC->ActiveFontColor : MI->FontColor);
  } else {
    C->Font()->Assign(M->DefaultFont());
    C->Font()->SetColor(gdi::clWindowText);
  }
  C->Brush()->SetStyle(gdi::bsClear);
  TRect M1{0, 0, 0, 0};
  // This call only measures the text. A caption that fits is centred; a wider one stays
  // left-aligned, so its beginning remains readable.
  DrawWideText(C, Text, M1, gdi::DT_CALCRECT | gdi::DT_SINGLELINE);
  unsigned Flags = gdi::DT_SINGLELINE | gdi::DT_VCENTER;
  if (RectWidth(M1) <= RectWidth(R)) Flags |= gdi::DT_CENTER;
  DrawWideText(C, Text, R, Flags);
}

void TbsSkinImagesMenuPopupWindow::DrawHeaderCell(TCanvas* C, TRect R, const String& Caption) {
  TbsSkinData* SD = ImagesMenu->SkinData;
  auto* L = NamedSkinControl<TbsDataSkinLabelControl>(SD, {u"label"});
  C->Brush()->SetStyle(gdi::bsClear);
  // When no strip comes back, the title is drawn as plain centred text.
  if (auto Img = SkinLabelStrip(SD, L, RectWidth(R), Caption))
    C->Draw(R.Left, R.Top, Img.get());
  else
    DrawWideText(C, Caption, R, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_CENTER);
}

// ------------------------------------------------------------------ mouse
int TbsSkinImagesMenuPopupWindow::CellAtPos(TPoint P) const {
  const auto& Items = ImagesMenu->Items;
  for (int i = 0; i < int(Items.size()); ++i) {
    const TRect& R = Items[std::size_t(i)].ItemRect;
    // Neighbouring cells share an edge coordinate; where both accept a point, the lower index
    // wins.
    if (!Items[std::size_t(i)].FHeader && PointInRectInclusive(R, P)) return i;
  }
  return -1;
}

void TbsSkinImagesMenuPopupWindow::TrackCellHover(TPoint P) {
  MouseInItem = CellAtPos(P);
  TbsImagesMenuHint* H = Hint();
  if (H && MouseInItem == -1) H->HideHint();
  if (MouseInItem == OldMouseInItem) return;
  // Moves within the same cell stop above, so the repaint and the hint happen once per cell
  // entered.
  OldMouseInItem = MouseInItem;
  Invalidate();
  if (ImagesMenu->ShowHints && MouseInItem != -1 && H) {
    // The old hint goes first, because the new cell may have no hint text to replace it.
    H->HideHint();
    const String& Text = ImagesMenu->Items[std::size_t(MouseInItem)].FHint;
    if (!Text.empty()) H->ActivateHint2(Text);
  }
}

void TbsSkinImagesMenuPopupWindow::MouseMove(forms::TShiftState Shift, int X, int Y) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TCustomControl::MouseMove(Shift, X, Y);
  if (!Here.Alive()) return;
  TrackCellHover({X, Y});
}

void TbsSkinImagesMenuPopupWindow::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (!Here.Alive()) return;
  HideCellHint();
  // MouseUp chooses only after a press seen here, so the release of the click that opened the menu
  // picks nothing.
  FDown = true;
  FItemDown = CellAtPos({X, Y}) != -1;
  Invalidate();
}

void TbsSkinImagesMenuPopupWindow::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  auto Live = Liveness();
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (!Live.Alive() || FClosing) return;
  // The cell under the release counts, even if the press was on another one. The index is stored
  // before Hide, because CloseImagesWindow reads it for the events.
  const int Cell = CellAtPos({X, Y});
  if (FDown && Cell != -1) {
    ImagesMenu->SetItemIndex(Cell);
    Hide(true);
    return;
  }
  // The framework lets go of the capture on release: take it again.
  if (win::GetCapture() == Handle()) win::ReleaseCapture();
  win::SetCapture(Handle());
}

void TbsSkinImagesMenuPopupWindow::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // Clicking must not move the activation to the popup.
    case win::WM_MOUSEACTIVATE: M.Result = win::MA_NOACTIVATE; return;
    // Paint covers the whole window, so erasing first would only cause flicker.
    case win::WM_ERASEBKGND: M.Result = 1; return;
    case forms::CM_MOUSEENTER: return;
    case forms::CM_VISIBLECHANGED: return;  // shown and hidden without activation
    case forms::CM_MOUSELEAVE:
      HideCellHint();
      // Resetting both values makes a return to the same cell count as a change, so it is
      // highlighted again.
      MouseInItem = OldMouseInItem = -1;
      Invalidate();
      return;
  }
  auto Live = Liveness();
  TCustomControl::Dispatch(M);
  if (!Live.Alive() || FClosing) return;
  if (M.Msg == win::WM_LBUTTONDOWN || M.Msg == win::WM_LBUTTONDBLCLK) {
    // The capture sends clicks from elsewhere to this window too, so the window really under the
    // cursor is looked up. The inherited handling ran first and may have closed or freed this one,
    // hence the check above.
    win::POINT P;
    win::GetCursorPos(&P);
    if (win::WindowFromPoint(P) != Handle()) Hide(false);  // a click outside
  }
}

// ------------------------------------------------------------------ keys
bool TbsSkinImagesMenuPopupWindow::AppMessage(win::MSG& Msg) {
  if (FClosing) return false;
  if (Msg.message == win::WM_KEYDOWN) {
    const int Key = int(Msg.wParam);
    // Clearing the message and returning true keeps the key from the focused control, including
    // keys the grid has no use for.
    Msg.message = 0;
    ImagesMenuKeyDown(Key);
    return true;
  }
  // The closing message itself is not swallowed; it goes on to its target.
  if (IsImagesMenuCloseMessage(Msg.message)) Hide(false);
  return false;
}

// Keys move the same index as the mouse, so there is one highlight and Enter takes it, whichever
// way it got there.
void TbsSkinImagesMenuPopupWindow::Select(int Index) {
  if (Index == MouseInItem) return;
  MouseInItem = Index;
  Invalidate();
}

void TbsSkinImagesMenuPopupWindow::ImagesMenuKeyDown(int Key) {
  switch (Key) {
    case win::VK_RETURN:
    case win::VK_SPACE:
      // With nothing highlighted the old index stays, and Hide(true) reports it again: with index
      // 3, OnItemClick fires for item 3 without OnChange. At -1 no item event fires.
      if (MouseInItem != -1) ImagesMenu->SetItemIndex(MouseInItem);
      Hide(true);
      break;
    case win::VK_ESCAPE: Hide(false); break;
    case win::VK_LEFT: SelectCellLeft(); break;
    case win::VK_UP: SelectCellUp(); break;
    case win::VK_RIGHT: SelectCellRight(); break;
    case win::VK_DOWN: SelectCellDown(); break;
  }
}

void TbsSkinImagesMenuPopupWindow::SelectCellLeft() {
  const auto& It = ImagesMenu->Items;
  const int N = int(It.size());
  const int Last = N - 1;
  // Wraps to the last item from the start of the list; index 1 counts as the start when item 0 is
  // a header, since a header cannot be chosen.
  if (MouseInItem == -1 || MouseInItem == 0 || (MouseInItem == 1 && It[0].FHeader && N >= 2)) {
    Select(Last);
    return;
  }
  for (int i = MouseInItem - 1; i >= 0; --i)
    if (!It[std::size_t(i)].FHeader) {
      Select(i);
      return;
    }
}

void TbsSkinImagesMenuPopupWindow::SelectCellRight() {
  const auto& It = ImagesMenu->Items;
  const int N = int(It.size());
  if (MouseInItem == -1 || MouseInItem == N - 1) {
    // Wraps to the first item that can be chosen, which is index 1 when a header leads the list.
    Select(It[0].FHeader && N > 1 ? 1 : 0);
    return;
  }
  for (int i = MouseInItem + 1; i < N; ++i)
    if (!It[std::size_t(i)].FHeader) {
      Select(i);
      return;
    }
}

void TbsSkinImagesMenuPopupWindow::SelectCellUp() {
  const auto& It = ImagesMenu->Items;
  if (MouseInItem == -1) {
    Select(int(It.size()) - 1);
    return;
  }
  const TRect Cur = It[std::size_t(MouseInItem)].ItemRect;
  // Walks back to the nearest higher item that is a full-width button or starts at the same left
  // edge. In a grid of 4 columns, going up from cell 6 skips 5 and 4 (same row) and 3 (other
  // column) and stops at 2. In the top row nothing matches and the highlight stays.
  for (int i = MouseInItem - 1; i >= 0; --i) {
    const TbsImagesMenuItem& I = It[std::size_t(i)];
    if (I.FHeader) continue;
    if (I.ItemRect.Top < Cur.Top && (I.FButton || I.ItemRect.Left == Cur.Left)) {
      Select(i);
      return;
    }
  }
}

void TbsSkinImagesMenuPopupWindow::SelectCellDown() {
  const auto& It = ImagesMenu->Items;
  const int N = int(It.size());
  if (MouseInItem == -1) {
    Select(It[0].FHeader && N > 1 ? 1 : 0);
    return;
  }
  const TRect Cur = It[std::size_t(MouseInItem)].ItemRect;
  // The mirror of SelectCellUp, also without wrapping. With 6 cells in 4 columns, going down from
  // cell 3 finds 4 and 5 in other columns, so the highlight stays on 3.
  for (int i = MouseInItem + 1; i < N; ++i) {
    const TbsImagesMenuItem& I = It[std::size_t(i)];
    if (I.FHeader) continue;
    if (I.ItemRect.Top > Cur.Top && (I.FButton || I.ItemRect.Left == Cur.Left)) {
      Select(i);
      return;
    }
  }
}

}  // namespace skin
