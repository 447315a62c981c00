// The partition validation rules of both families, in check and in correct mode.
#include "AdapterCmdsProcessor.h"
#include "AdapterModeCmdsProcessor.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"

namespace {

const U8 kEnabled = 0x01, kEthernet = 0x02, kIscsi = 0x04, kFcoe = 0x08;

// A protocol counts only together with the enabled bit.
bool On(U8 flags, U8 bit) { return (flags & (bit | kEnabled)) == (bit | kEnabled); }

// Sums for each port, filled while the functions are walked and judged afterwards in the loop over
// ports. Four entries are enough because Slots does not exceed four.
struct Totals {
  U32 iscsi[4] = {0, 0, 0, 0};
  U32 fcoe[4] = {0, 0, 0, 0};
  U32 bw[4] = {0, 0, 0, 0};
  U32 alloc[4] = {0, 0, 0, 0};
  U32 funcs[4] = {0, 0, 0, 0};  // the functions counted on each port, bit f for function f
};

// Shared by both validators and overwritten by each refused total. It is not cleared on success,
// so it describes a validation only right after that one returned CMD_BANDWIDTH_ERROR.
AdapterModeCmdsProcessor::BandwidthRefusal g_bandwidthRefusal;

// Records hold four ports; a larger count only indexes them as four.
U32 Ports(const PHYSICAL_ADAPTER_R_INFO& adapter) { return adapter.max_phy_ports > 4 ? 4 : adapter.max_phy_ports; }

// Functions are dealt out to ports by f % Slots. The minimum of two puts the odd functions of a
// single-port adapter in slot 1, which the loops over ports do not reach, and avoids a modulo by
// zero when there are no ports.
U32 Slots(const PHYSICAL_ADAPTER_R_INFO& adapter) { return Ports(adapter) < 2 ? 2 : Ports(adapter); }

// Absent functions of a 1G-only quad-port board: above the ports, on ports 2 and 3.
bool IsAbsentFunction(const PHYSICAL_ADAPTER_R_INFO& adapter, U32 f) {
  // With four slots this leaves out functions 6, 7, 10, 11, 14 and 15, while 2 and 3 themselves
  // stay. With two slots p is 0 or 1, so nothing is absent.
  const U32 p = f % Slots(adapter);
  return AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter) && f > Slots(adapter) && (p == 2 || p == 3);
}

// One storage personality per function: check mode refuses, correct mode keeps FCoE on
// even functions and iSCSI on odd ones.
template <typename Func>
bool OneStoragePersonality(Func& fc, U32 f, bool correct, const char* op) {
  if (!(On(fc.flags, kIscsi) && On(fc.flags, kFcoe))) return true;
  if (!correct) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Too many storage functions on a function", op);
    return false;
  }
  // For function 2, flags 0x0D become 0x09: iSCSI is cleared, FCoE and the enabled bit stay.
  // Function 3 would end up with 0x05.
  fc.flags = static_cast<U8>((fc.flags & ~((f % 2 == 0) ? kIscsi : kFcoe)) | kEnabled);
  return true;
}

// Correct mode drops the minimum to 0 rather than down to the maximum: 60 with a maximum of 50
// becomes 0. It has to run before Count, so that the port's sum uses the corrected weight.
template <typename Func>
bool BandwidthWithinMax(Func& fc, U32 f, bool correct, const char* op) {
  if (fc.min_bw <= fc.max_bw) return true;
  if (!correct) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: BW(%d) for function(%d) greater than max(%d) allowed", op,
                     fc.min_bw, static_cast<int>(f), fc.max_bw);
    return false;
  }
  fc.min_bw = 0;
  return true;
}

// Called last for each function, because it adds up the weight and allocation as the earlier steps
// left them.
template <typename Func>
void Count(Totals& t, U32 p, Func& fc, U32 f, const char* op) {
  t.bw[p] += fc.min_bw;
  t.funcs[p] |= 1u << f;
  t.alloc[p] += fc.pf_allocation;
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: after NicPart.func_cfg[%d].pf_allocation=%d", op,
                   static_cast<int>(f), static_cast<int>(fc.pf_allocation));
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: uIscsi[%d]=%d", op, static_cast<int>(p),
                   static_cast<int>(t.iscsi[p]));
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: uFcoe[%d]=%d", op, static_cast<int>(p),
                   static_cast<int>(t.fcoe[p]));
}

// The weights of a port must all be zero or add up to exactly 100: 50 and 50 pass, 50 and 25 are
// refused with a total of 75. A refusal also saves the port, total and functions for
// ReportBandwidthRefusal.
bool BandwidthTotal(const Totals& t, U32 p, const char* op) {
  const U32 total = t.bw[p];
  if (total == 0 || total == 100) return true;
  OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Invalid BW(%d) for Port(%d)", op, static_cast<int>(total),
                   static_cast<int>(p));
  g_bandwidthRefusal.port = p;
  g_bandwidthRefusal.total = total;
  g_bandwidthRefusal.functions = t.funcs[p];
  return false;
}

