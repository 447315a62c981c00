/*
 * Serves the get, setfile and set verbs for an adapter's SR-IOV settings, each in an XML and a
 * text form that share one Common method. PrepareSriovTarget resolves the identifier, applies the
 * gates and reads the current state into an SriovTarget. Partition record flags of 0 mean
 * single-function mode, where VF counts live in the static mSriovMap and the functions in the
 * target; otherwise the record holds them. Setfile stages edits in a file, and set checks that
 * file, lays it over the target and writes it to the adapter. Each command must clear mSriovMap
 * first, and the state must be read before the file is laid over it.
 */
#include "AdapterSRIOVCmdsProcessor.h"

#include <memory>

#include "AdapterCmdsProcessor.h"
#include "AdapterSRIOVCommon.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmHost.h"
#include "XmNdisDevice.h"

// CollectFunction fills this from the adapter and ReadSriovCfgFile overwrites it from the staging
// file. It is one map for the whole process, so commands that use it must run one at a time.
std::map<U32, U32> AdapterSRIOVCmdsProcessor::mSriovMap;

namespace {

const char kCls[] = "AdapterSRIOVCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT = "SRIOVConfiguration";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT = "Reboot Required";
const OrbnStringT<char> OUT_MODE = "Mode";
const OrbnStringT<char> OUT_SRIOV = "SRIOV";
const OrbnStringT<char> OUT_LIST = "Sriov Config";
const OrbnStringT<char> OUT_PF = "PFList";
const OrbnStringT<char> OUT_PF_NUMBER = "Pf Number";
const OrbnStringT<char> OUT_VFS = "VFs Per PF";

// DisplayError looks the status up here, and a code without an entry is shown as "Failed,
// Unknown". A new refusal status therefore needs its own line to be told apart by the user.
const CmdMessage kMessages[] = {
    {4, "Failed, PF-Number not provided"},
    {6, "Failed, Invalid parameter"},
    {CMD_NOT_VALID_FOR_ADAPTER, "Failed, Feature Not Supported"},
    {14, "Failed, Host not found"},
    {16, "Failed, VFs not supported on storage function"},
    {17, "Failed, VFs greater than max VFs per port"},
    {19, "Failed, File Error"},
    {20, "Failed, Cfg Update Error"},
    {21, "Failed, Adapter not found"},
    {22, "Failed, Function Not Found"},
    {35, "Failed, SRIOV not supported in MF mode"},
    {36, "Failed, SRIOV failed"},
    {40, "Failed, Feature supported using PX config"},
    {47, "Failed, VF setting is read-only"},
    {CMD_CFG_PARTLY_UPDATED, "Failed, Cfg Update Error, NVRAM Partly Written"},
};

// Pairs of PF number and VF count, shown in the order they were pushed.
typedef std::vector<std::pair<U32, U32> > PfList;

// A 1G-only board lists nothing of its 1G ports 2 and 3.
bool SkipPosition(const PHYSICAL_ADAPTER_R_INFO& adapter, bool oneGig, U32 position) {
  // With 4 ports, positions 2, 3, 6 and 7 are skipped. With 2 ports the remainder is at most 1, so
  // nothing is. The test for 0 ports comes before the modulo because a division by zero would
  // follow otherwise.
  const U32 P = adapter.max_phy_ports;
  return oneGig && P != 0 && (position % P == 2 || position % P == 3);
}

// The success frame shared by the three displays; failures go through DisplayError instead. The
// begin and end calls must nest exactly as they stand. An empty pfs still gives the list field,
// with no entries in it.
void Display(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const OrbnStringT<char>& mode,
             const OrbnStringT<char>& sriov, bool showReboot, bool reboot, const PfList& pfs) {
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT);
  parent->output_field(OUT_MESSAGE, OrbnStringT<char>("Success"));
  parent->output_field(OUT_MODE, mode);
  if (showReboot) parent->output_field(OUT_REBOOT, reboot);
  parent->output_field(OUT_SRIOV, sriov);
  parent->begin_field_output(OUT_LIST);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const auto& pf : pfs) {
    parent->begin_struct_output(OUT_PF);
    parent->output_field(OUT_PF_NUMBER, static_cast<u64>(pf.first), Serializer::INT_U32);
    parent->output_field(OUT_VFS, static_cast<u64>(pf.second), Serializer::INT_U32);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

const char* EnabledText(U32 on) { return on ? "Enabled" : "Disabled"; }

// The shown configuration of the target: the record in multi-function mode, the map in
// single-function mode.
void DisplayTarget(MultipleCmdsProcessor* parent, SriovTarget& t, Serializer::eOutputFormat format, bool showReboot,
                   bool reboot) {
  // Flags of 0 mark single-function mode, in which the record holds no counts to show. In
  // multi-function mode nic_type picks which of the two record layouts is valid, so this test has
  // to agree with the one that filled the record.
  if (t.rec.Flags() == 0)
    AdapterSRIOVCmdsProcessor::DisplaySRIOVInSF(parent, t.enabled, t.info, format, showReboot, reboot);
  else if (t.info.nic_type == 5)
    AdapterSRIOVCmdsProcessor::DisplaySRIOVCfgFor864xxInMF(parent, t.info, t.rec.cfg864, format, showReboot, reboot);
  else
    AdapterSRIOVCmdsProcessor::DisplaySRIOVCfgFor867xxInMF(parent, t.info, t.rec.cfg867, format, showReboot, reboot);
}

// Reads one function's single-function setting into the map (and the function map).
bool CollectFunction(SriovTarget& t, VrnAutoRefCountObjPtr<XmFunction>& function, const FUNCTION_R_INFO& info,
                     U32 portNo, U32 i, const char* op) {
  U32 enabled = 0, vfs = 0;
  // Both results are stored only after a successful read, so a failing function leaves no entry
  // behind. The function number is the key in both maps, which lets CmdSetCommon find the count
  // that belongs to each function it writes.
  const U32 rc = function->GetSRIOVforSF(enabled, vfs);
  if (rc != 0) {
    OrbnDebug::Print(4, "%s::%s: GetSRIOVforSF failed for port=%d, func=%d, err=%d", kCls, op,
                     static_cast<int>(portNo), static_cast<int>(i), static_cast<int>(rc));
    return false;
  }
  AdapterSRIOVCmdsProcessor::mSriovMap[info.uFunctionNum] = vfs;
  t.functions[info.uFunctionNum] = function;
  // One flag stands for the whole adapter, so with several functions the value of the last one
  // read is what is shown, seeded and later restored.
  t.enabled = enabled;
  return true;
}

// The end of get and setfile: the target shown, or the error display of the first failure.
U32 ShowTarget(MultipleCmdsProcessor* parent, U32 status, SriovTarget& t, Serializer::eOutputFormat format,
               const char* op) {
  // A failure can leave t half filled, so nothing of it is shown and only the status reaches the
  // error display. The reboot field is left out in both cases, since neither get nor setfile
  // changes the adapter.
  if (status != CMD_SUCCESS) {
    AdapterSRIOVCmdsProcessor::DisplayError(parent, status, format, false, false);
    return status;
  }
  DisplayTarget(parent, t, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return CMD_SUCCESS;
}

}  // namespace

U32 PrepareSriovTarget(OrbnStringArray& args, const char* op, bool stagingFile, bool walkByMaxPorts, SriovTarget& t) {
  OrbnStringT<char> text;
  // Without an argument the text stays empty and the prefix test below refuses it as an invalid
  // parameter.
  if (!args.empty()) text = args[0];
  char prefix[16] = {0};
  U32 n[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  const bool fits = ScanIdentifier(text.c_str(), prefix, n, 3);
  // The prefix is compared without regard to case. The path is built only when stagingFile is set,
  // so get leaves t.path empty and must not use it.
  if (OrbnStringT<char>(prefix).CompareNoCase("Adapter") != 0 ||
      (stagingFile && FileOps::GetStagingFilePath(FileOps::STAGING_SRIOV_CFG, text, t.path) != CMD_SUCCESS)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Adapter identifier", kCls, op);
    return CMD_INVALID_PARAM;
  }
  // Tested after the prefix, so a word that names no adapter gets the plain refusal and only a
  // real adapter identifier is told that its number is too large.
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
  // Setfile walks by max_phy_ports, get and set by the port count the adapter reports. An adapter
  // whose max_phy_ports is 0 offers no ports to walk, and the modulo for t.portIndex further down
  // needs that value to be non-zero.
  const PortsToWalk ports = [walkByMaxPorts](XmPhysicalAdapter& adapter, const PHYSICAL_ADAPTER_R_INFO& info) -> U32 {
    const U32 count = adapter.GetPhyPortsCount();
    if (info.max_phy_ports == 0 || (!walkByMaxPorts && count == 0)) return 0;
    return walkByMaxPorts ? info.max_phy_ports : count;
  };
  // This search asks for a port with a NIC function. When it fails, the second search drops that
  // demand, which separates an adapter without SR-IOV from one that is not there.
  const bool found = FindAdapterPort(host, n, true, ports, kCls, op, m);
  const FUNCTION_R_INFO& chosen = m.function;
  t.adapter = m.adapter;
  t.info = m.info;
  t.port = m.port;
  t.portNo = m.portNo;
  if (!found) {
    // An adapter there with no NIC function (storage only) has no SR-IOV.
    AdapterPortMatch storage;
    const PortsToWalk all = [](XmPhysicalAdapter& adapter, const PHYSICAL_ADAPTER_R_INFO&) -> U32 {
      return adapter.GetPhyPortsCount();
    };
    if (FindAdapterPort(host, n, false, all, kCls, op, storage)) {
      OrbnDebug::Print(4, "%s::%s: the adapter has no NIC function", kCls, op);
      return CMD_NOT_VALID_FOR_ADAPTER;
    }
    OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
    return CMD_ADAPTER_NOT_FOUND;
  }
  OrbnDebug::Print(1, "%s::%s: Got valid adapter", kCls, op);
  // Folds the function number onto a port: function 6 on a 4-port adapter gives 2, which the gate
  // for 1G-only boards below refuses.
  t.portIndex = chosen.uFunctionNum % t.info.max_phy_ports;
  if (AdapterCmdsProcessor::IsKessaAdapter(t.info) && (t.info.oem_mode == 6 || t.info.oem_mode == 7)) {
    OrbnDebug::Print(4, "%s::%s: Adapter in PX mode", kCls, op);
    return CMD_PX_MODE;
  }
  if (AdapterCmdsProcessor::Is1GOnlyPortAdapter(t.info) && (t.portIndex == 2 || t.portIndex == 3)) {
    OrbnDebug::Print(4, "%s::%s: Feature not supported for this port", kCls, op);
    return CMD_NOT_SUPPORTED;
  }
  if (!ReadNParRecord(t.port, t.info.nic_type, true, kCls, op, t.rec)) {
    OrbnDebug::Print(4, "%s::%s: valid Function not found for port %d", kCls, op, static_cast<int>(t.portIndex));
    return CMD_FUNCTION_NOT_FOUND;
  }
  OrbnDebug::Print(1, "%s::%s: GetNicPartCfg successful", kCls, op);
  // In multi-function mode the record already carries the state and all counts, so the functions
  // are not read one by one and both t.functions and mSriovMap stay empty.
  if (t.rec.Flags() != 0) {
    OrbnDebug::Print(1, t.info.nic_type == 5 ? "%s::%s: Got NPAR config, NicPart.flags=0x%X"
                                              : "%s::%s: Got NPAR config, NicPart867xx.flags=0x%X",
                     kCls, op, t.rec.Flags());
    return CMD_SUCCESS;
  }
  // Single-function mode: the selected function, then every NIC function of the later ports.
  if (!CollectFunction(t, t.rec.function, t.rec.functionInfo, t.portNo, 0, op)) return CMD_SRIOV_FAILED;
  // The walk starts after the matched port, so functions of earlier ports are neither read nor
  // written. With port 1 of 4 chosen, only ports 1, 2 and 3 take part.
  const U32 portCount = t.adapter->GetPhyPortsCount() & 0xFF;
  for (U32 p = t.portNo + 1; p < portCount; ++p) {
    VrnAutoRefCountObjPtr<XmPhysicalPort> port;
    // A port that can't be opened is passed over, as is a function that ReadNicFunction turns
    // down.
    if (t.adapter->GetPhyPort(static_cast<U16>(p), port) != 0 || port.IsEmpty()) continue;
    for (U32 i = 0; i < port->GetFunctionCount(); ++i) {
      VrnAutoRefCountObjPtr<XmFunction> function;
      FUNCTION_R_INFO info;
      if (!ReadNicFunction(port, i, kCls, op, function, info)) continue;
      // Unlike a port that is missing, a NIC function whose setting can't be read ends the
      // command, because set needs its old values to restore them after a failed write.
      if (!CollectFunction(t, function, info, p, i, op)) return CMD_SRIOV_FAILED;
    }
  }
  return CMD_SUCCESS;
}

AdapterSRIOVCmdsProcessor::AdapterSRIOVCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterSRIOVCmdsProcessor::AdapterSRIOVCmdsProcessor()");
}

AdapterSRIOVCmdsProcessor::~AdapterSRIOVCmdsProcessor() { OrbnSmartTimer trace("AdapterSRIOVCmdsProcessor::~AdapterSRIOVCmdsProcessor()"); }

U32 AdapterSRIOVCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterSRIOVCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterSRIOVCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
// The same long and short spellings are looked up by UpdateSriovCfgFile, so a change here has to
// be made there too.
const CmdOption kEditOptions[] = {{"--sriov", "-o"}, {"--number-of-vfs", "-v"}, {"--pf-number", "-n"}};
const CmdWords kEditWords = {1, kEditOptions, 3, "<adapter-id>"};
}  // namespace

