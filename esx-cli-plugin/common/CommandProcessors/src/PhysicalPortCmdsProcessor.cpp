/*
 * Builds the port command group, lists the ports that have a NIC function, and turns a port
 * identifier into adapter and port objects for port commands. The constructor creates the ten
 * nested groups in static pointers, GetSubCmdProcessors later adds them to the command list beside
 * the leaf commands, and the destructor deletes them. Both list commands go through CmdListCommon
 * and differ in output format. The three public resolvers call ResolvePort with different family
 * masks. Listing and resolving share the helpers Accepted, NicFunctionAt and PortNumberOf, so a
 * change to one of these affects both.
 */
#include "PhysicalPortCmdsProcessor.h"

#include <stdio.h>

#include "FileOps.h"
#include "CmdGroupHelpers.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortDCBXCmdsProcessor.h"
#include "PhysicalPortDMICmdsProcessor.h"
#include "PhysicalPortDiagCmdsProcessor.h"
#include "PhysicalPortFCoEBootCfg867xxCmdsProcessor.h"
#include "PhysicalPortFCoEBootCfgCmdsProcessor.h"
#include "PhysicalPortISCSIBootCfg867xxCmdsProcessor.h"
#include "PhysicalPortISCSIBootCfgCmdsProcessor.h"
#include "PhysicalPortInfoCmdsProcessor.h"
#include "PhysicalPortLinkSettingsCmdsProcessor.h"
#include "PhysicalPortWBABootCfgCmdsProcessor.h"
#include "XmHost.h"
#include "XmNdisDevice.h"

// These pointers are null until the constructor fills them and null again after the destructor.
// The group owns what they point to, and because they are shared by the whole class, only one
// instance of the group may be alive at a time.
PhysicalPortInfoCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortInfoCmdsProcessor = nullptr;
PhysicalPortWBABootCfgCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortWBABootCfgCmdsProcessor = nullptr;
PhysicalPortFCoEBootCfgCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortFCoEBootCfgCmdsProcessor = nullptr;
PhysicalPortFCoEBootCfg867xxCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortFCoEBootCfg867xxCmdsProcessor = nullptr;
PhysicalPortISCSIBootCfgCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortISCSIBootCfgCmdsProcessor = nullptr;
PhysicalPortISCSIBootCfg867xxCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortISCSIBootCfg867xxCmdsProcessor = nullptr;
PhysicalPortDiagCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortDiagCmdsProcessor = nullptr;
PhysicalPortDCBXCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortDCBXCmdsProcessor = nullptr;
PhysicalPortLinkSettingsCmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortLinkSettingsCmdsProcessor = nullptr;
PhysicalPortDMICmdsProcessor* PhysicalPortCmdsProcessor::mpPhysicalPortDMICmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "PortList";
const OrbnStringT<char> OUT_PORTS = "Ports";

// One bit per family, so that a caller can accept several at once: FAMILY_7412 | FAMILY_864XX is
// 0x3.
enum : U32 { FAMILY_7412 = 0x1, FAMILY_864XX = 0x2, FAMILY_867XX = 0x4 };

// Turns nic_type into its family bit and tests it against the mask. With a mask of 0x3, types 4
// and 5 pass and 6 does not. A type outside 4 to 6 is refused whatever the mask, so a new family
// needs a case here as well as a bit above.
bool Accepted(U32 nicType, U32 families) {
  switch (nicType) {
    case 4: return (families & FAMILY_7412) != 0;
    case 5: return (families & FAMILY_864XX) != 0;
    case 6: return (families & FAMILY_867XX) != 0;
    default: return false;
  }
}

// The port number of a function; an adapter that reports no port count numbers its
// ports by the function number itself.
U32 PortNumberOf(U32 functionNo, U32 maxPhyPorts) {
  // On a two-port adapter function 5 gives port 1, since 5 % 2 is 1. The test for zero also keeps
  // the modulo from dividing by zero.
  return maxPhyPorts != 0 ? functionNo % maxPhyPorts : functionNo;
}

