/*
 * Computes the geometry of a skinned tab strip and turns mouse, wheel, keys and scroller into page
 * selection, scrolling and closing. Layout places the visible tabs from the item size, the font
 * and FFirstTab; TCM_GETITEMRECT and TCM_ADJUSTRECT hand its results out after fitting them to
 * style and skin, and hit tests, scroller and page alignment ask through these messages.
 * GetSkinData copies the skin description into fields, so it has to run before code that reads
 * them. Tab indexes count visible tabs while page indexes count all pages, and the two differ as
 * soon as a tab is hidden.
 */
#include "skin/controls/bsSkinPageControl.h"

#include <algorithm>

#include "platform/forms/StdCtrls.h"
#include "platform/win/WinApi.h"
#include "skin/data/bsResourceStrData.h"

namespace skin {

using forms::TTabSheet;

namespace {

// Scroll code in the low word of WM_HSCROLL's WParam. ScrollerChange sends it with the new first
// tab in the high word, and Dispatch ignores other codes.
constexpr int SB_THUMBPOSITION = 4;

TRect Shifted(TRect R, int DX, int DY) { return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }
// Right and bottom edges are exclusive, so a point on the border of two adjoining tabs hits just
// one of them.
bool InRect(const TRect& R, int X, int Y) { return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom; }

}  // namespace

// ------------------------------------------------------------------ tab sheet
TbsSkinCustomTabSheet::TbsSkinCustomTabSheet(TComponent* AOwner) : TTabSheet(AOwner) {
  FWallPaper = std::make_unique<gdi::TBitmap>();
}

// Leaves the page control here, while the sheet's own members still exist; they are gone once the
// base destructor runs.
TbsSkinCustomTabSheet::~TbsSkinCustomTabSheet() { SetPageControl(nullptr); }

// Gives nullptr both for a sheet without a page control and for one in a page control of another
// kind.
TbsSkinPageControl* TbsSkinCustomTabSheet::SkinPageControl() const {
  return dynamic_cast<TbsSkinPageControl*>(PageControl());
}

// Copies the picture, so the caller keeps its bitmap. With nullptr a fresh empty bitmap takes its
// place, which keeps FWallPaper non-null for the next Assign.
void TbsSkinCustomTabSheet::SetWallPaper(gdi::TBitmap* Value) {
  if (Value)
    FWallPaper->Assign(Value);
  else
    FWallPaper = std::make_unique<gdi::TBitmap>();
  Invalidate();
}

void TbsSkinCustomTabSheet::SetImageIndex(int Value) {
  FImageIndex = Value;
  if (PageControl()) PageControl()->Invalidate();
}

void TbsSkinCustomTabSheet::Paint() { PaintBG(Canvas()->Handle()); }

void TbsSkinCustomTabSheet::Resize() {
  TTabSheet::Resize();
  Invalidate();
  TbsSkinPageControl* PC = SkinPageControl();
  // A stretched skin background changes with the sheet's size, so the children have to check what
  // lies behind them. GetSkinData comes first because it fills both SkinIndex and StretchEffect.
  if (PC && PC->SkinData() && !PC->SkinData()->Empty) {
    PC->GetSkinData();
    if (PC->SkinIndex() != -1 && PC->StretchEffect) CheckChildrenBackground();
  }
}

void TbsSkinCustomTabSheet::CheckChildrenBackground() {
  // Reaches direct children that are window controls; other controls and deeper levels are not
  // told.
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* W = dynamic_cast<forms::TWinControl*>(Controls(i))) W->Perform(MSG_CHECK_PARENT_BACKGROUND, 0, 0);
}

void TbsSkinCustomTabSheet::Dispatch(TMessage& M) {
  if (M.Msg == MSG_SKIN_PAINT_TO_DC) {
    M.Result = SKIN_PAINT_TO_DC_ANSWER;
    return;
  }
  TTabSheet::Dispatch(M);
}

// ------------------------------------------------------------------ page control
TbsSkinPageControl::TbsSkinPageControl(TComponent* AOwner) : forms::TPageControl(AOwner) {
  FDefaultFont = std::make_unique<gdi::TFont>();
  FDefaultFont->SetName(u"Arial");
  FDefaultFont->SetHeight(14);
  FDefaultFont->SetColor(gdi::clBtnText);
  Font()->Assign(FDefaultFont.get());
  // Holds no pictures: its width (tabs at top or bottom) or height (tabs at the sides) is a
  // running sum of the extra room a tab needs for image and close button. AddRoom changes it,
  // ReservedRoom reads it, and it starts at 1.
  FTempImages = std::make_unique<forms::TCustomImageList>(nullptr, 1, 1);
  // What loading does for a control without a skin entry.
  SetItemSize(FTabWidth, FDefaultItemHeight);
}

TbsSkinPageControl::~TbsSkinPageControl() {
  if (FSD) FSD->RemoveFreeNotification(this);
  if (FImages) FImages->RemoveFreeNotification(this);
}

// The free notification moves from the old skin data to the new, so that Notification can clear
// FSD if the skin data dies first. The look is applied at once only for a filled skin outside the
// designer.
void TbsSkinPageControl::SetSkinData(TbsSkinData* Value) {
  if (FSD) FSD->RemoveFreeNotification(this);
  FSD = Value;
  if (FSD) FSD->FreeNotification(this);
  if (FSD && !FSD->Empty && !ComponentState().Contains(rtl::csDesigning)) ChangeSkinData();
}

