/* The chip-family layers as the library base calls them. This folder holds their least
 * form: the routines the base needs a real answer from work; the rest answer 200
 * (feature not available). Every call is recorded (see zvmapi_family_calls). */
#ifndef ZVMAPI_FAMILY_H
#define ZVMAPI_FAMILY_H

#include "zv_family.h"
#include "zvmapi_family_fronts.h"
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

/* The legacy Hr3 driver's information file ("/proc/net/nicinfo/<name>.info") read into
 * `info` (at most `size` bytes); non-zero on success, 0 for any driver other than
 * "obc6830" or when the file cannot be read. */
U32 GetDrvInfo(void *pAdapter, void *info, U32 size);
U32 GetEepromMaxAccessSize(ADAPTER_INFO *pAdapter, U32 uLen);
ZV_STATUS GetHrx3PermMacAddr(ADAPTER_INFO *pAdapter);
U32 Hr3RegRd(ADAPTER_INFO *pAdapter, U32 reg, U32 *pVal);
U32 Hr3RegWr(ADAPTER_INFO *pAdapter, U32 reg, U32 val);
U32 Hr3PhyRd(ADAPTER_INFO *pAdapter, U32 reg, U32 *pVal);
U32 Hr3PhyWr(ADAPTER_INFO *pAdapter, U32 reg, U32 val);
U32 util_write_LocalCtrl(ADAPTER_INFO *pAdapter, U32 value);

/* The diagnostic fronts the write-protected NVRAM write calls for the partner function. */
#include "zv_fronts.h"

/* The call record: one line "name service nic_type" per call, oldest first. */
const char *zvmapi_family_calls(void);
void zvmapi_family_clear_calls(void);
/* Sets the status a recorded stub returns instead of its default; "" resets all. */
void zvmapi_family_set_status(const char *name, U32 status);
/* For the stubs of other files: record a call; the status set for `name`, else `def`. */
void zvmapi_family_record(const char *name, const ADAPTER_INFO *p);
U32 zvmapi_family_answer(const char *name, U32 def);

/* Identification, inventory and diagnostic routines of the family layers. */
void ChkWriteProtect(ADAPTER_INFO *pAdapter);
ZV_STATUS Identify6830Port(ADAPTER_INFO *pAdapter);
U32 GetInternalMemSize(ADAPTER_INFO *pAdapter);
int IsPCIE(ADAPTER_INFO *pAdapter);
struct _ZV_ORBN_ADAPTER_INFO;
void Get6830PciBusInfo(ADAPTER_INFO *pAdapter, struct _ZV_ORBN_ADAPTER_INFO *pInfo);
int IsASFPossible(ADAPTER_INFO *pAdapter);
BOOL IsHarrow3(ADAPTER_INFO *pAdapter);
BOOL IsWYST(ADAPTER_INFO *pAdapter);
BOOL HasMPE(ADAPTER_INFO *pAdapter);
U32 ShutdownMPE(ADAPTER_INFO *pAdapter);
U32 ResetMPE(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagSuspendDrv(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagResumeDriver(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestRegisters(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestMii(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestIntMemory(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestExtMemory(ADAPTER_INFO *pAdapter, U32 size);
ZV_STATUS Hr3diagTestInterrupt(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestLoopBack(ADAPTER_INFO *pAdapter, U32 type);
ZV_STATUS Hr3diagTestCPU(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3diagTestLEDs(ADAPTER_INFO *pAdapter, U32 duration);
ZV_STATUS Hr3diagTestEEPROM(ADAPTER_INFO *pAdapter);
ZV_STATUS Hr3DiagTestASF(ADAPTER_INFO *pAdapter);


#ifdef __cplusplus
}
#endif

#include "zvmapi_family_data.h"

#endif
