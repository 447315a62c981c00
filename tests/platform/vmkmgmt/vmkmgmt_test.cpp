// The stand-in libvmkmgmt: signature checks, instances, invoke checks, handle counting.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "../drivers/nic_test_host.h"
#include "zv_vmkmgmt.h"
#include "zvsim/session.h"
#include "zvsim/vmkmgmt_ctl.h"

namespace {

// A caller's copy of a signature, as the library would declare it.
struct Sig {
  // sig.callbacks points into this vector's storage, so edits to cbs show through sig. Moving a
  // Sig keeps that pointer good, but a copy would still point at the source's elements, so hand a
  // Sig on only by returning or moving it.
  std::vector<vmk_MgmtCallbackInfo> cbs;
  vmk_MgmtApiSignature sig{};
  // Each inner list of `sizes` describes one callback by its parameter sizes, and ids count up by
  // one from firstId. With firstId 16, the list {4, 26} in second place becomes callback 17 with
  // two parameters.
  Sig(const char *name, uint32_t version, const std::vector<std::vector<uint32_t>> &sizes, uint64_t firstId) {
    sig.version = version;
    // Copying one byte less than the array holds leaves the last zero from sig{} in place, so a
    // long name still ends.
    strncpy(sig.name.string, name, sizeof sig.name.string - 1);
    strncpy(sig.vendor.string, "Zavren", sizeof sig.vendor.string - 1);
    uint64_t id = firstId;
    for (const auto &s : sizes) {
      vmk_MgmtCallbackInfo c{};
      c.location = VMK_MGMT_CALLBACK_KERNEL;
      c.synchronous = 1;
      c.numParms = (uint32_t)s.size();
      for (size_t i = 0; i < s.size(); ++i) {
        c.parmSizes[i] = s[i];
        c.parmTypes[i] = VMK_MGMT_PARMTYPE_INOUT;
      }
      c.callbackId = id++;
      cbs.push_back(c);
    }
    // Set only after the loop, since push_back may move the elements and leave an earlier data()
    // pointer dangling.
    sig.numCallbacks = (uint32_t)cbs.size();
    sig.callbacks = cbs.data();
  }
};

// Ten callbacks, ids 16 to 25. The tests below lean on two of them: 17 takes 4 and 172 bytes, and
// 19 takes one record of 132 bytes.
Sig kpnentv() {
  return Sig("kpnentv", 0x01000101,
             {{96}, {4, 26}, {4, 172}, {132}, {91}, {39760}, {56}, {44}, {283}, {36}}, 16);
}
// Nine callbacks, ids 16 to 24. The entry {0} is one parameter of size zero, not a callback
// without parameters.
Sig vbre3() {
  return Sig("VBRE3", 0x01000001, {{96}, {4, 22}, {4, 172}, {136}, {281}, {38992}, {0}, {44}, {4, 16}}, 16);
}

class Vmkmgmt : public ::testing::Test {
 protected:
  Vmkmgmt() : s(nictest::smallHost()) {}
  zvsim::Session s;
};

TEST_F(Vmkmgmt, ExactSignaturesOpenAndListInstancesInFunctionOrder) {
  struct Case {
    Sig sig;
    uint64_t cookie;
    std::vector<std::pair<uint64_t, std::string>> want;
  } cases[] = {
      {kpnentv(), 401, {{0x1001, "vmnic30"}, {0x1002, "vmnic31"}}},
      {vbre3(), 0, {{0x2001, "vmnic20"}}},
  };
  // Handle counts are compared with this starting value, so handles already open elsewhere in the
  // process don't matter.
  int before = zvsim_vmk_open_handles();
  for (auto &c : cases) {
    vmk_MgmtUserHandle h = nullptr;
    ASSERT_EQ(vmk_MgmtUserInit(&c.sig.sig, c.cookie, &h), 0) << c.sig.sig.name.string;
    vmk_MgmtInstances inst[32];
    // n goes in as the room in inst and comes back as the number of instances the driver has.
    vmk_uint32 n = 32;
    ASSERT_EQ(vmk_MgmtUserGetInstances(h, &n, inst), 0);
    ASSERT_EQ(n, c.want.size());
    for (size_t i = 0; i < n; ++i) {
      EXPECT_EQ(inst[i].instanceId, c.want[i].first);
      EXPECT_STREQ(vmk_NameToString(&inst[i].instanceName), c.want[i].second.c_str());
    }
    // Room for one: one listed, and the count says how many there are.
    memset(inst, 0, sizeof inst);
    // For kpnentv, room for one still reports 2 while inst[1] keeps the zeros from the memset.
    // VBRE3 has a single instance, so there the room is just enough.
    n = 1;
    ASSERT_EQ(vmk_MgmtUserGetInstances(h, &n, inst), 0);
    EXPECT_EQ(n, c.want.size());
    EXPECT_EQ(inst[0].instanceId, c.want[0].first);
    EXPECT_EQ(inst[1].instanceId, 0u) << "past the room: untouched";
    EXPECT_EQ(zvsim_vmk_open_handles(), before + 1);
    EXPECT_EQ(vmk_MgmtUserDestroy(h), 0);
    EXPECT_NE(vmk_MgmtUserDestroy(h), 0) << "a destroyed handle is gone";
  }
  EXPECT_EQ(zvsim_vmk_open_handles(), before);
}

TEST_F(Vmkmgmt, MismatchIsRefusedAndJournalledWithTheFirstDifferingField) {
  struct Case {
    const char *what;
    // Gets a matching signature and cookie by reference and changes one thing. Writing to g.cbs is
    // enough, because g.sig.callbacks reads the same elements.
    std::function<void(Sig &, uint64_t &)> spoil;
    const char *field;
  } cases[] = {
      {"vendor", [](Sig &g, uint64_t &) { strcpy(g.sig.vendor.string, "Zavren Inc"); }, "vendor"},
      {"version", [](Sig &g, uint64_t &) { g.sig.version = 0x01000100; }, "version"},
      {"cookie", [](Sig &, uint64_t &c) { c = 501; }, "cookie"},
      {"count", [](Sig &g, uint64_t &) { g.sig.numCallbacks = 9; }, "numCallbacks"},
      {"id", [](Sig &g, uint64_t &) { g.cbs[3].callbackId = 29; }, "callbacks[3].callbackId"},
      {"parm count", [](Sig &g, uint64_t &) { g.cbs[1].numParms = 1; }, "callbacks[1].numParms"},
      {"record size", [](Sig &g, uint64_t &) { g.cbs[1].parmSizes[1] = 22; }, "callbacks[1].parmSizes[1]"},
      {"instance size", [](Sig &g, uint64_t &) { g.cbs[4].parmSizes[0] = 92; }, "callbacks[4].parmSizes[0]"},
  };
  for (auto &c : cases) {
    // Built anew for each case, so one case's change can't be the first difference found in the
    // next.
    Sig g = kpnentv();
    uint64_t cookie = 401;
    c.spoil(g, cookie);
    // Marked just before the init, so the search below finds the entry of this refusal alone.
    auto m = s.journal().mark();
    vmk_MgmtUserHandle h = nullptr;
    EXPECT_NE(vmk_MgmtUserInit(&g.sig, cookie, &h), 0) << c.what;
    auto j = s.journal().since(m).where("op=vmk:init:kpnentv");
    ASSERT_EQ(j.size(), 1u) << c.what;
    EXPECT_EQ(j[0].get("mismatch"), c.field) << c.what;
  }
}

TEST_F(Vmkmgmt, UnknownOrUnloadedDriversAndInjectedFailuresRefuseInit) {
  vmk_MgmtUserHandle h = nullptr;
  Sig lower("vbre3", 0x01000001, {{96}}, 16);  // names compare exactly
  EXPECT_NE(vmk_MgmtUserInit(&lower.sig, 0, &h), 0);

  // The fault is used up by one init: the first call below fails and the second, with the same
  // signature, opens.
  s.fault("* vmk:init:VBRE3 invoke=fail");
  Sig v = vbre3();
  EXPECT_NE(vmk_MgmtUserInit(&v.sig, 0, &h), 0);
  ASSERT_EQ(vmk_MgmtUserInit(&v.sig, 0, &h), 0) << "once: the next init works";
  vmk_MgmtUserDestroy(h);

  zvsim::HostSpec off = nictest::smallHost();
  // The driver is switched off in the spec before the session is built from it. Signature and
  // cookie are the matching ones, which leaves the driver as the reason for the refusal.
  off.host().driversOff("kpnentv");
  zvsim::Session s2(off);
  Sig k = kpnentv();
  EXPECT_NE(vmk_MgmtUserInit(&k.sig, 401, &h), 0);
}

TEST_F(Vmkmgmt, InvokeChecksParameterCountAndInstance) {
  Sig k = kpnentv();
  vmk_MgmtUserHandle h = nullptr;
  ASSERT_EQ(vmk_MgmtUserInit(&k.sig, 401, &h), 0);
  // 132 bytes, the size the signature declares for callback 19's only parameter.
  uint8_t rec[132] = {};
  EXPECT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 1, rec), 0);
  EXPECT_STREQ(reinterpret_cast<char *>(rec), "kpnentv");
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 2, rec, rec), 0) << "parameter count";
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 40, 1, rec), 0) << "callback outside the signature";
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(h, 0x7777, 19, 1, rec), 0) << "unknown instance";
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 1, nullptr), 0) << "null record";
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(nullptr, 0x1001, 19, 1, rec), 0) << "no handle";
  vmk_MgmtUserDestroy(h);
}

