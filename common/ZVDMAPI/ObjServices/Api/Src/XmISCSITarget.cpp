#include "XmISCSITarget.h"

#include "OrbnDebug.h"
#include "XmISCSITargetImp.h"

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
