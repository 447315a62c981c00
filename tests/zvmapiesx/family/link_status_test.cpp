// Link status per record version and family, the address information, the storage children's
// records, the Harrow3 road through the PHY and the boot-device checks, against the built-in
// host (temperatures set on BN4 and K25).
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "adapter_helpers.h"
#include "zv_family.h"
#include "zv_lifecycle.h"
#include "zv_link.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/host_spec.h"
#include "zvsim/journal.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;
using zvmtest::linkRecord;

using zvmtest::kUntouched;

ADAPTER_INFO *child(ADAPTER_INFO *head, const char *name) {
  for (ADAPTER_INFO *a = head; a; a = a->next)
    if (zvmtest::svc(a) == name) return a;
  return nullptr;
}

zvsim::HostSpec host() {
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.adapter("K25").set("temperature", "46");
  h.adapter("BN4").set("temperature", "40");
  return h;
}

class LinkStatus : public ::testing::Test {
 protected:
  zvsim::Session s{host()};
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  U32 h(const char *name) { return byService(name)->index; }
};

TEST_F(LinkStatus, EachVersionFillsItsFieldsOnEveryFamily) {
  struct Family {
    const char *svc;
    U32 kbps;
    // Version 4 reads the chip's temperature as the firmware reports it: half degrees on the
    // 864xx, whole degrees on the 867xx; 0: none.
    U32 halfCelsius;
  } families[] = {{"vmnic0", 1000000, 0}, {"vmnic2", 10000000, 124}, {"vmnic20", 10000000, 80},
                  {"vmnic30", 25000000, 46}};
  for (const Family &f : families) {
    for (U32 v = 1; v <= 4; ++v) {
      ZV_LINK_STATUS_EX r = linkRecord(v);
      ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(h(f.svc), &r), 0u) << f.svc << " v" << v;
      EXPECT_EQ(r.link_status.link_status, 1u) << f.svc;
      EXPECT_EQ(r.link_status.duplex_mode, 1u) << f.svc;
      EXPECT_EQ(r.line_speed_Kbps, f.kbps) << f.svc;
      EXPECT_EQ(r.driver_loaded, 1u);
      EXPECT_EQ(r.return_code, 0u);
      EXPECT_EQ(r.handle, h(f.svc));
      EXPECT_NE(r.mtu, kUntouched);
      EXPECT_EQ(r.phy_link_speed_mbps != kUntouched, v >= 2) << f.svc << " v" << v;
      EXPECT_EQ(r.flow_ctrl != kUntouched, v >= 3) << f.svc << " v" << v;
      EXPECT_EQ(r.temperature_in_half_celsius, v == 4 && f.halfCelsius ? f.halfCelsius : kUntouched)
          << f.svc << " v" << v;
      EXPECT_EQ(r.ol_conn.valid, kUntouched) << "offload records are not filled";
    }
  }
  // The address information of the single-function read.
  ZV_LINK_STATUS_EX r = linkRecord(4);
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(h("vmnic2"), &r), 0u);
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(h("vmnic2"), &r), 0u);
  EXPECT_STREQ(r.ip_addr, "192.0.2.10");
  EXPECT_STREQ(r.subnet_mask, "255.255.255.0");
  EXPECT_EQ(r.dhcp_enabled, 1u);
  // The 7412 driver facts: no 0x160000 on vrn2, so the management bits stay clear.
  auto m = s.journal().mark();
  r = linkRecord(4);
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(h("vmnic0"), &r), 0u);
  EXPECT_EQ(r.SupportedFlags & 0x1C0u, 0u);
  EXPECT_FALSE(s.journal().since(m).where("if=vmnic0", "op=priv:3", "reg=0x40c").empty());
  EXPECT_TRUE(s.journal().since(m).where("reg=0x160000").empty());
}

