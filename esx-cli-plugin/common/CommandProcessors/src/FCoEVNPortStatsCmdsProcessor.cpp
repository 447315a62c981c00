/*
 * Shows six traffic counters for the VN ports that carry a given identifier. CmdGetCommon walks
 * devices and VN ports and collects one statistics record per matching port; nothing is displayed
 * until the walk is over. DisplayVNPortStats then turns a set of records into one document, called
 * once for XML and once per record for text. DisplayError and EndInfoSearch cover a bad
 * identifier, a failed walk and a search without a match.
 */
#include "FCoEVNPortStatsCmdsProcessor.h"

#include <string.h>

#include <vector>

#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "VNPortStatistics";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_VNPORT_STATS = "VNPortStats";
const OrbnStringT<char> OUT_VNPORT_STATS_LIST = "VNPortStatsList";
const OrbnStringT<char> OUT_FCOE_TX_FRAMES = "Fcoe Transmitted Frames";
const OrbnStringT<char> OUT_FCOE_TX_BYTES = "Fcoe Transmitted Bytes";
const OrbnStringT<char> OUT_FCOE_RX_FRAMES = "Fcoe Received Frames";
const OrbnStringT<char> OUT_FCOE_RX_BYTES = "Fcoe Received Bytes";
const OrbnStringT<char> OUT_WRONG_FCCRC_PACKETS = "Wrong Fcoe Crc Packets";
const OrbnStringT<char> OUT_FCOE_DROPPED_FRAMES = "Fcoe Dropped Frames";

}  // namespace

FCoEVNPortStatsCmdsProcessor::FCoEVNPortStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                           OrbnStringT<char> option, OrbnStringT<char> description,
                                                           U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoEVNPortStatsCmdsProcessor::FCoEVNPortStatsCmdsProcessor()");
}

FCoEVNPortStatsCmdsProcessor::~FCoEVNPortStatsCmdsProcessor() {
  OrbnSmartTimer trace("FCoEVNPortStatsCmdsProcessor::~FCoEVNPortStatsCmdsProcessor()");
}

const CmdLeaf* FCoEVNPortStatsCmdsProcessor::Leaves(size_t& count) const {
  // Static, since the pointer returned must stay valid after the call. Both get forms require the
  // one identifier and report a refused count through DisplayError.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren FCoE VNPort Statistics", &kOneArgument, RefuseBy<DisplayError>},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"getcli", 2, CmdGetCli, Usage, "get Zavren FCoE VNPort Statistics", &kOneArgument, RefuseBy<DisplayError>},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

// Every VN port with the identifier is shown: the search goes on with the next function after
// a match. XML holds them all in one document (esxcli reads one); text shows one per match.
U32 FCoEVNPortStatsCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                               Serializer::eOutputFormat format) {
  OrbnStringT<char> id;
  // Fills id from the arguments. Any status but success is turned into CMD_HELP, so the caller
  // sees one code for it.
  if (BeginInfoGet(kClass, args, id) != CMD_SUCCESS) return CMD_HELP;
  if (IdentifierPrefix(id).CompareNoCase("VNPort") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid FCoE VNPort identifier", kClass, "CmdGetCommon");
    DisplayError(parent, CMD_INVALID_PARAM, format);
    return CMD_INVALID_PARAM;
  }
  // The identifiers of the ports are lowered in the same way below, which makes the match
  // independent of case.
  const OrbnStringT<char> wanted = LowerCopy(id);
  // Gathered first and shown later, because the number of matches has to be complete before the
  // single XML document is begun.
  std::vector<ZVBVFC_PORT_STATS> matches;
  const U32 rc = FCoECmdsProcessor::WalkFCoEDevices(
      kClass, "CmdGetCommon", [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
        FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
          // A port that could not be read has no identifier to compare, so it is traced and passed
          // over.
          if (status != 0) {
            OrbnDebug::Print(1, "%s::%s: Get FCoE device info failed for instance=%d, err=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position), static_cast<int>(status));
            return false;
          }
          if (LowerCopy(FCoECmdsProcessor::VNPortIdentifier(vn)) != wanted) {
            OrbnDebug::Print(1, "%s::%s: FCoE VNPort does not match for instance=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position));
            return false;
          }
          OrbnDebug::Print(1, "%s::%s: Got valid FCoE port", kClass, "CmdGetCommon");
          ZVBVFC_PORT_STATS stats;
          // Zeroed before the call so that no field is left indeterminate, whatever the call fills
          // in.
          memset(&stats, 0, sizeof stats);
          const U32 statsRc = device->GetVNPortStats(position, stats);
          if (statsRc != 0) {
            OrbnDebug::Print(1, "%s::%s: Get VNPort stats failed for instance=%d, err=%d", kClass, "CmdGetCommon",
                             static_cast<int>(position), static_cast<int>(statsRc));
            // A failed read may have filled part of the record. It is zeroed again and still
            // added, so the port counts as found and shows zeros, not a "does not match" error.
            memset(&stats, 0, sizeof stats);
          }
          matches.push_back(stats);
          // Ends the walk over this function's ports, so one function adds at most one record; the
          // outer callback returns false and goes on with the next function.
          return true;
        });
        return false;
      });
  // Records gathered before a walk failed are not shown: EndInfoSearch reports the failure
  // instead, and success and error output are not mixed.
  if (rc == CMD_SUCCESS && !matches.empty()) {
    if (format == Serializer::OUTPUT_XML) {
      DisplayVNPortStats(parent, matches, format);
    } else {
      // The braces make a vector of one record. With two matches, XML gets one call holding two
      // statistics lists, while text gets two calls with one list each.
      for (const ZVBVFC_PORT_STATS& one : matches) DisplayVNPortStats(parent, {one}, format);
    }
  }
  return FCoECmdsProcessor::EndInfoSearch(parent, format, kClass, rc, !matches.empty(), CMD_INVALID_PARAM,
                                          "FCoE VNPort does not match to any instance", DisplayError);
}

