// Output names: base name, extension, folder join and the next free name.
#include "app/tables/OutputFileName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/Strings.h"
#include "tests/app/tables/TempDir.h"

namespace tables {
namespace {

using rtl::S;
using rtl::U8;

TEST(OutputFileName, ReplacesTheExtensionOfTheInputsName) {
  struct Case {
    const char* folder;
    const char* input;
    const char* ext;
    const char* expected;
  };
  const Case cases[] = {
      {"/out", "/v/clip.mkv", ".avi", "/out/clip.avi"},
      {"/out", "/v/a.b.mkv", ".avi", "/out/a.b.avi"},
      {"/out", "/v/clip", ".avi", "/out/clip.avi"},
      {"/out", "/v.d/clip", ".mp4", "/out/clip.mp4"},          // a dot in a folder is not an extension
      {"/out", "/v/my clip 视频.final.ts", ".3gp", "/out/my clip 视频.final.3gp"},
      {"/out", "/v/c:d\\e.mov", ".mp3", "/out/c:d\\e.mp3"},    // ':' and '\' are name characters
      {"/", "/v/clip.mkv", ".avi", "//clip.avi"},              // folder text used as it stands
      {"/out", "clip.mkv", ".rm", "/out/clip.rm"},
      {"/out", "", ".avi", "/out/.avi"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(BuildOutputFileName(S(c.folder), S(c.input), S(c.ext))), c.expected) << c.input;
}

TEST(OutputFileName, TakesTheNextFreeNameUnlessOverwriting) {
  test::TempDir dir;
  const rtl::String folder = S(dir.Utf8());
  auto unique = [&](const std::string& name, bool overwrite) {
    return U8(MakeUniqueOutputFileName(S(dir.Utf8() + "/" + name), folder, overwrite,
                                       OutputNameTaken));
  };

  EXPECT_EQ(unique("clip.avi", false), dir.Utf8() + "/clip.avi");
  dir.Touch("clip.avi");
  dir.Touch("clip_1.avi");
  EXPECT_EQ(unique("clip.avi", false), dir.Utf8() + "/clip_2.avi");
  EXPECT_EQ(unique("clip.avi", true), dir.Utf8() + "/clip.avi");

  // Names with CJK, blanks and several dots: the number goes before the last dot.
  dir.Touch("我的 视频.v2.mp4");
  EXPECT_EQ(unique("我的 视频.v2.mp4", false), dir.Utf8() + "/我的 视频.v2_1.mp4");

  // Ten taken names: the counter carries on in decimal without padding.
  dir.Touch("n.mp3");
  for (int i = 1; i <= 10; ++i) dir.Touch("n_" + std::to_string(i) + ".mp3");
  EXPECT_EQ(unique("n.mp3", false), dir.Utf8() + "/n_11.mp3");

  // A folder or a dangling link takes a name as much as a file does.
  std::filesystem::create_directory(dir.Path() / "d.avi");
  std::filesystem::create_symlink(dir.Path() / "missing", dir.Path() / "l.avi");
  EXPECT_EQ(unique("d.avi", false), dir.Utf8() + "/d_1.avi");
  EXPECT_EQ(unique("l.avi", false), dir.Utf8() + "/l_1.avi");
}

TEST(OutputFileName, UniqueNameUsesTheFolderTextAndANameWithoutDot) {
  int asked = 0;
  auto takenOnce = [&](const rtl::String& name) {
    ++asked;
    return U8(name) == "/o/plain";
  };
  EXPECT_EQ(U8(MakeUniqueOutputFileName(S("/x/plain"), S("/o"), false, takenOnce)), "/o/plain_1");
  EXPECT_EQ(asked, 2);
  asked = 0;
  EXPECT_EQ(U8(MakeUniqueOutputFileName(S("/x/plain"), S("/o"), true, takenOnce)), "/o/plain");
  EXPECT_EQ(asked, 0) << "overwriting needs no existence test";
}

// Names from old disks and shares are not UTF-8: a name is taken by the
// file of exactly its bytes, in a folder named the same way, and two names
// that differ only in such bytes are two names.
// A name may be 255 bytes: one that fits stays whole, a longer one (the
// extension grew, a number was added) loses the end of its base, never part
// of a character.
TEST(OutputFileName, ANameLongerThanAFileNameMayBeIsCutOnACharacter) {
  const std::string x252(252, 'x'), x251(251, 'x');
  const struct {
    std::string input, ext, expected;
  } cases[] = {
      {x251 + ".ts", ".avi", x251 + ".avi"},                                    // 255: whole
      {x252 + ".ts", ".avi", x251 + ".avi"},                                    // 256: one byte less
      {std::string(249, 'x') + "视.ts", ".avi", std::string(249, 'x') + ".avi"},  // no half character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(U8(BuildOutputFileName(S("/o"), S("/v/" + c.input), S(c.ext))), "/o/" + c.expected);
    EXPECT_EQ(U8(MakeUniqueOutputFileName(S("/o/" + c.input), S("/o"), true, nullptr)),
              "/o/" + (c.input.size() <= 255 ? c.input : c.expected));
  }
  // The number of a name taken makes room for itself.
  auto taken = [&](const rtl::String& AName) { return U8(AName) == "/o/" + x251 + ".avi"; };
  EXPECT_EQ(U8(MakeUniqueOutputFileName(S("/o/" + x251 + ".avi"), S("/o"), false, taken)),
            "/o/" + std::string(249, 'x') + "_1.avi");
}

TEST(OutputFileName, NamesThatAreNotUtf8KeepTheirBytes) {
  test::TempDir dir;
  const std::string folder = dir.Utf8() + "/\xca\xd3";
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/a\xff.avi").put('x');
  auto name = [&](const std::string& ABytes) { return rtl::FileNameToString(folder + "/" + ABytes); };
  EXPECT_TRUE(OutputNameTaken(name("a\xff.avi")));
  EXPECT_FALSE(OutputNameTaken(name("a\xfe.avi")));
  EXPECT_FALSE(OutputNameTaken(name("a\xef\xbf\xbd.avi")));
  EXPECT_EQ(rtl::StringToFileName(MakeUniqueOutputFileName(name("a\xff.avi"), rtl::FileNameToString(folder), false,
                                                            OutputNameTaken)),
            folder + "/a\xff_1.avi");
  EXPECT_EQ(rtl::StringToFileName(MakeUniqueOutputFileName(name("a\xfe.avi"), rtl::FileNameToString(folder), false,
                                                            OutputNameTaken)),
            folder + "/a\xfe.avi");
}

// One file whatever name leads to it: the same name, a symbolic or a hard
// link, another spelling; names of files that do not exist only when equal.
TEST(OutputFileName, SameFileOnDiskFollowsLinksAndSpellings) {
  test::TempDir dir;
  dir.Touch("clip.avi");
  dir.Touch("other.avi");
  std::filesystem::create_directory(dir.Path() / "sub");
  std::filesystem::create_symlink("clip.avi", dir.Path() / "soft.avi");
  std::filesystem::create_hard_link(dir.Path() / "clip.avi", dir.Path() / "hard.avi");
  const std::string d = dir.Utf8();
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {d + "/clip.avi", d + "/clip.avi", true},        {d + "/soft.avi", d + "/clip.avi", true},
      {d + "/hard.avi", d + "/clip.avi", true},        {d + "/sub/../clip.avi", d + "/clip.avi", true},
      {d + "/other.avi", d + "/clip.avi", false},      {d + "/gone.avi", d + "/clip.avi", false},
      {d + "/gone.avi", d + "/gone.avi", true},        {d + "/gone.avi", d + "/sub/../gone.avi", true},
      // Spellings a disk that folds case or normalises takes for one: one
      // file on every disk, whatever the inodes say.
      {d + "/CLIP.AVI", d + "/clip.avi", true},        {d + "/Gone.avi", d + "/gone.AVI", true},
      {d + "/caf\u00e9.avi", d + "/cafe\u0301.avi", true}, {d + "/CLIP.avi", d + "/other.avi", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFileOnDisk(S(c.a), S(c.b)), c.same) << c.a << " " << c.b;
}

// A name is taken where the folder lists it, or a name that folds alike
// (the folder's own listing tells it, on every disk); other names are free.
TEST(OutputFileName, ANameThatFoldsToAListedOneIsTaken) {
  test::TempDir dir;
  dir.Touch("Clip.avi");
  dir.Touch("cafe\u0301.mp4");
  const std::string d = dir.Utf8();
  EXPECT_TRUE(OutputNameTaken(S(d + "/Clip.avi")));
  EXPECT_TRUE(OutputNameTaken(S(d + "/clip.avi")));
  EXPECT_TRUE(OutputNameTaken(S(d + "/CLIP.AVI")));
  EXPECT_TRUE(OutputNameTaken(S(d + "/CAF\u00c9.mp4")));
  EXPECT_FALSE(OutputNameTaken(S(d + "/clip_1.avi")));
  EXPECT_FALSE(OutputNameTaken(S(d + "/cafe.mp4")));
}

// What the other rows hold against a new name: the names they write (one
// name where they fold alike, whatever folder a path gives) and the files
// they read (by name, spelling or link, as SameFileOnDisk); a bare name is
// taken in the output folder.
TEST(OutputFileName, QueuedNamesHoldTheRowsNamesAndTheFilesTheyRead) {
  test::TempDir dir;
  dir.Touch("source.avi");
  dir.Touch("other.avi");
  std::filesystem::create_hard_link(dir.Path() / "source.avi", dir.Path() / "hard.avi");
  const std::string d = dir.Utf8();
  TQueuedNames rows;
  rows.AddName(S("Clip.avi"));
  rows.AddName(S("caf\u00e9.mp4"));
  rows.AddSource(FileIdentityOf(S(d + "/source.avi")));
  // A row whose disk did not answer when it was added: known by name only.
  rows.AddSource(FileIdentityOf(S(d + "/gone.avi"), false));
  const struct {
    std::string name;
    bool taken;
  } cases[] = {
      {"Clip.avi", true},         {"CLIP.AVI", true},          {"/elsewhere/clip.avi", true},
      {"cafe\u0301.mp4", true},   {"clip.mp4", false},         {"Clip_1.avi", false},
      {"source.avi", true},       {"SOURCE.avi", true},        {"hard.avi", true},
      {d + "/source.avi", true},  {"gone.avi", true},          {"other.avi", false},
      {"free.avi", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rows.Taken(S(c.name), S(d)), c.taken) << c.name;
  EXPECT_TRUE(rows.Writes(S("clip.AVI")));
  EXPECT_FALSE(rows.Writes(S("source.avi"))) << "a file read is no name written";
  EXPECT_FALSE(TQueuedNames().Taken(S("Clip.avi"), S(d)));
}

}  // namespace
}  // namespace tables
