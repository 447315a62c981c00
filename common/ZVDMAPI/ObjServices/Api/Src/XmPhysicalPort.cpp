/*
 * Forwards the public calls on a physical port to an XmPhysicalPortImp, which does the work. The
 * constructor creates that object and hands it to the XmOrbnObj base, whose mpObjImp the methods
 * read. Each method first passes a guard naming the value to return when there is no
 * implementation, then calls the method of the same name with its arguments unchanged. Nothing is
 * cached, checked or converted here, so a change of behaviour belongs in the implementation class,
 * while a new call needs a guard and a forward here.
 */
#include "XmPhysicalPort.h"

#include "OrbnDebug.h"
#include "XmFunction.h"
#include "XmPhysicalPortImp.h"

// The cast is unchecked and holds because the constructor below installs an XmPhysicalPortImp. It
// must follow the guard in a method, since mpObjImp may be null.
#define IMP static_cast<XmPhysicalPortImp*>(mpObjImp)
// Binds the shared guard to this class pair. The second argument has to suit the return type of
// the method: an error code for a status, 0 for a count.
#define GUARD(Op, missing) XM_FACADE_GUARD(XmPhysicalPortImp, XmPhysicalPort, Op, missing)

// The implementation is built before the XmOrbnObj base has been constructed, so its constructor
// may store the pointer to this port but must not use the port through it yet.
XmPhysicalPort::XmPhysicalPort() : XmOrbnObj(new XmPhysicalPortImp(this)) {}

XmPhysicalPort::~XmPhysicalPort() {}

