/*
 * Shows one iSCSI function in full, chosen by its identifier. The get command checks the
 * identifier, walks the host's iSCSI devices until one produces the same text, then gathers that
 * device's portals and sessions into vectors and hands everything to the display routine. The
 * display writes one nested structure, and its begin and end calls must stay balanced. Failures
 * detected after the argument check go through DisplayError, which uses the same outer names as a
 * successful answer. Walking, matching text and address formatting come from ISCSICmdsProcessor.
 */
#include "ISCSIInfoCmdsProcessor.h"

#include <string.h>

#include "CmdStatus.h"
#include "ISCSICmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmOrbnObjImp.h"

namespace {

// This name and OUT_ISCSI_INFO are also passed to DisplayStorageError, so renaming either changes
// both the success and the error output.
const OrbnStringT<char> OUT_STRUCT_NAME = "ISCSIInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_ISCSI_INFO = "ISCSIInfo";
const OrbnStringT<char> OUT_ISCSI_INFO_LIST = "ISCSIInfoList";
const OrbnStringT<char> OUT_MAC_ADDRESS = "MAC Address";
const OrbnStringT<char> OUT_MTU = "MTU";
const OrbnStringT<char> OUT_DEVICE_ID = "Device Id";
const OrbnStringT<char> OUT_DRIVER_NAME = "Driver Name";
const OrbnStringT<char> OUT_DRIVER_VERSION = "Driver Version";
const OrbnStringT<char> OUT_FW_VERSION = "Firmware Version";
const OrbnStringT<char> OUT_PCI_DOMAIN_NUM = "Pci Domain Number";
const OrbnStringT<char> OUT_PCI_BUS_NUM = "Pci Bus Number";
const OrbnStringT<char> OUT_PCI_DEVICE_NUM = "Pci Device Number";
const OrbnStringT<char> OUT_PCI_FUNCTION_NUM = "Pci Function Number";
const OrbnStringT<char> OUT_PHY_PORT_NUM = "Physical Port Number";
// The portal names work as a pair, as do the session names below: the first labels the field that
// holds the list, the second the structure of each element in it.
const OrbnStringT<char> OUT_PORTALS = "Portals";
const OrbnStringT<char> OUT_PORTAL_LIST = "PortalList";
const OrbnStringT<char> OUT_PORTAL_NUMBER = "Portal Number";
const OrbnStringT<char> OUT_IPV4_ADDRESS = "IPv4 Address";
const OrbnStringT<char> OUT_IPV4_PORT_NUMBER = "IPv4 Port Number";
const OrbnStringT<char> OUT_IPV6_ADDRESS = "IPv6 Address";
const OrbnStringT<char> OUT_IPV6_PORT_NUMBER = "IPv6 Port Number";
const OrbnStringT<char> OUT_SESSIONS = "Sessions";
const OrbnStringT<char> OUT_SESSION_LIST = "SessionList";
const OrbnStringT<char> OUT_SESSION_NUMBER = "Session Number";
const OrbnStringT<char> OUT_SESSION = "Session";
const OrbnStringT<char> OUT_INITIAL_R2T = "Initial R2T";
const OrbnStringT<char> OUT_IMM_DATA = "Immediate Data";
const OrbnStringT<char> OUT_DATA_SEQ_IN_ORDER = "Data Sequence In Order";
const OrbnStringT<char> OUT_DATA_PDU_IN_ORDER = "Data Pdu In Order";
const OrbnStringT<char> OUT_HEADER_DIGEST = "Header Digest";
const OrbnStringT<char> OUT_DATA_DIGEST = "Data Digest";
const OrbnStringT<char> OUT_MAX_OUT_R2T = "Max Outstanding R2T";
const OrbnStringT<char> OUT_FIRST_DATA_BURST_LEN = "First Data Burst Length";
const OrbnStringT<char> OUT_ERL = "Error Recovery Level";
const OrbnStringT<char> OUT_ENABLED = "Enabled";
const OrbnStringT<char> OUT_DISABLED = "Disabled";
// Stands in for Enabled or Disabled when the function has no session to take a flag from.
const OrbnStringT<char> OUT_NA = "NA";

// The log lines of DisplayISCSIInfo and its DisplayFields object share this text as the function
// name.
const char kDisplay[] = "DisplayISCSIInfo";

}  // namespace

// Creates no children and sets no members: the group consists of its leaves, and their work is
// done in static methods.
ISCSIInfoCmdsProcessor::ISCSIInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                               OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                               U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("ISCSIInfoCmdsProcessor::ISCSIInfoCmdsProcessor()");
}

ISCSIInfoCmdsProcessor::~ISCSIInfoCmdsProcessor() {
  OrbnSmartTimer trace("ISCSIInfoCmdsProcessor::~ISCSIInfoCmdsProcessor()");
}

