// Completion of every discovered function's record from the PCI bus: ids, revision, windows,
// product texts, title, chip id and the family refinements that need them.
#include <stdio.h>
#include <string.h>

#include <string>

#include "zv_ids.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zv_pci.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zv_format.h"

namespace {

// Rebuilds the PCI device listing and uses it to fill in the adapter records that discovery left
// on the library's list. UpdateAdapterInfo finds the id files, replaces the global pPciDevList,
// and then passes the records one by one to completeRecord. That step takes identity from config
// bytes or from native driver calls, depending on the record's channel, and ends with
// family-specific register reads. A second walk unlinks and frees records whose device ids this
// library does not manage, so it has to run once the ids are final.
const char *svc(ADAPTER_INFO *r) { return reinterpret_cast<const char *>(r->service_name); }

constexpr U32 kSubsystemIds = 0x2C;  // subsystem vendor id, then subsystem id
// Decides where completeRecord gets its facts: on these two interfaces the revision comes from
// native calls, and the config-space windows are not read.
bool nativeChannel(ADAPTER_INFO *r) {
  return r->native_interface == ZV_NATIVE_B3 || r->native_interface == ZV_NATIVE_B4;
}

// Config space is little-endian: bytes 0x34 0x12 at off give 0x1234. The caller must keep off + 1
// inside cfgData, as there is no range check.
U16 cfg16(const PCI_DEV_INFO_T &p, unsigned off) {
  return static_cast<U16>(p.cfgData[off] | (p.cfgData[off + 1] << 8));
}
U32 cfg32(const PCI_DEV_INFO_T &p, unsigned off) {
  // Widening before the shift matters for the top byte: a value of 0x80 or more shifted by 24 as a
  // signed int would run into the sign bit.
  return static_cast<U32>(p.cfgData[off]) | (static_cast<U32>(p.cfgData[off + 1]) << 8) |
         (static_cast<U32>(p.cfgData[off + 2]) << 16) | (static_cast<U32>(p.cfgData[off + 3]) << 24);
}

// "%s rev %02x (%s)", or "%s (%s)" without a revision, cut to the field.
void makeTitle(ADAPTER_INFO *r, const char *prod, U32 rev) {
  std::string t = prod;
  if (rev != 0) {
    // The literal fills five characters, so digits start at part + 5. Even eight hex digits with
    // the terminator need 5 + 8 + 1 = 14 of the 16 bytes.
    char part[16] = " rev ";
    *zvfmt::putHex(part + 5, rev, 2) = '\0';
    t += part;
  }
  t += std::string(" (") + svc(r) + ")";
  zv_copy_text(r->adapter.title, sizeof r->adapter.title, t.c_str());
}

// Assembles the chip id from four registers: bits 0-3 from 0xA400, 4-11 from 0xA404, 12-15 from
// 0xA40C and 16-31 from 0xA408. Values 0x1, 0x2, 0x3 and 0x1657 in that order give 0x16573021. A
// failed read leaves its bits zero and the other reads still go ahead.
void readChipId86531(ADAPTER_INFO *r) {
  r->chip_rev_id = 0;
  U32 v = 0;
  if (ReadObcReg(r, 0xA400, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: uVar4 = 0x%x\n", v);
    r->chip_rev_id |= v & 0xF;
    r->bond_id = v & 0xF;
  }
  if (ReadObcReg(r, 0xA404, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: uVar4 = 0x%x\n", v);
    r->chip_rev_id |= (v << 4) & 0xFF0;
  }
  if (ReadObcReg(r, 0xA408, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: uVar4 = 0x%x\n", v);
    r->chip_rev_id |= v << 16;
  }
  if (ReadObcReg(r, 0xA40C, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: uVar4 = 0x%x\n", v);
    // The mask after the shift keeps the low four bits of the register: 0x25 becomes 0x25000, then
    // 0x5000, and the part number above bit 15 is untouched.
    r->chip_rev_id |= (v << 12) & 0xFFFF;
  }
}

// A failed read returns zero, so it adds no bits to the id the caller builds and looks the same as
// a register that holds zero.
U32 chipReg867xx(ADAPTER_INFO *r, U32 reg, const char *name) {
  U32 v = 0;
  U32 st = reg_read(r, reg, &v);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: reg_read failed 0x%X %s %d\n", reg, name, static_cast<int>(st));
    return 0;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "%s 0x%X\n", name, v);
  return v;
}

void familyCompletion(ADAPTER_INFO *r, const PCI_DEV_INFO_T &p) {
  const U32 nic = r->adapter.nic_type;
  if (nic == ZV_NIC_86531) {
    r->arch_type = 2;
    r->bus_type = 2;
    if (r->native_interface == ZV_NATIVE_B3) {
      LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: uVar2 = 0x%x\n", 0u);
      readChipId86531(r);
    } else {
      U16 command = cfg16(p, 0x04);
      LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: uVar2 = 0x%x\n", command);
      // Bit 1 of the PCI command register enables memory decoding, and the chip registers are read
      // only when it is set. A blank record has a zero command word, so it skips this block.
      if (command & 0x2) {
        GetIfconfigInfo(reinterpret_cast<char *>(r->service_name), &r->adapter.driver_loaded);
        LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: driver_loaded = %d\n", r->adapter.driver_loaded);
        readChipId86531(r);
      }
    }
    // Keeps the low bit alone, so functions 0 and 2 both give 0, and 1 and 3 give 1. The 7412
    // branch stores the full number.
    r->function_id = r->function_no & 1;
  } else if (nic == ZV_NIC_867XX) {
    U32 rev = chipReg867xx(r, 0x9770, "MISCS_REG_CHIP_REV");
    U32 num = chipReg867xx(r, 0x976C, "MISCS_REG_CHIP_NUM");
    U32 metal = chipReg867xx(r, 0x9774, "MISCS_REG_CHIP_METAL");
    // Number goes to the top half, the low four bits of revision to bits 8-11, metal to the low
    // byte: 0x168E, 1 and 0x10 give 0x168E0110.
    r->chip_rev_id = (num << 16) | ((rev << 8) & 0xF00) | (metal & 0xFF);
    r->bond_id = 0;
    r->bus_type = 2;
  } else if (nic == ZV_NIC_7412) {
    r->arch_type = 2;
    r->bus_type = 2;
    // With memory decoding off, or when the register read fails, chip_rev_id and bond_id keep
    // their earlier values.
    if (cfg16(p, 0x04) & 0x2) {
      GetIfconfigInfo(reinterpret_cast<char *>(r->service_name), &r->adapter.driver_loaded);
      LogMsg(ZVMAPI_LOG_DEBUG, "GetSpecialDevInfo: driver_loaded = %d\n", r->adapter.driver_loaded);
      U32 v = 0;
      if (ReadObcReg(r, 0x808, &v)) {
        r->chip_rev_id = v;
        r->bond_id = v & 0xF;
      }
    }
    r->function_id = r->function_no;
  }
}

void completeRecord(ADAPTER_INFO *r, char *sysIds, char *obcIds) {
  PCI_DEV_INFO_T *found = zv_find_pci_dev(pPciDevList, r->domain_no, r->bus_no, r->device_no, r->function_no);
  // A function the listing does not show is completed from a blank record: its bytes read
  // as zero and its ids stay as discovery left them.
  PCI_DEV_INFO_T blank;
  memset(&blank, 0, sizeof blank);
  blank.vendor_id = static_cast<U16>(r->vendor_id);
  blank.device_id = static_cast<U16>(r->device_id);
  // When the function is listed, p refers to the entry in the global list, so writes through it
  // change the listing itself and not a copy.
  PCI_DEV_INFO_T &p = found != nullptr ? *found : blank;

  if (r->adapter.nic_type == ZV_NIC_HR3 && found != nullptr) {
    p.cfg_data_len = 256;
    for (U32 off = 0; off < 256; off += 4) {
      U32 v = 0;
      // Config space is fetched again, four bytes at a time. A failed word is skipped, which
      // leaves the bytes the listing already had at that offset.
      if (!ReadObcCfgReg(r, off, &v)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read PCI config data from offset = 0x%x", off);
        continue;
      }
      memcpy(&p.cfgData[off], &v, 4);
    }
  }

  PCI_DEV_INFO_T local;
  PCI_DEV_INFO_T *prodRec = &p;
  const U32 nic = r->adapter.nic_type;
  // These adapters get their ids from the driver, and the product lookup is pointed at a local
  // record built from them instead of at the listing entry.
  if (nic == ZV_NIC_867XX || (nic == ZV_NIC_86531 && r->native_interface == ZV_NATIVE_B3)) {
    native_func_info info;
    memset(&info, 0, sizeof info);
    ZV_STATUS st = zv_native_get_function_info(svc(r), &info);
    // On failure the ids found by discovery stay in place, and the local record below is built
    // from those.
    if (st == 0) {
      r->vendor_id = info.vendor_id;
      r->device_id = info.device_id;
      r->subsystem_vendor_id = info.subsystem_vendor_id;
      r->subsystem_id = info.subsystem_device_id;
      r->revision = info.chip_rev_id;
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "UpdateAdapterInfo: zv_native_get_function_info(%s) returns %u\n", svc(r), st);
    }
    memset(&local, 0, sizeof local);
    local.vendor_id = static_cast<U16>(r->vendor_id);
    local.device_id = static_cast<U16>(r->device_id);
    local.cfg_data_len = 256;
    // Of the configuration space the product lookup reads the subsystem ids alone: the rest
    // of the record stays clear, as a failed read leaves it.
    U32 v = 0;
    if (zv_native_read_pci_config(svc(r), kSubsystemIds, 4, &v) != 0) v = 0;
    memcpy(&local.cfgData[kSubsystemIds], &v, 4);
    LogMsg(ZVMAPI_LOG_DEBUG, "UpdateAdapterInfo: Adapter is in domain:bus:device.func = %04x:%02x:%02x.%d\n",
           r->domain_no, r->bus_no, r->device_no, static_cast<int>(r->function_no));
    prodRec = &local;
  }

  char prod[512];
  memset(prod, 0, sizeof prod);
  GetProdInfo(prodRec, sysIds, obcIds, reinterpret_cast<char *>(r->manufacturer), prod, 1);
  if (nic == ZV_NIC_7412 || nic == ZV_NIC_86531)
    zv_copy_text(r->manufacturer, sizeof r->manufacturer, "Zavren Corporation");

  // Taken after the native query, which may have just replaced r->revision. Otherwise it is the
  // revision byte at config offset 0x08.
  U32 rev = nativeChannel(r) ? (r->revision & 0xFFFF) : p.cfgData[0x08];
  makeTitle(r, prod, rev);
  // The native channel writes the title a second time from the chip revision. A failed query gives
  // zero, so the final title then has no "rev" part.
  if (nativeChannel(r)) {
    U32 chipRev = 0;
    ZV_STATUS st = zv_native_get_chip_revision(svc(r), &chipRev);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "zv_native_get_chip_revision returns %d\n", static_cast<int>(st));
      chipRev = 0;
    }
    makeTitle(r, prod, chipRev);
  }
  if (r->adapter.description[0] == '\0')
    zv_copy_text(r->adapter.description, sizeof r->adapter.description, prod);

  if (!nativeChannel(r)) {
    // All ones marks a record without ids. The listing must have the function, because the blank
    // record holds those same ones cut to 16 bits.
    if (r->vendor_id == 0xFFFFFFFFu && found != nullptr) {
      r->vendor_id = p.vendor_id;
      r->device_id = p.device_id;
      r->subsystem_vendor_id = cfg16(p, 0x2C);
      r->subsystem_id = cfg16(p, 0x2E);
      r->revision = rev;
      r->irq = p.cfgData[0x3C];
    }
    r->mem_base_high = cfg32(p, 0x14) & ~0xFu;
    // The low four bits of a memory base register are flags, not address: 0xF600000C becomes
    // 0xF6000000.
    r->mem_base_low = cfg32(p, 0x10) & ~0xFu;
    LogMsg(ZVMAPI_LOG_DEBUG, "bar_size_table size = %d\n", 16);
    r->bar_size = zv_bar_size_index(p.region_size[0]);
    r->mem_base_high2 = cfg32(p, 0x1C) & ~0xFu;
    r->mem_base_low2 = cfg32(p, 0x18) & ~0xFu;
    // A 64-bit window takes two base registers, so the second window starts at offset 0x18 and its
    // size is region 2, not region 1.
    r->bar_size2 = zv_bar_size_index(p.region_size[2]);
  }

  GetPciBaseAddr(r);
  LogMsg(ZVMAPI_LOG_DEBUG, "%s-1:pci_base_addr=%p\n", svc(r), reinterpret_cast<void *>(r->pci_base_addr));
  LogMsg(ZVMAPI_LOG_DEBUG,
         "%s-1:mem_base_high=0x%08X, mem_base_low=0x%08X, mem_base_high2=0x%08X, mem_base_low2=0x%08X\n", svc(r),
         r->mem_base_high, r->mem_base_low, r->mem_base_high2, r->mem_base_low2);
  if (!nativeChannel(r))
    LogMsg(ZVMAPI_LOG_DEBUG, "%s-1:region_size0=0x%08X, region_size2=0x%08X, bar_size=0x%08X, bar_size2=0x%08X\n",
           svc(r), static_cast<U32>(p.region_size[0]), static_cast<U32>(p.region_size[2]), r->bar_size,
           r->bar_size2);

  // A foreign vendor id marks the record unsupported and skips the family step, so no family
  // register is read on such a device.
  if (r->vendor_id != ZV_VID_CHIP_VENDOR && r->vendor_id != ZV_VID_MAKER) {
    r->adapter.nic_type = ZV_NIC_UNSUPPORTED;
    r->bus_type = 1;
  } else {
    familyCompletion(r, p);
    ReadDriverGenInfoLinux(r);
    LogMsg(ZVMAPI_LOG_DEBUG, "%s: chip_rev_id = 0x%x, bond_id = 0x%x, drv_loaded = %d\n", svc(r), r->chip_rev_id,
           r->bond_id, r->adapter.driver_loaded);
  }
  if (IsASFPossible(r)) r->flags |= ZVMAPI_ASF_CAPABLE;
  // A part that boots from one-time-programmable memory has no NVRAM to offer.
  if (!NicUseNVRAM(r)) r->nvram_size = 0;
}

bool unmanaged(const ADAPTER_INFO *r) {
  if (r->vendor_id != ZV_VID_CHIP_VENDOR) return false;
  return r->device_id == 0x16AF || r->device_id == 0x163F || r->device_id == 0x16A9 || r->device_id == 0x16AD;
}

}  // namespace

