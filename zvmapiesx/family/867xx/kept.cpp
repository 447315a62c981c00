// The kept reads of the 867xx functions, dropped as a whole when the driver channel's change
// count moves (a write is rare: the other adapters are then simply read again).
#include "kept.h"

#include <string.h>

#include <string>

#include "zv_native.h"

namespace zv867xx {

namespace {

struct Store {
  bool set = false;
  unsigned changes = 0;
  std::unordered_map<std::string, Kept> byFunction;
  // The last function asked for: runs of reads come for one function.
  std::string lastName;
  Kept *last = nullptr;
};

Store &store() {
  static Store s;
  return s;
}

}  // namespace

Kept &kept(const ADAPTER_INFO *p) {
  Store &s = store();
  const unsigned now = zv_b4_native_changes();
  if (!s.set || s.changes != now) {
    s.byFunction.clear();
    s.last = nullptr;
    s.changes = now;
    s.set = true;
  }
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
