// The adapter QinQ VLAN configuration command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERQINQCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERQINQCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterQinQCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterQinQCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterQinQCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
