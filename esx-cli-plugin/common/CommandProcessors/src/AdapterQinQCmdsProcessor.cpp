/*
 * Shows and edits an adapter's QinQ table, with edits gathered in a staging file before they reach
 * the adapter. The port and function editors create that file from the adapter's table if it is
 * absent, change one part, validate the whole and show the result. Set then checks the file again,
 * writes its values to the adapter, reads the table back and deletes the file. Each command
 * resolves the adapter afresh into a QinQTarget, and those that touch the file hold its lock until
 * they return. A status carried from step to step makes later steps run only while the earlier
 * ones succeed.
 */
#include "AdapterQinQCmdsProcessor.h"

#include <memory>

#include <string.h>

#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "QinQCommon.h"
#include "VlanIdPool.h"
#include "XmFunction.h"
#include "XmNdisDevice.h"

namespace {

const char kCls[] = "AdapterQinQCmdsProcessor";

const OrbnStringT<char> OUT_STRUCT = "QinQConfiguration";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_MODE = "Mode";
const OrbnStringT<char> OUT_REBOOT = "Reboot Required";
const OrbnStringT<char> OUT_QINQ = "QINQ";

const U32 kNoImage = 235;  // the library's answer for an image absent from the NVM directory

// Maps a command status to the text DisplayError shows. A status with no row is shown as "Failed,
// Unknown", so a new status needs a row here to be told apart.
const CmdMessage kMessages[] = {
    {6, "Failed, Invalid Parameter"},
    {8, "Failed, VLAN IDs of each function should be non-zero in QinQ mode"},
    {12, "Failed, VLAN-ID or VLAN-ID-Pool value per function should be set in Filtering mode"},
    {13, "Failed, Cfg Read Error"},
    {14, "Failed, Host Not Found"},
    {17, "Failed, Too many active VLAN IDs"},
    {19, "Failed, File Error"},
    {20, "Failed, Cfg Update Error"},
    {21, "Failed, Adapter Not Found"},
    {35, "Failed, Feature Not Supported"},
    {36, "Failed, Feature not supported when SRIOV is enabled"},
    {37, "Failed, VLAN IDs for this port are not mutually exclusive for QinQ mode"},
    {42, "Failed, Memory allocation Error"},
    {47, "Failed, Parameter Read Only in current VLAN Mode"},
    {CMD_CFG_PARTLY_UPDATED, "Failed, Cfg Update Error, NVRAM Partly Written"},
};

// The adapter, its QinQ function (the port's first with a NIC device) and what it read.
struct QinQTarget {
  U8 portCount = 0;
  PHYSICAL_ADAPTER_R_INFO info;
  VrnAutoRefCountObjPtr<XmFunction> function;
  // Used in debug messages only; the calls go through the function pointer.
  U32 functionIndex = 0;
  // Its flags decide how many functions are shown and how a failed pool check is handled.
  ZV_NIC_PART_CFG part;
  // Starts as the adapter's table. The editors and set then lay the staged values over it, so it
  // also serves as the source for the write.
  ZV_NIC_VLAN_TABLE_CFG table;
};

// Fills t in stages: adapter and port, then the first usable function, then its partition
// settings, then the VLAN table. After a failure the later members are not filled, so callers must
// check the status before using them.
U32 Resolve(OrbnStringArray& args, const char* op, QinQTarget& t) {
  VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter;
  VrnAutoRefCountObjPtr<XmPhysicalPort> port;
  PHYSICAL_PORT_R_INFO portInfo;
  U32 rc = AdapterCmdsProcessor::GetPhyPortFromAdapterString(args, t.portCount, adapter, t.info, port, portInfo);
  if (rc != CMD_SUCCESS) return rc;
  // The table holds four ports: an adapter reporting none or more is not served.
  if (t.info.nic_type != 5 || t.portCount == 0 || t.portCount > 4) {
    OrbnDebug::Print(4, "%s::%s: Feature not supported", kCls, op);
    return CMD_NOT_SUPPORTED;
  }
  bool found = false;
  // A function that cannot be opened or has no NIC device is logged and skipped, not treated as a
  // failure. If functions 0 and 1 are skipped and 2 has a device, functionIndex becomes 2 and the
  // loop ends, leaving t.function on it.
  for (U32 i = 0; !found && i < port->GetFunctionCount(); ++i) {
    rc = port->GetFunction(static_cast<U16>(i), t.function);
    if (rc != 0 || t.function.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get function failed for instance=%d, err=%d", kCls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    VrnAutoRefCountObjPtr<XmNdisDevice> nic;
    rc = t.function->GetNdisDevice(nic);
    if (rc != 0 || nic.IsEmpty()) {
      OrbnDebug::Print(1, "%s::%s: Get Ndis device failed for instance=%d, err=%d", kCls, op, static_cast<int>(i),
                       static_cast<int>(rc));
      continue;
    }
    t.functionIndex = i;
    found = true;
  }
  if (!found) {
    OrbnDebug::Print(4, "%s::%s: no function of the port has a NIC device", kCls, op);
    return CMD_CFG_READ_FAILED;
  }
  // Zeroing comes first, as it would otherwise wipe the version, which has to be in the structure
  // before the call that reads the settings.
  memset(&t.part, 0, sizeof t.part);
  t.part.version = 5;
  if ((rc = t.function->GetNicPartCfg(t.part)) != 0) {
    OrbnDebug::Print(4, "%s::%s: GetNicPartCfg failed for instance=%d, err=%d", kCls, op,
                     static_cast<int>(t.functionIndex), static_cast<int>(rc));
    return CMD_CFG_READ_FAILED;
  }
  // Tested before the table is read, so with SR-IOV on the user gets that reason and not a table
  // error.
  if (t.part.sriov != 0) {
    OrbnDebug::Print(4, "%s::%s: QinQ not supported in SRIOV mode.", kCls, op);
    return CMD_SRIOV_FAILED;
  }
  memset(&t.table, 0, sizeof t.table);
  t.table.version = 1;
  if ((rc = t.function->GetVLANTableCfg(t.table)) != 0) {
    OrbnDebug::Print(4, "%s::%s: GetVLANTableCfg failed for instance=%d, err=%d", kCls, op,
                     static_cast<int>(t.functionIndex), static_cast<int>(rc));
    // A board whose NVM has no QinQ table lacks the feature; its read did not fail.
    if (rc == kNoImage) {
      ReportRefusal(args[0].c_str(), "the adapter's NVM holds no QinQ table");
      return CMD_NOT_SUPPORTED;
    }
    return CMD_CFG_READ_FAILED;
  }
  return CMD_SUCCESS;
}

// Resolution, the staging file's lock, and the file, created from the adapter's table when
// absent.
U32 ResolveAndSeed(OrbnStringArray& args, const char* op, QinQTarget& t, OrbnStringT<char>& path,
                   std::unique_ptr<StagingFileLock>& lock) {
  // Must run first, because a new file is seeded with the port count and table that it reads.
  U32 rc = Resolve(args, op, t);
  if (rc != CMD_SUCCESS) return rc;
  if (FileOps::GetStagingFilePath(FileOps::STAGING_QINQ, args[0], path) != CMD_SUCCESS) return CMD_INVALID_PARAM;
  // Taken before the presence test, so that the test and the creation both happen under the lock
  // and two commands cannot each decide to create the file.
  if ((rc = StagingFileLock::Take(path, lock)) != CMD_SUCCESS) return rc;
  // An existing file is kept as it is. That is how edits add up: a setportcfg followed by a
  // setfunccfg changes the same file, and set later writes both.
  if (FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(1, "%s::%s: %s file present", kCls, op, path.c_str());
    return CMD_SUCCESS;
  }
  return AdapterQinQCmdsProcessor::CreateQinQFile(path, t.portCount, t.table);
}

// Modes other than 1 and 2 read as Normal, so 0 and an unexpected 7 look the same in the output.
const char* VlanModeText(U8 mode) { return mode == 1 ? "Filtering" : mode == 2 ? "QinQ" : "Normal"; }

// The end of get and the editors: the staged values laid over the table (an editor's path)
// and shown, or the error display of the first failure.
U32 ShowTable(MultipleCmdsProcessor* parent, U32 rc, const OrbnStringT<char>* staged, QinQTarget& t,
              Serializer::eOutputFormat format, const char* op) {
  // Takes the status so far as a parameter, which lets callers pass their result straight in. Get
  // passes no staged path and shows the adapter's own table; the editors show what the file now
  // holds, not what was typed.
  if (rc == CMD_SUCCESS && staged != nullptr) rc = AdapterQinQCmdsProcessor::ReadQinQFile(*staged, t.portCount, t.table);
  if (rc != CMD_SUCCESS) {
    AdapterQinQCmdsProcessor::DisplayError(parent, rc, format, false, false);
    return rc;
  }
  // Neither get nor an editor changes the adapter, so the reboot field is left out.
  AdapterQinQCmdsProcessor::DisplayAdapterQinQ(parent, t.portCount, t.table, t.part.flags, format, false, false);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return CMD_SUCCESS;
}

}  // namespace

AdapterQinQCmdsProcessor::AdapterQinQCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags)
    : MultipleCmdsProcessor(parent, name, option, description, false, id, flags) {
  OrbnSmartTimer trace("AdapterQinQCmdsProcessor::AdapterQinQCmdsProcessor()");
}

