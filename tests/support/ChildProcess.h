// Programs a test starts (an X server, an input method server, the program
// under test ...). Each runs in a process group of its own and is killed by
// the kernel when the test process ends, however it ends (a crash included),
// so nothing a test started outlives it or holds ctest's output open.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MediaCache.h"

namespace testsupport {

// Ends a child of fork that never exec'd, with ACode, at once. The child is a
// copy of the test process: _exit would run a sanitizer's end-of-process
// checks in it, which report what the test's own threads are doing at that
// moment (a thread that has ended and is not joined yet counts as leaked) and
// turn an exit code of 0 into the sanitizer's own.
[[noreturn]] inline void ChildExit(int ACode) {
  for (;;) syscall(SYS_exit_group, ACode);
}

// To be called in a child between fork and exec: a process group of its own
// (so that the whole group can be ended), and SIGKILL when the test goes.
inline void BindToTest(pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) ChildExit(127);  // the test ended before the prctl
}

// The environment of a tool a test runs (an X server, a window manager,
// xdotool): the test's own with ASet's NAME=VALUE entries put in, but without
// the heap checks the suites ask of their own code (GLIBC_TUNABLES, see
// cmake/Tavrel.cmake), which such a program pays for on every allocation and
// which check nothing of ours. Made before a fork: the child of a threaded
// process may not allocate.
inline std::vector<std::string> ToolEnvironment(const std::vector<std::string>& ASet = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = name == "GLIBC_TUNABLES";
    for (const std::string& s : ASet) replaced = replaced || s.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), ASet.begin(), ASet.end());
  return env;
}

