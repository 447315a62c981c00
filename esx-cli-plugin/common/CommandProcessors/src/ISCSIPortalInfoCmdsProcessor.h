// The iSCSI portal information group: one portal, chosen by its portal identifier in any
// letter case, with every session of its device.
#ifndef ZESXCLI_ISCSIPORTALINFOCMDSPROCESSOR_H
#define ZESXCLI_ISCSIPORTALINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvis.h"

class ISCSIPortalInfoCmdsProcessor : public StorageCmdsNode {
 public:
  ISCSIPortalInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                               OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSIPortalInfoCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayISCSIPortalInfo(MultipleCmdsProcessor* parent, ZVBVIS_ISCSI_PORTAL portal,
                                     std::vector<ZVBVIS_SESS_INFO> sessions, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