// The first function of the port, from index `from`, that has a NIC device and a readable
// record; false when none. `who` names the caller in the log lines.
bool NicFunctionAt(VrnAutoRefCountObjPtr<XmPhysicalPort>& port, U32 index, const char* who,
                   FUNCTION_R_INFO& info) {
  // Only the function at `index` is tried. The search is the loop in the caller, which goes on to
  // the next index when this returns false; `info` may be used only after true.
  VrnAutoRefCountObjPtr<XmFunction> function;
  U32 r = port->GetFunction(static_cast<U16>(index), function);
  if (r != 0 || function.IsEmpty()) {
    OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get function failed for instance=%d, err=%d",
                     who, static_cast<int>(index), static_cast<int>(r));
    return false;
  }
  // This step keeps functions without a NIC device, such as storage functions, out of both the
  // list and the resolver.
  VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
  r = function->GetNdisDevice(ndis);
  if (r != 0 || ndis.IsEmpty()) {
    OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Ndis device failed for instance=%d, err=%d",
                     who, static_cast<int>(index), static_cast<int>(r));
    return false;
  }
  r = function->GetFunctionInfo(info);
  if (r != 0) {
    OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Function Info failed for Instance=%d, err=%d",
                     who, static_cast<int>(index), static_cast<int>(r));
    return false;
  }
  return true;
}

