#include "XmPhysicalPort.h"

#include "OrbnDebug.h"
#include "XmFunction.h"
#include "XmPhysicalPortImp.h"

#define IMP static_cast<XmPhysicalPortImp*>(mpObjImp)
#define GUARD(Op, missing) XM_FACADE_GUARD(XmPhysicalPortImp, XmPhysicalPort, Op, missing)

XmPhysicalPort::XmPhysicalPort() : XmOrbnObj(new XmPhysicalPortImp(this)) {}

XmPhysicalPort::~XmPhysicalPort() {}

U32 XmPhysicalPort::GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info) {
  GUARD(GetPhyPortInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPhyPortInfo(info);
}

U32 XmPhysicalPort::GetFunctionCount() {
  GUARD(GetFunctionCount, 0);
  return IMP->GetFunctionCount();
}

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

U32 XmPhysicalPort::SetFcoeCfg(NVM_FCB_CFG_BLOCK& cfg) {
  GUARD(SetFcoeCfg, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetFcoeCfg(cfg);
}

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
