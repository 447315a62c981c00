// The per-process runtime of a host folder: lock file and page, the host's flock with the
// state protocol, and the store cache (see core/runtime.h).
#include "core/runtime.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "zvsim/host.h"

namespace zvsim {

extern const int kHostFormat;
void journalFlushHeld(HostRuntime &rt);  // journal.cpp

std::atomic<pid_t> g_selfPid{0};

namespace {

bool pidSuffix(const std::string &n, size_t at) {
  if (at >= n.size()) return false;
  for (size_t i = at; i < n.size(); ++i)
    if (n[i] < '0' || n[i] > '9') return false;
  return true;
}

// No file with data anywhere below: a host whose first load was killed before its lock was
// made (folders only). Bounded: a deep or wide tree is taken as holding something.
bool holdsNothing(const std::string &path, int depth, int *budget) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) return st.st_size == 0;
  if (!S_ISDIR(st.st_mode) || depth > 8) return false;
  DIR *d = ::opendir(path.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (--*budget < 0 || !holdsNothing(path + "/" + n, depth + 1, budget)) {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

// The lock of a host: a page this library wrote.
bool hostLock(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  char magic[8] = {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4096 && pread(fd, magic, 8, 0) == 8 &&
            memcmp(magic, "ZVSIMLK1", 8) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool hostFolderName(const std::string &n) {
  for (const char *name : {"host.conf", "lock", "root", "state", "ipc", "users", "syslog", "journal", "journal.1", "journal.spare"})
    if (n == name) return true;
  // A process's pending journal; the built-in folder made or moved aside by a first user.
  for (const char *prefix : {"journal.pending.", "host.new.", "host.old."})
    if (n.compare(0, strlen(prefix), prefix) == 0 && pidSuffix(n, strlen(prefix))) return true;
  // A writer's temporary of one of them: "<name>.tmp.<pid>".
  size_t t = n.rfind(".tmp.");
  return t != std::string::npos && t > 0 && pidSuffix(n, t + 5) && hostFolderName(n.substr(0, t));
}

// A host folder holds its description or the lock page a load made (the user's files beside
// them stay the user's), or nothing but the names a host makes without data (a first load
// that was killed): a folder of the user's that happens to hold a `state` folder or a `lock`
// file is none.
bool mayHoldHost(const std::string &dir) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return errno == ENOENT;
  bool conf = false, lock = false, onlyOurs = true;
  while (dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (n == "host.conf") conf = true;
    if (n == "lock") lock = true;
    if (!hostFolderName(n)) onlyOurs = false;
  }
  ::closedir(d);
  if (conf || (lock && hostLock(dir + "/lock"))) return true;
  if (!onlyOurs) return false;
  int budget = 4096;
  return holdsNothing(dir, 0, &budget);
}

namespace {

struct ForkHook {
  ForkHook() {
    pthread_atfork(nullptr, nullptr, [] { g_selfPid.store(0); });
  }
} g_forkHook;

uint32_t newSalt() {
  std::random_device rd;
  uint32_t s = 0;
  while ((s & 0x7FFF0000u) == 0) s = rd() & 0x7FFFFFFFu;
  return s;
}

// Opens and maps <dir>/lock, sizing and initialising the page when this process is first.
// A lock is made only in a folder that may become a host: none is written into a folder of
// other files.
bool openLockFile(const std::string &dir, int *fdOut, LockPage **pageOut) {
  int fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && mayHoldHost(dir))
    fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  // A `lock` that is not a host's (a user's file of that name) is never written into.
  if (!S_ISREG(st.st_mode) || (st.st_size != 0 && st.st_size < 4096)) {
    ::close(fd);
    return false;
  }
  if (st.st_size == 0 && !mayHoldHost(dir)) {
    ::close(fd);
    return false;
  }
  if (st.st_size < 4096) {
    // First user: size the page and write the salt under the lock, so two first users agree.
    flock(fd, LOCK_EX);
    if (fstat(fd, &st) == 0 && st.st_size < 4096) {
      LockPage p{};
      memcpy(p.magic, "ZVSIMLK1", 8);
      p.generation = 1;
      p.salt = newSalt();
      p.saltDev = (uint64_t)st.st_dev;
      p.saltIno = (uint64_t)st.st_ino;
      p.format = (uint32_t)kHostFormat;
      std::string page(4096, '\0');
      memcpy(&page[0], &p, sizeof p);
      if (pwrite(fd, page.data(), page.size(), 0) != (ssize_t)page.size()) {
        flock(fd, LOCK_UN);
        ::close(fd);
        return false;
      }
    }
    flock(fd, LOCK_UN);
  }
  void *m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  LockPage *page = static_cast<LockPage *>(m);
  if (memcmp(page->magic, "ZVSIMLK1", 8) != 0) {
    munmap(m, 4096);
    ::close(fd);
    return false;
  }
  // A folder copied whole (cp -a) has the page and so the salt of the one it was copied from,
  // and its diagnostic locks would be that host's: it draws a salt of its own at its first
  // load. A page of an older version takes its file as it is and keeps its salt.
  auto mine = [&] { return page->saltDev == (uint64_t)st.st_dev && page->saltIno == (uint64_t)st.st_ino; };
  if (!mine()) {
    flock(fd, LOCK_EX);
    if (!mine()) {
      if (page->saltDev || page->saltIno) page->salt = newSalt();
      page->saltDev = (uint64_t)st.st_dev;
      page->saltIno = (uint64_t)st.st_ino;
    }
    flock(fd, LOCK_UN);
  }
  *fdOut = fd;
  *pageOut = page;
  return true;
}

struct Registry {
  std::mutex mu;
  std::unordered_map<std::string, HostRuntime *> byDir;  // never freed: pointers stay valid
  std::vector<HostRuntime *> replaced;                    // of folders made again since
};
Registry &registry() {
  static Registry *r = new Registry;
  return *r;
}

bool retired(const HostRuntime *rt) { return __atomic_load_n(&rt->page->retired, __ATOMIC_ACQUIRE) != 0; }

// The runtime a thread used last (one thread-local lookup per call).
__attribute__((noinline)) HostRuntime *&lastRuntime() {
  static thread_local HostRuntime *last __attribute__((tls_model("initial-exec"))) = nullptr;
  return last;
}

// In a forked child the descriptor is the parent's: its flock would be shared with the
// parent. The child opens its own.
void ensureOwnDescriptor(HostRuntime &rt) {
  pid_t me = selfPid();
  if (rt.owner == me) return;
  if (rt.owner != 0) {
    int fd = ::open((rt.dir + "/lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      ::close(rt.fd);
      rt.fd = fd;
    }
    rt.depth = 0;
    rt.exclusive = false;
    rt.writeBase = 0;
  }
  rt.owner = me;
}

}  // namespace

pid_t selfPidSlow() {
  pid_t p = getpid();
  g_selfPid.store(p, std::memory_order_relaxed);
  return p;
}

bool processGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

HostRuntime *hostRuntime(const std::string &dir) {
  HostRuntime *&t_last = lastRuntime();
  HostRuntime *last = t_last;
  if (last && last->dir == dir && !retired(last)) return last;
  Registry &r = registry();
  std::lock_guard<std::mutex> g(r.mu);
  auto it = r.byDir.find(dir);
  if (it != r.byDir.end() && !retired(it->second)) return t_last = it->second;
  int fd;
  LockPage *page;
  if (!openLockFile(dir, &fd, &page)) {
    // A folder being removed keeps its (retired) runtime until the new one can be opened.
    return it != r.byDir.end() ? it->second : nullptr;
  }
  if (it != r.byDir.end() && page == it->second->page) return it->second;
  auto *rt = new HostRuntime;
  rt->dir = dir;
  rt->fd = fd;
  rt->page = page;
  rt->owner = selfPid();
  // The old runtime (and its mapping) stays: another thread may still be using it.
  if (it != r.byDir.end()) r.replaced.push_back(it->second);
  r.byDir[dir] = rt;
  return t_last = rt;
}

void forEachRuntime(void (*fn)(HostRuntime &)) {
  std::vector<HostRuntime *> all;
  {
    Registry &r = registry();
    std::lock_guard<std::mutex> g(r.mu);
    for (auto &kv : r.byDir) all.push_back(kv.second);
  }
  for (HostRuntime *rt : all) fn(*rt);
}

void retireHost(const std::string &dir) {
  Registry &r = registry();
  HostRuntime *rt = nullptr;
  {
    std::lock_guard<std::mutex> g(r.mu);
    auto it = r.byDir.find(dir);
    if (it != r.byDir.end()) rt = it->second;
  }
  if (rt) {
    journalDiscard(*rt);
    __atomic_store_n(&rt->page->retired, 1u, __ATOMIC_RELEASE);
    return;
  }
  // Not mapped here: mark the file itself for the processes that have it mapped.
  int fd = ::open((dir + "/lock").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size >= 4096) {
    void *m = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      __atomic_store_n(&static_cast<LockPage *>(m)->retired, 1u, __ATOMIC_RELEASE);
      munmap(m, 4096);
    }
  }
  ::close(fd);
}

void JournalGuard::wait(std::atomic<bool> &busy) {
  for (unsigned i = 0; busy.exchange(true, std::memory_order_acquire); ++i) {
    // Held for a copy of a few bytes, or for a batch's write: spin briefly, then yield.
    while (busy.load(std::memory_order_relaxed)) {
      if (++i > 64) sched_yield();
#if defined(__x86_64__)
      else __builtin_ia32_pause();
#endif
    }
  }
}

void lockRuntime(HostRuntime &rt, bool exclusive) {
  rt.mu.lock();
  ensureOwnDescriptor(rt);
  if (rt.depth == 0) {
    while (flock(rt.fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
    rt.exclusive = exclusive;
    rt.holder.store(std::this_thread::get_id());
  } else if (exclusive && !rt.exclusive) {
    // Shared inside this process already: convert (no other holder in this process).
    while (flock(rt.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    rt.exclusive = true;
  }
  ++rt.depth;
}

void unlockRuntime(HostRuntime &rt) {
  if (--rt.depth == 0) {
    rt.holder.store(std::thread::id());
    flock(rt.fd, LOCK_UN);
    rt.exclusive = false;
  }
  rt.mu.unlock();
}

// ---------------------------------------------------------------- the old entry points

LockPage *lockPage(const std::string &dir) {
  HostRuntime *rt = hostRuntime(dir);
  return rt ? rt->page : nullptr;
}

uint64_t readGeneration(const std::string &dir) {
  LockPage *p = lockPage(dir);
  if (!p) return 0;
  return __atomic_load_n(&p->generation, __ATOMIC_ACQUIRE);
}

void bumpGeneration(const std::string &dir) {
  LockPage *p = lockPage(dir);
  if (p) __atomic_add_fetch(&p->generation, 1, __ATOMIC_ACQ_REL);
}

// An exclusive hold is a write: the journal lines buffered so far go first, and the state
// word is odd until the hold ends, so that readers of memory copies know to look again.
StateLock::StateLock(const std::string &hostDir, Mode m) {
  HostRuntime *rt = hostRuntime(hostDir);
  if (!rt) return;
  rt_ = rt;
  lockRuntime(*rt, m == Exclusive);
  if (m == Exclusive && !rt->writeBase) {
    journalFlushHeld(*rt);
    uint64_t s = stateWord(*rt);
    // An odd word left by a writer that was killed is taken over as it is.
    if (!(s & 1)) __atomic_store_n(&rt->page->state, s + 1, __ATOMIC_RELEASE);
    rt->writeBase = s | 1;
    began_ = true;
  }
}

StateLock::~StateLock() {
  if (!rt_) return;
  HostRuntime *rt = static_cast<HostRuntime *>(rt_);
  if (began_) {
    __atomic_store_n(&rt->page->state, rt->writeBase + 1, __ATOMIC_RELEASE);
    rt->writeBase = 0;
  }
  unlockRuntime(*rt);
}

// ---------------------------------------------------------------- store cache

std::shared_ptr<const Store> cachedStore(const std::string &dir, const std::string &path) {
  HostRuntime *rt = dir.empty() ? nullptr : hostRuntime(dir);
  // A writer reads what it is about to change from the file itself.
  if (!rt || rt->holder.load() == std::this_thread::get_id()) return std::make_shared<Store>(readStore(path));
  std::lock_guard<std::mutex> g(rt->cacheMu);
  uint64_t s = stateWord(*rt);
  if (s != rt->seen) {
    rt->stores.clear();
    rt->seen = s;
  }
  auto it = rt->stores.find(path);
  if (it != rt->stores.end()) return it->second;
  auto st = std::make_shared<const Store>(readStore(path));
  rt->stores.emplace(path, st);
  return st;
}

}  // namespace zvsim
