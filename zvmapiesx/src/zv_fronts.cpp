// The shared steps of the API fronts, diagnostic mode and the self-test fronts.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "zv_fronts.h"
#include "zv_ids.h"
#include "zv_lifecycle.h"
#include "zv_started.h"
#include "zv_native.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_keys.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// Status codes of a failed driver or ethtool self-test, by front.
constexpr ZV_STATUS kRegTestFailed = 65;
constexpr ZV_STATUS kMiiTestFailed = 66;
constexpr ZV_STATUS kMemTestFailed = 67;
constexpr ZV_STATUS kIntrTestFailed = 68;
constexpr ZV_STATUS kLoopbackFailed = 78;
constexpr ZV_STATUS kLedTestFailed = 205;
constexpr ZV_STATUS kEepromTestFailed = 59;
// These two belong to driver control and not to a self-test: 61 when ZVmapiSuspendDriverEx cannot
// stop the MPE, 92 when ZVmapiResumeDriverEx cannot start it.
constexpr ZV_STATUS kMpeStopFailed = 61;
constexpr ZV_STATUS kMpeStartFailed = 92;

// Native self-test numbers.
enum { kNativeMemory = 0, kNativeInterrupt = 1, kNativeRegister = 2, kNativeNvram = 4, kNativeLoopback = 5 };
// Tells selfTest that a front has no test on that road. It has to lie outside the native numbers,
// where 0 is already the memory test.
constexpr int kNone = -1;

// Either mark is enough: the adapter type, or a native interface recorded for another type.
bool isNative(const ADAPTER_INFO &a) {
  return a.adapter.nic_type == ZV_NIC_867XX || a.native_interface == ZV_NATIVE_B3;
}

// Siblings share bus, device and function_id but differ in PCI function number. On one device,
// functions 0 and 2 with function_id 0 are siblings, while function 1 with function_id 1 belongs
// to another set. Diagnostic mode is taken and given back for such a set together.
bool isSibling(const ADAPTER_INFO *a, const ADAPTER_INFO *s) {
  return s != a && s->bus_no == a->bus_no && s->device_no == a->device_no && s->function_no != a->function_no &&
         s->function_id == a->function_id;
}

// The physical list's functions by adapter (PCI bus and device), in list order, made again
// when a list changes: a function's siblings are among its adapter's, so asking for every
// function's siblings costs what the functions do, not their square. Used under the global
// lock. Null when a record's place moved since (the caller walks the list then).
const std::vector<ADAPTER_INFO *> *adapterFunctions(const ADAPTER_INFO *rec) {
  // head and generation say which state of the physical list the groups were made from; a
  // difference in either one forces a rebuild.
  struct Groups {
    const ADAPTER_INFO *head = nullptr;
    unsigned long generation = 0;
    std::unordered_map<uint64_t, std::vector<ADAPTER_INFO *>> at;
  };
  // Made on the first call and kept until the process ends, so no destructor runs at exit while
  // another thread may still ask.
  static Groups *g = new Groups;
  const unsigned long generation = zv_adapter_lists_generation();
  // The bus fills the upper 32 bits and the device the lower ones: bus 3, device 1 gives
  // 0x300000001. Different pairs therefore cannot share a key.
  auto keyOf = [](const ADAPTER_INFO *a) { return (uint64_t)a->bus_no << 32 | a->device_no; };
  if (g->head != xmapi.phy_list_head || g->generation != generation) {
    g->at.clear();
    for (ADAPTER_INFO *s = xmapi.phy_list_head; s; s = s->next) g->at[keyOf(s)].push_back(s);
    g->head = xmapi.phy_list_head;
    g->generation = generation;
  }
  // Static because the function returns its address when no group matches. The returned vector
  // stays valid only until the next rebuild, which is why callers keep the global lock while using
  // it.
  static const std::vector<ADAPTER_INFO *> none;
  auto it = g->at.find(keyOf(rec));
  const std::vector<ADAPTER_INFO *> &v = it == g->at.end() ? none : it->second;
  // The groups hold pointers to live records, whose bus or device may have been rewritten since
  // grouping. A member with a foreign key proves that; clearing head makes the next call rebuild.
  for (const ADAPTER_INFO *s : v)
    if (keyOf(s) != keyOf(rec)) {
      g->head = nullptr;
      return nullptr;
    }
  return &v;
}

