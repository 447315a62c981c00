// The host's open-iscsi objects (targets, portals, sessions, connections, LUNs and the node
// database) and the FCoE objects (the device caches and the FC-class topology) on the
// rendered files of simulated hosts.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OrbnUtils.h"
#include "XmFCoEDevice.h"
#include "XmFCoETopology.h"
#include "XmFunction.h"
#include "XmHost.h"
#include "XmISCSILun.h"
#include "XmISCSISession.h"
#include "XmISCSITarget.h"
#include "XmISCSITargetImp.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "XmPortal.h"
#include "XmUtility.h"
#include "test_root.h"
#include "zvsim/session.h"

namespace {

std::string HostFile(const char* name) { return std::string(ZV_HOSTS_DIR) + "/" + name; }

struct HostGuard {
  ~HostGuard() { DestroyXmHost(); }
};

ISCSI_PLATFORM_INFO Paths(DistroType type) {
  ISCSI_PLATFORM_INFO p;
  XmUtility::getISCIDistroProperties(type, p);
  return p;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The iSCSI administration command as far as the enumeration asks it: the lines of a
// target's node records under `nodeDir` that hold the grep word, in any letter case.
struct NodeRunner {
  NodeRunner(const zvsim::Session& s, const std::string& dir, bool failing = false)
      : root(s.root()), nodeDir(dir), fail(failing) {}
  std::string root, nodeDir;
  std::vector<std::string> seen;
  bool fail;

  bool operator()(OrbnStringT<char>& cmd, char* out, U32 size) {
    seen.push_back(cmd.c_str());
    if (fail) return false;
    char target[256], key[64];
    std::string text;
    if (sscanf(cmd.c_str(), "iscsiadm -m node -T %255s | grep -i %63s", target, key) == 2) {
      std::string lowerKey = key;
      std::transform(lowerKey.begin(), lowerKey.end(), lowerKey.begin(), ::tolower);
      std::vector<std::string> files;
      const std::string dir = root + nodeDir + "/" + target;
      for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
      for (const std::string& f : files) {
        std::istringstream in(ReadAll(f));
        std::string line;
        while (std::getline(in, line)) {
          std::string l = line;
          std::transform(l.begin(), l.end(), l.begin(), ::tolower);
          if (l.find(lowerKey) != std::string::npos) text += line + "\n";
        }
      }
    }
    snprintf(out, size, "%s", text.c_str());
    return true;
  }
};

struct Login {
  std::string address;
  unsigned port;
  std::string iface;
  bool operator<(const Login& o) const { return std::tie(address, port, iface) < std::tie(o.address, o.port, o.iface); }
  bool operator==(const Login& o) const { return address == o.address && port == o.port && iface == o.iface; }
};

// target name -> (type, portal count, persistent logins)
struct TargetView {
  U32 type = 99;
  U32 portals = 0;
  std::set<Login> logins;
};

std::map<std::string, TargetView> Targets(XmHost* host) {
  std::map<std::string, TargetView> out;
  for (U16 i = 0; i < host->GetISCSITargetsCount(false); ++i) {
    VrnAutoRefCountObjPtr<XmISCSITarget> t;
    EXPECT_EQ(host->GetISCSITarget(i, t, false), 0u);
    ISCSI_TARGET_R_INFO info;
    EXPECT_EQ(t->GetISCSITargetInfo(info), 0u);
    TargetView v;
    v.type = info.uTargetType;
    v.portals = t->GetPortalsCount();
    for (U16 k = 0; k < t->GetPersistentLoginCount(); ++k) {
      ISCSI_PERSISTENT_LOGIN_INFO l;
      EXPECT_EQ(t->GetPersistentLogin(k, l), 0u);
      v.logins.insert({XmPortalAddressText(l.ipv4, l.ipv6), l.port, l.strIface.c_str()});
    }
    EXPECT_EQ(info.uPersistent, v.logins.empty() ? 0u : 1u);
    out[info.strTargetName.c_str()] = v;
  }
  return out;
}


const char kTgt0[] = "iqn.2001-05.com.example:tgt0";
const char kTgt1[] = "iqn.2001-05.com.example:tgt1";
const char kIface[] = "vrn2i.02:7a:11:04:00:02";

TEST(HostISCSITargets, NoNodeDirectoryOnThisPlatformLeavesTheListEmpty) {
  zvsim::Session s;
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  EXPECT_EQ(host->GetISCSITargetsCount(true), 0u);
  EXPECT_EQ(host->EnumISCSITargets(false), 1u);  // the node directory path is empty
  VrnAutoRefCountObjPtr<XmISCSITarget> t;
  EXPECT_EQ(host->GetISCSITarget(kTgt0, t, true), 1u);
  // Nothing reaches the shell: every command-driven operation takes its failure road.
  PORTAL_R_INFO portal = {0x6400020Cu, {}, 3260};
  XmISCSITarget* made = nullptr;
  EXPECT_EQ(host->AddISCSIStaticTarget(kTgt0, nullptr, &portal, 1, made, kIface), 1u);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(host->ISNSServerAdd("192.0.2.5"), 1u);
  EXPECT_EQ(host->RemoveISCSIStaticTarget(kTgt0), 1u);
  EXPECT_EQ(host->SetISCSICHAPSharedSecret("secret", 6), 25u);
  OrbnStringT<char> name;
  EXPECT_EQ(host->GetISCSIInitiatorName(name), 1u);
}

TEST(HostISCSITargets, BothNodeLayoutsYieldTheOffloadTargetsAndTheirPersistentLogins) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("iscsi-nodes.conf"));
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  // The older layout (portal entries are records, interface from the record) and the newer
  // one (one record per interface file) give the same targets.
  for (DistroType type : {DISTRO_SUSE, DISTRO_REDHAT}) {
    SCOPED_TRACE(type);
    const ISCSI_PLATFORM_INFO paths = Paths(type);
    NodeRunner run(s, paths.nodeDir.c_str());
    ASSERT_EQ(host->EnumISCSITargets(paths, std::ref(run)), 0u);
    std::map<std::string, TargetView> got = Targets(host);
    ASSERT_EQ(got.size(), 2u);  // the software initiator's target is not an offload's
    EXPECT_EQ(got[kTgt0].type, static_cast<U32>(eTargetSendTargets));
    EXPECT_EQ(got[kTgt0].portals, 2u);
    EXPECT_EQ(got[kTgt0].logins, (std::set<Login>{{"192.0.2.100", 3260, kIface}}));  // manual is not persistent
    EXPECT_EQ(got[kTgt1].type, static_cast<U32>(eTargetStatic));
    EXPECT_EQ(got[kTgt1].logins, (std::set<Login>{{"2001:db8:30::101", 3260, kIface}}));  // "Automatic"
    EXPECT_TRUE(std::find(run.seen.begin(), run.seen.end(),
                          std::string("iscsiadm -m node -T ") + kTgt0 + " | grep -i node.discovery_type 2>&1") !=
                run.seen.end());
  }
  // A failing runner skips every target; a runner error text too.
  const ISCSI_PLATFORM_INFO paths = Paths(DISTRO_REDHAT);
  NodeRunner failing(s, paths.nodeDir.c_str(), true);
  EXPECT_EQ(host->EnumISCSITargets(paths, std::ref(failing)), 0u);
  EXPECT_EQ(host->GetISCSITargetsCount(false), 0u);
  XmShellRunner refused = [](OrbnStringT<char>&, char* out, U32 size) {
    snprintf(out, size, "iscsiadm: No records found\n");
    return true;
  };
  EXPECT_EQ(host->EnumISCSITargets(paths, refused), 0u);
  EXPECT_EQ(host->GetISCSITargetsCount(false), 0u);
}

