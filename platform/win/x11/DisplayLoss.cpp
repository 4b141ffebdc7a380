#include "platform/win/x11/DisplayLoss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>

namespace win {

namespace {

std::atomic<void (*)()> gLostHandler{nullptr};
std::atomic<bool> gLost{false};

void Say(Display* d, const char* AWhat) {
  const char* name = d ? DisplayString(d) : "";
  const std::string text = std::string("X connection to ") + (name ? name : "") + " lost: " + AWhat + "\n";
  [[maybe_unused]] const ssize_t n = ::write(2, text.data(), text.size());
}

// Called first for any connection; returning leaves the decision to the
// connection's own exit handler below.
int LossSeen(Display*) { return 0; }

void ConnectionLost(Display* d, void* ALost) {
  if (ALost) static_cast<std::atomic<bool>*>(ALost)->store(true);
  gLost = true;
  void (*handler)() = gLostHandler.load();
  if (!handler) {
    // Not exit(): the static destructors would run while other threads
    // still use what they destroy.
    Say(d, "ending");
    _exit(1);
  }
  Say(d, "closing");
  handler();
}

}  // namespace

void SetDisplayLostHandler(void (*AHandler)()) { gLostHandler = AHandler; }

bool DisplayLost() { return gLost; }

void SurviveDisplayLoss(_XDisplay* ADisplay, std::atomic<bool>* ALost) {
  if (!ADisplay) return;
  // Set again after a library opened its connection: the handler it set
  // then is called for any connection's loss, and may let go of what it
  // holds of its own, which its later calls then use (the preview's video
  // layer forgets its display, expecting the process to end).
  XSetIOErrorHandler(LossSeen);
  XSetIOErrorExitHandler(ADisplay, ConnectionLost, ALost);
}

}  // namespace win
