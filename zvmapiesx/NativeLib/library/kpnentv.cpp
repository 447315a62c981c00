// The 867xx driver's management channel (kpnentv).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>

#include "native_internal.h"
#include "zv_native.h"
#include "zvmapi_log.h"
#include "zvos.h"

using namespace zvnative;

namespace {

// Returns false with *st = 5 when the interface is not one of this driver's.
bool lookup(const char *device, uint64_t *id, ZV_STATUS *st) { return zvnative::lookup(b4(), device, id, st); }

// As lookup, for a request that may change the adapter: what callers kept of the adapters
// is dropped first, so a failed or half-done change is read again too.
bool lookupToChange(const char *device, uint64_t *id, ZV_STATUS *st) {
  // Nothing is erased here: keptConfigDword and the ReadOnce records compare this count with the
  // one they stored, and a difference makes their answers old. It moves even when the lookup then
  // fails.
  b4().changes.fetch_add(1, std::memory_order_acq_rel);
  return lookup(device, id, st);
}

// Generic command on callback 16 with a zeroed record prepared by the caller.
int generic(uint64_t id, zv_mgmt_data_t *rec) { return invoke(b4(), id, ZV_CB_GENERIC, rec); }

// A generic command: the invoke's own failure code, 5 when the driver refuses it, else 0.
ZV_STATUS checked(uint64_t id, zv_mgmt_data_t *rec) {
  int rc = generic(id, rec);
  if (rc != 0) return (ZV_STATUS)rc;
  return rec->rv != 0 ? 5 : 0;
}

// A generic command whose answer `get` takes out of the record's inline data into *out.
template <typename T, typename Get>
ZV_STATUS inlineQuery(const char *device, uint32_t cmd, T *out, Get get) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  // Checked after the lookup, so an unknown device reports 5 even when out is null.
  if (!out) return 1;
  zv_mgmt_data_t rec = mgmtCommand(cmd);
  st = checked(id, &rec);
  if (st != 0) return st;
  *out = get(rec);
  return 0;
}

// An instance-information record of either form, through a zeroed bounce record so a driver
// that does not answer leaves the caller's record zeroed.
template <typename Info>
ZV_STATUS instanceInfo(const char *device, uint64_t cb, Info *info) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!info) return 1;
  // A failed lookup or a null check returns before this, leaving the caller's record as it was.
  // From here on a failure, 13, comes with an all-zero record.
  memset(info, 0, sizeof *info);
  Info rec;
  memset(&rec, 0, sizeof rec);
  if (invoke(b4(), id, cb, &rec) != 0) return 13;
  memcpy(info, &rec, sizeof rec);
  return 0;
}

// The command decides whether offset addresses configuration space or device registers. The status
// after a successful lookup is whatever b4ReadAt returns.
ZV_STATUS regRead(const char *device, uint32_t cmd, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  return b4ReadAt(id, cmd, hw_fun, offset, size, data);
}

// The common head of both instance-information forms.
struct InstanceHead {
  uint8_t MAC[8];
  uint32_t MTU, link_speed, link_status, duplexity, supportedCableTypes, phy_addr;
};

// The two records are separate types, so the members are copied by name; one block copy would rely
// on their layouts agreeing. The local record starts uninitialised and is read only after get
// returned 0, when instanceInfo has filled all of it.
template <typename Info>
ZV_STATUS instanceHeadOf(ZV_STATUS (*get)(const char *, Info *), const char *device, InstanceHead *h) {
  Info i;
  ZV_STATUS st = get(device, &i);
  if (st != 0) return st;
  memcpy(h->MAC, i.MAC, 8);
  h->MTU = i.MTU;
  h->link_speed = i.link_speed;
  h->link_status = i.link_status;
  h->duplexity = i.duplexity;
  h->supportedCableTypes = i.supportedCableTypes;
  h->phy_addr = i.phy_addr;
  return 0;
}

// The system release picks the record form: above 6.0 the driver is asked on ZV_CB_24, otherwise
// on ZV_CB_INSTANCE. An unreadable release gives 1 before the device name is even looked up.
ZV_STATUS instanceHead(const char *device, InstanceHead *h) {
  unsigned v61 = 0;
  if (is_vmware61_or_above(&v61) != 0) return 1;
  if (v61) return instanceHeadOf(zv_native_get_instance_info_6_1, device, h);
  return instanceHeadOf(zv_native_get_instance_info, device, h);
}

