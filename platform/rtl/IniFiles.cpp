/*
 * Reads and edits INI files as a list of their original lines, so comments, order and unknown
 * lines survive a change. IniDocument parses the lines and keeps an index of sections and keys
 * that is built on demand; the profile functions and both classes work through it. TIniFile
 * reloads when the file's signature has changed and saves after each change, while TMemIniFile
 * changes memory only until UpdateFile. Saving goes through AtomicWriteFile. A process-wide mutex
 * covers load, change and save in TIniFile and WritePrivateProfileString; TIniFile's reads and
 * TMemIniFile take no lock.
 */
#include "platform/rtl/IniFiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace rtl {

namespace {

// Tabs and the other control characters up to the space count as blanks.
bool IsBlankChar(char16_t c) { return c <= u' '; }

String TrimBlanks(const String& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlankChar(s[b])) ++b;
  while (e > b && IsBlankChar(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The form in which section and key names are indexed. Lookups must use it too, or names that
// differ in case or outer blanks would not meet.
String Fold(const String& s) { return AnsiUpperCase(TrimBlanks(s)); }

bool HasLineBreak(const String& s) { return s.find_first_of(u"\r\n") != String::npos; }

bool ReadFileBytes(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Tested on the open descriptor, so the file examined is the very file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal has delivered nothing and is repeated.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return true;
}

mode_t ProcessUmask() {
  // Read rather than set-and-restore, which would briefly widen the mask of
  // every other thread.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The number follows the colon in octal, and strtoul skips the blank before it.
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  // Used when the line is not found; a new file then gets 0666 & ~022, which is 0644.
  return 022;
}

// write may take only part of the data, so the loop goes on from done until everything is out.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A result of 0 sets no errno and would repeat forever; EIO gives the caller an error to
    // report.
    if (r == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(r);
  }
  return true;
}

// Replaces the file at path by bytes through a temporary file in the same
// folder: the rename is the only step that touches the old file, and it
// either happens completely or not at all. A file that may not be written
// (made read-only by its owner) is left as it is, although the rename could
// replace it.
bool AtomicWriteFile(const std::string& path, const std::string& bytes) {
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Write through a link instead of replacing the link by a file.
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  // mkostemps creates files with mode 0600, so a new file is given what an ordinary open would
  // give. An existing file's mode replaces this below.
  mode_t mode = 0666 & ~ProcessUmask();
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    mode = st.st_mode & 07777;
    // No write bit at all is read-only for everyone, the administrator too.
    if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
      errno = EACCES;
      return false;
    }
  }
  const auto slash = target.rfind('/');
  // For "/a.ini" the slash is at 0, and one character is kept so that the folder is "/" and not
  // empty.
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  // A name the user sees, as every file the program writes has: one left
  // by a save cut short (the program killed, the machine off) is there to
  // be found, beside the old file, which is whole. Not ".part", which names
  // a conversion's output under way.
  static constexpr char kSuffix[] = ".tmp";
  // The temporary file must lie in the target's folder, as rename cannot cross file systems. The
  // root is left out here to avoid a double slash.
  std::string tmp = (dir == "/" ? std::string() : dir) + "/" + base + ".XXXXXX" + kSuffix;
  // Fills in the XXXXXX in place and needs the length of the suffix without its terminating zero,
  // 4 for ".tmp".
  const int fd = ::mkostemps(tmp.data(), int(sizeof kSuffix - 1), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync comes before the rename, or a crash could leave the name pointing at data that never
  // reached the disk.
  const bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int err = errno;
  // close comes first in the condition so that the descriptor is released whatever ok says; rename
  // runs only when writing and closing succeeded.
  if (::close(fd) != 0 || !ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    // If writing failed, its error was saved before close could change it; otherwise close or
    // rename has just set errno. It is restored after the unlink, which may change it too.
    const int e = ok ? errno : err;
    ::unlink(tmp.c_str());
    errno = e;
    return false;
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

// Tells one state of the file from another by device, inode, size and modification time. "missing"
// is a state of its own, so a file that appears later is noticed.
std::string StatSignature(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "missing";
  char buf[160];
  std::snprintf(buf, sizeof buf, "%llu:%llu:%lld:%lld.%ld", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
  return buf;
}

// Held from load to save, so that two threads cannot each write back a text lacking the other's
// change. It is not recursive and does not reach other processes.
std::mutex g_profileMutex;

}  // namespace

// ================================================================ IniDocument

// The lines of one file, kept as their original bytes, with an index of
// sections and keys rebuilt after each change.
class IniDocument {
 public:
  std::string signature;  // of the file state this text was read from

  void LoadBytes(std::string_view bytes);
  std::string ToBytes() const;
  void SetLines(const std::vector<String>& lines);
  std::vector<String> Lines() const;
  void Clear() {
    lines_.clear();
    bom_ = false;
    lineBreak_ = "\r\n";
    Changed();
  }

  // Leaves value unchanged when it returns false.
  bool Find(const String& section, const String& key, String& value) const;
  // False when the names or the value could not be read back.
  bool SetValue(const String& section, const String& key, const String& value);
  // Both return whether anything was removed.
  bool DeleteKey(const String& section, const String& key);
  bool EraseSection(const String& section);
  std::vector<String> SectionNames() const;
  std::vector<std::pair<String, String>> Entries(const String& section) const;

 private:
  // kOther is a non-blank line with neither a leading mark nor a '='; it is written back as it is
  // and appears in no lookup.
  enum Kind { kBlank, kComment, kSection, kKey, kOther };
  struct Line {
    // The text without its line break. This, and not name or value, is what ToBytes writes.
    std::string raw;
    Kind kind = kOther;
    String name;   // section or key, trimmed
    String value;  // trimmed and unquoted
  };
  // Covers the lines from header up to the next header or the end of the file. These are positions
  // in lines_, so inserting or removing a line means shifting them or rebuilding the index.
  struct Section {
    String name;
    size_t header;
    size_t end;  // one past its last line
    std::unordered_map<String, size_t> keys;  // folded key -> first line
  };

  static Line Parse(std::string raw);
  // Leaves the index alone: the caller must call Changed or update it by hand.
  void AppendRaw(std::string raw) { lines_.push_back(Parse(std::move(raw))); }
  void Changed() { indexed_ = false; }
  void Reindex() const;
  // The pointers lead into sections_ and hold only until it is rebuilt or grows.
  std::vector<const Section*> SectionsNamed(const String& name) const;

  std::vector<Line> lines_;
  std::string lineBreak_ = "\r\n";
  bool bom_ = false;

  // The index is mutable because const lookups build it on demand. While indexed_ is true it must
  // agree with lines_.
  mutable bool indexed_ = false;
  mutable std::vector<Section> sections_;
  // Folded name to positions in sections_, in file order.
  mutable std::unordered_map<String, std::vector<size_t>> byName_;
};

// The order of the tests matters: ";a=b" is a comment and "[a=b]" a section, although both contain
// a '='.
IniDocument::Line IniDocument::Parse(std::string raw) {
  Line line;
  // The kind is judged on the trimmed text, so an indented "[x]" is still a section, while raw
  // keeps the indentation.
  const String t = TrimBlanks(Utf8ToString(raw));
  line.raw = std::move(raw);
  if (t.empty()) {
    line.kind = kBlank;
  } else if (t[0] == u';') {
    line.kind = kComment;
  } else if (t[0] == u'[') {
    line.kind = kSection;
    const auto close = t.find(u']');
    // In "[ab]" close is 3, so two characters are taken from position 1. Without a ']' the rest of
    // the line is the name, and text after the bracket is ignored.
    line.name = TrimBlanks(t.substr(1, close == String::npos ? String::npos : close - 1));
  } else if (const auto eq = t.find(u'='); eq != String::npos) {
    line.kind = kKey;
    line.name = TrimBlanks(t.substr(0, eq));
    // Only the first '=' separates, so "a=b=c" gives the value "b=c".
    String v = TrimBlanks(t.substr(eq + 1));
    // Removes one pair of equal quotes; a lone quote stays. Blanks inside the quotes survive, as
    // trimming is already done.
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == u'"' || v.front() == u'\''))
      v = v.substr(1, v.size() - 2);
    line.value = std::move(v);
  }
  return line;
}

// Takes UTF-8 with or without a byte order mark and UTF-16 with one. The text is held as UTF-8
// from here on, so a UTF-16 file is written back as UTF-8 without a mark.
void IniDocument::LoadBytes(std::string_view bytes) {
  lines_.clear();
  bom_ = false;
  lineBreak_ = "\r\n";
  std::string text;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = true;
    text = bytes.substr(3);
  } else if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
    const bool be = bytes[0] == '\xFE';
    String s;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
      // After FE FF the high byte comes first, so 00 41 is 'A'; after FF FE the same letter is 41
      // 00.
      s.push_back(static_cast<char16_t>(be ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    text = StringToUtf8(s);
  } else {
    text = bytes;
  }
  // The first line break sets the style that ToBytes uses for the whole file, so mixed breaks come
  // out uniform.
  bool styleSeen = false;
  size_t start = 0, i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    AppendRaw(text.substr(start, i - start));
    // CR LF must count as one break, or an empty line would appear after each line.
    const bool crlf = c == '\r' && i + 1 < n && text[i + 1] == '\n';
    if (!styleSeen) {
      lineBreak_ = crlf ? "\r\n" : std::string(1, c);
      styleSeen = true;
    }
    i += crlf ? 2 : 1;
    start = i;
  }
  // Keeps a last line that has no break; a text ending in a break gets no extra empty line.
  if (start < n) AppendRaw(text.substr(start));
  Changed();
}

