/* The 86531/864xx family layer (nic_type 5): chip identification and shared memory, port
 * addresses, NVRAM layout, access and programming, the configuration blocks (boot agent,
 * storage boot, partitioning, NIV, port features, VLAN table) and the firmware inventory.
 * Predicates answer 1 or 0; operations answer ZVmapi status codes. */
#ifndef ZV_86531_H
#define ZV_86531_H

#include "zvmapi_adapter.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _ZV_ORBN_ADAPTER_INFO_EX;

/* ---- identification and shared memory */
BOOL IsB1(const ADAPTER_INFO *pAdapter);
BOOL IsB1_5(const ADAPTER_INFO *pAdapter);
BOOL IsB1x(const ADAPTER_INFO *pAdapter);
BOOL IsB2(const ADAPTER_INFO *pAdapter);
BOOL IsB3(const ADAPTER_INFO *pAdapter);
BOOL IsMultiPhy(const ADAPTER_INFO *pAdapter);
BOOL IsSFPInterface(const ADAPTER_INFO *pAdapter);
BOOL DevHasSfpInterface(const ADAPTER_INFO *pAdapter);
BOOL IsKessa_NPAR15(const ADAPTER_INFO *pAdapter);
BOOL IsKessa_MF_Weave10_Mode(const ADAPTER_INFO *pAdapter);
BOOL CanUpdateNPARMAC(const ADAPTER_INFO *pAdapter);
BOOL IsZavrenLX2(const ADAPTER_INFO *pAdapter);
/* Fills path_id, pf_id, uMaxPhyPorts, function_id, uPortDefaultCfg, uExtPhy, uExtPhy2 and
 * bit 12 of supported_flag; 98 when a register read fails. */
ZV_STATUS Identify86531Port(ADAPTER_INFO *pAdapter);
ZV_STATUS GetShmemBase2(ADAPTER_INFO *pAdapter, U32 *pBase);
U32 DEV86531_FUNC_NUM(const ADAPTER_INFO *pAdapter);
U32 DEV86531_PATH_NUM(const ADAPTER_INFO *pAdapter);
int DEV86531_is_4port(ADAPTER_INFO *pAdapter, U32 *pFlag);
int DEV86531_get_port_num(ADAPTER_INFO *pAdapter, U32 *pPort);
/* The function's pf_allocation word of the multi-function configuration; *val is left
 * untouched when a read fails. */
void get_num_vf_vc(ADAPTER_INFO *pAdapter, int *val);
/* PCIe speed and width, identity and management bits of an 86531-family function; the
 * chip-level record is not touched. */
ZV_STATUS ReadObc20VqdDrvInfo(struct _ZV_ORBN_ADAPTER_INFO_EX *pInfo, ADAPTER_INFO *pAdapter, void *pRsvd);
/* PCIe speed and width of an 867xx function, from the native driver. */
ZV_STATUS Get867XXPCIeInfo(ADAPTER_INFO *pAdapter);
/* Chip temperature in half degrees into temperature_in_half_celsius. */
ZV_STATUS get_curr_temperature(ADAPTER_INFO *pAdapter);

/* ---- addresses */
ZV_STATUS Get86531PermMacAddr(ADAPTER_INFO *pAdapter);
ZV_STATUS Get867XXPermMacAddr(ADAPTER_INFO *pAdapter);
ZV_STATUS ConfigNicPartMAC(ADAPTER_INFO *pAdapter);

/* ---- NVRAM layout and access (bytes in NVRAM order) */
ZV_STATUS Obc86531ReadEeprom(ADAPTER_INFO *pAdapter, U32 offset, void *buf, U32 len);
/* Reverses every whole word of `buf` in place, then writes it; `buf` stays reversed. */
ZV_STATUS Obc86531WriteEeprom(ADAPTER_INFO *pAdapter, U32 offset, void *buf, U32 len);
ZV_STATUS Get86531CfgOffsetLen(ADAPTER_INFO *pAdapter, U32 type, U32 *pOffset, U32 *pLen);
/* Reads and checks the 2024-byte head and (B2 and later) the 1088-byte path-1 copy. */
ZV_STATUS Obc86531RdTestNVRAM(ADAPTER_INFO *pAdapter, U8 *pImage, U8 *pPath1);
ZV_STATUS common_nvm_find_room(ADAPTER_INFO *pAdapter, U32 type, U32 len, U8 *pExtDir, U32 *pPos);
ZV_STATUS common_nvm_prog_image_in_extended_dir(ADAPTER_INFO *pAdapter, const U8 *pImage, U32 len);

/* ---- version texts: `text` holds ZV_FW_VER_TEXT_LEN bytes and is always terminated. The
 * image is read from the NVRAM at `addr`, or from `pImage` (imageLen bytes) when given. */
