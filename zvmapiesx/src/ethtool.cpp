// Ethtool NVRAM transfers, MII access, driver self-tests and the LED test.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>

#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zv_fronts.h"
#include "zvmapi_instance.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zv_refresh_pass.h"

namespace {

// Moves NVRAM bytes, PHY registers and self-test results between the library and a network driver
// through ethtool and MII ioctls. The NVRAM and PHY calls open the device by service name and give
// the descriptor back on each way out after that, while PerformEthtoolTest and the LED test work
// on a descriptor that is already open. Ethtool commands that are not reads, and PHY writes, call
// zv_pass_adapter_changed() before the ioctl goes out. Return values differ: the NVRAM calls and
// GetPhyId give a ZV_STATUS, while the EthtoolPhy and test calls give 1 for done and 0 for
// failure.
const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

int openDevice(const ADAPTER_INFO *p) { return zv_device_open(svc(p)); }

// The data must begin with the U32 command word, because those four bytes decide whether
// zv_pass_adapter_changed() is called. The ioctl result comes back unchanged, so callers can read
// errno straight after a negative value.
int ethtool(int fd, const char *name, void *data) {
  U32 cmd = 0;
  memcpy(&cmd, data, sizeof cmd);
  if (!zv_ethtool_reads(cmd)) zv_pass_adapter_changed();
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, name);
  ifr.u.ifr_data = data;
  return zvos_ioctl(fd, ZV_SIOCETHTOOL, &ifr);
}

// Whether the interface is down and its function not in D0 (NVRAM and PHY unreachable).
bool unreachable(ADAPTER_INFO *p) {
  U32 up = 0;
  GetIfconfigInfo(reinterpret_cast<char *>(p->service_name), &up);
  return !up && !IsDeviceInD0State(p);
}

// MII get-PHY-address then one register read or write on an open descriptor.
bool mii(int fd, ADAPTER_INFO *p, U32 reg, bool write, U32 val, U32 *out, bool storeAddr) {
  zv_ifreq ifr;
  zv_ifreq_init(&ifr, svc(p));
  // One request serves both steps: this ioctl fills in phy_id, and the register ioctl further down
  // needs that address next to reg_num. Clearing the request in between would lose the address.
  if (zvos_ioctl(fd, ZV_SIOCGMIIPHY, &ifr) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s ioctl() SIOCGMIIPHY failed! %s", write ? "EthtoolPhyWr" : "EthtoolPhyRd",
           svc(p), strerror(errno));
    return false;
  }
  // EthtoolPhyRd asks for this and EthtoolPhyWr does not. The address is kept even when the
  // register read that follows fails.
  if (storeAddr) p->phy_addr = ifr.u.mii.phy_id;
  ifr.u.mii.reg_num = (uint16_t)reg;
  if (write) {
    ifr.u.mii.val_in = (uint16_t)val;
    zv_pass_adapter_changed();
    if (zvos_ioctl(fd, ZV_SIOCSMIIREG, &ifr) < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolPhyWr() %s ioctl() SIOCSMIIREG failed! %s", svc(p), strerror(errno));
      return false;
    }
    return true;
  }
  if (zvos_ioctl(fd, ZV_SIOCGMIIREG, &ifr) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolPhyRd() %s ioctl() SIOCGMIIREG failed! %s", svc(p), strerror(errno));
    return false;
  }
  // The output is written on success alone, so a caller's starting value survives a failed read.
  if (out) *out = ifr.u.mii.val_out;
  return true;
}

}  // namespace

