// Labels, push buttons, check boxes and radio buttons.
#include <algorithm>

#include "platform/forms/StdCtrls.h"
#include "platform/forms/StdDraw.h"
#include "platform/gdi/Gdi.h"

namespace forms {

using namespace win;

// ------------------------------------------------------------------ TCustomLabel
TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
  SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
  SetBounds(0, 0, 65, 17);
  SetColor(gdi::clBtnFace);
  // Names the base version so that the label's own override, which measures the text through
  // AdjustBounds, does not run from the constructor.
  TControl::SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout v) {
  layout_ = v;
  Invalidate();
}
void TCustomLabel::SetWordWrap(bool v) {
  wordWrap_ = v;
  // Wrapping changes the measured size, so the bounds are adjusted before the repaint is
  // requested.
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
  showAccelChar_ = v;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetTransparent(bool v) {
  transparent_ = v;
  Invalidate();
}
void TCustomLabel::SetAutoSize(bool v) {
  TControl::SetAutoSize(v);
  AdjustBounds();
}

void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}

void TCustomLabel::Notification(TComponent* component, rtl::TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == rtl::opRemove && component == focusControl_) focusControl_ = nullptr;
}

// Works in two modes. With DT_CALCRECT it only measures into rect, on a shared measuring DC, so it
// needs no window; otherwise it draws on the canvas, whose handle is set while WM_PAINT is
// handled.
void TCustomLabel::DoDrawText(TRect& rect, unsigned flags) {
  String text = Caption();
  // An empty caption, or a lone & that would be taken as a prefix, is measured with a space added,
  // so an auto-sized label keeps the height of a line.
  if ((flags & gdi::DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == u"&"))) text += u" ";
  if (!showAccelChar_) flags |= gdi::DT_NOPREFIX;
  HDC dc = (flags & gdi::DT_CALCRECT) ? HDC(stddraw::MeasureDC()) : Canvas()->Handle();
  gdi::HGDIOBJ old = gdi::SelectObject(dc, Font()->Handle());
  if (flags & gdi::DT_CALCRECT) {
    gdi::DrawTextW(dc, text.c_str(), int(text.size()), &rect, flags);
  } else {
    stddraw::DrawTextIn(dc, text, rect, Enabled() ? Font()->Color() : gdi::clGrayText, flags);
  }
  gdi::SelectObject(dc, old);
}

void TCustomLabel::Paint() {
  TRect r = ClientRect();
  if (!transparent_) stddraw::FillSolid(Canvas()->Handle(), r, Color());
  unsigned flags = gdi::DT_EXPANDTABS | (wordWrap_ ? gdi::DT_WORDBREAK : 0) |
                   (alignment_ == taCenter ? gdi::DT_CENTER : alignment_ == taRightJustify ? gdi::DT_RIGHT : gdi::DT_LEFT);
  // DrawTextW has no vertical alignment for several lines, so the text is measured on a copy and
  // the top moved down. With a height of 40 and text of 16, tlBottom moves it by 24 and centring
  // by 12; text taller than the label stays at the top.
  if (layout_ != tlTop) {
    TRect calc = r;
    DoDrawText(calc, flags | gdi::DT_CALCRECT);
    int dy = layout_ == tlBottom ? r.Height() - calc.Height() : (r.Height() - calc.Height()) / 2;
    r.Top += std::max(0, dy);
  }
  DoDrawText(r, flags);
}

// Does nothing while loading, since caption, font and width may still change; Loaded calls it
// again.
void TCustomLabel::AdjustBounds() {
  if (!AutoSize() || Loading()) return;
  // For wrapped text the present width is the limit at which lines break. Without wrapping the
  // width starts at 0 and DT_CALCRECT widens it to the text.
  TRect r = rtl::Rect(0, 0, wordWrap_ ? Width() : 0, 0);
  DoDrawText(r, gdi::DT_EXPANDTABS | gdi::DT_CALCRECT | (wordWrap_ ? gdi::DT_WORDBREAK : 0));
  int x = Left();
  // Keeps the aligned edge in place. With Left 10, width 65 and text 45 wide, right alignment
  // gives x = 30, so the right edge stays at 75; centring gives x = 20.
  if (alignment_ == taRightJustify) x += Width() - r.Width();
  else if (alignment_ == taCenter) x += (Width() - r.Width()) / 2;
  SetBounds(x, Top(), r.Width(), r.Height());
}

