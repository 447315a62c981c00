// Library start, stop and refresh; the adapter lists and their handles.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <initializer_list>
#include <mutex>
#include <unordered_map>

#include "zv_advparam.h"
#include "zv_discovery.h"
#include "zv_lifecycle.h"
#include "zv_native.h"
#include "zv_pci.h"
#include "zv_started.h"
#include "zvmapi_access.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

bool sameService(const ADAPTER_INFO *a, const ADAPTER_INFO *b) {
  return strncasecmp(reinterpret_cast<const char *>(a->service_name),
                     reinterpret_cast<const char *>(b->service_name), sizeof a->service_name) == 0;
}

// The diagnostic lock a function holds survives a refresh: the new record takes over the
// semaphore and the descriptor, so the old one can be freed without closing either.
void carryDiag(ADAPTER_INFO *from, ADAPTER_INFO *to) {
  if (from->hMutex == -1 && from->hDrv == -1) return;
  to->hMutex = from->hMutex;
  to->hDrv = from->hDrv;
  zv_diag_move(from, to);
  from->hMutex = -1;
  from->hDrv = -1;
}

// Frees a list; a function still in diagnostics gives its lock back first, so the lock
// does not stay taken until the process ends.
void releaseList(ADAPTER_INFO *head) {
  for (ADAPTER_INFO *a = head; a; a = a->next)
    if (a->hMutex != -1) UnInitDiag(a);
  FreeAdapterList(head);
}

// The inventory the start's discovery made, while nothing can have changed it: no front has
// run since (each takes the library lock) and the start restored no parameter. The refresh
// that comes right after the start (the host's first) finds it as a discovery would.
struct StartInventory {
  bool unused = false;
  unsigned takings = 0;  // of the library lock when the start let it go
} g_start;

// The saved parameters are put back by the process's first start only: a start at each
// prompt line would read and set them all again for every line.
bool g_restoreDone = false;

// What ReAssignHandle makes of lists that keep every handle: the counter one above the largest.
void countHandles() {
  xmapi.handle_count = 0;
  for (ADAPTER_INFO *head : {xmapi.phy_list_head, xmapi.vir_list_head, xmapi.iscsi_list_head, xmapi.fcoe_list_head})
    for (ADAPTER_INFO *n = head; n; n = n->next)
      if (n->index >= xmapi.handle_count) xmapi.handle_count = n->index + 1;
}

}  // namespace

extern "C" {

int FreeAdapterList(ADAPTER_INFO *pAdapter) {
  while (pAdapter) {
    ADAPTER_INFO *next = pAdapter->next;
    FreeAdapter(pAdapter);
    pAdapter = next;
  }
  return 1;
}

ADAPTER_INFO *PopAdapterList(ADAPTER_INFO **list_head, ADAPTER_INFO **list_tail) {
  if (!list_head || !list_tail || !*list_head) return nullptr;
  zv_adapter_lists_changed();
  ADAPTER_INFO *a = *list_head;
  *list_head = a->next;
  if (*list_head)
    (*list_head)->prev = nullptr;
  else
    *list_tail = nullptr;
  a->next = a->prev = nullptr;
  return a;
}

ADAPTER_INFO *RemoveAdapterFromList(U32 handle, ADAPTER_INFO **list_head, ADAPTER_INFO **list_tail) {
  if (!list_head || !list_tail) return nullptr;
  for (ADAPTER_INFO *a = *list_head; a; a = a->next) {
    if (a->index != handle) continue;
    zv_adapter_lists_changed();
    if (a->prev)
      a->prev->next = a->next;
    else
      *list_head = a->next;
    if (a->next)
      a->next->prev = a->prev;
    else
      *list_tail = a->prev;
    a->next = a->prev = nullptr;
    return a;
  }
  return nullptr;
}

}  // extern "C"

namespace {

// Every front looks its handle up, a few times for each function: walking a list of a few
// hundred large records each time made a command's cost grow with the square of the
// functions. The index of a list is made on its first look-up and kept until some list
// changes (records added, unlinked or freed, handles given).
struct HandleIndex {
  const ADAPTER_INFO *head = nullptr;
  unsigned long generation = 0;
  std::unordered_map<U32, ADAPTER_INFO *> at;
};

std::mutex g_indexLock;
unsigned long g_listGeneration = 1;
HandleIndex g_indexes[4];  // the four lists of the library
unsigned g_nextIndex = 0;

HandleIndex &indexOf(ADAPTER_INFO *head) {
  for (HandleIndex &x : g_indexes)
    if (x.head == head && x.generation == g_listGeneration) return x;
  HandleIndex &x = g_indexes[g_nextIndex++ % 4];
  x.head = head;
  x.generation = g_listGeneration;
  x.at.clear();
  for (ADAPTER_INFO *a = head; a; a = a->next) x.at.emplace(a->index, a);  // the first of a handle wins
  return x;
}

}  // namespace