// Defines one exported getter that fetches the common head and hands out a single member. A null
// value still asks the driver and returns its status, so a caller can use it as a probe; value is
// written only on success.
#define B4_FIELD(fn, member)                                   \
  ZV_STATUS fn(const char *device, U32 *value) {               \
    InstanceHead h;                                            \
    ZV_STATUS st = instanceHead(device, &h);                   \
    if (st == 0 && value) *value = h.member;                   \
    return st;                                                 \
  }

// offset must be the offsetof of a text field in kpnentv_module_data_t, because that is the record
// getDriverInfo fills.
ZV_STATUS moduleText(const char *device, char *text, U32 len, size_t offset) {
  return zvnative::moduleText(getDriverInfo, device, text, len, offset);
}

// One NVM mailbox request on callback 23 (a put-file step: each changes the adapter).
ZV_STATUS nvmRequest(const char *device, zv_nvm_data_t *rec) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookupToChange(device, &id, &st)) return st;
  // 80 covers only a failed call. The driver's rv and the firmware's mcp_resp stay in the record
  // for the caller, since the begin step and the data steps judge them differently.
  if (invoke(b4(), id, ZV_CB_NVM, rec) != 0) return 80;
  return 0;
}

ZV_STATUS optionRequest(const char *device, uint32_t cmd, kpnentv_nvm_cfg_param_t *opt,
                        uint32_t *rv) {
  uint64_t id;
  ZV_STATUS st;
  // Only a set moves the change count. Option reads take the plain lookup, so they leave kept
  // answers valid.
  if (!(cmd == KPNENTV_NVM_CFG_SET ? lookupToChange : lookup)(device, &id, &st)) return st;
  zv_mgmt_data_t rec = mgmtCommand(cmd);
  rec.size = sizeof *opt;
  // The same option record carries the request in and the answer out, so opt has to stay alive and
  // writable until the call returns.
  rec.ptr = (uint64_t)(uintptr_t)opt;
  int rc = generic(id, &rec);
  // The driver's own rv is returned apart from the status because optionSet tells the value 3 from
  // other refusals, while optionGet folds them all into 5. *rv is not written when the call itself
  // fails.
  if (rc != 0) return (ZV_STATUS)rc;
  *rv = rec.rv;
  return 0;
}

// A zeroed option record (the record is packed: no padding to clear).
kpnentv_nvm_cfg_param_t optionRecord(U16 option_id, U8 entity, U16 flags, U32 len) {
  // len serves several purposes: option reads and writes of data send their offset in it, and the
  // length query gets its answer back in it.
  kpnentv_nvm_cfg_param_t opt;
  memset(&opt, 0, sizeof opt);
  opt.option_id = option_id;
  opt.entity_id = entity;
  opt.flags = flags;
  opt.len = len;
  return opt;
}

// An option read: 5 when the driver refuses it.
ZV_STATUS optionGet(const char *device, uint32_t cmd, kpnentv_nvm_cfg_param_t *opt) {
  uint32_t rv = 0;
  ZV_STATUS st = optionRequest(device, cmd, opt, &rv);
  if (st != 0) return st;
  return rv != 0 ? 5 : 0;
}

ZV_STATUS sfpRequest(uint64_t id, kpnentv_sfp_data_t *rec) {
  // A failed call and a driver refusal both become 22, so callers cannot tell them apart from the
  // status.
  if (invoke(b4(), id, ZV_CB_SFP, rec) != 0) return 22;
  if (rec->rv != 0) return 22;
  return 0;
}

}  // namespace

// For callers that have already resolved the name to an instance id, so there is no lookup here.
// The function number matters only for register reads; a configuration read sends 0 whatever
// hw_fun holds.
ZV_STATUS zvnative::b4Read(uint64_t id, bool config, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  return b4ReadAt(id, config ? KPNENTV_CMD_PCI_CFG_READ : KPNENTV_CMD_REG_READ, config ? 0 : hw_fun, offset, size,
                  data);
}

