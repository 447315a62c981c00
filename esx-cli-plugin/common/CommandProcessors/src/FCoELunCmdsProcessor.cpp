/*
 * Lists the identifiers of the LUNs behind the FCoE VN ports and owns the info group that shows a
 * single LUN. CmdListCommon collects the identifiers from the walk first and prints them in one go
 * afterwards, so output starts only when the reading is over. The child group is created by the
 * constructor, handed to the command tree by Children and deleted by the destructor.
 */
#include "FCoELunCmdsProcessor.h"

#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "FCoELunInfoCmdsProcessor.h"
#include "LunInfoDisplay.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

FCoELunInfoCmdsProcessor* FCoELunCmdsProcessor::mpFCoELunInfoCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "LunList";
const OrbnStringT<char> OUT_LUN = "Luns";

}  // namespace

FCoELunCmdsProcessor::FCoELunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                 OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                 U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoELunCmdsProcessor::FCoELunCmdsProcessor()");
  mpFCoELunInfoCmdsProcessor =
      new FCoELunInfoCmdsProcessor(this, "info", "-v", "use this command to get Zavren FCoE Lun info", 0, 0);
}

FCoELunCmdsProcessor::~FCoELunCmdsProcessor() {
  OrbnSmartTimer trace("FCoELunCmdsProcessor::~FCoELunCmdsProcessor()");
  delete mpFCoELunInfoCmdsProcessor;
  // The pointer is static and outlives the object, so it is cleared to keep it from dangling.
  mpFCoELunInfoCmdsProcessor = nullptr;
}

const CmdLeaf* FCoELunCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren FCoE Luns"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren FCoE Luns"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> FCoELunCmdsProcessor::Children() const { return {mpFCoELunInfoCmdsProcessor}; }

U32 FCoELunCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  // Any status but success is passed on unchanged, before anything is read or printed.
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  std::vector<ZVBVFC_LUN_INFO> luns;
  FCoECmdsProcessor::WalkVNPortTargets(
      nullptr, nullptr, nullptr,
      [&](XmFCoEDevice* device, U32 position, const ZVBVFC_VNPORT_INFO& vn, std::vector<ZVBVFC_TGT_INFO>& targets) {
        for (const ZVBVFC_TGT_INFO& target : targets) {
          // The vector is reused, so it is emptied to keep one target's LUNs from being listed
          // under the next.
          luns.clear();
          // A failure costs only this target. The LUNs are asked for by the target's ScsiTgtNum,
          // not by its index in the list.
          if (device->GetVNPortTargetLuns(position, target.ScsiTgtNum, luns) != 0) {
            OrbnDebug::Print(1, "%s::%s: Get LUNs failed for target %u of VN port %u", kClass, "CmdListCommon",
                             target.ScsiTgtNum, position);
            continue;
          }
          // Two targets with 3 and 1 LUNs add four identifiers, in the order read.
          for (const ZVBVFC_LUN_INFO& lun : luns)
            ids.push_back(FCoECmdsProcessor::LunIdentifier(vn, target, LunNumber(lun)));
        }
        // False keeps the walk going, since a list needs all the VN ports it can reach.
        return false;
      });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_LUN, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdListCommon");
  return CMD_SUCCESS;
}

