// The two layouts of the 7412 family's iSCSI boot configuration block (as a little-endian
// memory image over the block's words read with swap set) and their conversions. The CHAP
// secrets are copied between layouts and never shown.
#ifndef TOE_ISCSI_CFG_H
#define TOE_ISCSI_CFG_H

#include <stddef.h>

#include "NvmInterface.h"

#pragma pack(push, 1)
// Lays out the iSCSI boot configuration as packed structs that nest into a 1024-byte block and a
// 2048-byte one, each ending in its crc32. The general and secondary device parts are the same in
// both and sit at the same offsets. The initiator and target parts grow in the second layout, with
// 16-byte addresses and longer CHAP ids, so everything behind the initiator moves. The asserts pin
// sizes and offsets, and the functions at the end convert between the layouts.
typedef struct _NVM_ISCSI_GENERAL_INFO {
  u16 signature;
  u16 version;
  u32 ctrl_flags;
  char dhcp_vendor_id[33];
  u8 link_up_delay;
  u8 lun_busy_retry_count;
  // Fills the part up to its fixed size: the fields before it take 43 bytes, and 43 + 85 = 128. A
  // new field has to be taken out of this space.
  u8 reserved[85];
} NVM_ISCSI_GENERAL_INFO;
static_assert(sizeof(NVM_ISCSI_GENERAL_INFO) == 128, "general part");

typedef struct _NVM_ISCSI_SECONDARY_NIC_INFO {
  u16 ctrl_flags;
  u8 mac_address[6];
  u8 reserved[32];
} NVM_ISCSI_SECONDARY_NIC_INFO;
static_assert(sizeof(NVM_ISCSI_SECONDARY_NIC_INFO) == 40, "secondary device part");

// Byte arrays, so they need no alignment, but they can't be assigned with '=' and must be copied.
typedef u8 IP4_ADDR[4];
typedef u8 IP_ADDR[16];

typedef struct _NVM_ISCSI_INITIATOR_INFO {
  IP4_ADDR ip_addr;
  IP4_ADDR subnet_mask;
  IP4_ADDR gateway;
  char iscsi_name[129];
  char chap_id[33];
  char chap_password[17];
  IP4_ADDR primary_dns;
  IP4_ADDR secondary_dns;
  u8 reserved[57];
} NVM_ISCSI_INITIATOR_INFO;
static_assert(sizeof(NVM_ISCSI_INITIATOR_INFO) == 256, "initiator");

typedef struct _NVM_ISCSI_TARGET_INFO {
  u16 ctrl_flags;
  u16 tcp_port;
  IP4_ADDR ip_addr;
  u16 boot_lun;
  char chap_id[33];
  char chap_password[17];
  char iscsi_name[129];
  u8 reserved[67];
} NVM_ISCSI_TARGET_INFO;
static_assert(sizeof(NVM_ISCSI_TARGET_INFO) == 256, "target");

typedef struct _NVM_ISCSI_CFG_BLOCK {
  NVM_ISCSI_GENERAL_INFO gen;
  NVM_ISCSI_SECONDARY_NIC_INFO secondary_device;
  NVM_ISCSI_INITIATOR_INFO initiator;
  NVM_ISCSI_TARGET_INFO target1;
  NVM_ISCSI_TARGET_INFO target2;
  u8 reserved[84];
  u32 crc32;
} NVM_ISCSI_CFG_BLOCK;
static_assert(sizeof(NVM_ISCSI_CFG_BLOCK) == 1024, "first layout");
static_assert(offsetof(NVM_ISCSI_CFG_BLOCK, target1) == 424, "first layout target 1");

// Not just a wider first layout: the DNS addresses now come before the names, so a conversion has
// to go field by field.
typedef struct _NVM_ISCSI_INITIATOR_INFO_V2 {
  IP_ADDR ip_addr;
  IP_ADDR subnet_mask;
  IP_ADDR gateway;
  IP_ADDR primary_dns;
  IP_ADDR secondary_dns;
  char iscsi_name[129];
  char chap_id[129];
  char chap_password[17];
  u8 reserved[181];
} NVM_ISCSI_INITIATOR_INFO_V2;
static_assert(sizeof(NVM_ISCSI_INITIATOR_INFO_V2) == 536, "initiator v2");

typedef struct _NVM_ISCSI_TARGET_INFO_V2 {
  u16 ctrl_flags;
  u16 tcp_port;
  IP_ADDR ip_addr;
  u16 boot_lun;
  // Up to 129 bytes here against 33 in the first layout, so a long id does not fit when going
  // back.
  char chap_id[129];
  char chap_password[17];
  char iscsi_name[129];
  u8 reserved[279];
} NVM_ISCSI_TARGET_INFO_V2;
static_assert(sizeof(NVM_ISCSI_TARGET_INFO_V2) == 576, "target v2");

typedef struct _NVM_ISCSI_CFG_BLOCK_V2 {
  NVM_ISCSI_GENERAL_INFO gen;
  NVM_ISCSI_SECONDARY_NIC_INFO secondary_device;
  NVM_ISCSI_INITIATOR_INFO_V2 initiator;
  NVM_ISCSI_TARGET_INFO_V2 target1;
  NVM_ISCSI_TARGET_INFO_V2 target2;
  u8 reserved[188];
  // At offset 2044, the last word, as in the first layout, where it is at 1020.
  u32 crc32;
} NVM_ISCSI_CFG_BLOCK_V2;
static_assert(sizeof(NVM_ISCSI_CFG_BLOCK_V2) == 2048, "second layout");
static_assert(offsetof(NVM_ISCSI_CFG_BLOCK_V2, target2) == 1280, "second layout target 2");
#pragma pack(pop)

#define ISCSI_CFG_SIGNATURE 0x6269u
#define ISCSI_CFG_V1 0x0100u
#define ISCSI_CFG_V2 0x0200u
#define ISCSI_CFG_IPV6 0x100u

int ib_migrate_cfgblk_v1_to_v2(const NVM_ISCSI_CFG_BLOCK *iblk_v1, NVM_ISCSI_CFG_BLOCK_V2 *iblk_v2, int ipv6);
int ib_migrate_cfgblk_v2_to_v1(const NVM_ISCSI_CFG_BLOCK_V2 *iblk_v2, NVM_ISCSI_CFG_BLOCK *iblk_v1);
// Takes a single block that is not const, with no second one for a result.
int ib_migrate_v2_cfgblk(NVM_ISCSI_CFG_BLOCK_V2 *iblk_v2, int ipv6_to_ipv4);

#endif
