/*
 * Implements the text edits, single-line, multi-line, in-place and masked, with the string list
 * and the measuring and drawing helpers they need. An edit keeps text, caret and selection in a
 * buffer; typing, deleting and pasting change the buffer and end in TextEdited, which copies the
 * text out, scrolls to the caret and reports the change last. The laid-out rows are a cache that
 * Rows() brings up to date on demand. The memo adds a list of lines that either drives the text or
 * is rebuilt from it, and the masked edit replaces its text whole so that it keeps the shape of
 * the mask.
 */
#include "platform/forms/StdCtrls.h"

#include <algorithm>
#include <deque>

#include "platform/forms/FormsInternal.h"
#include "platform/forms/StdDraw.h"
#include "platform/gdi/Gdi.h"
#include "platform/rtl/StrUtils.h"

namespace forms {

using namespace win;

// ------------------------------------------------------------------ measuring
namespace stddraw {

// One memory DC is shared by all measuring and lives as long as the process.
HDC MeasureDC() {
  static HDC dc = gdi::CreateCompatibleDC(nullptr);
  return dc;
}

// Holds the font in the shared DC for the object's lifetime. Uses can nest, because each puts back
// the font it found.
TFontDC::TFontDC(gdi::TFont* font) : dc_(MeasureDC()) { old_ = gdi::SelectObject(dc_, font->Handle()); }
TFontDC::~TFontDC() { gdi::SelectObject(dc_, old_); }

int TextWidth(HDC dc, const char16_t* text, int count) {
  if (count <= 0) return 0;
  gdi::SIZE s{};
  gdi::GetTextExtentPoint32W(dc, text, count, &s);
  return s.cx;
}

int TextHeight(HDC dc) {
  gdi::TEXTMETRICW tm{};
  gdi::GetTextMetricsW(dc, &tm);
  // At least 1, because callers divide by the line height.
  return std::max(1, int(tm.tmHeight));
}

void FillSolid(HDC dc, const TRect& r, TColor color) {
  gdi::HBRUSH b = gdi::CreateSolidBrush(gdi::ColorToRGB(color));
  gdi::FillRect(dc, &r, b);
  gdi::DeleteObject(b);
}

// Leaves its background mode and text colour set in the DC. The rectangle is a copy, so the
// caller's does not change.
void DrawTextIn(HDC dc, const String& text, TRect r, TColor color, unsigned flags) {
  gdi::SetBkMode(dc, gdi::TRANSPARENT);
  gdi::SetTextColor(dc, gdi::ColorToRGB(color));
  gdi::DrawTextW(dc, text.c_str(), int(text.size()), &r, flags);
}

void DrawSunkenBorder(HDC dc, TRect r) { gdi::DrawEdge(dc, &r, gdi::EDGE_SUNKEN, gdi::BF_RECT); }

// Never turned inside out: a bordered width of 3 from Left 0 gives 2..2, which is empty, not 2..1.
TRect InsideBorder(const TRect& r, bool border) {
  int b = border ? 2 : 0;
  return rtl::Rect(r.Left + b, r.Top + b, std::max(r.Left + b, r.Right - b), std::max(r.Top + b, r.Bottom - b));
}

// The border is drawn before the clip is set, so the caller's content cannot paint over it. The
// caller must pass the returned level to RestoreDC when done.
int BeginFramedPaint(HDC dc, const TRect& client, TColor color, bool border, const TRect& clip) {
  FillSolid(dc, client, color);
  if (border) DrawSunkenBorder(dc, client);
  int saved = gdi::SaveDC(dc);
  gdi::IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
  return saved;
}

}  // namespace stddraw

int FontTextHeight(gdi::TFont* font) {
  stddraw::TFontDC dc(font);
  return stddraw::TextHeight(dc);
}

int FontTextWidth(gdi::TFont* font, const String& text) {
  stddraw::TFontDC dc(font);
  return stddraw::TextWidth(dc, text.c_str(), int(text.size()));
}

// ------------------------------------------------------------------ TControlStrings
void TControlStrings::Check(int index) const {
  if (index < 0 || index >= Count()) Error(u"List index out of bounds (%d)", index);
}

String TControlStrings::Get(int index) const {
  Check(index);
  return items_[std::size_t(index)].first;
}

rtl::TObject* TControlStrings::GetObject(int index) const {
  Check(index);
  return items_[std::size_t(index)].second;
}

void TControlStrings::Put(int index, const String& s) {
  Check(index);
  items_[std::size_t(index)].first = s;
  if (notify_) notify_(TChange::Changed, index);
}

// Unlike Put, this reports nothing: the object does not affect the text.
void TControlStrings::PutObject(int index, rtl::TObject* obj) {
  Check(index);
  items_[std::size_t(index)].second = obj;
}

// An index equal to Count appends. The index is used as given even in a sorted list; Add is what
// finds the sorted place.
void TControlStrings::Insert(int index, const String& s) {
  if (index < 0 || index > Count()) Error(u"List index out of bounds (%d)", index);
  items_.insert(items_.begin() + index, {s, nullptr});
  if (notify_) notify_(TChange::Inserted, index);
}

int TControlStrings::Add(const String& s) {
  int at = Count();
  if (sorted_) {
    // The place after any equal strings, so equals keep the order they were added in: adding "b"
    // to "a", "b", "c" gives index 2.
    at = int(std::upper_bound(items_.begin(), items_.end(), s,
                              [this](const String& v, const auto& it) { return CompareStrings(v, it.first) < 0; }) -
             items_.begin());
  }
  Insert(at, s);
  return at;
}

void TControlStrings::Delete(int index) {
  Check(index);
  items_.erase(items_.begin() + index);
  // Reported after the removal, so the index tells where the item was, not where one is now.
  if (notify_) notify_(TChange::Deleted, index);
}

void TControlStrings::Clear() {
  if (items_.empty()) return;
  items_.clear();
  if (notify_) notify_(TChange::Cleared, -1);
}

// Switching sorting off leaves the order as it stands. Objects move with their strings, equals
// keep their order, and the index -1 tells the listener that the whole list changed.
void TControlStrings::SetSorted(bool v) {
  if (sorted_ == v) return;
  sorted_ = v;
  if (!v || items_.size() < 2) return;
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const auto& a, const auto& b) { return CompareStrings(a.first, b.first) < 0; });
  if (notify_) notify_(TChange::Changed, -1);
}

// ------------------------------------------------------------------ TCustomEdit
namespace {

// UTF-16 halves of a character outside the basic plane. Layout and typing use these tests to keep
// a pair together.
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The edit's default context menu commands.
enum TEditCommand { ecUndo, ecCut, ecCopy, ecPaste, ecDelete, ecSelectAll };

}  // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle({csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csOpaque});
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetColor(gdi::clWindow);
  SetCursor(crIBeam);
}

TCustomEdit::~TCustomEdit() {
  // The timer's callback holds a pointer to this edit and must not run after it is gone.
  if (autoScrollTimer_) detail::StopUtilTimer(autoScrollTimer_);
}

void TCustomEdit::SetText(const String& v) {
  Settle();
  String before = buf_.Text();
  buf_.SetText(v);
  buf_.ClearUndo();
  // The comparison is with what the buffer made of v, not with v itself. When nothing changed, the
  // scroll position stays and OnChange is not called.
  if (buf_.Text() == before && Text() == before) return;
  InvalidateRows();
  scrollX_ = 0;
  SyncText();
  ScrollCaret();
  Change();
}

// Brings the control's text in line with the buffer, which is edited first, and marks the layout
// as out of date.
void TCustomEdit::SyncText() {
  if (Text() != buf_.Text()) TCustomControl::SetText(buf_.Text());
  InvalidateRows();
  Invalidate();
}

void TCustomEdit::SetMaxLength(int v) {
  Settle();
  buf_.SetMaxLength(v);
  // Setting a limit counts as a change only if it altered the text.
  if (Text() != buf_.Text()) {
    SyncText();
    Change();
  }
}

void TCustomEdit::SetReadOnly(bool v) { buf_.SetReadOnly(v); }

void TCustomEdit::SetPasswordChar(char16_t c) {
  if (passwordChar_ == c) return;
  Settle();
  passwordChar_ = c;
  // Measured widths depend on the characters shown, so the rows cannot be kept.
  InvalidateRows();
  Invalidate();
  UpdateCaret();
}

void TCustomEdit::SetCharCase(TEditCharCase v) {
  Settle();
  buf_.SetCharCase(v);
  if (Text() != buf_.Text()) {
    SyncText();
    Change();
  }
}

void TCustomEdit::SetHideSelection(bool v) {
  hideSelection_ = v;
  Invalidate();
}

void TCustomEdit::SetBorderStyle(TBorderStyle v) {
  Settle();
  borderStyle_ = v;
  InvalidateRows();
  Invalidate();
}

