// The NVRAM configuration of the 86531/864xx family: partitioning, port features (DCB,
// storage offloads, boot agent, FLR, SR-IOV), the VLAN table, NIV and the boot blocks. Every
// write is checked with fixgen's checker; every refusal leaves the NVRAM as it was. The
// partition, DCB, FLR and VLAN settings go through the library's fronts.
#include <string.h>

#include <functional>
#include <string>

#include "b86531_fixture.h"
#include "nvm86531_layout.h"
#include "zv_boards.h"
#include "zv_config_fronts.h"
#include "zvmapi_status.h"

namespace {

using b86531test::Be;
using b86531test::Lib;
using b86531test::Word;

ZV_NIC_PART_CFG PartCfg(ADAPTER_INFO *a, U32 version = 5) {
  ZV_NIC_PART_CFG c{};
  c.version = version;
  EXPECT_EQ(ZVmapiGetNicPartCfg(a->index, &c), 0u);
  return c;
}

TEST(Config86531, PartitionRecordOfTheBuiltInBoards) {
  Lib lib;
  ZV_NIC_PART_CFG c = PartCfg(lib.Fn("vmnic2"));
  EXPECT_EQ(c.flags, (U32)ZV_NIC_PART_NPAR10);
  EXPECT_EQ(c.port_cfg[0].flow_control, 3);
  EXPECT_EQ(c.func_cfg[2].flags, ZV_PART_FUNC_ENABLED | ZV_PART_FUNC_ETHERNET | ZV_PART_FUNC_ISCSI);
  EXPECT_EQ(c.func_cfg[3].flags, ZV_PART_FUNC_ENABLED | ZV_PART_FUNC_ETHERNET | ZV_PART_FUNC_FCOE);
  EXPECT_EQ(c.func_cfg[5].min_bw, 25);
  EXPECT_EQ(c.func_cfg[5].max_bw, 100);
  EXPECT_EQ(c.func_cfg[4].pf_allocation, 16u);
  const U8 mac5[8] = {0x02, 0x7A, 0x11, 0x04, 0x00, 0x05, 0, 0};
  EXPECT_EQ(memcmp(&c.func_cfg[5].net_mac_addr, mac5, 8), 0);
  const U8 wwpn5[8] = {0x20, 0x00, 0x02, 0x7A, 0x11, 0x04, 0x02, 0x05};
  EXPECT_EQ(memcmp(&c.func_cfg[5].fcoe_port_wwn, wwpn5, 8), 0);
  EXPECT_EQ(c.sriov_supported, 1u);
  EXPECT_EQ(c.sriov, 1u);
  EXPECT_EQ(PartCfg(lib.Fn("vmnic22")).flags, (U32)ZV_NIC_PART_NPAR15);
  EXPECT_EQ(PartCfg(lib.Fn("vmnic10")).flags, (U32)ZV_NIC_PART_KFP);

  // A blank block comes back as defaults: on the four-port board at 1 Gb/s the second
  // partition of each port stays off, the first gets the path's port-0 MAC, iSCSI one above.
  ZV_NIC_PART_CFG d = PartCfg(lib.Fn("vmnic14"));
  EXPECT_EQ(d.flags, 0u);
  EXPECT_EQ(d.port_cfg[0].flow_control, 3) << "from the port's link_config";
  EXPECT_EQ(d.func_cfg[0].flags, ZV_PART_FUNC_ENABLED | ZV_PART_FUNC_ETHERNET);
  EXPECT_EQ(d.func_cfg[0].max_bw, 100);
  EXPECT_EQ(d.func_cfg[0].pf_allocation, 16u);
  EXPECT_EQ(d.func_cfg[4].flags, 0) << "port 0 runs at 1 Gb/s";
  EXPECT_EQ(d.func_cfg[4].pf_allocation, 0u);
  const U8 net1[8] = {0x02, 0x7A, 0x11, 0x06, 0x00, 0x01, 0, 0}, iscsi1[8] = {0x02, 0x7A, 0x11, 0x06, 0x00, 0x02, 0, 0};
  EXPECT_EQ(memcmp(&d.func_cfg[1].net_mac_addr, net1, 8), 0) << "path 1's port-0 MAC";
  EXPECT_EQ(memcmp(&d.func_cfg[1].iscsi_mac_addr, iscsi1, 8), 0);
  c.version = 6;
  EXPECT_EQ(Get86531NicPartCfg(lib.Fn("vmnic2"), &c), ZVMAPI_UNSUPPORTED_VERSION);
}

// A B2 board whose port-swap strap is set has function 0 on path 1: the default partitions
// each take the port-0 MAC of their serving function's own path.
// Whether SR-IOV is offered comes from four register reads (the shared memory base, the boot
// code version, the second region's base, the extended device information): a failed one is
// the record's failure, never a board without SR-IOV.
TEST(Config86531, AFailedSriovRegisterReadFailsThePartitionRecord) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  for (const char *reg : {"0xa2b4", "0x3a0008", "0xa460", "0x3a20c0"}) {
    lib.s.fault(std::string("vmnic2 priv:3@reg=") + reg + " errno=EIO");
    ZV_NIC_PART_CFG c{};
    c.version = 5;
    const U32 rc = ZVmapiGetNicPartCfg(a->index, &c);
    lib.s.clearFaults();
    EXPECT_NE(rc, 0u) << reg << ": sriov_supported " << c.sriov_supported;
  }
  EXPECT_EQ(PartCfg(a).sriov_supported, 1u);
}

