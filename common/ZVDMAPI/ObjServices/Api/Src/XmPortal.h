// API object of an iSCSI portal: an IPv4 or IPv6 address and a TCP port.
#ifndef XM_PORTAL_H
#define XM_PORTAL_H

#include "XmOrbnObj.h"
#include "XmRecords.h"

class XmPortal : public XmOrbnObj {
 public:
  explicit XmPortal(U32 ipv4);
  explicit XmPortal(U8* ipv6);
  XmPortal(U32 ipv4, U16 port, U32 initiatorPort, const char* iface);
  XmPortal(U8* ipv6, U16 port, U32 initiatorPort, const char* iface);
  XmPortal(U32 ipv4, U16 port);
  XmPortal(U8* ipv6, U16 port);
  ~XmPortal() override;

  U32 AddTarget(const char* targetName);
  bool IsMatch(U32 ipv4, U16 port);    // false without implementation
  bool IsMatch(U8* ipv6, U16 port);
  U32 GetTargetsCount();               // 0
  U32 GetTarget(U16 index, OrbnStringT<char>& name);
  U32 GetPortalInfo(PORTAL_R_INFO& info);
  U32 RefreshSendTargets();
  U32 GetInitiatorPort();              // 0xFFFFFFFF
};

#endif
