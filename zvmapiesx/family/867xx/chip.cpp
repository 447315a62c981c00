// 867xx chip access: single register reads through the driver channel, the management
// firmware's public area, the shared-memory function index, flash size, Wake-on-LAN
// capability, the board tables and the self-test pass-through.
#include <string.h>

#include <vector>

#include "zv_boards.h"
#include "zv_ids.h"
#include "zv_native.h"
#include "zv_867xx.h"
#include "kept.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

struct BoardRow {
  U32 vid, did, svid, sdid;
};

// A row matches only when all four IDs agree, and an adapter of another NIC type is turned away
// before the table is looked at. The caller passes the row count, so it has to match the array.
bool inTable(const ADAPTER_INFO *p, const BoardRow *rows, size_t n) {
  if (p->adapter.nic_type != ZV_NIC_867XX) return false;
  for (size_t i = 0; i < n; ++i)
    if (rows[i].vid == p->vendor_id && rows[i].did == p->device_id && rows[i].svid == p->subsystem_vendor_id &&
        rows[i].sdid == p->subsystem_id)
      return true;
  return false;
}

constexpr BoardRow row(const zv::BoardId &b) { return {b.vid, b.did, b.svid, b.sdid}; }

// Four-port 1G/10G boards: four device IDs, each with two subsystem IDs.
const BoardRow k4PortDevices[8] = {
    row(zv::board::kKiteTelvio4P),          {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1018},
    {ZV_VID_MAKER, 0x8071, ZV_VID_MAKER, 0x1012}, {ZV_VID_MAKER, 0x8071, ZV_VID_MAKER, 0x1018},
    {ZV_VID_MAKER, 0x1664, ZV_VID_MAKER, 0xE4F0}, {ZV_VID_MAKER, 0x1664, ZV_VID_MAKER, 0xE4F1},
    {ZV_VID_MAKER, 0x1665, ZV_VID_MAKER, 0xE4F0}, {ZV_VID_MAKER, 0x1665, ZV_VID_MAKER, 0xE4F1},
};

// OEM Telvio boards (they carry the maker's IDs).
const BoardRow kTelvio[22] = {
    row(zv::board::kKiteTelvio4P),
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1030}, {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1031},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1032}, {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1033},
    {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1034}, {ZV_VID_MAKER, 0x8070, ZV_VID_MAKER, 0x1035},
    {ZV_VID_MAKER, 0x8071, ZV_VID_MAKER, 0x1030}, {ZV_VID_MAKER, 0x8071, ZV_VID_MAKER, 0x1031},
    {ZV_VID_MAKER, 0x8071, ZV_VID_MAKER, 0x1032}, {ZV_VID_MAKER, 0x8071, ZV_VID_MAKER, 0x1033},
    {ZV_VID_MAKER, 0x8170, ZV_VID_MAKER, 0x1030}, {ZV_VID_MAKER, 0x8170, ZV_VID_MAKER, 0x1031},
    {ZV_VID_MAKER, 0x8170, ZV_VID_MAKER, 0x1032}, {ZV_VID_MAKER, 0x8170, ZV_VID_MAKER, 0x1033},
    {ZV_VID_MAKER, 0x1656, ZV_VID_MAKER, 0x1030}, {ZV_VID_MAKER, 0x1656, ZV_VID_MAKER, 0x1031},
    {ZV_VID_MAKER, 0x1666, ZV_VID_MAKER, 0x1030}, {ZV_VID_MAKER, 0x1666, ZV_VID_MAKER, 0x1031},
    {ZV_VID_MAKER, 0x1666, ZV_VID_MAKER, 0x1032}, {ZV_VID_MAKER, 0x1666, ZV_VID_MAKER, 0x1033},
    {ZV_VID_MAKER, 0x1666, ZV_VID_MAKER, 0x1034},
};

// Wren boards of OEM Kessane that may run iWARP.
const BoardRow kWrenIwarp[8] = {
    row(zv::board::kWrenKessa2P),
    {ZV_VID_MAKER, 0x1656, ZV_VID_KESSA, 0x0246}, {ZV_VID_MAKER, 0x1656, ZV_VID_KESSA, 0x0247},
    {ZV_VID_MAKER, 0x1656, ZV_VID_KESSA, 0x0248}, {ZV_VID_MAKER, 0x1666, ZV_VID_KESSA, 0x0245},
    {ZV_VID_MAKER, 0x1666, ZV_VID_KESSA, 0x0246}, {ZV_VID_MAKER, 0x1666, ZV_VID_KESSA, 0x0247},
    {ZV_VID_MAKER, 0x1666, ZV_VID_KESSA, 0x0248},
};

// Address of element `i` of a section from its descriptor.
U32 elementAddr(U32 desc, U32 i) { return B4_SCRATCHPAD + ((desc * 4) & 0x3FFFC) + i * ((desc >> 16) * 4); }

