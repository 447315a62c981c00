// zv-fwreq SERVICE WORD...: runs one firmware-bridge request on one function of the
// simulated host, as the object model runs it (fwreq.h). Prints "result=N" (the request's
// result code) last; exit 0 once the request ran, 2 on a usage error or an unknown function.
// zv-fwreq SERVICE --get N reads option N as the object model does: "value=V" first when read,
// then "result=0" or "result=1".
// The request also knows "toe-cfg WORD...": the 7412 family's configuration editor over its
// words (as "cfg 58=X save"), an operation of the upgrade library that no bridge command calls.
// zv-fwreq SERVICE --ext-vpd FILE writes FILE as the function's extended VPD image through the
// library's front (ZVmapiSetExtVPD), which no command calls either: "result=N" is its status.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "UpgLx2NvmCfg.h"

#include "FwUpgLx2.h"
#include "Vrn2Helper.h"
#include "fwreq.h"
#include "zv_config_fronts.h"
#include "zv_lifecycle.h"
#include "zvos.h"

namespace {

int LegacyCfg(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
  return (int)get_FwUpgLx2()->toe_nvm_cfg_cmd(nvm_interface_internal(interp, nullptr), objc, objv);
}

void AddLegacyWords(Tcl_Interp *interp) { Tcl_CreateObjCommand(interp, "toe-cfg", LegacyCfg, nullptr, nullptr); }

// The bytes of a host file, false when it cannot be read.
bool ReadHostFile(const char *path, std::vector<U8> *out) {
  FILE *f = zvos_fopen(path, "rb");
  if (!f) return false;
  U8 buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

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
  } else if (strcmp(argv[2], "--ext-vpd") == 0 && argc == 4) {
    std::vector<U8> image;
    if (!ReadHostFile(argv[3], &image)) {
      fprintf(stderr, "zv-fwreq: %s: cannot be read\n", argv[3]);
      ZVmapiUninitialize();
      return 2;
    }
    result = ZVmapiSetExtVPD(handle, image.data(), (U32)image.size());
  } else {
    result = zvfwreq::Run(argc - 2, argv + 2, AddLegacyWords);
  }
  printf("result=%u\n", result);
  fflush(stdout);
  ZVmapiUninitialize();
  if (g_TclInitialized) Tcl_Finalize();
  return 0;
}
