// The "nic" command group: its verbs and sub-groups are registered on first use.
#ifndef ZESXCLI_NDISCMDSPROCESSOR_H
#define ZESXCLI_NDISCMDSPROCESSOR_H

#include "CmdProcessor.h"

class NdisCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