std::string IniDocument::ToBytes() const {
  std::string out = bom_ ? "\xEF\xBB\xBF" : "";
  for (const Line& l : lines_) {
    out += l.raw;
    // The last line gets a break too, even if the file had none there.
    out += lineBreak_;
  }
  return out;
}

void IniDocument::SetLines(const std::vector<String>& lines) {
  String text;
  for (const String& l : lines) {
    text += l;
    text += u'\n';
  }
  // Loading the joined text reuses the parser, and an entry that contains line breaks becomes
  // several lines.
  LoadBytes(StringToUtf8(text));
  // Without this, the '\n' used for joining would become the file's line style.
  lineBreak_ = "\r\n";
}

std::vector<String> IniDocument::Lines() const {
  std::vector<String> out;
  out.reserve(lines_.size());
  for (const Line& l : lines_) out.push_back(Utf8ToString(l.raw));
  return out;
}

// Does nothing while the index is valid. Keys above the first header belong to no section and are
// left out.
void IniDocument::Reindex() const {
  if (indexed_) return;
  sections_.clear();
  byName_.clear();
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (l.kind == kSection) {
      // A section ends where the next header stands; the last one keeps the end of the file it was
      // created with.
      if (!sections_.empty()) sections_.back().end = i;
      // Noted before the push_back, when the size is still the position the new section will get.
      byName_[Fold(l.name)].push_back(sections_.size());
      sections_.push_back(Section{l.name, i, lines_.size(), {}});
    } else if (l.kind == kKey && !sections_.empty()) {
      sections_.back().keys.emplace(Fold(l.name), i);  // keeps the first
    }
  }
  indexed_ = true;
}

