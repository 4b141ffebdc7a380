// The FUSE disks of the file tests: both kinds mount and take a file, and a
// disk is undone once, by whoever undoes it. Tests run side by side, so the
// loop device one test lets go of is the next one another test takes: the
// guard of a disk undone by its object must not detach it again, and the
// guard of a killed test detaches only what its own image still holds, and
// lets go a card the test made stop answering, which its process waits on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/FuseDisk.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Wait.h"

namespace testsupport {
void PrintTo(TFuseKind AKind, std::ostream* AOut) { *AOut << (AKind == TFuseKind::ExFat ? "exFAT" : "FAT"); }
}  // namespace testsupport

namespace {

namespace fs = std::filesystem;
using testsupport::FuseDisk;
using testsupport::TFuseKind;

class DiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tvl-fuse-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Puts a losetup before the real one on the path that notes each call
  // (one line of arguments each) and then does it.
  std::string LogLoopCalls() {
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    const std::string real = testsupport::RunShell("command -v losetup | tr -d '\\n'");
    log_ = (dir_ / "losetup.log").string();
    std::ofstream(bin / "losetup") << "#!/bin/sh\necho \"$*\" >> '" << log_ << "'\nexec " << real << " \"$@\"\n";
    fs::permissions(bin / "losetup", fs::perms::owner_all);
    setenv("PATH", (bin.string() + ":" + getenv("PATH")).c_str(), 1);
    return real;
  }
  std::string LoopCalls() const {
    std::ifstream in(log_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  static int CountDetaches(const std::string& ACalls) {
    int n = 0;
    for (std::string::size_type at = 0; (at = ACalls.find("-d ", at)) != std::string::npos; ++at)
      if (at == 0 || ACalls[at - 1] == '\n') ++n;
    return n;
  }
  static std::string LoopsOf(const std::string& AImage) {
    return testsupport::RunShell("losetup -n -O NAME -j '" + AImage + "' 2>/dev/null");
  }
  // In a test's child: says AState at AReady, then waits to be killed.
  [[noreturn]] static void TellAndWait(const std::string& AReady, const std::string& AState) {
    std::ofstream(AReady + ".part") << AState;
    fs::rename(AReady + ".part", AReady);
    pause();
    _exit(0);
  }
  // What the child said at AReady, once it has.
  static std::string AwaitTold(const std::string& AReady) {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(AReady); },
                                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }));
    std::string state;
    std::getline(std::ifstream(AReady), state);
    return state;
  }

  fs::path dir_;
  std::string log_;
};

class FuseDiskTest : public DiskTest, public ::testing::WithParamInterface<TFuseKind> {};

TEST_P(FuseDiskTest, MountsAndTakesAFileAndIsGoneAfter) {
  std::string folder, image = (dir_ / (GetParam() == TFuseKind::ExFat ? "exfat.img" : "fat.img")).string();
  {
    FuseDisk disk(GetParam(), dir_.string());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    folder = disk.Folder();
    ASSERT_TRUE(FuseDisk::IsFuse(folder));
    const std::string data(3 << 20, 'q');
    std::ofstream(folder + "/clip.bin", std::ios::binary) << data;
    EXPECT_EQ(fs::file_size(folder + "/clip.bin"), data.size());
  }
  EXPECT_FALSE(FuseDisk::IsFuse(folder));
  EXPECT_EQ(LoopsOf(image), "");
}

// Only an exFAT disk sits on a loop device.
using LoopDeviceTest = DiskTest;

TEST_F(LoopDeviceTest, ADiskUndoneByItsObjectIsDetachedOnceAndNotByItsGuardAfter) {
  LogLoopCalls();
  std::string folder;
  {
    FuseDisk disk(TFuseKind::ExFat, dir_.string());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    folder = disk.Folder();
  }
  // The object's own detach is the last: a second one by the guard would
  // take the device from the test that took it next.
  const std::string calls = LoopCalls();
  EXPECT_EQ(CountDetaches(calls), 1) << calls;
  EXPECT_FALSE(FuseDisk::IsFuse(folder));
}

