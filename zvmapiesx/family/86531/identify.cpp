// 86531/864xx chip generations, where a function sits on the chip (path, physical function,
// port, port count), the management firmware's shared-memory regions, the board predicates
// and the PCIe link facts.
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zv_boards.h"
#include "zv_native.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// Gate for the chip and board predicates: a null adapter or another NIC family ends here, before
// ChipNum or the ID fields are looked at.
bool Family5(const ADAPTER_INFO *p) { return p && p->adapter.nic_type == ZV_NIC_86531; }

bool ChipIn(const ADAPTER_INFO *p, const U32 *nums, size_t n) {
  if (!Family5(p)) return false;
  for (size_t i = 0; i < n; ++i)
    if (ChipNum(p) == nums[i]) return true;
  return false;
}

// Chip numbers by generation, compared with ChipNum(). kB1x is the union of kB1 and kB1_5, so a
// number added to either of those has to be added there too.
const U32 kB1[] = {0x164E};
const U32 kB1_5[] = {0x164F, 0x1650};
const U32 kB1x[] = {0x164E, 0x164F, 0x1650};
const U32 kB2[] = {0x1651, 0x1652, 0x1662, 0x1663};
const U32 kB3[] = {0x163D, 0x163E, 0x168A, 0x168D, 0x168E, 0x16A1, 0x16A2, 0x16A4, 0x16A5, 0x16AB, 0x16AE};

// Boards of the OEM Kessa and of the maker: {vendor, device, subsystem vendor, subsystem
// device, flags (bit 0: the OEM's Weave10 multi-function mode), second device ID}.
struct KessaDevice {
  // KessaRow() picks a row by vendor and the two subsystem IDs, so a new row must be unique in
  // those three.
  U16 vendor, device, subVendor, subDevice, flags, device2;
};
const KessaDevice kessa_devices[19] = {
    {zv::board::kB3nKessa2P.vid, zv::board::kB3nKessa2P.did, zv::board::kB3nKessa2P.svid, zv::board::kB3nKessa2P.sdid,
     0x02, 0x16AB},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x22EE, 0x01, 0x16AA},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x00EC, 0x01, 0x16AA},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_KESSA, 0x00ED, 0x02, 0x16AB},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22F0, 0x02, 0x16AC},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22F1, 0x00, 0x16AC},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22F2, 0x03, 0x16AD},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22F3, 0x01, 0x16AD},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_KESSA, 0x22F4, 0x02, 0x16AE},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_KESSA, 0x22F5, 0x00, 0x16AE},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_MAKER, 0x22F6, 0x03, 0x16AA},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_MAKER, 0x22F7, 0x01, 0x16AB},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_MAKER, 0x22F8, 0x02, 0x16AC},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_MAKER, 0x22F9, 0x00, 0x16AD},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_MAKER, 0x22FA, 0x03, 0x16AE},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_MAKER, 0x22FB, 0x02, 0x16AA},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_MAKER, 0x22FC, 0x00, 0x16AB},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_MAKER, 0x22FD, 0x01, 0x16AC},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_MAKER, 0x22FE, 0x02, 0x16AD},
};

// Boards of two OEMs (Kessa, Tavorn) on which the partition MAC addresses may be derived again.
struct BoardRow {
  U32 vendor, device, subVendor, subDevice;
};
const BoardRow update_mac_allowed_adapters[13] = {
    {zv::board::kB3nKessa2P.vid, zv::board::kB3nKessa2P.did, zv::board::kB3nKessa2P.svid, zv::board::kB3nKessa2P.sdid},
    {zv::board::kB3Tavorn2P.vid, zv::board::kB3Tavorn2P.did, zv::board::kB3Tavorn2P.svid, zv::board::kB3Tavorn2P.sdid},
    {ZV_VID_MAKER, 0x16A1, ZV_VID_KESSA, 0x00EC},
    {ZV_VID_MAKER, 0x16A4, ZV_VID_KESSA, 0x00ED},
    {ZV_VID_MAKER, 0x16A5, ZV_VID_KESSA, 0x22F0},
    {ZV_VID_MAKER, 0x16A7, ZV_VID_KESSA, 0x22F2},
    {ZV_VID_MAKER, 0x16A8, ZV_VID_KESSA, 0x22F4},
    {ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_TAVORN, 0x049F},
    {ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_TAVORN, 0x04A0},
    {ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_TAVORN, 0x04C6},
    {ZV_VID_CHIP_VENDOR, 0x168E, ZV_VID_TAVORN, 0x04D9},
    {ZV_VID_CHIP_VENDOR, 0x16A1, ZV_VID_TAVORN, 0x1103},
    {ZV_VID_CHIP_VENDOR, 0x16A2, ZV_VID_TAVORN, 0x1104},
};

