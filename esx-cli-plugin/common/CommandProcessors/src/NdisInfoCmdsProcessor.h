// The NIC information group: MAC addresses, MTU, driver and link of one NIC function, chosen
// by its vmnic name.
#ifndef ZESXCLI_NDISINFOCMDSPROCESSOR_H
#define ZESXCLI_NDISINFOCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmRecords.h"

// Command group that reports the properties of one NIC function, with get for XML, getcli for
// text, and help. The static handlers receive the processor to write on, and both reading commands
// share CmdGetCommon, which ends in either DisplayNdisInfo or DisplayError.
class NdisInfoCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisInfoCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args, Serializer::eOutputFormat format);
  static void DisplayNdisInfo(MultipleCmdsProcessor* out, FUNCTION_R_INFO function, NDIS_R_INFO ndis,
                              Serializer::eOutputFormat format);
  // Also serves as the template argument of RefuseBy in the command table, so its signature has to
  // keep fitting that helper.
  static void DisplayError(MultipleCmdsProcessor* out, U32 code, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

 private:
  // Owns the subcommand objects, which go away with this group; raw pointers taken from
  // GetSubCmdProcessors must not be kept longer.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
