// The FCoE VN-port statistics group: six traffic counters of every VN port that a VN-port
// identifier names.
#ifndef ZESXCLI_FCOEVNPORTSTATSCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTSTATSCMDSPROCESSOR_H

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

class FCoEVNPortStatsCmdsProcessor : public StorageCmdsNode {
 public:
  FCoEVNPortStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                               OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortStatsCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayVNPortStats(MultipleCmdsProcessor* parent, ZVBVFC_PORT_STATS stats,
                                 Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
