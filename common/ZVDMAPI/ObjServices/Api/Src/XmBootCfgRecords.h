// Records of a port's pre-boot configuration: the boot-agent settings of one function and
// the FCoE and iSCSI boot blocks of both families, laid out byte for byte as NVRAM holds
// them (the 864xx blocks in host word order, as the port object hands them over).
#ifndef XM_BOOT_CFG_RECORDS_H
#define XM_BOOT_CFG_RECORDS_H

#include <stddef.h>

#include "OrbnTypes.h"

// The boot-agent settings of one PCI function. The four PCI numbers select the function on
// the 867xx family (all 0: the port's own NIC function); elsewhere they are only logged.
struct WBA_BOOT_CFG_INFO {
  U8 WBAEnable = 0;       // the option ROM runs at boot
  U32 BootProtocol = 0;   // 0 none, 1 PXE, 2 RPL, 3 BOOTP, 4 iSCSI, 5 FCoE
  U32 BootStrapType = 0;  // 0 auto, 1 BBS, 2 Int 18h, 3 Int 19h
  U8 BannerEnable = 0;
  U32 BannerTimeout = 0;
  U32 HotKey = 0;  // 0 Ctrl-S, 1 Ctrl-B
  U32 LinkSpeed = 0;
  U8 WOLEnable = 0;
  U8 VLANEnable = 0;
  U32 VLANID = 0;
  U32 BootRetry = 0;
  U32 Valid = 0;
  U32 BusNo = 0;
  U32 DeviceNo = 0;
  U32 FunctionNo = 0;
  U32 DomainNo = 0;
};

#pragma pack(push, 1)

// One boot target of the 864xx FCoE boot block.
struct NVM_FCB_TARGET {
  U16 ctrl_flags;  // bit 0: connect at boot
  U8 wwn[8];       // port WWN, display order
  U16 boot_lun;
  U8 rsvd[4];
};

// The 864xx FCoE boot block of one port (1024 bytes, host word order).
struct NVM_FCB_CFG_BLOCK {
  U32 word0;
  U32 ctrl_flags;  // 0x4 boot enabled, 0x8 target as first disk, 0x10 HBA boot mode, 0x200 one time disabled
  U8 link_up_delay;
  U8 lun_busy_retry_count;
  U8 fabric_discovery_timeout;
  U8 rsvd1[757];
  NVM_FCB_TARGET target[8];
  U8 rsvd2[124];
  U32 crc;  // CRC-32 of bytes 0 to 1019 in NVRAM order, stamped on every write
};

union nvm_fc_world_wide_address {
  U8 byte[8];
  U32 value[2];
};

union nvm_fc_lun {
  U8 byte[8];
  U32 value[2];
};

struct nvm_fcoe_generic {
  U32 ctrl_flags;
  U32 retry_count;  // bits 0-7 fabric login, 8-15 target login
  U32 rsvd[30];
};

struct nvm_fcoe_initiator {
  U32 fip_vlan;  // bits 0-11
  nvm_fc_world_wide_address node_name;
  nvm_fc_world_wide_address port_name;
  U32 rsvd[27];
};

struct nvm_fcoe_target {
  U32 ctrl_flags;  // bit 0: connect at boot
  nvm_fc_world_wide_address port_name;
  nvm_fc_lun lun;
  U32 rsvd[27];
};

// One port's block of the 867xx FCoE boot record.
struct nvm_fcoe_block {
  U32 id;
  U32 rsvd_1[8];
  nvm_fcoe_generic generic;
  nvm_fcoe_initiator initiator;
  nvm_fcoe_target target[8];
  U32 rsvd[183];
};

// The 867xx FCoE boot record: four port blocks (NVRAM adds a check word after it).
struct nvm_fcoe_cfg {
  U32 id;
  nvm_fcoe_block block[4];
};

// The 867xx iSCSI boot record's parts. Addresses and texts are byte strings in storage order;
// a text fills its field with zeros and has no terminator when full.
struct nvm_iscsi_generic {
  U32 ctrl_flags;  // 0x1 CHAP, 0x2 TCP/IP via DHCP, 0x4 iSCSI via DHCP, 0x8 IPv6, 0x10 IPv4 fallback,
                   // 0x80 address redirect, 0x100 mutual CHAP
  U32 timeout;     // bits 0-15 DHCP request, 16-31 target login
  U8 dhcp_vendor_id[256];
  U32 rsvd[62];
};

