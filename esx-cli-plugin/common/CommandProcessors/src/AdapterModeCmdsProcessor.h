// The adapter partition mode command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERMODECMDSPROCESSOR_H
#define ZESXCLI_ADAPTERMODECMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterModeCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterModeCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
