// The file an output is written to beside its target, and put in the
// target's place at the end of its run.
//
// Its name is one a user sees and understands, as a download's unfinished
// file: the target's name and ".part" ("long.avi.part"), or where a file
// has that name already (a killed run's, the user's own), the target's
// name, a number from 1 and ".part" ("long.avi.1.part"); the target's name
// cut short (on a character boundary) where the whole would not fit the
// folder's name limit (never above 255 bytes, whatever the file system
// claims). It is created new, never in the place of a file that stands at
// its name. While a run writes the file it holds an exclusive lock on it,
// where the file system keeps locks.
//
// Nothing here removes a file that the calling run did not create itself:
// what a killed run left stays where it is, under its visible name, for the
// user to find; no record of it is kept anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// The name of a partial file of the target named ATargetName (a name without
// folder): ANumber 0 for the first, 1, 2... for the next, within ANameMax
// bytes.
std::string PartialFileName(const std::string& ATargetName, unsigned ANumber, size_t ANameMax);

// Whether AName (a name without folder) has the partial files' shape: it
// ends in ".part".
bool IsPartialFileName(const std::string& AName);

// A new, empty partial file for the local file APath under the first of its
// names (PartialFileName) that no file has, with the permissions a new
// output gets, locked where the file system has locks. Returns 0 with its
// path in AName, a descriptor of it in ALockFd (holding the lock; close it
// once the file is renamed or removed) and in ALocked whether it is locked;
// or the error as AVERROR, with *ALockFailed telling whether it was the lock
// that failed (not the file). A file an attempt made and gave up is removed
// at once.
int CreatePartialFile(const std::string& APath, std::string& AName, int& ALockFd, bool& ALocked,
                      bool* ALockFailed = nullptr);

// Whether AName still names the file open as AFd: no one removed it or put
// another in its place. Without a descriptor (AFd < 0), whether it exists.
bool NamesOpenFile(const std::string& AName, int AFd);

// Where the file open as AFd is now (its folder may have been renamed, or
// the file moved); empty when it has no name left.
std::string OpenFilePath(int AFd);

// What the program itself knows of a file it wrote, taken from the file it
// held open: its size, modification time and a fingerprint of its content
// (blocks spread over the whole file); where asked for, a hash of its whole
// content besides (0: not taken). Size -1: nothing could be taken.
struct TFileRecord {
  int64_t Size = -1;
  int64_t ModifiedNs = 0;
  uint64_t Fingerprint = 0;
  uint64_t Content = 0;
  bool operator==(const TFileRecord&) const = default;
};
TFileRecord RecordOfOpenFile(int AFd, bool AWhole = false);
// The record of the regular file APath now (not following a final link).
TFileRecord RecordOfFile(const std::string& APath, bool AWhole = false);
// The size and fingerprint that the first AHead bytes of the regular file
// APath would have as a file of their own (no time); Size -1 where the file
// is shorter or cannot be read. A file that still begins with the bytes a
// record was taken of gives that record's size and fingerprint.
TFileRecord RecordOfFileHead(const std::string& APath, int64_t AHead);
// Whether APath is, strictly, the file ARecord was taken of: every part
// equal. Any doubt (the file gone, unreadable, a record with nothing) is no.
bool FileMatchesRecord(const std::string& APath, const TFileRecord& ARecord);
// Whether the regular file APath holds the bytes ARecord was taken of, as
// far as the record tells: its size and fingerprint, and with AWhole the
// hash of its whole content too (which the record must have). Times are not
// looked at: a disk may keep them coarser than it gave them (FAT keeps two
// seconds), and a time put back says nothing of the bytes. Any doubt is no.
bool FileHoldsRecordedBytes(const std::string& APath, const TFileRecord& ARecord, bool AWhole);

// Writes what the file open as AFd holds out to its disk (fsync); 0, or
// the error (errno).
int WriteOutFile(int AFd);

// Makes the names in APath's folder last on its disk (the folder synced),
// as a rename into it needs before it is told; 0, or the error (errno). A
// file system that keeps no such thing for a folder answers 0.
int SyncFolderOf(const std::string& APath);

// Whether the file open as AFd, written as APartial, is still on its disk
// under APartial's name while that disk is no longer where APartial's
// folder is: a card pulled or unmounted (lazily) with the file open. The
// file is there when the disk is back, at APartial.
bool OnDiskTakenAway(int AFd, const std::string& APartial);

// Whether a run (of this program or another) is writing a partial file of
// APath's target now: one of them is held locked.
bool PartialFileHeld(const std::string& APath);

// Gives the file at APartial, which a run finished and keeps, the first free
// visible name after ATarget's: ATarget's stem, "_", a number from 1 and its
// extension, in APartial's folder, without replacing anything, and none
// that ATaken says is spoken for (a name another task is to write). Returns
// the new path, or empty (errno set) where no such name could be had; the
// file then stays where it is, unless the rename failed with an error that
// says its disk went as it answered (RenameMayHaveBeenDone): the name it
// was to take is then in AMaybeAt, where given.
std::string KeepUnderFreeName(const std::string& APartial, const std::string& ATarget,
                              const std::function<bool(const std::string&)>& ATaken = nullptr,
                              std::string* AMaybeAt = nullptr);

// Whether a rename that failed with AError may have been carried out all
// the same: its disk failed or went (a card pulled, its FUSE daemon gone)
// while the call was on its way, and may have done it before.
bool RenameMayHaveBeenDone(int AError);

// What the name of a failed run's part says: that it is not the whole.
inline constexpr char kIncompleteTag[] = ".incomplete";

// Gives the part a failed run wrote (ended so that it plays) a free visible
// name that says it is incomplete: ATarget's stem, ".incomplete" and its
// extension ("long.incomplete.avi"), else with "_" and a number from 1
// ("long.incomplete_1.avi"), as KeepUnderFreeName does.
std::string KeepIncompleteUnderFreeName(const std::string& APartial, const std::string& ATarget,
                                        const std::function<bool(const std::string&)>& ATaken = nullptr);

// Whether creating a file for the target APath failed with AError because
// of the name itself (characters or length the folder's file system does not
// take), and not because of the folder: asked of the folder by creating and
// removing a file of a plain name in it where the error alone cannot tell.
bool NameRefused(const std::string& APath, int AError);

// Renames AFrom to ATo only where no file has the name ATo, nor a name that
// folds alike (rtl::NamesFoldAlike) in ATo's folder, on every disk; 0, or -1
// with errno (EEXIST: the name is taken).
int RenameNoReplace(const std::string& AFrom, const std::string& ATo);

// Whether APath's folder lists another spelling of APath's name, one that
// folds alike but differs: on a disk that folds case the two are one file,
// which a rename to APath's spelling would replace under another name (and
// which brings FUSE exFAT down); on others they are two. Either way the
// name is not had by replacing: it is taken.
bool OtherSpellingListed(const std::string& APath);

}  // namespace engine
