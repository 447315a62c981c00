/*
 * Finds the command that a list of words addresses in a tree of leaves and groups, then runs it
 * through callbacks. GetCmdProcessor walks the tree depth first and erases the words it matches,
 * so the same args array passed on to InvokeCmdProcessor holds just what is left for the command.
 * A leaf forwards to function pointers that receive its parent group, not the leaf itself. The
 * process-wide g_uFlags steers both steps: it decides how words are matched and whether
 * engineering commands run or are listed, so it has to be set before a lookup.
 */
#include "CmdProcessor.h"

#include <stdio.h>
#include <stdlib.h>

U32 g_uFlags = 0;
volatile sig_atomic_t g_bBreakRequested = 0;

namespace {

bool SameWord(const OrbnStringT<char>& a, const OrbnStringT<char>& b) { return a.CompareNoCase(b.c_str()) == 0; }

// A node with non-zero flags runs and is listed only when it is an engineering command
// and "-eng" was given.
bool Permitted(U32 flags) {
  return flags == 0 || ((flags & 0x01) != 0 && (g_uFlags & PROG_FLAG_ENG) != 0);
}

}  // namespace

void CmdFatal(const char* what) {
  fprintf(stderr, "fendrocli: internal error: %s\n", what);
  abort();
}

// With an option, a match needs two neighbours: for option "-a" and name "list", the words "x -a
// list" give index 1, the position of the option. An option followed by another word does not end
// the search, since the same option may occur again later. With an empty option the name may stand
// anywhere.
bool IsCommandInArgs(OrbnStringArray args, OrbnStringT<char> option, OrbnStringT<char> name, int& index) {
  index = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (option.empty()) {
      if (SameWord(args[i], name)) {
        index = static_cast<int>(i);
        return true;
      }
      continue;
    }
    if (!SameWord(args[i], option)) continue;
    // The option is the last word, so no name can follow it; this also keeps the read of i + 1 in
    // range.
    if (i + 1 >= args.size()) return false;
    if (SameWord(args[i + 1], name)) {
      index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

CmdProcessor::CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, bool hidden, U32 id, U32 flags)
    : mName(name), mOption(option), mDescription(description), mHidden(hidden), mId(id),
      mFlags(flags), mParent(parent) {}

// The callbacks not passed here stay null: the initialize, uninitialize and applicability steps
// then answer 0, but CmdHelp on such a node aborts.
CmdProcessor::CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, bool hidden, U32 id, U32 flags,
                           CmdCallback doCmd, CmdUsageCallback printUsage)
    : CmdProcessor(parent, name, option, description, hidden, id, flags) {
  mDoCmd = doCmd;
  mPrintUsage = printUsage;
}

CmdProcessor::CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, bool hidden, U32 id, U32 flags,
                           CmdCallback initialize, CmdCallback uninitialize,
                           CmdCallback isApplicable, CmdCallback doCmd,
                           CmdUsageCallback printUsage, CmdCallback cmdHelp)
    : CmdProcessor(parent, name, option, description, hidden, id, flags) {
  mInitialize = initialize;
  mUninitialize = uninitialize;
  mIsApplicable = isApplicable;
  mDoCmd = doCmd;
  mPrintUsage = printUsage;
  mCmdHelp = cmdHelp;
}

// Takes no fixed hidden flag; it passes false on, and isHidden decides at each query instead.
CmdProcessor::CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags, CmdCallback initialize,
                           CmdCallback uninitialize, CmdCallback isApplicable, CmdCallback doCmd,
                           CmdUsageCallback printUsage, CmdCallback cmdHelp, CmdCallback isHidden)
    : CmdProcessor(parent, name, option, description, false, id, flags, initialize, uninitialize,
                   isApplicable, doCmd, printUsage, cmdHelp) {
  mIsHidden = isHidden;
}

CmdProcessor::~CmdProcessor() {}

MultipleCmdsProcessor* CmdProcessor::GetParent() { return mParent; }

U32 CmdProcessor::Initialize(OrbnStringArray& args) {
  return mInitialize ? mInitialize(mParent, args) : 0;
}

U32 CmdProcessor::Uninitialize(OrbnStringArray& args) {
  return mUninitialize ? mUninitialize(mParent, args) : 0;
}