// Walks the host's adapters, their ports and the ports' functions, and stops at the first function
// whose address and number equal the four numbers of the identifier. The output parameters are
// filled in during the walk, so after a failure they may describe the last candidate looked at;
// callers may use them only on CMD_SUCCESS.
U32 ResolvePort(const char* who, U32 families, OrbnStringArray& args, U8& portCount, U8& portIndex,
                VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter, PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                VrnAutoRefCountObjPtr<XmPhysicalPort>& port, PHYSICAL_PORT_R_INFO& portInfo) {
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Entered", who);
  OrbnStringT<char> text;
  if (!args.empty()) {
    // Looked for first, because a help word would otherwise fail the prefix test below and come
    // back as an invalid parameter.
    if (IsInvokingHelp(args[0])) {
      OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Invoking Help", who);
      return CMD_HELP;
    }
    text = args[0];
  }
  char prefix[16] = {0};
  // Filled with all ones so that a number the scan does not set cannot pass for 0, which is a
  // valid domain, bus, device or function number.
  U32 n[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const bool fits = ScanIdentifier(text.c_str(), prefix, n, 4);
  // The comparison ignores case, so "port" passes as well as "Port". It comes before the test of
  // `fits`, so text that is no port identifier is not answered with the message about 32 bits.
  if (OrbnStringT<char>(prefix).CompareNoCase("Port") != 0) {
    OrbnDebug::Print(4, "PhysicalPortCmdsProcessor::%s: Invalid Port identifier %s", who, text.c_str());
    return CMD_INVALID_PARAM;
  }
  if (!fits) {
    ReportRefusal(text.c_str(), "a number of the identifier is past 32 bits");
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Port Identifier=%s", who, text.c_str());
  VrnAutoRefCountObjPtr<XmHost> host = HostForAdapterAt(n[0], n[1], n[2]);
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "PhysicalPortCmdsProcessor::%s: Host is NULL", who);
    return CMD_HOST_NOT_FOUND;
  }
  // What stands at the address, for a refusal that says why.
  bool adapterThere = false;
  OrbnStringT<char> ports;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    U32 r = host->GetPhyAdapter(i, adapter);
    if (r != 0 || adapter.IsEmpty()) {
      OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Adapter failed with err=%d", who,
                       static_cast<int>(r));
      // A device that cannot be read is skipped and not treated as an error, so it does not hide
      // the ones after it. The port loop below does the same.
      continue;
    }
    if ((r = adapter->GetPhyAdapterInfo(adapterInfo)) != 0) {
      OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Adapter info failed with err=%d", who,
                       static_cast<int>(r));
      continue;
    }
    // Comes before the port walk, so an adapter of another family cannot set adapterThere, and the
    // refusal at the end then says that this command serves no adapter at that address.
    if (!Accepted(adapterInfo.nic_type, families)) {
      OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Adapter not supported, nic_type=%d", who,
                       static_cast<int>(adapterInfo.nic_type));
      continue;
    }
    OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: NicType=%d", who,
                     static_cast<int>(adapterInfo.nic_type));
    portCount = static_cast<U8>(adapter->GetPhyPortsCount());
    OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: PortCount=%d", who, portCount);
    for (U16 j = 0; j < portCount; ++j) {
      r = adapter->GetPhyPort(j, port);
      if (r != 0 || port.IsEmpty()) {
        OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Phy Port failed for Instance=%d, err=%d",
                         who, j, static_cast<int>(r));
        continue;
      }
      OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Phy Port Instance=%d", who, j);
      if ((r = port->GetPhyPortInfo(portInfo)) != 0) {
        OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Phy Port info failed for Instance=%d, err=%d",
                         who, j, static_cast<int>(r));
        continue;
      }
      OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Got Phy Port info for Instance=%d", who, j);
      // The address is taken from the port's record, not from the adapter's. Once one port has
      // matched, adapterThere stays true for the rest of the walk.
      const bool there = portInfo.domain_no == n[0] && portInfo.bus_no == n[1] && portInfo.device_no == n[2];
      adapterThere = adapterThere || there;
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        FUNCTION_R_INFO funcInfo;
        if (!NicFunctionAt(port, k, who, funcInfo)) continue;
        // Collects the identifiers that exist at this address, for use only if no function
        // matches. Asking for function 7 where functions 0 and 1 have NIC devices would list
        // Port_0_4_0_0, Port_0_4_0_1.
        if (there) {
          if (!ports.empty()) ports += ", ";
          ports += "Port_" + std::to_string(n[0]) + "_" + std::to_string(n[1]) + "_" + std::to_string(n[2]) + "_" +
                   std::to_string(funcInfo.uFunctionNum);
        }
        // The last number is matched against the PCI function number, not the port number. On a
        // two-port adapter Port_0_4_0_3 matches function 3, and portIndex then becomes 3 % 2 = 1.
        if (portInfo.domain_no == n[0] && portInfo.bus_no == n[1] && portInfo.device_no == n[2] &&
            funcInfo.uFunctionNum == n[3]) {
          portIndex = static_cast<U8>(PortNumberOf(n[3], adapterInfo.max_phy_ports));
          OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Got valid Phy Port Instance=%d", who, j);
          // Returning from inside the loops leaves the adapter, the port and both of their records
          // describing this match.
          return CMD_SUCCESS;
        }
      }
    }
  }
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: No valid adapter found", who);
  // Several causes share the one status returned below, and only the refusal text tells them
  // apart: no served adapter at the address, no NIC function found there, or a function number
  // that is not among those collected.
  if (!adapterThere)
    ReportRefusal(text.c_str(), "no adapter that this command serves at %u:%u:%u", n[0], n[1], n[2]);
  else if (ports.empty())
    ReportRefusal(text.c_str(), "no such port: the adapter at %u:%u:%u has storage functions only", n[0], n[1], n[2]);
  else
    ReportRefusal(text.c_str(), "no such port: the adapter's ports are %s", ports.c_str());
  return CMD_ADAPTER_NOT_FOUND;
}

}  // namespace

