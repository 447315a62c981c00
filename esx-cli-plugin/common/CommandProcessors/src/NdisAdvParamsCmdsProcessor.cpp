/*
 * Reads and changes the driver parameters of one NIC function named by its vmnic. The get and set
 * commands, in XML or text form, go through two common methods that first resolve the vmnic name
 * to an NDIS device and then read its parameters into the static list mNdisAdvParams. A set edits
 * that list in memory, compares it with a copy taken before the edit, and sends the device only
 * the entries that count as changed. The display code prints from the same list, so the order
 * read, update, write, show has to be kept. Failures end in an error frame with the same outer
 * structure name as a normal answer.
 */
#include "NdisAdvParamsCmdsProcessor.h"

#include <stdlib.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NdisCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

// One list for the whole process, refilled by each get or set that reaches the device read.
// UpdateNicParams edits it in place and DisplayNdisAdvParams prints it, so neither is useful
// before a read has filled it.
std::vector<ADVANCED_PARAM_INFO> NdisAdvParamsCmdsProcessor::mNdisAdvParams;

namespace {

// The labels and messages live as long as the process. DisplayError keeps c_str() pointers to
// several of them in a static table, so those strings must not be changed or given a shorter life.
const OrbnStringT<char> OUT_STRUCT_NAME = "AdvancedParams";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_ADV_PARAMS = "AdvParams";
const OrbnStringT<char> OUT_ADV_PARAMS_LIST = "AdvParamsList";
const OrbnStringT<char> OUT_NAME = "Name";
const OrbnStringT<char> OUT_DESCRIPTION = "Description";
const OrbnStringT<char> OUT_PARAM_TYPE = "Param Type";
const OrbnStringT<char> OUT_MIN = "Min";
const OrbnStringT<char> OUT_MAX = "Max";
const OrbnStringT<char> OUT_STEP = "Step";
const OrbnStringT<char> OUT_SUPPORTED_VAL = "Supported Values";
const OrbnStringT<char> OUT_DEFAULT_VAL = "Default Value";
const OrbnStringT<char> OUT_CURRENT_VAL = "Current Value";
const OrbnStringT<char> OUT_STR_MAX_LEN = "String Max Length";
const OrbnStringT<char> OUT_PARAM_TYPE_INT = "Integer";
const OrbnStringT<char> OUT_PARAM_TYPE_STR = "String";
const OrbnStringT<char> OUT_PARAM_TYPE_STR_ENUM = "String-Enum";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_NA = "NA";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_INVALID_CMD = "Failed, Read-Only Parameter";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, vmnic not found";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_PARAM_ERROR = "Failed, Parameter Error";
const OrbnStringT<char> OUT_ADV_PARAMS_FAILED = "Failed, Nic AdvParams Error";
const OrbnStringT<char> OUT_FEATURE_NOT_SUPPORTED = "Failed, Feature Not Supported on this port";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

const char kClass[] = "NdisAdvParamsCmdsProcessor";

// The range is tested first, so the subtraction cannot wrap below zero, and a step of 0 or 1 skips
// the remainder, which also avoids dividing by zero. With minimum 10, maximum 100 and step 5, 25
// passes because 15 % 5 is 0, while 27 fails because 17 % 5 is 2.
bool OnGrid(const ADVANCED_PARAM_INFO& p, U32 v) {
  return v >= p.IntMinValue && v <= p.IntMaxValue && (p.IntStepValue <= 1 || (v - p.IntMinValue) % p.IntStepValue == 0);
}

// Looks at the values alone, without asking for a name, so a value can be a choice here and still
// have no text in ChoiceText when the name list is shorter.
bool IsChoice(const ADVANCED_PARAM_INFO& p, U32 v) {
  for (U32 c : p.EnumValues)
    if (c == v) return true;
  return false;
}

// The text of the first choice with that value, blanks as "_"; empty when none has it.
OrbnStringT<char> ChoiceText(const ADVANCED_PARAM_INFO& p, U32 v) {
  // The two lists run in parallel by index, and the loop stops at the end of the shorter one so
  // neither is read past its end.
  for (size_t i = 0; i < p.EnumValues.size() && i < p.EnumNames.size(); ++i)
    if (p.EnumValues[i] == v) return ChoiceWord(p.EnumNames[i]);
  return "";
}

// Writes one output field and logs the same pair, so the debug log shows what the user was given.
// The log line carries the name of DisplayNdisAdvParams, its caller.
void Field(MultipleCmdsProcessor* parent, const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kClass, "DisplayNdisAdvParams", label.c_str(), value.c_str());
}

