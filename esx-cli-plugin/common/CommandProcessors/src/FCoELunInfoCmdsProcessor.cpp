/*
 * Finds one LUN by its full identifier and prints its record. CmdGetCommon first checks the three
 * fixed words of the identifier, then walks VN ports, targets and LUNs, rebuilding each LUN's
 * identifier until one equals the text given. The printing of records and errors is left to shared
 * helpers, to which this file adds its names. No table of identifiers is kept, so each request
 * reads the devices again.
 */
#include "FCoELunInfoCmdsProcessor.h"

#include <vector>

#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "LunInfoDisplay.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "LunInformation";
const OrbnStringT<char> OUT_LUN_INFO = "LunInfo";

// Also used inside the walk's lambda, where __func__ would name the lambda's call operator instead
// of the method.
const char kGet[] = "CmdGetCommon";

}  // namespace

FCoELunInfoCmdsProcessor::FCoELunInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                   OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                   U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoELunInfoCmdsProcessor::FCoELunInfoCmdsProcessor()");
}

FCoELunInfoCmdsProcessor::~FCoELunInfoCmdsProcessor() {
  OrbnSmartTimer trace("FCoELunInfoCmdsProcessor::~FCoELunInfoCmdsProcessor()");
}

const CmdLeaf* FCoELunInfoCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE Lun information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE Lun information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoELunInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  // Whatever status other than success comes back, the caller gets CMD_HELP.
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  // An identifier of the form VNPort_<WWPN>_Target_<WWPN>_LUN_<number> yields "VNPort", "Target"
  // and "LUN". A word that was not read is empty and so fails its comparison below.
  const FCoECmdsProcessor::IdentifierWords w = FCoECmdsProcessor::ScanIdentifierWords(id);
  if (OrbnStringT<char>(w.vnPort).CompareNoCase("VNPort") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE VNPort identifier", kClass, kGet);
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // The first wrong word picks the log text. A bare VN-port identifier has an empty target word
  // and is therefore logged as an invalid target identifier, not as an invalid LUN identifier.
  const char* invalid = OrbnStringT<char>(w.target).CompareNoCase("Target") != 0 ? "Invalid FCoE Target identifier"
                        : OrbnStringT<char>(w.lun).CompareNoCase("LUN") != 0     ? "Invalid FCoE LUN identifier"
                                                                                 : nullptr;
  if (invalid != nullptr) {
    OrbnDebug::Print(4, "FCoELunInfoCmdsProcessor::CmdGetCommon: %s", invalid);
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // Only the words have been checked so far; the names and the number are settled by comparing the
  // whole text.
  const OrbnStringT<char> wanted = LowerCopy(id);
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkVNPortTargets(
      kClass, kGet, "Get FCoE device info failed",
      [&](XmFCoEDevice* device, U32 position, const ZVBVFC_VNPORT_INFO& vn, std::vector<ZVBVFC_TGT_INFO>& targets) {
        for (size_t t = 0; t < targets.size(); ++t) {
          std::vector<ZVBVFC_LUN_INFO> luns;
          // A target whose LUNs cannot be read is passed over, since the wanted LUN may sit behind
          // a later one.
          if (device->GetVNPortTargetLuns(position, targets[t].ScsiTgtNum, luns) != 0) {
            OrbnDebug::Print(1, "%s::%s: No Luns found for target instance=%d", kClass, kGet, static_cast<int>(t));
            continue;
          }
          for (size_t l = 0; l < luns.size(); ++l) {
            // The text comes from the same LunIdentifier call as the LUN list, so an entry of that
            // list finds its LUN here. It includes the VN port and the target, which tells apart
            // equal LUN numbers behind different targets.
            if (LowerCopy(FCoECmdsProcessor::LunIdentifier(vn, targets[t], LunNumber(luns[l]))) != wanted) {
              OrbnDebug::Print(1, "%s::%s: FCoE Lun does not match for instance=%d", kClass, kGet, static_cast<int>(l));
              continue;
            }
            DisplayLunInfo(parent, luns[l], format);
            found = true;
            // Leaves both loops and ends the walk, so at most one LUN is shown.
            return true;
          }
        }
        return false;
      });
  // A well-formed identifier that matches nothing is also answered with CMD_INVALID_PARAM; only
  // the log line tells it from a malformed one.
  return FCoECmdsProcessor::EndInfoSearch(parent, format, kClass, rc, found, CMD_INVALID_PARAM,
                                          "FCoE Lun does not match to any instance", DisplayError);
}

void FCoELunInfoCmdsProcessor::DisplayLunInfo(MultipleCmdsProcessor* parent, ZVBVFC_LUN_INFO lun,
                                              Serializer::eOutputFormat format) {
  DisplayLunRecord(parent, lun, format, kClass);
}

// Passes this group's structure and field names to the shared error output, so that an error
// appears under "LunInformation".
void FCoELunInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                            Serializer::eOutputFormat format) {
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_LUN_INFO, kClass);
}

