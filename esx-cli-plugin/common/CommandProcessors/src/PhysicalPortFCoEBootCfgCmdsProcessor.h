// The port FCoE boot configuration of the 864xx family command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTFCOEBOOTCFGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTFCOEBOOTCFGCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortFCoEBootCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortFCoEBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortFCoEBootCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
