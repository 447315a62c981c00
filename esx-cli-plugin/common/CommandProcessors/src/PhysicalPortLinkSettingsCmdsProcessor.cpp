/*
 * Shows and sets the link settings of one port as a list of named parameters. The XML and text
 * forms of a command differ in output format alone and meet in CmdGetCommon or CmdSetCommon, which
 * both start with Gates: it finds the port, refuses unsuitable adapters and ports, and reads the
 * parameter list. A set then changes that list in memory through UpdateLinkSettingParams, writes
 * it back whole, reads it again and shows the result. The order matters, since a refused name or
 * value ends the command before the port is written.
 */
#include "PhysicalPortLinkSettingsCmdsProcessor.h"

#include <stdlib.h>

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"

namespace {

const char kCls[] = "PhysicalPortLinkSettingsCmdsProcessor";

// The OUT_ texts serve as labels of the answer, as parameter names looked up in the list and as
// values a user may type. A set compares names exactly, so changing the case of one of them
// changes what is accepted.
const OrbnStringT<char> OUT_STRUCT_NAME = "LinkSettings";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_LINK_SETTINGS_INFO = "LinkSettingsInfo";
const OrbnStringT<char> OUT_LINK_SETTINGS_LIST = "LinkSettingsList";
const OrbnStringT<char> OUT_NAME = "Name";
const OrbnStringT<char> OUT_DESCRIPTION = "Description";
const OrbnStringT<char> OUT_SUPPORTED_VAL = "Supported Values";
const OrbnStringT<char> OUT_CURRENT_VAL = "Current Value";
const OrbnStringT<char> OUT_KEEN_AN_TM_MODE = "KeenAN(TM) Mode";
// What the user types and sees; the list itself calls the parameter OUT_KEEN_AN. The two differ in
// the case of the last letter, so an exact comparison keeps them apart while one that ignores case
// does not.
const OrbnStringT<char> OUT_KEEN_AN_TM = "KeenAN";
const OrbnStringT<char> OUT_KEEN_AN = "KeenAn";
const OrbnStringT<char> OUT_ADV_LINK_SETTINGS = "Advanced_Link_Settings";
const OrbnStringT<char> OUT_AUTO_NEG = "AutoNeg";
const OrbnStringT<char> OUT_NVM = "NVM";
const OrbnStringT<char> OUT_FEC_FORCE_MODE = "FECForceMode";
const OrbnStringT<char> OUT_FEC_OVERRIDE = "FECOverride";
const OrbnStringT<char> OUT_ROCE = "RoCE";
const OrbnStringT<char> OUT_DCBX_MODE = "DCBXMode";
const OrbnStringT<char> OUT_NVM_SPEED_10G = "10G";
const OrbnStringT<char> OUT_ENABLED = "Enabled";
const OrbnStringT<char> OUT_DISABLED = "Disabled";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_INVALID_CMD = "Failed, Not supported for adapter";
const OrbnStringT<char> OUT_ADV_PARAMS_FAILED = "Failed, Link Settings Adv Params Error";
const OrbnStringT<char> OUT_FEATURE_NOT_SUPPORTED = "Failed, Feature not supported on this port";
const OrbnStringT<char> OUT_PX_MODE = "Failed, Feature not supported when adapter in PX mode";
const OrbnStringT<char> OUT_READ_ONLY_MODE = "Failed, Read-only parameter for this adapter";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

const U32 kMediaKR = 10;
// Compared with EnumCurrentValue of the NVM parameter. The WBA boot group has a constant of the
// same name with the value 8, which belongs to its LinkSpeed field; the two are not
// interchangeable.
const U32 kSpeed10G = 2;

// The first record of that name; exact for the set rules, ignoring case for the display.
ADVANCED_PARAM_INFO* Find(std::vector<ADVANCED_PARAM_INFO>& params, const OrbnStringT<char>& name, bool exact) {
  // The pointer returned goes into the caller's vector, so an edit through it changes the list,
  // and it is good until the vector is resized.
  for (ADVANCED_PARAM_INFO& p : params)
    if (exact ? p.ParamName == name : p.ParamName.CompareNoCase(name.c_str()) == 0) return &p;
  return nullptr;
}

bool NvmAutoNeg(std::vector<ADVANCED_PARAM_INFO>& params) {
  // Judged by the text of the current choice rather than its number; a list without NVM counts as
  // not AutoNeg.
  const ADVANCED_PARAM_INFO* nvm = Find(params, OUT_NVM, false);
  return nvm != nullptr && CurrentChoice(*nvm).CompareNoCase(OUT_AUTO_NEG.c_str()) == 0;
}

// Whether the display shows the KeenAN mode: KeenAN only while the speed is AutoNeg as well.
bool KeenAnMode(std::vector<ADVANCED_PARAM_INFO>& params) {
  const ADVANCED_PARAM_INFO* keenAn = Find(params, OUT_KEEN_AN, false);
  // All three must hold: with KeenAN at 1 and the speed at 10G, for instance, the answer is false
  // and the display shows the speed row instead.
  return keenAn != nullptr && keenAn->IntCurrentValue != 0 && NvmAutoNeg(params);
}

U32 Refused(const OrbnStringT<char>& name, const OrbnStringT<char>& value) {
  OrbnDebug::Print(1, "%s::%s: param name %s value %s not allowed", kCls, "UpdateLinkSettingParams", name.c_str(),
                   value.c_str());
  return CMD_INVALID_PARAM;
}

// The shared start of get and set: the port, its family and board gates, then its list.
U32 Gates(const char* fn, bool set, OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO& adapterInfo,
          PHYSICAL_PORT_R_INFO& portInfo, VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
          std::vector<ADVANCED_PARAM_INFO>& params, std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  // Must come first: the gates below read the adapter and port records this call fills. Its status
  // goes to the caller unchanged, so that DisplayError can pick the message for it.
  U32 r = PhysicalPortCmdsProcessor::GetPhyPortFromPortString(args, portCount, portIndex, adapter, adapterInfo, port,
                                                              portInfo);
  if (r != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Get phy port failed err=%d", kCls, fn, static_cast<int>(r));
    return r;
  }
  // nic_type 6 is the 867xx family; every other type is refused here, before any link settings are
  // read.
  if (adapterInfo.nic_type != 6) {
    OrbnDebug::Print(1, "%s::%s: Adapter not supported, nic_type=%d", kCls, fn, static_cast<int>(adapterInfo.nic_type));
    return CMD_NOT_VALID_FOR_ADAPTER;
  }
  if (portInfo.one_gig_only != 0) {
    OrbnDebug::Print(1, set ? "%s::%s: Feature not supported, nic_type=%d" : "%s::%s: Feature not supported for 1G port, nic_type=%d",
                     kCls, fn, 6);
    return CMD_NOT_SUPPORTED;
  }
  if (AdapterCmdsProcessor::IsKessaAdapter(adapterInfo) && (adapterInfo.oem_mode == 6 || adapterInfo.oem_mode == 7)) {
    OrbnDebug::Print(4, set ? "%s::%s: Changing KeenAN settings not supported in PX mode"
                            : "%s::%s: KeenAN settings not supported in PX mode",
                     kCls, fn);
    return CMD_PX_MODE;
  }
  // These boards never show the KeenAN, speed and FEC rows.
  if (AdapterCmdsProcessor::Is867xxBrennicAdapter(adapterInfo)) {
    // portInfo belongs to the caller, so this zero reaches DisplayLinkSettings, which tests it
    // before those rows. As this branch comes first, an unread capability does not matter for
    // these boards.
    portInfo.keen_an_capability = 0;
  } else if (portInfo.keen_an_unknown != 0) {
    // Whether the KeenAN row belongs to the list could not be read: no list without it.
    OrbnDebug::Print(1, "%s::%s: KeenAN support of the port not read", kCls, fn);
    return CMD_ADV_PARAMS_FAILED;
  }
  r = port->GetLinkSettingsAdvancedParams(params, choices, true);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Get Link Settings Adv params failed with error=%d", kCls, fn, static_cast<int>(r));
    return CMD_ADV_PARAMS_FAILED;
  }
  return CMD_SUCCESS;
}

}  // namespace

