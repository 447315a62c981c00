// The front pattern against the simulated host: the started check, the diagnostic
// admission, diagnostic mode over the siblings of a multi-function port (with another
// process holding one of them), the self-test roads and their failure codes, the
// on-demand lock and the access key.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter_helpers.h"
#include "zv_boards.h"
#include "zv_fronts.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zvmapi_instance.h"
#include "zvmapi_keys.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

using zvmtest::svc;
using zvmtest::byService;
using zvmtest::HoldProgram;

// An unknown name records a test failure but lets the test go on, and the result is then 0, a
// handle that ZVmapiInitDiag refuses with 4.
U32 handleOf(const std::string &name) {
  ADAPTER_INFO *a = byService(name);
  EXPECT_NE(a, nullptr) << name;
  return a ? a->index : 0;
}

// Two 867xx ports, eight functions of one legacy 864xx adapter (vmnic0..vmnic7, function
// numbers 0..7) and a Harrow3 function.
zvsim::HostSpec frontHost() {
  zvsim::HostSpec h;
  // The bus numbers differ per adapter (3b, 04, 09) because makeMultiFunction picks out the
  // functions of the legacy adapter by bus number 4 alone.
  h.adapter("K").board(zv::board::kKite25G2P).pci("0000:3b:00").ports(2).nvm("blank:1M").reg(0xE0642C, 0x3);
  h.port("K", 0).link(zvsim::Link::up(25000));
  h.function("0000:3b:00.0").adapter("K").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001)
      .mac("027A113B0000");
  h.function("0000:3b:00.1").adapter("K").nic("vmnic31").driver("kpnentv", "8.50.7.0").instance(0x1002)
      .mac("027A113B0001");
  h.adapter("X").board(zv::board::kB3_10G2P).pci("0000:04:00").ports(2).nvm("b3-2p-vlan");  // single function
  h.port("X", 0).link(zvsim::Link::up(10000));
  // The index serves as PCI function number, as interface number and as the last hex digit of the
  // MAC address, so it has to stay a single digit: i = 3 gives 0000:04:00.3, vmnic3 and
  // 027A11040003.
  for (int i = 0; i < 8; ++i)
    h.function("0000:04:00." + std::to_string(i)).adapter("X").nic("vmnic" + std::to_string(i))
        .driver("vrn2x", "7.15.2").mac("027A1104000" + std::to_string(i));
  h.adapter("H").board(zv::board::kHr3_1G1P).pci("0000:09:00").ports(1).nvm("blank:64K");
  h.function("0000:09:00.0").adapter("H").nic("vmnic18").driver("hrx3", "3.40.0").mac("027A11090000");
  return h;
}

class Fronts : public ::testing::Test {
 protected:
  // As a member, the simulated host exists before SetUp starts the library and outlives TearDown,
  // so both the start and the last stop run against it.
  zvsim::Session s{frontHost()};
  void SetUp() override { ASSERT_EQ(ZVmapiInitializeEx(1), 0u); }
  // Stops as often as the library is still started. A test that has already made the last stop
  // itself leaves a count of 0, and the loop does nothing.
  void TearDown() override {
    while (xmapi.init_count > 0) ZVmapiUninitialize();
  }
  // The functions of port 0 of the legacy adapter become one multi-function port.
  void makeMultiFunction() {
    // Edits the library's own records, so it must run after the start and before the lock calls
    // that look for siblings. The function number modulo 2 becomes function_id: vmnic0, 2, 4 and 6
    // get 0 and form one group, vmnic1, 3, 5 and 7 get 1 and form the other.
    for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next) {
      if (a->bus_no != 4) continue;
      a->mf_mode = 1;
      a->function_id = a->function_no % 2;
    }
  }
  // Tells which functions of the even group this process holds; a hMutex of -1 means not held. The
  // result is in the order of the names below, not in list order, so element 2 is vmnic4.
  std::vector<bool> heldOnPort0() {
    std::vector<bool> v;
    for (const char *n : {"vmnic0", "vmnic2", "vmnic4", "vmnic6"}) v.push_back(byService(n)->hMutex != -1);
    return v;
  }
};

