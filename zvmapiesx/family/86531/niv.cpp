// 86531/864xx NIV (VN-Tag) mode: the per-function block with its defaults, its reading and
// writing as ZV_NIV_CFG, and the port profiles offered by the switch.
#include <strings.h>
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zv_advparam.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace {

// Swaps the configuration words and the profile names, and serves both directions: after a read
// and before a write. MAC addresses and storage names are left in stored order, because the
// helpers that move them to and from the record take that order.
void Convert(nvm_niv_cfg_t *b) {
  b->gbl_cfg = be(b->gbl_cfg);
  for (auto &path : b->port_cfg)
    for (auto &w : path) w = be(w);
  for (auto &f : b->func_cfg) {
    f.bw_params = be(f.bw_params);
    f.func_cfg_1 = be(f.func_cfg_1);
    for (auto &w : f.profile_name) w = be(w);
  }
}

void PutMac(U64 v, U32 *upperStored, U32 *lowerStored) {
  U32 up, lo;
  MacSplit(v, &up, &lo);
  *upperStored = to_be(up), *lowerStored = to_be(lo);
}

// Returns the block in working form, with words in host order and addresses in stored order, and
// its NVRAM offset in *pAt for a later write.
ZV_STATUS LoadNiv(ADAPTER_INFO *p, nvm_niv_cfg_t *b, U32 *pAt, const char *who) {
  U32 len = 0;
  ZV_STATUS st = Get86531CfgOffsetLen(p, TYPE_NIV, pAt, &len);
  // ZVMAPI_ST_NOT_AVAILABLE is let through, as the length check below then decides whether the
  // region can be used.
  if (st != ZVMAPI_OK && st != ZVMAPI_ST_NOT_AVAILABLE) return st;
  if (len != kNivRegionLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() vntag cfg is not supported, len(%lu)\r\n", who, (unsigned long)len);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if ((st = ReadNvram(p, *pAt, b, sizeof *b, who)) != ZVMAPI_OK) return st;
  return InitializeVNtagBlock(p, b);
}

}  // namespace

extern "C" {

// Expects a zeroed block: bw_params is built with |=, and the addresses of marked functions are
// not written. The caller InitializeVNtagBlock() clears it first.
ZV_STATUS InitVNTagDefault(ADAPTER_INFO *p, nvm_niv_cfg_t *b) {
  U32 mac[2], iscsi[2];
  ZV_STATUS st;
  if ((st = ReadNvram(p, kManufOffset + 60, mac, 8, "InitVNTagDefault")) != ZVMAPI_OK ||
      (st = ReadNvram(p, kManufOffset + 68, iscsi, 8, "InitVNTagDefault")) != ZVMAPI_OK)
    return st;
  const U64 base = MacOf(be(mac[0]), be(mac[1])), ibase = MacOf(be(iscsi[0]), be(iscsi[1]));
  // Both words must be nonzero for the iSCSI base address to count; otherwise the iSCSI addresses
  // stay zero.
  const bool hasIscsi = iscsi[0] && iscsi[1];
  b->gbl_cfg = 1;
  for (auto &path : b->port_cfg)
    for (auto &w : path) w = 0x200;
  bool marked[8] = {};
  MarkSlowPorts(p, marked);
  const U32 ports = p->uMaxPhyPorts ? p->uMaxPhyPorts : 2;
  for (U32 i = 0; i < 8; ++i) {
    niv_func_cfg &f = b->func_cfg[i];
    // A marked function gets no function bits, bandwidth or addresses.
    if (marked[i]) {
      f.func_cfg_1 = 0;
    } else {
      // Value 7 includes the Ethernet and iSCSI bits (0x2 and 0x4), value 3 Ethernet without
      // iSCSI. With two ports functions 0 and 1 get 7 and functions 2 to 7 get 3, which is one
      // storage function for a port.
      f.func_cfg_1 = i < ports ? 7 : 3;
      // The upper half is the maximum bandwidth, so this sets 25 and leaves the weight at 0.
      f.bw_params |= 0x00190000;
      // Addresses go up in steps of two: function 3 gets base + 6.
      PutMac(base + 2 * i, &f.net_mac_addr_upper, &f.net_mac_addr_lower);
      if (hasIscsi) PutMac(ibase + 2 * i, &f.iscsi_mac_addr_upper, &f.iscsi_mac_addr_lower);
    }
    CompleteStorageNames(f);
  }
  return ZVMAPI_OK;
}

// One function with both network MAC words nonzero is enough to take the block as configured.
// Otherwise defaults are built in memory; nothing is written to NVRAM here. Either way the block
// ends up in the same byte order.
ZV_STATUS InitializeVNtagBlock(ADAPTER_INFO *p, nvm_niv_cfg_t *b) {
  for (const auto &f : b->func_cfg)
    if (f.net_mac_addr_upper && f.net_mac_addr_lower) {
      Convert(b);
      return ZVMAPI_OK;
    }
  memset(b, 0, sizeof *b);
  return InitVNTagDefault(p, b);
}

ZV_STATUS Get86531NivCfg(ADAPTER_INFO *p, ZV_NIV_CFG *c) {
  if (IsB1(p) || IsB1_5(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Get86531NivCfg() only B2 and later chips are supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // Sets path_id, which selects the feature block read further down.
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  NvramImage img;
  if ((st = ReadNvramImage(p, &img)) != ZVMAPI_OK) return st;
  nvm_niv_cfg_t b;
  U32 at = 0, shared0 = 0;
  if ((st = LoadNiv(p, &b, &at, "Get86531NivCfg")) != ZVMAPI_OK) return st;
  if ((st = ReadNvram(p, kFeatureOffset, &shared0, 4, "Get86531NivCfg")) != ZVMAPI_OK) return st;
  shared0 = be(shared0);
  const U32 own = be(img.Feature(p->path_id).shared_feature_config);
  // Version 3 falls through to version 2 so that it fills both fields. An unknown version is
  // refused before the record is changed.
  switch (c->version) {
    case 3: c->prevent_iscsi = (own >> 14) & 1; /* fall through */
    case 2: c->prevent_fcoe = (own >> 12) & 1; break;
    case 1: break;
    default: return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // Bits 8-10 hold the multi-function mode and 4 means NIV, the value Set86531NivCfg() writes. The
  // other bits of flags are kept.
  c->flags = ((shared0 >> 8) & 7) == 4 ? c->flags | 1 : c->flags & ~1u;
  for (U32 port = 0; port < 4; ++port) {
    // The record lists ports by number, the block by path and then by port within the path: port 2
    // is port_cfg[0][1], port 3 is port_cfg[1][1]. Codes outside 1 to 4 are reported as 0.
    const U32 code = b.port_cfg[port % 2][port / 2] & 0xFF;
    c->port_cfg[port].flow_control = code >= 1 && code <= 4 ? (U8)code : 0;
  }
  for (U32 i = 0; i < 8; ++i) {
    const niv_func_cfg &f = b.func_cfg[i];
    ZV_NIV_FUNC_CFG &r = c->func_cfg[i];
    r.flags = (U8)(f.func_cfg_1 & 0x7F);
    r.remote_boot = (U8)(f.func_cfg_1 >> 8);
    r.profile = (U8)(f.func_cfg_1 >> 16);
    r.bw_weight = f.bw_params & 0xFFFF;
    r.bw_max = f.bw_params >> 16;
    MacToRecord(f.net_mac_addr_upper, f.net_mac_addr_lower, &r.net_mac_addr);
    MacToRecord(f.iscsi_mac_addr_upper, f.iscsi_mac_addr_lower, &r.iscsi_mac_addr);
    MacToRecord(f.fcoe_mac_addr_upper, f.fcoe_mac_addr_lower, &r.fcoe_mac_addr);
    NameToRecord(f.fcoe_node_wwn_upper, f.fcoe_node_wwn_lower, &r.fcoe_node_wwn);
    NameToRecord(f.fcoe_port_wwn_upper, f.fcoe_port_wwn_lower, &r.fcoe_port_wwn);
    memcpy(r.profile_name, f.profile_name, sizeof r.profile_name);
  }
  return ZVMAPI_OK;
}

// The whole record is checked and merged into a copy of the block before NVRAM is written, so a
// refused record leaves NVRAM as it was. The block is written first, then the mode in the feature
// block of both paths.
ZV_STATUS Set86531NivCfg(ADAPTER_INFO *p, ZV_NIV_CFG *c) {
  const char *who = "Set86531NivCfg";
  if (IsB1(p) || IsB1_5(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg() only B2 and later chips are supported\r\n");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  nvm_niv_cfg_t b;
  U32 at = 0;
  if ((st = LoadNiv(p, &b, &at, who)) != ZVMAPI_OK) return st;
  if (c->version < 1 || c->version > 3) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg() unsupported version\r\n");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  const bool niv = c->flags & 1;
  // mf_mode 3 is the running NIV mode; turning it on or off needs a reboot.
  bool reboot = niv ? p->mf_mode != 3 : p->mf_mode == 3;
  b.gbl_cfg = 1;
  for (U32 path = 0; path < 2; ++path)
    for (U32 k = 0; k < 2; ++k) {
      // Inverse of the mapping in Get86531NivCfg(): path 1 with k = 1 is port 3.
      const U8 code = c->port_cfg[path + 2 * k].flow_control;
      if (code > 4) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg() unknown flow control %u\r\n", (unsigned)code);
        return ZVMAPI_INVALID_PARAMETER;
      }
      U32 &w = b.port_cfg[path][k];
      // Only the low byte is the flow control code; the upper bits, such as the default 0x200, are
      // kept.
      const U32 nw = (w & ~0xFFu) | code;
      if (nw != w) reboot = true;
      w = nw;
    }
  const U32 ports = p->uMaxPhyPorts ? p->uMaxPhyPorts : 2;
  U32 storage[4] = {}, fcoe[4] = {}, weight[4] = {};
  bool bwChanged[8] = {};
  for (U32 i = 0; i < 8; ++i) {
    // Functions are spread over the ports in turn: with two ports, functions 0, 2, 4 and 6 add to
    // the totals of port 0.
    const U32 port = i % ports;
    const ZV_NIV_FUNC_CFG &r = c->func_cfg[i];
    niv_func_cfg &f = b.func_cfg[i];
    // Kept for the comparisons below, which decide whether a reboot is needed.
    const niv_func_cfg old = f;
    U32 w = f.func_cfg_1;
    w = (r.flags & ZV_PART_FUNC_ETHERNET) ? w | 0x2 : w & ~0x2u;
    const bool iscsi = r.flags & ZV_PART_FUNC_ISCSI, fc = r.flags & ZV_PART_FUNC_FCOE;
    // A function may carry iSCSI or FCoE but not both.
    if (iscsi && fc) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg() both FCOE and iSCSI are enumerated %lu\r\n", (unsigned long)i);
      return ZVMAPI_INVALID_PARAMETER;
    }
    w = iscsi ? w | 0x4 : w & ~0x4u;
    w = fc ? w | 0x8 : w & ~0x8u;
    storage[port] += iscsi + fc;
    fcoe[port] += fc;
    w = (r.remote_boot & 1) ? w | (1u << 8) : w & ~(1u << 8);
    w = (r.profile & 1) ? w | (1u << 16) : w & ~(1u << 16);
    weight[port] += r.bw_weight;
    if (r.bw_weight > 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg() bw_weight exceed 100, %u\r\n", (unsigned)r.bw_weight);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (r.bw_max > 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg() bw_max exceed 100, %u\r\n", (unsigned)r.bw_max);
      return ZVMAPI_INVALID_PARAMETER;
    }
    f.func_cfg_1 = w;
    // The limit of 100 checked above keeps each value inside its 16-bit half: maximum 50 with
    // weight 20 is stored as 0x00320014.
    f.bw_params = (r.bw_max << 16) | r.bw_weight;
    if (f.bw_params != old.bw_params) bwChanged[i] = true;
    MacFromRecord(r.net_mac_addr, &f.net_mac_addr_upper, &f.net_mac_addr_lower);
    MacFromRecord(r.iscsi_mac_addr, &f.iscsi_mac_addr_upper, &f.iscsi_mac_addr_lower);
    MacFromRecord(r.fcoe_mac_addr, &f.fcoe_mac_addr_upper, &f.fcoe_mac_addr_lower);
    NameFromRecord(r.fcoe_node_wwn, &f.fcoe_node_wwn_upper, &f.fcoe_node_wwn_lower);
    NameFromRecord(r.fcoe_port_wwn, &f.fcoe_port_wwn_upper, &f.fcoe_port_wwn_lower);
    // The 40 bytes are five pairs of words, three MAC addresses and two storage names, which must
    // stay adjacent in niv_func_cfg. Adding or moving a field there means changing this length.
    if (f.func_cfg_1 != old.func_cfg_1 || f.bw_params != old.bw_params ||
        memcmp(&f.net_mac_addr_upper, &old.net_mac_addr_upper, 40) != 0)
      reboot = true;
    // The compare ignores case, so a name that differs only in case keeps its stored spelling and
    // asks for no reboot.
    if (strncasecmp(reinterpret_cast<const char *>(r.profile_name), reinterpret_cast<const char *>(f.profile_name),
                    sizeof r.profile_name) != 0) {
      memcpy(f.profile_name, r.profile_name, sizeof r.profile_name);
      reboot = true;
    }
  }
  // Totals can be checked only after all eight functions are added up, and still before the driver
  // or NVRAM is touched.
  if ((st = CheckPortTotals(who, "bandwidth weight", storage, fcoe, weight)) != ZVMAPI_OK) return st;
  // When NIV is already running, the maximum of a changed function is also handed to its driver at
  // once. The adapter is looked up by bus, device and function number; a function without one is
  // skipped.
  if (niv && p->mf_mode == 3)
    for (U32 i = 0; i < 8; ++i) {
      if (!bwChanged[i]) continue;
      ADAPTER_INFO e;
      bool found = false;
      ForEachPhy([&](ADAPTER_INFO *a) {
        if (a->bus_no == p->bus_no && a->device_no == p->device_no && a->function_no == i) e = *a, found = true;
        return found;
      });
      if (!found) continue;
      const U32 rc = EthtoolSetSpeedWithBW(&e, c->func_cfg[i].bw_max);
      if (rc != 0) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set86531NivCfg: EthtoolSetSpeedWithBW()failed(0x%x), bus %lu, dev %lu, fun %lu\r\n",
               (unsigned)rc, (unsigned long)e.bus_no, (unsigned long)e.device_no, (unsigned long)e.function_no);
        reboot = true;
      }
    }
  // Back to stored order, as the block is written byte for byte. From here on b must not be read
  // as host values.
  Convert(&b);
  // Read before the first write; a failed write puts back what went before it.
  feature_info_t f[2];
  for (U32 path = 0; path < 2; ++path)
    if ((st = ReadNvram(p, FeatureOffset(path), &f[path], sizeof f[path], who)) != ZVMAPI_OK) return st;
  NvramChange change(p, who);
  if ((st = change.WriteSealed(at, &b, sizeof b)) != ZVMAPI_OK) return st;
  for (U32 path = 0; path < 2; ++path) {
    // Bits 8-10 are replaced and the rest kept: 0x0123 becomes 0x0423 with NIV on and 0x0123 with
    // it off. Both paths get the same mode.
    f[path].shared_feature_config = to_be((be(f[path].shared_feature_config) & ~0x700u) | ((niv ? 4u : 1u) << 8));
    if ((st = change.WriteFeature(path, &f[path])) != ZVMAPI_OK) return st;
  }
  // ZVMAPI_REBOOT_REQUIRED still means that the new settings have been written.
  const ZV_STATUS rc = reboot ? ZVMAPI_REBOOT_REQUIRED : ZVMAPI_OK;
  LogMsg(ZVMAPI_LOG_INFO, "Set86531NivCfg() return %lu\r\n", (unsigned long)rc);
  return rc;
}

ZV_STATUS GetNivPortProfile(ADAPTER_INFO *p, ZV_NIV_PORT_PROFILES_CFG *c) {
  if (IsB1(p) || IsB1_5(p)) return ZVMAPI_NOT_SUPPORTED_NIC;
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK) return st;
  U32 at = 0, len = 0;
  st = Get86531CfgOffsetLen(p, TYPE_NIV_PROFILES, &at, &len);
  if (st != ZVMAPI_OK && st != ZVMAPI_ST_NOT_AVAILABLE) return st;
  if (len != kNivProfilesRegionLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNivPortProfile() vntag cfg is not supported, len(%lu)\r\n", (unsigned long)len);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // The region holds the lists of physical ports 0 and 1 only.
  if (p->function_id > 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNivPortProfile() no profile list for port %lu\r\n", (unsigned long)p->function_id);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  U32 names[kNivProfilesListLen / 4];
  // The lists lie one after the other, so port 1 starts kNivProfilesListLen bytes into the region.
  if ((st = ReadNvram(p, at + kNivProfilesListLen * p->function_id, names, sizeof names, "GetNivPortProfile")) !=
      ZVMAPI_OK)
    return st;
  U32 base2 = 0, lo = 0, hi = 0;
  // Uses the path_id set by Identify86531Port() above.
  if ((st = GetShmemBase2(p, &base2)) != ZVMAPI_OK) return st;
  if (!ReadObcReg(p, base2 + SHMEM2_MOSK_PROFILES, &lo) || !ReadObcReg(p, base2 + SHMEM2_MOSK_PROFILES + 4, &hi)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetNivPortProfile() ReadObcReg() failed(%lu)\r\n", (unsigned long)ZVMAPI_ST_HR3_REG_FAILED);
    return ZVMAPI_ST_HR3_REG_FAILED;
  }
  if (c->version != 1) return ZVMAPI_UNSUPPORTED_VERSION;
  // The first word holds bits 0-31 and the second bits 32-63. The record is filled only after the
  // reads and the version check have succeeded.
  c->enable_bits = ((U64)hi << 32) | lo;
  for (auto &w : names) w = be(w);
  // The length is that of the record's field, so names must be at least as large as profiles_list.
  memcpy(c->profiles_list, names, sizeof c->profiles_list);
  return ZVMAPI_OK;
}

}  // extern "C"
