/* Loaded into the real program by the window tests (LD_PRELOAD): a stick
 * that takes its time to write out what it was given, answering all along.
 * A sync of a file whose name ends in ".part" first says so by creating the
 * file $TVL_SLOW_SYNC_MARK, then goes on writing (a look at the lock file
 * $TVL_SLOW_SYNC_LOCK every tenth of a second, each a call of its own that
 * returns) for as long as the test holds that lock, and then syncs. Every
 * other call goes on unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

static int is_partial(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 6) return 0;
  path[n] = 0;
  return strcmp(path + n - 5, ".part") == 0;
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  const char* mark = getenv("TVL_SLOW_SYNC_MARK");
  const char* lock = getenv("TVL_SLOW_SYNC_LOCK");
  if (mark && lock && is_partial(fd)) {
    const int m = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m >= 0) close(m);
    const int l = open(lock, O_RDONLY | O_CLOEXEC);
    if (l >= 0) {
      while (flock(l, LOCK_SH | LOCK_NB) != 0) usleep(100000);
      close(l);
    }
  }
  return real(fd);
}
