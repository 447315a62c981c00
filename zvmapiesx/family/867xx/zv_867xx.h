/* The 867xx family layer (nic_type 6; sub-families by `flags`: 16 Kite, 32 Wren, 64 KiteP):
 * chip access and the management firmware's public area, the NVM directory and put-file, the
 * NVM_CFG1 image, port identification, NVM options on both roads, partitioning, boot agent,
 * DCB, SR-IOV and storage-boot configuration, the firmware inventory, and the runtime RoCE,
 * FEC, link and transceiver data. Everything reaches the adapter through the native driver
 * channel. Predicates answer 1 or 0; operations answer ZVmapi status codes. */
#ifndef ZV_867XX_H
#define ZV_867XX_H

#include "b4_layout.h"
#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_867XX_KITE 16u
#define ZV_867XX_WREN 32u
#define ZV_867XX_KITEP 64u

/* ---- chip access and the public area */
/* One register word with hwfn 0; the channel's status (logged) on failure. */
U32 reg_read(ADAPTER_INFO *pAdapter, U32 reg, U32 *value);
U32 get_mcp_public_base_addr(ADAPTER_INFO *pAdapter, U32 *pBase);
/* A word of port `port`'s public section at `offset`; 98 when the area is not published. */
U32 read_mcp_public(ADAPTER_INFO *pAdapter, U32 port, U32 offset, U32 *value);
/* The whole public area; sections shorter than the record fill their leading bytes. */
U32 read_mcp_public_data(ADAPTER_INFO *pAdapter, mcp_public_data *pPub);
/* The same readers over the function's kept words (kept.h): each word is read once until
 * the library changes an 867xx adapter. */
U32 kept_read_mcp_public(ADAPTER_INFO *pAdapter, U32 port, U32 offset, U32 *value);
U32 kept_read_mcp_public_data(ADAPTER_INFO *pAdapter, mcp_public_data *pPub);
/* A word of the public global section at `offset`, kept, as the whole-area read leaves it
 * in `global` (0 when a read fails or the section is shorter). */
U32 kept_public_global(ADAPTER_INFO *pAdapter, U32 offset);
/* Shared-memory function index of PCI function number f (device x 8 + function). */
U8 SHMEM_FUNC(const ADAPTER_INFO *pAdapter, const mcp_public_data *pPub, U32 f);
/* Flash size in bytes: 0, or 1 when the register cannot be read (size untouched). */
U32 get_flash_size_b4(ADAPTER_INFO *pAdapter, U32 *size);
/* Sets or clears the no-Wake-on-LAN bit 0x2000 of supported_flag: 0, 98, 36. */
ZV_STATUS get_867xx_wol_capability(ADAPTER_INFO *pAdapter);
ZV_STATUS zv_native_diag_test_wrapper(ADAPTER_INFO *pAdapter, U32 test);
BOOL IsZV867xx4Port1G10GDevice(const ADAPTER_INFO *pAdapter);
BOOL IsB4TelvioAdapter(const ADAPTER_INFO *pAdapter);
BOOL WrenCheckiWARPCap(const ADAPTER_INFO *pAdapter);

/* ---- NVM: reads, put-file, directory */
ZV_STATUS secure_nvm_read(const char *device, U32 offset, U32 len, void *buf, U32 flags);
ZV_STATUS nvm_read(const char *device, U32 offset, U32 len, void *buf);
/* 0 when NVM offset 0 holds 0x669955AA, else 58. */
ZV_STATUS ValidateNvmMagicValue(ADAPTER_INFO *pAdapter);
ZV_STATUS secure_nvm_upgrade_begin(const char *device, U32 command);
/* 29 unless the record's version is 1. */
ZV_STATUS secure_nvm_upgrade_begin_ex(const char *device, ZV_NVM_UPG_START_EX command);
ZV_STATUS secure_nvm_write_data(const char *device, U32 code, U32 offset, const U8 *data, U32 length);
ZV_STATUS secure_nvm_write_data_internal(const char *device, U32 offset, const U8 *data, U32 length);
ZV_STATUS secure_nvm_write_data_phy(const char *device, U32 code, U32 offset, const U8 *data, U32 length);
/* PHY firmware, then the completion poll: 0 when the PHY took the image, 1 otherwise. */
ZV_STATUS secure_nvm_write_data_internal_phy(U32 offset, const U8 *image, U32 length, ADAPTER_INFO adapter);
ZV_STATUS b4_ext_phy_upgrade_status(ADAPTER_INFO *pAdapter, U32 *pStatus);
/* The NVM form of CRC-32 (words little-endian, each fed most significant byte first). */
void compute_crc_from_buf(const void *buf, U32 len, U32 *pCrc);
/* A directory read that failed (the channel's NVRAM read failure): never taken for a copy that
 * is not usable, nor for an image that is not there. */
