/*
 * Runs the command tree from its root, either for one command line or as a prompt loop. Initialize
 * creates the five groups and must come before the first GetSubCmdProcessors call, which puts them
 * in a list after the built-in commands. DoCmd then picks the prompt or a single run; both end in
 * ExecCmd, which finds the node for the words and invokes it. At the prompt, each line is read,
 * logged with secrets masked, split into words and run, and the host data is dropped before the
 * next one. Uninitialize releases the groups.
 */
#include "MainCmdsProcessor.h"

#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "AdapterCmdsProcessor.h"
#include "CmdGroupHelpers.h"
#include "FCoECmdsProcessor.h"
#include "FileOps.h"
#include "ISCSICmdsProcessor.h"
#include "NdisCmdsProcessor.h"
#include "OrbnDebug.h"
#include "OrbnHostFile.h"
#include "PhysicalPortCmdsProcessor.h"
#include "XmHost.h"
#include "zvos.h"

MainCmdsProcessor* MainCmdsProcessor::mpMainCmdsProcessor = nullptr;
AdapterCmdsProcessor* MainCmdsProcessor::mpAdapterCmdsProcessor = nullptr;
PhysicalPortCmdsProcessor* MainCmdsProcessor::mpPhysicalPortCmdsProcessor = nullptr;
NdisCmdsProcessor* MainCmdsProcessor::mpNdisCmdsProcessor = nullptr;
FCoECmdsProcessor* MainCmdsProcessor::mpFCoECmdsProcessor = nullptr;
ISCSICmdsProcessor* MainCmdsProcessor::mpISCSICmdsProcessor = nullptr;

namespace {

const char kParamError[] = "Command parameter Error!\r\n";
const char kParseError[] = "Error parsing command input string!\n";
const char kHelpDesc[] = "list of available commands";

// Shared by the parser and the log masking, which must agree on where words end.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void LogBreak() { OrbnDebug::Print("\r\nBreaking...\r\n"); }

// Clears the group's slot in the list before deleting it, so the list never keeps a dangling
// pointer. The slot becomes null and is not erased, so the list keeps its length. The list may be
// null when no command was ever looked up.
template <class T>
void DeleteGroup(T*& group, std::vector<CmdProcessor*>* list) {
  if (list)
    for (CmdProcessor*& entry : *list)
      if (entry == group) entry = nullptr;
  delete group;
  group = nullptr;
}

}  // namespace

char** ParseCommandLineToArgv(const char* line, int& argc) {
  argc = 0;
  if (line == nullptr) line = "";
  const size_t n = strlen(line);
  // Words need a separator between them, so n characters hold at most (n + 1) / 2 words, and one
  // more slot takes the closing null. For "a b c", n is 5 and slots is 4: three words and the
  // null.
  const size_t slots = (n + 2) / 2 + 1;
  // The texts follow the pointers in the same block. Each terminator takes the place of a
  // separator, except the last word's, which the extra bytes cover.
  char** argv = static_cast<char**>(malloc(slots * sizeof(char*) + n + 2));
  if (argv == nullptr) return nullptr;
  char* out = reinterpret_cast<char*>(argv + slots);
  size_t count = 0;
  bool quoted = false;
  bool inWord = false;
  for (const char* p = line; *p; ++p) {
    const char c = *p;
    // A quote starts a word even when nothing follows, so "" yields an empty word. Inside a word
    // it only toggles grouping: a"b c"d becomes the single word ab cd.
    if (c == '"') {
      if (!inWord) {
        argv[count++] = out;
        inWord = true;
      }
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsSeparator(c)) {
      if (inWord) {
        *out++ = '\0';
        inWord = false;
      }
      continue;
    }
    if (!inWord) {
      argv[count++] = out;
      inWord = true;
    }
    *out++ = c;
  }
  // An unclosed quote refuses the whole line; argc is still 0 here.
  if (quoted) {
    free(argv);
    return nullptr;
  }
  // The last word has no separator after it to trigger its terminator.
  if (inWord) *out++ = '\0';
  argv[count] = nullptr;
  argc = static_cast<int>(count);
  return argv;
}

