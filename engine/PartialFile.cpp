#include "engine/PartialFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "engine/FFEntries.h"
#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"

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

// --- the journal ---------------------------------------------------------------

std::mutex JournalMutex;
std::string JournalOverride;
bool JournalOverridden = false;
// Partial files this process put away while the journal could not be
// written: taken off with the next write that succeeds, never removed here.
std::set<std::string> PendingForgets;

// The path a journal entry names: absolute, "." and ".." resolved (the
// folder's links are not followed: a file reached by another path is
// another entry, and stays).
std::string EntryPath(const std::string& APath) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(APath, ec);
  return ec ? APath : p.lexically_normal().string();
}

std::string Hex(const std::string& ABytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : ABytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

bool Unhex(const std::string& AText, std::string& ABytes) {
  if (AText.size() % 2) return false;
  ABytes.clear();
  for (size_t i = 0; i < AText.size(); i += 2) {
    auto v = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
    if (!IsHex(AText[i]) || !IsHex(AText[i + 1])) return false;
    ABytes.push_back(static_cast<char>(v(AText[i]) * 16 + v(AText[i + 1])));
  }
  return true;
}

// When a process started (clock ticks since boot), as /proc tells it: 0
// where it is gone, -1 where it cannot be told.
long long ProcessStart(long APid) {
  if (APid <= 0) return -1;
  const int fd = open(("/proc/" + std::to_string(APid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ESRCH ? 0 : -1;
  std::string text(4096, '\0');
  const ssize_t n = ::read(fd, text.data(), text.size());
  close(fd);
  if (n <= 0) return -1;
  text.resize(static_cast<size_t>(n));
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  // After the name: state is field 3, the start time field 22.
  for (int i = 3; i <= 22; ++i)
    if (!(rest >> field)) return -1;
  return std::atoll(field.c_str());
}

struct TJournalEntry {
  long Pid = 0;
  long long Start = 0;
  std::string Path;
};

// The journal held locked against every other writer (other instances
// included) while it lives. Empty Path: no journal can be had.
class TJournal {
 public:
  TJournal() {
    Path = PartialFileJournal();
    if (Path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), ec);
    LockFd = open((Path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock of the open file (not of the process), which network homes
    // keep too; this process's own callers wait on JournalMutex.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int locked = -1;
    while (LockFd >= 0 && (locked = fcntl(LockFd, F_OFD_SETLKW, &whole)) != 0 && errno == EINTR) {
    }
    if (LockFd < 0 || locked != 0) {
      Path.clear();
      return;
    }
    std::ifstream in(Path);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      TJournalEntry e;
      std::string hex;
      if (fields >> e.Pid >> e.Start >> hex && Unhex(hex, e.Path)) Entries.push_back(e);
    }
  }
  ~TJournal() {
    if (LockFd >= 0) close(LockFd);
  }
  bool Usable() const { return !Path.empty(); }
  // Writes the entries whole to a new file that takes the journal's place;
  // what this process forgot while the journal could not be written goes
  // with it.
  bool Write() {
    if (!Usable()) return false;
    std::vector<TJournalEntry> kept;
    for (const TJournalEntry& e : Entries)
      if (!PendingForgets.count(e.Path)) kept.push_back(e);
    std::string text;
    for (const TJournalEntry& e : kept)
      text += std::to_string(e.Pid) + " " + std::to_string(e.Start) + " " + Hex(e.Path) + "\n";
    const std::string temp = Path + ".new";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    const bool written = done == text.size() && fdatasync(fd) == 0;
    if (close(fd) != 0 || !written || std::rename(temp.c_str(), Path.c_str()) != 0) {
      unlink(temp.c_str());
      return false;
    }
    Entries = kept;
    PendingForgets.clear();
    return true;
  }
  std::string Path;
  int LockFd = -1;
  std::vector<TJournalEntry> Entries;
};

long long OwnStart() {
  static const long long start = ProcessStart(getpid());
  return start;
}

// Whether the entry's process is gone for certain: its pid is not running,
// or runs another process (started at another time).
bool OwnerGone(const TJournalEntry& AEntry) {
  if (AEntry.Pid == getpid() && AEntry.Start == OwnStart()) return false;
  const long long start = ProcessStart(AEntry.Pid);
  return start == 0 || (start > 0 && start != AEntry.Start);
}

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
    // The program's own record of it comes first: what a later clean-up may
    // take, should this run never put it away (not recorded, it is never
    // taken), and nothing between the file's making and the run's opening
    // of it by its name.
    NotePartialFile(AName);
    const int fd = open(AName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      ForgetPartialFile(AName);
      if (error == EEXIST) continue;
      return AVERROR(error);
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
    ForgetPartialFile(AName);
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
  struct TCandidate {
    std::string name, path;
    int fd, writeFd;
  };
  std::vector<TCandidate> candidates;
  std::lock_guard<std::mutex> guard(JournalMutex);
  TJournal journal;
  // Nothing is removed where the journal cannot be had.
  if (!journal.Usable()) return 0;
  while (const dirent* e = readdir(d.get())) {
    const std::string name = e->d_name;
    if (!HasStem(name, stem)) continue;
    const std::string path = EntryPath((std::filesystem::path(parts.folder) / name).string());
    // Only what the journal lists as a gone run's, and this process has not
    // put away.
    if (PendingForgets.count(path)) continue;
    bool abandoned = false;
    for (const TJournalEntry& j : journal.Entries)
      if (j.Path == path && OwnerGone(j)) abandoned = true;
    if (!abandoned) continue;
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    int locked = -1;
    int writeFd = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !Listed(AKeep, st)) {
      locked = flock(fd, LOCK_EX | LOCK_NB);
      // Where locks are emulated by record locks (NFS), an exclusive one
      // needs the file open for writing.
      if (locked != 0 && errno == EBADF) {
        writeFd = openat(dirFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat ws {};
        if (writeFd >= 0 && fstat(writeFd, &ws) == 0 && ws.st_ino == st.st_ino && ws.st_dev == st.st_dev)
          locked = flock(writeFd, LOCK_EX | LOCK_NB);
      }
      // A file system without locks: the journal's word that its run is
      // gone is enough.
      if (locked != 0 && NoLocks(errno)) locked = 0;
    }
    // Held by a run that is still writing it (in this process or another):
    // left alone.
    if (locked == 0) {
      candidates.push_back({name, path, fd, writeFd});
    } else {
      if (writeFd >= 0) close(writeFd);
      close(fd);
    }
  }
  // Off the journal first: a file is removed only once its record says so.
  std::erase_if(journal.Entries, [&](const TJournalEntry& j) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const TCandidate& c) { return c.path == j.Path; });
  });
  const bool recorded = !candidates.empty() && journal.Write();
  int removed = 0;
  for (const TCandidate& c : candidates) {
    if (recorded && unlinkat(dirFd, c.name.c_str(), 0) == 0) ++removed;
    if (c.writeFd >= 0) close(c.writeFd);
    close(c.fd);
  }
  return removed;
}

std::string PartialFileJournal() {
  if (JournalOverridden) return JournalOverride;
  std::string base;
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  return base + "/tavrel/partial-files";
}

void SetPartialFileJournal(const std::string& APath) {
  JournalOverride = APath;
  JournalOverridden = !APath.empty();
}

bool NotePartialFile(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  TJournal journal;
  if (!journal.Usable()) return false;
  const std::string path = EntryPath(APath);
  // Entries whose files are gone (their folders removed) go with this write.
  std::erase_if(journal.Entries, [&](const TJournalEntry& e) {
    struct stat st {};
    return e.Path == path || (lstat(e.Path.c_str(), &st) != 0 && errno == ENOENT && OwnerGone(e));
  });
  PendingForgets.erase(path);
  journal.Entries.push_back({static_cast<long>(getpid()), OwnStart(), path});
  return journal.Write();
}

void ForgetPartialFile(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  const std::string path = EntryPath(APath);
  PendingForgets.insert(path);
  TJournal journal;
  if (!journal.Usable()) return;
  // Write() leaves out every pending entry and clears the set once written.
  journal.Write();
}

bool PartialFileAbandoned(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  const std::string path = EntryPath(APath);
  if (PendingForgets.count(path)) return false;
  TJournal journal;
  for (const TJournalEntry& e : journal.Entries)
    if (e.Path == path && OwnerGone(e)) return true;
  return false;
}

bool PartialFileListed(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  const std::string path = EntryPath(APath);
  if (PendingForgets.count(path)) return false;
  TJournal journal;
  return std::any_of(journal.Entries.begin(), journal.Entries.end(),
                     [&](const TJournalEntry& e) { return e.Path == path; });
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

TFileRecord RecordOfOpenFile(int AFd) {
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
  if (readFd != AFd) close(readFd);
  if (!ok) return record;
  record.Size = static_cast<int64_t>(st.st_size);
  record.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  record.Fingerprint = fingerprint;
  return record;
}

TFileRecord RecordOfFile(const std::string& APath) {
  const int fd = open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  const TFileRecord record = RecordOfOpenFile(fd);
  close(fd);
  return record;
}

bool FileMatchesRecord(const std::string& APath, const TFileRecord& ARecord) {
  if (ARecord.Size < 0) return false;
  const TFileRecord now = RecordOfFile(APath);
  return now.Size >= 0 && now == ARecord;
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

namespace {

// Whether ATo's folder lists a name, other than AFrom's own, that folds
// alike with ATo's: one name on a disk that folds case or normalises, and
// so one on every disk. The folder's listing tells it; nothing is asked.
bool FoldedNameListed(const std::string& AFrom, const std::string& ATo) {
  const TPathParts to = Split(ATo), from = Split(AFrom);
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(to.folder.c_str()), closedir);
  if (!d) return false;
  const rtl::String wanted = rtl::FoldedFileName(rtl::FileNameToString(to.name));
  const bool sameFolder = EntryPath(from.folder) == EntryPath(to.folder);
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

void KeepPartialFile(const std::string& APath, int AFd) {
  // The program's own record first: off the journal, never a leftover.
  ForgetPartialFile(APath);
  if (AFd < 0) return;
  // A mark besides, for the user and older versions; nothing here reads it.
  if (fsetxattr(AFd, kKeptAttribute, "1", 1, 0) == 0) return;
  struct stat st {};
  if (fstat(AFd, &st) == 0) fchmod(AFd, (st.st_mode & 07777) | S_ISVTX);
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
