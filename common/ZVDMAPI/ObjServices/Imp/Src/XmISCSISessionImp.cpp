/*
 * Models an iSCSI session and the single connection it may own. The session constructor records
 * the addresses and numbers it is given, creates the connection, sets the identifier and then
 * reads the negotiated parameters from the session and connection class directories, passing the
 * authentication and digest results down to the connection. Object handles come later, in
 * SetParent, which registers the session first and then attaches the connection beneath it.
 * Statistics are not cached: each request runs iscsiadm once per counter. Detaching is delegated
 * to the target object found through the host.
 */
#include "XmISCSISessionImp.h"

#include <stdlib.h>
#include <string.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "XmHost.h"
#include "XmISCSISession.h"
#include "XmISCSITarget.h"
#include "XmISCSITargetImp.h"

// Registers the API object under its object path and stores the resulting handle in the
// implementation object. On failure it logs and returns, leaving the object handle unchanged. The
// line arguments are used as print formats: hashLine must take one unsigned value, pathLine and
// idLine one string each. A null idLine skips that message.
void XmAssociateAttachedHandle(XmOrbnObjImp* self, eObjectType type, const char* cls, const char* hashLine,
                               const char* pathLine, const char* idLine) {
  char path[4096];
  snprintf(path, sizeof path, "%s", self->GetObjPath().c_str());
  U32 handle = 0;
  const U32 rc = XmOrbnObjImp::associateHandle(type, path, self->mpApiObj, &handle);
  if (rc != 0) {
    OrbnDebug::Print(1, "%s:SetId: associateHandle Failed! Result: %u\n", cls, rc);
    return;
  }
  OrbnDebug::Print(1, hashLine, handle);
  OrbnDebug::Print(1, pathLine, path);
  if (idLine) OrbnDebug::Print(1, idLine, self->GetId());
  self->SetObjHandle(handle);
}

// ---- connection ----

XmISCSIConnectionImp::XmISCSIConnectionImp(XmISCSIConnection* api, U64 connection)
    : XmOrbnObjImp(api, eXmISCSIConnection) {
  OrbnSmartTimer trace("XmISCSIConnectionImp::XmISCSIConnectionImp()", 300);
  mInfo.uConnectionNum = connection;
  OrbnStringT<char> id;
  id.Format("%llu", static_cast<unsigned long long>(connection));
  SetId(id);
}

XmISCSIConnectionImp::~XmISCSIConnectionImp() {
  OrbnSmartTimer trace("XmISCSIConnectionImp::~XmISCSIConnectionImp()", 300);
}

void XmISCSIConnectionImp::SetParent(XmOrbnObj* parent) {
  // The base call comes first so that the parent is in place before the object path is read for
  // the registration.
  XmOrbnObjImp::SetParent(parent);
  XmAssociateAttachedHandle(this, eXmISCSIConnection, "XmISCSIConnectionImp",
                            "XmISCSIConnectionImp:SetId: Handle Associated Successfully - Hash: %u\n",
                            "XmISCSIConnectionImp:SetId: Handle Associated Successfully - ObjectPath = %s\n");
}

// Stores the identifier only; the handle is associated in SetParent.
void XmISCSIConnectionImp::SetId(OrbnStringT<char> id) { mId = id; }

void XmISCSIConnectionImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmISCSIConnectionImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
}

void XmISCSIConnectionImp::SetData(U32 authMethod, U8 headerDigest, U8 dataDigest) {
  mInfo.uAuthMethod = authMethod;
  mInfo.bHeaderDigest = headerDigest;
  mInfo.bDataDigest = dataDigest;
}

U32 XmISCSIConnectionImp::GetISCSIConnectionInfo(ISCSI_CONNECTION_R_INFO& info) {
  info = mInfo;
  return 0;
}

// ---- session ----

