// The FCoE LUN group.
#ifndef ZESXCLI_FCOELUNCMDSPROCESSOR_H
#define ZESXCLI_FCOELUNCMDSPROCESSOR_H

#include "CmdProcessor.h"

class FCoELunCmdsProcessor : public MultipleCmdsProcessor {
 public:
  FCoELunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoELunCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