#define B4_DIR_UNREAD 59u
/* 0 when copy 0 (DIR1) or 1 (DIR2) holds a matching CRC for `num_images`, B4_DIR_UNREAD, else 1. */
U32 validate_dir(const char *device, U32 copy, U32 num_images);
/* 0, 1 when no copy is usable, or B4_DIR_UNREAD. */
U32 get_active_dir(const char *device, U32 *pCopy, U32 *pParity);
/* Allocates 4096 bytes into *ppDir in every case (the caller frees them) and fills them with
 * the directory in force, or the one-entry directory when no copy is usable; B4_DIR_UNREAD
 * when a copy could not be read. */
U32 alloc_and_get_nvm_dir(const char *device, nvm_dir **ppDir);
/* 0 found, 1 not found, or the load status (B4_DIR_UNREAD: not read); `dir` may be null. */
U32 nvm_find_image(const char *device, U32 type, U32 *pStart, U32 *pLen, const nvm_dir *dir);
U32 nvm_find_image_and_index(const char *device, U32 type, U32 *pStart, U32 *pLen, U32 *pIndex,
                             const nvm_dir *dir);
/* Stores an image by put-file under its g_image_table option ("-cfg", ...): 0 or 1. */
U32 nvm_store_cfg(const char *device, const char *option, const void *data, U32 len);
/* External-PHY firmware version text of the function's port ("%d.%d.%d\n"). */
ZV_STATUS b4_get_ext_phy_fw_version(ADAPTER_INFO *pAdapter, char *text, U32 size);

/* ---- NVM_CFG1 */
U32 get_nvm_cfg_addr(ADAPTER_INFO *pAdapter, U32 *pAddr);
U32 get_nvm_cfg1_addr(ADAPTER_INFO *pAdapter, U32 *pAddr);
/* The runtime copy, 1060 register words; kept_: of the function's kept words. */
U32 read_nvm_cfg1(ADAPTER_INFO *pAdapter, nvm_cfg1 *pCfg);
U32 kept_read_nvm_cfg1(ADAPTER_INFO *pAdapter, nvm_cfg1 *pCfg);
/* The stored copy of image type 10 (or 26), 4240 bytes whatever the directory's length. */
U32 read_stored_nvm_cfg1(ADAPTER_INFO *pAdapter, U32 type, nvm_cfg1 *pCfg, const nvm_dir *dir);

/* ---- identification */
/* Refreshes the identity fields of the record; fills the buffers a caller passes with the
 * runtime NVM_CFG1 and the public area. It reads through the function's kept words, and of
 * the runtime copy only the words it uses when no buffer is passed. 0, or the register
 * probe's status. */
ZV_STATUS Identify867XXPort(ADAPTER_INFO *pAdapter, nvm_cfg1 *pCfg, mcp_public_data *pPub);
ZV_STATUS Update867xxAdapterInfo(ADAPTER_INFO *pAdapter);
void Update867XXSpeed(ADAPTER_INFO *pAdapter, const mcp_public_data *pPub);
ZV_STATUS get_curr_temperature_b4(ADAPTER_INFO *pAdapter);

/* ---- NVM options */
ZV_STATUS zv_kitep_get_nvm_cfg_option_length_list(ADAPTER_INFO *pAdapter, U32 count, ZV_NVM_CFG_OPTION_LENGTH *list);
ZV_STATUS zv_kitep_get_nvm_cfg_option(ADAPTER_INFO *pAdapter, U32 option, U32 flags, U32 entity, U8 *value,
                                      U32 length);
ZV_STATUS zv_kitep_get_nvm_cfg_list(ADAPTER_INFO *pAdapter, U32 count, ZV_NVM_CFG_OPTION *list);
ZV_STATUS zv_kitep_set_nvm_cfg_option(ADAPTER_INFO *pAdapter, U32 option, U32 flags, U32 entity, const U8 *value,
                                      U32 length, BOOL last);
ZV_STATUS zv_kitep_set_nvm_cfg_list(ADAPTER_INFO *pAdapter, U32 count, ZV_NVM_CFG_OPTION *list);
ZV_STATUS zv_kitep_restore_nvm_cfg_default(ADAPTER_INFO *pAdapter);
ZV_STATUS GetKitePNvmCfgConfig(ADAPTER_INFO *pAdapter, kitep_nvm_cfg_options *pOpts);
ZV_STATUS GetKitePNvmCfgConfigWba(ADAPTER_INFO *pAdapter, kitep_nvm_cfg_options *pOpts);
ZV_STATUS zv_legacy_get_nvm_cfg_length_list(ADAPTER_INFO *pAdapter, U32 count, ZV_NVM_CFG_OPTION_LENGTH *list);
ZV_STATUS zv_legacy_get_nvm_cfg_list(ADAPTER_INFO *pAdapter, U32 count, ZV_NVM_CFG_OPTION *list);
ZV_STATUS zv_legacy_set_nvm_cfg_list(ADAPTER_INFO *pAdapter, U32 count, ZV_NVM_CFG_OPTION *list);

