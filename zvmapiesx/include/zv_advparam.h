/* Current values of a function's advanced parameters as decimal text, read from and written
 * to the device (ethtool on the driver's character device, the native 864xx channel, the
 * private MTU request), every value recorded in the function's advParam file; and the
 * restore of the recorded values at library start. */
#ifndef ZV_ADVPARAM_H
#define ZV_ADVPARAM_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ifreq;
struct ethtool_cmd;
struct ethtool_wolinfo;
struct ethtool_coalesce;
struct ethtool_pauseparam;
struct ethtool_ringparam;

/* The keys re-applied at library start, in order. */
extern const char *const B3AdvParamKeyList[8];

/* Reader contract: pCurVal (when given) is emptied, the needed length (text length + 1)
 * goes to *pCurValLen; -2 when pCurVal is given and *pCurValLen was smaller (nothing
 * copied), -1 when the device cannot be asked or the key is unknown, else 0 (or 1). */
int GetCurrentVal(ADAPTER_INFO *pAdapter, const char *pParamKey, char *pCurVal, U32 *pCurValLen);
/* Writer contract: 0 applied; 16 value refused or not recordable; 200 not available on this
 * function; 201 recorded but not in force now; -1 other failure; native flow control
 * answers the channel's status. */
int SetCurrentVal(ADAPTER_INFO *pAdapter, const char *pParamKey, const char *pNewVal);

/* Re-applies the recorded values to every 7412 and 86531..864xx function of the physical
 * list. Called by the first library start with the library lock held; 0. */
int RestoreAdvNicParameters(void);
/* The same for the list that starts at `head`. */
int zv_restore_adv_params(ADAPTER_INFO *head);
/* How many values the restores of this process set on a device. */
unsigned zv_restored_adv_params(void);

/* Device access. */
int send_ethtool_ioctl(ADAPTER_INFO *pAdapter, struct ifreq *pIfr);
int zv_ethtool_request(ADAPTER_INFO *pAdapter, void *record);
int EthtoolGetSettingsInfo(ADAPTER_INFO *pAdapter, struct ethtool_cmd *pEcmd);
int EthtoolGetWolInfo(ADAPTER_INFO *pAdapter, struct ethtool_wolinfo *pEwol);
int NicSupportedWolMagic(ADAPTER_INFO *pAdapter, U32 *pSupportedWolMagic);
int EthtoolGetIntCoalesceInfo(ADAPTER_INFO *pAdapter, struct ethtool_coalesce *pEcoalesce);
int EthtoolGetFlowControlInfo(ADAPTER_INFO *pAdapter, struct ethtool_pauseparam *pEpause);
int EthtoolGetRingBufferInfo(ADAPTER_INFO *pAdapter, struct ethtool_ringparam *pEring);
int EthtoolSetRingBufferInfo(ADAPTER_INFO *pAdapter, struct ethtool_ringparam *pEring);
int EthtoolGetChecksumOffloadInfo(ADAPTER_INFO *pAdapter, U32 *pRxChksum, U32 *pTxChksum);
int EthtoolGetScatterGatherInfo(ADAPTER_INFO *pAdapter, U32 *pScatterGather);
int EthtoolGetTcpSegOffloadInfo(ADAPTER_INFO *pAdapter, U32 *pTcpSegOffload);
/* SpeedDuplex code of the physical link speed, for a partition reporting another speed. */
int fix_npar_speed(ADAPTER_INFO *pAdapter, char *curValBuf);

/* Sets the link speed to maxBW percent of the current one; the ioctl result. */
int EthtoolSetSpeedWithBW(ADAPTER_INFO *pAdapter, U16 maxBW);
/* *pLinkStatus 1 when the link is up, else 0; the ioctl result. */
int EthtoolGetLinkStatus(ADAPTER_INFO *pAdapter, U32 *pLinkStatus);

/* Driver-version checks of the NVM option fronts: 0, or 5 for a null argument. */
ZV_STATUS zv_chk_drvr_for_nvm_cfg(ADAPTER_INFO *pAdapter, U32 *support);
ZV_STATUS zv_chk_drvr_for_nvm_default_restore(ADAPTER_INFO *pAdapter, U32 *support);

/* A writer's value text: digits only (empty reads as 0) and within 32 bits. */
BOOL zv_parse_param_value(const char *text, U32 *value);

#ifdef __cplusplus
}
#endif

#endif
