/*
 * Replaces ProcessCommand at link time and chooses, call by call, between a scripted answer and
 * the real bridge. The linker's wrap option routes callers to the __wrap_ function and keeps the
 * original reachable as __real_. Building a BridgeDouble puts its address in g_armed and
 * destroying it clears that pointer, so only one may live at a time. Callers get the answer
 * through g_uUpgRetCode.
 */
#include "bridge_double.h"

#include <tcl.h>

#include "UpgLx2Wrapper.h"
#include "XmFunctionImp.h"

namespace {
zvtest::BridgeDouble* g_armed = nullptr;
}

extern "C" void __real__Z14ProcessCommandP10Tcl_Interp(Tcl_Interp* interp);

extern "C" void __wrap__Z14ProcessCommandP10Tcl_Interp(Tcl_Interp* interp) {
  if (g_armed == nullptr) {
    __real__Z14ProcessCommandP10Tcl_Interp(interp);
    return;
  }
  zvtest::BridgeCall call;
  int argc = 0;
  const char** argv = nullptr;
  if (Tcl_SplitList(nullptr, g_szUpgCommand, &argc, &argv) == TCL_OK) {
    call.words.assign(argv, argv + argc);
    // The words were copied into strings above; Tcl hands out the array and its text as one block,
    // so a single free is enough.
    Tcl_Free(reinterpret_cast<char*>(argv));
  }
  call.function_no = g_AdapterInfoEx.function_no;
  call.nic_type = g_AdapterInfoEx.adap_info.nic_type;
  call.counter = gFwUpgCounter.GetCount();
  zvtest::BridgeDouble* d = g_armed;
  // The call is recorded before the hook runs, so the hook can already look at it in calls.
  d->calls.push_back(call);
  if (d->during) d->during();
  g_uUpgRetCode = d->answer;
}

namespace zvtest {
BridgeDouble::BridgeDouble() { g_armed = this; }
BridgeDouble::~BridgeDouble() { g_armed = nullptr; }
}  // namespace zvtest
