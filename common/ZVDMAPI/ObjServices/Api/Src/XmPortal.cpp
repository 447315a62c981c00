/*
 * Forwards the calls on an iSCSI portal to an XmPortalImp created by whichever constructor was
 * used. The methods pass a guard that supplies the result for a missing implementation, then hand
 * their arguments on unchanged. GetInitiatorPort makes its own null test instead, because it reads
 * a data member directly.
 */
#include "XmPortal.h"

#include "OrbnDebug.h"
#include "XmPortalImp.h"

#define IMP static_cast<XmPortalImp*>(mpObjImp)
#define GUARD(Op, missing) XM_FACADE_GUARD(XmPortalImp, XmPortal, Op, missing)

// The address type chooses the family: an integer means IPv4, a byte pointer IPv6. A literal 0
// fits both equally and does not compile, so an IPv4 zero needs a U32 variable or cast.
XmPortal::XmPortal(U32 ipv4) : XmOrbnObj(new XmPortalImp(this, ipv4)) {}
XmPortal::XmPortal(U8* ipv6) : XmOrbnObj(new XmPortalImp(this, ipv6)) {}
XmPortal::XmPortal(U32 ipv4, U16 port, U32 initiatorPort, const char* iface)
    : XmOrbnObj(new XmPortalImp(this, ipv4, port, initiatorPort, iface)) {}
XmPortal::XmPortal(U8* ipv6, U16 port, U32 initiatorPort, const char* iface)
    : XmOrbnObj(new XmPortalImp(this, ipv6, port, initiatorPort, iface)) {}
XmPortal::XmPortal(U32 ipv4, U16 port) : XmOrbnObj(new XmPortalImp(this, ipv4, port)) {}
XmPortal::XmPortal(U8* ipv6, U16 port) : XmOrbnObj(new XmPortalImp(this, ipv6, port)) {}
XmPortal::~XmPortal() {}

U32 XmPortal::AddTarget(const char* targetName) {
  GUARD(AddTarget, ZVDM_OBJECT_NOT_THERE);
  return IMP->AddTarget(targetName);
}

bool XmPortal::IsMatch(U32 ipv4, U16 port) {
  GUARD(IsMatch, false);
  return IMP->IsMatch(ipv4, port);
}

bool XmPortal::IsMatch(U8* ipv6, U16 port) {
  GUARD(IsMatch, false);
  return IMP->IsMatch(ipv6, port);
}

U32 XmPortal::GetTargetsCount() {
  GUARD(GetTargetsCount, 0);
  return IMP->GetTargetsCount();
}

U32 XmPortal::GetTarget(U16 index, OrbnStringT<char>& name) {
  GUARD(GetTarget, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetTarget(index, name);
}

U32 XmPortal::GetPortalInfo(PORTAL_R_INFO& info) {
  GUARD(GetPortalInfo, ZVDM_OBJECT_NOT_THERE);
  return IMP->GetPortalInfo(info);
}

U32 XmPortal::RefreshSendTargets() {
  GUARD(RefreshSendTargets, ZVDM_OBJECT_NOT_THERE);
  return IMP->RefreshSendTargets();
}

// Read from the implementation object's data, without a call.
U32 XmPortal::GetInitiatorPort() { return mpObjImp ? IMP->mInitiatorPort : 0xFFFFFFFFu; }
