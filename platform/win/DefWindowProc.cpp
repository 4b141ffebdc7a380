// Default message handling: texts, the non-client protocol (size, hit test,
// paint, activation, mouse), system commands with our own move and size
// loops, keyboard defaults, and the system's metrics, monitors and beep.
#include <algorithm>

#include "platform/gdi/Gdi.h"
#include "platform/win/WindowObject.h"

namespace win::detail {

namespace {

// A window the display frames has no frame of its own.
bool DisplayFramed(const Window* w) { return !w->parent && w->top && w->top->displayFrame; }

// The kinds of border exclude each other, the thickest first, and the client edge adds to
// whichever was chosen: a sizable window with a client edge gets 4 + 2 = 6. Layout
// (WM_NCCALCSIZE), painting and hit testing all take their widths from here and from CaptionOf, so
// they stay in step.
int BorderOf(const Window* w) {
  if (DisplayFramed(w)) return 0;
  int b = 0;
  if (w->style & WS_THICKFRAME) b = GetSystemMetrics(SM_CXFRAME);
  else if ((w->style & WS_DLGFRAME) || (w->exStyle & WS_EX_DLGMODALFRAME)) b = GetSystemMetrics(SM_CXDLGFRAME);
  else if (w->style & WS_BORDER) b = GetSystemMetrics(SM_CXBORDER);
  if (w->exStyle & WS_EX_CLIENTEDGE) b += 2;
  return b;
}

int CaptionOf(const Window* w) {
  if (DisplayFramed(w)) return 0;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be set; a plain test
  // for non-zero would give a caption to a window that merely has a border.
  return (w->style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
}

// The drawn caption's close box (window coordinates): a square at the
// caption's right end, for windows with a system menu; empty otherwise.
RECT CloseBoxOf(const Window* w) {
  int cap = CaptionOf(w);
  if (!cap || !(w->style & WS_SYSMENU)) return rtl::Rect(0, 0, 0, 0);
  // With a caption of 19 and a border of 4 the box is 15 square; in a window 300 wide it spans x
  // 279 to 294 and starts at y 6.
  int b = BorderOf(w), size = cap - 4, right = w->rect.Width() - b - 2;
  return rtl::Bounds(right - size, b + 2, size, size);
}

void DrawCloseBox(Window* w, HDC dc) {
  RECT box = CloseBoxOf(w);
  if (box.IsEmpty()) return;
  UINT state = gdi::DFCS_CAPTIONCLOSE;
  // A class without closing shows the box greyed, and that wins over the pressed look.
  if (w->cls->wc.style & CS_NOCLOSE) state |= gdi::DFCS_INACTIVE;
  else if (w->closePressed) state |= gdi::DFCS_PUSHED;
  gdi::DrawFrameControl(dc, &box, gdi::DFC_CAPTION, state);
  // Under the pointer (and not held down) the box lights up, as the system's does.
  if (w->closeHot && !w->closePressed && !(state & gdi::DFCS_INACTIVE)) {
    RECT inner = rtl::Rect(box.Left + 2, box.Top + 2, box.Right - 2, box.Bottom - 2);
    gdi::FrameRect(dc, &inner, gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT));
  }
}

// Marks the frame for painting but does not paint it; a caller that needs it on the screen at once
// follows with UpdateWindow.
void RedrawFrame(HWND h) { RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN); }

void SetCloseHot(Window* w, bool hot) {
  // Called for every non-client mouse move, so an unchanged state must neither repaint nor ask for
  // the leave notice again.
  if (w->closeHot == hot) return;
  w->closeHot = hot;
  if (hot) {
    // The leave notice puts the box back when the pointer goes.
    TRACKMOUSEEVENT tme{};
    // With TME_NONCLIENT the notice comes as WM_NCMOUSELEAVE, which DefWindowProcW answers by
    // clearing closeHot.
    tme.dwFlags = TME_LEAVE | TME_NONCLIENT;
    tme.hwndTrack = w->handle;
    TrackMouseEvent(&tme);
  }
  RedrawFrame(w->handle);
}

// The close box held down: like the system's, it shows pressed while the
// pointer is over it and closes the window when released there; released
// anywhere else, nothing happens.
void TrackCloseBox(Window* w) {
  HWND h = w->handle;
  RECT box = CloseBoxOf(w);
  auto over = [&](POINT screen) {
    // Asked anew for each point, so the test holds even if the window moves while the button is
    // down.
    RECT wr = WindowRectOnScreen(w);
    return box.Contains({screen.X - wr.Left, screen.Y - wr.Top});
  };
  w->closePressed = true;
  RedrawFrame(h);
  UpdateWindow(h);
  SetCapture(h);
  bool close = false;
  MSG m;
  for (;;) {
    // Losing the capture, for instance through WM_CANCELMODE, ends the loop with close still
    // false.
    if (GetCapture() != h) break;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      // The quit message was swallowed by this inner loop; posting it again lets the outer message
      // loop end too.
      PostQuitMessage(int(m.wParam));
      break;
    }
    if (m.hwnd == h && (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)) {
      bool in = over(m.pt);
      if (m.message == WM_LBUTTONUP) {
        close = in;
        break;
      }
      // Repaints only when the pointer crosses the edge of the box, not for every move.
      if (in != w->closePressed) {
        w->closePressed = in;
        RedrawFrame(h);
        UpdateWindow(h);
      }
      continue;
    }
    if (m.message == WM_KEYDOWN && m.wParam == WPARAM(VK_ESCAPE)) break;
    TranslateMessage(&m);
    DispatchMessageW(&m);
    // A dispatched message may have destroyed the window; then there is no capture to release and
    // no frame to restore.
    if (!IsWindow(h)) return;
  }
  if (!IsWindow(h)) return;
  if (GetCapture() == h) ReleaseCapture();
  w->closePressed = false;
  RedrawFrame(h);
  // Comes last because closing may destroy the window. When close is set, m is still the button
  // release, so its point goes along.
  if (close) SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(m.pt.X, m.pt.Y));
}

