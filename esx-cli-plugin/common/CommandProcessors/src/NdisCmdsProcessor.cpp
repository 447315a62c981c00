/*
 * Lists the NIC functions of the host and finds one of them by its vmnic name for other commands.
 * Both jobs walk adapters, then ports, then functions, skip whatever cannot be read, and take the
 * vmnic name from the last parentheses of the function's title. The list turns each function into
 * a row of display values and prints the rows after the walk; the lookup stops at the first match
 * and hands back the objects along the path. The class also creates the info, stats and advParams
 * groups in its constructor, and they must exist before the sub-command list is built.
 */
#include "NdisCmdsProcessor.h"

#include <algorithm>

#include "FileOps.h"
#include "CmdGroupHelpers.h"
#include "NdisAdvParamsCmdsProcessor.h"
#include "NdisInfoCmdsProcessor.h"
#include "NdisStatsCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmHost.h"

// The constructor fills these three pointers and the destructor deletes them. Being static, they
// belong to the class rather than to one object, so the code relies on one live NdisCmdsProcessor
// at a time.
NdisInfoCmdsProcessor* NdisCmdsProcessor::mpNdisInfoCmdsProcessor = nullptr;
NdisStatsCmdsProcessor* NdisCmdsProcessor::mpNdisStatsCmdsProcessor = nullptr;
NdisAdvParamsCmdsProcessor* NdisCmdsProcessor::mpNdisAdvParamsCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "NicList";
const OrbnStringT<char> OUT_NAME = "Name";
const OrbnStringT<char> OUT_PCI_DEVICE = "PCI Device";
const OrbnStringT<char> OUT_DRIVER = "Driver";
const OrbnStringT<char> OUT_LINK_STATUS = "Link Status";
const OrbnStringT<char> OUT_SPEED = "Speed";
const OrbnStringT<char> OUT_DUPLEX = "Duplex";
const OrbnStringT<char> OUT_MAC_ADDRESS = "MAC Address";
const OrbnStringT<char> OUT_MTU = "MTU";
const OrbnStringT<char> OUT_DESCRIPTION = "Description";
const OrbnStringT<char> OUT_DUPLEX_FULL = "Full";
const OrbnStringT<char> OUT_DUPLEX_HALF = "Half";
const OrbnStringT<char> OUT_LINK_UP = "Up";
const OrbnStringT<char> OUT_LINK_DOWN = "Down";

// Both the list and the lookup filter with this test, so an adapter type added here becomes
// visible to the two of them together.
bool IsManagedFamily(U32 nicType) { return nicType == 4 || nicType == 5 || nicType == 6; }

// Changes the letters A to Z only and does not depend on the locale. The lookup lowers both the
// argument and the title's name, so VMNIC3 finds vmnic3.
OrbnStringT<char> Lower(const OrbnStringT<char>& s) {
  OrbnStringT<char> out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

NdisCmdsProcessor::NdisCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisCmdsProcessor::NdisCmdsProcessor()");
  // The three groups get this object as their parent and are made here rather than on demand,
  // because GetSubCmdProcessors just copies their pointers into its list.
  mpNdisInfoCmdsProcessor =
      new NdisInfoCmdsProcessor(this, "info", "-s", "use this command to get Zavren NIC info", 0, 0);
  mpNdisStatsCmdsProcessor =
      new NdisStatsCmdsProcessor(this, "stats", "-s", "use this command to get Zavren NIC stats", 0, 0);
  mpNdisAdvParamsCmdsProcessor = new NdisAdvParamsCmdsProcessor(
      this, "advParams", "-s", "use this command to get Zavren NIC Adavanced Parameters", 0, 0);
}

NdisCmdsProcessor::~NdisCmdsProcessor() {
  OrbnSmartTimer trace("NdisCmdsProcessor::~NdisCmdsProcessor()");
  // Each pointer is cleared after its delete, so the static members do not keep the address of a
  // destroyed group.
  delete mpNdisInfoCmdsProcessor;
  mpNdisInfoCmdsProcessor = nullptr;
  delete mpNdisStatsCmdsProcessor;
  mpNdisStatsCmdsProcessor = nullptr;
  delete mpNdisAdvParamsCmdsProcessor;
  mpNdisAdvParamsCmdsProcessor = nullptr;
}

