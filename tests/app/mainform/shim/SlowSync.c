/* Loaded into the real program by the window tests (LD_PRELOAD): a stick
 * that takes its time to write out what it was given. A sync of a file whose
 * name ends in ".part" (or in $TVL_SLOW_SYNC_SUFFIX: ".tmp", say, for the
 * settings file's new copy) first says so by creating the file $TVL_SLOW_SYNC_MARK;
 * then, one of two ways:
 * - with $TVL_SLOW_SYNC_LOCK: it goes on writing (a look at that lock file
 *   every tenth of a second, each a call of its own that returns) for as long
 *   as the test holds the lock, and then syncs;
 * - with $TVL_SLOW_SYNC_DAEMON (the pid of a FUSE card's daemon) and
 *   $TVL_SLOW_SYNC_MS: the card stops answering (its daemon stopped), the
 *   sync is one call that waits in the system, and the card answers again
 *   after that many milliseconds, which the file $TVL_SLOW_SYNC_MARK.answered
 *   then says;
 * - with neither: it only says so, and syncs at the disk's own pace.
 * Every other call goes on unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static int is_partial(int fd) {
  const char* suffix = getenv("TVL_SLOW_SYNC_SUFFIX");
  if (!suffix || !*suffix) suffix = ".part";
  const size_t s = strlen(suffix);
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= (ssize_t)s) return 0;
  path[n] = 0;
  return strcmp(path + n - s, suffix) == 0;
}

static void touch(const char* path) {
  const int m = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (m >= 0) close(m);
}

static pid_t daemon_pid;
static long answer_ms;

static void* answer(void* unused) {
  (void)unused;
  usleep((useconds_t)(answer_ms * 1000));
  kill(daemon_pid, SIGCONT);
  char answered[4096];
  snprintf(answered, sizeof answered, "%s.answered", getenv("TVL_SLOW_SYNC_MARK"));
  touch(answered);
  return NULL;
}

int fsync(int fd) {
  static int (*real)(int);
  static int stopped;
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const char* mark = getenv("TVL_SLOW_SYNC_MARK");
  const char* lock = getenv("TVL_SLOW_SYNC_LOCK");
  const char* daemon = getenv("TVL_SLOW_SYNC_DAEMON");
  const char* ms = getenv("TVL_SLOW_SYNC_MS");
  if (mark && daemon && ms && is_partial(fd) && !__atomic_exchange_n(&stopped, 1, __ATOMIC_SEQ_CST)) {
    daemon_pid = (pid_t)atol(daemon);
    answer_ms = atol(ms);
    kill(daemon_pid, SIGSTOP);
    touch(mark);
    pthread_t t;
    if (pthread_create(&t, NULL, answer, NULL) == 0)
      pthread_detach(t);
    else
      kill(daemon_pid, SIGCONT);
  } else if (mark && lock && is_partial(fd)) {
    touch(mark);
    const int l = open(lock, O_RDONLY | O_CLOEXEC);
    if (l >= 0) {
      while (flock(l, LOCK_SH | LOCK_NB) != 0) usleep(100000);
      close(l);
    }
  } else if (mark && !daemon && is_partial(fd)) {
    touch(mark);
  }
  return real(fd);
}
