/*
 * Prints the statistics of one NIC function as XML or text, driven by tables rather than by a call
 * per field. CmdGetCommon resolves the vmnic name, reads the general and the Orbn statistics
 * records, and lets DisplayNdisStats write groups A, B and C in that order. Each table row pairs a
 * label with a small function that picks its value from one of the two records. Number and Text
 * then write the value, with Decode turning link codes into words first. Failures go through
 * DisplayError, and the same code is returned.
 */
#include "NdisStatsCmdsProcessor.h"

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "NdisCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

// The field labels live in the tables below; these constants hold the frame names, the messages
// and the substitute values.
const OrbnStringT<char> OUT_STRUCT_NAME = "NICStatistics";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_NIC_STATS = "NICStats";
const OrbnStringT<char> OUT_NIC_STATS_LIST = "NICStatsList";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_NA = "NA";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_INVALID_PARAMETER = "Failed, Invalid parameter";
const OrbnStringT<char> OUT_HOST_NOT_FOUND = "Failed, Host not found";
const OrbnStringT<char> OUT_ADAPTER_NOT_FOUND = "Failed, vmnic not found";
const OrbnStringT<char> OUT_GET_NIC_STATS_FAILED = "Failed, Get Nic Stats Error";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

const char kClass[] = "NdisStatsCmdsProcessor";

// Takes both records so that rows reading from either one fit the same table. Lambdas without
// captures convert to this plain function pointer, and the result is widened to 64 bits whatever
// the member's type.
typedef U64 (*Counter)(const NDIS_STATS_INFO&, const NDIS_ORBN_STATS_INFO&);

// One numeric field: its label, its counter, the counter's width for the all-ones test, and
// whether it is written in the 32-bit form.
struct NumberField {
  const char* label;
  Counter counter;
  // Needed because the value has already been widened: an all-ones 32-bit counter arrives as
  // 0x00000000FFFFFFFF, which a 64-bit all-ones test would not catch.
  bool counter32;
  // Independent of counter32: the two total error rows have 32-bit counters but are written in the
  // 64-bit form.
  bool form32;
};

// GEN reads a member of the general record and ORBN one of the Orbn record. Leaving the other
// parameter unnamed avoids an unused-parameter warning.
#define GEN(f) [](const NDIS_STATS_INFO& g, const NDIS_ORBN_STATS_INFO&) -> U64 { return g.f; }
#define ORBN(f) [](const NDIS_STATS_INFO&, const NDIS_ORBN_STATS_INFO& o) -> U64 { return o.f; }

// Rows are printed in this order, so moving one moves its field in the output. The two total error
// rows set just the 32-bit all-ones test, the six rows from carrier sense to single collisions set
// both flags, and the rest are 64-bit throughout.
const NumberField kGroupA[] = {
    {"Packets Received", ORBN(TotalPacketsReceived), false, false},
    {"Packets Transmitted", ORBN(TotalPacketsTransmitted), false, false},
    {"Broadcast Frames Received", GEN(broadcast_frames_rcv), false, false},
    {"Broadcast Frames Transmitted", GEN(broadcast_frames_xmit), false, false},
    {"Directed Frames Received", GEN(directed_frames_rcv), false, false},
    {"Directed Frames Transmitted", GEN(directed_frames_xmit), false, false},
    {"Multicast Frames Received", GEN(multicast_frames_rcv), false, false},
    {"Multicast Frames Transmitted", GEN(multicast_frames_xmit), false, false},
    {"Total Receive Errors", ORBN(dot3StatsInternalMacReceiveErrors), true, false},
    {"Total Transmit Errors", ORBN(dot3StatsInternalMacTransmitErrors), true, false},
    {"Carrier Sense Errors", ORBN(dot3StatsCarrierSenseErrors), true, true},
    {"Deferred Transmissions", ORBN(dot3StatsDeferredTransmissions), true, true},
    {"Excessive Collisions", ORBN(dot3StatsExcessiveCollisions), true, true},
    {"Late Collisions", ORBN(dot3StatsLateCollisions), true, true},
    {"Multiple Collision Frames", ORBN(dot3StatsMultipleCollisionFrames), true, true},
    {"Single Collision Frames", ORBN(dot3StatsSingleCollisionFrames), true, true},
    {"Octets Received", ORBN(ifInOctets), false, false},
    {"Octets Transmitted", ORBN(ifOutOctets), false, false},
    {"Receive Threshold Hits", ORBN(nicRecvThresholdHit), false, false},
    {"Transmit Threshold Hits", ORBN(nicSendThresholdHit), false, false},
    {"Fec Core Error", ORBN(FecCoreErrCnt), false, false},
    {"Fec Uncore Error", ORBN(FecUnCoreErrCnt), false, false},
    {"Fec Reserved", ORBN(FecRsvd), false, false},
};

