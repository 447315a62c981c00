// The legacy Harrow3 driver's information file ("/proc/net/nicinfo/<name>.info", one "name\t
// value" per line) read into the driver information record, completed with the media type
// from one ethtool query; the chip-level record made from it; the VLAN and Wake-on-LAN flags.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include "OrbnHostFile.h"
#include "hr3_internal.h"
#include "zv_inventory.h"
#include "zvmapi_access.h"
#include "zvmapi_ethtool.h"

using namespace zvhr3;

namespace {

// GetDrvInfo and GetOrbnInfo each read the text file line by line through splitLine and match
// names without regard to case; both return 1 on success and 0 on failure. GetDrvInfo hands its
// pairs to field, which writes two records at once: the caller's driver information and the
// adapter's own ADAPTER_INFO. The driver_loaded flag there then decides whether mediaQuery runs
// and supplies the return value. FillORBNAdapterInfo opens no file; it translates a driver
// information record that must already be filled.
constexpr size_t kLineLen = 1040;  // at most 1039 characters a line

bool obc6830(const ADAPTER_INFO *p) { return strcmp(reinterpret_cast<const char *>(p->driver_name), "obc6830") == 0; }

// The caller owns the returned stream and has to close it; who only names the caller in the log
// line.
FILE *openInfo(const ADAPTER_INFO *p, const char *who) {
  char path[600];
  snprintf(path, sizeof path, "/proc/net/nicinfo/%s.info", svc(p));
  FILE *f = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
  if (!f) LogMsg(ZVMAPI_LOG_DEBUG, "%s() fopen() %s failed! %d", who, path, errno);
  return f;
}

// One line split into its name and value; false when either is missing.
bool splitLine(char *line, char **name, char **value) {
  size_t n = strlen(line);
  // Only one trailing newline is cut, so a last line without one is accepted too.
  if (n && line[n - 1] == '\n') line[--n] = '\0';
  char *tab = strchr(line, '\t');
  // A tab in the first position means an empty name.
  if (!tab || tab == line) return false;
  *tab = '\0';
  char *v = tab + 1;
  // A second tab ends the value: "Speed<tab>1000<tab>x" yields "1000".
  char *end = strchr(v, '\t');
  if (end) *end = '\0';
  if (!*v) return false;
  *name = line;
  *value = v;
  return true;
}

// Base 0 lets the prefix choose the radix: "0x1F" gives 31, "31" gives 31 and "010" gives 8. Text
// without leading digits gives 0.
U32 number(const char *v) { return (U32)strtoul(v, nullptr, 0); }

// The groups are parsed into a temporary array, so out is changed only when all six are present.
// field ignores the result, which leaves the earlier address in place after a malformed value.
bool macText(const char *v, U8 out[6]) {
  unsigned m[6];
  if (sscanf(v, "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) != 6) return false;
  for (int i = 0; i < 6; ++i) out[i] = (U8)m[i];
  return true;
}

// Takes up to three words and cuts them up inside v. "64-bit PCIX 133MHz" gives BusSize 2, Mode 2
// and ClockEx 0x87. A missing word ends the parse and leaves the later fields as they were.
void busSpeed(char *v, Hr3_OID_DRIVER_INFO *d) {
  char *save = nullptr;
  char *w = strtok_r(v, " ", &save);
  if (!w) return;
  d->BusSize = strcasecmp(w, "32-bit") == 0 ? 1 : strcasecmp(w, "64-bit") == 0 ? 2 : 0;
  if (!(w = strtok_r(nullptr, " ", &save))) return;
  d->Mode = strcasecmp(w, "PCI") == 0 ? 1 : strcasecmp(w, "PCIX") == 0 ? 2 : 0;
  if (!(w = strtok_r(nullptr, " ", &save)) || (d->Mode != 1 && d->Mode != 2)) return;
  d->Clock = 0;
  static const struct {
    const char *text;
    U8 code;
  } clocks[] = {{"33MHz", 0x80}, {"50MHz", 0x82}, {"66MHz", 0x84}, {"100MHz", 0x86}, {"133MHz", 0x87}};
  // Each code has bit 7 set, which FillORBNAdapterInfo tests before it decodes the low bits. An
  // unlisted clock word leaves ClockEx unchanged.
  for (const auto &c : clocks)
    if (strcasecmp(w, c.text) == 0) d->ClockEx = c.code;
}

void advertisement(char *v, Hr3_OID_DRIVER_INFO *d) {
  static const struct {
    const char *text;
    U32 code;
  } modes[] = {{"10half", 3}, {"10full", 4}, {"100half", 5}, {"100full", 6}, {"1000half", 7}, {"1000full", 8}};
  char *save = nullptr;
  // The last recognised word wins: with autonegotiation disabled, "10half 100full" ends as 6.
  for (char *w = strtok_r(v, " ", &save); w; w = strtok_r(nullptr, " ", &save)) {
    for (const auto &m : modes)
      if (strcasecmp(w, m.text) == 0) d->RequestedMediaType = m.code;
    // This uses DisableAutoNeg as it stands at this moment, so the order of the Auto_Negotiate and
    // Speed_Advertisement lines affects the result.
    if (d->DisableAutoNeg == 0) d->RequestedMediaType = 0;
  }
}

// Unknown names are ignored and a repeated name overwrites the earlier value. A name absent from
// the file leaves its field untouched, so nothing here supplies defaults.
void field(ADAPTER_INFO *p, Hr3_OID_DRIVER_INFO *d, const char *name, char *v) {
  auto is = [name](const char *n) { return strcasecmp(name, n) == 0; };
  if (is("PCI_Vendor")) d->VendorId = (U16)number(v);
  else if (is("PCI_Device_ID")) d->DeviceId = (U16)number(v);
  else if (is("PCI_Subsystem_Vendor")) d->SubsystemVendorId = (U16)number(v);
  else if (is("PCI_Subsystem_ID")) d->SubsystemId = (U16)number(v);
  else if (is("PCI_Bus")) d->Bus = (U16)number(v);
  else if (is("PCI_Slot")) d->Device = (U8)number(v);
  else if (is("PCI_Function")) d->Function = (U8)number(v);
  else if (is("PCI_Bus_Speed")) busSpeed(v, d);
  else if (is("Driver_Version")) {
    zv_copy_text(p->adapter.driver_version, 40, v);
    unsigned a, b, c;
    // The full text is kept in any case, but the numbers change only when three are found:
    // "8.3.14" stores 8, 3 and 14 in the adapter and just 8 and 3 in the driver record.
    if (sscanf(v, "%u.%u.%u", &a, &b, &c) == 3) {
      p->drv_major = a, p->drv_minor = b, p->drv_build = c;
      d->DrvMajorVer = (U16)a, d->DrvMinorVer = (U16)b;
    }
  } else if (is("Memory")) d->MemBaseLow = number(v);
  else if (is("IRQ")) d->Irq = (U8)number(v);
  else if (is("Current_HWaddr")) macText(v, d->NodeAddress);
  else if (is("Permanent_HWaddr")) macText(v, d->MacAddress);
  else if (is("Link")) d->LinkStatus = strcasecmp(v, "up") == 0 ? ZV_LINK_UP : ZV_LINK_DOWN;
  else if (is("Auto_Negotiate")) {
    if (strcasecmp(v, "on") == 0)
      d->DisableAutoNeg = 0, d->RequestedMediaType = 0;
    else
      d->DisableAutoNeg = 1;
  } else if (is("Speed_Advertisement")) advertisement(v, d);
  else if (is("Speed")) {
    if (strcasecmp(v, "n/a") == 0) {
      d->LineSpeed = 0;
    } else {
      const U32 s = number(v);
      // The speed becomes a code: "1000" gives 3 and "10000" gives 5, while an unlisted speed such
      // as 2500 gives 0.
      d->LineSpeed = s == 10 ? 1 : s == 100 ? 2 : s == 1000 ? 3 : s == 10000 ? 5 : 0;
    }
  } else if (is("Duplex")) d->DuplexMode = strcasecmp(v, "half") == 0 ? 1 : strcasecmp(v, "full") == 0 ? 2 : 0;
  else if (is("State")) {
    // A suspended driver still counts as loaded. Any other text changes neither field.
    if (strcasecmp(v, "up") == 0) d->DrvState = 0, p->adapter.driver_loaded = 1;
    else if (strcasecmp(v, "suspended") == 0) d->DrvState = 5, p->adapter.driver_loaded = 1;
    else if (strcasecmp(v, "down") == 0) d->DrvState = 0, p->adapter.driver_loaded = 0;
  }
}

// The medium from the driver's link settings.
U32 mediaQuery(ADAPTER_INFO *p) {
  char dev[256];
  zv_device_path(dev, svc(p));
  LogMsg(ZVMAPI_LOG_INFO, "GetDrvInfo: pAdapter->service_name = %s, intf = %s\n", svc(p), dev);
  int fd = zv_device_open(svc(p));
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDrvInfo() socket() failed! %s", strerror(errno));
    return 0;
  }
  zv_ethtool_cmd cmd;
  memset(&cmd, 0, sizeof cmd);
  cmd.cmd = ZV_ETHTOOL_GSET;
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, svc(p));
  // The request carries only a pointer, so the kernel fills cmd in place and cmd has to live until
  // the call returns.
  ifr.u.ifr_data = &cmd;
  if (zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDrvInfo() ioctl() %s ETHTOOL_GSET failed! %s ", svc(p), strerror(errno));
    zv_device_done(fd);
    return 0;
  }
  // These are the ethtool port numbers; a port without a case, such as 2 (MII), becomes unknown.
  switch (cmd.port) {
    case 0: p->media_type = ZV_MEDIA_TP; break;
    case 1: p->media_type = ZV_MEDIA_AUI; break;
    case 3: p->media_type = ZV_MEDIA_FIBRE; break;
    case 4: p->media_type = ZV_MEDIA_BNC; break;
    default: p->media_type = ZV_MEDIA_UNKNOWN; break;
  }
  zv_device_done(fd);
  return 1;
}

}  // namespace

