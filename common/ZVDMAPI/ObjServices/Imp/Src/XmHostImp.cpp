/*
 * Builds and owns the host's tree of physical adapters and its list of iSCSI targets, and answers
 * questions about the system itself. A refresh takes NIC handles from the management library and
 * port handles from the FCoE and iSCSI libraries, groups them by a text key, normally the PCI
 * location, and hands each group to an XmPhysicalAdapter, so that the NIC and storage functions of
 * one card meet in one object. Targets are read from the open-iscsi node directories and from
 * iscsiadm output. The methods that run commands have an overload taking the command runner, and
 * the plain form passes the real shell. The lookups work on what the last refresh or enumeration
 * left in the lists.
 */
#include "XmHostImp.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <map>
#include <new>

#include "OrbnDebug.h"
#include "OrbnTimer.h"
#include "OrbnUtils.h"
#include "XmFunction.h"
#include "XmISCSILun.h"
#include "XmISCSITarget.h"
#include "XmISCSITargetImp.h"
#include "XmPhysicalAdapter.h"
#include "XmPhysicalPort.h"
#include "XmStorageUtil.h"
#include "zv_asf.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"
#include "zvbvfc.h"
#include "zvbvis.h"
#include "zvos.h"
#include "zv_format.h"

namespace {

// One counter for the whole process, shared by the host objects. It counts calls of refresh,
// including those turned away for the library version.
std::atomic<std::uint32_t> g_refreshCount{0};

// The PCI location a refresh is limited to, while an AdapterScope lives.
struct Scope {
  // While this is false the three numbers below mean nothing and InAdapterScope lets every key
  // through.
  bool set = false;
  U32 domain = 0, bus = 0, device = 0;
} g_scope;

// Only decimal numbers of 32 bits joined by '#' name a PCI location: %u would also take a
// blank, a sign or a longer number cut onto another location.
bool IsLocationKey(const char* key) {
  // Each pass must start on a digit and ends either at the end of the text or on a '#', which the
  // loop's ++p steps over. So "0#3#1" passes, while an empty key, "0##3" and "0#3#" fail. The
  // number of parts is not checked here; InAdapterScope does that.
  for (const char* p = key;; ++p) {
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    // The sum is kept in 64 bits and tested after each digit, so it is caught before it can wrap:
    // 4294967295 is taken and 4294967296 is refused.
    U64 v = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p)
      if ((v = v * 10 + static_cast<unsigned>(*p - '0')) > 0xFFFFFFFFull) return false;
    if (*p == '\0') return true;
    if (*p != '#') return false;
  }
}

// Whether the adapter of grouping key `key` may stand for the scope's location: a key of
// domain and bus (867xx) whatever the device, one of all three when they are equal, and
// a key of no PCI location always.
bool InAdapterScope(const char* key) {
  if (!g_scope.set || !IsLocationKey(key)) return true;
  unsigned d = 0, b = 0, dev = 0;
  // %n does not count in sscanf's result, so end shows how far the match reached. For "0#3#1" the
  // two-part form also returns 2, but end is 3 and key[3] is '#', so the key goes on to the
  // three-part form.
  int end = -1;
  if (sscanf(key, "%u#%u%n", &d, &b, &end) == 2 && key[end] == '\0') return d == g_scope.domain && b == g_scope.bus;
  end = -1;
  if (sscanf(key, "%u#%u#%u%n", &d, &b, &dev, &end) == 3 && key[end] == '\0')
    return d == g_scope.domain && b == g_scope.bus && dev == g_scope.device;
  // A key of digits that has neither two nor three parts, such as "12", is no PCI location either
  // and stays in scope.
  return true;
}

// Physical memory through the management library.
U32 ReadBios(U64 address, U8* buffer, U32 length) { return ZVmapiGetBIOS(address, buffer, length); }

U16 Le16(const U8* p) { return static_cast<U16>(p[0] | (p[1] << 8)); }
// The top byte is widened to U32 before the shift, because a value of 0x80 or more shifted by 24
// would not fit an int. The bytes 00 00 0F 00 give 0x000F0000.
U32 Le32(const U8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<U32>(p[3]) << 24); }

// The NIC grouping key of a function record.
bool NicKey(U32 handle, const ZV_ADAPTER_INFO_EX& r, OrbnStringT<char>& key) {
  // All ones in the bus or the device number marks a record without a PCI location. Such a record
  // is keyed by its unique identifier, and the result is false when that cannot be had.
  if (r.bus_no == 0xFFFFFFFFu || r.device_no == 0xFFFFFFFFu)
    return XmUtility::GetUniqueID(handle, key, true) == 0;
  key.clear();
  zvfmt::appendULong(key, static_cast<unsigned>(r.domain_no));
  key += '#';
  zvfmt::appendULong(key, static_cast<unsigned>(r.bus_no));
  // NIC type 6 leaves the device number out, so that functions on several device numbers of one
  // bus fall into one adapter: domain 0, bus 4, devices 0 and 1 both give "0#4". Other types give
  // "0#4#0" and "0#4#1", two adapters.
  if (r.adap_info.nic_type != 6) {
    key += '#';
    zvfmt::appendULong(key, static_cast<unsigned>(r.device_no));
  }
  return true;
}

// Makes the key for an FCoE or an iSCSI port record, which use the same field names for the
// location. The spelling must stay the same as in NicKey, since refresh joins storage ports to NIC
// adapters by comparing these texts.
template <typename R>
OrbnStringT<char> StorageKey(const R& r, bool byBus) {
  OrbnStringT<char> key;
  if (byBus)
    key.Format("%u#%u", static_cast<unsigned>(r.PciDomainNum), static_cast<unsigned>(r.PciBusNum));
  else
    key.Format("%u#%u#%u", static_cast<unsigned>(r.PciDomainNum), static_cast<unsigned>(r.PciBusNum),
               static_cast<unsigned>(r.PciDeviceNum));
  return key;
}

}  // namespace

// The lowest version accepted is 6.40.10. A higher part decides before the lower ones are looked
// at: 6.40.9 is refused, while 6.41.0 and 7.0.0 are accepted.
bool XmLibraryVersionAccepted(U32 major, U32 minor, U32 build) {
  if (major != 6) return major > 6;
  if (minor != 40) return minor > 40;
  return build > 9;
}

