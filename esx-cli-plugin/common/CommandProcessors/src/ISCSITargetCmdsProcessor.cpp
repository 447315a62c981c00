#include "ISCSITargetCmdsProcessor.h"

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "ISCSITargetInfoCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

ISCSITargetInfoCmdsProcessor* ISCSITargetCmdsProcessor::mpISCSITargetInfoCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "TargetList";
const OrbnStringT<char> OUT_TARGETS = "Targets";

const char kClass[] = "ISCSITargetCmdsProcessor";

}  // namespace

ISCSITargetCmdsProcessor::ISCSITargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                   OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                   U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSITargetCmdsProcessor::ISCSITargetCmdsProcessor()");
  mpISCSITargetInfoCmdsProcessor =
      new ISCSITargetInfoCmdsProcessor(this, "info", "-v", "use this command to get Zavren iSCSI target info", 0, 0);
}

ISCSITargetCmdsProcessor::~ISCSITargetCmdsProcessor() {
  OrbnSmartTimer trace("ISCSITargetCmdsProcessor::~ISCSITargetCmdsProcessor()");
  delete mpISCSITargetInfoCmdsProcessor;
  mpISCSITargetInfoCmdsProcessor = nullptr;
}

const CmdLeaf* ISCSITargetCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren iSCSI Targets"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren iSCSI Targets"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> ISCSITargetCmdsProcessor::Children() const { return {mpISCSITargetInfoCmdsProcessor}; }

U32 ISCSITargetCmdsProcessor::CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "ISCSITargetCmdsProcessor::CmdList: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 ISCSITargetCmdsProcessor::CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "ISCSITargetCmdsProcessor::CmdListCli: Entered");
  return CmdListCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Every session of a device is listed under each of its portals, those without an
// address included.
U32 ISCSITargetCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                            Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdListCommon", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        ISCSICmdsProcessor::WalkPortals(device, kClass, "CmdListCommon", [&](U32, const ZVBVIS_ISCSI_PORTAL& portal) {
          ISCSICmdsProcessor::WalkSessions(device, kClass, "CmdListCommon",
                                           [&](U32, const ZVBVIS_SESS_INFO& session) {
                                             ids.push_back(ISCSICmdsProcessor::TargetIdentifier(portal, session));
                                             OrbnDebug::Print(1, "%s::%s: Got Target=%s", kClass, "CmdListCommon",
                                                              ids.back().c_str());
                                             return false;
                                           });
          return false;
        });
        return false;
      });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_TARGETS, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdListCommon");
  return CMD_SUCCESS;
}

U32 ISCSITargetCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "iSCSI");
}

U32 ISCSITargetCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "ISCSITargetCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: list\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