extern "C" void UpdateAdapterInfo(void) {
  ZvPciPass pass;
  char sysIds[ZV_PCI_IDS_NAME_LEN], obcIds[ZV_PCI_IDS_NAME_LEN];
  FindSysPciIdsFile(sysIds);
  GetInstallationPath();
  FindObcPciIdsFile(obcIds);

  // The old listing is released before its replacement is built, so a pointer into it must not be
  // kept across this call.
  FreePciDevList(pPciDevList);
  pPciDevList = GetAllPciDevInfo();

  for (ADAPTER_INFO *r = xmapi.phy_list_head; r != nullptr; r = r->next) completeRecord(r, sysIds, obcIds);

  // A separate walk, because completeRecord can replace the vendor and device ids that unmanaged
  // tests.
  for (ADAPTER_INFO *r = xmapi.phy_list_head; r != nullptr;) {
    // Saved first, since the record may be freed before the loop moves on.
    ADAPTER_INFO *next = r->next;
    if (unmanaged(r)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Will remove adapter, device_id = 0x%x, from xmapi->phy_list\n", r->device_id);
      ADAPTER_INFO *gone = RemoveAdapterFromList(r->index, &xmapi.phy_list_head, &xmapi.phy_list_tail);
      if (gone != nullptr) FreeAdapter(gone);
    }
    r = next;
  }
}
