// The adapter port mode command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERPORTMODECMDSPROCESSOR_H
#define ZESXCLI_ADAPTERPORTMODECMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterPortModeCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterPortModeCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterPortModeCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
