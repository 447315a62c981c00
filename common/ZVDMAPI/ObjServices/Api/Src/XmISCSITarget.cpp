#include "XmISCSITarget.h"

#include "OrbnDebug.h"
#include "XmISCSITargetImp.h"
#include "XmPortal.h"

#define IMP static_cast<XmISCSITargetImp*>(mpObjImp)

XmISCSITarget::XmISCSITarget(const char* targetName, eTargetType type)
    : XmOrbnObj(new XmISCSITargetImp(this, targetName, type)) {}

XmISCSITarget::~XmISCSITarget() {}

U32 XmISCSITarget::GetISCSILunCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetISCSILunCount, 0);
  return IMP->GetISCSILunCount();
}

U32 XmISCSITarget::GetPortalsCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPortalsCount, 0);
  return IMP->GetPortalsCount();
}

U32 XmISCSITarget::SetTargetAlias(const char* alias) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, SetTargetAlias, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetTargetAlias(alias);
}

U32 XmISCSITarget::GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPortal(index, portal);
}

U32 XmISCSITarget::GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPortal(id, portal);
}

U32 XmISCSITarget::AddPortal(const char* address, U16 port) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, AddPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->AddPortal(address, port);
}
