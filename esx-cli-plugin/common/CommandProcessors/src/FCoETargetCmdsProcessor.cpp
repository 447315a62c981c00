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

const char kClass[] = "FCoETargetCmdsProcessor";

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

std::vector<CmdProcessor*> FCoETargetCmdsProcessor::Children() const { return {mpFCoETargetInfoCmdsProcessor}; }

U32 FCoETargetCmdsProcessor::CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoETargetCmdsProcessor::CmdList: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 FCoETargetCmdsProcessor::CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "FCoETargetCmdsProcessor::CmdListCli: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 FCoETargetCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  std::vector<ZVBVFC_TGT_INFO> targets;
  FCoECmdsProcessor::WalkFCoEDevices(
      nullptr, nullptr, [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
        FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
          if (status != 0) return false;
          targets.clear();
          if (device->GetVNPortTargets(position, targets) != 0) return false;
          for (const ZVBVFC_TGT_INFO& target : targets) ids.push_back(FCoECmdsProcessor::TargetIdentifier(vn, target));
          return false;
        });
        return false;
      });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_TARGET, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdListCommon");
  return CMD_SUCCESS;
}

U32 FCoETargetCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "FCoE Target");
}

U32 FCoETargetCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "FCoETargetCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: list\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
