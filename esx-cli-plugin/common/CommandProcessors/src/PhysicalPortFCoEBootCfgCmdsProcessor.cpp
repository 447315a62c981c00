/*
 * Shows and edits the FCoE boot settings of a physical port. Each verb first goes through
 * Preamble, which resolves the port, turns away unsupported adapters and modes, and reads the
 * current block from the port. The two edit verbs seed a staging file from that block when there
 * is none, put the given options into it and display the result, leaving the adapter as it was.
 * Set lays the staged file over a freshly read block, writes the block to the port and then
 * deletes the file, so it needs an earlier edit. Edit and set hold a lock on the staging path
 * while they use the file; get does not look at it.
 */
#include "PhysicalPortFCoEBootCfgCmdsProcessor.h"

#include <string.h>

#include "AdapterCmdsProcessor.h"
#include "CmdStatus.h"
#include "FCoEBootCfgShared.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmNdisDevice.h"
#include "zv_ids.h"
#include "zvmapi_config.h"

namespace {

const char kCls[] = "PhysicalPortFCoEBootCfgCmdsProcessor";

const char OUT_BOOT_TO_FCOE_TARGET[] = "Boot To Fcoe Target";
const char OUT_TARGET_AS_FIRST_HDD[] = "Target As First HDD";
const char OUT_LINK_UP_DELAY[] = "Link Up Delay Time";
const char OUT_LUN_BUSY_RETRY[] = "Lun Busy Retry Count";
const char OUT_FABRIC_DISCOVERY_TMO[] = "Fabric Discovery Timeout";
const char OUT_FCOE_HBA_BOOT_MODE[] = "Fcoe Hba Boot Mode";
const char OUT_ONE_TIME_DISABLED[] = "One Time Disabled";
const char OUT_ENABLED[] = "Enabled";
const char OUT_DISABLED[] = "Disabled";
const char OUT_CONNECT[] = "Connect";
// The spelling used in the staging file and on the command line. The display uses
// OUT_ONE_TIME_DISABLED, which has spaces, so the two are not interchangeable.
const char STR_ONE_TIME_DISABLED[] = "OneTimeDisabled";

// These key names tie the staging file's writer, the option tables and ReadFCoEBootCfgFile
// together. Renaming one makes the reader pass over that setting in files staged before the
// change.
const char KEY_BOOT_TO_FCOE_TARGET[] = "BootToFCoETarget";
const char KEY_TARGET_AS_FIRST_HDD[] = "TargetAsFirstHDD";
const char KEY_LINK_UP_DELAY[] = "LinkUpDelayTime";
const char KEY_LUN_BUSY_RETRY[] = "LunBusyRetryCount";
const char KEY_FABRIC_DISCOVERY_TMO[] = "FabricDiscoveryTimeout";
const char KEY_FCOE_HBA_BOOT_MODE[] = "FcoeHbaBootMode";
const char KEY_PORT_WWN[] = "PortWWN";
const char KEY_BOOT_LUN[] = "BootLUN";

// Bit masks within the block's ctrl_flags. The reader never leaves kBootEnabled and
// kOneTimeDisabled both set when it applies a known boot word: setting either one clears the
// other.
const U32 kBootEnabled = 0x4, kFirstHdd = 0x8, kHbaBootMode = 0x10, kOneTimeDisabled = 0x200;

const CmdMessage kMessages[] = {
    {CMD_PARAM_ERROR, "Failed, Parameter Error"},
    {CMD_INVALID_PARAM, "Failed, Invalid Parameter"},
    {CMD_CFG_READ_FAILED, "Failed, Cfg Read Error"},
    {CMD_HOST_NOT_FOUND, "Failed, Host Not Found"},
    {19, "Failed, File Error"},
    {CMD_CFG_UPDATE_FAILED, "Failed, Cfg Update Error"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter Not Found"},
    {CMD_FUNCTION_NOT_FOUND, "Failed, Function Not Found"},
    {CMD_NOT_SUPPORTED, "Failed, Feature not supported"},
    {CMD_PX_MODE, "Failed, Feature not supported in PX config"},
};

// The same number as the literal 19 row in kMessages; the two have to change together or the error
// loses its text.
const U32 kFileError = 19;

// The null entry ends the list. Each word here needs a matching branch in ReadFCoEBootCfgFile,
// which otherwise leaves the flags as they were.
const char* const kBootWords[] = {STR_ONE_TIME_DISABLED, OUT_ENABLED, OUT_DISABLED, nullptr};

// The general editor's options: the stored fields are eight bits wide; the timeouts and
// retries go up to 60.
std::vector<FCoEOption> GeneralOptions() {
  // An entry has either a word list with a limit of 0, or a numeric limit with no list. The 255
  // for the link up delay is the largest value that survives the reader's cast to U8.
  return {
      {"-o", "--boot-to-fcoe-target", KEY_BOOT_TO_FCOE_TARGET, 0, kBootWords, false},
      {"-m", "--fcoe-hba-boot-mode", KEY_FCOE_HBA_BOOT_MODE, 0, kFCoEEnableWords, false},
      {"-f", "--target-as-first-hdd", KEY_TARGET_AS_FIRST_HDD, 0, kFCoEEnableWords, false},
      {"-d", "--fabric-discovery-timeout", KEY_FABRIC_DISCOVERY_TMO, 60, nullptr, false},
      {"-u", "--link-up-delay-time", KEY_LINK_UP_DELAY, 255, nullptr, false},
      {"-r", "--lun-busy-retry-count", KEY_LUN_BUSY_RETRY, 60, nullptr, false},
  };
}

const CmdWords& GeneralWords() {
  // Both statics are built once, on the first call. The order matters: store must already exist
  // when the initializer of words passes it on.
  static std::vector<CmdOption> store;
  static const CmdWords words = FCoEWordsOf(1, GeneralOptions(), store);
  return words;
}

// Every key of the file by its editor's rule; a boot LUN is stored in sixteen bits.
std::vector<FCoEOption> AllOptions() {
  std::vector<FCoEOption> all = GeneralOptions();
  // Targets 0 to 7 are the same range that the create, read and display loops use. Widening one of
  // them without this loop would let keys reach the write unchecked.
  for (int n = 0; n < 8; ++n)
    for (const FCoEOption& o : FCoETargetOptions(n, 65535)) all.push_back(o);
  return all;
}

const char* BootToTarget(U32 flags) {
  // The one-time bit is tested first and wins: flags of 0x204 have both bits set and still give
  // "OneTimeDisabled".
  if (flags & kOneTimeDisabled) return STR_ONE_TIME_DISABLED;
  return (flags & kBootEnabled) ? OUT_ENABLED : OUT_DISABLED;
}

const char* OnOff(bool on) { return on ? OUT_ENABLED : OUT_DISABLED; }

// The canonical text of an "Enabled"/"Disabled" value, or null.
const char* EnabledWord(const OrbnStringT<char>& v) {
  // Returns the address of the constant itself, not a copy, because ReadFCoEBootCfgFile compares
  // the result with OUT_ENABLED by pointer. Case is ignored, so "enabled" gives "Enabled".
  if (v.CompareNoCase(OUT_ENABLED) == 0) return OUT_ENABLED;
  if (v.CompareNoCase(OUT_DISABLED) == 0) return OUT_DISABLED;
  return nullptr;
}

// Other bits are kept: for word 0x14 and bit 0x8, on gives 0x1C and off leaves 0x14.
void SetBit(U32& word, U32 bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// Changes only the collection in memory; the file is not touched until WriteFCoEStagedKeys is
// called. Staging the same key again replaces its value.
void Stage(FCoEStagedKeys& keys, const OrbnStringT<char>& key, const OrbnStringT<char>& value, const char* fn) {
  keys[key] = value;
  OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, fn, key.c_str(), value.c_str());
}

// The parameter type widens the U8 and U16 fields to unsigned long, which is what "%lu" requires.
OrbnStringT<char> Decimal(unsigned long v) {
  OrbnStringT<char> t;
  t.Format("%lu", v);
  return t;
}

// What the preamble found: the port and its block as NVRAM holds it.
struct PortBlock {
  // Handed out so that set can write through the same port it read from, after Preamble's local
  // pointers are gone.
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  // The base that staged values are laid over; a field with no staged key keeps what was read
  // here.
  NVM_FCB_CFG_BLOCK cfg;
};

// The steps every verb takes first; a failure is displayed. All but get have the PX gate.
U32 Preamble(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, bool isGet,
             bool showReboot, PortBlock& out) {
  NVM_FCB_CFG_BLOCK& cfg = out.cfg;
  // Used only for log lines. Both edit verbs log as "Preamble", since the flags do not tell them
  // apart.
  const char* fn = isGet ? "CmdGetCommon" : showReboot ? "CmdSetCommon" : "Preamble";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  U8 portCount = 0, portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  PHYSICAL_ADAPTER_R_INFO ai;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO pi;
  U32 st = PhysicalPortCmdsProcessor::Get864xxPhyPortFromPortString(args, portCount, portIndex, adapter, ai, port, pi);
  // Displays the error and hands the code back, so a caller that gets a failure from Preamble must
  // return it without displaying it again.
  auto fail = [&](U32 code) {
    PhysicalPortFCoEBootCfgCmdsProcessor::DisplayError(parent, code, format, showReboot, false);
    return code;
  };
  if (st != CMD_SUCCESS) {
    if (isGet)
      OrbnDebug::Print(4, "%s::%s: Get864xxPhyPortFromPortString failed with uRet=%d", kCls, fn, static_cast<int>(st));
    else
      OrbnDebug::Print(1, "%s::%s: Get phy port failed failed err=%d", kCls, fn, static_cast<int>(st));
    return fail(st);
  }
  const bool kessa = AdapterCmdsProcessor::IsKessaAdapter(ai);
  // These two subsystem ids are refused for every verb, get included, before any function of the
  // port is queried.
  if (kessa && ai.vendor_id == ZV_VID_MAKER && ai.device_id == 0x16A4 && ai.subsystem_vendor_id == ZV_VID_KESSA &&
      (ai.subsystem_id == 0x22ED || ai.subsystem_id == 0x00EC)) {
    OrbnDebug::Print(4, "%s::%s: FCoE Boot Cfg not supported in NPAR 1.5 mode", kCls, fn);
    return fail(CMD_NOT_SUPPORTED);
  }
  // Modes 6 and 7 block changes only; get skips this test and can still show the settings.
  if (!isGet && kessa && (ai.oem_mode == 6 || ai.oem_mode == 7)) {
    OrbnDebug::Print(4, "%s::%s: Changing FCoE Boot Config settings not supported in PX mode", kCls, fn);
    return fail(CMD_PX_MODE);
  }
  // On these adapters only port indexes 2 and 3 are refused; the others carry on.
  if (AdapterCmdsProcessor::Is1GOnlyPortAdapter(ai) && (portIndex == 2 || portIndex == 3)) {
    OrbnDebug::Print(4, "%s::%s: Feature not supported for this port", kCls, fn);
    return fail(CMD_NOT_SUPPORTED);
  }
  VrnAutoRefCountObjPtr<XmFunction> function;
  U32 i = 0;
  bool found = false;
  // The first function that yields an NDIS device is taken. A function that fails is logged and
  // skipped, so one bad entry does not end the search. A port with no functions falls through to
  // CMD_FUNCTION_NOT_FOUND. The index is declared outside the loop because a later log line
  // reports it.
  for (; i < port->GetFunctionCount(); ++i) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    U32 rc = port->GetFunction(static_cast<U16>(i), f);
    if (rc != 0 || f.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    VrnAutoRefCountObjPtr<XmNdisDevice> nic;
    rc = f->GetNdisDevice(nic);
    if (rc == 0 && !nic.IsEmpty()) {
      function = f;
      found = true;
      break;
    }
    OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                     static_cast<int>(rc));
  }
  if (!found) {
    OrbnDebug::Print(4, "%s::%s: Get function failed to get valid instance", kCls, fn);
    return fail(CMD_FUNCTION_NOT_FOUND);
  }
  ZV_NIC_PART_CFG part;
  memset(&part, 0, sizeof part);
  // Has to follow the memset, which would otherwise wipe the version before the structure is
  // passed to GetNicPartCfg.
  part.version = 5;
  st = function->GetNicPartCfg(part);
  if (st != 0) {
    OrbnDebug::Print(1, "%s::%s: Get GetNicPartCfg failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                     static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  // A second test for the same mode, this time from the partition flags the function reports, so
  // it also covers Kessa adapters whose ids are not in the earlier list.
  if (kessa && (part.flags & ZV_NIC_PART_NPAR15) != 0) {
    OrbnDebug::Print(4, "%s::%s: FCoE Boot Cfg not supported in NPAR 1.5 mode", kCls, fn);
    return fail(CMD_NOT_SUPPORTED);
  }
  memset(&cfg, 0, sizeof cfg);
  // The returned status goes only to the log; the caller and the user get CMD_CFG_READ_FAILED
  // whatever the cause.
  st = port->GetFcoeCfg(cfg);
  if (st != 0) {
    if (isGet)
      OrbnDebug::Print(4, "%s::%s: GetFcoeCfg failed with error=%d", kCls, fn, static_cast<int>(st));
    else
      OrbnDebug::Print(1, "%s::%s: Get FCoE Cfg failed, err=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  // Set only on success, so out must not be used after any other return.
  out.port = port;
  return CMD_SUCCESS;
}

// The edit verbs after the preamble: the staging file seeded when absent, the update, the
// staged state shown.
U32 EditCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, bool targets) {
  const char* fn = targets ? "CmdSetTgtParamsCommon" : "CmdSetGenParamsCommon";
  PortBlock pb;
  U32 st = Preamble(parent, args, format, false, false, pb);
  // No call to fail here: Preamble has already displayed its own error, and a second one would be
  // printed otherwise.
  if (st != CMD_SUCCESS) return st;
  NVM_FCB_CFG_BLOCK& cfg = pb.cfg;
  auto fail = [&](U32 code) {
    PhysicalPortFCoEBootCfgCmdsProcessor::DisplayError(parent, code, format, false, false);
    return code;
  };
  OrbnStringT<char> path;
  if ((st = FCoEBootStagingPath(args, path)) != 0) return fail(st);
  // Tested before the lock and the seeding, so a call without a target number does not create a
  // staging file.
  if (targets && args.size() < 2) {
    OrbnDebug::Print(4, "%s::%s: Target number missing", kCls, fn);
    return fail(CMD_PARAM_ERROR);
  }
  // Taken before the presence test and held until return, so seeding, update and reread happen
  // under one lock.
  StagingFileLock lock(path);
  if ((st = lock.Status()) != 0) return fail(st);
  // A file that is already there is reused, which lets several edits add up before one set. It is
  // not refreshed from the port, so its keys keep their staged values even if the port's block has
  // changed since.
  if (FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(4, "%s::%s: %s file present", kCls, fn, path.c_str());
  } else if ((st = PhysicalPortFCoEBootCfgCmdsProcessor::CreateFCoEBootCfgFile(path, cfg)) != 0) {
    OrbnDebug::Print(4, "%s::%s: CreateFCoEBootCfgFile failed", kCls, fn);
    return fail(st);
  }
  st = targets ? PhysicalPortFCoEBootCfgCmdsProcessor::UpdateTgtParamsInFCoEBootCfgFile(args)
               : PhysicalPortFCoEBootCfgCmdsProcessor::UpdateGenParamsInFCoEBootCfgFile(args);
  if (st != 0) {
    OrbnDebug::Print(4, "%s::%s: %s failed", kCls, fn,
                     targets ? "UpdateTgtParamsInFCoEBootCfgFile" : "UpdateGenParamsInFCoEBootCfgFile");
    return fail(st);
  }
  // Reads the file back over the block from Preamble, so the display shows what has been staged
  // and not merely what was typed.
  if ((st = PhysicalPortFCoEBootCfgCmdsProcessor::ReadFCoEBootCfgFile(path, cfg)) != 0) return fail(st);
  // Reached only when update and reread have both succeeded; every earlier failure returns with
  // the lock not marked as kept.
  lock.Keep();
  PhysicalPortFCoEBootCfgCmdsProcessor::DisplayFCoEBootCfgInfo(parent, cfg, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

}  // namespace

PhysicalPortFCoEBootCfgCmdsProcessor::PhysicalPortFCoEBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortFCoEBootCfgCmdsProcessor::PhysicalPortFCoEBootCfgCmdsProcessor()");
}

PhysicalPortFCoEBootCfgCmdsProcessor::~PhysicalPortFCoEBootCfgCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortFCoEBootCfgCmdsProcessor::~PhysicalPortFCoEBootCfgCmdsProcessor()"); }

U32 PhysicalPortFCoEBootCfgCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfgCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

// Gives 0 whatever the arguments are. Limits on adapter, mode and port are enforced in Preamble
// when a verb runs.
U32 PhysicalPortFCoEBootCfgCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

FCOE_BOOT_GROUP(PhysicalPortFCoEBootCfgCmdsProcessor)

U32 PhysicalPortFCoEBootCfgCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                       Serializer::eOutputFormat format) {
  PortBlock pb;
  U32 st = Preamble(parent, args, format, true, false, pb);
  if (st != CMD_SUCCESS) return st;
  // Shows the block as read from the port. Edits that are staged but not yet set do not appear
  // here.
  DisplayFCoEBootCfgInfo(parent, pb.cfg, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "CmdGetCommon");
  return CMD_SUCCESS;
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::CmdSetGenParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                                Serializer::eOutputFormat format) {
  return EditCommon(parent, args, format, false);
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                                Serializer::eOutputFormat format) {
  return EditCommon(parent, args, format, true);
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                       Serializer::eOutputFormat format) {
  const char* fn = "CmdSetCommon";
  PortBlock pb;
  // With showReboot true, errors from Preamble are displayed with the reboot information, as are
  // the later errors of this verb.
  U32 st = Preamble(parent, args, format, false, true, pb);
  if (st != CMD_SUCCESS) return st;
  NVM_FCB_CFG_BLOCK& cfg = pb.cfg;
  auto fail = [&](U32 code) {
    DisplayError(parent, code, format, true, false);
    return code;
  };
  OrbnStringT<char> path;
  if ((st = FCoEBootStagingPath(args, path)) != 0) return fail(st);
  StagingFileLock lock(path);
  if ((st = lock.Status()) != 0) return fail(st);
  // Unlike the edit verbs, set does not seed a missing file: with nothing staged there is nothing
  // to apply, and the result is 19.
  if (!FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(4, "%s::%s: %s file not present", kCls, fn, path.c_str());
    return fail(kFileError);
  }
  // A value the reader would cut or pass over is refused, never written.
  if ((st = FCoECheckStaged(path, AllOptions())) != 0) return fail(st);
  // The block was read from the port earlier in this same call, so flag bits that no key covers
  // are written back with their current values.
  if ((st = ReadFCoEBootCfgFile(path, cfg)) != 0) return fail(st);
  // The write leaves its record in NVRAM order: the display takes the staged copy.
  NVM_FCB_CFG_BLOCK written = cfg;
  st = pb.port->SetFcoeCfg(written);
  // 16: written, effective after a reboot.
  if (st != 0 && st != 16) {
    OrbnDebug::Print(1, "%s::%s: Set FCoE Cfg failed, err=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_UPDATE_FAILED);
  }
  // Reboot is reported as needed for both accepted results, 0 and 16.
  DisplayFCoEBootCfgInfo(parent, cfg, format, true, true);
  lock.Keep();
  // Every failure returns before this point, so this delete runs only after the block was written.
  // The next edit then finds no file and seeds a new one from the port.
  FileOps::DeleteFile(path);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::CreateFCoEBootCfgFile(OrbnStringT<char> path, NVM_FCB_CFG_BLOCK cfg) {
  const char* fn = "CreateFCoEBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  FCoEStagedKeys keys;
  // One word stands for two flag bits here, whereas the two settings after it map to one bit each.
  Stage(keys, KEY_BOOT_TO_FCOE_TARGET, BootToTarget(cfg.ctrl_flags), fn);
  Stage(keys, KEY_TARGET_AS_FIRST_HDD, OnOff(cfg.ctrl_flags & kFirstHdd), fn);
  Stage(keys, KEY_FCOE_HBA_BOOT_MODE, OnOff(cfg.ctrl_flags & kHbaBootMode), fn);
  Stage(keys, KEY_LINK_UP_DELAY, Decimal(cfg.link_up_delay), fn);
  Stage(keys, KEY_LUN_BUSY_RETRY, Decimal(cfg.lun_busy_retry_count), fn);
  Stage(keys, KEY_FABRIC_DISCOVERY_TMO, Decimal(cfg.fabric_discovery_timeout), fn);
  // Three keys for each of eight targets, 24 in all, join the six general ones, so a seeded file
  // starts with 30 keys.
  for (int n = 0; n < 8; ++n) {
    const NVM_FCB_TARGET& t = cfg.target[n];
    Stage(keys, FCoETargetKey(n, OUT_CONNECT), OnOff(t.ctrl_flags & 1), fn);
    Stage(keys, FCoETargetKey(n, KEY_PORT_WWN), FCoEWwnText(t.wwn), fn);
    Stage(keys, FCoETargetKey(n, KEY_BOOT_LUN), Decimal(t.boot_lun), fn);
  }
  // All keys go out in a single call after the whole block has been converted.
  U32 st = WriteFCoEStagedKeys(path, keys, kCls, fn);
  if (st == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return st;
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::UpdateGenParamsInFCoEBootCfgFile(OrbnStringArray& args) {
  const char* fn = "UpdateGenParamsInFCoEBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  if (args.empty()) {
    OrbnDebug::Print(1, "%s::%s: Invalid number of arguments", kCls, fn);
    return CMD_HELP;
  }
  const std::vector<FCoEOption> options = GeneralOptions();
  FCoEStagedKeys keys;
  OrbnStringT<char> path;
  // Each step runs only if the one before gave 0, so an option that is rejected leaves the staging
  // file untouched.
  U32 st = FCoEStageOptions(args, 1, options.data(), options.size(), keys, kCls, fn);
  if (st == 0) st = FCoEBootStagingPath(args, path);
  if (st == 0) st = WriteFCoEStagedKeys(path, keys, kCls, fn);
  if (st == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return st;
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::UpdateTgtParamsInFCoEBootCfgFile(OrbnStringArray& args) {
  const char* fn = "UpdateTgtParamsInFCoEBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  if (args.size() < 2) {
    OrbnDebug::Print(1, "%s::%s: Invalid number of arguments", kCls, fn);
    // No arguments at all asks for the help text, while a port without a target is a parameter
    // error. EditCommon catches the second case before it gets here.
    return args.empty() ? CMD_HELP : CMD_PARAM_ERROR;
  }
  // The boot LUN is stored in sixteen bits.
  const U32 st = FCoEUpdateTargetParams(args, 65535, kCls, fn);
  if (st == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return st;
}

U32 PhysicalPortFCoEBootCfgCmdsProcessor::ReadFCoEBootCfgFile(OrbnStringT<char> path, NVM_FCB_CFG_BLOCK& cfg) {
  const char* fn = "ReadFCoEBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  OrbnStringT<char> v;
  // Each found key changes its field; -2 means the file is not one we may trust.
  auto found = [&](const OrbnStringT<char>& key, U32& refused) {
    // Only a result of 1 means v holds a value. All lookups share v, so each caller must use it
    // before the next lookup overwrites it.
    const int rc = ReadFCoEStagedKey(path, key.c_str(), v);
    if (rc == -2) refused = kFileError;
    if (rc != 1) return false;
    OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, fn, key.c_str(), v.c_str());
    return true;
  };
  U32 refused = 0;
  if (found(KEY_BOOT_TO_FCOE_TARGET, refused)) {
    // Each known word sets both bits together: "OneTimeDisabled" on flags 0x4 gives 0x200, and
    // "Enabled" on 0x200 gives 0x4. An unknown word changes neither.
    if (v.CompareNoCase(STR_ONE_TIME_DISABLED) == 0)
      cfg.ctrl_flags = (cfg.ctrl_flags | kOneTimeDisabled) & ~kBootEnabled;
    else if (v.CompareNoCase(OUT_ENABLED) == 0)
      cfg.ctrl_flags = (cfg.ctrl_flags | kBootEnabled) & ~kOneTimeDisabled;
    else if (v.CompareNoCase(OUT_DISABLED) == 0)
      cfg.ctrl_flags &= ~(kBootEnabled | kOneTimeDisabled);
  }
  // Tested straight after the first lookup, while cfg is still unchanged, so a file refused there
  // leaves the caller's block as it was.
  if (refused != 0) {
    OrbnDebug::Print(4, "%s::%s: %s is not a private staging file", kCls, fn, path.c_str());
    return refused;
  }
  auto onOff = [&](const char* key, U32& word, U32 bit) {
    if (!found(key, refused)) return;
    // Comparing pointers is enough, because EnabledWord returns one of the two constants. Any
    // other text gives null and the bit stays as it is.
    if (const char* w = EnabledWord(v)) SetBit(word, bit, w == OUT_ENABLED);
  };
  onOff(KEY_TARGET_AS_FIRST_HDD, cfg.ctrl_flags, kFirstHdd);
  // The cast keeps only the low eight bits, so 300 would become 44. Set therefore runs
  // FCoECheckStaged before it reads the file.
  if (found(KEY_LINK_UP_DELAY, refused)) cfg.link_up_delay = static_cast<U8>(FCoENumber(v));
  if (found(KEY_LUN_BUSY_RETRY, refused)) cfg.lun_busy_retry_count = static_cast<U8>(FCoENumber(v));
  if (found(KEY_FABRIC_DISCOVERY_TMO, refused)) cfg.fabric_discovery_timeout = static_cast<U8>(FCoENumber(v));
  onOff(KEY_FCOE_HBA_BOOT_MODE, cfg.ctrl_flags, kHbaBootMode);
  for (int n = 0; n < 8; ++n) {
    NVM_FCB_TARGET& t = cfg.target[n];
    // SetBit works on a U32 reference and the target's flags are narrower, so they pass through
    // this copy. Bits other than the connect bit come back unchanged.
    U32 flags = t.ctrl_flags;
    // The temporary key string lives until the end of this statement, so its c_str() stays valid
    // for the whole call.
    onOff(FCoETargetKey(n, OUT_CONNECT).c_str(), flags, 1);
    t.ctrl_flags = static_cast<U16>(flags);
    if (found(FCoETargetKey(n, KEY_PORT_WWN), refused)) FCoEScanWwn(v, t.wwn);
    if (found(FCoETargetKey(n, KEY_BOOT_LUN), refused)) t.boot_lun = static_cast<U16>(FCoENumber(v));
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return 0;
}

void PhysicalPortFCoEBootCfgCmdsProcessor::DisplayFCoEBootCfgInfo(MultipleCmdsProcessor* parent,
                                                                  NVM_FCB_CFG_BLOCK cfg,
                                                                  Serializer::eOutputFormat format, bool showReboot,
                                                                  bool reboot) {
  const char* fn = "DisplayFCoEBootCfgInfo";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Copies the eight targets into the form DisplayFCoEBoot accepts, keeping only bit 0 of each
  // target's flags as connect.
  FCoEBootTarget targets[8];
  for (int n = 0; n < 8; ++n) {
    targets[n].connect = (cfg.target[n].ctrl_flags & 1) != 0;
    memcpy(targets[n].wwn, cfg.target[n].wwn, 8);
    targets[n].lun = cfg.target[n].boot_lun;
  }
  // The lambda supplies the general fields in display order and the targets follow as an array. It
  // captures locals by reference, so it must not be kept after this function returns.
  DisplayFCoEBoot(parent, format, kCls, fn, showReboot, reboot, [&] {
    const U32 f = cfg.ctrl_flags;
    // Same precedence as BootToTarget, with the one-time bit first, but in the display spelling.
    FCoEBootField(parent, kCls, fn, OUT_BOOT_TO_FCOE_TARGET,
                  (f & kOneTimeDisabled) ? OUT_ONE_TIME_DISABLED : OnOff(f & kBootEnabled));
    FCoEBootField(parent, kCls, fn, OUT_TARGET_AS_FIRST_HDD, OnOff(f & kFirstHdd));
    FCoEBootNumber(parent, kCls, fn, OUT_LINK_UP_DELAY, cfg.link_up_delay);
    FCoEBootNumber(parent, kCls, fn, OUT_LUN_BUSY_RETRY, cfg.lun_busy_retry_count);
    FCoEBootNumber(parent, kCls, fn, OUT_FABRIC_DISCOVERY_TMO, cfg.fabric_discovery_timeout);
    FCoEBootField(parent, kCls, fn, OUT_FCOE_HBA_BOOT_MODE, OnOff(f & kHbaBootMode));
  }, targets);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
}

void PhysicalPortFCoEBootCfgCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                        Serializer::eOutputFormat format, bool showReboot,
                                                        bool reboot) {
  // The row count comes from the array itself, so a message added to kMessages is picked up
  // without a change here.
  DisplayFCoEBootError(parent, code, format, kCls, showReboot, reboot, kMessages,
                       sizeof kMessages / sizeof kMessages[0]);
}
