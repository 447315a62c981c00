// zv-fwreq SERVICE WORD...: runs one firmware-bridge request on one function of the
// simulated host. The function is found through the library and its two records copied in;
// the words become the request's command as one Tcl list; the request runs as the object
// model runs it. Prints "result=N" (the request's result code) last; exit 0 once the request
// ran, 2 on a usage error or an unknown function.
#include <stdio.h>
#include <string.h>
#include <tcl.h>

#include <vector>

#include "UpgLx2Wrapper.h"
#include "Vrn2Helper.h"
#include "zv_fronts.h"
#include "zv_inventory.h"
#include "zv_lifecycle.h"

namespace {

bool findFunction(const char *service, U32 *found) {
  U32 count = 0;
  if (ZVmapiGetNumPhyNic(&count) != 0 || count == 0) return false;
  std::vector<U32> handles(count);
  if (ZVmapiGetAllPhyNicHandles(handles.data(), count) != 0) return false;
  for (U32 h : handles) {
    ADAPTER_INFO snapshot;
    ZV_STATUS st = 0;
    if (!zv_front_lookup("zv-fwreq", h, ZV_LIST_PHY, &snapshot, &st)) continue;
    if (strncmp(reinterpret_cast<const char *>(snapshot.service_name), service, sizeof snapshot.service_name) == 0) {
      *found = h;
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || !argv[1][0]) {
    fprintf(stderr, "usage: zv-fwreq SERVICE WORD...\n");
    return 2;
  }
  ZVmapiInitialize();
  U32 handle = 0;
  if (!findFunction(argv[1], &handle)) {
    fprintf(stderr, "zv-fwreq: %s: no such function\n", argv[1]);
    ZVmapiUninitialize();
    return 2;
  }
  memset(&g_AdapterInfoEx, 0, sizeof g_AdapterInfoEx);
  g_AdapterInfoEx.version = ZV_ADAPTER_INFO_EX_MAX_VERSION;
  ZVmapiGetPhyNic(handle, &g_AdapterInfoEx);
  memset(&g_OrbnAdapterInfoEx, 0, sizeof g_OrbnAdapterInfoEx);
  g_OrbnAdapterInfoEx.version = ZV_ORBN_ADAPTER_INFO_EX_MAX_VERSION;
  ZVmapiGetORBNNicInfoEx(handle, &g_OrbnAdapterInfoEx);

  g_uUpgRetCode = SetUpgCommand(argc - 2, argv + 2);
  if (g_uUpgRetCode == 0) {
    Tcl_Interp *interp = CreateInterp();
    if (!interp) {
      g_uUpgRetCode = 14;
    } else {
      ProcessCommand(interp);
      Tcl_DeleteInterp(interp);
    }
  }
  printf("result=%u\n", g_uUpgRetCode);
  fflush(stdout);
  ZVmapiUninitialize();
  if (g_TclInitialized) Tcl_Finalize();
  return 0;
}
