// Implementation of a host-level iSCSI target: its name, alias, type and portals.
#ifndef XM_ISCSI_TARGET_IMP_H
#define XM_ISCSI_TARGET_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmISCSITarget.h"
#include "XmOrbnObjImp.h"

class XmPortal;

class XmISCSITargetImp : public XmOrbnObjImp {
 public:
  XmISCSITargetImp(XmISCSITarget* api, const char* targetName, eTargetType type);
  ~XmISCSITargetImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;
  U32 GetISCSILunCount() { return 0; }
  U32 GetPortalsCount() { return static_cast<U32>(mPortals.size()); }
  U32 SetTargetAlias(const char* alias);
  U32 GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 AddPortal(const char* address, U16 port);

 private:
  OrbnStringT<char> mName;
  OrbnStringT<char> mAlias;
  eTargetType mTargetType;
  std::vector<XmPortal*> mPortals;
};

#endif
