// The port iSCSI boot configuration of the 864xx family command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTISCSIBOOTCFGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTISCSIBOOTCFGCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortISCSIBootCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortISCSIBootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortISCSIBootCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
