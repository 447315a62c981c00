/*
 * Holds the helpers that the command groups share: building commands from a table, picking the
 * host, printing help and error frames, parsing identifiers and choice words, and checking staged
 * files. Most are plain functions on their arguments; the exception is a counter raised by
 * PromptLineScope, which HostForAdapterAt consults. For staged files, callers describe the allowed
 * values with the Staged builders and pass them to CheckStagedFile, which first runs
 * CheckStagedValues and then compares each line with the values seeded earlier. A refusal is
 * reported where it is found, and the returned status tells the caller to stop.
 */
#include "CmdGroupHelpers.h"

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <vector>

#include "CmdStatus.h"
#include "FileOps.h"
#include "OrbnDebug.h"

const CmdWords kNoWords = {0, nullptr, 0};
const CmdWords kOneArgument = {1, nullptr, 0};
const CmdWords kTwoArguments = {2, nullptr, 0};
const CmdWords kThreeArguments = {3, nullptr, 0};

// Creates one command per table row and appends to both vectors: owned keeps the object alive,
// subs gets a plain pointer to it. The pointers survive growth of owned because the objects live
// on the heap. A row without a word rule gets kNoWords.
void AddCmdLeaves(MultipleCmdsProcessor* group, const CmdLeaf* table, size_t count,
                  std::vector<std::unique_ptr<CmdProcessor> >& owned, std::vector<CmdProcessor*>& subs) {
  for (size_t i = 0; i < count; ++i) {
    const CmdLeaf& l = table[i];
    owned.emplace_back(new CmdProcessor(group, l.word, "", l.description, false, l.id, 0, l.handler,
                                        l.usage));
    owned.back()->SetWords(l.words != nullptr ? l.words : &kNoWords, l.refuse);
    subs.push_back(owned.back().get());
  }
}

namespace {
// A count rather than a flag, so that when scopes nest, leaving the inner one does not end the
// outer one.
int g_promptLines = 0;
}  // namespace

PromptLineScope::PromptLineScope() { ++g_promptLines; }
PromptLineScope::~PromptLineScope() { --g_promptLines; }
bool PromptLineScope::Active() { return g_promptLines > 0; }

// On the program's command line, or while a PromptLineScope is alive, the host is looked up by the
// adapter's address; otherwise the general GetXmHost lookup is used.
VrnAutoRefCountObjPtr<XmHost> HostForAdapterAt(U32 domain, U32 bus, U32 device) {
  return (g_uFlags & PROG_FLAG_CMDLINE) || PromptLineScope::Active() ? GetXmHostAt(domain, bus, device)
                                                                     : GetXmHost();
}

U32 CmdGroupHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args, const char* mode) {
  Output(11,
         "\r\nFollowing is the list of available commands in the %s command mode.\r\n"
         "For detailed information of each command, please type 'command ?'\r\n",
         mode);
  Output(10, "All commands are case insensitive.\r\n\r\n");
  // The qualified name selects the base class's own listing, not an override or a group's static
  // CmdHelp, which itself calls this function. A null parent gets the heading only.
  return parent ? parent->MultipleCmdsProcessor::CmdHelp(args) : 0;
}

void OutputIdList(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                  const OrbnStringT<char>& structName, const OrbnStringT<char>& name,
                  const std::vector<OrbnStringT<char> >& values) {
  parent->begin_output(format);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  for (const OrbnStringT<char>& v : values) {
    parent->begin_struct_output(structName);
    parent->output_field(name, v);
    parent->end_struct_output();
  }
  parent->end_list_output();
  parent->end_output();
}

// m must point to at least six bytes. Each becomes two upper-case hex digits, so 0, 16, 24, 1, 2,
// 255 gives "00:10:18:01:02:FF".
OrbnStringT<char> MacText(const uint8_t* m) {
  OrbnStringT<char> t;
  t.Format("%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX", m[0], m[1], m[2], m[3], m[4], m[5]);
  return t;
}

