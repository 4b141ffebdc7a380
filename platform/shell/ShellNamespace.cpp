/*
 * Presents the Linux file system as a shell-style namespace in which item ID lists name places.
 * Walking a list turns it into a desktop, computer or file location, and listing, naming,
 * attributes, comparison and renaming all work from that location. Enumeration and parsing record
 * in each item whether it is a folder, so later questions can often be answered without touching a
 * disk. Work that may block goes through a lane per mount point, with one detached worker, a queue
 * behind it and a bounded wait for the caller. Folder objects hold a relative and an absolute list
 * and ask their parent's shell folder; InitShellNamespace must run first, because it creates the
 * desktop object they hang from.
 */
#include "platform/shell/ShellNamespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "platform/rtl/FileSys.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "platform/shell/SystemFolders.h"
#include "platform/shell/SystemServices.h"

namespace shell {

using rtl::FileNameToString;
using rtl::StringToFileName;

namespace {

// Names of our own folders.
const char16_t kDesktopName[] = u"桌面";
const char16_t kComputerName[] = u"计算机";
const char16_t kHomeName[] = u"主文件夹";
const char16_t kRootName[] = u"文件系统";
// The bytes that mark the computer item inside a list. Step accepts a Virtual item with these
// bytes directly under the desktop and turns other Virtual items into an invalid location.
constexpr std::string_view kComputerId = "computer";

// The longest mount point above a normalised path, from the mount table alone.
std::string MountAbove(const std::string& APath) {
  // The root is above any absolute path, so it is the answer when no longer mount point matches.
  std::string mount = "/";
  for (const TMountInfo& m : ReadMounts(false)) {
    const std::string& mp = m.MountPoint;
    // The match must end at a component boundary: a mount at /mnt/a covers /mnt/a/x but not
    // /mnt/ab. Since a longer mount point replaces a shorter one, the order of the table does not
    // matter.
    if (mp.size() > mount.size() && APath.compare(0, mp.size(), mp) == 0 &&
        (APath.size() == mp.size() || APath[mp.size()] == '/'))
      mount = mp;
  }
  return mount;
}
// Without this bit a clear ifFolder proves nothing, and LocationIsFolder and CompareItem look at
// the disk instead.
constexpr std::uint8_t ifKnown = 0x80;  // the flag byte holds what enumeration saw

// --- Names -------------------------------------------------------------------

bool ValidName(std::string_view name) {
  // Keeps one item to one path component. A slash or ".." would let a Name item leave its folder
  // once joined to the path, and a NUL would cut the name short in the system calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Maps one code point to one lower-case code point for the scripts listed, without the locale. Any
// other character stands for itself, so it is compared with regard to case.
char32_t FoldCase(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB) || (c >= 0x410 && c <= 0x42F))
    return c + 32;
  // These Cyrillic capitals lie 80 below their small letters: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;  // full-width Latin
  // Must come before the pair rule, which would take the even 0x178 for an upper-case letter and
  // turn it into U+0179.
  if (c == 0x178) return 0xFF;                     // Ÿ
  // The excluded letters have no partner next to them. By the pair rule U+0130 would become U+0131
  // and mix up the dotted and the dotless i.
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    // Latin Extended-A pairs: upper even below 0x138, odd from 0x139 to 0x148, even after.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    // In a pair the small letter follows its capital: the even U+0100 becomes U+0101, the odd
    // U+0139 becomes U+013A.
    if (oddUpper ? (c & 1) : !(c & 1)) return c + 1;
  }
  return c;
}

// Next code point of UTF-8 text; a byte outside a well-formed sequence
// stands for itself (as its escape, U+DC80..U+DCFF).
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The lead byte tells how many continuation bytes follow, so 0xE4 announces two. A stray
  // continuation byte, or one from 0xF8 up, gives -1 and ends as an escape below.
  int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  // A sequence cut off by the end of the text is not read past it; its bytes become escapes one at
  // a time.
  if (extra > 0 && i + extra < s.size()) {
    // The mask keeps the payload bits of the lead byte: 0x1F for one following byte, 0x0F for two,
    // 0x07 for three.
    char32_t cp = c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest value each length may carry, indexed by the number of continuation bytes. It
    // rejects overlong forms: C0 AF decodes to 0x2F, which is below 0x80.
    static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Encoded surrogates are refused too, so well-formed text cannot yield the same values as the
    // escapes for bad bytes.
    if (ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      i += extra + 1;
      return cp;
    }
  }
  // Just the one byte is consumed, so decoding resumes at the next byte and i still moves forward.
  // A lone 0xE4 gives U+DCE4.
  ++i;
  return 0xDC00 + c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names without regard to case, runs of digits by their value ("a2" before
// "a10"); names equal that way are ordered by their bytes, so the order is total.
int CompareNames(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // si and sj skip leading zeros, so "007" and "7" have the same value here. A run of zeros
      // alone becomes an empty run, the smallest of all.
      size_t si = i, sj = j;
      while (si < a.size() && a[si] == '0') ++si;
      while (sj < b.size() && b[sj] == '0') ++sj;
      size_t ei = si, ej = sj;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Without leading zeros the longer run is the larger number: for "a2" and "a10" the lengths
      // are 1 and 2, so "a2" comes first. Nothing is converted to an integer, so long runs cannot
      // overflow.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      // Runs of equal length order by their digits just as they do by value.
      if (int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj))) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const char32_t ca = FoldCase(NextCodePoint(a, i)), cb = FoldCase(NextCodePoint(b, j));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Reached by names that differ in nothing but case or leading zeros: "A" comes before "a", and
  // "a02" before "a2". Zero is left for names with identical bytes, which CompareItem relies on.
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

String LastName(const std::string& path) {
  // The root has nothing after its last slash and would otherwise show an empty name.
  if (path == "/") return kRootName;
  return FileNameToString(path.substr(path.rfind('/') + 1));
}

// --- Locations -----------------------------------------------------------------

// Where a list leads.
struct TLocation {
  // Desktop is the default because an empty absolute list makes no step and denotes the desktop.
  enum Type { Invalid, Desktop, Computer, File } type = Desktop;
  std::string path;        // File: the absolute path
  std::string parentPath;  // File reached by a name: the folder holding it
  TItemView last;          // the item that led here (Valid false for the desktop)
  bool mountOfComputer = false;  // an 'M' item listed under the computer
};

// Moves a location on by one item and so defines which lists are valid: the computer or a mount
// under the desktop, a mount under the computer, names under a file location. Invalid is final; no
// later item leads out of it.
void Step(TLocation& loc, const TItemView& it) {
  if (!it.Valid || loc.type == TLocation::Invalid) {
    loc.type = TLocation::Invalid;
    return;
  }
  switch (it.Kind) {
    case TItemKind::Virtual:
      loc.type = (loc.type == TLocation::Desktop && it.Bytes == kComputerId) ? TLocation::Computer
                                                                              : TLocation::Invalid;
      break;
    case TItemKind::Mount:
      if ((loc.type == TLocation::Desktop || loc.type == TLocation::Computer) && !it.Bytes.empty() &&
          it.Bytes[0] == '/') {
        // Has to be read before the type is overwritten. The same mount counts as a drive under
        // the computer and as a plain folder directly on the desktop.
        loc.mountOfComputer = loc.type == TLocation::Computer;
        loc.type = TLocation::File;
        loc.path = std::string(it.Bytes);
        // A mount item is not reached by a name, so there is no holding folder whose permissions
        // could allow renaming or deleting it.
        loc.parentPath.clear();
      } else {
        loc.type = TLocation::Invalid;
      }
      break;
    case TItemKind::Name:
      if (loc.type == TLocation::File && ValidName(it.Bytes)) {
        // The old path becomes the parent before the name is joined on: /home plus "u" leaves
        // parentPath at /home and path at /home/u.
        loc.parentPath = loc.path;
        loc.path = JoinPath(loc.path, it.Bytes);
        loc.mountOfComputer = false;
      } else {
        loc.type = TLocation::Invalid;
      }
      break;
    default:
      loc.type = TLocation::Invalid;
  }
  loc.last = it;
}

// Continues from wherever loc stands, so it serves absolute and relative lists alike. A null list
// makes the location invalid, while an empty one leaves it as it is.
void Walk(TLocation& loc, PCItemIDList list) {
  if (!list) {
    loc.type = TLocation::Invalid;
    return;
  }
  for (PCItemIDList p = list; !ItemListAtEnd(p) && loc.type != TLocation::Invalid; p = ItemListNextId(p))
    Step(loc, ReadItem(p));
}