void TCustomEdit::SetWordWrapFlag(bool v) {
  Settle();
  wordWrap_ = v;
  InvalidateRows();
  scrollX_ = 0;
  Invalidate();
}

void TCustomEdit::SetSelStart(int v) {
  Settle();
  buf_.SetSelStart(v);
  desiredX_ = -1;
  ScrollCaret();
  Invalidate();
}

void TCustomEdit::SetSelLength(int v) {
  Settle();
  buf_.SetSelLength(v);
  ScrollCaret();
  Invalidate();
}

void TCustomEdit::SelectAll() {
  Settle();
  buf_.SelectAll();
  Invalidate();
  UpdateCaret();
}

void TCustomEdit::SetSelText(const String& v) {
  Settle();
  bool ro = buf_.ReadOnly();
  // Read-only is lifted for this one insertion: it holds back the user, not the program.
  buf_.SetReadOnly(false);
  bool changed = buf_.InsertText(v);
  buf_.SetReadOnly(ro);
  TextEdited(changed);
}

void TCustomEdit::ClearSelection() {
  Settle();
  TextEdited(buf_.ClearSelection());
}

void TCustomEdit::CopyToClipboard() {
  // Masked text is not copied out, and with nothing selected the clipboard keeps what it had.
  if (passwordChar_ || buf_.SelLength() == 0) return;
  if (!OpenClipboard(Handle())) return;
  EmptyClipboard();
  SetClipboardText(buf_.SelText());
  CloseClipboard();
}

void TCustomEdit::CutToClipboard() {
  // A read-only edit does not even copy on a cut.
  if (buf_.ReadOnly() || passwordChar_) return;
  CopyToClipboard();
  ClearSelection();
}

void TCustomEdit::PasteFromClipboard() {
  Settle();
  if (buf_.ReadOnly() || !OpenClipboard(Handle())) return;
  String text;
  bool got = GetClipboardText(&text);
  // Closed before the text is inserted, since OnChange may want the clipboard itself.
  CloseClipboard();
  if (got) TextEdited(buf_.Paste(text));
}

void TCustomEdit::Undo() {
  Settle();
  TextEdited(buf_.Undo());
}

