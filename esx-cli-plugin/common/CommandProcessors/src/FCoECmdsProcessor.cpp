/*
 * Lists the FCoE devices of the host and supplies the walks and identifier texts for FCoE ports,
 * VN ports, targets and LUNs. WalkFCoEDevices goes through adapters, physical ports and functions
 * down to each FCoE device; WalkVNPorts and WalkVNPortTargets go on from there, and a visitor that
 * returns true ends the walk early. Items that cannot be read are skipped, so one failing adapter
 * does not hide the others. EndInfoSearch turns the outcome of a search into its error output and
 * status.
 */
#include "FCoECmdsProcessor.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FCoEInfoCmdsProcessor.h"
#include "FCoELunCmdsProcessor.h"
#include "FCoETargetCmdsProcessor.h"
#include "FCoEVNPortCmdsProcessor.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmFunction.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

// These pointers belong to the class, not to an object: the constructor fills them and the
// destructor sets them back to null, so Children has groups to return only between the two.
FCoEInfoCmdsProcessor* FCoECmdsProcessor::mpFCoEInfoCmdsProcessor = nullptr;
FCoEVNPortCmdsProcessor* FCoECmdsProcessor::mpFCoEVNPortCmdsProcessor = nullptr;
FCoETargetCmdsProcessor* FCoECmdsProcessor::mpFCoETargetCmdsProcessor = nullptr;
FCoELunCmdsProcessor* FCoECmdsProcessor::mpFCoELunCmdsProcessor = nullptr;

namespace {

const OrbnStringT<char> OUT_STRUCT_NAME = "FCoEList";
const OrbnStringT<char> OUT_FCOE = "FCOE";

}  // namespace

FCoECmdsProcessor::FCoECmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                                     OrbnStringT<char> description, U32 id, U32 flags)
    : StorageCmdsNode(parent, name, option, description, id, flags) {
  OrbnSmartTimer trace("FCoECmdsProcessor::FCoECmdsProcessor()");
  mpFCoEInfoCmdsProcessor = new FCoEInfoCmdsProcessor(this, "info", "-s", "use this command to get Zavren FCoE info", 0, 0);
  mpFCoEVNPortCmdsProcessor =
      new FCoEVNPortCmdsProcessor(this, "vnport", "-s", "use this command to get Zavren FCoE info", 0, 0);
  mpFCoETargetCmdsProcessor =
      new FCoETargetCmdsProcessor(this, "target", "-s", "use this command to get Zavren FCoE Target info", 0, 0);
  mpFCoELunCmdsProcessor = new FCoELunCmdsProcessor(this, "lun", "-s", "use this command to get Zavren FCoE Lun info", 0, 0);
}

FCoECmdsProcessor::~FCoECmdsProcessor() {
  OrbnSmartTimer trace("FCoECmdsProcessor::~FCoECmdsProcessor()");
  delete mpFCoEInfoCmdsProcessor;
  mpFCoEInfoCmdsProcessor = nullptr;
  delete mpFCoEVNPortCmdsProcessor;
  mpFCoEVNPortCmdsProcessor = nullptr;
  delete mpFCoETargetCmdsProcessor;
  mpFCoETargetCmdsProcessor = nullptr;
  delete mpFCoELunCmdsProcessor;
  mpFCoELunCmdsProcessor = nullptr;
}

const CmdLeaf* FCoECmdsProcessor::Leaves(size_t& count) const {
  static const CmdLeaf kLeaves[] = {
      {"list", 0, CmdList, nullptr, "Discover list of Zavren FCoE functions"},
      {"help", 1, CmdHelp, Usage, "list of available commands"},
      {"listcli", 2, CmdListCli, Usage, "Discover list of Zavren FCoE functions"},
  };
  count = sizeof kLeaves / sizeof kLeaves[0];
  return kLeaves;
}

std::vector<CmdProcessor*> FCoECmdsProcessor::Children() const {
  return {mpFCoEInfoCmdsProcessor, mpFCoEVNPortCmdsProcessor, mpFCoETargetCmdsProcessor, mpFCoELunCmdsProcessor};
}

// A failed BeginListWalk ends the command with its status before any list is printed. The
// identifiers are collected first and printed together after the walk, in adapter, port and
// function order; when no FCoE device is found the list is empty and the result is still
// CMD_SUCCESS.
U32 FCoECmdsProcessor::CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                     Serializer::eOutputFormat format) {
  VrnAutoRefCountObjPtr<XmHost> host;
  const U32 start = BeginListWalk("FCoECmdsProcessor", args, host);
  if (start != CMD_SUCCESS) return start;
  std::vector<OrbnStringT<char> > ids;
  WalkFCoEDevices("FCoECmdsProcessor", "CmdListCommon",
                  [&](VrnAutoRefCountObjPtr<XmFCoEDevice>&, const ZVBVFC_FCOE_INFO& port, int) {
                    ids.push_back(FCoEIdentifier(port));
                    return false;
                  });
  OutputIdList(parent, format, OUT_STRUCT_NAME, OUT_FCOE, ids);
  OrbnDebug::Print(1, "FCoECmdsProcessor::CmdListCommon: Exiting");
  return CMD_SUCCESS;
}

