// The adapter VPD command group (`adapter -s vpd`).
#ifndef ZESXCLI_ADAPTERVPDCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERVPDCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "XmPhysicalAdapter.h"

class AdapterVPDCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterVPDCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterVPDCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  // 0, the resolver's 5, 6, 14 or 21, 35 no VPD on the adapter, 41 the read failed.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                          Serializer::eOutputFormat format);
  static void DisplayVPDInfo(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);
  // The status of a VPD read's answer: 0, 35 for "no VPD" (88), else 41.
  static U32 VpdReadStatus(U32 answer);

  // The keywords of the adapter the current command addresses, in byte order.
  static VpdMap mVpdMap;

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
