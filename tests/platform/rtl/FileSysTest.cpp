/*
 * Exercises file names, masks, folder searches, name folding and the process environment. The
 * path, mask and folding tests work on strings alone, while the fixture tests act on real files in
 * a fresh temporary folder that is removed afterwards. Directory searches go through one helper
 * that runs a whole FindFirst, FindNext, FindClose cycle and returns a set, so the order in which
 * the disk lists names does not matter. Tests that change the current directory, the program
 * folder or environment variables undo it themselves.
 */
#include "platform/rtl/FileSys.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <wctype.h>

#include <clocale>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <set>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

using namespace rtl;

TEST(FilePaths, PartsOfNames) {
  // The path keeps its closing slash and the dir drops it, except at the root, where both are "/".
  // Only a dot after the last slash starts an extension, so /dir.d/noext has none, while .bashrc
  // is extension from its first character.
  struct Case { String name, path, dir, file, ext; };
  const Case cases[] = {
      {u"/home/\u7528\u6237/\u89c6\u9891 \u6587\u4ef6/clip.final.mp4", u"/home/\u7528\u6237/\u89c6\u9891 \u6587\u4ef6/",
       u"/home/\u7528\u6237/\u89c6\u9891 \u6587\u4ef6", u"clip.final.mp4", u".mp4"},
      {u"/a/b/", u"/a/b/", u"/a/b", u"", u""},
      {u"/file", u"/", u"/", u"file", u""},
      {u"noext", u"", u"", u"noext", u""},
      {u"/dir.d/noext", u"/dir.d/", u"/dir.d", u"noext", u""},
      {u"/x/.bashrc", u"/x/", u"/x", u".bashrc", u".bashrc"},
      {u"name.", u"", u"", u"name.", u"."},
      {u"", u"", u"", u"", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.name));
    EXPECT_EQ(ExtractFilePath(c.name), c.path);
    EXPECT_EQ(ExtractFileDir(c.name), c.dir);
    EXPECT_EQ(ExtractFileName(c.name), c.file);
    EXPECT_EQ(ExtractFileExt(c.name), c.ext);
  }
  // The dot in the folder a.b does not count, so the extension is appended here. In x.tar.gz only
  // the part from the last dot is replaced.
  EXPECT_EQ(ChangeFileExt(u"/a.b/c", u".txt"), u"/a.b/c.txt");
  EXPECT_EQ(ChangeFileExt(u"x.tar.gz", u".zip"), u"x.tar.zip");
  EXPECT_EQ(ChangeFileExt(u"\u624b\u673a.avi", u""), u"\u624b\u673a");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a"), u"/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(u"/a/"), u"/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a/"), u"/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter(u"/a"), u"/a");
  // The path is resolved as text, so none of these folders need exist. Going up from the root
  // stays at the root, and a closing slash is kept.
  EXPECT_EQ(ExpandFileName(u"/a//b/../c/./d"), u"/a/c/d");
  EXPECT_EQ(ExpandFileName(u"/../.."), u"/");
  EXPECT_EQ(ExpandFileName(u"/a/b/"), u"/a/b/");
}

