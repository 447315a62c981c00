// The 867xx family layer through the library fronts on the built-in simulated host:
// partitioning on the three roads, SR-IOV and the storage boot image, the firmware inventory
// and the transceiver pages.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "test_root.h"
#include "zv_config_fronts.h"
#include "zv_lifecycle.h"
#include "zv_nvram_fronts.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using Strings = std::vector<std::string>;

class Fronts867 : public ::testing::Test {
 protected:
  zvsim::Session s;  // the built-in host
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  U32 h(const char *svc) {
    ADAPTER_INFO *a = zvmtest::byService(svc);
    EXPECT_NE(a, nullptr) << svc;
    return a ? a->index : 0;
  }
  zvsim::Journal since(uint64_t m) { return s.journal().since(m); }
  std::string nvm(const char *adapter) { return zvtest::readFile(s.dir() + "/state/adapters/" + adapter + "/nvm.bin"); }
  ZV_867XX_NIC_PART_CFG partition(const char *svc) {
    ZV_867XX_NIC_PART_CFG c;
    memset(&c, 0, sizeof c);
    c.version = 8;
    EXPECT_EQ(ZVmapiGet867XXNicPartCfg(h(svc), &c), 0u) << svc;
    return c;
  }
};

TEST_F(Fronts867, PartitioningOnEachRoad) {
  // Kite: a stored change needs a reboot; a bandwidth-only change goes live.
  ZV_867XX_NIC_PART_CFG c = partition("vmnic30");
  c.port_cfg[0].flow_control = 1;
  EXPECT_EQ(ZVmapiSet867XXNicPartCfg(h("vmnic30"), &c), 201u);
  c.func_cfg[0].max_bw = 70;
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiSet867XXNicPartCfg(h("vmnic30"), &c), 0u);
  EXPECT_EQ(since(m).where("op=cb17:5").values("max_bw"), (Strings{"70"}));
  // KiteP: one personality changed, one option sent.
  c = partition("vmnic36");
  c.func_cfg[2].flags = 0x9;  // FCoE in place of iSCSI
  m = s.journal().mark();
  EXPECT_EQ(ZVmapiSet867XXNicPartCfg(h("vmnic36"), &c), 201u);
  EXPECT_EQ(since(m).where("op=cb16:37").values("option"), (Strings{"92"}));
  // Wren: a refused record writes nothing.
  c = partition("vmnic32");
  c.func_cfg[0].pf_allocation = 128;
  const std::string before = nvm("W4");
  EXPECT_EQ(ZVmapiSet867XXNicPartCfg(h("vmnic32"), &c), 5u);
  EXPECT_EQ(nvm("W4"), before);
}

TEST_F(Fronts867, SriovAndTheStorageBootImage) {
  EXPECT_EQ(ZVmapiSetSRIOVforSF(h("vmnic30"), 1, 127), 201u);
  EXPECT_EQ(ZVmapiSetSRIOVforSF(h("vmnic30"), 1, 128), 5u);
  U32 sriov = 9, vfs = 9;
  EXPECT_EQ(ZVmapiGetSRIOVforSF(h("vmnic30"), &sriov, &vfs), 0u);
  EXPECT_EQ(vfs, 127u);
  U32 len = 0;
  EXPECT_EQ(ZVmapiGetIscsiCfg(h("vmnic30"), nullptr, &len), 0u);
  EXPECT_EQ(len, 24584u);
  std::vector<U8> img(len);
  ASSERT_EQ(ZVmapiGetIscsiCfg(h("vmnic30"), img.data(), &len), 0u);
  EXPECT_EQ(ZVmapiSetIscsiCfg(h("vmnic30"), img.data(), 24584), 5u) << "the record is 4 bytes shorter";
}

TEST_F(Fronts867, InventoryAndTransceiverPages) {
  std::unique_ptr<ZV_FW_INFO_867XX_EX> fw(new ZV_FW_INFO_867XX_EX);
  memset(fw.get(), 0, sizeof *fw);
  fw->version = 5;
  ASSERT_EQ(ZVmapiGet867XXFwInfoEx(h("vmnic30"), fw.get()), 0u);
  EXPECT_STREQ(reinterpret_cast<const char *>(fw->wba_ver), "legacy WBA 7.2.16;EFI x64 2.0.0.1");
  EXPECT_STREQ(reinterpret_cast<const char *>(fw->mfw_ver), "8.50.12.0");
  ZV_DMIDATA d;
  memset(&d, 0, sizeof d);
  d.version = 2;
  ASSERT_EQ(ZVmapiGetDecodedSFPData(h("vmnic30"), &d), 0u);
  EXPECT_EQ(d.dataA0[0], 0x03);
  memset(&d, 0, sizeof d);
  d.version = 2;
  ASSERT_EQ(ZVmapiGetDecodedSFPData(h("vmnic31"), &d), 0u) << "an empty cage reads as zero pages";
  EXPECT_EQ(d.dataA0[0], 0x00);
  EXPECT_EQ(d.sfp, 0x01000000u) << "not inserted, receive signal lost";
  // A page the driver cannot read fails the call.
  s.fault("vmnic30 cb25:0 rv=2 once");
  memset(&d, 0, sizeof d);
  d.version = 2;
  EXPECT_NE(ZVmapiGetDecodedSFPData(h("vmnic30"), &d), 0u);
  EXPECT_EQ(d.sfp, 0xFFFFFFFFu);
}

}  // namespace