// The common end of an edit to the buffer. Pass false when the buffer refused the edit: it is then
// repainted and scrolled, but neither marked as modified nor reported.
void TCustomEdit::TextEdited(bool changed) {
  desiredX_ = -1;
  if (changed) {
    modified_ = true;
    SyncText();
  } else {
    Invalidate();
  }
  ScrollCaret();
  // Must stay last, as the handler may free the control.
  if (changed) Change();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

// ---- layout
TRect TCustomEdit::FormatRect() {
  // A rectangle set by EM_SETRECT takes the place of the computed one until it is withdrawn.
  if (haveRect_) return formatRect_;
  TRect r = ClientRect();
  int b = borderStyle_ == bsSingleBorder ? 2 : 0;
  // A single line starts one pixel lower. A bordered client area of 121 by 21 without margins
  // gives (2, 3) to (119, 19).
  r = rtl::Rect(r.Left + b + marginLeft_, r.Top + b + (buf_.MultiLine() ? 0 : 1), r.Right - b - marginRight_,
                r.Bottom - b);
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

int TCustomEdit::LineHeight() { return FontTextHeight(Font()); }

String TCustomEdit::Shown(int start, int length) const {
  // One mask character for each UTF-16 unit, so positions in the result still match positions in
  // the buffer.
  if (passwordChar_) return String(std::size_t(std::max(0, length)), passwordChar_);
  return buf_.Text().substr(std::size_t(start), std::size_t(std::max(0, length)));
}

// Rebuilds the rows from layoutFrom_ on, a text position at the start of a line; -1 means the rows
// are up to date. Keeping the rows before it is what makes adding to a long text cheap.
void TCustomEdit::Relayout() {
  const String& t = buf_.Text();
  const int n = int(t.size());
  // The rows of the lines before layoutFrom_ stand; the rest are laid out.
  int lineStart = buf_.MultiLine() ? std::clamp(layoutFrom_, 0, n) : 0;
  auto keep = std::lower_bound(rows_.begin(), rows_.end(), lineStart,
                               [](const TRow& r, int pos) { return r.start < pos; });
  // If a dropped row had been measured, it may have been the widest, so the maximum starts over.
  if (std::size_t(keep - rows_.begin()) < widestUpTo_) widestUpTo_ = 0, widest_ = 0;
  rows_.erase(keep, rows_.end());
  layoutFrom_ = -1;
  if (!buf_.MultiLine()) {
    // A single line is one row over the whole text, even when that is empty.
    rows_.push_back({0, n});
    return;
  }
  int avail = FormatRect().Width();
  stddraw::TFontDC dc(Font());
  while (true) {
    int end = lineStart;
    while (end < n && t[std::size_t(end)] != u'\r' && t[std::size_t(end)] != u'\n') ++end;
    int start = lineStart;
    if (wordWrap_ && avail > 0) {
      while (end - start > 0) {
        int fit = 0;
        gdi::SIZE sz{};
        gdi::GetTextExtentExPointW(dc, t.c_str() + start, end - start, avail, &fit, nullptr, &sz);
        if (fit >= end - start) break;
        // At least one character per row. In a space narrower than a character, fit is 0 and the
        // loop would otherwise never move on.
        int brk = start + std::max(fit, 1);
        // Does not break between the two halves of a surrogate pair.
        if (brk < end && IsLow(t[std::size_t(brk)])) ++brk;
        // Break after the last blank that fits, when there is one.
        for (int i = brk; i > start; --i)
          if (t[std::size_t(i - 1)] == u' ' || t[std::size_t(i - 1)] == u'\t') {
            // The blank stays at the end of its row. With four characters of "ab cd" fitting, the
            // break moves back from 4 to 3 and the rows are "ab " and "cd".
            brk = i;
            break;
          }
        rows_.push_back({start, brk - start});
        start = brk;
      }
    }
    // The rest of the line. An empty line comes straight here and gets a row of length 0.
    rows_.push_back({start, end - start});
    if (end >= n) break;
    // CR LF counts as one break of two characters; a lone CR or LF is a break of one.
    lineStart = end + ((t[std::size_t(end)] == u'\r' && end + 1 < n && t[std::size_t(end + 1)] == u'\n') ? 2 : 1);
    if (lineStart >= n) {
      // Text that ends in a break gets an empty row after it for the caret: "a" and CR LF gives
      // the rows {0, 1} and {3, 0}.
      rows_.push_back({n, 0});
      break;
    }
  }
}

// Adapts the rows after cut characters went from the front, without measuring anything. With rows
// starting at 0, 5 and 9, a cut of 5 leaves rows at 0 and 4, and a topRow_ of 2 becomes 1.
void TCustomEdit::DropFrontRows(int cut) {
  if (layoutFrom_ == 0) {
    // None laid out: where the rows in view went is not known.
    topRow_ = 0;
    return;
  }
  auto kept = std::lower_bound(rows_.begin(), rows_.end(), cut,
                               [](const TRow& r, int pos) { return r.start < pos; });
  const int dropped = int(kept - rows_.begin());
  rows_.erase(rows_.begin(), kept);
  for (TRow& r : rows_) r.start -= cut;
  // The pending layout position is a text position too and moves with the text.
  if (layoutFrom_ > 0) layoutFrom_ = std::max(0, layoutFrom_ - cut);
  // The rows in view stay in view (the first row laid out again, when the
  // cut went past what was laid out).
  topRow_ = std::max(0, topRow_ - dropped);
  if (rows_.empty()) topRow_ = 0;
  // rowsMoved_ makes Rows() check topRow_ and announce the new rows even when no layout is due.
  if (dropped > 0) widestUpTo_ = 0, widest_ = 0, rowsMoved_ = true;
}

// Takes cut characters off the front and adds tail at the end, keeping the rows in between. Layout
// and scrolling are put off, so many such edits in a row cost one layout when the rows are next
// needed.
void TCustomEdit::EditEnds(int cut, const String& tail) {
  const int before = buf_.Length();
  cut = std::clamp(cut, 0, before);
  if (cut == 0 && tail.empty()) return;
  buf_.EditEnds(cut, tail);
  EditTextEnds(cut, tail);
  // Nothing of the old text remains, so there are no rows to keep.
  if (cut == before) {
    InvalidateRows();
    topRow_ = 0;
  } else {
    if (cut > 0) DropFrontRows(cut);
    if (!tail.empty()) {
      // After a line break, the line the text ended with keeps its rows.
      const int end = before - cut;
      // With 10 characters left and a tail that starts with CR LF, the new line begins at 12 and
      // the rows before it stand. Any other tail lengthens the last line, which may wrap
      // differently, so layout starts from 0.
      const int from = tail.compare(0, 2, u"\r\n") == 0 ? end + 2 : 0;
      // An earlier edit may still be waiting for layout; the lower position covers both.
      layoutFrom_ = layoutFrom_ < 0 ? from : std::min(layoutFrom_, from);
    }
  }
  scrollX_ = 0;
  // Settle does the scroll later, once something depends on the scroll position.
  endScrollDue_ = true;
  Invalidate();
  Change();
}

void TCustomEdit::Settle() {
  if (!endScrollDue_) return;
  // Cleared before scrolling, because ScrollCaret calls methods that call Settle again.
  endScrollDue_ = false;
  ScrollCaret();
}

// Messages that can be answered without carrying out a scroll that is due. The others settle it
// before they are handled.
bool TCustomEdit::Passive(UINT msg) {
  switch (msg) {
    case WM_PAINT: case WM_NCPAINT: case WM_ERASEBKGND: case WM_GETTEXT: case WM_GETTEXTLENGTH: case CM_TEXTCHANGED:
      return true;
    default: return false;
  }
}

// An empty clip box means that nothing drawn now would show.
bool TCustomEdit::OnScreen() {
  if (!HandleAllocated()) return false;
  HDC dc = GetDC(Handle());
  RECT box;
  const int kind = gdi::GetClipBox(dc, &box);
  ReleaseDC(Handle(), dc);
  return kind != gdi::NULLREGION;
}

int TCustomEdit::TopRow() const {
  // A scroll that is due is carried out first, so the caller gets the row that will be shown.
  const_cast<TCustomEdit*>(this)->Settle();
  return topRow_;
}

int TCustomEdit::ScrollX() const {
  const_cast<TCustomEdit*>(this)->Settle();
  return scrollX_;
}

// Measured when first asked for and then kept in the row; a negative width means not measured yet.
int TCustomEdit::RowWidth(std::size_t row) {
  TRow& r = rows_[row];
  if (r.width < 0) r.width = FontTextWidth(Font(), Shown(r.start, r.length));
  return r.width;
}

int TCustomEdit::WidestRow() {
  Rows();
  if (widestUpTo_ > rows_.size()) widestUpTo_ = 0, widest_ = 0;
  // Just the rows added since the last call are measured, so a growing text does not measure all
  // its rows again.
  for (std::size_t i = widestUpTo_; i < rows_.size(); ++i) widest_ = std::max(widest_, RowWidth(i));
  widestUpTo_ = rows_.size();
  return widest_;
}

// The way to reach rows_ in a current state; it may lay out the text and call RowsChanged.
const std::vector<TCustomEdit::TRow>& TCustomEdit::Rows() {
  if (layoutFrom_ >= 0 || rowsMoved_) {
    if (layoutFrom_ >= 0) Relayout();
    // Both marks must be cleared before RowsChanged, because the memo's version calls Rows() again
    // and would otherwise recurse without end.
    rowsMoved_ = false;
    topRow_ = std::clamp(topRow_, 0, std::max(0, int(rows_.size()) - 1));
    RowsChanged();
  }
  return rows_;
}

// The last row that starts at or before pos. At a wrap the position belongs to the later row: with
// rows at 0 and 3, position 3 is in row 1.
int TCustomEdit::RowOf(int pos) {
  const auto& rows = Rows();
  auto it = std::upper_bound(rows.begin(), rows.end(), pos, [](int p, const TRow& r) { return p < r.start; });
  return std::max(0, int(it - rows.begin()) - 1);
}

// At least one, so that paging moves even in an edit lower than a line.
int TCustomEdit::VisibleRows() { return std::max(1, FormatRect().Height() / LineHeight()); }

void TCustomEdit::SetTopRow(int row) {
  Settle();
  // The last row may go no higher than the bottom of the view: 10 rows with 4 visible allow a top
  // row of up to 6.
  int maxTop = std::max(0, int(Rows().size()) - VisibleRows());
  row = std::clamp(row, 0, maxTop);
  if (row == topRow_) return;
  topRow_ = row;
  RowsChanged();
  Invalidate();
  UpdateCaret();
}

// In client coordinates, with the scroll offset taken off. A position past the end of the row
// gives the row's end.
int TCustomEdit::XOfPos(int row, int pos) {
  const TRow& r = Rows()[std::size_t(row)];
  String s = Shown(r.start, std::min(pos, r.start + r.length) - r.start);
  return FormatRect().Left + FontTextWidth(Font(), s) - scrollX_;
}

int TCustomEdit::PosOfX(int row, int x) {
  const TRow& r = Rows()[std::size_t(row)];
  int rel = x - FormatRect().Left + scrollX_;
  if (rel <= 0 || r.length == 0) return r.start;
  String s = Shown(r.start, r.length);
  std::vector<int> dx(s.size());
  stddraw::TFontDC dc(Font());
  int fit = 0;
  gdi::SIZE sz{};
  // The limit is far beyond real text widths, so dx receives the running width after each
  // character.
  gdi::GetTextExtentExPointW(dc, s.c_str(), int(s.size()), 1 << 30, &fit, dx.data(), &sz);
  int prev = 0;
  for (int i = 0; i < int(s.size()); ++i) {
    // Picks the nearer edge of the character hit. With running widths 10 and 20, an x of 4 gives
    // position 0 and an x of 5 gives position 1.
    if (rel < prev + (dx[std::size_t(i)] - prev + 1) / 2) return r.start + i;
    prev = dx[std::size_t(i)];
  }
  return r.start + r.length;
}

int TCustomEdit::PosFromPoint(TPoint p) {
  Settle();
  const auto& rows = Rows();
  int row = 0;
  if (buf_.MultiLine()) {
    int rel = p.Y - FormatRect().Top;
    int lh = LineHeight();
    // Rounds down for points above the text too: with a line height of 16, -1 and -16 are one row
    // up and -17 is two. Plain division would put -1 in the top row itself.
    row = topRow_ + (rel < 0 ? -1 - (-rel - 1) / lh : rel / lh);
    row = std::clamp(row, 0, int(rows.size()) - 1);
  }
  return PosOfX(row, p.X);
}

TPoint TCustomEdit::CaretPoint() {
  Settle();
  int row = RowOf(buf_.Caret());
  // Relative to the top row, so the caret of a row scrolled out above has a y above the format
  // rectangle.
  int y = FormatRect().Top + (row - topRow_) * LineHeight();
  if (!buf_.MultiLine()) {
    // A single line sits at the top of the format rectangle, as the native edit's does.
    y = FormatRect().Top;
  }
  return {XOfPos(row, buf_.Caret()), y};
}

void TCustomEdit::ScrollCaret() {
  // This is the scroll that was due. Clearing the mark first keeps Settle, called further down,
  // from coming back here.
  endScrollDue_ = false;
  const auto& rows = Rows();
  int row = RowOf(buf_.Caret());
  if (buf_.MultiLine()) {
    int vis = VisibleRows();
    // Moves just as far as brings the caret's row to the nearer edge of the view.
    if (row < topRow_) SetTopRow(row);
    else if (row >= topRow_ + vis) SetTopRow(row - vis + 1);
  }
  // Wrapped rows fit the width, so there is nothing to scroll sideways.
  if (!buf_.MultiLine() || !wordWrap_) {
    int avail = std::max(1, FormatRect().Width());
    const TRow& r = rows[std::size_t(row)];
    // With the caret at the end of the row, the row's stored width is used and the text need not
    // be measured again.
    int x = buf_.Caret() == r.start + r.length ? RowWidth(std::size_t(row))
                                               : FontTextWidth(Font(), Shown(r.start, buf_.Caret() - r.start));
    int old = scrollX_;
    // Goes a third of the width further than needed, so that typing on does not scroll at each
    // character. With 90 visible and the caret at 100, the offset becomes 100 - 90 + 1 + 30 = 41.
    if (x - scrollX_ > avail - 1) scrollX_ = x - avail + 1 + avail / 3;
    else if (x < scrollX_) scrollX_ = std::max(0, x - avail / 3);
    // No empty room at the right while text is scrolled out at the left.
    if (!buf_.MultiLine()) {
      int total = FontTextWidth(Font(), Shown(0, buf_.Length()));
      // In the example above, text that also ends at 100 would leave blank space at the right, so
      // the offset comes back to 11.
      if (scrollX_ > 0 && total - scrollX_ < avail - 1) scrollX_ = std::max(0, std::min(scrollX_, total - avail + 1));
      // The caret's visibility comes last and wins over the adjustment above.
      scrollX_ = std::max(scrollX_, x - avail + 1);
    }
    if (old != scrollX_) {
      Invalidate();
      RowsChanged();
    }
  }
  UpdateCaret();
}

void TCustomEdit::SetScrollX(int x) {
  Settle();
  if (buf_.MultiLine() && wordWrap_) return;
  // WidestRow measures the rows not measured yet, so it is asked for only where sideways scrolling
  // applies. The extra pixel leaves room for the caret.
  x = std::clamp(x, 0, std::max(0, WidestRow() - FormatRect().Width() + 1));
  if (x == scrollX_) return;
  scrollX_ = x;
  RowsChanged();
  Invalidate();
  UpdateCaret();
}

void TCustomEdit::UpdateCaret() {
  // Without the focus no caret has been created, and there is none to place.
  if (!caretMade_ || !HandleAllocated()) return;
  TPoint p = CaretPoint();
  SetCaretPos(p.X, p.Y);
}

void TCustomEdit::Resize() {
  // A scroll still due is settled against the old layout before the rows are dropped for the new
  // size.
  Settle();
  InvalidateRows();
  TCustomControl::Resize();
  ScrollCaret();
}

void TCustomEdit::DoEnter() {
  // Selects everything on entry. MouseDown switches autoSelect_ off around its SetFocus, because a
  // click places the caret instead.
  if (autoSelect_ && !buf_.MultiLine()) SelectAll();
  TCustomControl::DoEnter();
}

// ---- painting
void TCustomEdit::PaintBackground(HDC dc, const TRect& client) {
  stddraw::FillSolid(dc, client, Color());
  if (borderStyle_ == bsSingleBorder) stddraw::DrawSunkenBorder(dc, client);
}

void TCustomEdit::Paint() {
  HDC dc = Canvas()->Handle();
  // Nothing of it shows (it lies beyond its parent's edge): nothing is laid
  // out for it either.
  RECT box;
  if (gdi::GetClipBox(dc, &box) == gdi::NULLREGION) return;
  Settle();
  TRect client = ClientRect();
  PaintBackground(dc, client);
  TRect fr = FormatRect();
  gdi::SelectObject(dc, Font()->Handle());
  int saved = gdi::SaveDC(dc);
  TRect clip = fr;
  // Text scrolled sideways may show in the margins of a single line, though not over the border.
  if (!buf_.MultiLine()) clip.Left -= marginLeft_, clip.Right += marginRight_;
  gdi::IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
  int lh = LineHeight();
  TColor text = Enabled() ? Font()->Color() : gdi::clGrayText;
  // With hideSelection_ set, the selection is painted only while the edit has the focus.
  bool showSel = buf_.SelLength() > 0 && (!hideSelection_ || Focused());
  int selA = buf_.SelStart(), selB = buf_.SelStart() + buf_.SelLength();
  const auto& rows = Rows();
  // One row more than fits whole, for the row cut off at the bottom.
  int vis = buf_.MultiLine() ? VisibleRows() + 1 : 1;
  // A single line is clipped by the format rectangle only: strokes below the
  // font's cell (underscores, tails of g and q) show where there is room.
  const unsigned clipLine = buf_.MultiLine() ? 0u : unsigned(gdi::DT_NOCLIP);
  for (int i = topRow_; i < int(rows.size()) && i < topRow_ + vis; ++i) {
    const TRow& r = rows[std::size_t(i)];
    int y = fr.Top + (i - topRow_) * lh;
    String s = Shown(r.start, r.length);
    // The right edge is far out, so the clip region, not the rectangle, cuts off long text.
    stddraw::DrawTextIn(dc, s, rtl::Rect(fr.Left - scrollX_, y, 1 << 20, y + lh), text,
                        gdi::DT_LEFT | gdi::DT_TOP | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_EXPANDTABS | clipLine);
    if (!showSel) continue;
    int a = std::max(selA, r.start), b = std::min(selB, r.start + r.length);
    // The selection goes on into the next row. It is shown as 4 extra pixels at the row's end,
    // which also makes a selected empty line visible.
    bool breakSelected = buf_.MultiLine() && selB > r.start + r.length && selA <= r.start + r.length &&
                         i + 1 < int(rows.size());
    if (a > b || (a == b && !breakSelected)) continue;
    int x1 = XOfPos(i, a), x2 = XOfPos(i, b) + (breakSelected ? 4 : 0);
    TRect hr = rtl::Rect(x1, y, x2, buf_.MultiLine() ? y + lh : std::max(y + lh, fr.Bottom));
    stddraw::FillSolid(dc, hr, gdi::clHighlight);
    int s2 = gdi::SaveDC(dc);
    // The row is drawn again whole in the highlight colour and clipped to the selection, so the
    // letters stay exactly where the first drawing put them.
    gdi::IntersectClipRect(dc, hr.Left, hr.Top, hr.Right, hr.Bottom);
    stddraw::DrawTextIn(dc, s, rtl::Rect(fr.Left - scrollX_, y, 1 << 20, y + lh), gdi::clHighlightText,
                        gdi::DT_LEFT | gdi::DT_TOP | gdi::DT_SINGLELINE | gdi::DT_NOPREFIX | gdi::DT_EXPANDTABS | clipLine);
    gdi::RestoreDC(dc, s2);
  }
  gdi::RestoreDC(dc, saved);
}

// ---- keys
void TCustomEdit::FixLineBreak(bool forward) {
  // The caret never rests between CR and LF.
  const String& t = buf_.Text();
  int c = buf_.Caret();
  if (c > 0 && c < int(t.size()) && t[std::size_t(c - 1)] == u'\r' && t[std::size_t(c)] == u'\n') {
    // The caret is at one end of the selection and the anchor at the other, so the anchor is
    // whichever end the caret is not at. The same expression is used wherever a selection is
    // extended.
    int anchor = buf_.Caret() == buf_.SelStart() ? buf_.SelStart() + buf_.SelLength() : buf_.SelStart();
    // In "a", CR, LF, "b", a caret at 2 goes to 3 when moving forward and to 1 when moving back.
    int to = forward ? c + 1 : c - 1;
    buf_.Select(buf_.SelLength() ? anchor : to, to);
  }
}

void TCustomEdit::MoveVertical(int rows, bool extend) {
  int row = RowOf(buf_.Caret());
  // The column is remembered across vertical moves, so passing a short row does not lose it. It is
  // kept without the scroll offset; typing, clicks and sideways moves reset it to -1.
  if (desiredX_ < 0) desiredX_ = XOfPos(row, buf_.Caret()) + scrollX_;
  int target = std::clamp(row + rows, 0, int(Rows().size()) - 1);
  int pos = PosOfX(target, desiredX_ - scrollX_);
  int anchor = buf_.Caret() == buf_.SelStart() ? buf_.SelStart() + buf_.SelLength() : buf_.SelStart();
  buf_.Select(extend ? anchor : pos, pos);
}

void TCustomEdit::KeyDown(rtl::Word& key, TShiftState shift) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyDown(key, shift);
  if (!here.Alive()) return;
  bool sh = shift.Contains(ssShift), ctrl = shift.Contains(ssCtrl);
  bool multi = buf_.MultiLine();
  int anchor = buf_.Caret() == buf_.SelStart() ? buf_.SelStart() + buf_.SelLength() : buf_.SelStart();
  // Ends a caret move; the zeroed key tells the caller that it was used.
  auto moved = [&] {
    Invalidate();
    ScrollCaret();
    key = 0;
  };
  switch (key) {
    case VK_LEFT: case VK_RIGHT: {
      bool fwd = key == VK_RIGHT;
      buf_.MoveCaret(ctrl ? (fwd ? TEditBuffer::TMove::WordRight : TEditBuffer::TMove::WordLeft)
                          : (fwd ? TEditBuffer::TMove::CharRight : TEditBuffer::TMove::CharLeft),
                     sh);
      FixLineBreak(fwd);
      desiredX_ = -1;
      moved();
      return;
    }
    case VK_HOME: case VK_END: {
      bool end = key == VK_END;
      int pos;
      if (!multi || ctrl) {
        pos = end ? buf_.Length() : 0;
      } else {
        const TRow& r = Rows()[std::size_t(RowOf(buf_.Caret()))];
        // In a multi-line edit, Home and End work on the row as laid out, so a wrapped line has
        // several of each.
        pos = end ? r.start + r.length : r.start;
      }
      buf_.Select(sh ? anchor : pos, pos);
      desiredX_ = -1;
      moved();
      return;
    }
    case VK_UP: case VK_DOWN:
      // The key is left as it is, so it can still serve elsewhere.
      if (!multi) return;
      MoveVertical(key == VK_UP ? -1 : 1, sh);
      moved();
      return;
    case VK_PRIOR: case VK_NEXT:
      if (!multi) return;
      // The view moves by a page first and the caret follows by the same number of rows, so the
      // caret keeps its height in the view where there is room.
      SetTopRow(topRow_ + (key == VK_PRIOR ? -VisibleRows() : VisibleRows()));
      MoveVertical(key == VK_PRIOR ? -VisibleRows() : VisibleRows(), sh);
      moved();
      return;
    case VK_DELETE:
      key = 0;
      if (sh) {
        CutToClipboard();
        return;
      }
      if (buf_.SelLength() == 0 && multi) {
        const String& t = buf_.Text();
        int c = buf_.Caret();
        // Selecting the pair first makes one key press remove the whole line break, not just the
        // CR.
        if (c + 1 < int(t.size()) && t[std::size_t(c)] == u'\r' && t[std::size_t(c + 1)] == u'\n') buf_.Select(c, c + 2);
      }
      TextEdited(buf_.DeleteForward());
      return;
    case VK_BACK: {
      key = 0;
      if (buf_.SelLength() == 0 && multi) {
        const String& t = buf_.Text();
        int c = buf_.Caret();
        // The same for Backspace, with the caret end of the selection in front of the break.
        if (c >= 2 && t[std::size_t(c - 2)] == u'\r' && t[std::size_t(c - 1)] == u'\n') buf_.Select(c, c - 2);
      }
      TextEdited(buf_.DeleteBack());
      return;
    }
    case VK_INSERT:
      if (ctrl) CopyToClipboard();
      else if (sh) PasteFromClipboard();
      key = 0;
      return;
    default: break;
  }
  // Ctrl with Alt is how AltGr arrives, and AltGr types characters on many keyboards, so it is not
  // taken as a shortcut.
  if (ctrl && !sh && !shift.Contains(ssAlt)) {
    switch (key) {
      case 'A': SelectAll(); key = 0; return;
      case 'C': CopyToClipboard(); key = 0; return;
      case 'X': CutToClipboard(); key = 0; return;
      case 'V': PasteFromClipboard(); key = 0; return;
      case 'Z': Undo(); key = 0; return;
      default: break;
    }
  }
}

void TCustomEdit::KeyPress(char16_t& key) {
  const TLiveness here = Liveness();  // its handler may free it
  TCustomControl::KeyPress(key);
  if (!here.Alive()) return;
  char16_t ch = key;
  if (ch == 0) return;
  // Inserted together with its second half, so the buffer never holds half a character between two
  // messages.
  if (IsHigh(ch)) {  // the first half of a pair: wait for the second
    pendingHigh_ = ch;
    return;
  }
  if (IsLow(ch)) {
    // A second half without a first is dropped.
    if (pendingHigh_) {
      String pair{pendingHigh_, ch};
      pendingHigh_ = 0;
      TextEdited(buf_.InsertText(pair));
    }
    return;
  }
  pendingHigh_ = 0;
  // When wantReturns_ is off, Enter falls through to the control character test below and inserts
  // nothing.
  if (buf_.MultiLine() && ch == u'\r' && wantReturns_) {
    TextEdited(buf_.InsertText(u"\r\n"));
    return;
  }
  if (buf_.MultiLine() && ch == u'\t' && wantTabs_) {
    TextEdited(buf_.InsertText(u"\t"));
    return;
  }
  if (ch < 0x20) return;  // Backspace is a key; Enter and Escape belong to the form
  TextEdited(buf_.TypeChar(ch));
}

// ---- mouse
void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TLiveness live = Liveness();
  // A press held back on its way (the window manager held the click while
  // the keys pressed after it went on) comes after those keys were taken: it
  // still gives the focus, but the caret and selection stay as the keys
  // left them (a Ctrl+A after the click keeps the text selected, and what is
  // typed next replaces it).
  const bool overtaken = MessageOvertakenByKeys();
  if (CanFocus() && !Focused()) {
    bool autoSel = autoSelect_;
    autoSelect_ = false;  // the click places the caret
    SetFocus();
    autoSelect_ = autoSel;
    if (!live.Alive()) return;
  }
  if (button == mbLeft && overtaken) {
    selecting_ = false;
  } else if (button == mbLeft) {
    int pos = PosFromPoint({x, y});
    if (shift.Contains(ssDouble)) {
      buf_.SelectWordAt(pos);
      // Moving the mouse after a double click must not turn the selected word into a dragged
      // selection.
      selecting_ = false;
    } else {
      int anchor = buf_.Caret() == buf_.SelStart() ? buf_.SelStart() + buf_.SelLength() : buf_.SelStart();
      // Shift keeps the far end of the present selection; a plain click starts a new, empty one.
      buf_.Select(shift.Contains(ssShift) ? anchor : pos, pos);
      FixLineBreak(true);
      selecting_ = true;
      lastMouse_ = {x, y};
    }
    desiredX_ = -1;
    Invalidate();
    ScrollCaret();
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

// Runs while the pointer is held outside the text, where no mouse moves arrive to extend the
// selection. It stops itself when the drag has ended some other way.
void TCustomEdit::AutoScrollTick() {
  if (!selecting_ || !MouseCapture()) {
    if (autoScrollTimer_) detail::StopUtilTimer(autoScrollTimer_);
    autoScrollTimer_ = 0;
    return;
  }
  TRect fr = FormatRect();
  TPoint p = lastMouse_;
  if (buf_.MultiLine()) {
    // One row per tick. The point is then moved inside, so the selection extends to the row at the
    // edge.
    if (p.Y < fr.Top) SetTopRow(topRow_ - 1), p.Y = fr.Top;
    else if (p.Y >= fr.Bottom) SetTopRow(topRow_ + 1), p.Y = fr.Bottom - 1;
  }
  // Aims one wide letter beyond the edge, which puts the caret out of view and makes ScrollCaret
  // scroll sideways.
  if (p.X < fr.Left) p.X = fr.Left - FontTextWidth(Font(), u"W");
  else if (p.X >= fr.Right) p.X = fr.Right + FontTextWidth(Font(), u"W");
  int anchor = buf_.Caret() == buf_.SelStart() ? buf_.SelStart() + buf_.SelLength() : buf_.SelStart();
  int pos = PosFromPoint(p);
  buf_.Select(anchor, pos);
  Invalidate();
  ScrollCaret();
}

void TCustomEdit::MouseMove(TShiftState shift, int x, int y) {
  if (selecting_ && MouseCapture()) {
    lastMouse_ = {x, y};
    int anchor = buf_.Caret() == buf_.SelStart() ? buf_.SelStart() + buf_.SelLength() : buf_.SelStart();
    buf_.Select(anchor, PosFromPoint({x, y}));
    Invalidate();
    ScrollCaret();
    bool outside = !FormatRect().Contains(TPoint{x, y});
    // Started once when the pointer goes outside and stopped when it returns, so moves outside do
    // not restart the wait.
    if (outside && !autoScrollTimer_)
      autoScrollTimer_ = detail::StartUtilTimer(0, 100, [this] { AutoScrollTick(); });
    else if (!outside && autoScrollTimer_) {
      detail::StopUtilTimer(autoScrollTimer_);
      autoScrollTimer_ = 0;
    }
  }
  TCustomControl::MouseMove(shift, x, y);
}

void TCustomEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  selecting_ = false;
  if (autoScrollTimer_) detail::StopUtilTimer(autoScrollTimer_);
  autoScrollTimer_ = 0;
  TCustomControl::MouseUp(button, shift, x, y);
}

// ---- context menu
TPopupMenu* TCustomEdit::DefaultMenu() {
  // Built on first use and kept; OnPopup sets the state of its items each time it opens.
  if (menu_) return menu_;
  menu_ = new TPopupMenu(this);
  struct {
    const char16_t* caption;
    int command;
  } const items[] = {{u"撤消(&U)", ecUndo},   {u"-", -1},           {u"剪切(&T)", ecCut},
                     {u"复制(&C)", ecCopy},   {u"粘贴(&P)", ecPaste}, {u"删除(&D)", ecDelete},
                     {u"-", -1},              {u"全选(&A)", ecSelectAll}};
  for (const auto& it : items) {
    auto* mi = new TMenuItem(menu_);
    mi->SetCaption(it.caption);
    // The tag is how OnPopup knows the items again; separators have -1, which no command uses.
    mi->SetTag(it.command);
    int cmd = it.command;
    mi->OnClick = [this, cmd](TObject*) {
      switch (cmd) {
        case ecUndo: Undo(); break;
        case ecCut: CutToClipboard(); break;
        case ecCopy: CopyToClipboard(); break;
        case ecPaste: PasteFromClipboard(); break;
        case ecDelete: if (!ReadOnly()) ClearSelection(); break;
        case ecSelectAll: SelectAll(); break;
        default: break;
      }
    };
    menu_->Items()->Add(mi);
  }
  menu_->OnPopup = [this](TObject*) {
    bool sel = buf_.SelLength() > 0, ro = buf_.ReadOnly();
    bool clip = IsClipboardFormatAvailable(CF_UNICODETEXT);
    for (int i = 0; i < menu_->Items()->Count(); ++i) {
      TMenuItem* mi = menu_->Items()->Items(i);
      switch (mi->Tag()) {
        case ecUndo: mi->SetEnabled(CanUndo() && !ro); break;
        // Cut and delete need a selection in an editable, unmasked text; copy differs in that it
        // works on read-only text.
        case ecCut: case ecDelete: mi->SetEnabled(sel && !ro && !passwordChar_); break;
        case ecCopy: mi->SetEnabled(sel && !passwordChar_); break;
        case ecPaste: mi->SetEnabled(clip && !ro); break;
        case ecSelectAll: mi->SetEnabled(buf_.SelLength() < buf_.Length()); break;
        default: break;
      }
    }
  };
  return menu_;
}

// ---- messages
void TCustomEdit::Dispatch(TMessage& m) {
  if (endScrollDue_ && !Passive(m.Msg)) Settle();
  switch (m.Msg) {
    case WM_PAINT:
      // Scrolled before the paint begins, so that what the scroll changes is
      // painted now; a paint of nothing on the screen leaves it pending.
      if (endScrollDue_ && !m.WParam && OnScreen()) Settle();
      break;
    case WM_GETDLGCODE:
      m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      // Enter and Tab are claimed from dialog navigation only when the edit would insert them.
      if (buf_.MultiLine() && wantReturns_) m.Result |= DLGC_WANTALLKEYS;
      if (buf_.MultiLine() && wantTabs_) m.Result |= DLGC_WANTTAB;
      return;
    case WM_SETFOCUS:
      TCustomControl::Dispatch(m);
      // Handlers run by the base may have moved the focus on, and the caret belongs to the window
      // that has it.
      if (HandleAllocated() && Focused()) {
        CreateCaret(Handle(), nullptr, 1, LineHeight());
        caretMade_ = true;
        UpdateCaret();
        ShowCaret(Handle());
      }
      Invalidate();
      return;
    case WM_KILLFOCUS:
      // The system has one caret, so it is given up along with the focus. A half-typed surrogate
      // pair is dropped too.
      if (caretMade_) DestroyCaret();
      caretMade_ = false;
      pendingHigh_ = 0;
      Invalidate();
      TCustomControl::Dispatch(m);
      return;
    case WM_IME_CHAR: {
      // A character an input method composed: typed like any other.
      char16_t ch = char16_t(m.WParam);
      // The form and others see the character first; a true result means it was used up.
      if (!DoKeyPress(ch)) KeyPress(ch);
      return;
    }
    case WM_CONTEXTMENU:
      if (!PopupMenu()) {
        TPoint p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        // This position marks a request from the keyboard, so the menu opens at the caret.
        if (p.X == -1 && p.Y == -1) p = ClientToScreen(CaretPoint());
        if (CanFocus() && !Focused()) SetFocus();
        DefaultMenu()->SetPopupComponent(this);
        DefaultMenu()->Popup(p.X, p.Y);
        m.Result = 1;
        return;
      }
      break;
    case WM_CUT: CutToClipboard(); return;
    case WM_COPY: CopyToClipboard(); return;
    case WM_PASTE: PasteFromClipboard(); return;
    case WM_CLEAR: if (!ReadOnly()) ClearSelection(); return;
    // The answer is taken before Undo changes it.
    case WM_UNDO: case EM_UNDO: m.Result = CanUndo(); Undo(); return;
    case EM_CANUNDO: m.Result = CanUndo(); return;
    case EM_EMPTYUNDOBUFFER: ClearUndo(); return;
    case EM_GETSEL:
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = DWORD(SelStart());
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = DWORD(SelStart() + SelLength());
      // The result has 16 bits for each end; the two optional pointers receive the full values.
      m.Result = MAKELRESULT(SelStart(), SelStart() + SelLength());
      return;
    case EM_SETSEL: {
      int a = int(m.WParam), b = int(m.LParam);
      if (a == -1) a = b = buf_.Caret();       // -1 start: no selection
      if (b == -1) b = buf_.Length();          // -1 end: to the end
      buf_.Select(a, b);
      Invalidate();
      ScrollCaret();
      return;
    }
    case EM_REPLACESEL: {
      auto* s = reinterpret_cast<const char16_t*>(m.LParam);
      bool changed = buf_.InsertText(s ? String(s) : String());
      // A WParam of 0 asks for a replacement that cannot be undone.
      if (!m.WParam) buf_.ClearUndo();
      TextEdited(changed);
      return;
    }
    case EM_SCROLLCARET: ScrollCaret(); return;
    case EM_GETMODIFY: m.Result = modified_; return;
    case EM_SETMODIFY: modified_ = m.WParam != 0; return;
    case EM_LIMITTEXT: SetMaxLength(int(m.WParam)); return;
    case EM_SETREADONLY: SetReadOnly(m.WParam != 0); m.Result = 1; return;
    case EM_SETPASSWORDCHAR: SetPasswordChar(char16_t(m.WParam)); return;
    case EM_GETLINECOUNT: m.Result = LRESULT(Rows().size()); return;
    case EM_GETFIRSTVISIBLELINE: m.Result = topRow_; return;
    case EM_LINEINDEX: {
      // Row -1 means the caret's row. A row that does not exist gives -1.
      int row = int(m.WParam) == -1 ? RowOf(buf_.Caret()) : int(m.WParam);
      m.Result = row >= 0 && row < int(Rows().size()) ? Rows()[std::size_t(row)].start : -1;
      return;
    }
    case EM_LINEFROMCHAR: m.Result = RowOf(int(m.WParam) == -1 ? buf_.Caret() : int(m.WParam)); return;
    case EM_GETRECT:
      if (m.LParam) *reinterpret_cast<RECT*>(m.LParam) = FormatRect();
      return;
    case EM_SETRECT: case EM_SETRECTNP:
      if (m.LParam) {
        // From here on FormatRect returns this rectangle as it is, without borders or margins. A
        // null pointer goes back to the computed one.
        formatRect_ = *reinterpret_cast<const RECT*>(m.LParam);
        haveRect_ = true;
      } else {
        haveRect_ = false;
      }
      InvalidateRows();
      if (m.Msg == EM_SETRECT) Invalidate();
      ScrollCaret();
      return;
    case EM_SETMARGINS:
      if (m.WParam & EC_LEFTMARGIN) marginLeft_ = LOWORD(m.LParam);
      if (m.WParam & EC_RIGHTMARGIN) marginRight_ = HIWORD(m.LParam);
      InvalidateRows();
      Invalidate();
      ScrollCaret();
      return;
    case CM_FONTCHANGED:
      InvalidateRows();
      TCustomControl::Dispatch(m);
      if (caretMade_ && HandleAllocated()) {
        // The caret's height is the line height, so a new font needs a new caret.
        CreateCaret(Handle(), nullptr, 1, LineHeight());
        UpdateCaret();
        ShowCaret(Handle());
      }
      return;
    case CM_ENABLEDCHANGED:
      TCustomControl::Dispatch(m);
      return;
    default: break;
  }
  TCustomControl::Dispatch(m);
}

// ------------------------------------------------------------------ TInplaceEdit
TInplaceEdit::TInplaceEdit(TComponent* owner, TDone done) : TCustomEdit(owner), done_(std::move(done)) {
  SetBorderStyle(bsNoBorder);
}

// The editor is owned by the host and centred on the label: a label 20 high with an editor 18 high
// starts one pixel down. It has its text before it gets a parent, and the selection and focus come
// once it has one.
TInplaceEdit* TInplaceEdit::Open(TWinControl* host, const TRect& label, int minWidth, const String& text, TDone done) {
  auto* e = new TInplaceEdit(host, std::move(done));
  e->SetFont(host->Font());
  int h = FontTextHeight(host->Font()) + 4;
  e->SetBounds(label.Left, label.Top + (label.Height() - h) / 2, std::max(minWidth, label.Width()), h);
  e->SetText(text);
  e->SetParent(host);
  e->SelectAll();
  if (e->CanFocus()) e->SetFocus();
  return e;
}

String TInplaceEdit::Close(TCustomEdit* editor, TWinControl* host) {
  // Read before hiding, which can take the focus away; the host gets it back only if the editor
  // had it.
  bool hadFocus = editor->Focused();
  String s = editor->Text();
  editor->Hide();
  editor->Release();
  if (hadFocus && host->CanFocus()) host->SetFocus();
  return s;
}

void TInplaceEdit::Dispatch(TMessage& m) {
  switch (m.Msg) {
    // Claims all keys, so that Enter and Escape reach the editor and not the default and cancel
    // buttons of a form.
    case WM_GETDLGCODE: m.Result = DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_KEYDOWN:
      if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) {
        // True accepts the text and false abandons it.
        if (done_) done_(m.WParam == VK_RETURN);
        return;
      }
      break;
    case WM_CHAR:
      // The character that follows the key press handled above is dropped.
      if (m.WParam == VK_RETURN || m.WParam == VK_ESCAPE) return;
      break;
    case WM_KILLFOCUS: {
      TLiveness live = Liveness();
      TCustomEdit::Dispatch(m);
      // Losing the focus accepts the text. This runs even if Enter or Escape has already called
      // the callback, so the callback must cope with a second call.
      if (live.Alive() && done_) done_(true);
      return;
    }
    default: break;
  }
  TCustomEdit::Dispatch(m);
}

