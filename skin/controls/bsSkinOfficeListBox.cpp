/*
 * A scrolling list of items with titles, captions, images and header rows, plus a popup variant
 * that shows without taking activation and can fade in. Item changes go through the collection's
 * Update to the list, which repaints and recomputes its scroll range. CalcItemRects is the base of
 * everything positional: it gives each item its rectangle for the current FScrollOffset, and
 * painting, hit testing, scrolling and paging rely on the result. SetItemActive only moves the
 * highlight, while SetItemIndex also fires the click events. The scroll bar exists only while the
 * rows do not fit.
 */
#include "skin/controls/bsSkinOfficeListBox.h"

#include <algorithm>

#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/Exceptions.h"
#include "skin/controls/bsSkinMenuIntf.h"
#include "skin/data/bsResourceStrData.h"
#include "skin/images/bsLayerManager.h"

namespace skin {

using gdi::TCanvas;

namespace {

// Identifies the fade timer in WM_TIMER, so that other timers of the window still reach the
// inherited handling.
constexpr unsigned kFadeTimer = 2;

void Fill(TCanvas* C, TRect R, TColor Colour) {
  // Other drawing here leaves the brush clear, so the solid style must be set again before
  // filling.
  C->Brush()->SetStyle(gdi::bsSolid);
  C->Brush()->SetColor(Colour);
  C->FillRect(R);
}

// The skin's resource strings decide the character set when present; otherwise the default font
// does.
void OfficeCharset(gdi::TFont* F, TbsSkinData* SD, gdi::TFont* DefaultFont) {
  if (SD && SD->ResourceStrData())
    F->SetCharset(gdi::BYTE(SD->ResourceStrData()->CharSet));
  else if (DefaultFont)
    F->SetCharset(DefaultFont->Charset());
}

// Clips the canvas to R for the lifetime of the guard.
class TClip {
 public:
  // Intersecting with the present clip lets guards nest: a row's guard cannot reach outside the
  // list's. RestoreDC brings back the clip that was in force before.
  TClip(TCanvas* C, TRect R) : dc_(C->Handle()) {
    saved_ = gdi::SaveDC(dc_);
    gdi::IntersectClipRect(dc_, R.Left, R.Top, R.Right, R.Bottom);
  }
  ~TClip() { gdi::RestoreDC(dc_, saved_); }

 private:
  gdi::HDC dc_;
  int saved_;
};

}  // namespace

// ------------------------------------------------------------------ items
TbsSkinOfficeItem::TbsSkinOfficeItem(TbsSkinOfficeItems* Collection) : FCollection(Collection) {}

// Found by searching the collection, so it follows insertions and deletions; -1 for an item
// without a collection.
int TbsSkinOfficeItem::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

// Copies the displayed properties only. OnClick and the Active flag keep their values in the
// target.
void TbsSkinOfficeItem::Assign(const TbsSkinOfficeItem* Source) {
  if (!Source) return;
  FImageIndex = Source->FImageIndex;
  FCaption = Source->FCaption;
  FTitle = Source->FTitle;
  FEnabled = Source->FEnabled;
  FHeader = Source->FHeader;
  Changed();
}

void TbsSkinOfficeItem::Changed() {
  if (FCollection) FCollection->Update(this);
}

void TbsSkinOfficeItem::SetImageIndex(int Value) {
  FImageIndex = Value;
  Changed();
}
void TbsSkinOfficeItem::SetTitle(const String& Value) {
  FTitle = Value;
  Changed();
}
void TbsSkinOfficeItem::SetCaption(const String& Value) {
  FCaption = Value;
  Changed();
}
void TbsSkinOfficeItem::SetEnabled(bool Value) {
  FEnabled = Value;
  Changed();
}
void TbsSkinOfficeItem::SetHeader(bool Value) {
  FHeader = Value;
  Changed();
}

TbsSkinOfficeItem* TbsSkinOfficeItems::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw rtl::EListError(u"List index out of bounds");
  return FItems[std::size_t(Index)].get();
}

int TbsSkinOfficeItems::IndexOf(const TbsSkinOfficeItem* Item) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[std::size_t(i)].get() == Item) return i;
  return -1;
}

// The item passed in is not used, as any change refreshes the whole list. Inside a batch nothing
// happens; EndUpdate makes up for it once.
void TbsSkinOfficeItems::Update(TbsSkinOfficeItem*) {
  if (FUpdateCount > 0 || !OfficeListBox) return;
  OfficeListBox->Invalidate();
  OfficeListBox->UpdateScrollInfo();
}

void TbsSkinOfficeItems::EndUpdate() {
  // Only the outermost EndUpdate refreshes, and a call without a matching start is ignored.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Update(nullptr);
}

TbsSkinOfficeItem* TbsSkinOfficeItems::Add() { return Insert(Count()); }

