// The NIC statistics command group; its verbs are registered on first use.
#ifndef ZESXCLI_NDISSTATSCMDSPROCESSOR_H
#define ZESXCLI_NDISSTATSCMDSPROCESSOR_H

#include "CmdProcessor.h"

class NdisStatsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisStatsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
