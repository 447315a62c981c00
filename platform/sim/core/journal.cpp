// The request journal: compact records appended in batches under the lock, made into lines
// when tests and tools read it.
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

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/internal.h"
#include "core/journal_front.h"
#include "core/runtime.h"
#include "zvsim/driver_request.h"

namespace zvsim {

using namespace journalrec;

std::atomic<uint64_t> journalrec::g_seq{0};

namespace {

void putFieldValue(std::string *o, const std::string &v) {
  size_t at = o->size();
  o->resize(at + 2 * v.size());
  o->resize((size_t)(putEscaped(&(*o)[at], v) - o->data()));
}

// "op=cb23:*" style prefix patterns and plain equality.
bool valueMatches(std::string_view have, std::string_view want) {
  if (!want.empty() && want.back() == '*') return have.substr(0, want.size() - 1) == want.substr(0, want.size() - 1);
  return have == want;
}

}  // namespace

namespace {

const char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Exactly four / eight digits, with 32-bit arithmetic.
inline char *put4(char *w, uint32_t v) {
  memcpy(w, kPairs + 2 * (v / 100), 2);
  memcpy(w + 2, kPairs + 2 * (v % 100), 2);
  return w + 4;
}
inline char *put8(char *w, uint32_t v) { return put4(put4(w, v / 10000), v % 10000); }

}  // namespace

// Every line carries three numbers of up to fifteen digits (seq, pid, t): kept to 32-bit
// steps, eight digits at a time.
char *putDecimal(char *w, uint64_t v) {
  if (v >= 100000000) {
    w = putDecimal(w, v / 100000000);
    return put8(w, (uint32_t)(v % 100000000));
  }
  uint32_t x = (uint32_t)v;
  if (x < 10) {
    *w = (char)('0' + x);
    return w + 1;
  }
  unsigned n = x < 100 ? 2 : x < 1000 ? 3 : x < 10000 ? 4 : x < 100000 ? 5 : x < 1000000 ? 6 : x < 10000000 ? 7 : 8;
  char *p = w + n;
  while (x >= 100) {
    p -= 2;
    memcpy(p, kPairs + 2 * (x % 100), 2);
    x /= 100;
  }
  if (x >= 10) memcpy(p - 2, kPairs + 2 * x, 2);
  else p[-1] = (char)('0' + x);
  return w + n;
}

char *putHex(char *w, uint64_t v) {
  unsigned digits = v ? (unsigned)(67 - __builtin_clzll(v)) / 4 : 1;
  *w++ = '0';
  *w++ = 'x';
  for (unsigned i = digits; i-- > 0; v >>= 4) w[i] = "0123456789abcdef"[v & 0xF];
  return w + digits;
}

char *putEscaped(char *w, std::string_view v) {
  for (char c : v) {
    if (c == '\t' || c == '\n' || c == '\\') {
      *w++ = '\\';
      c = c == '\t' ? 't' : c == '\n' ? 'n' : '\\';
    }
    *w++ = c;
  }
  return w;
}

std::string unescapeField(std::string_view v) {
  std::string o;
  o.reserve(v.size());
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

std::string JournalEntry::line() const {
  std::string o;
  for (const auto &kv : request) {
    if (!o.empty()) o += '\t';
    o += kv.first + "=";
    putFieldValue(&o, kv.second);
  }
  o += (o.empty() ? "" : "\t") + std::string("->");
  for (const auto &kv : answer) {
    o += "\t" + kv.first + "=";
    putFieldValue(&o, kv.second);
  }
  return o;
}

// ---------------------------------------------------------------- writing
//
// The requests of a process are kept in a pending journal of the process, a file
// `journal.pending.<pid>` in the host folder mapped into memory: adding one is a copy into the
// mapping under a spin lock of the host's runtime, no system call. The pending records are
// appended to `journal` in one write (a batch) when 1 MiB has gathered, before any write of
// state (StateLock exclusive), when a `kill` fault fires, when this process reads the journal,
// and at exit. A process that ends without writing them (a signal, _exit) leaves the file
// behind; the next process that loads the host or reads its journal appends them and removes
// the file. Every append to `journal` happens under the exclusive flock, and so does the
// rotation: at kRotateAt bytes `journal` becomes `journal.1` (the previous one goes) and the
// lock page's journal base moves on, so that marks stay positions in one growing sequence.
// Lock order: the runtime's flock holders (rt.mu), then the spin lock; a thread holding the
// spin lock takes nothing else.
//
// A batch: a head (kBatchMagic, the body's length, the writer's pid), then a preamble of four
// 64-bit words (the seq before its first record; t0, the clock at its first record in ns; a
// time unit's length as tnum/tden ns: t = t0 + units * tnum / tden), then records. A record
// starts with a byte H whose low two bits say what it is:
//   1   a shape follows (its length and bytes): it takes the next shape number;
//   3   a request of the shape of the request before;
//   2   a request of shape N (a number follows);
//   0   H = 0: seq step, time step, then a line's text from "\tch=" (tools, ctl lines);
//       H = 4: a request of shape N with its seq step (both follow), its marks in bytes of
//       their own.
// A request's numbers, in the order of their fields, each have a mark: set when the number is
// its shape's last one plus its last step (the step is the difference between the last two;
// both 0 at the batch's start), and then the number is not written. Kinds 2 and 3 keep the
// first six marks in H's high bits, more in bytes after the shape number; a request's seq is
// the one before plus one. Then its time step (units since the record before, never less than
// 0), its numbers not marked, its texts. A read of the built-in start's third of a million
// takes about two bytes. Older batches (kBatchMagic1) and text lines read as before.
// `journal.1` is compressed after the rotation by the process that rotated (see
// compressPrevious()); readers take it either way.

namespace {

constexpr uint64_t kRotateAt = 8ull << 20;
constexpr char kPendingMagic[8] = {'Z', 'V', 'J', 'P', 'E', 'N', 'D', '3'};
constexpr char kPendingMagic2[8] = {'Z', 'V', 'J', 'P', 'E', 'N', 'D', '2'};  // of older versions
constexpr size_t kPendingHead2 = 64;
constexpr char kPendingText[8] = {'Z', 'V', 'J', 'P', 'E', 'N', 'D', '1'};
const char kPendingPrefix[] = "journal.pending.";
// The pending journal of a process that ended with nothing pending, kept for the next one.
const char kSpare[] = "/journal.spare";
constexpr size_t kBatchHead = 16, kPreamble = 32;
constexpr char kBatchMagic[4] = {'\0', 'Z', 'J', '2'};
constexpr char kBatchMagic1[4] = {'\0', 'Z', 'J', '1'};  // of older versions
// The preamble of a batch, as stored (little-endian words).
struct Preamble {
  uint64_t seq0, t0, tnum, tden;
};

uint64_t pendingUsed(const HostRuntime &rt) {
  return __atomic_load_n(&reinterpret_cast<const PendingHead *>(rt.pending)->used, __ATOMIC_ACQUIRE);
}

inline uint64_t zigzag(uint64_t step) { return step << 1 ^ (uint64_t)((int64_t)step >> 63); }
inline uint64_t unzigzag(uint64_t z) { return z >> 1 ^ (0 - (z & 1)); }

void putBatchHead(char *w, uint64_t len, pid_t pid) {
  memcpy(w, kBatchMagic, 4);
  uint32_t n = (uint32_t)len;
  int64_t p = pid;
  memcpy(w + 4, &n, 4);
  memcpy(w + 8, &p, 8);
}

// Tags batches apart for the prepared shapes' caches: never the same twice in a process.
std::atomic<uint64_t> g_batchTag{0};

// Room the first batch of a process takes at once for its shapes' bytes and numbers (a
// process's batches then reuse it): grown by doubling, each copy would be pages touched again.
constexpr size_t kShapeBytesRoom = 256 * 1024, kPredRoom = 32 * 1024;

void resetBatch(HostRuntime::Batch &b, uint32_t slots = kFirstSlots) {
  b.tag = g_batchTag.fetch_add(1, std::memory_order_relaxed) + 1;
  b.table.assign(slots, 0);
  b.slots.clear();
  if (slots >= kFirstSlots && b.shapes.capacity() < kShapeBytesRoom) {
    b.shapes.reserve(kShapeBytesRoom);
    b.pred.reserve(kPredRoom);
    b.slots.reserve(kShapeMax);
    b.table.reserve(2 * (size_t)kShapeMax);
  }
  b.shapes.clear();
  b.pred.clear();
  b.count = 0;
  b.last = 0;
  b.seq = 0;
  b.u = 0;
  b.front = HostRuntime::Batch::kFrontShut;
}

}  // namespace

uint64_t journalrec::nowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

namespace {

// Whether the time stamp counter runs at one rate on every CPU, never stopping, and the
// kernel's clock is made from it: then a record reads it instead of the clock, and a batch
// maps it to ns by two clock readings. Decided once per process.
bool counterIsClock() {
#if defined(__x86_64__)
  static const bool ok = [] {
    unsigned a, b, c, d;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u), "c"(0));
    if (a < 0x80000007u) return false;
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000007u), "c"(0));
    if (!(d & (1u << 8))) return false;  // invariant: constant rate, runs in every state
    char src[16] = {0};
    int fd = ::open("/sys/devices/system/clocksource/clocksource0/current_clocksource", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n = ::read(fd, src, sizeof src - 1);
    ::close(fd);
    return n >= 3 && memcmp(src, "tsc", 3) == 0 && (n == 3 || src[3] == '\n');
  }();
  return ok;
#else
  return false;
#endif
}

