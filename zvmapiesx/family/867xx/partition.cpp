// 867xx NIC partitioning: the capability rule, the two readers (stored NVM_CFG1, KiteP
// options) and the two writers, which share one validation and commit procedure and push a
// bandwidth-only change to the running functions.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "zv_867xx.h"
#include "zv_native.h"
#include "zv_sriov_limits.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }
// The width has to stay below 32, since shifting 1u by 32 is undefined; the calls here use widths
// from 1 to 8.
U32 bits(U32 v, int lo, int width) { return (v >> lo) & ((1u << width) - 1); }
// Rewrites one field and leaves the other bits of the word alone. A value too wide for the field
// is cut, not reported: 128 written to a 7-bit field stores 0. This is why writePartition checks
// ranges before it calls the setters.
void setBits(U32 *w, int lo, int width, U32 v) {
  U32 mask = ((1u << width) - 1) << lo;
  *w = (*w & ~mask) | ((v << lo) & mask);
}
U32 bswap32(U32 v) { return __builtin_bswap32(v); }

// These are the bits of the device capability word. They are numbered apart from the
// ZV_867XX_FUNC_ flags of the record, so adjustedCap translates bit by bit and never copies the
// word.
constexpr U32 kDevEth = 0x1, kDevFcoe = 0x2, kDevIscsi = 0x4, kDevRoce = 0x8, kDevIwarp = 0x10;
constexpr U32 kMfSingle = 1, kMfNpar = 3, kMfKfp = 7;

// The port follows from the low bits of the function index: function 6 belongs to port 2 on a
// four-port adapter and to port 0 otherwise. The result is at most 3, so it can index the
// four-entry port arrays. A one-port adapter also gets 1 for odd functions.
U32 basePort(const ADAPTER_INFO *p, U32 i) { return p->uMaxPhyPorts == 4 ? i & 3 : i & 1; }

// Despite its name, the hi word carries the lower half of the number, and both words are byte
// swapped. With hi 0x44332211 and lo 0x88776655 the result is 0x5566778811223344; splitWwn takes
// it apart again.
U64 joinWwn(U32 hi, U32 lo) { return ((U64)bswap32(lo) << 32) + bswap32(hi); }
// Inverse of GetMACAddress_Internal. For 0x112233445566 the last two bytes go to hi as 0x6655 and
// the first four to lo as 0x44332211. The upper half of hi becomes zero, and bits 48 to 63 of the
// input are dropped.
void splitMac(U64 mac, U32 *hi, U32 *lo) {
  *hi = bswap32((U32)(mac << 16));
  *lo = bswap32((U32)(mac >> 16));
}
void splitWwn(U64 wwn, U32 *hi, U32 *lo) {
  *hi = bswap32((U32)wwn);
  *lo = bswap32((U32)(wwn >> 32));
}

// The capability rule; `runtimeCaps` is the device capabilities of the runtime image the
// caller's identification read (null: identify here).
U32 adjustedCap(ADAPTER_INFO *p, U32 i, U32 funcCap, U32 devCaps, const U32 *runtimeCaps) {
  // A nonzero capability stored for the function decides alone, and the defaults below are not
  // consulted. devCaps is used only on this branch, runtimeCaps only on the other.
  if (funcCap != 0) {
    U32 r = 0;
    if (funcCap & 0x1) r |= ZV_867XX_FUNC_ETHERNET;
    if (funcCap & 0x2) r |= ZV_867XX_FUNC_FCOE;
    if (funcCap & 0x4) r |= ZV_867XX_FUNC_ISCSI;
    // One stored bit stands for RDMA as a whole, and the device word tells which kind is meant:
    // funcCap 0x9 on a device with only RoCE gives Ethernet and RoCE, and on a device with neither
    // kind only Ethernet.
    if (funcCap & 0x8) {
      if (devCaps & kDevRoce) r |= ZV_867XX_FUNC_ROCE;
      if (devCaps & kDevIwarp) r |= ZV_867XX_FUNC_IWARP;
    }
    LogMsg(ZVMAPI_LOG_INFO, "GetAdjustedFuncCap() func %u cap 0x%X adjusted 0x%X\n", i, funcCap, r);
    return r;
  }
  // Clearing bits 2 and 3 leaves the index modulo 4 for functions 0 to 15, so functions 2, 3, 6,
  // 7, 10, 11, 14 and 15 get no capability on this device.
  if (IsZV867xx4Port1G10GDevice(p) && ((i & ~12u) == 2 || (i & ~12u) == 3)) return 0;
  U32 caps;
  if (runtimeCaps) {
    caps = *runtimeCaps;
  } else {
    std::unique_ptr<nvm_cfg1> cfg(new nvm_cfg1);
    // A failed identification comes back as "no capabilities", not as an error, so a caller that
    // passes null cannot tell the two cases apart.
    if (Identify867XXPort(p, cfg.get(), nullptr) != 0) return 0;
    caps = cfg->glob.device_capabilities;
  }
  bool wren = p->flags & ZV_867XX_WREN;
  if (!(p->flags & (ZV_867XX_KITE | ZV_867XX_WREN))) return 0;
  U32 r = 0;
  if (caps & kDevEth) r |= ZV_867XX_FUNC_ETHERNET;
  if (caps & kDevRoce) r |= ZV_867XX_FUNC_ROCE;
  if ((caps & kDevIwarp) && (!wren || WrenCheckiWARPCap(p))) r |= ZV_867XX_FUNC_IWARP;
  U32 rdma = (caps & kDevRoce ? ZV_867XX_FUNC_ROCE : 0) | (caps & kDevIwarp ? ZV_867XX_FUNC_IWARP : 0);
  bool roceFor, iscsiFor, fcoeFor;
  // Storage is offered only on fixed function numbers that depend on the port count. Function 5
  // may do FCoE on a four-port adapter, iSCSI on a two-port one and neither on a one-port one.
  // Ethernet was granted above without regard to the number.
  switch (p->uMaxPhyPorts) {
    case 1: roceFor = i == 0, iscsiFor = i == 4, fcoeFor = i == 2; break;
    case 4: roceFor = i < 4, iscsiFor = i >= 8 && i <= 11, fcoeFor = i >= 4 && i <= 7; break;
    default: roceFor = i < 2, iscsiFor = i == 4 || i == 5, fcoeFor = i == 2 || i == 3; break;
  }
  if (roceFor) r |= rdma;
  if (iscsiFor && (caps & kDevIscsi)) r |= ZV_867XX_FUNC_ISCSI;
  if (fcoeFor && (caps & kDevFcoe)) r |= ZV_867XX_FUNC_FCOE;
  LogMsg(ZVMAPI_LOG_INFO, "GetAdjustedFuncCap() func %u default 0x%X\n", i, r);
  return r;
}

// Flow control of a word with receive, transmit and autonegotiation bits.
U32 flowOf(U32 v, U32 rx, U32 tx, U32 an) {
  // Later tests override earlier ones, so the order matters: both direction bits give 3 instead of
  // 2, and autonegotiation gives 0 whatever else is set. With none of the three bits the code
  // stays 4. Link settings of 0x60 therefore read as 3, and 0x70 as 0.
  U32 fc = 4;
  if (v & rx) fc = 1;
  if (v & tx) fc = 2;
  if ((v & (rx | tx)) == (rx | tx)) fc = 3;
  if (v & an) fc = 0;
  return fc;
}
U32 flowFromLinkSettings(U32 ls) { return flowOf(ls, 0x40, 0x20, 0x10); }
U32 flowFromDriverValue(U32 v) { return flowOf(v, 4, 2, 1); }

