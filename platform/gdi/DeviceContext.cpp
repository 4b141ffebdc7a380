// Handle table, device contexts, object selection and DC state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "platform/gdi/GdiObjects.h"

namespace gdi {

namespace {
// Keeps the sets of live handles and implements device contexts, object selection, clipping and
// regions on top of them. A handle is the object's own address, and entry points look it up while
// holding one shared recursive lock. Selecting or saving an object raises its selectedCount, and
// an object deleted while held is freed by the last release. The clip in force is computed on
// demand and cached, so code that changes the surface, the origin or the stored clip must call
// invalidateClip.
std::unordered_set<const void*>& Table(bool dc) {
  static std::unordered_set<const void*> objects, dcs;
  return dc ? dcs : objects;
}

BitmapObject* StockBitmap();

// Null slots are skipped, so a state without a bitmap can be held like any other.
void Hold(GdiObject* o) {
  if (o) ++o->selectedCount;
}
// Must cover the same four slots as ReleaseState, or counts drift and objects are freed early or
// kept forever. The clip needs no count because it is a shared pointer.
void HoldState(const DCState& s) {
  Hold(s.pen);
  Hold(s.brush);
  Hold(s.font);
  Hold(s.bitmap);
}
void ReleaseState(const DCState& s) {
  ReleaseSelected(s.pen);
  ReleaseSelected(s.brush);
  ReleaseSelected(s.font);
  ReleaseSelected(s.bitmap);
}

// The handle leaves the table before the memory goes, so a dead address is not left registered as
// live.
void FreeObject(GdiObject* o) {
  UnregisterHandle(o);
  delete o;
}
}  // namespace

// The mutex is recursive because entry points call one another with it held: SelectObject on a
// region reaches ExtSelectClipRgn, which locks again.
std::recursive_mutex& GdiLock() {
  static std::recursive_mutex m;
  return m;
}
// Compares only the address and does not read through it, so a stale pointer can be asked about.
// Like the two functions below it takes no lock, so the caller must hold GdiLock.
bool IsLive(const void* h, bool dc) { return Table(dc).count(h) != 0; }
void RegisterHandle(const void* h, bool dc) { Table(dc).insert(h); }
void UnregisterHandle(const void* h, bool dc) { Table(dc).erase(h); }

// Drops one hold and completes a postponed deletion. A pen selected in a DC and saved once by
// SaveDC has count 2; after DeleteObject it survives the first release and is freed by the second.
// Don't touch the object after this call unless another hold is known.
void ReleaseSelected(GdiObject* o) {
  if (!o) return;
  if (o->selectedCount > 0) --o->selectedCount;
  if (o->selectedCount == 0 && o->deletePending && !o->stock) FreeObject(o);
}

// A wrapped surface takes precedence over a selected bitmap. With neither, the result is null and
// callers must cope with that.
Surface* DeviceContext::surface() const {
  if (wrapped) return wrapped;
  return st.bitmap ? st.bitmap->surface.get() : nullptr;
}

// Returns the clip in surface coordinates, rebuilt only after an invalidation; without a surface
// it is empty. The reference points at the DC's cache, so its content changes when the clip is
// next rebuilt.
const Region& DeviceContext::clipRegion() {
  if (clipValid) return clipCache;
  Surface* s = surface();
  if (!s) {
    clipCache = Region();
  } else {
    const RECT bounds{0, 0, s->Width(), s->Height()};
    // The visible region is already in surface coordinates, so it is cut to the bounds without
    // being shifted.
    Region base = wrapped ? visible.Intersect(bounds) : Region(bounds);
    if (st.clip) {
      // The stored clip is relative to the DC's origin and may be shared with saved states, so a
      // copy is moved. With origin (10, 20), a clip of 0,0,50,50 becomes 10,20,60,70.
      Region c = *st.clip;
      c.Offset(origin.X, origin.Y);
      base = Region::Combine(base, c, Region::Op::And);
    }
    clipCache = std::move(base);
  }
  clipValid = true;
  return clipCache;
}

namespace {
template <class T>
T* MakeStock(T* o) {
  // The flag makes DeleteObject succeed without doing anything and keeps ReleaseSelected from
  // freeing the object.
  o->stock = true;
  RegisterHandle(o);
  return o;
}

// Creates each stock object on first request and returns the same pointer from then on. An index
// outside 0 to 19, or one without a case below, gives null. The caller must hold GdiLock, as the
// table has no protection of its own.
GdiObject* Stock(int index) {
  static GdiObject* table[20] = {};
  if (index < 0 || index >= 20) return nullptr;
  if (table[index]) return table[index];
  GdiObject* o = nullptr;
  auto brush = [](UINT style, COLORREF c) {
    auto* b = new BrushObject;
    b->lb.lbStyle = style;
    b->lb.lbColor = c;
    return MakeStock(b);
  };
  auto pen = [](UINT style, COLORREF c) {
    auto* p = new PenObject;
    p->lp.lopnStyle = style;
    p->lp.lopnColor = c;
    return MakeStock(p);
  };
  switch (index) {
    case WHITE_BRUSH: o = brush(BS_SOLID, RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: o = brush(BS_SOLID, RGB(192, 192, 192)); break;
    case GRAY_BRUSH: o = brush(BS_SOLID, RGB(128, 128, 128)); break;
    case DKGRAY_BRUSH: o = brush(BS_SOLID, RGB(64, 64, 64)); break;
    case BLACK_BRUSH: o = brush(BS_SOLID, 0); break;
    case NULL_BRUSH: o = brush(BS_NULL, 0); break;
    case WHITE_PEN: o = pen(PS_SOLID, RGB(255, 255, 255)); break;
    case BLACK_PEN: o = pen(PS_SOLID, 0); break;
    case NULL_PEN: o = pen(PS_NULL, 0); break;
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
      auto* f = new FontObject;
      // A negative height asks for character height rather than cell height. At the 96 dots per
      // inch reported by GetDeviceCaps, 12 pixels are 9 points.
      f->lf.lfHeight = -12;
      const char16_t name[] = u"Liberation Sans";
      // sizeof includes the terminator: 15 letters and the zero make 16 code units, or 32 bytes.
      std::memcpy(f->lf.lfFaceName, name, sizeof(name));
      o = MakeStock(f);
      break;
    }
    // The object is shared by all DCs, so it only carries a mark. The colour set through
    // SetDCBrushColor is stored in the state of the one DC it was set on; DC_PEN works the same
    // way.
    case DC_BRUSH: {
      auto* b = brush(BS_SOLID, 0);
      b->dcBrush = true;
      o = b;
      break;
    }
    case DC_PEN: {
      auto* p = pen(PS_SOLID, 0);
      p->dcPen = true;
      o = p;
      break;
    }
    default: return nullptr;
  }
  table[index] = o;
  return o;
}

// A single 1x1 bitmap serves as the initial selection of every new memory DC. It must be a stock
// object, since SelectObject refuses an ordinary bitmap that is already selected elsewhere.
BitmapObject* StockBitmap() {
  static BitmapObject* b = [] {
    auto* o = new BitmapObject;
    o->surface = std::make_unique<Surface>(1, 1, 32, true);
    return MakeStock(o);
  }();
  return b;
}

// Builds a registered DC with default pen, brush and font, each already held. It selects no
// bitmap, so a caller that adds one must take the hold itself. Call it with GdiLock held.
DeviceContext* NewDC() {
  auto* dc = new DeviceContext;
  dc->st.pen = static_cast<HPEN>(Stock(BLACK_PEN));
  dc->st.brush = static_cast<HBRUSH>(Stock(WHITE_BRUSH));
  dc->st.font = static_cast<HFONT>(Stock(SYSTEM_FONT));
  HoldState(dc->st);
  RegisterHandle(dc, true);
  return dc;
}
}  // namespace

HGDIOBJ GetStockObject(int index) {
  std::lock_guard lock(GdiLock());
  return Stock(index);
}

// The argument is ignored: memory DCs start out alike whatever DC they are meant to match.
HDC CreateCompatibleDC(HDC) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = NewDC();
  dc->st.bitmap = StockBitmap();
  Hold(dc->st.bitmap);
  return dc;
}