// Finds the SMBIOS entry point in the image, fetches the structure table it points to through the
// reader, and walks the structures for the system UUID. Returns 1 with the 16 bytes in uuid, or 0
// with uuid untouched. The walk does not stop at the first match, so a later type 1 structure
// replaces the UUID of an earlier one. The address argument is not used.
U32 ScanSMBios(U8* uuid, const U8* image, U32 length, U64, XmBiosReader reader) {
  // The entry point needs 0x1E bytes for the fields read below.
  const U32 kEntryLen = 0x1E;
  U32 at = 0;
  bool anchor = false;
  // The anchor can only stand on a 16-byte boundary, hence the step.
  for (; at + 4 <= length; at += 16)
    if (memcmp(image + at, "_SM_", 4) == 0) {
      anchor = true;
      break;
    }
  // A found anchor guarantees at + 4 <= length, so the subtraction cannot wrap. The order of the
  // two tests matters for that reason.
  if (!anchor || length - at < kEntryLen) {
    OrbnDebug::Print(4, "No SMBIOS information found.\r\n");
    return 0;
  }
  const U8* ep = image + at;
  const unsigned long major = ep[6], minor = ep[7];
  // Version 2.1 is the lowest that is read.
  if (major < 2 || (major == 2 && minor == 0)) {
    OrbnDebug::Print(4, "System SMBIOS version %lu.%lu is not supported.\r\n", major, minor);
    return 0;
  }
  OrbnDebug::Print(4, "SMBIOS version:\t\t%lu.%lu\r\n", major, minor);
  const U32 tableLen = Le16(ep + 0x16);
  const U32 tableAddr = Le32(ep + 0x18);
  const U32 count = Le16(ep + 0x1C);
  std::vector<U8> table(tableLen, 0);
  // An empty table is not requested from the reader; it counts as read here and is rejected by the
  // length test below.
  const U32 rc = tableLen ? reader(tableAddr, table.data(), tableLen) : 0;
  if (rc != 0) {
    OrbnDebug::Print(4, "ZVmapiGetBIOS failed at addr(%016" PRIX64 ") len(%lu) ret(%lu)\r\n",
                     static_cast<U64>(tableAddr), static_cast<unsigned long>(tableLen),
                     static_cast<unsigned long>(rc));
    return 0;
  }
  // The loop reads the type and length bytes at pos without a test of its own. This check covers
  // the first structure, and the one at the foot of the loop covers each following one, so neither
  // can go without risking a read past the table. The size test comes first because table[1] needs
  // two bytes.
  if (tableLen < 2 || tableLen < static_cast<U32>(table[1]) + 2) {
    OrbnDebug::Print(4, "Corrupted SMBIOS information.\r\n");
    return 0;
  }
  bool found = false, end = false;
  U32 pos = 0, seen = 0;
  for (;;) {
    const U8 type = table[pos];
    const U32 formatted = table[pos + 1];
    // The UUID takes bytes 8 to 23 of the structure, so both the formatted area and the table must
    // reach at least 24 bytes from pos. A shorter type 1 structure is passed over.
    if (type == 1 && formatted >= 8 + 16 && pos + 8 + 16 <= tableLen) {
      memcpy(uuid, &table[pos + 8], 16);
      const U8* u = uuid;
      OrbnDebug::Print(4,
                       "System UuidGuid:\t0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X "
                       "0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X\r\n",
                       u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12],
                       u[13], u[14], u[15]);
      found = true;
    }
    // The end marker does not stop the walk by itself. It only lets the test below tell a table
    // that ends here as expected from one that is cut short, which is logged.
    if (type == 127) end = true;
    // Tested before the strings are skipped, so the last structure counted needs no closing double
    // NUL. A count of 0 is never met, as seen is already 1, and the walk then runs until the bytes
    // are used up.
    if (++seen == count) return found ? 1 : 0;
    // Skip the formatted area, then the strings up to their double NUL.
    U32 p = pos + (formatted < 2 ? 2 : formatted);
    // A formatted length below 2 was taken as 2, so p has moved past the header whatever the table
    // says and each pass makes progress. For a structure at 0 with a formatted length of 27 and
    // the string "A", the double NUL is found at 28 and the next structure starts at 30.
    bool closed = false;
    while (p + 1 < tableLen) {
      if (table[p] == 0 && table[p + 1] == 0) {
        closed = true;
        p += 2;
        break;
      }
      ++p;
    }
    // Without the double NUL the start of the next structure is unknown. Setting p to the end
    // leaves nothing remaining, and with end set the walk returns what it has found so far.
    if (!closed) {
      OrbnDebug::Print(4, "Corrupted SMBIOS information.\r\n");
      end = true;
      p = tableLen;
    }
    const U32 remaining = tableLen - (p > tableLen ? tableLen : p);
    if (end && remaining == 0) return found ? 1 : 0;
    if (remaining < 2 || static_cast<U32>(table[p + 1]) + 2 > remaining) {
      OrbnDebug::Print(4, "Corrupted SMBIOS information.\r\n");
      return found ? 1 : 0;
    }
    pos = p;
  }
}

// The scope is a single global, so only one of these may live at a time: a second would overwrite
// the location of the first, and its destructor would lift the limit for both. A scoped refresh
// still creates all adapters, but refreshes only those that InAdapterScope lets through.
XmHostImp::AdapterScope::AdapterScope(U32 domain, U32 bus, U32 device) {
  g_scope.set = true;
  g_scope.domain = domain, g_scope.bus = bus, g_scope.device = device;
}

XmHostImp::AdapterScope::~AdapterScope() { g_scope.set = false; }

bool XmHostImp::AdapterScope::Covers(const char* key) { return InAdapterScope(key); }

XmHostImp::XmHostImp(XmHost* api)
    : XmOrbnObjImp(api, eXmHost), mLibVersionOk(false), mTargetsInstantiated(false) {
  OrbnSmartTimer trace("XmHostImp::XmHostImp", 300);
  // Set beforehand, so that the numbers are defined whatever getISCIDistroProperties fills in
  // below.
  mPlatformInfo.os.major = 0;
  mPlatformInfo.os.minor = 0;
  mPlatformInfo.os.architecture = 0;
  const ZV_STATUS rc = ZVmapiInitializeEx(0);
  // A failed initialisation is only logged, and construction goes on. What stops a later refresh
  // is the version flag set below.
  if (rc != 0) OrbnDebug::Print("ZVmapiInitialize() failed %lu\r\n", static_cast<unsigned long>(rc));
  ZVBVFC_LoadLibrary();
  ZVBVIS_LoadLibrary();
  // If the library leaves these alone, the version stays 0.0.0, which XmLibraryVersionAccepted
  // refuses.
  U32 major = 0, minor = 0, build = 0;
  ZVmapiGetVersion(&major, &minor, &build);
  mLibVersionOk = XmLibraryVersionAccepted(major, minor, build);
  // Besides the system description this structure carries the node, interface and configuration
  // paths that the iSCSI methods use by default.
  XmUtility::getISCIDistroProperties(XmUtility::getDistroType(), mPlatformInfo);
  char name[256];
  OSSGetHostName(name, sizeof name);
  SetId(name);
  GetSequenceNumberFromSM();
  OrbnDebug::Print("ZVmapiInitialize() COMPLETED \r\n");
}

XmHostImp::~XmHostImp() {
  OrbnSmartTimer trace("XmHostImp::~XmHostImp", 300);
  // The adapters were given library handles, so they and the targets are deleted while the
  // libraries are still loaded and initialised.
  DeleteAdapters();
  ClearISCSITargetList();
  ZVBVFC_FreeLibrary();
  ZVBVIS_FreeLibrary();
  const ZV_STATUS rc = ZVmapiUninitialize();
  if (rc != 0) OrbnDebug::Print("ZVmapiUninitialize() failed %lu\r\n", static_cast<unsigned long>(rc));
}

// The vector owns its adapters through plain pointers, so clearing it alone would leak them.
void XmHostImp::DeleteAdapters() {
  for (XmPhysicalAdapter* a : mPhyAdapters) delete a;
  mPhyAdapters.clear();
}

std::uint32_t XmHostImp::GetRefreshCount() { return g_refreshCount; }

