/*
 * Shows the target behind one iSCSI target identifier, with the session that the identifier names.
 * CmdGetCommon checks the words, finds the first device with the given portal, then looks there
 * for a session with the given SID and a target record of the same name. DisplayISCSITargetInfo
 * writes the record as soon as it is found. If none was shown, Listed goes over the devices once
 * more, only to choose between two error codes.
 */
#include "ISCSITargetInfoCmdsProcessor.h"

#include <vector>

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmOrbnObjImp.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "TargetInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_TARGET_INFO = "TargetInfo";
const OrbnStringT<char> OUT_TARGET_INFO_LIST = "TargetInfoList";
const OrbnStringT<char> OUT_TARGET_IQN_NAME = "Target Iqn Name";
const OrbnStringT<char> OUT_SCSI_TARGET_NUMBER = "Scsi Target Number";
const OrbnStringT<char> OUT_MAC_ADDRESS = "MAC Address";
const OrbnStringT<char> OUT_IPV4_ADDRESS = "IPv4 Address";
const OrbnStringT<char> OUT_IPV6_ADDRESS = "IPv6 Address";
const OrbnStringT<char> OUT_LUN_COUNT = "Lun Count";
const OrbnStringT<char> OUT_SESSIONS = "Sessions";
const OrbnStringT<char> OUT_SESSION_LIST = "SessionList";
const OrbnStringT<char> OUT_TARGET_NOT_FOUND = "Failed, iSCSI Target not found";

const char kDisplay[] = "DisplayISCSITargetInfo";

}  // namespace

ISCSITargetInfoCmdsProcessor::ISCSITargetInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                           OrbnStringT<char> option, OrbnStringT<char> description,
                                                           U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSITargetInfoCmdsProcessor::ISCSITargetInfoCmdsProcessor()");
}

ISCSITargetInfoCmdsProcessor::~ISCSITargetInfoCmdsProcessor() {
  OrbnSmartTimer trace("ISCSITargetInfoCmdsProcessor::~ISCSITargetInfoCmdsProcessor()");
}

const CmdLeaf* ISCSITargetInfoCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren iSCSI target information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren iSCSI target information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 ISCSITargetInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                               Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  // Ends with CMD_HELP for whatever reason the start failed, with nothing displayed by this
  // method.
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  const ISCSICmdsProcessor::IdentifierWords w = ISCSICmdsProcessor::ScanIdentifierWords(id);
  // Logged before the check, so the words of a refused identifier can be read in the log too.
  OrbnDebug::Print(1, "%s::%s: Got szPortalStr=%s, szTargetStr=%s, szSidStr=%s, Sid=%llu", kClass, "CmdGetCommon",
                   w.portal, w.target, w.sid, w.sidValue);
  // A missing SID number is not refused here. It is caught by the hasSid tests below and ends in
  // the same CMD_INVALID_PARAM.
  if (OrbnStringT<char>(w.portal).CompareNoCase("Portal") != 0 ||
      OrbnStringT<char>(w.target).CompareNoCase("Target") != 0 || OrbnStringT<char>(w.sid).CompareNoCase("SID") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid identifier %s", kClass, "CmdGetCommon", id.c_str());
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "%s::%s: Got User Sid=%llu", kClass, "CmdGetCommon", w.sidValue);
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  // Both the search and the later call of Listed need the host, so its absence is reported before
  // either.
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  // The whole portal part must be the portal's identifier, so that 10.1.1.1 does not
  // claim the sessions of 10.1.1.10.
  const OrbnStringT<char> portalPart = ISCSICmdsProcessor::PortalPart(id);
  VrnAutoRefCountObjPtr<XmISCSIDevice> match;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdGetCommon", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        return ISCSICmdsProcessor::WalkPortals(device, kClass, "CmdGetCommon",
                                               [&](U32, const ZVBVIS_ISCSI_PORTAL& portal) {
                                                 // Portals without an address are not skipped,
                                                 // because the target list prints identifiers for
                                                 // them as well.
                                                 if (ISCSICmdsProcessor::PortalIdentifier(portal) != portalPart)
                                                   return false;
                                                 // Keeps the first device that has the portal; the
                                                 // session search below looks at this device alone.
                                                 match = device;
                                                 return true;
                                               });
      });
  // Set only after the record has been written. It keeps error output from following a successful
  // answer.
  bool shown = false;
  // Without a SID number, sidValue says nothing about the request, so no session may be compared
  // with it.
  if (!match.IsEmpty() && w.hasSid) {
    ISCSICmdsProcessor::WalkSessions(match, kClass, "CmdGetCommon", [&](U32 j, const ZVBVIS_SESS_INFO& session) {
      if (session.SessionUnique != w.sidValue) return false;
      std::vector<ZVBVIS_TGT_INFO> targets;
      // A failed query is only logged. The walk goes on, and if no other session leads to a
      // record, the error is chosen after it.
      if (match->GetiSCSITargets(targets) != 0) {
        OrbnDebug::Print(1, "%s::%s: Get iSCSI targets failed for session %d", kClass, "CmdGetCommon",
                         static_cast<int>(j));
        return false;
      }
      for (const ZVBVIS_TGT_INFO& target : targets) {
        // Matched by name, and the first record with the session's target name is taken.
        if (!ISCSICmdsProcessor::SameTargetName(target, session)) continue;
        DisplayISCSITargetInfo(parent, j, session, target, format);
        shown = true;
        // Ends the walk, so that a second match cannot write another complete answer.
        return true;
      }
      OrbnDebug::Print(1, "%s::%s: No target record for session %d", kClass, "CmdGetCommon", static_cast<int>(j));
      return false;
    });
  }
  if (!shown) {
    OrbnDebug::Print(1, "%s::%s: iSCSI Target does not match to any instance", kClass, "CmdGetCommon");
    // The list names this session (under this portal of some device) although no record of
    // it can be shown: the identifier is right, its target is not found.
    const U32 code = w.hasSid && Listed(host, portalPart, w.sidValue) ? static_cast<U32>(CMD_TARGET_NOT_FOUND)
                                                                     : static_cast<U32>(CMD_INVALID_PARAM);
    DisplayError(parent, code, format);
    return code;
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return CMD_SUCCESS;
}