OrbnStringT<char> FCoECmdsProcessor::WwnText(const uint8_t* w, char sep) {
  OrbnStringT<char> t;
  t.Format("%02hhX%c%02hhX%c%02hhX%c%02hhX%c%02hhX%c%02hhX%c%02hhX%c%02hhX", w[0], sep, w[1], sep, w[2], sep, w[3],
           sep, w[4], sep, w[5], sep, w[6], sep, w[7]);
  return t;
}

OrbnStringT<char> FCoECmdsProcessor::FCoEIdentifier(const ZVBVFC_FCOE_INFO& port) {
  return OrbnStringT<char>("FCoE_") + WwnText(port.WWNN);
}

OrbnStringT<char> FCoECmdsProcessor::VNPortIdentifier(const ZVBVFC_VNPORT_INFO& vnPort) {
  return OrbnStringT<char>("VNPort_") + WwnText(vnPort.WWPN);
}

OrbnStringT<char> FCoECmdsProcessor::TargetIdentifier(const ZVBVFC_VNPORT_INFO& vnPort, const ZVBVFC_TGT_INFO& target) {
  return VNPortIdentifier(vnPort) + "_Target_" + WwnText(target.WWPN);
}

// The LUN is appended in decimal, so LUN 5 ends the identifier with "_LUN_5", the form
// ScanIdentifierWords takes apart.
OrbnStringT<char> FCoECmdsProcessor::LunIdentifier(const ZVBVFC_VNPORT_INFO& vnPort, const ZVBVFC_TGT_INFO& target,
                                                   uint64_t lun) {
  OrbnStringT<char> number;
  number.Format("_LUN_%llu", static_cast<unsigned long long>(lun));
  return TargetIdentifier(vnPort, target) + number;
}

// Returns only the words between the WWNs; the bytes and the LUN number are scanned to get past
// them and then dropped. A VN port identifier sets vnPort to "VNPort" and leaves target and lun
// empty, so the words that are set tell how deep an identifier goes.
FCoECmdsProcessor::IdentifierWords FCoECmdsProcessor::ScanIdentifierWords(const OrbnStringT<char>& id) {
  IdentifierWords w;
  // The scan stops at the first mismatch, and the zeroing makes each word it did not reach an
  // empty string.
  memset(&w, 0, sizeof w);
  unsigned char b[16];
  unsigned long long lun = 0;
  sscanf(id.c_str(),
         "%15[^'_']_%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX_%15[^'_']_%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-"
         "%02hhX-%02hhX-%02hhX_%15[^'_']_%llu",
         w.vnPort, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], w.target, &b[8], &b[9], &b[10], &b[11], &b[12],
         &b[13], &b[14], &b[15], w.lun, &lun);
  return w;
}

namespace {
// A walk line, unless the walk runs quiet.
__attribute__((format(printf, 3, 4))) void WalkLine(const char* cls, const char* fn, const char* format, ...) {
  if (cls == nullptr) return;
  // A longer line is cut to 255 characters. The finished text is logged through "%s", so a percent
  // sign in it is not read as a format.
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  OrbnDebug::Print(1, "%s::%s: %s", cls, fn, text);
}
}  // namespace

// Gives CMD_HOST_NOT_FOUND without a host and CMD_SUCCESS otherwise, whether the visitor stopped
// the walk, nothing was found or single items failed, so a caller has to keep its own note of a
// match. The visitor gets the device, its record and the function's index within the port.
U32 FCoECmdsProcessor::WalkFCoEDevices(const char* cls, const char* fn, const FCoEVisitor& visit) {
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  if (host.IsEmpty()) return CMD_HOST_NOT_FOUND;
  for (U16 i = 0; i < host->GetPhyAdaptersCount(); ++i) {
    VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
    U32 rc = host->GetPhyAdapter(i, adapter);
    if (rc != 0 || adapter.IsEmpty()) {
      WalkLine(cls, fn, "Get Adapter failed with err=%d", static_cast<int>(rc));
      continue;
    }
    PHYSICAL_ADAPTER_R_INFO adapterInfo;
    rc = adapter->GetPhyAdapterInfo(adapterInfo);
    if (rc != 0) {
      WalkLine(cls, fn, "Get Adapter info failed with err=%d", static_cast<int>(rc));
      continue;
    }
    if (adapterInfo.nic_type != 5 && adapterInfo.nic_type != 6) {
      WalkLine(cls, fn, "Adapter not supported, nic_type=%d", static_cast<int>(adapterInfo.nic_type));
      continue;
    }
    WalkLine(cls, fn, "NicType=%d", static_cast<int>(adapterInfo.nic_type));
    for (U16 j = 0; j < adapter->GetPhyPortsCount(); ++j) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      rc = adapter->GetPhyPort(j, port);
      if (rc != 0 || port.IsEmpty()) {
        WalkLine(cls, fn, "Get Phy Port failed for Instance=%d, err=%d", j, static_cast<int>(rc));
        continue;
      }
      WalkLine(cls, fn, "Phy Port Instance=%d", j);
      for (U32 k = 0; k < port->GetFunctionCount(); ++k) {
        VrnAutoRefCountObjPtr<XmFunction> function;
        rc = port->GetFunction(static_cast<U16>(k), function);
        if (rc != 0 || function.IsEmpty()) {
          WalkLine(cls, fn, "Get function failed for instance=%d, err=%d", static_cast<int>(k),
                           static_cast<int>(rc));
          continue;
        }
        VrnAutoRefCountObjPtr<XmFCoEDevice> device;
        rc = function->GetFCoEDevice(device);
        if (rc != 0 || device.IsEmpty()) {
          WalkLine(cls, fn, "Get FCoE device failed for instance=%d, err=%d", static_cast<int>(k),
                           static_cast<int>(rc));
          continue;
        }
        ZVBVFC_FCOE_INFO record;
        // The record is cleared before Version is set; the other way round the clearing would wipe
        // it.
        memset(&record, 0, sizeof record);
        record.Version = 2;
        rc = device->GetFCoEInfo(record);
        if (rc != 0) {
          WalkLine(cls, fn, "Get FCoE device info failed for instance=%d, err=%d", static_cast<int>(k), static_cast<int>(rc));
          continue;
        }
        if (visit(device, record, static_cast<int>(k))) return CMD_SUCCESS;
      }
    }
  }
  return CMD_SUCCESS;
}

