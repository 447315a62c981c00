// The seam's semaphores, syslog, waits and mapper count on a simulated host.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/file.h>
#include <sys/sem.h>
#include <syslog.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "host_facts.h"
#include "zvos.h"
#include "zvsim/driver_request.h"

namespace {

std::string hostFile(const char *name) { return std::string(zvos_host_dir()) + "/" + name; }

unsigned long salt() {
  const zvos_internal::HostFacts f = zvos_internal::facts();
  if (f.ipcSalt) return f.ipcSalt;
  // Derived from the host folder: every process of one host agrees, other hosts differ.
  static unsigned long s = [] {
    uint32_t h = 2166136261u;
    for (const char *p = zvos_host_dir(); *p; ++p) h = (h ^ (unsigned char)*p) * 16777619u;
    return (unsigned long)(h | 1u);
  }();
  return s;
}

key_t salted(key_t key) {
  if (key == IPC_PRIVATE) return key;
  key_t k = (key_t)((unsigned long)(unsigned)key ^ (salt() & 0x7fffffffUL));
  if (k == IPC_PRIVATE) k = (key_t)(salt() & 0x7fffffffUL);
  return k;
}

void appendLine(const std::string &file, const std::string &line, bool locked = false) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  if (locked) ::flock(fd, LOCK_EX);
  std::string l = line + "\n";
  ssize_t n = ::write(fd, l.data(), l.size());
  (void)n;
  ::close(fd);
}

// A removed set leaves the registry, so that clean-up never removes a later set that the
// system gave the same id.
void forgetSet(int id) {
  int fd = ::open(hostFile("ipc").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  std::string text, kept;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
  std::string want = "id=" + std::to_string(id);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t at = line.find(want);
    bool match = at != std::string::npos && at + want.size() == line.size();
    if (!match && !line.empty()) kept += line + "\n";
    pos = end + 1;
  }
  if (kept.size() != text.size()) {
    if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0) {
      ssize_t w = ::write(fd, kept.data(), kept.size());
      (void)w;
    }
  }
  ::close(fd);
}

// Whether the set `id` was made through this host (listed in its ipc registry).
bool ourSet(int id) {
  FILE *f = ::fopen(hostFile("ipc").c_str(), "re");
  if (!f) return false;
  char line[128];
  bool found = false;
  std::string want = "id=" + std::to_string(id);
  while (!found && fgets(line, sizeof line, f)) {
    const char *p = strstr(line, want.c_str());
    if (p && (p[want.size()] == '\n' || p[want.size()] == ' ' || p[want.size()] == '\0')) found = true;
  }
  fclose(f);
  return found;
}

std::mutex g_logLock;
std::string g_ident;
int g_logOption = 0;
int g_facility = LOG_USER;

}  // namespace