// The DC keeps a plain pointer to the surface, so the surface must stay alive until the DC is
// deleted or pointed at another one through SetSurfaceDCView.
HDC CreateSurfaceDC(Surface* surface, POINT origin, const Region& visible) {
  if (!surface) return nullptr;
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = NewDC();
  dc->memoryDC = false;
  dc->wrapped = surface;
  dc->origin = origin;
  dc->visible = visible;
  return dc;
}

// Redirects an existing surface DC while keeping its selected objects, colours and clip. The clip
// is stored relative to the origin, so it moves with the new origin. Memory DCs are refused
// because their surface comes from the selected bitmap.
BOOL SetSurfaceDCView(HDC h, Surface* surface, POINT origin, const Region& visible) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  if (!dc || dc->memoryDC || !surface) return FALSE;
  dc->wrapped = surface;
  dc->origin = origin;
  dc->visible = visible;
  dc->invalidateClip();
  return TRUE;
}

Surface* GetDCSurface(HDC h) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  return dc ? dc->surface() : nullptr;
}

// An invalid handle gives (0, 0), which can't be told from a real origin at that point.
POINT GetDCOrigin(HDC h) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  return dc ? dc->origin : POINT{};
}

BOOL DeleteDC(HDC h) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  if (!dc) return FALSE;
  UnregisterHandle(dc, true);
  // Each saved level owns its own holds, so they are released as well as the current state's.
  // Objects whose deletion was waiting on this DC are freed here.
  for (const DCState& s : dc->saved) ReleaseState(s);
  ReleaseState(dc->st);
  delete dc;
  return TRUE;
}

