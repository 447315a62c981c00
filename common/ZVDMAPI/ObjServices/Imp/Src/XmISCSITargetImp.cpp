/*
 * Keeps the record of one iSCSI target: portals and LUNs as child objects, and persistent logins,
 * discovery addresses and sessions as plain values. The Add and Remove methods change only these
 * in-memory lists, while refresh and RemovePersistentLogins also run iscsiadm. LUNs are not added
 * by callers: EnumLuns rebuilds them from the SCSI devices of the first session marked connected,
 * so AddSession has to come before a refresh that is to find LUNs. The U32 methods answer 0 for
 * success, and the lookups answer 1 when nothing matches.
 */
#include "XmISCSITargetImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "OrbnUtils.h"
#include "XmISCSILun.h"
#include "XmPortal.h"

namespace {

// An address text as IPv6, else as IPv4: 1 for IPv6, 0 for IPv4, -1 for neither.
int ParseAddress(const char* text, U32& v4, U8 (&v6)[16]) {
  // Both outputs are zeroed first, so the family that was not parsed reads as zero. Other code
  // here relies on that: an IPv4 value of 0 marks a stored address as IPv6.
  v4 = 0;
  memset(v6, 0, sizeof v6);
  if (text == nullptr) return -1;
  if (IPv6StrToNum(text, v6)) return 1;
  if (IPv4StrToNum(text, v4)) return 0;
  return -1;
}

}  // namespace

OrbnStringT<char> XmPortalAddressText(U32 ipv4, const U8* ipv6) {
  OrbnStringT<char> text;
  // A nonzero IPv4 value wins even when IPv6 bytes are given. With 0 and a null pointer the result
  // is the text of IPv4 address 0, so the null pointer is not copied from.
  if (ipv4 != 0 || ipv6 == nullptr) {
    IPv4NumToStr(ipv4, text);
  } else {
    U8 copy[16];
    memcpy(copy, ipv6, sizeof copy);
    IPv6NumToStr(copy, text);
  }
  return text;
}

XmISCSITargetImp::XmISCSITargetImp(XmISCSITarget* api, const char* targetName, eTargetType type,
                                   const ISCSI_PLATFORM_INFO* paths)
    : XmOrbnObjImp(api, eXmISCSITarget),
      mTargetType(type),
      mName(targetName ? targetName : ""),
      mPersistent(0),
      mAliasSet(0),
      mPaths(paths ? *paths : XmUtility::HostISCSIPaths()) {
  OrbnSmartTimer trace("XmISCSITargetImp::XmISCSITargetImp()", 300);
}

// The portal and LUN vectors hold raw pointers that this object owns, so they must be emptied
// through the Clear methods, which delete each element; the vectors alone would leak them.
XmISCSITargetImp::~XmISCSITargetImp() {
  OrbnSmartTimer trace("XmISCSITargetImp::~XmISCSITargetImp()", 300);
  ClearPortalList();
  ClearLunList();
}

// The session rescan needs the iSCSI administration command; the LUNs are listed from the
// connected session's SCSI devices either way.
U32 XmISCSITargetImp::refresh(U32) {
  OrbnSmartTimer trace("XmISCSITargetImp::refresh()", 300);
  OrbnStringT<char> cmd = "iscsiadm -m session --rescan";
  char out[512] = {0};
  // Empty output counts as a failed rescan too. Either failure is only logged, and the LUN listing
  // still runs; its result is dropped, so refresh answers 0 even when no session is connected.
  if (!XmUtility::ExecShellCmd(cmd, out, sizeof out, false) || out[0] == '\0')
    OrbnDebug::Print(4, "ExecShellCmd() call in refreshFailed to execute the shell cmd: %s\n", cmd.c_str());
  EnumLuns();
  return 0;
}

void XmISCSITargetImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmISCSITargetImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "m_PortalList", &m_PortalList, sizeof m_PortalList);
  for (size_t i = 0; i < m_PortalList.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "m_PortalList", static_cast<int>(i));
    m_PortalList[i]->PrintMemory(label);
  }
  OrbnDump::Member(prefix, "m_DiscoveryPortalList", &m_DiscoveryPortalList, sizeof m_DiscoveryPortalList);
  OrbnDump::Member(prefix, "m_LunList", &m_LunList, sizeof m_LunList);
  for (size_t i = 0; i < m_LunList.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "m_LunList", static_cast<int>(i));
    m_LunList[i]->PrintMemory(label);
  }
}

U32 XmISCSITargetImp::GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info) {
  // The persistent flag is derived from the login list at each call, so it drops to 0 once
  // RemovePersistentLogins has emptied that list.
  mPersistent = mLogins.empty() ? 0 : 1;
  info.uTargetType = mTargetType;
  info.strTargetName = mName;
  info.strAlias = mAlias;
  info.uPersistent = mPersistent;
  info.uAliasSet = mAliasSet;
  return 0;
}

