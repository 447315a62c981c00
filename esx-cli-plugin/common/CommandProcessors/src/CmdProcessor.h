// The command tree: leaves (one word and its handler) and groups (a word with children).
#ifndef ZESXCLI_CMD_PROCESSOR_H
#define ZESXCLI_CMD_PROCESSOR_H

#include <signal.h>

#include <vector>

#include "CmdWords.h"
#include "OrbnStringT.h"
#include "Serializer.h"
#include "ZesxcliTypes.h"

// Process-wide mode flags.
enum : U32 {
  PROG_FLAG_DEBUG = 0x01,     // "-debug" was given (no further effect)
  PROG_FLAG_CMDLINE = 0x04,   // command-line mode: words remained after the switches
  PROG_FLAG_ENG = 0x08,       // "-eng" was given: engineering commands are permitted
  PROG_FLAG_BREAK = 0x10,     // SIGQUIT arrived; kept in g_bBreakRequested
};
extern U32 g_uFlags;
// The break bit, set from the SIGQUIT handler, so it lives in a signal-safe object.
extern volatile sig_atomic_t g_bBreakRequested;

// Command status codes of the framework.
enum : U32 {
  CMD_SUCCESS = 0,
  CMD_NO_USAGE = 2,
  CMD_INIT_FAILED = 3,
  CMD_PARAM_ERROR = 4,
  CMD_HELP = 5,
  CMD_INVALID_PARAM = 6,
  CMD_UNKNOWN = 7,
  CMD_EXIT = 9,
  CMD_QUIT = 10,
  CMD_FORMAT_NOT_SUPPORTED = 12,
  CMD_FILE_FAILED = 19,
  CMD_OUT_OF_MEMORY = 42,
};

class MultipleCmdsProcessor;
class CmdProcessor;

typedef U32 (*CmdCallback)(MultipleCmdsProcessor* parent, OrbnStringArray& args);
typedef U32 (*CmdUsageCallback)(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);
// Shows a verb's refusal of its words in the verb's own result frame.
typedef void (*CmdRefusalCallback)(MultipleCmdsProcessor* parent, const OrbnStringArray& args, U32 status,
                                   Serializer::eOutputFormat format);

// True when the pair option, name stands adjacent in args (name alone for an empty option);
// index receives its position, -1 otherwise.
bool IsCommandInArgs(OrbnStringArray args, OrbnStringT<char> option, OrbnStringT<char> name, int& index);

// Stops the program on a broken invariant, in every build type.
[[noreturn]] void CmdFatal(const char* what);

class CmdProcessor : public Serializer {
 public:
  CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
               OrbnStringT<char> description, bool hidden, U32 id, U32 flags);
  CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
               OrbnStringT<char> description, bool hidden, U32 id, U32 flags, CmdCallback doCmd,
               CmdUsageCallback printUsage);
  CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
               OrbnStringT<char> description, bool hidden, U32 id, U32 flags, CmdCallback initialize,
               CmdCallback uninitialize, CmdCallback isApplicable, CmdCallback doCmd,
               CmdUsageCallback printUsage, CmdCallback cmdHelp);
  CmdProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
               OrbnStringT<char> description, U32 id, U32 flags, CmdCallback initialize,
               CmdCallback uninitialize, CmdCallback isApplicable, CmdCallback doCmd,
               CmdUsageCallback printUsage, CmdCallback cmdHelp, CmdCallback isHidden);
  ~CmdProcessor() override;

  virtual MultipleCmdsProcessor* GetParent();
  virtual U32 Initialize(OrbnStringArray& args);
  virtual U32 Uninitialize(OrbnStringArray& args);
  virtual U32 IsApplicable(OrbnStringArray& args);
  // True for a leaf; the dispatcher descends into a node that answers false.
  virtual bool IsMultiple();
  virtual bool IsHidden();
  virtual OrbnStringT<char> GetCmdName();
  virtual OrbnStringT<char> GetCmdOpt();
  virtual U32 GetCmdId();
  virtual OrbnStringT<char> GetCmdDesc();
  virtual U32 GetCmdFlags();
  virtual U32 PrintUsage(OrbnStringArray& args, U32 id);
  virtual U32 DoCmd(OrbnStringArray& args);
  virtual U32 CmdHelp(OrbnStringArray& args);

  // The words the verb takes and how it shows their refusal (null: a result-less verb, such
  // as a list, answers with its status alone). A node without them checks its own words.
  void SetWords(const CmdWords* words, CmdRefusalCallback refuse);
  const CmdWords* GetCmdWords() const { return mWords; }
  // Every word of args checked against the verb's words before the handler runs: 0, or 6
  // shown in the frame of the verb's format (text for a "...cli" verb, else XML).
  virtual U32 CheckVerbWords(OrbnStringArray& args);
  // After the usage line of "?": the verb's arguments and options, for a verb that takes
  // more than an identifier.
  void PrintWords();

 protected:
  OrbnStringT<char> mName;
  OrbnStringT<char> mOption;
  OrbnStringT<char> mDescription;
  bool mHidden;
  U32 mId;
  U32 mFlags;
  CmdCallback mInitialize = nullptr;
  CmdCallback mUninitialize = nullptr;
  CmdCallback mIsApplicable = nullptr;
  CmdCallback mDoCmd = nullptr;
  CmdUsageCallback mPrintUsage = nullptr;
  CmdCallback mCmdHelp = nullptr;
  CmdCallback mIsHidden = nullptr;
  MultipleCmdsProcessor* mParent;
  const CmdWords* mWords = nullptr;
  CmdRefusalCallback mRefuse = nullptr;
};

class MultipleCmdsProcessor : public CmdProcessor {
 public:
  MultipleCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                        OrbnStringT<char> description, bool hidden, U32 id, U32 flags);
  ~MultipleCmdsProcessor() override;

  bool IsMultiple() override;
  U32 PrintUsage(OrbnStringArray& args, U32 id) override;
  U32 DoCmd(OrbnStringArray& args) override;
  // Lists every applicable, visible and permitted child.
  U32 CmdHelp(OrbnStringArray& args) override;

  // The child list (not owning), created empty on the first call.
  virtual std::vector<CmdProcessor*>& GetSubCmdProcessors();
  // Runs node with the words left for it; returns its command status.
  virtual U32 InvokeCmdProcessor(MultipleCmdsProcessor* parent, CmdProcessor* node,
                                 OrbnStringArray& args);
  // The leaf that args address, with the words that addressed it removed; null when none.
  virtual CmdProcessor* GetCmdProcessor(MultipleCmdsProcessor* parent, OrbnStringArray& args);

 protected:
  std::vector<CmdProcessor*>* mpSubCmds = nullptr;
};

#endif
