// The adapter default protocol configuration command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERDEFAULTCFGCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERDEFAULTCFGCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterDefaultCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterDefaultCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterDefaultCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