// The RDMA counters, which come from the Orbn record and are 64-bit in both test and form. They
// are written after the link fields and for every adapter type.
const NumberField kGroupC[] = {
    {"Rdma Sent Bytes", ORBN(rdma_sent_bytes), false, false},
    {"Rdma Sent Packets", ORBN(rdma_sent_pkts), false, false},
    {"Rdma Receive Bytes", ORBN(rdma_rcv_bytes), false, false},
    {"Rdma Receive Packets", ORBN(rdma_rcv_pkts), false, false},
    {"Rdma ICrc Error", ORBN(rdma_icrc_errors), false, false},
    {"Rdma Retransmit Events", ORBN(rdma_retransmit_events), false, false},
    {"Rdma Silent Drops", ORBN(rdma_silent_drops), false, false},
    {"Rdma Rnr Nack Sent", ORBN(rdma_rnr_nacks_sent), false, false},
    {"Rdma Ecn Packets Received", ORBN(rdma_ecn_pkt_rcv), false, false},
    {"Rdma Cnp Packets Received", ORBN(rdma_cnp_pkt_rcv), false, false},
    {"Rdma Cnp Packets Sent", ORBN(rdma_cnp_pkt_sent), false, false},
    {"Rdma Cnp Packets Rejected", ORBN(rdma_cnp_pkt_reject), false, false},
    {"Rdma Implied Nak Sequence Error", ORBN(rdma_implied_nak_seq_err), false, false},
    {"Rdma Duplicate Request", ORBN(rdma_duplicate_request), false, false},
    {"Rdma Local Ack Timeout Error", ORBN(rdma_local_ack_timeout_err), false, false},
    {"Rdma Out Of Sequence", ORBN(rdma_out_of_sequence), false, false},
    {"Rdma Packet Sequence Error", ORBN(rdma_packet_seq_err), false, false},
    {"Rdma Rnr Nack Retry Error", ORBN(rdma_rnr_nak_retry_err), false, false},
    {"Rdma Request Cqe Error", ORBN(rdma_req_cqe_error), false, false},
    {"Rdma Remote Access Error", ORBN(rdma_req_remote_access_errors), false, false},
    {"Rdma Remote Invalid Requests", ORBN(rdma_req_remote_invalid_request), false, false},
    {"Rdma Response Cqe Error", ORBN(rdma_resp_cqe_error), false, false},
    {"Rdma Response Local Length Error", ORBN(rdma_resp_local_length_error), false, false},
    {"Rdma Response Access Error", ORBN(rdma_resp_remote_access_errors), false, false},
    {"Rdma Iwarp Tx Fast Transmit Count", ORBN(rdma_iwarp_tx_fast_rxmit_cnt), false, false},
    {"Rdma Iwarp Tx Slow Start Count", ORBN(rdma_iwarp_tx_slow_start_cnt), false, false},
    {"Rdma Unaligned Rx Completion", ORBN(rdma_unalign_rx_comp), false, false},
};

// Group B: a decoded text (867xx) or "NA", or a number on every family.
struct LinkField {
  const char* label;
  Counter counter;
  const char* const* texts;  // null: a number
  // Bounds the index in Decode; it is 0 for the rows that have no texts.
  U64 textCount;
};

// Decode recognises the FEC row by the address of this array, so the row must keep pointing here
// for the two extra values to be found.
const char* const kFecModes[] = {"None"};  // 0; Firecode and RS have values of their own
// In this and the following tables the position is the raw value, so 2 reads "1x100" and 13 reads
// "1x25G". Inserting an entry in the middle would shift the meaning of every later one.
const char* const kChipModes[] = {"2x40", "2x50", "1x100", "4x10GF", "4x25GF", "4x10GE", "4x20",
                                  "2x40/2x10", "2x40/2x20", "4x25G", "2x25G", "2x10G", "1x40", "1x25G"};
