/* The stored configuration of an adapter (offload resources, NIC partitioning and its MAC
 * addresses, the VLAN table, the extended VPD, NIV, function-level reset, SR-IOV, the DCB
 * setting in NVRAM, the runtime LLDP and DCBX parameters) and the 867xx fronts (firmware
 * inventory, partitioning, transceiver pages, the secure NVM upgrade start, NVM
 * configuration options). The records are those of zvmapi_config.h; these calls pass them
 * to the chip-family layer unchanged. */
#ifndef ZV_CONFIG_FRONTS_H
#define ZV_CONFIG_FRONTS_H

#include "zv_inventory.h"
#include "zvmapi_config.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- every family that has them */
ZV_STATUS ZVmapiGetResourceConfig(U32 handle, ZV_RES_CFG *pResCfg);
ZV_STATUS ZVmapiSetResourceConfig(U32 handle, ZV_RES_CFG *pResCfg);
ZV_STATUS ZVmapiGetNicPartCfg(U32 handle, ZV_NIC_PART_CFG *pNicPart);
ZV_STATUS ZVmapiSetNicPartCfg(U32 handle, ZV_NIC_PART_CFG *pNicPart);
/* Whether the NVRAM holds a partition block ZVmapiGetNicPartCfg reads (false: it answers the
 * defaults). */
ZV_STATUS ZVmapiGetNicPartCfgStored(U32 handle, BOOL *pStored);
ZV_STATUS ZVmapiConfigNicPartMAC(U32 handle);
ZV_STATUS ZVmapiGetVLANTableCfg(U32 handle, ZV_NIC_VLAN_TABLE_CFG *pVlanTable);
ZV_STATUS ZVmapiSetVLANTableCfg(U32 handle, ZV_NIC_VLAN_TABLE_CFG *pVlanTable);
/* *pLen: the buffer size in, the bytes read out. */
ZV_STATUS ZVmapiGetExtVPD(U32 handle, U8 *pBuf, U32 *pLen);
/* uLen bytes, a nonzero multiple of 4. */
ZV_STATUS ZVmapiSetExtVPD(U32 handle, U8 *pBuf, U32 uLen);
ZV_STATUS ZVmapiGetNivCfg(U32 handle, ZV_NIV_CFG *pNivCfg);
ZV_STATUS ZVmapiSetNivCfg(U32 handle, ZV_NIV_CFG *pNivCfg);
ZV_STATUS ZVmapiGetNivPortProfile(U32 handle, ZV_NIV_PORT_PROFILES_CFG *pNivProfile);
/* *pFLRCfg: 1 enabled, 0 disabled. */
ZV_STATUS ZVmapiGetFLRCfg(U32 handle, U32 *pFLRCfg);
ZV_STATUS ZVmapiSetFLRCfg(U32 handle, U32 uFLRCfg);
ZV_STATUS ZVmapiGetDcbNvramCfg(U32 handle, ZV_DCB_NVRAM_CFG *pDcbNvramCfg);
/* 0 or 201 (takes effect after a reboot) on success. */
ZV_STATUS ZVmapiSetDcbNvramCfg(U32 handle, ZV_DCB_NVRAM_CFG *pDcbNvramCfg);
ZV_STATUS ZVmapiGetSRIOVforSF(U32 handle, U32 *pSriov, U32 *pNumOfVF);
ZV_STATUS ZVmapiSetSRIOVforSF(U32 handle, U32 uSriov, U32 uNumOfVF);
ZV_STATUS ZVmapiGetSRIOVSwitchInfo(U32 handle, ZV_SRIOV_SWITCH_INFO *pSwitchInfo);
ZV_STATUS ZVmapiGetSRIOVSwitchStats(U32 handle, ZV_SRIOV_SWITCH_STATS *pSwitchStats);
ZV_STATUS ZVmapiGetSRIOVVFInfo(U32 handle, U32 *pNumBuf, ZV_SRIOV_VF_INFO *pVFInfo);
ZV_STATUS ZVmapiGetSRIOVVFStats(U32 handle, ZV_SRIOV_SWITCH_STATS *pCurSwitchStats, U32 uNumBuf,
                                ZV_SRIOV_VF_STATS *pVFStats);