void TCustomLabel::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_TEXTCHANGED: case CM_FONTCHANGED:
      TGraphicControl::Dispatch(m);
      AdjustBounds();
      Invalidate();
      return;
    case CM_DIALOGCHAR:
      // A label cannot take the focus itself, so its accelerator passes it to focusControl_. The
      // result of 1 ends the parent's Broadcast, so later siblings do not see the character.
      if (focusControl_ && Enabled() && showAccelChar_ && IsAccel(char16_t(m.WParam), Caption()) &&
          focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        m.Result = 1;
        return;
      }
      break;
    default: break;
  }
  TGraphicControl::Dispatch(m);
}

// ------------------------------------------------------------------ TButton
TButton::TButton(TComponent* owner) : TCustomControl(owner) {
  // csClickEvents and csCaptureMouse are left out because MouseDown and MouseUp below capture the
  // mouse and raise Click themselves. With csClickEvents, WMMouseButton would raise a second Click
  // on release.
  SetControlStyle({csSetCaption, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 75, 25);
  SetTabStop(true);
  SetColor(gdi::clBtnFace);
}

void TButton::SetDefault(bool v) {
  default_ = v;
  Invalidate();
}

// The handler may free the button or close and free the form, so both tokens are taken before it
// runs. The modal result is set after OnClick, and a modalResult_ of 0 leaves the form alone.
void TButton::Click() {
  TLiveness live = Liveness();
  TCustomForm* f = GetParentForm(this);
  TLiveness formLive = f ? f->Liveness() : TLiveness();
  TCustomControl::Click();
  if (live.Alive() && f && formLive.Alive() && modalResult_) f->SetModalResult(modalResult_);
}

void TButton::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, Color());
  // active_ follows CM_FOCUSCHANGED. The second half covers a default button that has had no such
  // message yet: it counts as default unless the form's active control is another button or
  // itself.
  bool isDefault = active_ || (default_ && !dynamic_cast<TButton*>(GetParentForm(this) ? GetParentForm(this)->ActiveControl() : nullptr));
  if (isDefault || Focused()) {
    gdi::HBRUSH black = gdi::CreateSolidBrush(gdi::ColorToRGB(gdi::clWindowFrame));
    gdi::FrameRect(dc, &r, black);
    gdi::DeleteObject(black);
    // Moves the working rectangle inside the black frame, so that the edge drawn next does not
    // cover it.
    r = rtl::Rect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
  }
  if (pressed_) {
    gdi::HBRUSH shadow = gdi::CreateSolidBrush(gdi::ColorToRGB(gdi::clBtnShadow));
    gdi::FrameRect(dc, &r, shadow);
    gdi::DeleteObject(shadow);
  } else {
    gdi::DrawEdge(dc, &r, gdi::EDGE_RAISED, gdi::BF_RECT);
  }
  gdi::SelectObject(dc, Font()->Handle());
  TRect t = r;
  // Shifts the caption one pixel right and down so that the button looks pushed in.
  if (pressed_) t = rtl::Rect(t.Left + 1, t.Top + 1, t.Right + 1, t.Bottom + 1);
  stddraw::DrawTextIn(dc, Caption(), t, Enabled() ? gdi::clBtnText : gdi::clGrayText,
                      gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  if (Focused()) Canvas()->DrawFocusRect(rtl::Rect(r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3));
}

void TButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TLiveness live = Liveness();
  if (button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    // SetFocus can run exit and enter handlers, and one of them may free this button.
    if (!live.Alive()) return;
    // With the capture held, MouseMove and MouseUp keep arriving when the pointer leaves the
    // button.
    SetMouseCapture(true);
    pressed_ = true;
    Invalidate();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TButton::MouseMove(TShiftState shift, int x, int y) {
  if (MouseCapture()) {
    bool in = ClientRect().Contains(TPoint{x, y});
    // While captured, the button pops up when the pointer leaves it and goes down again on return;
    // it repaints only when that state changes.
    if (in != pressed_) {
      pressed_ = in;
      Invalidate();
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  // Decided before the capture is released, because MouseCapture() is false afterwards. A release
  // outside the button is no click.
  bool click = button == mbLeft && MouseCapture() && ClientRect().Contains(TPoint{x, y});
  if (button == mbLeft) {
    SetMouseCapture(false);
    pressed_ = false;
    Invalidate();
  }
  TLiveness live = Liveness();
  TCustomControl::MouseUp(button, shift, x, y);
  if (click && live.Alive()) Click();
}

void TButton::KeyUp(rtl::Word& key, TShiftState shift) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyUp(key, shift);
  if (!here.Alive()) return;
  // spaceDown_ is set by a key press received here and cleared when the focus changes, so a Space
  // pressed in another control and released here does not click. A handler that clears key also
  // prevents the click.
  if (key == VK_SPACE && spaceDown_) {
    spaceDown_ = false;
    pressed_ = false;
    Invalidate();
    Click();
  }
}

void TButton::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGKEY:
      // Alone only: Alt+Enter and the like belong to the focused control.
      if (((m.WParam == VK_RETURN && active_) || (m.WParam == VK_ESCAPE && cancel_)) && Enabled() && Showing() &&
          KeyDataToShiftState(m.LParam).Empty()) {
        Click();
        m.Result = 1;
        return;
      }
      break;
    case CM_DIALOGCHAR:
      // Clicks without moving the focus, unlike the check boxes and radio buttons below.
      if (IsAccel(char16_t(m.WParam), Caption()) && CanFocus()) {
        Click();
        m.Result = 1;
        return;
      }
      break;
    case CM_FOCUSCHANGED: {
      // The default button is active unless another button has the focus.
      auto* focused = reinterpret_cast<TWinControl*>(m.LParam);
      bool was = active_;
      // Example: with the focus in an edit field the default button is active. When the focus
      // moves to another button, that one becomes active and the default button loses its frame
      // and its claim on Enter.
      active_ = focused == this || (default_ && !dynamic_cast<TButton*>(focused));
      if (was != active_) Invalidate();
      break;
    }
    case WM_KEYDOWN:
      // Returning here bypasses DoKeyDown, so the form's key preview and OnKeyDown are not called
      // for these two keys. Space clicks on release in KeyUp, Enter at once.
      if (m.WParam == VK_SPACE) {
        spaceDown_ = pressed_ = true;
        Invalidate();
        return;
      }
      if (m.WParam == VK_RETURN) {
        Click();
        return;
      }
      break;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      // A change of focus drops a half-finished press, so the later key release does not click.
      spaceDown_ = pressed_ = false;
      Invalidate();
      break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ check and radio
TButtonControl::TButtonControl(TComponent* owner) : TCustomControl(owner) {
  // With csClickEvents and csCaptureMouse set, the base WMMouseButton takes the capture and raises
  // the virtual Click, so no mouse overrides are needed here.
  SetControlStyle({csSetCaption, csDoubleClicks, csClickEvents, csCaptureMouse});
  SetBounds(0, 0, 97, 17);
  SetTabStop(true);
  SetColor(gdi::clBtnFace);
}

void TButtonControl::SetAlignment(TAlignment v) {
  alignment_ = v;
  Invalidate();
}

// Changes the state without OnClick. Toggle uses it, and so does a radio button when it unchecks
// its siblings.
void TButtonControl::SetStateQuiet(TCheckBoxState s) {
  if (state_ == s) return;
  state_ = s;
  Invalidate();
}

void TButtonControl::SetChecked(bool v) {
  // A grayed box goes on even when Checked() equals v, so that setting it to false really leaves
  // the grayed state.
  if (Checked() == v && state_ != cbGrayed) return;
  SetStateQuiet(v ? cbChecked : cbUnchecked);
  if (!clicking_) TCustomControl::Click();  // a change from code fires OnClick too, as the native control's does
}

void TButtonControl::Click() {
  // A user's click toggles first; the state change raises the one OnClick.
  clicking_ = true;
  TCheckBoxState before = state_;
  Toggle();
  clicking_ = false;
  // clicking_ has kept a Toggle that goes through SetChecked from raising OnClick, so it is raised
  // here, and not at all when Toggle left the state unchanged.
  if (state_ != before) TCustomControl::Click();
}

void TButtonControl::KeyUp(rtl::Word& key, TShiftState shift) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyUp(key, shift);
  if (!here.Alive()) return;
  if (key == VK_SPACE) Click();
}

void TButtonControl::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  stddraw::FillSolid(dc, r, Color());
  int box = 13;
  int top = (r.Height() - box) / 2;
  bool boxLeft = alignment_ == taRightJustify;
  // At 97 by 17 the 13-pixel box starts 2 from the top. With the box on the right it spans 84 to
  // 97 and the caption ends at 80, leaving a gap of 4.
  TRect b = boxLeft ? rtl::Bounds(r.Left, top, box, box) : rtl::Bounds(r.Right - box, top, box, box);
  // The grayed state is drawn as a checked box in the inactive look, so it stays distinct from
  // both plain states.
  UINT state = (IsRadio() ? gdi::DFCS_BUTTONRADIO : gdi::DFCS_BUTTONCHECK) | (state_ != cbUnchecked ? gdi::DFCS_CHECKED : 0) |
               (Enabled() && state_ != cbGrayed ? 0 : gdi::DFCS_INACTIVE);
  gdi::DrawFrameControl(dc, &b, gdi::DFC_BUTTON, state);
  gdi::SelectObject(dc, Font()->Handle());
  TRect t = boxLeft ? rtl::Rect(b.Right + 4, r.Top, r.Right, r.Bottom) : rtl::Rect(r.Left, r.Top, b.Left - 4, r.Bottom);
  stddraw::DrawTextIn(dc, Caption(), t, Enabled() ? Font()->Color() : gdi::clGrayText,
                      gdi::DT_LEFT | gdi::DT_VCENTER | gdi::DT_SINGLELINE);
  if (Focused() && !Caption().empty()) {
    // The focus frame is fitted to the measured caption, one pixel outside it, and cut at the text
    // area when the caption is longer.
    TRect calc = t;
    gdi::DrawTextW(dc, Caption().c_str(), int(Caption().size()), &calc, gdi::DT_CALCRECT | gdi::DT_SINGLELINE);
    int h = calc.Height();
    TRect fr = rtl::Rect(t.Left - 1, (r.Height() - h) / 2 - 1, std::min(t.Right, calc.Right) + 1, (r.Height() + h) / 2 + 1);
    Canvas()->DrawFocusRect(fr);
  }
}

