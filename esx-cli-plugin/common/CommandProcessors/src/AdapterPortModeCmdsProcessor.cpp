/*
 * Shows and changes the port mode parameter of one adapter, as XML for get and set and as text for
 * getcli and setcli. Both directions start in ReadPortMode, which finds the adapter, checks that
 * it can split its ports and reads its parameter list. Get prints that list; set changes one entry
 * in memory, writes the whole list back and prints a fresh read. The adapter, the list and the
 * status are locals of each call, so no command depends on an earlier one. Failures go to
 * DisplayError, which uses the same struct, message and data labels as a success.
 */
#include "AdapterPortModeCmdsProcessor.h"

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

const char kCls[] = "AdapterPortModeCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "AdapterConfiguration";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_PORT_MODE_DATA = "Port Mode Data";
const OrbnStringT<char> OUT_PORT_MODE_LIST = "PortModeList";
const OrbnStringT<char> OUT_NAME = "Name";
const OrbnStringT<char> OUT_DESCRIPTION = "Description";
const OrbnStringT<char> OUT_SUPPORTED_VALUES = "Supported Values";
const OrbnStringT<char> OUT_CURRENT_VALUE = "Current Value";
const OrbnStringT<char> OUT_SUCCESS = "Success";
// More than display text: UpdatePortModeParams compares the typed parameter name with it, so
// changing the string changes which parameter can be set.
const OrbnStringT<char> OUT_PORT_MODE = "PortMode";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_INVALID_CMD = "Failed, Not supported for adapter";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_FEATURE_NOT_SUPPORTED = "Failed, Feature not supported on this port";
const OrbnStringT<char> OUT_ADV_PARAMS_FAILED = "Failed, Port Mode Adv Params Error";
// Fallback for a status that has no row in DisplayError's table.
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

// The adapter and its parameters, as get and set both start: 0 or the status to show.
U32 ReadPortMode(const char* fn, OrbnStringArray& args, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                 std::vector<ADVANCED_PARAM_INFO>& params, std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices) {
  U8 portCount = 0;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  // A lookup failure is returned unchanged, so a status such as CMD_ADAPTER_NOT_FOUND keeps its
  // own message in DisplayError instead of a general one.
  U32 r = AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, portCount, adapter, info, port, portInfo);
  if (r != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Get phy port failed err=%d", kCls, fn, static_cast<int>(r));
    return r;
  }
  // Two gates with different answers: a wrong adapter type gives "Not supported for adapter",
  // while the right type without port split gives "Feature not supported on this port". Both come
  // before the parameter read, so an unsuitable adapter is never asked for its list.
  if (info.nic_type != 6) {
    OrbnDebug::Print(1, "%s::%s: Adapter not supported, nic_type=%d", kCls, fn, static_cast<int>(info.nic_type));
    return CMD_NOT_VALID_FOR_ADAPTER;
  }
  if (!AdapterCmdsProcessor::IsPortSplitSupported(info)) {
    OrbnDebug::Print(1, "%s::%s: Feature not supported, nic_type=%d", kCls, fn, static_cast<int>(info.nic_type));
    return CMD_NOT_SUPPORTED;
  }
  params.clear();
  choices.clear();
  // The library's error number goes to the debug log only. Callers see CMD_ADV_PARAMS_FAILED,
  // because DisplayError's table is keyed by command statuses and not by library codes.
  r = adapter->GetPortModeAdvancedParams(params, choices, true);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Get Port Mode Adv params failed with error=%d", kCls, fn, static_cast<int>(r));
    return CMD_ADV_PARAMS_FAILED;
  }
  return CMD_SUCCESS;
}

}  // namespace

AdapterPortModeCmdsProcessor::AdapterPortModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                           OrbnStringT<char> option, OrbnStringT<char> description,
                                                           U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterPortModeCmdsProcessor::AdapterPortModeCmdsProcessor()");
}

AdapterPortModeCmdsProcessor::~AdapterPortModeCmdsProcessor() {
  OrbnSmartTimer trace("AdapterPortModeCmdsProcessor::~AdapterPortModeCmdsProcessor()");
}

U32 AdapterPortModeCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterPortModeCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterPortModeCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// Three words and no options. UpdatePortModeParams reads the name from word 1 and the value from
// word 2, so the count here and those indexes must change together.
const CmdWords kSetWords = {3, nullptr, 0, "<adapter-id> PortMode <value>"};
}  // namespace