TEST_P(FuseDiskTest, AKilledTestLeavesNoMountAndNoLoopDeviceButAnotherTestsDisk) {
  // Another test's disk, mounted beside: the killed test's guard leaves it.
  const fs::path other = dir_ / "other";
  fs::create_directories(other);
  FuseDisk beside(GetParam(), other.string());
  if (!beside.Mounted()) GTEST_SKIP() << beside.Why();

  const fs::path own = dir_ / "own";
  fs::create_directories(own);
  const std::string ready = (dir_ / "ready").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FuseDisk disk(GetParam(), own.string());
    TellAndWait(ready, disk.Mounted() ? "mounted" : disk.Why());
  }
  const std::string state = AwaitTold(ready);
  const std::string folder = (own / (GetParam() == TFuseKind::ExFat ? "exfat-card" : "fat-card")).string();
  const std::string image = (own / (GetParam() == TFuseKind::ExFat ? "exfat.img" : "fat.img")).string();
  if (state != "mounted") {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    GTEST_SKIP() << state;
  }
  ASSERT_TRUE(FuseDisk::IsFuse(folder));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  EXPECT_TRUE(testsupport::WaitUntil([&] { return !FuseDisk::IsFuse(folder) && LoopsOf(image).empty(); },
                                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
      << "still mounted: " << FuseDisk::IsFuse(folder) << ", loop devices: " << LoopsOf(image);
  // The disk beside keeps its mount, its loop device and its files.
  ASSERT_TRUE(FuseDisk::IsFuse(beside.Folder()));
  const std::string data(1 << 20, 'b');
  std::ofstream out(beside.Folder() + "/after.bin", std::ios::binary);
  out << data;
  out.close();
  EXPECT_TRUE(out.good());
  EXPECT_EQ(fs::file_size(beside.Folder() + "/after.bin"), data.size());
}

// A test killed while a card it made stop answering (Hang) holds one of its
// threads inside a call: the process cannot end until the card answers, so
// its guard lets the card go, and the mount and loop device go after. The
// card hangs in a mount namespace of the test's own, which its child (the
// killed test) shares: the machine never sees it.
TEST_F(DiskTest, AKilledTestWhoseCardHangsEndsAndLeavesNoMount) {
  if (const std::string why = testsupport::EnterPrivateMounts(); !why.empty()) GTEST_SKIP() << why;
  const fs::path own = dir_ / "own";
  fs::create_directories(own);
  const std::string ready = (dir_ / "ready").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FuseDisk disk(TFuseKind::ExFat, own.string());
    const int fd = disk.Mounted() ? open((disk.Folder() + "/stuck.bin").c_str(), O_WRONLY | O_CREAT, 0644) : -1;
    if (fd < 0 || write(fd, "x", 1) != 1 || !disk.Hang())
      TellAndWait(ready, disk.Mounted() ? "the card took no file" : disk.Why());
    // Closing a file on a card that does not answer waits for the card,
    // whatever signal comes (as a run's thread ending its output does).
    std::atomic<pid_t> tid{0};
    std::thread([&] {
      tid = gettid();
      close(fd);
    }).detach();
    // Until the thread waits on the card.
    for (int i = 0; i < 500; ++i) {
      std::string call;
      if (tid) std::getline(std::ifstream("/proc/self/task/" + std::to_string(tid) + "/syscall"), call);
      if (!call.empty() && call != "running") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    TellAndWait(ready, "hung");
  }
  const std::string state = AwaitTold(ready);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (state.rfind("no usable", 0) == 0) GTEST_SKIP() << state;
  ASSERT_EQ("hung", state);
  const std::string folder = (own / "exfat-card").string(), image = (own / "exfat.img").string();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !FuseDisk::IsFuse(folder) && LoopsOf(image).empty(); },
                                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }))
      << "still mounted: " << FuseDisk::IsFuse(folder) << ", loop devices: " << LoopsOf(image);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FuseDiskTest, ::testing::Values(TFuseKind::ExFat, TFuseKind::Fat),
                         [](const auto& info) { return info.param == TFuseKind::ExFat ? "exfat" : "fat"; });

}  // namespace