void TButtonControl::Dispatch(TMessage& m) {
  switch (m.Msg) {
    case CM_DIALOGCHAR:
      if (IsAccel(char16_t(m.WParam), Caption()) && CanFocus()) {
        SetFocus();
        Click();
        m.Result = 1;
        return;
      }
      break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK:
      // The focus moves before the base class handles the press, so the control being left has run
      // its exit code before the click changes the state.
      if (CanFocus() && !Focused()) SetFocus();
      break;
    case WM_SETFOCUS: case WM_KILLFOCUS: Invalidate(); break;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  SetStateQuiet(s);
  // Calls the inherited Click to raise OnClick; this class's own Click would toggle the state just
  // set.
  TCustomControl::Click();
}

// With allowGrayed_ the cycle is unchecked, grayed, checked, unchecked. Without it a box set to
// grayed by code still moves on to checked.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetStateQuiet(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbGrayed: SetStateQuiet(cbChecked); break;
    case cbChecked: SetStateQuiet(cbUnchecked); break;
  }
}

// The button's own state changes first and the siblings follow quietly, so they raise no OnClick.
// Only radio buttons with the same parent form a group; unchecking one leaves the others as they
// are.
void TRadioButton::SetChecked(bool v) {
  if (Checked() == v) return;
  TButtonControl::SetChecked(v);
  if (!v || !Parent()) return;
  // Checking one radio button unchecks its siblings.
  for (int i = 0; i < Parent()->ControlCount(); ++i)
    if (auto* rb = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); rb && rb != this) rb->SetStateQuiet(cbUnchecked);
}

}  // namespace forms