// Only the two sizes depend on the DC. The remaining values are fixed, so they are reported even
// for an invalid handle, and 32 bits whatever the bitmap's depth.
int GetDeviceCaps(HDC h, int index) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  Surface* s = dc ? dc->surface() : nullptr;
  switch (index) {
    case HORZRES: return s ? s->Width() : 0;
    case VERTRES: return s ? s->Height() : 0;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    default: return 0;
  }
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  // An object waiting for deletion can't be selected again, otherwise new holds could postpone its
  // release indefinitely.
  if (!dc || !Checked(obj, 0) || obj->deletePending) return nullptr;
  // Reselecting the current object returns early, leaving its count unchanged. Otherwise the hold
  // moves from the old object to the new one, so each slot accounts for exactly one.
  auto swap = [&](auto*& slot, auto* o) -> HGDIOBJ {
    auto* old = slot;
    if (old == o) return old;
    Hold(o);
    slot = o;
    ReleaseSelected(old);
    return old;
  };
  switch (obj->type) {
    case OBJ_PEN: return swap(dc->st.pen, static_cast<HPEN>(obj));
    case OBJ_BRUSH: return swap(dc->st.brush, static_cast<HBRUSH>(obj));
    case OBJ_FONT: return swap(dc->st.font, static_cast<HFONT>(obj));
    case OBJ_BITMAP: {
      if (!dc->memoryDC) return nullptr;
      auto* bmp = static_cast<HBITMAP>(obj);
      // A bitmap can be selected into one memory DC at a time.
      if (bmp != dc->st.bitmap && bmp->selectedCount > 0 && !bmp->stock) return nullptr;
      HGDIOBJ old = swap(dc->st.bitmap, bmp);
      // The new bitmap may have a different size, and the cached clip was cut to the old one.
      dc->invalidateClip();
      return old;
    }
    // The result here is a region kind cast to a handle, not an object, so it must not be selected
    // back or deleted. The region itself is copied, and the caller still owns it.
    case OBJ_REGION: {
      const int r = SelectClipRgn(h, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(r));
    }
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    default: return nullptr;
  }
}

