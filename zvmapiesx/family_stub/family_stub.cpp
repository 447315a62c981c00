// The least form of the chip-family layers. Routines whose answer the library base needs
// (permanent address, NVRAM transfer size and transport) work; the others answer 200. Every
// call is recorded.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>

#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_family.h"
#include "zvmapi_status.h"
#include "zvos.h"

namespace {

std::mutex g_mu;
std::string g_calls;
std::map<std::string, U32> g_status;

const char *svc(const ADAPTER_INFO *p) {
  return p ? reinterpret_cast<const char *>(p->service_name) : "-";
}

void record(const char *name, const ADAPTER_INFO *p) {
  std::lock_guard<std::mutex> l(g_mu);
  char line[700];
  snprintf(line, sizeof line, "%s %s %u\n", name, p && p->service_name[0] ? svc(p) : "-",
           p ? p->adapter.nic_type : 0u);
  g_calls += line;
}

// The status a recorded routine answers: its test setting, else `def`.
U32 answer(const char *name, U32 def) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_status.find(name);
  return it == g_status.end() ? def : it->second;
}

#define STUB(name, p, def) \
  record(name, p);         \
  return answer(name, def)

}  // namespace

extern "C" {

const char *zvmapi_family_calls(void) { return g_calls.c_str(); }

void zvmapi_family_clear_calls(void) {
  std::lock_guard<std::mutex> l(g_mu);
  g_calls.clear();
}

void zvmapi_family_record(const char *name, const ADAPTER_INFO *p) { record(name, p); }
U32 zvmapi_family_answer(const char *name, U32 def) { return answer(name, def); }

void zvmapi_family_set_status(const char *name, U32 status) {
  std::lock_guard<std::mutex> l(g_mu);
  if (!name || !*name)
    g_status.clear();
  else
    g_status[name] = status;
}

U32 GetDrvInfo(void *pAdapter, void *info, U32 size) {
  ADAPTER_INFO *p = static_cast<ADAPTER_INFO *>(pAdapter);
  record("GetDrvInfo", p);
  if (!p || !info || strcmp(reinterpret_cast<const char *>(p->driver_name), "obc6830") != 0) return 0;
  char path[260];
  int n = snprintf(path, sizeof path, "/proc/net/nicinfo/%s.info", svc(p));
  if (n < 0 || (size_t)n >= sizeof path) return 0;
  int fd = zvos_open(path, O_RDONLY);
  if (fd < 0) return 0;
  memset(info, 0, size);
  ssize_t got = read(fd, info, size);
  zvos_close(fd);
  return answer("GetDrvInfo", got >= 0 ? 1 : 0);
}

U32 GetEepromMaxAccessSize(ADAPTER_INFO *p, U32 uLen) {
  record("GetEepromMaxAccessSize", p);
  if (p->adapter.nic_type == ZV_NIC_7412 || p->adapter.nic_type == ZV_NIC_86531) return uLen > 16 ? 1024 : 16;
  // Hr3: flash parts move 1024 bytes at a time, EEPROM parts 16 (the part's kind as recorded).
  if (p->adapter.nic_type == ZV_NIC_HR3) return (p->eeprom_type & 0xE0000000u) ? 1024 : 16;
  return 0;
}

ZV_STATUS GetHrx3PermMacAddr(ADAPTER_INFO *p) {
  record("GetHrx3PermMacAddr", p);
  return EthtoolGetPermAddr(p);
}

// Hr3 paths: no function of that family is ever listed; truth-valued failures.
U32 Hr3RegRd(ADAPTER_INFO *p, U32 reg, U32 *pVal) { STUB("Hr3RegRd", p, 0); }
U32 Hr3RegWr(ADAPTER_INFO *p, U32 reg, U32 val) { STUB("Hr3RegWr", p, 0); }
U32 Hr3PhyRd(ADAPTER_INFO *p, U32 reg, U32 *pVal) { STUB("Hr3PhyRd", p, 0); }
U32 Hr3PhyWr(ADAPTER_INFO *p, U32 reg, U32 val) { STUB("Hr3PhyWr", p, 0); }
U32 util_write_LocalCtrl(ADAPTER_INFO *p, U32 value) { STUB("util_write_LocalCtrl", p, 99); }

}  // extern "C"
