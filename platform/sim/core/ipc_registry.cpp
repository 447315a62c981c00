// The host's registry of semaphore sets (<host>/ipc): every set made through the seam, so
// that clean-up removes them and nothing else.
//
// A line is "key=0xK pid=P cuid=U ctime=T id=N": the salted key (0 for a private set), the
// process that asked for it, and the creator and change time the system gave it. A set is
// removed only while IPC_STAT still shows that key and creator and a change time not older
// than the recorded one (an id the system gave again later is another program's set). A
// removed set's line is blanked in place ('#', same length: no rewrite of the file); blanked
// and stale lines are dropped when the file is compacted.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zvsim/driver_request.h"

#include "core/internal.h"
#include "core/runtime.h"

namespace zvsim {

namespace {

constexpr off_t kCompactAt = 16 * 1024;

struct Entry {
  unsigned long key = 0;
  long pid = 0;
  unsigned long cuid = 0;
  long ctime = 0;
  long id = -1;
  size_t at = 0, len = 0;  // place of the line in the file
};

// The number of field `name` ("name=" at the start or after a space).
bool field(std::string_view line, std::string_view name, long *out) {
  size_t p = 0;
  for (;; ++p) {
    p = line.find(name, p);
    if (p == std::string_view::npos) return false;
    const size_t eq = p + name.size();
    if ((p == 0 || line[p - 1] == ' ') && eq < line.size() && line[eq] == '=') {
      p = eq + 1;
      break;
    }
  }
  char num[32];
  const size_t n = std::min(line.size() - p, sizeof num - 1);
  memcpy(num, line.data() + p, n);
  num[n] = '\0';
  char *end;
  errno = 0;
  long v = strtol(num, &end, 0);
  if (end == num || errno) return false;
  *out = v;
  return true;
}

std::vector<Entry> parse(std::string_view text) {
  std::vector<Entry> v;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    Entry e;
    e.at = pos;
    e.len = line.size();
    long key = 0, cuid = -1;
    if (!line.empty() && line[0] != '#' && field(line, "id", &e.id) && field(line, "key", &key)) {
      e.key = (unsigned long)key;
      field(line, "pid", &e.pid);
      if (field(line, "cuid", &cuid)) e.cuid = (unsigned long)cuid;
      else e.cuid = (unsigned long)-1;
      field(line, "ctime", &e.ctime);
      v.push_back(e);
    }
    pos = end + 1;
  }
  return v;
}

// The whole file in a buffer of the thread's (valid until its next read), in one pread while
// it fits. Under the registry's flock nobody else writes, so a short read is the end.
bool readAll(int fd, std::string_view *out) {
  static thread_local std::unique_ptr<char[]> buf;
  static thread_local size_t cap = 0;
  if (!buf) buf.reset(new char[cap = 32 * 1024]);
  size_t have = 0;
  for (;;) {
    ssize_t n = pread(fd, buf.get() + have, cap - have, (off_t)have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    have += (size_t)n;
    if (have < cap) break;
    std::unique_ptr<char[]> more(new char[cap * 2]);
    memcpy(more.get(), buf.get(), have);
    buf = std::move(more);
    cap *= 2;
  }
  *out = std::string_view(buf.get(), have);
  return true;
}

// Calls `hit(e)` for each line of `text` that names set `id`. A blanked line has no '=':
// runs of them are passed over by the search for one.
template <typename Hit>
void linesNaming(std::string_view text, int id, Hit hit) {
  char want[16] = "id=";
  const size_t wantLen = (size_t)(putDecimal(want + 3, (uint64_t)(unsigned)id) - want);
  const char *const base = text.data(), *const end = base + text.size();
  for (const char *p = base; p < end;) {
    const char *eq = static_cast<const char *>(memchr(p, '=', (size_t)(end - p)));
    if (!eq) return;
    const char *begin = eq;
    while (begin > p && begin[-1] != '\n') --begin;
    const char *nl = static_cast<const char *>(memchr(eq, '\n', (size_t)(end - eq)));
    const char *stop = nl ? nl : end;
    const std::string_view line(begin, (size_t)(stop - begin));
    long named = -1, key;
    // A line as parse() takes it: an id and a key.
    if (line[0] != '#' && memmem(line.data(), line.size(), want, wantLen) && field(line, "id", &named) && named == id &&
        field(line, "key", &key)) {
      Entry e;
      e.id = id;
      e.at = (size_t)(begin - base);
      e.len = line.size();
      hit(e);
    }
    p = stop + 1;
  }
}

// Whether the set `e` names is still the one recorded.
bool stillOurs(const Entry &e) {
  struct semid_ds ds;
  if (semctl((int)e.id, 0, IPC_STAT, &ds) != 0) return false;
  if ((unsigned long)(unsigned)ds.sem_perm.__key != e.key) return false;
  if (e.cuid != (unsigned long)-1 && ds.sem_perm.cuid != (uid_t)e.cuid) return false;
  return e.ctime == 0 || (long)ds.sem_ctime >= e.ctime;
}

// The registry file of a host, open for the life of the process (as the lock file is): it is
// opened again in a forked child (whose descriptor would share the parent's flock), when the
// folder was made again (a new runtime), and when the file held was removed.
struct Kept {
  const HostRuntime *rt = nullptr;
  pid_t owner = 0;
  int fd = -1;
};

std::mutex &keptLock() {
  static std::mutex *m = new std::mutex;  // used up to the very end
  return *m;
}

std::vector<Kept> &keptFiles() {
  static std::vector<Kept> *v = new std::vector<Kept>;
  return *v;
}

int openRegistry(const std::string &dir, bool create) {
  int fd = ::open((dir + "/ipc").c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0600);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  return fd;
}

// Holds the registry of `dir` under its flock (and this process's lock: threads share the
// descriptor, and a flock does not tell them apart).
class RegistryFile {
 public:
  explicit RegistryFile(const std::string &dir, bool create = false) : hold_(keptLock()) {
    const HostRuntime *rt = hostRuntime(dir);
    if (!rt) {
      // No runtime to key it on: a descriptor for this use only.
      own_ = fd_ = openRegistry(dir, create);
      if (fd_ >= 0) lock();
      return;
    }
    const pid_t me = selfPid();
    std::vector<Kept> &kept = keptFiles();
    for (Kept &k : kept)
      if (k.rt == rt && k.owner == me) kept_ = &k;
    if (!kept_ || kept_->fd < 0) {
      int fd = openRegistry(dir, create);
      if (fd < 0) return;
      if (!kept_) {
        dropStale(me);
        kept.push_back(Kept{rt, me, -1});
        kept_ = &kept.back();
      }
      kept_->fd = fd;
    }
    fd_ = kept_->fd;
    lock();
  }
  ~RegistryFile() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    if (own_ >= 0) ::close(own_);
  }
  RegistryFile(const RegistryFile &) = delete;
  RegistryFile &operator=(const RegistryFile &) = delete;
  int fd() const { return fd_; }
  // The file held has no name any more: drop it (the next use opens the file of the folder).
  void forget() {
    flock(fd_, LOCK_UN);
    ::close(fd_);
    if (kept_) kept_->fd = -1;
    fd_ = own_ = -1;
  }

 private:
  void lock() {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  // Descriptors of folders made again since are closed; those of a parent process are left
  // alone (the number may name another file of this process by now: they close on exec).
  static void dropStale(pid_t me) {
    std::vector<Kept> &kept = keptFiles();
    size_t out = 0;
    for (Kept &k : kept) {
      if (k.owner != me) continue;
      if (!__atomic_load_n(&k.rt->page->retired, __ATOMIC_ACQUIRE)) {
        kept[out++] = k;
        continue;
      }
      if (k.fd >= 0) ::close(k.fd);
    }
    kept.resize(out);
  }

  std::lock_guard<std::mutex> hold_;
  Kept *kept_ = nullptr;
  int fd_ = -1;
  int own_ = -1;  // a descriptor of this use only, closed at the end
};

void blank(int fd, const Entry &e) {
  char hashes[256];
  for (size_t off = 0; off < e.len;) {
    const size_t n = std::min(e.len - off, sizeof hashes);
    memset(hashes, '#', n);
    if (pwrite(fd, hashes, n, (off_t)(e.at + off)) != (ssize_t)n) return;
    off += n;
  }
}

// Removes what `remove` picks among sets still ours, then writes back the lines still true.
template <typename Pick>
void sweep(int fd, Pick remove) {
  std::string_view text;
  if (!readAll(fd, &text)) return;
  std::vector<Entry> all = parse(text);
  // A set recorded by several processes (each asked with IPC_CREAT) is theirs together.
  std::map<long, std::vector<const Entry *>> byId;
  for (const Entry &e : all) byId[e.id].push_back(&e);
  std::string kept;
  for (const auto &kv : byId) {
    const Entry &first = *kv.second.front();
    if (!stillOurs(first)) continue;
    if (remove(kv.second)) {
      semctl((int)kv.first, 0, IPC_RMID);
      continue;
    }
    for (const Entry *e : kv.second) kept.append(text.substr(e->at, e->len)).push_back('\n');
  }
  if (kept.size() == text.size()) return;
  if (ftruncate(fd, 0) == 0) {
    size_t off = 0;
    while (off < kept.size()) {
      ssize_t n = pwrite(fd, kept.data() + off, kept.size() - off, (off_t)off);
      if (n <= 0) break;
      off += (size_t)n;
    }
  }
}

bool allGone(const std::vector<const Entry *> &v) {
  for (const Entry *e : v)
    if (!processGone((pid_t)e->pid)) return false;
  return true;
}

}  // namespace

namespace {

// The registry line of set `id` under `key` asked for by this process.
std::string lineFor(unsigned long key, int id) {
  struct semid_ds ds;
  unsigned long cuid = (unsigned long)-1;
  long ctime = 0;
  if (semctl(id, 0, IPC_STAT, &ds) == 0) {
    cuid = ds.sem_perm.cuid;
    ctime = (long)ds.sem_ctime;
  }
  // "key=0x%lx pid=%ld cuid=%lu ctime=%ld id=%d\n", without a format.
  char line[160];
  auto text = [](char *w, std::string_view t) { return static_cast<char *>(memcpy(w, t.data(), t.size())) + t.size(); };
  auto signedNum = [](char *w, long v) {
    if (v < 0) *w++ = '-';
    return putDecimal(w, v < 0 ? 0 - (uint64_t)v : (uint64_t)v);
  };
  char *w = putHex(text(line, "key="), key);
  w = signedNum(text(w, " pid="), (long)selfPid());
  w = putDecimal(text(w, " cuid="), cuid);
  w = signedNum(text(w, " ctime="), ctime);
  w = signedNum(text(w, " id="), id);
  *w++ = '\n';
  return std::string(line, (size_t)(w - line));
}

// Appends `line` to the registry held; false when its file has no name any more (the caller
// asks again, of the file of the folder).
bool append(RegistryFile &f, const std::string &line) {
  struct stat st;
  if (fstat(f.fd(), &st) != 0) return true;
  if (st.st_nlink == 0) {
    f.forget();
    return false;
  }
  if (pwrite(f.fd(), line.data(), line.size(), st.st_size) != (ssize_t)line.size()) return true;
  if (st.st_size + (off_t)line.size() > kCompactAt)
    sweep(f.fd(), [](const std::vector<const Entry *> &) { return false; });
  return true;
}

}  // namespace

void ipcRecord(const std::string &dir, unsigned long key, int id) {
  const std::string line = lineFor(key, id);
  for (int attempt = 0; attempt < 2; ++attempt) {
    RegistryFile f(dir, true);
    if (f.fd() < 0 || append(f, line)) return;
  }
}

void ipcNoteUser(const std::string &dir, int id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    RegistryFile f(dir);
    if (f.fd() < 0) return;
    std::string_view text;
    if (!readAll(f.fd(), &text)) return;
    long key = -1;
    bool mine = false;
    const long me = (long)selfPid();
    linesNaming(text, id, [&](const Entry &e) {
      const std::string_view l = text.substr(e.at, e.len);
      long pid = 0;
      if (key < 0) field(l, "key", &key);
      if (field(l, "pid", &pid) && pid == me) mine = true;
    });
    // A set the seam did not make is not this registry's; one entered for us already stays so.
    if (key < 0 || mine) return;
    if (append(f, lineFor((unsigned long)key, id))) return;
  }
}

