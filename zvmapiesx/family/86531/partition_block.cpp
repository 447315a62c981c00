// 86531/864xx partition block: whether a block read from NVRAM is usable, its working form,
// and the default block built when the stored one is blank or inconsistent.
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

using namespace zv86531;

namespace zv86531 {

// Only a B3 board with four physical ports is examined; on others the array is left as it came, so
// callers pass it zeroed. Function k of the same bus and device, at a line_speed of 3 or less,
// marks entry 4 + k: function 1 marks entry 5. Entries 0 to 3 are never marked here.
void MarkSlowPorts(ADAPTER_INFO *p, bool marked[8]) {
  if (!IsB3(p) || p->uMaxPhyPorts != 4) return;
  for (U32 k = 0; k < 4; ++k)
    ForEachPhy([&](ADAPTER_INFO *a) {
      if (a->bus_no == p->bus_no && a->device_no == p->device_no && a->function_id == k && a->line_speed <= 3)
        marked[4 + k] = true;
      return false;
    });
}

// Swaps in place only the words the code does arithmetic on. MAC addresses and world wide names
// stay in stored order in both forms, so code that fills them must store them big-endian itself.
static void Convert(nvm_nic_part_cfg_t *b) {
  b->gbl_cfg = be(b->gbl_cfg);
  for (auto &path : b->port_cfg)
    for (auto &port : path) port.port_cfg = be(port.port_cfg);
  for (auto &f : b->func_cfg) {
    f.func_cfg = be(f.func_cfg);
    f.pf_allocation = be(f.pf_allocation);
  }
}

ZV_STATUS CheckPortTotals(const char *who, const char *weightText, const U32 storage[4], const U32 fcoe[4],
                          const U32 weight[4]) {
  // Stops at the first port that breaks a rule, testing storage, then FCoE, then weight. A weight
  // sum of 0 passes as well as 100, so a port with no weights is accepted, while 50 + 25 = 75 is
  // refused.
  for (U32 port = 0; port < 4; ++port) {
    if (storage[port] > 2) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() port%u hasmore than 2 iSCSI+FCoE configured (%lu)\r\n", who, (unsigned)port,
             (unsigned long)storage[port]);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (fcoe[port] > 1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() port%u hasmore than 1 FCoE configured (%lu)\r\n", who, (unsigned)port,
             (unsigned long)fcoe[port]);
      return ZVMAPI_INVALID_PARAMETER;
    }
    if (weight[port] != 0 && weight[port] != 100) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() port%u %s is not 100 (%lu)\r\n", who, (unsigned)port, weightText,
             (unsigned long)weight[port]);
      return ZVMAPI_INVALID_PARAMETER;
    }
  }
  return ZVMAPI_OK;
}

// A byte swap undoes itself, so one conversion serves both directions. Calling the same direction
// twice therefore returns the block to its former order; each caller must know which form it
// holds.
void PartToWorking(nvm_nic_part_cfg_t *b) { Convert(b); }
void PartToStored(nvm_nic_part_cfg_t *b) { Convert(b); }

}  // namespace zv86531

namespace {

// The adapter's port-0 MAC for the partitions a serving function's path holds.
ZV_STATUS PathBaseMac(ADAPTER_INFO *p, ADAPTER_INFO *e, U64 *base) {
  U32 w[2];
  ZV_STATUS st;
  // A path 1 function's MAC is read through p at path 1's offset, whereas path 0's is read through
  // the function e itself.
  if (e->path_id) {
    if ((st = ReadNvram(p, kPath1ManufOffset + 60, w, 8, "InitializeNicPartCfg")) != ZVMAPI_OK) return st;
  } else {
    if ((st = ReadNvram(e, kManufOffset + 60, w, 8, "InitializeNicPartCfg")) != ZVMAPI_OK) return st;
    // A lower word of all zeros or all ones counts as blank, and the pair at offset 692 is taken
    // instead. The upper word is not tested.
    if (be(w[1]) == 0 || be(w[1]) == 0xFFFFFFFF) {
      if ((st = ReadNvram(e, 692, w, 8, "InitializeNicPartCfg")) != ZVMAPI_OK) return st;
    }
  }
  *base = MacOf(be(w[0]), be(w[1]));
  return ZVMAPI_OK;
}

void PutMac(U64 v, U32 *upperStored, U32 *lowerStored) {
  U32 up, lo;
  // Split first and swap each half afterwards; the fields then hold the order that Convert leaves
  // alone.
  MacSplit(v, &up, &lo);
  *upperStored = to_be(up), *lowerStored = to_be(lo);
}

}  // namespace

