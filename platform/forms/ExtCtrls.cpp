/*
 * Implements a family of simple GUI controls: framed panels and lines, a draggable divider, a
 * picture view, a scrolling container, a progress bar and a tabbed page container. Property
 * setters store a value and call Invalidate, adding Realign where the room for children changes,
 * and Paint later draws from the stored state. Controls with children also shape the layout,
 * through AdjustClientRect or by moving children when scrolled. Code that runs event handlers
 * takes a Liveness token first and tests it afterwards, since a handler may destroy the control. A
 * sheet and its page control hold pointers to each other, which must be set and cleared together.
 */
#include "platform/forms/ExtCtrls.h"

#include <algorithm>

#include "platform/forms/StdDraw.h"
#include "platform/gdi/Gdi.h"

namespace forms {

using namespace win;

namespace {

// A raised or lowered frame of one pixel's width: highlight and shadow sides.
void Frame3D(HDC dc, TRect& r, TColor topLeft, TColor bottomRight, int width) {
  // Each pass draws one ring and then shrinks r by a pixel per side, so the caller gets back the
  // interior and can nest another frame in it. The top and left strips stop one pixel short, which
  // leaves the top-right and bottom-left corners to the bottomRight colour.
  for (int i = 0; i < width; ++i) {
    stddraw::FillSolid(dc, rtl::Rect(r.Left, r.Top, r.Right - 1, r.Top + 1), topLeft);
    stddraw::FillSolid(dc, rtl::Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1), topLeft);
    stddraw::FillSolid(dc, rtl::Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom), bottomRight);
    stddraw::FillSolid(dc, rtl::Rect(r.Right - 1, r.Top, r.Right, r.Bottom), bottomRight);
    r = rtl::Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
}

}  // namespace

// ------------------------------------------------------------------ TCustomPanel
TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque, csDoubleClicks,
                   csReplicatable});
  SetBounds(0, 0, 185, 41);
  SetColor(gdi::clBtnFace);
}

// Must add up the same parts that Paint draws, or children would overlap the frame. bvSpace counts
// like a drawn bevel. With bevelWidth_ 2, borderWidth_ 3, a raised outer and no inner bevel, the
// result is 2 + 3 + 0 = 5.
int TCustomPanel::FrameWidth() const {
  return (bevelOuter_ != bvNone ? bevelWidth_ : 0) + borderWidth_ + (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

void TCustomPanel::SetBevelOuter(TPanelBevel v) {
  bevelOuter_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelInner(TPanelBevel v) {
  bevelInner_ = v;
  Realign();
  Invalidate();
}
void TCustomPanel::SetBevelWidth(int v) {
  bevelWidth_ = std::max(1, v);
  Realign();
  Invalidate();
}
void TCustomPanel::SetBorderWidth(int v) {
  borderWidth_ = std::max(0, v);
  Realign();
  Invalidate();
}
void TCustomPanel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}

// The max calls keep the rectangle from turning inside out on a tiny panel: 6 pixels wide with a
// frame of 5 gives left 5 and right max(5, 1) = 5, an empty width rather than a negative one.
void TCustomPanel::AdjustClientRect(TRect& r) {
  int f = FrameWidth();
  r = rtl::Rect(r.Left + f, r.Top + f, std::max(r.Left + f, r.Right - f), std::max(r.Top + f, r.Bottom - f));
}

void TCustomPanel::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, Color());
  // Captures r by reference, so each call leaves r at the area inside the bevel just handled. The
  // calls below therefore have to run from the outside in: outer bevel, border, inner bevel, and
  // the caption gets what remains.
  auto bevel = [&](TPanelBevel b) {
    if (b == bvNone) return;
    if (b == bvSpace) {
      r = rtl::Rect(r.Left + bevelWidth_, r.Top + bevelWidth_, r.Right - bevelWidth_, r.Bottom - bevelWidth_);
      return;
    }
    // Raised and lowered differ only in which side gets the highlight colour.
    bool raised = b == bvRaised;
    Frame3D(dc, r, raised ? gdi::clBtnHighlight : gdi::clBtnShadow, raised ? gdi::clBtnShadow : gdi::clBtnHighlight,
            bevelWidth_);
  };
  bevel(bevelOuter_);
  r = rtl::Rect(r.Left + borderWidth_, r.Top + borderWidth_, r.Right - borderWidth_, r.Bottom - borderWidth_);
  bevel(bevelInner_);
  if (!Caption().empty()) {
    gdi::SelectObject(dc, Font()->Handle());
    unsigned al = alignment_ == taCenter ? gdi::DT_CENTER : alignment_ == taRightJustify ? gdi::DT_RIGHT : gdi::DT_LEFT;
    stddraw::DrawTextIn(dc, Caption(), r, Enabled() ? Font()->Color() : gdi::clGrayText,
                        al | gdi::DT_VCENTER | gdi::DT_SINGLELINE | gdi::DT_END_ELLIPSIS);
  }
}

