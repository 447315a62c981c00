// The native driver channel's front: opening both management APIs, the instance tables,
// the device-type lookup and the dispatch to the per-driver operations.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "native_internal.h"
#include "zv_native.h"
#include "zv_scan.h"
#include "zv_vmkmgmt.h"
#include "zvmapi_log.h"

namespace zvnative {

Channel g_b4, g_b3;

namespace {

// Moves on with either channel's epoch: one word tells a kept answer that neither table moved.
std::atomic<unsigned> g_tables{0};

void moved(Channel &c) {
  c.epoch.fetch_add(1, std::memory_order_acq_rel);
  c.changes.fetch_add(1, std::memory_order_acq_rel);
  g_tables.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace

namespace {

// The last name looked up in a channel and where it was (-1: absent), per thread: requests
// come in runs on one device, and each would otherwise scan both tables.
struct LastLookup {
  const Channel *channel = nullptr;
  unsigned epoch = 0;
  int at = -1;
  char name[ZV_NATIVE_NAME_LEN + 1] = {};
};

}  // namespace

// The rows of a channel's table by name (the first row of a name), per thread, as of the
// table's epoch: a host of many functions asks for each by name, and a look along the table
// for each grew with the table.
static int indexOf(const Channel &c, unsigned epoch, std::string_view name) {
  struct Index {
    const Channel *channel = nullptr;
    unsigned epoch = 0, count = 0;
    std::unordered_map<std::string, int> rows;
  };
  static thread_local Index index[2];
  Index &x = index[&c == &g_b4 ? 0 : 1];
  if (x.channel != &c || x.epoch != epoch || x.count != c.count) {
    x.rows.clear();
    for (unsigned i = 0; i < c.count && i < ZV_NATIVE_MAX_PORTS; ++i) {
      const char *iface = c.table[i].Iface;
      if (iface[0]) x.rows.emplace(std::string(iface, strnlen(iface, ZV_NATIVE_NAME_LEN)), (int)i);
    }
    x.channel = &c;
    x.epoch = epoch;
    x.count = c.count;
  }
  auto at = x.rows.find(std::string(name));
  return at == x.rows.end() ? -1 : at->second;
}

bool findInstance(const Channel &c, const char *device, uint64_t *id) {
  if (!device) return false;
  static thread_local LastLookup last[2] __attribute__((tls_model("initial-exec")));
  LastLookup &l = last[&c == &g_b4 ? 0 : 1];
  unsigned epoch = c.epoch.load(std::memory_order_acquire);
  // The table compares only the first ZV_NATIVE_NAME_LEN bytes, so they decide the answer.
  if (l.channel != &c || l.epoch != epoch || strncmp(l.name, device, ZV_NATIVE_NAME_LEN) != 0) {
    size_t n = strnlen(device, ZV_NATIVE_NAME_LEN);
    l.at = indexOf(c, epoch, std::string_view(device, n));
    memcpy(l.name, device, n);
    l.name[n] = '\0';
    l.channel = &c;
    l.epoch = epoch;
  }
  if (l.at < 0) return false;
  *id = c.table[l.at].instanceId;
  return true;
}

namespace {

// Per thread, the last name resolved and its answer, valid while neither table moves.
struct LastResolved {
  unsigned tables = 0;  // g_tables when kept
  bool set = false;
  // Bits 0..len of a 16-byte compare when the name is a kpnentv one shorter than 16 bytes, else 0.
  unsigned shortMask = 0;
  const Channel *channel = nullptr;
  uint64_t id = 0;
  alignas(16) char name[ZV_NATIVE_NAME_LEN + 16] = {};  // zero past the name's end
};
// The library goes into programs, not loaded modules: the initial-exec model costs one load.
thread_local LastResolved t_resolved __attribute__((tls_model("initial-exec")));

// Whether `device` names what l holds, as the tables compare names (their first
// ZV_NATIVE_NAME_LEN bytes).
inline bool sameName(const LastResolved &l, const char *device) {
  return strncmp(l.name, device, ZV_NATIVE_NAME_LEN) == 0;
}

// Both tables searched for `device` (kept out of the hot reads' frames).
__attribute__((noinline)) const Channel *resolveAgain(const char *device, uint64_t *id, unsigned tables) {
  LastResolved &l = t_resolved;
  l.channel = findInstance(g_b3, device, &l.id) ? &g_b3 : findInstance(g_b4, device, &l.id) ? &g_b4 : nullptr;
  size_t n = strnlen(device, ZV_NATIVE_NAME_LEN);
  memset(l.name, 0, sizeof l.name);
  memcpy(l.name, device, n);
  l.shortMask = l.channel == &g_b4 && n < 16 ? (2u << n) - 1 : 0;
  l.tables = tables;
  l.set = true;
  if (l.channel) *id = l.id;
  return l.channel;
}

// The thread's last answer while it holds for `device`, else nullptr.
inline const LastResolved *lastFor(const char *device) {
  const LastResolved &l = t_resolved;
  if (__builtin_expect(device && l.set && l.tables == g_tables.load(std::memory_order_acquire) &&
                           sameName(l, device),
                       1))
    return &l;
  return nullptr;
}

// As lastFor, for a kpnentv name a single compare can tell, else nullptr (the general road
// decides). A short name is compared in one 16-byte load that stays inside the page of the
// name's first byte, so it cannot fault; the bytes past the name's end are masked off.
__attribute__((no_sanitize_address)) inline const LastResolved *lastKpnentv(const char *device) {
#if defined(__SSE2__)
  const LastResolved &l = t_resolved;
  // shortMask is 0 until a kpnentv name is kept.
  if (__builtin_expect(device && l.shortMask && ((uintptr_t)device & 4095) <= 4096 - 16 &&
                           l.tables == g_tables.load(std::memory_order_acquire),
                       1)) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(device));
    __m128i b = _mm_load_si128(reinterpret_cast<const __m128i *>(l.name));
    unsigned eq = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
    if (__builtin_expect((eq & l.shortMask) == l.shortMask, 1)) return &l;
  }
#endif
  (void)device;
  return nullptr;
}

inline const Channel *resolveInline(const char *device, uint64_t *id) {
  if (!device) return nullptr;
  if (const LastResolved *l = lastFor(device)) {
    if (l->channel) *id = l->id;
    return l->channel;
  }
  return resolveAgain(device, id, g_tables.load(std::memory_order_acquire));
}

// A register (config false) or configuration read on whichever driver serves `device`.
template <bool config>
__attribute__((noinline)) ZV_STATUS readAgain(const char *device, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  uint64_t id;
  const Channel *c = resolveInline(device, &id);
  if (!c) return ZV_NATIVE_ST_NOT_FOUND;
  return c == &g_b3 ? b3Read(id, config, offset, size, data) : b4Read(id, config, hw_fun, offset, size, data);
}

// Its own frame, and the front's arguments in the same places: the front stays a leaf that
// jumps to one of the two roads.
template <bool config>
__attribute__((noinline)) ZV_STATUS b4Hot(uint64_t id, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  return b4ReadAt(id, config ? KPNENTV_CMD_PCI_CFG_READ : KPNENTV_CMD_REG_READ, config ? 0 : hw_fun, offset, size,
                  data);
}

template <bool config>
inline ZV_STATUS hotRead(const char *device, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  if (const LastResolved *l = lastKpnentv(device)) return b4Hot<config>(l->id, hw_fun, offset, size, data);
  return readAgain<config>(device, hw_fun, offset, size, data);
}

}  // namespace

const Channel *resolve(const char *device, uint64_t *id) { return resolveInline(device, id); }

// ---- Fixed configuration dwords

namespace {
struct KeptConfig {
  std::mutex lock;
  bool set = false;
  unsigned changes = 0;
  std::unordered_map<uint64_t, U32> words;  // by instance and offset
};
KeptConfig &keptConfig() {
  static KeptConfig *k = new KeptConfig;  // asked until the very end
  return *k;
}
uint64_t configKey(uint64_t id, U32 offset) { return (id << 8) ^ offset; }
}  // namespace

bool keptConfigDword(uint64_t id, U32 offset, U32 *value) {
  KeptConfig &k = keptConfig();
  std::lock_guard<std::mutex> g(k.lock);
  const unsigned now = g_b4.changes.load(std::memory_order_acquire);
  if (!k.set || k.changes != now) return false;
  auto at = k.words.find(configKey(id, offset));
  if (at == k.words.end()) return false;
  *value = at->second;
  return true;
}

void keepConfigDword(uint64_t id, U32 offset, U32 value) {
  KeptConfig &k = keptConfig();
  std::lock_guard<std::mutex> g(k.lock);
  const unsigned now = g_b4.changes.load(std::memory_order_acquire);
  if (!k.set || k.changes != now) {
    k.words.clear();
    k.changes = now;
    k.set = true;
  }
  k.words[configKey(id, offset)] = value;
}

// ---- ReadOnce

// The records a scope keeps, each request as sent and its answer as it came back side by side
// in one buffer: a scope is made for every composite read, and room of its own for each record
// costs more than the look-ups it spares.
struct ReadMemo {
  struct Answer {
    const Channel *channel;
    uint64_t instance, callbackId;
    uint32_t size, at;  // the record's size, and where its request starts in `bytes`
    unsigned changes;   // the channel's change count when asked: a later change makes it old
    int rc;
  };
  std::vector<Answer> answers;
  std::vector<unsigned char> bytes;
  // A scope around a refresh of the host keeps hundreds: past a few, answers are found by
  // the request's instance and callback.
  static constexpr size_t kLooked = 16;
  std::unordered_multimap<uint64_t, size_t> byKey;