uint64_t shapeHash(std::string_view a) {
  const uint64_t k = 0xff51afd7ed558ccdull;
  uint64_t h = 0x9E3779B97F4A7C15ull ^ a.size();
  const char *p = a.data();
  size_t n = a.size();
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t x;
    memcpy(&x, p, 8);
    h = (h ^ x) * k;
    h ^= h >> 32;
  }
  if (n) {
    uint64_t x = 0;
    memcpy(&x, p, n);
    h = (h ^ x) * k;
    h ^= h >> 32;
  }
  return h | 1;
}

// The shape table twice as large: the shapes' ids stay (so do the prepared shapes' caches of
// them); only the table of their places is made again, from the shapes themselves.
void growTable(HostRuntime::Batch &b) {
  const size_t size = std::max<size_t>(2 * b.table.size(), kFirstSlots);
  b.table.assign(size, 0);
  const uint32_t mask = (uint32_t)size - 1;
  for (uint32_t id = 0; id < b.slots.size(); ++id) {
    uint32_t i = (uint32_t)b.slots[id].hash & mask;
    while (b.table[i] != 0) i = (i + 1) & mask;
    b.table[i] = id + 1;
  }
}

// The slot of `shape` in the batch, adding it (and writing its record at *w) when new.
HostRuntime::Batch::Slot &findShape(HostRuntime::Batch &b, char **w, std::string_view shape, size_t count) {
  uint64_t h = shapeHash(shape);
  if (2 * ((size_t)b.count + 1) > b.table.size()) growTable(b);
  uint32_t mask = (uint32_t)b.table.size() - 1;
  for (uint32_t i = (uint32_t)h & mask;; i = (i + 1) & mask) {
    const uint32_t at = b.table[i];
    if (at != 0) {
      HostRuntime::Batch::Slot &s = b.slots[at - 1];
      if (s.hash == h && s.len == shape.size() && memcmp(b.shapes.data() + s.off, shape.data(), shape.size()) == 0) {
        b.last = at;
        return s;
      }
      continue;
    }
    HostRuntime::Batch::Slot s;
    s.hash = h;
    s.off = (uint32_t)b.shapes.size();
    s.len = (uint32_t)shape.size();
    s.id = b.count++;
    s.predAt = (uint32_t)b.pred.size();
    b.slots.push_back(s);
    b.table[i] = s.id + 1;
    b.last = s.id + 1;
    b.pred.resize(b.pred.size() + 2 * count);
    b.shapes.append(shape);
    char *p = putVarint(putVarint(*w, 1), shape.size());
    memcpy(p, shape.data(), shape.size());
    *w = p + shape.size();
    return b.slots.back();
  }
}

__attribute__((noinline)) char *putManyNumbers(char *__restrict w, const uint64_t *__restrict nums, size_t n,
                                               uint64_t *__restrict pred, uint64_t *bits, char *__restrict marks,
                                               size_t marksFrom) {
  uint64_t *__restrict next = pred, *__restrict step = pred + n;
  size_t j = 0;
  while (j < n && nums[j] == next[j]) ++j;
  if (j == n) {
    // All foretold (a run of register reads): the steps stay.
    for (j = 0; j < n; ++j) next[j] += step[j];
    *bits = n >= 64 ? ~0ull : (1ull << n) - 1;
    for (j = 64; j < n; ++j) marks[(j - marksFrom) / 8] |= (char)(1u << ((j - marksFrom) % 8));
    return w;
  }
  uint64_t b = 0;
  for (j = 0; j < n; ++j) {
    uint64_t v = nums[j], last = next[j] - step[j];
    if (v == next[j]) {
      if (j < 64) b |= 1ull << j;
      else marks[(j - marksFrom) / 8] |= (char)(1u << ((j - marksFrom) % 8));
    } else {
      w = putVarint(w, v);
    }
    step[j] = v - last;
    next[j] = v + step[j];
  }
  *bits = b;
  return w;
}

__attribute__((always_inline)) inline char *putNumbers(char *__restrict w, const uint64_t *__restrict nums, size_t n,
                                                       uint64_t *__restrict pred, uint64_t *bits,
                                                       char *__restrict marks, size_t marksFrom) {
  switch (n) {
    case 1: return putFewNumbers<1>(w, nums, pred, bits);
    case 2: return putFewNumbers<2>(w, nums, pred, bits);
    case 3: return putFewNumbers<3>(w, nums, pred, bits);
    case 4: return putFewNumbers<4>(w, nums, pred, bits);
    case 5: return putFewNumbers<5>(w, nums, pred, bits);
    case 6: return putFewNumbers<6>(w, nums, pred, bits);
    case 7: return putFewNumbers<7>(w, nums, pred, bits);
    case 8: return putFewNumbers<8>(w, nums, pred, bits);
    default: return putManyNumbers(w, nums, n, pred, bits, marks, marksFrom);
  }
}

}  // namespace

