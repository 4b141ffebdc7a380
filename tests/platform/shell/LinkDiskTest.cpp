// Links into a card that stops answering (a FUSE card in a mount namespace
// of the test's own, its daemon stopped): a local folder holding one lists
// on its own disk's worker at once, the link told as not answering; what
// else waits for that disk (a typed path) is not held behind it; and once
// the card answers the link lists as the folder it leads to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Wait.h"

namespace {

using namespace shell;
namespace fs = std::filesystem;

// The folder's items by name, with the flags its listing gave them; listed
// on the folder's disk worker as the dialogs list it, and waited for as the
// window waits (its hand-overs served). Empty when the worker never comes back.
std::map<std::string, std::uint8_t> ListBeside(const std::string& AFolder) {
  struct TList {
    std::map<std::string, std::uint8_t> Items;
    bool Finished = false;
  };
  auto list = std::make_shared<TList>();
  auto job = std::make_shared<TDiskJob>(
      [list, AFolder] {
        TItemList id;
        if (GetDesktopShellFolder()->ParseDisplayName(rtl::FileNameToString(AFolder), id) != 0) return;
        PShellFolder folder = GetDesktopShellFolder()->BindToObject(id.get());
        if (!folder) return;
        std::vector<TItemList> items;
        folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items);
        for (const TItemList& i : items) {
          const TItemView v = ReadItem(i.get());
          list->Items[std::string(v.Bytes)] = v.Flags;
        }
      },
      [list] { list->Finished = true; });
  if (RunOnDisk(AFolder, job, kDiskWaitMostMs) != TDiskAnswer::Done &&
      !testsupport::WaitUntil([&] { return list->Finished; }, [] { rtl::CheckSynchronize(1); })) {
    job->Cancel();
    return {};
  }
  return list->Items;
}

// A typed path as the dialogs take it (ParsePathBeside); asked again once
// its disk's worker is back from earlier work, so that only a disk that
// never comes back leaves it EAGAIN.
int ParseTyped(const std::string& APath, TItemList& AId) {
  int code = EAGAIN;
  testsupport::WaitUntil(
      [&] {
        if (DiskBusy(APath)) return false;
        code = ParsePathBeside(rtl::FileNameToString(APath), AId);
        return code != EAGAIN;
      },
      [] { rtl::CheckSynchronize(1); });
  return code;
}

TEST(LinkDiskTest, ALinkIntoAHungCardHoldsNoLocalFolder) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  std::string pattern = (fs::temp_directory_path() / "shell-link-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  {
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, dir.string(), "attr_timeout=0,entry_timeout=0");
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    rtl::InitMainThread();
    InitShellNamespace();
    const fs::path videos = fs::path(card.Folder()) / "Videos", home = dir / "home";
    fs::create_directories(videos);
    fs::create_directories(home / "local");
    std::ofstream(home / "clip.avi") << "x";
    fs::create_directory_symlink(videos, home / "Videos");
    fs::create_directory_symlink("local", home / "near");  // a link on the folder's own disk
    fs::create_symlink(home / "nowhere", home / "dangling");

    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait(videos.string()));
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first listing" : "listed again");
      const auto items = ListBeside(home.string());
      ASSERT_EQ(items.size(), 5u) << "the home folder did not list while the card hangs";
      EXPECT_TRUE(items.at("local") & ifFolder);
      EXPECT_FALSE(items.at("clip.avi") & (ifFolder | ifLink | ifNotAnswering));
      EXPECT_EQ(items.at("near") & (ifFolder | ifLink | ifNotAnswering), ifFolder | ifLink);
      EXPECT_EQ(items.at("dangling") & (ifFolder | ifLink | ifNotAnswering), ifLink);
      EXPECT_EQ(items.at("Videos") & (ifFolder | ifLink | ifNotAnswering), ifLink | ifNotAnswering);
      // A typed local full path is taken on the folder's disk while the
      // card still hangs (nothing lets it go before Resume below).
      TItemList typed;
      EXPECT_EQ(ParseTyped((home / "clip.avi").string(), typed), 0) << "a typed local path waited for the card";
      EXPECT_EQ(LastItem(typed.get()).Bytes, "clip.avi");
      TFindData data;
      EXPECT_TRUE(ReadFindData((home / "clip.avi").string(), data));
    }

    card.Resume();
    ASSERT_TRUE(testsupport::Await([&] {
      rtl::CheckSynchronize(20);
      const auto items = ListBeside(home.string());
      return items.count("Videos") && (items.at("Videos") & ifFolder);
    })) << "the link does not lead to its folder once the card answers";
    DoneShellNamespace();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

// ~/Videos, a user folder, a link onto the hung card: the user folders are
// asked on the home disk's worker, as the open dialog asks them for its
// first folder; the link is followed on the card's own worker, so the home
// folder still lists and a typed local path is still taken, the card still
// hung. The desktop lists Videos as not answering.
TEST(LinkDiskTest, AUserFolderLinkedIntoAHungCardHoldsNoLocalFolder) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  std::string pattern = (fs::temp_directory_path() / "shell-userlink-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  {
    testsupport::FuseDisk card(testsupport::TFuseKind::ExFat, dir.string(), "attr_timeout=0,entry_timeout=0");
    if (!card.Mounted()) GTEST_SKIP() << card.Why();
    const fs::path videos = fs::path(card.Folder()) / "Videos", home = dir / "home";
    fs::create_directories(videos);
    fs::create_directories(home / "Music");
    std::ofstream(home / "clip.avi") << "x";
    fs::create_directory_symlink(videos, home / "Videos");
    // The test's own home, the earlier one back at the end.
    struct TEnvBack {
      std::string Name, Value;
      bool Had;
      explicit TEnvBack(const char* AName) : Name(AName), Had(std::getenv(AName) != nullptr) {
        if (Had) Value = std::getenv(AName);
      }
      ~TEnvBack() {
        if (Had) setenv(Name.c_str(), Value.c_str(), 1);
        else unsetenv(Name.c_str());
      }
    } homeBack("HOME"), configBack("XDG_CONFIG_HOME");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);  // no user-dirs file: the usual names
    rtl::InitMainThread();
    InitShellNamespace();
    ASSERT_TRUE(card.Hang());
    ASSERT_TRUE(testsupport::CardLooksWait(videos.string()));

    struct TAsked {
      std::vector<TUserFolder> Folders;
      bool Finished = false;
    };
    auto asked = std::make_shared<TAsked>();
    auto job = std::make_shared<TDiskJob>([asked] { asked->Folders = UserFolders(); },
                                          [asked] { asked->Finished = true; });
    if (RunOnDisk(home.string(), job, kDiskWaitMostMs) != TDiskAnswer::Done) {
      ASSERT_TRUE(testsupport::WaitUntil([&] { return asked->Finished; }, [] { rtl::CheckSynchronize(1); }));
    }
    std::map<std::string, bool> answered;
    for (const TUserFolder& u : asked->Folders) answered[u.Key] = u.Answered;
    EXPECT_EQ(answered, (std::map<std::string, bool>{{"MUSIC", true}, {"VIDEOS", false}}));

    const auto items = ListBeside(home.string());
    EXPECT_EQ(items.size(), 3u) << "the home folder did not list while the card hangs";
    TItemList typed;
    EXPECT_EQ(ParseTyped((home / "clip.avi").string(), typed), 0) << "a typed local path waited for the card";
    EXPECT_EQ(LastItem(typed.get()).Bytes, "clip.avi");
    EXPECT_TRUE(DiskBusy(videos.string())) << "the card answered: the test proved nothing";

    card.Resume();
    DoneShellNamespace();
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
