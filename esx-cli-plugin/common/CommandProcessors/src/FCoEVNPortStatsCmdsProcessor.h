// The FCoE VN-port statistics group.
#ifndef ZESXCLI_FCOEVNPORTSTATSCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTSTATSCMDSPROCESSOR_H

#include "CmdProcessor.h"

class FCoEVNPortStatsCmdsProcessor : public MultipleCmdsProcessor {
 public:
  FCoEVNPortStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortStatsCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