namespace {

// A credential counts as set unless the class shows one of the empty markers.
bool CredentialSet(const char* value) {
  return strcmp(value, "(NULL)") != 0 && strcmp(value, "(null)") != 0 && strcmp(value, "<NULL>") != 0 &&
         strcmp(value, "<null>") != 0;
}

}  // namespace

XmISCSISessionImp::XmISCSISessionImp(XmISCSISession* api, bool hasConnection, const char* targetName, bool ipv4,
                                     U8* initiatorIPv6, U32 initiatorIPv4, U8* targetIPv6, U32 targetIPv4, U64 session,
                                     U64 key, U32 arg1, U32 arg2, U64 connection, U16 initiatorPort, U16 targetPort,
                                     const char* text, const ISCSI_PLATFORM_INFO* paths)
    : XmOrbnObjImp(api, eXmISCSISession),
      mIPv4(ipv4),
      mText(text ? text : ""),
      m_Conn(nullptr),
      mPaths(paths ? *paths : XmUtility::HostISCSIPaths()) {
  OrbnSmartTimer trace("XmISCSISessionImp::XmISCSISessionImp()", 300);
  mInfo.uSessionNum = session;
  mInfo.uSessionKey = key;
  mInfo.bHasConnection = hasConnection;
  mInfo.uInitiatorIPv4 = initiatorIPv4;
  // A null IPv6 pointer leaves the field at its default; otherwise 16 bytes must be readable
  // behind it.
  if (initiatorIPv6) memcpy(mInfo.initiatorIPv6, initiatorIPv6, 16);
  mInfo.uInitiatorPort = initiatorPort;
  mInfo.uTargetIPv4 = targetIPv4;
  if (targetIPv6) memcpy(mInfo.targetIPv6, targetIPv6, 16);
  mInfo.uTargetPort = targetPort;
  mInfo.uArg1 = arg1;
  mInfo.uArg2 = arg2;
  mInfo.strTargetName = targetName ? targetName : "";
  // The session owns this object and deletes it in its destructor. Without a connection m_Conn
  // stays null, and every later use checks for that.
  if (hasConnection) m_Conn = new XmISCSIConnection(connection);
  OrbnStringT<char> id;
  // A zero key is left out of the identifier: session 5 with key 0 becomes "5", with key 3 it
  // becomes "3-5".
  if (key == 0)
    id.Format("%llu", static_cast<unsigned long long>(session));
  else
    id.Format("%llu-%llu", static_cast<unsigned long long>(key), static_cast<unsigned long long>(session));
  OrbnDebug::Print(1, "XmISCSISessionImp::XmISCSISessionImp: ID = %s\n", id.c_str());
  SetId(id);
  GetSequenceNumberFromSM();
  // Must come last: it needs the session number and the paths to find the directories, and m_Conn
  // to hand over its results.
  ReadAttributes();
}

