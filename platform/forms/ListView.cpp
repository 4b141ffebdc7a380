/*
 * Draws and drives a list view in report, icon, small-icon and list styles, with its own child
 * window as the column header. Items and columns live in two collections that call back into the
 * view, which keeps model_ at the same row count. Selection made by keys, mouse or setters runs
 * through ChangeSelection, which compares the model before and after and raises the events. Report
 * rows scroll through the model's top row; the other offsets are pixels in scrollX_ and
 * iconScrollY_. Event handlers may free the view, so code that continues after one checks a
 * liveness token in many places.
 */
#include "platform/forms/ListView.h"

#include <algorithm>

#include "platform/forms/StdDraw.h"
#include "platform/gdi/Gdi.h"

namespace forms {

using namespace win;

namespace {

constexpr const char16_t* kHeaderClass = u"SysHeader32";
constexpr int kHLineStep = 8;       // pixels a horizontal line step scrolls
constexpr int kIconCellWidth = 75;  // icon style grid
constexpr int kListCellWidth = 120;  // list and small-icon styles
constexpr DWORD kSearchResetMs = 1000;  // typed prefixes older than this start again

// The list view a header window belongs to.
TCustomListView* ListOfHeader(HWND h) {
  // The cast gives null when the parent is some other kind of control; DefHeaderProc then leaves
  // the message to DefWindowProcW.
  return dynamic_cast<TCustomListView*>(TWinControl::FromHandle(GetParent(h)));
}

}  // namespace

// ------------------------------------------------------------------ columns
void TListColumn::SetCaption(const String& v) {
  caption_ = v;
  owner_->ColumnsChanged();
}
// An unchanged width returns before ColumnsChanged, so dragging a divider against its limit does
// not repaint the view on each mouse move.
void TListColumn::SetWidth(int v) {
  v = std::max(0, v);
  if (v == width_) return;
  width_ = v;
  owner_->ColumnsChanged();
}
void TListColumn::SetAlignment(TAlignment v) {
  alignment_ = v;
  owner_->ColumnsChanged();
}
void TListColumn::SetImageIndex(int v) {
  imageIndex_ = v;
  owner_->ColumnsChanged();
}
int TListColumn::Index() const { return owner_->Columns()->IndexOf(this); }
// A limit of 0 or less means none. The minimum is applied last and wins a conflict: width 60 with
// maximum 50 and minimum 80 becomes 50, then 80. SetWidth does not apply these limits; the header
// drag calls this first.
int TListColumn::ClampWidth(int w) const {
  if (maxWidth_ > 0) w = std::min(w, maxWidth_);
  if (minWidth_ > 0) w = std::max(w, minWidth_);
  return std::max(0, w);
}

// The collection owns the column. Columns are held by pointer, so the returned address stays valid
// when later additions make the vector grow, until Delete or Clear destroys the column.
TListColumn* TListColumns::Add() {
  items_.push_back(std::make_unique<TListColumn>(owner_));
  owner_->ColumnsChanged();
  return items_.back().get();
}
void TListColumns::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  items_.erase(items_.begin() + index);
  owner_->ColumnsChanged();
}
void TListColumns::Clear() {
  items_.clear();
  owner_->ColumnsChanged();
}
int TListColumns::IndexOf(const TListColumn* c) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[std::size_t(i)].get() == c) return i;
  return -1;
}

// ------------------------------------------------------------------ items
TListItem::TListItem(TListItems* owner) : owner_(owner), subItems_(std::make_unique<rtl::TStringList>()) {
  // Edits to the sub-item strings bypass the item's setters, so the string list's change event is
  // what repaints the row.
  subItems_->OnChange = [this](TObject*) { Update(); };
}
TListItem::~TListItem() = default;

TCustomListView* TListItem::ListView() const { return owner_->Owner(); }

void TListItem::SetCaption(const String& v) {
  if (caption_ == v) return;
  caption_ = v;
  Update();
}
void TListItem::SetImageIndex(int v) {
  imageIndex_ = v;
  Update();
}
// The shared owner-data item reports the row it was last filled for. Other items trust indexHint_
// only if that slot still holds this item; inserts and deletes further up make the hint stale, and
// then a linear search renews it.
int TListItem::Index() const {
  if (owner_->temp_.get() == this) return owner_->tempIndex_;
  const auto& v = owner_->items_;
  if (indexHint_ >= 0 && indexHint_ < int(v.size()) && v[std::size_t(indexHint_)].get() == this) return indexHint_;
  indexHint_ = owner_->IndexOf(this);
  return indexHint_;
}
// An item that is no longer in the list has index -1 and nothing to repaint.
void TListItem::Update() {
  if (int i = Index(); i >= 0) ListView()->InvalidateRow(i);
}
bool TListItem::Selected() const { return ListView()->Model().Selected(Index()); }
void TListItem::SetSelected(bool v) { ListView()->SetItemSelected(Index(), v); }
// The index test keeps a detached item (-1) from matching a view with no caret (also -1).
bool TListItem::Focused() const { return ListView()->Model().CaretRow() == Index() && Index() >= 0; }
void TListItem::SetFocused(bool v) {
  // Passing false has no effect; focus leaves an item when another one takes it.
  if (v) ListView()->SetItemFocusedIndex(Index());
}
int TListItem::Top() { return ListView()->GetItemRect(Index()).Top; }
TRect TListItem::DisplayRect(TDisplayCode code) { return ListView()->GetItemRect(Index(), code); }
void TListItem::MakeVisible(bool) {
  TCustomListView* lv = ListView();
  // A zero scroll clamps the top row and offsets to the current content before TopIndex is read
  // below.
  lv->Scroll(0, 0);
  int i = Index();
  // Scroll takes pixels, so the row distance is multiplied by the row height. With top row 0, 10
  // rows per page and item 12, the move is 12 - 0 - 10 + 1 = 3 rows, which puts item 12 on the
  // last line.
  if (i < lv->TopIndex()) lv->Scroll(0, (i - lv->TopIndex()) * lv->RowHeight());
  else if (i >= lv->TopIndex() + lv->GetCountPerPage())
    lv->Scroll(0, (i - lv->TopIndex() - lv->GetCountPerPage() + 1) * lv->RowHeight());
}
void TListItem::EditCaption() { ListView()->EditItem(Index()); }
void TListItem::Assign(TListItem* source) {
  if (!source || source == this) return;
  // The fields are written directly instead of through the setters, so the closing Update covers
  // caption and image together.
  caption_ = source->caption_;
  subItems_->Assign(source->subItems_.get());
  imageIndex_ = source->imageIndex_;
  stateIndex_ = source->stateIndex_;
  data_ = source->data_;
  Update();
}

TListItems::~TListItems() = default;

// In owner-data mode items_ does not hold the rows; the count is the number given to SetCount.
int TListItems::Count() const { return owner_->OwnerData() ? ownerCount_ : int(items_.size()); }

TListItem* TListItems::Add() { return Insert(int(items_.size())); }

TListItem* TListItems::Insert(int index) {
  // An index out of range is pulled to the nearest end, so a negative one inserts at the front and
  // a large one appends.
  index = std::clamp(index, 0, int(items_.size()));
  items_.insert(items_.begin() + index, std::make_unique<TListItem>(this));
  TListItem* it = items_[std::size_t(index)].get();
  it->indexHint_ = index;
  // The model gets its row before OnInsert runs, so a handler that selects or focuses the new item
  // finds a matching count.
  owner_->ItemInserted(index);
  if (owner_->OnInsert) owner_->OnInsert(owner_, it);
  return it;
}