extern "C" {

key_t zvos_ftok(const char *path, int proj) {
  char m[4096];
  if (zvos_path(path, m, sizeof m) != 0) return -1;
  return ::ftok(m, proj);
}

int zvos_semget(key_t key, int nsems, int flags) {
  key_t k = salted(key);
  zvsim::Request r("ipc", "sem:get", {});
  r.field("key", zvsim::hex((unsigned)key)).field("nsems", (uint64_t)nsems);
  const zvsim::FaultHit &f = r.check({"*"});
  if (f.err) return r.fail(f.err);
  int id = ::semget(k, nsems, flags);
  if (id < 0) return r.fail(errno);
  r.answer("id", (uint64_t)id);
  if (flags & IPC_CREAT)
    appendLine(hostFile("ipc"), "key=" + zvsim::hex((unsigned)k) + " id=" + std::to_string(id), true);
  return id;
}

static int semopCommon(int semid, struct sembuf *ops, size_t nops, const struct timespec *timeout) {
  // A take that must not block (the diagnostic lock's try) is the "sem:wait" a test can
  // refuse; blocking takes and gives are plain operations.
  bool tryTake = false;
  for (size_t i = 0; ops && i < nops; ++i)
    if (ops[i].sem_op < 0 && (ops[i].sem_flg & IPC_NOWAIT)) tryTake = true;
  zvsim::Request r("ipc", tryTake ? "sem:wait" : "sem:op", {});
  r.field("id", (uint64_t)semid);
  if (ops && nops)
    r.field("sem", (uint64_t)ops[0].sem_num).field("val", std::to_string(ops[0].sem_op));
  const zvsim::FaultHit &f = r.check({"*"});
  if (f.err) return r.fail(f.err);
  int rc = timeout ? ::semtimedop(semid, ops, nops, timeout) : ::semop(semid, ops, nops);
  if (rc < 0) return r.fail(errno);
  r.answer("ret", 0);
  return rc;
}

int zvos_semop(int semid, struct sembuf *ops, size_t nops) {
  return semopCommon(semid, ops, nops, nullptr);
}

int zvos_semtimedop(int semid, struct sembuf *ops, size_t nops, const struct timespec *timeout) {
  return semopCommon(semid, ops, nops, timeout);
}

int zvos_semctl(int semid, int semnum, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  union semun {
    int val;
    struct semid_ds *buf;
    unsigned short *array;
  } arg;
  // SETVAL passes an int, the others a pointer; read the variant the command uses.
  if (cmd == SETVAL)
    arg.val = va_arg(ap, int);
  else if (cmd == IPC_STAT || cmd == IPC_SET || cmd == GETALL || cmd == SETALL || cmd == IPC_INFO ||
           cmd == SEM_INFO || cmd == SEM_STAT)
    arg.buf = va_arg(ap, struct semid_ds *);
  else
    arg.buf = nullptr;
  va_end(ap);
  if (cmd == IPC_RMID) {
    zvsim::Request r("ipc", "sem:rm", {});
    r.field("id", (uint64_t)semid);
    int rc = ::semctl(semid, semnum, cmd, arg);
    if (rc != 0) return r.fail(errno);
    forgetSet(semid);
    r.answer("ret", 0);
    return 0;
  }
  int rc = ::semctl(semid, semnum, cmd, arg);
  if (rc == 0 && cmd == IPC_STAT && arg.buf && ourSet(semid)) {
    const zvos_internal::HostFacts f = zvos_internal::facts();
    if (arg.buf->sem_perm.uid == ::getuid()) arg.buf->sem_perm.uid = f.euid;
    if (arg.buf->sem_perm.cuid == ::getuid()) arg.buf->sem_perm.cuid = f.euid;
    if (arg.buf->sem_perm.gid == ::getgid()) arg.buf->sem_perm.gid = f.egid;
    if (arg.buf->sem_perm.cgid == ::getgid()) arg.buf->sem_perm.cgid = f.egid;
  }
  return rc;
}

void zvos_openlog(const char *ident, int option, int facility) {
  std::lock_guard<std::mutex> g(g_logLock);
  g_ident = ident ? ident : "";
  g_logOption = option;
  g_facility = facility;
}

void zvos_syslog(int priority, const char *format, ...) {
  char msg[8192];
  va_list ap;
  va_start(ap, format);
  vsnprintf(msg, sizeof msg, format, ap);
  va_end(ap);
  std::string line;
  {
    std::lock_guard<std::mutex> g(g_logLock);
    int pri = (priority & LOG_FACMASK) ? priority : (priority | g_facility);
    line = "<" + std::to_string(pri) + ">" + g_ident;
    if (g_logOption & LOG_PID) line += "[" + std::to_string(getpid()) + "]";
    line += ": ";
  }
  line += msg;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  appendLine(hostFile("syslog"), line);
}

void zvos_closelog(void) {
  std::lock_guard<std::mutex> g(g_logLock);
  g_ident.clear();
  g_logOption = 0;
  g_facility = LOG_USER;
}

int zvos_usleep(useconds_t usec) {
  long cap = zvos_internal::facts().sleepCapUs;
  if (cap >= 0 && (long)usec > cap) usec = (useconds_t)cap;
  return usec ? ::usleep(usec) : 0;
}

int zvos_count_mappers(const char *libname) {
  long given = zvos_internal::facts().mappers;
  if (given >= 0) return (int)given;
  if (!libname || !*libname) return 0;
  DIR *d = ::opendir("/proc");
  if (!d) return 0;
  int count = 0;
  size_t n = strlen(libname);
  while (struct dirent *e = ::readdir(d)) {
    if (!isdigit((unsigned char)e->d_name[0])) continue;
    std::string maps = std::string("/proc/") + e->d_name + "/maps";
    FILE *f = ::fopen(maps.c_str(), "re");
    if (!f) continue;
    char line[8192];
    bool hit = false;
    while (!hit && fgets(line, sizeof line, f)) {
      size_t len = strcspn(line, "\n");
      line[len] = '\0';
      const char *slash = strrchr(line, '/');
      if (slash && strlen(slash + 1) == n && memcmp(slash + 1, libname, n) == 0) hit = true;
    }
    fclose(f);
    if (hit) ++count;
  }
  ::closedir(d);
  return count;
}

}  // extern "C"
