// What a thread keeps of the host it used last (host.cpp fills it), so that a request finds
// its model with a few compares, inline where requests are most frequent.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "core/internal.h"
#include "zvsim/host.h"

extern char **environ;

namespace zvsim {

// The environment array as last seen: while it is the same array, as long, with the same
// entries at the places the three names were found, nothing that names the host changed
// (setenv and unsetenv replace, add or move entries).
struct SeenEnv {
  std::string env[3];
  bool set[3] = {false, false, false};
  std::string dir;
  bool valid = false;
  char **envp = nullptr;
  size_t n = 0;
  const char *lastEntry = nullptr;
  long idx[3] = {-1, -1, -1};
  const char *entry[3] = {nullptr, nullptr, nullptr};
  uint64_t serial = 0;  // moved whenever `dir` changes
  // The same test as pointers to compare while `envp` is the array: the three entries (an
  // absent name compares a null with a null) and the last one; `fast` once they are set.
  const char *const *at[4] = {};
  const char *want[4] = {};
  bool fast = false;
};

// Nothing that names the host changed since `t` was filled.
inline bool envSame(const SeenEnv &t) {
  char **env = environ;
  return t.fast && env == t.envp && env[t.n] == nullptr && *t.at[0] == t.want[0] && *t.at[1] == t.want[1] &&
         *t.at[2] == t.want[2] && *t.at[3] == t.want[3];
}

// The host a thread used last, so that a request finds it without the shared lock. Held
// through a plain thread-local pointer to a block that is never freed (a request made while
// the thread ends, its thread-locals gone, still finds it); the thread's end drops the host.
struct ThreadHost {
  HostLease::Open leases;     // open HostLease objects of the thread
  HostRuntime *rt = nullptr;
  const LockPage *page = nullptr;  // rt->page, or null with rt
  uint64_t serial = 0;  // of the thread's folder name `rt` was found for
  uint64_t generation = 0;  // host's
  HostPtr host;
  std::vector<HostPtr> kept;  // models replaced while a lease was open
  const SeenEnv *env = nullptr;  // the thread's
};

// The thread's block, null before its first request (no initialiser: no lookup call).
extern __thread ThreadHost *t_host __attribute__((tls_model("initial-exec")));

// The environment as seen, the same folder name as last time, its lock page neither retired
// nor moved on: a few compares.
inline bool threadHostCurrent(const ThreadHost &t) {
  const SeenEnv &e = *t.env;
  const LockPage *p = t.page;
  return p && t.serial == e.serial && envSame(e) && !__atomic_load_n(&p->retired, __ATOMIC_ACQUIRE) &&
         __atomic_load_n(&p->generation, __ATOMIC_ACQUIRE) == t.generation && t.host;
}

// Frees the models the thread replaced while its leases were open (the last one ended).
void dropKeptModels(ThreadHost &t);

// A HostLease taken inline, only when the thread's model is current: host() is null otherwise
// (take a HostLease then). Same lifetime rule: a model replaced while it is open lives on.
class ThreadLease {
 public:
  ThreadLease() : t_(t_host) {
    if (__builtin_expect(t_ && threadHostCurrent(*t_), 1)) ++t_->leases.count;
    else t_ = nullptr;
  }
  ~ThreadLease() {
    if (t_ && --t_->leases.count == 0 && t_->leases.kept) dropKeptModels(*t_);
  }
  ThreadLease(const ThreadLease &) = delete;
  ThreadLease &operator=(const ThreadLease &) = delete;
  Host *host() const { return t_ ? t_->host.get() : nullptr; }

 private:
  ThreadHost *t_;
};

}  // namespace zvsim
