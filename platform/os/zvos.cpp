// The OS seam, simulated-host build: fixed host paths live under <host>/root; ioctls on
// simulated device files and sockets go to the simulated drivers; identity, IPC keys and
// syslog are answered from the simulated host.
#include "zvos.h"

#include "core/internal.h"
#include "host_facts.h"
#include "zvsim/driver.h"
#include "zvsim/driver_request.h"
#include "zvsim/host.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <linux/if_packet.h>
#include <syslog.h>
#include <sys/sem.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The host folder in use follows ZV_SIMHOST (a test session may export another one).
struct HostPaths {
  std::string host;  // host folder, no trailing slash
  std::string root;  // host + "/root"
  // A descriptor of the root (O_PATH), under g_pathLock: mapped paths are resolved from it.
  // It names the folder's root while the folder's lock page `page` is not retired and its
  // generation is `gen` (a folder replaced or generated again moves one of them). Its number
  // stays for the life of the entry: a new root is put in its place, so a thread that
  // resolves from it meanwhile finds one root or the other.
  mutable int rootFd = -1;
  mutable dev_t rootDev = 0;
  mutable ino_t rootIno = 0;
  mutable const zvsim::LockPage *page = nullptr;
  mutable uint64_t gen = 0;
};

int mkdirs(const std::string &dir, mode_t mode) {
  if (::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST) return 0;  // most often there already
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

std::mutex g_pathLock;

// The paths of the host in use; kept for the process (never freed), so that the pointer
// zvos_host_dir() hands out stays valid. A thread finds them again without a lock while the
// environment names the same folder.
const HostPaths &paths() {
  static thread_local uint64_t seenSerial = 0;
  static thread_local const HostPaths *seenPaths = nullptr;
  uint64_t serial;
  const std::string &want = zvsim::hostDirRef(&serial);
  if (seenPaths && serial == seenSerial) return *seenPaths;
  static std::vector<std::unique_ptr<HostPaths>> seen;
  std::lock_guard<std::mutex> g(g_pathLock);
  const HostPaths *found = nullptr;
  for (auto &p : seen)
    if (p->host == want) found = p.get();
  if (!found) {
    auto p = std::make_unique<HostPaths>();
    p->host = want;
    p->root = want + "/root";
    zvos_internal::facts();  // the host loads (and its folder passes its checks) first
    mkdirs(p->root, 0700);
    seen.push_back(std::move(p));
    found = seen.back().get();
  }
  seenSerial = serial;
  seenPaths = found;
  return *found;
}

// What a thread last found of the root's descriptor.
struct SeenRoot {
  const HostPaths *paths = nullptr;
  const zvsim::LockPage *page = nullptr;
  uint64_t gen = 0;
  int fd = -1;
};
thread_local SeenRoot t_root;

bool current(const zvsim::LockPage *page, uint64_t gen) {
  return page && !__atomic_load_n(&page->retired, __ATOMIC_ACQUIRE) &&
         __atomic_load_n(&page->generation, __ATOMIC_ACQUIRE) == gen;
}

// (Re)opens the root's descriptor of `hp`; -1 when it cannot (full paths then).
__attribute__((noinline)) int openRoot(const HostPaths &hp) {
  const zvsim::LockPage *page = zvsim::lockPage(hp.host);
  std::lock_guard<std::mutex> g(g_pathLock);
  if (!page) return -1;
  const uint64_t gen = __atomic_load_n(&page->generation, __ATOMIC_ACQUIRE);  // before the open
  if (!(hp.page == page && hp.gen == gen && current(page, gen))) {
    int fd = ::open(hp.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) != 0) {
      ::close(fd);
      fd = -1;
    }
    if (fd >= 0 && hp.rootFd >= 0) {
      // Put it in the old one's place, unless that number was closed behind the seam's back.
      struct stat was;
      if (::fstat(hp.rootFd, &was) == 0 && was.st_dev == hp.rootDev && was.st_ino == hp.rootIno &&
          ::dup3(fd, hp.rootFd, O_CLOEXEC) == hp.rootFd) {
        ::close(fd);
        fd = hp.rootFd;
      }
    }
    hp.rootFd = fd;
    hp.rootDev = fd >= 0 ? st.st_dev : 0;
    hp.rootIno = fd >= 0 ? st.st_ino : 0;
    hp.page = page;
    hp.gen = gen;
  }
  t_root.paths = &hp;
  t_root.page = page;
  t_root.gen = gen;
  t_root.fd = hp.rootFd;
  return hp.rootFd;
}

// The descriptor mapped paths of `hp` resolve from, or -1: a few compares while its folder
// stays the host's.
inline int rootFd(const HostPaths &hp) {
  const SeenRoot &t = t_root;
  if (t.paths == &hp && current(t.page, t.gen)) return t.fd;
  return openRoot(hp);
}

