/*
 * Shows the properties of one physical port: identity, link, media, driver versions and link
 * settings. CmdGet and CmdGetCli differ only in output format and meet in CmdGetCommon, which
 * resolves the port argument and hands the result to DisplayPortInfo or its failure to
 * DisplayError. Both displays open the same outer structure, so a reader finds the message and the
 * port list in either case. Numeric codes become words through bounded tables, and a code without
 * a word is shown as Unknown, while NA marks a value that does not apply or could not be obtained.
 */
#include "PhysicalPortInfoCmdsProcessor.h"

#include <string.h>

#include "AdapterCmdsProcessor.h"
#include "CmdStatus.h"
#include "CmdGroupHelpers.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmISCSIDevice.h"
#include "XmNdisDevice.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "PortInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_PORT_INFO = "PortInfo";
const OrbnStringT<char> OUT_PORT_INFO_LIST = "PortInfoList";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";
const OrbnStringT<char> OUT_STR_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_STR_NA = "NA";

// These labels are written out as the field names in XML as well as in text, so rewording one
// changes what a program reading the output has to look for.
const OrbnStringT<char> OUT_TITLE = "Title";
const OrbnStringT<char> OUT_DESCRIPTION = "Description";
const OrbnStringT<char> OUT_PORT_NUMBER = "Port Number";
const OrbnStringT<char> OUT_LINK_STATE = "Link State";
const OrbnStringT<char> OUT_LINK_SPEED_MBPS = "Link Speed in Mbps";
const OrbnStringT<char> OUT_DUPLEX = "Duplex";
const OrbnStringT<char> OUT_DOMAIN_NUMBER = "Domain Number";
const OrbnStringT<char> OUT_BUS_NUMBER = "Bus Number";
const OrbnStringT<char> OUT_DEVICE_NUMBER = "Device Number";
const OrbnStringT<char> OUT_MEDIA_TYPE = "Media Type";
const OrbnStringT<char> OUT_NIC_DRIVER_VERSION = "Nic Driver Version";
const OrbnStringT<char> OUT_ISCSI_DRIVER_VERSION = "Iscsi Driver Version";
const OrbnStringT<char> OUT_FCOE_DRIVER_VERSION = "Fcoe Driver Version";
const OrbnStringT<char> OUT_LINK_SETTINGS = "Link Settings";
const OrbnStringT<char> OUT_LINK_SETTINGS_SPEED = "Link Settings Link Speed";
const OrbnStringT<char> OUT_FEC_AUTO_NEG_MODE = "Fec Auto Neg Mode";
const OrbnStringT<char> OUT_FEC_FORCE_MODE = "Fec Force Mode";
const OrbnStringT<char> OUT_PORT_SHUTDOWN_MODE = "Port Shutdown Mode";

const OrbnStringT<char> LINK_STATE_UP = "Link Up";
const OrbnStringT<char> LINK_STATE_DOWN = "Link Down";
const OrbnStringT<char> DUPLEX_HALF = "Half";
const OrbnStringT<char> DUPLEX_FULL = "Full";
const OrbnStringT<char> OUT_ENABLED = "Enabled";
const OrbnStringT<char> OUT_DISABLED = "Disabled";
const OrbnStringT<char> OUT_KEEN_AN = "KeenAN";
const OrbnStringT<char> OUT_AUTO_NEG = "AutoNeg";
const OrbnStringT<char> OUT_ADV_LINK_SETTINGS = "Advanced Link Settings";
const OrbnStringT<char> OUT_NONE = "None";

// Speed codes 1 to 14; 11 to 14 follow 100 Gbit/s.
const char* const kLineSpeeds[] = {"10",     "100",    "1000",  "2500",  "10000",
                                   "20000",  "25000",  "40000", "50000", "100000",
                                   "12500",  "13000",  "15000", "16000"};
// Media codes 1 to 10.
const char* const kMediaTypes[] = {"UTP", "BNC",  "AUI",        "Optical", "Serdes",
                                   "Serdes SGMII", "XGXS", "XGXS SGMII", "DA", "KR"};
// Management-firmware link-speed codes 0 to 7; 0 is auto-negotiation, 3 has no text.
const char* const kMfwSpeeds[] = {nullptr, "1G", "10G", nullptr, "25G", "40G", "50G", "100G"};
// FEC auto-negotiation modes 0 to 6.
const char* const kFecAnModes[] = {"None",   "10G_Firecode",        "25G_Firecode",
                                   "10G_And_25G_Firecode", "25G_RS", "25G_Firecode_and_RS", "ALL"};

