// 7412 port identification, shared memory, the flags and PCI Express facts of a function, and
// its permanent and iSCSI MAC addresses.
#include <stdio.h>
#include <string.h>

#include "OrbnUtils.h"
#include "nvm7412_layout.h"
#include "zv_7412.h"
#include "zv_chips.h"
#include "zvmapi_devinfo.h"
#include "zv_nvram_access.h"
#include "zvmapi_access.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zv_format.h"

using namespace zv7412;

namespace zv7412 {

U32 nvm_crc(const void *data, U32 len) {
  return ~Hr3ComputeCrc32(static_cast<const unsigned char *>(data), len, 0xFFFFFFFFu);
}

bool nvm_crc_ok(const void *data, U32 len) {
  const U8 *b = static_cast<const U8 *>(data) + len;
  return ((U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24) == nvm_crc(data, len);
}

void nvm_crc_store(void *data, U32 len) {
  U32 c = nvm_crc(data, len);
  U8 *b = static_cast<U8 *>(data) + len;
  b[0] = c & 0xFF, b[1] = (c >> 8) & 0xFF, b[2] = (c >> 16) & 0xFF, b[3] = c >> 24;
}

ZV_STATUS read_head(ADAPTER_INFO *p, nvm_image_7412_t *img, U32 len, const char *who) {
  ZV_STATUS st = Obc7412ReadEeprom(p, 0, img, len);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() Obc7412ReadEeprom() return %lu\r\n", who, (unsigned long)st);
    return st;
  }
  const U8 *b = reinterpret_cast<const U8 *>(img);
  const char *fault = nullptr;
  if (memcmp(img->bootstrap.magic, kMagic, 4) != 0)
    fault = "invalid EEPROM magic value";
  else if (!nvm_crc_ok(b, 16))
    fault = "Bootstrap checksum failed";
  else if (!nvm_crc_ok(b + 20, 232))
    fault = "directory checksum failed";
  else if (len >= kCheckedLen && !nvm_crc_ok(b + 256, 252))
    fault = "manuf checksum failed";
  else if (len >= kCheckedLen && !nvm_crc_ok(b + kFeatureOffset, 252))
    fault = "feature checksum failed";
  if (!fault) return ZVMAPI_OK;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s\r\n", who, fault);
  return ZVMAPI_EEPROM_CORRUPTED;
}

}  // namespace zv7412

namespace {

U32 chipNumber(const ADAPTER_INFO *p) { return p->chip_rev_id >> 16; }

// supported_flag bit 30: a 7419 of metal revision 8 or 9.
void markRevision(ADAPTER_INFO *p) {
  const U32 metal = p->chip_rev_id & 0xF;
  if (chipNumber(p) == ZV_CHIP_7419 && (metal == 8 || metal == 9))
    p->supported_flag |= kFlag7419Rev;
  else
    p->supported_flag &= ~kFlag7419Rev;
}

// supported_flag bit 13 (no wake-on-LAN) when the chip has no auxiliary power.
bool markWakeOnLan(ADAPTER_INFO *p, const char *who) {
  U32 v = 0;
  if (!ReadObcReg(p, kRegMiscCfg, &v)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() read register 0x%x failed\r\n", who, kRegMiscCfg);
    return false;
  }
  if (v & (1u << 30))
    p->supported_flag &= ~kFlagNoWol;
  else
    p->supported_flag |= kFlagNoWol;
  return true;
}

void macText(char *out, size_t cap, const U8 *m) {
  if (cap >= 13)
    zvfmt::putMac(out, m);
  else
    snprintf(out, cap, "%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X", m[0], m[1], m[2], m[3], m[4], m[5]);
}

}  // namespace

