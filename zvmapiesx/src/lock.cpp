// The library lock and the diagnostic lock of one function.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/ipc.h>
#include <sys/sem.h>

#include <map>

#include "zv_ids.h"
#include "zvmapi_devinfo.h"
#include "zv_family.h"
#include "zv_refresh_pass.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

// Builds locks shared between processes from System V semaphores and uses them to give one holder
// at a time the diagnostics of a network function. Sets from SemCreate have three members: 0 is
// the lock value, 1 counts users downward from ZV_SEM_USERS_BASE, and 2 guards creation and
// closing. InitDiag picks a key, joins the set, takes the lock without waiting, opens the device
// and only then records hMutex and hDrv; UnInitDiag gives them back. Operations that change a
// value carry ZV_SEM_UNDO, so the kernel reverses them when a process exits.
int semop3(int id, struct sembuf *ops, size_t n) { return zvos_semop(id, ops, n); }

// Markers of functions held in diagnostics without a device file.
std::map<const ADAPTER_INFO *, U32> &markers() {
  // Keyed by the adapter's address, so an entry is lost to its owner when the structure moves,
  // unless zv_diag_move is called.
  static std::map<const ADAPTER_INFO *, U32> m;
  return m;
}

}  // namespace

extern "C" {

int SemCreate(key_t key, int initval) {
  zv_pass_locks_changed();
  // Key 0 is IPC_PRIVATE, which would make a fresh set that no other process could find, and -1 is
  // what ftok() returns on failure.
  if (key == 0 || key == (key_t)-1) return -1;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int id = zvos_semget(key, 3, IPC_CREAT | 0600);
    if (id < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SemCreate() semget() failed! %s", strerror(errno));
      return -1;
    }
    // Both operations happen as one: wait until the guard is 0, then raise it to 1. No other
    // creator or closer can slip in between.
    struct sembuf lock[2] = {{2, 0, 0}, {2, 1, ZV_SEM_UNDO}};
    if (semop3(id, lock, 2) < 0) {
      if (errno == EINVAL || errno == EIDRM) continue;  // removed in between: make it anew
      LogMsg(ZVMAPI_LOG_DEBUG, "SemCreate() semop() lock failed! %d", errno);
      return -1;
    }
    int users = zvos_semctl(id, 1, GETVAL);
    if (users < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SemCreate() semctl() GETVAL failed! %s", strerror(errno));
      return -1;
    }
    // A new set starts with its counters at 0, while an initialised one stays near the base, so 0
    // means that this caller must set it up. Later callers skip this and do not disturb a lock
    // that is held.
    if (users == 0) {
      if (zvos_semctl(id, 0, SETVAL, initval) < 0) {
        LogMsg(ZVMAPI_LOG_DEBUG, "SemCreate() semctl() SETVAL[0] failed! %s", strerror(errno));
        return -1;
      }
      if (zvos_semctl(id, 1, SETVAL, ZV_SEM_USERS_BASE) < 0) {
        LogMsg(ZVMAPI_LOG_DEBUG, "SemCreate() semctl() SETVAL[1] failed! %s", strerror(errno));
        return -1;
      }
    }
    // Counts this process as a user and drops the guard in one step. After the first create the
    // counter is the base minus 1, after a second the base minus 2.
    struct sembuf end[2] = {{1, -1, ZV_SEM_UNDO}, {2, -1, ZV_SEM_UNDO}};
    if (semop3(id, end, 2) < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SemCreate() semop() can't endcreate! %s", strerror(errno));
      return -1;
    }
    return id;
  }
  return -1;
}

// Joins a set that must already exist; it neither creates nor initialises. Each successful call
// needs its own SemClose.
int SemOpen(key_t key) {
  if (key == 0 || key == (key_t)-1) return -1;
  int id = zvos_semget(key, 3, 0);
  if (id < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemOpen() semget() failed! %s", strerror(errno));
    return -1;
  }
  struct sembuf op = {1, -1, ZV_SEM_UNDO};
  if (semop3(id, &op, 1) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemOpen() semop() failed! %s", strerror(errno));
    return -1;
  }
  return id;
}