// Translates a code through a table whose first entry stands for the code given as first. With
// kLineSpeeds and first 1, code 5 reads index 4 and gives 10000, while codes 0 and 15 give
// Unknown.
OrbnStringT<char> FromTable(const char* const* table, size_t count, U32 code, U32 first) {
  // The lower bound must be tested before the subtraction, because the values are unsigned and 0 -
  // 1 would wrap to a huge number. The null test comes last, once the index is known to be inside
  // the table; it covers gaps such as firmware speed 3.
  if (code < first || code - first >= count || table[code - first] == nullptr) return OUT_STR_UNKNOWN;
  return table[code - first];
}

// A switch instead of a table because the codes are not contiguous: after 2 comes 7, and 3 to 6
// fall to Unknown.
OrbnStringT<char> FecForceMode(U32 code) {
  switch (code) {
    case 0: return OUT_NONE;
    case 1: return "Firecode";
    case 2: return "RS";
    case 7: return "Auto";
    default: return OUT_STR_UNKNOWN;
  }
}

// A storage library text of a fixed-size field: up to its first NUL, never beyond it.
OrbnStringT<char> FixedText(const uint8_t* field, size_t size) {
  const void* end = memchr(field, 0, size);
  // When no NUL is found the whole field is the text. An 8-byte field holding "1.2.3" and a NUL
  // gives 5 characters; one filled to its last byte gives all 8.
  size_t n = end ? static_cast<const uint8_t*>(end) - field : size;
  return OrbnStringT<char>(std::string(reinterpret_cast<const char*>(field), n));
}

// Selects which device DriverVersion looks for on a function. FCOE_DEVICE has no test of its own
// there: it is what remains after the other two, so a new kind needs its own branch before that
// part.
enum DeviceKind { NIC_DEVICE, ISCSI_DEVICE, FCOE_DEVICE };

// The driver version of the first function of the port that has a device of that kind.
OrbnStringT<char> DriverVersion(VrnAutoRefCountObjPtr<XmPhysicalPort>& port, DeviceKind kind) {
  // Functions are tried in index order, and the first one with a matching device settles the
  // answer, even if other functions of the port have such a device too.
  for (U32 i = 0; i < port->GetFunctionCount(); ++i) {
    VrnAutoRefCountObjPtr<XmFunction> function;
    // A function that cannot be fetched is skipped rather than ending the search, so one failing
    // function does not hide the driver of a later one.
    if (port->GetFunction(static_cast<U16>(i), function) != 0 || function.IsEmpty()) continue;
    if (kind == NIC_DEVICE) {
      VrnAutoRefCountObjPtr<XmNdisDevice> dev;
      if (function->GetNdisDevice(dev) != 0 || dev.IsEmpty()) continue;
      FUNCTION_R_INFO info;
      // Once a device has been found, a failed query gives NA at once; later functions are not
      // tried. The same holds for the iSCSI and FCoE branches.
      if (function->GetFunctionInfo(info) != 0) return OUT_STR_NA;
      // The NIC version comes from the function's own information; the device object only proves
      // that the function has a NIC.
      return info.strDriverVersion;
    }
    if (kind == ISCSI_DEVICE) {
      VrnAutoRefCountObjPtr<XmISCSIDevice> dev;
      if (function->GetISCSIDevice(dev) != 0 || dev.IsEmpty()) continue;
      _ZVBVIS_PHY_PORT_INFO info;
      memset(&info, 0, sizeof info);
      if (dev->GetiSCSIInfo(info) != 0) return OUT_STR_NA;
      return FixedText(info.DriverVersion, sizeof info.DriverVersion);
    }
    VrnAutoRefCountObjPtr<XmFCoEDevice> dev;
    if (function->GetFCoEDevice(dev) != 0 || dev.IsEmpty()) continue;
    _ZVBVFC_FCOE_INFO info;
    memset(&info, 0, sizeof info);
    // Must be set after the memset, which would clear it, and before the query that receives the
    // structure.
    info.Version = 2;
    if (dev->GetFCoEInfo(info) != 0) return OUT_STR_NA;
    return FixedText(info.DriverVersion, sizeof info.DriverVersion);
  }
  // Reached when no function of the port has a device of the requested kind, including a port with
  // no functions.
  return OUT_STR_NA;
}

// Writes a text field and logs the same pair. The method name in the log text is fixed, so this
// helper and Number suit calls from DisplayPortInfo only.
void Field(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: %s=%s", "DisplayPortInfo", label.c_str(),
                   value.c_str());
}

