// The kept reads of the 867xx functions and adapters, dropped as a whole when the driver
// channel's change count moves (a write is rare: the other adapters are then simply read again).
#include "kept.h"

#include <string.h>

#include <array>
#include <cstdint>
#include <string>

#include "zv_native.h"

namespace zv867xx {

namespace {

struct Store {
  bool set = false;
  unsigned changes = 0;
  std::unordered_map<std::string, Kept> byFunction;
  // The stored copy's port features by adapter (its PCI domain, bus and device).
  std::unordered_map<uint64_t, std::array<U32, 4> > storedByAdapter;
  // The last function asked for: runs of reads come for one function.
  std::string lastName;
  Kept *last = nullptr;
};

Store &store() {
  static Store s;
  return s;
}

// The store as the driver channel's change count leaves it: emptied when the count moved.
Store &current() {
  Store &s = store();
  const unsigned now = zv_b4_native_changes();
  if (!s.set || s.changes != now) {
    s.byFunction.clear();
    s.storedByAdapter.clear();
    s.last = nullptr;
    s.changes = now;
    s.set = true;
  }
  return s;
}

uint64_t adapterKey(const ADAPTER_INFO *p) {
  return ((uint64_t)p->domain_no << 32) | ((uint64_t)(p->bus_no & 0xFFFF) << 16) | (p->device_no & 0xFFFF);
}

}  // namespace

const U32 *keptStoredFeatures(const ADAPTER_INFO *p) {
  Store &s = current();
  auto at = s.storedByAdapter.find(adapterKey(p));
  return at == s.storedByAdapter.end() ? nullptr : at->second.data();
}

void keepStoredFeatures(const ADAPTER_INFO *p, const U32 (&features)[4]) {
  current().storedByAdapter[adapterKey(p)] = {features[0], features[1], features[2], features[3]};
}

Kept &kept(const ADAPTER_INFO *p) {
  Store &s = current();
  const char *name = reinterpret_cast<const char *>(p->service_name);
  const size_t n = strnlen(name, sizeof p->service_name);
  if (s.last && s.lastName.size() == n && memcmp(s.lastName.data(), name, n) == 0) return *s.last;
  s.lastName.assign(name, n);
  s.last = &s.byFunction[s.lastName];
  return *s.last;
}

U32 keptReg(ADAPTER_INFO *p, U32 reg, U32 *value) {
  Kept &k = kept(p);
  auto at = k.regs.find(reg);
  if (at == k.regs.end()) {
    KeptWord w = {0, 0};
    w.status = reg_read(p, reg, &w.value);
    at = k.regs.emplace(reg, w).first;
  }
  if (at->second.status == 0 && value) *value = at->second.value;
  return at->second.status;
}

}  // namespace zv867xx