std::vector<const IniDocument::Section*> IniDocument::SectionsNamed(const String& name) const {
  Reindex();
  std::vector<const Section*> out;
  const auto it = byName_.find(Fold(name));
  if (it != byName_.end())
    for (size_t s : it->second) out.push_back(&sections_[s]);
  return out;
}

// Sections of one name act as one: they are searched in file order and the first that has the key
// wins.
bool IniDocument::Find(const String& section, const String& key, String& value) const {
  const String k = Fold(key);
  for (const Section* s : SectionsNamed(section)) {
    const auto it = s->keys.find(k);
    if (it != s->keys.end()) {
      value = lines_[it->second].value;
      return true;
    }
  }
  return false;
}

// Changes the key where a section of that name has it, otherwise adds it to the first such
// section, otherwise appends a new section. Nothing is changed when it returns false.
bool IniDocument::SetValue(const String& section, const String& key, const String& value) {
  const String sec = TrimBlanks(section), k = TrimBlanks(key);
  // Each of these would make the line read differently: a ']' ends the section name early, a '='
  // moves the split, and a leading ';' or '[' turns the key into a comment or a header.
  if (HasLineBreak(sec) || HasLineBreak(k) || HasLineBreak(value) || sec.find(u']') != String::npos ||
      k.find(u'=') != String::npos || (!k.empty() && (k[0] == u';' || k[0] == u'[')))
    return false;
  // Reading trims blanks and strips a pair of quotes; wrapping such a value
  // in quotes brings it back as it was given.
  const bool wrap = !value.empty() && (IsBlankChar(value.front()) || IsBlankChar(value.back()) ||
                                       (value.size() >= 2 && value.front() == value.back() &&
                                        (value.front() == u'"' || value.front() == u'\'')));
  // The value 'a', quotes included, is stored as "'a'", and Parse strips only the outer pair.
  const std::string stored = wrap ? "\"" + StringToUtf8(value) + "\"" : StringToUtf8(value);
  const std::string line = StringToUtf8(k) + "=" + stored;
  const auto named = SectionsNamed(sec);
  for (const Section* s : named) {
    const auto it = s->keys.find(Fold(k));
    if (it != s->keys.end()) {
      // In place, keeping the key as the file spells it.
      // The key and its place stay, so the index stays valid.
      lines_[it->second] = Parse(StringToUtf8(lines_[it->second].name) + "=" + stored);
      return true;
    }
  }
  // Writing a whole text key by key must not rebuild the index each time:
  // new lines shift the indexes after them, and the new key joins its section.
  if (!named.empty()) {
    const Section& s = *named.front();
    // Puts the key after the section's last key or other text, so trailing blank lines stay ahead
    // of the next header. With the header at 4, a key at 5 and a blank at 6, the new line goes to
    // 6.
    size_t at = s.header + 1;
    for (size_t i = s.header + 1; i < s.end; ++i)
      if (lines_[i].kind == kKey || lines_[i].kind == kOther) at = i + 1;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Parse(line));
    for (Section& other : sections_) {
      // The section itself grows by a line but keeps its header, which lies before the new line;
      // its keys are shifted after the loop.
      if (&other == &s) {
        ++other.end;
        continue;
      }
      if (other.header >= at) {
        ++other.header;
        ++other.end;
      }
      for (auto& entry : other.keys)
        if (entry.second >= at) ++entry.second;
    }
    // sections_ is not const, so removing the const that SectionsNamed added is allowed here.
    Section& target = const_cast<Section&>(s);
    for (auto& entry : target.keys)
      if (entry.second >= at) ++entry.second;
    target.keys.emplace(Fold(k), at);
  } else {
    // A blank line sets the new section apart, unless the file is empty or already ends in one.
    if (!lines_.empty() && lines_.back().kind != kBlank) AppendRaw(std::string());
    // The section before takes in that blank line, so its end must be set before the header is
    // appended.
    if (!sections_.empty()) sections_.back().end = lines_.size();
    byName_[Fold(sec)].push_back(sections_.size());
    // The header goes to lines_.size() and the key right after it, hence an end two further. Both
    // are appended next, so the index, valid since SectionsNamed, needs no rebuild.
    sections_.push_back(Section{sec, lines_.size(), lines_.size() + 2, {}});
    AppendRaw("[" + StringToUtf8(sec) + "]");
    AppendRaw(line);
    sections_.back().keys.emplace(Fold(k), lines_.size() - 1);
  }
  return true;
}

