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

// The environment of a tool a test runs (an X server, a window manager,
// xdotool): the test's own with ASet's NAME=VALUE entries put in, but without
// the heap checks the suites ask of their own code (GLIBC_TUNABLES, see
// cmake/Tavrel.cmake), which such a program pays for on every allocation and
// which check nothing of ours.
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

#ifndef TVL_TEST_GUARD
#error "a program that starts programs through ChildProcess.h is declared with tvl_test_children (cmake/Tavrel.cmake)"
#endif

// What a started program gets as its standard streams and other open files:
// the test's own, but for what is asked here (done in the child, in order).
class TStreams {
 public:
  TStreams() { posix_spawn_file_actions_init(&actions_); }
  ~TStreams() { posix_spawn_file_actions_destroy(&actions_); }
  TStreams(const TStreams&) = delete;
  TStreams& operator=(const TStreams&) = delete;
  // AFd reads or writes nothing (/dev/null).
  TStreams& Null(int AFd) { return Open(AFd, "/dev/null", AFd == 0 ? O_RDONLY : O_WRONLY); }
  TStreams& Open(int AFd, const std::string& APath, int AFlags, mode_t AMode = 0600) {
    posix_spawn_file_actions_addopen(&actions_, AFd, APath.c_str(), AFlags, AMode);
    return *this;
  }
  // AFd is the test's AFrom.
  TStreams& Dup(int AFrom, int AFd) {
    posix_spawn_file_actions_adddup2(&actions_, AFrom, AFd);
    return *this;
  }
  const posix_spawn_file_actions_t* Actions() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Starts AProgram (found on PATH when it holds no slash) with AArgs (its
// name first) in a process group of its own, ended with ASignal by the kernel
// when the thread that starts it goes, however the test ends. AEnv: its
// environment (null: the test's own). Started by posix_spawn through the
// guard program (tests/support/TestGuard.cpp), which copies nothing of the
// test process as a fork would, and which the program then replaces: the
// pid is the program's. -1 when nothing could be started; a program that
// cannot be run ends at once with 127.
inline pid_t Spawn(const std::string& AProgram, const std::vector<std::string>& AArgs, const TStreams& AStreams,
                   char* const* AEnv = nullptr, int ASignal = SIGKILL) {
  if (AArgs.empty()) return -1;
  std::vector<std::string> args = {"tvl_test_guard", "exec", std::to_string(getpid()), std::to_string(ASignal),
                                   AProgram};
  args.insert(args.end(), AArgs.begin(), AArgs.end());
  std::vector<char*> argv = ArgPointers(args);
  pid_t pid = -1;
  if (posix_spawn(&pid, TVL_TEST_GUARD, AStreams.Actions(), nullptr, argv.data(), AEnv ? AEnv : environ) != 0)
    return -1;
  return pid;
}

// Starts `sh -c ACmd` with the guard program as its guardian (see
// TestGuard.cpp): the guardian stays in the test's process group (a Ctrl-C
// reaches it), is told by the kernel when the test goes, and then ends the
// command's whole group; when the shell ends by itself, it ends whatever the
// command left behind in its group, and exits with the command's exit code
// (128 + the signal that ended it). `sh -c` stays the parent of what it runs
// (dash execs nothing), so binding the shell alone would leave its commands
// running when the test ends.
inline pid_t SpawnShell(const std::string& ACmd, const TStreams& AStreams, char* const* AEnv) {
  std::vector<std::string> args = {"tvl_test_guard", "shell", std::to_string(getpid()), ACmd};
  std::vector<char*> argv = ArgPointers(args);
  pid_t pid = -1;
  if (posix_spawn(&pid, TVL_TEST_GUARD, AStreams.Actions(), nullptr, argv.data(), AEnv) != 0) return -1;
  return pid;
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
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    TStreams streams;
    pid_ = Spawn(path, argv, streams.Null(1).Null(2));
    return pid_ > 0;
  }
  void Stop() {
    EndGroup(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

namespace shelldetail {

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
    const pid_t pid = SpawnShell(c, TStreams(), envp.data());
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
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  TStreams streams;
  const pid_t pid = SpawnShell(cmd, streams.Dup(fds[1], 1), envp.data());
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