extern "C" {

// A caller stores this count beside what it read and compares for equality later; any difference
// means an adapter may have changed. The acquire load pairs with the increment in lookupToChange.
unsigned zv_b4_native_changes(void) { return b4().changes.load(std::memory_order_acquire); }

// Returns 0 when the release could be read and puts the answer in *status; on 1, *status is
// untouched. The return value is therefore not the answer itself.
int is_vmware61_or_above(unsigned *status) {
  struct utsname u;
  if (zvos_uname(&u) != 0) return 1;
  // Asked before every instance record: the last release text read, per thread, and its answer.
  static thread_local struct {
    char release[sizeof u.release];
    int rc;
    unsigned above;
  } last __attribute__((tls_model("initial-exec"))) = {{'\1'}, 1, 0};  // "\1" is no release
  if (strncmp(last.release, u.release, sizeof u.release) != 0) {
    int major = 0, minor = 0, update = 0;
    // All three numbers are required: 6.0.0 gives 0, 6.5.0 and 7.0.3 give 1, and a bare 6.7 fails.
    // A failed parse is kept as well, so the same text is not scanned again on this thread.
    last.rc = sscanf(u.release, "%d.%d.%d", &major, &minor, &update) != 3 ? 1 : 0;
    last.above = (major > 6 || (major == 6 && minor > 0)) ? 1 : 0;
    memcpy(last.release, u.release, sizeof u.release);
  }
  if (last.rc != 0) return 1;
  if (status) *status = last.above;
  return 0;
}

ZV_STATUS zv_b4_native_read_pci_config(const char *device, U32 offset, U32 size, U32 *data) {
  return regRead(device, KPNENTV_CMD_PCI_CFG_READ, 0, offset, size, data);
}

ZV_STATUS zv_b4_native_read_device_regs(const char *device, U32 hw_fun, U32 offset, U32 size, U32 *data) {
  return regRead(device, KPNENTV_CMD_REG_READ, hw_fun, offset, size, data);
}

ZV_STATUS zv_native_get_instance_info(const char *device, kpnentv_instance_info_t *info) {
  return instanceInfo(device, ZV_CB_INSTANCE, info);
}

ZV_STATUS zv_native_get_instance_info_6_1(const char *device, kpnentv_instance_info_6_1_t *info) {
  return instanceInfo(device, ZV_CB_24, info);
}

ZV_STATUS getDriverInfo(const char *device, kpnentv_module_data_t *module) {
  return readRecord(b4(), device, ZV_CB_MODULE, module);
}

ZV_STATUS getDriverStatistics(const char *device, kpnentv_statistics_t *stats) {
  return readRecord(b4(), device, ZV_CB_STATS, stats);
}

ZV_STATUS zv_b4_native_get_bus_device_func(const char *device, U32 *bus, U32 *device_no, U32 *func,
                                           U32 *domain) {
  kpnentv_module_data_t m;
  ZV_STATUS st = getDriverInfo(device, &m);
  if (st != 0) return st;
  // The text holds colon-separated numbers with the domain first, unlike the argument order:
  // 0:3:0:1 is domain 0, bus 3, device 0, function 1. Parts that do not parse come back as 0.
  busDeviceFunc(reinterpret_cast<const char *>(m.pci_bus_info), bus, device_no, func, domain);
  return 0;
}

// The port number is the record's phy_addr. Each getter fetches the whole instance record, so a
// caller that wants several should hold a ReadOnce around them, as zv_native_get_function_info
// does.
B4_FIELD(zv_b4_native_get_port_number, phy_addr)
B4_FIELD(zv_b4_native_get_mtu, MTU)
B4_FIELD(zv_b4_native_get_link_status, link_status)
B4_FIELD(zv_b4_native_get_link_speed, link_speed)
B4_FIELD(zv_b4_native_get_duplex_mode, duplexity)
B4_FIELD(zv_b4_native_get_media_type, supportedCableTypes)

ZV_STATUS zv_b4_native_get_mac_address(const char *device, mac_addr *MAC) {
  InstanceHead h;
  ZV_STATUS st = instanceHead(device, &h);
  // Copies 8 bytes, so the caller's mac_addr must have room for that many.
  if (st == 0 && MAC) memcpy(MAC, h.MAC, 8);
  return st;
}

ZV_STATUS zv_b4_native_get_driver_name(const char *device, char *text, U32 len) {
  return moduleText(device, text, len, offsetof(kpnentv_module_data_t, drv_name));
}
ZV_STATUS zv_b4_native_get_driver_version(const char *device, char *text, U32 len) {
  return moduleText(device, text, len, offsetof(kpnentv_module_data_t, drv_version));
}
ZV_STATUS zv_b4_native_get_fw_version(const char *device, char *text, U32 len) {
  return moduleText(device, text, len, offsetof(kpnentv_module_data_t, fw_version));
}

ZV_STATUS zv_b4_native_read_nvram(const char *device, U32 offset, U32 size, void *buffer) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  // A null buffer is accepted with size 0: the loop then does not run and the result is 0.
  if (!buffer && size) return 1;
  static const U32 kChunk = 4096;
  uint8_t bounce[kChunk];
  uint8_t *out = static_cast<uint8_t *>(buffer);
  U32 done = 0;
  while (done < size) {
    // done is below size here, so the subtraction cannot wrap, and comparing what is left avoids
    // adding to done. A read of 10000 bytes goes out as 4096, 4096 and 1808.
    U32 n = size - done < kChunk ? size - done : kChunk;
    zv_nvm_data_t rec;
    memset(&rec, 0, sizeof rec);
    rec.cmd = ZV_NVM_READ;
    rec.param_offset = offset + done;
    rec.param_size = n;
    // The driver writes into the bounce buffer, so a failed piece never reaches the caller. Pieces
    // copied earlier stay there, which means that after 59 the buffer may be partly filled.
    rec.buf = (uint64_t)(uintptr_t)bounce;
    // A piece counts only when the call went through, the driver accepted it and the firmware
    // answered OK. The order matters, because the two answer fields mean nothing after a failed
    // call.
    if (invoke(b4(), id, ZV_CB_NVM, &rec) != 0 || rec.rv != 0 || rec.mcp_resp != ZV_MCP_RESP_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_b4_native_read_nvram: %s offset 0x%x size %u failed", device,
             rec.param_offset, n);
      return 59;
    }
    memcpy(out + done, bounce, n);
    done += n;
  }
  return 0;
}