void TCustomPanel::Dispatch(TMessage& m) {
  if (m.Msg == CM_TEXTCHANGED) {
    // The base class handles the change first; the repaint is needed because the caption is part
    // of what Paint draws.
    TCustomControl::Dispatch(m);
    Invalidate();
    return;
  }
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ TBevel
TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 50, 50);
}
void TBevel::SetShape(TBevelShape v) {
  shape_ = v;
  Invalidate();
}
void TBevel::SetStyle(TBevelStyle v) {
  style_ = v;
  Invalidate();
}

void TBevel::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  // For a lowered style c1 is the shadow and c2 the highlight; a raised style swaps them. Every
  // shape below is built from this pair.
  TColor c1 = style_ == bsLowered ? gdi::clBtnShadow : gdi::clBtnHighlight;
  TColor c2 = style_ == bsLowered ? gdi::clBtnHighlight : gdi::clBtnShadow;
  auto hline = [&](int y, TColor c) { stddraw::FillSolid(dc, rtl::Rect(r.Left, y, r.Right, y + 1), c); };
  auto vline = [&](int x, TColor c) { stddraw::FillSolid(dc, rtl::Rect(x, r.Top, x + 1, r.Bottom), c); };
  switch (shape_) {
    case bsBox: Frame3D(dc, r, c1, c2, 1); break;
    case bsFrame: {
      // Two one-pixel frames offset diagonally by a pixel give an etched line. In a 50 by 50
      // control the outer one spans 0 to 49 and the inner one 1 to 50. The outer is drawn last, so
      // its colour wins where the two cross.
      TRect outer = rtl::Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1);
      TRect inner = rtl::Rect(r.Left + 1, r.Top + 1, r.Right, r.Bottom);
      Frame3D(dc, inner, c2, c2, 1);
      Frame3D(dc, outer, c1, c1, 1);
      break;
    }
    // The line shapes put a c1 line beside a c2 line, two pixels thick in total, against the named
    // edge.
    case bsTopLine: hline(r.Top, c1), hline(r.Top + 1, c2); break;
    case bsBottomLine: hline(r.Bottom - 2, c1), hline(r.Bottom - 1, c2); break;
    case bsLeftLine: vline(r.Left, c1), vline(r.Left + 1, c2); break;
    case bsRightLine: vline(r.Right - 2, c1), vline(r.Right - 1, c2); break;
    case bsSpacer: break;
  }
}

// ------------------------------------------------------------------ TSplitter
TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crHSplit);
}

void TSplitter::SetBeveled(bool v) {
  beveled_ = v;
  Invalidate();
}

// The cursor depends on the alignment, so it is chosen again whenever alignment is requested: top
// and bottom splitters move vertically, the others horizontally.
void TSplitter::RequestAlign() {
  TGraphicControl::RequestAlign();
  SetCursor(Align() == alTop || Align() == alBottom ? crVSplit : crHSplit);
}

TControl* TSplitter::FindControl() {
  if (!Parent()) return nullptr;
  // The neighbour on the side the splitter is aligned to, touching its edge.
  TPoint p;
  // Takes a point one pixel beyond the splitter's edge on its aligned side. A left-aligned
  // splitter at Left 100 probes x = 99, which finds a panel spanning 0 to 100. Alignments other
  // than these four have no neighbour to resize.
  switch (Align()) {
    case alLeft: p = {Left() - 1, Top()}; break;
    case alRight: p = {Left() + Width(), Top()}; break;
    case alTop: p = {Left(), Top() - 1}; break;
    case alBottom: p = {Left(), Top() + Height()}; break;
    default: return nullptr;
  }
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    TRect r = c->BoundsRect();
    // Flattens the candidate's rectangle onto the probe point in the cross direction, so only the
    // position along the drag axis decides the match. The first visible child with the same
    // alignment that contains the point is taken.
    if (Align() == alLeft || Align() == alRight) r.Top = p.Y, r.Bottom = p.Y + 1;
    else r.Left = p.X, r.Right = p.X + 1;
    if (r.Contains(p)) return c;
  }
  return nullptr;
}

