/* On-chip records of the 86531/864xx family: registers, the management firmware's shared
 * memory, the NVRAM image head, its directories and the configuration blocks, with the
 * byte-order and check-word helpers every file of the family uses. NVRAM words are stored
 * most significant byte first; shared-memory words are register values (host order). */
#ifndef NVM86531_LAYOUT_H
#define NVM86531_LAYOUT_H

#include <stddef.h>
#include <string.h>

#include <vector>

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

namespace zv86531 {

/* ---- registers */
constexpr U32 kRegFunction = 0x450000;  /* bits 0-2 PF, bit 16 path */
constexpr U32 MISC_REG_PORT4MODE_EN_OVWR = 0xA720;
constexpr U32 MISC_REG_PORT4MODE_EN = 0xA750;
constexpr U32 MISC_REGISTERS_SHARED_MEM_ADDR = 0xA2B4;
constexpr U32 MISC_REGISTERS_SPIO = 0xA4FC;
constexpr U32 MISC_REG_GENERIC_CR_0 = 0xA460;
constexpr U32 MISC_REG_GENERIC_CR_1 = 0xA464;
constexpr U32 kRegPcieLink = 0x20BC;

/* ---- NVRAM regions and image types */
constexpr U32 kNvramMagic = 0x669955AA;
constexpr U32 kDirOffset = 20, kDirCrcOffset = 252, kDirCrcLen = 232;
constexpr U32 kManufOffset = 256, kManufLen = 848;
constexpr U32 kFeatureOffset = 1104, kFeatureLen = 240;
constexpr U32 kVpdOffset = 1344;
constexpr U32 kHeadLen = 2024, kHeadCheckedLen = 1344;
constexpr U32 kPath1Offset = 2024, kPath1Len = 1088;
constexpr U32 kPath1ManufOffset = 2024, kPath1FeatureOffset = 2872;
constexpr U32 kPackedStartB1 = 2024, kPackedStart = 3112;
constexpr U32 kExtDirLen = 776, kExtDirMax = 64;
constexpr U32 kExtDirAttr = 0xE100030C;

constexpr U32 kTypeMask = 0xF0800003, kLenMask = 0x007FFFFC, kAgentMask = 0x0F000000;
constexpr U32 TYPE_EXT_DIR = 0xE0000000;
constexpr U32 TYPE_BC1 = 0xF0000000, TYPE_BC2 = 0x00000000, TYPE_WBA = 0x10000000;
constexpr U32 TYPE_NCSI_CMN = 0x20000000, TYPE_MODULES_PN = 0x30000000, TYPE_IPMI = 0x40000000;
constexpr U32 TYPE_I_B_CFG2 = 0x50000000, TYPE_NCSI_ELIB = 0x60000000;
constexpr U32 TYPE_L2T = 0x70000000, TYPE_L2C = 0x80000000, TYPE_L2X = 0x90000000, TYPE_L2U = 0xA0000000;
constexpr U32 TYPE_I_B_CPRG = 0xB0000000, TYPE_I_B_CFG = 0xC0000000, TYPE_ISCSI_B = 0xD0000000;
constexpr U32 TYPE_FEB_CFG = 0x10000001, TYPE_FCOE_B = 0x20000001, TYPE_FEB_CFG2 = 0x30000001;
constexpr U32 TYPE_FEB_CPRG = 0x40000001, TYPE_NIC_PRTION = 0x50000001, TYPE_FEB_CFG3 = 0x60000001;
constexpr U32 TYPE_FEB_CFG4 = 0x70000001, TYPE_I_B_CFG3 = 0x80000001, TYPE_I_B_CFG4 = 0x90000001;
constexpr U32 TYPE_VPD = 0xA0000001, TYPE_NIV = 0xD0000001, TYPE_NIV_PROFILES = 0xD0000003;
constexpr U32 TYPE_MFW1 = 0x20000003, TYPE_MFW2 = 0x30000003, TYPE_WCM = 0x90800003;
constexpr U32 TYPE_OCNVM = 0xA0000003, TYPE_CFG_SHARED = 0xE0000003, TYPE_VLAN_TABLE = 0x80800001;

/* ---- NVRAM records (words as stored, most significant byte first) */
struct bootstrap_region_t {
  U32 magic_value, sram_start_addr, code_len, code_start_addr, crc;
};
struct code_entry_t {
  U32 sram_start_addr, code_attribute, nvm_start_addr;
};
struct dir_t {
  code_entry_t code[16];
  U32 unused[5];
  U8 spare_part_num[20];
  U32 crc;
};
struct shared_hw_cfg {
  U32 reserved0[4];
  U32 config; /* bit 30 SR-IOV enabled */
  U32 reserved1;
  U32 power_dissipated; /* bits 8-11 NPAR 1.0 / 1.5 */
  U32 reserved2[3];
};
struct port_hw_cfg {
  U32 reserved0[4];
  U32 mac_upper, mac_lower, iscsi_mac_upper, iscsi_mac_lower;
  U32 reserved1[23];
  U32 fcoe_fip_mac_upper, fcoe_fip_mac_lower;
  U32 fcoe_wwn_port_name_upper, fcoe_wwn_port_name_lower;
  U32 fcoe_wwn_node_name_upper, fcoe_wwn_node_name_lower;
  U32 reserved2[48];
  U32 pf_allocation;
  U32 reserved3;
  U32 default_cfg;
  U32 reserved4[2];
  U32 external_phy_config2;
  U32 reserved5[5];
  U32 external_phy_config;
  U32 reserved6;
  U32 backup_mac_upper, backup_mac_lower;
};
struct manuf_info_t {
  U32 length;
  shared_hw_cfg shared_hw_config;
  port_hw_cfg port_hw_config[2];
  U32 crc;
};
struct port_feat_cfg {
  U32 config, wol_config, wba_config, bmc_config, wba_vlan_cfg, resource_cfg, smbus_config, vf_config;
  U32 link_config, mfw_wol_link_cfg, link_config2, mfw_wol_link_cfg2, eee_power_mode;
  U32 reserved[16];
};
struct feature_info_t {
  U32 shared_feature_config;
  port_feat_cfg port_feature_config[2];
  U32 crc;
};
struct media_vpd_t {
  U8 vpd_r[128], vpd_w[128];
};
struct nvm_image_86531_t {
  bootstrap_region_t bootstrap;
  dir_t dir;
  manuf_info_t manuf_info;
  feature_info_t feature_info;
  media_vpd_t vpd;
  U8 more[424];
};
struct path1_nvm_image_t {
  manuf_info_t manuf_info;
  feature_info_t feature_info;
};
struct extended_dir_image_t {
  U32 no_images, total_byte_cnt;
  code_entry_t extended_dir_images[64];
};

static_assert(sizeof(bootstrap_region_t) == 20, "bootstrap");
static_assert(sizeof(dir_t) == 236 && offsetof(dir_t, crc) == 232, "dir");
static_assert(sizeof(shared_hw_cfg) == 40 && offsetof(shared_hw_cfg, power_dissipated) == 24, "shared hw");
static_assert(sizeof(port_hw_cfg) == 400, "port_hw_cfg");
static_assert(offsetof(port_hw_cfg, mac_upper) == 16 && offsetof(port_hw_cfg, fcoe_fip_mac_upper) == 124 &&
                  offsetof(port_hw_cfg, fcoe_wwn_node_name_lower) == 144 && offsetof(port_hw_cfg, pf_allocation) == 340 &&
                  offsetof(port_hw_cfg, default_cfg) == 348 && offsetof(port_hw_cfg, external_phy_config2) == 360 &&
                  offsetof(port_hw_cfg, external_phy_config) == 384 && offsetof(port_hw_cfg, backup_mac_upper) == 392,
              "port_hw_cfg fields");
static_assert(sizeof(manuf_info_t) == 848 && offsetof(manuf_info_t, port_hw_config) == 44, "manuf_info");
static_assert(sizeof(port_feat_cfg) == 116 && offsetof(port_feat_cfg, link_config) == 32, "port_feat_cfg");
static_assert(sizeof(feature_info_t) == 240 && offsetof(feature_info_t, crc) == 236, "feature_info");
static_assert(sizeof(nvm_image_86531_t) == 2024, "image head");
static_assert(offsetof(nvm_image_86531_t, manuf_info) == 256 && offsetof(nvm_image_86531_t, feature_info) == 1104 &&
                  offsetof(nvm_image_86531_t, vpd) == 1344,
              "image head regions");
static_assert(sizeof(path1_nvm_image_t) == 1088, "path-1 copy");
static_assert(sizeof(extended_dir_image_t) == 776, "extended directory");

/* ---- the management firmware's shared memory (offsets from its base; host-order words) */
constexpr U32 SHMEM_VALIDITY_MAP = 0, SHMEM_DEV_INFO = 8, SHMEM_PORT_HW = 52;
constexpr U32 SHMEM_SHARED_FEATURE = 852, SHMEM_PORT_MB = 1636, SHMEM_LEN = 1712;
constexpr U32 SHMEM_PORT_DEFAULT_CFG = 400, SHMEM_PORT_EXT_PHY2 = 412, SHMEM_PORT_EXT_PHY = 436;
struct shm_dev_info {
  U32 bc_rev;
  shared_hw_cfg shared_hw_config;
  port_hw_cfg port_hw_config[2];
  U32 shared_feature_config;
  port_feat_cfg port_feature_config[2];
};
static_assert(sizeof(shm_dev_info) == 1080 && offsetof(shm_dev_info, shared_feature_config) == 844, "dev_info");
static_assert(SHMEM_DEV_INFO + offsetof(shm_dev_info, port_hw_config) == SHMEM_PORT_HW, "port_hw_config");
static_assert(SHMEM_PORT_HW + offsetof(port_hw_cfg, default_cfg) == SHMEM_PORT_DEFAULT_CFG &&
                  SHMEM_PORT_HW + offsetof(port_hw_cfg, external_phy_config2) == SHMEM_PORT_EXT_PHY2 &&
                  SHMEM_PORT_HW + offsetof(port_hw_cfg, external_phy_config) == SHMEM_PORT_EXT_PHY,
              "shared-memory port words");
struct port_mb_t {
  U32 link_status, port_stx, stat_nig_timer, ext_phy_fw_version;
};
static_assert(sizeof(port_mb_t) == 16, "port_mb");

constexpr U32 SHMEM2_MAX = 556, SHMEM2_MF_CFG_ADDR = 16, SHMEM2_NIV = 116;
constexpr U32 SHMEM2_MOSK_PROFILES = 180, SHMEM2_EXT_DEV_INFO = 192, SHMEM2_TEMPERATURE = 212;
constexpr U32 kBoardCfgOffset = 16, kBoardCfgSriovHidden = 1u << 9;

struct func_mf_cfg {
  U32 config, mac_upper, mac_lower, e1hov_tag, mosk_config, pf_allocation;
};
struct func_ext_cfg {
  U32 func_cfg, iscsi_mac_addr_upper, iscsi_mac_addr_lower, fcoe_mac_addr_upper, fcoe_mac_addr_lower;
  U32 fcoe_wwn_port_name_upper, fcoe_wwn_port_name_lower, fcoe_wwn_node_name_upper, fcoe_wwn_node_name_lower;
  U32 preserve_data;
};
static_assert(sizeof(func_mf_cfg) == 24 && sizeof(func_ext_cfg) == 40, "multi-function entries");
constexpr U32 MF_CFG_FUNC_MF = 36, MF_CFG_FUNC_EXT = 228;
constexpr U32 MF_CFG_DEFAULT_B1 = SHMEM_LEN + 44, MF_CFG_DEFAULT_B1H = SHMEM_LEN + 308;
constexpr U32 MF_CFG_DEFAULT = SHMEM_LEN + 132;

/* ---- configuration blocks */
struct macp_port_cfg {
  U32 port_cfg;
  U32 Reserved0[2];
};
struct macp_func_cfg {
  U32 func_cfg;
  U32 net_mac_addr_upper, net_mac_addr_lower;
  U32 iscsi_mac_addr_upper, iscsi_mac_addr_lower;
  U32 fcoe_mac_addr_upper, fcoe_mac_addr_lower;
  U32 fcoe_node_wwn_upper, fcoe_node_wwn_lower;
  U32 fcoe_port_wwn_upper, fcoe_port_wwn_lower;
  U32 pf_allocation;
};
struct nvm_nic_part_cfg_t {
  U32 gbl_cfg;
  macp_port_cfg port_cfg[2][2];
  macp_func_cfg func_cfg[8];
  U8 reserved2[72];
};
static_assert(sizeof(macp_func_cfg) == 48 && sizeof(nvm_nic_part_cfg_t) == 508 &&
                  offsetof(nvm_nic_part_cfg_t, func_cfg) == 52 && offsetof(nvm_nic_part_cfg_t, reserved2) == 436,
              "partition block");
constexpr U32 kNicPartRegionLen = 512;

struct niv_func_cfg {
  U32 bw_params, func_cfg_1;
  U32 net_mac_addr_upper, net_mac_addr_lower;
  U32 iscsi_mac_addr_upper, iscsi_mac_addr_lower;
  U32 fcoe_mac_addr_upper, fcoe_mac_addr_lower;
  U32 fcoe_node_wwn_upper, fcoe_node_wwn_lower;
  U32 fcoe_port_wwn_upper, fcoe_port_wwn_lower;
  U32 profile_name[20];
  U32 Reserved0[2];
};
struct nvm_niv_cfg_t {
  U32 gbl_cfg, Reserved0[2];
  U32 port_cfg[2][2];
  U32 reserved[2];
  niv_func_cfg func_cfg[8];
};
static_assert(sizeof(niv_func_cfg) == 136 && offsetof(niv_func_cfg, profile_name) == 48, "niv_func_cfg");
static_assert(sizeof(nvm_niv_cfg_t) == 1124 && offsetof(nvm_niv_cfg_t, func_cfg) == 36, "NIV block");
constexpr U32 kNivRegionLen = 1128, kNivProfilesRegionLen = 10244, kNivProfilesListLen = 5120;

struct pf_vlan_table {
  U32 word; /* pvid bits 0-15, pcp 16-23 */
  U32 trunk_vlan_bitmap[128];
  U32 rsvd1[4];
};
struct vlan_table_s {
  U32 version;
  U8 vlan_mode[2][2];
  pf_vlan_table pf_vlans[8];
  U32 rsvd2[8];
};
static_assert(sizeof(pf_vlan_table) == 532 && sizeof(vlan_table_s) == 4296 && offsetof(vlan_table_s, pf_vlans) == 8,
              "VLAN table");

/* ---- chip numbers (upper 16 bits of chip_rev_id) */
inline U32 ChipNum(const ADAPTER_INFO *p) { return p->chip_rev_id >> 16; }

/* ---- byte order and check words */
inline U32 be(U32 stored) {
  const U8 *b = reinterpret_cast<const U8 *>(&stored);
  return (U32)b[0] << 24 | (U32)b[1] << 16 | (U32)b[2] << 8 | b[3];
}
inline U32 to_be(U32 value) { return be(value); }
inline U32 rd_be(const void *p, size_t off = 0) {
  U32 w;
  memcpy(&w, static_cast<const U8 *>(p) + off, 4);
  return be(w);
}
inline void wr_be(void *p, size_t off, U32 v) {
  U32 w = to_be(v);
  memcpy(static_cast<U8 *>(p) + off, &w, 4);
}
/* The check word of `len` bytes: the standard CRC-32 of the bytes in NVRAM order. */
U32 nvm_crc(const void *data, U32 len);
/* The check word stored after `len` bytes (least significant byte first) matches. */
bool nvm_crc_ok(const void *data, U32 len);
/* Stores the check word of `len` bytes right after them. */
void nvm_crc_store(void *data, U32 len);

/* A MAC or name word pair into the eight bytes of a record field (upper then lower, most
 * significant byte first). */
inline void pair_to_bytes(U32 upper, U32 lower, U8 out[8]) {
  wr_be(out, 0, upper);
  wr_be(out, 4, lower);
}

/* The function's path and its port inside the path (pf_id & 1). */
inline U32 PortInPath(const ADAPTER_INFO *p) { return p->pf_id & 1; }

/* NVRAM offset of the function's feature and manufacturing information. */
inline U32 FeatureOffset(U32 path) { return path ? kPath1FeatureOffset : kFeatureOffset; }
inline U32 ManufOffset(U32 path) { return path ? kPath1ManufOffset : kManufOffset; }

/* Walks the library's physical list under the library lock; `fn` answers true to stop. The
 * lock is released before this returns. */
template <typename Fn>
void ForEachPhy(Fn fn);

const char *Svc(const ADAPTER_INFO *p);

/* `words` registers from `addr` on; false at the first failed read. */
bool ReadWords(ADAPTER_INFO *p, U32 addr, void *out, U32 words);
// ReadWords of words of the shared configuration (ReadCfgWord).
bool ReadCfgWords(ADAPTER_INFO *p, U32 addr, void *out, U32 words);
/* The multi-function configuration's base for the function (and whether the firmware
 * supports the virtual-port mode), from its second shared-memory region. */
void LocateMfCfg(ADAPTER_INFO *p, U32 shmemBase, U32 *pMfBase, U32 *pNiv);
/* The image table row of a type: name, command option, agent; null when the type has none. */
struct ImageRow {
  const char *name, *option;
  U32 agent, type;
};
const ImageRow *FindImageRow(U32 type);
/* Reads the NVRAM head and path-1 copy and checks them (Obc86531RdTestNVRAM) into one
 * working copy of each. */
struct NvramImage {
  nvm_image_86531_t head;
  path1_nvm_image_t path1;
  feature_info_t &Feature(U32 path) { return path ? path1.feature_info : head.feature_info; }
  manuf_info_t &Manuf(U32 path) { return path ? path1.manuf_info : head.manuf_info; }
};
ZV_STATUS ReadNvramImage(ADAPTER_INFO *p, NvramImage *img);
/* Writes `len` bytes of a working copy at `offset`; the copy keeps NVRAM order (the write's
 * word reversal is done on a scratch copy). Logs "<who>() Obc86531WriteEeprom() return %lu,
 * offset 0x%08lX" on failure. */
ZV_STATUS WriteNvram(ADAPTER_INFO *p, U32 offset, const void *data, U32 len, const char *who);
/* Reads `len` bytes at `offset`; logs "<who>() Obc86531ReadEeprom() return %lu, offset
 * 0x%08lX" on failure. */
ZV_STATUS ReadNvram(ADAPTER_INFO *p, U32 offset, void *data, U32 len, const char *who);
/* The bootstrap and primary directory of a 256-byte head: the magic and both check words;
 * 58 after "<who>() invalid EEPROM magic value" or the checksum line. */
ZV_STATUS CheckHead(const U8 *head, const char *who);
/* Writes a block with its check word right after it (`len` bytes before the word), in one write. */
ZV_STATUS WriteSealed(ADAPTER_INFO *p, U32 offset, const void *block, U32 len, const char *who);
/* The per-port limits of a partition or NIV layout: at most two storage functions, one FCoE
 * function, and a weight total of 0 or 100 ("<who>() port%u <weightText> is not 100"). */
ZV_STATUS CheckPortTotals(const char *who, const char *weightText, const U32 storage[4], const U32 fcoe[4],
                          const U32 weight[4]);
/* Seals and writes a path's whole feature information / manufacturing information. */
ZV_STATUS WriteFeature(ADAPTER_INFO *p, U32 path, feature_info_t *f, const char *who);
ZV_STATUS WriteManuf(ADAPTER_INFO *p, U32 path, manuf_info_t *m, const char *who);

/* A change of NVRAM regions in several writes that leaves the NVRAM as it was when one of
 * them fails. Each write first reads the bytes it replaces (a failed read: no write); after a
 * failed write every region written so far, the failed one too when the native channel took
 * it (a write in several driver requests may have landed in part), gets its bytes back,
 * newest first; inside a watched update no further than the first refused one. The failing
 * status is answered, or ZVMAPI_ST_NVRAM_PARTLY_WRITTEN when the put-back failed as well;
 * after a failure the change takes no more writes. */
class NvramChange {
 public:
  NvramChange(ADAPTER_INFO *p, const char *who) : p_(p), who_(who) {}
  ZV_STATUS Write(U32 offset, const void *data, U32 len);
  /* The block and its check word (right after its `len` bytes), in one write. */
  ZV_STATUS WriteSealed(U32 offset, const void *block, U32 len);
  ZV_STATUS WriteFeature(U32 path, feature_info_t *f);
  ZV_STATUS WriteManuf(U32 path, manuf_info_t *m);
  /* A step after the writes failed with `st`: the regions go back; the status to answer. */
  ZV_STATUS Undo(ZV_STATUS st);

