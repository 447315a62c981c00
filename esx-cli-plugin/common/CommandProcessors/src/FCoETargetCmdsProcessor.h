// The FCoE target group.
#ifndef ZESXCLI_FCOETARGETCMDSPROCESSOR_H
#define ZESXCLI_FCOETARGETCMDSPROCESSOR_H

#include "CmdProcessor.h"

class FCoETargetCmdsProcessor : public MultipleCmdsProcessor {
 public:
  FCoETargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoETargetCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
