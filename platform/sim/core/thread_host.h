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
  // absent name compares a null with a null) and the last one.
  const char *const *at[4] = {};
  const char *want[4] = {};
  // `envp` once they are set, else this object's own address (never an environment).
  const void *fastEnv = this;
};

// Nothing that names the host changed since `t` was filled: the array compared first (the
// places only point into it while it is the one), the rest in one test.
inline bool envSame(const SeenEnv &t) {
  char **env = environ;
  if (static_cast<const void *>(env) != t.fastEnv) return false;
  uintptr_t d = (uintptr_t)env[t.n] | ((uintptr_t)*t.at[0] ^ (uintptr_t)t.want[0]) |
                ((uintptr_t)*t.at[1] ^ (uintptr_t)t.want[1]) | ((uintptr_t)*t.at[2] ^ (uintptr_t)t.want[2]) |
                ((uintptr_t)*t.at[3] ^ (uintptr_t)t.want[3]);
  return d == 0;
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
  // Moves whenever any field above may have changed (the thread looked for its host the long
  // way, or replaced it) and whenever the thread's folder name changes (env->serial): what a
  // driver keeps of the thread's model holds while it stands and envSame(*env) holds.
  uint64_t lane = 1;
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

}  // namespace zvsim