// The root's descriptor failed (closed behind the seam's back): open it again at the next use.
void dropRoot(const HostPaths &hp) {
  std::lock_guard<std::mutex> g(g_pathLock);
  hp.page = nullptr;
  t_root.paths = nullptr;
}

const std::string &root() { return paths().root; }

bool has_prefix(std::string_view p, const char *pre, size_t n) {
  return p.size() >= n && memcmp(p.data(), pre, n) == 0 && (p.size() == n || p[n] == '/');
}
bool has_prefix(std::string_view p, const char *pre) { return has_prefix(p, pre, strlen(pre)); }
bool has_prefix(const char *p, const std::string &pre) {
  const size_t n = pre.size();
  return strncmp(p, pre.c_str(), n) == 0 && (p[n] == '\0' || p[n] == '/');
}

// Whether an absolute path of `n` bytes is in the form normalize() gives already (most are):
// no empty, "." or ".." part. A look at the bytes after each slash.
bool normalForm(const char *p, size_t n) {
  if (p[0] != '/') return false;
  if (n == 1) return true;
  if (p[n - 1] == '/') return false;  // an empty last part
  const char *end = p + n;
  for (const char *s = p; s;) {  // s is at a slash, with a byte after it
    const char c = s[1];
    if (c == '/') return false;
    if (c == '.') {
      const char d = s[2];
      if (d == '/' || d == '\0' || (d == '.' && (s[3] == '/' || s[3] == '\0'))) return false;
    }
    s = static_cast<const char *>(memchr(s + 1, '/', (size_t)(end - s - 1)));
  }
  return true;
}

// Collapse ".", ".." and repeated slashes of an absolute path, lexically, into `out`
// (`cap` bytes): its length, or SIZE_MAX when it does not fit with its terminator.
size_t normalizeTo(const char *path, char *out, size_t cap) {
  const size_t pathLen = strlen(path);
  if (normalForm(path, pathLen)) {
    const size_t n = pathLen;
    if (n + 1 > cap) return SIZE_MAX;
    memcpy(out, path, n + 1);
    return n;
  }
  size_t len = 0;
  const char *s = path;
  while (*s) {
    while (*s == '/') ++s;
    const char *e = s;
    while (*e && *e != '/') ++e;
    const size_t n = (size_t)(e - s);
    if (n == 0 || (n == 1 && s[0] == '.')) {
    } else if (n == 2 && s[0] == '.' && s[1] == '.') {
      while (len > 0 && out[len - 1] != '/') --len;
      if (len > 0) --len;
    } else {
      if (len + 1 + n + 1 > cap) return SIZE_MAX;
      out[len++] = '/';
      memcpy(out + len, s, n);
      len += n;
    }
    s = e;
  }
  if (len == 0) {
    if (cap < 2) return SIZE_MAX;
    out[len++] = '/';
  }
  out[len] = '\0';
  return len;
}

struct Prefix {
  const char *text;
  size_t size;
};
#define ZVOS_PREFIX(t) \
  { t, sizeof t - 1 }

bool mapped(std::string_view p) {
  static const Prefix kKeep[] = {ZVOS_PREFIX("/dev/null"), ZVOS_PREFIX("/dev/zero"), ZVOS_PREFIX("/dev/urandom"),
                                 ZVOS_PREFIX("/dev/tty"),  ZVOS_PREFIX("/dev/fd"),   ZVOS_PREFIX("/proc/self")};
  // Every prefix is at least two bytes long; most differ from the path at the second.
  if (p.size() < 2) return false;
  for (const Prefix &k : kKeep)
    if (p[1] == k.text[1] && has_prefix(p, k.text, k.size)) return false;
  static const Prefix kMap[] = {ZVOS_PREFIX("/tmp"), ZVOS_PREFIX("/var"),  ZVOS_PREFIX("/etc"),
                                ZVOS_PREFIX("/proc"), ZVOS_PREFIX("/sys"), ZVOS_PREFIX("/dev"),
                                ZVOS_PREFIX("/vmfs"), ZVOS_PREFIX("/opt"), ZVOS_PREFIX("/usr/share")};
  for (const Prefix &m : kMap)
    if (p[1] == m.text[1] && has_prefix(p, m.text, m.size)) return true;
  return false;
}
#undef ZVOS_PREFIX

