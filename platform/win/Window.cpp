// Window objects: classes, creation and destruction, the window tree and
// z-order, geometry, showing, SetWindowPos, window longs and texts.
#include <algorithm>
#include <cctype>
#include <cstring>

#include <unistd.h>

#include "platform/win/WindowObject.h"

namespace win::detail {

namespace {

// One registry for the whole process, built on first use and keyed by the folded name from
// ClassKey. FindClass, RegisterClassW and UnregisterClassW hold TreeLock while they touch it, and
// a new user must do the same.
std::map<std::u16string, std::shared_ptr<WndClass>>& Classes() {
  static std::map<std::u16string, std::shared_ptr<WndClass>> c;
  return c;
}

// Class names compare without regard to ASCII case, so "TButton" and "TBUTTON" share the key
// "tbutton". Characters from 128 up are left alone, and a null name gives the empty key.
std::u16string ClassKey(const char16_t* name) {
  std::u16string k(name ? name : u"");
  for (auto& c : k)
    if (c < 128) c = char16_t(std::tolower(int(c)));
  return k;
}

// Hands out a shared reference rather than a pointer into the map, so the class stays valid after
// the lock is released, even if it is unregistered meanwhile.
std::shared_ptr<WndClass> FindClass(const char16_t* name) {
  std::lock_guard lock(TreeLock());
  auto it = Classes().find(ClassKey(name));
  return it == Classes().end() ? nullptr : it->second;
}

// Returns the live list, not a copy: the caller must hold TreeLock for as long as it uses the
// reference. The front of the list is the top of the z-order.
std::vector<std::shared_ptr<Window>>& SiblingsLocked(Window* w) {
  return w->parent ? w->parent->children : TopLevelsLocked();
}

void Unlink(Window* w) {
  std::lock_guard lock(TreeLock());
  auto& sib = SiblingsLocked(w);
  sib.erase(std::remove_if(sib.begin(), sib.end(), [w](auto& s) { return s.get() == w; }), sib.end());
}

// Follows the owner chain upwards, so a menu owned by a dialog owned by a form counts as owned by
// the form. The depth limit ends the walk if owners form a loop.
bool OwnedBy(const Window* s, HWND owner) {
  HWND o = s->owner;
  for (int depth = 0; o && depth < 16; ++depth) {
    if (o == owner) return true;
    auto ow = FindAny(o);
    o = ow ? ow->owner : nullptr;
  }
  return false;
}

// Places w among its siblings. Top-level windows keep the topmost band first.
void PlaceInZOrder(const std::shared_ptr<Window>& w, HWND after) {
  std::lock_guard lock(TreeLock());
  // The window leaves the list first, so the indexes below count only its siblings. With topmost
  // T1, T2 and normal A, B, C, placing C after A leaves T1, T2, A, B; the normal band is 2 to 4, A
  // is at 2, and C goes in at 3, between A and B.
  auto& sib = SiblingsLocked(w.get());
  sib.erase(std::remove(sib.begin(), sib.end(), w), sib.end());
  bool top = !w->parent;
  // These two pseudo-handles change the band itself, so the bit must be set before the band's
  // limits are worked out.
  if (top && after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
  if (top && after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
  bool topmost = top && (w->exStyle & WS_EX_TOPMOST);
  // First index of the window's band and one past its end.
  std::size_t bandBegin = 0, bandEnd = sib.size();
  if (top) {
    std::size_t firstNormal = 0;
    while (firstNormal < sib.size() && (sib[firstNormal]->exStyle & WS_EX_TOPMOST)) ++firstNormal;
    if (topmost) bandEnd = firstNormal;
    else bandBegin = firstNormal;
  }
  std::size_t pos = bandBegin;
  if (after == HWND_BOTTOM) {
    pos = bandEnd;
  } else if (after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
    auto it = std::find_if(sib.begin(), sib.end(), [after](auto& s) { return s->handle == after; });
    // The clamp keeps a window in its own band whatever sibling is named: a normal window placed
    // after T1 in the list T1, T2, A would get index 1 and is moved to 2. A handle that is not
    // among the siblings leaves the window at the top of its band.
    if (it != sib.end()) pos = std::clamp<std::size_t>(std::size_t(it - sib.begin()) + 1, bandBegin, bandEnd);
  }
  sib.insert(sib.begin() + std::ptrdiff_t(pos), w);
  if (!top) return;
  // Owned windows (dialogs, popups) stay above their owner in the same band.
  std::vector<std::shared_ptr<Window>> owned;
  // Collected in list order, so owned windows keep their order among themselves when they move.
  // The exclusive-or is zero only when both windows have the same topmost bit; an owned window in
  // the other band stays where it is.
  for (auto& s : sib)
    if (s != w && OwnedBy(s.get(), w->handle) && ((s->exStyle ^ w->exStyle) & WS_EX_TOPMOST) == 0) owned.push_back(s);
  if (owned.empty()) return;
  sib.erase(std::remove_if(sib.begin(), sib.end(),
                           [&](auto& s) { return std::find(owned.begin(), owned.end(), s) != owned.end(); }),
            sib.end());
  // Looked up again because the erase has shifted positions. Inserting before w puts the owned
  // windows above it.
  auto at = std::find(sib.begin(), sib.end(), w);
  sib.insert(at, owned.begin(), owned.end());
}

// The widest frame wins, then a client edge adds to it: WS_THICKFRAME with WS_EX_CLIENTEDGE gives
// 4 + 2 = 6. WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without a sizing frame
// gets 3.
int DefaultBorder(DWORD style, DWORD exStyle) {
  int b = 0;
  if (style & WS_THICKFRAME) b = 4;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b = 3;
  else if (style & WS_BORDER) b = 1;
  if (exStyle & WS_EX_CLIENTEDGE) b += 2;
  return b;
}

// Climbs from the parent upwards for as long as each ancestor is itself a child that allows
// notification. The ancestor that ends the climb has still received the message. Each step holds a
// reference, because a procedure may destroy its window while handling it.
void SendParentNotify(Window* w, UINT event) {
  if (!(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
  HWND self = w->handle;
  WPARAM wp = MAKEWPARAM(int(event), int(w->id));
  for (auto p = w->parent ? FindAny(w->parent->handle) : nullptr; p && !p->destroyed;
       p = p->parent ? FindAny(p->parent->handle) : nullptr) {
    CallProc(p.get(), WM_PARENTNOTIFY, wp, LPARAM(reinterpret_cast<std::intptr_t>(self)));
    if (p->destroyed || !(p->style & WS_CHILD) || (p->exStyle & WS_EX_NOPARENTNOTIFY)) break;
  }
}

void Finalize(Window* w) {
  if (w->destroyed) return;
  // Set before anything is released, so a second call returns at once and code resuming after a
  // message can see that the window is gone. Callers hold their own reference, since leaving the
  // sibling list drops one while w is still in use.
  w->destroyed = true;
  KillTimersOf(w->handle);
  RemovePaintPending(w);
  ReleaseWindowDCs(w);
  ReleaseWindowRegion(w);
  // The video child goes before the native window, because for a top-level window that is released
  // on the next line.
  if (w->foreign) TheBackend().DestroyForeignChild(w->foreign);
  if (w->top && w->top->native) DestroyNative(w->top->native);
  {
    std::lock_guard lock(TreeLock());
    auto& sib = SiblingsLocked(w);
    sib.erase(std::remove_if(sib.begin(), sib.end(), [w](auto& s) { return s.get() == w; }), sib.end());
  }
  UnregisterHandle(w->handle);
}

// Parents hear WM_DESTROY before their children, while the whole subtree still exists. The child
// list is copied because a handler may destroy a child, which edits the original list.
void SendDestroyTree(Window* w) {
  CallProc(w, WM_DESTROY, 0, 0);
  auto kids = w->children;
  for (auto& c : kids)
    if (!c->destroyed) SendDestroyTree(c.get());
}

// Runs in the opposite order to SendDestroyTree: children are finished first, since Finalize still
// reaches a child's sibling list through its parent. A form with one button sees: form WM_DESTROY,
// button WM_DESTROY, button WM_NCDESTROY, form WM_NCDESTROY.
void SendNcDestroyTree(Window* w) {
  auto kids = w->children;
  for (auto& c : kids)
    if (!c->destroyed) SendNcDestroyTree(c.get());
  CallProc(w, WM_NCDESTROY, 0, 0);
  Finalize(w);
}

// A native video child is placed in the coordinates of the top-level window, so it has to be
// placed again whenever any window above it moves, hides or is minimized. SyncForeignTree does
// this for a whole subtree.
void SyncForeign(Window* w) {
  if (!w->foreign) return;
  Window* top = TopLevelOf(w);
  POINT o = WindowOriginInTop(w);
  RECT r = rtl::Bounds(o.X, o.Y, w->rect.Width(), w->rect.Height());
  TheBackend().PlaceForeignChild(w->foreign, r, IsReallyVisible(w) && top && !top->minimized);
}

void SyncForeignTree(Window* w) {
  SyncForeign(w);
  for (auto& c : w->children) SyncForeignTree(c.get());
}

// A video window's native child lives inside its top-level's native window.
// When a window changes parent, every such child below it moves into the
// native window of its new top-level, at its new place there; with no native
// window to hold it (a message-only tree) the child goes.
void ReparentForeignTree(Window* w) {
  if (w->foreign) {
    Window* top = TopLevelOf(w);
    if (top->top && top->top->native) {
      POINT o = WindowOriginInTop(w);
      TheBackend().ReparentForeignChild(w->foreign, top->top->native,
                                        rtl::Bounds(o.X, o.Y, w->rect.Width(), w->rect.Height()),
                                        IsReallyVisible(w) && !top->minimized);
    } else {
      TheBackend().DestroyForeignChild(w->foreign);
      // Cleared so that SyncForeign and Finalize do not use the id of a child that no longer
      // exists.
      w->foreign = 0;
    }
  }
  for (auto& c : w->children) ReparentForeignTree(c.get());
}

}  // namespace

// WS_CAPTION is made of two bits, so it is compared for equality: a window with only WS_BORDER has
// no caption.
bool IsCaptionedToolWindow(const Window* w) {
  return !w->parent && !(w->style & WS_CHILD) && (w->exStyle & WS_EX_TOOLWINDOW) &&
         !(w->exStyle & WS_EX_NOACTIVATE) && (w->style & WS_CAPTION) == WS_CAPTION;
}

bool IsUnmanagedPopup(const Window* w) {
  // Must come first, because the tool-window bit tested below would otherwise match captioned tool
  // windows too. A captioned tool window that also has WS_EX_NOACTIVATE does not pass this test
  // and so counts as unmanaged.
  if (IsCaptionedToolWindow(w)) return false;
  return (w->exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) ||
         ((w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION && w->owner);
}

namespace {

// What the back end needs to make a top-level window's native window.
NativeCreate NativeCreateFor(Window* w) {
  NativeCreate nc;
  nc.hwnd = w->handle;
  nc.screenRect = w->rect;
  nc.style = w->style;
  nc.exStyle = w->exStyle;
  // Unmanaged and never focused: menus, hints and drop-downs (tool or
  // no-activate windows, or captionless popups of an owner, such as the
  // application's hidden window). Forms and dialogs, captioned or not, stay
  // managed so they can be activated and take text from the input method; so
  // does a tool window with a caption, which the user must be able to close
  // and move like any window.
  nc.popup = IsUnmanagedPopup(w);
  nc.utility = IsCaptionedToolWindow(w);
  // Read once here, so displayFrame must be settled before the native window is made;
  // CreateWindowExW decides it right after WM_NCCALCSIZE.
  nc.framed = w->top && w->top->displayFrame;
  if (Window* o = Get(w->owner); o && o->top) nc.owner = o->top->native;
  nc.title = w->text;
  return nc;
}

// A top-level window made layered after creation gets a native window made
// for per-pixel alpha where the back end has one; what the old native window
// showed and knew moves over.
void RecreateNativeForLayering(Window* w) {
  NativeWindow old = w->top->native;
  NativeWindow n = TheBackend().RecreateLayered(old, NativeCreateFor(w));
  // Zero or the same handle means the back end made no new window, and the old one stays in use
  // untouched.
  if (!n || n == old) return;
  // Stored before the state is carried over, because ReparentForeignTree finds the target window
  // through w->top->native.
  w->top->native = n;
  Backend& b = TheBackend();
  if (w->windowRgn) b.SetShape(n, &*w->windowRgn);
  if (w->exStyle & WS_EX_TRANSPARENT) b.SetInputTransparent(n, true);
  if (w->top->alpha != 255) b.SetOpacity(n, w->top->alpha);
  SendIconsToDisplay(w);
  ReparentForeignTree(w);
  MarkDirty(w, rtl::Rect(0, 0, w->rect.Width(), w->rect.Height()));
  bool shown = w->IsVisibleSelf() && !w->minimized;
  if (shown) b.ShowTopLevel(n, true, false);
  // The old native window goes last: by now its video children have moved out and, if the window
  // was visible, the replacement is already on the display.
  DestroyNative(old);
  // Activation is given to the new native window only if this window was the active one, so a
  // change of style does not steal the focus.
  if (shown && GetActiveWindow() == w->handle) b.Activate(n);
}

}  // namespace

void RaiseInternal(Window* w) {
  auto keep = Find(w->handle);
  if (!keep) return;
  // This also puts the windows it owns in the same band directly above it; the loop below repeats
  // that order on the display.
  PlaceInZOrder(keep, HWND_TOP);
  if (w->parent) return;
  // The display stacks the same way: the window, then what it owns above it.
  auto tops = TopLevels();
  auto it = std::find(tops.begin(), tops.end(), keep);
  // Walks from the window towards the front of the list, raising each in turn, so the last one
  // raised ends on top. For the list menu, dialog, form, with both others owned by the form, the
  // order is form, dialog, menu.
  for (auto r = std::make_reverse_iterator(it + 1); r != tops.rend(); ++r)
    if ((*r)->top && (*r)->top->native && ((*r) == keep || OwnedBy(r->get(), w->handle)) && IsReallyVisible(r->get()))
      TheBackend().Raise((*r)->top->native);
}

Window* TopLevelOf(Window* w) {
  while (w && w->parent) w = w->parent;
  return w;
}

// Visible means that the window and every ancestor have WS_VISIBLE. Minimizing does not clear that
// bit, so callers that care test minimized as well.
bool IsReallyVisible(const Window* w) {
  for (; w; w = w->parent)
    if (!(w->style & WS_VISIBLE)) return false;
  return true;
}

bool IsReallyEnabled(const Window* w) {
  for (; w; w = w->parent)
    if (w->style & WS_DISABLED) return false;
  return true;
}

// Works in mutual recursion with ClientOriginInTop, up to the top-level window at (0, 0). A
// child's rect is relative to its parent's client area, and client is relative to the window's own
// corner. With a top-level client at (4, 30), a child at (10, 20) whose client starts at (2, 2)
// has its window origin at (14, 50) and its client origin at (16, 52).
POINT WindowOriginInTop(const Window* w) {
  if (!w->parent) return {0, 0};
  POINT p = ClientOriginInTop(w->parent);
  return {p.X + w->rect.Left, p.Y + w->rect.Top};
}

POINT ClientOriginInTop(const Window* w) {
  POINT p = WindowOriginInTop(w);
  return {p.X + w->client.Left, p.Y + w->client.Top};
}

POINT ClientOriginOnScreen(const Window* w) {
  const Window* t = w;
  while (t->parent) t = t->parent;
  POINT p = ClientOriginInTop(w);
  // A message-only tree has no place on the screen, so its rect is not added.
  if (t->messageOnly) return p;
  return {p.X + t->rect.Left, p.Y + t->rect.Top};
}

// A top-level rect is already in screen coordinates; a child's is relative to the parent's client
// area and has to be moved.
RECT WindowRectOnScreen(const Window* w) {
  if (!w->parent) return w->rect;
  POINT p = ClientOriginOnScreen(w->parent);
  return rtl::Bounds(p.X + w->rect.Left, p.Y + w->rect.Top, w->rect.Width(), w->rect.Height());
}

void RecalcClient(Window* w, bool sendNcCalc) {
  NCCALCSIZE_PARAMS p;
  // The first rectangle goes out as the window's and comes back as the client area in the same
  // coordinates. If nothing is sent, the client area is the whole window.
  p.rgrc[0] = w->rect;
  p.rgrc[1] = w->rect;
  p.rgrc[2] = w->rect;
  if (sendNcCalc) CallProc(w, WM_NCCALCSIZE, TRUE, LPARAM(reinterpret_cast<std::intptr_t>(&p)));
  RECT c = p.rgrc[0];
  // A procedure may answer anything; keep the client inside the window.
  c.Left = std::clamp(c.Left, w->rect.Left, w->rect.Right);
  // Limited by the Left already corrected, so the area can be empty but never inverted.
  c.Right = std::clamp(c.Right, c.Left, w->rect.Right);
  c.Top = std::clamp(c.Top, w->rect.Top, w->rect.Bottom);
  c.Bottom = std::clamp(c.Bottom, c.Top, w->rect.Bottom);
  // Stored relative to the window's corner: for a window at (100, 100, 500, 400), an answer of
  // (104, 130, 496, 396) becomes (4, 30, 396, 296). The procedure may have destroyed the window,
  // so callers test destroyed after this.
  w->client = rtl::Rect(c.Left - w->rect.Left, c.Top - w->rect.Top, c.Right - w->rect.Left, c.Bottom - w->rect.Top);
}

void SendSizeMove(Window* w) {
  // Minimized is tested first because a window can be both: one minimized from the maximized state
  // keeps its maximized flag.
  WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
  CallProc(w, WM_SIZE, kind, MAKELPARAM(w->client.Width(), w->client.Height()));
  if (w->destroyed) return;
  POINT p = w->parent ? POINT{w->rect.Left + w->client.Left, w->rect.Top + w->client.Top}
                      : POINT{w->rect.Left + w->client.Left, w->rect.Top + w->client.Top};
  CallProc(w, WM_MOVE, 0, MAKELPARAM(p.X, p.Y));
}

BOOL SetWindowPosInternal(Window* w, HWND after, int x, int y, int cx, int cy, UINT flags) {
  // The reference keeps the object alive through the messages below, any of which may destroy the
  // window. That is why destroyed is tested after them.
  auto keep = Find(w->handle);
  if (!keep) return FALSE;
  WINDOWPOS wp{w->handle, after, x, y, cx, cy, flags};
  // Coordinates that the caller wants ignored are filled with the current ones, so the procedure
  // sees the real position and size in WM_WINDOWPOSCHANGING.
  if (flags & SWP_NOMOVE) wp.x = w->rect.Left, wp.y = w->rect.Top;
  if (flags & SWP_NOSIZE) wp.cx = w->rect.Width(), wp.cy = w->rect.Height();
  // Showing a visible window, or hiding a hidden one, is dropped here, so the steps below that
  // test these flags run only for a real change.
  if (flags & SWP_SHOWWINDOW && w->IsVisibleSelf()) wp.flags &= ~SWP_SHOWWINDOW;
  if (flags & SWP_HIDEWINDOW && !w->IsVisibleSelf()) wp.flags &= ~SWP_HIDEWINDOW;
  if (!(flags & SWP_NOSENDCHANGING)) {
    CallProc(w, WM_WINDOWPOSCHANGING, 0, LPARAM(reinterpret_cast<std::intptr_t>(&wp)));
    if (w->destroyed) return FALSE;
  }
  // The size is limited after the message, because the procedure may have written its own values
  // into wp.
  wp.cx = std::max(wp.cx, 0);
  wp.cy = std::max(wp.cy, 0);
  // The procedure may have changed the flags too; from here on only its version counts.
  flags = wp.flags;

  // Taken after WM_WINDOWPOSCHANGING, since its handler may itself have moved or shown the window.
  RECT oldRect = w->rect;
  bool wasVisible = IsReallyVisible(w);
  RECT newRect = rtl::Bounds(wp.x, wp.y, wp.cx, wp.cy);
  bool moved = newRect.Left != oldRect.Left || newRect.Top != oldRect.Top;
  bool sized = newRect.Width() != oldRect.Width() || newRect.Height() != oldRect.Height();
  // A no-move or no-size flag wins even if the procedure changed the matching coordinates.
  if (flags & SWP_NOMOVE) moved = false;
  if (flags & SWP_NOSIZE) sized = false;

  w->rect = rtl::Bounds(moved ? newRect.Left : oldRect.Left, moved ? newRect.Top : oldRect.Top,
                        sized ? newRect.Width() : oldRect.Width(), sized ? newRect.Height() : oldRect.Height());
  bool zChanged = false;
  if (!(flags & SWP_NOZORDER)) {
    PlaceInZOrder(keep, wp.hwndInsertAfter);
    zChanged = true;
  }
  if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
  if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
  // Runs after the new rect is stored, because the client area is worked out from it. A plain move
  // needs no new calculation: client is relative to the window.
  if (sized || (flags & SWP_FRAMECHANGED)) RecalcClient(w, true);
  if (w->destroyed) return FALSE;
  bool nowVisible = IsReallyVisible(w);

  // Back end and back buffer of a top-level window.
  if (!w->parent && w->top) {
    if (sized) EnsureBackBuffer(w);
    if ((moved || sized) && w->top->native) TheBackend().MoveTopLevel(w->top->native, w->rect);
    if (zChanged && w->top->native && !(flags & SWP_NOACTIVATE)) TheBackend().Raise(w->top->native);
    if ((flags & SWP_SHOWWINDOW) && w->top->native) {
      bool activate = !(flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE);
      TheBackend().ShowTopLevel(w->top->native, true, activate);
    }
    if ((flags & SWP_HIDEWINDOW) && w->top->native) {
      // Called while the native window is still shown.
      BeforeHidingTopLevel(w);
      TheBackend().ShowTopLevel(w->top->native, false, false);
    }
  }
  // The whole subtree is placed again, since a move, resize, show or hide of this window affects
  // every video child below it.
  SyncForeignTree(w);

  // What became visible or uncovered is painted again.
  if (!(flags & SWP_NOREDRAW)) {
    bool change = moved || sized || (flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) || zChanged;
    if (change && w->parent && (wasVisible || nowVisible)) {
      // Both places in the parent are invalidated: the old one is uncovered and the new one is
      // occupied. A window hidden before and after needs neither.
      InvalidateScreenArea(w->parent, oldRect);
      InvalidateScreenArea(w->parent, w->rect);
    }
    // A top-level window that was only moved or restacked is not redrawn here; a child is redrawn
    // after any change.
    if (change && nowVisible && (sized || (flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) || w->parent))
      RedrawWindow(w->handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }

  // Showing a top-level window activates it, and so does a change of z-order while it is visible.
  // SWP_NOACTIVATE or WS_EX_NOACTIVATE prevents both.
  if ((flags & SWP_SHOWWINDOW) && !w->parent && !(flags & SWP_NOACTIVATE) && !(w->exStyle & WS_EX_NOACTIVATE) &&
      !(w->style & WS_CHILD))
    SetActiveWindow(w->handle);
  else if (zChanged && !w->parent && !(flags & SWP_NOACTIVATE) && nowVisible &&
           !(w->exStyle & WS_EX_NOACTIVATE) && !(flags & SWP_HIDEWINDOW))
    SetActiveWindow(w->handle);

  // WM_WINDOWPOSCHANGED reports what took effect, not what was asked: a call that only resized
  // arrives with SWP_NOMOVE set, even if the caller passed a position equal to the old one.
  wp.x = w->rect.Left;
  wp.y = w->rect.Top;
  wp.cx = w->rect.Width();
  wp.cy = w->rect.Height();
  if (!moved) wp.flags |= SWP_NOMOVE;
  if (!sized) wp.flags |= SWP_NOSIZE;
  CallProc(w, WM_WINDOWPOSCHANGED, 0, LPARAM(reinterpret_cast<std::intptr_t>(&wp)));

  if ((flags & SWP_HIDEWINDOW) && !w->destroyed) OnWindowHidden(w);
  return TRUE;
}

}  // namespace win::detail

namespace win {

using namespace detail;

// ---- Classes ------------------------------------------------------------------

ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName) return 0;
  static ATOM nextAtom = 0xC000;
  std::lock_guard lock(TreeLock());
  auto key = ClassKey(wc->lpszClassName);
  // Names that differ only in ASCII case count as the same, so "EDIT" is refused after "Edit".
  if (Classes().count(key)) return 0;  // already registered
  auto c = std::make_shared<WndClass>();
  c->wc = *wc;
  c->name = wc->lpszClassName;
  // The pointer belongs to the caller and need not outlive the call, so only the copy in name is
  // kept.
  c->wc.lpszClassName = nullptr;
  c->atom = nextAtom++;
  // Extra bytes are kept in 8-byte slots, rounded up: 12 bytes give (12 + 7) / 8 = 2 slots. A
  // negative count gives none.
  c->extra.assign(std::size_t(std::max(0, wc->cbClsExtra) + 7) / 8, 0);
  Classes()[key] = c;
  return c->atom;
}

// Existing windows hold their own reference to the class and go on working; only new lookups by
// name fail.
BOOL UnregisterClassW(const char16_t* name) {
  std::lock_guard lock(TreeLock());
  return Classes().erase(ClassKey(name)) ? TRUE : FALSE;
}

BOOL GetClassInfoW(const char16_t* name, WNDCLASSW* out) {
  auto c = FindClass(name);
  if (!c) return FALSE;
  if (out) {
    *out = c->wc;
    // The stored structure has no name pointer, so the caller's own is handed back. With a null
    // out the call just tests whether the class exists.
    out->lpszClassName = name;
  }
  return TRUE;
}

LONG_PTR GetClassLongPtrW(HWND h, int index) {
  Window* w = Get(h);
  if (!w) return 0;
  switch (index) {
    case GCL_STYLE: return LONG_PTR(w->cls->wc.style);
    case GCLP_HCURSOR: return LONG_PTR(reinterpret_cast<std::intptr_t>(w->cls->wc.hCursor));
    case GCLP_HBRBACKGROUND: return LONG_PTR(reinterpret_cast<std::intptr_t>(w->cls->wc.hbrBackground));
    default:
      // A non-negative index is a byte offset, turned into a slot number: offset 8 is slot 1. An
      // offset past the end reads as 0.
      if (index >= 0 && std::size_t(index / 8) < w->cls->extra.size()) return w->cls->extra[std::size_t(index / 8)];
      return 0;
  }
}

// The class data is shared, so a change here applies to every window of the class, not just h. The
// old value is read first; an index that fits nothing stores nothing and returns 0.
LONG_PTR SetClassLongPtrW(HWND h, int index, LONG_PTR value) {
  Window* w = Get(h);
  if (!w) return 0;
  LONG_PTR old = GetClassLongPtrW(h, index);
  switch (index) {
    case GCL_STYLE: w->cls->wc.style = UINT(value); break;
    case GCLP_HCURSOR: w->cls->wc.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HBRBACKGROUND: w->cls->wc.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    default:
      if (index >= 0 && std::size_t(index / 8) < w->cls->extra.size()) w->cls->extra[std::size_t(index / 8)] = value;
      else return 0;
  }
  return old;
}

int GetClassNameW(HWND h, char16_t* buffer, int max) {
  Window* w = Get(h);
  if (!w || !buffer || max <= 0) return 0;
  // One place is kept for the terminator: with max 4, "Button" is cut to "But" and 3 is returned.
  int n = std::min<int>(int(w->cls->name.size()), max - 1);
  std::copy_n(w->cls->name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// ---- Creation and destruction -------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, const char16_t* className, const char16_t* windowName, DWORD style, int x,
                     int y, int width, int height, HWND parentOrOwner, HMENU menuOrId, void* param) {
  auto cls = FindClass(className);
  if (!cls) return nullptr;
  Window* parent = nullptr;
  bool messageOnly = parentOrOwner == HWND_MESSAGE;
  HWND owner = nullptr;
  if (style & WS_CHILD) {
    // A child needs an existing parent that belongs to the calling thread, so HWND_MESSAGE is
    // refused together with WS_CHILD.
    parent = messageOnly ? nullptr : Get(parentOrOwner);
    if (!parent || parent->thread != CurrentThread()) return nullptr;
  } else if (parentOrOwner && !messageOnly) {
    // Owners are always top-level windows: passing a button here makes the form that contains it
    // the owner.
    owner = GetAncestor(parentOrOwner, GA_ROOT);
    if (!owner) return nullptr;
  }
  TheBackend();       // the window system is up before the first window
  CurrentQueuePtr();  // and the thread can be sent to as soon as the handle exists

  auto w = std::make_shared<Window>();
  w->thread = CurrentThread();
  w->cls = cls;
  w->proc = cls->wc.lpfnWndProc;
  // The three show-state bits are held back until ShowWindow applies them at the end, so the
  // window is still hidden during WM_CREATE. The procedure sees the full style in CREATESTRUCTW.
  w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  w->exStyle = exStyle;
  w->id = (style & WS_CHILD) ? LONG_PTR(menuOrId) : 0;
  w->extra.assign(std::size_t(std::max(0, cls->wc.cbWndExtra) + 7) / 8, 0);
  w->parent = parent;
  w->owner = owner;
  w->messageOnly = messageOnly;
  // A default x replaces y as well, and a default width replaces the height, whatever was passed
  // for them.
  if (x == CW_USEDEFAULT) x = 100, y = 100;
  if (width == CW_USEDEFAULT) width = 400, height = 300;
  w->rect = rtl::Bounds(x, y, std::max(width, 0), std::max(height, 0));
  w->restoreRect = w->rect;
  RegisterHandle(w);
  HWND h = w->handle;

  if (parent) {
    std::lock_guard lock(TreeLock());
    parent->children.push_back(w);  // later children lie below earlier ones, as in tab order
  } else if (!messageOnly) {
    // Only top-level windows that are not message-only get this data, so a non-null top is the
    // test for them in the rest of the code.
    w->top = std::make_unique<TopLevelData>();
    PlaceInZOrder(w, HWND_TOP);
  }

  CREATESTRUCTW cs;
  cs.lpCreateParams = param;
  cs.hMenu = menuOrId;
  cs.hwndParent = parent ? parent->handle : owner;
  cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
  cs.style = LONG(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;

  // Used when WM_NCCREATE is refused: the window gets WM_NCDESTROY but no WM_DESTROY, as it never
  // saw WM_CREATE. Setting destroying first makes a DestroyWindow call from the handler return
  // without doing the work twice.
  auto fail = [&]() -> HWND {
    if (!w->destroyed) {
      w->destroying = true;
      CallProc(w.get(), WM_NCDESTROY, 0, 0);
      Finalize(w.get());
    }
    return nullptr;
  };

  if (!parent && !messageOnly) {
    MINMAXINFO mmi;
    RECT work = TheBackend().WorkArea();
    mmi.ptMaxSize = {work.Width(), work.Height()};
    mmi.ptMaxPosition = {work.Left, work.Top};
    mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    CallProc(w.get(), WM_GETMINMAXINFO, 0, LPARAM(reinterpret_cast<std::intptr_t>(&mmi)));
    if (w->destroyed) return nullptr;
    if (style & (WS_THICKFRAME | WS_CAPTION)) {
      // std::clamp needs an upper limit no lower than its lower one, so a maximum below the
      // minimum is raised to it: with minimum 120 and maximum 100, the width becomes 120.
      int cw = std::clamp(w->rect.Width(), mmi.ptMinTrackSize.X, std::max(mmi.ptMinTrackSize.X, mmi.ptMaxTrackSize.X));
      int ch = std::clamp(w->rect.Height(), mmi.ptMinTrackSize.Y, std::max(mmi.ptMinTrackSize.Y, mmi.ptMaxTrackSize.Y));
      w->rect = rtl::Bounds(w->rect.Left, w->rect.Top, cw, ch);
    }
  }
  // A window manager frames a tool window with a caption; its own frame then
  // stays empty. A procedure that answers its own non-client size (a skinned
  // frame) draws its frame itself, and the display leaves it undecorated.
  if (w->top && IsCaptionedToolWindow(w.get()) && TheBackend().FramesWindows()) w->top->displayFrame = true;
  if (!CallProc(w.get(), WM_NCCREATE, 0, LPARAM(reinterpret_cast<std::intptr_t>(&cs))) || w->destroyed) return fail();
  RecalcClient(w.get(), true);
  if (w->destroyed) return nullptr;
  if (w->top && w->top->displayFrame && w->client != rtl::Rect(0, 0, w->rect.Width(), w->rect.Height()))
    w->top->displayFrame = false;

  if (w->top) {
    EnsureBackBuffer(w.get());
    // Made before WM_CREATE, so that video children created by its handler find a native window to
    // live in.
    w->top->native = TheBackend().CreateTopLevel(NativeCreateFor(w.get()));
    if ((exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == (WS_EX_LAYERED | WS_EX_TRANSPARENT))
      TheBackend().SetInputTransparent(w->top->native, true);  // clicks go through (shadows, glows)
  }
  if ((exStyle & WS_EX_FOREIGNVIDEO) && parent) {
    Window* top = TopLevelOf(w.get());
    POINT o = WindowOriginInTop(w.get());
    if (top->top && top->top->native)
      w->foreign = TheBackend().CreateForeignChild(top->top->native,
                                                   rtl::Bounds(o.X, o.Y, w->rect.Width(), w->rect.Height()));
  }

  // After WM_CREATE the window counts as fully built, so a refusal goes through DestroyWindow and
  // its complete sequence of messages, unlike fail().
  if (CallProc(w.get(), WM_CREATE, 0, LPARAM(reinterpret_cast<std::intptr_t>(&cs))) == -1 || w->destroyed) {
    if (w->destroyed) return nullptr;
    DestroyWindow(h);
    return nullptr;
  }
  w->created = true;
  SendSizeMove(w.get());
  if (w->destroyed) return nullptr;
  SendParentNotify(w.get(), WM_CREATE);
  if (w->destroyed) return nullptr;

  // Minimized takes precedence over maximized, and either one shows the window even without
  // WS_VISIBLE.
  if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINNOACTIVE);
  else if (style & WS_MAXIMIZE) ShowWindow(h, SW_SHOWMAXIMIZED);
  else if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  // The handlers run by ShowWindow may have destroyed the window, so the handle is tested once
  // more.
  return IsWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND h) {
  auto w = Find(h);
  if (!w || w->thread != CurrentThread()) return FALSE;
  // A call made again from a handler, while destruction is under way, succeeds without starting
  // over.
  if (w->destroying) return TRUE;
  w->destroying = true;

  // Owned windows go first, as Windows does.
  if (!w->parent) {
    // Handles are collected first because each destruction changes the list of top-level windows.
    // If one goes along with another, its later DestroyWindow call finds nothing and returns.
    std::vector<HWND> owned;
    for (auto& t : TopLevels())
      if (t->owner == h) owned.push_back(t->handle);
    for (HWND o : owned) DestroyWindow(o);
  }
  SendParentNotify(w.get(), WM_DESTROY);
  if (w->destroyed) return TRUE;
  // Hidden through the normal path while still in the tree, so the area it covered in its parent
  // is painted again.
  if (w->IsVisibleSelf())
    SetWindowPosInternal(w.get(), nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (w->destroyed) return TRUE;
  OnWindowDestroyed(w.get());
  if (w->destroyed) return TRUE;
  SendDestroyTree(w.get());
  if (w->destroyed) return TRUE;
  SendNcDestroyTree(w.get());
  return TRUE;
}

BOOL IsWindow(HWND h) { return Find(h) ? TRUE : FALSE; }

// True at any depth below parent, but not for the window itself. Ownership does not count, only
// the parent chain.
BOOL IsChild(HWND parent, HWND h) {
  auto w = Find(h);
  if (!w || !parent) return FALSE;
  std::lock_guard lock(TreeLock());
  for (Window* p = w->parent; p; p = p->parent)
    if (p->handle == parent) return TRUE;
  return FALSE;
}

BOOL IsWindowVisible(HWND h) {
  Window* w = Get(h);
  return w && IsReallyVisible(w) ? TRUE : FALSE;
}

// Looks only at the window's own bit; a child of a disabled window still counts as enabled here,
// while IsReallyEnabled tests the whole chain.
BOOL IsWindowEnabled(HWND h) {
  Window* w = Get(h);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND h) {
  Window* w = Get(h);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND h) {
  Window* w = Get(h);
  return w && w->maximized ? TRUE : FALSE;
}

BOOL EnableWindow(HWND h, BOOL enable) {
  auto keep = Find(h);
  Window* w = keep.get();
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Nothing changes, so no message is sent: enabling an enabled window compares true with !FALSE
  // and returns FALSE, the earlier disabled state.
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (!enable) {
    // Windows cancels modes (capture) and takes focus away from a window being disabled.
    CallProc(w, WM_CANCELMODE, 0, 0);
    if (w->destroyed) return wasDisabled;
    HWND f = GetFocus();
    // The focus may be on a descendant, which is cut off from input as well. It is removed before
    // the disabled bit is set.
    if (f && (f == h || IsChild(h, f))) SetFocus(nullptr);
    if (w->destroyed) return wasDisabled;
    w->style |= WS_DISABLED;
  } else {
    w->style &= ~WS_DISABLED;
  }
  CallProc(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled;
}

// For a popup this is the owner, not a parent in the tree. A window that is neither child nor
// popup gives null even if it has an owner.
HWND GetParent(HWND h) {
  Window* w = Get(h);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent ? w->parent->handle : nullptr;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND SetParent(HWND h, HWND newParent) {
  auto w = Find(h);
  if (!w) return nullptr;
  Window* np = Get(newParent);
  if (newParent && !np) return nullptr;
  for (Window* p = np; p; p = p->parent)
    if (p == w.get()) return nullptr;  // no cycles
  HWND old = w->parent ? w->parent->handle : nullptr;
  bool visible = w->IsVisibleSelf();
  // Hidden while still at its old place, so the old parent repaints what it covered; it is shown
  // again without activation once it has moved.
  if (visible) ShowWindow(h, SW_HIDE);
  Unlink(w.get());
  // A former top-level's native window goes only after the native children
  // of its video windows have moved out of it.
  std::unique_ptr<TopLevelData> oldTop;
  if (w->top && w->top->native) oldTop = std::move(w->top);
  w->parent = np;
  if (np) {
    w->style = (w->style & ~WS_POPUP) | WS_CHILD;
    std::lock_guard lock(TreeLock());
    // A window given a new parent goes to the top of the children, whereas a newly created child
    // is added at the bottom.
    np->children.insert(np->children.begin(), w);
  } else {
    w->style &= ~WS_CHILD;
    // A window that becomes top-level needs what creation would have given it: its own data, a
    // back buffer, a native window and a place in the z-order. Its rect is from now on read as
    // screen coordinates.
    w->top = std::make_unique<TopLevelData>();
    EnsureBackBuffer(w.get());
    w->top->native = TheBackend().CreateTopLevel(NativeCreateFor(w.get()));
    SendIconsToDisplay(w.get());
    PlaceInZOrder(w, HWND_TOP);
  }
  ReparentForeignTree(w.get());
  if (oldTop) DestroyNative(oldTop->native);
  if (visible) ShowWindow(h, SW_SHOWNA);
  return old;
}

HWND GetWindow(HWND h, UINT cmd) {
  auto w = Find(h);
  if (!w) return nullptr;
  std::lock_guard lock(TreeLock());
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
  // Message-only windows are in no sibling list, so they have no neighbours to return.
  if (w->messageOnly) return nullptr;
  auto& sib = SiblingsLocked(w.get());
  auto it = std::find(sib.begin(), sib.end(), w);
  if (it == sib.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return sib.front()->handle;
    case GW_HWNDLAST: return sib.back()->handle;
    // Next means one step further down the z-order, previous one step up; both end in null at the
    // edge of the list.
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : (*(it + 1))->handle;
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : (*(it - 1))->handle;
    default: return nullptr;
  }
}

HWND GetAncestor(HWND h, UINT flags) {
  Window* w = Get(h);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return w->parent ? w->parent->handle : nullptr;
    case GA_ROOT: return TopLevelOf(w)->handle;
    case GA_ROOTOWNER: {
      Window* r = TopLevelOf(w);
      // Alternates between going to an owner and up to that owner's root. For a button in a dialog
      // owned by a form, GA_ROOT gives the dialog and GA_ROOTOWNER the form. An owner that no
      // longer exists ends the walk.
      while (r->owner) {
        Window* o = Get(r->owner);
        if (!o) break;
        r = TopLevelOf(o);
      }
      return r->handle;
    }
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND h) {
  if (!h) {
    auto tops = TopLevels();
    return tops.empty() ? nullptr : tops.front()->handle;
  }
  return GetWindow(h, GW_CHILD);
}

// There is no desktop window object; a null handle stands for the screen, as in MapWindowPoints
// and GetTopWindow.
HWND GetDesktopWindow() { return nullptr; }

DWORD GetWindowThreadProcessId(HWND h, DWORD* processId) {
  auto w = Find(h);
  if (!w) return 0;
  if (processId) *processId = DWORD(getpid());
  return w->thread;
}

// ---- Showing and placing ---------------------------------------------------------

BOOL ShowWindow(HWND h, int cmd) {
  auto w = Find(h);
  if (!w) return FALSE;
  BOOL wasVisible = w->IsVisibleSelf() ? TRUE : FALSE;
  bool top = !w->parent;
  bool noActivate = (w->exStyle & WS_EX_NOACTIVATE) || (w->style & WS_CHILD);

  // Announces and shows a hidden window, or just activates one already visible. A child keeps its
  // z-order and is not activated. The handlers may destroy the window, so callers that go on must
  // test destroyed.
  auto show = [&](bool activate) {
    if (!w->IsVisibleSelf()) {
      CallProc(w.get(), WM_SHOWWINDOW, TRUE, 0);
      if (w->destroyed) return;
      SetWindowPosInternal(w.get(), HWND_TOP, 0, 0, 0, 0,
                           SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | (top ? 0 : SWP_NOZORDER) |
                               (activate && !noActivate ? 0 : SWP_NOACTIVATE));
    } else if (activate && top && !noActivate) {
      SetActiveWindow(h);
    }
  };

  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return FALSE;
      CallProc(w.get(), WM_SHOWWINDOW, FALSE, 0);
      if (w->destroyed) return wasVisible;
      SetWindowPosInternal(w.get(), nullptr, 0, 0, 0, 0,
                           SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      break;
    case SW_SHOWMINIMIZED: case SW_MINIMIZE: case SW_SHOWMINNOACTIVE: {
      if (!w->minimized) {
        // A maximized window has already saved its normal rect; saving again would replace it with
        // the maximized one. The rect itself does not change on minimizing.
        if (!w->maximized) w->restoreRect = w->rect;
        // Set before the window is shown and the messages are sent, so that handlers and
        // SyncForeignTree already see the minimized state.
        w->minimized = true;
        w->style |= WS_MINIMIZE;
        if (top && w->top && w->top->native) TheBackend().Iconify(w->top->native);
        show(false);
        if (w->destroyed) return wasVisible;
        SyncForeignTree(w.get());
        if (GetActiveWindow() == h) SetActiveWindow(nullptr);
        SendSizeMove(w.get());
      } else {
        show(false);
      }
      break;
    }
    case SW_SHOWMAXIMIZED: {
      if (!w->maximized) {
        if (!w->minimized) w->restoreRect = w->rect;
        w->minimized = false;
        w->maximized = true;
        w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        MINMAXINFO mmi;
        RECT work = top ? TheBackend().WorkArea() : RECT{};
        // A maximized child fills its parent's client area instead of the screen's work area.
        if (!top) GetClientRect(w->parent->handle, &work);
        mmi.ptMaxSize = {work.Width(), work.Height()};
        mmi.ptMaxPosition = {work.Left, work.Top};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        CallProc(w.get(), WM_GETMINMAXINFO, 0, LPARAM(reinterpret_cast<std::intptr_t>(&mmi)));
        if (w->destroyed) return wasVisible;
        show(true);
        if (w->destroyed) return wasVisible;
        // Uses the position and size left in mmi, which the procedure may have changed in
        // WM_GETMINMAXINFO.
        SetWindowPosInternal(w.get(), nullptr, mmi.ptMaxPosition.X, mmi.ptMaxPosition.Y, mmi.ptMaxSize.X,
                             mmi.ptMaxSize.Y, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      } else {
        show(true);
      }
      break;
    }
    case SW_RESTORE: case SW_SHOWNORMAL: case SW_SHOWDEFAULT: {
      bool wasMin = w->minimized, wasMax = w->maximized;
      if (wasMin || wasMax) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        if (top && w->top && w->top->native && wasMin) TheBackend().ShowTopLevel(w->top->native, true, true);
        // A window minimized from the maximized state returns to maximized on SW_RESTORE: both
        // flags are true, so this test fails and the branch below keeps maximized set.
        // SW_SHOWNORMAL in the same state passes it and goes back to restoreRect.
        if (wasMax && (!wasMin || cmd != SW_RESTORE)) {
          w->maximized = false;
          w->style &= ~WS_MAXIMIZE;
          SetWindowPosInternal(w.get(), nullptr, w->restoreRect.Left, w->restoreRect.Top,
                               w->restoreRect.Width(), w->restoreRect.Height(),
                               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        } else if (wasMin) {
          if (!wasMax) w->maximized = false;
          // The rect did not change while minimized, so there is no resize to carry the news:
          // video children, WM_SIZE, WM_MOVE and the repaint are handled directly.
          SyncForeignTree(w.get());
          SendSizeMove(w.get());
          RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
        }
      }
      if (!w->destroyed) show(true);
      break;
    }
    case SW_SHOWNOACTIVATE: case SW_SHOWNA:
      show(false);
      break;
    case SW_SHOW: default:
      show(true);
      break;
  }
  return wasVisible;
}

BOOL SetWindowPos(HWND h, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  Window* w = Get(h);
  if (!w || w->thread != CurrentThread()) return FALSE;
  if (flags & SWP_SHOWWINDOW && !w->IsVisibleSelf()) {
    // WM_SHOWWINDOW is sent here and not in SetWindowPosInternal; ShowWindow sends its own and
    // calls the internal function directly, so the message comes once on either path.
    CallProc(w, WM_SHOWWINDOW, TRUE, 0);
    if (!IsWindow(h)) return FALSE;
  } else if (flags & SWP_HIDEWINDOW && w->IsVisibleSelf()) {
    CallProc(w, WM_SHOWWINDOW, FALSE, 0);
    if (!IsWindow(h)) return FALSE;
  }
  return SetWindowPosInternal(w, insertAfter, x, y, cx, cy, flags);
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(h, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Without SWP_NOACTIVATE this also activates a visible top-level window, unless it has
// WS_EX_NOACTIVATE; a child is only raised.
BOOL BringWindowToTop(HWND h) { return SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND h, RECT* out) {
  Window* w = Get(h);
  if (!w || !out) return FALSE;
  *out = WindowRectOnScreen(w);
  return TRUE;
}

BOOL GetClientRect(HWND h, RECT* out) {
  Window* w = Get(h);
  if (!w || !out) return FALSE;
  *out = rtl::Rect(0, 0, w->client.Width(), w->client.Height());
  return TRUE;
}

BOOL ClientToScreen(HWND h, POINT* p) {
  Window* w = Get(h);
  if (!w || !p) return FALSE;
  POINT o = ClientOriginOnScreen(w);
  p->X += o.X;
  p->Y += o.Y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* p) {
  Window* w = Get(h);
  if (!w || !p) return FALSE;
  POINT o = ClientOriginOnScreen(w);
  p->X -= o.X;
  p->Y -= o.Y;
  return TRUE;
}

// A null handle means the screen, with origin (0, 0). From a client origin of (116, 152) to one of
// (100, 130) the offset is (16, 22), so (5, 5) becomes (21, 27). The result is 0 both on failure
// and when the origins coincide.
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = Get(from);
    if (!w) return 0;
    a = ClientOriginOnScreen(w);
  }
  if (to) {
    Window* w = Get(to);
    if (!w) return 0;
    b = ClientOriginOnScreen(w);
  }
  int dx = a.X - b.X, dy = a.Y - b.Y;
  for (UINT i = 0; pts && i < count; ++i) pts[i].X += dx, pts[i].Y += dy;
  return int(MAKELPARAM(dx, dy));
}

HWND ChildWindowFromPoint(HWND parent, POINT client) {
  Window* w = Get(parent);
  if (!w) return nullptr;
  if (!rtl::Rect(0, 0, w->client.Width(), w->client.Height()).Contains(client)) return nullptr;
  // Goes from the top of the z-order down, so the first match is the window in front. A window
  // region is in the child's own coordinates, hence the subtraction; a point outside it falls
  // through to the next sibling.
  for (auto& c : w->children) {
    if (c->rect.Contains(client)) {
      if (c->windowRgn && !c->windowRgn->Contains({client.X - c->rect.Left, client.Y - c->rect.Top})) continue;
      return c->handle;  // hidden and disabled children count, as in Windows
    }
  }
  return parent;
}

BOOL AdjustWindowRectEx(RECT* r, DWORD style, BOOL menu, DWORD exStyle) {
  if (!r) return FALSE;
  // The border grows all four sides, while caption and menu add to the top only. For WS_THICKFRAME
  // without either, (0, 0, 200, 100) becomes (-4, -4, 204, 104).
  int b = DefaultBorder(style, exStyle);
  int cap = (style & WS_CAPTION) == WS_CAPTION ? GetSystemMetrics(SM_CYCAPTION) : 0;
  int m = menu ? GetSystemMetrics(SM_CYMENU) : 0;
  *r = rtl::Rect(r->Left - b, r->Top - b - cap - m, r->Right + b, r->Bottom + b);
  return TRUE;
}

// ---- Window longs, procedures, texts -------------------------------------------------

LONG_PTR GetWindowLongPtrW(HWND h, int index) {
  Window* w = Get(h);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: return LONG_PTR(reinterpret_cast<std::intptr_t>(w->proc));
    case GWL_ID: return w->id;
    case GWL_STYLE: return LONG_PTR(w->style);
    case GWL_EXSTYLE: return LONG_PTR(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default:
      if (index >= 0 && std::size_t(index / 8) < w->extra.size()) return w->extra[std::size_t(index / 8)];
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND h, int index, LONG_PTR value) {
  Window* w = Get(h);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrW(h, index);
  switch (index) {
    // The old procedure is returned, so a replacement can pass messages on to it through
    // CallWindowProcW.
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case GWL_ID: w->id = value; break;
    case GWL_STYLE: {
      // Visibility follows the bit at once; frame changes wait for
      // SetWindowPos(SWP_FRAMECHANGED), as in Windows.
      DWORD s = DWORD(value);
      bool vis = (s & WS_VISIBLE) != (w->style & WS_VISIBLE);
      // The minimized and maximized bits keep their present values whatever the caller passes;
      // ShowWindow changes them together with the matching flags.
      w->style = (s & ~(WS_MINIMIZE | WS_MAXIMIZE)) | (w->style & (WS_MINIMIZE | WS_MAXIMIZE));
      if (vis && w->parent) InvalidateScreenArea(w->parent, w->rect);
      break;
    }
    case GWL_EXSTYLE: {
      DWORD ex = DWORD(value);
      // Clicks pass through only when both WS_EX_TRANSPARENT and WS_EX_LAYERED are set in the new
      // value.
      if (w->top && w->top->native && ((ex ^ w->exStyle) & WS_EX_TRANSPARENT))
        TheBackend().SetInputTransparent(w->top->native, (ex & WS_EX_TRANSPARENT) && (ex & WS_EX_LAYERED));
      bool layering = (ex & WS_EX_LAYERED) && !(w->exStyle & WS_EX_LAYERED);
      // Stored before the native window is made again, because NativeCreateFor reads the style
      // from the window.
      w->exStyle = ex;
      if (layering && !w->parent && w->top && w->top->native) RecreateNativeForLayering(w);
      break;
    }
    case GWL_USERDATA: w->userData = value; break;
    default:
      if (index >= 0 && std::size_t(index / 8) < w->extra.size()) w->extra[std::size_t(index / 8)] = value;
      else return 0;
  }
  return old;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  return proc(h, msg, wParam, lParam);
}

BOOL SetWindowTextW(HWND h, const char16_t* text) {
  // A null text is sent as an empty string, so the procedure gets a valid pointer.
  return SendMessageW(h, WM_SETTEXT, 0, LPARAM(reinterpret_cast<std::intptr_t>(text ? text : u""))) ? TRUE : FALSE;
}

int GetWindowTextW(HWND h, char16_t* buffer, int max) {
  if (!buffer || max <= 0) return 0;
  // Terminated before the message is sent, so the caller has an empty string if nothing is copied.
  buffer[0] = 0;
  return int(SendMessageW(h, WM_GETTEXT, WPARAM(max), LPARAM(reinterpret_cast<std::intptr_t>(buffer))));
}

int GetWindowTextLengthW(HWND h) { return int(SendMessageW(h, WM_GETTEXTLENGTH, 0, 0)); }

rtl::String GetWindowText(HWND h) {
  int n = GetWindowTextLengthW(h);
  std::u16string s(std::size_t(n) + 1, u'\0');
  int got = GetWindowTextW(h, s.data(), n + 1);
  // Cut to the count actually copied, because the text may have changed since its length was
  // asked; a negative answer gives an empty string.
  s.resize(std::size_t(std::max(0, got)));
  return s;
}

std::uint64_t GetNativeWindowId(HWND h) {
  Window* w = Get(h);
  if (!w) return 0;
  // A video window answers with its own native child. Any other child has no native window of its
  // own and gives 0.
  if (w->foreign) return w->foreign;
  return w->top ? w->top->native : 0;
}

}  // namespace win
