// The host tree built on simulated hosts: adapter identifiers and order, handles, the
// adapter information record, lookups, refresh masks and the end of the host.
#include <gtest/gtest.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/sem.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "OrbnDebug.h"
#include "OrbnHandleMgmt.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmHost.h"
#include "XmHostImp.h"
#include "XmISCSIDevice.h"
#include "XmNdisDevice.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "XmUtility.h"
#include "zv_boards.h"
#include "zv_lifecycle.h"
#include "test_root.h"
#include "zvsim/session.h"

namespace {

U32 Handle(const std::string& path) { return crc32(0xFFFFFFFFu, path.data(), path.size()); }

std::vector<std::string> AdapterIds(XmHost* host) {
  std::vector<std::string> ids;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
    EXPECT_EQ(host->GetPhyAdapter(i, a), 0u);
    ids.push_back(a->GetId());
  }
  return ids;
}

// Ends the host whatever the test did.
struct HostGuard {
  ~HostGuard() { DestroyXmHost(); }
};

TEST(HostTree, BuiltinHostGroupsAdaptersByLocationInKeyOrder) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  ASSERT_FALSE(host.IsEmpty());
  EXPECT_STREQ(host->GetId(), "sim-esx-01");
  EXPECT_EQ(host->GetObjHandle(), Handle("sim-esx-01"));

  // 867xx adapters are keyed by bus alone; byte-wise order puts 0#59 before 0#6#0; the
  // storage-only FCoE adapter follows every NIC adapter.
  const std::vector<std::string> expected = {
      "0#3#0", "0#4#0", "0#5#0", "0#59", "0#6#0", "0#60", "0#61", "0#62", "0#63",
      "0#64",  "0#65",  "0#66",  "0#67", "0#7#0", "0#8#0", "0#9#0", "0#96"};
  EXPECT_EQ(AdapterIds(host), expected);

  VrnAutoRefCountObjPtr<XmPhysicalAdapter> kite;
  ASSERT_EQ(host->GetPhyAdapter("0#59", kite), 0u);
  EXPECT_EQ(kite->GetObjHandle(), Handle("sim-esx-01/0#59"));
  ASSERT_EQ(kite->GetPhyPortsCount(), 2u);
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  ASSERT_EQ(kite->GetPhyPort(U16(0), port), 0u);
  EXPECT_STREQ(port->GetId(), "0#59#0");
  EXPECT_EQ(port->GetObjHandle(), Handle("sim-esx-01/0#59/0#59#0"));
  // The storage functions of the board join the NIC ports by their port numbers.
  ASSERT_EQ(port->GetFunctionCount(), 2u);
  VrnAutoRefCountObjPtr<XmFunction> fn;
  ASSERT_EQ(port->GetFunction(U16(1), fn), 0u);
  EXPECT_STREQ(fn->GetId(), "59:0:2");
  EXPECT_EQ(fn->GetObjPath(), "sim-esx-01/0#59/0#59#0/59:0:2");
  EXPECT_EQ(fn->GetObjTypeHandle(eXmPhysicalAdapter), kite->GetObjHandle());

  // The lookup by MAC text compares a Tavorn board's backup address only; other boards
  // answer to the identifiers of their tree.
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> byMac;
  ASSERT_EQ(host->GetPhyAdapterFromMACAddress("0#4#0#1", byMac), 0u);
  EXPECT_STREQ(byMac->GetId(), "0#4#0");
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> tavorn;
  ASSERT_EQ(host->GetPhyAdapter("0#5#0", tavorn), 0u);
  EXPECT_EQ(tavorn->IsTavorn(), 1);
  EXPECT_EQ(host->GetPhyAdapterFromMACAddress("0#5#0#1", byMac), 1u);
  EXPECT_STREQ(byMac->GetId(), "0#4#0");

  VrnAutoRefCountObjPtr<XmPhysicalAdapter> sfc;
  ASSERT_EQ(host->GetPhyAdapter("0#96", sfc), 0u);
  EXPECT_EQ(sfc->NicType(), 6u);
  EXPECT_EQ(sfc->GetPhyPortsCount(), 1u);
}