TEST_F(LinkStatus, StorageChildrenGetTheirStateOnly) {
  ADAPTER_INFO *f = child(xmapi.fcoe_list_head, "fcoe_vmnic5");
  ADAPTER_INFO *i = child(xmapi.iscsi_list_head, "iscsi_vmnic4");
  ASSERT_NE(f, nullptr);
  ASSERT_NE(i, nullptr);
  for (ADAPTER_INFO *c : {f, i})
    for (U32 v = 1; v <= 4; ++v) {
      ZV_LINK_STATUS_EX r = linkRecord(v);
      ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(c->index, &r), 0u);
      EXPECT_EQ(r.driver_loaded, 1u);
      EXPECT_EQ(r.handle, c->index);
      EXPECT_EQ(r.return_code, 0u);
      EXPECT_EQ(r.phy_link_speed_mbps, v >= 2 ? 0u : kUntouched);
      ZV_LINK_STATUS_EX untouched = linkRecord(v);
      untouched.driver_loaded = r.driver_loaded;
      untouched.handle = r.handle;
      untouched.return_code = r.return_code;
      untouched.phy_link_speed_mbps = r.phy_link_speed_mbps;
      EXPECT_EQ(memcmp(&r, &untouched, sizeof r), 0) << zvmtest::svc(c) << " v" << v << ": nothing else";
    }
  // The list: a child gets no addresses, an unknown handle its return code.
  ZV_LINK_STATUS_EX a = linkRecord(4, h("vmnic2")), b = linkRecord(4, 9999), c = linkRecord(4, f->index);
  ZV_LINK_STATUS_EX *list[] = {&a, &b, &c};
  ASSERT_EQ(GetAllIPInfo(list, 3), 0u);
  EXPECT_STREQ(a.ip_addr, "192.0.2.10");
  EXPECT_EQ(b.return_code, 4u);
  EXPECT_EQ(c.dhcp_enabled, kUntouched);
}

TEST_F(LinkStatus, BootDeviceChecksFollowTheBootBitsOfTheFunctionOrItsParent) {
  struct Case {
    U32 bits, boot, ndis, hba, fcoe;
  } cases[] = {{0x0, 0, 0, 0, 0},      {0x8, 1, 0, 0, 0},      {0x808, 1, 1, 0, 0}, {0x800, 0, 0, 0, 0},
               {0x408, 1, 0, 1, 0},    {0x4000, 1, 0, 0, 1},   {0x4C08, 1, 1, 1, 1}};
  ADAPTER_INFO *p = byService("vmnic4");
  ADAPTER_INFO *c = child(xmapi.iscsi_list_head, "iscsi_vmnic4");
  ASSERT_NE(c, nullptr);
  const U32 saved = p->supported_flag;
  for (const Case &k : cases) {
    p->supported_flag = k.bits;
    c->supported_flag = ~k.bits;  // a child answers with its parent's bits
    for (U32 handle : {p->index, c->index}) {
      EXPECT_EQ(IsBootDev(handle), k.boot) << std::hex << k.bits;
      EXPECT_EQ(IsISCSIBootDevNDIS(handle), k.ndis) << std::hex << k.bits;
      EXPECT_EQ(IsISCSIBootDevHBA(handle), k.hba) << std::hex << k.bits;
      EXPECT_EQ(IsFcoeBootDevHBA(handle), k.fcoe) << std::hex << k.bits;
    }
    EXPECT_EQ(IsNicISCSIBootDev(p), (k.bits & 0x8) ? 1 : 0);
    EXPECT_EQ(IsNicFcoeBootDev(p), (k.bits & 0x4000) ? 1 : 0);
  }
  p->supported_flag = saved;
  // An unknown handle answers 4, which a caller that refuses on any non-zero treats as a boot
  // device.
  for (U32 (*check)(U32) : {IsBootDev, IsISCSIBootDevNDIS, IsISCSIBootDevHBA, IsFcoeBootDevHBA})
    EXPECT_EQ(check(9999), 4u);
}

// The Harrow3 road (no function of that family is managed: a family-2 copy of vmnic18's
// record): the chip-level record cannot be had for that driver, so the link state and speed
// are all there is, and the status is still 0.
TEST_F(LinkStatus, Harrow3WithoutItsChipLevelRecord) {
  ADAPTER_INFO a = *byService("vmnic18");
  a.adapter.nic_type = ZV_NIC_HR3;
  ZV_LINK_STATUS ls;
  memset(&ls, 0x5A, sizeof ls);
  auto m = s.journal().mark();
  ASSERT_EQ(RetrieveLinkStatus(&a, &ls, 0), 0u);
  EXPECT_EQ(ls.link_status, 1u);
  EXPECT_EQ(ls.link_speed, 3u) << "1 Gb/s";
  EXPECT_EQ(ls.local_Rx_status, kUntouched);
  EXPECT_TRUE(s.journal().since(m).where("op=mii:read").empty());
}

}  // namespace
