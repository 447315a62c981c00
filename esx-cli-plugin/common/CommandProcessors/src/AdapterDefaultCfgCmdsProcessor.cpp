/*
 * Shows, stages and applies the default (single-function) protocol switches of 864xx and 867xx
 * adapters. Each command pair, XML and text, meets in one Common method that resolves the
 * identifier into a DefCfgTarget, reads the adapter into a DefCfgRead and then displays the result
 * or an error. setFile edits a staging file under a lock, and set checks that file, lays its
 * values over the configuration just read, writes them to the adapter and deletes the file. The
 * 864xx path keeps one resource record per NIC function, while the 867xx path uses a single record
 * holding all ports. A partitioned adapter gets an empty multi-function display instead.
 */
#include "AdapterDefaultCfgCmdsProcessor.h"

#include <string.h>

#include "AdapterCmdsProcessor.h"
#include "AdapterModeCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmHost.h"
#include "XmNdisDevice.h"

namespace {

const char kCls[] = "AdapterDefaultCfgCmdsProcessor";
// The PX-mode and read-only refusals have always logged under this name.
const char kRefusalCls[] = "AdapterDefaultCmdsProcessor";

// These strings go to the output as they stand, as structure names, field names and values, so
// editing one changes what the commands print. The field names also label the log lines.
const OrbnStringT<char> OUT_STRUCT_NAME = "DefaultConfiguration";
const OrbnStringT<char> OUT_MODE = "Mode";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_DEFAULT_CONFIG = "DefaultConfig";
const OrbnStringT<char> OUT_DEFAULT_CONFIG_LIST = "DefaultConfigList";
const OrbnStringT<char> OUT_PORT_CONFIG = "Port Config";
const OrbnStringT<char> OUT_PORT_CONFIG_LIST = "PortConfigList";
const OrbnStringT<char> OUT_PORT_NUMBER = "Port Number";
const OrbnStringT<char> OUT_ETHERNET = "Ethernet";
const OrbnStringT<char> OUT_FCOE = "Fcoe";
const OrbnStringT<char> OUT_ISCSI = "Iscsi";
const OrbnStringT<char> OUT_ROCE = "Roce";
const OrbnStringT<char> OUT_IWARP = "Iwarp";
const OrbnStringT<char> OUT_SINGLE_FUNCTION = "Single-Function";
const OrbnStringT<char> OUT_MULTI_FUNCTION = "Multi-Function";
const OrbnStringT<char> OUT_ENABLED = "Enabled";
const OrbnStringT<char> OUT_DISABLED = "Disabled";
const OrbnStringT<char> OUT_NA = "NA";
const OrbnStringT<char> OUT_UNKNOWN = "Unknown";
const OrbnStringT<char> OUT_SUPPORTED_MODE = "Supported Mode";
const OrbnStringT<char> OUT_UNSUPPORTED_MODE = "Unsupported Mode";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

// DisplayError looks its text up here. A status that a command can return but that has no row
// falls back to "Failed, Unknown", so a new status needs a row of its own.
const CmdMessage kMessages[] = {
    {4, "Failed, Parameter Error"},
    {6, "Failed, Invalid Parameter"},
    {13, "Failed, Cfg Read Error"},
    {14, "Failed, Host Not Found"},
    {19, "Failed, File Error"},
    {20, "Failed, Cfg Update Error"},
    {21, "Failed, Adapter Not Found"},
    {35, "Failed, Feature Not Supported"},
    {37, "Failed, Only One Storage function per port"},
    {40, "Failed, Feature supported using PX config"},
    {47, "Failed, Read-only support in current mode"},
};

// The adapter and port an identifier names, with the port number of its first NIC function.
struct DefCfgTarget {
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  U32 portNo = 0;     // the port's index in the adapter
  U32 portIndex = 0;  // the function number modulo the port count (the number itself without ports)
  // Filled in by ResolveTarget when staging is asked for, as is portIndex; for the get commands
  // both keep their initial values.
  OrbnStringT<char> path;
};

// The configuration read through the first function of the port that answers.
struct DefCfgRead {
  // Nonzero means the adapter is partitioned. The records below are then not meant for display, so
  // callers test this before using them.
  U32 partitionFlags = 0;
  // 864xx only, keyed by function number. The functions map gets the same keys, which lets the
  // apply step pair each function with its record.
  DefCfgResMap resources;
  std::map<U32, VrnAutoRefCountObjPtr<XmFunction> > functions;
  ZV_867XX_NIC_PART_CFG cfg867;
  // 867xx only: the function whose read answered, kept so that the write goes through the same
  // one.
  VrnAutoRefCountObjPtr<XmFunction> function;
  U32 laterStatus = 0;   // 864xx: the last resource read of a later port
  U32 laterFailure = 0;  // 864xx: the first of them that failed
};

bool OneGigEntry(const PHYSICAL_ADAPTER_R_INFO& adapter, bool oneGig, U32 n) {
  const U32 P = adapter.max_phy_ports;
  // The entry may be a port index or a function number, so it is reduced modulo the port count.
  // With 4 ports, entries 2, 3, 6 and 7 match; with 2 ports none can. The zero test keeps the
  // modulo from dividing by zero.
  return oneGig && P != 0 && (n % P == 2 || n % P == 3);
}

const OrbnStringT<char>& Switch(bool on) { return on ? OUT_ENABLED : OUT_DISABLED; }

// The 867xx field of a protocol bit: NA without the capability, else the port's switch.
const OrbnStringT<char>& Protocol867(const ZV_867XX_NIC_PART_CFG& cfg, U32 p, U32 bit) {
  // The capability mask belongs to the board and the protocol mask to the port. A bit missing from
  // the capabilities gives NA even if the port's own mask has it set.
  if ((cfg.default_mode_dev_caps & bit) == 0) return OUT_NA;
  return Switch((cfg.port_cfg[p].default_mode_protocol & bit) != 0);
}

// Leaves the output, the structure, the field and the list open, so the caller adds the list
// entries and must then call EndDisplay. The reboot field is written only for commands that pass
// showReboot.
void BeginDisplay(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const OrbnStringT<char>& mode,
                  const OrbnStringT<char>& message, bool showReboot, bool reboot, const char* op) {
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, op, OUT_MODE.c_str(), mode.c_str());
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, op, OUT_MESSAGE.c_str(), message.c_str());
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  parent->output_field(OUT_MODE, mode);
  parent->output_field(OUT_MESSAGE, message);
  if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
  parent->begin_field_output(OUT_DEFAULT_CONFIG);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
}

