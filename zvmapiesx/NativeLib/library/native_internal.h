// State shared by the channel front and the two per-driver channels.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "zv_native.h"
#include "zv_vmkmgmt.h"

namespace zvnative {

struct Channel {
  native_adapter_ports_data table[ZV_NATIVE_MAX_PORTS]{};
  vmk_MgmtUserHandle handle = nullptr;
  unsigned count = 0;
  std::atomic<unsigned> epoch{0};  // moves on whenever the table is rebuilt or cleared
  // Moves on with the epoch and before every request that may change an adapter (any but
  // a read): what a caller kept of an adapter holds while it stays.
  std::atomic<unsigned> changes{0};
};

// Constant-initialised: usable from any static constructor, and no guard on each request.
extern Channel g_b4, g_b3;
inline Channel &b4() { return g_b4; }
inline Channel &b3() { return g_b3; }

// The instance id of `device` in the channel's table; false when the name is absent.
bool findInstance(const Channel &c, const char *device, uint64_t *id);

// The channel that serves `device` as the device type decides it (vbre3 first), with the
// instance id; nullptr when neither lists the name.
const Channel *resolve(const char *device, uint64_t *id);

// One register (config false) or configuration-space read on an instance already resolved:
// the same request and status as the per-driver read functions.
ZV_STATUS b4Read(uint64_t id, bool config, U32 hw_fun, U32 offset, U32 size, U32 *data);
ZV_STATUS b3Read(uint64_t id, bool config, U32 offset, U32 size, U32 *data);

// As findInstance, with *st = ZV_NATIVE_ST_NOT_AVAIL when the name is absent.
bool lookup(const Channel &c, const char *device, uint64_t *id, ZV_STATUS *st);

// The answers of the thread's ReadOnce (zv_native.h), when one lives.
struct ReadMemo;
extern thread_local ReadMemo *t_readMemo __attribute__((tls_model("initial-exec")));
int invokeRemembered(const Channel &c, uint64_t instance, uint64_t callbackId, void *p1, void *p2);

// One callback invoke with one or two parameter records; the platform's result (0 success).
inline int invoke(const Channel &c, uint64_t instance, uint64_t callbackId, void *p1, void *p2 = nullptr) {
  if (!c.handle) return -1;
  if (__builtin_expect(t_readMemo != nullptr, 0)) return invokeRemembered(c, instance, callbackId, p1, p2);
  if (p2) return vmk_MgmtUserCallbackInvokeInt(c.handle, instance, callbackId, 2, p1, p2);
  return vmk_MgmtUserCallbackInvokeInt(c.handle, instance, callbackId, 1, p1);
}

// Reads the first four bytes of the inline data as a u32.
inline uint32_t inlineU32(const zv_mgmt_data_t &rec) {
  uint32_t v;
  memcpy(&v, rec.u, sizeof v);
  return v;
}
inline void setInlineU32(zv_mgmt_data_t &rec, uint32_t v) { memcpy(rec.u, &v, sizeof v); }

// A zeroed generic command record for `cmd`.
inline zv_mgmt_data_t mgmtCommand(uint32_t cmd) {
  zv_mgmt_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.cmd = cmd;
  return rec;
}

// The configuration dwords of a kpnentv instance that only a reset or new firmware moves (its
// IDs, class and revision, subsystem IDs): each record call of a function reads them, so the
// first good answer is kept until the library sends a request that may change an adapter.
inline bool fixedConfigDword(uint32_t cmd, U32 offset, U32 size) {
  return cmd == KPNENTV_CMD_PCI_CFG_READ && size == 4 && (offset == 0x0 || offset == 0x8 || offset == 0x2c);
}
bool keptConfigDword(uint64_t id, U32 offset, U32 *value);
void keepConfigDword(uint64_t id, U32 offset, U32 value);

// A kpnentv register or configuration read (`cmd`) on an instance: the driver's answer mapped
// to the channel's codes, 13 when the invoke fails.
inline ZV_STATUS b4ReadAt(uint64_t id, uint32_t cmd, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  const bool fixed = fixedConfigDword(cmd, offset, size);
  U32 kept = 0;
  if (__builtin_expect(fixed, 0) && keptConfigDword(id, offset, &kept)) {
    if (data) *data = kept;
    return 0;
  }
  zv_mgmt_data_t rec = mgmtCommand(cmd);
  rec.hwfn = hw_fun;
  rec.off = offset;
  rec.size = size;
  if (invoke(g_b4, id, ZV_CB_GENERIC, &rec) != 0) return 13;
  if (__builtin_expect(rec.rv == 0, 1)) {
    if (fixed) keepConfigDword(id, offset, inlineU32(rec));
    if (data) *data = inlineU32(rec);
    return 0;
  }
  static const unsigned char kAnswer[5] = {0, 16, 17, 13, 18};
  return rec.rv < 5 ? kAnswer[rec.rv] : 13;
}

// The "domain:bus:device:function" text of a module record (32 bytes, maybe unterminated).
void busDeviceFunc(const char *pciBusInfo, U32 *bus, U32 *device_no, U32 *func, U32 *domain);

// Copies a text field of `cap` bytes into text (at most len-1 characters and a NUL).
void copyName(char *text, U32 len, const char *field, size_t cap);

// One record read on callback `cb` straight into *out, zeroed first: 1 for no record,
// 13 when the invoke fails.
template <typename T>
ZV_STATUS readRecord(const Channel &c, const char *device, uint64_t cb, T *out) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(c, device, &id, &st)) return st;
  if (!out) return 1;
  memset(out, 0, sizeof *out);
  return invoke(c, id, cb, out) != 0 ? 13 : 0;
}

// The statistics head out of the driver's statistics record `Rec` (too large for the stack).
template <typename Rec>
ZV_STATUS readStatsHead(const Channel &c, const char *device, zvmapi_statistics_t *stats) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(c, device, &id, &st)) return st;
  if (!stats) return 1;
  Rec *rec = static_cast<Rec *>(calloc(1, sizeof *rec));
  if (!rec) return 12;
  if (invoke(c, id, ZV_CB_STATS, rec) != 0) {
    free(rec);
    return 20;
  }
  stats->head = rec->head;
  free(rec);
  return 0;
}

// A text field at `offset` of the module record that `get` reads.
template <typename Module>
ZV_STATUS moduleText(ZV_STATUS (*get)(const char *, Module *), const char *device, char *text,
                     U32 len, size_t offset) {
  if (!text) return 1;
  Module m;
  ZV_STATUS st = get(device, &m);
  if (st != 0) return st;
  copyName(text, len, reinterpret_cast<const char *>(&m) + offset, 32);
  return 0;
}

}  // namespace zvnative