TEST(HostTree, AdapterInformationRecordOfAKiteBoard) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
  ASSERT_EQ(host->GetPhyAdapter("0#59", a), 0u);
  PHYSICAL_ADAPTER_R_INFO info;
  ASSERT_EQ(a->GetPhyAdapterInfo(info), 0u);
  EXPECT_EQ(info.valid, 1u);
  EXPECT_EQ(info.nic_type, 6u);
  EXPECT_EQ(info.vendor_id, zv::board::kKite25G2P.vid);
  EXPECT_EQ(info.device_id, zv::board::kKite25G2P.did);
  EXPECT_EQ(info.subsystem_vendor_id, zv::board::kKite25G2P.svid);
  EXPECT_EQ(info.subsystem_id, zv::board::kKite25G2P.sdid);
  EXPECT_EQ(info.title, info.description.empty() ? info.title : info.description);
  EXPECT_EQ(info.asic_version.substr(0, 7), "86712S ");
  // A Harrow3 function is outside the managed families: no ASIC text.
  ASSERT_EQ(host->GetPhyAdapter("0#9#0", a), 0u);
  ASSERT_EQ(a->GetPhyAdapterInfo(info), 0u);
  EXPECT_EQ(info.asic_version, "N/A");
  EXPECT_FALSE(a->IsOrbanne());
}

zvsim::HostSpec LocationHost() {
  zvsim::HostSpec h;
  // Two Kite functions on bus 4 at devices 0 and 1, two 864xx functions on bus 5 likewise,
  // and 7412 boards on buses 24 and 129.
  h.adapter("KA").board(zv::board::kKite25G2P).pci("0000:04:00").ports(2).nvm("blank:1M");
  h.function("0000:04:00.0").adapter("KA").nic("vmnic30").driver("kpnentv", "8.50.7.0").instance(0x1001);
  h.adapter("KB").board(zv::board::kKite25G2P).pci("0000:04:01").ports(2).nvm("blank:1M");
  h.function("0000:04:01.0").adapter("KB").nic("vmnic31").driver("kpnentv", "8.50.7.0").instance(0x1002);
  h.adapter("BA").board(zv::board::kB3_10G2P).pci("0000:05:00").ports(2).nvm("blank:512K");
  h.function("0000:05:00.0").adapter("BA").nic("vmnic2").driver("vrn2x", "7.15.2");
  h.adapter("BB").board(zv::board::kB3_10G2P).pci("0000:05:01").ports(2).nvm("blank:512K");
  h.function("0000:05:01.0").adapter("BB").nic("vmnic3").driver("vrn2x", "7.15.2");
  h.adapter("L1").board(zv::board::k7419_1G2P).pci("0000:18:00").ports(2).nvm("blank:256K");
  h.function("0000:18:00.0").adapter("L1").nic("vmnic0").driver("vrn2", "7.12.1");
  h.adapter("L2").board(zv::board::k7419_1G2P).pci("0000:81:00").ports(2).nvm("blank:256K");
  h.function("0000:81:00.0").adapter("L2").nic("vmnic1").driver("vrn2", "7.12.1");
  return h;
}

TEST(HostTree, KeysJoin867xxDevicesAndSeparateOtherFamilies) {
  zvsim::Session s(LocationHost());
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  const std::vector<std::string> expected = {"0#129#0", "0#24#0", "0#4", "0#5#0", "0#5#1"};
  EXPECT_EQ(AdapterIds(host), expected);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> kite;
  ASSERT_EQ(host->GetPhyAdapter("0#4", kite), 0u);
  U32 functions = 0;
  for (U16 p = 0; p < kite->GetPhyPortsCount(); ++p) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    ASSERT_EQ(kite->GetPhyPort(p, port), 0u);
    functions += port->GetFunctionCount();
  }
  EXPECT_EQ(functions, 2u);
}

