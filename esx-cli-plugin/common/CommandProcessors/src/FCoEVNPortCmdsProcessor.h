// The FCoE VN-port group: the list of VN ports of every FCoE function, and the info and
// stats groups.
#ifndef ZESXCLI_FCOEVNPORTCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class FCoEVNPortInfoCmdsProcessor;
class FCoEVNPortStatsCmdsProcessor;

// Group node whose own verbs come from StorageVerbs, which is given this class and reaches
// CmdListCommon through it. The using declarations join the CmdHelp of both bases, which would
// otherwise be ambiguous.
class FCoEVNPortCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoEVNPortCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoEVNPortCmdsProcessor";
  static constexpr const char* kMode = "FCoE VNPort";
  static constexpr const char* kUsage = "Usage: list\r\n";

  FCoEVNPortCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                          OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortCmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<FCoEVNPortCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // Created by the constructor and deleted by the destructor. Being static, they are shared by all
  // instances, so the class allows one live object at a time. Other code may read them but must
  // not delete them.
  static FCoEVNPortInfoCmdsProcessor* mpFCoEVNPortInfoCmdsProcessor;
  static FCoEVNPortStatsCmdsProcessor* mpFCoEVNPortStatsCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
