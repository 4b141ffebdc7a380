#include "engine/PartialFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/FFEntries.h"

namespace engine {

namespace {

constexpr size_t kSuffixLength = 12;  // ".xxxxxx.part"

struct TPathParts {
  std::string folder;  // "." for a bare name
  std::string name;
};

TPathParts Split(const std::string& APath) {
  const std::filesystem::path p(APath);
  TPathParts r{p.parent_path().string(), p.filename().string()};
  if (r.folder.empty()) r.folder = ".";
  return r;
}

// The longest name the folder takes, in bytes. Some file systems count their
// limit in characters of several bytes each (vfat and exFAT claim 1530), and
// refuse a longer name all the same: no name made here exceeds 255.
size_t NameMax(const std::string& AFolder) {
  errno = 0;
  const long n = pathconf(AFolder.c_str(), _PC_NAME_MAX);
  return n > 0 && n < NAME_MAX ? static_cast<size_t>(n) : NAME_MAX;
}

// The head of AText within AMax bytes, never ending inside a UTF-8 character.
std::string CutOnCharacter(const std::string& AText, size_t AMax) {
  if (AText.size() <= AMax) return AText;
  size_t n = AMax;
  while (n > 1 && (static_cast<unsigned char>(AText[n]) & 0xC0) == 0x80) --n;
  return AText.substr(0, n);
}

bool Listed(const std::vector<TFileId>& AFiles, const struct stat& ASt) {
  for (const TFileId& f : AFiles)
    if (f.Device == static_cast<uint64_t>(ASt.st_dev) && f.Inode == static_cast<uint64_t>(ASt.st_ino)) return true;
  return false;
}

// flock's answers where the file system keeps no locks at all (NFS without
// its lock service, some FUSE and network file systems, which may also call
// the request invalid), as against a lock that another holds.
bool NoLocks(int AError) {
  return AError == ENOLCK || AError == ENOSYS || AError == EOPNOTSUPP || AError == EINVAL;
}

// The mark of a kept partial file: an extended attribute, or where the file
// system keeps none, the sticky bit, which means nothing for a regular file
// on this system and which no run sets on the files it creates.
constexpr const char* kKeptAttribute = "user.tavrel.kept";

bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); }

// The partial file's path for a target in AFolder; the stem also keeps the
// whole path within the system's path limit where the target's path is.
std::string StemFor(const TPathParts& AParts) {
  size_t nameMax = NameMax(AParts.folder);
  const size_t pathRoom = PATH_MAX - 1 - AParts.folder.size() - 1;
  if (AParts.folder.size() + 1 + AParts.name.size() < PATH_MAX && pathRoom < nameMax) nameMax = pathRoom;
  return PartialFileStem(AParts.name, nameMax);
}

bool HasStem(const std::string& AName, const std::string& AStem) {
  return AName.size() == 1 + AStem.size() + kSuffixLength && AName[0] == '.' &&
         AName.compare(1, AStem.size(), AStem) == 0 && IsPartialFileName(AName);
}

}  // namespace

std::string PartialFileStem(const std::string& ATargetName, size_t ANameMax) {
  const size_t room = ANameMax > 1 + kSuffixLength ? ANameMax - 1 - kSuffixLength : 1;
  return CutOnCharacter(ATargetName, room);
}

bool IsPartialFileName(const std::string& AName) {
  if (AName.size() < 2 + kSuffixLength || AName[0] != '.') return false;
  const size_t s = AName.size() - kSuffixLength;
  if (AName[s] != '.' || AName.compare(s + 7, 5, ".part") != 0) return false;
  for (size_t i = s + 1; i < s + 7; ++i)
    if (!IsHex(AName[i])) return false;
  return true;
}

int CreatePartialFile(const std::string& APath, std::string& AName, int& ALockFd, bool& ALocked,
                      bool* ALockFailed) {
  static std::atomic<unsigned> counter{0};
  ALockFd = -1;
  ALocked = false;
  if (ALockFailed) *ALockFailed = false;
  const TPathParts parts = Split(APath);
  const std::string stem = StemFor(parts);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const unsigned n = (static_cast<unsigned>(getpid()) * 2654435761u) ^ (counter++ * 40503u) ^
                       static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x.part", n & 0xffffff);
    AName = (std::filesystem::path(parts.folder) / ("." + stem + suffix)).string();
    const int fd = open(AName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return AVERROR(errno);
    }
    const int lockError = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    // Another start that found the file before the lock was taken may hold
    // it as a leftover, or have removed it: then the name no longer leads
    // here, or soon will not. Without locks nobody takes it for one.
    if ((lockError == 0 || NoLocks(lockError)) && NamesOpenFile(AName, fd)) {
      ALockFd = fd;
      ALocked = lockError == 0;
      return 0;
    }
    // Given up: what this attempt made goes now, not with a cleanup that
    // may never come.
    if (NamesOpenFile(AName, fd)) unlink(AName.c_str());
    close(fd);
    if (lockError != 0 && lockError != EWOULDBLOCK && !NoLocks(lockError)) {
      if (ALockFailed) *ALockFailed = true;
      return AVERROR(lockError);
    }
  }
  return AVERROR(EEXIST);
}