U32 XmISCSITargetImp::GetISCSILunCount() {
  // Counting runs a full refresh, which deletes and recreates the LUN objects. Indexes and ids
  // given to GetLun are looked up in the list that the latest refresh left.
  refresh(0);
  return static_cast<U32>(m_LunList.size());
}

U32 XmISCSITargetImp::GetLun(U16 index, VrnAutoRefCountObjPtr<XmISCSILun>& lun) {
  if (index >= m_LunList.size()) return 1;
  lun = m_LunList[index];
  return 0;
}

U32 XmISCSITargetImp::GetLun(const char* id, VrnAutoRefCountObjPtr<XmISCSILun>& lun) {
  if (id == nullptr) return 1;
  for (XmISCSILun* l : m_LunList)
    if (strcmp(l->GetId(), id) == 0) {
      lun = l;
      return 0;
    }
  return 1;
}

U32 XmISCSITargetImp::GetPortal(U16 index, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  if (index >= m_PortalList.size()) return 1;
  portal = m_PortalList[index];
  return 0;
}

U32 XmISCSITargetImp::GetPortal(const char* id, VrnAutoRefCountObjPtr<XmPortal>& portal) {
  if (id == nullptr) return 1;
  for (XmPortal* p : m_PortalList)
    if (strcmp(p->GetId(), id) == 0) {
      portal = p;
      return 0;
    }
  return 1;
}

U32 XmISCSITargetImp::GetPersistentLogin(U16 index, ISCSI_PERSISTENT_LOGIN_INFO& login) {
  if (index >= mLogins.size()) return 1;
  login = mLogins[index];
  return 0;
}

U32 XmISCSITargetImp::GetConnectedSessionID(U64& session, U64& key) {
  // The first connected entry in insertion order is taken. Without one, both outputs stay as the
  // caller passed them.
  for (const XmISCSITarget::TargetSessionInfo& s : mSessions)
    if (s.bConnected) {
      session = s.uSessionNum;
      key = s.uSessionKey;
      return 0;
    }
  return 1;
}

U32 XmISCSITargetImp::AddPortal(const char* address, U16 port) {
  U32 v4;
  U8 v6[16];
  const int kind = ParseAddress(address, v4, v6);
  if (kind < 0) return 1;
  for (XmPortal* p : m_PortalList) {
    PORTAL_R_INFO info;
    const U32 rc = p->GetPortalInfo(info);
    if (rc != 0) return rc;
    if (info.port != port) continue;
    if (kind == 0 && info.ipv4 != 0 && info.ipv4 == v4) return 0;
    // A portal whose IPv4 value is 0 is compared by its 16 IPv6 bytes, so the two families cannot
    // match each other.
    if (kind == 1 && info.ipv4 == 0 && memcmp(info.ipv6, v6, sizeof v6) == 0) return 0;
  }
  XmPortal* made = kind == 0 ? new XmPortal(v4, port) : new XmPortal(v6, port);
  // The parent is the API object, not this implementation. From the push_back on, the list owns
  // the portal and ClearPortalList deletes it.
  made->SetParent(mpApiObj);
  m_PortalList.push_back(made);
  return 0;
}

// Records a login in memory without running a command. Logins are not checked for duplicates, so
// the same address and port added twice count as two; a null interface is stored as empty text.
U32 XmISCSITargetImp::AddPersistency(const char* iface, const char* address, U16 port) {
  ISCSI_PERSISTENT_LOGIN_INFO login;
  if (ParseAddress(address, login.ipv4, login.ipv6) < 0) return 1;
  login.port = port;
  login.strIface = iface ? iface : "";
  mLogins.push_back(login);
  return 0;
}

U32 XmISCSITargetImp::AddDiscoveryPortal(const char* address) {
  if (address == nullptr) return 1;
  for (const OrbnStringT<char>& a : m_DiscoveryPortalList)
    if (a == address) return 0;
  m_DiscoveryPortalList.push_back(address);
  return 0;
}

U32 XmISCSITargetImp::RemoveDiscoveryPortal(const char* address, U32& remaining, U32& sessions) {
  if (address == nullptr) return 1;
  for (size_t i = 0; i < m_DiscoveryPortalList.size(); ++i)
    if (m_DiscoveryPortalList[i] == address) {
      m_DiscoveryPortalList.erase(m_DiscoveryPortalList.begin() + static_cast<long>(i));
      // Both counts are taken after the erase and written only on success: removing one of two
      // addresses gives 1 remaining. Returning at once also avoids going on with an index that the
      // erase has shifted.
      remaining = static_cast<U32>(m_DiscoveryPortalList.size());
      sessions = static_cast<U32>(mSessions.size());
      return 0;
    }
  return 1;
}

