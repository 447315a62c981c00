/* The chip-family layers as the library base calls them. This folder holds their least
 * form: the routines the base needs a real answer from work; the rest answer 200
 * (feature not available). Every call is recorded (see zvmapi_family_calls). */
#ifndef ZVMAPI_FAMILY_H
#define ZVMAPI_FAMILY_H

#include "zvmapi_adapter.h"
#include "zvmapi_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Driver information record of the legacy Hr3 driver path (92 bytes). */
typedef struct {
  char driver[32];
  char version[32];
  char fw_version[28];
} ZV_HR3_DRVINFO;

ZV_STATUS GetDrvInfo(ADAPTER_INFO *pAdapter, ZV_HR3_DRVINFO *pInfo);
U32 GetEepromMaxAccessSize(ADAPTER_INFO *pAdapter, U32 uLen);
ZV_STATUS GetHrx3PermMacAddr(ADAPTER_INFO *pAdapter);
ZV_STATUS GetVrn2PermMacAddr(ADAPTER_INFO *pAdapter);
ZV_STATUS Get86531PermMacAddr(ADAPTER_INFO *pAdapter);
ZV_STATUS Get867XXPermMacAddr(ADAPTER_INFO *pAdapter);
void UpdateFcoeServiceName(ADAPTER_INFO *pAdapter);
BOOL IscsiDevBound(ADAPTER_INFO *pAdapter);
BOOL FcoeDeviceOnLine(ADAPTER_INFO *pAdapter);
U32 Hr3RegRd(ADAPTER_INFO *pAdapter, U32 reg, U32 *pVal);
U32 Hr3RegWr(ADAPTER_INFO *pAdapter, U32 reg, U32 val);
U32 Hr3PhyRd(ADAPTER_INFO *pAdapter, U32 reg, U32 *pVal);
U32 Hr3PhyWr(ADAPTER_INFO *pAdapter, U32 reg, U32 val);
U32 util_write_LocalCtrl(ADAPTER_INFO *pAdapter, U32 value);
U32 reg_read(ADAPTER_INFO *pAdapter, U32 reg, U32 *value);
U32 get_flash_size_b4(ADAPTER_INFO *pAdapter, U32 *size);
ZV_STATUS zv_native_diag_test_wrapper(ADAPTER_INFO *pAdapter, U32 test);
/* NVRAM transport of the family layers. */
ZV_STATUS Hr3ReadEeprom(ADAPTER_INFO *pAdapter, U32 offset, void *buf, U32 len);
ZV_STATUS Hr3WriteEeprom(ADAPTER_INFO *pAdapter, U32 offset, const void *buf, U32 len);
ZV_STATUS secure_nvm_read(const char *device, U32 offset, U32 len, void *buf, U32 flags);
/* Link status of a function: fills link_status (4 up, 5 down) of the record. */
ZV_STATUS RetrieveLinkStatus(ADAPTER_INFO *pAdapter, U32 *pLinkUp);

/* The diagnostic fronts the write-protected NVRAM write calls for the partner function;
 * their real form comes with the API fronts. */
ZV_STATUS ZVmapiInitDiag(U32 handle);
ZV_STATUS ZVmapiUnInitDiag(U32 handle);

/* The call record: one line "name service nic_type" per call, oldest first. */
const char *zvmapi_family_calls(void);
void zvmapi_family_clear_calls(void);
/* Sets the status a recorded stub returns instead of its default; "" resets all. */
void zvmapi_family_set_status(const char *name, U32 status);

#ifdef __cplusplus
}
#endif

#endif