void TListItems::Delete(int index) {
  if (index < 0 || index >= int(items_.size())) return;
  // The item is moved out of the vector but kept alive in this local until ItemDeleted returns,
  // because OnDeletion receives it. Its Index() is already -1 by then.
  std::unique_ptr<TListItem> gone = std::move(items_[std::size_t(index)]);
  items_.erase(items_.begin() + index);
  owner_->ItemDeleted(index, gone.get());
}

void TListItems::Clear() {
  // The update bracket holds back scroll bar and repaint work until the list is empty.
  BeginUpdate();
  // Handlers run from the last item to the first while the items are still in the list, so each
  // one can still read its Index().
  if (owner_->OnDeletion)
    for (int i = int(items_.size()) - 1; i >= 0; --i) owner_->OnDeletion(owner_, items_[std::size_t(i)].get());
  items_.clear();
  // Reset before ItemsCleared, which refills the model from Count() in owner-data mode.
  ownerCount_ = 0;
  owner_->ItemsCleared();
  EndUpdate();
}

void TListItems::SetCount(int v) {
  ownerCount_ = std::max(0, v);
  // Forgetting the cached row makes the next Items call ask OnData again, even for the same index.
  tempIndex_ = -1;
  owner_->ItemsCleared();
}

TListItem* TListItems::Items(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  if (!owner_->OwnerData()) return items_[std::size_t(index)].get();
  // Owner-data rows share one item object. The pointer returned here describes its row until Items
  // is called with another index, so callers must not keep it.
  if (!temp_) temp_ = std::make_unique<TListItem>(this);
  if (tempIndex_ != index) {
    // Set before OnData, so the handler can use the item's Index(), and a nested request for the
    // same row returns this item instead of recursing.
    tempIndex_ = index;
    temp_->caption_.clear();
    // Change notices are detached while the strings are refilled, since filling a row is not an
    // edit; they are attached again after the handler returns.
    temp_->subItems_->OnChange = nullptr;
    temp_->subItems_->Clear();
    temp_->imageIndex_ = -1;
    temp_->data_ = nullptr;
    if (owner_->OnData) owner_->OnData(owner_, temp_.get());
    temp_->subItems_->OnChange = [this](TObject*) { owner_->InvalidateRow(tempIndex_); };
  }
  return temp_.get();
}

int TListItems::IndexOf(const TListItem* item) const {
  // The null test matters before temp_ is created: a null item would otherwise compare equal to it
  // and return tempIndex_.
  if (item && item == temp_.get()) return tempIndex_;
  for (int i = 0; i < int(items_.size()); ++i)
    if (items_[std::size_t(i)].get() == item) return i;
  return -1;
}

void TListItems::BeginUpdate() { owner_->BeginUpdate(); }
void TListItems::EndUpdate() { owner_->EndUpdate(); }

// ------------------------------------------------------------------ list view
TCustomListView::TCustomListView(TComponent* owner) : TCustomControl(owner) {
  // Both collections must exist before UpdateViewport, which adds up the column widths in the
  // report style.
  items_ = std::make_unique<TListItems>(this);
  columns_ = std::make_unique<TListColumns>(this);
  SetControlStyle({csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csAcceptsControls});
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  SetColor(gdi::clWindow);
  UpdateViewport();
}

TCustomListView::~TCustomListView() {
  // With the pointer cleared, an EndEdit call that arrives during teardown returns at once.
  editor_ = nullptr;
  if (header_) DestroyWindow(header_);
  header_ = nullptr;
}

void TCustomListView::Notification(TComponent* component, rtl::TOperation operation) {
  TCustomControl::Notification(component, operation);
  // A component being destroyed is forgotten here, so painting and measuring do not use a freed
  // image list and EndEdit does not close a freed editor.
  if (operation != rtl::opRemove) return;
  if (component == smallImages_) smallImages_ = nullptr;
  if (component == largeImages_) largeImages_ = nullptr;
  if (component == editor_) editor_ = nullptr;
}

