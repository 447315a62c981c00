/*
 * Prints the DCBX state of one port, chosen by its port identifier. Both get commands go through
 * CmdGetCommon, which resolves the port, refuses ports that lack the feature, reads the DCBX
 * information and the current configuration, and only then calls DisplayDCBXInfo. A failure on the
 * way goes to DisplayError instead, so CmdGetCommon writes either a report or an error frame. In
 * the report the configuration supplies the enable state, protocol, operational bits and default
 * priority, and the information record supplies the local and remote tables. Writer handles the
 * nesting of fields, lists and structures.
 */
#include "PhysicalPortDCBXCmdsProcessor.h"

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"

namespace {

const char kCls[] = "PhysicalPortDCBXCmdsProcessor";

// The same labels go into the XML and the text output, so changing a spelling changes what a
// program reading the XML has to look for.
const OrbnStringT<char> OUT_STRUCT_NAME = "DCBXInformation";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_DCBX_INFO = "Dcbx Info";
const OrbnStringT<char> OUT_DCBX_INFO_LIST = "DCBXInfoList";
const OrbnStringT<char> OUT_DCB = "DCB";
const OrbnStringT<char> OUT_DCB_PROTO = "Dcb Protocol";
const OrbnStringT<char> OUT_PRIORITY_TAGGING = "Priority Tagging";
const OrbnStringT<char> OUT_PRIO_TAGGING_VAL = "Priority Tagging Values";
const OrbnStringT<char> OUT_PRIO_TAGGING_LIST = "PriorityTaggingList";
const OrbnStringT<char> OUT_NETWORKING_PRI = "Networking PRI";
const OrbnStringT<char> OUT_FCOE_PRI = "Fcoe PRI";
const OrbnStringT<char> OUT_ISCSI_PRI = "Iscsi PRI";
const OrbnStringT<char> OUT_PRIO_FLOW_CONTROL = "Priority Flow Control";
const OrbnStringT<char> OUT_PRIO_FLOW_CONTROL_VAL = "Priority Flow Control Values";
const OrbnStringT<char> OUT_PRIO_FLOW_CONTROL_LIST = "PriorityFlowControlList";
const OrbnStringT<char> OUT_PFC_ENABLED_ON_PRIO = "Pfc Enabled On Priorities";
const OrbnStringT<char> OUT_PFC_DISABLED_ON_PRIO = "Pfc Disabled On Priorities";
const OrbnStringT<char> OUT_ENHANCED_TX_SELECTION = "Enhanced Transmission Selection";
const OrbnStringT<char> OUT_PRIO_TO_PRIO_GRP_MAPPING = "Priority To Priority Group Mapping";
const OrbnStringT<char> OUT_PRIO_TO_PRIO_GRP_MAPPING_LIST = "PriorityToPriorityGroupMappingList";
const OrbnStringT<char> OUT_PRIO_IN_PRIO_GRP = "Priorities In Priority Group";
const OrbnStringT<char> OUT_PRIO_GRP_BW = "Priority Group Bandwidth";
const OrbnStringT<char> OUT_PRIO_GRP_BW_LIST = "PriorityGroupBandwidthList";
const OrbnStringT<char> OUT_PRIO_GRP = "Priority Group";
const OrbnStringT<char> OUT_BANDWIDTH = "Bandwidth";
const OrbnStringT<char> OUT_DCBX_ADVANCED = "Dcbx Advanced";
const OrbnStringT<char> OUT_DCBX_ADVANCED_LIST = "DCBXAdvancedList";
const OrbnStringT<char> OUT_LOCAL_MIB = "Local MIB";
const OrbnStringT<char> OUT_LOCAL_MIB_LIST = "LocalMIBList";
const OrbnStringT<char> OUT_ETS = "ETS";
const OrbnStringT<char> OUT_PFC = "PFC";
const OrbnStringT<char> OUT_CONFIG_MISMATCH = "Configuration Mismatch";
const OrbnStringT<char> OUT_NETWORKING_PGID = "Networking PGID";
const OrbnStringT<char> OUT_FCOE_PGID = "Fcoe PGID";
const OrbnStringT<char> OUT_ISCSI_PGID = "Iscsi PGID";
const OrbnStringT<char> OUT_PGID = "PGID";
const OrbnStringT<char> OUT_BW = "BW";
const OrbnStringT<char> OUT_REMOTE_MIB = "Remote MIB";
const OrbnStringT<char> OUT_REMOTE_MIB_LIST = "RemoteMIBList";
const OrbnStringT<char> OUT_REM_APP_PRIO_WILLING = "Remote Application Priority Willing";
const OrbnStringT<char> OUT_REM_PFC_WILLING = "Remote Pfc Willing";
const OrbnStringT<char> OUT_REM_ETS_WILLING = "Remote Ets Willing";
const OrbnStringT<char> OUT_REM_ETS_RECOMM_VALID = "Remote Ets Recomendation Valid";
const OrbnStringT<char> OUT_REM_FCOE_PRI = "Remote Fcoe PRI";
const OrbnStringT<char> OUT_REM_ISCSI_PRI = "Remote Iscsi PRI";
const OrbnStringT<char> OUT_REM_PFC_ENABLED_ON_PRIO = "Remote Pfc Enabled On Priorities";
const OrbnStringT<char> OUT_REM_PFC_DISABLED_ON_PRIO = "Remote Pfc Disabled On Priorities";
const OrbnStringT<char> OUT_REM_NETWORKING_PGID = "Remote Networking PGID";
const OrbnStringT<char> OUT_REM_FCOE_PGID = "Remote Fcoe PGID";
const OrbnStringT<char> OUT_REM_ISCSI_PGID = "Remote Iscsi PGID";
const OrbnStringT<char> OUT_REMOTE = "Remote";

const OrbnStringT<char> OUT_ENABLED = "Enabled";
const OrbnStringT<char> OUT_DISABLED = "Disabled";
const OrbnStringT<char> OUT_OPERATIONAL = "Operational";
const OrbnStringT<char> OUT_NOT_OPERATIONAL = "Not Operational";
const OrbnStringT<char> OUT_DCB_PROTO_IEEE = "IEEE";
const OrbnStringT<char> OUT_DCB_PROTO_AUTO = "Auto";
const OrbnStringT<char> OUT_DCB_PROTO_CEE = "CEE";
const OrbnStringT<char> OUT_NA = "NA";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_DCBX_READ_FAILED = "Failed, DCBX Read Error";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, Adapter not found";
const OrbnStringT<char> OUT_FEATURE_NOT_SUPPORTED = "Failed, Feature Not Supported on this port";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

// Operational-state bits of the DCBX settings.
const U32 kOperPfc = 0x2, kOperEts = 0x4, kOperTagging = 0x8;
const U32 kFcoeEthertype = 0x8906, kIscsiPort = 3260;

// The fields of the display, each also written to the debug log.
class Writer {
 public:
  // Keeps a plain pointer and does not own the processor, which must outlive the Writer.
  explicit Writer(MultipleCmdsProcessor* p) : p_(p) {}
  void Str(const OrbnStringT<char>& label, const OrbnStringT<char>& value) {
    p_->output_field(label, value);
    OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, "DisplayDCBXInfo", label.c_str(), value.c_str());
  }
  void Int(const OrbnStringT<char>& label, U32 value) {
    // Widened to u64 for the call, with INT_U32 telling the serializer which integer type the
    // value really has.
    p_->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
    OrbnDebug::Print(1, "%s::%s: %s=%d", kCls, "DisplayDCBXInfo", label.c_str(), static_cast<int>(value));
  }
  void Flag(const OrbnStringT<char>& label, U8 set) { Str(label, set ? OUT_ENABLED : OUT_DISABLED); }
  // A field holding a list of one structure, or an empty list when there is no structure.
  void Open(const OrbnStringT<char>& field, const OrbnStringT<char>* structName) {
    // The order is field, list, structure, and Close ends them in reverse. Calls may be nested, in
    // which case the block opened last must be closed first.
    p_->begin_field_output(field);
    p_->begin_list_output(Serializer::LIST_STRUCTURE);
    if (structName != nullptr) p_->begin_struct_output(*structName);
  }
  // Pass true exactly when the matching Open was given a structure name; otherwise the begin and
  // end calls no longer pair up.
  void Close(bool hadStruct) {
    if (hadStruct) p_->end_struct_output();
    p_->end_list_output();
    p_->end_field_output();
  }
  // Keeps the field in the output when its feature is not operational, so a reader finds an empty
  // list and not a missing field.
  void Empty(const OrbnStringT<char>& field) {
    Open(field, nullptr);
    Close(false);
  }