// Goes through the lines and not the index, which knows only the first of several equal keys; a
// later one would otherwise come to light after the deletion.
bool IniDocument::DeleteKey(const String& section, const String& key) {
  const String k = Fold(key);
  std::vector<size_t> doomed;
  for (const Section* s : SectionsNamed(section))
    for (size_t i = s->header + 1; i < s->end; ++i)
      if (lines_[i].kind == kKey && Fold(lines_[i].name) == k) doomed.push_back(i);
  // Erases from the last to the first, so the positions still to come do not shift.
  for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
  if (!doomed.empty()) Changed();
  return !doomed.empty();
}

// Removes each section of that name with everything up to the next header, comments included.
bool IniDocument::EraseSection(const String& section) {
  const auto named = SectionsNamed(section);
  // Backwards, so the earlier positions stay right; Changed waits until the end because the
  // pointers lead into the index.
  for (auto it = named.rbegin(); it != named.rend(); ++it)
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>((*it)->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>((*it)->end));
  if (!named.empty()) Changed();
  return !named.empty();
}

// Lists a repeated section once, at its first place and in its first spelling, by taking only the
// position that heads its byName_ list.
std::vector<String> IniDocument::SectionNames() const {
  Reindex();
  std::vector<String> out;
  for (const Section& s : sections_)
    if (byName_.at(Fold(s.name)).front() == static_cast<size_t>(&s - sections_.data())) out.push_back(s.name);
  return out;
}

// Unlike Find, this returns repeated keys each time they occur.
std::vector<std::pair<String, String>> IniDocument::Entries(const String& section) const {
  std::vector<std::pair<String, String>> out;
  for (const Section* s : SectionsNamed(section))
    for (size_t i = s->header + 1; i < s->end; ++i)
      if (lines_[i].kind == kKey) out.emplace_back(lines_[i].name, lines_[i].value);
  return out;
}

