// The root of the command tree: the built-in commands and the five top-level groups,
// command-line dispatch and the interactive prompt.
#ifndef ZESXCLI_MAIN_CMDS_PROCESSOR_H
#define ZESXCLI_MAIN_CMDS_PROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"

class AdapterCmdsProcessor;
class PhysicalPortCmdsProcessor;
class NdisCmdsProcessor;
class FCoECmdsProcessor;
class ISCSICmdsProcessor;

class MainCmdsProcessor : public MultipleCmdsProcessor {
 public:
  static MainCmdsProcessor* getMainCmdsProcessor();
  static void destroyMainCmdsProcessor();

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 DoCmd(OrbnStringArray& args) override;
  U32 PrintUsage(OrbnStringArray& args, U32 id) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  // Dispatches one command line.
  U32 ExecCmd(OrbnStringArray& args);
  // In command-line mode a line holding "version" or "q" anywhere runs nothing.
  static bool IsCommandDone(OrbnStringArray& args);
  // The prompt loop; returns 0 after q, 4 at the end of input.
  U32 HandleInteractiveCmds(MultipleCmdsProcessor* parent);
  OrbnStringT<char> GetPrompt();
  // Appends the words of line; false on a parse error.
  static bool ConvertCmdLineToStrArray(OrbnStringT<char> line, OrbnStringArray& words);

  // Built-in commands and their usage texts.
  static U32 CmdQuit(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdLog(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdVersion(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static AdapterCmdsProcessor* mpAdapterCmdsProcessor;
  static PhysicalPortCmdsProcessor* mpPhysicalPortCmdsProcessor;
  static NdisCmdsProcessor* mpNdisCmdsProcessor;
  static FCoECmdsProcessor* mpFCoECmdsProcessor;
  static ISCSICmdsProcessor* mpISCSICmdsProcessor;

  ~MainCmdsProcessor() override;

 private:
  MainCmdsProcessor();
  // Reads one prompt line into buf; 1 line read, 0 end of input or error, -1 too long.
  static int ReadPromptLine(char* buf, int size);

  static MainCmdsProcessor* mpMainCmdsProcessor;
  std::vector<std::unique_ptr<CmdProcessor> > mBuiltins;
};

// Splits a line into words: blanks, tabs, CR and LF separate; double quotes group and are
// dropped. One heap block (pointers, a null pointer, then the texts), released with one
// free; null on a parse error or without memory.
char** ParseCommandLineToArgv(const char* line, int& argc);

// Prints to standard error and ends the process with status 255.
[[noreturn]] void Panic(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