 private:
  MultipleCmdsProcessor* p_;
};

OrbnStringT<char> Number(int v) {
  OrbnStringT<char> t;
  t.Format("%d", v);
  return t;
}

// -1 is what GetAppPRI returns when it has no priority to give. 0 is a real priority and is
// printed as 0.
OrbnStringT<char> PriorityText(int prio) { return prio == -1 ? OUT_NA : Number(prio); }

// The priorities 0 to 7 with and without PFC, each followed by a blank; both empty for an
// all-ones bitmap.
void PfcLists(U32 bitmap, OrbnStringT<char>& enabled, OrbnStringT<char>& disabled) {
  // Cleared before the early return, so that text already in the caller's strings cannot be
  // mistaken for a result.
  enabled.clear();
  disabled.clear();
  // Without this test an all-ones bitmap would show all eight priorities as enabled.
  if (bitmap == 0xFFFFFFFFu) return;
  // The conditional picks the string that the number is appended to. A bitmap of 0x18 gives "3 4 "
  // as enabled and "0 1 2 5 6 7 " as disabled. Bits above 7 are ignored.
  for (int p = 0; p < 8; ++p) ((bitmap >> p) & 1 ? enabled : disabled) += Number(p) + " ";
}

// The priority group of a priority, when the priority is one of 0 to 7.
OrbnStringT<char> GroupOf(const U8* groups, long long priority) {
  // Both bounds protect the read of the group table. GetBitmapValue can return -1 or a number up
  // to 31, and anything outside 0 to 7 has to print as NA instead of being used as an index.
  return priority >= 0 && priority <= 7 ? Number(groups[priority]) : OUT_NA;
}

}  // namespace