// A selected object is only marked, and TRUE is returned anyway. Until the last release its handle
// stays registered, so GetObject still describes it.
BOOL DeleteObject(HGDIOBJ obj) {
  std::lock_guard lock(GdiLock());
  if (!Checked(obj, 0)) return FALSE;
  if (obj->stock) return TRUE;
  if (obj->selectedCount > 0) {
    obj->deletePending = true;
    return TRUE;
  }
  FreeObject(obj);
  return TRUE;
}

// Liveness is tested before the object is read, so an unknown handle yields 0.
DWORD GetObjectType(HGDIOBJ obj) {
  std::lock_guard lock(GdiLock());
  return IsLive(obj, false) ? obj->type : 0;
}

DWORD GetObjectType(HDC h) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  return dc ? (dc->memoryDC ? OBJ_MEMDC : OBJ_DC) : 0;
}

namespace {
// A pen's, brush's or font's description: its size without a buffer, nothing
// into one too small for it.
template <class TDescription>
int CopyDescription(const TDescription& d, int size, void* out) {
  if (!out) return int(sizeof(TDescription));
  if (size < int(sizeof(TDescription))) return 0;
  std::memcpy(out, &d, sizeof(TDescription));
  return int(sizeof(TDescription));
}
}  // namespace

int GetObject(HGDIOBJ obj, int size, void* out) {
  std::lock_guard lock(GdiLock());
  if (!Checked(obj, 0)) return 0;
  switch (obj->type) {
    case OBJ_BITMAP: {
      Surface* s = static_cast<HBITMAP>(obj)->surface.get();
      // DIBSECTION starts with a BITMAP, so one filled structure answers both requests.
      DIBSECTION ds;
      ds.dsBm.bmWidth = s->Width();
      ds.dsBm.bmHeight = s->Height();
      ds.dsBm.bmWidthBytes = s->Stride();
      ds.dsBm.bmBitsPixel = WORD(s->BitsPerPixel());
      ds.dsBm.bmBits = s->Bits();
      ds.dsBmih.biWidth = s->Width();
      // A negative height marks rows stored from the top down, as bitmap headers do by convention.
      ds.dsBmih.biHeight = s->TopDown() ? -s->Height() : s->Height();
      ds.dsBmih.biBitCount = WORD(s->BitsPerPixel());
      ds.dsBmih.biSizeImage = DWORD(s->ByteSize());
      if (!out) return int(sizeof(DIBSECTION));
      // A buffer for the full structure gets all of it, one that only has room for BITMAP gets
      // that leading part, and a smaller one gets nothing and a result of 0.
      const int n = size >= int(sizeof(DIBSECTION)) ? int(sizeof(DIBSECTION))
                    : size >= int(sizeof(BITMAP)) ? int(sizeof(BITMAP))
                                                  : 0;
      std::memcpy(out, &ds, n);
      return n;
    }
    case OBJ_PEN: return CopyDescription(static_cast<HPEN>(obj)->lp, size, out);
    case OBJ_BRUSH: return CopyDescription(static_cast<HBRUSH>(obj)->lb, size, out);
    case OBJ_FONT: return CopyDescription(static_cast<HFONT>(obj)->lf, size, out);
    default: return 0;
  }
}

