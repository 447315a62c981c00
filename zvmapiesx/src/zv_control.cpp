// Identity and control of one function.
#include "zv_control.h"

#include <errno.h>
#include <initializer_list>
#include <string.h>
#include <strings.h>

#include "zv_front_kinds.h"
#include "zv_netinfo.h"
#include "zv_started.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"

using zvfront::enter;
using zvfront::svc;

namespace {

// 251 answers for a plain boot device. 254 is shared by three refusals below (iSCSI boot over
// NDIS, iSCSI boot HBA, FCoE boot HBA), so those three differ only in their trace line.
constexpr ZV_STATUS kBootDevice = 251;
constexpr ZV_STATUS kBootDeviceStorage = 254;

// The first record of the lists whose service name is `name` without regard to case.
ADAPTER_INFO *byServiceName(const char *name) {
  // The caller must hold the global lock for the whole walk, as ZVmapiGetHandleByServiceName does.
  // The order decides between equal names: a physical record wins over a virtual, iSCSI or FCoE
  // one.
  for (ADAPTER_INFO *head : {xmapi.phy_list_head, xmapi.vir_list_head, xmapi.iscsi_list_head, xmapi.fcoe_list_head})
    for (ADAPTER_INFO *a = head; a; a = a->next)
      if (strcasecmp(svc(a), name) == 0) return a;
  return nullptr;
}

// Refuses a boot device or a storage child function (which is never switched); 0 lets the
// request go out.
ZV_STATUS bootProtection(const ADAPTER_INFO &r) {
  const char *title = r.adapter.title;
  switch (r.adapter.nic_type) {
    case ZV_NIC_HR3:
    case ZV_NIC_7412:
    case ZV_NIC_86531:
      // IsBootDev is asked first, so a device for which both checks hold is reported as 251 and
      // not 254.
      if (IsBootDev(r.adapter.handle)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() can not change status on boot devices (%s)\r\n", title);
        return kBootDevice;
      }
      if (IsISCSIBootDevNDIS(r.adapter.handle)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() can not change status on iSCSI boot NDIS devices (%s)\r\n",
               title);
        return kBootDeviceStorage;
      }
      return ZVMAPI_OK;
    case ZV_NIC_ISCSI:
      if (IsISCSIBootDevHBA(r.adapter.handle)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() can not change status on iSCSI boot HBA devices (%s)\r\n",
               title);
        return kBootDeviceStorage;
      }
      // A storage function that is no boot device is refused too. Neither storage case returns
      // ZVMAPI_OK, so ZVmapiEnableDevice sends no ioctl for these types.
      return ZVMAPI_FEATURE_NOT_AVAILABLE;
    case ZV_NIC_FCOE:
      if (IsFcoeBootDevHBA(r.adapter.handle)) {
        LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() can not change status on FCoE boot HBA devices (%s)\r\n",
               title);
        return kBootDeviceStorage;
      }
      return ZVMAPI_FEATURE_NOT_AVAILABLE;
    default:
      return ZVMAPI_OK;
  }
}

// One enable or disable request with a zeroed record; false when the driver refused it.
bool switchDevice(ADAPTER_INFO *r, U32 command) {
  orbn_vmware_ioctl_req req;
  // The command and the interface name carry the whole request. Zeroing the record keeps stack
  // leftovers from reaching the driver.
  memset(&req, 0, sizeof req);
  if (ESXi_Ioctl(svc(r), command, &req) >= 0) return true;
  LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() ioctl() %s %s failed! %d ", svc(r),
         command == ORBN_VMWARE_CIM_CMD_ENABLE_NIC ? "ORBN_VMWARE_CIM_CMD_ENABLE_NIC"
                                                    : "ORBN_VMWARE_CIM_CMD_DISABLE_NIC",
         errno);
  return false;
}

}  // namespace