TEST(FileMasks, GlobsWithoutCase) {
  // The two matchers differ in two ways. MatchesMask reads brackets as a set of characters, so
  // [x].txt matches x.txt and not its own spelling, and it wants a real dot for "*.*".
  // MatchesSearchMask takes brackets literally and lets a closing ".*" match a name without a dot,
  // as in readme with read*.*.
  struct Case { String name, mask; bool matches, searchMatches; };
  const Case cases[] = {
      {u"Clip.MP4", u"*.mp4", true, true},
      {u"clip", u"*.*", false, true},  // file searches treat "*.*" as every name
      {u"readme", u"read*.*", false, true},
      {u"a.b", u"*.*", true, true},
      {u"abc", u"a?c", true, true},
      {u"ac", u"a?c", false, false},
      {u"b.txt", u"[a-c]*.txt", true, false},
      {u"d.txt", u"[!a-c]*", true, false},
      {u"a.txt", u"[!a-c]*", false, false},
      {u"[x].txt", u"[x].txt", false, true},
      {u"\u00c4B.txt", u"\u00e4b.*", true, true},
      {u"x.jpeg", u"*.jp*g", true, true},
      {u"\u89c6\u9891 1.MKV", u"\u89c6\u9891*.mkv", true, true},
      {u"", u"*", true, true},
      {u"a.mp4.part", u"*.mp4", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << U8(c.name) << " ~ " << U8(c.mask);
    EXPECT_EQ(MatchesSearchMask(c.name, c.mask), c.searchMatches) << U8(c.name) << " ~ " << U8(c.mask);
  }
}

namespace {

class FileSysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tvl-filesys-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // dir_ ends in a slash, so tests append names to it directly.
    dir_ = Utf8ToString(tmpl) + u"/";
  }
  void TearDown() override {
    // The -f also removes the read-only file of one test without asking, since deleting depends on
    // the folder's permissions and not on the file's.
    std::string cmd = "rm -rf '" + U8(dir_) + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void Write(const String& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the caller looks at it.
    std::ofstream(U8(dir_ + name), std::ios::binary) << bytes;
  }
  String dir_;
};

struct Found {
  String name;
  int attr;
  Int64 size;
  // Sets of Found are ordered by name alone, so two entries of the same name would count as one.
  bool operator<(const Found& o) const { return name < o.name; }
};

std::set<String> Names(const std::set<Found>& found) {
  std::set<String> r;
  for (const auto& f : found) r.insert(f.name);
  return r;
}

// Any non-zero code ends the loop, so a failed search and a finished one both come back as what
// was gathered so far. Tests that care about the code call FindFirst themselves.
std::set<Found> Search(const String& path, int attr) {
  std::set<Found> r;
  TSearchRec sr;
  for (int rc = FindFirst(path, attr, sr); rc == 0; rc = FindNext(sr))
    r.insert({sr.Name, sr.Attr, sr.Size});
  FindClose(sr);
  return r;
}

}  // namespace

TEST_F(FileSysTest, FilesAndFolders) {
  const String video = dir_ + u"\u89c6\u9891 \u6587\u4ef6.mp4";
  Write(u"\u89c6\u9891 \u6587\u4ef6.mp4", "12345");
  Write(u"empty", "");
  EXPECT_TRUE(FileExists(video));
  EXPECT_FALSE(FileExists(dir_));
  EXPECT_TRUE(DirectoryExists(dir_));
  EXPECT_FALSE(DirectoryExists(video));
  EXPECT_FALSE(FileExists(dir_ + u"missing"));
  EXPECT_EQ(FileSize(video), 5);
  EXPECT_EQ(FileSize(dir_ + u"empty"), 0);
  EXPECT_EQ(FileSize(dir_ + u"missing"), -1);
  EXPECT_EQ(FileSize(dir_), -1);
  // 5 GiB does not fit in 32 bits: a size cut to its low half would come out as 1 GiB. Both
  // FileSize and the search record must carry the full value.
  const Int64 huge = 5ll << 30;  // sparse, so it costs no disk space
  Write(u"huge", "");
  ASSERT_EQ(truncate(U8(dir_ + u"huge").c_str(), huge), 0);
  EXPECT_EQ(FileSize(dir_ + u"huge"), huge);
  TSearchRec sr;
  ASSERT_EQ(FindFirst(dir_ + u"huge", faAnyFile, sr), 0);
  EXPECT_EQ(sr.Size, huge);
  FindClose(sr);

  // Three levels are missing here, and one call has to create them all.
  const String deep = dir_ + u"\u8f93\u51fa/a b/c/";
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(ForceDirectories(deep));  // already there
  EXPECT_THROW(ForceDirectories(u""), EInOutError);
  EXPECT_FALSE(ForceDirectories(video + u"/sub"));  // a file is in the way
  // Unlike ForceDirectories, CreateDir reports failure when the folder is already there.
  EXPECT_FALSE(CreateDir(deep));
  EXPECT_FALSE(RemoveDir(dir_ + u"\u8f93\u51fa"));  // not empty
  EXPECT_TRUE(RemoveDir(deep));
  EXPECT_FALSE(DeleteFile(dir_ + u"\u8f93\u51fa"));  // folders are not files

  // Renaming never replaces an existing file.
  EXPECT_FALSE(RenameFile(dir_ + u"empty", video));
  // The size tells the two files apart: 0 here would mean that the empty file had taken the
  // video's place.
  EXPECT_EQ(FileSize(video), 5);
  EXPECT_TRUE(RenameFile(video, dir_ + u"moved.mp4"));
  EXPECT_FALSE(FileExists(video));
  EXPECT_TRUE(DeleteFile(dir_ + u"moved.mp4"));
  EXPECT_FALSE(DeleteFile(dir_ + u"moved.mp4"));

  // Modification time, also through the DOS form with its 2-second steps.
  const TDateTime when = EncodeDateTime(2020, 5, 17, 10, 20, 31, 0);
  timeval tv[2] = {{LocalDateTimeToUnix(when), 0}, {LocalDateTimeToUnix(when), 0}};
  ASSERT_EQ(utimes(U8(dir_ + u"empty").c_str(), tv), 0);
  TDateTime age = 0;
  ASSERT_TRUE(FileAge(dir_ + u"empty", age));
  EXPECT_DOUBLE_EQ(age, when);
  // The DOS form stores half the seconds: 31 becomes 15 and reads back as 30. The other overload,
  // checked just above, keeps the odd second.
  EXPECT_DOUBLE_EQ(FileDateToDateTime(FileAge(dir_ + u"empty")),
                   EncodeDateTime(2020, 5, 17, 10, 20, 30, 0));
  // A missing file gives -1 from the overload that returns the packed date, and false from the one
  // that fills a variable.
  EXPECT_EQ(FileAge(dir_ + u"missing"), -1);
  EXPECT_FALSE(FileAge(dir_ + u"missing", age));
  // DOS dates start at 1980-01-01, so the day before cannot be stored.
  EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31)), -1);
}