const char* const kMfwLinkStates[] = {"Link Down", "Link Up"};
const char* const kMacFaults[] = {"None", "Local", "Remote", "Local/Remote"};
const char* const kRxSignals[] = {"Not Present", "Present"};
// Value 0 has no text and decodes to "Unknown". The named speeds start at 1, so 7 gives "25 Gbps",
// and 11 is already past the end.
const char* const kLinkSpeeds[] = {nullptr, "10 Mbps", "100 Mbps", "1000 Mbps", "2500 Mbps", "10 Gbps", "20 Gbps",
                                   "25 Gbps", "40 Gbps", "50 Gbps", "100 Gbps"};
// The null entries hold places 35 to 47 open, so that "10G_40G_SR" stays at 48 and the last entry,
// "1G_10G_LR", at 58. Removing them would give wrong names to the values from 48 up. Values 33 and
// 34 share one text.
const char* const kModules[] = {
    "None",      "1G_PCC",     "1G_ACC",     "1G_LX",       "1G_SX",       "10G_SR",       "10G_LR",    "10G_LRM",
    "10G_ER",    "10G_PCC",    "10G_ACC",    "XLPPI",       "40G_LR4",     "40G_SR4",      "40G_CR4",   "100G_AOC",
    "100G_SR4",  "100G_LR4",   "100G_ER4",   "100G_ACC",    "100G_CR4",    "4x10G_SR",     "25G_CA_N",  "25G_ACC_S",
    "25G_CA_S",  "25G_ACC_M",  "25G_CA_L",   "25G_ACC_L",   "25G_SR",      "25G_LR",       "25G_AOC",   "4x10G",
    "4x25G_CR",  "1000_Base_T", "1000_Base_T", nullptr,     nullptr,       nullptr,        nullptr,     nullptr,
    nullptr,     nullptr,      nullptr,      nullptr,       nullptr,       nullptr,        nullptr,     nullptr,
    "10G_40G_SR", "10G_40G_CR", "10G_40G_LR", "40G_100G_SR", "40G_100G_CR", "40G_100G_LR", "40G_100G_AOC",
    "10G_25G_SR", "10G_25G_LR", "1G_10G_SR",  "1G_10G_LR"};
const char* const kFlowControls[] = {"None", "Rx Pause", "Tx Pause", "Rx/Tx Pause", "PFC"};
const char* const kAutonegs[] = {"Disabled", "Enabled", "Complete", "Parallel Direction"};

// Expands to two initialisers, the pointer and the element count. The argument must be a real
// array, since sizeof on a pointer would give a wrong count.
#define TEXTS(t) t, sizeof t / sizeof t[0]

// Printed in this order between groups A and C. Rows with nullptr and 0 are written as plain
// numbers, the others as text.
const LinkField kGroupB[] = {
    {"Fec Mode", ORBN(FecMode), TEXTS(kFecModes)},
    {"Chip Mode", ORBN(ChipMode), TEXTS(kChipModes)},
    {"Mfw Link State", ORBN(MfwLinkState), TEXTS(kMfwLinkStates)},
    {"Pcs Link", ORBN(PcsLink), nullptr, 0},
    {"Mac Fault", ORBN(MacFault), TEXTS(kMacFaults)},
    {"Rx Signal Detect", ORBN(RxSignalDetect), TEXTS(kRxSignals)},
    {"Link Speed", ORBN(LinkSpeed), TEXTS(kLinkSpeeds)},
    {"Module", ORBN(Module), TEXTS(kModules)},
    {"Flow Control", ORBN(FlowControl), TEXTS(kFlowControls)},
    {"Autoneg", ORBN(Autoneg), TEXTS(kAutonegs)},
    {"Tx Pre Fir", ORBN(TxPreFir), nullptr, 0},
    {"Tx Main Fir", ORBN(TxMainFir), nullptr, 0},
    {"Tx Post Fir", ORBN(TxPostFir), nullptr, 0},
    {"Link Change Count", ORBN(LinkChangeCount), nullptr, 0},
    {"Lfa Count", ORBN(LfaCount), nullptr, 0},
    {"Lfa State", ORBN(LfaState), nullptr, 0},
    {"Mfw Raw Link State", ORBN(MfwRawLinkState), nullptr, 0},
};

