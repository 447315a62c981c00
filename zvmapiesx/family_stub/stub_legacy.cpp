// The boot-device checks.
#include "stub_record.h"
#include "zv_lifecycle.h"
#include "zvmapi_family_fronts.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Tells whether a handle belongs to a boot device by testing bits of supported_flag. Each exported
// check passes its own name, for the log, and two masks to bootCheck, which gets the flags from
// bootBits under the global lock.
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
    // A storage child without a parent pointer falls back to its own flags.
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
  // Every bit of `all` and at least one of `any` must be set. For IsISCSIBootDevNDIS, `all` is
  // 0x808: flags 0x8 give 0, flags 0x808 give 1. An unknown handle gives 4, so callers must
  // compare with 1.
  return (bits & all) == all && (bits & any) != 0 ? 1 : 0;
}

}  // namespace

extern "C" {

// With `all` 0 the first test always holds, so either boot bit is enough.
U32 IsBootDev(U32 handle) { return bootCheck(__func__, handle, 0, kIscsiBoot | kFcoeBoot); }
U32 IsISCSIBootDevNDIS(U32 handle) { return bootCheck(__func__, handle, kIscsiBoot | kIscsiBootNdis, kIscsiBoot); }
U32 IsISCSIBootDevHBA(U32 handle) { return bootCheck(__func__, handle, kIscsiBoot | kIscsiBootHba, kIscsiBoot); }
U32 IsFcoeBootDevHBA(U32 handle) { return bootCheck(__func__, handle, kFcoeBoot, kFcoeBoot); }

}  // extern "C"