// The targets are read again whatever the mask; the adapters are rebuilt only when bit 0x2 is set,
// as it is in 0xFFFFFFFF. With a library that is too old, nothing but the counter changes. An
// allocation failure of the handle list or of an adapter gives ZVDM_MEM_ALLOC_FAILED. A library
// call that fails during the enumeration is logged at most and the result is still 0.
std::uint32_t XmHostImp::refresh(std::uint32_t mask) {
  OrbnSmartTimer trace("XmHostImp::refresh()", 300);
  ++g_refreshCount;
  if (!mLibVersionOk) return ZVDM_VERSION_TOO_OLD;
  XmReadPass reads;  // nothing in a refresh writes
  ZVmapiRefreshData();
  {
    OrbnSmartTimer stage("XmHostImp::refresh() EnumISCSITargets", 300);
    if (mask & 0x2) ClearISCSITargetList();
    // Failing here does not hold up the adapters, which do not depend on the targets.
    if (EnumISCSITargets(false) != 0)
      OrbnDebug::Print(4, "XmHostImp::refresh() failed to EnumISCSITargets");
  }
  const bool all = mask == 0xFFFFFFFFu;
  const bool rebuild = all || (mask & 0x2);
  U32 result = 0;
  if (rebuild) {
    OrbnSmartTimer stage("XmHostImp::refresh() PhyAdapters", 300);
    DeleteAdapters();
    // Declared outside the lambda so that the handles opened so far are still known when it
    // returns early.
    std::vector<U32> fcoeOpened, iscsiOpened;
    bool storageRead = false;
    // The lambda lets the rebuild stop at any step with a plain return, while control still
    // reaches the closing loops behind it. An error code leaves it through result, which is
    // captured by reference.
    [&] {
      U32 count = 0;
      // If the count or the handle list cannot be read, the rebuild ends before the storage ports,
      // and the host is left without adapters.
      ZV_STATUS rc = ZVmapiGetNumPhyNicEx(&count);
      if (rc != 0) {
        OrbnDebug::Print(4, "ZVmapiGetNumPhyNicEx() call in XmHostImp::refresh() failed return code = %lu\r\n",
                         static_cast<unsigned long>(rc));
        return;
      }
      std::vector<U32> handles;
      try {
        // At least one element, so that data() points to real storage even with no NICs. With a
        // count of 0 the loops below do nothing and the storage ports are still read.
        handles.assign(count ? count : 1, 0);
      } catch (const std::bad_alloc&) {
        OrbnDebug::Print(4, "XmHostImp::refresh() failed to malloc pHandlesList!!!\r\n");
        result = ZVDM_MEM_ALLOC_FAILED;
        return;
      }
      rc = ZVmapiGetAllPhyNicHandles(handles.data(), count);
      if (rc != 0) {
        OrbnDebug::Print(4, "ZVmapiGetAllPhyNicHandles() call in XmHostImp::refresh() failed return code = %lu\r\n",
                         static_cast<unsigned long>(rc));
        return;
      }
      // Both maps are filled together under the same key, so the same index in the two vectors
      // means the same function. SetIdAndHandles receives them as a pair.
      std::map<OrbnStringT<char>, std::vector<U32> > nicHandles;
      std::map<OrbnStringT<char>, std::vector<ZV_ADAPTER_INFO_EX> > nicInfos;
      for (U32 i = 0; i < count; ++i) {
        ZV_ADAPTER_INFO_EX rec;
        memset(&rec, 0, sizeof rec);
        // Must follow the memset, which would clear it. The same holds for the Version field of
        // the two storage records below.
        rec.version = 16;
        rc = ZVmapiGetPhyNic(handles[i], &rec);
        if (rc != 0) {
          OrbnDebug::Print(4, "ZVmapiGetPhyNic() call in XmHostImp::refresh() failed return code = %lu\r\n",
                           static_cast<unsigned long>(rc));
          // One unreadable NIC is left out and the others are kept.
          continue;
        }
        OrbnStringT<char> key;
        // A function without a location whose identifier cannot be formed is left out.
        if (!NicKey(handles[i], rec, key)) continue;
        if (rec.bus_no != 0xFFFFFFFFu && rec.device_no != 0xFFFFFFFFu)
          OrbnDebug::Print(1, "XmHostImp::refresh() Before NIC map push_back, map key = %s\r\n", key.c_str());
        nicHandles[key].push_back(handles[i]);
        nicInfos[key].push_back(rec);
      }
      // One adapter for each key, with all the NIC functions that share it.
      for (const auto& kv : nicHandles) {
        XmPhysicalAdapter* a = new (std::nothrow) XmPhysicalAdapter();
        if (a == nullptr) {
          OrbnDebug::Print(4, "XmHostImp::refresh() failed to new XmPhysicalAdapter!!!\r\n");
          result = ZVDM_MEM_ALLOC_FAILED;
          return;
        }
        a->SetParent(mpApiObj);
        a->SetIdAndHandles(kv.first.c_str(), kv.second, nicInfos[kv.first]);
        mPhyAdapters.push_back(a);
      }

      std::map<OrbnStringT<char>, std::vector<U32> > fcHandles, isHandles;
      std::map<OrbnStringT<char>, std::vector<ZVBVFC_FCOE_INFO> > fcInfos;
      std::map<OrbnStringT<char>, std::vector<ZVBVIS_PHY_PORT_INFO> > isInfos;
      // Set once the NIC part is done; it only decides whether the closing lines are logged.
      storageRead = true;
      OrbnDebug::Print(1, "XmHostImp::refresh() Before populating FCoE devices\r\n");
      OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVFC_GetPortCount()\r\n");
      U32 n = 0;
      // A failed count is taken as no ports, so a host without working FCoE support still gets its
      // NIC and iSCSI parts.
      if (ZVBVFC_GetPortCount(&n) != 0) n = 0;
      OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVFC_GetPortCount(): uPortCount = %u\r\n", n);
      for (U32 i = 0; i < n; ++i) {
        U32 h = 0xFFFFFFFFu;
        OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVFC_OpenAdapter()\r\n");
        const U32 orc = ZVBVFC_OpenAdapter(i, &h);
        OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVFC_OpenAdapter()\r\n");
        if (orc != 0) continue;
        // Noted straight after the open and before the record is read, so that a port whose record
        // cannot be had is closed as well.
        fcoeOpened.push_back(h);
        ZVBVFC_FCOE_INFO rec;
        memset(&rec, 0, sizeof rec);
        rec.Version = 2;
        OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVFC_GetFcoeInfo()\r\n");
        const U32 irc = ZVBVFC_GetFcoeInfo(h, &rec);
        OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVFC_GetFcoeInfo()\r\n");
        if (irc != 0) continue;
        // The storage record is judged by its driver name where NicKey looks at the NIC type. An
        // 867xx port at domain 0, bus 4, device 1 gets "0#4" and so meets the NIC functions of its
        // card; another driver's port gets "0#4#1".
        const OrbnStringT<char> key = StorageKey(rec, IsFcoeDriver867xx(rec.DriverName));
        OrbnDebug::Print(1, "XmHostImp::refresh() Before FCoE map push_back, map key = %s\r\n", key.c_str());
        fcHandles[key].push_back(h);
        fcInfos[key].push_back(rec);
        OrbnDebug::Print(1, "XmHostImp::refresh() After map push_back\r\n");
      }
      OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVIS_GetPortCount()\r\n");
      n = 0;
      if (ZVBVIS_GetPortCount(&n) != 0) n = 0;
      OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVIS_GetPortCount(): uPortCount = %u\r\n", n);
      for (U32 i = 0; i < n; ++i) {
        U32 h = 0xFFFFFFFFu;
        OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVIS_OpenAdapter()\r\n");
        const U32 orc = ZVBVIS_OpenAdapter(i, &h);
        OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVIS_OpenAdapter()\r\n");
        if (orc != 0) continue;
        iscsiOpened.push_back(h);
        ZVBVIS_PHY_PORT_INFO rec;
        memset(&rec, 0, sizeof rec);
        rec.Version = 2;
        OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVIS_GetPhyPortInfo()\r\n");
        const U32 irc = ZVBVIS_GetPhyPortInfo(h, &rec);
        OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVIS_GetPhyPortInfo()\r\n");
        if (irc != 0) continue;
        const OrbnStringT<char> key = StorageKey(rec, IsIscsiDriver867xx(rec.DriverName));
        OrbnDebug::Print(1, "XmHostImp::refresh() Before iSCSI map push_back, map key = %s\r\n", key.c_str());
        isHandles[key].push_back(h);
        isInfos[key].push_back(rec);
        OrbnDebug::Print(1, "XmHostImp::refresh() After iSCSI map push_back count = %d\r\n",
                         static_cast<int>(isInfos[key].size()));
      }

      // Searches the adapters made so far, so the iSCSI loop can also find one that the FCoE loop
      // has added.
      auto findAdapter = [&](const OrbnStringT<char>& key) -> XmPhysicalAdapter* {
        for (XmPhysicalAdapter* a : mPhyAdapters)
          if (strcasecmp(a->GetId(), key.c_str()) == 0) return a;
        return nullptr;
      };
      // The new adapter is in the list before it has an identifier; the caller must follow with
      // SetIdAndHandles. A null result has already set the error code, and the rebuild has to
      // stop.
      auto newAdapter = [&]() -> XmPhysicalAdapter* {
        XmPhysicalAdapter* a = new (std::nothrow) XmPhysicalAdapter();
        if (a == nullptr) {
          OrbnDebug::Print(4, "XmHostImp::refresh() failed to new XmPhysicalAdapter!!!\r\n");
          result = ZVDM_MEM_ALLOC_FAILED;
          return nullptr;
        }
        a->SetParent(mpApiObj);
        mPhyAdapters.push_back(a);
        return a;
      };
      OrbnDebug::Print(1, "XmHostImp::refresh() Before Populating FCoE devices()\r\n");
      // Ports join the adapter of the same key. Where no NIC function has that key, an adapter is
      // made for the storage ports alone.
      for (const auto& kv : fcHandles) {
        XmPhysicalAdapter* a = findAdapter(kv.first);
        if (a) {
          OrbnDebug::Print(1, "XmHostImp::refresh() Found PhyAdapter for FCoE device()\r\n");
        } else {
          OrbnDebug::Print(1, "XmHostImp::refresh() Did not find PhyAdapter for FCoE device()\r\n");
          if ((a = newAdapter()) == nullptr) return;
        }
        a->SetIdAndHandles(kv.first.c_str(), kv.second, fcInfos[kv.first]);
      }
      OrbnDebug::Print(1, "XmHostImp::refresh() Before Populating iSCSI devices()\r\n");
      for (const auto& kv : isHandles) {
        XmPhysicalAdapter* a = findAdapter(kv.first);
        if (a) {
          OrbnDebug::Print(1, "XmHostImp::refresh() Found PhyAdapter %s for iSCSI device = %s\r\n",
                           a->GetId(), kv.first.c_str());
          OrbnDebug::Print(1, "XmHostImp::refresh() SetIdHandles() called with handles size = %u\r\n",
                           static_cast<U32>(kv.second.size()));
        } else {
          OrbnDebug::Print(1, "XmHostImp::refresh() Did not find PhyAdapter for iSCSI device()\r\n");
          if ((a = newAdapter()) == nullptr) return;
        }
        a->SetIdAndHandles(kv.first.c_str(), kv.second, isInfos[kv.first]);
      }
      // This comes last because each adapter must first have its NIC, FCoE and iSCSI handles, and
      // it must come before the loops below close the storage handles. An adapter outside the
      // scope stays in the list without being refreshed.
      for (XmPhysicalAdapter* a : mPhyAdapters)
        if (InAdapterScope(a->GetId())) a->refresh(0xFFFFFFFFu);
    }();
    // Every storage handle opened above is closed, whatever stopped the rebuild; the close
    // lines belong to a rebuild that reached the storage ports.
    if (storageRead) OrbnDebug::Print(1, "XmHostImp::refresh() Before ZVBVFC_CloseAdapter()\r\n");
    for (U32 h : fcoeOpened) ZVBVFC_CloseAdapter(h);
    for (U32 h : iscsiOpened) ZVBVIS_CloseAdapter(h);
    if (storageRead) OrbnDebug::Print(1, "XmHostImp::refresh() After ZVBVIS_CloseAdapter()\r\n");
  }
  if (result != 0) return result;
  if (all || (mask & 0x3) == 0x3) {
    OrbnSmartTimer stage("XmHostImp::refresh() CfgApi", 300);
  }
  OrbnDebug::Print("XmHostImpl: refresh() \r\n");
  if (rebuild) OrbnDebug::Print("XmHostImpl: Calling ZV_buildHandleTable");
  return 0;
}