extern "C" {

ZV_STATUS Identify7412Port(ADAPTER_INFO *p) {
  p->function_id = p->function_no;
  return ZVMAPI_OK;
}

ZV_STATUS Get7412ShareMemBaseAddr(ADAPTER_INFO *p, U32 *pBase) {
  U32 sig = 0;
  if (!ReadObcReg(p, kRegShmemSignature, &sig)) return ZVMAPI_ST_HR3_REG_FAILED;
  if ((sig >> 16) == 0x5353) {
    if (!ReadObcReg(p, kShmemTable + 4 * p->function_id, pBase)) return ZVMAPI_ST_HR3_REG_FAILED;
  } else {
    *pBase = kShmemDefault;
  }
  return ZVMAPI_OK;
}

ZV_STATUS Get7412PciBusInfo(ADAPTER_INFO *, struct _ZV_ORBN_ADAPTER_INFO_EX *) { return ZVMAPI_OK; }

ZV_STATUS Read7412VqdDrvInfo(ADAPTER_INFO *p) {
  if (chipNumber(p) == ZV_CHIP_7416) {
    p->pcie_speed = 25;
    p->pcie_width = 5;
  } else {
    p->pcie_speed = 0;
    p->pcie_width = 0;
  }
  Identify7412Port(p);
  markRevision(p);
  if (!markWakeOnLan(p, "Read7412VqdDrvInfo")) return ZVMAPI_ST_HR3_REG_FAILED;
  U32 base = 0;
  if (Get7412ShareMemBaseAddr(p, &base) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Read7412VqdDrvInfo() %s: no shared memory\r\n", p->service_name);
    return ZVMAPI_OK;
  }
  U32 cond = 0;
  if (!ReadObcReg(p, base + kShmemCondition, &cond)) return ZVMAPI_ST_HR3_REG_FAILED;
  p->supported_flag = (p->supported_flag & ~kFlagMgmtMask) | (((cond >> 13) & 7) << kFlagMgmtShift);
  return ZVMAPI_OK;
}

ZV_STATUS Obc12GetORBNNicInfo(struct _ZV_ORBN_ADAPTER_INFO_EX *pInfo, ADAPTER_INFO *p, void *) {
  markRevision(p);
  if (!markWakeOnLan(p, "Obc12GetORBNNicInfo")) return ZVMAPI_ST_HR3_REG_FAILED;
  ZV_STATUS st = Identify7412Port(p);
  if (st != ZVMAPI_OK) return st;
  if (chipNumber(p) != ZV_CHIP_7419) Get7412PciBusInfo(p, pInfo);
  return ZVMAPI_OK;
}

ZV_STATUS GetVrn2PermMacAddr(ADAPTER_INFO *p) {
  if (p->adapter.nic_type != ZV_NIC_7412) return ZVMAPI_NOT_SUPPORTED_NIC;
  GetIfconfigInfo(reinterpret_cast<char *>(p->service_name), &p->adapter.driver_loaded);
  if (!p->adapter.driver_loaded) return ZVMAPI_OK;
  nvm_image_7412_t img;
  memset(&img, 0, sizeof img);
  ZV_STATUS st = Obc7412ReadEeprom(p, 0, &img, kMacAreaLen);
  if (st != ZVMAPI_OK) return st;
  if (memcmp(img.bootstrap.magic, kMagic, 4) != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "GetVrn2PermMacAddr() invalid EEPROM magic value\r\n");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  const port_hw_config_7412_t &hw = p->function_no == 1 ? img.manuf_info.port_hw_config2 : img.manuf_info.port_hw_config;
  memcpy(p->iscsi_mac_addr, &hw.iscsi_mac_upper, 8);
  if (EthtoolGetPermAddr(p) != ZVMAPI_OK) {
    U8 mac[8];
    memcpy(mac, &hw.mac_upper, 8);
    macText(p->adapter.permanent_mac_addr, sizeof p->adapter.permanent_mac_addr, mac + 2);
  }
  return st;
}

ZV_STATUS Obc7412RdTestNVRAM(ADAPTER_INFO *p, U8 *pImage) {
  Identify7412Port(p);
  memset(pImage, 0, kHeadLen);
  return read_head(p, reinterpret_cast<nvm_image_7412_t *>(pImage), kCheckedLen, "Obc7412RdTestNVRAM");
}

}  // extern "C"
