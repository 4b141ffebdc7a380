#include "platform/shell/Trash.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <utility>

#include "platform/rtl/FileSys.h"

#include "platform/shell/ShellNamespace.h"
#include "platform/shell/SystemFolders.h"

namespace shell {

namespace {

std::string ParentOf(const std::string& Path) {
  const auto p = Path.rfind('/');
  if (p == std::string::npos) return ".";
  return p == 0 ? std::string("/") : Path.substr(0, p);
}

// The absolute path of an item without following its last component (a
// link is trashed as the link).
std::string AbsoluteItemPath(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  if (Path.empty()) return Path;
  const auto slash = Path.rfind('/');
  const std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
  const std::string parent = slash == std::string::npos ? std::string(".") : ParentOf(Path);
  char buf[PATH_MAX];
  if (!::realpath(parent.c_str(), buf)) return std::string();
  return JoinPath(buf, name);
}

// The device of the nearest part of Path that exists.
bool DeviceOfNearest(std::string Path, dev_t& Dev) {
  for (;;) {
    struct stat st;
    if (::stat(Path.c_str(), &st) == 0) {
      Dev = st.st_dev;
      return true;
    }
    if (Path == "/" || Path.empty()) return false;
    Path = ParentOf(Path);
  }
}

// The top directory of the mount that holds Path (an existing absolute path).
std::string TopDirOf(const std::string& Path) {
  struct stat st;
  if (::lstat(Path.c_str(), &st) != 0) return std::string();
  std::string dir = Path;
  const dev_t dev = st.st_dev;
  while (dir != "/") {
    const std::string up = ParentOf(dir);
    struct stat ps;
    if (::stat(up.c_str(), &ps) != 0 || ps.st_dev != dev) break;
    dir = up;
  }
  return dir;
}

int MakeDir(const std::string& Path, mode_t Mode) {
  if (::mkdir(Path.c_str(), Mode) == 0) return 0;
  if (errno != EEXIST) return errno;
  struct stat st;
  if (::stat(Path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int MakeDirs(const std::string& Path, mode_t Mode) {
  if (Path.empty() || Path == "/") return 0;
  struct stat st;
  if (::stat(Path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (int r = MakeDirs(ParentOf(Path), 0700)) return r;
  return MakeDir(Path, Mode);
}

bool WriteAll(int Fd, const std::string& Text) {
  std::size_t done = 0;
  while (done < Text.size()) {
    const ssize_t n = ::write(Fd, Text.data() + done, Text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// A descriptor, closed when it goes.
class TFd {
 public:
  explicit TFd(int Fd = -1) : fd_(Fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  TFd(TFd&& Other) noexcept : fd_(std::exchange(Other.fd_, -1)) {}
  TFd& operator=(TFd&& Other) noexcept {
    if (this != &Other) Reset(std::exchange(Other.fd_, -1));
    return *this;
  }
  ~TFd() { Reset(); }
  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset(int Fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = Fd;
  }

 private:
  int fd_;
};

// Moves From (in FromDir) to To (in ToDir) unless To exists (EEXIST then):
// the kernel's no-replace rename, or a hard link and an unlink where the
// file system has no such rename.
int MoveNoReplaceAt(int FromDir, const std::string& From, int ToDir, const std::string& To) {
  if (::renameat2(FromDir, From.c_str(), ToDir, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  struct stat st;
  if (::fstatat(FromDir, From.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    if (::linkat(FromDir, From.c_str(), ToDir, To.c_str(), 0) != 0) return errno;
    if (::unlinkat(FromDir, From.c_str(), 0) != 0) {
      const int code = errno;
      ::unlinkat(ToDir, To.c_str(), 0);
      return code;
    }
    return 0;
  }
  // A folder cannot be linked: the last resort checks first.
  if (::fstatat(ToDir, To.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(FromDir, From.c_str(), ToDir, To.c_str()) == 0 ? 0 : errno;
}

// Opens the folder Name in Dir, never through a link, when it is a folder
// of user Uid (or of root, where Root is allowed) that nobody else may enter
// where Closed. -1 when it is absent (errno ENOENT) or fails a check (errno
// EPERM, and Why says what is wrong, naming it as Shown).
int OpenOwnFolderAt(int Dir, const std::string& Name, const std::string& Shown, uid_t Uid, bool Closed, bool Root,
                    std::string* Why) {
  const int fd = ::openat(Dir, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  std::string fault;
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return -1;
    fault = code == ELOOP ? "is a symbolic link" : code == ENOTDIR ? "is not a folder" : std::strerror(code);
  } else {
    struct stat st;
    if (::fstat(fd, &st) != 0) fault = std::strerror(errno);
    else if (st.st_uid != Uid && !(Root && st.st_uid == 0)) fault = "belongs to user " + std::to_string(st.st_uid);
    else if (Closed && (st.st_mode & 077)) fault = "is open to other users";
    if (fault.empty()) return fd;
    ::close(fd);
  }
  if (Why) *Why = Shown + " " + fault;
  errno = EPERM;
  return -1;
}

// The user's trash folder on the volume whose top directory is open as Top
// (TopDir names it in the reasons): its name under the top directory, made
// where absent when Create, and then open in Folder; every check is made on
// the handles that are then used, so a link or a folder that another account
// puts in a checked one's place meanwhile is never taken. Empty when the
// volume's folders fail the checks; Why then says why.
std::string VolumeTrash(int Top, const std::string& TopDir, uid_t Uid, bool Create, TFd* Folder,
                        std::string* Why) {
  const std::string uid = std::to_string(Uid);
  std::string why;
  // An administrator's shared .Trash counts only when it is a real, sticky
  // folder (not a link someone planted) of root's or the user's own (so no
  // other account can empty or rearrange it), and the user's folder in it is
  // the user's own.
  const std::string sharedShown = JoinPath(TopDir, ".Trash");
  TFd shared(OpenOwnFolderAt(Top, ".Trash", sharedShown, Uid, false, true, &why));
  if (shared) {
    struct stat ss;
    if (::fstat(shared.Get(), &ss) != 0 || !(ss.st_mode & S_ISVTX)) {
      why = sharedShown + " has no sticky bit";
    } else {
      const std::string mineShown = JoinPath(sharedShown, uid);
      if (Create && ::mkdirat(shared.Get(), uid.c_str(), 0700) != 0 && errno != EEXIST) {
        why = mineShown + " " + std::strerror(errno);
      } else {
        TFd mine(OpenOwnFolderAt(shared.Get(), uid, mineShown, Uid, false, false, &why));
        if (mine || (!Create && errno == ENOENT)) {
          if (Folder) *Folder = std::move(mine);
          return ".Trash/" + uid;
        }
      }
    }
  }
  const std::string own = ".Trash-" + uid;
  const std::string ownShown = JoinPath(TopDir, own);
  std::string ownWhy;
  if (Create && ::mkdirat(Top, own.c_str(), 0700) != 0 && errno != EEXIST) {
    ownWhy = ownShown + " " + std::strerror(errno);
  } else {
    TFd folder(OpenOwnFolderAt(Top, own, ownShown, Uid, true, false, &ownWhy));
    if (folder || (!Create && errno == ENOENT)) {
      if (Folder) *Folder = std::move(folder);
      return own;
    }
  }
  if (Why) *Why = why.empty() ? ownWhy : why + "; " + ownWhy;
  return std::string();
}

// Whether Path still leads to the folder open as Fd.
bool StillAt(const std::string& Path, const TFd& Fd) {
  struct stat named, open;
  return ::stat(Path.c_str(), &named) == 0 && ::fstat(Fd.Get(), &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

std::function<void(const std::string&)>& MoveHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Names tried for an item: "clip.mp4", "clip.2.mp4", "clip.3.mp4" ...
std::string CandidateName(const std::string& Base, int N) {
  if (N == 1) return Base;
  const auto dot = Base.rfind('.');
  const std::string n = "." + std::to_string(N);
  if (dot == std::string::npos || dot == 0) return Base + n;
  return Base.substr(0, dot) + n + Base.substr(dot);
}

}  // namespace

std::string EscapeTrashPath(const std::string& Path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : Path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' ||
                       c == '\'' || c == '(' || c == ')';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

String TrashErrorMessage(int Code) {
  if (Code == kTrashUnsafe)
    return u"该卷上的回收站文件夹未通过安全检查（是链接、属于其他用户或对其他用户开放），项目留在原处";
  return rtl::SysErrorMessage(Code);
}

std::string TopDirTrash(const std::string& TopDir, uid_t Uid, std::string* Refusal) {
  TFd top(::open(TopDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top) {
    if (Refusal) *Refusal = TopDir + " " + std::strerror(errno);
    return std::string();
  }
  const std::string name = VolumeTrash(top.Get(), TopDir, Uid, false, nullptr, Refusal);
  return name.empty() ? name : JoinPath(TopDir, name);
}

std::string HomeTrashDirectory() {
  const char* data = ::getenv("XDG_DATA_HOME");
  std::string base = data && data[0] == '/' ? std::string(data) : JoinPath(HomeFolder(), ".local/share");
  return JoinPath(base, "Trash");
}

std::string TrashDirectoryFor(const std::string& Path) {
  const std::string item = AbsoluteItemPath(Path);
  struct stat st;
  if (item.empty() || ::lstat(item.c_str(), &st) != 0) return std::string();
  const std::string home = HomeTrashDirectory();
  dev_t homeDev;
  if (DeviceOfNearest(home, homeDev) && homeDev == st.st_dev) return home;
  const std::string top = TopDirOf(item);
  if (top.empty()) return std::string();
  return TopDirTrash(top, ::getuid());
}

void SetTrashMoveHookForTests(std::function<void(const std::string& TrashDir)> Hook) {
  MoveHook() = std::move(Hook);
}

int MoveToTrash(const std::string& Path, TTrashedItem* Item) {
  const std::string item = AbsoluteItemPath(Path);
  if (item.empty() || item == "/") return EINVAL;
  struct stat st;
  if (::lstat(item.c_str(), &st) != 0) return errno;
  const std::string home = HomeTrashDirectory();
  dev_t homeDev;
  const bool inHome = DeviceOfNearest(home, homeDev) && homeDev == st.st_dev;
  std::string trash, top;
  TFd folder;
  // Trashing the trash, or a folder holding it, would lose it.
  auto holdsTrash = [&] { return trash == item || trash.compare(0, item.size() + 1, item + "/") == 0; };
  if (inHome) {
    trash = home;
    if (holdsTrash()) return EINVAL;
    if (int r = MakeDirs(trash, 0700)) return r;
    folder.Reset(::open(trash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return errno;
  } else {
    top = TopDirOf(item);
    if (top.empty()) return EXDEV;
    TFd topFd(::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFd) return errno;
    const std::string name = VolumeTrash(topFd.Get(), top, ::getuid(), true, &folder, nullptr);
    if (name.empty()) return kTrashUnsafe;
    trash = JoinPath(top, name);
    if (holdsTrash()) return EINVAL;
  }
  TFd files, info;
  for (auto [name, sub] : {std::pair<const char*, TFd*>{"files", &files}, {"info", &info}}) {
    if (::mkdirat(folder.Get(), name, 0700) != 0 && errno != EEXIST) return errno;
    if (inHome) {
      // The user's own data folder: its parts may be links the user made.
      sub->Reset(::openat(folder.Get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!*sub) return errno;
    } else {
      // On a shared volume each folder is checked again once made, on the
      // handle that is then used.
      sub->Reset(OpenOwnFolderAt(folder.Get(), name, JoinPath(trash, name), ::getuid(), false, false, nullptr));
      if (!*sub) return errno == ENOENT ? ENOENT : kTrashUnsafe;
    }
  }
  // A trash on another mount would need a copy, which could stop half-way.
  struct stat fs;
  if (::fstat(files.Get(), &fs) != 0) return errno;
  if (fs.st_dev != st.st_dev) return EXDEV;
  TFd parent(::open(ParentOf(item).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return errno;

  std::string recorded = item;
  if (!inHome && top != "/" && item.compare(0, top.size() + 1, top + "/") == 0) recorded = item.substr(top.size() + 1);
  const std::string text =
      "[Trash Info]\nPath=" + EscapeTrashPath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
  const std::string base = item.substr(item.rfind('/') + 1);
  if (MoveHook()) MoveHook()(trash);
  for (int n = 1; n < 100000; ++n) {
    const std::string name = CandidateName(base, n);
    const std::string infoName = name + ".trashinfo";
    // The info file is made first and exclusively: it reserves the name
    // against another program trashing at the same time. The item moves
    // only once its info is whole: a full disk or a network volume may
    // report a failed write only when the file is closed.
    const int fd = ::openat(info.Get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    int code = WriteAll(fd, text) ? 0 : errno ? errno : EIO;
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code) {
      ::unlinkat(info.Get(), infoName.c_str(), 0);
      return code;
    }
    if (const int moved = MoveNoReplaceAt(parent.Get(), base, files.Get(), name)) {
      ::unlinkat(info.Get(), infoName.c_str(), 0);
      if (moved == EEXIST) continue;  // a leftover in files/ without its info file keeps its name
      return moved;
    }
    // The trash's paths must still lead where the item went, or the records
    // would name something else: it goes back.
    const std::string filesPath = JoinPath(trash, "files");
    if (!StillAt(trash, folder) || !StillAt(filesPath, files)) {
      MoveNoReplaceAt(files.Get(), name, parent.Get(), base);
      ::unlinkat(info.Get(), infoName.c_str(), 0);
      return kTrashUnsafe;
    }
    if (Item) *Item = {item, JoinPath(filesPath, name), JoinPath(JoinPath(trash, "info"), infoName)};
    return 0;
  }
  return EEXIST;
}

int RestoreFromTrash(const TTrashedItem& Item) {
  if (const int code = MoveNoReplaceAt(AT_FDCWD, Item.Trashed, AT_FDCWD, Item.Original)) return code;
  ::unlink(Item.Info.c_str());
  return 0;
}

int MoveAllToTrash(const std::vector<std::string>& Paths, std::string* FailedPath,
                   std::vector<TTrashedItem>* Stranded) {
  std::vector<TTrashedItem> done;
  if (Stranded) Stranded->clear();
  for (const std::string& p : Paths) {
    TTrashedItem item;
    if (int r = MoveToTrash(p, &item)) {
      for (auto it = done.rbegin(); it != done.rend(); ++it)
        if (RestoreFromTrash(*it) != 0 && Stranded) Stranded->push_back(*it);
      if (FailedPath) *FailedPath = p;
      return r;
    }
    done.push_back(item);
  }
  return 0;
}

}  // namespace shell
