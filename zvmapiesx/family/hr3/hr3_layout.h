/* On-chip records of the Harrow3 family: the legacy NVRAM header (eeprom_info_t) with its
 * directory and manufacturing regions, the extended directory, the self-boot images, the
 * registers and on-chip memory words the family layer names. NVRAM fields are big-endian
 * unless said; CRCs are the standard CRC-32 stored least significant byte first. */
#ifndef HR3_LAYOUT_H
#define HR3_LAYOUT_H

#include <stddef.h>

#include "zvmapi_types.h"

namespace zvhr3 {

/* ---- legacy NVRAM */
constexpr U8 kMagic[4] = {0x66, 0x99, 0x55, 0xAA};
// The sum of the eeprom_info_t parts: 20 bootstrap + 96 directory + 140 region A + 256 VPD = 512.
constexpr U32 kHeaderLen = 512;
constexpr U32 kBootstrapLen = 20;
// The directory follows the bootstrap directly and fills 8 * 12 = 96 bytes, so it ends at 116,
// where region A begins.
constexpr U32 kDirOffset = 20, kDirEntries = 8, kEntryLen = 12, kDirLen = 96;
// Region A spans 116 to 255. Its checksum takes the last four of the 140 bytes, at 136 to 139.
constexpr U32 kManufOffset = 116, kManufLen = 140, kManufCrcAt = 136;
constexpr U32 kManufBOffset = 512;
// Images start right after the header, or after region B when it is present: 512 + 140 = 652.
constexpr U32 kFirstImage = 512, kFirstImageRegionB = 652;
// The table takes 16 * 12 = 192 bytes, and the remaining 4 of the 196 follow it.
constexpr U32 kExtDirLen = 196, kExtEntries = 16, kExtTableLen = 192;
constexpr U32 kExtIndexBase = 128;
// Room for both directories in one table: 8 legacy entries plus 16 extended ones, 288 bytes.
constexpr U32 kWorkEntries = 24, kWorkTableLen = kWorkEntries * kEntryLen;
// A length word keeps its word count in the low 22 bits and the image type in the top 8. The byte
// mask is the word mask times four, so it suits a value that has already been multiplied:
// 0x10000031 * 4 masked gives 0xC4, or 196 bytes.
constexpr U32 kLenWordMask = 0x3FFFFF, kByteLenMask = 0xFFFFFC;
// The 49 words are 196 bytes, which must stay equal to kExtDirLen.
constexpr U32 kExtDirLenWord = 0x10000031;  // type 16, 49 words
constexpr U32 kNvramSizeAt = 242;            // little-endian KiB count
// kMagic read as a big-endian word; the two have to agree.
constexpr U32 kEepromMagic = 0x669955AA;

/* offsets inside a manufacturing region (A and B) */
constexpr U32 kRegDirCksum = 1;
// Each address sits in an 8-byte slot whose first two bytes are not part of the 6-byte MAC, hence
// the + 2 in kHdrMac and kHdrMacB.
constexpr U32 kRegMac = 8, kRegMacB = 88;
// Two bytes, major then minor. This holds for region A; in region B the same bytes fall inside
// ltr0_reg_844.
constexpr U32 kRegBootcodeRev = 34;
constexpr U32 kRegVlanId = 40, kRegVlanIdB = 42;
constexpr U32 kRegFeature = 80, kRegFeatureB = 96;
// Valid for region A; region B has Data_14 at this offset.
constexpr U32 kRegSharedConfig = 104;

/* header offsets */
constexpr U32 kHdrMac = kManufOffset + kRegMac + 2;    // 126: port 0 MAC
constexpr U32 kHdrMacB = kManufOffset + kRegMacB + 2;  // 206: port 1 MAC
constexpr U32 kHdrSharedConfig = kManufOffset + kRegSharedConfig;  // 220
constexpr U32 kHdrFeature = kManufOffset + kRegFeature;            // 196
constexpr U32 kHdrFeatureB = kManufOffset + kRegFeatureB;          // 212

/* image types */
enum : U32 {
  // Type 0 is a real type, so an all-zero entry cannot be told from a PXE image by its type.
  // Entry::used() goes by the word count instead.
  CODE_IMAGE_TYPE_PXE = 0,
  CODE_IMAGE_TYPE_ASF_INIT = 1,
  CODE_IMAGE_TYPE_ASF_CPUA = 2,
  CODE_IMAGE_TYPE_ASF_CPUB = 3,
  CODE_IMAGE_TYPE_ASF_CFG = 4,
  CODE_IMAGE_TYPE_ISCSI_CFG = 5,
  CODE_IMAGE_TYPE_ISCSI_CFG_PRG = 6,
  CODE_IMAGE_TYPE_USER_BLOCK = 7,
  CODE_IMAGE_TYPE_BRSF_BLOCK = 8,
  CODE_IMAGE_TYPE_ISCSI_BOOT = 9,
  CODE_IMAGE_TYPE_ASF_MBOX = 10,
  CODE_IMAGE_TYPE_ISCSI_CFG_1 = 11,
  CODE_IMAGE_TYPE_MPE_CFG = 12,
  CODE_IMAGE_TYPE_MPE_CODE = 13,
  CODE_IMAGE_TYPE_MPE_UPDATE = 14,
  CODE_IMAGE_TYPE_EXT_CFG = 15,
  CODE_IMAGE_TYPE_EXT_DIR = 16,
  CODE_IMAGE_TYPE_MPE_DATA = 17,
  CODE_IMAGE_TYPE_MPE_WEB_DATA = 18,
  CODE_IMAGE_TYPE_MPE_WORKAROUND = 19,
  CODE_IMAGE_TYPE_EXTENDED_VPD = 20,
  CODE_IMAGE_TYPE_MPE_CODE_NA = 24,
  CODE_IMAGE_TYPE_MPE_AUDIT_LOG = 128,
  CODE_IMAGE_TYPE_MPE_EVENT_LOG = 129,
  CODE_IMAGE_TYPE_ISCSI_CFG_2 = 130,
  CODE_IMAGE_TYPE_ISCSI_CFG_3 = 131,
  CODE_IMAGE_TYPE_WCM = 136,
};

#pragma pack(push, 1)
// The structures are packed because they map stored bytes directly. The words hold big-endian
// values and need converting on a little-endian host; checksums are byte arrays because they are
// stored in the opposite order.
struct media_bootstrap_region_t {
  U8 magic_value[4];
  U32 sram_start_addr, code_len, code_start_addr;
  U8 cksum[4];
};
struct media_code_offset_region_t {
  // code_len is not a plain length: its top byte is the image type and its low 22 bits count
  // words, as Entry decodes them.
  U32 sram_start_addr, code_len, code_start_addr;
};
struct media_manufact_region_t {
  U8 manuf_format_rev, dir_cksum;
  U16 length;
  U32 cedra_se_config;
  U8 mac_address[8];
  U8 part_number[16];
  U8 part_revision[2];
  U8 bootcode_fw_revision[2];
  U32 manuf_data;
  U16 wba_vlan_id, wba_vlan_id_b;
  U16 pci_dev_id, pci_vend_id, pci_sub_id, pci_sub_vend_id;
  U16 cpu_clk;
  U8 smbus_addr1, smbus_addr0;
  U8 backup_mac_address[8], backup_mac_addressb[8];
  U32 power_dissipated, power_consumed;
  U32 feature_config, hw_config;
  U8 mac_addressb[8];
  U32 feature_configb, hw_configb, shared_config;
  U32 Power_Budget0, Power_Budget1, serworks_use;
  // mac_nvram_size lands at 116 + 126 = 242, which is kNvramSizeAt, and is little-endian unlike
  // the words around it.
  U16 mac0_txSerdes_value, mac1_txSerdes_value, tpm_nvram_size, mac_nvram_size;
  U32 Power_Budget2, Power_Budget3;
  U8 cksum[4];
};
// Same size as region A, with the VLAN, feature, second MAC and checksum fields at the same
// offsets, so one set of kReg constants serves both regions for those fields.
struct media_manufact_region_b_t {
  U8 region_type, IFFE_mask;
  U16 length;
  U32 ext_phy_type;
  U8 mac_address[8];
  U16 ext_phy_addr[4];
  U32 reserve_5, reserve_6, ltr0_reg_844, ltr1_reg_848;
  U16 wba_vlan_id, wba_vlan_id_b;
  U16 SDID_C[4], SDID_S[4];
  U8 backup_mac_address[8], backup_mac_addressb[8];
  U32 reserve_13;
  U32 feature_config, hw_config;
  U8 mac_addressb[8];
  U32 feature_configb, hw_configb;
  U32 Data_14, Data_15, Data_16, Data_17;
  U32 extended_config[4];
  U8 cksum[4];
};
struct eeprom_info_t {
  media_bootstrap_region_t bootstrap;
  media_code_offset_region_t code_offsets[8];
  media_manufact_region_t manufact;
  U8 vpd_r[128], vpd_w[128];
};
#pragma pack(pop)

// These checks tie the structures to the byte offsets above. Inserting or resizing a field stops
// the build instead of silently shifting what the offset-based code reads and writes.
static_assert(sizeof(media_bootstrap_region_t) == 20, "bootstrap region");
static_assert(sizeof(media_code_offset_region_t) == 12, "directory entry");
static_assert(sizeof(media_manufact_region_t) == 140, "manufacturing region A");
static_assert(offsetof(media_manufact_region_t, bootcode_fw_revision) == kRegBootcodeRev, "boot code revision");
static_assert(offsetof(media_manufact_region_t, wba_vlan_id) == kRegVlanId, "wba_vlan_id");
static_assert(offsetof(media_manufact_region_t, feature_config) == kRegFeature, "feature_config");
static_assert(offsetof(media_manufact_region_t, mac_addressb) == kRegMacB, "mac_addressb");
static_assert(offsetof(media_manufact_region_t, feature_configb) == kRegFeatureB, "feature_configb");
static_assert(offsetof(media_manufact_region_t, shared_config) == kRegSharedConfig, "shared_config");
static_assert(offsetof(media_manufact_region_t, mac_nvram_size) == kNvramSizeAt - kManufOffset, "mac_nvram_size");
static_assert(offsetof(media_manufact_region_t, cksum) == kManufCrcAt, "region A cksum");
static_assert(sizeof(media_manufact_region_b_t) == 140, "manufacturing region B");
static_assert(offsetof(media_manufact_region_b_t, wba_vlan_id) == kRegVlanId, "region B wba_vlan_id");
static_assert(offsetof(media_manufact_region_b_t, feature_config) == kRegFeature, "region B feature_config");
static_assert(offsetof(media_manufact_region_b_t, feature_configb) == kRegFeatureB, "region B feature_configb");
static_assert(offsetof(media_manufact_region_b_t, extended_config) == 120, "region B extended_config");
static_assert(offsetof(media_manufact_region_b_t, cksum) == kManufCrcAt, "region B cksum");
static_assert(sizeof(eeprom_info_t) == kHeaderLen, "eeprom_info_t");
static_assert(offsetof(eeprom_info_t, code_offsets) == kDirOffset, "directory");
static_assert(offsetof(eeprom_info_t, manufact) == kManufOffset, "region A");

/* FEATURE_CONFIG bits */
constexpr U32 kFeatWol = 1u << 0, kFeatPxe = 1u << 1, kFeatSpeedShift = 2, kFeatSpeedMask = 0xFu << 2;
constexpr U32 kFeatAsf = 1u << 7, kFeatBanner = 1u << 12, kFeatHotKey = 1u << 13;
constexpr U32 kFeatBootstrapShift = 14, kFeatBootstrapMask = 3u << 14;
constexpr U32 kFeatTimeoutShift = 16, kFeatTimeoutMask = 0xFu << 16;
// Bits 20, 21 and 27. They are not adjacent, so the field has to be compared under the mask and
// cannot be shifted down to a small number.
constexpr U32 kFeatProtoMask = 0x08300000;
constexpr U32 kFeatLom = 1u << 22, kFeatVlan = 1u << 29;

/* ---- software self-boot (host values of the big-endian words) */
constexpr U32 kSbSignature = 0xA5;
constexpr U32 kSbMaxSize = 8192;
// Byte offsets divided by four, since the image is held as words: 76 / 4 is word 19.
constexpr U32 kSbRevWordAt = 76 / 4;  // word index of the revision word in the normalised image
constexpr U32 kSbPciPwAt = 80 / 4, kSbPciePwAt = 84 / 4, kSbVpdPnAt = 100 / 4, kSbVpdRAt = 152 / 4;
// kSbExtMax counts words: 228 + 64 * 4 = 484, exactly where the patch area begins.
constexpr U32 kSbExtAt = 228 / 4, kSbExtMax = 64;
// Also a word count: 484 + 2048 * 4 = 8676, the end of the image, so changing either limit moves
// what follows.
constexpr U32 kSbPatchAt = 484 / 4, kSbPatchMax = 2048;
constexpr U32 kSbImageWords = 8676 / 4;
/* revision word bits */
constexpr U32 kRevPciPw = 1u << 16, kRevPciePw = 1u << 17, kRevVpdPn = 1u << 18, kRevVpdR = 1u << 19;
// The presence mask covers bits 16 to 23, including bit 22, which has no named flag here.
constexpr U32 kRevIcp = 1u << 20, kRevScp = 1u << 21, kRevExt = 1u << 23, kRevPresence = 0xFF0000;

/* ---- hardware self-boot */
constexpr U32 kHwSbSignature = 0xABCD;
constexpr U32 kHwSbWords = 8;

/* ---- registers and on-chip memory */
constexpr U32 kRegPciClockCtrl = 0x74;
constexpr U32 kRegDualMac = 0xB8;
constexpr U32 kRegMacMode = 0x400;
constexpr U32 kRegLedCtrl = 0x40C;
constexpr U32 kRegPortId = 0x362C;
constexpr U32 kRegMemArbiter = 0x4000;
// The receive and transmit CPU blocks have the same layout, 0x400 apart.
constexpr U32 kRegRxCpuMode = 0x5000, kRegRxCpuState = 0x5004, kRegRxCpuPc = 0x501C, kRegRxCpuBp = 0x5034;
constexpr U32 kRegTxCpuMode = 0x5400, kRegTxCpuState = 0x5404, kRegTxCpuPc = 0x541C, kRegTxCpuBp = 0x5434;
constexpr U32 kRegBondCfg = 0x6804;
constexpr U32 kRegLocalCtrl = 0x6808;
constexpr U32 kRegRxEvent = 0x6810, kRegTxEvent = 0x6820;
constexpr U32 kRegFastBootPc = 0x6894;
constexpr U32 kRegSmbusCtrl = 0x6C00;
constexpr U32 kRegNvramStrap = 0x7014;
constexpr U32 kRegNvramArb = 0x7020;
constexpr U32 kRegFlashPopulated = 0x7038;
constexpr U32 kMemAutoneg = 0x5B0;
// WaitFirmwareLoaded() takes a value below 128 here to mean that ASF is disabled.
constexpr U32 kMemMgmtCfg = 0xB58;
// Nonzero once the ASF firmware is up. The internal memory test steps around this word.
constexpr U32 kMemMailbox = 0xC00;

}  // namespace zvhr3

#endif