// The pointers execve and posix_spawn take, into strings that outlive them.
inline std::vector<char*> ArgPointers(std::vector<std::string>& AStrings) {
  std::vector<char*> p;
  for (std::string& s : AStrings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Runs a short-lived tool (found on PATH) with its arguments and the
// environment of ToolEnvironment(ASet), without a shell, and returns its
// standard output; AStatus, when given, gets its exit code (-1 when it could
// not be run or was killed). Its standard error goes where the test's goes,
// or nowhere when AQuiet. Started by posix_spawn, which copies nothing of
// the test process: the window tests run such a tool for every click and
// key, and a fork of the test (and of a shell) for each cost more than the
// tool.
inline std::string RunTool(std::vector<std::string> AArgs, const std::vector<std::string>& ASet = {},
                           int* AStatus = nullptr, bool AQuiet = false) {
  if (AStatus) *AStatus = -1;
  if (AArgs.empty()) return {};
  std::vector<std::string> env = ToolEnvironment(ASet);
  std::vector<char*> argv = ArgPointers(AArgs), envp = ArgPointers(env);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (AQuiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (failed == 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) out.append(buf, std::size_t(n));
      else if (n == 0 || errno != EINTR) break;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (AStatus && WIFEXITED(status)) *AStatus = WEXITSTATUS(status);
  }
  close(fds[0]);
  return out;
}

// Ends the group led by pid: SIGTERM, then SIGKILL when the leader has not
// ended within ms (a bound for a stuck program, not a measurement). The rest
// of the group is killed while the leader is still unreaped, so that the
// group's number cannot have gone to someone else; then the leader is reaped.
inline void EndGroup(pid_t pid, int ms = 5000) {
  if (pid <= 0) return;
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);  // in case it has not made its group yet
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) break;
    if (std::chrono::steady_clock::now() > until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A helper program run for the length of a test: started with its
// arguments, output discarded, ended with its group when the object goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Stop(); }

  // False when the program is not there or could not be started.
  bool Start(const char* path, std::vector<std::string> args) {
    if (access(path, X_OK) != 0) return false;
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      BindToTest(parent);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv{const_cast<char*>(path)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(path, argv.data());
      ChildExit(127);
    }
    return pid_ > 0;
  }
  void Stop() {
    EndGroup(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A shell command run for the test. `sh -c` stays the parent of what it
// runs (dash execs nothing), so binding the shell alone would leave its
// commands running when the test ends. A guardian process stands between:
// it lives in the test's own process group (a Ctrl-C reaches it), is told by
// the kernel when the test goes (a crash or a kill included), and then ends
// the command's whole group; when the shell ends by itself, the guardian ends
// whatever the command left behind in its group. Between fork and exec only
// calls that are safe in the child of a threaded process are made.
namespace shelldetail {

// The guardian's body, in the child of fork: runs `sh -c cmd` (its standard
// output to outFd unless that is -1) in the environment envp and never
// returns. Exits with the command's exit code, or 128 + the signal that ended
// it.
[[noreturn]] inline void Guard(pid_t parent, const char* cmd, int outFd, int closeFd, char* const* envp) {
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&watched, sig);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &watched, &before);
  // Taken with sigwaitinfo: none may be ignored, as the test may have had them.
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) ChildExit(127);  // the test ended before the prctl
  if (closeFd >= 0) close(closeFd);
  const pid_t sh = fork();
  if (sh < 0) ChildExit(127);
  if (sh == 0) {
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (outFd >= 0) {
      dup2(outFd, 1);
      close(outFd);
    }
    execle("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr), envp);
    ChildExit(127);
  }
  setpgid(sh, sh);  // whichever of the two runs first
  if (outFd >= 0) close(outFd);
  for (;;) {
    siginfo_t info{};
    const int sig = sigwaitinfo(&watched, &info);
    if (sig == SIGCHLD) {
      int status = 0;
      const pid_t r = waitpid(sh, &status, WNOHANG);
      if (r != sh) continue;
      kill(-sh, SIGKILL);  // what the command left running in its group
      ChildExit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    if (sig > 0) {
      kill(-sh, SIGKILL);
      waitpid(sh, nullptr, 0);
      ChildExit(128 + sig);
    }
  }
}

// Waits for the guardian; its exit code, or -1.
inline int Reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace shelldetail

// A shell command runs tools (ffmpeg, ffprobe, the system's commands), never
// a program of ours: it gets the environment of ToolEnvironment.
//
// Runs a shell command for the test and returns its exit code (0 when it
// succeeded, -1 when it could not be run). Its output goes where the test's
// goes.
// Media made from lavfi sources alone comes from the build's media cache.
inline int RunCommand(const std::string& cmd) {
  auto run = [](const std::string& c) {
    std::vector<std::string> env = ToolEnvironment();
    const std::vector<char*> envp = ArgPointers(env);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) shelldetail::Guard(parent, c.c_str(), -1, -1, envp.data());
    return pid > 0 ? shelldetail::Reap(pid) : -1;
  };
  if (auto made = mediacache::Make(cmd, run)) return *made;
  return run(cmd);
}

// Runs a shell command for the test and returns its standard output;
// AStatus, when given, gets its exit code.
inline std::string RunShell(const std::string& cmd, int* AStatus = nullptr) {
  if (AStatus) *AStatus = -1;
  std::vector<std::string> env = ToolEnvironment();
  const std::vector<char*> envp = ArgPointers(env);
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) shelldetail::Guard(parent, cmd.c_str(), fds[1], fds[0], envp.data());
  close(fds[1]);
  std::string out;
  if (pid > 0) {
    char buf[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) out.append(buf, std::size_t(n));
      else if (n == 0 || errno != EINTR) break;
    }
    const int code = shelldetail::Reap(pid);
    if (AStatus) *AStatus = code;
  }
  close(fds[0]);
  return out;
}

// Runs a shell command for the test, as RunShell, and gives its whole output
// as a stream to read with the stdio functions (closed with fclose); null
// when the output could not be held.
inline FILE* ShellOutputStream(const std::string& cmd) {
  const std::string out = RunShell(cmd);
  FILE* f = std::tmpfile();
  if (!f) return nullptr;
  if (std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
    std::fclose(f);
    return nullptr;
  }
  std::rewind(f);
  return f;
}

}  // namespace testsupport