// Builds the command list on the first call and returns the same vector afterwards, so the leaves
// are added once however often the list is asked for.
std::vector<CmdProcessor*>& AdapterPortModeCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The third column is the handler and the fourth the usage function. The ids matter to Usage,
  // which looks up its text by 2, 3 and 4, so renumbering a row here means renumbering kUsages
  // too. The flag given to RefuseIn is true for the set rows and false for the get rows, matching
  // the showReboot value those commands pass to DisplayError.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren Port Mode information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"set", 1, CmdSet, nullptr, "set Zavren Port Mode information", &kSetWords, RefuseIn<DisplayError, true>},
      {"help", 2, CmdHelp, Usage, "list of available commands"},
      {"getcli", 3, CmdGetCli, Usage, "get Zavren Port Mode information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setcli", 4, CmdSetCli, Usage, "set Zavren Port Mode information", &kSetWords, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// A handler receives only the parent and the words, so the output format is decided by which of
// the twin handlers is registered. The shared work is in CmdGetCommon.
U32 AdapterPortModeCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterPortModeCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterPortModeCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterPortModeCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterPortModeCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterPortModeCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterPortModeCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterPortModeCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Read-only path: ReadPortMode either fills the list, which is then printed, or returns a status
// that is both displayed and handed back to the caller.
U32 AdapterPortModeCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                               Serializer::eOutputFormat format) {
  const char* fn = "CmdGetCommon";
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
  const U32 r = ReadPortMode(fn, args, adapter, params, choices);
  if (r != CMD_SUCCESS) {
    DisplayError(parent, r, format, false, false);
    return r;
  }
  DisplayPortMode(parent, params, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Reads, edits, writes and reads again, in that order. The edit needs the list from the first
// read, because a value is accepted only if it is among the choices the adapter reported. Every
// failure is displayed once here and its status returned.
U32 AdapterPortModeCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                               Serializer::eOutputFormat format) {
  const char* fn = "CmdSetCommon";
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
  U32 r = ReadPortMode(fn, args, adapter, params, choices);
  if (r != CMD_SUCCESS) {
    DisplayError(parent, r, format, true, false);
    return r;
  }
  // Only the local copy has changed at this point. A refused name or value therefore returns
  // before anything reaches the adapter, and the error reports that no reboot is required.
  r = UpdatePortModeParams(args, params);
  if (r != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Update Port Mode Params failed err=%d", kCls, fn, static_cast<int>(r));
    DisplayError(parent, r, format, true, false);
    return r;
  }
  // The whole list goes back, with the untouched entries as they were read, and not just the
  // changed one.
  r = adapter->SetPortModeAdvancedParams(params, true, true);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Set Port Mode Adv params failed with error=%d", kCls, fn, static_cast<int>(r));
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, true, false);
    return CMD_ADV_PARAMS_FAILED;
  }
  // The second read starts from empty vectors, so the reply is built from what the adapter now
  // reports and not from the values that were asked for.
  params.clear();
  choices.clear();
  r = adapter->GetPortModeAdvancedParams(params, choices, true);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: After update, Get Port Mode Adv params failed with error=%d", kCls, fn,
                     static_cast<int>(r));
    // The write took place: a reboot is due whatever the read-back says.
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, true, true);
    return CMD_ADV_PARAMS_FAILED;
  }
  DisplayPortMode(parent, params, format, true, true);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Looks for the entry named by word 1 and selects the choice named by word 2 in place. The first