// ------------------------------------------------------------------ TMemo
// The memo's lines. Each change is reported to the memo, whose text follows.
class TMemoStrings : public rtl::TStrings {
 public:
  using TItem = std::pair<String, rtl::TObject*>;
  explicit TMemoStrings(TMemo* memo) : memo_(memo) {}
  int Count() const override { return int(items_.size()); }
  String Get(int index) const override {
    Check(index);
    return items_[std::size_t(index)].first;
  }
  rtl::TObject* GetObject(int index) const override {
    Check(index);
    return items_[std::size_t(index)].second;
  }
  void Put(int index, const String& s) override {
    Check(index);
    items_[std::size_t(index)].first = s;
    // A line changed in place cannot be expressed as an edit at the ends, so the whole text is
    // joined again.
    memo_->LinesRejoin();
  }
  void PutObject(int index, rtl::TObject* obj) override {
    Check(index);
    items_[std::size_t(index)].second = obj;
  }
  void Insert(int index, const String& s) override {
    if (index < 0 || index > Count()) Error(u"List index out of bounds (%d)", index);
    items_.insert(items_.begin() + index, {s, nullptr});
    memo_->LineInserted(index, s);
  }
  void Delete(int index) override {
    Check(index);
    // Taken before the line goes, because the memo needs it to know how much text to cut.
    const std::size_t length = items_[std::size_t(index)].first.size();
    items_.erase(items_.begin() + index);
    memo_->LineDeleted(index, length);
  }
  void Clear() override {
    if (items_.empty()) return;
    items_.clear();
    memo_->LinesRejoin();
  }
  // The lines of the memo's own text, taking the place of these (no report).
  void Reset(std::deque<TItem>&& items) { items_ = std::move(items); }