AdapterQinQCmdsProcessor::~AdapterQinQCmdsProcessor() { OrbnSmartTimer trace("AdapterQinQCmdsProcessor::~AdapterQinQCmdsProcessor()"); }

U32 AdapterQinQCmdsProcessor::Initialize(OrbnStringArray&) { return 0; }

U32 AdapterQinQCmdsProcessor::Uninitialize(OrbnStringArray&) { return 0; }

U32 AdapterQinQCmdsProcessor::IsApplicable(OrbnStringArray&) { return 0; }

namespace {
const CmdOption kPortOptions[] = {{"--vlan-mode", "-m"}};
const CmdOption kFuncOptions[] = {{"--vlan-id", "-d"}, {"--vlan-priority", "-p"}, {"--vlan-id-pool", "-l"}};
// Two words must be present, the adapter and the port. The number after the option table is its
// length, so adding an option means raising it.
const CmdWords kPortWords = {2, kPortOptions, 1, "<adapter-id> <port>"};
const CmdWords kFuncWords = {2, kFuncOptions, 3, "<adapter-id> <function>"};
}  // namespace

// Creates the list once and returns the same vector on later calls.
std::vector<CmdProcessor*>& AdapterQinQCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  // Usage finds its text by the ids of help, getcli and setcli, which are 4, 5 and 8, so these
  // must stay in step with kUsage. Only the two set rows give RefuseIn true: the editors work on
  // the file and, like get, show no reboot field.
  static const CmdLeaf kLeaves[] = {
      {"get", 0, CmdGet, nullptr, "get Zavren QinQ information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setportcfg", 1, CmdSetPortCfg, nullptr, "set Zavren QinQ port config in a file", &kPortWords, RefuseIn<DisplayError, false>},
      {"setfunccfg", 2, CmdSetFuncCfg, nullptr, "set Zavren QinQ function config in a file", &kFuncWords, RefuseIn<DisplayError, false>},
      {"set", 3, CmdSet, nullptr, "set Zavren QinQ information", &kOneArgument, RefuseIn<DisplayError, true>},
      {"help", 4, CmdHelp, Usage, "list of available commands"},
      {"getcli", 5, CmdGetCli, Usage, "get Zavren QinQ information", &kOneArgument, RefuseIn<DisplayError, false>},
      {"setportcfgcli", 6, CmdSetPortCfgCli, nullptr, "set Zavren QinQ port config in a file", &kPortWords, RefuseIn<DisplayError, false>},
      {"setfunccfgcli", 7, CmdSetFuncCfgCli, nullptr, "set Zavren QinQ function config in a file", &kFuncWords, RefuseIn<DisplayError, false>},
      {"setcli", 8, CmdSetCli, Usage, "set Zavren QinQ information", &kOneArgument, RefuseIn<DisplayError, true>},
  };
  AddCmdLeaves(this, kLeaves, sizeof kLeaves / sizeof kLeaves[0], mLeaves, *mpSubCmds);
  return *mpSubCmds;
}

