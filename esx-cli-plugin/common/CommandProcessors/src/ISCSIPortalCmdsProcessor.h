// The iSCSI portal group: the list of portals that have an address, and its info group.
#ifndef ZESXCLI_ISCSIPORTALCMDSPROCESSOR_H
#define ZESXCLI_ISCSIPORTALCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

// Enough for the pointer member below; deleting the child needs the full type, which the source
// file includes.
class ISCSIPortalInfoCmdsProcessor;

// Passes itself to StorageVerbs as the template argument, so the constants and the static
// CmdListCommon must stay public.
class ISCSIPortalCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSIPortalCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSIPortalCmdsProcessor";
  static constexpr const char* kMode = "iSCSI";
  static constexpr const char* kUsage = "Usage: list\r\n";

  ISCSIPortalCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSIPortalCmdsProcessor() override;

  // The format comes in as an argument, so one walk serves each output format.
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSIPortalCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // Null before the constructor has run and after the destructor.
  static ISCSIPortalInfoCmdsProcessor* mpISCSIPortalInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  // The caller gets a plain pointer and must not delete it.
  std::vector<CmdProcessor*> Children() const override;
};

#endif
