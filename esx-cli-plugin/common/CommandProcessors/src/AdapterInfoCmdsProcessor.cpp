/*
 * Shows the general information of one adapter, as XML for "get" and as text for "getcli". Both
 * verbs meet in CmdGetCommon, which resolves the adapter argument to an adapter and a port and
 * then prints either the full record or an error under the same structure name. Only that lookup
 * decides the returned status: when the VPD, the firmware versions or the port mode cannot be
 * read, the output still reports success and the field concerned falls back to a placeholder or a
 * shorter list. The begin and end calls on the parent nest, so a field added to the display has to
 * sit inside the innermost structure.
 */
#include "AdapterInfoCmdsProcessor.h"

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

const char* const kCls = "AdapterInfoCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "AdapterInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_GENERAL_PARAMS = "General Parameters";
const OrbnStringT<char> OUT_GENERAL_PARAMS_LIST = "GeneralParametersList";
const OrbnStringT<char> OUT_TITLE = "Title";
const OrbnStringT<char> OUT_DESCRIPTION = "Description";
const OrbnStringT<char> OUT_BUS_WIDTH = "Bus Width";
const OrbnStringT<char> OUT_MANUFACTURER = "Manufacturer";
const OrbnStringT<char> OUT_DEVICE_ID = "Device Id";
const OrbnStringT<char> OUT_VENDOR_ID = "Vendor Id";
const OrbnStringT<char> OUT_SUBSYSTEM_DEVICE_ID = "Subsystem Device Id";
const OrbnStringT<char> OUT_SUBSYSTEM_VENDOR_ID = "Subsystem Vendor Id";
const OrbnStringT<char> OUT_ASIC_VERSION = "Asic Version";
const OrbnStringT<char> OUT_SERIAL_NUMBER = "Serial Number";
const OrbnStringT<char> OUT_FW_VERSIONS = "Fw Versions";
const OrbnStringT<char> OUT_TEMPERATURE = "Temperature In Celsius";
const OrbnStringT<char> OUT_PORT_MODE = "Port Mode";
const OrbnStringT<char> OUT_STR_NA = "NA";

// Texts for the statuses this group names itself; DisplayError hands the table and its length to
// OutputMessageError along with the status.
const CmdMessage kMessages[] = {
    {CMD_INVALID_PARAM, "Failed, Invalid parameter"},
    {CMD_HOST_NOT_FOUND, "Failed, Host not found"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter not found"},
};

// Bus-width codes 1 to 9.
const char* const kBusWidths[] = {"PCI-X (32bit)", "PCI-X (64bit)", "PCI-E (1X)", "PCI-E (2X)", "PCI-E (4X)",
                                  "PCI-E (8X)",    "PCI-E (12X)",   "PCI-E (16X)", "PCI-E (32X)"};

// Firmware-version labels by key 0 to 28; keys without a label are not shown.
const char* const kFwLabels[] = {
    "Bootcode Version", "Bootcode2 Version", "PXE Boot Version", "iSCSI Boot Version", "YMP Version",
    "IPMI Version",     "NCSI Version",      "ASF Version",      "DASH Version",       "L2 Firmware Version",
    nullptr,            nullptr,             nullptr,            "FCoE Boot Version",  "FCode Version",
    "EFI_x86 Version",  "EFI_IPF Version",   "EFI_EBC Version",  "EFI_x64 Version",    "MFW Version",
    "SMASH Version",    "MGMT_NA Version",   "WCM Version",      "WBI Version",        nullptr,
    "Init Hw Version",  "Mfg Kit Version",   "Mfg Kit Time",     "PLDM Version"};

// Sends a text field to the output and the debug log alike, so the two can be compared. The log
// names DisplayAdapterInfo as the source, so the helper suits calls from there only.
void Field(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, "DisplayAdapterInfo", label.c_str(), value.c_str());
}

