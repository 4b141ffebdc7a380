// The guard of a test's disk (FuseDisk.h, LoopDisk.h): a shell, started
// before the mount, reading a socket whose other end only the test holds.
// When the test process ends without undoing its disk (a crash or a kill
// included), the socket closes and the guard runs its clean-up script; when
// the disk object undid the mount itself, Done() tells the guard so, and it
// ends doing nothing (the loop device the disk had may by then be another
// test's).
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class DiskGuard {
 public:
  DiskGuard() = default;
  DiskGuard(const DiskGuard&) = delete;
  DiskGuard& operator=(const DiskGuard&) = delete;
  ~DiskGuard() { Done(); }

  // Starts the guard, which runs AScript once the test is gone. AStuck, if
  // any, is run (every second) while the test's process has ended but for a
  // thread the system holds inside a call on the disk (a killed test whose
  // card was made to stop answering): it lets the disk answer, so that the
  // process can end and the socket close.
  void Start(const std::string& AScript, const std::string& AStuck = {}) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    const std::string test = std::to_string(getpid());
    // (An asynchronous list reads no socket: its input is /dev/null.)
    // The process's state is the first field after the name (which may hold
    // blanks and parentheses) in /proc/PID/stat; read with the shell's own
    // commands, so that a second of watching starts one process (sleep).
    const std::string watch =
        AStuck.empty() ? std::string()
                       : "g=$$; (while kill -0 $g 2>/dev/null && [ -d /proc/" + test + " ]; do s=; read -r s < /proc/" +
                             test + "/stat 2>/dev/null; s=${s##*) }; [ \"${s%% *}\" = Z ] && { " + AStuck +
                             "; }; sleep 1; done) & ";
    const std::string script = watch + "read x; [ \"$x\" = done ] && exit 0; " + AScript + "; exit 0";
    const pid_t pid = fork();
    if (pid == 0) {
      // Out of the test's process group, so that what ends the test's group
      // leaves the guard to do its work.
      setsid();
      dup2(fds[0], 0);
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, 1);
        dup2(null, 2);
      }
      execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[0]);
    if (pid < 0) {
      close(fds[1]);
      return;
    }
    pid_ = pid;
    fd_ = fds[1];
  }

  // The disk is undone: the guard ends doing nothing.
  void Done() {
    if (fd_ >= 0) {
      static const char kDone[] = "done\n";
      (void)!send(fd_, kDone, sizeof kDone - 1, MSG_NOSIGNAL);
      close(fd_);
      fd_ = -1;
    }
    if (pid_ > 0) {
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace testsupport
