/*
 * Passes every operation on a target to the XmISCSITargetImp that the constructor creates and the
 * base class deletes. The guard in each method decides the answer without implementation: 0 for
 * the counts, so that loops over them end at once, and 6 for the rest. Lists of LUNs, portals,
 * logins and sessions are all held behind that pointer; nothing is cached here, so two calls in a
 * row may see different contents if the lists were changed between them.
 */
#include "XmISCSITarget.h"

#include "OrbnDebug.h"
#include "XmISCSILun.h"
#include "XmISCSITargetImp.h"
#include "XmPortal.h"

// The unchecked cast is right because the constructor below is the only place that supplies the
// pointer, and it supplies this type. It must follow the guard, which deals with a null pointer.
#define IMP static_cast<XmISCSITargetImp*>(mpObjImp)

// The implementation is built before the base class part of this object, so its constructor may
// keep the `this` it receives but must not call through it.
XmISCSITarget::XmISCSITarget(const char* targetName, eTargetType type, const ISCSI_PLATFORM_INFO* paths)
    : XmOrbnObj(new XmISCSITargetImp(this, targetName, type, paths)) {}

XmISCSITarget::~XmISCSITarget() {}

U32 XmISCSITarget::GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetISCSITargetInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetISCSITargetInfo(info);
}

U32 XmISCSITarget::GetISCSILunCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetISCSILunCount, 0);
  return IMP->GetISCSILunCount();
}

U32 XmISCSITarget::GetPersistentLoginCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPersistentLoginCount, 0);
  return IMP->GetPersistentLoginCount();
}

U32 XmISCSITarget::GetISCSISessionsCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetISCSISessionsCount, 0);
  return IMP->GetISCSISessionsCount();
}

U32 XmISCSITarget::GetPortalsCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPortalsCount, 0);
  return IMP->GetPortalsCount();
}

// Counted apart from GetPortalsCount. GetPortal's index goes with that other count; for discovery
// portals this class offers only the count, adding and removing.
U32 XmISCSITarget::GetDiscoveryPortalsCount() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetDiscoveryPortalsCount, 0);
  return IMP->GetDiscoveryPortalsCount();
}

// The index is 16 bits wide, so 65536 would wrap to 0 and ask for the first index again. A literal
// 0 as first argument is ambiguous with the overload by identifier, since it converts equally well
// to a null pointer; pass a U16 variable.
U32 XmISCSITarget::GetLun(U16 index, VrnAutoRefCountObjPtr<XmISCSILun>& lun) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetLun, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetLun(index, lun);
}

U32 XmISCSITarget::GetLun(const char* id, VrnAutoRefCountObjPtr<XmISCSILun>& lun) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetLun, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetLun(id, lun);
}

U32 XmISCSITarget::GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPortal(index, portal);
}

U32 XmISCSITarget::GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPortal(id, portal);
}

U32 XmISCSITarget::GetPersistentLogin(U16 index, ISCSI_PERSISTENT_LOGIN_INFO& login) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetPersistentLogin, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPersistentLogin(index, login);
}

// Nothing here writes session or key when the guard answers 6, so callers should look at them only
// after checking the status.
U32 XmISCSITarget::GetConnectedSessionID(U64& session, U64& key) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, GetConnectedSessionID, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetConnectedSessionID(session, key);
}

U32 XmISCSITarget::AddPortal(const char* address, U16 port) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, AddPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->AddPortal(address, port);
}

// Interface and address are both plain text, so the compiler does not notice if they are
// exchanged.
U32 XmISCSITarget::AddPersistency(const char* iface, const char* address, U16 port) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, AddPersistency, ZVDM_OBJECT_NOT_THERE);
  return IMP->AddPersistency(iface, address, port);
}

U32 XmISCSITarget::AddDiscoveryPortal(const char* address) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, AddDiscoveryPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->AddDiscoveryPortal(address);
}

// As with GetConnectedSessionID, remaining and sessions keep the caller's values when there is no
// implementation.
U32 XmISCSITarget::RemoveDiscoveryPortal(const char* address, U32& remaining, U32& sessions) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, RemoveDiscoveryPortal, ZVDM_OBJECT_NOT_THERE);
  return IMP->RemoveDiscoveryPortal(address, remaining, sessions);
}

// Takes its values in the order of the fields of TargetSessionInfo. Session and key are both U64,
// so a swapped pair compiles here and in RemoveSession.
U32 XmISCSITarget::AddSession(U64 session, U64 key, bool connected) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, AddSession, ZVDM_OBJECT_NOT_THERE);
  return IMP->AddSession(session, key, connected);
}

U32 XmISCSITarget::RemoveSession(U64 session, U64 key) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, RemoveSession, ZVDM_OBJECT_NOT_THERE);
  return IMP->RemoveSession(session, key);
}

// Concerns the portals alone: LUNs and sessions have clearing calls of their own, and this layer
// does not chain them.
U32 XmISCSITarget::ClearPortalList() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, ClearPortalList, ZVDM_OBJECT_NOT_THERE);
  return IMP->ClearPortalList();
}

U32 XmISCSITarget::ClearLunList() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, ClearLunList, ZVDM_OBJECT_NOT_THERE);
  return IMP->ClearLunList();
}

U32 XmISCSITarget::ClearSessionList() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, ClearSessionList, ZVDM_OBJECT_NOT_THERE);
  return IMP->ClearSessionList();
}

U32 XmISCSITarget::SetTargetAlias(const char* alias) {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, SetTargetAlias, ZVDM_OBJECT_NOT_THERE);
  return IMP->SetTargetAlias(alias);
}

U32 XmISCSITarget::EnumLuns() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, EnumLuns, ZVDM_OBJECT_NOT_THERE);
  return IMP->EnumLuns();
}

U32 XmISCSITarget::RemovePersistentLogins() {
  XM_FACADE_GUARD(XmISCSITargetImp, XmISCSITarget, RemovePersistentLogins, ZVDM_OBJECT_NOT_THERE);
  return IMP->RemovePersistentLogins();
}