// Runs an ethtool self-test; true when it ran and reported no failure.
bool ethtoolPasses(ADAPTER_INFO *snap, U32 type, U32 arg) {
  // The result starts out as a failure, so a test that reports having run but writes no result
  // does not pass.
  U64 result = 1;
  return PerformEthtoolTest(snap, type, arg, &result) != 0 && result == 0;
}

typedef ZV_STATUS (*Hr3Test)(ADAPTER_INFO *);

// The common self-test road: the driver's own test, the ethtool test, the Hr3 test.
ZV_STATUS selfTest(const char *front, const char *hr3Name, U32 handle, int nativeTest, int ethType,
                   Hr3Test hr3, ZV_STATUS failed) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter %s()", front);
  ADAPTER_INFO snap;
  // The test works on a private copy of the record. ValidateDiag also demands that the function is
  // already in diagnostic mode, since no lock is taken here.
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  // A native adapter whose front has no native number falls through to the ethtool road, as in the
  // MII test.
  if (nativeTest != kNone && isNative(snap)) {
    st = zv_native_diag_test_wrapper(&snap, (U32)nativeTest);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "%s() zv_native_diag_test_wrapper() return %lu", front, (unsigned long)st);
      // The driver's own code shows up only in the trace; the caller gets the front's fixed
      // status.
      return failed;
    }
  } else if (CanDoMgmtOperations(&snap)) {
    if (ethType == kNone) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() not supported NIC card", front);
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
    if (!ethtoolPasses(&snap, (U32)ethType, 0)) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "%s() PerformEthtoolTest() return %lu", front, (unsigned long)failed);
      return failed;
    }
  } else if (IsHarrow3(&snap)) {
    // This road differs from the other two: its status goes back to the caller unchanged, and
    // `failed` is not used.
    st = hr3(&snap);
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "%s() return %lu", hr3Name, (unsigned long)st);
      return st;
    }
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() not supported NIC card", front);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_OK", front);
  return ZVMAPI_OK;
}

// Gives back the locks ZVmapiInitDiag took: the function's own, then those of the
// siblings before `failed` in list order. Called with the library lock held.
void rollBack(ADAPTER_INFO *rec, ADAPTER_INFO *failed) {
  ZV_STATUS st = UnInitDiag(rec);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiInitDiag() UnInitDiag() failed (%lu)", (unsigned long)st);
  // `failed` itself is left out, because its lock belongs to someone else or was not obtained.
  // Errors are traced and the walk goes on, so one stuck sibling does not keep the others locked.
  for (ADAPTER_INFO *s = xmapi.phy_list_head; s && s != failed; s = s->next) {
    if (!isSibling(rec, s)) continue;
    st = UnInitDiag(s);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiInitDiag() UnInitDiag() failed (%lu)", (unsigned long)st);
  }
}

// Library state and lookup on the physical list, for the diagnostic-mode entry points.
ADAPTER_INFO *lockedPhysical(const char *front, U32 handle, ZV_STATUS *st) {
  // On success the global lock is still held and the caller must leave it; on a null return it is
  // not held.
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_ZVMAPI_NOT_INITIALIZED", front);
    *st = ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    return nullptr;
  }
  ADAPTER_INFO snap;
  // The list record is returned, not the copy in snap, because InitDiag and UnInitDiag must work
  // on the state other calls will see.
  ADAPTER_INFO *rec = FindAdapter(handle, xmapi.phy_list_head, &snap);
  if (!rec) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "%s(): invalid adapter handle", front);
    *st = 4;
    return nullptr;
  }
  *st = ZVMAPI_OK;
  return rec;
}

}  // namespace

extern "C" {

ADAPTER_INFO *zv_front_lookup(const char *front, U32 handle, U32 lists, ADAPTER_INFO *snapshot,
                              ZV_STATUS *pStatus) {
  ZV_STATUS dummy;
  // A caller may pass no status pointer; the local one lets the writes below stay unconditional.
  if (!pStatus) pStatus = &dummy;
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_ZVMAPI_NOT_INITIALIZED", front);
    *pStatus = ZVMAPI_ZVMAPI_NOT_INITIALIZED;
    return nullptr;
  }
  ADAPTER_INFO local;
  ADAPTER_INFO *buf = snapshot ? snapshot : &local;
  // Bit k of `lists` selects heads[k], so this order must agree with the ZV_LIST_ values. With
  // lists = 5 (bits 0 and 2) the physical list is searched first and then the iSCSI list; the
  // first hit ends the search.
  ADAPTER_INFO *heads[4] = {xmapi.phy_list_head, xmapi.vir_list_head, xmapi.iscsi_list_head,
                            xmapi.fcoe_list_head};
  ADAPTER_INFO *rec = nullptr;
  for (int k = 0; k < 4 && !rec; ++k)
    if (lists & (1u << k)) rec = FindAdapter(handle, heads[k], buf);
  // The snapshot was filled under the lock and stays consistent. The returned pointer is the live
  // record, which the caller uses without the lock.
  LockLeave(xmapi.global_lock);
  if (!rec) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s(): invalid adapter handle", front);
    *pStatus = 4;
    return nullptr;
  }
  *pStatus = ZVMAPI_OK;
  return rec;
}

