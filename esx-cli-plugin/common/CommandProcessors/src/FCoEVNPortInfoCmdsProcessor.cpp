#include "FCoEVNPortInfoCmdsProcessor.h"

#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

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

const char kClass[] = "FCoEVNPortInfoCmdsProcessor";

void Text(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kClass, "DisplayVNPortInfo", label.c_str(), value.c_str());
}

void Number(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, U32 value) {
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%d", kClass, "DisplayVNPortInfo", label.c_str(), static_cast<int>(value));
}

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
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE VNPort information"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE VNPort information"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoEVNPortInfoCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoEVNPortInfoCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 FCoEVNPortInfoCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoEVNPortInfoCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 FCoEVNPortInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                              Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::%s: Invoking Help", kClass, "CmdGetCommon");
    return CMD_HELP;
  }
  const OrbnStringT<char> id = args.empty() ? OrbnStringT<char>() : args[0];
  if (IdentifierPrefix(id).CompareNoCase("VNPort") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE VNPort identifier", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  const OrbnStringT<char> wanted = LowerCopy(id);
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkFCoEDevices(
      kClass, "CmdGetCommon",
      [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
        FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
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
          if (device->GetVNPortTargets(position, targets) != 0) {
            OrbnDebug::Print(1, "%s::%s: No targets found for instance=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position));
            targets.clear();
          }
          DisplayVNPortInfo(parent, port, vn, targets, format);
          found = true;
          return true;
        });
        return found;
      });
  if (rc == CMD_HOST_NOT_FOUND) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  if (!found) {
    OrbnDebug::Print(1, "%s::%s: FCoE VNPort does not match to any instance", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return found ? static_cast<U32>(CMD_SUCCESS) : static_cast<U32>(CMD_INVALID_PARAM);
}

void FCoEVNPortInfoCmdsProcessor::DisplayVNPortInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port,
                                                    ZVBVFC_VNPORT_INFO vn, std::vector<ZVBVFC_TGT_INFO>& targets,
                                                    Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayVNPortInfo");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_VNPORT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_VNPORT_INFO_LIST);
  Text(parent, OUT_PORT_TYPE,
       vn.PortType == 0 ? OUT_PORT_TYPE_NPORT : vn.PortType == 1 ? OUT_PORT_TYPE_NPIVPORT : OUT_UNKNOWN);
  Text(parent, OUT_PORT_STATE, vn.PortState == 1 || vn.PortState == 8 ? OUT_PORT_STATE_UP : OUT_PORT_STATE_DOWN);
  Text(parent, OUT_WWNN, FCoECmdsProcessor::WwnText(vn.WWNN));
  Text(parent, OUT_WWPN, FCoECmdsProcessor::WwnText(vn.WWPN));
  Text(parent, OUT_PARENT_WWPN, FCoECmdsProcessor::WwnText(vn.ParentWWPN));
  const U32 fcid = vn.PortFCID;
  parent->output_field(OUT_PORT_FCID, static_cast<u64>(fcid), Serializer::INT_HEX);
  OrbnDebug::Print(1, "%s::%s: %s=0x%x", kClass, "DisplayVNPortInfo", OUT_PORT_FCID.c_str(), fcid);
  OrbnStringT<char> fcf;
  fcf.Format("%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", vn.FcfMAC[0], vn.FcfMAC[1], vn.FcfMAC[2], vn.FcfMAC[3],
             vn.FcfMAC[4], vn.FcfMAC[5]);
  Text(parent, OUT_FCF_MAC_ADDRESS, fcf);
  Text(parent, OUT_SWITCH_NAME, FCoECmdsProcessor::WwnText(vn.SwitchName));
  Text(parent, OUT_FABRIC_NAME, FCoECmdsProcessor::WwnText(vn.FabricName));
  Number(parent, OUT_FABRIC_PRIORITY, vn.FabricPriority);
  Number(parent, OUT_LINK_KEEP_ALIVE, vn.KeepAliveTimeout);
  Number(parent, OUT_PCI_DOMAIN_NUM, port.PciDomainNum);
  Number(parent, OUT_PCI_BUS_NUM, port.PciBusNum);
  Number(parent, OUT_PCI_DEVICE_NUM, port.PciDeviceNum);
  Number(parent, OUT_PCI_FUNCTION_NUM, port.PciFunctionNum);
  Number(parent, OUT_PHY_PORT_NUM, port.PhyPortNum);
  std::vector<OrbnStringT<char> > ids;
  for (size_t i = 0; i < targets.size(); ++i) {
    ids.push_back(FCoECmdsProcessor::TargetIdentifier(vn, targets[i]));
    OrbnDebug::Print(1, "%s::%s: TgtEntry[%d]=%s", kClass, "DisplayVNPortInfo", static_cast<int>(i),
                     ids.back().c_str());
  }
  parent->begin_field_output(OUT_TARGET);
  parent->begin_list_output(Serializer::LIST_STRING);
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
  static const CmdMessage kMessages[] = {{CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()}};
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_VNPORT_INFO, kClass);
}

U32 FCoEVNPortInfoCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "FCoE VNPort info");
}

U32 FCoEVNPortInfoCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "FCoEVNPortInfoCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: get [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