// Closes what BeginDisplay opened, innermost first; the order has to mirror the opening calls.
void EndDisplay(MultipleCmdsProcessor* parent) {
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

// One "PortConfigList" structure: the port number and the five protocol fields.
void PortConfig(MultipleCmdsProcessor* parent, U32 n, const OrbnStringT<char>* values, const char* op) {
  // The order here is the order callers must use for their five values: Ethernet, Fcoe, Iscsi,
  // Roce, Iwarp. Reordering one side alone would print values under the wrong names.
  static const OrbnStringT<char>* const kNames[] = {&OUT_ETHERNET, &OUT_FCOE, &OUT_ISCSI, &OUT_ROCE, &OUT_IWARP};
  parent->begin_struct_output(OUT_PORT_CONFIG_LIST);
  parent->output_field(OUT_PORT_NUMBER, static_cast<u64>(n), Serializer::INT_U32);
  for (int i = 0; i < 5; ++i) {
    OrbnDebug::Print(1, "%s::%s: Port %d, %s=%s", kCls, op, static_cast<int>(n), kNames[i]->c_str(),
                     values[i].c_str());
    parent->output_field(*kNames[i], values[i]);
  }
  parent->end_struct_output();
}

// Resolves args[0] to the first port of a 864xx or 867xx adapter at that PCI address and
// passes the PX-mode gate. With staging the port must have a NIC function, and the
// identifier must name a staging file. 0 or the status to show.
U32 ResolveTarget(OrbnStringArray& args, const char* op, bool staging, DefCfgTarget& t) {
  OrbnStringT<char> text;
  if (!args.empty()) text = args[0];
  char prefix[16] = {0};
  // The numbers start at 0xFFFFFFFF rather than 0, so one that the scan leaves untouched is not
  // taken for domain, bus or device 0.
  U32 n[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const bool fits = ScanIdentifier(text.c_str(), prefix, n, 3);
  // The word is compared without regard to case and before the number range is looked at, so a
  // wrong word is logged as such even when a number also overflows. Both cases end in the same
  // status.
  if (OrbnStringT<char>(prefix).CompareNoCase("Adapter") != 0) {
    OrbnDebug::Print(4, "%s::%s: Invalid Adapter identifier", kCls, op);
    return CMD_INVALID_PARAM;
  }
  if (!fits) {
    ReportRefusal(text.c_str(), "a number of the identifier is past 32 bits");
    return CMD_INVALID_PARAM;
  }
  VrnAutoRefCountObjPtr<XmHost> host = HostForAdapterAt(n[0], n[1], n[2]);
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: Host is NULL", kCls, op);
    return CMD_HOST_NOT_FOUND;
  }
  AdapterPortMatch m;
  // Tells the search how many ports to walk; just the low byte of the count is used, as in
  // ReadLaterPorts.
  const PortsToWalk ports = [](XmPhysicalAdapter& adapter, const PHYSICAL_ADAPTER_R_INFO&) -> U32 {
    return adapter.GetPhyPortsCount() & 0xFF;
  };
  // The staging flag makes the search insist on a NIC function. The get commands do not insist,
  // and leave that finding to ReadDefCfg.
  const bool found = FindAdapterPort(host, n, staging, ports, kCls, op, m);
  const FUNCTION_R_INFO& chosen = m.function;
  t.adapter = m.adapter;
  t.info = m.info;
  t.port = m.port;
  t.portNo = m.portNo;
  if (!found) {
    // An adapter there with no NIC function (storage only) has no default protocols.
    AdapterPortMatch storage;
    // The second search drops the demand for a NIC function. If it succeeds, the adapter exists
    // but has storage functions only, which is reported as unsupported instead of as not found.
    if (staging && FindAdapterPort(host, n, false, ports, kCls, op, storage)) {
      OrbnDebug::Print(4, "%s::%s: the adapter has no NIC function", kCls, op);
      return CMD_NOT_SUPPORTED;
    }
    return CMD_ADAPTER_NOT_FOUND;
  }
  OrbnDebug::Print(1, "%s::%s: Got valid adapter", kCls, op);
  if (staging) {
    const U32 P = t.info.max_phy_ports;
    // Function 6 on a 4-port board gives port index 2, and function 5 gives 1. OneGigPortGate
    // relies on this value.
    t.portIndex = P != 0 ? chosen.uFunctionNum % P : chosen.uFunctionNum;
    // Only an identifier made of its word and numbers names a file: nothing else reaches /tmp.
    if (FileOps::GetStagingFilePath(FileOps::STAGING_DEFAULT_CFG, text, t.path) != CMD_SUCCESS) {
      OrbnDebug::Print(4, "%s::%s: Invalid Adapter identifier", kCls, op);
      return CMD_INVALID_PARAM;
    }
  }
  // This gate comes last, so a bad identifier or an absent adapter is reported first. It applies
  // to the get commands too: a Kessa board in oem_mode 6 or 7 is not even displayed here.
  if (AdapterCmdsProcessor::IsKessaAdapter(t.info) && (t.info.oem_mode == 6 || t.info.oem_mode == 7)) {
    OrbnDebug::Print(4, "%s::%s: Adapter in PX mode", kRefusalCls, op);
    return CMD_PX_MODE;
  }
  return CMD_SUCCESS;
}

// Logs the handler's start; whether its first word asks for help.
bool AsksForHelp(OrbnStringArray& args, const char* op) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  // A missing first word is not a request for help; it goes on to ResolveTarget with an empty
  // identifier.
  if (args.empty() || !IsInvokingHelp(args[0])) return false;
  OrbnDebug::Print(1, "%s::%s: Invoking Help", kCls, op);
  return true;
}