// Refusals journal why, whether the invoke follows one on the same handle and callback or not.
TEST_F(Vmkmgmt, RefusedInvokesJournalWhyAfterARunOnOneCallback) {
  Sig k = kpnentv();
  vmk_MgmtUserHandle h = nullptr;
  ASSERT_EQ(vmk_MgmtUserInit(&k.sig, 401, &h), 0);
  // Big enough for both callbacks used here: 132 bytes for 19 and 172 for the second parameter of
  // 17.
  uint8_t rec[283] = {};
  uint32_t pf = 0;
  struct Case {
    const char *what;
    std::function<int()> call;
    const char *op, *error;
  } cases[] = {
      {"null record after a run", [&] { return vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 1, nullptr); }, "cb19",
       "null-parameter-0"},
      {"count after a run", [&] { return vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 2, rec, rec); }, "cb19",
       "parameter-count"},
      {"second record null", [&] { return vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 17, 2, &pf, nullptr); }, "cb17",
       "null-parameter-1"},
      {"first record null", [&] { return vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 17, 2, nullptr, rec); }, "cb17",
       "null-parameter-0"},
      {"no callback", [&] { return vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 40, 1, rec); }, "cb40", "no-callback"},
  };
  // Two good invokes of callback 19 come before each refusal, so every case starts from a run on
  // one handle and callback. The mark follows them, which keeps their entries out of the count.
  for (auto &c : cases) {
    ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 1, rec), 0) << c.what;
    ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 1, rec), 0) << c.what;
    auto m = s.journal().mark();
    EXPECT_NE(c.call(), 0) << c.what;
    auto j = s.journal().since(m).where(std::string("op=") + c.op);
    ASSERT_EQ(j.size(), 1u) << c.what;
    EXPECT_EQ(j[0].get("error"), c.error) << c.what;
  }
  // Makes the handle the last one used successfully before it is destroyed, so the invoke after
  // that must be refused despite the run.
  ASSERT_EQ(vmk_MgmtUserCallbackInvokeInt(h, 0x1001, 19, 1, rec), 0);
  vmk_MgmtUserHandle gone = h;
  vmk_MgmtUserDestroy(h);
  EXPECT_NE(vmk_MgmtUserCallbackInvokeInt(gone, 0x1001, 19, 1, rec), 0) << "a destroyed handle, last used";
}

