/*
 * Reads and changes an adapter's partition mode for the command line. The XML and the text form of
 * a command share one body: CmdGetCommon resolves the adapter, reads its partition record and
 * shows the mode, while CmdSetCommon also checks that the board may take the wanted mode, rewrites
 * the record's mode flags, has the record corrected and writes it back. Resolving comes first,
 * because later checks use the adapter details it fills in. A refusal in either body goes through
 * DisplayError, and the same code is returned to the caller.
 */
#include "AdapterModeCmdsProcessor.h"

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "zv_ids.h"

namespace {

const char kCls[] = "AdapterModeCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "ConfigurationMode";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT = "Reboot Required";
const OrbnStringT<char> OUT_MODE = "Mode";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> MODE_SINGLE = "Single-Function";
const OrbnStringT<char> MODE_MULTI = "Multi-Function";
const OrbnStringT<char> MODE_KFP = "KFP";
const OrbnStringT<char> MODE_UNKNOWN = "Unknown";

// Texts for the status codes of this group; DisplayError falls back to "Failed, Unknown" for a
// code that has no row here.
const CmdMessage kMessages[] = {
    {4, "Failed, Parameter not supported"},
    {6, "Failed, Invalid parameter"},
    {13, "Failed, Cfg Read Error"},
    {14, "Failed, Host not found"},
    {16, "Failed, Too many Storage Functions Per Function/Port"},
    {17, "Failed, Too Many PF Per Port"},
    {18, "Failed, Bandwidth Error"},
    {20, "Failed, Cfg Update Error"},
    {21, "Failed, Adapter not found"},
    {35, "Failed, Feature not supported"},
    {40, "Failed, Feature supported using PX config"},
    {45, "Failed, Feature not supported by current Firmware"},
    {49, "Failed, Relative Bandwidth greater than max allowed"},
};

// Order matters: zero is tested first, then the multi-function bits, then KFP, so flags 5 reads as
// Multi-Function. NIC type 5 accepts bit 0 or bit 1 as multi-function, other types bit 0 alone.
// Flags 2 is therefore Multi-Function on type 5 but Unknown on type 6.
OrbnStringT<char> ModeText(U32 nicType, U32 flags) {
  if (flags == 0) return MODE_SINGLE;
  if (nicType == 5 ? (flags & 0x3) != 0 : (flags & 0x1) != 0) return MODE_MULTI;
  if (flags & 0x4) return MODE_KFP;
  return MODE_UNKNOWN;
}

// The success output of both get and set. When the reboot field is shown it is fixed at true, so
// set passes showReboot and get leaves the field out.
void ShowMode(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, bool showReboot,
              const OrbnStringT<char>& mode) {
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  if (showReboot) parent->output_field(OUT_REBOOT, true);
  parent->output_field(OUT_MODE, mode);
  parent->end_struct_output();
  parent->end_output();
}

// The start of get and set: the identifier, then the 7412 family's refusal.
U32 ResolveAdapter(OrbnStringArray& args, const char* op, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                   PHYSICAL_ADAPTER_R_INFO& info, VrnAutoRefCountObjPtr<XmPhysicalPort>& port) {
  // The resolver needs places for the port count and port details, but neither is used after the
  // call.
  U8 portCount = 0;
  PHYSICAL_PORT_R_INFO portInfo;
  U32 status = AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, portCount, adapter, info, port, portInfo);
  if (status != CMD_SUCCESS) return status;
  // Refused only after a successful lookup, so a bad identifier is reported with the resolver's
  // own code and not as an unsupported feature.
  if (info.nic_type == 4) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Feature not supported", op);
    return CMD_NOT_SUPPORTED;
  }
  return CMD_SUCCESS;
}

// Values 6 and 7 of oem_mode count only on a Kessa adapter; the same values on another board
// answer false. The op argument serves the trace line alone.
bool IsPxMode(const PHYSICAL_ADAPTER_R_INFO& info, const char* op) {
  if (!AdapterCmdsProcessor::IsKessaAdapter(info) || (info.oem_mode != 6 && info.oem_mode != 7)) return false;
  OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Adapter in PX mode", op);
  return true;
}

}  // namespace

AdapterModeCmdsProcessor::AdapterModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterModeCmdsProcessor::AdapterModeCmdsProcessor()");
}

AdapterModeCmdsProcessor::~AdapterModeCmdsProcessor() { OrbnSmartTimer trace("AdapterModeCmdsProcessor::~AdapterModeCmdsProcessor()"); }

U32 AdapterModeCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterModeCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterModeCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
const CmdOption kSetOptions[] = {{"--ep-mode", "-e"}};
// The number after kSetOptions equals the length of that table, so it has to change when an option
// is added.
const CmdWords kSetWords = {2, kSetOptions, 1, "<adapter-id> Single-Function|Multi-Function|KFP"};
}  // namespace