ZV_STATUS CanDoDiag(U32 handle, U32 *pHeld, ADAPTER_INFO *pSnapshot) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter CanDoDiag()");
  // Cleared first, so each failing return leaves "not held" and a later release has nothing to
  // give back.
  if (pHeld) *pHeld = 0;
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_DEBUG, "CanDoDiag() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  ADAPTER_INFO local;
  ADAPTER_INFO *snap = pSnapshot ? pSnapshot : &local;
  if (!FindAdapter(handle, xmapi.phy_list_head, snap)) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "CanDoDiag(): invalid adapter handle");
    return 4;
  }
  // hMutex is -1 while the function holds no diagnostic lock. The value comes from the copy made
  // under the global lock; not being in diagnostic mode is no error here, ValidateDiag makes it
  // one.
  if (pHeld && snap->hMutex != -1) *pHeld = 1;
  LockLeave(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "CanDoDiag() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ValidateDiag(U32 handle, ADAPTER_INFO *pAdapter) {
  U32 held = 0;
  ADAPTER_INFO local;
  ADAPTER_INFO *snap = pAdapter ? pAdapter : &local;
  ZV_STATUS st = CanDoDiag(handle, &held, snap);
  if (st != ZVMAPI_OK) return st;
  // Callers must have entered diagnostic mode beforehand. This comes ahead of the vendor and
  // driver checks, so an unsupported adapter outside diagnostic mode is reported as not in
  // diagnostic mode.
  if (!held) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ValidateDiag() return ZVMAPI_NOT_IN_DIAG_MODE");
    return ZVMAPI_ST_NOT_IN_DIAG;
  }
  if (snap->vendor_id != ZV_VID_CHIP_VENDOR && snap->vendor_id != ZV_VID_MAKER) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ValidateDiag() return ZVMAPI_NOT_SUPPORTED_NIC");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (!IsNicSupported(snap)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ValidateDiag() return ZVMAPI_NOT_SUPPORTED_DRV");
    return ZVMAPI_NOT_SUPPORTED_DRV;
  }
  return ZVMAPI_OK;
}

ZV_STATUS zv_front_diag_take(const char *front, U32 handle, U32 held, U32 *pTaken) {
  if (pTaken) *pTaken = 0;
  // A lock the caller already holds is left alone and *pTaken stays 0, so the matching release
  // does not end the caller's own diagnostic session.
  if (held) return ZVMAPI_OK;
  ZV_STATUS st = ZVmapiInitDiag(handle);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() ZVmapiInitDiag() failed (%lu)", front, (unsigned long)st);
    return st;
  }
  if (pTaken) *pTaken = 1;
  return ZVMAPI_OK;
}

void zv_front_diag_release(U32 handle, U32 taken) {
  // With taken at 0 this does nothing, which lets OnDemand::unlock run before the destructor
  // without a second release. The release status is dropped, as a destructor has nobody to report
  // it to.
  if (taken) ZVmapiUnInitDiag(handle);
}

ZV_STATUS zv_front_check_key_traced(const char *front, const char *pChk, ZV_STATUS refused, const char *refusal,
                                    const char *eepromRefusal) {
  if (pChk && strcasecmp(pChk, ZVMAPI_NVRAM_ACCESS_KEY) == 0) return ZVMAPI_OK;
  // The EEPROM key is recognised just to choose a clearer trace line; the caller gets `refused`
  // either way. A null eepromRefusal falls back to the general text.
  const bool eeprom = pChk && strcasecmp(pChk, ZVMAPI_EEPROM_KEY) == 0;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s(): %s", front, eeprom && eepromRefusal ? eepromRefusal : refusal);
  return refused;
}

