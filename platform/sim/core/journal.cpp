// The request journal: appended with single O_APPEND writes, read back by tests and tools.
#include "zvsim/journal.h"

#include <dirent.h>
#include <stdio.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "core/internal.h"
#include "core/runtime.h"

namespace zvsim {

namespace {

std::string escape(const std::string &v) {
  std::string o;
  for (char c : v) {
    if (c == '\t') o += "\\t";
    else if (c == '\n') o += "\\n";
    else if (c == '\\') o += "\\\\";
    else o += c;
  }
  return o;
}

std::string unescape(const std::string &v) {
  std::string o;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      char e = v[++i];
      o += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    } else {
      o += v[i];
    }
  }
  return o;
}

std::atomic<uint64_t> g_seq{0};

// "op=cb23:*" style prefix patterns and plain equality.
bool valueMatches(const std::string &have, const std::string &want) {
  if (!want.empty() && want.back() == '*') return have.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
  return have == want;
}

}  // namespace

std::string JournalEntry::get(const std::string &key, const std::string &def) const {
  for (const auto &kv : request)
    if (kv.first == key) return kv.second;
  for (const auto &kv : answer)
    if (kv.first == key) return kv.second;
  return def;
}

bool JournalEntry::has(const std::string &key) const {
  for (const auto &kv : request)
    if (kv.first == key) return true;
  for (const auto &kv : answer)
    if (kv.first == key) return true;
  return false;
}

bool JournalEntry::matches(const std::string &filter) const {
  bool neg = !filter.empty() && filter[0] == '!';
  std::string f = neg ? filter.substr(1) : filter;
  size_t eq = f.find('=');
  bool hit = false;
  if (eq == std::string::npos) {
    hit = has(f);
  } else {
    std::string k = f.substr(0, eq), v = f.substr(eq + 1);
    for (const auto *side : {&request, &answer})
      for (const auto &kv : *side)
        if (kv.first == k && valueMatches(kv.second, v)) hit = true;
  }
  return neg ? !hit : hit;
}

std::string JournalEntry::line() const {
  std::string o;
  for (const auto &kv : request) o += (o.empty() ? "" : "\t") + kv.first + "=" + escape(kv.second);
  o += (o.empty() ? "" : "\t") + std::string("->");
  for (const auto &kv : answer) o += "\t" + kv.first + "=" + escape(kv.second);
  return o;
}

// ---------------------------------------------------------------- writing
//
// The lines of driver and seam requests are kept in a pending journal of the process, a
// file `journal.pending.<pid>` in the host folder mapped into memory: adding a line is a copy
// into the mapping, no system call. The pending lines are appended to `journal` in one write
// when the batch is full, before any write of state (StateLock exclusive), when a `kill`
// fault fires, when this process reads the journal, and at exit. A process that ends without
// writing them (a signal, _exit) leaves the file behind; the next process that loads the host
// or reads its journal appends those lines and removes the file. Every append to `journal`
// happens under the exclusive flock, and so does the rotation: at kRotateAt bytes `journal`
// becomes `journal.1` (the previous one goes) and the lock page's journal base moves on, so
// that marks stay positions in one growing sequence. `journal.1` is then compressed.

namespace {

constexpr uint64_t kRotateAt = 8ull << 20;
constexpr size_t kPendingHead = 64;
constexpr size_t kPendingCap = 1u << 20;
constexpr char kPendingMagic[8] = {'Z', 'V', 'J', 'P', 'E', 'N', 'D', '1'};
const char kPendingPrefix[] = "journal.pending.";

struct PendingHead {
  char magic[8];
  uint64_t used;  // bytes of lines after the head
  int64_t pid;
};

uint64_t pendingUsed(const HostRuntime &rt) {
  return __atomic_load_n(&reinterpret_cast<const PendingHead *>(rt.pending)->used, __ATOMIC_ACQUIRE);
}

bool writeAll(int fd, const char *p, size_t n) {
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= (size_t)w;
  }
  return true;
}

