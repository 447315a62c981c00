// Implementations of an open-iscsi session and its connection as the iSCSI sysfs classes
// show them.
#ifndef XM_ISCSI_SESSION_IMP_H
#define XM_ISCSI_SESSION_IMP_H

#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObjImp.h"
#include "XmRecords.h"
#include "XmUtility.h"

class XmISCSISession;
class XmISCSIConnection;

// The handle of a portal, session or connection, computed once it has a parent: their
// identifiers are set before they are attached. `cls` names the class in the failure line;
// the two success lines take the hash and the path, the third (when given) the identifier.
void XmAssociateAttachedHandle(XmOrbnObjImp* self, eObjectType type, const char* cls, const char* hashLine,
                               const char* pathLine, const char* idLine = nullptr);

class XmISCSIConnectionImp : public XmOrbnObjImp {
 public:
  XmISCSIConnectionImp(XmISCSIConnection* api, U64 connection);
  ~XmISCSIConnectionImp() override;
  void SetParent(XmOrbnObj* parent) override;
  void SetId(OrbnStringT<char> id) override;
  void PrintMemory(const char* owner) override;
  void SetData(U32 authMethod, U8 headerDigest, U8 dataDigest);
  U32 GetISCSIConnectionInfo(ISCSI_CONNECTION_R_INFO& info);

 private:
  ISCSI_CONNECTION_R_INFO mInfo;
};

class XmISCSISessionImp : public XmOrbnObjImp {
 public:
  // Reads the session's attributes from the session and connection classes of `paths`
  // (the host's distribution type's when null); the first attribute that cannot be read
  // ends the reading, the values not read keep their defaults.
  XmISCSISessionImp(XmISCSISession* api, bool hasConnection, const char* targetName, bool ipv4, U8* initiatorIPv6,
                    U32 initiatorIPv4, U8* targetIPv6, U32 targetIPv4, U64 session, U64 key, U32 arg1, U32 arg2,
                    U64 connection, U16 initiatorPort, U16 targetPort, const char* text,
                    const ISCSI_PLATFORM_INFO* paths);
  ~XmISCSISessionImp() override;
  void SetParent(XmOrbnObj* parent) override;
  void SetId(OrbnStringT<char> id) override;
  void PrintMemory(const char* owner) override;

  U32 GetISCSISessionInfo(ISCSI_SESSION_R_INFO& info);
  U32 GetISCSISessionStats(ISCSI_SESSION_STATS_INFO& stats);
  U32 GetConnectionCount() { return m_Conn ? 1 : 0; }
  U32 GetConnection(U16 index, VrnAutoRefCountObjPtr<XmISCSIConnection>& connection);
  U32 DetachFromTarget();

 private:
  void ReadAttributes();

  ISCSI_SESSION_R_INFO mInfo;
  bool mIPv4;
  OrbnStringT<char> mText;
  XmISCSIConnection* m_Conn;
  ISCSI_PLATFORM_INFO mPaths;
};

#endif
