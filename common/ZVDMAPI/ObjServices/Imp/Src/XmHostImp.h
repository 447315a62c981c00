// Implementation of the host object: starts and stops the libraries, builds the adapter
// tree and answers the host's own queries.
#ifndef XM_HOST_IMP_H
#define XM_HOST_IMP_H

#include <cstdint>
#include <vector>

#include "VrnAutoRefCountObjPtr.h"
#include "XmHost.h"
#include "XmOrbnObjImp.h"
#include "XmUtility.h"

class XmPhysicalAdapter;
class XmISCSITarget;

// Reads length bytes of physical memory at address into buffer: a ZVmapi status.
typedef U32 (*XmBiosReader)(U64 address, U8* buffer, U32 length);

// Searches an SMBIOS image for the 2.x entry point and copies the System Information
// UUID into uuid: 1 when one was found. The tables are read with reader; every walk stays
// inside the image and the table that were read.
U32 ScanSMBios(U8* uuid, const U8* image, U32 length, U64 base, XmBiosReader reader);

// The library version gate: true for versions above 6.40.9.
bool XmLibraryVersionAccepted(U32 major, U32 minor, U32 build);

class XmHostImp : public XmOrbnObjImp {
 public:
  explicit XmHostImp(XmHost* api);
  ~XmHostImp() override;
  std::uint32_t refresh(std::uint32_t mask) override;
  // While one lives, a refresh refreshes only the adapters whose identifier may stand for
  // the PCI location domain:bus:device.
  class AdapterScope {
   public:
    AdapterScope(U32 domain, U32 bus, U32 device);
    ~AdapterScope();
    AdapterScope(const AdapterScope&) = delete;
    AdapterScope& operator=(const AdapterScope&) = delete;
    // Whether a refresh in the scope now in place takes the adapter of grouping key `key`.
    static bool Covers(const char* key);
  };
  void PrintMemory(const char* owner) override;

  U32 getOSVersion(OrbnStringT<char>& text);
  U32 getOSType(eOSType& type);
  U32 getPlatformType(ePlatform& platform);
  U32 getSystemGUID(OrbnStringT<char>& guid);
  const char* GetMgmtDevId() { return ""; }
  U32 GetPhyAdaptersCount() { return static_cast<U32>(mPhyAdapters.size()); }
  U32 GetPhyAdapter(U16 index, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter);
  U32 GetPhyAdapter(const char* id, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter);
  U32 GetPhyAdapterFromMACAddress(const char* mac, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter);
  U32 refreshISCSITargets(bool flag);
  U32 GetISCSITargetsCount(bool refresh);
  U32 GetISCSITarget(U16 index, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh);
  U32 GetISCSITarget(const char* name, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh);
  U32 GetISNSServerCount() { return static_cast<U32>(m_ISNSSeverList.size()); }
  U32 GetISNSServer(int index, OrbnStringT<char>& address);
  U32 ISNSServerAdd(const OrbnStringT<char>& address);
  U32 ISNSServerRemove(const OrbnStringT<char>&) { return ZVDM_NOT_SUPPORTED; }
  U32 ISNSServerRefresh(const OrbnStringT<char>&) { return ZVDM_NOT_SUPPORTED; }
  U32 ISNSServerAdd(const OrbnStringT<char>& address, const ISCSI_PLATFORM_INFO& paths, const XmShellRunner& run);
  U32 EnumISCSITargets(bool flag);
  // The enumeration with these iSCSI paths and command runner.
  U32 EnumISCSITargets(const ISCSI_PLATFORM_INFO& paths, const XmShellRunner& run);
  U32 ClearISCSITargetList();
  U32 RemoveTarget(const char* id);
  U32 AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                           XmISCSITarget*& target, const char* iface);
  U32 AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                           XmISCSITarget*& target, const char* iface, const ISCSI_PLATFORM_INFO& paths,
                           const XmShellRunner& run);
  U32 RemoveISCSIStaticTarget(OrbnStringT<char> name);
  U32 RemoveISCSIStaticTarget(OrbnStringT<char> name, const XmShellRunner& run);
  U32 SetISCSICHAPSharedSecret(const char*, U32) { return ZVDM_NOT_SUPPORTED; }
  U32 GetISCSIInitiatorName(OrbnStringT<char>& name);
  U32 SetISCSIInitiatorName(const OrbnStringT<char>& name);

  // How often a host refreshed in this process; read by the tests of the host's users.
  static std::uint32_t GetRefreshCount();

 private:
  void DeleteAdapters();

  std::vector<XmPhysicalAdapter*> mPhyAdapters;
  std::vector<XmISCSITarget*> m_TargetList;
  std::vector<OrbnStringT<char> > m_ISNSSeverList;
  bool mLibVersionOk;
  bool mTargetsInstantiated;
  ISCSI_PLATFORM_INFO mPlatformInfo;
};

#endif