 protected:
  void SetUpdateState(bool updating) override {
    // The end of an update applies the changes gathered during it.
    if (!updating) memo_->LinesChanged();
  }

 private:
  void Check(int index) const {
    if (index < 0 || index >= Count()) Error(u"List index out of bounds (%d)", index);
  }
  std::deque<TItem> items_;
  TMemo* memo_;
};

TMemo::TMemo(TComponent* owner) : TCustomEdit(owner) {
  Buffer().SetMultiLine(true);
  SetAutoSelect(false);
  SetWants(true, false);
  SetWordWrapFlag(true);
  SetBounds(0, 0, 185, 89);
  lines_ = std::make_unique<TMemoStrings>(this);
}

TMemo::~TMemo() = default;

rtl::TStrings* TMemo::Lines() { return lines_.get(); }

// joined_ says that the text is exactly the lines with CR LF between them. While it holds, a line
// added at the end can be gathered in tail_: "c" after "a" and "b" adds CR LF and "c". Any other
// insertion asks for the whole text to be joined again.
void TMemo::LineInserted(int index, const String& line) {
  // A line added at the end of joined lines is added at the end of the text.
  if (index == lines_->Count() - 1 && joined_ && !rejoin_) {
    if (index > 0) tail_ += u"\r\n";
    tail_ += line;
  } else {
    rejoin_ = true;
  }
  LinesChanged();
}