// Writes one complete answer: the target's own fields first, then a session list. Finding and
// matching the two records is the caller's task, as nothing here checks that they belong together.
void ISCSITargetInfoCmdsProcessor::DisplayISCSITargetInfo(MultipleCmdsProcessor* parent, U32 sessionIndex,
                                                          ZVBVIS_SESS_INFO session, ZVBVIS_TGT_INFO target,
                                                          Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, kDisplay);
  // Bundles the output object with the class and method names, so the field calls below need not
  // repeat them.
  const DisplayFields out = {parent, kClass, kDisplay};
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_TARGET_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_TARGET_INFO_LIST);
  out.Text(OUT_TARGET_IQN_NAME, XmFieldText(target.TargetName));
  out.Number(OUT_SCSI_TARGET_NUMBER, target.ScsiTgtNum);
  const OrbnStringT<char> mac = MacText(target.MAC);
  out.Text(OUT_MAC_ADDRESS, mac);
  // Both address fields are always written. The flag picks the family, true for IPv4 and false for
  // IPv6, with no test of which one the target uses.
  out.Text(OUT_IPV4_ADDRESS, ISCSICmdsProcessor::AddressText(true, target.IPv4Addr, target.IPv6Addr));
  out.Text(OUT_IPV6_ADDRESS, ISCSICmdsProcessor::AddressText(false, target.IPv4Addr, target.IPv6Addr));
  out.Number(OUT_LUN_COUNT, target.LunCount);
  parent->begin_field_output(OUT_SESSIONS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  // The list holds exactly one entry, the session that the identifier named.
  parent->begin_struct_output(OUT_SESSION_LIST);
  ISCSICmdsProcessor::DisplaySessionFields(parent, sessionIndex, session, kClass, kDisplay);
  // Closes the levels in the reverse order of their opening: the session struct first, the whole
  // output last.
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, kDisplay);
}

// Whether the target list prints the identifier: a device with that portal has a session
// with that SID.
bool ISCSITargetInfoCmdsProcessor::Listed(VrnAutoRefCountObjPtr<XmHost>& host, const OrbnStringT<char>& portalPart,
                                          unsigned long long sid) {
  bool listed = false;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdGetCommon", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        // Stops at the first portal with the wanted identifier; the device itself need not be
        // remembered, as only a yes or no is wanted.
        const bool atPortal =
            ISCSICmdsProcessor::WalkPortals(device, kClass, "CmdGetCommon", [&](U32, const ZVBVIS_ISCSI_PORTAL& portal) {
              return ISCSICmdsProcessor::PortalIdentifier(portal) == portalPart;
            });
        // The session walk is skipped for a device without the portal. Portal and SID must be
        // found on the same device, so a portal on one and the SID on another do not count.
        listed = atPortal && ISCSICmdsProcessor::WalkSessions(device, kClass, "CmdGetCommon",
                                                             [&](U32, const ZVBVIS_SESS_INFO& session) {
                                                               return session.SessionUnique == sid;
                                                             });
        // Stopping at the first hit matters: a later device would otherwise overwrite the true
        // with its own result.
        return listed;
      });
  return listed;
}

void ISCSITargetInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                Serializer::eOutputFormat format) {
  // Only CMD_TARGET_NOT_FOUND brings its own text. For other codes a null pointer is passed, and
  // the wording is left to DisplayStorageError.
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_TARGET_INFO, kClass, true,
                      code == CMD_TARGET_NOT_FOUND ? OUT_TARGET_NOT_FOUND.c_str() : nullptr);
}

