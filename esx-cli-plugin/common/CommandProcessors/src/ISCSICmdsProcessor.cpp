/*
 * Lists the iSCSI functions of a host and supplies the identifier texts, matching rules and device
 * walks that the info group also uses. Control enters through the leaf table or a child group; the
 * list command walks adapters, ports and functions down to the iSCSI devices, turns each port
 * record into an identifier and prints the collection. The walks hand their records to a visitor,
 * whose true answer stops them. Identifier texts nest, portal inside target inside LUN, and
 * ScanIdentifierWords reads the same forms back, so builders and scanner have to change together.
 */
#include "ISCSICmdsProcessor.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "CmdStatus.h"
#include "ISCSIInfoCmdsProcessor.h"
#include "ISCSILunCmdsProcessor.h"
#include "ISCSIPortalCmdsProcessor.h"
#include "ISCSITargetCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFunction.h"
#include "XmHost.h"
#include "XmOrbnObjImp.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

// These pointers are static, so they belong to the class and not to an instance: the constructor
// sets them, Children() reads them and the destructor deletes them. The code therefore counts on
// one instance existing at a time.
ISCSIInfoCmdsProcessor* ISCSICmdsProcessor::mpISCSIInfoCmdsProcessor = nullptr;
ISCSIPortalCmdsProcessor* ISCSICmdsProcessor::mpISCSIPortalCmdsProcessor = nullptr;
ISCSITargetCmdsProcessor* ISCSICmdsProcessor::mpISCSITargetCmdsProcessor = nullptr;
ISCSILunCmdsProcessor* ISCSICmdsProcessor::mpISCSILunCmdsProcessor = nullptr;

namespace {

// The unnamed namespace keeps this name apart from the OUT_STRUCT_NAME that
// ISCSIInfoCmdsProcessor.cpp defines with another value.
const OrbnStringT<char> OUT_STRUCT_NAME = "IscsiList";
const OrbnStringT<char> OUT_ISCSI = "Iscsi";

}  // namespace

ISCSICmdsProcessor::ISCSICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                       OrbnStringT<char> option, OrbnStringT<char> description, U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSICmdsProcessor::ISCSICmdsProcessor()");
  // Each child receives this group as its parent while the group is still being constructed; only
  // the StorageCmdsNode base is complete at this point.
  mpISCSIInfoCmdsProcessor = new ISCSIInfoCmdsProcessor(this, "info", "-s", "use this command to get Zavren iSCSI info", 0, 0);
  mpISCSIPortalCmdsProcessor =
      new ISCSIPortalCmdsProcessor(this, "portal", "-s", "use this command to get Zavren iSCSI info", 0, 0);
  mpISCSITargetCmdsProcessor =
      new ISCSITargetCmdsProcessor(this, "target", "-s", "use this command to get Zavren iSCSI info", 0, 0);
  mpISCSILunCmdsProcessor = new ISCSILunCmdsProcessor(this, "lun", "-s", "use this command to get Zavren iSCSI LUN info", 0, 0);
}

ISCSICmdsProcessor::~ISCSICmdsProcessor() {
  OrbnSmartTimer trace("ISCSICmdsProcessor::~ISCSICmdsProcessor()");
  // The body runs before the base destructors, so the children go while the StorageCmdsNode part
  // of their parent still exists. Clearing each pointer keeps the statics from dangling after the
  // group is gone.
  delete mpISCSIInfoCmdsProcessor;
  mpISCSIInfoCmdsProcessor = nullptr;
  delete mpISCSIPortalCmdsProcessor;
  mpISCSIPortalCmdsProcessor = nullptr;
  delete mpISCSITargetCmdsProcessor;
  mpISCSITargetCmdsProcessor = nullptr;
  delete mpISCSILunCmdsProcessor;
  mpISCSILunCmdsProcessor = nullptr;
}

const CmdLeaf* ISCSICmdsProcessor::Leaves(size_t& count) const {
  // The table is static because its address is returned: it outlives the call and the caller must
  // not free it. The count is derived from the array, so a new row needs no other change here.
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren iSCSI functions"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren iSCSI functions"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> ISCSICmdsProcessor::Children() const {
  return {mpISCSIInfoCmdsProcessor, mpISCSIPortalCmdsProcessor, mpISCSITargetCmdsProcessor, mpISCSILunCmdsProcessor};
}

// Collects the identifiers first and prints them in one go afterwards. A host without a readable
// iSCSI device still gives CMD_SUCCESS with an empty list; only a failed BeginListWalk, whose code
// is passed on, ends the command early.
U32 ISCSICmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                      Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk("ISCSICmdsProcessor", args, host);
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  // The port record must be read (true), since the identifier is made from its MAC; the visitor
  // answers false so that the walk goes on to the last device.
  WalkISCSIDevices(host, "ISCSICmdsProcessor", "CmdListCommon", true,
                   [&](VrnAutoRefCountObjPtr<XmISCSIDevice>&, const ZVBVIS_PHY_PORT_INFO& port, int) {
                     ids.push_back(ISCSIIdentifier(port));
                     return false;
                   });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_ISCSI, ids);
  OrbnDebug::Print(1, "ISCSICmdsProcessor::%s: Exiting", "CmdListCommon");
  return CMD_SUCCESS;
}