// The position is clamped, so -1 inserts at the front and a too large index appends. The returned
// item stays owned by the collection.
TbsSkinOfficeItem* TbsSkinOfficeItems::Insert(int Index) {
  Index = std::clamp(Index, 0, Count());
  auto Item = std::make_unique<TbsSkinOfficeItem>(this);
  TbsSkinOfficeItem* Raw = Item.get();
  FItems.insert(FItems.begin() + Index, std::move(Item));
  // An index chosen before the items were added takes effect here, once an item arrives at that
  // position.
  Raw->Active = OfficeListBox && Index == OfficeListBox->ItemIndex();
  Update(Raw);
  // Repaints even inside a batch, where Update returns early.
  if (OfficeListBox) OfficeListBox->Invalidate();
  return Raw;
}

void TbsSkinOfficeItems::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw rtl::EListError(u"List index out of bounds");
  FItems.erase(FItems.begin() + Index);
  Update(nullptr);
  if (OfficeListBox) OfficeListBox->Invalidate();
}

void TbsSkinOfficeItems::Clear() {
  FItems.clear();
  Update(nullptr);
  if (OfficeListBox) OfficeListBox->Invalidate();
}

void TbsSkinOfficeItems::Assign(const TbsSkinOfficeItems* Source) {
  // Assigning the collection to itself must stop here, because clearing it would destroy the
  // source.
  if (!Source || Source == this) return;
  BeginUpdate();
  FItems.clear();
  for (int i = 0; i < Source->Count(); ++i) {
    auto Item = std::make_unique<TbsSkinOfficeItem>(this);
    Item->Assign(Source->Items(i));
    // The highlight follows the list's own index, not the flag of the source item.
    Item->Active = OfficeListBox && i == OfficeListBox->ItemIndex();
    FItems.push_back(std::move(Item));
  }
  EndUpdate();
}

// ------------------------------------------------------------------ list
TbsSkinOfficeListBox::TbsSkinOfficeListBox(TComponent* AOwner) : TbsSkinCustomControl(AOwner) {
  SetControlStyle(ControlStyle() + forms::TControlStyle{forms::csAcceptsControls, forms::csReplicatable});
  // The items must exist before the size is set, since the resize handling walks them.
  FItems = std::make_unique<TbsSkinOfficeItems>(this);
  SetBounds(Left(), Top(), 150, 150);
  SetTabStop(true);
  FSkinDataName = u"listbox";
}

TbsSkinOfficeListBox::~TbsSkinOfficeListBox() {
  // Cut first, so that the collection no longer calls into a list that is being destroyed.
  FItems->OfficeListBox = nullptr;
  if (ScrollBar) {
    TbsSkinScrollBar* B = ScrollBar;
    // The field is cleared before Free, so code that runs during the destruction finds no scroll
    // bar.
    ScrollBar = nullptr;
    B->Free();
  }
}

void TbsSkinOfficeListBox::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  TbsSkinCustomControl::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FImages) FImages = nullptr;
  if (AComponent == ScrollBar) ScrollBar = nullptr;
}

void TbsSkinOfficeListBox::SetItems(const TbsSkinOfficeItems* Value) {
  FItems->Assign(Value);
  Invalidate();
  UpdateScrollInfo();
}

void TbsSkinOfficeListBox::SetImages(forms::TCustomImageList* Value) {
  FImages = Value;
  if (Value) Value->FreeNotification(this);
}

void TbsSkinOfficeListBox::SetShowItemTitles(bool Value) {
  if (FShowItemTitles == Value) return;
  FShowItemTitles = Value;
  Invalidate();
}

void TbsSkinOfficeListBox::SetItemHeight(int Value) {
  if (FItemHeight == Value || Value <= 0) return;
  FItemHeight = Value;
  Invalidate();
  UpdateScrollInfo();
}

void TbsSkinOfficeListBox::SetHeaderHeight(int Value) {
  if (FHeaderHeight == Value || Value <= 0) return;
  FHeaderHeight = Value;
  Invalidate();
  UpdateScrollInfo();
}

void TbsSkinOfficeListBox::SetShowLines(bool Value) {
  if (FShowLines == Value) return;
  FShowLines = Value;
  Invalidate();
}

// Height at which AItemsCount rows, or fewer if the list is shorter, fit without a scroll bar;
// each row counts as FItemHeight. Unskinned, the 5 is two 2 pixel borders and one spare pixel: 4
// rows of 30 give 125, leaving 121 inside for 120 of rows.
int TbsSkinOfficeListBox::CalcHeight(int AItemsCount) {
  const int N = std::min(AItemsCount, FItems->Count());
  GetSkinData();
  if (FIndex == -1) return N * FItemHeight + 5;
  int W = Width(), H = Height();
  AdjustSkinSize(W, H);
  return N * FItemHeight + Height() - RectHeight(NewClRect) + 1;
}