TEST(Config86531, DefaultPartitionsTakeTheBaseMacOfTheirPath) {
  struct Case {
    const char *strap;
    U32 even, odd;  // low word of the base MAC of the even and the odd partitions
  } cases[] = {{"off", 0x11710000u, 0x11710001u}, {"on", 0x11710001u, 0x11710000u}};
  for (const Case &k : cases) {
    zvsim::HostSpec h;
    h.adapter("S").board(zv::board::kB3_10G2P).set("chip", "b2").set("port_swap", k.strap).pci("0000:20:00").ports(2)
        .nvm("b2-2p-noext");
    for (int f = 0; f < 2; ++f)
      h.function("0000:20:00." + std::to_string(f)).adapter("S").nic("vmnic" + std::to_string(100 + f))
          .driver("vrn2x", "7.15.2").mac("027A1171000" + std::to_string(f));
    Lib lib(h);
    zv86531::nvm_nic_part_cfg_t b{};
    ASSERT_EQ(InitializeNicPartCfg(lib.Fn("vmnic100"), &b), 0u);
    for (U32 i = 0; i < 4; ++i) {
      const zv86531::macp_func_cfg &f = b.func_cfg[i];
      EXPECT_EQ(__builtin_bswap32(f.net_mac_addr_upper), 0x027Au) << "strap " << k.strap << ", partition " << i;
      EXPECT_EQ(__builtin_bswap32(f.net_mac_addr_lower), (i & 1 ? k.odd : k.even) + 4 * (i / 2))
          << "strap " << k.strap << ", partition " << i;
    }
  }
}

