#include "platform/rtl/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/rtl/Strings.h"

extern char** environ;

namespace rtl {

namespace {

void Reap(pid_t pid, const std::function<void(int)>& onExit) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (!onExit || r != pid) return;
  onExit(WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0);
}

// Marks every descriptor of ours from 3 up close-on-exec. The child does not
// close them itself before its exec: the file system is told of each close,
// and one whose disk does not answer (a hung share or card) keeps the closing
// thread waiting; the child closing it before its exec would keep the caller
// waiting too, as posix_spawn returns only once the exec is done. Marked, the
// files are let go by the exec (or the failed child's exit) once the caller
// has been released. What hands a descriptor to a child on purpose does so
// with dup2, which clears the mark on the copy.
void MarkOursCloseOnExec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // A kernel without that flag: one descriptor at a time.
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  const int own = ::dirfd(fds);
  while (const dirent* e = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    if (end == e->d_name || *end || fd < 3 || fd == own) continue;
    const int flags = ::fcntl(int(fd), F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(int(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(fds);
}

// The file the program's name leads to, as an exec would look it up (PATH,
// for a name without '/'): 0 and the path, or why there is none (ENOENT;
// EACCES where a file of that name is found but cannot be run). Looked up
// here rather than by the exec: a child whose exec fails ends holding copies
// of our descriptors, and posix_spawn waits for that end, which lets go of
// them and so waits for a disk that does not answer.
int ResolveProgram(const std::string& program, std::string& path) {
  auto runnable = [](const std::string& candidate) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) return errno == ENOTDIR ? ENOENT : errno;
    if (!S_ISREG(st.st_mode) || ::access(candidate.c_str(), X_OK) != 0) return EACCES;
    return 0;
  };
  if (program.find('/') != std::string::npos) {
    path = program;
    return runnable(program);
  }
  const char* env = std::getenv("PATH");
  const std::string dirs = env ? env : "/bin:/usr/bin";
  int error = ENOENT;
  for (std::size_t at = 0;;) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, end - at);
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (const int e = runnable(candidate); e == 0) {
      path = candidate;
      return 0;
    } else if (e == EACCES) {
      error = EACCES;
    }
    if (end == dirs.size()) break;
    at = end + 1;
  }
  return error;
}

String ErrorText(const std::string& program, int error) {
  return Utf8ToString(program + ": " + std::strerror(error));
}

}  // namespace

TStartResult StartProgram(const String& Program, const std::vector<String>& Args) {
  return StartProgram(Program, Args, nullptr);
}

TStartResult StartProgram(const String& Program, const std::vector<String>& Args,
                          std::function<void(int ExitCode)> OnExit) {
  return StartProgram(Program, Args, std::move(OnExit), String());
}

TStartResult StartProgram(const String& Program, const std::vector<String>& Args,
                          std::function<void(int ExitCode)> OnExit, const String& WorkingDir) {
  TStartResult result;
  const std::string program = StringToFileName(Program);
  if (program.empty()) {
    result.ErrorText = u"no program given";
    return result;
  }
  std::vector<std::string> args;
  args.reserve(Args.size() + 1);
  args.push_back(program);
  for (const String& a : Args) args.push_back(StringToFileName(a));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  ::posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  // The child moves to its folder itself, before its exec: this process
  // keeps its own.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  const std::string dir = StringToFileName(WorkingDir);
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  std::string path;
  int error = ResolveProgram(program, path);
  pid_t pid = 0;
  if (error == 0) {
    MarkOursCloseOnExec();
    // glibc reports a failed exec (a file that is not a program) here.
    error = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (error != 0) {
    result.ErrorText = ErrorText(program, error);
    return result;
  }
  result.Started = true;
  result.ProcessID = pid;
  try {
    std::thread(Reap, pid, OnExit).detach();
  } catch (const std::system_error&) {
    // No thread to spare: reap in place rather than leave a zombie behind.
    Reap(pid, OnExit);
  }
  return result;
}

}  // namespace rtl