// Reads `count` elements of a section into consecutive records of `size` bytes, each
// element contributing min(its size, size) bytes; the reads advance by the element size.
template <typename Read>
U32 readSection(ADAPTER_INFO *p, U32 desc, U32 count, void *out, U32 size, Read read) {
  // A section descriptor packs two numbers, both in 4-byte words: the high half is the element
  // size and the low half the offset in the scratchpad. With 0x00100200 the elements are 16 words
  // (0x40 bytes) long and start at 0x800, so element 2 is at B4_SCRATCHPAD + 0x880.
  U32 elemWords = desc >> 16;
  // An element shorter than the record leaves the record's tail untouched, and a longer one is
  // cut, so either side may grow without overrunning the other.
  U32 words = elemWords < size / 4 ? elemWords : size / 4;
  for (U32 i = 0; i < count; ++i) {
    U32 addr = elementAddr(desc, i);
    // The destination steps by the record size while the address steps by the element size; mixing
    // the two would shift every record after the first.
    U8 *dst = static_cast<U8 *>(out) + (size_t)i * size;
    for (U32 w = 0; w < words; ++w) {
      U32 v = 0;
      U32 st = read(p, addr + 4 * w, &v);
      // The words read before a failure stay in the output, so its contents count only when the
      // status is 0.
      if (st != 0) return st;
      memcpy(dst + 4 * w, &v, 4);
    }
  }
  return 0;
}

// The public-area readers over a register reader: the chip's own, or the function's kept one.
template <typename Read>
U32 publicBase(ADAPTER_INFO *p, U32 *pBase, Read read) {
  U32 v = 0;
  U32 st = read(p, B4_REG_PUBLIC_BASE, &v);
  // *pBase is written only after a good read, and pBase may be null when just the status is
  // wanted.
  if (st == 0 && pBase) *pBase = v | B4_PUBLIC_OR;
  return st;
}

template <typename Read>
U32 publicWord(ADAPTER_INFO *p, U32 port, U32 offset, U32 *value, Read read) {
  U32 ptr = 0;
  // Zero has to be tested on the raw pointer, before the OR with B4_PUBLIC_OR can hide it. A
  // failed read and a zero pointer give the same status.
  if (read(p, B4_REG_PUBLIC_BASE, &ptr) != 0 || ptr == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "read_mcp_public() public area not published\n");
    return ZVMAPI_ST_HR3_REG_FAILED;
  }
  U32 base = ptr | B4_PUBLIC_OR, desc = 0;
  // The area starts with the section count, followed by one descriptor word per section, so the
  // descriptor of section s is at base + 4 + 4 * s.
  U32 st = read(p, base + 4 + 4 * B4_SEC_PORT, &desc);
  if (st != 0) return st;
  // Neither port nor offset is checked here; the caller must keep both inside the port section.
  return read(p, elementAddr(desc, port) + offset, value);
}

template <typename Read>
U32 publicData(ADAPTER_INFO *p, mcp_public_data *pub, Read read) {
  if (!pub) return ZVMAPI_ST_NO_MEMORY;
  U32 base = 0;
  U32 st = publicBase(p, &base, read);
  if (st != 0) return st;
  if ((st = read(p, base, &pub->num_sections)) != 0) return st;
  // The descriptors must be in place before any section is read, because readSection takes both
  // address and element size from them.
  for (int sec = B4_SEC_GLOBAL; sec < B4_SEC_COUNT; ++sec)
    if ((st = read(p, base + 4 + 4 * sec, &pub->sections[sec])) != 0) return st;
  if ((st = readSection(p, pub->sections[B4_SEC_GLOBAL], 1, &pub->global, sizeof pub->global, read)) != 0)
    return st;
  LogMsg(ZVMAPI_LOG_INFO, "max_path %u max_ports %u mfw_ver 0x%X running_bundle_id 0x%X\n", pub->global.max_path,
         pub->global.max_ports, pub->global.mfw_ver, pub->global.running_bundle_id);
  // The counts 2, 4 and 16 are fixed and do not follow max_path or max_ports, so the arrays in
  // mcp_public_data must hold at least that many records.
  if ((st = readSection(p, pub->sections[B4_SEC_PATH], 2, pub->path, sizeof pub->path[0], read)) != 0) return st;
  if ((st = readSection(p, pub->sections[B4_SEC_PORT], 4, pub->port, sizeof pub->port[0], read)) != 0) return st;
  if ((st = readSection(p, pub->sections[B4_SEC_FUNC], 16, pub->func, sizeof pub->func[0], read)) != 0) return st;
  for (int f = 0; f < 16; ++f)
    LogMsg(ZVMAPI_LOG_INFO, "func %d mac_upper 0x%X mac_lower 0x%X\n", f, pub->func[f].mac_upper, pub->func[f].mac_lower);
  return 0;
}

