// The adapter SR-IOV configuration command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERSRIOVCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERSRIOVCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterSRIOVCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterSRIOVCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterSRIOVCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
