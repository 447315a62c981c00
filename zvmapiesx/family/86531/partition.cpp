// 86531/864xx NIC partitioning as the library record ZV_NIC_PART_CFG: read from the partition
// block, the multi-function mode of the feature information and the shared hardware words;
// written back to all three, with changed maximum bandwidths applied live when the adapter
// already runs partitioned.
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zv_ids.h"
#include "zv_sriov_limits.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// The multi-function mode sits in bits 8 to 10 of the shared feature word. Reading compares the
// masked word unshifted (0x300, 0x600, 0x700), while writing shifts a small number into place, so
// mode 3 is stored as 0x300.
constexpr U32 kModeMask = 0x700, kModeShift = 8;
constexpr U32 kSriovEnabled = 1u << 30;
constexpr U32 kPowerNparMask = 0xF00, kPowerNpar10 = 0x100;

bool IsTavornKfpBoard(const ADAPTER_INFO *p) {
  if (p->vendor_id != ZV_VID_CHIP_VENDOR || p->subsystem_vendor_id != ZV_VID_TAVORN) return false;
  return p->subsystem_id == 0x049F || p->subsystem_id == 0x04A0 || p->subsystem_id == 0x04C6 || p->subsystem_id == 0x04D9;
}

// Finds the partition region (512 bytes) and reads its block through the acceptance test.
ZV_STATUS LoadBlock(ADAPTER_INFO *p, nvm_nic_part_cfg_t *b, U32 *pAt, const char *who) {
  // Zero here makes a lookup that finds no region, and leaves the length alone, fail the size test
  // below and come back as not supported. Other lookup errors go to the caller unchanged.
  U32 len = 0;
  ZV_STATUS st = Get86531CfgOffsetLen(p, TYPE_NIC_PRTION, pAt, &len);
  if (st != ZVMAPI_OK && st != ZVMAPI_ST_NOT_AVAILABLE) return st;
  if (len != kNicPartRegionLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() nic part cfg is not supported, len(%lu)\r\n", who, (unsigned long)len);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if ((st = ReadNvram(p, *pAt, b, sizeof *b, who)) != ZVMAPI_OK) return st;
  return InitializeNicPartBlock(p, b);
}

// The flow control code is the low byte of the port word. Codes 1 to 4 pass through; any other
// becomes 3 on an SFP port and 0 elsewhere, so a stored 0x07 reads as 3 or 0.
U8 FlowOf(U32 word, bool sfp) {
  const U32 code = word & 0xFF;
  return code >= 1 && code <= 4 ? (U8)code : sfp ? 3 : 0;
}

// The record may be used only when found is true.
struct LivePf {
  bool found = false;
  ADAPTER_INFO rec;
};

// The list entry of the adapter's PCI function `fn`, copied under the library lock.
LivePf EntryOf(const ADAPTER_INFO *p, U32 fn) {
  // The caller gets a copy, so it can go on to talk to the hardware after the walk has ended;
  // changes to the copy's own fields do not reach the list.
  LivePf e;
  ForEachPhy([&](ADAPTER_INFO *a) {
    if (a->bus_no == p->bus_no && a->device_no == p->device_no && a->function_no == fn) {
      e.rec = *a;
      e.found = true;
      return true;
    }
    return false;
  });
  return e;
}

// Whether automatic flow control may be kept on a port: not on an SFP port.
bool SfpPort(const ADAPTER_INFO *p, U32 path, U32 port) {
  // True means an SFP port, where Set86531NicPartCfg refuses code 0. When no listed adapter
  // matches the path and port, the answer falls back to the interface of the adapter passed in.
  bool sfp = false, found = false;
  ForEachPhy([&](ADAPTER_INFO *a) {
    if (a->bus_no == p->bus_no && a->path_id == path && a->pf_id == port) {
      sfp = DevHasSfpInterface(a) != 0;
      found = true;
      return true;
    }
    return false;
  });
  return found ? sfp : DevHasSfpInterface(p) != 0;
}

}  // namespace