TEST(HostTree, LookupsByIdentifierAndIndex) {
  zvsim::Session s(LocationHost());
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
  const U32 count = host->GetPhyAdaptersCount();
  EXPECT_EQ(host->GetPhyAdapter(U16(count), a), 1u);
  EXPECT_TRUE(a.IsEmpty());

  ASSERT_EQ(host->GetPhyAdapter("0#5#1", a), 0u);
  XmPhysicalAdapter* held = a.get();
  const U32 refs = held->GetRefCount();
  // The same adapter again changes no count; a port's or a function's identifier finds its
  // adapter; the comparison is case-sensitive.
  EXPECT_EQ(host->GetPhyAdapter("0#5#1", a), 0u);
  EXPECT_EQ(held->GetRefCount(), refs);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> byPort, byFunction;
  EXPECT_EQ(host->GetPhyAdapter("0#5#1#0", byPort), 0u);
  EXPECT_EQ(byPort.get(), held);
  EXPECT_EQ(host->GetPhyAdapter("5:1:0", byFunction), 0u);
  EXPECT_EQ(byFunction.get(), held);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> none;
  EXPECT_EQ(host->GetPhyAdapter("0#5#1#9", none), 1u);
  EXPECT_EQ(host->GetPhyAdapterFromMACAddress("nothing", none), 1u);
  EXPECT_TRUE(none.IsEmpty());

  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  EXPECT_EQ(a->GetPhyPort(U16(a->GetPhyPortsCount()), port), 1u);
  EXPECT_TRUE(port.IsEmpty());
}

TEST(HostTree, RefreshMasksAndSingleton) {
  zvsim::Session s(LocationHost());
  HostGuard guard;
  const U32 before = XmHostImp::GetRefreshCount();
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmHost> again = GetXmHost();
  EXPECT_EQ(host.get(), again.get());
  EXPECT_EQ(host->GetRefCount(), 2u);
  EXPECT_EQ(XmHostImp::GetRefreshCount(), before + 1);

  VrnAutoRefCountObjPtr<XmPhysicalAdapter> first;
  ASSERT_EQ(host->GetPhyAdapter(U16(0), first), 0u);
  XmPhysicalAdapter* kept = first.get();
  // Bit 0x1 alone only reads the target list again: the adapters stay as they were.
  EXPECT_EQ(host->refresh(0x1), 0u);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> after;
  ASSERT_EQ(host->GetPhyAdapter(U16(0), after), 0u);
  EXPECT_EQ(after.get(), kept);
  first = static_cast<XmPhysicalAdapter*>(nullptr);
  after = static_cast<XmPhysicalAdapter*>(nullptr);
  // Bit 0x2 rebuilds the same tree from the library.
  const std::vector<std::string> ids = AdapterIds(host);
  EXPECT_EQ(host->refresh(0x2), 0u);
  EXPECT_EQ(AdapterIds(host), ids);
  host = static_cast<XmHost*>(nullptr);
  again = static_cast<XmHost*>(nullptr);
  DestroyXmHost();
  EXPECT_EQ(GetXmHostIfExists(), nullptr);
  DestroyXmHost();
}

// In an adapter's scope a refresh takes a domain#bus key (867xx) for any device of the bus,
// a domain#bus#device key for its own device only, and any key that is not plain decimal
// numbers of 32 bits joined by '#' (no PCI location, or a text a scan would misread) always.
TEST(HostTree, AScopeCoversTheKeysOfItsLocationOnly) {
  const struct {
    const char* key;
    bool covered;
  } cases[] = {
      {"0#5", true},        {"0#6", false},           {"1#5", false},   {"0#5#1", true},     {"0#5#0", false},
      {"0#4#1", false},     {"0#5#1#2", true},        {"0#5#0x", true}, {"0#6x", true},      {"0#6#", true},
      {"#6", true},         {"", true},               {"0##6", true},   {"0# 6", true},      {"0#+6", true},
      {"0#-6", true},       {"0#4294967302", true},   {"0#4294967295", false},
      {"FCoE_20-00-02-7A-11-3B-00-03", true},
  };
  for (const auto& c : cases) EXPECT_TRUE(XmHostImp::AdapterScope::Covers(c.key)) << "no scope: " << c.key;
  XmHostImp::AdapterScope scope(0, 5, 1);
  for (const auto& c : cases) EXPECT_EQ(XmHostImp::AdapterScope::Covers(c.key), c.covered) << c.key;
}