// The partitioning settings of either road, read into one shape.
struct Source {
  // The arrays of 16 are indexed by the shared memory function number, not by the index of the
  // record; fillRecord maps between them with SHMEM_FUNC. The arrays of 4 are indexed by port.
  U32 devCaps, sriov, mf;
  U32 flow[4], defProto[4];
  U64 lldp[4];
  U32 vfs[16], minBw[16], maxBw[16], personality[16], hidden[16], rdma[16], funcCap[16];
  U64 mac[16], nodeWwn[16], portWwn[16];
};

ZV_STATUS fillRecord(ADAPTER_INFO *p, const char *name, bool kiteP, const Source &s, const mcp_public_data &pub,
                     const U32 *runtimeCaps, ZV_867XX_NIC_PART_CFG *rec) {
  // The caller sets the version before the call, and it decides which fields are filled. The check
  // comes first, so a refused record is left as it was.
  if (rec->version == 0 || rec->version > 8) return ZVMAPI_UNSUPPORTED_VERSION;
  // SR-IOV, VF counts, addresses and function capabilities are written only from version 5 on, and
  // the device capabilities only for version 8. They are filled before the mode is checked, so an
  // unsupported mode returns a partly filled record.
  if (rec->version >= 5) {
    if (rec->version == 8) rec->default_mode_dev_caps = s.devCaps;
    rec->sriov = s.sriov;
    for (U32 i = 0; i < 16; ++i) {
      // i is the position in the record and f the slot that holds the settings of that function.
      // Mixing them up would give one function the settings of another whenever the mapping is not
      // one to one.
      U8 f = SHMEM_FUNC(p, &pub, i);
      ZV_867XX_PART_FUNC_CFG &fc = rec->func_cfg[i];
      fc.pf_allocation = s.vfs[f];
      fc.mac_addr = s.mac[f];
      fc.fcoe_node_wwn = s.nodeWwn[f];
      fc.fcoe_port_wwn = s.portWwn[f];
      // Two capability words go in: the one of the road being read, for a function with a stored
      // capability, and the one of the running image, for the defaults. Passing the latter also
      // spares an identification for each function.
      fc.func_cap = adjustedCap(p, i, s.funcCap[f], s.devCaps, runtimeCaps);
    }
  }
  switch (s.mf) {
    case kMfNpar: rec->flags |= ZV_867XX_PART_NPAR; break;
    case kMfKfp: rec->flags |= ZV_867XX_PART_KFP; break;
    case kMfSingle: rec->flags &= ~ZV_867XX_PART_NPAR; break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() : Unsupported MF_MODE (%lu) uTmpVal (%lu)\r\n", name, 36ul,
             (unsigned long)(kiteP ? 0 : s.mf));
      return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  // The second bound protects the arrays, which hold four ports, should the adapter report more.
  for (U32 port = 0; port < p->uMaxPhyPorts && port < 4; ++port) {
    rec->port_cfg[port].flow_control = (U8)s.flow[port];
    rec->port_cfg[port].default_mode_protocol = s.defProto[port];
    rec->port_cfg[port].lldp_mac = s.lldp[port];
  }
  for (U32 i = 0; i < 16; ++i) {
    U8 f = SHMEM_FUNC(p, &pub, i);
    U32 b = basePort(p, i);
    ZV_867XX_PART_FUNC_CFG &fc = rec->func_cfg[i];
    fc.min_bw = (U8)s.minBw[f];
    fc.max_bw = (U16)s.maxBw[f];
    // Flags of 0 are how the record expresses a hidden function, and writePartition hides a
    // function on the same value, so a record that is read and written back keeps it hidden. The
    // bandwidth shares are still reported.
    if (s.hidden[f]) {
      fc.flags = 0;
      continue;
    }
    switch (s.personality[f]) {
      case 0: fc.flags |= ZV_867XX_FUNC_PRESENT | ZV_867XX_FUNC_ETHERNET; break;
      case 1: fc.flags |= ZV_867XX_FUNC_PRESENT | ZV_867XX_FUNC_ISCSI; break;
      case 2: fc.flags |= ZV_867XX_FUNC_PRESENT | ZV_867XX_FUNC_FCOE; break;
      default: fc.flags |= ZV_867XX_FUNC_PRESENT; break;
    }
    // RDMA is reported only for functions with the Ethernet personality; a storage function keeps
    // its flags from the switch even if its RDMA bits are set.
    if (s.personality[f] != 0) continue;
    // Only the function whose index equals its port number speaks for the port, and only while bit
    // 0 of its shared memory config word is clear. Its RDMA settings are then reported in the
    // port's default protocol too.
    bool base = i == b && !(pub.func[f].config & 1);
    if (s.rdma[f] & 1) {
      fc.flags |= 0x13;
      // The values 8 and 16 are bits 3 and 4 of default_mode_protocol. writePartition takes the
      // same two bits out again before it stores the protocol number.
      if (base) rec->port_cfg[b].default_mode_protocol |= 8;
    }
    if (s.rdma[f] & 2) {
      fc.flags |= 0x20;
      if (base) rec->port_cfg[b].default_mode_protocol |= 16;
    }
  }
  return 0;
}

// ---- the writers

const U32 kDriverFlow[5] = {1, 4, 2, 6, 0};          // flow code -> drvr_flow_control
// Both tables are indexed by the flow code without a bound of their own, so writePartition refuses
// codes above 4 first. They are the inverse of flowOf: code 3 becomes 0x60 here or 6 in the driver
// table, and both read back as 3.
const U32 kLinkFlowBits[5] = {0x10, 0x40, 0x20, 0x60, 0};  // flow code -> link_settings bits 4-6

// What a writer edits: the stored NVM_CFG1, or the KiteP option record.
class Target {
 public:
  virtual ~Target() = default;
  virtual bool kiteP() const = 0;
  virtual U32 sriov() = 0;
  // The setters work on a copy in memory, and nothing reaches the adapter before commit. The ones
  // without a result leave it to the caller to compare with the matching getter first.
  virtual void setSriov(U32 v) = 0;
  virtual U32 mf() = 0;
  virtual void setMf(U32 v) = 0;
  // Sets the flow-control code of a port; whether the stored value changed.
  virtual bool setFlow(U32 port, U32 code) = 0;
  // Setters that return bool report whether the copy changed. writePartition gathers these results
  // to decide whether a reboot is needed.
  virtual bool setDefProto(U32 port, U32 v) = 0;
  virtual bool setVfs(U32 f, U32 v) = 0;
  virtual U32 personality(U32 f) = 0;
  virtual void setPersonality(U32 f, U32 v) = 0;
  virtual U32 rdma(U32 f) = 0;
  virtual void setRdma(U32 f, U32 v) = 0;
  virtual U32 minBw(U32 f) = 0;
  virtual U32 maxBw(U32 f) = 0;
  // Deliberately kept without a changed result here: the writer compares the shares itself,
  // because a bandwidth change can be applied to running functions while other changes cannot.
  virtual void setBw(U32 f, U32 mn, U32 mx) = 0;
  virtual bool hidden(U32 f) = 0;
  virtual void setHidden(U32 f, bool h) = 0;
  virtual U32 funcCap(U32 f) = 0;
  // Device capabilities for the capability rule, and for the RDMA-in-NPAR rule.
  virtual U32 devCapsForCap() = 0;
  // The two words differ on the NVM road, where the capability rule uses the running image and
  // this one the stored image. On the KiteP road both come from the options.
  virtual U32 devCapsForRdma() = 0;
  // Bits 18 and 19 of the port's PHY configuration both set (NVM road), or a 1G port of
  // limited VF room (KiteP road): `why` receives the log text.
  virtual bool vfRefused(const ADAPTER_INFO *p, U32 b, const char **why) = 0;
  // Writes the edited copy out and returns 0 or the failure status. It has to be the last call,
  // after the mode and SR-IOV have been set.
  virtual U32 commit(ADAPTER_INFO *p) = 0;
};

