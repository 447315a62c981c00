// The port boot-agent configuration command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTWBABOOTCFGCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTWBABOOTCFGCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortWBABootCfgCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortWBABootCfgCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortWBABootCfgCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
