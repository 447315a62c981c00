// Pieces every command group repeats: its leaf commands, its help banner and the
// one-field list it prints.
#ifndef ZESXCLI_CMDGROUPHELPERS_H
#define ZESXCLI_CMDGROUPHELPERS_H

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CmdProcessor.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmHost.h"
#include "XmRecords.h"
#include "OrbnStringT.h"

// One leaf command of a group, as shown by help, with the words it takes (none without
// them) and how it shows their refusal.
struct CmdLeaf {
  const char* word;
  U32 id;
  CmdCallback handler;
  CmdUsageCallback usage;
  const char* description;
  const CmdWords* words = nullptr;
  CmdRefusalCallback refuse = nullptr;
};

// A refusal shown by a group's error display of a status alone.
template <void (*Display)(MultipleCmdsProcessor*, U32, Serializer::eOutputFormat)>
void RefuseBy(MultipleCmdsProcessor* parent, const OrbnStringArray&, U32 status, Serializer::eOutputFormat format) {
  Display(parent, status, format);
}

// The words of the common verb shapes: none, an identifier, an identifier and one more
// argument, an identifier with a name and its value.
extern const CmdWords kNoWords;
extern const CmdWords kOneArgument;
extern const CmdWords kTwoArguments;
extern const CmdWords kThreeArguments;

// A refusal shown by a group's error display that may show the reboot flag: shown (as not
// required) on the verbs that write, left out on the others.
template <void (*Display)(MultipleCmdsProcessor*, U32, Serializer::eOutputFormat, bool, bool), bool showReboot>
void RefuseIn(MultipleCmdsProcessor* parent, const OrbnStringArray&, U32 status, Serializer::eOutputFormat format) {
  Display(parent, status, format, showReboot, false);
}

// Makes the leaves of group, keeps them in owned and lists them, in table order, in subs.
void AddCmdLeaves(MultipleCmdsProcessor* group, const CmdLeaf* table, size_t count,
                  std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs);

// The host for a command that acts on the adapter at domain:bus:device alone. A run of one
// command line, and a prompt line (which ends with its host), refresh only the adapters that
// may be there; elsewhere the host may outlive the command and a later one need them all.
VrnAutoRefCountObjPtr<XmHost> HostForAdapterAt(U32 domain, U32 bus, U32 device);

// While one lives, a prompt line runs: the host it builds is destroyed when the line ends.
class PromptLineScope {
 public:
  PromptLineScope();
  ~PromptLineScope();
  PromptLineScope(const PromptLineScope&) = delete;
  PromptLineScope& operator=(const PromptLineScope&) = delete;
  static bool Active();
};

// The help banner of "<mode> command mode" followed by the group's own command list.
U32 CmdGroupHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args, const char* mode);

// A list of structures named structName, each holding the one field name=value.
void OutputIdList(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                  const OrbnStringT<char>& structName, const OrbnStringT<char>& name,
                  const std::vector<OrbnStringT<char> >& values);

// One usage line of a group, by command id; a null text runs the group's help instead.
struct CmdUsage {
  U32 id;
  const char* text;
};

// The usage callback of a group: the line of that id at output level 15 (or the help), 0;
// CMD_NO_USAGE for an id without one.
U32 CmdGroupUsage(MultipleCmdsProcessor* parent, U32 id, CmdCallback help, const CmdUsage* table, size_t count);

// One message of an information command's error frame, by status code.
struct CmdMessage {
  U32 code;
  const char* text;
};

// The text of `code` in the table, else `fallback`.
const char* CmdMessageFor(U32 code, const CmdMessage* table, size_t count, const char* fallback);

// The error frame of an information command: its outer structure with what `before` adds,
// the message, what `extra` adds after it, and an empty list of structures in the data
// field. The message is logged as "<cls>::DisplayError: <label>=<text>".
void OutputErrorFrame(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                      const OrbnStringT<char>& structName, const OrbnStringT<char>& messageLabel,
                      const OrbnStringT<char>& message, const OrbnStringT<char>& dataField, const char* cls,
                      const std::function<void()>& extra = nullptr, const std::function<void()>& before = nullptr);

// The error frame of a group whose error display holds the message alone: the text of
// `code` in the table (else "Failed, Unknown") under "Message", logged between
// "<cls>::DisplayError: Entered" and "...: Exiting".
void OutputMessageError(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                        const OrbnStringT<char>& structName, const OrbnStringT<char>& dataField, const char* cls,
                        U32 code, const CmdMessage* table, size_t count);

