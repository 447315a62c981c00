/*
 * Shows, stages and applies the iSCSI boot settings of one port of the 867xx family. Get, the
 * three editors and set all start in Prepare, which finds the port, applies the support gates and
 * fills a Prep with the records read from the adapter. The editors share EditCommon, which changes
 * only a staging file and displays the adapter's record with the staged values laid over it.
 * CmdSetCommon is the one path that writes to the adapter: first the iSCSI record, then the
 * boot-agent records, with an undo when a later write fails. The staging file is what links
 * separate commands, so it is handled under a StagingFileLock.
 */
#include "PhysicalPortISCSIBootCfg867xxCmdsProcessor.h"

#include <string.h>

#include <vector>

#include "AdapterCmdsProcessor.h"
#include "CmdStatus.h"
#include "FCoEBootCfgShared.h"
#include "FileOps.h"
#include "ISCSIBootCfgShared.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmFCoEDevice.h"
#include "XmFunction.h"
#include "XmNdisDevice.h"
#include "XmPhysicalPort.h"

namespace {

const char kCls[] = "PhysicalPortISCSIBootCfg867xxCmdsProcessor";
const char kDisplay[] = "DisplayISCSIBootCfg867xxInfo";

const char STR_ISCSI[] = "iSCSI";
const char STR_NONE[] = "None";
// The key of the staging file that ReconcileBootMode reads and rewrites when the boot mode
// changes.
const char KEY_BOOT_PROTOCOL[] = "BootProtocol";

// The BootProtocol value of a boot-agent record that stands for iSCSI. Whatever else the record
// holds is displayed as None.
const U32 kIscsiBoot = 4;
// Reported by set when nothing has been staged for the port.
const U32 kFileError = 19;
// The boot function of an Offload port without an iSCSI partition: no PCI function.
const U32 kNoFunction = 16;

// The texts DisplayError hands on for the codes used here. The row count is taken with sizeof, so
// a new row needs no other change.
const CmdMessage kMessages[] = {
    {CMD_PARAM_ERROR, "Failed, Parameter Not Supported"},
    {CMD_INVALID_PARAM, "Failed, Invalid Parameter"},
    {CMD_CFG_READ_FAILED, "Failed, Cfg Read Error"},
    {CMD_HOST_NOT_FOUND, "Failed, Host Not Found"},
    {kFileError, "Failed, File Error"},
    {CMD_CFG_UPDATE_FAILED, "Failed, Cfg Update Error"},
    {CMD_ADAPTER_NOT_FOUND, "Failed, Adapter Not Found"},
    {CMD_NOT_SUPPORTED, "Failed, Feature Not Supported for this port"},
    {CMD_PX_MODE, "Failed, Feature Not supported in PX config"},
    {CMD_NOT_IN_KFP_MODE, "Failed, Feature Not Supported in KFP Mode"},
    {CMD_ABOVE_MAXIMUM, "Failed, Parameter size greater than max allowed"},
};

// The verb steers Prepare: get passes the PX gate that stops the other two, and set skips the
// boot-agent read and adds the reboot field to its errors.
enum Verb { kGet, kEdit, kSet };

// What the preparation found.
struct Prep {
  PHYSICAL_ADAPTER_R_INFO adapterInfo;
  PHYSICAL_PORT_R_INFO portInfo;
  U8 portIndex = 0;
  // These references keep the adapter and the port objects alive for as long as the Prep exists,
  // so later steps can go on calling the port.
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  // Its func_cfg table is indexed by function number, 0 to 15, when the iSCSI or FCoE function of
  // the port is looked up.
  ZV_867XX_NIC_PART_CFG part;
  U32 instance = 0;  // the function whose partition record was read
  // Holds the blocks of all four ports, though a command edits only block[portIndex]. Set writes
  // the whole record back, so the other blocks must stay as they were read.
  nvm_iscsi_cfg cfg;
  // Filled by Prepare for get and the editors. For set it stays empty until CmdSetCommon has
  // worked out the boot function.
  WBA_BOOT_CFG_INFO wba;
};

// The boot-agent record of `function` of the port's PCI device. Function 16 names none: it
// reads as a failure without asking the adapter.
U32 ReadBootAgent(Prep& r, U32 function, WBA_BOOT_CFG_INFO& w) {
  // Starts from a fresh record, so nothing of an earlier read survives in w, even when the
  // function number is refused below.
  w = WBA_BOOT_CFG_INFO();
  w.DomainNo = r.portInfo.domain_no;
  w.BusNo = r.portInfo.bus_no;
  w.DeviceNo = r.portInfo.device_no;
  w.FunctionNo = function;
  if (function >= kNoFunction) return CMD_FUNCTION_NOT_FOUND;
  return r.port->GetBootCfgInfo(w);
}

// The boot function of the record in r, traced as the port boots.
U32 TracedBootFunction(Prep& r, const char* fn) {
  // Works on r.cfg as it stands at the call: the adapter's own record during Prepare, but the
  // record with the staged values in it when set calls it.
  const U32 f = PhysicalPortISCSIBootCfg867xxCmdsProcessor::BootFunction(r.cfg.block[r.portIndex], r.portIndex,
                                                                         r.adapterInfo.max_phy_ports, r.part);
  OrbnDebug::Print(1, "%s::%s: Got %s for instance=%d", kCls, fn, f == r.portIndex ? "Non-offload" : "Offload",
                   static_cast<int>(r.instance));
  return f;
}

// Asks the port's functions in turn and stops at the first whose NDIS device exists and whose
// partition record can be read. A function that fails is traced and passed over; only when none
// answers is the result false.
bool FindPartitionCfg(Prep& r, const char* fn) {
  const U32 count = r.port->GetFunctionCount();
  for (U32 i = 0; i < count; ++i) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    U32 st = r.port->GetFunction(static_cast<U16>(i), f);
    if (st != 0 || f.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                       static_cast<int>(st));
      continue;
    }
    OrbnDebug::Print(1, "%s::%s: Got function for instance=%d", kCls, fn, static_cast<int>(i));
    VrnAutoRefCountObjPtr<XmNdisDevice> nic;
    st = f->GetNdisDevice(nic);
    if (st != 0 || nic.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", kCls, fn, static_cast<int>(i),
                       static_cast<int>(st));
      continue;
    }
    // Cleared for every attempt, so a failed call leaves nothing behind for the next one. The
    // version must be set after the memset, which would wipe it.
    memset(&r.part, 0, sizeof r.part);
    r.part.version = 8;
    if ((st = f->Get867XXNicPartCfg(r.part)) == 0) {
      r.instance = i;
      return true;
    }
    OrbnDebug::Print(1, "%s::%s: Get Get867XXNicPartCfg failed for instance=%d, err=%d", kCls, fn,
                     static_cast<int>(i), static_cast<int>(st));
  }
  return false;
}