// Edits a stored image in place through bit fields. The image belongs to the caller and has to
// outlive the target.
class CfgTarget : public Target {
 public:
  CfgTarget(nvm_cfg1 *cfg, U32 runtimeCaps) : c_(cfg), runtimeCaps_(runtimeCaps) {}
  bool kiteP() const override { return false; }
  U32 sriov() override { return bits(c_->glob.generic_cont0, 29, 1); }
  void setSriov(U32 v) override { setBits(&c_->glob.generic_cont0, 29, 1, v); }
  U32 mf() override { return bits(c_->glob.generic_cont0, 4, 8); }
  void setMf(U32 v) override { setBits(&c_->glob.generic_cont0, 4, 8, v); }
  bool setFlow(U32 port, U32 code) override {
    U32 &ls = c_->port[port].link_settings;
    U32 before = ls;
    // Only bits 4 to 6 are replaced, so the other link settings in the word survive. Code 2, for
    // example, turns 0x70 into 0x20.
    ls = (ls & ~0x70u) | kLinkFlowBits[code];
    return ls != before;
  }
  bool setDefProto(U32 port, U32 v) override { return changeBits(&c_->port[port].generic_cont0, 20, 4, v); }
  // The field has 7 bits, so 128 would be stored as 0; writePartition refuses counts above 127 on
  // this road.
  bool setVfs(U32 f, U32 v) override { return changeBits(&c_->func[f].pci_cfg, 0, 7, v); }
  U32 personality(U32 f) override { return bits(c_->func[f].cmn_cfg, 19, 4); }
  void setPersonality(U32 f, U32 v) override { setBits(&c_->func[f].cmn_cfg, 19, 4, v); }
  U32 rdma(U32 f) override { return bits(c_->func[f].features, 0, 2); }
  void setRdma(U32 f, U32 v) override { setBits(&c_->func[f].features, 0, 2, v); }
  U32 minBw(U32 f) override { return bits(c_->func[f].cmn_cfg, 23, 8); }
  U32 maxBw(U32 f) override { return bits(c_->func[f].pci_cfg, 18, 8); }
  // The two shares live in different words of the function's block, the minimum in cmn_cfg and the
  // maximum in pci_cfg, next to unrelated fields that setBits preserves.
  void setBw(U32 f, U32 mn, U32 mx) override {
    setBits(&c_->func[f].cmn_cfg, 23, 8, mn);
    setBits(&c_->func[f].pci_cfg, 18, 8, mx);
  }
  bool hidden(U32 f) override { return bits(c_->func[f].pci_cfg, 26, 1) != 0; }
  void setHidden(U32 f, bool h) override { setBits(&c_->func[f].pci_cfg, 26, 1, h ? 1 : 0); }
  U32 funcCap(U32 f) override { return bits(c_->func[f].preboot_generic_cfg, 17, 8); }
  U32 devCapsForCap() override { return runtimeCaps_; }
  U32 devCapsForRdma() override { return c_->glob.device_capabilities; }
  bool vfRefused(const ADAPTER_INFO *, U32 b, const char **why) override {
    *why = "not 0";
    return (c_->port[b].phy_cfg & 0xC0000) == 0xC0000;
  }
  U32 commit(ADAPTER_INFO *p) override {
    // The whole image is handed over, whether or not a field was edited, in contrast to the KiteP
    // commit, which sends only differences.
    U32 st = nvm_store_cfg(svc(p), "-cfg", c_, sizeof *c_);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg nvm_store_cfg() failed\r\n");
      return st;
    }
    return 0;
  }
  // The addresses (versions 2 to 8): whether a word changed.
  bool setAddresses(const ZV_867XX_PART_FUNC_CFG &fc, U32 f) {
    bool changed = false;
    U32 hi, lo;
    LogMsg(ZVMAPI_LOG_INFO, "Before SplitMACAddress_Internal() pBmFunc->mac_addr = 0x%016llX\r\n",
           (unsigned long long)fc.mac_addr);
    splitMac(fc.mac_addr, &hi, &lo);
    LogMsg(ZVMAPI_LOG_INFO, "mac_addr_hi 0x%08X mac_addr_lo 0x%08X\r\n", hi, lo);
    // The operator |= evaluates its right side even when changed is already true. With a
    // short-circuiting || the words after the first changed one would not be stored.
    changed |= changeWord(&c_->func[f].mac_address.mac_addr_hi, hi);
    changed |= changeWord(&c_->func[f].mac_address.mac_addr_lo, lo);
    splitWwn(fc.fcoe_node_wwn, &hi, &lo);
    changed |= changeWord(&c_->func[f].fcoe_node_wwn_mac_addr.mac_addr_hi, hi);
    changed |= changeWord(&c_->func[f].fcoe_node_wwn_mac_addr.mac_addr_lo, lo);
    splitWwn(fc.fcoe_port_wwn, &hi, &lo);
    changed |= changeWord(&c_->func[f].fcoe_port_wwn_mac_addr.mac_addr_hi, hi);
    changed |= changeWord(&c_->func[f].fcoe_port_wwn_mac_addr.mac_addr_lo, lo);
    return changed;
  }

 private:
  static bool changeBits(U32 *w, int lo, int width, U32 v) {
    U32 before = *w;
    setBits(w, lo, width, v);
    return *w != before;
  }
  static bool changeWord(U32 *w, U32 v) {
    bool c = *w != v;
    *w = v;
    return c;
  }
  nvm_cfg1 *c_;
  // Kept apart from the capabilities inside c_, since that structure is the stored image and this
  // value comes from the running one.
  U32 runtimeCaps_;
};

