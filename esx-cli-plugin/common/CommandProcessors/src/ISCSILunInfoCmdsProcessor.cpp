/*
 * Resolves one LUN identifier step by step to a LUN record and displays it. CmdGetCommon splits
 * the identifier into words, lets CmdGetPortal find the device and portal, then narrows down to
 * the session with the given SID, that session's target and the LUN with the given number. Each
 * step needs the result of the one before, and the first that fails decides the error code, which
 * is both displayed and returned. The target and LUN lists are static members that a get refills
 * when it reaches them.
 */
#include "ISCSILunInfoCmdsProcessor.h"

#include <string.h>

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "LunInfoDisplay.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

// Shared by all calls. Each list keeps the records of the last query after the command returns, so
// CmdGetCommon clears it before filling it again.
std::vector<ZVBVIS_TGT_INFO> ISCSILunInfoCmdsProcessor::mTargetList;
std::vector<ZVBVIS_LUN_INFO> ISCSILunInfoCmdsProcessor::mLunList;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "LunInformation";
const OrbnStringT<char> OUT_LUN_INFO = "LunInfo";
const OrbnStringT<char> OUT_FUNCTION_NOT_FOUND = "Failed, iSCSI Function not found";
const OrbnStringT<char> OUT_PORTAL_NOT_FOUND = "Failed, iSCSI Portal not found";
const OrbnStringT<char> OUT_SESSION_NOT_FOUND = "Failed, iSCSI Session not found";
const OrbnStringT<char> OUT_TARGET_NOT_FOUND = "Failed, iSCSI Target not found";
const OrbnStringT<char> OUT_LUN_NOT_FOUND = "Failed, iSCSI LUN not found";

const char kGet[] = "CmdGetCommon";

}  // namespace

ISCSILunInfoCmdsProcessor::ISCSILunInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                     OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                     U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSILunInfoCmdsProcessor::ISCSILunInfoCmdsProcessor()");
}

ISCSILunInfoCmdsProcessor::~ISCSILunInfoCmdsProcessor() {
  OrbnSmartTimer trace("ISCSILunInfoCmdsProcessor::~ISCSILunInfoCmdsProcessor()");
}

const CmdLeaf* ISCSILunInfoCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "Get Zavren iSCSI LUN information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "Get Zavren iSCSI LUN information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 ISCSILunInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                            Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  // Whatever code BeginInfoGet fails with, the caller gets CMD_HELP, and no error is displayed
  // from here.
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  const ISCSICmdsProcessor::IdentifierWords w = ISCSICmdsProcessor::ScanIdentifierWords(id);
  // The four words must be Portal, Target, SID and LUN in any letter case, and both numbers must
  // be present, because sidValue and lunValue decide the matches further down.
  if (OrbnStringT<char>(w.portal).CompareNoCase("Portal") != 0 ||
      OrbnStringT<char>(w.target).CompareNoCase("Target") != 0 ||
      OrbnStringT<char>(w.sid).CompareNoCase("SID") != 0 || OrbnStringT<char>(w.lun).CompareNoCase("LUN") != 0 ||
      !w.hasSid || !w.hasLun) {
    OrbnDebug::Print(4, "%s::%s: Invalid identifier %s", kClass, kGet, id.c_str());
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // Displays and returns the same code, so what the user reads and what the caller gets cannot
  // differ.
  auto fail = [&](U32 code) {
    DisplayError(parent, code, format);
    return code;
  };
  VrnAutoRefCountObjPtr<XmISCSIDevice> device;
  ZVBVIS_ISCSI_PORTAL portal;
  // CmdGetPortal writes the portal only on a match, so it starts out as zeros.
  memset(&portal, 0, sizeof portal);
  // CmdGetPortal logs and returns a code but displays nothing, so the error is shown once, by
  // fail.
  const U32 rc = CmdGetPortal(parent, id, device, portal, format);
  if (rc != 0) {
    OrbnDebug::Print(4, "%s::%s: Matching Portal Not found", kClass, kGet);
    return fail(rc);
  }
  if (device.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: iSCSI Device Not found", kClass, kGet);
    return fail(CMD_FUNCTION_NOT_FOUND);
  }
  // Holds nothing until the walk finds a session, so it must not be read before the haveSession
  // test.
  ZVBVIS_SESS_INFO chosen;
  const bool haveSession =
      ISCSICmdsProcessor::WalkSessions(device, kClass, kGet, [&](U32, const ZVBVIS_SESS_INFO& session) {
        // Both conditions count. If SID 5 is asked for, a session 5 that belongs to another portal
        // is passed over and the walk goes on.
        if (!ISCSICmdsProcessor::SessionOfPortal(portal, session) || session.SessionUnique != w.sidValue) return false;
        chosen = session;
        return true;
      });
  if (!haveSession) {
    OrbnDebug::Print(4, "%s::%s: Session Not found", kClass, kGet);
    return fail(CMD_SESSION_NOT_FOUND);
  }
  mTargetList.clear();
  if (device->GetiSCSITargets(mTargetList) != 0) return fail(CMD_TARGET_NOT_FOUND);
  // Points into mTargetList, so that list must stay unchanged until ScsiTgtNum has been used for
  // the LUN query.
  const ZVBVIS_TGT_INFO* target = nullptr;
  for (const ZVBVIS_TGT_INFO& t : mTargetList) {
    if (!ISCSICmdsProcessor::TargetOfSession(t, chosen)) continue;
    target = &t;
    break;
  }
  if (target == nullptr) {
    OrbnDebug::Print(4, "%s::%s: Valid Target Not found", kClass, kGet);
    return fail(CMD_TARGET_NOT_FOUND);
  }
  mLunList.clear();
  // A failed query and a list without the wanted number end in the same code.
  if (device->GetiSCSITargetLuns(target->ScsiTgtNum, mLunList) != 0) return fail(CMD_LUN_NOT_FOUND);
  for (const ZVBVIS_LUN_INFO& lun : mLunList) {
    // The first LUN with the number is shown and ends the command, so there is one record of
    // output at most.
    if (LunNumber(lun) != w.lunValue) continue;
    DisplayLunInfo(parent, lun, format);
    return CMD_SUCCESS;
  }
  OrbnDebug::Print(1, "%s::%s: Matching LUN not found", kClass, kGet);
  return fail(CMD_LUN_NOT_FOUND);
}

