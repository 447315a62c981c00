/* On-chip records of the 7412 family: registers, the shared-memory word of the boot code, the
 * first 1536 bytes of NVRAM (nvm_image_7412_t) and the image kinds of its directory, with
 * the byte-order and check-word helpers of the family. NVRAM words are stored most
 * significant byte first; check words are the standard CRC-32 stored least significant byte
 * first. */
#ifndef NVM7412_LAYOUT_H
#define NVM7412_LAYOUT_H

#include <stddef.h>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

namespace zv7412 {

/* ---- registers and shared memory */
constexpr U32 kRegChipId = 0x808;
constexpr U32 kRegMiscCfg = 0x40C;         /* bit 30: auxiliary power present */
constexpr U32 kRegFlashCfg = 0x6414;
constexpr U32 kRegShmemSignature = 0x160000;
constexpr U32 kShmemTable = 0x160004;      /* + 4 x function: the function's shared memory */
constexpr U32 kShmemDefault = 0x167C00;
constexpr U32 kShmemCondition = 0x1C8;     /* bits 13-15: management flags */
constexpr U32 kFlashMask = 0x3000003, kBufferedFlash = 0x2000003;
constexpr U32 kFlashPage = 264;            /* bytes of a buffered-flash page */

/* ---- adapter-record bits */
constexpr U32 kFlagMgmtShift = 6, kFlagMgmtMask = 0x1C0;
constexpr U32 kFlagNoWol = 0x2000;
constexpr U32 kFlag7419Rev = 0x40000000;

/* ---- NVRAM */
constexpr U8 kMagic[4] = {0x66, 0x99, 0x55, 0xAA};
constexpr U32 kEepromMagic = 0x669955AA;
constexpr U32 kHeadLen = 1536, kCheckedLen = 768, kHeaderLen = 256, kMacAreaLen = 512;
constexpr U32 kDirEntries = 16;
constexpr U32 kLenMask = 0x00FFFFFC, kKindMask = 0xF0000001;
constexpr U32 kFeatureOffset = 512, kFeatureCrcOffset = 764;
constexpr U32 kVpdOffset = 768, kVpdLen = 256;
constexpr U32 kBackupMacOffset = 356;

/* image kinds (code_attribute & kKindMask) */
constexpr U32 KIND_BC2 = 0x00000000, KIND_WBA = 0x10000000, KIND_L2RX = 0x20000000, KIND_YMP = 0x30000000;
constexpr U32 KIND_NCSI = 0x40000000, KIND_NCSI_LIB = 0x50000000, KIND_IPMI_CFG = 0x70000000;
constexpr U32 KIND_IPMI_INIT = 0x80000000, KIND_IPMI_SERV = 0x90000000, KIND_ISCSI_CPRG = 0xB0000000;
constexpr U32 KIND_ISCSI_CFG = 0xC0000000, KIND_ISCSI_BOOT = 0xD0000000, KIND_ISCSI_CFG2 = 0xE0000000;
constexpr U32 KIND_BC1 = 0xF0000000, KIND_WCM = 0x40000001;

struct bootstrap_7412_t {
  U8 magic[4];
  U32 sram_start_addr, code_len, code_start_addr, crc;
};
struct code_entry_7412_t {
  U32 sram_start_addr, code_attribute, nvm_start_addr;
};
struct dir_7412_t {
  code_entry_7412_t code[16];
  U8 reserved[20];
  U8 spare_part_num[20];
  U32 crc;
};
struct port_hw_config_7412_t {
  U32 mac_upper, mac_lower, config, reserved0[5];
  U32 pci_id, pci_sub_id, iscsi_mac_upper, iscsi_mac_lower, backup_l2_mac_upper, backup_l2_mac_lower;
  U32 port_eco_ctl, reserved1[6];
};
struct shared_hw_config_7412_t {
  U8 part_num[16];
  U32 power_dissipated, power_consumed, config, config2, shared_eco_ctl, reserved;
};
struct manuf_info_7412_t {
  U32 length, pci_id, pci_sub_id;
  shared_hw_config_7412_t shared_hw_config;
  port_hw_config_7412_t port_hw_config, port_hw_config2;
  U8 pmb[32];
  U32 crc;
};
struct resource_7412_t {
  U32 version, res_cfg, enum_val, conn_resource1, conn_resource2, conn_resource3, conn_resource4;
};
struct port_feature_config_7412_t {
  U32 config;       /* bit 24 wake-on-LAN, bit 25 boot agent enabled */
  U32 wol_config;
  U32 wba_config;
  U32 bmc_common;
  U32 wba_vlan_cfg; /* bits 0-15 VLAN id, bit 16 VLAN enabled */
  resource_7412_t resource;
  U32 smbus_config, iscsib_basic_config, t2_epb_cfg, reserved[14];
};
struct feature_info_7412_t {
  U32 format_rev;
  U32 shared_feature_config[4];
  port_feature_config_7412_t port_feature_config, port_feature_config2;
  U32 crc;
};
struct nvm_image_7412_t {
  bootstrap_7412_t bootstrap;
  dir_7412_t dir;
  manuf_info_7412_t manuf_info;
  feature_info_7412_t feature_info;
  U8 vpd[256];
  U8 rest[512];
};

static_assert(sizeof(bootstrap_7412_t) == 20, "bootstrap");
static_assert(sizeof(dir_7412_t) == 236 && offsetof(dir_7412_t, spare_part_num) == 212, "directory");
static_assert(sizeof(port_hw_config_7412_t) == 84 && offsetof(port_hw_config_7412_t, iscsi_mac_upper) == 40 &&
                  offsetof(port_hw_config_7412_t, backup_l2_mac_upper) == 48,
              "port hardware configuration");
static_assert(sizeof(manuf_info_7412_t) == 256 && offsetof(manuf_info_7412_t, port_hw_config) == 52 &&
                  offsetof(manuf_info_7412_t, port_hw_config2) == 136 && offsetof(manuf_info_7412_t, crc) == 252,
              "manufacturing block");
static_assert(sizeof(port_feature_config_7412_t) == 116 && offsetof(port_feature_config_7412_t, wba_vlan_cfg) == 16 &&
                  offsetof(port_feature_config_7412_t, smbus_config) == 48,
              "port feature configuration");
static_assert(sizeof(feature_info_7412_t) == 256 && offsetof(feature_info_7412_t, port_feature_config) == 20 &&
                  offsetof(feature_info_7412_t, port_feature_config2) == 136,
              "feature block");
static_assert(sizeof(nvm_image_7412_t) == 1536 && offsetof(nvm_image_7412_t, dir) == 20 &&
                  offsetof(nvm_image_7412_t, manuf_info) == 256 && offsetof(nvm_image_7412_t, feature_info) == 512 &&
                  offsetof(nvm_image_7412_t, vpd) == 768,
              "image head");

/* Big-endian NVRAM words. */
inline U32 be(U32 stored) {
  const U8 *b = reinterpret_cast<const U8 *>(&stored);
  return (U32)b[0] << 24 | (U32)b[1] << 16 | (U32)b[2] << 8 | b[3];
}
inline U32 to_be(U32 v) { return be(v); }
inline U32 be_at(const U8 *p) { return (U32)p[0] << 24 | (U32)p[1] << 16 | (U32)p[2] << 8 | p[3]; }

/* The standard CRC-32 of `len` bytes, and whether the little-endian word after them holds it. */
U32 nvm_crc(const void *data, U32 len);
bool nvm_crc_ok(const void *data, U32 len);
void nvm_crc_store(void *data, U32 len);

/* The port of a function: 0 or 1. */
inline U32 port_of(const ADAPTER_INFO *p) { return p->function_id & 1; }
inline U32 feature_offset(U32 port) { return kFeatureOffset + (port ? 136 : 20); }

/* The head's first `len` bytes (256 or 768) read and checked: magic, bootstrap, directory and,
 * with 768, the manufacturing and feature blocks; 58 with the routine's line, or the read's
 * status. */
ZV_STATUS read_head(ADAPTER_INFO *p, nvm_image_7412_t *img, U32 len, const char *who);

}  // namespace zv7412

#endif