// 0 means applicable, so a node without the callback can always be found and run.
U32 CmdProcessor::IsApplicable(OrbnStringArray& args) {
  return mIsApplicable ? mIsApplicable(mParent, args) : 0;
}

bool CmdProcessor::IsMultiple() { return true; }

// The callback follows the status convention: 0 means hidden, any other value visible. When set,
// it overrides mHidden. It gets an empty word list, so it cannot depend on what was typed.
bool CmdProcessor::IsHidden() {
  if (mIsHidden) {
    OrbnStringArray none;
    return mIsHidden(mParent, none) == 0;
  }
  return mHidden;
}

OrbnStringT<char> CmdProcessor::GetCmdName() { return mName; }
OrbnStringT<char> CmdProcessor::GetCmdOpt() { return mOption; }
U32 CmdProcessor::GetCmdId() { return mId; }
OrbnStringT<char> CmdProcessor::GetCmdDesc() { return mDescription; }
U32 CmdProcessor::GetCmdFlags() { return mFlags; }

U32 CmdProcessor::PrintUsage(OrbnStringArray& args, U32 id) {
  return mPrintUsage ? mPrintUsage(mParent, args, id) : 0;
}

U32 CmdProcessor::DoCmd(OrbnStringArray& args) {
  if (!mDoCmd) CmdFatal("command without handler");
  return mDoCmd(mParent, args);
}

U32 CmdProcessor::CmdHelp(OrbnStringArray& args) {
  if (!mCmdHelp) CmdFatal("command without help handler");
  return mCmdHelp(mParent, args);
}

// Keeps the pointer without copying the table, so words must outlive this node.
void CmdProcessor::SetWords(const CmdWords* words, CmdRefusalCallback refuse) {
  mWords = words;
  mRefuse = refuse;
}

U32 CmdProcessor::CheckVerbWords(OrbnStringArray& args) {
  if (mWords == nullptr) return 0;
  const U32 s = CheckCmdWords(*mWords, args);
  if (s != 0 && mRefuse != nullptr) {
    const size_t n = mName.size();
    // The last three letters of the verb choose the format in any letter case: "listcli" is
    // refused in text, "list" in XML. The length test keeps the pointer from starting before the
    // name.
    const bool text = n >= 3 && OrbnStringT<char>(mName.c_str() + n - 3).CompareNoCase("cli") == 0;
    mRefuse(mParent, args, s, text ? Serializer::OUTPUT_TEXT : Serializer::OUTPUT_XML);
  }
  return s;
}

void CmdProcessor::PrintWords() {
  // A verb with at most one argument and no options prints nothing here.
  if (mWords == nullptr || (mWords->arguments < 2 && mWords->optionCount == 0)) return;
  OrbnStringT<char> line = "  ";
  line += mName;
  if (mWords->argumentText != nullptr) {
    line += " ";
    line += mWords->argumentText;
  } else {
    // Without a text of its own, each argument gets a placeholder: a verb "set" with two arguments
    // and a value option "--mode" or "-m" prints "set <argument> <argument> [--mode|-m <value>]".
    for (unsigned i = 0; i < mWords->arguments; ++i) line += " <argument>";
  }
  for (size_t k = 0; k < mWords->optionCount; ++k) {
    const CmdOption& o = mWords->options[k];
    line += " [";
    line += o.longForm;
    if (o.shortForm != nullptr) {
      line += "|";
      line += o.shortForm;
    }
    line += o.text ? " <text>]" : " <value>]";
  }
  Output(15, "%s\r\n", line.c_str());
}

MultipleCmdsProcessor::MultipleCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name,
                                             OrbnStringT<char> option, OrbnStringT<char> description,
                                             bool hidden, U32 id, U32 flags)
    : CmdProcessor(parent, name, option, description, hidden, id, flags) {}

// Frees the list alone; the child nodes belong to whoever created them.
MultipleCmdsProcessor::~MultipleCmdsProcessor() { delete mpSubCmds; }

bool MultipleCmdsProcessor::IsMultiple() { return false; }

// A group has no usage or handler of its own. GetCmdProcessor returns leaves only, so reaching
// this or DoCmd below means a broken tree, and the program stops.
U32 MultipleCmdsProcessor::PrintUsage(OrbnStringArray&, U32) {
  CmdFatal("usage asked of a command group");
}

U32 MultipleCmdsProcessor::DoCmd(OrbnStringArray&) { CmdFatal("command group run as a command"); }

