// Implementation of a host-level iSCSI target: its name, alias and type.
#ifndef XM_ISCSI_TARGET_IMP_H
#define XM_ISCSI_TARGET_IMP_H

#include "XmISCSITarget.h"
#include "XmOrbnObjImp.h"

class XmISCSITargetImp : public XmOrbnObjImp {
 public:
  XmISCSITargetImp(XmISCSITarget* api, const char* targetName, eTargetType type);
  ~XmISCSITargetImp() override;
  U32 refresh(U32 mask) override;
  U32 GetISCSILunCount() { return 0; }
  U32 GetPortalsCount() { return 0; }
  U32 SetTargetAlias(const char* alias);

 private:
  OrbnStringT<char> mName;
  OrbnStringT<char> mAlias;
  eTargetType mTargetType;
};

#endif
