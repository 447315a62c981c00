// Harrow3 register, on-chip memory and PHY access on both driver roads (the private register
// request of drivers that allow management operations, the legacy driver's 0x89F7 request
// otherwise), the legacy diagnostic requests, and the NVRAM kind and transfer size.
#include <errno.h>

#include "hr3_internal.h"
#include "zvmapi_ethtool.h"

using namespace zvhr3;

namespace {

// An interface request has room for 15 characters and the terminator: a longer name would
// reach another interface, or none.
bool nameFits(const ADAPTER_INFO *p, const char *who) {
  if (strnlen(svc(p), sizeof p->service_name) < sizeof(ZV_NICE_REQ{}.name)) return true;
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() %s: service name longer than an interface name\r\n", who, svc(p));
  return false;
}

// The address travels in the first four bytes and the value comes back in bytes 4 to 7. On failure
// *pVal is left untouched.
U32 legacyRead(ADAPTER_INFO *p, U32 cmd, U32 addr, U32 *pVal) {
  U8 out[16];
  if (Hr3NiceRequest(p, cmd, &addr, 4, out, nullptr) != ZVMAPI_OK) return 0;
  memcpy(pVal, out + 4, 4);
  return 1;
}

U32 legacyWrite(ADAPTER_INFO *p, U32 cmd, U32 addr, U32 val) {
  U32 data[2] = {addr, val};
  return Hr3NiceRequest(p, cmd, data, sizeof data, nullptr, nullptr) == ZVMAPI_OK ? 1 : 0;
}

// One MII request through DoNicIOCTL; false on failure.
bool miiRequest(ADAPTER_INFO *p, U32 request, zv_ifreq *ifr) {
  int err = 0;
  return DoNicIOCTL(p, (int)request, reinterpret_cast<char *>(ifr), &err) == ZVMAPI_OK;
}

// The driver fills the PHY address into *ifr, so callers must send their register request with
// that same structure.
bool phyAddress(ADAPTER_INFO *p, zv_ifreq *ifr) {
  if (!nameFits(p, "Hr3Phy")) return false;
  zv_ifreq_init(ifr, svc(p));
  return miiRequest(p, ZV_SIOCGMIIPHY, ifr);
}

// The NVRAM strap table of IsFlashNVRM: the first row whose chip test holds.
struct StrapRow {
  BOOL (*chip)(ADAPTER_INFO *);
  BOOL (*step)(ADAPTER_INFO *);
  U32 limit;  // codes from here on are not considered (64: none)
  // Bit N set means that strap code N stands for flash.
  U64 flash;
  std::initializer_list<U32> eeprom;
  U32 flashBit;
  const char *name;
};

BOOL cedraAny(ADAPTER_INFO *p) { return IsCedra(p) || IsCedraC0(p); }

// In the first row the low half 0x1133 has bits 0, 1, 4, 5, 8 and 12 set, so code 4 is flash. Code
// 13 is not, but the list names it as EEPROM; code 2 is neither and counts as invalid. A Dunmor
// part that passes neither stepping test matches no row.
const StrapRow kStrapRows[] = {
    {IsDunmor, IsBx, 63, 0x7FF02FFF00001133ull, {13, 15}, 0x40000000, "Dunmor Bx"},
    {IsDunmor, IsAx, 63, 0x7FF00F7F00003330ull, {6, 7}, 0x40000000, "Dunmor Ax"},
    {IsMirrel, nullptr, 31, 0x7FF003CCull, {10, 11}, 0x20000000, "Mirrel"},
    {IsVindel, nullptr, 31, 0x7FF003CCull, {10, 11}, 0x20000000, "Vindel"},
    {IsTrope, nullptr, 63, 0x7FF00F700000FFF0ull, {2, 3}, 0x20000000, "Trope"},
    {cedraAny, nullptr, 31, 0x77070000ull, {8, 12, 13}, 0x20000000, "Cedra"},
    {Is6876, nullptr, 27, 0x07774C4Cull, {0, 8}, 0x20000000, "Hesper"},
    {Is6881, nullptr, 64, 0x77074848ull, {8, 12, 61, 63}, 0x20000000, "HALVIK"},
    {Is6895, nullptr, 31, 0x7707484Cull, {8, 12, 13, 15}, 0x20000000, "ORIEL"},
};

bool unlockable(ADAPTER_INFO *p) {
  if (!hr3(p) || Is3925(p)) return false;
  const U32 a = asic(p);
  if ((a >= 1 && a <= 6) || (a >= 8 && a <= 12)) return true;
  for (U32 x : {ASIC_MIRREL, ASIC_VINDEL, ASIC_TROPE, ASIC_MONARO, ASIC_DUNMOR, ASIC_6889, ASIC_6892, ASIC_SENNA,
                ASIC_PASKO, ASIC_CEDRA, ASIC_CEDRA_C0})
    if (a == x) return true;
  return false;
}

}  // namespace