extern "C" {

// Expects a zeroed block, because most words are ORed in and old bits would survive. The result is
// in working form: configuration words in host order, addresses in stored order.
ZV_STATUS InitializeNicPartCfg(ADAPTER_INFO *p, nvm_nic_part_cfg_t *b) {
  b->gbl_cfg |= 0x101;
  bool marked[8] = {};
  MarkSlowPorts(p, marked);
  static const U32 kLinkConfig[2][2] = {{1140, 1256}, {2908, 3024}};
  for (U32 path = 0; path < 2; ++path)
    for (U32 port = 0; port < 2; ++port) {
      U32 w = 0;
      ZV_STATUS st = Obc86531ReadEeprom(p, kLinkConfig[path][port], &w, 4);
      if (st != ZVMAPI_OK) {
        LogMsg(ZVMAPI_LOG_DEBUG, "InitializeNicPartCfg() Obc86531ReadEeprom() return %lu, offset 0x%lx\r\n",
               (unsigned long)st, (unsigned long)kLinkConfig[path][port]);
        return st;
      }
      b->port_cfg[path][port].port_cfg |= (be(w) >> kLinkConfigFlowShift) & kLinkConfigFlowMask;
    }
  // The count is the step of the entry loop below, so a zero must become 2 or the loop would never
  // advance.
  const U32 ports = p->uMaxPhyPorts ? p->uMaxPhyPorts : 2;
  const bool kessa = IsKessa_NPAR15(p) != 0;
  bool served[2] = {false, false};
  ZV_STATUS st = ZVMAPI_OK;
  ForEachPhy([&](ADAPTER_INFO *e) {
    if (e->domain_no != p->domain_no || e->bus_no != p->bus_no || e->device_no != p->device_no) return false;
    const U32 s = e->function_no & 1;
    // The first function found for each parity supplies the base MAC for its entries; later ones
    // with the same parity are skipped.
    if (served[s]) return false;
    served[s] = true;
    U64 base = 0;
    // The failure is kept in st, outside the lambda, and is returned once the walk has ended.
    if ((st = PathBaseMac(p, e, &base)) != ZVMAPI_OK) return true;
    // With two ports, s = 1 fills entries 1, 3, 5 and 7.
    for (U32 i = s; i < 8; i += ports) {
      macp_func_cfg &f = b->func_cfg[i];
      f.pf_allocation = 0;
      // A slow port's entry gets no flags, no allocation and no addresses.
      if (marked[i]) {
        f.func_cfg = 0;
        continue;
      }
      // The low bits set here also satisfy the flag test in NicPartBlockUsable when the block is
      // read back later.
      f.func_cfg |= 0x00640003;
      f.pf_allocation = 16;
      if (kessa) {
        // Consecutive pairs of entries are one address apart, and network, iSCSI and FCoE share
        // it: entry 6 gets base + 3.
        const U64 net = base + (i / 2);
        PutMac(net, &f.net_mac_addr_upper, &f.net_mac_addr_lower);
        PutMac(net, &f.iscsi_mac_addr_upper, &f.iscsi_mac_addr_lower);
        PutMac(net, &f.fcoe_mac_addr_upper, &f.fcoe_mac_addr_lower);
        U32 up, lo;
        MacSplit(net, &up, &lo);
        // The prefixes sit above the MAC's upper 16 bits, so node and port names differ while both
        // carry the same MAC.
        f.fcoe_node_wwn_upper = to_be(up | 0x10000000), f.fcoe_node_wwn_lower = to_be(lo);
        f.fcoe_port_wwn_upper = to_be(up | 0x20000000), f.fcoe_port_wwn_lower = to_be(lo);
      } else {
        // Leaves room between partitions for their other addresses: with two ports entry 5 gets
        // base + 8, and with four ports entry 4 also gets base + 8.
        const U64 net = base + (ports == 2 ? 4 * (i / 2) : 8 * (i / ports));
        PutMac(net, &f.net_mac_addr_upper, &f.net_mac_addr_lower);
        U32 up, lo;
        MacSplit(net, &up, &lo);
        // The iSCSI MAC is one above in its lower word, without a carry.
        f.iscsi_mac_addr_upper = to_be(up), f.iscsi_mac_addr_lower = to_be(lo + 1);
      }
    }
    return served[0] && served[1];
  });
  if (st != ZVMAPI_OK) return st;
  for (auto &f : b->func_cfg) CompleteStorageNames(f);
  return ZVMAPI_OK;
}

// Wants the block in stored form, since it swaps func_cfg itself. Usable means that at least one
// entry has a flag in its low seven bits, at least one has a network MAC, and no two such MACs are
// equal.
BOOL NicPartBlockUsable(const nvm_nic_part_cfg_t *b) {
  bool flags = false, mac = false, unique = true;
  for (U32 i = 0; i < 8; ++i) {
    const macp_func_cfg &f = b->func_cfg[i];
    if (be(f.func_cfg) & 0x7F) flags = true;
    if (f.net_mac_addr_upper && f.net_mac_addr_lower) mac = true;
    // An entry with either MAC half zero is left out of the comparison, so several blank entries
    // do not count as duplicates.
    for (U32 j = i + 1; j < 8 && f.net_mac_addr_upper && f.net_mac_addr_lower; ++j)
      if (f.net_mac_addr_upper == b->func_cfg[j].net_mac_addr_upper &&
          f.net_mac_addr_lower == b->func_cfg[j].net_mac_addr_lower)
        unique = false;
  }
  return flags && mac && unique;
}

ZV_STATUS InitializeNicPartBlock(ADAPTER_INFO *p, nvm_nic_part_cfg_t *b) {
  // The test must come before PartToWorking, which changes the order of the flags it reads. Both
  // ways out of this function leave the block in working form.
  if (NicPartBlockUsable(b)) {
    PartToWorking(b);
    bool anyAlloc = false;
    for (const auto &f : b->func_cfg) anyAlloc |= f.pf_allocation != 0;
    // A block with no allocation at all gets 16 per entry, except entries 2, 3, 6 and 7 on chip
    // 0x168A, which get 0. One nonzero allocation is enough to keep all of them as stored.
    if (!anyAlloc)
      for (U32 i = 0; i < 8; ++i)
        b->func_cfg[i].pf_allocation = (ChipNum(p) == 0x168A && (i & 2)) ? 0 : 16;
    return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_INFO, "InitializeNicPartBlock() stored block not usable, building the defaults\r\n");
  // Clears leftovers of the rejected block, which the ORs in InitializeNicPartCfg would otherwise
  // keep.
  memset(b, 0, sizeof *b);
  return InitializeNicPartCfg(p, b);
}

}  // extern "C"
