// Diagnostics of a PCI function: the supported-test mask from its records, diagnostic mode
// on a simulated host (retries while the adapter is locked elsewhere) and the self-tests'
// library answers.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "XmFunction.h"
#include "XmHost.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "zv_ids.h"
#include "zvsim/session.h"

namespace {

struct Records {
  U32 family = 4, mfMode = 0, supportedFlags = 0, familyVersion = 13, media = 1, chipId = 0, phyId = 0;
};

// The one function of a port built from the records, refreshed as the port refreshes it.
struct OneFunction {
  explicit OneFunction(const Records& r) {
    ZV_ADAPTER_INFO_EX rec;
    memset(&rec, 0, sizeof rec);
    rec.version = 16;
    rec.adap_info.nic_type = r.family;
    rec.bus_no = 5;
    rec.vendor_id = ZV_VID_MAKER;
    rec.media_type = r.media;
    rec.chip_rev_id = r.chipId << 12;
    rec.phy_id = r.phyId;
    ZV_ORBN_ADAPTER_INFO_EX orbn;
    memset(&orbn, 0, sizeof orbn);
    orbn.version = r.familyVersion;
    orbn.mf_mode = r.mfMode;
    orbn.SupportedFlags = r.supportedFlags;
    port.SetIdAndHandles("0#5#0", {100}, 0, {rec}, {orbn});
    port.refresh(0xFFFFFFFF);
    EXPECT_EQ(port.GetFunction(U16(0), fn), 0u);
  }
  XmPhysicalPort port;
  VrnAutoRefCountObjPtr<XmFunction> fn;
};

TEST(FunctionDiag, SupportedTestMask) {
  const U32 kBootDevice = 1u << 3, kLoopbackOff = 1u << 12;
  struct Case {
    const char* name;
    Records r;
    U16 mask, count;
  };
  const std::vector<Case> cases = {
      {"864xx multi-function", {5, 1, 0, 13, 1, 0, 0}, 0x0124, 3},
      {"7412 iSCSI boot device", {4, 0, kBootDevice, 13, 1, 0, 0}, 0x0104, 2},
      {"864xx iSCSI boot device", {5, 0, kBootDevice, 13, 1, 0, 0}, 0x0104, 2},
      {"867xx iSCSI boot device", {6, 0, kBootDevice, 13, 4, 0, 0}, 0x0104, 2},
      {"Harrow3", {2, 0, 0, 13, 1, 0, 0}, 0, 0},
      {"unsupported", {0, 0, 0, 13, 1, 0, 0}, 0, 0},
      {"7412 copper: every test", {4, 0, 0, 13, 1, 0, 0}, 0x01EF, 8},
      {"7412 fibre: no PHY loopback, no MII", {4, 0, 0, 13, 4, 0, 0}, 0x016D, 6},
      {"867xx fibre: PHY loopback, no MII", {6, 0, 0, 13, 4, 0, 0}, 0x01ED, 7},
      {"864xx loopback off", {5, 0, kLoopbackOff, 13, 1, 0, 0}, 0x016D, 6},
      {"864xx loopback bit of a version-0 record", {5, 0, kLoopbackOff, 0, 1, 0, 0}, 0x01ED, 7},
      {"chip 8: no MAC loopback", {6, 0, 0, 13, 1, 8, 0}, 0x01AD, 6},
      {"further 1G chip", {4, 0, 0, 13, 1, 0x7423, 0}, 0x01EF, 8},
      {"Senna of another PHY", {4, 0, 0, 13, 1, 0x86810, 0x12345670}, 0x016D, 6},
      {"Senna of the maker's PHY", {4, 0, 0, 13, 1, 0x86810, 0xBC050C73}, 0x01EF, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OneFunction f(c.r);
    EXPECT_EQ(f.fn->GetTestFlags(), c.mask);
    EXPECT_EQ(f.fn->GetTestCount(), c.count);
    if (c.mask == 0) {
      EXPECT_EQ(f.fn->InitDiag(), 1u);
      EXPECT_EQ(f.fn->UnInitDiag(), 1u);
      EXPECT_FALSE(f.fn->IsInDiag());
    }
  }
}

class FunctionDiagOnHost : public ::testing::Test {
 protected:
  // The references go before the tree does.
  void TearDown() override {
    fn = static_cast<XmFunction*>(nullptr);
    host = static_cast<XmHost*>(nullptr);
    DestroyXmHost();
  }
  // The function of vmnic0 (the 7419 board at bus 3).
  void SetUp() override {
    host = GetXmHost();
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    ASSERT_EQ(host->GetPhyAdapter("0#3#0", adapter), 0u);
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    ASSERT_EQ(adapter->GetPhyPort(U16(0), port), 0u);
    ASSERT_EQ(port->GetFunction(U16(0), fn), 0u);
    ASSERT_STREQ(fn->GetId(), "3:0:0");
  }
  // The diagnostic lock's tries since `mark`, and how many of them were refused.
  std::pair<size_t, size_t> lockTries(uint64_t mark) const {
    zvsim::Journal tries = s.journal().since(mark).where("op=sem:wait");
    return {tries.size(), tries.where("fault").size()};
  }
  zvsim::Session s;
  VrnAutoRefCountObjPtr<XmHost> host;
  VrnAutoRefCountObjPtr<XmFunction> fn;
};

TEST_F(FunctionDiagOnHost, InitDiagRetriesWhileTheAdapterIsLockedElsewhere) {
  // Locked for two tries, free at the third.
  s.fault("* sem:wait errno=EAGAIN nth=1");
  s.fault("* sem:wait errno=EAGAIN nth=2");
  uint64_t m = s.journal().mark();
  EXPECT_EQ(fn->InitDiag(), 0u);
  EXPECT_TRUE(fn->IsInDiag());
  EXPECT_EQ(lockTries(m), std::make_pair(size_t(3), size_t(2)));
  EXPECT_EQ(fn->UnInitDiag(), 0u);
  EXPECT_FALSE(fn->IsInDiag());

  // Locked for all five tries: refused, and not in diagnostic mode.
  s.clearFaults();
  s.fault("* sem:wait errno=EAGAIN always");
  m = s.journal().mark();
  EXPECT_EQ(fn->InitDiag(), 1u);
  EXPECT_FALSE(fn->IsInDiag());
  EXPECT_EQ(lockTries(m), std::make_pair(size_t(5), size_t(5)));
  s.clearFaults();
}

TEST_F(FunctionDiagOnHost, SelfTestsAnswerTheLibrarysCodes) {
  // Outside diagnostic mode every test is refused by the library with its own code.
  EXPECT_EQ(fn->TestEEPROM(), 79u);
  EXPECT_EQ(fn->TestLoopBackMAC(), 79u);
  EXPECT_EQ(fn->SuspendDriver(false), 79u);
  ASSERT_EQ(fn->InitDiag(), 0u);
  EXPECT_EQ(fn->SuspendDriver(false), 0u);
  EXPECT_EQ(fn->TestCPU(), 36u);  // no CPU test through this driver
  EXPECT_EQ(fn->ResumeDriver(false), 0u);
  EXPECT_EQ(fn->UnInitDiag(), 0u);
  EXPECT_FALSE(fn->IsInDiag());
}

}  // namespace
