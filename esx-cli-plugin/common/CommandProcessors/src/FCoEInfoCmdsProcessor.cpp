/*
 * Looks up one FCoE function by its identifier and prints its record together with the identifiers
 * of its VN ports. CmdGetCommon checks the identifier's prefix, then lets WalkFCoEDevices hand it
 * one function after another until one yields the same identifier. The match is printed by
 * DisplayFCoEInfo while the walk is still running, and a captured flag carries the outcome out of
 * the callback to EndInfoSearch, which settles the return code. Refusals go through DisplayError,
 * which uses the same structure and field names as a successful answer.
 */
#include "FCoEInfoCmdsProcessor.h"

#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmOrbnObjImp.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "FCoEInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_FCOE_INFO = "FCOEInfo";
const OrbnStringT<char> OUT_FCOE_INFO_LIST = "FCOEInfoList";
const OrbnStringT<char> OUT_MAC_ADDRESS = "MAC Address";
const OrbnStringT<char> OUT_MTU = "MTU";
const OrbnStringT<char> OUT_FCF_SELECTION = "FCF Selection";
const OrbnStringT<char> OUT_FIRST_RECEIVED = "First Received";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_WWNN = "WWNN";
const OrbnStringT<char> OUT_WWPN = "WWPN";
const OrbnStringT<char> OUT_DRIVER_NAME = "Driver Name";
const OrbnStringT<char> OUT_DRIVER_VERSION = "Driver Version";
const OrbnStringT<char> OUT_DRIVER_DATE = "Driver Date";
const OrbnStringT<char> OUT_FW_VERSION = "Firmware Version";
const OrbnStringT<char> OUT_PCI_DOMAIN_NUM = "Pci Domain Number";
const OrbnStringT<char> OUT_PCI_BUS_NUM = "Pci Bus Number";
const OrbnStringT<char> OUT_PCI_DEVICE_NUM = "Pci Device Number";
const OrbnStringT<char> OUT_PCI_FUNCTION_NUM = "Pci Function Number";
const OrbnStringT<char> OUT_PHY_PORT_NUM = "Physical Port Number";
const OrbnStringT<char> OUT_VNPORT = "VNPorts";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

}  // namespace

FCoEInfoCmdsProcessor::FCoEInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                             OrbnStringT<char> option, OrbnStringT<char> description, U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoEInfoCmdsProcessor::FCoEInfoCmdsProcessor()");
}

FCoEInfoCmdsProcessor::~FCoEInfoCmdsProcessor() { OrbnSmartTimer trace("FCoEInfoCmdsProcessor::~FCoEInfoCmdsProcessor()"); }

const CmdLeaf* FCoEInfoCmdsProcessor::Leaves(size_t& count) const {
  // Static because the caller receives a bare pointer to the table, which has to outlive this
  // call. Both get forms carry kOneArgument and a refusal built on DisplayError; help carries
  // neither.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE function information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE function information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoEInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                        Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  // Help is answered ahead of the identifier check, so a help word is not refused as a bad
  // identifier.
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::%s: Invoking Help", kClass, "CmdGetCommon");
    return CMD_HELP;
  }
  // A missing argument becomes an empty identifier, so args[0] is not touched on an empty array.
  const OrbnStringT<char> id = args.empty() ? OrbnStringT<char>() : args[0];
  // Only the prefix is judged here, ignoring case. The name after it is not parsed: a wrong or
  // malformed one simply matches no function, and the search ends with CMD_ADAPTER_NOT_FOUND
  // instead of CMD_INVALID_PARAM.
  if (IdentifierPrefix(id).CompareNoCase("FCoE") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE identifier", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // Both sides are compared in lower case, so the hexadecimal digits of the WWNN may be typed
  // either way although WwnText writes them in upper case.
  const OrbnStringT<char> wanted = LowerCopy(id);
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkFCoEDevices(
      kClass, "CmdGetCommon",
      [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int instance) {
        // The identifier is rebuilt from the record and compared as a whole. False moves the walk
        // on to the next function, true ends it at the first match.
        if (LowerCopy(FCoECmdsProcessor::FCoEIdentifier(port)) != wanted) {
          OrbnDebug::Print(1, "%s::%s: FCoE device does not match for instance=%d", kClass, "CmdGetCommon", instance);
          return false;
        }
        OrbnDebug::Print(1, "FCoEInfoCmdsProcessor::CmdGetCommon: Got valid FCoE port");
        DisplayFCoEInfo(parent, port, device, format);
        // The walk's own status does not tell a match from a walk that ran to its end, so the flag
        // has to be set here for EndInfoSearch.
        found = true;
        return true;
      });
  // The null argument means that no extra log line is written when no function matched.
  return FCoECmdsProcessor::EndInfoSearch(parent, format, kClass, rc, found, CMD_ADAPTER_NOT_FOUND, nullptr, DisplayError);
}