// The edit and apply verbs serve no 1G-only port of a board whose ports 2 and 3 are 1G.
U32 OneGigPortGate(const DefCfgTarget& t, const char* op) {
  // Needs the portIndex that ResolveTarget computes only when staging, so it must run after a
  // resolve with staging on. A zero port count passes the gate, since the index was then never
  // reduced to a port.
  if (!AdapterCmdsProcessor::Is1GOnlyPortAdapter(t.info) || t.info.max_phy_ports == 0 ||
      (t.portIndex != 2 && t.portIndex != 3))
    return CMD_SUCCESS;
  OrbnDebug::Print(4, "%s::%s: Feature not supported for this port", kCls, op);
  return CMD_NOT_SUPPORTED;
}

// The resource records of every NIC function of the ports after the selected one.
void ReadLaterPorts(DefCfgTarget& t, const char* op, DefCfgRead& r) {
  const U32 portCount = t.adapter->GetPhyPortsCount() & 0xFF;
  // Starts one past the selected port, whose own record ReadDefCfg has already stored. With the
  // selected port at 0 on a 4-port board, ports 1, 2 and 3 are read.
  for (U32 p = t.portNo + 1; p < portCount; ++p) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    U32 rc = t.adapter->GetPhyPort(static_cast<U16>(p), port);
    if (rc != 0 || port.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Phy Port failed for Instance=%d, err=%d", kCls, op, static_cast<int>(p),
                       static_cast<int>(rc));
      // A port that cannot be opened is skipped and leaves no mark in laterStatus or laterFailure,
      // which record resource reads only.
      continue;
    }
    for (U32 i = 0; i < port->GetFunctionCount(); ++i) {
      VrnAutoRefCountObjPtr<XmFunction> function;
      FUNCTION_R_INFO info;
      if (!ReadNicFunction(port, i, kCls, op, function, info)) continue;
      ZV_RES_CFG res;
      // Overwritten by each read, so a later success replaces an earlier error. laterFailure holds
      // on to the first error, which is why the staging commands test that one.
      r.laterStatus = function->GetResCfg(res);
      if (r.laterStatus != 0) {
        OrbnDebug::Print(1, "%s::%s: GetResCfg failed for instance=%d, err=%d", kCls, op, static_cast<int>(i),
                         static_cast<int>(r.laterStatus));
        if (r.laterFailure == 0) r.laterFailure = r.laterStatus;
        continue;
      }
      // Both maps are filled together and only after a good read, so a function that failed has an
      // entry in neither.
      r.resources[info.uFunctionNum] = res;
      r.functions[info.uFunctionNum] = function;
    }
  }
}

