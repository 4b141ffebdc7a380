// What the player's window tests share.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/win/Backend.h"
#include "platform/win/WinApi.h"
#include "tests/support/Wait.h"

namespace playertest {

// Runs the window system's message loop (and with it the engine's and the
// player's calls to the GUI thread) until `done`, bounded for a broken run.
inline bool PumpUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + testsupport::kEventWait;
  win::MSG m;
  while (std::chrono::steady_clock::now() < until) {
    while (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE)) {
      win::TranslateMessage(&m);
      win::DispatchMessageW(&m);
    }
    win::FlushWindows();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace playertest