// Lays out all rows from the current offset. With the area's top at 2, a header of 20, an item of
// 30 and an offset of 10, the rows lie at -8..12 and 12..42. FMax, kept without the offset, is 52,
// and FRealMax is the bottom of the last visible row, or 0 if there is none.
void TbsSkinOfficeListBox::CalcItemRects() {
  FRealMax = 0;
  GetSkinData();
  if (FIndex == -1) {
    FItemsRect = {2, 2, Width() - 2, Height() - 2};
  } else {
    int W = Width(), H = Height();
    AdjustSkinSize(W, H);
    FItemsRect = NewClRect;
  }
  if (ScrollBar) FItemsRect.Right -= ScrollBar->Width();
  int Y = FItemsRect.Top;
  for (int i = 0; i < FItems->Count(); ++i) {
    TbsSkinOfficeItem* It = FItems->Items(i);
    const int H = It->Header() ? FHeaderHeight : FItemHeight;
    It->ItemRect = {FItemsRect.Left, Y - FScrollOffset, FItemsRect.Right, Y + H - FScrollOffset};
    Y += H;
    const TRect& R = It->ItemRect;
    const bool TopIn = R.Top >= FItemsRect.Top && R.Top < FItemsRect.Bottom;
    const bool BottomIn = R.Bottom >= FItemsRect.Top && R.Bottom < FItemsRect.Bottom;
    // Catches a row taller than the area, whose two edges both lie outside it.
    const bool Covers = R.Top <= FItemsRect.Top && R.Bottom >= FItemsRect.Bottom;
    It->IsVisible = TopIn || BottomIn || Covers;
    if (It->IsVisible) FRealMax = R.Bottom;
  }
  FMax = Y;
}

// Disabled rows are passed over, but headers are returned, so callers must test for them. It
// relies on the rectangles of the last CalcItemRects.
int TbsSkinOfficeListBox::ItemAtPos(int X, int Y) {
  for (int i = 0; i < FItems->Count(); ++i) {
    TbsSkinOfficeItem* It = FItems->Items(i);
    if (It->ItemRect.Contains(TPoint{X, Y}) && It->Enabled()) return i;
  }
  return -1;
}

void TbsSkinOfficeListBox::GetScrollInfo(int& AMin, int& AMax, int& APage, int& APosition) {
  CalcItemRects();
  AMin = 0;
  AMax = FMax - FItemsRect.Top;
  APage = RectHeight(FItemsRect);
  // Rows that fit exactly need no scrolling either; a maximum of 0 tells UpdateScrollInfo to
  // remove the bar.
  if (APage >= AMax) AMax = APage = 0;
  APosition = FScrollOffset;
}

// Creates or removes the scroll bar as the content demands, then passes it the range. Anything
// that changes row heights, the item count or the list's size has to end here.
void TbsSkinOfficeListBox::UpdateScrollInfo() {
  int Min, Max, Page, Pos;
  GetScrollInfo(Min, Max, Page, Pos);
  if (Max != 0) {
    if (!ScrollBar) ShowScrollbar();
    ScrollBar->SetRange(Min, Max, Pos, Page);
    ScrollBar->SetLargeChange(Page);
  } else if (ScrollBar) {
    HideScrollBar();
  }
}

void TbsSkinOfficeListBox::ShowScrollbar() {
  if (ScrollBar) return;
  // Owned by the list, so Notification also clears the field if the bar is destroyed elsewhere. It
  // stays hidden until it is configured and placed.
  ScrollBar = new TbsSkinScrollBar(this);
  ScrollBar->SetVisible(false);
  ScrollBar->SetParent(this);
  ScrollBar->SetDefaultHeight(0);
  ScrollBar->SetDefaultWidth(19);
  ScrollBar->SetSmallChange(FItemHeight);
  ScrollBar->SetLargeChange(FItemHeight);
  ScrollBar->SetSkinDataName(u"vscrollbar");
  ScrollBar->SetKind(sbVertical);
  ScrollBar->SetSkinData(FSD);
  if (!FSD) ScrollBar->ChangeSkinData();
  ScrollBar->OnChange = [this](TObject*) { SBChange(); };
  AdjustScrollBar();
  ScrollBar->SetVisible(true);
  Invalidate();
}

void TbsSkinOfficeListBox::HideScrollBar() {
  if (!ScrollBar) return;
  TbsSkinScrollBar* B = ScrollBar;
  // Cleared before the bar is hidden and freed, so anything called back meanwhile treats it as
  // gone.
  ScrollBar = nullptr;
  B->SetVisible(false);
  B->Free();
  Invalidate();
}

void TbsSkinOfficeListBox::AdjustScrollBar() {
  if (!ScrollBar) return;
  TRect A{2, 2, Width() - 2, Height() - 2};
  GetSkinData();
  if (FIndex != -1) {
    int W = Width(), H = Height();
    AdjustSkinSize(W, H);
    A = NewClRect;
  }
  // A bar that has no width yet is given 19 pixels, the default width set at its creation.
  const int BW = ScrollBar->Width() > 0 ? ScrollBar->Width() : 19;
  ScrollBar->SetBounds(A.Right - BW, A.Top, BW, RectHeight(A));
}

void TbsSkinOfficeListBox::SBChange() {
  if (ScrollBar) Scroll(ScrollBar->Position());
}

void TbsSkinOfficeListBox::Scroll(int AScrollOffset) {
  FScrollOffset = AScrollOffset;
  Invalidate();
  UpdateScrollInfo();
}

