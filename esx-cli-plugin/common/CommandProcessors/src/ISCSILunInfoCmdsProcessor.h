// The iSCSI LUN information group: the LUN that a LUN identifier names, found through its
// portal, session and target.
#ifndef ZESXCLI_ISCSILUNINFOCMDSPROCESSOR_H
#define ZESXCLI_ISCSILUNINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmISCSIDevice.h"

class ISCSILunInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<ISCSILunInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "ISCSILunInfoCmdsProcessor";
  static constexpr const char* kMode = "iSCSI";
  static constexpr const char* kUsage = "Usage: get\r\n";

  ISCSILunInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                            OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSILunInfoCmdsProcessor() override;

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // The portal whose identifier is the identifier's portal part, with its device: 0, 14
  // without a host, 26 when no portal with an address has it.
  static U32 CmdGetPortal(MultipleCmdsProcessor* parent, OrbnStringT<char> identifier,
                          VrnAutoRefCountObjPtr<XmISCSIDevice>& device, ZVBVIS_ISCSI_PORTAL& portal,
                          Serializer::eOutputFormat format);
  static void DisplayLunInfo(MultipleCmdsProcessor* parent, ZVBVIS_LUN_INFO lun, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<ISCSILunInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  static std::vector<ZVBVIS_TGT_INFO> mTargetList;
  static std::vector<ZVBVIS_LUN_INFO> mLunList;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
