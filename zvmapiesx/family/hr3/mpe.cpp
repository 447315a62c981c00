// The MPE management processor of the Harrow3 parts that carry one: word access to its BAR1
// register space, the running and halted tests, mutex release, halting and starting, the
// shutdown and reset around a driver suspension, the event request, and the per-port
// management-enable switch in NVRAM made to take effect.
#include <errno.h>

#include "hr3_internal.h"

using namespace zvhr3;

namespace {

// bar1Request() puts this access type in both read and write requests, so the driver gets the same
// kind of register access in either direction.
constexpr U32 kAccessMpe = 2;
constexpr U32 kMode = 0x0000, kSignatureAt = 0x4000, kStatusAt = 0x400C;
// Bits of the mode word at kMode. IsMPERunning() and IsMPEHalted() test kHalted; RunMPE() clears
// it before it sets kRun; HaltMPE() adds kHaltLock in a second write on the chips outside
// sixEightFour8().
constexpr U32 kHalted = 1u << 1, kRun = 1u << 0, kHaltLock = 1u << 13;
// Grant words indexed by lock number, 4 bytes apart. Lock 4 is 0x5C in this table, used for
// Monaro, and 0x8430 in the next one, used for the other chips.
constexpr U32 kMutexGrant[8] = {0x4C, 0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0x68};
constexpr U32 kMutexGrant6851[8] = {0x8420, 0x8424, 0x8428, 0x842C, 0x8430, 0x8434, 0x8438, 0x843C};
// ReadMPE() and WriteMPE() return kMpeFailed when the ioctl underneath fails; kMpeTimeout means
// that RunMPE() started the processor but its polling ran out.
constexpr ZV_STATUS kMpeFailed = 8, kMpeTimeout = 232;

// These chips leave the common path twice: IsMPERunning() accepts a mode word that is not halted
// without looking for a signature, and HaltMPE() releases the mutexes where other chips get the
// kHaltLock write.
bool sixEightFour8(ADAPTER_INFO *p) { return IsMirrel(p) || IsVindel(p) || IsTrope(p); }

// One register word per ioctl. The reg_read_req layout serves both commands: a write takes its
// word from *value, and a read stores into *value once the ioctl has succeeded, so a failed read
// leaves the caller's variable as it was.
bool bar1Request(ADAPTER_INFO *p, U32 cmd, U32 offset, U32 *value) {
  orbn_vmware_ioctl_req req;
  memset(&req, 0, sizeof req);
  req.cmd_req.reg_read_req.reg_offset = offset;
  req.cmd_req.reg_read_req.reg_value = cmd == ORBN_VMWARE_CIM_CMD_REG_WRITE ? *value : 0;
  req.cmd_req.reg_read_req.reg_access_type = kAccessMpe;
  if (ESXi_Ioctl(reinterpret_cast<char *>(p->service_name), cmd, &req) < 0) return false;
  if (cmd == ORBN_VMWARE_CIM_CMD_REG_READ) *value = req.cmd_req.reg_read_req.reg_value;
  return true;
}

// Writes `value` to a mutex grant word, at most 1000 times until one write goes through.
bool release(ADAPTER_INFO *p, U32 offset, U32 value) {
  // The tries follow each other without a pause; a write counts as done when the ioctl succeeds,
  // and the grant word is not read back.
  for (int i = 0; i < 1000; ++i)
    if (WriteMPE(p, offset, value) == ZVMAPI_OK) return true;
  return false;
}

// Suspends and resumes the driver so that a changed switch takes effect on a part without an MPE.
// The NVRAM is already written at this point, so a failure of either step is reported as a needed
// reboot and the original status goes to the log alone.
ZV_STATUS cycleDriver(ADAPTER_INFO *p) {
  ZV_STATUS st = Hr3diagSuspendDrv(p);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "CommitMgmtEnableState() Hr3diagSuspendDrv() failed. %u\r\n", st);
    return ZVMAPI_REBOOT_REQUIRED;
  }
  if ((st = Hr3diagResumeDriver(p)) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "CommitMgmtEnableState() Hr3diagResumeDriver() failed. %u\r\n", st);
    return ZVMAPI_REBOOT_REQUIRED;
  }
  return ZVMAPI_OK;
}

// Works on the value in host order: callers convert with be32() before and putBe32() after. Bits
// other than kFeatAsf pass through unchanged.
U32 withAsf(U32 w, U32 enable) { return enable ? w | kFeatAsf : w & ~kFeatAsf; }

}  // namespace