#define ZV_FW_VER_TEXT_LEN 49u
ZV_STATUS common_nvm_fw_ver_string(ADAPTER_INFO *pAdapter, U32 addr, U32 type, char *text,
                                   ZV_FW_INFO_86531 *pInfo, const U8 *pImage, U32 imageLen);
ZV_STATUS Get86531FwInfo(ADAPTER_INFO *pAdapter, ZV_FW_INFO_86531 *pInfo);
ZV_STATUS Get86531ExtVpd(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set86531ExtVpd(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);

/* ---- external PHY: downloads a PHY firmware file (20-byte header, then the data) into
 * the flash or ROM behind the port's external PHY of the file's type. 36 no such PHY, 228 a
 * download step failed, 229 invalid file, 230 PHY not accessible or the driver refused; the
 * caller holds the diagnostic lock. */
ZV_STATUS Write86531PhyFirmware(ADAPTER_INFO *pAdapter, const U8 *image, U32 length);

/* ---- boot agent and storage boot blocks */
ZV_STATUS Get86531WbaCfg(ADAPTER_INFO *pAdapter, ZV_WBA_PARAMS *pParams);
ZV_STATUS Set86531WbaCfg(ADAPTER_INFO *pAdapter, const ZV_WBA_PARAMS *pParams);
ZV_STATUS Get86531IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set86531IscsiCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);
ZV_STATUS Get86531FcoeCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 *pLen);
ZV_STATUS Set86531FcoeCfg(ADAPTER_INFO *pAdapter, U8 *pBuf, U32 uLen);

/* ---- partitioning and NIV */
ZV_STATUS Get86531NicPartCfg(ADAPTER_INFO *pAdapter, ZV_NIC_PART_CFG *pNicPart);
ZV_STATUS Set86531NicPartCfg(ADAPTER_INFO *pAdapter, ZV_NIC_PART_CFG *pNicPart);
/* Whether the NVRAM holds a partition block the record is read from (false: the record
 * holds the defaults the library builds). */
ZV_STATUS Get86531NicPartStored(ADAPTER_INFO *pAdapter, BOOL *pStored);
ZV_STATUS Get86531NivCfg(ADAPTER_INFO *pAdapter, ZV_NIV_CFG *pNivCfg);
ZV_STATUS Set86531NivCfg(ADAPTER_INFO *pAdapter, ZV_NIV_CFG *pNivCfg);
ZV_STATUS GetNivPortProfile(ADAPTER_INFO *pAdapter, ZV_NIV_PORT_PROFILES_CFG *pNivProfile);

/* ---- port features */
ZV_STATUS GetDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS SetDcbNvramCfg(ADAPTER_INFO *pAdapter, ZV_DCB_NVRAM_CFG *pCfg);
ZV_STATUS Get86531ResCfg(ADAPTER_INFO *pAdapter, ZV_RES_CFG *pResCfg);
ZV_STATUS Set86531ResCfg(ADAPTER_INFO *pAdapter, ZV_RES_CFG *pResCfg);
ZV_STATUS Get86531FLRCfg(ADAPTER_INFO *pAdapter, U32 *pFLRCfg);
ZV_STATUS Set86531FLRCfg(ADAPTER_INFO *pAdapter, U32 uFLRCfg);
BOOL IsSriovSupported(ADAPTER_INFO *pAdapter);
ZV_STATUS SriovSupport86531(ADAPTER_INFO *pAdapter, BOOL *pSupported);
ZV_STATUS GetSRIOVforSF(ADAPTER_INFO *pAdapter, U32 *pSriov, U32 *pNumOfVF);
ZV_STATUS SetSRIOVforSF(ADAPTER_INFO *pAdapter, U32 uSriov, U32 uNumOfVF);
ZV_STATUS GetSRIOVSwitchInfo(ADAPTER_INFO *pAdapter, ZV_SRIOV_SWITCH_INFO *pInfo);
ZV_STATUS GetSRIOVSwitchStats(ADAPTER_INFO *pAdapter, ZV_SRIOV_SWITCH_STATS *pStats);
ZV_STATUS GetSRIOVVFInfo(ADAPTER_INFO *pAdapter, U32 *pNumBuf, ZV_SRIOV_VF_INFO *pInfo);
ZV_STATUS GetSRIOVVFStats(ADAPTER_INFO *pAdapter, ZV_SRIOV_SWITCH_STATS *pStats, U32 uNumBuf,
                          ZV_SRIOV_VF_STATS *pVfStats);

/* ---- VLAN table */
ZV_STATUS Get86531NicVLanCfg(ADAPTER_INFO *pAdapter, ZV_NIC_VLAN_TABLE_CFG *pNicVlan);
ZV_STATUS Set86531NicVLanCfg(ADAPTER_INFO *pAdapter, ZV_NIC_VLAN_TABLE_CFG *pNicVlan);

#ifdef __cplusplus
}
#endif

#endif