int TSplitter::SizeOf(TControl* c) const {
  return Align() == alLeft || Align() == alRight ? c->Width() : c->Height();
}

void TSplitter::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, Parent() ? Parent()->Color() : gdi::clBtnFace);
  if (beveled_) {
    TRect b = r;
    Frame3D(dc, b, gdi::clBtnHighlight, gdi::clBtnShadow, 1);
  }
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const TLiveness here = Liveness();  // its handler may free it
  TGraphicControl::MouseDown(button, shift, x, y);
  if (!here.Alive()) return;
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  bool horz = Align() == alLeft || Align() == alRight;
  // Screen coordinates are used because the splitter itself moves as its neighbour is resized;
  // client coordinates would shift under the mouse during the drag.
  TPoint s = ClientToScreen({x, y});
  downPos_ = horz ? s.X : s.Y;
  startSize_ = SizeOf(control_);
  // Room: the parent's client extent less MinSize for the rest and the splitter.
  TRect pc = Parent()->ClientRect();
  int total = horz ? pc.Width() : pc.Height();
  int others = 0;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl* c = Parent()->Controls(i);
    if (c == control_ || c == this || !c->Visible()) continue;
    // Only children aligned along the drag axis take up room here. Others, such as a
    // client-aligned one, are what the reserved minSize_ is kept for.
    if (horz && (c->Align() == alLeft || c->Align() == alRight)) others += c->Width();
    if (!horz && (c->Align() == alTop || c->Align() == alBottom)) others += c->Height();
  }
  // With a client width of 400, other aligned children taking 50, a splitter of 3 and minSize_ 30,
  // the limit is 400 - 50 - 3 - 30 = 317. The max keeps the limit from falling below minSize_,
  // since std::clamp in MouseMove needs its bounds in order.
  maxSize_ = std::max(minSize_, total - others - (horz ? Width() : Height()) - minSize_);
  dragging_ = true;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  const TLiveness here = Liveness();  // its handler may free it
  TGraphicControl::MouseMove(shift, x, y);
  if (!here.Alive()) return;
  if (!dragging_ || !control_) return;
  bool horz = Align() == alLeft || Align() == alRight;
  TPoint s = ClientToScreen({x, y});
  int delta = (horz ? s.X : s.Y) - downPos_;
  // A right- or bottom-aligned neighbour grows when the mouse moves towards smaller coordinates,
  // so the sign is turned round.
  if (Align() == alRight || Align() == alBottom) delta = -delta;
  int size = std::clamp(startSize_ + delta, minSize_, maxSize_);
  bool accept = true;
  if (OnCanResize) {
    const TLiveness live = Liveness();
    // The handler gets size by reference, so it can change the new size as well as refuse it.
    OnCanResize(this, size, accept);
    if (!live.Alive()) return;
  }
  // control_ is tested again because the handler may have ended the drag, which clears it. An
  // unchanged size is skipped to avoid a needless layout.
  if (!accept || !control_ || size == SizeOf(control_)) return;
  if (horz) {
    // Keeps the far edge in place while the near one moves: a control at Left 300 and 100 wide,
    // resized to 120, goes to Left 280 and still ends at 400.
    if (Align() == alRight) control_->SetBounds(control_->Left() + control_->Width() - size, control_->Top(), size, control_->Height());
    else control_->SetWidth(size);
  } else {
    if (Align() == alBottom) control_->SetBounds(control_->Left(), control_->Top() + control_->Height() - size, control_->Width(), size);
    else control_->SetHeight(size);
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // The drag state is cleared before the inherited handler runs, so a handler finds the drag
  // already over. The saved flag then lets OnMoved fire for any press that had found a neighbour,
  // even if its size never changed.
  bool was = dragging_;
  dragging_ = false;
  control_ = nullptr;
  TLiveness live = Liveness();
  TGraphicControl::MouseUp(button, shift, x, y);
  if (was && live.Alive() && OnMoved) OnMoved(this);
}

// ------------------------------------------------------------------ TImage
TImage::TImage(TComponent* owner) : TGraphicControl(owner), picture_(std::make_unique<gdi::TPicture>()) {
  SetBounds(0, 0, 105, 105);
  // Any change to the picture can alter the wanted size as well as the pixels, so both are
  // refreshed. The callback captures this, and the picture is owned by this control.
  picture_->OnChange = [this](TObject*) {
    AdjustSize();
    Invalidate();
  };
}
TImage::~TImage() = default;