LRESULT TCustomListView::DefHeaderProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The header window holds no state of its own; columns, drag and press are read from the list
  // view that is its parent.
  TCustomListView* lv = ListOfHeader(h);
  if (!lv) return DefWindowProcW(h, msg, w, l);
  switch (msg) {
    case WM_PAINT: {
      // A device context in wParam means the caller wants the header drawn there, so no BeginPaint
      // is done.
      if (w) {
        lv->PaintHeader(HDC(w));
        return 0;
      }
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      lv->PaintHeader(dc);
      EndPaint(h, &ps);
      return 0;
    }
    // Reports the background as erased, because PaintHeader fills the whole client area itself;
    // erasing first would flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_MOUSEMOVE: case WM_LBUTTONUP:
      lv->HeaderMouse(msg, {GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_CAPTURECHANGED:
      // Losing the capture cancels a column drag or a pressed section without a click.
      lv->dragColumn_ = lv->pressedSection_ = -1;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    case WM_SETCURSOR:
      if (LOWORD(l) == HTCLIENT) {
        lv->HeaderSetCursor(h);
        return TRUE;
      }
      break;
    case HDM_GETITEMCOUNT: return lv->Columns()->Count();
    case HDM_GETITEMRECT:
      if (int(w) < 0 || int(w) >= lv->Columns()->Count() || !l) return FALSE;
      *reinterpret_cast<RECT*>(l) = lv->HeaderItemRect(int(w));
      return TRUE;
    case HDM_HITTEST: {
      auto* info = reinterpret_cast<HDHITTESTINFO*>(l);
      if (!info) return -1;
      info->iItem = lv->HeaderHitTest(info->pt, &info->flags);
      return info->iItem;
    }
    case HDM_GETORDERARRAY: {
      auto* order = reinterpret_cast<int*>(l);
      int n = std::min(int(w), lv->Columns()->Count());
      // Sections are laid out in index order, so the order array is the identity: three columns
      // give 0, 1, 2.
      for (int i = 0; order && i < n; ++i) order[i] = i;
      return order ? TRUE : FALSE;
    }
    default: break;
  }
  return DefWindowProcW(h, msg, w, l);
}

void TCustomListView::CreateWnd() {
  TCustomControl::CreateWnd();
  if (!HandleAllocated() || header_) return;
  WNDCLASSW existing;
  // A window class can be registered once per name, so an existing registration is reused.
  if (!GetClassInfoW(kHeaderClass, &existing)) {
    WNDCLASSW wc;
    // Without this style Windows sends no double-click messages to the header, and DefHeaderProc
    // treats those as presses.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = DefHeaderProc;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kHeaderClass;
    RegisterClassW(&wc);
  }
  // Creating the child announces it to the list view (WM_PARENTNOTIFY) before it paints.
  header_ = CreateWindowExW(0, kHeaderClass, u"", WS_CHILD, 0, 0, 0, 0, Handle(), 0, nullptr);
  // The header is created hidden with zero size; this gives it its place and shows it if the style
  // has one.
  LayoutHeader();
  UpdateScroll();
}

void TCustomListView::DestroyWnd() {
  if (header_) DestroyWindow(header_);
  // CreateWnd skips the header while this pointer is set, so it must be cleared for a recreated
  // window to get a new one.
  header_ = nullptr;
  TCustomControl::DestroyWnd();
}

int TCustomListView::RowHeight() {
  // The taller of text and image decides: a text height of 13 gives 16, and a 16-pixel image
  // raises that to 17.
  int h = FontTextHeight(Font()) + 3;
  if (smallImages_) h = std::max(h, smallImages_->Height() + 1);
  return h;
}

int TCustomListView::HeaderHeight() {
  // Zero stands for no header; LayoutHeader hides the window on it and ItemsArea then gives the
  // space to the rows.
  if (viewStyle_ != vsReport || !showColumnHeaders_) return 0;
  return FontTextHeight(Font()) + 8;
}

TRect TCustomListView::ItemsArea() {
  TRect r = stddraw::InsideBorder(ClientRect(), borderStyle_ == bsSingleBorder);
  // In a very low window the top stops at the bottom edge, so the area becomes empty instead of
  // having a negative height.
  r.Top = std::min(r.Bottom, r.Top + HeaderHeight());
  return r;
}

void TCustomListView::LayoutHeader() {
  if (!header_) return;
  TRect a = ItemsArea();
  int h = HeaderHeight();
  bool show = h > 0;
  // The header lies directly above the items area, inside the border.
  SetWindowPos(header_, nullptr, a.Left, a.Top - h, a.Width(), h,
               SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  InvalidateRect(header_, nullptr, FALSE);
}

int TCustomListView::TotalColumnWidth() const {
  int w = 0;
  for (int i = 0; i < columns_->Count(); ++i) w += columns_->Items(i)->Width();
  return w;
}

void TCustomListView::UpdateViewport() {
  TRect a = ItemsArea();
  // The model keeps its own copy of the page size and row height, so this must run again when the
  // client size, font, columns or small images change.
  model_.SetViewport(viewStyle_ == vsReport ? a.Height() : a.Height(), RowHeight());
  // In the report style the horizontal offset ends where the last column meets the right edge:
  // columns of 400 pixels in a 250-pixel area allow 0 to 150.
  int maxX = viewStyle_ == vsReport ? std::max(0, TotalColumnWidth() - a.Width()) : scrollX_;
  scrollX_ = std::clamp(scrollX_, 0, maxX);
}

void TCustomListView::UpdateScroll() {
  if (!HandleAllocated() || Updating()) return;
  TRect a = ItemsArea();
  SCROLLINFO v, h;
  // Report bars count rows vertically and pixels horizontally; the other styles use pixels on
  // their one active bar. nMax is inclusive, hence the - 1 on pixel extents.
  v.fMask = h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  v.nMin = h.nMin = 0;
  if (viewStyle_ == vsReport) {
    TListModel::TScrollState s = model_.VerticalScroll();
    v.nMin = s.Min, v.nMax = s.Max, v.nPage = UINT(s.Page), v.nPos = s.Pos;
    h.nMax = std::max(0, TotalColumnWidth() - 1), h.nPage = UINT(std::max(0, a.Width())), h.nPos = scrollX_;
  } else if (viewStyle_ == vsList) {  // columns of items side by side: horizontal in pixels
    int n = items_->Count();
    // IconCellRect has the scroll offset taken off, so it is added back to get the content width.
    // With 25 items at 10 rows per column the last one is in the third column, and nMax is 3 * 120
    // - 1 = 359.
    h.nMax = n ? IconCellRect(n - 1).Right + scrollX_ - a.Left - 1 : 0;
    h.nPage = UINT(std::max(0, a.Width())), h.nPos = scrollX_;
    v.nMax = 0, v.nPage = 0, v.nPos = 0;
  } else {  // icons in rows: vertical in pixels
    int n = items_->Count();
    v.nMax = n ? IconCellRect(n - 1).Bottom + iconScrollY_ - a.Top - 1 : 0;
    v.nPage = UINT(std::max(0, a.Height())), v.nPos = iconScrollY_;
    h.nMax = 0, h.nPage = 0, h.nPos = 0;
  }
  SetScrollInfo(Handle(), SB_VERT, &v, TRUE);
  SetScrollInfo(Handle(), SB_HORZ, &h, TRUE);
  // Showing or hiding a bar can change the client size, and Resize calls this method again; the
  // flag stops that inner call from starting another round.
  if (nativeBars_ && !showingBars_) {
    showingBars_ = true;
    bars_.AutoShow(SB_VERT);
    bars_.AutoShow(SB_HORZ);
    showingBars_ = false;
  }
  bars_.Refresh();
}

void TCustomListView::SetNativeScrollBars(bool v) {
  nativeBars_ = v;
  if (!v && HandleAllocated()) ShowScrollBar(Handle(), SB_BOTH, FALSE);
  UpdateScroll();
}

void TCustomListView::Resize() {
  // The viewport comes first because the scroll bar state is computed from its page size and
  // clamped offset.
  UpdateViewport();
  LayoutHeader();
  UpdateScroll();
  TCustomControl::Resize();
}

void TCustomListView::BeginUpdate() { ++updateCount_; }

void TCustomListView::EndUpdate() {
  // Calls nest, and the outermost EndUpdate does the work that was held back. An EndUpdate without
  // a matching BeginUpdate is ignored.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  UpdateViewport();
  UpdateScroll();
  Invalidate();
}

void TCustomListView::ColumnsChanged() {
  UpdateViewport();
  if (header_) InvalidateRect(header_, nullptr, FALSE);
  UpdateScroll();
  Invalidate();
}

void TCustomListView::ItemInserted(int index) {
  // The model follows even during an update; only the scroll bars and painting wait. Otherwise its
  // row count would drift from the items.
  model_.Insert(index);
  if (Updating()) return;
  UpdateScroll();
  Invalidate();
}

void TCustomListView::ItemDeleted(int index, TListItem* item) {
  // The editor on this row closes without storing its text while the index still means the same
  // item.
  if (editIndex_ == index) EndEdit(false);
  bool wasSelected = model_.Selected(index);
  // The row leaves the model before OnDeletion runs, so the handler sees the new count. This path
  // does not go through ChangeSelection, so a selected row that is deleted raises no OnSelectItem.
  model_.Remove(index);
  if (OnDeletion) OnDeletion(this, item);
  (void)wasSelected;
  if (!Updating()) {
    UpdateScroll();
    Invalidate();
  }
}

void TCustomListView::ItemsCleared() {
  EndEdit(false);
  model_.Clear();
  // SetCount also comes through here, so in owner-data mode the emptied model is filled again with
  // the owner's count, with nothing selected.
  if (ownerData_) model_.Insert(0, items_->Count());
  scrollX_ = std::min(scrollX_, std::max(0, TotalColumnWidth() - ItemsArea().Width()));
  if (!Updating()) {
    UpdateScroll();
    Invalidate();
  }
}

void TCustomListView::InvalidateRow(int index) {
  if (!HandleAllocated() || Updating()) return;
  TRect r = GetItemRect(index);
  TRect a = ItemsArea();
  // Rows scrolled out of the items area need no repaint; they are drawn fresh when they scroll in.
  if (r.Bottom <= a.Top || r.Top >= a.Bottom) return;
  if (viewStyle_ == vsReport) r.Left = a.Left, r.Right = a.Right;
  InvalidateRect(Handle(), &r, FALSE);
}

void TCustomListView::SetViewStyle(TViewStyle v) {
  if (viewStyle_ == v) return;
  viewStyle_ = v;
  // The offsets measure a different layout in each style, so a position from the old one is
  // dropped.
  scrollX_ = iconScrollY_ = 0;
  UpdateViewport();
  LayoutHeader();
  UpdateScroll();
  Invalidate();
}

void TCustomListView::SetRowSelect(bool v) {
  rowSelect_ = v;
  Invalidate();
}
void TCustomListView::SetGridLines(bool v) {
  gridLines_ = v;
  Invalidate();
}
void TCustomListView::SetHideSelection(bool v) {
  hideSelection_ = v;
  Invalidate();
}
void TCustomListView::SetMultiSelect(bool v) {
  // Leaving multi selection can drop rows, and ChangeSelection reports those as deselected.
  ChangeSelection([&] { model_.SetMultiSelect(v); });
}
void TCustomListView::SetShowColumnHeaders(bool v) {
  showColumnHeaders_ = v;
  UpdateViewport();
  LayoutHeader();
  Invalidate();
}
void TCustomListView::SetOwnerData(bool v) {
  if (ownerData_ == v) return;
  // Cleared under the old mode, so stored items still get their OnDeletion calls; ItemsCleared
  // runs again after the switch to match the model to the new mode's count.
  items_->Clear();
  ownerData_ = v;
  ItemsCleared();
}
void TCustomListView::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  // The border takes space from the items area, so viewport, header and scroll bars are all laid
  // out anew.
  Resize();
  Invalidate();
}
void TCustomListView::SetSmallImages(TCustomImageList* v) {
  smallImages_ = v;
  // Asks to be told when the image list is destroyed; Notification then clears the pointer. The
  // image height is part of RowHeight, so the viewport is renewed as well.
  if (v) v->FreeNotification(this);
  UpdateViewport();
  Invalidate();
}
void TCustomListView::SetLargeImages(TCustomImageList* v) {
  largeImages_ = v;
  if (v) v->FreeNotification(this);
  Invalidate();
}

// ---- selection
TListItem* TCustomListView::ItemOf(int index) { return index >= 0 ? items_->Items(index) : nullptr; }

// Runs an action on the model and turns the difference into repaints and events. Going from rows
// {2, 3} to {3, 4} reports 2 as deselected and 4 as selected, and says nothing about 3. A plain
// caret move repaints both caret rows without raising an event.
template <class F>
void TCustomListView::ChangeSelection(F&& action) {
  std::vector<int> before = model_.SelectedRows();
  int caretBefore = model_.CaretRow();
  action();
  const std::vector<int>& after = model_.SelectedRows();
  std::vector<int> removed, added;
  // set_difference needs sorted input, which the model provides by keeping its selected rows
  // ascending.
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
  if (caretBefore != model_.CaretRow()) {
    InvalidateRow(caretBefore);
    InvalidateRow(model_.CaretRow());
  }
  for (int r : removed) InvalidateRow(r);
  for (int r : added) InvalidateRow(r);
  // The action may have scrolled the model, so the bars are brought up to date before handlers can
  // free the view.
  UpdateScroll();
  // After each handler the view may be gone, and then no member may be touched. A handler may also
  // delete items, in which case ItemOf returns null for rows past the new end.
  TLiveness live = Liveness();
  // Deselections first, then selections, once per item.
  for (int r : removed) {
    Change(ItemOf(r), 0);
    if (!live.Alive()) return;
    if (OnSelectItem) OnSelectItem(this, ItemOf(r), false);
    if (!live.Alive()) return;
  }
  for (int r : added) {
    Change(ItemOf(r), 0);
    if (!live.Alive()) return;
    if (OnSelectItem) OnSelectItem(this, ItemOf(r), true);
    if (!live.Alive()) return;
  }
}

void TCustomListView::Change(TListItem* item, int change) {
  if (OnChange) OnChange(this, item, change);
}

void TCustomListView::SetItemIndex(int v) {
  ChangeSelection([&] {
    if (v >= 0 && v < model_.Count()) {
      model_.ClickRow(v);  // that item alone, focused
    } else {
      // Iterates over a copy, because SetSelected erases from the vector SelectedRows refers to.
      for (int r : std::vector<int>(model_.SelectedRows())) model_.SetSelected(r, false);
      model_.SetItemIndex(-1);
    }
  });
}
void TCustomListView::SetItemSelected(int index, bool v) {
  if (index < 0 || index >= items_->Count()) return;
  ChangeSelection([&] {
    // Single selection moves selection and caret together; in multi selection the one row changes
    // and the caret stays.
    if (v && !model_.MultiSelect()) model_.SetItemIndex(index);
    else model_.SetSelected(index, v);
  });
}
void TCustomListView::SetItemFocusedIndex(int index) {
  if (index < 0 || index >= items_->Count()) return;
  // The focused item moves without changing the selection (in single
  // selection too: focusing an item does not select it).
  ChangeSelection([&] { model_.SetCaretRow(index); });
}
TListItem* TCustomListView::Selected() {
  const auto& s = model_.SelectedRows();
  // With several rows selected this is the topmost, since the rows are ascending.
  return s.empty() ? nullptr : ItemOf(s.front());
}
void TCustomListView::SetSelected(TListItem* item) { SetItemIndex(item ? item->Index() : -1); }
TListItem* TCustomListView::ItemFocused() { return ItemOf(model_.CaretRow()); }
void TCustomListView::SetItemFocused(TListItem* item) {
  if (item) SetItemFocusedIndex(item->Index());
}
void TCustomListView::ClearSelection() {
  ChangeSelection([&] {
    // The caret row keeps its place; just the selected rows are dropped.
    for (int r : std::vector<int>(model_.SelectedRows())) model_.SetSelected(r, false);
  });
}
void TCustomListView::SelectAll() {
  if (!model_.MultiSelect()) return;
  ChangeSelection([&] {
    for (int i = 0; i < model_.Count(); ++i) model_.SetSelected(i, true);
  });
}
// An empty list still has top index 0, so the count decides between an item and null.
TListItem* TCustomListView::TopItem() { return ItemOf(model_.Count() ? model_.TopIndex() : -1); }

// ---- geometry
int TCustomListView::GetCountPerPage() { return model_.PageRows(); }

int TCustomListView::ColumnsPerRowIcon() {
  int cell = viewStyle_ == vsIcon ? kIconCellWidth : kListCellWidth;
  // At least one column, because IconCellRect divides by this number. A 250-pixel area holds three
  // 75-pixel icon cells.
  return std::max(1, ItemsArea().Width() / cell);
}

// Gives a cell in client coordinates with the scroll offset already taken off; the index is not
// checked here. With 3 columns, icon item 7 falls in column 7 % 3 = 1 and row 7 / 3 = 2.
TRect TCustomListView::IconCellRect(int index) {
  TRect a = ItemsArea();
  int rh = RowHeight();
  switch (viewStyle_) {
    case vsIcon: {
      int ih = largeImages_ ? largeImages_->Height() : 32;
      // Room for the image and two lines of text: a 32-pixel image and a text height of 13 make 32
      // + 4 + 26 + 6 = 68.
      int cellH = ih + 4 + 2 * FontTextHeight(Font()) + 6;
      int cols = ColumnsPerRowIcon();
      return rtl::Bounds(a.Left + (index % cols) * kIconCellWidth, a.Top + (index / cols) * cellH - iconScrollY_,
                         kIconCellWidth, cellH);
    }
    case vsSmallIcon: {
      int cols = ColumnsPerRowIcon();
      return rtl::Bounds(a.Left + (index % cols) * kListCellWidth, a.Top + (index / cols) * rh - iconScrollY_,
                         kListCellWidth, rh);
    }
    default: {  // vsList: columns filled top to bottom
      // An area lower than one row still counts as one row per column, which keeps the divisions
      // below valid.
      int rows = std::max(1, a.Height() / rh);
      return rtl::Bounds(a.Left + (index / rows) * kListCellWidth - scrollX_, a.Top + (index % rows) * rh,
                         kListCellWidth, rh);
    }
  }
}

TRect TCustomListView::GetItemRect(int index, TDisplayCode code) {
  // Invalid indexes, such as a caret of -1 from ChangeSelection, give an empty rectangle.
  if (index < 0 || index >= items_->Count()) return TRect();
  if (viewStyle_ != vsReport) {
    TRect c = IconCellRect(index);
    if (viewStyle_ == vsIcon && (code == drIcon || code == drLabel)) {
      int ih = largeImages_ ? largeImages_->Height() : 32;
      return code == drIcon ? rtl::Rect(c.Left, c.Top + 2, c.Right, c.Top + 2 + ih)
                            : rtl::Rect(c.Left, c.Top + ih + 4, c.Right, c.Bottom);
    }
    int iw = smallImages_ ? smallImages_->Width() + 2 : 0;
    if (code == drIcon) return rtl::Rect(c.Left, c.Top, c.Left + iw, c.Bottom);
    if (code == drLabel) return rtl::Rect(c.Left + iw, c.Top, c.Right, c.Bottom);
    return c;
  }
  TRect a = ItemsArea();
  int top = a.Top + model_.RowTop(index);
  int x = a.Left - scrollX_;
  // Without columns the caption takes the whole width of the area.
  int w0 = columns_->Count() ? columns_->Items(0)->Width() : a.Width();
  int iw = smallImages_ ? smallImages_->Width() + 2 : 0;
  switch (code) {
    case drIcon: return rtl::Rect(x + 2, top, x + 2 + iw, top + RowHeight());
    case drLabel: return rtl::Rect(x + 2 + iw, top, x + w0, top + RowHeight());
    case drSelectBounds:
      // Without row select the selectable part is the first column; with it, the full row below
      // applies.
      if (!rowSelect_) return rtl::Rect(x, top, x + w0, top + RowHeight());
      [[fallthrough]];
    // The row starts at a.Left - scrollX_, so scrollX_ is added to the width to reach the right
    // edge: offset 40 in a 200-pixel area runs from -40 to 200.
    default: return rtl::Rect(x, top, x + std::max(TotalColumnWidth(), a.Width() + scrollX_), top + RowHeight());
  }
}

TListItem* TCustomListView::GetItemAt(int x, int y) {
  TRect a = ItemsArea();
  if (!a.Contains(TPoint{x, y})) return nullptr;
  if (viewStyle_ == vsReport) {
    // The model counts y from the top of the first visible row, so the border and header are taken
    // off first.
    int row = model_.RowAt(y - a.Top, true);
    if (row < 0) return nullptr;
    // Without row select a click beside the first column hits no item, even when it lands on
    // sub-item text.
    TRect r = GetItemRect(row, rowSelect_ ? drBounds : drSelectBounds);
    return x < r.Right ? ItemOf(row) : nullptr;
  }
  for (int i = 0; i < items_->Count(); ++i)
    if (IconCellRect(i).Contains(TPoint{x, y})) return ItemOf(i);
  return nullptr;
}

void TCustomListView::Scroll(int dx, int dy) {
  TRect a = ItemsArea();
  if (viewStyle_ == vsReport) {
    // The division drops part rows, so a vertical move smaller than one row leaves the top row
    // unchanged in the report style.
    int rows = dy / RowHeight();
    model_.SetTopIndex(model_.TopIndex() + rows);
    scrollX_ = std::clamp(scrollX_ + dx, 0, std::max(0, TotalColumnWidth() - a.Width()));
  } else if (int n = items_->Count(); viewStyle_ == vsList) {
    // The right edge of the last cell plus the current offset is the full content width; the
    // offset may go no further than content less area.
    int content = n ? IconCellRect(n - 1).Right + scrollX_ - a.Left : 0;
    scrollX_ = std::clamp(scrollX_ + dx, 0, std::max(0, content - a.Width()));
  } else {
    int content = n ? IconCellRect(n - 1).Bottom + iconScrollY_ - a.Top : 0;
    iconScrollY_ = std::clamp(iconScrollY_ + dy, 0, std::max(0, content - a.Height()));
  }
  UpdateScroll();
  if (header_) InvalidateRect(header_, nullptr, FALSE);
  Invalidate();
}

// ---- header
TRect TCustomListView::HeaderItemRect(int index) {
  // Coordinates belong to the header window, shifted by the same scrollX_ as the rows so that
  // columns line up. An index equal to the column count gives an empty rectangle at the right end,
  // which the hit test and PaintHeader use.
  int x = -scrollX_;
  for (int i = 0; i < index && i < columns_->Count(); ++i) x += columns_->Items(i)->Width();
  int w = index < columns_->Count() ? columns_->Items(index)->Width() : 0;
  return rtl::Rect(x, 0, x + w, HeaderHeight());
}

int TCustomListView::HeaderHitTest(TPoint p, UINT* flags) {
  UINT f = HHT_NOWHERE;
  int item = -1;
  int n = columns_->Count();
  // Dividers first: the rightmost column whose right edge is within reach, a
  // column that cannot grow (hidden, MaxWidth reached by a zero width) passed over.
  for (int i = n - 1; i >= 0 && item < 0; --i) {
    TRect r = HeaderItemRect(i);
    if (std::abs(p.X - r.Right) <= kHeaderDividerSlop && p.Y >= 0 && p.Y < HeaderHeight()) {
      TListColumn* c = columns_->Items(i);
      // With widths 100 and 0 both right edges lie at 100 and the second column is tried first; a
      // MaxWidth of 1 on it lets the search go on to the first.
      if (c->Width() == 0 && c->MaxWidth() > 0 && c->MaxWidth() <= 1) continue;
      item = i;
      f = HHT_ONDIVIDER;
    }
  }
  if (item < 0) {
    for (int i = 0; i < n; ++i) {
      TRect r = HeaderItemRect(i);
      if (p.X >= r.Left && p.X < r.Right && p.Y >= 0 && p.Y < HeaderHeight()) {
        item = i;
        f = HHT_ONHEADER;
        break;
      }
    }
    // Column n is the end of the last section, so this marks the free space to its right.
    if (item < 0 && p.X >= HeaderItemRect(n).Left) f = HHT_TORIGHT;
  }
  if (flags) *flags = f;
  return item;
}

void TCustomListView::HeaderSetCursor(HWND h) {
  POINT p;
  GetCursorPos(&p);
  ::win::ScreenToClient(h, &p);
  UINT f = 0;
  // The resize cursor also stays during a drag, when the pointer may have left the divider because
  // the width hit a limit.
  HeaderHitTest({p.X, p.Y}, &f);
  ::win::SetCursor(LoadCursorW(nullptr, (f & HHT_ONDIVIDER) || dragColumn_ >= 0 ? IDC_SIZEWE : IDC_ARROW));
}

void TCustomListView::HeaderMouse(UINT msg, TPoint p) {
  switch (msg) {
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      // Open label edits are accepted first, since the editor would not follow a column that
      // moves.
      if (editor_) EndEdit(true);
      UINT f = 0;
      int i = HeaderHitTest(p, &f);
      if (f & HHT_ONDIVIDER) {
        dragColumn_ = i;
        // The drag works from the starting point and width, so passing a limit leaves no error
        // behind: width 80 grabbed at x 200 and moved to 230 gives 110, whatever came between.
        dragStartX_ = p.X;
        dragStartWidth_ = columns_->Items(i)->Width();
        SetCapture(header_);
      } else if (f & HHT_ONHEADER) {
        pressedSection_ = i;
        SetCapture(header_);
        InvalidateRect(header_, nullptr, FALSE);
      }
      return;
    }
    case WM_MOUSEMOVE:
      if (dragColumn_ >= 0) {
        TListColumn* c = columns_->Items(dragColumn_);
        int w = c->ClampWidth(dragStartWidth_ + p.X - dragStartX_);
        c->SetWidth(w);
      }
      return;
    case WM_LBUTTONUP: {
      int col = -1;
      if (pressedSection_ >= 0) {
        UINT f = 0;
        // A click counts if the button comes up over the section it went down on, and not on a
        // divider.
        if (HeaderHitTest(p, &f) == pressedSection_ && (f & HHT_ONHEADER)) col = pressedSection_;
      }
      dragColumn_ = pressedSection_ = -1;
      // Releasing the capture sends WM_CAPTURECHANGED, which resets the press, so the clicked
      // column was saved in col beforehand.
      if (GetCapture() == header_) ReleaseCapture();
      InvalidateRect(header_, nullptr, FALSE);
      // Called last, so a handler that rearranges the columns finds no press or drag in progress.
      if (col >= 0 && col < columns_->Count()) ColClick(columns_->Items(col));
      return;
    }
    default: return;
  }
}