// A one-adapter lookup reads another adapter of its bus no more than one of another bus: the
// journal's requests to BA (0:5:0, vmnic2) while the host is built for BB (0:5:1).
TEST(HostTree, AScopedBuildRefreshesNoOtherAdapterOfItsBus) {
  zvsim::Session s(LocationHost());
  HostGuard guard;
  auto requestsToBA = [&](U32 bus, U32 device) {
    DestroyXmHost();
    const uint64_t mark = s.journal().mark();
    EXPECT_FALSE(GetXmHostAt(0, bus, device).IsEmpty());
    return s.journal().since(mark).where("if=vmnic2").size();
  };
  const size_t discovered = requestsToBA(24, 0), sibling = requestsToBA(5, 1), own = requestsToBA(5, 0);
  EXPECT_EQ(sibling, discovered);
  EXPECT_GT(own, discovered) << "a refresh of BA itself reads more";
}

TEST(HostTree, OnlyAFullRefreshOrBothLowBitsTraceTheConfigurationStage) {
  zvsim::Session s(LocationHost());
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  setenv("DEBUG_LEVEL", "1", 1);
  OrbnDebug::Initialize();
  auto traced = [&](U32 mask) {
    const std::string before = zvtest::readFile(s.root(OrbnDebug::LogFilePath()));
    EXPECT_EQ(host->refresh(mask), 0u);
    const std::string after = zvtest::readFile(s.root(OrbnDebug::LogFilePath()));
    return after.substr(before.size()).find("XmHostImp::refresh() CfgApi") != std::string::npos;
  };
  const bool two = traced(0x2), three = traced(0x3), all = traced(0xFFFFFFFFu);
  setenv("DEBUG_LEVEL", "0", 1);
  OrbnDebug::Initialize();
  EXPECT_FALSE(two);
  EXPECT_TRUE(three);
  EXPECT_TRUE(all);
}

TEST(HostTree, StorageDevicesCacheTheCompanionLibrariesLists) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> kite;
  ASSERT_EQ(host->GetPhyAdapter("0#59", kite), 0u);
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  VrnAutoRefCountObjPtr<XmFunction> iscsiFn, fcoeFn;
  ASSERT_EQ(kite->GetPhyPort("59:0:2", port), 0u);
  ASSERT_EQ(port->GetFunction("59:0:2", iscsiFn), 0u);
  ASSERT_EQ(kite->GetPhyPort("59:0:3", port), 0u);
  ASSERT_EQ(port->GetFunction("59:0:3", fcoeFn), 0u);

  VrnAutoRefCountObjPtr<XmISCSIDevice> iscsi;
  ASSERT_EQ(iscsiFn->GetISCSIDevice(iscsi), 0u);
  EXPECT_EQ(iscsi->GetiSCSISessionCount(), 2u);
  std::vector<ZVBVIS_TGT_INFO> targets;
  ASSERT_EQ(iscsi->GetiSCSITargets(targets), 0u);
  ASSERT_EQ(targets.size(), 2u);
  for (const ZVBVIS_TGT_INFO& t : targets) {
    std::vector<ZVBVIS_LUN_INFO> luns;
    const U32 number = t.ScsiTgtNum, count = t.LunCount;  // packed record: copy the fields
    ASSERT_EQ(iscsi->GetiSCSITargetLuns(number, luns), 0u);
    EXPECT_EQ(luns.size(), count);
  }
  ZVBVIS_SESS_INFO session;
  EXPECT_EQ(iscsi->GetiSCSISessionInfo(2, session), 22u);
  EXPECT_TRUE(iscsiFn->IsChildDevice(iscsi->GetId()));

  VrnAutoRefCountObjPtr<XmFCoEDevice> fcoe;
  ASSERT_EQ(fcoeFn->GetFCoEDevice(fcoe), 0u);
  ASSERT_EQ(fcoe->GetVNPortCount(), 2u);
  std::vector<ZVBVFC_TGT_INFO> fcTargets;
  ASSERT_EQ(fcoe->GetVNPortTargets(0, fcTargets), 0u);
  ASSERT_FALSE(fcTargets.empty());
  bool someLuns = false;
  for (const ZVBVFC_TGT_INFO& t : fcTargets) {
    std::vector<ZVBVFC_LUN_INFO> luns;
    const U32 number = t.ScsiTgtNum, count = t.LunCount;
    ASSERT_EQ(fcoe->GetVNPortTargetLuns(0, number, luns), 0u);
    EXPECT_LE(luns.size(), count);
    someLuns = someLuns || !luns.empty();
  }
  EXPECT_TRUE(someLuns);
  ZVBVFC_PORT_STATS stats;
  EXPECT_EQ(fcoe->GetVNPortStats(1, stats), 0u);
  EXPECT_EQ(fcoe->GetVNPortStats(2, stats), 22u);
}

