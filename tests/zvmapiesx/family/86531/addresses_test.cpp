// Permanent, iSCSI and FCoE addresses with the multi-function mode found on the way, on
// partitioned, single-function and native boards; the partition MACs derived again.
#include <string.h>

#include "b86531_fixture.h"
#include "zv_boards.h"
#include "zvmapi_status.h"

namespace {

using b86531test::Lib;
using b86531test::Word;

std::string Hex(const U8 *b, size_t n) {
  std::string s;
  char t[3];
  for (size_t i = 0; i < n; ++i) snprintf(t, sizeof t, "%02X", b[i]), s += t;
  return s;
}

TEST(Addresses86531, ModesPartitionsAndAddressesOfEachBoard) {
  struct Case {
    const char *nic;
    U32 mf, oem, perPort, mbps;
    const char *perm, *iscsi, *fcoe, *wwpn;
  } cases[] = {
      // NPAR 1.0 switch-independent: the storage addresses of the function's own entry.
      {"vmnic4", 2, 0, 4, 10000, "027A11040002", "0000027A11040102", "0000027A11040202", "2000027A11040202"},
      {"vmnic3", 2, 0, 4, 0, "027A11040001", "0000027A11040101", "0000027A11040201", "2000027A11040201"},
      // KFP (OEM mode 4): the iSCSI address is the function's own MAC.
      {"vmnic10", 4, 4, 2, 10000, "027A11050000", "0000027A11050000", "0000027A11050200", "2000027A11050200"},
      // Single function: the port's hardware configuration; native boards have no ethtool
      // address, so the permanent one comes from NVRAM (path 1: its copy).
      {"vmnic20", 0, 0, 1, 10000, "027A11070000", "0000027A11070100", "0000027A11070200", "2000027A11070200"},
      {"vmnic21", 0, 0, 1, 10000, "027A11070001", "0000027A11070101", "0000027A11070201", "2000027A11070201"},
      // A Panorix-managed board running its OEM mode; no ethtool address either.
      {"vmnic22", 1, 6, 2, 10000, "027A11080000", "0000027A11080100", "0000027A11080200", "2000027A11080200"},
      {"vmnic15", 0, 0, 1, 1000, "027A11060001", "0000027A11060101", "0000027A11060201", "2000027A11060201"},
  };
  Lib lib;
  for (const Case &c : cases) {
    ADAPTER_INFO *a = lib.Fn(c.nic);
    memset(a->iscsi_mac_addr, 0, 8);
    memset(a->adapter.permanent_mac_addr, 0, sizeof a->adapter.permanent_mac_addr);
    auto m = lib.s.journal().mark();
    ASSERT_EQ(Get86531PermMacAddr(a), 0u) << c.nic;
    EXPECT_EQ(a->mf_mode, c.mf) << c.nic;
    EXPECT_EQ(a->oem_mode, c.oem) << c.nic;
    EXPECT_EQ(a->function_per_port, c.perPort) << c.nic;
    EXPECT_EQ(a->phy_link_speed_mbps, c.mbps) << c.nic;
    EXPECT_STREQ(a->adapter.permanent_mac_addr, c.perm) << c.nic;
    EXPECT_EQ(Hex(a->iscsi_mac_addr, 8), c.iscsi) << c.nic;
    EXPECT_EQ(Hex(a->fcoe_mac_addr, 8), c.fcoe) << c.nic;
    EXPECT_EQ(Hex(a->fcoe_wwn_port_name, 8), c.wwpn) << c.nic;
    EXPECT_TRUE(lib.s.journal().since(m).where("op=ethtool:GEEPROM").empty()) << c.nic;
  }
  // The native board's NVRAM road is the driver channel.
  auto m = lib.s.journal().mark();
  ASSERT_EQ(Get86531PermMacAddr(lib.Fn("vmnic21")), 0u);
  EXPECT_FALSE(lib.s.journal().since(m).where("if=vmnic21", "op=cb23:0x50000").empty());
  EXPECT_EQ(Get86531PermMacAddr(lib.Fn("vmnic30")), ZVMAPI_NOT_SUPPORTED_NIC);
  ASSERT_EQ(Get867XXPermMacAddr(lib.Fn("vmnic30")), 0u);
  EXPECT_STREQ(lib.Fn("vmnic30")->adapter.permanent_mac_addr, "027A113B0000");
}

TEST(Addresses86531, SecondRegionWithoutMultiFunctionAddressAndIllegalModes) {
  zvsim::HostSpec h;
  h.adapter("S").board(zv::board::kB3_10G2P).set("chip", "b2").pci("0000:20:00").ports(2).nvm("b2-2p-noext");
  h.function("0000:20:00.0").adapter("S").nic("vmnic100").driver("vrn2x", "7.15.2").mac("027A11200000");
  h.function("0000:20:00.1").adapter("S").nic("vmnic101").driver("vrn2x", "7.15.2").mac("027A11200001");
  // Path 1 runs NIV, which this firmware (a short second region) does not support.
  h.adapter("S").reg(0x3A1000 + 852, 0x400);
  Lib lib(h);
  ADAPTER_INFO *a = lib.Fn("vmnic100");
  auto m = lib.s.journal().mark();
  ASSERT_EQ(Get86531PermMacAddr(a), 0u);
  EXPECT_EQ(a->mf_mode, 2u);
  // The default place of the multi-function configuration: base + 1712 + 132, entry 0.
  EXPECT_FALSE(lib.s.journal().since(m).where("reg=0x3a075c").empty()) << lib.s.journal().since(m).text();
  ADAPTER_INFO *b = lib.Fn("vmnic101");
  ASSERT_EQ(Get86531PermMacAddr(b), 0u);
  EXPECT_EQ(b->mf_mode, 0u);
  EXPECT_EQ(b->function_per_port, 1u);
}

// The partition block of an adapter as stored: function i's network and iSCSI MACs.
struct Block {
  std::string nvm;
  U32 at;
  uint64_t Mac(int i, int which) const {
    const size_t o = at + 52 + 48 * i + 4 + 8 * which;
    return ((uint64_t)(Word(nvm, o) & 0xFFFF) << 32) | Word(nvm, o + 4);
  }
};

Block PartBlock(Lib &lib, const char *adapter, const char *nic) {
  U32 at = 0, len = 0;
  EXPECT_EQ(Get86531CfgOffsetLen(lib.Fn(nic), 0x50000001, &at, &len), 0u);
  return Block{lib.Nvm(adapter), at};
}

TEST(Addresses86531, PartitionMacsDerivedAgain) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("BT4").set("shmem", "b3-2p-npar10");  // running NPAR 1.0, not KFP
  Lib lib(h);
  EXPECT_EQ(ConfigNicPartMAC(lib.Fn("vmnic2")), ZVMAPI_NOT_SUPPORTED_NIC) << "not a board of the list";