using Front = std::function<ZV_STATUS(U32)>;
// The call is a std::function, so that fronts taking only a handle and lambdas that fill in a
// second argument fit in one table.
struct NamedFront {
  const char *name;
  Front call;
};

// The table of fronts that need diagnostic mode, built on the first call and shared afterwards. A
// test that wants more entries copies it first, as the stopped test does. A front added here is
// also checked for the answers 39, 79 and 4, so it must give all three.
const std::vector<NamedFront> &diagFronts() {
  static const std::vector<NamedFront> f = {
      {"SuspendDriver", ZVmapiSuspendDriverEx},
      {"ResumeDriver", ZVmapiResumeDriverEx},
      {"ControlRegisters", ZVmapiTestControlRegistersEx},
      {"MIIRegisters", ZVmapiTestMIIRegistersEx},
      {"InternalMemory", ZVmapiTestInternalMemoryEx},
      {"ExternalMemory", [](U32 h) { return ZVmapiTestExternalMemoryEx(h, 0); }},
      {"Interrupt", ZVmapiTestInterruptEx},
      {"LoopBack", [](U32 h) { return ZVmapiTestLoopBackEx(h, 0); }},
      {"CPU", ZVmapiTestCPUEx},
      {"LEDs", [](U32 h) { return ZVmapiTestLEDsEx(h, 1); }},
      {"EEPROM", ZVmapiTestEEPROMEx},
      {"ASF", ZVmapiTestASF},
  };
  return f;
}

// Uses no fixture, because the library has to be stopped while the fronts are called.
TEST(FrontsStopped, EveryFrontAnswers39AndTouchesNoAdapter) {
  zvsim::Session s(frontHost());
  std::vector<NamedFront> all = diagFronts();
  all.push_back({"InitDiag", ZVmapiInitDiag});
  all.push_back({"UnInitDiag", ZVmapiUnInitDiag});
  all.push_back({"GetPhyNic", [](U32 h) {
                   ZV_ADAPTER_INFO_EX e{};
                   e.version = 16;
                   return ZVmapiGetPhyNic(h, &e);
                 }});
  all.push_back({"GetORBNNicInfoEx", [](U32 h) {
                   ZV_ORBN_ADAPTER_INFO_EX e{};
                   e.version = 13;
                   return ZVmapiGetORBNNicInfoEx(h, &e);
                 }});
  all.push_back({"GetNumPhyNicEx", [](U32) {
                   U32 n;
                   return ZVmapiGetNumPhyNicEx(&n);
                 }});
  all.push_back({"GetNumPhyNic", [](U32) {
                   U32 n;
                   return ZVmapiGetNumPhyNic(&n);
                 }});
  all.push_back({"GetAllPhyNicHandles", [](U32) {
                   U32 h[4];
                   return ZVmapiGetAllPhyNicHandles(h, 4);
                 }});
  all.push_back({"GetAllPhyNic", [](U32) {
                   ZV_ADAPTER_INFO a[1];
                   return ZVmapiGetAllPhyNic(a, 1);
                 }});
  // The lookup reports through its last argument, not its return value. The status starts at 0, so
  // a lookup that left it alone would not pass for the expected 39.
  all.push_back({"lookup", [](U32 h) {
                   ZV_STATUS st = 0;
                   zv_front_lookup("ZVmapiGetServiceName", h, ZV_LIST_ALL, nullptr, &st);
                   return st;
                 }});
  // Round 0 calls the fronts before any start. The start and stop at the end of the loop then set
  // up round 1, which checks that the last stop brings back the same answer. The mark is renewed
  // in each round so that the device traffic of that start is not counted.
  for (int round = 0; round < 2; ++round) {
    auto m = s.journal().mark();
    for (const NamedFront &f : all) EXPECT_EQ(f.call(1), 39u) << f.name << (round ? " after the last stop" : "");
    EXPECT_TRUE(s.journal().since(m).where("ch=dev").empty());
    EXPECT_TRUE(s.journal().since(m).where("ch=vmk").empty());
    ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
    ASSERT_EQ(ZVmapiUninitialize(), 0u);
  }
}

