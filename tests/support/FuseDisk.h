// A real exFAT or FAT disk for a test, as a camera's card or a stick is
// seen through FUSE: an image file made with mkfs.exfat or mkfs.vfat,
// mounted with exfat-fuse (through a loop device: it asks for a block
// device) or fusefat (on the image itself). Where /dev/fuse, the drivers or
// a loop device cannot be had, Why() says so, beginning with "no usable
// /dev/fuse" (the one reason .ci/run accepts for a skipped test).
//
// Hang() makes the card stop answering, as a network share whose server
// hangs or a stuck card reader does: its FUSE daemon is stopped (SIGSTOP),
// and whatever touches the card waits until Resume() (or the object's end).
//
// Every mount is undone however the test ends: by the object when it goes,
// and by a guard process started before the mount, bound to the test by a
// socket whose other end only the test holds. When the object goes it tells
// the guard so, and the guard ends doing nothing (the loop device it had may
// by then be another test's). When the test process ends without that (a
// crash or a kill included), the socket closes, and the guard unmounts the
// folder (fusermount -u, else umount -l) and detaches the loop devices still
// backed by this disk's image.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include "tests/support/ChildProcess.h"
#include "tests/support/DiskGuard.h"
#include "tests/support/Wait.h"

namespace testsupport {

enum class TFuseKind { ExFat, Fat };

class FuseDisk {
 public:
  // AOptions: FUSE mount options besides the driver's own (attr_timeout=0,
  // entry_timeout=0: every look at a file asks the daemon, as a share
  // whose cached attributes have expired does).
  FuseDisk(TFuseKind AKind, const std::string& AWorkDir, const std::string& AOptions = {})
      : kind_(AKind), options_(AOptions) {
    const std::string tag = AKind == TFuseKind::ExFat ? "exfat" : "fat";
    folder_ = AWorkDir + "/" + tag + "-card";
    image_ = AWorkDir + "/" + tag + ".img";
    Mount();
  }
  FuseDisk(const FuseDisk&) = delete;
  FuseDisk& operator=(const FuseDisk&) = delete;
  ~FuseDisk() { Unmount(); }

  bool Mounted() const { return mounted_; }
  // The mounted folder (the card's root).
  const std::string& Folder() const { return folder_; }
  // Why there is no disk: empty when mounted.
  const std::string& Why() const { return why_; }
  const char* Name() const { return kind_ == TFuseKind::ExFat ? "FUSE exFAT" : "FUSE FAT"; }

  // The card's FUSE daemon: the process whose arguments name the mounted
  // folder; -1 where none is found.
  pid_t DaemonPid() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = static_cast<pid_t>(std::stol(name));
      if (pid == getpid()) continue;
      const int fd = open((e.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      std::string args(4096, '\0');
      const ssize_t n = read(fd, args.data(), args.size());
      close(fd);
      if (n <= 0) continue;
      args.resize(static_cast<size_t>(n));
      const std::string first = args.substr(0, args.find('\0'));
      if (first.find("exfat") == std::string::npos && first.find("fusefat") == std::string::npos) continue;
      for (size_t at = 0; at < args.size();) {
        const size_t end = std::min(args.find('\0', at), args.size());
        if (args.compare(at, end - at, folder_) == 0) return pid;
        at = end + 1;
      }
    }
    return -1;
  }
  // The card stops answering (its daemon stopped) until Resume(); false
  // where its daemon cannot be found.
  bool Hang() {
    if (hung_ > 0) return true;
    const pid_t pid = mounted_ ? DaemonPid() : -1;
    if (pid <= 0 || kill(pid, SIGSTOP) != 0) return false;
    hung_ = pid;
    return true;
  }
  void Resume() {
    if (hung_ > 0) kill(hung_, SIGCONT);
    hung_ = -1;
  }

