// The FCoE VN-port information group: one VN port, chosen by its VN-port identifier, with its
// fabric data and the identifiers of its targets.
#ifndef ZESXCLI_FCOEVNPORTINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

class FCoEVNPortInfoCmdsProcessor : public StorageCmdsNode {
 public:
  FCoEVNPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                              OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortInfoCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayVNPortInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port, ZVBVFC_VNPORT_INFO vnPort,
                                std::vector<ZVBVFC_TGT_INFO>& targets, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