// Reads the configuration through the first NIC function of the selected port whose reads
// answer: the partition record, then (864xx, single-function mode) the resource records.
// With readOnlyGate a Kessa 864xx board in single-function mode is refused with 47. 0, or
// 13 when no function yields its configuration.
U32 ReadDefCfg(DefCfgTarget& t, const char* op, bool readOnlyGate, DefCfgRead& r) {
  // Separates a port with no readable NIC function from one whose NIC functions were found but
  // would not give their configuration; the two end in different statuses.
  bool nicSeen = false;
  for (U32 i = 0; i < t.port->GetFunctionCount(); ++i) {
    VrnAutoRefCountObjPtr<XmFunction> function;
    FUNCTION_R_INFO info;
    if (!ReadNicFunction(t.port, i, kCls, op, function, info)) continue;
    nicSeen = true;
    if (t.info.nic_type == 6) {
      OrbnDebug::Print(1, "%s::%s: Got 867xx adapter", kCls, op);
      // Cleared on each attempt so nothing from a failed read carries over to the next function.
      // The version is set after the clear, which would otherwise wipe it, and before the call
      // that takes the record.
      memset(&r.cfg867, 0, sizeof r.cfg867);
      r.cfg867.version = 8;
      const U32 rc = function->Get867XXNicPartCfg(r.cfg867);
      if (rc != 0) {
        OrbnDebug::Print(1, "%s::%s: Get867XXNicPartCfg failed for instance=%d, err=%d", kCls, op,
                         static_cast<int>(i), static_cast<int>(rc));
        continue;
      }
      // One 867xx record covers the ports through its port_cfg array, so the first function that
      // answers is enough and no later ports are read. The read-only gate is not consulted on this
      // path.
      r.partitionFlags = r.cfg867.flags;
      if (r.partitionFlags != 0)
        OrbnDebug::Print(1, "%s::%s: Got NPAR config instance=%d, NicPart867xx.flags=0x%X", kCls, op,
                         static_cast<int>(i), r.partitionFlags);
      r.function = function;
      return CMD_SUCCESS;
    }
    OrbnDebug::Print(1, "%s::%s: Got 864xx adapter", kCls, op);
    ZV_NIC_PART_CFG part;
    memset(&part, 0, sizeof part);
    part.version = 5;
    U32 rc = function->GetNicPartCfg(part);
    if (rc != 0) {
      OrbnDebug::Print(1, "%s::%s: GetNicPartCfg failed for instance=%d, err=%d", kCls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    OrbnDebug::Print(1, "%s::%s: GetNicPartCfg successful", kCls, op);
    if (part.flags != 0) {
      OrbnDebug::Print(1, "%s::%s: Got NPAR config instance=%d, NicPart.flags=0x%X", kCls, op, static_cast<int>(i),
                       part.flags);
      // Returns before any resource record is read, so both maps stay empty for a partitioned
      // 864xx adapter.
      r.partitionFlags = part.flags;
      return CMD_SUCCESS;
    }
    // Placed after the partition test, so a partitioned Kessa board reaches the multi-function
    // display instead of this refusal. The get commands pass false and can still show the board.
    if (readOnlyGate && AdapterCmdsProcessor::Is864xxKessaAdapter(t.info)) {
      OrbnDebug::Print(4, "%s::%s: read-only storage functions", kRefusalCls, op);
      return CMD_READ_ONLY;
    }
    ZV_RES_CFG res;
    if ((rc = function->GetResCfg(res)) != 0) {
      OrbnDebug::Print(1, "%s::%s: GetResCfg failed for instance=%d, err=%d", kCls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      // Nothing has been stored yet, so the next function of the port starts clean.
      continue;
    }
    // The selected port contributes just this one function, the first that answers, while
    // ReadLaterPorts adds each readable NIC function of the ports after it.
    r.resources[info.uFunctionNum] = res;
    r.functions[info.uFunctionNum] = function;
    ReadLaterPorts(t, op, r);
    return CMD_SUCCESS;
  }
  // A storage-only adapter has no NIC function whose protocols could be its defaults.
  if (!nicSeen) {
    OrbnDebug::Print(4, "%s::%s: the adapter has no NIC function", kCls, op);
    return CMD_NOT_SUPPORTED;
  }
  OrbnDebug::Print(4, "%s::%s: no function of the port yields its configuration", kCls, op);
  return CMD_CFG_READ_FAILED;
}

// The single-function display of what was read (or staged) for the target.
void DisplayRead(MultipleCmdsProcessor* parent, DefCfgTarget& t, DefCfgRead& r, Serializer::eOutputFormat format,
                 bool showReboot, bool reboot) {
  // The family decides which half of DefCfgRead is filled: the resource map for type 5, the single
  // 867xx record otherwise.
  if (t.info.nic_type == 5)
    AdapterDefaultCfgCmdsProcessor::DisplayDefCfg(parent, t.info, r.resources, format, showReboot, reboot);
  else
    AdapterDefaultCfgCmdsProcessor::DisplayDefCfg867xx(parent, t.info, r.cfg867, format, showReboot, reboot);
}

}  // namespace

AdapterDefaultCfgCmdsProcessor::AdapterDefaultCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterDefaultCfgCmdsProcessor::AdapterDefaultCfgCmdsProcessor()");
}

AdapterDefaultCfgCmdsProcessor::~AdapterDefaultCfgCmdsProcessor() { OrbnSmartTimer trace("AdapterDefaultCfgCmdsProcessor::~AdapterDefaultCfgCmdsProcessor()"); }

U32 AdapterDefaultCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterDefaultCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterDefaultCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// Ethernet has no switch here, so only the four other protocols can be given as options.
const CmdOption kEditOptions[] = {{"--fcoe", "-f"}, {"--iscsi", "-c"}, {"--roce", "-r"}, {"--iwarp", "-w"}};
const CmdWords kEditWords = {2, kEditOptions, 4, "<adapter-id> <port>"};
}  // namespace

