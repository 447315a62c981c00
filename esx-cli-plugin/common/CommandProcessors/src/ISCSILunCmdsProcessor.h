// The iSCSI LUN group: one LUN identifier for every LUN that the sessions of each iSCSI
// offload device reach through their portals, and its info group.
#ifndef ZESXCLI_ISCSILUNCMDSPROCESSOR_H
#define ZESXCLI_ISCSILUNCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class ISCSILunInfoCmdsProcessor;

class ISCSILunCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSILunCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSILunCmdsProcessor";
  static constexpr const char* kMode = "iSCSI";
  static constexpr const char* kUsage = "Usage: list\r\n";

  ISCSILunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSILunCmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSILunCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  static ISCSILunInfoCmdsProcessor* mpISCSILunInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
