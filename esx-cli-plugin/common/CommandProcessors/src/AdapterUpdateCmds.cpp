// The adapter firmware update (`adapter update`, `updatecli`): the image goes to the first
// function of the adapter that can be taken, and the upgrade covers the whole adapter.
#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnUtils.h"
#include "XmFunction.h"

namespace {

const OrbnStringT<char> OUT_UPDATE_STRUCT_NAME = "FlashUpdate";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_PENDING = "Pending Images";
const char* const OUT_FLASH_UPDATE_ERROR = "Failed, Flash Update Error";
const char* const kDumpPath = "/var/tmp/dump.bin";

const CmdMessage kMessages[] = {
    {CMD_SUCCESS, "Success"},
    {CMD_PARAM_ERROR, "Failed, Invalid Number of parameters"},
    {CMD_INVALID_PARAM, "Failed, Invalid parameter"},
    {CMD_HOST_NOT_FOUND, "Failed, Host not found"},
    {CMD_FILE_FAILED, "Failed, Flash File not found"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter not found"},
    {CMD_FUNCTION_NOT_FOUND, "Failed, Function not found"},
};

// Codes that FwUpg hands back through its last argument, which are a separate range from the CMD_
// statuses above. The numbering has gaps; a code inside a gap, such as 7, gets
// OUT_FLASH_UPDATE_ERROR from the lookup. 166 is the highest entry, and UpgradeCodeMessage carries
// that bound as a literal, so a higher entry added here stays unreachable until the bound there is
// raised too.
const CmdMessage kUpgradeCodes[] = {
    {2, "Failed, FW UPG param error"},
    {3, "Failed, Not applicable to this device"},
    {4, "Failed, nvram read error"},
    {5, "Failed, nvram size read error"},
    {6, "Failed, Cannot get NIC handle"},
    {10, "Failed, nvram image creation error"},
    {11, "Failed, nvram image write error"},
    {13, "Failed, nvram image file read error"},
    {17, "Failed, FW UPG unknown command error"},
    {18, "Failed, nvram write error"},
    {19, "Failed, incorrect nvram file size error"},
    {20, "Failed, image checksum error"},
    {21, "Failed, nvram checksum error"},
    {25, "Failed, nvram directory full error"},
    {26, "Failed, nvram file format error"},
    {27, "Failed, nvram full error"},
    {29, "Failed, navram corrupted error"},
    {30, "Failed, no directory error"},
    {31, "Failed, directory update error"},
    {33, "Failed, memory read error"},
    {34, "Failed, malloc error"},
    {35, "Failed, wrong fw image version error"},
    {40, "Failed, unsupported driver"},
    {41, "Failed, driver not loaded"},
    {42, "Failed, too big file error"},
    {43, "Failed, memory write error"},
    {60, "Failed, unsupported feature error"},
    {69, "Failed, invalid WBA image error"},
    {70, "Failed, nvram programming error"},
    {78, "Failed, invalid file format error"},
    {98, "Failed, invalid phy image error"},
    {103, "Failed, image file crc error"},
    {106, "Failed, phy fw corrupted error"},
    {112, "Failed, invalid bootcode image error"},
    {120, "Failed, invalid mfw image error"},
    {126, "Failed, invalid wbi image error"},
    {127, "Failed, invalid wbi length error"},
    {137, "Failed, invalid hw init image error"},
    {142, "Failed, CNA to NIC downgrade error"},
    {159, "Failed, file open error"},
    {160, "Failed, phy fw upgrade error"},
    {164, "Failed, WBI Image file checksum error"},
    {165, "Failed, Invalid VPD Image"},
    {166, "Failed, Firmware is read-only in Firmware Lockdown Mode"},
};

}  // namespace

// Turns an upgrade code into the text shown to the user and returns a text for any value. Code 3
// yields "Failed, Not applicable to this device", 7 runs through the table without a match and
// yields the general flash error, and 167 or more yields that same error without a search.
const char* AdapterCmdsProcessor::UpgradeCodeMessage(U32 code) {
  if (code >= 167) return OUT_FLASH_UPDATE_ERROR;
  return CmdMessageFor(code, kUpgradeCodes, sizeof kUpgradeCodes / sizeof kUpgradeCodes[0], OUT_FLASH_UPDATE_ERROR);
}

U32 AdapterCmdsProcessor::CmdUpdate(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdUpdate: Entered");
  return CmdUpdateCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterCmdsProcessor::CmdUpdateCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdUpdateCli: Entered");
  return CmdUpdateCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Shared body of both update commands; only the format differs. It resolves the adapter, checks
// the image and gives the upgrade to the first function it can obtain. Each way out writes one
// result through DisplayUpdateInfo before returning the same status, so a caller must not report
// again.
U32 AdapterCmdsProcessor::CmdUpdateCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                          Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdUpdateCommon: Entered");
  // args[1] is read further down, so the count has to be settled first: the adapter comes first
  // and the image path second.
  if (args.size() < 2) {
    OrbnDebug::Print(4, "AdapterCmdsProcessor::CmdUpdateCommon: Invalid number of parameters");
    DisplayUpdateInfo(parent, CMD_PARAM_ERROR, 0, format, false);
    return CMD_PARAM_ERROR;
  }
  U8 portCount = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  // The objects are filled by this call, and port is dereferenced below, so nothing may use them
  // until the status is CMD_SUCCESS.
  const U32 status = GetPhyPortFromAdapterString(args, portCount, adapter, adapterInfo, port, portInfo);
  if (status != CMD_SUCCESS) {
    DisplayUpdateInfo(parent, status, 0, format, false);
    return status;
  }
  const OrbnStringT<char> image = args[1];
  // Only existence is tested here, so that a missing file gets its own message before a function
  // is touched. What the image holds is left to FwUpg, whose complaint comes back as an upgrade
  // code.
  if (!FileExists(image.c_str())) {
    OrbnDebug::Print(4, "AdapterCmdsProcessor::CmdUpdateCommon: Flash file %s not found", image.c_str());
    DisplayUpdateInfo(parent, CMD_FILE_FAILED, 0, format, false);
    return CMD_FILE_FAILED;
  }
  // The XML document is to be the only thing on standard output.
  const OrbnConsoleToStderr console(format == Serializer::OUTPUT_XML);
  // Functions that cannot be fetched, or come back empty, are passed over. The first usable one
  // ends the loop whatever its outcome: a failed upgrade is not tried again through the next
  // function.
  for (U16 j = 0; j < port->GetFunctionCount(); ++j) {
    VrnAutoRefCountObjPtr<XmFunction> function;
    if (port->GetFunction(j, function) != 0 || function.IsEmpty()) continue;
    U32 code = 0;
    const U32 result = function->FwUpg(true, true, "-wbi", image.c_str(), kDumpPath, code);
    OrbnDebug::Print(1, "AdapterCmdsProcessor::CmdUpdateCommon: FwUpg returned %u, code %u", result, code);
    // Bit 0x10 is a flag beside the error and is masked out before the test. Results 0 and 0x10
    // both count as success, while 0x11 leaves 1 and is a failure with the flag set. Success
    // reports a required reboot in either case.
    if ((result & ~0x10u) == 0) {
      DisplayUpdateInfo(parent, CMD_SUCCESS, code, format, true);
      return CMD_SUCCESS;
    }
    // A failure that left firmware to run after the next reboot says so, and names it.
    const bool pending = (result & 0x10u) != 0;
    DisplayUpdateInfo(parent, CMD_FW_UPDATE_FAILED, code, format, pending, pending ? XmFunction::FwUpgPending() : "");
    return CMD_FW_UPDATE_FAILED;
  }
  // Reached when the port has no functions or each of them was skipped above; no upgrade was
  // started.
  OrbnDebug::Print(4, "AdapterCmdsProcessor::CmdUpdateCommon: No function on the port");
  DisplayUpdateInfo(parent, CMD_FUNCTION_NOT_FOUND, 0, format, false);
  return CMD_FUNCTION_NOT_FOUND;
}

// Writes the one result structure of an update. The upgrade code matters only with
// CMD_FW_UPDATE_FAILED, which has no entry in kMessages; for other statuses the callers' 0, or the
// code of a successful run, is ignored. A status in neither place reads "Failed, Unknown".
void AdapterCmdsProcessor::DisplayUpdateInfo(MultipleCmdsProcessor* parent, U32 status, U32 upgradeCode,
                                             Serializer::eOutputFormat format, bool rebootRequired,
                                             const char* pending) {
  const char* text = status == CMD_FW_UPDATE_FAILED
                         ? UpgradeCodeMessage(upgradeCode)
                         : CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_UPDATE_STRUCT_NAME);
  parent->output_field(OUT_REBOOT_REQUIRED, rebootRequired);
  parent->output_field(OUT_MESSAGE, text);
  // The field is left out altogether for a null or empty text, so its presence means that images
  // are named.
  if (pending && pending[0]) parent->output_field(OUT_PENDING, pending);
  OrbnDebug::Print(1, "AdapterCmdsProcessor::DisplayUpdateInfo: %s=%s", OUT_MESSAGE.c_str(), text);
  parent->end_struct_output();
  parent->end_output();
}
