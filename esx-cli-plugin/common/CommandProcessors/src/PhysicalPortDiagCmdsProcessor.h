// The port self-tests command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTDIAGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTDIAGCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortDiagCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortDiagCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortDiagCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