// Moves the offset just far enough to show the row, and leaves it alone if the row already lies
// inside. The rectangles must be fresh, because the tests compare them with the visible area.
void TbsSkinOfficeListBox::ScrollToItem(int Index) {
  CalcItemRects();
  if (Index < 0 || Index >= FItems->Count()) return;
  TbsSkinOfficeItem* It = FItems->Items(Index);
  // Adding the offset back gives the row's place in the unscrolled list, from which a new offset
  // can be computed.
  TRect U = It->ItemRect;
  U.Top += FScrollOffset;
  U.Bottom += FScrollOffset;
  if (It->ItemRect.Top <= FItemsRect.Top) {
    // Scrolling up to the first row below a leading header goes right to the start, so the header
    // comes into view as well.
    if (Index == 1 && FItems->Items(0)->Header())
      FScrollOffset = 0;
    else
      FScrollOffset = U.Top - FItemsRect.Top;
    CalcItemRects();
    Invalidate();
  } else if (It->ItemRect.Bottom >= FItemsRect.Bottom) {
    // Puts the row's bottom one pixel inside the area. With height 150, top 2 and an unscrolled
    // bottom of 302, the offset becomes 155 and the row ends at 147, against an area bottom of
    // 148.
    FScrollOffset = U.Bottom + FItemsRect.Top - Height() + 1;
    CalcItemRects();
    Invalidate();
  }
  UpdateScrollInfo();
}

// Moves the highlight without firing click events, for pressing and dragging. An index of -1
// clears every highlight.
void TbsSkinOfficeListBox::SetItemActive(int Index) {
  FItemIndex = Index;
  for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->Active = i == Index;
  Invalidate();
  ScrollToItem(Index);
}

// Selects a row and fires its OnClick, then the list's OnItemClick. A negative value fires
// nothing, and an index past the end is stored without an event.
void TbsSkinOfficeListBox::SetItemIndex(int Value) {
  FItemIndex = Value;
  if (Value < 0) {
    Invalidate();
    return;
  }
  for (int i = 0; i < FItems->Count(); ++i) FItems->Items(i)->Active = i == Value;
  Invalidate();
  if (Value >= FItems->Count()) return;
  ScrollToItem(Value);
  // The item's own handler may free the list, so the guard is taken before it and tested before
  // the list's event.
  forms::TLiveness Live = Liveness();
  TbsSkinOfficeItem* It = FItems->Items(Value);
  if (It->OnClick) It->OnClick(this);
  if (Live.Alive() && OnItemClick) OnItemClick(this);
}

bool TbsSkinOfficeListBox::Selectable(int Index) const {
  if (Index < 0 || Index >= FItems->Count()) return false;
  TbsSkinOfficeItem* It = FItems->Items(Index);
  return It->Enabled() && !It->Header();
}

void TbsSkinOfficeListBox::FindUp() {
  if (FItemIndex < 1) return;
  // The index may lie past the end after rows were removed. With index 9 and 4 rows left the
  // search starts at row 3.
  for (int i = std::min(FItemIndex, FItems->Count()) - 1; i >= 0; --i)
    if (Selectable(i)) {
      SetItemIndex(i);
      return;
    }
}

void TbsSkinOfficeListBox::FindDown() {
  for (int i = FItemIndex < 0 ? 0 : FItemIndex + 1; i < FItems->Count(); ++i)
    if (Selectable(i)) {
      SetItemIndex(i);
      return;
    }
}

// Walks from Start to Last in direction Step. Without a header in between it selects the farthest
// selectable row; once a header is passed it stops at the next selectable row. Going from 3 to 8
// with a header at 5 selects 6 rather than 8.
void TbsSkinOfficeListBox::FindPage(int Start, int Last, int Step) {
  bool HeaderPassed = false;
  int Found = -1;
  for (int i = Start; Step > 0 ? i <= Last : i >= Last; i += Step) {
    if (FItems->Items(i)->Header()) {
      HeaderPassed = true;
      continue;
    }
    if (!Selectable(i)) continue;
    if (HeaderPassed) {
      SetItemIndex(i);
      return;
    }
    Found = i;
  }
  if (Found != -1) SetItemIndex(Found);
}

void TbsSkinOfficeListBox::FindPageDown() {
  // Without a selection, paging begins at the first row.
  const int Start = FItemIndex < 0 ? 0 : FItemIndex + 1;
  if (Start > FItems->Count() - 1) return;
  CalcItemRects();
  // Rows per page, at least 1 even for a tiny list; the inner maximum guards the division. An area
  // of 146 with rows of 30 gives 4, so from row 0 the search covers rows 1 to 5.
  const int Page = std::max(1, RectHeight(FItemsRect) / std::max(1, FItemHeight));
  FindPage(Start, std::min(Start + Page, FItems->Count() - 1), 1);
}

void TbsSkinOfficeListBox::FindPageUp() {
  if (FItemIndex < 1) return;
  const int Start = std::min(FItemIndex - 1, FItems->Count() - 1);
  CalcItemRects();
  const int Page = std::max(1, RectHeight(FItemsRect) / std::max(1, FItemHeight));
  FindPage(Start, std::max(0, Start - Page), -1);
}

