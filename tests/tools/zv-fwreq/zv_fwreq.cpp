// zv-fwreq SERVICE WORD...: runs one firmware-bridge request on one function of the
// simulated host, as the object model runs it (fwreq.h). Prints "result=N" (the request's
// result code) last; exit 0 once the request ran, 2 on a usage error or an unknown function.
// zv-fwreq SERVICE --get N reads option N as the object model does: "value=V" first when read,
// then "result=0" or "result=1".
// The request also knows "toe-cfg WORD...": the 7412 family's configuration editor over its
// words (as "cfg 58=X save"), an operation of the upgrade library that no bridge command calls.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "UpgLx2NvmCfg.h"

#include "FwUpgLx2.h"
#include "Vrn2Helper.h"
#include "fwreq.h"
#include "zv_lifecycle.h"

namespace {

int LegacyCfg(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  return (int)get_FwUpgLx2()->toe_nvm_cfg_cmd(nvm_interface_internal(interp, nullptr), objc, objv);
}

void AddLegacyWords(Tcl_Interp *interp) { Tcl_CreateObjCommand(interp, "toe-cfg", LegacyCfg, nullptr, nullptr); }

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || !argv[1][0]) {
    fprintf(stderr, "usage: zv-fwreq SERVICE WORD...\n");
    return 2;
  }
  ZVmapiInitialize();
  U32 handle = 0;
  if (!zvfwreq::FindFunction(argv[1], &handle)) {
    fprintf(stderr, "zv-fwreq: %s: no such function\n", argv[1]);
    ZVmapiUninitialize();
    return 2;
  }
  zvfwreq::CopyRecords(handle);
  U32 result;
  if (strcmp(argv[2], "--get") == 0 && argc == 4) {
    int value = 0;
    result = (U32)GetNvmCfgOptionByNumber((int)strtol(argv[3], nullptr, 0), &value);
    if (result == 0) printf("value=%d\n", value);
  } else {
    result = zvfwreq::Run(argc - 2, argv + 2, AddLegacyWords);
  }
  printf("result=%u\n", result);
  fflush(stdout);
  ZVmapiUninitialize();
  if (g_TclInitialized) Tcl_Finalize();
  return 0;
}