TEST_F(FileSysTest, FindFirstFiltersByMaskAndAttributes) {
  Write(u"Clip.MP4", "abc");
  Write(u"b.mp4", "");
  Write(u"\u89c6\u9891 1.mp4", "x");
  Write(u"noext", "");
  Write(u".hidden.mp4", "");
  Write(u"ro.txt", "");
  // Takes away write permission, which the search has to report as faReadOnly.
  chmod(U8(dir_ + u"ro.txt").c_str(), 0444);
  ASSERT_TRUE(CreateDir(dir_ + u"sub"));
  ASSERT_TRUE(CreateDir(dir_ + u".cache"));

  using S = std::set<String>;
  // What a search finds with no attributes asked for: plain files, without folders or names that
  // start with a dot.
  const S files = {u"Clip.MP4", u"b.mp4", u"\u89c6\u9891 1.mp4", u"noext", u"ro.txt"};
  // s is taken by value, so the shared files set stays unchanged from case to case.
  auto with = [](S s, std::initializer_list<String> more) {
    s.insert(more);
    return s;
  };
  struct Case { String mask; int attr; S names; };
  // Attributes widen a search and do not narrow it: faDirectory adds folders to the files, and
  // faHidden adds dot names. The folder .cache needs both. The entries "." and ".." come with
  // faDirectory alone and do not count as hidden.
  const Case cases[] = {
      {u"*.mp4", 0, {u"Clip.MP4", u"b.mp4", u"\u89c6\u9891 1.mp4"}},
      {u"*.MP4", faAnyFile, {u"Clip.MP4", u"b.mp4", u"\u89c6\u9891 1.mp4", u".hidden.mp4"}},
      {u"*.*", 0, files},
      {u"*", faReadOnly, files},  // read-only files come whatever the search asks
      {u"*", faDirectory, with(files, {u".", u"..", u"sub"})},
      {u"*", faDirectory | faHidden, with(files, {u".", u"..", u"sub", u".cache", u".hidden.mp4"})},
      {u"?.mp4", 0, {u"b.mp4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(Search(dir_ + c.mask, c.attr)), c.names) << U8(c.mask);

  // The branches below check only entries that turn up, so a lost one would pass unnoticed; the
  // count at the end catches that. It is six files, two folders, "." and "..".
  const auto all = Search(dir_ + u"*", faAnyFile);
  for (const auto& f : all) {
    if (f.name == u"Clip.MP4") {
      EXPECT_EQ(f.attr, faArchive);
      EXPECT_EQ(f.size, 3);
    } else if (f.name == u"ro.txt") {
      EXPECT_EQ(f.attr, faArchive | faReadOnly);
    } else if (f.name == u"sub") {
      EXPECT_EQ(f.attr, faDirectory);
    } else if (f.name == u".cache") {
      EXPECT_EQ(f.attr, faDirectory | faHidden);
    }
  }
  EXPECT_EQ(all.size(), 10u);

  TSearchRec sr;
  EXPECT_EQ(FindFirst(dir_ + u"nomatch*", faAnyFile, sr), ENOENT);
  // After a search without a match the same record must go on reporting the end.
  EXPECT_EQ(FindNext(sr), ENOENT);
  EXPECT_NE(FindFirst(dir_ + u"missing/*", faAnyFile, sr), 0);

  // A bare mask searches the current directory.
  const String saved = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir_ + u"sub"));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(GetCurrentDir()), dir_ + u"sub");
  EXPECT_EQ(ExpandFileName(u"../x/./y"), dir_ + u"x/y");
  // Write builds an absolute path from dir_, so the changed current directory does not affect
  // where the file goes.
  Write(u"sub/inner.mp4", "");
  EXPECT_EQ(Names(Search(u"*.mp4", 0)), S{u"inner.mp4"});
  EXPECT_TRUE(SetCurrentDir(saved));
  EXPECT_FALSE(SetCurrentDir(dir_ + u"missing"));
}