void TImage::SetCenter(bool v) {
  center_ = v;
  Invalidate();
}
void TImage::SetStretch(bool v) {
  stretch_ = v;
  Invalidate();
}
void TImage::SetProportional(bool v) {
  proportional_ = v;
  Invalidate();
}
void TImage::SetTransparent(bool v) {
  transparent_ = v;
  // Reaches only the graphic held now; Paint sets the flag again, so one loaded later follows the
  // property too.
  if (picture_->Graphic()) picture_->Graphic()->SetTransparent(v);
  Invalidate();
}

// Returning false leaves w and h untouched, so an image without a picture imposes no size of its
// own.
bool TImage::CanAutoSize(int& w, int& h) {
  if (!picture_->Graphic() || picture_->Width() <= 0) return false;
  w = picture_->Width();
  h = picture_->Height();
  return true;
}

TRect TImage::DestRect() {
  int pw = picture_->Width(), ph = picture_->Height(), cw = Width(), ch = Height();
  if (pw <= 0 || ph <= 0) return TRect();
  int w = pw, h = ph;
  // proportional_ alone only shrinks a picture that is too large; together with stretch_ it also
  // enlarges a small one. stretch_ alone fills the control and ignores the aspect.
  if (stretch_ || (proportional_ && (pw > cw || ph > ch))) {
    if (proportional_) {
      // Fit inside, keeping the aspect.
      if (std::int64_t(cw) * ph < std::int64_t(ch) * pw) w = cw, h = int(std::int64_t(ph) * cw / pw);
      else h = ch, w = int(std::int64_t(pw) * ch / ph);
    } else {
      w = cw, h = ch;
    }
  }
  // An unscaled picture larger than the control gets a negative offset here, which puts its middle
  // in view.
  int x = center_ ? (cw - w) / 2 : 0, y = center_ ? (ch - h) / 2 : 0;
  return rtl::Bounds(x, y, w, h);
}

void TImage::Paint() {
  if (gdi::TGraphic* g = picture_->Graphic(); g && !g->Empty()) {
    g->SetTransparent(transparent_);
    Canvas()->StretchDraw(DestRect(), g);
  }
}

// ------------------------------------------------------------------ TScrollBox
TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 185, 41);
  SetColor(gdi::clBtnFace);
}

void TScrollBox::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  Invalidate();
}

void TScrollBox::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, Color());
  if (borderStyle_ == bsSingleBorder) stddraw::DrawSunkenBorder(dc, r);
}

// Layout, window creation and resizing all end in UpdateScrollBars, because each can change the
// children's extent or the client area that the ranges are computed from.
void TScrollBox::AlignControls(TControl* control, TRect& rect) {
  TCustomControl::AlignControls(control, rect);
  UpdateScrollBars();
}

void TScrollBox::CreateWnd() {
  TCustomControl::CreateWnd();
  UpdateScrollBars();
}

void TScrollBox::Resize() {
  TCustomControl::Resize();
  UpdateScrollBars();
}

void TScrollBox::UpdateScrollBars() {
  // Showing or hiding a bar changes the client area and can lead back here through Resize, so
  // updating_ stops the nested call.
  if (!HandleAllocated() || updating_) return;
  updating_ = true;
  // The children's extent in unscrolled coordinates.
  int right = 0, bottom = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    // Aligned children follow the client area and so do not count towards the extent. Scrolling
    // really moves the children, so adding x_ and y_ gives back their unscrolled place.
    if (!c->Visible() || c->Align() != alNone) continue;
    right = std::max(right, c->Left() + c->Width() + x_);
    bottom = std::max(bottom, c->Top() + c->Height() + y_);
  }
  for (int pass = 0; pass < 2; ++pass) {  // a bar taking room may make the other one needed
    TRect cr = ClientRect();
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range of a scroll bar includes its end, hence right - 1. With an extent of 300 and a
    // client width of 185, nMax is 299 and the last reachable position is 299 - 185 + 1 = 115, the
    // same as 300 - 185.
    si.nMax = std::max(0, right - 1);
    si.nPage = UINT(cr.Width());
    si.nPos = x_;
    SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
    si.nMax = std::max(0, bottom - 1);
    si.nPage = UINT(cr.Height());
    si.nPos = y_;
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
    bool changed = bars_.AutoShow(SB_HORZ);
    changed = bars_.AutoShow(SB_VERT) || changed;
    if (!changed) break;
  }
  // Keep the position inside the new range.
  TRect cr = ClientRect();
  int nx = std::clamp(x_, 0, std::max(0, right - cr.Width()));
  int ny = std::clamp(y_, 0, std::max(0, bottom - cr.Height()));
  // Must be cleared before ScrollTo, which calls this method again and would otherwise return at
  // the guard without updating the bars.
  updating_ = false;
  if (nx != x_ || ny != y_) ScrollTo(nx, ny);
  bars_.Refresh();
}