PhysicalPortLinkSettingsCmdsProcessor::PhysicalPortLinkSettingsCmdsProcessor(MultipleCmdsProcessor* parent,
                                                                             OrbnStringT<char> name,
                                                                             OrbnStringT<char> option,
                                                                             OrbnStringT<char> description, U32 id,
                                                                             U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortLinkSettingsCmdsProcessor::PhysicalPortLinkSettingsCmdsProcessor()");
}

PhysicalPortLinkSettingsCmdsProcessor::~PhysicalPortLinkSettingsCmdsProcessor() {
  OrbnSmartTimer trace("PhysicalPortLinkSettingsCmdsProcessor::~PhysicalPortLinkSettingsCmdsProcessor()");
}

// Nothing is set up or torn down per command, so this and the next two answer 0 whatever the
// arguments; whether a port qualifies is decided in Gates.
U32 PhysicalPortLinkSettingsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortLinkSettingsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortLinkSettingsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// Three plain words and no option table. UpdateLinkSettingParams relies on them as args[0] port,
// args[1] name and args[2] value.
const CmdWords kSetWords = {3, nullptr, 0, "<port-id> <name> <value> (get lists the names and their values)"};
}  // namespace

std::vector<CmdProcessor*>& PhysicalPortLinkSettingsCmdsProcessor::GetSubCmdProcessors() {
  // Built once: later calls return the same vector, whose pointers refer to leaves owned by
  // mLeaves.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The second column is the id that Usage gets, so it must agree with kUsages there. The last
  // flag is false for the get leaves and true for the set leaves, matching the showReboot value
  // that their common methods pass to DisplayError.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren Link Settings information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"set", 1, CmdSet, nullptr, "set Zavren Link Settings information", &kSetWords, RefuseIn<DisplayError, true>},
      {"help", 2, CmdHelp, Usage, "list of available commands"},
      {"getcli", 3, CmdGetCli, Usage, "get Zavren Link Settings information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setcli", 4, CmdSetCli, Usage, "set Zavren Link Settings information", &kSetWords, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortLinkSettingsCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortLinkSettingsCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortLinkSettingsCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortLinkSettingsCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                        Serializer::eOutputFormat format) {
  const char* fn = "CmdGetCommon";
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  PHYSICAL_PORT_R_INFO portInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
  const U32 r = Gates(fn, false, args, adapterInfo, portInfo, port, params, choices);
  if (r != CMD_SUCCESS) {
    DisplayError(parent, r, format, false, false);
    return r;
  }
  // Get shows no reboot field. The last argument makes the KeenAN row offer just its present value
  // on a Plover board, where set refuses a change.
  DisplayLinkSettings(parent, portInfo, params, format, false, false,
                      AdapterCmdsProcessor::IsKessaPloverAdapter(adapterInfo));
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                        Serializer::eOutputFormat format) {
  const char* fn = "CmdSetCommon";
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  PHYSICAL_PORT_R_INFO portInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  std::vector<ADVANCED_PARAM_INFO> params;
  std::vector<ZV_ENUM_ADVANCED_PARAM_INFO> choices;
  U32 r = Gates(fn, true, args, adapterInfo, portInfo, port, params, choices);
  // Works on the list in memory, and just when the gates passed. A refusal here goes out through
  // the same error path, with reboot false because the port has not been written.
  if (r == CMD_SUCCESS) r = UpdateLinkSettingParams(args, adapterInfo, portInfo, params);
  if (r != CMD_SUCCESS) {
    DisplayError(parent, r, format, true, false);
    return r;
  }
  // Writes the whole list, not the one named parameter, because the update may have changed a
  // second one: choosing KeenAN also moves NVM to AutoNeg.
  r = port->SetLinkSettingsAdvancedParams(params, true, true);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Set Link Settings Adv params failed with error=%d", kCls, fn, static_cast<int>(r));
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, true, false);
    return CMD_ADV_PARAMS_FAILED;
  }
  // Reads the settings again so that the answer shows what the port now reports rather than what
  // was asked for.
  r = port->GetLinkSettingsAdvancedParams(params, choices, true);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: After update, Get Link Settings Adv params failed with error=%d", kCls, fn,
                     static_cast<int>(r));
    // The write took place: a reboot is due whatever the read-back says.
    DisplayError(parent, CMD_ADV_PARAMS_FAILED, format, true, true);
    return CMD_ADV_PARAMS_FAILED;
  }
  DisplayLinkSettings(parent, portInfo, params, format, true, true,
                      AdapterCmdsProcessor::IsKessaPloverAdapter(adapterInfo));
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Finds the named record and changes it in place, together with any parameter that must follow it.
// Nothing reaches the port from here, so a list left half changed by a refusal is simply dropped
// by CmdSetCommon.
U32 PhysicalPortLinkSettingsCmdsProcessor::UpdateLinkSettingParams(OrbnStringArray& args,
                                                                   PHYSICAL_ADAPTER_R_INFO adapterInfo,
                                                                   PHYSICAL_PORT_R_INFO portInfo,
                                                                   std::vector<ADVANCED_PARAM_INFO>& params) {
  const char* fn = "UpdateLinkSettingParams";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  if (args.size() < 3) {
    OrbnDebug::Print(4, "%s::%s: Invalid number of arguments", kCls, fn);
    return CMD_INVALID_PARAM;
  }
  OrbnStringT<char> name = args[1];
  const OrbnStringT<char>& value = args[2];
  // The exact lookup needs the list's own spelling: "KeenAN" becomes "KeenAn". Typing "KeenAn"
  // directly works as well.
  if (name == OUT_KEEN_AN_TM) name = OUT_KEEN_AN;
  ADVANCED_PARAM_INFO* p = Find(params, name, true);
  if (p == nullptr) {
    OrbnDebug::Print(1, "%s::%s: param name %s NOT found", kCls, fn, name.c_str());
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "%s::%s: found valid param name %s", kCls, fn, name.c_str());
  // Takes the present value as a success without changing the list, so CmdSetCommon still writes
  // it and reports a reboot. With KeenAN on and the speed at AutoNeg, "KeenAN" passes and
  // "Advanced_Link_Settings" gives CMD_READ_ONLY.
  if (AdapterCmdsProcessor::IsKessaPloverAdapter(adapterInfo) && name == OUT_KEEN_AN) {
    // The one value this board offers is taken as it stands; any other is refused.
    if (value == (KeenAnMode(params) ? OUT_KEEN_AN_TM : OUT_ADV_LINK_SETTINGS)) return CMD_SUCCESS;
    OrbnDebug::Print(1, "%s::%s: read-only parameter for this adapter", kCls, fn);
    return CMD_READ_ONLY;
  }
  if (p->ParamType == PARAM_TYPE_ENUM) {
    if (name == OUT_NVM) {
      // "Unknown" is listed, but names no speed the port can be set to.
      if (value == OUT_UNKNOWN) return Refused(name, value);
      // A 10G speed or KR media goes with no forced FEC, so FECForceMode is set to 0 along with
      // the speed; the display hides its row in the same two cases. The value is checked after
      // this, and a refusal there still keeps the list from being written.
      if (value == OUT_NVM_SPEED_10G || portInfo.media_type == kMediaKR) {
        ADVANCED_PARAM_INFO* fec = Find(params, OUT_FEC_FORCE_MODE, true);
        if (fec != nullptr) {
          fec->EnumCurrentValue = 0;
          OrbnDebug::Print(1, "%s::%s: setting %s to None", kCls, fn, OUT_FEC_FORCE_MODE.c_str());
        }
      }
    }
    // A negative answer means that no choice has this text; otherwise the record now holds the
    // choice, as the log line below shows.
    if (SelectChoice(*p, value) < 0) {
      OrbnDebug::Print(1, "%s::%s: param name %s value %s not found", kCls, fn, name.c_str(), value.c_str());
      return CMD_INVALID_PARAM;
    }
    OrbnDebug::Print(1, "%s::%s: found valid param name %s with value %s", kCls, fn, name.c_str(), value.c_str());
    OrbnDebug::Print(1, "%s::%s: Param=%s, EnumValue=%d", kCls, fn, name.c_str(), static_cast<int>(p->EnumCurrentValue));
  } else if (p->ParamType == PARAM_TYPE_INT) {
    // KeenAN is an integer in the list but is typed as a word: "KeenAN" stores 1,
    // "Advanced_Link_Settings" stores 0 and any other text is refused.
    if (name == OUT_KEEN_AN) {
      if (value == OUT_KEEN_AN_TM)
        p->IntCurrentValue = 1;
      else if (value == OUT_ADV_LINK_SETTINGS)
        p->IntCurrentValue = 0;
      else
        return Refused(name, value);
      ADVANCED_PARAM_INFO* nvm = Find(params, OUT_NVM, true);
      // KeenAN counts as the mode just while the speed is AutoNeg, so switching it on moves NVM to
      // 0, its AutoNeg choice. Switching it off leaves the stored speed alone.
      if (p->IntCurrentValue == 1 && nvm != nullptr) {
        nvm->EnumCurrentValue = 0;
        OrbnDebug::Print(1, "%s::%s: setting %s to AutoNeg", kCls, fn, OUT_NVM.c_str());
      }
    } else if (name == OUT_FEC_OVERRIDE) {
      if (value == OUT_ENABLED)
        p->IntCurrentValue = 1;
      else if (value == OUT_DISABLED)
        p->IntCurrentValue = 0;
      else
        return Refused(name, value);
    } else if (name == OUT_ROCE) {
      // Read whole: a number beyond 32 bits, or one with other characters, is no priority.
      unsigned long long n = 0;
      if (!ArgNumberAtMost(value, 0xFFFFFFFFull, n)) return Refused(name, value);
      const U32 v = static_cast<U32>(n);
      // With a step of 0 only the minimum is a step away from it.
      const bool offStep = p->IntStepValue == 0 ? v != p->IntMinValue : (v - p->IntMinValue) % p->IntStepValue != 0;
      // With minimum 1, maximum 7 and step 2, the value 5 passes as 4 % 2 is 0, while 4 fails as 3
      // % 2 is 1. Below the minimum the subtraction wraps round, so the first test is what refuses
      // such a value.
      if (v < p->IntMinValue || v > p->IntMaxValue || offStep) {
        OrbnDebug::Print(1, "%s::%s: param name %s value %d not allowed", kCls, fn, name.c_str(), static_cast<int>(v));
        return CMD_INVALID_PARAM;
      }
      p->IntCurrentValue = v;
    } else {
      return Refused(name, value);
    }
    OrbnDebug::Print(1, "%s::%s: Param=%s, Value=%d", kCls, fn, name.c_str(), static_cast<int>(p->IntCurrentValue));
  } else {
    OrbnDebug::Print(1, "%s::%s: Unknown param type %d", kCls, fn, static_cast<int>(p->ParamType));
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Writes the success answer: a frame, then one structure per setting. Which rows appear depends on
// the list, on keen_an_capability and on the present mode; a parameter missing from the list
// leaves its row out.
void PhysicalPortLinkSettingsCmdsProcessor::DisplayLinkSettings(MultipleCmdsProcessor* parent,
                                                                PHYSICAL_PORT_R_INFO portInfo,
                                                                std::vector<ADVANCED_PARAM_INFO>& params,
                                                                Serializer::eOutputFormat format, bool showReboot,
                                                                bool reboot, bool keenAnReadOnly) {
  const char* fn = "DisplayLinkSettings";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  auto row = [&](const OrbnStringT<char>& name, const OrbnStringT<char>& desc, const OrbnStringT<char>& supported,
                 const OrbnStringT<char>& current) {
    parent->begin_struct_output(OUT_LINK_SETTINGS_LIST);
    const std::pair<const OrbnStringT<char>*, const OrbnStringT<char>*> fields[] = {
        {&OUT_NAME, &name}, {&OUT_DESCRIPTION, &desc}, {&OUT_SUPPORTED_VAL, &supported}, {&OUT_CURRENT_VAL, &current}};
    for (const auto& f : fields) {
      parent->output_field(*f.first, *f.second);
      OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, fn, f.first->c_str(), f.second->c_str());
    }
    parent->end_struct_output();
  };
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
  parent->begin_field_output(OUT_LINK_SETTINGS_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);

  // The display looks names up without regard to case, unlike the set. Apart from KeenAN, the rows
  // print the list's own spelling, which is the one a set needs.
  ADVANCED_PARAM_INFO* roce = Find(params, OUT_ROCE, false);
  ADVANCED_PARAM_INFO* dcbx = Find(params, OUT_DCBX_MODE, false);
  ADVANCED_PARAM_INFO* keenAn = Find(params, OUT_KEEN_AN, false);
  ADVANCED_PARAM_INFO* nvm = Find(params, OUT_NVM, false);
  ADVANCED_PARAM_INFO* fecForce = Find(params, OUT_FEC_FORCE_MODE, false);
  ADVANCED_PARAM_INFO* fecOverride = Find(params, OUT_FEC_OVERRIDE, false);
  const bool nvmAutoNeg = NvmAutoNeg(params), keenAnMode = KeenAnMode(params);
  if (roce != nullptr) {
    OrbnStringT<char> supported, current;
    supported.Format("Min:%d to Max:%d with Step:%d", static_cast<int>(roce->IntMinValue),
                     static_cast<int>(roce->IntMaxValue), static_cast<int>(roce->IntStepValue));
    current.Format("%d", static_cast<int>(roce->IntCurrentValue));
    row(roce->ParamName, roce->ParamDesc, supported, current);
  }
  if (dcbx != nullptr) row(dcbx->ParamName, dcbx->ParamDesc, JoinedChoices(*dcbx), CurrentChoice(*dcbx));
  // One test guards the KeenAN, speed and FEC rows together; Gates has zeroed the field for the
  // boards that do without them.
  if (portInfo.keen_an_capability != 0) {
    if (keenAn != nullptr) {
      // Shows the effective mode, not the stored integer: KeenAN at 1 with a fixed speed still
      // reads "Advanced_Link_Settings".
      const OrbnStringT<char>& current = keenAnMode ? OUT_KEEN_AN_TM : OUT_ADV_LINK_SETTINGS;
      OrbnStringT<char> supported = current;
      // A read-only row offers only what it holds.
      if (!keenAnReadOnly) supported.Format("%s,%s", OUT_KEEN_AN_TM.c_str(), OUT_ADV_LINK_SETTINGS.c_str());
      row(OUT_KEEN_AN_TM, OUT_KEEN_AN_TM_MODE, supported, current);
    }
    // The two branches exclude each other: in KeenAN mode the FECOverride row, otherwise the speed
    // and possibly FECForceMode.
    if (keenAnMode) {
      if (fecOverride != nullptr) {
        OrbnStringT<char> supported;
        supported.Format("%s,%s", OUT_ENABLED.c_str(), OUT_DISABLED.c_str());
        row(fecOverride->ParamName, fecOverride->ParamDesc, supported,
            fecOverride->IntCurrentValue != 0 ? OUT_ENABLED : OUT_DISABLED);
      }
    } else if (nvm != nullptr) {
      // "Unknown" names the state of two stored speeds that differ, not a speed to set: a set
      // refuses it, so it is not offered.
      row(nvm->ParamName, nvm->ParamDesc, JoinedChoices(*nvm, OUT_UNKNOWN.c_str()),
          nvmAutoNeg ? OUT_AUTO_NEG : CurrentChoice(*nvm));
      // FECForceMode is offered with a fixed speed other than 10G on media other than KR. AutoNeg,
      // EnumCurrentValue 2 or media type 10 each hide the row.
      if (!nvmAutoNeg && nvm->EnumCurrentValue != kSpeed10G && portInfo.media_type != kMediaKR && fecForce != nullptr)
        row(fecForce->ParamName, fecForce->ParamDesc, JoinedChoices(*fecForce), CurrentChoice(*fecForce));
    }
  }
  // Closes in the reverse order of the opening calls: list, field, structure, output.
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
}

void PhysicalPortLinkSettingsCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                                         Serializer::eOutputFormat format, bool showReboot,
                                                         bool reboot) {
  // The pointers come from namespace constants, which outlive the calls that use the table. A
  // status without an entry gets OUT_FAILED_UNKNOWN.
  static const CmdMessage kMessages[] = {
      {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},
      {CMD_NOT_VALID_FOR_ADAPTER, OUT_INVALID_CMD.c_str()},
      {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
      {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
      {CMD_NOT_SUPPORTED, OUT_FEATURE_NOT_SUPPORTED.c_str()},
      {CMD_ADV_PARAMS_FAILED, OUT_ADV_PARAMS_FAILED.c_str()},
      {CMD_PX_MODE, OUT_PX_MODE.c_str()},
      {CMD_READ_ONLY, OUT_READ_ONLY_MODE.c_str()},
  };
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, "DisplayError");
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_LINK_SETTINGS_INFO, kCls, nullptr, [&] {
                     if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
                   });
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "DisplayError");
}

U32 PhysicalPortLinkSettingsCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "LinkSettings");
}

U32 PhysicalPortLinkSettingsCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "PhysicalPortLinkSettingsCmdsProcessor::Usage: Entered");
  // Ids 3 and 4 are getcli and setcli of the leaf table; id 2, help, has no text of its own. The
  // get and set leaves carry no Usage, so 0 and 1 are not listed.
  static const CmdUsage kUsages[] = {{2, nullptr}, {3, "Usage: get\r\n"}, {4, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}
