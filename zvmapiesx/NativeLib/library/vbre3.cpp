// The 864xx driver's management channel (vbre3).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "native_internal.h"
#include "zv_native.h"
#include "zvmapi_log.h"
#include "zvos.h"

using namespace zvnative;

namespace {

// Binds the shared name lookup to this channel's state, b3(). Device calls here turn the interface
// name into the 64-bit instance id before they invoke the driver, and on false they hand back the
// status found in *st.
bool lookup(const char *device, uint64_t *id, ZV_STATUS *st) { return zvnative::lookup(b3(), device, id, st); }

// A request that may change an adapter is about to go out: what callers kept of the
// adapters is old from now on, a failed or half-done change included.
void changing() { b3().changes.fetch_add(1, std::memory_order_acq_rel); }

// Whether a generic command only reads.
bool readsOnly(uint32_t cmd) {
  // The listed commands leave the count in changing() alone. Anything else, a command added later
  // included, counts as a change: that costs a needless re-read, while a changing command listed
  // here would leave callers with stale facts.
  switch (cmd) {
    case VBRE3_CMD_PCI_CFG_READ:
    case VBRE3_CMD_REG_READ:
    case VBRE3_CMD_TRCBUF_INFO:
    case VBRE3_CMD_TRCBUF_READ:
    case VBRE3_CMD_MINIDUMP_SIZE:
    case VBRE3_CMD_MINIDUMP_READ:
    case VBRE3_CMD_DCBX_VALUES_SIZE:
    case VBRE3_CMD_DCBX_VALUES_READ:
    case VBRE3_CMD_MOD_PARAMS_INFO:
    case VBRE3_CMD_MOD_PARAMS_READ:
    case VBRE3_CMD_WOL_GET:
    case VBRE3_PAUSE_GET:
    case VBRE3_COALESCE_GET:
    case VBRE3_OFFLOAD_GET:
    case VBRE3_RING_GET:
    case VBRE3_CMD_IDLECHK_SIZE:
      return true;
    default:
      return false;
  }
}

// A generic command: 5 for an unknown interface, 13 for an invoke failure, else 0 with
// the driver's answer in rec.
ZV_STATUS generic(const char *device, zv_mgmt_data_t *rec) {
  // The count moves before the lookup and the request, so it moves even when the name turns out to
  // be unknown. Moving it only after success would hide a change the driver made before it
  // reported a failure.
  if (!readsOnly(rec->cmd)) changing();
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  // Only the transport is judged here. The driver's verdict stays in rec->rv, and each caller must
  // look at it, directly or through answered().
  if (invoke(b3(), id, ZV_CB_GENERIC, rec) != 0) return 13;
  return 0;
}

// A generic command whose answer is the driver's own code: generic()'s failure, else rec->rv.
ZV_STATUS answered(const char *device, zv_mgmt_data_t *rec) {
  ZV_STATUS st = generic(device, rec);
  // A channel failure comes first because rec->rv carries no answer when the request never
  // completed.
  return st != 0 ? st : rec->rv;
}

// Reads one value by instance id. The caller must ask for 4 bytes, but the driver may answer with
// 4, 2 or 1, and the size it writes back into the record decides how the inline bytes are widened.
// *value is written only on success.
ZV_STATUS sizedReadAt(uint64_t id, uint32_t cmd, U32 addr, U32 size, U32 *value) {
  if (size != 4 || !value) return 1;
  zv_mgmt_data_t rec = mgmtCommand(cmd);
  rec.off = addr;
  rec.size = 4;
  if (invoke(b3(), id, ZV_CB_GENERIC, &rec) != 0) return 13;
  // The driver's own code goes back unchanged, so a caller can meet numbers here that are not the
  // channel's.
  if (rec.rv != 0) return rec.rv;
  // rec.size was sent as 4 and is now read as the driver's answer. The narrow cases extend the
  // sign: a 2-byte 0xFFFE becomes 0xFFFFFFFE and a 1-byte 0x80 becomes 0xFFFFFF80, while 0x7F
  // stays 0x7F.
  switch (rec.size) {
    case 4:
      *value = inlineU32(rec);
      return 0;
    case 2: {
      int16_t v;
      memcpy(&v, rec.u, sizeof v);
      *value = (U32)(int32_t)v;
      return 0;
    }
    case 1:
      *value = (U32)(int32_t)(int8_t)rec.u[0];
      return 0;
    default:
      // An answer of any other width cannot be interpreted, so it fails with all bits set and
      // *value stays as it was.
      return 0xFFFFFFFFu;
  }
}

// The same read by interface name. The arguments are checked before the lookup, so a bad size
// gives 1 even for an unknown interface.
ZV_STATUS sizedRead(const char *device, uint32_t cmd, U32 addr, U32 size, U32 *value) {
  if (size != 4 || !value) return 1;
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  return sizedReadAt(id, cmd, addr, size, value);
}

// Cuts one field out of a configuration dword: shift down, then mask. With 0x10830000 at 0xBC,
// shift 20 and mask 0x3F give a width of 8, and shift 16 with mask 0xF gives a speed of 3. A null
// value is accepted; the read still runs and its status comes back.
ZV_STATUS cfgField(const char *device, U32 off, U32 *value, int shift, U32 mask) {
  U32 d = 0;
  ZV_STATUS st = zv_b3_native_read_pci_config(device, off, 4, &d);
  if (st == 0 && value) *value = (d >> shift) & mask;
  return st;
}

// Clears the record first because the request passes it to the driver as it stands; a field the
// driver does not fill then reads as 0 and not as stack contents.
ZV_STATUS instance(const char *device, vbre3_instance_info_t *i) {
  memset(i, 0, sizeof *i);
  return zv_b3_native_get_instance_info(device, i);
}

// The offset picks one text field of the module record, so the name and version getters share a
// single fetch-and-copy path.
ZV_STATUS moduleText(const char *device, char *text, U32 len, size_t offset) {
  return zvnative::moduleText(getDriverInfoB3, device, text, len, offset);
}

// One mailbox transfer. A transfer counts only when the driver answered success and the
// management firmware confirmed it.
bool nvmTransfer(uint64_t id, uint32_t cmd, U32 off, U32 n, void *bounce) {
  // The record is cleared so that no stray stack bytes reach the driver, and mcp_resp cannot look
  // like a confirmation left over from earlier use.
  zv_nvm_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.cmd = cmd;
  rec.param_offset = off;
  rec.param_size = n;
  // The buffer travels as a 64-bit address inside the record, so it must stay allocated until
  // invoke returns. Callers pass a buffer of their own and not the user's memory.
  rec.buf = (uint64_t)(uintptr_t)bounce;
  if (invoke(b3(), id, ZV_CB_NVM, &rec) != 0) return false;
  return rec.rv == 0 && rec.mcp_resp == ZV_MCP_RESP_OK;
}

// PHY requests have their own callback with two payloads, the command word and the record. They
// bypass generic(), so the change count is handled here: everything but a register read moves it.
// The driver's code is left in rec->rv for the caller.
ZV_STATUS phyRequest(const char *device, uint32_t cmd, vbre3_phy_data_t *rec) {
  if (cmd != VBRE3_CMD_PHY_REG_READ) changing();
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (invoke(b3(), id, ZV_CB_24, &cmd, rec) != 0) return 13;
  return 0;
}

}  // namespace