// FIndex of -1 stands for the plain look. In that case the other skin fields, apart from
// BGPictureIndex, keep their earlier values, so they mean something only while a skin entry is
// found.
void TbsSkinPageControl::GetSkinData() {
  BGPictureIndex = -1;
  if (!FSD) {
    FIndex = -1;
    return;
  }
  FIndex = FSD->Empty ? -1 : FSD->GetControlIndex(FSkinDataName);
  if (FIndex == -1) return;
  auto* D = dynamic_cast<TbsDataSkinTabControl*>(SkinDescriptionAt(FSD, FIndex));
  if (!D) {  // a description of another kind: the plain look
    FIndex = -1;
    return;
  }
  Picture = SkinPictureAt(FSD, D->PictureIndex);
  SkinRect = D->SkinRect;
  ClRect = D->ClRect;
  TabRect = D->TabRect;
  // A skin without a separate active tab picture shows the normal one for the selected tab too.
  ActiveTabRect = IsEmptyRect(D->ActiveTabRect) ? D->TabRect : D->ActiveTabRect;
  FocusTabRect = IsEmptyRect(D->FocusTabRect) ? D->ActiveTabRect : D->FocusTabRect;
  MouseInTabRect = D->MouseInTabRect;
  TabsBGRect = D->TabsBGRect;
  LTPoint = D->LTPoint;
  RTPoint = D->RTPoint;
  LBPoint = D->LBPoint;
  RBPoint = D->RBPoint;
  TabLeftOffset = D->TabLeftOffset;
  TabRightOffset = D->TabRightOffset;
  FontName = D->FontName;
  FontStyle = D->FontStyle;
  FontHeight = D->FontHeight;
  FontColor = D->FontColor;
  ActiveFontColor = D->ActiveFontColor;
  FocusFontColor = D->FocusFontColor;
  MouseInFontColor = D->MouseInFontColor;
  UpDown = D->UpDown;
  BGPictureIndex = D->BGPictureIndex;
  TabStretchEffect = D->TabStretchEffect;
  ShowFocus = D->ShowFocus;
  FocusOffsetX = D->FocusOffsetX;
  FocusOffsetY = D->FocusOffsetY;
  LeftStretch = D->LeftStretch;
  TopStretch = D->TopStretch;
  RightStretch = D->RightStretch;
  BottomStretch = D->BottomStretch;
  StretchEffect = D->StretchEffect;
  StretchType = D->StretchType;
  CloseButtonRect = D->CloseButtonRect;
  // The fallbacks chain: hot falls back to normal, and pressed to whatever hot came out as. A skin
  // that gives only CloseButtonRect thus uses that picture in all three states.
  ClosebuttonActiveRect = IsEmptyRect(D->CloseButtonActiveRect) ? CloseButtonRect : D->CloseButtonActiveRect;
  CloseButtonDownRect = IsEmptyRect(D->CloseButtonDownRect) ? ClosebuttonActiveRect : D->CloseButtonDownRect;
  ButtonTransparent = D->ButtonTransparent;
  ButtonTransparentColor = D->ButtonTransparentColor;
}

// Without a skin entry or a close button picture the button counts as 14 pixels wide.
int TbsSkinPageControl::GetCloseSize() {
  return !HasSkinEntry() || IsEmptyRect(CloseButtonRect) ? 14 : RectWidth(CloseButtonRect);
}

void TbsSkinPageControl::ChangeSkinData() {
  GetSkinData();
  if (FShowCloseButtons) {
    // The old button size is taken out of the reserved room before the new one goes in, or the
    // room would grow with each skin change. With sizes 14 and then 18, a room of 15 goes to 1 and
    // then to 19.
    AddRoom(-FCloseSize);
    FCloseSize = GetCloseSize();
    AddRoom(FCloseSize);
  }
  gdi::TFont F;
  int H;
  if (!HasSkinEntry()) {
    F.Assign(FDefaultFont.get());
    if (FSD && FSD->ResourceStrData()) F.SetCharset(gdi::BYTE(FSD->ResourceStrData()->CharSet));
    H = FTabHeight > 0 ? FTabHeight : FDefaultItemHeight;
  } else {
    if (FUseSkinFont)
      ApplyDescriptionFont(&F, FontName, FontHeight, FontStyle);
    else
      F.Assign(FDefaultFont.get());
    F.SetCharset(FSD->ResourceStrData() ? gdi::BYTE(FSD->ResourceStrData()->CharSet) : FDefaultFont->Charset());
    F.SetColor(FontColor);
    // A fixed tab height wins over the skin; otherwise the tab is as high as its picture in the
    // skin.
    H = FTabHeight > 0 ? FTabHeight : RectHeight(TabRect);
  }
  // The font goes in before the item size, because SetItemSize realigns the pages and tab lengths
  // are measured with this font.
  Font()->Assign(&F);
  SetItemSize(FTabWidth, H);
  UpdateScrollerPosition();
  Realign();
  // The scroller takes its skin name and skin data only when it is created, so it is destroyed
  // here and UpdateScroller makes a new one if tabs still overflow.
  RemoveScroller();
  UpdateScroller();
  if (ActivePage()) ActivePage()->Invalidate();
  Invalidate();
}

void TbsSkinPageControl::Notification(TComponent* AComponent, rtl::TOperation Operation) {
  forms::TPageControl::Notification(AComponent, Operation);
  if (Operation != rtl::opRemove) return;
  if (AComponent == FSD) {
    FSD = nullptr;
    FIndex = -1;
  }
  if (AComponent == FImages) {
    // The room taken for the images is given back before the pointer is dropped, since the amount
    // comes from the list's own size.
    AddRoom(-(FTabPosition == tpLeft || FTabPosition == tpRight ? FImages->Height() : FImages->Width()));
    FImages = nullptr;
    Invalidate();
  }
  if (AComponent == FSkinUpDown) FSkinUpDown = nullptr;
}

void TbsSkinPageControl::Loaded() {
  forms::TPageControl::Loaded();
  GetSkinData();
  // Only the plain look is sized here; with a skin entry the item size is left as it is.
  if (!HasSkinEntry()) {
    SetItemSize(FTabWidth, FTabHeight > 0 ? FTabHeight : FDefaultItemHeight);
    UpdateScrollerPosition();
    Realign();
  }
}