TEST_F(Fronts, DiagnosticFrontsNeedTheLockAndAPhysicalHandle) {
  U32 h = handleOf("vmnic0");
  auto m = s.journal().mark();
  // The handle is a good physical one, so the lock is all that is lacking and 79 can only stand
  // for that.
  for (const NamedFront &f : diagFronts()) EXPECT_EQ(f.call(h), 79u) << f.name << " without ZVmapiInitDiag";
  EXPECT_TRUE(s.journal().since(m).where("op=ethtool:TEST").empty()) << "no test ran";

  // A storage child: known to the library, but not on the physical list.
  ADAPTER_INFO *child = AllocateAdapter();
  strcpy(reinterpret_cast<char *>(child->service_name), "iscsi_vmnic0");
  child->adapter.nic_type = ZV_NIC_ISCSI;
  child->index = child->adapter.handle = 100;
  child->vqd = byService("vmnic0");
  AppendAdapterList(child, &xmapi.iscsi_list_head, &xmapi.iscsi_list_tail);
  // No lock is held for the child either, yet the answer is 4 and not 79: the handle is checked
  // before the lock.
  for (const NamedFront &f : diagFronts()) EXPECT_EQ(f.call(100), 4u) << f.name << " with a child handle";
  EXPECT_EQ(ZVmapiInitDiag(100), 4u);
  EXPECT_EQ(ZVmapiInitDiag(0), 4u);
  // Starts at a value that neither lookup should give, so the 4 below shows that the status was
  // written on failure. The second lookup then has to overwrite that 4 with 0.
  ZV_STATUS st = 9;
  EXPECT_EQ(zv_front_lookup("ZVmapiGetServiceName", 100, ZV_LIST_PHY, nullptr, &st), nullptr);
  EXPECT_EQ(st, 4u);
  ADAPTER_INFO snap;
  // List flags can be combined. The return value is the record on the list itself, while snap
  // receives a copy of it.
  EXPECT_EQ(zv_front_lookup("ZVmapiGetServiceName", 100, ZV_LIST_PHY | ZV_LIST_ISCSI, &snap, &st), child);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(svc(&snap), "iscsi_vmnic0");

  ASSERT_EQ(ZVmapiInitDiag(handleOf("vmnic18")), 131u) << "the Harrow3 driver is not managed";
  ASSERT_EQ(ZVmapiInitDiag(h), 0u);
  EXPECT_EQ(ZVmapiInitDiag(h), 63u) << "a second time in the same process";
  // The lock is held by now, so these 36 answers come from the test not being offered on this
  // road, not from the admission check.
  EXPECT_EQ(ZVmapiTestCPUEx(h), 36u) << "no CPU test through a management-capable driver";
  EXPECT_EQ(ZVmapiTestExternalMemoryEx(h, 0), 36u);
  EXPECT_EQ(ZVmapiTestASF(h), 36u);
  EXPECT_EQ(ZVmapiSuspendDriverEx(h), 0u) << "the driver stays up";
  EXPECT_EQ(ZVmapiResumeDriverEx(h), 0u);
  EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);
}

// One self-test as the two drivers number it. The numberings are unrelated: the interrupt test is
// result word 5 of the legacy driver but test 1 of the native one. Whichever driver fails, the
// front has to return the same code.
struct TestCase {
  const char *front;
  ZV_STATUS (*call)(U32);
  unsigned legacyWord;  // result word of the legacy driver's test
  unsigned nativeId;    // the native driver's test number
  ZV_STATUS failed;
};

// Fixes the loopback type at 0, so that the front fits the one-argument function pointer of
// TestCase.
ZV_STATUS macLoopback(U32 h) { return ZVmapiTestLoopBackEx(h, 0); }

