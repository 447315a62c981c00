// API object of an iSCSI target of the host's open-iscsi node database.
#ifndef XM_ISCSI_TARGET_H
#define XM_ISCSI_TARGET_H

#include "XmOrbnObj.h"

enum eTargetType : U32 { eTargetDiscovered = 0, eTargetStatic = 1 };

class XmISCSITarget : public XmOrbnObj {
 public:
  XmISCSITarget(const char* targetName, eTargetType type);
  ~XmISCSITarget() override;
  // The counts answer 0 without implementation.
  U32 GetISCSILunCount();
  U32 GetPortalsCount();
  U32 SetTargetAlias(const char* alias);
};

#endif
