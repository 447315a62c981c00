// The FCoE LUN information group: one LUN, chosen by its FCoE LUN identifier.
#ifndef ZESXCLI_FCOELUNINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOELUNINFOCMDSPROCESSOR_H

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

class FCoELunInfoCmdsProcessor : public StorageCmdsNode {
 public:
  FCoELunInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoELunInfoCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayLunInfo(MultipleCmdsProcessor* parent, ZVBVFC_LUN_INFO lun, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
