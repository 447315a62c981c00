// The FCoE target group: the targets of every VN port, and its info group.
#ifndef ZESXCLI_FCOETARGETCMDSPROCESSOR_H
#define ZESXCLI_FCOETARGETCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class FCoETargetInfoCmdsProcessor;

// Group node with one child of its own, the info group. Its identifiers are the ones the child's
// get command accepts, because both build them with TargetIdentifier.
class FCoETargetCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoETargetCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoETargetCmdsProcessor";
  static constexpr const char* kMode = "FCoE Target";
  static constexpr const char* kUsage = "Usage: list\r\n";

  FCoETargetCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                          OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoETargetCmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<FCoETargetCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // Set by the constructor and deleted by the destructor. It is shared by the whole class, so only
  // one object of it may exist at a time.
  static FCoETargetInfoCmdsProcessor* mpFCoETargetInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