// The prefix grows with each level, so every line of the dump shows the path from the owner down
// to the member or child.
void XmHostImp::PrintMemory(const char* owner) {
  char prefix[512];
  OrbnDump::Prefix(prefix, owner, "XmHostImp");
  OrbnDump::Object(prefix, this, sizeof *this);
  XmOrbnObjImp::PrintMemory(prefix);
  OrbnDump::Member(prefix, "mPhyAdapters", &mPhyAdapters, sizeof mPhyAdapters);
  for (size_t i = 0; i < mPhyAdapters.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "mPhyAdapters", static_cast<int>(i));
    mPhyAdapters[i]->PrintMemory(label);
  }
  OrbnDump::Member(prefix, "m_TargetList", &m_TargetList, sizeof m_TargetList);
  for (size_t i = 0; i < m_TargetList.size(); ++i) {
    char label[512];
    XmChildLabel(label, prefix, "m_TargetList", static_cast<int>(i));
    m_TargetList[i]->PrintMemory(label);
  }
}

U32 XmHostImp::getOSVersion(OrbnStringT<char>& text) {
  text = mPlatformInfo.os.versionText;
  return 0;
}

U32 XmHostImp::getOSType(eOSType& type) {
  type = eOSVMware;
  return 0;
}

U32 XmHostImp::getPlatformType(ePlatform& platform) {
  const U32 a = mPlatformInfo.os.architecture;
  // Architecture values 0 to 3 are cast straight to the enumeration, so its first four members
  // must keep these numbers. From 4 on the answer is ePlatformOther.
  platform = a <= 3 ? static_cast<ePlatform>(a) : ePlatformOther;
  return 0;
}

