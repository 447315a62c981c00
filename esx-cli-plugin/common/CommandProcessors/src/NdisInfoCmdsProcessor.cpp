/*
 * Prints the properties of one NIC function as XML or as text. CmdGet and CmdGetCli differ just in
 * that format and meet in CmdGetCommon, which resolves the vmnic name through NdisCmdsProcessor,
 * reads the NDIS record and passes it with the function record to DisplayNdisInfo. A failed lookup
 * or read goes to DisplayError instead, and the same code is returned to the caller. The handlers
 * are static and write through the processor they are given, so the object itself keeps nothing
 * but its list of subcommands.
 */
#include "NdisInfoCmdsProcessor.h"

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "NdisCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmHost.h"

namespace {

// These strings are the field names and values of the output, so changing one changes what a
// consumer of the XML has to look for. The anonymous namespace keeps them apart from the constants
// of the same names in the statistics group, some of which hold other values.
const OrbnStringT<char> OUT_STRUCT_NAME = "NicInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_NIC_INFO = "NICInfo";
const OrbnStringT<char> OUT_NIC_INFO_LIST = "NICInfoList";
const OrbnStringT<char> OUT_MAC_ADDRESS = "MAC Address";
const OrbnStringT<char> OUT_PERM_MAC_ADDRESS = "Permanent MAC Address";
const OrbnStringT<char> OUT_MTU = "MTU";
const OrbnStringT<char> OUT_FLOW_CONTROL = "Flow Control";
const OrbnStringT<char> OUT_DRIVER_NAME = "Driver Name";
const OrbnStringT<char> OUT_DRIVER_VERSION = "Driver Version";
const OrbnStringT<char> OUT_DRIVER_DATE = "Driver Date";
const OrbnStringT<char> OUT_INTERFACE = "Interface";
const OrbnStringT<char> OUT_LINK_SPEED_IN_MBPS = "Link Speed In Mbps";
const OrbnStringT<char> OUT_FLOW_CONTROL_RXTX = "Rx/Tx";
const OrbnStringT<char> OUT_INTERFACE_UP = "Up";
const OrbnStringT<char> OUT_INTERFACE_DOWN = "Down";
const OrbnStringT<char> OUT_NA = "NA";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, vmnic not found";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_GET_NIC_INFO_FAILED = "Failed, Get Nic Info Error";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

const char kClass[] = "NdisInfoCmdsProcessor";

// Writes one text field and traces the same pair. The trace names DisplayNdisInfo as its source,
// so a call from another method would be logged under the wrong name.
void Text(MultipleCmdsProcessor* out, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  out->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kClass, "DisplayNdisInfo", label.c_str(), value.c_str());
}

}  // namespace

NdisInfoCmdsProcessor::NdisInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisInfoCmdsProcessor::NdisInfoCmdsProcessor()");
}

NdisInfoCmdsProcessor::~NdisInfoCmdsProcessor() { OrbnSmartTimer trace("NdisInfoCmdsProcessor::~NdisInfoCmdsProcessor()"); }

// Nothing is prepared here because CmdGetCommon obtains its device handles afresh on every call.
U32 NdisInfoCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisInfoCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisInfoCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

// Builds the list on the first call and returns that same vector afterwards, so a change to the
// table has no effect on an object that has already been asked.
std::vector<CmdProcessor*>& NdisInfoCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column is the id that Usage looks up: 1 for help, 2 for getcli. The get row has id
  // 0 and no usage function. Both reading commands carry the one-argument rule and name
  // DisplayError as the way to refuse, so a refusal is worded like the group's other errors.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren NIC function information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren NIC function information", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 NdisInfoCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisInfoCmdsProcessor::CmdGett: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 NdisInfoCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisInfoCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Returns CMD_SUCCESS, the resolver's own code, or CMD_NIC_INFO_FAILED. Each path calls exactly