ZV_STATUS zv_front_check_key(const char *front, const char *pChk, ZV_STATUS refused) {
  return zv_front_check_key_traced(front, pChk, refused, "no access privilege", "EEPROM key is not accepted here");
}

// Returns 1 when the diagnostic locks of the function, and in multi-function mode of its siblings,
// are all unmade and no two of them share a key. The global lock is entered inside, for the
// sibling part.
BOOL zv_diag_locks_unmade(ADAPTER_INFO *rec) {
  U32 key = 0;
  if (rec->hMutex != -1 || !DiagLockUnmade(rec, &key)) return 0;
  // With mf_mode 0 the function is judged alone, as ZVmapiInitDiag locks no siblings then either.
  if (rec->mf_mode == 0) return 1;
  std::vector<U32> keys{key};
  bool unmade = true;
  auto sibling = [&](ADAPTER_INFO *s) {
    if (!isSibling(rec, s)) return;
    const U32 t = s->adapter.nic_type;
    // The order within this condition matters: DiagLockUnmade writes the sibling's key, and only
    // then is it compared with those seen. With 7 recorded, a sibling with 9 passes and 9 is
    // added; a further one with 9 turns the answer to 0.
    unmade = s->hMutex == -1 && (t == ZV_NIC_86531 || t == ZV_NIC_867XX) && DiagLockUnmade(s, &key) &&
             std::find(keys.begin(), keys.end(), key) == keys.end();
    keys.push_back(key);
  };
  LockEnter(xmapi.global_lock);
  if (const std::vector<ADAPTER_INFO *> *fns = adapterFunctions(rec)) {
    // Both loops stop at the first sibling that fails, since `unmade` cannot become true again.
    // The walk over the whole list gives the same answer and steps in when adapterFunctions
    // returns null.
    for (size_t i = 0; i < fns->size() && unmade; ++i) sibling((*fns)[i]);
  } else {
    for (ADAPTER_INFO *s = xmapi.phy_list_head; s && unmade; s = s->next) sibling(s);
  }
  LockLeave(xmapi.global_lock);
  return unmade ? 1 : 0;
}

ZV_STATUS ZVmapiInitDiag(U32 handle) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiInitDiag()");
  ZV_STATUS st;
  ADAPTER_INFO *rec = lockedPhysical("ZVmapiInitDiag", handle, &st);
  if (!rec) return st;
  if (!IsNicSupported(rec)) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiInitDiag() return ZVMAPI_NOT_SUPPORTED_DRV");
    return ZVMAPI_NOT_SUPPORTED_DRV;
  }
  if (rec->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiInitDiag(): miniport driver is not installed\r\n");
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  st = InitDiag(rec);
  LockLeave(xmapi.global_lock);
  if (st != ZVMAPI_OK) return st;
  // In multi-function mode the siblings must enter diagnostic mode too, or none does; otherwise
  // the function's own lock is the whole job.
  if (rec->mf_mode == 0) return ZVMAPI_OK;

  LockEnter(xmapi.global_lock);
  for (ADAPTER_INFO *s = xmapi.phy_list_head; s; s = s->next) {
    if (!isSibling(rec, s)) continue;
    bool fail;
    // A sibling already in diagnostic mode belongs to another session. Sharing it would let one
    // session's exit release the other's lock, so the whole request fails.
    if (s->hMutex != -1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiInitDiag() other function on the port is already in diag (%s)\r\n",
             s->adapter.title);
      fail = true;
    } else {
      ZV_STATUS r = InitDiag(s);
      // A sibling that is an unsupported NIC does not block the others; it is passed over.
      fail = r != ZVMAPI_OK && r != ZVMAPI_NOT_SUPPORTED_NIC;
    }
    if (fail) {
      // Rolling back needs the global lock, so it comes before the leave. If function 0 asks,
      // siblings 2 and 4 are locked and 6 fails, then 0, 2 and 4 are released. The caller sees
      // ZVMAPI_LOCK_NIC_FAILED whatever the sibling's own status was.
      rollBack(rec, s);
      LockLeave(xmapi.global_lock);
      return ZVMAPI_LOCK_NIC_FAILED;
    }
  }
  LockLeave(xmapi.global_lock);
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiUnInitDiag(U32 handle) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiUnInitDiag()");
  ZV_STATUS st;
  ADAPTER_INFO *rec = lockedPhysical("ZVmapiUnInitDiag", handle, &st);
  if (!rec) return st;
  if (rec->flags & ZVMAPI_MINIPORT_NOT_INSTALLED) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiUnInitDiag(): miniport driver is not installed\r\n");
    return ZVMAPI_DRIVER_NOT_INSTALLED;
  }
  // The result is kept and not returned at once: the siblings are released even if the function's
  // own release failed.
  ZV_STATUS result = UnInitDiag(rec);
  LockLeave(xmapi.global_lock);
  if (rec->mf_mode == 0) return result;
  LockEnter(xmapi.global_lock);
  for (ADAPTER_INFO *s = xmapi.phy_list_head; s; s = s->next) {
    if (!isSibling(rec, s)) continue;
    ZV_STATUS r = UnInitDiag(s);
    // The last failing sibling decides the returned status; a later success does not clear an
    // earlier failure.
    if (r != ZVMAPI_OK) result = r;
  }
  LockLeave(xmapi.global_lock);
  return result;
}

