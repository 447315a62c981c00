// Least form of the family routines that discovery, the inventory records and the
// diagnostic fronts call. Identification copies per-function facts a test may set; the
// Hr3-only routines answer "not supported", since no function of that family is managed.
#include <dirent.h>
#include <string.h>

#include <map>
#include <mutex>
#include <string>

#include "zv_native.h"
#include "zvmapi_family.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

std::mutex g_factMu;
std::map<std::string, std::map<std::string, U32>> g_facts;

const char *svcOf(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

void applyFacts(ADAPTER_INFO *p) {
  std::lock_guard<std::mutex> l(g_factMu);
  auto it = g_facts.find(svcOf(p));
  if (it == g_facts.end()) return;
  struct {
    const char *name;
    U32 *field;
  } fields[] = {{"mf_mode", &p->mf_mode},
                {"function_id", &p->function_id},
                {"uMaxPhyPorts", &p->uMaxPhyPorts},
                {"additional_media_info", &p->additional_media_info},
                {"speed_cap_mask", &p->speed_cap_mask},
                {"extended_speed_cap_mask", &p->extended_speed_cap_mask},
                {"oem_mode", &p->oem_mode},
                {"port_shut_down_mode", &p->port_shut_down_mode},
                {"keen_an_state", &p->keen_an_state}};
  for (const auto &f : fields) {
    auto v = it->second.find(f.name);
    if (v != it->second.end()) *f.field = v->second;
  }
}

#define HR3_STUB(name, p)        \
  zvmapi_family_record(name, p); \
  return zvmapi_family_answer(name, ZVMAPI_NOT_SUPPORTED_NIC)

}  // namespace

extern "C" {

void zvmapi_family_set_fact(const char *service, const char *field, U32 value) {
  std::lock_guard<std::mutex> l(g_factMu);
  if (!service) {
    g_facts.clear();
    return;
  }
  g_facts[service][field ? field : ""] = value;
}

void ChkWriteProtect(ADAPTER_INFO *p) { zvmapi_family_record("ChkWriteProtect", p); }

ZV_STATUS Identify86531Port(ADAPTER_INFO *p) {
  zvmapi_family_record("Identify86531Port", p);
  applyFacts(p);
  return 0;
}

ZV_STATUS Identify6830Port(ADAPTER_INFO *p) { HR3_STUB("Identify6830Port", p); }

U32 GetInternalMemSize(ADAPTER_INFO *p) {
  zvmapi_family_record("GetInternalMemSize", p);
  p->internal_ram_size = 0;
  return 1;
}

int IsPCIE(ADAPTER_INFO *p) {
  U32 t = p->adapter.nic_type;
  return t == ZV_NIC_7412 || t == ZV_NIC_86531 || t == ZV_NIC_867XX;
}

ZV_STATUS Get867XXPCIeInfo(ADAPTER_INFO *p) {
  zvmapi_family_record("Get867XXPCIeInfo", p);
  native_func_info info;
  memset(&info, 0, sizeof info);
  ZV_STATUS st = zv_native_get_function_info(svcOf(p), &info);
  if (st != 0) return st;
  static const U32 speeds[] = {0, 25, 50, 80};
  p->pcie_speed = info.pci_speed <= 3 ? speeds[info.pci_speed] : 0;
  // Lane counts are stored as the record's width codes.
  switch (info.pci_width) {
    case 1: p->pcie_width = 3; break;
    case 2: p->pcie_width = 4; break;
    case 4: p->pcie_width = 5; break;
    case 8: p->pcie_width = 6; break;
    case 16: p->pcie_width = 8; break;
    case 32: p->pcie_width = 9; break;
    default: p->pcie_width = info.pci_width; break;
  }
  return 0;
}


ZV_STATUS ReadObc20VqdDrvInfo(struct _ZV_ORBN_ADAPTER_INFO_EX *, ADAPTER_INFO *p, void *) {
  zvmapi_family_record("ReadObc20VqdDrvInfo", p);
  applyFacts(p);
  return zvmapi_family_answer("ReadObc20VqdDrvInfo", 0);
}

void Get6830PciBusInfo(ADAPTER_INFO *p, struct _ZV_ORBN_ADAPTER_INFO *) {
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
