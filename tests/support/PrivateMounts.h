// A mount namespace of a test's own, for a test that mounts a card and
// stops its daemon: nothing it mounts is seen by the machine, and it holds
// no copy of another test's disk. A new namespace starts as a copy of every
// mount there is, among them the disks other tests mount under the temp
// folder at that moment; a copy keeps such a disk alive after its own test
// unmounts it (its loop device stays, a check then finds the old read-only
// disk again), so the copies are let go at once. The test's own mounts are
// made after it enters the namespace.
#pragma once

#include <errno.h>
#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// A mount point as /proc/self/mountinfo writes it (space, tab, newline and
// backslash as \ooo), as the path it is.
inline std::string MountInfoPath(const std::string& AField) {
  std::string path;
  for (std::size_t i = 0; i < AField.size(); ++i) {
    if (AField[i] == '\\' && i + 3 < AField.size() &&
        std::all_of(AField.begin() + i + 1, AField.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      path += char((AField[i + 1] - '0') * 64 + (AField[i + 2] - '0') * 8 + (AField[i + 3] - '0'));
      i += 3;
    } else {
      path += AField[i];
    }
  }
  return path;
}

// Lets go of this namespace's copies of the mounts below the temp folder
// (other tests' disks and cards), deepest first. Call it in a namespace of
// the test's own only.
inline void DropOtherTestsMounts() {
  const std::string temp = std::filesystem::temp_directory_path().lexically_normal().string();
  std::vector<std::string> below;
  std::ifstream info("/proc/self/mountinfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    const std::string path = MountInfoPath(point);
    if (path.size() > temp.size() + 1 && path.compare(0, temp.size(), temp) == 0 && path[temp.size()] == '/')
      below.push_back(path);
  }
  std::sort(below.begin(), below.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& path : below) umount2(path.c_str(), MNT_DETACH);
}

// From here on, what this thread mounts (and the threads and programs it
// starts) is seen by them alone, not by the machine. Empty, or why not.
inline std::string EnterPrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0)
    return std::string("no usable /dev/fuse in a mount namespace of the test's own: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("no usable /dev/fuse: the test's mounts would be seen outside it: ") + std::strerror(errno);
  DropOtherTestsMounts();
  return {};
}

}  // namespace testsupport