// The steps every verb runs first: the port, the gates, the partition record and the iSCSI
// boot record; get and the editors also the boot function's boot-agent record.
U32 Prepare(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, Verb verb,
            const char* fn, Prep& r) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  // Shows the error and returns its code. Every failure of Prepare goes through here, so callers
  // just return the status; displaying it again would print the error twice.
  auto fail = [&](U32 code) {
    PhysicalPortISCSIBootCfg867xxCmdsProcessor::DisplayError(parent, code, format, verb == kSet, false);
    return code;
  };
  U8 portCount = 0;
  U32 st = PhysicalPortCmdsProcessor::Get867xxPhyPortFromPortString(args, portCount, r.portIndex, r.adapter,
                                                                    r.adapterInfo, r.port, r.portInfo);
  if (st != CMD_SUCCESS) {
    OrbnDebug::Print(1, "%s::%s: Get phy port failed failed err=%d", kCls, fn, static_cast<int>(st));
    return fail(st);
  }
  const PHYSICAL_ADAPTER_R_INFO& a = r.adapterInfo;
  // Comes before the family gate below, which refuses this adapter family in any mode. Checked
  // later, KFP mode would be reported as plain "not supported".
  if (AdapterCmdsProcessor::Is867xxTelvioAdapter(a) && a.oem_mode == 4) {
    OrbnDebug::Print(4, "%s::%s: Adapter in KFP mode, iSCSI Boot Config not supported", kCls, fn);
    return fail(CMD_NOT_IN_KFP_MODE);
  }
  // Only changes are refused in these two modes; get goes on to the next gate and may still show
  // the settings.
  if (verb != kGet && AdapterCmdsProcessor::IsKessaAdapter(a) && (a.oem_mode == 6 || a.oem_mode == 7)) {
    OrbnDebug::Print(4, "%s::%s: Changing iSCSI Boot Config settings not supported in PX mode", kCls, fn);
    return fail(CMD_PX_MODE);
  }
  // These families are refused for every verb, get included.
  if (AdapterCmdsProcessor::Is867xxMorrinAdapter(a) || AdapterCmdsProcessor::Is867xxTelvioAdapter(a) ||
      AdapterCmdsProcessor::Is867xxKessaAdapter(a) || AdapterCmdsProcessor::IsKessaneOpenAdapter(a)) {
    OrbnDebug::Print(4, "%s::%s: iSCSI Boot Config settings not supported", kCls, fn);
    return fail(CMD_NOT_SUPPORTED);
  }
  if (r.portInfo.one_gig_only != 0) {
    OrbnDebug::Print(1, "%s::%s: Feature not supported for this port, nic_type=%d", kCls, fn,
                     static_cast<int>(a.nic_type));
    return fail(CMD_NOT_SUPPORTED);
  }
  // The record holds four port blocks.
  if (r.portIndex >= 4) {
    OrbnDebug::Print(4, "%s::%s: port index %d has no iSCSI boot block", kCls, fn, static_cast<int>(r.portIndex));
    return fail(CMD_NOT_SUPPORTED);
  }
  // BootFunction and the search for the FCoE function both depend on this record, so no verb goes
  // on without it.
  if (!FindPartitionCfg(r, fn)) {
    OrbnDebug::Print(1, "%s::%s: Get NIC Part Cfg failed", kCls, fn);
    return fail(CMD_CFG_READ_FAILED);
  }
  memset(&r.cfg, 0, sizeof r.cfg);
  if ((st = r.port->GetIscsiCfg(r.cfg)) != 0) {
    OrbnDebug::Print(1, "%s::%s: Get iSCSI Cfg failed, err=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  // Set stops here because staged values can still change the boot mode, and with it the boot
  // function. A record read now could belong to the wrong function, so CmdSetCommon reads it after
  // laying the staged values over r.cfg.
  if (verb == kSet) return CMD_SUCCESS;
  // An Offload port without an iSCSI partition gives function 16, which ReadBootAgent refuses, so
  // get and the editors end with the configuration read error.
  if ((st = ReadBootAgent(r, TracedBootFunction(r, fn), r.wba)) != 0) {
    OrbnDebug::Print(1, "%s::%s: Get iSCSI GetBootCfgInfo failed, err=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  return CMD_SUCCESS;
}

// The staging path of the identifier as typed; 6 for a word that is not a plain identifier.
U32 StagingPath(OrbnStringArray& args, OrbnStringT<char>& path) {
  if (args.empty()) return CMD_INVALID_PARAM;
  return FileOps::GetStagingFilePath(FileOps::STAGING_ISCSI_BOOT_CFG, args[0], path);
}

// The values index kFns and kEditors in EditCommon, so the three lists must keep the same order.
enum Editor { kGeneral, kInitiator, kTarget };

// After this command changed the staged boot mode, the staged boot protocol follows what the
// adapter holds for the new boot function, unless the command named a boot protocol itself.
U32 ReconcileBootMode(Prep& r, U32 oldId, const OrbnStringT<char>& path, U32& protocol, const char* fn) {
  const nvm_iscsi_block& b = r.cfg.block[r.portIndex];
  // Only the low four bits of id tell the boot mode. With 0x10 before and 0x20 now they are 0 both
  // times, so the staged protocol is left alone.
  if ((b.id & 0xF) == (oldId & 0xF)) return CMD_SUCCESS;
  const U32 f = PhysicalPortISCSIBootCfg867xxCmdsProcessor::BootFunction(b, r.portIndex, r.adapterInfo.max_phy_ports,
                                                                         r.part);
  OrbnDebug::Print(1, "%s::%s: Got new %s for instance=%d", kCls, fn, f == r.portIndex ? "Non-offload" : "Offload",
                   static_cast<int>(r.instance));
  U32 st = ReadBootAgent(r, f, r.wba);
  if (st != 0) {
    OrbnDebug::Print(1, "%s::%s: Get new iSCSI GetBootCfgInfo failed, err=%d", kCls, fn, static_cast<int>(st));
    return CMD_CFG_READ_FAILED;
  }
  // The caller displays this value, so the output shows the protocol of the new boot function
  // rather than that of the old one.
  protocol = r.wba.BootProtocol;
  OrbnStringT<char> v;
  const bool found = ReadFCoEStagedKey(path, KEY_BOOT_PROTOCOL, v) == 1;
  // The comparison ignores case, and a word other than iSCSI counts as 0, the same as a missing
  // line.
  const U32 staged = found && v.CompareNoCase(STR_ISCSI) == 0 ? kIscsiBoot : 0;
  if (found) OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, fn, KEY_BOOT_PROTOCOL, v.c_str());
  // A line missing from the file is written as well.
  const bool isIscsi = protocol == kIscsiBoot;
  // Both sides are reduced to iSCSI or not before they are compared. If the file says None and the
  // new function holds 4, then 0 meets 4 and the line is rewritten as iSCSI; if the file already
  // says iSCSI, it is not touched.
  if (!found || staged != (isIscsi ? kIscsiBoot : 0)) {
    if ((st = FileOps::UpdateKeyValueInFile(path, KEY_BOOT_PROTOCOL, isIscsi ? STR_ISCSI : STR_NONE)) != 0) {
      OrbnDebug::Print(4, "%s::%s: file ops failed", kCls, fn);
      return st;
    }
  }
  return CMD_SUCCESS;
}

U32 RunEditor(Editor editor, OrbnStringArray& args) {
  switch (editor) {
    case kGeneral: return PhysicalPortISCSIBootCfg867xxCmdsProcessor::UpdateGenParamsInISCSIBootCfgFile(args);
    case kInitiator: return PhysicalPortISCSIBootCfg867xxCmdsProcessor::UpdateInitParamsInISCSIBootCfgFile(args);
    case kTarget: return PhysicalPortISCSIBootCfg867xxCmdsProcessor::UpdateTgtParamsInISCSIBootCfgFile(args);
  }
  // Reached only by a value outside the enum, since each named editor returns from the switch.
  return CMD_INVALID_PARAM;
}

// The common body of the three editors. It seeds the staging file if there is none, notes what was
// staged, runs the editor, reads the file back and then repairs the entries that depend on a
// changed IP version or boot mode. The adapter itself is only read.
U32 EditCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format, Editor editor) {
  static const char* const kFns[] = {"CmdSetGenParamsCommon", "CmdSetInitParamsCommon", "CmdSetTgtParamsCommon"};
  static const char* const kEditors[] = {"UpdateGenParamsInISCSIBootCfgFile", "UpdateInitParamsInISCSIBootCfgFile",
                                         "UpdateTgtParamsInISCSIBootCfgFile"};
  const char* fn = kFns[editor];
  Prep r;
  U32 st = Prepare(parent, args, format, kEdit, fn, r);
  // Prepare has already displayed the error.
  if (st != CMD_SUCCESS) return st;
  OrbnDebug::Print(1, "%s::%s: Got %sBootProtocol for instance=%d", kCls, fn, editor == kGeneral ? "default " : "",
                   static_cast<int>(r.instance));
  auto fail = [&](U32 code) {
    PhysicalPortISCSIBootCfg867xxCmdsProcessor::DisplayError(parent, code, format, false, false);
    return code;
  };
  OrbnStringT<char> path;
  if ((st = StagingPath(args, path)) != 0) return fail(st);
  // Declared before the file is looked for and alive until the method returns, so the presence
  // test, the edit and the reads that follow all happen under one lock.
  StagingFileLock lock(path);
  if ((st = lock.Status()) != 0) return fail(st);
  U32 protocol = r.wba.BootProtocol;
  if (!FileOps::IsFilePresent(path)) {
    // The first edit seeds the file from the adapter's record and boot protocol, so a command that
    // names one parameter leaves the others at their current values.
    if ((st = PhysicalPortISCSIBootCfg867xxCmdsProcessor::CreateISCSIBootCfgFile(path, r.portIndex, r.cfg,
                                                                                 protocol)) != 0) {
      OrbnDebug::Print(4, "%s::%s: CreateISCSIBootCfgFile failed", kCls, fn);
      return fail(st);
    }
  } else {
    OrbnDebug::Print(4, "%s::%s: %s file present", kCls, fn, path.c_str());
  }
  // What was staged before this command: the boot mode and IP version it may change.
  const nvm_iscsi_cfg adapterCfg = r.cfg;
  // Each read starts again from the adapter's record. Reading over the result of an earlier read
  // would keep values that the file no longer holds.
  auto readBack = [&](nvm_iscsi_cfg& cfg, U32& prot) {
    cfg = adapterCfg;
    return PhysicalPortISCSIBootCfg867xxCmdsProcessor::ReadISCSIBootCfgFile(path, r.adapterInfo, r.portIndex, cfg,
                                                                            prot, r.part);
  };
  nvm_iscsi_cfg before;
  U32 beforeProtocol = protocol;
  // Has to run before the editor, because afterwards the old boot mode and IP version can no
  // longer be told from the file.
  if ((st = readBack(before, beforeProtocol)) != 0) return fail(st);
  if ((st = RunEditor(editor, args)) != 0) {
    OrbnDebug::Print(4, "%s::%s: %s failed", kCls, fn, kEditors[editor]);
    return fail(st);
  }
  if ((st = readBack(r.cfg, protocol)) != 0) return fail(st);
  const nvm_iscsi_block& was = before.block[r.portIndex];
  // A reference into r.cfg, so it follows the later readBack, while `was` stays with the separate
  // copy taken before the edit.
  const nvm_iscsi_block& now = r.cfg.block[r.portIndex];
  // A new IP version stages every address in its own form, never one parsed in the other.
  const bool ipv6 = (now.generic.ctrl_flags & 0x08) != 0;
  // Bit 0x08 marks IPv6. With flags 0x00 before and 0x08 now the addresses are staged again; a
  // change in other bits, such as 0x00 to 0x02, does not cause it.
  if (ipv6 != ((was.generic.ctrl_flags & 0x08) != 0)) {
    // The second read is needed because r.cfg still holds what was parsed before the addresses
    // were staged again.
    if ((st = PhysicalPortISCSIBootCfg867xxCmdsProcessor::RestageAddresses(path, r.portIndex, adapterCfg, ipv6)) != 0 ||
        (st = readBack(r.cfg, protocol)) != 0)
      return fail(st);
  }
  OrbnStringT<char> named;
  // Only the general editor can lead here, and a protocol given with -o is left as the user typed
  // it.
  if (editor == kGeneral && !CmdLineParser::GetCommandValueFromArgs(args, "-o", "--boot-protocol", named) &&
      (st = ReconcileBootMode(r, was.id, path, protocol, fn)) != 0)
    return fail(st);
  // Placed after the last step that can fail, so every error return leaves the method without this
  // call.
  lock.Keep();
  PhysicalPortISCSIBootCfg867xxCmdsProcessor::DisplayISCSIBootCfg867xxInfo(parent, r.portIndex, r.cfg, protocol,
                                                                          format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// The records of the port's NIC and FCoE boot functions whose boot protocol iSCSI boot clears,
// read before anything is written: 0, or the status of the read that failed.
U32 ReadOtherBootFunctions(Prep& r, U32 bootFunction, std::vector<BootAgentChange>& out) {
  const char* fn = "CmdSetCommon";
  // Reads one function's record and queues a change that sets its protocol to 0. The record as
  // read is kept in `was`, which the undo in CmdSetCommon needs.
  auto add = [&](U32 function) {
    BootAgentChange c;
    const U32 st = ReadBootAgent(r, function, c.was);
    if (st != 0) {
      OrbnDebug::Print(1, "%s::%s: boot protocol of function %u not read, err=%d", kCls, fn, function,
                       static_cast<int>(st));
      return st;
    }
    // A protocol that is already 0 needs no write. The literal is 0u because all returns of the
    // lambda must deduce the same type.
    if (c.was.BootProtocol == 0) return 0u;
    c.now = c.was;
    c.now.BootProtocol = 0;
    out.push_back(c);
    return 0u;
  };
  // Function portIndex is the port's NIC boot function. In Non-Offload mode it is the iSCSI boot
  // function itself, and adding it would clear the protocol that set is about to write.
  if (bootFunction != r.portIndex)
    if (const U32 st = add(r.portIndex)) return st;
  const U32 count = r.port->GetFunctionCount();
  // Looks for one function of the port that has an FCoE device. Functions without one are normal
  // here and are skipped, not treated as an error.
  for (U32 j = 0; j < count; ++j) {
    VrnAutoRefCountObjPtr<XmFunction> f;
    U32 st = r.port->GetFunction(static_cast<U16>(j), f);
    if (st != 0 || f.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed in FCoE for instance=%d, err=%d", kCls, fn,
                       static_cast<int>(j), static_cast<int>(st));
      continue;
    }
    OrbnDebug::Print(1, "%s::%s: Got function in FCoE for instance=%d", kCls, fn, static_cast<int>(j));
    VrnAutoRefCountObjPtr<XmFCoEDevice> fcoe;
    st = f->GetFCoEDevice(fcoe);
    if (st != 0 || fcoe.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get FCoE device failed for instance=%d, err=%d", kCls, fn, static_cast<int>(j),
                       static_cast<int>(st));
      continue;
    }
    const U32 ports = r.adapterInfo.max_phy_ports;
    // Functions are dealt out to the ports in turn: with 2 ports, port index 1 owns functions 1,
    // 3, 5 and so on up to 15. The first of them flagged for FCoE is taken. The test for 0 ports
    // keeps the modulo from dividing by zero.
    for (U32 i = 0; ports != 0 && i < 16; ++i)
      if (i % ports == r.portIndex && (r.part.func_cfg[i].flags & ZV_867XX_FUNC_FCOE) != 0) return add(i);
    // The port has an FCoE device but no function flagged for it in the partition record, so there
    // is nothing to clear.
    return 0;
  }
  return 0;
}

// A set CHAP secret shows as eight asterisks, in the output and its trace alike.
const char* SecretMask(const U8* password) { return password[0] != 0 ? "********" : ""; }

// One field of the display and its trace; `target` < 0 outside the target lists.
void Text(MultipleCmdsProcessor* parent, int target, const char* label, const OrbnStringT<char>& value) {
  // The value goes to the output and the trace alike, so a secret has to be masked before it is
  // passed in.
  parent->output_field(label, value);
  if (target < 0)
    OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, kDisplay, label, value.c_str());
  else
    OrbnDebug::Print(1, "%s::%s: Target %d, %s=%s", kCls, kDisplay, target, label, value.c_str());
}
void Number(MultipleCmdsProcessor* parent, int target, const char* label, U32 value) {
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  if (target < 0)
    OrbnDebug::Print(1, "%s::%s: %s=%d", kCls, kDisplay, label, static_cast<int>(value));
  else
    OrbnDebug::Print(1, "%s::%s: Target %d, %s=%d", kCls, kDisplay, target, label, static_cast<int>(value));
}

