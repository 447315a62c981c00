/*
 * Holds one iSCSI portal: its address, port, interface and the target names recorded for it. Every
 * constructor goes through Init, which stores the fields and builds the identifier from them;
 * SetParent later associates the handle. Names come in through AddTarget and are read back by
 * index, while RefreshSendTargets only runs the discovery command and reports whether it worked.
 */
#include "XmPortalImp.h"

#include <string.h>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "OrbnUtils.h"
#include "XmISCSISessionImp.h"
#include "XmPortal.h"
#include "XmUtility.h"

XmPortalImp::XmPortalImp(XmPortal* api, U32 ipv4) : XmOrbnObjImp(api, eXmPortal), mInitiatorPort(0) {
  OrbnSmartTimer trace("XmPortalImp::XmPortalImp()", 300);
  Init(true, &ipv4, nullptr, false, 0, nullptr);
}

XmPortalImp::XmPortalImp(XmPortal* api, U8* ipv6) : XmOrbnObjImp(api, eXmPortal), mInitiatorPort(0) {
  OrbnSmartTimer trace("XmPortalImp::XmPortalImp()", 300);
  Init(false, nullptr, ipv6, false, 0, nullptr);
}

XmPortalImp::XmPortalImp(XmPortal* api, U32 ipv4, U16 port, U32 initiatorPort, const char* iface)
    : XmOrbnObjImp(api, eXmPortal), mInitiatorPort(initiatorPort) {
  Init(true, &ipv4, nullptr, true, port, iface);
}

XmPortalImp::XmPortalImp(XmPortal* api, U8* ipv6, U16 port, U32 initiatorPort, const char* iface)
    : XmOrbnObjImp(api, eXmPortal), mInitiatorPort(initiatorPort) {
  Init(false, nullptr, ipv6, true, port, iface);
}

XmPortalImp::~XmPortalImp() {}

// Runs inside the constructors, so the virtual SetId call below never reaches an override in a
// further derived class. A non-null v6 must point to 16 readable bytes.
void XmPortalImp::Init(bool ipv4, const U32* v4, const U8* v6, bool withPort, U16 port, const char* iface) {
  mIsIPv4 = ipv4;
  mIPv4 = v4 ? *v4 : 0;
  memset(mIPv6, 0, sizeof mIPv6);
  if (v6) memcpy(mIPv6, v6, sizeof mIPv6);
  mPort = withPort ? port : 0;
  mIface = iface ? iface : "";
  OrbnStringT<char> id;
  // For an address text A, no port gives A_0, port 3260 gives A_3260, and interface eth0 makes
  // that A_3260_eth0. The pointer is tested, not mIface, so an empty but non-null name still adds
  // the last underscore.
  if (!withPort)
    id.Format("%s_0", AddressText().c_str());
  else if (iface == nullptr)
    id.Format("%s_%u", AddressText().c_str(), static_cast<unsigned>(port));
  else
    id.Format("%s_%u_%s", AddressText().c_str(), static_cast<unsigned>(port), iface);
  SetId(id);
}

OrbnStringT<char> XmPortalImp::AddressText() {
  OrbnStringT<char> text;
  if (mIsIPv4)
    IPv4NumToStr(mIPv4, text);
  else
    IPv6NumToStr(mIPv6, text);
  return text;
}

void XmPortalImp::SetParent(XmOrbnObj* parent) {
  XmOrbnObjImp::SetParent(parent);
  XmAssociateAttachedHandle(this, eXmPortal, "XmPortalImp", "XmPortalImp:SetId: Handle Associated Successfully - Hash: %u\n",
                            "XmPortalImp:SetId: associateHandle Succeeded! ObjectPath: %s \n",
                            "XmPortalImp:SetId: associateHandle Succeeded! msId: %s \n");
}

void XmPortalImp::SetId(OrbnStringT<char> id) { mId = id; }

void XmPortalImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmPortalImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
}

// A name already held returns 0 just like a new one; only null gives 1.
U32 XmPortalImp::AddTarget(const char* name) {
  if (name == nullptr) return 1;
  for (const OrbnStringT<char>& t : mTargets)
    if (t == name) return 0;
  mTargets.push_back(name);
  return 0;
}

// The family test matters because an IPv6 portal keeps mIPv4 at 0 and would otherwise match
// address 0 on the same port.
bool XmPortalImp::IsMatch(U32 ipv4, U16 port) { return mIsIPv4 && mIPv4 == ipv4 && mPort == port; }

bool XmPortalImp::IsMatch(U8* ipv6, U16 port) {
  return !mIsIPv4 && ipv6 != nullptr && memcmp(mIPv6, ipv6, sizeof mIPv6) == 0 && mPort == port;
}

// An index past the end returns 1 and leaves name as it was.
U32 XmPortalImp::GetTarget(U16 index, OrbnStringT<char>& name) {
  if (index >= mTargets.size()) return 1;
  name = mTargets[index];
  return 0;
}

U32 XmPortalImp::GetPortalInfo(PORTAL_R_INFO& info) {
  info.ipv4 = mIPv4;
  memcpy(info.ipv6, mIPv6, sizeof info.ipv6);
  info.port = mPort;
  return 0;
}

// Send-targets discovery through the iSCSI administration command; the targets it finds are
// added by the caller.
U32 XmPortalImp::RefreshSendTargets() {
  OrbnSmartTimer trace("XmPortalImp::RefreshSendTargets()", 300);
  OrbnStringT<char> cmd;
  // IPv6 text contains colons itself, so the brackets keep the port separable from the address.
  if (mIsIPv4)
    cmd.Format("iscsiadm -m discovery -t st -I %s -p %s:%d 2>&1", mIface.c_str(), AddressText().c_str(), mPort);
  else
    cmd.Format("iscsiadm -m discovery -t st -I %s -p [%s]:%d 2>&1", mIface.c_str(), AddressText().c_str(), mPort);
  char out[1024] = {0};
  if (!XmUtility::ExecShellCmd(cmd, out, sizeof out, false)) {
    OrbnDebug::Print(4, "ExecShellCmd() call in XmPortalImp::RefreshSendTargets()Failed to execute the cmd: %s\r\n",
                     cmd.c_str());
    return 1;
  }
  // The command can run and still fail; 2>&1 puts its error text into out, where this check looks
  // for it.
  if (XmUtility::IsIscsiadmError(out)) {
    OrbnDebug::Print(4, "ExecShellCmd() call in XmPortalImp::RefreshSendTargets()Failed to execute the cmd: %s, Error: %s\r\n",
                     cmd.c_str(), out);
    return 1;
  }
  return 0;
}
