// The trash of the freedesktop.org specification: the home trash's layout
// and .trashinfo text, names kept unique, links trashed as links, several
// items all or none, the paths that are refused, folders swapped after their
// check, and the trash of another volume.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/shell/Trash.h"
#include "tests/platform/shell/ShellFixture.h"

namespace {

std::string Read(const std::string& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

class TrashTest : public ::testing::Test {
 protected:
  TTempTree tree;
  TEnvSetting home{"HOME", tree.Root()};
  TEnvSetting data{"XDG_DATA_HOME", tree.Root() + "/data"};
  std::string Trash(const std::string& rel) const { return tree.Path("data/Trash/" + rel); }
};

TEST(TrashPath, EscapingTable) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"/home/a/clip.mp4", "/home/a/clip.mp4"},
               {"/home/a/my clip.mp4", "/home/a/my%20clip.mp4"},
               {"/x/100%.avi", "/x/100%25.avi"},
               {"/x/视频", "/x/%E8%A7%86%E9%A2%91"},
               {"/x/a#b?c", "/x/a%23b%3Fc"}};
  for (const auto& c : cases) EXPECT_EQ(shell::EscapeTrashPath(c.in), c.out) << c.in;
}

TEST_F(TrashTest, HomeTrashLayoutInfoAndUniqueNames) {
  tree.Dir("d/folder/inner");
  tree.File("d/clip.mp4", "one");
  tree.File("d/folder/inner/x.txt");
  EXPECT_EQ(shell::HomeTrashDirectory(), tree.Path("data/Trash"));
  EXPECT_EQ(shell::TrashDirectoryFor(tree.Path("d/clip.mp4")), tree.Path("data/Trash"));
  shell::TTrashedItem item;
  ASSERT_EQ(shell::MoveToTrash(tree.Path("d/clip.mp4"), &item), 0);
  EXPECT_EQ(item.Trashed, Trash("files/clip.mp4"));
  EXPECT_EQ(item.Info, Trash("info/clip.mp4.trashinfo"));
  EXPECT_EQ(Read(Trash("files/clip.mp4")), "one");
  const std::string info = Read(item.Info);
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + tree.Path("d/clip.mp4") + "\nDeletionDate=", 0), 0u) << info;
  struct stat st;
  ASSERT_EQ(::stat(Trash("files").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the trash is the user's alone";

  tree.File("d/clip.mp4", "two");
  ASSERT_EQ(shell::MoveToTrash(tree.Path("d/clip.mp4"), &item), 0);
  EXPECT_EQ(item.Trashed, Trash("files/clip.2.mp4"));
  EXPECT_EQ(Read(Trash("files/clip.2.mp4")), "two");
  EXPECT_EQ(Read(Trash("files/clip.mp4")), "one");

  ASSERT_EQ(shell::MoveToTrash(tree.Path("d/folder/"), &item), 0) << "a trailing slash names the folder";
  EXPECT_TRUE(Exists(Trash("files/folder/inner/x.txt")));
  EXPECT_TRUE(Exists(Trash("info/folder.trashinfo")));

  // A link goes as the link; its target stays.
  tree.File("d/target.avi");
  ASSERT_EQ(::symlink(tree.Path("d/target.avi").c_str(), tree.Path("d/link.avi").c_str()), 0);
  ASSERT_EQ(shell::MoveToTrash(tree.Path("d/link.avi")), 0);
  ASSERT_EQ(::lstat(Trash("files/link.avi").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(Exists(tree.Path("d/target.avi")));

  // Restoring puts it back and removes its info.
  ASSERT_EQ(shell::MoveToTrash(tree.Path("d/target.avi"), &item), 0);
  ASSERT_EQ(shell::RestoreFromTrash(item), 0);
  EXPECT_TRUE(Exists(tree.Path("d/target.avi")));
  EXPECT_FALSE(Exists(item.Info));
}

TEST_F(TrashTest, SeveralItemsAllOrNoneAndRefusedPaths) {
  tree.Dir("s");
  tree.File("s/a.mp4");
  tree.File("s/b.mp4");
  std::string failed;
  EXPECT_EQ(shell::MoveAllToTrash({tree.Path("s/a.mp4"), tree.Path("s/missing.mp4"), tree.Path("s/b.mp4")}, &failed),
            ENOENT);
  EXPECT_EQ(failed, tree.Path("s/missing.mp4"));
  EXPECT_TRUE(Exists(tree.Path("s/a.mp4"))) << "the first one came back";
  EXPECT_TRUE(Exists(tree.Path("s/b.mp4")));
  EXPECT_FALSE(Exists(Trash("files/a.mp4")));
  EXPECT_FALSE(Exists(Trash("info/a.mp4.trashinfo")));
  EXPECT_EQ(shell::MoveAllToTrash({tree.Path("s/a.mp4"), tree.Path("s/b.mp4")}), 0);
  EXPECT_TRUE(Exists(Trash("files/b.mp4")));

  EXPECT_EQ(shell::MoveToTrash("/"), EINVAL);
  EXPECT_EQ(shell::MoveToTrash(tree.Path("data")), EINVAL) << "a folder holding the trash";
  EXPECT_EQ(shell::MoveToTrash(tree.Path("data/Trash")), EINVAL);
  EXPECT_EQ(shell::MoveToTrash(""), EINVAL);
  if (::geteuid() != 0) {
    tree.Dir("ro");
    tree.File("ro/f.mp4");
    ::chmod(tree.Path("ro").c_str(), 0555);
    EXPECT_EQ(shell::MoveToTrash(tree.Path("ro/f.mp4")), EACCES);
    EXPECT_TRUE(Exists(tree.Path("ro/f.mp4")));
    EXPECT_FALSE(Exists(Trash("info/f.mp4.trashinfo"))) << "no info left behind";
    ::chmod(tree.Path("ro").c_str(), 0755);
  }
}

// The checks on a volume's trash folders, with a made-up top directory. The
// user is either this process's or another uid (whose folders, made here,
// belong to someone else), so the cases run alike as root and not.
TEST_F(TrashTest, VolumeTrashFoldersAreUsedOnlyWhenTheyPassTheChecks) {
  const uid_t me = ::getuid(), other = me + 4242;
  struct Case {
    const char* name;
    bool asOther;  // asked for uid other
    std::function<void(const std::string& top, const std::string& uid)> make;
    const char* expected;  // under top; "" refused
  };
  auto dir = [](const std::string& p, mode_t mode) {
    ::mkdir(p.c_str(), mode);
    ::chmod(p.c_str(), mode);
  };
  const Case cases[] = {
      {"nothing yet", false, [](auto&, auto&) {}, ".Trash-U"},
      {"sticky shared folder", false, [&](auto& top, auto&) { dir(top + "/.Trash", 01777); }, ".Trash/U"},
      {"shared folder of the user's own", false,
       [&](auto& top, auto& uid) { dir(top + "/.Trash", 01777), dir(top + "/.Trash/" + uid, 0700); }, ".Trash/U"},
      {"shared folder without the sticky bit", false, [&](auto& top, auto&) { dir(top + "/.Trash", 0777); },
       ".Trash-U"},
      // Neither root's nor the user's: its owner could empty it or put a
      // folder of its own in the user's place.
      {"shared folder of another user", true,
       [&](auto& top, auto&) {
         dir(top + "/.Trash", 01777);
         if (me == 0) ::lchown((top + "/.Trash").c_str(), other + 1, static_cast<gid_t>(-1));
       },
       ".Trash-U"},
      {"shared folder is a link", false,
       [&](auto& top, auto&) {
         dir(top + "/elsewhere", 01777);
         ::symlink((top + "/elsewhere").c_str(), (top + "/.Trash").c_str());
       },
       ".Trash-U"},
      {"user's folder in the shared one is a link", false,
       [&](auto& top, auto& uid) {
         dir(top + "/.Trash", 01777);
         dir(top + "/mine", 0700);
         ::symlink((top + "/mine").c_str(), (top + "/.Trash/" + uid).c_str());
       },
       ".Trash-U"},
      {"user's folder in the shared one belongs to another", true,
       [&](auto& top, auto& uid) { dir(top + "/.Trash", 01777), dir(top + "/.Trash/" + uid, 0700); }, ".Trash-U"},
      {"own trash of the user's own", false, [&](auto& top, auto& uid) { dir(top + "/.Trash-" + uid, 0700); },
       ".Trash-U"},
      {"own trash is a link", false,
       [&](auto& top, auto& uid) {
         dir(top + "/mine", 0700);
         ::symlink((top + "/mine").c_str(), (top + "/.Trash-" + uid).c_str());
       },
       ""},
      {"own trash belongs to another", true, [&](auto& top, auto& uid) { dir(top + "/.Trash-" + uid, 0700); }, ""},
      {"own trash open to others", false, [&](auto& top, auto& uid) { dir(top + "/.Trash-" + uid, 0755); }, ""},
      {"own trash is a file", false, [&](auto& top, auto& uid) { tree.File(top.substr(tree.Root().size() + 1) + "/.Trash-" + uid); }, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = tree.Dir("vol" + std::to_string(n++));
    const uid_t uid = c.asOther ? other : me;
    const std::string u = std::to_string(uid);
    c.make(top, u);
    std::string expected = c.expected;
    if (!expected.empty()) expected = top + "/" + std::regex_replace(expected, std::regex("U$"), u);
    std::string why;
    EXPECT_EQ(shell::TopDirTrash(top, uid, &why), expected);
    EXPECT_EQ(why.empty(), !expected.empty()) << why;
  }
}

// A name already in files/ is taken, also without its info file: the
// leftover stays as it was and the new item gets the next name.
TEST_F(TrashTest, ALeftoverInFilesKeepsItsNameAndTheNewItemGetsTheNext) {
  struct Case {
    const char* name;
    bool folder;
  };
  for (const Case& c : {Case{"file", false}, Case{"folder", true}}) {
    SCOPED_TRACE(c.name);
    const std::string leftover = Trash(std::string("files/") + c.name);
    if (c.folder) {
      tree.Dir(std::string("data/Trash/files/") + c.name);  // empty: a plain rename would replace it
      tree.Dir(std::string("d/") + c.name + "/inner");
    } else {
      tree.Dir("data/Trash/files");
      tree.File(std::string("data/Trash/files/") + c.name, "old");
      tree.Dir("d");
      tree.File(std::string("d/") + c.name, "new");
    }
    shell::TTrashedItem item;
    ASSERT_EQ(shell::MoveToTrash(tree.Path(std::string("d/") + c.name), &item), 0);
    EXPECT_EQ(item.Trashed, Trash(std::string("files/") + c.name + ".2"));
    EXPECT_EQ(item.Info, Trash(std::string("info/") + c.name + ".2.trashinfo"));
    EXPECT_FALSE(Exists(Trash(std::string("info/") + c.name + ".trashinfo"))) << "no info left for the tried name";
    if (c.folder) {
      EXPECT_FALSE(Exists(leftover + "/inner")) << "the leftover folder is as it was";
      EXPECT_TRUE(Exists(item.Trashed + "/inner"));
    } else {
      EXPECT_EQ(Read(leftover), "old");
      EXPECT_EQ(Read(item.Trashed), "new");
    }
  }
}

// DeletionDate is the local time of the trashing, as YYYY-MM-DDThh:mm:ss.
TEST_F(TrashTest, DeletionDateIsTheLocalTimeInTheSpecifiedForm) {
  tree.Dir("d");
  tree.File("d/clip.mp4");
  shell::TTrashedItem item;
  ASSERT_EQ(shell::MoveToTrash(tree.Path("d/clip.mp4"), &item), 0);
  const std::time_t now = std::time(nullptr);
  std::smatch m;
  const std::string info = Read(item.Info);
  ASSERT_TRUE(std::regex_search(info, m, std::regex("\nDeletionDate=([^\n]*)\n"))) << info;
  const std::string date = m[1];
  ASSERT_TRUE(std::regex_match(date, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"))) << date;
  std::tm tm{};
  std::istringstream(date) >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
  tm.tm_isdst = -1;
  EXPECT_LE(std::abs(std::difftime(std::mktime(&tm), now)), 60.0) << date << " is not the local time now";
}

// A rollback that cannot put an item back says which one and where it is:
// here the trash's own info folder, trashed first, finds its place taken by
// the info folder the next item made.
TEST_F(TrashTest, ARollbackThatFailsListsWhatStayedInTheTrash) {
  tree.Dir("data/Trash/info");
  tree.Dir("data/Trash/files");
  tree.Dir("s");
  tree.File("s/a.mp4");
  std::string failed;
  std::vector<shell::TTrashedItem> stranded;
  EXPECT_EQ(shell::MoveAllToTrash({Trash("info"), tree.Path("s/a.mp4"), tree.Path("s/missing.mp4")}, &failed,
                                  &stranded),
            ENOENT);
  EXPECT_EQ(failed, tree.Path("s/missing.mp4"));
  EXPECT_TRUE(Exists(tree.Path("s/a.mp4"))) << "the second one came back";
  ASSERT_EQ(stranded.size(), 1u);
  EXPECT_EQ(stranded[0].Original, Trash("info"));
  EXPECT_EQ(stranded[0].Trashed, Trash("files/info"));
  EXPECT_TRUE(Exists(Trash("files/info"))) << "it is where the list says";
  EXPECT_TRUE(Exists(Trash("files/info/info.trashinfo"))) << "with its info, which went along";
}

// A trash folder swapped for another after it passed its checks (another
// account on a shared volume could) is not used: the item stays where it
// was, and neither folder holds it or its info.
TEST_F(TrashTest, AFolderSwappedAfterItsCheckIsNotUsed) {
  const struct {
    const char* name;
    bool link;  // the new one is a link to a folder elsewhere, else a folder
  } cases[] = {{"a folder put in its place", false}, {"a link put in its place", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string d = "d" + std::to_string(n), checked = "checked" + std::to_string(n), put = "put" + std::to_string(n);
    ++n;
    tree.Dir(d);
    tree.File(d + "/clip.mp4", "mine");
    tree.Dir(put + "/files");
    tree.Dir(put + "/info");
    shell::SetTrashMoveHookForTests([&](const std::string& TrashDir) {
      EXPECT_EQ(TrashDir, tree.Path("data/Trash"));
      ASSERT_EQ(::rename(TrashDir.c_str(), tree.Path(checked).c_str()), 0);
      if (c.link)
        ASSERT_EQ(::symlink(tree.Path(put).c_str(), TrashDir.c_str()), 0);
      else
        ASSERT_EQ(::rename(tree.Path(put).c_str(), TrashDir.c_str()), 0);
    });
    EXPECT_EQ(shell::MoveToTrash(tree.Path(d + "/clip.mp4")), shell::kTrashUnsafe);
    shell::SetTrashMoveHookForTests(nullptr);
    EXPECT_EQ(Read(tree.Path(d + "/clip.mp4")), "mine");
    for (const std::string& folder : {std::string("data/Trash"), checked})
      for (const char* sub : {"/files/clip.mp4", "/info/clip.mp4.trashinfo"})
        EXPECT_FALSE(Exists(tree.Path(folder + sub))) << folder + sub;
    // The checked folder goes back for the next case.
    ::unlink(tree.Path("data/Trash").c_str());
    std::filesystem::remove_all(tree.Path("data/Trash"));
    ASSERT_EQ(::rename(tree.Path(checked).c_str(), tree.Path("data/Trash").c_str()), 0);
  }
}

// An info file that cannot be written whole (a full disk, here a file size
// limit) leaves the item where it was and no info behind.
TEST_F(TrashTest, AnInfoFileThatCannotBeWrittenLeavesTheItem) {
  tree.Dir("d");
  tree.File("d/clip.mp4", "mine");
  tree.Dir("data/Trash/files");
  tree.Dir("data/Trash/info");
  struct rlimit old;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = shell::MoveToTrash(tree.Path("d/clip.mp4"));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(Read(tree.Path("d/clip.mp4")), "mine");
  EXPECT_FALSE(Exists(Trash("files/clip.mp4")));
  EXPECT_FALSE(Exists(Trash("info/clip.mp4.trashinfo")));
}

// An item on another file system than the data home goes to that volume's
// own trash: here the data home is in the temporary folder and the item in
// /dev/shm, two file systems on a plain Debian 12 and in its containers.
// The user's folder there is made closed to others (one open to them is
// refused), and the info names the item relative to the volume's top.
TEST_F(TrashTest, AnItemOnAnotherVolumeGoesToThatVolumesTrash) {
  const std::string volume = "/dev/shm";
  struct stat vs, hs;
  if (::stat(volume.c_str(), &vs) != 0 || ::stat(tree.Root().c_str(), &hs) != 0 || vs.st_dev == hs.st_dev)
    GTEST_SKIP() << volume << " and " << tree.Root() << " are not two file systems here";
  const uid_t me = ::getuid();
  const std::string own = volume + "/.Trash-" + std::to_string(me);
  std::string why;
  if (shell::TopDirTrash(volume, me, &why) != own)
    GTEST_SKIP() << volume << " has a shared trash of its own, or its folders fail the checks: " << why;
  struct stat os;
  const bool hadOwn = ::lstat(own.c_str(), &os) == 0;
  char tmpl[] = "/dev/shm/tvl-trash-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string items = tmpl;
  const std::string stem = "clip " + items.substr(items.size() - 6);
  const std::string path = items + "/" + stem + ".mp4";
  std::ofstream(path) << "mine";
  // Whatever happens, the volume keeps only what it had: this test's items
  // go, and the user's folder there too when this test made it.
  struct TCleanup {
    std::function<void()> Run;
    ~TCleanup() { Run(); }
  } cleanup{[&] {
    std::filesystem::remove_all(items);
    for (const char* sub : {"/files", "/info"}) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(own + sub, ec))
        if (e.path().filename().string().rfind(stem, 0) == 0) std::filesystem::remove_all(e.path(), ec);
      if (!hadOwn) ::rmdir((own + sub).c_str());
    }
    if (hadOwn)
      ::chmod(own.c_str(), os.st_mode & 07777);
    else
      ::rmdir(own.c_str());
  }};

  // Open to others, the user's folder there is refused, made by someone else
  // or not.
  if (!hadOwn) {
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);
  }
  ::chmod(own.c_str(), 0755);
  EXPECT_EQ(shell::TrashDirectoryFor(path), "");
  EXPECT_EQ(shell::MoveToTrash(path), shell::kTrashUnsafe);
  EXPECT_EQ(Read(path), "mine");
  if (hadOwn)
    ::chmod(own.c_str(), os.st_mode & 07777);
  else
    ::rmdir(own.c_str());

  EXPECT_EQ(shell::TrashDirectoryFor(path), own);
  shell::TTrashedItem item;
  ASSERT_EQ(shell::MoveToTrash(path, &item), 0);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(item.Trashed.rfind(own + "/files/clip ", 0), 0u) << item.Trashed;
  EXPECT_EQ(item.Info.rfind(own + "/info/clip ", 0), 0u) << item.Info;
  EXPECT_EQ(Read(item.Trashed), "mine");
  const std::string info = Read(item.Info);
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + shell::EscapeTrashPath(path.substr(volume.size() + 1)) + "\n", 0), 0u)
      << info;
  EXPECT_EQ(info.find("Path=/"), std::string::npos) << "relative to the volume's top";
  struct stat st;
  ASSERT_EQ(::lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, me);
  if (!hadOwn) {
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "nobody else may enter it";
  }
  for (const char* sub : {"/files", "/info"}) {
    ASSERT_EQ(::lstat((own + sub).c_str(), &st), 0) << sub;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << sub;
    EXPECT_EQ(st.st_uid, me) << sub;
  }

  EXPECT_EQ(shell::RestoreFromTrash(item), 0);
  EXPECT_EQ(Read(path), "mine");
  EXPECT_FALSE(Exists(item.Info));
}

}  // namespace