struct nvm_iscsi_initiator_ipv4 {
  U8 addr[4];
  U8 subnet_mask[4];
  U8 gateway[4];
  U8 primary_dns[4];
  U8 secondary_dns[4];
  U8 dhcp_addr[4];
  U8 isns_server[4];
  U8 slp_server[4];
  U8 primay_radius_server[4];
  U8 secondary_radius_server[4];
  U8 rsvd[4][4];
};

struct nvm_iscsi_initiator_ipv6 {
  U8 addr[16];
  U8 subnet_mask[16];
  U8 gateway[16];
  U8 primary_dns[16];
  U8 secondary_dns[16];
  U8 dhcp_addr[16];
  U8 isns_server[16];
  U8 slp_server[16];
  U8 primay_radius_server[16];
  U8 secondary_radius_server[16];
  U8 rsvd[3][16];
  U32 config;
  U32 rsvd_1[3];
};

struct nvm_iscsi_initiator {
  nvm_iscsi_initiator_ipv4 ipv4;
  nvm_iscsi_initiator_ipv6 ipv6;
  U8 initiator_name[256];
  U8 chap_name[256];
  U8 chap_password[16];
  U32 generic_cont0;  // bits 0-15 VLAN ID
  U32 ctrl_flags;     // 0x2 VLAN tagging
  U32 ip_ver;
  U32 rsvd[115];
};

union nvm_iscsi_lun {
  U8 byte[8];
  U32 value[2];  // value[0]: the LUN number
};

struct nvm_iscsi_target {
  U32 ctrl_flags;     // 0x1 connect
  U32 generic_cont0;  // bits 0-15 TCP port
  U32 ip_ver;
  U32 rsvd_1[7];
  U8 ipv4_addr[4];
  U8 ipv6_addr[16];
  nvm_iscsi_lun lun;
  U8 target_name[256];
  U8 chap_name[256];
  U8 chap_password[16];
  U8 target_mac[8];
  U32 rsvd_2[105];
};

// One port's block of the 867xx iSCSI boot record.
struct nvm_iscsi_block {
  U32 id;  // bits 0-3: the PCI function (partition) that boots
  U32 rsvd_1[5];
  nvm_iscsi_generic generic;
  nvm_iscsi_initiator initiator;
  nvm_iscsi_target target[4];
  U32 rsvd_2[58];
};

// The 867xx iSCSI boot record: four port blocks (NVRAM adds a check word after it).
struct nvm_iscsi_cfg {
  U32 id;
  nvm_iscsi_block block[4];
};

// The general part and the secondary device, shared by both iSCSI block layouts.
struct NVM_ISCSI_GENERAL {
  U16 signature;
  U16 version;  // 0x100 the first layout, 0x200 the second
  U32 ctrl_flags;
  U8 dhcp_vendor_id[33];
  U8 link_up_delay;
  U8 lun_busy_retry_count;
  U8 reserved[85];
};

struct NVM_ISCSI_SECONDARY {
  U16 ctrl_flags;
  U8 mac_address[6];
  U8 reserved[32];
};

// The iSCSI boot block, first layout (1024 bytes; IPv4 addresses).
struct NVM_ISCSI_INITIATOR {
  U8 ip_addr[4];
  U8 subnet_mask[4];
  U8 gateway[4];
  U8 iscsi_name[129];
  U8 chap_id[33];
  U8 chap_password[17];
  U8 primary_dns[4];
  U8 secondary_dns[4];
  U8 reserved[57];
};

struct NVM_ISCSI_TARGET {
  U16 ctrl_flags;
  U16 tcp_port;
  U8 ip_addr[4];
  U16 boot_lun;
  U8 chap_id[33];
  U8 chap_password[17];
  U8 iscsi_name[129];
  U8 reserved[67];
};

struct NVM_ISCSI_CFG_BLOCK {
  NVM_ISCSI_GENERAL general;
  NVM_ISCSI_SECONDARY secondary;
  NVM_ISCSI_INITIATOR initiator;
  NVM_ISCSI_TARGET target[2];
  U8 reserved[84];
  U32 crc32;
};

// The second layout (2048 bytes): every address field holds 16 bytes (IPv4 in the first 4).
struct NVM_ISCSI_INITIATOR_V2 {
  U8 ip_addr[16];
  U8 subnet_mask[16];
  U8 gateway[16];
  U8 primary_dns[16];
  U8 secondary_dns[16];
  U8 iscsi_name[129];
  U8 chap_id[129];
  U8 chap_password[17];
  U8 reserved[181];
};

struct NVM_ISCSI_TARGET_V2 {
  U16 ctrl_flags;
  U16 tcp_port;
  U8 ip_addr[16];
  U16 boot_lun;
  U8 chap_id[129];
  U8 chap_password[17];
  U8 iscsi_name[129];
  U8 reserved[279];
};