// Edits the working options and keeps the old ones untouched as a reference; commit sends the
// difference. Both records belong to the caller and must outlive the target.
class KitePTarget : public Target {
 public:
  KitePTarget(kitep_nvm_cfg_options *work, const kitep_nvm_cfg_options *old) : o_(work), old_(old) {}
  bool kiteP() const override { return true; }
  U32 sriov() override { return o_->sriov_enable; }
  void setSriov(U32 v) override { o_->sriov_enable = v; }
  U32 mf() override { return o_->mf_mode; }
  void setMf(U32 v) override { o_->mf_mode = v; }
  // The record's flow code is translated into the driver's value before the comparison, so an
  // unchanged setting is recognised as such: code 1 is compared as 4.
  bool setFlow(U32 port, U32 code) override { return change(&o_->drvr_flow_control[port], kDriverFlow[code]); }
  bool setDefProto(U32 port, U32 v) override { return change(&o_->default_enabled_protocol[port], v); }
  bool setVfs(U32 f, U32 v) override { return change(&o_->num_vfs_per_pf[f], v); }
  U32 personality(U32 f) override { return o_->func_personality[f]; }
  void setPersonality(U32 f, U32 v) override { o_->func_personality[f] = v; }
  U32 rdma(U32 f) override { return o_->rdma_enablement[f]; }
  void setRdma(U32 f, U32 v) override { o_->rdma_enablement[f] = v; }
  U32 minBw(U32 f) override { return o_->bandwidth_weight[f]; }
  U32 maxBw(U32 f) override { return o_->max_bandwidth[f]; }
  void setBw(U32 f, U32 mn, U32 mx) override {
    if (o_->bandwidth_weight[f] != mn)
      LogMsg(ZVMAPI_LOG_INFO, "SetKitePNicPartCfg() min_bw old %d new %d\n", (int)o_->bandwidth_weight[f], (int)mn);
    if (o_->max_bandwidth[f] != mx)
      LogMsg(ZVMAPI_LOG_INFO, "SetKitePNicPartCfg() max_bw old %d new %d\n", (int)o_->max_bandwidth[f], (int)mx);
    o_->bandwidth_weight[f] = mn;
    o_->max_bandwidth[f] = mx;
  }
  bool hidden(U32 f) override { return o_->func_hide[f] != 0; }
  void setHidden(U32 f, bool h) override { o_->func_hide[f] = h ? 1 : 0; }
  U32 funcCap(U32 f) override { return o_->npar_enabled_protocol[f]; }
  U32 devCapsForCap() override { return o_->device_capabilities; }
  U32 devCapsForRdma() override { return o_->device_capabilities; }
  bool vfRefused(const ADAPTER_INFO *p, U32 b, const char **why) override {
    LogMsg(ZVMAPI_LOG_INFO, "SetKitePNicPartCfg() MFWSpeedMask 0x%X\n", o_->mfw_speed_cap_mask[b]);
    // Only a mask of exactly 1 can lead to a refusal; a port with further bits set passes. On a
    // four-port adapter ports 0 and 1 are refused while 2 and 3 may have VFs. The caller asks only
    // for nonzero counts.
    if (o_->mfw_speed_cap_mask[b] != 1) return false;
    if (p->uMaxPhyPorts < 3) {
      *why = "SetKitePNicPart()1G portPF allocation 1/2 port adapter check";
      return true;
    }
    if (p->uMaxPhyPorts == 4 && b < 2) {
      *why = "SetKitePNicPart()1G port PF allocation 4 port adapter check";
      return true;
    }
    return false;
  }
  U32 commit(ADAPTER_INFO *p) override {
    U32 n = 0;
    // Counting and filling are two passes over the same comparison, so the list gets exactly the
    // size that the second pass needs. The options must not change between them.
    CountNicPartNVMCfgValues(o_, old_, &n);
    // Nothing differs, so no request is sent and the commit counts as a success.
    if (n == 0) return 0;
    // The nothrow form turns a failed allocation into a status instead of an exception.
    std::unique_ptr<ZV_NVM_CFG_OPTION[]> list(new (std::nothrow) ZV_NVM_CFG_OPTION[n]);
    if (!list) return ZVMAPI_ST_NO_MEMORY;
    // FillNicPartNVMCfgValues sets only the first value byte of an entry, so the rest has to be
    // zero beforehand.
    memset(list.get(), 0, sizeof(ZV_NVM_CFG_OPTION) * n);
    FillNicPartNVMCfgValues(o_, old_, list.get());
    for (U32 i = 0; i < n; ++i)
      LogMsg(ZVMAPI_LOG_INFO, "SET:: OptionNumber[%d] size[%d] entity [%d] value[0x%X] \n", (int)list[i].option_id,
             (int)list[i].size, (int)list[i].entity_id, (unsigned)list[i].value[0]);
    U32 st = zv_kitep_set_nvm_cfg_list(p, n, list.get());
    if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePNicPartCfg zv_kitep_set_nvm_cfg_list() failed\r\n");
    return st;
  }

 private:
  static bool change(U32 *w, U32 v) {
    bool c = *w != v;
    *w = v;
    return c;
  }
  kitep_nvm_cfg_options *o_;
  const kitep_nvm_cfg_options *old_;
};

// Pushes the shares of the functions whose bandwidth changed to the running functions; 201
// when a request failed, else 0.
U32 applyBandwidth(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *rec, const bool *bwMark, const char *name) {
  U32 result = 0;
  for (U32 i = 0; i < 16; ++i) {
    if (!bwMark[i]) continue;
    // The sixteen functions are looked up as two devices of eight functions: index 3 is device 0
    // function 3, and index 11 is device 1 function 3, both on the domain and bus of the given
    // adapter.
    U32 d = i < 8 ? 0 : 1, g = i & 7;
    char entry[sizeof p->service_name] = "";
    U32 dom = 0, bus = 0, dev = 0, fn = 0;
    bool found = false;
    // The adapter list is walked under the lock, and name and address are copied out, so the
    // native request below neither holds the lock nor reads a list entry after its release.
    LockEnter(xmapi.global_lock);
    for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
      if (a->domain_no == p->domain_no && a->bus_no == p->bus_no && a->device_no == d && a->function_no == g) {
        memcpy(entry, a->service_name, sizeof entry);
        entry[sizeof entry - 1] = '\0';
        dom = a->domain_no, bus = a->bus_no, dev = a->device_no, fn = a->function_no;
        found = true;
        break;
      }
    LockLeave(xmapi.global_lock);
    // A function that is not in the adapter list has nothing to push to. It is skipped without
    // affecting the result, and its new shares are still stored by the caller's commit.
    if (!found) continue;
    const ZV_867XX_PART_FUNC_CFG &fc = rec->func_cfg[i];
    LogMsg(ZVMAPI_LOG_INFO, "[%s]->%x:%x:%x:%x %d  %d\n", entry, dom, bus, dev, fn, (int)fc.min_bw, (int)fc.max_bw);
    zv_native_pf_data pf;
    memset(&pf, 0, sizeof pf);
    // A minimum of 0 is sent to the running function as 1; the record and the stored configuration
    // keep the 0.
    pf.min_bw = fc.min_bw ? fc.min_bw : 1;
    pf.max_bw = fc.max_bw;
    if (zv_native_set_npar_bw(entry, &pf) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s zv_native_set_npar_bw() failed, Reboot required", name);
      // A failure does not end the loop, and a later success does not clear it, so the remaining
      // functions still get their shares and the caller still learns that a reboot is needed.
      result = ZVMAPI_REBOOT_REQUIRED;
    }
  }
  return result;
}