 private:
  struct Region {
    U32 offset;
    std::vector<U8> before;
  };
  ADAPTER_INFO *p_;
  const char *who_;
  std::vector<Region> written_;
  bool failed_ = false;
};

/* A MAC word pair (upper low 16 bits, lower) as a 48-bit number, and back. */
inline U64 MacOf(U32 upper, U32 lower) { return ((U64)(upper & 0xFFFF) << 32) | lower; }
inline void MacSplit(U64 v, U32 *upper, U32 *lower) {
  *upper = (U32)(v >> 32) & 0xFFFF;
  *lower = (U32)v;
}
/* Marks partition function 4 + k of a four-port B3 adapter whose port k runs at 1 Gb/s or
 * less (no link included): such functions stay disabled. */
void MarkSlowPorts(ADAPTER_INFO *p, bool marked[8]);
/* The partition block's working form: the global, port, function and allocation words in
 * host order (addresses stay as stored), and back. */
void PartToWorking(nvm_nic_part_cfg_t *b);
void PartToStored(nvm_nic_part_cfg_t *b);
/* The default flow-control code of a port: bits 16-18 of its link_config value. */
constexpr U32 kLinkConfigFlowShift = 16, kLinkConfigFlowMask = 0x7;

/* Completes a default function's storage addresses (words as stored): a zero FCoE MAC takes
 * the iSCSI MAC, zero node and port names the FCoE MAC with 0x1000 and 0x2000 in front. */
template <typename F>
void CompleteStorageNames(F &f) {
  if (!f.fcoe_mac_addr_upper && !f.fcoe_mac_addr_lower)
    f.fcoe_mac_addr_upper = f.iscsi_mac_addr_upper, f.fcoe_mac_addr_lower = f.iscsi_mac_addr_lower;
  if (!f.fcoe_node_wwn_upper && !f.fcoe_node_wwn_lower)
    f.fcoe_node_wwn_upper = to_be(be(f.fcoe_mac_addr_upper) | 0x10000000), f.fcoe_node_wwn_lower = f.fcoe_mac_addr_lower;
  if (!f.fcoe_port_wwn_upper && !f.fcoe_port_wwn_lower)
    f.fcoe_port_wwn_upper = to_be(be(f.fcoe_mac_addr_upper) | 0x20000000), f.fcoe_port_wwn_lower = f.fcoe_mac_addr_lower;
}

/* Record addresses: a MAC as its six bytes in transmission order (then two zero bytes), a
 * name as its eight bytes; block words: 00 00 and the six MAC bytes, or the name bytes. */
inline void MacToRecord(U32 upperStored, U32 lowerStored, U64 *rec) {
  U8 b[8], r[8] = {};
  memcpy(b, &upperStored, 4);
  memcpy(b + 4, &lowerStored, 4);
  memcpy(r, b + 2, 6);
  memcpy(rec, r, 8);
}
inline void MacFromRecord(U64 rec, U32 *upperStored, U32 *lowerStored) {
  U8 r[8], b[8] = {};
  memcpy(r, &rec, 8);
  memcpy(b + 2, r, 6);
  memcpy(upperStored, b, 4);
  memcpy(lowerStored, b + 4, 4);
}
inline void NameToRecord(U32 upperStored, U32 lowerStored, U64 *rec) {
  U8 b[8];
  memcpy(b, &upperStored, 4);
  memcpy(b + 4, &lowerStored, 4);
  memcpy(rec, b, 8);
}
inline void NameFromRecord(U64 rec, U32 *upperStored, U32 *lowerStored) {
  U8 b[8];
  memcpy(b, &rec, 8);
  memcpy(upperStored, b, 4);
  memcpy(lowerStored, b + 4, 4);
}

}  // namespace zv86531