extern "C" {

// The caller must set version before the call, as it selects the fields that are filled: 2 adds
// the FCoE addresses, 3 the second port's flow control and prevent_fcoe, 4 the SR-IOV fields, 5
// prevent_iscsi. Mode flags are merged into the flags passed in, so start from a cleared record.
ZV_STATUS Get86531NicPartCfg(ADAPTER_INFO *p, ZV_NIC_PART_CFG *c) {
  if (IsB1(p) || IsB1_5(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531NicPartCfg() only B2 and later chips are supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  NvramImage img;
  if ((st = ReadNvramImage(p, &img)) != ZVMAPI_OK) return st;
  nvm_nic_part_cfg_t b;
  U32 at = 0;
  if ((st = LoadBlock(p, &b, &at, "Get86531NicPartCfg")) != ZVMAPI_OK) return st;
  U32 shared0 = 0;
  if ((st = ReadNvram(p, kFeatureOffset, &shared0, 4, "Get86531NicPartCfg")) != ZVMAPI_OK) return st;
  shared0 = be(shared0);
  // Nothing has been stored in the record up to here, so an unsupported version leaves it as the
  // caller passed it.
  const U32 v = c->version;
  if (v == 0 || v > 5) return ZVMAPI_UNSUPPORTED_VERSION;
  switch (shared0 & kModeMask) {
    case 0x300: c->flags |= ZV_NIC_PART_NPAR10; break;
    case 0x600: c->flags |= ZV_NIC_PART_KFP; break;
    case 0x700: {
      // Mode 7 alone does not tell the variants apart; the power word does. With 0x100 in it the
      // nibble is 1 and both NPAR flags are set.
      const U32 npar = (be(img.head.manuf_info.shared_hw_config.power_dissipated) >> 8) & 0xF;
      if (npar == 0)
        c->flags |= ZV_NIC_PART_NPAR15;
      else if (npar == 1)
        c->flags |= ZV_NIC_PART_NPAR10 | ZV_NIC_PART_NPAR15;
      else
        c->flags &= ~ZV_NIC_PART_NPAR10;
      break;
    }
    default: c->flags &= ~ZV_NIC_PART_NPAR10; break;
  }
  const bool sfp = DevHasSfpInterface(p) != 0;
  for (U32 path = 0; path < 2; ++path) {
    c->port_cfg[path].flow_control = FlowOf(b.port_cfg[path][0].port_cfg, sfp);
    if (v >= 3) c->port_cfg2[path].flow_control = FlowOf(b.port_cfg[path][1].port_cfg, sfp);
  }
  for (U32 i = 0; i < 8; ++i) {
    const macp_func_cfg &f = b.func_cfg[i];
    ZV_PART_FUNC_CFG &r = c->func_cfg[i];
    // The function word holds the flags in bits 0 to 3, the minimum bandwidth in bits 8 to 15 and
    // the maximum from bit 16. For example 0x00641903 gives flags 3, minimum 25 and maximum 100.
    // The upper four flag bits of the record stay as they were.
    r.flags = (U8)((r.flags & ~0xF) | (f.func_cfg & 0xF));
    r.min_bw = (U8)(f.func_cfg >> 8);
    r.max_bw = (U16)(f.func_cfg >> 16);
    MacToRecord(f.net_mac_addr_upper, f.net_mac_addr_lower, &r.net_mac_addr);
    MacToRecord(f.iscsi_mac_addr_upper, f.iscsi_mac_addr_lower, &r.iscsi_mac_addr);
    if (v >= 2) {
      MacToRecord(f.fcoe_mac_addr_upper, f.fcoe_mac_addr_lower, &r.fcoe_mac_addr);
      NameToRecord(f.fcoe_node_wwn_upper, f.fcoe_node_wwn_lower, &r.fcoe_node_wwn);
      NameToRecord(f.fcoe_port_wwn_upper, f.fcoe_port_wwn_lower, &r.fcoe_port_wwn);
    }
    if (v >= 4) r.pf_allocation = f.pf_allocation;
  }
  // This word comes from the port's own path, unlike the mode above. Set86531NicPartCfg replaces
  // just the mode bits in it, so the two prevent settings survive a write and are not changed
  // through the record.
  const U32 sharedOwn = be(img.Feature(p->path_id).shared_feature_config);
  if (v >= 3) c->prevent_fcoe = (sharedOwn >> 12) & 1;
  if (v >= 4) {
    BOOL supported = 0;
    const ZV_STATUS st = SriovSupport86531(p, &supported);
    if (st != ZVMAPI_OK) return st;
    c->sriov_supported = supported ? 1 : 0;
    c->sriov = (be(img.head.manuf_info.shared_hw_config.config) & kSriovEnabled) ? 1 : 0;
  }
  if (v >= 5) c->prevent_iscsi = (sharedOwn >> 14) & 1;
  return ZVMAPI_OK;
}

// Judges the block exactly as it is stored. It does not go through LoadBlock, because the
// initialization there could hide the state being asked about. The result is written on success
// only.
ZV_STATUS Get86531NicPartStored(ADAPTER_INFO *p, BOOL *stored) {
  const char *who = "Get86531NicPartStored";
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  U32 at = 0, len = 0;
  st = Get86531CfgOffsetLen(p, TYPE_NIC_PRTION, &at, &len);
  if (st != ZVMAPI_OK && st != ZVMAPI_ST_NOT_AVAILABLE) return st;
  if (len != kNicPartRegionLen) return ZVMAPI_NOT_SUPPORTED_NIC;
  nvm_nic_part_cfg_t b;
  if ((st = ReadNvram(p, at, &b, sizeof b, who)) != ZVMAPI_OK) return st;
  *stored = NicPartBlockUsable(&b);
  return ZVMAPI_OK;
}

// Works on a copy of the stored block: the record is checked and merged into it, then bandwidth is
// applied live, and the NVRAM is written last. A rejected record therefore changes neither the
// hardware nor the NVRAM.
ZV_STATUS Set86531NicPartCfg(ADAPTER_INFO *p, ZV_NIC_PART_CFG *c) {
  const char *who = "Set86531NicPartCfg";
  LogMsg(ZVMAPI_LOG_INFO, "Set86531NicPartCfg: enter\n");
  if (IsB1(p) || IsB1_5(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() only B2 and later chips are supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // This one test decides which NPAR variant is allowed, so a record carrying both NPAR flags is
  // refused on every chip, including one that was read back with both set.
  const bool kessa = IsKessa_NPAR15(p) != 0;
  if ((c->flags & ZV_NIC_PART_NPAR10) && kessa) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() NPAR1.0 is not supported On this chip\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if ((c->flags & ZV_NIC_PART_NPAR15) && !kessa) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() NPAR1.5 is not supported On this chip\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if ((c->flags & ZV_NIC_PART_KFP) && !IsTavornKfpBoard(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() KFP is not supported On this chip\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  nvm_nic_part_cfg_t b;
  U32 at = 0;
  if ((st = LoadBlock(p, &b, &at, who)) != ZVMAPI_OK) return st;
  bool reboot = false;
  const U32 v = c->version;
  if (v == 0 || v > 5) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // Function i belongs to port i % ports, so an unset port count must not stay zero.
  const U32 ports = p->uMaxPhyPorts ? p->uMaxPhyPorts : 2;
  if (v >= 4) {
    U32 total[2] = {0, 0};
    for (U32 i = 0; i < 8; ++i) {
      const U32 a = c->func_cfg[i].pf_allocation & 0xFF;
      if (a > ZV_SRIOV_MF_86531_MAX) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() 'pf_allocation' in func(%lu) is (%lu) and > 64\r\n",
               (unsigned long)i, (unsigned long)a);
        return ZVMAPI_INVALID_PARAMETER;
      }
      if (a % 8) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() 'pf_allocation' in func(%lu) is (%lu) and not modulo 8\r\n",
               (unsigned long)i, (unsigned long)a);
        return ZVMAPI_INVALID_PARAMETER;
      }
      if (a && (c->func_cfg[i].flags & (ZV_PART_FUNC_ISCSI | ZV_PART_FUNC_FCOE))) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() 'pf_allocation' in func(%lu) (with storage) is (%lu) and not 0\r\n",
               (unsigned long)i, (unsigned long)a);
        return ZVMAPI_INVALID_PARAMETER;
      }
      // Allocations are summed per path, not per port: with four ports, ports 0 and 2 share path
      // 0. Functions 0, 2, 4 and 6 at 16 each total 64 and pass; raising one to 24 makes 72, which
      // is refused.
      total[(i % ports) & 1] += a;
      // The upper 24 bits of the stored word are kept, and a reboot is asked for only when the low
      // byte really differs.
      const U32 word = (b.func_cfg[i].pf_allocation & ~0xFFu) | a;
      if (word != b.func_cfg[i].pf_allocation) reboot = true;
      b.func_cfg[i].pf_allocation = word;
    }
    for (U32 path = 0; path < 2; ++path)
      if (total[path] > ZV_SRIOV_MF_86531_MAX) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() 'pf_allocation' on path (%lu) > 64\r\n", (unsigned long)path);
        return ZVMAPI_INVALID_PARAMETER;
      }
  }
  if (v >= 2)
    for (U32 i = 0; i < 8; ++i) {
      macp_func_cfg &f = b.func_cfg[i];
      const ZV_PART_FUNC_CFG &r = c->func_cfg[i];
      U32 w[6];
      MacFromRecord(r.fcoe_mac_addr, &w[0], &w[1]);
      NameFromRecord(r.fcoe_node_wwn, &w[2], &w[3]);
      NameFromRecord(r.fcoe_port_wwn, &w[4], &w[5]);
      // The order of these pointers must match the order in which w was filled, since the two are
      // compared and copied by index.
      U32 *dst[6] = {&f.fcoe_mac_addr_upper, &f.fcoe_mac_addr_lower, &f.fcoe_node_wwn_upper,
                     &f.fcoe_node_wwn_lower,  &f.fcoe_port_wwn_upper, &f.fcoe_port_wwn_lower};
      for (int k = 0; k < 6; ++k) {
        if (*dst[k] != w[k]) reboot = true;
        *dst[k] = w[k];
      }
    }
  // This is what the record asks for, while runningNpar is what the adapter does now. A difference
  // between the two needs a reboot, and both must hold for bandwidth to be applied live.
  const bool partitioned = (c->flags & (ZV_NIC_PART_NPAR10 | ZV_NIC_PART_NPAR15 | ZV_NIC_PART_KFP)) != 0;
  const bool runningNpar = p->mf_mode == 1 || p->mf_mode == 2;
  if (c->flags & (ZV_NIC_PART_NPAR10 | ZV_NIC_PART_NPAR15)) {
    if (!runningNpar) reboot = true;
  } else if (c->flags & ZV_NIC_PART_KFP) {
    if (p->mf_mode != 4) reboot = true;
  } else if (runningNpar || p->mf_mode == 4) {
    reboot = true;
  }
  b.gbl_cfg |= 0x100;
  for (U32 path = 0; path < 2; ++path)
    for (U32 port = 0; port < 2; ++port) {
      // The second port of a path exists only with more than two ports, and records before version
      // 3 have no field for it. Its stored word is then left untouched.
      if (port == 1 && (v < 3 || ports < 3)) continue;
      const U8 code = port == 0 ? c->port_cfg[path].flow_control : c->port_cfg2[path].flow_control;
      if (code > 4) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() unknown flow control %u\r\n", (unsigned)code);
        return ZVMAPI_INVALID_PARAMETER;
      }
      if (code == 0 && SfpPort(p, path, port)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() automatic flow control on SFP port, path %lu port %lu\r\n",
               (unsigned long)path, (unsigned long)port);
        return ZVMAPI_INVALID_PARAMETER;
      }
      U32 &word = b.port_cfg[path][port].port_cfg;
      const U32 nw = (word & ~0xFFu) | code;
      if (nw != word) reboot = true;
      word = nw;
    }
  const bool npar15 = (c->flags & ZV_NIC_PART_NPAR15) != 0;
  U32 storage[4] = {}, fcoe[4] = {}, weight[4] = {};
  bool bwChanged[8] = {};
  for (U32 i = 0; i < 8; ++i) {
    const U32 port = i % ports;
    const ZV_PART_FUNC_CFG &r = c->func_cfg[i];
    macp_func_cfg &f = b.func_cfg[i];
    const U32 old = f.func_cfg;
    U32 w = f.func_cfg;
    // Bit 0 is set along with every personality bit, so dropping Ethernet clears bit 1 alone;
    // another personality may still need bit 0.
    w = (r.flags & ZV_PART_FUNC_ETHERNET) ? w | 0x3 : w & ~0x2u;
    const bool iscsi = r.flags & ZV_PART_FUNC_ISCSI, fc = r.flags & ZV_PART_FUNC_FCOE;
    // With NPAR1.5, storage is accepted on functions 4 to 7 of a four-port adapter, and otherwise
    // on functions 2 and 3.
    if (npar15 && (iscsi || fc) && (ports == 4 ? i < 4 : (i != 2 && i != 3))) {
      LogMsg(ZVMAPI_LOG_DEBUG, ports == 4 ? "Set86531NicPartCfg() Only Function 4,5,6 and 7 Can be configured to be StorageFunctions \r\n"
                                          : "Set86531NicPartCfg() Only Function 2 and 3 Can be configured to be StorageFunctions \r\n");
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (iscsi && fc) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() both FCOE and iSCSI are enumerated %lu\r\n", (unsigned long)i);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (iscsi) {
      w |= 0x5;
      ++storage[port];
    } else {
      w &= ~0x4u;
    }
    if (fc) {
      w |= 0x9;
      ++storage[port], ++fcoe[port];
    } else {
      w &= ~0x8u;
      // Bit 0 goes away only for a function with no flags at all that is not the first on its
      // port. Functions below the port count keep it.
      if (r.flags == 0 && i >= ports) w &= ~0x9u;
    }
    weight[port] += r.min_bw;
    if (r.min_bw > 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() min_bw exceed 100, %u\r\n", (unsigned)r.min_bw);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (r.max_bw > 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NicPartCfg() max_bw exceed 100, %u\r\n", (unsigned)r.max_bw);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (((old >> 8) & 0xFF) != r.min_bw || (old >> 16) != r.max_bw) bwChanged[i] = true;
    // The low byte is kept and both bandwidths are replaced: 0x03 with minimum 10 and maximum 50
    // gives 0x00320A03.
    w = (w & 0xFF) | ((U32)r.min_bw << 8) | ((U32)r.max_bw << 16);
    // While the adapter runs partitioned and stays so, bandwidth bits do not count towards a
    // reboot; in all other cases any changed bit does.
    if (partitioned && runningNpar ? (w & 0xFF) != (old & 0xFF) : w != old) reboot = true;
    f.func_cfg = w;
    U32 m[4];
    MacFromRecord(r.net_mac_addr, &m[0], &m[1]);
    MacFromRecord(r.iscsi_mac_addr, &m[2], &m[3]);
    U32 *dst[4] = {&f.net_mac_addr_upper, &f.net_mac_addr_lower, &f.iscsi_mac_addr_upper, &f.iscsi_mac_addr_lower};
    for (int k = 0; k < 4; ++k) {
      if (*dst[k] != m[k]) reboot = true;
      *dst[k] = m[k];
    }
  }
  // The totals are complete only after all eight functions, and must pass before anything below
  // touches the hardware or the NVRAM.
  if ((st = CheckPortTotals(who, "relative bandwidth", storage, fcoe, weight)) != ZVMAPI_OK) return st;
  if (partitioned && runningNpar)
    for (U32 i = 0; i < 8; ++i) {
      if (!bwChanged[i]) continue;
      LivePf e = EntryOf(p, i);
      if (!e.found) continue;
      U32 cur = 0, speed = 0;
      if (GetObcDynamicBW(&e.rec, &cur, &speed) != 0) {
        // Without the line speed no maximum can be derived: the change waits for the reboot.
        LogMsg(ZVMAPI_LOG_INFO, "Set86531NicPartCfg() live bandwidth of func(%lu) skipped: no line speed\r\n",
               (unsigned long)i);
        continue;
      }
      // The maximum is a percentage of the line speed, in the unit of that speed: 25 at a speed of
      // 10000 gives 2500. Multiplying first keeps the fraction from being lost.
      U32 bw = c->func_cfg[i].max_bw * speed / 100;
      if (SetObcDynamicBW(&e.rec, &bw) != 0)
        LogMsg(ZVMAPI_LOG_INFO, "Set86531NicPartCfg() SetObcDynamicBW() failed for func(%lu)\r\n", (unsigned long)i);
    }
  // All edits above use the block in the form LoadBlock delivered, so this comes after the last of
  // them and just before the write.
  PartToStored(&b);
  // Everything the change rewrites is read before the first write; a failed write puts back
  // what went before it.
  feature_info_t f[2];
  manuf_info_t m[2];
  for (U32 path = 0; path < 2; ++path)
    if ((st = ReadNvram(p, FeatureOffset(path), &f[path], sizeof f[path], who)) != ZVMAPI_OK ||
        (st = ReadNvram(p, ManufOffset(path), &m[path], sizeof m[path], who)) != ZVMAPI_OK)
      return st;
  NvramChange change(p, who);
  if ((st = change.WriteSealed(at, &b, sizeof b)) != ZVMAPI_OK) return st;
  for (U32 path = 0; path < 2; ++path) {
    U32 mode = (c->flags & ZV_NIC_PART_NPAR10)   ? 3
               : (c->flags & ZV_NIC_PART_NPAR15) ? 7
               : (c->flags & ZV_NIC_PART_KFP)    ? 6
               : IsKessa_MF_Weave10_Mode(p)      ? 0
                                                 : 1;
    // Only the mode bits change: a word of 0x1100 with mode 3 becomes 0x1300, and bit 12, read as
    // prevent_fcoe, is preserved. Both paths receive the same mode.
    f[path].shared_feature_config = to_be((be(f[path].shared_feature_config) & ~kModeMask) | (mode << kModeShift));
    if ((st = change.WriteFeature(path, &f[path])) != ZVMAPI_OK) return st;
    U32 cfg = be(m[path].shared_hw_config.config);
    // Records before version 4 carry no SR-IOV field: the stored setting stays.
    if (v >= 4) cfg = c->sriov ? cfg | kSriovEnabled : cfg & ~kSriovEnabled;
    m[path].shared_hw_config.config = to_be(cfg);
    // The nibble is cleared on every write, so a value left from an earlier NPAR1.0 setup cannot
    // make mode 7 read back as both variants.
    U32 power = be(m[path].shared_hw_config.power_dissipated) & ~kPowerNparMask;
    if ((c->flags & ZV_NIC_PART_NPAR10) && !(c->flags & ZV_NIC_PART_NPAR15)) power |= kPowerNpar10;
    m[path].shared_hw_config.power_dissipated = to_be(power);
    if ((st = change.WriteManuf(path, &m[path])) != ZVMAPI_OK) return st;
  }
  // Both results mean that the configuration has been stored; callers must not treat the reboot
  // status as a failed write.
  const ZV_STATUS rc = reboot ? ZVMAPI_REBOOT_REQUIRED : ZVMAPI_OK;
  LogMsg(ZVMAPI_LOG_INFO, "Set86531NicPartCfg() return %lu\r\n", (unsigned long)rc);
  return rc;
}

}  // extern "C"
