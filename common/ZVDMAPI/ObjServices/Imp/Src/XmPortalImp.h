// Implementation of an iSCSI portal. Its identifier is set before it is attached, so it
// computes its handle again when its parent is set.
#ifndef XM_PORTAL_IMP_H
#define XM_PORTAL_IMP_H

#include <vector>

#include "XmOrbnObjImp.h"
#include "XmRecords.h"

class XmPortal;

// The address family is fixed at construction, and the address field of the other family stays
// zero.
class XmPortalImp : public XmOrbnObjImp {
 public:
  XmPortalImp(XmPortal* api, U32 ipv4);
  XmPortalImp(XmPortal* api, U8* ipv6);
  XmPortalImp(XmPortal* api, U32 ipv4, U16 port, U32 initiatorPort = 0, const char* iface = nullptr);
  XmPortalImp(XmPortal* api, U8* ipv6, U16 port, U32 initiatorPort = 0, const char* iface = nullptr);
  ~XmPortalImp() override;
  void SetParent(XmOrbnObj* parent) override;
  void SetId(OrbnStringT<char> id) override;
  void PrintMemory(const char* owner) override;

  U32 AddTarget(const char* name);
  bool IsMatch(U32 ipv4, U16 port);
  bool IsMatch(U8* ipv6, U16 port);
  U32 GetTargetsCount() { return static_cast<U32>(mTargets.size()); }
  U32 GetTarget(U16 index, OrbnStringT<char>& name);
  U32 GetPortalInfo(PORTAL_R_INFO& info);
  U32 RefreshSendTargets();

  // Plays no part in the identifier or in IsMatch, so portals that differ only here look the same
  // to both.
  U32 mInitiatorPort;

 private:
  void Init(bool ipv4, const U32* v4, const U8* v6, bool withPort, U16 port, const char* iface);
  OrbnStringT<char> AddressText();

  bool mIsIPv4;
  U32 mIPv4;
  U8 mIPv6[16];
  // 0 also stands for a portal built without a port.
  U16 mPort;
  OrbnStringT<char> mIface;
  // Unique names in the order AddTarget received them; the position is the index GetTarget takes.
  std::vector<OrbnStringT<char> > mTargets;
};

#endif