// This handler and its Cli twin differ only in output format, and the same split is used for the
// three pairs below.
U32 AdapterQinQCmdsProcessor::CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdGet: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterQinQCmdsProcessor::CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdGetCli: Entered");
  return CmdGetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterQinQCmdsProcessor::CmdSetPortCfg(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdSetPortCfg: Entered");
  return CmdSetPortCfgCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterQinQCmdsProcessor::CmdSetPortCfgCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdSetPortCfgCli: Entered");
  return CmdSetPortCfgCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterQinQCmdsProcessor::CmdSetFuncCfg(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdSetFuncCfg: Entered");
  return CmdSetFuncCfgCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterQinQCmdsProcessor::CmdSetFuncCfgCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdSetFuncCfgCli: Entered");
  return CmdSetFuncCfgCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterQinQCmdsProcessor::CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdSet: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_XML);
}

U32 AdapterQinQCmdsProcessor::CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  OrbnDebug::Print(1, "AdapterQinQCmdsProcessor::CmdSetCli: Entered");
  return CmdSetCommon(parent, args, Serializer::OUTPUT_TEXT);
}

U32 AdapterQinQCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "QinQ");
}

U32 AdapterQinQCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  static const CmdUsage kUsage[] = {{4, nullptr}, {5, "Usage: get\r\n"}, {8, "Usage: set\r\n"}};
  return CmdGroupUsage(parent, id, CmdHelp, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

// Prints a failure in the frame of a normal reply. The mode is given as Unknown for every error,
// even where the partition flags had been read, because only the status is passed in.
void AdapterQinQCmdsProcessor::DisplayError(MultipleCmdsProcessor* parent, U32 status,
                                            Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  const char* text = CmdMessageFor(status, kMessages, sizeof kMessages / sizeof kMessages[0], "Failed, Unknown");
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, "DisplayError", OUT_MODE.c_str(), "Unknown");
  OutputErrorFrame(parent, format, OUT_STRUCT, OUT_MESSAGE, text, OUT_QINQ, kCls, nullptr, [&] {
    parent->output_field(OUT_MODE, OrbnStringT<char>("Unknown"));
    if (showReboot) parent->output_field(OUT_REBOOT, reboot);
  });
}

