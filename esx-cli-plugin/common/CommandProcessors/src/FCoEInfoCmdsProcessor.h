// The FCoE information group: one FCoE function, chosen by its FCoE identifier, with the
// identifiers of its VN ports.
#ifndef ZESXCLI_FCOEINFOCMDSPROCESSOR_H
#define ZESXCLI_FCOEINFOCMDSPROCESSOR_H

#include <vector>

#include "StorageCmdsNode.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmFCoEDevice.h"

class FCoEInfoCmdsProcessor : public StorageCmdsNode {
 public:
  FCoEInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
                        OrbnStringT<char> description, U32 id, U32 flags);
  ~FCoEInfoCmdsProcessor() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayFCoEInfo(MultipleCmdsProcessor* parent, ZVBVFC_FCOE_INFO port,
                              VrnAutoRefCountObjPtr<XmFCoEDevice> device, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 protected:
  const CmdLeaf* Leaves(size_t& count) const override;
};

#endif