void TScrollBox::ScrollTo(int x, int y) {
  if (x == x_ && y == y_) return;
  // Children move against the scroll direction: going from y 0 to 20 gives dy = -20, so they move
  // up. The new offset is stored along with the move, since UpdateScrollBars adds it to the
  // children's positions, and alignment is held off until the move is done.
  int dx = x_ - x, dy = y_ - y;
  x_ = x, y_ = y;
  DisableAlign();
  ScrollBy(dx, dy);
  EnableAlign();
  UpdateScrollBars();
}

void TScrollBox::ScrollInView(TControl* c) {
  if (!c || c->Parent() != this) return;
  TRect cr = ClientRect();
  int x = x_, y = y_;
  if (c->Left() < 0) x += c->Left();
  else if (c->Left() + c->Width() > cr.Width()) x += std::min(c->Left(), c->Left() + c->Width() - cr.Width());
  if (c->Top() < 0) y += c->Top();
  else if (c->Top() + c->Height() > cr.Height()) y += std::min(c->Top(), c->Top() + c->Height() - cr.Height());
  // Only the lower bound is applied here; UpdateScrollBars, called by ScrollTo, brings a position
  // past the end back into range.
  ScrollTo(std::max(0, x), std::max(0, y));
}

void TScrollBox::Dispatch(TMessage& m) {
  // The scroll bar helper sees every message first, and one it handles goes no further.
  if (bars_.Handle(m)) return;
  switch (m.Msg) {
    case WM_HSCROLL: case WM_VSCROLL: {
      bool vert = m.Msg == WM_VSCROLL;
      SCROLLINFO si;
      si.fMask = SIF_ALL;
      GetScrollInfo(Handle(), vert ? SB_VERT : SB_HORZ, &si);
      int page = int(si.nPage);
      std::optional<int> req = ScrollRequestPos(m.WParam, si.nPos, 8, page, si.nMax, si.nTrackPos);
      // No value means that the request sets no new position.
      if (!req) return;
      int pos = *req;
      // The same upper limit that UpdateScrollBars arrives at, so a request cannot scroll past the
      // last full page.
      pos = std::clamp(pos, 0, std::max(0, si.nMax - page + 1));
      if (vert) ScrollTo(x_, pos);
      else ScrollTo(pos, y_);
      return;
    }
    case WM_MOUSEWHEEL:
      // Each wheel message becomes three line steps. Only the sign of the signed high word counts,
      // not its size.
      Perform(WM_VSCROLL, short(HIWORD(m.WParam)) > 0 ? SB_LINEUP : SB_LINEDOWN);
      Perform(WM_VSCROLL, short(HIWORD(m.WParam)) > 0 ? SB_LINEUP : SB_LINEDOWN);
      Perform(WM_VSCROLL, short(HIWORD(m.WParam)) > 0 ? SB_LINEUP : SB_LINEDOWN);
      m.Result = 1;
      return;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ TProgressBar
TProgressBar::TProgressBar(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 150, 16); }

void TProgressBar::SetMin(int v) {
  min_ = v;
  // Moves the other end along so that min_ <= max_ holds, which std::clamp requires. SetMin(120)
  // on a range of 0 to 100 leaves min, max and position all at 120. SetMax does the same in the
  // other direction.
  max_ = std::max(max_, min_);
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}
void TProgressBar::SetMax(int v) {
  max_ = v;
  min_ = std::min(min_, max_);
  position_ = std::clamp(position_, min_, max_);
  Invalidate();
}
void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
}
void TProgressBar::StepIt() {
  int p = position_ + step_;
  // The overshoot carries on from min_: with a range of 0 to 100, position 95 and step 10, p is
  // 105 and becomes 0 + (105 - 100 - 1) % 101 = 4. A negative step does not wrap; SetPosition
  // stops it at min_.
  if (p > max_) p = min_ + (p - max_ - 1) % std::max(1, max_ - min_ + 1);
  SetPosition(p);
}
void TProgressBar::StepBy(int delta) { SetPosition(position_ + delta); }
void TProgressBar::SetOrientation(TProgressBarOrientation v) {
  orientation_ = v;
  Invalidate();
}
void TProgressBar::SetSmooth(bool v) {
  smooth_ = v;
  Invalidate();
}