// The saved copy takes its own holds, so objects selected now survive a DeleteObject until the
// level is restored or dropped. The returned depth can be passed to RestoreDC as a level.
int SaveDC(HDC h) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  if (!dc) return 0;
  HoldState(dc->st);
  dc->saved.push_back(dc->st);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC h, int level) {
  std::lock_guard lock(GdiLock());
  DeviceContext* dc = CheckedDC(h);
  if (!dc) return FALSE;
  const int depth = int(dc->saved.size());
  // Positive levels are absolute and negative ones count back from the newest. With three saved
  // levels, -1 gives 3 + -1 + 1 = 3, the newest, and -3 gives 1, the oldest.
  const int target = level < 0 ? depth + level + 1 : level;
  if (target < 1 || target > depth) return FALSE;
  // Levels above the target are discarded for good, giving up their holds.
  while (int(dc->saved.size()) > target) {
    ReleaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  // The current state's holds are released, but the restored level's are not: they pass to dc->st
  // with the copy. Adding HoldState or ReleaseState for that level would unbalance the counts.
  ReleaseState(dc->st);
  dc->st = dc->saved.back();
  dc->saved.pop_back();
  dc->invalidateClip();
  return TRUE;
}

// Expands to several statements that declare lock and dc in the enclosing function, so the lock
// lasts until it returns. Use it once, as a full statement, where the handle parameter is called
// h.
#define DC_OR_FAIL(fail)                  \
  std::lock_guard lock(GdiLock());        \
  DeviceContext* dc = CheckedDC(h);       \
  if (!dc) return fail

// The origins are kept as points in the DC's state; Set* replaces one,
// Offset* moves it, and both hand back the value it had.
static BOOL MoveOrigin(HDC h, POINT DCState::*origin, int x, int y, bool relative, POINT* old) {
  DC_OR_FAIL(FALSE);
  POINT& o = dc->st.*origin;
  if (old) *old = o;
  if (relative) {
    // The sum is made in 64 bits so it can't overflow before Pin narrows it.
    o.X = DeviceContext::Pin(std::int64_t(o.X) + x);
    o.Y = DeviceContext::Pin(std::int64_t(o.Y) + y);
  } else {
    o = {x, y};
  }
  return TRUE;
}
static BOOL GetOrigin(HDC h, POINT DCState::*origin, POINT* out) {
  DC_OR_FAIL(FALSE);
  if (out) *out = dc->st.*origin;
  return TRUE;
}

BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  return MoveOrigin(h, &DCState::viewportOrg, x, y, false, old);
}
BOOL OffsetViewportOrgEx(HDC h, int x, int y, POINT* old) {
  return MoveOrigin(h, &DCState::viewportOrg, x, y, true, old);
}
BOOL GetViewportOrgEx(HDC h, POINT* out) { return GetOrigin(h, &DCState::viewportOrg, out); }
BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* old) {
  return MoveOrigin(h, &DCState::windowOrg, x, y, false, old);
}
BOOL OffsetWindowOrgEx(HDC h, int x, int y, POINT* old) {
  return MoveOrigin(h, &DCState::windowOrg, x, y, true, old);
}
BOOL GetWindowOrgEx(HDC h, POINT* out) { return GetOrigin(h, &DCState::windowOrg, out); }
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* old) {
  return MoveOrigin(h, &DCState::brushOrg, x, y, false, old);
}
BOOL LPtoDP(HDC h, POINT* pts, int count) {
  DC_OR_FAIL(FALSE);
  for (int i = 0; i < count; ++i) pts[i] = dc->toDevice(pts[i].X, pts[i].Y);
  return TRUE;
}
BOOL DPtoLP(HDC h, POINT* pts, int count) {
  DC_OR_FAIL(FALSE);
  for (int i = 0; i < count; ++i) {
    // Only origins take part in the mapping; there is no scaling. With window origin 100 and
    // viewport origin 10, device 15 becomes 15 + 100 - 10 = 105.
    pts[i].X = DeviceContext::Pin(std::int64_t(pts[i].X) + dc->st.windowOrg.X - dc->st.viewportOrg.X);
    pts[i].Y = DeviceContext::Pin(std::int64_t(pts[i].Y) + dc->st.windowOrg.Y - dc->st.viewportOrg.Y);
  }
  return TRUE;
}