// Functions 0 to 7 get 16 and the rest 8. Over 16 functions that is 128 + 64 = 192, which is still
// within the board limit of 192 tested in ValidateNPar867xx.
U8 EthernetAllocation(U32 f) { return f <= 7 ? 16 : 8; }

}  // namespace

// Returns a reference to the shared record, so the next refused total changes what the caller
// sees.
const AdapterModeCmdsProcessor::BandwidthRefusal& AdapterModeCmdsProcessor::LastBandwidthRefusal() {
  return g_bandwidthRefusal;
}

// The message names no port: standard error says which, and what its functions add up to.
void AdapterModeCmdsProcessor::ReportBandwidthRefusal(const char* subject) {
  const BandwidthRefusal& r = g_bandwidthRefusal;
  std::string functions;
  // Turns the bit set into a list: bits 0, 4 and 8 give "0, 4, 8".
  for (U32 f = 0; f < 16; ++f)
    if (r.functions & (1u << f)) functions += (functions.empty() ? "" : ", ") + std::to_string(f);
  ReportRefusal(subject, "port %u: the relative bandwidth weights of functions %s add up to %u, not 100 (or 0)", r.port,
                functions.c_str(), r.total);
}

// Walks the functions first to adjust them and gather the totals, then judges each port. Check
// mode also writes to cfg: it clears storage bits a function cannot support and zeroes the
// allocation of storage functions, so the caller's record can change even when a refusal is
// returned.
U32 AdapterModeCmdsProcessor::ValidateNPar867xx(PHYSICAL_ADAPTER_R_INFO adapter, XmFunction*,
                                                ZV_867XX_NIC_PART_CFG& cfg, bool bEPMode, bool bModeChange,
                                                bool bAutoCorrect) {
  const char* op = "ValidateNPar867xx";
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Entered", op);
  Totals t;
  const U32 P = Ports(adapter), slots = Slots(adapter);
  const bool morrin = AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter);
  const bool telvio = AdapterCmdsProcessor::Is867xxTelvioAdapter(adapter);

  // The default protocols are adjusted only when no mode flag is set. The Morrin case applies in
  // check mode too, while the Kessa case needs correct mode.
  if (cfg.flags == 0) {
    for (U32 p = 0; p < P; ++p) {
      U32& dmp = cfg.port_cfg[p].default_mode_protocol;
      if (morrin) {
        dmp &= ~0x06u;
      } else if (bAutoCorrect && AdapterCmdsProcessor::Is867xxKessaAdapter(adapter)) {
        // With both bits set and both supported, port 0 goes from 0x06 to 0x02 and port 1 to 0x04.
        // A bit is dropped only if the one being kept is supported.
        if (p % 2 == 0 && (dmp & 0x02) && (cfg.default_mode_dev_caps & 0x02)) dmp &= ~0x04u;
        if (p % 2 == 1 && (dmp & 0x04) && (cfg.default_mode_dev_caps & 0x04)) dmp &= ~0x02u;
      }
    }
  }

  for (U32 f = 0; f < 16; ++f) {
    const U32 p = f % slots;
    ZV_867XX_PART_FUNC_CFG& fc = cfg.func_cfg[f];
    // A skipped function is left as it is and adds nothing to the totals.
    if (IsAbsentFunction(adapter, f)) {
      OrbnDebug::Print(4, "AdapterModeCfgCmdsProcessor::%s: Skipping Function Number %d for quad-port 867xx adapter",
                       op, static_cast<int>(f));
      continue;
    }
    OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: before NicPart.func_cfg[%d].pf_allocation=%d", op,
                     static_cast<int>(f), static_cast<int>(fc.pf_allocation));
    // Must come before the storage loop, so that a function moved from iSCSI to Ethernet is not
    // counted as storage: flags 0x05 become 0x03. Functions with no active protocol also get the
    // Ethernet bit, but their enabled bit is left alone.
    if (bAutoCorrect && telvio && (cfg.flags & 0x4) != 0) {
      if ((On(fc.flags, kIscsi) && (fc.func_cap & kIscsi)) ||
          !(On(fc.flags, kEthernet) || On(fc.flags, kIscsi) || On(fc.flags, kFcoe))) {
        fc.flags = static_cast<U8>((fc.flags & ~kIscsi) | kEthernet);
        fc.pf_allocation = EthernetAllocation(f);
      }
    }
    // A storage bit without the matching capability is removed. An active one that is supported
    // takes no allocation and is counted on its port.
    for (U8 bit : {kIscsi, kFcoe}) {
      if ((fc.func_cap & bit) == 0) {
        fc.flags = static_cast<U8>(fc.flags & ~bit);
      } else if (On(fc.flags, bit)) {
        fc.pf_allocation = 0;
        ++(bit == kIscsi ? t.iscsi : t.fcoe)[p];
      }
    }
    if (!OneStoragePersonality(fc, f, bAutoCorrect, op)) return CMD_TOO_MANY_STORAGE_FUNCS;
    if (bModeChange) {
      // Gives an allocation to a function that could be storage but is not, and still has the 0 a
      // storage function carries. Without it the function would be left with none after the change
      // of mode.
      if (!On(fc.flags, kIscsi) && !On(fc.flags, kFcoe) && (fc.func_cap & kEthernet) &&
          (fc.func_cap & (kIscsi | kFcoe)) && fc.pf_allocation == 0)
        fc.pf_allocation = 16;
      // On this board functions 0 to 7 are forced on as Ethernet, and 8 to 15 as well when bEPMode
      // is set; otherwise those upper flags are cleared completely.
      if (morrin) fc.flags = (f <= 7 || bEPMode) ? static_cast<U8>(fc.flags | kEnabled | kEthernet) : 0;
    }
    if (!BandwidthWithinMax(fc, f, bAutoCorrect, op)) return CMD_ABOVE_MAXIMUM;
    Count(t, p, fc, f, op);
  }

  // Without ports there is nothing to judge, and leaving here keeps the g % P below from dividing
  // by zero.
  if (P == 0) return 0;
  // Summed over all ports because the Kite and KiteP limits cover the whole board, while the Wren
  // limit is tested port by port.
  U32 total = 0;
  for (U32 p = 0; p < P; ++p) total += t.alloc[p];
  const bool wren = AdapterCmdsProcessor::IsWrenAdapter(adapter);
  const bool kite = AdapterCmdsProcessor::IsKiteAdapter(adapter);
  const bool kiteP = AdapterCmdsProcessor::IsKitePAdapter(adapter);
  for (U32 p = 0; p < P; ++p) {
    if ((wren || kite || kiteP) && !telvio && cfg.flags != 0 && t.iscsi[p] != 0 && t.fcoe[p] != 0) {
      if (!bAutoCorrect) {
        OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: more than 1 storage function on a port", op);
        return CMD_TOO_MANY_STORAGE_FUNCS;
      }
      // s and i become the lowest functions on this port capable of FCoE and iSCSI; -1 means there
      // is none, which turns into a null pointer below.
      int s = -1, i = -1;
      for (U32 g = 0; g < 16; ++g) {
        if (g % P != p) continue;
        if (s < 0 && (cfg.func_cfg[g].func_cap & kFcoe)) s = static_cast<int>(g);
        if (i < 0 && (cfg.func_cfg[g].func_cap & kIscsi)) i = static_cast<int>(g);
      }
      const bool even = p % 2 == 0;
      // Even ports keep FCoE and odd ports iSCSI. If one function is both keep and drop, the order
      // of the two steps leaves it with the kept protocol on and the other off.
      ZV_867XX_PART_FUNC_CFG* keep = even ? (s >= 0 ? &cfg.func_cfg[s] : nullptr) : (i >= 0 ? &cfg.func_cfg[i] : nullptr);
      ZV_867XX_PART_FUNC_CFG* drop = even ? (i >= 0 ? &cfg.func_cfg[i] : nullptr) : (s >= 0 ? &cfg.func_cfg[s] : nullptr);
      if (keep) keep->flags = static_cast<U8>(keep->flags | kEnabled | (even ? kFcoe : kIscsi));
      if (drop) {
        drop->flags = static_cast<U8>(drop->flags & ~(even ? kIscsi : kFcoe));
        drop->pf_allocation = 0;
      }
    } else if (!bAutoCorrect && t.iscsi[p] + t.fcoe[p] > 2) {
      OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Too many storage functions on a port", op);
      return CMD_TOO_MANY_STORAGE_FUNCS;
    }
    if ((wren && t.alloc[p] > 128) || (kite && total > 192) || (kiteP && total > 240)) {
      if (!bAutoCorrect) {
        OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Too many PFs on a port", op);
        return CMD_TOO_MANY_PF;
      }
      // Resets the non-storage functions of the whole board and not just this port. The totals are
      // not recomputed, so a later port may do it again with the same result.
      for (U32 g = 0; g < 16; ++g)
        if (!On(cfg.func_cfg[g].flags, kIscsi) && !On(cfg.func_cfg[g].flags, kFcoe))
          cfg.func_cfg[g].pf_allocation = EthernetAllocation(g);
    }
    if (!BandwidthTotal(t, p, op)) {
      if (!bAutoCorrect) return CMD_BANDWIDTH_ERROR;
      // Clears the weights on every port, since a total of 0 is accepted. Clearing only this
      // port's functions would be a change in behaviour for the others.
      for (U32 g = 0; g < 16; ++g) cfg.func_cfg[g].min_bw = 0;
    }
  }
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Exiting", op);
  return 0;
}