const CmdLeaf* ISCSIInfoCmdsProcessor::Leaves(size_t& count) const {
  // Only the two get rows carry kOneArgument and a refusal handler, which is built from this
  // class's DisplayError; help has neither.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren iSCSI function information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren iSCSI function information", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

U32 ISCSIInfoCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                         Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  // Whatever code BeginInfoGet fails with, the command answers CMD_HELP and writes no error
  // structure here.
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  // Turns away identifiers of another kind, such as a portal's, before the host is fetched. The
  // comparison ignores letter case, in line with the lower-cased match further down.
  if (IdentifierPrefix(id).CompareNoCase("iSCSI") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid iSCSI identifier %s", kClass, "CmdGetCommon", id.c_str());
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  // Both sides of the comparison are lower-cased, because ISCSIIdentifier prints the MAC in upper
  // case: a user's "iscsi_00:11:22:aa:bb:cc" has to find "iSCSI_00:11:22:AA:BB:CC". The wanted
  // text is prepared once, outside the walk.
  const OrbnStringT<char> wanted = LowerCopy(id);
  // Stays empty unless the visitor finds the device, and so serves as the "not found" test after
  // the walk, which returns no status itself.
  VrnAutoRefCountObjPtr<XmISCSIDevice> match;
  ZVBVIS_PHY_PORT_INFO record;
  memset(&record, 0, sizeof record);
  ISCSICmdsProcessor::WalkISCSIDevices(
      host, kClass, "CmdGetCommon", true,
      [&](VrnAutoRefCountObjPtr<XmISCSIDevice>& device, const ZVBVIS_PHY_PORT_INFO& port, int instance) {
        if (LowerCopy(ISCSICmdsProcessor::ISCSIIdentifier(port)) != wanted) {
          OrbnDebug::Print(1, "%s::%s: iSCSI device does not match for instance=%d", kClass, "CmdGetCommon", instance);
          return false;
        }
        OrbnDebug::Print(1, "%s::%s: Got valid iSCSI port", kClass, "CmdGetCommon");
        // Device and port record are copied out because the walk's own variables end with it.
        // Answering true stops at the first match, so a later device with the same MAC is not
        // considered.
        match = device;
        record = port;
        return true;
      });
  if (match.IsEmpty()) {
    OrbnDebug::Print(1, "%s::%s: iSCSI device does not match to any instance", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_ADAPTER_NOT_FOUND, format);
    OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
    return CMD_ADAPTER_NOT_FOUND;
  }
  std::vector<ZVBVIS_ISCSI_PORTAL> portals;
  // Answering false collects every portal that can be read. Unreadable ones are logged and left
  // out by the walk, so the vector may be shorter than the device's portal count and the command
  // still succeeds; the sessions below are gathered the same way.
  ISCSICmdsProcessor::WalkPortals(match, kClass, "CmdGetCommon", [&](U32, const ZVBVIS_ISCSI_PORTAL& portal) {
    portals.push_back(portal);
    return false;
  });
  std::vector<ZVBVIS_SESS_INFO> sessions;
  ISCSICmdsProcessor::WalkSessions(match, kClass, "CmdGetCommon", [&](U32, const ZVBVIS_SESS_INFO& session) {
    sessions.push_back(session);
    return false;
  });
  DisplayISCSIInfo(parent, record, portals, sessions, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return CMD_SUCCESS;
}

// The vectors may be empty: their lists are then written without elements. The nesting is output,
// outer structure, ISCSIInfo field, list, one ISCSIInfoList structure, and inside that the port
// fields, the two lists and the session parameters.
void ISCSIInfoCmdsProcessor::DisplayISCSIInfo(MultipleCmdsProcessor* parent, ZVBVIS_PHY_PORT_INFO port,
                                              std::vector<ZVBVIS_ISCSI_PORTAL> portals,
                                              std::vector<ZVBVIS_SESS_INFO> sessions,
                                              Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, kDisplay);
  // Carries the output node with the class and function names, so that the calls below need to
  // give only label and value.
  const DisplayFields out = {parent, kClass, kDisplay};
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_ISCSI_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  // The list always has this single element, since one call shows one function.
  parent->begin_struct_output(OUT_ISCSI_INFO_LIST);
  // A scratch string, used again for the device id and for each session's address pair; every use
  // has to be written out before the next assignment.
  OrbnStringT<char> t = MacText(port.MAC);
  out.Text(OUT_MAC_ADDRESS, t);
  out.Number(OUT_MTU, port.MTU);
  // Two is the least number of hex digits, not the most: 5 becomes "0x05", while 0x1234 becomes
  // "0x1234".
  t.Format("0x%02x", port.DeviceID);
  out.Text(OUT_DEVICE_ID, t);
  out.Text(OUT_DRIVER_NAME, XmFieldText(port.DriverName));
  out.Text(OUT_DRIVER_VERSION, XmFieldText(port.DriverVersion));
  out.Text(OUT_FW_VERSION, XmFieldText(port.FWVersion));
  out.Number(OUT_PCI_DOMAIN_NUM, port.PciDomainNum);
  out.Number(OUT_PCI_BUS_NUM, port.PciBusNum);
  out.Number(OUT_PCI_DEVICE_NUM, port.PciDeviceNum);
  out.Number(OUT_PCI_FUNCTION_NUM, port.PciFunctionNum);
  out.Number(OUT_PHY_PORT_NUM, port.PhyPortNum);

  parent->begin_field_output(OUT_PORTALS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (size_t i = 0; i < portals.size(); ++i) {
    const ZVBVIS_ISCSI_PORTAL& p = portals[i];
    parent->begin_struct_output(OUT_PORTAL_LIST);
    OrbnDebug::Print(1, "%s::%s: portal %d:", kClass, kDisplay, static_cast<int>(i));
    // This is the position in the vector, not the device's index. If the device's portal 1 could
    // not be read, its portal 2 appears here as number 1.
    out.Number(OUT_PORTAL_NUMBER, static_cast<U32>(i));
    out.Text(OUT_IPV4_ADDRESS, ISCSICmdsProcessor::AddressText(true, p.IPv4Addr, p.IPv6Addr));
    out.Number(OUT_IPV4_PORT_NUMBER, p.IPv4PortNum);
    out.Text(OUT_IPV6_ADDRESS, ISCSICmdsProcessor::AddressText(false, p.IPv4Addr, p.IPv6Addr));
    out.Number(OUT_IPV6_PORT_NUMBER, p.IPv6PortNum);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();

  parent->begin_field_output(OUT_SESSIONS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (size_t i = 0; i < sessions.size(); ++i) {
    const ZVBVIS_SESS_INFO& s = sessions[i];
    parent->begin_struct_output(OUT_SESSION_LIST);
    OrbnDebug::Print(1, "%s::%s: session %d:", kClass, kDisplay, static_cast<int>(i));
    out.Number(OUT_SESSION_NUMBER, static_cast<U32>(i));
    // The IPv6 form has no blank after "to".
    if (s.InitIsIPv4 != 0 && s.TgtIsIPv4 != 0)
      t = ISCSICmdsProcessor::AddressText(true, s.InitIPv4Addr, s.InitIPv6Addr) + " to " +
          ISCSICmdsProcessor::AddressText(true, s.TgtIPv4Addr, s.TgtIPv6Addr);
    else
      t = ISCSICmdsProcessor::AddressText(false, s.InitIPv4Addr, s.InitIPv6Addr) + " to" +
          ISCSICmdsProcessor::AddressText(false, s.TgtIPv4Addr, s.TgtIPv6Addr);
    out.Text(OUT_SESSION, t);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();

  // The remaining parameters are taken from the first readable session alone, and other sessions'
  // values are not shown. The pointer stays valid because the vector is not changed after this.
  const ZVBVIS_SESS_INFO* first = sessions.empty() ? nullptr : &sessions[0];
  // Takes a pointer to member so that one lambda serves all the flags. The field is read only when
  // there is a session; without one the text is "NA", otherwise any non-zero value counts as
  // Enabled.
  auto flag = [&](const OrbnStringT<char>& label, uint8_t ZVBVIS_SESS_INFO::*field) {
    out.Text(label, first == nullptr ? OUT_NA : first->*field != 0 ? OUT_ENABLED : OUT_DISABLED);
  };
  flag(OUT_INITIAL_R2T, &ZVBVIS_SESS_INFO::InitialR2T);
  flag(OUT_IMM_DATA, &ZVBVIS_SESS_INFO::ImmediateData);
  flag(OUT_DATA_SEQ_IN_ORDER, &ZVBVIS_SESS_INFO::DataSequenceInOrder);
  flag(OUT_DATA_PDU_IN_ORDER, &ZVBVIS_SESS_INFO::DataPDUInOrder);
  flag(OUT_HEADER_DIGEST, &ZVBVIS_SESS_INFO::HeaderDigest);
  flag(OUT_DATA_DIGEST, &ZVBVIS_SESS_INFO::DataDigest);
  // Numeric fields have no "NA": without a session they print 0, so a 0 here can also be a value
  // that the session reported. The flags above tell the two cases apart.
  out.Number(OUT_MAX_OUT_R2T, first ? first->MaxOutstandingR2T : 0);
  out.Number(OUT_FIRST_DATA_BURST_LEN, first ? first->FirstBurstLength : 0);
  out.Number(OUT_ERL, first ? first->ErrorRecoveryLevel : 0);

  // Closes in the reverse of the opening order: the ISCSIInfoList structure, its list, the
  // ISCSIInfo field, the outer structure and the output itself.
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, kDisplay);
}

// Keeps an error under the same structure and field names as a successful get, so both answers
// have the same outer shape.
void ISCSIInfoCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format) {
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_ISCSI_INFO, kClass);
}

