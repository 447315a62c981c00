// The FCoE LUN information group: one LUN, chosen by its FCoE LUN identifier.
#ifndef ZESXCLI_FCOELUNINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOELUNINFOCMDSPROCESSOR_H

#include "StorageCmdsNode.h"
#include "zvbvfc.h"

// Leaf group without children or state of its own; its commands run through static methods, and
// kClass is the prefix of their log lines.
class FCoELunInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoELunInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoELunInfoCmdsProcessor";
  static constexpr const char* kMode = "FCoE Lun info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  FCoELunInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                           OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoELunInfoCmdsProcessor() override;

  // Returns CMD_HELP when the request is not a plain get, and CMD_INVALID_PARAM for a wrong word;
  // otherwise the result is that of EndInfoSearch.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Takes the record alone: the VN port and target it was found behind are not passed on to the
  // display.
  static void DisplayLunInfo(MultipleCmdsProcessor* parent, ZVBVFC_LUN_INFO lun, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<FCoELunInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