TEST(HostTree, AFunctionCountFailureStopsTheRebuildBeforeTheStoragePorts) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  ASSERT_GT(host->GetPhyAdaptersCount(), 0u);
  setenv("DEBUG_LEVEL", "5", 1);  // levels 1 and 4
  OrbnDebug::Initialize();
  // With the library stopped the function count fails: no adapter, no storage port, and
  // none of the storage lines, the close lines included.
  ASSERT_EQ(ZVmapiUninitialize(), 0u);
  const std::string before = zvtest::readFile(s.root(OrbnDebug::LogFilePath()));
  const U32 rc = host->refresh(0x2);
  const std::string log = zvtest::readFile(s.root(OrbnDebug::LogFilePath())).substr(before.size());
  ZVmapiInitializeEx(0);
  setenv("DEBUG_LEVEL", "0", 1);
  OrbnDebug::Initialize();
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(host->GetPhyAdaptersCount(), 0u);
  EXPECT_NE(log.find("ZVmapiGetNumPhyNicEx() call in XmHostImp::refresh() failed return code = 39\r\n"),
            std::string::npos);
  for (const char* absent : {"Before populating FCoE devices", "Before ZVBVFC_CloseAdapter()",
                             "After ZVBVIS_CloseAdapter()"})
    EXPECT_EQ(log.find(absent), std::string::npos) << absent;
  EXPECT_NE(log.find("XmHostImpl: Calling ZV_buildHandleTable"), std::string::npos);
}

TEST(HostTree, HostWithoutAdaptersStillHasItsIdentity) {
  zvsim::HostSpec h;
  h.host().nodename("empty-host");
  zvsim::Session s(h);
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  EXPECT_EQ(host->GetPhyAdaptersCount(), 0u);
  EXPECT_STREQ(host->GetId(), "empty-host");
  EXPECT_EQ(host->GetObjHandle(), Handle("empty-host"));
  eOSType os;
  EXPECT_EQ(host->getOSType(os), 0u);
  EXPECT_EQ(os, eOSVMware);
  EXPECT_STREQ(host->GetMgmtDevId(), "");
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
  EXPECT_EQ(host->GetPhyAdapter("0#4", a), 1u);
}

