// The NIC advanced parameters command group; its verbs are registered on first use.
#ifndef ZESXCLI_NDISADVPARAMSCMDSPROCESSOR_H
#define ZESXCLI_NDISADVPARAMSCMDSPROCESSOR_H

#include "CmdProcessor.h"

class NdisAdvParamsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisAdvParamsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisAdvParamsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