// Prints the success answer as one list holding one structure. The begin and end calls nest, so a
// new field must be placed inside the structure and each opened level closed in reverse order.
void FCoEInfoCmdsProcessor::DisplayFCoEInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port,
                                            VrnAutoRefCountObjPtr<XmFCoEDevice> device,
                                            Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayFCoEInfo");
  const DisplayFields out = {parent, kClass, "DisplayFCoEInfo"};
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_FCOE_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_FCOE_INFO_LIST);
  const OrbnStringT<char> mac = MacText(port.MAC);
  out.Text(OUT_MAC_ADDRESS, mac);
  out.Number(OUT_MTU, port.MTU);
  // Selection method 0 is the only one with a name here; any other value prints "Unknown".
  out.Text(OUT_FCF_SELECTION, port.FCFSelectionMethod == 0 ? OUT_FIRST_RECEIVED : OUT_UNKNOWN);
  out.Text(OUT_WWNN, FCoECmdsProcessor::WwnText(port.WWNN));
  out.Text(OUT_WWPN, FCoECmdsProcessor::WwnText(port.WWPN));
  out.Text(OUT_DRIVER_NAME, XmFieldText(port.DriverName));
  out.Text(OUT_DRIVER_VERSION, XmFieldText(port.DriverVersion));
  out.Text(OUT_DRIVER_DATE, XmFieldText(port.DriverDate));
  out.Text(OUT_FW_VERSION, XmFieldText(port.FWVersion));
  out.Number(OUT_PCI_DOMAIN_NUM, port.PciDomainNum);
  out.Number(OUT_PCI_BUS_NUM, port.PciBusNum);
  out.Number(OUT_PCI_DEVICE_NUM, port.PciDeviceNum);
  out.Number(OUT_PCI_FUNCTION_NUM, port.PciFunctionNum);
  out.Number(OUT_PHY_PORT_NUM, port.PhyPortNum);
  std::vector<OrbnStringT<char> > vnPorts;
  // Gathers the VN-port identifiers before their field is opened. A position that fails comes with
  // a cleared record, so it is logged and left out instead of being listed under an all-zero name.
  // With an NpivCount of 3 and a failure at position 1, the list holds the identifiers of
  // positions 0 and 2.
  FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
    if (status != 0)
      OrbnDebug::Print(1, "%s::%s: GetVNPortInfo failed for instance=%d", kClass, "DisplayFCoEInfo",
                       static_cast<int>(position));
    else
      vnPorts.push_back(FCoECmdsProcessor::VNPortIdentifier(vn));
    // False even after a failure, so that one unreadable position does not hide the later ones.
    return false;
  });
  parent->begin_field_output(OUT_VNPORT);
  parent->begin_list_output(Serializer::LIST_STRING);
  parent->output_list(vnPorts);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "DisplayFCoEInfo");
}

void FCoEInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format) {
  // The table keeps pointers into the file's constant strings, which stay valid because those
  // strings live as long as the program and are not changed. A code without an entry is shown as
  // "Failed, Unknown", so a new refusal code needs a row here.
  static const CmdMessage kMessages[] = {{CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()}};
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_FCOE_INFO, kClass);
}