// Builds the command list on the first call and returns the same vector afterwards, so references
// handed out earlier keep pointing at the current list.
std::vector<CmdProcessor*>& AdapterModeCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The ids of help, getcli and setcli (2, 3 and 4) are the ones Usage looks up, so the two tables
  // must be renumbered together. The flag given to RefuseIn is true for the set commands, in step
  // with CmdSetCommon, whose errors carry the reboot field.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren NPAR information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"set", 1, CmdSet, nullptr, "set Zavren NPAR information", &kSetWords, RefuseIn<DisplayError, true>},
      {"help", 2, CmdHelp, Usage, "list of available commands"},
      {"getcli", 3, CmdGetCli, Usage, "get Zavren NPAR information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setcli", 4, CmdSetCli, Usage, "set Zavren NPAR information", &kSetWords, RefuseIn<DisplayError, true>},
  };
  // mLeaves holds owning pointers while the returned vector holds plain ones, so the entries are
  // valid only as long as this processor lives.
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// The wrappers from here to CmdSetCli differ only in the output format they pass on: XML for the
// plain names, text for the cli names.
U32 AdapterModeCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterModeCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterModeCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterModeCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterModeCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "NPAR");
}

U32 AdapterModeCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  // Keyed by the leaf ids of GetSubCmdProcessors. Get and set, ids 0 and 1, carry no Usage handler
  // there and so have no row here.
  static const CmdUsage kUsage[] = {{2, nullptr}, {3, "Usage: get\r\n"}, {4, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

// Shows the mode as Unknown whatever the adapter's real mode is. The reboot field comes before the
// message here but after it in ShowMode, which matters to anyone who reads the output by position.
void AdapterModeCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                            Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Entered", "DisplayError");
  const char* text = CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  if (showReboot) parent->output_field(OUT_REBOOT, reboot);
  parent->output_field(OUT_MESSAGE, text);
  parent->output_field(OUT_MODE, MODE_UNKNOWN);
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: %s=%s", "DisplayError", OUT_MESSAGE.c_str(), text);
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: %s=%s", "DisplayError", OUT_MODE.c_str(), MODE_UNKNOWN.c_str());
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Exiting", "DisplayError");
}

// Each step runs only while status is still success, so the first failure decides both the text
// shown and the code returned.
U32 AdapterModeCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  const char* op = "CmdGetCommon";
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Entered", op);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  U32 status = ResolveAdapter(args, op, adapter, info, port);
  if (status == CMD_SUCCESS && IsPxMode(info, op)) status = CMD_PX_MODE;
  NParRecord rec;
  // The function details are not asked for, as the mode is derived from the record's flags alone.
  if (status == CMD_SUCCESS && !ReadNParRecord(port, info.nic_type, false, kCls, op, rec)) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Adapter Mode get failed", op);
    // A storage-only adapter has no NIC function to have a mode.
    status = rec.nicSeen ? CMD_CFG_READ_FAILED : CMD_NOT_SUPPORTED;
  }
  if (status != CMD_SUCCESS) {
    DisplayError(parent, status, format, false, false);
    return status;
  }
  ShowMode(parent, format, false, ModeText(info.nic_type, rec.Flags()));
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Exiting", op);
  return CMD_SUCCESS;
}