// Appends to `journal`, rotating first when it would pass kRotateAt. Exclusive flock held.
void appendHeld(HostRuntime &rt, const char *data, size_t n) {
  if (!n) return;
  std::string path = rt.dir + "/journal";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0 && (uint64_t)st.st_size + n > kRotateAt) {
    if (::rename(path.c_str(), (rt.dir + "/journal.1").c_str()) == 0) {
      __atomic_add_fetch(&rt.page->journalBase, (uint64_t)st.st_size, __ATOMIC_ACQ_REL);
      rt.compressDue = true;
      ::close(fd);
      fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0) return;
    }
  }
  writeAll(fd, data, n);
  ::close(fd);
}

void dropPending(HostRuntime &rt) {
  if (rt.pending) munmap(rt.pending, kPendingHead + kPendingCap);
  if (rt.pendingFd >= 0) ::close(rt.pendingFd);
  rt.pending = nullptr;
  rt.pendingFd = -1;
  rt.pendingPid = 0;
}

std::string pendingPath(const HostRuntime &rt, pid_t pid) {
  return rt.dir + "/" + kPendingPrefix + std::to_string(pid);
}

// Writes the pending lines; rt.mu held (the flock is taken here unless held already).
void flushPending(HostRuntime &rt) {
  if (!rt.pending || rt.pendingPid != selfPid() || pendingUsed(rt) == 0) return;
  lockRuntime(rt, true);
  appendHeld(rt, rt.pending + kPendingHead, (size_t)pendingUsed(rt));
  __atomic_store_n(&reinterpret_cast<PendingHead *>(rt.pending)->used, 0, __ATOMIC_RELEASE);
  unlockRuntime(rt);
}

// The previous journal is kept compressed (journal text shrinks about tenfold), by the
// process that rotated, at its end and outside the lock; the rename into place is under the
// lock and only while `journal.1` is still the file it compressed.
void compressPrevious(HostRuntime &rt) {
  rt.compressDue = false;
  std::string prev = rt.dir + "/journal.1";
  int fd = ::open(prev.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  unsigned char magic[2] = {0, 0};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, magic, 2, 0) != 2 || (magic[0] == 0x1f && magic[1] == 0x8b)) {
    ::close(fd);
    return;
  }
  std::string tmp = prev + ".tmp." + std::to_string(selfPid());
  int tfd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  gzFile out = tfd >= 0 ? gzdopen(tfd, "wb1") : nullptr;
  if (tfd >= 0 && !out) ::close(tfd);
  bool ok = out != nullptr;
  char buf[65536];
  off_t off = 0;
  ssize_t n;
  while (ok && (n = pread(fd, buf, sizeof buf, off)) > 0) {
    ok = gzwrite(out, buf, (unsigned)n) == (int)n;
    off += n;
  }
  ::close(fd);
  if (out && gzclose(out) != Z_OK) ok = false;
  lockRuntime(rt, true);
  struct stat now;
  if (ok && ::stat(prev.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
    ok = ::rename(tmp.c_str(), prev.c_str()) == 0;
  else
    ok = false;
  if (!ok) ::unlink(tmp.c_str());
  unlockRuntime(rt);
}

void flushAndRemove(HostRuntime &rt) {
  std::lock_guard<std::recursive_mutex> g(rt.mu);
  if (rt.pending && rt.pendingPid == selfPid()) {
    flushPending(rt);
    ::unlink(pendingPath(rt, rt.pendingPid).c_str());
    dropPending(rt);
  }
  if (rt.compressDue) compressPrevious(rt);
}

void flushAllAtExit() { forEachRuntime(flushAndRemove); }

// The process's pending journal of `rt`, made on first use; rt.mu held. Null when it cannot
// be made (the caller writes at once).
char *ownPending(HostRuntime &rt) {
  pid_t me = selfPid();
  if (rt.pending && rt.pendingPid == me) return rt.pending;
  if (rt.pending) {
    // Inherited from the parent across fork: the parent writes those lines, not us.
    munmap(rt.pending, kPendingHead + kPendingCap);
    rt.pending = nullptr;
    rt.pendingFd = -1;  // the parent's descriptor: closed with our own files at exit
  }
  std::string path = pendingPath(rt, me);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, (off_t)(kPendingHead + kPendingCap)) != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  void *m = mmap(nullptr, kPendingHead + kPendingCap, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  PendingHead *h = static_cast<PendingHead *>(m);
  memcpy(h->magic, kPendingMagic, 8);
  h->pid = me;
  h->used = 0;
  rt.pending = static_cast<char *>(m);
  rt.pendingFd = fd;
  rt.pendingPid = me;
  static std::once_flag once;
  std::call_once(once, [] { atexit(flushAllAtExit); });
  return rt.pending;
}

void putEscaped(std::string *o, const std::string &v) {
  size_t from = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c != '\t' && c != '\n' && c != '\\') continue;
    o->append(v, from, i - from);
    o->append(c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\\\");
    from = i + 1;
  }
  o->append(v, from, std::string::npos);
}