// Opens a field, a list in it and, if a name is given, one structure in the list. Each call needs
// an EndList whose structOpen tells whether a name was given, or the nesting of the output breaks.
void BeginList(MultipleCmdsProcessor* parent, const char* field, const char* structName) {
  parent->begin_field_output(field);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  if (structName != nullptr) parent->begin_struct_output(structName);
}
// Closes in the reverse order of BeginList.
void EndList(MultipleCmdsProcessor* parent, bool structOpen) {
  if (structOpen) parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
}

}  // namespace

// Each line ties a public verb to its Common method and a fixed format: XML for the plain names,
// text for the Cli names.
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdGet, CmdGetCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdGetCli, CmdGetCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetGenParams, CmdSetGenParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetGenParamsCli, CmdSetGenParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetInitParams, CmdSetInitParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetInitParamsCli, CmdSetInitParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetTgtParams, CmdSetTgtParamsCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetTgtParamsCli, CmdSetTgtParamsCommon, OUTPUT_TEXT)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSet, CmdSetCommon, OUTPUT_XML)
FCOE_BOOT_VERB(PhysicalPortISCSIBootCfg867xxCmdsProcessor, CmdSetCli, CmdSetCommon, OUTPUT_TEXT)

PhysicalPortISCSIBootCfg867xxCmdsProcessor::PhysicalPortISCSIBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("PhysicalPortISCSIBootCfg867xxCmdsProcessor::PhysicalPortISCSIBootCfg867xxCmdsProcessor()");
}