ZV_STATUS ZVmapiSuspendDriverEx(U32 handle) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiSuspendDriverEx()");
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  if (CanDoMgmtOperations(&snap)) {
    // On adapters with management operations the driver itself is not suspended; the MPE is
    // stopped where a Harrow3 has one. For the rest, success means there was nothing to do.
    if (IsHarrow3(&snap) && HasMPE(&snap) && ShutdownMPE(&snap) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiSuspendDriverEx(): Unable to stop MPE.");
      return kMpeStopFailed;
    }
    return ZVMAPI_OK;
  }
  if (IsHarrow3(&snap)) return Hr3diagSuspendDrv(&snap);
  LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiSuspendDriverEx() not supported NIC card");
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

ZV_STATUS ZVmapiResumeDriverEx(U32 handle) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiResumeDriverEx()");
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  if (CanDoMgmtOperations(&snap)) {
    // A failed reset is tried once more: the second ResetMPE runs only if the first returned
    // nonzero, and 92 is returned only when both fail.
    if (IsHarrow3(&snap) && HasMPE(&snap) && ResetMPE(&snap) != 0 && ResetMPE(&snap) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiResumeDriverEx: Unable to start MPE.\n");
      return kMpeStartFailed;
    }
    return ZVMAPI_OK;
  }
  if (IsHarrow3(&snap)) return Hr3diagResumeDriver(&snap);
  LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiResumeDriverEx() not supported NIC card");
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

ZV_STATUS ZVmapiTestControlRegistersEx(U32 handle) {
  // Shows how the three roads are fed: native test 2, ethtool test 1, or Hr3diagTestRegisters. A
  // failure on either of the first two returns 65; the last returns its own status.
  return selfTest("ZVmapiTestControlRegistersEx", "Hr3diagTestRegisters", handle, kNativeRegister, 1,
                  Hr3diagTestRegisters, kRegTestFailed);
}

ZV_STATUS ZVmapiTestMIIRegistersEx(U32 handle) {
  // There is no native MII test, so a native adapter is sent on to ethtool test 2, provided
  // management operations are possible on it.
  return selfTest("ZVmapiTestMIIRegistersEx", "Hr3diagTestMii", handle, kNone, 2, Hr3diagTestMii, kMiiTestFailed);
}

ZV_STATUS ZVmapiTestInternalMemoryEx(U32 handle) {
  return selfTest("ZVmapiTestInternalMemoryEx", "Hr3diagTestIntMemory", handle, kNativeMemory, 4,
                  Hr3diagTestIntMemory, kMemTestFailed);
}

ZV_STATUS ZVmapiTestInterruptEx(U32 handle) {
  return selfTest("ZVmapiTestInterruptEx", "Hr3diagTestInterrupt", handle, kNativeInterrupt, 5,
                  Hr3diagTestInterrupt, kIntrTestFailed);
}

ZV_STATUS ZVmapiTestEEPROMEx(U32 handle) {
  return selfTest("ZVmapiTestEEPROMEx", "Hr3diagTestEEPROM", handle, kNativeNvram, 3, Hr3diagTestEEPROM,
                  kEepromTestFailed);
}

ZV_STATUS ZVmapiTestCPUEx(U32 handle) {
  // Both other roads are switched off, so adapters with management operations get
  // ZVMAPI_NOT_SUPPORTED_NIC. The last argument is not returned on this path; a failing test gives
  // back Hr3diagTestCPU's status.
  return selfTest("ZVmapiTestCPUEx", "Hr3diagTestCPU", handle, kNone, kNone, Hr3diagTestCPU, ZVMAPI_OK);
}

