// A stick that takes its time to write out what it was given: while
// SlowSyncCard is set, the next sync of a file on that card first stops the
// card's FUSE daemon, so that the sync waits in the system until the test
// lets the card answer again (Resume), however long it chooses, or until
// SlowSyncAnswerMs have gone by.
//
// The stand-in for fsync is defined here: include this header from one file
// of a test program only.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/FuseDisk.h"

inline std::atomic<testsupport::FuseDisk*> SlowSyncCard{nullptr};
inline std::atomic<int> SlowSyncs{0};
// Where above 0, the card answers again by itself that many milliseconds
// after the sync stopped it (its daemon let go on), as a slow stick whose
// one sync takes that long does; SlowSyncAnswered tells that it has.
inline std::atomic<int> SlowSyncAnswerMs{0};
inline std::atomic<bool> SlowSyncAnswered{false};

extern "C" int fsync(int AFd) {
  static const auto system = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (testsupport::FuseDisk* card = SlowSyncCard.load()) {
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", AFd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0 && std::string(path, static_cast<size_t>(n)).starts_with(card->Folder() + "/") &&
        SlowSyncCard.compare_exchange_strong(card, nullptr)) {
      card->Hang();
      if (const int ms = SlowSyncAnswerMs.load(); ms > 0) {
        SlowSyncAnswered = false;
        std::thread([daemon = card->DaemonPid(), ms] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          kill(daemon, SIGCONT);
          SlowSyncAnswered = true;
        }).detach();
      }
      ++SlowSyncs;
    }
  }
  return system(AFd);
}