// Kept out of line and marked cold so that the logging adds no code to the normal path of
// reg_read; the status is handed back unchanged.
__attribute__((noinline, cold)) U32 regReadFailed(U32 reg, U32 st) {
  LogMsg(ZVMAPI_LOG_DEBUG, "reg_read() offset 0x%X failed %u\n", reg, st);
  return st;
}

}  // namespace

extern "C" {

U32 reg_read(ADAPTER_INFO *p, U32 reg, U32 *value) {
  U32 st = zv_native_read_device_regs(svc(p), 0, reg, 4, value);
  if (__builtin_expect(st != 0, 0)) return regReadFailed(reg, st);
  return 0;
}

U32 get_mcp_public_base_addr(ADAPTER_INFO *p, U32 *pBase) { return publicBase(p, pBase, reg_read); }

U32 read_mcp_public(ADAPTER_INFO *p, U32 port, U32 offset, U32 *value) {
  return publicWord(p, port, offset, value, reg_read);
}

U32 read_mcp_public_data(ADAPTER_INFO *p, mcp_public_data *pub) { return publicData(p, pub, reg_read); }

U32 kept_read_mcp_public(ADAPTER_INFO *p, U32 port, U32 offset, U32 *value) {
  // Runs the same walk as read_mcp_public with another reader, so a change in publicWord changes
  // both.
  return publicWord(p, port, offset, value, zv867xx::keptReg);
}

U32 kept_read_mcp_public_data(ADAPTER_INFO *p, mcp_public_data *pub) {
  return publicData(p, pub, zv867xx::keptReg);
}

U32 kept_public_global(ADAPTER_INFO *p, U32 offset) {
  // The word as a whole-area read would leave it in `global`: 0 unless it was read.
  U32 base = 0, desc = 0, v = 0;
  // There is no status to return: a failed read gives 0, which the caller cannot tell from a
  // stored 0.
  if (publicBase(p, &base, zv867xx::keptReg) != 0 || zv867xx::keptReg(p, base + 4 + 4 * B4_SEC_GLOBAL, &desc) != 0)
    return 0;
  U32 words = desc >> 16;
  // Applies the same limit as readSection, the smaller of element and record size. With 8-word
  // elements, offset 28 is word 7 and is read, while offset 32 is word 8 and gives 0.
  if (offset / 4 >= words || offset / 4 >= sizeof(public_global) / 4) return 0;
  if (zv867xx::keptReg(p, elementAddr(desc, 0) + offset, &v) != 0) return 0;
  return v;
}

U8 SHMEM_FUNC(const ADAPTER_INFO *p, const mcp_public_data *, U32 f) {
  f &= 0xFF;
  if (p->flags & (ZV_867XX_KITE | ZV_867XX_KITEP)) return (U8)f;
  // Even functions go to the lower eight slots and odd ones to the upper eight: function 4 becomes
  // 2, and function 5 becomes 8 + 2 = 10.
  return (U8)(((f & 1) * 8) | (f >> 1));
}

U32 get_flash_size_b4(ADAPTER_INFO *p, U32 *size) {
  U32 v = 0;
  // A failed read is reported as 1, not as the status of reg_read, and *size is left alone.
  if (reg_read(p, B4_REG_FLASH_GEOMETRY, &v) != 0) return 1;
  // The low three bits are a power of two above 128 KiB: 0 gives 1 << 17 = 128 KiB, 3 gives 1 MiB
  // and 7 gives 16 MiB.
  U32 bytes = 1u << ((v & 7) + 17);
  LogMsg(ZVMAPI_LOG_INFO, "get_flash_size_b4() flash size %u\n", bytes);
  if (size) *size = bytes;
  return 0;
}

ZV_STATUS get_867xx_wol_capability(ADAPTER_INFO *p) {
  if (p->adapter.nic_type != ZV_NIC_867XX) return ZVMAPI_NOT_SUPPORTED_NIC;
  U32 v = 0;
  if (reg_read(p, B4_REG_AUX_POWER, &v) != 0) return ZVMAPI_ST_HR3_REG_FAILED;
  // The sense is inverted: a set bit 0 clears the flag and a clear bit sets it. When the register
  // cannot be read, the flag keeps its old value.
  if (v & 1)
    p->supported_flag &= ~0x2000u;
  else
    p->supported_flag |= 0x2000u;
  return 0;
}

ZV_STATUS zv_native_diag_test_wrapper(ADAPTER_INFO *p, U32 test) { return zv_native_diag_test(svc(p), test); }

// The counts here and in the two checks below are written by hand and must change together with
// the tables.
BOOL IsZV867xx4Port1G10GDevice(const ADAPTER_INFO *p) { return inTable(p, k4PortDevices, 8); }
BOOL IsB4TelvioAdapter(const ADAPTER_INFO *p) { return inTable(p, kTelvio, 22); }
BOOL WrenCheckiWARPCap(const ADAPTER_INFO *p) { return inTable(p, kWrenIwarp, 8); }

}  // extern "C"