extern "C" {

void zv_adapter_lists_changed(void) {
  std::lock_guard<std::mutex> g(g_indexLock);
  ++g_listGeneration;
}

unsigned long zv_adapter_lists_generation(void) {
  std::lock_guard<std::mutex> g(g_indexLock);
  return g_listGeneration;
}

ADAPTER_INFO *FindAdapter(U32 handle, ADAPTER_INFO *adapter_list, ADAPTER_INFO *adapter_info_buf) {
  if (!adapter_info_buf || !adapter_list) return nullptr;
  ADAPTER_INFO *a = nullptr;
  {
    std::lock_guard<std::mutex> g(g_indexLock);
    HandleIndex &x = indexOf(adapter_list);
    auto it = x.at.find(handle);
    if (it != x.at.end()) {
      a = it->second;
      if (a->index != handle) {  // a handle given behind the index's back: walk, index again
        ++g_listGeneration;
        for (a = adapter_list; a && a->index != handle; a = a->next) {
        }
      }
    }
  }
  if (!a) return nullptr;
  memcpy(adapter_info_buf, a, sizeof *a);
  return a;
}

ADAPTER_INFO *FindAdapterByService(char *service_name, ADAPTER_INFO *adapter_list,
                                   ADAPTER_INFO *adapter_info_buf) {
  if (!adapter_info_buf || !service_name) return nullptr;
  for (ADAPTER_INFO *a = adapter_list; a; a = a->next) {
    if (strncasecmp(reinterpret_cast<const char *>(a->service_name), service_name, sizeof a->service_name) != 0)
      continue;
    memcpy(adapter_info_buf, a, sizeof *a);
    return a;
  }
  return nullptr;
}

void ZVmapiGetVersion(U32 *pMajorVersion, U32 *pMinorVersion, U32 *pBuildVersion) {
  if (pMajorVersion) *pMajorVersion = ZVMAPI_MAJOR_VERSION;
  if (pMinorVersion) *pMinorVersion = ZVMAPI_MINOR_VERSION;
  if (pBuildVersion) *pBuildVersion = ZVMAPI_BUILD_VERSION;
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetVersion(): MajorVersion(%lu), MinorVersion(%lu), BuildVersion(%lu)\r\n",
         (unsigned long)ZVMAPI_MAJOR_VERSION, (unsigned long)ZVMAPI_MINOR_VERSION,
         (unsigned long)ZVMAPI_BUILD_VERSION);
}

ZV_STATUS ZVmapiIsInitialized(void) { return xmapi.init_count > 0 ? ZVMAPI_OK : ZVMAPI_ZVMAPI_NOT_INITIALIZED; }