extern "C" {

// Reads in chunks of at most max bytes. With uLen 10 and max 4 the loop asks for 4, 4 and 2 bytes
// at offsets 0, 4 and 8 from uStartAddr. The device is opened before the length is looked at, so
// even an empty read fails if the open does. When a chunk fails, the earlier ones are already in
// pBuf.
ZV_STATUS EthtoolGetEeprom(ADAPTER_INFO *p, U32 uStartAddr, U8 *pBuf, U32 uLen) {
  int fd = openDevice(p);
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetEeprom() %s open failed! %s", svc(p), strerror(errno));
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  if (uLen == 0) {
    zv_device_done(fd);
    return ZVMAPI_OK;
  }
  U32 max = GetEepromMaxAccessSize(p, uLen);
  if (max == 0 || !pBuf) {
    // No transfer size for this family: nothing can be read through ethtool.
    zv_device_done(fd);
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  // Header and data share one block, sized for the largest chunk and reused on each turn of the
  // loop.
  zv_ethtool_eeprom *e = static_cast<zv_ethtool_eeprom *>(malloc(sizeof(zv_ethtool_eeprom) + max));
  if (!e) {
    zv_device_done(fd);
    return ZVMAPI_ST_NO_MEMORY;
  }
  U32 done = 0;
  while (done < uLen) {
    U32 chunk = uLen - done < max ? uLen - done : max;
    memset(e, 0xFF, sizeof(zv_ethtool_eeprom) + max);
    e->cmd = ZV_ETHTOOL_GEEPROM;
    e->magic = 0;
    e->offset = uStartAddr + done;
    e->len = chunk;
    if (ethtool(fd, svc(p), e) < 0) {
      // errno is saved first because logging, free() and the close may all change it.
      int err = errno;
      LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolGetEeprom() ioctl() %s failed to readat StartAddr=%x offset=%x! %s (%d) ",
             svc(p), uStartAddr, done, strerror(err), err);
      free(e);
      zv_device_done(fd);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
    memcpy(pBuf + done, e->data, chunk);
    done += chunk;
    zvos_usleep(1000);
  }
  free(e);
  zv_device_done(fd);
  return ZVMAPI_OK;
}

// Writes in chunks as EthtoolGetEeprom reads them, but needs the interface up or the function in
// D0. For protected NVRAM with a known partner adapter, the partner is put into diagnostics and
// its register 0x6808 is changed for the length of the write, then restored. A failure midway
// leaves the earlier chunks written.
ZV_STATUS EthtoolSetEeprom(ADAPTER_INFO *p, U32 uStartAddr, U8 *pBuf, U32 uLen, U32 magic) {
  if (unreachable(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG,
           "EthtoolSetEeprom: The device is not up and running, can't access NVRAM through Ethtool.\r\n");
    return ZVMAPI_ST_DEVICE_DOWN;
  }
  int fd = openDevice(p);
  if (fd < 0) return ZVMAPI_ST_IOCTL_FAILED;
  U32 max = GetEepromMaxAccessSize(p, uLen);
  // Both conditions are needed: without a partner there is no register to change, and the write is
  // tried directly.
  bool wp = p->eepromWP == ZV_EEPROM_WP_PROTECTED && p->partner_adapter;
  ADAPTER_INFO *partner = p->partner_adapter;
  U32 saved = 0;
  if (wp) {
    ZV_STATUS st = ZVmapiInitDiag(partner->adapter.handle);
    if (st != 0) {
      zv_device_done(fd);
      return st;
    }
    if (!Hr3RegRd(partner, 0x6808, &saved)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolSetEeprom() read GRC_MISC_LOCAL_CTRL failed.");
      ZVmapiUnInitDiag(partner->adapter.handle);
      zv_device_done(fd);
      return ZVMAPI_ST_HR3_REG_FAILED;
    }
    // Clears bit 0x8000 and sets bit 0x1000, leaving the others alone: 0x8801 becomes 0x1801. The
    // value in saved stays as read, since it is written back at the end.
    util_write_LocalCtrl(partner, (saved & ~0x8000u) | 0x1000u);
  } else if (uLen == 0) {
    zv_device_done(fd);
    return ZVMAPI_OK;
  }
  ZV_STATUS st = ZVMAPI_OK;
  // From here on errors go into st instead of returning, because the partner's register and
  // diagnostic state must still be put back below.
  if (uLen > 0 && (max == 0 || !pBuf)) st = ZVMAPI_ST_IOCTL_FAILED;
  zv_ethtool_eeprom *e = nullptr;
  if (st == ZVMAPI_OK && uLen > 0) {
    e = static_cast<zv_ethtool_eeprom *>(malloc(sizeof(zv_ethtool_eeprom) + max));
    if (!e) st = ZVMAPI_ST_NO_MEMORY;
  }
  U32 done = 0;
  while (st == ZVMAPI_OK && done < uLen) {
    U32 chunk = uLen - done < max ? uLen - done : max;
    memset(e, 0, sizeof(zv_ethtool_eeprom) + max);
    e->cmd = ZV_ETHTOOL_SEEPROM;
    e->magic = magic;
    e->offset = uStartAddr + done;
    e->len = chunk;
    memcpy(e->data, pBuf + done, chunk);
    if (done == 0 || done + chunk == uLen)
      LogMsg(ZVMAPI_LOG_INFO, "EthtoolSetEeprom() %s offset 0x%x size %u", svc(p), e->offset, chunk);
    if (ethtool(fd, svc(p), e) < 0) {
      int err = errno;
      LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolSetEeprom() ioctl() %s failed to writeto StartAddr=%x offset=%x! %s (%d) ",
             svc(p), uStartAddr, done, strerror(err), err);
      st = ZVMAPI_ST_IOCTL_FAILED;
      break;
    }
    done += chunk;
    zvos_usleep(1000);
  }
  // With nothing allocated e is still null, which free() accepts.
  free(e);
  if (wp) {
    util_write_LocalCtrl(partner, saved);
    ZV_STATUS un = ZVmapiUnInitDiag(partner->adapter.handle);
    if (un != 0) LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolSetEeprom() ZVmapiUnInitDiag() failed %u", un);
    // A write error outranks a failure to leave diagnostics, which is reported only if the write
    // itself succeeded.
    if (st == ZVMAPI_OK) st = un;
  }
  zv_device_done(fd);
  return st;
}

// Gives 0 before opening anything if management operations are not possible or the device is down
// outside D0. Otherwise one descriptor carries both ioctls of mii().
U32 EthtoolPhyRd(ADAPTER_INFO *p, U32 uOffset, U32 *pVal) {
  if (!CanDoMgmtOperations(p)) return 0;
  if (unreachable(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolPhyRd(): device is DOWN, can NOT access register through BAR.\n");
    return 0;
  }
  int fd = openDevice(p);
  if (fd < 0) return 0;
  bool ok = mii(fd, p, uOffset, false, 0, pVal, true);
  zv_device_done(fd);
  return ok ? 1 : 0;
}

// Has the same gates as EthtoolPhyRd. The value is cut to 16 bits in mii(), so 0x12345 goes out as
// 0x2345.
U32 EthtoolPhyWr(ADAPTER_INFO *p, U32 uOffset, U32 uVal) {
  if (!CanDoMgmtOperations(p)) return 0;
  if (unreachable(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolPhyWr(): device is DOWN, can NOT access register through BAR.\n");
    return 0;
  }
  int fd = openDevice(p);
  if (fd < 0) return 0;
  bool ok = mii(fd, p, uOffset, true, uVal, nullptr, false);
  zv_device_done(fd);
  return ok ? 1 : 0;
}

// Prefers the ethtool route; only when CanDoMgmtOperations() says no does an HR3 part go through
// Hr3PhyRd() instead.
U32 ZVmapiPhyRd(void *pAdapter, U32 uOffset, U32 *pVal) {
  ADAPTER_INFO *p = static_cast<ADAPTER_INFO *>(pAdapter);
  if (CanDoMgmtOperations(p)) return EthtoolPhyRd(p, uOffset, pVal);
  if (p->adapter.nic_type == ZV_NIC_HR3) return Hr3PhyRd(p, uOffset, pVal);
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

// Picks its route exactly as ZVmapiPhyRd does, so a read after a write takes the same path.
U32 ZVmapiPhyWr(void *pAdapter, U32 uOffset, U32 uVal) {
  ADAPTER_INFO *p = static_cast<ADAPTER_INFO *>(pAdapter);
  if (CanDoMgmtOperations(p)) return EthtoolPhyWr(p, uOffset, uVal);
  if (p->adapter.nic_type == ZV_NIC_HR3) return Hr3PhyWr(p, uOffset, uVal);
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

ZV_STATUS GetPhyId(ADAPTER_INFO *p) {
  // Cleared first, so a family without an identifier or a failed read leaves 0 and not an old
  // value.
  p->phy_id = 0;
  U32 t = p->adapter.nic_type;
  if (t != ZV_NIC_HR3 && t != ZV_NIC_7412 && t != ZV_NIC_86531) {
    LogMsg(ZVMAPI_LOG_INFO, "GetPhyId() %s: no PHY identifier for this family", svc(p));
    return ZVMAPI_OK;
  }
  U32 r2 = 0, r3 = 0;
  if (!EthtoolPhyRd(p, 2, &r2) || !EthtoolPhyRd(p, 3, &r3)) return ZVMAPI_ST_IOCTL_FAILED;
  // The three pieces fill separate bits: register 2 goes to bits 10-25, the top six bits of
  // register 3 to bits 26-31, and its low ten bits stay at 0-9. For r2 = 0x0143 and r3 = 0xBCB1
  // the parts are 0x50C00, 0xBC000000 and 0xB1, giving 0xBC050CB1.
  p->phy_id = ((r2 & 0xFFFF) << 10) | ((r3 & 0xFC00) << 16) | (r3 & 0x3FF);
  return ZVMAPI_OK;
}

// The descriptor is passed apart from the adapter because PerformEthtoolTest may name one adapter
// while using the descriptor of another. A duration of 0 becomes 2.
U32 EthtoolTestLED(ADAPTER_INFO *p, U32 LEDTestDuration, int hDrv) {
  zv_ethtool_value v;
  v.cmd = ZV_ETHTOOL_PHYS_ID;
  v.data = LEDTestDuration ? LEDTestDuration : 2;
  LogMsg(ZVMAPI_LOG_INFO, "LED Test Duration = %d\n", (int)v.data);
  if (ethtool(hDrv, svc(p), &v) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "EthtoolTestLED() %s ioctl() ETHTOOL_PHYS_ID failed! %s", svc(p), strerror(errno));
    return 0;
  }
  return 1;
}

}  // extern "C"

namespace {

struct TestKind {
  U32 type;
  bool offline;
  int hrx3Index, otherIndex, mfIndex;  // result word positions; mfIndex -1: as otherIndex
};

// Each row gives the type, the offline flag and the result word for hrx3, for other drivers and
// for MF mode. Type 3 reads word 0 on hrx3, word 4 elsewhere and word 0 in MF mode. Types 6 and 7
// share a word and differ in how it is judged.
const TestKind kTests[] = {
    {1, true, 2, 0, -1}, {3, false, 0, 4, 0}, {4, true, 3, 1, -1},
    {5, false, 5, 5, 1}, {6, true, 4, 2, -1}, {7, true, 4, 2, -1},
};

// Types 2 and 10 have no row, as PerformEthtoolTest handles them before the lookup; any other type
// without a row gives null.
const TestKind *findTest(U32 type) {
  for (const TestKind &k : kTests)
    if (k.type == type) return &k;
  return nullptr;
}

}  // namespace

extern "C" {

// The return value says whether the test gave an answer, and *pBuf holds the verdict, where 0 is a
// pass. The verdict starts at 1, so an early exit cannot look like a pass. p->hDrv must already be
// open, as InitDiag leaves it.
U32 PerformEthtoolTest(ADAPTER_INFO *p, U32 TestType, U32 LEDTestDuration, U64 *pBuf) {
  U64 dummy;
  if (!pBuf) pBuf = &dummy;
  *pBuf = 1;
  if (p->adapter.nic_type == ZV_NIC_86531 && Get86531PermMacAddr(p) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "PerformEthtoolTest: Failed to get mf_mode\n");
    return 0;
  }
  zv_ethtool_drvinfo di;
  memset(&di, 0, sizeof di);
  di.cmd = ZV_ETHTOOL_GDRVINFO;
  if (ethtool(p->hDrv, svc(p), &di) < 0) return 0;
  U32 num_tests = di.testinfo_len;
  bool hrx3 = strcmp(reinterpret_cast<const char *>(p->driver_name), "hrx3") == 0;
  bool mf5 = p->adapter.nic_type == ZV_NIC_86531 && p->mf_mode != 0;

  // Passes when PHY register 0 can be read and its bit 0x8000, the reset bit in standard MII, is
  // clear. A failed ioctl still returns 1, with the verdict left at 1.
  if (TestType == 2) {
    zv_ifreq ifr;
    zv_ifreq_init(&ifr, svc(p));
    if (zvos_ioctl(p->hDrv, ZV_SIOCGMIIPHY, &ifr) == 0) {
      ifr.u.mii.reg_num = 0;
      if (zvos_ioctl(p->hDrv, ZV_SIOCGMIIREG, &ifr) == 0 && (ifr.u.mii.val_out & 0x8000) == 0) *pBuf = 0;
    }
    return 1;
  }
  if (TestType == 10) {
    if (p->mf_mode == 0) {
      if (EthtoolTestLED(p, LEDTestDuration, p->hDrv)) *pBuf = 0;
    } else {
      // In MF mode the LED request goes out under the name of the entry in phy_list_head with the
      // same PCI position, and the walk stops at the first one that succeeds.
      for (ADAPTER_INFO *r = xmapi.phy_list_head; r; r = r->next) {
        if (r->bus_no == p->bus_no && r->device_no == p->device_no && r->domain_no == p->domain_no &&
            r->function_id == p->function_id && EthtoolTestLED(r, LEDTestDuration, p->hDrv)) {
          *pBuf = 0;
          break;
        }
      }
    }
    return 1;
  }
  const TestKind *k = findTest(TestType);
  if (!k) return 0;
  if (k->offline && mf5) {
    LogMsg(ZVMAPI_LOG_DEBUG,
           "PerformEthtoolTest: Offline diagnostic test is not supported for LX2 10G NIC in MF mode\n");
    return 0;
  }
  if (num_tests > 16 * 1024) return 0;  // a driver answer no real driver gives
  // The buffer follows the driver's own count, since the driver writes that many words however few
  // are used here. At the limit of 16384 tests the words take 128 KiB.
  size_t bytes = sizeof(zv_ethtool_test) + (size_t)num_tests * sizeof(U64);
  zv_ethtool_test *t = static_cast<zv_ethtool_test *>(calloc(1, bytes));
  if (!t) return 0;
  t->cmd = ZV_ETHTOOL_TEST;
  t->flags = k->offline ? ZV_ETH_TEST_FL_OFFLINE : 0;
  t->len = 0;
  U64 words[16];
  memset(words, 0, sizeof words);
  U32 have = 0;
  // The standard ethtool test comes first; if it fails, the same command and flags go through the
  // ESXi self-test request. Either way at most 16 result words are kept.
  if (ethtool(p->hDrv, svc(p), t) == 0) {
    have = num_tests < 16 ? num_tests : 16;
    memcpy(words, t->data, have * sizeof(U64));
  } else {
    orbn_vmware_ioctl_req req;
    memset(&req, 0, sizeof req);
    req.cmd_req.self_test_req.cmd = t->cmd;
    req.cmd_req.self_test_req.flags = t->flags;
    req.cmd_req.self_test_req.len = t->len;
    if (ESXi_Ioctl(reinterpret_cast<char *>(p->service_name), ORBN_VMWARE_CIM_CMD_SELF_TEST, &req) < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "PerformEthtoolTest() %s self-test request failed", svc(p));
      free(t);
      return 0;
    }
    have = num_tests < 16 ? num_tests : 16;
    memcpy(words, req.cmd_req.self_test_req.data, sizeof words);
  }
  free(t);
  // The hrx3 driver takes precedence over MF mode, and mfIndex counts only when it is not -1. Type
  // 1 in that table thus reads word 2 on hrx3 and word 0 otherwise.
  int idx = hrx3 ? k->hrx3Index : (mf5 && k->mfIndex >= 0 ? k->mfIndex : k->otherIndex);
  // A driver that reports too few words gives no answer: type 3 outside hrx3 and MF mode needs
  // word 4, so num_tests of 4 returns 0.
  if (num_tests == 0 || (U32)idx >= num_tests || (U32)idx >= 16 || (U32)idx >= have) return 0;
  U64 uData = words[idx];
  LogMsg(ZVMAPI_LOG_INFO, "PerformEthtoolTest: test %u result word %d = 0x%llx", TestType, idx,
         (unsigned long long)uData);
  // Types 6 and 7 split one word between them. A value of 1 fails type 6 only, 2 fails type 7
  // only, and 3 fails both.
  if (TestType == 6)
    *pBuf = ((uData & ~2ull) == 1) ? 1 : 0;
  else if (TestType == 7)
    *pBuf = (uData == 2 || uData == 3) ? 1 : 0;
  else
    *pBuf = uData;
  return 1;
}

}  // extern "C"