const TestCase kTests[] = {
    {"ControlRegisters", ZVmapiTestControlRegistersEx, 0, 2, 65},
    {"InternalMemory", ZVmapiTestInternalMemoryEx, 1, 0, 67},
    {"Interrupt", ZVmapiTestInterruptEx, 5, 1, 68},
    {"LoopBack", macLoopback, 2, 5, 78},
    {"EEPROM", ZVmapiTestEEPROMEx, 4, 4, 59},
};

TEST_F(Fronts, SelfTestsUseTheDriversOwnTestAndReportItsFailureCode) {
  U32 legacy = handleOf("vmnic0"), native = handleOf("vmnic30");
  ASSERT_EQ(ZVmapiInitDiag(legacy), 0u);
  ASSERT_EQ(ZVmapiInitDiag(native), 0u);
  for (const TestCase &t : kTests) {
    auto m = s.journal().mark();
    EXPECT_EQ(t.call(legacy), 0u) << t.front;
    EXPECT_EQ(s.journal().since(m).where("if=vmnic0", "op=ethtool:TEST").size(), 1u) << t.front;
    // A new mark is needed here: the legacy call above has just logged an ethtool test, which
    // would break the check that the native road sends none.
    m = s.journal().mark();
    EXPECT_EQ(t.call(native), 0u) << t.front;
    EXPECT_EQ(s.journal().since(m).where("test=" + std::to_string(t.nativeId)).size(), 1u)
        << t.front << "\n" << s.journal().since(m).text();
    EXPECT_TRUE(s.journal().since(m).where("op=ethtool:TEST").empty()) << t.front;

    // Makes just the tested item fail on each driver. For LoopBack that is word 2 on vmnic0 and
    // test 5 on vmnic30, and both calls must then return 78.
    s.set("vmnic0", "selftest", std::to_string(t.legacyWord) + "=fail");
    s.set("vmnic30", "selftest", std::to_string(t.nativeId) + "=fail");
    EXPECT_EQ(t.call(legacy), t.failed) << t.front;
    EXPECT_EQ(t.call(native), t.failed) << t.front;
    // Back to a passing result, since the next row begins by expecting 0 from both drivers.
    s.set("vmnic0", "selftest", "0=pass");
    s.set("vmnic30", "selftest", "0=pass");
  }
  EXPECT_NE(byService("vmnic0")->hMutex, -1) << "a failed test leaves diagnostic mode to the caller";
  EXPECT_EQ(ZVmapiUnInitDiag(legacy), 0u);
  EXPECT_EQ(ZVmapiUnInitDiag(native), 0u);
}

TEST_F(Fronts, LoopbackTypes) {
  U32 legacy = handleOf("vmnic0"), native = handleOf("vmnic30");
  ASSERT_EQ(ZVmapiInitDiag(legacy), 0u);
  ASSERT_EQ(ZVmapiInitDiag(native), 0u);
  auto m = s.journal().mark();
  EXPECT_EQ(ZVmapiTestLoopBackEx(legacy, 3), 36u) << "no external loopback";
  EXPECT_EQ(ZVmapiTestLoopBackEx(native, 3), 36u);
  EXPECT_EQ(ZVmapiTestLoopBackEx(legacy, 2), 5u) << "no such loopback type without a native channel";
  // Covers the three refused calls above: they must be turned down before any test reaches either
  // driver. The mark is not renewed, so the single test=5 entry counted further down belongs to
  // the type 2 call on the native driver.
  EXPECT_TRUE(s.journal().since(m).where("op=ethtool:TEST").empty());
  EXPECT_TRUE(s.journal().since(m).where("test").empty());
  EXPECT_EQ(ZVmapiTestLoopBackEx(native, 2), 0u) << "the native driver runs its loopback test";
  EXPECT_EQ(s.journal().since(m).where("test=5").size(), 1u);
  EXPECT_EQ(ZVmapiTestLoopBackEx(legacy, 1), 0u) << "PHY loopback";
  ZVmapiUnInitDiag(legacy);
  ZVmapiUnInitDiag(native);
}