namespace {

void LoadDocument(IniDocument& doc, const String& fileName) {
  const std::string path = StringToUtf8(fileName);
  std::string bytes;
  // Taken before the read: if the file changes in between, the signature is the older one and the
  // next Current loads again.
  doc.signature = StatSignature(path);
  // An absent file loads as an empty document, so the first write can create it.
  if (fileName.empty() || !ReadFileBytes(path, bytes)) bytes.clear();
  doc.LoadBytes(bytes);
}

String WriteError(const String& fileName) { return u"Unable to write to " + fileName; }

}  // namespace

// ================================================================ private-profile functions

String GetPrivateProfileString(const String& section, const String& key, const String& def,
                               const String& fileName, int bufferSize) {
  IniDocument doc;
  {
    // The document is local, so only the loading needs the lock.
    std::lock_guard<std::mutex> lock(g_profileMutex);
    LoadDocument(doc, fileName);
  }
  String value;
  if (!doc.Find(section, key, value)) value = def;
  // The size includes a place for a terminating zero: 5 keeps four characters. Zero or less sets
  // no limit.
  if (bufferSize > 0 && value.size() > static_cast<size_t>(bufferSize - 1)) value.resize(static_cast<size_t>(bufferSize - 1));
  return value;
}

bool WritePrivateProfileString(const String& section, const String& key, const String& value,
                               const String& fileName) {
  if (fileName.empty()) return false;
  std::lock_guard<std::mutex> lock(g_profileMutex);
  IniDocument doc;
  LoadDocument(doc, fileName);
  // A refused name or value skips the write and leaves the file alone.
  return doc.SetValue(section, key, value) && AtomicWriteFile(StringToUtf8(fileName), doc.ToBytes());
}

// ================================================================ TCustomIniFile

int TCustomIniFile::ReadInteger(const String& section, const String& ident, int def) {
  String s = ReadString(section, ident, String());
  // Rewrites C-style hexadecimal with a "$" prefix, "0x1F" as "$1F"; a bare "0x" is passed on
  // unchanged.
  if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) s = u"$" + s.substr(2);
  return StrToIntDef(s, def);
}

