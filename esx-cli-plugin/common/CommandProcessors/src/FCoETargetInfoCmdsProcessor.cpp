/*
 * Finds one target by its identifier and prints its record with the identifiers of its LUNs.
 * CmdGetCommon checks the fixed words of the identifier, then compares the rebuilt identifier of
 * each target in the walk with the text given. Only for the match does it read the LUNs and pass
 * them with the records to DisplayTargetInfo, all before the walk's callback returns.
 * EndInfoSearch then turns the outcome into a return code and, where needed, a refusal shown
 * through DisplayError.
 */
#include "FCoETargetInfoCmdsProcessor.h"

#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "LunInfoDisplay.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "TargetInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_TARGET_INFO = "TargetInfo";
const OrbnStringT<char> OUT_TARGET_INFO_LIST = "TargetInfoList";
const OrbnStringT<char> OUT_SCSI_TGT_NUM = "Scsi Target Number";
const OrbnStringT<char> OUT_PORT_STATE = "Port State";
const OrbnStringT<char> OUT_TGT_PORT_ID = "Target Port ID";
const OrbnStringT<char> OUT_WWNN = "Target Node Name";
const OrbnStringT<char> OUT_WWPN = "Target Port Name";
const OrbnStringT<char> OUT_LUN_COUNT = "Lun Count";
const OrbnStringT<char> OUT_LUN = "Luns";
const OrbnStringT<char> OUT_PORT_STATE_UP = "Up";
const OrbnStringT<char> OUT_PORT_STATE_DOWN = "Down";

// The method names are spelled out for the log; in the walk's lambda __func__ would not give the
// method's name.
const char kGet[] = "CmdGetCommon";
const char kDisplay[] = "DisplayTargetInfo";

}  // namespace

FCoETargetInfoCmdsProcessor::FCoETargetInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                         OrbnStringT<char> option, OrbnStringT<char> description,
                                                         U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoETargetInfoCmdsProcessor::FCoETargetInfoCmdsProcessor()");
}

FCoETargetInfoCmdsProcessor::~FCoETargetInfoCmdsProcessor() {
  OrbnSmartTimer trace("FCoETargetInfoCmdsProcessor::~FCoETargetInfoCmdsProcessor()");
}

