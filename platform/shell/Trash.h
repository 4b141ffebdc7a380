// The desktop's trash, as the freedesktop.org trash specification lays it
// out: a trash directory holds files/ (the trashed files and folders, under
// names unique in that trash) and info/ (one NAME.trashinfo per item, with
// its original path and the deletion date).
//
// A file on the file system of $XDG_DATA_HOME (~/.local/share) goes to the
// home trash $XDG_DATA_HOME/Trash; a file on another mount goes to that
// mount's $topdir/.Trash/$uid (when the administrator made a sticky
// $topdir/.Trash) or $topdir/.Trash-$uid, each used only when it passes the
// specification's checks (below, TopDirTrash): on a shared volume nobody
// else may own, redirect or read the user's trash. When neither passes the
// item stays where it is (kTrashUnsafe). The checks, the folders made and the
// move all work on open folder handles, so a folder swapped for another
// after its check is never used. Nothing is ever copied: an item is
// moved with one rename, so it is either trashed whole or left where it was,
// and the rename never replaces an entry already in files/ or info/.
//
// Any thread; the calls touch only the file system.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"

namespace shell {

using String = rtl::String;

// MoveToTrash's answer when the volume's trash folders fail the checks.
inline constexpr int kTrashUnsafe = 0x10000;
// The text of a MoveToTrash error code (an errno or kTrashUnsafe).
String TrashErrorMessage(int Code);

struct TTrashedItem {
  std::string Original;  // the path the item had
  std::string Trashed;   // where it is now (.../files/NAME)
  std::string Info;      // its .../info/NAME.trashinfo
};

// Moves Path (a file, a link or a folder with its contents) to the trash.
// Returns 0, or the errno that stopped it (the item then stays where it was
// and no info file is left behind).
int MoveToTrash(const std::string& Path, TTrashedItem* Item = nullptr);
// Moves several items; when one fails, the ones already moved go back, so
// either all are in the trash or none is. Returns 0 or the first error, and
// in FailedPath the item that failed. An item that could not go back (its
// place was taken meanwhile, or the rename failed) stays in the trash and is
// listed in Stranded, with where it is now.
int MoveAllToTrash(const std::vector<std::string>& Paths, std::string* FailedPath = nullptr,
                   std::vector<TTrashedItem>* Stranded = nullptr);
// Undoes MoveToTrash: the item goes back (never over something now at its
// place: EEXIST) and its info file is removed.
int RestoreFromTrash(const TTrashedItem& Item);
// The trash directory that an item at Path would go to (created on demand by
// MoveToTrash); empty when it has none or its volume's folders fail the
// checks.
std::string TrashDirectoryFor(const std::string& Path);
// The trash of the mount whose top directory is TopDir, for user Uid, as the
// specification's checks allow it: $TopDir/.Trash/$Uid when $TopDir/.Trash
// is a folder (not a link) of root's or the user's own with the sticky bit,
// and $Uid in it is absent or the user's own folder (not a link); else $TopDir/.Trash-$Uid when it is
// absent or the user's own folder (not a link) that nobody else may enter.
// Empty when neither passes; Refusal then says why. Nothing is created.
std::string TopDirTrash(const std::string& TopDir, uid_t Uid, std::string* Refusal = nullptr);
// Tests only: Hook runs in MoveToTrash once the trash folders have passed
// their checks, just before the item moves, with the trash directory's path
// (an empty function: none).
void SetTrashMoveHookForTests(std::function<void(const std::string& TrashDir)> Hook);
// The home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::string HomeTrashDirectory();
// The Path= value of a .trashinfo: bytes outside the URL-safe set as %XX.
std::string EscapeTrashPath(const std::string& Path);

}  // namespace shell