// The device caches the VN ports it could read, one after another, so the first position
// it does not hold ends the walk whatever NpivCount claims.
void FCoECmdsProcessor::WalkVNPorts(XmFCoEDevice* device, const ZVBVFC_FCOE_INFO& port, const VNPortVisitor& visit) {
  // Position 0 comes on top of the NpivCount positions, hence the "<=": a count of 2 tries
  // positions 0, 1 and 2.
  for (uint64_t p = 0; p <= port.NpivCount; ++p) {
    ZVBVFC_VNPORT_INFO vn;
    memset(&vn, 0, sizeof vn);
    vn.Version = 2;
    const U32 rc = device->GetVNPortInfo(static_cast<U32>(p), vn);
    if (rc == 22) return;
    // Whatever a failed read left in the record is wiped, so the visitor gets zeros together with
    // the status and has to look at the status first.
    if (rc != 0) memset(&vn, 0, sizeof vn);
    if (visit(static_cast<U32>(p), rc, vn)) return;
  }
}

// Joins the two walks and calls visit once for each VN port that has targets, until it returns
// true. vnFail is the text logged for a VN port that could not be read.
U32 FCoECmdsProcessor::WalkVNPortTargets(const char* cls, const char* fn, const char* vnFail,
                                         const TargetsVisitor& visit) {
  // Carries the visitor's answer out of the inner walk: true there ends only the VN ports of one
  // device, and the outer visitor has to return it again to end the walk over devices.
  bool done = false;
  std::vector<ZVBVFC_TGT_INFO> targets;
  return WalkFCoEDevices(cls, fn, [&](VrnAutoRefCountObjPtr<XmFCoEDevice>& device, const ZVBVFC_FCOE_INFO& port, int) {
    WalkVNPorts(device, port, [&](U32 position, U32 status, const ZVBVFC_VNPORT_INFO& vn) {
      if (status != 0) {
        WalkLine(cls, fn, "%s for instance=%d, err=%d", vnFail, static_cast<int>(position), static_cast<int>(status));
        return false;
      }
      WalkLine(cls, fn, "Got valid FCoE port");
      targets.clear();
      if (device->GetVNPortTargets(position, targets) != 0) {
        WalkLine(cls, fn, "No targets found for instance=%d", static_cast<int>(position));
        return false;
      }
      // An empty list is passed over, so visit can rely on at least one target.
      done = !targets.empty() && visit(device, position, vn, targets);
      return done;
    });
    return done;
  });
}

// The missing host is tested before found, so it is reported as such and not as notFound. On a
// match nothing is displayed here and CMD_SUCCESS is returned; noMatch may be null, which leaves
// out its log line.
U32 FCoECmdsProcessor::EndInfoSearch(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const char* cls,
                                     U32 walkStatus, bool found, U32 notFound, const char* noMatch,
                                     void (*displayError)(MultipleCmdsProcessor*, U32, Serializer::eOutputFormat)) {
  if (walkStatus == CMD_HOST_NOT_FOUND) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", cls, "CmdGetCommon");
    displayError(parent, CMD_HOST_NOT_FOUND, format);
    return CMD_HOST_NOT_FOUND;
  }
  if (!found) {
    if (noMatch != nullptr) OrbnDebug::Print(1, "%s::%s: %s", cls, "CmdGetCommon", noMatch);
    displayError(parent, notFound, format);
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", cls, "CmdGetCommon");
  return found ? static_cast<U32>(CMD_SUCCESS) : notFound;
}