int SemRemove(int id) {
  zv_pass_locks_changed();
  if (zvos_semctl(id, 0, IPC_RMID) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemRemove() semctl() IPC_RMID failed! %s", strerror(errno));
    return 0;
  }
  return 1;
}

int SemClose(int id) {
  // Takes the guard and gives back this user's count together, so the count read next cannot be
  // changed by another create or close.
  struct sembuf ops[3] = {{2, 0, 0}, {2, 1, ZV_SEM_UNDO}, {1, 1, ZV_SEM_UNDO}};
  if (semop3(id, ops, 3) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemClose() semop() failed! %s", strerror(errno));
    return 0;
  }
  int users = zvos_semctl(id, 1, GETVAL);
  if (users < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemClose() semctl() GETVAL failed! %s", strerror(errno));
    return 0;
  }
  if (users > ZV_SEM_USERS_BASE) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemClose() sem[1] > %u", (unsigned)ZV_SEM_USERS_BASE);
    return 0;
  }
  // The counter is back at the base only when no user is left. With two users it goes from base
  // minus 2 to base minus 1, and the set stays for the other one.
  const bool last = users == ZV_SEM_USERS_BASE;
  if (last && SemRemove(id)) return 1;
  // The set stays (others have it open, or its removal failed): the guard goes back either
  // way, so that the next create or close of this key does not wait on it for ever.
  struct sembuf rel = {2, -1, ZV_SEM_UNDO};
  if (semop3(id, &rel, 1) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemClose() semop() unlock failed! %s", strerror(errno));
    return 0;
  }
  return last ? 0 : 1;
}

// The value is added to member 0: -1 takes the lock and 1 gives it back. Zero is refused because
// semop() would treat it as a wait for the value to reach 0.
int SemOperation(int id, int value, int flag) {
  if (value == 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemOperation() can't have value == 0");
    return 0;
  }
  struct sembuf op;
  op.sem_num = 0;
  op.sem_op = (short)value;
  op.sem_flg = (short)(flag | ZV_SEM_UNDO);
  if (semop3(id, &op, 1) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SemOperation() semop() failed! %s", strerror(errno));
    return 0;
  }
  return 1;
}

int SemWait(int id, int flag) { return SemOperation(id, -1, flag); }
int SemSignal(int id) { return LockLeave(id); }

// Makes a set of one semaphore, free at value 1. It has no user count or guard, so it is ended
// with LockClose and not SemClose.
int LockCreate(key_t key, int flags) {
  int id = zvos_semget(key, 1, flags | IPC_CREAT | 0600);
  if (id < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "LockCreate() semget() failed! %s", strerror(errno));
    return -1;
  }
  if (zvos_semctl(id, 0, SETVAL, 1) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "LockCreate() semctl() SETVAL failed! %s", strerror(errno));
    return -1;
  }
  return id;
}

int LockRemove(int id) { return SemRemove(id); }

int LockClose(int id) {
  // Waits for the current holder to finish, then removes the set while holding the lock. Processes
  // still waiting on it then get an error from semop().
  if (!SemWait(id, 0)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "LockClose() SemWait() failed!");
    return 0;
  }
  return LockRemove(id);
}

namespace {
unsigned g_libraryTakings = 0;
}

int LockEnter(int id) {
  // Counted before the lock is taken, so failed attempts are included.
  if (id == xmapi.global_lock) ++g_libraryTakings;
  return SemOperation(id, -1, 0);
}

unsigned zv_library_lock_takings(void) { return g_libraryTakings; }
int LockLeave(int id) { return SemOperation(id, 1, 0); }

U32 DiagMarker(const ADAPTER_INFO *pAdapter) {
  auto it = markers().find(pAdapter);
  return it == markers().end() ? ZV_HDRV_MARKER_NONE : it->second;
}

// Carries a marker over when an adapter structure gets a new address. The from pointer serves only
// as a key and is not followed.
void zv_diag_move(const ADAPTER_INFO *from, const ADAPTER_INFO *to) {
  auto it = markers().find(from);
  if (it == markers().end()) return;
  U32 m = it->second;
  markers().erase(it);
  markers()[to] = m;
}

}  // extern "C"

