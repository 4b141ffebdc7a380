// Output file names: the input's base name with the profile's extension, in
// the output folder, made unique unless existing files are to be overwritten.
//
// Paths are UTF-16 texts. '/' is the only folder separator: ':' and '\' are
// ordinary characters in Linux file names. The folder text is used exactly as
// the output-folder edit holds it, so a folder ending in '/' gives "//", which
// the file system reads as one separator.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <unordered_set>
#include <utility>

#include "platform/rtl/Types.h"

namespace tables {

using TFileExistsFunc = std::function<bool(const rtl::String& fileName)>;

// The text after the last '/', or the whole text.
rtl::String FileNamePart(const rtl::String& path);
// The file-name part with everything from its last '.' replaced by ext, or
// with ext appended when it has no '.'.
rtl::String ReplaceFileNameExt(const rtl::String& fileName, const rtl::String& ext);
// folder + "/" + the input's file-name part with the extension replaced.
// Here and below, a name longer than a file name may be (255 bytes) has its
// base cut short on a character boundary.
rtl::String BuildOutputFileName(const rtl::String& folder, const rtl::String& inputFileName,
                                const rtl::String& ext);
// folder + "/" + base + ext, where base and ext come from outputFileName's
// file-name part; when that name is taken, the first free
// folder + "/" + base + "_" + n + ext for n = 1, 2, ... A name is taken when
// queued says another conversion is to write it, and, with overwrite off,
// when fileExists finds it on disk. Nothing reserves the name: two calls
// before either is queued give the same name.
rtl::String MakeUniqueOutputFileName(const rtl::String& outputFileName, const rtl::String& folder,
                                     bool overwrite, const TFileExistsFunc& fileExists,
                                     const TFileExistsFunc& queued = nullptr);

// True when anything (file, folder, dangling link) already has that name, or
// a name its folder lists that folds alike (rtl::NamesFoldAlike), so a new
// output never lands on it.
bool OutputNameTaken(const rtl::String& fileName);

// True when the two names lead to one file: the same name, or one that folds
// alike (rtl::PathsFoldAlike: one file on a disk that folds case), or the
// same device and inode when both exist (links count).
bool SameFileOnDisk(const rtl::String& a, const rtl::String& b);

// A file as names are compared: its whole path with links resolved, folded
// as a disk that folds names takes it, and its device and inode where it
// exists. Taken once where the file's disk may be looked at, it stands for
// the file later without a look at that disk.
struct TFileIdentity {
  rtl::String Key;
  bool Exists = false;
  dev_t Dev = 0;
  ino_t Ino = 0;
};
// ATouchDisk false: from the name alone (nothing resolved, no device).
TFileIdentity FileIdentityOf(const rtl::String& path, bool ATouchDisk = true);
// The folded whole path of FileIdentityOf alone.
rtl::String FoldedPathOf(const rtl::String& path, bool ATouchDisk = true);
// SameFileOnDisk on two identities.
bool SameFile(const TFileIdentity& a, const TFileIdentity& b);

// What the other rows of a queue hold against an output name: the names
// they write (by their folded form: names that fold alike are one name on
// every disk) and the files they read. Filled once from the rows, without a
// look at any disk; each question then costs the same at any length of the
// queue.
class TQueuedNames {
 public:
  void AddName(const rtl::String& AName);        // its file-name part
  void AddSource(const TFileIdentity& AFile);
  // A row writes that name (its file-name part).
  bool Writes(const rtl::String& AName) const;
  // A row reads that file (SameFile).
  bool Reads(const TFileIdentity& AFile) const;
  // A row writes the name, or reads the file it leads to: a bare name is
  // taken in AFolder. The output's folder is looked at to learn what file
  // the name leads to, so this runs where that disk may be waited for.
  bool Taken(const rtl::String& AName, const rtl::String& AFolder) const;

 private:
  std::unordered_set<rtl::String> names_, sources_;
  std::set<std::pair<dev_t, ino_t>> nodes_;
};

}  // namespace tables