// The info group's get command rebuilds this text for each device and compares it with the user's
// argument, so a change of format here also changes which arguments are accepted there.
OrbnStringT<char> ISCSICmdsProcessor::ISCSIIdentifier(const ZVBVIS_PHY_PORT_INFO& port) {
  return OrbnStringT<char>("iSCSI_") + MacText(port.MAC);
}

// Callers pass both arrays, but only the one chosen by the flag is read: 4 bytes of a or 16 bytes
// of b. The IPv6 form is never shortened, so it always has 15 colons, which is how
// ScanIdentifierWords tells the two families apart.
OrbnStringT<char> ISCSICmdsProcessor::AddressText(bool ipv4, const uint8_t* a, const uint8_t* b) {
  OrbnStringT<char> t;
  if (ipv4)
    t.Format("%hhu.%hhu.%hhu.%hhu", a[0], a[1], a[2], a[3]);
  else
    t.Format("%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:"
             "%02hhX",
             b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return t;
}

OrbnStringT<char> ISCSICmdsProcessor::PortalIdentifier(const ZVBVIS_ISCSI_PORTAL& portal) {
  return OrbnStringT<char>("Portal_") + AddressText(portal.IsIPv4 != 0, portal.IPv4Addr, portal.IPv6Addr);
}

OrbnStringT<char> ISCSICmdsProcessor::TargetIdentifier(const ZVBVIS_ISCSI_PORTAL& portal,
                                                       const ZVBVIS_SESS_INFO& session) {
  OrbnStringT<char> sid;
  sid.Format("_Target_SID_%llu", static_cast<unsigned long long>(session.SessionUnique));
  return PortalIdentifier(portal) + sid;
}

OrbnStringT<char> ISCSICmdsProcessor::LunIdentifier(const ZVBVIS_ISCSI_PORTAL& portal, const ZVBVIS_SESS_INFO& session,
                                                    uint64_t lun) {
  OrbnStringT<char> number;
  number.Format("_LUN_%llu", static_cast<unsigned long long>(lun));
  return TargetIdentifier(portal, session) + number;
}

// The address bytes are parsed only to get past them and are not returned. Each %15[...] stops at
// an underscore or a quote and stores at most 15 characters and a terminator, which fits the
// 16-byte words. Thanks to the memset, words and numbers that are not reached stay empty or zero.
ISCSICmdsProcessor::IdentifierWords ISCSICmdsProcessor::ScanIdentifierWords(const OrbnStringT<char>& id) {
  IdentifierWords w;
  memset(&w, 0, sizeof w);
  unsigned char b[16];
  int n;
  if (id.find(':') != std::string::npos) {
    n = sscanf(id.c_str(),
               "%15[^'_']_%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:"
               "%02hhX:%02hhX:%02hhX_%15[^'_']_%15[^'_']_%llu_%15[^'_']_%llu",
               w.portal, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &b[8], &b[9], &b[10], &b[11], &b[12],
               &b[13], &b[14], &b[15], w.target, w.sid, &w.sidValue, w.lun, &w.lunValue);
    // sscanf counts conversions in order: the portal word, 16 address bytes, the target and SID
    // words and the session number make 20; the LUN word and its number make 22.
    w.hasSid = n >= 20;
    w.hasLun = n >= 22;
  } else {
    n = sscanf(id.c_str(), "%15[^'_']_%hhu.%hhu.%hhu.%hhu_%15[^'_']_%15[^'_']_%llu_%15[^'_']_%llu", w.portal, &b[0],
               &b[1], &b[2], &b[3], w.target, w.sid, &w.sidValue, w.lun, &w.lunValue);
    w.hasSid = n >= 8;
    w.hasLun = n >= 10;
  }
  return w;
}

// The two literals are what PortalIdentifier yields for an all-zero address of either family, so
// they must follow any change to AddressText.
bool ISCSICmdsProcessor::IsZeroPortal(const OrbnStringT<char>& id) {
  return id.CompareNoCase("Portal_0.0.0.0") == 0 ||
         id.CompareNoCase("Portal_00:00:00:00:00:00:00:00:00:00:00:00:00:00:00:00") == 0;
}

bool ISCSICmdsProcessor::SessionOfPortal(const ZVBVIS_ISCSI_PORTAL& portal, const ZVBVIS_SESS_INFO& session) {
  // One IPv4 flag is enough to choose the 4-byte comparison; the IPv6 bytes decide only when both
  // flags are zero.
  if (portal.IsIPv4 != 0 || session.InitIsIPv4 != 0) return memcmp(portal.IPv4Addr, session.InitIPv4Addr, 4) == 0;
  return memcmp(portal.IPv6Addr, session.InitIPv6Addr, 16) == 0;
}

bool ISCSICmdsProcessor::SameTargetName(const ZVBVIS_TGT_INFO& target, const ZVBVIS_SESS_INFO& session) {
  // The length bound keeps the comparison inside the field even when a name fills it and has no
  // terminator.
  return strncmp(reinterpret_cast<const char*>(target.TargetName), reinterpret_cast<const char*>(session.TargetName),
                 sizeof target.TargetName) == 0;
}

// The name is compared first, so two targets at the same address are still told apart. The address
// must match as well, which separates one target name offered at several addresses.
bool ISCSICmdsProcessor::TargetOfSession(const ZVBVIS_TGT_INFO& target, const ZVBVIS_SESS_INFO& session) {
  if (!SameTargetName(target, session)) return false;
  if (session.InitIsIPv4 == 0) return memcmp(target.IPv6Addr, session.TgtIPv6Addr, 16) == 0;
  return memcmp(target.IPv4Addr, session.TgtIPv4Addr, 4) == 0;
}

// The values are matched whole, not as bit masks: 3, for example, is not read as 1 and 2 together
// but gives "Unknown".
const char* ISCSICmdsProcessor::SessionStateText(uint8_t state) {
  switch (state) {
    case 1:
      return "Initial";
    case 2:
      return "Connected";
    case 4:
      return "Recovery";
    case 8:
      return "Shutdown";
    case 64:
      return "Logout";
    default:
      return "Unknown";
  }
}

// Opens and closes no structure of its own, so the caller must have one open. The lambdas write
// each field and log the same value, which keeps output and log in step.
void ISCSICmdsProcessor::DisplaySessionFields(MultipleCmdsProcessor* parent, U32 number, const ZVBVIS_SESS_INFO& s,
                                              const char* cls, const char* fn) {
  auto text = [&](const char* label, const OrbnStringT<char>& v) {
    parent->output_field(label, v);
    OrbnDebug::Print(1, "%s::%s: session %u: %s=%s", cls, fn, number, label, v.c_str());
  };
  auto flag = [&](const char* label, uint8_t v) { text(label, v != 0 ? "Enabled" : "Disabled"); };
  auto integer = [&](const char* label, u64 v, Serializer::eIntType type) {
    parent->output_field(label, v, type);
    OrbnDebug::Print(1, "%s::%s: session %u: %s=%llu", cls, fn, number, label, static_cast<unsigned long long>(v));
  };
  integer("Session Number", number, Serializer::INT_U32);
  text("Target", XmFieldText(s.TargetName));
  text("Session State", SessionStateText(s.SessionState));
  // Each end is formatted by its own family flag, so an initiator and a target of different
  // families both print correctly formed text.
  text("Initiator Portal", AddressText(s.InitIsIPv4 != 0, s.InitIPv4Addr, s.InitIPv6Addr));
  text("Target Portal", AddressText(s.TgtIsIPv4 != 0, s.TgtIPv4Addr, s.TgtIPv6Addr));
  flag("Initial R2T", s.InitialR2T);
  flag("Immediate Data", s.ImmediateData);
  flag("Data Sequence In Order", s.DataSequenceInOrder);
  flag("Data Pdu In Order", s.DataPDUInOrder);
  integer("Max Outstanding R2T", s.MaxOutstandingR2T, Serializer::INT_U32);
  integer("Error Recovery Level", s.ErrorRecoveryLevel, Serializer::INT_U32);
  integer("Connection Id", s.ConnID, Serializer::INT_U64);
  integer("Session Unique Id", s.SessionUnique, Serializer::INT_U64);
}

OrbnStringT<char> ISCSICmdsProcessor::PortalPart(const OrbnStringT<char>& id) {
  const size_t at = id.find("_Target");
  return at == std::string::npos ? id : OrbnStringT<char>(id.substr(0, at));
}

// Goes down four levels: adapter, port, function, device. A failure at one level moves on to the
// next object of that level, so one bad adapter does not hide the others. The caller gets no
// status; it learns of a match only through what its visitor stored.
void ISCSICmdsProcessor::WalkISCSIDevices(VrnAutoRefCountObjPtr<XmHost>& host, const char* cls, const char* fn,
                                          bool readPort, const ISCSIVisitor& visit) {
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    U32 rc = host->GetPhyAdapter(i, adapter);
    if (rc != 0 || adapter.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Adapter instance %d failed with err=%d", cls, fn, i, static_cast<int>(rc));
      continue;
    }
    PHYSICAL_ADAPTER_R_INFO adapterInfo;
    rc = adapter->GetPhyAdapterInfo(adapterInfo);
    if (rc != 0) {
      OrbnDebug::Print(1, "%s::%s: Get Adapter info failed with err=%d", cls, fn, static_cast<int>(rc));
      continue;
    }
    if (adapterInfo.nic_type != 5 && adapterInfo.nic_type != 6) {
      OrbnDebug::Print(1, "%s::%s: Adapter not supported, nic_type=%d", cls, fn, static_cast<int>(adapterInfo.nic_type));
      continue;
    }
    OrbnDebug::Print(1, "%s::%s: NicType=%d", cls, fn, static_cast<int>(adapterInfo.nic_type));
    // Narrowed to the type of the index j, so that j can reach the bound and the loop ends.
    const U8 ports = static_cast<U8>(adapter->GetPhyPortsCount());
    OrbnDebug::Print(1, "%s::%s: PortCount=%d", cls, fn, ports);
    for (U8 j = 0; j < ports; ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      rc = adapter->GetPhyPort(j, port);
      if (rc != 0 || port.IsEmpty()) {
        OrbnDebug::Print(1, "%s::%s: Get Phy Port failed for Instance=%d, err=%d", cls, fn, j, static_cast<int>(rc));
        continue;
      }
      OrbnDebug::Print(1, "%s::%s: Phy Port Instance=%d", cls, fn, j);
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        VrnAutoRefCountObjPtr<XmFunction> function;
        rc = port->GetFunction(static_cast<U16>(k), function);
        if (rc != 0 || function.IsEmpty()) {
          OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", cls, fn, static_cast<int>(k),
                           static_cast<int>(rc));
          continue;
        }
        VrnAutoRefCountObjPtr<XmISCSIDevice> device;
        rc = function->GetISCSIDevice(device);
        if (rc != 0 || device.IsEmpty()) {
          OrbnDebug::Print(1, "%s::%s: Get iSCSI device failed for instance=%d, err=%d", cls, fn, static_cast<int>(k),
                           static_cast<int>(rc));
          continue;
        }
        ZVBVIS_PHY_PORT_INFO record;
        // Without readPort the visitor receives this zeroed record, so it must not take the MAC or
        // other fields from it.
        memset(&record, 0, sizeof record);
        if (readPort) {
          rc = device->GetiSCSIInfo(record);
          if (rc != 0) {
            OrbnDebug::Print(1, "%s::%s: Get iSCSI device info failed for instance=%d, err=%d", cls, fn,
                             static_cast<int>(k), static_cast<int>(rc));
            continue;
          }
        }
        // Returning here leaves all the loops at once. Device and record are locals of this
        // iteration, so a visitor that needs them later has to copy them. The instance is the
        // function's index within its port and can repeat on other ports.
        if (visit(device, record, static_cast<int>(k))) return;
      }
    }
  }
}

