// The hidden file an output is written to beside its target, and put in the
// target's place at the end of its run.
//
// Its name is "." + the target's name + "." + six hex digits + ".part", the
// target's name cut short (on a character boundary) where the whole would
// not fit the folder's name limit: a target name the file system takes
// always leaves room for its partial file. While a run writes the file it
// holds an exclusive lock on it; a partial file nobody holds is what a run
// that was killed left behind, and the next conversion to the same target
// removes it.
#pragma once

#include <string>

namespace engine {

// What the partial files of a target named ATargetName begin with after
// their ".": the name itself, or the longest head of it that leaves room for
// the suffix within ANameMax bytes.
std::string PartialFileStem(const std::string& ATargetName, size_t ANameMax);

// Whether AName (a name without folder) has the partial files' pattern.
bool IsPartialFileName(const std::string& AName);

// A new, empty, locked partial file for the local file APath, with the
// permissions a new output gets. Returns 0 with its path in AName and the
// descriptor holding the lock in ALockFd (close it once the file is renamed
// or removed), or the error as AVERROR.
int CreatePartialFile(const std::string& APath, std::string& AName, int& ALockFd);

// Removes the partial files of APath's target that no run holds; the number
// removed. Anything else in the folder is never touched.
int RemoveStalePartialFiles(const std::string& APath);

}  // namespace engine