// A request's record at `w` (its shape's before it, the first time in the batch), seq `seq`
// at `u` time units.
__attribute__((noinline)) char *journalrec::putRecordGeneral(HostRuntime::Batch &b, char *w, const RecordParts &r,
                                                             uint64_t seq, uint64_t u, uint32_t known) {
  // Requests come in runs of one shape (a loop of register reads): the last one first.
  const HostRuntime::Batch::Slot *s = nullptr;
  unsigned h = 3;
  if (known) {
    s = &b.slots[known - 1];
    if (b.last != known) h = 2;
    b.last = known;
  } else if (b.last) {
    const HostRuntime::Batch::Slot &l = b.slots[b.last - 1];
    if (l.len == r.shape.size() && memcmp(b.shapes.data() + l.off, r.shape.data(), r.shape.size()) == 0) s = &l;
  }
  if (!s) {
    s = &findShape(b, &w, r.shape, r.count);
    h = 2;
  }
  bool general = seq != b.seq + 1;
  char *head = w++;
  if (general) {
    h = 4;
    w = putVarint(putVarint(w, s->id), zigzag(seq - b.seq));
  } else if (h == 2) {
    w = putVarint(w, s->id);
  }
  b.seq = seq;
  // The marks: in H's high bits first (not for the general form), then bytes of their own.
  size_t n = r.count, inHead = general ? 0 : kMarksInHead;
  size_t extra = n > inHead ? (n - inHead + 7) / 8 : 0;
  char *marks = w;
  if (extra) {
    memset(marks, 0, extra);
    w += extra;
  }
  w = putTime(b, w, u);
  uint64_t bits;
  w = putNumbers(w, r.nums, n, b.pred.data() + s->predAt, &bits, marks, inHead);
  if (!general) {
    h |= (unsigned)(bits & 0x3F) << 2;
    bits >>= kMarksInHead;
  }
  for (size_t k = 0; k < extra && k < 8; ++k) marks[k] |= (char)(bits >> (8 * k));
  *head = (char)h;
  if (!r.texts.empty()) {
    memcpy(w, r.texts.data(), r.texts.size());
    w += r.texts.size();
  }
  return w;
}