void TCustomIniFile::WriteInteger(const String& section, const String& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

bool TCustomIniFile::ReadBool(const String& section, const String& ident, bool def) {
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const String& section, const String& ident, bool value) {
  WriteString(section, ident, value ? u"1" : u"0");
}

// Counts keys, so a section with a header but no keys does not exist for the caller.
bool TCustomIniFile::SectionExists(const String& section) {
  TStringList keys;
  ReadSection(section, &keys);
  return keys.Count() > 0;
}

bool TCustomIniFile::ValueExists(const String& section, const String& ident) {
  TStringList keys;
  ReadSection(section, &keys);
  // The listed names are trimmed, so ident must be as well.
  return keys.IndexOf(TrimBlanks(ident)) >= 0;
}

namespace {

// Replaces the lines of strings in one batch of changes.
void FillStrings(TStrings* strings, const std::vector<String>& lines) {
  strings->BeginUpdate();
  try {
    strings->Clear();
    for (const String& line : lines) strings->Add(line);
  } catch (...) {
    // An Add that throws must not leave strings in the middle of an update.
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void FillKeys(const IniDocument& doc, const String& section, TStrings* strings, bool withValues) {
  std::vector<String> lines;
  for (const auto& [k, v] : doc.Entries(section)) lines.push_back(withValues ? k + u"=" + v : k);
  FillStrings(strings, lines);
}

void FillSections(const IniDocument& doc, TStrings* strings) { FillStrings(strings, doc.SectionNames()); }

}  // namespace

// ================================================================ TIniFile

TIniFile::TIniFile(const String& fileName) : TCustomIniFile(fileName), doc_(std::make_unique<IniDocument>()) {
  // StatSignature never returns this word, so the first Current loads the file.
  doc_->signature = "unread";
}

TIniFile::~TIniFile() = default;

// Compares the signature on each call, so changes made by other programs are picked up before a
// read or an edit.
IniDocument& TIniFile::Current() {
  if (doc_->signature != StatSignature(StringToUtf8(fileName_))) LoadDocument(*doc_, fileName_);
  return *doc_;
}

void TIniFile::Store() {
  if (fileName_.empty() || !AtomicWriteFile(StringToUtf8(fileName_), doc_->ToBytes())) {
    doc_->signature = "unread";  // the disk still holds the old text
    throw EIniFileException(WriteError(fileName_));
  }
  // Takes the signature of the file just written, so the next Current does not load it again.
  doc_->signature = StatSignature(StringToUtf8(fileName_));
}

String TIniFile::ReadString(const String& section, const String& ident, const String& def) {
  String value;
  return Current().Find(section, ident, value) ? value : def;
}

void TIniFile::WriteString(const String& section, const String& ident, const String& value) {
  // Locked before Current, so the edit starts from the latest text saved in this process.
  std::lock_guard<std::mutex> lock(g_profileMutex);
  if (!Current().SetValue(section, ident, value)) throw EIniFileException(WriteError(fileName_));
  Store();
}

void TIniFile::ReadSection(const String& section, TStrings* strings) { FillKeys(Current(), section, strings, false); }
void TIniFile::ReadSections(TStrings* strings) { FillSections(Current(), strings); }
void TIniFile::ReadSectionValues(const String& section, TStrings* strings) {
  FillKeys(Current(), section, strings, true);
}

void TIniFile::EraseSection(const String& section) {
  std::lock_guard<std::mutex> lock(g_profileMutex);
  // When nothing was removed the file is not rewritten and keeps its time.
  if (Current().EraseSection(section)) Store();
}

void TIniFile::DeleteKey(const String& section, const String& ident) {
  std::lock_guard<std::mutex> lock(g_profileMutex);
  if (Current().DeleteKey(section, ident)) Store();
}

// ================================================================ TMemIniFile

TMemIniFile::TMemIniFile(const String& fileName) : TCustomIniFile(fileName), doc_(std::make_unique<IniDocument>()) {
  // The file is read once; later changes on the disk are not seen unless Rename reloads it.
  if (!fileName.empty()) LoadDocument(*doc_, fileName);
}

TMemIniFile::~TMemIniFile() = default;

String TMemIniFile::ReadString(const String& section, const String& ident, const String& def) {
  String value;
  return doc_->Find(section, ident, value) ? value : def;
}

void TMemIniFile::WriteString(const String& section, const String& ident, const String& value) {
  if (!doc_->SetValue(section, ident, value))
    throw EIniFileException(u"Cannot write section \"" + section + u"\", key \"" + ident +
                            u"\": a line break, a \"]\" in the section or a \"=\" in the key would not read back");
}

void TMemIniFile::ReadSection(const String& section, TStrings* strings) { FillKeys(*doc_, section, strings, false); }
void TMemIniFile::ReadSections(TStrings* strings) { FillSections(*doc_, strings); }
void TMemIniFile::ReadSectionValues(const String& section, TStrings* strings) {
  FillKeys(*doc_, section, strings, true);
}
void TMemIniFile::EraseSection(const String& section) { doc_->EraseSection(section); }
void TMemIniFile::DeleteKey(const String& section, const String& ident) { doc_->DeleteKey(section, ident); }

void TMemIniFile::UpdateFile() {
  // Without a name the document lives in memory alone and there is nothing to save.
  if (fileName_.empty()) return;
  // Writes the whole text without looking at the file again, so changes made there since loading
  // are replaced.
  if (!AtomicWriteFile(StringToUtf8(fileName_), doc_->ToBytes())) throw EIniFileException(WriteError(fileName_));
}

void TMemIniFile::GetStrings(TStrings* strings) const {
  strings->BeginUpdate();
  try {
    strings->Clear();
    // Gives the full text, comments and blank lines included, in a form SetStrings can take back.
    for (const String& l : doc_->Lines()) strings->Add(l);
  } catch (...) {
    strings->EndUpdate();
    throw;
  }
  strings->EndUpdate();
}

void TMemIniFile::SetStrings(const TStrings* strings) {
  std::vector<String> lines;
  for (int i = 0; i < strings->Count(); ++i) lines.push_back(strings->Get(i));
  doc_->SetLines(lines);
}

void TMemIniFile::Clear() { doc_->Clear(); }

// Without reload the document is kept, and the next UpdateFile writes it under the new name. With
// reload, an empty name leaves an empty document.
void TMemIniFile::Rename(const String& fileName, bool reload) {
  fileName_ = fileName;
  if (reload) {
    if (fileName.empty())
      doc_->Clear();
    else
      LoadDocument(*doc_, fileName);
  }
}

}  // namespace rtl
