/*
 * Hands a LUN's information request to the XmISCSILunImp built from the constructor's arguments,
 * or answers 6 when there is none.
 */
#include "XmISCSILun.h"

#include "OrbnDebug.h"
#include "XmISCSILunImp.h"

XmISCSILun::XmISCSILun(const char* targetName, HCTL_INFO hctl, const std::vector<LUN_SESSION>& sessions)
    : XmOrbnObj(new XmISCSILunImp(this, targetName, hctl, sessions)) {}

XmISCSILun::~XmISCSILun() {}

U32 XmISCSILun::GetISCSILunInfo(LUN_R_INFO& info) {
  XM_FACADE_GUARD(XmISCSILunImp, XmISCSILun, GetISCSILunInfo, ZVDM_OBJECT_NOT_THERE);
  return static_cast<XmISCSILunImp*>(mpObjImp)->GetISCSILunInfo(info);
}