namespace {

// Begins a batch at `body` (its preamble, then records) for a first record of seq `seq`;
// returns the record's time units.
uint64_t beginBatch(HostRuntime::Batch &b, char *body, uint64_t seq, bool counter, uint64_t *u0) {
  uint64_t t0 = nowNs();
  uint64_t u = counter ? ticks() : t0;
  Preamble p{seq - 1, t0, counter ? 0ull : 1ull, counter ? 0ull : 1ull};
  memcpy(body, &p, sizeof p);
  b.seq = seq - 1;
  b.u = u;
  *u0 = u;
  return u;
}

// The time scale of a batch whose units are counter ticks from `u0`, read now.
void scaleBatch(char *body, uint64_t u0) {
  Preamble p;
  memcpy(&p, body, sizeof p);
  if (p.tden) return;
  uint64_t t = nowNs(), u = ticks();
  p.tnum = t > p.t0 ? t - p.t0 : 0;
  p.tden = u > u0 ? u - u0 : 1;
  memcpy(body, &p, sizeof p);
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

bool writeAll(int fd, const char *p, size_t n);
void flushAtExit();

// Runtimes whose `journal.1` this process made by a rotation and has still to compress.
std::mutex g_dueMu;
std::vector<std::pair<HostRuntime *, pid_t>> g_due;

void noteCompressDue(HostRuntime &rt) {
  std::lock_guard<std::mutex> g(g_dueMu);
  for (const auto &d : g_due)
    if (d.first == &rt && d.second == selfPid()) return;
  g_due.emplace_back(&rt, selfPid());
  flushAtExit();
}

bool takeCompressDue(HostRuntime &rt) {
  std::lock_guard<std::mutex> g(g_dueMu);
  for (auto it = g_due.begin(); it != g_due.end(); ++it)
    if (it->first == &rt && it->second == selfPid()) {
      g_due.erase(it);
      return true;
    }
  return false;
}

// One gzip member of `len` bytes at `p`; empty when it fails. Level 1: five times faster than
// level 6 on journal batches for a file a fifth larger, and the start that rotates waits for it.
std::string gzipMember(const char *p, size_t len) {
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return "";
  size_t room = deflateBound(&z, (uLong)len);
  std::unique_ptr<char[]> buf(new char[room]);  // untouched beyond what deflate writes
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(p));
  z.avail_in = (uInt)len;
  z.next_out = reinterpret_cast<Bytef *>(buf.get());
  z.avail_out = (uInt)room;
  std::string out;
  if (deflate(&z, Z_FINISH) == Z_STREAM_END) out.assign(buf.get(), z.total_out);
  deflateEnd(&z);
  return out;
}


// The previous journal is kept compressed, by the process that rotated, at its end and
// outside the lock: a rotation comes every few starts, so its cost spreads over them. The
// rename into place is under the lock and only while `journal.1` is still the file it
// compressed. Pieces of 1 MiB are compressed four at a time, each a gzip member of its own (a
// gzip reader takes the members one after another), so that the end waits for a fraction.
void compressPrevious(HostRuntime &rt) {
  std::string prev = rt.dir + "/journal.1";
  int fd = ::open(prev.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st;
  unsigned char magic[2] = {0, 0};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || pread(fd, magic, 2, 0) != 2 ||
      (magic[0] == 0x1f && magic[1] == 0x8b)) {
    ::close(fd);
    return;
  }
  size_t size = (size_t)st.st_size;
  void *map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return;
  const char *data = static_cast<const char *>(map);
  constexpr size_t kPiece = 1u << 20;
  size_t pieces = (size + kPiece - 1) / kPiece;
  std::vector<std::string> out(pieces);
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < pieces;) {
      size_t len = std::min(kPiece, size - i * kPiece);
      out[i] = gzipMember(data + i * kPiece, len);
      // Its pages are done with: they need not stay in the process's memory.
      madvise(const_cast<char *>(data) + i * kPiece, len, MADV_DONTNEED);
    }
  };
  std::vector<std::thread> helpers;
  size_t want = std::min<size_t>({pieces, std::max(1u, std::thread::hardware_concurrency()), 4}) - 1;
  try {
    while (helpers.size() < want) helpers.emplace_back(work);
  } catch (...) {
    // No more threads: this one does the rest.
  }
  work();
  for (auto &t : helpers) t.join();
  munmap(map, size);
  bool ok = true;
  for (const auto &o : out) ok = ok && !o.empty();
  std::string tmp = prev + ".tmp." + std::to_string(selfPid());
  int tfd = ok ? ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
  ok = tfd >= 0;
  for (const auto &o : out) ok = ok && writeAll(tfd, o.data(), o.size());
  if (tfd >= 0 && ::close(tfd) != 0) ok = false;
  lockRuntime(rt, true);
  struct stat now;
  if (ok && ::stat(prev.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
    ok = ::rename(tmp.c_str(), prev.c_str()) == 0;
  else
    ok = false;
  if (!ok && tfd >= 0) ::unlink(tmp.c_str());
  unlockRuntime(rt);
}

// Appends to `journal`, rotating first when it would pass kRotateAt. Exclusive flock held.
void appendHeld(HostRuntime &rt, const char *data, size_t n) {
  if (!n) return;
  std::string path = rt.dir + "/journal";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0 && (uint64_t)st.st_size + n > kRotateAt) {
    // The previous file goes first (it goes anyway): renaming over it would make the file
    // system write this one out before the rename. Readers hold the lock meanwhile.
    std::string prev = rt.dir + "/journal.1";
    ::unlink(prev.c_str());
    if (::rename(path.c_str(), prev.c_str()) == 0) {
      __atomic_add_fetch(&rt.page->journalBase, (uint64_t)st.st_size, __ATOMIC_ACQ_REL);
      noteCompressDue(rt);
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
  resetBatch(rt.batch, 0);
}

std::string pendingPath(const HostRuntime &rt, pid_t pid) {
  return rt.dir + "/" + kPendingPrefix + std::to_string(pid);
}

// Writes the pending records as a batch; the exclusive flock and the spin lock held. The
// batch head and preamble go into the mapping just before the records.
void flushHeld(HostRuntime &rt) {
  if (!rt.pending || rt.pendingPid != selfPid() || pendingUsed(rt) == 0) return;
  uint64_t used = pendingUsed(rt);
  char *body = rt.pending + kPendingHead - kPreamble;
  const PendingHead *ph = reinterpret_cast<const PendingHead *>(rt.pending);
  if (ph->tsc) scaleBatch(body, ph->u0);
  char *head = body - kBatchHead;
  putBatchHead(head, kPreamble + used, rt.pendingPid);
  appendHeld(rt, head, kBatchHead + kPreamble + (size_t)used);
  __atomic_store_n(&reinterpret_cast<PendingHead *>(rt.pending)->used, 0, __ATOMIC_RELEASE);
  resetBatch(rt.batch);
}

// Whether records are pending (spin lock held).
bool anyPending(const HostRuntime &rt) { return rt.pending && rt.pendingPid == selfPid() && pendingUsed(rt) != 0; }

// Writes the pending records now, taking the locks in their order.
void flushNow(HostRuntime &rt) {
  {
    JournalGuard g(rt);
    if (!anyPending(rt)) return;
  }
  lockRuntime(rt, true);
  {
    JournalGuard g(rt);
    flushHeld(rt);
  }
  unlockRuntime(rt);
}

void flushAndRemove(HostRuntime &rt) {
  lockRuntime(rt, true);
  {
    JournalGuard g(rt);
    if (rt.pending && rt.pendingPid == selfPid()) {
      flushHeld(rt);
      // Kept for the next process only once it holds nothing: a file of pages and blocks in
      // place costs it far less than a new one (a fault and a block a page).
      std::string path = pendingPath(rt, rt.pendingPid);
      if (pendingUsed(rt) != 0 || ::rename(path.c_str(), (rt.dir + kSpare).c_str()) != 0) ::unlink(path.c_str());
      dropPending(rt);
    }
  }
  unlockRuntime(rt);
  if (takeCompressDue(rt)) compressPrevious(rt);
}

void flushAllAtExit() { forEachRuntime(flushAndRemove); }

void flushAtExit() {
  static std::once_flag once;
  std::call_once(once, [] { atexit(flushAllAtExit); });
}

// The spare pending journal of `rt`'s folder, taken as `path` (a rename: of processes starting
// at once one has it); -1 when there is none or it is not a pending journal's file.
int takeSpare(const HostRuntime &rt, const std::string &path) {
  if (::rename((rt.dir + kSpare).c_str(), path.c_str()) != 0) return -1;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
      st.st_size == (off_t)(kPendingHead + kPendingCap))
    return fd;
  if (fd >= 0) ::close(fd);
  ::unlink(path.c_str());
  return -1;
}

// The process's pending journal of `rt`, made on first use; the spin lock held. Null when it
// cannot be made (the caller writes at once).
char *ownPending(HostRuntime &rt) {
  pid_t me = selfPid();
  if (rt.pending && rt.pendingPid == me) return rt.pending;
  if (rt.pending) {
    // Inherited from the parent across fork: the parent writes those records, not us.
    munmap(rt.pending, kPendingHead + kPendingCap);
    rt.pending = nullptr;
    rt.pendingFd = -1;  // the parent's descriptor: closed with our own files at exit
  }
  std::string path = pendingPath(rt, me);
  // A request's errno is its own: no spare to take is no error of its.
  int saved = errno;
  int fd = takeSpare(rt, path);
  errno = saved;
  if (fd < 0) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, (off_t)(kPendingHead + kPendingCap)) != 0) {
      ::close(fd);
      ::unlink(path.c_str());
      return nullptr;
    }
  }
  void *m = mmap(nullptr, kPendingHead + kPendingCap, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (m == MAP_FAILED) {
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  // A spare's head says nothing is pending (`used` first: so it reads if this one ends now).
  PendingHead *h = static_cast<PendingHead *>(m);
  __atomic_store_n(&h->used, 0, __ATOMIC_RELEASE);
  memcpy(h->magic, kPendingMagic, 8);
  h->pid = me;
  h->tsc = counterIsClock();
  rt.pending = static_cast<char *>(m);
  rt.pendingFd = fd;
  rt.pendingPid = me;
  resetBatch(rt.batch);
  flushAtExit();
  return rt.pending;
}

// A line's text from "\tch=" on, without its line feed.
std::string lineText(const std::string &ch, const std::string &op, const Fields &target, const Fields &request,
                     const Fields &answer, const std::string &fault) {
  FieldText<256> body;
  body.add("ch", ch);
  body.add("op", op);
  for (const auto *side : {&target, &request})
    for (const auto &kv : *side) body.add(kv.first, kv.second);
  body.append("\t->");
  for (const auto &kv : answer) body.add(kv.first, kv.second);
  if (!fault.empty()) body.add("fault", fault);
  return std::string(body.view());
}

// A batch of one record, written at once after the pending ones: a line's text, or a request.
void writeAlone(HostRuntime &rt, const std::string *text, const RecordParts *r) {
  lockRuntime(rt, true);
  {
    JournalGuard g(rt);
    flushHeld(rt);
    std::string b(kBatchHead + kPreamble + 40 + (text ? text->size() : recordRoom(*r)), '\0');
    HostRuntime::Batch one;
    resetBatch(one, 2);
    uint64_t seq = nextSeq(g), u0;
    uint64_t u = beginBatch(one, &b[kBatchHead], seq, false, &u0);
    char *w = &b[kBatchHead + kPreamble];
    if (text) {
      *w++ = 0;
      w = putVarint(putVarint(w, zigzag(1)), 0);
      w = putVarint(w, text->size());
      memcpy(w, text->data(), text->size());
      w += text->size();
    } else {
      w = putRecord(one, w, *r, seq, u);
    }
    b.resize((size_t)(w - b.data()));
    putBatchHead(&b[0], b.size() - kBatchHead, selfPid());
    appendHeld(rt, b.data(), b.size());
  }
  unlockRuntime(rt);
}

void writeNow(const std::string &dir, const std::string &text) {
  HostRuntime *rt = hostRuntime(dir);
  if (rt) writeAlone(*rt, &text, nullptr);
}

std::string hostDirOf(const std::string &journalPath) {
  size_t slash = journalPath.rfind('/');
  return slash == std::string::npos ? "." : journalPath.substr(0, slash);
}

void putTextValue(std::string *o, std::string_view v) {
  size_t at = o->size();
  o->resize(at + 2 * v.size());
  o->resize((size_t)(putEscaped(&(*o)[at], v) - o->data()));
}

void putNumber(std::string *o, uint64_t v, bool hexForm) {
  char b[24];
  o->append(b, (size_t)((hexForm ? putHex(b, v) : putDecimal(b, v)) - b));
}

// The fields of one side of a request of `shape` (from its first field's tag) with its values
// at `*vals`; *vals is moved past them. False when they do not decode.
bool putFields(std::string *o, const char *p, const char *end, const char **vals, const char *vend, bool answer) {
  const char *v = *vals;
  while (p && p < end) {
    uint8_t tag = (uint8_t)*p++;
    std::string_view k = getText(&p, end);
    bool show = !(tag & kTagAnswer) == !answer;
    if (show) {
      *o += '\t';
      o->append(k.data(), k.size());
      *o += '=';
    }
    if ((tag & 3) == kTagText) {
      std::string_view t = getText(&v, vend);
      if (show) putTextValue(o, t);
    } else {
      uint64_t n;
      v = getVarint(v, vend, &n);
      if (show) putNumber(o, n, (tag & 3) == kTagHex);
    }
    if (!p || !v || (tag & 3) == 0) return false;
  }
  *vals = v;
  return p != nullptr;
}

// A shape of a batch, taken apart once: its channel, op and target, and each field's tag and
// key; `nums` of them are numbers.
struct ShapeView {
  std::string_view ch, op, target;
  std::vector<std::pair<uint8_t, std::string_view>> fields;
  size_t nums = 0, predAt = 0;
  bool wanted = true;  // its lines are made (a reader with filters passes over the others)
};

bool parseShape(std::string_view s, ShapeView *v) {
  const char *p = s.data(), *end = p + s.size();
  v->ch = getText(&p, end);
  v->op = getText(&p, end);
  v->target = getText(&p, end);
  while (p && p < end) {
    uint8_t tag = (uint8_t)*p++;
    std::string_view k = getText(&p, end);
    if (!p || (tag & 3) == 0) return false;
    v->fields.emplace_back(tag, k);
    if ((tag & 3) != kTagText) ++v->nums;
  }
  return p != nullptr;
}

// Lines as a batch makes them, handed one at a time (without the line feed) to a reader: a
// batch of a megabyte makes some sixty of text, never held whole. A reader that knows no
// line of a shape can be of use to it says so in `wants`: such records are decoded (what
// follows depends on them) but no line is made of them.
struct LineOut {
  std::string line;  // the line being made
  const std::function<void(std::string_view)> &take;
  std::function<bool(const ShapeView &)> wants;
  void end() {
    take(line);
    line.clear();
  }
  // A batch's decoding room, kept for the next: a journal of a few hundred batches would
  // otherwise take and give back all of it a few hundred times.
  std::vector<ShapeView> shapes;  // the first `shapeCount` are the batch's
  size_t shapeCount = 0;
  std::vector<uint64_t> pred, nums;
  std::vector<std::string_view> texts;
};

// The lines of one batch of the older form (kBatchMagic1) of process `pid`, handed to `out`.
// A batch that does not decode ends there (its lines so far are kept).
void renderBatch1(LineOut &out, const char *p, const char *end, int64_t pid) {
  std::string *o = &out.line;
  std::vector<std::string_view> shapes;
  uint64_t seq = 0, t = 0;
  char pidText[24];
  size_t pidLen = (size_t)(putDecimal(pidText, (uint64_t)pid) - pidText);
  while (p && p < end) {
    uint64_t code, step = 1, dt = 0;
    p = getVarint(p, end, &code);
    if (!p) return;
    if (code == 1) {
      std::string_view s = getText(&p, end);
      if (!p) return;
      shapes.push_back(s);
      continue;
    }
    if (code == 0 || code & 1) {
      p = getVarint(p, end, &step);
      step = unzigzag(step);
    }
    if (p) p = getVarint(p, end, &dt);
    if (!p || (code >= 2 && (code - 2) / 2 >= shapes.size())) return;
    seq += step;
    t += unzigzag(dt);
    size_t lineAt = o->size();
    o->append("seq=");
    putNumber(o, seq, false);
    o->append("\tpid=");
    o->append(pidText, pidLen);
    o->append("\tt=");
    putNumber(o, t, false);
    if (code == 0) {
      std::string_view text = getText(&p, end);
      if (!p) {
        o->resize(lineAt);
        return;
      }
      o->append(text.data(), text.size());
      out.end();
      continue;
    }
    std::string_view s = shapes[(code - 2) / 2];
    const char *sp = s.data(), *send = sp + s.size();
    std::string_view ch = getText(&sp, send), op = getText(&sp, send), target = getText(&sp, send);
    o->append("\tch=");
    putTextValue(o, ch);
    o->append("\top=");
    putTextValue(o, op);
    o->append(target.data(), target.size());
    const char *vals = p;
    if (!sp || !putFields(o, sp, send, &vals, end, false)) {
      o->resize(lineAt);
      return;
    }
    o->append("\t->");
    vals = p;
    if (!putFields(o, sp, send, &vals, end, true)) {
      o->resize(lineAt);
      return;
    }
    p = vals;
    out.end();
  }
}

// "seq=..\tpid=..\tt=.." of a line.
void putLineHead(std::string *o, uint64_t seq, std::string_view pid, uint64_t t) {
  o->append("seq=");
  putNumber(o, seq, false);
  o->append("\tpid=");
  o->append(pid.data(), pid.size());
  o->append("\tt=");
  putNumber(o, t, false);
}

// The lines of one batch of the current form (after its head), handed to `out`. A batch that
// does not decode ends there (its lines so far are kept).
void renderBatch(LineOut &out, const char *p, const char *end, int64_t pid) {
  std::string *o = &out.line;
  Preamble pre;
  if (end - p < (ptrdiff_t)sizeof pre) return;
  memcpy(&pre, p, sizeof pre);
  p += sizeof pre;
  std::vector<ShapeView> &shapes = out.shapes;
  size_t &shapeCount = out.shapeCount;
  std::vector<uint64_t> &pred = out.pred;  // each shape's numbers: last value and step
  std::vector<uint64_t> &nums = out.nums;
  std::vector<std::string_view> &texts = out.texts;
  shapeCount = 0;
  pred.clear();
  size_t lastId = SIZE_MAX;  // an index: a shape added later may move the others
  uint64_t seq = pre.seq0, u = 0;
  auto timeAt = [&pre](uint64_t units) {
    return pre.t0 + (pre.tden ? (uint64_t)((unsigned __int128)units * pre.tnum / pre.tden) : 0);
  };
  char pidText[24];
  std::string_view pidView(pidText, (size_t)(putDecimal(pidText, (uint64_t)pid) - pidText));
  while (p < end) {
    uint8_t h = (uint8_t)*p++;
    unsigned kind = h & 3;
    if (kind == 1) {
      if (shapeCount == shapes.size()) shapes.emplace_back();
      ShapeView &v = shapes[shapeCount];
      v.fields.clear();
      v.nums = 0;
      std::string_view s = getText(&p, end);
      if (h != 1 || !p || !parseShape(s, &v)) return;
      v.predAt = pred.size();
      pred.resize(pred.size() + 2 * v.nums);
      v.wanted = !out.wants || out.wants(v);
      ++shapeCount;
      continue;
    }
    uint64_t step = 1, dt = 0;
    if (h == 0) {
      p = getVarint(p, end, &step);
      if (p) p = getVarint(p, end, &dt);
      std::string_view text = getText(&p, end);
      if (!p) return;
      seq += unzigzag(step);
      u += dt;
      putLineHead(o, seq, pidView, timeAt(u));
      o->append(text.data(), text.size());
      out.end();
      continue;
    }
    if (kind == 0 && h != 4) return;
    if (kind != 3) {
      uint64_t id;
      p = getVarint(p, end, &id);
      if (!p || id >= shapeCount) return;
      lastId = (size_t)id;
    }
    if (lastId >= shapeCount) return;
    const ShapeView *last = &shapes[lastId];
    if (kind == 0) {
      p = getVarint(p, end, &step);
      if (!p) return;
      step = unzigzag(step);
    }
    size_t inHead = kind == 0 ? 0 : kMarksInHead;
    size_t extra = last->nums > inHead ? (last->nums - inHead + 7) / 8 : 0;
    if ((size_t)(end - p) < extra) return;
    const char *marks = p;
    p += extra;
    p = getVarint(p, end, &dt);
    if (!p) return;
    nums.clear();
    uint64_t *pr = pred.data() + last->predAt;
    for (size_t j = 0; j < last->nums; ++j, pr += 2) {
      bool foretold = j < inHead ? (h >> (2 + j)) & 1 : (marks[(j - inHead) / 8] >> ((j - inHead) % 8)) & 1;
      uint64_t v = pr[0] + pr[1];
      if (!foretold) {
        p = getVarint(p, end, &v);
        if (!p) return;
      }
      pr[1] = v - pr[0];
      pr[0] = v;
      nums.push_back(v);
    }
    texts.clear();
    for (size_t j = last->nums; j < last->fields.size(); ++j) {
      texts.push_back(getText(&p, end));
      if (!p) return;
    }
    seq += step;
    u += dt;
    if (!last->wanted) continue;
    putLineHead(o, seq, pidView, timeAt(u));
    o->append("\tch=");
    putTextValue(o, last->ch);
    o->append("\top=");
    putTextValue(o, last->op);
    o->append(last->target.data(), last->target.size());
    for (bool answer : {false, true}) {
      if (answer) o->append("\t->");
      size_t n = 0, x = 0;
      for (const auto &f : last->fields) {
        bool text = (f.first & 3) == kTagText;
        size_t at = text ? x++ : n++;
        if (!(f.first & kTagAnswer) != !answer) continue;
        *o += '\t';
        o->append(f.second.data(), f.second.size());
        *o += '=';
        if (text) putTextValue(o, texts[at]);
        else putNumber(o, nums[at], (f.first & 3) == kTagHex);
      }
    }
    out.end();
  }
}

// A journal file read front to back, plain or gzip-compressed (a rotated one), through a
// window that holds at most one batch (or line) and a read's worth beyond it.
class Source {
 public:
  // Takes `fd`; reads at most `limit` bytes of a plain file (what it held when opened).
  Source(int fd, uint64_t limit) : fd_(fd), limit_(limit) {
    unsigned char magic[2] = {0, 0};
    if (fd_ >= 0 && pread(fd_, magic, 2, 0) == 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
      gz_ = gzdopen(fd_, "rb");
      if (!gz_) ::close(fd_);
      fd_ = -1;
    }
  }
  ~Source() {
    if (gz_) gzclose(gz_);
    if (fd_ >= 0) ::close(fd_);
  }
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  // The next `n` bytes from the position; fewer only at the end of the file. The window
  // grows by what is read, never by what is asked: a length that claims more than the file
  // holds takes no more room than the file.
  std::string_view peek(size_t n) {
    while (buf_.size() - at_ < n && !eof_) {
      buf_.erase(0, at_);
      at_ = 0;
      size_t have = buf_.size(), want = kRead;
      buf_.resize(have + want);
      ssize_t got = readSome(&buf_[have], want);
      buf_.resize(have + (got > 0 ? (size_t)got : 0));
      if (got <= 0) eof_ = true;
    }
    return std::string_view(buf_.data() + at_, std::min(n, buf_.size() - at_));
  }
  // Moves past `n` bytes, read into the window or not.
  void skip(uint64_t n) {
    pos_ += n;
    size_t inWindow = (size_t)std::min<uint64_t>(n, buf_.size() - at_);
    at_ += inWindow;
    n -= inWindow;
    if (!n) return;
    buf_.clear();
    at_ = 0;
    if (gz_) {
      char scratch[65536];
      while (n && !eof_) {
        int got = gzread(gz_, scratch, (unsigned)std::min<uint64_t>(n, sizeof scratch));
        if (got <= 0) eof_ = true;
        else n -= (uint64_t)got;
      }
    } else {
      off_ += n;
    }
  }
  uint64_t pos() const { return pos_; }
  // Whether `n` bytes from the position may be in the file: false when a plain file ends
  // before them (a compressed one tells only by being read).
  bool mayHold(uint64_t n) const { return gz_ || (pos_ <= limit_ && n <= limit_ - pos_); }
  // The file's length as read, before anything is: a compressed one is read through once for
  // it, then from its start again.
  uint64_t length() {
    if (!gz_) return limit_;
    uint64_t n = 0;
    char scratch[65536];
    for (int got; (got = gzread(gz_, scratch, sizeof scratch)) > 0;) n += (uint64_t)got;
    gzrewind(gz_);
    eof_ = false;
    return n;
  }

 private:
  static constexpr size_t kRead = 65536;
  ssize_t readSome(char *p, size_t n) {
    if (gz_) return gzread(gz_, p, (unsigned)n);
    if (fd_ < 0 || off_ >= limit_) return 0;
    ssize_t got = pread(fd_, p, (size_t)std::min<uint64_t>(n, limit_ - off_), (off_t)off_);
    if (got > 0) off_ += (uint64_t)got;
    return got;
  }
  int fd_;
  gzFile gz_ = nullptr;
  uint64_t limit_, off_ = 0, pos_ = 0;
  std::string buf_;
  size_t at_ = 0;
  bool eof_ = false;
};

// The lines of a journal file: batches, and text lines of older versions, from its start; the
// lines of those that begin at or after `from` go to `out`. A head that is not one, or a
// batch cut short, ends the file. False when `from` falls inside a batch or line: it is no
// position a mark gives.
bool walkUnits(Source &src, uint64_t from, LineOut &out) {
  for (;;) {
    std::string_view h = src.peek(kBatchHead);
    if (h.empty()) return true;
    const bool skip = src.pos() < from;
    uint64_t unit;
    if (h[0] == '\0') {
      if (h.size() < kBatchHead) return !skip || src.pos() + h.size() <= from;
      bool now = memcmp(h.data(), kBatchMagic, 4) == 0;
      if (!now && memcmp(h.data(), kBatchMagic1, 4) != 0) return true;
      uint32_t len;
      int64_t pid;
      memcpy(&len, h.data() + 4, 4);
      memcpy(&pid, h.data() + 8, 8);
      unit = kBatchHead + (uint64_t)len;
      if (skip) {
        if (src.pos() + unit > from) return false;
        src.skip(unit);
        continue;
      }
      if (!src.mayHold(unit)) return true;  // cut short, or a length no batch has
      std::string_view b = src.peek((size_t)unit);
      if (b.size() < unit) return true;  // cut short
      (now ? renderBatch : renderBatch1)(out, b.data() + kBatchHead, b.data() + unit, pid);
    } else {
      size_t n = kBatchHead, nl;
      for (;; n *= 2) {
        h = src.peek(n);
        nl = h.find('\n');
        if (nl != std::string_view::npos || h.size() < n) break;
      }
      const size_t len = nl == std::string_view::npos ? h.size() : nl;  // a last line may have no line feed
      unit = len + (nl == std::string_view::npos ? 0 : 1);
      if (skip) {
        if (src.pos() + unit > from) return false;
      } else {
        out.line.assign(h.data(), len);
        out.end();
      }
    }
    src.skip(unit);
  }
}

}  // namespace