// Deleting the first line "abc" while others remain adds 3 + 2 = 5 to the pending cut. Deleting
// any other line forces a rejoin.
void TMemo::LineDeleted(int index, std::size_t length) {
  // The first line goes from the front of the text, with the break after it.
  if (index == 0 && joined_ && !rejoin_)
    cut_ += int(length) + (lines_->Count() > 0 ? 2 : 0);
  else
    rejoin_ = true;
  LinesChanged();
}

void TMemo::LinesRejoin() {
  rejoin_ = true;
  LinesChanged();
}

void TMemo::LinesChanged() {
  linesPending_ = true;
  // Between BeginUpdate and EndUpdate the changes only gather, so a batch of lines costs one edit
  // of the text.
  if (lines_->UpdateCount() == 0) FollowLines();
}

// Carries the gathered line changes into the text, as an edit at its ends where possible and
// otherwise by joining all the lines.
void TMemo::FollowLines() {
  if (!linesPending_) return;
  // With a length limit or a case rule, the text may come out different from the lines, so the
  // shortcut cannot be trusted.
  const bool rejoin = rejoin_ || !joined_ || MaxLength() > 0 || CharCase() != TEditCharCase::Normal;
  int cut = cut_;
  String tail = std::move(tail_);
  // All pending state is taken over and cleared before the text changes, because OnChange may
  // alter the lines again and start a new round.
  linesPending_ = rejoin_ = false;
  cut_ = 0;
  tail_.clear();
  const TLiveness live = Liveness();  // OnChange may free the memo
  // Tells Change that the text is following the lines, so it does not rebuild the lines from the
  // text.
  syncing_ = true;
  if (rejoin) {
    String t;
    for (int i = 0; i < lines_->Count(); ++i) {
      if (i) t += u"\r\n";
      t += lines_->Get(i);
    }
    SetText(t);
    if (!live.Alive()) return;
    // False if the edit did not take the text as it was joined; the next change of the lines then
    // joins everything again.
    joined_ = Text() == t;
  } else {
    // Lines added and then taken in one update may cut into the tail.
    const int length = int(Text().size());
    // With 5 characters in the text and a cut of 8, the remaining 3 come off the front of the tail
    // and the cut becomes 5.
    if (cut > length) {
      tail.erase(0, std::min(tail.size(), std::size_t(cut - length)));
      cut = length;
    }
    EditEnds(cut, tail);
    if (!live.Alive()) return;
  }
  syncing_ = false;
}

