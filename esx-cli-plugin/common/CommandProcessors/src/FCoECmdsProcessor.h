// The "fcoe" command group: its verbs and sub-groups are registered on first use.
#ifndef ZESXCLI_FCOECMDSPROCESSOR_H
#define ZESXCLI_FCOECMDSPROCESSOR_H

#include "CmdProcessor.h"

class FCoECmdsProcessor : public MultipleCmdsProcessor {
 public:
  FCoECmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoECmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