// The shared steps 6 to 12 of both writers. `cfg` is the NVM road's target (addresses), null
// on the KiteP road.
ZV_STATUS writePartition(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *rec, Target &t, CfgTarget *cfg,
                         const mcp_public_data &pub, const char *name) {
  // The steps check the record and edit the target's copy in turn. A refusal may leave that copy
  // half edited, but it returns before commit, so the stored configuration stays as it was. On the
  // NVM road t and cfg are the same object.
  const U32 v = rec->version;
  if (v == 0 || v > 8) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() unsupported version\r\n", name);
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  // A value wider than its field is refused before anything is written.
  if (rec->sriov > 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() sriov %u is not 0 or 1\r\n", name, rec->sriov);
    return ZVMAPI_INVALID_PARAMETER;
  }
  // Becomes true for changes that need a reboot. Mode, SR-IOV and bandwidth are left out, because
  // each is compared separately below.
  bool changed = false;
  const bool wren = p->flags & ZV_867XX_WREN, kite = p->flags & ZV_867XX_KITE;
  // A limit of 0 means that no limit per function applies here; the totals per path are checked in
  // any case.
  const U32 vfLimit = ZvSriovMfLimit867xx(wren, kite, t.kiteP());
  // Older record versions do not carry VF counts to the target, so the stored counts stay as they
  // are.
  if (v >= 5) {
    U32 pathSum[2] = {0, 0};
    for (U32 i = 0; i < 16; ++i) {
      const ZV_867XX_PART_FUNC_CFG &fc = rec->func_cfg[i];
      U32 n = fc.pf_allocation, b = basePort(p, i);
      if (vfLimit != 0 && n > vfLimit) {
        LogMsg(ZVMAPI_LOG_DEBUG, "%s() 'pf_allocation' in func(%lu) is (%lu) and > %u\r\n",
               t.kiteP() ? "SetKitePNicPartCfg" : name, (unsigned long)i, (unsigned long)n, vfLimit);
        return ZVMAPI_INVALID_PARAMETER;
      }
      if (n % 8) {
        LogMsg(ZVMAPI_LOG_DEBUG, "%s() 'pf_allocation' in func(%lu) is (%lu) and not modulo 8\r\n", name,
               (unsigned long)i, (unsigned long)n);
        return ZVMAPI_INVALID_PARAMETER;
      }
      const char *why = "";
      // A count of 0 is accepted on every port, so VFs can be switched off where they could not be
      // assigned.
      if (n != 0 && b < 4 && t.vfRefused(p, b, &why)) {
        if (t.kiteP())
          LogMsg(ZVMAPI_LOG_DEBUG, "%s", why);
        else
          LogMsg(ZVMAPI_LOG_DEBUG, "%s() 'pf_allocation' in func(%lu) is (%lu) and not 0\r\n", name,
                 (unsigned long)i, (unsigned long)n);
        return ZVMAPI_INVALID_PARAMETER;
      }
      // The decision rests on the flags of the record, not on the stored personality, so a
      // function that is being changed to storage has to give up its VFs in the same call.
      if (n != 0 && (fc.flags & (ZV_867XX_FUNC_ISCSI | ZV_867XX_FUNC_FCOE))) {
        LogMsg(ZVMAPI_LOG_DEBUG,
               "%s() 'pf_allocation' in func(%lu) (with storage) is (%lu) and not 0, pBmFunc->flags = %u\r\n", name,
               (unsigned long)i, (unsigned long)n, (unsigned)fc.flags);
        return ZVMAPI_INVALID_PARAMETER;
      }
      // The NVM image keeps a VF count in 7 bits.
      if (!t.kiteP() && n > 127) {
        LogMsg(ZVMAPI_LOG_DEBUG, "%s() 'pf_allocation' in func(%lu) is (%lu) and > 127\r\n", name,
               (unsigned long)i, (unsigned long)n);
        return ZVMAPI_INVALID_PARAMETER;
      }
      // The path is the parity of the function index, also on a four-port adapter: functions 0, 2,
      // 4 and so on add to path 0, the odd ones to path 1.
      pathSum[i & 1] += n;
      changed |= t.setVfs(SHMEM_FUNC(p, &pub, i), n);
    }
    // The totals can be checked only after all functions have been added. Four even functions with
    // 32 VFs each make 128 on path 0, which is too much for Wren but fits Kite and KiteP.
    for (U32 path = 0; path < 2; ++path) {
      U32 sum = pathSum[path];
      if (t.kiteP() && sum > 240) {
        LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXKiteONicPartCfg() 'pf_allocation' on path (%lu) > 240 for KiteP %u\r\n",
               (unsigned long)path, sum);
        return ZVMAPI_INVALID_PARAMETER;
      }
      if (!t.kiteP() && wren && sum > 120) {
        LogMsg(ZVMAPI_LOG_DEBUG, "%s() 'pf_allocation' on path (%lu) > 120 for Wren %u\r\n", name,
               (unsigned long)path, sum);
        return ZVMAPI_INVALID_PARAMETER;
      }
      if (!t.kiteP() && kite && sum > 192) {
        LogMsg(ZVMAPI_LOG_DEBUG, "%s() 'pf_allocation' on path (%lu) > 192 for Kite %u \r\n", name,
               (unsigned long)path, sum);
        return ZVMAPI_INVALID_PARAMETER;
      }
    }
  }
  // Only the NVM road stores addresses; on the KiteP road cfg is null, and the addresses in the
  // record are ignored.
  if (v >= 2 && cfg)
    for (U32 i = 0; i < 16; ++i) changed |= cfg->setAddresses(rec->func_cfg[i], SHMEM_FUNC(p, &pub, i));
  U32 roce[4] = {0}, iwarp[4] = {0};
  for (U32 port = 0; port < p->uMaxPhyPorts && port < 4; ++port) {
    const ZV_867XX_PART_PORT_CFG &pc = rec->port_cfg[port];
    // This has to come before setFlow, which uses the code as an index into a table of five
    // entries.
    if (pc.flow_control > 4) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() unknown flow control %u\r\n", name, (unsigned)pc.flow_control);
      return ZVMAPI_INVALID_PARAMETER;
    }
    changed |= t.setFlow(port, pc.flow_control);
    // The port's protocol value carries two RDMA switches above its low bits. A value of 0x19
    // splits into RoCE on, iWARP on and protocol 1; the switches are used later, and only in
    // single-function mode.
    roce[port] = (pc.default_mode_protocol >> 3) & 1;
    iwarp[port] = (pc.default_mode_protocol >> 4) & 1;
    if (roce[port]) LogMsg(ZVMAPI_LOG_INFO, "%s() Enabling RoCE on Port No = %u\r\n", name, port);
    if (iwarp[port]) LogMsg(ZVMAPI_LOG_INFO, "%s() Enabling iWARP on Port No = %u\r\n", name, port);
    U32 proto = pc.default_mode_protocol & ~0x18u;
    // The default protocol has four bits.
    if (proto > 15) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() port%u default protocol %u is not 0 to 15\r\n", name, port, proto);
      return ZVMAPI_INVALID_PARAMETER;
    }
    changed |= t.setDefProto(port, proto);
  }
  // NPAR takes precedence when both mode flags are set, and neither flag means single-function
  // mode.
  const U32 target = rec->flags & ZV_867XX_PART_NPAR ? kMfNpar : rec->flags & ZV_867XX_PART_KFP ? kMfKfp : kMfSingle;
  const bool single = !(rec->flags & (ZV_867XX_PART_NPAR | ZV_867XX_PART_KFP));
  // Indexed by the position in the record, as applyBandwidth expects, not by the shared memory
  // slot.
  bool bwMark[16] = {false};
  U32 minSum[4] = {0};
  for (U32 i = 0; i < 16; ++i) {
    const ZV_867XX_PART_FUNC_CFG &fc = rec->func_cfg[i];
    U8 f = SHMEM_FUNC(p, &pub, i);
    U32 b = basePort(p, i);
    if ((fc.flags & 0x0C) == 0x0C) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() both FCOE and iSCSI are enumerated %lu\r\n", name, (unsigned long)i);
      return ZVMAPI_INVALID_PARAMETER;
    }
    U32 devCaps = t.devCapsForCap();
    // The address passed last is not null, so the rule takes its defaults from this word and does
    // not identify the port again for each of the sixteen functions.
    U32 c = adjustedCap(p, i, t.funcCap(f), devCaps, &devCaps);
    U32 pers = 0;
    // An iSCSI request that the capability rule does not grant is not refused; the personality
    // stays 0 here, which the readers report as Ethernet.
    if ((fc.flags & ZV_867XX_FUNC_ISCSI) && c != 0) pers = (c & ZV_867XX_FUNC_ISCSI) ? 1 : 0;
    if ((fc.flags & ZV_867XX_FUNC_FCOE) && c != 0 && (c & ZV_867XX_FUNC_ETHERNET)) pers |= 2;
    if (fc.flags & ZV_867XX_FUNC_PERSONALITY0) pers |= 1;
    LogMsg(ZVMAPI_LOG_INFO, "%s() uFunc = %u, uNewVal = %u\r\n", name, i, pers);
    if (t.personality(f) != pers) {
      LogMsg(ZVMAPI_LOG_INFO, "%s() personality OriginalVal = %u, NewVal = %u\r\n", name, t.personality(f), pers);
      changed = true;
    }
    t.setPersonality(f, pers);
    // With several functions per port, each one takes RDMA from its own flags, bit 0 for RoCE and
    // bit 1 for iWARP, so both together give 3.
    if (!single) {
      U32 r = (fc.flags & ZV_867XX_FUNC_ROCE ? 1 : 0) + (fc.flags & ZV_867XX_FUNC_IWARP ? 2 : 0);
      if (t.rdma(f) != r) {
        LogMsg(ZVMAPI_LOG_INFO, "%s() NPAR RDMA OriginalVal = %u, NewVal = %u\r\n", name, t.rdma(f), r);
        changed = true;
      }
      t.setRdma(f, r);
    } else if (b < 4) {
      U32 r = roce[b] + 2 * iwarp[b];
      if (roce[b]) LogMsg(ZVMAPI_LOG_INFO, "%s() Enabling RoCE on Function No = %u, Port No = %u\r\n", name, i, b);
      if (iwarp[b]) LogMsg(ZVMAPI_LOG_INFO, "%s() Enabling iWARP on Function No = %u, Port No = %u\r\n", name, i, b);
      // In single-function mode the port's switches go only to the function whose index equals the
      // port number; the stored RDMA values of the others are left alone.
      if (i == b) {
        if (t.rdma(f) != r) {
          LogMsg(ZVMAPI_LOG_INFO, "%s() SF mode RDMA OriginalVal = %u, NewVal = %u\r\n", name, t.rdma(f), r);
          changed = true;
        }
        t.setRdma(f, r);
      }
    }
    // The share is counted even for a function that is about to be hidden, so a hidden function
    // with a nonzero minimum still takes part in the port's total.
    if (b < 4) minSum[b] += fc.min_bw;
    if (fc.min_bw > 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() min_bw exceed 100, %u\r\n", name, (unsigned)fc.min_bw);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (fc.max_bw > 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() max_bw exceed 100, %u\r\n", name, (unsigned)fc.max_bw);
      return ZVMAPI_INVALID_PARAMETER;
    }
    // A difference is marked here but does not set changed. That is what lets a bandwidth-only
    // call avoid the reboot path below.
    if (t.minBw(f) != fc.min_bw || t.maxBw(f) != fc.max_bw) {
      bwMark[i] = true;
      LogMsg(ZVMAPI_LOG_INFO, "%s() bSetBandWidth[%d] = TRUE\r\n", name, (int)i);
    }
    t.setBw(f, fc.min_bw, fc.max_bw);
    // Mirrors fillRecord: a function without flags is hidden. Changing this state counts as a
    // change that needs a reboot.
    bool hide = fc.flags == 0;
    if (t.hidden(f) != hide) changed = true;
    t.setHidden(f, hide);
  }
  // This has to follow the loop, which sets RDMA from the flags and would otherwise undo the
  // clearing. It walks the slots directly, since all sixteen get the same value and no mapping is
  // needed.
  if (target == kMfNpar && (rec->flags & ZV_867XX_PART_CLEAR_RDMA)) {
    U32 caps = t.devCapsForRdma();
    LogMsg(ZVMAPI_LOG_INFO, "roce %d iwarp %d\n", caps & kDevRoce ? 1 : 0, caps & kDevIwarp ? 1 : 0);
    LogMsg(ZVMAPI_LOG_INFO, "%s()Trying to Enable NPAR,Disable RDMA perPF\n", name);
    if (caps & (kDevRoce | kDevIwarp))
      for (U32 f = 0; f < 16; ++f) t.setRdma(f, 0);
  }
  // The minimum shares of a port are relative, so they must add up to 100, or to 0 when none is
  // given. On a two-port adapter 25 each for functions 0, 2, 4 and 6 is accepted for port 0, while
  // 25, 25 and 25 is refused.
  for (U32 port = 0; p->uMaxPhyPorts != 0 && port < p->uMaxPhyPorts && port < 4; ++port)
    if (minSum[port] != 0 && minSum[port] != 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() port%u relative bandwidth is not 100 (%lu)\r\n", name, port,
             (unsigned long)minSum[port]);
      return ZVMAPI_INVALID_PARAMETER;
    }
  U32 st;
  // A mode change makes a reboot necessary whatever else the record holds, so no shares are pushed
  // to the running functions. SR-IOV is set before the commit to go out with it, and a failed
  // commit hides the reboot status.
  if (target != t.mf()) {
    t.setMf(target);
    LogMsg(ZVMAPI_LOG_INFO, "%s turning on NVM_CFG1_GLOB_MF_MODE_MASK\r\n", name);
    t.setSriov(rec->sriov);
    st = t.commit(p);
    return st != 0 ? st : ZVMAPI_REBOOT_REQUIRED;
  }
  LogMsg(ZVMAPI_LOG_INFO, "%s NOT turning on NVM_CFG1_GLOB_MF_MODE_MASK because it is the same\r\n", name);
  // Same mode, but something that cannot be applied live has changed. New bandwidth shares are
  // stored in the same commit and are not pushed.
  if (t.sriov() != rec->sriov || changed) {
    t.setSriov(rec->sriov);
    st = t.commit(p);
    return st != 0 ? st : ZVMAPI_REBOOT_REQUIRED;
  }
  // At most the bandwidth differs here. The shares go to the running functions before they are
  // stored, so a failed commit returns its error with the new shares possibly already in effect.
  // If only the push failed, they are stored and a reboot is requested.
  U32 live = applyBandwidth(p, rec, bwMark, name);
  st = t.commit(p);
  if (st != 0) return st;
  LogMsg(ZVMAPI_LOG_INFO, "%s() return %lu\r\n", name, (unsigned long)live);
  return live;
}