TEST(HostISCSITargets, StaticTargetsAndTheInitiatorName) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("iscsi-nodes.conf"));
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  const ISCSI_PLATFORM_INFO paths = Paths(DISTRO_REDHAT);
  std::vector<std::string> seen;
  XmShellRunner ok = [&](OrbnStringT<char>& cmd, char* out, U32 size) {
    seen.push_back(cmd.c_str());
    out[0] = '\0';
    (void)size;
    return true;
  };
  XmISCSITarget* made = reinterpret_cast<XmISCSITarget*>(1);
  PORTAL_R_INFO portals[2] = {{0x6400020Cu, {}, 3260}, {0, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 3261}};
  EXPECT_EQ(host->AddISCSIStaticTarget("iqn.2001-05.com.example:new", nullptr, portals, 0, made, "", paths, ok), 1u);
  EXPECT_EQ(made, nullptr);
  EXPECT_TRUE(seen.empty());
  ASSERT_EQ(host->AddISCSIStaticTarget("iqn.2001-05.com.example:new", nullptr, portals, 2, made, "", paths, ok), 0u);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetPortalsCount(), 2u);
  // The interface is the first offload interface file when none is given.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      std::string("iscsiadm -m node -o new -I ") + kIface +
                          " -T iqn.2001-05.com.example:new -p 12.2.0.100:3260,1 2>&1",
                      std::string("iscsiadm -m node -o new -I ") + kIface +
                          " -T iqn.2001-05.com.example:new -p [2001:db8::1]:3261,1 2>&1"}));
  VrnAutoRefCountObjPtr<XmISCSITarget> found;
  EXPECT_EQ(host->GetISCSITarget("iqn.2001-05.com.example:new", found, false), 0u);
  found = nullptr;  // counted references do not outlive the removal
  // Removal runs the delete command and takes the target out of the list.
  EXPECT_EQ(host->RemoveISCSIStaticTarget("iqn.2001-05.com.example:new", ok), 0u);
  EXPECT_EQ(seen.back(), "iscsiadm -m node -o delete -T iqn.2001-05.com.example:new 2>&1");
  EXPECT_EQ(host->GetISCSITarget("iqn.2001-05.com.example:new", found, false), 1u);
  EXPECT_TRUE(found.IsEmpty());
  EXPECT_EQ(host->RemoveISCSIStaticTarget("iqn.2001-05.com.example:new", ok), 1u);

  // The initiator name goes into the fixed file, and only an IQN or EUI name does.
  const std::string file = s.root("/etc/iscsi/initiatorname.iscsi");
  EXPECT_EQ(host->SetISCSIInitiatorName("iqn.1998-01.com.zavren:renamed"), 0u);
  EXPECT_EQ(ReadAll(file), "InitiatorName=iqn.1998-01.com.zavren:renamed\n");
  EXPECT_EQ(host->SetISCSIInitiatorName("eui.02004567A425678D"), 0u);
  for (const char* bad : {"iqn.1998-01.com.zavren:a\nInitiatorName=x", "iqn.98-01.com.zavren", "host name", "eui.12",
                          "", "iqn.1998-01."}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(host->SetISCSIInitiatorName(bad), 1u);
  }
  EXPECT_EQ(ReadAll(file), "InitiatorName=eui.02004567A425678D\n");
  // iSNS discovery takes an address only.
  EXPECT_EQ(host->ISNSServerAdd("192.0.2.5; reboot", paths, ok), 1u);
  EXPECT_EQ(host->ISNSServerAdd("2001:db8::5", paths, ok), 0u);
  EXPECT_EQ(seen.back(), "iscsiadm -m discovery -t isns -p 2001:db8::5 2>&1");
}