// What set answers for a parameter of an 867xx function, said on get as on set.
const char kReadOnly[] = "every parameter of an 867xx function is read-only: get shows them, set does not change them";

// The resolver and the family checks shared by get and set: 0, or the status to show.
U32 Resolve(OrbnStringArray& args, bool forSet, VrnAutoRefCountObjPtr<XmNdisDevice>& ndis, const char* fn) {
  // These five locals and the function record serve the lookup and the family checks, then go away
  // on return. The caller gets just the NDIS device, through the ndis reference.
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  VrnAutoRefCountObjPtr<XmFunction> function;
  FUNCTION_R_INFO functionInfo;
  const U32 rc = NdisCmdsProcessor::GetNdisDeviceFromVmnicName(args, adapter, adapterInfo, port, portInfo, function,
                                                               functionInfo, ndis);
  // The two info records may hold the last candidate the walk looked at when the lookup fails, so
  // they are not to be read before this test has passed.
  if (rc != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: GetNdisDeviceFromVmnicName failed with error=%d", kClass, fn, static_cast<int>(rc));
    return rc;
  }
  // This refusal holds for get as well as set, and it comes before the read-only notice, so a port
  // that is turned away here gets no hint about get showing its parameters.
  if (adapterInfo.nic_type == 6 && portInfo.one_gig_only != 0) {
    OrbnDebug::Print(1, "%s::%s: Feature not supported for this port, nic_type=%d", kClass, fn,
                     static_cast<int>(adapterInfo.nic_type));
    return CMD_NOT_SUPPORTED;
  }
  // args[0] exists here: with no argument the lookup compares against an empty name, which matches
  // no function, and so it would not have returned CMD_SUCCESS.
  if (adapterInfo.nic_type == 6) ReportRefusal(args[0].c_str(), "%s", kReadOnly);
  // A get on the same adapter type passes on and lists the parameters. A set stops before the
  // device is read, and DisplayError turns this status into the read-only message.
  if (forSet && adapterInfo.nic_type == 6) {
    OrbnDebug::Print(1, "%s::%s: Not allowed for this adapter, nic_type=%d", kClass, fn,
                     static_cast<int>(adapterInfo.nic_type));
    return CMD_NOT_VALID_FOR_ADAPTER;
  }
  return CMD_SUCCESS;
}

}  // namespace

NdisAdvParamsCmdsProcessor::NdisAdvParamsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisAdvParamsCmdsProcessor::NdisAdvParamsCmdsProcessor()");
}

NdisAdvParamsCmdsProcessor::~NdisAdvParamsCmdsProcessor() { OrbnSmartTimer trace("NdisAdvParamsCmdsProcessor::~NdisAdvParamsCmdsProcessor()"); }

U32 NdisAdvParamsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisAdvParamsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisAdvParamsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// The three words arrive as args[0], args[1] and args[2], the positions that CmdSetCommon and
// UpdateNicParams read.
const CmdWords kSetWords = {3, nullptr, 0, "<vmnic> <name> <value> (get lists the names and their values)"};
}  // namespace