// one display method, so the caller gets one complete result and should not print another.
U32 NdisInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                        Serializer::eOutputFormat format) {
  // Being declared first, it is destroyed last and so spans the lookup, the device read and the
  // release of the handles below.
  XmReadPass reads;  // it only reads, and finds the function by a walk over them all
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  // The resolver fills all of these by reference, though just functionInfo and ndis are used
  // afterwards.
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  VrnAutoRefCountObjPtr<XmFunction> function;
  FUNCTION_R_INFO functionInfo;
  VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
  const U32 rc = NdisCmdsProcessor::GetNdisDeviceFromVmnicName(args, adapter, adapterInfo, port, portInfo, function,
                                                               functionInfo, ndis);
  // The out-parameters are promised to be filled only on success, so ndis must not be touched
  // before this test.
  if (rc != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: GetNdisDeviceFromVmnicName failed with error=%d", kClass, "CmdGetCommon",
                     static_cast<int>(rc));
    DisplayError(parent, rc, format);
    return rc;
  }
  NDIS_R_INFO info;
  const U32 irc = ndis->GetNdisInfo(info);
  // The device's own error number goes to the trace alone. The caller gets CMD_NIC_INFO_FAILED,
  // which has a message in DisplayError; a raw number could miss the table or match an unrelated
  // entry.
  if (irc != 0) {
    OrbnDebug::Print(1, "%s::%s: Get NIC device info failed with error=%d", kClass, "CmdGetCommon",
                     static_cast<int>(irc));
    DisplayError(parent, CMD_NIC_INFO_FAILED, format);
    return CMD_NIC_INFO_FAILED;
  }
  DisplayNdisInfo(parent, functionInfo, info, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return CMD_SUCCESS;
}

// Nests output, struct, field, list and inner struct, so the single NIC appears as a list of one
// element. The order of the calls in between is the order of the fields in the result.
void NdisInfoCmdsProcessor::DisplayNdisInfo(MultipleCmdsProcessor* out, FUNCTION_R_INFO function, NDIS_R_INFO ndis,
                                            Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayNdisInfo");
  out->begin_output(format);
  out->begin_struct_output(OUT_STRUCT_NAME);
  out->output_field(OUT_MESSAGE, OUT_SUCCESS);
  out->begin_field_output(OUT_NIC_INFO);
  out->begin_list_output(Serializer::LIST_STRUCTURE);
  out->begin_struct_output(OUT_NIC_INFO_LIST);
  // The address in use comes from the NDIS device and the permanent one from the function record,
  // so the two lines can differ.
  Text(out, OUT_MAC_ADDRESS, NdisCmdsProcessor::ColonMac(ndis.strMacAddress));
  Text(out, OUT_PERM_MAC_ADDRESS, NdisCmdsProcessor::ColonMac(function.strPermanentMac));
  out->output_field(OUT_MTU, static_cast<u64>(ndis.uMtu), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%d", kClass, "DisplayNdisInfo", OUT_MTU.c_str(), static_cast<int>(ndis.uMtu));
  Text(out, OUT_FLOW_CONTROL, OUT_FLOW_CONTROL_RXTX);
  Text(out, OUT_DRIVER_NAME, ndis.strDriverName);
  Text(out, OUT_DRIVER_VERSION, ndis.strDriverVersion);
  // An empty date becomes "NA", while an empty driver name or version would be written as it is.
  Text(out, OUT_DRIVER_DATE, ndis.strDriverDate.empty() ? OUT_NA : ndis.strDriverDate);
  // Only the value 1 counts as up; 0 and every other value read as "Down".
  Text(out, OUT_INTERFACE, ndis.uLinkUp == 1 ? OUT_INTERFACE_UP : OUT_INTERFACE_DOWN);
  // Converts Kbps to Mbps by whole division: 25000000 gives 25000, and anything under 1000 gives
  // 0. All ones is taken as no speed and shown as 0; without that test it would print as 4294967.
  const U32 speed = function.uLinkSpeedKbps == 0xFFFFFFFFu ? 0 : function.uLinkSpeedKbps / 1000;
  out->output_field(OUT_LINK_SPEED_IN_MBPS, static_cast<u64>(speed), Serializer::INT_U32);
  // The end calls must mirror the begin calls in reverse, from the inner struct out to the output
  // itself.
  out->end_struct_output();
  out->end_list_output();
  out->end_field_output();
  out->end_struct_output();
  out->end_output();
  OrbnDebug::Print(1, "NdisInfoCmdsProcessor::DisplayNdisInfo: Exiting");
}

// Turns a status code into a message within a frame that uses the same struct and field names as a
// successful result. A code outside the table yields "Failed, Unknown".
void NdisInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* out, U32 code, Serializer::eOutputFormat format) {
  // The table keeps raw pointers into the constants above, which stay valid because those strings
  // are const and live as long as the program.
  static const CmdMessage kMessages[] = {{CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},
                                         {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_NIC_INFO_FAILED, OUT_GET_NIC_INFO_FAILED.c_str()}};
  OutputErrorFrame(out, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_NIC_INFO, kClass);
}

U32 NdisInfoCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "NIC");
}

// Id 1 has an entry without text and id 2 the line for getcli. CmdHelp is handed to the shared
// helper along with the table.
U32 NdisInfoCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "NdisInfoCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: get\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