TEST(HostISCSITargets, PortalsAreDeDuplicatedByAddressAndPort) {
  zvsim::Session s;
  XmISCSITarget t(kTgt0, eTargetStatic);
  EXPECT_EQ(t.AddPortal("192.0.2.100", 3260), 0u);
  EXPECT_EQ(t.AddPortal("192.0.2.100", 3260), 0u);
  EXPECT_EQ(t.GetPortalsCount(), 1u);
  EXPECT_EQ(t.AddPortal("192.0.2.100", 3261), 0u);
  EXPECT_EQ(t.GetPortalsCount(), 2u);
  // 0.0.0.0 is never taken for an existing portal.
  EXPECT_EQ(t.AddPortal("0.0.0.0", 3260), 0u);
  EXPECT_EQ(t.AddPortal("0.0.0.0", 3260), 0u);
  EXPECT_EQ(t.GetPortalsCount(), 4u);
  // IPv6 is tried first; a host name is no address.
  EXPECT_EQ(t.AddPortal("::1", 3260), 0u);
  EXPECT_EQ(t.AddPortal("::1", 3260), 0u);
  EXPECT_EQ(t.GetPortalsCount(), 5u);
  EXPECT_EQ(t.AddPortal("target.example", 3260), 1u);
  VrnAutoRefCountObjPtr<XmPortal> p;
  ASSERT_EQ(t.GetPortal(static_cast<U16>(4), p), 0u);
  EXPECT_STREQ(p->GetId(), "::1_3260");
  EXPECT_EQ(t.GetPortal("::1_3260", p), 0u);
  EXPECT_EQ(t.GetPortal("::1_3260 ", p), 1u);
  PORTAL_R_INFO info;
  ASSERT_EQ(p->GetPortalInfo(info), 0u);
  EXPECT_EQ(info.ipv4, 0u);
  EXPECT_EQ(info.ipv6[15], 1);
  // The other records of a target.
  EXPECT_EQ(t.AddPersistency(kIface, "not an address", 3260), 1u);
  EXPECT_EQ(t.AddDiscoveryPortal("192.0.2.1"), 0u);
  EXPECT_EQ(t.AddDiscoveryPortal("192.0.2.1"), 0u);
  U32 left = 9, sessions = 9;
  EXPECT_EQ(t.RemoveDiscoveryPortal("192.0.2.1", left, sessions), 0u);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(sessions, 0u);
  EXPECT_EQ(t.RemoveDiscoveryPortal("192.0.2.1", left, sessions), 1u);
  EXPECT_EQ(t.SetTargetAlias("alias"), 0u);
  ISCSI_TARGET_R_INFO r;
  ASSERT_EQ(t.GetISCSITargetInfo(r), 0u);
  EXPECT_EQ(r.uAliasSet, 1u);
  EXPECT_EQ(r.strAlias, "alias");
}