void TMemo::SetWordWrap(bool v) {
  if (v == WordWrap()) return;
  SetWordWrapFlag(v);
  RowsChanged();
}

void TMemo::SetScrollBars(TScrollStyle v) {
  if (scrollBars_ == v) return;
  Settle();
  scrollBars_ = v;
  if (HandleAllocated()) {
    ShowScrollBar(Handle(), SB_VERT, v == ssVertical || v == ssBoth);
    ShowScrollBar(Handle(), SB_HORZ, v == ssHorizontal || v == ssBoth);
  }
  RowsChanged();
  Invalidate();
}

void TMemo::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  params.Caption.clear();  // the memo answers for its text itself
  if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= WS_VSCROLL;
  if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= WS_HSCROLL;
}

void TMemo::CreateWnd() {
  TCustomEdit::CreateWnd();
  // Earlier calls returned early for want of a window, so the scroll bars get their first state
  // here.
  RowsChanged();
}

void TMemo::Change() {
  if (!syncing_) {
    // Lines follow the text: split at CR LF, LF or CR; a final break adds no line.
    std::deque<TMemoStrings::TItem> items;
    const String& t = Text();
    bool joined = true;  // every break a CR LF, none at the end
    // For example "a", LF, "b", CR LF gives the lines "a" and "b" with joined false, because of
    // the lone LF and the final break. An empty text gives no lines and stays joined.
    std::size_t start = 0;
    if (!t.empty()) {
      while (true) {
        std::size_t e = t.find_first_of(u"\r\n", start);
        if (e == String::npos) {
          items.emplace_back(t.substr(start), nullptr);
          break;
        }
        items.emplace_back(t.substr(start, e - start), nullptr);
        const bool crlf = t[e] == u'\r' && e + 1 < t.size() && t[e + 1] == u'\n';
        joined = joined && crlf;
        start = e + (crlf ? 2 : 1);
        if (start >= t.size()) {
          joined = false;
          break;
        }
      }
    }
    lines_->Reset(std::move(items));
    joined_ = joined;
    // The text has the last word over changes of the lines not followed yet.
    linesPending_ = rejoin_ = false;
    cut_ = 0;
    tail_.clear();
  }
  TCustomEdit::Change();
}

// Publishes the row count, widths and scroll offsets to the window's scroll bars. Called after
// layout and after each scroll.
void TMemo::RowsChanged() {
  if (!HandleAllocated()) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  // The maximum is inclusive, so 10 rows are 0..9.
  si.nMax = std::max(0, int(Rows().size()) - 1);
  si.nPage = UINT(VisibleRows());
  si.nPos = TopRow();
  SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  // Wrapped text leaves an empty range, which disables the horizontal bar and saves measuring
  // every row.
  si.nMax = WordWrap() ? 0 : WidestRow();
  si.nPage = UINT(std::max(1, FormatRect().Width()));
  si.nPos = ScrollX();
  SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
  bars_.Refresh();
}