PhysicalPortISCSIBootCfg867xxCmdsProcessor::~PhysicalPortISCSIBootCfg867xxCmdsProcessor() { OrbnSmartTimer trace("PhysicalPortISCSIBootCfg867xxCmdsProcessor::~PhysicalPortISCSIBootCfg867xxCmdsProcessor()"); }

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

// Returns 0 for any port. Whether a port supports iSCSI boot is decided in Prepare, when a verb
// runs.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

std::vector<CmdProcessor*>& PhysicalPortISCSIBootCfg867xxCmdsProcessor::GetSubCmdProcessors() {
  // The list is built on the first call, and later calls return the same vector, so the leaves are
  // not added twice.
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // Filled by position, with the XML verbs in the first half and the text verbs in the second. The
  // nullptr in each half keeps the place of a verb this class does not have; dropping it would
  // shift the entries after it.
  const ISCSIBootVerbs verbs = {CmdGet,    CmdSetGenParams,    CmdSetInitParams,    CmdSetTgtParams,    nullptr,
                                CmdSet,    CmdHelp,
                                CmdGetCli, CmdSetGenParamsCli, CmdSetInitParamsCli, CmdSetTgtParamsCli, nullptr,
                                CmdSetCli, Usage,
                                &ISCSIBoot867xxEditWords(0), &ISCSIBoot867xxEditWords(1), &ISCSIBoot867xxEditWords(2),
                                RefuseIn<DisplayError, true>, RefuseIn<DisplayError, false>};
  AddISCSIBootLeaves(this, verbs, mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return ISCSIBootHelp(parent, args);
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  return ISCSIBootUsage(parent, id, CmdHelp, false);
}

// Finds the PCI function the port boots iSCSI from. Non-Offload uses the function numbered like
// the port; Offload uses the port's first function with the iSCSI capability. With 2 ports, port
// index 1 and low id bits 0, functions 1, 3, 5 and so on are tried; if 3 is the first capable one,
// the result is 3. If none is, or ports is 0, the result is 16.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::BootFunction(const nvm_iscsi_block& block, U8 portIndex, U32 ports,
                                                             const ZV_867XX_NIC_PART_CFG& part) {
  if ((block.id & 0xF) == portIndex) return portIndex;
  for (U32 i = 0; ports != 0 && i < 16; ++i)
    if (i % ports == portIndex && (part.func_cfg[i].func_cap & ZV_867XX_FUNC_ISCSI) != 0) return i;
  return kNoFunction;
}