void TbsSkinPageControl::SetDefaultItemHeight(int Value) {
  FDefaultItemHeight = Value;
  GetSkinData();
  if (!HasSkinEntry()) {
    SetItemSize(FTabWidth, FTabHeight > 0 ? FTabHeight : FDefaultItemHeight);
    UpdateScrollerPosition();
    Realign();
  }
}

// ---- properties
void TbsSkinPageControl::SetTabPosition(TTabPosition Value) {
  if (FTabPosition == Value) return;
  FTabPosition = Value;
  Realign();
  Invalidate();
}

void TbsSkinPageControl::SetTabHeight(int Value) {
  FTabHeight = Value;
  // A height of 0 makes NativeThickness use the font's text height plus 6, until ChangeSkinData or
  // UpDateTabs puts in the default or skin height.
  SetItemSize(FTabWidth, Value);
}

void TbsSkinPageControl::SetTabWidth(int Value) {
  FTabWidth = Value;
  // Keeps the present item height when no fixed one is set. A width of 0 lets NativeTabLength
  // measure the captions.
  SetItemSize(Value, FTabHeight > 0 ? FTabHeight : FItemHeight);
}

void TbsSkinPageControl::SetMultiLine(bool Value) {
  if (FMultiLine == Value) return;
  FMultiLine = Value;
  // Wrapped rows do not scroll, so a scrolled strip starts again from its first tab and the
  // scroller goes.
  FFirstTab = 0;
  if (Value) RemoveScroller();
  Realign();
  Invalidate();
}

void TbsSkinPageControl::SetStyle(TTabStyle Value) {
  FStyle = Value;
  Realign();
  Invalidate();
}

// The result indexes VisibleTabs and the rectangles of Layout; it is -1 when there is no active
// page or its tab is hidden.
int TbsSkinPageControl::TabIndex() const {
  forms::TTabSheet* P = ActivePage();
  return P && P->TabVisible() ? P->TabIndex() : -1;
}

void TbsSkinPageControl::SetTabExtededDraw(bool Value) {
  FTabExtendedDraw = Value;
  Invalidate();
}

void TbsSkinPageControl::SetTabMargin(int Value) {
  // -1 is the lowest margin accepted; smaller values are ignored.
  if (Value < -1 || Value == FTabMargin) return;
  FTabMargin = Value;
  Invalidate();
}

void TbsSkinPageControl::SetTabSpacing(int Value) {
  if (Value == FTabSpacing) return;
  FTabSpacing = Value;
  Invalidate();
}

void TbsSkinPageControl::SetTabLayout(TbsButtonLayout Value) {
  if (Value == FTabLayout) return;
  FTabLayout = Value;
  Invalidate();
}

void TbsSkinPageControl::SetTextInHorizontal(bool Value) {
  FTextInHorizontal = Value;
  Invalidate();
}

void TbsSkinPageControl::SetTabsBGTransparent(bool Value) {
  if (FTabsBGTransparent == Value) return;
  FTabsBGTransparent = Value;
  Invalidate();
}

void TbsSkinPageControl::SetTabsInCenter(bool Value) {
  if (Value && FTabWidth == 0) return;  // centring needs tabs of one width
  FTabsInCenter = Value;
  if (Value) {
    // AdjustItemRect applies the offset only to tabs at the top, hence the forced position.
    // Switching centring off leaves position, single line and transparency as they were set here.
    SetTabPosition(tpTop);
    SetMultiLine(false);
    FTabsBGTransparent = true;
  }
  Invalidate();
}

void TbsSkinPageControl::SetTabsOffset(int Value) {
  FTabsOffset = Value;
  if (Value > 0) {
    SetTabPosition(tpTop);
    SetMultiLine(false);
    FTabsBGTransparent = true;
  }
  Invalidate();
}

void TbsSkinPageControl::AddRoom(int Delta) {
  // Room counts along the strip, which runs downwards for side tabs, so there it is kept as
  // height. The sum stops at 0, and the pages are realigned because longer tabs may wrap into more
  // rows.
  if (FTabPosition == tpLeft || FTabPosition == tpRight)
    FTempImages->SetHeight(std::max(0, FTempImages->Height() + Delta));
  else
    FTempImages->SetWidth(std::max(0, FTempImages->Width() + Delta));
  Realign();
}

int TbsSkinPageControl::ReservedRoom() const {
  return FTabPosition == tpLeft || FTabPosition == tpRight ? FTempImages->Height() : FTempImages->Width();
}