// Unlike the port group above it, this one has leaf commands only, so there are no nested
// processors to create here or to delete in the destructor.
PhysicalPortDCBXCmdsProcessor::PhysicalPortDCBXCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                             OrbnStringT<char> option, OrbnStringT<char> description,
                                                             U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortDCBXCmdsProcessor::PhysicalPortDCBXCmdsProcessor()");
}

PhysicalPortDCBXCmdsProcessor::~PhysicalPortDCBXCmdsProcessor() {
  OrbnSmartTimer trace("PhysicalPortDCBXCmdsProcessor::~PhysicalPortDCBXCmdsProcessor()");
}

U32 PhysicalPortDCBXCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDCBXCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortDCBXCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortDCBXCmdsProcessor::GetSubCmdProcessors() {
  // Later calls return the vector made by the first one, so the leaves are added only once.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The ids in the second column are the ones that Usage looks up in kUsages. DisplayError is also
  // handed to both get leaves through RefuseBy, so a change to its signature has to fit that
  // template too.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "Get Zavren Physical Port DCBX information", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "List of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "Get Zavren Physical Port DCBX information", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortDCBXCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDCBXCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 PhysicalPortDCBXCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "PhysicalPortDCBXCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Each step that fails prints an error frame and returns the same status it printed, so the output
// and the return code agree. Failed reads are both turned into CMD_CFG_READ_FAILED; the
// driver-side code appears only in the debug log.
U32 PhysicalPortDCBXCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                Serializer::eOutputFormat format) {
  const char* fn = "CmdGetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  U32 r = PhysicalPortCmdsProcessor::GetPhyPortFromPortString(args, portCount, portIndex, adapter, adapterInfo, port,
                                                              portInfo);
  if (r != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Get phy port failed err=%d", kCls, fn, static_cast<int>(r));
    DisplayError(parent, r, format);
    return r;
  }
  // Checked before the DCBX reads, so that such a port is reported as not supported and not as a
  // read error. The one_gig_only field matters for nic type 6 alone; other types go on whatever it
  // holds.
  if (adapterInfo.nic_type == 6 && portInfo.one_gig_only != 0) {
    OrbnDebug::Print(1, "%s::%s: Feature not supported for this port, nic_type=%d", kCls, fn, 6);
    DisplayError(parent, CMD_NOT_SUPPORTED, format);
    return CMD_NOT_SUPPORTED;
  }
  PHYSICAL_PORT_DCBX_INFO info;
  r = port->GetPhyPortDCBXInfo(info);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Get phy port DCBX Info failed err=%d", kCls, fn, static_cast<int>(r));
    DisplayError(parent, CMD_CFG_READ_FAILED, format);
    return CMD_CFG_READ_FAILED;
  }
  // Both records have to be read before any output starts, because DisplayDCBXInfo opens its
  // report with the success message and has no way to report a failure afterwards.
  PHYSICAL_PORT_DCBX_CFG_PARAMS cfg;
  r = port->GetPhyPortCurrentDCBXConfig(cfg);
  if (r != 0) {
    OrbnDebug::Print(1, "%s::%s: Get phy port DCBX Config failed err=%d", kCls, fn, static_cast<int>(r));
    DisplayError(parent, CMD_CFG_READ_FAILED, format);
    return CMD_CFG_READ_FAILED;
  }
  DisplayDCBXInfo(parent, info, cfg, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Returns the number of the highest set bit, or -1 when none is set. 0x28 has bits 3 and 5 set and
// gives 5; 0x01 gives 0, which is a valid result and not a failure.
int PhysicalPortDCBXCmdsProcessor::GetBitmapValue(int bitmap) {
  // Shifting is done on an unsigned value, because older C++ standards leave the right shift of a
  // negative int to the implementation.
  const U32 bits = static_cast<U32>(bitmap);
  if (bits == 0) return -1;
  int highest = 0;
  for (int b = 0; b < 32; ++b)
    if ((bits >> b) & 1) highest = b;
  return highest;
}

// Finds the priority of one application in the local or the remote table. The first valid entry
// with the wanted traffic type and a known protocol id decides, even if its bitmap is empty and
// gives -1. DisplayDCBXInfo passes selector 0 for FCoE and 1 for iSCSI. For selector 0, an entry
// with traffic_type 0, app_id 0x8906 and priority 0x08 gives 3.
int PhysicalPortDCBXCmdsProcessor::GetAppPRI(PHYSICAL_PORT_DCBX_INFO info, bool local, int selector) {
  const PHYSICAL_PORT_APP_PRIORITY* table = local ? info.local_priority_app : info.remote_priority_app;
  // All 16 entries may be visited: an invalid one is skipped and not taken as the end of the
  // table, so gaps do no harm.
  for (int k = 0; k < 16; ++k) {
    const PHYSICAL_PORT_APP_PRIORITY& e = table[k];
    // Either protocol id counts; the selector alone tells FCoE from iSCSI.
    if (e.valid != 0 && e.traffic_type == static_cast<U32>(selector) &&
        (e.app_id == kFcoeEthertype || e.app_id == kIscsiPort))
      return GetBitmapValue(static_cast<int>(e.priority));
  }
  return -1;
}

// Writes the summary first, where the three feature blocks depend on the operational bits, and
// then the advanced block with the local and remote MIB, which is written whatever those bits say.
// The order of the calls is the order of the output, and each Open needs its Close at the same
// level.
void PhysicalPortDCBXCmdsProcessor::DisplayDCBXInfo(MultipleCmdsProcessor* parent, PHYSICAL_PORT_DCBX_INFO info,
                                                    PHYSICAL_PORT_DCBX_CFG_PARAMS cfg,
                                                    Serializer::eOutputFormat format) {
  const char* fn = "DisplayDCBXInfo";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  Writer w(parent);
  // The two begin calls are ended at the bottom of the method, in reverse order. The success text
  // goes into the same Message field that DisplayError uses for its text.
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  w.Open(OUT_DCBX_INFO, &OUT_DCBX_INFO_LIST);

  w.Flag(OUT_DCB, cfg.dcb_enable);
  // With DCB disabled the protocol is NA whatever version is configured. Otherwise 1 prints IEEE,
  // 2 prints Auto, and any other value, 0 included, prints CEE.
  w.Str(OUT_DCB_PROTO, !cfg.dcb_enable                    ? OUT_NA
                       : cfg.admin_dcbx_version == 1 ? OUT_DCB_PROTO_IEEE
                       : cfg.admin_dcbx_version == 2 ? OUT_DCB_PROTO_AUTO
                                                     : OUT_DCB_PROTO_CEE);

  const U32 oper = cfg.dcb_current_oper_state_bitmap;
  const U32 networking = cfg.admin_default_priority;
  // These start at -1 because the local MIB uses them again further down. When tagging is not
  // operational no lookup is made, and both priorities and their groups then print as NA there.
  int localFcoe = -1, localIscsi = -1;
  if (oper & kOperTagging) {
    localFcoe = GetAppPRI(info, true, 0);
    localIscsi = GetAppPRI(info, true, 1);
    w.Str(OUT_PRIORITY_TAGGING, OUT_OPERATIONAL);
    w.Open(OUT_PRIO_TAGGING_VAL, &OUT_PRIO_TAGGING_LIST);
    w.Str(OUT_NETWORKING_PRI, Number(static_cast<int>(networking)));
    w.Str(OUT_FCOE_PRI, PriorityText(localFcoe));
    w.Str(OUT_ISCSI_PRI, PriorityText(localIscsi));
    w.Close(true);
  } else {
    w.Str(OUT_PRIORITY_TAGGING, OUT_NOT_OPERATIONAL);
    w.Empty(OUT_PRIO_TAGGING_VAL);
  }

  OrbnStringT<char> enabled, disabled;
  // Worked out before the test of the operational bit, because the local MIB prints both lists
  // even when flow control is not operational.
  PfcLists(info.local_pfc_bitmap, enabled, disabled);
  if (oper & kOperPfc) {
    w.Str(OUT_PRIO_FLOW_CONTROL, OUT_OPERATIONAL);
    w.Open(OUT_PRIO_FLOW_CONTROL_VAL, &OUT_PRIO_FLOW_CONTROL_LIST);
    w.Str(OUT_PFC_ENABLED_ON_PRIO, enabled);
    w.Str(OUT_PFC_DISABLED_ON_PRIO, disabled);
    w.Close(true);
  } else {
    w.Str(OUT_PRIO_FLOW_CONTROL, OUT_NOT_OPERATIONAL);
    w.Empty(OUT_PRIO_FLOW_CONTROL_VAL);
  }

  if (oper & kOperEts) {
    w.Str(OUT_ENHANCED_TX_SELECTION, OUT_OPERATIONAL);
    w.Open(OUT_PRIO_TO_PRIO_GRP_MAPPING, &OUT_PRIO_TO_PRIO_GRP_MAPPING_LIST);
    // Turns the table, which is indexed by priority, into one line per group. With the groups 0 0
    // 0 1 2 0 0 0 for priorities 0 to 7, group 0 gets "0 1 2 5 6 7 ", group 1 gets "3 ", group 2
    // gets "4 " and the other lines are empty. A priority whose group number is above 7 appears in
    // no line.
    for (int g = 0; g < 8; ++g) {
      OrbnStringT<char> label, members;
      label.Format("%s_%d", OUT_PRIO_IN_PRIO_GRP.c_str(), g);
      for (int p = 0; p < 8; ++p)
        if (info.local_configuration_ets_pg[p] == g) members += Number(p) + " ";
      w.Str(label, members);
    }
    w.Close(true);
    w.Open(OUT_PRIO_GRP_BW, &OUT_PRIO_GRP_BW_LIST);
    // All eight groups are written, those with 0 percent too, under labels from "Priority
    // Group_0_Bandwidth" to "Priority Group_7_Bandwidth".
    for (int g = 0; g < 8; ++g) {
      OrbnStringT<char> label;
      label.Format("%s_%d_%s", OUT_PRIO_GRP.c_str(), g, OUT_BANDWIDTH.c_str());
      w.Int(label, info.local_configuration_bw_percentage[g]);
    }
    w.Close(true);
  } else {
    w.Str(OUT_ENHANCED_TX_SELECTION, OUT_NOT_OPERATIONAL);
    // Transmission selection has two lists in the operational case, so two empty fields take their
    // place here.
    w.Empty(OUT_PRIO_TO_PRIO_GRP_MAPPING);
    w.Empty(OUT_PRIO_GRP_BW);
  }

  w.Open(OUT_DCBX_ADVANCED, &OUT_DCBX_ADVANCED_LIST);
  w.Open(OUT_LOCAL_MIB, &OUT_LOCAL_MIB_LIST);
  w.Flag(OUT_ETS, info.local_ets_enable);
  w.Flag(OUT_PFC, info.local_pfc_enable);
  // One field covers two causes: a mismatch in flow control or in application priority is enough
  // to print Enabled.
  w.Flag(OUT_CONFIG_MISMATCH, info.pfc_mismatch || info.priority_app_mismatch);
  // Printed as it was read, without the range check that the group lookup needs.
  w.Str(OUT_NETWORKING_PRI, Number(static_cast<int>(networking)));
  w.Str(OUT_FCOE_PRI, PriorityText(localFcoe));
  w.Str(OUT_ISCSI_PRI, PriorityText(localIscsi));
  w.Str(OUT_PFC_ENABLED_ON_PRIO, enabled);
  w.Str(OUT_PFC_DISABLED_ON_PRIO, disabled);
  // A default priority above 7 must not reach the group table as an index. The -1 is converted to
  // the unsigned type of `networking` before it is stored, so it arrives in GroupOf as 4294967295,
  // and it is the upper bound there that turns it into NA.
  const long long networkingPriority = networking <= 7 ? networking : -1;
  w.Str(OUT_NETWORKING_PGID, GroupOf(info.local_configuration_ets_pg, networkingPriority));
  w.Str(OUT_FCOE_PGID, GroupOf(info.local_configuration_ets_pg, localFcoe));
  w.Str(OUT_ISCSI_PGID, GroupOf(info.local_configuration_ets_pg, localIscsi));
  for (int g = 0; g < 8; ++g) {
    OrbnStringT<char> label;
    label.Format("%s_%d_%s", OUT_PGID.c_str(), g, OUT_BW.c_str());
    w.Int(label, info.local_configuration_bw_percentage[g]);
  }
  w.Close(true);

  // Looked up without regard to the operational bits, unlike the local pair, so the remote
  // priorities can show numbers while the local ones are NA.
  const int remoteFcoe = GetAppPRI(info, false, 0);
  const int remoteIscsi = GetAppPRI(info, false, 1);
  OrbnStringT<char> remoteEnabled, remoteDisabled;
  PfcLists(info.remote_pfc_bitmap, remoteEnabled, remoteDisabled);
  w.Open(OUT_REMOTE_MIB, &OUT_REMOTE_MIB_LIST);
  w.Flag(OUT_REM_APP_PRIO_WILLING, info.remote_app_priority_willing);
  w.Flag(OUT_REM_PFC_WILLING, info.remote_pfc_willing);
  w.Flag(OUT_REM_ETS_WILLING, info.remote_ets_willing);
  w.Flag(OUT_REM_ETS_RECOMM_VALID, info.remote_ets_reco_valid);
  w.Str(OUT_REM_FCOE_PRI, PriorityText(remoteFcoe));
  w.Str(OUT_REM_ISCSI_PRI, PriorityText(remoteIscsi));
  w.Str(OUT_REM_PFC_ENABLED_ON_PRIO, remoteEnabled);
  w.Str(OUT_REM_PFC_DISABLED_ON_PRIO, remoteDisabled);
  // Combines the remote group table with the local default priority, since no networking priority
  // is read for the remote side. The two lines after it use the remote side's own priorities.
  w.Str(OUT_REM_NETWORKING_PGID, GroupOf(info.remote_configuration_ets_pg, networkingPriority));
  w.Str(OUT_REM_FCOE_PGID, GroupOf(info.remote_configuration_ets_pg, remoteFcoe));
  w.Str(OUT_REM_ISCSI_PGID, GroupOf(info.remote_configuration_ets_pg, remoteIscsi));
  for (int g = 0; g < 8; ++g) {
    OrbnStringT<char> label;
    label.Format("%s %s_%d_%s", OUT_REMOTE.c_str(), OUT_PGID.c_str(), g, OUT_BW.c_str());
    w.Int(label, info.remote_configuration_bw_percentage[g]);
  }
  // Blocks are closed in the reverse order of their opening: the remote MIB here, then the two
  // named beside their lines.
  w.Close(true);
  w.Close(true);  // Dcbx Advanced

  w.Close(true);  // Dcbx Info
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
}

// Puts the message into the same outer structure as the report, so a reader finds the outcome in
// one place whether the command worked or not. A new status returned by CmdGetCommon should get a
// row in the table, or it is shown with the unknown text.
void PhysicalPortDCBXCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                                 Serializer::eOutputFormat format) {
  // The rows keep c_str() pointers, which stay valid because the OUT_ strings are constants that
  // live as long as the program. Being local and static, the table is filled once, on the first
  // call.
  static const CmdMessage kMessages[] = {
      {CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},
      {CMD_CFG_READ_FAILED, OUT_DCBX_READ_FAILED.c_str()},
      {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
      {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
      {CMD_NOT_SUPPORTED, OUT_FEATURE_NOT_SUPPORTED.c_str()},
  };
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, "DisplayError");
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_DCBX_INFO, kCls);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "DisplayError");
}

U32 PhysicalPortDCBXCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port dcbx");
}

U32 PhysicalPortDCBXCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "PhysicalPortDCBXCmdsProcessor::Usage: Entered");
  // Id 1 has no text of its own, and CmdHelp is passed along for it. Id 2 belongs to `getcli`;
  // `get` has id 0 and no usage function, so it has no row.
  static const CmdUsage kUsages[] = {{1, nullptr}, {2, "Usage: get [port identifier]\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsages, sizeof kUsages / sizeof kUsages[0]);
}