// Displays what the adapter holds. The staging file is not opened, so edits that have not been
// applied do not show here.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                             Serializer::eOutputFormat format) {
  const char* fn = "CmdGetCommon";
  Prep r;
  U32 st = Prepare(parent, args, format, kGet, fn, r);
  if (st != CMD_SUCCESS) return st;
  OrbnDebug::Print(1, "%s::%s: Got BootProtocol for instance=%d", kCls, fn, static_cast<int>(r.instance));
  DisplayISCSIBootCfg867xxInfo(parent, r.portIndex, r.cfg, r.wba.BootProtocol, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CmdSetGenParamsCommon(MultipleCmdsProcessor* parent,
                                                                      OrbnStringArray& args,
                                                                      Serializer::eOutputFormat format) {
  // The general editor is the one that can change the boot mode, so only this call can reach
  // ReconcileBootMode.
  return EditCommon(parent, args, format, kGeneral);
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CmdSetInitParamsCommon(MultipleCmdsProcessor* parent,
                                                                       OrbnStringArray& args,
                                                                       Serializer::eOutputFormat format) {
  return EditCommon(parent, args, format, kInitiator);
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent,
                                                                      OrbnStringArray& args,
                                                                      Serializer::eOutputFormat format) {
  return EditCommon(parent, args, format, kTarget);
}

// Applies the staged settings in a fixed order: check the file, lay it over the record, read every
// boot-agent record that will change, and only then write. Until the first SetIscsiCfg a failure
// leaves the adapter untouched.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                             Serializer::eOutputFormat format) {
  const char* fn = "CmdSetCommon";
  Prep r;
  U32 st = Prepare(parent, args, format, kSet, fn, r);
  if (st != CMD_SUCCESS) return st;
  auto fail = [&](U32 code) {
    DisplayError(parent, code, format, true, false);
    return code;
  };
  OrbnStringT<char> path;
  if ((st = StagingPath(args, path)) != 0) return fail(st);
  StagingFileLock lock(path);
  if ((st = lock.Status()) != 0) return fail(st);
  // Unlike the editors, set does not create the file: with nothing staged there is nothing to
  // apply.
  if (!FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(4, "%s::%s: %s file not present", kCls, fn, path.c_str());
    return fail(kFileError);
  }
  U32 protocol = 0xFFFFFFFFu;  // none staged yet
  // A value the reader would cut or pass over is refused, never written.
  if ((st = CheckISCSIBootCfgFile(path, r.portIndex, r.cfg)) != 0) return fail(st);
  // The adapter's record must be copied before the staged values are laid over r.cfg, because undo
  // writes this copy back.
  nvm_iscsi_cfg was = r.cfg;
  if ((st = ReadISCSIBootCfgFile(path, r.adapterInfo, r.portIndex, r.cfg, protocol, r.part, true)) != 0)
    return fail(st);
  // The boot function comes from the record to be written: a port without one is refused
  // before anything is written.
  const U32 bootFunction = TracedBootFunction(r, fn);
  if (bootFunction >= kNoFunction) {
    OrbnDebug::Print(1, "%s::%s: Get iSCSI GetBootCfgInfo failed, err=%d", kCls, fn, CMD_FUNCTION_NOT_FOUND);
    return fail(CMD_CFG_READ_FAILED);
  }
  // Every record the writes change is read first: a failed read writes nothing.
  if ((st = ReadBootAgent(r, bootFunction, r.wba)) != 0) {
    OrbnDebug::Print(1, "%s::%s: Get iSCSI GetBootCfgInfo failed, err=%d", kCls, fn, static_cast<int>(st));
    return fail(CMD_CFG_READ_FAILED);
  }
  OrbnDebug::Print(1, "%s::%s: Got BootProtocol for instance=%d", kCls, fn, static_cast<int>(r.instance));
  // Entry 0 is the iSCSI boot function, and the functions to be cleared are appended behind it.
  // The error trace further down relies on this order when it takes a count of 0 to mean that the
  // iSCSI entry failed.
  std::vector<BootAgentChange> agents{{r.wba, r.wba}};
  // If the file named no protocol, the marker 0xFFFFFFFF is still there and the function keeps the
  // protocol it has.
  if (protocol != 0xFFFFFFFFu) agents[0].now.BootProtocol = protocol;
  // The other functions are cleared only if the port will boot iSCSI. If None is staged, agents
  // keeps its single entry and their protocols stay as they are.
  if (agents[0].now.BootProtocol == kIscsiBoot && (st = ReadOtherBootFunctions(r, bootFunction, agents)) != 0)
    return fail(CMD_CFG_READ_FAILED);
  // The record, then each boot protocol. A write that fails puts back what the ones before it
  // wrote, so that the port boots as it did; the staging file stays for another try.
  auto undo = [&](size_t written) {
    // `written` is the number of boot-agent records already changed. They are put back before the
    // iSCSI record, the reverse of the order in which they were written.
    bool ok = PutBackBootAgents(*r.port, agents, written);
    const U32 back = r.port->SetIscsiCfg(was);
    // Status 16 counts as success here too, and a failure from the boot-agent step is kept in ok.
    ok = (back == 0 || back == 16) && ok;
    if (!ok) OrbnDebug::Print(1, "%s::%s: the previous iSCSI boot settings could not be put back", kCls, fn);
    // The reboot flag is raised only if something could not be put back, since the adapter then no
    // longer holds its earlier settings.
    DisplayError(parent, CMD_CFG_UPDATE_FAILED, format, true, !ok);
    return static_cast<U32>(CMD_CFG_UPDATE_FAILED);
  };
  st = r.port->SetIscsiCfg(r.cfg);
  // 16: written, effective after a reboot.
  if (st != 0 && st != 16) {
    OrbnDebug::Print(1, "%s::%s: Set iSCSI Cfg failed, err=%d", kCls, fn, static_cast<int>(st));
    // Nothing has been written to the boot-agent records yet, so this failure goes through fail
    // and not through undo.
    return fail(CMD_CFG_UPDATE_FAILED);
  }
  // Returns how many entries were written and leaves the status in st. A count below the size of
  // the list means that the entry at that index failed.
  const size_t written = WriteBootAgents(*r.port, agents, &st, kCls, fn);
  if (written < agents.size()) {
    OrbnDebug::Print(1, "%s::%s: %s failed, err=%d", kCls, fn,
                     written == 0 ? "Set iSCSI boot protocol" : "Clearing the boot protocol of another function",
                     static_cast<int>(st));
    return undo(written);
  }
  r.wba = agents[0].now;
  DisplayISCSIBootCfg867xxInfo(parent, r.portIndex, r.cfg, r.wba.BootProtocol, format, true, true);
  lock.Keep();
  // Removed once the settings are on the adapter. The next edit then finds no file and seeds a new
  // one from the record just written.
  FileOps::DeleteFile(path);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return CMD_SUCCESS;
}

// Used by get, the editors and set alike, so the caller decides what is shown: the adapter's
// record, the staged view or the record just written. Nothing is read from the adapter here.
void PhysicalPortISCSIBootCfg867xxCmdsProcessor::DisplayISCSIBootCfg867xxInfo(MultipleCmdsProcessor* parent,
                                                                             U8 portIndex, const nvm_iscsi_cfg& cfg,
                                                                             U32 bootProtocol,
                                                                             Serializer::eOutputFormat format,
                                                                             bool showReboot, bool reboot) {
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, kDisplay);
  // An index above 3 falls back to block 0 rather than reading past the array. Prepare refuses
  // such ports, so the callers here do not depend on it.
  const nvm_iscsi_block& b = cfg.block[portIndex < 4 ? portIndex : 0];
  const nvm_iscsi_generic& g = b.generic;
  const nvm_iscsi_initiator& ini = b.initiator;
  // One flag selects the address form for the initiator and both targets.
  const bool ipv6 = (g.ctrl_flags & 0x08) != 0;
  parent->begin_output(format);
  parent->begin_struct_output("ISCSIBootConfiguration");
  Text(parent, -1, "Message", "Success");
  // Only set passes showReboot as true, so get and the editors print no reboot field.
  if (showReboot) parent->output_field("Reboot Required", reboot);
  BeginList(parent, "ISCSIBootInfo", "ISCSIBootInfoList");

  BeginList(parent, "General Parameters", "GeneralParametersList");
  Text(parent, -1, "Boot Protocol", bootProtocol == kIscsiBoot ? STR_ISCSI : STR_NONE);
  // The same test on the low four bits as in BootFunction, so the displayed mode agrees with the
  // function the port boots from.
  Text(parent, -1, "Boot Mode", (b.id & 0xF) == portIndex ? "Non-Offload" : "Offload");
  Text(parent, -1, "Tcp Ip Parameters Via DHCP", ISCSIEnabledText(g.ctrl_flags, 0x02));
  Text(parent, -1, "Iscsi Parameters Via DHCP", ISCSIEnabledText(g.ctrl_flags, 0x04));
  Text(parent, -1, "Chap Authentication", ISCSIEnabledText(g.ctrl_flags, 0x01));
  Text(parent, -1, "Mutual Chap", ISCSIEnabledText(g.ctrl_flags, 0x100));
  Text(parent, -1, "Dhcp Vendor Id", ISCSIFieldText(g.dhcp_vendor_id, sizeof g.dhcp_vendor_id));
  // Two timeouts share one 32-bit field: 0x000A0004 gives a DHCP request timeout of 4 and a target
  // login timeout of 10.
  Number(parent, -1, "Dhcp Request Timeout", g.timeout & 0xFFFF);
  Number(parent, -1, "Target Login Timeout", g.timeout >> 16);
  Text(parent, -1, "Ip Version", ipv6 ? "IPv6" : "IPv4");
  Text(parent, -1, "IPv4 Fallback", ISCSIEnabledText(g.ctrl_flags, 0x10));
  // The VLAN flag is taken from the initiator's ctrl_flags. The same bit 0x02 in the general flags
  // means TCP/IP parameters via DHCP, so the two must not be mixed up.
  Text(parent, -1, "Vlan", ISCSIEnabledText(ini.ctrl_flags, 0x02));
  Number(parent, -1, "Vlan Id", ini.generic_cont0 & 0xFFFF);
  Text(parent, -1, "Address Redirect", ISCSIEnabledText(g.ctrl_flags, 0x80));
  EndList(parent, true);

  BeginList(parent, "Initiator Parameters", "InitiatorParametersList");
  // The record has separate IPv4 and IPv6 fields; both are passed in and ipv6 tells which one to
  // show.
  Text(parent, -1, "Initiator IP Address", ISCSIAddressText(ini.ipv4.addr, ini.ipv6.addr, ipv6));
  Text(parent, -1, "Subnet Mask", ISCSIAddressText(ini.ipv4.subnet_mask, ini.ipv6.subnet_mask, ipv6));
  Text(parent, -1, "Default Gateway", ISCSIAddressText(ini.ipv4.gateway, ini.ipv6.gateway, ipv6));
  Text(parent, -1, "Primary DNS", ISCSIAddressText(ini.ipv4.primary_dns, ini.ipv6.primary_dns, ipv6));
  Text(parent, -1, "Secondary DNS", ISCSIAddressText(ini.ipv4.secondary_dns, ini.ipv6.secondary_dns, ipv6));
  Text(parent, -1, "Initiator Iscsi Name", ISCSIFieldText(ini.initiator_name, sizeof ini.initiator_name));
  Text(parent, -1, "Initiator Chap Id", ISCSIFieldText(ini.chap_name, sizeof ini.chap_name));
  Text(parent, -1, "Initiator Chap Secret", SecretMask(ini.chap_password));
  EndList(parent, true);

  // No structure name is given because each target opens and closes its own structure in the loop.
  BeginList(parent, "Boot Targets", nullptr);
  // Both targets are always listed, numbered from 0, whether or not their Connect flag is set.
  for (int n = 0; n < 2; ++n) {
    const nvm_iscsi_target& t = b.target[n];
    parent->begin_struct_output("BootTargetList");
    parent->output_field("Target Number", static_cast<u64>(n), Serializer::INT_U32);
    Text(parent, n, "Connect", ISCSIEnabledText(t.ctrl_flags, 0x01));
    Text(parent, n, "Target IP Address", ISCSIAddressText(t.ipv4_addr, t.ipv6_addr, ipv6));
    // The port number is the low 16 bits of the field; the upper half is masked off and not shown.
    Number(parent, n, "Target Tcp Port", t.generic_cont0 & 0xFFFF);
    Number(parent, n, "Target Boot LUN", t.lun.value[0]);
    Text(parent, n, "Target Iscsi Name", ISCSIFieldText(t.target_name, sizeof t.target_name));
    Text(parent, n, "Target Chap Id", ISCSIFieldText(t.chap_name, sizeof t.chap_name));
    Text(parent, n, "Target Chap Secret", SecretMask(t.chap_password));
    parent->end_struct_output();
  }
  // The false matches the missing structure name in the BeginList call for this list.
  EndList(parent, false);

  // Closes the ISCSIBootInfo list, which was opened before the general parameters and encloses all
  // three groups.
  EndList(parent, true);
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, kDisplay);
}

// Adds this class's name and message table to the shared error output. RefuseIn takes this
// function as a template argument in GetSubCmdProcessors, so a change of signature affects that
// use too.
void PhysicalPortISCSIBootCfg867xxCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 code,
                                                              Serializer::eOutputFormat format, bool showReboot,
                                                              bool reboot) {
  DisplayISCSIBootError(parent, code, format, kCls, showReboot, reboot, kMessages,
                        sizeof kMessages / sizeof kMessages[0]);
}
