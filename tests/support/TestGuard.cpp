// The first step of every program a test starts (ChildProcess.h). The test
// starts this small program with posix_spawn, which copies nothing of the
// test process: a fork copies the page tables of a test that may hold
// hundreds of megabytes (and a sanitizer's shadow of them), and then makes the
// test fault in again every page it writes while the copy lives. Here, in a
// process of its own, it binds what it runs to the test:
//
//   tvl_test_guard exec TEST SIGNAL PROGRAM ARG0 ARGS...
//     a process group of its own, SIGNAL when the thread that started it
//     goes (a crash or a kill included), then PROGRAM (found on PATH when it
//     holds no slash) in its place, with ARG0 as its name;
//   tvl_test_guard shell TEST COMMAND
//     `sh -c COMMAND` in a group of its own, with this process as its
//     guardian: it stays in the test's group (a Ctrl-C reaches it), ends the
//     command's whole group when the test goes, and when the shell ends by
//     itself ends whatever the command left behind in its group. Exits with
//     the command's exit code, or 128 + the signal that ended it.
//
// TEST is the test's process id: a test that ended before the binding (whose
// signal would then never come) leaves its child ending at once with 127, as
// does a program that cannot be run.
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>

namespace {

// Binds this process to the test's thread that started it: ASignal when that
// goes. False when the test is gone already.
bool Bind(const char* ATest, int ASignal) {
  prctl(PR_SET_PDEATHSIG, ASignal);
  return getppid() == static_cast<pid_t>(atol(ATest));
}

int Exec(char** argv) {
  // argv: TEST SIGNAL PROGRAM ARG0 ARGS...
  setpgid(0, 0);
  if (!Bind(argv[0], atoi(argv[1]))) return 127;
  const char* program = argv[2];
  if (strchr(program, '/')) execv(program, argv + 3);
  else execvp(program, argv + 3);
  return 127;
}

int Shell(const char* ATest, const char* ACommand) {
  sigset_t watched;
  sigemptyset(&watched);
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&watched, sig);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &watched, &before);
  // Taken with sigwaitinfo: none may be ignored, as the test may have had them.
  for (int sig : {SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(sig, SIG_DFL);
  if (!Bind(ATest, SIGTERM)) return 127;
  const pid_t sh = fork();
  if (sh < 0) return 127;
  if (sh == 0) {
    setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    execl("/bin/sh", "sh", "-c", ACommand, static_cast<char*>(nullptr));
    _exit(127);
  }
  setpgid(sh, sh);  // whichever of the two runs first
  // The command's output (a pipe the test reads to its end) is the shell's
  // alone from here.
  close(STDOUT_FILENO);
  for (;;) {
    siginfo_t info{};
    const int sig = sigwaitinfo(&watched, &info);
    if (sig == SIGCHLD) {
      int status = 0;
      if (waitpid(sh, &status, WNOHANG) != sh) continue;
      kill(-sh, SIGKILL);  // what the command left running in its group
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (sig > 0) {
      kill(-sh, SIGKILL);
      waitpid(sh, nullptr, 0);
      return 128 + sig;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && strcmp(argv[1], "exec") == 0) return Exec(argv + 2);
  if (argc == 4 && strcmp(argv[1], "shell") == 0) return Shell(argv[2], argv[3]);
  return 127;
}