const char *getVarint(const char *p, const char *end, uint64_t *v) {
  uint64_t x = 0;
  for (unsigned sh = 0; p && p < end && sh < 64; sh += 7) {
    uint8_t b = (uint8_t)*p++;
    x |= (uint64_t)(b & 0x7F) << sh;
    if (!(b & 0x80)) {
      *v = x;
      return p;
    }
  }
  *v = 0;
  return nullptr;
}

std::string_view getText(const char **p, const char *end) {
  uint64_t n = 0;
  if (*p) *p = getVarint(*p, end, &n);
  if (!*p || n > (uint64_t)(end - *p)) {
    *p = nullptr;
    return {};
  }
  std::string_view v(*p, (size_t)n);
  *p += n;
  return v;
}

void journalFlushHeld(HostRuntime &rt) {
  JournalGuard g(rt);
  flushHeld(rt);
}

void journalDiscard(HostRuntime &rt) {
  JournalGuard g(rt);
  if (rt.pending && rt.pendingPid == selfPid()) ::unlink(pendingPath(rt, rt.pendingPid).c_str());
  dropPending(rt);
}

void journalFlush(const std::string &dir) {
  HostRuntime *rt = hostRuntime(dir);
  if (rt) flushNow(*rt);
}

namespace {

// The records of the pending journal of process `pid` (open at `fd`), as a batch; empty when
// there are none or the file is not one.
std::string recoveredBatch(int fd, pid_t pid) {
  struct stat st;
  PendingHead h{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || pread(fd, &h, sizeof h, 0) != (ssize_t)sizeof h ||
      h.used > kPendingCap || h.used == 0)
    return "";
  // The records counted in `used` are whole: it moves on after each is written.
  bool now = memcmp(h.magic, kPendingMagic, 8) == 0, older = memcmp(h.magic, kPendingMagic2, 8) == 0;
  if (memcmp(h.magic, kPendingText, 8) == 0) {
    // Text lines: one cut by the end of the process is not a line.
    std::string data(h.used, '\0');
    if ((uint64_t)st.st_size < kPendingHead2 + h.used || pread(fd, &data[0], h.used, kPendingHead2) != (ssize_t)h.used)
      return "";
    size_t keep = data.rfind('\n');
    return keep == std::string::npos ? "" : data.substr(0, keep + 1);
  }
  if (!now && !older) return "";
  size_t head = now ? kPendingHead : kPendingHead2, pre = now ? kPreamble : 0;
  if ((uint64_t)st.st_size < head + h.used) return "";
  std::string data(kBatchHead + pre + h.used, '\0');
  if (pread(fd, &data[kBatchHead], pre + h.used, (off_t)(head - pre)) != (ssize_t)(pre + h.used)) return "";
  putBatchHead(&data[0], pre + h.used, pid);
  if (older) memcpy(&data[0], kBatchMagic1, 4);
  if (now && h.tsc) scaleBatch(&data[kBatchHead], h.u0);
  return data;
}

}  // namespace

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
  lockRuntime(*rt, true);
  for (pid_t pid : gone) {
    // Under the lock: a second process recovering the same file finds it gone.
    std::string path = dir + "/" + kPendingPrefix + std::to_string(pid);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    std::string b = recoveredBatch(fd, pid);
    if (!b.empty()) appendHeld(*rt, b.data(), b.size());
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

namespace {

// A line's fields as parts of the line, values still escaped, split as an entry's are: what
// a filter looks at, without making an entry of every line.
struct LineFields {
  struct Field {
    std::string_view key, value;
    bool answer;
  };
  std::vector<Field> fields;
  void parse(std::string_view line) {
    fields.clear();
    bool ans = false;
    for (size_t pos = 0; pos <= line.size();) {
      size_t t = line.find('\t', pos);
      std::string_view w = line.substr(pos, t == std::string_view::npos ? std::string_view::npos : t - pos);
      pos = t == std::string_view::npos ? line.size() + 1 : t + 1;
      if (w == "->") {
        ans = true;
        continue;
      }
      size_t eq = w.find('=');
      fields.push_back({eq == std::string_view::npos ? w : w.substr(0, eq),
                        eq == std::string_view::npos ? std::string_view() : w.substr(eq + 1), ans});
    }
  }
};

// A value as read: escaped values are few, and only they are made anew (in `scratch`).
std::string_view unescaped(std::string_view v, std::string &scratch) {
  if (v.find('\\') == std::string_view::npos) return v;
  scratch = unescapeField(v);
  return scratch;
}

JournalEntry entryOf(const LineFields &l) {
  JournalEntry e;
  for (const auto &f : l.fields)
    (f.answer ? e.answer : e.request).emplace_back(std::string(f.key), unescapeField(f.value));
  return e;
}

// The line of the entry the fields make, as JournalEntry::line() writes it, with its line feed.
void putLine(std::string *o, const LineFields &l, std::string &scratch) {
  bool any = false;
  for (bool answer : {false, true}) {
    if (answer) o->append(any ? "\t->" : "->");
    for (const auto &f : l.fields) {
      if (f.answer != answer) continue;
      if (any || answer) *o += '\t';
      any = true;
      o->append(f.key.data(), f.key.size());
      *o += '=';
      if (f.value.find('\\') == std::string_view::npos) o->append(f.value.data(), f.value.size());
      else putTextValue(o, unescaped(f.value, scratch));
    }
  }
  *o += '\n';
}

// A filter taken apart once (see JournalEntry::matches).
struct Filter {
  bool neg = false, keyOnly = false;
  std::string key, value;
  explicit Filter(const std::string &text) {
    neg = !text.empty() && text[0] == '!';
    std::string f = neg ? text.substr(1) : text;
    size_t eq = f.find('=');
    keyOnly = eq == std::string::npos;
    key = f.substr(0, eq);
    if (!keyOnly) value = f.substr(eq + 1);
  }
  bool hit(std::string_view k, std::string_view v) const { return k == key && (keyOnly || valueMatches(v, value)); }
  // What a line holds when a field of it matches, its values being as written (no escape
  // in the line): "key=value" (or its prefix); empty when nothing is so sure.
  std::string needle() const {
    if (neg || keyOnly) return "";
    return key + "=" + (!value.empty() && value.back() == '*' ? value.substr(0, value.size() - 1) : value);
  }
};

bool holds(const Filter &f, const JournalEntry &e) {
  bool hit = false;
  for (const auto *side : {&e.request, &e.answer})
    for (const auto &kv : *side) hit = hit || f.hit(kv.first, kv.second);
  return hit != f.neg;
}

// The filters of a read, with what a line must hold for each: most lines of a large journal
// are passed over on that, without being taken apart.
struct Filters {
  std::vector<Filter> all;
  std::vector<std::string> needles;
  explicit Filters(const std::vector<std::string> &texts) : all(texts.begin(), texts.end()) {
    for (const Filter &f : all)
      if (!f.needle().empty()) needles.push_back(f.needle());
  }
  bool mayHold(std::string_view line) const {
    if (needles.empty() || line.find('\\') != std::string_view::npos) return true;
    for (const std::string &n : needles)
      if (line.find(n) == std::string_view::npos) return false;
    return true;
  }
  // Whether a line of the shape may hold them: a filter that asks for a field the shape
  // never has, or for a channel, op or target value other than its own, holds on none.
  bool mayHold(const ShapeView &v) const {
    LineFields &target = target_;
    target.parse(v.target);
    std::string &scratch = scratch_;
    for (const Filter &f : all) {
      if (f.neg || f.key == "seq" || f.key == "pid" || f.key == "t") continue;
      bool may = f.hit("ch", v.ch) || f.hit("op", v.op);
      for (const auto &x : target.fields) may = may || f.hit(x.key, unescaped(x.value, scratch));
      for (const auto &x : v.fields) may = may || x.second == f.key;
      if (!may) return false;
    }
    return true;
  }

 private:
  // The look at a shape's target, kept for the next shape (a batch holds hundreds).
  mutable LineFields target_;
  mutable std::string scratch_;
};

bool holdsAll(const std::vector<Filter> &fs, const LineFields &l, std::string &scratch) {
  for (const Filter &f : fs) {
    bool hit = false;
    for (size_t i = 0; !hit && i < l.fields.size(); ++i)
      hit = l.fields[i].key == f.key && (f.keyOnly || valueMatches(unescaped(l.fields[i].value, scratch), f.value));
    if (hit == f.neg) return false;
  }
  return true;
}


// The lines of journal `path` after mark `from`, one at a time: `journal.1` when the mark is
// in it, then `journal`, each read from what it held when opened (under the lock, so that no
// rotation comes between the two), a batch at a time. With `filters`, lines of shapes that
// cannot hold them are not made.
void scanJournal(const std::string &path, uint64_t from, const std::function<void(std::string_view)> &take,
                 const Filters *filters = nullptr) {
  std::string dir = hostDirOf(path);
  journalFlush(dir);
  journalRecover(dir);
  HostRuntime *rt = hostRuntime(dir);
  if (rt) lockRuntime(*rt, false);
  uint64_t base = rt ? __atomic_load_n(&rt->page->journalBase, __ATOMIC_ACQUIRE) : 0;
  auto openSized = [](const std::string &name, uint64_t *size) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st;
    *size = fd >= 0 && fstat(fd, &st) == 0 ? (uint64_t)st.st_size : 0;
    return fd;
  };
  uint64_t prevSize = 0, nowSize = 0;
  int prevFd = from < base ? openSized(dir + "/journal.1", &prevSize) : -1;
  int nowFd = openSized(path, &nowSize);
  if (rt) unlockRuntime(*rt);
  LineOut out{std::string(), take, nullptr, {}, 0, {}, {}, {}};
  if (filters) out.wants = [filters](const ShapeView &v) { return filters->mayHold(v); };
  bool mark = true;
  if (prevFd >= 0) {
    // The mark is in the previous file (or before it: then all that is kept).
    Source prev(prevFd, prevSize);
    uint64_t at = 0;
    if (from > 0) {
      uint64_t length = prev.length(), start = base >= length ? base - length : 0;
      at = from > start ? from - start : 0;
    }
    mark = walkUnits(prev, at, out);
  }
  Source now(nowFd, nowSize);
  if (mark) mark = walkUnits(now, from > base ? from - base : 0, out);
  if (!mark) throw std::invalid_argument("journal position " + std::to_string(from) + " is not a mark");
}

}  // namespace

