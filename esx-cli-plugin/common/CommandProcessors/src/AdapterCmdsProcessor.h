// The "adapter" command group: the adapter list, the adapter identifier and its resolver,
// and the board predicates that every command file uses.
#ifndef ZESXCLI_ADAPTERCMDSPROCESSOR_H
#define ZESXCLI_ADAPTERCMDSPROCESSOR_H

#include <memory>
#include <vector>

#include "CmdProcessor.h"
#include "CmdStatus.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"

class AdapterInfoCmdsProcessor;
class AdapterNParCfgCmdsProcessor;
class AdapterModeCmdsProcessor;
class AdapterDefaultCfgCmdsProcessor;
class AdapterSRIOVCmdsProcessor;
class AdapterVPDCmdsProcessor;
class AdapterPortModeCmdsProcessor;
class AdapterQinQCmdsProcessor;

class AdapterCmdsProcessor : public MultipleCmdsProcessor {
 public:
  AdapterCmdsProcessor(MultipleCmdsProcessor* parent, OrbnStringT<char> name, OrbnStringT<char> option,
     OrbnStringT<char> description, U32 id, U32 flags);
  ~AdapterCmdsProcessor() override;

  U32 Initialize(OrbnStringArray& args) override;
  U32 Uninitialize(OrbnStringArray& args) override;
  U32 IsApplicable(OrbnStringArray& args) override;
  std::vector<CmdProcessor*>& GetSubCmdProcessors() override;

  static U32 CmdList(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdListCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                           Serializer::eOutputFormat format);
  // The firmware update of one adapter from an image file: 0, 4, 5, 6, 11, 14, 19, 21 or 22.
  static U32 CmdUpdate(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdUpdateCli(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  static U32 CmdUpdateCommon(MultipleCmdsProcessor* parent, OrbnStringArray& args,
                             Serializer::eOutputFormat format);
  // The one "FlashUpdate" output of an update command; status 11 is worded by the upgrade code.
  // `pending` (when not empty) names the images a failed update left to run after a reboot.
  static void DisplayUpdateInfo(MultipleCmdsProcessor* parent, U32 status, U32 upgradeCode,
                                Serializer::eOutputFormat format, bool rebootRequired, const char* pending = "");
  // The message of an upgrade code, "Failed, Flash Update Error" for one not listed.
  static const char* UpgradeCodeMessage(U32 code);
  static U32 CmdHelp(MultipleCmdsProcessor* parent, OrbnStringArray& args);
  using MultipleCmdsProcessor::CmdHelp;
  static U32 Usage(MultipleCmdsProcessor* parent, OrbnStringArray& args, U32 id);

  // Resolves "Adapter_<domain>_<bus>_<device>" (args[0]) to the adapter and its
  // lowest-indexed readable port: 0, 5 help word, 6 not an adapter identifier, 14 no
  // host, 21 no such adapter of the 7412, 864xx or 867xx family.
  static U32 GetPhyPortFromAdapterString(OrbnStringArray& args, U8& portCount,
                                         VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter,
                                         PHYSICAL_ADAPTER_R_INFO& adapterInfo,
                                         VrnAutoRefCountObjPtr<XmPhysicalPort>& port,
                                         PHYSICAL_PORT_R_INFO& portInfo);

  // Board predicates over the identification tables and fixed IDs.
  static bool IsKessaAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is864xxKessaAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is867xxKessaAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsKessaneOpenAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is864xxMorrinAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is867xxMorrinAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is867xxKitePMorrinAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsWrenAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsKiteAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsKitePAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is867xxBrennicAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsTavorn864xxKFPAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is1GOnlyPortAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is867xxTelvioAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsNPAR15ToSFSupportedForKessaAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsPortSplitSupported(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsNo1GSpeedSupported(PHYSICAL_ADAPTER_R_INFO info);
  static bool IsKessaPloverAdapter(PHYSICAL_ADAPTER_R_INFO info);
  static bool Is867xxKessaNPARSupported(VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter);
  static bool Is864xxKessaNPARSupported(PHYSICAL_ADAPTER_R_INFO info,
                                        VrnAutoRefCountObjPtr<XmPhysicalAdapter> adapter);
  // The split layout of a port-splitting board ("4x25", …); empty for other boards.
  static OrbnStringT<char> GetSplitPortSpeed(PHYSICAL_ADAPTER_R_INFO info);

  static AdapterInfoCmdsProcessor* mpAdapterInfoCmdsProcessor;
  static AdapterNParCfgCmdsProcessor* mpAdapterNParCfgCmdsProcessor;
  static AdapterModeCmdsProcessor* mpAdapterModeCmdsProcessor;
  static AdapterDefaultCfgCmdsProcessor* mpAdapterDefaultCfgCmdsProcessor;
  static AdapterSRIOVCmdsProcessor* mpAdapterSRIOVCmdsProcessor;
  static AdapterVPDCmdsProcessor* mpAdapterVPDCmdsProcessor;
  static AdapterPortModeCmdsProcessor* mpAdapterPortModeCmdsProcessor;
  static AdapterQinQCmdsProcessor* mpAdapterQinQCmdsProcessor;

 private:
  // The leaves live as long as the group.
  std::vector<std::unique_ptr<CmdProcessor> > mLeaves;
};

// One row of the Kessa device list: the board, its flags and the device ID it shows in
// the NPAR 1.5 configuration.
struct KESSA_DEVICE_ENTRY {
  U16 vendorId;
  U16 deviceId;
  U16 subVendorId;
  U16 subDeviceId;
  U16 flags;  // 0x02: may go back to single-function mode
  U16 npar15DeviceId;
};
extern const KESSA_DEVICE_ENTRY kessa_devices[20];

#endif