// Creates the nested groups at once, with this group as their parent, so the static pointers are
// set before GetSubCmdProcessors copies them into the command list.
PhysicalPortCmdsProcessor::PhysicalPortCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortCmdsProcessor::PhysicalPortCmdsProcessor()");
  mpPhysicalPortInfoCmdsProcessor = new PhysicalPortInfoCmdsProcessor(
      this, "info", "-s", "use this command to get Zavren ports info", 0, 0);
  mpPhysicalPortWBABootCfgCmdsProcessor = new PhysicalPortWBABootCfgCmdsProcessor(
      this, "wbabootcfg", "-b", "Use this command to get/set Zavren ports WBA Boot cfg info", 0, 0);
  mpPhysicalPortFCoEBootCfgCmdsProcessor = new PhysicalPortFCoEBootCfgCmdsProcessor(
      this, "fcoebootcfg", "-b",
      "Use this command to get/set Zavren ports FCoE Boot cfg info for 864xx adapters", 0, 0);
  mpPhysicalPortFCoEBootCfg867xxCmdsProcessor = new PhysicalPortFCoEBootCfg867xxCmdsProcessor(
      this, "fcoebootcfg867xx", "-b",
      "Use this command to get/set Zavren ports FCoE Boot cfg info for 867xx adapters", 0, 0);
  mpPhysicalPortISCSIBootCfgCmdsProcessor = new PhysicalPortISCSIBootCfgCmdsProcessor(
      this, "iscsibootcfg", "-b",
      "Use this command to get/set Zavren ports iSCSI Boot cfg info for 864xx adapters", 0, 0);
  mpPhysicalPortISCSIBootCfg867xxCmdsProcessor = new PhysicalPortISCSIBootCfg867xxCmdsProcessor(
      this, "iscsibootcfg867xx", "-b",
      "Use this command to get/set Zavren ports iSCSI Boot cfg info for 867xx adapters", 0, 0);
  mpPhysicalPortDiagCmdsProcessor = new PhysicalPortDiagCmdsProcessor(
      this, "diag", "-d", "Use this command to test diagnostic commands on Zavren ports", 0, 0);
  mpPhysicalPortDCBXCmdsProcessor = new PhysicalPortDCBXCmdsProcessor(
      this, "dcbx", "-s", "Use this command to get DCBX information on Zavren ports", 0, 0);
  mpPhysicalPortLinkSettingsCmdsProcessor = new PhysicalPortLinkSettingsCmdsProcessor(
      this, "linkSettings", "-s",
      "Use this command to get Advanced Link Settings information on Zavren ports", 0, 0);
  mpPhysicalPortDMICmdsProcessor = new PhysicalPortDMICmdsProcessor(
      this, "dmi", "-s", "Use this command to get SFP DMI information on Zavren ports", 0, 0);
}

// Clears each pointer after its delete, so that later readers of the static member find null and
// not a freed object. The list in mpSubCmds holds copies of the same pointers, so nothing may walk
// it once this has begun. A new nested group needs a delete here, a line in the constructor and
// one in GetSubCmdProcessors.
PhysicalPortCmdsProcessor::~PhysicalPortCmdsProcessor() {
  OrbnSmartTimer trace("PhysicalPortCmdsProcessor::~PhysicalPortCmdsProcessor()");
  delete mpPhysicalPortInfoCmdsProcessor;
  mpPhysicalPortInfoCmdsProcessor = nullptr;
  delete mpPhysicalPortWBABootCfgCmdsProcessor;
  mpPhysicalPortWBABootCfgCmdsProcessor = nullptr;
  delete mpPhysicalPortFCoEBootCfgCmdsProcessor;
  mpPhysicalPortFCoEBootCfgCmdsProcessor = nullptr;
  delete mpPhysicalPortFCoEBootCfg867xxCmdsProcessor;
  mpPhysicalPortFCoEBootCfg867xxCmdsProcessor = nullptr;
  delete mpPhysicalPortISCSIBootCfgCmdsProcessor;
  mpPhysicalPortISCSIBootCfgCmdsProcessor = nullptr;
  delete mpPhysicalPortISCSIBootCfg867xxCmdsProcessor;
  mpPhysicalPortISCSIBootCfg867xxCmdsProcessor = nullptr;
  delete mpPhysicalPortDiagCmdsProcessor;
  mpPhysicalPortDiagCmdsProcessor = nullptr;
  delete mpPhysicalPortDCBXCmdsProcessor;
  mpPhysicalPortDCBXCmdsProcessor = nullptr;
  delete mpPhysicalPortLinkSettingsCmdsProcessor;
  mpPhysicalPortLinkSettingsCmdsProcessor = nullptr;
  delete mpPhysicalPortDMICmdsProcessor;
  mpPhysicalPortDMICmdsProcessor = nullptr;
}