/* The function's virtual-function count into *val (0 when it cannot be read); storage
 * children are searched only for a pNicInfoEx of version 9 or later. */
ZV_STATUS ZVmapiGetSRIOVVFVC(U32 handle, ZV_ADAPTER_INFO_EX *pNicInfoEx, U32 *val);
ZV_STATUS ZVmapiGetLldpParams(U32 handle, ZV_LLDP_PARAMS *pLldpParams);
ZV_STATUS ZVmapiGetDcbxParams(U32 handle, ZV_DCBX_PARAMS *pDcbxParams);
ZV_STATUS ZVmapiGetDcbxCfgParams(U32 handle, ZV_DCBX_PARAMS *pDcbxParams);
ZV_STATUS ZVmapiSetDcbxCfgParams(U32 handle, ZV_DCBX_PARAMS *pDcbxParams);
ZV_STATUS ZVmapiCommitDcbxCfgParams(U32 handle, ZV_DCBX_PARAMS *pDcbxParams);
/* Not served on this platform: 200 for any arguments. */
ZV_STATUS ZVmapiGetISCSIConfig2(U32 handle, ZVMAPI_ISCSI_CONFIG_LNX *pConfig, U32 *pNumCfg);
ZV_STATUS ZVmapiSetISCSIConfig2(U32 handle, ZVMAPI_ISCSI_CONFIG_LNX *pConfig, U32 numCfg);
ZV_STATUS ZVmapiGetISCSIRuntimeIPCount(ZV_ISCSI_IP_COUNT *pIpCount, U32 uCount);
ZV_STATUS ZVmapiGetISCSIRuntimeIP(ZV_ISCSI_IPV4_RT **ppIPv4, U32 uIPv4Len, ZV_ISCSI_IPV6_RT **ppIPv6, U32 uIPv6Len);

/* ---- 867xx (nic_type 6) */
ZV_STATUS ZVmapiGet867XXFwInfo(U32 handle, ZV_FW_INFO_867XX *pFwInfo);
ZV_STATUS ZVmapiGet867XXFwInfoEx(U32 handle, ZV_FW_INFO_867XX_EX *pFwInfo);
ZV_STATUS ZVmapiGet867XXNicPartCfg(U32 handle, ZV_867XX_NIC_PART_CFG *pNicPart);
ZV_STATUS ZVmapiSet867XXNicPartCfg(U32 handle, ZV_867XX_NIC_PART_CFG *pNicPart);
ZV_STATUS ZVmapiGetDecodedSFPData(U32 handle, ZV_DMIDATA *pData);
/* Open a secure NVM put-file session (command ZV_NVM_UPG_*); the caller holds the
 * diagnostic lock and gives the NVRAM access key. */
ZV_STATUS ZVmapiSecureNvmUpgradeStart(U32 handle, U32 command, const char *pChk);
/* 29 when the record's version is not 1. */
ZV_STATUS ZVmapiSecureNvmUpgradeStartEx(U32 handle, ZV_NVM_UPG_START_EX command, const char *pChk);
/* NVM configuration options, per option through the driver or in the stored image; the
 * caller holds the diagnostic lock. One option with default_cfg 1 asks for the factory
 * defaults (200 where the driver cannot restore them). */
ZV_STATUS ZVmapiGetNvmCFGOptions(U32 handle, U32 option_count, ZV_NVM_CFG_OPTION *NvmCFg);
ZV_STATUS ZVmapiGetNvmCFGOptionsLength(U32 handle, U32 option_count, ZV_NVM_CFG_OPTION_LENGTH *NvmCFg);
ZV_STATUS ZVmapiSetNvmCFGOptions(U32 handle, U32 option_count, ZV_NVM_CFG_OPTION *NvmCFg);
/* How the function's NVM configuration is reached: ZV_CONFIG_METHOD_OPTIONS (per option
 * through the driver) or ZV_CONFIG_METHOD_IMAGE (the library edits the stored image; every
 * family but the 867xx one). */
#define ZV_CONFIG_METHOD_IMAGE 0u
#define ZV_CONFIG_METHOD_OPTIONS 1u
ZV_STATUS ZVmapiGetConfigMethod(U32 handle, U32 *val);

#ifdef __cplusplus
}
#endif

#endif