extern "C" {

U32 GetDrvInfo(void *pAdapter, void *info, U32) {
  ADAPTER_INFO *p = static_cast<ADAPTER_INFO *>(pAdapter);
  if (!obc6830(p)) return 0;
  Hr3_OID_DRIVER_INFO *d = static_cast<Hr3_OID_DRIVER_INFO *>(info);
  FILE *f = openInfo(p, "GetDrvInfo");
  if (!f) return 0;
  char line[kLineLen];
  // A line longer than the buffer arrives in pieces, and each later piece is split as a line of
  // its own.
  while (fgets(line, sizeof line, f)) {
    char *name, *value;
    if (splitLine(line, &name, &value)) field(p, d, name, value);
  }
  fclose(f);
  // The adapter's own function number replaces whatever the PCI_Function line gave.
  d->Function = (U8)p->function_no;
  d->MediaType = p->media_type;
  // The record is already filled here, yet a driver that is not loaded makes the call return 0.
  if (p->adapter.driver_loaded != 1) return 0;
  return mediaQuery(p);
}

void FillORBNAdapterInfo(ADAPTER_INFO *p, struct _ZV_ORBN_ADAPTER_INFO *o, const Hr3_OID_DRIVER_INFO *d) {
  // Clearing first means that fields not assigned below read as 0.
  memset(o, 0, sizeof *o);
  o->bus_no = d->Bus;
  o->device_no = d->Device;
  o->function_no = d->Function;
  o->vendor_id = d->VendorId;
  o->device_id = d->DeviceId;
  o->subsystem_vendor_id = d->SubsystemVendorId;
  o->subsystem_id = d->SubsystemId;
  o->mem_base_low = d->MemBaseLow;
  o->mem_base_high = d->MemBaseHigh;
  o->mode = d->Mode;
  LogMsg(ZVMAPI_LOG_INFO, "FillORBNAdapterInfo() pHr3Info->Mode 0x%08lX, pHr3Info->ClockEx 0x%08lX",
         (unsigned long)d->Mode, (unsigned long)d->ClockEx);
  // Only PCIX with bit 7 of ClockEx set is decoded: 0x87 leaves 7 after the mask and becomes clock
  // 3. Otherwise Clock is passed on unchanged.
  if (d->Mode == 2 && (d->ClockEx & 0x80)) {
    switch (d->ClockEx & 0x1F) {
      case 0: o->clock = 1; break;
      case 2: o->clock = 5; break;
      case 4: o->clock = 2; break;
      case 6: o->clock = 4; break;
      case 7: o->clock = 3; break;
      default: o->clock = 0; break;
    }
  } else {
    o->clock = d->Clock;
  }
  o->bus_size = d->BusSize;
  o->phy_id = p->phy_id;
  o->phy_addr = p->phy_addr;
  o->irq = d->Irq;
  o->chip_rev = MapChipRev(p);
  memcpy(o->mac_address, d->MacAddress, 6);
  o->mapped_mem_base = d->MappedMemBase;
  o->media_type = d->MediaType;
  o->line_speed = d->LineSpeed;
  o->duplex_mode = d->DuplexMode;
  o->link_status = d->LinkStatus;
  memcpy(o->node_address, d->NodeAddress, 6);
  o->drv_major_ver = d->DrvMajorVer;
  o->drv_minor_ver = d->DrvMinorVer;
  o->drv_state = d->DrvState;
}

U32 GetOrbnInfo(ADAPTER_INFO *p, struct _ZV_ORBN_ADAPTER_INFO_EX *o) {
  if (!obc6830(p)) return 0;
  if (o->version < 4) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetOrbnInfo() version %d not supported", (int)o->version);
    return 0;
  }
  FILE *f = openInfo(p, "GetOrbnInfo");
  if (!f) return 0;
  char line[kLineLen];
  while (fgets(line, sizeof line, f)) {
    char *name, *value;
    // Version 4 is accepted but gets no field filled; the two flags need version 5 or later. A
    // flag whose line is absent keeps the caller's value.
    if (!splitLine(line, &name, &value) || o->version < 5) continue;
    if (strcasecmp(name, "VLAN") == 0) o->vlan_cfg = strcasecmp(value, "on") == 0 ? 1 : 0;
    if (strcasecmp(name, "Wake_On_LAN") == 0) o->wol_cfg = strcasecmp(value, "on") == 0 ? 1 : 0;
  }
  fclose(f);
  return 1;
}

}  // extern "C"
