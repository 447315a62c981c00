// 86531/864xx port addresses: the permanent, iSCSI and FCoE MACs and FCoE names of a
// function with the multi-function mode met on the way, the partition MACs derived again
// into the partition block, and the 867xx permanent address.
#include <stdio.h>
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zv_native.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zv_format.h"

using namespace zv86531;

namespace {

void MacText(ADAPTER_INFO *p, const U8 m[6]) {
  zvfmt::putMac(p->adapter.permanent_mac_addr, m);
}

// The six MAC bytes of a pair: bytes 1 and 0 of upper, then bytes 3 to 0 of lower.
void PairMac(U32 upper, U32 lower, U8 m[6]) {
  U8 b[8];
  pair_to_bytes(upper, lower, b);
  memcpy(m, b + 2, 6);
}

// Bit 0 must be set for a speed to be reported, and bits 1-4 hold the speed code, left unshifted
// in the case labels. For example, 0x0D has bit 0 set and code 12, which gives 1000; 0x0C gives 0.
U32 LinkSpeedMbps(U32 link_status) {
  if (!(link_status & 1)) return 0;
  switch (link_status & 0x1E) {
    case 2: case 4: return 10;
    case 6: case 8: case 10: return 100;
    case 12: case 14: return 1000;
    case 16: case 18: return 2500;
    case 20: return 10000;
    case 22: return 20000;
    default: return 0;
  }
}

// mf_mode and oem_mode from the shared feature word and the function's entry.
void DecideMode(ADAPTER_INFO *p, U32 feature, const func_mf_cfg &e, U32 niv) {
  // Both modes start at 0 and a rejected configuration leaves them there, so the caller then
  // treats the function as single-function.
  p->mf_mode = 0, p->oem_mode = 0;
  switch (feature & 0x700) {
    case 0x000:
    case 0x200:
      // All ones in the low 16 bits marks an unset tag. The later cases test the upper address
      // word in the same way.
      if ((e.e1hov_tag & 0xFFFF) != 0xFFFF)
        p->mf_mode = 1, p->oem_mode = 7;
      else
        LogMsg(ZVMAPI_LOG_INFO, "Illegal configuration for switch dependent mode\n");
      break;
    case 0x300:
      if ((e.mac_upper & 0xFFFF) != 0xFFFF)
        p->mf_mode = 2;
      else
        LogMsg(ZVMAPI_LOG_INFO, "Illegal configuration for switch independent mode\n");
      break;
    case 0x400:
      // This mode needs both a nonzero niv from LocateMfCfg and a set address in the function's
      // entry.
      if (niv && (e.mac_upper & 0xFFFF) != 0xFFFF)
        p->mf_mode = 3;
      else
        LogMsg(ZVMAPI_LOG_INFO, "Illegal configuration for NPAR-SD mode\n");
      break;
    case 0x500:
      p->mf_mode = 1, p->oem_mode = 6;
      LogMsg(ZVMAPI_LOG_INFO, "oem ZVMAPI_MFMODE_BD mf_mode ZVMAPI_MFMODE_NPAR_SD\n");
      break;
    case 0x600: p->mf_mode = 4, p->oem_mode = 4; break;  // KFP
    case 0x700: p->mf_mode = 2, p->oem_mode = 8; break;
    default: LogMsg(ZVMAPI_LOG_INFO, "The NIC is in Single-Function mode\n"); break;
  }
}

void Get86531IscsiMacAddr(ADAPTER_INFO *p, const func_mf_cfg &mf, const func_ext_cfg &ext) {
  // For B1_5 chips the caller never loads ext, which stays zero, so the address has to come from
  // the function's own entry. Mode 4 uses that entry too.
  if (IsB1_5(p) || p->mf_mode == 4)
    pair_to_bytes(mf.mac_upper, mf.mac_lower, p->iscsi_mac_addr);
  else
    pair_to_bytes(ext.iscsi_mac_addr_upper, ext.iscsi_mac_addr_lower, p->iscsi_mac_addr);
}

void Get86531FcoeMacAddr(ADAPTER_INFO *p, const func_mf_cfg &mf, const func_ext_cfg &ext) {
  // The early return leaves the two world wide names as they were, since ext holds nothing for
  // these chips.
  if (IsB1_5(p)) {
    pair_to_bytes(mf.mac_upper, mf.mac_lower, p->fcoe_mac_addr);
    return;
  }
  pair_to_bytes(ext.fcoe_mac_addr_upper, ext.fcoe_mac_addr_lower, p->fcoe_mac_addr);
  pair_to_bytes(ext.fcoe_wwn_port_name_upper, ext.fcoe_wwn_port_name_lower, p->fcoe_wwn_port_name);
  pair_to_bytes(ext.fcoe_wwn_node_name_upper, ext.fcoe_wwn_node_name_lower, p->fcoe_wwn_node_name);
}

// A MAC pair as a 48-bit number, and back.
U64 MacValue(U32 upper, U32 lower) { return ((U64)(upper & 0xFFFF) << 32) | lower; }
// Working on one 48-bit number lets a carry cross the word boundary: upper 0x0211 with lower
// 0xFFFFFFFF, plus 1, becomes upper 0x0212 and lower 0. A carry beyond bit 47 is masked off.
void MacWords(U64 v, U32 *upper, U32 *lower) {
  *upper = (U32)(v >> 32) & 0xFFFF;
  *lower = (U32)v;
}

// The partition indexes handled by each function of the adapter, and the port-0 base MAC
// the walked function's path gives (read through that function).
ZV_STATUS BaseMac(ADAPTER_INFO *w, bool kessa, U64 *base) {
  // The words arrive in NVRAM order, so each one passes through be() before it is tested or
  // combined.
  U32 pr[2], bk[2];
  ZV_STATUS st;
  if (kessa) {
    if (DEV86531_PATH_NUM(w)) {
      if ((st = ReadNvram(w, kPath1ManufOffset + 60, pr, 8, "ConfigNicPartMAC")) != 0) return st;
      *base = MacValue(be(pr[0]), be(pr[1]));
      return ZVMAPI_OK;
    }
    if ((st = ReadNvram(w, 316, pr, 8, "ConfigNicPartMAC")) != 0) return st;
    // A lower word of all zeros or all ones means that the first pair is not programmed, and the
    // pair at 692 is used instead.
    if (be(pr[1]) == 0 || be(pr[1]) == 0xFFFFFFFF) {
      if ((st = ReadNvram(w, 692, pr, 8, "ConfigNicPartMAC")) != 0) return st;
    }
    *base = MacValue(be(pr[0]), be(pr[1]));
    return ZVMAPI_OK;
  }
  if ((st = ReadNvram(w, kPath1ManufOffset + 436, bk, 8, "ConfigNicPartMAC")) != 0) return st;
  if (be(bk[1]) == 0xFFFFFFFF || be(bk[0]) == 0) {
    if ((st = ReadNvram(w, kPath1ManufOffset + 60, bk, 8, "ConfigNicPartMAC")) != 0) return st;
  }
  *base = MacValue(be(bk[0]), be(bk[1]));
  return ZVMAPI_OK;
}

}  // namespace

