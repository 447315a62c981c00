// The FCoE VN-port information group: one VN port, chosen by its VN-port identifier, with its
// fabric data and the identifiers of its targets.
#ifndef ZESXCLI_FCOEVNPORTINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

// Leaf group whose get verbs come from StorageVerbs, which reaches CmdGetCommon through the class
// given as its argument. The using declarations bring the CmdHelp of both bases into one overload
// set.
class FCoEVNPortInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoEVNPortInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoEVNPortInfoCmdsProcessor";
  static constexpr const char* kMode = "FCoE VNPort info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  FCoEVNPortInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                              OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortInfoCmdsProcessor() override;

  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Takes copies of the two records but a non-const reference to the targets, so a temporary
  // vector cannot be passed. It reports success and must be called only once a port has been
  // found.
  static void DisplayVNPortInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port, ZVBVFC_VNPORT_INFO vnPort,
                                std::vector<ZVBVFC_TGT_INFO>& targets, Serializer::eOutputFormat format);
  // Static and with this exact signature, because it is also passed on as a function: to RefuseBy
  // and to EndInfoSearch.
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<FCoEVNPortInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