void TbsSkinOfficeListBox::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  const forms::TLiveness Here = Liveness();  // its handler may free it
  TbsSkinCustomControl::KeyDown(Key, Shift);
  if (!Here.Alive()) return;
  // Read after the inherited call, which receives Key by reference and may have changed it.
  switch (Key) {
    case win::VK_NEXT: FindPageDown(); break;
    case win::VK_PRIOR: FindPageUp(); break;
    case win::VK_UP:
    case win::VK_LEFT: FindUp(); break;
    case win::VK_DOWN:
    case win::VK_RIGHT: FindDown(); break;
    default: break;
  }
}

void TbsSkinOfficeListBox::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  forms::TLiveness Live = Liveness();
  TbsSkinCustomControl::MouseDown(Button, Shift, X, Y);
  if (!Live.Alive()) return;
  const int I = ItemAtPos(X, Y);
  if (I != -1 && !FItems->Items(I)->Header() && Button == forms::mbLeft) {
    // A press only moves the highlight; the click events wait for the release in MouseUp.
    // FMouseDown then lets MouseMove drag the highlight along.
    SetItemActive(I);
    FMouseDown = true;
  }
}

void TbsSkinOfficeListBox::MouseMove(forms::TShiftState Shift, int X, int Y) {
  forms::TLiveness Live = Liveness();
  TbsSkinCustomControl::MouseMove(Shift, X, Y);
  if (!Live.Alive()) return;
  const int I = ItemAtPos(X, Y);
  // Compared with the item shown active now: the list may have been refilled
  // or set from code since the pointer last moved.
  if (I != -1 && !FItems->Items(I)->Header() && (FMouseDown || MouseMoveChangeIndex) && I != FItemIndex)
    SetItemActive(I);
}

void TbsSkinOfficeListBox::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  forms::TLiveness Live = Liveness();
  TbsSkinCustomControl::MouseUp(Button, Shift, X, Y);
  if (!Live.Alive()) return;
  FMouseDown = false;
  const int I = ItemAtPos(X, Y);
  // The row under the pointer at release is the one chosen, whichever row was pressed. It comes
  // last because its events may free the list.
  if (I != -1 && !FItems->Items(I)->Header() && Button == forms::mbLeft) SetItemIndex(I);
}

void TbsSkinOfficeListBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      // A click first takes the focus, except in a popup-style window. If the focus cannot be had,
      // the press is dropped. FClicksDisabled holds off CN_COMMAND while the focus changes, and
      // the guard covers focus handlers that free the list.
      if (!Focused() && CanFocus() && !(GetWindowLongPtrW(Handle(), win::GWL_STYLE) & win::WS_POPUP)) {
        FClicksDisabled = true;
        forms::TLiveness Live = Liveness();
        SetFocus();
        if (!Live.Alive()) return;
        FClicksDisabled = false;
        if (!Focused()) return;
      }
      break;
    case forms::CN_COMMAND:
      if (FClicksDisabled) return;
      break;
    // Asks for the arrow keys, which a dialog would otherwise use to move between controls, so
    // that KeyDown receives them.
    case win::WM_GETDLGCODE: M.Result = win::DLGC_WANTARROWS; return;
    case win::WM_MOUSEWHEEL:
      TbsSkinCustomControl::Dispatch(M);
      if (ScrollBar) {
        // The wheel movement is in the high word, so the sign of the low 32 bits gives the
        // direction; negative means towards the user and scrolls down.
        const bool Down = int(std::int32_t(M.WParam)) < 0;
        ScrollBar->SetPosition(ScrollBar->Position() + (Down ? ScrollBar->SmallChange() : -ScrollBar->SmallChange()));
      }
      M.Result = 1;
      return;
    case win::WM_SIZE:
      TbsSkinCustomControl::Dispatch(M);
      if (Height() != FOldHeight && FOldHeight != -1) {
        CalcItemRects();
        // After a change of height, a gap below the last row is closed by scrolling back. With
        // FRealMax 100, an area bottom of 148 and an offset of 60, the offset becomes 60 + 100 -
        // 148 = 12; it does not go below 0.
        if (FItemsRect.Bottom >= FRealMax && FScrollOffset > 0) {
          FScrollOffset = std::max(0, FScrollOffset + FRealMax - FItemsRect.Bottom);
          CalcItemRects();
          Invalidate();
        }
      }
      AdjustScrollBar();
      UpdateScrollInfo();
      // Remembered last, for comparison at the next resize. The initial -1 skips the correction
      // the first time.
      FOldHeight = Height();
      return;
    case forms::CM_FOCUSCHANGED:
    case win::WM_SETFOCUS:
    case win::WM_KILLFOCUS:
      TbsSkinCustomControl::Dispatch(M);
      Invalidate();
      return;
    default: break;
  }
  TbsSkinCustomControl::Dispatch(M);
}

void TbsSkinOfficeListBox::ChangeSkinData() {
  TbsSkinCustomControl::ChangeSkinData();
  if (FSD) {
    // The disabled text colour comes from the skin's edit description, or from the skin's button
    // shadow when there is none.
    const int E = FSD->GetControlIndex(u"edit");
    if (auto* D = dynamic_cast<TbsDataSkinEditControl*>(SkinDescriptionAt(FSD, E)))
      FDisabledFontColor = D->DisabledFontColor;
    else
      FDisabledFontColor = FSD->SkinColors().cBtnShadow;
  }
  if (ScrollBar) {
    ScrollBar->SetSkinData(FSD);
    if (!FSD) ScrollBar->ChangeSkinData();
    AdjustScrollBar();
  }
  // A new skin may change the client area, so rows are laid out again before the scroll range is
  // computed.
  CalcItemRects();
  UpdateScrollInfo();
  Invalidate();
}

