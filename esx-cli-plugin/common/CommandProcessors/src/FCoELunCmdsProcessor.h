// The FCoE LUN group: the LUNs of every target of every VN port, and its info group.
#ifndef ZESXCLI_FCOELUNCMDSPROCESSOR_H
#define ZESXCLI_FCOELUNCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class FCoELunInfoCmdsProcessor;

class FCoELunCmdsProcessor : public StorageCmdsNode {
 public:
  FCoELunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                        OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoELunCmdsProcessor() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static FCoELunInfoCmdsProcessor* mpFCoELunInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
