// The FCoE LUN group: the LUNs of every target of every VN port, and its info group.
#ifndef ZESXCLI_FCOELUNCMDSPROCESSOR_H
#define ZESXCLI_FCOELUNCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"

class FCoELunInfoCmdsProcessor;

// Group node with one child of its own, the info group. Listing is static and needs no object, but
// the child exists only between this class's constructor and destructor.
class FCoELunCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoELunCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoELunCmdsProcessor";
  static constexpr const char* kMode = "FCoE Lun";
  static constexpr const char* kUsage = "Usage: list\r\n";

  FCoELunCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                        OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoELunCmdsProcessor() override;

  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  using StorageVerbs<FCoELunCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

  // Owned by the object that created it. Being static, it has room for one child, so two objects
  // of this class must not be alive at once.
  static FCoELunInfoCmdsProcessor* mpFCoELunInfoCmdsProcessor;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
  std::vector<CmdProcessor*> Children() const override;
};

#endif