extern "C" {

// Returns 1 or 0, not a ZV_STATUS. A failure part way leaves the words already read in pBuf, and a
// len of 0 succeeds without an ioctl.
U32 ReadObcBAR1(ADAPTER_INFO *p, U32 offset, U32 *pBuf, U32 len) {
  LogMsg(ZVMAPI_LOG_DEBUG, "Will issue ioctl to retrieve data for ESXi system\n");
  U8 *out = reinterpret_cast<U8 *>(pBuf);
  for (U32 done = 0; done < len; done += 4) {
    U32 v = 0;
    if (!bar1Request(p, ORBN_VMWARE_CIM_CMD_REG_READ, offset + done, &v)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ReadObcBAR1() ioctl() %s ORBN_VMWARE_REG_ACCESS_MPE_REG failed! %d ", svc(p), errno);
      return 0;
    }
    // A length that is not a multiple of 4 ends with the part of the word that fits.
    memcpy(out + done, &v, len - done < 4 ? len - done : 4);
  }
  return 1;
}

// Same 1 or 0 result as ReadObcBAR1(). The words go out one by one, so a failure can leave the
// first ones written.
U32 WriteObcBAR1(ADAPTER_INFO *p, U32 offset, const U32 *pBuf, U32 len) {
  const U8 *in = reinterpret_cast<const U8 *>(pBuf);
  for (U32 done = 0; done < len; done += 4) {
    U32 v = 0;
    // The register is written as a whole word even when the tail is shorter: with len 6 the second
    // word carries 2 bytes of the caller's data and 2 zero bytes, and the old contents of those
    // two are not kept.
    memcpy(&v, in + done, len - done < 4 ? len - done : 4);
    LogMsg(ZVMAPI_LOG_INFO | ZVMAPI_LOG_WARNING, "WriteObcBAR1() 0x%08X = 0x%08X", offset + done, v);
    if (!bar1Request(p, ORBN_VMWARE_CIM_CMD_REG_WRITE, offset + done, &v)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "WriteObcBAR1() ioctl() %s ORBN_VMWARE_CIM_CMD_REG_WRITE failed! %d ", svc(p), errno);
      return 0;
    }
  }
  return 1;
}

// Reads one word. Below 0x4000 a value of 0 is doubted and read again, up to 10 times; from 0x4000
// up, where the signature and status lie, the first value stands.
ZV_STATUS ReadMPE(ADAPTER_INFO *p, U32 offset, U32 *pVal) {
  const int tries = offset < kSignatureAt ? 10 : 1;
  for (int i = 0; i < tries; ++i) {
    if (!ReadObcBAR1(p, offset, pVal, 4)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ReadMPE() ReadObcRegBAR1() failed\r\n");
      return kMpeFailed;
    }
    // A zero on the last try is accepted as the real value, so a word that is truly 0 costs 10
    // reads and still returns ZVMAPI_OK. A failed read is not retried.
    if (*pVal != 0 || i + 1 == tries) break;
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadMPE() read 0x%08lX getting 0, retry\r\n", (unsigned long)offset);
  }
  return ZVMAPI_OK;
}

ZV_STATUS WriteMPE(ADAPTER_INFO *p, U32 offset, U32 val) {
  if (!WriteObcBAR1(p, offset, &val, 4)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "WriteMPE() WriteObcRegBAR1() failed\r\n");
    return kMpeFailed;
  }
  return ZVMAPI_OK;
}

// Running means: not halted in the mode word, the signature in place and a good firmware status. A
// failed read also answers 0, so 0 does not prove that the processor is stopped.
BOOL IsMPERunning(ADAPTER_INFO *p) {
  U32 mode = 0, v = 0;
  ZV_STATUS st = ReadMPE(p, kMode, &mode);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() ReadMPE() failed %ld\r\n", (long)st);
    return 0;
  }
  if (mode & kHalted) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() MPE halted (0x%08lX)\r\n", (unsigned long)mode);
    return 0;
  }
  if (sixEightFour8(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() 6848 MPE running\r\n");
    return 1;
  }
  if (ReadMPE(p, kSignatureAt, &v) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() ReadMPE() failed\r\n");
    return 0;
  }
  if (v != MPE_SIGNATURE) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() no MPE signature\r\n");
    return 0;
  }
  if (ReadMPE(p, kStatusAt, &v) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() ReadMPE() failed\r\n");
    return 0;
  }
  // The top four bits must be clear and bit 8 set: 0x00000100 passes, while 0x10000100 and
  // 0x00000000 do not.
  if ((v & 0xF0000100u) == 0x100) return 1;
  LogMsg(ZVMAPI_LOG_DEBUG, "IsMPERunning() MPE FW status 0x%08lX\r\n", (unsigned long)v);
  return 0;
}