TEST(Config86531, PartitionSetterRefusesBeforeWritingAndWritesEverySection) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  const std::string before = lib.Nvm("BX2");
  struct Case {
    const char *name;
    std::function<void(ZV_NIC_PART_CFG &)> edit;
    ZV_STATUS st;
  } cases[] = {
      {"weights 50 + 40", [](ZV_NIC_PART_CFG &c) { c.func_cfg[0].min_bw = 50, c.func_cfg[2].min_bw = 40,
                                                   c.func_cfg[4].min_bw = c.func_cfg[6].min_bw = 0; }, 5},
      {"two FCoE functions on a port", [](ZV_NIC_PART_CFG &c) {
         c.func_cfg[1].flags |= ZV_PART_FUNC_FCOE, c.func_cfg[1].pf_allocation = 0; }, 5},
      {"pf_allocation 12", [](ZV_NIC_PART_CFG &c) { c.func_cfg[0].pf_allocation = 12; }, 5},
      {"pf_allocation 32 + 40", [](ZV_NIC_PART_CFG &c) {
         c.func_cfg[0].pf_allocation = 32, c.func_cfg[4].pf_allocation = 40, c.func_cfg[6].pf_allocation = 0; }, 5},
      {"iSCSI and FCoE on one function", [](ZV_NIC_PART_CFG &c) { c.func_cfg[2].flags |= ZV_PART_FUNC_FCOE; }, 5},
      {"automatic flow control on an SFP port", [](ZV_NIC_PART_CFG &c) { c.port_cfg[0].flow_control = 0; }, 5},
      {"flow control 5", [](ZV_NIC_PART_CFG &c) { c.port_cfg[1].flow_control = 5; }, 5},
      {"max_bw 101", [](ZV_NIC_PART_CFG &c) { c.func_cfg[7].max_bw = 101; }, 5},
      {"NPAR 1.5", [](ZV_NIC_PART_CFG &c) { c.flags = ZV_NIC_PART_NPAR15; }, 36},
      {"KFP", [](ZV_NIC_PART_CFG &c) { c.flags = ZV_NIC_PART_KFP; }, 36},
      {"version 6", [](ZV_NIC_PART_CFG &c) { c.version = 6; }, 54},
  };
  for (const Case &k : cases) {
    ZV_NIC_PART_CFG c = PartCfg(a);
    k.edit(c);
    EXPECT_EQ(ZVmapiSetNicPartCfg(a->index, &c), k.st) << k.name;
    EXPECT_EQ(lib.Nvm("BX2"), before) << k.name;
  }
  // Weights 30 + 30 + 40 + 0 are accepted; only maximum bandwidths changed while running
  // partitioned: no reboot, and the live step is skipped (this driver has no live value).
  ZV_NIC_PART_CFG c = PartCfg(a);
  c.func_cfg[0].min_bw = 30, c.func_cfg[2].min_bw = 30, c.func_cfg[4].min_bw = 40, c.func_cfg[6].min_bw = 0;
  c.func_cfg[4].max_bw = 50;
  std::string log = lib.Logged([&] { EXPECT_EQ(ZVmapiSetNicPartCfg(a->index, &c), 0u); });
  EXPECT_NE(log.find("live bandwidth of func(4) skipped"), std::string::npos) << log;
  EXPECT_EQ(PartCfg(a).func_cfg[4].max_bw, 50);

  // An enable change: function 6 off (it is not its port's first; its weight is 0).
  c = PartCfg(a);
  c.func_cfg[6].flags = 0;
  auto m = lib.s.journal().mark();
  EXPECT_EQ(ZVmapiSetNicPartCfg(a->index, &c), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(PartCfg(a).func_cfg[6].flags & ZV_PART_FUNC_ENABLED, 0);
  U32 at = 0, len = 0;
  ASSERT_EQ(Get86531CfgOffsetLen(a, 0x50000001, &at, &len), 0u);
  char blockAt[32], checkAt[32];
  snprintf(blockAt, sizeof blockAt, "off=0x%x", at);
  snprintf(checkAt, sizeof checkAt, "off=0x%x", at + 508);
  for (const char *off : {(const char *)blockAt, "off=0x450", "off=0x100", "off=0xb38", "off=0x7e8"})
    EXPECT_FALSE(lib.s.journal().since(m).where("op=ethtool:SEEPROM", off).empty()) << off;
  EXPECT_EQ(lib.s.journal().since(m).where("op=ethtool:SEEPROM", blockAt)[0].get("len"), "512") << "with its check word";
  EXPECT_TRUE(lib.s.journal().since(m).where("op=ethtool:SEEPROM", checkAt).empty()) << "never a write of its own";
  EXPECT_EQ(lib.Verify("BX2"), "");
  // A first function keeps its enable bit with flags 0.
  c = PartCfg(a);
  c.func_cfg[0].flags = 0;
  EXPECT_EQ(ZVmapiSetNicPartCfg(a->index, &c), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(PartCfg(a).func_cfg[0].flags, ZV_PART_FUNC_ENABLED);
}

// A change that fails after its first write puts back every region it wrote, the others too
// when one put-back fails, and then says so with its own status.
TEST(Config86531, AFailedChangePutsBackEveryRegionAndTellsAFailedPutBack) {
  struct Case {
    int failWrite;     // the write of the change refused
    int failPutBack;   // and the put-back refused (0: none), counted from the change's first write
    ZV_STATUS st;
  } cases[] = {
      {1, 0, ZVMAPI_ST_IOCTL_FAILED},
      {3, 0, ZVMAPI_ST_IOCTL_FAILED},
      {3, 4, ZVMAPI_ST_NVRAM_PARTLY_WRITTEN},  // the put-back of write 2
      {3, 5, ZVMAPI_ST_NVRAM_PARTLY_WRITTEN},  // the put-back of write 1
  };
  for (const Case &k : cases) {
    SCOPED_TRACE("write " + std::to_string(k.failWrite) + ", put-back " + std::to_string(k.failPutBack));
    Lib lib;
    ADAPTER_INFO *a = lib.Fn("vmnic2");
    const std::string before = lib.Nvm("BX2");
    ZV_NIC_PART_CFG c = PartCfg(a);
    c.func_cfg[6].flags = 0;  // an enable change: five regions
    lib.s.fault("vmnic2 ethtool:SEEPROM errno=EIO nth=" + std::to_string(k.failWrite));
    if (k.failPutBack) lib.s.fault("vmnic2 ethtool:SEEPROM errno=EIO nth=" + std::to_string(k.failPutBack));
    auto m = lib.s.journal().mark();
    EXPECT_EQ(ZVmapiSetNicPartCfg(a->index, &c), k.st);
    const std::string after = lib.Nvm("BX2");
    if (!k.failPutBack) {
      EXPECT_EQ(after, before);
      continue;
    }
    // Only the region whose put-back was refused may hold the change.
    auto writes = lib.s.journal().since(m).where("op=ethtool:SEEPROM");
    ASSERT_GE(writes.size(), (size_t)k.failPutBack);
    const size_t kept = k.failPutBack == 4 ? 1 : 0;  // the write whose put-back was refused
    const size_t off = std::stoul(writes[kept].get("off"), nullptr, 16), len = std::stoul(writes[kept].get("len"));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.substr(0, off) + after.substr(off + len), before.substr(0, off) + before.substr(off + len))
        << "a region whose put-back was not refused holds the change";
  }
}

