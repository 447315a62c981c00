// API objects of an open-iscsi session and its connection.
#ifndef XM_ISCSI_SESSION_H
#define XM_ISCSI_SESSION_H

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"

// A forward declaration is enough, as the header only passes a pointer to this type.
struct ISCSI_PLATFORM_INFO;

class XmISCSIConnection : public XmOrbnObj {
 public:
  // Explicit, so that a plain number is not silently turned into a connection object.
  explicit XmISCSIConnection(U64 connection);
  ~XmISCSIConnection() override;
  U32 SetData(U32 authMethod, U8 headerDigest, U8 dataDigest);
  U32 GetISCSIConnectionInfo(ISCSI_CONNECTION_R_INFO& info);
};

class XmISCSISession : public XmOrbnObj {
 public:
  // paths: the host's iSCSI paths; the host's distribution type's when null.
  XmISCSISession(bool hasConnection, const char* targetName, bool ipv4, U8* initiatorIPv6, U32 initiatorIPv4,
                 U8* targetIPv6, U32 targetIPv4, U64 session, U64 key, U32 arg1, U32 arg2, U64 connection,
                 U16 initiatorPort, U16 targetPort, const char* text, const ISCSI_PLATFORM_INFO* paths = nullptr);
  ~XmISCSISession() override;
  U32 GetISCSISessionInfo(ISCSI_SESSION_R_INFO& info);
  U32 GetISCSISessionStats(ISCSI_SESSION_STATS_INFO& stats);
  U32 GetConnectionCount();  // 0 without implementation
  // The index is 16 bits wide while the count is 32: an index of 65536 would arrive as 0. The
  // connection is handed out through the counted pointer, and that count never deletes the object.
  U32 GetConnection(U16 index, VrnAutoRefCountObjPtr<XmISCSIConnection>& connection);
  U32 DetachFromTarget();
};

#endif