// Builds the command list on the first call and returns the same vector afterwards, so callers may
// hold on to the reference while this object lives. mLeaves, which holds unique_ptr elements, is
// handed to AddCmdLeaves beside the plain pointer list. The set entries give RefuseIn true where
// the get entries give false, the same split as showReboot in the two common methods.
std::vector<CmdProcessor*>& NdisAdvParamsCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren NIC Advanced Parameters", &kOneArgument, RefuseIn<DisplayError, false>},
      {"set", 1, CmdSet, nullptr, "set Zavren NIC Advanced Parameters", &kSetWords, RefuseIn<DisplayError, true>},
      {"help", 2, CmdHelp, Usage, "list of available commands"},
      {"getcli", 3, CmdGetCli, Usage, "get Zavren NIC Advanced Parameters", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setcli", 4, CmdSetCli, Usage, "set Zavren NIC Advanced Parameters", &kSetWords, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// The get and getcli commands differ here in the output format alone: this one asks for XML,
// CmdGetCli for text. CmdSet and CmdSetCli are paired in the same way.
U32 NdisAdvParamsCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisAdvParamsCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 NdisAdvParamsCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisAdvParamsCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 NdisAdvParamsCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisAdvParamsCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 NdisAdvParamsCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisAdvParamsCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Resolves the name, refills the shared list and prints it. Each failure is both shown through
// DisplayError and returned, so the caller has a status and the user has a message.
U32 NdisAdvParamsCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                             Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
  const U32 rc = Resolve(args, false, ndis, "CmdGetCommon");
  if (rc != CMD_SUCCESS) {
    DisplayError(parent, rc, format, false, false);
    return rc;
  }
  // Entries left by an earlier command, perhaps for another NIC, must not mix with this read.
  mNdisAdvParams.clear();
  const U32 prc = ndis->GetOrbnNicParams(mNdisAdvParams);
  // The device's own error number goes to the log only; the user and the caller get the one
  // general code CMD_ADV_PARAMS_FAILED.
  if (prc != 0) {
    OrbnDebug::Print(1, "%s::%s: Get NIC Params failed with error=%d", kClass, "CmdGetCommon", static_cast<int>(prc));
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, false, false);
    return CMD_ADV_PARAMS_FAILED;
  }
  DisplayNdisAdvParams(parent, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return CMD_SUCCESS;
}

// Runs in a fixed order: resolve, read, copy, update, write, show. The device is written once,
// near the end, so a failure in an earlier step leaves it as it was. The error frames pass
// showReboot as true with rebootRequired false, since nothing waits for a restart after a failed
// set.
U32 NdisAdvParamsCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                             Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdSetCommon");
  VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
  U32 rc = Resolve(args, true, ndis, "CmdSetCommon");
  if (rc != CMD_SUCCESS) {
    DisplayError(parent, rc, format, true, false);
    return rc;
  }
  // A set names the function, the parameter and its value.
  if (args.size() < 3) {
    // UpdateNicParams indexes args[1] and args[2] with no size check of its own, so a shorter list
    // has to stop here. As the name is resolved first, an unknown vmnic is reported ahead of
    // missing words.
    OrbnDebug::Print(1, "%s::%s: %d arguments, 3 needed", kClass, "CmdSetCommon", static_cast<int>(args.size()));
    DisplayError(parent, CMD_PARAM_ERROR, format, true, false);
    return CMD_PARAM_ERROR;
  }
  // The full set is read even though one parameter is named: the update needs its limits, and the
  // repair pass and the final display go over the whole list.
  mNdisAdvParams.clear();
  rc = ndis->GetOrbnNicParams(mNdisAdvParams);
  if (rc != 0) {
    OrbnDebug::Print(1, "%s::%s: Get NIC Params failed with error=%d", kClass, "CmdSetCommon", static_cast<int>(rc));
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, true, false);
    return CMD_ADV_PARAMS_FAILED;
  }
  // This must be a copy, taken before the update, because UpdateNicParams changes the shared list
  // in place. It adds, removes and moves no entries, which is why the loop below can compare the
  // two lists by the same index.
  const std::vector<ADVANCED_PARAM_INFO> asRead = mNdisAdvParams;
  rc = UpdateNicParams(args);
  if (rc != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Set NIC Params failed with error=%d", kClass, "CmdSetCommon", static_cast<int>(rc));
    DisplayError(parent, rc, format, true, false);
    return rc;
  }
  // Only what this command changes is written: the parameter named and any put back into its
  // limits. A value as read may be another process's old one by now, or stand for one that
  // waits for the restart; written again, it would undo that.
  std::vector<ADVANCED_PARAM_INFO> request;
  for (size_t i = 0; i < mNdisAdvParams.size(); ++i) {
    const ADVANCED_PARAM_INFO& e = mNdisAdvParams[i];
    const ADVANCED_PARAM_INFO& was = asRead[i];
    // The named parameter is sent even when its new value equals the one read. For example, if a
    // set names A, B was outside its limits and went back to its default, and C was fine, the
    // request holds A and B but not C.
    if (e.ParamName == args[1] || e.IntCurrentValue != was.IntCurrentValue ||
        e.EnumCurrentValue != was.EnumCurrentValue || e.StringCurrentValue != was.StringCurrentValue)
      request.push_back(e);
  }
  rc = ndis->SetOrbnNicParams(request, true, true);
  // 23 counts as success here: the display call below turns it into Reboot Required being true,
  // while 0 gives false. Other results become CMD_ADV_PARAMS_FAILED, with the number kept in the
  // log.
  if (rc != 0 && rc != 23) {
    OrbnDebug::Print(1, "%s::%s: Set NIC Params failed with error=%d", kClass, "CmdSetCommon", static_cast<int>(rc));
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, true, false);
    return CMD_ADV_PARAMS_FAILED;
  }
  // Prints the edited list without reading the device again, so the current values shown are the
  // ones requested, even when a restart is still needed.
  DisplayNdisAdvParams(parent, format, true, rc == 23);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdSetCommon");
  return CMD_SUCCESS;
}

