// The seam's semaphores, syslog, waits and mapper count on a simulated host.
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/file.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host_facts.h"
#include "zvos.h"
#include "zvsim/driver_request.h"
#include "zvsim/host.h"

namespace {

std::string hostFile(const char *name) { return std::string(zvos_host_dir()) + "/" + name; }

unsigned long salt() {
  const auto f = zvos_internal::facts();
  if (f->ipcSalt) return f->ipcSalt;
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

void appendLine(const std::string &file, const std::string &line) {
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  std::string l = line + "\n";
  ssize_t n = ::write(fd, l.data(), l.size());
  (void)n;
  ::close(fd);
}

// The record shapes of the seam's semaphore requests, made once: their lines are those of
// keyed fields, but a request copies only its values. A failure's answer leaves the shape.
enum SemShape { kSemGet, kSemOp, kSemWait, kSemRm };
const zvsim::PreparedShape &semShape(SemShape which) {
  using zvsim::kTagAnswer;
  using zvsim::kTagDecimal;
  using zvsim::kTagText;
  static const zvsim::TargetText none{std::string_view("", 0)};
  static const zvsim::PreparedShape *const shapes[4] = {
      new zvsim::PreparedShape("ipc", "sem:get", none,
                               {{kTagText, "key"}, {kTagDecimal, "nsems"}, {kTagDecimal | kTagAnswer, "id"}}),
      new zvsim::PreparedShape("ipc", "sem:op", none,
                               {{kTagDecimal, "id"}, {kTagDecimal, "sem"}, {kTagText, "val"}, {kTagDecimal | kTagAnswer, "ret"}}),
      new zvsim::PreparedShape("ipc", "sem:wait", none,
                               {{kTagDecimal, "id"}, {kTagDecimal, "sem"}, {kTagText, "val"}, {kTagDecimal | kTagAnswer, "ret"}}),
      new zvsim::PreparedShape("ipc", "sem:rm", none, {{kTagDecimal, "id"}, {kTagDecimal | kTagAnswer, "ret"}}),
  };
  return *shapes[which];
}

// The fault plan's targets of every semaphore request.
const std::vector<std::string> &anyTarget() {
  static const std::vector<std::string> *t = new std::vector<std::string>{"*"};
  return *t;
}

// The host's processes that may use its libraries (<host>/users: one pid a line). A process
// enters itself at its first semaphore request, which a storage library makes before it
// claims its slot, so that it is counted from its load to its end. `addMe` enters this
// process; processes that are gone are dropped. The answer holds this process first.
// A file that cannot be used leaves the count unknown (an empty answer), said once: never
// "only this one", on which a library would take away what the others share.
std::vector<pid_t> libraryUsers(bool addMe) {
  const pid_t me = getpid();
  std::vector<pid_t> v{me};
  const std::string path = hostFile("users");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  struct stat st;
  const char *why = nullptr;
  if (fd < 0) why = strerror(errno);
  else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "host file is not a regular file (a link, FIFO or device is not used)";
  else if (st.st_uid != ::geteuid()) why = "host file is not owned by the effective user";
  else if (st.st_size > (1 << 20)) why = "host file is larger than 1048576 bytes";
  if (why) {
    if (fd >= 0) ::close(fd);
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) fprintf(stderr, "zvsim: %s: %s; the host's library users are not counted\n", path.c_str(), why);
    return {};
  }
  ::flock(fd, LOCK_EX);
  std::string text;
  char buf[4096];
  ssize_t n;
  off_t off = 0;
  while ((n = ::pread(fd, buf, sizeof buf, off)) > 0) {
    text.append(buf, (size_t)n);
    off += n;
  }
  bool listed = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    long pid = strtol(text.c_str() + pos, nullptr, 10);
    pos = end + 1;
    if (pid == me) listed = true;
    if (pid > 0 && std::find(v.begin(), v.end(), (pid_t)pid) == v.end() &&
        (::kill((pid_t)pid, 0) == 0 || errno != ESRCH))
      v.push_back((pid_t)pid);
  }
  std::string out;
  for (size_t i = (addMe || listed) ? 0 : 1; i < v.size(); ++i) out += std::to_string(v[i]) + "\n";
  if (out != text && ::ftruncate(fd, 0) == 0) {
    ssize_t w = ::pwrite(fd, out.data(), out.size(), 0);
    (void)w;
  }
  ::close(fd);
  return v;
}

