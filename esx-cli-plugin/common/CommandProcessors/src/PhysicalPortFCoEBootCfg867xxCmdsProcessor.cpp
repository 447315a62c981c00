/*
 * Shows and changes the FCoE boot settings of an 867xx port, with edits collected in a staging
 * file before they reach the adapter. Every command starts with Preamble, which fills a PortRecord
 * with the adapter's current settings. The edit commands create the file from those settings if it
 * is absent and change keys in it; CmdSetCommon reads it over the record, writes the result to the
 * adapter and deletes the file. The boot protocol is kept in the boot-agent settings and not in
 * the record, so it travels beside it as a separate value. The writer and the reader of the file
 * must agree on keys and bit positions.
 */
#include "PhysicalPortFCoEBootCfg867xxCmdsProcessor.h"

#include <string.h>

#include <vector>

#include "AdapterCmdsProcessor.h"
#include "CmdStatus.h"
#include "FCoEBootCfgShared.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmNdisDevice.h"
#include "zvmapi_config.h"

namespace {

const char kCls[] = "PhysicalPortFCoEBootCfg867xxCmdsProcessor";

const char OUT_BOOT_PROTOCOL[] = "Boot Protocol";
const char OUT_FIP_VLAN[] = "Fip Vlan";
const char OUT_TARGET_LOGIN_RETRY[] = "Target Login Retry Count";
const char OUT_FABRIC_LOGIN_RETRY[] = "Fabric Login Retry Count";
const char OUT_ENABLED[] = "Enabled";
const char OUT_DISABLED[] = "Disabled";
// Also the staging-file key of a target's connect flag, with Enabled and Disabled as its values,
// so rewording these three changes the file format as well as the display.
const char OUT_CONNECT[] = "Connect";
// This word and None are the choices of --boot-protocol, the values in the file and the text
// displayed.
const char STR_FCOE[] = "FCOE";
const char STR_NONE[] = "None";

const char KEY_BOOT_PROTOCOL[] = "BootProtocol";
const char KEY_FIP_VLAN[] = "FipVlan";
const char KEY_TARGET_LOGIN_RETRY[] = "TargetLoginRetryCount";
const char KEY_FABRIC_LOGIN_RETRY[] = "FabricLoginRetryCount";
// This key and BootLUN exist once per target; FCoETargetKey combines them with the target's index.
const char KEY_PORT_WWN[] = "PortWWN";
const char KEY_BOOT_LUN[] = "BootLUN";

// The BootProtocol value that means FCoE boot. Any other value is shown and staged as None.
const U32 kFcoeBoot = 5;
// Has its text in the row for 19 in kMessages below.
const U32 kFileError = 19;

const CmdMessage kMessages[] = {
    {CMD_PARAM_ERROR, "Failed, Parameter Error"},
    {CMD_INVALID_PARAM, "Failed, Invalid Parameter"},
    {CMD_CFG_READ_FAILED, "Failed, Cfg Read Error"},
    {CMD_HOST_NOT_FOUND, "Failed, Host Not Found"},
    {19, "Failed, File Error"},
    {CMD_CFG_UPDATE_FAILED, "Failed, Cfg Update Error"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter Not Found"},
    {CMD_FUNCTION_NOT_FOUND, "Failed, Function Not Found"},
    {CMD_STORAGE_INFO_FAILED, "Failed, Get Storage Info Failed"},
    {CMD_NOT_SUPPORTED, "Failed, Feature Not Supported on this port"},
    {CMD_PX_MODE, "Failed, Feature Not supported in PX config"},
};

// Changes only the map in memory; the file is written later by WriteFCoEStagedKeys. Staging the
// same key again replaces its value.
void Stage(FCoEStagedKeys& keys, const OrbnStringT<char>& key, const OrbnStringT<char>& value, const char* fn) {
  keys[key] = value;
  OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, fn, key.c_str(), value.c_str());
}

OrbnStringT<char> Decimal(unsigned long v) {
  OrbnStringT<char> t;
  t.Format("%lu", v);
  return t;
}

// The value must already be shifted into place, and its bits outside the mask are dropped. With
// word 0x1234, mask 0xFF00 and value 0x0500 the result is 0x0534: the low byte survives.
void SetBits(U32& word, U32 mask, U32 value) { word = (word & ~mask) | (value & mask); }

// The null pointer marks the end of the list.
const char* const kProtocols[] = {STR_FCOE, STR_NONE, nullptr};

// The general editor's options; the fields are 8 and 12 bits wide.
std::vector<FCoEOption> GeneralOptions() {
  // 60 fits the 8-bit retry fields and 4094 the 12-bit VLAN field, so a value within these limits
  // loses nothing when ReadFCoEBootCfgFile masks it.
  return {
      {"-o", "--boot-protocol", KEY_BOOT_PROTOCOL, 0, kProtocols, false},
      {"-f", "--fabric-login-retry-count", KEY_FABRIC_LOGIN_RETRY, 60, nullptr, false},
      {"-r", "--target-login-retry-count", KEY_TARGET_LOGIN_RETRY, 60, nullptr, false},
      {"-v", "--fip-vlan", KEY_FIP_VLAN, 4094, nullptr, false},
  };
}

const CmdWords& GeneralWords() {
  // Both objects are static, so they are built once and the reference returned stays valid. The
  // store comes first because FCoEWordsOf needs it to build the words.
  static std::vector<CmdOption> store;
  static const CmdWords words = FCoEWordsOf(1, GeneralOptions(), store);
  return words;
}

// Every key of the file by its editor's rule.
std::vector<FCoEOption> AllOptions() {
  // The limit used for the targets below has to stay equal to the one in
  // UpdateTgtParamsInFCoEBootCfgFile, or CmdSetCommon would check the file by another rule than
  // the one it was edited under.
  std::vector<FCoEOption> all = GeneralOptions();
  for (int n = 0; n < 8; ++n)
    for (const FCoEOption& o : FCoETargetOptions(n, 0xFFFFFFFFull)) all.push_back(o);
  return all;
}

// What the preamble found: the adapter and port records, the port's place in the record,
// the record, and the boot-agent settings of the port's FCoE function.
struct PortRecord {
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  PHYSICAL_PORT_R_INFO portInfo;
  U8 portIndex = 0;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  // The whole record with the blocks of all four ports. Only block[portIndex] is changed; the
  // others go back to the adapter as they were read.
  nvm_fcoe_cfg cfg;
  // Holds the PCI address of the FCoE function as well as its BootProtocol.
  WBA_BOOT_CFG_INFO wba;
};

// On failure the error has already been displayed, so callers return the status without printing
// again. On success every field of r is filled.
U32 Preamble(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, bool isGet,
             bool showReboot, const char* fn, PortRecord& r) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  U8 portCount = 0;
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  auto fail = [&](U32 code) {
    PhysicalPortFCoEBootCfg867xxCmdsProcessor::DisplayError(parent, code, format, showReboot, false);
    return code;
  };
  U32 st = PhysicalPortCmdsProcessor::Get867xxPhyPortFromPortString(args, portCount, r.portIndex, adapter,
                                                                    r.adapterInfo, r.port, r.portInfo);
  if (st != CMD_SUCCESS) {
    OrbnDebug::Print(4, "%s::%s: Get867xxPhyPortFromPortString failed with uRet=%d", kCls, fn, static_cast<int>(st));
    return fail(st);
  }
  // Tested before anything is read from the adapter, since a 1G port has no FCoE boot.
  if (r.portInfo.one_gig_only != 0) {
    OrbnDebug::Print(4, "%s::%s: FCoE Boot Cfg not supported on 1G port", kCls, fn);
    return fail(CMD_NOT_SUPPORTED);
  }
  // The record holds four port blocks.
  if (r.portIndex >= 4) {
    OrbnDebug::Print(4, "%s::%s: port index %d has no FCoE boot block", kCls, fn, r.portIndex);
    return fail(CMD_NOT_SUPPORTED);
  }
  // Only changes are refused in this mode; CmdGetCommon passes isGet and can still show the
  // settings.
  if (!isGet && AdapterCmdsProcessor::IsKessaAdapter(r.adapterInfo) &&
      (r.adapterInfo.oem_mode == 6 || r.adapterInfo.oem_mode == 7)) {
    OrbnDebug::Print(4, "%s::%s: Changing FCoE Boot Config settings not supported in PX mode", kCls, fn);
    return fail(CMD_PX_MODE);
  }
  memset(&r.cfg, 0, sizeof r.cfg);
  if ((st = r.port->GetFcoeCfg(r.cfg)) != 0) {
    OrbnDebug::Print(4, "%s::%s: GetFcoeCfg failed with error=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  VrnAutoRefCountObjPtr<XmFCoEDevice> fcoe;
  // Takes the first function that has an FCoE device. Functions that cannot be opened are passed
  // over, and the command fails only if none is found.
  for (U32 i = 0; i < r.port->GetFunctionCount() && fcoe.IsEmpty(); ++i) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    if (r.port->GetFunction(static_cast<U16>(i), f) != 0 || f.IsEmpty()) continue;
    VrnAutoRefCountObjPtr<XmFCoEDevice> d;
    if (f->GetFCoEDevice(d) == 0 && !d.IsEmpty()) fcoe = d;
  }
  if (fcoe.IsEmpty()) {
    OrbnDebug::Print(4, "%s::%s: no FCoE function on the port", kCls, fn);
    return fail(CMD_FUNCTION_NOT_FOUND);
  }
  ZVBVFC_FCOE_INFO info;
  memset(&info, 0, sizeof info);
  // Has to follow the memset, which would clear the version.
  info.Version = 2;
  if ((st = fcoe->GetFCoEInfo(info)) != 0) {
    OrbnDebug::Print(4, "%s::%s: GetFCoEInfo failed with error=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_STORAGE_INFO_FAILED);
  }
  // Cleared and then given the PCI address of the FCoE function before GetBootCfgInfo is called,
  // so that the boot protocol read is that function's and not another's on the same port.
  r.wba = WBA_BOOT_CFG_INFO();
  r.wba.BusNo = info.PciBusNum;
  r.wba.DeviceNo = info.PciDeviceNum;
  r.wba.FunctionNo = info.PciFunctionNum;
  r.wba.DomainNo = info.PciDomainNum;
  if ((st = r.port->GetBootCfgInfo(r.wba)) != 0) {
    OrbnDebug::Print(4, "%s::%s: GetBootCfgInfo failed with error=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  return CMD_SUCCESS;
}

// The record of function `function` of the port's PCI device with its boot protocol taken off,
// unless it is the FCoE function itself or boots nothing: read before anything is written, 0
// or the status of the read.
U32 AddClearing(PortRecord& r, U32 function, std::vector<BootAgentChange>& out) {
  // The whole PCI address is compared, since the same function number can occur on another device.
  if (function == r.wba.FunctionNo && r.portInfo.device_no == r.wba.DeviceNo && r.portInfo.bus_no == r.wba.BusNo &&
      r.portInfo.domain_no == r.wba.DomainNo)
    return 0;
  // CmdSetCommon can ask for one function twice, as the port's NIC function and as its iSCSI
  // function. The second request adds nothing, so the function is not written twice.
  for (const BootAgentChange& c : out)
    if (c.was.FunctionNo == function) return 0;
  BootAgentChange c;
  c.was.DomainNo = r.portInfo.domain_no;
  c.was.BusNo = r.portInfo.bus_no;
  c.was.DeviceNo = r.portInfo.device_no;
  c.was.FunctionNo = function;
  const U32 st = r.port->GetBootCfgInfo(c.was);
  if (st != 0) {
    OrbnDebug::Print(1, "%s::%s: boot protocol of function %u not read, status %d", kCls, "CmdSetCommon", function,
                     static_cast<int>(st));
    return st;
  }
  // It already boots nothing, so there is nothing to write and nothing to put back.
  if (c.was.BootProtocol == 0) return 0;
  // Starts from a full copy so that only the protocol differs; the old settings stay in "was" for
  // PutBackBootAgents.
  c.now = c.was;
  c.now.BootProtocol = 0;
  out.push_back(c);
  return 0;
}

// Shared by both edit commands. Nothing here writes to the adapter: the changes go to the staging
// file, and what is displayed is the adapter's record with the file laid over it.
U32 EditCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, bool targets) {
  const char* fn = targets ? "CmdSetTgtParamsCommon" : "CmdSetGenParamsCommon";
  PortRecord r;
  U32 st = Preamble(parent, args, format, false, false, fn, r);
  if (st != CMD_SUCCESS) return st;
  auto fail = [&](U32 code) {
    PhysicalPortFCoEBootCfg867xxCmdsProcessor::DisplayError(parent, code, format, false, false);
    return code;
  };
  OrbnStringT<char> path;
  if ((st = FCoEBootStagingPath(args, path)) != 0) return fail(st);
  // args[1] is the target number; without it there is nothing to edit, and the command ends before
  // the lock is taken.
  if (targets && args.size() < 2) {
    OrbnDebug::Print(4, "%s::%s: Target number missing", kCls, fn);
    return fail(CMD_PARAM_ERROR);
  }
  // Taken before the test for the file, so that the test, the creation and the edit all happen
  // under one lock.
  StagingFileLock lock(path);
  if ((st = lock.Status()) != 0) return fail(st);
  U32 protocol = r.wba.BootProtocol;
  // Created only when absent, so the edits of earlier commands add up instead of being reset to
  // the adapter's values.
  if (!FileOps::IsFilePresent(path) &&
      (st = PhysicalPortFCoEBootCfg867xxCmdsProcessor::CreateFCoEBootCfgFile(path, r.portIndex, r.cfg, protocol)) != 0)
    return fail(st);
  st = targets ? PhysicalPortFCoEBootCfg867xxCmdsProcessor::UpdateTgtParamsInFCoEBootCfgFile(args)
               : PhysicalPortFCoEBootCfg867xxCmdsProcessor::UpdateGenParamsInFCoEBootCfgFile(args);
  if (st != 0) return fail(st);
  // Reads back what was just staged, so the display shows the pending settings and not the
  // adapter's old ones.
  if ((st = PhysicalPortFCoEBootCfg867xxCmdsProcessor::ReadFCoEBootCfgFile(path, r.portIndex, r.cfg, protocol)) != 0)
    return fail(st);
  // Reached only when creation, edit and read-back have all succeeded; every failure above returns
  // without it.
  lock.Keep();
  PhysicalPortFCoEBootCfg867xxCmdsProcessor::DisplayFCoEBootCfg867xxInfo(parent, r.portIndex, r.cfg, protocol, format,
                                                                        false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

}  // namespace

PhysicalPortFCoEBootCfg867xxCmdsProcessor::PhysicalPortFCoEBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortFCoEBootCfg867xxCmdsProcessor::PhysicalPortFCoEBootCfg867xxCmdsProcessor()");
}

PhysicalPortFCoEBootCfg867xxCmdsProcessor::~PhysicalPortFCoEBootCfg867xxCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortFCoEBootCfg867xxCmdsProcessor::~PhysicalPortFCoEBootCfg867xxCmdsProcessor()"); }

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

FCOE_BOOT_GROUP(PhysicalPortFCoEBootCfg867xxCmdsProcessor)

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                            Serializer::eOutputFormat format) {
  // Shows what the adapter holds. Staged changes do not appear here, because the staging file is
  // not opened.
  PortRecord r;
  U32 st = Preamble(parent, args, format, true, false, "CmdGetCommon", r);
  if (st != CMD_SUCCESS) return st;
  DisplayFCoEBootCfg867xxInfo(parent, r.portIndex, r.cfg, r.wba.BootProtocol, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, "CmdGetCommon");
  return CMD_SUCCESS;
}

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::CmdSetGenParamsCommon(MultipleCmdsProcessor* parent,
                                                                     OrbnStringArray& args,
                                                                     Serializer::eOutputFormat format) {
  return EditCommon(parent, args, format, false);
}

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent,
                                                                     OrbnStringArray& args,
                                                                     Serializer::eOutputFormat format) {
  return EditCommon(parent, args, format, true);
}

// Everything that can be checked or read comes before the first write: the file, then the old boot
// protocols to be cleared. Only then is the record written, followed by the boot agents, and a
// failure among the agents undoes both.
U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                            Serializer::eOutputFormat format) {
  const char* fn = "CmdSetCommon";
  PortRecord r;
  U32 st = Preamble(parent, args, format, false, true, fn, r);
  if (st != CMD_SUCCESS) return st;
  // "written" becomes true only when putting the old settings back has failed, so that the adapter
  // may hold changed values. It is passed on as the reboot flag of the error display.
  auto fail = [&](U32 code, bool written = false) {
    DisplayError(parent, code, format, true, written);
    return code;
  };
  OrbnStringT<char> path;
  if ((st = FCoEBootStagingPath(args, path)) != 0) return fail(st);
  StagingFileLock lock(path);
  if ((st = lock.Status()) != 0) return fail(st);
  // Unlike the edit commands, this one does not create the file: with nothing staged there is
  // nothing to apply.
  if (!FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(4, "%s::%s: %s file not present", kCls, fn, path.c_str());
    return fail(kFileError);
  }
  U32 protocol = r.wba.BootProtocol;
  // A value the reader would cut or pass over is refused, never written.
  if ((st = FCoECheckStaged(path, AllOptions())) != 0) return fail(st);
  // Copied before the staged values are laid over r.cfg, because this is the version put back if a
  // later write fails.
  nvm_fcoe_cfg was = r.cfg;
  if ((st = ReadFCoEBootCfgFile(path, r.portIndex, r.cfg, protocol)) != 0) return fail(st);
  // The first entry is always the FCoE function itself, with the staged protocol as its new value.
  // If that is not FCoE boot, no other function is touched.
  std::vector<BootAgentChange> agents{{r.wba, r.wba}};
  agents[0].now.BootProtocol = protocol;
  if (protocol == kFcoeBoot) {
    // FCoE boot takes the place of the port's NIC and iSCSI boot. What it clears is read first:
    // a failed read writes nothing.
    ZV_867XX_NIC_PART_CFG part;
    // The loop stops at the first NIC function whose partition settings can be read, and
    // partStatus keeps the error of the latest failed try.
    bool havePart = false;
    U32 partStatus = 0;
    const bool kessa = AdapterCmdsProcessor::Is867xxKessaAdapter(r.adapterInfo);
    for (U32 i = 0; i < r.port->GetFunctionCount() && !havePart; ++i) {
      VrnAutoRefCountObjPtr<XmFunction> f;
      if (r.port->GetFunction(static_cast<U16>(i), f) != 0 || f.IsEmpty()) continue;
      VrnAutoRefCountObjPtr<XmNdisDevice> nic;
      if (f->GetNdisDevice(nic) != 0 || nic.IsEmpty()) continue;
      memset(&part, 0, sizeof part);
      part.version = 8;
      if ((partStatus = f->Get867XXNicPartCfg(part)) == 0) havePart = true;
    }
    // A zero status here means the port has no NIC function at all; the command then goes on with
    // nothing to clear.
    if (!havePart && partStatus != 0) {
      OrbnDebug::Print(4, "%s::%s: Get867XXNicPartCfg failed, err=%d", kCls, fn, static_cast<int>(partStatus));
      return fail(CMD_CFG_READ_FAILED);
    }
    // Uses the port's index as the number of its NIC function, so port 1 clears function 1.
    // Adapters for which Is867xxKessaAdapter is true skip this step.
    if (havePart && !kessa && (st = AddClearing(r, r.portIndex, agents)) != 0) return fail(CMD_CFG_READ_FAILED);
    const U32 ports = r.adapterInfo.max_phy_ports;
    // The test for zero protects the modulo below. Functions are dealt to the ports in turn: with
    // 2 ports, port 1 has functions 1, 3, 5 and so on up to 15.
    if (havePart && ports != 0) {
      for (U32 i = 0; i < 16; ++i)
        if (i % ports == r.portIndex && (part.func_cfg[i].flags & ZV_867XX_FUNC_ISCSI) != 0) {
          if ((st = AddClearing(r, i, agents)) != 0) return fail(CMD_CFG_READ_FAILED);
          // Only the port's first function with the iSCSI flag is cleared.
          break;
        }
    }
  }
  // A failure here needs no undoing, as no boot agent has been written yet.
  st = r.port->SetFcoeCfg(r.cfg);
  // 16: written, effective after a reboot.
  if (st != 0 && st != 16) {
    OrbnDebug::Print(4, "%s::%s: SetFcoeCfg failed, err=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_UPDATE_FAILED);
  }
  // Each boot protocol after the record; a write that fails puts back what the ones before it
  // wrote, and the staging file stays for another try.
  const size_t written = WriteBootAgents(*r.port, agents, &st, kCls, fn);
  // "written" counts the successful writes, so it is also the index of the entry that failed.
  if (written < agents.size()) {
    OrbnDebug::Print(4, "%s::%s: SetBootCfgInfo of function %u failed, err=%d", kCls, fn,
                     agents[written].now.FunctionNo, static_cast<int>(st));
    // Undone in reverse, agents first and then the record. The record is put back even when the
    // agents could not be, and ok is true only if both succeeded.
    bool ok = PutBackBootAgents(*r.port, agents, written);
    const U32 back = r.port->SetFcoeCfg(was);
    ok = (back == 0 || back == 16) && ok;
    if (!ok) OrbnDebug::Print(1, "%s::%s: the previous FCoE boot settings could not be put back", kCls, fn);
    return fail(CMD_CFG_UPDATE_FAILED, !ok);
  }
  DisplayFCoEBootCfg867xxInfo(parent, r.portIndex, r.cfg, protocol, format, true, true);
  lock.Keep();
  // The staged values are now on the adapter. With the file gone, the next edit starts again from
  // the adapter's current settings.
  FileOps::DeleteFile(path);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Stages every key, not only those about to change, so the file is a complete picture of the
// port's block.
U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::CreateFCoEBootCfgFile(OrbnStringT<char> path, U8 portIndex,
                                                                     const nvm_fcoe_cfg& cfg, U32 bootProtocol) {
  const char* fn = "CreateFCoEBootCfgFile";
  const nvm_fcoe_block& b = cfg.block[portIndex];
  FCoEStagedKeys keys;
  // Any protocol but 5 is staged as None, which ReadFCoEBootCfgFile turns into 0.
  Stage(keys, KEY_BOOT_PROTOCOL, bootProtocol == kFcoeBoot ? STR_FCOE : STR_NONE, fn);
  Stage(keys, KEY_FIP_VLAN, Decimal(b.initiator.fip_vlan & 0xFFF), fn);
  // One word holds both retry counts, the target count in bits 8 to 15 and the fabric count in
  // bits 0 to 7: 0x0305 is staged as 3 and 5.
  Stage(keys, KEY_TARGET_LOGIN_RETRY, Decimal((b.generic.retry_count >> 8) & 0xFF), fn);
  Stage(keys, KEY_FABRIC_LOGIN_RETRY, Decimal(b.generic.retry_count & 0xFF), fn);
  for (int n = 0; n < 8; ++n) {
    const nvm_fcoe_target& t = b.target[n];
    Stage(keys, FCoETargetKey(n, OUT_CONNECT), (t.ctrl_flags & 1) ? OUT_ENABLED : OUT_DISABLED, fn);
    Stage(keys, FCoETargetKey(n, KEY_PORT_WWN), FCoEWwnText(t.port_name.byte), fn);
    // Only the first word of the LUN is staged, and the reader sets only that word.
    Stage(keys, FCoETargetKey(n, KEY_BOOT_LUN), Decimal(t.lun.value[0]), fn);
  }
  return WriteFCoEStagedKeys(path, keys, kCls, fn);
}

// Expects EditCommon to hold the lock and to have made sure the file exists. The map contains just
// the options given on the command line.
U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::UpdateGenParamsInFCoEBootCfgFile(OrbnStringArray& args) {
  const char* fn = "UpdateGenParamsInFCoEBootCfgFile";
  if (args.empty()) return CMD_HELP;
  const std::vector<FCoEOption> options = GeneralOptions();
  FCoEStagedKeys keys;
  OrbnStringT<char> path;
  // Starts at index 1, past the port word. If an option is refused, nothing is written.
  U32 st = FCoEStageOptions(args, 1, options.data(), options.size(), keys, kCls, fn);
  if (st == 0) st = FCoEBootStagingPath(args, path);
  return st != 0 ? st : WriteFCoEStagedKeys(path, keys, kCls, fn);
}

U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::UpdateTgtParamsInFCoEBootCfgFile(OrbnStringArray& args) {
  return FCoEUpdateTargetParams(args, 0xFFFFFFFFull, kCls, "UpdateTgtParamsInFCoEBootCfgFile");
}

// Lays the file over what the caller passes in: a key that is absent leaves its field as it was.
// The caller therefore has to supply the adapter's record and protocol first.
U32 PhysicalPortFCoEBootCfg867xxCmdsProcessor::ReadFCoEBootCfgFile(OrbnStringT<char> path, U8 portIndex,
                                                                   nvm_fcoe_cfg& cfg, U32& bootProtocol) {
  nvm_fcoe_block& b = cfg.block[portIndex];
  OrbnStringT<char> v;
  U32 refused = 0;
  // Each successful lookup leaves its text in v, which must be used before the next call
  // overwrites it.
  auto found = [&](const OrbnStringT<char>& key) {
    const int rc = ReadFCoEStagedKey(path, key.c_str(), v);
    if (rc == -2) refused = kFileError;
    return rc == 1;
  };
  if (found(KEY_BOOT_PROTOCOL)) bootProtocol = v.CompareNoCase(STR_FCOE) == 0 ? kFcoeBoot : 0;
  // Tested right after the first lookup, so a refused file returns before any field of the record
  // has changed.
  if (refused != 0) {
    OrbnDebug::Print(4, "%s::%s: %s is not a private staging file", kCls, "ReadFCoEBootCfgFile", path.c_str());
    return refused;
  }
  if (found(KEY_FIP_VLAN)) SetBits(b.initiator.fip_vlan, 0xFFF, static_cast<U32>(FCoENumber(v)));
  // Shifted before masking, so a count of 5 becomes 0x500 and the fabric count in the low byte
  // stays.
  if (found(KEY_TARGET_LOGIN_RETRY)) SetBits(b.generic.retry_count, 0xFF00, static_cast<U32>(FCoENumber(v) << 8));
  if (found(KEY_FABRIC_LOGIN_RETRY)) SetBits(b.generic.retry_count, 0xFF, static_cast<U32>(FCoENumber(v)));
  for (int n = 0; n < 8; ++n) {
    nvm_fcoe_target& t = b.target[n];
    if (found(FCoETargetKey(n, OUT_CONNECT))) {
      // Any text other than the two words leaves the flag as the adapter had it.
      if (v.CompareNoCase(OUT_ENABLED) == 0)
        t.ctrl_flags |= 1;
      else if (v.CompareNoCase(OUT_DISABLED) == 0)
        t.ctrl_flags &= ~1u;
    }
    if (found(FCoETargetKey(n, KEY_PORT_WWN))) FCoEScanWwn(v, t.port_name.byte);
    if (found(FCoETargetKey(n, KEY_BOOT_LUN))) t.lun.value[0] = static_cast<U32>(FCoENumber(v));
  }
  return 0;
}

void PhysicalPortFCoEBootCfg867xxCmdsProcessor::DisplayFCoEBootCfg867xxInfo(MultipleCmdsProcessor* parent,
                                                                            U8 portIndex, const nvm_fcoe_cfg& cfg,
                                                                            U32 bootProtocol,
                                                                            Serializer::eOutputFormat format,
                                                                            bool showReboot, bool reboot) {
  const char* fn = "DisplayFCoEBootCfg867xxInfo";
  const nvm_fcoe_block& b = cfg.block[portIndex];
  // Copies the targets into the form the shared display code takes, so DisplayFCoEBoot needs to
  // know nothing of this adapter's record.
  FCoEBootTarget targets[8];
  for (int n = 0; n < 8; ++n) {
    targets[n].connect = (b.target[n].ctrl_flags & 1) != 0;
    memcpy(targets[n].wwn, b.target[n].port_name.byte, 8);
    targets[n].lun = b.target[n].lun.value[0];
  }
  // The lambda prints just the settings that apply to the whole port, using the same masks and
  // shifts as the staging file.
  DisplayFCoEBoot(parent, format, kCls, fn, showReboot, reboot, [&] {
    FCoEBootField(parent, kCls, fn, OUT_BOOT_PROTOCOL, bootProtocol == kFcoeBoot ? STR_FCOE : STR_NONE);
    FCoEBootNumber(parent, kCls, fn, OUT_FIP_VLAN, b.initiator.fip_vlan & 0xFFF);
    FCoEBootNumber(parent, kCls, fn, OUT_TARGET_LOGIN_RETRY, (b.generic.retry_count >> 8) & 0xFF);
    FCoEBootNumber(parent, kCls, fn, OUT_FABRIC_LOGIN_RETRY, b.generic.retry_count & 0xFF);
  }, targets);
}

// Supplies this command group's own message table to the shared error display.
void PhysicalPortFCoEBootCfg867xxCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                             Serializer::eOutputFormat format, bool showReboot,
                                                             bool reboot) {
  DisplayFCoEBootError(parent, code, format, kCls, showReboot, reboot, kMessages,
                       sizeof kMessages / sizeof kMessages[0]);
}
