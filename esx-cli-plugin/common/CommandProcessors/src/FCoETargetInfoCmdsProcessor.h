// The FCoE target information group: one target, chosen by its FCoE target identifier,
// with the entries of its LUNs.
#ifndef ZESXCLI_FCOETARGETINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOETARGETINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

// Joins a node of the command tree with StorageVerbs, which gets this class as its template
// argument and so can reach the static members declared here. Both bases bring a CmdHelp; the two
// using declarations merge them into one overload set, and without them a plain CmdHelp would be
// ambiguous.
class FCoETargetInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoETargetInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoETargetInfoCmdsProcessor";
  static constexpr const char* kMode = "FCoE Target info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  FCoETargetInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                              OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoETargetInfoCmdsProcessor() override;

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // The port and target records come by value, but the LUN list is a non-const reference, so a
  // caller has to pass a named vector.
  static void DisplayTargetInfo(MultipleCmdsProcessor* parent, ZVBVFC_VNPORT_INFO vnPort, ZVBVFC_TGT_INFO target,
                                std::vector<ZVBVFC_LUN_INFO>& luns, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<FCoETargetInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