void TbsSkinPageControl::SetImages(forms::TCustomImageList* Value) {
  const bool Side = FTabPosition == tpLeft || FTabPosition == tpRight;
  if (FImages) {
    // Old images go out before new ones come in. With tabs at the top and a room of 17, replacing
    // 16-pixel images by 24-pixel ones gives 1 and then 25.
    AddRoom(-(Side ? FImages->Height() : FImages->Width()));
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (FImages) {
    AddRoom(Side ? FImages->Height() : FImages->Width());
    FImages->FreeNotification(this);
  }
  Invalidate();
}

void TbsSkinPageControl::SetShowCloseButtons(bool Value) {
  if (FShowCloseButtons == Value) return;
  FShowCloseButtons = Value;
  AddRoom(Value ? FCloseSize : -FCloseSize);
  Invalidate();
}

// ---- hidden tabs and border
void TbsSkinPageControl::HideTabs() {
  // FOldTabHeight doubles as the marker for hidden tabs, -1 meaning not hidden. A second call has
  // to stop here, or it would save the forced top position and height 1 as the values to restore.
  if (FOldTabHeight != -1 || VisibleTabs().empty()) return;
  FHideTabs = true;
  FOLdTabPosition = FTabPosition;
  FOldMultiLine = FMultiLine;
  if (FTabPosition == tpLeft || FTabPosition == tpRight) SetTabPosition(tpTop);
  SetMultiLine(false);
  FOldTabHeight = FTabHeight;
  // The strip is kept, one pixel thick, so the layout still works with a real item height.
  SetTabHeight(1);
  RemoveScroller();
  Realign();
  Invalidate();
}

void TbsSkinPageControl::ShowTabs() {
  if (FOldTabHeight == -1) return;
  SetTabPosition(FOLdTabPosition);
  SetMultiLine(FOldMultiLine);
  // Cleared before UpdateScroller runs, which makes no scroller while the tabs are hidden.
  FHideTabs = false;
  SetTabHeight(FOldTabHeight);
  GetSkinData();
  // A saved height of 0 means automatic height, and SetTabHeight has just put that 0 into the item
  // size, so the skin's tab height is filled in here.
  if (FOldTabHeight <= 0 && HasSkinEntry()) SetItemSize(FTabWidth, RectHeight(TabRect));
  FOldTabHeight = -1;
  if (!FMultiLine) UpdateScroller();
  Realign();
  Invalidate();
}

void TbsSkinPageControl::HideBorderAndTabs() {
  // The former tab position is not saved, so ShowBorderAndTabs leaves the tabs at the top unless
  // HideTabs had saved another one.
  SetTabPosition(tpTop);
  FHideTabs = true;
  FHideBorder = true;
  RemoveScroller();
  Realign();
  Invalidate();
}

void TbsSkinPageControl::ShowBorderAndTabs() {
  // Both flags are cleared here because ShowTabs returns at once when the tabs were hidden without
  // HideTabs.
  FHideTabs = false;
  FHideBorder = false;
  ShowTabs();
  Realign();
  Invalidate();
}

void TbsSkinPageControl::UpDateTabs() {
  GetSkinData();
  const int H = FTabHeight > 0 ? FTabHeight : !HasSkinEntry() ? FDefaultItemHeight : RectHeight(TabRect);
  SetItemSize(FTabWidth, H);
  if (FMultiLine) RemoveScroller();
  Realign();
}

// ---- the tab strip
int TbsSkinPageControl::NativeThickness() {
  return FItemHeight > 0 ? FItemHeight : forms::FontTextHeight(Font()) + 6;
}

int TbsSkinPageControl::NativeTabLength(TTabSheet* P) {
  // A fixed width wins. Otherwise a caption 50 pixels wide, with 16-pixel images and a 14-pixel
  // close button, gives 50 + 12 + (1 + 16 + 14) = 93.
  if (FItemWidth > 0) return FItemWidth;
  return forms::FontTextWidth(Font(), forms::StripHotkey(P->Caption())) + 12 + ReservedRoom();
}

TbsSkinPageControl::NativeLayout TbsSkinPageControl::Layout() {
  NativeLayout L;
  const auto Tabs = VisibleTabs();
  const int N = int(Tabs.size());
  const bool Horz = FTabPosition == tpTop || FTabPosition == tpBottom;
  const int Extent = Horz ? Width() : Height();
  const int Th = NativeThickness();
  std::vector<int> Len(N), Pos(N), Row(N);
  for (int i = 0; i < N; ++i) Len[i] = NativeTabLength(Tabs[i]);
  int Rows = 1;
  // Tabs at the sides always wrap into rows, as the system's vertical tabs do.
  if (!FMultiLine && Horz) {
    // The clamp is written back, so callers can set FFirstTab freely and call Layout to bring it
    // into range; with no tabs it becomes 0.
    FFirstTab = std::clamp(FFirstTab, 0, std::max(0, N - 1));
    int X = 2;
    // Tabs scrolled off get positions left of the strip instead of being dropped, so indexes stay
    // valid. Three tabs of 80 with FFirstTab 1 start at -78, 2 and 82.
    for (int i = 0; i < FFirstTab; ++i) X -= Len[i];
    for (int i = 0; i < N; ++i) {
      Pos[i] = X;
      X += Len[i];
    }
  } else {
    int X = 2, R = 0;
    for (int i = 0; i < N; ++i) {
      // The test X > 2 keeps a tab longer than the strip in the row it starts, with no empty row
      // before it. In an extent of 200, tabs of 80 start at 2 and 82; the third would end at 242,
      // past 198, and opens the next row.
      if (X > 2 && X + Len[i] > Extent - 2) {
        ++R;
        X = 2;
      }
      Pos[i] = X;
      Row[i] = R;
      X += Len[i];
    }
    Rows = R + 1;
    // The row of the selected tab lies next to the pages.
    const int Sel = TabIndex();
    if (Sel >= 0 && Sel < N && Row[Sel] != Rows - 1) {
      const int SR = Row[Sel];
      // Swaps the selected row with the last one and leaves the rest in place: of three rows with
      // the selection in row 0, rows 0 and 2 change places.
      for (int& r : Row) r = r == SR ? Rows - 1 : r == Rows - 1 ? SR : r;
    }
  }
  const int W = Width(), H = Height();
  for (int i = 0; i < N; ++i) {
    // O is the distance from the control's outer edge, so the last row lies next to the pages on
    // all four sides. With a thickness of 20, row 1 at the top spans 22 to 42, and at the bottom H
    // - 42 to H - 22.
    const int O = 2 + Row[i] * Th;
    const int A = Pos[i], B = Pos[i] + Len[i];
    switch (FTabPosition) {
      case tpTop: L.Items.push_back({A, O, B, O + Th}); break;
      case tpBottom: L.Items.push_back({A, H - O - Th, B, H - O}); break;
      case tpLeft: L.Items.push_back({O, A, O + Th, B}); break;
      case tpRight: L.Items.push_back({W - O - Th, A, W - O, B}); break;
    }
  }
  L.Rows = Rows;
  // The band is the edge margin of 2 plus all rows. One row of 20 at the top gives 22, and the
  // display area begins at 26 before AdjustDisplayRect corrects it.
  const int Band = 2 + Rows * Th;
  switch (FTabPosition) {
    case tpTop: L.Display = {4, Band + 4, W - 4, H - 4}; break;
    case tpBottom: L.Display = {4, 4, W - 4, H - Band - 2}; break;
    case tpLeft: L.Display = {Band + 2, 4, W - 4, H - 4}; break;
    case tpRight: L.Display = {4, 4, W - Band - 2, H - 4}; break;
  }
  return L;
}

void TbsSkinPageControl::AdjustItemRect(TRect& R) {
  // Takes out the 2-pixel margin of Layout so that tabs lie flush with the control's edge. Other
  // styles keep the margin and get no centring offset either.
  if (FStyle != tsTabs) return;
  switch (FTabPosition) {
    case tpTop:
      if (!FMultiLine) R = Shifted(R, -2, 0);
      R = Shifted(R, 0, -2);
      if (FTabsInCenter || FTabsOffset > 0) R = Shifted(R, CalcTabsOffset(), 0);
      break;
    case tpBottom:
      if (!FMultiLine) R = Shifted(R, -2, 0);
      R = Shifted(R, 0, 2);
      break;
    case tpLeft: R = Shifted(R, -2, 0); break;
    case tpRight: R = Shifted(R, 2, 0); break;
  }
}

void TbsSkinPageControl::AdjustDisplayRect(TRect& R) {
  if (FHideBorder) {
    // Without border and tabs the page takes the whole control, starting 2 pixels above it.
    R = {0, -2, Width(), Height()};
    return;
  }
  // Rb and Bb are the widths of the skin's right and bottom borders, measured from the far edges
  // of its picture: a picture 100 wide with ClRect.Right at 96 leaves a border of 4.
  const int L = ClRect.Left, T = ClRect.Top, Rb = RectWidth(SkinRect) - ClRect.Right,
            Bb = RectHeight(SkinRect) - ClRect.Bottom, CW = ClientWidth(), CH = ClientHeight();
  const bool Skin = HasSkinEntry();
  switch (FTabPosition) {
    case tpTop:
      // With one row of 20 the incoming top is 26. The plain look moves it to 21; a skin whose
      // client area starts at 5 gives 26 + 5 - 6 = 25.
      R = Skin ? TRect{L, R.Top + T - 6, CW - Rb, CH - Bb} : TRect{1, R.Top - 5, CW - 1, CH - 1};
      if (FHideTabs) R.Top -= 1;
      break;
    case tpBottom:
      R = Skin ? TRect{L, R.Top + T - 4, CW - Rb, R.Bottom + 4 - Bb} : TRect{1, 1, CW - 1, R.Bottom + 3};
      if (FHideTabs && Skin) R.Bottom += 1;
      break;
    case tpLeft:
      // Without a skin the frame's top edge stays inside the control (at
      // Top - 5 it would be drawn above it).
      R = Skin ? TRect{R.Left + L - 4, R.Top + T - 4, CW - Rb, CH - Bb} : TRect{R.Left - 3, 1, CW - 1, CH - 1};
      if (FHideTabs) R.Left -= 1;
      break;
    case tpRight:
      R = Skin ? TRect{L, R.Top + T - 4, R.Right + 4 - Rb, CH - Bb}
               : TRect{R.Left - 3, 1, R.Right + 3, CH - 1};
      if (FHideTabs) R.Right += 1;
      break;
  }
}

void TbsSkinPageControl::AdjustClientRect(TRect& R) {
  // The display rectangle depends on the skin's borders, so they are read afresh. The incoming R
  // is not used: the message handler overwrites it with the result of Layout.
  GetSkinData();
  Perform(TCM_ADJUSTRECT, 0, reinterpret_cast<win::LPARAM>(&R));
}

void TbsSkinPageControl::GetItemRect(int Index, TRect& R) {
  // Cleared first because the handler leaves R untouched for an index outside the visible tabs.
  R = {};
  Perform(TCM_GETITEMRECT, win::WPARAM(Index), reinterpret_cast<win::LPARAM>(&R));
  if (Index == 0 && !FMultiLine) R.Left += 1;
}

void TbsSkinPageControl::SetItemSize(int AWidth, int AHeight) {
  // Both sizes travel as 16-bit halves of one parameter and are read back unsigned, so they must
  // lie within 0 to 65535.
  Perform(TCM_SETITEMSIZE, 0, win::MAKELPARAM(AWidth, AHeight));
}

int TbsSkinPageControl::CalcTabsOffset() {
  if (FTabsOffset > 0) return FTabsOffset;
  if (FTabWidth == 0) return 0;
  // Half the control less half the strip: a width of 400 with three tabs of 100 gives 200 - 150 =
  // 50. A strip wider than the control gives 0 rather than a negative shift.
  return std::max(0, Width() / 2 - int(VisibleTabs().size()) * FTabWidth / 2);
}

int TbsSkinPageControl::HiddenTabCount() {
  if (FTabPosition == tpLeft || FTabPosition == tpRight) return 0;  // side tabs always wrap
  int N = 0;
  const int Count = int(VisibleTabs().size());
  for (int i = 0; i < Count; ++i) {
    TRect R;
    GetItemRect(i, R);
    // Counts tabs scrolled off at the left as well as those cut off at the right, so the count
    // does not fall to 0 just because the end of the strip was reached. In a width of 200, tabs
    // ending at 80, 160 and 240 give 1; scrolled by one they end at 0, 80 and 160 and still give
    // 1.
    if (R.Right <= 0 || R.Right > Width() - 3) ++N;
  }
  return N;
}

int TbsSkinPageControl::ScrolledTabCount() {
  if (FTabPosition == tpLeft || FTabPosition == tpRight) return 0;
  int N = 0;
  const int Count = int(VisibleTabs().size());
  for (int i = 0; i < Count; ++i) {
    TRect R;
    GetItemRect(i, R);
    // For tsTabs without an offset this equals FFirstTab: the tab just before the first shown one
    // ends at exactly 0 after the 2-pixel shift in AdjustItemRect.
    if (R.Right <= 0) ++N;
  }
  return N;
}

// ---- messages
void TbsSkinPageControl::Dispatch(TMessage& M) {
  const bool Offset = FTabsInCenter || FTabsOffset > 0;
  switch (M.Msg) {
    case TCM_GETITEMRECT: {
      auto* R = reinterpret_cast<TRect*>(M.LParam);
      NativeLayout L = Layout();
      const int i = int(M.WParam);
      M.Result = 0;
      // An index without a visible tab gives result 0 and leaves the caller's rectangle alone.
      if (!R || i < 0 || i >= int(L.Items.size())) return;
      *R = L.Items[std::size_t(i)];
      AdjustItemRect(*R);
      M.Result = 1;
      return;
    }
    case TCM_ADJUSTRECT: {
      auto* R = reinterpret_cast<TRect*>(M.LParam);
      if (!R) return;
      *R = Layout().Display;
      AdjustDisplayRect(*R);
      M.Result = 0;
      return;
    }
    case TCM_SETITEMSIZE: {
      // The answer is the previous size, so it is packed before the fields are overwritten.
      M.Result = win::MAKELRESULT(FItemWidth, FItemHeight);
      FItemWidth = win::LOWORD(std::uintptr_t(M.LParam));
      FItemHeight = win::HIWORD(std::uintptr_t(M.LParam));
      Realign();
      Invalidate();
      return;
    }
    case TCM_SETCURSEL: {
      const auto Tabs = VisibleTabs();
      const int i = int(M.WParam);
      // The answer is the index selected before the call. An index out of range leaves the
      // selection as it is.
      M.Result = TabIndex();
      if (i >= 0 && i < int(Tabs.size())) {
        SetActivePage(Tabs[std::size_t(i)]);
        MakeTabVisible();
      }
      if (!Loading()) Invalidate();
      return;
    }
    case MSG_SKIN_PAINT_TO_DC: M.Result = SKIN_PAINT_TO_DC_ANSWER; return;
    case MSG_CHECK_PARENT_BACKGROUND:
      if (FTabsBGTransparent) Invalidate();
      return;
    case win::WM_HSCROLL:
      if (win::LOWORD(M.WParam) == SB_THUMBPOSITION) {
        // The raw position is stored first, and the Layout call is made only for its clamping of
        // FFirstTab.
        FFirstTab = win::HIWORD(M.WParam);
        Layout();  // clamps
        Invalidate();
      }
      return;
    case win::WM_LBUTTONDOWN: case win::WM_LBUTTONUP: case win::WM_LBUTTONDBLCLK:
      if (Offset) {
        // Button messages are moved back to where the strip would lie without its offset: at an
        // offset of 50 a click at 120 arrives as 70. Mouse moves are not shifted, so MouseDown and
        // MouseUp see other coordinates than MouseMove. The 16-bit signed casts keep negative
        // positions negative.
        const int X = std::int16_t(win::LOWORD(std::uintptr_t(M.LParam))) - CalcTabsOffset();
        M.LParam = win::MAKELPARAM(X, std::int16_t(win::HIWORD(std::uintptr_t(M.LParam))));
      }
      break;
    case win::WM_MOUSEWHEEL: {
      forms::TPageControl::Dispatch(M);
      if (!MouseWheelSupport || !ActivePage()) return;
      const int From = ActivePage()->PageIndex();
      // Turning the wheel down goes to the next page with a visible tab, up to the previous one.
      // The search stops at the ends without wrapping round.
      if (win::GET_WHEEL_DELTA_WPARAM(M.WParam) < 0) {
        for (int i = From + 1; i < PageCount(); ++i)
          if (Pages(i)->TabVisible()) {
            SetActivePage(Pages(i));
            break;
          }
      } else {
        for (int i = From - 1; i >= 0; --i)
          if (Pages(i)->TabVisible()) {
            SetActivePage(Pages(i));
            break;
          }
      }
      MakeTabVisible();
      UpdateScrollerPosition();
      return;
    }
    case forms::CM_MOUSELEAVE:
      forms::TPageControl::Dispatch(M);
      // The point (-1, -1) lies in no tab, so this ends the hot state; ForgetHotTab then clears
      // the remembered previous tab as well.
      UpdateHotTab(-1, -1);
      ForgetHotTab();
      return;
    default: break;
  }
  forms::TPageControl::Dispatch(M);
}

// ---- the hot tab and close buttons
TbsSkinCustomTabSheet* TbsSkinPageControl::SkinPage(int PageIndex) const {
  return PageIndex >= 0 && PageIndex < PageCount() ? dynamic_cast<TbsSkinCustomTabSheet*>(Pages(PageIndex)) : nullptr;
}

void TbsSkinPageControl::UpdateHotTab(int X, int Y) {
  if (FHideTabs) return;
  // "Active" here means the tab under the mouse, not the selected one. FActiveTab is a page index
  // and FActiveTabIndex a tab index: with the second of three pages hidden, the third has page
  // index 2 and tab index 1.
  FOldActiveTab = FActiveTab;
  FOldActiveTabIndex = FActiveTabIndex;
  FActiveTab = FActiveTabIndex = -1;
  const auto Tabs = VisibleTabs();
  for (int i = 0; i < int(Tabs.size()); ++i) {
    TRect R;
    GetItemRect(i, R);
    if (InRect(R, X, Y)) {
      FActiveTabIndex = i;
      FActiveTab = Tabs[std::size_t(i)]->PageIndex();
      break;
    }
  }
  const int Sel = TabIndex();
  if (FActiveTabIndex != FOldActiveTabIndex) {
    if (FOldActiveTabIndex != -1 && FOldActiveTabIndex != Sel) {
      if (auto* P = SkinPage(FOldActiveTab)) P->ButtonMouseIn = P->ButtonMouseDown = false;
      Invalidate();
    }
    if (FActiveTabIndex != -1 && FActiveTabIndex != Sel) Invalidate();
  }
  if (FActiveTab != -1 && FShowCloseButtons) {
    TbsSkinCustomTabSheet* P = SkinPage(FActiveTab);
    if (!P) return;
    // Leaving the button drops the pressed state too, so dragging off it and back before the
    // release does not close the page. The coordinates come unshifted here, hence false.
    const bool In = CloseButtonHit(X, Y, false);
    if (In && !P->ButtonMouseIn) {
      P->ButtonMouseIn = true;
      Invalidate();
    } else if (!In && P->ButtonMouseIn) {
      P->ButtonMouseIn = P->ButtonMouseDown = false;
      Invalidate();
    }
  }
}

void TbsSkinPageControl::ForgetHotTab() {
  const int Sel = TabIndex();
  if ((FOldActiveTabIndex != -1 && FOldActiveTabIndex != Sel) || (FActiveTabIndex != -1 && FActiveTabIndex != Sel)) {
    FOldActiveTab = FOldActiveTabIndex = FActiveTab = FActiveTabIndex = -1;
    Invalidate();
  }
}

bool TbsSkinPageControl::CloseButtonHit(int X, int Y, bool ShiftedByOffset) {
  TbsSkinCustomTabSheet* P = SkinPage(FActiveTab);
  if (!P || FActiveTabIndex < 0) return false;
  TRect R;
  GetItemRect(FActiveTabIndex, R);
  // ButtonRect is relative to the tab's corner. ShiftedByOffset says that X was already moved back
  // by Dispatch, so the tab has to be moved back as well: a tab at 150 with an offset of 50 is
  // then tested at 100.
  const int DX = ShiftedByOffset && (FTabsInCenter || FTabsOffset > 0) ? CalcTabsOffset() : 0;
  return InRect(Shifted(P->ButtonRect, R.Left - DX, R.Top), X, Y);
}

void TbsSkinPageControl::MouseDown(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  // Setting the focus and selecting a page can run handlers that free this control, so it is
  // checked after each of these steps before a member is touched.
  forms::TLiveness Live = Liveness();
  const bool Offset = FTabsInCenter || FTabsOffset > 0;
  if (Button == forms::mbLeft && !FHideTabs) {
    // The strip's own hit test, on the layout before centring.
    const auto Tabs = VisibleTabs();
    for (int i = 0; i < int(Tabs.size()); ++i) {
      TRect R;
      GetItemRect(i, R);
      if (Offset) R = Shifted(R, -CalcTabsOffset(), 0);
      if (!InRect(R, X, Y)) continue;
      if (CanFocus() && !Focused()) SetFocus();
      if (!Live.Alive()) return;
      SelectPage(Tabs[std::size_t(i)]);
      if (!Live.Alive()) return;
      break;
    }
  }
  forms::TCustomControl::MouseDown(Button, Shift, X, Y);
  if (!Live.Alive() || FHideTabs) return;
  // With an offset X is already shifted and would find the wrong tab, so the hot tab of the last
  // mouse move stays in force.
  if (!Offset) UpdateHotTab(X, Y);
  if (Button == forms::mbLeft && FActiveTab != -1 && FShowCloseButtons) {
    if (TbsSkinCustomTabSheet* P = SkinPage(FActiveTab)) {
      const bool In = CloseButtonHit(X, Y, true);
      P->ButtonMouseIn = P->ButtonMouseDown = In;
      Invalidate();
    }
  }
}

void TbsSkinPageControl::MouseMove(forms::TShiftState Shift, int X, int Y) {
  if (!ComponentState().Contains(rtl::csDesigning)) UpdateHotTab(X, Y);
  forms::TPageControl::MouseMove(Shift, X, Y);
}

void TbsSkinPageControl::MouseUp(forms::TMouseButton Button, forms::TShiftState Shift, int X, int Y) {
  forms::TLiveness Live = Liveness();
  forms::TPageControl::MouseUp(Button, Shift, X, Y);
  if (!Live.Alive() || FHideTabs) return;
  if (!(FTabsInCenter || FTabsOffset > 0)) UpdateHotTab(X, Y);
  if (Button != forms::mbLeft || FActiveTab == -1 || !FShowCloseButtons) return;
  TbsSkinCustomTabSheet* P = SkinPage(FActiveTab);
  if (!P) return;
  // A click needs the press on the button as well as the release.
  const bool Clicked = P->ButtonMouseDown && CloseButtonHit(X, Y, true);
  P->ButtonMouseIn = Clicked;
  P->ButtonMouseDown = false;
  Invalidate();
  // The press selected the tab under the mouse in MouseDown, which is why closing can work on the
  // active page.
  if (Clicked) CloseActivePage();
}

void TbsSkinPageControl::KeyDown(rtl::Word& Key, forms::TShiftState Shift) {
  // Tabs at the sides step with the up and down arrows.
  if ((FTabPosition == tpLeft || FTabPosition == tpRight) && (Key == win::VK_UP || Key == win::VK_DOWN)) {
    const forms::TLiveness Here = Liveness();  // its handler may free it
    forms::TCustomControl::KeyDown(Key, Shift);
    if (!Here.Alive()) return;
    // The handler has set the key to 0 to show that it used it, so the page stays.
    if (Key == 0) return;
    SelectNextPage(Key == win::VK_DOWN);
    Key = 0;
    return;
  }
  forms::TPageControl::KeyDown(Key, Shift);
}

void TbsSkinPageControl::CloseActivePage() {
  TTabSheet* P = ActivePage();
  if (!P) return;
  forms::TLiveness Live = Liveness();
  bool CanClose = true;
  if (OnClose) OnClose(P, CanClose);
  if (!Live.Alive()) return;
  if (CanClose) {
    // Hiding or deleting a page shifts the indexes of those after it, so the remembered hot tab is
    // forgotten first.
    FActiveTab = FActiveTabIndex = FOldActiveTab = FOldActiveTabIndex = -1;
    P->SetTabVisible(false);
    if (FreeOnClose) delete P;
    if (OnAfterClose) OnAfterClose(this);
    return;
  }
  // The close was refused. If the mouse is no longer over the control by the time OnClose returns,
  // the button would stay drawn hot, so its state is reset here.
  win::POINT Pt{};
  win::GetCursorPos(&Pt);
  if (!HandleAllocated() || win::WindowFromPoint(Pt) != Handle()) {
    if (auto* S = dynamic_cast<TbsSkinCustomTabSheet*>(P)) S->ButtonMouseIn = S->ButtonMouseDown = false;
    Invalidate();
  }
}

// ---- the scroller
void TbsSkinPageControl::CreateScroller() {
  if (FHideTabs || FSkinUpDown) return;
  // The skinned up-down in place of the native arrows: its own faces, hot
  // look and repeat while an arrow is held.
  FSkinUpDown = new TbsSkinUpDown(this);
  FSkinUpDown->SetBounds(0, 0, FDefaultItemHeight * 2, FDefaultItemHeight);
  FSkinUpDown->SetMin(0);
  FSkinUpDown->SetMax(HiddenTabCount());
  FSkinUpDown->SetPosition(ScrolledTabCount());
  FSkinUpDown->SetIncrement(1);
  // Connected after the starting position is set, so that filling in the scroller does not itself
  // scroll the strip.
  FSkinUpDown->OnChange = [this](TObject* S) { ScrollerChange(S); };
  // Sits at the right end of the strip: at the control's top edge for tabs at the top, otherwise
  // at its bottom edge.
  FSkinUpDown->SetBounds(Width() - FSkinUpDown->Width(), FTabPosition == tpTop ? 0 : Height() - FSkinUpDown->Height(),
                         FSkinUpDown->Width(), FSkinUpDown->Height());
  FSkinUpDown->SetSkinDataName(UpDown.empty() ? String(u"hupdown") : UpDown);
  FSkinUpDown->SetSkinData(FSD);
  FSkinUpDown->SetParent(this);
  FSkinUpDown->SetVisible(true);
}

void TbsSkinPageControl::RemoveScroller() {
  delete FSkinUpDown;
  FSkinUpDown = nullptr;
}

void TbsSkinPageControl::UpdateScroller() {
  const int Count = int(VisibleTabs().size());
  if (!FMultiLine && FFirstTab > 0) {
    // Scrolled tabs come back once everything fits from the first one.
    int Total = 2;
    for (auto* P : VisibleTabs()) Total += NativeTabLength(P);
    // Scrolled-off tabs count as hidden, so without this reset a widened control would keep its
    // scroller. Three tabs of 80 make 240, which fits a width of 300 (limit 297), and the strip
    // goes back to its first tab.
    if (Total - 2 <= Width() - 3) FFirstTab = 0;
  }
  const int N = Count ? HiddenTabCount() : 0;
  if (N == 0 || FMultiLine || FHideTabs)
    RemoveScroller();
  else if (!FSkinUpDown)
    CreateScroller();
  if (!FSkinUpDown) return;
  FSkinUpDown->SetMax(N);
  FSkinUpDown->SetBounds(Width() - FSkinUpDown->Width(), FTabPosition == tpTop ? 0 : Height() - FSkinUpDown->Height(),
                         FSkinUpDown->Width(), FSkinUpDown->Height());
  // The pages are children of the same control and could otherwise cover the scroller.
  FSkinUpDown->BringToFront();
}

void TbsSkinPageControl::ScrollerChange(TObject*) {
  if (!FSkinUpDown) return;
  FSkinUpDown->SetMax(HiddenTabCount());
  // Goes through WM_HSCROLL, so the scroller and an outside sender of that message set FFirstTab
  // by the same path.
  Perform(win::WM_HSCROLL, win::WPARAM(win::MAKELPARAM(SB_THUMBPOSITION, FSkinUpDown->Position())), 0);
}

void TbsSkinPageControl::UpdateScrollerPosition() {
  if (FSkinUpDown) {
    // The maximum goes first, so that the new position falls within the range.
    FSkinUpDown->SetMax(HiddenTabCount());
    FSkinUpDown->SetPosition(ScrolledTabCount());
  }
  Invalidate();
}

void TbsSkinPageControl::MakeTabVisible() {
  if (FMultiLine) return;
  const int Sel = TabIndex();
  if (Sel < 0) return;
  // The scroller covers the end of the strip, so a tab has to end before it to count as visible.
  const int Limit = FSkinUpDown ? FSkinUpDown->Left() : Width() - 3;
  TRect R;
  GetItemRect(Sel, R);
  if (R.Left < 0) FFirstTab = Sel;
  // Scrolls tab by tab until the selected one fits or is itself the first, which ends the loop for
  // a tab wider than the space. With tabs of 80 and a limit of 160, the third ends at 240; one
  // step brings it to 160 and the loop stops.
  for (int Guard = 0; Guard < 1000 && R.Right > Limit && FFirstTab < Sel; ++Guard) {
    ++FFirstTab;
    GetItemRect(Sel, R);
  }
}

void TbsSkinPageControl::Change() {
  // Runs before the scroller is updated, because the scroller's position is counted from the first
  // tab set here.
  MakeTabVisible();
  UpdateScrollerPosition();
  forms::TLiveness Live = Liveness();
  forms::TPageControl::Change();
  // The inherited Change can run a handler that frees the control.
  if (!Live.Alive()) return;
  Invalidate();
  if (ActivePage()) ActivePage()->Invalidate();
}

void TbsSkinPageControl::Resize() {
  GetSkinData();
  forms::TPageControl::Resize();
  // Wrapped tabs need no scroller, and the designer shows none on resizing.
  if (!FMultiLine && !ComponentState().Contains(rtl::csDesigning)) UpdateScroller();
}

void TbsSkinPageControl::Paint() {
  // Pages added, captions changed: the strip may have started or stopped
  // overflowing since the last resize.
  if (!FMultiLine && !FHideTabs && (HiddenTabCount() > 0) != (FSkinUpDown != nullptr)) UpdateScroller();
  PaintClient(Canvas()->Handle());
}

}  // namespace skin
