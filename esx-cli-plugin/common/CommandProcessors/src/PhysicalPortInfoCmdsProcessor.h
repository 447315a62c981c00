// The port information command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTINFOCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTINFOCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortInfoCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortInfoCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