void TCustomListView::PaintHeader(HDC dc) {
  RECT cr;
  GetClientRect(header_, &cr);
  stddraw::FillSolid(dc, cr, gdi::clBtnFace);
  gdi::HGDIOBJ old = gdi::SelectObject(dc, Font()->Handle());
  int n = columns_->Count();
  // The extra round with i == n draws an empty raised section from the last column to past the
  // right edge.
  for (int i = 0; i <= n; ++i) {
    TRect r = i < n ? HeaderItemRect(i) : rtl::Rect(HeaderItemRect(n).Left, 0, cr.Right + 2, HeaderHeight());
    if (r.Width() <= 0) continue;
    bool pressed = i == pressedSection_;
    if (pressed) {
      gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::ColorToRGB(gdi::clBtnShadow));
      gdi::FrameRect(dc, &r, b);
      gdi::DeleteObject(b);
    } else {
      gdi::DrawEdge(dc, &r, gdi::EDGE_RAISED, gdi::BF_RECT);
    }
    if (i == n) continue;
    TListColumn* c = columns_->Items(i);
    TRect t = rtl::Rect(r.Left + 6, r.Top + 1, r.Right - 6, r.Bottom - 1);
    // A pressed section moves its content one pixel right and down.
    if (pressed) t = rtl::Rect(t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1);
    if (smallImages_ && c->ImageIndex() >= 0 && c->ImageIndex() < smallImages_->Count() && t.Width() > 0) {
      // Clipping keeps an image from running into the next section when the column is narrower
      // than it.
      int save = gdi::SaveDC(dc);
      gdi::IntersectClipRect(dc, r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
      smallImages_->DrawToDC(dc, t.Left, t.Top + (t.Height() - smallImages_->Height()) / 2, c->ImageIndex(), Enabled());
      gdi::RestoreDC(dc, save);
      t.Left += smallImages_->Width() + 4;
    }
    unsigned al = c->Alignment() == taCenter ? gdi::DT_CENTER : c->Alignment() == taRightJustify ? gdi::DT_RIGHT : gdi::DT_LEFT;
    stddraw::DrawTextIn(dc, c->Caption(), t, gdi::clBtnText,
                        al | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
  }
  // The font belongs to the control, so the context gets its previous one back before the caller
  // releases it.
  gdi::SelectObject(dc, old);
}

// ---- painting
void TCustomListView::DrawRow(HDC dc, int index, TRect rect) {
  TListItem* item = ItemOf(index);
  if (!item) return;
  bool sel = model_.Selected(index);
  bool focused = Focused();
  // Without the focus a selected row is painted in the button face colour, or not marked at all
  // when hideSelection_ is set.
  bool showSel = sel && (focused || !hideSelection_);
  TColor selBk = focused ? gdi::clHighlight : gdi::clBtnFace;
  TColor selText = focused ? gdi::clHighlightText : gdi::clWindowText;
  // A view without columns still goes round once and draws the caption over the full width.
  int n = std::max(1, columns_->Count());
  int x = rect.Left;
  int iw = smallImages_ ? smallImages_->Width() + 2 : 0;
  if (showSel && rowSelect_) stddraw::FillSolid(dc, rtl::Rect(x, rect.Top, x + TotalColumnWidth(), rect.Bottom), selBk);
  for (int c = 0; c < n; ++c) {
    int w = columns_->Count() ? columns_->Items(c)->Width() : rect.Width();
    TRect cell = rtl::Rect(x, rect.Top, x + w, rect.Bottom);
    x += w;
    if (w <= 0) continue;
    // Column 0 shows the caption and column c the sub-item c - 1; a row with fewer sub-items
    // leaves the rest blank.
    String text = c == 0 ? item->Caption()
                         : (c - 1 < item->SubItems()->Count() ? item->SubItems()->Get(c - 1) : String());
    TRect t = rtl::Rect(cell.Left + 6, cell.Top, cell.Right - 6, cell.Bottom);
    bool hl = showSel && (rowSelect_ || c == 0);
    if (c == 0) {
      if (smallImages_ && item->ImageIndex() >= 0 && item->ImageIndex() < smallImages_->Count()) {
        Canvas()->SetHandle(dc);
        smallImages_->Draw(Canvas(), cell.Left + 2, cell.Top + (cell.Height() - smallImages_->Height()) / 2,
                           item->ImageIndex(), Enabled());
      }
      // Image space is reserved even for items without an image, so that the captions line up.
      t.Left = cell.Left + 2 + iw + 2;
      if (hl && !rowSelect_) {
        // Without row select the highlight is as wide as the text, cut off at the column's edge.
        int tw = FontTextWidth(Font(), text) + 4;
        stddraw::FillSolid(dc, rtl::Rect(t.Left - 2, cell.Top, std::min(cell.Right, t.Left + tw), cell.Bottom), selBk);
      }
    }
    unsigned al = gdi::DT_LEFT;
    if (columns_->Count()) {
      TAlignment a = columns_->Items(c)->Alignment();
      al = a == taCenter ? gdi::DT_CENTER : a == taRightJustify ? gdi::DT_RIGHT : gdi::DT_LEFT;
    }
    stddraw::DrawTextIn(dc, text, t, hl ? selText : (Enabled() ? Font()->Color() : gdi::clGrayText),
                        al | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_END_ELLIPSIS);
  }
  if (focused && index == model_.CaretRow()) {
    TRect fr = rowSelect_ ? rtl::Rect(rect.Left, rect.Top, rect.Left + TotalColumnWidth(), rect.Bottom)
                          : GetItemRect(index, drLabel);
    Canvas()->SetHandle(dc);
    Canvas()->DrawFocusRect(fr);
  }
}

void TCustomListView::DrawIconItem(HDC dc, int index, TRect rect) {
  TListItem* item = ItemOf(index);
  if (!item) return;
  // Same rule as in DrawRow: an unfocused view marks its selection only when hideSelection_ is
  // off.
  bool sel = model_.Selected(index) && (Focused() || !hideSelection_);
  TColor selBk = Focused() ? gdi::clHighlight : gdi::clBtnFace;
  TColor selText = Focused() ? gdi::clHighlightText : gdi::clWindowText;
  TCustomImageList* il = viewStyle_ == vsIcon ? largeImages_ : smallImages_;
  TRect icon = GetItemRect(index, drIcon), label = GetItemRect(index, drLabel);
  Canvas()->SetHandle(dc);
  if (il && item->ImageIndex() >= 0 && item->ImageIndex() < il->Count())
    il->Draw(Canvas(), icon.Left + (icon.Width() - il->Width()) / 2, icon.Top + (icon.Height() - il->Height()) / 2,
             item->ImageIndex(), Enabled());
  unsigned flags = viewStyle_ == vsIcon ? gdi::DT_CENTER | gdi::DT_WORDBREAK | gdi::DT_END_ELLIPSIS
                                        : gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_END_ELLIPSIS;
  // One rectangle serves highlight, text and focus frame, so all three keep the same 2-pixel
  // inset.
  TRect t = rtl::Rect(label.Left + 2, label.Top, label.Right - 2, label.Bottom);
  if (sel) stddraw::FillSolid(dc, t, selBk);
  stddraw::DrawTextIn(dc, item->Caption(), t, sel ? selText : Font()->Color(), flags | gdi::DT_NOPREFIX);
  if (Focused() && index == model_.CaretRow()) Canvas()->DrawFocusRect(t);
}

void TCustomListView::Paint() {
  HDC dc = Canvas()->Handle();
  TRect a = ItemsArea();
  int saved = stddraw::BeginFramedPaint(dc, ClientRect(), Color(), borderStyle_ == bsSingleBorder, a);
  gdi::SelectObject(dc, Font()->Handle());
  TRect clip = Canvas()->ClipRect();
  int count = items_->Count();
  if (viewStyle_ == vsReport) {
    int rh = RowHeight();
    // Rows above the clip are skipped: a clip top 80 pixels below the area's top with 17-pixel
    // rows starts 80 / 17 = 4 rows further down.
    int first = model_.TopIndex() + std::max(0, (clip.Top - a.Top) / rh);
    for (int i = first; i < count; ++i) {
      TRect r = GetItemRect(i);
      if (r.Top >= std::min(a.Bottom, clip.Bottom)) break;
      DrawRow(dc, i, r);
    }
    // Lines come after the rows, or the selection fill would cover them. They run on to the bottom
    // of the area even where no row is left.
    if (gridLines_) {
      gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::ColorToRGB(gdi::clBtnFace));
      int x = a.Left - scrollX_;
      for (int c = 0; c < columns_->Count(); ++c) {
        x += columns_->Items(c)->Width();
        TRect line = rtl::Rect(x - 1, a.Top, x, a.Bottom);
        gdi::FillRect(dc, &line, b);
      }
      for (int y = a.Top + rh - 1; y < a.Bottom; y += rh) {
        TRect line = rtl::Rect(a.Left, y, a.Right, y + 1);
        gdi::FillRect(dc, &line, b);
      }
      gdi::DeleteObject(b);
    }
  } else {
    for (int i = 0; i < count; ++i) {
      TRect r = IconCellRect(i);
      if (r.Bottom <= a.Top || r.Right <= a.Left) continue;
      // Cells are ordered by row in the icon styles and by column in the list style, so the first
      // one past the edge ends the loop.
      if ((viewStyle_ != vsList && r.Top >= a.Bottom) || (viewStyle_ == vsList && r.Left >= a.Right)) break;
      DrawIconItem(dc, i, r);
    }
  }
  // Undoes the font selection and whatever BeginFramedPaint set on the context.
  gdi::RestoreDC(dc, saved);
}