void putField(std::string *o, const std::string &k, const std::string &v) {
  o->push_back('\t');
  o->append(k);
  o->push_back('=');
  putEscaped(o, v);
}

void putNumber(std::string *o, const char *k, uint64_t v) {
  char b[24];
  char *p = b + sizeof b;
  do {
    *--p = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  o->append(k);
  o->push_back('=');
  o->append(p, (size_t)(b + sizeof b - p));
}

// The line as JournalEntry::line() writes it, built in one string.
std::string journalLine(const std::string &ch, const std::string &op, const Fields &target, const Fields &request,
                        const Fields &answer, const std::string &fault) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  std::string o;
  o.reserve(160);
  putNumber(&o, "seq", ++g_seq);
  o.push_back('\t');
  putNumber(&o, "pid", (uint64_t)selfPid());
  o.push_back('\t');
  putNumber(&o, "t", (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec);
  putField(&o, "ch", ch);
  putField(&o, "op", op);
  for (const auto &kv : target) putField(&o, kv.first, kv.second);
  for (const auto &kv : request) putField(&o, kv.first, kv.second);
  o.append("\t->");
  for (const auto &kv : answer) putField(&o, kv.first, kv.second);
  if (!fault.empty()) putField(&o, "fault", fault);
  o.push_back('\n');
  return o;
}

void writeNow(const std::string &dir, const std::string &line) {
  HostRuntime *rt = hostRuntime(dir);
  if (!rt) return;
  std::lock_guard<std::recursive_mutex> g(rt->mu);
  lockRuntime(*rt, true);
  flushPending(*rt);
  appendHeld(*rt, line.data(), line.size());
  unlockRuntime(*rt);
}

std::string hostDirOf(const std::string &journalPath) {
  size_t slash = journalPath.rfind('/');
  return slash == std::string::npos ? "." : journalPath.substr(0, slash);
}

}  // namespace

void journalFlushHeld(HostRuntime &rt) { flushPending(rt); }

void journalDiscard(HostRuntime &rt) {
  std::lock_guard<std::recursive_mutex> g(rt.mu);
  if (rt.pending && rt.pendingPid == selfPid()) ::unlink(pendingPath(rt, rt.pendingPid).c_str());
  dropPending(rt);
}

void journalFlush(const std::string &dir) {
  HostRuntime *rt = hostRuntime(dir);
  if (!rt) return;
  std::lock_guard<std::recursive_mutex> g(rt->mu);
  flushPending(*rt);
}

