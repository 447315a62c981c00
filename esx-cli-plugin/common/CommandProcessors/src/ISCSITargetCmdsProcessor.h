// The iSCSI target group: one target identifier for every portal and session of each
// iSCSI offload device, and its info group.
#ifndef ZESXCLI_ISCSITARGETCMDSPROCESSOR_H
#define ZESXCLI_ISCSITARGETCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

// A pointer member needs no more than this; the full type is needed only where the child is
// created and deleted.
class ISCSITargetInfoCmdsProcessor;

// Gives its own type to StorageVerbs and supplies the constants and the static list method under
// names that its sibling groups use as well.
class ISCSITargetCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSITargetCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSITargetCmdsProcessor";
  static constexpr const char* kMode = "iSCSI";
  static constexpr const char* kUsage = "Usage: list\r\n";

  ISCSITargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSITargetCmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSITargetCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // Set for the lifetime of the group object and null otherwise.
  static ISCSITargetInfoCmdsProcessor* mpISCSITargetInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  // Returns the single child without giving up ownership.
  std::vector<CmdProcessor*> Children() const override;
};

#endif
