// The FCoE target information group: one target, chosen by its FCoE target identifier,
// with the entries of its LUNs.
#ifndef ZESXCLI_FCOETARGETINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOETARGETINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

class FCoETargetInfoCmdsProcessor : public StorageCmdsNode {
 public:
  FCoETargetInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                              OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoETargetInfoCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayTargetInfo(MultipleCmdsProcessor* parent, ZVBVFC_VNPORT_INFO vnPort, ZVBVFC_TGT_INFO target,
                                std::vector<ZVBVFC_LUN_INFO>& luns, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