// Entry for code that already holds an instance id; it skips the name lookup but keeps the size
// check and widening of sizedReadAt.
ZV_STATUS zvnative::b3Read(uint64_t id, bool config, U32 addr, U32 size, U32 *value) {
  return sizedReadAt(id, config ? VBRE3_CMD_PCI_CFG_READ : VBRE3_CMD_REG_READ, addr, size, value);
}

extern "C" {

// The acquire load pairs with the increment in changing(). Compare two counts for equality only:
// the number is unsigned and may wrap, so larger does not mean newer.
unsigned zv_b3_native_changes(void) { return b3().changes.load(std::memory_order_acquire); }

ZV_STATUS zv_b3_native_read_pci_config(const char *device, U32 addr, U32 size, U32 *value) {
  return sizedRead(device, VBRE3_CMD_PCI_CFG_READ, addr, size, value);
}

ZV_STATUS zv_b3_native_read_device_regs(const char *device, U32 addr, U32 size, U32 *value) {
  return sizedRead(device, VBRE3_CMD_REG_READ, addr, size, value);
}

ZV_STATUS zv_b3_native_write_device_regs(const char *device, U32 addr, U32 size, U32 value) {
  // Checked before generic(), so a refused size sends nothing and does not move the change count.
  if (size != 4) return 1;
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_CMD_REG_WRITE);
  rec.off = addr;
  rec.size = 4;
  setInlineU32(rec, value);
  ZV_STATUS st = generic(device, &rec);
  if (st != 0) return st;
  // A write the driver refused is a failed write, not a success.
  return rec.rv != 0 ? 80 : 0;
}

