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
