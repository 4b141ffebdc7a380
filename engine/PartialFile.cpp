#include "engine/PartialFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/FFEntries.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"

namespace engine {

namespace {

constexpr char kPartSuffix[] = ".part";
constexpr size_t kPartSuffixLength = sizeof kPartSuffix - 1;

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

// flock's answers where the file system keeps no locks at all (NFS without
// its lock service, some FUSE and network file systems, which may also call
// the request invalid), as against a lock that another holds.
bool NoLocks(int AError) {
  return AError == ENOLCK || AError == ENOSYS || AError == EOPNOTSUPP || AError == EINVAL;
}

// The longest name a partial file of a target in AParts' folder may have:
// the folder's limit, and within the system's path limit where the
// target's path is.
size_t PartialNameMax(const TPathParts& AParts) {
  size_t nameMax = NameMax(AParts.folder);
  const size_t pathRoom = PATH_MAX - 1 - AParts.folder.size() - 1;
  if (AParts.folder.size() + 1 + AParts.name.size() < PATH_MAX && pathRoom < nameMax) nameMax = pathRoom;
  return nameMax;
}

// The path of the path relative to the current folder, "." and ".."
// resolved, for comparing folders.
std::string AbsolutePath(const std::string& APath) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(APath, ec);
  return ec ? APath : p.lexically_normal().string();
}

}  // namespace

std::string PartialFileName(const std::string& ATargetName, unsigned ANumber, size_t ANameMax) {
  const std::string suffix = (ANumber == 0 ? std::string() : "." + std::to_string(ANumber)) + kPartSuffix;
  const size_t room = ANameMax > suffix.size() ? ANameMax - suffix.size() : 1;
  return CutOnCharacter(ATargetName, room) + suffix;
}

bool IsPartialFileName(const std::string& AName) {
  return AName.size() > kPartSuffixLength && AName.ends_with(kPartSuffix);
}