TEST(Config86531, LiveBandwidthThroughTheNativeChannel) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic22");
  ZV_NIC_PART_CFG c = PartCfg(a);
  c.func_cfg[0].max_bw = 60;
  auto m = lib.s.journal().mark();
  EXPECT_EQ(ZVmapiSetNicPartCfg(a->index, &c), 0u);
  EXPECT_EQ(lib.s.journal().since(m).where("if=vmnic22", "op=cb17:5").size(), 1u) << lib.s.journal().since(m).text();
  EXPECT_EQ(lib.Verify("BK2"), "");
}

TEST(Config86531, PortFeatures) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  ZV_DCB_NVRAM_CFG d{1, 9};
  ASSERT_EQ(ZVmapiGetDcbNvramCfg(a->index, &d), 0u);
  EXPECT_EQ(d.dcb_enable, 1u);
  ZV_DCB_NVRAM_CFG d3{1, 9};
  ASSERT_EQ(GetDcbNvramCfg(lib.Fn("vmnic3"), &d3), 0u);
  EXPECT_EQ(d3.dcb_enable, 0u);
  auto m = lib.s.journal().mark();
  EXPECT_EQ(ZVmapiSetDcbNvramCfg(a->index, &d), ZVMAPI_REBOOT_REQUIRED) << "the current value is written too";
  EXPECT_EQ(lib.s.journal().since(m).where("op=ethtool:SEEPROM").size(), 1u) << "the port block with its check word";
  d.version = 2;
  EXPECT_EQ(ZVmapiSetDcbNvramCfg(a->index, &d), ZVMAPI_UNSUPPORTED_VERSION);

  ZV_RES_CFG r{};
  r.version = 3;
  r.storage_enum = 6;
  EXPECT_EQ(Set86531ResCfg(a, &r), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(r.storage_enum, 2u);
  ZV_RES_CFG g{};
  g.version = 3;
  ASSERT_EQ(Get86531ResCfg(a, &g), 0u);
  EXPECT_EQ(g.storage_enum, 2u);
  EXPECT_EQ(Set86531ResCfg(a, &g), 0u) << "unchanged";

  U32 flr = 9;
  ASSERT_EQ(Get86531FLRCfg(a, &flr), 0u);
  EXPECT_EQ(flr, 1u);
  m = lib.s.journal().mark();
  EXPECT_EQ(ZVmapiSetFLRCfg(a->index, 1), 0u);
  EXPECT_TRUE(lib.s.journal().since(m).where("op=ethtool:SEEPROM").empty());
  EXPECT_EQ(Set86531FLRCfg(a, 0), ZVMAPI_REBOOT_REQUIRED);
  ASSERT_EQ(Get86531FLRCfg(lib.Fn("vmnic3"), &flr), 0u);
  EXPECT_EQ(flr, 0u);

  U32 sriov = 9, vfs = 9;
  ASSERT_EQ(GetSRIOVforSF(a, &sriov, &vfs), 0u);
  EXPECT_EQ(sriov, 1u);
  EXPECT_EQ(vfs, 16u);
  EXPECT_EQ(SetSRIOVforSF(a, 1, 12), ZVMAPI_INVALID_PARAMETER);
  EXPECT_EQ(SetSRIOVforSF(a, 1, 72), ZVMAPI_INVALID_PARAMETER);
  EXPECT_EQ(SetSRIOVforSF(a, 0, 32), ZVMAPI_REBOOT_REQUIRED);
  ASSERT_EQ(GetSRIOVforSF(a, &sriov, &vfs), 0u);
  EXPECT_EQ(sriov, 0u);
  EXPECT_EQ(vfs, 32u);
  // Four ports on 0x168D: the getter's limit of 32 holds for the setter too.
  EXPECT_EQ(SetSRIOVforSF(lib.Fn("vmnic14"), 1, 40), ZVMAPI_INVALID_PARAMETER);
  EXPECT_EQ(SetSRIOVforSF(lib.Fn("vmnic14"), 1, 32), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(SetSRIOVforSF(lib.Fn("vmnic20"), 1, 64), ZVMAPI_REBOOT_REQUIRED) << "two ports on 0x16A1";
  EXPECT_EQ(GetSRIOVSwitchInfo(a, nullptr), ZVMAPI_FEATURE_NOT_AVAILABLE);
  EXPECT_EQ(GetSRIOVVFStats(a, nullptr, 0, nullptr), ZVMAPI_FEATURE_NOT_AVAILABLE);
  for (const char *b : {"BX2", "BM1", "BN4"}) EXPECT_EQ(lib.Verify(b), "") << b;
}

TEST(Config86531, BootAgentSettings) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  ZV_WBA_PARAMS w{};
  w.version = 3;
  ASSERT_EQ(Get86531WbaCfg(a, &w), 0u);
  EXPECT_EQ(w.wba_enable, 1u);
  EXPECT_EQ(w.boot_prot, 1u) << "PXE";
  EXPECT_EQ(w.retry, 2u);
  EXPECT_EQ(w.banner_timeout, 5u);
  EXPECT_EQ(w.bootstrap, 1u);
  EXPECT_EQ(w.link_speed, 8u) << "an SFP port with one PHY: code 0";
  // iSCSI with the marker that keeps the UEFI mode; link speed 9.
  w.boot_prot = 4, w.prevent_iscsi = ZV_WBA_KEEP_UEFI_MODE, w.link_speed = 9, w.vlan_enable = 1, w.vlan_id = 77;
  EXPECT_EQ(Set86531WbaCfg(a, &w), 0u);
  ZV_WBA_PARAMS g{};
  g.version = 3;
  ASSERT_EQ(Get86531WbaCfg(a, &g), 0u);
  EXPECT_EQ(g.boot_prot, 4u);
  EXPECT_EQ(g.link_speed, 9u);
  EXPECT_EQ(g.vlan_id, 77u);
  const std::string nvm = lib.Nvm("BX2");
  EXPECT_EQ(Word(nvm, 1108 + 8) & 7, 3u) << "iSCSI boot code";
  EXPECT_EQ(Word(nvm, 1108 + 16) >> 20 & 7, 0u) << "the UEFI mode stayed";
  // On a copper port the link speed is stored as automatic.
  ADAPTER_INFO *c = lib.Fn("vmnic14");
  ZV_WBA_PARAMS cw{};
  cw.version = 1;
  ASSERT_EQ(Get86531WbaCfg(c, &cw), 0u);
  cw.link_speed = 9;
  EXPECT_EQ(Set86531WbaCfg(c, &cw), 0u);
  EXPECT_EQ(Word(lib.Nvm("BM1"), 1108 + 8) >> 26 & 0xF, 0u);
  cw.version = 4;
  EXPECT_EQ(Get86531WbaCfg(c, &cw), ZVMAPI_UNSUPPORTED_VERSION);
  EXPECT_EQ(lib.Verify("BX2"), "");
}