const char *const kOptionNames[] = {"NVM_CFG_ID_ENABLE_SRIOV", "NVM_CFG_ID_MF_MODE", "ID_DRV_FLOW_CONTROL",
                                    "DEFAULT_ENABLED_PROTOCOLS"};

// Walks the differing values in the option order; `emit` receives each one.
template <typename Emit>
void diffValues(const kitep_nvm_cfg_options *n, const kitep_nvm_cfg_options *o, Emit emit) {
  // The two adapter-wide options go out with entity 0 and without an index; the others carry the
  // port or function number as entity. Only the fields compared here can reach the adapter, so an
  // edit to any other field of the options would be lost.
  if (n->sriov_enable != o->sriov_enable) emit(70U, 0U, n->sriov_enable, kOptionNames[0], false);
  if (n->mf_mode != o->mf_mode) emit(9U, 0U, n->mf_mode, kOptionNames[1], false);
  for (U32 port = 0; port < 4; ++port)
    if (n->drvr_flow_control[port] != o->drvr_flow_control[port])
      emit(30U, port, n->drvr_flow_control[port], kOptionNames[2], true);
  for (U32 port = 0; port < 4; ++port)
    if (n->default_enabled_protocol[port] != o->default_enabled_protocol[port])
      emit(122U, port, n->default_enabled_protocol[port], kOptionNames[3], true);
  // The order is function by function, with the six options of one function together, not option
  // by option.
  for (U32 f = 0; f < 16; ++f) {
    struct {
      U32 id;
      const U32 *nv, *ov;
      const char *name;
    } rows[] = {{74, n->num_vfs_per_pf, o->num_vfs_per_pf, "NVM_CFG_ID_NUMBER_OF_VFS_PER_PF"},
                {95, n->bandwidth_weight, o->bandwidth_weight, "NVM_CFG_ID_BANDWIDTH_WEIGHT"},
                {96, n->max_bandwidth, o->max_bandwidth, "NVM_CFG_ID_MAX_BANDWIDTH"},
                {92, n->func_personality, o->func_personality, "NVM_CFG_ID_PERSONALITY"},
                {187, n->func_hide, o->func_hide, "NVM_CFG_ID_FUNCTION_HIDE"},
                {202, n->rdma_enablement, o->rdma_enablement, "NVM_CFG_ID_RDMA_ENABLEMENT"}};
    for (const auto &r : rows)
      if (r.nv[f] != r.ov[f]) emit(r.id, f, r.nv[f], r.name, true);
  }
}

}  // namespace