// The first matching row wins; null means a board outside the table, a null adapter or another
// family.
const KessaDevice *KessaRow(const ADAPTER_INFO *p) {
  if (!Family5(p)) return nullptr;
  for (const KessaDevice &d : kessa_devices)
    if (d.vendor == p->vendor_id && d.subVendor == p->subsystem_vendor_id && d.subDevice == p->subsystem_id) return &d;
  return nullptr;
}

// A register read through `read`, its failure traced.
bool ReadRegWith(U32 (*read)(ADAPTER_INFO *, U32, U32 *), ADAPTER_INFO *p, U32 reg, U32 *v, const char *who) {
  // The reader is a parameter so that direct register reads and shared-configuration reads share
  // one failure trace; who names the calling function in the log.
  if (read(p, reg, v)) return true;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() ReadObcReg() failed(%lu)\r\n", who, (unsigned long)reg);
  return false;
}

bool ReadReg(ADAPTER_INFO *p, U32 reg, U32 *v, const char *who) { return ReadRegWith(ReadObcReg, p, reg, v, who); }

// ReadReg of a word of the shared configuration (a strap, a base address, a configuration word).
bool ReadCfgReg(ADAPTER_INFO *p, U32 reg, U32 *v, const char *who) { return ReadRegWith(ReadCfgWord, p, reg, v, who); }

// The record's width code of a lane count (1, 2, 4, 8, 16 and, with `x32`, 32 lanes);
// false, the code untouched, for any other count.
bool WidthCode(U32 lanes, bool x32, U32 *code) {
  // The two arrays run in parallel and the codes skip 7: 8 lanes give 6, 16 give 8. Without x32
  // the search stops before the last pair, so 32 lanes count as unknown.
  static const U32 kLanes[] = {1, 2, 4, 8, 16, 32}, kCodes[] = {3, 4, 5, 6, 8, 9};
  for (int i = 0; i < (x32 ? 6 : 5); ++i)
    if (lanes == kLanes[i]) {
      *code = kCodes[i];
      return true;
    }
  return false;
}

// The PHY type sits in bits 8-15 of the word; the other bits are masked off before the compare.
bool PhyType(U32 word, U32 type) { return (word & 0xFF00) == type; }
bool SfpPhy(U32 word) { return PhyType(word, 0x0900) || PhyType(word, 0x0A00) || PhyType(word, 0x0F00); }

// The four-port decision: the override when it is valid, else the strap.
bool FourPort(ADAPTER_INFO *p, U32 *flag, const char *who) {
  // In the override word bit 0 says that it is valid and bit 1 carries the value: 3 means four
  // ports, 1 means two ports, and 2 is ignored in favour of the strap. After a failed read flag is
  // untouched.
  U32 v = 0;
  if (!ReadCfgReg(p, MISC_REG_PORT4MODE_EN_OVWR, &v, who)) return false;
  if (v & 1) {
    *flag = (v >> 1) & 1;
    return true;
  }
  if (!ReadCfgReg(p, MISC_REG_PORT4MODE_EN, &v, who)) return false;
  *flag = v & 1;
  return true;
}

}  // namespace

