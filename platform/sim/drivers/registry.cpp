// The registry of simulated drivers that libvmkmgmt and the OS seam consult.
#include "zvsim/driver.h"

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
std::vector<CharDevDriver *> &chardev() {
  static std::vector<CharDevDriver *> v;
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
  chardev().push_back(d);
}

CharDevDriver *findCharDevDriver(const std::string &hostPath) {
  std::vector<CharDevDriver *> v;
  {
    std::lock_guard<std::mutex> g(lock());
    v = chardev();
  }
  for (CharDevDriver *d : v)
    if (d->owns(hostPath)) return d;
  return nullptr;
}

}  // namespace zvsim