std::vector<CmdProcessor*>& AdapterSRIOVCmdsProcessor::GetSubCmdProcessors() {
  // The list is built on the first call and the same one is returned afterwards. mLeaves owns the
  // leaf objects while this list holds plain pointers to them, so the pointers are valid only as
  // long as this processor lives.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // Ids 3 to 6 appear again in the table in Usage, so the two must be renumbered together. The
  // rows with a word table accept arguments; those for setfile share kEditWords because both forms
  // take the same options.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren SRIOV information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setfile", 1, CmdSetFile, nullptr, "set Zavren SRIOV information in a cache file", &kEditWords, RefuseIn<DisplayError, false>},
      {"set", 2, CmdSet, nullptr, "set Zavren SRIOV information", &kOneArgument, RefuseIn<DisplayError, true>},
      {"help", 3, CmdHelp, Usage, "list of available commands"},
      {"getcli", 4, CmdGetCli, Usage, "get Zavren SRIOV information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setFilecli", 5, CmdSetFileCli, Usage, "set Zavren SRIOV information in a cache file", &kEditWords, RefuseIn<DisplayError, false>},
      {"setcli", 6, CmdSetCli, Usage, "set Zavren SRIOV information", &kOneArgument, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// The plain verbs ask for XML and their cli twins for text, and they differ in nothing else. A
// change of behaviour belongs in the Common method, or the two forms drift apart.
U32 AdapterSRIOVCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterSRIOVCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterSRIOVCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterSRIOVCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterSRIOVCmdsProcessor::CmdSetFile(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterSRIOVCmdsProcessor::CmdSetFile: Entered");
  return CmdSetFileCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterSRIOVCmdsProcessor::CmdSetFileCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterSRIOVCmdsProcessor::CmdSetFileCli: Entered");
  return CmdSetFileCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterSRIOVCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterSRIOVCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterSRIOVCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterSRIOVCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterSRIOVCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "SRIOV");
}

U32 AdapterSRIOVCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  static const CmdUsage kUsage[] = {
      {3, nullptr}, {4, "Usage: get\r\n"}, {5, "Usage: setFile\r\n"}, {6, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

void AdapterSRIOVCmdsProcessor::DisplaySRIOVInSF(MultipleCmdsProcessor* parent, U32 sriovEnabled,
                                                 PHYSICAL_ADAPTER_R_INFO adapter, Serializer::eOutputFormat format,
                                                 bool showReboot, bool reboot) {
  const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
  PfList pfs;
  U32 position = 0;
  // The map is sorted by function number, so the PFs come out in ascending order.
  for (const auto& e : mSriovMap)
    if (!SkipPosition(adapter, oneGig, position++)) pfs.push_back(e);
  Display(parent, format, "Single-Function", EnabledText(sriovEnabled), showReboot, reboot, pfs);
}

void AdapterSRIOVCmdsProcessor::DisplaySRIOVCfgFor864xxInMF(MultipleCmdsProcessor* parent,
                                                            PHYSICAL_ADAPTER_R_INFO adapter, ZV_NIC_PART_CFG cfg,
                                                            Serializer::eOutputFormat format, bool showReboot,
                                                            bool reboot) {
  const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
  PfList pfs;
  // With sriov_supported at 0 the loop never starts, so the list is empty and the state is shown
  // as "NA" whatever cfg.sriov holds.
  for (U32 f = 0; cfg.sriov_supported != 0 && f < 8; ++f) {
    if (SkipPosition(adapter, oneGig, f)) {
      OrbnDebug::Print(4, "%s::%s: Skipping Function Number %d for quad-port 864xx adapter", kCls,
                       "DisplaySRIOVCfgFor864xxInMF", static_cast<int>(f));
      continue;
    }
    pfs.push_back({f, cfg.func_cfg[f].pf_allocation});
  }
  Display(parent, format, "Multi-Function", cfg.sriov_supported == 0 ? "NA" : EnabledText(cfg.sriov), showReboot,
          reboot, pfs);
}

void AdapterSRIOVCmdsProcessor::DisplaySRIOVCfgFor867xxInMF(MultipleCmdsProcessor* parent,
                                                            PHYSICAL_ADAPTER_R_INFO adapter,
                                                            ZV_867XX_NIC_PART_CFG cfg,
                                                            Serializer::eOutputFormat format, bool showReboot,
                                                            bool reboot) {
  const bool oneGig = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter);
  // Sixteen functions are listed by default. The sub-family tested below shows 8, unless one of
  // functions 8 to 15 has both low flag bits set: flags 0x03 on function 9 brings back all 16,
  // while 0x01 does not.
  U32 count = 16;
  if (AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter)) {
    count = 8;
    for (U32 f = 8; f < 16; ++f)
      if ((cfg.func_cfg[f].flags & 0x03) == 0x03) count = 16;
  }
  PfList pfs;
  for (U32 f = 0; f < count; ++f)
    if (!SkipPosition(adapter, oneGig, f)) pfs.push_back({f, cfg.func_cfg[f].pf_allocation});
  // Bit 0x01 is tested first and wins, so flags 0x05 show "Multi-Function" and 0x04 alone shows
  // "KFP".
  const char* mode = (cfg.flags & 0x01) ? "Multi-Function" : (cfg.flags & 0x04) ? "KFP" : "Unknown";
  Display(parent, format, mode, EnabledText(cfg.sriov), showReboot, reboot, pfs);
}

void AdapterSRIOVCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                             Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  const char* text = CmdMessageFor(code, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
  // The frame has the same structure name, message and list fields as a success, so a reader of
  // the output can parse both alike. Mode and state are fixed words because the target may not
  // have been read.
  OutputErrorFrame(parent, format, OUT_STRUCT, OUT_MESSAGE, text, OUT_LIST, kCls, nullptr, [&] {
    parent->output_field(OUT_MODE, OrbnStringT<char>("Unknown"));
    parent->output_field(OUT_SRIOV, OrbnStringT<char>("NA"));
    if (showReboot) parent->output_field(OUT_REBOOT, reboot);
  });
}

U32 AdapterSRIOVCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                            Serializer::eOutputFormat format) {
  const char* op = "CmdGetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  // Cleared before the help test and any read, since counts from an earlier command would
  // otherwise show under this adapter.
  mSriovMap.clear();
  if (!args.empty() && IsInvokingHelp(args[0])) return CMD_HELP;
  SriovTarget t;
  // ShowTarget receives t by reference and its body starts after PrepareSriovTarget has returned,
  // so it sees the filled target.
  return ShowTarget(parent, PrepareSriovTarget(args, op, false, false, t), t, format, op);
}