// ------------------------------------------------------------------ painting
void TbsSkinOfficeListBox::CreateControlDefaultImage(TBitmap* B) {
  TCanvas* C = B->Canvas();
  Fill(C, {0, 0, Width(), Height()}, gdi::clWindow);
  C->Brush()->SetColor(gdi::clBtnShadow);
  C->FrameRect({0, 0, Width(), Height()});
  // Rows are laid out at each painting, so the visibility flags tested below match the present
  // size and offset.
  CalcItemRects();
  TClip Clip(C, FItemsRect);
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->Items(i)->IsVisible) DrawItem(i, C);
}

void TbsSkinOfficeListBox::CreateControlSkinImage(TBitmap* B) {
  TbsSkinCustomControl::CreateControlSkinImage(B);
  TCanvas* C = B->Canvas();
  CalcItemRects();
  TClip Clip(C, FItemsRect);
  for (int i = 0; i < FItems->Count(); ++i)
    if (FItems->Items(i)->IsVisible) DrawItem(i, C);
}

void TbsSkinOfficeListBox::DrawItem(int Index, TCanvas* Cnvs) {
  if (FIndex == -1) DefaultDrawItem(Index, Cnvs);
  else SkinDrawItem(Index, Cnvs);
}

// Draws a bold title line if there is one, and below it either image and caption together or the
// caption alone. R is a copy, so moving its edges affects this row only.
void TbsSkinOfficeListBox::DrawItemContent(TCanvas* C, TbsSkinOfficeItem* It, TRect R, unsigned Flags) {
  C->Brush()->SetStyle(gdi::bsClear);
  if (!It->Title().empty() && FShowItemTitles) {
    const gdi::TFontStyles Old = C->Font()->Style();
    gdi::TFontStyles Bold = Old;
    Bold.Include(gdi::fsBold);
    C->Font()->SetStyle(Bold);
    const int TH = C->TextHeight(It->Title());
    TRect TR{R.Left, R.Top, R.Right, R.Top + TH};
    // A title wider than the row ends in an ellipsis rather than a cut glyph.
    DrawWideText(C, It->Title(), TR, gdi::DT_LEFT | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
    C->Font()->SetStyle(Old);
    R.Top += TH;
  }
  // An index outside the image list falls through to the plain caption.
  if (FImages && It->ImageIndex() >= 0 && It->ImageIndex() < FImages->Count()) {
    DrawGlyphAndCaptionLeftAligned(C, R, 0, 2, blGlyphLeft, It->Caption(), It->ImageIndex(), FImages, false,
                                   It->Enabled(), false, 0);
    return;
  }
  if (FShowItemTitles) R.Left += 10;
  TRect M{0, 0, RectWidth(R), 0};
  // The first call only measures the wrapped text, so that it can be centred. For a row at 2..32
  // and text 14 high, the top is 2 + 15 - 7 = 10; text taller than the row starts at the top
  // instead of above it.
  DrawWideText(C, It->Caption(), M, Flags | gdi::DT_CALCRECT | gdi::DT_WORDBREAK);
  const int H = RectHeight(M);
  const int Top = std::max(R.Top, R.Top + RectHeight(R) / 2 - H / 2);
  TRect T{R.Left, Top, R.Left + RectWidth(M), Top + H};
  DrawWideText(C, It->Caption(), T, Flags | gdi::DT_WORDBREAK);
}

void TbsSkinOfficeListBox::DefaultDrawItem(int Index, TCanvas* C) {
  TbsSkinOfficeItem* It = FItems->Items(Index);
  const TRect IR = It->ItemRect;
  TColor Bg = gdi::clWindow, Tx = gdi::clWindowText;
  // The header colours outrank the highlight, which outranks the disabled grey.
  if (It->Header()) Bg = gdi::clBtnShadow, Tx = gdi::clBtnHighlight;
  else if (It->Active) Bg = gdi::clHighlight, Tx = gdi::clHighlightText;
  else if (!It->Enabled()) Tx = TColor(0x808080);
  C->Font()->Assign(FDefaultFont.get());
  C->Font()->SetColor(Tx);
  {
    TClip Clip(C, IR);
    Fill(C, IR, Bg);
    TRect R{IR.Left + 2, IR.Top + 2, IR.Right - 2, IR.Bottom - 2};
    if (It->Header()) {
      C->Brush()->SetStyle(gdi::bsClear);
      DrawWideText(C, It->Caption(), R, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
    } else if (OnDrawItem) {
      // The handler draws straight on the list's canvas and gets the full row rectangle in list
      // coordinates.
      OnDrawItem(C, Index, IR);
    } else {
      DrawItemContent(C, It, R, gdi::DT_NOPREFIX);
    }
  }
  if (!It->Header() && FShowLines) {
    C->Pen()->SetColor(gdi::clBtnFace);
    C->MoveTo(IR.Left, IR.Bottom - 1);
    C->LineTo(IR.Right, IR.Bottom - 1);
  }
  if (It->Active && Focused()) C->DrawFocusRect(IR);
}

// Headers go to their own method. An active, enabled row is composed in a bitmap of its own and
// copied over; the other rows draw only text and the optional line over the list's background.
void TbsSkinOfficeListBox::SkinDrawItem(int Index, TCanvas* C) {
  TbsSkinOfficeItem* It = FItems->Items(Index);
  if (It->Header()) {
    SkinDrawHeaderItem(Index, C);
    return;
  }
  auto* D = dynamic_cast<TbsDataSkinListBox*>(SkinDescriptionAt(FSD, FSD->GetControlIndex(u"listbox")));
  if (!D) return;
  const TRect IR = It->ItemRect;
  TRect R{IR.Left + 2, IR.Top + 2, IR.Right - 2, IR.Bottom - 2};
  // If both colours are zero, disabled text would look like normal text, so grey is stored
  // instead.
  if (D->FontColor == 0 && FDisabledFontColor == 0) FDisabledFontColor = TColor(0x808080);
  auto SetFont = [&](TCanvas* Cv) {
    if (UseSkinFont) ApplyDescriptionFont(Cv->Font(), D->FontName, D->FontHeight, D->FontStyle);
    else Cv->Font()->Assign(FDefaultFont.get());
    OfficeCharset(Cv->Font(), FSD, FDefaultFont.get());
  };
  TColor Tx = (FSkinDataName == u"listbox" || FSkinDataName == u"memo") ? D->FontColor : FSD->SkinColors().cBtnText;
  if (!It->Enabled()) Tx = FDisabledFontColor;
  TBitmap* Pic = Picture;
  if (It->Active && It->Enabled() && Pic) {
    const int W = RectWidth(IR), H = RectHeight(IR);
    if (W <= 0 || H <= 0) return;
    TBitmap B(W, H);
    // The focused and unfocused highlights each have their own picture, and either falls back to
    // the general selected one when its rectangle is empty.
    const TRect Part = Focused() ? (IsEmptyRect(D->FocusItemRect) ? D->SItemRect : D->FocusItemRect)
                                 : (IsEmptyRect(D->ActiveItemRect) ? D->SItemRect : D->ActiveItemRect);
    ComposeStretchedSkinImage(&B, Pic, Part, D->ItemTextRect, true);
    TCanvas* BC = B.Canvas();
    SetFont(BC);
    BC->Font()->SetColor(Focused() ? D->FocusFontColor : D->ActiveFontColor);
    // Relative to the row's bitmap. A handler thus gets bitmap coordinates for the active row, but
    // list coordinates for the rows drawn below.
    const TRect T{2, 2, W - 2, H - 2};
    if (OnDrawItem) {
      BC->Brush()->SetStyle(gdi::bsClear);
      OnDrawItem(BC, Index, T);
    } else {
      DrawItemContent(BC, It, T, gdi::DT_EXPANDTABS | gdi::DT_NOPREFIX);
    }
    C->Draw(IR.Left, IR.Top, &B);
    return;
  }
  TClip Clip(C, IR);
  SetFont(C);
  C->Font()->SetColor(Tx);
  if (OnDrawItem) {
    C->Brush()->SetStyle(gdi::bsClear);
    OnDrawItem(C, Index, R);
  } else {
    DrawItemContent(C, It, R, gdi::DT_EXPANDTABS | gdi::DT_NOPREFIX);
  }
  if (FShowLines) {
    C->Pen()->SetColor(FSD->SkinColors().cBtnShadow);
    C->MoveTo(IR.Left, IR.Bottom - 1);
    C->LineTo(IR.Right, IR.Bottom - 1);
  }
}

void TbsSkinOfficeListBox::SkinDrawHeaderItem(int Index, TCanvas* C) {
  TbsSkinOfficeItem* It = FItems->Items(Index);
  int HI = FSD->GetControlIndex(u"menuheader");
  // Skins without a menu header description use their label description for header rows.
  if (HI < 0) HI = FSD->GetControlIndex(u"label");
  auto* D = dynamic_cast<TbsDataSkinLabelControl*>(SkinDescriptionAt(FSD, HI));
  if (!D) return;
  TBitmap* Pic = SkinPictureAt(FSD, D->PictureIndex);
  const TRect IR = It->ItemRect;
  const int W = RectWidth(IR), H = RectHeight(IR);
  if (!Pic || IsEmptyRect(D->SkinRect) || W <= 0 || H <= 0) return;
  TBitmap B(W, H);
  ComposeStretchedSkinImage(&B, Pic, D->SkinRect, D->ClRect, true);
  TCanvas* BC = B.Canvas();
  ApplyDescriptionFont(BC->Font(), D->FontName, D->FontHeight, D->FontStyle);
  BC->Font()->SetColor(D->FontColor);
  BC->Brush()->SetStyle(gdi::bsClear);
  TRect T{1, 1, W - 1, H - 1};
  DrawWideText(BC, It->Caption(), T, gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX);
  C->Draw(IR.Left, IR.Top, &B);
}

// ------------------------------------------------------------------ popup
TbsPopupOfficeListBox::TbsPopupOfficeListBox(TComponent* AOwner) : TbsSkinOfficeListBox(AOwner) {
  SetControlStyle(ControlStyle() + forms::TControlStyle{forms::csNoDesignVisible});
  SetVisible(false);
  SetTabStop(false);
}

void TbsPopupOfficeListBox::CreateParams(forms::TCreateParams& P) {
  TbsSkinOfficeListBox::CreateParams(P);
  MenuPopupWindowParams(P);
  // Added after MenuPopupWindowParams, which overwrites the style. It keeps the list from painting
  // over its scroll bar.
  P.Style |= win::WS_CLIPCHILDREN;
}

void TbsPopupOfficeListBox::Dispatch(TMessage& M) {
  switch (M.Msg) {
    // A click in the popup must not activate it, so that the owning form stays active.
    case win::WM_MOUSEACTIVATE: M.Result = win::MA_NOACTIVATE; return;
    case forms::CM_VISIBLECHANGED: return;  // shown and hidden without activation by Show and Hide
    case win::WM_TIMER:
      if (M.WParam == kFadeTimer) {
        // The timer ends itself once the step reports that the target is reached.
        if (!PopupFadeStep(this, FOldAlphaBlendValue, FadeAlpha)) win::KillTimer(Handle(), kFadeTimer);
        return;
      }
      break;
    default: break;
  }
  TbsSkinOfficeListBox::Dispatch(M);
}

// The window is shown by SetWindowPos so that it appears topmost without activation. SetBounds and
// SetVisible then bring the control's own state into line; CM_VISIBLECHANGED is swallowed in
// Dispatch.
void TbsPopupOfficeListBox::Show(TPoint Origin) {
  HandleNeeded();
  win::SetWindowPos(Handle(), win::HWND_TOPMOST, Origin.X, Origin.Y, 0, 0,
                    win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOSIZE);
  SetBounds(Origin.X, Origin.Y, Width(), Height());
  SetVisible(true);
  Invalidate();
}

void TbsPopupOfficeListBox::StartFade(bool AlphaBlend, bool Animation, int Value) {
  // With animation this leaves the window fully transparent and the stored value at 0, so the real
  // target must be written back afterwards for the timer to aim at.
  ApplyPopupAlpha(this, AlphaBlend, Animation, Value, FOldAlphaBlend, FOldAlphaBlendValue);
  if (AlphaBlend && Animation && IsLayeringSupported()) {
    FOldAlphaBlendValue = Value;
    FadeAlpha = 0;
    win::SetTimer(Handle(), kFadeTimer, 5, nullptr);
  }
}

void TbsPopupOfficeListBox::Hide() {
  if (HandleAllocated()) {
    // Stopped first, so that no fade step acts on the hidden window.
    win::KillTimer(Handle(), kFadeTimer);
    win::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                          win::SWP_HIDEWINDOW);
  }
  SetVisible(false);
}

// Switches the layered style only when AlphaBlend differs from the remembered state, then sets the
// opacity. The two references are the caller's memory between calls. Without layering support or a
// window handle, nothing changes, not even that memory.
void ApplyPopupAlpha(forms::TWinControl* Popup, bool AlphaBlend, bool Animation, int Value, bool& OldAlphaBlend,
                     int& OldAlphaBlendValue) {
  if (!IsLayeringSupported() || !Popup->HandleAllocated()) return;
  win::HWND H = Popup->Handle();
  const auto Ex = win::GetWindowLongW(H, win::GWL_EXSTYLE);
  if (AlphaBlend && !OldAlphaBlend) win::SetWindowLongW(H, win::GWL_EXSTYLE, Ex | win::WS_EX_LAYERED);
  else if (!AlphaBlend && OldAlphaBlend) win::SetWindowLongW(H, win::GWL_EXSTYLE, Ex & ~win::WS_EX_LAYERED);
  OldAlphaBlend = AlphaBlend;
  // With animation the opacity starts at 0 even if the stored value already matches.
  if (AlphaBlend && (OldAlphaBlendValue != Value || Animation)) {
    if (Animation) {
      SetWindowAlphaValue(H, 0);
      OldAlphaBlendValue = 0;
    } else {
      SetWindowAlphaValue(H, std::uint8_t(Value));
      OldAlphaBlendValue = Value;
    }
  }
}

// Raises the opacity by a fifteenth of the target, at least 1, and returns true while more steps
// are needed. For a target of 200 the step is 13, so 15 steps reach 195 and the sixteenth is cut
// to 200.
bool PopupFadeStep(forms::TWinControl* Popup, int Target, int& Alpha) {
  const int Step = std::max(Target / 15, 1);
  Alpha = std::min(Target, Alpha + Step);
  if (Popup->HandleAllocated()) SetWindowAlphaValue(Popup->Handle(), std::uint8_t(Alpha));
  return Alpha < Target;
}

}  // namespace skin
