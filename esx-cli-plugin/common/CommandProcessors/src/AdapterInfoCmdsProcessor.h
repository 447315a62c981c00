// The adapter information command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERINFOCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERINFOCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterInfoCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterInfoCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
