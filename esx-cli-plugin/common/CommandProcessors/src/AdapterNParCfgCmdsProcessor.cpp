/*
 * Shows an adapter's partition configuration and applies a staged configuration file to it, and
 * holds the port search, record read, record write and board checks this needs. ResolveNParTarget
 * leads from the identifier through the board checks to a partition record read from the first NIC
 * function that yields one. Get displays that record; set reads the staging file into it under a
 * lock, validates it, writes it back through the same function and then deletes the file. The NIC
 * type stored with the record decides which of its two layouts is used, so record and type must
 * stay together. Success and error output share one outer frame.
 */
#include "AdapterNParCfgCmdsProcessor.h"

#include <memory>
#include <string>

#include <string.h>

#include "AdapterCmdsProcessor.h"
#include "AdapterModeCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmNdisDevice.h"

namespace {

const char kCls[] = "AdapterNParCfgCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT_NAME = "NparConfiguration";
const OrbnStringT<char> OUT_MODE = "Mode";
const OrbnStringT<char> OUT_REBOOT = "Reboot Required";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_NPAR = "NPAR";
const OrbnStringT<char> OUT_NPAR_LIST = "NPARList";
const OrbnStringT<char> OUT_EP_MODE = "EPMode";
const OrbnStringT<char> OUT_PORTS = "Ports";
const OrbnStringT<char> OUT_PORT_LIST = "PortList";
const OrbnStringT<char> OUT_PORT_NUMBER = "Port Number";
const OrbnStringT<char> OUT_FLOW_CONTROL = "Flow Control";
const OrbnStringT<char> OUT_FUNCTIONS = "Functions";
const OrbnStringT<char> OUT_FUNCTION_LIST = "FunctionList";
const OrbnStringT<char> OUT_FUNCTION_NUMBER = "Function Number";
const OrbnStringT<char> OUT_ETHERNET = "Ethernet";
const OrbnStringT<char> OUT_FCOE = "Fcoe";
const OrbnStringT<char> OUT_ISCSI = "Iscsi";
const OrbnStringT<char> OUT_ROCE = "Roce";
const OrbnStringT<char> OUT_IWARP = "Iwarp";
const OrbnStringT<char> OUT_MIN_BW = "Relative Bandwidth Weight";
const OrbnStringT<char> OUT_MAX_BW = "Maximum Bandwidth";

const OrbnStringT<char> MODE_MULTI = "Multi Function";
const OrbnStringT<char> MODE_SINGLE = "Single Function";
const OrbnStringT<char> MODE_KFP = "KFP";
const OrbnStringT<char> MODE_UNKNOWN = "Unknown";
const OrbnStringT<char> MSG_SUPPORTED = "Supported Mode";
const OrbnStringT<char> MSG_UNSUPPORTED = "Unsupported Mode";
const OrbnStringT<char> STR_ENABLED = "Enabled";
const OrbnStringT<char> STR_DISABLED = "Disabled";
const OrbnStringT<char> STR_NA = "NA";

// Looked up by DisplayError, with "Failed, Unknown" for a code without a row. A partly written
// configuration has its own row, so it can be told apart from a plain update error.
const CmdMessage kMessages[] = {
    {4, "Failed, Parameter Error"},
    {6, "Failed, Invalid Parameter"},
    {8, "Failed, Invalid function number in non EP mode"},
    {13, "Failed, Cfg Read Error"},
    {14, "Failed, Host Not Found"},
    {16, "Failed, Too many Storage Functions Per Function/Port"},
    {17, "Failed, Too Many PF Per Port"},
    {18, "Failed, Bandwidth Error"},
    {19, "Failed, File Error"},
    {20, "Failed, Cfg Update Error"},
    {21, "Failed, Adapter Not Found"},
    {35, "Failed, Feature Not Supported"},
    {37, "Failed, Only One Storage function per port"},
    {38, "Failed, Only One RDMA protocol per function"},
    {40, "Failed, Feature supported using PX config"},
    {46, "Failed, Feature Not Supported in KFP Mode"},
    {47, "Failed, Read-Only field for this port"},
    {48, "Failed, Protocol not supported in this mode"},
    {49, "Failed, Relative Bandwidth greater than max allowed"},
    {51, "Failed, RDMA not supported when Ethernet is disabled in KFP mode"},
    {CMD_CFG_PARTLY_UPDATED, "Failed, Cfg Update Error, NVRAM Partly Written"},
};

// Codes above 3 all read as Disabled: 3 gives "Rx/Tx", 4 and 255 give "Disabled".
OrbnStringT<char> FlowControlText(U8 value) {
  switch (value) {
    case 0: return "Auto";
    case 1: return "Tx";
    case 2: return "Rx";
    case 3: return "Rx/Tx";
    default: return STR_DISABLED;
  }
}

// "Enabled" when the protocol bit stands with the enabled bit.
const OrbnStringT<char>& OnOff(U8 flags, U8 bit) { return (flags & (bit | 1)) == (bit | 1) ? STR_ENABLED : STR_DISABLED; }

// A 1G-only quad-port board has one function on each of its 1G ports 2 and 3.
bool OnOneGigPort(bool oneGigOnly, U32 P, U32 f) { return oneGigOnly && P != 0 && (f % P == 2 || f % P == 3); }

// Leaves the output, the structure, the NPAR field and its list open so that the caller can add
// its entries. Each call must be followed by EndDisplay, also when there is nothing to list.
void BeginDisplay(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const OrbnStringT<char>& mode,
                  bool showReboot, bool rebootRequired, const OrbnStringT<char>& message) {
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MODE, mode);
  if (showReboot) parent->output_field(OUT_REBOOT, rebootRequired);
  parent->output_field(OUT_MESSAGE, message);
  parent->begin_field_output(OUT_NPAR);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
}