// The prompt line as the log copy keeps it: on the iSCSI boot editors' lines the word after
// a CHAP secret option is masked, quotes and all.
std::string LineForLog(const char* line) {
  // begin and end are offsets into the raw line, quotes included, while text is the word without
  // quotes, used for comparing.
  struct Word {
    size_t begin, end;
    std::string text;
  };
  std::vector<Word> words;
  // Splits by the same rules as ParseCommandLineToArgv, but an unclosed quote is no error here: a
  // line the parser will refuse is still logged, and so still needs masking.
  bool quoted = false, inWord = false;
  for (size_t i = 0; line[i] != '\0'; ++i) {
    const char c = line[i];
    if (!quoted && IsSeparator(c)) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      words.push_back({i, i, ""});
      inWord = true;
    }
    if (c == '"')
      quoted = !quoted;
    else
      words.back().text += c;
    words.back().end = i + 1;
  }
  bool editor = false;
  for (const Word& w : words)
    for (const char* verb : {"setinitparams", "setinitparamscli", "settgtparams", "settgtparamscli"})
      if (strcasecmp(w.text.c_str(), verb) == 0) editor = true;
  std::string out(line);
  if (!editor) return out;
  // Goes from the last word to the second, because a replacement can change the line's length and
  // would shift the offsets of later words. The first word has no option before it. For example,
  // settgtparams -w "a b" is logged as settgtparams -w ********.
  for (size_t i = words.size(); i-- > 1;) {
    const char* option = words[i - 1].text.c_str();
    if (strcasecmp(option, "--chap-secret") != 0 && strcasecmp(option, "-w") != 0) continue;
    out.replace(words[i].begin, words[i].end - words[i].begin, "********");
  }
  return out;
}

void Panic(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  exit(-1);
}

// The null parent marks this node as the root of the tree.
MainCmdsProcessor::MainCmdsProcessor()
    : MultipleCmdsProcessor(nullptr, "main", "", "the main commands processor", false, 0, 0) {}

// A log opened by the log command stays open across commands, until it is replaced, closed or the
// root goes.
MainCmdsProcessor::~MainCmdsProcessor() { CloseLogFile(); }

MainCmdsProcessor* MainCmdsProcessor::getMainCmdsProcessor() {
  if (mpMainCmdsProcessor == nullptr) mpMainCmdsProcessor = new MainCmdsProcessor();
  return mpMainCmdsProcessor;
}

// Resetting the pointer lets a later getMainCmdsProcessor build a new root. The five group
// pointers are cleared by Uninitialize, not here.
void MainCmdsProcessor::destroyMainCmdsProcessor() {
  delete mpMainCmdsProcessor;
  mpMainCmdsProcessor = nullptr;
}

U32 MainCmdsProcessor::Initialize(OrbnStringArray&) {
  // No discovery here: the first command that needs the host builds it (GetXmHost), and
  // help, version, q and usage errors need none.
  mpAdapterCmdsProcessor = new AdapterCmdsProcessor(
      this, "adapter", "-t", "use this command to get/set/list Zavren adapters", 0, 0);
  mpPhysicalPortCmdsProcessor = new PhysicalPortCmdsProcessor(
      this, "port", "-t", "use this command to get/set/list Zavren ports", 0, 0);
  mpNdisCmdsProcessor = new NdisCmdsProcessor(
      this, "nic", "-t", "use this command to get/set/list NIC information of Zavren adapters", 0, 0);
  mpFCoECmdsProcessor = new FCoECmdsProcessor(
      this, "fcoe", "-t", "use this command to get/set/list FCoE information of Zavren adapters", 0, 0);
  mpISCSICmdsProcessor = new ISCSICmdsProcessor(
      this, "iscsi", "-t", "use this command to get/set/list iSCSI information of Zavren adapters", 0, 0);
  return 0;
}