// Returns what stands before the first underscore, so "Adapter_0_4_0" gives "Adapter". Fifteen
// characters at most are kept, leaving room for the terminator. Text that is empty or starts with
// an underscore gives an empty prefix, and text without one is returned whole up to that length.
OrbnStringT<char> IdentifierPrefix(const OrbnStringT<char>& id) {
  char prefix[16];
  memset(prefix, 0, sizeof prefix);
  if (sscanf(id.c_str(), "%15[^'_']", prefix) != 1) prefix[0] = '\0';
  return prefix;
}

// Common start of the list commands. host is set only when the first argument does not ask for
// help, and may be used only if CMD_SUCCESS comes back; CMD_HELP means the caller is to show help
// instead of a list.
U32 BeginListWalk(const char* group, OrbnStringArray& args, VrnAutoRefCountObjPtr<XmHost>& host) {
  OrbnDebug::Print(1, "%s::CmdListCommon: Entered", group);
  if (!args.empty() && IsInvokingHelp(args[0])) {
    OrbnDebug::Print(1, "%s::CmdListCommon: Invoking Help", group);
    return CMD_HELP;
  }
  host = GetXmHost();
  if (host.IsEmpty()) {
    OrbnDebug::Print(4, "%s::CmdListCommon: Host is NULL", group);
    return CMD_HOST_NOT_FOUND;
  }
  return CMD_SUCCESS;
}

namespace {
// [p, end) as one number: -1 when it is not plain decimal digits (at least one; %u would take
// a blank or a sign too), 0 when they do not fit in 32 bits, 1 when they do.
int PlainU32(const char* p, const char* end) {
  if (p >= end) return -1;
  uint64_t v = 0;
  for (; p < end; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    // Adding stops once the value has passed 32 bits, so v cannot wrap however long the text is,
    // while the loop still checks the remaining characters. "4294967295" gives 1, "4294967296"
    // gives 0 and "12a" gives -1.
    if (v <= 0xFFFFFFFFull) v = v * 10 + static_cast<unsigned>(*p - '0');
  }
  return v > 0xFFFFFFFFull ? 0 : 1;
}
}  // namespace

// Splits "prefix_n_n_n" into its parts. prefix needs 16 bytes and must arrive as an empty string,
// since a scan that matches nothing leaves it untouched. Numbers absent from the text keep the
// caller's values. Both results need checking: an emptied prefix means the text is no identifier,
// and false means that a number is not plain or does not fit in 32 bits.
bool ScanIdentifier(const char* text, char* prefix, U32* numbers, int count) {
  U32 n[4] = {0, 0, 0, 0};
  // -1 marks a number the scan never reached, because %n stores nothing once matching has stopped.
  int end[4] = {-1, -1, -1, -1};
  if (count > 4) count = 4;
  for (int i = 0; i < count; ++i) n[i] = numbers[i];
  sscanf(text, "%15[^'_']_%u%n_%u%n_%u%n_%u%n", prefix, &n[0], &end[0], &n[1], &end[1], &n[2], &end[2],
         &n[3], &end[3]);
  for (int i = 0; i < count; ++i) numbers[i] = n[i];
  // Each number runs from just after its "_" to where the scan stood after it.
  size_t at = strlen(prefix);
  bool fits = true, plain = true;
  // For "Adapter_0_4_0" and three numbers, the prefix length is 7 and the ends are 9, 11 and 13.
  // The digits checked are therefore at 8, 10 and 12, and position 13 is the terminator, so the
  // prefix stands.
  for (int i = 0; i < count && end[i] >= 0 && plain; ++i) {
    const int number = PlainU32(text + at + 1, text + end[i]);
    plain = number >= 0;
    fits = fits && number > 0;
    at = static_cast<size_t>(end[i]);
  }
  // A number that is no plain one, or any text after the numbers read ("Adapter_0_4_0_1",
  // "Adapter_x_4_0"): no identifier of any kind.
  if (!plain || text[at] != '\0') prefix[0] = '\0';
  return fits;
}

// Looks up the usage text by command id. A null text stands for the group's help, which is run
// with no arguments. CMD_NO_USAGE tells the caller that nothing was printed.
U32 CmdGroupUsage(MultipleCmdsProcessor* parent, U32 id, CmdCallback help, const CmdUsage* table, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (table[i].id != id) continue;
    if (table[i].text == nullptr) {
      OrbnStringArray none;
      help(parent, none);
    } else {
      Output(15, "%s", table[i].text);
    }
    return 0;
  }
  return CMD_NO_USAGE;
}

