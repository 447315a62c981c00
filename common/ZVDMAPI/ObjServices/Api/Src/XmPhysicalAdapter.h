// API object of a physical adapter and the record through which commands see it.
#ifndef XM_PHYSICAL_ADAPTER_H
#define XM_PHYSICAL_ADAPTER_H

#include <vector>

#include "OrbnStringT.h"
#include "VrnAutoRefCountObjPtr.h"
#include "XmOrbnObj.h"
#include "XmRecords.h"
#include "zv_inventory.h"
#include "zvbvfc.h"
#include "zvbvis.h"

class XmPhysicalPort;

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
  bool IsOrbanne();          // false
  int IsTavorn();            // 0
  U32 NicType();             // 3
  U32 GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info);
  U32 GetPhyPortsCount();    // 0
  U32 GetPhyPort(U16 index, VrnAutoRefCountObjPtr<XmPhysicalPort>& port);
  U32 GetPhyPort(const char* id, VrnAutoRefCountObjPtr<XmPhysicalPort>& port);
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
};

#endif