extern "C" {

void GetMACAddress_Internal(U64 *pMac, U32 hi, U32 lo) {
  // Only the low half of hi belongs to the address. With hi 0x6655 and lo 0x44332211 the result is
  // 0x112233445566. A null pMac is ignored.
  if (pMac) *pMac = (U64)(bswap32(hi & 0xFFFF) >> 16) + ((U64)bswap32(lo) << 16);
}

U32 GetAdjustedFuncCap(ADAPTER_INFO *p, U32 index, U32 funcCap, U32 devCaps) {
  // Passing null lets the rule identify the port itself, which it does only when funcCap is 0 and
  // the device exception does not already settle the answer.
  return adjustedCap(p, index, funcCap, devCaps, nullptr);
}

ZV_STATUS Get867XXNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *rec) {
  std::unique_ptr<nvm_cfg1> run(new nvm_cfg1), stored(new nvm_cfg1);
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  // The running image supplies the device capabilities and the function map, while the settings
  // below come from the stored image. The result therefore shows what has been written, even if a
  // reboot is still due.
  ZV_STATUS st = Identify867XXPort(p, run.get(), pub.get());
  if (st != 0) return st;
  const U32 devCaps = run->glob.device_capabilities;
  if ((st = read_stored_nvm_cfg1(p, NVM_TYPE_NVM_CFG1, stored.get(), nullptr)) != 0) return st;
  std::unique_ptr<Source> s(new Source);
  memset(s.get(), 0, sizeof *s);
  s->devCaps = devCaps;
  s->sriov = bits(stored->glob.generic_cont0, 29, 1);
  s->mf = bits(stored->glob.generic_cont0, 4, 8);
  // All four port slots are read whatever the adapter has; fillRecord copies only the ports that
  // exist.
  for (U32 port = 0; port < 4; ++port) {
    const nvm_cfg1_port &pc = stored->port[port];
    s->flow[port] = flowFromLinkSettings(pc.link_settings);
    s->defProto[port] = bits(pc.generic_cont0, 20, 4);
    GetMACAddress_Internal(&s->lldp[port], pc.lldp_mac_address.mac_addr_hi, pc.lldp_mac_address.mac_addr_lo);
  }
  for (U32 f = 0; f < 16; ++f) {
    const nvm_cfg1_func &fc = stored->func[f];
    s->vfs[f] = bits(fc.pci_cfg, 0, 7);
    s->minBw[f] = bits(fc.cmn_cfg, 23, 8);
    s->maxBw[f] = bits(fc.pci_cfg, 18, 8);
    s->personality[f] = bits(fc.cmn_cfg, 19, 4);
    s->hidden[f] = bits(fc.pci_cfg, 26, 1);
    s->rdma[f] = bits(fc.features, 0, 2);
    s->funcCap[f] = bits(fc.preboot_generic_cfg, 17, 8);
    GetMACAddress_Internal(&s->mac[f], fc.mac_address.mac_addr_hi, fc.mac_address.mac_addr_lo);
    s->nodeWwn[f] = joinWwn(fc.fcoe_node_wwn_mac_addr.mac_addr_hi, fc.fcoe_node_wwn_mac_addr.mac_addr_lo);
    s->portWwn[f] = joinWwn(fc.fcoe_port_wwn_mac_addr.mac_addr_hi, fc.fcoe_port_wwn_mac_addr.mac_addr_lo);
  }
  return fillRecord(p, "Get867XXNicPartCfg", false, *s, *pub, &devCaps, rec);
}

ZV_STATUS GetKitePNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *rec) {
  std::unique_ptr<nvm_cfg1> run(new nvm_cfg1);
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  ZV_STATUS st = Identify867XXPort(p, run.get(), pub.get());
  if (st != 0) return st;
  // Used only for default function capabilities; the device capabilities reported to the caller
  // come from the options read next.
  const U32 runtimeCaps = run->glob.device_capabilities;
  std::unique_ptr<kitep_nvm_cfg_options> o(new kitep_nvm_cfg_options);
  if ((st = GetKitePNvmCfgConfig(p, o.get())) != 0) return st;
  std::unique_ptr<Source> s(new Source);
  memset(s.get(), 0, sizeof *s);
  s->devCaps = o->device_capabilities;
  s->sriov = o->sriov_enable;
  s->mf = o->mf_mode;
  for (U32 port = 0; port < 4; ++port) {
    s->flow[port] = flowFromDriverValue(o->drvr_flow_control[port]);
    s->defProto[port] = o->default_enabled_protocol[port];
    GetMACAddress_Internal(&s->lldp[port], o->lldp_mac[port].mac_addr_hi, o->lldp_mac[port].mac_addr_lo);
  }
  // The options already hold one value per field, so they are copied without bit extraction into
  // the shape that Get867XXNicPartCfg also fills. From there on both readers behave alike.
  for (U32 f = 0; f < 16; ++f) {
    s->vfs[f] = o->num_vfs_per_pf[f];
    s->minBw[f] = o->bandwidth_weight[f];
    s->maxBw[f] = o->max_bandwidth[f];
    s->personality[f] = o->func_personality[f];
    s->hidden[f] = o->func_hide[f] != 0;
    s->rdma[f] = o->rdma_enablement[f];
    s->funcCap[f] = o->npar_enabled_protocol[f];
    GetMACAddress_Internal(&s->mac[f], o->mac[f].mac_addr_hi, o->mac[f].mac_addr_lo);
    s->nodeWwn[f] = joinWwn(o->node_wwn[f].mac_addr_hi, o->node_wwn[f].mac_addr_lo);
    s->portWwn[f] = joinWwn(o->port_wwn[f].mac_addr_hi, o->port_wwn[f].mac_addr_lo);
  }
  return fillRecord(p, "GetKitePNicPartCfg", true, *s, *pub, &runtimeCaps, rec);
}