U32 MainCmdsProcessor::Uninitialize(OrbnStringArray&) {
  DestroyXmHost();
  DeleteGroup(mpAdapterCmdsProcessor, mpSubCmds);
  DeleteGroup(mpPhysicalPortCmdsProcessor, mpSubCmds);
  DeleteGroup(mpNdisCmdsProcessor, mpSubCmds);
  DeleteGroup(mpFCoECmdsProcessor, mpSubCmds);
  DeleteGroup(mpISCSICmdsProcessor, mpSubCmds);
  return 0;
}

// Built once, at the first call, from the group pointers as they are then. mBuiltins owns the
// built-in commands and the static pointers hold the groups; the list itself only refers to them.
std::vector<CmdProcessor*>& MainCmdsProcessor::GetSubCmdProcessors() {
  if (mpSubCmds != nullptr) return *mpSubCmds;
  mpSubCmds = new std::vector<CmdProcessor*>();
  struct Builtin {
    const char* word;
    const char* description;
    bool hidden;
    U32 id;
    CmdCallback handler;
  };
  // The id selects the text in Usage, so the two must change together. The help words share id 0,
  // and all but "help" itself are marked hidden.
  const Builtin builtins[] = {
      {"q", "quit the program", false, 1, CmdQuit},
      {"log", "log all command input and output to a file", false, 2, CmdLog},
      {"version", "display version of this program", false, 3, CmdVersion},
      {"help", kHelpDesc, false, 0, CmdHelp},
      {"?", kHelpDesc, true, 0, CmdHelp},
      {"/h", kHelpDesc, true, 0, CmdHelp},
      {"/help", kHelpDesc, true, 0, CmdHelp},
      {"/?", kHelpDesc, true, 0, CmdHelp},
  };
  for (const Builtin& b : builtins) {
    // The raw pointer put in the list stays valid when mBuiltins grows, since only the unique_ptr
    // moves, not the command.
    mBuiltins.emplace_back(
        new CmdProcessor(this, b.word, "", b.description, b.hidden, b.id, 0, b.handler, Usage));
    mpSubCmds->push_back(mBuiltins.back().get());
  }
  mpSubCmds->push_back(mpAdapterCmdsProcessor);
  mpSubCmds->push_back(mpPhysicalPortCmdsProcessor);
  mpSubCmds->push_back(mpNdisCmdsProcessor);
  mpSubCmds->push_back(mpFCoECmdsProcessor);
  mpSubCmds->push_back(mpISCSICmdsProcessor);
  return *mpSubCmds;
}

U32 MainCmdsProcessor::DoCmd(OrbnStringArray& args) {
  // The prompt needs both no command-line flag and no words. An empty line with the flag set goes
  // on to ExecCmd.
  if ((g_uFlags & PROG_FLAG_CMDLINE) == 0 && args.empty()) return HandleInteractiveCmds(this);
  // Checked here and not in ExecCmd, so that q and version still run when typed at the prompt.
  if (IsCommandDone(args)) return 0;
  return ExecCmd(args);
}

U32 MainCmdsProcessor::PrintUsage(OrbnStringArray&, U32) {
  Output(15, "Usage: legacy\r\n    legacy commands are supported in this mode.\r\n");
  return 0;
}

U32 MainCmdsProcessor::ExecCmd(OrbnStringArray& args) {
  // GetCmdProcessor takes matched words out of args, so this copy is what lets the message below
  // quote the full line.
  const OrbnStringArray typed = args;
  CmdProcessor* node = GetCmdProcessor(this, args);
  if (node == nullptr) {
    Output(12, "Unknown command or invalid target identifier!\r\n");
    // The search leaves the words that matched nothing: the first of them is the one mistyped.
    if (args.empty()) {
      OrbnStringT<char> line;
      for (const OrbnStringT<char>& w : typed) line += (line.empty() ? "" : " ") + w;
      ReportRefusal(line.c_str(), "names a group, not one of its commands (\"help\" lists them)");
    }
    else if (args[0].c_str()[0] == '-' && args.size() > 1)
      ReportRefusal((args[0] + " " + args[1]).c_str(), "no group of that name here (\"help\" lists the groups)");
    else
      ReportRefusal(args[0].c_str(), "no command of that name here (\"help\" lists the commands)");
    return CMD_UNKNOWN;
  }
  return InvokeCmdProcessor(this, node, args);
}