LRESULT DefHitTest(Window* w, POINT screen) {
  RECT wr = WindowRectOnScreen(w);
  // The order of the tests decides: outside, client area, sizing edges, close box, caption, and
  // whatever is left is plain border, where a press does nothing.
  if (!wr.Contains(screen)) return HTNOWHERE;
  POINT co = ClientOriginOnScreen(w);
  if (rtl::Bounds(co.X, co.Y, w->client.Width(), w->client.Height()).Contains(screen)) return HTCLIENT;
  int x = screen.X - wr.Left, y = screen.Y - wr.Top, W = wr.Width(), H = wr.Height();
  if ((w->style & WS_THICKFRAME) && !w->maximized) {
    // The sizing edge is as thin as the frame (4), but a corner reaches a caption's height (19)
    // along it. At (10, 2) the answer is HTTOPLEFT, at (50, 2) in a window 200 wide it is HTTOP.
    int b = GetSystemMetrics(SM_CXFRAME), corner = GetSystemMetrics(SM_CYCAPTION);
    bool left = x < b, right = x >= W - b, top = y < b, bottom = y >= H - b;
    bool nearLeft = x < corner, nearRight = x >= W - corner, nearTop = y < corner, nearBottom = y >= H - corner;
    if (top || bottom || left || right) {
      if ((top && nearLeft) || (left && nearTop)) return HTTOPLEFT;
      if ((top && nearRight) || (right && nearTop)) return HTTOPRIGHT;
      if ((bottom && nearLeft) || (left && nearBottom)) return HTBOTTOMLEFT;
      if ((bottom && nearRight) || (right && nearBottom)) return HTBOTTOMRIGHT;
      if (left) return HTLEFT;
      if (right) return HTRIGHT;
      if (top) return HTTOP;
      return HTBOTTOM;
    }
  }
  int b = BorderOf(w);
  if (CloseBoxOf(w).Contains({x, y})) return HTCLOSE;
  if (CaptionOf(w) && y >= b && y < b + CaptionOf(w)) return HTCAPTION;
  return HTBORDER;
}