// Enters this process among the library users of the host in use, once for each host it
// turns to (a forked child, whose noted pid a fork handler clears, enters itself).
pid_t g_notedPid = 0;
struct NotedPidReset {
  NotedPidReset() {
    pthread_atfork(nullptr, nullptr, [] { g_notedPid = 0; });
  }
} g_notedPidReset;

void noteLibraryUser() {
  static std::mutex m;
  static const char *notedHost = nullptr;  // zvos_host_dir() keeps its text for the process
  const char *host = zvos_host_dir();
  std::lock_guard<std::mutex> g(m);
  pid_t &notedPid = g_notedPid;
  if (notedPid != 0 && notedHost == host) return;
  libraryUsers(true);
  notedPid = getpid();
  notedHost = host;
}

// Whether this process has an object loaded whose file name ends in `tail` ("/<libname>"), as
// its line of /proc/self/maps would end (objects are loaded from their real paths here).
bool mapsLibrary(const std::string &tail) {
  struct Ask {
    const std::string *tail;
    bool hit;
  } ask{&tail, false};
  dl_iterate_phdr(
      [](struct dl_phdr_info *info, size_t, void *data) {
        Ask *a = static_cast<Ask *>(data);
        const char *name = info->dlpi_name;
        size_t n = name ? strlen(name) : 0;
        const std::string &t = *a->tail;
        if (n >= t.size() && memcmp(name + n - t.size(), t.data(), t.size()) == 0) a->hit = true;
        return a->hit ? 1 : 0;
      },
      &ask);
  return ask.hit;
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
  noteLibraryUser();
  key_t k = salted(key);
  zvsim::Request r(semShape(kSemGet), nullptr);
  char hex[20];
  r.valueText(std::string_view(hex, (size_t)(zvsim::putHex(hex, (unsigned)key) - hex))).value((uint64_t)nsems);
  const zvsim::FaultHit &f = r.check(anyTarget());
  if (f.err) return r.fail(f.err);
  int id = ::semget(k, nsems, flags);
  if (id < 0) return r.fail(errno);
  r.value((uint64_t)id);
  if (flags & IPC_CREAT)
    zvsim::ipcRecord(zvos_host_dir(), (unsigned long)(unsigned)k, id);
  else
    zvsim::ipcNoteUser(zvos_host_dir(), id);
  return id;
}

