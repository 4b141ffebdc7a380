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
std::string WitnessOverride;
bool WitnessOverridden = false;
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

// This boot of the system, as the kernel names it; empty where it cannot be
// told. A process's number and start time mean something only within one.
const std::string& OwnBoot() {
  static const std::string boot = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    in >> id;
    const bool plain = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
      return IsHex(c) || c == '-';
    });
    return plain ? id : std::string();
  }();
  return boot;
}

long long OwnStart() {
  static const long long start = ProcessStart(getpid());
  return start;
}

struct TJournalEntry {
  long Pid = 0;
  long long Start = 0;
  std::string Boot;  // empty: not known (written by an older version)
  std::string Path;
  bool operator==(const TJournalEntry&) const = default;
};

TJournalEntry OwnEntry(const std::string& APath) {
  return {static_cast<long>(getpid()), OwnStart(), OwnBoot(), APath};
}

// A list of entries in a file of its own, held locked against every other
// writer (other instances included) while the object lives, and written
// whole to a new file that takes its place. Nothing but the file itself and
// its lock is looked at meanwhile: a disk the list names that stops
// answering never holds the lock. Empty Path: the list cannot be had.
class TEntryFile {
 public:
  // ALock: the file whose lock guards the list (its path and ".lock" where
  // none is given).
  explicit TEntryFile(std::string APath, const std::string& ALock = {}) : Path(std::move(APath)) {
    if (Path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), ec);
    LockFd = open((ALock.empty() ? Path + ".lock" : ALock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A lock of the open file (not of the process), which network homes
    // keep too; this process's own callers wait on JournalMutex.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int locked = -1;
    while (LockFd >= 0 && (locked = fcntl(LockFd, F_OFD_SETLKW, &whole)) != 0 && errno == EINTR) {
    }
    if (LockFd < 0 || locked != 0 || !Read(Path, Entries)) Path.clear();
  }
  ~TEntryFile() {
    if (LockFd >= 0) close(LockFd);
  }
  TEntryFile(const TEntryFile&) = delete;
  TEntryFile& operator=(const TEntryFile&) = delete;
  bool Usable() const { return !Path.empty(); }
  // Reads the entries of the list at APath (none where there is no file);
  // false where it cannot be read.
  static bool Read(const std::string& APath, std::vector<TJournalEntry>& AEntries) {
    AEntries.clear();
    const int fd = open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
      if (n > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    if (n < 0) return false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::vector<std::string> words;
      for (std::string w; fields >> w;) words.push_back(w);
      TJournalEntry e;
      // "pid start boot path", or an older version's "pid start path".
      if (words.size() != 3 && words.size() != 4) continue;
      e.Pid = std::atol(words[0].c_str());
      e.Start = std::atoll(words[1].c_str());
      if (words.size() == 4 && words[2] != "-") e.Boot = words[2];
      if (Unhex(words.back(), e.Path)) AEntries.push_back(e);
    }
    return true;
  }
  bool Write(const std::vector<TJournalEntry>& AEntries) {
    if (!Usable()) return false;
    std::string text;
    for (const TJournalEntry& e : AEntries)
      text += std::to_string(e.Pid) + " " + std::to_string(e.Start) + " " + (e.Boot.empty() ? "-" : e.Boot) + " " +
              Hex(e.Path) + "\n";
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
    Entries = AEntries;
    return true;
  }
  std::string Path;
  int LockFd = -1;
  std::vector<TJournalEntry> Entries;
};

uint64_t Fnv64(const std::string& AText) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const unsigned char c : AText) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// Where the witness of a journal lives: a folder of this user's in memory
// (the runtime folder, else /dev/shm), never on a disk, so that it can be
// written when the disk that holds the journal (and maybe the outputs)
// fails. Empty where no such folder can be had.
std::string WitnessFolder() {
  const uid_t uid = geteuid();
  auto ours = [uid](const std::string& AFolder) {
    struct stat st {};
    return lstat(AFolder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
  };
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/' && ours(run))
    return std::string(run) + "/tavrel";
  if (const std::string run = "/run/user/" + std::to_string(uid); ours(run)) return run + "/tavrel";
  const std::string shm = "/dev/shm/tavrel-" + std::to_string(uid);
  mkdir(shm.c_str(), 0700);
  struct stat st {};
  if (lstat(shm.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 077)) return {};
  return shm;
}

// The witness: the entries this journal still lists that their runs put
// away (a file renamed, removed, or kept and told to the user) while the
// journal itself could not be written (its disk read-only, failing or
// full). Until the journal is written again, no run takes them for
// abandoned. It lasts as long as this boot does, as the entries it speaks
// for do.
std::string WitnessPath(const std::string& AJournal) {
  if (WitnessOverridden) return WitnessOverride;
  if (AJournal.empty()) return {};
  // A journal set for tests keeps its witness beside it.
  if (JournalOverridden) return AJournal + ".put-away";
  const std::string folder = WitnessFolder();
  if (folder.empty()) return {};
  char name[64];
  std::snprintf(name, sizeof name, "partial-files-put-away-%016llx", static_cast<unsigned long long>(Fnv64(AJournal)));
  return folder + "/" + name;
}

// The witness's entries, read without its lock (it is only ever replaced
// whole); false where it cannot be had at all, when nothing may be taken
// for abandoned: an entry put away may have had no other place to say so.
bool ReadWitness(const std::string& AJournal, std::vector<TJournalEntry>& AEntries) {
  const std::string path = WitnessPath(AJournal);
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  return std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec) &&
         TEntryFile::Read(path, AEntries);
}