  // Undoes the mount (also done when the object goes).
  void Unmount() {
    Resume();
    if (mounted_) {
      // A driver may still hold the folder busy for a moment after the
      // last file was closed.
      for (int i = 0; i < 50 && Run("fusermount -u '" + folder_ + "' 2>/dev/null || fusermount3 -u '" + folder_ +
                                    "' 2>/dev/null") != 0;
           ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (IsFuse(folder_)) Run("umount -l '" + folder_ + "' 2>/dev/null");
      mounted_ = false;
    }
    if (!loop_.empty()) {
      for (int i = 0; i < 20 && Run("losetup -d " + loop_ + " 2>/dev/null") != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      loop_.clear();
    }
    guard_.Done();
    std::error_code ec;
    std::filesystem::remove(image_, ec);
  }

  static bool IsFuse(const std::string& AFolder) {
    struct statfs fs {};
    return statfs(AFolder.c_str(), &fs) == 0 && fs.f_type == 0x65735546;  // FUSE_SUPER_MAGIC
  }

 private:
  static int Run(const std::string& ACommand) {
    return testsupport::RunCommand(ACommand);
  }
  static bool Have(const char* ATool) { return Run(std::string("command -v ") + ATool + " >/dev/null 2>&1") == 0; }
  static std::string Output(const std::string& ACommand) {
    std::string out = testsupport::RunShell(ACommand);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }

  void Mount() {
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) {
      why_ = std::string("no usable /dev/fuse: ") + std::strerror(errno);
      return;
    }
    close(fuse);
    const bool exfat = kind_ == TFuseKind::ExFat;
    // Named lists: a list made inside the loop's own expression would be
    // gone before the loop reads it.
    static constexpr const char* kExFatTools[] = {"mkfs.exfat", "mount.exfat-fuse", "losetup"};
    static constexpr const char* kFatTools[] = {"mkfs.vfat", "fusefat"};
    for (const char* tool : exfat ? std::span<const char* const>(kExFatTools) : std::span<const char* const>(kFatTools))
      if (!Have(tool)) {
        why_ = std::string("no usable /dev/fuse: ") + tool + " is not installed (scripts/install-deps test)";
        return;
      }
    if (!Have("fusermount") && !Have("fusermount3")) {
      why_ = "no usable /dev/fuse: fusermount is not installed (scripts/install-deps test)";
      return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (Run("truncate -s 64M '" + image_ + "'") != 0 ||
        Run((exfat ? "mkfs.exfat '" : "mkfs.vfat '") + image_ + "' >/dev/null 2>&1") != 0) {
      why_ = "no usable /dev/fuse: the image could not be made";
      return;
    }
    if (exfat) {
      loop_ = Output("losetup -f --show '" + image_ + "' 2>/dev/null");
      if (loop_.rfind("/dev/loop", 0) != 0) {
        why_ = "no usable /dev/fuse: exfat-fuse needs a block device, and no loop device can be had";
        loop_.clear();
        return;
      }
    }
    StartGuard();
    const std::string extra = options_.empty() ? std::string() : "," + options_;
    const std::string mount = exfat ? "mount.exfat-fuse " + (options_.empty() ? std::string() : "-o " + options_ + " ") +
                                          loop_ + " '" + folder_ + "'"
                                    : "fusefat -o rw+" + extra + " '" + image_ + "' '" + folder_ + "'";
    if (Run(mount + " >/dev/null 2>&1") != 0 || !IsFuse(folder_)) {
      why_ = "no usable /dev/fuse: " + std::string(Name()) + " could not be mounted";
      Unmount();
      return;
    }
    mounted_ = true;
  }

  // The guard (DiskGuard.h). A daemon the test stopped (Hang) is let go on
  // first (and as soon as the test's process is ending, which it cannot
  // while one of its threads waits on the card); then the guard detaches
  // only the loop devices still backed by this disk's own image.
  void StartGuard() {
    const std::string resume = "for p in /proc/[0-9]*; do tr '\\0' '\\n' < $p/cmdline 2>/dev/null | grep -qxF '" +
                               folder_ + "' && kill -CONT ${p#/proc/}; done";
    guard_.Start(resume + "; fusermount -u '" + folder_ + "' 2>/dev/null || fusermount3 -u '" + folder_ +
                     "' 2>/dev/null || umount -l '" + folder_ + "' 2>/dev/null" +
                     (loop_.empty() ? std::string()
                                    : "; sleep 0.2; for d in $(losetup -n -O NAME -j '" + image_ +
                                          "' 2>/dev/null); do losetup -d $d 2>/dev/null; done"),
                 resume);
  }

  TFuseKind kind_;
  std::string options_;
  std::string folder_, image_, loop_, why_;
  bool mounted_ = false;
  pid_t hung_ = -1;
  DiskGuard guard_;
};

// A hung card's daemon let go once kEventWait has passed, unless the test
// is done with it first (only a bound for a broken run): a call that should
// never wait for the card returns while the card still hangs; one that
// waits for it returns only once the card is let go, and LetGo tells so.
class CardLetGoLater {
 public:
  explicit CardLetGoLater(pid_t ADaemon) : daemon_(ADaemon) {}
  ~CardLetGoLater() {
    done_ = true;
    thread_.join();
  }
  CardLetGoLater(const CardLetGoLater&) = delete;
  CardLetGoLater& operator=(const CardLetGoLater&) = delete;
  bool LetGo() const { return letGo_; }

 private:
  pid_t daemon_;
  std::atomic<bool> done_{false}, letGo_{false};
  std::thread thread_{[this] {
    const auto until = std::chrono::steady_clock::now() + kEventWait;
    while (!done_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_) {
      letGo_ = true;
      kill(daemon_, SIGCONT);
    }
  }};
};

// Once a look at APath on a hung card is kept waiting: until the kernel's
// last answers from the card expire, it may still answer from them. Each
// look left waiting comes back when the card answers.
inline bool CardLooksWait(const std::string& APath) {
  return Await([&] {
    auto back = std::make_shared<std::atomic<bool>>(false);
    std::thread([back, APath] {
      struct stat st {};
      ::stat(APath.c_str(), &st);
      *back = true;
    }).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return !*back;
  });
}

}  // namespace testsupport