TEST(HostTree, StorageKeyFollowsTheFcoeDriverName) {
  // The 867xx FCoE driver is recognised in any letter case and groups by bus; any other
  // FCoE driver groups by bus and device, and its made-up record is not kept.
  struct Case {
    const char* driverName;
    const char* id;
    U32 nicType;
  } cases[] = {{"KPNFC", "0#96", 6}, {"otherfc", "0#96#0", 0}};
  for (const Case& c : cases) {
    zvsim::HostSpec h = zvsim::HostSpec::builtin();
    h.hba("sfc-fcoe").driverName(c.driverName);
    zvsim::Session s(h);
    HostGuard guard;
    VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
    const std::vector<std::string> ids = AdapterIds(host);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), c.id) << c.driverName;
    {
      VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
      ASSERT_EQ(host->GetPhyAdapter(c.id, a), 0u);
      EXPECT_EQ(a->NicType(), c.nicType) << c.driverName;
      // A storage-only 867xx adapter of a single function still gets its ASIC text.
      PHYSICAL_ADAPTER_R_INFO info;
      ASSERT_EQ(a->GetPhyAdapterInfo(info), 0u);
      if (c.nicType == 6) {
        EXPECT_EQ(info.asic_version.substr(0, 7), "86712S ") << info.asic_version.c_str();
      }
      // A storage-only function has its FCoE device and no NIC device, whatever its family:
      // a NIC device of an unknown companion would name "0:0:0" with no library handle.
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      ASSERT_EQ(a->GetPhyPort(U16(0), port), 0u);
      ASSERT_EQ(port->GetFunctionCount(), 1u);
      VrnAutoRefCountObjPtr<XmFunction> fn;
      ASSERT_EQ(port->GetFunction(U16(0), fn), 0u);
      EXPECT_STREQ(fn->GetId(), "96:0:0");
      VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
      EXPECT_EQ(fn->GetNdisDevice(ndis), 6u) << c.driverName;
      VrnAutoRefCountObjPtr<XmFCoEDevice> fcoe;
      EXPECT_EQ(fn->GetFCoEDevice(fcoe), 0u) << c.driverName;
      EXPECT_EQ(port->GetFunction("0:0:0", fn), 1u) << c.driverName;
    }
    host = static_cast<XmHost*>(nullptr);
  }
}

TEST(HostServices, SystemGuidFromThePhysicalMemoryImage) {
  // The host's memory images: SMBIOS 2.7 with a system UUID, SMBIOS 2.0 and a 3.0 entry
  // point only (both without a UUID the scan takes), and no /dev/mem at all.
  struct Case {
    const char* mem;
    U32 want;
    const char* guid;
  } cases[] = {{"smbios2-uuid", 0, "00005A5A000000000000000000000001"},
               {"smbios20", 1, "unset"},
               {"smbios3-only", 1, "unset"},
               {"", 1, "unset"}};
  for (const Case& c : cases) {
    zvsim::HostSpec h;  // no adapters: the memory is all the test needs
    h.host().mem(c.mem);
    zvsim::Session s(h);
    HostGuard guard;
    VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
    OrbnStringT<char> guid("unset");
    EXPECT_EQ(host->getSystemGUID(guid), c.want) << c.mem;
    EXPECT_EQ(guid, c.guid) << c.mem;
  }
}

