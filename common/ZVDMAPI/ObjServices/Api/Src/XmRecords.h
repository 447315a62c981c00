// Records through which the command files see ports, functions, NIC devices and portals.
#ifndef XM_RECORDS_H
#define XM_RECORDS_H

#include "OrbnStringT.h"
#include "OrbnTypes.h"

// The port record, handed out by copy. The module data of the last module read joins it
// with the port's module reading.
struct PHYSICAL_PORT_R_INFO {
  OrbnStringT<char> description;
  OrbnStringT<char> title;
  U32 link_up = 0;
  U32 speed = 0;  // speed code 0..14
  U16 port_num = 0;
  U32 bus_no = 0;
  U32 device_no = 0;
  U32 function_per_port = 0;
  U32 duplex_mode = 0;
  U32 media_type = 0;  // 0..10
  U32 ext_phy_config = 0;
  U32 ext_phy_config2 = 0;
  U32 valid = 0;
  U32 domain_no = 0;
  U32 temperature = 0;
  U8 keen_an_capability = 0;
  U8 keen_an_state = 0;
  U8 drvr_speed = 0;
  U8 mfw_speed = 0;
  U8 fec_an_mode = 0;
  U8 fec_an_mode_type = 0;
  U8 fec_force_mode = 0;
  U8 fec_force_mode_type = 0;
  U8 fec_mode = 0;
  U8 one_gig_only = 0;
  U32 port_shut_down_mode = 0;
  U64 port_speed_caps = 0;
};

// The function record, copied by value between the command files.
struct FUNCTION_R_INFO {
  U32 uFunctionNum = 0;
  OrbnStringT<char> strId;
  OrbnStringT<char> strDescription;
  OrbnStringT<char> strTitle;
  OrbnStringT<char> strDriverVersion;
  OrbnStringT<char> strDriverDate;
  OrbnStringT<char> strDriverName;
  bool bDriverLoaded = false;
  U32 uLinkUp = 0;
  U32 uLinkSpeedKbps = 0;
  OrbnStringT<char> strPermanentMac;
  U32 uIrq = 0;
  U32 uMsiVersion = 0;
  OrbnStringT<char> strMemoryRange;
  U32 uValid = 0;
  U32 uMfMode = 0;
  U32 uPortDefaultCfg = 0;
  U32 uSupportedFlags = 0;
};

// The NIC device record.
struct NDIS_R_INFO {
  OrbnStringT<char> strId;
  OrbnStringT<char> strDescription;
  OrbnStringT<char> strTitle;
  OrbnStringT<char> strDriverVersion;
  OrbnStringT<char> strDriverDate;
  OrbnStringT<char> strDriverName;
  bool bDriverLoaded = false;
  U32 uLinkUp = 0;
  OrbnStringT<char> strMacAddress;  // twelve hexadecimal digits
  U32 uMtu = 0;
  U32 uValid = 0;
};

struct PORTAL_R_INFO {
  U32 ipv4;
  U8 ipv6[16];
  U16 port;
};

#endif