ZV_STATUS getDriverInfoB3(const char *device, vbre3_module_data_t *module) {
  if (!module) return 1;
  return readRecord(b3(), device, ZV_CB_MODULE, module);
}

// Hands the caller's record to the driver without clearing it; instance() is the variant that
// starts from zeros.
ZV_STATUS zv_b3_native_get_instance_info(const char *device, vbre3_instance_info_t *info) {
  if (!info) return 1;
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (invoke(b3(), id, ZV_CB_INSTANCE, info) != 0) return 13;
  return 0;
}

ZV_STATUS zv_b3_native_get_bus_device_func(const char *device, U32 *bus, U32 *device_no, U32 *func,
                                           U32 *domain) {
  vbre3_module_data_t m;
  ZV_STATUS st = getDriverInfoB3(device, &m);
  if (st != 0) return st;
  // The location is kept as text in the module record and is parsed into the four numbers. When
  // the record cannot be read, the outputs are not touched.
  busDeviceFunc(reinterpret_cast<const char *>(m.pci_bus_info), bus, device_no, func, domain);
  return 0;
}

// Vendor and device id share the dword at offset 0, low half and high half: 0x12345678 gives
// vendor 0x5678 and device 0x1234. The subsystem pair is laid out the same way at 0x2C.
ZV_STATUS zv_b3_native_get_vendor_id(const char *device, U32 *v) { return cfgField(device, 0, v, 0, 0xFFFF); }
ZV_STATUS zv_b3_native_get_device_id(const char *device, U32 *v) { return cfgField(device, 0, v, 16, 0xFFFF); }
ZV_STATUS zv_b3_native_get_subvendor_id(const char *device, U32 *v) { return cfgField(device, 0x2C, v, 0, 0xFFFF); }
ZV_STATUS zv_b3_native_get_subven_device_id(const char *device, U32 *v) {
  return cfgField(device, 0x2C, v, 16, 0xFFFF);
}
// The revision is the low byte of the dword at offset 8; the class code in the upper 24 bits is
// masked away.
ZV_STATUS zv_b3_native_get_chip_revision(const char *device, U32 *v) { return cfgField(device, 8, v, 0, 0xFF); }
ZV_STATUS zv_b3_native_get_pci_width(const char *device, U32 *v) { return cfgField(device, 0xBC, v, 20, 0x3F); }
ZV_STATUS zv_b3_native_get_pci_speed(const char *device, U32 *v) { return cfgField(device, 0xBC, v, 16, 0xF); }

// Produces a getter that fetches the whole instance record and hands out one member. *value is
// written only on success, and a null pointer just yields the status. Two getters called in a row
// make two requests, so their values may come from different moments.
#define B3_FIELD(fn, member)                               \
  ZV_STATUS fn(const char *device, U32 *value) {           \
    vbre3_instance_info_t i;                               \
    ZV_STATUS st = instance(device, &i);                   \
    if (st == 0 && value) *value = i.member;               \
    return st;                                             \
  }
// The port number callers see is the record's phy_addr, and further down the media type is its
// supportedCableTypes.
B3_FIELD(zv_b3_native_get_port_number, phy_addr)
B3_FIELD(zv_b3_native_get_mtu, MTU)
B3_FIELD(zv_b3_native_get_link_status, link_status)
B3_FIELD(zv_b3_native_get_link_speed, link_speed)
B3_FIELD(zv_b3_native_get_duplex_mode, duplexity)
B3_FIELD(zv_b3_native_get_media_type, supportedCableTypes)
B3_FIELD(zv_b3_native_get_autoneg_capability, autonegotiationSupported)