// Has nothing to do, because the constructor and GetSubCmdProcessors do the set-up.
U32 PhysicalPortCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortCmdsProcessor::GetSubCmdProcessors() {
  // The list is built on the first call and the same vector is returned from then on, so
  // references handed out earlier stay good and the leaves are not made twice.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column holds the ids that Usage switches on, so change the two together. The entry
  // for `list` has no usage function.
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren physical ports"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren physical ports"},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  // These entries are plain pointers and pass on no ownership; the destructor deletes the groups
  // through the static members. The leaves are held by mLeaves instead.
  mpSubCmds->push_back(mpPhysicalPortInfoCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortWBABootCfgCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortFCoEBootCfgCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortFCoEBootCfg867xxCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortISCSIBootCfgCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortISCSIBootCfg867xxCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortDiagCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortDCBXCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortLinkSettingsCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortDMICmdsProcessor);
  return *mpSubCmds;
}

U32 PhysicalPortCmdsProcessor::CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::CmdList: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortCmdsProcessor::CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::CmdListCli: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Collects one identifier for each usable port and prints them together at the end. Adapters,
// ports and functions that cannot be read are left out and the command still succeeds, with an
// empty list if nothing remains.
U32 PhysicalPortCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                             Serializer::eOutputFormat format) {
  XmReadPass reads;  // a list only reads
  const char* who = "CmdListCommon";
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk("PhysicalPortCmdsProcessor", args, host);
  // Any other status goes back to the caller as it is, before `host` is used or a list is written.
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    // Declared inside the loop so that each round starts with an empty pointer and cannot carry on
    // with the previous adapter after a failed read.
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    PHYSICAL_ADAPTER_R_INFO adapterInfo;
    if (host->GetPhyAdapter(i, adapter) != 0 || adapter.IsEmpty()) continue;
    if (adapter->GetPhyAdapterInfo(adapterInfo) != 0 ||
        !Accepted(adapterInfo.nic_type, FAMILY_7412 | FAMILY_864XX | FAMILY_867XX))
      continue;
    for (U16 j = 0; j < adapter->GetPhyPortsCount(); ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      PHYSICAL_PORT_R_INFO portInfo;
      U32 r = adapter->GetPhyPort(j, port);
      if (r != 0 || port.IsEmpty()) {
        OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Phy Port failed for Instance=%d, err=%d",
                         who, j, static_cast<int>(r));
        continue;
      }
      // The cached record is enough here, since the list takes only the port's address from it;
      // ResolvePort calls GetPhyPortInfo instead.
      if ((r = port->GetPhyPortCachedInfo(portInfo)) != 0) {
        OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::%s: Get Phy Port info failed for Instance=%d, err=%d",
                         who, j, static_cast<int>(r));
        continue;
      }
      // The break at the end of the body stops at the first function with a NIC device, so a port
      // with several functions is listed once and a port with none is not listed.
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        FUNCTION_R_INFO funcInfo;
        if (!NicFunctionAt(port, k, who, funcInfo)) continue;
        OrbnStringT<char> id;
        // Domain 0, bus 4, device 0 and function 1 on a two-port adapter give Port_0_4_0_1.
        id.Format("Port_%u_%u_%u_%u", portInfo.domain_no, portInfo.bus_no, portInfo.device_no,
                  PortNumberOf(funcInfo.uFunctionNum, adapterInfo.max_phy_ports));
        OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::CmdListCommon: Got Port=%s", id.c_str());
        ids.push_back(id);
        break;
      }
    }
  }
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_PORTS, ids);
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::CmdListCommon: Exiting");
  return CMD_SUCCESS;
}

