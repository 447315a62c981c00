// Records through which the command files see ports, functions and portals.
#ifndef XM_RECORDS_H
#define XM_RECORDS_H

#include "OrbnStringT.h"
#include "OrbnTypes.h"

struct PHYSICAL_PORT_R_INFO {
  U32 valid;
  U32 port_num;
  U32 nic_type;
  U32 domain_no;
  U32 bus_no;
  U32 device_no;
  U32 function_no;
  U32 link_status;
  U32 speed;
  OrbnStringT<char> permanent_mac_addr;
};

struct FUNCTION_R_INFO {
  U32 valid;
  U32 nic_type;
  U32 domain_no;
  U32 bus_no;
  U32 device_no;
  U32 function_no;
  OrbnStringT<char> permanent_mac_addr;
  OrbnStringT<char> current_mac_addr;
};

struct PORTAL_R_INFO {
  U32 ipv4;
  U8 ipv6[16];
  U16 port;
};

#endif
