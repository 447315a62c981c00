// The "nic" command group: the list of NIC functions, the vmnic-name resolver and the
// info, stats and advParams groups.
#ifndef ZESXCLI_NDISCMDSPROCESSOR_H
#define ZESXCLI_NDISCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "CmdStatus.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmFunction.h"
#include "XmNdisDevice.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

class NdisInfoCmdsProcessor;
class NdisStatsCmdsProcessor;
class NdisAdvParamsCmdsProcessor;

// One row of the NIC list.
struct NDIS_NIC_LIST {
  OrbnStringT<char> strVmnicName;
  OrbnStringT<char> strDescription;
  OrbnStringT<char> strPciDevice;
  OrbnStringT<char> strDriver;
  OrbnStringT<char> strLinkStatus;
  U32 uSpeedMbps = 0;
  OrbnStringT<char> strDuplex;
  OrbnStringT<char> strMacAddress;
  U32 uMtu = 0;
};

class NdisCmdsProcessor : public MultipleCmdsProcessor {
 public:
  NdisCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~NdisCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                           Serializer::eOutputFormat format);
  static void SetNdisNicListStruct(PHYSICAL_PORT_R_INFO portInfo, FUNCTION_R_INFO funcInfo,
                                   NDIS_R_INFO ndisInfo, NDIS_NIC_LIST& row);
  static void DisplayNdisNicList(MultipleCmdsProcessor* parent, Serializer::eOutputFormat format,
                                 std::vector<NDIS_NIC_LIST>& rows);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // The vmnic name of a function: the text between the last "(" and the last ")" of its
  // title, at most 31 characters; empty when the title has no such part.
  static OrbnStringT<char> VmnicNameOf(const OrbnStringT<char>& title);
  // The first 12 characters of a MAC text with ":" after every second one.
  static OrbnStringT<char> ColonMac(const OrbnStringT<char>& mac);

  // Finds the NIC function whose vmnic name is args[0], ignoring case: 0 with every
  // out-parameter filled, 5 help word, 14 no host, 21 no such function.
  static U32 GetNdisDeviceFromVmnicName(OrbnStringArray& args, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                        PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                        VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                        PHYSICAL_PORT_R_INFO& portInfo,
                                        VrnAutoRefCountObjPtr<XmFunction>& function,
                                        FUNCTION_R_INFO& functionInfo,
                                        VrnAutoRefCountObjPtr<XmNdisDevice>& ndisDevice);

  static NdisInfoCmdsProcessor* mpNdisInfoCmdsProcessor;
  static NdisStatsCmdsProcessor* mpNdisStatsCmdsProcessor;
  static NdisAdvParamsCmdsProcessor* mpNdisAdvParamsCmdsProcessor;

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
