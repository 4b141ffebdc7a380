// The hidden file an output is written to beside its target, and put in the
// target's place at the end of its run.
//
// Its name is "." + the target's name + "." + six hex digits + ".part", the
// target's name cut short (on a character boundary) where the whole would
// not fit the folder's name limit: a target name the file system takes
// always leaves room for its partial file. While a run writes the file it
// holds an exclusive lock on it; a partial file nobody holds is what a run
// that was killed left behind, and the next conversion to the same target
// removes it. Where the file system keeps no locks at all, a run writes its
// partial file without one, and leftovers there stay: nothing can tell them
// from a file another run is writing.
#pragma once

#include <string>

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

// Removes the partial files of APath's target that no run holds; the number
// removed. Anything else in the folder is never touched.
int RemoveStalePartialFiles(const std::string& APath);

}  // namespace engine
