// Least form of the family routines that discovery, the inventory records and the
// diagnostic fronts call. The Hr3-only routines answer "not supported", since no function of
// that family is managed.
#include <string.h>

#include "zvmapi_family.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

// Stands in for the Hr3 routines when no function of that family is managed: class predicates
// answer 0, and operations do no hardware work. Most operations expand HR3_STUB, which records the
// call and then returns the status a test has set for that name, or "not supported" by default.
// The macro is two statements ending in a return, so it has to be the last thing in a braced body,
// and the name passed must match the one a test sets.
#define HR3_STUB(name, p)        \
  zvmapi_family_record(name, p); \
  return zvmapi_family_answer(name, ZVMAPI_NOT_SUPPORTED_NIC)

}  // namespace

extern "C" {

void ChkWriteProtect(ADAPTER_INFO *p) { zvmapi_family_record("ChkWriteProtect", p); }

ZV_STATUS Identify6830Port(ADAPTER_INFO *p) { HR3_STUB("Identify6830Port", p); }

U32 GetInternalMemSize(ADAPTER_INFO *p) {
  zvmapi_family_record("GetInternalMemSize", p);
  // Size 0 with a result of 1 reads as a successful query that found no internal memory; a test
  // setting cannot change this answer.
  p->internal_ram_size = 0;
  return 1;
}

int IsPCIE(ADAPTER_INFO *p) {
  U32 t = p->adapter.nic_type;
  // Decided by family alone, without reading configuration space, and not recorded. An iSCSI or
  // FCoE child therefore answers 0.
  return t == ZV_NIC_7412 || t == ZV_NIC_86531 || t == ZV_NIC_867XX;
}

void Get6830PciBusInfo(ADAPTER_INFO *p, struct _ZV_ORBN_ADAPTER_INFO *) {
  // The information block is not touched, so the caller keeps whatever it had put there.
  zvmapi_family_record("Get6830PciBusInfo", p);
}

int IsASFPossible(ADAPTER_INFO *) { return 0; }
BOOL IsHarrow3(ADAPTER_INFO *) { return 0; }
BOOL IsWYST(ADAPTER_INFO *) { return 0; }
BOOL HasMPE(ADAPTER_INFO *) { return 0; }
U32 ShutdownMPE(ADAPTER_INFO *p) { HR3_STUB("ShutdownMPE", p); }
U32 ResetMPE(ADAPTER_INFO *p) { HR3_STUB("ResetMPE", p); }
ZV_STATUS Hr3diagSuspendDrv(ADAPTER_INFO *p) { HR3_STUB("Hr3diagSuspendDrv", p); }
ZV_STATUS Hr3diagResumeDriver(ADAPTER_INFO *p) { HR3_STUB("Hr3diagResumeDriver", p); }
ZV_STATUS Hr3diagTestRegisters(ADAPTER_INFO *p) { HR3_STUB("Hr3diagTestRegisters", p); }
ZV_STATUS Hr3diagTestMii(ADAPTER_INFO *p) { HR3_STUB("Hr3diagTestMii", p); }
ZV_STATUS Hr3diagTestIntMemory(ADAPTER_INFO *p) { HR3_STUB("Hr3diagTestIntMemory", p); }
ZV_STATUS Hr3diagTestExtMemory(ADAPTER_INFO *p, U32) { HR3_STUB("Hr3diagTestExtMemory", p); }
ZV_STATUS Hr3diagTestInterrupt(ADAPTER_INFO *p) { HR3_STUB("Hr3diagTestInterrupt", p); }
ZV_STATUS Hr3diagTestLoopBack(ADAPTER_INFO *p, U32) { HR3_STUB("Hr3diagTestLoopBack", p); }
ZV_STATUS Hr3diagTestCPU(ADAPTER_INFO *p) { HR3_STUB("Hr3diagTestCPU", p); }
ZV_STATUS Hr3diagTestLEDs(ADAPTER_INFO *p, U32) { HR3_STUB("Hr3diagTestLEDs", p); }
ZV_STATUS Hr3diagTestEEPROM(ADAPTER_INFO *p) { HR3_STUB("Hr3diagTestEEPROM", p); }
ZV_STATUS Hr3DiagTestASF(ADAPTER_INFO *p) { HR3_STUB("Hr3DiagTestASF", p); }

}  // extern "C"