// Not the opposite of IsMPERunning(). With the halt bit clear and a status of 0 both return 0, and
// a failed read gives 0 in both, so a caller has to ask the question it means.
BOOL IsMPEHalted(ADAPTER_INFO *p) {
  U32 mode = 0, v = 0;
  ZV_STATUS st = ReadMPE(p, kMode, &mode);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPEHalted() ReadMPE() failed %ld\r\n", (long)st);
    return 0;
  }
  if (mode & kHalted) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPEHalted() MPE halted (0x%08lX)\r\n", (unsigned long)mode);
    return 1;
  }
  if (ReadMPE(p, kStatusAt, &v) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPEHalted() ReadMPE() failed\r\n");
    return 0;
  }
  // Any bit set in the top four makes the value at least 0x10000000; IsMPERunning() requires the
  // same four bits to be clear.
  if (v >= 0x10000000u) {
    LogMsg(ZVMAPI_LOG_DEBUG, "IsMPEHalted() MPE FW status 0x%08lX\r\n", (unsigned long)v);
    return 1;
  }
  return 0;
}

void RELEASE_MPE_MUTEX(ADAPTER_INFO *p, U32 lock) {
  // The tables have 8 entries, so a larger lock number is dropped here without a log line instead
  // of indexing past them.
  if (lock >= 8) return;
  if (!release(p, IsMonaro(p) ? kMutexGrant[lock] : kMutexGrant6851[lock], 0x2000))
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "Unable to release mutex on %u\r\n", lock);
}

void RELEASE_ALL_MPE_MUTEX_6851(ADAPTER_INFO *p) {
  // A grant word that cannot be written is logged and the loop goes on, so one failure does not
  // keep the remaining words from being released.
  for (U32 w : kMutexGrant6851)
    if (!release(p, w, 0xFFFF)) LogMsg(ZVMAPI_LOG_DIAG_ERROR, "Unable to release mutex on %u\r\n", w);
}

// Sets the halt bit and keeps the other mode bits as read. ShutdownMPE() and ResetMPE() both come
// through here.
ZV_STATUS HaltMPE(ADAPTER_INFO *p) {
  U32 mode = 0;
  ZV_STATUS st = ReadMPE(p, kMode, &mode);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "HaltMPE() ReadMPE() failed %ld\r\n", (long)st);
    return st;
  }
  if ((st = WriteMPE(p, kMode, mode | kHalted)) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "HaltMPE() WriteMPE() failed %ld\r\n", (long)st);
    return st;
  }
  // The mutexes are released after the halt write has gone through. A release that fails is logged
  // inside and does not change the ZVMAPI_OK returned here.
  if (sixEightFour8(p)) {
    RELEASE_ALL_MPE_MUTEX_6851(p);
    return ZVMAPI_OK;
  }
  // Built from the mode value read at the start with both bits added, so kHalted stays set while
  // kHaltLock is written.
  if ((st = WriteMPE(p, kMode, mode | kHalted | kHaltLock)) != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "HaltMPE() WriteMPE() failed %ld\r\n", (long)st);
  return st;
}

// Clears the halt bit, sets the run bit, then waits for the management firmware if it is
// configured. A failure after the two mode writes does not halt the processor again.
ZV_STATUS RunMPE(ADAPTER_INFO *p) {
  U32 mode = 0;
  ZV_STATUS st = ReadMPE(p, kMode, &mode);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RunMPE() ReadMPE() failed %ld\r\n", (long)st);
    return st;
  }
  mode &= ~kHalted;
  // Two writes in this order: first the mode without kHalted, then the same value with kRun added.
  // If the first fails, the second is not attempted.
  if ((st = WriteMPE(p, kMode, mode)) != ZVMAPI_OK || (st = WriteMPE(p, kMode, mode | kRun)) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RunMPE() WriteMPE() failed %ld\r\n", (long)st);
    return st;
  }
  // The configuration word decides whether there is firmware to wait for. If it cannot be read,
  // the code waits 3 seconds and returns 1, although the processor has been started by then.
  U32 cfg = 0;
  if (!Hr3MemRd(p, kMemMgmtCfg, &cfg)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "RunMPE() Hr3MemRd() failed");
    zvos_usleep(3000000);
    return 1;
  }
  // A value below 128 counts as management firmware disabled: after 0.3 seconds the call succeeds
  // without testing IsMPERunning(), which would otherwise poll to the timeout.
  if (cfg < 128) {
    zvos_usleep(300000);
    LogMsg(ZVMAPI_LOG_DEBUG, "RunMPE() Mgmt FW disabled\r\n");
    return ZVMAPI_OK;
  }
  // Up to 150 polls, 200 ms apart, which makes at least 30 seconds before kMpeTimeout.
  for (int i = 0; i < 150; ++i) {
    if (IsMPERunning(p)) return ZVMAPI_OK;
    zvos_usleep(200000);
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "RunMPE() run MPE timeout\r\n");
  return kMpeTimeout;
}