// The first entry with the code wins; the fallback is returned as given, so a null fallback would
// reach the caller.
const char* CmdMessageFor(U32 code, const CmdMessage* table, size_t count, const char* fallback) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].text;
  return fallback;
}

// Writes a failure in the same shape as a success, with an empty list in the data field. The
// optional callbacks add fields: before runs ahead of the message, extra between the message and
// the data. Both run inside the open structure and must close whatever they open.
void OutputErrorFrame(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                      const OrbnStringT<char>& structName, const OrbnStringT<char>& messageLabel,
                      const OrbnStringT<char>& message, const OrbnStringT<char>& dataField, const char* cls,
                      const std::function<void()>& extra, const std::function<void()>& before) {
  parent->begin_output(format);
  parent->begin_struct_output(structName);
  if (before) before();
  parent->output_field(messageLabel, message);
  OrbnDebug::Print(1, "%s::%s: %s=%s", cls, "DisplayError", messageLabel.c_str(), message.c_str());
  if (extra) extra();
  parent->begin_field_output(dataField);
  parent->begin_list_output(Serializer::LIST_STRUCTURE);
  parent->end_list_output();
  parent->end_field_output();
  parent->end_struct_output();
  parent->end_output();
}

void OutputMessageError(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                        const OrbnStringT<char>& structName, const OrbnStringT<char>& dataField, const char* cls,
                        U32 code, const CmdMessage* table, size_t count) {
  OrbnDebug::Print(1, "%s::%s: Entered", cls, "DisplayError");
  OutputErrorFrame(parent, format, structName, "Message", CmdMessageFor(code, table, count, "Failed, Unknown"),
                   dataField, cls);
  OrbnDebug::Print(1, "%s::%s: Exiting", cls, "DisplayError");
}

OrbnStringT<char> LowerCopy(const OrbnStringT<char>& text) {
  OrbnStringT<char> out = text;
  out.MakeLower();
  return out;
}

// Joins a display name into one word, so "Half Duplex" becomes "Half_Duplex". Listing, showing and
// selecting all go through here, which keeps a printed choice acceptable as input.
OrbnStringT<char> ChoiceWord(const OrbnStringT<char>& name) {
  OrbnStringT<char> w = name;
  w.Replace(' ', '_');
  return w;
}

OrbnStringT<char> JoinedChoices(const ADVANCED_PARAM_INFO& param, const char* leaveOut) {
  OrbnStringT<char> out;
  bool first = true;
  for (size_t i = 0; i < param.EnumNames.size(); ++i) {
    // leaveOut is compared with the raw name, before spaces are replaced. Since the first name may
    // be the one dropped, the comma depends on a flag and not on the index.
    if (leaveOut != nullptr && param.EnumNames[i] == leaveOut) continue;
    if (!first) out += ",";
    out += ChoiceWord(param.EnumNames[i]);
    first = false;
  }
  return out;
}

OrbnStringT<char> CurrentChoice(const ADVANCED_PARAM_INFO& param) {
  for (size_t i = 0; i < param.EnumValues.size() && i < param.EnumNames.size(); ++i)
    if (param.EnumValues[i] == param.EnumCurrentValue) return ChoiceWord(param.EnumNames[i]);
  return OrbnStringT<char>();
}

// Sets the current value and returns the index of the match. With no match it returns -1 and
// leaves param unchanged; if two names give the same word, the first is taken.
int SelectChoice(ADVANCED_PARAM_INFO& param, const OrbnStringT<char>& word) {
  for (size_t i = 0; i < param.EnumNames.size() && i < param.EnumValues.size(); ++i)
    if (ChoiceWord(param.EnumNames[i]) == word) {
      param.EnumCurrentValue = param.EnumValues[i];
      return static_cast<int>(i);
    }
  return -1;
}