void DefNcPaint(Window* w) {
  int b = BorderOf(w), cap = CaptionOf(w);
  if (!b && !cap) return;
  HDC dc = GetWindowDC(w->handle);
  if (!dc) return;
  RECT wr = rtl::Rect(0, 0, w->rect.Width(), w->rect.Height());
  // The window DC covers the client area as well; without the exclusion the fill below would wipe
  // out the window's contents.
  gdi::ExcludeClipRect(dc, w->client.Left, w->client.Top, w->client.Right, w->client.Bottom);
  gdi::FillRect(dc, &wr, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
  gdi::FrameRect(dc, &wr, gdi::GetSysColorBrush(gdi::COLOR_WINDOWFRAME));
  if (cap) {
    bool active = GetActiveWindow() == w->handle;
    RECT cr = rtl::Rect(b, b, wr.Right - b, b + cap);
    gdi::FillRect(dc, &cr, gdi::GetSysColorBrush(active ? gdi::COLOR_ACTIVECAPTION : gdi::COLOR_INACTIVECAPTION));
    gdi::SetBkMode(dc, gdi::TRANSPARENT);
    gdi::SetTextColor(dc, gdi::GetSysColor(active ? gdi::COLOR_CAPTIONTEXT : gdi::COLOR_INACTIVECAPTIONTEXT));
    RECT tr = rtl::Rect(cr.Left + 4, cr.Top, cr.Right - 4, cr.Bottom);
    RECT box = CloseBoxOf(w);
    // The title stops 2 pixels short of the close box; the max keeps the rectangle from turning
    // inside out in a very narrow window.
    if (!box.IsEmpty()) tr.Right = std::max(tr.Left, box.Left - 2);
    gdi::DrawText(dc, w->text, &tr, gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_END_ELLIPSIS | gdi::DT_NOPREFIX);
    DrawCloseBox(w, dc);
  }
  ReleaseDC(w->handle, dc);
}

// True while the last key press seen here was Alt or F10 with no other key after it; the release
// then opens the menu. It is shared by all windows, so press and release may arrive at different
// ones.
bool altAlone = false;

MINMAXINFO MinMaxOf(Window* w) {
  MINMAXINFO mmi;
  RECT work = TheBackend().WorkArea();
  mmi.ptMaxSize = {work.Width(), work.Height()};
  mmi.ptMaxPosition = {work.Left, work.Top};
  mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
  // The window may change any of the defaults in place, so the call must finish before mmi is
  // returned. Its handler may also destroy the window, which the caller has to check.
  CallProc(w, WM_GETMINMAXINFO, 0, LPARAM(reinterpret_cast<std::intptr_t>(&mmi)));
  return mmi;
}

}  // namespace