U32 AdapterSRIOVCmdsProcessor::CmdSetFileCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                Serializer::eOutputFormat format) {
  const char* op = "CmdSetFileCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  mSriovMap.clear();
  if (!args.empty() && IsInvokingHelp(args[0])) return CMD_HELP;
  SriovTarget t;
  // From here each step runs only while the status is still success, so the first failure is the
  // one displayed.
  U32 status = PrepareSriovTarget(args, op, true, true, t);
  std::unique_ptr<StagingFileLock> lock;
  // The lock is taken before the file is looked for, so creating, editing and reading back the
  // file all happen while it is held.
  if (status == CMD_SUCCESS) status = StagingFileLock::Take(t.path, lock);
  if (status == CMD_SUCCESS) {
    if (!FileOps::IsFilePresent(t.path))
      status = CreateSriovCfgFile(t.path, t.info, t.rec.Record(), t.enabled);
    else
      OrbnDebug::Print(1, "%s::%s: %s file present", kCls, op, t.path.c_str());
  }
  if (status == CMD_SUCCESS) status = UpdateSriovCfgFile(args, t.info, t.rec.Record());
  // The file is read back over the target, so the display shows the staged values and not those
  // the adapter still holds. It has to follow the update, or the new edit would be missing from
  // the output.
  if (status == CMD_SUCCESS) status = ReadSriovCfgFile(t.path, t.info, t.rec.Record(), t.enabled);
  if (status == CMD_SUCCESS) lock->Keep();
  return ShowTarget(parent, status, t, format, op);
}

