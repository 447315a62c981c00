// Implementation of a physical port: its NIC handles and records, the storage port that
// shares it, and the PCI functions built from them.
#ifndef XM_PHYSICAL_PORT_IMP_H
#define XM_PHYSICAL_PORT_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmBootCfgRecords.h"
#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmPhysicalPort;
class XmFunction;

class XmPhysicalPortImp : public XmOrbnObjImp {
 public:
  explicit XmPhysicalPortImp(XmPhysicalPort* api);
  ~XmPhysicalPortImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;

  // The cached port facts.
  U32 GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info);
  U32 GetPhyPortCachedInfo(PHYSICAL_PORT_R_INFO& info) {
    info = m_info;
    return 0;
  }
  U32 GetFunctionCount();
  U32 GetFunction(U16 index, VrnAutoRefCountObjPtr<XmFunction>& function);
  // The function of that identifier, or the one whose child device bears it.
  U32 GetFunction(const char* id, VrnAutoRefCountObjPtr<XmFunction>& function);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles, U32 portNumber,
                      const std::vector<ZV_ADAPTER_INFO_EX>& infos,
                      const std::vector<ZV_ORBN_ADAPTER_INFO_EX>& orbnInfos);
  U32 SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVFC_FCOE_INFO port);
  U32 SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVIS_PHY_PORT_INFO port);

  const std::vector<U32>& NicHandles() const { return mHandles; }
  // Fills the port record from the first function's records.
  U32 initPhyPortInfo(const ZV_ADAPTER_INFO_EX& info, const ZV_ORBN_ADAPTER_INFO_EX* orbnInfo);
  // True for the 10GBASE-T boards of the Kite sub-family.
  bool is10GBaseKitewingAdapter();
  // The port record's speed code of a line speed in kbit/s; 0 when it has none.
  static U32 SpeedCodeOfKbps(U32 kbps);

  // Pre-boot configuration through the port's first NIC handle (1 without one): the
  // boot-agent settings of one function, and the FCoE and iSCSI boot blocks of the 864xx
  // family (word order and CRC stamp added here) and of the 867xx family (passed through).
  // A block write that needs a reboot answers 16.
  U32 GetBootCfgInfo(WBA_BOOT_CFG_INFO& cfg);
  U32 SetBootCfgInfo(const WBA_BOOT_CFG_INFO& cfg);
  U32 GetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg);
  U32 SetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg);
  U32 GetFcoeCfg(nvm_fcoe_cfg& cfg);
  U32 SetFcoeCfg(nvm_fcoe_cfg& cfg);
  U32 GetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg);
  U32 SetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg);
  U32 GetIscsiCfg(nvm_iscsi_cfg& cfg);
  U32 SetIscsiCfg(nvm_iscsi_cfg& cfg);
  // NVM options of the link settings always go through the management library.
  U32 UseZVMAPIInterfaceForNVMCfgParams() { return 1; }

  // Link settings of an 867xx port, kept in its NVM options: 0; 1 no adapter record or a
  // library call failed; 55 out of memory; 89 (read) or 1 (write) another family; 22 the
  // request fails the parameter check.
  U32 GetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                    std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool flag);
  U32 SetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& request, bool flag, bool allowMissing);

  // Live DCBX, LLDP, statistics and module data of the port's first NIC handle.
  U32 GetPhyPortDCBXInfo(PHYSICAL_PORT_DCBX_INFO& info);
  U32 GetPhyPortCurrentDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg);
  U32 GetPhyPortDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg);
  U32 SetPhyPortDCBXConfig(const PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg, bool flag);
  U32 GetPhyPortStatsInfo(PHYSICAL_PORT_STATS_R_INFO& stats);
  U32 GetPhyPortCurrentLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg);
  U32 GetPhyPortLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg);
  U32 SetPhyPortLLDPConfig(const PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg, bool flag);
  U32 GetPhyPortLLDPInfo(PHYSICAL_PORT_LLDP_INFO& info);
  U32 GetPhyPortTransceiverInfo(PHYSICAL_PORT_TRANSCEIVER_INFO& info);
  U32 GetPhyPortDMIData(PHYSICAL_PORT_DMI_DATA& data);

 private:
  void ApplyKeenANRules();
  U32 BootFamily() const;
  U32 PciLocationWord(const WBA_BOOT_CFG_INFO& cfg) const;
  U32 ReadBlock(U32 (*get)(U32, U8*, U32*), const char* what, std::vector<U8>& data);
  // The choice lists of the link settings, built when the port record is filled.
  void initLinkSettingsParams();
  void initLinkSettingsParamsForKessaPlover();
  void completeFecForceChoices(U32 speed);
  U32 GetLinkSettingsParams(std::vector<ADVANCED_PARAM_INFO>& params,
                            std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool flag);
  U32 GetLinkSettingsParamsForKessaPlover(std::vector<ADVANCED_PARAM_INFO>& params,
                                          std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool flag);
  U32 SetLinkSettingsParamsForKessaPlover(std::vector<ADVANCED_PARAM_INFO>& request, bool flag, bool allowMissing);
  // sizes, when given, receives the length the library reports for each option (0: not served).
  U32 ReadLinkOptions(const U32* ids, U32 count, U64* values, U32* sizes = nullptr);
  U32 WriteLinkSettings(std::vector<ADVANCED_PARAM_INFO>& request, bool allowMissing, bool plover);
  bool IsWren() const;
  bool IsKessaPloverPort() const;

  std::vector<U32> mHandles;
  std::vector<ZV_ADAPTER_INFO_EX> mAdapterInfos;
  std::vector<ZV_ORBN_ADAPTER_INFO_EX> mOrbnAdapterInfos;
  U32 mFCoEHandle;
  ZVBVFC_FCOE_INFO mFCoEInfo;
  U32 mISCSIHandle;
  ZVBVIS_PHY_PORT_INFO mISCSIInfo;
  U32 mNicType;
  PHYSICAL_PORT_R_INFO m_info;
  std::vector<XmFunction*> mFunctions;
  PHYSICAL_PORT_TRANSCEIVER_INFO mTransceiverInfo;
  std::vector<U32> mSpeedValues;
  std::vector<OrbnStringT<char> > mSpeedNames;
  std::vector<U32> mFecForceValues;
  std::vector<OrbnStringT<char> > mFecForceNames;
  std::vector<U32> mFecAnValues;
  std::vector<OrbnStringT<char> > mFecAnNames;
  std::vector<U32> mDcbxValues;
  std::vector<OrbnStringT<char> > mDcbxNames;
  U32 m_nSpeedCapMask = 0;  // 0x01 1G, 0x02 10G, 0x04 20G, 0x08 25G, 0x10 40G, 0x20 50G, 0x40 100G
};

// Writes the NVM option(s) of a link-settings parameter by its name from a decimal value
// text: 1 when written, 0 otherwise (and for a name without options).
int SetNvmByOptionNumber(const OrbnStringT<char>& name, const OrbnStringT<char>& value,
                         ZV_ADAPTER_INFO_EX& adapterInfo);

// The text of an LLDP chassis or port identifier from the library's 65-word TLV area.
OrbnStringT<char> GetRemoteChassisID(const U32* tlvWords);
OrbnStringT<char> GetRemotePortID(const U32* tlvWords);

#endif