TEST(Config86531, VlanTable) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic20");
  static ZV_NIC_VLAN_TABLE_CFG t;
  memset(&t, 0, sizeof t);
  t.version = 1;
  ASSERT_EQ(ZVmapiGetVLANTableCfg(a->index, &t), 0u);
  EXPECT_EQ(t.port_cfg[0].vlan_mode, 0);
  EXPECT_EQ(t.port_cfg[1].vlan_mode, 0);
  EXPECT_EQ(t.func_cfg[3].pvid, 103);
  EXPECT_EQ(t.func_cfg[3].pcp, 3);
  U32 word6;
  memcpy(&word6, t.func_cfg[3].trunk_vlan_bitmap + 4 * (200 / 32), 4);
  EXPECT_EQ(word6, 1u << (200 % 32));
  const std::string before = lib.Nvm("BN4");
  static ZV_NIC_VLAN_TABLE_CFG bad;
  for (int k = 0; k < 3; ++k) {
    bad = t;
    if (k == 0) bad.func_cfg[1].pvid = 4095;
    if (k == 1) bad.func_cfg[1].pcp = 8;
    if (k == 2) bad.port_cfg[2].vlan_mode = 3;
    EXPECT_EQ(ZVmapiSetVLANTableCfg(a->index, &bad), ZVMAPI_INVALID_PARAMETER) << k;
  }
  EXPECT_EQ(lib.Nvm("BN4"), before);
  bad = t;
  bad.func_cfg[1].pvid = 4094, bad.func_cfg[1].pcp = 7;
  EXPECT_EQ(ZVmapiSetVLANTableCfg(a->index, &bad), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(ZVmapiSetVLANTableCfg(a->index, &t), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(ZVmapiSetVLANTableCfg(a->index, &t), 0u) << "written back unchanged";
  t.func_cfg[7].trunk_vlan_bitmap[0] ^= 1;
  EXPECT_EQ(ZVmapiSetVLANTableCfg(a->index, &t), ZVMAPI_REBOOT_REQUIRED);
  EXPECT_EQ(lib.Verify("BN4"), "");
  t.version = 2;
  EXPECT_EQ(ZVmapiGetVLANTableCfg(a->index, &t), ZVMAPI_UNSUPPORTED_VERSION);
}

TEST(Config86531, VlanImagesOfAnotherVersionOrAShortRegion) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("BN4").nvm("b3-2p-vlan-v2");
  h.adapter("BT4").nvm("b3-2p-vlan-short");
  Lib lib(h);
  static ZV_NIC_VLAN_TABLE_CFG t;
  memset(&t, 0, sizeof t);
  t.version = 1;
  EXPECT_EQ(Get86531NicVLanCfg(lib.Fn("vmnic20"), &t), ZVMAPI_UNSUPPORTED_VERSION);
  EXPECT_EQ(Set86531NicVLanCfg(lib.Fn("vmnic20"), &t), ZVMAPI_UNSUPPORTED_VERSION);
  const std::string before = lib.Nvm("BT4");
  EXPECT_EQ(Set86531NicVLanCfg(lib.Fn("vmnic10"), &t), ZVMAPI_NOT_SUPPORTED_NIC);
  EXPECT_EQ(lib.Nvm("BT4"), before);
}