std::vector<CmdProcessor*>& AdapterDefaultCfgCmdsProcessor::GetSubCmdProcessors() {
  // The list is built on the first call and reused afterwards, so the leaves are not added twice.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // The first three leaves write XML and carry no usage function; the cli ones write text. The
  // numbers 3 to 6 must agree with the rows in Usage. The flag given to RefuseIn is true for the
  // two set leaves alone, the verbs whose own errors also show the reboot field.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren adapter default configuration", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setFile", 1, CmdSetFile, nullptr, "set Zavren adapter default configuration in local cache file", &kEditWords, RefuseIn<DisplayError, false>},
      {"set", 2, CmdSet, nullptr, "set Zavren adapter default configuration", &kOneArgument, RefuseIn<DisplayError, true>},
      {"help", 3, CmdHelp, Usage, "list of available commands"},
      {"getcli", 4, CmdGetCli, Usage, "get Zavren adapter default configuration", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setFilecli", 5, CmdSetFileCli, Usage, "set Zavren adapter default configuration in local cache file", &kEditWords, RefuseIn<DisplayError, false>},
      {"setcli", 6, CmdSetCli, Usage, "set Zavren adapter default configuration", &kOneArgument, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 AdapterDefaultCfgCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdSetFile(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::CmdSetFile: Entered");
  return CmdSetFileCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdSetFileCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::CmdSetFileCli: Entered");
  return CmdSetFileCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "Default cfg");
}

U32 AdapterDefaultCfgCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  OrbnDebug::Print(1, "AdapterDefaultCfgCmdsProcessor::Usage: Entered");
  // Keyed by the leaf numbers of GetSubCmdProcessors: 4 is getcli, 5 is setFilecli and 6 is
  // setcli. The help leaf, 3, has no text of its own.
  static const CmdUsage kUsage[] = {
      {3, nullptr}, {4, "Usage: get\r\n"}, {5, "Usage: setFile\r\n"}, {6, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

void AdapterDefaultCfgCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                  Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  const char* text = CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], OUT_FAILED_UNKNOWN.c_str());
  // Only the PX-mode and read-only refusals are logged under the second class name, matching the
  // lines ResolveTarget and ReadDefCfg print for them.
  const char* cls = code == CMD_PX_MODE || code == CMD_READ_ONLY ? kRefusalCls : kCls;
  OutputErrorFrame(parent, format, OUT_STRUCT_NAME, OUT_MESSAGE, text, OUT_DEFAULT_CONFIG, cls, nullptr, [&] {
    // The mode is given as Unknown because an error can come before the adapter's configuration
    // has been read.
    parent->output_field(OUT_MODE, OUT_UNKNOWN);
    if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
  });
}

// Prints a complete frame with an empty list, since a partitioned adapter has no single-function
// defaults to show. It is not an error display: callers return success after it.
void AdapterDefaultCfgCmdsProcessor::DisplayNParCfg(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                                                    bool showReboot, bool reboot) {
  const char* op = "DisplayNParCfg";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  BeginDisplay(parent, format, OUT_MULTI_FUNCTION, OUT_UNSUPPORTED_MODE, showReboot, reboot, op);
  EndDisplay(parent);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
}

void AdapterDefaultCfgCmdsProcessor::DisplayDefCfg(MultipleCmdsProcessor* parent, PHYSICAL_ADAPTER_R_INFO adapter,
                                                   DefCfgResMap resources, Serializer::eOutputFormat format,
                                                   bool showReboot, bool reboot) {
  const char* op = "DisplayDefCfg";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
  BeginDisplay(parent, format, OUT_SINGLE_FUNCTION, OUT_SUPPORTED_MODE, showReboot, reboot, op);
  // Each record gets its own DefaultConfigList structure with one port entry in it. The port
  // number printed is the map key, that is the function number, so function 5 appears as port 5
  // even on a 4-port board.
  for (const auto& e : resources) {
    const ZV_RES_CFG& res = e.second;
    const bool storageNA = OneGigEntry(adapter, oneGig, e.first) || !DefCfgOffloadsOffered(res);
    // Bit 0x01 of storage_enum is Fcoe and 0x02 is Iscsi, unlike the 867xx protocol bits. With
    // offloads offered, a value of 0x02 prints Enabled, Disabled, Enabled, NA, NA. Ethernet is
    // fixed at Enabled, and Roce and Iwarp at NA, on this family.
    const OrbnStringT<char> values[5] = {
        OUT_ENABLED,
        storageNA ? OUT_NA : Switch((res.storage_enum & 0x01) != 0),
        storageNA ? OUT_NA : Switch((res.storage_enum & 0x02) != 0),
        OUT_NA,
        OUT_NA,
    };
    parent->begin_struct_output(OUT_DEFAULT_CONFIG_LIST);
    parent->begin_field_output(OUT_PORT_CONFIG);
    parent->begin_list_output(Serializer::LIST_STRUCTURE);
    PortConfig(parent, e.first, values, op);
    parent->end_list_output();
    parent->end_field_output();
    parent->end_struct_output();
  }
  EndDisplay(parent);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
}

void AdapterDefaultCfgCmdsProcessor::DisplayDefCfg867xx(MultipleCmdsProcessor* parent,
                                                        PHYSICAL_ADAPTER_R_INFO adapter, ZV_867XX_NIC_PART_CFG cfg,
                                                        Serializer::eOutputFormat format, bool showReboot,
                                                        bool reboot) {
  const char* op = "DisplayDefCfg867xx";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
  const bool morrin = AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter);
  const bool openLine = AdapterCmdsProcessor::IsKessaneOpenAdapter(adapter);
  // Holds the loop to four entries, so port_cfg is not indexed past 3 whatever port count the
  // adapter reports.
  const U32 ports = adapter.max_phy_ports > 4 ? 4 : adapter.max_phy_ports;
  BeginDisplay(parent, format, OUT_SINGLE_FUNCTION, OUT_SUPPORTED_MODE, showReboot, reboot, op);
  // Opened once outside the loop: all ports share one DefaultConfigList structure, whereas
  // DisplayDefCfg opens one for each record.
  parent->begin_struct_output(OUT_DEFAULT_CONFIG_LIST);
  parent->begin_field_output(OUT_PORT_CONFIG);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (U32 p = 0; p < ports; ++p) {
    const bool storageNA = morrin || OneGigEntry(adapter, oneGig, p);
    // The bits are 0x01 Ethernet, 0x02 Fcoe, 0x04 Iscsi and 0x08 Roce. On a board with no
    // exclusions, capabilities 0x0B and a port mask of 0x09 print Enabled, Disabled, NA, Enabled,
    // NA. The board tests come first and force NA whatever the masks say.
    const OrbnStringT<char> values[5] = {
        Protocol867(cfg, p, 0x01),
        storageNA ? OUT_NA : Protocol867(cfg, p, 0x02),
        storageNA ? OUT_NA : Protocol867(cfg, p, 0x04),
        openLine ? OUT_NA : Protocol867(cfg, p, 0x08),
        OUT_NA,
    };
    PortConfig(parent, p, values, op);
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  EndDisplay(parent);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
}

U32 AdapterDefaultCfgCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                 Serializer::eOutputFormat format) {
  const char* op = "CmdGetCommon";
  if (AsksForHelp(args, op)) return CMD_HELP;
  DefCfgTarget t;
  DefCfgRead r;
  // Staging and the read-only gate are both off: get touches no file, so it needs neither a path
  // nor the 1G port check and may show boards that the edit commands refuse.
  U32 status = ResolveTarget(args, op, false, t);
  if (status == CMD_SUCCESS) status = ReadDefCfg(t, op, false, r);
  if (status != CMD_SUCCESS) {
    DisplayError(parent, status, format, false, false);
    return status;
  }
  // Must precede DisplayRead, because a partitioned adapter leaves the single-function records
  // unfilled or meaningless for this display.
  if (r.partitionFlags != 0) {
    DisplayNParCfg(parent, format, false, false);
    return CMD_SUCCESS;
  }
  DisplayRead(parent, t, r, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  // The display has already gone out by now. For 864xx the caller still gets the status of the
  // last resource read from a later port, or 0 when there was none.
  return t.info.nic_type == 5 ? r.laterStatus : CMD_SUCCESS;
}

U32 AdapterDefaultCfgCmdsProcessor::CmdSetFileCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                     Serializer::eOutputFormat format) {
  const char* op = "CmdSetFileCommon";
  if (AsksForHelp(args, op)) return CMD_HELP;
  DefCfgTarget t;
  DefCfgRead r;
  U32 status = ResolveTarget(args, op, true, t);
  // Each step runs only while the status is still success, so the first failure falls through to
  // the single DisplayError below.
  if (status == CMD_SUCCESS) status = OneGigPortGate(t, op);
  if (status == CMD_SUCCESS) status = ReadDefCfg(t, op, true, r);
  // The file is seeded from every port's record: one left out could not be staged.
  if (status == CMD_SUCCESS && r.laterFailure != 0) status = CMD_CFG_READ_FAILED;
  // Returns before the lock is taken: a partitioned adapter neither creates nor changes a staging
  // file.
  if (status == CMD_SUCCESS && r.partitionFlags != 0) {
    DisplayNParCfg(parent, format, false, false);
    return CMD_SUCCESS;
  }
  const bool c864 = t.info.nic_type == 5;
  std::unique_ptr<StagingFileLock> lock;
  // Taken before the presence test, so that creating, editing and reading back the file all happen
  // under one lock.
  if (status == CMD_SUCCESS) status = StagingFileLock::Take(t.path, lock);
  if (status == CMD_SUCCESS) {
    // Only a missing file is seeded from the adapter. An existing one is left as it is, so edits
    // from earlier setFile calls add up until set applies them.
    if (!FileOps::IsFilePresent(t.path))
      status = c864 ? CreateDefCfgFile(t.path, t.info, r.resources) : CreateDefCfgFile867xx(t.path, t.info, r.cfg867);
    else
      OrbnDebug::Print(4, "%s::%s: %s file present", kCls, op, t.path.c_str());
  }
  if (status == CMD_SUCCESS)
    status = c864 ? UpdateDefCfgFile(args, t.info, r.resources) : UpdateDefCfgFile867xx(args, t.info, r.cfg867);
  // Reads the file back over the adapter's values, so the display shows what is staged and not
  // what the adapter currently holds.
  if (status == CMD_SUCCESS)
    status = c864 ? ReadDefCfgFile(t.path, t.info, r.resources) : ReadDefCfgFile867xx(t.path, t.info, r.cfg867);
  if (status != CMD_SUCCESS) {
    DisplayError(parent, status, format, false, false);
    return status;
  }
  // Called on the success path only; after an error the lock object is destroyed without it.
  lock->Keep();
  DisplayRead(parent, t, r, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return CMD_SUCCESS;
}

U32 AdapterDefaultCfgCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                 Serializer::eOutputFormat format) {
  const char* op = "CmdSetCommon";
  if (AsksForHelp(args, op)) return CMD_HELP;
  DefCfgTarget t;
  DefCfgRead r;
  U32 status = ResolveTarget(args, op, true, t);
  // Boards with this property are refused when applying but not when editing, since
  // CmdSetFileCommon has no such test.
  if (status == CMD_SUCCESS && AdapterCmdsProcessor::IsKessaneOpenAdapter(t.info)) {
    OrbnDebug::Print(4, "%s::%s: Feature not supported for this adapter", kCls, op);
    status = CMD_NOT_SUPPORTED;
  }
  if (status == CMD_SUCCESS) status = OneGigPortGate(t, op);
  if (status == CMD_SUCCESS) status = ReadDefCfg(t, op, true, r);
  // A later port whose record cannot be read would be left out of the write and its staged
  // values lost with the file.
  if (status == CMD_SUCCESS && r.laterFailure != 0) {
    OrbnDebug::Print(4, "%s::%s: configuration of a later port not read, err=%d", kCls, op,
                     static_cast<int>(r.laterFailure));
    status = CMD_CFG_READ_FAILED;
  }
  std::unique_ptr<StagingFileLock> lock;
  // Taken ahead of the partition branch, unlike in CmdSetFileCommon, because that branch deletes
  // the file.
  if (status == CMD_SUCCESS) status = StagingFileLock::Take(t.path, lock);
  if (status == CMD_SUCCESS && r.partitionFlags != 0) {
    // Partitioned: nothing staged applies, so the file goes.
    DisplayNParCfg(parent, format, true, false);
    lock->Keep();
    FileOps::DeleteFile(t.path);
    return CMD_SUCCESS;
  }
  const bool c864 = t.info.nic_type == 5;
  // Applying without an earlier setFile is a file error; the current configuration is never
  // written back as a substitute.
  if (status == CMD_SUCCESS && !FileOps::IsFilePresent(t.path)) {
    OrbnDebug::Print(4, "%s::%s: %s file not present", kCls, op, t.path.c_str());
    status = CMD_FILE_FAILED;
  }
  // A value the readers would pass over is refused, never taken for the adapter's.
  if (status == CMD_SUCCESS)
    status = c864 ? CheckDefCfgFile(t.path, t.info, r.resources) : CheckDefCfgFile867xx(t.path, t.info, r.cfg867);
  // Runs after the check above and lays the staged values over the records read from the adapter,
  // so the write below sends complete records and not just the edited fields.
  if (status == CMD_SUCCESS &&
      (status = c864 ? ReadDefCfgFile(t.path, t.info, r.resources) : ReadDefCfgFile867xx(t.path, t.info, r.cfg867)) !=
          CMD_SUCCESS)
    OrbnDebug::Print(4, c864 ? "%s::%s: ReadDefCfgFile failed" : "%s::%s: ReadDefCfgFile867xx failed", kCls, op);
  if (status == CMD_SUCCESS && c864) {
    // Walks the functions in ascending number and stops at the first failure; functions before it
    // have already been given their records by then.
    for (auto& f : r.functions) {
      const U32 rc = f.second->SetResCfg(r.resources[f.first]);
      // Return value 16 is accepted here just like 0, and the 867xx write below treats 201 the
      // same way.
      if (rc != 0 && rc != 16) {
        OrbnDebug::Print(4, "%s::%s: SetResCfg failed for Port %d with %d", kCls, op, static_cast<int>(f.first),
                         static_cast<int>(rc));
        status = CMD_CFG_UPDATE_FAILED;
        break;
      }
    }
  } else if (status == CMD_SUCCESS) {
    // Validation comes before the write, so a refused record never reaches the adapter. r.function
    // is set at this point because ReadDefCfg stores it whenever an 867xx read succeeds.
    status = AdapterModeCmdsProcessor::ValidateNPar867xx(t.info, r.function.get(), r.cfg867, false, false, false);
    if (status != CMD_SUCCESS) {
      OrbnDebug::Print(4, "%s::%s: ValidateNPar867xx failed with error=%d", kCls, op, static_cast<int>(status));
    } else {
      const U32 rc = r.function->Set867XXNicPartCfg(r.cfg867);
      if (rc != 0 && rc != 201) {
        OrbnDebug::Print(4, "%s::%s: Set867XXNicPartCfg failed with err=%d", kCls, op, static_cast<int>(rc));
        status = CMD_CFG_UPDATE_FAILED;
      }
    }
  }
  if (status != CMD_SUCCESS) {
    // The reboot field is shown as false, since the command did not complete.
    DisplayError(parent, status, format, true, false);
    return status;
  }
  // Shows the values just written with the reboot flag set. The staging file is deleted only after
  // that, with Keep called first, in the same order as in the partitioned branch.
  DisplayRead(parent, t, r, format, true, true);
  lock->Keep();
  FileOps::DeleteFile(t.path);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return CMD_SUCCESS;
}