void TProgressBar::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, gdi::clBtnFace);
  TRect edge = r;
  gdi::DrawEdge(dc, &edge, gdi::BDR_SUNKENOUTER, gdi::BF_RECT);
  TRect in = rtl::Rect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
  // An empty range would divide by zero below, so only the empty trough is shown.
  if (max_ <= min_ || in.Width() <= 0 || in.Height() <= 0) return;
  bool horz = orientation_ == pbHorizontal;
  int len = horz ? in.Width() : in.Height();
  // A bar 150 wide has 146 pixels inside its edge, so position 50 of 0 to 100 fills 146 * 50 / 100
  // = 73. The product is taken in 64 bits to avoid overflow.
  int fill = int(std::int64_t(len) * (position_ - min_) / (max_ - min_));
  if (smooth_) {
    stddraw::FillSolid(dc, horz ? rtl::Rect(in.Left, in.Top, in.Left + fill, in.Bottom)
                                : rtl::Rect(in.Left, in.Bottom - fill, in.Right, in.Bottom),
                       gdi::clHighlight);
    return;
  }
  // Blocks two thirds of the bar's thickness wide, two pixels apart.
  int block = std::max(2, (horz ? in.Height() : in.Width()) * 2 / 3);
  // A block that starts before fill is drawn whole, cut only at the end of the bar. With 12 pixels
  // of inner height a block is 8 wide and repeats every 10, so a fill of 73 draws eight blocks,
  // the last from 70 to 78. Vertical bars grow from the bottom.
  for (int at = 0; at < fill; at += block + 2) {
    int e = std::min(at + block, len);
    stddraw::FillSolid(dc, horz ? rtl::Rect(in.Left + at, in.Top, in.Left + e, in.Bottom)
                                : rtl::Rect(in.Left, in.Bottom - e, in.Right, in.Bottom - at),
                       gdi::clHighlight);
  }
}

// ------------------------------------------------------------------ TTabSheet
TTabSheet::TTabSheet(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csClickEvents, csSetCaption, csDoubleClicks, csOpaque});
  SetAlign(alClient);
  // A sheet stays hidden until SetActivePage shows it; being client-aligned, it then fills the
  // page control's DisplayRect.
  SetVisible(false);
  SetColor(gdi::clBtnFace);
}

TTabSheet::~TTabSheet() {
  // Unlinks the sheet so that the page control keeps no pointer to it and can activate another
  // page.
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == pageControl_) return;
  if (pageControl_) pageControl_->RemovePage(this);
  // The link and the parent are set before InsertPage, because that may activate the sheet at once
  // and SetActivePage ignores a page whose PageControl is not itself.
  pageControl_ = pc;
  SetParent(pc);
  if (pc) pc->InsertPage(this);
}

void TTabSheet::SetTabVisible(bool v) {
  if (v == tabVisible_) return;
  tabVisible_ = v;
  if (pageControl_) {
    // tabVisible_ is already false, so the sheet no longer counts among the visible tabs and the
    // search starts from the first one. If OnChanging refuses or no other tab is left, the next
    // line clears the active page instead.
    if (!v && pageControl_->ActivePage() == this) pageControl_->SelectNextPage(true);
    if (!v && pageControl_->ActivePage() == this) pageControl_->SetActivePage(nullptr);
    pageControl_->Invalidate();
  }
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  for (int i = 0; i < pageControl_->PageCount(); ++i)
    if (pageControl_->Pages(i) == this) return i;
  return -1;
}

// Counts visible tabs only, unlike PageIndex: with three pages and the middle one hidden, the last
// has PageIndex 2 but TabIndex 1.
int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  auto tabs = pageControl_->VisibleTabs();
  return int(std::find(tabs.begin(), tabs.end(), this) - tabs.begin());
}

void TTabSheet::Paint() { stddraw::FillSolid(Canvas()->Handle(), ClientRect(), Color()); }

