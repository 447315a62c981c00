// zv-diag-hold SERVICE: takes the diagnostic lock of one function of the simulated host
// and holds it until standard input closes (or the process is killed).
// Prints "status=N" once the attempt is made; exit 0 after a clean release, 1 when the
// lock was not taken, 2 on a usage error or an unknown function.
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "zv_native.h"
#include "zvmapi_adapter.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_lock.h"

int main(int argc, char **argv) {
  if (argc != 2 || !argv[1][0]) {
    fprintf(stderr, "usage: zv-diag-hold SERVICE\n");
    return 2;
  }
  ADAPTER_INFO *a = AllocateAdapter();
  if (!a) return 2;
  snprintf(reinterpret_cast<char *>(a->service_name), sizeof a->service_name, "%s", argv[1]);
  zv_native_init_handle();
  if (!GetInfoFromEthtool(a) || GetPermMacAddr(a) != 0) {
    fprintf(stderr, "zv-diag-hold: %s: no such function\n", argv[1]);
    FreeAdapter(a);
    zv_native_close_handle();
    return 2;
  }
  snprintf(a->adapter.title, sizeof a->adapter.title, "%s", argv[1]);
  ZV_STATUS st = InitDiag(a);
  printf("status=%u\n", st);
  fflush(stdout);
  if (st == 0) {
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    UnInitDiag(a);
  }
  FreeAdapter(a);
  zv_native_close_handle();
  return st == 0 ? 0 : 1;
}