// Works on mNdisAdvParams only and writes nothing to the device, so the caller must have filled
// the list and must send the result itself. First the named value is checked and stored, then the
// whole list is brought back into limits. On a nonzero return the list may not be used for a
// write.
U32 NdisAdvParamsCmdsProcessor::UpdateNicParams(OrbnStringArray args) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "UpdateNicParams");
  const OrbnStringT<char> name = args[1], value = args[2];
  ADVANCED_PARAM_INFO* p = nullptr;
  // The first entry with the exact name is taken. The pointer into the vector stays valid because
  // nothing below changes the vector's size.
  for (ADVANCED_PARAM_INFO& e : mNdisAdvParams)
    if (e.ParamName == name) {
      p = &e;
      break;
    }
  if (p == nullptr) {
    OrbnDebug::Print(1, "%s::%s: param name %s NOT found", kClass, "UpdateNicParams", name.c_str());
    ReportRefusal(name.c_str(), "no parameter of %s has this name (get lists them; the case matters)",
                  args[0].c_str());
    return CMD_INVALID_PARAM;
  }
  switch (p->ParamType) {
    case PARAM_TYPE_INT: {
      // Read whole, as every verb reads a number: digits only, within 32 bits.
      unsigned long long whole = 0;
      // The 32-bit ceiling means the cast on the next line loses nothing for an accepted number.
      // If the text is no such number, the test below refuses it without asking OnGrid.
      const bool number = ArgNumberAtMost(value, 0xFFFFFFFFull, whole);
      const U32 v = static_cast<U32>(whole);
      if (!number || !OnGrid(*p, v)) {
        OrbnDebug::Print(1, "%s::%s: Invalid parameter %d", kClass, "UpdateNicParams", static_cast<int>(v));
        // A step of 0 is shown as 1, which matches OnGrid, where both accept every whole number in
        // the range.
        ReportRefusal(value.c_str(), "%s takes a whole number from %u to %u in steps of %u", name.c_str(),
                      p->IntMinValue, p->IntMaxValue, p->IntStepValue > 1 ? p->IntStepValue : 1u);
        return CMD_INVALID_PARAM;
      }
      p->IntCurrentValue = v;
      break;
    }
    case PARAM_TYPE_STRING:
      // A negative limit is tested before the cast, which would otherwise turn it into a huge size
      // and let any text through. The limit itself is allowed: with a maximum of 32, a text of 32
      // characters is stored and one of 33 is refused.
      if (p->StringMaxLength < 0 || value.size() > static_cast<size_t>(p->StringMaxLength)) {
        OrbnDebug::Print(1, "%s::%s: Too big string with length %d", kClass, "UpdateNicParams",
                         static_cast<int>(value.size()));
        ReportRefusal(name.c_str(), "takes at most %d characters", static_cast<int>(p->StringMaxLength));
        return CMD_PARAM_ERROR;
      }
      p->StringCurrentValue = value;
      break;
    case PARAM_TYPE_ENUM: {
      // Unlike the parameter name, the choice is matched without regard to case. Both sides are
      // lowered and blanks in the choice read as underscores, so a choice "Rx Only" is picked by
      // rx_only or RX_ONLY. What gets stored is the numeric value at the same index, not the text.
      const OrbnStringT<char> wanted = LowerCopy(value);
      bool found = false;
      for (size_t i = 0; i < p->EnumValues.size() && i < p->EnumNames.size() && !found; ++i)
        if (LowerCopy(ChoiceWord(p->EnumNames[i])) == wanted) {
          p->EnumCurrentValue = p->EnumValues[i];
          found = true;
        }
      if (!found) {
        OrbnDebug::Print(1, "%s::%s: param name %s value %s not found", kClass, "UpdateNicParams", name.c_str(),
                         value.c_str());
        ReportRefusal(value.c_str(), "%s takes one of %s", name.c_str(), JoinedChoices(*p).c_str());
        return CMD_INVALID_PARAM;
      }
      break;
    }
    default:
      OrbnDebug::Print(1, "%s::%s: Unknown param type %d", kClass, "UpdateNicParams", static_cast<int>(p->ParamType));
      return CMD_INVALID_PARAM;
  }
  // Every parameter goes back into its limits, the ones not named too.
  for (ADVANCED_PARAM_INFO& e : mNdisAdvParams) {
    // The named parameter passes through here too, but it was just checked, so its new value
    // stays.
    switch (e.ParamType) {
      case PARAM_TYPE_INT:
        // With minimum 1, maximum 8, step 1 and default 4, a current value of 0 becomes 4.
        // CmdSetCommon then sees a difference from its copy and adds this parameter to the
        // request.
        if (!OnGrid(e, e.IntCurrentValue)) e.IntCurrentValue = e.IntDefaultValue;
        break;
      case PARAM_TYPE_ENUM:
        if (!IsChoice(e, e.EnumCurrentValue)) {
          e.EnumCurrentValue = e.EnumDefaultValue;
          OrbnDebug::Print(1, "%s::%s: Modified param name %s with default enum value %d", kClass, "UpdateNicParams",
                           e.ParamName.c_str(), static_cast<int>(e.EnumDefaultValue));
        }
        break;
      // Strings have no repair step; their length is checked above for the named parameter only.
      case PARAM_TYPE_STRING:
        break;
      default:
        // One entry of unknown type fails the set even when the named parameter was good.
        // CmdSetCommon returns on this status before it writes, so values already altered in the
        // list do not reach the device.
        OrbnDebug::Print(1, "%s::%s: Unknown param type %d", kClass, "UpdateNicParams", static_cast<int>(e.ParamType));
        return CMD_INVALID_PARAM;
    }
  }
  return CMD_SUCCESS;
}