struct NVM_ISCSI_CFG_BLOCK_V2 {
  NVM_ISCSI_GENERAL general;
  NVM_ISCSI_SECONDARY secondary;
  NVM_ISCSI_INITIATOR_V2 initiator;
  NVM_ISCSI_TARGET_V2 target[2];
  U8 reserved[188];
  U32 crc32;
};

#pragma pack(pop)

static_assert(sizeof(NVM_FCB_TARGET) == 16 && sizeof(NVM_FCB_CFG_BLOCK) == 1024 &&
                  offsetof(NVM_FCB_CFG_BLOCK, target) == 768 && offsetof(NVM_FCB_CFG_BLOCK, crc) == 1020,
              "864xx FCoE boot block layout");
static_assert(sizeof(nvm_fcoe_block) == 2048 && offsetof(nvm_fcoe_block, initiator) == 164 &&
                  offsetof(nvm_fcoe_block, target) == 292 && sizeof(nvm_fcoe_cfg) == 8196,
              "867xx FCoE boot record layout");
static_assert(sizeof(nvm_iscsi_generic) == 512 && offsetof(nvm_iscsi_generic, dhcp_vendor_id) == 8 &&
                  offsetof(nvm_iscsi_generic, rsvd) == 264,
              "867xx iSCSI general parameters layout");
static_assert(sizeof(nvm_iscsi_initiator_ipv4) == 56 && sizeof(nvm_iscsi_initiator_ipv6) == 224 &&
                  offsetof(nvm_iscsi_initiator_ipv6, config) == 208,
              "867xx iSCSI initiator address layouts");
static_assert(sizeof(nvm_iscsi_initiator) == 1280 && offsetof(nvm_iscsi_initiator, ipv6) == 56 &&
                  offsetof(nvm_iscsi_initiator, initiator_name) == 280 &&
                  offsetof(nvm_iscsi_initiator, chap_name) == 536 &&
                  offsetof(nvm_iscsi_initiator, chap_password) == 792 &&
                  offsetof(nvm_iscsi_initiator, generic_cont0) == 808 &&
                  offsetof(nvm_iscsi_initiator, ctrl_flags) == 812 && offsetof(nvm_iscsi_initiator, ip_ver) == 816 &&
                  offsetof(nvm_iscsi_initiator, rsvd) == 820,
              "867xx iSCSI initiator layout");
static_assert(sizeof(nvm_iscsi_target) == 1024 && offsetof(nvm_iscsi_target, generic_cont0) == 4 &&
                  offsetof(nvm_iscsi_target, ip_ver) == 8 && offsetof(nvm_iscsi_target, ipv4_addr) == 40 &&
                  offsetof(nvm_iscsi_target, ipv6_addr) == 44 && offsetof(nvm_iscsi_target, lun) == 60 &&
                  offsetof(nvm_iscsi_target, target_name) == 68 && offsetof(nvm_iscsi_target, chap_name) == 324 &&
                  offsetof(nvm_iscsi_target, chap_password) == 580 &&
                  offsetof(nvm_iscsi_target, target_mac) == 596 && offsetof(nvm_iscsi_target, rsvd_2) == 604,
              "867xx iSCSI target layout");
static_assert(sizeof(nvm_iscsi_block) == 6144 && offsetof(nvm_iscsi_block, generic) == 24 &&
                  offsetof(nvm_iscsi_block, initiator) == 536 && offsetof(nvm_iscsi_block, target) == 1816 &&
                  offsetof(nvm_iscsi_block, rsvd_2) == 5912,
              "867xx iSCSI port block layout");
static_assert(sizeof(nvm_iscsi_cfg) == 24580 && offsetof(nvm_iscsi_cfg, block) == 4, "867xx iSCSI boot record layout");
static_assert(sizeof(NVM_ISCSI_CFG_BLOCK) == 1024 && offsetof(NVM_ISCSI_CFG_BLOCK, initiator) == 168 &&
                  offsetof(NVM_ISCSI_CFG_BLOCK, target) == 424 && offsetof(NVM_ISCSI_CFG_BLOCK, reserved) == 936,
              "first iSCSI boot block layout");
static_assert(sizeof(NVM_ISCSI_CFG_BLOCK_V2) == 2048 && offsetof(NVM_ISCSI_CFG_BLOCK_V2, target) == 704 &&
                  offsetof(NVM_ISCSI_CFG_BLOCK_V2, reserved) == 1856,
              "second iSCSI boot block layout");

#endif
