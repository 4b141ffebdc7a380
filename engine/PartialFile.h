// The hidden file an output is written to beside its target, and put in the
// target's place at the end of its run.
//
// Its name is "." + the target's name + "." + six hex digits + ".part", the
// target's name cut short (on a character boundary) where the whole would
// not fit the folder's name limit (never above 255 bytes, whatever the file
// system claims): a target name the file system takes always leaves room for
// its partial file. While a run writes the file it holds an exclusive lock
// on it, where the file system keeps locks.
//
// What is the program's own is taken from the program's own record, never
// from what a disk reports (inode numbers, marks on a file, the shape of a
// name): the journal, a file in the program's state folder, lists every
// partial file a run created and has not put away yet (renamed to its
// target, removed, or kept for the user), with the process that created it
// and the boot it ran in. Where the journal cannot be written when a run
// puts its file away (its disk read-only, failing or full, maybe the very
// disk of the output), the journal's witness, a file of this user's in
// memory, says so until the journal can. A leftover is removed only where
// the journal lists it, the process that made it is gone, it was made in
// this boot, nothing says it was put away, and no run holds it; and only
// once the journal no longer lists it (if the journal or its witness cannot
// be had, nothing is removed). A file the user was told was kept, or one
// the journal does not list, is never removed. The journal is shared by
// every instance of the program of the user: it is changed under a lock,
// written whole to a new file that takes its place, and nothing but the
// journal itself is looked at while the lock is held, so that a disk the
// journal names that stops answering stops no run.
#pragma once

#include <cstdint>
#include <functional>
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

// Removes the partial files of APath's target that the journal says a run
// that is gone made and never put away, and that no run holds; the number
// removed. Anything else in the folder is never touched, nor a file that
// AKeep lists (a file some task reads, whatever its name).
int RemoveStalePartialFiles(const std::string& APath, const std::vector<TFileId>& AKeep = {});

// The journal's path: $XDG_STATE_HOME/tavrel/partial-files, else
// ~/.local/state/tavrel/partial-files; or the one set for tests.
std::string PartialFileJournal();
// Sets the journal's path (tests); empty: the default one.
void SetPartialFileJournal(const std::string& APath);
// Sets the path of the journal's witness (tests); empty: the default one, in
// $XDG_RUNTIME_DIR/tavrel, else /run/user/UID/tavrel, else /dev/shm/tavrel-UID
// (beside the journal where one is set for tests).
void SetPartialFileWitness(const std::string& APath);
// Records APath as a partial file this process created; false when the
// record could not be written (the file is then never taken for a leftover).
bool NotePartialFile(const std::string& APath);
// Takes APath off the journal: its run put it away (renamed it, removed it,
// or kept it for the user). Where the journal cannot be written now, this
// process remembers it and takes it off with the next write that succeeds,
// and tells the journal's witness, so that until then no clean-up of any
// process takes it.
void ForgetPartialFile(const std::string& APath);
// Whether the journal says, for certain, that APath is a partial file that a
// run which is gone made in this boot and never put away.
bool PartialFileAbandoned(const std::string& APath);
// Whether the journal lists APath as work not put away (a run's, gone or not).
bool PartialFileListed(const std::string& APath);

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

// Whether a run (of this program or another) is writing a partial file of
// APath's target now: one of them is held locked.
bool PartialFileHeld(const std::string& APath);

// Keeps the partial file APath, open as AFd, that a run finished (or
// stopped) where no visible name could be had (its folder made read-only):
// the user was told its path. It is taken off the journal, so that no
// clean-up ever takes it; a mark on the file (an extended attribute, or the
// sticky bit) says so besides, where the disk keeps one, but nothing relies
// on it.
void KeepPartialFile(const std::string& APath, int AFd);

// Gives the file at APartial, which a run finished and keeps, the first free
// visible name after ATarget's: ATarget's stem, "_", a number from 1 and its
// extension, in APartial's folder, without replacing anything, and none
// that ATaken says is spoken for (a name another task is to write). Returns
// the new path, or empty (errno set) where no such name could be had; the
// file then stays where it is.
std::string KeepUnderFreeName(const std::string& APartial, const std::string& ATarget,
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