// The move and size loops are our own, driven by the pointer while we hold the
// capture (and a pointer grab on the display), so WM_MOVING/WM_SIZING reach
// the window whatever window manager runs, or none.
void StartMoveSizeLoop(Window* w, WPARAM command, POINT start) {
  HWND h = w->handle;
  bool sizing = (command & 0xFFF0) == SC_SIZE;
  // The low four bits name the dragged edge: 0xF008 is SC_SIZE with WMSZ_BOTTOMRIGHT. A bare
  // SC_SIZE has edge 0 and is refused below.
  WPARAM edge = command & 0x0F;
  if (sizing && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  // A maximized top-level window stays put; a child window may still be moved.
  if (!sizing && !(w->style & WS_CHILD) && w->maximized) return;

  // Rectangles travel in screen coordinates for top-level windows and in the
  // parent's client coordinates for child windows.
  RECT orig = w->rect;
  MINMAXINFO mmi = sizing ? MinMaxOf(w) : MINMAXINFO{};
  if (!IsWindow(h)) return;
  SendMessageW(h, WM_ENTERSIZEMOVE, 0, 0);
  if (!IsWindow(h)) return;
  SetCapture(h);

  MSG m;
  bool cancel = false;
  for (;;) {
    // Whoever takes the capture away ends the loop; the window then keeps the place it has
    // reached.
    if (GetCapture() != h) break;
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      PostQuitMessage(int(m.wParam));
      break;
    }
    bool mine = m.hwnd == h || (m.hwnd && IsChild(h, m.hwnd));
    if (mine && m.message == WM_MOUSEMOVE) {
      // Measured from the start point and applied to the original rectangle, not to the last one,
      // so limits and changes made by the handlers do not add up from move to move.
      int dx = m.pt.X - start.X, dy = m.pt.Y - start.Y;
      RECT r = orig;
      if (!sizing) {
        r = rtl::Rect(orig.Left + dx, orig.Top + dy, orig.Right + dx, orig.Bottom + dy);
        // The handler may alter r, and what it leaves there is where the window goes.
        SendMessageW(h, WM_MOVING, 0, LPARAM(reinterpret_cast<std::intptr_t>(&r)));
      } else {
        if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.Left += dx;
        if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.Right += dx;
        if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.Top += dy;
        if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT) r.Bottom += dy;
        // Limits first, keeping the edge that is not dragged in place.
        int minW = mmi.ptMinTrackSize.X, maxW = std::max(minW, mmi.ptMaxTrackSize.X);
        int minH = mmi.ptMinTrackSize.Y, maxH = std::max(minH, mmi.ptMaxTrackSize.Y);
        int cw = std::clamp(r.Width(), minW, maxW), ch = std::clamp(r.Height(), minH, maxH);
        // Dragging the left edge of a window from 100 to 400 by 250 gives a width of 50; the
        // minimum of 112 then puts Left at 400 - 112 = 288 and the right edge does not move.
        if (r.Left != orig.Left) r.Left = r.Right - cw; else r.Right = r.Left + cw;
        if (r.Top != orig.Top) r.Top = r.Bottom - ch; else r.Bottom = r.Top + ch;
        // Sent after the limits, so the handler has the last word: its rectangle is used without a
        // second clamp.
        SendMessageW(h, WM_SIZING, edge, LPARAM(reinterpret_cast<std::intptr_t>(&r)));
      }
      if (!IsWindow(h)) return;
      SetWindowPos(h, nullptr, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
      if (!IsWindow(h)) return;
      // Paints now, so the contents keep up with the drag instead of waiting for the queue to run
      // empty.
      UpdateWindow(h);
      continue;
    }
    if (mine && (m.message == WM_LBUTTONUP || m.message == WM_LBUTTONDOWN)) break;
    if (m.message == WM_KEYDOWN && (m.wParam == WPARAM(VK_ESCAPE) || m.wParam == WPARAM(VK_RETURN))) {
      // Escape puts the original rectangle back below; Return accepts the present one.
      cancel = m.wParam == WPARAM(VK_ESCAPE);
      break;
    }
    TranslateMessage(&m);
    DispatchMessageW(&m);
    if (!IsWindow(h)) return;
  }
  if (cancel && IsWindow(h))
    SetWindowPos(h, nullptr, orig.Left, orig.Top, orig.Width(), orig.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  // Released before WM_EXITSIZEMOVE, so its handler finds no capture held by this loop.
  if (GetCapture() == h) ReleaseCapture();
  if (IsWindow(h)) SendMessageW(h, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace win::detail

namespace win {

using namespace detail;

LRESULT DefWindowProcW(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto keep = Find(h);  // handlers called from here may destroy the window
  Window* w = keep.get();
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The title is stored directly, without WM_SETTEXT. TRUE lets the creation go on; FALSE
      // would abort it.
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      if (!wParam || !lParam) return 0;
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
      int b = BorderOf(w), cap = CaptionOf(w);
      int vs = (w->style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
      int hs = (w->style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
      RECT& r = p->rgrc[0];
      // A 300 by 200 window at the origin with caption and sizing frame gets the client area (4,
      // 23) to (296, 196); a vertical scroll bar moves the right side to 279. The max calls give a
      // window smaller than its frame an empty client area rather than a negative one.
      r = rtl::Rect(r.Left + b, r.Top + b + cap, std::max(r.Left + b, r.Right - b - vs),
                    std::max(r.Top + b + cap, r.Bottom - b - hs));
      return 0;
    }
    case WM_NCHITTEST: return DefHitTest(w, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: DefNcPaint(w); return 0;
    case WM_NCACTIVATE:
      // DefNcPaint picks the caption colours from the active window, so a change of activation
      // needs a new frame.
      if (CaptionOf(w) || BorderOf(w)) RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return TRUE;
    case WM_SETTEXT: {
      auto* t = reinterpret_cast<const char16_t*>(lParam);
      w->text = t ? t : u"";
      if (w->top && w->top->native) TheBackend().SetTitle(w->top->native, w->text);
      if (CaptionOf(w)) RedrawWindow(h, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char16_t*>(lParam);
      if (!buf || wParam == 0) return 0;
      // One place is kept for the terminator: with room for 5, "Window" is copied as "Wind" and 4
      // is returned.
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::copy_n(w->text.data(), n, buf);
      buf[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The pair paints nothing but validates the update region; without it WM_PAINT would come
      // again and again.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = w->cls->wc.hbrBackground;
      auto v = reinterpret_cast<std::uintptr_t>(b);
      if (v > 0 && v <= 31) b = gdi::GetSysColorBrush(int(v - 1));  // (HBRUSH)(COLOR_x + 1)
      // Zero tells the caller that the background has not been erased.
      if (!b || !wParam) return 0;
      HDC dc = reinterpret_cast<HDC>(wParam);
      RECT r;
      gdi::GetClipBox(dc, &r);
      gdi::FillRect(dc, &r, b);
      return 1;
    }
    case WM_SETREDRAW:
      w->redrawOff = !wParam;
      return 0;
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_SETCURSOR: {
      if ((w->style & WS_CHILD) && w->parent) {
        // The parent is asked first, and any non-zero answer from it settles the cursor.
        if (CallProc(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      }
      // Hit codes are signed: HTERROR is -2 and would come out as 65534 without the 16-bit cast.
      LRESULT hit = std::int16_t(LOWORD(lParam));
      std::uintptr_t id = IDC_ARROW;
      switch (hit) {
        case HTCLIENT:
          if (w->cls->wc.hCursor) {
            SetCursor(w->cls->wc.hCursor);
            return TRUE;
          }
          break;
        case HTLEFT: case HTRIGHT: id = IDC_SIZEWE; break;
        case HTTOP: case HTBOTTOM: id = IDC_SIZENS; break;
        case HTTOPLEFT: case HTBOTTOMRIGHT: id = IDC_SIZENWSE; break;
        case HTTOPRIGHT: case HTBOTTOMLEFT: id = IDC_SIZENESW; break;
        case HTERROR: return FALSE;
        default: break;
      }
      SetCursor(LoadCursorW(nullptr, id));
      return TRUE;
    }
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && w->parent) {
        LRESULT r = CallProc(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        // A parent that returns zero leaves the decision to the child's own style.
        if (r) return r;
      }
      return (w->exStyle & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
    case WM_ACTIVATE:
      // A minimized window is activated without taking the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !w->minimized) SetFocus(h);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (wp && (!(wp->flags & SWP_NOSIZE) || !(wp->flags & SWP_NOMOVE) || (wp->flags & SWP_FRAMECHANGED)))
        SendSizeMove(w);
      return 0;
    }
    case WM_CANCELMODE:
      // This is also what breaks off a running move, size or close-box loop, as each of them ends
      // when the capture is gone.
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_NCMOUSEMOVE:
      SetCloseHot(w, LRESULT(wParam) == HTCLOSE);
      return 0;
    case WM_NCMOUSELEAVE:
      SetCloseHot(w, false);
      return 0;
    case WM_NCLBUTTONDOWN: {
      LRESULT hit = LRESULT(wParam);
      if (hit == HTCLOSE) {
        if (!(w->cls->wc.style & CS_NOCLOSE)) TrackCloseBox(w);
      } else if (hit == HTCAPTION) {
        SendMessageW(h, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lParam);
      } else if (hit >= HTLEFT && hit <= HTBOTTOMRIGHT) {
        // Hit codes and sizing edges run in the same order, so an offset converts them: HTLEFT
        // (10) becomes WMSZ_LEFT (1) and HTBOTTOMRIGHT (17) becomes WMSZ_BOTTOMRIGHT (8).
        SendMessageW(h, WM_SYSCOMMAND, SC_SIZE + WPARAM(hit - HTLEFT + 1), lParam);
      }
      return 0;
    }
    case WM_NCLBUTTONDBLCLK:
      if (LRESULT(wParam) == HTCAPTION && (w->style & WS_MAXIMIZEBOX))
        SendMessageW(h, WM_SYSCOMMAND, w->maximized ? SC_RESTORE : SC_MAXIMIZE, lParam);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // WM_CONTEXTMENU carries screen coordinates, while the button message has client ones; the
      // non-client release below is in screen coordinates already.
      ClientToScreen(h, &p);
      SendMessageW(h, WM_CONTEXTMENU, WPARAM(reinterpret_cast<std::uintptr_t>(h)), MAKELPARAM(p.X, p.Y));
      return 0;
    }
    case WM_NCRBUTTONUP:
      SendMessageW(h, WM_CONTEXTMENU, WPARAM(reinterpret_cast<std::uintptr_t>(h)), lParam);
      return 0;
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      // Unhandled, they travel to the parent.
      if ((w->style & WS_CHILD) && w->parent) return SendMessageW(w->parent->handle, msg, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND: {
      // The low four bits carry the edge or hit code, so they are masked off to compare the
      // command; the move and size loop gets the full value.
      WPARAM cmd = wParam & 0xFFF0;
      switch (cmd) {
        case SC_MOVE: case SC_SIZE:
          StartMoveSizeLoop(w, wParam, {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
          return 0;
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(h, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); return 0;
        case SC_CLOSE:
          // Goes through WM_CLOSE, so the window's own procedure can ask the user or refuse before
          // DestroyWindow is reached.
          if (!(w->cls->wc.style & CS_NOCLOSE)) SendMessageW(h, WM_CLOSE, 0, 0);
          return 0;
        default: return 0;
      }
    }
    case WM_KEYDOWN:
      if (wParam == WPARAM(VK_F10)) altAlone = true;
      else altAlone = false;
      if (wParam == WPARAM(VK_APPS) || (wParam == WPARAM(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000)))
        SendMessageW(h, WM_CONTEXTMENU, WPARAM(reinterpret_cast<std::uintptr_t>(h)), MAKELPARAM(-1, -1));
      return 0;
    case WM_SYSKEYDOWN:
      altAlone = wParam == WPARAM(VK_MENU) || wParam == WPARAM(VK_F10);
      // Bit 29 is set while Alt is held. The close goes to the root window, even when the focus is
      // in a child.
      if (wParam == WPARAM(VK_F4) && (lParam & (LPARAM(1) << 29)))
        SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
      else if (wParam == WPARAM(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000))
        SendMessageW(h, WM_CONTEXTMENU, WPARAM(reinterpret_cast<std::uintptr_t>(h)), MAKELPARAM(-1, -1));
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // Alt or F10 pressed and released alone opens the menu.
      if (altAlone && (wParam == WPARAM(VK_MENU) || wParam == WPARAM(VK_F10))) {
        // Cleared before the send, since the menu may run a message loop in which further key
        // releases arrive here.
        altAlone = false;
        SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_SYSCHAR:
      altAlone = false;
      // Alt with Enter or Escape is no menu key; for other characters lParam tells the menu which
      // item to look for.
      if (wParam != WPARAM(u'\r') && wParam != 27)
        SendMessageW(GetAncestor(h, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam));
      return 0;
    case WM_GETDLGCODE: return 0;
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lParam);
      // Any value but ICON_BIG uses the small slot. The previous icon is returned and not
      // destroyed here.
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = icon;
      SendIconsToDisplay(w);
      return LRESULT(reinterpret_cast<std::intptr_t>(old));
    }
    case WM_GETICON: {
      HICON icon = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      if (wParam == ICON_SMALL2 && !icon) icon = w->iconBig;
      return LRESULT(reinterpret_cast<std::intptr_t>(icon));
    }
    default: return 0;
  }
}

int GetSystemMetrics(int index) {
  // The screen size comes from the back end on each call, the other measures are fixed. The frame
  // code above lays out, paints and hit-tests by them, so a changed value alters all three. An
  // unknown index gives 0.
  RECT s = TheBackend().ScreenRect();
  switch (index) {
    case SM_CXSCREEN: case SM_CXFULLSCREEN: case SM_CXVIRTUALSCREEN: case SM_CXMAXTRACK: return s.Width();
    case SM_CYSCREEN: case SM_CYFULLSCREEN: case SM_CYVIRTUALSCREEN: case SM_CYMAXTRACK: return s.Height();
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 19;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CXDRAG: case SM_CYDRAG: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, void* pv, UINT) {
  switch (action) {
    case SPI_GETWORKAREA:
      if (!pv) return FALSE;
      *static_cast<RECT*>(pv) = TheBackend().WorkArea();
      return TRUE;
    case SPI_GETDRAGFULLWINDOWS:
      if (!pv) return FALSE;
      *static_cast<BOOL*>(pv) = TRUE;  // our move loop always drags the window itself
      return TRUE;
    default: return FALSE;
  }
}

// One monitor: the whole screen, with the display's work area.
static HMONITOR const kPrimary = reinterpret_cast<HMONITOR>(1);

HMONITOR MonitorFromWindow(HWND, DWORD) { return kPrimary; }
HMONITOR MonitorFromPoint(POINT p, DWORD flags) {
  // Only MONITOR_DEFAULTTONULL can give null; with other flags a point off the screen still yields
  // the one monitor.
  if (flags == MONITOR_DEFAULTTONULL && !TheBackend().ScreenRect().Contains(p)) return nullptr;
  return kPrimary;
}
HMONITOR MonitorFromRect(const RECT*, DWORD) { return kPrimary; }

BOOL GetMonitorInfoW(HMONITOR m, MONITORINFO* out) {
  // The handle is a mere token with the value 1: it is compared, never dereferenced.
  if (m != kPrimary || !out) return FALSE;
  out->rcMonitor = TheBackend().ScreenRect();
  out->rcWork = TheBackend().WorkArea();
  out->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

BOOL MessageBeep(UINT) {
  TheBackend().Beep();
  return TRUE;
}

HWND WindowFromPoint(POINT screen) {
  // Hidden and disabled windows never answer; a disabled child leaves the
  // point to its parent.
  for (auto& t : TopLevels()) {
    if (!t->IsVisibleSelf() || t->destroyed || t->messageOnly || t->minimized) continue;
    // Both styles together let the pointer through to the windows behind; either one alone does
    // not.
    if ((t->exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT)) continue;
    RECT r = WindowRectOnScreen(t.get());
    if (!r.Contains(screen)) continue;
    // A window region is in window coordinates, so the point is shifted first; outside the region
    // the search goes on with the next window.
    if (t->windowRgn && !t->windowRgn->Contains({screen.X - r.Left, screen.Y - r.Top})) continue;
    Window* w = t.get();
    for (;;) {
      POINT co = ClientOriginOnScreen(w);
      // A point on the frame ends the descent, and the window reached so far answers.
      if (!rtl::Bounds(co.X, co.Y, w->client.Width(), w->client.Height()).Contains(screen)) break;
      Window* next = nullptr;
      for (auto& c : w->children) {
        if (!c->IsVisibleSelf() || c->destroyed) continue;
        RECT cr = WindowRectOnScreen(c.get());
        if (!cr.Contains(screen)) continue;
        if (c->windowRgn && !c->windowRgn->Contains({screen.X - cr.Left, screen.Y - cr.Top})) continue;
        next = c.get();
        break;
      }
      // The first child that contains the point decides: when it is disabled, siblings overlapped
      // by it are not tried and the parent answers.
      if (!next || (next->style & WS_DISABLED)) break;
      w = next;
    }
    return w->handle;
  }
  return nullptr;
}

}  // namespace win