// The text of a decoded value; the FEC mode also knows its two other values. A value
// without a text is "Unknown", the FEC mode's too.
OrbnStringT<char> Decode(const LinkField& f, U64 v) {
  // These two values are far beyond any table index, so they are matched by hand before the
  // lookup. Any FEC value other than these and 0 falls through to "Unknown".
  if (f.texts == kFecModes) {
    if (v == 0x8000000) return "Firecode";
    if (v == 0x10000000) return "RS";
  }
  // The range test must come before the array access. A link speed of 7 passes both tests, 0 stops
  // at the null entry, and 11 stops at the range test.
  if (v < f.textCount && f.texts[v] != nullptr) return f.texts[v];
  return OUT_UNKNOWN;
}

// Writes a counter, showing an all-ones value as 0. With counter32 set, 0xFFFFFFFF is shown as 0;
// without it the same value is printed as 4294967295, and only 64 set bits become 0.
void Number(MultipleCmdsProcessor* out, const char* label, U64 raw, bool counter32, bool form32) {
  const U64 allOnes = counter32 ? 0xFFFFFFFFull : ~0ull;
  const U64 shown = raw == allOnes ? 0 : raw;
  out->output_field(label, shown, form32 ? Serializer::INT_U32 : Serializer::INT_U64);
  // Traces the raw value, so a log can tell a counter that really was 0 from an all-ones one shown
  // as 0.
  OrbnDebug::Print(1, "%s::%s: %s=%llu", kClass, "DisplayNdisStats", label, static_cast<unsigned long long>(raw));
}

// Writes and traces a text field. Like Number, it logs under the name DisplayNdisStats.
void Text(MultipleCmdsProcessor* out, const char* label, const OrbnStringT<char>& value) {
  out->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", kClass, "DisplayNdisStats", label, value.c_str());
}

}  // namespace

NdisStatsCmdsProcessor::NdisStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("NdisStatsCmdsProcessor::NdisStatsCmdsProcessor()");
}

NdisStatsCmdsProcessor::~NdisStatsCmdsProcessor() { OrbnSmartTimer trace("NdisStatsCmdsProcessor::~NdisStatsCmdsProcessor()"); }

// There is no state to set up or tear down, as CmdGetCommon fetches handles and counters anew for
// each command.
U32 NdisStatsCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 NdisStatsCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 NdisStatsCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

// Creates the subcommands once, on first use. The vector holds raw pointers, while mLeaves is
// passed along to own the objects.
std::vector<CmdProcessor*>& NdisStatsCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The ids must agree with the table in Usage, where 1 is help and 2 is getcli. Both reading
  // commands take one argument and refuse through DisplayError.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren NIC function statistics", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren NIC function statistics", &kOneArgument, RefuseBy<DisplayError>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 NdisStatsCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisStatsCmdsProcessor::CmdGett: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 NdisStatsCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "NdisStatsCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

