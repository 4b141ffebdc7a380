// How long a test waits for the event it waits for. A wait ends as soon as
// its event comes; the bound only stops a broken run, so it lies far above
// what any run needs (a sanitized build pinned to two busy cores included)
// and below a suite's own time limit.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

inline constexpr int kEventWaitMs = 180000;
inline constexpr std::chrono::milliseconds kEventWait{kEventWaitMs};

// How long a test waits for the window's thread to come back to its queue
// (a ping answered, a turn of its message loop): that thread never waits on
// a disk or on work that grows with the queue, so a turn of a live window
// takes far less, a busy machine included. A window held longer is held by
// what it waits on, and the test says so at once instead of waiting for
// the event the held window would have brought.
inline constexpr int kWindowAnswerMs = 10000;
inline constexpr std::chrono::milliseconds kWindowAnswer{kWindowAnswerMs};

// Checks `done` until it holds, calling `step` (a sleep, a message pump, a
// synchronize call) between checks; gives up after kEventWait. Returns whether
// the condition came true.
template <class Cond, class Step>
bool WaitUntil(Cond done, Step step) {
  const auto until = std::chrono::steady_clock::now() + kEventWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    step();
  }
  return true;
}

// Waits for what another thread or program does, checking every
// millisecond; false when it did not come about within kEventWait, so that a
// broken run fails its test instead of hanging it.
template <class Cond>
bool Await(Cond done) {
  return WaitUntil(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

}  // namespace testsupport