ZV_STATUS SendMpeEvent(ADAPTER_INFO *p, U8, U8, U8, const U32 *, U32) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (!IsMPERunning(p))
      LogMsg(ZVMAPI_LOG_INFO, "SendMpeEvent() mgmt FW not running\r\n");
    else if (!OBTAIN_MPE_MUTEX(p, 4))
      LogMsg(ZVMAPI_LOG_INFO, "SendMpeEvent() unable to obtain mutex\r\n");
    zvos_usleep(250000);
  }
  return kMpeTimeout;
}

U32 ShutdownMPE(ADAPTER_INFO *p) {
  // Function 0 does the work for the device; on another function the call reports success and
  // touches nothing.
  if (p->function_id != 0) return ZVMAPI_OK;
  if (HasMPE(p) && IsMPERunning(p)) {
    ZV_STATUS ev = SendMpeEvent(p, 1, 0, 0, nullptr, 0);
    LogMsg(ZVMAPI_LOG_DEBUG, "ShutdownMPE: Send a SHUTDOWN event, uRet = 0x%x\r\n", ev);
  }
  // The halt is tried whatever came of the event, and its status is the result of the call; the
  // event's status is only logged.
  ZV_STATUS st = HaltMPE(p);
  LogMsg(ZVMAPI_LOG_DEBUG, "ShutdownMPE: Call HaltMPE(), uRet = 0x%x\r\n", st);
  if (st != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "ShutdownMPE() HaltMPE() failed %ld\r\n", (long)st);
  return st;
}

U32 ResetMPE(ADAPTER_INFO *p) {
  if (p->function_id != 0) return ZVMAPI_OK;
  if (HasMPE(p) && IsMPERunning(p) && SendMpeEvent(p, 2, 0, 0, nullptr, 0) != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "ResetMPE() reset MPE timeout\r\n");
  // Halt before run: if the halt fails, RunMPE() is not called and the halt's status is returned.
  // An event that timed out was logged above and does not stop the reset.
  ZV_STATUS st = HaltMPE(p);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ResetMPE() HaltMPE() failed\r\n");
    return st;
  }
  if ((st = RunMPE(p)) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ResetMPE() RunMPE() failed\r\n");
    return st;
  }
  return ZVMAPI_OK;
}

// Rewrites the feature word in NVRAM first, then makes it take effect. For ports 0 and 1, `header`
// must hold the NVRAM header through the end of the manufacturing region; it is changed in place
// and stays changed even if the write fails.
ZV_STATUS CommitMgmtEnableState(ADAPTER_INFO *p, U32 enable, void *header) {
  ZV_STATUS st = Identify6830Port(p);
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "CommitMgmtEnableState() Identify6830Port() failed %lu\r\n", (unsigned long)st);
    return st;
  }
  const U32 port = p->function_id;
  if (port <= 1) {
    U8 *h = static_cast<U8 *>(header);
    U8 *w = h + (port ? kHdrFeatureB : kHdrFeature);
    // The word is big-endian in the region. The CRC covers it, so sealCrc() has to follow the
    // change and come before the write.
    putBe32(w, withAsf(be32(w), enable));
    sealCrc(h + kManufOffset, kManufCrcAt);
    LogMsg(ZVMAPI_LOG_INFO, "write manufact...\r\n");
    if ((st = Hr3WriteEeprom(p, kManufOffset, h + kManufOffset, kManufLen)) != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DIAG_ERROR, "CommitMgmtEnableState() Hr3WriteEeprom() failed %lu\r\n", (unsigned long)st);
      return st;
    }
  } else if (port <= 3) {
    // Ports 2 and 3 have their words in manufacturing region B, which is read afresh and not taken
    // from `header`. WriteManufactB() seals the CRC itself, so no sealCrc() is needed here.
    U8 region[kManufLen];
    if ((st = ReadManufactB(p, region)) != ZVMAPI_OK) return st;
    U8 *w = region + (port == 2 ? kRegFeature : kRegFeatureB);
    putBe32(w, withAsf(be32(w), enable));
    if ((st = WriteManufactB(p, region)) != ZVMAPI_OK) return st;
  } else {
    // Reached before any NVRAM write, so a port above 3 leaves the device unchanged.
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  if (!HasMPE(p)) return cycleDriver(p);
  // Both sides are reduced to true or false before comparing. A processor already in the requested
  // state is left alone, though the NVRAM has been rewritten.
  if ((IsMPERunning(p) != 0) == (enable != 0)) return ZVMAPI_OK;
  if ((st = ResetMPE(p)) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DIAG_ERROR, "CommitMgmtEnableState() ResetMPE() failed. %u\r\n", st);
    return st;
  }
  LogMsg(ZVMAPI_LOG_INFO, "CommitMgmtEnableState() return ZVMAPI_OK\r\n");
  return ZVMAPI_OK;
}

}  // extern "C"
