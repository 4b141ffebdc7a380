// A real ext4 disk for a test, as a user's home or videos disk is: an image
// file made with mkfs.ext4 and mounted through a loop device with
// errors=remount-ro, the default of the system's own disks, so that an
// error the test sets off (the kernel's trigger_fs_error) turns it
// read-only as a failing disk does. Check() is what the machine does after
// such an error (a restart): the disk is unmounted, checked with e2fsck and
// mounted again. Where a loop device or mount cannot be had (no root, a
// container without loop devices), Why() says so, beginning with "no usable
// /dev/fuse" (the one reason .ci/run accepts for a skipped test; the FUSE
// cards of these tests need a loop device alike).
//
// The mount is undone however the test ends: by the object when it goes,
// and by a guard process bound to the test by a socket (DiskGuard.h).
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/DiskGuard.h"

namespace testsupport {

class LoopDisk {
 public:
  explicit LoopDisk(const std::string& AWorkDir, int AMegabytes = 64)
      : folder_(AWorkDir + "/ext4-disk"), image_(AWorkDir + "/ext4.img") {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (geteuid() != 0) {
      why_ = "no usable /dev/fuse or loop device: mounting a disk image needs root";
      return;
    }
    if (RunCommand("command -v mkfs.ext4 >/dev/null && command -v e2fsck >/dev/null") != 0) {
      why_ = "no usable /dev/fuse or loop device: e2fsprogs is not installed";
      return;
    }
    if (RunCommand("truncate -s " + std::to_string(AMegabytes) + "M '" + image_ + "' && mkfs.ext4 -q -F '" + image_ +
                   "' >/dev/null 2>&1") != 0) {
      why_ = "no usable /dev/fuse or loop device: the image could not be made";
      return;
    }
    StartGuard();
    Mount();
  }
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;
  ~LoopDisk() {
    Unmount();
    guard_.Done();
    std::error_code ec;
    std::filesystem::remove(image_, ec);
  }

  bool Mounted() const { return mounted_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Why() const { return why_; }
  // The file that sets off an error of the mounted disk, as a failing disk
  // would (the kernel then turns it read-only); empty where the kernel has
  // none.
  const std::string& Trigger() const { return trigger_; }
  // Whether the disk takes no new file now (read-only by its mount, or by
  // the kernel after an error, which the mount's flags do not show).
  bool ReadOnly() const {
    std::string probe = folder_ + "/.probe-XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return errno == EROFS;
    close(fd);
    unlink(probe.c_str());
    return false;
  }
  // What the machine does after an error of the disk: unmounted, checked
  // and repaired, mounted again. False where it could not be mounted again.
  bool Check() {
    // A file another test's process still holds on the disk (a folder being
    // listed, a program ending) keeps it mounted a while: the check waits for
    // it rather than run on a mounted disk.
    if (!Unmount()) {
      why_ = "the disk could not be unmounted for its check";
      return false;
    }
    // Unmounted here, the disk lives on while a mount namespace made
    // meanwhile still holds a copy of it: its loop device stays, and a mount
    // now would find the old read-only disk again. Checked once it is gone.
    if (!Detached()) {
      why_ = "the disk stays in use elsewhere (a mount namespace's copy) after it was unmounted";
      return false;
    }
    RunCommand("e2fsck -fy '" + image_ + "' >/dev/null 2>&1");
    Mount();
    return mounted_;
  }

 private:
  void Mount() {
    if (RunCommand("mount -o loop,errors=remount-ro '" + image_ + "' '" + folder_ + "' >/dev/null 2>&1") != 0) {
      why_ = "no usable /dev/fuse or loop device: the disk image could not be mounted";
      return;
    }
    mounted_ = true;
    std::string device = RunShell("findmnt -n -o SOURCE --target '" + folder_ + "'");
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    const std::string name = device.substr(device.rfind('/') + 1);
    trigger_ = "/sys/fs/ext4/" + name + "/trigger_fs_error";
    if (access(trigger_.c_str(), W_OK) != 0) trigger_.clear();
  }
  bool Unmount() {
    if (!mounted_) return true;
    bool done = false;
    for (int i = 0; i < 600 && !(done = RunCommand("umount '" + folder_ + "' 2>/dev/null") == 0); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    mounted_ = false;
    return done;
  }
  // Whether no loop device holds the image any more (waits a while).
  bool Detached() const {
    for (int i = 0; i < 600; ++i) {
      if (RunShell("losetup -n -O NAME -j '" + image_ + "' 2>/dev/null").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The guard (DiskGuard.h): unmounts the folder (lazily) and detaches the
  // image's loop devices once the test is gone without undoing the mount.
  void StartGuard() {
    guard_.Start("umount -l '" + folder_ + "' 2>/dev/null; sleep 0.2; for d in $(losetup -n -O NAME -j '" + image_ +
                 "' 2>/dev/null); do losetup -d $d 2>/dev/null; done");
  }

  std::string folder_, image_, trigger_, why_;
  bool mounted_ = false;
  DiskGuard guard_;
};

}  // namespace testsupport