// Prints lower-case digits without padding: 0x00AF becomes "0xaf".
OrbnStringT<char> Hex(U32 value) {
  OrbnStringT<char> t;
  t.Format("0x%x", value);
  return t;
}

}  // namespace

AdapterInfoCmdsProcessor::AdapterInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterInfoCmdsProcessor::AdapterInfoCmdsProcessor()");
}

AdapterInfoCmdsProcessor::~AdapterInfoCmdsProcessor() { OrbnSmartTimer trace("AdapterInfoCmdsProcessor::~AdapterInfoCmdsProcessor()"); }

U32 AdapterInfoCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterInfoCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterInfoCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& AdapterInfoCmdsProcessor::GetSubCmdProcessors() {
  // The list is built on the first call and the same vector is returned afterwards, which keeps
  // the leaves from being added twice.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column is the id that Usage looks up in kUsages, so the two tables have to be
  // renumbered together. The "get" leaf has no usage function, and its id 0 has no row there.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren Adapter information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren Adapter information", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 AdapterInfoCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterInfoCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterInfoCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterInfoCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, "CmdGetCommon");
  U8 portCount = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  const U32 status =
      AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, portCount, adapter, adapterInfo, port, portInfo);
  // DisplayAdapterInfo uses the adapter pointer without testing it, so it may run only after a
  // successful lookup.
  if (status == CMD_SUCCESS)
    DisplayAdapterInfo(parent, adapter, adapterInfo, portInfo, format);
  else
    DisplayError(parent, status, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "CmdGetCommon");
  return status;
}

OrbnStringT<char> AdapterInfoCmdsProcessor::BusWidthText(U32 code) {
  // Zero has to be caught before the subtraction below, which would wrap around on an unsigned
  // code. Code 1 gives "PCI-X (32bit)", code 8 gives "PCI-E (16X)", and 0 or 10 gives "Unknown".
  if (code == 0 || code > sizeof kBusWidths / sizeof kBusWidths[0]) return "Unknown";
  return kBusWidths[code - 1];
}

// Returns null both for a gap in the table (keys 10 to 12 and 24) and for a key past its end, so
// callers need a single test. Key 13 gives "FCoE Boot Version". Labels are found by position, so a
// new one must go at its own key's index.
const char* AdapterInfoCmdsProcessor::FwVersionLabel(U32 key) {
  return key < sizeof kFwLabels / sizeof kFwLabels[0] ? kFwLabels[key] : nullptr;
}