// Starts at the desktop, so the list must be absolute; a relative list that begins with a name
// ends as Invalid.
TLocation Locate(PCItemIDList absolute) {
  TLocation loc;
  Walk(loc, absolute);
  return loc;
}

// Is the item a folder, from the enumeration's record when there is one.
bool LocationIsFolder(const TLocation& loc) {
  if (loc.type == TLocation::Desktop || loc.type == TLocation::Computer) return true;
  if (loc.type != TLocation::File) return false;
  // What the list recorded answers (the mounts and folders the namespace
  // lists are recorded as folders): no look at a disk that may not answer.
  if ((loc.last.Kind == TItemKind::Name || loc.last.Kind == TItemKind::Mount) && (loc.last.Flags & ifKnown))
    return loc.last.Flags & ifFolder;
  // Reached when the item carries no record. This look may block on a disk that does not answer.
  return IsDirectory(loc.path);
}

// Asks the disk for what a listing would have recorded. ifKnown is set even when the looks fail,
// so a path that has vanished is recorded as not being a folder.
std::uint8_t FlagsOfPath(const std::string& path) {
  std::uint8_t flags = ifKnown;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) flags |= ifLink;
  if (IsDirectory(path)) flags |= ifFolder;
  return flags;
}

// Whether Path is a mount point of the mount table; Mounts is read on the
// first call.
bool IsMountPoint(const std::string& Path, std::vector<std::string>& Mounts) {
  // The caller keeps Mounts for the length of one listing, so the table is normally read once and
  // a mount made meanwhile is not noticed.
  if (Mounts.empty()) Mounts = ReadMountPoints();
  return std::find(Mounts.begin(), Mounts.end(), Path) != Mounts.end();
}

int StatThroughLink(int DirFd, const std::string& Dir, const char* Name, struct stat& AStat);

