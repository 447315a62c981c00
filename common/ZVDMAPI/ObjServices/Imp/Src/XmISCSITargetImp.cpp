#include "XmISCSITargetImp.h"

XmISCSITargetImp::XmISCSITargetImp(XmISCSITarget* api, const char* targetName, eTargetType type)
    : XmOrbnObjImp(api, eXmISCSITarget), mName(targetName ? targetName : ""), mTargetType(type) {}

XmISCSITargetImp::~XmISCSITargetImp() {}

U32 XmISCSITargetImp::refresh(U32) { return 0; }

U32 XmISCSITargetImp::SetTargetAlias(const char* alias) {
  mAlias = alias ? alias : "";
  return 0;
}
