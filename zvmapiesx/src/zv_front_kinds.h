// The kinds of front as the front files use them: the plain front's lookup, the on-demand
// diagnostic front's admission and lock, and the shared trace lines of a result.
#pragma once

#include "zv_fronts.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace zvfront {

inline const char *svc(const ADAPTER_INFO *a) { return reinterpret_cast<const char *>(a->service_name); }
inline char *svc(ADAPTER_INFO *a) { return reinterpret_cast<char *>(a->service_name); }

inline void enter(const char *front) { LogMsg(ZVMAPI_LOG_INFO, "Enter %s()", front); }

// Library state and lookup of a plain front on `lists`; the list record, or null with *st set.
inline ADAPTER_INFO *plain(const char *front, U32 handle, U32 lists, ZV_STATUS *st) {
  return zv_front_lookup(front, handle, lists, nullptr, st);
}

inline ZV_STATUS notSupported(const char *front) {
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() not supported NIC card", front);
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

// The status of the family operation `op`, traced as success or as its failure.
inline ZV_STATUS result(const char *front, const char *op, ZV_STATUS st) {
  if (st == ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_INFO, "%s() return ZVMAPI_OK", front);
  else
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s() failed (%lu)", front, op, (unsigned long)st);
  return st;
}

// An on-demand diagnostic front: admit() runs CanDoDiag into `snap`, lock() takes the
// diagnostic lock unless the caller holds it, and whatever lock() took is given back when
// the object goes, on every return.
class OnDemand {
 public:
  OnDemand(const char *front, U32 handle) : front_(front), handle_(handle) {}
  ~OnDemand() { zv_front_diag_release(handle_, taken_); }
  OnDemand(const OnDemand &) = delete;
  OnDemand &operator=(const OnDemand &) = delete;

  ZV_STATUS admit() {
    ZV_STATUS st = CanDoDiag(handle_, &held_, &snap);
    if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "%s() CanDoDiag() failed, return %u", front_, (unsigned)st);
    return st;
  }
  ZV_STATUS lock() { return zv_front_diag_take(front_, handle_, held_, &taken_); }
  // Gives the lock back now (before work that must run without it).
  void unlock() {
    zv_front_diag_release(handle_, taken_);
    taken_ = 0;
  }
  U32 type() const { return snap.adapter.nic_type; }

  ADAPTER_INFO snap;

 private:
  const char *front_;
  U32 handle_;
  U32 held_ = 0;
  U32 taken_ = 0;
};

// The family operation a front chose and its status; a null name: the family is not served.
struct FamilyOp {
  const char *name;
  ZV_STATUS st;
};
inline FamilyOp noFamily() { return FamilyOp{nullptr, 0}; }
#define ZV_CALL(fn, ...) (zvfront::FamilyOp{#fn, fn(__VA_ARGS__)})

// The status of a chosen operation, or 36 when the family is not served.
inline ZV_STATUS finish(const char *front, const FamilyOp &op) {
  if (!op.name) return notSupported(front);
  return result(front, op.name, op.st);
}

// An on-demand diagnostic front whose family check follows the lock: CanDoDiag, the lock,
// then `run(snapshot)` picks and runs the family operation.
template <typename Run>
ZV_STATUS lockThenFamily(const char *front, U32 handle, Run run) {
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  return finish(front, run(d.snap));
}

// An on-demand diagnostic front whose family check comes first: CanDoDiag, the family,
// the caller's record, the lock, then `read(snapshot, record)`.
template <typename Rec, typename Read>
ZV_STATUS familyThenLock(const char *front, const char *opName, U32 handle, U32 family, Rec *rec, Read read) {
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  if (d.type() != family) return notSupported(front);
  if (!rec) return ZVMAPI_INVALID_PARAMETER;
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  return result(front, opName, read(&d.snap, rec));
}

}  // namespace zvfront