namespace {
int RegionKind(const Region& r) {
  return r.IsEmpty() ? NULLREGION : r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
// The clip as it stands in device coordinates (whole surface when none set).
Region DeviceClip(DeviceContext* dc) {
  if (dc->st.clip) return *dc->st.clip;
  // The cached clip is in surface coordinates, so the DC's origin is taken off again to match
  // stored clips.
  Region r = dc->clipRegion();
  r.Offset(-dc->origin.X, -dc->origin.Y);
  return r;
}
int ResultKind(DeviceContext* dc) { return RegionKind(dc->clipRegion()); }
}  // namespace

// Combines the region into the clip, or replaces it with RGN_COPY. The result describes the clip
// actually in force, after cutting to the surface, so a non-empty region lying outside it reports
// NULLREGION.
int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  DC_OR_FAIL(ERROR);
  RegionObject* r = Checked(rgn, OBJ_REGION);
  if (!r) {
    // Without a valid region, RGN_COPY removes the clip and any other mode is an error.
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
  } else if (mode == RGN_COPY) {
    // A fresh Region is stored instead of editing the old one, because levels saved by SaveDC may
    // share that pointer.
    dc->st.clip = std::make_shared<const Region>(r->rgn);
  } else {
    const Region cur = DeviceClip(dc);
    Region::Op op = mode == RGN_AND ? Region::Op::And
                    : mode == RGN_OR ? Region::Op::Or
                    : mode == RGN_XOR ? Region::Op::Xor
                                      : Region::Op::Diff;
    // An unknown mode has fallen through to Diff above, but is refused here before the stored clip
    // changes.
    if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    dc->st.clip = std::make_shared<const Region>(Region::Combine(cur, r->rgn, op));
  }
  dc->invalidateClip();
  return ResultKind(dc);
}

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

namespace {
RECT DeviceRect(DeviceContext* dc, int l, int t, int r, int b) {
  // Both corners are mapped first and then sorted, so a rectangle given with swapped corners works
  // too.
  const POINT a = dc->toDevice(l, t), c = dc->toDevice(r, b);
  return {std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y)};
}
}  // namespace

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
  DC_OR_FAIL(ERROR);
  // With no clip set, DeviceClip starts from the whole visible surface, so the first call narrows
  // that area and later ones narrow the result.
  dc->st.clip = std::make_shared<const Region>(DeviceClip(dc).Intersect(DeviceRect(dc, l, t, r, b)));
  dc->invalidateClip();
  return ResultKind(dc);
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
  DC_OR_FAIL(ERROR);
  const Region rest = Region::Combine(DeviceClip(dc), Region(DeviceRect(dc, l, t, r, b)), Region::Op::Diff);
  dc->st.clip = std::make_shared<const Region>(rest);
  dc->invalidateClip();
  return ResultKind(dc);
}

// The distances are applied to the stored clip as they are, without mapping through the origins.
// With no clip set there is nothing to move, and only the kind is reported.
int OffsetClipRgn(HDC h, int dx, int dy) {
  DC_OR_FAIL(ERROR);
  if (dc->st.clip) {
    auto moved = std::make_shared<Region>(*dc->st.clip);
    moved->Offset(dx, dy);
    dc->st.clip = std::move(moved);
  }
  dc->invalidateClip();
  return ResultKind(dc);
}

// Shifts the surface box back by the DC's offsets, in 64 bits. With an offset of 30, a clip from
// 40 to 90 is reported as 10 to 60.
int GetClipBox(HDC h, RECT* out) {
  DC_OR_FAIL(ERROR);
  const Region& c = dc->clipRegion();
  RECT box = c.Box();
  const std::int64_t dx = dc->dx(), dy = dc->dy();
  const auto pin = DeviceContext::Pin;
  if (out)
    *out = c.IsEmpty() ? RECT{}
                       : RECT{pin(box.Left - dx), pin(box.Top - dy), pin(box.Right - dx), pin(box.Bottom - dy)};
  return RegionKind(c);
}

// Gives 1 with the clip copied, 0 when none is set, leaving out unchanged, and -1 for a bad
// handle. The copy is the stored clip, not yet cut to the surface.
int GetClipRgn(HDC h, HRGN out) {
  DC_OR_FAIL(-1);
  RegionObject* r = Checked(out, OBJ_REGION);
  if (!r) return -1;
  if (!dc->st.clip) return 0;
  r->rgn = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  DC_OR_FAIL(FALSE);
  return dc->clipRegion().Contains(dc->toSurface(x, y)) ? TRUE : FALSE;
}

BOOL RectVisible(HDC h, const RECT* r) {
  DC_OR_FAIL(FALSE);
  if (!r) return FALSE;
  const POINT a = dc->toSurface(r->Left, r->Top), b = dc->toSurface(r->Right, r->Bottom);
  return dc->clipRegion().Intersects({a.X, a.Y, b.X, b.Y}) ? TRUE : FALSE;
}

