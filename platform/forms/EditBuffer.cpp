/*
 * Holds editable text with its selection and applies edits to it, and separately lays values into
 * the positions of an input mask. Typing, pasting and deleting all end in ReplaceSelection, which
 * checks read-only, cuts the insert to the length limit and saves the undo step before it changes
 * the text. SetText and EditEnds bypass that path and drop the undo step instead. The mask class
 * parses its string once, in the constructor, into a list of positions; its other methods read
 * that list and keep no edit text of their own.
 */
#include "platform/forms/EditBuffer.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"

namespace forms {

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

enum class TCharClass { Blank, Punct, Word };

// Everything from 0x80 up except 0x3000 counts as Word. That includes both surrogate halves, so a
// run of one class never ends inside a pair.
TCharClass ClassOf(char16_t c) {
  if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000) return TCharClass::Blank;
  if (c < 0x80 && !((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'))
    return TCharClass::Punct;
  return TCharClass::Word;
}

}  // namespace

// A position inside a pair moves back to before its high half: in "a" followed by one pair (three
// units), 2 becomes 1, while 3, the end, stays.
int TEditBuffer::Clamp(int pos) const {
  pos = std::clamp(pos, 0, Length());
  if (pos > 0 && pos < Length() && IsLowSurrogate(text_[pos]) && IsHighSurrogate(text_[pos - 1])) --pos;
  return pos;
}

rtl::String TEditBuffer::Cased(const rtl::String& s) const {
  switch (charCase_) {
    case TEditCharCase::UpperCase: return rtl::AnsiUpperCase(s);
    case TEditCharCase::LowerCase: return rtl::AnsiLowerCase(s);
    case TEditCharCase::Normal: break;
  }
  return s;
}

// Case is applied before the cut, so the limit counts the converted text.
bool TEditBuffer::SetText(const rtl::String& text) {
  rtl::String t = Cased(text);
  if (maxLength_ > 0 && static_cast<int>(t.size()) > maxLength_) {
    t.resize(maxLength_);
    // The cut may fall inside a pair and leave a lone high half, which goes too: with a limit of
    // 3, "ab" plus a pair ends up as 2 units.
    if (!t.empty() && IsHighSurrogate(t.back())) t.pop_back();
  }
  const bool changed = t != text_;
  text_ = std::move(t);
  anchor_ = caret_ = Length();
  hasUndo_ = false;
  return changed;
}

// Neither case nor length limit is applied here. A cut beyond the text just empties it before the
// tail is added.
void TEditBuffer::EditEnds(int cut, const rtl::String& tail) {
  text_.erase(0, std::size_t(std::clamp(cut, 0, Length())));
  text_ += tail;
  anchor_ = caret_ = Length();
  hasUndo_ = false;
}

// A negative limit becomes 0, which means none. Text already longer than a new limit stays as it
// is.
void TEditBuffer::SetMaxLength(int units) { maxLength_ = std::max(0, units); }

void TEditBuffer::SetCharCase(TEditCharCase charCase) {
  charCase_ = charCase;
  const int a = anchor_, c = caret_;
  text_ = Cased(text_);
  // Both ends are clamped against the converted text, so they stay valid even if its length
  // differs.
  anchor_ = Clamp(a);
  caret_ = Clamp(c);
}

void TEditBuffer::SetSelStart(int start) { anchor_ = caret_ = Clamp(start); }

void TEditBuffer::SetSelLength(int length) {
  const int start = SelStart();
  anchor_ = start;
  caret_ = Clamp(start + std::max(0, length));
}

void TEditBuffer::Select(int anchor, int caret) {
  anchor_ = Clamp(anchor);
  caret_ = Clamp(caret);
}

// Forward skips the run at pos and then the blanks after it; backward skips blanks first and then
// the run before them. In "ab, cd", forward from 0 stops at 2 and then at 4, and backward from 4
// returns to 2.
int TEditBuffer::WordBoundary(int pos, bool forward) const {
  pos = Clamp(pos);
  const int n = Length();
  if (forward) {
    if (pos < n && ClassOf(text_[pos]) != TCharClass::Blank) {
      const TCharClass cls = ClassOf(text_[pos]);
      while (pos < n && ClassOf(text_[pos]) == cls) ++pos;
    }
    while (pos < n && ClassOf(text_[pos]) == TCharClass::Blank) ++pos;
    return pos;
  }
  while (pos > 0 && ClassOf(text_[pos - 1]) == TCharClass::Blank) --pos;
  if (pos > 0) {
    const TCharClass cls = ClassOf(text_[pos - 1]);
    while (pos > 0 && ClassOf(text_[pos - 1]) == cls) --pos;
  }
  return pos;
}

void TEditBuffer::MoveCaret(TMove move, bool extend) {
  int to = caret_;
  // Only the one-character moves collapse a selection to its edge. Word moves, Home and End start
  // from the caret or go to a fixed place.
  if (!extend && SelLength() > 0 && (move == TMove::CharLeft || move == TMove::CharRight)) {
    anchor_ = caret_ = move == TMove::CharLeft ? SelStart() : SelStart() + SelLength();
    return;
  }
  switch (move) {
    case TMove::CharLeft:
      // At either end of the text this leaves the valid range (-1 here, Length() + 1 for
      // CharRight). The bounds tests guard the reads and Clamp below brings the result back.
      to = caret_ - 1;
      if (to > 0 && IsLowSurrogate(text_[to]) && IsHighSurrogate(text_[to - 1])) --to;
      break;
    case TMove::CharRight:
      to = caret_ + 1;
      if (to < Length() && IsLowSurrogate(text_[to]) && IsHighSurrogate(text_[to - 1])) ++to;
      break;
    case TMove::WordLeft: to = WordBoundary(caret_, false); break;
    case TMove::WordRight: to = WordBoundary(caret_, true); break;
    case TMove::Home: to = 0; break;
    case TMove::End: to = Length(); break;
  }
  caret_ = Clamp(to);
  if (!extend) anchor_ = caret_;
}

void TEditBuffer::SelectWordAt(int pos) {
  pos = Clamp(pos);
  const int n = Length();
  // Must come before the step back from the end, which would give -1 in an empty text.
  if (n == 0) return Select(0, 0);
  if (pos == n) --pos;
  const TCharClass cls = ClassOf(text_[pos]);
  int a = pos, b = pos;
  while (a > 0 && ClassOf(text_[a - 1]) == cls) --a;
  while (b < n && ClassOf(text_[b]) == cls) ++b;
  // A word takes the blanks after it, as a native edit's double click does.
  if (cls == TCharClass::Word)
    while (b < n && ClassOf(text_[b]) == TCharClass::Blank && text_[b] != u'\n') ++b;
  Select(a, b);
}

void TEditBuffer::SaveUndo() {
  undo_ = {text_, anchor_, caret_};
  hasUndo_ = true;
}

// Returns false before saving undo when nothing would change, so a refused edit keeps the earlier
// undo step.
bool TEditBuffer::ReplaceSelection(const rtl::String& with) {
  if (readOnly_) return false;
  const int start = SelStart(), length = SelLength();
  rtl::String insert = with;
  if (maxLength_ > 0) {
    // The selection's units count as free because they are about to go: with a limit of 5, five
    // units present and two selected, room is 2. Room is negative if the limit was lowered below
    // the text's length, hence the max with 0.
    const int room = maxLength_ - (Length() - length);
    if (room < static_cast<int>(insert.size())) {
      insert.resize(std::max(0, room));
      if (!insert.empty() && IsHighSurrogate(insert.back())) insert.pop_back();
    }
  }
  if (length == 0 && insert.empty()) return false;
  SaveUndo();
  text_.replace(start, length, insert);
  anchor_ = caret_ = start + static_cast<int>(insert.size());
  return true;
}

// Line breaks are dropped and case applied first, so ReplaceSelection measures the text that
// really goes in.
bool TEditBuffer::InsertText(const rtl::String& text) {
  rtl::String t;
  t.reserve(text.size());
  for (char16_t c : text)
    if (multiLine_ || (c != u'\r' && c != u'\n')) t += c;
  return ReplaceSelection(Cased(t));
}

bool TEditBuffer::TypeChar(char16_t ch) {
  if (ch < 0x20 || ch == 0x7F) return false;
  return InsertText(rtl::String(1, ch));
}

// With no selection, the unit or pair before the caret is selected first and then removed as one.
// The saved undo state includes that selection, so Undo brings the character back selected.
bool TEditBuffer::DeleteBack() {
  if (SelLength() == 0) {
    // Read-only is tested here as well, since otherwise the anchor would move although nothing is
    // deleted.
    if (caret_ == 0 || readOnly_) return false;
    int from = caret_ - 1;
    if (from > 0 && IsLowSurrogate(text_[from]) && IsHighSurrogate(text_[from - 1])) --from;
    anchor_ = from;
  }
  return ReplaceSelection({});
}

bool TEditBuffer::DeleteForward() {
  if (SelLength() == 0) {
    if (caret_ >= Length() || readOnly_) return false;
    int to = caret_ + 1;
    if (to < Length() && IsLowSurrogate(text_[to]) && IsHighSurrogate(text_[to - 1])) ++to;
    anchor_ = caret_;
    caret_ = to;
  }
  return ReplaceSelection({});
}

bool TEditBuffer::ClearSelection() { return SelLength() > 0 && ReplaceSelection({}); }

bool TEditBuffer::Paste(const rtl::String& clipboardText) {
  rtl::String t = clipboardText;
  if (!multiLine_) {
    // Cutting here comes before InsertText, which would only drop the breaks and join the lines:
    // "one\r\ntwo" pastes as "one", not "onetwo".
    const std::size_t br = t.find_first_of(u"\r\n");
    if (br != rtl::String::npos) t.resize(br);
  }
  return InsertText(t);
}

bool TEditBuffer::Undo() {
  if (!hasUndo_ || readOnly_) return false;
  TState now{text_, anchor_, caret_};
  text_ = undo_.text;
  anchor_ = undo_.anchor;
  caret_ = undo_.caret;
  // The state just left becomes the saved one and hasUndo_ stays set, which is what makes the next
  // call a redo.
  undo_ = std::move(now);
  return true;
}

rtl::String TEditBuffer::DisplayText(char16_t passwordChar) const {
  if (passwordChar == 0) return text_;
  return rtl::String(text_.size(), passwordChar);
}

// ------------------------------------------------------------------ TEditMask
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// The ranges stop short of 0xD800 and resume at 0xF900, so a surrogate half is not a letter.
bool IsLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000) ||
         (c >= 0x3400 && c < 0xD800) || (c >= 0xF900 && c < 0xFF00);
}
// Only a to z change. Other letters pass a letter position but keep their case.
char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

}  // namespace