bool JournalEntry::matches(const std::string &filter) const { return holds(Filter(filter), *this); }

void Journal::load() const {
  if (loaded_) return;
  entries_.clear();
  LineFields l;
  scanJournal(path_, from_, [&](std::string_view line) {
    if (line.empty()) return;
    l.parse(line);
    entries_.push_back(entryOf(l));
  });
  loaded_ = true;
}

Journal Journal::since(uint64_t mark) const {
  Journal j;
  j.path_ = path_;
  j.from_ = mark;
  return j;
}

Journal Journal::whereAll(const std::vector<std::string> &filters) const {
  const std::vector<Filter> fs(filters.begin(), filters.end());
  Journal j;
  j.path_ = path_;
  j.from_ = from_;
  j.filtered_ = true;
  if (loaded_) {
    for (const auto &e : entries_)
      if (std::all_of(fs.begin(), fs.end(), [&](const Filter &f) { return holds(f, e); })) j.entries_.push_back(e);
  } else {
    // Read line by line: only the entries that match are made.
    const Filters read(filters);
    LineFields l;
    std::string scratch;
    scanJournal(
        path_, from_,
        [&](std::string_view line) {
          if (line.empty() || !read.mayHold(line)) return;
          l.parse(line);
          if (holdsAll(fs, l, scratch)) j.entries_.push_back(entryOf(l));
        },
        &read);
  }
  j.loaded_ = true;
  return j;
}