// The generated setters store any value unchecked. Where fail is 0, a result of 0 may also be the
// real previous value.
#define DC_SETTER(Name, Getter, Type, field, fail) \
  Type Name(HDC h, Type v) {                       \
    DC_OR_FAIL(fail);                              \
    Type old = dc->st.field;                       \
    dc->st.field = v;                              \
    return old;                                    \
  }                                                \
  Type Getter(HDC h) {                             \
    DC_OR_FAIL(fail);                              \
    return dc->st.field;                           \
  }

int SetBkMode(HDC h, int mode) {
  DC_OR_FAIL(0);
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
int GetBkMode(HDC h) {
  DC_OR_FAIL(0);
  return dc->st.bkMode;
}
// Valid modes start above 0, so a result of 0 signals failure, with the mode left unchanged.
int SetROP2(HDC h, int rop2) {
  DC_OR_FAIL(0);
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = rop2;
  return old;
}
int GetROP2(HDC h) {
  DC_OR_FAIL(0);
  return dc->st.rop2;
}
DC_SETTER(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
DC_SETTER(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
DC_SETTER(SetStretchBltMode, GetStretchBltMode, int, stretchMode, 0)
DC_SETTER(SetTextAlign, GetTextAlign, UINT, textAlign, 0)

COLORREF SetDCBrushColor(HDC h, COLORREF c) {
  DC_OR_FAIL(CLR_INVALID);
  COLORREF old = dc->st.dcBrushColor;
  dc->st.dcBrushColor = c;
  return old;
}
COLORREF SetDCPenColor(HDC h, COLORREF c) {
  DC_OR_FAIL(CLR_INVALID);
  COLORREF old = dc->st.dcPenColor;
  dc->st.dcPenColor = c;
  return old;
}

// ---- Regions ---------------------------------------------------------------

HRGN CreateRegionHandle(const Region& r) {
  // Copies the region into a new object with no holds; the caller owns the handle and frees it
  // through DeleteObject.
  std::lock_guard lock(GdiLock());
  auto* o = new RegionObject;
  o->rgn = r;
  RegisterHandle(o);
  return o;
}

namespace {
// Sorts the edges so that left and top are the smaller ones: 10,5,0,20 becomes 0,5,10,20.
RECT Normal(int l, int t, int r, int b) { return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }
}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return CreateRegionHandle(Region(Normal(l, t, r, b))); }
HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr;
}
HRGN CreateEllipticRgn(int l, int t, int r, int b) { return CreateRegionHandle(Region::Ellipse(Normal(l, t, r, b))); }
HRGN CreateEllipticRgnIndirect(const RECT* r) {
  return r ? CreateEllipticRgn(r->Left, r->Top, r->Right, r->Bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ew, int eh) {
  return CreateRegionHandle(Region::RoundRect(Normal(l, t, r, b), ew, eh));
}

// Counts whose point array could not even be sized in bytes are refused like
// negative ones, before anything is read.
constexpr int kMaxPolygonPoints = INT32_MAX / int(sizeof(POINT));

// The unnamed last argument is ignored, so the filling rule can't be chosen here.
HRGN CreatePolygonRgn(const POINT* pts, int count, int) {
  if (!pts || count < 0 || count > kMaxPolygonPoints) return nullptr;
  return CreateRegionHandle(Region::Polygon(pts, count));
}

HRGN ExtCreateRegion(const void*, DWORD size, const RGNDATA* data) {
  // The size test comes first because the header fields may be read only once the buffer is known
  // to hold them.
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) ||
      data->rdh.dwSize > size || data->rdh.iType != RDH_RECTANGLES)
    return nullptr;
  const DWORD n = data->rdh.nCount;
  // Dividing the space left avoids an overflow that multiplying n could cause. With 64 bytes in
  // all and a 32-byte header, at most two 16-byte rectangles are accepted.
  if (n > (size - data->rdh.dwSize) / sizeof(RECT)) return nullptr;
  std::vector<RECT> rects(n);
  std::memcpy(rects.data(), reinterpret_cast<const char*>(data) + data->rdh.dwSize, n * sizeof(RECT));
  return CreateRegionHandle(Region::FromRects(rects));
}