void XmISCSISessionImp::ReadAttributes() {
  OrbnStringT<char> dir;
  dir.Format("%s/session%ld", mPaths.sessionClassDir.c_str(), static_cast<long>(mInfo.uSessionNum));
  char v[256];
  // All reads share the buffer v, so each value has to be converted before the next read
  // overwrites it.
  auto read = [&](const char* name) { return XmUtility::readLine(dir.c_str(), name, v, sizeof v); };
  auto number = [&]() { return static_cast<U32>(strtoul(v, nullptr, 10)); };
  U32 authMethod = 0;
  U8 headerDigest = 0, dataDigest = 0;
  // Reading stops at the first attribute the class does not show; the rest keep their
  // defaults and the connection gets what was read.
  do {
    if (!read("initial_r2t")) break;
    mInfo.bInitialR2T = number() != 0;
    if (!read("immediate_data")) break;
    mInfo.bImmediateData = number() != 0;
    if (!read("max_outstanding_r2t")) break;
    mInfo.uMaxOutstandingR2T = number();
    if (!read("first_burst_len")) break;
    mInfo.uFirstBurstLength = number();
    if (!read("max_burst_len")) break;
    mInfo.uMaxBurstLength = number();
    if (!read("data_seq_in_order")) break;
    mInfo.bDataSequenceInOrder = number() != 0;
    if (!read("data_pdu_in_order")) break;
    mInfo.bDataPDUInOrder = number() != 0;
    if (!read("recovery_tmo")) break;
    mInfo.uRecoveryTimeout = static_cast<U8>(number());
    // Only whether each credential is set is kept; the values are not.
    OrbnDebug::Print(1, "before reading user name: %s\r\n", dir.c_str());
    bool set[4];
    const char* const names[4] = {"username", "password", "username_in", "password_in"};
    int i = 0;
    for (; i < 4; ++i) {
      if (!read(names[i])) break;
      set[i] = CredentialSet(v);
      if (i == 0) OrbnDebug::Print(1, "after reading: user name = %s\r\n", v);
    }
    // Leaving here when a credential could not be read also keeps the sum below from using entries
    // of set that were never written.
    if (i < 4) break;
    const int count = set[0] + set[1] + set[2] + set[3];
    // Gives 0 when no credential is set, 2 when all four are, and 1 for anything between. With
    // only username and password set, count is 2 and the method is 1.
    authMethod = count == 0 ? 0 : count == 4 ? 2 : 1;
    OrbnStringT<char> connDir;
    // The connection directory is derived from the session number and connection 0: session 7
    // gives "connection7:0".
    connDir.Format("%s/connection%ld:0", mPaths.connectionClassDir.c_str(), static_cast<long>(mInfo.uSessionNum));
    OrbnDebug::Print(1, "before reading data_digest: %s\r\n", connDir.c_str());
    if (!XmUtility::readLine(connDir.c_str(), "data_digest", v, sizeof v)) break;
    // Any text other than exactly "0" counts as an enabled digest.
    dataDigest = strcmp(v, "0") != 0;
    if (!XmUtility::readLine(connDir.c_str(), "header_digest", v, sizeof v)) break;
    headerDigest = strcmp(v, "0") != 0;
  } while (false);
  // Runs after an early stop too. If data_digest cannot be read, the connection still gets the
  // authentication method already worked out, with both digests 0.
  if (m_Conn) m_Conn->SetData(authMethod, headerDigest, dataDigest);
}

XmISCSISessionImp::~XmISCSISessionImp() {
  OrbnSmartTimer trace("XmISCSISessionImp::~XmISCSISessionImp()", 300);
  delete m_Conn;
  m_Conn = nullptr;
}

void XmISCSISessionImp::SetParent(XmOrbnObj* parent) {
  XmOrbnObjImp::SetParent(parent);
  // The session is registered before its connection is attached, so the parent already has its
  // place when the connection builds on it.
  XmAssociateAttachedHandle(this, eXmISCSISession, "XmISCSISessionImp",
                            "XmISCSISessionImp:SetId: Handle Associated Successfully - Hash: %u\n",
                            "XmISCSISessionImp:SetId: Handle Associated Successfully - ObjectPath = %s\n");
  if (m_Conn) m_Conn->SetParent(mpApiObj);
}

// Stores the identifier only, as for the connection; the constructor can therefore call it before
// any parent exists.
void XmISCSISessionImp::SetId(OrbnStringT<char> id) { mId = id; }

void XmISCSISessionImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmISCSISessionImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::MemberP(prefix, "m_Conn", m_Conn, &m_Conn, sizeof m_Conn);
  if (m_Conn) {
    char label[512];
    XmChildLabel(label, prefix, "m_Conn", 0);
    m_Conn->PrintMemory(label);
  }
}

U32 XmISCSISessionImp::GetISCSISessionInfo(ISCSI_SESSION_R_INFO& info) {
  info = mInfo;
  return 0;
}