bool MainCmdsProcessor::IsCommandDone(OrbnStringArray& args) {
  for (const OrbnStringT<char>& w : args)
    if (w.CompareNoCase("version") == 0 || w.CompareNoCase("q") == 0) return true;
  return false;
}

OrbnStringT<char> MainCmdsProcessor::GetPrompt() { return "$"; }

bool MainCmdsProcessor::ConvertCmdLineToStrArray(OrbnStringT<char> line, OrbnStringArray& words) {
  int argc = 0;
  char** argv = ParseCommandLineToArgv(line.c_str(), argc);
  if (argv == nullptr) return false;
  for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
  free(argv);
  return true;
}

int MainCmdsProcessor::ReadPromptLine(char* buf, int size) {
  // Clears an earlier end-of-file or error mark, which could otherwise make every later read fail
  // at once.
  clearerr(stdin);
  // Counted as read, not by strlen: a NUL byte must neither hide the line's length nor
  // leave the rest of the line to be read as a line of its own.
  int n = 0;
  while (n < size - 1) {
    const int c = getc(stdin);
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buf[n] = '\0';
  if (n == 0) return 0;
  // With the prompt's 2048-byte buffer, 2046 characters and their line end fit whole. A line of
  // 2047 characters fills the buffer and is settled below, and one of 2048 is refused.
  if (buf[n - 1] == '\n' || n < size - 1) return 1;  // a whole line, or the last one without its end
  // The buffer is full: the line fits only when its line end (or the input's end) follows.
  // That line end stays unread, so the next read sees it as an empty line, as a reader
  // with this buffer size always has.
  int c = getc(stdin);
  if (c == '\n') {
    ungetc(c, stdin);
    return 1;
  }
  if (c == EOF) return 1;
  while (c != '\n' && c != EOF) c = getc(stdin);
  return -1;
}

U32 MainCmdsProcessor::HandleInteractiveCmds(MultipleCmdsProcessor*) {
  for (;;) {
    // The request is cleared before each prompt, so a break counts once and does not carry over to
    // the next line.
    if (g_bBreakRequested) LogBreak();
    g_bBreakRequested = 0;
    Output(0, "%s>", GetPrompt().c_str());

    char buf[2048];
    const int got = ReadPromptLine(buf, sizeof buf);
    if (got == 0) {
      // An empty read may come with a break, so up to five one-second waits give the flag time to
      // appear. If it does, the loop prompts again; if not, this is taken as the end of input.
      for (int i = 0; i < 5 && !g_bBreakRequested; ++i) sleep(1);
      if (g_bBreakRequested) continue;
      Output(12, "Unknown input problem!\r\nQuit...\r\n");
      return CMD_PARAM_ERROR;
    }
    // Logged before the checks, so over-long and unparsable lines are recorded too.
    LogToFile(LineForLog(buf).c_str());
    if (got < 0) {
      // Running the head of an over-long line would act on a cut command.
      Output(12, "%s", kParseError);
      continue;
    }
    // A NUL byte ends the command; the rest of its line has been read and is dropped.
    size_t len = strlen(buf);
    if (len > 0 && buf[len - 1] == '\n') buf[--len] = '\0';
    if (len == 0) continue;

    OrbnStringArray words;
    if (!ConvertCmdLineToStrArray(buf, words)) {
      Output(12, "%s", kParseError);
      continue;
    }
    // A line of blanks alone gives no words and is skipped without a message.
    if (words.empty()) continue;
    U32 status;
    {
      // The scope object lives just for this command and ends before the host is destroyed below;
      // status is declared outside so that it outlasts it.
      PromptLineScope line;
      status = ExecCmd(words);
    }
    // What a command read of the host (its tree, the library's inventory and every record
    // kept with them) ends with it: the next line reads the host as it is then, and names
    // a file it refuses as a new run would.
    if (GetXmHostIfExists() != nullptr) DestroyXmHost();
    OrbnForgetSaidFiles();
    // Other statuses, errors included, just lead to the next prompt.
    if (status == CMD_EXIT || status == CMD_QUIT) return 0;
  }
}

// Ends nothing itself: the prompt loop leaves when it sees CMD_QUIT. With extra words it is
// refused and the prompt goes on.
U32 MainCmdsProcessor::CmdQuit(MultipleCmdsProcessor*, OrbnStringArray& args) {
  if (!args.empty()) {
    Output(12, "%s", kParamError);
    return CMD_PARAM_ERROR;
  }
  OrbnDebug::Print("Exiting the program...\r\n");
  return CMD_QUIT;
}

U32 MainCmdsProcessor::CmdVersion(MultipleCmdsProcessor*, OrbnStringArray& args) {
  if (!args.empty()) {
    Output(12, "%s", kParamError);
    return CMD_PARAM_ERROR;
  }
  Output(0, "%s v%s\r\n", "Zavren Meridane ESX cli Plugin", "1.0.0");
  return 0;
}

U32 MainCmdsProcessor::CmdLog(MultipleCmdsProcessor*, OrbnStringArray& args) {
  // A new copy replaces the earlier one, which is closed rather than leaked.
  CloseLogFile();
  // Without a file name, closing the current log is the whole command.
  if (args.empty()) return 0;
  const char* name = args[0].c_str();
  // An existing file is emptied. The mode applies only to a newly created one, which its owner can
  // write but not read without changing the mode. O_CLOEXEC keeps the descriptor out of programs
  // this process starts.
  int fd = zvos_open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0200);
  if (fd < 0) {
    // Saved first, because the calls that follow may overwrite errno.
    int err = errno;
    OrbnDebug::Print("open() %s failed %d (%s)\n", name, err, strerror(err));
    Output(12, "Failed to create file %s\n", name);
    return 0;
  }
  g_hLogFile = fd;
  return 0;
}

