// The host object: root of the object tree and the process-wide entry point to it.
#ifndef XM_HOST_H
#define XM_HOST_H

#include <cstdint>
#include <memory>

#include "OrbnStringT.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"
#include "XmUtility.h"

class XmPhysicalAdapter;
class XmISCSITarget;

enum eOSType : U32 { eOSUnknown = 0, eOSVMware = 1 };
enum ePlatform : U32 { ePlatformOther = 0, ePlatformX86_64 = 1, ePlatformIA64 = 2, ePlatformPPC64 = 3 };

class XmHost : public XmOrbnObj {
 public:
  XmHost();
  ~XmHost() override;
  std::uint32_t refresh(std::uint32_t mask) override;

  U32 getOSVersion(OrbnStringT<char>& text);
  U32 getOSType(eOSType& type);
  U32 getPlatformType(ePlatform& platform);
  // The SMBIOS system UUID as 32 upper-case hex digits in stored order.
  U32 getSystemGUID(OrbnStringT<char>& guid);
  const char* GetMgmtDevId();
  U32 GetPhyAdaptersCount();
  U32 GetPhyAdapter(U16 index, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter);
  // By the adapter's identifier or that of one of its ports, functions or devices.
  U32 GetPhyAdapter(const char* id, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter);
  U32 GetPhyAdapterFromMACAddress(const char* mac, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter);
  U32 refreshISCSITargets(bool flag);
  U32 GetISCSITargetsCount(bool refresh);
  U32 GetISCSITarget(U16 index, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh);
  U32 GetISCSITarget(const char* name, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh);
  U32 GetISNSServerCount();
  U32 GetISNSServer(int index, OrbnStringT<char>& address);
  U32 ISNSServerAdd(const OrbnStringT<char>& address);
  U32 ISNSServerRemove(const OrbnStringT<char>& address);
  U32 ISNSServerRefresh(const OrbnStringT<char>& address);
  U32 EnumISCSITargets(bool flag);
  U32 ClearISCSITargetList();
  U32 RemoveTarget(const char* id);
  // The second text is not consulted; iface empty: the first offload interface file.
  U32 AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                           XmISCSITarget*& target, const char* iface);
  U32 RemoveISCSIStaticTarget(OrbnStringT<char> name);
  // The operations that read the open-iscsi files and run its administration command, with
  // the iSCSI paths and the command runner given.
  U32 EnumISCSITargets(const ISCSI_PLATFORM_INFO& paths, const XmShellRunner& run);
  U32 AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                           XmISCSITarget*& target, const char* iface, const ISCSI_PLATFORM_INFO& paths,
                           const XmShellRunner& run);
  U32 RemoveISCSIStaticTarget(OrbnStringT<char> name, const XmShellRunner& run);
  U32 ISNSServerAdd(const OrbnStringT<char>& address, const ISCSI_PLATFORM_INFO& paths, const XmShellRunner& run);
  U32 SetISCSICHAPSharedSecret(const char* secret, U32 length);
  U32 GetISCSIInitiatorName(OrbnStringT<char>& name);
  U32 SetISCSIInitiatorName(const OrbnStringT<char>& name);
};

// While one lives on the thread, what the library reads of the adapters for work that only
// reads (a refresh, a list, the start's discovery) is asked of them once: instance and
// module records, configuration words, whether diagnostic locks exist; the host's IPv6
// address and route tables are read once. A change the library sends on the way drops what
// was kept of the adapters; state that moves by itself is as first read.
class XmReadPass {
 public:
  XmReadPass();
  ~XmReadPass();
  XmReadPass(const XmReadPass&) = delete;
  XmReadPass& operator=(const XmReadPass&) = delete;

 private:
  struct Scopes;
  std::unique_ptr<Scopes> scopes_;
};

// The singleton, created and refreshed on first use; empty when the lock is refused.
VrnAutoRefCountObjPtr<XmHost> GetXmHost();
// As GetXmHost; a host this call creates refreshes only the adapters that may be at the PCI
// location domain:bus:device, for a run that acts on that adapter alone (the others keep no
// ports and no family).
VrnAutoRefCountObjPtr<XmHost> GetXmHostAt(U32 domain, U32 bus, U32 device);
// Deletes the singleton and its whole tree; nothing when there is none.
void DestroyXmHost();
// The singleton when it exists, without creating it and without a counted reference;
// lets holders of a plain pointer find out that the tree was destroyed.
XmHost* GetXmHostIfExists();

#endif