U32 NdisCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

// Builds the list once and returns the same vector on later calls. The leaf commands go in first,
// then the three groups.
std::vector<CmdProcessor*>& NdisCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren NIC functions"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren NIC functions"},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  mpSubCmds->push_back(mpNdisInfoCmdsProcessor);
  mpSubCmds->push_back(mpNdisStatsCmdsProcessor);
  mpSubCmds->push_back(mpNdisAdvParamsCmdsProcessor);
  return *mpSubCmds;
}

U32 NdisCmdsProcessor::CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisCmdsProcessor::CmdList: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 NdisCmdsProcessor::CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisCmdsProcessor::CmdListCli: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Collects all rows before any output starts. An item that fails to read is left out without
// ending the walk, so a host with no matching function gives an empty list and still CMD_SUCCESS.
U32 NdisCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                     Serializer::eOutputFormat format) {
  XmReadPass reads;  // a list only reads
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk("NdisCmdsProcessor", args, host);
  // A start that fails or is not meant to go on ends the command with that status, before host is
  // used.
  if (start != CMD_SUCCESS) return start;
  std::vector<NDIS_NIC_LIST> rows;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    PHYSICAL_ADAPTER_R_INFO adapterInfo;
    // The result is tested before the pointer, and both must be good before the adapter is used.
    // The same double test guards the port, the function and the NDIS device below.
    if (host->GetPhyAdapter(i, adapter) != 0 || adapter.IsEmpty()) continue;
    if (adapter->GetPhyAdapterInfo(adapterInfo) != 0 || !IsManagedFamily(adapterInfo.nic_type)) continue;
    for (U16 j = 0; j < adapter->GetPhyPortsCount(); ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      PHYSICAL_PORT_R_INFO portInfo;
      if (adapter->GetPhyPort(j, port) != 0 || port.IsEmpty()) continue;
      if (port->GetPhyPortInfo(portInfo) != 0) continue;
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        VrnAutoRefCountObjPtr<XmFunction> function;
        if (port->GetFunction(static_cast<U16>(k), function) != 0 || function.IsEmpty()) continue;
        VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
        // A function without an NDIS device is not a NIC row, so it is passed over even if its
        // other data could be read.
        if (function->GetNdisDevice(ndis) != 0 || ndis.IsEmpty()) continue;
        FUNCTION_R_INFO funcInfo;
        if (function->GetFunctionInfo(funcInfo) != 0) continue;
        NDIS_R_INFO ndisInfo;
        if (ndis->GetNdisInfo(ndisInfo) != 0) continue;
        NDIS_NIC_LIST row;
        SetNdisNicListStruct(portInfo, funcInfo, ndisInfo, row);
        rows.push_back(row);
      }
    }
  }
  DisplayNdisNicList(parent, format, rows);
  OrbnDebug::Print(1, "NdisCmdsProcessor::CmdListCommon: Exiting");
  return CMD_SUCCESS;
}

// Takes the text between the last opening and the last closing parenthesis. For "Port (A)
// (vmnic4)" these are at 9 and 16, so 16 - 9 - 1 = 6 characters from position 10 give "vmnic4". A
// missing parenthesis, or a last closing one that stands before the last opening one, gives an
// empty name, and a longer name is cut to 31 characters.
OrbnStringT<char> NdisCmdsProcessor::VmnicNameOf(const OrbnStringT<char>& title) {
  const size_t open = title.rfind('(');
  const size_t close = title.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return "";
  return OrbnStringT<char>(title.substr(open + 1, std::min<size_t>(close - open - 1, 31)));
}

// Puts a colon before every second character except the first: "001122AABBCC" becomes
// "00:11:22:AA:BB:CC". Input past 12 characters is dropped, and shorter input gives a shorter
// result without padding.
OrbnStringT<char> NdisCmdsProcessor::ColonMac(const OrbnStringT<char>& mac) {
  OrbnStringT<char> out;
  for (size_t i = 0; i < mac.size() && i < 12; ++i) {
    if (i != 0 && i % 2 == 0) out += ':';
    out += mac[i];
  }
  return out;
}

