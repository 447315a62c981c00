// The object base: paths and handles, ancestor lookups, sequence numbers, counted
// references, the trace file, and the answers of facades without an implementation.
#include <gtest/gtest.h>

#include <string>

#include "OrbnDebug.h"
#include "OrbnHandleMgmt.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmHost.h"
#include "XmISCSIDevice.h"
#include "XmISCSITarget.h"
#include "XmNdisDevice.h"
#include "XmOrbnObjImp.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "XmPortal.h"
#include "test_root.h"

namespace {

// A plain object of a given kind.
struct Obj : XmOrbnObj {
  // The implementation is handed the facade's address before the XmOrbnObj base is constructed, so
  // at this point the pointer can be stored but not used.
  explicit Obj(eObjectType type) : XmOrbnObj(new XmOrbnObjImp(this, type)) {}
};

std::string ApiLog() { return zvtest::readFile(zvtest::rootPath("/tmp/APILog.txt")); }

// SetId is what computes the handle: before its first call the handle is 0, and each later call
// replaces it.
TEST(ObjectHandle, IsTheCrcOfThePathContinuedFromAllOnes) {
  Obj o(eXmPhysicalAdapter);
  EXPECT_EQ(o.GetObjHandle(), 0u);
  o.SetId("abc");
  // The trace and the handle are complements of each other: 3395655888 + 899311407 = 0xFFFFFFFF.
  EXPECT_EQ(o.GetObjHandle(), 899311407u);
  // The trace shows the register before the final inversion.
  EXPECT_NE(ApiLog().find("Debug:\"crc32() - crc = 3395655888 \n\" \n"), std::string::npos);
  o.SetId("");
  EXPECT_EQ(o.GetObjHandle(), 0xFFFFFFFFu);
}

TEST(ObjectPath, JoinsAncestorIdentifiersAndSetsTheHandleOfTheWholePath) {
  Obj host(eXmHost), adapter(eXmPhysicalAdapter), port(eXmPhysicalPort);
  host.SetId("esx01");
  // The parent link is made before SetId because SetId hashes the path as it stands at that
  // moment. SetParent does not hash again, which the port below shows.
  adapter.SetParent(&host);
  adapter.SetId("0#4#0");
  EXPECT_EQ(adapter.GetObjPath(), "esx01/0#4#0");
  EXPECT_EQ(adapter.GetObjHandle(), crc32(0xFFFFFFFFu, "esx01/0#4#0", 11));
  // An identifier set before the parent link keeps the handle of the shorter path.
  port.SetId("0#4#0#1");
  port.SetParent(&adapter);
  EXPECT_EQ(port.GetObjPath(), "esx01/0#4#0/0#4#0#1");
  EXPECT_EQ(port.GetObjHandle(), crc32(0xFFFFFFFFu, "0#4#0#1", 7));
  EXPECT_EQ(host.GetObjPath(), "esx01");
}

TEST(ObjectAncestors, LookupsWalkParentsOnlyNeverTheObjectItself) {
  Obj host(eXmHost), adapter(eXmPhysicalAdapter), port(eXmPhysicalPort);
  host.SetId("h");
  adapter.SetParent(&host);
  adapter.SetId("a");
  port.SetParent(&adapter);
  port.SetId("p");
  EXPECT_EQ(port.GetObjTypeHandle(eXmHost), host.GetObjHandle());
  EXPECT_EQ(port.GetObjStrId(eXmPhysicalAdapter), "a");
  // The two lookups differ when no ancestor has the kind asked for. The handle lookup answers 0,
  // while the string lookup falls back to the object's own identifier. So "p" for eXmPhysicalPort
  // is that fallback and not a match: eXmFunction, a kind absent from this chain, gets the same
  // answer.
  EXPECT_EQ(port.GetObjTypeHandle(eXmPhysicalPort), 0u);
  EXPECT_EQ(port.GetObjStrId(eXmPhysicalPort), "p");
  EXPECT_EQ(port.GetObjStrId(eXmFunction), "p");
  EXPECT_EQ(port.GetParent(), &adapter);
}

TEST(ObjectSequenceNumbers, SeededKeysAnswerOneAbsentKeysZero) {
  Obj o(eXmHost);
  EXPECT_EQ(o.GetSequenceNumber(7), 0u);
  // Before this call key 7 answers 0 like an absent key. Seeding gives keys such as 4 and
  // 0x80000000 the number 1, and 3 stays absent until it is set.
  o.GetSequenceNumberFromSM();
  EXPECT_EQ(o.GetSequenceNumber(4), 1u);
  EXPECT_EQ(o.GetSequenceNumber(0x80000000u), 1u);
  EXPECT_EQ(o.GetSequenceNumber(3), 0u);
  o.SetSequenceNumber(3, 9);
  EXPECT_EQ(o.GetSequenceNumber(3), 9u);
  // A seeded key takes a new number and leaves its neighbours; key 0 is a key like 3.
  o.SetSequenceNumber(8, 5);
  EXPECT_EQ(o.GetSequenceNumber(8), 5u);
  EXPECT_EQ(o.GetSequenceNumber(16), 1u);
  EXPECT_EQ(o.GetSequenceNumber(0), 0u);
  o.SetSequenceNumber(0, 2);
  EXPECT_EQ(o.GetSequenceNumber(0), 2u);
  EXPECT_EQ(o.GetSequenceNumber(1), 1u);
  // The base has nothing to refresh.
  EXPECT_EQ(o.refresh(0xFFFFFFFFu), 1u);
}

TEST(CountedReference, CountsWithoutDeletingAndIgnoresSelfAssignment) {
  // Both objects are automatic variables, so a count that falls to 0 must not delete them.
  Obj a(eXmFunction), b(eXmFunction);
  {
    VrnAutoRefCountObjPtr<Obj> r(&a);
    EXPECT_EQ(a.GetRefCount(), 1u);
    // Assigning the pointer already held must leave the count at 1, both as a raw pointer here and
    // as the reference object itself below.
    r = &a;
    const VrnAutoRefCountObjPtr<Obj>& same = r;
    r = same;
    EXPECT_EQ(a.GetRefCount(), 1u);
    VrnAutoRefCountObjPtr<Obj> copy(r);
    EXPECT_EQ(a.GetRefCount(), 2u);
    // Assignment gives up the old object and takes the new one: a goes from 2 to 1 and b from 0 to
    // 1. The end of the block then drops both to 0.
    copy = &b;
    EXPECT_EQ(a.GetRefCount(), 1u);
    EXPECT_EQ(b.GetRefCount(), 1u);
  }
  EXPECT_EQ(a.GetRefCount(), 0u);
  EXPECT_EQ(b.GetRefCount(), 0u);
  // The count is unsigned and does not stop at 0, so one Release too many wraps it to 0xFFFFFFFF.
  a.Release();
  EXPECT_EQ(a.GetRefCount(), 0xFFFFFFFFu);
  VrnAutoRefCountObjPtr<Obj> empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.get(), nullptr);
}

