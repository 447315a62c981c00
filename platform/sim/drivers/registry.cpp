// The registry of simulated drivers that libvmkmgmt and the OS seam consult.
#include "zvsim/driver.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>

namespace zvsim {
namespace {

// Function-local statics: drivers register from static initialisers of other files.
std::mutex &lock() {
  static std::mutex m;
  return m;
}
std::vector<MgmtDriver *> &mgmt() {
  static std::vector<MgmtDriver *> v;
  return v;
}
// Filled by the static initialisers of the drivers (constant-initialised, so ready before
// them) and never changed after: a look-up takes no lock, and every open of the seam asks.
constexpr size_t kMaxCharDev = 16;
CharDevDriver *g_chardev[kMaxCharDev];
std::atomic<size_t> g_chardevCount{0};

}  // namespace

void registerMgmtDriver(MgmtDriver *d) {
  std::lock_guard<std::mutex> g(lock());
  mgmt().push_back(d);
}

std::vector<MgmtDriver *> mgmtDrivers() {
  std::lock_guard<std::mutex> g(lock());
  return mgmt();
}

MgmtDriver *findMgmtDriver(const std::string &name) {
  std::lock_guard<std::mutex> g(lock());
  for (MgmtDriver *d : mgmt())
    if (d->api().name == name) return d;
  return nullptr;
}

void registerCharDevDriver(CharDevDriver *d) {
  std::lock_guard<std::mutex> g(lock());
  size_t n = g_chardevCount.load(std::memory_order_relaxed);
  if (n == kMaxCharDev) {
    fprintf(stderr, "zvsim: too many device-file drivers\n");
    abort();
  }
  g_chardev[n] = d;
  g_chardevCount.store(n + 1, std::memory_order_release);
}

CharDevDriver *findCharDevDriver(const std::string &hostPath) {
  const size_t n = g_chardevCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i)
    if (g_chardev[i]->owns(hostPath)) return g_chardev[i];
  return nullptr;
}

}  // namespace zvsim
