// The port iSCSI boot configuration of the 867xx family command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTISCSIBOOTCFG867XXCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTISCSIBOOTCFG867XXCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortISCSIBootCfg867xxCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortISCSIBootCfg867xxCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortISCSIBootCfg867xxCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
