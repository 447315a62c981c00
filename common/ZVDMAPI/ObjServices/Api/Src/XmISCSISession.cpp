/*
 * Two thin API classes, one for a session and one for its connection, each passing its calls to an
 * implementation object created in its constructor and deleted by the base class. The guard at the
 * top of an operation settles the answer for a missing implementation before the cast pointer is
 * used.
 */
#include "XmISCSISession.h"

#include "OrbnDebug.h"
#include "XmISCSISessionImp.h"

#define SESSION static_cast<XmISCSISessionImp*>(mpObjImp)
// SESSION and CONNECTION cast the same base pointer without a run-time check. Either would compile
// in either class, so each must stay with the class whose constructor made that type.
#define CONNECTION static_cast<XmISCSIConnectionImp*>(mpObjImp)

XmISCSIConnection::XmISCSIConnection(U64 connection) : XmOrbnObj(new XmISCSIConnectionImp(this, connection)) {}
XmISCSIConnection::~XmISCSIConnection() {}

U32 XmISCSIConnection::SetData(U32 authMethod, U8 headerDigest, U8 dataDigest) {
  XM_FACADE_GUARD(XmISCSIConnectionImp, XmISCSIConnection, SetData, ZVDM_OBJECT_NOT_THERE);
  // Nothing from this call is passed on: the method answers 0 whenever the implementation exists.
  CONNECTION->SetData(authMethod, headerDigest, dataDigest);
  return 0;
}
U32 XmISCSIConnection::GetISCSIConnectionInfo(ISCSI_CONNECTION_R_INFO& info) {
  XM_FACADE_GUARD(XmISCSIConnectionImp, XmISCSIConnection, GetISCSIConnectionInfo, ZVDM_OBJECT_NOT_THERE);
  return CONNECTION->GetISCSIConnectionInfo(info);
}

// The arguments go on in the same order. Several neighbours share a type (session and key, the two
// ports), so a swapped pair would still compile.
XmISCSISession::XmISCSISession(bool hasConnection, const char* targetName, bool ipv4, U8* initiatorIPv6,
                               U32 initiatorIPv4, U8* targetIPv6, U32 targetIPv4, U64 session, U64 key, U32 arg1,
                               U32 arg2, U64 connection, U16 initiatorPort, U16 targetPort, const char* text,
                               const ISCSI_PLATFORM_INFO* paths)
    : XmOrbnObj(new XmISCSISessionImp(this, hasConnection, targetName, ipv4, initiatorIPv6, initiatorIPv4, targetIPv6,
                                      targetIPv4, session, key, arg1, arg2, connection, initiatorPort, targetPort, text,
                                      paths)) {}
XmISCSISession::~XmISCSISession() {}

U32 XmISCSISession::GetISCSISessionInfo(ISCSI_SESSION_R_INFO& info) {
  XM_FACADE_GUARD(XmISCSISessionImp, XmISCSISession, GetISCSISessionInfo, ZVDM_OBJECT_NOT_THERE);
  return SESSION->GetISCSISessionInfo(info);
}
U32 XmISCSISession::GetISCSISessionStats(ISCSI_SESSION_STATS_INFO& stats) {
  XM_FACADE_GUARD(XmISCSISessionImp, XmISCSISession, GetISCSISessionStats, ZVDM_OBJECT_NOT_THERE);
  return SESSION->GetISCSISessionStats(stats);
}
// Answers 0 without implementation, so a loop over the connections simply does not run.
U32 XmISCSISession::GetConnectionCount() {
  XM_FACADE_GUARD(XmISCSISessionImp, XmISCSISession, GetConnectionCount, 0);
  return SESSION->GetConnectionCount();
}
U32 XmISCSISession::GetConnection(U16 index, VrnAutoRefCountObjPtr<XmISCSIConnection>& connection) {
  XM_FACADE_GUARD(XmISCSISessionImp, XmISCSISession, GetConnection, ZVDM_OBJECT_NOT_THERE);
  return SESSION->GetConnection(index, connection);
}
U32 XmISCSISession::DetachFromTarget() {
  XM_FACADE_GUARD(XmISCSISessionImp, XmISCSISession, DetachFromTarget, ZVDM_OBJECT_NOT_THERE);
  return SESSION->DetachFromTarget();
}