// The real path of `path`, and its host form: the normalized path when the map sends it
// under the root, else "". Made in one pass, in place; only a path longer than the buffer
// goes to the heap. Points into itself, so it is neither copied nor moved.
class Mapped {
 public:
  explicit Mapped(const char *path) {
    if (!path || path[0] != '/') {
      real_ = rel_ = path ? path : "";
      return;
    }
    real_ = path;
    rel_ = path;
    const HostPaths &hp = paths();
    if (has_prefix(path, hp.host)) {
      if (has_prefix(path, hp.root)) {
        const char *rest = path + hp.root.size();
        host_ = normalized(*rest ? rest : "/", 0);
        fromRoot(hp, rest, strlen(path));
      }
      return;
    }
    const size_t r = hp.root.size();
    std::string_view n = normalized(path, r);
    if (!mapped(n)) return;
    char *at = const_cast<char *>(n.data()) - r;  // normalized() left `r` bytes before it
    memcpy(at, hp.root.data(), r);
    real_ = at;
    rel_ = at;
    host_ = n;
    fromRoot(hp, at + r, r + n.size());
  }
  Mapped(const Mapped &) = delete;
  Mapped &operator=(const Mapped &) = delete;

  const char *real() const { return real_; }
  std::string_view host() const { return host_; }
  std::string hostText() const { return std::string(host_); }

  // A call of `call(dirfd, path)` on the path: resolved from the root's descriptor when the
  // map sends it there (the same walk from a nearer start), else, or when that descriptor
  // fails, from the real path.
  template <typename Call>
  auto resolve(Call call) const -> decltype(call(AT_FDCWD, "")) {
    if (at_ == AT_FDCWD) return call(AT_FDCWD, real_);
    auto rc = call(at_, rel_);
    if (rc >= 0 || (errno != EBADF && errno != ENOTDIR)) return rc;
    const int was = errno;
    rc = call(AT_FDCWD, real_);
    const int now = errno;
    if (rc >= 0 || now != was || was == EBADF) dropRoot(*hp_);
    errno = now;
    return rc;
  }

 private:
  // `rest`, the part of the real path (`len` bytes) under the root, from the root's
  // descriptor. A path too long for the system stays whole: it is refused as before.
  void fromRoot(const HostPaths &hp, const char *rest, size_t len) {
    if (len >= PATH_MAX) return;
    const int fd = rootFd(hp);
    if (fd < 0) return;
    while (*rest == '/') ++rest;
    at_ = fd;
    rel_ = *rest ? rest : ".";
    hp_ = &hp;
  }

  // `path` normalized after `room` free bytes, in the buffer or else on the heap.
  std::string_view normalized(const char *path, size_t room) {
    size_t n = normalizeTo(path, buf_ + room, sizeof buf_ - room);
    if (n != SIZE_MAX) return std::string_view(buf_ + room, n);
    big_.assign(room, '\0');
    big_.resize(room + strlen(path) + 2);
    n = normalizeTo(path, &big_[room], big_.size() - room);
    big_.resize(room + n);
    return std::string_view(big_.data() + room, n);
  }

  char buf_[512];
  std::string big_;
  const char *real_;
  const char *rel_ = nullptr;
  int at_ = AT_FDCWD;
  const HostPaths *hp_ = nullptr;
  std::string_view host_;
};

// Strip the simulated root from a path the system gave back.
std::string unmap(const char *path) {
  const std::string &r = root();
  if (has_prefix(path, r)) {
    std::string rest(path + r.size());
    return rest.empty() ? "/" : rest;
  }
  return path;
}

// The host form of an absolute path that the map sends under the root, or "".
std::string hostForm(const char *path) { return Mapped(path).hostText(); }

// Descriptors the seam answers itself: simulated device files and sockets.
struct SimFd {
  bool socket = false;
  bool packet = false;      // a raw packet socket: bound to an interface and a protocol
  bool standIn = false;     // a duplicate of the seam's /dev/null (kept for reuse when closed)
  uint16_t protocol = 0;    // network byte order
  int ifindex = 0;
  std::string path;  // host form, for device files
  std::unique_ptr<zvsim::DeviceFile> dev;
};

// The seam's descriptors, under one lock: the simulated ones by number, the stand-ins closed
// by the caller and kept open for the next (a device is opened and closed for every driver
// request: a kept one saves a duplication and a close), and the /dev/null they duplicate.
// A kept stand-in stays open, so the system hands its number to nobody else.
std::mutex g_fdLock;

// The simulated descriptors by number: a process holds a device open per function, so the
// numbers the system gives (the lowest free) index a vector; the rare high one goes to a map.
// Moves on every change of the table (under g_fdLock): an entry a thread found while it
// stands is still the number's.
std::atomic<uint64_t> g_fdGen{1};

