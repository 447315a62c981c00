/*
 * Shows one VN port, found by its identifier, with its fabric data, the PCI place of its FCoE
 * function and its targets. CmdGetCommon checks the identifier's prefix, then walks devices and VN
 * ports until an identifier matches, reads that port's targets and passes all of it to
 * DisplayVNPortInfo. A refused identifier goes to DisplayError directly, and a failed search gets
 * there through EndInfoSearch. Success and error output share the same struct and message names,
 * so a reader finds the outcome in the same field.
 */
#include "FCoEVNPortInfoCmdsProcessor.h"

#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

// These texts go into the output as they stand, so changing one changes what a reader of the XML
// has to look for.
const OrbnStringT<char> OUT_STRUCT_NAME = "VNPortInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_VNPORT_INFO = "VNPortInfo";
const OrbnStringT<char> OUT_VNPORT_INFO_LIST = "VNPortInfoList";
const OrbnStringT<char> OUT_PORT_TYPE = "Port Type";
const OrbnStringT<char> OUT_PORT_TYPE_NPORT = "NPort";
const OrbnStringT<char> OUT_PORT_TYPE_NPIVPORT = "NPIVPort";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_PORT_STATE = "Port State";
const OrbnStringT<char> OUT_PORT_STATE_UP = "Up";
const OrbnStringT<char> OUT_PORT_STATE_DOWN = "Down";
const OrbnStringT<char> OUT_WWNN = "WW Node Name";
const OrbnStringT<char> OUT_WWPN = "WW Port Name";
const OrbnStringT<char> OUT_PARENT_WWPN = "Parent WW Port Name";
const OrbnStringT<char> OUT_PORT_FCID = "Port FCID";
const OrbnStringT<char> OUT_FCF_MAC_ADDRESS = "FCF MAC Address";
const OrbnStringT<char> OUT_SWITCH_NAME = "Switch Name";
const OrbnStringT<char> OUT_FABRIC_NAME = "Fabric Name";
const OrbnStringT<char> OUT_FABRIC_PRIORITY = "Fabric Priority";
const OrbnStringT<char> OUT_LINK_KEEP_ALIVE = "Link Keep Alive Interval";
const OrbnStringT<char> OUT_PCI_DOMAIN_NUM = "Pci Domain Number";
const OrbnStringT<char> OUT_PCI_BUS_NUM = "Pci Bus Number";
const OrbnStringT<char> OUT_PCI_DEVICE_NUM = "Pci Device Number";
const OrbnStringT<char> OUT_PCI_FUNCTION_NUM = "Pci Function Number";
const OrbnStringT<char> OUT_PHY_PORT_NUM = "Physical Port Number";
const OrbnStringT<char> OUT_TARGET = "Targets";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

}  // namespace

FCoEVNPortInfoCmdsProcessor::FCoEVNPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                         OrbnStringT<char> option, OrbnStringT<char> description,
                                                         U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoEVNPortInfoCmdsProcessor::FCoEVNPortInfoCmdsProcessor()");
}

FCoEVNPortInfoCmdsProcessor::~FCoEVNPortInfoCmdsProcessor() {
  OrbnSmartTimer trace("FCoEVNPortInfoCmdsProcessor::~FCoEVNPortInfoCmdsProcessor()");
}

