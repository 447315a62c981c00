// API object of an iSCSI target of the host's open-iscsi node database.
#ifndef XM_ISCSI_TARGET_H
#define XM_ISCSI_TARGET_H

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"

class XmPortal;
class XmISCSILun;
struct ISCSI_PLATFORM_INFO;

class XmISCSITarget : public XmOrbnObj {
 public:
  // A session recorded on the target.
  struct TargetSessionInfo {
    U64 uSessionNum = 0;
    U64 uSessionKey = 0;
    bool bConnected = false;
  };

  // paths: the host's iSCSI paths; the host's distribution type's when null.
  XmISCSITarget(const char* targetName, eTargetType type, const ISCSI_PLATFORM_INFO* paths = nullptr);
  ~XmISCSITarget() override;
  U32 GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info);
  // The counts answer 0 without implementation.
  U32 GetISCSILunCount();
  U32 GetPersistentLoginCount();
  U32 GetISCSISessionsCount();
  U32 GetPortalsCount();
  U32 GetDiscoveryPortalsCount();
  U32 GetLun(U16 index, VrnAutoRefCountObjPtr<XmISCSILun>& lun);
  U32 GetLun(const char* id, VrnAutoRefCountObjPtr<XmISCSILun>& lun);
  U32 GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 GetPersistentLogin(U16 index, ISCSI_PERSISTENT_LOGIN_INFO& login);
  U32 GetConnectedSessionID(U64& session, U64& key);
  // Adds a portal unless one with that address and port exists; the text is tried as IPv6
  // first, then as IPv4; 1 for neither.
  U32 AddPortal(const char* address, U16 port);
  U32 AddPersistency(const char* iface, const char* address, U16 port);
  U32 AddDiscoveryPortal(const char* address);
  U32 RemoveDiscoveryPortal(const char* address, U32& remaining, U32& sessions);
  U32 AddSession(U64 session, U64 key, bool connected);
  U32 RemoveSession(U64 session, U64 key);
  U32 ClearPortalList();
  U32 ClearLunList();
  U32 ClearSessionList();
  U32 SetTargetAlias(const char* alias);
  U32 EnumLuns();
  U32 RemovePersistentLogins();
};

#endif