TEST_F(Vmkmgmt, LeakedHandlesAreCounted) {
  int before = zvsim_vmk_open_handles();
  Sig k = kpnentv();
  vmk_MgmtUserHandle a = nullptr, b = nullptr;
  ASSERT_EQ(vmk_MgmtUserInit(&k.sig, 401, &a), 0);
  ASSERT_EQ(vmk_MgmtUserInit(&k.sig, 401, &b), 0);  // a refresh that reopens without closing
  EXPECT_NE(a, b);
  EXPECT_EQ(zvsim_vmk_open_handles(), before + 2);
  vmk_MgmtUserDestroy(a);
  vmk_MgmtUserDestroy(b);
  EXPECT_EQ(zvsim_vmk_open_handles(), before);
}

TEST(VmkmgmtName, FullLengthNameStillEnds) {
  vmk_Name n;
  // Leaves no terminator in the array, so the 32 characters must end by vmk_NameToString's doing.
  // A name that already ends comes back as the same pointer, as the last check shows.
  memset(n.string, 'x', sizeof n.string);
  EXPECT_EQ(strlen(vmk_NameToString(&n)), 32u);
  strcpy(n.string, "vmnic4");
  EXPECT_EQ(vmk_NameToString(&n), n.string);
}

TEST(VmkmgmtBuiltin, NativeFunctionsComeInFunctionOrder) {
  zvsim::Session s;  // the built-in host
  zvsim::HostPtr host = s.host();
  struct {
    Sig sig;
    uint64_t cookie;
    // The host's spelling of the driver, which for VBRE3 differs in case from the signature's
    // name.
    const char *driver;
  } cases[] = {{kpnentv(), 401, "kpnentv"}, {vbre3(), 0, "vbre3"}};
  for (auto &c : cases) {
    std::vector<std::string> want;
    for (const zvsim::Function *f : host->nativeFunctions(c.driver)) want.push_back(f->nic);
    // Without this, two empty lists would compare equal and the order would go untested.
    ASSERT_FALSE(want.empty()) << c.driver;
    vmk_MgmtUserHandle h = nullptr;
    ASSERT_EQ(vmk_MgmtUserInit(&c.sig.sig, c.cookie, &h), 0) << c.driver;
    vmk_MgmtInstances inst[32];
    vmk_uint32 n = 32;
    ASSERT_EQ(vmk_MgmtUserGetInstances(h, &n, inst), 0);
    std::vector<std::string> got;
    // n is the full count even when it exceeds the room, so this loop relies on the driver having
    // at most 32 functions.
    for (vmk_uint32 i = 0; i < n; ++i) got.push_back(vmk_NameToString(&inst[i].instanceName));
    EXPECT_EQ(got, want) << c.driver;
    vmk_MgmtUserDestroy(h);
  }
}

}  // namespace