StagedRule StagedNumber(const std::string& key, unsigned long long max) {
  StagedRule r;
  r.key = key;
  r.max = max;
  return r;
}

// Accepts a 32-bit word written signed or unsigned, from -2147483648 to 4294967295, so "-1" and
// "4294967295" both pass.
StagedRule StagedWord32(const std::string& key) {
  StagedRule r = StagedNumber(key, 0xFFFFFFFFull);
  r.min = -2147483648LL;
  return r;
}

// The array must end with a null pointer, because CheckStagedValues walks it until it meets one.
StagedRule StagedWords(const std::string& key, const char* const* words) {
  StagedRule r;
  r.key = key;
  r.words = words;
  return r;
}

StagedRule StagedText(const std::string& key, const std::string& what,
                      std::function<bool(const std::string&)> accept, bool secret) {
  StagedRule r;
  r.key = key;
  r.what = what;
  r.accept = std::move(accept);
  r.secret = secret;
  return r;
}

namespace {
// A whole decimal number from min to max, read without wrapping.
bool WholeNumber(const char* p, long long min, unsigned long long max) {
  // A minus sign is consumed only if the range goes below zero; otherwise it reaches the digit
  // test and is refused. A sign alone is refused by the next check.
  const bool negative = *p == '-' && min < 0;
  if (negative) ++p;
  if (*p == '\0') return false;
  unsigned long long v = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    const unsigned d = static_cast<unsigned>(*p - '0');
    // Tested before multiplying, so that a number too large for 64 bits is refused instead of
    // wrapping into the range.
    if (v > (0xFFFFFFFFFFFFFFFFull - d) / 10) return false;
    v = v * 10 + d;
  }
  // Adding 1 before negating avoids overflow when min is the lowest 64-bit value. For -2147483648
  // the sum is 2147483647 + 1, so "-2147483648" passes and "-2147483649" does not.
  if (negative) return v <= static_cast<unsigned long long>(-(min + 1)) + 1;
  return v <= max;
}
}  // namespace

// Tests each rule's key in the staged file and stops at the first bad value, which it reports
// itself. An accept function takes precedence over a word list, and the numeric range applies when
// neither is set.
U32 CheckStagedValues(const OrbnStringT<char>& path, const std::vector<StagedRule>& rules) {
  // Room for the longest value any staging file holds (a VLAN id pool).
  std::vector<char> buf(32768, 0);
  for (const StagedRule& r : rules) {
    const int rc = FileOps::ReadStagedValue(path, r.key.c_str(), buf.data(), buf.size());
    if (rc == -2) return CMD_FILE_FAILED;
    // Only an answer of 1 has a value to test. Other answers apart from -2 skip the rule, so this
    // function does not insist that a key be present.
    if (rc != 1) continue;
    const std::string v = buf.data();
    bool ok = false;
    std::string what;
    if (r.accept) {
      ok = r.accept(v);
      what = r.what.empty() ? "valid" : r.what;
    } else if (r.words) {
      what = "one of";
      // The loop goes on after a match because it also builds the list of allowed words for the
      // message.
      for (const char* const* w = r.words; *w; ++w) {
        ok = ok || strcasecmp(v.c_str(), *w) == 0;
        what += std::string(w == r.words ? " " : ", ") + *w;
      }
    } else {
      ok = WholeNumber(v.c_str(), r.min, r.max);
      what = "a number from " + std::to_string(r.min) + " to " + std::to_string(r.max);
    }
    if (ok) continue;
    // The value of a secret key is kept out of the refusal; only the key and the expectation are
    // shown.
    if (r.secret)
      ReportRefusal(path.c_str(), "%s is not %s", r.key.c_str(), what.c_str());
    else
      ReportRefusal(path.c_str(), "%s=%s is not %s", r.key.c_str(), v.c_str(), what.c_str());
    OrbnDebug::Print(4, "CheckStagedValues: %s refused", r.key.c_str());
    return CMD_INVALID_PARAM;
  }
  return 0;
}

StagedEdit AnyStagedValue(const std::string& key) {
  StagedEdit e;
  e.key = key;
  e.take = [](const std::string&, std::string&) { return true; };
  return e;
}