// Closes what BeginDisplay opened, innermost first.
void EndDisplay(MultipleCmdsProcessor* parent) {
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

// Writes one entry for each port from 0 to P - 1, taking the flow control code from the callback.
void PortRows(MultipleCmdsProcessor* parent, U32 P, const std::function<U8(U32)>& flowControl) {
  parent->begin_field_output(OUT_PORTS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (U32 p = 0; p < P; ++p) {
    parent->begin_struct_output(OUT_PORT_LIST);
    parent->output_field(OUT_PORT_NUMBER, static_cast<u64>(p), Serializer::INT_U32);
    // An empty callback means a fixed "Rx/Tx" for every port; calling an empty std::function would
    // throw, hence the test.
    parent->output_field(OUT_FLOW_CONTROL, flowControl ? FlowControlText(flowControl(p)) : OrbnStringT<char>("Rx/Tx"));
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
}

// One line of the function table with its texts already chosen, so that both record layouts can
// share FunctionRows. There is no iWARP member because that column is NA in every row.
struct FunctionRow {
  U32 number;
  OrbnStringT<char> ethernet, fcoe, iscsi, roce;
  U32 minBw, maxBw;
};

// The number shown is the function's index in the record, not its place in the list, so gaps
// appear where a caller has skipped functions.
void FunctionRows(MultipleCmdsProcessor* parent, const std::vector<FunctionRow>& rows) {
  parent->begin_field_output(OUT_FUNCTIONS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const FunctionRow& r : rows) {
    parent->begin_struct_output(OUT_FUNCTION_LIST);
    parent->output_field(OUT_FUNCTION_NUMBER, static_cast<u64>(r.number), Serializer::INT_U32);
    parent->output_field(OUT_ETHERNET, r.ethernet);
    parent->output_field(OUT_FCOE, r.fcoe);
    parent->output_field(OUT_ISCSI, r.iscsi);
    parent->output_field(OUT_ROCE, r.roce);
    parent->output_field(OUT_IWARP, STR_NA);
    parent->output_field(OUT_MIN_BW, static_cast<u64>(r.minBw), Serializer::INT_U32);
    parent->output_field(OUT_MAX_BW, static_cast<u64>(r.maxBw), Serializer::INT_U32);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
}

// Displays the 864xx layout. In single-function mode the frame is printed with an empty list.
void Display864xx(MultipleCmdsProcessor* parent, const PHYSICAL_ADAPTER_R_INFO& adapter, const ZV_NIC_PART_CFG& cfg,
                  Serializer::eOutputFormat format, bool showReboot, bool rebootRequired) {
  const U32 flags = cfg.flags;
  // Multi-function is tested before KFP, so flags 6 reads as Multi Function. A nonzero value with
  // none of the low three bits, such as 8, is Unknown but still gets the supported message and its
  // rows.
  const OrbnStringT<char>& mode =
      (flags & 0x3) ? MODE_MULTI : (flags & 0x4) ? MODE_KFP : flags == 0 ? MODE_SINGLE : MODE_UNKNOWN;
  BeginDisplay(parent, format, mode, showReboot, rebootRequired, flags == 0 ? MSG_UNSUPPORTED : MSG_SUPPORTED);
  if (flags != 0) {
    const U32 P = NParPortCount(adapter);
    const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
    parent->begin_struct_output(OUT_NPAR_LIST);
    parent->output_field(OUT_EP_MODE, STR_NA);
    // Ports 0 and 1 are kept in port_cfg and the following ones in port_cfg2, so port 3 is read
    // from port_cfg2[1].
    PortRows(parent, P, [&](U32 p) { return p < 2 ? cfg.port_cfg[p].flow_control : cfg.port_cfg2[p - 2].flow_control; });
    std::vector<FunctionRow> rows;
    for (U32 f = 0; f < 8; ++f) {
      const bool oneGigPort = OnOneGigPort(oneGig, P, f);
      // With four ports, functions 2 and 3 are the first on the 1G ports and are shown, while 6
      // and 7 (6 % 4 = 2, 7 % 4 = 3) lie above P and are left out.
      if (oneGigPort && f > P) {
        OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Skipping Function Number %d for quad-port 864xx adapter",
                         "DisplayAdapterNPar", static_cast<int>(f));
        continue;
      }
      const ZV_PART_FUNC_CFG& fc = cfg.func_cfg[f];
      // OnOff needs the enabled bit as well as the protocol bit: flags 0x03 shows Ethernet as
      // Enabled, 0x02 alone as Disabled. Storage columns are NA on the 1G ports, and RoCE is NA
      // throughout this layout.
      rows.push_back({f, OnOff(fc.flags, 0x02), oneGigPort ? STR_NA : OnOff(fc.flags, 0x08),
                      oneGigPort ? STR_NA : OnOff(fc.flags, 0x04), STR_NA, fc.min_bw, fc.max_bw});
    }
    FunctionRows(parent, rows);
    parent->end_struct_output();
  }
  EndDisplay(parent);
}

// Displays the 867xx layout, which has room for 16 functions. How many are shown depends on the
// board and on whether EP functions are in use.
void Display867xx(MultipleCmdsProcessor* parent, const PHYSICAL_ADAPTER_R_INFO& adapter,
                  const ZV_867XX_NIC_PART_CFG& cfg, Serializer::eOutputFormat format, bool showReboot,
                  bool rebootRequired) {
  const U32 flags = cfg.flags;
  const OrbnStringT<char>& mode =
      (flags & 0x1) ? MODE_MULTI : (flags & 0x4) ? MODE_KFP : flags == 0 ? MODE_SINGLE : MODE_UNKNOWN;
  // Stricter than the 864xx display: only bits 0 and 2 count. Flags 2 therefore gives mode
  // Unknown, the unsupported message and no rows.
  const bool partitioned = (flags & 0x5) != 0;
  BeginDisplay(parent, format, mode, showReboot, rebootRequired, partitioned ? MSG_SUPPORTED : MSG_UNSUPPORTED);
  if (partitioned) {
    const U32 P = NParPortCount(adapter);
    const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
    // Boards outside the Morrin group keep NA for EP mode and list all 16 functions.
    OrbnStringT<char> ep = STR_NA;
    U32 shown = 16;
    if (AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter)) {
      ep = STR_DISABLED;
      shown = 8;
      // On a Morrin board EP mode is not read from a field but deduced from the upper half of the
      // table: one function from 8 to 15 with both enabled and Ethernet bits set is enough.
      // Without one, only functions 0 to 7 are listed.
      for (U32 f = 8; f < 16; ++f) {
        // Functions on the 1G ports must not count as evidence of EP mode. With four ports these
        // are 10, 11, 14 and 15.
        if (OnOneGigPort(oneGig, P, f)) {
          OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Skipping Function Number %d for quad-port adapter",
                           "DisplayAdapterNPar", static_cast<int>(f));
          continue;
        }
        if ((cfg.func_cfg[f].flags & 0x03) == 0x03) {
          ep = STR_ENABLED;
          shown = 16;
          break;
        }
      }
    }
    parent->begin_struct_output(OUT_NPAR_LIST);
    parent->output_field(OUT_EP_MODE, ep);
    // No flow control source is passed for this layout, so PortRows prints its fixed text.
    PortRows(parent, P, nullptr);
    std::vector<FunctionRow> rows;
    for (U32 f = 0; f < shown; ++f) {
      // A single-port board lists even functions only. On a four-port board with 1G ports,
      // functions 2 and 3 stay while 6, 7, 10, 11, 14 and 15 are dropped.
      if ((P == 1 && (f & 1)) || (OnOneGigPort(oneGig, P, f) && f > P)) continue;
      const ZV_867XX_PART_FUNC_CFG& fc = cfg.func_cfg[f];
      // A protocol the function is not capable of shows NA; only a capable one is reported as
      // Enabled or Disabled. With func_cap 0x02 and flags 0x03, Ethernet is Enabled and the other
      // columns are NA.
      auto col = [&](U8 bit) { return (fc.func_cap & bit) ? OnOff(fc.flags, bit) : STR_NA; };
      rows.push_back({f, col(0x02), col(0x08), col(0x04), col(0x10), fc.min_bw, fc.max_bw});
    }
    FunctionRows(parent, rows);
    parent->end_struct_output();
  }
  EndDisplay(parent);
}

}  // namespace