void TTabSheet::Dispatch(TMessage& m) {
  // The caption is drawn on the tab by the page control, so that is what needs repainting.
  if (m.Msg == CM_TEXTCHANGED && pageControl_) pageControl_->Invalidate();
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ TPageControl
TPageControl::TPageControl(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 289, 193);
  SetTabStop(true);
  SetColor(gdi::clBtnFace);
}

TPageControl::~TPageControl() {
  // Sheets may outlive this control; without the back pointer, their destructors do not call
  // RemovePage on a destroyed object.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  // The first page with a visible tab becomes active without OnChanging or OnChange, since
  // SetActivePage fires neither.
  if (!active_ && page->TabVisible()) SetActivePage(page);
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  if (active_ == page) {
    // Cleared first so that SetActivePage does not touch the leaving sheet as the old page; it may
    // be in its destructor. The replacement is the first other visible page, and the list is
    // updated before that page is activated.
    active_ = nullptr;
    TTabSheet* next = nullptr;
    for (TTabSheet* p : pages_)
      if (p != page && p->TabVisible()) {
        next = p;
        break;
      }
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
    SetActivePage(next);
  } else {
    pages_.erase(it);
  }
  Invalidate();
}

std::vector<TTabSheet*> TPageControl::VisibleTabs() const {
  std::vector<TTabSheet*> v;
  for (TTabSheet* p : pages_)
    if (p->TabVisible()) v.push_back(p);
  return v;
}

int TPageControl::ActivePageIndex() const { return active_ ? active_->PageIndex() : -1; }
// An index out of range selects no page rather than failing.
void TPageControl::SetActivePageIndex(int i) { SetActivePage(i >= 0 && i < PageCount() ? pages_[std::size_t(i)] : nullptr); }

void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->PageControl() != this) return;
  if (page == active_) return;
  TTabSheet* old = active_;
  active_ = page;
  if (page) {
    // The new sheet is raised and shown before the old one is hidden, so the display area is not
    // bare in between.
    page->BringToFront();
    page->SetVisible(true);
  }
  if (old) old->SetVisible(false);
  Realign();
  Invalidate();
}

bool TPageControl::SelectPage(TTabSheet* page) {
  if (!page || page == active_ || !page->TabVisible()) return false;
  bool allow = true;
  TLiveness live = Liveness();
  if (OnChanging) OnChanging(this, allow);
  // Refusal and destruction by the handler both end here, before any member is used again.
  if (!live.Alive() || !allow) return false;
  SetActivePage(page);
  Change();
  return true;
}

void TPageControl::Change() {
  if (OnChange) OnChange(this);
}

void TPageControl::SelectNextPage(bool goForward) {
  auto tabs = VisibleTabs();
  if (tabs.empty()) return;
  int i = active_ ? active_->TabIndex() : -1;
  int n = int(tabs.size());
  // Adding n keeps the remainder from going negative: with three tabs, stepping back from 0 gives
  // (0 - 1 + 3) % 3 = 2. With no active tab, forward starts at the first and backward at the last.
  i = ((i < 0 ? (goForward ? -1 : 0) : i) + (goForward ? 1 : -1) + n) % n;
  SelectPage(tabs[std::size_t(i)]);
}

int TPageControl::TabHeight() { return FontTextHeight(Font()) + 8; }

TRect TPageControl::TabRect(int tabIndex) {
  auto tabs = VisibleTabs();
  if (tabIndex < 0 || tabIndex >= int(tabs.size())) return TRect();
  int x = 2;
  // Adds up the widths of the tabs before this one, measured without the hotkey marker. For
  // captions 30 and 40 wide, tab 1 starts at 2 + 42 = 44 and ends at 44 + 52 = 96. The index
  // counts visible tabs, not pages.
  for (int i = 0; i < tabIndex; ++i) x += FontTextWidth(Font(), StripHotkey(tabs[std::size_t(i)]->Caption())) + 12;
  int w = FontTextWidth(Font(), StripHotkey(tabs[std::size_t(tabIndex)]->Caption())) + 12;
  return rtl::Rect(x, 2, x + w, 2 + TabHeight());
}

int TPageControl::IndexOfTabAt(int x, int y) {
  int n = int(VisibleTabs().size());
  for (int i = 0; i < n; ++i)
    if (TabRect(i).Contains(TPoint{x, y})) return i;
  return -1;
}

