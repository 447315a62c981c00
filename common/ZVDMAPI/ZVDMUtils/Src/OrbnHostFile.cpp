#include "OrbnHostFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "zvos.h"

namespace {

// The system calls of the outside-file opener, for the tests that count them.
std::atomic<uint64_t> g_openerCalls{0};

const char kFolder[] = "it is a folder";
const char kLink[] = "it is a link";
const char kNotRegular[] = "it is not a regular file";

// Why this thread's last owned-file open refused its file. In the static TLS block, as every
// thread-local of the libraries: the storage libraries are loaded and unloaded at run time,
// and dynamically allocated TLS of an unloaded library is what the leak checker trips on.
thread_local const char *t_refusal __attribute__((tls_model("initial-exec"))) = nullptr;

bool WriteAll(int fd, const char *data, size_t size) {
  size_t off = 0;
  while (off < size) {
    ssize_t n = write(fd, data + off, size - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    off += static_cast<size_t>(n);
  }
  return true;
}

// A fresh temporary file beside target, created exclusively and for the owner only.
int CreateTempBeside(const std::string &target, std::string &tmpName) {
  static std::atomic<unsigned> s_serial{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char suffix[64];
    snprintf(suffix, sizeof suffix, "_tmp%ld_%u_%lx", static_cast<long>(getpid()), ++s_serial,
             static_cast<unsigned long>(ts.tv_nsec) ^ static_cast<unsigned long>(rand()));
    tmpName = target + suffix;
    int fd = zvos_open(tmpName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The text of a size bound: "4 MiB", "64 KiB" or "100 bytes".
void SizeText(uint64_t n, char *out, size_t cap) {
  if (n >= (1u << 20) && n % (1u << 20) == 0)
    snprintf(out, cap, "%llu MiB", (unsigned long long)(n >> 20));
  else if (n >= 1024 && n % 1024 == 0)
    snprintf(out, cap, "%llu KiB", (unsigned long long)(n >> 10));
  else
    snprintf(out, cap, "%llu bytes", (unsigned long long)n);
}

// The reason for a file over its bound; in the thread's own buffer, as the refusal is.
const char *TooLarge(uint64_t bound) {
  static thread_local char text[64] __attribute__((tls_model("initial-exec")));
  char size[32];
  SizeText(bound, size, sizeof size);
  snprintf(text, sizeof text, "it is larger than %s", size);
  return text;
}

bool HasPrefix(const char *path, const char *folder) {
  const size_t n = strlen(folder);
  return strncmp(path, folder, n) == 0 && path[n] == '/';
}

// Folders any user may put a file in, by name (a simulated root keeps them private).
bool InSharedFolder(const char *hostPath) {
  if (hostPath[0] != '/') return false;
  // ".." and "." parts would hide the folder: they count as shared.
  if (strstr(hostPath, "/./") || strstr(hostPath, "/../") || strstr(hostPath, "//")) return true;
  return HasPrefix(hostPath, "/tmp") || HasPrefix(hostPath, "/var/tmp");
}

// Kernel tables, which no user can put a file in.
bool KernelFile(const char *hostPath) { return HasPrefix(hostPath, "/proc") || HasPrefix(hostPath, "/sys"); }

// Whether anybody may put a file in the folder that holds hostPath.
bool FolderOthersWrite(const char *hostPath) {
  const char *slash = strrchr(hostPath, '/');
  std::string dir = slash == nullptr ? std::string(".") : slash == hostPath ? std::string("/")
                                                                             : std::string(hostPath, slash - hostPath);
  struct stat st;
  ++g_openerCalls;
  return zvos_stat(dir.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0;
}

int Refuse(int fd, const char *hostPath, const char *why, int err) {
  if (fd >= 0) {
    ++g_openerCalls;
    zvos_close(fd);
  }
  t_refusal = why;
  OrbnSayRefusedFile(hostPath, true);
  errno = err;
  return -1;
}

}  // namespace

bool OrbnIsOwnedFile(const struct stat &st) {
  return S_ISREG(st.st_mode) && st.st_uid == zvos_geteuid() && st.st_nlink == 1 && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

namespace {
// OrbnCheckOwnedFile, with the status it read.
int CheckOwned(int fd, struct stat &st) {
  t_refusal = nullptr;
  ++g_openerCalls;
  if (zvos_fstat(fd, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    t_refusal = S_ISDIR(st.st_mode) ? kFolder : kNotRegular;
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  // Another user's file, a second name of a file, or one others may change under us: each
  // would let someone else steer what is written there or read from there.
  if (st.st_uid != zvos_geteuid())
    t_refusal = "it belongs to another user";
  else if (st.st_nlink > 1)
    t_refusal = "it has more than one name";
  else if (st.st_mode & (S_IWGRP | S_IWOTH))
    t_refusal = "it is writable by group or others";
  if (t_refusal) {
    errno = EPERM;
    return -1;
  }
  return 0;
}
}  // namespace

int OrbnCheckOwnedFile(int fd) {
  struct stat st;
  if (CheckOwned(fd, st) != 0) return -1;
  if (st.st_nlink == 0) {  // removed or replaced since it was opened: not the named file
    errno = ESTALE;
    return -1;
  }
  return 0;
}

const char *OrbnOwnedFileRefusal() { return t_refusal; }

uint64_t OrbnOpenerCalls() { return g_openerCalls.load(); }

namespace {
// The paths said so far, by a hash of each: plain static words, as logs are met in static
// destructors too and by libraries that are unloaded.
std::mutex g_saidLock;
uint64_t g_said[32];
size_t g_saidCount = 0;
}  // namespace

void OrbnSayRefusedFile(const char *hostPath, bool once) {
  const char *why = t_refusal;
  if (!why || !hostPath) return;
  if (once) {
    uint64_t h = 14695981039346656037ull;
    for (const char *p = hostPath; *p; ++p) h = (h ^ (unsigned char)*p) * 1099511628211ull;
    std::lock_guard<std::mutex> hold(g_saidLock);
    for (size_t i = 0; i < g_saidCount; ++i)
      if (g_said[i] == h) return;
    if (g_saidCount < sizeof g_said / sizeof g_said[0]) g_said[g_saidCount++] = h;
  }
  fprintf(stderr, "%s: %s is not used: %s\n", program_invocation_short_name, hostPath, why);
}

void OrbnForgetSaidFiles() {
  std::lock_guard<std::mutex> hold(g_saidLock);
  g_saidCount = 0;
}

int OrbnOpenOwnedLog(const char *hostPath, int flags, mode_t mode) {
  int fd = OrbnOpenOwnedFile(hostPath, flags, mode);
  if (fd < 0) OrbnSayRefusedFile(hostPath, true);
  return fd;
}

namespace {
// OrbnOpenOwnedFile, with the status of the file kept.
int OpenOwned(const char *hostPath, int flags, mode_t mode, struct stat &st) {
  // A file with no name left was replaced by a new one after we opened it (a writer renames
  // its new text over it): the name holds the new one. A few rounds; a name replaced at
  // every one of them is given up on.
  for (int round = 0;; ++round) {
    ++g_openerCalls;
    int fd = zvos_open(hostPath, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
      // What the flags make the system answer for a planted name.
      const int e = errno;
      t_refusal = e == ELOOP ? kLink : e == EISDIR ? kFolder : e == ENXIO ? kNotRegular : nullptr;
      errno = e;
      return -1;
    }
    // No O_NONBLOCK to clear: only a regular file is kept, and it never blocks.
    const int rc = CheckOwned(fd, st);
    if (rc == 0 && st.st_nlink != 0) return fd;
    const int e = rc == 0 ? EAGAIN : errno;
    ++g_openerCalls;
    zvos_close(fd);
    errno = e;
    if (rc != 0 || round == 7) return -1;
  }
}
}  // namespace

int OrbnOpenOwnedFile(const char *hostPath, int flags, mode_t mode) {
  struct stat st;
  return OpenOwned(hostPath, flags, mode, st);
}

int OrbnOpenInput(const char *hostPath, int origin, uint64_t maxBytes, struct stat *out) {
  t_refusal = nullptr;
  if (hostPath == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const bool owned = origin == ORBN_INPUT_SHARED || hostPath[0] != '/' || InSharedFolder(hostPath) ||
                     (!KernelFile(hostPath) && FolderOthersWrite(hostPath));
  int fd;
  struct stat st;
  if (owned) {
    fd = OpenOwned(hostPath, O_RDONLY, 0, st);
    if (fd < 0) {
      const int e = errno;
      OrbnSayRefusedFile(hostPath, true);
      errno = e;
      return -1;
    }
  } else {
    // Not blocking on a FIFO; then only a regular file is read.
    const int follow = origin == ORBN_INPUT_SYSTEM ? 0 : O_NOFOLLOW;
    ++g_openerCalls;
    fd = zvos_open(hostPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK | follow);
    if (fd < 0) return errno == ELOOP && follow ? Refuse(-1, hostPath, kLink, ELOOP) : -1;
    ++g_openerCalls;
    if (zvos_fstat(fd, &st) != 0) return Refuse(fd, hostPath, nullptr, errno);
    if (S_ISDIR(st.st_mode)) return Refuse(fd, hostPath, kFolder, EISDIR);
    if (!S_ISREG(st.st_mode)) return Refuse(fd, hostPath, kNotRegular, EINVAL);
  }
  if (maxBytes != 0 && (uint64_t)st.st_size > maxBytes) return Refuse(fd, hostPath, TooLarge(maxBytes), EFBIG);
  if (out) *out = st;
  return fd;
}

FILE *OrbnOpenInputStream(const char *hostPath, int origin, uint64_t maxBytes) {
  int fd = OrbnOpenInput(hostPath, origin, maxBytes);
  if (fd < 0) return nullptr;
  FILE *f = fdopen(fd, "r");
  if (f == nullptr) {
    const int e = errno;
    zvos_close(fd);
    errno = e;
  }
  return f;
}

bool OrbnReadInput(const char *hostPath, int origin, uint64_t maxBytes, std::string &out) {
  out.clear();
  struct stat st;
  int fd = OrbnOpenInput(hostPath, origin, maxBytes, &st);
  if (fd < 0) return false;
  if (st.st_size > 0) out.reserve((size_t)st.st_size);
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      zvos_close(fd);
      out.clear();
      errno = e;
      return false;
    }
    if (maxBytes != 0 && out.size() + (size_t)n > maxBytes) {
      out.clear();
      out.shrink_to_fit();
      Refuse(fd, hostPath, TooLarge(maxBytes), EFBIG);
      return false;
    }
    out.append(buf, (size_t)n);
  }
  zvos_close(fd);
  return true;
}

int OrbnOpenBoundedLog(const char *hostPath, uint64_t maxBytes, size_t adding, mode_t mode) {
  int fd = OrbnOpenOwnedLog(hostPath, O_WRONLY | O_APPEND | O_CREAT, mode);
  struct stat st;
  if (fd < 0 || zvos_fstat(fd, &st) != 0 || st.st_size == 0 || (uint64_t)st.st_size + adding <= maxBytes)
    return fd;
  // Under a lock of the file itself and only while its name still holds it, so that of
  // processes that find it full at once one moves it; when it cannot be moved (a folder or
  // another user's file holds the older name), it is emptied instead.
  if (flock(fd, LOCK_EX) == 0) {
    struct stat now;
    if (zvos_lstat(hostPath, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
        zvos_rename(hostPath, (std::string(hostPath) + ".1").c_str()) != 0) {
      int rc = ftruncate(fd, 0);
      (void)rc;
    }
    flock(fd, LOCK_UN);
  }
  zvos_close(fd);
  return OrbnOpenOwnedLog(hostPath, O_WRONLY | O_APPEND | O_CREAT, mode);
}

bool OrbnReadAll(int fd, std::string &out) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

int OrbnReplaceFile(const char *hostPath, const void *data, size_t size, mode_t mode) {
  if (hostPath == nullptr || (data == nullptr && size != 0)) {
    errno = EINVAL;
    return ORBN_REPLACE_NO_TEMP;
  }
  std::string tmp;
  int fd = CreateTempBeside(hostPath, tmp);
  if (fd < 0) return ORBN_REPLACE_NO_TEMP;
  bool ok = WriteAll(fd, static_cast<const char *>(data), size) && fsync(fd) == 0;
  int err = errno;
  if (zvos_close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && zvos_chmod(tmp.c_str(), mode & 0777) != 0) {
    ok = false;
    err = errno;
  }
  if (ok && zvos_rename(tmp.c_str(), hostPath) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    zvos_unlink(tmp.c_str());
    errno = err;
    return ORBN_REPLACE_FAILED;
  }
  return ORBN_REPLACE_OK;
}