class FdTable {
 public:
  std::shared_ptr<SimFd> *find(int fd) {
    if (fd >= 0 && fd < kDirect) return (size_t)fd < low_.size() && low_[(size_t)fd] ? &low_[(size_t)fd] : nullptr;
    auto it = high_.find(fd);
    return it != high_.end() ? &it->second : nullptr;
  }
  void erase(int fd) {
    if (fd >= 0 && fd < kDirect) {
      if ((size_t)fd < low_.size() && low_[(size_t)fd]) {
        g_fdGen.fetch_add(1, std::memory_order_release);
        low_[(size_t)fd].reset();
      }
    } else {
      auto it = high_.find(fd);
      if (it != high_.end()) {
        g_fdGen.fetch_add(1, std::memory_order_release);
        high_.erase(it);
      }
    }
  }
  void put(int fd, std::shared_ptr<SimFd> e) {
    g_fdGen.fetch_add(1, std::memory_order_release);
    if (fd >= 0 && fd < kDirect) {
      if ((size_t)fd >= low_.size()) low_.resize(std::max<size_t>((size_t)fd + 1, 2 * low_.size()));
      low_[(size_t)fd] = std::move(e);
    } else {
      high_[fd] = std::move(e);
    }
  }

 private:
  static constexpr int kDirect = 1 << 16;
  std::vector<std::shared_ptr<SimFd>> low_;
  std::map<int, std::shared_ptr<SimFd>> high_;
};

FdTable &fds() {
  static FdTable t;
  return t;
}
constexpr int kKeptMax = 16;
int g_kept[kKeptMax];
int g_keptCount = 0;
int g_null = -1;

int keptAt(int fd) {
  for (int i = 0; i < g_keptCount; ++i)
    if (g_kept[i] == fd) return i;
  return -1;
}

// A number the system just gave out was closed behind the seam's back: what the seam kept
// under it is stale.
void forgetStale(int fd) {
  fds().erase(fd);
  int k = keptAt(fd);
  if (k >= 0) g_kept[k] = g_kept[--g_keptCount];
  if (fd == g_null) g_null = -1;
}

// A descriptor the system gave the seam for a real file or socket.
int freshFd(int fd) {
  if (fd < 0) return fd;
  std::lock_guard<std::mutex> g(g_fdLock);
  forgetStale(fd);
  return fd;
}

// The entry of a simulated descriptor, or null; `closed` when the caller closed it (a kept
// stand-in): every use then fails with EBADF.
std::shared_ptr<SimFd> simFd(int fd, bool *closed) {
  std::lock_guard<std::mutex> g(g_fdLock);
  *closed = false;
  if (std::shared_ptr<SimFd> *e = fds().find(fd)) return *e;
  if (g_keptCount && keptAt(fd) >= 0) *closed = true;
  return nullptr;
}

// The simulated descriptor a thread used last (an ioctl loop goes to one device): while the
// table has not changed since, it is found again without the lock. Blocks are never freed
// (and stay reachable), so that a request made while the thread ends still finds its own.
struct SeenFd {
  int fd = -1;
  uint64_t gen = 0;
  std::shared_ptr<SimFd> e;
};
__thread SeenFd *t_seenFd __attribute__((tls_model("initial-exec"))) = nullptr;

__attribute__((noinline)) SeenFd *newSeenFd() {
  static std::mutex m;
  static auto *all = new std::vector<SeenFd *>;
  auto *t = new SeenFd;
  std::lock_guard<std::mutex> g(m);
  all->push_back(t);
  t_seenFd = t;
  return t;
}

// simFd() for a request on `fd`, remembered for the thread's next one.
std::shared_ptr<SimFd> requestFd(int fd, bool *closed) {
  SeenFd *t = t_seenFd;
  if (t && t->fd == fd && t->gen == g_fdGen.load(std::memory_order_acquire)) {
    *closed = false;
    return t->e;
  }
  if (!t) t = newSeenFd();
  std::shared_ptr<SimFd> was = std::move(t->e);  // let go of after the lock
  std::lock_guard<std::mutex> g(g_fdLock);
  *closed = false;
  t->fd = -1;
  if (std::shared_ptr<SimFd> *e = fds().find(fd)) {
    t->fd = fd;
    t->gen = g_fdGen.load(std::memory_order_relaxed);
    t->e = *e;
    return *e;
  }
  if (g_keptCount && keptAt(fd) >= 0) *closed = true;
  return nullptr;
}

bool closedFd(bool closed) {
  if (closed) errno = EBADF;
  return closed;
}