TEST(HostServices, UniqueIdOfAHandleCarriesTheServiceName) {
  zvsim::Session s(LocationHost());
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
  ASSERT_EQ(host->GetPhyAdapter("0#4", a), 0u);
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  ASSERT_EQ(a->GetPhyPort(U16(0), port), 0u);
  VrnAutoRefCountObjPtr<XmFunction> fn;
  ASSERT_EQ(port->GetFunction(U16(0), fn), 0u);
  U32 handle = 0;
  bool found = false;
  for (U32 h = 0; h < 64 && !found; ++h) {
    OrbnStringT<char> id;
    if (XmUtility::GetUniqueID(h, id, false) == 0 && id == fn->GetId()) {
      handle = h;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  OrbnStringT<char> id;
  EXPECT_EQ(XmUtility::GetUniqueID(handle, id, true), 0u);
  EXPECT_EQ(id, (std::string(fn->GetId()) + ":vmnic30").c_str());
  OrbnStringT<char> unchanged("same");
  EXPECT_EQ(XmUtility::GetUniqueID(0xFFFF, unchanged, false), 1u);
  EXPECT_EQ(unchanged, "same");
}

TEST(HostVersionGate, AcceptsVersionsAbove6_40_9) {
  struct Case {
    U32 major, minor, build;
    bool ok;
  } cases[] = {{6, 40, 8, false}, {6, 40, 9, false}, {6, 40, 10, true}, {6, 39, 99, false}, {6, 41, 0, true},
               {7, 0, 0, true},   {5, 99, 99, false}};
  for (const Case& c : cases)
    EXPECT_EQ(XmLibraryVersionAccepted(c.major, c.minor, c.build), c.ok) << c.major << "." << c.minor << "." << c.build;
}

TEST(HostLifecycle, DestroyDeletesTheTreeBottomUpBeforeTheHost) {
  zvsim::Session s(LocationHost());
  std::string name;
  {
    VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
    ASSERT_EQ(host->GetPhyAdaptersCount(), 5u);
    name = host->GetId();
  }
  const size_t start = zvtest::readFile(s.root("/tmp/APILog.txt")).size();
  DestroyXmHost();
  const std::string log = zvtest::readFile(s.root("/tmp/APILog.txt")).substr(start);
  const size_t device = log.find("objectType = 5 ObjectPath = " + name + "/0#4/0#4#0/4:0:0/4:0:0 ");
  const size_t function = log.find("objectType = 4 ObjectPath = " + name + "/0#4/0#4#0/4:0:0 ");
  const size_t port = log.find("objectType = 3 ObjectPath = " + name + "/0#4/0#4#0 ");
  const size_t adapter = log.find("objectType = 2 ObjectPath = " + name + "/0#4 ");
  const size_t host = log.find("objectType = 1 ObjectPath = " + name + " ");
  ASSERT_NE(device, std::string::npos);
  ASSERT_NE(host, std::string::npos);
  EXPECT_LT(device, function);
  EXPECT_LT(function, port);
  EXPECT_LT(port, adapter);
  EXPECT_LT(adapter, host);
  EXPECT_EQ(GetXmHostIfExists(), nullptr);
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.insert(e.path().filename().string());
  return names;
}

int StartAndStopInChild() {
  pid_t pid = fork();
  if (pid == 0) {
    int rc;
    {
      VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
      rc = (!host.IsEmpty() && host->GetPhyAdaptersCount() == 17) ? 0 : 3;
    }
    DestroyXmHost();
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HostLifecycle, ProcessesStartAndStopTheHostInTurnWithoutLeftovers) {
  // The processes run one after the other: each is the only user of the storage
  // libraries while it runs, whatever else runs on the machine.
  zvsim::HostSpec h = zvsim::HostSpec::builtin();
  h.host().set("mappers", "1");
  zvsim::Session s(h);
  std::set<std::string> expected = Entries(s.root("/tmp"));
  expected.erase("APILog.txt");
  // A child, this process, a child again, and this process last: the last stop of the
  // storage libraries removes their shared files.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(StartAndStopInChild(), 0);
    {
      VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
      EXPECT_EQ(host->GetPhyAdaptersCount(), 17u);
    }
    DestroyXmHost();
  }
  std::set<std::string> after = Entries(s.root("/tmp"));
  after.erase("APILog.txt");
  EXPECT_EQ(after, expected);
  // Every semaphore set made on this host was removed again (a removed set leaves the
  // host's registry of sets).
  std::ifstream ipc(s.dir() + "/ipc");
  std::string line;
  while (std::getline(ipc, line)) {
    const size_t at = line.find(" id=");
    if (at == std::string::npos) continue;
    struct semid_ds ds;
    EXPECT_EQ(semctl(std::stoi(line.substr(at + 4)), 0, IPC_STAT, &ds), -1) << "left: " << line;
  }
}

}  // namespace