TEditMask::TEditMask(const rtl::String& editMask) {
  // The fields are split at the last two semicolons that no backslash escapes.
  std::vector<std::size_t> cuts;
  for (std::size_t i = 0; i < editMask.size(); ++i) {
    if (editMask[i] == u'\\') {
      ++i;
      continue;
    }
    if (editMask[i] == u';') cuts.push_back(i);
  }
  rtl::String mask = editMask;
  // Earlier semicolons stay in the mask as literals: "00;00;0;_" splits into mask "00;00", save
  // "0" and blank "_".
  if (cuts.size() > 2) cuts.erase(cuts.begin(), cuts.end() - 2);
  if (!cuts.empty()) {
    mask = editMask.substr(0, cuts[0]);
    const rtl::String save = editMask.substr(cuts[0] + 1, cuts.size() > 1 ? cuts[1] - cuts[0] - 1 : rtl::String::npos);
    // Only a field of exactly "0" leaves literals out; an empty or different one keeps them in.
    saveLiterals_ = !(save.size() == 1 && save[0] == u'0');
    if (cuts.size() > 1 && cuts[1] + 1 < editMask.size()) blank_ = editMask[cuts[1] + 1];
  }
  TCase charCase = TCase::Asis;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char16_t c = mask[i];
    TPosition p;
    // In this switch, continue skips to the next mask character without adding a position, while
    // break goes on to push one.
    switch (c) {
      case u'!': continue;
      case u'>': charCase = TCase::Upper; continue;
      case u'<':
        // Looks ahead for "<>", because taken singly the second character would switch to upper
        // case.
        if (i + 1 < mask.size() && mask[i + 1] == u'>') {
          ++i;
          charCase = TCase::Asis;
        } else {
          charCase = TCase::Lower;
        }
        continue;
      case u'\\':
        if (++i >= mask.size()) continue;
        p.literal = mask[i];
        break;
      case u'_': p.literal = u' '; break;
      case u'L': case u'l': case u'A': case u'a': case u'C': case u'c': case u'0': case u'9': case u'#':
        p.kind = c;
        p.charCase = charCase;
        break;
      default: p.literal = c; break;
    }
    positions_.push_back(p);
  }
}