bool NamesOpenFile(const std::string& AName, int AFd) {
  struct stat named {};
  if (stat(AName.c_str(), &named) != 0) return false;
  struct stat open {};
  return AFd < 0 || (fstat(AFd, &open) == 0 && open.st_ino == named.st_ino && open.st_dev == named.st_dev);
}

std::string OpenFilePath(int AFd) {
  if (AFd < 0) return {};
  struct stat st {};
  if (fstat(AFd, &st) != 0 || st.st_nlink == 0) return {};
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
  std::string path(PATH_MAX, '\0');
  const ssize_t n = readlink(link, path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return {};
  path.resize(static_cast<size_t>(n));
  // Only a name that still leads to the file is worth telling.
  return path.front() == '/' && NamesOpenFile(path, AFd) ? path : std::string();
}

int RemoveStalePartialFiles(const std::string& APath, const std::vector<TFileId>& AKeep) {
  const TPathParts parts = Split(APath);
  const std::string stem = StemFor(parts);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(parts.folder.c_str()), closedir);
  if (!d) return 0;
  const int dirFd = dirfd(d.get());
  int removed = 0;
  while (const dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (!HasStem(name, stem)) continue;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    int locked = -1;
    int writeFd = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !Listed(AKeep, st) && !PartialFileKept(fd)) {
      locked = flock(fd, LOCK_EX | LOCK_NB);
      // Where locks are emulated by record locks (NFS), an exclusive one
      // needs the file open for writing.
      if (locked != 0 && errno == EBADF) {
        writeFd = openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat ws {};
        if (writeFd >= 0 && fstat(writeFd, &ws) == 0 && ws.st_ino == st.st_ino && ws.st_dev == st.st_dev)
          locked = flock(writeFd, LOCK_EX | LOCK_NB);
      }
    }
    // Held by a run that is still writing it (in this process or another),
    // or on a file system without locks: left alone.
    if (locked == 0 && unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
    if (writeFd >= 0) close(writeFd);
    close(fd);
  }
  return removed;
}

bool PartialFileHeld(const std::string& APath) {
  const TPathParts parts = Split(APath);
  const std::string stem = StemFor(parts);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(parts.folder.c_str()), closedir);
  if (!d) return false;
  const int dirFd = dirfd(d.get());
  bool held = false;
  while (const dirent* e = readdir(d.get())) {
    if (held) break;
    const std::string name = e->d_name;
    if (!HasStem(name, stem)) continue;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    // A shared lock is refused only while a writer holds its exclusive one;
    // it is given back at once.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
  }
  return held;
}

bool NameRefused(const std::string& APath, int AError) {
  if (AError == EINVAL || AError == EILSEQ || AError == ENAMETOOLONG) return true;
  // FAT answers a name it does not take as if the folder were missing or
  // not to be written.
  if (AError != ENOENT && AError != EPERM && AError != EACCES) return false;
  std::string probe = (std::filesystem::path(Split(APath).folder) / ".tavrel-probe-XXXXXX").string();
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

int RenameNoReplace(const std::string& AFrom, const std::string& ATo) {
  if (renameat2(AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without that kind of rename: a link, which no more
  // replaces a file than it.
  if (link(AFrom.c_str(), ATo.c_str()) == 0) {
    unlink(AFrom.c_str());
    return 0;
  }
  if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)) return -1;
  // Nor links (FAT): the name is looked at just before; nothing better is
  // to be had there.
  struct stat st {};
  if (lstat(ATo.c_str(), &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return std::rename(AFrom.c_str(), ATo.c_str());
}

void MarkKeptPartialFile(int AFd) {
  if (AFd < 0) return;
  if (fsetxattr(AFd, kKeptAttribute, "1", 1, 0) == 0) return;
  struct stat st {};
  if (fstat(AFd, &st) == 0) fchmod(AFd, (st.st_mode & 07777) | S_ISVTX);
}

bool PartialFileKept(int AFd) {
  char value[4];
  if (fgetxattr(AFd, kKeptAttribute, value, sizeof value) >= 0) return true;
  struct stat st {};
  return fstat(AFd, &st) == 0 && (st.st_mode & S_ISVTX) != 0;
}

std::string KeepUnderFreeName(const std::string& APartial, const std::string& ATarget) {
  const TPathParts from = Split(APartial);
  const std::string name = Split(ATarget).name;
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  const std::string stem = name.substr(0, name.size() - ext.size());
  const size_t nameMax = NameMax(from.folder);
  for (unsigned n = 1; n < 10000; ++n) {
    const std::string number = "_" + std::to_string(n);
    const size_t room = nameMax > number.size() + ext.size() ? nameMax - number.size() - ext.size() : 1;
    const std::string path =
        (std::filesystem::path(from.folder) / (CutOnCharacter(stem, room) + number + ext)).string();
    if (RenameNoReplace(APartial, path) == 0) return path;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace engine