U32 AdapterSRIOVCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                            Serializer::eOutputFormat format) {
  const char* op = "CmdSetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  mSriovMap.clear();
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::%s: Invoking Help", kCls, op);
    return CMD_HELP;
  }
  SriovTarget t;
  U32 status = PrepareSriovTarget(args, op, true, false, t);
  std::unique_ptr<StagingFileLock> lock;
  if (status == CMD_SUCCESS) status = StagingFileLock::Take(t.path, lock);
  if (status == CMD_SUCCESS && !FileOps::IsFilePresent(t.path)) {
    OrbnDebug::Print(4, "%s::%s: %s file not present", kCls, op, t.path.c_str());
    status = CMD_FILE_FAILED;
  }
  // A value the reader would cut or pass over is refused, never written.
  if (status == CMD_SUCCESS) status = CheckSriovCfgFile(t.path, t.info, t.rec.Record(), t.enabled, mSriovMap);
  // What the functions hold now, for a single-function write that fails half way.
  const U32 enabledBefore = t.enabled;
  // Both copies must be taken before ReadSriovCfgFile, which overwrites t.enabled and mSriovMap
  // with the staged values. Afterwards the old settings exist only here.
  const std::map<U32, U32> countsBefore(mSriovMap.begin(), mSriovMap.end());
  // The assignment inside the condition keeps the reader's status, so a failure here blocks both
  // write branches below.
  if (status == CMD_SUCCESS && (status = ReadSriovCfgFile(t.path, t.info, t.rec.Record(), t.enabled)) != 0)
    OrbnDebug::Print(4, "%s::%s: ReadSriovCfgFile failed", kCls, op);
  U32 written = 0;
  if (status == CMD_SUCCESS && t.rec.Flags() != 0) {
    // The whole record goes out in one call, so there is no sequence of functions to undo. Results
    // 0 and 201 both count as success here and in the function loop.
    written = WriteNParRecord(t.rec);
    if (written != 0 && written != 201) {
      OrbnDebug::Print(4, "%s::%s: Set NicPartCfg failed with err=%d", kCls, op, static_cast<int>(written));
      status = CfgUpdateFailure(written);
    }
    written = 0;  // a multi-function apply answers 0 also when a reboot is due
  } else if (status == CMD_SUCCESS) {
    // The map is walked in ascending function number. The restore below relies on that fixed
    // order: everything from the beginning up to f, without f, has been written.
    for (auto f = t.functions.begin(); f != t.functions.end(); ++f) {
      written = f->second->SetSRIOVforSF(t.enabled, mSriovMap[f->first]);
      if (written == 0 || written == 201) continue;
      OrbnDebug::Print(4, "%s::%s: SetSRIOVforSF failed for PF %d with %d", kCls, op, static_cast<int>(f->first),
                       static_cast<int>(written));
      status = CfgUpdateFailure(written);
      // The functions written before it get their settings back.
      for (auto back = t.functions.begin(); back != f; ++back) {
        // For example, if functions 0 and 1 were written and 2 fails, 0 and 1 get enabledBefore
        // and their old counts back. A function without an old count is given 0.
        const auto count = countsBefore.find(back->first);
        const U32 put = back->second->SetSRIOVforSF(enabledBefore, count == countsBefore.end() ? 0 : count->second);
        // A single failed restore is enough to change the status, as the adapter then holds a mix
        // of old and new settings. The loop goes on to restore the rest.
        if (put != 0 && put != 201) status = CMD_CFG_PARTLY_UPDATED;
      }
      break;
    }
  }
  if (status != CMD_SUCCESS) {
    DisplayError(parent, status, format, true, false);
    return status;
  }
  // A successful apply reports the reboot as required whether the write answered 0 or 201. The
  // values shown are the staged ones that were just written.
  DisplayTarget(parent, t, format, true, true);
  lock->Keep();
  // Reached only after a successful write and display; the failure path returns above without this
  // delete.
  FileOps::DeleteFile(t.path);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return written;
}
