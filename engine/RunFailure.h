// Why a conversion run failed, handed to the caller as a value with the end
// of the task: a reason, the system error behind it and, where the finished
// work survived under another name, where it is. The engine's message stays
// the words for the log; callers decide what to show by the reason alone.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/rtl/Types.h"

namespace engine {

enum TRunFailure : int {
  rfNone,                // finished, or stopped by the user
  rfOther,               // none of the reasons below: the message says what
  rfOutputIsQueuedInput,  // the output is a file another task of the list reads
  rfOutputIsOwnInput,    // the output is the task's own input file
  rfOutputMovedAway,     // its folder was moved while it was written (KeptFile)
  rfOutputNotRenamed,    // finished, but the output name could not be had (KeptFile)
  rfOutputRemoved,       // the file being written was removed
  rfCannotLock,          // the output folder's file system keeps no locks it can use
  rfDiskFull,            // ENOSPC writing the output
  rfQuotaExceeded,       // EDQUOT writing the output
  rfNoPermission,        // EACCES or EPERM writing the output
  rfReadOnlyDisk,        // EROFS writing the output
  rfFolderMissing,       // ENOENT writing the output: its folder is gone
  rfNameTaken,           // overwriting off: another file took the name meanwhile (KeptFile)
  rfReadError,           // the input could not be read to its end
  rfSourceShrank,        // the input got shorter while it was read
  rfNameRefused,         // the output folder's file system does not take the name
  rfNameTooLong,         // ENAMETOOLONG: the name is too long for the output folder
  rfFileTooLarge,        // EFBIG writing the output: the disk's largest file is reached
  rfUnknownFormat,       // no output format goes with the output's name
  rfOutputDeviceFailed,  // EIO, ENOTCONN, ECONNABORTED, ENODEV or ENXIO writing the output: its disk failed or was removed
  rfSourceGrew,          // the input got longer while it was read, its bytes read so far unchanged
  rfOutputDiskRemoved,   // the output's disk was taken away (a card pulled, unmounted) with the file on it (KeptFile)
  rfReasonCount          // not a reason: the number of them
};

// What the program itself recorded of an output a finished run put under
// its name, from the file it held open: its size, modification time, a
// fingerprint of its content and a hash of the whole of it
// (engine::TFileRecord). Size -1: none.
struct TWrittenFile {
  rtl::String Path;
  int64_t Size = -1;
  int64_t ModifiedNs = 0;
  uint64_t Fingerprint = 0;
  uint64_t Content = 0;
};

struct TFailureReport {
  TFailureReport() = default;
  TFailureReport(TRunFailure AReason, int ASystemError, rtl::String AKeptFile = {})
      : Reason(AReason), SystemError(ASystemError), KeptFile(std::move(AKeptFile)) {}
  TRunFailure Reason = rfNone;
  int SystemError = 0;   // errno, 0 when the reason has none
  rtl::String KeptFile;  // where the finished work is, when not under its name (a stopped run's too)
  // KeptFile holds the part a failed run wrote, ended so that it plays (its
  // source failed or changed), not a finished output.
  bool KeptPart = false;
  // KeptFile is beside the output, under the output's name numbered (the
  // first free of stem_1, stem_2, ...); false for a file left under the
  // run's partial file's name, where no such name could be had, and for a
  // failed run's part, whose name says it is incomplete.
  bool KeptNumbered = false;
  TWrittenFile Written;  // a finished run's output, as the program recorded it
  // Where the file told as KeptFile may still be instead: its partial
  // file's name, where the rename returned but its folder could not be
  // synced after it (its disk failed as the file took its name).
  rtl::String MayBeAt;
};

// The reason of a system error met while an output is created or written;
// rfOther for one that no reason names.
TRunFailure OutputFailureOf(int AErrno);

}  // namespace engine