  const unsigned char *asked(const Answer &a) const { return bytes.data() + a.at; }
  const unsigned char *answer(const Answer &a) const { return bytes.data() + a.at + a.size; }

  static uint64_t key(const Channel &c, uint64_t instance, uint64_t callbackId) {
    return (instance * 0x9E3779B97F4A7C15ull) ^ (callbackId << 48) ^ (uint64_t)(uintptr_t)&c;
  }
  const Answer *find(const Channel &c, uint64_t instance, uint64_t callbackId, const void *request, size_t n) const {
    const unsigned changes = c.changes.load(std::memory_order_acquire);
    auto same = [&](const Answer &a) {
      return a.channel == &c && a.instance == instance && a.callbackId == callbackId && a.size == n &&
             a.changes == changes && memcmp(asked(a), request, n) == 0;
    };
    if (answers.size() <= kLooked) {
      for (const Answer &a : answers)
        if (same(a)) return &a;
      return nullptr;
    }
    auto range = byKey.equal_range(key(c, instance, callbackId));
    for (auto it = range.first; it != range.second; ++it)
      if (same(answers[it->second])) return &answers[it->second];
    return nullptr;
  }
  // Indexes the answer just added (and, on the way past the first few, those before it).
  void indexLast() {
    if (answers.size() <= kLooked) return;
    for (size_t i = answers.size() == kLooked + 1 ? 0 : answers.size() - 1; i < answers.size(); ++i)
      byKey.emplace(key(*answers[i].channel, answers[i].instance, answers[i].callbackId), i);
  }
};

thread_local ReadMemo *t_readMemo __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {
// The room of the last small scope, given to the next: fresh room for each is pages first
// touched again and again.
thread_local ReadMemo t_spare;
}  // namespace

ReadOnce::ReadOnce() : scope_(t_readMemo) {
  if (ReadMemo *m = scope_.made()) {
    m->answers.swap(t_spare.answers);
    m->bytes.swap(t_spare.bytes);
  }
}

ReadOnce::~ReadOnce() {
  ReadMemo *m = scope_.made();
  if (!m || m->answers.size() > ReadMemo::kLooked) return;  // a refresh's large one goes
  m->answers.clear();
  m->bytes.clear();
  t_spare.answers.swap(m->answers);
  t_spare.bytes.swap(m->bytes);
}

namespace {

// The size of the one record of a request that is answered once in a ReadOnce, else 0.
size_t rememberedSize(const Channel &c, uint64_t callbackId, const void *p1, const void *p2) {
  if (p2) return 0;
  const bool b4 = &c == &g_b4;
  switch (callbackId) {
    case ZV_CB_GENERIC: {
      const zv_mgmt_data_t *r = static_cast<const zv_mgmt_data_t *>(p1);
      // A configuration read: the same command number on both drivers.
      return r->cmd == KPNENTV_CMD_PCI_CFG_READ && r->ptr == 0 ? sizeof *r : 0;
    }
    case ZV_CB_MODULE: return b4 ? sizeof(kpnentv_module_data_t) : sizeof(vbre3_module_data_t);
    case ZV_CB_INSTANCE: return b4 ? sizeof(kpnentv_instance_info_t) : sizeof(vbre3_instance_info_t);
    case ZV_CB_24: return b4 ? sizeof(kpnentv_instance_info_6_1_t) : 0;
    default: return 0;
  }
}

}  // namespace

int invokeRemembered(const Channel &c, uint64_t instance, uint64_t callbackId, void *p1, void *p2) {
  ReadMemo *memo = t_readMemo;
  const size_t n = rememberedSize(c, callbackId, p1, p2);
  if (n != 0) {
    if (const ReadMemo::Answer *a = memo->find(c, instance, callbackId, p1, n)) {
      memcpy(p1, memo->answer(*a), n);
      return a->rc;
    }
  }
  size_t kept = 0;
  if (n != 0) {
    kept = memo->answers.size() + 1;
    const size_t at = memo->bytes.size();
    memo->answers.push_back({&c, instance, callbackId, (uint32_t)n, (uint32_t)at,
                             c.changes.load(std::memory_order_acquire), 0});
    memo->bytes.resize(at + 2 * n);
    memcpy(memo->bytes.data() + at, p1, n);
  }
  t_readMemo = nullptr;  // the request itself goes to the driver
  const int rc = invoke(c, instance, callbackId, p1, p2);
  t_readMemo = memo;
  if (kept) {
    ReadMemo::Answer &a = memo->answers[kept - 1];
    a.rc = rc;
    memcpy(memo->bytes.data() + a.at + n, p1, n);
    memo->indexLast();
  }
  return rc;
}

bool lookup(const Channel &c, const char *device, uint64_t *id, ZV_STATUS *st) {
  if (!findInstance(c, device, id)) {
    *st = ZV_NATIVE_ST_NOT_AVAIL;
    return false;
  }
  return true;
}

void busDeviceFunc(const char *pciBusInfo, U32 *bus, U32 *device_no, U32 *func, U32 *domain) {
  char text[33];
  memcpy(text, pciBusInfo, 32);
  text[32] = '\0';
  int d = 0, b = 0, dv = 0, f = 0;
  long v = 0;
  zvscan::ScanCursor cur(text);
  if (cur.sdec(&v)) d = static_cast<int>(v);
  if (cur.lit(':') && cur.sdec(&v)) b = static_cast<int>(v);
  if (cur.lit(':') && cur.sdec(&v)) dv = static_cast<int>(v);
  if (cur.lit(':') && cur.sdec(&v)) f = static_cast<int>(v);
  if (domain) *domain = (U32)d;
  if (bus) *bus = (U32)b;
  if (device_no) *device_no = (U32)dv;
  if (func) *func = (U32)f;
}

void copyName(char *text, U32 len, const char *field, size_t cap) {
  if (!text || len == 0) return;
  size_t n = strnlen(field, cap);
  if (n > len - 1) n = len - 1;
  memcpy(text, field, n);
  text[n] = '\0';
}

}  // namespace zvnative