// Gives the UUID as 32 upper-case hexadecimal digits without dashes, in the order in which the
// bytes are stored: 0x4C 0x0A begins "4C0A". On failure the result is 1 and guid keeps its value.
U32 XmHostImp::getSystemGUID(OrbnStringT<char>& guid) {
  const U32 kLen = 0x20000;
  const U64 kBase = 0xE0000;
  std::vector<U8> image;
  try {
    image.assign(kLen, 0);
  } catch (const std::bad_alloc&) {
    OrbnDebug::Print(4, "XmHostImp::getSystemGUID() alloca() failed, len %lu\r\n",
                     static_cast<unsigned long>(kLen));
    return 1;
  }
  // Reads the 128 KB from 0xE0000 to 0xFFFFF in one go.
  const U32 rc = ReadBios(kBase, image.data(), kLen);
  if (rc != 0) {
    OrbnDebug::Print(4, "XmHostImp::getSystemGUID() ZVmapiGetBIOS() failed at addr(%016" PRIX64 ") len(%lu) ret(%lu)\r\n",
                     kBase, static_cast<unsigned long>(kLen), static_cast<unsigned long>(rc));
    return 1;
  }
  U8 uuid[16];
  // Offset 0x10000 of the image is physical address 0xF0000, so only the upper 64 KB are searched
  // for the entry point. The structure table may lie elsewhere and is therefore read separately
  // through ReadBios.
  if (ScanSMBios(uuid, image.data() + 0x10000, 0x10000, 0xF0000, ReadBios) == 0) {
    OrbnDebug::Print(4, "XmHostImp::getSystemGUID() Cannot get system UUID!\n");
    return 1;
  }
  std::string text;
  for (U8 b : uuid) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02X", b);
    text += hex;
  }
  guid = text.c_str();
  OrbnDebug::Print(4, "XmHostImp::getSystemGUID() sGUID %s\n", guid.c_str());
  return 0;
}

// Adapters with NIC functions come first, followed by those made for storage ports alone. A
// rebuild makes new objects, so an index holds only until the next one.
U32 XmHostImp::GetPhyAdapter(U16 index, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter) {
  if (index >= mPhyAdapters.size()) return 1;
  adapter = mPhyAdapters[index];
  return 0;
}

// The identifier may be that of an adapter or of one of its ports; both lead to the adapter, and
// the first match wins. Adapter identifiers are compared with case, unlike the key search in
// refresh.
U32 XmHostImp::GetPhyAdapter(const char* id, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter) {
  if (mPhyAdapters.empty() || id == nullptr) return 1;
  for (XmPhysicalAdapter* a : mPhyAdapters) {
    bool match = strcmp(a->GetId(), id) == 0;
    if (!match) {
      VrnAutoRefCountObjPtr<XmPhysicalPort> port;
      match = a->GetPhyPort(id, port) == 0;
    }
    if (match) {
      adapter = a;
      return 0;
    }
  }
  return 1;
}

// For a Tavorn adapter only the backup MAC address counts. For the others the text is compared
// with the adapter's identifier and looked up among its ports. The comparisons made here are of
// plain text, so the address must be written in the same form and letter case.
U32 XmHostImp::GetPhyAdapterFromMACAddress(const char* mac, VrnAutoRefCountObjPtr<XmPhysicalAdapter>& adapter) {
  OrbnDebug::Print(4, "XmHostImp::GetPhyAdapterFromMACAddress entering");
  if (mac != nullptr) {
    for (XmPhysicalAdapter* a : mPhyAdapters) {
      bool match;
      if (a->IsTavorn()) {
        match = strcmp(a->GetBackupMACAddress().c_str(), mac) == 0;
        if (match) OrbnDebug::Print(4, "XmHostImp::GetPhyAdapterFromMACAddress exiting");
      } else {
        VrnAutoRefCountObjPtr<XmPhysicalPort> port;
        match = strcmp(a->GetId(), mac) == 0 || a->GetPhyPort(mac, port) == 0;
      }
      if (match) {
        adapter = a;
        return 0;
      }
    }
  }
  OrbnDebug::Print(4, "XmHostImp::GetPhyAdapterFromMACAddress exiting with error");
  return 1;
}

U32 XmHostImp::ClearISCSITargetList() {
  while (!m_TargetList.empty()) {
    delete m_TargetList.back();
    m_TargetList.pop_back();
  }
  return 0;
}

