// Stand-in VMkernel management user library over the simulated drivers.
#include "zv_vmkmgmt.h"

#include <stdarg.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>

#include "zvsim/driver.h"
#include "zvsim/driver_request.h"
#include "zvsim/vmkmgmt_ctl.h"

struct vmk_MgmtUserHandleOpaque {
  zvsim::MgmtDriver *drv;
  std::string name;
};

namespace {

// Results other than 0 (the platform's own values are not specified; these only need to be
// non-zero and distinct enough for a journal reader).
constexpr int kBadParam = 1;
constexpr int kNotFound = 2;
constexpr int kMismatch = 3;
constexpr int kFailed = 4;

std::mutex g_lock;
std::set<vmk_MgmtUserHandleOpaque *> &handles() {
  static std::set<vmk_MgmtUserHandleOpaque *> s;
  return s;
}

// Moves on with every handle destroyed (under g_lock).
std::atomic<uint64_t> g_destroyed{0};

// The handle this thread last found live, while no handle has gone since, and the callback it
// last invoked on it: a run of invokes on one handle takes no lock and no search.
struct Last {
  vmk_MgmtUserHandle h = nullptr;
  uint64_t destroyed = 0;
  uint64_t cbId = 0;
  const zvsim::MgmtCallbackDecl *cb = nullptr;
  bool one = false;    // cb is set and takes one parameter
  bool size0 = false;  // of a non-zero size
};
thread_local Last t_last __attribute__((tls_model("initial-exec")));

bool live(vmk_MgmtUserHandle h) {
  Last &l = t_last;
  if (h && h == l.h && l.destroyed == g_destroyed.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> g(g_lock);
  if (!h || !handles().count(h)) return false;
  l.h = h;
  l.destroyed = g_destroyed.load(std::memory_order_relaxed);
  l.cb = nullptr;
  l.one = false;
  return true;
}

// The driver's declaration of callback `id` on a live handle.
const zvsim::MgmtCallbackDecl *callbackOf(vmk_MgmtUserHandle h, uint64_t id) {
  Last &l = t_last;
  if (l.h == h && l.cb && l.cbId == id) return l.cb;
  const zvsim::MgmtCallbackDecl *cb = h->drv->api().callback(id);
  if (l.h == h) {
    l.cbId = id;
    l.cb = cb;
    l.one = cb && cb->parmSizes.size() == 1;
    l.size0 = cb && !cb->parmSizes.empty() && cb->parmSizes[0];
  }
  return cb;
}

std::string nameText(const vmk_Name &n) { return std::string(n.string, strnlen(n.string, VMK_MISC_NAME_MAX)); }

// The first field in which the caller's signature differs from the driver's, or "".
std::string firstDifference(const vmk_MgmtApiSignature &sig, vmk_MgmtCookie cookie,
                            const zvsim::MgmtApiDecl &api, std::string *detail) {
  auto num = [](uint64_t want, uint64_t got) {
    return "want=" + std::to_string(want) + " got=" + std::to_string(got);
  };
  std::string vendor = nameText(sig.vendor);
  if (vendor != api.vendor) {
    *detail = "want=" + api.vendor + " got=" + vendor;
    return "vendor";
  }
  if (sig.version != api.version) {
    *detail = "want=" + zvsim::hex(api.version) + " got=" + zvsim::hex(sig.version);
    return "version";
  }
  if (cookie != api.cookie) {
    *detail = num(api.cookie, cookie);
    return "cookie";
  }
  if (sig.numCallbacks != api.callbacks.size()) {
    *detail = num(api.callbacks.size(), sig.numCallbacks);
    return "numCallbacks";
  }
  if (sig.numCallbacks && !sig.callbacks) {
    *detail = "got=null";
    return "callbacks";
  }
  for (size_t i = 0; i < api.callbacks.size(); ++i) {
    const vmk_MgmtCallbackInfo &c = sig.callbacks[i];
    const zvsim::MgmtCallbackDecl &d = api.callbacks[i];
    std::string at = "callbacks[" + std::to_string(i) + "].";
    if (c.callbackId != d.id) {
      *detail = num(d.id, c.callbackId);
      return at + "callbackId";
    }
    if (c.numParms != d.parmSizes.size()) {
      *detail = num(d.parmSizes.size(), c.numParms);
      return at + "numParms";
    }
    for (size_t p = 0; p < d.parmSizes.size(); ++p) {
      if (c.parmSizes[p] != d.parmSizes[p]) {
        *detail = num(d.parmSizes[p], c.parmSizes[p]);
        return at + "parmSizes[" + std::to_string(p) + "]";
      }
    }
  }
  return "";
}

// An invoke refused before it reaches the driver (kept out of the invoke's own frame).
__attribute__((noinline, cold)) int refused(vmk_MgmtUserHandle h, vmk_MgmtInstanceId inst, uint64_t cbId,
                                            const std::string &why, vmk_uint32 numParms) {
  zvsim::Request r("vmk", "cb" + std::to_string(cbId), {{"drv", h->name}, {"inst", zvsim::hex(inst)}});
  if (why == "parameter-count" || why == "no-callback") r.field("nparms", numParms);
  r.answer("error", why);
  return r.invokeFail(kBadParam);
}

__attribute__((noinline, cold)) int refusedNull(vmk_MgmtUserHandle h, vmk_MgmtInstanceId inst, uint64_t cbId) {
  return refused(h, inst, cbId, "null-parameter-0", 1);
}

// Any other invoke: the handle and callback looked up; parms holds the first numParms
// parameters (at most VMK_MGMT_MAX_CALLBACK_PARMS are read).
__attribute__((noinline)) int invokeGeneral(vmk_MgmtUserHandle handle, vmk_MgmtInstanceId instanceId,
                                            uint64_t callbackId, vmk_uint32 numParms, void *const *parms) {
  const zvsim::MgmtCallbackDecl *cb = nullptr;
  const Last &l = t_last;
  if (handle && handle == l.h && l.cb && l.cbId == callbackId &&
      l.destroyed == g_destroyed.load(std::memory_order_acquire)) {
    cb = l.cb;
  } else {
    if (!live(handle)) return kBadParam;
    cb = callbackOf(handle, callbackId);
  }
  if (!cb || numParms != cb->parmSizes.size() || numParms > VMK_MGMT_MAX_CALLBACK_PARMS)
    return refused(handle, instanceId, callbackId, cb ? "parameter-count" : "no-callback", numParms);
  for (vmk_uint32 i = 0; i < numParms; ++i)
    if (!parms[i] && cb->parmSizes[i])
      return refused(handle, instanceId, callbackId, "null-parameter-" + std::to_string(i), numParms);
  return handle->drv->invoke(instanceId, callbackId, parms, numParms);
}

// The handle and callback of the thread's last invoke, one record long, no handle destroyed
// since: most invokes of all. (l.h is never null once l.one is set.)
inline bool lastOne(vmk_MgmtUserHandle handle, uint64_t callbackId, vmk_uint32 numParms) {
  const Last &l = t_last;
  return __builtin_expect(handle == l.h && callbackId == l.cbId && numParms == 1 && l.one &&
                              l.destroyed == g_destroyed.load(std::memory_order_acquire),
                          1);
}

inline int invokeOne(vmk_MgmtUserHandle handle, vmk_MgmtInstanceId instanceId, uint64_t callbackId, void *p) {
  if (__builtin_expect(!p, 0) && t_last.size0) return refusedNull(handle, instanceId, callbackId);
  return handle->drv->invoke(instanceId, callbackId, &p, 1);
}

}  // namespace

#if defined(__x86_64__) && defined(__ELF__)
// On the x86-64 System V ABI a variadic call passes its arguments exactly as a call to a
// function with those parameters named (integers in six registers, then the stack, in order),
// so the invoke names the most parameters a callback takes and walks no list; those past
// numParms are never used.
extern "C" int invokeNamed(vmk_MgmtUserHandle handle, vmk_MgmtInstanceId instanceId, vmk_uint64 callbackId,
                           vmk_uint32 numParms, void *p0, void *p1, void *p2, void *p3)
    __asm__("vmk_MgmtUserCallbackInvokeInt");
static_assert(VMK_MGMT_MAX_CALLBACK_PARMS == 4, "the named invoke takes four parameters");

int invokeNamed(vmk_MgmtUserHandle handle, vmk_MgmtInstanceId instanceId, vmk_uint64 callbackId,
                vmk_uint32 numParms, void *p0, void *p1, void *p2, void *p3) {
  if (lastOne(handle, callbackId, numParms)) return invokeOne(handle, instanceId, callbackId, p0);
  void *parms[VMK_MGMT_MAX_CALLBACK_PARMS] = {p0, p1, p2, p3};
  return invokeGeneral(handle, instanceId, callbackId, numParms, parms);
}
#endif

extern "C" {

int vmk_MgmtUserInit(vmk_MgmtApiSignature *sig, vmk_MgmtCookie cookie, vmk_MgmtUserHandle *handle) {
  if (!sig || !handle) return kBadParam;
  std::string name = nameText(sig->name);
  zvsim::Request r("vmk", "vmk:init:" + name, {{"drv", name}});
  r.field("cookie", cookie);
  const zvsim::FaultHit &f = r.check({name});
  if (f.invokeFail) return r.invokeFail(kFailed);
  zvsim::MgmtDriver *drv = zvsim::findMgmtDriver(name);
  if (!drv || !drv->loaded()) {
    r.answer("error", drv ? "not-loaded" : "no-driver");
    return r.invokeFail(kNotFound);
  }
  std::string detail;
  std::string diff = firstDifference(*sig, cookie, drv->api(), &detail);
  if (!diff.empty()) {
    r.answer("mismatch", diff).answer("detail", detail);
    return r.invokeFail(kMismatch);
  }
  auto *h = new vmk_MgmtUserHandleOpaque{drv, name};
  {
    std::lock_guard<std::mutex> g(g_lock);
    handles().insert(h);
  }
  *handle = h;
  r.answer("ret", 0);
  return 0;
}

int vmk_MgmtUserGetInstances(vmk_MgmtUserHandle handle, vmk_uint32 *count,
                             vmk_MgmtInstances *instances) {
  if (!live(handle) || !count) return kBadParam;
  zvsim::Request r("vmk", "vmk:instances:" + handle->name, {{"drv", handle->name}});
  r.field("room", *count);
  const zvsim::FaultHit &f = r.check({handle->name});
  if (f.invokeFail) return r.invokeFail(kFailed);
  std::vector<zvsim::MgmtInstance> list = handle->drv->instances();
  if (*count && !instances) return r.invokeFail(kBadParam);
  vmk_uint32 n = 0;
  for (const auto &in : list) {
    if (n >= *count) break;
    memset(&instances[n], 0, sizeof instances[n]);
    instances[n].instanceId = in.id;
    strncpy(instances[n].instanceName.string, in.name.c_str(), VMK_MISC_NAME_MAX - 1);
    ++n;
  }
  // The count says how many there are, also when the room held fewer of them.
  *count = (vmk_uint32)list.size();
  r.answer("count", *count).answer("ret", 0);
  return 0;
}

#if !(defined(__x86_64__) && defined(__ELF__))
int vmk_MgmtUserCallbackInvokeInt(vmk_MgmtUserHandle handle, vmk_MgmtInstanceId instanceId,
                                  vmk_uint64 callbackId, vmk_uint32 numParms, ...) {
  va_list ap;
  va_start(ap, numParms);
  void *parms[VMK_MGMT_MAX_CALLBACK_PARMS] = {};
  for (vmk_uint32 i = 0; i < numParms && i < VMK_MGMT_MAX_CALLBACK_PARMS; ++i) parms[i] = va_arg(ap, void *);
  va_end(ap);
  if (lastOne(handle, callbackId, numParms)) return invokeOne(handle, instanceId, callbackId, parms[0]);
  return invokeGeneral(handle, instanceId, callbackId, numParms, parms);
}
#endif

int vmk_MgmtUserDestroy(vmk_MgmtUserHandle handle) {
  {
    std::lock_guard<std::mutex> g(g_lock);
    if (!handle || !handles().erase(handle)) return kBadParam;
    g_destroyed.fetch_add(1, std::memory_order_release);
  }
  zvsim::Request r("vmk", "vmk:destroy", {{"drv", handle->name}});
  const zvsim::FaultHit &f = r.check({handle->name});
  delete handle;  // a failed destroy still ends the handle: the caller cannot use it again
  if (f.invokeFail || f.err) return r.invokeFail(kFailed);
  r.answer("ret", 0);
  return 0;
}

const char *vmk_NameToString(vmk_Name *name) {
  if (!name) return "";
  if (memchr(name->string, '\0', VMK_MISC_NAME_MAX)) return name->string;
  // A name that fills all 32 bytes has no end: hand back a terminated copy.
  static thread_local char copy[VMK_MISC_NAME_MAX + 1] __attribute__((tls_model("initial-exec")));
  memcpy(copy, name->string, VMK_MISC_NAME_MAX);
  copy[VMK_MISC_NAME_MAX] = '\0';
  return copy;
}

int zvsim_vmk_open_handles(void) {
  std::lock_guard<std::mutex> g(g_lock);
  return (int)handles().size();
}

}  // extern "C"
