// API object of a physical port.
#ifndef XM_PHYSICAL_PORT_H
#define XM_PHYSICAL_PORT_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmBootCfgRecords.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

// Gives callers one object for a physical port: its facts, its functions, its boot configuration
// blocks and its link, DCBX, LLDP and module data. SetIdAndHandles ties the object to an id, a
// port number and driver handles, in one form for each kind of info record. Most calls return a
// U32 status and fill a record owned by the caller.
class XmFunction;

class XmPhysicalPort : public XmOrbnObj {
 public:
  XmPhysicalPort();
  ~XmPhysicalPort() override;

  U32 GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info);
  // The port's facts as its refresh left them, without asking the link state again: for
  // callers that read only where the port is.
  U32 GetPhyPortCachedInfo(PHYSICAL_PORT_R_INFO& info);
  U32 GetFunctionCount();  // 0 without implementation
  // A literal 0 as first argument is ambiguous with the id overload below, as it converts equally
  // well to a null pointer.
  U32 GetFunction(U16 index, VrnAutoRefCountObjPtr<XmFunction>& function);
  U32 GetFunction(const char* id, VrnAutoRefCountObjPtr<XmFunction>& function);
  // This form alone takes several handles, together with two lists of records; the two forms below
  // take a single handle and a single record.
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles, U32 portNumber,
                      const std::vector<ZV_ADAPTER_INFO_EX>& infos,
                      const std::vector<ZV_ORBN_ADAPTER_INFO_EX>& orbnInfos);
  U32 SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVFC_FCOE_INFO port);
  U32 SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVIS_PHY_PORT_INFO port);

  // Boot-agent settings of one function and the boot blocks of both families.
  U32 GetBootCfgInfo(WBA_BOOT_CFG_INFO& cfg);
  U32 SetBootCfgInfo(const WBA_BOOT_CFG_INFO& cfg);
  // The boot block calls are overloaded on the block type, so the declared type of the caller's
  // variable picks the layout that is read or written.
  U32 GetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg);
  U32 SetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg);
  U32 GetFcoeCfg(nvm_fcoe_cfg& cfg);
  U32 SetFcoeCfg(nvm_fcoe_cfg& cfg);
  U32 GetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg);
  U32 SetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg);
  U32 GetIscsiCfg(nvm_iscsi_cfg& cfg);
  U32 SetIscsiCfg(nvm_iscsi_cfg& cfg);
  U32 GetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                    std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool flag);
  // request is not const, so its entries may differ after the call.
  U32 SetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& request, bool flag, bool allowMissing);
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
};

#endif
