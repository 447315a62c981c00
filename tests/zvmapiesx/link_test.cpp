// Link status: one function with its addresses, by version and family; a list of them with
// an unknown handle among them.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "adapter_helpers.h"
#include "zv_lifecycle.h"
#include "zv_link.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;
using zvmtest::linkRecord;

using zvmtest::kUntouched;

// A name the library does not know records a failure but does not stop the test: the caller goes
// on with handle 0.
U32 handleOf(const std::string &name) {
  ADAPTER_INFO *a = byService(name);
  EXPECT_NE(a, nullptr) << name;
  return a ? a->index : 0;
}

class Link : public ::testing::Test {
 protected:
  // Declared as a member so that the simulated host exists before SetUp initialises the library
  // and is still there when TearDown shuts it down.
  zvsim::Session s;  // the built-in host
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  // Loops on the library's own count, so a test that has already uninitialised, as ListOfFunctions
  // does, leaves nothing to undo here.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
};

TEST_F(Link, OneFunctionWithItsAddresses) {
  ZV_LINK_STATUS_EX r = linkRecord(4);
  // The DHCP state is judged by the address the record held before the read: the first read
  // brings the address, the second the state.
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic2"), &r), 0u);
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic2"), &r), 0u);
  EXPECT_EQ(r.link_status.link_status, 1u);
  EXPECT_EQ(r.link_status.link_speed, 5u) << "10 Gb/s";
  EXPECT_EQ(r.link_status.duplex_mode, 1u);
  // The same speed in Kbps: 10 Gb/s is 10,000,000, in step with speed code 5 above.
  EXPECT_EQ(r.line_speed_Kbps, 10000000u);
  EXPECT_EQ(r.driver_loaded, 1u);
  EXPECT_EQ(r.return_code, 0u);
  EXPECT_EQ(r.handle, handleOf("vmnic2"));
  EXPECT_STREQ(r.ip_addr, "192.0.2.10");
  EXPECT_STREQ(r.subnet_mask, "255.255.255.0");
  EXPECT_EQ(r.dhcp_enabled, 1u) << "a current lease";
  EXPECT_STREQ(r.permanent_mac_addr, "027A11040000");
  EXPECT_EQ(r.mtu, 1500u);
  EXPECT_EQ(r.major_version_number, 7u);
  EXPECT_EQ(r.ol_task.valid, kUntouched) << "offload records are not filled";

  // The record's version is checked on both sides of the accepted range: 5 and 0 both give 54,
  // while 1 to 4 pass in the tests here.
  r = linkRecord(5);
  EXPECT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic2"), &r), 54u);
  r = linkRecord(0);
  EXPECT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic2"), &r), 54u);
  EXPECT_EQ(ZVmapiRetrieveLinkStatusEx(999, &r), 4u);
  EXPECT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic2"), nullptr), 5u);
}

TEST_F(Link, VersionsFillTheirFieldsOnly) {
  // The phy speed arrives with version 2 and flow control with version 3. A field that still holds
  // kUntouched after the call was not written, which is how a record of an older version shows
  // that nothing newer was filled in.
  struct Case {
    U32 version;
    bool phy, flow;
  } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, true, true}};
  for (const Case &c : cases) {
    ZV_LINK_STATUS_EX r = linkRecord(c.version);
    ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic0"), &r), 0u);
    EXPECT_EQ(r.phy_link_speed_mbps != kUntouched, c.phy) << c.version;
    EXPECT_EQ(r.flow_ctrl != kUntouched, c.flow) << c.version;
    EXPECT_EQ(r.line_speed_Kbps, 1000000u);
  }
}

TEST_F(Link, DownPortsAndNativeFunctions) {
  ZV_LINK_STATUS_EX r = linkRecord(4);
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic3"), &r), 0u);  // BX2 port 1
  EXPECT_EQ(r.link_status.link_status, 0u);
  EXPECT_EQ(r.link_status.link_speed, 0u);
  // The host changes after the library was initialised and the same record is read again, so a
  // status remembered from start-up would fail here.
  s.set("BX2.1", "link", "up 10000 full");
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic3"), &r), 0u);
  EXPECT_EQ(r.link_status.link_status, 1u) << "read live";

  // A fresh record, so the "up" just read for vmnic3 cannot pass for the answer about vmnic30.
  r = linkRecord(4);
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic30"), &r), 0u);
  EXPECT_EQ(r.link_status.link_status, 1u) << "from the native channel";
  EXPECT_EQ(r.line_speed_Kbps, 25000000u);
  s.set("K25.0", "link", "down");
  ASSERT_EQ(ZVmapiRetrieveLinkStatusEx(handleOf("vmnic30"), &r), 0u);
  EXPECT_EQ(r.link_status.link_status, 0u);
}

TEST_F(Link, ListOfFunctions) {
  // Each record carries its own version and handle, so one call mixes versions 4 and 2 with a
  // handle that does not exist.
  ZV_LINK_STATUS_EX a = linkRecord(4, handleOf("vmnic2")), b = linkRecord(4, 999), c = linkRecord(2, handleOf("vmnic30"));
  ZV_LINK_STATUS_EX *list[] = {&a, &b, &c};
  ASSERT_EQ(ZVmapiRetrieveMultiLinkStatus(list, 3), 0u);
  EXPECT_EQ(a.return_code, 0u);
  EXPECT_EQ(a.line_speed_Kbps, 10000000u);
  EXPECT_STREQ(a.ip_addr, "192.0.2.10") << "the addresses come from the one read for all";
  // An unknown handle is reported in its own record; the call as a whole still returns 0 and the
  // record after it is filled.
  EXPECT_EQ(b.return_code, 4u);
  EXPECT_EQ(c.return_code, 0u);
  EXPECT_EQ(c.link_status.link_status, 1u);
  // A null entry, unlike an unknown handle, fails the whole call.
  ZV_LINK_STATUS_EX *withNull[] = {&a, nullptr};
  EXPECT_EQ(ZVmapiRetrieveMultiLinkStatus(withNull, 2), 5u);
  ZVmapiUninitialize();
  EXPECT_EQ(ZVmapiRetrieveMultiLinkStatus(list, 3), 39u);
  EXPECT_EQ(ZVmapiRetrieveLinkStatusEx(1, &a), 39u);
}

}  // namespace