namespace {

// Gives back a lock value taken by SemWait, then leaves the set.
void releaseAndClose(int id) {
  // The value goes back before the set is left, because SemClose may remove the set.
  SemOperation(id, 1, 0);
  SemClose(id);
}

// The OEM parts whose functions share one permanent MAC: the service name keys the lock.
int duplicateMacFallback(ADAPTER_INFO *a) {
  // Returns a set with its lock already taken, or -1 when this fallback does not apply or its lock
  // is busy too.
  if (a->subsystem_vendor_id != ZV_VID_KESSA || a->adapter.nic_type != ZV_NIC_86531) return -1;
  int count = 0;
  for (ADAPTER_INFO *p = xmapi.phy_list_head; p; p = p->next)
    if (p->domain_no == a->domain_no && p->bus_no == a->bus_no &&
        strncmp(p->adapter.permanent_mac_addr, a->adapter.permanent_mac_addr,
                sizeof a->adapter.permanent_mac_addr) == 0)
      ++count;
  // The adapter finds itself in the list, so a count of 1 means that nobody shares its address.
  if (count <= 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "OEM duplicate MAC Not found");
    return -1;
  }
  unsigned char buf[260];
  // The hash covers all 260 bytes, so the tail behind the name must be zero for the same name to
  // give the same key.
  memset(buf, 0, sizeof buf);
  const char *name = reinterpret_cast<const char *>(a->service_name);
  memcpy(buf, name, strnlen(name, sizeof buf - 1));
  int id = SemCreate((key_t)md_32(buf, 260), 1);
  if (id == -1) return -1;
  if (!SemWait(id, ZV_SEM_NOWAIT)) {
    SemClose(id);
    LogMsg(ZVMAPI_LOG_DEBUG, "OEM InitDiag() SemWait() failed");
    return -1;
  }
  return id;
}

}  // namespace

extern "C" {

// On failure the descriptor and lock taken so far are released and hDrv and hMutex keep their old
// values. On success the caller owes an UnInitDiag.
ZV_STATUS InitDiag(ADAPTER_INFO *pAdapter) {
  if (!pAdapter) return ZVMAPI_INVALID_PARAMETER;
  key_t key;
  bool legacyInfo = false;
  const char *svc = reinterpret_cast<const char *>(pAdapter->service_name);
  if (CanDoMgmtOperations(pAdapter)) {
    // The key comes from the permanent MAC, so separate processes reach the same set for one
    // function without talking to each other.
    key = (key_t)md_32(reinterpret_cast<const unsigned char *>(pAdapter->adapter.permanent_mac_addr), 20);
  } else {
    if (pAdapter->adapter.nic_type != ZV_NIC_HR3) {
      LogMsg(ZVMAPI_LOG_DEBUG, "InitDiag() return ZVMAPI_NOT_SUPPORTED_NIC");
      return ZVMAPI_NOT_SUPPORTED_NIC;
    }
    if (strcasecmp(reinterpret_cast<const char *>(pAdapter->driver_name), "obc6830") != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "InitDiag() return ZVMAPI_NOT_SUPPORTED_DRV");
      return ZVMAPI_NOT_SUPPORTED_DRV;
    }
    char path[260];
    // A name that does not fit makes no key, rather than the key of a cut path.
    if (strnlen(svc, sizeof path) > sizeof path - 24) {
      key = (key_t)-1;
    } else {
      // The fixed text takes 18 characters before the name and 5 after it, plus the ending zero:
      // 24 in all. That leaves 236 of the 260 bytes for the name.
      snprintf(path, sizeof path, "/proc/net/nicinfo/%.*s.info", (int)(sizeof path - 24), svc);
      // ftok() needs an existing file, so a missing entry under /proc gives -1 and the lock is
      // refused.
      key = zvos_ftok(path, (unsigned char)pAdapter->service_name[3]);
    }
    if (key == (key_t)-1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "InitDiag() ftok() failed(%s)", strerror(errno));
      return ZVMAPI_LOCK_NIC_FAILED;
    }
    legacyInfo = true;
  }
  int id = SemCreate(key, 1);
  if (id == -1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "InitDiag() SemCreate() failed");
    return ZVMAPI_LOCK_NIC_FAILED;
  }
  // With no waiting, a function already in diagnostics elsewhere is reported at once. The set
  // joined above is left again before the fallback tries another key.
  if (!SemWait(id, ZV_SEM_NOWAIT)) {
    SemClose(id);
    LogMsg(ZVMAPI_LOG_DEBUG, "InitDiag() SemWait() failed");
    id = duplicateMacFallback(pAdapter);
    if (id == -1) return ZVMAPI_LOCK_NIC_FAILED;
  }
  char dev[256];
  zv_device_path(dev, svc);
  int fd = zvos_open(dev, O_RDWR);
  U32 marker = ZV_HDRV_MARKER_NONE;
  // Two families can go on without a device file; they get a marker that DiagMarker reports later.
  // For the rest, the lock is given back and the call fails.
  if (fd < 0) {
    if (pAdapter->adapter.nic_type == ZV_NIC_867XX) {
      marker = ZV_VID_MAKER;
    } else if (pAdapter->adapter.nic_type == ZV_NIC_86531) {
      marker = ZV_VID_CHIP_VENDOR;
    } else {
      releaseAndClose(id);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    LogMsg(ZVMAPI_LOG_INFO, "InitDiag() %s has no device file, native channel in use", svc);
  }
  if (legacyInfo) {
    Hr3_OID_DRIVER_INFO info;
    memset(&info, 0, sizeof info);
    if (GetDrvInfo(pAdapter, &info, sizeof info) == 0) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "InitDiag() GetDrvInfo() failed");
      if (fd >= 0) zvos_close(fd);
      releaseAndClose(id);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
  }
  // Stored only after the last step that can fail. Without a device file hDrv holds the negative
  // result of the open, and the marker tells the two cases apart.
  pAdapter->hDrv = fd;
  if (marker != ZV_HDRV_MARKER_NONE)
    markers()[pAdapter] = marker;
  else
    markers().erase(pAdapter);
  pAdapter->hMutex = id;
  LogMsg(ZVMAPI_LOG_INFO, "InitDiag() return ZVMAPI_OK (%s)\r\n", pAdapter->adapter.title);
  return ZVMAPI_OK;
}

