// The adapter information command group (`adapter -s info`).
#ifndef ZESXCLI_ADAPTERINFOCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERINFOCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

class AdapterInfoCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterInfoCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterInfoCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdGet(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdGetCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  // The resolver's code: 0, 5, 6, 14 or 21.
  static U32 CmdGetCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                          Serializer::eOutputFormat format);
  static void DisplayAdapterInfo(MultipleCmdsProcessor* parent, VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter,
                                 PHYSICAL_ADAPTER_R_INFO adapterInfo, PHYSICAL_PORT_R_INFO portInfo,
                                 Serializer::eOutputFormat format);
  static void DisplayError(MultipleCmdsProcessor* parent, U32 status, Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // The text of a bus-width code; "Unknown" for 0 and codes above 9.
  static OrbnStringT<char> BusWidthText(U32 code);
  // The label of a firmware-version key; null for a key that is not shown.
  static const char* FwVersionLabel(U32 key);

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