U32 InitInternalData(void) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter InitInternalData()");
  LogMsg(ZVMAPI_LOG_INFO, "zvmapi version [%d.%d.%d]\n", (int)ZVMAPI_MAJOR_VERSION, (int)ZVMAPI_MINOR_VERSION,
         (int)ZVMAPI_BUILD_VERSION);
  xmapi.handle_count = 1;
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  xmapi.vir_list_head = xmapi.vir_list_tail = nullptr;
  xmapi.iscsi_list_head = xmapi.iscsi_list_tail = nullptr;
  xmapi.fcoe_list_head = xmapi.fcoe_list_tail = nullptr;
  zv_devices_reset(1);
  ReadConfigLinux();
  LogMsg(ZVMAPI_LOG_INFO, "InitInternalData() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

U32 FreeInternalData(void) {
  zv_devices_reset(0);
  FreePciDevList(pPciDevList);
  pPciDevList = nullptr;
  FreeIfiInfo(static_cast<IFI_INFO_T *>(xmapi.pIfiHead));
  xmapi.pIfiHead = nullptr;
  releaseList(xmapi.phy_list_head);
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  releaseList(xmapi.vir_list_head);
  xmapi.vir_list_head = xmapi.vir_list_tail = nullptr;
  releaseList(xmapi.iscsi_list_head);
  xmapi.iscsi_list_head = xmapi.iscsi_list_tail = nullptr;
  releaseList(xmapi.fcoe_list_head);
  xmapi.fcoe_list_head = xmapi.fcoe_list_tail = nullptr;
  if (xmapi.ibft_loc) {
    LogMsg(ZVMAPI_LOG_INFO, "FreeInternalData: free buffer at %p.\n", xmapi.ibft_loc);
    free(xmapi.ibft_loc);
    xmapi.ibft_loc = nullptr;
  }
  xmapi.handle_count = 0;
  return ZVMAPI_OK;
}

void ReAssignHandle(ADAPTER_INFO *phy_list, ADAPTER_INFO *vir_list, ADAPTER_INFO *iscsi_list,
                    ADAPTER_INFO *fcoe_list) {
  ADAPTER_INFO *olds[4] = {phy_list, vir_list, iscsi_list, fcoe_list};
  ADAPTER_INFO *news[4] = {xmapi.phy_list_head, xmapi.vir_list_head, xmapi.iscsi_list_head,
                           xmapi.fcoe_list_head};
  for (int k = 0; k < 4; ++k) {
    for (ADAPTER_INFO *n = news[k]; n; n = n->next) {
      ADAPTER_INFO *o = olds[k];
      while (o && !sameService(o, n)) o = o->next;
      n->index = n->adapter.handle = o ? o->index : 0;
      if (o) carryDiag(o, n);
    }
  }
  countHandles();
  for (int k = 0; k < 4; ++k)
    for (ADAPTER_INFO *n = news[k]; n; n = n->next)
      if (n->index == 0) n->index = n->adapter.handle = xmapi.handle_count++;
  zv_adapter_lists_changed();
}

ZV_STATUS ZVmapiInitializeEx(U32 bKeepCom) {
  (void)bKeepCom;
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiInitializeEx()");
  if (xmapi.global_lock == -1) {
    int id = LockCreate(0, 0x400);
    if (id == -1) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiInitializeEx() LockCreate() failed!");
      return ZVMAPI_ST_LOCK_CREATE;
    }
    xmapi.global_lock = id;
  }
  LockEnter(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiInitializeEx(): refcnt(%lu)", (unsigned long)xmapi.init_count);
  if (xmapi.init_count > 0) {
    ++xmapi.init_count;
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiInitializeEx(): ZVMAPI.had initialized already");
    return ZVMAPI_OK;
  }
  InitializeParams();
  InitializeLogFile();
  U32 st = InitInternalData();
  if (st != ZVMAPI_OK) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiInitializeEx(): initialize failed(%lu)", (unsigned long)st);
    return st;
  }
  xmapi.init_count = 1;
  const unsigned restored = zv_restored_adv_params();
  if (!g_restoreDone) {
    g_restoreDone = true;
    RestoreAdvNicParameters();
  }
  g_start.unused = zv_restored_adv_params() == restored;
  g_start.takings = zv_library_lock_takings();
  LockLeave(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiInitializeEx() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiInitialize(void) { return ZVmapiInitializeEx(1); }

ZV_STATUS ZVmapiUninitialize(void) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiUninitialize()");
  LogMsg(ZVMAPI_LOG_INFO, "Un-Init Native Library()");
  zv_native_close_handle();
  if (xmapi.global_lock == -1) {
    // Never started: there is no lock to take and nothing to free.
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiUninitialize(): ZVMAPI.had already uninitialized");
    return ZVMAPI_OK;
  }
  LockEnter(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiUninitialize(): refcnt(%lu)", (unsigned long)xmapi.init_count);
  if (xmapi.init_count == 0) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiUninitialize(): ZVMAPI.had already uninitialized");
    return ZVMAPI_OK;
  }
  if (xmapi.init_count > 1) {
    --xmapi.init_count;
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiUninitialize(): reference count is not 0");
    return ZVMAPI_OK;
  }
  FreeInternalData();
  xmapi.init_count = 0;
  g_start.unused = false;
  LockLeave(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiUninitialize() return ZVMAPI_OK");
  UnInitializeParams();
  UnInitializeLogFile();
  LockRemove(xmapi.global_lock);
  xmapi.global_lock = -1;
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiRefreshData(void) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiRefreshData()");
  if (!zvLockIfStarted()) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiRefreshData() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  const bool asStarted = g_start.unused && zv_library_lock_takings() == g_start.takings + 1;
  g_start.unused = false;
  if (asStarted) {
    countHandles();
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiRefreshData() return ZVMAPI_OK");
    return ZVMAPI_OK;
  }
  ADAPTER_INFO *oldPhy = xmapi.phy_list_head, *oldVir = xmapi.vir_list_head;
  ADAPTER_INFO *oldIscsi = xmapi.iscsi_list_head, *oldFcoe = xmapi.fcoe_list_head;
  _LIST_T *oldPci = pPciDevList;
  IFI_INFO_T *oldIfi = static_cast<IFI_INFO_T *>(xmapi.pIfiHead);
  xmapi.phy_list_head = xmapi.phy_list_tail = nullptr;
  xmapi.vir_list_head = xmapi.vir_list_tail = nullptr;
  xmapi.iscsi_list_head = xmapi.iscsi_list_tail = nullptr;
  xmapi.fcoe_list_head = xmapi.fcoe_list_tail = nullptr;
  pPciDevList = nullptr;
  xmapi.pIfiHead = nullptr;
  U32 st = InitInternalData();
  if (st != ZVMAPI_OK) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiRefreshData(): initialize failed(%lu)", (unsigned long)st);
    return st;
  }
  ReAssignHandle(oldPhy, oldVir, oldIscsi, oldFcoe);
  FreePciDevList(oldPci);
  FreeIfiInfo(oldIfi);
  releaseList(oldPhy);
  releaseList(oldVir);
  releaseList(oldIscsi);
  releaseList(oldFcoe);
  LockLeave(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "ZVmapiRefreshData() return ZVMAPI_OK");
  return ZVMAPI_OK;
}

}  // extern "C"