TEST(ObjectDestruction, TracesTheHandleKindAndPath) {
  {
    // The inner block ends the object's life before the log is read, since the line is written by
    // the destructor.
    Obj host(eXmHost);
    host.SetId("gone");
  }
  const std::string line = "Calling unassociateHandle -  m_nObjHandle: " +
                           std::to_string(crc32(0xFFFFFFFFu, "gone", 4)) +
                           "  objectType = 1 ObjectPath = gone";
  EXPECT_NE(ApiLog().find(line), std::string::npos);
}

TEST(ObjectDestruction, APathLongerThanTheBuffersIsCutNotOverrun) {
  Obj host(eXmHost), child(eXmPhysicalAdapter);
  host.SetId(std::string(5000, 'h').c_str());
  child.SetParent(&host);
  child.SetId("c");
  // The host's 5000 characters already fill the 4095 that are kept, so the child's own "/c" lies
  // beyond the cut and its handle is the checksum of the host's characters alone.
  const std::string cut(4095, 'h');
  EXPECT_EQ(child.GetObjHandle(), crc32(0xFFFFFFFFu, cut.data(), cut.size()));
}

TEST(Portal, ComputesItsHandleAgainWhenAttached) {
  XmISCSITarget target("iqn.2001-05.com.example:t0", eTargetStatic);
  target.SetId("iqn.2001-05.com.example:t0");
  // Adding the same address and port again answers 0 but adds nothing, and text that is no address
  // answers 1. The four calls therefore leave two portals.
  EXPECT_EQ(target.AddPortal("192.0.2.5", 3260), 0u);
  EXPECT_EQ(target.AddPortal("192.0.2.5", 3260), 0u);
  EXPECT_EQ(target.AddPortal("2001:db8::7", 3260), 0u);
  EXPECT_EQ(target.AddPortal("not-an-address", 3260), 1u);
  ASSERT_EQ(target.GetPortalsCount(), 2u);
  VrnAutoRefCountObjPtr<XmPortal> portal;
  ASSERT_EQ(target.GetPortal("192.0.2.5_3260", portal), 0u);
  const std::string path = "iqn.2001-05.com.example:t0/192.0.2.5_3260";
  EXPECT_EQ(portal->GetObjPath(), path);
  // Unlike a plain object given its identifier before its parent, an attached portal has the
  // handle of the whole path, target name included.
  EXPECT_EQ(portal->GetObjHandle(), crc32(0xFFFFFFFFu, path.data(), path.size()));
  EXPECT_EQ(portal->GetInitiatorPort(), 0u);
  PORTAL_R_INFO info;
  ASSERT_EQ(portal->GetPortalInfo(info), 0u);
  EXPECT_EQ(info.port, 3260);
  // Address and port must both agree; the same address with port 860 does not match.
  EXPECT_TRUE(portal->IsMatch(info.ipv4, 3260));
  EXPECT_FALSE(portal->IsMatch(info.ipv4, 860));
  EXPECT_EQ(portal->RefreshSendTargets(), 1u);
  EXPECT_EQ(portal->AddTarget("iqn.a"), 0u);
  EXPECT_EQ(portal->AddTarget("iqn.a"), 0u);
  OrbnStringT<char> name;
  EXPECT_EQ(portal->GetTargetsCount(), 1u);
  EXPECT_EQ(portal->GetTarget(U16(1), name), 1u);
  // Indexes start at 0, so with two portals index 2 is the first one out of range.
  EXPECT_EQ(target.GetPortal(U16(2), portal), 1u);
}