ZV_STATUS zv_native_secure_nvm_upgrade_begin_ex(const char *device, U32 command, U32 param, U32 size) {
  zv_nvm_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.cmd = ZV_NVM_PUT_FILE_BEGIN;
  rec.param = param;
  rec.param_size = size;
  ZV_STATUS st = nvmRequest(device, &rec);
  if (st != 0) return st;
  // 80 stands for a failed call or a driver refusal, 257 for a refusal by the firmware. The
  // driver's word is checked first, as in putData.
  if (rec.rv != 0) return 80;
  if (rec.mcp_resp == ZV_MCP_RESP_REFUSED) return 257;
  return 0;
}

ZV_STATUS zv_native_secure_nvm_upgrade_begin(const char *device, U32 command, U32 param) {
  return zv_native_secure_nvm_upgrade_begin_ex(device, command, param, 0);
}

// One step of a file transfer: file_size is the number of bytes at buf for this request and goes
// into both size fields. acceptQueued decides whether ZV_MCP_RESP_ACCEPTED counts as success; file
// data allows it, external PHY data insists on OK.
static ZV_STATUS putData(const char *device, uint32_t cmd, U32 offset, const void *buf,
                         U32 file_size, bool acceptQueued) {
  zv_nvm_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.cmd = cmd;
  rec.param_offset = offset;
  rec.param_size = file_size;
  rec.txn_size = file_size;
  rec.buf = (uint64_t)(uintptr_t)buf;
  // Each step moves the change count again, so an answer kept between two steps of a transfer is
  // not reused after the next one.
  ZV_STATUS st = nvmRequest(device, &rec);
  if (st != 0) return st;
  // A driver that refused the request wrote nothing, whatever the firmware's word says.
  if (rec.rv != 0) return 80;
  if (rec.mcp_resp == ZV_MCP_RESP_OK || (acceptQueued && rec.mcp_resp == ZV_MCP_RESP_ACCEPTED))
    return 0;
  if (rec.mcp_resp == ZV_MCP_RESP_REFUSED) return 257;
  return 80;
}