void TMemo::Dispatch(TMessage& m) {
  if (!Passive(m.Msg)) Settle();
  // The bars come first, so that presses on them and tracked mouse moves do not reach the text.
  if (bars_.Handle(m)) return;
  switch (m.Msg) {
    case CM_TEXTCHANGED:
      // The window holds no copy of the text: a log's would be copied whole
      // for every line.
      Invalidate();
      return;
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<char16_t*>(m.LParam);
      m.Result = 0;
      if (!buf || m.WParam == 0) return;
      // WParam counts the terminating zero: a buffer of 10 takes at most 9 characters.
      const std::size_t n = std::min<std::size_t>(Text().size(), std::size_t(m.WParam) - 1);
      std::copy_n(Text().data(), n, buf);
      buf[n] = 0;
      m.Result = LRESULT(n);
      return;
    }
    case WM_GETTEXTLENGTH: m.Result = LRESULT(Text().size()); return;
    case WM_VSCROLL: {
      if (auto top = ScrollRequestPos(m.WParam, TopRow(), 1, VisibleRows(), int(Rows().size()), HIWORD(m.WParam)))
        SetTopRow(*top);
      return;
    }
    case WM_HSCROLL: {
      int page = FormatRect().Width();
      // One line step is the width of a "W". The end is given as a huge number, and SetScrollX
      // brings it down to the real limit.
      if (auto x = ScrollRequestPos(m.WParam, ScrollX(), FontTextWidth(Font(), u"W"), page, 1 << 30, HIWORD(m.WParam)))
        SetScrollX(*x);
      return;
    }
    case WM_MOUSEWHEEL: {
      int delta = short(HIWORD(m.WParam));
      // 120 is one notch of the wheel and moves three rows; turning away from the user is positive
      // and scrolls up.
      SetTopRow(TopRow() - delta / 120 * 3);
      m.Result = 1;
      return;
    }
    default: break;
  }
  TCustomEdit::Dispatch(m);
}

}  // namespace forms

// ------------------------------------------------------------------ TCustomMaskEdit
namespace forms {

void TCustomMaskEdit::SetEditMask(const String& v) {
  // The value is read under the old mask and set again under the new one, so it survives the
  // change of mask.
  const String value = Text();
  editMask_ = v;
  mask_ = TEditMask(v);
  SetMaxLength(IsMasked() ? mask_.Length() : 0);
  SetText(value);
}

// The value without what the mask adds to it, while EditText is what the edit shows. SetText goes
// the other way.
String TCustomMaskEdit::Text() const { return IsMasked() ? mask_.ValueOf(EditText()) : EditText(); }

void TCustomMaskEdit::SetText(const String& v) {
  TCustomEdit::SetText(IsMasked() ? mask_.EditTextOf(v) : v);
}

// An edit the user has not modified passes, even if it is incomplete. Otherwise the caret goes to
// the first position still missing before the error is thrown.
void TCustomMaskEdit::ValidateEdit() {
  if (!IsMasked() || !Modified()) return;
  const int pos = mask_.FirstMissing(EditText());
  if (pos < 0) return;
  SetSelStart(pos);
  throw EDBEditError("Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEdit::DoExit() {
  // On an incomplete text the base's DoExit is skipped, so the exit is not reported.
  try {
    ValidateEdit();
  } catch (const EDBEditError&) {
    // The text stays to be completed: the focus comes back and the error is shown.
    TLiveness live = Liveness();
    if (CanFocus()) SetFocus();
    if (!live.Alive()) return;
    if (const int pos = mask_.FirstMissing(EditText()); pos >= 0) SetSelStart(pos);  // not a selection on entry
    if (Application) Application->HandleException(this);
    return;
  }
  TCustomEdit::DoExit();
}

// Replaces the whole text in one insertion over a full selection, then places the caret. If t
// equals the present text, just the caret moves and no change is reported.
void TCustomMaskEdit::Apply(const String& t, int caret) {
  TEditBuffer& b = Buffer();
  b.Select(0, b.Length());
  const bool changed = t != b.Text() && b.InsertText(t);
  b.Select(caret, caret);
  TextEdited(changed);
}

// Clears input positions but keeps the literals and the length: with "/" a literal and "_" the
// blank, selecting the middle three of "12/34" leaves "1_/_4".
void TCustomMaskEdit::BlankSelection() {
  if (ReadOnly()) return;
  String t = mask_.Shaped(EditText());
  const int from = SelStart(), to = SelStart() + SelLength();
  for (int pos = from; pos < to && pos < int(t.size()); ++pos)
    if (!mask_.IsLiteral(pos)) t[std::size_t(pos)] = mask_.Blank();
  Apply(t, from);
}

// Works on a copy of the text, so the edit changes once however many characters come in. Typing
// replaces the selection by blanking it first and then filling from its start.
void TCustomMaskEdit::TypeMasked(const String& chars) {
  if (ReadOnly() || chars.empty()) return;
  String t = mask_.Shaped(EditText());
  const int from = SelStart(), to = SelStart() + SelLength();
  for (int pos = from; pos < to && pos < int(t.size()); ++pos)
    if (!mask_.IsLiteral(pos)) t[std::size_t(pos)] = mask_.Blank();
  int pos = from;
  bool typed = false;
  for (char16_t ch : chars) {
    if (mask_.IsLiteral(pos) && t[std::size_t(pos)] == ch) {  // typing the literal steps over it
      ++pos;
      continue;
    }
    const int at = mask_.NextInput(pos);
    // The first character that does not fit ends the run with a beep; those accepted before it are
    // kept.
    if (at >= mask_.Length() || !mask_.Accept(at, ch)) {
      MessageBeep(0);
      break;
    }
    t[std::size_t(at)] = ch;
    // Steps over literals, so the caret waits where the next character will go.
    pos = mask_.NextInput(at + 1);
    typed = true;
  }
  // If the first character is refused, the copy is dropped and the selected text stays.
  if (typed) Apply(t, pos);
}

void TCustomMaskEdit::ClearSelection() {
  if (IsMasked()) BlankSelection();
  else TCustomEdit::ClearSelection();
}

void TCustomMaskEdit::CutToClipboard() {
  if (!IsMasked()) return TCustomEdit::CutToClipboard();
  if (ReadOnly() || PasswordChar()) return;
  CopyToClipboard();
  // Blanked, not removed, since removing characters would shift the rest out of their places in
  // the mask.
  BlankSelection();
}

void TCustomMaskEdit::PasteFromClipboard() {
  if (!IsMasked()) return TCustomEdit::PasteFromClipboard();
  if (ReadOnly() || !OpenClipboard(Handle())) return;
  String text;
  const bool got = GetClipboardText(&text);
  CloseClipboard();
  if (!got) return;
  // Only the first line of the clipboard text is used.
  const std::size_t br = text.find_first_of(u"\r\n");
  TypeMasked(br == String::npos ? text : text.substr(0, br));
}

void TCustomMaskEdit::KeyDown(rtl::Word& key, TShiftState shift) {
  if (!IsMasked()) return TCustomEdit::KeyDown(key, shift);
  const bool sh = shift.Contains(ssShift), ctrl = shift.Contains(ssCtrl) && !shift.Contains(ssAlt);
  const bool back = key == VK_BACK, del = key == VK_DELETE && !sh;
  const bool cut = (key == VK_DELETE && sh) || (ctrl && !sh && key == 'X');
  const bool paste = (key == VK_INSERT && sh) || (ctrl && !sh && key == 'V');
  // The keys picked out above are those that would delete or insert text; the rest act as in an
  // ordinary edit.
  if (!back && !del && !cut && !paste) return TCustomEdit::KeyDown(key, shift);
  const TLiveness here = Liveness();  // its handler may free it
  // Skips TCustomEdit's handler on purpose: it would delete characters and close up the gap. The
  // key event still runs.
  TCustomControl::KeyDown(key, shift);
  if (!here.Alive()) return;
  // The handler used the key up.
  if (key == 0) return;
  key = 0;
  if (cut) return CutToClipboard();
  if (paste) return PasteFromClipboard();
  if (ReadOnly()) return;
  if (SelLength() > 0) return BlankSelection();
  String t = mask_.Shaped(EditText());
  const int caret = CaretPos();
  // Backspace blanks the input position before the caret and moves there; Delete blanks the next
  // one and leaves the caret. Both pass over literals.
  const int pos = back ? mask_.PrevInput(caret) : mask_.NextInput(caret);
  if (pos < 0 || pos >= mask_.Length()) return;
  t[std::size_t(pos)] = mask_.Blank();
  Apply(t, back ? pos : caret);
}

void TCustomMaskEdit::KeyPress(char16_t& key) {
  if (!IsMasked()) return TCustomEdit::KeyPress(key);
  const TLiveness here = Liveness();  // its handler may free it
  // Goes past TCustomEdit's handler, which would insert the character without asking the mask.
  TCustomControl::KeyPress(key);
  if (!here.Alive()) return;
  if (key < 0x20) return;
  TypeMasked(String(1, key));
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
  if (IsMasked()) {
    switch (m.Msg) {
      case WM_CUT: CutToClipboard(); return;
      case WM_PASTE: PasteFromClipboard(); return;
      case WM_CLEAR: if (!ReadOnly()) ClearSelection(); return;
      default: break;
    }
  }
  TCustomEdit::Dispatch(m);
}

}  // namespace forms
