// The identity and control fronts on the built-in simulated host: the service name and the
// handle of a name, the PCI identity, the pass-through socket request, enabling and
// disabling a function (with its boot-device protection) and the IPv4 facts.
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <string.h>

#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "front_fixture.h"
#include "zv_control.h"
#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::byService;

using Control = zvmtest::FrontTest;

TEST(ControlStopped, FrontsAnswer39BeforeTheirOtherChecksExceptTheNullResultOfTheSocketRequest) {
  zvsim::Session s;
  char name[32];
  U32 handle = 0, len = 0, result = 7;
  ZV_NIC_PCI_INFO pci{};
  pci.version = 1;
  EXPECT_EQ(ZVmapiGetServiceName(1, name, sizeof name), 39u);
  EXPECT_EQ(ZVmapiGetHandleByServiceName("vmnic0", &handle), 39u);
  // Null arguments do not change the answer while the library is stopped; the argument checks come
  // after the state.
  EXPECT_EQ(ZVmapiGetHandleByServiceName(nullptr, nullptr), 39u);
  EXPECT_EQ(ZVmapiGetNicPciInfo(1, &pci), 39u);
  EXPECT_EQ(ZVmapiEnableDevice(1, 2), 39u);
  EXPECT_EQ(ZVmapiGetIpAddrInfo(1, 0, nullptr, &len), 39u);
  // The exception: the result pointer is tested before the state, because the call clears the
  // result even when it then fails.
  EXPECT_EQ(ZVmapiDoNicIOCTL(1, SIOCGIFFLAGS, nullptr, 0, nullptr, nullptr, nullptr), 5u);
  EXPECT_EQ(ZVmapiDoNicIOCTL(1, SIOCGIFFLAGS, nullptr, 0, nullptr, nullptr, &result), 39u);
  EXPECT_EQ(result, 0u) << "cleared before anything else";
}

TEST_F(Control, ServiceNameNeedsRoomForItsTerminator) {
  char buf[16];
  memset(buf, 'x', sizeof buf);
  // "vmnic30" is 7 characters and needs 8 bytes with its terminator, so 7 is the largest size that
  // must fail.
  EXPECT_EQ(ZVmapiGetServiceName(h("vmnic30"), buf, 7), 3u);
  EXPECT_EQ(buf[0], '\0') << "an empty text after a short buffer";
  EXPECT_EQ(ZVmapiGetServiceName(h("vmnic30"), buf, 8), 0u);
  EXPECT_STREQ(buf, "vmnic30");
  EXPECT_EQ(ZVmapiGetServiceName(h("vmnic30"), nullptr, 8), 5u);
  EXPECT_EQ(ZVmapiGetServiceName(0xFFFF, buf, sizeof buf), 4u);
  child("vmnic2", ZV_NIC_FCOE, 900);
  EXPECT_EQ(ZVmapiGetServiceName(900, buf, sizeof buf), 0u) << "children are searched too";
  EXPECT_STREQ(buf, "fcoe_vmnic2");
  // The flag is set on the list record itself, and the front then answers 15 although the buffer
  // has room for the name.
  byService("vmnic2")->flags |= ZVMAPI_MINIPORT_NOT_INSTALLED;
  EXPECT_EQ(ZVmapiGetServiceName(h("vmnic2"), buf, sizeof buf), 15u);
}

TEST_F(Control, HandleByServiceNameIgnoresCaseAndFindsChildren) {
  U32 handle = 99;
  EXPECT_EQ(ZVmapiGetHandleByServiceName("VMNIC30", &handle), 0u);
  EXPECT_EQ(handle, h("vmnic30"));
  child("vmnic2", ZV_NIC_ISCSI, 901);
  EXPECT_EQ(ZVmapiGetHandleByServiceName("iscsi_vmnic2", &handle), 0u);
  EXPECT_EQ(handle, 901u);
  EXPECT_EQ(ZVmapiGetHandleByServiceName("vmnic99", &handle), 51u);
  // A failed search clears the handle, so the value of the earlier hit cannot be used by mistake.
  // An empty name is an argument error, 5, and not a search without a hit, 51.
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(ZVmapiGetHandleByServiceName("", &handle), 5u);
  EXPECT_EQ(ZVmapiGetHandleByServiceName("vmnic30", nullptr), 5u);
}

