// The partition edit verbs: the port flow control and the function protocols and
// bandwidths, staged in the adapter's file and shown as the pending configuration.
#include <map>
#include <string>

#include "AdapterCmdsProcessor.h"
#include "AdapterModeCmdsProcessor.h"
#include "AdapterNParCfgCmdsProcessor.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "NParCfgCommon.h"
#include "OrbnDebug.h"
#include "PhysicalPortCmdsProcessor.h"

namespace {


// Collects the edits of one command as key and value text before anything reaches the staging
// file. The update methods run their rules first, fill this map as they go and hand it to
// WritePending as their last step, so a refused command leaves the file's keys as they were.
// EditFrame then reads the file back and displays the result. Being a map, it holds one value per
// key and is written in key byte order.
typedef std::map<std::string, std::string> PendingKeys;

// Bits of a function's flags byte; the capability word is tested with the same bits. An enabled
// Ethernet function is 0x03 and an enabled FCoE function 0x09. The edits below clear kEnabled
// together with the last protocol.
const U8 kEnabled = 0x01, kEthernet = 0x02, kIscsi = 0x04, kFcoe = 0x08, kRoce = kNParRoce, kIwarp = kNParIwarp;

std::string Dec(long value) { return std::to_string(value); }

// Writes one key at a time and stops at the first failure, returning its status; keys already
// written stay written. An empty map succeeds without touching the file.
U32 WritePending(const OrbnStringT<char>& path, const PendingKeys& keys, const char* op) {
  for (const auto& kv : keys) {
    U32 rc = FileOps::UpdateKeyValueInFile(path, kv.first.c_str(), kv.second.c_str());
    if (rc != 0) {
      OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: file ops failed", op);
      return rc;
    }
  }
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", op);
  return 0;
}

enum Toggle { TOGGLE_NONE, TOGGLE_ENABLE, TOGGLE_DISABLE };

// Case is ignored. A word that is neither gives TOGGLE_NONE, which matches no enable or disable
// step and so leaves the flags alone.
Toggle ToggleOf(const OrbnStringT<char>& word) {
  if (word.CompareNoCase("Enabled") == 0) return TOGGLE_ENABLE;
  if (word.CompareNoCase("Disabled") == 0) return TOGGLE_DISABLE;
  return TOGGLE_NONE;
}

// The edit frame both verbs share: resolve, refuse by board, read the record, seed or read
// the staging file, run the edit, read the file back and show the pending configuration.
U32 EditFrame(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, bool functionEdit) {
  const char* op = functionEdit ? "CmdSetFuncCfgCommon" : "CmdSetPortCfgCommon";
  OrbnDebug::Print(1, "AdapterNParCmdsProcessor::%s: Entered", op);
  NParTarget t;
  // These references are bound before ResolveNParTarget fills t, so they show the resolved values
  // afterwards without being assigned again.
  const PHYSICAL_ADAPTER_R_INFO& info = t.info;
  const PHYSICAL_PORT_R_INFO& portInfo = t.portInfo;
  const OrbnStringT<char>& path = t.path;
  NParRecord& rec = t.rec;
  // Shows the error and hands the same code back, so the caller still sees the failure as a return
  // value.
  auto fail = [&](U32 code) {
    AdapterNParCfgCmdsProcessor::DisplayError(parent, code, format, false, false);
    return code;
  };
  U32 status = ResolveNParTarget(args, true, true, true, op, t);
  if (status != CMD_SUCCESS) return fail(status);
  // No partitioning is active, so there is nothing to stage. Returning ahead of the lock and the
  // seeding means no staging file is created on this path.
  if (rec.Flags() == 0) {
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: %s in single function mode", op, args[0].c_str());
    AdapterNParCfgCmdsProcessor::DisplayAdapterDefCfg(parent, format, false, false);
    return CMD_SUCCESS;
  }
  // Taken before the presence test and held until the function returns, so the test, seeding, edit
  // and read back all happen under one lock.
  StagingFileLock lock(path);
  if ((status = lock.Status()) != CMD_SUCCESS) return fail(status);
  // Lays the staged values over rec, in the layout that nic_type selects. It captures by
  // reference, so each call changes the same record that is later validated and displayed.
  auto readFile = [&]() {
    return info.nic_type == 5 ? AdapterNParCfgCmdsProcessor::ReadNParCfgFile(path, info, rec.cfg864)
                              : AdapterNParCfgCmdsProcessor::ReadNParCfgFile867xx(path, info, rec.cfg867);
  };
  // A missing file is seeded from the record just read, so file and record already agree and need
  // no read before the edit.
  if (!FileOps::IsFilePresent(path)) {
    status = info.nic_type == 5 ? AdapterNParCfgCmdsProcessor::CreateNParCfgFile(path, info, rec.cfg864)
                                : AdapterNParCfgCmdsProcessor::CreateNParCfgFile867xx(path, info, rec.cfg867);
    if (status != CMD_SUCCESS) {
      OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: %s failed", op,
                       info.nic_type == 5 ? "CreateDefCfgFile" : "CreateDefCfgFile867xx");
      return fail(status);
    }
  } else {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: %s file present", op, path.c_str());
    // The function rules look at the flags of other functions in the record, so earlier staged
    // edits must be laid over it first. The port edit does not consult the record's configuration
    // and skips this read.
    if (functionEdit && (status = readFile()) != CMD_SUCCESS) {
      OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: ReadNParCfgFile failed before update", op);
      return fail(status);
    }
  }
  status = functionEdit
               ? AdapterNParCfgCmdsProcessor::UpdateNParFuncCfgFile(args, info, rec.function.get(), rec.Record())
               : AdapterNParCfgCmdsProcessor::UpdateNParPortCfgFile(args, info, portInfo, rec.functionInfo);
  if (status != CMD_SUCCESS) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: %s%s failed", op, info.nic_type == 6 ? "867xx " : "",
                     functionEdit ? "UpdateNParFuncCfgFile" : "UpdateNParPortCfgFile");
    return fail(status);
  }
  // The update methods write to the file and not, in full, to the record. Reading back makes the
  // display show what is really staged, including the bandwidths.
  if ((status = readFile()) != CMD_SUCCESS) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: ReadNParCfgFile failed", op);
    return fail(status);
  }
  // Reached only when the edit and the read back both succeeded; every failure return leaves Keep
  // uncalled.
  lock.Keep();
  AdapterNParCfgCmdsProcessor::DisplayAdapterNPar(parent, info, rec.Record(), format, false, false);
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", op);
  return CMD_SUCCESS;
}