TEST(HostISCSITargets, LunsComeFromTheConnectedSessionsScsiDevices) {
  zvsim::Session s;
  const ISCSI_PLATFORM_INFO paths = Paths(DISTRO_REDHAT);
  XmISCSITarget t(kTgt0, eTargetStatic, &paths);
  EXPECT_EQ(t.GetISCSILunCount(), 0u);  // no connected session
  // K25's first session is the class's session 1; its target has LUNs 0 and 0x4001000000000000.
  EXPECT_EQ(t.AddSession(1, 0, false), 0u);
  EXPECT_EQ(t.GetISCSILunCount(), 0u);
  EXPECT_EQ(t.AddSession(1, 0, true), 0u);
  EXPECT_EQ(t.GetISCSISessionsCount(), 1u);
  ASSERT_EQ(t.GetISCSILunCount(), 2u);
  {  // counted references do not outlive the next refresh
    VrnAutoRefCountObjPtr<XmISCSILun> lun;
    ASSERT_EQ(t.GetLun(static_cast<U16>(0), lun), 0u);
    LUN_R_INFO info;
    ASSERT_EQ(lun->GetISCSILunInfo(info), 0u);
    // The inquiry tools do not run here: the LUN keeps its unread values.
    EXPECT_EQ(info.uValid, 0u);
    EXPECT_EQ(info.uDeviceType, 10u);
    EXPECT_EQ(info.uCapacity, ~0ull);
    ASSERT_EQ(info.sessions.size(), 1u);
    EXPECT_EQ(info.sessions[0].uSessionNum, 1u);
    EXPECT_EQ(std::string(lun->GetId()), std::string(kTgt0) + "_0");
    EXPECT_EQ(t.GetLun((std::string(kTgt0) + "_0").c_str(), lun), 0u);
  }
  EXPECT_EQ(t.RemoveSession(1, 0), 0u);
  EXPECT_EQ(t.RemoveSession(1, 0), 1u);
  EXPECT_EQ(t.GetISCSILunCount(), 0u);  // the refresh empties the list
}

