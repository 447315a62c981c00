// The port link settings command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTLINKSETTINGSCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTLINKSETTINGSCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortLinkSettingsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortLinkSettingsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortLinkSettingsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