// Returns CMD_SUCCESS, the resolver's code, or CMD_NIC_STATS_FAILED. Both records are read before
// the first output call, so a failure of the second read still produces a clean error frame rather
// than a half-written result.
U32 NdisStatsCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                         Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "CmdGetCommon");
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  VrnAutoRefCountObjPtr<XmFunction> function;
  FUNCTION_R_INFO functionInfo;
  VrnAutoRefCountObjPtr<XmNdisDevice> ndis;
  // Of the records filled here, just adapterInfo is used later, for the decision whether link
  // codes can be decoded.
  const U32 rc = NdisCmdsProcessor::GetNdisDeviceFromVmnicName(args, adapter, adapterInfo, port, portInfo, function,
                                                               functionInfo, ndis);
  if (rc != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: GetNdisDeviceFromVmnicName failed with error=%d", kClass, "CmdGetCommon",
                     static_cast<int>(rc));
    DisplayError(parent, rc, format);
    return rc;
  }
  NDIS_STATS_INFO stats;
  U32 src = ndis->GetNdisStatsInfo(stats);
  // Both reads report the same status on failure; the trace text tells which of them failed and
  // with what device error.
  if (src != 0) {
    OrbnDebug::Print(1, "%s::%s: Get NIC device stats info failed with error=%d", kClass, "CmdGetCommon",
                     static_cast<int>(src));
    DisplayError(parent, CMD_NIC_STATS_FAILED, format);
    return CMD_NIC_STATS_FAILED;
  }
  NDIS_ORBN_STATS_INFO orbn;
  src = ndis->GetNdisOrbnStatsInfo(orbn);
  if (src != 0) {
    OrbnDebug::Print(1, "%s::%s: Get NIC device orbn stats info failed with error=%d", kClass, "CmdGetCommon",
                     static_cast<int>(src));
    DisplayError(parent, CMD_NIC_STATS_FAILED, format);
    return CMD_NIC_STATS_FAILED;
  }
  DisplayNdisStats(parent, adapterInfo, stats, orbn, format);
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "CmdGetCommon");
  return CMD_SUCCESS;
}

// Writes one list element holding the three groups, with the same nesting as the information
// group. The records arrive by value, so the display works on its own copies of the counters.
void NdisStatsCmdsProcessor::DisplayNdisStats(MultipleCmdsProcessor* out, PHYSICAL_ADAPTER_R_INFO adapter,
                                              NDIS_STATS_INFO stats, NDIS_ORBN_STATS_INFO orbn,
                                              Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayNdisStats");
  out->begin_output(format);
  out->begin_struct_output(OUT_STRUCT_NAME);
  out->output_field(OUT_MESSAGE, OUT_SUCCESS);
  out->begin_field_output(OUT_NIC_STATS);
  out->begin_list_output(Serializer::LIST_STRUCTURE);
  out->begin_struct_output(OUT_NIC_STATS_LIST);
  for (const NumberField& f : kGroupA) Number(out, f.label, f.counter(stats, orbn), f.counter32, f.form32);
  // The text tables apply to this adapter type alone. On the others the decoded fields still
  // appear, with "NA" as their value, so the set of fields does not depend on the hardware.
  const bool b4 = adapter.nic_type == 6;
  for (const LinkField& f : kGroupB) {
    const U64 v = f.counter(stats, orbn);
    // A row without texts is a number and is written for every adapter type, with the 64-bit
    // all-ones test and the 64-bit form.
    if (f.texts == nullptr)
      Number(out, f.label, v, false, false);
    else
      Text(out, f.label, b4 ? Decode(f, v) : OUT_NA);
  }
  for (const NumberField& f : kGroupC) Number(out, f.label, f.counter(stats, orbn), f.counter32, f.form32);
  // Closes the levels in the reverse order of their opening.
  out->end_struct_output();
  out->end_list_output();
  out->end_field_output();
  out->end_struct_output();
  out->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "DisplayNdisStats");
}

// Maps a status code to its message, or to "Failed, Unknown" if it is not listed. A new status
// returned by CmdGetCommon needs a row here to get a wording of its own.
void NdisStatsCmdsProcessor::DisplayError(MultipleCmdsProcessor* out, U32 code, Serializer::eOutputFormat format) {
  static const CmdMessage kMessages[] = {{CMD_INVALID_PARAM, OUT_INVALID_PARAMETER.c_str()},
                                         {CMD_HOST_NOT_FOUND, OUT_HOST_NOT_FOUND.c_str()},
                                         {CMD_ADAPTER_NOT_FOUND, OUT_ADAPTER_NOT_FOUND.c_str()},
                                         {CMD_NIC_STATS_FAILED, OUT_GET_NIC_STATS_FAILED.c_str()}};
  OutputErrorFrame(out, format, OUT_STRUCT_NAME, OUT_MESSAGE,
                   CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str()),
                   OUT_NIC_STATS, kClass);
}

U32 NdisStatsCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "NIC");
}

// Looks up the usage text by subcommand id; the entry for id 1 carries none, and CmdHelp is
// supplied to the helper as well.
U32 NdisStatsCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "NdisStatsCmdsProcessor::Usage: Entered");
  static const CmdUsage kUsage[] = {{1, nullptr}, {2, "Usage: get\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}