// Fills one row from three records without touching the device, so the caller must have read all
// three successfully first.
void NdisCmdsProcessor::SetNdisNicListStruct(PHYSICAL_PORT_R_INFO portInfo, FUNCTION_R_INFO funcInfo,
                                             NDIS_R_INFO ndisInfo, NDIS_NIC_LIST& row) {
  row.strVmnicName = VmnicNameOf(funcInfo.strTitle);
  row.strDescription = funcInfo.strTitle;
  // Domain, bus and device are hexadecimal and the function number is decimal: domain 0, bus 0x3b,
  // device 0, function 1 gives "0000:3b:00.1".
  row.strPciDevice.Format("%04x:%02x:%02x.%d", portInfo.domain_no, portInfo.bus_no, portInfo.device_no,
                          static_cast<int>(funcInfo.uFunctionNum));
  row.strDriver = funcInfo.strDriverName;
  // Up needs exactly 1; any other value shows as down.
  row.strLinkStatus = funcInfo.uLinkUp == 1 ? OUT_LINK_UP : OUT_LINK_DOWN;
  // All bits set is shown as speed 0 instead of being divided. Otherwise kilobits become megabits
  // by whole division, so 10000000 gives 10000 and a remainder is dropped.
  row.uSpeedMbps = funcInfo.uLinkSpeedKbps == 0xFFFFFFFF ? 0 : funcInfo.uLinkSpeedKbps / 1000;
  // Only 2 is shown as full duplex, so a mode that is neither full nor half would read as half.
  row.strDuplex = portInfo.duplex_mode == 2 ? OUT_DUPLEX_FULL : OUT_DUPLEX_HALF;
  row.strMacAddress = ColonMac(ndisInfo.strMacAddress);
  row.uMtu = ndisInfo.uMtu;
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: Vmnic Name = %s", row.strVmnicName.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: Description = %s", row.strDescription.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: PCI Device = %s", row.strPciDevice.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: Driver = %s", row.strDriver.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: Link Status = %s", row.strLinkStatus.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: Speed = %d", static_cast<int>(row.uSpeedMbps));
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: Duplex = %s", row.strDuplex.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: MAC Address = %s", row.strMacAddress.c_str());
  OrbnDebug::Print(1, "NdisCmdsProcessor::SetNdisNicListStruct: MTU = %d", static_cast<int>(row.uMtu));
}

// Prints one structure per row inside a single list, closing in the reverse order of opening. With
// no rows the list is still opened and closed, so the output stays well formed.
void NdisCmdsProcessor::DisplayNdisNicList(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                                           std::vector<NDIS_NIC_LIST>& rows) {
  parent->begin_output(format);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const NDIS_NIC_LIST& row : rows) {
    parent->begin_struct_output(OUT_STRUCT_NAME);
    parent->output_field(OUT_NAME, row.strVmnicName);
    parent->output_field(OUT_PCI_DEVICE, row.strPciDevice);
    parent->output_field(OUT_DRIVER, row.strDriver);
    parent->output_field(OUT_LINK_STATUS, row.strLinkStatus);
    // The number is widened for the call while INT_U32 names the width it is to be shown as; the
    // MTU below is passed the same way.
    parent->output_field(OUT_SPEED, static_cast<u64>(row.uSpeedMbps), Serializer::INT_U32);
    parent->output_field(OUT_DUPLEX, row.strDuplex);
    parent->output_field(OUT_MAC_ADDRESS, row.strMacAddress);
    parent->output_field(OUT_MTU, static_cast<u64>(row.uMtu), Serializer::INT_U32);
    parent->output_field(OUT_DESCRIPTION, row.strDescription);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_output();
}

U32 NdisCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "NIC");
}

