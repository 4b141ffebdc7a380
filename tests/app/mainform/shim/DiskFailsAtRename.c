/* Loaded into the real program by the window tests (LD_PRELOAD): a disk
 * that turns read-only the moment a finished file is to take its name. The
 * first rename of a partial ".part" file in the folder $TVL_FAILING_DISK
 * tells the kernel of an error on that disk through $TVL_FAILING_DISK_TRIGGER
 * (an ext4 disk's trigger_fs_error, which then turns the disk read-only, as
 * its errors=remount-ro asks), and then goes on: the rename, and whatever
 * else writes to the disk, meet a disk that is read-only for real. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failed;

static void fail_disk_at(const char* from) {
  const char* disk = getenv("TVL_FAILING_DISK");
  const char* trigger = getenv("TVL_FAILING_DISK_TRIGGER");
  if (failed || !disk || !trigger || !from || strncmp(from, disk, strlen(disk)) != 0) return;
  const char* name = strrchr(from, '/');
  name = name ? name + 1 : from;
  const size_t n = strlen(name);
  if (n < 6 || strcmp(name + n - 5, ".part") != 0) return;
  failed = 1;
  const int fd = open(trigger, O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (write(fd, "1", 1) < 0) {
    }
    close(fd);
  }
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  fail_disk_at(from);
  return real(from, to);
}

int renameat2(int fromdir, const char* from, int todir, const char* to, unsigned flags) {
  static int (*real)(int, const char*, int, const char*, unsigned);
  if (!real) real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
  fail_disk_at(from);
  return real(fromdir, from, todir, to, flags);
}

int link(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "link");
  fail_disk_at(from);
  return real(from, to);
}