// The counterpart for the other record type, with eight functions and fixed limits per port. It
// decides by the flags alone, without the capability test of ValidateNPar867xx, and it too can
// change cfg in check mode.
U32 AdapterModeCmdsProcessor::ValidateNPar(PHYSICAL_ADAPTER_R_INFO adapter, XmFunction*, ZV_NIC_PART_CFG& cfg,
                                           bool bAutoCorrect) {
  const char* op = "ValidateNPar";
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Entered", op);
  Totals t;
  const U32 P = Ports(adapter), slots = Slots(adapter);
  const bool kfp = bAutoCorrect && AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(adapter) && (cfg.flags & 0x4) != 0;

  if (cfg.sriov_supported == 0) {
    OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: before NicPart.sriov_supported=%d", op,
                     static_cast<int>(cfg.sriov_supported));
    // Runs before the functions are counted, so every allocation adds 0 and the limit of 64 cannot
    // be exceeded.
    cfg.sriov = 0;
    cfg.sriov_supported = 0;
    for (ZV_PART_FUNC_CFG& fc : cfg.func_cfg) fc.pf_allocation = 0;
    OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: after NicPart.sriov_supported=%d", op,
                     static_cast<int>(cfg.sriov_supported));
  }

  for (U32 f = 0; f < 8; ++f) {
    const U32 p = f % slots;
    ZV_PART_FUNC_CFG& fc = cfg.func_cfg[f];
    if (adapter.nic_type == 5 && IsAbsentFunction(adapter, f)) {
      OrbnDebug::Print(4, "AdapterModeCfgCmdsProcessor::%s: Skipping Function Number %d for quad-port 864xx adapter",
                       op, static_cast<int>(f));
      continue;
    }
    OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: before NicPart.func_cfg[%d].pf_allocation=%d", op,
                     static_cast<int>(f), static_cast<int>(fc.pf_allocation));
    OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: NicPart.prevent_fcoe=%d", op,
                     static_cast<int>(cfg.prevent_fcoe));
    if (cfg.prevent_fcoe != 0) fc.flags = static_cast<U8>(fc.flags & ~kFcoe);
    // Comes after the prevent_fcoe step, so in this mode the first function of each port has FCoE
    // on regardless. With two ports functions 0 and 1 get it and 2 to 7 lose it.
    if (kfp) fc.flags = f < P ? static_cast<U8>(fc.flags | kEnabled | kFcoe) : static_cast<U8>(fc.flags & ~kFcoe);
    if (On(fc.flags, kIscsi)) {
      fc.pf_allocation = 0;
      ++t.iscsi[p];
    }
    if (On(fc.flags, kFcoe)) {
      fc.pf_allocation = 0;
      ++t.fcoe[p];
    }
    if (!OneStoragePersonality(fc, f, bAutoCorrect, op)) return CMD_TOO_MANY_STORAGE_FUNCS;
    if (!BandwidthWithinMax(fc, f, bAutoCorrect, op)) return CMD_ABOVE_MAXIMUM;
    Count(t, p, fc, f, op);
  }

  if (P == 0) return 0;
  for (U32 p = 0; p < P; ++p) {
    if (!bAutoCorrect) {
      // Two iSCSI functions on a port pass, as does one of each kind, but a second FCoE function
      // is refused.
      if (t.iscsi[p] + t.fcoe[p] > 2 || t.fcoe[p] > 1) {
        OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Too many storage functions", op);
        return CMD_TOO_MANY_STORAGE_FUNCS;
      }
      if (t.alloc[p] > 64) {
        OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Too many PFs on a port", op);
        return CMD_TOO_MANY_PF;
      }
      if (!BandwidthTotal(t, p, op)) return CMD_BANDWIDTH_ERROR;
      continue;
    }
    // Eight functions at 8 each come to 64 for the whole board, so after this reset the
    // non-storage functions cannot take any port over the limit.
    if (t.alloc[p] > 64)
      for (ZV_PART_FUNC_CFG& fc : cfg.func_cfg)
        if (!On(fc.flags, kIscsi) && !On(fc.flags, kFcoe)) fc.pf_allocation = 8;
    // Tests the sum directly instead of calling BandwidthTotal, so a corrected total does not
    // overwrite the saved refusal.
    if (t.bw[p] != 0 && t.bw[p] != 100)
      for (ZV_PART_FUNC_CFG& fc : cfg.func_cfg) fc.min_bw = 0;
  }
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Exiting", op);
  return 0;
}
