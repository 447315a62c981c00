// The port FCoE boot configuration of the 864xx family: the port's NVRAM block shown, its
// edits staged in "/tmp/FCoEBootCfg_<port>" and applied by set.
#ifndef ZESXCLI_PHYSICALPORTFCOEBOOTCFGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTFCOEBOOTCFGCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmBootCfgRecords.h"

// Declares the commands that show, edit and apply the FCoE boot settings of one port. The verbs
// are static and reach the command object only through `parent`. Most come as a plain and a Cli
// form beside a Common method that takes the output format as an argument. Edits pass from one
// command to the next through the staging file, which ReadFCoEBootCfgFile lays over a block the
// caller has already filled.
class PhysicalPortFCoEBootCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortFCoEBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortFCoEBootCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  // The vector holds plain pointers, so a caller gets no ownership of the processors in it.
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetGenParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParams(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetTgtParamsCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  // A static CmdHelp declared here hides the overloads of the base class; the using declaration
  // after it makes them visible again.
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSetGenParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetTgtParamsCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                                   Serializer::eOutputFormat format);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);

  // Takes the block by value, so whatever is done to it while the file is written cannot reach the
  // caller's copy.
  static U32 CreateFCoEBootCfgFile(OrbnStringT<char> path, NVM_FCB_CFG_BLOCK cfg);
  static U32 UpdateGenParamsInFCoEBootCfgFile(OrbnStringArray& args);
  static U32 UpdateTgtParamsInFCoEBootCfgFile(OrbnStringArray& args);
  // Lays the staged values over the block: 0, or 19 when the file is not a private one.
  static U32 ReadFCoEBootCfgFile(OrbnStringT<char> path, NVM_FCB_CFG_BLOCK& cfg);
  static void DisplayFCoEBootCfgInfo(MultipleCmdsProcessor* parent, NVM_FCB_CFG_BLOCK cfg,
                                     Serializer::eOutputFormat format, bool showReboot, bool reboot);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format,
                           bool showReboot, bool reboot);

 private:
  // Owning pointers: the processors held here are destroyed with this object, and a plain pointer
  // to one must not be used after that.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
