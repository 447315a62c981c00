// The 867xx storage boot images (ISCSI_CFG and FCOE_CFG, one block per physical function):
// their layouts, the readable text dumps of both and the factory defaults written into them.
#ifndef COMMON_NVM_STORAGE_CFG_B4_H
#define COMMON_NVM_STORAGE_CFG_B4_H

#include <stddef.h>

#include <string>

#include "NvmInterface.h"

#define ISCSI_CFG_BYTES 24580u
#define FCOE_CFG_BYTES 8196u

typedef struct _nvm_iscsi_target {
  u32 ctrl_flags;     // bit 0 enabled, bit 1 boot-time login status
  u32 generic_cont0;  // bits 0-15 TCP port
  u32 ip_ver;
  u32 rsvd_1[7];
  u32 ipv4_addr;
  u32 ipv6_addr[4];
  u32 lun[2];
  u32 target_name[64];
  u32 chap_name[64];
  u32 chap_password[4];
  u32 target_mac[2];
  u32 rsvd_2[105];
} nvm_iscsi_target;

// The ten initiator addresses in layout order.
#define ISCSI_INITIATOR_ADDRS 10

typedef struct _nvm_iscsi_block {
  u32 id;  // bits 0-3 PF, bit 4 in use, bit 5 PF mapped
  u32 rsvd_1[5];
  struct {
    u32 ctrl_flags;
    u32 timeout;  // bits 0-15 DHCP request timeout, 16-31 port login time
    u32 dhcp_vendor_id[64];
    u32 rsvd[62];
  } generic;
  struct {
    u32 ipv4[ISCSI_INITIATOR_ADDRS + 4];
    u32 ipv6[ISCSI_INITIATOR_ADDRS + 3][4];
    u32 ipv6_config;
    u32 ipv6_rsvd_1[3];
    u32 initiator_name[64];
    u32 chap_name[64];
    u32 chap_password[4];
    u32 generic_cont0;
    u32 ctrl_flags;  // bit 0 IPv6 priority, bit 1 VLAN enabled
    u32 ip_ver;      // bit 0 IPv4, bit 1 IPv6, bit 2 both
    u32 rsvd[115];
  } initiator;
  nvm_iscsi_target target[4];
  u32 rsvd_2[58];
} nvm_iscsi_block;

typedef struct _nvm_iscsi_cfg {
  u32 id;
  nvm_iscsi_block block[4];
} nvm_iscsi_cfg;

typedef struct _nvm_fcoe_target {
  u32 ctrl_flags;  // bit 0 enabled
  u32 port_name[2];
  u32 lun[2];
  u32 rsvd[27];
} nvm_fcoe_target;

typedef struct _nvm_fcoe_block {
  u32 id;
  u32 rsvd_1[8];
  struct {
    u32 ctrl_flags;
    u32 retry_count;  // bits 0-7 fabric login, 8-15 target login
    u32 rsvd[30];
  } generic;
  struct {
    u32 fip_vlan;  // bits 0-11
    u32 node_name[2];
    u32 port_name[2];
    u32 rsvd[27];
  } initiator;
  nvm_fcoe_target target[8];
  u32 rsvd[183];
} nvm_fcoe_block;

typedef struct _nvm_fcoe_cfg {
  u32 id;
  nvm_fcoe_block block[4];
} nvm_fcoe_cfg;

static_assert(sizeof(nvm_iscsi_target) == 1024, "iSCSI target record");
static_assert(offsetof(nvm_iscsi_block, initiator) == 536, "iSCSI initiator");
static_assert(offsetof(nvm_iscsi_block, initiator.initiator_name) == 816, "iSCSI initiator name");
static_assert(offsetof(nvm_iscsi_block, target) == 1816, "iSCSI targets");
static_assert(sizeof(nvm_iscsi_block) == 6144, "iSCSI block");
static_assert(sizeof(nvm_iscsi_cfg) == ISCSI_CFG_BYTES, "ISCSI_CFG");
static_assert(offsetof(nvm_fcoe_block, initiator) == 164, "FCoE initiator");
static_assert(offsetof(nvm_fcoe_block, target) == 292, "FCoE targets");
static_assert(sizeof(nvm_fcoe_block) == 2048, "FCoE block");
static_assert(sizeof(nvm_fcoe_cfg) == FCOE_CFG_BYTES, "FCOE_CFG");

// Field printers: each appends to the text; a field that yields nothing appends nothing.
void print_name(std::string &text, const char *label, const u32 *words, u32 count);
void print_addr(std::string &text, const char *label, u32 word);
void print_ipv6_addr(std::string &text, const char *label, const u32 *words);

// The text of an image given with every 32-bit word byte-reversed (as the dump reads it).
std::string iscsi_cfg_text(const u8 *image);
std::string fcoe_cfg_text(const u8 *image);

// Appends the text to a new or empty file of the user's (0600, no link followed) and shows
// it on the console: 0, or 1 when the file cannot be used.
int write_iscsi_cfg_text_file(char *path, u8 *image);
int write_fcoe_cfg_text_file(char *path, u8 *image);

// The storage boot images rewritten with their factory defaults: 0, 30 when the image
// cannot be loaded, else the store's status.
int set_defaults_iscsi_cfg(NVM_INTERFACE nvm_if);
int set_defaults_fcoe_cfg(NVM_INTERFACE nvm_if);

#endif