// Accepts a staged file only if its values pass the rules and each key's first line is either
// unchanged from the seeded value or a change its edit agrees to. The first line refused ends the
// check with CMD_INVALID_PARAM; 0 means that the whole file was accepted.
U32 CheckStagedFile(const OrbnStringT<char>& path, const std::vector<StagedRule>& rules, const SeededKeys& seeded,
                    const std::vector<StagedEdit>& edits) {
  U32 rc = CheckStagedValues(path, rules);
  if (rc != 0) return rc;
  std::vector<std::pair<std::string, std::string> > pairs;
  std::vector<std::string> rests;
  const int read = FileOps::ReadStagedPairs(path, pairs, rests);
  if (read == -2) return CMD_FILE_FAILED;
  // The lookup finds keys in any letter case.
  std::map<std::string, const std::string*> own;
  // The maps hold pointers into the arguments, not copies. Keys that differ only in letter case
  // fall together, and the later one replaces the earlier.
  for (const auto& kv : seeded) own[LowerCopy(kv.first.c_str()).c_str()] = &kv.second;
  std::map<std::string, const StagedRule*> ruled;
  for (const StagedRule& r : rules) ruled[LowerCopy(r.key.c_str()).c_str()] = &r;
  std::map<std::string, const StagedEdit*> edit;
  for (const StagedEdit& e : edits) edit[LowerCopy(e.key.c_str()).c_str()] = &e;
  std::map<std::string, bool> seen;
  for (size_t i = 0; i < pairs.size(); ++i) {
    const auto& kv = pairs[i];
    const std::string lower = LowerCopy(kv.first.c_str()).c_str();
    // The reader takes the first line of a key.
    if (seen[lower]) continue;
    seen[lower] = true;
    const auto o = own.find(lower);
    const auto r = ruled.find(lower);
    // An edit alone does not make a key known: it must have been seeded or have a rule.
    if (o == own.end() && r == ruled.end()) {
      ReportRefusal(path.c_str(), "%s is not a key of this file", kv.first.c_str());
      OrbnDebug::Print(4, "CheckStagedFile: %s refused", kv.first.c_str());
      return CMD_INVALID_PARAM;
    }
    const auto e = edit.find(lower);
    const bool secret = (e != edit.end() && e->second->secret) || (r != ruled.end() && r->second->secret);
    // Text after a value on its line would be dropped by the reader; the line as seeded is
    // taken as it always was.
    if (!rests[i].empty()) {
      // A seeded value may itself contain a blank. If "a b" was seeded, the line reads as value
      // "a" and rest "b", and joining them again shows that it is unchanged.
      if (o != own.end() && *o->second == kv.second + " " + rests[i]) continue;
      if (secret)
        ReportRefusal(path.c_str(), "%s: text follows the value", kv.first.c_str());
      else
        ReportRefusal(path.c_str(), "%s=%s: text follows the value (\"%s\")", kv.first.c_str(), kv.second.c_str(),
                      rests[i].c_str());
      OrbnDebug::Print(4, "CheckStagedFile: %s refused", kv.first.c_str());
      return CMD_INVALID_PARAM;
    }
    // A word is the same setting in any letter case.
    const bool word = r != ruled.end() && r->second->words != nullptr;
    if (o != own.end() && (word ? strcasecmp(o->second->c_str(), kv.second.c_str()) == 0 : *o->second == kv.second))
      continue;
    // Default reason when no edit exists for the key. An edit that declines may replace it with
    // its own, since why is passed by reference. A ruled key that was not seeded also comes
    // through here and so needs an edit to be accepted.
    std::string why = "the setting is read-only";
    if (e != edit.end() && e->second->take(kv.second, why)) continue;
    if (secret)
      ReportRefusal(path.c_str(), "%s: %s", kv.first.c_str(), why.c_str());
    else
      ReportRefusal(path.c_str(), "%s=%s: %s", kv.first.c_str(), kv.second.c_str(), why.c_str());
    OrbnDebug::Print(4, "CheckStagedFile: %s refused", kv.first.c_str());
    return CMD_INVALID_PARAM;
  }
  return 0;
}