TRect TPageControl::DisplayRect() {
  TRect r = ClientRect();
  // With no visible tabs the strip takes no height and the page area starts at the top. This must
  // match the top computed in Paint, or the sheet would cover the frame.
  int top = VisibleTabs().empty() ? 0 : TabHeight() + 2;
  return rtl::Rect(r.Left + 4, r.Top + top + 4, std::max(r.Left + 4, r.Right - 4), std::max(r.Top + top + 4, r.Bottom - 4));
}

void TPageControl::AdjustClientRect(TRect& rect) { rect = DisplayRect(); }

void TPageControl::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, Color());
  auto tabs = VisibleTabs();
  int top = tabs.empty() ? 0 : TabHeight() + 2;
  TRect body = rtl::Rect(r.Left, r.Top + top, r.Right, r.Bottom);
  gdi::DrawEdge(dc, &body, gdi::EDGE_RAISED, gdi::BF_RECT);
  gdi::SelectObject(dc, Font()->Handle());
  // The selected tab is drawn last, larger, and open into the page below it.
  int selIndex = active_ ? active_->TabIndex() : -1;
  std::vector<int> order;
  for (int i = 0; i < int(tabs.size()); ++i)
    if (i != selIndex) order.push_back(i);
  if (selIndex >= 0) order.push_back(selIndex);
  for (int i : order) {
    TRect t = TabRect(i);
    bool sel = i == selIndex;
    // The extra two pixels at the bottom cover the raised edge of the body, and the fill below
    // wipes it out there. As the tab's own edge has no bottom side, tab and page look joined.
    if (sel) t = rtl::Rect(t.Left - 2, t.Top - 2, t.Right + 2, t.Bottom + 2);
    stddraw::FillSolid(dc, t, Color());
    TRect e = t;
    gdi::DrawEdge(dc, &e, gdi::EDGE_RAISED, gdi::BF_LEFT | gdi::BF_TOP | gdi::BF_RIGHT);
    // Takes the overlap back, so the caption and focus rectangle are placed within the tab itself.
    if (sel) t.Bottom -= 2;
    stddraw::DrawTextIn(dc, tabs[std::size_t(i)]->Caption(), t, Enabled() ? Font()->Color() : gdi::clGrayText,
                        gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
    if (sel && Focused()) Canvas()->DrawFocusRect(rtl::Rect(t.Left + 3, t.Top + 3, t.Right - 3, t.Bottom - 2));
  }
}

void TPageControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TLiveness live = Liveness();
  if (button == mbLeft) {
    int i = IndexOfTabAt(x, y);
    if (i >= 0) {
      if (CanFocus() && !Focused()) SetFocus();
      // Taking the focus can run handlers that destroy the control, so it is checked before the
      // page is selected and again after.
      if (!live.Alive()) return;
      SelectPage(VisibleTabs()[std::size_t(i)]);
      if (!live.Alive()) return;
    }
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TPageControl::KeyDown(rtl::Word& key, TShiftState shift) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyDown(key, shift);
  if (!here.Alive()) return;
  // Runs after the inherited handler, so one that sets key to 0 keeps the arrows from turning the
  // page. Zeroing key here marks it as used in the same way.
  if (key == VK_LEFT || key == VK_RIGHT) {
    SelectNextPage(key == VK_RIGHT);
    key = 0;
  }
}

void TPageControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Asks for the arrow keys, which dialog navigation would otherwise take before KeyDown sees
    // them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case CM_DIALOGKEY:
      // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from anywhere on them.
      if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && Showing()) {
        HWND f = GetFocus();
        TWinControl* fc = TWinControl::FromHandle(f);
        bool inside = fc == this;
        // Climbs from the focused control through its parents, so the shortcut also works when the
        // focus is deep inside a sheet. Without a focused control of this library, fc is null and
        // the loop does not run.
        for (TControl* c = fc; c && !inside; c = c->Parent()) inside = c == this;
        if (inside) {
          SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
          m.Result = 1;
          return;
        }
      }
      break;
    case CM_DIALOGCHAR:
      for (TTabSheet* p : VisibleTabs())
        if (IsAccel(char16_t(m.WParam), p->Caption()) && CanFocus()) {
          SelectPage(p);
          // The key counts as handled even if OnChanging refuses the page.
          m.Result = 1;
          return;
        }
      break;
    // The focus rectangle on the selected tab has to appear or vanish with the focus.
    case WM_SETFOCUS: case WM_KILLFOCUS: Invalidate(); break;
    // The tab height follows the font, so a new font moves the display area and the sheets must be
    // laid out again.
    case CM_FONTCHANGED: Realign(); break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

}  // namespace forms