// The index given to the visitor is the device's own, so it has gaps where a record could not be
// read. False means that no visitor call answered true, which includes a device without portals.
bool ISCSICmdsProcessor::WalkPortals(XmISCSIDevice* device, const char* cls, const char* fn,
                                     const PortalVisitor& visit) {
  const U32 count = device->GetiSCSIPortalCount();
  OrbnDebug::Print(1, "%s::%s: Got PortalCount=%d", cls, fn, static_cast<int>(count));
  for (U32 i = 0; i < count; ++i) {
    ZVBVIS_ISCSI_PORTAL portal;
    memset(&portal, 0, sizeof portal);
    const U32 rc = device->GetiSCSIPortal(i, portal);
    if (rc != 0) {
      OrbnDebug::Print(1, "%s::%s: Get iSCSI portal failed for instance=%d, err=%d", cls, fn, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    if (visit(i, portal)) return true;
  }
  return false;
}

// Works as WalkPortals does, for session records. Each record is a zeroed local of one iteration,
// so a visitor must copy what it wants to keep.
bool ISCSICmdsProcessor::WalkSessions(XmISCSIDevice* device, const char* cls, const char* fn,
                                      const SessionVisitor& visit) {
  const U32 count = device->GetiSCSISessionCount();
  OrbnDebug::Print(1, "%s::%s: Got SessionCount=%d", cls, fn, static_cast<int>(count));
  for (U32 i = 0; i < count; ++i) {
    ZVBVIS_SESS_INFO session;
    memset(&session, 0, sizeof session);
    const U32 rc = device->GetiSCSISessionInfo(i, session);
    if (rc != 0) {
      OrbnDebug::Print(1, "%s::%s: Get iSCSI session info failed for instance=%d, err=%d", cls, fn,
                       static_cast<int>(i), static_cast<int>(rc));
      continue;
    }
    if (visit(i, session)) return true;
  }
  return false;
}
