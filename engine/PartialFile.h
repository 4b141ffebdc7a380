// The hidden file an output is written to beside its target, and put in the
// target's place at the end of its run.
//
// Its name is "." + the target's name + "." + six hex digits + ".part", the
// target's name cut short (on a character boundary) where the whole would
// not fit the folder's name limit (never above 255 bytes, whatever the file
// system claims): a target name the file system takes always leaves room for
// its partial file. While a run writes the file it
// holds an exclusive lock on it; a partial file nobody holds is what a run
// that was killed left behind, and the next conversion to the same target
// removes it. A finished file a run keeps (its target's name could not be
// had) leaves the pattern for a visible name, so no clean-up ever takes it. Where the file system keeps no locks at all, a run writes its
// partial file without one, and leftovers there stay: nothing can tell them
// from a file another run is writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// What the partial files of a target named ATargetName begin with after
// their ".": the name itself, or the longest head of it that leaves room for
// the suffix within ANameMax bytes.
std::string PartialFileStem(const std::string& ATargetName, size_t ANameMax);

// Whether AName (a name without folder) has the partial files' pattern.
bool IsPartialFileName(const std::string& AName);

// A new, empty partial file for the local file APath, with the permissions a
// new output gets, locked where the file system has locks. Returns 0 with
// its path in AName, a descriptor of it in ALockFd (holding the lock; close
// it once the file is renamed or removed) and in ALocked whether it is
// locked; or the error as AVERROR, with *ALockFailed telling whether it was
// the lock that failed (not the file). A file an attempt made and gave up is
// removed at once.
int CreatePartialFile(const std::string& APath, std::string& AName, int& ALockFd, bool& ALocked,
                      bool* ALockFailed = nullptr);

// Whether AName still names the file open as AFd: no one removed it or put
// another in its place. Without a descriptor (AFd < 0), whether it exists.
bool NamesOpenFile(const std::string& AName, int AFd);

// Where the file open as AFd is now (its folder may have been renamed, or
// the file moved); empty when it has no name left.
std::string OpenFilePath(int AFd);

// A file by device and inode.
struct TFileId {
  uint64_t Device = 0, Inode = 0;
};

// Removes the partial files of APath's target that no run holds; the number
// removed. Anything else in the folder is never touched, nor a file that
// AKeep lists (a file some task reads, whatever its name), nor one a run
// marked kept.
int RemoveStalePartialFiles(const std::string& APath, const std::vector<TFileId>& AKeep = {});

// Whether a run (of this program or another) is writing a partial file of
// APath's target now: one of them is held locked.
bool PartialFileHeld(const std::string& APath);

// Marks the partial file open as AFd as one a run finished (or stopped) and
// kept where no visible name could be had (its folder made read-only): the
// user was told its path, and no clean-up ever takes it.
void MarkKeptPartialFile(int AFd);

// Whether the partial file open as AFd carries that mark.
bool PartialFileKept(int AFd);

// Gives the file at APartial, which a run finished and keeps, the first free
// visible name after ATarget's: ATarget's stem, "_", a number from 1 and its
// extension, in APartial's folder, without replacing anything. Returns the
// new path, or empty (errno set) where no such name could be had; the file
// then stays where it is.
std::string KeepUnderFreeName(const std::string& APartial, const std::string& ATarget);

// Whether creating a file for the target APath failed with AError because
// of the name itself (characters or length the folder's file system does not
// take), and not because of the folder: asked of the folder by creating and
// removing a file of a plain name in it where the error alone cannot tell.
bool NameRefused(const std::string& APath, int AError);

// Renames AFrom to ATo only where no file has the name ATo (a folder that
// folds case included); 0, or -1 with errno (EEXIST: the name is taken).
int RenameNoReplace(const std::string& AFrom, const std::string& ATo);

}  // namespace engine