// The table comes by value, so showing it cannot alter the caller's copy.
void AdapterQinQCmdsProcessor::DisplayAdapterQinQ(MultipleCmdsProcessor* parent, U8 portCount,
                                                  ZV_NIC_VLAN_TABLE_CFG table, U32 partFlags,
                                                  Serializer::eOutputFormat format, bool showReboot, bool reboot) {
  // The tests run in order, so the low two bits win over bit 2: flags 5 give Multi Function, 4
  // gives KFP, 8 gives Unknown and 0 gives Single Function.
  const char* op = "DisplayAdapterQinQ";
  const char* mode = (partFlags & 3) ? "Multi Function" : (partFlags & 4) ? "KFP" : partFlags ? "Unknown"
                                                                                  : "Single Function";
  // Resolve already refuses more than four ports; the clamp keeps the loop within the four port
  // entries for any other caller.
  const U32 ports = portCount > 4 ? 4 : portCount;
  // With any of the low three flag bits set, eight functions are listed. Otherwise there is one
  // per port: a two-port adapter with flags 0 shows functions 0 and 1.
  const U32 functions = (partFlags & 7) ? 8 : ports;
  OrbnDebug::Print(1, "%s::%s: %s=%s", kCls, op, OUT_MODE.c_str(), mode);
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT);
  parent->output_field(OUT_MESSAGE, OrbnStringT<char>("Success"));
  parent->output_field(OUT_MODE, OrbnStringT<char>(mode));
  if (showReboot) parent->output_field(OUT_REBOOT, reboot);
  parent->begin_field_output(OUT_QINQ);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output("QinQList");
  parent->begin_field_output("Ports");
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (U32 p = 0; p < ports; ++p) {
    parent->begin_struct_output("PortList");
    parent->output_field("Port Number", static_cast<u64>(p), Serializer::INT_U32);
    parent->output_field("Vlan Mode", OrbnStringT<char>(VlanModeText(table.port_cfg[p].vlan_mode)));
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->begin_field_output("Functions");
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  // Room for a full pool: 4096 IDs written singly, each with a comma, take 20 + 270 + 3600 + 15480
  // = 19370 characters.
  std::vector<unsigned char> text(32768, 0);
  for (U32 f = 0; f < functions; ++f) {
    const ZV_VLAN_FUNC_CFG& fc = table.func_cfg[f];
    parent->begin_struct_output("FunctionList");
    parent->output_field("Function Number", static_cast<u64>(f), Serializer::INT_U32);
    parent->output_field("Vlan Id", static_cast<u64>(fc.pvid), Serializer::INT_U32);
    parent->output_field("Vlan Priority", static_cast<u64>(fc.pcp), Serializer::INT_U32);
    VlanBmapToAscii(table.func_cfg[f].trunk_vlan_bitmap, text.data());
    std::string pool = reinterpret_cast<const char*>(text.data());
    // Drops the separator after the last ID, so "5,7," is shown as "5,7". The empty test is needed
    // because back() on an empty string is undefined.
    if (!pool.empty() && pool.back() == ',') pool.pop_back();
    OrbnStringT<char> shown;
    shown.Format("%s", pool.c_str());
    parent->output_field("Vlan Id Pool", shown);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

U32 AdapterQinQCmdsProcessor::CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  const char* op = "CmdGetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  QinQTarget t;
  // Resolve fills t while the arguments are evaluated. ShowTable takes t by reference, so it sees
  // the filled target whatever the order of evaluation.
  return ShowTable(parent, Resolve(args, op, t), nullptr, t, format, op);
}

// Changes one port's VLAN mode in the staging file and takes the change back if the whole file no
// longer validates. The adapter is only read.
U32 AdapterQinQCmdsProcessor::CmdSetPortCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                  Serializer::eOutputFormat format) {
  const char* op = "CmdSetPortCfgCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  QinQTarget t;
  OrbnStringT<char> path;
  U8 port = 0, oldMode = 0;
  std::unique_ptr<StagingFileLock> lock;
  U32 rc = ResolveAndSeed(args, op, t, path, lock);
  // Has to precede the update, since it saves the port and its present mode for the undo below.
  if (rc == CMD_SUCCESS) rc = ReadVlanModeFromQinQFile(args, t.portCount, port, oldMode);
  if (rc == CMD_SUCCESS) rc = UpdatePortQinQFile(args, t.portCount, t.part.flags);
  // The undo runs only when validation itself fails, not when an earlier step did. Its own outcome
  // is not stored in rc, so the user sees why the edit was refused.
  if (rc == CMD_SUCCESS && (rc = ValidateVlanIdPool(path, t.portCount, t.part.flags)) != CMD_SUCCESS)
    UpdateOldVlanModeInQinQFile(path, port, oldMode);
  // Keep is reached only when every step succeeded, which also means that the lock was taken and
  // the pointer is not null.
  if ((rc = ShowTable(parent, rc, &path, t, format, op)) == CMD_SUCCESS) lock->Keep();
  return rc;
}