namespace {

// The text after the last "=" of one line of command output; false when there is none.
bool ValueAfterEquals(const char* output, OrbnStringT<char>& value) {
  value = output;
  return XmUtility::ReverseFindStr(value, '=');
}

// Runs an iSCSI administration command line; false, logged with `what`, when the runner
// fails or the command answers with its error text.
bool RunIscsiadm(const XmShellRunner& run, OrbnStringT<char>& cmd, char* out, U32 size, const char* what) {
  // Callers use one buffer for several commands. Clearing it makes a command that prints nothing
  // leave an empty text and not the answer of the one before.
  memset(out, 0, size);
  if (!run(cmd, out, size)) {
    OrbnDebug::Print(4, "ExecShellCmd() call in %sFailed to execute the cmd: %s\n", what, cmd.c_str());
    return false;
  }
  if (XmUtility::IsIscsiadmError(out)) {
    OrbnDebug::Print(4, "ExecShellCmd() call in %sFailed to execute the cmd: %s, Error: %s\n", what, cmd.c_str(), out);
    return false;
  }
  return true;
}

// The persistent login of one node record: "node.startup" automatic, in any letter case.
void ReadNodeRecord(XmISCSITarget* target, const OrbnStringT<char>& path, const char* iface, bool ifaceFromRecord,
                    const OrbnStringT<char>& address, U16 port) {
  char startup[512];
  const int rc = XmUtility::read_key_value(path.c_str(), "node.startup", startup, sizeof startup, '=');
  // read_key_value reports success with 1, unlike the directory and write helpers here, which use
  // 0.
  if (rc != 1) {
    OrbnDebug::Print(4, "read_key_value() call in XmHostImp::EnumISCSITargets()Failed to read %s from file %s and error: %d\n",
                     "node.startup", path.c_str(), rc);
    return;
  }
  if (strcasecmp(startup, "automatic") != 0) return;
  OrbnDebug::Print(1, "XmHostImp::EnumISCSITargets() target is persistent\n [%s]", startup);
  char name[512] = {0};
  // When the portal entry is itself the record file, no file name gives the interface, so it is
  // read from inside the record. Otherwise the caller passes the file name.
  if (ifaceFromRecord) {
    const int irc = XmUtility::read_key_value(path.c_str(), "iface.iscsi_ifacename", name, sizeof name, '=');
    if (irc != 1) {
      OrbnDebug::Print(4,
                       "read_key_value() call in XmHostImp::EnumISCSITargets()Failed to read %s from file %s and error: %d\n",
                       "iface.iscsi_ifacename", path.c_str(), irc);
      return;
    }
    iface = name;
  }
  target->AddPersistency(iface, address.c_str(), port);
}

// The first interface file of an offload ("vrn2i…") in the iface directory; empty when none.
OrbnStringT<char> OffloadIface(const ISCSI_PLATFORM_INFO& paths, const char* who) {
  std::vector<OrbnStringT<char> > files;
  const int rc = XmUtility::EnumerateDirectories(paths.ifaceDir.c_str(), DT_REG, files);
  if (rc != 0) {
    OrbnDebug::Print(4, "EnumerateDirectories() call in XmHostImp::%s().Unable to enumerate IFace files, error: %d\n", who, rc);
    return "";
  }
  for (const OrbnStringT<char>& f : files)
    if (f.compare(0, 5, "vrn2i") == 0) return f;
  OrbnDebug::Print(4, "After EnumerateDirectories() call in XmHostImp::%s().No IFace files found\n", who);
  return "";
}

// An iSCSI name as the initiator-name file takes it: "iqn.YYYY-MM.<domain>[:<text>]" or
// "eui." and 16 hexadecimal digits, printable and without blanks.
bool IsIscsiName(const OrbnStringT<char>& name) {
  const std::string n = name.c_str();
  if (n.size() > 223) return false;
  // Refuses control characters, blanks and bytes above ASCII. A line break, for one, could start a
  // second line in the initiator-name file.
  for (unsigned char c : n)
    if (c <= 0x20 || c >= 0x7F) return false;
  if (strncasecmp(n.c_str(), "eui.", 4) == 0) {
    // 20 is the prefix of 4 characters plus 16 digits.
    if (n.size() != 20) return false;
    for (size_t i = 4; i < n.size(); ++i)
      if (!isxdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
  }
  // 13 is the shortest possible form: 4 for "iqn.", 7 for the year and month, 1 for the dot and 1
  // for the domain, as in "iqn.2001-04.a". This also makes the fixed positions below valid.
  if (strncasecmp(n.c_str(), "iqn.", 4) != 0 || n.size() < 13) return false;
  // Positions 4 to 10 hold the date with its dash at 8. In "iqn.2001-04.com.example:disk1" the dot
  // is at 11 and the domain runs from 12 up to the colon at 23, giving "com.example".
  for (size_t i = 4; i < 11; ++i)
    if (i == 8 ? n[i] != '-' : !isdigit(static_cast<unsigned char>(n[i]))) return false;
  if (n[11] != '.') return false;
  const size_t colon = n.find(':', 12);
  const std::string domain = n.substr(12, colon == std::string::npos ? std::string::npos : colon - 12);
  if (domain.empty()) return false;
  for (unsigned char c : domain)
    if (!isalnum(c) && c != '.' && c != '-') return false;
  return true;
}

// Takes only what one of the two parsers reads as a literal IPv4 or IPv6 address, so a host name
// is refused. The parsed numbers themselves are not used.
bool IsAddress(const OrbnStringT<char>& text) {
  U32 v4;
  U8 v6[16];
  return IPv4StrToNum(text.c_str(), v4) || IPv6StrToNum(text.c_str(), v6);
}

}  // namespace

// The argument has no effect: the list is rebuilt in either case.
U32 XmHostImp::EnumISCSITargets(bool) { return EnumISCSITargets(mPlatformInfo, XmUtility::ShellRunner()); }

// Walks the node directory, which has a directory for each target, in it an entry for each portal,
// and under that possibly a file for each interface. Targets on the offload transport enter the
// list with their portals and persistent logins. Returns 0, also when there are no targets, and 1
// when a target or portal directory cannot be read or a portal cannot be added. In the latter case
// the targets found so far stay in the list.
U32 XmHostImp::EnumISCSITargets(const ISCSI_PLATFORM_INFO& paths, const XmShellRunner& run) {
  OrbnSmartTimer trace("XmHostImp::EnumISCSITargets()", 300);
  // Set before the work starts, so the getters do not try again after a failed enumeration; only
  // an explicit refresh or enumeration does.
  mTargetsInstantiated = true;
  ClearISCSITargetList();
  std::vector<OrbnStringT<char> > targetDirs;
  int rc = XmUtility::EnumerateDirectories(paths.nodeDir.c_str(), DT_DIR, targetDirs);
  if (rc != 0) {
    OrbnDebug::Print(4,
                     "EnumerateDirectories() call in XmHostImp::EnumISCSITargets().Unable to enumerate target "
                     "directories, error: %d\n",
                     rc);
    return 1;
  }
  if (targetDirs.empty()) {
    OrbnDebug::Print(4, "XmHostImp::EnumISCSITargets() targetDirList is empty\n");
    return 0;
  }
  for (const OrbnStringT<char>& name : targetDirs) {
    VrnAutoRefCountObjPtr<XmISCSITarget> found;
    XmISCSITarget* target = nullptr;
    // The last argument false keeps the lookup to the list built so far in this pass.
    if (GetISCSITarget(name.c_str(), found, false) == 0) {
      target = found;
    } else {
      char out[1024];
      OrbnStringT<char> cmd;
      cmd.Format("iscsiadm -m node -T %s | grep -i %s 2>&1", name.c_str(), "iface.transport_name");
      if (!RunIscsiadm(run, cmd, out, sizeof out, "XmHostImp::EnumISCSITargets()")) continue;
      // Targets reached over another transport do not belong to these adapters and are left out.
      if (strstr(out, "vrn2i") == nullptr) continue;
      cmd.Format("iscsiadm -m node -T %s | grep -i %s 2>&1", name.c_str(), "node.discovery_type");
      if (!RunIscsiadm(run, cmd, out, sizeof out, "XmHostImp::EnumISCSITargets()")) continue;
      OrbnStringT<char> kind;
      if (!ValueAfterEquals(out, kind)) continue;
      // Only the exact words send_targets and static have a type of their own. Any other word
      // still gives a listed target, of type eTargetOtherDiscovery.
      const eTargetType type = kind == "send_targets" ? eTargetSendTargets
                               : kind == "static"     ? eTargetStatic
                                                      : eTargetOtherDiscovery;
      target = new XmISCSITarget(name.c_str(), type, &paths);
      target->SetParent(mpApiObj);
      target->SetId(name);
      target->refresh(0xFFFFFFFFu);
      // From here the list owns the target, so the error returns further down neither leak nor
      // drop it.
      m_TargetList.push_back(target);
    }
    OrbnStringT<char> targetDir;
    targetDir.Format("%s/%s", paths.nodeDir.c_str(), name.c_str());
    std::vector<OrbnStringT<char> > portals;
    rc = XmUtility::EnumerateDirectories(targetDir.c_str(), DT_DIR, portals);
    // Portals can be directories or plain files; files are looked for only when there is no
    // directory.
    if (rc == 0 && portals.empty()) rc = XmUtility::EnumerateDirectories(targetDir.c_str(), DT_REG, portals);
    if (rc != 0) {
      OrbnDebug::Print(4,
                       "EnumerateDirectories() call in XmHostImp::EnumISCSITargets().Unable to enumerate portal "
                       "directories, error: %d\n",
                       rc);
      return 1;
    }
    for (OrbnStringT<char>& entry : portals) {
      OrbnStringT<char> address;
      U16 port = 0;
      if (!XmUtility::GetPortalIPAndPort(entry, address, port)) {
        OrbnDebug::Print(1, "XmHostImp::EnumISCSITargets() XmUtility::GetPortalIPAndPort(%s) failed\n", entry.c_str());
        // An entry whose name does not give an address and port is skipped, whereas a portal the
        // target refuses ends the enumeration.
        continue;
      }
      const U32 prc = target->AddPortal(address.c_str(), port);
      if (prc != 0) {
        OrbnDebug::Print(4, "Target->AddPortal() call in XmHostImp::EnumISCSITargets()failed with error: %d\n",
                         static_cast<int>(prc));
        return 1;
      }
      OrbnStringT<char> path;
      path.Format("%s/%s/%s", paths.nodeDir.c_str(), name.c_str(), entry.c_str());
      // A plain file is the node record itself. A directory holds one record for each interface,
      // and the file name is the interface name.
      if (!XmUtility::is_path_dir(path)) {
        ReadNodeRecord(target, path, nullptr, true, address, port);
        continue;
      }
      std::vector<OrbnStringT<char> > ifaces;
      rc = XmUtility::EnumerateDirectories(path.c_str(), DT_REG, ifaces);
      if (rc != 0) {
        OrbnDebug::Print(4,
                         "EnumerateDirectories() call in XmHostImp::EnumISCSITargets() Unable to enumerate iface file "
                         "in the target portal directory, error: %d\n",
                         rc);
        continue;
      }
      if (ifaces.empty())
        OrbnDebug::Print(1, "XmHostImp::EnumISCSITargets() ifaceFileList for [%s] is empty\n", entry.c_str());
      for (const OrbnStringT<char>& iface : ifaces) {
        OrbnStringT<char> record;
        record.Format("%s/%s", path.c_str(), iface.c_str());
        ReadNodeRecord(target, record, iface.c_str(), false, address, port);
      }
    }
  }
  return 0;
}

// Returns the number of targets and not a status, so a failed enumeration shows only in the
// targets it had found until then.
U32 XmHostImp::refreshISCSITargets(bool) {
  ClearISCSITargetList();
  EnumISCSITargets(false);
  return static_cast<U32>(m_TargetList.size());
}

// Here refresh means to enumerate if that has never been done; it does not read the targets again
// once the flag is set. The GetISCSITarget forms work the same way.
U32 XmHostImp::GetISCSITargetsCount(bool refresh) {
  if (refresh && !mTargetsInstantiated) EnumISCSITargets(false);
  return static_cast<U32>(m_TargetList.size());
}

U32 XmHostImp::GetISCSITarget(U16 index, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh) {
  if (refresh && !mTargetsInstantiated) EnumISCSITargets(false);
  if (index >= m_TargetList.size()) return 1;
  target = m_TargetList[index];
  return 0;
}

// The name may also be the identifier of a LUN, in which case the target that has this LUN is
// returned. A null name is refused only after the enumeration.
U32 XmHostImp::GetISCSITarget(const char* name, VrnAutoRefCountObjPtr<XmISCSITarget>& target, bool refresh) {
  if (refresh && !mTargetsInstantiated) EnumISCSITargets(false);
  if (name == nullptr) return 1;
  for (XmISCSITarget* t : m_TargetList) {
    VrnAutoRefCountObjPtr<XmISCSILun> lun;
    if (strcmp(t->GetId(), name) == 0 || t->GetLun(name, lun) == 0) {
      target = t;
      return 0;
    }
  }
  return 1;
}

U32 XmHostImp::GetISNSServer(int index, OrbnStringT<char>& address) {
  if (index < 0 || static_cast<size_t>(index) >= m_ISNSSeverList.size()) return 1;
  address = m_ISNSSeverList[index];
  return 0;
}

U32 XmHostImp::ISNSServerAdd(const OrbnStringT<char>& address) {
  return ISNSServerAdd(address, mPlatformInfo, XmUtility::ShellRunner());
}

// Discovers targets through an iSNS server and makes a node record for each on the offload
// interface. Systems other than SUSE pass the address on the discovery command; on SUSE it goes
// into iscsid.conf and the service is restarted. The new nodes enter m_TargetList only with the
// next enumeration. Returns 0, 1 on failure, or ZVDM_NOT_SUPPORTED for SLES 10.
U32 XmHostImp::ISNSServerAdd(const OrbnStringT<char>& address, const ISCSI_PLATFORM_INFO& paths,
                             const XmShellRunner& run) {
  OrbnDebug::Print(1, "Entering XmHostImp::ISNSServerAdd()\n");
  // Only an address may reach the command line and the configuration file.
  if (!IsAddress(address)) return 1;
  std::string os = paths.os.name.c_str();
  for (char& c : os) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  const bool suse = os.find("SUSE") != std::string::npos;
  // The dot belongs to the prefix: "10.4" is refused, while "11.4" goes on.
  if (suse && paths.os.versionText.compare(0, 3, "10.") == 0) {
    OrbnDebug::Print(4, "ExecShellCmd() call in XmHostImp::ISNSServerAdd() does not support SLES 10");
    return ZVDM_NOT_SUPPORTED;
  }
  // Shared by the commands below; what the last discovery leaves in it is parsed at the end.
  char out[1024] = {0};
  OrbnStringT<char> cmd;
  // errorText is false for the service restart, whose output is not iscsiadm's and is not searched
  // for its error text.
  auto run1 = [&](bool errorText) {
    memset(out, 0, sizeof out);
    const bool ok = run(cmd, out, sizeof out) && !(errorText && XmUtility::IsIscsiadmError(out));
    if (!ok)
      OrbnDebug::Print(4, "ExecShellCmd() call in XmHostImp::ISNSServerAdd() Failed to execute the cmd: [%s], Error: [%s]\n",
                       cmd.c_str(), out);
    return ok;
  };
  if (!suse) {
    cmd.Format("iscsiadm -m discovery -t isns -p %s 2>&1", address.c_str());
    if (!run1(true)) return 1;
  } else {
    cmd.Format("grep iSNS %s/%s 2>&1", "/etc/iscsi", "iscsid.conf");
    memset(out, 0, sizeof out);
    if (!run(cmd, out, sizeof out)) {
      OrbnDebug::Print(4, "ExecShellCmd() call in XmHostImp::ISNSServerAdd() Failed to execute the cmd: [%s]", cmd.c_str());
      return 1;
    }
    if (out[0] != '\0') {
      KEY_PAIR_INFO pair;
      pair.key = "isns.address";
      pair.value = address;
      const OrbnStringT<char> conf = "/etc/iscsi/iscsid.conf";
      const U32 wrc = XmUtility::write_key_value(conf, pair, '=', true, false);
      // Code 6 is the one failure with a way out: the pair is then inserted with the help of the
      // text "iSNS", which the grep above has just found in this file.
      if (wrc == 6) {
        if (XmUtility::insert_key_value(conf.c_str(), "iSNS", pair) != 0) {
          OrbnDebug::Print(4, "insert_key_value() call in XmHostImp::ISNSServerAdd().Failed to insert key value\n");
          return 1;
        }
      } else if (wrc != 0) {
        OrbnDebug::Print(4, "write_key_value() call in XmHostImp::ISNSServerAdd().Failed to set iSNS address\n");
        return 1;
      }
      cmd = "service open-iscsi restart 2>&1";
      if (!run1(false)) return 1;
      // Waits one second after the restart before the discovery asks the service.
      zvos_usleep(1000000);
      // No address is given here, as it now comes from the configuration file.
      cmd = "iscsiadm -m discovery -t isns 2>&1";
      if (!run1(true)) return 1;
    }
  }
  const OrbnStringT<char> iface = OffloadIface(paths, "ISNSServerAdd");
  // The node records are bound to this interface, so without it the method fails even after a
  // successful discovery.
  if (iface.empty()) return 1;
  // Each line of the discovery output names a portal and a target; an empty line is none.
  const std::string lines = out;
  // A last line without a line break ends at the end of the text; at then lies one past it and the
  // loop stops.
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    const size_t blank = line.find(' ');
    // Each line is split at its first blank into the portal and the target name. A line without a
    // blank is not a discovery result and ends the method; nodes made for earlier lines remain.
    if (blank == std::string::npos) return 1;
    const std::string portal = line.substr(0, blank), target = line.substr(blank + 1);
    cmd.Format("iscsiadm -m node -o new -I %s -T %s -p %s 2>&1", iface.c_str(), target.c_str(), portal.c_str());
    char nodeOut[1024];
    memset(nodeOut, 0, sizeof nodeOut);
    if (!run(cmd, nodeOut, sizeof nodeOut) || XmUtility::IsIscsiadmError(nodeOut)) {
      OrbnDebug::Print(4, "ExecShellCmd() call in XmHostImp::ISNSServerAdd() Failed to execute the cmd: [%s], Error: [%s]\n",
                       cmd.c_str(), nodeOut);
      return 1;
    }
  }
  OrbnDebug::Print(1, "Leaving XmHostImp::ISNSServerAdd()\n");
  return 0;
}