// The index is ignored because a session holds at most one connection; the result is 1 when there
// is none.
U32 XmISCSISessionImp::GetConnection(U16, VrnAutoRefCountObjPtr<XmISCSIConnection>& connection) {
  if (m_Conn == nullptr) return 1;
  connection = m_Conn;
  return 0;
}

U32 XmISCSISessionImp::GetISCSISessionStats(ISCSI_SESSION_STATS_INFO& stats) {
  // Cleared before the parent check, so a caller that gets 1 back sees a default record and not
  // old numbers.
  stats = ISCSI_SESSION_STATS_INFO();
  if (mpParent == nullptr || mpParent->GetObjType() != eXmISCSIDevice) return 1;
  static const char* const kCounters[6] = {"txdata_octets", "rxdata_octets", "scsicmd_pdus",
                                           "scsirsp_pdus",  "digest_err",    "timeout_err"};
  U64 values[6] = {0, 0, 0, 0, 0, 0};
  int read = 0;
  // Stops at the first counter that fails. Those already read keep their values, the rest stay 0,
  // and read tells how many succeeded.
  for (; read < 6; ++read) {
    OrbnStringT<char> cmd;
    cmd.Format("iscsiadm -m session -r %llu -s | grep -i %s 2>&1", static_cast<unsigned long long>(mInfo.uSessionNum),
               kCounters[read]);
    char out[512] = {0};
    if (!XmUtility::ExecShellCmd(cmd, out, sizeof out, false)) {
      OrbnDebug::Print(4, "ExecShellCmd() call in XmISCSISessionImp::GetISCSISessionStats()Failed to execute the cmd: %s\r\n",
                       cmd.c_str());
      break;
    }
    if (XmUtility::IsIscsiadmError(out)) {
      OrbnDebug::Print(4,
                       "ExecShellCmd() call in XmISCSISessionImp::GetISCSISessionStats()Failed to execute the cmd: "
                       "%s\r\nError: %s\r\n",
                       cmd.c_str(), out);
      break;
    }
    // The number follows the last colon of the output: a line ending in "txdata_octets: 1024"
    // yields 1024, as strtoull skips the blank.
    const char* colon = strrchr(out, ':');
    if (colon == nullptr) break;
    values[read] = strtoull(colon + 1, nullptr, 10);
  }
  // mIPv4 decides which address is shown; the other argument is passed as 0 or null.
  const OrbnStringT<char> address =
      mIPv4 ? XmPortalAddressText(mInfo.uTargetIPv4, nullptr) : XmPortalAddressText(0, mInfo.targetIPv6);
  stats.strTarget.Format("%s,%s", address.c_str(), mInfo.strTargetName.c_str());
  stats.uSessionNum = mInfo.uSessionNum;
  stats.uTxDataOctets = values[0];
  stats.uRxDataOctets = values[1];
  stats.uScsiCmdPdus = values[2];
  stats.uScsiRspPdus = values[3];
  stats.uDigestErrors = values[4];
  stats.uTimeoutErrors = values[5];
  // All bits are set only when all six counters were read. After a partial read it is 0, while
  // uValid is still 1 and the call returns 0, so callers must check uComplete to tell the two
  // apart.
  stats.uComplete = read == 6 ? ~0ull : 0;
  stats.uValid = 1;
  return 0;
}

U32 XmISCSISessionImp::DetachFromTarget() {
  VrnAutoRefCountObjPtr<XmHost> host = GetXmHost();
  if (host.IsEmpty()) return 1;
  VrnAutoRefCountObjPtr<XmISCSITarget> target;
  // The true argument asks the host to refresh its targets before the lookup by name. The target
  // then removes the session by number and key. Only a missing host gives 1; an unknown target, or
  // whatever RemoveSession returns, does not change the result of 0.
  if (host->GetISCSITarget(mInfo.strTargetName.c_str(), target, true) == 0 && !target.IsEmpty())
    target->RemoveSession(mInfo.uSessionNum, mInfo.uSessionKey);
  return 0;
}
