/*
 * Answers the iSCSI boot verbs for ports where the feature is not offered. An XML or text entry
 * point passes its output format to the matching Common method, which calls NotSupported with its
 * own name. NotSupported looks the port up first, so a bad port argument is reported as such, and
 * only a port that resolves leads to CMD_NOT_SUPPORTED. Both outcomes leave through DisplayError,
 * which turns the code into a message from kMessages. The shared helpers build the command leaves,
 * the help and the usage text, and nothing is kept between calls apart from the leaf list.
 */
#include "PhysicalPortISCSIBootCfgCmdsProcessor.h"

#include <string.h>

#include "CmdStatus.h"
#include "FCoEBootCfgShared.h"
#include "ISCSIBootCfgShared.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"

namespace {

const char kCls[] = "PhysicalPortISCSIBootCfgCmdsProcessor";

// Pairs status codes with the text shown to the user. The last row is the one a successful port
// lookup ends in. DisplayError takes the row count from the array size, so a new row needs no
// other change here.
const CmdMessage kMessages[] = {
    {CMD_INVALID_PARAM, "Failed, Invalid Parameter"},
    {CMD_HOST_NOT_FOUND, "Failed, Host Not Found"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter Not Found"},
    {CMD_NOT_SUPPORTED, "Failed, Feature not supported"},
};

// Every verb: the port must resolve, then the feature is not offered.
U32 NotSupported(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format,
                 const char* fn, bool set) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  // The lookup runs although its results are not used afterwards: its status decides between an
  // argument error and the fixed refusal. Without it a mistyped port would be told that the
  // feature is unsupported.
  U32 st = PhysicalPortCmdsProcessor::Get864xxPhyPortFromPortString(args, portCount, portIndex, adapter, adapterInfo,
                                                                    port, portInfo);
  if (st != CMD_SUCCESS) {
    // The method name only selects the wording of the log line; both branches leave the lookup's
    // status as it was.
    if (strcmp(fn, "CmdGetCommon") == 0)
      OrbnDebug::Print(4, "%s::%s: Get864xxPhyPortFromPortString failed with uRet=%d", kCls, fn, static_cast<int>(st));
    else
      OrbnDebug::Print(4, "%s::%s: Get phy port failed failed err=%d", kCls, fn, static_cast<int>(st));
  } else {
    OrbnDebug::Print(4, "%s::%s: iSCSI Boot Cfg not supported", kCls, fn);
    // Success is replaced here, so no path through this function returns CMD_SUCCESS.
    st = CMD_NOT_SUPPORTED;
  }
  // The set flag becomes showReboot, which only CmdSetCommon passes as true. The reboot value
  // itself is a constant false, since no configuration was changed.
  PhysicalPortISCSIBootCfgCmdsProcessor::DisplayError(parent, st, format, set, false);
  return st;
}

}  // namespace

// Each line supplies the body of one entry point declared in the header, tying it to a Common
// method and a format. Plain names give XML and names ending in Cli give text, so a new verb needs
// both lines.
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdGet, CmdGetCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdGetCli, CmdGetCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetGenParams, CmdSetGenParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetGenParamsCli, CmdSetGenParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetInitParams, CmdSetInitParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetInitParamsCli, CmdSetInitParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetTgtParams, CmdSetTgtParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetTgtParamsCli, CmdSetTgtParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetMPIOParams, CmdSetMPIOParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetMPIOParamsCli, CmdSetMPIOParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSet, CmdSetCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfgCmdsProcessor, CmdSetCli, CmdSetCommon, OUTPUT_TEXT)

PhysicalPortISCSIBootCfgCmdsProcessor::PhysicalPortISCSIBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortISCSIBootCfgCmdsProcessor::PhysicalPortISCSIBootCfgCmdsProcessor()");
}

PhysicalPortISCSIBootCfgCmdsProcessor::~PhysicalPortISCSIBootCfgCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortISCSIBootCfgCmdsProcessor::~PhysicalPortISCSIBootCfgCmdsProcessor()"); }

U32 PhysicalPortISCSIBootCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

// Builds the list on the first call and returns the same vector afterwards, so references handed
// out earlier stay valid and the leaves are not added twice.
std::vector<CmdProcessor*>& PhysicalPortISCSIBootCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The initialiser is positional: XML handlers first, then CmdHelp, the text handlers and Usage.
  // The verb handlers share one signature, so two swapped entries would still compile and run the
  // wrong command.
  const ISCSIBootVerbs verbs = {CmdGet,    CmdSetGenParams,    CmdSetInitParams,    CmdSetTgtParams,
                                CmdSetMPIOParams,    CmdSet,    CmdHelp,
                                CmdGetCli, CmdSetGenParamsCli, CmdSetInitParamsCli, CmdSetTgtParamsCli,
                                CmdSetMPIOParamsCli, CmdSetCli, Usage,
                                nullptr, nullptr, nullptr, RefuseIn<DisplayError, true>, RefuseIn<DisplayError, false>};
  // The helper gets both containers: mLeaves holds owning pointers, while the vector returned to
  // callers holds plain ones.
  AddISCSIBootLeaves(this, verbs, mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return ISCSIBootHelp(parent, args);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  // Hands over this class's own CmdHelp as a callback, so the shared usage code can show help
  // without knowing the class.
  return ISCSIBootUsage(parent, id, CmdHelp, true);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                        Serializer::eOutputFormat format) {
  return NotSupported(parent, args, format, "CmdGetCommon", false);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdSetGenParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                                 Serializer::eOutputFormat format) {
  return NotSupported(parent, args, format, "CmdSetGenParamsCommon", false);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdSetInitParamsCommon(MultipleCmdsProcessor* parent,
                                                                  OrbnStringArray& args,
                                                                  Serializer::eOutputFormat format) {
  return NotSupported(parent, args, format, "CmdSetInitParamsCommon", false);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                                 Serializer::eOutputFormat format) {
  return NotSupported(parent, args, format, "CmdSetTgtParamsCommon", false);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdSetMPIOParamsCommon(MultipleCmdsProcessor* parent,
                                                                  OrbnStringArray& args,
                                                                  Serializer::eOutputFormat format) {
  return NotSupported(parent, args, format, "CmdSetMPIOParamsCommon", false);
}

U32 PhysicalPortISCSIBootCfgCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                        Serializer::eOutputFormat format) {
  // The one verb that passes true, so its refusal is displayed with showReboot on, unlike the get
  // and staging verbs.
  return NotSupported(parent, args, format, "CmdSetCommon", true);
}

void PhysicalPortISCSIBootCfgCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                         Serializer::eOutputFormat format, bool showReboot,
                                                         bool reboot) {
  // Adds the class name and the local message table to the shared display routine; status codes
  // reach it unchanged.
  DisplayISCSIBootError(parent, code, format, kCls, showReboot, reboot, kMessages,
                        sizeof kMessages / sizeof kMessages[0]);
}
