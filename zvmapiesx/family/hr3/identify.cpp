// Harrow3 chip classes: the predicates on the ASIC revision, step, device and bond bits of a
// function, the on-chip memory size and bond masks by chip, and the PCI Express test.
#include "hr3_internal.h"
#include "zv_pci.h"

using namespace zvhr3;

namespace {

constexpr U32 kTenHundredIds[] = {0x166E, 0x167E, 0x167F, 0x169A, 0x16FE, 0x170C, 0x170D,
                                  0x170E, 0x170F, 0x1712, 0x1713, DEVICE_ID_3925};

bool oneOf(U32 v, std::initializer_list<U32> set) {
  for (U32 x : set)
    if (v == x) return true;
  return false;
}

bool hr3Vendor(const ADAPTER_INFO *p) { return p->vendor_id == kChipVendor && hr3(p); }

// A bound for the capability walk: a list can hold at most 48 entries past the header.
constexpr int kMaxCapabilities = 48;

// Builds a little-endian word, the byte order of PCI configuration space: bytes 01 50 03 00 give
// 0x00035001. Nothing is checked here, so the caller has to make sure that off + 3 lies inside
// cfgData.
U32 cfgWord(const PCI_DEV_INFO_T *c, U32 off) {
  return (U32)c->cfgData[off] | (U32)c->cfgData[off + 1] << 8 | (U32)c->cfgData[off + 2] << 16 |
         (U32)c->cfgData[off + 3] << 24;
}

}  // namespace

