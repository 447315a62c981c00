// Identity of an iSCSI or FCoE child function of a network function: names and texts, the
// parent's PCI identity and the storage driver's version.
#include <stdio.h>
#include <string.h>

#include "zv_7412.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"

namespace {

// The word after `tag` in the runner's output (a leading 'v' dropped); empty when absent.
bool wordAfter(const char *out, const char *tag, char *word, size_t cap) {
  const char *at = strstr(out, tag);
  if (!at) return false;
  at += strlen(tag);
  if (*at == 'v') ++at;
  size_t n = strcspn(at, " \t\r\n");
  if (n == 0 || n >= cap) return false;
  memcpy(word, at, n);
  word[n] = '\0';
  return true;
}

// The storage driver's version: what the kernel log or the module information says, else
// "0.0.0".
void driverVersion(const char *driver, const char *banner, char *version, size_t cap) {
  char cmd[128], out[512];
  snprintf(cmd, sizeof cmd, "dmesg | grep \"%s\" | tail -n 1", banner);
  memset(out, 0, sizeof out);
  char tag[16];
  snprintf(tag, sizeof tag, "%s ", driver);
  if (ExecCmdStr(cmd, out, sizeof out) == 0 && wordAfter(out, tag, version, cap)) return;
  snprintf(cmd, sizeof cmd, "modinfo %s | grep version", driver);
  memset(out, 0, sizeof out);
  if (ExecCmdStr(cmd, out, sizeof out) == 0 && strlen(out) > 8) {
    const char *v = out + 8 + strspn(out + 8, " \t");
    size_t n = strcspn(v, " \t\r\n");
    if (n > 0 && n < cap) {
      memcpy(version, v, n);
      version[n] = '\0';
      return;
    }
  }
  snprintf(version, cap, "0.0.0");
  LogMsg(ZVMAPI_LOG_DEBUG, "GetDevInfoFromEnum(): failed to get driver version");
}

}  // namespace

extern "C" {

U32 GetDevInfoFromEnum(ADAPTER_INFO *c) {
  const ADAPTER_INFO *parent = c->vqd;
  const bool iscsi = c->adapter.nic_type == ZV_NIC_ISCSI;
  const char *driver = iscsi ? "vrn2i" : "vrn2fc";
  zv_copy_text(c->adapter.product_name, sizeof c->adapter.product_name, driver);
  zv_copy_text(c->driver_name, sizeof c->driver_name, driver);
  char text[sizeof c->service_name + 16];
  snprintf(text, sizeof text, "%s over %s", iscsi ? "iSCSI" : "FCoE",
           parent ? reinterpret_cast<const char *>(parent->service_name) : "");
  zv_copy_text(c->adapter.description, sizeof c->adapter.description, text);
  zv_copy_text(c->adapter.title, sizeof c->adapter.title, text);
  zv_copy_text(c->manufacturer, sizeof c->manufacturer, "Zavren Corporation");
  if (parent) {
    c->vendor_id = parent->vendor_id;
    c->device_id = parent->device_id;
    c->subsystem_vendor_id = parent->subsystem_vendor_id;
    c->subsystem_id = parent->subsystem_id;
    c->revision = parent->revision;
  }
  char version[sizeof c->adapter.driver_version];
  driverVersion(driver, iscsi ? "iSCSI Driver vrn2i" : "FCoE Driver vrn2fc", version, sizeof version);
  zv_copy_text(c->adapter.driver_version, sizeof c->adapter.driver_version, version);
  U32 major = 0, minor = 0, build = 0;
  if (sscanf(version, "%u.%u.%u", &major, &minor, &build) == 3) {
    c->drv_major = major;
    c->drv_minor = minor;
    c->drv_build = build;
  }
  return 1;
}

}  // extern "C"