void AdapterInfoCmdsProcessor::DisplayAdapterInfo(MultipleCmdsProcessor* parent,
                                                  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter,
                                                  PHYSICAL_ADAPTER_R_INFO info, PHYSICAL_PORT_R_INFO portInfo,
                                                  Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, "DisplayAdapterInfo");
  // Opens five levels: output, structure, field, list, and one structure inside the list that
  // holds the parameters. The closing calls at the end undo them in reverse order.
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_GENERAL_PARAMS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_GENERAL_PARAMS_LIST);

  Field(parent, OUT_TITLE, info.title);
  Field(parent, OUT_DESCRIPTION, info.description);
  Field(parent, OUT_BUS_WIDTH, BusWidthText(info.bus_width));
  Field(parent, OUT_MANUFACTURER, info.manufacturer);
  Field(parent, OUT_DEVICE_ID, Hex(info.device_id));
  Field(parent, OUT_VENDOR_ID, Hex(info.vendor_id));
  Field(parent, OUT_SUBSYSTEM_DEVICE_ID, Hex(info.subsystem_id));
  Field(parent, OUT_SUBSYSTEM_VENDOR_ID, Hex(info.subsystem_vendor_id));
  Field(parent, OUT_ASIC_VERSION, info.asic_version);

  // The serial number starts as "NA" and v0 as empty, and both stay so when the VPD read fails,
  // returns no tags or lacks the tag. The read has to come before the version list, which needs v0
  // for its last entry.
  OrbnStringT<char> serial = OUT_STR_NA, v0;
  VpdMap tags;
  U32 count = 0;
  if (adapter->ZV_GetVPD(tags, count) == 0 && count > 0) {
    for (const auto& tag : tags) {
      if (tag.first == "SN") serial = tag.second;
      if (tag.first == "V0") v0 = tag.second;
    }
  }
  Field(parent, OUT_SERIAL_NUMBER, serial);

  std::vector<OrbnStringT<char> > versions;
  FwVersionMap fw;
  if (adapter->GetFwVersion(fw) == 0) {
    for (const auto& v : fw) {
      // A negative key would turn into a very large number in the cast and so get no label, the
      // same as any other unknown key.
      const char* label = FwVersionLabel(static_cast<U32>(v.first));
      if (label == nullptr) continue;
      OrbnStringT<char> item;
      item.Format("%s:%s", label, v.second.c_str());
      versions.push_back(item);
    }
  }
  // The boot firmware family version lives in the VPD, not in the firmware directory.
  if (v0.compare(0, 3, "FFV") == 0) {
    OrbnStringT<char> ffv = "FFV:";
    ffv += v0.c_str() + 3;
    versions.push_back(ffv);
  }
  parent->begin_field_output(OUT_FW_VERSIONS);
  parent->begin_list_output(Serializer::LIST_STRING);
  // The list is written even when it is empty, so the field is present whether or not any version
  // could be read.
  parent->output_list(versions);
  parent->end_list_output();
  parent->end_field_output();

  // Field takes text only, so the temperature goes out as a number directly and is logged by hand.
  parent->output_field(OUT_TEMPERATURE, static_cast<u64>(portInfo.temperature), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%u", kCls, "DisplayAdapterInfo", OUT_TEMPERATURE.c_str(), portInfo.temperature);
  // An empty result means the board does not split its ports; the mode is then shown as "NA" and
  // the device is not asked.
  OrbnStringT<char> split = AdapterCmdsProcessor::GetSplitPortSpeed(info);
  if (!split.empty()) {
    // A board that splits its ports shows the layout it holds, not the one it is listed with.
    std::vector<ADVANCED_PARAM_INFO> params;
    std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
    const U32 rc = adapter->GetPortModeAdvancedParams(params, choices, true);
    // Stays empty when the read fails, when no parameter comes back or when the parameter yields
    // no current choice. The field then says "Unknown" instead of repeating the listed layout,
    // which might not be the one in use.
    const OrbnStringT<char> held = rc == 0 && !params.empty() ? CurrentChoice(params[0]) : OrbnStringT<char>();
    if (held.empty())
      OrbnDebug::Print(4, "%s::%s: the port mode could not be read, status %u", kCls, "DisplayAdapterInfo", rc);
    split = held.empty() ? OrbnStringT<char>("Unknown") : held;
  }
  Field(parent, OUT_PORT_MODE, split.empty() ? OUT_STR_NA : split);

  // Closes the inner structure, list, field, outer structure and output in that order; leaving one
  // out or swapping two would break the nesting opened above.
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "DisplayAdapterInfo");
}

// Serves two paths: CmdGetCommon calls it when the lookup fails, and both "get" leaves carry it as
// their handler through RefuseBy. A change to its output therefore shows in both.
void AdapterInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                            Serializer::eOutputFormat format) {
  OutputMessageError(parent, format, OUT_STRUCT_NAME, OUT_GENERAL_PARAMS, kCls, status, kMessages,
                     sizeof kMessages / sizeof kMessages[0]);
}

U32 AdapterInfoCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "Adapter info");
}

// CmdHelp is passed along with the table, so the group's help is at hand for CmdGroupUsage. The
// ids are those of kLeaves: 1 is "help", whose text is null, and 2 is "getcli".
U32 AdapterInfoCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  static const CmdUsage kUsages[] = {{1, nullptr}, {2, "Usage: get [adapter identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}