TEST(ISCSISessions, AttributesCredentialsAndDigestsFromTheSessionClass) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("iscsi-nodes.conf"));
  const ISCSI_PLATFORM_INFO paths = Paths(DISTRO_REDHAT);
  struct Case {
    U64 session;
    bool initialR2T;
    U32 firstBurst;
    U32 auth;
    U8 header, data;
  };
  // Session 0 is BX2's; 1 to 3 are K25's: no CHAP (a "(null)" inbound name), a user name with
  // a "<null>" password, and every credential.
  const Case cases[] = {{0, true, 65536, 0, 0, 0},
                        {1, true, 262144, 0, 1, 0},
                        {2, true, 65536, 1, 0, 0},
                        {3, true, 65536, 2, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    XmISCSISession session(true, kTgt0, true, nullptr, 0x1E0200C0u, nullptr, 0x640200C0u, c.session, 0, 0, 0, c.session,
                           0, 3260, "", &paths);
    ISCSI_SESSION_R_INFO info;
    ASSERT_EQ(session.GetISCSISessionInfo(info), 0u);
    EXPECT_EQ(info.bInitialR2T, c.initialR2T);
    EXPECT_EQ(info.uFirstBurstLength, c.firstBurst);
    EXPECT_EQ(info.uMaxBurstLength, 262144u);
    EXPECT_TRUE(info.bDataPDUInOrder);
    EXPECT_EQ(info.uRecoveryTimeout, 120);
    ASSERT_EQ(session.GetConnectionCount(), 1u);
    VrnAutoRefCountObjPtr<XmISCSIConnection> conn;
    ASSERT_EQ(session.GetConnection(0, conn), 0u);
    ISCSI_CONNECTION_R_INFO ci;
    ASSERT_EQ(conn->GetISCSIConnectionInfo(ci), 0u);
    EXPECT_EQ(ci.uAuthMethod, c.auth);
    EXPECT_EQ(ci.bHeaderDigest, c.header);
    EXPECT_EQ(ci.bDataDigest, c.data);
    EXPECT_EQ(ci.uConnectionNum, c.session);
  }
  // A session the class does not show keeps its defaults; one without a connection has none.
  XmISCSISession absent(false, kTgt0, true, nullptr, 0, nullptr, 0, 77, 5, 0, 0, 0, 0, 0, "", &paths);
  ISCSI_SESSION_R_INFO info;
  ASSERT_EQ(absent.GetISCSISessionInfo(info), 0u);
  EXPECT_FALSE(info.bInitialR2T);
  EXPECT_EQ(info.uFirstBurstLength, 0u);
  EXPECT_EQ(absent.GetConnectionCount(), 0u);
  EXPECT_STREQ(absent.GetId(), "5-77");
  // Statistics need an iSCSI device as parent.
  ISCSI_SESSION_STATS_INFO stats;
  EXPECT_EQ(absent.GetISCSISessionStats(stats), 1u);
}

TEST(FCoEDevice, CachesFollowWhatTheLibraryAnswers) {
  zvsim::Session s = zvsim::Session::fromFile(HostFile("storage-npiv.conf"));
  HostGuard guard;
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  auto fcoeOf = [&](const char* adapter, const char* location) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> a;
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    VrnAutoRefCountObjPtr<XmFunction> fn;
    VrnAutoRefCountObjPtr<XmFCoEDevice> dev;
    EXPECT_EQ(host->GetPhyAdapter(adapter, a), 0u);
    EXPECT_EQ(a->GetPhyPort(location, port), 0u);
    EXPECT_EQ(port->GetFunction(location, fn), 0u);
    EXPECT_EQ(fn->GetFCoEDevice(dev), 0u);
    return dev;
  };
  // NPIV counts the library answers only in part: the refresh ends, the cache holds the VN
  // ports that answered, in order.
  VrnAutoRefCountObjPtr<XmFCoEDevice> k25 = fcoeOf("0#59", "59:0:3");
  ZVBVFC_FCOE_INFO port;
  ASSERT_EQ(k25->GetFCoEInfo(port), 0u);
  EXPECT_EQ(port.NpivCount, 0xFFFFFFFFu);
  ASSERT_EQ(k25->GetVNPortCount(), 2u);
  ZVBVFC_VNPORT_INFO vn;
  ASSERT_EQ(k25->GetVNPortInfo(1, vn), 0u);
  EXPECT_EQ(vn.WWPN[1], 0x01);
  EXPECT_EQ(k25->GetVNPortInfo(2, vn), 22u);
  VrnAutoRefCountObjPtr<XmFCoEDevice> bx2 = fcoeOf("0#4#0", "4:0:3");
  EXPECT_EQ(bx2->GetVNPortCount(), 1u);
  // A VN port without targets, and a target number the map lacks.
  std::vector<ZVBVFC_TGT_INFO> targets(1);
  ASSERT_EQ(k25->GetVNPortTargets(1, targets), 0u);
  EXPECT_TRUE(targets.empty());
  std::vector<ZVBVFC_LUN_INFO> luns(3);
  EXPECT_EQ(k25->GetVNPortTargetLuns(1, 7, luns), 0u);
  EXPECT_EQ(luns.size(), 3u);
  EXPECT_EQ(k25->GetVNPortTargetLuns(2, 0, luns), 22u);
  ZVBVFC_PORT_STATS stats;
  EXPECT_EQ(k25->GetVNPortStats(2, stats), 22u);
  // A device given only the child-handle form keeps empty caches and the addresses it goes by.
  XmFCoEDevice child;
  ZVBVFC_FCOE_INFO addresses{};
  const U8 node[8] = {0x10, 0x00, 0x02, 0x7a, 0x11, 0x00, 0x00, 0x01};
  memcpy(addresses.WWNN, node, 8);
  ASSERT_EQ(child.SetIdAndHandle("child", 3, 4, "027A11000001", addresses), 0u);
  EXPECT_EQ(child.GetVNPortCount(), 0u);
  EXPECT_EQ(child.GetVNPortInfo(0, vn), 22u);
  EXPECT_EQ(child.GetVNPortTargets(0, targets), 22u);
  ASSERT_EQ(child.GetFCoEInfo(port), 0u);
  EXPECT_EQ(port.NpivCount, 0u);
  EXPECT_EQ(memcmp(port.WWNN, node, 8), 0);
}

