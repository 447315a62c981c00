// The FCoE VN-port statistics group: six traffic counters of every VN port that a VN-port
// identifier names.
#ifndef ZESXCLI_FCOEVNPORTSTATSCMDSPROCESSOR_H
#define ZESXCLI_FCOEVNPORTSTATSCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

// Leaf group for the counters; its get verbs come from StorageVerbs, which is given this class.
// The using declarations merge the CmdHelp of both bases, which would be ambiguous without them.
class FCoEVNPortStatsCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoEVNPortStatsCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoEVNPortStatsCmdsProcessor";
  static constexpr const char* kMode = "FCoE VNPort info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  FCoEVNPortStatsCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                               OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEVNPortStatsCmdsProcessor() override;

  // Returns success when at least one port matched and the walk did not fail. A port whose
  // counters could not be read still counts as a match.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // One document: a statistics list per record.
  static void DisplayVNPortStats(MultipleCmdsProcessor* parent, const std::vector<ZVBVFC_PORT_STATS>& all,
                                 Serializer::eOutputFormat format);
  // Handed on as a function to RefuseBy and EndInfoSearch, so its signature has to stay as they
  // call it.
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<FCoEVNPortStatsCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
