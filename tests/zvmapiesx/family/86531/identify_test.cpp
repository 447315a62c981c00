// Chip generations, the port identity of a function on each generation and port mode, the
// shared-memory words it reads, PCIe facts and the chip temperature.
#include <string.h>

#include "b86531_fixture.h"
#include "zv_boards.h"
#include "zvmapi_status.h"

namespace {

using b86531test::Lib;

// One adapter of `fns` functions (vmnic100 on) with the chip, recipe and port count given.
zvsim::HostSpec Scenario(const char *chip, const char *recipe, unsigned ports, unsigned fns, uint32_t spio = 0) {
  zvsim::HostSpec h;
  h.adapter("S").board(zv::board::kB3_10G2P).set("chip", chip).pci("0000:20:00").ports(ports).nvm(recipe);
  if (spio) h.adapter("S").set("port_swap", "on");  // the strap: SPIO bit 3
  for (unsigned f = 0; f < fns; ++f)
    h.function("0000:20:00." + std::to_string(f)).adapter("S").nic("vmnic" + std::to_string(100 + f))
        .driver("vrn2x", "7.15.2").mac("027A112000" + std::string(f < 10 ? "0" : "") + std::to_string(f));
  return h;
}

TEST(Identify86531, PortIdentityOnEveryGenerationAndPortMode) {
  struct Case {
    const char *name, *chip, *recipe;
    unsigned ports, fns;
    uint32_t spio;
    const char *nic;
    U32 pf, path, maxPorts, port;
    const char *defaultCfgReg;  // the shared word read for the port's default configuration
  } cases[] = {
      {"B1", "b1", "b1-2p", 2, 2, 0, "vmnic101", 1, 0, 2, 1, "0x3a0320"},
      {"B1 swapped", "b1", "b1-2p", 2, 2, 0x8, "vmnic100", 1, 0, 2, 1, "0x3a0320"},
      {"B1 swapped, odd", "b1", "b1-2p", 2, 2, 0x8, "vmnic101", 0, 0, 2, 0, "0x3a0190"},
      {"B2", "b2", "b2-2p-noext", 2, 2, 0, "vmnic101", 0, 1, 2, 1, "0x3a1190"},
      {"B2 swapped", "b2", "b2-2p-noext", 2, 2, 0x8, "vmnic100", 0, 1, 2, 1, "0x3a0190"},
      {"B3 four ports", "b3", "b3-4p-1g", 4, 8, 0, "vmnic107", 3, 1, 4, 3, "0x3a1320"},
      {"B3 four ports, port 2", "b3", "b3-4p-1g", 4, 8, 0, "vmnic102", 1, 0, 4, 2, "0x3a0320"},
      {"B3 four ports, port 1", "b3", "b3-4p-1g", 4, 8, 0, "vmnic105", 2, 1, 4, 1, "0x3a1190"},
  };
  for (const Case &c : cases) {
    Lib lib(Scenario(c.chip, c.recipe, c.ports, c.fns, c.spio));
    ADAPTER_INFO *a = lib.Fn(c.nic);
    auto m = lib.s.journal().mark();
    ASSERT_EQ(Identify86531Port(a), 0u) << c.name;
    EXPECT_EQ(a->pf_id, c.pf) << c.name;
    EXPECT_EQ(a->path_id, c.path) << c.name;
    EXPECT_EQ(a->uMaxPhyPorts, c.maxPorts) << c.name;
    EXPECT_EQ(a->function_id, c.port) << c.name;
    EXPECT_EQ(lib.s.journal().since(m).where(std::string("reg=") + c.defaultCfgReg).size(), 1u)
        << c.name << "\n" << lib.s.journal().since(m).text();
    // Only the first generations and B2 read the swap strap.
    EXPECT_EQ(lib.s.journal().since(m).where("reg=0xa4fc").size(), strcmp(c.chip, "b3") ? 1u : 0u) << c.name;
  }
}

TEST(Identify86531, FourPortOverrideAndPhyWords) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  // Override valid with four ports; an external PHY of type 0x1100 on port 0 of path 0, and
  // an SFP PHY (0x0900) with a second PHY on path 1.
  h.adapter("BX2").reg(0xA720, 0x3).reg(0x3A0000 + 436, 0x1100).reg(0x3A1000 + 436, 0x0900)
      .reg(0x3A1000 + 412, 0x0200);
  Lib lib(h);
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  ASSERT_EQ(Identify86531Port(a), 0u);
  EXPECT_EQ(a->uMaxPhyPorts, 4u);
  EXPECT_EQ(a->supported_flag & 0x1000, 0u) << "0x1100 is no model of the download";
  EXPECT_FALSE(IsMultiPhy(a));
  ADAPTER_INFO *b = lib.Fn("vmnic3");
  ASSERT_EQ(Identify86531Port(b), 0u);
  EXPECT_EQ(b->supported_flag & 0x1000, 0x1000u);
  EXPECT_TRUE(IsSFPInterface(b));
  EXPECT_TRUE(IsMultiPhy(b));
  EXPECT_TRUE(DevHasSfpInterface(b));
}

