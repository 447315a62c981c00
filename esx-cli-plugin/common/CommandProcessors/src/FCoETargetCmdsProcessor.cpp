/*
 * Lists the identifiers of the targets seen by the FCoE VN ports and owns the info group that
 * shows a single target. CmdListCommon gathers the identifiers during one walk and prints them
 * once it has ended. The constructor creates the child group, Children offers it to the command
 * tree, and the destructor deletes it.
 */
#include "FCoETargetCmdsProcessor.h"

#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "FCoETargetInfoCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

FCoETargetInfoCmdsProcessor* FCoETargetCmdsProcessor::mpFCoETargetInfoCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "TargetList";
const OrbnStringT<char> OUT_TARGET = "Targets";

}  // namespace

FCoETargetCmdsProcessor::FCoETargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                 OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                 U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoETargetCmdsProcessor::FCoETargetCmdsProcessor()");
  mpFCoETargetInfoCmdsProcessor =
      new FCoETargetInfoCmdsProcessor(this, "info", "-v", "use this command to get Zavren FCoE Target info", 0, 0);
}

FCoETargetCmdsProcessor::~FCoETargetCmdsProcessor() {
  OrbnSmartTimer trace("FCoETargetCmdsProcessor::~FCoETargetCmdsProcessor()");
  delete mpFCoETargetInfoCmdsProcessor;
  // Cleared because the static pointer remains after the object is gone.
  mpFCoETargetInfoCmdsProcessor = nullptr;
}

const CmdLeaf* FCoETargetCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren FCoE Targets"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren FCoE Targets"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

// Reads the static pointer at the time of the call, so the constructor must have run for the info
// group to appear.
std::vector<CmdProcessor*> FCoETargetCmdsProcessor::Children() const { return {mpFCoETargetInfoCmdsProcessor}; }

U32 FCoETargetCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  // A help request or other early end leaves here, before any device is walked.
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  FCoECmdsProcessor::WalkVNPortTargets(
      nullptr, nullptr, nullptr,
      [&](XmFCoEDevice*, U32, const ZVBVFC_VNPORT_INFO& vn, std::vector<ZVBVFC_TGT_INFO>& targets) {
        // The identifier joins the VN port's name and the target's, so a target reached through
        // two VN ports is listed twice, once for each path.
        for (const ZVBVFC_TGT_INFO& target : targets) ids.push_back(FCoECmdsProcessor::TargetIdentifier(vn, target));
        return false;
      });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_TARGET, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdListCommon");
  return CMD_SUCCESS;
}

