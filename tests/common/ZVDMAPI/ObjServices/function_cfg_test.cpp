// A function's adapter-wide configuration records on the simulated boards: the partition
// writers with their boot clean-up read back from the port, the resource writer, and the
// getters that leave the caller's record alone on failure.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "XmFunction.h"
#include "XmHost.h"
#include "XmNdisDevice.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "zvsim/session.h"

namespace {

// Locals die in reverse order. Each test declares its Session first, this guard next and its Found
// records after it, so the object references go first, then the tree, and the simulated host last.
// A failed ASSERT returns from the test through the same clean-up.
struct HostGuard {
  ~HostGuard() { DestroyXmHost(); }
};

// Both stay empty when no port matches. The function is set only after the port, so a test that
// finds the function non-empty may use the port too.
struct Found {
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  VrnAutoRefCountObjPtr<XmFunction> function;
};

// The port of the adapter at that PCI bus, and its first function with a NIC device.
Found PortOfBus(U32 bus, U16 portIndex) {
  Found out;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  for (U16 i = 0; !host.IsEmpty() && i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
    // The index must be below the port count: index 1 needs an adapter with at least two ports.
    if (host->GetPhyAdapter(i, a) != 0 || a->GetPhyPortsCount() <= portIndex) continue;
    VrnAutoRefCountObjPtr<XmPhysicalPort> p;
    PHYSICAL_PORT_R_INFO info;
    if (a->GetPhyPort(portIndex, p) != 0 || p->GetPhyPortInfo(info) != 0 || info.bus_no != bus) continue;
    out.port = p;
    for (U16 k = 0; k < p->GetFunctionCount(); ++k) {
      VrnAutoRefCountObjPtr<XmFunction> f;
      VrnAutoRefCountObjPtr<XmNdisDevice> nic;
      // Storage-only functions have no NIC device and are passed over, since the tests want a
      // function that answers for the partition records.
      if (p->GetFunction(k, f) == 0 && f->GetNdisDevice(nic) == 0 && !nic.IsEmpty()) {
        out.function = f;
        break;
      }
    }
    // The search ends at the first matching port, even if none of its functions has a NIC device.
    return out;
  }
  return out;
}

// The bus and function numbers go in with the record and select what is read. The check is an
// EXPECT because gtest's ASSERT macros only work in functions returning void.
U32 BootProtocol(XmPhysicalPort* port, U32 bus, U32 function) {
  WBA_BOOT_CFG_INFO b;
  b.BusNo = bus;
  b.FunctionNo = function;
  EXPECT_EQ(port->GetBootCfgInfo(b), 0u);
  return b.BootProtocol;
}

// Reads the record first and changes one field, so the other boot settings are written back as
// they were. A failed ASSERT leaves this helper only, not the test that called it.
void SetBootProtocol(XmPhysicalPort* port, U32 bus, U32 function, U32 protocol) {
  WBA_BOOT_CFG_INFO b;
  b.BusNo = bus;
  b.FunctionNo = function;
  ASSERT_EQ(port->GetBootCfgInfo(b), 0u);
  b.BootProtocol = protocol;
  ASSERT_EQ(port->SetBootCfgInfo(b), 0u);
}

// In decimal these are buses 4 and 59, an 864xx and a 867xx board.
const U32 kBx2Bus = 0x04, kK25Bus = 0x3b;

// In the partition flags 0x08 is FCoE and 0x04 iSCSI; as boot protocols, 5 is FCoE and 4 iSCSI.
// The boot setting of this board is read and written under function 0, although FCoE sits on
// function 3.
TEST(FunctionCfg, PartitionWrite864xxClearsBootWithoutItsOffload) {
  zvsim::Session s;
  HostGuard guard;
  Found port1 = PortOfBus(kBx2Bus, 1);
  ASSERT_FALSE(port1.function.IsEmpty());
  ZV_NIC_PART_CFG cfg;
  // The filler has bit 0x08 clear (0xA5 is 1010 0101), so the FCoE check below cannot pass on
  // bytes the getter left untouched.
  memset(&cfg, 0xA5, sizeof cfg);
  ASSERT_EQ(port1.function->GetNicPartCfg(cfg), 0u);
  ASSERT_EQ(cfg.func_cfg[3].flags & 0x08, 0x08) << "port 1 carries FCoE on function 3";

  SetBootProtocol(port1.port, kBx2Bus, 0, 4);  // iSCSI boot, but port 1 has no iSCSI function
  ZV_NIC_PART_CFG same = cfg;
  // The same partitions: nothing for the adapter to take at reboot.
  EXPECT_EQ(port1.function->SetNicPartCfg(same), 0u);
  // The protocol is cleared although the write reported no change: the boot clean-up does not
  // depend on the partitions differing.
  EXPECT_EQ(BootProtocol(port1.port, kBx2Bus, 0), 0u);

  SetBootProtocol(port1.port, kBx2Bus, 0, 5);
  EXPECT_EQ(port1.function->SetNicPartCfg(same), 0u);
  EXPECT_EQ(BootProtocol(port1.port, kBx2Bus, 0), 5u) << "FCoE is still on function 3";
  ZV_NIC_PART_CFG off = cfg;
  // 0x03 leaves bit 0x08 out, which takes away the port's FCoE and with it the reason to keep
  // protocol 5.
  off.func_cfg[3].flags = 0x03;
  off.func_cfg[3].pf_allocation = 16;
  EXPECT_EQ(port1.function->SetNicPartCfg(off), 201u);
  EXPECT_EQ(BootProtocol(port1.port, kBx2Bus, 0), 0u);

  ZV_867XX_NIC_PART_CFG other;
  memset(&other, 0, sizeof other);
  // Marked right before the call, so the journal since then holds nothing from the set-up.
  const uint64_t mark = s.journal().mark();
  EXPECT_EQ(port1.function->Set867XXNicPartCfg(other), 1u) << "not the 867xx family";
  EXPECT_TRUE(s.journal().since(mark).empty()) << "no library call";
}

// Here each function has its own boot setting, so the clean-up must pick by function. The write
// goes through port 1, while function 2 is reached through port 0.
TEST(FunctionCfg, PartitionWrite867xxClearsTheFunctionsThatLostTheirOffload) {
  zvsim::Session s;
  HostGuard guard;
  Found port0 = PortOfBus(kK25Bus, 0), port1 = PortOfBus(kK25Bus, 1);
  ASSERT_FALSE(port1.function.IsEmpty());
  ZV_867XX_NIC_PART_CFG cfg;
  ASSERT_EQ(port1.function->Get867XXNicPartCfg(cfg), 0u);
  ASSERT_EQ(cfg.func_cfg[3].flags & 0x08, 0x08);
  ASSERT_EQ(cfg.func_cfg[2].flags & 0x04, 0x04);
  SetBootProtocol(port1.port, kK25Bus, 3, 5);  // function 3 boots over FCoE
  SetBootProtocol(port0.port, kK25Bus, 2, 4);  // function 2 over iSCSI
  ZV_867XX_NIC_PART_CFG off = cfg;
  // 0x01 drops 0x08 from function 3, while function 2 keeps its 0x04 from the copied record.
  off.func_cfg[3].flags = 0x01;  // FCoE off on function 3 only
  EXPECT_EQ(port1.function->Set867XXNicPartCfg(off), 201u) << "changed: taken at reboot";
  EXPECT_EQ(BootProtocol(port1.port, kK25Bus, 3), 0u);
  EXPECT_EQ(BootProtocol(port0.port, kK25Bus, 2), 4u) << "iSCSI was not switched off";
  ZV_867XX_NIC_PART_CFG back;
  ASSERT_EQ(port1.function->Get867XXNicPartCfg(back), 0u);
  EXPECT_EQ(back.func_cfg[3].flags & 0x08, 0) << "written";
}

TEST(FunctionCfg, ResourceWriteClearsBootOfADroppedOffload) {
  zvsim::Session s;
  HostGuard guard;
  Found port0 = PortOfBus(kBx2Bus, 0);
  ASSERT_FALSE(port0.function.IsEmpty());
  ZV_RES_CFG res;
  ASSERT_EQ(port0.function->GetResCfg(res), 0u);
  // Bit 0x1 stands for FCoE and 0x2 for iSCSI, so 0x3 enumerates both and the later 0x2 only
  // iSCSI.
  res.storage_enum = 0x3;
  SetBootProtocol(port0.port, kBx2Bus, 0, 5);
  // 16: written, taken at reboot.
  EXPECT_EQ(port0.function->SetResCfg(res), 16u);
  EXPECT_EQ(BootProtocol(port0.port, kBx2Bus, 0), 5u) << "both offloads stay";
  res.storage_enum = 0x2;  // FCoE no longer enumerated
  EXPECT_EQ(port0.function->SetResCfg(res), 16u);
  EXPECT_EQ(BootProtocol(port0.port, kBx2Bus, 0), 0u);
}

TEST(FunctionCfg, GettersLeaveTheRecordAloneOnFailure) {
  zvsim::Session s;
  HostGuard guard;
  Found k25 = PortOfBus(kK25Bus, 0);
  ASSERT_FALSE(k25.function.IsEmpty());
  ZV_NIC_PART_CFG c864;
  // Four filler bytes read as one U32 give 0x5A5A5A5A, the value expected below if the getter
  // wrote nothing there.
  memset(&c864, 0x5A, sizeof c864);
  EXPECT_NE(k25.function->GetNicPartCfg(c864), 0u) << "the 864xx record of a 867xx board";
  EXPECT_EQ(c864.flags, 0x5A5A5A5Au);
  ZV_NIC_VLAN_TABLE_CFG vlan;
  memset(&vlan, 0x5A, sizeof vlan);
  EXPECT_NE(k25.function->GetVLANTableCfg(vlan), 0u);
  EXPECT_EQ(vlan.version, 0x5A5A5A5Au);
  // Starts with three entries so that a getter clearing the list before it fails would show.
  std::vector<ZV_SRIOV_VF_INFO> vfs(3);
  EXPECT_NE(k25.function->GetSRIOVVFInfo(vfs), 0u);
  EXPECT_EQ(vfs.size(), 3u) << "the list is left when the switch cannot be read";
  Found bx2 = PortOfBus(kBx2Bus, 0);
  ZV_RES_CFG res;
  EXPECT_EQ(bx2.function->GetResCfg(res), 0u);
  EXPECT_EQ(res.version, 3u);
}

}  // namespace