U32 PhysicalPortCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "Port");
}

// Chooses the text by the id from kLeaves: 1 prints the group's help, 2 prints a usage line, and
// any other id returns CMD_NO_USAGE.
U32 PhysicalPortCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "PhysicalPortCmdsProcessor::Usage: Entered");
  switch (id) {
    case 1: {
      // An empty argument list keeps the help independent of what was typed after the command.
      OrbnStringArray none;
      CmdHelp(parent, none);
      return 0;
    }
    case 2:
      Output(15, "Usage: list\r\n");
      return 0;
    default:
      return CMD_NO_USAGE;
  }
}

U32 PhysicalPortCmdsProcessor::GetPhyPortFromPortString(
    OrbnStringArray& args, U8& portCount, U8& portIndex, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
    PHYSICAL_ADAPTER_R_INFO& adapterInfo, VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
    PHYSICAL_PORT_R_INFO& portInfo) {
  // With all three bits set, nic types 4, 5 and 6 can be resolved.
  return ResolvePort("GetPhyPortFromPortString", FAMILY_7412 | FAMILY_864XX | FAMILY_867XX, args,
                     portCount, portIndex, adapter, adapterInfo, port, portInfo);
}

U32 PhysicalPortCmdsProcessor::Get864xxPhyPortFromPortString(
    OrbnStringArray& args, U8& portCount, U8& portIndex, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
    PHYSICAL_ADAPTER_R_INFO& adapterInfo, VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
    PHYSICAL_PORT_R_INFO& portInfo) {
  // Accepts 7412 ports too, in spite of the method's name: nic types 4 and 5 can match, while type
  // 6 is skipped and ends as CMD_ADAPTER_NOT_FOUND.
  return ResolvePort("Get864xxPhyPortFromPortString", FAMILY_7412 | FAMILY_864XX, args, portCount,
                     portIndex, adapter, adapterInfo, port, portInfo);
}

U32 PhysicalPortCmdsProcessor::Get867xxPhyPortFromPortString(
    OrbnStringArray& args, U8& portCount, U8& portIndex, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
    PHYSICAL_ADAPTER_R_INFO& adapterInfo, VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
    PHYSICAL_PORT_R_INFO& portInfo) {
  // Only nic type 6 can match here; the address of a port from another family ends as
  // CMD_ADAPTER_NOT_FOUND.
  return ResolvePort("Get867xxPhyPortFromPortString", FAMILY_867XX, args, portCount, portIndex,
                     adapter, adapterInfo, port, portInfo);
}

// There are two separate ways to true. For nic types 5 and 6 the 0x02000000 bit of the function's
// default configuration is enough. Failing that, and for any nic type, bits 8 to 15 of
// ext_phy_config must equal one of three values: 0x00010905 is masked to 0x0900 and gives true,
// 0x00010105 is masked to 0x0100 and gives false.
bool PhysicalPortCmdsProcessor::IsSFPInterface(U32 nicType, PHYSICAL_PORT_R_INFO portInfo,
                                               FUNCTION_R_INFO funcInfo) {
  if ((nicType == 5 || nicType == 6) && (funcInfo.uPortDefaultCfg & 0x02000000) != 0) return true;
  const U32 phy = portInfo.ext_phy_config & 0xFF00;
  return phy == 0x0900 || phy == 0x0F00 || phy == 0xFF00;
}

// Only nic type 5 can give true. The mask drops the low byte, so 0x0D01 becomes 0x0D00 and counts,
// while 0x0001 and 0xFF01 become 0x0000 and 0xFF00, the two values that mean there is no second
// PHY.
bool PhysicalPortCmdsProcessor::IsMultiPhy(U32 nicType, PHYSICAL_PORT_R_INFO portInfo) {
  const U32 phy2 = portInfo.ext_phy_config2 & 0xFF00;
  return nicType == 5 && phy2 != 0x0000 && phy2 != 0xFF00;
}
