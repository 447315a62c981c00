// The iSCSI target group: one target identifier for every portal and session of each
// iSCSI offload device, and its info group.
#ifndef ZESXCLI_ISCSITARGETCMDSPROCESSOR_H
#define ZESXCLI_ISCSITARGETCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class ISCSITargetInfoCmdsProcessor;

class ISCSITargetCmdsProcessor : public StorageCmdsNode {
 public:
  ISCSITargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSITargetCmdsProcessor() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static ISCSITargetInfoCmdsProcessor* mpISCSITargetInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