void Journal::eachLine(const std::vector<std::string> &filters, const std::function<void(std::string_view)> &take) const {
  if (loaded_) {
    for (const auto &e : whereAll(filters).entries_) take(e.line() + "\n");
    return;
  }
  const Filters read(filters);
  LineFields l;
  std::string scratch, o;
  scanJournal(
      path_, from_,
      [&](std::string_view line) {
        if (line.empty() || !read.mayHold(line)) return;
        l.parse(line);
        if (!holdsAll(read.all, l, scratch)) return;
        o.clear();
        putLine(&o, l, scratch);
        take(o);
      },
      &read);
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
  std::string o;
  eachLine({}, [&](std::string_view line) { o.append(line.data(), line.size()); });
  return o;
}

static std::string journalMode() {
  try {
    return currentHost()->info().journal;
  } catch (...) {
    return "on";
  }
}

bool Journal::wantsFiles() {
  // The model a request would use, without a reference or a copy of its text: asked at every
  // open of a host file.
  try {
    HostLease h;
    return h->info().journal == "files";
  } catch (...) {
    return false;
  }
}

void Journal::append(const std::string &ch, const std::string &op, const Fields &target, const Fields &request,
                     const Fields &answer, const std::string &fault) {
  if (journalMode() == "off") return;
  journalAppend(currentHostDir(), ch, op, target, request, answer, fault);
}