extern "C" {

ZV_STATUS ZVmapiGetServiceName(U32 handle, char *pServiceName, U32 uBufLen) {
  enter("ZVmapiGetServiceName");
  ZV_STATUS st;
  // The lookup covers the four lists and gives back the list record itself, with the global lock
  // already released. A null result means st holds the reason.
  ADAPTER_INFO *r = zvfront::plain("ZVmapiGetServiceName", handle, ZV_LIST_ALL, &st);
  if (!r) return st;
  return GetNicServiceName(r, reinterpret_cast<U8 *>(pServiceName), uBufLen);
}

ZV_STATUS ZVmapiGetHandleByServiceName(const char *pServiceName, U32 *handle) {
  enter("ZVmapiGetHandleByServiceName");
  // Library state is checked before the arguments, so a null name on a stopped library reports
  // "not initialized". From here on each return must leave the global lock first.
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetHandleByServiceName() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  if (!pServiceName || !*pServiceName || !handle) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetHandleByServiceName(): service name buffer is NULL");
    return ZVMAPI_INVALID_PARAMETER;
  }
  *handle = 0;
  // The handle was set to 0 beforehand, and 0 stands for "not found". That fits the handle counter
  // in ifi_xmapi_print_all, which wraps to 1 and skips 0.
  if (ADAPTER_INFO *a = byServiceName(pServiceName)) *handle = a->index;
  LockLeave(xmapi.global_lock);
  if (*handle == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetHandleByServiceName() %s not found", pServiceName);
    return ZVMAPI_NIC_NOT_FOUND;
  }
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetHandleByServiceName() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiGetNicPciInfo(U32 handle, ZV_NIC_PCI_INFO *p) {
  enter("ZVmapiGetNicPciInfo");
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain("ZVmapiGetNicPciInfo", handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  // The handle is judged before the record pointer, so a bad handle together with a null p returns
  // the lookup's status.
  if (!p) return ZVMAPI_INVALID_PARAMETER;
  // The caller sets version before the call, and it chooses how much is written. Values other than
  // 1 and 2 are refused with the record untouched.
  if (p->version != 1 && p->version != 2) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetNicPciInfo(): unsupported version");
    return ZVMAPI_UNSUPPORTED_VERSION;
  }
  p->vendor_id = (U16)r->vendor_id;
  p->device_id = (U16)r->device_id;
  p->subsystem_vendor_id = (U16)r->subsystem_vendor_id;
  p->subsystem_id = (U16)r->subsystem_id;
  zv_copy_text(p->manufacturer, sizeof p->manufacturer, reinterpret_cast<const char *>(r->manufacturer));
  // A version 1 caller gets the four ids and the manufacturer; the fields from revision to irq
  // keep what they held before the call.
  if (p->version == 2) {
    p->revision = r->revision;
    p->bus_no = r->bus_no;
    p->device_no = r->device_no;
    p->function_no = r->function_no;
    p->ui_number = r->ui_number;
    p->mem_base_low = r->mem_base_low;
    p->mem_base_high = r->mem_base_high;
    p->irq = r->irq;
  }
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetNicPciInfo() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

// The unnamed parameters are ignored: DoNicIOCTL gets the code and pInBuf, with no length and no
// separate output buffer.
ZV_STATUS ZVmapiDoNicIOCTL(U32 handle, U32 ioctlCode, void *pInBuf, U32, void *, U32 *, U32 *pResult) {
  enter("ZVmapiDoNicIOCTL");
  // The result pointer is checked ahead of the lookup so that it can be zeroed first; a failed
  // lookup then leaves 0 there and not an old value.
  if (!pResult) return ZVMAPI_INVALID_PARAMETER;
  *pResult = 0;
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain("ZVmapiDoNicIOCTL", handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  int err = 0;
  // err is copied to *pResult whether or not the operation succeeded, while the returned status
  // comes from st.
  st = DoNicIOCTL(r, (int)ioctlCode, static_cast<char *>(pInBuf), &err);
  *pResult = (U32)err;
  return zvfront::result("ZVmapiDoNicIOCTL", "DoNicIOCTL", st);
}

ZV_STATUS ZVmapiEnableDevice(U32 handle, U32 uEnable) {
  enter("ZVmapiEnableDevice");
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain("ZVmapiEnableDevice", handle, ZV_LIST_PHY | ZV_LIST_FCOE | ZV_LIST_ISCSI, &st);
  if (!r) return st;
  if (!IsNicSupported(r)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() return ZVMAPI_NOT_SUPPORTED_DRV");
    return ZVMAPI_NOT_SUPPORTED_DRV;
  }
  // Protection is judged before uEnable is looked at, so a bad uEnable on a boot device returns
  // 251 or 254, not ZVMAPI_INVALID_PARAMETER.
  st = bootProtection(*r);
  if (st != ZVMAPI_OK) return st;
  bool ok;
  switch (uEnable) {
    case ZV_DEVICE_ENABLE:
      ok = switchDevice(r, ORBN_VMWARE_CIM_CMD_ENABLE_NIC);
      break;
    case ZV_DEVICE_DISABLE:
      ok = switchDevice(r, ORBN_VMWARE_CIM_CMD_DISABLE_NIC);
      break;
    case ZV_DEVICE_RESTART:
      // The && keeps the order and stops early: the enable request goes out only after the driver
      // accepted the disable. Either refusal ends in ZVMAPI_ST_IOCTL_FAILED.
      ok = switchDevice(r, ORBN_VMWARE_CIM_CMD_DISABLE_NIC) && switchDevice(r, ORBN_VMWARE_CIM_CMD_ENABLE_NIC);
      break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiEnableDevice() invalid parameter");
      return ZVMAPI_INVALID_PARAMETER;
  }
  if (!ok) return ZVMAPI_ST_IOCTL_FAILED;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiEnableDevice() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiGetIpAddrInfo(U32 handle, U32 uType, char *pBuf, U32 *pLen) {
  enter("ZVmapiGetIpAddrInfo");
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain("ZVmapiGetIpAddrInfo", handle, ZV_LIST_PHY | ZV_LIST_VIR, &st);
  if (!r) return st;
  if (!pLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetIpAddrInfo(): NULL pointer\r\n");
    return ZVMAPI_INVALID_PARAMETER;
  }
  // A null pBuf asks for the size. With a buffer given, *pLen is not read as a capacity, so pBuf
  // must have room for the ZV_IP_TEXT_LEN bytes reported here.
  if (!pBuf) {
    *pLen = ZV_IP_TEXT_LEN;
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetIpAddrInfo() required %u bytes\r\n", ZV_IP_TEXT_LEN);
    return ZVMAPI_OK;
  }
  char first[ZV_IP_TEXT_LEN], second[ZV_IP_TEXT_LEN];
  memset(first, 0, sizeof first);
  memset(second, 0, sizeof second);
  const char *text;
  const char *label;
  switch (uType) {
    case ZV_IPINFO_ADDRESS:
    case ZV_IPINFO_MASK:
      // One call fills both texts, the address in first and the mask in second; uType then picks
      // which one goes to the caller.
      GetIpMask(svc(r), first, second);
      text = uType == ZV_IPINFO_ADDRESS ? first : second;
      label = uType == ZV_IPINFO_ADDRESS ? "IPv4 address" : "Subnet Mask";
      break;
    case ZV_IPINFO_GATEWAY:
      GetGatewayAddr(svc(r), first);
      text = first;
      label = "Gateway address";
      break;
    default:
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetIpAddrInfo(): invalid type\r\n");
      return ZVMAPI_INVALID_PARAMETER;
  }
  // The routines fill a zeroed text of the buffer's size; the copy keeps its terminator.
  const size_t n = strnlen(text, ZV_IP_TEXT_LEN - 1);
  // n is at most ZV_IP_TEXT_LEN - 1, so the terminator lands within ZV_IP_TEXT_LEN bytes. *pLen
  // leaves the terminator out, unlike the size query: a text of 9 characters writes 10 bytes and
  // reports 9. A text left empty gives length 0 and still ZVMAPI_OK.
  memcpy(pBuf, text, n);
  pBuf[n] = '\0';
  *pLen = (U32)n;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetIpAddrInfo: %s = %s\n", label, pBuf);
  return ZVMAPI_OK;
}

}  // extern "C"
