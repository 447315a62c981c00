// NVRAM access of every family but the 867xx, on its three roads: the 864xx native channel,
// the ethtool device file of drivers that allow management operations, and ethtool requests
// on a socket for older drivers (chunked, 1 ms apart, a bad-address error retried).
#include <errno.h>
#include <string.h>

#include <vector>

#include "zv_native.h"
#include "zv_nvram_access.h"
#include "zvmapi_access.h"
#include "zvmapi_devinfo.h"
#include "zvmapi_ethtool.h"
#include "zv_family.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"
#include "zv_refresh_pass.h"

namespace {

constexpr U32 kEepromMagic = 0x669955AA;
constexpr int kTries = 10;
constexpr int kBadAddress = EFAULT;  // the driver's answer while another user holds the NVRAM

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

// One ethtool EEPROM request on the socket, tried again while it fails with a bad address.
// `fresh` prepares the data area before each try. 0, 63 when every try failed that way, or the
// failing call's status.
template <typename Fresh>
ZV_STATUS sendChunk(ADAPTER_INFO *p, zv_ethtool_eeprom *e, Fresh fresh, int *err) {
  zv_ifreq ifr;
  for (int tries = 0; tries < kTries; ++tries) {
    fresh();
    zv_ifreq_init(&ifr, svc(p));
    ifr.u.ifr_data = e;
    *err = 0;
    ZV_STATUS st = DoNicIOCTL(p, ZV_SIOCETHTOOL, reinterpret_cast<char *>(&ifr), err);
    if (st == ZVMAPI_OK) return ZVMAPI_OK;
    if (*err != kBadAddress) return st;
    zvos_usleep(1000);
  }
  return ZVMAPI_LOCK_NIC_FAILED;
}

// The socket road in chunks of the family's transfer size.
ZV_STATUS legacyTransfer(ADAPTER_INFO *p, U32 offset, U8 *buf, U32 len, bool write) {
  const char *who = write ? "Hr3WriteEeprom" : "Hr3ReadEeprom";
  if (len == 0) return ZVMAPI_OK;
  // The interface request holds 15 characters and a terminator: a longer name would reach
  // another interface, or none.
  if (strnlen(svc(p), sizeof p->service_name) >= sizeof(zv_ifreq{}.ifr_name)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s: service name longer than an interface name", who, svc(p));
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  const U32 max = GetEepromMaxAccessSize(p, len);
  if (max == 0) return ZVMAPI_ST_IOCTL_FAILED;
  if (write) zv_pass_adapter_changed();
  std::vector<U8> req(sizeof(zv_ethtool_eeprom) + max);
  zv_ethtool_eeprom *e = reinterpret_cast<zv_ethtool_eeprom *>(req.data());
  for (U32 done = 0; done < len;) {
    const U32 chunk = len - done < max ? len - done : max;
    auto fresh = [&] {
      memset(e->data, write ? 0x00 : 0xFF, max);
      if (write) memcpy(e->data, buf + done, chunk);
      e->cmd = write ? ZV_ETHTOOL_SEEPROM : ZV_ETHTOOL_GEEPROM;
      e->magic = 0;
      e->offset = offset + done;
      e->len = chunk;
    };
    int err = 0;
    ZV_STATUS st = sendChunk(p, e, fresh, &err);
    if (st == ZVMAPI_LOCK_NIC_FAILED) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() return ZVMAPI_LOCK_NIC_FAILED", who);
      return st;
    }
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s() ioctl() %s %s failed! %s", who, svc(p),
             write ? "ETHTOOL_SEEPROM" : "ETHTOOL_GEEPROM", strerror(err));
      return write ? ZVMAPI_ST_IOCTL_FAILED : st;
    }
    if (!write) memcpy(buf + done, e->data, chunk);
    done += chunk;
    zvos_usleep(1000);
  }
  return ZVMAPI_OK;
}

}  // namespace

extern "C" {

ZV_STATUS Hr3ReadEeprom(ADAPTER_INFO *p, U32 offset, void *buf, U32 len) {
  if (p->native_interface == ZV_NATIVE_B3) return zv_native_read_nvram(svc(p), offset, len, buf);
  if (CanDoMgmtOperations(p)) return EthtoolGetEeprom(p, offset, static_cast<U8 *>(buf), len);
  return legacyTransfer(p, offset, static_cast<U8 *>(buf), len, false);
}

ZV_STATUS Hr3WriteEeprom(ADAPTER_INFO *p, U32 offset, const void *buf, U32 len) {
  U8 *bytes = static_cast<U8 *>(const_cast<void *>(buf));  // the roads below only read it
  if (p->native_interface == ZV_NATIVE_B3) return zv_native_write_nvram(svc(p), offset, len, bytes);
  if (CanDoMgmtOperations(p)) return EthtoolSetEeprom(p, offset, bytes, len, kEepromMagic);
  return legacyTransfer(p, offset, bytes, len, true);
}

ZV_STATUS Obc7412ReadEeprom(ADAPTER_INFO *p, U32 offset, void *buf, U32 len) {
  return EthtoolGetEeprom(p, offset, static_cast<U8 *>(buf), len);
}

ZV_STATUS Obc7412WriteEeprom(ADAPTER_INFO *p, U32 offset, const void *buf, U32 len) {
  return EthtoolSetEeprom(p, offset, static_cast<U8 *>(const_cast<void *>(buf)), len, kEepromMagic);
}

U32 Hr3PciCfgRd(ADAPTER_INFO *p, U32 offset, U32 *pVal) { return Hr3RegRd(p, offset, pVal); }

void Swap_Buffer(U32 *buf, U32 count) {
  for (U32 i = 0; i < count; ++i) buf[i] = SwapByteU32(buf[i]);
}

}  // extern "C"
