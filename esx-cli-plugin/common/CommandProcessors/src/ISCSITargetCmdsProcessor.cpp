/*
 * Lists a target identifier for each pairing of a portal and a session on the same device, and
 * owns the info child group. The walks over devices, portals and sessions are nested and append to
 * one vector, which is printed after the last device. No target records are read: the identifier
 * is built from the portal and the session alone, so a listed target may still have no record for
 * the info group to show.
 */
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

}  // namespace

ISCSITargetCmdsProcessor::ISCSITargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                   OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                   U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSITargetCmdsProcessor::ISCSITargetCmdsProcessor()");
  // Created with this object as parent and stored in the class-wide pointer; the destructor
  // deletes it and resets the pointer.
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
  // Follows the table, so the three rows give 3 without a separate constant.
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> ISCSITargetCmdsProcessor::Children() const { return {mpISCSITargetInfoCmdsProcessor}; }

// Every session of a device is listed under each of its portals, those without an
// address included.
U32 ISCSITargetCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                            Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  // The walk needs the host that BeginListWalk provides, so a failure ends the command here with
  // its code.
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdListCommon", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        ISCSICmdsProcessor::WalkPortals(device, kClass, "CmdListCommon", [&](U32, const ZVBVIS_ISCSI_PORTAL& portal) {
          // Walked again for each portal: a device with two portals and three sessions gives 2 x 3
          // = 6 identifiers.
          ISCSICmdsProcessor::WalkSessions(device, kClass, "CmdListCommon",
                                           [&](U32, const ZVBVIS_SESS_INFO& session) {
                                             // The identifier is stored first because the log line
                                             // reads it back through ids.back().
                                             ids.push_back(ISCSICmdsProcessor::TargetIdentifier(portal, session));
                                             OrbnDebug::Print(1, "%s::%s: Got Target=%s", kClass, "CmdListCommon",
                                                              ids.back().c_str());
                                             return false;
                                           });
          return false;
        });
        return false;
      });
  // Called for an empty list too, which is reported as success.
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_TARGETS, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdListCommon");
  return CMD_SUCCESS;
}

