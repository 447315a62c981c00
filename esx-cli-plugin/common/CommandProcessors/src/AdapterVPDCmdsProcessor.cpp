/*
 * Implements the commands that show an adapter's VPD, as XML or as text. Both forms run through
 * CmdGetCommon, which resolves the adapter, refills the static mVpdMap from the object model and
 * translates the answer into a command status. The display step takes no data argument and reads
 * that same map, so it is only meaningful right after a successful read. Failures go to
 * DisplayError, which keeps the structure and data field names of the success output. The command
 * table is built on first request and its entries are owned by the group object.
 */
#include "AdapterVPDCmdsProcessor.h"

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFunction.h"
#include "XmNdisDevice.h"

// One map serves the whole process because the handlers are static. It keeps the last adapter's
// keywords until the next read clears it, and nothing here guards it against two commands running
// at once.
VpdMap AdapterVPDCmdsProcessor::mVpdMap;

namespace {

const char* const kCls = "AdapterVPDCmdsProcessor";
const U32 kNoVpd = 88;  // the object model's answer for an adapter without VPD

// The VPD is read through a NIC function: an adapter of storage functions only has none to
// show, which is no failed read.
bool HasNicFunction(XmPhysicalAdapter& adapter) {
  // A port or function that cannot be read is skipped rather than reported, so false means that no
  // NIC function could be reached.
  for (U16 j = 0; j < adapter.GetPhyPortsCount(); ++j) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    if (adapter.GetPhyPort(j, port) != 0 || port.IsEmpty()) continue;
    for (U16 k = 0; k < port->GetFunctionCount(); ++k) {
      VrnAutoRefCountObjPtr<XmFunction> function;
      VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
      // The order of the tests matters: function may be dereferenced only after it was fetched and
      // found not empty, and ndis is looked at only after its own call succeeded.
      if (port->GetFunction(k, function) == 0 && !function.IsEmpty() && function->GetNdisDevice(ndis) == 0 &&
          !ndis.IsEmpty())
        return true;
    }
  }
  return false;
}

const OrbnStringT<char> OUT_STRUCT_NAME = "VPDConfiguration";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_VPD_DATA = "VPD Data";
const OrbnStringT<char> OUT_TAG_LIST = "TagList";
const OrbnStringT<char> OUT_TAG = "Tag";
const OrbnStringT<char> OUT_VALUE = "Value";

// There is no success entry, since that text is written by DisplayVPDInfo. A status without an
// entry here is shown as "Failed, Unknown".
const CmdMessage kMessages[] = {
    {CMD_INVALID_PARAM, "Failed, Invalid parameter"},
    {CMD_HOST_NOT_FOUND, "Failed, Host not found"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter not found"},
    {CMD_NOT_SUPPORTED, "Failed, VPD not present"},
    {CMD_VPD_FAILED, "Failed, VPD failed"},
};

}  // namespace

AdapterVPDCmdsProcessor::AdapterVPDCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterVPDCmdsProcessor::AdapterVPDCmdsProcessor()");
}

AdapterVPDCmdsProcessor::~AdapterVPDCmdsProcessor() { OrbnSmartTimer trace("AdapterVPDCmdsProcessor::~AdapterVPDCmdsProcessor()"); }

U32 AdapterVPDCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterVPDCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterVPDCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

// Builds the list once and returns the same vector on later calls. mLeaves owns the command
// objects while the vector holds plain pointers to them, so the pointers are good only as long as
// mLeaves keeps its entries.
std::vector<CmdProcessor*>& AdapterVPDCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column is the id that Usage receives and must agree with the ids in kUsages. "get"
  // has no usage callback, so its id 0 has no entry there.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren VPD information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren VPD information", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 AdapterVPDCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterVPDCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterVPDCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterVPDCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Keeps an adapter without VPD apart from a read that went wrong: 0 stays success, 88 becomes 35,
// and any other answer, say 5, becomes 41.
U32 AdapterVPDCmdsProcessor::VpdReadStatus(U32 answer) {
  if (answer == 0) return CMD_SUCCESS;
  return answer == kNoVpd ? CMD_NOT_SUPPORTED : CMD_VPD_FAILED;
}

U32 AdapterVPDCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                          Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, "CmdGetCommon");
  U8 portCount = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  U32 status =
      AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, portCount, adapter, adapterInfo, port, portInfo);
  if (status == CMD_SUCCESS) {
    // Without this, keywords of the adapter read before could show up among those of the current
    // one.
    mVpdMap.clear();
    U32 count = 0;
    const U32 answer = adapter->ZV_GetVPD(mVpdMap, count);
    status = VpdReadStatus(answer);
    if (status != CMD_SUCCESS)
      OrbnDebug::Print(4, "%s::%s: ZV_GetVPD failed, err=%u", kCls, "CmdGetCommon", answer);
    // The walk over ports and functions is made only after a failed read, to find out whether a
    // NIC function was there to read through. If none is found, the status is lowered to
    // CMD_NOT_SUPPORTED, and both the message and the return value follow it.
    if (status == CMD_VPD_FAILED && !HasNicFunction(*adapter)) {
      ReportRefusal(args[0].c_str(), "the adapter has storage functions only: no NIC function holds a VPD");
      status = CMD_NOT_SUPPORTED;
    }
  }
  if (status == CMD_SUCCESS)
    DisplayVPDInfo(parent, format);
  else
    DisplayError(parent, status, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "CmdGetCommon");
  return status;
}

// Nests one structure per keyword in a list inside the data field; each begin call needs its
// matching end in reverse order. An empty map still gives the success message, with an empty list.
void AdapterVPDCmdsProcessor::DisplayVPDInfo(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, "DisplayVPDInfo");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_VPD_DATA);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const auto& tag : mVpdMap) {
    parent->begin_struct_output(OUT_TAG_LIST);
    parent->output_field(OUT_TAG, tag.first);
    parent->output_field(OUT_VALUE, tag.second);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "DisplayVPDInfo");
}

void AdapterVPDCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                           Serializer::eOutputFormat format) {
  OutputMessageError(parent, format, OUT_STRUCT_NAME, OUT_VPD_DATA, kCls, status, kMessages,
                     sizeof kMessages / sizeof kMessages[0]);
}

U32 AdapterVPDCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "VPD");
}

U32 AdapterVPDCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  // A null text makes CmdGroupUsage run CmdHelp instead of printing; an id missing here yields
  // CMD_NO_USAGE.
  static const CmdUsage kUsages[] = {{1, nullptr}, {2, "Usage: get\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}