// Whether the entry Name of the folder Dir (open as DirFd), a link or of a
// kind its listing did not tell, is a folder: a link is followed on the disk
// it leads to (StatThroughLink).
bool EntryIsFolder(int DirFd, const std::string& Dir, const char* Name) {
  struct stat st {};
  if (::fstatat(DirFd, Name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return S_ISDIR(st.st_mode);
  // A link whose disk did not answer in time counts as no folder here, the same as a broken link.
  return StatThroughLink(DirFd, Dir, Name, st) == 0 && S_ISDIR(st.st_mode);
}

// Stops at the first folder found, so a large directory is read to its end when it holds none.
// Hidden folders count, and a directory that cannot be opened reports false.
bool HasSubFolder(const std::string& path) {
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  bool found = false;
  std::vector<std::string> mounts;
  while (dirent* e = ::readdir(d)) {
    if (!ValidName(e->d_name)) continue;
    const std::string child = JoinPath(path, e->d_name);
    // A mount point is a folder; it is not looked at (its disk may not answer).
    if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && IsMountPoint(child, mounts)) ||
        ((e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) && EntryIsFolder(::dirfd(d), path, e->d_name))) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// Matches the mount point itself; a path below a removable mount gives false.
bool OnRemovableMount(const std::string& path) {
  for (const TMountInfo& m : ReadMounts())
    if (m.MountPoint == path) return m.Removable;
  return false;
}

// Works out the attributes from the disk and masks them with the request. The costly ones, the
// mount table and the search for subfolders, are looked up when asked for.
std::uint32_t AttributesOf(const TLocation& loc, std::uint32_t request) {
  std::uint32_t a = 0;
  switch (loc.type) {
    case TLocation::Invalid:
      return 0;
    case TLocation::Desktop:
    case TLocation::Computer:
      a = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR | SFGAO_HASSUBFOLDER;
      return a & request;
    case TLocation::File:
      break;
  }
  struct stat lst;
  if (::lstat(loc.path.c_str(), &lst) != 0) return 0;  // gone: nothing holds
  struct stat st;
  // lstat above describes the item itself, stat what it leads to. A link to a directory therefore
  // gets both the link and the folder bit, and a broken link is still a file system item.
  const bool followed = ::stat(loc.path.c_str(), &st) == 0;
  const bool folder = followed && S_ISDIR(st.st_mode);
  a |= SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANLINK;
  if (S_ISLNK(lst.st_mode)) a |= SFGAO_LINK;
  if (folder) a |= SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
  // access follows a link, so the target's permission decides, and a link that leads nowhere
  // counts as read-only.
  if (::access(loc.path.c_str(), W_OK) != 0) {
    a |= SFGAO_READONLY;
  } else if (folder) {
    a |= SFGAO_DROPTARGET;
  }
  // Renaming, moving and deleting change the directory that holds the entry, so write access to
  // the parent decides and not access to the item. Mount items get none of the three.
  if (loc.last.Kind == TItemKind::Name) {
    // Bytes[0] exists because Step lets a Name item through after ValidName has refused empty
    // names.
    if (loc.last.Bytes[0] == '.') a |= SFGAO_GHOSTED | SFGAO_HIDDEN;
    if (::access(loc.parentPath.c_str(), W_OK) == 0) a |= SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_CANMOVE;
  } else if ((request & SFGAO_REMOVABLE) && OnRemovableMount(loc.path)) {
    a |= SFGAO_REMOVABLE;
  }
  if (folder && (request & SFGAO_HASSUBFOLDER) && HasSubFolder(loc.path)) a |= SFGAO_HASSUBFOLDER;
  return a & request;
}

String DisplayNameOf(const TLocation& loc, std::uint32_t flags) {
  switch (loc.type) {
    case TLocation::Invalid:
      return String();
    case TLocation::Desktop:
      return (flags & SHGDN_FORPARSING) ? FileNameToString(HomeFolder()) : String(kDesktopName);
    case TLocation::Computer:
      return (flags & SHGDN_FORPARSING) ? String(ComputerParsingName) : String(kComputerName);
    case TLocation::File:
      break;
  }
  // The parsing form is the full path, except that a Name item asked for within its folder gives
  // its bare name. A mount has no shorter parsing form and keeps the full path even with
  // SHGDN_INFOLDER.
  if ((flags & SHGDN_FORPARSING) && !((flags & SHGDN_INFOLDER) && loc.last.Kind == TItemKind::Name))
    return FileNameToString(loc.path);
  if (loc.last.Kind == TItemKind::Name) return FileNameToString(loc.last.Bytes);
  if (loc.path == "/") return kRootName;
  // Home gets its own title as a desktop item. Listed under the computer, the same path is shown
  // by its mount label.
  if (!loc.mountOfComputer && loc.path == HomeFolder()) return kHomeName;
  if (loc.mountOfComputer) {
    for (const TMountInfo& m : ReadMounts())
      if (m.MountPoint == loc.path && !m.Label.empty()) return m.Label;
  }
  // A mount without a label is shown by its last component: /media/usb appears as "usb".
  return LastName(loc.path);
}

// Order of the desktop's own items: home, user folders, computer, "/".
int DesktopRank(const TItemView& it) {
  // Must agree with the order in which EnumObjects lists the desktop, or sorting would rearrange
  // it. Kinds that do not belong there go last.
  if (it.Kind == TItemKind::Virtual) return 2;
  if (it.Kind != TItemKind::Mount) return 4;
  if (it.Bytes == "/") return 3;
  if (it.Bytes == HomeFolder()) return 0;
  return 1;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareItem(const TLocation& ctx, const TItemView& a, const TItemView& b) {
  // The flags are left out, so two records of one entry are equal even if its type was seen
  // differently.
  if (a.Kind == b.Kind && a.Bytes == b.Bytes) return 0;
  if (ctx.type == TLocation::Desktop) {
    // User folders share rank 1; such ties fall through to the comparison by bytes at the end.
    if (int r = DesktopRank(a) - DesktopRank(b)) return Sign(r);
  } else if (ctx.type == TLocation::Computer) {
    // The root file system leads the mounts, and the others are ordered by their bytes below.
    if ((a.Bytes == "/") != (b.Bytes == "/")) return a.Bytes == "/" ? -1 : 1;
  } else if (ctx.type == TLocation::File && a.Kind == TItemKind::Name && b.Kind == TItemKind::Name) {
    // Sorting takes the recorded type where there is one; an item without a record costs a look at
    // the disk in each comparison.
    auto isFolder = [&](const TItemView& it) {
      return (it.Flags & ifKnown) ? (it.Flags & ifFolder) != 0 : IsDirectory(JoinPath(ctx.path, it.Bytes));
    };
    const bool fa = isFolder(a), fb = isFolder(b);
    if (fa != fb) return fa ? -1 : 1;
    return CompareNames(a.Bytes, b.Bytes);
  }
  if (a.Kind != b.Kind) return a.Kind < b.Kind ? -1 : 1;
  return Sign(a.Bytes.compare(b.Bytes));
}

// Compares where two lists end, not how they got there. Invalid locations equal nothing, not even
// each other.
bool SameLocation(const TLocation& a, const TLocation& b) {
  if (a.type != b.type || a.type == TLocation::Invalid) return false;
  return a.type != TLocation::File || NormalisePath(a.path) == NormalisePath(b.path);
}

// --- The folder implementation ---------------------------------------------------

// What the link `Name` in the folder `Dir` (open as `DirFd`) leads to, looked
// at on the disk it leads to, never on the folder's own: a link into a disk
// that does not answer must not hold up the folder's disk (its worker, and
// all that waits behind it). 0 and AStat when it leads somewhere; ENOENT,
// ELOOP and the like when it leads nowhere; EAGAIN when the disk it leads
// to did not answer within the common wait.
int StatThroughLink(int DirFd, const std::string& Dir, const char* Name, struct stat& AStat) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(DirFd, Name, target.data(), target.size());
  // readlinkat neither ends its text with a NUL nor reports truncation, so a completely filled
  // buffer is taken as cut off. In that case, or when Name is no link, the kernel follows the
  // entry directly.
  if (n < 0 || std::size_t(n) >= target.size()) return ::fstatat(DirFd, Name, &AStat, 0) == 0 ? 0 : errno;
  target.resize(std::size_t(n));
  // A relative target counts from the folder that holds the link: "data/x" in /home/u is judged as
  // /home/u/data/x.
  const std::string to = NormalisePath(target[0] == '/' ? target : JoinPath(Dir, target));
  // A target on the folder's own disk gains nothing from another worker, so it is looked at at
  // once on the calling thread.
  if (to.empty() || DiskOfPath(to) == DiskOfPath(Dir)) return ::fstatat(DirFd, Name, &AStat, 0) == 0 ? 0 : errno;
  // Shared by the caller and the worker. The caller may give up and return while the worker is
  // still inside stat, so the result must not live on the caller's stack.
  struct TLook {
    std::string Path;
    struct stat St {};
    int Code = EAGAIN;
  };
  auto look = std::make_shared<TLook>();
  // The path of the link and not of its target: stat follows it on the worker, and the normalised
  // target serves to choose the disk.
  look->Path = JoinPath(Dir, Name);
  auto job = std::make_shared<TDiskJob>(
      [look] {
        struct stat st {};
        const int code = ::stat(look->Path.c_str(), &st) == 0 ? 0 : errno;
        look->St = st;
        look->Code = code;
      },
      nullptr);
  // What did not come within the wait is not waited for; the worker left
  // on that disk writes into the look alone.
  if (RunOnDisk(to, job, kDiskWaitMs) != TDiskAnswer::Done) return EAGAIN;
  // Done is reported after the worker has marked the job under its lock, so the look is complete
  // and can be read without locking again.
  AStat = look->St;
  return look->Code;
}

}  // namespace

// Describes the entry, or for a link what it leads to, and returns 0 or an errno value instead of
// -1. Path must be absolute; "/" is handled apart because it has no parent entry to look it up in.
int StatOfEntry(const std::string& Path, struct stat& AStat) {
  const auto slash = Path.rfind('/');
  if (Path.empty() || Path[0] != '/' || slash == std::string::npos) return EINVAL;
  if (Path == "/") return ::stat("/", &AStat) == 0 ? 0 : errno;
  const std::string dir = slash == 0 ? "/" : Path.substr(0, slash);
  const char* name = Path.c_str() + slash + 1;
  // O_PATH is enough for the *at calls and does not need read permission on the directory itself.
  const int dfd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno;
  // Receives errno before close, which may overwrite it.
  int code = 0;
  if (::fstatat(dfd, name, &AStat, AT_SYMLINK_NOFOLLOW) != 0)
    code = errno;
  else if (S_ISLNK(AStat.st_mode))
    code = StatThroughLink(dfd, dir, name, AStat);
  ::close(dfd);
  return code;
}

namespace {

// Serves one place of the namespace. The list and location are fixed at construction, so a folder
// renamed later needs a newly bound object; TbsShellFolder::Rename does that.
class TNamespaceFolder final : public IShellFolder, public std::enable_shared_from_this<TNamespaceFolder> {
 public:
  explicit TNamespaceFolder(PCItemIDList absolute) : id_(ItemListClone(absolute)), loc_(Locate(absolute)) {}

  PCItemIDList AbsoluteID() const override { return id_.get(); }

  // Works on a copy, so the folder's own location stays unchanged. An empty list yields the folder
  // itself and a null one an invalid location.
  TLocation Child(PCItemIDList id) const {
    TLocation loc = loc_;
    Walk(loc, id);
    return loc;
  }

  // Returns 0 or an errno value. When reading a directory fails midway, the items gathered so far
  // stay in the vector beside the error. Limit counts the items that pass the filter, not the
  // entries read.
  int EnumObjects(std::uint32_t flags, std::vector<TItemList>& items, std::size_t limit) const override {
    items.clear();
    if (limit == 0) return 0;
    switch (loc_.type) {
      case TLocation::Invalid:
        return ENOENT;
      case TLocation::Desktop:
        if (flags & SHCONTF_FOLDERS) {
          const std::string home = HomeFolder();
          // The order of these items matches DesktopRank: home, user folders, computer, root.
          items.emplace_back(MakeItem(TItemKind::Mount, ifKnown | ifFolder, home));
          for (const TUserFolder& u : UserFolders())
            items.emplace_back(
                MakeItem(TItemKind::Mount, ifKnown | ifFolder | (u.Answered ? 0 : ifNotAnswering), u.Path));
          items.emplace_back(MakeItem(TItemKind::Virtual, ifKnown | ifFolder, kComputerId));
          items.emplace_back(MakeItem(TItemKind::Mount, ifKnown | ifFolder, "/"));
          if (items.size() > limit) items.resize(limit);
        }
        return 0;
      case TLocation::Computer:
        if (flags & SHCONTF_FOLDERS)
          for (const TMountInfo& m : ReadMounts(false))
            if (items.size() < limit) items.emplace_back(MakeItem(TItemKind::Mount, ifKnown | ifFolder, m.MountPoint));
        return 0;
      case TLocation::File:
        break;
    }
    DIR* d = ::opendir(loc_.path.c_str());
    if (!d) return errno;
    // The descriptor belongs to the directory stream; closedir closes it, so it must not be closed
    // separately.
    const int dfd = ::dirfd(d);
    std::vector<std::string> mounts;  // read when an entry does not tell its type
    int error = 0;
    for (;;) {
      // readdir returns null both at the end and on an error, and errno tells them apart. It is
      // cleared on each turn because the calls made for the previous entry may have set it.
      errno = 0;
      dirent* e = ::readdir(d);
      if (!e) {
        error = errno;
        break;
      }
      const std::string_view name(e->d_name);
      if (!ValidName(name)) continue;
      if (name[0] == '.' && !(flags & SHCONTF_INCLUDEHIDDEN)) continue;
      std::uint8_t f = ifKnown;
      if (e->d_type == DT_DIR) {
        f |= ifFolder;
      } else if (e->d_type == DT_UNKNOWN && IsMountPoint(JoinPath(loc_.path, name), mounts)) {
        // A disk of its own is a folder; it is not looked at (it may not answer).
        f |= ifFolder;
      } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
        struct stat st {};
        bool link = e->d_type == DT_LNK;
        // Some file systems leave the type unknown, and then the entry itself is examined first.
        // If that fails, the zeroed st makes it neither a link nor a folder, and it is listed as a
        // file.
        if (e->d_type == DT_UNKNOWN && ::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
          link = S_ISLNK(st.st_mode);
        if (link) {
          f |= ifLink;
          // A link that loops or leads nowhere is listed as a file; one
          // into a disk that does not answer, as a link not answering.
          const int code = StatThroughLink(dfd, loc_.path, e->d_name, st);
          if (code == 0 && S_ISDIR(st.st_mode)) f |= ifFolder;
          if (code == EAGAIN) f |= ifNotAnswering;
        } else if (e->d_type == DT_UNKNOWN && S_ISDIR(st.st_mode)) {
          f |= ifFolder;
        }
      }
      // The filter has to wait until links are resolved, since a link to a directory is listed
      // among the folders.
      if (!(flags & ((f & ifFolder) ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS))) continue;
      if (PItemIDList item = MakeItem(TItemKind::Name, f, name)) items.emplace_back(item);
      // Tested after adding, so a limit of 1 stops at the first match; FolderHasItems depends on
      // this.
      if (items.size() >= limit) break;
    }
    ::closedir(d);
    return error;
  }

  PShellFolder BindToObject(PCItemIDList id) const override {
    const TLocation loc = Child(id);
    if (loc.type == TLocation::Invalid || !LocationIsFolder(loc)) return nullptr;
    // The new folder gets its own absolute list and needs neither this object nor the relative
    // list afterwards.
    TItemList abs(ItemListJoin(id_.get(), id));
    if (!abs) return nullptr;
    return std::make_shared<TNamespaceFolder>(abs.get());
  }

  // Gives the same order for each column. Lists that lead to the same place are equal; otherwise
  // the first differing item decides.
  int CompareIDs(int column, PCItemIDList a, PCItemIDList b) const override {
    // Null is equal to null and comes before any list.
    if (!a || !b) return a == b ? 0 : a ? 1 : -1;
    // Two single names in one folder cannot be two routes to the same path, so the location test
    // is skipped. This is the usual case when sorting a folder.
    const bool single = ItemListCount(a) == 1 && ItemListCount(b) == 1 &&
                        ReadItem(a).Kind == TItemKind::Name && ReadItem(b).Kind == TItemKind::Name;
    // One directory can be reached by several lists, such as home as a desktop item and home
    // through computer, mount and names. These must compare as equal.
    if (!single && SameLocation(Child(a), Child(b))) return 0;
    // A single context serves both lists: the loop goes on while the items have the same kind and
    // bytes, so both stand at the same place.
    TLocation ctx = loc_;
    PCItemIDList pa = a, pb = b;
    for (;;) {
      const bool ea = ItemListAtEnd(pa), eb = ItemListAtEnd(pb);
      // When one list is the beginning of the other, the shorter comes first, so a folder precedes
      // what lies inside it.
      if (ea || eb) return ea && eb ? 0 : ea ? -1 : 1;
      const TItemView ia = ReadItem(pa), ib = ReadItem(pb);
      if (int r = CompareItem(ctx, ia, ib)) return r;
      Step(ctx, ia);
      pa = ItemListNextId(pa);
      pb = ItemListNextId(pb);
    }
  }

  std::uint32_t GetAttributesOf(PCItemIDList id, std::uint32_t request) const override {
    const TLocation loc = Child(id);
    // The folder test alone is answered from what enumeration saw.
    if (request == SFGAO_FOLDER && loc.type == TLocation::File &&
        (loc.last.Kind == TItemKind::Name || loc.last.Kind == TItemKind::Mount) && (loc.last.Flags & ifKnown))
      return (loc.last.Flags & ifFolder) ? SFGAO_FOLDER : 0;
    // A request that joins SFGAO_FOLDER with any other bit comes this way for a file and looks at
    // the disk.
    return AttributesOf(loc, request);
  }

  String GetDisplayNameOf(PCItemIDList id, std::uint32_t flags) const override {
    return DisplayNameOf(Child(id), flags);
  }

  // Returns 0 or an errno value, and sets newId on success alone. Just items reached by a name can
  // be renamed; the desktop, the computer and mounts give EINVAL.
  int SetNameOf(PCItemIDList id, const String& newName, TItemList& newId) const override {
    const TLocation loc = Child(id);
    if (loc.type != TLocation::File || loc.last.Kind != TItemKind::Name) return EINVAL;
    const std::string name = StringToFileName(newName);
    if (!ValidName(name)) return EINVAL;
    const std::string target = JoinPath(loc.parentPath, name);
    // An unchanged name skips the system call, because RENAME_NOREPLACE would report the file
    // itself as an existing target.
    if (target != loc.path) {
      // Never replace another file of that name.
      if (::renameat2(AT_FDCWD, loc.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) return errno;
    }
    TItemList renamed(ItemListClone(id));
    ItemListStripLast(renamed.get());
    // The flags are carried over, as a new name does not change what the entry is.
    TItemList last(MakeItem(TItemKind::Name, loc.last.Flags, name));
    if (!renamed || !last) return ENOMEM;
    // The result has the same depth as id, with the last item replaced, so it is still relative to
    // this folder.
    newId = TItemList(ItemListJoin(renamed.get(), last.get()));
    return 0;
  }

  // Turns a path into an absolute list and looks at the disk for each component. lstat lets a
  // broken link be parsed, while a missing path returns its errno value.
  int ParseDisplayName(const String& name, TItemList& result) const override {
    const std::string path = NormalisePath(StringToFileName(name));
    if (path.empty()) return EINVAL;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    // Desktop, computer, the longest mount point above the path, then names.
    const std::string mount = MountAbove(path);
    TItemList list(MakeItem(TItemKind::Virtual, ifKnown | ifFolder, kComputerId));
    auto append = [&](TItemKind kind, std::string_view bytes, std::uint8_t flags) {
      TItemList item(MakeItem(kind, flags, bytes));
      list = TItemList(item ? ItemListJoin(list.get(), item.get()) : nullptr);
      return static_cast<bool>(list);
    };
    if (!append(TItemKind::Mount, mount, ifKnown | ifFolder)) return ENOMEM;
    std::string at = mount;
    // With mount "/" the rest of /etc/fstab is "etc/fstab"; with mount /mnt/a the rest of /mnt/a/x
    // is "/x". The leading slash yields an empty part, which the loop skips.
    std::stringstream rest(path.substr(mount.size()));
    std::string part;
    while (std::getline(rest, part, '/')) {
      if (part.empty()) continue;
      // at grows along with the list, so the flags are read for the full path of each component.
      at = JoinPath(at, part);
      if (!append(TItemKind::Name, part, FlagsOfPath(at))) return ENOMEM;
    }
    // Assigned at the very end, so a failure leaves the caller's result as it was.
    result = std::move(list);
    return 0;
  }

 private:
  TItemList id_;
  TLocation loc_;
};

// --- Root folders ---------------------------------------------------------------

const char* const kRootNames[] = {
    "rfDesktop", "rfMyComputer", "rfNetwork", "rfRecycleBin", "rfAppData", "rfCommonDesktopDirectory",
    "rfCommonPrograms", "rfCommonStartMenu", "rfCommonStartup", "rfControlPanel", "rfDesktopDirectory",
    "rfFavorites", "rfFonts", "rfInternet", "rfPersonal", "rfPrinters", "rfPrintHood", "rfPrograms",
    "rfRecent", "rfSendTo", "rfStartMenu", "rfStartup", "rfTemplates"};

// Gives an empty path for a key the user folders do not contain, which ResolveRootFolder reports
// as an error.
std::string UserFolderPath(const char* key) {
  for (const TUserFolder& u : UserFolders())
    if (u.Key == key) return u.Path;
  return std::string();
}

// The folder a root-folder name stands for; empty for those that have none here.
std::string RootFolderPath(int ordinal) {
  const std::string home = HomeFolder();
  switch (ordinal) {
    case rfRecycleBin: return JoinPath(home, ".local/share/Trash/files");
    case rfAppData: return ConfigFolder();
    case rfCommonPrograms:
    case rfCommonStartMenu: return "/usr/share/applications";
    case rfCommonStartup: return "/etc/xdg/autostart";
    case rfDesktopDirectory: return UserFolderPath("DESKTOP");
    case rfFonts: return JoinPath(home, ".local/share/fonts");
    case rfPersonal: return UserFolderPath("DOCUMENTS");
    case rfPrograms:
    case rfStartMenu: return JoinPath(home, ".local/share/applications");
    case rfStartup: return JoinPath(ConfigFolder(), "autostart");
    case rfTemplates: return UserFolderPath("TEMPLATES");
    // Also reached by rfDesktop and rfMyComputer, which are not directories; ResolveRootFolder
    // builds their lists before it asks for a path.
    default: return std::string();
  }
}

// Pairs InitShellNamespace with DoneShellNamespace, so that several users can share the one
// desktop object.
int g_initCount = 0;
TbsShellFolder* g_desktop = nullptr;

}  // namespace

// --- Routines -----------------------------------------------------------------------

TShellIconKind IconKindOfFileName(const String& FileName) {
  static const std::unordered_set<std::string> video = {
      "avi", "asf", "asx", "wmv", "avs", "flv", "mkv", "mov", "3gp", "mp4", "mpg", "mpeg", "dat", "ogm",
      "vob", "rm", "rmvb", "ts", "tp", "ifo", "nsv", "swf", "dv", "dif", "m4v", "3g2", "3gpp", "3gp2", "qt",
      "yuv", "h261", "h264", "mjpg", "mjpeg", "xwmv", "dvr-ms", "webm", "m2ts", "mts"};
  static const std::unordered_set<std::string> audio = {
      "mp3", "aac", "wav", "wma", "cda", "flac", "m4a", "mid", "mka", "mp2", "mpa", "mpc", "ape", "ofr",
      "ogg", "ra", "ram", "wv", "tta", "ac3", "dts", "aif", "aiff", "amr", "opus"};
  static const std::unordered_set<std::string> picture = {"bmp", "jpg", "jpeg", "png", "gif", "ico", "emf", "wmf", "tif",
                                                           "tiff", "webp"};
  const size_t dot = FileName.rfind(u'.');
  // A dot in front of the last slash belongs to a folder: "dir.d/file" has no extension.
  if (dot == String::npos || FileName.find(u'/', dot) != String::npos) return ikOther;
  std::string ext;
  for (char16_t c : FileName.substr(dot + 1)) {
    // The sets hold ASCII alone, so any other character rules out a match and the cast to char
    // below loses nothing.
    if (c >= 0x80) return ikOther;
    ext.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  if (video.count(ext)) return ikVideo;
  if (audio.count(ext)) return ikAudio;
  if (picture.count(ext)) return ikPicture;
  return ikOther;
}

// Built on first use and then shared. The language makes this initialisation safe across threads,
// which matters because ParsePathBeside also calls it from a disk worker.
PShellFolder GetDesktopShellFolder() {
  static const PShellFolder desktop = [] {
    TItemList empty(EmptyItemList());
    return std::make_shared<TNamespaceFolder>(empty.get());
  }();
  return desktop;
}

// The caller owns the list and has to release it, or hold it in a TItemList.
PItemIDList DesktopItemList() { return EmptyItemList(); }

// The desktop items that can be named without looking up the user folders.
std::vector<TItemList> DesktopFixedItems() {
  std::vector<TItemList> items;
  items.emplace_back(MakeItem(TItemKind::Mount, ifKnown | ifFolder, HomeFolder()));
  items.emplace_back(MakeItem(TItemKind::Virtual, ifKnown | ifFolder, kComputerId));
  items.emplace_back(MakeItem(TItemKind::Mount, ifKnown | ifFolder, "/"));
  return items;
}

// --- Work on a disk ---------------------------------------------------------------------

std::string DiskOfPath(const std::string& Path) {
  std::string best = "/";
  for (const std::string& m : ReadMountPoints()) {
    if (m.size() <= best.size() || m.empty() || m[0] != '/') continue;
    // Path text alone decides: with mounts /mnt and /mnt/a, the path /mnt/a/x gives /mnt/a. The
    // result is the key of the disk's lane, so all paths of one mount share one worker.
    if (Path.compare(0, m.size(), m) == 0 && (Path.size() == m.size() || Path[m.size()] == '/')) best = m;
  }
  return best;
}

// The counterpart of ParseDisplayName that leaves the path's disk alone. It records each component
// as a known folder without checking that it exists. The caller owns the list; null means an
// unusable path or no memory.
PItemIDList FolderItemListOfPath(const std::string& Path) {
  const std::string path = NormalisePath(Path);
  if (path.empty()) return nullptr;
  const std::string mount = MountAbove(path);
  TItemList list(MakeItem(TItemKind::Virtual, ifKnown | ifFolder, kComputerId));
  auto append = [&](TItemKind kind, std::string_view bytes) {
    TItemList item(MakeItem(kind, ifKnown | ifFolder, bytes));
    // Once an append fails the list stays null, which ends the loop below and is returned to the
    // caller.
    list = TItemList(item && list ? ItemListJoin(list.get(), item.get()) : nullptr);
  };
  append(TItemKind::Mount, mount);
  std::stringstream rest(path.substr(mount.size()));
  std::string part;
  while (list && std::getline(rest, part, '/'))
    if (!part.empty()) append(TItemKind::Name, part);
  return list.release();
}

namespace {

// The disks with a worker out, and the jobs waiting for each. Never freed:
// a worker that has not come back may still use it while the program ends.
struct TDiskLane {
  // True from the start of a worker until it finds its queue empty; this is what limits a disk to
  // one worker.
  bool Busy = false;
  // May hold jobs while Busy is false, when no thread could be started. The next worker on this
  // disk takes them after its own job.
  std::deque<PDiskJob> Waiting;
};
struct TDiskLanes {
  // Guards the map together with the Busy flag and queue of each lane. Jobs run without holding
  // it, so a blocked disk does not block the others.
  std::mutex Lock;
  std::map<std::string, TDiskLane> Lanes;
};
TDiskLanes& DiskLanes() {
  static TDiskLanes* lanes = new TDiskLanes;
  return *lanes;
}

// The disk whose worker this thread is (empty on any other thread).
thread_local std::string t_laneDisk;

}  // namespace

// Drops a job that still waits. One already running is not interrupted, but its hand-over is
// suppressed. Setting the flag first also catches a job that has left the queue and not started
// yet.
void TDiskJob::Cancel() {
  FCancelled = true;
  TDiskLanes& d = DiskLanes();
  std::lock_guard lock(d.Lock);
  auto it = d.Lanes.find(FDisk);
  if (it == d.Lanes.end()) return;
  auto& w = it->second.Waiting;
  w.erase(std::remove_if(w.begin(), w.end(), [this](const PDiskJob& j) { return j.get() == this; }), w.end());
}

bool TDiskJob::Finished() const {
  std::lock_guard lock(FLock);
  return FDone;
}

// The flag changes under the lock that RunOnDisk waits with, so a wake-up cannot fall between its
// test and its sleep. Cancelled and failed jobs are completed as well.
void TDiskJob::Complete() {
  {
    std::lock_guard lock(FLock);
    FDone = true;
  }
  FRan.notify_all();
}

// Whether the thread Tid of this process is running or ready to run (not
// asleep in the kernel). A thread not started yet counts as ready.
bool WorkerRunnable(int Tid) {
  if (Tid <= 0) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", Tid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  // A thread that cannot be looked up counts as asleep, so the wait still runs towards its limit.
  if (fd < 0) return false;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  // The text must end before it is searched. The search runs from the back because the thread's
  // name may itself contain blanks and brackets.
  buf[n] = '\0';
  // "tid (name) S ...": the state follows the last ')'.
  const char* close = std::strrchr(buf, ')');
  return close && close[1] == ' ' && close[2] == 'R';
}

// The worker of one disk: runs its job, hands the result to the window's
// thread, then takes the next job waiting for the disk, until none waits.
void RunDiskLane(std::string Disk, PDiskJob Job) {
  const int self = static_cast<int>(::gettid());
  // Lets RunOnDisk recognise a job that asks its own disk again. Queued behind itself, such a job
  // would wait for a worker that cannot come free.
  t_laneDisk = Disk;
  while (Job) {
    // Lets the waiting caller see whether this thread is working or asleep.
    Job->FWorker = self;
    // A job cancelled before its turn is not run but is still completed below.
    if (!Job->FCancelled && Job->FRun) {
      try {
        Job->FRun();
      } catch (...) {
        // The job's own result says what it could not read.
      }
    }
    // The disk is free again before the job says it is done: whoever sees
    // it done and asks the disk again is not taken for waiting behind it.
    PDiskJob next;
    {
      TDiskLanes& d = DiskLanes();
      std::lock_guard lock(d.Lock);
      TDiskLane& lane = d.Lanes[Disk];
      if (lane.Waiting.empty()) {
        // Cleared under the same lock under which RunOnDisk tests it. A new job therefore either
        // sees Busy and is found in the queue, or starts a worker of its own.
        lane.Busy = false;
      } else {
        next = lane.Waiting.front();
        lane.Waiting.pop_front();
      }
    }
    Job->Complete();
    // A job without a result to hand over (one a worker asked of another
    // disk, say) queues nothing.
    if (Job->FFinished)
      rtl::TThread::Queue(nullptr, [Job] {
        // Tested when the call is delivered and not when it is queued: by then the caller may have
        // cancelled the job or taken the result itself. The captured pointer keeps the job alive
        // until then.
        if (!Job->FCancelled && !Job->FTaken) Job->FFinished();
      });
    Job = std::move(next);
  }
}

// Done means the job ran within the wait. NotAnswering means it was queued without waiting,
// Reading that it is still running after the wait. In the last two cases it stays in the lane and
// FFinished reports it later unless it is cancelled.
TDiskAnswer RunOnDisk(const std::string& Path, const PDiskJob& Job, int WaitMs) {
  const std::string disk = DiskOfPath(Path);
  Job->FDisk = disk;
  if (!t_laneDisk.empty() && t_laneDisk == disk) {
    // The worker of that disk asks it: it is the one to do it.
    if (!Job->FCancelled && Job->FRun) {
      try {
        Job->FRun();
      } catch (...) {
      }
    }
    Job->Complete();
    std::lock_guard lock(Job->FLock);
    Job->FTaken = true;
    return TDiskAnswer::Done;
  }
  {
    TDiskLanes& d = DiskLanes();
    std::lock_guard lock(d.Lock);
    TDiskLane& lane = d.Lanes[disk];
    // The present worker may be stuck, so the caller does not wait behind it.
    if (lane.Busy) {
      lane.Waiting.push_back(Job);
      return TDiskAnswer::NotAnswering;
    }
    try {
      // Started while the lane lock is held. The worker does not need that lock until its job is
      // done, so the two cannot block each other.
      std::thread(RunDiskLane, disk, Job).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the job stays waiting until the disk's next worker.
      lane.Waiting.push_back(Job);
      return TDiskAnswer::NotAnswering;
    }
    // Set after the thread has started, so a failed start does not leave the lane busy for good.
    // The lock is still held, so the worker cannot clear the flag before it is set.
    lane.Busy = true;
  }
  // Time the worker spends runnable (working, or only waiting for a
  // processor on a busy machine) is waited for; time it sleeps in the kernel
  // (waiting for its disk) counts against WaitMs.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point last = start;
  Clock::duration asleep{};
  std::unique_lock lock(Job->FLock);
  // Wakes at once when the job is done, otherwise every 10 ms to look at the worker. The lock is
  // released while waiting, which lets Complete set the flag.
  while (!Job->FRan.wait_for(lock, std::chrono::milliseconds(10), [&] { return Job->FDone; })) {
    const Clock::time_point now = Clock::now();
    // One sample stands for the whole time since the last one.
    if (!WorkerRunnable(Job->FWorker)) asleep += now - last;
    last = now;
    // Two limits: time asleep against WaitMs, and total time against kDiskWaitMostMs. With a
    // WaitMs of 50, about five samples that find the worker asleep end the wait, while a busy
    // worker may go on to the second limit.
    if (asleep >= std::chrono::milliseconds(WaitMs) || now - start >= std::chrono::milliseconds(kDiskWaitMostMs))
      return TDiskAnswer::Reading;
  }
  // The caller uses the result directly, so the hand-over queued by the worker must not deliver it
  // a second time.
  Job->FTaken = true;
  return TDiskAnswer::Done;
}

// Parses a path on the worker of its disk, so a dead disk costs the caller a bounded wait and
// EAGAIN. EINVAL is returned for an unusable path before any worker is involved.
int ParsePathBeside(const String& Path, TItemList& Result) {
  struct TParse {
    String Text;
    int Code = EAGAIN;
    TItemList List;
  };
  auto parse = std::make_shared<TParse>();
  parse->Text = Path;
  const std::string bytes = NormalisePath(StringToFileName(Path));
  if (bytes.empty()) return EINVAL;
  // The job shares ownership of parse and touches neither Path nor Result, because it may still be
  // running after this function has returned.
  auto job = std::make_shared<TDiskJob>(
      [parse] { parse->Code = GetDesktopShellFolder()->ParseDisplayName(parse->Text, parse->List); }, nullptr);
  if (RunOnDisk(bytes, job, kDiskWaitMs) != TDiskAnswer::Done) {
    // Nobody will ask for this answer again, so a job still in the queue is removed.
    job->Cancel();
    return EAGAIN;
  }
  // Moved even when parsing failed; the list is then empty and replaces what Result held.
  Result = std::move(parse->List);
  return parse->Code;
}

bool DiskBusy(const std::string& Path) {
  TDiskLanes& d = DiskLanes();
  std::lock_guard lock(d.Lock);
  // Uses find, so that asking about a disk does not create a lane. The answer holds for this
  // moment and may be out of date once the lock is released.
  auto it = d.Lanes.find(DiskOfPath(Path));
  return it != d.Lanes.end() && it->second.Busy;
}

int RootFolderOrdinal(const String& Text) {
  // The index is returned as the ordinal, so kRootNames has to follow the order of the TRootFolder
  // values with rfTemplates last. Text that matches no name gives -1, which ResolveRootFolder
  // takes for a path.
  for (int i = 0; i <= rfTemplates; ++i)
    if (rtl::SameText(Text, rtl::S(kRootNames[i]))) return i;
  return -1;
}

String RootFolderName(TRootFolder Root) { return rtl::S(kRootNames[Root]); }

std::uint32_t ObjectTypesToEnumFlags(TShellObjectTypes Types) {
  std::uint32_t f = 0;
  if (Types & Bit(otFolders)) f |= SHCONTF_FOLDERS;
  if (Types & Bit(otNonFolders)) f |= SHCONTF_NONFOLDERS;
  if (Types & Bit(otHidden)) f |= SHCONTF_INCLUDEHIDDEN;
  return f;
}

int ShellImageIndex(PCItemIDList List, bool Large, bool Open) {
  const TLocation loc = Locate(List);
  switch (loc.type) {
    case TLocation::Desktop: return ikDesktop;
    case TLocation::Computer: return ikComputer;
    case TLocation::Invalid: return ikOther;
    case TLocation::File: break;
  }
  // A mount listed under the computer is drawn as a drive, and so is the root anywhere. Home and
  // the user folders are mount items too, but on the desktop they look like folders.
  if (loc.last.Kind == TItemKind::Mount && (loc.mountOfComputer || loc.path == "/")) return ikDrive;
  // Recorded flags answer for listed items, so choosing an icon does not normally wait for a disk.
  if (LocationIsFolder(loc)) return Open ? ikFolderOpen : ikFolder;
  return IconKindOfFileName(FileNameToString(loc.last.Bytes));
}

TbsShellFolderCapabilities ItemCapabilities(const PShellFolder& ParentFolder, PCItemIDList Id) {
  if (!ParentFolder) return 0;
  static const std::pair<std::uint32_t, int> map[] = {
      {SFGAO_CANCOPY, fcCanCopy}, {SFGAO_CANDELETE, fcCanDelete}, {SFGAO_CANLINK, fcCanLink},
      {SFGAO_CANMOVE, fcCanMove}, {SFGAO_CANRENAME, fcCanRename}, {SFGAO_DROPTARGET, fcDropTarget},
      {SFGAO_HASPROPSHEET, fcHasPropSheet}};
  const std::uint32_t a = ParentFolder->GetAttributesOf(Id, 0x177);
  TbsShellFolderCapabilities r = 0;
  for (auto [bit, ord] : map)
    if (a & bit) r |= Bit(ord);
  return r;
}

TbsShellFolderProperties ItemProperties(const PShellFolder& ParentFolder, PCItemIDList Id) {
  if (!ParentFolder) return 0;
  static const std::pair<std::uint32_t, int> map[] = {
      {SFGAO_GHOSTED, fpCut}, {SFGAO_LINK, fpIsLink}, {SFGAO_READONLY, fpReadOnly}, {SFGAO_SHARE, fpShared},
      {SFGAO_FILESYSTEM, fpFileSystem}, {SFGAO_FILESYSANCESTOR, fpFileSystemAncestor},
      {SFGAO_REMOVABLE, fpRemovable}, {SFGAO_VALIDATE, fpValidate}};
  // The request is built from the table, so a new row is asked for without a change elsewhere.
  std::uint32_t request = 0;
  for (auto [bit, ord] : map) request |= bit;
  const std::uint32_t a = ParentFolder->GetAttributesOf(Id, request);
  TbsShellFolderProperties r = 0;
  for (auto [bit, ord] : map)
    if (a & bit) r |= Bit(ord);
  return r;
}

// Asks for SFGAO_FOLDER alone, the one request GetAttributesOf can answer from the record. Adding
// another bit would send it to the disk.
bool ItemIsFolder(const PShellFolder& ParentFolder, PCItemIDList Id) {
  return ParentFolder && (ParentFolder->GetAttributesOf(Id, SFGAO_FOLDER) & SFGAO_FOLDER);
}

// Has no recorded answer: for a directory this opens it and reads until a subfolder turns up.
bool ItemHasSubFolders(const PShellFolder& ParentFolder, PCItemIDList Id) {
  return ParentFolder && (ParentFolder->GetAttributesOf(Id, SFGAO_HASSUBFOLDER) & SFGAO_HASSUBFOLDER);
}

// Stops at the first item that passes Flags. A folder that cannot be read counts as having none.
bool FolderHasItems(const PShellFolder& Folder, std::uint32_t Flags) {
  if (!Folder) return false;
  std::vector<TItemList> items;
  return Folder->EnumObjects(Flags, items, 1) == 0 && !items.empty();
}

String ItemDisplayText(const PShellFolder& Folder, PCItemIDList Id, std::uint32_t Flags) {
  if (!Folder) return u"parentfolder = nil";
  String text = Folder->GetDisplayNameOf(Id, Flags);
  // A parsing name in the "::{" form is meant for programs, so the normal name is shown instead.
  if (text.rfind(u"::{", 0) == 0) text = Folder->GetDisplayNameOf(Id, SHGDN_NORMAL);
  return text;
}

// Id is first tried relative to Folder, then as an absolute list. A list that begins with a name
// fails the second try, since a name cannot follow the desktop.
PShellFolder BindSubFolder(const PShellFolder& Folder, PCItemIDList Id) {
  if (Folder)
    if (PShellFolder f = Folder->BindToObject(Id)) return f;
  return GetDesktopShellFolder()->BindToObject(Id);
}

// Equal means leading to the same place, so two lists with different items can be equal.
bool ItemListsEqual(PCItemIDList A, PCItemIDList B) {
  return GetDesktopShellFolder()->CompareIDs(0, A, B) == 0;
}

// --- Find data ----------------------------------------------------------------------

rtl::Int64 FindDataFileSize(const TFindData& Data) {
  // -1 orders folders before files, an empty file of size 0 included.
  if (Data.Attributes & rtl::faDirectory) return -1;
  return static_cast<rtl::Int64>(Data.Size);
}

rtl::TDateTime FindDataModified(const TFindData& Data) {
  if (Data.Attributes & rtl::faDirectory) return -1.0;
  const std::time_t t = static_cast<std::time_t>(Data.LastWrite);
  std::tm tm{};
  // The years accepted are those a DOS file date can hold; others are treated like a missing date.
  if (!::localtime_r(&t, &tm) || tm.tm_year + 1900 < 1980 || tm.tm_year + 1900 > 2107) return -1.0;
  // The seconds are held at 59 in case of a leap second and then rounded down to an even number:
  // 37 becomes 36, and 60 becomes 58.
  rtl::TDateTime r;
  // File dates count seconds in steps of two.
  const auto sec = static_cast<rtl::Word>(std::min(tm.tm_sec, 59) / 2 * 2);
  rtl::TDateTime date, time;
  if (!rtl::TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date) ||
      !rtl::TryEncodeTime(tm.tm_hour, tm.tm_min, sec, 0, time))
    return -1.0;
  r = date + time;
  return r;
}

String FindDataColumnText(const TFindData& Data, int Column) {
  switch (Column) {
    // A folder has no size to show, and its time is its own last write
    // (the -1 that orders folders first is no text for a person).
    case 1: return (Data.Attributes & rtl::faDirectory) ? String() : rtl::IntToStr64(FindDataFileSize(Data));
    case 2: {
      // The extension keeps its dot and starts at the last one: "a.tar.gz" gives ".gz", and
      // ".bashrc" gives the whole name.
      const size_t dot = Data.FileName.rfind(u'.');
      return dot == String::npos ? String() : Data.FileName.substr(dot);
    }
    case 3: {
      TFindData file = Data;
      // Clears the bit in a copy, because FindDataModified answers -1 for a folder before it looks
      // at the time.
      file.Attributes &= ~std::uint32_t(rtl::faDirectory);
      return rtl::FormatDateTime(u"ddddd tt", FindDataModified(file));
    }
    case 4: return rtl::IntToStr(static_cast<int>(Data.Attributes));
    default: return String();
  }
}

// --- TbsShellFolder ------------------------------------------------------------------

TbsShellFolder::TbsShellFolder(TbsShellFolder* AParent, PCItemIDList ID, PShellFolder SF)
    : FParent(AParent), FIShellFolder(std::move(SF)) {
  // The object owns both lists, one relative to its parent and one from the desktop, and the
  // destructor releases them.
  FPIDL = ItemListClone(ID);
  if (AParent) {
    FFullPIDL = ItemListJoin(AParent->FFullPIDL, ID);
  } else {
    PItemIDList desktop = DesktopItemList();
    FFullPIDL = ItemListJoin(desktop, ID);
    ItemListRelease(desktop);
  }
  // An object made without a parent hangs from the desktop object. The desktop object itself is
  // built while g_desktop is still null, so it stays without a parent.
  if (!FParent) FParent = g_desktop;
  // Counts the ancestors above AParent: a child of the desktop object adds nothing, a child of
  // that child adds one.
  for (TbsShellFolder* p = AParent; p;) {
    p = p->FParent;
    if (p) ++FLevel;
  }
}

// FParent is not owned. A parent has to outlive its children, which go through it for names and
// attributes.
TbsShellFolder::~TbsShellFolder() {
  FDetails.clear();
  ItemListRelease(FPIDL);
  ItemListRelease(FFullPIDL);
}

PShellFolder TbsShellFolder::ParentShellFolder() const {
  return FParent ? FParent->FIShellFolder : GetDesktopShellFolder();
}

String TbsShellFolder::PathName() const {
  return ItemDisplayText(GetDesktopShellFolder(), FFullPIDL, SHGDN_FORPARSING);
}

String TbsShellFolder::DisplayName() const {
  return ItemDisplayText(FParent ? ParentShellFolder() : GetDesktopShellFolder(), FPIDL, SHGDN_INFOLDER);
}

// Read from the list alone, without asking the disk. Empty for the desktop, the computer and
// invalid lists.
std::string TbsShellFolder::FileSystemPath() const {
  const TLocation loc = Locate(FFullPIDL);
  return loc.type == TLocation::File ? loc.path : std::string();
}

String TbsShellFolder::FullObjectName() const { return FileNameToString(FileSystemPath()); }

// There are no archive folders here: a folder named "*.zip" is a folder,
// and a zip file is a file already.
bool TbsShellFolder::IsFolder() const { return ItemIsFolder(ParentShellFolder(), FPIDL); }

bool TbsShellFolder::SubFolders() const { return ItemHasSubFolders(ParentShellFolder(), FPIDL); }

TbsShellFolderProperties TbsShellFolder::Properties() const { return ItemProperties(ParentShellFolder(), FPIDL); }

TbsShellFolderCapabilities TbsShellFolder::Capabilities() const {
  return ItemCapabilities(ParentShellFolder(), FPIDL);
}

int TbsShellFolder::ImageIndex(bool LargeIcon) const { return ShellImageIndex(FFullPIDL, LargeIcon, false); }

TShellIconKind TbsShellFolder::IconKind() const {
  return static_cast<TShellIconKind>(ShellImageIndex(FFullPIDL, false, false));
}

bool TbsShellFolder::Rename(const String& NewName) {
  if (!(Capabilities() & Bit(fcCanRename))) return false;
  TItemList renamed;
  if (ParentShellFolder()->SetNameOf(FPIDL, NewName, renamed) != 0)
    throw rtl::Exception(rtl::Format(u"Rename to %s failed", {NewName}));
  // The new full list is made before the old ones are released, so an exception here leaves the
  // object with two usable lists.
  PItemIDList full = FParent ? ItemListJoin(FParent->FFullPIDL, renamed.get()) : ItemListClone(renamed.get());
  if (!full) throw rtl::EOutOfMemory(u"Out of memory");
  ItemListRelease(FPIDL);
  ItemListRelease(FFullPIDL);
  FPIDL = renamed.release();
  FFullPIDL = full;
  // A folder's own shell folder follows it to the new name.
  if (FIShellFolder) FIShellFolder = BindSubFolder(ParentShellFolder(), FPIDL);
  return true;
}

int TbsShellFolder::ExecuteDefault() const {
  const std::string path = FileSystemPath();
  if (path.empty()) return 0;
  return OpenDocument(FileNameToString(path)) ? 1 : 0;
}

void TbsShellFolder::LoadColumnDetails(TbsShellFolder* RootFolder, std::uintptr_t Handle, int ColumnCount) {
  // Columns already loaded are kept, so a later change on the disk does not show in them.
  if (static_cast<int>(FDetails.size()) >= ColumnCount) return;
  FDetails.clear();
  FViewHandle = Handle;
  // Only a folder of the file system has details (told by its path: its
  // disk is not asked).
  if (!RootFolder || RootFolder->FileSystemPath().empty()) return;
  // GetFindData throws when the item cannot be read, and FDetails then stays empty.
  TFindData data;
  GetFindData(data);
  for (int c = 1; c <= ColumnCount; ++c) FDetails.push_back(FindDataColumnText(data, c));
}

String TbsShellFolder::ColumnDetail(int Index) const {
  // An empty list counts as not loaded, also when LoadColumnDetails found no file system folder to
  // describe.
  if (FDetails.empty())
    throw rtl::Exception(rtl::Format(u"%s: Missing call to LoadColumnDetails", {DisplayName()}));
  // Columns are numbered from 1, as in FindDataColumnText; other numbers give an empty text.
  if (Index < 1 || Index > static_cast<int>(FDetails.size())) return String();
  return FDetails[Index - 1];
}

// Once data is stored here, GetFindData returns it and leaves the disk alone.
void TbsShellFolder::SetFindData(const TFindData& Data) { FFindData = std::make_unique<TFindData>(Data); }

bool ReadFindData(const std::string& Path, TFindData& Data) {
  // Reset first, so a failed read leaves an empty record and no remains of an earlier one.
  Data = TFindData();
  const std::string& path = Path;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // What a link leads to, looked at on its own disk; the link itself
    // where that leads nowhere or does not answer.
    const auto slash = path.rfind('/');
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A record of its own, so that a failed look cannot spoil the link's data in st.
    struct stat to {};
    if (dfd >= 0) {
      if (StatThroughLink(dfd, dir, path.c_str() + slash + 1, to) == 0) st = to;
      ::close(dfd);
    }
  }
  // The root has no last component and keeps "/" as its name.
  const std::string name = path == "/" ? path : path.substr(path.rfind('/') + 1);
  Data.FileName = FileNameToString(name);
  if (S_ISDIR(st.st_mode)) {
    Data.Attributes |= rtl::faDirectory;
  } else if (S_ISREG(st.st_mode)) {
    Data.Attributes |= rtl::faArchive;
  } else if (!S_ISLNK(st.st_mode)) {
    // Devices, sockets and pipes. A link that could not be followed gets no type bit at all.
    Data.Attributes |= rtl::faSysFile;
  }
  // Tests the owner's write bit, not whether the present user may write; SFGAO_READONLY is decided
  // by access instead.
  if (!(st.st_mode & S_IWUSR)) Data.Attributes |= rtl::faReadOnly;
  if (name.size() > 1 && name[0] == '.') Data.Attributes |= rtl::faHidden;
  Data.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
  Data.LastWrite = st.st_mtime;
  return true;
}

void TbsShellFolder::GetFindData(TFindData& Data) const {
  if (FFindData) {
    Data = *FFindData;
    return;
  }
  const std::string path = FileSystemPath();
  // RaiseDetailsError throws, so the lines after it can rely on a path.
  if (path.empty()) RaiseDetailsError(ENOENT);
  // ReadFindData returns false straight after its failing lstat, so errno still tells the reason.
  if (!ReadFindData(path, Data)) RaiseDetailsError(errno);
}

void TbsShellFolder::RaiseDetailsError(int Code) const {
  throw EInvalidPath(rtl::Format(u"Unable to retrieve folder details for \"%s\". Error code $%x",
                                 {DisplayName(), Code}));
}

// --- Folder objects -------------------------------------------------------------------

void MakeChildren(TbsShellFolder* F, const std::vector<TItemList>& Items,
                  std::vector<std::unique_ptr<TbsShellFolder>>& Children) {
  Children.clear();
  if (!F || !F->ShellFolder()) return;
  Children.reserve(Items.size());
  for (const TItemList& id : Items) {
    // Uses the recorded type, so building the objects need not ask the disk. A file gets no shell
    // folder and therefore lists nothing.
    const bool folder = ReadItem(id.get()).Flags & ifFolder;
    Children.push_back(std::make_unique<TbsShellFolder>(
        F, id.get(), folder ? BindSubFolder(F->ShellFolder(), id.get()) : nullptr));
  }
}

int EnumerateChildren(TbsShellFolder* F, TShellObjectTypes Types,
                      std::vector<std::unique_ptr<TbsShellFolder>>& Children) {
  Children.clear();
  if (!F || !F->ShellFolder()) return ENOTDIR;
  std::vector<TItemList> items;
  // An error does not discard what was read: children are made for the items gathered, and the
  // code is returned beside them.
  const int code = F->ShellFolder()->EnumObjects(ObjectTypesToEnumFlags(Types), items);
  MakeChildren(F, items, Children);
  return code;
}

int CompareItemNames(std::string_view A, std::string_view B) { return CompareNames(A, B); }

void SortShellFolders(std::vector<std::unique_ptr<TbsShellFolder>>& Items) {
  if (Items.empty()) return;
  // The first item's parent compares them all, so the items must be children of the same folder.
  const PShellFolder parent = Items.front()->ParentShellFolder();
  std::sort(Items.begin(), Items.end(), [&](const auto& a, const auto& b) {
    return parent->CompareIDs(0, a->RelativeID(), b->RelativeID()) < 0;
  });
}

String FolderErrorText(const TbsShellFolder* F, int Code) {
  return (F ? F->PathName() : String()) + u": " + rtl::SysErrorMessage(Code);
}

TbsShellFolder* FolderObjectFromItemList(PCItemIDList AbsoluteId) {
  const PShellFolder desktop = GetDesktopShellFolder();
  PShellFolder sf = BindSubFolder(desktop, AbsoluteId);
  // The desktop is its own folder; a file has none (it lists nothing).
  if (!sf && ItemListCount(AbsoluteId) == 0) sf = desktop;
  // The caller owns the object. The desktop object becomes its parent, so the absolute list also
  // serves as the relative one.
  return new TbsShellFolder(g_desktop, AbsoluteId, sf);
}

// Root is either one of the root folder names or a path. On success OldFolder is deleted and a new
// object returned; on failure Root goes back to OldRoot, OldFolder stays alive and an exception is
// thrown.
TbsShellFolder* ResolveRootFolder(TbsShellFolder* OldFolder, const TRoot& OldRoot, TRoot& Root) {
  TItemList list;
  // Stays in place for an empty Root and for names that have no folder, which then end in the
  // error below.
  int code = EINVAL;
  const int ordinal = RootFolderOrdinal(Root);
  if (ordinal == rfDesktop) {
    list = TItemList(DesktopItemList());
    code = 0;
  } else if (ordinal == rfMyComputer) {
    list = TItemList(MakeItem(TItemKind::Virtual, ifKnown | ifFolder, kComputerId));
    code = 0;
  } else if (ordinal >= 0) {
    const std::string path = RootFolderPath(ordinal);
    if (!path.empty()) code = ParsePathBeside(FileNameToString(path), list);
  } else if (!Root.empty()) {
    code = ParsePathBeside(Root, list);
  }
  if (code == EAGAIN) {
    // Its disk did not answer within the wait: the folder the mount table
    // says it is (reading it shows whether it answers).
    list = TItemList(FolderItemListOfPath(ordinal >= 0 ? RootFolderPath(ordinal) : StringToFileName(Root)));
    code = list ? 0 : EINVAL;
  }
  if (code != 0 || !list) {
    // Kept for the message, because Root is overwritten on the next line.
    const String tried = Root;
    Root = OldRoot;
    throw rtl::Exception(rtl::Format(u"Error setting path: \"%s\"", {tried}));
  }
  TbsShellFolder* result = FolderObjectFromItemList(list.get());
  // Deleted after the new object exists, so an exception on the way leaves the caller's folder
  // intact.
  delete OldFolder;
  return result;
}

// --- Unit state ------------------------------------------------------------------------

void InitShellNamespace() {
  // Calls may be nested; the first one creates the desktop object and the later ones just count.
  if (g_initCount++ > 0) return;
  TItemList empty(DesktopItemList());
  g_desktop = new TbsShellFolder(nullptr, empty.get(), GetDesktopShellFolder());
}

void DoneShellNamespace() {
  // A surplus call does nothing. The last paired one deletes the desktop object, so folder objects
  // that have it as their parent must be gone by then.
  if (g_initCount == 0 || --g_initCount > 0) return;
  delete g_desktop;
  g_desktop = nullptr;
}

TbsShellFolder* DesktopFolderObject() { return g_desktop; }

rtl::TCriticalSection& ShellChangeLock() {
  static rtl::TCriticalSection lock;
  return lock;
}

}  // namespace shell
