// What the FCoE boot configuration groups of both families share: their nine verbs, help
// and usage, the output frame, and the staging file "/tmp/FCoEBootCfg_<port>" with its
// key=value lines, WWN texts and numbers.
#ifndef ZESXCLI_FCOEBOOTCFGSHARED_H
#define ZESXCLI_FCOEBOOTCFGSHARED_H

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "CmdGroupHelpers.h"
#include "CmdProcessor.h"
#include "OrbnDebug.h"
#include "OrbnStringT.h"
#include "XmPhysicalPort.h"

// The callbacks of the nine verbs, in the order of the command table.
struct FCoEBootVerbs {
  CmdCallback get, setGenParams, setTgtParams, set, help, getCli, setGenParamsCli, setTgtParamsCli, setCli;
  CmdUsageCallback usage;
  // The words of the general editor, and the refusal of a verb that writes and of the others.
  const CmdWords* genWords;
  CmdRefusalCallback refuseSet, refuse;
};
void AddFCoEBootLeaves(MultipleCmdsProcessor* group, const FCoEBootVerbs& verbs,
                       std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs);
U32 FCoEBootHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
U32 FCoEBootUsage(MultipleCmdsProcessor* parent, U32 id, CmdCallback help);

// The leaves, the eight verbs (each the common routine of its format), help and usage of
// an FCoE boot group class.
#define FCOE_BOOT_VERB(Class, Name, Common, Format)                                    \
  U32 Class::Name(MultipleCmdsProcessor* parent, OrbnStringArray& args) {              \
    OrbnDebug::Print(1, "%s::%s: Entered", #Class, #Name);                             \
    return Common(parent, args, Serializer::Format);                                   \
  }
#define FCOE_BOOT_GROUP(Class)                                                                       \
  std::vector<CmdProcessor*>& Class::GetSubCmdProcessors() {                                         \
    if (mpSubCmds != nullptr) return *mpSubCmds;                                                     \
    mpSubCmds = new std::vector<CmdProcessor*>();                                                    \
    const FCoEBootVerbs verbs = {CmdGet,    CmdSetGenParams,    CmdSetTgtParams,    CmdSet,    CmdHelp, \
                                 CmdGetCli, CmdSetGenParamsCli, CmdSetTgtParamsCli, CmdSetCli, Usage,   \
                                 &GeneralWords(), RefuseIn<DisplayError, true>,                         \
                                 RefuseIn<DisplayError, false>};                                        \
    AddFCoEBootLeaves(this, verbs, mLeaves, *mpSubCmds);                                             \
    return *mpSubCmds;                                                                               \
  }                                                                                                  \
  FCOE_BOOT_VERB(Class, CmdGet, CmdGetCommon, OUTPUT_XML)                                            \
  FCOE_BOOT_VERB(Class, CmdGetCli, CmdGetCommon, OUTPUT_TEXT)                                        \
  FCOE_BOOT_VERB(Class, CmdSetGenParams, CmdSetGenParamsCommon, OUTPUT_XML)                          \
  FCOE_BOOT_VERB(Class, CmdSetGenParamsCli, CmdSetGenParamsCommon, OUTPUT_TEXT)                      \
  FCOE_BOOT_VERB(Class, CmdSetTgtParams, CmdSetTgtParamsCommon, OUTPUT_XML)                          \
  FCOE_BOOT_VERB(Class, CmdSetTgtParamsCli, CmdSetTgtParamsCommon, OUTPUT_TEXT)                      \
  FCOE_BOOT_VERB(Class, CmdSet, CmdSetCommon, OUTPUT_XML)                                            \
  FCOE_BOOT_VERB(Class, CmdSetCli, CmdSetCommon, OUTPUT_TEXT)                                        \
  U32 Class::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) { return FCoEBootHelp(parent, args); } \
  U32 Class::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {                        \
    OrbnDebug::Print(1, "%s::Usage: Entered", #Class);                                               \
    return FCoEBootUsage(parent, id, CmdHelp);                                                       \
  }

// One boot target as shown.
struct FCoEBootTarget {
  bool connect = false;
  U8 wwn[8] = {};
  U32 lun = 0;
};

// The success frame: message, the reboot flag when shown, the general parameters that
// `general` prints, then the eight targets. Every value is logged as `cls`'s display.
void DisplayFCoEBoot(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, const char* cls,
                     const char* display, bool showReboot, bool reboot, const std::function<void()>& general,
                     const FCoEBootTarget (&targets)[8]);
// A text field and an integer field of the display, each logged "%s=%s" / "%s=%d".
void FCoEBootField(MultipleCmdsProcessor* parent, const char* cls, const char* display, const char* label,
                   const OrbnStringT<char>& value);
void FCoEBootNumber(MultipleCmdsProcessor* parent, const char* cls, const char* display, const char* label,
                    U32 value);
// The error frame: the reboot flag (when shown) before the message, an empty list.
void DisplayFCoEBootError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, const char* cls,
                          bool showReboot, bool reboot, const CmdMessage* table, size_t count);