ZV_STATUS zv_b3_native_get_mac_address(const char *device, mac_addr *MAC) {
  vbre3_instance_info_t i;
  ZV_STATUS st = instance(device, &i);
  // Six bytes are copied; the two padding bytes of mac_addr keep what the caller had there.
  if (st == 0 && MAC) memcpy(MAC->addr, i.MAC, 6);
  return st;
}

ZV_STATUS zv_b3_native_get_driver_name(const char *device, char *text, U32 len) {
  return moduleText(device, text, len, offsetof(vbre3_module_data_t, drv_name));
}
ZV_STATUS zv_b3_native_get_driver_version(const char *device, char *text, U32 len) {
  return moduleText(device, text, len, offsetof(vbre3_module_data_t, drv_version));
}
ZV_STATUS zv_b3_native_get_fw_version(const char *device, char *text, U32 len) {
  return moduleText(device, text, len, offsetof(vbre3_module_data_t, fw_version));
}

ZV_STATUS zv_b3_native_get_nvram_size(const char *device, U32 *size) {
  if (!size) return 1;
  vbre3_module_data_t m;
  ZV_STATUS st = getDriverInfoB3(device, &m);
  if (st == 0) *size = m.nvm_size;
  return st;
}

ZV_STATUS zv_b3_native_read_nvram(const char *device, U32 offset, U32 size, void *buffer) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  // The interface is checked first, so an unknown name wins over a null buffer. A null buffer with
  // size 0 is fine and ends in success without a transfer.
  if (!buffer && size) return 1;
  static const U32 kChunk = 1024;
  uint8_t *out = static_cast<uint8_t *>(buffer);
  uint8_t bounce[kChunk];
  U32 done = 0;
  // Whole blocks go first. done never exceeds size, so the unsigned difference cannot wrap. A size
  // of 2500 takes two blocks of 1024 and leaves a tail of 452.
  while (size - done >= kChunk) {
    memset(bounce, 0, sizeof bounce);
    if (!nvmTransfer(id, ZV_NVM_READ, offset + done, kChunk, bounce)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_b3_native_read_nvram: %s offset 0x%x failed", device, offset + done);
      return 59;
    }
    // Copied only after the transfer is confirmed, so a failed block never reaches the caller's
    // buffer. Blocks read before it are already there, and status 59 therefore means partial
    // contents.
    memcpy(out + done, bounce, kChunk);
    done += kChunk;
    zvos_usleep(1000);
  }
  U32 tail = size - done;
  if (tail) {
    // The tail must be a multiple of 4. Testing size is equivalent, since 1024 is one too; the
    // refusal comes after the whole blocks have been read.
    if (size % 4 != 0) return 59;
    uint8_t *t = static_cast<uint8_t *>(calloc(1, tail));
    if (!t) return 12;
    bool ok = nvmTransfer(id, ZV_NVM_READ, offset + done, tail, t);
    if (ok) memcpy(out + done, t, tail);
    free(t);
    if (!ok) return 59;
  }
  return 0;
}

ZV_STATUS zv_b3_native_write_nvram(const char *device, U32 offset, U32 size, const void *fw_buffer) {
  // NVRAM transfers do not pass through generic(), so the change has to be announced here.
  changing();
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!fw_buffer && size) return 1;
  uint8_t *bounce = static_cast<uint8_t *>(malloc(1024));
  if (!bounce) return 12;
  const uint8_t *in = static_cast<const uint8_t *>(fw_buffer);
  U32 done = 0;
  ZV_STATUS out = 0;
  while (done < size) {
    // The last block may be short and has no separate path: 1500 bytes go out as 1024 and then
    // 476.
    U32 n = size - done < 1024 ? size - done : 1024;
    memset(bounce, 0, 1024);
    memcpy(bounce, in + done, n);
    if (!nvmTransfer(id, ZV_NVM_WRITE, offset + done, n, bounce)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_b3_native_write_nvram: %s offset 0x%x failed", device, offset + done);
      // The loop stops at the first failed block and nothing is rolled back. If the third block
      // fails, the first 2048 bytes have already been written.
      out = 80;
      break;
    }
    done += n;
    zvos_usleep(1000);
  }
  free(bounce);
  return out;
}

ZV_STATUS zv_b3_native_get_stats(const char *device, zvmapi_statistics_t *stats) {
  return readStatsHead<vbre3_statistics_t>(b3(), device, stats);
}