// One function entry of either record, as the function rules see it.
struct FuncEntry {
  U8* flags;
  U32* pf;
  U32 cap;  // 0 on the 864xx family, which has no capability bits
};

}  // namespace

U32 AdapterNParCfgCmdsProcessor::CmdSetPortCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                     Serializer::eOutputFormat format) {
  return EditFrame(parent, args, format, false);
}

U32 AdapterNParCfgCmdsProcessor::CmdSetFuncCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                     Serializer::eOutputFormat format) {
  return EditFrame(parent, args, format, true);
}

// Expects the adapter in args[0] and the port number in args[1]. Without the flow control option
// it succeeds and writes nothing, so the verb then just displays the pending configuration.
U32 AdapterNParCfgCmdsProcessor::UpdateNParPortCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter,
                                                       PHYSICAL_PORT_R_INFO port, FUNCTION_R_INFO function) {
  const char* op = "UpdateNParPortCfgFile";
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", op);
  if (args.size() < 2) {
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Invalid number of arguments", op);
    return CMD_INVALID_PARAM;
  }
  unsigned long long portNumber = 0;
  // Two limits apply: the number may be at most 3, and it must be below the board's own port
  // count. On a two-port board, 2 passes the first test and fails the second.
  if (!ArgNumberAtMost(args[1], 3, portNumber) || portNumber >= adapter.max_phy_ports) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: Invalid Port Number", op);
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Got port number=%d", op, static_cast<int>(portNumber));
  OrbnStringT<char> path;
  U32 status = FileOps::GetStagingFilePath(FileOps::STAGING_NPAR_CFG, args[0], path);
  if (status != CMD_SUCCESS) return status;
  OrbnStringT<char> value;
  if (!CmdLineParser::GetCommandValueFromArgs(args, "--flow-control", "-f", value)) {
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Exiting", op);
    return CMD_SUCCESS;
  }
  // Tested after the option is found, so on these adapters the command still succeeds when no flow
  // control is asked for.
  if (adapter.nic_type == 6) {
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Flow Control is read-only for 867xx adapters", op);
    return CMD_READ_ONLY;
  }
  // The position in this table is the number written to the file, so the order must not change:
  // "Rx/Tx" is stored as 3 and "Disabled" as 4. Case is ignored in the match.
  static const char* const kWords[kNParFlowControlSettings] = {"Auto", "Tx", "Rx", "Rx/Tx", "Disabled"};
  int number = -1;
  for (int i = 0; i < static_cast<int>(kNParFlowControlSettings) && number < 0; ++i)
    if (value.CompareNoCase(kWords[i]) == 0) number = i;
  if (number < 0) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: Flow Control %s is not a setting", op, value.c_str());
    return CMD_INVALID_PARAM;
  }
  // Number 0 is "Auto". SFP interfaces refuse that one setting, while the four fixed settings
  // pass.
  if (number == 0 && adapter.nic_type == 5 &&
      PhysicalPortCmdsProcessor::IsSFPInterface(adapter.nic_type, port, function)) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: FlowControl=Auto not supported for SFP adapters", op);
    return CMD_NOT_SUPPORTED;
  }
  PendingKeys pending;
  const std::string key = NParKey(NPAR_PORT_FLOW_CONTROL, static_cast<U32>(portNumber));
  pending[key] = Dec(number);
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Port %d Key=%s, Value=%d", op, static_cast<int>(portNumber),
                   key.c_str(), number);
  return WritePending(path, pending, op);
}