void journalRecover(const std::string &dir) {
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<pid_t> gone;
  pid_t me = selfPid();
  while (dirent *e = ::readdir(d)) {
    if (strncmp(e->d_name, kPendingPrefix, sizeof kPendingPrefix - 1) != 0) continue;
    const char *num = e->d_name + sizeof kPendingPrefix - 1;
    char *end;
    long pid = strtol(num, &end, 10);
    if (end == num || *end || pid <= 0 || pid == me) continue;
    if (processGone((pid_t)pid)) gone.push_back((pid_t)pid);
  }
  ::closedir(d);
  if (gone.empty()) return;
  HostRuntime *rt = hostRuntime(dir);
  if (!rt) return;
  std::lock_guard<std::recursive_mutex> g(rt->mu);
  lockRuntime(*rt, true);
  for (pid_t pid : gone) {
    // Under the lock: a second process recovering the same file finds it gone.
    std::string path = dir + "/" + kPendingPrefix + std::to_string(pid);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    PendingHead h{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pread(fd, &h, sizeof h, 0) == (ssize_t)sizeof h &&
        memcmp(h.magic, kPendingMagic, 8) == 0 && h.used <= kPendingCap &&
        (uint64_t)st.st_size >= kPendingHead + h.used) {
      std::string data(h.used, '\0');
      if (pread(fd, &data[0], data.size(), kPendingHead) == (ssize_t)data.size()) {
        // A line cut by the end of the process is not a line.
        size_t keep = data.rfind('\n');
        appendHeld(*rt, data.data(), keep == std::string::npos ? 0 : keep + 1);
      }
    }
    ::close(fd);
    ::unlink(path.c_str());
  }
  unlockRuntime(*rt);
}

// ---------------------------------------------------------------- reading

Journal::Journal() : path_(currentHostDir() + "/journal") {}
Journal::Journal(const std::string &hostDir) : path_(hostDir + "/journal") {}

uint64_t Journal::mark() const {
  std::string dir = hostDirOf(path_);
  journalFlush(dir);
  journalRecover(dir);
  HostRuntime *rt = hostRuntime(dir);
  if (rt) lockRuntime(*rt, false);
  struct stat st;
  uint64_t m = ::stat(path_.c_str(), &st) == 0 ? (uint64_t)st.st_size : 0;
  if (rt) {
    m += __atomic_load_n(&rt->page->journalBase, __ATOMIC_ACQUIRE);
    unlockRuntime(*rt);
  }
  return m;
}

// All of a file that may be gzip-compressed (zlib reads a plain one as it is).
static std::string readMaybeCompressed(const std::string &path) {
  std::string o;
  gzFile g = gzopen(path.c_str(), "rb");
  if (!g) return o;
  char buf[65536];
  int n;
  while ((n = gzread(g, buf, sizeof buf)) > 0) o.append(buf, (size_t)n);
  gzclose(g);
  return o;
}

static void readFrom(const std::string &path, uint64_t from, std::string *out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[65536];
  off_t off = (off_t)from;
  ssize_t n;
  while ((n = pread(fd, buf, sizeof buf, off)) > 0) {
    out->append(buf, (size_t)n);
    off += n;
  }
  ::close(fd);
}

