// Starting other programs (the file manager or browser through xdg-open, the
// power-off command) without a shell and without waiting for them.
//
// The program is found through PATH when its name holds no '/'. Arguments
// reach it exactly as given (no shell: spaces, quotes and '$' are plain
// characters); Strings are passed as UTF-8. The child starts in a session of
// its own with default signal handling, an empty signal mask, and no file
// descriptors of ours beyond 0, 1 and 2, so it neither holds our files or
// display connection open nor dies with our terminal. Ours are marked
// close-on-exec (left to the exec to let go), so a file of ours on a disk
// that does not answer never keeps the caller waiting.
//
// Nobody waits for the program, yet it never lingers as a zombie: a small
// detached thread per child reaps exactly that child (no SIGCHLD handler is
// installed, so other users of child processes are not disturbed).
// Thread-safe.
//
// An exec lets go of the descriptors it does not keep, and the file system
// is told of each: a child made from a process holding a file on a disk
// that does not answer waits in its exec until the disk answers. A program
// that starts others while its files may lie on such a disk starts the
// starter first (StartStarter): a small process of its own, made before any
// file is open, from which every later start is made. Its children hold
// nothing of ours at any moment, and it reaps them.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Types.h"

namespace rtl {

struct TStartResult {
  bool Started = false;
  int ProcessID = 0;  // 0 when not started
  String ErrorText;   // why it did not start
  explicit operator bool() const { return Started; }
};

// Args are the arguments after the program name.
TStartResult StartProgram(const String& Program, const std::vector<String>& Args);
// The same; once the program has ended, OnExit runs on the thread that reaped
// it with the program's exit code (128 + the signal's number when a signal
// ended it). Not called when the program did not start.
TStartResult StartProgram(const String& Program, const std::vector<String>& Args,
                          std::function<void(int ExitCode)> OnExit);
// The same, the program starting in WorkingDir (empty: ours). The child
// enters it before its exec, and the call waits for that exec: on a disk
// that does not answer, the caller waits with it.
TStartResult StartProgram(const String& Program, const std::vector<String>& Args,
                          std::function<void(int ExitCode)> OnExit, const String& WorkingDir);

// Makes the starter. Called first thing in main, before any thread or file
// is opened; false (and starts go on from this process) where it cannot be
// made. Once it is gone (it ends when this process does) a start is made
// from this process again.
bool StartStarter();

}  // namespace rtl
