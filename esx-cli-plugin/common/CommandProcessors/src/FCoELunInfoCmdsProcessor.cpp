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

const char kClass[] = "FCoELunInfoCmdsProcessor";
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
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE Lun information"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE Lun information"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 FCoELunInfoCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoELunInfoCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 FCoELunInfoCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoELunInfoCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 FCoELunInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  const FCoECmdsProcessor::IdentifierWords w = FCoECmdsProcessor::ScanIdentifierWords(id);
  if (OrbnStringT<char>(w.vnPort).CompareNoCase("VNPort") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE VNPort identifier", kClass, kGet);
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  const char* invalid = OrbnStringT<char>(w.target).CompareNoCase("Target") != 0 ? "Invalid FCoE Target identifier"
                        : OrbnStringT<char>(w.lun).CompareNoCase("LUN") != 0     ? "Invalid FCoE LUN identifier"
                                                                                 : nullptr;
  if (invalid != nullptr) {
    OrbnDebug::Print(4, "FCoELunInfoCmdsProcessor::CmdGetCommon: %s", invalid);
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  const OrbnStringT<char> wanted = LowerCopy(id);
  bool found = false;
  const U32 rc = FCoECmdsProcessor::WalkFCoEDevices(
      kClass, kGet, [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
        FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
          if (status != 0) {
            OrbnDebug::Print(1, "%s::%s: Get FCoE device info failed for instance=%d, err=%d", kClass, kGet,
                             static_cast<int>(position), static_cast<int>(status));
            return false;
          }
          OrbnDebug::Print(1, "%s::%s: Got valid FCoE port", kClass, kGet);
          std::vector<ZVBVFC_TGT_INFO> targets;
          if (device->GetVNPortTargets(position, targets) != 0) {
            OrbnDebug::Print(1, "%s::%s: No targets found for instance=%d", kClass, kGet, static_cast<int>(position));
            return false;
          }
          for (size_t t = 0; t < targets.size(); ++t) {
            std::vector<ZVBVFC_LUN_INFO> luns;
            if (device->GetVNPortTargetLuns(position, targets[t].ScsiTgtNum, luns) != 0) {
              OrbnDebug::Print(1, "%s::%s: No Luns found for target instance=%d", kClass, kGet, static_cast<int>(t));
              continue;
            }
            for (size_t l = 0; l < luns.size(); ++l) {
              if (LowerCopy(FCoECmdsProcessor::LunIdentifier(vn, targets[t], LunNumber(luns[l]))) != wanted) {
                OrbnDebug::Print(1, "%s::%s: FCoE Lun does not match for instance=%d", kClass, kGet,
                                 static_cast<int>(l));
                continue;
              }
              DisplayLunInfo(parent, luns[l], format);
              found = true;
              return true;
            }
          }
          return false;
        });
        return found;
      });
  if (rc == CMD_HOST_NOT_FOUND) {
    OrbnDebug::Print(4, "FCoELunInfoCmdsProcessor::CmdGetCommon: Host is NULL");
    DisplayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  if (!found) {
    OrbnDebug::Print(1, "%s::%s: FCoE Lun does not match to any instance", kClass, kGet);
    DisplayError(parent, CMD_INVALID_PARAM, format);
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, kGet);
  return found ? static_cast<U32>(CMD_SUCCESS) : static_cast<U32>(CMD_INVALID_PARAM);
}

void FCoELunInfoCmdsProcessor::DisplayLunInfo(MultipleCmdsProcessor* parent, ZVBVFC_LUN_INFO lun,
                                              Serializer::eOutputFormat format) {
  DisplayLunRecord(parent, lun, format, kClass);
}

void FCoELunInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                            Serializer::eOutputFormat format) {
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_LUN_INFO, kClass);
}

U32 FCoELunInfoCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "FCoE Lun info");
}

U32 FCoELunInfoCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "FCoELunInfoCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: get [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
