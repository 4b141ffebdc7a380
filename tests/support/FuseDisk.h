// A real exFAT or FAT disk for a test, as a camera's card or a stick is
// seen through FUSE: an image file made with mkfs.exfat or mkfs.vfat,
// mounted with exfat-fuse (through a loop device: it asks for a block
// device) or fusefat (on the image itself). Where /dev/fuse, the drivers or
// a loop device cannot be had, Why() says so, beginning with "no usable
// /dev/fuse" (the one reason .ci/run accepts for a skipped test).
//
// Every mount is undone however the test ends: by the object when it goes,
// and by a guard process started before the mount, bound to the test by a
// pipe whose end only the test holds. When the test process ends (a crash or
// a kill included) the pipe closes, and the guard unmounts the folder
// (fusermount -u, else umount -l) and detaches the loop device.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

namespace testsupport {

enum class TFuseKind { ExFat, Fat };

class FuseDisk {
 public:
  FuseDisk(TFuseKind AKind, const std::string& AWorkDir) : kind_(AKind) {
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

  // Undoes the mount (also done when the object goes).
  void Unmount() {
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
    if (guardFd_ >= 0) {
      close(guardFd_);
      guardFd_ = -1;
    }
    if (guard_ > 0) {
      waitpid(guard_, nullptr, 0);
      guard_ = -1;
    }
    std::error_code ec;
    std::filesystem::remove(image_, ec);
  }

  static bool IsFuse(const std::string& AFolder) {
    struct statfs fs {};
    return statfs(AFolder.c_str(), &fs) == 0 && fs.f_type == 0x65735546;  // FUSE_SUPER_MAGIC
  }

 private:
  static int Run(const std::string& ACommand) {
    const int status = std::system(ACommand.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  static bool Have(const char* ATool) { return Run(std::string("command -v ") + ATool + " >/dev/null 2>&1") == 0; }
  static std::string Output(const std::string& ACommand) {
    std::string out;
    if (FILE* p = popen(ACommand.c_str(), "r")) {
      char buf[256];
      while (fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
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
    for (const char* tool : exfat ? std::initializer_list<const char*>{"mkfs.exfat", "mount.exfat-fuse", "losetup"}
                                  : std::initializer_list<const char*>{"mkfs.vfat", "fusefat"})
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
    const std::string mount = exfat ? "mount.exfat-fuse " + loop_ + " '" + folder_ + "'"
                                    : "fusefat -o rw+ '" + image_ + "' '" + folder_ + "'";
    if (Run(mount + " >/dev/null 2>&1") != 0 || !IsFuse(folder_)) {
      why_ = "no usable /dev/fuse: " + std::string(Name()) + " could not be mounted";
      Unmount();
      return;
    }
    mounted_ = true;
  }

  // The guard: a shell reading the pipe, which ends once no one holds its
  // other end, the test then gone (or done with the disk).
  void StartGuard() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const std::string script = "read x; fusermount -u '" + folder_ + "' 2>/dev/null || fusermount3 -u '" + folder_ +
                               "' 2>/dev/null || umount -l '" + folder_ + "' 2>/dev/null; " +
                               (loop_.empty() ? std::string() : "sleep 0.2; losetup -d " + loop_ + " 2>/dev/null; ") +
                               "exit 0";
    const pid_t pid = fork();
    if (pid == 0) {
      // Out of the test's process group, so that what ends the test's group
      // leaves the guard to do its work.
      setsid();
      dup2(fds[0], 0);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    if (pid < 0) {
      close(fds[1]);
      return;
    }
    guard_ = pid;
    guardFd_ = fds[1];
  }

  TFuseKind kind_;
  std::string folder_, image_, loop_, why_;
  bool mounted_ = false;
  pid_t guard_ = -1;
  int guardFd_ = -1;
};

}  // namespace testsupport
