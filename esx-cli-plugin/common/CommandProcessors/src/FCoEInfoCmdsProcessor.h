// The FCoE information group: one FCoE function, chosen by its FCoE identifier, with the
// identifiers of its VN ports.
#ifndef ZESXCLI_FCOEINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOEINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmFCoEDevice.h"

// Leaf group of the command tree: it adds no children and keeps no data of its own, so its work is
// done in static methods. Passing itself to StorageVerbs lets that base reach the static members
// below at compile time.
class FCoEInfoCmdsProcessor : public StorageCmdsNode, public StorageVerbs<FCoEInfoCmdsProcessor> {
 public:
  static constexpr const char* kClass = "FCoEInfoCmdsProcessor";
  static constexpr const char* kMode = "port info";
  static constexpr const char* kUsage = "Usage: get [port identifier]\r\n";

  FCoEInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                        OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEInfoCmdsProcessor() override;

  // Returns CMD_HELP for a help request and CMD_INVALID_PARAM for a wrong prefix; otherwise the
  // result is that of EndInfoSearch.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  // Expects a function that has already been matched, and walks the device's VN ports itself.
  static void DisplayFCoEInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port,
                              VrnAutoRefCountObjPtr<XmFCoEDevice> device, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  using StorageVerbs<FCoEInfoCmdsProcessor>::CmdHelp;
  using MultipleCmdsProcessor::CmdHelp;

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
