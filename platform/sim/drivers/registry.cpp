// The registry of simulated drivers that libvmkmgmt and the OS seam consult.
#include "zvsim/driver.h"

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
// Copied on registration (a few, at start), so that a look-up takes no lock: every open of
// the seam asks.
std::atomic<const std::vector<CharDevDriver *> *> &chardev() {
  static std::atomic<const std::vector<CharDevDriver *> *> v{new std::vector<CharDevDriver *>};
  return v;
}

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
  auto *next = new std::vector<CharDevDriver *>(*chardev().load(std::memory_order_acquire));
  next->push_back(d);
  // The former list stays: a look-up under way may still be reading it.
  chardev().store(next, std::memory_order_release);
}

CharDevDriver *findCharDevDriver(const std::string &hostPath) {
  for (CharDevDriver *d : *chardev().load(std::memory_order_acquire))
    if (d->owns(hostPath)) return d;
  return nullptr;
}

}  // namespace zvsim