void Journal::load() const {
  if (loaded_) return;
  loaded_ = true;
  entries_.clear();
  std::string dir = hostDirOf(path_);
  journalFlush(dir);
  journalRecover(dir);
  std::string data;
  HostRuntime *rt = hostRuntime(dir);
  if (rt) lockRuntime(*rt, false);
  uint64_t base = rt ? __atomic_load_n(&rt->page->journalBase, __ATOMIC_ACQUIRE) : 0;
  if (from_ < base) {
    // The mark is in the previous file (or before it: then all that is kept).
    std::string prev = readMaybeCompressed(dir + "/journal.1");
    uint64_t start = base >= prev.size() ? base - prev.size() : 0;
    uint64_t at = from_ > start ? from_ - start : 0;
    if (at < prev.size()) data = prev.substr((size_t)at);
  }
  readFrom(path_, from_ > base ? from_ - base : 0, &data);
  if (rt) unlockRuntime(*rt);
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    JournalEntry e;
    bool ans = false;
    size_t pos = 0;
    while (pos <= line.size()) {
      size_t t = line.find('\t', pos);
      std::string w = line.substr(pos, t == std::string::npos ? std::string::npos : t - pos);
      pos = t == std::string::npos ? line.size() + 1 : t + 1;
      if (w == "->") {
        ans = true;
        continue;
      }
      size_t eq = w.find('=');
      std::string k = eq == std::string::npos ? w : w.substr(0, eq);
      std::string v = eq == std::string::npos ? "" : unescape(w.substr(eq + 1));
      (ans ? e.answer : e.request).emplace_back(k, v);
    }
    entries_.push_back(e);
  }
}

Journal Journal::since(uint64_t mark) const {
  Journal j;
  j.path_ = path_;
  j.from_ = mark;
  return j;
}

Journal Journal::whereAll(const std::vector<std::string> &filters) const {
  load();
  Journal j;
  j.path_ = path_;
  j.from_ = from_;
  j.filtered_ = true;
  j.loaded_ = true;
  for (const auto &e : entries_) {
    bool ok = true;
    for (const auto &f : filters)
      if (!e.matches(f)) ok = false;
    if (ok) j.entries_.push_back(e);
  }
  return j;
}

std::vector<std::string> Journal::values(const std::string &key) const {
  load();
  std::vector<std::string> v;
  for (const auto &e : entries_)
    if (e.has(key)) v.push_back(e.get(key));
  return v;
}

size_t Journal::size() const {
  load();
  return entries_.size();
}

const std::vector<JournalEntry> &Journal::entries() const {
  load();
  return entries_;
}

std::string Journal::text() const {
  load();
  std::string o;
  for (const auto &e : entries_) o += e.line() + "\n";
  return o;
}

static std::string journalMode() {
  try {
    return currentHost()->info().journal;
  } catch (...) {
    return "on";
  }
}

bool Journal::wantsFiles() { return journalMode() == "files"; }

void Journal::append(const std::string &ch, const std::string &op, const Fields &target, const Fields &request,
                     const Fields &answer, const std::string &fault) {
  if (journalMode() == "off") return;
  journalAppend(currentHostDir(), ch, op, target, request, answer, fault);
}

void journalAppend(const std::string &dir, const std::string &ch, const std::string &op, const Fields &target,
                   const Fields &request, const Fields &answer, const std::string &fault) {
  writeNow(dir, journalLine(ch, op, target, request, answer, fault));
}

void journalRecord(const std::string &ch, const std::string &op, const Fields &target, const Fields &request,
                   const Fields &answer, const std::string &fault) {
  HostPtr h;
  try {
    h = currentHost();
  } catch (...) {
  }
  if (h && h->info().journal == "off") return;
  std::string dir = h ? h->dir() : currentHostDir();
  std::string line = journalLine(ch, op, target, request, answer, fault);
  HostRuntime *rt = hostRuntime(dir);
  if (!rt) return;
  std::lock_guard<std::recursive_mutex> g(rt->mu);
  char *p = line.size() <= kPendingCap ? ownPending(*rt) : nullptr;
  if (!p) {
    lockRuntime(*rt, true);
    appendHeld(*rt, line.data(), line.size());
    unlockRuntime(*rt);
    return;
  }
  if (pendingUsed(*rt) + line.size() > kPendingCap) flushPending(*rt);
  PendingHead *head = reinterpret_cast<PendingHead *>(p);
  uint64_t used = pendingUsed(*rt);
  memcpy(p + kPendingHead + used, line.data(), line.size());
  __atomic_store_n(&head->used, used + line.size(), __ATOMIC_RELEASE);
}

}  // namespace zvsim
