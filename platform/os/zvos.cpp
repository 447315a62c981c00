// The OS seam, simulated-host build: fixed host paths live under <host>/root.
#include "zvos.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <syslog.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::once_flag g_once;
std::string g_host;  // host folder, no trailing slash
std::string g_root;  // g_host + "/root"

int mkdirs(const std::string &dir, mode_t mode) {
  std::string cur;
  size_t i = 0;
  while (i < dir.size()) {
    size_t j = dir.find('/', i + 1);
    if (j == std::string::npos) j = dir.size();
    cur = dir.substr(0, j);
    if (!cur.empty() && ::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return -1;
    i = j;
  }
  return 0;
}

void resolve_host() {
  const char *env = getenv("ZV_SIMHOST");
  std::string host;
  if (env && *env) {
    host = env;
  } else {
    const char *state = getenv("XDG_STATE_HOME");
    std::string base;
    if (state && *state) {
      base = state;
    } else {
      const char *home = getenv("HOME");
      base = std::string(home && *home ? home : "/tmp") + "/.local/state";
    }
    host = base + "/fendrocli/host";
  }
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  g_host = host;
  g_root = host + "/root";
  mkdirs(g_root, 0700);
}

const std::string &root() {
  std::call_once(g_once, resolve_host);
  return g_root;
}

bool has_prefix(const std::string &p, const char *pre) {
  size_t n = strlen(pre);
  return p.compare(0, n, pre) == 0 && (p.size() == n || p[n] == '/');
}

// Collapse ".", ".." and repeated slashes of an absolute path, lexically.
std::string normalize(const char *path) {
  std::vector<std::string> parts;
  const char *s = path;
  while (*s) {
    while (*s == '/') ++s;
    const char *e = s;
    while (*e && *e != '/') ++e;
    std::string comp(s, e);
    if (comp.empty() || comp == ".") {
    } else if (comp == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(comp);
    }
    s = e;
  }
  std::string out;
  for (auto &c : parts) out += "/" + c;
  if (out.empty()) out = "/";
  return out;
}

bool mapped(const std::string &p) {
  static const char *const kKeep[] = {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/tty",
                                      "/dev/fd", "/proc/self"};
  for (const char *k : kKeep)
    if (has_prefix(p, k)) return false;
  static const char *const kMap[] = {"/tmp", "/var", "/etc", "/proc", "/sys",
                                     "/dev", "/vmfs", "/opt", "/usr/share"};
  for (const char *m : kMap)
    if (has_prefix(p, m)) return true;
  return false;
}

std::string map(const char *path) {
  if (!path || path[0] != '/') return path ? path : "";
  const std::string &r = root();
  const std::string &h = g_host;
  if (has_prefix(path, h.c_str())) return path;
  std::string n = normalize(path);
  if (!mapped(n)) return path;
  return r + n;
}

// Strip the simulated root from a path the system gave back.
std::string unmap(const char *path) {
  const std::string &r = root();
  if (has_prefix(path, r.c_str())) {
    std::string rest(path + r.size());
    return rest.empty() ? "/" : rest;
  }
  return path;
}

}  // namespace

extern "C" {

int zvos_path(const char *path, char *out, size_t cap) {
  std::string m = map(path);
  if (m.size() + 1 > cap) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(out, m.c_str(), m.size() + 1);
  return 0;
}

const char *zvos_host_dir(void) {
  root();
  return g_host.c_str();
}

int zvos_open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  return ::open(map(path).c_str(), flags, mode);
}

int zvos_close(int fd) { return ::close(fd); }
FILE *zvos_fopen(const char *path, const char *mode) { return ::fopen(map(path).c_str(), mode); }
int zvos_stat(const char *path, struct stat *st) { return ::stat(map(path).c_str(), st); }
int zvos_lstat(const char *path, struct stat *st) { return ::lstat(map(path).c_str(), st); }
int zvos_fstat(int fd, struct stat *st) { return ::fstat(fd, st); }
int zvos_access(const char *path, int mode) { return ::access(map(path).c_str(), mode); }
int zvos_mkdir(const char *path, mode_t mode) { return ::mkdir(map(path).c_str(), mode); }
int zvos_unlink(const char *path) { return ::unlink(map(path).c_str()); }
int zvos_remove(const char *path) { return ::remove(map(path).c_str()); }
int zvos_rename(const char *from, const char *to) {
  return ::rename(map(from).c_str(), map(to).c_str());
}
int zvos_chmod(const char *path, mode_t mode) { return ::chmod(map(path).c_str(), mode); }
int zvos_chdir(const char *path) { return ::chdir(map(path).c_str()); }
DIR *zvos_opendir(const char *path) { return ::opendir(map(path).c_str()); }

int zvos_scandir(const char *path, struct dirent ***list, int (*filter)(const struct dirent *),
                 int (*compar)(const struct dirent **, const struct dirent **)) {
  return ::scandir(map(path).c_str(), list, filter, compar);
}

int zvos_glob(const char *pattern, int flags, int (*errfunc)(const char *, int), glob_t *g) {
  int rc = ::glob(map(pattern).c_str(), flags, errfunc, g);
  if (rc == 0) {
    for (size_t i = 0; i < g->gl_pathc; ++i) {
      char *&p = g->gl_pathv[g->gl_offs + i];
      std::string h = unmap(p);
      if (h != p) {
        // glob's own strings are at least as long as their unmapped form.
        memcpy(p, h.c_str(), h.size() + 1);
      }
    }
  }
  return rc;
}

int zvos_ioctl(int fd, unsigned long request, void *arg) { return ::ioctl(fd, request, arg); }
int zvos_socket(int domain, int type, int protocol) { return ::socket(domain, type, protocol); }
int zvos_uname(struct utsname *u) { return ::uname(u); }

int zvos_gethostname(char *name, size_t len) { return ::gethostname(name, len); }
uid_t zvos_geteuid(void) { return ::geteuid(); }
int zvos_getgrnam_r(const char *name, struct group *grp, char *buf, size_t buflen,
                    struct group **result) {
  return ::getgrnam_r(name, grp, buf, buflen, result);
}

key_t zvos_ftok(const char *path, int proj) { return ::ftok(map(path).c_str(), proj); }
int zvos_semget(key_t key, int nsems, int flags) { return ::semget(key, nsems, flags); }
int zvos_semop(int semid, struct sembuf *ops, size_t nops) { return ::semop(semid, ops, nops); }
int zvos_semtimedop(int semid, struct sembuf *ops, size_t nops, const struct timespec *timeout) {
  return ::semtimedop(semid, ops, nops, timeout);
}
int zvos_semctl(int semid, int semnum, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  union {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
  } arg;
  arg.buf = va_arg(ap, struct semid_ds *);
  va_end(ap);
  return ::semctl(semid, semnum, cmd, arg);
}

void zvos_openlog(const char *ident, int option, int facility) { ::openlog(ident, option, facility); }
void zvos_syslog(int priority, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  ::vsyslog(priority, format, ap);
  va_end(ap);
}
void zvos_closelog(void) { ::closelog(); }

int zvos_usleep(useconds_t usec) { return ::usleep(usec); }

int zvos_count_mappers(const char *libname) {
  (void)libname;
  return 1;
}

}  // extern "C"