ZV_STATUS zv_native_secure_nvm_write_data(const char *device, U32 command, U32 offset,
                                          const void *buf, U32 file_size) {
  return putData(device, ZV_NVM_PUT_FILE_DATA, offset, buf, file_size, true);
}

ZV_STATUS zv_native_secure_nvm_write_phy_data(const char *device, U32 command, U32 offset,
                                              const void *buf, U32 file_size) {
  return putData(device, ZV_NVM_EXT_PHY_DATA, offset, buf, file_size, false);
}

ZV_STATUS zv_b4_native_diag_test(const char *device, U32 test_id) {
  uint64_t id;
  ZV_STATUS st;
  // A test counts as a change to the adapter, so answers kept before it are read again afterwards.
  if (!lookupToChange(device, &id, &st)) return st;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_CMD_DIAG_TEST);
  rec.size = 4;
  setInlineU32(rec, test_id);
  // 1 means the request did not go through; 19 means the driver took it and reported a failure.
  if (generic(id, &rec) != 0) return 1;
  return rec.rv != 0 ? 19 : 0;
}

ZV_STATUS zv_b4_native_get_stats(const char *device, zvmapi_statistics_t *stats) {
  return readStatsHead<kpnentv_statistics_t>(b4(), device, stats);
}

ZV_STATUS zv_b4_native_get_rdma_stats(const char *device, zvmapi_rdma_statistics_t *stats) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!stats) return 1;
  // The driver fills this full local record, and only its first 24 counters, 24 * 8 = 192 bytes,
  // go to the caller. stats must have room for them in the same order, and it is not touched
  // unless the command succeeded.
  kpnentv_mgmt_rdma_stats rec;
  memset(&rec, 0, sizeof rec);
  zv_mgmt_data_t m = mgmtCommand(KPNENTV_GET_RDMA_STATS);
  m.size = sizeof rec;
  m.ptr = (uint64_t)(uintptr_t)&rec;
  st = checked(id, &m);
  if (st != 0) return st;
  // The first 24 counters, sent_bytes to cnp_pkt_reject.
  memcpy(stats, &rec, 24 * sizeof(uint64_t));
  return 0;
}

ZV_STATUS zv_kitep_native_get_nvm_cfg_length(const char *device, U16 option_id, U32 *length) {
  // Checked before any lookup, so a null pointer gives 1 even for an unknown device, the reverse
  // of the order in most queries here.
  if (!length) return 1;
  kpnentv_nvm_cfg_param_t opt = optionRecord(option_id, 0, 0, 0);
  ZV_STATUS st = optionGet(device, KPNENTV_NVM_CFG_GET_LEN, &opt);
  if (st == 0) *length = opt.len;
  return st;
}

ZV_STATUS zv_kitep_native_get_nvm_cfg_data(const char *device, U16 option_id, U16 flags, U8 entity,
                                           U32 offset, U32 *data) {
  if (!data) return 1;
  // The offset travels in the record's len field; the answer comes back in data.
  kpnentv_nvm_cfg_param_t opt = optionRecord(option_id, entity, flags, offset);
  ZV_STATUS st = optionGet(device, KPNENTV_NVM_CFG_GET, &opt);
  if (st == 0) *data = opt.data;
  return st;
}

static ZV_STATUS optionSet(const char *device, U16 option_id, U16 flags, U8 entity, U32 data,
                           U32 offset) {
  kpnentv_nvm_cfg_param_t opt = optionRecord(option_id, entity, flags, offset);
  opt.data = data;
  uint32_t rv = 0;
  ZV_STATUS st = optionRequest(device, KPNENTV_NVM_CFG_SET, &opt, &rv);
  if (st != 0) return st;
  // Passed through unchanged, so a caller can tell this driver answer from the other refusals,
  // which become 5.
  if (rv == 3) return 3;
  return rv != 0 ? 5 : 0;
}

ZV_STATUS zv_kitep_native_set_nvm_cfg_data(const char *device, U16 option_id, U16 flags, U8 entity,
                                           U32 data, U32 len, U32 offset) {
  return optionSet(device, option_id, 30, entity, data, offset);
}

ZV_STATUS zv_kitep_native_set_nvm_cfg_default(const char *device, U16 option_id, U16 flags,
                                              U8 entity, U32 data, U32 len, U32 offset) {
  return optionSet(device, option_id, flags, entity, data, offset);
}