// Names that a disk folding case or normalising Unicode takes for one are
// one name here, on every disk and without asking it; names that no disk
// takes for one stay apart.
TEST(NameFold, NamesOneDiskTakesForOneAreOneName) {
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool one;
  } cases[] = {
      {u"MVI_0002.AVI", u"mvi_0002.avi", true},
      {u"Clip.avi", u"clip.avi", true},
      {u"Clip.avi", u"Clip.avi", true},
      // Precomposed and decomposed accents, marks in either order.
      {u"caf\u00e9.avi", u"cafe\u0301.avi", true},
      {u"CAF\u00c9.avi", u"cafe\u0301.avi", true},
      {u"a\u0323\u0302.mp4", u"a\u0302\u0323.mp4", true},
      {u"\u1ea0\u0302.mp4", u"a\u0323\u0302.mp4", true},
      // Full folding, Greek and Cyrillic, Hangul syllables and their jamo.
      {u"Stra\u00dfe.mkv", u"STRASSE.mkv", true},
      {u"\u03a3\u039f\u03a6\u0399\u0391.avi", u"\u03c3\u03bf\u03c6\u03b9\u03b1.avi", true},
      {u"\u0412\u0418\u0414\u0415\u041e.avi", u"\u0432\u0438\u0434\u0435\u043e.avi", true},
      {u"\ud55c.avi", u"\u1112\u1161\u11ab.avi", true},
      // Other names stay apart: digits, another letter, a mark on another
      // letter, Chinese names, bytes that are no UTF-8.
      {u"clip_1.avi", u"clip_2.avi", false},
      {u"Clip.avi", u"Clap.avi", false},
      {u"caf\u00e9.avi", u"cafe.avi", false},
      {u"\u89c6\u9891.avi", u"\u89c6\u7247.avi", false},
      {u"\u89c6\u9891.avi", u"\u89c6\u9891.avi", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.a) + " / " + U8(c.b));
    // The answer must not depend on the order of the names, and it must agree with comparing the
    // folded forms.
    EXPECT_EQ(c.one, NamesFoldAlike(c.a, c.b));
    EXPECT_EQ(c.one, NamesFoldAlike(c.b, c.a));
    EXPECT_EQ(c.one, FoldedFileName(c.a) == FoldedFileName(c.b));
  }
  // Bytes that are not UTF-8 must stay distinct after conversion. If both became the same
  // replacement character, two different files would pass for one. The letters around such a byte
  // still fold.
  EXPECT_FALSE(NamesFoldAlike(FileNameToString("a\xff.avi"), FileNameToString("a\xfe.avi")));
  EXPECT_TRUE(NamesFoldAlike(FileNameToString("A\xff.avi"), FileNameToString("a\xff.AVI")));
  // Paths: the folders too, in their absolute forms.
  EXPECT_TRUE(PathsFoldAlike(u"/media/Card/DCIM/MVI_0002.AVI", u"/media/card/dcim/mvi_0002.avi"));
  // Dots, x/.. and the doubled slash are resolved first; only then are the two paths compared
  // without case.
  EXPECT_TRUE(PathsFoldAlike(u"/media/card/./x/../MVI_0002.AVI", u"/media/card//mvi_0002.avi"));
  EXPECT_FALSE(PathsFoldAlike(u"/media/card/a/MVI_0002.AVI", u"/media/card/b/MVI_0002.AVI"));
  EXPECT_FALSE(PathsFoldAlike(u"", u"/x"));
}