ZV_STATUS zv_b3_native_get_npar_bw(const char *device, zv_native_pf_data *pf) {
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!pf) return 1;
  uint32_t cmd = VBRE3_PF_BW_GET;
  vbre3_pf_data_t rec;
  memset(&rec, 0, sizeof rec);
  // The caller's max_bw goes in with the request and is replaced only when the call succeeds. The
  // other members of pf are neither sent nor updated.
  rec.max_bw = pf->max_bw;
  int rc = invoke(b3(), id, ZV_CB_NPAR, &cmd, &rec);
  if (rc == 0) pf->max_bw = rec.max_bw;
  // The invoke result is returned as it is, not mapped to 13 as in the generic requests.
  return (ZV_STATUS)rc;
}

ZV_STATUS zv_b3_native_set_npar_bw(const char *device, zv_native_pf_data *pf) {
  changing();
  uint64_t id;
  ZV_STATUS st;
  if (!lookup(device, &id, &st)) return st;
  if (!pf) return 1;
  uint32_t cmd = VBRE3_PF_BW_SET;
  vbre3_pf_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.max_bw = pf->max_bw;
  return (ZV_STATUS)invoke(b3(), id, ZV_CB_NPAR, &cmd, &rec);
}

// This channel answers every size query with 3 and leaves *size alone; the record length is fixed,
// and the data call reports it through sizeRead.
ZV_STATUS zv_b3_native_get_dcbx_buffer_size(const char *device, U32 *size) { return 3; }

ZV_STATUS zv_b3_native_get_dcbx_buffer_data(const char *device, U32 offset, U32 size, void *buffer,
                                            U32 *sizeRead) {
  if (!buffer) return 1;
  // The driver answers the whole record; a caller's room smaller than that is refused.
  if (size < ZV_DCBX_VALUES_SIZE) {
    if (sizeRead) *sizeRead = ZV_DCBX_VALUES_SIZE;
    return 3;
  }
  uint8_t *rec = static_cast<uint8_t *>(calloc(1, ZV_DCBX_VALUES_SIZE));
  if (!rec) return 12;
  zv_mgmt_data_t m = mgmtCommand(VBRE3_CMD_DCBX_VALUES_READ);
  m.off = offset;
  m.size = ZV_DCBX_VALUES_SIZE;
  m.ptr = (uint64_t)(uintptr_t)rec;
  ZV_STATUS st = generic(device, &m);
  // A failed invoke and a refusal by the driver both become 22. A lookup failure keeps its own
  // status, so an unknown interface can still be told apart.
  if (st == 13 || (st == 0 && m.rv != 0)) st = 22;
  if (st == 0) {
    memcpy(buffer, rec, ZV_DCBX_VALUES_SIZE);
    if (sizeRead) *sizeRead = ZV_DCBX_VALUES_SIZE;
  }
  free(rec);
  return st;
}

ZV_STATUS zv_b3_native_diag_test(const char *device, U32 test_id) {
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_CMD_DIAG_TEST);
  rec.size = 4;
  setInlineU32(rec, test_id);
  ZV_STATUS st = generic(device, &rec);
  // Three outcomes are kept apart: 1 when the request could not be delivered, 19 when the driver
  // reports a failed test, and the lookup status for an unknown name. The first test relies on 13
  // coming from invoke.
  if (st == 13) return 1;
  if (st != 0) return st;
  return rec.rv != 0 ? 19 : 0;
}

ZV_STATUS zv_b3_native_phy_read(const char *device, U32 phy_id, U16 reg_num, U32 *value) {
  uint64_t id;
  ZV_STATUS st;
  // This lookup only settles which error wins: an unknown interface is reported before a null
  // value pointer. phyRequest looks the name up again for the request itself.
  if (!lookup(device, &id, &st)) return st;
  if (!value) return 1;
  vbre3_phy_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.phy_id = phy_id;
  rec.reg_num = reg_num;
  st = phyRequest(device, VBRE3_CMD_PHY_REG_READ, &rec);
  if (st != 0) return st;
  if (rec.rv != 0) return rec.rv;
  *value = rec.val_out;
  return 0;
}

