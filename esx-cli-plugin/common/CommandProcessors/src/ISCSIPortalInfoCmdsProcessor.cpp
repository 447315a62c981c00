/*
 * Shows one iSCSI portal together with the sessions of its device. CmdGetCommon checks the leading
 * word of the identifier, walks devices and portals until one portal's identifier equals the given
 * text, then copies the device's sessions and hands everything to DisplayISCSIPortalInfo. Output
 * starts only after the search is over, so a request ends either in an error or in a full record,
 * not in a mix of both.
 */
#include "ISCSIPortalInfoCmdsProcessor.h"

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "PortalInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_PORTAL_INFO = "PortalInfo";
const OrbnStringT<char> OUT_PORTAL_INFO_LIST = "PortalInfoList";
const OrbnStringT<char> OUT_PORTAL_IP_ADDRESS = "Portal IP Address";
const OrbnStringT<char> OUT_SESSIONS = "Sessions";
const OrbnStringT<char> OUT_SESSION_LIST = "SessionList";

}  // namespace

ISCSIPortalInfoCmdsProcessor::ISCSIPortalInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                           OrbnStringT<char> option, OrbnStringT<char> description,
                                                           U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSIPortalInfoCmdsProcessor::ISCSIPortalInfoCmdsProcessor()");
}

ISCSIPortalInfoCmdsProcessor::~ISCSIPortalInfoCmdsProcessor() {
  OrbnSmartTimer trace("ISCSIPortalInfoCmdsProcessor::~ISCSIPortalInfoCmdsProcessor()");
}

const CmdLeaf* ISCSIPortalInfoCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren iSCSI function information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren iSCSI function information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 ISCSIPortalInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                               Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  // The exact failure is dropped here: the caller sees CMD_HELP for each of them.
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  // Only the leading word is checked at this point. A wrong address after it passes and is caught
  // when no portal matches.
  if (IdentifierPrefix(id).CompareNoCase("Portal") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid Portal identifier %s", kClass, "CmdGetCommon", id.c_str());
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  VrnAutoRefCountObjPtr<XmISCSIDevice> match;
  // Filled together with match, so it has a meaning only once match is not empty.
  ZVBVIS_ISCSI_PORTAL found;
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdGetCommon", false,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO&, int) {
        // Returns the portal walk's result, so that a hit also stops the walk over devices.
        return ISCSICmdsProcessor::WalkPortals(
            device, kClass, "CmdGetCommon", [&](U32 k, const ZVBVIS_ISCSI_PORTAL& portal) {
              if (ISCSICmdsProcessor::PortalIdentifier(portal).CompareNoCase(id.c_str()) != 0) {
                OrbnDebug::Print(1, "%s::%s: iSCSI Portal does not match for instance=%d", kClass,
                                 "CmdGetCommon", static_cast<int>(k));
                return false;
              }
              OrbnDebug::Print(1, "%s::%s: Got valid iSCSI Portal", kClass, "CmdGetCommon");
              match = device;
              found = portal;
              return true;
            });
      });
  // An empty match means that no portal was found. The user gets CMD_INVALID_PARAM, the same code
  // as for a wrong leading word.
  if (match.IsEmpty()) {
    OrbnDebug::Print(1, "%s::%s: iSCSI Portal does not match to any instance", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  std::vector<ZVBVIS_SESS_INFO> sessions;
  // Returning false for each session collects them all, whichever portal they start at. They are
  // copied, so the display does not depend on the walk.
  ISCSICmdsProcessor::WalkSessions(match, kClass, "CmdGetCommon", [&](U32, const ZVBVIS_SESS_INFO& session) {
    sessions.push_back(session);
    return false;
  });
  DisplayISCSIPortalInfo(parent, found, sessions, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return CMD_SUCCESS;
}

// The begin and end calls nest as output, struct, field, list, struct, field, list, with one more
// struct for each session. They must be closed in exactly the reverse order, so a new level needs
// both of its calls.
void ISCSIPortalInfoCmdsProcessor::DisplayISCSIPortalInfo(MultipleCmdsProcessor* parent, ZVBVIS_ISCSI_PORTAL portal,
                                                          std::vector<ZVBVIS_SESS_INFO> sessions,
                                                          Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayISCSIPortalInfo");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_PORTAL_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_PORTAL_INFO_LIST);
  // The flag decides which of the two addresses is turned into text; the other one is not shown.
  const OrbnStringT<char> address = ISCSICmdsProcessor::AddressText(portal.IsIPv4 != 0, portal.IPv4Addr, portal.IPv6Addr);
  parent->output_field(OUT_PORTAL_IP_ADDRESS, address);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kClass, "DisplayISCSIPortalInfo", OUT_PORTAL_IP_ADDRESS.c_str(),
                   address.c_str());
  parent->begin_field_output(OUT_SESSIONS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  // With no sessions the loop writes nothing, but the list around it is still opened and closed,
  // so the field is present and empty.
  for (size_t i = 0; i < sessions.size(); ++i) {
    parent->begin_struct_output(OUT_SESSION_LIST);
    // The number shown is the position in the vector: three sessions are passed as 0, 1 and 2.
    ISCSICmdsProcessor::DisplaySessionFields(parent, static_cast<U32>(i), sessions[i], kClass,
                                             "DisplayISCSIPortalInfo");
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "DisplayISCSIPortalInfo");
}

void ISCSIPortalInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                Serializer::eOutputFormat format) {
  // Errors use the same structure and field names as a successful answer. No text of its own is
  // passed for any code, unlike in the LUN and target info groups.
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_PORTAL_INFO, kClass);
}

