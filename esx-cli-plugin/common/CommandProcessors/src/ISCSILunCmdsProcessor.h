// The iSCSI LUN group: one LUN identifier for every LUN that the sessions of each iSCSI
// offload device reach through their portals, and its info group.
#ifndef ZESXCLI_ISCSILUNCMDSPROCESSOR_H
#define ZESXCLI_ISCSILUNCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class ISCSILunInfoCmdsProcessor;

class ISCSILunCmdsProcessor : public StorageCmdsNode {
 public:
  ISCSILunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSILunCmdsProcessor() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static ISCSILunInfoCmdsProcessor* mpISCSILunInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
