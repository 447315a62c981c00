/*
 * Provides the command leaves, output frames and staging-file handling of the FCoE boot
 * configuration groups. An edit checks the typed options, collects them as key and value texts and
 * only then writes them to the port's staging file, so a refused value leaves that file untouched.
 * The staged keys are checked again by rules made from the same option descriptions, and WWN and
 * number texts are turned into binary values here. Boot-agent records are written in order and put
 * back in reverse, guided by the count of successful writes.
 */
#include "FCoEBootCfgShared.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"
#include "XmUtility.h"

namespace {
const OrbnStringT<char> OUT_STRUCT_NAME = "FCoEBootConfiguration";
const OrbnStringT<char> OUT_MESSAGE = "Message";
const OrbnStringT<char> OUT_REBOOT_REQUIRED = "Reboot Required";
const OrbnStringT<char> OUT_FCOE_BOOT_INFO = "FCOEBootInfo";
const OrbnStringT<char> OUT_FCOE_BOOT_INFO_LIST = "FCOEBootInfoList";
const OrbnStringT<char> OUT_GENERAL_PARAMS = "General Parameters";
const OrbnStringT<char> OUT_GENERAL_PARAMS_LIST = "GeneralParametersList";
const OrbnStringT<char> OUT_BOOT_TARGETS = "Boot Targets";
const OrbnStringT<char> OUT_BOOT_TARGET_LIST = "BootTargetList";
const OrbnStringT<char> OUT_TARGET_NUMBER = "Target Number";
const OrbnStringT<char> OUT_CONNECT = "Connect";
const OrbnStringT<char> OUT_PORT_WWN = "Port WWN";
const OrbnStringT<char> OUT_BOOT_LUN = "Boot LUN";
const OrbnStringT<char> OUT_ENABLED = "Enabled";
const OrbnStringT<char> OUT_DISABLED = "Disabled";
const OrbnStringT<char> OUT_SUCCESS = "Success";
const OrbnStringT<char> OUT_FAILED_UNKNOWN = "Failed, Unknown";

// Gives -1 for anything that is not a hexadecimal digit, the terminating zero included, so the WWN
// readers below stop at the end of a text without a length check.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// FCoEBootUsage looks up the same ids, so a renumbered leaf needs its usage row changed too; ids 0
// to 3 carry no usage callback and have no row there.
void AddFCoEBootLeaves(MultipleCmdsProcessor* group, const FCoEBootVerbs& v,
                       std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs) {
  const char* kGet = "get Zavren Physical Port FCoE Boot Configuration";
  const char* kGen = "set Zavren Physical Port FCoE Boot Configuration General Parameters in a file";
  const char* kTgt = "set Zavren Physical Port FCoE Boot Configuration Target Parameters in a file";
  const char* kSet = "set Zavren Physical Port FCoE Boot Configuration";
  // kTarget points into store, so both are static and store must not be refilled afterwards. The
  // target number and LUN limit passed as 0 have no effect, because FCoEWordsOf takes only the
  // option names.
  static std::vector<CmdOption> store;
  static const CmdWords kTarget = FCoEWordsOf(2, FCoETargetOptions(0, 0), store);
  const CmdLeaf leaves[] = {
      {"get", 0, v.get, nullptr, kGet, &kOneArgument, v.refuse},
      {"setgenparams", 1, v.setGenParams, nullptr, kGen, v.genWords, v.refuse},
      {"settgtparams", 2, v.setTgtParams, nullptr, kTgt, &kTarget, v.refuse},
      {"set", 3, v.set, nullptr, kSet, &kOneArgument, v.refuseSet},
      {"help", 4, v.help, v.usage, "list of available commands"},
      {"getcli", 5, v.getCli, v.usage, kGet, &kOneArgument, v.refuse},
      {"setgenparamscli", 6, v.setGenParamsCli, v.usage, kGen, v.genWords, v.refuse},
      {"settgtparamscli", 7, v.setTgtParamsCli, v.usage, kTgt, &kTarget, v.refuse},
      {"setcli", 8, v.setCli, v.usage, kSet, &kOneArgument, v.refuseSet},
  };
  AddCmdLeaves(group, leaves, sizeof leaves / sizeof leaves[0], owned, subs);
}

U32 FCoEBootHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  return CmdGroupHelp(parent, args, "port FCoE boot cfg");
}

