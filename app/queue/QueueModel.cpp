/*
 * Turns numbers into the texts of a queue row's cells, and reads the category and preset cells
 * back into indexes. Each of those two has a writer and a decoder that must agree on the digit
 * layout. The slot table keeps a slot's state in the AudioLanguage field of its output options, so
 * code that resets or copies those options has to preserve that field.
 */
#include "app/queue/QueueModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace app {

rtl::String SecToDate(std::int64_t sec) {
  // Hours are counted on past a day (25 h 1 min is "25:01:00"): a clock of
  // a length, not a time of day.
  if (sec < 0) sec = 0;
  const long long h = static_cast<long long>(sec / 3600);
  const int m = static_cast<int>(sec / 60 % 60), s = static_cast<int>(sec % 60);
  char text[40];
  std::snprintf(text, sizeof text, "%.2lld:%.2d:%.2d", h, m, s);
  return rtl::Utf8ToString(text);
}

rtl::String DurationText(std::int64_t durationMicroseconds) {
  if (durationMicroseconds <= 0) return u"N/A";
  // The division drops the fraction: half a second shows as "00:00:00", not as "N/A".
  return SecToDate(durationMicroseconds / 1000000);
}

rtl::String MegabytesText(std::int64_t bytes) {
  // Rounds a whole count of hundredths, so that the later division leaves at most two decimals:
  // 1572864 bytes give 150, shown as "1.5MB".
  const double hundredths = rtl::Round(static_cast<double>(bytes) / 1024 / 1024 * 100);
  return rtl::FloatToStr(hundredths / 100) + u"MB";
}

rtl::String ProgressText(std::int64_t current, std::int64_t total) {
  if (total <= 0) return u"N/A";
  // current × 100 cannot overflow for any real duration; guard absurd values.
  if (current > INT64_MAX / 100 || current < INT64_MIN / 100) return u"N/A";
  // Division cuts towards zero, so 2 of 3 gives "66%", and "100%" appears only once current
  // reaches total.
  return rtl::IntToStr(current * 100 / total) + u"%";
}

// The format index must stay within 0 to 99, or it would run into the hundreds that hold the
// category: category 1 with format 5 gives "205".
rtl::String CategoryCode(int categoryIndex, int formatIndex) {
  return rtl::IntToStr((categoryIndex + 1) * 100 + formatIndex);
}

// Undoes CategoryCode: "205" has 2 hundreds, so category 1 and format 5. The indexes are not
// range-checked: "5" decodes to category -1.
std::optional<TCategoryChoice> DecodeCategoryCode(const rtl::String& cell) {
  int code = 0;
  if (!rtl::TryStrToInt(cell, code)) return std::nullopt;
  const int hundreds = code / 100;
  return TCategoryChoice{hundreds - 1, code - 100 * hundreds};
}

// Each index must lie in 0 to 99 to fill exactly two characters: {1, 12, 0, 3, 4, 5} becomes
// "011200030405". A longer number shifts the pairs after it.
rtl::String PresetChoicesCode(const TPresetIndexes& indexes) {
  rtl::String cell;
  for (int index : indexes) {
    if (index < 10) cell += u'0';
    cell += rtl::IntToStr(index);
  }
  return cell;
}

std::optional<TPresetIndexes> DecodePresetChoices(const rtl::String& cell) {
  if (cell.size() != 12) return std::nullopt;
  TPresetIndexes indexes{};
  for (int k = 0; k < 6; ++k) {
    const char16_t hi = cell[2 * k], lo = cell[2 * k + 1];
    if (hi < u'0' || hi > u'9' || lo < u'0' || lo > u'9') return std::nullopt;
    indexes[k] = (hi - u'0') * 10 + (lo - u'0');
  }
  return indexes;
}

// Position counts pairs, not characters, and must not be negative. With "0112", position 1 and
// index 7 the result is "0107"; an index outside 0 to 99 is stored as "00".
rtl::String WithPresetChoice(const rtl::String& cell, int position, int index) {
  rtl::String out = cell;
  const size_t end = size_t(2 * position + 2);
  while (out.size() < end) out += u"00";
  const bool twoDigits = index >= 0 && index < 100;
  const rtl::String digits = !twoDigits ? u"00" : index < 10 ? u"0" + rtl::IntToStr(index) : rtl::IntToStr(index);
  out.replace(size_t(2 * position), 2, digits);
  return out;
}

// Drops the title's last character, normally the closing bracket, and takes up to four before it.
// From "(*.flac)" that leaves "flac" without its dot, which is why the table exists; "lac)" arises
// when one more character follows the bracket.
rtl::String ExtensionFromTitle(const rtl::String& title) {
  if (title.empty()) return {};
  const size_t last = title.size() - 1;
  const rtl::String four = title.substr(last >= 4 ? last - 4 : 0, std::min<size_t>(4, last));
  static const std::pair<const char16_t*, const char16_t*> kMapped[] = {
      {u"lac)", u".alac"}, {u"flac", u".flac"}, {u"aiff", u".aiff"},
      {u"mpeg", u".mpeg"}, {u"*.rm", u".rm"},   {u"*.ra", u".ra"}};
  for (auto [from, to] : kMapped)
    if (four == from) return to;
  return four;
}

rtl::String ReplaceExtension(const rtl::String& name, const rtl::String& extension) {
  return NameWithoutExtension(name) + extension;
}

// Searches the whole text for the dot, so pass a bare name: a dot in a folder's name would count
// as well.
rtl::String NameWithoutExtension(const rtl::String& name) {
  const size_t dot = name.find_last_of(u'.');
  return dot == rtl::String::npos ? name : name.substr(0, dot);
}

void TJobSlotTable::FreeAll() {
  for (engine::TOutputOptions& o : oo_) o.AudioLanguage = kFree;
}

std::optional<int> TJobSlotTable::Take(const engine::TInputOptions& input,
                                       const engine::TOutputOptions& output) {
  for (int i = 0; i < kSlotCount; ++i) {
    if (oo_[i].AudioLanguage != kFree) continue;
    io_[i] = input;
    oo_[i] = output;
    // Must follow the copy, which has just overwritten the state with the caller's own
    // AudioLanguage.
    oo_[i].AudioLanguage = kTaken;
    return i;
  }
  return std::nullopt;
}

void TJobSlotTable::MarkDeleted(int rowIndex) {
  if (rowIndex >= 0 && rowIndex < kSlotCount) oo_[rowIndex].AudioLanguage = kDeleted;
}

bool TJobSlotTable::HasFree() const {
  for (const engine::TOutputOptions& o : oo_)
    if (o.AudioLanguage == kFree) return true;
  return false;
}

}  // namespace app
