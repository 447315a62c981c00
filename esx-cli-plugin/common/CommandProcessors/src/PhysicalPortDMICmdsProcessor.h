// The port module diagnostics command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTDMICMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTDMICMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortDMICmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortDMICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortDMICmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