// A real descriptor to stand for a simulated object, entered with its entry: its number is
// unique in the process and close() and fstat() work on it. A kept one when there is one,
// else a duplicate of one /dev/null kept open (a path lookup costs several duplications).
int addStandIn(std::shared_ptr<SimFd> e) {
  e->standIn = true;
  std::lock_guard<std::mutex> g(g_fdLock);
  int fd = -1;
  if (g_keptCount) {
    int low = 0;  // the lowest, as the system gives numbers
    for (int i = 1; i < g_keptCount; ++i)
      if (g_kept[i] < g_kept[low]) low = i;
    fd = g_kept[low];
    g_kept[low] = g_kept[--g_keptCount];
  } else {
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
      if (g_null < 0) {
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null < 0) return -1;
        forgetStale(null);
        g_null = null;
      }
      fd = ::fcntl(g_null, F_DUPFD_CLOEXEC, 0);
      if (fd < 0 && errno != EBADF) return -1;
      if (fd < 0) g_null = -1;  // closed behind the seam's back: open it again
    }
    if (fd < 0) return -1;
    forgetStale(fd);
  }
  fds().put(fd, std::move(e));
  return fd;
}

int addSimFd(int fd, std::shared_ptr<SimFd> e) {
  std::lock_guard<std::mutex> g(g_fdLock);
  forgetStale(fd);
  fds().put(fd, std::move(e));
  return fd;
}

// Ownership inside the root: files of the real user appear as the simulated user's.
void mapOwner(struct stat *st) {
  static const uid_t realUid = ::getuid();
  static const gid_t realGid = ::getgid();
  if (st->st_uid == realUid) {
    const auto f = zvos_internal::facts();
    st->st_uid = f->euid;
    if (st->st_gid == realGid) st->st_gid = f->egid;
  }
}

// With `journal = files`, opens of host files are journalled too.
void noteFileOpen(const zvsim::Host &h, const std::string &host, const char *how) {
  if (host.empty() || h.info().journal != "files") return;
  zvsim::Request r("file", "file:open", {{"path", host}});
  r.field("mode", how);
}

// A host file whose description says `open = fail` refuses every open.
bool refused(const zvsim::Host &h, const std::string &host) {
  if (host.empty() || !zvos_internal::fileOverride(h, host).openFails) return false;
  zvsim::Request r("file", "file:open", {{"path", host}});
  r.fail(EACCES);
  return true;
}

// Both for an open of `host`, on one look-up of the model (which loads first).
bool refusedOrNoted(const std::string &host, const char *how) {
  if (host.empty()) return false;
  zvsim::HostLease h;
  if (refused(*h, host)) return true;
  noteFileOpen(*h, host, how);
  return false;
}

// A host file described as a device node reports that type.
void mapType(const std::string &host, struct stat *st) {
  if (host.empty()) return;
  zvos_internal::FileOverride o = zvos_internal::fileOverride(host);
  if (!o.type) return;
  st->st_mode = (st->st_mode & ~S_IFMT) | o.type;
  st->st_rdev = o.rdev;
}

// A file handed to the program is looked for in the simulated root. When a path under the
// folders where such files are kept is not there but is on this machine, one line (once a
// path and process) says where it was looked for; the system's own folders (/etc, /proc,
// /sys, /dev, /var/lib, /vmfs/devices, ...) are the simulated host's and say nothing. errno
// is kept.
void noteMissing(const char *given, const Mapped &m) {
  if (errno != ENOENT || m.real() == given) return;  // not mapped, or given inside the host folder
  const std::string_view host = m.host();
  if (!(has_prefix(host, "/tmp") || has_prefix(host, "/var/tmp") || has_prefix(host, "/opt") ||
        has_prefix(host, "/vmfs/volumes")))
    return;
  const int e = errno;
  const std::string text(host);
  struct stat st;
  if (::lstat(text.c_str(), &st) == 0) {
    static std::mutex *m_ = new std::mutex;
    static auto *told = new std::vector<std::string>;
    std::lock_guard<std::mutex> g(*m_);
    if (std::find(told->begin(), told->end(), text) == told->end()) {
      told->push_back(text);
      fprintf(stderr, "zvsim: %s is %s on the simulated host, which has no such file (this machine's %s is not read)\n",
              text.c_str(), m.real(), text.c_str());
    }
  }
  errno = e;
}

bool insideRoot(std::string_view real) {
  return has_prefix(real, root().c_str());
}