// Succeeds only if function i exists, has a network device and gives its details. The output
// arguments may be partly filled on failure, so use them only after true.
bool ReadNicFunction(VrnAutoRefCountObjPtr<XmPhysicalPort>& port, U32 i, const char* cls, const char* op,
                     VrnAutoRefCountObjPtr<XmFunction>& function, FUNCTION_R_INFO& info) {
  U32 rc = port->GetFunction(static_cast<U16>(i), function);
  if (rc != 0 || function.IsEmpty()) {
    OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", cls, op, static_cast<int>(i),
                     static_cast<int>(rc));
    return false;
  }
  // Fetched only to prove that the function is a NIC; the device itself is not used further.
  VrnAutoRefCountObjPtr<XmNdisDevice> nic;
  rc = function->GetNdisDevice(nic);
  if (rc != 0 || nic.IsEmpty()) {
    OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", cls, op, static_cast<int>(i),
                     static_cast<int>(rc));
    return false;
  }
  if ((rc = function->GetFunctionInfo(info)) != 0) {
    OrbnDebug::Print(1, "%s::%s: Get Function Info failed for Instance=%d, err=%d", cls, op, static_cast<int>(i),
                     static_cast<int>(rc));
    return false;
  }
  return true;
}

// Walks the adapters and their ports in order and stops at the first port whose domain, bus and
// device equal n[0], n[1] and n[2], so n must point to at least three values. A read that fails
// skips that adapter or port and the search goes on. The match is filled in while searching, so
// after false it can hold the last candidate and must not be used.
bool FindAdapterPort(VrnAutoRefCountObjPtr<XmHost>& host, const U32* n, bool needNic, const PortsToWalk& ports,
                     const char* cls, const char* op, AdapterPortMatch& m) {
  for (U16 a = 0; a < host->GetPhyAdaptersCount(); ++a) {
    U32 rc = host->GetPhyAdapter(a, m.adapter);
    if (rc != 0 || m.adapter.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Adapter failed with err=%d", cls, op, static_cast<int>(rc));
      continue;
    }
    if ((rc = m.adapter->GetPhyAdapterInfo(m.info)) != 0) {
      OrbnDebug::Print(1, "%s::%s: Get Adapter info failed with err=%d", cls, op, static_cast<int>(rc));
      continue;
    }
    // Only the two families with a partition record are searched.
    if (m.info.nic_type != 5 && m.info.nic_type != 6) {
      OrbnDebug::Print(1, "%s::%s: Adapter not supported, nic_type=%d", cls, op, static_cast<int>(m.info.nic_type));
      continue;
    }
    OrbnDebug::Print(1, "%s::%s: NicType=%d", cls, op, static_cast<int>(m.info.nic_type));
    // The caller's callback sets how many ports are tried, so the limit can depend on the adapter.
    const U32 count = ports(*m.adapter, m.info);
    OrbnDebug::Print(1, "%s::%s: PortCount=%d", cls, op, static_cast<int>(count));
    for (U32 p = 0; p < count; ++p) {
      rc = m.adapter->GetPhyPort(static_cast<U16>(p), m.port);
      if (rc != 0 || m.port.IsEmpty()) {
        OrbnDebug::Print(1, "%s::%s: Get Phy Port failed for Instance=%d, err=%d", cls, op, static_cast<int>(p),
                         static_cast<int>(rc));
        continue;
      }
      OrbnDebug::Print(1, "%s::%s: Phy Port Instance=%d", cls, op, static_cast<int>(p));
      PHYSICAL_PORT_R_INFO portInfo;
      if ((rc = m.port->GetPhyPortInfo(portInfo)) != 0) {
        OrbnDebug::Print(1, "%s::%s: Get Phy Port info failed for Instance=%d, err=%d", cls, op, static_cast<int>(p),
                         static_cast<int>(rc));
        continue;
      }
      OrbnDebug::Print(1, "%s::%s: Got Phy Port info for Instance=%d", cls, op, static_cast<int>(p));
      if (portInfo.domain_no != n[0] || portInfo.bus_no != n[1] || portInfo.device_no != n[2]) continue;
      // Without needNic the address alone is enough, and m.function is then not filled in.
      bool nic = !needNic;
      // Ends at the first function that passes ReadNicFunction, whose details remain in
      // m.function.
      for (U32 i = 0; !nic && i < m.port->GetFunctionCount(); ++i) {
        VrnAutoRefCountObjPtr<XmFunction> function;
        nic = ReadNicFunction(m.port, i, cls, op, function, m.function);
      }
      // A port with the right address but no usable NIC function is passed over, and the search
      // continues with the next one.
      if (!nic) continue;
      m.portNo = p;
      OrbnDebug::Print(1, "%s::%s: Got valid Phy Port Instance=%d", cls, op, static_cast<int>(p));
      return true;
    }
  }
  return false;
}

