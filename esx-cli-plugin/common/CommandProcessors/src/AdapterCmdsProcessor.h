// The "adapter" command group: its verbs and sub-groups are registered on first use.
#ifndef ZESXCLI_ADAPTERCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