TEST(Config86531, NivBlockAndProfiles) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("BX2").reg(0x3A0000 + 852, 0x400).reg(0x3A1000 + 852, 0x400);  // running NIV
  Lib lib(h);
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  EXPECT_EQ(a->mf_mode, 3u);
  static ZV_NIV_CFG n;
  memset(&n, 0, sizeof n);
  n.version = 3;
  ASSERT_EQ(Get86531NivCfg(a, &n), 0u);
  EXPECT_EQ(n.flags & 1, 0u) << "the NVRAM still says NPAR";
  EXPECT_EQ(n.func_cfg[1].bw_max, 25u);
  EXPECT_STREQ(reinterpret_cast<char *>(n.func_cfg[1].profile_name), "vn-profile-1");
  // A rename in letter case only, in NIV mode on a board running it: no reboot.
  n.flags = 1;
  n.func_cfg[1].profile_name[0] = 'V';
  EXPECT_EQ(Set86531NivCfg(a, &n), 0u);
  memset(&n, 0, sizeof n);
  n.version = 3;
  ASSERT_EQ(Get86531NivCfg(a, &n), 0u);
  EXPECT_EQ(n.flags & 1, 1u);
  EXPECT_STREQ(reinterpret_cast<char *>(n.func_cfg[1].profile_name), "vn-profile-1");
  n.func_cfg[2].bw_weight = 101;
  EXPECT_EQ(Set86531NivCfg(a, &n), ZVMAPI_INVALID_PARAMETER);
  EXPECT_EQ(lib.Verify("BX2"), "");

  static ZV_NIV_PORT_PROFILES_CFG p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  ASSERT_EQ(GetNivPortProfile(lib.Fn("vmnic3"), &p), 0u);
  EXPECT_EQ(p.enable_bits, (1ull << 32) | 5);
  EXPECT_STREQ(reinterpret_cast<char *>(p.profiles_list[2]), "port1-profile-2");
  p.version = 2;
  EXPECT_EQ(GetNivPortProfile(a, &p), ZVMAPI_UNSUPPORTED_VERSION);
  p.version = 1;
  EXPECT_EQ(GetNivPortProfile(lib.Fn("vmnic14"), &p), ZVMAPI_NOT_SUPPORTED_NIC) << "no profile region";

  // A blank block: eight functions from the port-0 MAC in steps of two, 25 % maximum, and
  // iSCSI on each port's first function.
  U32 at = 0, len = 0;
  ASSERT_EQ(Get86531CfgOffsetLen(a, 0xD0000001, &at, &len), 0u);
  lib.Poke("BX2", at, std::string(1124, '\0'));
  memset(&n, 0, sizeof n);
  n.version = 1;
  ASSERT_EQ(Get86531NivCfg(a, &n), 0u);
  for (int i = 0; i < 8; ++i) {
    const U8 mac[8] = {0x02, 0x7A, 0x11, 0x04, 0x00, (U8)(2 * i), 0, 0};
    EXPECT_EQ(memcmp(&n.func_cfg[i].net_mac_addr, mac, 8), 0) << i;
    EXPECT_EQ(n.func_cfg[i].bw_max, 25u) << i;
    EXPECT_EQ(n.func_cfg[i].flags & ZV_PART_FUNC_ISCSI, i < 2 ? ZV_PART_FUNC_ISCSI : 0) << i;
  }
}