// Works on a local flags byte that the protocol options change in a fixed order: FCoE, iSCSI,
// Ethernet, RoCE, whatever their order on the command line. A later step sees and can undo an
// earlier one: if the rules allow both, enabling FCoE and Ethernet together ends as 0x03, because
// the Ethernet step drops the storage bits. Bandwidths follow, and all keys are written at the
// end.
U32 AdapterNParCfgCmdsProcessor::UpdateNParFuncCfgFile(OrbnStringArray& args, PHYSICAL_ADAPTER_R_INFO adapter,
                                                       XmFunction* function, void* cfg) {
  const char* op = "UpdateNParFuncCfgFile";
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Entered", op);
  auto refuse = [&](U32 code, const char* why, int level = 1) {
    OrbnDebug::Print(level, "AdapterNParCfgCmdsProcessor::%s: %s", op, why);
    return code;
  };
  if (args.size() < 2) return refuse(CMD_INVALID_PARAM, "Invalid number of arguments");
  const bool is864 = adapter.nic_type == 5;
  if (!is864 && adapter.nic_type != 6) return CMD_INVALID_PARAM;
  const U32 F = is864 ? 8 : 16;
  const U32 P = NParPortCount(adapter);
  unsigned long long number = 0;
  // The highest function number is 7 on the 864xx family and 15 on the 867xx family.
  if (!ArgNumberAtMost(args[1], F - 1, number)) return refuse(CMD_INVALID_PARAM, "Invalid Function Number", 4);
  const U32 f = static_cast<U32>(number);
  // With a single port, this family accepts even function numbers only.
  if (!is864 && P == 1 && (f & 1)) return refuse(CMD_INVALID_PARAM, "Invalid Function Number for single port adapter", 4);

  ZV_NIC_PART_CFG* c864 = is864 ? static_cast<ZV_NIC_PART_CFG*>(cfg) : nullptr;
  ZV_867XX_NIC_PART_CFG* c867 = is864 ? nullptr : static_cast<ZV_867XX_NIC_PART_CFG*>(cfg);
  // Hides the two record layouts behind FuncEntry. The index must stay below F, the number of
  // entries the loops below walk.
  auto entry = [&](U32 g) {
    return is864 ? FuncEntry{&c864->func_cfg[g].flags, &c864->func_cfg[g].pf_allocation, 0}
                 : FuncEntry{&c867->func_cfg[g].flags, &c867->func_cfg[g].pf_allocation, c867->func_cfg[g].func_cap};
  };
  // Without ports no function shares a port with another.
  auto samePort = [&](U32 g) { return P == 0 ? g == f : g % P == f % P; };
  // The port count is tested before the modulo because it can be 0. With four ports this marks
  // functions 2, 3, 6 and 7; the next check refuses 6 and 7, leaving 2 and 3 to meet the protocol
  // and bandwidth limits further down.
  const bool oneGigPort = AdapterCmdsProcessor::Is1GOnlyPortAdapter(adapter) && P != 0 && (f % P == 2 || f % P == 3);
  if (oneGigPort && f > P) return refuse(CMD_INVALID_PARAM, "Invalid Function Number for quad-port adapter", 4);
  // Functions 8 to 15 can be edited only if at least one of them is already enabled with Ethernet
  // (both bits of 0x03). The record has the staged file laid over it by now, so staged changes
  // count.
  if (AdapterCmdsProcessor::Is867xxMorrinAdapter(adapter) && !is864) {
    bool ep = false;
    for (U32 g = 8; g < 16; ++g) ep = ep || (c867->func_cfg[g].flags & 0x03) == 0x03;
    if (!ep && f >= F / 2) return refuse(CMD_NOT_VALID_FOR_ADAPTER, "Invalid Function Number in non EP mode", 4);
  }
  OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Got function number=%d", op, static_cast<int>(f));
  OrbnStringT<char> path;
  U32 status = FileOps::GetStagingFilePath(FileOps::STAGING_NPAR_CFG, args[0], path);
  if (status != CMD_SUCCESS) return status;

  // The mode is taken from the staging file, so a staged mode change governs the edit. Boards
  // outside these two kinds skip the lookup and keep kfp false.
  bool kfp = false;
  if (is864 ? AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(adapter) : AdapterCmdsProcessor::Is867xxTelvioAdapter(adapter)) {
    U32 mode = 0;
    if (LookupNParKey(path, NParKey(NPAR_MODE_FLAGS, 0), mode) < 0) return CMD_FILE_FAILED;
    kfp = (mode & 0x04) != 0;
  }
  const bool telvioKfp = !is864 && kfp;
  const bool kessa = AdapterCmdsProcessor::IsKessaAdapter(adapter);
  const bool kiteP = AdapterCmdsProcessor::IsKitePAdapter(adapter);
  // On these boards FCoE and iSCSI exclude each other on a port, judged from the staged flags; the
  // Telvio boards are exempt.
  const bool storageMixRule = (AdapterCmdsProcessor::IsWrenAdapter(adapter) ||
                               AdapterCmdsProcessor::IsKiteAdapter(adapter) || kiteP) &&
                              !AdapterCmdsProcessor::Is867xxTelvioAdapter(adapter);
  const U8 ethernetAllocation = static_cast<U8>(NParEthernetAllocation(f));
  const FuncEntry me = entry(f);
  PendingKeys pending;

  // The staged flags of the first function of f's port that can carry `cap`, when they have `bit`.
  auto stagedOnPort = [&](U8 cap, U8 bit, int& found) {
    for (U32 g = 0; g < F; ++g) {
      if (!samePort(g) || !(entry(g).cap & cap)) continue;
      U32 v = 0;
      const std::string key = NParKey(NPAR_FUNC_FLAGS, g);
      found = LookupNParKey(path, key, v);
      // False covers both a key that was not found and a failed lookup. Callers must therefore
      // test found for a negative value afterwards, as both storage steps do.
      if (found != 1) return false;
      OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: LocalKey=%s, LocalValue=%u", op, key.c_str(), v);
      return (v & bit) != 0;
    }
    found = 0;
    return false;
  };
  // The Kessa 864xx boards carry storage on functions 2 and 3, or 4 to 7 with four ports.
  const bool outsideKessaRange = kessa && ((P <= 2 && f != 2 && f != 3) || (P == 4 && (f < 4 || f > 7)));
  // Puts the candidate flags into the record before the check, because ValidateNPar judges the
  // record as a whole. It dereferences the 864xx record, which is null for the other family, so
  // call it from the 864xx branches only.
  auto validate = [&](U8 w, const char* what) -> U32 {
    *me.flags = w;
    U32 rc = AdapterModeCmdsProcessor::ValidateNPar(adapter, function, *c864, false);
    if (rc != 0) OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: ValidateNPar failed in %s", op, what);
    // As set does: the port and the sum its weights came to.
    if (rc == CMD_BANDWIDTH_ERROR) AdapterModeCmdsProcessor::ReportBandwidthRefusal(path.c_str());
    return rc;
  };

  // iWARP is never taken, whatever its word and whatever else is asked.
  OrbnStringT<char> value;
  if (CmdLineParser::GetCommandValueFromArgs(args, "--iwarp", "-p", value))
    return refuse(CMD_NOT_SUPPORTED, "iWARP is not supported for the adapter");
  // A value that is not among its words, or a bandwidth beyond 100, is refused before any rule.
  static const struct {
    const char *longWord, *shortWord;
    bool percent;  // else "Enabled" or "Disabled"
  } kValues[] = {{"--fcoe", "-f", false},     {"--iscsi", "-c", false}, {"--ethernet", "-e", false},
                 {"--roce", "-r", false},     {"--max-bw", "-w", true}, {"--min-bw", "-m", true}};
  for (const auto& o : kValues) {
    unsigned long long percent = 0;
    if (CmdLineParser::GetCommandValueFromArgs(args, o.longWord, o.shortWord, value) &&
        (o.percent ? !ArgNumberAtMost(value, 100, percent) : ArgEnableWord(value) == nullptr)) {
      ReportRefusal(value.c_str(), o.percent ? "%s takes a whole percentage from 0 to 100" : "%s takes Enabled or Disabled",
                    o.longWord);
      return refuse(CMD_INVALID_PARAM, (std::string(o.longWord) + " value not valid").c_str(), 4);
    }
  }

  U32 staged = 0;
  int rc = LookupNParKey(path, NParKey(NPAR_FUNC_FLAGS, f), staged);
  if (rc < 0) return CMD_FILE_FAILED;
  if (rc == 1) {
    // W is the working copy: the options below change it in turn, and it reaches the file only
    // through the pending map.
    U8 W = static_cast<U8>(staged);
    // FCoE
    if (CmdLineParser::GetCommandValueFromArgs(args, "--fcoe", "-f", value)) {
      const Toggle t = ToggleOf(value);
      if (!is864) {
        // Tested before the word is looked at, so even "Disabled" is refused on a function without
        // the capability.
        if (!(me.cap & kFcoe)) return refuse(CMD_NOT_SUPPORTED, ("Function " + Dec(f) + " is not FCoE capable").c_str());
        int found = 0;
        if (t == TOGGLE_ENABLE && storageMixRule && stagedOnPort(kIscsi, kIscsi, found))
          return refuse(CMD_EXCLUSIVE_SETTINGS, "Fcoe and Iscsi can't be enabled simultaneously in file", 4);
        if (found < 0) return CMD_FILE_FAILED;
        // FCoE replaces Ethernet and iSCSI here: 0x03 becomes 0x09. The RDMA bits are dropped too,
        // except on Kite P boards, where the RoCE step treats that setting as read-only.
        if (t == TOGGLE_ENABLE)
          W = static_cast<U8>((W & ~(kiteP ? (kEthernet | kIscsi) : (kEthernet | kIscsi | kRoce | kIwarp))) | kEnabled | kFcoe);
        // In KFP mode, turning FCoE off falls back to Ethernet, so 0x09 becomes 0x03. Otherwise
        // 0x09 loses FCoE, has no protocol left and ends as 0x00.
        if (t == TOGGLE_DISABLE) {
          W = static_cast<U8>(W & ~kFcoe);
          if (telvioKfp) W |= kEnabled | kEthernet;
          if (!(W & (kEthernet | kIscsi))) W = static_cast<U8>(W & ~kEnabled);
        }
      } else {
        if (outsideKessaRange) return refuse(CMD_INVALID_PARAM, ("FCoE is not supported on Function " + Dec(f)).c_str());
        // In this mode only the first P functions may carry FCoE: with two ports, functions 0 and
        // 1.
        if (AdapterCmdsProcessor::IsTavorn864xxKFPAdapter(adapter) && kfp && f >= P)
          return refuse(CMD_INVALID_PARAM, ("FCoE is not supported on Function " + Dec(f) + " in KFP mode").c_str());
        if (oneGigPort) return refuse(CMD_NOT_SUPPORTED, "FCoE not supported on 1G port");
        if (t == TOGGLE_ENABLE) {
          if (!kessa) {
            U32 iscsi = 0;
            // Looks at the record's flags for every function on the port. One iSCSI function may
            // stay, a second is refused, and so is FCoE on any other function. The function's own
            // FCoE bit is passed over, so enabling it again is not an error.
            for (U32 g = 0; g < F; ++g) {
              if (!samePort(g)) continue;
              const U8 gf = *entry(g).flags;
              if ((gf & kIscsi) && ++iscsi > 1) return refuse(CMD_TOO_MANY_STORAGE_FUNCS, "Too many iSCSI functions on a port", 4);
              if (g != f && (gf & kFcoe)) return refuse(CMD_TOO_MANY_STORAGE_FUNCS, "Too many FCoE functions on a port", 4);
            }
            // Ethernet stays on beside FCoE here, so 0x03 becomes 0x0B; the Kessa branch replaces
            // it and gives 0x09.
            W |= kEnabled | kFcoe;
          } else {
            W = static_cast<U8>((W & ~(kEthernet | kIscsi)) | kEnabled | kFcoe);
          }
          if ((status = validate(W, "FCoE")) != 0) return status;
        }
        // The enabled bit goes only with the last protocol: 0x0B becomes 0x03, while 0x09 becomes
        // 0x00.
        if (t == TOGGLE_DISABLE) W = static_cast<U8>(W & ~((W & (kEthernet | kIscsi)) ? kFcoe : (kFcoe | kEnabled)));
      }
    }
    // iSCSI
    if (CmdLineParser::GetCommandValueFromArgs(args, "--iscsi", "-c", value)) {
      const Toggle t = ToggleOf(value);
      if (!is864) {
        if (!(me.cap & kIscsi)) return refuse(CMD_NOT_SUPPORTED, ("Function " + Dec(f) + " is not iSCSI capable").c_str());
        if (t == TOGGLE_ENABLE && telvioKfp) return refuse(CMD_PROTOCOL_NOT_IN_MODE, "iSCSI is not supported in KFP mode");
        int found = 0;
        // This looks in the file, where an FCoE change from the same command is not yet written.
        // If both are enabled at once, the assignment below clears the FCoE bit and iSCSI wins.
        if (t == TOGGLE_ENABLE && storageMixRule && stagedOnPort(kFcoe, kFcoe, found))
          return refuse(CMD_EXCLUSIVE_SETTINGS, "Fcoe and Iscsi can't be enabled simultaneously in file", 4);
        if (found < 0) return CMD_FILE_FAILED;
        if (t == TOGGLE_ENABLE)
          W = static_cast<U8>((W & ~(kiteP ? (kEthernet | kFcoe) : (kEthernet | kFcoe | kRoce | kIwarp))) | kEnabled | kIscsi);
      } else {
        if (outsideKessaRange) return refuse(CMD_INVALID_PARAM, ("iSCSI is not supported on Function " + Dec(f)).c_str());
        if (oneGigPort) return refuse(CMD_NOT_SUPPORTED, "iSCSI not supported on 1G port");
        if (t == TOGGLE_ENABLE) {
          if (!kessa) {
            U32 storage = 0;
            // Counts storage already on the port, leaving out this function's own iSCSI. One other
            // storage function is accepted: with two ports and f = 2, FCoE on function 0 gives 1
            // and passes, and iSCSI on function 4 as well gives 2 and is refused.
            for (U32 g = 0; g < F; ++g) {
              if (!samePort(g)) continue;
              const U8 gf = *entry(g).flags;
              if (gf & kFcoe) ++storage;
              if (gf & kIscsi) {
                if (g == f) continue;
                ++storage;
              }
              if (storage > 1) return refuse(CMD_TOO_MANY_STORAGE_FUNCS, "Too man storage functions on a port", 4);
            }
            W |= kEnabled | kIscsi;
          } else {
            W = static_cast<U8>((W & ~(kEthernet | kFcoe)) | kEnabled | kIscsi);
          }
          if ((status = validate(W, "iSCSI")) != 0) return status;
        }
      }
      if (t == TOGGLE_DISABLE) W = static_cast<U8>(W & ~((W & (kEthernet | kFcoe)) ? kIscsi : (kIscsi | kEnabled)));
    }
    // Ethernet
    if (CmdLineParser::GetCommandValueFromArgs(args, "--ethernet", "-e", value)) {
      const Toggle t = ToggleOf(value);
      // The first function of each port must keep Ethernet: function 0 with one port, 0 and 1 with
      // two, 0 to 3 with four. This holds for both families.
      if (t == TOGGLE_DISABLE && ((P == 1 && f == 0) || (P == 2 && f <= 1) || (P == 4 && f <= 3)))
        return refuse(CMD_INVALID_PARAM, ("Ethernet can not disabled on Function " + Dec(f)).c_str());
      if (t == TOGGLE_DISABLE && !is864) {
        if (!(me.cap & kEthernet)) return refuse(CMD_NOT_SUPPORTED, ("Function " + Dec(f) + " is not NIC capable").c_str());
        // KFP mode swaps Ethernet for FCoE instead of leaving the function without a protocol:
        // 0x03 becomes 0x0B here and 0x09 once Ethernet is cleared. If FCoE is not possible, the
        // return discards W.
        if (telvioKfp) {
          W |= kEnabled | kFcoe;
          if (!(me.cap & kFcoe)) return refuse(CMD_READ_ONLY, "Ethernet is read-only in KFP mode");
        }
        W = static_cast<U8>(W & ~(kiteP ? kEthernet : (kEthernet | kRoce | kIwarp)));
        if (!(W & (kIscsi | kFcoe))) W = static_cast<U8>(W & ~kEnabled);
      }
      if (t == TOGGLE_DISABLE && is864)
        W = static_cast<U8>(W & ~((W & (kIscsi | kFcoe)) ? kEthernet : (kEthernet | kEnabled)));
      // Enabling Ethernet drops both storage protocols in either family, so 0x0B becomes 0x03. The
      // 867xx record also gets the allocation that belongs to this function number.
      if (t == TOGGLE_ENABLE) {
        if (telvioKfp) return refuse(CMD_READ_ONLY, "Ethernet is read-only in KFP mode");
        W = static_cast<U8>((W & ~(kIscsi | kFcoe)) | kEnabled | kEthernet);
        if (!is864) *me.pf = ethernetAllocation;
      }
    }
    // RoCE
    if (CmdLineParser::GetCommandValueFromArgs(args, "--roce", "-r", value)) {
      const Toggle t = ToggleOf(value);
      if (is864) return refuse(CMD_NOT_SUPPORTED, "RoCE is not supported for the adapter");
      if (!(me.cap & kRoce)) return refuse(CMD_NOT_SUPPORTED, ("Function " + Dec(f) + " is not RoCE capable").c_str());
      if (kiteP) return refuse(CMD_READ_ONLY, (std::string(value.c_str()) + " is read-only feature").c_str(), 4);
      // Judges W after the earlier steps. In this mode, disabling FCoE in the same command has
      // already set Ethernet, so RoCE can follow it.
      if (telvioKfp && !(W & kEthernet))
        return refuse(CMD_RDMA_WITHOUT_ETHERNET, "RoCE is not supported in KFP mode for disabled ethernet port");
      // RoCE needs Ethernet, so enabling it turns Ethernet on as well and removes the storage
      // protocols.
      if (t == TOGGLE_ENABLE) {
        W = static_cast<U8>((W & ~(kIscsi | kFcoe)) | kEnabled | kEthernet | kRoce);
        *me.pf = ethernetAllocation;
      }
      if (t == TOGGLE_DISABLE)
        W = static_cast<U8>(W & ~((W & (kEthernet | kIscsi | kFcoe)) ? kRoce : (kRoce | kEnabled)));
    }
    // Queued even when no protocol option was given; the staged value is then written back as it
    // was.
    pending[NParKey(NPAR_FUNC_FLAGS, f)] = Dec(W);
    OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Function %d, Key=%s, Value=%d", op, static_cast<int>(f),
                     NParKey(NPAR_FUNC_FLAGS, f).c_str(), W);
    if (!is864) {
      // Converted to a signed number first, so an allocation with all bits set is written as -1
      // and not as a large positive value.
      pending[NParKey(NPAR_FUNC_PF_ALLOCATION, f)] = Dec(static_cast<S32>(*me.pf));
      OrbnDebug::Print(1, "AdapterNParCfgCmdsProcessor::%s: Function %d, Key=%s, Value=%d", op, static_cast<int>(f),
                       NParKey(NPAR_FUNC_PF_ALLOCATION, f).c_str(), static_cast<int>(*me.pf));
    }
  }

  // Bandwidths: the staged maximum and weight, then the options over them.
  U32 maxBw = 0, minBw = 0;
  if (LookupNParKey(path, NParKey(NPAR_FUNC_MAX_BW, f), maxBw) < 0 ||
      LookupNParKey(path, NParKey(NPAR_FUNC_MIN_BW, f), minBw) < 0)
    return CMD_FILE_FAILED;
  // Each starts from the staged value, so giving one option still compares it with the staged
  // value of the other.
  unsigned long long M = maxBw, m = minBw;
  if (CmdLineParser::GetCommandValueFromArgs(args, "--max-bw", "-w", value)) {
    if (oneGigPort) return refuse(CMD_READ_ONLY, "max-bw Read-only for this port ", 4);
    if (telvioKfp) return refuse(CMD_READ_ONLY, "Maximum Bandwidth is read-only in KFP mode");
    // Checked above: at most 100.
    M = NParArgNumber(value);
    pending[NParKey(NPAR_FUNC_MAX_BW, f)] = Dec(static_cast<long>(M));
  }
  if (CmdLineParser::GetCommandValueFromArgs(args, "--min-bw", "-m", value)) {
    if (oneGigPort) return refuse(CMD_READ_ONLY, "min-bw Read-only for this port ", 4);
    if (telvioKfp) return refuse(CMD_READ_ONLY, "Minimum Bandwidth is read-only in KFP mode");
    m = NParArgNumber(value);
    pending[NParKey(NPAR_FUNC_MIN_BW, f)] = Dec(static_cast<long>(m));
  }
  // Compared after both options are in, so their order does not matter. With a staged maximum of
  // 50, a minimum of 60 alone is refused, but giving a maximum of 80 along with it passes. Equal
  // values are accepted.
  if (m > M) {
    OrbnDebug::Print(4, "AdapterNParCfgCmdsProcessor::%s: BW(%llu) for function(%d) greater than max(%llu) allowed", op,
                     m, static_cast<int>(f), M);
    return CMD_ABOVE_MAXIMUM;
  }
  // The single point where this method changes the file; every refusal above returns before it.
  return WritePending(path, pending, op);
}
