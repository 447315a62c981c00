// The NIC advanced-parameter group: the driver parameters of one NIC function, chosen by
// its vmnic name, listed with their limits and choices, and one of them set.
#ifndef ZESXCLI_NDISADVPARAMSCMDSPROCESSOR_H
#define ZESXCLI_NDISADVPARAMSCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmRecords.h"

class NdisAdvParamsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisAdvParamsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisAdvParamsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdSet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdSetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Puts the value args[2] into the parameter named args[1] (exact name) and brings every
  // parameter back into its limits: 0; 6 unknown name, value or type; 4 a text too long.
  static U32 UpdateNicParams(OrbnStringArray args);
  static void DisplayNdisAdvParams(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format, bool showReboot,
                                   bool rebootRequired);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format, bool showReboot,
                           bool rebootRequired);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // The parameters of the last get or set.
  static std::vector<ADVANCED_PARAM_INFO> mNdisAdvParams;

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
