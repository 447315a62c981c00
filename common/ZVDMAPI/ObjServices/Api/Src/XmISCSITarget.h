// API object of an iSCSI target of the host's open-iscsi node database.
#ifndef XM_ISCSI_TARGET_H
#define XM_ISCSI_TARGET_H

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"

class XmPortal;

enum eTargetType : U32 { eTargetDiscovered = 0, eTargetStatic = 1 };

class XmISCSITarget : public XmOrbnObj {
 public:
  XmISCSITarget(const char* targetName, eTargetType type);
  ~XmISCSITarget() override;
  // The counts answer 0 without implementation.
  U32 GetISCSILunCount();
  U32 GetPortalsCount();
  U32 SetTargetAlias(const char* alias);
  U32 GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal);
  // Adds a portal unless one with that address and port exists; 1 for an address that is
  // neither IPv4 nor IPv6.
  U32 AddPortal(const char* address, U16 port);
};

#endif