// ---- input
void TCustomListView::KeyDown(rtl::Word& key, TShiftState shift) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyDown(key, shift);
  if (!here.Alive()) return;
  TListModel::TKey k;
  // The base class got the key by reference first, so a handler that sets it to 0 prevents the
  // actions here.
  switch (key) {
    case VK_UP: k = TListModel::TKey::Up; break;
    case VK_DOWN: k = TListModel::TKey::Down; break;
    case VK_PRIOR: k = TListModel::TKey::PageUp; break;
    case VK_NEXT: k = TListModel::TKey::PageDown; break;
    case VK_HOME: k = TListModel::TKey::Home; break;
    case VK_END: k = TListModel::TKey::End; break;
    case VK_LEFT: case VK_RIGHT:
      // A report has nothing beside a row, so Left and Right scroll it 8 pixels; in the other
      // styles they step to the previous or next item.
      if (viewStyle_ == vsReport) Scroll(key == VK_LEFT ? -kHLineStep : kHLineStep, 0);
      else ChangeSelection([&] { model_.Navigate(key == VK_LEFT ? TListModel::TKey::Up : TListModel::TKey::Down, shift.Contains(ssShift)); });
      key = 0;
      return;
    case VK_F2:
      if (!readOnly_ && model_.CaretRow() >= 0) EditItem(model_.CaretRow());
      key = 0;
      return;
    case 'A':
      if (shift.Contains(ssCtrl)) {
        SelectAll();
        key = 0;
      }
      // Without Ctrl the key stays as it was, and the letter can reach the type-ahead in KeyPress.
      return;
    default: return;
  }
  key = 0;
  int top = model_.TopIndex();
  const TLiveness live = Liveness();
  ChangeSelection([&] { model_.Navigate(k, shift.Contains(ssShift)); });  // selection handlers may free the view
  // ChangeSelection repaints just the changed rows, but when the top row moves, the others move
  // too.
  if (live.Alive() && top != model_.TopIndex()) Invalidate();
}

