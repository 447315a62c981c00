// The adapter partition configuration command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERNPARCFGCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERNPARCFGCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterNParCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterNParCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterNParCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
