// The call record of the remaining least forms of the chip-family layers: every call is
// recorded, and a test may set the status a routine answers.
#include <stdio.h>

#include <map>
#include <mutex>
#include <string>

#include "zvmapi_family.h"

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

}  // extern "C"
