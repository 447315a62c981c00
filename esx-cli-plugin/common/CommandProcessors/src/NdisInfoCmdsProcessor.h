// The NIC information command group; its verbs are registered on first use.
#ifndef ZESXCLI_NDISINFOCMDSPROCESSOR_H
#define ZESXCLI_NDISINFOCMDSPROCESSOR_H

#include "CmdProcessor.h"

class NdisInfoCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisInfoCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