void ipcForget(const std::string &dir, int id) {
  RegistryFile f(dir);
  if (f.fd() < 0) return;
  std::string_view text;
  if (!readAll(f.fd(), &text)) return;
  linesNaming(text, id, [&](const Entry &e) { blank(f.fd(), e); });
}

bool ipcRecorded(const std::string &dir, int id) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    RegistryFile f(dir);
    struct stat st;
    if (f.fd() < 0 || fstat(f.fd(), &st) != 0) return false;
    if (st.st_nlink == 0) {
      f.forget();
      continue;
    }
    std::string_view text;
    if (!readAll(f.fd(), &text)) return false;
    bool found = false;
    linesNaming(text, id, [&](const Entry &) { found = true; });
    return found;
  }
  return false;
}

void ipcSweepGone(const std::string &dir) {
  RegistryFile f(dir);
  if (f.fd() < 0) return;
  // Cheap when every set was removed by its process: blanked lines need no system call.
  std::string_view text;
  if (!readAll(f.fd(), &text) || parse(text).empty()) return;
  sweep(f.fd(), allGone);
}

void ipcRemoveAll(const std::string &dir) {
  RegistryFile f(dir);
  if (f.fd() < 0) return;
  sweep(f.fd(), [](const std::vector<const Entry *> &) { return true; });
}

}  // namespace zvsim