// Staged keys in the byte order of their texts, the order the file is written in.
typedef std::map<OrbnStringT<char>, OrbnStringT<char> > FCoEStagedKeys;

// "/tmp/FCoEBootCfg_<identifier as typed>": 0, or 6 for an identifier that is not a plain
// "Port_<n>_<n>_<n>_<n>".
U32 FCoEBootStagingPath(OrbnStringArray& args, OrbnStringT<char>& path);
// Writes the keys in order; the first failing write's status (19) ends it.
U32 WriteFCoEStagedKeys(const OrbnStringT<char>& path, const FCoEStagedKeys& keys, const char* cls,
                        const char* fn);
// The staged value of key: 1 found, 0 absent, -2 the file cannot be read or is not a
// private file of ours. Values are cut to 511 characters.
int ReadFCoEStagedKey(const OrbnStringT<char>& path, const char* key, OrbnStringT<char>& value);
// "BootTarget_<n>_<part>".
OrbnStringT<char> FCoETargetKey(int n, const char* part);
// Eight bytes as upper-case pairs joined by "-".
OrbnStringT<char> FCoEWwnText(const U8* wwn);
// Scans a WWN text into bytes in order, up to the first group or separator that does not
// match; the bytes after it keep their values.
void FCoEScanWwn(const OrbnStringT<char>& text, U8* wwn);
// A number as strtoul reads it: leading blanks, digits; text without digits is 0.
unsigned long FCoENumber(const OrbnStringT<char>& text);
// Whether a text is a whole WWN: eight groups of one or two hexadecimal digits joined by "-".
bool FCoEIsWwn(const OrbnStringT<char>& text);

// How an editor's option takes its value: a decimal number of at most `max`, one of `words`
// (staged in their spelling), or a WWN.
struct FCoEOption {
  const char *shortForm, *longForm;
  OrbnStringT<char> key;
  unsigned long long max;
  const char* const* words;
  bool wwn;
};
// The words of an editor: `arguments` arguments, then the options' words, kept in store.
CmdWords FCoEWordsOf(unsigned arguments, const std::vector<FCoEOption>& options, std::vector<CmdOption>& store);
// Stages the value of each option given, in order. A value the option does not take is
// refused with 6 before anything is staged, and its option is logged under cls::fn.
U32 FCoEStageOptions(OrbnStringArray& args, size_t first, const FCoEOption* options, size_t count,
                     FCoEStagedKeys& keys, const char* cls, const char* fn);
// The staged keys of the options as `set` takes them back: by each option's rule, read
// whole; a key of no option is refused. 0, 6 with the key on standard error, or 19.
U32 FCoECheckStaged(const OrbnStringT<char>& path, const std::vector<FCoEOption>& options);
extern const char* const kFCoEEnableWords[];
// The options of target n's editor: connect, port WWN and a boot LUN of at most lunMax.
std::vector<FCoEOption> FCoETargetOptions(int n, unsigned long long lunMax);
// The target editor of both families: the target number (args[1], 0 to 7), then its
// connect word, port WWN and boot LUN (at most lunMax), staged in the port's file. 0, or the
// refusal (nothing staged).
U32 FCoEUpdateTargetParams(OrbnStringArray& args, unsigned long long lunMax, const char* cls, const char* fn);

// A boot-agent record as the adapter holds it and as it is to be written (the 867xx FCoE and
// iSCSI boot sets clear the boot protocol of the port's other functions with their own).
struct BootAgentChange {
  WBA_BOOT_CFG_INFO was, now;
};
// Writes each record's new form in turn: how many were written; fewer than all when a write
// failed, its status in *st.
size_t WriteBootAgents(XmPhysicalPort& port, const std::vector<BootAgentChange>& agents, U32* st, const char* cls,
                       const char* fn);
// Puts the first `written` records back, last first; false when one of them could not be.
bool PutBackBootAgents(XmPhysicalPort& port, const std::vector<BootAgentChange>& agents, size_t written);

#endif
