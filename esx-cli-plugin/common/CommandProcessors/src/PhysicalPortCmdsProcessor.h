// The "port" command group: the port list, the port identifier and its resolvers, and the
// ten command groups of the port tree.
#ifndef ZESXCLI_PHYSICALPORTCMDSPROCESSOR_H
#define ZESXCLI_PHYSICALPORTCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "CmdStatus.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmFunction.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

class PhysicalPortInfoCmdsProcessor;
class PhysicalPortWBABootCfgCmdsProcessor;
class PhysicalPortFCoEBootCfgCmdsProcessor;
class PhysicalPortFCoEBootCfg867xxCmdsProcessor;
class PhysicalPortISCSIBootCfgCmdsProcessor;
class PhysicalPortISCSIBootCfg867xxCmdsProcessor;
class PhysicalPortDiagCmdsProcessor;
class PhysicalPortDCBXCmdsProcessor;
class PhysicalPortLinkSettingsCmdsProcessor;
class PhysicalPortDMICmdsProcessor;

class PhysicalPortCmdsProcessor : public MultipleCmdsProcessor {
 public:
  PhysicalPortCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~PhysicalPortCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                           Serializer::eOutputFormat format);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // Resolve "Port_<domain>_<bus>_<device>_<function>" (args[0]), the last number being the
  // PCI function number of one of the port's NIC functions: 0, 5 help word, 6 not a port
  // identifier, 14 no host, 21 no such port. portIndex is that function number modulo the
  // adapter's physical port count. The three differ only in the families they accept:
  // 7412, 864xx and 867xx; 7412 and 864xx; 867xx.
  static U32 GetPhyPortFromPortString(OrbnStringArray& args, U8& portCount, U8& portIndex,
                                      VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                      PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                      VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                      PHYSICAL_PORT_R_INFO& portInfo);
  static U32 Get864xxPhyPortFromPortString(OrbnStringArray& args, U8& portCount, U8& portIndex,
                                           VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                           PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                           VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                           PHYSICAL_PORT_R_INFO& portInfo);
  static U32 Get867xxPhyPortFromPortString(OrbnStringArray& args, U8& portCount, U8& portIndex,
                                           VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                           PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                           VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                           PHYSICAL_PORT_R_INFO& portInfo);

  // True when the port's physical interface counts as an SFP cage.
  static bool IsSFPInterface(U32 nicType, PHYSICAL_PORT_R_INFO portInfo, FUNCTION_R_INFO funcInfo);
  // True when an 864xx port has a second external PHY.
  static bool IsMultiPhy(U32 nicType, PHYSICAL_PORT_R_INFO portInfo);

  static PhysicalPortInfoCmdsProcessor* mpPhysicalPortInfoCmdsProcessor;
  static PhysicalPortWBABootCfgCmdsProcessor* mpPhysicalPortWBABootCfgCmdsProcessor;
  static PhysicalPortFCoEBootCfgCmdsProcessor* mpPhysicalPortFCoEBootCfgCmdsProcessor;
  static PhysicalPortFCoEBootCfg867xxCmdsProcessor* mpPhysicalPortFCoEBootCfg867xxCmdsProcessor;
  static PhysicalPortISCSIBootCfgCmdsProcessor* mpPhysicalPortISCSIBootCfgCmdsProcessor;
  static PhysicalPortISCSIBootCfg867xxCmdsProcessor* mpPhysicalPortISCSIBootCfg867xxCmdsProcessor;
  static PhysicalPortDiagCmdsProcessor* mpPhysicalPortDiagCmdsProcessor;
  static PhysicalPortDCBXCmdsProcessor* mpPhysicalPortDCBXCmdsProcessor;
  static PhysicalPortLinkSettingsCmdsProcessor* mpPhysicalPortLinkSettingsCmdsProcessor;
  static PhysicalPortDMICmdsProcessor* mpPhysicalPortDMICmdsProcessor;

 private:
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

#endif