// A glob of a literal name under the root (the product asks for its lease files by name): what
// the C library answers, from one lookup from the root's descriptor, without its matching.
// Taken only for the flags whose answer that is: none, or no sorting.
bool literalGlob(const Mapped &m, const char *pattern, int flags, int (*errfunc)(const char *, int), glob_t *g,
                 int *rc) {
  const std::string_view host = m.host();
  if (host.empty() || m.real() == pattern || errfunc || (flags & ~GLOB_NOSORT) ||
      std::string_view(m.real()).find_first_of("*?[\\") != std::string_view::npos)
    return false;
  struct stat st;
  if (m.resolve([&st](int at, const char *p) { return ::fstatat(at, p, &st, AT_SYMLINK_NOFOLLOW); }) != 0 &&
      errno != EOVERFLOW) {
    g->gl_pathc = 0;
    g->gl_pathv = nullptr;
    g->gl_offs = 0;
    *rc = GLOB_NOMATCH;
    return true;
  }
  char **v = static_cast<char **>(malloc(2 * sizeof(char *)));
  char *name = static_cast<char *>(malloc(host.size() + 1));
  if (!v || !name) {
    free(v);
    free(name);
    return false;
  }
  memcpy(name, host.data(), host.size());
  name[host.size()] = '\0';
  v[0] = name;
  v[1] = nullptr;
  g->gl_pathc = 1;
  g->gl_pathv = v;
  g->gl_offs = 0;
  g->gl_flags = flags | GLOB_NOCHECK;  // as the C library leaves it for a name it found
  *rc = 0;
  return true;
}

}  // namespace

bool zvos_internal::closedStandIn(int fd) {
  std::lock_guard<std::mutex> g(g_fdLock);
  return g_keptCount && keptAt(fd) >= 0 && !fds().find(fd);
}

extern "C" {

int zvos_path(const char *path, char *out, size_t cap) {
  Mapped m(path);
  const size_t n = strlen(m.real());
  if (n + 1 > cap) {
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(out, m.real(), n + 1);
  return 0;
}

const char *zvos_host_dir(void) {
  return paths().host.c_str();
}

int zvos_open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = (mode_t)va_arg(ap, int);
    va_end(ap);
  }
  Mapped real(path);
  const std::string host = real.hostText();
  if (!host.empty()) {
    zvsim::HostLease h;  // the host loads (and its folder passes its checks) first
    if (zvsim::CharDevDriver *drv = zvsim::findCharDevDriver(host)) {
      std::unique_ptr<zvsim::DeviceFile> dev = drv->open(host, flags);
      if (!dev) return -1;
      auto e = std::make_shared<SimFd>();
      e->path = host;
      e->dev = std::move(dev);
      return addStandIn(std::move(e));
    }
    if (refused(*h, host)) return -1;
    noteFileOpen(*h, host, (flags & O_ACCMODE) == O_RDONLY ? "r" : "w");
  }
  const int fd = freshFd(real.resolve([&](int at, const char *p) { return ::openat(at, p, flags, mode); }));
  if (fd < 0 && !(flags & (O_CREAT | O_TMPFILE))) noteMissing(path, real);
  return fd;
}

int zvos_close(int fd) {
  {
    std::lock_guard<std::mutex> g(g_fdLock);
    if (std::shared_ptr<SimFd> *e = fds().find(fd)) {
      const bool standIn = (*e)->standIn;
      fds().erase(fd);
      if (standIn && g_keptCount < kKeptMax) {
        g_kept[g_keptCount++] = fd;
        return 0;
      }
    } else if (g_keptCount && keptAt(fd) >= 0) {
      errno = EBADF;
      return -1;
    }
    if (fd == g_null) g_null = -1;  // not the caller's: forgotten, as closed behind the seam's back
  }
  return ::close(fd);
}

FILE *zvos_fopen(const char *path, const char *mode) {
  Mapped real(path);
  const std::string host = real.hostText();
  if (refusedOrNoted(host, mode ? mode : "")) return nullptr;
  FILE *f = ::fopen(real.real(), mode);
  if (f) freshFd(fileno(f));
  else if (mode && mode[0] == 'r') noteMissing(path, real);
  return f;
}

int zvos_stat(const char *path, struct stat *st) {
  Mapped m(path);
  int rc = m.resolve([&](int at, const char *p) { return ::fstatat(at, p, st, 0); });
  if (rc == 0 && insideRoot(m.real())) {
    mapOwner(st);
    mapType(m.hostText(), st);
  }
  if (rc != 0) noteMissing(path, m);
  return rc;
}

int zvos_lstat(const char *path, struct stat *st) {
  Mapped m(path);
  int rc = m.resolve([&](int at, const char *p) { return ::fstatat(at, p, st, AT_SYMLINK_NOFOLLOW); });
  if (rc == 0 && insideRoot(m.real())) {
    mapOwner(st);
    mapType(m.hostText(), st);
  }
  if (rc != 0) noteMissing(path, m);
  return rc;
}

int zvos_fstat(int fd, struct stat *st) {
  bool closed;
  auto e = simFd(fd, &closed);
  if (closedFd(closed)) return -1;
  int rc = ::fstat(fd, st);
  if (rc != 0) return rc;
  if (e) {
    if (!e->socket) mapType(e->path, st);
    if (e->dev) e->dev->fstat(st);
    mapOwner(st);
    return 0;
  }
  char link[64], real[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, real, sizeof real - 1);
  if (n > 0) {
    real[n] = '\0';
    if (insideRoot(real)) {
      mapOwner(st);
      mapType(hostForm(real), st);
    }
  }
  return 0;
}