  // Other boards: base = the backup MAC of the path-1 copy, network = base + 2i, iSCSI one
  // above; a change of the iSCSI MACs asks for a reboot, the second run finds nothing new.
  ADAPTER_INFO *t = lib.Fn("vmnic10");
  ASSERT_EQ(ConfigNicPartMAC(t), ZVMAPI_REBOOT_REQUIRED);
  Block b = PartBlock(lib, "BT4", "vmnic10");
  const uint64_t base = 0x027A11050001ull + 0x800;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(b.Mac(i, 0), base + 2 * i) << i;
    EXPECT_EQ(b.Mac(i, 1), base + 2 * i + 1) << i;
  }
  auto m = lib.s.journal().mark();
  EXPECT_EQ(ConfigNicPartMAC(t), 0u);
  const zvsim::Journal w = lib.s.journal().since(m).where("op=ethtool:SEEPROM");
  ASSERT_EQ(w.size(), 1u) << "the block with its check word in one write";
  EXPECT_EQ(w[0].get("len"), "512");
  EXPECT_EQ(lib.Verify("BT4"), "");

  // Kessa boards: network = base + i / 2 and every address equal to it; no reboot is asked
  // for although the addresses changed.
  ADAPTER_INFO *k = lib.Fn("vmnic22");
  const std::string before = lib.Nvm("BK2");
  ASSERT_EQ(ConfigNicPartMAC(k), 0u);
  EXPECT_NE(lib.Nvm("BK2"), before);
  Block kb = PartBlock(lib, "BK2", "vmnic22");
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(kb.Mac(i, 0), 0x027A11080000ull + (i & 1) + i / 2) << i;  // odd: the path-1 base
    EXPECT_EQ(kb.Mac(i, 1), kb.Mac(i, 0)) << i;
  }
  EXPECT_EQ(lib.Verify("BK2"), "");
}

}  // namespace