extern "C" {

BOOL IsB1(const ADAPTER_INFO *p) { return ChipIn(p, kB1, 1); }
BOOL IsB1_5(const ADAPTER_INFO *p) { return ChipIn(p, kB1_5, 2); }
BOOL IsB1x(const ADAPTER_INFO *p) { return ChipIn(p, kB1x, 3); }
BOOL IsB3(const ADAPTER_INFO *p) { return ChipIn(p, kB3, sizeof kB3 / sizeof kB3[0]); }

BOOL IsB2(const ADAPTER_INFO *p) {
  // Checked before the trace, which reads fields of p.
  if (!Family5(p)) return 0;
  LogMsg(ZVMAPI_LOG_INFO, "IsB2: pAdapter->device_id = 0x%x, chip_rev_id = 0x%x\n", p->device_id, p->chip_rev_id);
  if (!ChipIn(p, kB2, 4)) return 0;
  LogMsg(ZVMAPI_LOG_INFO, "IsB2: return TRUE\n");
  return 1;
}

BOOL IsMultiPhy(const ADAPTER_INFO *p) {
  // A type field of 0 or of 0xFF00 counts as no second PHY. uExtPhy2 is filled by
  // Identify86531Port(), which has to run first.
  return Family5(p) && (p->uExtPhy2 & 0xFF00) != 0 && (p->uExtPhy2 & 0xFF00) != 0xFF00;
}

BOOL IsSFPInterface(const ADAPTER_INFO *p) {
  // Bit 25 is tested alone here, while DevHasSfpInterface() compares the whole four-bit field with
  // 2: a field of 6 passes this test on a B3 chip but not that one. Both rely on the words stored
  // by Identify86531Port(), and p must not be null.
  return (IsB3(p) && (p->uPortDefaultCfg & (1u << 25))) || SfpPhy(p->uExtPhy);
}

BOOL DevHasSfpInterface(const ADAPTER_INFO *p) {
  if ((p->uPortDefaultCfg & 0x0F000000) == 0x02000000) {
    LogMsg(ZVMAPI_LOG_INFO, "DevHasSfpInterface PORT_HW_CFG_NET_SERDES_IF_SFI\n");
    return 1;
  }
  if (SfpPhy(p->uExtPhy)) {
    LogMsg(ZVMAPI_LOG_INFO, "DevHasSfpInterface ExtPhy 0x%X\n", p->uExtPhy & 0xFF00);
    return 1;
  }
  return 0;
}

// Being in the table is enough, whatever the row's flags say.
BOOL IsKessa_NPAR15(const ADAPTER_INFO *p) { return KessaRow(p) != nullptr; }

BOOL IsKessa_MF_Weave10_Mode(const ADAPTER_INFO *p) {
  // Bit 0 of the row's flags decides: 0x01 and 0x03 count as Weave10 mode, 0x02 and 0x00 don't.
  const KessaDevice *d = KessaRow(p);
  return d && (d->flags & 1);
}

BOOL CanUpdateNPARMAC(const ADAPTER_INFO *p) {
  if (!Family5(p)) return 0;
  for (const BoardRow &r : update_mac_allowed_adapters)
    if (r.vendor == p->vendor_id && r.subVendor == p->subsystem_vendor_id && r.subDevice == p->subsystem_id) return 1;
  return 0;
}

// Fills the position fields first and then the port's configuration words, because the address of
// those words depends on the port. A failure part way returns an error but keeps the fields
// already set, so the adapter's position is to be used only after ZVMAPI_OK.
ZV_STATUS Identify86531Port(ADAPTER_INFO *p) {
  const char *who = "Identify86531Port";
  U32 v = 0;
  if (!ReadObcReg(p, kRegFunction, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Identify86531Port() DoNicIOCTL() failed(%lu)\r\n", (unsigned long)kRegFunction);
    return ZVMAPI_ST_HR3_REG_FAILED;
  }
  const bool b1x = IsB1x(p);
  // B1x chips have one path and two ports, so bit 0 is the function. Later chips give the function
  // in bits 0-2 and the path in bit 16: 0x00010003 is function 3 on path 1.
  if (b1x) {
    p->path_id = 0;
    p->uMaxPhyPorts = 2;
    p->pf_id = v & 1;
  } else {
    p->pf_id = v & 7;
    p->path_id = (v >> 16) & 1;
    U32 four = 0;
    if (!FourPort(p, &four, who)) return ZVMAPI_ST_HR3_REG_FAILED;
    p->uMaxPhyPorts = four ? 4 : 2;
  }
  LogMsg(ZVMAPI_LOG_INFO, "Identify86531Port() pf_id(%lu), path_id(%lu), uMaxPhyPorts(%lu)\r\n", (unsigned long)p->pf_id,
         (unsigned long)p->path_id, (unsigned long)p->uMaxPhyPorts);
  U32 base = 0;
  if (!ReadCfgReg(p, MISC_REGISTERS_SHARED_MEM_ADDR, &base, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  U32 swap = 0;
  // Bit 3 of this register reports swapped ports. It is read on B1x and B2 chips alone; elsewhere
  // swap stays 0.
  if (b1x || IsB2(p)) {
    U32 spio = 0;
    if (!ReadReg(p, MISC_REGISTERS_SPIO, &spio, who)) return ZVMAPI_ST_HR3_REG_FAILED;
    LogMsg(ZVMAPI_LOG_INFO, "Identify86531Port() MISC_REGISTERS_SPIO 0x%08lX\r\n", (unsigned long)spio);
    swap = (spio >> 3) & 1;
  }
  if (p->uMaxPhyPorts == 4) {
    // With four ports, two on either path, bit 0 is the path and bit 1 the port within it: pf_id 3
    // on path 1 gives 3, pf_id 2 on path 1 gives 1.
    p->function_id = ((p->pf_id << 1) & 2) | p->path_id;
  } else if (b1x) {
    // The swap has to come before function_id is taken from pf_id, so that both name the same
    // port.
    if (swap) p->pf_id = p->pf_id == 0 ? 1 : 0;
    p->function_id = p->pf_id;
  } else {
    // On B2 the swap exchanges the paths. It changes path_id itself, so later users such as
    // GetShmemBase2() see the swapped path.
    if (swap && IsB2(p)) p->path_id = p->path_id ? 0 : 1;
    p->function_id = (p->pf_id & 1) | p->path_id;
  }
  LogMsg(ZVMAPI_LOG_INFO, "Identify86531Port() port %lu\r\n", (unsigned long)p->function_id);
  // PortInPath() is called after the fields above are final, since the port picks the
  // configuration block. Blocks lie 400 bytes apart, so port 1 is read 400 bytes after port 0.
  const U32 port = PortInPath(p);
  U32 w = 0;
  if (!ReadCfgReg(p, base + SHMEM_PORT_DEFAULT_CFG + 400 * port, &w, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  p->uPortDefaultCfg = w;
  if (!ReadCfgReg(p, base + SHMEM_PORT_EXT_PHY + 400 * port, &w, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  p->uExtPhy = w;
  const U32 type = w & 0xFF00;
  // Flag 0x1000 follows the first PHY word: type 0x0900 sets it, 0 or 0x1100 clears it. The
  // clearing matters when the same record is identified again.
  if (type >= 0x0100 && type <= 0x1000)
    p->supported_flag |= 0x1000;
  else
    p->supported_flag &= ~0x1000u;
  if (!ReadCfgReg(p, base + SHMEM_PORT_EXT_PHY2 + 400 * port, &w, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  p->uExtPhy2 = w;
  return ZVMAPI_OK;
}

// The address comes from the register of the adapter's path, so Identify86531Port() must have set
// path_id. On failure *pBase is 0.
ZV_STATUS GetShmemBase2(ADAPTER_INFO *p, U32 *pBase) {
  *pBase = 0;
  if (!IsB2(p) && !IsB3(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  if (!ReadObcReg(p, p->path_id == 0 ? MISC_REG_GENERIC_CR_0 : MISC_REG_GENERIC_CR_1, pBase)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetShmemBase2() ReadObcReg() failed(%lu)\r\n", (unsigned long)ZVMAPI_ST_HR3_REG_FAILED);
    *pBase = 0;
    return ZVMAPI_ST_HR3_REG_FAILED;
  }
  return ZVMAPI_OK;
}

U32 DEV86531_FUNC_NUM(const ADAPTER_INFO *p) { return p->function_no; }
// Later chips have two paths and the low bit of function_no names one: function 5 is on path 1.
U32 DEV86531_PATH_NUM(const ADAPTER_INFO *p) { return IsB1x(p) ? 0 : p->function_no & 1; }

// Returns 0 on success and -1 on a failed read, which leaves *pFlag unchanged. B1x chips are
// answered without a register read.
int DEV86531_is_4port(ADAPTER_INFO *p, U32 *pFlag) {
  if (IsB1x(p)) {
    *pFlag = 0;
    return 0;
  }
  U32 f = 0;
  if (!FourPort(p, &f, "DEV86531_is_4port")) return -1;
  *pFlag = f;
  return 0;
}

int DEV86531_get_port_num(ADAPTER_INFO *p, U32 *pPort) {
  *pPort = 0;
  if (IsB1x(p)) {
    *pPort = p->function_no & 1;
    return 0;
  }
  U32 four = 0;
  int rc = DEV86531_is_4port(p, &four);
  // A two-port chip has one port on a path, so the number stays 0. With four ports bit 1 of
  // function_no selects it: function 6 gives 1, function 5 gives 0.
  if (rc == 0 && four) *pPort = (p->function_no >> 1) & 1;
  return rc;
}

// *val is written only after the function's entry has been read, so the caller should set a
// default beforehand.
void get_num_vf_vc(ADAPTER_INFO *p, int *val) {
  U32 base = 0;
  if (!ReadReg(p, MISC_REGISTERS_SHARED_MEM_ADDR, &base, "get_num_vf_vc")) return;
  U32 mfBase = 0, niv = 0;
  zv86531::LocateMfCfg(p, base, &mfBase, &niv);
  U32 feature = 0;
  if (!ReadObcReg(p, base + SHMEM_SHARED_FEATURE, &feature)) LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read shared_feature_config\n");
  func_mf_cfg e;
  // Entries are indexed by function_no and the read length is given in words, hence the division
  // by four.
  if (!zv86531::ReadWords(p, mfBase + MF_CFG_FUNC_MF + sizeof e * p->function_no, &e, sizeof e / 4)) return;
  *val = (int)e.pf_allocation;
}

ZV_STATUS ReadObc20VqdDrvInfo(struct _ZV_ORBN_ADAPTER_INFO_EX *, ADAPTER_INFO *p, void *) {
  const char *who = "ReadObc20VqdDrvInfo";
  U32 v = 0;
  if (!ReadReg(p, kRegPcieLink, &v, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  // The speed code in bits 16-19 is scaled by 25: code 1 gives 25, code 2 gives 50.
  p->pcie_speed = ((v >> 16) & 0xF) * 25;
  // A lane count without a code leaves pcie_width at its former value.
  WidthCode((v >> 20) & 0x1F, false, &p->pcie_width);
  // Has to come before the validity map is read, because PortInPath() picks the port's word in it.
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  p->supported_flag &= ~0x230u;
  U32 base = 0, validity = 0;
  if (!ReadCfgReg(p, MISC_REGISTERS_SHARED_MEM_ADDR, &base, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  if (!ReadCfgReg(p, base + SHMEM_VALIDITY_MAP + 4 * PortInPath(p), &validity, who)) return ZVMAPI_ST_HR3_REG_FAILED;
  // Bits 6-8 are replaced by those of the validity map, so a bit the firmware has dropped is
  // cleared here as well.
  p->supported_flag = (p->supported_flag & ~0x1C0u) | (validity & 0x1C0u);
  return ZVMAPI_OK;
}

ZV_STATUS Get867XXPCIeInfo(ADAPTER_INFO *p) {
  native_func_info info;
  memset(&info, 0, sizeof info);
  ZV_STATUS st = zv_native_get_function_info(Svc(p), &info);
  if (st != 0) return st;
  static const U32 speeds[] = {0, 25, 50, 80};
  // Speeds are in tenths of GT/s, so code 2 gives 50. The range check keeps the index inside the
  // table, and a code above 3 gives 0.
  p->pcie_speed = info.pci_speed <= 3 ? speeds[info.pci_speed] : 0;
  // The lane count itself when it has no width code.
  if (!WidthCode(info.pci_width, true, &p->pcie_width)) p->pcie_width = info.pci_width;
  return ZVMAPI_OK;
}

}  // extern "C"

namespace zv86531 {

// addr counts bytes and words counts 32-bit words. It stops at the first failed read, with the
// words before it already stored in out.
static bool ReadWordsWith(U32 (*read)(ADAPTER_INFO *, U32, U32 *), ADAPTER_INFO *p, U32 addr, void *out, U32 words) {
  U32 *w = static_cast<U32 *>(out);
  for (U32 i = 0; i < words; ++i)
    if (!read(p, addr + 4 * i, &w[i])) return false;
  return true;
}

bool ReadWords(ADAPTER_INFO *p, U32 addr, void *out, U32 words) { return ReadWordsWith(ReadObcReg, p, addr, out, words); }

bool ReadCfgWords(ADAPTER_INFO *p, U32 addr, void *out, U32 words) {
  return ReadWordsWith(ReadCfgWord, p, addr, out, words);
}

// Finds the multi-function configuration without reporting failure: both outputs are set in any
// case, and a failed or absent read falls back to a default offset from shmemBase. The path comes
// from function_no, so Identify86531Port() need not have run.
void LocateMfCfg(ADAPTER_INFO *p, U32 shmemBase, U32 *pMfBase, U32 *pNiv) {
  U32 mfAddr = 0, niv = 0;
  if (!IsB1x(p)) {
    U32 base2 = 0, size = 0;
    // A zero base2 means no second region to read. The first word of the region is its size in
    // bytes, which tells how far the firmware's layout reaches.
    if (ReadCfgWord(p, (p->function_no & 1) ? MISC_REG_GENERIC_CR_1 : MISC_REG_GENERIC_CR_0, &base2) && base2 &&
        ReadCfgWord(p, base2, &size)) {
      // The words the firmware fills; only those at 16 and 116 are used.
      const U32 count = size >= SHMEM2_MAX ? SHMEM2_MAX / 4 : size / 4;
      // A word is read only if the region is long enough to hold it. A size of 20 gives 5 words,
      // which covers the address at byte 16 but not the word at 116; a size of 120 gives 30 words
      // and covers both.
      if (count > SHMEM2_MF_CFG_ADDR / 4) {
        if (!ReadCfgWord(p, base2 + SHMEM2_MF_CFG_ADDR, &mfAddr)) {
          LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read Shmem_region2[%d]\n", (int)(SHMEM2_MF_CFG_ADDR / 4));
          mfAddr = 0;
        } else if (count > SHMEM2_NIV / 4) {
          U32 w = 0;
          if (ReadCfgWord(p, base2 + SHMEM2_NIV, &w))
            niv = 1;
          else
            LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read Shmem_region2[%d]\n", (int)(SHMEM2_NIV / 4));
        }
      }
      LogMsg(ZVMAPI_LOG_INFO, "get_mf_mode: mf_cfg_addr = 0x%x, has_vntag_driver_niv_support = 0x%x\n", mfAddr, niv);
    }
  }
  // B1 and B1_5 chips have fixed offsets of their own. The others use the address the firmware
  // gave, and the default offset when it is 0.
  if (IsB1(p))
    *pMfBase = shmemBase + MF_CFG_DEFAULT_B1;
  else if (IsB1_5(p))
    *pMfBase = shmemBase + MF_CFG_DEFAULT_B1H;
  else
    *pMfBase = mfAddr ? mfAddr : shmemBase + MF_CFG_DEFAULT;
  *pNiv = niv;
}

}  // namespace zv86531