/* ---- partitioning */
U32 GetAdjustedFuncCap(ADAPTER_INFO *pAdapter, U32 index, U32 funcCap, U32 devCaps);
void GetMACAddress_Internal(U64 *pMac, U32 hi, U32 lo);
ZV_STATUS Get867XXNicPartCfg(ADAPTER_INFO *pAdapter, ZV_867XX_NIC_PART_CFG *pNicPart);
ZV_STATUS GetKitePNicPartCfg(ADAPTER_INFO *pAdapter, ZV_867XX_NIC_PART_CFG *pNicPart);
ZV_STATUS Set867XXNicPartCfg(ADAPTER_INFO *pAdapter, ZV_867XX_NIC_PART_CFG *pNicPart);
ZV_STATUS SetKitePNicPartCfg(ADAPTER_INFO *pAdapter, ZV_867XX_NIC_PART_CFG *pNicPart);
U32 CountNicPartNVMCfgValues(const kitep_nvm_cfg_options *pNew, const kitep_nvm_cfg_options *pOld, U32 *pCount);
U32 FillNicPartNVMCfgValues(const kitep_nvm_cfg_options *pNew, const kitep_nvm_cfg_options *pOld,
                            ZV_NVM_CFG_OPTION *list);
U32 PrintNicPartNVMCfgValues(const kitep_nvm_cfg_options *pOpts);

/* ---- boot agent, DCB, SR-IOV, storage boot */
ZV_STATUS Get867XXWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set867XXWbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
ZV_STATUS Get867XXKitePWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS GetKitePrimeWbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS SetKitePWbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
ZV_STATUS Get867XXDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS Set867XXDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS GetKitePDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS SetKitePDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS GetSRIOVforSF867XX(ADAPTER_INFO *pAdapter, U32 *pSriov, U32 *pNumOfVF);
ZV_STATUS GetSRIOVforSFKiteP(ADAPTER_INFO *pAdapter, U32 *pSriov, U32 *pNumOfVF);
ZV_STATUS Set867XXSRIOVforSF(ADAPTER_INFO *pAdapter, U32 uSriov, U32 uNumOfVF);
ZV_STATUS SetKitePSRIOVforSF(ADAPTER_INFO *pAdapter, U32 uSriov, U32 uNumOfVF);
ZV_STATUS Get867XXIscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set867XXIscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);
ZV_STATUS Get867XXFcoeCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set867XXFcoeCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);

/* ---- firmware inventory and VPD */
ZV_STATUS Get867XXFwInfo(ADAPTER_INFO *pAdapter, ZV_FW_INFO_867XX *pInfo);
ZV_STATUS Get867XXFwInfoEx(ADAPTER_INFO *pAdapter, ZV_FW_INFO_867XX_EX *pInfo);
/* Version text of one image (an empty text when it cannot be read); `text` holds `size`. */
void read_fw_version(ADAPTER_INFO *pAdapter, U32 type, U32 start, const nvm_dir *dir, char *text, U32 size);
ZV_STATUS image_read(ADAPTER_INFO *pAdapter, BOOL fromMemory, U32 start, U32 offset, U32 len, void *out);
ZV_STATUS UpdateEFIVersion(ADAPTER_INFO *pAdapter, U32 version);
ZV_STATUS get_vpd_info_from_image(ADAPTER_INFO *pAdapter, const nvm_dir *dir, ZV_867XX_VPD_TABLE_T *pVpd);

/* ---- runtime values, link data and transceiver pages */
int GetRoCECurVal(ADAPTER_INFO *pAdapter, char *pCurVal, U32 *pCurValLen);
int GetRoCECurMtuVal(ADAPTER_INFO *pAdapter, char *pCurVal, U32 *pCurValLen);
int GetFECCurVal(ADAPTER_INFO *pAdapter, char *pCurVal, U32 *pCurValLen);
int SetFECModeCurVal(ADAPTER_INFO *pAdapter, const char *pNewVal);
U32 GetRoCEStatusEnumFromSysfs(ADAPTER_INFO *pAdapter, char *pParamEnum, U32 *pParamEnumLen);
U32 GetRoCEMtuEnumFromSysfs(ADAPTER_INFO *pAdapter, char *pParamEnum, U32 *pParamEnumLen);
U32 get_fec_data(ADAPTER_INFO *pAdapter, U32 *type, U32 *core_err, U32 *uncore_err);
/* The link diagnostic record (link_dump_data of zv_stats.h). */
struct _link_dump_data;
U32 get_link_data(ADAPTER_INFO *pAdapter, struct _link_dump_data *dump);
U32 get_master_lane_for_port(ADAPTER_INFO *pAdapter, U32 port, U32 *lane, const nvm_cfg1 *cfg,
                             const link_dump *dump);
ZV_STATUS B4_SFP_Decode_Cmd(ADAPTER_INFO *pAdapter, ZV_DMIDATA *data);
ZV_STATUS B4_SFP_Decode_Cmd_internal(ADAPTER_INFO *pAdapter, ZV_DMIDATA *data);

#ifdef __cplusplus
}
#endif

#endif
