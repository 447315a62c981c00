/*
 * Lists the LUNs that iSCSI sessions reach and owns the info child group. The list goes through
 * devices, portals, sessions, targets and LUNs in nested steps that fill shared vectors, and
 * prints the collected identifiers once, after the walk. A callback that returns false lets its
 * walk go on, so none here ends one early. The constructor creates the child, the destructor
 * deletes it, and Children hands it out in between.
 */
#include "ISCSILunCmdsProcessor.h"

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "ISCSILunInfoCmdsProcessor.h"
#include "LunInfoDisplay.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

// Belongs to the class, not to an instance: the constructor sets it, the destructor deletes the
// child and puts the null back.
ISCSILunInfoCmdsProcessor* ISCSILunCmdsProcessor::mpISCSILunInfoCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "LunList";
const OrbnStringT<char> OUT_LUNS = "Luns";

}  // namespace

ISCSILunCmdsProcessor::ISCSILunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                             OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                             U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSILunCmdsProcessor::ISCSILunCmdsProcessor()");
  mpISCSILunInfoCmdsProcessor =
      new ISCSILunInfoCmdsProcessor(this, "info", "-v", "use this command to get Zavren iSCSI Lun info", 0, 0);
}

ISCSILunCmdsProcessor::~ISCSILunCmdsProcessor() {
  OrbnSmartTimer trace("ISCSILunCmdsProcessor::~ISCSILunCmdsProcessor()");
  delete mpISCSILunInfoCmdsProcessor;
  mpISCSILunInfoCmdsProcessor = nullptr;
}

const CmdLeaf* ISCSILunCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren iSCSI Luns"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren iSCSI Luns"},
  };
  // Taken from the table itself: three rows give 3, and a new row needs no change here.
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> ISCSILunCmdsProcessor::Children() const { return {mpISCSILunInfoCmdsProcessor}; }

// Portals with an address, the sessions that start there, the targets that are those
// sessions' by name and address, and each target's LUNs.
U32 ISCSILunCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                         Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  // A failed start goes back to the caller as it is, before any list output.
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  std::vector<ZVBVIS_TGT_INFO> targets;
  std::vector<ZVBVIS_LUN_INFO> luns;
  const char* fn = "CmdListCommon";
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, fn, false, [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        ISCSICmdsProcessor::WalkPortals(device, kClass, fn, [&](U32, const ZVBVIS_ISCSI_PORTAL& portal) {
          // Portals without an address drop out before their sessions are walked; CmdGetPortal of
          // the info group skips them too.
          if (ISCSICmdsProcessor::IsZeroPortal(ISCSICmdsProcessor::PortalIdentifier(portal))) return false;
          ISCSICmdsProcessor::WalkSessions(device, kClass, fn, [&](U32 i, const ZVBVIS_SESS_INFO& session) {
            if (!ISCSICmdsProcessor::SessionOfPortal(portal, session)) return false;
            // The vector is reused for each session, so leftovers must go before the empty() test
            // below.
            targets.clear();
            if (device->GetiSCSITargets(targets) != 0 || targets.empty()) {
              OrbnDebug::Print(1, "%s::%s: No targets for session %d", kClass, fn, static_cast<int>(i));
              return false;
            }
            for (const ZVBVIS_TGT_INFO& target : targets) {
              if (!ISCSICmdsProcessor::TargetOfSession(target, session)) continue;
              luns.clear();
              // A failed LUN query costs only this target's LUNs; the loop goes on with the next
              // target.
              if (device->GetiSCSITargetLuns(target.ScsiTgtNum, luns) != 0) {
                OrbnDebug::Print(1, "%s::%s: Get LUNs failed for target %u", kClass, fn, target.ScsiTgtNum);
                continue;
              }
              for (const ZVBVIS_LUN_INFO& lun : luns) {
                // Duplicates are kept. One portal with two sessions, each with one matching target
                // of three LUNs, adds six identifiers.
                ids.push_back(ISCSICmdsProcessor::LunIdentifier(portal, session, LunNumber(lun)));
                OrbnDebug::Print(1, "%s::%s: Got Lun=%s", kClass, fn, ids.back().c_str());
              }
            }
            return false;
          });
          return false;
        });
        return false;
      });
  // Runs even when nothing was found, so an empty list still counts as success.
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_LUNS, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, fn);
  return CMD_SUCCESS;
}