// Over every code point of the basic plane, against the C library's own
// case mappings as the oracle: each letter and its other case, where the two
// map to each other, are one name; a folded name folds to itself; and no
// two different ASCII letters or digits become one.
TEST(NameFold, EveryCasePairOfThePlaneIsOneName) {
  // The locale is opened by name and passed to each call, so the mappings do not depend on what
  // setlocale has chosen for the process.
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(utf8, static_cast<locale_t>(0));
  int pairs = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // Below 0x10000 a code point outside the surrogate range is a single UTF-16 unit, so the cast
    // loses nothing.
    const String one(1, char16_t(c));
    const String folded = FoldedFileName(one);
    ASSERT_EQ(FoldedFileName(folded), folded) << std::hex << unsigned(c);
    const wint_t lower = towlower_l(wint_t(c), utf8);
    // Keeps only pairs that map both ways. The Kelvin sign U+212A, for one, lowers to k, but k
    // rises to the plain K, so it is passed over. Letters that are already lower case drop out at
    // the first test.
    if (lower == wint_t(c) || lower >= 0x10000 || towupper_l(lower, utf8) != wint_t(c)) continue;
    ++pairs;
    EXPECT_TRUE(NamesFoldAlike(one, String(1, char16_t(lower)))) << std::hex << unsigned(c);
  }
  // Guards the oracle itself: with a locale that knows only ASCII the loop would find 26 pairs and
  // pass while testing almost nothing.
  EXPECT_GT(pairs, 1000);
  freelocale(utf8);
  // Holds lower case only, since A and a are meant to fold together.
  const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789_-. ";
  for (char a : ascii)
    for (char b : ascii)
      if (a != b) EXPECT_FALSE(NamesFoldAlike(String(1, char16_t(a)), String(1, char16_t(b)))) << a << b;
}

TEST(ProcessEnvironment, ProgramFolderParamsAndVariables) {
  const String exe = ParamStr(0);
  EXPECT_TRUE(FileExists(exe)) << U8(exe);
  EXPECT_EQ(ProgramFolder(), ExtractFilePath(exe));
  // The override is given without a closing slash and must gain one. It changes only the folder
  // part of ParamStr(0); the program's own file name stays.
  SetProgramFolderForTests(u"/opt/\u8f6c\u6362\u5668");
  EXPECT_EQ(ProgramFolder(), u"/opt/\u8f6c\u6362\u5668/");
  EXPECT_EQ(ParamStr(0), u"/opt/\u8f6c\u6362\u5668/" + ExtractFileName(exe));
  // An empty folder lifts the override, so tests that run later in this process see the real one.
  SetProgramFolderForTests(u"");
  EXPECT_EQ(ParamStr(0), exe);
  // An index past the last argument gives an empty string instead of failing.
  EXPECT_EQ(ParamStr(ParamCount() + 1), u"");

  EXPECT_TRUE(SetEnvironmentVariable(u"TVL_RTL_TEST_VAR", u"\u503c"));
  EXPECT_EQ(GetEnvironmentVariable(u"TVL_RTL_TEST_VAR"), u"\u503c");
  // An equals sign ends the name in an environment entry, so it cannot be part of one.
  EXPECT_FALSE(SetEnvironmentVariable(u"A=B", u"x"));
  unsetenv("TVL_RTL_TEST_VAR");
  // A variable that is not set reads as an empty string, so callers cannot tell it from one set to
  // nothing.
  EXPECT_EQ(GetEnvironmentVariable(u"TVL_RTL_TEST_VAR"), u"");

  EXPECT_EQ(GetHomePath().back(), u'/');
  const char* oldTmp = std::getenv("TMPDIR");
  // Copied before setenv for the same reason as in any save and restore: the old pointer may not
  // outlive the change.
  std::string saved = oldTmp ? oldTmp : "";
  // The root already ends in a slash and must not become "//". A folder that does not exist is
  // passed over for /tmp/.
  setenv("TMPDIR", "/", 1);
  EXPECT_EQ(GetTempPath(), u"/");
  setenv("TMPDIR", "/no/such/dir", 1);
  EXPECT_EQ(GetTempPath(), u"/tmp/");
  if (oldTmp)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");

  EXPECT_EQ(SysErrorMessage(ENOENT), u"No such file or directory");
}
