// A disk that fails under a run, for the transcode suites: the stand-ins
// for the system's file calls in TranscodePartialFileTest.cpp put the fault
// on the calls of the whole test program, the engine's included.
#pragma once

#include <atomic>

// Where DiskFailsAtRename holds an error (EROFS, EIO, ENOSPC), the first
// rename of a hidden ".part" file whose path begins with FailingDiskFolder
// makes that disk fail with it, as a disk that turns read-only, fails or
// fills the moment a finished file is to take its name: from then on
// (DiskFailing) nothing on it is created, opened for writing, written,
// renamed or removed (a full disk still removes, and opens what it has).
// Where FailingDiskTrigger names a real disk's trigger_fs_error file, that
// disk is failed for real instead, and the calls go to it unchanged.
extern std::atomic<int> DiskFailsAtRename;
extern std::atomic<bool> DiskFailing;
extern char FailingDiskFolder[4096];
extern char FailingDiskTrigger[4096];
// Where DiskFailsAfterRename is set and FailingDiskTrigger names a real
// disk's trigger_fs_error file, the first rename of a partial file on
// FailingDiskFolder that the disk made fails that disk for real the moment
// it returns: the rename is done, but not yet kept on the disk. Where it is
// set with no trigger, that first rename is done and then fails with
// DiskFailsAtRename (ECONNABORTED, ENOTCONN, EIO), as the call of a card
// that went as it answered does, and the disk fails from then on.
extern std::atomic<bool> DiskFailsAfterRename;