TEST(Config86531, NivProfilesOfPortsTwoAndThree) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("BX2").ports(4);  // function 2 is port 2
  Lib lib(h);
  static ZV_NIV_PORT_PROFILES_CFG p;
  p.version = 1;
  EXPECT_EQ(GetNivPortProfile(lib.Fn("vmnic4"), &p), ZVMAPI_NOT_SUPPORTED_NIC);
}

TEST(Config86531, BootBlocksByFunctionAndPort) {
  Lib lib;
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  U32 len = 0;
  ASSERT_EQ(Get86531IscsiCfg(a, nullptr, &len), 0u);
  EXPECT_EQ(len, 1024u);
  U8 buf[1024];
  len = 16;
  EXPECT_EQ(Get86531IscsiCfg(a, buf, &len), ZVMAPI_BUFSHORT);
  EXPECT_EQ(len, 16u);
  len = sizeof buf;
  ASSERT_EQ(Get86531FcoeCfg(a, buf, &len), 0u);
  EXPECT_EQ(Word(std::string(reinterpret_cast<char *>(buf), 4), 0), 0x01030000u);
  // Panorix-managed: iSCSI by port, the third and fourth images.
  std::string log = lib.Logged([&] { Get86531IscsiCfg(lib.Fn("vmnic24"), nullptr, &len); });
  EXPECT_NE(log.find("type 0x80000001"), std::string::npos) << log;
  log = lib.Logged([&] { Get86531IscsiCfg(lib.Fn("vmnic23"), nullptr, &len); });
  EXPECT_NE(log.find("type 0x90000001"), std::string::npos) << log;
  EXPECT_EQ(Set86531FcoeCfg(a, buf, 1020), ZVMAPI_INVALID_PARAMETER);
  buf[0] = 0x11, buf[3] = 0x44;
  ASSERT_EQ(Set86531FcoeCfg(a, buf, sizeof buf), 0u);
  EXPECT_EQ(buf[0], 0x44) << "the caller's words come back reversed";
}

}  // namespace
