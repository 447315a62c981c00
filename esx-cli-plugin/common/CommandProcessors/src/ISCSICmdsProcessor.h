// The "iscsi" command group: its verbs and sub-groups are registered on first use.
#ifndef ZESXCLI_ISCSICMDSPROCESSOR_H
#define ZESXCLI_ISCSICMDSPROCESSOR_H

#include "CmdProcessor.h"

class ISCSICmdsProcessor : public MultipleCmdsProcessor {
 public:
  ISCSICmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSICmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;
};

#endif