// False outside the mask too, so a false result alone does not mean that the position takes input.
bool TEditMask::IsLiteral(int pos) const {
  return pos >= 0 && pos < Length() && positions_[std::size_t(pos)].kind == 0;
}

int TEditMask::NextInput(int pos) const {
  while (pos < Length() && IsLiteral(pos)) ++pos;
  return std::max(pos, 0);
}

int TEditMask::PrevInput(int pos) const {
  for (--pos; pos >= 0; --pos)
    if (!IsLiteral(pos)) return pos;
  return -1;
}

// The case change comes before the test and stays in ch even when the character is refused.
bool TEditMask::Accept(int pos, char16_t& ch) const {
  if (pos < 0 || pos >= Length() || IsLiteral(pos)) return false;
  const TPosition& p = positions_[std::size_t(pos)];
  if (p.charCase == TCase::Upper) ch = Upper(ch);
  if (p.charCase == TCase::Lower) ch = Lower(ch);
  switch (p.kind) {
    case u'L': case u'l': return IsLetter(ch);
    case u'A': case u'a': return IsLetter(ch) || IsDigit(ch);
    case u'C': case u'c': return ch >= 0x20;
    case u'0': case u'9': return IsDigit(ch);
    case u'#': return IsDigit(ch) || ch == u'+' || ch == u'-';
    default: return false;
  }
}