// Takes the target out of memory only. Its node record on disk stays, so the next enumeration can
// bring it back, unlike RemoveISCSIStaticTarget, which deletes the record first.
U32 XmHostImp::RemoveTarget(const char* id) {
  if (id == nullptr) return 1;
  for (size_t i = 0; i < m_TargetList.size(); ++i)
    if (strcmp(m_TargetList[i]->GetId(), id) == 0) {
      delete m_TargetList[i];
      m_TargetList.erase(m_TargetList.begin() + static_cast<long>(i));
      return 0;
    }
  return 1;
}

U32 XmHostImp::AddISCSIStaticTarget(const char* name, const char* unused, PORTAL_R_INFO* portals, U32 count,
                                    XmISCSITarget*& target, const char* iface) {
  return AddISCSIStaticTarget(name, unused, portals, count, target, iface, mPlatformInfo, XmUtility::ShellRunner());
}

// Makes a node record for each portal and lists the target only when all of them have succeeded.
// Until then the object belongs to this method, which deletes it on failure, and target stays
// null. At least one portal and a name that is not empty are required.
U32 XmHostImp::AddISCSIStaticTarget(const char* name, const char*, PORTAL_R_INFO* portals, U32 count,
                                    XmISCSITarget*& target, const char* iface, const ISCSI_PLATFORM_INFO& paths,
                                    const XmShellRunner& run) {
  target = nullptr;
  if (count == 0 || portals == nullptr || name == nullptr || *name == '\0') return 1;
  XmISCSITarget* made = new XmISCSITarget(name, eTargetStatic, &paths);
  made->SetParent(mpApiObj);
  made->SetId(name);
  made->refresh(0xFFFFFFFFu);
  for (U32 i = 0; i < count; ++i) {
    const PORTAL_R_INFO& p = portals[i];
    // 46 bytes hold the longest IPv6 text.
    char address[46];
    snprintf(address, sizeof address, "%s", XmPortalAddressText(p.ipv4, p.ipv6).c_str());
    // An interface named by the caller wins; otherwise the first offload interface is used, and
    // the portal fails if there is none.
    OrbnStringT<char> ifaceName = iface && *iface ? OrbnStringT<char>(iface) : OffloadIface(paths, "AddISCSIStaticTarget");
    bool ok = made->AddPortal(address, p.port) == 0 && !ifaceName.empty();
    if (ok) {
      OrbnStringT<char> cmd;
      // An IPv4 value of 0 marks an IPv6 portal. Its text is put in brackets, because the colons
      // of the address could not otherwise be told from the one before the port.
      if (p.ipv4 != 0)
        cmd.Format("iscsiadm -m node -o new -I %s -T %s -p %s:%d,1 2>&1", ifaceName.c_str(), name, address, p.port);
      else
        cmd.Format("iscsiadm -m node -o new -I %s -T %s -p [%s]:%d,1 2>&1", ifaceName.c_str(), name, address, p.port);
      char out[1024];
      ok = RunIscsiadm(run, cmd, out, sizeof out, "XmHostImp::AddISCSIStaticTarget()");
    }
    if (!ok) {
      delete made;
      return 1;
    }
  }
  m_TargetList.push_back(made);
  target = made;
  return 0;
}