extern "C" {

// Besides the addresses this refreshes mf_mode, oem_mode, the link speed and function_per_port,
// and the boot block code depends on the modes it leaves behind. The mode has to be settled first,
// because it decides whether the storage addresses come from the function's entries or from the
// port's hardware configuration. The permanent address is asked of the driver first, then taken
// from the function's entry or from NVRAM.
ZV_STATUS Get86531PermMacAddr(ADAPTER_INFO *p) {
  if (p->adapter.nic_type != ZV_NIC_86531) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531PermMacAddr() return ZVMAPI_NOT_SUPPORTED_NIC");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // Chips for which IsB1 holds skip the mode detection below, so this 0 sends them down the
  // single-function road.
  p->mf_mode = 0;
  const U32 path = DEV86531_PATH_NUM(p);
  U32 port = 0;
  if (DEV86531_get_port_num(p, &port) != 0) return ZVMAPI_NOT_SUPPORTED_NIC;
  U32 base = 0;
  if (!ReadCfgWord(p, MISC_REGISTERS_SHARED_MEM_ADDR, &base)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Error in reading MISC_REGISTERS_SHARED_MEM_ADDR\n");
    return ZVMAPI_ST_HR3_REG_FAILED;
  }
  port_mb_t mb;
  // ReadWords counts 32-bit words, hence the division by 4; the mailbox is indexed by port, not by
  // function.
  if (!ReadWords(p, base + SHMEM_PORT_MB + sizeof mb * port, &mb, sizeof mb / 4)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read Shared Memory information\n");
    return ZVMAPI_ST_HR3_REG_FAILED;
  }
  p->phy_link_speed_mbps = LinkSpeedMbps(mb.link_status);

  func_mf_cfg mf;
  func_ext_cfg ext;
  // Cleared so that a failed or skipped read below yields zero addresses and not stack contents.
  memset(&mf, 0, sizeof mf);
  memset(&ext, 0, sizeof ext);
  if (!IsB1(p)) {
    p->oem_mode = 0;
    U32 mfBase = 0, niv = 0, feature = 0;
    LocateMfCfg(p, base, &mfBase, &niv);
    if (!ReadCfgWord(p, base + SHMEM_SHARED_FEATURE, &feature)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read shared_feature_config\n");
      // Carrying on with 0 does not force single-function mode: DecideMode handles 0x000 by the
      // outer tag, so a set tag still gives mode 1.
      feature = 0;
    }
    // Of the function's entry only the address and the outer tag are used here.
    const U32 entry = mfBase + MF_CFG_FUNC_MF + sizeof mf * p->function_no;
    // The three words run from mac_upper through mac_lower to e1hov_tag, so these members must
    // stay adjacent in func_mf_cfg. The config member remains 0 in this copy.
    if (ReadCfgWords(p, entry + offsetof(func_mf_cfg, mac_upper), &mf.mac_upper, 3)) {
      DecideMode(p, feature, mf, niv);
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read func_mf_config\n");
      p->mf_mode = 0, p->oem_mode = 0;
    }
    // The condition mirrors the two storage address helpers, which do not look at ext for B1_5
    // chips.
    if (p->mf_mode != 0 && !IsB1_5(p)) {
      // The eight address words; the words read before a failure are used.
      U32 *w = &ext.iscsi_mac_addr_upper;
      const U32 at = mfBase + MF_CFG_FUNC_EXT + sizeof ext * p->function_no + offsetof(func_ext_cfg, iscsi_mac_addr_upper);
      for (U32 i = 0; i < 8; ++i)
        if (!ReadCfgWord(p, at + 4 * i, &w[i])) {
          // The words not reached keep the zeros of the memset, and the function still goes on.
          LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read func_ext_config[%d]\n", (int)i + 1);
          break;
        }
    }
    p->function_per_port = 1;
    if (p->mf_mode != 0) {
      int highest = -1;
      for (U32 k = 0; k < 4; ++k) {
        // Even entries belong to function_id 0 and odd ones to the other port: k = 0 to 3 gives 0,
        // 2, 4, 6 or 1, 3, 5, 7.
        const U32 n = p->function_id == 0 ? 2 * k : 2 * k + 1;
        func_mf_cfg e;
        const U32 at = mfBase + MF_CFG_FUNC_MF + sizeof e * n;
        if (!ReadCfgWord(p, at, &e.config) || !ReadCfgWord(p, at + offsetof(func_mf_cfg, e1hov_tag), &e.e1hov_tag)) break;
        // Mode 3 keeps its tag in the upper half of the word. With 0x0064FFFF, mode 3 sees 0x64,
        // which is in range, while the other modes see 0xFFFF, which is above 0xFFF and does not
        // count.
        const U32 tag = p->mf_mode == 3 ? e.e1hov_tag >> 16 : e.e1hov_tag & 0xFFFF;
        if (!(e.config & 1) && tag <= 0xFFF) highest = (int)n;
      }
      // The result follows the highest usable entry, not the number of usable ones: if entries 0
      // and 4 qualify, (4 >> 1) + 1 gives 3. With none found the 1 set above stands.
      if (highest >= 0) p->function_per_port = ((U32)highest >> 1) + 1;
    }
  }

  if (p->mf_mode == 0) {
    // Checked before port is used as an index, since the single-function road accepts only ports 0
    // and 1.
    if (port > 1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Get86531PermMacAddr: exit, invalid portNum = %d\n", (int)port);
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
    // The storage address pairs of the port's hardware configuration.
    port_hw_cfg hw;
    const U32 at = base + SHMEM_PORT_HW + sizeof hw * port;
    // Both reads must succeed before anything is copied, so a failure leaves all four stored
    // values as they were. It is only logged, because the permanent address can still be found.
    if (ReadCfgWords(p, at + offsetof(port_hw_cfg, iscsi_mac_upper), &hw.iscsi_mac_upper, 2) &&
        ReadCfgWords(p, at + offsetof(port_hw_cfg, fcoe_fip_mac_upper), &hw.fcoe_fip_mac_upper, 6)) {
      pair_to_bytes(hw.iscsi_mac_upper, hw.iscsi_mac_lower, p->iscsi_mac_addr);
      pair_to_bytes(hw.fcoe_fip_mac_upper, hw.fcoe_fip_mac_lower, p->fcoe_mac_addr);
      pair_to_bytes(hw.fcoe_wwn_port_name_upper, hw.fcoe_wwn_port_name_lower, p->fcoe_wwn_port_name);
      pair_to_bytes(hw.fcoe_wwn_node_name_upper, hw.fcoe_wwn_node_name_lower, p->fcoe_wwn_node_name);
    } else {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to read Shared Memory information\n");
    }
  } else {
    Get86531IscsiMacAddr(p, mf, ext);
    Get86531FcoeMacAddr(p, mf, ext);
  }

  // The driver's answer ends the search; the sources below serve only when it gives none.
  if (EthtoolGetPermAddr(p) == ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_INFO, "Get86531PermMacAddr: exit successfully\n");
    return ZVMAPI_OK;
  }
  U8 m[6];
  // In a multi-function mode the partition has its own address, so the entry read above is used
  // and not the port's address in NVRAM.
  if (p->mf_mode != 0) {
    PairMac(mf.mac_upper, mf.mac_lower, m);
    MacText(p, m);
    return ZVMAPI_OK;
  }
  if (port > 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531PermMacAddr: exit, function number not supported\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // The NVRAM head up to the path's port configuration, through the family's NVRAM road
  // (the native channel when the function has no device file).
  static_assert(kFeatureOffset == 1104 && kPackedStart == 3112, "head lengths");
  // The read stops at the end of what the path needs: 1104 bytes for path 0, 3112 for path 1. The
  // buffer is sized for the larger.
  const U32 len = path ? kPackedStart : kFeatureOffset;
  U8 head[kPackedStart];
  ZV_STATUS st = Obc86531ReadEeprom(p, 0, head, len);
  if (st != ZVMAPI_OK) return st;
  if (rd_be(head) != kNvramMagic) return ZVMAPI_EEPROM_CORRUPTED;
  // Port records are 400 bytes apart. The pair is stored most significant byte first, so skipping
  // the two unused bytes of the upper word leaves the address in order: 00 00 02 11 22 33 44 55
  // yields 02 11 22 33 44 55.
  const U32 at = (path ? kPath1ManufOffset + 60 : kManufOffset + 60) + 400 * port;
  memcpy(m, head + at + 2, 6);
  MacText(p, m);
  return ZVMAPI_OK;
}

// The stored address text is replaced only after the native call answers 0; any other status is
// passed on unchanged.
ZV_STATUS Get867XXPermMacAddr(ADAPTER_INFO *p) {
  mac_addr m;
  memset(&m, 0, sizeof m);
  ZV_STATUS st = zv_native_get_mac_address(Svc(p), &m);
  if (st != 0) return st;
  MacText(p, m.addr);
  return ZVMAPI_OK;
}

// Reads the partition block, derives the addresses in memory from each path's base MAC, and writes
// the block back once at the end. An error before that write leaves NVRAM as it was.
ZV_STATUS ConfigNicPartMAC(ADAPTER_INFO *p) {
  if (IsB1x(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ConfigNicPartMAC() only B2 and later chips are supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (!CanUpdateNPARMAC(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Configuring NicPartMAC is not allowed on this adapter \r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  U32 off = 0, len = 0;
  if ((st = Get86531CfgOffsetLen(p, TYPE_NIC_PRTION, &off, &len)) != ZVMAPI_OK) return st;
  U8 raw[kNicPartRegionLen];
  if ((st = Obc86531ReadEeprom(p, off, raw, sizeof(nvm_nic_part_cfg_t))) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ConfigNicPartMAC() Obc86531ReadEeprom() return %lu, offset %lu\r\n", (unsigned long)st,
           (unsigned long)off);
    return st;
  }
  // Mode 4 is a success with nothing written, not an error.
  if (p->mf_mode == 4) {
    LogMsg(ZVMAPI_LOG_INFO, "ConfigNicPartMAC(): No Need to Update NPAR MAC in KFP mode\r\n");
    return ZVMAPI_OK;
  }
  // blk is a view of raw, so the changes made through it are what WriteSealed later stores. Its
  // words stay in NVRAM order and need be() and to_be().
  nvm_nic_part_cfg_t &blk = *reinterpret_cast<nvm_nic_part_cfg_t *>(raw);
  bool hidden[8] = {};
  // A port count of 0 means it is not known, and 2 is assumed; the value is also the stride of the
  // partition loop and must not be 0.
  const U32 ports = p->uMaxPhyPorts ? p->uMaxPhyPorts : 2;
  if (IsB3(p) && ports == 4)
    for (U32 k = 0; k < 4; ++k)
      ForEachPhy([&](ADAPTER_INFO *a) {
        // On a four-port B3 adapter, a port k with line_speed of 3 or less hides partition 4 + k:
        // port 1 hides partition 5.
        if (a->bus_no == p->bus_no && a->device_no == p->device_no && a->function_id == k && a->line_speed <= 3)
          hidden[4 + k] = true;
        return false;
      });
  const bool kessa = IsKessa_NPAR15(p) != 0;
  bool changed = false, evenDone = false, oddDone = false;
  ForEachPhy([&](ADAPTER_INFO *w) {
    if (w->bus_no != p->bus_no || w->device_no != p->device_no) return false;
    // One flag for each parity of function_no: the first matching function handles all the
    // partitions of its side, and later ones with the same parity are passed over, so no partition
    // is derived twice.
    bool &done = (w->function_no & 1) ? oddDone : evenDone;
    if (done) return false;
    done = true;
    U64 base = 0;
    // Returning true ends the walk. The status is kept in the outer st, captured by reference, and
    // is checked after the walk.
    if ((st = BaseMac(w, kessa, &base)) != ZVMAPI_OK) return true;
    // The walk starts at the function's parity and steps by the port count: with two ports,
    // function 1 covers partitions 1, 3, 5 and 7.
    for (U32 i = w->function_no & 1; i < 8; i += ports) {
      macp_func_cfg &f = blk.func_cfg[i];
      if (hidden[i]) {
        // Only the configuration word of a hidden partition is cleared; its addresses stay as
        // read.
        f.func_cfg = 0;
        continue;
      }
      U32 up, lo;
      if (kessa) {
        // Here a partition has one address shared by network, iSCSI and FCoE. Partitions 4 and 5
        // both add 2, so they differ only through the base MAC read for each side.
        MacWords(base + (i >> 1), &up, &lo);
        f.net_mac_addr_upper = f.iscsi_mac_addr_upper = f.fcoe_mac_addr_upper = to_be(up);
        f.net_mac_addr_lower = f.iscsi_mac_addr_lower = f.fcoe_mac_addr_lower = to_be(lo);
        // The names are the MAC with a prefix in the top bits of the upper word: 0x0211 becomes
        // 0x10000211 for the node and 0x20000211 for the port.
        f.fcoe_node_wwn_upper = to_be(up | 0x10000000), f.fcoe_port_wwn_upper = to_be(up | 0x20000000);
        f.fcoe_node_wwn_lower = f.fcoe_port_wwn_lower = to_be(lo);
        continue;
      }
      // Each partition takes two consecutive addresses, the even offset for network and the next
      // for storage: partition 3 gets base + 6 and base + 7.
      const U64 net = base + 2 * i;
      MacWords(net, &up, &lo);
      if (be(f.net_mac_addr_upper) != up || be(f.net_mac_addr_lower) != lo)
        f.net_mac_addr_upper = to_be(up), f.net_mac_addr_lower = to_be(lo);
      MacWords(net + 1, &up, &lo);
      if (be(f.iscsi_mac_addr_upper) == up && be(f.iscsi_mac_addr_lower) == lo) continue;
      f.iscsi_mac_addr_upper = f.fcoe_mac_addr_upper = to_be(up);
      f.iscsi_mac_addr_lower = f.fcoe_mac_addr_lower = to_be(lo);
      f.fcoe_node_wwn_upper = to_be(up | 0x10000000), f.fcoe_port_wwn_upper = to_be(up | 0x20000000);
      f.fcoe_node_wwn_lower = f.fcoe_port_wwn_lower = to_be(lo);
      changed = true;
    }
    return evenDone && oddDone;
  });
  // Must come before the write: a failed base read stops the walk with the block only partly
  // derived.
  if (st != ZVMAPI_OK) return st;
  if ((st = WriteSealed(p, off, raw, sizeof(nvm_nic_part_cfg_t), "ConfigNicPartMAC")) != ZVMAPI_OK) return st;
  return changed ? ZVMAPI_REBOOT_REQUIRED : ZVMAPI_OK;
}

}  // extern "C"