ZV_STATUS zv_b3_native_phy_write(const char *device, U32 phy_id, U16 reg_num, U16 magic, U32 value) {
  vbre3_phy_data_t rec;
  memset(&rec, 0, sizeof rec);
  rec.phy_id = phy_id;
  rec.reg_num = reg_num;
  // The register value is 16 bits wide, so the upper half is dropped: 0x12345 is sent as 0x2345.
  rec.val_in = (uint16_t)value;
  rec.magic = magic;
  ZV_STATUS st = phyRequest(device, VBRE3_CMD_PHY_REG_WRITE, &rec);
  if (st != 0) return st;
  // A write the driver refused is a failed write.
  return rec.rv != 0 ? 80 : 0;
}

ZV_STATUS zv_b3_native_led_test(const char *device, U32 duration, U32 rsvd) {
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_PHYSICAL_ID);
  rec.size = 4;
  setInlineU32(rec, duration);
  return answered(device, &rec);
}

ZV_STATUS zv_b3_native_get_offload_params(const char *device, offload_param *offloads) {
  if (!offloads) return 2;
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_OFFLOAD_GET);
  ZV_STATUS st = answered(device, &rec);
  if (st != 0) return st;
  // The driver answers one byte per setting, and each is widened to a 32-bit member. The reserved
  // words of the caller's record are not written.
  offloads->csum = rec.u[0];
  offloads->tso = rec.u[1];
  offloads->vxlan = rec.u[2];
  return 0;
}

ZV_STATUS zv_b3_native_set_offload_params(const char *device, offload_param offloads) {
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_OFFLOAD_SET);
  // Only the low byte of each setting is sent, so 1 arrives as 1 but 256 would arrive as 0.
  rec.u[0] = (uint8_t)offloads.csum;
  rec.u[1] = (uint8_t)offloads.tso;
  rec.u[2] = (uint8_t)offloads.vxlan;
  return answered(device, &rec);
}

ZV_STATUS zv_b3_native_get_ring_buffers(const char *device, ring_param *ring) {
  if (!ring) return 2;
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_RING_GET);
  ZV_STATUS st = answered(device, &rec);
  if (st != 0) return st;
  // The eight words are copied as a block, so the member order of ring_param must stay the
  // driver's order.
  memcpy(ring, rec.u, sizeof *ring);
  return 0;
}

ZV_STATUS zv_b3_native_set_ring_buffers(const char *device, ring_param *ring) {
  if (!ring) return 2;
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_RING_SET);
  memcpy(rec.u, ring, sizeof *ring);
  return answered(device, &rec);
}

ZV_STATUS zv_b3_native_get_pause_params(const char *device, pause_params *pause) {
  if (!pause) return 2;
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_PAUSE_GET);
  ZV_STATUS st = answered(device, &rec);
  if (st != 0) return st;
  pause->autoNegotiate = rec.u[0];
  pause->rxPauseEnabled = rec.u[1];
  pause->txPauseEnabled = rec.u[2];
  return 0;
}

ZV_STATUS zv_b3_native_set_pause_params(const char *device, pause_params *pause) {
  if (!pause) return 1;
  // A read comes first because the set request carries more than the caller supplies. If the read
  // fails, nothing is set.
  zv_mgmt_data_t get = mgmtCommand(VBRE3_PAUSE_GET);
  ZV_STATUS st = answered(device, &get);
  if (st != 0) return st;
  zv_mgmt_data_t set = mgmtCommand(VBRE3_PAUSE_SET);
  set.u[0] = (uint8_t)pause->autoNegotiate;
  set.u[1] = (uint8_t)pause->rxPauseEnabled;
  set.u[2] = (uint8_t)pause->txPauseEnabled;
  memcpy(set.u + 4, get.u + 4, 8);  // both advertisement words as the driver has them
  return answered(device, &set);
}

ZV_STATUS zv_b3_native_get_wol_info(const char *device, wol_params *wol) {
  if (!wol) return 2;
  zv_mgmt_data_t rec = mgmtCommand(VBRE3_CMD_WOL_GET);
  ZV_STATUS st = answered(device, &rec);
  if (st != 0) return st;
  memcpy(&wol->supported, rec.u, 4);
  memcpy(&wol->enabled, rec.u + 4, 4);
  return 0;
}