// entry with that name decides the result, since each branch after the match returns. For
// "<adapter-id> PortMode <value>", args[1] is "PortMode" and args[2] is the value.
U32 AdapterPortModeCmdsProcessor::UpdatePortModeParams(OrbnStringArray& args, std::vector<ADVANCED_PARAM_INFO>& params) {
  const char* fn = "UpdatePortModeParams";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Must come before the references to args[1] and args[2] are taken; with two words there would
  // be no args[2] to bind.
  if (args.size() < 3) {
    OrbnDebug::Print(4, "%s::%s: Invalid number of arguments", kCls, fn);
    return CMD_INVALID_PARAM;
  }
  const OrbnStringT<char>& name = args[1];
  const OrbnStringT<char>& value = args[2];
  for (ADVANCED_PARAM_INFO& p : params) {
    if (p.ParamName != name) continue;
    OrbnDebug::Print(1, "%s::%s: found valid param name %s", kCls, fn, name.c_str());
    if (p.ParamType != PARAM_TYPE_ENUM) {
      OrbnDebug::Print(1, "%s::%s: Unknown param type %d", kCls, fn, static_cast<int>(p.ParamType));
      return CMD_INVALID_PARAM;
    }
    // The adapter may list other enum parameters. They can be shown by get, but only PortMode may
    // be changed, so a real name can still be refused here.
    if (name != OUT_PORT_MODE) {
      OrbnDebug::Print(1, "%s::%s: param name %s value %s not allowed", kCls, fn, name.c_str(), value.c_str());
      return CMD_INVALID_PARAM;
    }
    // A negative result means that no choice of this parameter matches the value. On success the
    // entry's EnumCurrentValue holds the selection that CmdSetCommon then writes.
    if (SelectChoice(p, value) < 0) {
      OrbnDebug::Print(1, "%s::%s: param name %s value %s not found", kCls, fn, name.c_str(), value.c_str());
      return CMD_INVALID_PARAM;
    }
    OrbnDebug::Print(1, "%s::%s: found valid param name %s with value %s", kCls, fn, name.c_str(), value.c_str());
    OrbnDebug::Print(1, "%s::%s: Param=%s, EnumValue=%d", kCls, fn, name.c_str(), static_cast<int>(p.EnumCurrentValue));
    OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
    return CMD_SUCCESS;
  }
  OrbnDebug::Print(1, "%s::%s: param name %s NOT found", kCls, fn, name.c_str());
  return CMD_INVALID_PARAM;
}

// Prints the success reply. Each begin call is closed by its end call in reverse order, and the
// list is opened even when params is empty, so the reply keeps its shape without entries.
void AdapterPortModeCmdsProcessor::DisplayPortMode(MultipleCmdsProcessor* parent,
                                                   std::vector<ADVANCED_PARAM_INFO>& params,
                                                   Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  const char* fn = "DisplayPortMode";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Sends a field to the output and the same text to the debug log, so the two agree.
  auto field = [&](const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
    parent->output_field(label, value);
    OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, fn, label.c_str(), value.c_str());
  };
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  field(OUT_MESSAGE, OUT_SUCCESS);
  // Get leaves the field out altogether instead of printing false; set passes true for both flags.
  if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
  parent->begin_field_output(OUT_PORT_MODE_DATA);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const ADVANCED_PARAM_INFO& p : params) {
    parent->begin_struct_output(OUT_PORT_MODE_LIST);
    field(OUT_NAME, p.ParamName);
    field(OUT_DESCRIPTION, p.ParamDesc);
    field(OUT_SUPPORTED_VALUES, JoinedChoices(p));
    field(OUT_CURRENT_VALUE, CurrentChoice(p));
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
}

// Turns a status into its message and prints it in the frame used by this group. showReboot
// decides whether the reboot field appears and reboot gives its value: set uses true and false
// before the write, and true and true once the write has succeeded.
void AdapterPortModeCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  // The rows keep raw pointers into the string constants at the top, which last until the program
  // ends. A local string used here would leave a dangling pointer, as the table outlives the call.
  static const CmdMessage kMessages[] = {
      {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},   {CMD_NOT_VALID_FOR_ADAPTER, OUT_INVALID_CMD.c_str()},
      {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},     {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
      {CMD_NOT_SUPPORTED, OUT_FEATURE_NOT_SUPPORTED.c_str()}, {CMD_ADV_PARAMS_FAILED, OUT_ADV_PARAMS_FAILED.c_str()},
  };
  // The lambda captures by reference, which needs OutputErrorFrame to run it before this call
  // returns.
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_PORT_MODE_DATA, kCls, nullptr, [&] {
                     if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
                   });
}

U32 AdapterPortModeCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "PortMode");
}

U32 AdapterPortModeCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "AdapterPortModeCmdsProcessor::Usage: Entered");
  // Keyed by the leaf ids in GetSubCmdProcessors: 2 is help, 3 getcli and 4 setcli. Get and set
  // have no usage function and so no row.
  static const CmdUsage kUsages[] = {{2, nullptr}, {3, "Usage: get\r\n"}, {4, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}
