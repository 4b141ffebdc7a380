/*
 * Provides path arithmetic, name folding, mask matching, file queries, directory searches and
 * process information on top of POSIX and Linux calls. Names pass through Sys on their way to the
 * system, and failures mostly come back as false, -1 or an errno value instead of an exception. A
 * search begins in FindFirst, which stores an open directory stream in the TSearchRec; FindNext
 * goes on from there, and both leave reading and filtering to FindMatching. The program folder
 * override is shared by all threads and guarded by a mutex.
 */
#include "platform/rtl/FileSys.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Strings.h"

namespace rtl {

namespace {

std::string Sys(const String& s) { return StringToFileName(s); }

// Follows symbolic links, so a link reports what it points to and a dangling one counts as
// missing.
bool StatOf(const String& name, struct stat& st) {
  return !name.empty() && ::stat(Sys(name).c_str(), &st) == 0;
}

// Expects the bare entry name without its folder, since the hidden bit depends on the first
// character.
int AttrOf(const String& name, const struct stat& st) {
  int a = 0;
  if (S_ISDIR(st.st_mode))
    a |= faDirectory;
  else if (S_ISREG(st.st_mode))
    a |= faArchive;
  else
    a |= faSysFile;
  // Looks at the owner's mode bit alone, whoever runs the process.
  if (!(st.st_mode & S_IWUSR)) a |= faReadOnly;
  if (!name.empty() && name[0] == u'.' && name != u"." && name != u"..") a |= faHidden;
  return a;
}

TDateTime ModifiedOf(const struct stat& st) { return UnixToLocalDateTime(st.st_mtim.tv_sec); }

}  // namespace

// --- Names and paths --------------------------------------------------------

bool IsPathDelimiter(const String& s, int index) {
  // The index is 1-based; the two range checks come first so that 0 or an index past the end
  // answers false instead of reading outside the string.
  return index >= 1 && static_cast<size_t>(index) <= s.size() && s[index - 1] == PathDelim;
}

String IncludeTrailingPathDelimiter(const String& s) {
  return (!s.empty() && s.back() == PathDelim) ? s : s + PathDelim;
}

String ExcludeTrailingPathDelimiter(const String& s) {
  return (!s.empty() && s.back() == PathDelim) ? s.substr(0, s.size() - 1) : s;
}

String ExtractFilePath(const String& fileName) {
  // LastDelimiter gives a 1-based position, which is also the length to keep: in "/music/a.mp3" it
  // is 7, giving "/music/". A bare name gives 0 and so an empty folder.
  return Copy(fileName, 1, LastDelimiter(u"/", fileName));
}

String ExtractFileDir(const String& fileName) {
  int i = LastDelimiter(u"/", fileName);
  // Drops the slash itself, so "/music/a" gives "/music". At the root i is 1 and the slash stays;
  // after a doubled slash it stays too.
  if (i > 1 && fileName[i - 1] == PathDelim && !IsDelimiter(u"/", fileName, i - 1)) --i;
  return Copy(fileName, 1, i);
}

String ExtractFileName(const String& fileName) {
  return Copy(fileName, LastDelimiter(u"/", fileName) + 1, INT32_MAX);
}

String ExtractFileExt(const String& fileName) {
  // Looking for '/' as well keeps a dot in a folder name from counting: in "/a.b/c" the slash is
  // found last, so there is no extension. A name like ".profile" is all extension.
  int i = LastDelimiter(u"./", fileName);
  if (i > 0 && fileName[i - 1] == u'.') return Copy(fileName, i, INT32_MAX);
  return String();
}

String ChangeFileExt(const String& fileName, const String& extension) {
  int i = LastDelimiter(u"./", fileName);
  // Without an extension i goes one past the end, so the whole name is kept and the new extension
  // appended.
  if (i == 0 || fileName[i - 1] != u'.') i = static_cast<int>(fileName.size()) + 1;
  return Copy(fileName, 1, i - 1) + extension;
}

// Resolves the path as text, without following links, so ".." after a link removes the link's own
// name. "/a/./b//../c/" becomes "/a/c/".
String ExpandFileName(const String& fileName) {
  if (fileName.empty()) return String();
  String full = fileName[0] == PathDelim ? fileName : IncludeTrailingPathDelimiter(GetCurrentDir()) + fileName;
  const bool trailing = full.size() > 1 && full.back() == PathDelim;
  std::vector<String> parts;
  size_t i = 0;
  // Runs up to and including the end, so the part after the last '/' is taken too; i then passes
  // the size and the loop stops.
  while (i <= full.size()) {
    size_t j = full.find(PathDelim, i);
    if (j == String::npos) j = full.size();
    String part = full.substr(i, j - i);
    if (part == u"..") {
      // At the root there is nothing to remove, so "/../a" is "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  String r;
  for (const auto& p : parts) r += PathDelim + p;
  if (r.empty()) return u"/";
  if (trailing) r.push_back(PathDelim);
  return r;
}

int AnsiCompareFileName(const String& a, const String& b) { return AnsiCompareText(a, b); }
bool SameFileName(const String& a, const String& b) { return AnsiSameText(a, b); }
String AnsiLowerCaseFileName(const String& s) { return AnsiLowerCase(s); }
String AnsiUpperCaseFileName(const String& s) { return AnsiUpperCase(s); }

namespace {

// Maps one code point to Length entries of kFoldData beginning at Start. The table must be sorted
// by Code for the binary search in FoldedFileName.
struct TFold {
  char32_t Code;
  unsigned short Start;
  unsigned char Length;
};
// A range of code points, both ends included, that share one class. The ranges must be sorted by
// First and must not overlap for the lookup below to work.
struct TCombiningClass {
  char32_t First, Last;
  unsigned char Class;
};
#include "platform/rtl/NameFold.inc"

// Finds the last range that starts at or before c, then checks that c does not lie past its end.
// Code points outside the ranges get class 0 and are not reordered.
int CombiningClassOf(char32_t c) {
  // No combining mark lies below U+0300, so ordinary Latin text skips the search.
  if (c < 0x300) return 0;
  const auto* end = std::end(kCombiningClasses);
  const auto* it = std::upper_bound(std::begin(kCombiningClasses), end, c,
                                    [](char32_t v, const TCombiningClass& r) { return v < r.First; });
  if (it == std::begin(kCombiningClasses)) return 0;
  --it;
  return c <= it->Last ? it->Class : 0;
}

// The code points of a String; a lone surrogate (a byte that is no UTF-8)
// stays itself.
std::vector<char32_t> CodePoints(const String& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
      out.push_back(0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
      ++i;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

// Folds and decomposes each code point, then sorts the combining marks, then encodes the result as
// UTF-16. The result serves for comparison; it no longer has the spelling on the disk.
String FoldedFileName(const String& name) {
  std::vector<char32_t> folded;
  folded.reserve(name.size());
  for (const char32_t c : CodePoints(name)) {
    // Hangul syllables decompose by their formula.
    if (c >= 0xAC00 && c <= 0xD7A3) {
      // The index packs the letters as lead * 588 + vowel * 28 + tail. U+D55C has index 10588, so
      // lead 18, vowel 0 and tail 4, giving U+1112, U+1161 and U+11AB.
      const char32_t index = c - 0xAC00;
      folded.push_back(0x1100 + index / (21 * 28));
      folded.push_back(0x1161 + (index % (21 * 28)) / 28);
      // Tail 0 means the syllable has no final consonant.
      if (index % 28) folded.push_back(0x11A7 + index % 28);
      continue;
    }
    const auto* end = std::end(kFolds);
    // A code point without an entry in the table is kept as it is.
    const auto* it = std::lower_bound(std::begin(kFolds), end, c, [](const TFold& f, char32_t v) { return f.Code < v; });
    if (it != end && it->Code == c)
      folded.insert(folded.end(), kFoldData + it->Start, kFoldData + it->Start + it->Length);
    else
      folded.push_back(c);
  }
  // Canonical order: marks of a run sorted by their class, stable.
  for (size_t i = 1; i < folded.size(); ++i) {
    const int k = CombiningClassOf(folded[i]);
    if (k == 0) continue;
    // An insertion sort that moves a mark left past marks of a higher class. Equal classes keep
    // their order, and a base character, being class 0, stops the move, so no mark leaves its
    // base.
    for (size_t j = i; j > 0; --j) {
      const int before = CombiningClassOf(folded[j - 1]);
      if (before <= k) break;
      std::swap(folded[j - 1], folded[j]);
    }
  }
  String out;
  out.reserve(folded.size());
  for (const char32_t c : folded) {
    if (c >= 0x10000) {
      // The offset's upper ten bits go into the high surrogate and its lower ten into the low one,
      // undoing what CodePoints joined.
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

bool NamesFoldAlike(const String& a, const String& b) { return a == b || FoldedFileName(a) == FoldedFileName(b); }

bool PathsFoldAlike(const String& a, const String& b) {
  if (a == b) return true;
  // An empty path names no file and equals only another empty one.
  if (a.empty() || b.empty()) return false;
  // ExpandFileName resolves ".." as text first; weakly_canonical then follows links in the part
  // that exists and keeps the rest, so a file not yet created can be compared. On an error the
  // textual form is used.
  auto absolute = [](const String& p) {
    std::error_code ec;
    const std::filesystem::path c = std::filesystem::weakly_canonical(std::filesystem::path(Sys(ExpandFileName(p))), ec);
    return ec ? ExpandFileName(p) : FileNameToString(c.string());
  };
  return NamesFoldAlike(ExcludeTrailingPathDelimiter(absolute(a)), ExcludeTrailingPathDelimiter(absolute(b)));
}

// --- Masks ------------------------------------------------------------------

namespace {

// Compares name from ni with mask from mi. Literals, '?' and sets advance both in the loop; '*'
// recurses. With sets false, '[' is an ordinary character.
bool MatchFrom(const String& name, size_t ni, const String& mask, size_t mi, bool sets) {
  while (mi < mask.size()) {
    char16_t m = mask[mi];
    if (m == u'*') {
      while (mi < mask.size() && mask[mi] == u'*') ++mi;
      if (mi == mask.size()) return true;
      // Lets '*' take ever more characters until the rest of the mask fits. For "*b" on "abb", k =
      // 0 meets 'a', k = 1 leaves a 'b' over and k = 2 matches.
      for (size_t k = ni; k <= name.size(); ++k)
        if (MatchFrom(name, k, mask, mi, sets)) return true;
      return false;
    }
    if (ni >= name.size()) return false;
    if (m == u'?') {
      ++ni;
      ++mi;
      continue;
    }
    if (sets && m == u'[') {
      size_t close = mask.find(u']', mi + 1);
      // Without a closing bracket the '[' is compared as an ordinary character further down.
      if (close != String::npos) {
        size_t k = mi + 1;
        bool negate = k < close && mask[k] == u'!';
        if (negate) ++k;
        const char16_t c = CharLower(name[ni]);
        bool in = false;
        while (k < close) {
          char16_t lo = CharLower(mask[k]);
          char16_t hi = lo;
          // A '-' makes a range only when a character follows it inside the set; in "[a-]" both
          // 'a' and '-' are plain members.
          if (k + 2 < close && mask[k + 1] == u'-') {
            hi = CharLower(mask[k + 2]);
            k += 3;
          } else {
            ++k;
          }
          if (c >= lo && c <= hi) in = true;
        }
        // Covers both failures: outside a plain set or inside a negated one. Thus "[]" matches
        // nothing and "[!]" any one character.
        if (in == negate) return false;
        ++ni;
        mi = close + 1;
        continue;
      }
    }
    if (CharLower(m) != CharLower(name[ni])) return false;
    ++ni;
    ++mi;
  }
  // The mask is used up, so the name must be too.
  return ni == name.size();
}

}  // namespace

bool MatchesMask(const String& fileName, const String& mask) {
  return MatchFrom(fileName, 0, mask, 0, true);
}

bool MatchesSearchMask(const String& fileName, const String& mask) {
  if (MatchFrom(fileName, 0, mask, 0, false)) return true;
  // "README" fails against "*.*" for want of a dot; as the name has none, the mask is cut to "*"
  // and matches.
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, u".*") == 0 &&
      fileName.find(u'.') == String::npos)
    return MatchFrom(fileName, 0, mask.substr(0, mask.size() - 2), 0, false);
  return false;
}

// --- Files and folders ------------------------------------------------------

bool FileExists(const String& fileName) {
  struct stat st;
  return StatOf(fileName, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const String& directory) {
  struct stat st;
  return StatOf(directory, st) && S_ISDIR(st.st_mode);
}

int FileGetAttr(const String& fileName) {
  struct stat st;
  if (!StatOf(fileName, st)) return -1;
  // The trailing '/' must go first, or the name part of "/music/.old/" would be empty and the
  // hidden bit lost.
  return AttrOf(ExtractFileName(ExcludeTrailingPathDelimiter(fileName)), st);
}

Int64 FileSize(const String& fileName) {
  struct stat st;
  if (!StatOf(fileName, st) || S_ISDIR(st.st_mode)) return -1;
  return static_cast<Int64>(st.st_size);
}

bool FileAge(const String& fileName, TDateTime& fileDateTime) {
  struct stat st;
  if (!StatOf(fileName, st)) return false;
  fileDateTime = ModifiedOf(st);
  return true;
}

int FileAge(const String& fileName) {
  TDateTime t;
  if (!FileAge(fileName, t)) return -1;
  return DateTimeToFileDate(t);
}

TDateTime FileDateToDateTime(int fileDate) {
  const unsigned v = static_cast<unsigned>(fileDate);
  // The high word holds the year since 1980, month and day in 7, 4 and 5 bits; the low word holds
  // hours, minutes and halved seconds in 5, 6 and 5. A value of -1 decodes to month 15 and so
  // raises EConvertError.
  const unsigned date = v >> 16, time = v & 0xFFFF;
  TDateTime d, t;
  if (!TryEncodeDate(static_cast<Word>((date >> 9) + 1980), static_cast<Word>((date >> 5) & 15),
                     static_cast<Word>(date & 31), d) ||
      !TryEncodeTime(static_cast<Word>(time >> 11), static_cast<Word>((time >> 5) & 63),
                     static_cast<Word>((time & 31) * 2), 0, t))
    throw EConvertError(u"Invalid argument to date encode");
  return d + t;
}

int DateTimeToFileDate(TDateTime value) {
  Word y, mo, d, h, mi, s, ms;
  DecodeDate(value, y, mo, d);
  // Seven bits hold 0 to 127, hence the years 1980 to 2107.
  if (y < 1980 || y > 2107) return -1;
  DecodeTime(value, h, mi, s, ms);
  unsigned date = (static_cast<unsigned>(y - 1980) << 9) | (mo << 5) | d;
  // Halving drops odd seconds: 10:20:31 is stored as 10, 20, 15 and reads back as 10:20:30.
  unsigned time = (h << 11) | (mi << 5) | (s / 2);
  // From 2044 on the top bit is set and the result is negative, so test for -1 itself and not for
  // the sign.
  return static_cast<int>((date << 16) | time);
}

bool CreateDir(const String& dir) { return !dir.empty() && ::mkdir(Sys(dir).c_str(), 0777) == 0; }

bool ForceDirectories(const String& dir) {
  if (dir.empty()) throw EInOutError(u"Unable to create directory");
  String d = ExcludeTrailingPathDelimiter(ExpandFileName(dir));
  // The root has lost its only slash by now and is empty, which counts as existing and ends the
  // climb through the parents.
  if (d.empty() || DirectoryExists(d)) return true;
  String parent = ExtractFileDir(d);
  if (parent != d && !parent.empty() && !ForceDirectories(parent)) return false;
  return CreateDir(d) || DirectoryExists(d);  // another process may have made it meanwhile
}

bool RemoveDir(const String& dir) { return !dir.empty() && ::rmdir(Sys(dir).c_str()) == 0; }

bool DeleteFile(const String& fileName) {
  struct stat st;
  // lstat examines the name itself, so a link to a folder is removed as a link, while a real
  // folder is refused below.
  if (fileName.empty() || ::lstat(Sys(fileName).c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::unlink(Sys(fileName).c_str()) == 0;
}

bool RenameFile(const String& oldName, const String& newName) {
  if (oldName.empty() || newName.empty()) return false;
  const std::string from = Sys(oldName), to = Sys(newName);
  // The kernel checks and renames in one step, so a file that appears at the new name in the
  // meantime is not overwritten.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the no-replace flag: check first.
  struct stat st;
  // lstat makes a dangling link at the new name count as existing too.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

String GetCurrentDir() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE says the buffer is too small, so it is doubled and the call repeated; any other error
    // gives an empty String.
    if (errno != ERANGE) return String();
    buf.resize(buf.size() * 2);
  }
  return FileNameToString(buf.data());
}

bool SetCurrentDir(const String& dir) { return !dir.empty() && ::chdir(Sys(dir).c_str()) == 0; }

// --- Directory search -------------------------------------------------------

struct TFindState {
  DIR* dir = nullptr;
  String folder;  // with trailing '/', or empty for the current directory
  String mask;
  // Copies of a TSearchRec share this state: advancing one advances them all, and the stream
  // closes when the last handle is released.
  ~TFindState() {
    if (dir) ::closedir(dir);
  }
};

namespace {

// Reads entries until one passes the mask and the attribute filter.
int FindMatching(TSearchRec& f) {
  TFindState& s = *f.FindHandle;
  for (;;) {
    // readdir returns null both at the end and on an error and sets errno only for the error, so
    // it is cleared before each read.
    errno = 0;
    dirent* e = ::readdir(s.dir);
    if (!e) {
      // Copied before the reset, because closing the stream may change errno. With the handle
      // gone, a further FindNext answers ENOENT.
      int err = errno ? errno : ENOENT;
      f.FindHandle.reset();
      return err;
    }
    String name = FileNameToString(e->d_name);
    if (!MatchesSearchMask(name, s.mask)) continue;
    struct stat st;
    const std::string full = Sys((s.folder.empty() ? String(u"./") : s.folder) + name);
    // A dangling link fails stat but passes lstat and is listed with its own data; an entry
    // deleted since it was read fails both and is skipped.
    if (::stat(full.c_str(), &st) != 0 && ::lstat(full.c_str(), &st) != 0) continue;
    int attr = AttrOf(name, st);
    if (attr & f.ExcludeAttr) continue;
    f.Name = std::move(name);
    f.Attr = attr;
    f.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<Int64>(st.st_size);
    f.TimeStamp = ModifiedOf(st);
    f.Time = DateTimeToFileDate(f.TimeStamp);
    return 0;
  }
}

}  // namespace

int FindFirst(const String& path, int attr, TSearchRec& f) {
  f = TSearchRec();
  // Turns the wanted attributes into unwanted ones: with attr = faDirectory, folders pass while
  // hidden and system entries are dropped. Read-only and archive never exclude an entry.
  f.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  auto state = std::make_shared<TFindState>();
  state->folder = ExtractFilePath(path);
  state->mask = ExtractFileName(path);
  const std::string folder = Sys(state->folder.empty() ? String(u".") : state->folder);
  state->dir = ::opendir(folder.c_str());
  if (!state->dir) return errno ? errno : ENOENT;
  f.FindHandle = std::move(state);
  return FindMatching(f);
}

int FindNext(TSearchRec& f) {
  if (!f.FindHandle) return ENOENT;
  return FindMatching(f);
}

void FindClose(TSearchRec& f) { f.FindHandle.reset(); }

// --- Process and environment ------------------------------------------------

namespace {

std::mutex g_programMutex;
String g_programFolderOverride;

String ExePath() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  // readlink adds no terminating zero, so the length must come from its result.
  if (n <= 0) return String();
  return Utf8ToString(std::string_view(buf.data(), static_cast<size_t>(n)));
}

// Each argument ends with a zero byte and the program's name comes first, so ParamStr can index
// the list directly and ParamCount takes one off.
std::vector<String> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<String> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(Utf8ToString(arg));
  return args;
}

}  // namespace

String ProgramFolder() {
  {
    // The override is copied out under the lock, so another thread cannot replace it while it is
    // being read.
    std::lock_guard<std::mutex> lock(g_programMutex);
    if (!g_programFolderOverride.empty()) return g_programFolderOverride;
  }
  return ExtractFilePath(ExePath());
}

void SetProgramFolderForTests(const String& folder) {
  std::lock_guard<std::mutex> lock(g_programMutex);
  // The '/' is added here because ParamStr appends the program's file name directly.
  g_programFolderOverride = folder.empty() ? String() : IncludeTrailingPathDelimiter(folder);
}

String ParamStr(int index) {
  if (index == 0) return ProgramFolder() + ExtractFileName(ExePath());
  std::vector<String> args = CommandLine();
  return index > 0 && static_cast<size_t>(index) < args.size() ? args[index] : String();
}

int ParamCount() {
  size_t n = CommandLine().size();
  return n > 0 ? static_cast<int>(n) - 1 : 0;
}

String GetEnvironmentVariable(const String& name) {
  const char* v = std::getenv(Sys(name).c_str());
  return v ? Utf8ToString(v) : String();
}

bool SetEnvironmentVariable(const String& name, const String& value) {
  if (name.empty() || name.find(u'=') != String::npos) return false;
  return ::setenv(Sys(name).c_str(), Sys(value).c_str(), 1) == 0;
}

String GetHomePath() {
  String home = GetEnvironmentVariable(u"HOME");
  if (home.empty()) {
    passwd pw{};
    passwd* result = nullptr;
    // The strings that pw points to live in this buffer, so pw_dir must be converted before it
    // goes out of scope.
    std::vector<char> buf(16384);
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result)
      home = Utf8ToString(result->pw_dir);
  }
  return IncludeTrailingPathDelimiter(home.empty() ? String(u"/") : home);
}

String GetTempPath() {
  String tmp = GetEnvironmentVariable(u"TMPDIR");
  // A TMPDIR that is unset or names no existing folder gives way to /tmp.
  if (tmp.empty() || !DirectoryExists(tmp)) tmp = u"/tmp";
  return IncludeTrailingPathDelimiter(tmp);
}

String SysErrorMessage(int errorCode) {
  char buf[256] = {};
  // strerror_r comes in a GNU and an XSI form; take whichever this C library has.
  const char* text = nullptr;
  // The GNU form returns the text, which need not lie in buf; the XSI form fills buf and returns 0
  // on success.
  auto r = ::strerror_r(errorCode, buf, sizeof buf);
  if constexpr (std::is_same_v<decltype(r), char*>)
    text = r;
  else
    text = r == 0 ? buf : nullptr;
  if (!text || !*text) return u"Unknown error " + Utf8ToString(std::to_string(errorCode));
  return Utf8ToString(text);
}

}  // namespace rtl