void TCustomListView::KeyPress(char16_t& key) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyPress(key);
  if (!here.Alive()) return;
  // Control characters such as Enter, Escape and Backspace are not part of a search.
  if (key < 0x20) return;
  // Type-ahead: the typed prefix selects the next item it starts.
  DWORD now = GetTickCountWin();
  if (now - searchTime_ > kSearchResetMs) search_.clear();
  searchTime_ = now;
  search_ += key;
  int from = model_.CaretRow();
  // A first letter looks from the row after the caret, a longer prefix from the caret row itself.
  // With the caret on row 4, "b" starts at row 5, while "ba" passes 3 and so tries row 4 first,
  // staying there if it still fits.
  int start = search_.size() > 1 ? from - 1 : from;
  int hit = -1;
  if (ownerData_) {  // the owner knows its rows; fetching each one would be slow
    if (OnDataFind) OnDataFind(this, search_, start + 1, true, hit);
  } else {
    auto caption = [this](int i) { return items_->Items(i)->Caption(); };
    hit = TListModel::FindPrefix(caption, items_->Count(), search_, start);
  }
  // The owner's handler may answer with any number, so one past the end counts as not found.
  if (hit >= items_->Count()) hit = -1;
  if (hit < 0) return;
  const TLiveness live = Liveness();
  ChangeSelection([&] { model_.ClickRow(hit); });
  if (live.Alive()) Invalidate();
}