// The identifier's whole portal part must be the portal's identifier, so that 10.1.1.1
// does not claim the LUNs behind 10.1.1.10.
U32 ISCSILunInfoCmdsProcessor::CmdGetPortal(MultipleCmdsProcessor*, OrbnStringT<char> identifier,
                                            VrnAutoRefCountObjPtr<XmISCSIDevice>& device, ZVBVIS_ISCSI_PORTAL& portal,
                                            Serializer::eOutputFormat) {
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kClass, "CmdGetPortal");
    return CMD_HOST_NOT_FOUND;
  }
  // Cut out once before the walk, as it is the same for each portal compared.
  const OrbnStringT<char> portalPart = ISCSICmdsProcessor::PortalPart(identifier);
  bool found = false;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdGetPortal", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& candidate, const ZVBVIS_PHY_PORT_INFO&, int) {
        // Passes the inner result outward, so a match ends the device walk as well and the first
        // matching portal is the one kept.
        return ISCSICmdsProcessor::WalkPortals(candidate, kClass, "CmdGetPortal",
                                               [&](U32, const ZVBVIS_ISCSI_PORTAL& p) {
                                                 const OrbnStringT<char> text = ISCSICmdsProcessor::PortalIdentifier(p);
                                                 if (ISCSICmdsProcessor::IsZeroPortal(text) || text != portalPart)
                                                   return false;
                                                 // The two out parameters are written together and
                                                 // only on a match; on the error returns the caller's
                                                 // values are untouched.
                                                 device = candidate;
                                                 portal = p;
                                                 found = true;
                                                 return true;
                                               });
      });
  if (found) return CMD_SUCCESS;
  OrbnDebug::Print(4, "%s::%s: Portal Not found", kClass, "CmdGetPortal");
  return CMD_PORTAL_NOT_FOUND;
}

void ISCSILunInfoCmdsProcessor::DisplayLunInfo(MultipleCmdsProcessor* parent, ZVBVIS_LUN_INFO lun,
                                               Serializer::eOutputFormat format) {
  DisplayLunRecord(parent, lun, format, kClass);
}

void ISCSILunInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                             Serializer::eOutputFormat format) {
  // The rows hold pointers into the constant strings above, which live as long as the program; a
  // temporary string here would leave a dangling pointer. CMD_INVALID_PARAM and CMD_HOST_NOT_FOUND
  // have no row, so for them the text comes from StorageErrorText, passed along with the table.
  static const CmdMessage kMessages[] = {{CMD_FUNCTION_NOT_FOUND, OUT_FUNCTION_NOT_FOUND.c_str()},
                                         {CMD_PORTAL_NOT_FOUND, OUT_PORTAL_NOT_FOUND.c_str()},
                                         {CMD_SESSION_NOT_FOUND, OUT_SESSION_NOT_FOUND.c_str()},
                                         {CMD_TARGET_NOT_FOUND, OUT_TARGET_NOT_FOUND.c_str()},
                                         {CMD_LUN_NOT_FOUND, OUT_LUN_NOT_FOUND.c_str()}};
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_LUN_INFO, kClass, true,
                      CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], StorageErrorText(code)));
}

