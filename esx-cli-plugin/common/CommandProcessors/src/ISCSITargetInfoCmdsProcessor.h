// The iSCSI target information group: the session that a target identifier names, with
// the target record of the same name.
#ifndef ZESXCLI_ISCSITARGETINFOCMDSPROCESSOR_H
#define ZESXCLI_ISCSITARGETINFOCMDSPROCESSOR_H

#include "StorageCmdsNode.h"
#include "zvbvis.h"

class ISCSITargetInfoCmdsProcessor : public StorageCmdsNode {
 public:
  ISCSITargetInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                               OrbnStringT<char> description, U32 id, U32 flags);
  ~ISCSITargetInfoCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayISCSITargetInfo(MultipleCmdsProcessor* parent, U32 sessionIndex, ZVBVIS_SESS_INFO session,
                                     ZVBVIS_TGT_INFO target, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
