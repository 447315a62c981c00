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

const char kClass[] = "FCoEInfoCmdsProcessor";

void Text(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kClass, "DisplayFCoEInfo", label.c_str(), value.c_str());
}

void Number(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, U32 value) {
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%d", kClass, "DisplayFCoEInfo", label.c_str(), static_cast<int>(value));
}

}  // namespace

FCoEInfoCmdsProcessor::FCoEInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                             OrbnStringT<char> option, OrbnStringT<char> description, U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoEInfoCmdsProcessor::FCoEInfoCmdsProcessor()");
}

FCoEInfoCmdsProcessor::~FCoEInfoCmdsProcessor() { OrbnSmartTimer trace("FCoEInfoCmdsProcessor::~FCoEInfoCmdsProcessor()"); }

const CmdLeaf* FCoEInfoCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE function information"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE function information"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoEInfoCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoEInfoCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 FCoEInfoCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoEInfoCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 FCoEInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                        Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::%s: Invoking Help", kClass, "CmdGetCommon");
    return CMD_HELP;
  }
  const OrbnStringT<char> id = args.empty() ? OrbnStringT<char>() : args[0];
  if (IdentifierPrefix(id).CompareNoCase("FCoE") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE identifier", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  const OrbnStringT<char> wanted = LowerCopy(id);
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkFCoEDevices(
      kClass, "CmdGetCommon",
      [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int instance) {
        if (LowerCopy(FCoECmdsProcessor::FCoEIdentifier(port)) != wanted) {
          OrbnDebug::Print(1, "%s::%s: FCoE device does not match for instance=%d", kClass, "CmdGetCommon", instance);
          return false;
        }
        OrbnDebug::Print(1, "FCoEInfoCmdsProcessor::CmdGetCommon: Got valid FCoE port");
        DisplayFCoEInfo(parent, port, device, format);
        found = true;
        return true;
      });
  if (rc == CMD_HOST_NOT_FOUND) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  if (!found) DisplayError(parent, CMD_ADAPTER_NOT_FOUND, format);
  OrbnDebug::Print(1, "FCoEInfoCmdsProcessor::CmdGetCommon: Exiting");
  return found ? static_cast<U32>(CMD_SUCCESS) : static_cast<U32>(CMD_ADAPTER_NOT_FOUND);
}

void FCoEInfoCmdsProcessor::DisplayFCoEInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port,
                                            VrnAutoRefCountObjPtr<XmFCoEDevice> device,
                                            Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayFCoEInfo");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_FCOE_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_FCOE_INFO_LIST);
  OrbnStringT<char> mac;
  mac.Format("%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", port.MAC[0], port.MAC[1], port.MAC[2], port.MAC[3],
             port.MAC[4], port.MAC[5]);
  Text(parent, OUT_MAC_ADDRESS, mac);
  Number(parent, OUT_MTU, port.MTU);
  Text(parent, OUT_FCF_SELECTION, port.FCFSelectionMethod == 0 ? OUT_FIRST_RECEIVED : OUT_UNKNOWN);
  Text(parent, OUT_WWNN, FCoECmdsProcessor::WwnText(port.WWNN));
  Text(parent, OUT_WWPN, FCoECmdsProcessor::WwnText(port.WWPN));
  Text(parent, OUT_DRIVER_NAME, XmFieldText(port.DriverName));
  Text(parent, OUT_DRIVER_VERSION, XmFieldText(port.DriverVersion));
  Text(parent, OUT_DRIVER_DATE, XmFieldText(port.DriverDate));
  Text(parent, OUT_FW_VERSION, XmFieldText(port.FWVersion));
  Number(parent, OUT_PCI_DOMAIN_NUM, port.PciDomainNum);
  Number(parent, OUT_PCI_BUS_NUM, port.PciBusNum);
  Number(parent, OUT_PCI_DEVICE_NUM, port.PciDeviceNum);
  Number(parent, OUT_PCI_FUNCTION_NUM, port.PciFunctionNum);
  Number(parent, OUT_PHY_PORT_NUM, port.PhyPortNum);
  std::vector<OrbnStringT<char> > vnPorts;
  FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
    if (status != 0)
      OrbnDebug::Print(1, "%s::%s: GetVNPortInfo failed for instance=%d", kClass, "DisplayFCoEInfo",
                       static_cast<int>(position));
    else
      vnPorts.push_back(FCoECmdsProcessor::VNPortIdentifier(vn));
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
  static const CmdMessage kMessages[] = {{CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()}};
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_FCOE_INFO, kClass);
}

U32 FCoEInfoCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port info");
}

U32 FCoEInfoCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "FCoEInfoCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: get [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
