/*
 * Lists the VN ports of the FCoE functions and holds the info and stats groups beneath that list.
 * The constructor builds both child groups into static pointers, Children hands them to the
 * command tree, and the destructor deletes them. Leaves ties the command words to their handlers.
 * CmdListCommon does the listing: it walks the FCoE devices and the VN ports of each, gathers the
 * identifiers and writes them as one list at the end.
 */
#include "FCoEVNPortCmdsProcessor.h"

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FCoECmdsProcessor.h"
#include "FCoEVNPortInfoCmdsProcessor.h"
#include "FCoEVNPortStatsCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"

FCoEVNPortInfoCmdsProcessor* FCoEVNPortCmdsProcessor::mpFCoEVNPortInfoCmdsProcessor = nullptr;
FCoEVNPortStatsCmdsProcessor* FCoEVNPortCmdsProcessor::mpFCoEVNPortStatsCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "VNPortList";
const OrbnStringT<char> OUT_VNPORT = "VNPorts";

}  // namespace

FCoEVNPortCmdsProcessor::FCoEVNPortCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                                 OrbnStringT<char> option, OrbnStringT<char> description, U32 id,
                                                 U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoEVNPortCmdsProcessor::FCoEVNPortCmdsProcessor()");
  // The pointers belong to the class, not to the object, so one instance at a time may live: a
  // second constructor run would replace the children of the first.
  mpFCoEVNPortInfoCmdsProcessor =
      new FCoEVNPortInfoCmdsProcessor(this, "info", "-v", "use this command to get Zavren FCoE VNPort info", 0, 0);
  mpFCoEVNPortStatsCmdsProcessor =
      new FCoEVNPortStatsCmdsProcessor(this, "stats", "-v", "use this command to get Zavren FCoE VNPort stats", 0, 0);
}

FCoEVNPortCmdsProcessor::~FCoEVNPortCmdsProcessor() {
  OrbnSmartTimer trace("FCoEVNPortCmdsProcessor::~FCoEVNPortCmdsProcessor()");
  delete mpFCoEVNPortInfoCmdsProcessor;
  // The static pointer outlives the object, so it is cleared to keep a later Children call from
  // handing out a deleted group.
  mpFCoEVNPortInfoCmdsProcessor = nullptr;
  delete mpFCoEVNPortStatsCmdsProcessor;
  mpFCoEVNPortStatsCmdsProcessor = nullptr;
}

const CmdLeaf* FCoEVNPortCmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren FCoE VNPorts"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren FCoE VNPorts"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> FCoEVNPortCmdsProcessor::Children() const {
  return {mpFCoEVNPortInfoCmdsProcessor, mpFCoEVNPortStatsCmdsProcessor};
}

U32 FCoEVNPortCmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  // Any other status goes straight back to the caller, before anything is output.
  const U32 start = BeginListWalk("FCoEVNPortCmdsProcessor", args, host);
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  FCoECmdsProcessor::WalkFCoEDevices(
      "FCoEVNPortCmdsProcessor", "CmdListCommon",
      [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
        // Both callbacks return false to keep the walks going to the last port. A port whose data
        // could not be read (status not 0) is left out and does not end the list.
        FCoECmdsProcessor::WalkVNPorts(device, port, [&](U32, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
          if (status == 0) ids.push_back(FCoECmdsProcessor::VNPortIdentifier(vn));
          return false;
        });
        return false;
      });
  // Output starts only after the walks, so the list is written in one piece; with no port found it
  // is written empty.
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_VNPORT, ids);
  OrbnDebug::Print(1, "FCoEVNPortCmdsProcessor::CmdListCommon: Exiting");
  return CMD_SUCCESS;
}