using namespace zvnative;

namespace {

// Callback tables of the two management APIs, as the drivers register them.
vmk_MgmtCallbackInfo cb(uint64_t id, vmk_uint32 n, vmk_uint32 s0, vmk_MgmtParmType t0,
                        vmk_uint32 s1 = 0, vmk_MgmtParmType t1 = VMK_MGMT_PARMTYPE_IN) {
  vmk_MgmtCallbackInfo c;
  memset(&c, 0, sizeof c);
  c.location = VMK_MGMT_CALLBACK_KERNEL;
  c.callback = nullptr;
  c.synchronous = 1;
  c.numParms = n;
  c.parmSizes[0] = s0;
  c.parmTypes[0] = t0;
  if (n > 1) {
    c.parmSizes[1] = s1;
    c.parmTypes[1] = t1;
  }
  c.callbackId = id;
  return c;
}

const vmk_MgmtParmType IN = VMK_MGMT_PARMTYPE_IN, OUT = VMK_MGMT_PARMTYPE_OUT,
                       INOUT = VMK_MGMT_PARMTYPE_INOUT;

vmk_MgmtCallbackInfo kpnentv_mgmt_callbacks[10] = {
    cb(16, 1, sizeof(kpnentv_mgmt_data_t), INOUT),
    cb(17, 2, sizeof(uint32_t), IN, sizeof(kpnentv_pf_data_t), INOUT),
    cb(18, 2, sizeof(uint32_t), IN, 172, INOUT),
    cb(19, 1, sizeof(kpnentv_module_data_t), OUT),
    cb(20, 1, sizeof(kpnentv_instance_info_t), OUT),
    cb(21, 1, sizeof(kpnentv_statistics_t), OUT),
    cb(22, 1, 56, INOUT),
    cb(23, 1, sizeof(kpnentv_nvm_data_t), INOUT),
    cb(24, 1, sizeof(kpnentv_instance_info_6_1_t), OUT),
    cb(25, 1, sizeof(kpnentv_sfp_data_t), INOUT),
};

vmk_MgmtCallbackInfo vbre3_mgmt_callbacks[9] = {
    cb(16, 1, sizeof(vbre3_mgmt_data_t), INOUT),
    cb(17, 2, sizeof(uint32_t), IN, sizeof(vbre3_pf_data_t), INOUT),
    cb(18, 2, sizeof(uint32_t), IN, 172, INOUT),
    cb(19, 1, sizeof(vbre3_module_data_t), OUT),
    cb(20, 1, sizeof(vbre3_instance_info_t), OUT),
    cb(21, 1, sizeof(vbre3_statistics_t), OUT),
    cb(22, 1, 0, INOUT),
    cb(23, 1, sizeof(vbre3_nvm_data_t), INOUT),
    cb(24, 2, sizeof(uint32_t), IN, sizeof(vbre3_phy_data_t), INOUT),
};

vmk_MgmtApiSignature makeSig(vmk_uint32 version, const char *name, vmk_uint32 n,
                             vmk_MgmtCallbackInfo *cbs) {
  vmk_MgmtApiSignature s;
  memset(&s, 0, sizeof s);
  s.version = version;
  snprintf(s.name.string, sizeof s.name.string, "%s", name);
  snprintf(s.vendor.string, sizeof s.vendor.string, "%s", "Zavren");
  s.numCallbacks = n;
  s.callbacks = cbs;
  return s;
}

vmk_MgmtApiSignature kpnentv_api_sig =
    makeSig(0x01000101, "kpnentv", 10, kpnentv_mgmt_callbacks);
vmk_MgmtApiSignature vbre3_api_sig = makeSig(0x01000001, "VBRE3", 9, vbre3_mgmt_callbacks);

unsigned g_num_instances = 0;

// Rows from `count` on are always zero (only the first `count` are ever written), so clearing
// stops there and the rest of the table's pages are never touched.
void clearTable(Channel &c) {
  memset(c.table, 0, std::min<size_t>(c.count, ZV_NATIVE_MAX_PORTS) * sizeof c.table[0]);
}

ZV_STATUS openChannel(Channel &c, vmk_MgmtApiSignature *sig, vmk_MgmtCookie cookie) {
  clearTable(c);
  moved(c);
  // A channel that does not open serves no name, whatever an earlier opening listed.
  c.count = 0;
  // Opening again without a close rebuilds the table on a fresh handle.
  if (c.handle) {
    vmk_MgmtUserDestroy(c.handle);
    c.handle = nullptr;
  }
  vmk_MgmtUserHandle h = nullptr;
  if (vmk_MgmtUserInit(sig, cookie, &h) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_init_handle: vmk_MgmtUserInit(%s) failed",
           sig->name.string);
    return ZV_NATIVE_ST_INIT_FAILED;
  }
  c.handle = h;
  // A first room of ZV_NATIVE_MAX_INSTANCES; when the driver has more, a second ask with
  // room for all of them (as far as the table goes).
  std::vector<vmk_MgmtInstances> inst(ZV_NATIVE_MAX_INSTANCES);
  vmk_uint32 n = 0;
  for (vmk_uint32 room = ZV_NATIVE_MAX_INSTANCES;; room = std::min<vmk_uint32>(n, ZV_NATIVE_MAX_PORTS)) {
    inst.assign(room, vmk_MgmtInstances());
    n = room;
    if (vmk_MgmtUserGetInstances(h, &n, inst.data()) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_init_handle: vmk_MgmtUserGetInstances(%s) failed",
             sig->name.string);
      return ZV_NATIVE_ST_LIST_FAILED;
    }
    if (n <= room || room == ZV_NATIVE_MAX_PORTS) break;
  }
  if (n > inst.size()) n = (vmk_uint32)inst.size();
  for (vmk_uint32 i = 0; i < n; ++i) {
    const char *name = vmk_NameToString(&inst[i].instanceName);
    snprintf(c.table[i].Iface, sizeof c.table[i].Iface, "%s", name ? name : "");
    c.table[i].instanceId = inst[i].instanceId;
    c.table[i].num_instances = (int)n;
  }
  c.count = n;
  moved(c);
  return 0;
}

