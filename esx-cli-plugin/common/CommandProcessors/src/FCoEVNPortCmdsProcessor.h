// The FCoE VN-port group: the list of VN ports of every FCoE function, and the info and
// stats groups.
#ifndef ZESXCLI_FCOEVNPORTCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class FCoEVNPortInfoCmdsProcessor;
class FCoEVNPortStatsCmdsProcessor;

class FCoEVNPortCmdsProcessor : public StorageCmdsNode {
 public:
  FCoEVNPortCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                          OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortCmdsProcessor() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  static FCoEVNPortInfoCmdsProcessor* mpFCoEVNPortInfoCmdsProcessor;
  static FCoEVNPortStatsCmdsProcessor* mpFCoEVNPortStatsCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