const CmdLeaf* FCoETargetInfoCmdsProcessor::Leaves(size_t& count) const {
  // The table is static since its address is returned. The two get forms share kOneArgument and a
  // refusal that goes through this class's DisplayError.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE Target information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE Target information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoETargetInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                              Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  const FCoECmdsProcessor::IdentifierWords w = FCoECmdsProcessor::ScanIdentifierWords(id);
  // Checks the words from left to right and keeps the first fault for the log. The LUN word is not
  // looked at, so a LUN identifier passes this test; it then equals no target's identifier and is
  // refused at the end of the search.
  const char* invalid = OrbnStringT<char>(w.vnPort).CompareNoCase("VNPort") != 0   ? "Invalid FCoE VNPort identifier"
                        : OrbnStringT<char>(w.target).CompareNoCase("Target") != 0 ? "Invalid FCoE Target identifier"
                                                                                   : nullptr;
  if (invalid != nullptr) {
    OrbnDebug::Print(4, "%s::%s: %s", kClass, kGet, invalid);
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // Lowered once ahead of the walk; the identifiers it is compared with are lowered as they are
  // built.
  const OrbnStringT<char> wanted = LowerCopy(id);
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkVNPortTargets(
      kClass, kGet, "Get GetVNPortInfo device info failed",
      [&](XmFCoEDevice* device, U32 position, const ZVBVFC_VNPORT_INFO& vn, std::vector<ZVBVFC_TGT_INFO>& targets) {
        for (size_t t = 0; t < targets.size(); ++t) {
          // Compared before any LUNs are read, so targets that do not match cost no further device
          // call.
          if (LowerCopy(FCoECmdsProcessor::TargetIdentifier(vn, targets[t])) != wanted) {
            OrbnDebug::Print(1, "%s::%s: FCoE Target does not match for instance=%d", kClass, kGet,
                             static_cast<int>(t));
            continue;
          }
          std::vector<ZVBVFC_LUN_INFO> luns;
          if (device->GetVNPortTargetLuns(position, targets[t].ScsiTgtNum, luns) != 0) {
            OrbnDebug::Print(1, "%s::%s: No Luns found for instance=%d", kClass, kGet, static_cast<int>(t));
            // Unlike a failed match, a failed LUN read does not end in a refusal: the target is
            // still shown, with an empty list. Clearing drops whatever the failed call may have
            // left behind.
            luns.clear();
          }
          DisplayTargetInfo(parent, vn, targets[t], luns, format);
          found = true;
          // Ends the walk at the first match, so that a second answer cannot be printed.
          return true;
        }
        return false;
      });
  // The walk's status reports a missing host, the flag a missing match; a target not found is
  // answered with CMD_INVALID_PARAM.
  return FCoECmdsProcessor::EndInfoSearch(parent, format, kClass, rc, found, CMD_INVALID_PARAM,
                                          "FCoE Target does not match to any instance", DisplayError);
}

// Writes a list of one structure whose last field is itself a list of strings. The end calls
// mirror the begin calls level by level, so their order and number must change together.
void FCoETargetInfoCmdsProcessor::DisplayTargetInfo(MultipleCmdsProcessor* parent, ZVBVFC_VNPORT_INFO vnPort,
                                                    ZVBVFC_TGT_INFO target, std::vector<ZVBVFC_LUN_INFO>& luns,
                                                    Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, kDisplay);
  const DisplayFields out = {parent, kClass, kDisplay};
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_TARGET_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_TARGET_INFO_LIST);
  out.Number(OUT_SCSI_TGT_NUM, target.ScsiTgtNum);
  // Only state 2 counts as up; each other value is shown as "Down", with no separate text for
  // unknown states.
  out.Text(OUT_PORT_STATE, target.PortState == 2 ? OUT_PORT_STATE_UP : OUT_PORT_STATE_DOWN);
  OrbnStringT<char> portId;
  // The hh length prints each byte as an unsigned char, so a value of 0x80 or more keeps to two
  // digits. The bytes 0x00, 0x01, 0x0A and 0xEF give "00-01-0A-EF".
  portId.Format("%02hhX-%02hhX-%02hhX-%02hhX", target.PortID[0], target.PortID[1], target.PortID[2],
                target.PortID[3]);
  out.Text(OUT_TGT_PORT_ID, portId);
  out.Text(OUT_WWNN, FCoECmdsProcessor::WwnText(target.WWNN));
  out.Text(OUT_WWPN, FCoECmdsProcessor::WwnText(target.WWPN));
  // The count comes from the target's record, not from the LUNs read, so it can differ from the
  // number of entries below, for instance when the LUN read failed.
  out.Number(OUT_LUN_COUNT, target.LunCount);
  // Each entry names the whole LUN number, as the LUN list does, so that it opens that LUN.
  std::vector<OrbnStringT<char> > entries;
  for (size_t i = 0; i < luns.size(); ++i) {
    const OrbnStringT<char> entry = FCoECmdsProcessor::LunIdentifier(vnPort, target, LunNumber(luns[i]));
    entries.push_back(entry);
    OrbnDebug::Print(1, "%s::%s: LunEntry[%d]=%s", kClass, kDisplay, static_cast<int>(i), entry.c_str());
  }
  // The field is written even without LUNs, so a reader of the output finds "Luns" in each
  // successful answer.
  parent->begin_field_output(OUT_LUN);
  parent->begin_list_output(Serializer::LIST_STRING);
  parent->output_list(entries);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, kDisplay);
}

// Uses the same structure and field names as the success output, so both kinds of answer appear
// under "TargetInformation".
void FCoETargetInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                               Serializer::eOutputFormat format) {
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_TARGET_INFO, kClass);
}