// Makes its refusals before the single write near the end, so a refused request leaves the
// adapter's configuration as it was.
U32 AdapterModeCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  const char* op = "CmdSetCommon";
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Entered", op);
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  // Shows the error and hands the code back, so a return through it reports exactly once. The
  // reboot field is present but false.
  auto fail = [&](U32 code) {
    DisplayError(parent, code, format, true, false);
    return code;
  };
  U32 status = ResolveAdapter(args, op, adapter, info, port);
  if (status != CMD_SUCCESS) return fail(status);

  // Has no value until a mode word matches; the branch without a match returns, so the code below
  // can rely on it.
  enum { SINGLE, MULTI, KFP } target;
  const OrbnStringT<char> word = args.size() > 1 ? args[1] : OrbnStringT<char>();
  // Mode words are compared without regard to case, so "multi-function" is accepted. A missing
  // word fails the size test in each branch and ends as an invalid parameter.
  if (args.size() > 1 && word.CompareNoCase(MODE_SINGLE.c_str()) == 0) {
    target = SINGLE;
  } else if (args.size() > 1 && word.CompareNoCase(MODE_MULTI.c_str()) == 0) {
    target = MULTI;
  } else if (args.size() > 1 && word.CompareNoCase(MODE_KFP.c_str()) == 0) {
    target = KFP;
  } else {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Invalid Mode", op);
    return fail(CMD_INVALID_PARAM);
  }
  if ((AdapterCmdsProcessor::Is867xxKessaAdapter(info) && !AdapterCmdsProcessor::Is867xxKessaNPARSupported(adapter)) ||
      AdapterCmdsProcessor::IsKessaneOpenAdapter(info)) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Kessa adapter not supported", op);
    return fail(CMD_NOT_SUPPORTED);
  }
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Got valid adapter", op);
  if (IsPxMode(info, op)) return fail(CMD_PX_MODE);

  // The family's own refusals of the wanted mode, and the EP option of the 867xx family.
  bool ep = false;
  // Type 4 was refused in ResolveAdapter and ReadNParRecord accepts only 5 and 6, so the other
  // branch works on the 867xx record.
  const bool is864 = info.nic_type == 5;
  // KFP needs a board of the right kind in either family, and each family has its own test. Both
  // refusals answer a parameter error, since the adapter may still accept the other modes.
  if (is864 && target == KFP && !AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(info)) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: KFP Mode not supported by this adapter", op);
    return fail(CMD_PARAM_ERROR);
  }
  if (!is864 && target == KFP && !AdapterCmdsProcessor::Is867xxTelvioAdapter(info)) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: KFP Mode not supported for this adapter", op);
    return fail(CMD_PARAM_ERROR);
  }
  // Applies to multi-function mode only, and all the ids must match. The same board asking for
  // Single-Function passes this test.
  if (!is864 && target == MULTI && info.vendor_id == ZV_VID_MAKER && info.subsystem_vendor_id == ZV_VID_MAKER &&
      info.device_id == 0x1666 && (info.subsystem_id == 0xE4F3 || info.subsystem_id == 0xE4F4)) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: NPAR Mode not supported for adapter in this mode", op);
    return fail(CMD_NOT_SUPPORTED);
  }
  OrbnStringT<char> epWord;
  const bool epGiven = CmdLineParser::GetCommandValueFromArgs(args, "--ep-mode", "-e", epWord);
  // The word is checked before the family is looked at, so a misspelt value is refused on every
  // board that gets this far.
  if (epGiven && ArgEnableWord(epWord) == nullptr) {
    ReportRefusal(epWord.c_str(), "--ep-mode takes Enabled or Disabled");
    return fail(CMD_INVALID_PARAM);
  }
  if (!is864 && epGiven) {
    if (!AdapterCmdsProcessor::Is867xxMorrinAdapter(info)) {
      OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: EP Mode not supported for Non-Morrin adapters", op);
      return fail(CMD_PARAM_ERROR);
    }
    // Stays false when the option is absent or says Disabled.
    ep = epWord.CompareNoCase("Enabled") == 0;
  }

  NParRecord rec;
  // The current record is the starting point: only its mode flags are replaced below, and the
  // remaining settings go into validation as read.
  if (!ReadNParRecord(port, info.nic_type, false, kCls, op, rec)) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Adapter Mode set failed", op);
    return fail(rec.nicSeen ? CMD_CFG_READ_FAILED : CMD_NOT_SUPPORTED);
  }
  if (is864) {
    const bool kessa = AdapterCmdsProcessor::IsKessaAdapter(info);
    if (target == MULTI && kessa && !AdapterCmdsProcessor::Is864xxKessaNPARSupported(info, adapter)) {
      OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Converting to MF mode not supported by Firmware", op);
      return fail(CMD_FW_NOT_SUPPORTED);
    }
    if (target == SINGLE && kessa && !AdapterCmdsProcessor::IsNPAR15ToSFSupportedForKessaAdapter(info)) {
      OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: Converting to SF mode not allowed", op);
      return fail(CMD_NOT_SUPPORTED);
    }
    // Kessa boards use bit 1 for multi-function and other boards of this family bit 0. ModeText
    // accepts both for type 5, so 2 and 1 are each shown as Multi-Function.
    rec.cfg864.flags = target == MULTI ? (kessa ? 2 : 1) : target == KFP ? 4 : 0;
    // Correction is switched on because settings kept from the old mode may break the rules of the
    // new one.
    status = ValidateNPar(info, rec.function.get(), rec.cfg864, true);
  } else {
    rec.cfg867.flags = target == MULTI ? 1 : target == KFP ? 4 : 0;
    // Besides correction, this call says that the mode is changing and passes on the wanted EP
    // state.
    status = ValidateNPar867xx(info, rec.function.get(), rec.cfg867, ep, true, true);
  }
  if (status != CMD_SUCCESS) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: ValidateNPar failed, err=%d", op, static_cast<int>(status));
    return fail(status);
  }
  const U32 written = WriteNParRecord(rec);
  // Both 0 and 201 count as a completed write, and the result reports a reboot as required in
  // either case.
  if (written != 0 && written != 201) {
    OrbnDebug::Print(4, "AdapterModeCmdsProcessor::%s: %sNPAR set failed with Error=%d", op, is864 ? "" : "867xx ",
                     static_cast<int>(written));
    return fail(CMD_CFG_UPDATE_FAILED);
  }
  // The text comes from the record after correction and writing, not from the word the user typed.
  ShowMode(parent, format, true, ModeText(info.nic_type, rec.Flags()));
  OrbnDebug::Print(1, "AdapterModeCmdsProcessor::%s: Exiting", op);
  return CMD_SUCCESS;
}