void closeChannel(Channel &c) {
  clearTable(c);
  moved(c);
  if (c.handle) vmk_MgmtUserDestroy(c.handle);
  c.handle = nullptr;
}

}  // namespace

extern "C" {

ZV_STATUS zv_native_init_handle(void) {
  openChannel(b4(), &kpnentv_api_sig, 401);
  openChannel(b3(), &vbre3_api_sig, 0);
  g_num_instances = b4().count + b3().count;
  return 0;
}

ZV_STATUS zv_native_close_handle(void) {
  closeChannel(b4());
  closeChannel(b3());
  return 0;
}

unsigned zv_native_num_instances(void) { return g_num_instances; }

ZV_STATUS zv_native_get_adapter_ports(char (*ports)[ZV_NATIVE_NAME_LEN], unsigned capacity,
                                      unsigned *count) {
  unsigned k = 0, total = 0;
  const Channel *order[2] = {&b4(), &b3()};
  for (const Channel *c : order) {
    for (unsigned i = 0; i < c->count; ++i) {
      if (!c->table[i].Iface[0]) continue;
      ++total;
      if (ports && k < capacity) memcpy(ports[k++], c->table[i].Iface, ZV_NATIVE_NAME_LEN);
    }
  }
  if (count) *count = total;
  return total > capacity ? ZV_NATIVE_ST_NOT_OFFERED : 0;
}

ZV_STATUS zv_native_get_device_type(const char *interface, unsigned *dev_type) {
  uint64_t id;
  const Channel *c = resolve(interface, &id);
  if (!c) return ZV_NATIVE_ST_NOT_FOUND;
  if (dev_type) *dev_type = c == &g_b3 ? ZV_DEV_TYPE_B3 : ZV_DEV_TYPE_B4;
  return 0;
}

}  // extern "C"