// Changes one function's VLAN settings in the staging file. A failed pool check is handled in two
// ways, depending on whether the partition flags have any of the low three bits set.
U32 AdapterQinQCmdsProcessor::CmdSetFuncCfgCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                                  Serializer::eOutputFormat format) {
  const char* op = "CmdSetFuncCfgCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  QinQTarget t;
  OrbnStringT<char> path;
  std::unique_ptr<StagingFileLock> lock;
  U32 rc = ResolveAndSeed(args, op, t, path, lock);
  // Reads the pool as it stands before the edit; the undo calls further down depend on this having
  // run first.
  if (rc == CMD_SUCCESS) rc = ReadOldVlanIdPoolFromQinQFile(args);
  if (rc == CMD_SUCCESS) rc = UpdateFuncQinQFile(args, t.portCount, t.part.flags);
  if (rc == CMD_SUCCESS && (rc = ValidateVlanIdPool(path, t.portCount, t.part.flags)) != CMD_SUCCESS) {
    // With several functions per port the edit is undone at once and the validation status stays
    // in rc.
    if (t.part.flags & 7) {
      OrbnDebug::Print(4, "%s::%s: ValidateVlanIdPool failed", kCls, op);
      UpdateOldVlanIdPoolInQinQFile(args);
    } else {
      // In single function mode a pool is cleared and the check repeated. If it now passes, rc
      // becomes success and the edit stands; if it fails again, the old pool is put back and the
      // second status is reported.
      ClearVlanIdPoolInQinQFile(args, t.portCount);
      if ((rc = ValidateVlanIdPool(path, t.portCount, t.part.flags)) != CMD_SUCCESS) {
        OrbnDebug::Print(4, "%s::%s: ValidateVlanIdPool failed in SF mode", kCls, op);
        UpdateOldVlanIdPoolInQinQFile(args);
      }
    }
  }
  if ((rc = ShowTable(parent, rc, &path, t, format, op)) == CMD_SUCCESS) lock->Keep();
  return rc;
}