static int semopCommon(int semid, struct sembuf *ops, size_t nops, const struct timespec *timeout) {
  // A take that must not block (the diagnostic lock's try) is the "sem:wait" a test can
  // refuse; blocking takes and gives are plain operations.
  bool tryTake = false;
  for (size_t i = 0; ops && i < nops; ++i)
    if (ops[i].sem_op < 0 && (ops[i].sem_flg & IPC_NOWAIT)) tryTake = true;
  const char *op = tryTake ? "sem:wait" : "sem:op";
  auto run = [&](zvsim::Request &r) {
    const zvsim::FaultHit &f = r.check(anyTarget());
    if (f.err) return r.fail(f.err);
    int rc = timeout ? ::semtimedop(semid, ops, nops, timeout) : ::semop(semid, ops, nops);
    if (rc < 0) return r.fail(errno);
    return rc;
  };
  if (!ops || !nops) {
    zvsim::Request r("ipc", op, zvsim::TargetText{std::string_view("", 0)});
    r.field("id", (uint64_t)semid);
    int rc = run(r);
    if (rc >= 0) r.answer("ret", 0);
    return rc;
  }
  zvsim::Request r(semShape(tryTake ? kSemWait : kSemOp), nullptr);
  char val[8];
  const int v = ops[0].sem_op;
  char *w = val;
  if (v < 0) *w++ = '-';
  w = zvsim::putDecimal(w, (uint64_t)(v < 0 ? -(long)v : v));
  r.value((uint64_t)semid).value((uint64_t)ops[0].sem_num).valueText(std::string_view(val, (size_t)(w - val)));
  int rc = run(r);
  if (rc >= 0) r.value(0);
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
    zvsim::Request r(semShape(kSemRm), nullptr);
    r.value((uint64_t)semid);
    const zvsim::FaultHit &f = r.check(anyTarget());
    if (f.err) return r.fail(f.err);
    int rc = ::semctl(semid, semnum, cmd, arg);
    if (rc != 0) return r.fail(errno);
    zvsim::ipcForget(zvos_host_dir(), semid);
    r.value(0);
    return 0;
  }
  int rc = ::semctl(semid, semnum, cmd, arg);
  if (rc == 0 && cmd == IPC_STAT && arg.buf && zvsim::ipcRecorded(zvos_host_dir(), semid)) {
    const auto f = zvos_internal::facts();
    if (arg.buf->sem_perm.uid == ::getuid()) arg.buf->sem_perm.uid = f->euid;
    if (arg.buf->sem_perm.cuid == ::getuid()) arg.buf->sem_perm.cuid = f->euid;
    if (arg.buf->sem_perm.gid == ::getgid()) arg.buf->sem_perm.gid = f->egid;
    if (arg.buf->sem_perm.cgid == ::getgid()) arg.buf->sem_perm.cgid = f->egid;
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
  long cap = zvos_internal::facts()->sleepCapUs;
  if (cap >= 0 && (long)usec > cap) usec = (useconds_t)cap;
  return usec ? ::usleep(usec) : 0;
}

int zvos_count_mappers(const char *libname) {
  long given = zvos_internal::facts()->mappers;
  if (given >= 0) return (int)given;
  if (!libname || !*libname) return 0;
  int count = 0;
  // Only the processes of this simulated host are its machine's: those entered as its
  // library users that have its lock file mapped (a pid reused by a process of another host
  // has not). Each that maps the library has a line of /proc/PID/maps ending in "/<libname>";
  // the lock file's line names its device and inode.
  const std::string want = std::string("/") + libname + "\n";
  std::string lock;
  struct stat st;
  if (::stat(hostFile("lock").c_str(), &st) == 0) {
    char text[64];
    snprintf(text, sizeof text, " %02x:%02x %lu ", major(st.st_dev), minor(st.st_dev), (unsigned long)st.st_ino);
    lock = text;
  }
  std::string buf(1 << 16, '\0');
  const pid_t me = getpid();
  const std::vector<pid_t> users = libraryUsers(false);
  // Unknown: taken as more than this process, so nothing shared is removed.
  if (users.empty()) return 2;
  for (pid_t pid : users) {
    if (pid == me) {
      // This process knows its loaded objects without having the kernel format its maps.
      if (mapsLibrary(want.substr(0, want.size() - 1))) ++count;
      continue;
    }
    std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    int fd = ::open(maps.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Keep the last few bytes of each read so a match across two reads is still found.
    const size_t keepMax = std::max(want.size(), lock.size());
    size_t keep = 0;
    bool hitLib = false, hitLock = lock.empty();
    ssize_t r;
    while (!(hitLib && hitLock) && (r = ::read(fd, &buf[keep], buf.size() - keep)) > 0) {
      size_t have = keep + (size_t)r;
      hitLib = hitLib || memmem(buf.data(), have, want.data(), want.size()) != nullptr;
      hitLock = hitLock || memmem(buf.data(), have, lock.data(), lock.size()) != nullptr;
      keep = std::min(have, keepMax - 1);
      memmove(&buf[0], buf.data() + have - keep, keep);
    }
    ::close(fd);
    if (hitLib && hitLock) ++count;
  }
  return count;
}

}  // extern "C"