ZV_STATUS zv_b3_native_get_wol_magic(const char *device, U32 *enabled) {
  if (!enabled) return 2;
  *enabled = 0;
  wol_params w;
  memset(&w, 0, sizeof w);
  ZV_STATUS st = zv_b3_native_get_wol_info(device, &w);
  if (st != 0) return st;
  // With no wake mode supported the answer stays 0, whatever the enabled mask holds. Otherwise the
  // magic-packet bit is reduced to 0 or 1.
  if (w.supported != 0) *enabled = (w.enabled & WAKE_ON_MAGIC) ? 1 : 0;
  return 0;
}

ZV_STATUS zv_b3_native_set_wol_magic(const char *device, U32 *enable) {
  if (!enable) return 2;
  zv_mgmt_data_t get = mgmtCommand(VBRE3_CMD_WOL_GET);
  ZV_STATUS st = answered(device, &get);
  if (st != 0) return st;
  // The value is checked only after the read, so an unreachable interface is reported before a bad
  // value. Nothing has been changed by then.
  if (*enable != 0 && *enable != 1) return 1;
  uint32_t supported, en;
  memcpy(&supported, get.u, 4);
  memcpy(&en, get.u + 4, 4);
  // Only the magic-packet bit moves and the other wake modes stay: 0x02 becomes 0x22 when
  // enabling, and 0x22 becomes 0x02 when disabling.
  en = *enable ? (en | WAKE_ON_MAGIC) : (en & ~WAKE_ON_MAGIC);
  zv_mgmt_data_t set = mgmtCommand(VBRE3_CMD_WOL_SET);
  memcpy(set.u, &supported, 4);
  memcpy(set.u + 4, &en, 4);
  // Carries the 16 bytes behind the two masks back unchanged, so setting the magic bit does not
  // wipe them.
  memcpy(set.u + 8, get.u + 8, 16);
  return answered(device, &set);
}

ZV_STATUS zv_b3_native_get_function_info(const char *device, native_func_info *info) {
  if (!info) return 1;
  // The steps run in order and the first failure ends the call, leaving the members filled so far
  // in place. name, mtu and dev_type are not written here.
  ZV_STATUS st;
  if ((st = zv_b3_native_get_bus_device_func(device, &info->bus_no, &info->device_no,
                                             &info->function_no, &info->domain_no)) != 0)
    return st;
  if ((st = zv_b3_native_get_vendor_id(device, &info->vendor_id)) != 0) return st;
  if ((st = zv_b3_native_get_device_id(device, &info->device_id)) != 0) return st;
  if ((st = zv_b3_native_get_subvendor_id(device, &info->subsystem_vendor_id)) != 0) return st;
  if ((st = zv_b3_native_get_subven_device_id(device, &info->subsystem_device_id)) != 0) return st;
  if ((st = zv_b3_native_get_port_number(device, &info->phy_addr)) != 0) return st;
  if ((st = zv_b3_native_get_chip_revision(device, &info->chip_rev_id)) != 0) return st;
  char text[64];
  // Cleared before each text because the full 64-byte member is copied. The getters are given room
  // for 32, so the rest of the member is zeros and no piece of the previous text remains.
  memset(text, 0, sizeof text);
  if ((st = zv_b3_native_get_driver_name(device, text, 32)) != 0) return st;
  memcpy(info->driver_name, text, sizeof info->driver_name);
  memset(text, 0, sizeof text);
  if ((st = zv_b3_native_get_driver_version(device, text, 32)) != 0) return st;
  memcpy(info->driver_version, text, sizeof info->driver_version);
  memset(text, 0, sizeof text);
  if ((st = zv_b3_native_get_fw_version(device, text, 32)) != 0) return st;
  memcpy(info->fw_version, text, sizeof info->fw_version);
  if ((st = zv_b3_native_get_pci_width(device, &info->pci_width)) != 0) return st;
  if ((st = zv_b3_native_get_pci_speed(device, &info->pci_speed)) != 0) return st;
  if ((st = zv_b3_native_get_link_status(device, &info->link_status)) != 0) return st;
  if ((st = zv_b3_native_get_link_speed(device, &info->line_speed)) != 0) return st;
  if ((st = zv_b3_native_get_duplex_mode(device, &info->duplex_mode)) != 0) return st;
  return zv_b3_native_get_media_type(device, &info->media);
}

}  // extern "C"