extern "C" {

// IsHarrow3 and GetInternalMemSize treat these devices as outside the family, although hr3Vendor
// accepts them.
int Is3925(ADAPTER_INFO *p) {
  return hr3Vendor(p) && (p->device_id == 0x170C || p->device_id == DEVICE_ID_3925);
}

BOOL IsHarrow3(ADAPTER_INFO *p) {
  if (!hr3Vendor(p) || Is3925(p)) return 0;
  const U32 a = asic(p);
  return a <= 12 || oneOf(a, {ASIC_MIRREL, ASIC_VINDEL, ASIC_TROPE, ASIC_MONARO, ASIC_DUNMOR, ASIC_6889, ASIC_6892,
                              ASIC_SENNA, ASIC_PASKO, ASIC_CEDRA, ASIC_CEDRA_C0});
}

BOOL IsNICfe(ADAPTER_INFO *p) {
  if (!hr3(p)) return 0;
  for (U32 id : kTenHundredIds)
    if (p->device_id == id) return 1;
  return 0;
}

BOOL Is6837(ADAPTER_INFO *p) { return hr3(p) && p->device_id != DEVICE_ID_3925 && asic(p) == 2; }

// This is a group and not one chip: it leaves out revisions 0, 1, 2 and 7, while Is6841Only tests
// for revision 3 alone. The diagnostics choose their event mask and NVRAM steps by it, so a
// revision added here changes those tests too.
BOOL Is6841(ADAPTER_INFO *p) {
  return hr3(p) && oneOf(asic(p), {3, 4, 5, 6, 8, 9, 10, 11, 12, ASIC_MIRREL, ASIC_VINDEL, ASIC_TROPE, ASIC_MONARO,
                                   ASIC_DUNMOR, ASIC_6889, ASIC_6892, ASIC_SENNA, ASIC_PASKO, ASIC_CEDRA,
                                   ASIC_CEDRA + 1, ASIC_CEDRA_C0});
}

BOOL Is6837OrLater(ADAPTER_INFO *p) { return Is6837(p) || Is6841(p); }
BOOL Is6841Only(ADAPTER_INFO *p) { return hr3(p) && asic(p) == 3; }
BOOL Is6830(ADAPTER_INFO *p) { return hr3(p) && asic(p) == 7; }
// Compares the raw chip_rev_id, where the neighbouring predicates go by asic(p).
BOOL Is6833(ADAPTER_INFO *p) { return hr3(p) && p->chip_rev_id < 0x1000; }
BOOL Is6844(ADAPTER_INFO *p) { return hr3(p) && oneOf(asic(p), {5, 8, 9}); }
BOOL Is6876(ADAPTER_INFO *p) { return hr3(p) && asic(p) == 6; }
BOOL Is6881(ADAPTER_INFO *p) { return hr3(p) && asic(p) == 10; }
BOOL Is6895(ADAPTER_INFO *p) { return hr3(p) && oneOf(asic(p), {11, ASIC_6889, ASIC_6892, ASIC_SENNA, ASIC_PASKO}); }
BOOL IsWYST(ADAPTER_INFO *p) { return hr3(p) && asic(p) == 8; }
BOOL IsKolby(ADAPTER_INFO *p) { return hr3(p) && oneOf(asic(p), {ASIC_6889, ASIC_6892}); }
BOOL IsSenna(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_SENNA; }
// Shares its ASIC revision with Is6889M, and bond_id alone separates them: 0x4000 here, 0xC000
// there. The field has to be filled in before either is asked.
BOOL Is6892M(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_6892 && p->bond_id == 0x4000; }
BOOL Is6889M(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_6892 && p->bond_id == 0xC000; }

BOOL IsMirrel(ADAPTER_INFO *p) {
  if (!hr3(p)) return 0;
  BOOL r = asic(p) == ASIC_MIRREL;
  LogMsg(ZVMAPI_LOG_INFO, r ? "IsMirrel: return TRUE\n" : "IsMirrel: return FALSE\n");
  return r;
}

BOOL IsVindel(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_VINDEL; }
BOOL IsTrope(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_TROPE; }
BOOL IsMonaro(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_MONARO; }

BOOL IsDunmor(ADAPTER_INFO *p) {
  if (!hr3(p)) return 0;
  BOOL r = asic(p) == ASIC_DUNMOR;
  LogMsg(ZVMAPI_LOG_INFO, r ? "IsDunmor: return TRUE\n" : "IsDunmor: return FALSE\n");
  return r;
}

BOOL IsCedra(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_CEDRA; }
BOOL IsCedraC0(ADAPTER_INFO *p) { return hr3(p) && asic(p) == ASIC_CEDRA_C0; }

BOOL IsPasko(ADAPTER_INFO *p) {
  if (!hr3(p)) return 0;
  BOOL r = asic(p) == ASIC_PASKO;
  LogMsg(ZVMAPI_LOG_WARNING, "IsPasko: return bRet = %d\n", (int)r);
  return r;
}

// IsAx, IsBx, HasMPE and IsMirrelOrLater do not test hr3(p) themselves, so the caller should
// already know the chip family.
BOOL IsAx(ADAPTER_INFO *p) { return step(p) == 0; }
BOOL IsBx(ADAPTER_INFO *p) { return step(p) == 1; }

BOOL HasMPE(ADAPTER_INFO *p) {
  return oneOf(asic(p), {ASIC_MIRREL, ASIC_VINDEL, ASIC_TROPE, ASIC_MONARO, ASIC_DUNMOR});
}

// Works by exclusion: a revision above 12 that is not in the list gives true, so a new chip counts
// as later until it is added here.
BOOL IsMirrelOrLater(ADAPTER_INFO *p) {
  const U32 a = asic(p);
  return !(a <= 12 || oneOf(a, {ASIC_MONARO, ASIC_6889, ASIC_6892, ASIC_SENNA, ASIC_PASKO, ASIC_CEDRA, ASIC_CEDRA_C0}));
}

// Goes by the ASIC revision alone. Revisions not named get 0x0001E000, which is bits 13 to 16;
// 0x0801E000 is the same mask plus bit 27.
U32 util_get_bond_mask(ADAPTER_INFO *p) {
  const U32 a = asic(p);
  if (a == ASIC_DUNMOR) return 0xFFFFFFFF;
  if (a == 10) return 0xC8018000;
  if (a == ASIC_MONARO) return 0xD801E000;
  if (oneOf(a, {ASIC_6892, ASIC_SENNA, ASIC_PASKO})) return 0x0801E000;
  if (oneOf(a, {ASIC_CEDRA_C0, ASIC_CEDRA, ASIC_CEDRA + 1})) return 0x0000FFFF;
  return 0x0001E000;
}

BOOL IsUTP(ADAPTER_INFO *p) { return p->media_type == ZV_MEDIA_TP; }

// The answer is left in p->internal_ram_size, and the return value is 1 on every path. A size of 0
// therefore means that the vendor, device or revision has no entry. Revision 8, for example,
// matches the row {5, 8, 9} and gives 1121812.
U32 GetInternalMemSize(ADAPTER_INFO *p) {
  p->internal_ram_size = 0;
  if (!hr3Vendor(p) || Is3925(p)) return 1;
  struct Row {
    std::initializer_list<U32> asics;
    U32 size;
  };
  static const Row rows[] = {
      {{0, 1, 2, 7}, 159568},
      {{3}, 1055252},
      {{4}, 1129984},
      {{5, 8, 9}, 1121812},
      {{6}, 1117696},
      {{10}, 1110572},
      {{11}, 1110560},
      {{12}, 1058848},
      {{ASIC_MIRREL}, 1238544},
      {{ASIC_VINDEL, ASIC_TROPE}, 1234448},
      {{ASIC_MONARO}, 1110572},
      {{ASIC_DUNMOR}, 1359672},
      {{ASIC_6889, ASIC_6892, ASIC_SENNA}, 1110560},
      {{ASIC_PASKO}, 1176364},
      {{ASIC_CEDRA, ASIC_CEDRA_C0}, 1340216},
  };
  for (const Row &r : rows)
    if (oneOf(asic(p), r.asics)) {
      p->internal_ram_size = r.size;
      break;
    }
  return 1;
}

// Some NIC types are answered from nic_type, and ZV_NIC_7412 from its vendor and device IDs. The
// rest are decided by walking the capability list, where missing or too short configuration data
// counts as not PCI Express.
int IsPCIE(ADAPTER_INFO *p) {
  const U32 t = p->adapter.nic_type;
  if (t == ZV_NIC_86531 || t == ZV_NIC_867XX) return 1;
  if (t == ZV_NIC_7412) return p->vendor_id != kChipVendor || (p->device_id != 0x164A && p->device_id != 0x16AA);
  const PCI_DEV_INFO_T *c = GetPciCfgInfo(p);
  if (!c) return 0;
  // The smaller of the reported length and the array size is used, so a length that is too large
  // cannot lead past cfgData. The limit 0x38 below is the first length that holds the whole word
  // at 0x34.
  const U32 len = c->cfg_data_len < sizeof c->cfgData ? c->cfg_data_len : (U32)sizeof c->cfgData;
  if (len < 0x38) return 0;
  U32 v = cfgWord(c, 0x34);
  LogMsg(ZVMAPI_LOG_DEBUG, "IsPCIE: uVal of 0x%x = 0x%x\r\n", 0x34u, v);
  U32 off = v;
  if (off == 0 || off >= len) return 0;
  // The fixed bound ends the walk even if an entry points back to an earlier one.
  for (int step = 0; step < kMaxCapabilities; ++step) {
    if (off + 4 > len) return 0;  // no word is read past the configuration data
    v = cfgWord(c, off);
    LogMsg(ZVMAPI_LOG_DEBUG, "IsPCIE: uVal of 0x%x = 0x%x\r\n", off, v);
    // The low byte is the capability ID, 0x10 being PCI Express, and the next byte is the offset
    // of the following entry. A word of 0x00035001 has ID 0x01 and leads on to 0x50; an offset of
    // 0 ends the list.
    if ((v & 0xFF) == 0x10) return 1;
    off = (v >> 8) & 0xFF;
    if (off == 0 || off >= len) return 0;
  }
  return 0;
}

void Get6830PciBusInfo(ADAPTER_INFO *, struct _ZV_ORBN_ADAPTER_INFO *) {}

}  // extern "C"