#include "zvmapi_instance.h"
#include "zvmapi_lock.h"

/* The partition and NIV blocks: accepted as read and put into their working form, or
 * replaced by defaults. */
extern "C" ZV_STATUS InitializeNicPartBlock(ADAPTER_INFO *p, zv86531::nvm_nic_part_cfg_t *b);
/* Whether a stored partition block is accepted as read (as stored, not yet in working form). */
extern "C" BOOL NicPartBlockUsable(const zv86531::nvm_nic_part_cfg_t *b);
extern "C" ZV_STATUS InitializeNicPartCfg(ADAPTER_INFO *p, zv86531::nvm_nic_part_cfg_t *b);
extern "C" ZV_STATUS InitializeVNtagBlock(ADAPTER_INFO *p, zv86531::nvm_niv_cfg_t *b);
extern "C" ZV_STATUS InitVNTagDefault(ADAPTER_INFO *p, zv86531::nvm_niv_cfg_t *b);
/* Writes the function's port feature block and its path's check word from the images. */
extern "C" ZV_STATUS UpdatePortFeatCfg(ADAPTER_INFO *p, U8 *pImage, U8 *pPath1);

namespace zv86531 {
template <typename Fn>
void ForEachPhy(Fn fn) {
  LockEnter(xmapi.global_lock);
  for (ADAPTER_INFO *a = xmapi.phy_list_head; a; a = a->next)
    if (fn(a)) break;
  LockLeave(xmapi.global_lock);
}
inline const char *Svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }
}  // namespace zv86531

#endif