extern "C" {

// The request's data area is both input and output: `data` is copied in, cut at the size of the
// area, and the reply is copied out on success only. With `data` null the area stays zero whatever
// dataLen says. *pErr is zeroed first, so it is also defined when the name check refuses the
// request.
ZV_STATUS Hr3NiceRequest(ADAPTER_INFO *p, U32 cmd, const void *data, U32 dataLen, U8 out[16], int *pErr) {
  if (pErr) *pErr = 0;
  if (!nameFits(p, "Hr3NiceRequest")) return ZVMAPI_ST_IOCTL_FAILED;
  ZV_NICE_REQ req;
  memset(&req, 0, sizeof req);
  memcpy(req.name, svc(p), strnlen(svc(p), sizeof req.name - 1));
  req.cmd = cmd;
  if (data) memcpy(req.data, data, dataLen < sizeof req.data ? dataLen : sizeof req.data);
  int err = 0;
  ZV_STATUS st = DoNicIOCTL(p, (int)ZV_SIOCNICE, reinterpret_cast<char *>(&req), &err);
  if (pErr) *pErr = err;
  if (st == ZVMAPI_OK && out) memcpy(out, req.data, sizeof req.data);
  return st;
}

U32 Hr3RegRd(ADAPTER_INFO *p, U32 reg, U32 *pVal) {
  if (CanDoMgmtOperations(p)) return ReadObcReg(p, reg, pVal);
  return legacyRead(p, ZV_NICE_CMD_REG_READ, reg, pVal);
}

U32 Hr3RegWr(ADAPTER_INFO *p, U32 reg, U32 val) {
  if (CanDoMgmtOperations(p)) return WriteObcReg(p, reg, val);
  return legacyWrite(p, ZV_NICE_CMD_REG_WRITE, reg, val);
}

// On the management road memory and registers share one request and the offset is passed as it
// stands; the legacy driver has separate commands for the two.
U32 Hr3MemRd(ADAPTER_INFO *p, U32 offset, U32 *pVal) {
  if (CanDoMgmtOperations(p)) return ReadObcReg(p, offset, pVal);
  return legacyRead(p, ZV_NICE_CMD_MEM_READ, offset, pVal);
}

U32 Hr3MemWr(ADAPTER_INFO *p, U32 offset, U32 val) {
  if (CanDoMgmtOperations(p)) return WriteObcReg(p, offset, val);
  return legacyWrite(p, ZV_NICE_CMD_MEM_WRITE, offset, val);
}

U32 Hr3PhyRd(ADAPTER_INFO *p, U32 reg, U32 *pVal) {
  zv_ifreq ifr;
  if (!phyAddress(p, &ifr)) return 0;
  ifr.u.mii.reg_num = (uint16_t)reg;
  if (!miiRequest(p, ZV_SIOCGMIIREG, &ifr)) return 0;
  *pVal = ifr.u.mii.val_out;
  return 1;
}

U32 Hr3PhyWr(ADAPTER_INFO *p, U32 reg, U32 val) {
  zv_ifreq ifr;
  if (!phyAddress(p, &ifr)) return 0;
  ifr.u.mii.reg_num = (uint16_t)reg;
  ifr.u.mii.val_in = (uint16_t)val;
  return miiRequest(p, ZV_SIOCSMIIREG, &ifr) ? 1 : 0;
}

// Returns 0 for success and 99 for failure, the reverse sense of the register calls. The 50
// microsecond pause follows the write, before the caller goes on.
U32 util_write_LocalCtrl(ADAPTER_INFO *p, U32 value) {
  if (!Hr3RegWr(p, kRegLocalCtrl, value)) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "util_write_LocalCtrl() write GRC_MISC_LOCAL_CTRL failed");
    return 99;
  }
  zvos_usleep(50);
  return 0;
}

// A chip that unlockable() rejects answers 1 with no write, so callers need not check the chip
// first.
U32 UnlockFlash(ADAPTER_INFO *p, U32 value) {
  if (!unlockable(p)) return 1;
  return Hr3RegWr(p, kRegNvramArb, value) ? 1 : 0;
}

// `count` is in words and addresses advance by 4, so word 3 from 0x100 lands at 0x10C. The first
// failure stops the loop and earlier words stay written.
U32 WriteCpuMemBlk(ADAPTER_INFO *p, const U32 *words, U32 start, U32 count) {
  for (U32 i = 0; i < count; ++i)
    if (!Hr3RegWr(p, start + 4 * i, words[i])) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "WriteCpuMemBlk() Hr3RegWr() failed");
      return 0;
    }
  return 1;
}

U32 WriteCpuMemBlk6841(ADAPTER_INFO *p, const U32 *words, U32 start, U32 count) {
  for (U32 i = 0; i < count; ++i)
    if (!Hr3MemWr(p, start + 4 * i, words[i])) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "WriteCpuMemBlk6841() Hr3MemWr() failed");
      return 0;
    }
  return 1;
}