U32 MultipleCmdsProcessor::CmdHelp(OrbnStringArray& args) {
  for (CmdProcessor* child : GetSubCmdProcessors()) {
    if (child == nullptr) CmdFatal("empty entry in a command list");
    if (child->IsApplicable(args) != 0 || child->IsHidden() || !Permitted(child->GetCmdFlags()))
      continue;
    Output(15, "%-12s: ", child->GetCmdName().c_str());
    Output(15, "%s\r\n", child->GetCmdDesc().c_str());
  }
  return 0;
}

// The reference stays valid for the life of the group, so callers can fill the list through it.
std::vector<CmdProcessor*>& MultipleCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds == nullptr) mpSubCmds = new std::vector<CmdProcessor*>();
  return *mpSubCmds;
}

CmdProcessor* MultipleCmdsProcessor::GetCmdProcessor(MultipleCmdsProcessor*, OrbnStringArray& args) {
  // Worked out anew at each level from the words still left. Outside command-line mode, three
  // words start in pair mode; once a group has taken its pair, one word remains and its children
  // are matched by name alone.
  const bool pairMode = (g_uFlags & PROG_FLAG_CMDLINE) != 0 || args.size() >= 2;
  for (CmdProcessor* child : GetSubCmdProcessors()) {
    if (child == nullptr || child->IsApplicable(args) != 0) continue;
    const OrbnStringT<char> option = child->GetCmdOpt();
    const OrbnStringT<char> name = child->GetCmdName();
    bool found = false;
    // A pair may stand anywhere in args, whereas a bare name must be the first word, so later
    // arguments that happen to equal a command name are not taken for it.
    if (pairMode && !option.empty()) {
      int at = -1;
      if (IsCommandInArgs(args, option, name, at)) {
        // Both words exist here, because IsCommandInArgs succeeds with a non-empty option only
        // when a name follows it.
        args.erase(args.begin() + at, args.begin() + at + 2);
        found = true;
      }
    } else if (!args.empty() && SameWord(args[0], name)) {
      args.erase(args.begin());
      found = true;
    }
    if (!found) continue;
    // A child that answers false must really be a MultipleCmdsProcessor, as the cast below is
    // unchecked.
    if (child->IsMultiple()) return child;
    // A group: search below it; when nothing matches there, its words stay consumed and
    // the search goes on with its siblings.
    CmdProcessor* hit = static_cast<MultipleCmdsProcessor*>(child)->GetCmdProcessor(this, args);
    if (hit != nullptr) return hit;
  }
  return nullptr;
}

// Once Initialize has been called, each way out also calls Uninitialize, so a command can release
// there what it set up.
U32 MultipleCmdsProcessor::InvokeCmdProcessor(MultipleCmdsProcessor*, CmdProcessor* node,
                                              OrbnStringArray& args) {
  if (node == nullptr) return CMD_UNKNOWN;
  if (node->IsApplicable(args) != 0) return CMD_UNKNOWN;
  U32 r = node->Initialize(args);
  // The initialize status is returned and that of the cleanup dropped, so the caller sees the
  // first cause.
  if (r != 0) {
    node->Uninitialize(args);
    return r;
  }
  // A command that is not permitted ends without running its handler and without a message; the
  // result is just the cleanup status.
  if (!Permitted(node->GetCmdFlags())) return node->Uninitialize(args);
  // Tested before the word check, which could otherwise refuse "?" as a word the verb does not
  // take.
  if (!args.empty() && args[0] == "?") {
    node->PrintUsage(args, node->GetCmdId());
    node->PrintWords();
    return node->Uninitialize(args);
  }
  // Nothing is read or written for a command with a word its verb does not take.
  const U32 w = node->CheckVerbWords(args);
  if (w != 0) {
    node->PrintUsage(args, node->GetCmdId());
    node->Uninitialize(args);
    return w;
  }
  U32 s = node->DoCmd(args);
  // These three statuses mean the words were wrong or help was asked for, so the usage follows
  // what the handler printed; other failures leave it out.
  if (s == CMD_PARAM_ERROR || s == CMD_HELP || s == CMD_INVALID_PARAM)
    node->PrintUsage(args, node->GetCmdId());
  U32 u = node->Uninitialize(args);
  // The handler's failure wins; a cleanup failure shows only after a handler that returned 0.
  return s != 0 ? s : u;
}
