// API object of a physical adapter and the record through which commands see it.
#ifndef XM_PHYSICAL_ADAPTER_H
#define XM_PHYSICAL_ADAPTER_H

#include <map>
#include <vector>

#include "OrbnStringT.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

// Gives callers one object for an adapter's identity, firmware versions, product data and ports.
// SetIdAndHandles supplies an id, the handles and one of three kinds of info record; the queries
// then hand data back through reference parameters and return a U32 status. Counts and flags come
// back directly instead, so the value that stands for a missing implementation is noted beside
// their declarations. XmPhysicalPort is named here just as a template argument, so a forward
// declaration is enough.
class XmPhysicalPort;

// The firmware kinds of an adapter's version map.
enum eFirmwareType {
  FW_TYPE_BOOTCODE = 0,  // 867xx: the management firmware
  FW_TYPE_BOOTCODE2 = 1,
  FW_TYPE_PXE = 2,
  FW_TYPE_ISCSI_BOOT = 3,
  FW_TYPE_YMP = 4,
  FW_TYPE_IPMI = 5,
  FW_TYPE_NCSI = 6,
  FW_TYPE_ASF = 7,
  FW_TYPE_DASH = 8,
  FW_TYPE_L2T = 9,
  FW_TYPE_L2C = 10,
  FW_TYPE_L2X = 11,
  FW_TYPE_L2U = 12,
  FW_TYPE_FCOE_BOOT = 13,
  FW_TYPE_FCODE = 14,
  FW_TYPE_EFI_X86 = 15,
  FW_TYPE_EFI_IPF = 16,
  FW_TYPE_EFI_EBC = 17,
  FW_TYPE_EFI_X64 = 18,
  FW_TYPE_MFW = 19,
  FW_TYPE_SMASH = 20,
  FW_TYPE_MGMT_NA = 21,
  FW_TYPE_WCM = 22,
  FW_TYPE_WBI = 23,
  FW_TYPE_EXT_PHY = 24,
  FW_TYPE_INIT_HW = 25,
  FW_TYPE_MFG_KIT_VERSION = 26,
  FW_TYPE_MFG_KIT_TIME = 27,
  FW_TYPE_PLDM = 28
};
// Sorted by enum value, with a kind that was not entered simply absent. Look kinds up with find(),
// since operator[] would insert an empty string and make the kind seem present.
typedef std::map<eFirmwareType, OrbnStringT<char> > FwVersionMap;

// The kind of an image of an adapter's NVM directory.
enum eFirmwareImageType {
  FW_IMAGE_BOOT_AGENT = 0,
  FW_IMAGE_MFW1 = 1,
  FW_IMAGE_MFW2 = 2,
  FW_IMAGE_L2 = 3,
  FW_IMAGE_BOOTCODE = 4,
  // The numbering skips 5 here and 15 before FW_IMAGE_OTHER, so the values cannot serve as a dense
  // array index.
  FW_IMAGE_IPMI = 6,
  FW_IMAGE_NCSI = 7,
  FW_IMAGE_ISCSI_BOOT = 8,
  FW_IMAGE_ISCSI_CFG = 9,
  FW_IMAGE_ISCSI_CFG2 = 10,
  FW_IMAGE_YMP = 11,
  FW_IMAGE_VPD = 12,
  FW_IMAGE_FCOE = 13,
  FW_IMAGE_WCM = 14,
  FW_IMAGE_OTHER = 16
};
typedef std::map<U32, eFirmwareImageType> DirEntriesMap;
typedef std::map<U32, U32> DirEntriesTypeMap;
typedef std::map<OrbnStringT<char>, OrbnStringT<char> > VpdMap;

struct PHYSICAL_ADAPTER_R_INFO {
  OrbnStringT<char> description;
  OrbnStringT<char> title;
  OrbnStringT<char> manufacturer;
  U32 bus_type = 0;
  U32 mode = 0;
  U32 nic_type = 0;
  U32 ui_number = 0;
  OrbnStringT<char> asic_version;
  U32 vendor_id = 0;
  U32 device_id = 0;
  U32 subsystem_vendor_id = 0;
  U32 subsystem_id = 0;
  U32 ext_phy_config = 0;
  U32 ext_phy_config2 = 0;
  U32 pcie_speed = 0;
  U32 clock = 0;
  U32 bus_width = 0;
  U32 valid = 0;
  U32 chip_rev_id = 0;
  U32 internal_ram_size = 0;
  U32 bar_size = 0;
  U32 mem_base_low2 = 0;
  U32 mem_base_high2 = 0;
  U32 nvram_size = 0;
  U32 flow_ctrl = 0;
  // Value initialization zeroes the members of a plain struct, which would otherwise start out
  // indeterminate.
  ZV_INTERRUPT_INFO intr_info = ZV_INTERRUPT_INFO();
  U32 flags = 0;
  U32 max_speed = 0;
  U32 speed_cap_mask = 0;
  U32 max_phy_ports = 0;
  U32 oem_mode = 0;
};

class XmPhysicalAdapter : public XmOrbnObj {
 public:
  XmPhysicalAdapter();
  ~XmPhysicalAdapter() override;

  bool IsKeenANSupported();  // false without implementation
  U32 ReadKeenANSupport(bool& supported);  // 1 when the firmware version cannot be read; 6 without implementation
  bool IsOrbanne();          // false
  int IsTavorn();            // 0
  U32 NicType();             // 3
  U32 GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info);
  U32 GetFwVersion(FwVersionMap& versions);
  U32 GetVPDValue(const char* keyword, OrbnStringT<char>& value);
  U32 ZV_GetVPD(VpdMap& tags, U32& count);
  U32 GetPhyPortsCount();    // 0
  // A literal 0 as first argument is ambiguous between this overload and the id one, because it
  // converts equally well to U16 and to a null pointer; pass a typed index.
  U32 GetPhyPort(U16 index, VrnAutoRefCountObjPtr<XmPhysicalPort>& port);
  U32 GetPhyPort(const char* id, VrnAutoRefCountObjPtr<XmPhysicalPort>& port);
  // The element type of infos selects the overload, so an empty list must still be passed as a
  // typed vector.
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                      const std::vector<ZV_ADAPTER_INFO_EX>& infos);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                      const std::vector<ZVBVFC_FCOE_INFO>& infos);
  U32 SetIdAndHandles(const char* id, const std::vector<U32>& handles,
                      const std::vector<ZVBVIS_PHY_PORT_INFO>& infos);
  OrbnStringT<char> GetBackupMACAddress();  // ""
  U32 SetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params, bool flag, bool allowMissing);
  U32 GetPortModeAdvancedParams(std::vector<ADVANCED_PARAM_INFO>& params,
                                std::vector<ZV_ENUM_ADVANCED_PARAM_INFO>& enums, bool flag);
  // Returned by value: keep the result in a variable before iterating, as begin() and end() of two
  // calls belong to different maps.
  DirEntriesMap GetDirEntriesMap();          // empty
  DirEntriesTypeMap GetDirEntriesTypeMap();  // empty
};

#endif