void FCoEVNPortStatsCmdsProcessor::DisplayVNPortStats(MultipleCmdsProcessor* parent,
                                                      const std::vector<ZVBVFC_PORT_STATS>& all,
                                                      Serializer::eOutputFormat format) {
  OrbnDebug::Print(1, "%s::%s: Entered", kClass, "DisplayVNPortStats");
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MESSAGE, OUT_SUCCESS);
  parent->begin_field_output(OUT_VNPORT_STATS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  // The message and the outer list are written once; each record adds a struct inside that list.
  // An empty set would give a success document with an empty list, which CmdGetCommon rules out by
  // testing matches first.
  for (const ZVBVFC_PORT_STATS& stats : all) {
    parent->begin_struct_output(OUT_VNPORT_STATS_LIST);
    // Built anew for each record, as the values belong to it, while the labels are references to
    // the constants above. The row order is the order of the output; a further counter needs just
    // one more row.
    const struct {
      const OrbnStringT<char>& label;
      uint64_t value;
    } kCounters[] = {{OUT_FCOE_TX_FRAMES, stats.TxFCoEFrames},         {OUT_FCOE_TX_BYTES, stats.TxFCoEBytes},
                     {OUT_FCOE_RX_FRAMES, stats.RxFCoEFrames},         {OUT_FCOE_RX_BYTES, stats.RxFCoEBytes},
                     {OUT_WRONG_FCCRC_PACKETS, stats.FCCRCErrorFrames}, {OUT_FCOE_DROPPED_FRAMES, stats.FCoEDropedFrames}};
    for (const auto& c : kCounters) {
      // All 64 bits set is the library's mark of a counter it does not keep.
      const u64 shown = c.value == ~0ull ? 0 : c.value;
      parent->output_field(c.label, shown, Serializer::INT_U64);
      OrbnDebug::Print(1, "%s::%s: %s=%llu", kClass, "DisplayVNPortStats", c.label.c_str(),
                       static_cast<unsigned long long>(shown));
    }
    // Closed inside the loop: the next record opens its own struct, while the list around them
    // stays open.
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kClass, "DisplayVNPortStats");
}

void FCoEVNPortStatsCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                Serializer::eOutputFormat format) {
  DisplayStorageError(parent, code, format, OUT_STRUCT_NAME, OUT_VNPORT_STATS, kClass, false);
}