// The witnesses of one folder share one lock.
std::string WitnessLock(const std::string& AWitness) {
  return AWitness.empty() ? std::string() : (std::filesystem::path(AWitness).parent_path() / "put-away.lock").string();
}

// Adds AEntries to the witness; false where it cannot be written.
bool TellWitness(const std::string& AJournal, const std::vector<TJournalEntry>& AEntries) {
  const std::string path = WitnessPath(AJournal);
  TEntryFile witness(path, WitnessLock(path));
  if (!witness.Usable()) return false;
  std::vector<TJournalEntry> all = witness.Entries;
  for (const TJournalEntry& e : AEntries)
    if (std::find(all.begin(), all.end(), e) == all.end()) all.push_back(e);
  return all.size() == witness.Entries.size() || witness.Write(all);
}

// Whether the entry's process is gone for certain: its pid is not running,
// or runs another process (started at another time).
bool OwnerGone(const TJournalEntry& AEntry) {
  if (AEntry.Pid == getpid() && AEntry.Start == OwnStart()) return false;
  const long long start = ProcessStart(AEntry.Pid);
  return start == 0 || (start > 0 && start != AEntry.Start);
}

// The journal and its witness, as they stand now, the journal held locked.
struct TJournal {
  TJournal() : File(PartialFileJournal()) {
    WitnessUsable = File.Usable() && ReadWitness(File.Path, Witness);
  }
  bool Usable() const { return File.Usable(); }
  // Whether the entry's run put its file away: told to the journal's
  // witness, or by this process while the journal could not be written.
  bool PutAway(const TJournalEntry& AEntry) const {
    if (AEntry == OwnEntry(AEntry.Path) && PendingForgets.count(AEntry.Path)) return true;
    return std::find(Witness.begin(), Witness.end(), AEntry) != Witness.end();
  }
  // Whether the entry's file is the abandoned work of a run, for certain:
  // its run is gone, it was made in this boot (a process number and start
  // time of another boot say nothing of it, and what told its end may have
  // gone with that boot: a finished file kept and told to the user while
  // the journal's disk was read-only, then the machine restarted), and
  // nothing says it was put away. Where anything is unsure, it is not.
  bool Abandoned(const TJournalEntry& AEntry) const {
    return WitnessUsable && !OwnBoot().empty() && AEntry.Boot == OwnBoot() && !PutAway(AEntry) && OwnerGone(AEntry);
  }
  // Whether the journal lists APath as work not put away (of a run gone or not).
  bool Lists(const std::string& APath) const {
    return std::any_of(File.Entries.begin(), File.Entries.end(),
                       [&](const TJournalEntry& e) { return e.Path == APath && !PutAway(e); });
  }
  // Writes AEntries, less what was put away and what another boot left
  // (never taken, listed or not); what the witness held for them is then
  // said by the journal itself, and goes.
  bool Write(std::vector<TJournalEntry> AEntries) {
    std::erase_if(AEntries, [&](const TJournalEntry& e) { return PutAway(e) || e.Boot != OwnBoot(); });
    if (!File.Write(AEntries)) return false;
    PendingForgets.clear();
    if (!Witness.empty()) {
      const std::string path = WitnessPath(File.Path);
      TEntryFile witness(path, WitnessLock(path));
      if (witness.Usable()) {
        std::vector<TJournalEntry> still = witness.Entries;
        std::erase_if(still, [&](const TJournalEntry& e) {
          return std::find(AEntries.begin(), AEntries.end(), e) == AEntries.end();
        });
        // An empty witness is no file at all.
        if (still.empty())
          unlink(witness.Path.c_str());
        else if (still.size() != witness.Entries.size())
          witness.Write(still);
      }
    }
    return true;
  }
  TEntryFile File;
  std::vector<TJournalEntry> Witness;
  bool WitnessUsable = false;
};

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
  // The folder is looked at without the journal's lock: where its disk
  // stops answering, this run waits alone.
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(parts.folder.c_str()), closedir);
  if (!d) return 0;
  const int dirFd = dirfd(d.get());
  std::vector<std::string> names;
  while (const dirent* e = readdir(d.get()))
    if (HasStem(e->d_name, stem)) names.emplace_back(e->d_name);
  struct TCandidate {
    std::string name;
    TJournalEntry entry;
    int fd = -1, writeFd = -1;
  };
  std::vector<TCandidate> candidates;
  // Entries of this target's abandoned files that are gone from the folder
  // (removed by hand): they go from the journal with the next write.
  std::vector<TJournalEntry> gone;
  {
    // Only what the journal lists as abandoned work; nothing where the
    // journal cannot be had.
    std::lock_guard<std::mutex> guard(JournalMutex);
    TJournal journal;
    if (!journal.Usable()) return 0;
    const std::string folder = EntryPath(parts.folder);
    for (const TJournalEntry& j : journal.File.Entries) {
      const std::filesystem::path p(j.Path);
      if (p.parent_path() != folder || !HasStem(p.filename().string(), stem) || !journal.Abandoned(j)) continue;
      if (std::find(names.begin(), names.end(), p.filename().string()) == names.end())
        gone.push_back(j);
      else
        candidates.push_back({p.filename().string(), j});
    }
  }
  std::erase_if(candidates, [&](TCandidate& c) {
    c.fd = openat(dirFd, c.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (c.fd < 0) return true;
    struct stat st {};
    int locked = -1;
    if (fstat(c.fd, &st) == 0 && S_ISREG(st.st_mode) && !Listed(AKeep, st)) {
      locked = flock(c.fd, LOCK_EX | LOCK_NB);
      // Where locks are emulated by record locks (NFS), an exclusive one
      // needs the file open for writing.
      if (locked != 0 && errno == EBADF) {
        c.writeFd = openat(dirFd, c.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat ws {};
        if (c.writeFd >= 0 && fstat(c.writeFd, &ws) == 0 && ws.st_ino == st.st_ino && ws.st_dev == st.st_dev)
          locked = flock(c.writeFd, LOCK_EX | LOCK_NB);
      }
      // A file system without locks: the journal's word that its run is
      // gone is enough.
      if (locked != 0 && NoLocks(errno)) locked = 0;
    }
    // Held by a run that is still writing it (in this process or another):
    // left alone.
    if (locked == 0) return false;
    if (c.writeFd >= 0) close(c.writeFd);
    close(c.fd);
    return true;
  });
  if (candidates.empty() && gone.empty()) return 0;
  // Off the journal first: a file is removed only once its record says so,
  // and only where the entry is still there to take off (another start may
  // have taken it meanwhile, and the file with it).
  std::vector<TCandidate*> taken;
  {
    std::lock_guard<std::mutex> guard(JournalMutex);
    TJournal journal;
    if (journal.Usable()) {
      std::vector<TJournalEntry> entries = journal.File.Entries;
      for (TCandidate& c : candidates)
        if (std::find(entries.begin(), entries.end(), c.entry) != entries.end() && journal.Abandoned(c.entry)) {
          std::erase(entries, c.entry);
          taken.push_back(&c);
        }
      const size_t before = entries.size();
      for (const TJournalEntry& g : gone) std::erase(entries, g);
      if ((!taken.empty() || entries.size() != before) && !journal.Write(entries)) taken.clear();
    }
  }
  int removed = 0;
  for (TCandidate* c : taken) {
    // Still the file that was looked at under that name.
    struct stat named {}, open {};
    if (fstatat(dirFd, c->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(c->fd, &open) == 0 &&
        named.st_dev == open.st_dev && named.st_ino == open.st_ino && unlinkat(dirFd, c->name.c_str(), 0) == 0)
      ++removed;
  }
  for (const TCandidate& c : candidates) {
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

void SetPartialFileWitness(const std::string& APath) {
  WitnessOverride = APath;
  WitnessOverridden = !APath.empty();
}

bool NotePartialFile(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  TJournal journal;
  if (!journal.Usable()) return false;
  const std::string path = EntryPath(APath);
  std::vector<TJournalEntry> entries = journal.File.Entries;
  std::erase_if(entries, [&](const TJournalEntry& e) { return e.Path == path; });
  PendingForgets.erase(path);
  entries.push_back(OwnEntry(path));
  return journal.Write(entries);
}

void ForgetPartialFile(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  PendingForgets.insert(EntryPath(APath));
  TJournal journal;
  // Write() leaves out every pending entry and clears the set once written.
  if (journal.Usable() && journal.Write(journal.File.Entries)) return;
  // The journal cannot be told now (its disk read-only, failing or full):
  // its witness is, so that no later run takes the file for abandoned.
  std::vector<TJournalEntry> pending;
  for (const std::string& p : PendingForgets) pending.push_back(OwnEntry(p));
  TellWitness(PartialFileJournal(), pending);
}

bool PartialFileAbandoned(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  const std::string path = EntryPath(APath);
  TJournal journal;
  return journal.Usable() && std::any_of(journal.File.Entries.begin(), journal.File.Entries.end(), [&](const TJournalEntry& e) {
           return e.Path == path && journal.Abandoned(e);
         });
}

bool PartialFileListed(const std::string& APath) {
  std::lock_guard<std::mutex> guard(JournalMutex);
  TJournal journal;
  return journal.Lists(EntryPath(APath));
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

std::string KeepUnderFreeName(const std::string& APartial, const std::string& ATarget,
                              const std::function<bool(const std::string&)>& ATaken) {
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
    if (ATaken && ATaken(path)) continue;
    if (RenameNoReplace(APartial, path) == 0) return path;
    if (errno != EEXIST) return {};
  }
  errno = EEXIST;
  return {};
}

}  // namespace engine