void TCustomListView::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TLiveness live = Liveness();
  // A press elsewhere accepts the open label edit. This comes before the hit test, because its
  // handlers can change the list.
  if (editor_) EndEdit(true);
  if (!live.Alive()) return;
  // The press before a double click took the focus; a double-click handler
  // may have given it away since, on purpose.
  if (!shift.Contains(ssDouble) && CanFocus() && !Focused()) {
    SetFocus();
    if (!live.Alive()) return;
  }
  if (!shift.Contains(ssDouble) && (button == mbLeft || button == mbRight)) {
    TListItem* item = GetItemAt(x, y);
    int row = item ? item->Index() : -1;
    if (row >= 0) {
      // A right press on a selected row keeps the whole selection, so a context menu can act on
      // it. Shift and Ctrl count for the left button only.
      if (button == mbLeft || !model_.Selected(row))
        ChangeSelection([&] { model_.ClickRow(row, shift.Contains(ssShift) && button == mbLeft, shift.Contains(ssCtrl) && button == mbLeft); });
    } else if (!shift.Contains(ssCtrl) && !shift.Contains(ssShift)) {
      // Empty space clears the selection, unless a modifier shows that it is being built up.
      ClearSelection();
    }
    if (!live.Alive()) return;
  }
  // The base class runs last, so its mouse handlers see the new selection.
  TCustomControl::MouseDown(button, shift, x, y);
}