// The ids are those given to the leaves in GetSubCmdProcessors: 1 is help and 2 is listcli. An id
// without a case answers CMD_NO_USAGE.
U32 NdisCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  switch (id) {
    case 1: {
      // CmdHelp takes its arguments by non-const reference, so it needs a named empty array here
      // rather than a temporary.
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

// Finds the function whose title carries the vmnic name in args[0], ignoring case. The output
// parameters double as the walk's working variables: on CMD_SUCCESS they describe one adapter,
// port, function and NDIS device that belong together, and on any other status they may hold
// leftovers from the last candidate and must not be used.
U32 NdisCmdsProcessor::GetNdisDeviceFromVmnicName(OrbnStringArray& args,
                                                  VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                                  PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                                  VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                                  PHYSICAL_PORT_R_INFO& portInfo,
                                                  VrnAutoRefCountObjPtr<XmFunction>& function,
                                                  FUNCTION_R_INFO& functionInfo,
                                                  VrnAutoRefCountObjPtr<XmNdisDevice>& ndisDevice) {
  OrbnDebug::Print(1, "NdisCmdsProcessor::GetNdisDeviceFromVmnicName: Entered");
  OrbnStringT<char> wanted;
  // With no argument the wanted name stays empty, which the match below refuses, so the call ends
  // in CMD_ADAPTER_NOT_FOUND if a host is present. A request for help is answered before the host
  // is even asked for.
  if (!args.empty()) {
    if (IsInvokingHelp(args[0])) {
      OrbnDebug::Print(1, "NdisCmdsProcessor::%s: Invoking Help", "GetNdisDeviceFromVmnicName");
      return CMD_HELP;
    }
    wanted = Lower(args[0]);
  }
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "NdisCmdsProcessor::GetNdisDeviceFromVmnicName: Host is NULL");
    return CMD_HOST_NOT_FOUND;
  }
  // Counts the functions that have an NDIS device and readable information, for the log line only.
  // It goes up before the names are compared, hence the minus one there: a match on the first such
  // function is logged as instance 0.
  int instance = 0;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    if (host->GetPhyAdapter(i, adapter) != 0 || adapter.IsEmpty()) continue;
    if (adapter->GetPhyAdapterInfo(adapterInfo) != 0) continue;
    if (!IsManagedFamily(adapterInfo.nic_type)) {
      OrbnDebug::Print(1, "NdisCmdsProcessor::GetNdisDeviceFromVmnicName: Adapter not supported, nic_type=%d",
                       static_cast<int>(adapterInfo.nic_type));
      continue;
    }
    for (U16 j = 0; j < adapter->GetPhyPortsCount(); ++j) {
      if (adapter->GetPhyPort(j, port) != 0 || port.IsEmpty()) continue;
      if (port->GetPhyPortInfo(portInfo) != 0) continue;
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        if (port->GetFunction(static_cast<U16>(k), function) != 0 || function.IsEmpty()) continue;
        // The device is fetched before the name is compared, so a successful return comes with a
        // device that is not empty. Unlike the list, this walk does not read the device's own
        // information, so a function the list leaves out for that reason can still be found here.
        if (function->GetNdisDevice(ndisDevice) != 0 || ndisDevice.IsEmpty()) continue;
        if (function->GetFunctionInfo(functionInfo) != 0) continue;
        const OrbnStringT<char> name = VmnicNameOf(functionInfo.strTitle);
        ++instance;
        // The test for an empty name matters when no argument was given: without it, a function
        // whose title has no parentheses would match the empty wanted name.
        if (name.empty() || Lower(name) != wanted) continue;
        OrbnDebug::Print(1, "NdisCmdsProcessor::GetNdisDeviceFromVmnicName: NIC Device Instance=%d",
                         instance - 1);
        // Returning from inside the loops keeps the output parameters at this match; going on
        // would overwrite them. If two functions carried the same name, the first in walk order
        // would win.
        return CMD_SUCCESS;
      }
    }
  }
  OrbnDebug::Print(1, "NdisCmdsProcessor::%s: No valid adapter found", "GetNdisDeviceFromVmnicName");
  return CMD_ADAPTER_NOT_FOUND;
}