// Sends the staged table to the adapter. Nothing is written until the file has been locked, found,
// checked and validated, and the first failing step decides the message.
U32 AdapterQinQCmdsProcessor::CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                           Serializer::eOutputFormat format) {
  const char* op = "CmdSetCommon";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, op);
  QinQTarget t;
  OrbnStringT<char> path;
  U32 rc = Resolve(args, op, t);
  if (rc == CMD_SUCCESS && FileOps::GetStagingFilePath(FileOps::STAGING_QINQ, args[0], path) != CMD_SUCCESS)
    rc = CMD_INVALID_PARAM;
  std::unique_ptr<StagingFileLock> lock;
  if (rc == CMD_SUCCESS) rc = StagingFileLock::Take(path, lock);
  // Unlike the editors, set does not create the file: with nothing staged there is nothing to
  // apply.
  if (rc == CMD_SUCCESS && !FileOps::IsFilePresent(path)) {
    OrbnDebug::Print(4, "%s::%s: %s file not present", kCls, op, path.c_str());
    rc = CMD_FILE_FAILED;
  }
  // A value the readers would cut or pass over is refused, never written.
  if (rc == CMD_SUCCESS) rc = CheckQinQFile(path, t.portCount, t.part.flags, t.table);
  // Run again although the editors validate too, because the file may have changed since their
  // check.
  if (rc == CMD_SUCCESS && (rc = ValidateVlanIdPool(path, t.portCount, t.part.flags)) != CMD_SUCCESS)
    OrbnDebug::Print(4, "%s::%s: ValidateVlanIdPool failed", kCls, op);
  if (rc == CMD_SUCCESS && (rc = ValidateVlanModeSettings(path, t.portCount, t.part.flags)) != CMD_SUCCESS)
    OrbnDebug::Print(4, "%s::%s: ValidateVlanModeSettings failed", kCls, op);
  // Lays the staged values over the table Resolve read, and that table is what gets written.
  if (rc == CMD_SUCCESS && (rc = ReadQinQFile(path, t.portCount, t.table)) != CMD_SUCCESS)
    OrbnDebug::Print(4, "%s::%s: ReadQinQFile failed", kCls, op);
  if (rc == CMD_SUCCESS) {
    const U32 written = t.function->SetVLANTableCfg(t.table);
    // Both 0 and 201 count as stored. Other answers are turned into a command status by
    // CfgUpdateFailure, and the read-back is then skipped.
    if (written != 0 && written != 201) {
      OrbnDebug::Print(4, "%s::%s: SetVLANTableCfg failed for instance=%d, err=%d", kCls, op,
                       static_cast<int>(t.functionIndex), static_cast<int>(written));
      rc = CfgUpdateFailure(written);
    }
  }
  if (rc == CMD_SUCCESS) {
    // The table is stored: a read-back that fails shows the table as it was written.
    ZV_NIC_VLAN_TABLE_CFG written = t.table;
    // The structure is cleared and given its version again, as for the first read, so no written
    // value can pass for one that was read back.
    memset(&t.table, 0, sizeof t.table);
    t.table.version = 1;
    const U32 read = t.function->GetVLANTableCfg(t.table);
    if (read != 0) {
      OrbnDebug::Print(4, "%s::%s: GetVLANTableCfg failed after set for instance=%d, err=%d", kCls, op,
                       static_cast<int>(t.functionIndex), static_cast<int>(read));
      // Needed because the table was zeroed for the read, and showing it as it is would print an
      // empty configuration.
      t.table = written;
    }
  }
  // Returns before the deletion below. No reboot is asked for on this path.
  if (rc != CMD_SUCCESS) {
    DisplayError(parent, rc, format, true, false);
    return rc;
  }
  DisplayAdapterQinQ(parent, t.portCount, t.table, t.part.flags, format, true, true);
  lock->Keep();
  // Comes last, after the table is stored and shown. With the file gone, the next editor starts
  // again from the adapter's table instead of from values already applied.
  FileOps::DeleteFile(path);
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, op);
  return CMD_SUCCESS;
}