void Number(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, U32 value) {
  // Widened for the output call but tagged as a 32-bit unsigned value; only the log line converts
  // it to a signed int.
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: %s=%d", "DisplayPortInfo", label.c_str(),
                   static_cast<int>(value));
}

}  // namespace

PhysicalPortInfoCmdsProcessor::PhysicalPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
     OrbnStringT<char> option, OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortInfoCmdsProcessor::PhysicalPortInfoCmdsProcessor()");
}

PhysicalPortInfoCmdsProcessor::~PhysicalPortInfoCmdsProcessor() {
  OrbnSmartTimer trace("PhysicalPortInfoCmdsProcessor::~PhysicalPortInfoCmdsProcessor()");
}

U32 PhysicalPortInfoCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortInfoCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortInfoCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortInfoCmdsProcessor::GetSubCmdProcessors() {
  // Later calls return the list built by the first one, so the leaves are created once per
  // processor.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column is the id that Usage switches on, so the two must change together: 1 is help
  // and 2 is getcli. The get row has id 0 and no usage handler. The two query rows also name a
  // one-argument rule and DisplayError for refusals; help leaves these members out.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren Physical Port information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren Physical Port information", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortInfoCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortInfoCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 PhysicalPortInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: Entered", "CmdGetCommon");
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  // Fills the adapter and port objects along with their information records. They are passed on
  // only when the status is CMD_SUCCESS.
  U32 status = PhysicalPortCmdsProcessor::GetPhyPortFromPortString(args, portCount, portIndex, adapter,
                                                                   adapterInfo, port, portInfo);
  if (status == CMD_SUCCESS)
    DisplayPortInfo(parent, adapter, adapterInfo, port, portInfo, format);
  else
    DisplayError(parent, status, format);
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: Exiting", "CmdGetCommon");
  // This is the status of the port lookup alone. A driver version that could not be read appears
  // as NA in the output and does not turn the command into a failure.
  return status;
}