// ---- label editing
void TCustomListView::EditItem(int index) {
  if (readOnly_ || index < 0 || index >= items_->Count() || editor_) return;
  TListItem* item = ItemOf(index);
  bool allow = true;
  const TLiveness live = Liveness();
  // The handler may refuse the edit through allow.
  if (OnEditing) OnEditing(this, item, allow);
  if (!live.Alive() || !allow) return;
  // The label's rectangle depends on the scroll position, so the item is brought into view before
  // it is measured.
  item->MakeVisible(false);
  TRect r = GetItemRect(index, drLabel);
  r.Left += 2;
  editIndex_ = index;
  editor_ = TInplaceEdit::Open(this, r, 40, item->Caption(), [this](bool accept) { EndEdit(accept); });
}

void TCustomListView::EndEdit(bool accept) {
  if (!editor_) return;
  TCustomEdit* e = editor_;
  int index = editIndex_;
  // Both fields are reset before the editor closes, so a second EndEdit set off by the closing,
  // for example through a focus change, returns at once.
  editor_ = nullptr;
  editIndex_ = -1;
  TLiveness live = Liveness();
  String s = TInplaceEdit::Close(e, this);
  // Closing may have run handlers that shortened the list, so the index is checked again before
  // the text is stored.
  if (!live.Alive() || !accept || index < 0 || index >= items_->Count()) return;
  Edit(ItemOf(index), s);
}

void TCustomListView::ColClick(TListColumn* column) {
  if (OnColumnClick) OnColumnClick(this, column);
}

void TCustomListView::Edit(TListItem* item, String& text) {
  TLiveness live = Liveness();
  // The text is passed by reference, so the handler can correct it before it becomes the caption.
  if (OnEdited) OnEdited(this, item, text);
  // The view owns the item, so the item may be used only while the view is still alive.
  if (live.Alive()) item->SetCaption(text);
}

void TCustomListView::Dispatch(TMessage& m) {
  // The scroll bar helper sees each message first and may consume it.
  if (bars_.Handle(m)) return;
  switch (m.Msg) {
    // Asks the dialog to leave arrow keys and characters to the list instead of using them to move
    // between controls.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    // Selection colours and the focus frame depend on the focus, so the view is repainted; the
    // message still goes to the base class.
    case WM_SETFOCUS: case WM_KILLFOCUS: Invalidate(); break;
    case WM_MOUSEWHEEL:
      // One notch is 120 and scrolls three rows; the sign is turned because a forward roll goes
      // up. With 17-pixel rows, +120 gives -1 * 3 * 17 = -51 pixels, or three rows back.
      Scroll(0, -short(HIWORD(m.WParam)) / 120 * 3 * RowHeight());
      m.Result = 1;
      return;
    case WM_VSCROLL: {
      if (viewStyle_ != vsReport) {  // icon styles: pixels
        // The range end is a large stand-off value, because Scroll itself clamps the offset to the
        // content.
        if (auto y = ScrollRequestPos(m.WParam, iconScrollY_, RowHeight(), ItemsArea().Height(), 1 << 30, HIWORD(m.WParam)))
          Scroll(0, *y - iconScrollY_);
        return;
      }
      // The position inside the message has 16 bits, too few for a long list, so the thumb
      // position is obtained separately.
      int thumb = FullThumbPos(Handle(), SB_VERT, m.WParam);
      if (auto top = ScrollRequestPos(m.WParam, model_.TopIndex(), 1, model_.PageRows(), model_.Count(), thumb))
        Scroll(0, (*top - model_.TopIndex()) * RowHeight());
      return;
    }
    case WM_HSCROLL: {
      int line = viewStyle_ == vsList ? kListCellWidth : kHLineStep;  // the list style steps a column
      if (auto x = ScrollRequestPos(m.WParam, scrollX_, line, ItemsArea().Width(), 1 << 30, HIWORD(m.WParam)))
        Scroll(*x - scrollX_, 0);
      return;
    }
    case LVM_GETITEMCOUNT: m.Result = items_->Count(); return;
    case LVM_GETCOUNTPERPAGE: m.Result = GetCountPerPage(); return;
    case LVM_GETTOPINDEX: m.Result = model_.TopIndex(); return;
    // The distances are pixels, which Scroll turns into whole rows in the report style.
    case LVM_SCROLL: Scroll(int(m.WParam), int(m.LParam)); m.Result = TRUE; return;
    case LVM_GETITEMRECT:
      // The structure works both ways: its Left field carries the wanted part of the item in, and
      // the rectangle then overwrites it.
      if (!m.LParam) return;
      *reinterpret_cast<RECT*>(m.LParam) = GetItemRect(int(m.WParam), TDisplayCode(reinterpret_cast<RECT*>(m.LParam)->Left));
      m.Result = TRUE;
      return;
    case CM_FONTCHANGED:
      // The base class handles the change first; row and header heights are measured from the font
      // after that.
      TCustomControl::Dispatch(m);
      UpdateViewport();
      LayoutHeader();
      return;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

}  // namespace forms