// Tells whether the diagnostic lock of this function has no semaphore set yet, without creating
// one. The key is handed out through pKey even if it then proves unusable.
BOOL DiagLockUnmade(ADAPTER_INFO *pAdapter, U32 *pKey) {
  if (!pAdapter || !CanDoMgmtOperations(pAdapter)) return 0;
  const key_t key = (key_t)md_32(reinterpret_cast<const unsigned char *>(pAdapter->adapter.permanent_mac_addr), 20);
  if (pKey) *pKey = (U32)key;
  if (key == 0 || key == (key_t)-1) return 0;
  const int seen = zv_pass_lock_seen((int)key);
  // A remembered answer of 0 or more saves the system call; a negative one means the set has to be
  // looked up.
  if (seen >= 0) return seen == 0;
  // Only ENOENT proves that the set is absent. Other errors, such as a refusal of access, count as
  // a set that exists.
  const bool unmade = zvos_semget(key, 3, 0) < 0 && errno == ENOENT;
  zv_pass_lock_note((int)key, !unmade);
  return unmade;
}

// Can be called again without harm: hMutex and hDrv are set to -1 once released, and that value
// skips the step.
ZV_STATUS UnInitDiag(ADAPTER_INFO *pAdapter) {
  if (!pAdapter) return ZVMAPI_OK;
  if (pAdapter->hMutex != -1) {
    LogMsg(ZVMAPI_LOG_INFO, "UnInitDiag() releasing the lock of %s", pAdapter->service_name);
    // The lock value goes back before the set is left, so the lock is free at once even
    // when another process still has the set open.
    releaseAndClose(pAdapter->hMutex);
    pAdapter->hMutex = -1;
  }
  if (pAdapter->hDrv != -1) {
    zvos_close(pAdapter->hDrv);
    pAdapter->hDrv = -1;
  }
  markers().erase(pAdapter);
  LogMsg(ZVMAPI_LOG_INFO, "UnInitDiag() return ZVMAPI_OK (%s)\r\n", pAdapter->adapter.title);
  return ZVMAPI_OK;
}

}  // extern "C"