// Call it with a null buffer to learn the size, then again with the buffer. Two rectangles need 32
// + 2 * 16 = 64 bytes; a smaller buffer is left untouched and gives 0.
DWORD GetRegionData(HRGN h, DWORD size, RGNDATA* out) {
  std::lock_guard lock(GdiLock());
  RegionObject* r = Checked(h, OBJ_REGION);
  if (!r) return 0;
  const auto& rects = r->rgn.Rects();
  const DWORD need = DWORD(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!out) return need;
  if (size < need) return 0;
  out->rdh = RGNDATAHEADER{};
  out->rdh.nCount = DWORD(rects.size());
  out->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
  out->rdh.rcBound = r->rgn.Box();
  std::memcpy(reinterpret_cast<char*>(out) + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
  return need;
}

// The destination may also be a source, since the combined region is assigned only once it is
// built. RGN_COPY never looks at b, and on an error the destination keeps its content.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  std::lock_guard lock(GdiLock());
  RegionObject* d = Checked(dst, OBJ_REGION);
  RegionObject* ra = Checked(a, OBJ_REGION);
  if (!d || !ra) return ERROR;
  if (mode == RGN_COPY) {
    d->rgn = ra->rgn;
  } else {
    RegionObject* rb = Checked(b, OBJ_REGION);
    if (!rb || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    const Region::Op op = mode == RGN_AND ? Region::Op::And
                          : mode == RGN_OR ? Region::Op::Or
                          : mode == RGN_XOR ? Region::Op::Xor
                                            : Region::Op::Diff;
    d->rgn = Region::Combine(ra->rgn, rb->rgn, op);
  }
  return RegionKind(d->rgn);
}

int OffsetRgn(HRGN h, int dx, int dy) {
  std::lock_guard lock(GdiLock());
  RegionObject* r = Checked(h, OBJ_REGION);
  if (!r) return ERROR;
  r->rgn.Offset(dx, dy);
  return RegionKind(r->rgn);
}

BOOL SetRectRgn(HRGN h, int l, int t, int r, int b) {
  std::lock_guard lock(GdiLock());
  RegionObject* o = Checked(h, OBJ_REGION);
  if (!o) return FALSE;
  o->rgn = Region(Normal(l, t, r, b));
  return TRUE;
}

// A bad handle gives the same zero result as two differing regions.
BOOL EqualRgn(HRGN a, HRGN b) {
  std::lock_guard lock(GdiLock());
  RegionObject* ra = Checked(a, OBJ_REGION);
  RegionObject* rb = Checked(b, OBJ_REGION);
  if (!ra || !rb) return ERROR;
  return ra->rgn == rb->rgn ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN h, int x, int y) {
  std::lock_guard lock(GdiLock());
  RegionObject* r = Checked(h, OBJ_REGION);
  return r && r->rgn.Contains({x, y}) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN h, const RECT* q) {
  std::lock_guard lock(GdiLock());
  RegionObject* r = Checked(h, OBJ_REGION);
  return r && q && r->rgn.Intersects(Normal(q->Left, q->Top, q->Right, q->Bottom)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN h, RECT* out) {
  std::lock_guard lock(GdiLock());
  RegionObject* r = Checked(h, OBJ_REGION);
  if (!r) return ERROR;
  if (out) *out = r->rgn.Box();
  return RegionKind(r->rgn);
}

// The pointer leads into the live object and the lock is gone on return. Later changes to the
// region show through it, and it dies with the handle, so hold GdiLock around longer use.
const Region* GetRegion(HRGN h) {
  std::lock_guard lock(GdiLock());
  RegionObject* r = Checked(h, OBJ_REGION);
  return r ? &r->rgn : nullptr;
}

}  // namespace gdi