U32 MainCmdsProcessor::CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args) {
  Output(11,
         "\r\nFollowing is the list of available commands.\r\nFor detailed information of each "
         "command, please type 'command ?'\r\n");
  Output(10, "All commands are case insensitive.\r\n\r\n");
  // The qualified name calls the base class's member directly, skipping any override and this
  // static function of the same name.
  U32 status = parent ? parent->MultipleCmdsProcessor::CmdHelp(args) : 0;
  if (g_uFlags & PROG_FLAG_CMDLINE)
    Output(15, "\nFor a complete help. Please refer to ZESXCLI_Readme.txt in the same folder.\r\n");
  return status;
}

// The id is the one given in the table of GetSubCmdProcessors; one without a case here returns
// CMD_NO_USAGE.
U32 MainCmdsProcessor::Usage(MultipleCmdsProcessor* parent, OrbnStringArray&, U32 id) {
  switch (id) {
    case 0: {
      // CmdHelp takes its words by non-const reference, so an empty list needs a named variable.
      OrbnStringArray none;
      return CmdHelp(parent, none);
    }
    case 1:
      Output(15, "Usage: q\r\n    return to the parent prompt.\r\n");
      return 0;
    case 2:
      Output(15,
             "Usage: log [<filename>]\r\n    filename    : The file to log all the output to. \r\n"
             "                    If no filename is supplied, the currently open log \r\n"
             "                    file will be closed.\r\n");
      return 0;
    case 3:
      Output(15, "Usage: version\r\n    display version of this program.\r\n");
      return 0;
    default:
      return CMD_NO_USAGE;
  }
}