// The choices of an enumerated parameter as typed and shown: blanks become "_".
OrbnStringT<char> ChoiceWord(const OrbnStringT<char>& name);
// Its choice words joined with ",", without the choice named leaveOut when one is given.
OrbnStringT<char> JoinedChoices(const ADVANCED_PARAM_INFO& param, const char* leaveOut = nullptr);
// The word of the first choice whose value is the current one; empty when none is.
OrbnStringT<char> CurrentChoice(const ADVANCED_PARAM_INFO& param);
// Makes the choice whose word equals `word` exactly the current value: its index, or -1.
int SelectChoice(ADVANCED_PARAM_INFO& param, const OrbnStringT<char>& word);

// A copy with ASCII A to Z lower-cased.
OrbnStringT<char> LowerCopy(const OrbnStringT<char>& text);

// Six bytes as upper-case two-digit pairs joined by ":".
OrbnStringT<char> MacText(const uint8_t* mac);

// The part of an identifier before its first "_" or "'", at most 15 characters.
OrbnStringT<char> IdentifierPrefix(const OrbnStringT<char>& id);

// The start every list walker shares: logs "<group>::CmdListCommon: Entered", answers a
// help word first with CMD_HELP, then takes the host (CMD_HOST_NOT_FOUND when there is
// none). CMD_SUCCESS when the walk may go on.
U32 BeginListWalk(const char* group, OrbnStringArray& args, VrnAutoRefCountObjPtr<XmHost>& host);

// Reads an object identifier "<word>_<n>_<n>..." as sscanf with "%15[^'_']_%u_%u..." reads
// it: prefix (16 bytes) gets the word, numbers[0..count-1] the numbers read (count at most
// 4; a number not read keeps its value). False when a number read does not fit in 32 bits:
// sscanf would cut it onto another object, so such an identifier names nothing. A number that
// is not plain decimal digits (sscanf takes a blank or a sign too) or any text after the
// numbers read leaves prefix empty: the text is no identifier of any kind.
bool ScanIdentifier(const char* text, char* prefix, U32* numbers, int count);

// How `set` takes a staged value back, as the editors stage it: a whole decimal number from
// min to max (a minus sign only where min is negative), one of `words` (any letter case), or
// a text `accept` takes. The value of a secret is never shown.
struct StagedRule {
  std::string key;
  long long min = 0;
  unsigned long long max = 0;
  const char* const* words = nullptr;
  std::function<bool(const std::string&)> accept;
  std::string what;  // what `accept` takes, for the refusal
  bool secret = false;
};
StagedRule StagedNumber(const std::string& key, unsigned long long max);
// A 32-bit field the seeding writes as signed decimal: -2147483648 to 4294967295.
StagedRule StagedWord32(const std::string& key);
StagedRule StagedWords(const std::string& key, const char* const* words);
StagedRule StagedText(const std::string& key, const std::string& what,
                      std::function<bool(const std::string&)> accept, bool secret = false);
// Each key of the rules that the file holds, checked whole before anything narrows it: 0;
// 6 for the first value its rule does not take ("<file>: KEY=VALUE is not ..." on standard
// error); 19 when the file cannot be read.
U32 CheckStagedValues(const OrbnStringT<char>& path, const std::vector<StagedRule>& rules);

// The keys of a staging file with the values an edit would seed from the device now.
typedef std::map<std::string, std::string> SeededKeys;
// How an editor takes a new value of a key: true when it could stage `value`; else `why`
// says what it takes (or that the setting is read-only).
typedef std::function<bool(const std::string& value, std::string& why)> StagedEditRule;
struct StagedEdit {
  std::string key;
  StagedEditRule take;
  bool secret = false;
};
// The file as `set` takes it: the rules as CheckStagedValues applies them; then each key of
// the file (any letter case, as the lookup finds it) must be one of `seeded` or of the rules,
// and each value that differs from the seeded one (a word of a rule's in any letter case)
// must be one its edit takes. A key without
// an edit is read-only: only its seeded value is taken. 0; 6 for the first key refused, named
// with the reason on standard error; 19 when the file cannot be read.
U32 CheckStagedFile(const OrbnStringT<char>& path, const std::vector<StagedRule>& rules, const SeededKeys& seeded,
                    const std::vector<StagedEdit>& edits);
// An edit that takes any value (one the rules or the reader check).
StagedEdit AnyStagedValue(const std::string& key);

#endif