U32 FCoEBootUsage(MultipleCmdsProcessor* parent, U32 id, CmdCallback help) {
  static const CmdUsage kUsage[] = {
      {4, nullptr},
      {5, "Usage: get [port identifier]\r\n"},
      {6, "Usage: setgenparamscli [port identifier]\r\n"},
      {7, "Usage: settgtparamscli [port identifier]\r\n"},
      {8, "Usage: set [port identifier]\r\n"},
  };
  return CmdGroupUsage(parent, id, help, kUsage, sizeof kUsage / sizeof kUsage[0]);
}

void FCoEBootField(MultipleCmdsProcessor* parent, const char* cls, const char* display, const char* label,
                   const OrbnStringT<char>& value) {
  parent->output_field(label, value);
  OrbnDebug::Print(1, "%s::%s: %s=%s", cls, display, label, value.c_str());
}

void FCoEBootNumber(MultipleCmdsProcessor* parent, const char* cls, const char* display, const char* label,
                    U32 value) {
  parent->output_field(label, static_cast<u64>(value), Serializer::INT_U32);
  OrbnDebug::Print(1, "%s::%s: %s=%d", cls, display, label, static_cast<int>(value));
}

// The end calls mirror the begin calls in reverse, and a change has to keep that nesting. general
// runs while the general parameters structure is open, so whatever it begins it must also end.
void DisplayFCoEBoot(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const char* cls,
                     const char* display, bool showReboot, bool reboot, const std::function<void()>& general,
                     const FCoEBootTarget (&targets)[8]) {
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  FCoEBootField(parent, cls, display, OUT_MESSAGE.c_str(), OUT_SUCCESS);
  if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
  parent->begin_field_output(OUT_FCOE_BOOT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_FCOE_BOOT_INFO_LIST);

  parent->begin_field_output(OUT_GENERAL_PARAMS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->begin_struct_output(OUT_GENERAL_PARAMS_LIST);
  general();
  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();

  parent->begin_field_output(OUT_BOOT_TARGETS);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (int n = 0; n < 8; ++n) {
    const FCoEBootTarget& t = targets[n];
    const OrbnStringT<char> connect = t.connect ? OUT_ENABLED : OUT_DISABLED;
    const OrbnStringT<char> wwn = FCoEWwnText(t.wwn);
    parent->begin_struct_output(OUT_BOOT_TARGET_LIST);
    parent->output_field(OUT_TARGET_NUMBER, static_cast<u64>(n), Serializer::INT_U32);
    parent->output_field(OUT_CONNECT, connect);
    parent->output_field(OUT_PORT_WWN, wwn);
    parent->output_field(OUT_BOOT_LUN, static_cast<u64>(t.lun), Serializer::INT_U32);
    parent->end_struct_output();
    OrbnDebug::Print(1, "%s::%s: Target %d, %s=%s", cls, display, n, OUT_CONNECT.c_str(), connect.c_str());
    OrbnDebug::Print(1, "%s::%s: Target %d, %s=%s", cls, display, n, OUT_PORT_WWN.c_str(), wwn.c_str());
    OrbnDebug::Print(1, "%s::%s: Target %d, %s=%d", cls, display, n, OUT_BOOT_LUN.c_str(), static_cast<int>(t.lun));
  }
  parent->end_list_output();
  parent->end_field_output();

  parent->end_struct_output();
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

// A code that the caller's table does not hold becomes "Failed, Unknown". The boot list is opened
// and closed without entries, so the outer field is present as on success.
void DisplayFCoEBootError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, const char* cls,
                          bool showReboot, bool reboot, const CmdMessage* table, size_t count) {
  OrbnDebug::Print(1, "%s::%s: Entered", cls, "DisplayError");
  const OrbnStringT<char> text = CmdMessageFor(code, table, count, OUT_FAILED_UNKNOWN.c_str());
  parent->begin_output(format);
  parent->begin_struct_output(OUT_STRUCT_NAME);
  if (showReboot) parent->output_field(OUT_REBOOT_REQUIRED, reboot);
  parent->output_field(OUT_MESSAGE, text);
  OrbnDebug::Print(1, "%s::%s: %s=%s", cls, "DisplayError", OUT_MESSAGE.c_str(), text.c_str());
  parent->begin_field_output(OUT_FCOE_BOOT_INFO);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
  OrbnDebug::Print(1, "%s::%s: Exiting", cls, "DisplayError");
}

U32 FCoEBootStagingPath(OrbnStringArray& args, OrbnStringT<char>& path) {
  if (args.empty()) return CMD_INVALID_PARAM;
  return FileOps::GetStagingFilePath(FileOps::STAGING_FCOE_BOOT_CFG, args[0], path);
}

// Each key is a separate file update, and keys written before a failing one are not taken back
// here. An empty map writes nothing and returns 0.
U32 WriteFCoEStagedKeys(const OrbnStringT<char>& path, const FCoEStagedKeys& keys, const char* cls,
                        const char* fn) {
  for (const auto& kv : keys) {
    const U32 rc = FileOps::UpdateKeyValueInFile(path, kv.first, kv.second);
    if (rc != 0) {
      OrbnDebug::Print(4, "%s::%s: file ops failed", cls, fn);
      return rc;
    }
  }
  return 0;
}

// value changes only when the key is found, so a caller can load it with a default and let an
// absent key keep it.
int ReadFCoEStagedKey(const OrbnStringT<char>& path, const char* key, OrbnStringT<char>& value) {
  char buf[512];
  const int rc = FileOps::ReadStagedValue(path, key, buf, sizeof buf);
  if (rc == 1) value = buf;
  return rc;
}

OrbnStringT<char> FCoETargetKey(int n, const char* part) {
  OrbnStringT<char> key;
  key.Format("%s_%d_%s", "BootTarget", n, part);
  return key;
}

OrbnStringT<char> FCoEWwnText(const U8* w) {
  OrbnStringT<char> t;
  t.Format("%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX-%02hhX", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
           w[7]);
  return t;
}

// Returns without a sign at the first mismatch, so a caller that needs a whole WWN has to check it
// with FCoEIsWwn. "2a-1" sets byte 0 to 2 * 16 + 10 = 42 (0x2A) and byte 1 to 0x01, then leaves
// bytes 2 to 7 alone.
void FCoEScanWwn(const OrbnStringT<char>& text, U8* wwn) {
  const char* p = text.c_str();
  for (int i = 0; i < 8; ++i) {
    if (i > 0) {
      if (*p != '-') return;
      ++p;
    }
    // One or two hexadecimal digits, as "%02hhX" scans them (leading blanks skipped).
    while (*p == ' ' || *p == '\t') ++p;
    int hi = HexDigit(*p);
    if (hi < 0) return;
    ++p;
    int lo = HexDigit(*p);
    if (lo >= 0) {
      ++p;
      wwn[i] = static_cast<U8>(hi << 4 | lo);
    } else {
      wwn[i] = static_cast<U8>(hi);
    }
  }
}

unsigned long FCoENumber(const OrbnStringT<char>& text) { return strtoul(text.c_str(), nullptr, 10); }

bool FCoEIsWwn(const OrbnStringT<char>& text) {
  const char* p = text.c_str();
  for (int i = 0; i < 8; ++i) {
    // At the end of the text this returns at once, so the step past the terminating zero is not
    // followed by a read.
    if (i > 0 && *p++ != '-') return false;
    int digits = 0;
    for (; HexDigit(*p) >= 0; ++p) ++digits;
    if (digits == 0 || digits > 2) return false;
  }
  return *p == '\0';
}

const char* const kFCoEEnableWords[] = {"Enabled", "Disabled", nullptr};

// The result points into store, so store has to outlive it and can serve only one CmdWords at a
// time: filling it again replaces the words of the earlier result.
CmdWords FCoEWordsOf(unsigned arguments, const std::vector<FCoEOption>& options, std::vector<CmdOption>& store) {
  store.clear();
  for (const FCoEOption& o : options) store.push_back({o.longForm, o.shortForm});
  return {arguments, store.data(), store.size(), arguments == 1 ? "<port-id>" : "<port-id> <target>"};
}

U32 FCoEStageOptions(OrbnStringArray& args, size_t, const FCoEOption* options, size_t count,
                     FCoEStagedKeys& keys, const char* cls, const char* fn) {
  // Values gather here and reach keys only after the last option has passed, so a refusal at the
  // third option leaves keys as the caller gave it.
  FCoEStagedKeys staged;
  for (size_t i = 0; i < count; ++i) {
    const FCoEOption& o = options[i];
    OrbnStringT<char> v, text;
    if (!CmdLineParser::GetCommandValueFromArgs(args, o.shortForm, o.longForm, v)) continue;
    unsigned long long n = 0;
    // words is tested first, then wwn, and only an option with neither is read as a number up to
    // max. text stays empty when the value does not fit, which is the mark tested below.
    if (o.words != nullptr) {
      if (const char* word = ArgWordOf(v, o.words)) text = word;
    } else if (o.wwn) {
      if (FCoEIsWwn(v)) text = v;
    } else if (ArgNumberAtMost(v, o.max, n)) {
      text.Format("%llu", n);
    }
    if (text.empty()) {
      OrbnDebug::Print(4, "%s::%s: %s value not valid", cls, fn, o.longForm);
      return CMD_INVALID_PARAM;
    }
    staged[o.key] = text;
    OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", cls, fn, o.key.c_str(), text.c_str());
  }
  for (const auto& kv : staged) keys[kv.first] = kv.second;
  return 0;
}

// The kind of each option is tested in the same order as in FCoEStageOptions. A new kind of value
// has to be added in both places, or a staged value would be judged by the wrong rule.
U32 FCoECheckStaged(const OrbnStringT<char>& path, const std::vector<FCoEOption>& options) {
  std::vector<StagedRule> rules;
  for (const FCoEOption& o : options) {
    if (o.words != nullptr)
      rules.push_back(StagedWords(o.key.c_str(), o.words));
    else if (o.wwn)
      rules.push_back(StagedText(o.key.c_str(), "a WWN of eight hexadecimal pairs joined by \"-\"",
                                 [](const std::string& v) { return FCoEIsWwn(v.c_str()); }));
    else
      rules.push_back(StagedNumber(o.key.c_str(), o.max));
  }
  // Each key is an option's, whose rule is the editor's own: any value it passes is one the
  // editor stages.
  std::vector<StagedEdit> edits;
  for (const StagedRule& r : rules) edits.push_back(AnyStagedValue(r.key));
  return CheckStagedFile(path, rules, SeededKeys(), edits);
}

// max is 0 for connect and port WWN because their values are judged by the word list and the WWN
// form, before max would be looked at.
std::vector<FCoEOption> FCoETargetOptions(int n, unsigned long long lunMax) {
  return {
      {"-c", "--connect", FCoETargetKey(n, "Connect"), 0, kFCoEEnableWords, false},
      {"-p", "--port-wwn", FCoETargetKey(n, "PortWWN"), 0, nullptr, true},
      {"-l", "--boot-lun", FCoETargetKey(n, "BootLUN"), lunMax, nullptr, false},
  };
}

// No argument gives CMD_HELP and a single one CMD_PARAM_ERROR. The file is written only after
// target number, options and path have all passed; a valid target without options yields no keys,
// so nothing is written and the result is 0.
U32 FCoEUpdateTargetParams(OrbnStringArray& args, unsigned long long lunMax, const char* cls, const char* fn) {
  if (args.size() < 2) return args.empty() ? CMD_HELP : CMD_PARAM_ERROR;
  unsigned long long target = 0;
  if (!ArgNumberAtMost(args[1], 7, target)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Target Number", cls, fn);
    return CMD_INVALID_PARAM;
  }
  const int n = static_cast<int>(target);
  OrbnDebug::Print(1, "%s::%s: Got target number=%d", cls, fn, n);
  const std::vector<FCoEOption> options = FCoETargetOptions(n, lunMax);
  FCoEStagedKeys keys;
  OrbnStringT<char> path;
  U32 st = FCoEStageOptions(args, 2, options.data(), options.size(), keys, cls, fn);
  if (st == 0) st = FCoEBootStagingPath(args, path);
  return st != 0 ? st : WriteFCoEStagedKeys(path, keys, cls, fn);
}

// The index of the failed record is also the count of those written before it, which is what
// PutBackBootAgents takes as written. If the third of four writes fails, 2 comes back and records
// 0 and 1 are the ones to restore.
size_t WriteBootAgents(XmPhysicalPort& port, const std::vector<BootAgentChange>& agents, U32* st, const char* cls,
                       const char* fn) {
  for (size_t k = 0; k < agents.size(); ++k) {
    if ((*st = port.SetBootCfgInfo(agents[k].now)) != 0) return k;
    // Only records after the first are logged as cleared, so the function being configured belongs
    // at index 0.
    if (k > 0)
      OrbnDebug::Print(1, "%s::%s: boot protocol of function %u cleared, status %d", cls, fn, agents[k].now.FunctionNo,
                       static_cast<int>(*st));
  }
  return agents.size();
}

bool PutBackBootAgents(XmPhysicalPort& port, const std::vector<BootAgentChange>& agents, size_t written) {
  bool ok = true;
  // The test comes before the decrement, so written = 2 restores records 1 and 0, and 0 restores
  // nothing. The write stands to the left of "&& ok", so one failed restore does not keep the
  // remaining records from being tried.
  for (size_t k = written; k-- > 0;) ok = port.SetBootCfgInfo(agents[k].was) == 0 && ok;
  return ok;
}