TEST_F(Fronts, InitDiagLocksEverySiblingOfAMultiFunctionPortAndUnInitDiagFreesThem) {
  makeMultiFunction();
  U32 h = handleOf("vmnic0");
  ASSERT_EQ(ZVmapiInitDiag(h), 0u);
  EXPECT_EQ(heldOnPort0(), std::vector<bool>({true, true, true, true}));
  for (const char *n : {"vmnic1", "vmnic3", "vmnic5", "vmnic7"}) EXPECT_EQ(byService(n)->hMutex, -1) << n;
  // The lock of vmnic4 was taken through vmnic0, yet asking for it by its own handle gives the
  // same 63 as asking twice for one function.
  EXPECT_EQ(ZVmapiInitDiag(handleOf("vmnic4")), 63u) << "a sibling locked by another function's call";
  HoldProgram other("vmnic6");
  EXPECT_EQ(other.line(), "status=63") << "locked against other processes too";
  // The helper's release gives 1 when it never got the lock and 0 when it held it, as the checks
  // in the other tests show.
  EXPECT_EQ(other.release(), 1);
  EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);
  EXPECT_EQ(heldOnPort0(), std::vector<bool>({false, false, false, false}));

  // A sibling whose family has no diagnostic lock does not stop the call.
  ADAPTER_INFO *four = byService("vmnic4");
  // The driver name decides whether a function has a diagnostic lock. With an unknown one vmnic4
  // is passed over, and its three siblings are still locked.
  strcpy(reinterpret_cast<char *>(four->driver_name), "other");
  ASSERT_EQ(ZVmapiInitDiag(h), 0u);
  EXPECT_EQ(heldOnPort0(), std::vector<bool>({true, true, false, true}));
  EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);
}

TEST_F(Fronts, InitDiagRollsBackWhenAnotherProcessHoldsASibling) {
  makeMultiFunction();
  // In list order (vmnic7 .. vmnic0) the siblings of vmnic0 are vmnic6, vmnic4, vmnic2.
  HoldProgram holder("vmnic2");
  // Reading the status first makes sure that the other process really holds vmnic2 before this one
  // tries the port.
  ASSERT_EQ(holder.line(), "status=0");
  EXPECT_EQ(ZVmapiInitDiag(handleOf("vmnic0")), 63u);
  EXPECT_EQ(heldOnPort0(), std::vector<bool>({false, false, false, false}));
  // The records above only show what this process believes it holds. Another process taking each
  // lock proves that it was really given back, including vmnic6 and vmnic4, which come before the
  // held vmnic2 in list order.
  for (const char *n : {"vmnic0", "vmnic6", "vmnic4"}) {
    HoldProgram check(n);
    EXPECT_EQ(check.line(), "status=0") << n << " was given back";
    EXPECT_EQ(check.release(), 0);
  }
  EXPECT_EQ(holder.release(), 0);
  EXPECT_EQ(ZVmapiInitDiag(handleOf("vmnic0")), 0u);
  EXPECT_EQ(ZVmapiUnInitDiag(handleOf("vmnic0")), 0u);
}

// Follows the on-demand sequence: CanDoDiag tells whether the lock is already held, the take locks
// only if it is not and notes that in taken, and the release unlocks only if taken is 1. The same
// taken value must therefore go from the take to its release.
TEST_F(Fronts, OnDemandLockIsTakenAndGivenBackOnlyByTheFrontThatTookIt) {
  U32 h = handleOf("vmnic30");
  U32 held = 9, taken = 9;
  ASSERT_EQ(CanDoDiag(h, &held, nullptr), 0u);
  EXPECT_EQ(held, 0u);
  ASSERT_EQ(zv_front_diag_take("ZVmapiReadNicMem", h, held, &taken), 0u);
  EXPECT_EQ(taken, 1u);
  EXPECT_NE(byService("vmnic30")->hMutex, -1);
  zv_front_diag_release(h, taken);
  EXPECT_EQ(byService("vmnic30")->hMutex, -1);

  ASSERT_EQ(ZVmapiInitDiag(h), 0u);
  // Repeated because a release that ignored taken = 0 would drop the caller's lock in the first
  // round, and the next CanDoDiag would then report held as 0.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(CanDoDiag(h, &held, nullptr), 0u);
    EXPECT_EQ(held, 1u);
    ASSERT_EQ(zv_front_diag_take("ZVmapiReadNicMem", h, held, &taken), 0u);
    EXPECT_EQ(taken, 0u);
    zv_front_diag_release(h, taken);
  }
  EXPECT_NE(byService("vmnic30")->hMutex, -1) << "the caller's diagnostic mode is kept";
  EXPECT_EQ(ZVmapiUnInitDiag(h), 0u);

  HoldProgram other("vmnic30");
  ASSERT_EQ(other.line(), "status=0");
  EXPECT_EQ(zv_front_diag_take("ZVmapiReadNicMem", h, 0, &taken), 63u);
  EXPECT_EQ(taken, 0u);
  EXPECT_EQ(byService("vmnic30")->hMutex, -1) << "nothing changed";
  EXPECT_EQ(other.release(), 0);
}

