// The boot-device checks, and the least form of the Hr3 operations behind the firmware,
// NVRAM, boot, extended-VPD, ASF and management-processor fronts. No Hr3 function is ever
// managed, so the Hr3 predicates answer 0 and its operations "not supported".
#include "stub_record.h"
#include "zv_lifecycle.h"
#include "zvmapi_family_fronts.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

constexpr U32 kIscsiBoot = 0x8;
constexpr U32 kIscsiBootHba = 0x400;
constexpr U32 kIscsiBootNdis = 0x800;
constexpr U32 kFcoeBoot = 0x4000;

// The boot bits of the function with that handle (its parent's for a storage child); false
// when no list holds the handle.
bool bootBits(const char *check, U32 handle, U32 *bits) {
  if (xmapi.global_lock == -1) return false;
  LockEnter(xmapi.global_lock);
  ADAPTER_INFO snap;
  ADAPTER_INFO *a = FindAdapter(handle, xmapi.phy_list_head, &snap);
  if (!a) a = FindAdapter(handle, xmapi.iscsi_list_head, &snap);
  if (!a) a = FindAdapter(handle, xmapi.fcoe_list_head, &snap);
  if (a) {
    const U32 t = a->adapter.nic_type;
    const ADAPTER_INFO *src = (t == ZV_NIC_ISCSI || t == ZV_NIC_FCOE) && a->vqd ? a->vqd : a;
    *bits = src->supported_flag;
  }
  LockLeave(xmapi.global_lock);
  if (!a) LogMsg(ZVMAPI_LOG_DEBUG, "%s() invalid adapter handle (%lu)", check, (unsigned long)handle);
  return a != nullptr;
}

U32 bootCheck(const char *check, U32 handle, U32 all, U32 any) {
  U32 bits = 0;
  if (!bootBits(check, handle, &bits)) return 4;
  return (bits & all) == all && (bits & any) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

U32 IsBootDev(U32 handle) { return bootCheck(__func__, handle, 0, kIscsiBoot | kFcoeBoot); }
U32 IsISCSIBootDevNDIS(U32 handle) { return bootCheck(__func__, handle, kIscsiBoot | kIscsiBootNdis, kIscsiBoot); }
U32 IsISCSIBootDevHBA(U32 handle) { return bootCheck(__func__, handle, kIscsiBoot | kIscsiBootHba, kIscsiBoot); }
U32 IsFcoeBootDevHBA(U32 handle) { return bootCheck(__func__, handle, kFcoeBoot, kFcoeBoot); }

BOOL IsSolvane(ADAPTER_INFO *) { return 0; }
BOOL IsLegacyBootCode(ADAPTER_INFO *) { return 0; }
BOOL IsMPERunning(ADAPTER_INFO *) { return 0; }
BOOL SB_NvramIsSelfboot(ADAPTER_INFO *) { return 0; }
BOOL HW_SB_NvramIsSelfboot(ADAPTER_INFO *) { return 0; }
BOOL SB2_OTPIsSelfbootII(ADAPTER_INFO *) { return 0; }
int NicUseNVRAM(ADAPTER_INFO *) { return 1; }

U32 Hr3MemRd(ADAPTER_INFO *p, U32, U32 *) { ZV_RECORDED(p, 0); }
U32 Hr3MemWr(ADAPTER_INFO *p, U32, U32) { ZV_RECORDED(p, 0); }
U32 ReadObcBAR1(ADAPTER_INFO *p, U32, U32 *, U32) { ZV_RECORDED(p, 0); }
ZV_STATUS GetFWVerDesc(ADAPTER_INFO *p, ZV_FW_INFO *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS GetPXEVerDesc(ADAPTER_INFO *p, ZV_FW_INFO *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS Get6830IscsiCfg(ADAPTER_INFO *p, U8 *, U32 *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS Set6830IscsiCfg(ADAPTER_INFO *p, U8 *, U32) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS Get6830WbaCfg(ADAPTER_INFO *p, ZV_WBA_PARAMS *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS Set6830WbaCfg(ADAPTER_INFO *p, const ZV_WBA_PARAMS *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS Get6830ExtVpd(ADAPTER_INFO *p, U8 *, U32 *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS Set6830ExtVpd(ADAPTER_INFO *p, U8 *, U32) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS GetAsfInfo(ADAPTER_INFO *p, void *, U8 *, U8 *, U32 *, U32 *) {
  ZV_RECORDED(p, ZVMAPI_ASF_NOT_CONFIGURED);
}
ZV_STATUS GetNvramAsfReady(ADAPTER_INFO *p, void *, U32) { ZV_RECORDED(p, ZVMAPI_ASF_NOT_CONFIGURED); }
ZV_STATUS GetMgmtEnableState(ADAPTER_INFO *p, void *, U32 *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS CommitMgmtEnableState(ADAPTER_INFO *p, U32, void *) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }
ZV_STATUS SendMpeEvent(ADAPTER_INFO *p, U8, U8, U8, const U32 *, U32) { ZV_RECORDED(p, 232); }
ZV_STATUS ReadMPE(ADAPTER_INFO *p, U32, U32 *) { ZV_RECORDED(p, 8); }
ZV_STATUS GetMgmtDataLen(ADAPTER_INFO *p, U32 *, void *, S32 *) { ZV_RECORDED(p, ZVMAPI_ST_NOT_AVAILABLE); }
ZV_STATUS GetMgmtWebDataLen(ADAPTER_INFO *p, U32 *, void *, S32 *) { ZV_RECORDED(p, ZVMAPI_ST_NOT_AVAILABLE); }
ZV_STATUS GetMgmtCfgLen(ADAPTER_INFO *p, U32 *, void *, S32 *, U32 *) { ZV_RECORDED(p, ZVMAPI_ST_NOT_AVAILABLE); }
ZV_STATUS GetMgmtCfg(ADAPTER_INFO *p, U32 *, U32) { ZV_RECORDED(p, ZVMAPI_ST_NOT_AVAILABLE); }
ZV_STATUS SetMgmtCfg(ADAPTER_INFO *p, const void *, U32) { ZV_RECORDED(p, ZVMAPI_ST_NOT_AVAILABLE); }
ZV_STATUS DirWrite(ADAPTER_INFO *p, U32, const void *, U32, U32, S32, S32) { ZV_RECORDED(p, ZVMAPI_NOT_SUPPORTED_NIC); }

// The platform-table scans are not modelled: no UUID and no ACPI root pointer are found.
U32 ScanSMBios(ZV_ASF_TABLE *, const U8 *, U32, U64) {
  zvmapi_family_record(__func__, nullptr);
  return 0;
}
int ScanACPI(ZV_ASF_TABLE *, const U8 *, S32, U64, S32 *pFound) {
  zvmapi_family_record(__func__, nullptr);
  if (pFound) *pFound = 0;
  return 0;
}

}  // extern "C"