rtl::String TEditMask::EmptyText() const {
  rtl::String t;
  for (const TPosition& p : positions_) t += p.kind ? blank_ : p.literal;
  return t;
}

// Two indices run side by side, pos over the mask and v over the value. With mask "00/00" and
// literals not saved, "1234" becomes "12/34". A refused character still uses up its position, so
// "1x34" gives "1_/34" and the rest stays aligned.
rtl::String TEditMask::EditTextOf(const rtl::String& value) const {
  rtl::String t = EmptyText();
  std::size_t v = 0;
  for (int pos = 0; pos < Length() && v < value.size(); ++pos) {
    if (IsLiteral(pos)) {
      if (saveLiterals_) ++v;  // the value carries the literal here
      continue;
    }
    char16_t ch = value[v++];
    if (ch != u' ' && ch != blank_ && Accept(pos, ch)) t[std::size_t(pos)] = ch;
  }
  return t;
}

rtl::String TEditMask::ValueOf(const rtl::String& editText) const {
  rtl::String v;
  for (int pos = 0; pos < Length() && pos < int(editText.size()); ++pos) {
    const char16_t ch = editText[std::size_t(pos)];
    if (IsLiteral(pos)) {
      if (saveLiterals_) v += ch;
    } else {
      // Writing a space rather than nothing keeps later characters in place: with literals not
      // saved, "1_/34" gives "1 34", which EditTextOf lays out as "1_/34" again.
      v += ch == blank_ ? u' ' : ch;
    }
  }
  return v;
}

int TEditMask::FirstMissing(const rtl::String& editText) const {
  for (int pos = 0; pos < Length(); ++pos) {
    const char16_t kind = positions_[std::size_t(pos)].kind;
    // Optional kinds and literals are passed over. For required ones only blankness is tested, not
    // whether the character fits the kind.
    if (kind != u'L' && kind != u'A' && kind != u'C' && kind != u'0') continue;
    if (pos >= int(editText.size()) || editText[std::size_t(pos)] == blank_ || editText[std::size_t(pos)] == u' ')
      return pos;
  }
  return -1;
}

// Characters are copied as they stand, without asking Accept.
rtl::String TEditMask::Shaped(const rtl::String& editText) const {
  rtl::String t = EmptyText();
  for (int pos = 0; pos < Length() && pos < int(editText.size()); ++pos)
    if (!IsLiteral(pos)) t[std::size_t(pos)] = editText[std::size_t(pos)];
  return t;
}

}  // namespace forms