// Dispatch: the device type picks the driver's operation.
#define ZV_DISPATCH(B3CALL, B4CALL)                              \
  unsigned t = 0;                                                \
  ZV_STATUS st = zv_native_get_device_type(device, &t);          \
  if (st != 0) return st;                                        \
  if (t == ZV_DEV_TYPE_B3) return B3CALL;                        \
  if (t == ZV_DEV_TYPE_B4) return B4CALL;                        \
  return ZV_NATIVE_ST_BAD_TYPE;

extern "C" {

// The hot reads, a register word at a time.
ZV_STATUS zv_native_read_pci_config(const char *device, U32 offset, U32 size, U32 *data) {
  return hotRead<true>(device, 0, offset, size, data);
}
ZV_STATUS zv_native_read_device_regs(const char *device, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  return hotRead<false>(device, hw_fun, offset, size, data);
}
ZV_STATUS zv_native_write_device_regs(const char *device, U32 hw_fun, U32 offset, U32 size, U32 data) {
  ZV_DISPATCH(zv_b3_native_write_device_regs(device, offset, size, data), ZV_NATIVE_ST_NOT_OFFERED)
}
ZV_STATUS zv_native_get_bus_device_func(const char *device, U32 *bus, U32 *device_no, U32 *func,
                                        U32 *domain) {
  ZV_DISPATCH(zv_b3_native_get_bus_device_func(device, bus, device_no, func, domain),
              zv_b4_native_get_bus_device_func(device, bus, device_no, func, domain))
}
ZV_STATUS zv_native_get_port_number(const char *device, U32 *value) {
  ZV_DISPATCH(zv_b3_native_get_port_number(device, value), zv_b4_native_get_port_number(device, value))
}
ZV_STATUS zv_native_get_mtu(const char *device, U32 *value) {
  ZV_DISPATCH(zv_b3_native_get_mtu(device, value), zv_b4_native_get_mtu(device, value))
}
ZV_STATUS zv_native_get_link_status(const char *device, U32 *value) {
  ZV_DISPATCH(zv_b3_native_get_link_status(device, value), zv_b4_native_get_link_status(device, value))
}
ZV_STATUS zv_native_get_duplex_mode(const char *device, U32 *value) {
  ZV_DISPATCH(zv_b3_native_get_duplex_mode(device, value), zv_b4_native_get_duplex_mode(device, value))
}
ZV_STATUS zv_native_get_media_type(const char *device, U32 *value) {
  ZV_DISPATCH(zv_b3_native_get_media_type(device, value), zv_b4_native_get_media_type(device, value))
}
ZV_STATUS zv_native_get_mac_address(const char *device, mac_addr *MAC) {
  ZV_DISPATCH(zv_b3_native_get_mac_address(device, MAC), zv_b4_native_get_mac_address(device, MAC))
}
static ZV_STATUS b4LinkSpeed(const char *device, U32 *speed) {
  if (zv_b4_native_get_link_speed_v2(device, speed) == 0) return 0;
  return zv_b4_native_get_link_speed(device, speed);
}
ZV_STATUS zv_native_get_link_speed(const char *device, U32 *speed) {
  ZV_DISPATCH(zv_b3_native_get_link_speed(device, speed), b4LinkSpeed(device, speed))
}
ZV_STATUS zv_native_get_autoneg_capability(const char *device, U32 *value) {
  ZV_DISPATCH(zv_b3_native_get_autoneg_capability(device, value), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_driver_name(const char *device, char *text, U32 len) {
  ZV_DISPATCH(zv_b3_native_get_driver_name(device, text, len), zv_b4_native_get_driver_name(device, text, len))
}
ZV_STATUS zv_native_get_driver_version(const char *device, char *text, U32 len) {
  ZV_DISPATCH(zv_b3_native_get_driver_version(device, text, len),
              zv_b4_native_get_driver_version(device, text, len))
}
ZV_STATUS zv_native_get_fw_version(const char *device, char *text, U32 len) {
  ZV_DISPATCH(zv_b3_native_get_fw_version(device, text, len), zv_b4_native_get_fw_version(device, text, len))
}
ZV_STATUS zv_native_get_nvram_size(const char *device, U32 *size) {
  ZV_DISPATCH(zv_b3_native_get_nvram_size(device, size), ZV_NATIVE_ST_NOT_OFFERED)
}
ZV_STATUS zv_native_read_nvram(const char *device, U32 offset, U32 size, void *buffer) {
  ZV_DISPATCH(zv_b3_native_read_nvram(device, offset, size, buffer),
              zv_b4_native_read_nvram(device, offset, size, buffer))
}
ZV_STATUS zv_native_write_nvram(const char *device, U32 offset, U32 size, const void *buffer) {
  ZV_DISPATCH(zv_b3_native_write_nvram(device, offset, size, buffer), ZV_NATIVE_ST_NOT_OFFERED)
}
ZV_STATUS zv_native_get_stats(const char *device, zvmapi_statistics_t *stats) {
  ZV_DISPATCH(zv_b3_native_get_stats(device, stats), zv_b4_native_get_stats(device, stats))
}
ZV_STATUS zv_native_get_rdma_stats(const char *device, zvmapi_rdma_statistics_t *stats) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_AVAIL, zv_b4_native_get_rdma_stats(device, stats))
}
ZV_STATUS zv_native_rdma_info(const char *device, native_rdma_info_t *info) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_AVAIL, zv_b4_native_rdma_info(device, info))
}
ZV_STATUS zv_native_get_sfp_data(const char *device, sfp_read_data sfp, char *buffer, U32 capacity) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_AVAIL, zv_b4_native_get_sfp_data(device, sfp, buffer, capacity))
}
ZV_STATUS zv_native_sfp_params(const char *device, U32 port, sfp_info *params) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_AVAIL, zv_b4_native_sfp_params(device, port, params))
}
ZV_STATUS zv_native_get_keen_an_info(const char *device, U8 *capability) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_AVAIL, zv_b4_native_get_keen_an_info(device, capability))
}
ZV_STATUS zv_native_get_npar_bw(const char *device, zv_native_pf_data *pf) {
  ZV_DISPATCH(zv_b3_native_get_npar_bw(device, pf), zv_b4_native_get_npar_bw(device, pf))
}
ZV_STATUS zv_native_set_npar_bw(const char *device, zv_native_pf_data *pf) {
  ZV_DISPATCH(zv_b3_native_set_npar_bw(device, pf), zv_b4_native_set_npar_bw(device, pf))
}
ZV_STATUS zv_native_get_dcbx_buffer_size(const char *device, U32 *size) {
  ZV_DISPATCH(zv_b3_native_get_dcbx_buffer_size(device, size), zv_b4_native_get_dcbx_buffer_size(device, size))
}
ZV_STATUS zv_native_get_dcbx_buffer_data(const char *device, U32 offset, U32 size, void *buffer,
                                         U32 *sizeRead) {
  ZV_DISPATCH(zv_b3_native_get_dcbx_buffer_data(device, offset, size, buffer, sizeRead),
              zv_b4_native_get_dcbx_buffer_data(device, offset, size, buffer, sizeRead))
}
ZV_STATUS zv_native_diag_test(const char *device, U32 test_id) {
  ZV_DISPATCH(zv_b3_native_diag_test(device, test_id), zv_b4_native_diag_test(device, test_id))
}
ZV_STATUS zv_native_led_test(const char *device, U32 duration, U32 rsvd) {
  ZV_DISPATCH(zv_b3_native_led_test(device, duration, rsvd), zv_b4_native_led_test(device, duration, rsvd))
}
ZV_STATUS zv_native_phy_read(const char *device, U32 phy_id, U32 reg_num, U32 *value) {
  ZV_DISPATCH(zv_b3_native_phy_read(device, phy_id, (U16)reg_num, value), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_phy_write(const char *device, U32 phy_id, U32 reg_num, U32 magic, U32 value) {
  ZV_DISPATCH(zv_b3_native_phy_write(device, phy_id, (U16)reg_num, (U16)magic, value),
              ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_offload_params(const char *device, offload_param *offloads) {
  ZV_DISPATCH(zv_b3_native_get_offload_params(device, offloads), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_ring_buffers(const char *device, ring_param *ring) {
  ZV_DISPATCH(zv_b3_native_get_ring_buffers(device, ring), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_set_ring_buffers(const char *device, ring_param *ring) {
  ZV_DISPATCH(zv_b3_native_set_ring_buffers(device, ring), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_pause_params(const char *device, pause_params *pause) {
  ZV_DISPATCH(zv_b3_native_get_pause_params(device, pause), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_set_pause_params(const char *device, pause_params *pause) {
  ZV_DISPATCH(zv_b3_native_set_pause_params(device, pause), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_wol_info(const char *device, wol_params *wol) {
  ZV_DISPATCH(zv_b3_native_get_wol_info(device, wol), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_wol_magic(const char *device, U32 *enabled) {
  ZV_DISPATCH(zv_b3_native_get_wol_magic(device, enabled), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_set_wol_magic(const char *device, U32 *enable) {
  ZV_DISPATCH(zv_b3_native_set_wol_magic(device, enable), ZV_NATIVE_ST_NOT_AVAIL)
}
ZV_STATUS zv_native_get_fec_mode(const char *device, U32 *mode) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_OFFERED, zv_b4_native_get_fec_mode(device, mode))
}
ZV_STATUS zv_native_set_fec_mode(const char *device, U32 mode) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_OFFERED, zv_b4_native_set_fec_mode(device, mode))
}
ZV_STATUS zv_native_get_nvm_cfg_length(const char *device, U32 option_id, U32 *length) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_OFFERED, zv_kitep_native_get_nvm_cfg_length(device, (U16)option_id, length))
}
ZV_STATUS zv_native_get_nvm_cfg_data(const char *device, U32 option_id, U32 flags, U32 entity,
                                     U32 offset, U32 *data) {
  ZV_DISPATCH(ZV_NATIVE_ST_NOT_OFFERED,
              zv_kitep_native_get_nvm_cfg_data(device, (U16)option_id, (U16)flags, (U8)entity, offset, data))
}

// Values computed from configuration dwords.
static ZV_STATUS cfgDword(const char *device, U32 off, U32 *v) {
  return zv_native_read_pci_config(device, off, 4, v);
}
#define ZV_CFG_FIELD(name, off, expr)                 \
  ZV_STATUS name(const char *device, U32 *value) {    \
    U32 d = 0;                                        \
    ZV_STATUS st = cfgDword(device, off, &d);         \
    if (st == 0 && value) *value = (expr);            \
    return st;                                        \
  }
ZV_CFG_FIELD(zv_native_get_vendor_id, 0, d & 0xFFFF)
ZV_CFG_FIELD(zv_native_get_device_id, 0, d >> 16)
ZV_CFG_FIELD(zv_native_get_subvendor_id, 0x2C, d & 0xFFFF)
ZV_CFG_FIELD(zv_native_get_subven_device_id, 0x2C, d >> 16)
ZV_CFG_FIELD(zv_native_get_chip_revision, 8, d & 0xFF)

// The PCI Express link control and status dword: 0x80 on the 0x80xx devices, else 0xBC.
static ZV_STATUS linkDword(const char *device, U32 *d) {
  U32 did = 0;
  ZV_STATUS st = zv_native_get_device_id(device, &did);
  if (st != 0) return st;
  return cfgDword(device, (did & 0xFE00) == 0x8000 ? 0x80 : 0xBC, d);
}
ZV_STATUS zv_native_get_pci_width(const char *device, U32 *value) {
  U32 d = 0;
  ZV_STATUS st = linkDword(device, &d);
  if (st == 0 && value) *value = (d >> 20) & 0x3F;
  return st;
}
ZV_STATUS zv_native_get_pci_speed(const char *device, U32 *value) {
  U32 d = 0;
  ZV_STATUS st = linkDword(device, &d);
  if (st == 0 && value) *value = (d >> 16) & 0xF;
  return st;
}

ZV_STATUS zv_native_get_function_info(const char *device, native_func_info *info) {
  if (!info) return ZV_NATIVE_ST_NOT_FOUND;
  ReadOnce once;
  unsigned t = 0;
  ZV_STATUS st = zv_native_get_device_type(device, &t);
  if (st != 0) return st;
  info->dev_type = t;
  if ((st = zv_native_get_bus_device_func(device, &info->bus_no, &info->device_no,
                                          &info->function_no, &info->domain_no)) != 0)
    return st;
  if ((st = zv_native_get_vendor_id(device, &info->vendor_id)) != 0) return st;
  if ((st = zv_native_get_device_id(device, &info->device_id)) != 0) return st;
  if ((st = zv_native_get_subvendor_id(device, &info->subsystem_vendor_id)) != 0) return st;
  if ((st = zv_native_get_subven_device_id(device, &info->subsystem_device_id)) != 0) return st;
  if ((st = zv_native_get_port_number(device, &info->phy_addr)) != 0) return st;
  if ((st = zv_native_get_chip_revision(device, &info->chip_rev_id)) != 0) return st;
  char text[64];
  memset(text, 0, sizeof text);
  if ((st = zv_native_get_driver_name(device, text, 32)) != 0) return st;
  memcpy(info->driver_name, text, sizeof info->driver_name);
  memset(text, 0, sizeof text);
  if ((st = zv_native_get_driver_version(device, text, 32)) != 0) return st;
  memcpy(info->driver_version, text, sizeof info->driver_version);
  memset(text, 0, sizeof text);
  if ((st = zv_native_get_fw_version(device, text, 32)) != 0) return st;
  memcpy(info->fw_version, text, sizeof info->fw_version);
  if ((st = zv_native_get_pci_width(device, &info->pci_width)) != 0) return st;
  if ((st = zv_native_get_pci_speed(device, &info->pci_speed)) != 0) return st;
  if ((st = zv_native_get_link_status(device, &info->link_status)) != 0) return st;
  if ((st = zv_native_get_link_speed(device, &info->line_speed)) != 0) return st;
  if ((st = zv_native_get_duplex_mode(device, &info->duplex_mode)) != 0) return st;
  return zv_native_get_media_type(device, &info->media);
}

}  // extern "C"