ZV_STATUS zv_b4_native_get_dcbx_buffer_size(const char *device, U32 *size) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_CMD_DCBX_VALUES_SIZE);
  // The answer must be exactly 4 bytes, since it is read below as one inline U32; any other size
  // is treated like a refusal.
  if (generic(id, &rec) != 0 || rec.rv != 0 || rec.size != 4) return 21;
  if (size) *size = inlineU32(rec);
  return 0;
}

ZV_STATUS zv_b4_native_get_dcbx_buffer_data(const char *device, U32 offset, U32 size, void *buffer,
                                            U32 *sizeRead) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!buffer) return 1;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_CMD_DCBX_VALUES_READ);
  rec.off = offset;
  rec.size = size;
  // The driver writes straight into the caller's buffer, which must hold size bytes. After the
  // call rec.size is the count the driver reports, and that is what sizeRead receives.
  rec.ptr = (uint64_t)(uintptr_t)buffer;
  if (generic(id, &rec) != 0 || rec.rv != 0) return 22;
  if (sizeRead) *sizeRead = rec.size;
  return 0;
}

ZV_STATUS zv_b4_native_get_npar_bw(const char *device, zv_native_pf_data *pf) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!pf) return 1;
  uint32_t cmd = KPNENTV_PF_BW_GET;
  kpnentv_pf_data_t rec;
  memset(&rec, 0, sizeof rec);
  // This callback takes the command and the record as two separate parameters, which is why it
  // does not go through generic.
  int rc = invoke(b4(), id, ZV_CB_NPAR, &cmd, &rec);
  if (rc != 0) return (ZV_STATUS)rc;
  // The driver's own value becomes the status here instead of being folded into 5, so callers may
  // see driver-specific numbers.
  if (rec.rv != 0) return rec.rv;
  pf->max_bw = rec.max_bw;
  pf->min_bw = rec.min_bw;
  return 0;
}

ZV_STATUS zv_b4_native_set_npar_bw(const char *device, zv_native_pf_data *pf) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookupToChange(device, &id, &st)) return st;
  // The change count has already moved by now, so even a null pf makes kept answers old; that
  // costs only a fresh read.
  if (!pf) return 1;
  uint32_t cmd = KPNENTV_PF_BW_SET;
  kpnentv_pf_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.min_bw = pf->min_bw;
  rec.max_bw = pf->max_bw;
  int rc = invoke(b4(), id, ZV_CB_NPAR, &cmd, &rec);
  if (rc != 0) return (ZV_STATUS)rc;
  return rec.rv;
}

ZV_STATUS zv_b4_native_led_test(const char *device, U32 duration, U32 rsvd) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookupToChange(device, &id, &st)) return st;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_PHYSICAL_ID);
  rec.size = 4;
  setInlineU32(rec, duration);
  return (ZV_STATUS)generic(id, &rec);
}

// Once the device is known and info is given, the result is 0 and info->status tells the outcome:
// 1 with the other fields filled, or 0 with mtu and dev_name left as they were. Callers have to
// look at the field, not just the return value.
ZV_STATUS zv_b4_native_rdma_info(const char *device, native_rdma_info_t *info) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!info) return 1;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_RDMA_GET);
  if (generic(id, &rec) == 0 && rec.rv == 0) {
    kpnentv_rdma_info_t r;
    // Copied out of the inline bytes rather than read through a cast pointer, which could break
    // alignment and aliasing rules.
    memcpy(&r, rec.u, sizeof r);
    info->status = 1;
    info->mtu = r.mtu;
    memset(info->dev_name, 0, sizeof info->dev_name);
    // strnlen bounds the read when the driver's name fills its field without a terminator; the
    // clearing above supplies the zeros after a shorter one.
    memcpy(info->dev_name, r.dev_name, strnlen(r.dev_name, sizeof r.dev_name));
  } else {
    info->status = 0;
  }
  return 0;
}