// Tries the port's functions in turn and takes the record from the first NIC function that yields
// it; one failing function does not end the read. That function is kept in the result, because
// WriteNParRecord writes through it.
bool ReadNParRecord(VrnAutoRefCountObjPtr<XmPhysicalPort>& port, U32 nicType, bool needInfo, const char* cls,
                    const char* op, NParRecord& out) {
  // Stored before any check, since WriteNParRecord chooses the record layout by it.
  out.nicType = nicType;
  if (nicType != 5 && nicType != 6) return false;
  const U32 count = port->GetFunctionCount();
  for (U32 i = 0; i < count; ++i) {
    VrnAutoRefCountObjPtr<XmFunction> function;
    U32 rc = port->GetFunction(static_cast<U16>(i), function);
    if (rc != 0 || function.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", cls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    VrnAutoRefCountObjPtr<XmNdisDevice> nic;
    rc = function->GetNdisDevice(nic);
    if (rc != 0 || nic.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", cls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    // Set as soon as a network device is found, even if later reads fail. Callers use it to tell
    // an adapter without a NIC function, which is unsupported, from a configuration that could not
    // be read.
    out.nicSeen = true;
    // A failure here moves on to the next function, so a successful result with needInfo always
    // has the details of the function that gave the record.
    if (needInfo && (rc = function->GetFunctionInfo(out.functionInfo)) != 0) {
      OrbnDebug::Print(1, "%s::%s: Get Function Info failed for instance=%d, err=%d", cls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    if (nicType == 5) {
      OrbnDebug::Print(1, "%s::%s: Got 864xx adapter", cls, op);
      // Cleared for each attempt so that nothing from a failed read remains. The version has to be
      // set after clearing and before the call, or the clearing would wipe it.
      memset(&out.cfg864, 0, sizeof out.cfg864);
      out.cfg864.version = 5;
      rc = function->GetNicPartCfg(out.cfg864);
    } else {
      OrbnDebug::Print(1, "%s::%s: Got 867xx adapter", cls, op);
      memset(&out.cfg867, 0, sizeof out.cfg867);
      // This layout carries its own version number, 8, where the 864xx record uses 5.
      out.cfg867.version = 8;
      rc = function->Get867XXNicPartCfg(out.cfg867);
    }
    if (rc != 0) {
      OrbnDebug::Print(1, "%s::%s: %s failed for instance=%d, err=%d", cls, op,
                       nicType == 5 ? "GetNicPartCfg" : "Get867XXNicPartCfg", static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    // Assigned only on success, so a failed read adds no function to write through.
    out.function = function;
    return true;
  }
  return false;
}

// Returns the driver library's result unchanged; callers must treat 201 as success as well as 0.
U32 WriteNParRecord(NParRecord& rec) {
  // A record that was never read has no function to write through. The answer 1 is neither 0 nor
  // 201, so callers take it as a failed write.
  if (rec.function.IsEmpty()) return 1;
  return rec.nicType == 5 ? rec.function->SetNicPartCfg(rec.cfg864) : rec.function->Set867XXNicPartCfg(rec.cfg867);
}

// Decides whether the board may be partitioned with these commands, before any record is read. The
// first matching refusal wins, so a board that fails several tests reports only one code.
U32 NParBoardGate(const PHYSICAL_ADAPTER_R_INFO& info, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                  bool kfpGate, const char* op) {
  if (info.nic_type == 4) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: Feature not supported", op);
    return CMD_NOT_SUPPORTED;
  }
  // Some Kessa boards depend on a support test that needs the open adapter object, not just its
  // details; the open variant is refused without asking.
  if ((AdapterCmdsProcessor::Is867xxKessaAdapter(info) && !AdapterCmdsProcessor::Is867xxKessaNPARSupported(adapter)) ||
      AdapterCmdsProcessor::IsKessaneOpenAdapter(info)) {
    OrbnDebug::Print(4, "AdapterNparCfgCmdsProcessor::%s: Kessa adapter not supported", op);
    return CMD_NOT_SUPPORTED;
  }
  // Applies only where the caller asks for it: CmdSetCommon does, while CmdGetCommon does not, so
  // a board in KFP mode can still be displayed.
  if (kfpGate && AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(info) && info.oem_mode == 4) {
    OrbnDebug::Print(4, "AdapterNparCfgCmdsProcessor::%s: Adapter in KFP mode, NPar Config not supported", op);
    return CMD_NOT_IN_KFP_MODE;
  }
  // The oem_mode values 6 and 7 have this meaning on Kessa boards only, the same rule as in the
  // mode commands.
  if (AdapterCmdsProcessor::IsKessaAdapter(info) && (info.oem_mode == 6 || info.oem_mode == 7)) {
    OrbnDebug::Print(4, "AdapterNParCmdsProcessor::%s: Adapter in PX mode", op);
    return CMD_PX_MODE;
  }
  return 0;
}

AdapterNParCfgCmdsProcessor::AdapterNParCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterNParCfgCmdsProcessor::AdapterNParCfgCmdsProcessor()");
}

AdapterNParCfgCmdsProcessor::~AdapterNParCfgCmdsProcessor() { OrbnSmartTimer trace("AdapterNParCfgCmdsProcessor::~AdapterNParCfgCmdsProcessor()"); }

U32 AdapterNParCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterNParCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterNParCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// The short option -f stands for flow control here but for FCoE in the function table below, so
// the two tables cannot be merged.
const CmdOption kPortOptions[] = {{"--flow-control", "-f"}};
const CmdOption kFuncOptions[] = {{"--fcoe", "-f"}, {"--iscsi", "-c"}, {"--ethernet", "-e"}, {"--roce", "-r"},
                                  {"--iwarp", "-p"}, {"--max-bw", "-w"}, {"--min-bw", "-m"}};
const CmdWords kPortWords = {2, kPortOptions, 1, "<adapter-id> <port>"};
// The 7 is the number of rows in kFuncOptions and has to follow that table, just as the 1 above
// follows kPortOptions.
const CmdWords kFuncWords = {2, kFuncOptions, 7, "<adapter-id> <function>"};
}  // namespace

// Creates the list once and returns the same vector on later calls.
std::vector<CmdProcessor*>& AdapterNParCfgCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // Ids 4, 5 and 8 are also the keys in Usage and must be changed in both places. Only set and
  // setcli pass true to RefuseIn, in step with CmdSetCommon, which shows the reboot field on
  // errors; the commands that edit the file do not.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren NPAR information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setportcfg", 1, CmdSetPortCfg, nullptr, "set Zavren NPAR port config in a file", &kPortWords, RefuseIn<DisplayError, false>},
      {"setfunccfg", 2, CmdSetFuncCfg, nullptr, "set Zavren NPAR function config in a file", &kFuncWords, RefuseIn<DisplayError, false>},
      {"set", 3, CmdSet, nullptr, "set Zavren NPAR information", &kOneArgument, RefuseIn<DisplayError, true>},
      {"help", 4, CmdHelp, Usage, "list of available commands"},
      {"getcli", 5, CmdGetCli, Usage, "get Zavren NPAR information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setportcfgcli", 6, CmdSetPortCfgCli, nullptr, "set Zavren NPAR port config in a file", &kPortWords, RefuseIn<DisplayError, false>},
      {"setfunccfgcli", 7, CmdSetFuncCfgCli, nullptr, "set Zavren NPAR function config in a file", &kFuncWords, RefuseIn<DisplayError, false>},
      {"setcli", 8, CmdSetCli, Usage, "set Zavren NPAR information", &kOneArgument, RefuseIn<DisplayError, true>},
  };
  // The entries of the returned vector are plain pointers, while mLeaves holds the owning ones;
  // they must not be deleted through the vector.
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// This and the following command wrappers only choose the output format, XML for the plain name
// and text for the cli name, so behaviour belongs in the shared bodies.
U32 AdapterNParCfgCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterNParCfgCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterNParCfgCmdsProcessor::CmdSetPortCfg(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdSetPortCfg: Entered");
  return CmdSetPortCfgCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterNParCfgCmdsProcessor::CmdSetPortCfgCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdSetPortCfgCli: Entered");
  return CmdSetPortCfgCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterNParCfgCmdsProcessor::CmdSetFuncCfg(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdSetFuncCfg: Entered");
  return CmdSetFuncCfgCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterNParCfgCmdsProcessor::CmdSetFuncCfgCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdSetFuncCfgCli: Entered");
  return CmdSetFuncCfgCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterNParCfgCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterNParCfgCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterNParCfgCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "NPAR");
}

U32 AdapterNParCfgCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  // Rows exist for the leaves that name Usage as their handler: help, getcli and setcli.
  static const CmdUsage kUsage[] = {{4, nullptr}, {5, "Usage: get\r\n"}, {8, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

// The record arrives untyped, so the caller must pass the layout that belongs to adapter.nic_type:
// ZV_NIC_PART_CFG for 5, ZV_867XX_NIC_PART_CFG for 6. A mismatch would read the memory with the
// wrong layout. Any other type prints nothing.
void AdapterNParCfgCmdsProcessor::DisplayAdapterNPar(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter,
                                                     const void* cfg, Serializer::eOutputFormat format,
                                                     bool showReboot, bool rebootRequired) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", "DisplayAdapterNPar");
  if (adapter.nic_type == 5)
    Display864xx(parent, adapter, *static_cast<const ZV_NIC_PART_CFG*>(cfg), format, showReboot, rebootRequired);
  else if (adapter.nic_type == 6)
    Display867xx(parent, adapter, *static_cast<const ZV_867XX_NIC_PART_CFG*>(cfg), format, showReboot,
                 rebootRequired);
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", "DisplayAdapterNPar");
}

// Shows an adapter without partitions: the usual frame with mode Single Function and an empty NPAR
// list. CmdSetCommon uses it for a case that still returns success.
void AdapterNParCfgCmdsProcessor::DisplayAdapterDefCfg(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                                                       bool showReboot, bool rebootRequired) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", "DisplayAdapterDefCfg");
  BeginDisplay(parent, format, MODE_SINGLE, showReboot, rebootRequired, MSG_UNSUPPORTED);
  EndDisplay(parent);
}

// Uses the same frame as the successful display, with mode Unknown and an empty list, so a reader
// finds the same outer fields either way.
void AdapterNParCfgCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                               Serializer::eOutputFormat format, bool showReboot,
                                               bool rebootRequired) {
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", "DisplayError");
  const char* text = CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: %s=%s", "DisplayError", OUT_MESSAGE.c_str(), text);
  BeginDisplay(parent, format, MODE_UNKNOWN, showReboot, rebootRequired, text);
  EndDisplay(parent);
}

// The common start of commands that work on one adapter. It fills t step by step and stops at the
// first failure, so t is complete only when success is returned, and t.path is set only if
// withPath is true.
U32 ResolveNParTarget(OrbnStringArray& args, bool kfpGate, bool withPath, bool needInfo, const char* op,
                      NParTarget& t) {
  U8 portCount = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  U32 status = AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, portCount, adapter, t.info, port, t.portInfo);
  if (status != CMD_SUCCESS) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: GetPhyPortFromAdapterString failed", op);
    return status;
  }
  // Comes before the path and the record, so a board that cannot be partitioned is refused without
  // touching either.
  if ((status = NParBoardGate(t.info, adapter, kfpGate, op)) != CMD_SUCCESS) return status;
  // The staging path is derived from the adapter identifier exactly as the user gave it in
  // args[0], which the resolver has already accepted.
  if (withPath && (status = FileOps::GetStagingFilePath(FileOps::STAGING_NPAR_CFG, args[0], t.path)) != CMD_SUCCESS)
    return status;
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Got valid adapter", op);
  if (!ReadNParRecord(port, t.info.nic_type, needInfo, kCls, op, t.rec)) {
    // A storage-only adapter has no NIC function to partition.
    if (!t.rec.nicSeen) {
      OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: the adapter has no NIC function", op);
      return CMD_NOT_SUPPORTED;
    }
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: no function yields the partition record", op);
    return CMD_CFG_READ_FAILED;
  }
  return CMD_SUCCESS;
}