// When the guard returns early, info keeps whatever the caller had in it, so the status has to be
// tested before the record is read.
U32 XmPhysicalPort::GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info) {
  GUARD(GetPhyPortInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortInfo(info);
}

U32 XmPhysicalPort::GetPhyPortCachedInfo(PHYSICAL_PORT_R_INFO& info) {
  GUARD(GetPhyPortCachedInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortCachedInfo(info);
}

// Returns 0 rather than an error code when there is no implementation, because callers would take
// a code for a number of functions; a loop over the count then simply does not run.
U32 XmPhysicalPort::GetFunctionCount() {
  GUARD(GetFunctionCount, 0);
  return IMP->GetFunctionCount();
}

// The index has 16 bits although the count is a U32, so a loop counter of the wider type is
// narrowed on the way in.
U32 XmPhysicalPort::GetFunction(U16 index, VrnAutoRefCountObjPtr<XmFunction>& function) {
  GUARD(GetFunction, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFunction(index, function);
}

U32 XmPhysicalPort::GetFunction(const char* id, VrnAutoRefCountObjPtr<XmFunction>& function) {
  GUARD(GetFunction, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFunction(id, function);
}

U32 XmPhysicalPort::SetIdAndHandles(const char* id, const std::vector<U32>& handles, U32 portNumber,
                                    const std::vector<ZV_ADAPTER_INFO_EX>& infos,
                                    const std::vector<ZV_ORBN_ADAPTER_INFO_EX>& orbnInfos) {
  GUARD(SetIdAndHandles, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandles(id, handles, portNumber, infos, orbnInfos);
}

// Takes one handle and one record by value, unlike the vector form above, so the caller's record
// is out of reach of this call.
U32 XmPhysicalPort::SetIdAndHandles(const char* id, U32 handle, U32 portNumber, ZVBVFC_FCOE_INFO port) {
  GUARD(SetIdAndHandles, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandles(id, handle, portNumber, port);
}

U32 XmPhysicalPort::SetIdAndHandles(const char* id, U32 handle, U32 portNumber,
                                    ZVBVIS_PHY_PORT_INFO port) {
  GUARD(SetIdAndHandles, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIdAndHandles(id, handle, portNumber, port);
}

U32 XmPhysicalPort::GetBootCfgInfo(WBA_BOOT_CFG_INFO& cfg) {
  GUARD(GetBootCfgInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetBootCfgInfo(cfg);
}

U32 XmPhysicalPort::SetBootCfgInfo(const WBA_BOOT_CFG_INFO& cfg) {
  GUARD(SetBootCfgInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetBootCfgInfo(cfg);
}

U32 XmPhysicalPort::GetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg) {
  GUARD(GetFcoeCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFcoeCfg(cfg);
}

// The block is taken by non-const reference, so a const or temporary block does not compile, and a
// caller that needs its block unchanged afterwards should keep a copy.
U32 XmPhysicalPort::SetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg) {
  GUARD(SetFcoeCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetFcoeCfg(cfg);
}

// Same name as the call above for another block layout: the type of the caller's variable alone
// decides which implementation method runs.
U32 XmPhysicalPort::GetFcoeCfg(nvm_fcoe_cfg& cfg) {
  GUARD(GetFcoeCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetFcoeCfg(cfg);
}

U32 XmPhysicalPort::SetFcoeCfg(nvm_fcoe_cfg& cfg) {
  GUARD(SetFcoeCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetFcoeCfg(cfg);
}

U32 XmPhysicalPort::GetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg) {
  GUARD(GetIscsiCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetIscsiCfg(cfg);
}

U32 XmPhysicalPort::SetIscsiCfg(NVM_ISCSI_CFG_BLOCK_V2& cfg) {
  GUARD(SetIscsiCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIscsiCfg(cfg);
}

U32 XmPhysicalPort::GetIscsiCfg(nvm_iscsi_cfg& cfg) {
  GUARD(GetIscsiCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetIscsiCfg(cfg);
}

U32 XmPhysicalPort::SetIscsiCfg(nvm_iscsi_cfg& cfg) {
  GUARD(SetIscsiCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetIscsiCfg(cfg);
}

U32 XmPhysicalPort::GetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params, std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& choices, bool flag) {
  GUARD(GetLinkSettingsAdvancedParams, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetLinkSettingsAdvancedParams(params, choices, flag);
}

U32 XmPhysicalPort::SetLinkSettingsAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& request, bool flag, bool allowMissing) {
  GUARD(SetLinkSettingsAdvancedParams, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetLinkSettingsAdvancedParams(request, flag, allowMissing);
}

U32 XmPhysicalPort::GetPhyPortDCBXInfo(PHYSICAL_PORT_DCBX_INFO& info) {
  GUARD(GetPhyPortDCBXInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortDCBXInfo(info);
}

U32 XmPhysicalPort::GetPhyPortCurrentDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg) {
  GUARD(GetPhyPortCurrentDCBXConfig, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortCurrentDCBXConfig(cfg);
}

U32 XmPhysicalPort::GetPhyPortDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg) {
  GUARD(GetPhyPortDCBXConfig, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortDCBXConfig(cfg);
}

// The record travels as a whole and is not merged here with the settings in force. Its fields
// default to zero, so a field the caller leaves unset goes down as zero.
U32 XmPhysicalPort::SetPhyPortDCBXConfig(const PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg, bool flag) {
  GUARD(SetPhyPortDCBXConfig, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetPhyPortDCBXConfig(cfg, flag);
}

U32 XmPhysicalPort::GetPhyPortStatsInfo(PHYSICAL_PORT_STATS_R_INFO& stats) {
  GUARD(GetPhyPortStatsInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortStatsInfo(stats);
}

U32 XmPhysicalPort::GetPhyPortCurrentLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg) {
  GUARD(GetPhyPortCurrentLLDPConfig, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortCurrentLLDPConfig(cfg);
}

U32 XmPhysicalPort::GetPhyPortLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg) {
  GUARD(GetPhyPortLLDPConfig, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortLLDPConfig(cfg);
}

// As with the DCBX settings, unset fields arrive at the implementation as zeros.
U32 XmPhysicalPort::SetPhyPortLLDPConfig(const PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg, bool flag) {
  GUARD(SetPhyPortLLDPConfig, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetPhyPortLLDPConfig(cfg, flag);
}

U32 XmPhysicalPort::GetPhyPortLLDPInfo(PHYSICAL_PORT_LLDP_INFO& info) {
  GUARD(GetPhyPortLLDPInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortLLDPInfo(info);
}

U32 XmPhysicalPort::GetPhyPortTransceiverInfo(PHYSICAL_PORT_TRANSCEIVER_INFO& info) {
  GUARD(GetPhyPortTransceiverInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortTransceiverInfo(info);
}

U32 XmPhysicalPort::GetPhyPortDMIData(PHYSICAL_PORT_DMI_DATA& data) {
  GUARD(GetPhyPortDMIData, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortDMIData(data);
}