ZV_STATUS ZVmapiTestExternalMemoryEx(U32 handle, U32 ExtMemSize) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiTestExternalMemoryEx()");
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  // Only the direct Harrow3 road has this test. A Harrow3 on which management operations are
  // possible is refused as well.
  if (CanDoMgmtOperations(&snap) || !IsHarrow3(&snap)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiTestExternalMemoryEx() not supported NIC card");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  st = Hr3diagTestExtMemory(&snap, ExtMemSize);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "Hr3diagTestExtMemory() return %lu", (unsigned long)st);
  return st;
}

ZV_STATUS ZVmapiTestLoopBackEx(U32 handle, U32 Lbtype) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiTestLoopBackEx()");
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  // This stands before the choice of road, so it covers both the management and the direct Harrow3
  // branch.
  if (Lbtype == 0 && IsWYST(&snap)) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "ZVmapiTestLoopBackEx() WYST does not support MAC loopback");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (CanDoMgmtOperations(&snap)) {
    // External loopback is refused for native and ethtool adapters alike; the Harrow3 branch
    // further down passes type 3 on to its own test.
    if (Lbtype == 3) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiTestLoopBackEx() external loopback is not supported");
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
    bool pass;
    // The native test takes no loopback type, so 0, 1 and other values except 3 run the same test.
    // The type check below applies to the ethtool road alone.
    if (isNative(snap)) {
      pass = zv_native_diag_test_wrapper(&snap, kNativeLoopback) == 0;
    } else {
      if (Lbtype != 0 && Lbtype != 1) {
        LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiTestLoopBackEx() invalid loopback type %lu", (unsigned long)Lbtype);
        return ZVMAPI_INVALID_PARAMETER;
      }
      // Type 0 becomes ethtool test 6 and type 1 becomes test 7. The check above must stay in
      // front, or other types would run as test 7.
      pass = ethtoolPasses(&snap, Lbtype == 0 ? 6 : 7, 0);
    }
    if (!pass) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "ZVmapiTestLoopBackEx() return %lu", (unsigned long)kLoopbackFailed);
      return kLoopbackFailed;
    }
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiTestLoopBackEx() return ZVMAPI_OK");
    return ZVMAPI_OK;
  }
  if (IsHarrow3(&snap)) {
    st = Hr3diagTestLoopBack(&snap, Lbtype);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "Hr3diagTestLoopBack() return %lu", (unsigned long)st);
    return st;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiTestLoopBackEx() not supported NIC card");
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

ZV_STATUS ZVmapiTestLEDsEx(U32 handle, U32 BlinkDurationSec) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiTestLEDsEx()");
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  bool pass;
  // Native adapters are picked out before management operations are asked about and are addressed
  // by service name. This road and the ethtool one share status 205 on failure, while the Harrow3
  // road returns its own.
  if (isNative(snap)) {
    pass = zv_native_led_test(reinterpret_cast<const char *>(snap.service_name), BlinkDurationSec, 0) == 0;
  } else if (CanDoMgmtOperations(&snap)) {
    // This is the one ethtool test here with an argument, the blink time in seconds; the others
    // pass 0.
    pass = ethtoolPasses(&snap, 10, BlinkDurationSec);
  } else if (IsHarrow3(&snap)) {
    st = Hr3diagTestLEDs(&snap, BlinkDurationSec);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "Hr3diagTestLEDs() return %lu", (unsigned long)st);
    return st;
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiTestLEDsEx() not supported NIC card");
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (!pass) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "ZVmapiTestLEDsEx() return %lu", (unsigned long)kLedTestFailed);
    return kLedTestFailed;
  }
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiTestLEDsEx() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiTestASF(U32 handle) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiTestASF()");
  ADAPTER_INFO snap;
  ZV_STATUS st = ValidateDiag(handle, &snap);
  if (st != ZVMAPI_OK) return st;
  // IsASFPossible is asked last, after the adapter is known to be a Harrow3 without management
  // operations. A refusal and a failed test share the trace line below and differ by their status.
  if (CanDoMgmtOperations(&snap) || !IsHarrow3(&snap) || !IsASFPossible(&snap))
    st = ZVMAPI_NOT_SUPPORTED_NIC;
  else
    st = Hr3DiagTestASF(&snap);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "ZVmapiTestASF() return %lu", (unsigned long)st);
  return st;
}

}  // extern "C"