const CmdLeaf* FCoEVNPortInfoCmdsProcessor::Leaves(size_t& count) const {
  // The table is static because the caller keeps only a pointer to it. Both get forms take
  // kOneArgument, and a refused argument count is reported through DisplayError, in the same frame
  // as the other errors of this group.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE VNPort information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE VNPort information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoEVNPortInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                              Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  // Help is looked for first, since a help word would otherwise fail the prefix test below and be
  // reported as an invalid identifier.
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::%s: Invoking Help", kClass, "CmdGetCommon");
    return CMD_HELP;
  }
  // With no argument an empty identifier is used, so args[0] is not read from an empty array.
  const OrbnStringT<char> id = args.empty() ? OrbnStringT<char>() : args[0];
  if (IdentifierPrefix(id).CompareNoCase("VNPort") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE VNPort identifier", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // Both sides are lowered before they are compared, so the case in which the user typed the
  // identifier does not matter.
  const OrbnStringT<char> wanted = LowerCopy(id);
  // Set from inside the inner callback and read by the outer one, which is how a match on a port
  // also ends the walk over the devices.
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkFCoEDevices(
      kClass, "CmdGetCommon",
      [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
        FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
          // The record of a port that could not be read must not be compared; the walk goes on
          // with the next position.
          if (status != 0) {
            OrbnDebug::Print(1, "%s::%s: Get FCoE device info failed for instance=%d, err=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position), static_cast<int>(status));
            return false;
          }
          if (LowerCopy(FCoECmdsProcessor::VNPortIdentifier(vn)) != wanted) {
            OrbnDebug::Print(1, "%s::%s: FCoE VNPort does not match for instance=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position));
            return false;
          }
          OrbnDebug::Print(1, "%s::%s: Got valid FCoE port", kClass, "CmdGetCommon");
          std::vector<ZVBVFC_TGT_INFO> targets;
          // A failure here is not an error of the command: the list is emptied, in case the call
          // left entries in it, and the port is shown without targets.
          if (device->GetVNPortTargets(position, targets) != 0) {
            OrbnDebug::Print(1, "%s::%s: No targets found for instance=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position));
            targets.clear();
          }
          DisplayVNPortInfo(parent, port, vn, targets, format);
          found = true;
          // Ends the walk over this function's ports; the outer callback then returns found, so
          // the first match is the only one shown.
          return true;
        });
        return found;
      });
  // Takes both the status of the walk and the found flag, so a walk that failed and a walk without
  // a match can be told apart; CMD_INVALID_PARAM is the code given for the second.
  return FCoECmdsProcessor::EndInfoSearch(parent, format, kClass, rc, found, CMD_INVALID_PARAM, "FCoE VNPort does not match to any instance", DisplayError);
}

// Writes one successful document. The begin and end calls nest strictly: output, struct, field,
// list, inner struct, and for the targets one more field and list. A field added for the port
// belongs between the inner begin_struct_output and its end.
void FCoEVNPortInfoCmdsProcessor::DisplayVNPortInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port,
                                                    ZVBVFC_VNPORT_INFO vn, std::vector<ZVBVFC_TGT_INFO>& targets,
                                                    Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayVNPortInfo");
  const DisplayFields out = {parent, kClass, "DisplayVNPortInfo"};
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_VNPORT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_VNPORT_INFO_LIST);
  // Type 0 is an N_Port and 1 an NPIV port; any other number is shown as "Unknown" and not
  // refused.
  out.Text(OUT_PORT_TYPE,
       vn.PortType == 0 ? OUT_PORT_TYPE_NPORT : vn.PortType == 1 ? OUT_PORT_TYPE_NPIVPORT : OUT_UNKNOWN);
  // States 1 and 8 count as up. Any other state, 0 or 2 for example, is shown as "Down", so a new
  // state needs to be added here to count as up.
  out.Text(OUT_PORT_STATE, vn.PortState == 1 || vn.PortState == 8 ? OUT_PORT_STATE_UP : OUT_PORT_STATE_DOWN);
  out.Text(OUT_WWNN, FCoECmdsProcessor::WwnText(vn.WWNN));
  out.Text(OUT_WWPN, FCoECmdsProcessor::WwnText(vn.WWPN));
  out.Text(OUT_PARENT_WWPN, FCoECmdsProcessor::WwnText(vn.ParentWWPN));
  // Copied to a local so the output and the trace use the same value. It is written directly, not
  // through out.Number, because it needs the hexadecimal form: 0x010203 and not 66051.
  const U32 fcid = vn.PortFCID;
  parent->output_field(OUT_PORT_FCID, static_cast<u64>(fcid), Serializer::INT_HEX);
  OrbnDebug::Print(1, "%s::%s: %s=0x%x", kClass, "DisplayVNPortInfo", OUT_PORT_FCID.c_str(), fcid);
  const OrbnStringT<char> fcf = MacText(vn.FcfMAC);
  out.Text(OUT_FCF_MAC_ADDRESS, fcf);
  out.Text(OUT_SWITCH_NAME, FCoECmdsProcessor::WwnText(vn.SwitchName));
  out.Text(OUT_FABRIC_NAME, FCoECmdsProcessor::WwnText(vn.FabricName));
  out.Number(OUT_FABRIC_PRIORITY, vn.FabricPriority);
  out.Number(OUT_LINK_KEEP_ALIVE, vn.KeepAliveTimeout);
  // The PCI numbers and the physical port come from the FCoE function's record, not from the VN
  // port's, so VN ports of one function show the same five values.
  out.Number(OUT_PCI_DOMAIN_NUM, port.PciDomainNum);
  out.Number(OUT_PCI_BUS_NUM, port.PciBusNum);
  out.Number(OUT_PCI_DEVICE_NUM, port.PciDeviceNum);
  out.Number(OUT_PCI_FUNCTION_NUM, port.PciFunctionNum);
  out.Number(OUT_PHY_PORT_NUM, port.PhyPortNum);
  std::vector<OrbnStringT<char> > ids;
  for (size_t i = 0; i < targets.size(); ++i) {
    // A target's identifier is built from the VN port and the target together, so the matching vn
    // has to be passed in with the targets.
    ids.push_back(FCoECmdsProcessor::TargetIdentifier(vn, targets[i]));
    OrbnDebug::Print(1, "%s::%s: TgtEntry[%d]=%s", kClass, "DisplayVNPortInfo", static_cast<int>(i),
                     ids.back().c_str());
  }
  parent->begin_field_output(OUT_TARGET);
  parent->begin_list_output(Serializer::LIST_STRING);
  // An empty vector still goes through here, so the targets field is present even when there are
  // none.
  parent->output_list(ids);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "DisplayVNPortInfo");
}

void FCoEVNPortInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                               Serializer::eOutputFormat format) {
  // The table keeps bare c_str() pointers. That holds because the strings are constants of
  // namespace scope and live as long as the program; a temporary here would leave a dangling
  // pointer. A code without a row is shown as "Failed, Unknown".
  static const CmdMessage kMessages[] = {{CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()}};
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_VNPORT_INFO, kClass);
}

