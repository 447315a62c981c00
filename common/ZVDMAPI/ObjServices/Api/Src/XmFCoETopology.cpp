/*
 * Gives VN ports, FCoE targets and LUNs a thin outer object whose calls go on to an implementation
 * made in its constructor. A caller walks down from a port to its targets and from a target to its
 * LUNs, by index or by id, and gets the lower object through a counted pointer. The counts answer
 * 0 when the implementation is missing, while the other calls answer ZVDM_OBJECT_NOT_THERE, so a
 * loop bounded by a count simply does not run.
 */
#include "XmFCoETopology.h"

#include "OrbnDebug.h"
#include "XmFCoETopologyImp.h"

// These three macros cast the same mpObjImp, and each fits just the class whose constructor made
// that type. static_cast checks nothing at run time, so VN in a target's method would compile and
// misread the object.
#define VN static_cast<XmVNPortImp*>(mpObjImp)
#define TGT static_cast<XmFCoETargetImp*>(mpObjImp)
#define LUN static_cast<XmFCoELunImp*>(mpObjImp)

// The new expression runs before the XmOrbnObj base is constructed, so the constructor of
// XmVNPortImp may store this but must not call through it.
XmVNPort::XmVNPort(const VNPORT_R_INFO& info, const std::vector<OrbnStringT<char> >& remotePorts)
    : XmOrbnObj(new XmVNPortImp(this, info, remotePorts)) {}
XmVNPort::~XmVNPort() {}

U32 XmVNPort::GetVNPortInfo(VNPORT_R_INFO& info) {
  XM_FACADE_GUARD(XmVNPortImp, XmVNPort, GetVNPortInfo, ZVDM_OBJECT_NOT_THERE);
  return VN->GetVNPortInfo(info);
}
U32 XmVNPort::GetPortState(U32& state) {
  XM_FACADE_GUARD(XmVNPortImp, XmVNPort, GetPortState, ZVDM_OBJECT_NOT_THERE);
  return VN->GetPortState(state);
}
U32 XmVNPort::GetFCoETargetsCount(bool refresh) {
  XM_FACADE_GUARD(XmVNPortImp, XmVNPort, GetFCoETargetsCount, 0);
  return VN->GetFCoETargetsCount(refresh);
}
U32 XmVNPort::GetFCoETarget(U16 index, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh) {
  XM_FACADE_GUARD(XmVNPortImp, XmVNPort, GetFCoETarget, ZVDM_OBJECT_NOT_THERE);
  return VN->GetFCoETarget(index, target, refresh);
}
U32 XmVNPort::GetFCoETarget(const char* id, VrnAutoRefCountObjPtr<XmFCoETarget>& target, bool refresh) {
  XM_FACADE_GUARD(XmVNPortImp, XmVNPort, GetFCoETarget, ZVDM_OBJECT_NOT_THERE);
  return VN->GetFCoETarget(id, target, refresh);
}

XmFCoETarget::XmFCoETarget(const char* parentId, const FCOE_TARGET_R_INFO& info, const std::vector<HCTL_INFO>& hctls,
                           U32 hostNo, U32 targetNo)
    : XmOrbnObj(new XmFCoETargetImp(this, parentId, info, hctls, hostNo, targetNo)) {}
XmFCoETarget::~XmFCoETarget() {}

U32 XmFCoETarget::GetFCoETargetInfo(FCOE_TARGET_R_INFO& info) {
  XM_FACADE_GUARD(XmFCoETargetImp, XmFCoETarget, GetFCoETargetInfo, ZVDM_OBJECT_NOT_THERE);
  return TGT->GetFCoETargetInfo(info);
}
U32 XmFCoETarget::GetFCoELunCount() {
  XM_FACADE_GUARD(XmFCoETargetImp, XmFCoETarget, GetFCoELunCount, 0);
  return TGT->GetFCoELunCount();
}
U32 XmFCoETarget::GetFCoELun(U16 index, VrnAutoRefCountObjPtr<XmFCoELun>& lun) {
  XM_FACADE_GUARD(XmFCoETargetImp, XmFCoETarget, GetFCoELun, ZVDM_OBJECT_NOT_THERE);
  return TGT->GetFCoELun(index, lun);
}
U32 XmFCoETarget::GetFCoELun(const char* id, VrnAutoRefCountObjPtr<XmFCoELun>& lun) {
  XM_FACADE_GUARD(XmFCoETargetImp, XmFCoETarget, GetFCoELun, ZVDM_OBJECT_NOT_THERE);
  return TGT->GetFCoELun(id, lun);
}

XmFCoELun::XmFCoELun(const char* parentId, const U8 (&wwpn)[8], const HCTL_INFO& hctl)
    : XmOrbnObj(new XmFCoELunImp(this, parentId, wwpn, hctl)) {}
XmFCoELun::~XmFCoELun() {}

U32 XmFCoELun::GetFCoELunInfo(LUN_R_INFO& info) {
  XM_FACADE_GUARD(XmFCoELunImp, XmFCoELun, GetFCoELunInfo, ZVDM_OBJECT_NOT_THERE);
  return LUN->GetFCoELunInfo(info);
}