int CreatePartialFile(const std::string& APath, std::string& AName, int& ALockFd, bool& ALocked,
                      bool* ALockFailed) {
  ALockFd = -1;
  ALocked = false;
  if (ALockFailed) *ALockFailed = false;
  const TPathParts parts = Split(APath);
  const size_t nameMax = PartialNameMax(parts);
  for (unsigned number = 0; number < 10000; ++number) {
    AName = (std::filesystem::path(parts.folder) / PartialFileName(parts.name, number, nameMax)).string();
    // A new file, never one that stands at the name (a killed run's, the
    // user's own): the next number is tried instead.
    const int fd = open(AName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return AVERROR(errno);
    }
    const int lockError = flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if ((lockError == 0 || NoLocks(lockError)) && NamesOpenFile(AName, fd)) {
      ALockFd = fd;
      ALocked = lockError == 0;
      return 0;
    }
    // Given up: what this attempt made goes now, before anyone was told of
    // it, and only while the name still leads to it.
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

int WriteOutFile(int AFd) {
  // One call, however long its disk takes: how long a call takes tells
  // nothing of whether its disk will answer.
  while (fsync(AFd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int SyncFolderOf(const std::string& APath) {
  const int fd = open(Split(APath).folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  // A file system that syncs no folder (it keeps names as it is told).
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF) error = 0;
  return error;
}

bool OnDiskTakenAway(int AFd, const std::string& APartial) {
  struct stat own {};
  if (AFd < 0 || fstat(AFd, &own) != 0 || own.st_nlink == 0) return false;
  struct stat folder {};
  if (stat(Split(APartial).folder.c_str(), &folder) == 0 && folder.st_dev == own.st_dev) return false;
  // Its name on its own disk, as the system gives it for a disk no longer
  // in the tree (the path from that disk's root).
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
  std::string path(PATH_MAX, '\0');
  const ssize_t n = readlink(link, path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return false;
  path.resize(static_cast<size_t>(n));
  // A name that leads to it in the tree (its folder renamed or moved on the
  // same disk) is no disk taken away.
  if (path.front() == '/' && NamesOpenFile(path, AFd)) return false;
  return Split(path).name == Split(APartial).name;
}

// --- records of written files ---------------------------------------------------

namespace {

constexpr int kFingerprintBlocks = 16;
constexpr int64_t kFingerprintBlock = 64 * 1024;

uint64_t Fnv(uint64_t AHash, const unsigned char* AData, size_t ASize) {
  for (size_t i = 0; i < ASize; ++i) {
    AHash ^= AData[i];
    AHash *= 0x100000001b3ull;
  }
  return AHash;
}

// A fingerprint of the content: the whole of a file up to 1 MiB, else 16
// blocks of 64 KiB spread evenly from its first byte to its last.
uint64_t Fingerprint(int AFd, int64_t ASize, bool& AOk) {
  AOk = true;
  uint64_t hash = 0xcbf29ce484222325ull;
  std::vector<unsigned char> buffer(static_cast<size_t>(kFingerprintBlock));
  auto readAt = [&](int64_t AOffset, int64_t ALength) {
    int64_t done = 0;
    while (done < ALength) {
      const ssize_t n = pread(AFd, buffer.data(), static_cast<size_t>(ALength - done), AOffset + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        AOk = false;
        return;
      }
      hash = Fnv(hash, buffer.data(), static_cast<size_t>(n));
      done += n;
    }
  };
  if (ASize <= kFingerprintBlocks * kFingerprintBlock) {
    for (int64_t at = 0; at < ASize && AOk; at += kFingerprintBlock) readAt(at, std::min(kFingerprintBlock, ASize - at));
  } else {
    const int64_t step = (ASize - kFingerprintBlock) / (kFingerprintBlocks - 1);
    for (int i = 0; i < kFingerprintBlocks && AOk; ++i) readAt(step * i, kFingerprintBlock);
  }
  return hash;
}

}  // namespace

namespace {

// A hash of the whole content from its first byte to its last; false where
// it cannot all be read.
bool ContentHash(int AFd, int64_t ASize, uint64_t& AHash) {
  std::vector<unsigned char> buffer(1 << 20);
  uint64_t h = 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(ASize);
  int64_t at = 0;
  while (at < ASize) {
    const ssize_t n = pread(AFd, buffer.data(), static_cast<size_t>(std::min<int64_t>(ASize - at, 1 << 20)), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    size_t i = 0;
    for (; i + 8 <= static_cast<size_t>(n); i += 8) {
      uint64_t word;
      std::memcpy(&word, buffer.data() + i, 8);
      h = (h ^ word) * 0xff51afd7ed558ccdull;
      h ^= h >> 31;
    }
    for (; i < static_cast<size_t>(n); ++i) h = (h ^ buffer[i]) * 0x100000001b3ull;
    at += n;
  }
  // Never 0, which stands for "not taken".
  AHash = h ? h : 1;
  return true;
}

}  // namespace

TFileRecord RecordOfOpenFile(int AFd, bool AWhole) {
  TFileRecord record;
  struct stat st {};
  if (AFd < 0 || fstat(AFd, &st) != 0 || !S_ISREG(st.st_mode)) return record;
  // A descriptor open for writing only is read through a new one of the
  // same file (its name may have changed meanwhile).
  int readFd = AFd;
  if ((fcntl(AFd, F_GETFL) & O_ACCMODE) == O_WRONLY) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
    readFd = open(link, O_RDONLY | O_CLOEXEC);
    struct stat rs {};
    if (readFd >= 0 && (fstat(readFd, &rs) != 0 || rs.st_ino != st.st_ino || rs.st_dev != st.st_dev)) {
      close(readFd);
      readFd = -1;
    }
    if (readFd < 0) return record;
  }
  bool ok = false;
  const uint64_t fingerprint = Fingerprint(readFd, static_cast<int64_t>(st.st_size), ok);
  uint64_t content = 0;
  if (ok && AWhole) ok = ContentHash(readFd, static_cast<int64_t>(st.st_size), content);
  if (readFd != AFd) close(readFd);
  if (!ok) return record;
  record.Size = static_cast<int64_t>(st.st_size);
  record.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  record.Fingerprint = fingerprint;
  record.Content = content;
  return record;
}

TFileRecord RecordOfFileHead(const std::string& APath, int64_t AHead) {
  TFileRecord record;
  const int fd = open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return record;
  struct stat st {};
  bool ok = false;
  uint64_t fingerprint = 0;
  if (AHead >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= AHead)
    fingerprint = Fingerprint(fd, AHead, ok);
  close(fd);
  if (!ok) return record;
  record.Size = AHead;
  record.Fingerprint = fingerprint;
  return record;
}

TFileRecord RecordOfFile(const std::string& APath, bool AWhole) {
  const int fd = open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  const TFileRecord record = RecordOfOpenFile(fd, AWhole);
  close(fd);
  return record;
}

bool FileMatchesRecord(const std::string& APath, const TFileRecord& ARecord) {
  if (ARecord.Size < 0) return false;
  const TFileRecord now = RecordOfFile(APath, ARecord.Content != 0);
  return now.Size >= 0 && now == ARecord;
}

bool FileHoldsRecordedBytes(const std::string& APath, const TFileRecord& ARecord, bool AWhole) {
  if (ARecord.Size < 0 || (AWhole && ARecord.Content == 0)) return false;
  const TFileRecord now = RecordOfFile(APath, AWhole);
  return now.Size >= 0 && now.Size == ARecord.Size && now.Fingerprint == ARecord.Fingerprint &&
         (!AWhole || now.Content == ARecord.Content);
}

namespace {

// Whether AName is one of the partial files' names of the target ATargetName
// (PartialFileName, any number) in a folder whose names take ANameMax bytes.
bool IsPartialFileOf(const std::string& AName, const std::string& ATargetName, size_t ANameMax) {
  if (!IsPartialFileName(AName)) return false;
  if (AName == PartialFileName(ATargetName, 0, ANameMax)) return true;
  const std::string head = AName.substr(0, AName.size() - kPartSuffixLength);
  const size_t dot = head.rfind('.');
  if (dot == std::string::npos || dot + 1 == head.size() || head[dot + 1] == '0') return false;
  const std::string digits = head.substr(dot + 1);
  if (digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
  return AName == PartialFileName(ATargetName, static_cast<unsigned>(std::stoul(digits)), ANameMax);
}

}  // namespace

bool PartialFileHeld(const std::string& APath) {
  const TPathParts parts = Split(APath);
  const size_t nameMax = PartialNameMax(parts);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(parts.folder.c_str()), closedir);
  if (!d) return false;
  const int dirFd = dirfd(d.get());
  bool held = false;
  while (const dirent* e = readdir(d.get())) {
    if (held) break;
    const std::string name = e->d_name;
    if (!IsPartialFileOf(name, parts.name, nameMax)) continue;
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
  // A visible name that says what it is, gone at once; never one that is
  // there already.
  std::string probe = (std::filesystem::path(Split(APath).folder) / "tavrel-name-check-XXXXXX").string();
  const int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

namespace {

// Whether ATo's folder lists a name, other than AFrom's own, that folds
// alike with ATo's: one name on a disk that folds case or normalises, and
// so one on every disk. The folder's listing tells it; nothing is asked.
bool FoldedNameListed(const std::string& AFrom, const std::string& ATo) {
  const TPathParts to = Split(ATo), from = Split(AFrom);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(to.folder.c_str()), closedir);
  if (!d) return false;
  const rtl::String wanted = rtl::FoldedFileName(rtl::FileNameToString(to.name));
  const bool sameFolder = AbsolutePath(from.folder) == AbsolutePath(to.folder);
  while (const dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || (sameFolder && name == from.name)) continue;
    if (rtl::FoldedFileName(rtl::FileNameToString(name)) == wanted) return true;
  }
  return false;
}

}  // namespace

bool OtherSpellingListed(const std::string& APath) {
  const TPathParts parts = Split(APath);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(parts.folder.c_str()), closedir);
  if (!d) return false;
  const rtl::String wanted = rtl::FoldedFileName(rtl::FileNameToString(parts.name));
  while (const dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (name != parts.name && rtl::FoldedFileName(rtl::FileNameToString(name)) == wanted) return true;
  }
  return false;
}

int RenameNoReplace(const std::string& AFrom, const std::string& ATo) {
  if (FoldedNameListed(AFrom, ATo)) {
    errno = EEXIST;
    return -1;
  }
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

namespace {

// APartial renamed to the first free name of ATarget's stem, ATag, then
// (after the first, where ATag is empty from the first) "_" and a number,
// and ATarget's extension, in APartial's folder.
std::string KeepUnderFreeNameTagged(const std::string& APartial, const std::string& ATarget, const std::string& ATag,
                                    const std::function<bool(const std::string&)>& ATaken,
                                    std::string* AMaybeAt = nullptr) {
  const TPathParts from = Split(APartial);
  const std::string name = Split(ATarget).name;
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  const std::string stem = name.substr(0, name.size() - ext.size());
  const size_t nameMax = NameMax(from.folder);
  for (unsigned n = ATag.empty() ? 1 : 0; n < 10000; ++n) {
    const std::string number = ATag + (n == 0 ? std::string() : "_" + std::to_string(n));
    const size_t room = nameMax > number.size() + ext.size() ? nameMax - number.size() - ext.size() : 1;
    const std::string path =
        (std::filesystem::path(from.folder) / (CutOnCharacter(stem, room) + number + ext)).string();
    if (ATaken && ATaken(path)) continue;
    if (RenameNoReplace(APartial, path) == 0) return path;
    if (errno != EEXIST) {
      if (AMaybeAt && RenameMayHaveBeenDone(errno)) *AMaybeAt = path;
      return {};
    }
  }
  errno = EEXIST;
  return {};
}

}  // namespace

std::string KeepUnderFreeName(const std::string& APartial, const std::string& ATarget,
                              const std::function<bool(const std::string&)>& ATaken, std::string* AMaybeAt) {
  return KeepUnderFreeNameTagged(APartial, ATarget, {}, ATaken, AMaybeAt);
}

bool RenameMayHaveBeenDone(int AError) { return AError == ECONNABORTED || AError == ENOTCONN || AError == EIO; }

std::string KeepIncompleteUnderFreeName(const std::string& APartial, const std::string& ATarget,
                                        const std::function<bool(const std::string&)>& ATaken) {
  return KeepUnderFreeNameTagged(APartial, ATarget, kIncompleteTag, ATaken);
}

}  // namespace engine