ZV_STATUS SetLoopback(ADAPTER_INFO *p, U32 cmd, U32 speed) {
  // The speed is sent just for external loopback; for other commands the null data leaves the
  // request zeroed and the length 4 has no effect.
  ZV_STATUS st = Hr3NiceRequest(p, cmd, cmd == ZV_NICE_CMD_ENABLE_EXT_LOOPBACK ? &speed : nullptr, 4, nullptr, nullptr);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "SetLoopback() cmd %u failed %u", cmd, st);
  return st;
}

ZV_STATUS TestDrvInt(ADAPTER_INFO *p) {
  U32 zero = 0;
  U8 out[16];
  ZV_STATUS st = Hr3NiceRequest(p, ZV_NICE_CMD_INTERRUPT_TEST, &zero, 4, out, nullptr);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "TestDrvInt() failed %u", st);
    return st;
  }
  // The request can succeed while the test fails: the first reply word must be 1, otherwise 68 is
  // returned.
  if (le32(out) != 1) {
    LogMsg(ZVMAPI_LOG_DEBUG, "TestDrvInt() test failed");
    return 68;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "TestDrvInt() test passed");
  return ZVMAPI_OK;
}

ZV_STATUS DoNicLpbkTest(ADAPTER_INFO *p, U32 type, U32 speed) {
  LogMsg(ZVMAPI_LOG_INFO, "Enter DoNicLpbkTest()");
  const U8 data[2] = {(U8)type, (U8)speed};
  int err = 0;
  ZV_STATUS st = Hr3NiceRequest(p, ZV_NICE_CMD_LOOPBACK_TEST, data, sizeof data, nullptr, &err);
  LogMsg(ZVMAPI_LOG_INFO, "Sending DoNicLpbkTest\n");
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "DoNicLpbkTest(%u) failed! uRet=%u err=%d", type, st, err);
  return st;
}

// The lowest accepted version is 7.4.12: 7.4.11 fails, 7.5.0 and 8.0.0 pass. Other drivers are
// refused by name.
BOOL IsDriverSupportingLpBk(ADAPTER_INFO *p) {
  if (strcmp(reinterpret_cast<const char *>(p->driver_name), "obc6830") != 0) return 0;
  return p->drv_major > 7 || (p->drv_major == 7 && p->drv_minor > 4) ||
         (p->drv_major == 7 && p->drv_minor == 4 && p->drv_build > 11);
}

// Keeps its answer in eeprom_type: 0x20000000 for flash, 0x10000000 for EEPROM. Dunmor flash is
// recorded as 0x40000000, which the first two tests do not look at, so such a chip reads its strap
// at each call.
U32 IsFlashNVRM(ADAPTER_INFO *p) {
  if (p->eeprom_type & 0x20000000) return 1;
  if (p->eeprom_type & 0x10000000) return 0;
  if (asic(p) == 7 || p->chip_rev_id < 0x1000 || (hr3(p) && asic(p) == 12)) {
    p->eeprom_type |= 0x10000000;
    return 0;
  }
  if (IsMonaro(p) || Is6844(p)) {
    p->eeprom_type |= 0x20000000;
    return 1;
  }
  U32 r = 0;
  // A failed read returns 0 without recording a kind, so a later call tries again.
  if (!Hr3RegRd(p, kRegNvramStrap, &r)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsFlashNVRM() Hr3RegRd() failed\r\n");
    return 0;
  }
  const U32 code = strapCode(r);
  for (const StrapRow &row : kStrapRows) {
    if (!row.chip(p) || (row.step && !row.step(p))) continue;
    // At or past the limit a code skips both tests and is reported as invalid. That result is 0
    // too, but nothing is recorded.
    if (code < row.limit) {
      if ((row.flash >> code) & 1) {
        p->eeprom_type |= row.flashBit;
        return 1;
      }
      for (U32 e : row.eeprom)
        if (code == e) {
          p->eeprom_type |= 0x10000000;
          return 0;
        }
    }
    LogMsg(ZVMAPI_LOG_DEBUG, "IsFlashNVRM() Invalid %s nvram mode (0x7014=%x, Table Enc=%x)\n", row.name, r, code);
    return 0;
  }
  // Chips that match no row are decided by strap bit 0 alone.
  if (r & 1) {
    p->eeprom_type |= 0x20000000;
    return 1;
  }
  p->eeprom_type |= 0x10000000;
  return 0;
}

// Hr3 goes by the NVRAM kind and ignores uLen. For 7412 and 86531 the length decides: 16 gives 16,
// 17 gives 1024. Other families get 0, which legacyTransfer turns into a failure.
U32 GetEepromMaxAccessSize(ADAPTER_INFO *p, U32 uLen) {
  const U32 t = p->adapter.nic_type;
  if (t == ZV_NIC_HR3) {
    const U32 flash = IsFlashNVRM(p);
    LogMsg(ZVMAPI_LOG_DEBUG, "GetEepromMaxAccessSize: bFlashDetected = 0x%x, eeprom_type = 0x%x\n", flash,
           p->eeprom_type);
    return flash ? 1024 : 16;
  }
  if (t == ZV_NIC_7412 || t == ZV_NIC_86531) return uLen > 16 ? 1024 : 16;
  return 0;
}

}  // extern "C"