// sfp.size counts module bytes, while the buffer takes three characters for each: 256 bytes need a
// capacity of 768. The product is formed in 64 bits so it cannot wrap, and a negative size is
// refused before the cast would turn it into a huge one. A null buffer gives 2 and too small a
// buffer 3.
ZV_STATUS zv_b4_native_get_sfp_data(const char *device, sfp_read_data sfp, char *buffer, U32 capacity) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!buffer) return 2;
  // The driver answers the bytes as text, two hexadecimal digits and a blank each.
  if (sfp.size < 0 || (uint64_t)sfp.size * 3 > capacity) return 3;
  kpnentv_sfp_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.cmd = KPNENTV_SFP_MAILBOX_CMD;
  rec.offset = (uint32_t)sfp.offset;
  rec.size = (uint32_t)sfp.size;
  rec.addr = (uint32_t)sfp.addr;
  rec.port = (uint32_t)sfp.port;
  rec.sub_cmd = SFP_READ;
  rec.buf = (uint64_t)(uintptr_t)buffer;
  return sfpRequest(id, &rec);
}

ZV_STATUS zv_b4_native_sfp_params(const char *device, U32 port, sfp_info *params) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!params) return 2;
  // These commands and the two pointer tables below share one index, so their order must stay in
  // step; swapping entries in one alone would store an answer under the wrong field.
  static const uint32_t kSub[4] = {SFP_GET_INSERTED, SFP_GET_TXDISABLE, SFP_GET_TXRESET, SFP_GET_RXLOS};
  uint8_t *state[4] = {&params->SfpInserted, &params->SfpTxdisable, &params->SfpTxreset,
                       &params->SfpRxlos};
  uint32_t *ret[4] = {&params->uRetSfpInserted, &params->uRetSfpTxdisable,
                      &params->uRetSfpTxreset, &params->uRetSfpRxlos};
  for (int i = 0; i < 4; ++i) {
    // Cleared for each question, so a driver that writes nothing yields 0 and not the previous
    // answer. Only the first byte is used.
    uint8_t answer[5] = {0, 0, 0, 0, 0};
    kpnentv_sfp_data_t rec;
    memset(&rec, 0, sizeof rec);
    rec.cmd = KPNENTV_SFP_MAILBOX_CMD;
    rec.port = port;
    rec.size = sizeof answer;
    rec.sub_cmd = kSub[i];
    rec.buf = (uint64_t)(uintptr_t)answer;
    // A failed question does not stop the others: its state becomes 255, its own status is kept
    // beside it, and the function still returns 0.
    ZV_STATUS r = sfpRequest(id, &rec);
    *state[i] = r == 0 ? answer[0] : 255;
    *ret[i] = r;
  }
  return 0;
}

ZV_STATUS zv_b4_native_get_keen_an_info(const char *device, U8 *capability) {
  return inlineQuery(device, KPNENTV_KEEN_AN_GET, capability,
                     [](const zv_mgmt_data_t &rec) { return rec.u[0]; });
}

// b4LinkSpeed asks this first and falls back to the instance record's link_speed on any nonzero
// status, so a refusal here is not final for its callers.
ZV_STATUS zv_b4_native_get_link_speed_v2(const char *device, U32 *speed) {
  return inlineQuery(device, KPNENTV_GET_LINK_SPEED, speed, inlineU32);
}

ZV_STATUS zv_b4_native_get_fec_mode(const char *device, U32 *mode) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!mode) return 1;
  // Zeroed, so a field the driver leaves alone reads as 0. The record is owned here and freed on
  // both outcomes, so no return may be added between this and the free.
  kpnentv_fec_param_t *fec = static_cast<kpnentv_fec_param_t *>(calloc(1, sizeof *fec));
  if (!fec) return 12;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_FEC_MODE_GET);
  rec.size = sizeof *fec;
  rec.ptr = (uint64_t)(uintptr_t)fec;
  st = checked(id, &rec);
  if (st == 0) *mode = fec->fec_active;
  free(fec);
  return st;
}

ZV_STATUS zv_b4_native_set_fec_mode(const char *device, U32 mode) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookupToChange(device, &id, &st)) return st;
  zv_mgmt_data_t rec = mgmtCommand(KPNENTV_FEC_MODE_SET);
  // The mode goes inline in the command record, unlike the read, which hands the driver a pointer
  // to a separate record.
  setInlineU32(rec, mode);
  return checked(id, &rec);
}

}  // extern "C"
