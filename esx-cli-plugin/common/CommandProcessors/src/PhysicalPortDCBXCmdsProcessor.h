// The port DCBX state command group; its verbs are registered on first use.
#ifndef ZESXCLI_PHYSICALPORTDCBXCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTDCBXCMDSPROCESSOR_H

#include "CmdProcessor.h"

class PhysicalPortDCBXCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortDCBXCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortDCBXCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
