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

// Moves From to To unless To exists (EEXIST then): the kernel's
// no-replace rename, or a hard link and an unlink where the file system
// has no such rename.
int MoveNoReplace(const std::string& From, const std::string& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  struct stat st;
  if (::lstat(From.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    if (::link(From.c_str(), To.c_str()) != 0) return errno;
    if (::unlink(From.c_str()) != 0) {
      const int code = errno;
      ::unlink(To.c_str());
      return code;
    }
    return 0;
  }
  // A folder cannot be linked: the last resort checks first.
  if (::lstat(To.c_str(), &st) == 0) return EEXIST;
  return ::rename(From.c_str(), To.c_str()) == 0 ? 0 : errno;
}

// Whether Path is a real folder (not a link) of user Uid; Closed: nobody
// else may enter it either. Why says what is wrong.
bool OwnFolder(const std::string& Path, uid_t Uid, bool Closed, std::string* Why) {
  struct stat st;
  std::string fault;
  if (::lstat(Path.c_str(), &st) != 0) fault = std::strerror(errno);
  else if (S_ISLNK(st.st_mode)) fault = "is a symbolic link";
  else if (!S_ISDIR(st.st_mode)) fault = "is not a folder";
  else if (st.st_uid != Uid) fault = "belongs to user " + std::to_string(st.st_uid);
  else if (Closed && (st.st_mode & 077)) fault = "is open to other users";
  if (fault.empty()) return true;
  if (Why) *Why = Path + " " + fault;
  return false;
}

bool Absent(const std::string& Path) {
  struct stat st;
  return ::lstat(Path.c_str(), &st) != 0 && errno == ENOENT;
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
  const std::string uid = std::to_string(Uid);
  std::string why;
  // An administrator's shared .Trash counts only when it is a real, sticky
  // folder (not a link someone planted), and the user's folder in it is
  // the user's own.
  const std::string shared = JoinPath(TopDir, ".Trash");
  struct stat ss;
  if (::lstat(shared.c_str(), &ss) == 0) {
    if (S_ISLNK(ss.st_mode)) why = shared + " is a symbolic link";
    else if (!S_ISDIR(ss.st_mode)) why = shared + " is not a folder";
    else if (!(ss.st_mode & S_ISVTX)) why = shared + " has no sticky bit";
    else {
      const std::string mine = JoinPath(shared, uid);
      if (Absent(mine) || OwnFolder(mine, Uid, false, &why)) return mine;
    }
  }
  const std::string own = JoinPath(TopDir, ".Trash-" + uid);
  std::string ownWhy;
  if (Absent(own) || OwnFolder(own, Uid, true, &ownWhy)) return own;
  if (Refusal) *Refusal = why.empty() ? ownWhy : why + "; " + ownWhy;
  return std::string();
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

int MoveToTrash(const std::string& Path, TTrashedItem* Item) {
  const std::string item = AbsoluteItemPath(Path);
  if (item.empty() || item == "/") return EINVAL;
  struct stat st;
  if (::lstat(item.c_str(), &st) != 0) return errno;
  const std::string trash = TrashDirectoryFor(item);
  const bool home = trash == HomeTrashDirectory();
  if (trash.empty()) return TopDirOf(item).empty() ? EXDEV : kTrashUnsafe;
  // Trashing the trash, or a folder holding it, would lose it.
  if (trash == item || trash.compare(0, item.size() + 1, item + "/") == 0) return EINVAL;
  const std::string files = JoinPath(trash, "files"), info = JoinPath(trash, "info");
  if (home) {
    if (int r = MakeDirs(trash, 0700)) return r;
    if (int r = MakeDir(files, 0700)) return r;
    if (int r = MakeDir(info, 0700)) return r;
  } else {
    // On a shared volume every folder is checked again once made: another
    // account may have put something in its place meanwhile.
    const uid_t uid = ::getuid();
    if (::mkdir(trash.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    if (!OwnFolder(trash, uid, ParentOf(trash) != JoinPath(TopDirOf(item), ".Trash"), nullptr)) return kTrashUnsafe;
    for (const std::string& sub : {files, info}) {
      if (::mkdir(sub.c_str(), 0700) != 0 && errno != EEXIST) return errno;
      if (!OwnFolder(sub, uid, false, nullptr)) return kTrashUnsafe;
    }
  }
  // A trash on another mount would need a copy, which could stop half-way.
  struct stat fs;
  if (::stat(files.c_str(), &fs) != 0) return errno;
  if (fs.st_dev != st.st_dev) return EXDEV;

  std::string recorded = item;
  if (!home) {
    const std::string top = TopDirOf(item);
    if (top != "/" && item.compare(0, top.size() + 1, top + "/") == 0) recorded = item.substr(top.size() + 1);
  }
  const std::string text =
      "[Trash Info]\nPath=" + EscapeTrashPath(recorded) + "\nDeletionDate=" + DeletionDate() + "\n";
  const std::string base = item.substr(item.rfind('/') + 1);
  for (int n = 1; n < 100000; ++n) {
    const std::string name = CandidateName(base, n);
    const std::string infoPath = JoinPath(info, name + ".trashinfo");
    // The info file is made first and exclusively: it reserves the name
    // against another program trashing at the same time.
    const int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    const std::string target = JoinPath(files, name);
    const bool written = WriteAll(fd, text);
    const int writeError = errno;
    ::close(fd);
    if (!written) {
      ::unlink(infoPath.c_str());
      return writeError ? writeError : EIO;
    }
    if (const int code = MoveNoReplace(item, target)) {
      ::unlink(infoPath.c_str());
      if (code == EEXIST) continue;  // a leftover in files/ without its info file keeps its name
      return code;
    }
    if (Item) *Item = {item, target, infoPath};
    return 0;
  }
  return EEXIST;
}

int RestoreFromTrash(const TTrashedItem& Item) {
  if (const int code = MoveNoReplace(Item.Trashed, Item.Original)) return code;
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