// Shows what the adapter itself reports, not what is staged: no path is requested. The KFP check
// is off as well, because reading is allowed in that mode.
U32 AdapterNParCfgCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                              Serializer::eOutputFormat format) {
  const char* op = "CmdGetCommon";
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", op);
  NParTarget t;
  const U32 status = ResolveNParTarget(args, false, false, false, op, t);
  if (status == CMD_SUCCESS)
    DisplayAdapterNPar(parent, t.info, t.rec.Record(), format, false, false);
  else
    DisplayError(parent, status, format, false, false);
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", op);
  return status;
}

// Applies the staged file to the adapter. The steps are chained through status: after a failure
// the later ones are skipped and one error is displayed at the end.
U32 AdapterNParCfgCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                              Serializer::eOutputFormat format) {
  const char* op = "CmdSetCommon";
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", op);
  NParTarget t;
  // These references are bound before the target is resolved and see the values once
  // ResolveNParTarget has filled them in.
  const PHYSICAL_ADAPTER_R_INFO& info = t.info;
  const OrbnStringT<char>& path = t.path;
  NParRecord& rec = t.rec;
  U32 status = ResolveNParTarget(args, true, true, false, op, t);
  // An adapter in single-function mode has no partitions to configure. The command returns success
  // without taking the lock, and leaves any staging file alone.
  if (status == CMD_SUCCESS && rec.Flags() == 0) {
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: %s in single function mode", op, args[0].c_str());
    DisplayAdapterDefCfg(parent, format, true, false);
    return CMD_SUCCESS;
  }
  // Declared outside the conditions so that the lock object lives until the function returns,
  // covering the checks, the write and the deletion.
  std::unique_ptr<StagingFileLock> lock;
  // Taken before the file is looked at, so that the presence test and the later reads fall within
  // the same hold of the lock.
  if (status == CMD_SUCCESS) status = StagingFileLock::Take(path, lock);
  if (status == CMD_SUCCESS && !FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: %s not present", op, path.c_str());
    status = CMD_FILE_FAILED;
  }
  // A value the readers would cut or pass over is refused, never written.
  if (status == CMD_SUCCESS) status = CheckNParCfgFile(path, info, rec.Record());
  // The file is read into the record that came from the adapter, so rec holds the configuration to
  // be validated and written.
  if (status == CMD_SUCCESS)
    status = info.nic_type == 5 ? ReadNParCfgFile(path, info, rec.cfg864) : ReadNParCfgFile867xx(path, info, rec.cfg867);
  // Correction is off, unlike in the mode command: a configuration that breaks a rule is refused,
  // not silently altered. For the 867xx call the EP and mode-change arguments are false too, since
  // this command does not switch modes.
  if (status == CMD_SUCCESS)
    status = info.nic_type == 5
                 ? AdapterModeCmdsProcessor::ValidateNPar(info, rec.function.get(), rec.cfg864, false)
                 : AdapterModeCmdsProcessor::ValidateNPar867xx(info, rec.function.get(), rec.cfg867, false, false, false);
  // Must run straight after validation, because it reports the last bandwidth refusal that the
  // validator recorded. The path tells the user which file to correct.
  if (status == CMD_BANDWIDTH_ERROR) AdapterModeCmdsProcessor::ReportBandwidthRefusal(path.c_str());
  U32 written = 0;
  if (status == CMD_SUCCESS) {
    written = WriteNParRecord(rec);
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: partition write returned %u", op, written);
    // Anything but 0 or 201 is a failed write, and CfgUpdateFailure turns the result into the
    // status to show.
    if (written != 0 && written != 201) status = CfgUpdateFailure(written);
  }
  if (status != CMD_SUCCESS) {
    DisplayError(parent, status, format, true, false);
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", op);
    return status;
  }
  // Displays the record as it was written. A reboot is reported as required only for result 201,
  // whereas the mode command reports it after every successful change.
  DisplayAdapterNPar(parent, info, rec.Record(), format, true, written == 201);
  // The lock exists here, because reaching this line means that Take returned success.
  lock->Keep();
  // The file is removed only after a successful write, so after a refusal it is still there to be
  // corrected and applied again.
  FileOps::DeleteFile(path);
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", op);
  return CMD_SUCCESS;
}
