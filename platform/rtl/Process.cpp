#include "platform/rtl/Process.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/rtl/Strings.h"

extern char** environ;

namespace rtl {

namespace {

// The exit code a child's status tells: its own, or 128 + the signal that
// ended it.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
}

void Reap(pid_t pid, const std::function<void(int)>& onExit) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (!onExit || r != pid) return;
  onExit(ExitCodeOf(status));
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

// ---------------------------------------------------------------- the starter

// Between this process and the starter, one datagram each (a sequenced
// packet socket keeps them whole). A request: its number, then NUL-ended
// strings: the program's path, the working folder (empty: the starter's),
// the arguments (argv[0] first), an empty string, then the environment.
// Every answer is a TStarterNote.
enum TStarterKind : uint32_t { skStarted = 1, skFailed = 2, skEnded = 3 };
struct TStarterNote {
  uint32_t Kind = 0;
  int32_t Pid = 0;
  int32_t Value = 0;  // skFailed: the errno of the failed start; skEnded: the exit code
  uint32_t Unused = 0;
  uint64_t Request = 0;
};

// The starter's own loop: it holds nothing but its link to the program, and
// waits on nothing but the link, its children's exec reports and their ends.
// A child whose exec is still held up (its working folder on a disk that does
// not answer) holds up no other start. Ends when the program does.
[[noreturn]] void StarterMain(int link) {
  if (link != 3) {
    ::dup2(link, 3);
    link = 3;
  }
  if (::close_range(4, ~0U, 0) != 0) {
    // A kernel without it: what the process lists, one at a time.
    std::vector<int> open;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
      while (const dirent* e = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end != e->d_name && !*end && fd > 3 && fd != ::dirfd(fds)) open.push_back(int(fd));
      }
      ::closedir(fds);
    }
    for (const int fd : open) ::close(fd);
  }
  ::fcntl(link, F_SETFD, FD_CLOEXEC);
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &child, nullptr);
  const int ends = ::signalfd(-1, &child, SFD_CLOEXEC | SFD_NONBLOCK);
  if (ends < 0) ::_exit(1);
  auto tell = [link](uint32_t AKind, uint64_t ARequest, pid_t APid, int AValue) {
    TStarterNote n;
    n.Kind = AKind;
    n.Pid = APid;
    n.Value = AValue;
    n.Request = ARequest;
    while (::send(link, &n, sizeof n, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  };
  struct TPending {
    uint64_t Request;
    int Report;  // the read end of the child's exec report
  };
  std::map<pid_t, TPending> pending;  // exec not yet reported
  std::set<pid_t> running;
  // The exec's outcome, once its report has ended: an errno where it failed.
  auto settle = [&](pid_t APid) {
    auto it = pending.find(APid);
    if (it == pending.end()) return;
    int error = 0;
    ssize_t n;
    while ((n = ::read(it->second.Report, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    ::close(it->second.Report);
    if (n == ssize_t(sizeof error)) {
      tell(skFailed, it->second.Request, APid, error);
    } else {
      tell(skStarted, it->second.Request, APid, 0);
      running.insert(APid);
    }
    pending.erase(it);
  };
  auto start = [&](const std::vector<char>& ARequest) {
    uint64_t request = 0;
    if (ARequest.size() < sizeof request) return;
    std::memcpy(&request, ARequest.data(), sizeof request);
    std::vector<std::string> words;
    for (std::size_t at = sizeof request; at < ARequest.size();) {
      const char* word = ARequest.data() + at;
      const std::size_t length = ::strnlen(word, ARequest.size() - at);
      words.emplace_back(word, length);
      at += length + 1;
    }
    if (words.size() < 3) {
      tell(skFailed, request, 0, EINVAL);
      return;
    }
    const std::string& path = words[0];
    const std::string& dir = words[1];
    std::vector<char*> argv, envp;
    std::size_t w = 2;
    for (; w < words.size() && !words[w].empty(); ++w) argv.push_back(words[w].data());
    argv.push_back(nullptr);
    for (++w; w < words.size(); ++w) envp.push_back(words[w].data());
    envp.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
      tell(skFailed, request, 0, errno);
      return;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int error = errno;
      ::close(report[0]);
      ::close(report[1]);
      tell(skFailed, request, 0, error);
      return;
    }
    if (pid == 0) {
      ::setsid();
      for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      if (dir.empty() || ::chdir(dir.c_str()) == 0) ::execve(path.c_str(), argv.data(), envp.data());
      const int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(127);
    }
    ::close(report[1]);
    pending[pid] = {request, report[0]};
  };
  for (;;) {
    std::vector<pollfd> fds{{link, POLLIN, 0}, {ends, POLLIN, 0}};
    std::vector<pid_t> order;
    for (const auto& [pid, p] : pending) {
      fds.push_back({p.Report, POLLIN, 0});
      order.push_back(pid);
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    // A child's start is told before its end.
    for (std::size_t i = 0; i < order.size(); ++i)
      if (fds[2 + i].revents) settle(order[i]);
    if (fds[1].revents) {
      signalfd_siginfo info;
      while (::read(ends, &info, sizeof info) > 0) {
      }
      int status = 0;
      for (pid_t pid; (pid = ::waitpid(-1, &status, WNOHANG)) > 0;) {
        settle(pid);
        if (running.erase(pid)) tell(skEnded, 0, pid, ExitCodeOf(status));
      }
    }
    if (fds[0].revents) {
      const ssize_t size = ::recv(link, nullptr, 0, MSG_PEEK | MSG_TRUNC);
      if (size < 0 && errno == EINTR) continue;
      // The program has ended.
      if (size <= 0) ::_exit(0);
      std::vector<char> request(static_cast<std::size_t>(size));
      if (::recv(link, request.data(), request.size(), 0) != size) ::_exit(0);
      start(request);
    }
  }
}

// This process's end of the link to the starter.
struct TStarterLink {
  std::mutex Lock;
  std::condition_variable Answered;
  int Socket = -1;
  pid_t Pid = 0;
  bool Reading = false, Gone = false;
  uint64_t Next = 1;
  struct TAsk {
    bool Done = false;
    TStarterNote Note;
    std::function<void(int)> OnExit;
  };
  std::unordered_map<uint64_t, TAsk*> Asks;
  std::unordered_map<int, std::function<void(int)>> Running;  // by process
};

// Never destroyed: its reading thread may outlive the program's statics.
TStarterLink& Starter() {
  static TStarterLink* link = new TStarterLink;
  return *link;
}

void ReadStarter() {
  TStarterLink& s = Starter();
  for (;;) {
    TStarterNote n;
    const ssize_t got = ::recv(s.Socket, &n, sizeof n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got != ssize_t(sizeof n)) {
      // The starter has gone: the starts waiting are told so, and later
      // ones are made from here.
      {
        std::lock_guard g(s.Lock);
        s.Gone = true;
      }
      s.Answered.notify_all();
      int status = 0;
      while (::waitpid(s.Pid, &status, 0) < 0 && errno == EINTR) {
      }
      return;
    }
    std::function<void(int)> ended;
    {
      std::lock_guard g(s.Lock);
      if (n.Kind == skEnded) {
        if (auto it = s.Running.find(n.Pid); it != s.Running.end()) {
          ended = std::move(it->second);
          s.Running.erase(it);
        }
      } else if (auto it = s.Asks.find(n.Request); it != s.Asks.end()) {
        TStarterLink::TAsk& ask = *it->second;
        ask.Done = true;
        ask.Note = n;
        if (n.Kind == skStarted && ask.OnExit) s.Running[n.Pid] = std::move(ask.OnExit);
        s.Asks.erase(it);
      }
    }
    s.Answered.notify_all();
    if (ended) ended(n.Value);
  }
}

// Starts the program through the starter; false where there is none (or it
// cannot take the request), OnExit then left as it was.
bool StartThroughStarter(const std::string& AProgram, const std::string& APath, const std::vector<std::string>& AArgs,
                         const std::string& ADir, std::function<void(int)>& AOnExit, TStartResult& AResult) {
  TStarterLink& s = Starter();
  std::string request(sizeof(uint64_t), '\0');
  auto word = [&request](const std::string& AWord) {
    request += AWord;
    request += '\0';
  };
  word(APath);
  word(ADir);
  for (const std::string& a : AArgs) word(a);
  word(std::string());
  for (char** e = environ; e && *e; ++e) word(*e);
  TStarterLink::TAsk ask;
  std::unique_lock lock(s.Lock);
  if (s.Socket < 0 || s.Gone) return false;
  if (!s.Reading) {
    try {
      std::thread(ReadStarter).detach();
    } catch (const std::system_error&) {
      return false;
    }
    s.Reading = true;
  }
  const uint64_t id = s.Next++;
  std::memcpy(request.data(), &id, sizeof id);
  ask.OnExit = std::move(AOnExit);
  s.Asks[id] = &ask;
  if (::send(s.Socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
    s.Asks.erase(id);
    AOnExit = std::move(ask.OnExit);
    return false;
  }
  s.Answered.wait(lock, [&] { return ask.Done || s.Gone; });
  if (!ask.Done) {
    s.Asks.erase(id);
    AResult.ErrorText = Utf8ToString(AProgram + ": the program starter has ended");
    return true;
  }
  if (ask.Note.Kind != skStarted) {
    AResult.ErrorText = ErrorText(AProgram, ask.Note.Value);
    return true;
  }
  AResult.Started = true;
  AResult.ProcessID = ask.Note.Pid;
  return true;
}

}  // namespace

bool StartStarter() {
  TStarterLink& s = Starter();
  std::lock_guard g(s.Lock);
  if (s.Socket >= 0) return !s.Gone;
  int link[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, link) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(link[0]);
    ::close(link[1]);
    return false;
  }
  if (pid == 0) {
    ::close(link[0]);
    StarterMain(link[1]);
  }
  ::close(link[1]);
  s.Socket = link[0];
  s.Pid = pid;
  return true;
}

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
  const std::string dir = StringToFileName(WorkingDir);
  std::string path;
  if (const int error = ResolveProgram(program, path); error != 0) {
    result.ErrorText = ErrorText(program, error);
    return result;
  }
  if (StartThroughStarter(program, path, args, dir, OnExit, result)) return result;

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
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  MarkOursCloseOnExec();
  pid_t pid = 0;
  // glibc reports a failed exec (a file that is not a program) here.
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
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