void journalAppend(const std::string &dir, const std::string &ch, const std::string &op, const Fields &target,
                   const Fields &request, const Fields &answer, const std::string &fault) {
  writeNow(dir, lineText(ch, op, target, request, answer, fault));
}

// The journal mode of the description last loaded for the host, while its generation holds.
void noteJournalMode(const std::string &dir, uint64_t generation, const std::string &mode) {
  HostRuntime *rt = hostRuntime(dir);
  if (!rt) return;
  uint64_t m = mode == "off" ? 2 : mode == "files" ? 3 : 1;
  rt->journalMode.store(generation << 2 | m, std::memory_order_release);
  rt->journalOnAt.store(m == 2 ? ~0ull : generation, std::memory_order_release);
}

// Any request's record (see journalRequest()).
__attribute__((noinline)) void journalrec::recordRequest(const RecordParts &rec, std::string_view fault,
                                                         HostRuntime *rt, std::atomic<uint64_t> *slot) noexcept {
  try {
    uint64_t m = rt ? rt->journalMode.load(std::memory_order_acquire) : 0;
    // "on" (1) or "files" (3) for this generation, in one compare.
    if (rt && (m | 2) == (__atomic_load_n(&rt->page->generation, __ATOMIC_ACQUIRE) << 2 | 3)) {
    } else if (!rt || m >> 2 != __atomic_load_n(&rt->page->generation, __ATOMIC_ACQUIRE)) {
      // Not known for this generation: load the host as any request would.
      HostPtr h;
      try {
        h = currentHost();
      } catch (...) {
      }
      if (h && h->info().journal == "off") return;
      rt = hostRuntime(h ? h->dir() : hostDirRef());
      if (!rt) return;
    } else if ((m & 3) == 2) {
      return;
    }
    if (!fault.empty()) {
      // The fired rule ends the answer: one more text field.
      std::string shape(rec.shape);
      shape += (char)(kTagText | kTagAnswer);
      shape += (char)5;
      shape += "fault";
      std::string texts(rec.texts);
      char n[10];
      texts.append(n, (size_t)(putVarint(n, fault.size()) - n));
      texts.append(fault.data(), fault.size());
      recordRequest(RecordParts{shape, rec.nums, rec.count, texts}, {}, rt, nullptr);
      return;
    }
    size_t room = recordRoom(rec);
    if (room > kPendingCap) {
      writeAlone(*rt, nullptr, &rec);
      return;
    }
    for (;;) {
      JournalGuard g(*rt);
      char *p = ownPending(*rt);
      if (!p) {
        g.unlock();
        writeAlone(*rt, nullptr, &rec);
        return;
      }
      uint64_t used = pendingUsed(*rt);
      if (used + room > kPendingCap || rt->batch.count >= kShapeMax) {
        g.unlock();
        flushNow(*rt);
        continue;
      }
      PendingHead *ph = reinterpret_cast<PendingHead *>(p);
      uint64_t seq = nextSeq(g), u;
      if (used == 0) u = beginBatch(rt->batch, p + kPendingHead - kPreamble, seq, ph->tsc != 0, &ph->u0);
      else u = ph->tsc ? ticks() : nowNs();
      HostRuntime::Batch &b = rt->batch;
      uint32_t known = 0;
      if (slot) {
        uint64_t c = slot->load(std::memory_order_relaxed);
        if (c >> 16 == b.tag) known = (uint32_t)(c & 0xFFFF);
      }
      char *end = putRecord(b, p + kPendingHead + used, rec, seq, u, known);
      if (slot && !known) slot->store(b.tag << 16 | b.last, std::memory_order_relaxed);
      __atomic_store_n(&ph->used, (uint64_t)(end - p - kPendingHead), __ATOMIC_RELEASE);
      b.front = b.count < kShapeMax ? b.tag << 16 : HostRuntime::Batch::kFrontShut;
      return;
    }
  } catch (...) {
    // A journal that cannot be written never fails the request itself.
  }
}

}  // namespace zvsim