TEST_F(Control, PciInfoFillsTheFieldsOfItsVersion) {
  ADAPTER_INFO *r = byService("vmnic2");
  ZV_NIC_PCI_INFO p;
  // The pattern shows which bytes a call writes. A version 1 record ends at byte 92, and a caller
  // built for it may own no memory beyond, so the bytes from there on must keep 0xA5.
  memset(&p, 0xA5, sizeof p);
  p.version = 1;
  ASSERT_EQ(ZVmapiGetNicPciInfo(r->index, &p), 0u);
  // The list keeps these ids in 32 bits and the record in 16, so the comparison narrows them
  // first.
  EXPECT_EQ(p.vendor_id, (U16)r->vendor_id);
  EXPECT_EQ(p.device_id, (U16)r->device_id);
  EXPECT_EQ(p.subsystem_id, (U16)r->subsystem_id);
  EXPECT_STREQ(p.manufacturer, reinterpret_cast<const char *>(r->manufacturer));
  const unsigned char *raw = reinterpret_cast<const unsigned char *>(&p);
  for (size_t i = 92; i < sizeof p; ++i) ASSERT_EQ(raw[i], 0xA5) << "byte " << i << " of a version-1 record";
  p.version = 2;
  ASSERT_EQ(ZVmapiGetNicPciInfo(r->index, &p), 0u);
  EXPECT_EQ(p.bus_no, 4u);
  EXPECT_EQ(p.function_no, 0u);
  EXPECT_EQ(p.revision, r->revision);
  p.version = 3;
  EXPECT_EQ(ZVmapiGetNicPciInfo(r->index, &p), 54u);
  EXPECT_EQ(ZVmapiGetNicPciInfo(r->index, nullptr), 5u);
}

TEST_F(Control, EnableDeviceSendsZeroedRequestsAndStopsAfterAFailedDisable) {
  const U32 vmnic2 = h("vmnic2");
  // Request priv:2 disables and priv:1 enables. Mode 2 is a restart and sends both in that order,
  // mode 0 sends just the disable and mode 1 just the enable.
  struct Case {
    U32 mode;
    std::vector<std::string> sent;
  } cases[] = {{2, {"priv:2", "priv:1"}}, {0, {"priv:2"}}, {1, {"priv:1"}}};
  for (const Case &c : cases) {
    auto m = s.journal().mark();
    EXPECT_EQ(ZVmapiEnableDevice(vmnic2, c.mode), 0u) << c.mode;
    EXPECT_EQ(s.journal().since(m).where("if=vmnic2", "op=priv:*").values("op"), c.sent) << c.mode;
  }
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiEnableDevice(vmnic2, 3), 5u);
  EXPECT_TRUE(s.journal().since(m).where("op=priv:*").empty());

  // With the disable made to fail, the restart must end there with 28; sending the enable anyway
  // would hide that the function was not taken down.
  s.fault("vmnic2 priv:2 errno=EIO");
  m = s.journal().mark();
  EXPECT_EQ(ZVmapiEnableDevice(vmnic2, 2), 28u);
  EXPECT_EQ(s.journal().since(m).where("if=vmnic2", "op=priv:*").values("op"), std::vector<std::string>{"priv:2"});
}

