/*
 * Lists the iSCSI portals that have an address and owns the info child group. CmdListCommon gets
 * the host from BeginListWalk, goes through the portals of each device and collects their
 * identifiers, then prints them in one go. The child lives from the constructor to the destructor
 * in a static pointer, which Children reads.
 */
#include "ISCSIPortalCmdsProcessor.h"

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "ISCSIPortalInfoCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

ISCSIPortalInfoCmdsProcessor* ISCSIPortalCmdsProcessor::mpISCSIPortalInfoCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "PortalList";
const OrbnStringT<char> OUT_PORTALS = "Portals";

}  // namespace

ISCSIPortalCmdsProcessor::ISCSIPortalCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                   OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                   U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSIPortalCmdsProcessor::ISCSIPortalCmdsProcessor()");
  // The child gets this object as its parent, and this class keeps the ownership: the destructor
  // deletes it.
  mpISCSIPortalInfoCmdsProcessor =
      new ISCSIPortalInfoCmdsProcessor(this, "info", "-p", "use this command to get Zavren iSCSI info", 0, 0);
}

ISCSIPortalCmdsProcessor::~ISCSIPortalCmdsProcessor() {
  OrbnSmartTimer trace("ISCSIPortalCmdsProcessor::~ISCSIPortalCmdsProcessor()");
  delete mpISCSIPortalInfoCmdsProcessor;
  mpISCSIPortalInfoCmdsProcessor = nullptr;
}

const CmdLeaf* ISCSIPortalCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren iSCSI portals"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren iSCSI portals"},
  };
  // Three rows give 3; the table is static, so the returned pointer stays valid after the call.
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> ISCSIPortalCmdsProcessor::Children() const { return {mpISCSIPortalInfoCmdsProcessor}; }

U32 ISCSIPortalCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                            Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk(kClass, args, host);
  // Without a usable start there is no host to walk, so the code is returned and no list is
  // printed.
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdListCommon", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        ISCSICmdsProcessor::WalkPortals(device, kClass, "CmdListCommon", [&](U32 k, const ZVBVIS_ISCSI_PORTAL& portal) {
          const OrbnStringT<char> id = ISCSICmdsProcessor::PortalIdentifier(portal);
          // The identifier text itself is tested, so it is built before the decision and reused
          // for the log and the list.
          if (ISCSICmdsProcessor::IsZeroPortal(id)) {
            OrbnDebug::Print(1, "%s::%s: Portal %d has no address", kClass, "CmdListCommon", static_cast<int>(k));
            return false;
          }
          OrbnDebug::Print(1, "%s::%s: Got Portal=%s", kClass, "CmdListCommon", id.c_str());
          // Nothing is merged: a portal identifier found on two devices is listed twice.
          ids.push_back(id);
          return false;
        });
        // Goes on to the next device whatever the portal walk returned.
        return false;
      });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_PORTALS, ids);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdListCommon");
  return CMD_SUCCESS;
}