ZV_STATUS Set867XXNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *rec) {
  const char *name = "Set867XXNicPartCfg";
  std::unique_ptr<nvm_cfg1> run(new nvm_cfg1), stored(new nvm_cfg1);
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  ZV_STATUS st = Identify867XXPort(p, run.get(), pub.get());
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg() Identify867XXPort() failed(%lu)\r\n", (unsigned long)st);
    return st;
  }
  if (p->IsIncompatible) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg() NVM_CFG1 is IsIncompatible");
    return 8;
  }
  // The mode request is checked before the stored image is read, so an unsupported adapter costs
  // no NVM access.
  if ((rec->flags & ZV_867XX_PART_KFP) && !IsB4TelvioAdapter(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg()KFP mode is not supported");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  U32 start = 0, len = 0;
  if ((st = nvm_find_image(svc(p), NVM_TYPE_NVM_CFG1, &start, &len, nullptr)) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg() nvm_find_image() failed\r\n");
    return st;
  }
  // The edits are made on the stored image and not on the running one. Otherwise the commit, which
  // writes the whole image, would undo earlier changes that still wait for a reboot.
  if ((st = secure_nvm_read(svc(p), start, sizeof *stored, stored.get(), 1)) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Set867XXNicPartCfg secure_nvm_read() failed ret %d\r\n", (int)st);
    return st;
  }
  // The image comes from NVM but the capabilities from the running adapter. The target is passed
  // twice below, once through the common interface and once as itself for the addresses.
  CfgTarget t(stored.get(), run->glob.device_capabilities);
  return writePartition(p, rec, t, &t, *pub, name);
}

ZV_STATUS SetKitePNicPartCfg(ADAPTER_INFO *p, ZV_867XX_NIC_PART_CFG *rec) {
  const char *name = "SetKitePNicPartCfg";
  LogMsg(ZVMAPI_LOG_INFO, "Entering SetKitePNicPartCfg()\n");
  std::unique_ptr<mcp_public_data> pub(new mcp_public_data);
  // No runtime image is requested, because on this road the capability rule takes its device word
  // from the options.
  ZV_STATUS st = Identify867XXPort(p, nullptr, pub.get());
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePNicPartCfg() Identify867XXPort() failed(%lu)\r\n", (unsigned long)st);
    return st;
  }
  if ((rec->flags & ZV_867XX_PART_KFP) && !IsB4TelvioAdapter(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePNicPartCfg()KFP mode is not supported");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  std::unique_ptr<kitep_nvm_cfg_options> work(new kitep_nvm_cfg_options), old(new kitep_nvm_cfg_options);
  if ((st = GetKitePNvmCfgConfig(p, work.get())) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SetKitePNicPartCfg() GetKitePNvmCfgConfig() Failed\n");
    return st;
  }
  *old = *work;
  // The old options were copied before this point, while both records were still equal. Copied
  // after the edits, they would show no difference, and commit would send nothing.
  KitePTarget t(work.get(), old.get());
  st = writePartition(p, rec, t, nullptr, *pub, name);
  if (st == 0 || st == ZVMAPI_REBOOT_REQUIRED) LogMsg(ZVMAPI_LOG_INFO, "SetKitePNicPartCfg() returns %lu\r\n", (unsigned long)st);
  return st;
}

// The count is delivered through pCount, which may be null; the return value is 0 in any case and
// is not the count.
U32 CountNicPartNVMCfgValues(const kitep_nvm_cfg_options *n, const kitep_nvm_cfg_options *o, U32 *pCount) {
  U32 count = 0;
  diffValues(n, o, [&](U32, U32, U32, const char *, bool) { ++count; });
  LogMsg(ZVMAPI_LOG_INFO, "Number of NVM CFG options to be saved [%d]\n", (int)count);
  if (pCount) *pCount = count;
  return 0;
}

// The list must have room for as many entries as CountNicPartNVMCfgValues reports for the same two
// records, as no bound is checked here. Returns the number of entries written.
U32 FillNicPartNVMCfgValues(const kitep_nvm_cfg_options *n, const kitep_nvm_cfg_options *o, ZV_NVM_CFG_OPTION *list) {
  U32 k = 0;
  diffValues(n, o, [&](U32 id, U32 entity, U32 value, const char *optName, bool indexed) {
    if (indexed)
      LogMsg(ZVMAPI_LOG_INFO, "%s index %d value 0x%X\n", optName, (int)entity, value);
    else
      LogMsg(ZVMAPI_LOG_INFO, "%s Needs to be saved value %d\n", optName, (int)value);
    ZV_NVM_CFG_OPTION &e = list[k++];
    e.option_id = id;
    // Each value travels as a single byte. Bandwidth shares up to 100 and the KiteP limit of 240
    // VFs per path fit into it.
    e.size = 1;
    e.entity_id = entity;
    e.value[0] = (U8)value;
  });
  LogMsg(ZVMAPI_LOG_INFO, "FillNicPartNVMCfgValues NVM CFG Option count %d\n", (int)k);
  return k;
}

// Prints to standard output, not to the log, the same fields that diffValues compares, so a dump
// shows everything a commit could send.
U32 PrintNicPartNVMCfgValues(const kitep_nvm_cfg_options *o) {
  printf("set->sriov_enable 0x%X\n", o->sriov_enable);
  printf("set->mf_mode 0x%X\n", o->mf_mode);
  for (U32 port = 0; port < 4; ++port) {
    printf("set->drvr_flow_control[%u] 0x%X\n", port, o->drvr_flow_control[port]);
    printf("set->default_enabled_protocol[%u] 0x%X\n", port, o->default_enabled_protocol[port]);
  }
  for (U32 f = 0; f < 16; ++f) {
    printf("set->num_vfs_per_pf[%u] 0x%X\n", f, o->num_vfs_per_pf[f]);
    printf("set->bandwidth_weight[%u] 0x%X\n", f, o->bandwidth_weight[f]);
    printf("set->max_bandwidth[%u] 0x%X\n", f, o->max_bandwidth[f]);
    printf("set->func_personality[%u] 0x%X\n", f, o->func_personality[f]);
    printf("set->func_hide[%u] 0x%X\n", f, o->func_hide[f]);
    printf("set->rdma_enablement[%u] 0x%X\n", f, o->rdma_enablement[f]);
  }
  printf("****************************************************\n");
  return 0;
}

}  // extern "C"