U32 XmHostImp::RemoveISCSIStaticTarget(OrbnStringT<char> name) {
  return RemoveISCSIStaticTarget(name, XmUtility::ShellRunner());
}

// Refuses with 1 while the target still has discovery portals or sessions. The record on disk goes
// first and the object after it, so a failed command leaves the list as it was.
U32 XmHostImp::RemoveISCSIStaticTarget(OrbnStringT<char> name, const XmShellRunner& run) {
  for (size_t i = 0; i < m_TargetList.size(); ++i) {
    XmISCSITarget* t = m_TargetList[i];
    ISCSI_TARGET_R_INFO info;
    if (t->GetISCSITargetInfo(info) != 0) return 1;
    if (info.strTargetName != name) continue;
    if (t->GetDiscoveryPortalsCount() != 0 || t->GetISCSISessionsCount() != 0) return 1;
    OrbnStringT<char> cmd;
    cmd.Format("iscsiadm -m node -o delete -T %s 2>&1", name.c_str());
    char out[1024] = {0};
    // A successful delete prints nothing, so any output counts as an error.
    if (!run(cmd, out, sizeof out) || out[0] != '\0') {
      OrbnDebug::Print(4, "ExecShellCmd() call in XmHostImp::RemoveISCSIStaticTarget()Failed to execute the cmd: %s Error is: %s\n",
                       cmd.c_str(), out);
      return 1;
    }
    delete t;
    m_TargetList.erase(m_TargetList.begin() + static_cast<long>(i));
    return 0;
  }
  return 1;
}

// Reads from the paths in the platform data; name changes only on success.
U32 XmHostImp::GetISCSIInitiatorName(OrbnStringT<char>& name) {
  OrbnStringT<char> path;
  path.Format("%s/%s", mPlatformInfo.configDir.c_str(), mPlatformInfo.initiatorNameFile.c_str());
  char value[512];
  const int rc = XmUtility::read_key_value(path.c_str(), "InitiatorName", value, sizeof value, '=');
  if (rc != 1) {
    OrbnDebug::Print(4, "read_key_value() call in XmHostImp::GetISCSIInitiatorName()Failed to read %s from file %s and error: %d\n",
                     "InitiatorName", path.c_str(), rc);
    return 1;
  }
  name = value;
  return 0;
}

// The initiator name goes into the fixed open-iscsi file, whatever the platform paths say.
U32 XmHostImp::SetISCSIInitiatorName(const OrbnStringT<char>& name) {
  // Checked before anything is written, so a refused name leaves the file as it was.
  if (!IsIscsiName(name)) return 1;
  KEY_PAIR_INFO pair;
  pair.key = "InitiatorName";
  pair.value = name;
  if (XmUtility::write_key_value(OrbnStringT<char>("/etc/iscsi/initiatorname.iscsi"), pair, '=', false, true) != 0) {
    OrbnDebug::Print(4, "write_key_value() call in XmHostImp::SetISCSIInitiatorName().Failed to set InitiatorName\n");
    return 1;
  }
  return 0;
}