TEST(Identify86531, PredicatesAnswerOnlyForTheFamily) {
  ADAPTER_INFO r{};
  r.adapter.nic_type = ZV_NIC_867XX;
  r.chip_rev_id = 0x168E0000;
  r.uExtPhy2 = 0x0100;
  r.vendor_id = zv::board::kB3nKessa2P.vid, r.subsystem_vendor_id = zv::board::kB3nKessa2P.svid;
  r.subsystem_id = zv::board::kB3nKessa2P.sdid;
  EXPECT_FALSE(IsB1(&r) || IsB1_5(&r) || IsB1x(&r) || IsB2(&r) || IsB3(&r));
  EXPECT_FALSE(IsMultiPhy(&r));
  EXPECT_FALSE(IsKessa_NPAR15(&r));
  r.adapter.nic_type = ZV_NIC_86531;
  EXPECT_TRUE(IsB3(&r));
  EXPECT_TRUE(IsMultiPhy(&r));
  EXPECT_TRUE(IsKessa_NPAR15(&r));
  EXPECT_FALSE(IsKessa_MF_Weave10_Mode(&r));
  EXPECT_TRUE(IsZavrenLX2(&r));
  r.chip_rev_id = 0x16500000;
  EXPECT_TRUE(IsB1_5(&r) && IsB1x(&r) && !IsB1(&r));
  U32 base = 7;
  EXPECT_EQ(GetShmemBase2(&r, &base), ZVMAPI_NOT_SUPPORTED_NIC);
  EXPECT_EQ(base, 0u);
}

TEST(Identify86531, PcieLinkManagementBitsAndTemperature) {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("BT4").reg(0x20BC, (32u << 20) | (2u << 16));  // 32 lanes: no width code
  h.adapter("BX2").reg(0x3A0000, 0x1C0 | 0x7);             // management bits of port 0
  Lib lib(h);
  ADAPTER_INFO *a = lib.Fn("vmnic2");
  a->supported_flag = 0x230;
  ASSERT_EQ(ReadObc20VqdDrvInfo(nullptr, a, nullptr), 0u);
  EXPECT_EQ(a->pcie_speed, 50u);
  EXPECT_EQ(a->pcie_width, 6u) << "eight lanes";
  EXPECT_EQ(a->supported_flag & 0x3F0, 0x1C0u);
  ADAPTER_INFO *t = lib.Fn("vmnic10");
  t->pcie_width = 77;
  ASSERT_EQ(ReadObc20VqdDrvInfo(nullptr, t, nullptr), 0u);
  EXPECT_EQ(t->pcie_width, 77u);

  ADAPTER_INFO *f5 = lib.Fn("vmnic5");
  ASSERT_EQ(get_curr_temperature(f5), 0u);
  EXPECT_EQ(f5->temperature_in_half_celsius, 124u);
  EXPECT_EQ(get_curr_temperature(lib.Fn("vmnic30")), ZVMAPI_NOT_SUPPORTED_NIC);
  int vf = -1;
  get_num_vf_vc(lib.Fn("vmnic4"), &vf);
  EXPECT_EQ(vf, 16);
}

}  // namespace