// Runs without the fixture, whose SetUp insists on a successful start. The fault fires once, so
// the first start fails with 104 and must leave nothing half done: no global lock and no adapter
// list. The second start then meets a working semaphore call.
TEST(FrontsStopped, ALockThatCannotBeCreatedFailsTheStartAndALaterStartTriesAgain) {
  zvsim::Session s(frontHost());
  s.fault("* sem:get errno=ENOSPC once");
  EXPECT_EQ(ZVmapiInitializeEx(1), 104u);
  EXPECT_EQ(ZVmapiIsInitialized(), 39u);
  EXPECT_EQ(xmapi.global_lock, -1);
  EXPECT_EQ(xmapi.phy_list_head, nullptr);
  ASSERT_EQ(ZVmapiInitializeEx(1), 0u);
  EXPECT_NE(xmapi.phy_list_head, nullptr);
  EXPECT_EQ(ZVmapiUninitialize(), 0u);
}

TEST_F(Fronts, TheLastStopGivesBackTheLocksThisProcessHolds) {
  ASSERT_EQ(ZVmapiInitDiag(handleOf("vmnic30")), 0u);
  ASSERT_EQ(ZVmapiInitDiag(handleOf("vmnic0")), 0u);
  // SetUp started the library once, so this single stop is the last one, made with both locks
  // still held and no ZVmapiUnInitDiag before it.
  ASSERT_EQ(ZVmapiUninitialize(), 0u);
  for (const char *n : {"vmnic30", "vmnic0"}) {
    HoldProgram other(n);
    EXPECT_EQ(other.line(), "status=0") << n << " is free while this process still runs";
    EXPECT_EQ(other.release(), 0);
  }
}

TEST(AccessKey, OnlyTheNvramKeyOpensEitherLetterCase) {
  std::string lower = ZVMAPI_NVRAM_ACCESS_KEY;
  // The cast keeps tolower within its defined range, since a plain char may be negative.
  for (char &c : lower) c = (char)tolower((unsigned char)c);
  // The last argument is the status to hand back on refusal, so each front can keep its own code:
  // 91, 100 and 93 come back unchanged below, while a match gives 0.
  EXPECT_EQ(zv_front_check_key("ZVmapiWriteEeprom", ZVMAPI_NVRAM_ACCESS_KEY, 91), 0u);
  EXPECT_EQ(zv_front_check_key("ZVmapiWriteEeprom", lower.c_str(), 91), 0u);
  EXPECT_EQ(zv_front_check_key("ZVmapiReadNicMem", ZVMAPI_EEPROM_KEY, 100), 100u) << "as for a wrong key";
  EXPECT_EQ(zv_front_check_key("ZVmapiReadNicMem", "{00000000-0000-0000-0000-000000000000}", 100), 100u);
  // A null key is refused with the caller's code like a wrong one.
  EXPECT_EQ(zv_front_check_key("ZVmapiReadEeprom", nullptr, 93), 93u);
  EXPECT_EQ(zv_front_check_key("ZVmapiReadEeprom", "", 93), 93u);
}

}  // namespace