TEST(FCoETopology, TargetsAndLunsOfAnFcHostFromTheFcClasses) {
  zvsim::Session s;
  // K25's FCoE port is SCSI host 6 with two remote ports, the second offline.
  VNPORT_R_INFO info;
  info.strHostName = "host6";
  const U8 wwpn[8] = {0x10, 0x00, 0x02, 0x7a, 0x11, 0x3b, 0x00, 0x03};
  memcpy(info.WWPN, wwpn, 8);
  XmVNPort vn(info, {"rport-6:0-0", "rport-6:0-1"});
  EXPECT_STREQ(vn.GetId(), "Port 10:00:02:7A:11:3B:00:03");
  U32 state = 7;
  ASSERT_EQ(vn.GetPortState(state), 0u);
  EXPECT_EQ(state, 1u);
  ASSERT_EQ(vn.GetFCoETargetsCount(true), 1u);
  VrnAutoRefCountObjPtr<XmFCoETarget> target;
  ASSERT_EQ(vn.GetFCoETarget(static_cast<U16>(0), target, false), 0u);
  EXPECT_STREQ(target->GetId(), "Target Port 10:00:02:7A:11:3B:00:03_21:00:00:11:22:33:44:66_6_0");
  FCOE_TARGET_R_INFO t;
  ASSERT_EQ(target->GetFCoETargetInfo(t), 0u);
  EXPECT_EQ(t.uFcId, 0x020200u);
  EXPECT_EQ(t.WWNN[7], 0x66);
  EXPECT_EQ(memcmp(t.ParentWWPN, wwpn, 8), 0);
  ASSERT_EQ(target->GetFCoELunCount(), 2u);
  VrnAutoRefCountObjPtr<XmFCoELun> lun;
  ASSERT_EQ(target->GetFCoELun(static_cast<U16>(1), lun), 0u);
  LUN_R_INFO l;
  ASSERT_EQ(lun->GetFCoELunInfo(l), 0u);
  EXPECT_EQ(l.uCapacity, ~0ull);
  EXPECT_EQ(l.uValid, 0u);
  VrnAutoRefCountObjPtr<XmFCoETarget> byLun;
  EXPECT_EQ(vn.GetFCoETarget(lun->GetId(), byLun, false), 0u);
  EXPECT_EQ(byLun.get(), target.get());
  EXPECT_EQ(vn.GetFCoETarget(static_cast<U16>(1), target, false), 1u);
  // Without remote ports, or with one that is not there, nothing is listed.
  XmVNPort none(info, {});
  EXPECT_EQ(none.GetFCoETargetsCount(true), 0u);
  XmVNPort missing(info, {"rport-6:0-0", "rport-9:0-9"});
  EXPECT_EQ(missing.GetFCoETargetsCount(true), 0u);
  info.strHostName = "host99";
  XmVNPort gone(info, {});
  EXPECT_EQ(gone.GetPortState(state), 1u);
}

}  // namespace
