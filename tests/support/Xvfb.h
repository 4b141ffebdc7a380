// A private Xvfb for the X11 tests and benchmarks, on a display number of its
// own choosing (-displayfd), ended with the object or with the test process.
// It never resets when its last client leaves, so the display stays the
// test's own from start to end: a program started again on it, or a client
// connecting between two programs, finds the same server. Keys do not
// repeat on it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/ChildProcess.h"

namespace testsupport {

class Xvfb {
 public:
  Xvfb() = default;
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb() { EndGroup(pid_); }

  // False when Xvfb is not installed or did not come up.
  bool Start(const char* screen = "640x480x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
                                     "-r", "-extension", "GLX"};
    std::vector<std::string> env = ToolEnvironment();
    std::vector<char*> envp = ArgPointers(env);
    // No auto-repeat (-r): a key a test taps is held only as long as the
    // tapping program is kept from releasing it, which on a busy machine may
    // pass the repeat delay and type the key twice. Without GLX, which
    // nothing here draws with, the server does not load the system's
    // OpenGL driver at every start. The end of the pipe the
    // server writes its display to keeps its number in the server.
    TStreams streams;
    pid_ = Spawn("/usr/bin/Xvfb", args, streams.Dup(fds[1], fds[1]).Null(1).Null(2), envp.data());
    close(fds[1]);
    if (pid_ <= 0) {
      close(fds[0]);
      return false;
    }
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    close(fds[0]);
    if (num.empty()) return false;
    display_ = ":" + num;
    return true;
  }
  const std::string& Display() const { return display_; }
  // Ends the server now (the display's clients lose their connection).
  void Stop() {
    EndGroup(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace testsupport