// The begin and end calls nest as output, structure, field, list, then one structure per
// parameter, and must be closed in the reverse order. An empty parameter list still gives a
// complete frame with the success message.
void NdisAdvParamsCmdsProcessor::DisplayNdisAdvParams(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                                                      bool showReboot, bool rebootRequired) {
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  // A get passes false for showReboot, so its output has no such field.
  if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, rebootRequired);
  parent->begin_field_output(OUT_ADV_PARAMS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const ADVANCED_PARAM_INFO& p : mNdisAdvParams) {
    parent->begin_struct_output(OUT_ADV_PARAMS_LIST);
    OrbnStringT<char> description;
    // The ampersand is replaced by the bare word with no blanks added: "Tx & Rx" becomes "Tx and
    // Rx".
    for (char c : p.ParamDesc) description += c == '&' ? "and" : std::string(1, c);
    // The texts start empty and the maximum length starts as NA, so a type that does not set one
    // of them still prints a defined value.
    OrbnStringT<char> type, supported, def, cur, maxLen = OUT_NA;
    switch (p.ParamType) {
      case PARAM_TYPE_INT:
        type = OUT_PARAM_TYPE_INT;
        // Limits of 0 to 9 in steps of 1 come out as "Min:0 to Max:9 with Step:1".
        supported.Format("%s:%d to %s:%d with %s:%d", OUT_MIN.c_str(), static_cast<int>(p.IntMinValue),
                         OUT_MAX.c_str(), static_cast<int>(p.IntMaxValue), OUT_STEP.c_str(),
                         static_cast<int>(p.IntStepValue));
        def.Format("%d", static_cast<int>(p.IntDefaultValue));
        cur.Format("%d", static_cast<int>(p.IntCurrentValue));
        break;
      case PARAM_TYPE_ENUM:
        type = OUT_PARAM_TYPE_STR_ENUM;
        supported = JoinedChoices(p);
        // A default no choice has shows empty; a current value no choice has shows the default.
        def = ChoiceText(p, p.EnumDefaultValue);
        cur = IsChoice(p, p.EnumCurrentValue) ? ChoiceText(p, p.EnumCurrentValue) : def;
        break;
      case PARAM_TYPE_STRING:
        type = OUT_PARAM_TYPE_STR;
        def = p.StringDefaultValue;
        cur = p.StringCurrentValue;
        maxLen.Format("%d", static_cast<int>(p.StringMaxLength));
        break;
      default:
        // An unknown type is still listed, with its name and description but empty values, whereas
        // a set gives up on it.
        type = OUT_UNKNOWN;
        break;
    }
    // The same seven fields are written in the same order for each parameter, empty or not, so the
    // shape of an entry does not depend on its type.
    Field(parent, OUT_NAME, p.ParamName);
    Field(parent, OUT_DESCRIPTION, description);
    Field(parent, OUT_PARAM_TYPE, type);
    Field(parent, OUT_SUPPORTED_VAL, supported);
    Field(parent, OUT_DEFAULT_VAL, def);
    Field(parent, OUT_CURRENT_VAL, cur);
    Field(parent, OUT_STR_MAX_LEN, maxLen);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "DisplayNdisAdvParams");
}

void NdisAdvParamsCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                                              bool showReboot, bool rebootRequired) {
  // The table is built on the first call and keeps pointers into the label constants above. A new
  // status that should have its own text needs a row here; the text for unknown failures is passed
  // along as the fallback.
  static const CmdMessage kMessages[] = {{CMD_PARAM_ERROR, OUT_PARAM_ERROR.c_str()},
                                         {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},
                                         {CMD_NOT_VALID_FOR_ADAPTER, OUT_INVALID_CMD.c_str()},
                                         {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_NOT_SUPPORTED, OUT_FEATURE_NOT_SUPPORTED.c_str()},
                                         {CMD_ADV_PARAMS_FAILED, OUT_ADV_PARAMS_FAILED.c_str()}};
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_ADV_PARAMS, kClass, [&] {
                     // Adds the reboot field inside the error frame when asked to. The lambda
                     // captures by reference, so it may only run before DisplayError returns.
                     if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, rebootRequired);
                   });
}

U32 NdisAdvParamsCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "NIC");
}

U32 NdisAdvParamsCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  // The numbers are the ids given to the leaves in GetSubCmdProcessors, 2 for help and 3 for
  // getcli, so the two tables have to change together.
  static const CmdUsage kUsage[] = {{2, nullptr}, {3, "Usage: get\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