int zvos_access(const char *path, int mode) {
  Mapped m(path);
  const int rc = m.resolve([&](int at, const char *p) { return ::faccessat(at, p, mode, 0); });
  if (rc != 0) noteMissing(path, m);
  return rc;
}
int zvos_mkdir(const char *path, mode_t mode) { return ::mkdir(Mapped(path).real(), mode); }
int zvos_unlink(const char *path) { return ::unlink(Mapped(path).real()); }
int zvos_remove(const char *path) { return ::remove(Mapped(path).real()); }
int zvos_rename(const char *from, const char *to) {
  return ::rename(Mapped(from).real(), Mapped(to).real());
}
int zvos_chmod(const char *path, mode_t mode) { return ::chmod(Mapped(path).real(), mode); }
int zvos_chdir(const char *path) { return ::chdir(Mapped(path).real()); }
DIR *zvos_opendir(const char *path) {
  // The flags the C library's own opendir opens with.
  int fd = Mapped(path).resolve(
      [](int at, const char *p) { return ::openat(at, p, O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return nullptr;
  freshFd(fd);
  DIR *d = ::fdopendir(fd);
  if (!d) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return d;
}

// The C library's listing, without the status call its directory stream makes on opening.
int zvos_scandir(const char *path, struct dirent ***list, int (*filter)(const struct dirent *),
                 int (*compar)(const struct dirent **, const struct dirent **)) {
  int fd = Mapped(path).resolve([](int at, const char *p) { return ::openat(at, p, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return -1;
  std::vector<struct dirent *> got;
  auto fail = [&](int e) {
    for (struct dirent *d : got) free(d);
    ::close(fd);
    errno = e;
    return -1;
  };
  alignas(struct dirent64) char buf[32768];
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    if (n == 0) break;
    for (long off = 0; off < n;) {
      const auto *k = reinterpret_cast<const struct dirent64 *>(buf + off);
      off += k->d_reclen;
      auto *d = static_cast<struct dirent *>(malloc(sizeof(struct dirent)));
      if (!d) return fail(ENOMEM);
      d->d_ino = k->d_ino;
      d->d_off = k->d_off;
      d->d_reclen = sizeof(struct dirent);
      d->d_type = k->d_type;
      snprintf(d->d_name, sizeof d->d_name, "%s", k->d_name);
      if (filter && !filter(d)) {
        free(d);
        continue;
      }
      got.push_back(d);
    }
  }
  ::close(fd);
  if (compar && got.size() > 1)
    qsort(got.data(), got.size(), sizeof got[0], reinterpret_cast<int (*)(const void *, const void *)>(compar));
  auto **out = static_cast<struct dirent **>(malloc((got.empty() ? 1 : got.size()) * sizeof(struct dirent *)));
  if (!out) {
    for (struct dirent *d : got) free(d);
    errno = ENOMEM;
    return -1;
  }
  if (!got.empty()) memcpy(out, got.data(), got.size() * sizeof(struct dirent *));
  *list = out;
  return (int)got.size();
}

int zvos_glob(const char *pattern, int flags, int (*errfunc)(const char *, int), glob_t *g) {
  Mapped m(pattern);
  int rc;
  if (literalGlob(m, pattern, flags, errfunc, g, &rc)) return rc;
  rc = ::glob(m.real(), flags, errfunc, g);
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

int zvos_ioctl(int fd, unsigned long request, void *arg) {
  bool closed;
  auto e = requestFd(fd, &closed);
  if (closedFd(closed)) return -1;
  if (e) {
    if (e->socket) return zvsim::socketIoctl(request, arg);
    return e->dev->ioctl(request, arg);
  }
  return ::ioctl(fd, request, arg);
}

int zvos_socket(int domain, int type, int protocol) {
  zvos_internal::facts();
  // Raw packet sockets reach the simulated interfaces only. Others: a real socket when the
  // system gives one (fstat sees a socket), else a stand-in.
  const bool packet = domain == AF_PACKET;
  int fd = packet ? -1 : ::socket(domain, type | SOCK_CLOEXEC, protocol);
  auto e = std::make_shared<SimFd>();
  e->socket = true;
  e->packet = packet;
  e->protocol = (uint16_t)protocol;
  return fd >= 0 ? addSimFd(fd, std::move(e)) : addStandIn(std::move(e));
}

int zvos_bind(int fd, const struct sockaddr *addr, socklen_t len) {
  bool closed;
  auto e = simFd(fd, &closed);
  if (closedFd(closed)) return -1;
  if (!e || !e->packet) return ::bind(fd, addr, len);
  if (!addr || len < sizeof(struct sockaddr_ll) || addr->sa_family != AF_PACKET) {
    errno = EINVAL;
    return -1;
  }
  const auto *ll = reinterpret_cast<const struct sockaddr_ll *>(addr);
  if (zvsim::packetBind(ll->sll_ifindex, ll->sll_protocol) < 0) return -1;
  e->ifindex = ll->sll_ifindex;
  if (ll->sll_protocol) e->protocol = ll->sll_protocol;
  return 0;
}

int zvos_setsockopt(int fd, int level, int name, const void *value, socklen_t len) {
  bool closed;
  auto e = simFd(fd, &closed);
  if (closedFd(closed)) return -1;
  if (e && e->packet) return 0;  // time-outs of a simulated interface: answers come at once
  return ::setsockopt(fd, level, name, value, len);
}

ssize_t zvos_send(int fd, const void *buf, size_t len, int flags) {
  bool closed;
  auto e = simFd(fd, &closed);
  if (closedFd(closed)) return -1;
  if (!e || !e->packet) return ::send(fd, buf, len, flags);
  if (!e->ifindex) {
    errno = EDESTADDRREQ;
    return -1;
  }
  return zvsim::packetSend(e->ifindex, e->protocol, buf, len);
}

ssize_t zvos_recvfrom(int fd, void *buf, size_t len, int flags, struct sockaddr *from, socklen_t *fromLen) {
  bool closed;
  auto e = simFd(fd, &closed);
  if (closedFd(closed)) return -1;
  if (!e || !e->packet) return ::recvfrom(fd, buf, len, flags, from, fromLen);
  if (!e->ifindex) {
    errno = EINVAL;
    return -1;
  }
  if (fromLen) *fromLen = 0;
  return zvsim::packetRecv(e->ifindex, e->protocol, buf, len);
}

int zvos_uname(struct utsname *u) {
  if (!u) {
    errno = EFAULT;
    return -1;
  }
  // One answer per model, formatted once a thread and copied: the product asks often.
  static thread_local uint64_t seen = 0;
  static thread_local struct utsname answer;
  zvsim::HostLease h;
  if (seen != h->serial()) {
    const auto f = zvos_internal::facts();
    memset(&answer, 0, sizeof answer);
    snprintf(answer.sysname, sizeof answer.sysname, "%s", f->sysname.c_str());
    snprintf(answer.nodename, sizeof answer.nodename, "%s", f->nodename.c_str());
    snprintf(answer.release, sizeof answer.release, "%s", f->release.c_str());
    snprintf(answer.version, sizeof answer.version, "%s", f->version.c_str());
    snprintf(answer.machine, sizeof answer.machine, "%s", f->machine.c_str());
    seen = h->serial();
  }
  *u = answer;
  return 0;
}

int zvos_gethostname(char *name, size_t len) {
  const auto f = zvos_internal::facts();
  const std::string &n = f->nodename;
  if (!name || len == 0) {
    errno = EINVAL;
    return -1;
  }
  if (n.size() + 1 > len) {
    memcpy(name, n.c_str(), len);
    errno = ENAMETOOLONG;
    return -1;
  }
  memcpy(name, n.c_str(), n.size() + 1);
  return 0;
}

uid_t zvos_geteuid(void) { return zvos_internal::facts()->euid; }

int zvos_getgrnam_r(const char *name, struct group *grp, char *buf, size_t buflen,
                    struct group **result) {
  const auto f = zvos_internal::facts();
  if (!name || !grp || !buf || !result) return EINVAL;
  *result = nullptr;
  // The simulated host knows one group: the root group under its configured name.
  if (f->rootGroup != name) return 0;
  size_t need = f->rootGroup.size() + 1 + 2 + sizeof(char *);
  if (buflen < need) return ERANGE;
  // Layout in buf: member list (one null pointer), name, empty password.
  char **mem = reinterpret_cast<char **>(buf);
  size_t align = (reinterpret_cast<uintptr_t>(buf) % alignof(char *));
  if (align) {
    size_t pad = alignof(char *) - align;
    if (buflen < need + pad) return ERANGE;
    mem = reinterpret_cast<char **>(buf + pad);
  }
  mem[0] = nullptr;
  char *text = reinterpret_cast<char *>(mem + 1);
  memcpy(text, f->rootGroup.c_str(), f->rootGroup.size() + 1);
  char *pw = text + f->rootGroup.size() + 1;
  pw[0] = '\0';
  grp->gr_name = text;
  grp->gr_passwd = pw;
  grp->gr_gid = f->egid;
  grp->gr_mem = mem;
  *result = grp;
  return 0;
}

}  // extern "C"
