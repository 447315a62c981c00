// The record form of a process's pending journal (see journal.cpp), and the front of
// journalRequest(): a request of a prepared shape already in the batch is recorded inline by its
// caller, with no call, and everything else goes to journal.cpp.
#pragma once

#include <stdint.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <string_view>

#include "core/runtime.h"
#include "zvsim/driver_request.h"

namespace zvsim {
namespace journalrec {

constexpr size_t kPendingHead = 128;
constexpr size_t kPendingCap = 1u << 20;
// The shape table starts small (most batches hold a few hundred shapes) and doubles to stay
// at most half full.
constexpr uint32_t kFirstSlots = 512, kShapeMax = 4096;
constexpr unsigned kMarksInHead = 6;
// A time unit of the time stamp counter: 16 ticks, a few ns.
constexpr unsigned kTickShift = 4;

// The head of the pending journal's file.
struct PendingHead {
  char magic[8];
  uint64_t used;  // bytes of records after the preamble
  int64_t pid;
  uint64_t u0;    // the time units of the batch's first record
  uint64_t tsc;   // 1: its units are counter ticks (a later process scales them)
};

// The journal's seq of this process. Written under the spin lock of some runtime: with no other
// thread a plain load and store, else an atomic add (two runtimes' holders may race).
extern std::atomic<uint64_t> g_seq __attribute__((visibility("hidden")));

inline uint64_t nextSeq(const JournalGuard &g) {
  if (g.single()) {
    uint64_t s = g_seq.load(std::memory_order_relaxed) + 1;
    g_seq.store(s, std::memory_order_relaxed);
    return s;
  }
  return g_seq.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t nowNs();

inline uint64_t ticks() {
#if defined(__x86_64__)
  return __builtin_ia32_rdtsc() >> kTickShift;
#else
  return nowNs();
#endif
}

// At most the bytes putRecord() writes (a shape, then the request).
inline size_t recordRoom(const RecordParts &r) { return 48 + r.shape.size() + 11 * r.count + r.texts.size(); }

// Two numbers at once (unaligned loads and stores through memcpy).
typedef uint64_t Pair __attribute__((vector_size(16)));
inline Pair loadPair(const uint64_t *p) {
  Pair v;
  memcpy(&v, p, sizeof v);
  return v;
}
inline void storePair(uint64_t *p, Pair v) { memcpy(p, &v, sizeof v); }

// Whether nums[j] == next[j] for every j < N; then next[j] += step[j]. Pairs at a time: a run
// of register reads, all foretold, is most records.
template <size_t N>
__attribute__((always_inline)) inline bool allForetold(const uint64_t *nums, uint64_t *next, const uint64_t *step) {
  constexpr size_t kPairs = N / 2;
  if (kPairs == 0) {
    if (N == 1 && nums[0] != next[0]) return false;
    if (N == 1) next[0] += step[0];
    return true;
  }
  Pair n[kPairs ? kPairs : 1], d = {0, 0};
#pragma GCC unroll 4
  for (size_t k = 0; k < kPairs; ++k) {
    n[k] = loadPair(next + 2 * k);
    d |= loadPair(nums + 2 * k) ^ n[k];
  }
  uint64_t odd = N % 2 ? nums[N - 1] ^ next[N - 1] : 0;
  if ((d[0] | d[1] | odd) != 0) return false;
#pragma GCC unroll 4
  for (size_t k = 0; k < kPairs; ++k) storePair(next + 2 * k, n[k] + loadPair(step + 2 * k));
  if (N % 2) next[N - 1] += step[N - 1];
  return true;
}

// The numbers of a request not all foretold, at `w` (see putFewNumbers()).
template <size_t N>
__attribute__((always_inline)) inline char *putSomeForetold(char *__restrict w, const uint64_t *__restrict nums,
                                                            uint64_t *__restrict pred, uint64_t *bits) {
  uint64_t *__restrict next = pred, *__restrict step = pred + N;
  uint64_t b = 0;
#pragma GCC unroll 8
  for (size_t j = 0; j < N; ++j) {
    uint64_t v = nums[j], last = next[j] - step[j];
    if (v == next[j]) b |= 1ull << j;
    else w = putVarint(w, v);
    step[j] = v - last;
    next[j] = v + step[j];
  }
  *bits = b;
  return w;
}

// The numbers of a request after its shape's foretelling, at `w`: each one not foretold is
// written; bit j of the result is set when number j (j < 64) was foretold. `pred` holds the
// shape's N numbers foretold for the next request (its last ones plus their steps), then the N
// steps. The end of what it wrote.
template <size_t N>
__attribute__((always_inline)) inline char *putFewNumbers(char *__restrict w, const uint64_t *__restrict nums,
                                                          uint64_t *__restrict pred, uint64_t *bits) {
  static_assert(N < 64, "no marks of their own");
  // The shape's count known here: the all-foretold test is one branch, not one a number.
  if (__builtin_expect(allForetold<N>(nums, pred, pred + N), 1)) {
    *bits = (1ull << N) - 1;
    return w;
  }
  return putSomeForetold<N>(w, nums, pred, bits);
}

// A time step at `w`: most are one or two bytes.
inline char *putStep(char *w, uint64_t dt) {
  if (dt < 0x80) {
    *w = (char)dt;
    return w + 1;
  }
  if (dt < 0x4000) {
    w[0] = (char)(dt | 0x80);
    w[1] = (char)(dt >> 7);
    return w + 2;
  }
  return putVarint(w, dt);
}

// The time of a record at `u` units, after the batch's last one (never before it), at `w`.
inline char *putTime(HostRuntime::Batch &b, char *w, uint64_t u) {
  uint64_t dt = u > b.u ? u - b.u : 0;
  b.u += dt;
  return putStep(w, dt);
}

// The numbers of a request of N numbers, its marks in the head at `head` with kind `h`.
template <size_t N>
__attribute__((always_inline)) inline char *putFewInHead(char *head, char *w, unsigned h, const uint64_t *nums,
                                                         uint64_t *pred) {
  static_assert(N <= kMarksInHead, "marks in the head");
  if (__builtin_expect(allForetold<N>(nums, pred, pred + N), 1)) {
    *head = (char)(h | ((1u << N) - 1) << 2);  // every mark set: a constant
    return w;
  }
  uint64_t bits;
  w = putSomeForetold<N>(w, nums, pred, &bits);
  *head = (char)(h | (unsigned)bits << 2);
  return w;
}

// A request's record at `w` in any form (see journal.cpp); b.count < kShapeMax. `known` is the
// shape's slot + 1 when the caller knows it is in the batch there, else 0. The end of what it
// wrote.
char *putRecordGeneral(HostRuntime::Batch &b, char *w, const RecordParts &r, uint64_t seq, uint64_t u,
                       uint32_t known);

// The common record: a shape of slot `known` - 1 of the batch, the next seq of the batch, its
// marks all in the head.
__attribute__((always_inline)) inline char *putKnownRecord(HostRuntime::Batch &b, char *w, const RecordParts &r,
                                                           uint64_t seq, uint64_t u, uint32_t known) {
  // What the record needs of the batch is read before its first byte is written (a byte may
  // be any object's, for the compiler).
  const HostRuntime::Batch::Slot &s = b.slots[known - 1];
  uint32_t id = s.id;
  uint64_t *pred = b.pred.data() + s.predAt;
  bool same = b.last == known;
  uint64_t dt = u > b.u ? u - b.u : 0;
  b.u += dt;
  b.last = known;
  b.seq = seq;
  char *head = w++;
  unsigned h = 3;
  if (!same) {
    h = 2;
    w = putVarint(w, id);
  }
  w = putStep(w, dt);
  switch (r.count) {
    case 0: w = putFewInHead<0>(head, w, h, r.nums, pred); break;
    case 1: w = putFewInHead<1>(head, w, h, r.nums, pred); break;
    case 2: w = putFewInHead<2>(head, w, h, r.nums, pred); break;
    case 3: w = putFewInHead<3>(head, w, h, r.nums, pred); break;
    case 4: w = putFewInHead<4>(head, w, h, r.nums, pred); break;
    case 5: w = putFewInHead<5>(head, w, h, r.nums, pred); break;
    default: w = putFewInHead<6>(head, w, h, r.nums, pred); break;
  }
  if (!r.texts.empty()) {
    memcpy(w, r.texts.data(), r.texts.size());
    w += r.texts.size();
  }
  return w;
}

// A request's record at `w`: the common form when it is one, else the general one.
__attribute__((always_inline)) inline char *putRecord(HostRuntime::Batch &b, char *w, const RecordParts &r,
                                                      uint64_t seq, uint64_t u, uint32_t known = 0) {
  if (known && seq == b.seq + 1 && r.count <= kMarksInHead) return putKnownRecord(b, w, r, seq, u, known);
  return putRecordGeneral(b, w, r, seq, u, known);
}

// Every record the front does not take.
void recordRequest(const RecordParts &rec, std::string_view fault, HostRuntime *rt,
                   std::atomic<uint64_t> *slot) noexcept;

// The front: a record of a prepared shape with at most kMarksInHead numbers that the batch
// already has, the journal on for the host's generation and room in the pending journal. False,
// nothing done, for anything else. The bytes are those recordRequest() would write.
__attribute__((always_inline)) inline bool recordKnown(const RecordParts &rec, HostRuntime &rt,
                                                       std::atomic<uint64_t> &slot) noexcept {
  // A copy of its own, made before the lock (which no load may cross): its count and sizes
  // stay known to the compiler, and no byte written below can change them.
  const RecordParts r = rec;
  if (rt.journalOnAt.load(std::memory_order_acquire) != __atomic_load_n(&rt.page->generation, __ATOMIC_ACQUIRE))
    return false;
  JournalGuard g(rt);
  HostRuntime::Batch &b = rt.batch;
  // One compare proves the batch (of this process) has the shape at that slot, a record
  // already and room for no new shape to be needed.
  uint64_t c = slot.load(std::memory_order_relaxed);
  if ((c & ~0xFFFFull) != b.front || rt.pendingPid != g_selfPid.load(std::memory_order_relaxed)) return false;
  char *p = rt.pending;
  PendingHead *ph = reinterpret_cast<PendingHead *>(p);
  uint64_t used = ph->used;
  if (used + recordRoom(r) > kPendingCap) return false;
  uint64_t seq = nextSeq(g);
  uint64_t u = ph->tsc ? ticks() : nowNs();
  char *w = p + kPendingHead + used;
  uint32_t known = (uint32_t)(c & 0xFFFF);
  char *end = __builtin_expect(seq == b.seq + 1, 1) ? putKnownRecord(b, w, r, seq, u, known)
                                                    : putRecordGeneral(b, w, rec, seq, u, known);
  __atomic_store_n(&ph->used, (uint64_t)(end - p - kPendingHead), __ATOMIC_RELEASE);
  return true;
}

}  // namespace journalrec

// Keeps the line of a driver or seam request in the process's pending journal, written with
// the next batch (see journal.cpp); honours `journal = off`. `fault` is the fired rule's text
// or empty; `rt` the runtime of the host in use, or null; `slot` a prepared shape's cache of
// its number in the pending batch (see PreparedShape), or null.
__attribute__((always_inline)) inline void journalRequest(const RecordParts &rec, std::string_view fault,
                                                          HostRuntime *rt,
                                                          std::atomic<uint64_t> *slot = nullptr) noexcept {
  if (rt && slot && fault.empty() && rec.count <= journalrec::kMarksInHead &&
      journalrec::recordKnown(rec, *rt, *slot))
    return;
  // A copy for the call: the caller's parts need not be in memory when the front takes them.
  const RecordParts parts = rec;
  journalrec::recordRequest(parts, fault, rt, slot);
}

}  // namespace zvsim