void PhysicalPortInfoCmdsProcessor::DisplayPortInfo(MultipleCmdsProcessor* parent,
                                                    VrnAutoRefCountObjPtr<XmPhysicalAdapter>,
                                                    PHYSICAL_ADAPTER_R_INFO adapterInfo,
                                                    VrnAutoRefCountObjPtr<XmPhysicalPort> port,
                                                    PHYSICAL_PORT_R_INFO portInfo,
                                                    Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: Entered", "DisplayPortInfo");
  // Opens five levels: output, structure, field, list and the structure of the one port. The
  // closing calls at the end must mirror this order.
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_PORT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_PORT_INFO_LIST);

  Field(parent, OUT_TITLE, portInfo.title);
  Field(parent, OUT_DESCRIPTION, portInfo.description);
  Number(parent, OUT_PORT_NUMBER, portInfo.port_num);
  Field(parent, OUT_LINK_STATE, portInfo.link_up != 0 ? LINK_STATE_UP : LINK_STATE_DOWN);
  Field(parent, OUT_LINK_SPEED_MBPS,
        FromTable(kLineSpeeds, sizeof kLineSpeeds / sizeof kLineSpeeds[0], portInfo.speed, 1));
  // Only 1 and 2 have a word; any other value, 0 included, is shown as Unknown rather than taken
  // for half duplex.
  Field(parent, OUT_DUPLEX,
        portInfo.duplex_mode == 1 ? DUPLEX_HALF : portInfo.duplex_mode == 2 ? DUPLEX_FULL : OUT_STR_UNKNOWN);
  Number(parent, OUT_DOMAIN_NUMBER, portInfo.domain_no);
  Number(parent, OUT_BUS_NUMBER, portInfo.bus_no);
  Number(parent, OUT_DEVICE_NUMBER, portInfo.device_no);
  Field(parent, OUT_MEDIA_TYPE,
        FromTable(kMediaTypes, sizeof kMediaTypes / sizeof kMediaTypes[0], portInfo.media_type, 1));
  // Each call searches the port's functions afresh, so the three versions may come from different
  // functions.
  Field(parent, OUT_NIC_DRIVER_VERSION, DriverVersion(port, NIC_DEVICE));
  Field(parent, OUT_ISCSI_DRIVER_VERSION, DriverVersion(port, ISCSI_DEVICE));
  Field(parent, OUT_FCOE_DRIVER_VERSION, DriverVersion(port, FCOE_DEVICE));

  // All four start as NA, and the branches below overwrite just those that apply, so the fields
  // appear in the output for every port.
  OrbnStringT<char> mode = OUT_STR_NA, speed = OUT_STR_NA, fecAn = OUT_STR_NA, fecForce = OUT_STR_NA;
  // Link settings are filled in only if all four conditions hold: the adapter type, the port's
  // KeenAN capability, a port not limited to one gigabit, and an adapter outside the 867xx family.
  // Otherwise the four fields stay NA.
  if (adapterInfo.nic_type == 6 && portInfo.keen_an_capability != 0 && portInfo.one_gig_only == 0 &&
      !AdapterCmdsProcessor::Is867xxBrennicAdapter(adapterInfo)) {
    // KeenAN takes precedence over the configured firmware speed, which is not looked at here, and
    // both FEC fields stay NA.
    if (portInfo.keen_an_state != 0) {
      mode = OUT_KEEN_AN;
      speed = OUT_AUTO_NEG;
    } else if (portInfo.mfw_speed == 0) {
      // With auto-negotiated speed only the FEC auto-negotiation mode has a meaning, so the force
      // mode stays NA. FEC code 4, for example, gives 25G_RS.
      mode = OUT_ADV_LINK_SETTINGS;
      speed = OUT_AUTO_NEG;
      fecAn = FromTable(kFecAnModes, sizeof kFecAnModes / sizeof kFecAnModes[0],
                        portInfo.fec_an_mode_type, 0);
    } else {
      // A fixed speed reverses this: the force mode is shown and the auto-negotiation mode stays
      // NA. Firmware speed 4 with force mode 2 gives 25G and RS. Speed 0 was handled above, so the
      // empty first table entry is not used from here.
      mode = OUT_ADV_LINK_SETTINGS;
      speed = FromTable(kMfwSpeeds, sizeof kMfwSpeeds / sizeof kMfwSpeeds[0], portInfo.mfw_speed, 0);
      fecForce = FecForceMode(portInfo.fec_force_mode_type);
    }
  }
  Field(parent, OUT_LINK_SETTINGS, mode);
  Field(parent, OUT_LINK_SETTINGS_SPEED, speed);
  Field(parent, OUT_FEC_AUTO_NEG_MODE, fecAn);
  Field(parent, OUT_FEC_FORCE_MODE, fecForce);
  // Written without the Field helper so that the log can record the raw number while the output
  // shows Enabled or Disabled.
  parent->output_field(OUT_PORT_SHUTDOWN_MODE, portInfo.port_shut_down_mode != 0 ? OUT_ENABLED : OUT_DISABLED);
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: %s=%d", "DisplayPortInfo",
                   OUT_PORT_SHUTDOWN_MODE.c_str(), static_cast<int>(portInfo.port_shut_down_mode));

  // Closes the levels from the inside out: port structure, list, field, outer structure, output.
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: Exiting", "DisplayPortInfo");
}

// Reports a failed lookup or a refused command line in the same outer layout as a success, with
// the reason in the message field.
void PhysicalPortInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                                 Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: Entered", "DisplayError");
  OrbnStringT<char> text;
  switch (status) {
    case CMD_HOST_NOT_FOUND: text = OUT_HOST_NOT_FOUND; break;
    case CMD_ADAPTER_NOT_FOUND: text = OUT_ADAPTER_NOT_FOUND; break;
    case CMD_INVALID_PARAM: text = OUT_INVALID_PARAMETER; break;
    // Any code without its own case ends here, so a new status needs a case to be shown as more
    // than Unknown.
    default: text = OUT_FAILED_UNKNOWN; break;
  }
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, text);
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: %s=%s", "DisplayError", OUT_MESSAGE.c_str(),
                   text.c_str());
  // The list is opened and closed with nothing in it, so a reader of the output still finds the
  // port list, only empty.
  parent->begin_field_output(OUT_PORT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::%s: Exiting", "DisplayError");
}

// Leaves the listing to the shared group helper and contributes only the group's name.
U32 PhysicalPortInfoCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port info");
}

// Picks the text by the leaf id from the table in GetSubCmdProcessors; the arguments are ignored.
U32 PhysicalPortInfoCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "PhysicalPortInfoCmdsProcessor::Usage: Entered");
  switch (id) {
    case 1: {
      // Help is called with an empty argument list, so whatever the user typed does not influence
      // the listing.
      OrbnStringArray none;
      CmdHelp(parent, none);
      return 0;
    }
    case 2:
      Output(15, "Usage: get [port identifier]\r\n");
      return 0;
    default:
      // Tells the caller that this id has no usage text, which covers id 0, the get leaf.
      return CMD_NO_USAGE;
  }
}
