// The adapter VPD command group; its verbs are registered on first use.
#ifndef ZESXCLI_ADAPTERVPDCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERVPDCMDSPROCESSOR_H

#include "CmdProcessor.h"

class AdapterVPDCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterVPDCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterVPDCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