TEST_F(Control, EnableDeviceNeverSwitchesABootDeviceOrAStorageChild) {
  // The answer depends on the boot bits together with the kind of target. An iSCSI child alone
  // gives 200; with 0x8 and 0x400 set on vmnic2 it gives 254, and vmnic2 itself with 0x8 gives
  // 251.
  struct Case {
    const char *what;
    U32 bits;  // supported_flag of vmnic2
    U32 childType;
    ZV_STATUS want;
  } cases[] = {
      {"iSCSI boot", 0x8, 0, 251},
      {"FCoE boot", 0x4000, 0, 251},
      {"iSCSI child", 0, ZV_NIC_ISCSI, 200},
      {"iSCSI boot through the offload", 0x8 | 0x400, ZV_NIC_ISCSI, 254},
      {"FCoE child", 0, ZV_NIC_FCOE, 200},
      {"FCoE boot child", 0x4000, ZV_NIC_FCOE, 254},
  };
  U32 next = 910;
  for (const Case &c : cases) {
    byService("vmnic2")->supported_flag = c.bits;
    // Type 0 aims at vmnic2 itself; otherwise a new child is made, after the flags of its parent
    // are set, with a handle of its own because the earlier children are still there.
    U32 target = c.childType ? child("vmnic2", c.childType, next++)->index : h("vmnic2");
    auto m = s.journal().mark();
    EXPECT_EQ(ZVmapiEnableDevice(target, 2), c.want) << c.what;
    EXPECT_TRUE(s.journal().since(m).where("op=priv:*").empty()) << c.what;
  }
  byService("vmnic2")->supported_flag = 0;
  EXPECT_EQ(ZVmapiEnableDevice(h("vmnic18"), 1), 131u) << "a driver the library does not manage";
}

TEST_F(Control, IpFactsAreTheHostRoutinesTextsEmptyWhereThePlatformHasNone) {
  const U32 vmnic2 = h("vmnic2");
  U32 len = 0;
  // Type 7 is not a valid type, yet the call succeeds: with a null buffer the size is answered
  // before the type is checked.
  EXPECT_EQ(ZVmapiGetIpAddrInfo(vmnic2, 7, nullptr, &len), 0u) << "a null buffer asks for the size";
  EXPECT_EQ(len, 256u);
  char buf[256];
  for (U32 type : {0u, 1u, 2u}) {
    // Filling the buffer and presetting the length to 99 proves that the empty text and the 0 are
    // written by the call.
    memset(buf, 'x', sizeof buf);
    len = 99;
    ASSERT_EQ(ZVmapiGetIpAddrInfo(vmnic2, type, buf, &len), 0u) << type;
    EXPECT_STREQ(buf, "") << "the IPv4 routines are not served on this platform";
    EXPECT_EQ(len, 0u);
  }
  EXPECT_EQ(ZVmapiGetIpAddrInfo(vmnic2, 3, buf, &len), 5u);
  EXPECT_EQ(ZVmapiGetIpAddrInfo(vmnic2, 0, buf, nullptr), 5u);
  EXPECT_EQ(ZVmapiGetIpAddrInfo(0xFFFF, 0, buf, &len), 4u);
}

TEST_F(Control, SocketRequestGivesTheSystemErrorNumber) {
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strcpy(ifr.ifr_name, "vmnic2");
  U32 result = 99;
  EXPECT_EQ(ZVmapiDoNicIOCTL(h("vmnic2"), SIOCGIFFLAGS, &ifr, 0, nullptr, nullptr, &result), 0u);
  EXPECT_EQ(result, 0u);
  EXPECT_NE(ifr.ifr_flags & IFF_UP, 0);
  // The handle is still that of vmnic2 but the request names an interface that does not exist. The
  // front therefore passes its own checks, the system call fails, and the caller gets 28 with
  // ENODEV in the result.
  strcpy(ifr.ifr_name, "nosuch0");
  EXPECT_EQ(ZVmapiDoNicIOCTL(h("vmnic2"), SIOCGIFFLAGS, &ifr, 0, nullptr, nullptr, &result), 28u);
  EXPECT_EQ(result, (U32)ENODEV);
}

}  // namespace