U32 XmISCSITargetImp::AddSession(U64 session, U64 key, bool connected) {
  // A session is identified by number and key together. Adding a known pair only updates its
  // connected flag, which is how a session is later marked as disconnected without being removed.
  for (XmISCSITarget::TargetSessionInfo& s : mSessions)
    if (s.uSessionNum == session && s.uSessionKey == key) {
      s.bConnected = connected;
      return 0;
    }
  XmISCSITarget::TargetSessionInfo s;
  s.uSessionNum = session;
  s.uSessionKey = key;
  s.bConnected = connected;
  mSessions.push_back(s);
  return 0;
}

U32 XmISCSITargetImp::RemoveSession(U64 session, U64 key) {
  for (size_t i = 0; i < mSessions.size(); ++i)
    if (mSessions[i].uSessionNum == session && mSessions[i].uSessionKey == key) {
      mSessions.erase(mSessions.begin() + static_cast<long>(i));
      return 0;
    }
  return 1;
}

U32 XmISCSITargetImp::ClearPortalList() {
  while (!m_PortalList.empty()) {
    delete m_PortalList.back();
    m_PortalList.pop_back();
  }
  return 0;
}

U32 XmISCSITargetImp::ClearLunList() {
  while (!m_LunList.empty()) {
    delete m_LunList.back();
    m_LunList.pop_back();
  }
  return 0;
}

U32 XmISCSITargetImp::ClearSessionList() {
  mSessions.clear();
  return 0;
}

U32 XmISCSITargetImp::SetTargetAlias(const char* alias) {
  // A null alias is stored as empty text but still marks the alias as set, so uAliasSet tells an
  // empty alias from one that was not given.
  mAlias = alias ? alias : "";
  mAliasSet = 1;
  return 0;
}

U32 XmISCSITargetImp::EnumLuns() {
  // The old LUNs go before anything can fail, so an error return leaves an empty list rather than
  // LUNs of an earlier session.
  ClearLunList();
  LUN_SESSION session;
  if (GetConnectedSessionID(session.uSessionNum, session.uSessionKey) != 0) return 1;
  const std::vector<LUN_SESSION> sessions(1, session);
  OrbnStringT<char> dir;
  // Session 3, for example, gives the directory session3/device below the configured session class
  // directory; entries there are looked up with the prefix "target".
  dir.Format("%s/session%lld/device", mPaths.sessionClassDir.c_str(), static_cast<long long>(session.uSessionNum));
  OrbnStringT<char> prefix = "target";
  std::vector<HCTL_INFO> hctls;
  if (XmUtility::GetHctlList(dir, prefix, hctls) != 0) {
    OrbnDebug::Print(4, "GetHctl() call in XmISCSITargetImp::EnumLunsFailed to get LUN List for the session: %lld",
                     static_cast<long long>(session.uSessionNum));
    return 1;
  }
  for (const HCTL_INFO& h : hctls) {
    XmISCSILun* lun = new XmISCSILun(mName.c_str(), h, sessions);
    // Each LUN gets its parent before its refresh and enters the list after it, and the list then
    // owns it.
    lun->SetParent(mpApiObj);
    lun->refresh(0xFFFFFFFFu);
    m_LunList.push_back(lun);
  }
  return 0;
}

// Sets node.startup to manual for each recorded login and forgets those that succeeded. Failed
// ones are kept in their order, so a later call tries them again; the return value is 0 either
// way, and GetPersistentLoginCount shows what is left.
U32 XmISCSITargetImp::RemovePersistentLogins() {
  std::vector<ISCSI_PERSISTENT_LOGIN_INFO> kept;
  for (const ISCSI_PERSISTENT_LOGIN_INFO& l : mLogins) {
    const OrbnStringT<char> address = XmPortalAddressText(l.ipv4, l.ipv6);
    OrbnStringT<char> cmd;
    // IPv6 addresses are put in brackets so that their own colons stay apart from the one before
    // the port, as in [fe80::1]:3260.
    if (l.ipv4 != 0)
      cmd.Format("iscsiadm -m node -T %s -p %s:%d -o update -n node.startup -v manual 2>&1", mName.c_str(),
                 address.c_str(), l.port);
    else
      cmd.Format("iscsiadm -m node -T %s -p [%s]:%d -o update -n node.startup -v manual 2>&1", mName.c_str(),
                 address.c_str(), l.port);
    char out[1024] = {0};
    // Any output counts as failure, since 2>&1 brings error messages into the buffer; this is the
    // opposite of refresh, where empty output is the failure.
    if (!XmUtility::ExecShellCmd(cmd, out, sizeof out, false) || out[0] != '\0') {
      OrbnDebug::Print(4,
                       "ExecShellCmd() call in XmISCSITargetImp::RemovePersistentLogins()Failed to remove persistency, "
                       "cmd is: %s, Error: %s\r\n",
                       cmd.c_str(), out);
      kept.push_back(l);
    }
  }
  mLogins = kept;
  return 0;
}