// A facade whose implementation object is taken away for the test and given back for its
// destruction.
template <class F, class... A>
struct Hollow : F {
  explicit Hollow(A... args) : F(args...) {
    // mpObjImp belongs to a base that depends on a template parameter, so it is found only through
    // "this->".
    saved = this->mpObjImp;
    this->mpObjImp = nullptr;
  }
  // This body runs before F's destructor, so F already has its implementation back when its own
  // destruction begins.
  ~Hollow() override { this->mpObjImp = saved; }
  XmOrbnObjImp* saved;
};

// The answers are fixed per method and not one common error value. Most status calls give 6, but
// TestEEPROM and SuspendDriver give 1 and GetSRIOVforSF gives 0.
TEST(FacadeWithoutImplementation, AnswersItsFixedValues) {
  Hollow<XmHost> host;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapterRef;
  OrbnStringT<char> text("kept");
  EXPECT_EQ(host.refresh(0xFFFFFFFFu), 6u);
  EXPECT_EQ(host.GetPhyAdaptersCount(), 0u);
  EXPECT_EQ(host.GetPhyAdapter(U16(0), adapterRef), 6u);
  EXPECT_EQ(host.getOSVersion(text), 6u);
  EXPECT_EQ(host.GetISCSITargetsCount(true), 0u);
  EXPECT_STREQ(host.GetMgmtDevId(), "");
  EXPECT_STREQ(host.GetId(), "");
  EXPECT_EQ(host.GetObjHandle(), 0u);
  EXPECT_EQ(host.GetObjPath(), "");
  EXPECT_EQ(host.GetRefCount(), 0u);
  EXPECT_EQ(host.GetParent(), nullptr);

  Hollow<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO info;
  EXPECT_EQ(adapter.NicType(), 3u);
  EXPECT_FALSE(adapter.IsOrbanne());
  EXPECT_EQ(adapter.IsTavorn(), 0);
  EXPECT_EQ(adapter.GetPhyAdapterInfo(info), 6u);
  EXPECT_EQ(adapter.GetPhyPortsCount(), 0u);
  EXPECT_EQ(adapter.GetBackupMACAddress(), "");

  Hollow<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  EXPECT_EQ(port.GetPhyPortInfo(portInfo), 6u);
  EXPECT_EQ(port.GetFunctionCount(), 0u);

  Hollow<XmFunction> fn;
  U32 enabled = 0, vfs = 0;
  EXPECT_EQ(fn.NicType(), 3u);
  EXPECT_FALSE(fn.IsChildDevice("x"));
  EXPECT_EQ(fn.TestEEPROM(), 1u);
  EXPECT_EQ(fn.SuspendDriver(true), 1u);
  EXPECT_EQ(fn.GetSRIOVforSF(enabled, vfs), 0u);
  EXPECT_EQ(fn.GetTestCount(), 0u);
  EXPECT_EQ(fn.InitDiag(), 6u);

  Hollow<XmISCSIDevice> iscsi;
  Hollow<XmFCoEDevice> fcoe;
  // These three counts answer 6, whereas the counts of the host, adapter, port and target answer
  // 0.
  EXPECT_EQ(iscsi.GetiSCSIPortalCount(), 6u);
  EXPECT_EQ(iscsi.GetiSCSISessionCount(), 6u);
  EXPECT_EQ(fcoe.GetVNPortCount(), 6u);
  Hollow<XmISCSITarget, const char*, eTargetType> target("iqn.x", eTargetStatic);
  EXPECT_EQ(target.GetPortalsCount(), 0u);
  EXPECT_EQ(target.GetISCSILunCount(), 0u);
  Hollow<XmPortal, U32, U16> portal(0x0A000001u, U16(3260));
  // With its implementation the portal above answered 0 here, so 0xFFFFFFFF tells the two cases
  // apart.
  EXPECT_EQ(portal.GetInitiatorPort(), 0xFFFFFFFFu);
  EXPECT_EQ(portal.GetTargetsCount(), 0u);
  // The address and port are those the portal was built with, yet they do not match, because the
  // comparison needs the implementation.
  EXPECT_FALSE(portal.IsMatch(0x0A000001u, 3260));
  Hollow<XmNdisDevice> ndis;
  EXPECT_EQ(ndis.SetIdAndHandle("n", 0, nullptr), 6u);
}

TEST(FacadeWithoutImplementation, WritesOneDebugLineNamingTheOperation) {
  // The level is set in the environment first and taken up by Initialize. The same pair of calls
  // puts it back to 0 afterwards, so that later tests in this process do not run at level 4.
  setenv("DEBUG_LEVEL", "4", 1);
  OrbnDebug::Initialize();
  Hollow<XmFunction> fn;
  FUNCTION_R_INFO info;
  EXPECT_EQ(fn.GetFunctionInfo(info), 6u);
  OrbnDebug::Print(4, "after\r\n");
  const std::string log = zvtest::readFile(zvtest::rootPath(OrbnDebug::LogFilePath()));
  setenv("DEBUG_LEVEL", "0", 1);
  OrbnDebug::Initialize();
  EXPECT_NE(log.find("impObj(XmFunctionImp) object is NULLin XmFunction::GetFunctionInfo()"),
            std::string::npos)
      << log;
}

}  // namespace
