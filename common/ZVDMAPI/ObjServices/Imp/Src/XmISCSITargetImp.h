// Implementation of a host-level iSCSI target of the open-iscsi node database: its name,
// alias and type, its portals and LUNs, and what it records of persistent logins,
// discovery portals and sessions.
#ifndef XM_ISCSI_TARGET_IMP_H
#define XM_ISCSI_TARGET_IMP_H

#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmISCSITarget.h"
#include "XmOrbnObjImp.h"
#include "XmUtility.h"

class XmPortal;
class XmISCSILun;

class XmISCSITargetImp : public XmOrbnObjImp {
 public:
  // paths: the host's iSCSI paths, the host's distribution type's when null.
  XmISCSITargetImp(XmISCSITarget* api, const char* targetName, eTargetType type, const ISCSI_PLATFORM_INFO* paths);
  ~XmISCSITargetImp() override;
  U32 refresh(U32 mask) override;
  void PrintMemory(const char* owner) override;

  U32 GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info);
  U32 GetISCSILunCount();
  U32 GetPersistentLoginCount() { return static_cast<U32>(mLogins.size()); }
  U32 GetISCSISessionsCount() { return static_cast<U32>(mSessions.size()); }
  U32 GetPortalsCount() { return static_cast<U32>(m_PortalList.size()); }
  U32 GetDiscoveryPortalsCount() { return static_cast<U32>(m_DiscoveryPortalList.size()); }
  U32 GetLun(U16 index, VrnAutoRefCountObjPtr<XmISCSILun>& lun);
  U32 GetLun(const char* id, VrnAutoRefCountObjPtr<XmISCSILun>& lun);
  U32 GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal);
  U32 GetPersistentLogin(U16 index, ISCSI_PERSISTENT_LOGIN_INFO& login);
  U32 GetConnectedSessionID(U64& session, U64& key);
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

 private:
  eTargetType mTargetType;
  OrbnStringT<char> mName;
  OrbnStringT<char> mAlias;
  U32 mPersistent;
  U32 mAliasSet;
  std::vector<XmPortal*> m_PortalList;
  std::vector<OrbnStringT<char> > m_DiscoveryPortalList;
  std::vector<XmISCSITarget::TargetSessionInfo> mSessions;
  std::vector<XmISCSILun*> m_LunList;
  std::vector<ISCSI_PERSISTENT_LOGIN_INFO> mLogins;
  ISCSI_PLATFORM_INFO mPaths;
};

// The address text of an IPv4 address in network byte order, or of 16 IPv6 bytes when the
// IPv4 address is 0.
OrbnStringT<char> XmPortalAddressText(U32 ipv4, const U8* ipv6);

#endif
