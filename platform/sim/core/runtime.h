// The per-process side of a host folder: the lock file kept open and its page mapped, the
// state word, and the caches of mutable stores that the state word keeps honest.
//
// Two words of the lock page say what changed since a process last looked:
//   generation  the description or the rendered files (zvsim-ctl set/hotplug/reset, a
//               Session change): the model is loaded again (currentHost()).
//   state       every write of a mutable store (settings, port state, registers, NVM, fault
//               counters, a board's own files): odd while a write is under way, even after.
// A read compares the word it cached against the page (a load from the shared mapping) and
// answers from memory when they agree; only a moved word makes it read the files again.
#pragma once

#include <stdint.h>
#include <sys/single_threaded.h>
#include <sys/types.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/internal.h"

namespace zvsim {

struct FaultPlan;  // fault.cpp

struct HostRuntime {
  std::string dir;
  int fd = -1;               // <dir>/lock, open for the life of the process
  LockPage *page = nullptr;  // its first page, shared by every process of the host
  std::recursive_mutex mu;   // holders of the flock inside this process
  int depth = 0;             // nested StateLock holds of the thread owning `mu`
  bool exclusive = false;    // the flock is held exclusive
  uint64_t writeBase = 0;    // odd state word of the write under way, 0 when none
  pid_t owner = 0;           // process that opened `fd` (a forked child opens its own)
  std::atomic<std::thread::id> holder{};  // thread holding the flock, if any

  // This process's pending journal (journal.cpp), guarded by the spin lock `journalBusy`
  // (taken after `mu` when both are: a holder of the spin lock takes nothing else).
  std::atomic<bool> journalBusy{false};
  int pendingFd = -1;
  char *pending = nullptr;
  pid_t pendingPid = 0;
  // The shapes of the records in the pending batch (journal.cpp): a shape seen before is
  // written as its number, a number it foretells as a bit.
  struct Batch {
    struct Slot {
      uint64_t hash = 0;  // 0: free
      uint32_t off = 0, len = 0, id = 0;
      uint32_t predAt = 0;  // in `pred`: its numbers' last values and steps
    };
    std::vector<Slot> slots;    // the shapes by id (a slot + 1 is its id + 1)
    std::vector<uint32_t> table;  // open addressing, a power of two: id + 1 (0: free)
    std::string shapes;         // their bytes, one after another
    std::vector<uint64_t> pred;
    uint32_t count = 0;
    uint32_t last = 0;          // id of the last record's shape, + 1 (0: none)
    uint64_t seq = 0, u = 0;    // of the batch's last record (u: its time units)
    uint64_t tag = 0;           // new for every batch of the process (0: none yet)
    // tag << 16 while the journal's front may take a record of a shape the batch has (see
    // core/journal_front.h): the batch has a record, and room for shapes; else kFrontShut.
    static constexpr uint64_t kFrontShut = ~0xFFFFull;
    uint64_t front = kFrontShut;
  } batch;

  // The journal mode of the description of generation `journalMode >> 2` (1 on, 2 off,
  // 3 files in the low bits); 0 before a load.
  std::atomic<uint64_t> journalMode{0};
  // The generation whose description has the journal "on" or "files"; ~0 when none.
  std::atomic<uint64_t> journalOnAt{~0ull};

  // The fault plan as read at state word `planSeen` (fault.cpp); `planEmptyAt` is that word
  // when the plan was empty, so that a request with nothing armed only compares two words.
  std::mutex planMu;
  uint64_t planSeen = ~0ull;
  std::shared_ptr<const FaultPlan> plan;
  std::atomic<uint64_t> planEmptyAt{~0ull};

  // Store files by path, valid while the state word equals `seen`.
  std::mutex cacheMu;
  uint64_t seen = ~0ull;
  std::unordered_map<std::string, std::shared_ptr<const Store>> stores;
};

// The runtime of folder `dir` (created on first use; never freed). Null when the lock file
// cannot be opened or mapped. A folder removed since (its page marked retired) is opened again.
HostRuntime *hostRuntime(const std::string &dir);

// A load from the shared page: every read from memory compares it first.
inline uint64_t stateWord(const HostRuntime &rt) { return __atomic_load_n(&rt.page->state, __ATOMIC_ACQUIRE); }
// faultPlanMayMatch(), with nothing armed as seen at the state word now a single compare.
inline bool faultMayMatch(HostRuntime *rt, const std::vector<std::string> &targets, std::string_view op) {
  if (rt && rt->planEmptyAt.load(std::memory_order_acquire) == stateWord(*rt)) return false;
  return faultPlanMayMatch(rt, targets, op);
}
// Forgets this process's pending journal lines of `rt` (its folder is going).
void journalDiscard(HostRuntime &rt);
// Marks the lock page so that processes still holding it map the folder's new lock file.
void retireHost(const std::string &dir);

// Holds the journal's spin lock of a runtime: a few instructions when no other thread has it.
// In a process that has never made a thread it is taken by a plain load and store of the same
// flag (no other thread can race for it, and one held already still waits); a thread is only
// made by the one running, never while it holds the lock, so a lock taken that way is released
// as any other.
class JournalGuard {
 public:
  explicit JournalGuard(HostRuntime &rt) : rt_(&rt) {
    if (__libc_single_threaded) {
      single_ = true;
      if (rt.journalBusy.load(std::memory_order_relaxed)) wait(rt.journalBusy);
      else rt.journalBusy.store(true, std::memory_order_relaxed);
      // Nothing guarded moves before the store, even for a signal handler.
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else if (rt.journalBusy.exchange(true, std::memory_order_acquire)) {
      wait(rt.journalBusy);
    }
  }
  __attribute__((always_inline)) ~JournalGuard() { unlock(); }
  JournalGuard(const JournalGuard &) = delete;
  JournalGuard &operator=(const JournalGuard &) = delete;
  __attribute__((always_inline)) void unlock() {
    if (rt_) rt_->journalBusy.store(false, std::memory_order_release);
    rt_ = nullptr;
  }
  // Whether the process had no other thread when the lock was taken (it has none while the
  // lock is held).
  bool single() const { return single_; }

 private:
  static void wait(std::atomic<bool> &busy);
  HostRuntime *rt_;
  bool single_ = false;
};

// Every runtime of this process.
void forEachRuntime(void (*fn)(HostRuntime &));

// The flock of the host without the state protocol (the journal's own appends).
void lockRuntime(HostRuntime &rt, bool exclusive);
void unlockRuntime(HostRuntime &rt);

// The store at `path` as last written (an empty store when the file is absent), from the
// cache while the state word has not moved. Never null.
std::shared_ptr<const Store> cachedStore(const std::string &dir, const std::string &path);

// The process id, cached (reset in a forked child).
// Used inside the library only: hidden, it is reached without the symbol table.
extern std::atomic<pid_t> g_selfPid __attribute__((visibility("hidden")));
pid_t selfPidSlow();
inline pid_t selfPid() {
  pid_t p = g_selfPid.load(std::memory_order_relaxed);
  return p ? p : selfPidSlow();
}

// Temporary files left by writers that are gone (`*.tmp.<pid>`, `*.new.<pid>`, `*.old.<pid>`,
// pending journals): whether the process `pid` has ended.
bool processGone(pid_t pid);

}  // namespace zvsim

#include "core/journal_front.h"  // journalRequest(): it needs the runtime whole
