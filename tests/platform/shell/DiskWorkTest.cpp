// Work handed to a disk's worker beside the window's thread (RunOnDisk):
// a disk whose worker does not come back holds no other disk and no caller,
// gets no second thread however often it is asked, and runs what waited for
// it once it answers; a cancelled job never runs. The disks are mount points
// of a mount table of the test's own; a disk that "does not answer" is work
// that waits on a latch the test opens.
#include <dirent.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/Threads.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/platform/shell/ShellFixture.h"
#include "tests/support/Wait.h"

namespace {

using namespace shell;

// Work that does not return until the test opens it, as a call on a disk
// that stopped answering does not.
class TDiskLatch {
 public:
  void Open() {
    {
      std::lock_guard l(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock l(m_);
    cv_.wait(l, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Opens ALatch once kEventWait has passed, unless the test is done first (a
// bound for a broken run): a call that should not wait for the latch
// returns while it is still shut, and Opened tells one that waited.
class TLatchOpenedLater {
 public:
  explicit TLatchOpenedLater(TDiskLatch& ALatch) : latch_(ALatch) {}
  ~TLatchOpenedLater() {
    done_ = true;
    thread_.join();
  }
  bool Opened() const { return opened_; }

 private:
  TDiskLatch& latch_;
  std::atomic<bool> done_{false}, opened_{false};
  std::thread thread_{[this] {
    const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
    while (!done_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_) {
      opened_ = true;
      latch_.Open();
    }
  }};
};

// How long since AFrom, printed.
void PrintSeconds(const char* AWhat, std::chrono::steady_clock::time_point AFrom) {
  std::printf("%s: %.2f s\n", AWhat, std::chrono::duration<double>(std::chrono::steady_clock::now() - AFrom).count());
  std::fflush(stdout);
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

// Runs the window's queue until Done holds (a bound for a broken run).
template <class F>
bool ServeUntil(F Done) {
  const auto end = std::chrono::steady_clock::now() + testsupport::kEventWait;
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    rtl::CheckSynchronize(20);
  }
  return true;
}

class DiskWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::InitMainThread();
    card = tree.Dir("media/card");
    share = tree.Dir("net/share");
    SetMountInfoFileForTests(tree.File("mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                    "2 1 0:40 / " + card + " rw - fuseblk /dev/loop3 rw\n"
                                                    "3 1 0:41 / " + share + " rw - nfs4 srv:/x rw\n"));
  }
  void TearDown() override { SetMountInfoFileForTests(""); }

  TTempTree tree;
  std::string card, share;
};

TEST_F(DiskWorkTest, DisksAreTheDeepestMountPointsOfTheMountTable) {
  const struct {
    std::string path, disk;
  } cases[] = {{card, card},           {card + "/DCIM/100", card}, {share + "/a", share},
               {tree.Path("media"), "/"}, {card + "x/y", "/"},      {"/", "/"}};
  for (const auto& c : cases) EXPECT_EQ(DiskOfPath(c.path), c.disk) << c.path;
  // A folder's list made from the table alone: the computer, the card, its names.
  TItemList list(FolderItemListOfPath(card + "/DCIM//100/"));
  ASSERT_TRUE(list);
  EXPECT_EQ(ItemListCount(list.get()), 4);
  std::unique_ptr<TbsShellFolder> f(FolderObjectFromItemList(list.get()));
  EXPECT_EQ(f->FileSystemPath(), card + "/DCIM/100");
  EXPECT_TRUE(f->IsFolder());
  EXPECT_EQ(FolderItemListOfPath("relative"), nullptr);
}

// The card does not answer: its first job is handed over and the call
// returns while the job still waits; what comes next for the card waits behind it at once,
// on no new thread, while the share's work runs at once beside it. When the
// card answers, its waiting job runs and reports, the cancelled one never.
TEST_F(DiskWorkTest, AHungDiskHoldsOnlyItsOwnWork) {
  TDiskLatch hung;
  int finished = 0;
  auto first = std::make_shared<TDiskJob>([&] { hung.Wait(); }, [&] { ++finished; });
  {
    TLatchOpenedLater cap(hung);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(RunOnDisk(card + "/DCIM", first, 100), TDiskAnswer::Reading);
    PrintSeconds("the hung disk's first job returned", asked);
    EXPECT_FALSE(cap.Opened()) << "the call waited for the disk";
  }
  EXPECT_TRUE(DiskBusy(card + "/other"));
  EXPECT_FALSE(DiskBusy(share));

  const int threads = ThreadCount();
  std::vector<std::shared_ptr<TDiskJob>> dropped;
  for (int i = 0; i < 50; ++i) {
    auto again = std::make_shared<TDiskJob>([] { ADD_FAILURE() << "a cancelled job ran"; }, nullptr);
    EXPECT_EQ(RunOnDisk(card, again, 1000), TDiskAnswer::NotAnswering);
    again->Cancel();
    dropped.push_back(again);
  }
  bool ranNext = false;
  auto next = std::make_shared<TDiskJob>([&] { ranNext = true; }, [&] { ++finished; });
  EXPECT_EQ(RunOnDisk(card + "/x", next, 1000), TDiskAnswer::NotAnswering);
  EXPECT_EQ(ThreadCount(), threads) << "asking a disk that does not answer started threads";

  bool shareRead = false;
  auto other = std::make_shared<TDiskJob>([&] { shareRead = true; }, [] { ADD_FAILURE() << "taken at once"; });
  EXPECT_EQ(RunOnDisk(share + "/a", other, 5000), TDiskAnswer::Done);
  EXPECT_TRUE(shareRead);

  hung.Open();
  EXPECT_TRUE(ServeUntil([&] { return finished == 2; }));
  EXPECT_TRUE(ranNext);
  EXPECT_TRUE(ServeUntil([&] { return !DiskBusy(card); }));
  // Answering again, the card is waited for as any disk.
  auto later = std::make_shared<TDiskJob>([] {}, nullptr);
  EXPECT_EQ(RunOnDisk(card, later, 5000), TDiskAnswer::Done);
}

// A job cancelled while its worker still runs it reports nothing; the
// parse of a path on a disk that does not answer comes back while the disk
// still hangs.
TEST_F(DiskWorkTest, CancelledWorkAndPathsOfAHungDisk) {
  TDiskLatch hung;
  bool reported = false;
  auto job = std::make_shared<TDiskJob>([&] { hung.Wait(); }, [&] { reported = true; });
  EXPECT_EQ(RunOnDisk(card, job, 50), TDiskAnswer::Reading);
  job->Cancel();
  TItemList list;
  {
    TLatchOpenedLater cap(hung);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(ParsePathBeside(rtl::FileNameToString(card + "/DCIM"), list), EAGAIN);
    PrintSeconds("the parse on the hung disk returned", asked);
    EXPECT_FALSE(cap.Opened()) << "the parse waited for the disk";
  }
  EXPECT_FALSE(list);
  hung.Open();
  EXPECT_TRUE(ServeUntil([&] { return job->Finished() && !DiskBusy(card); }));
  rtl::CheckSynchronize(50);
  EXPECT_FALSE(reported);
  // The card answers: its path parses as before (once the parse no longer
  // says the disk is still reading, which on a busy machine it may).
  int parsed = EAGAIN;
  EXPECT_TRUE(ServeUntil([&] { return (parsed = ParsePathBeside(rtl::FileNameToString(card), list)) != EAGAIN; }));
  EXPECT_EQ(parsed, 0);
  EXPECT_TRUE(list);
}

}  // namespace
