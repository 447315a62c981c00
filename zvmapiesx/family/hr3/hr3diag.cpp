// Harrow3 offline diagnostics of a legacy-driver function: driver suspension and resumption
// with the firmware wait, the CPU halt, the memory pattern test, and the control-register,
// MII-register, memory, interrupt and on-chip CPU tests.
#include "cpu_images.h"
#include "hr3_internal.h"
#include "zv_control.h"
#include "zv_hr3_regs.h"

using namespace zvhr3;

namespace {

constexpr U32 kDiagError = ZVMAPI_LOG_DIAG_ERROR;

constexpr ZV_STATUS kNotApplicable = 36, kCannotSuspend = 61, kNotInDiag = 64, kRegTestFailed = 65;
constexpr ZV_STATUS kMiiTestFailed = 66, kMemTestFailed = 67, kBadCpuCode = 69, kRxCpuNoHalt = 70;
constexpr ZV_STATUS kTxCpuNoHalt = 71, kRxCpuFailed = 72, kTxCpuFailed = 73, kCannotResume = 74;
constexpr ZV_STATUS kFirmwareAbsent = 92, kReadFailed = 98, kWriteFailed = 99;
constexpr ZV_STATUS kIoFailed = ZVMAPI_ST_IOCTL_FAILED;

// The same bit serves twice: written to a mode register it requests the halt, read from a state
// register it confirms it.
constexpr U32 kCpuHalted = 0x400;
// Seed for the breakpoint registers. Bits 16 to 23 of it are 0x0B, not the 0xAA that pollReport()
// waits for, so an untouched seed cannot pass for a report.
constexpr U32 kCpuBpStart = 0xBEEF0;
constexpr U32 kMiiControl = 0, kPhyReset = 0x8000;

// ro marks bits that must keep their value whatever is written, rw marks bits that must take both
// 0 and 1. Bits in neither mask are not checked.
struct RegRow {
  U32 offset, ro, rw;
};

// Each register list is a macro that applies its argument to every row; this one turns a row into
// an initializer with its trailing comma.
#define ZV_ROW(o, ro, rw) {o, ro, rw},
const RegRow kReg6876[] = {ZV_HR3_REGS_6876(ZV_ROW)};
const RegRow kReg6881[] = {ZV_HR3_REGS_6881(ZV_ROW)};
const RegRow kReg6895[] = {ZV_HR3_REGS_6895(ZV_ROW)};
const RegRow kReg6841[] = {ZV_HR3_REGS_6841(ZV_ROW)};
const RegRow kRegBase[] = {ZV_HR3_REGS_BASE(ZV_ROW)};
#undef ZV_ROW

// Register 0x05 has no rw bits, so for that row just the read-only comparison can fail.
const RegRow kMiiRows[] = {
    {0x04, 0x0000, 0x01FF}, {0x05, 0xEFFF, 0x0000}, {0x07, 0x0800, 0x07FF}, {0x10, 0x0000, 0x3FBF}, {0x1F, 0x0000, 0x3FFF},
};

// Between them the patterns drive each bit to both 0 and 1, with equal and with opposite
// neighbours.
const U32 kPatterns[] = {0x00000000, 0xFFFFFFFF, 0x55555555, 0xAAAAAAAA, 0xAA55AA55, 0x55AA55AA};

// Takes the row count from the array type, so tables of different lengths can be chosen at run
// time through one pair type.
template <size_t N>
std::pair<const RegRow *, size_t> rows(const RegRow (&t)[N]) {
  return {t, N};
}

// The chips whose fast-boot register is cleared before the receive CPU is halted.
bool in6876Family(ADAPTER_INFO *p) { return Is6876(p) || Is6881(p) || Is6895(p); }

bool driverInfo(ADAPTER_INFO *p, Hr3_OID_DRIVER_INFO *d) {
  memset(d, 0, sizeof *d);
  return GetDrvInfo(p, d, sizeof *d) != 0;
}

// Writes 0xFFFFFFFF to the state register and the halt bit to the mode register until the
// CPU reports itself halted, 100 rounds 1 ms apart.
ZV_STATUS haltRounds(ADAPTER_INFO *p, U32 mode, U32 state, const char *who, const char *cpu, ZV_STATUS stuck) {
  // Both writes are repeated in each round, since a single request may not take. The sleeps add up
  // to about 100 ms before giving up.
  for (int round = 0; round < 100; ++round) {
    if (!Hr3RegWr(p, state, 0xFFFFFFFF)) {
      LogMsg(kDiagError, "%s() Hr3RegWr() Hr3_%s_CPU_STATE failed", who, cpu);
      return kIoFailed;
    }
    if (!Hr3RegWr(p, mode, kCpuHalted)) {
      LogMsg(kDiagError, "%s() Hr3RegWr() Hr3_%s_CPU_MODE failed", who, cpu);
      return kIoFailed;
    }
    U32 v = 0;
    if (!Hr3RegRd(p, state, &v)) {
      LogMsg(kDiagError, "%s() Hr3_%s_CPU_STATE failed", who, cpu);
      return kIoFailed;
    }
    if (v & kCpuHalted) return ZVMAPI_OK;
    zvos_usleep(1000);
  }
  LogMsg(kDiagError, "%s() Cannot halt %s CPU", who, cpu);
  // The caller supplies this status, which tells a stuck transmit CPU (71) from a stuck receive
  // CPU (70).
  return stuck;
}

// The three-step check of one register of a table through a read and a write access.
template <typename Rd, typename Wr>
ZV_STATUS checkRow(const RegRow &r, Rd rd, Wr wr, const char *who, const char *what, const char *rdName,
                   const char *wrName, ZV_STATUS failed) {
  U32 saved = 0, v = 0;
  auto readFail = [&] {
    LogMsg(kDiagError, "%s() %s() failed", who, rdName);
    return kIoFailed;
  };
  auto writeFail = [&] {
    LogMsg(kDiagError, "%s() %s() failed", who, wrName);
    return kIoFailed;
  };
  if (!rd(r.offset, &saved)) return readFail();
  // First pass: with zero written, the rw bits must read 0 and the ro bits must still match the
  // saved value. For the row {0x07, 0x0800, 0x07FF} and a saved 0x2801, the read must give 0x0800
  // under ro and 0 under rw.
  if (!wr(r.offset, 0)) return writeFail();
  if (!rd(r.offset, &v)) return readFail();
  // A mismatch is remembered rather than returned, so that the register gets its saved value back
  // first.
  const char *bad = nullptr;
  U32 want = 0, got = 0;
  if ((v & r.ro) != (saved & r.ro)) {
    bad = "%s failed at 0x%x. Expecting read-only value of 0x%x. The actual is 0x%x.";
    want = saved & r.ro, got = v & r.ro;
  } else if (v & r.rw) {
    bad = "%s 1 failed at 0x%x. Expecting read-write value of 0x%x. The actual is 0x%x.";
    want = 0, got = v & r.rw;
  } else {
    // Second pass: ones go to the ro bits as well, to prove that they resist being set as they
    // resisted being cleared. The row above gets 0x0FFF and must then show 0x07FF under rw.
    if (!wr(r.offset, r.ro | r.rw)) return writeFail();
    if (!rd(r.offset, &v)) return readFail();
    if ((v & r.ro) != (saved & r.ro)) {
      bad = "%s failed at 0x%x. Expecting read-only value of 0x%x. The actual is 0x%x.";
      want = saved & r.ro, got = v & r.ro;
    } else if ((v & r.rw) != r.rw) {
      bad = "%s 2 failed at 0x%x. Expecting read-write value of 0x%x. The actual is 0x%x.";
      want = r.rw, got = v & r.rw;
    }
  }
  if (bad) LogMsg(kDiagError, bad, what, r.offset, want, got);
  // Runs after a mismatch too, and a failed restore takes precedence over the mismatch as the
  // result.
  if (!wr(r.offset, saved)) return writeFail();
  return bad ? failed : ZVMAPI_OK;
}

// Hands the test result through when the reset succeeds; a failed reset replaces it, even if it
// was already an error.
ZV_STATUS phyReset(ADAPTER_INFO *p, ZV_STATUS result) {
  return Hr3PhyWr(p, kMiiControl, kPhyReset) ? result : kIoFailed;
}

// pollReport() ignores this result because it already has an error to return; the passing path of
// Hr3diagTestCPU() checks it.
bool restoreMailbox(ADAPTER_INFO *p, U32 saved) { return Hr3MemWr(p, kMemMailbox, saved) != 0; }

// offset and len are in bytes. load is relative to the base that loadSections() adds.
struct Section {
  U32 offset, load, len;
};

// The three loaded sections of an image; false when one lies outside it.
bool sections(const CpuImage &img, bool fullOffsets, Section out[3]) {
  // Three triplets of offset, load address and length start at header word 4, so the last one ends
  // at word 12. The caller must have checked that the image holds the full header.
  for (int s = 0; s < 3; ++s) {
    U32 off = img.words[4 + 3 * s] & ~3u;
    // Without fullOffsets the offset is cut to its low 16 bits: 0x00010203 is first aligned to
    // 0x00010200, then becomes 0x0200.
    if (!fullOffsets) off &= 0xFFFF;
    out[s] = {off, img.words[5 + 3 * s] & 0xFFFF, img.words[6 + 3 * s]};
    // Compared in words and added in 64 bits, so a huge length cannot wrap around and pass. Offset
    // 0x200 with length 0x10 needs 128 + 4 = 132 words in the image.
    if ((U64)off / 4 + out[s].len / 4 > img.count) return false;
  }
  return true;
}

// The sections must have passed sections(), as nothing is bounded here. The load callback takes a
// word count, and the first one that fails ends the loading.
template <typename Load>
bool loadSections(const CpuImage &img, const Section sec[3], U32 base, Load load) {
  // A section with load address 0x0100 and base 0x30000 is written to 0x30100.
  for (int s = 0; s < 3; ++s)
    if (!load(img.words + sec[s].offset / 4, base + sec[s].load, sec[s].len / 4)) return false;
  return true;
}

// Polls a CPU's breakpoint for its report: 0 passed, `failed` for a report of failure or none.
ZV_STATUS pollReport(ADAPTER_INFO *p, U32 bp, U32 pc, const char *cpu, ZV_STATUS failed, U32 mailbox) {
  for (int i = 0; i < 100; ++i) {
    U32 v = 0;
    if (!Hr3RegRd(p, bp, &v)) {
      LogMsg(kDiagError, "Hr3diagTestCPU() Hr3_%s_CPU_HARDWARE_BP failed", cpu);
      restoreMailbox(p, mailbox);
      return kIoFailed;
    }
    // Bits 16 to 23 equal to 0xAA mean the CPU has finished, and the low 16 bits carry its
    // verdict: 0x00AA0000 is a pass, 0x00AA0003 a failure, and the seed 0xBEEF0 means keep
    // waiting.
    if (((v >> 16) & 0xFF) == 0xAA) {
      if (v & 0xFFFF) {
        restoreMailbox(p, mailbox);
        return failed;
      }
      // The mailbox is left alone on a pass, because the transmit CPU may still have to run;
      // Hr3diagTestCPU() restores it at the end.
      return ZVMAPI_OK;
    }
    // A zero pc skips the program counter trace, as the transmit CPU's poll does.
    if (pc) {
      U32 at = 0;
      if (!Hr3RegRd(p, pc, &at)) {
        LogMsg(kDiagError, "Hr3diagTestCPU() Hr3_%s_CPU_PC failed", cpu);
        restoreMailbox(p, mailbox);
        return kIoFailed;
      }
      LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestCPU() %sCPU PC 0x%08lX\r\n", cpu, (unsigned long)at);
    }
    zvos_usleep(1000);
  }
  // No report within 100 polls ends like a reported failure.
  restoreMailbox(p, mailbox);
  return failed;
}

}  // namespace

extern "C" {

// Returns 0 for one case, a timeout with ASF enabled. Disabled ASF, a filled mailbox and a failed
// read all return 1, so a 1 does not prove that firmware is running.
U32 WaitFirmwareLoaded(ADAPTER_INFO *p) {
  U32 v = 0;
  if (!Hr3MemRd(p, kMemMgmtCfg, &v)) goto failed;
  if (v < 128) {
    // With ASF disabled there is no mailbox signal to wait for, so a fixed half second stands in
    // for it.
    zvos_usleep(500000);
    LogMsg(kDiagError, "WaitFirmwareLoaded() ASF disabled");
    return 1;
  }
  LogMsg(kDiagError, "WaitFirmwareLoaded() ASF enabled");
  // 1500 polls 1 ms apart, about 1.5 seconds.
  for (int i = 0; i < 1500; ++i) {
    if (!Hr3MemRd(p, kMemMailbox, &v)) goto failed;
    if (v) {
      LogMsg(kDiagError, "WaitFirmwareLoaded() ASF FW is up now!");
      return 1;
    }
    zvos_usleep(1000);
  }
  LogMsg(kDiagError, "WaitFirmwareLoaded() wait ASF FW timeout");
  return 0;
failed:
  LogMsg(kDiagError, "WaitFirmwareLoaded() Hr3MemRd() failed");
  // Without readable memory the state is unknown, so this waits a fixed 3 seconds and lets the
  // caller go on.
  zvos_usleep(3000000);
  return 1;
}

// Devices open to management operations are switched through the library by handle, and that
// call's status is the result. The others go through SuspendDrv() or ResumeDrv() and then wait for
// the firmware, after a suspension as well as after a resumption.
static ZV_STATUS cycleDriver(ADAPTER_INFO *p, bool suspend) {
  const char *who = suspend ? "Hr3diagSuspendDrv" : "Hr3diagResumeDriver";
  if (CanDoMgmtOperations(p)) {
    U32 handle = 0;
    ZV_STATUS st = ZVmapiGetHandleByServiceName(svc(p), &handle);
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s: ZVmapiGetHandleByServiceName() failed! %u\n", who, st);
      return st;
    }
    st = ZVmapiEnableDevice(handle, suspend ? 0 : 1);
    LogMsg(ZVMAPI_LOG_DEBUG, "%s: ZVmapiEnableDevice() returned %u\n", who, st);
    return st;
  }
  if (!(suspend ? SuspendDrv(p) : ResumeDrv(p))) {
    LogMsg(kDiagError, suspend ? "Unable to stop the driver." : "Unable to start the driver.");
    return suspend ? kCannotSuspend : kCannotResume;
  }
  LogMsg(kDiagError, suspend ? "Driver suspended." : "Driver resumed.");
  if (!WaitFirmwareLoaded(p)) {
    LogMsg(kDiagError, "Firmware is not loaded.");
    return kFirmwareAbsent;
  }
  return ZVMAPI_OK;
}

ZV_STATUS Hr3diagSuspendDrv(ADAPTER_INFO *p) { return cycleDriver(p, true); }
ZV_STATUS Hr3diagResumeDriver(ADAPTER_INFO *p) { return cycleDriver(p, false); }

// A failed driver query counts as not being in diagnostic mode, so the tests that ask here refuse
// to touch the hardware.
BOOL InDiagMode(ADAPTER_INFO *p) {
  Hr3_OID_DRIVER_INFO d;
  return driverInfo(p, &d) && d.DrvState == 5;
}

// Halts the transmit CPU first, except on chips where Is6841() holds, then the receive CPU, and
// calls UnlockFlash() on both successful exits. A CPU whose clock is disabled counts as halted.
ZV_STATUS StopCPU(ADAPTER_INFO *p) {
  if (Is6837(p)) {
    Hr3_OID_DRIVER_INFO d;
    if (driverInfo(p, &d) && d.MediaType == ZV_MEDIA_FIBRE) {
      bool settled = false;
      // Bit 31 set means autonegotiation is still running. It gets up to 30 ms, a failed read
      // counts as still running, and running out of time merely logs a warning.
      for (int i = 0; i < 30 && !settled; ++i) {
        U32 v = 0;
        settled = Hr3MemRd(p, kMemAutoneg, &v) && !(v & 0x80000000u);
        if (!settled) zvos_usleep(1000);
      }
      if (!settled) LogMsg(kDiagError, "Warning: Autoneg process is still going on before halting CPU\r\n");
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "StopCPU() stopping CPU\r\n");
  U32 clk = 0;
  ZV_STATUS st;
  if (!Is6841(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "HaltCPUTx() halting TX-CPU/CPUB\r\n");
    // A failed clock read falls through to the halt rounds, since the clock cannot then be assumed
    // off.
    if (Hr3RegRd(p, kRegPciClockCtrl, &clk) && (clk & (1u << 11))) {
      LogMsg(ZVMAPI_LOG_DEBUG, "HaltCPUTx() Hr3_PCI_CLKCTRL_TXCPU_CLK_DISABLE");
    } else if ((st = haltRounds(p, kRegTxCpuMode, kRegTxCpuState, "HaltCPUTx", "TX", kTxCpuNoHalt)) != ZVMAPI_OK) {
      return st;
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "HaltCPURx() halting RX-CPU/CPUA\r\n");
  if (Hr3RegRd(p, kRegPciClockCtrl, &clk) && (clk & (1u << 10))) {
    LogMsg(ZVMAPI_LOG_DEBUG, "HaltCPURx() Hr3_PCI_CLKCTRL_RXCPU_CLK_DISABLE");
    UnlockFlash(p, 0xF0);
    return ZVMAPI_OK;
  }
  // Has to come before the halt rounds; a failed write here ends the whole stop.
  if (in6876Family(p) && !Hr3RegWr(p, kRegFastBootPc, 0)) {
    LogMsg(kDiagError, "HaltCPURx() Hr3RegWr() GRC_MISC_FASTBOOTPC failed");
    return kIoFailed;
  }
  if ((st = haltRounds(p, kRegRxCpuMode, kRegRxCpuState, "HaltCPURx", "RX", kRxCpuNoHalt)) != ZVMAPI_OK) return st;
  UnlockFlash(p, 0xF0);
  return ZVMAPI_OK;
}

// Runs one pattern over the whole range before the next. The range advances in 4-byte steps, so a
// length that is not a multiple of four is rounded up: 10 bytes test offsets 0, 4 and 8.
ZV_STATUS MemoryTest(ADAPTER_INFO *p, U32 start, U32 length) {
  for (U32 pattern : kPatterns) {
    // The backspaces return the cursor so that the next pattern overwrites this one; the blank
    // line at the end erases the last.
    LogMsg(ZVMAPI_LOG_INFO, "pattern %08x\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b", pattern);
    for (U32 off = 0; off < length; off += 4) {
      const U32 a = start + off;
      U32 old = 0, v = 0;
      Hr3MemRd(p, a, &old);
      if (!Hr3MemWr(p, a, pattern)) {
        LogMsg(kDiagError, "MemoryTest() Hr3MemWr() failed");
        return kIoFailed;
      }
      if (!Hr3MemRd(p, a, &v)) {
        LogMsg(kDiagError, "MemoryTest() Hr3MemRd() failed");
        return kIoFailed;
      }
      if (v != pattern) {
        LogMsg(kDiagError, "SRAM data test failed at 0x%x. Expecting 0x%x, actual is 0x%x.", a, pattern, v);
        return kMemTestFailed;
      }
      // Puts the old word back before moving on, so a passing test has a single word altered at a
      // time.
      Hr3MemWr(p, a, old);
    }
  }
  LogMsg(ZVMAPI_LOG_INFO, "                \b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b");
  return ZVMAPI_OK;
}

ZV_STATUS Hr3diagTestRegisters(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestRegisters");
  if (!InDiagMode(p)) return kNotInDiag;
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin reg test");
  std::pair<const RegRow *, size_t> t;
  // The specific chips are asked for before Is6841(), whose range can include them, as the
  // internal memory test's nested checks show. Reordering would pick the wrong table.
  if (Is6876(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestRegisters() 6876\r\n");
    t = rows(kReg6876);
  } else if (Is6881(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestRegisters() 6881\r\n");
    t = rows(kReg6881);
  } else if (Is6895(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestRegisters() 6895\r\n");
    t = rows(kReg6895);
  } else if (Is6841(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestRegisters() 6841\r\n");
    t = rows(kReg6841);
  } else {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestRegisters() harrow3\r\n");
    t = rows(kRegBase);
  }
  const bool copper = Is6837OrLater(p) && IsUTP(p);
  // Bit 10 of the standard MII control register isolates the PHY from the MAC while the registers
  // are being changed; phyReset() ends that state.
  if (copper && !Hr3PhyWr(p, kMiiControl, 0x0400)) {
    LogMsg(kDiagError, "Hr3diagTestRegisters() Hr3PhyWr() failed");
    return kIoFailed;
  }
  ZV_STATUS st = StopCPU(p);
  auto rd = [p](U32 o, U32 *v) { return Hr3RegRd(p, o, v) != 0; };
  auto wr = [p](U32 o, U32 v) { return Hr3RegWr(p, o, v) != 0; };
  // A failed StopCPU() skips the rows but not the PHY reset below. The first bad row ends the
  // loop.
  for (size_t i = 0; st == ZVMAPI_OK && i < t.second; ++i)
    st = checkRow(t.first[i], rd, wr, "Hr3diagTestRegisters", "Register test", "Hr3RegRd", "Hr3RegWr", kRegTestFailed);
  return copper ? phyReset(p, st) : st;
}

ZV_STATUS Hr3diagTestMii(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestMii");
  if (!InDiagMode(p)) return kNotInDiag;
  Hr3_OID_DRIVER_INFO d;
  if (!driverInfo(p, &d)) {
    LogMsg(kDiagError, "Hr3diagTestMii() GetDrvInfo() failed");
    return kIoFailed;
  }
  // Refused before anything is halted or written, as fibre ports are not covered by this test.
  if (d.MediaType == ZV_MEDIA_FIBRE) {
    LogMsg(kDiagError, "Hr3diagTestMii() MII test is not supported for fiber");
    return kNotApplicable;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin mii reg test");
  zvos_usleep(1000000);
  ZV_STATUS st = StopCPU(p);
  auto rd = [p](U32 o, U32 *v) { return Hr3PhyRd(p, o, v) != 0; };
  auto wr = [p](U32 o, U32 v) { return Hr3PhyWr(p, o, v) != 0; };
  for (size_t i = 0; st == ZVMAPI_OK && i < sizeof kMiiRows / sizeof kMiiRows[0]; ++i)
    st = checkRow(kMiiRows[i], rd, wr, "Hr3diagTestMii", "MII register test", "Hr3PhyRd", "Hr3PhyWr", kMiiTestFailed);
  // The reset runs whether the rows passed, failed or were never reached.
  return phyReset(p, st);
}

ZV_STATUS Hr3diagTestIntMemory(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestIntMemory");
  if (!InDiagMode(p)) return kNotInDiag;
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin internal memory test");
  ZV_STATUS st = StopCPU(p);
  if (st != ZVMAPI_OK) return st;
  struct Range {
    U32 start, len;
  };
  // The largest selection below uses seven of the eight slots.
  Range ranges[8];
  size_t n = 0;
  if (Is6841(p)) {
    // These two chips get shorter ranges at 0x4000 and 0x6000, half the size used for the others.
    const bool small = Is6881(p) || Is6895(p);
    if (!Is6895(p)) ranges[n++] = {0x0100, 12};
    ranges[n++] = {0x0200, 8};
    // Ends at 0x0B50 + 176 = 0x0C00 and the next range starts at 0x0C04, which leaves out the
    // firmware mailbox word at 0x0C00.
    ranges[n++] = {0x0B50, 176};
    ranges[n++] = {0x0C04, 844};
    ranges[n++] = {0x4000, small ? 1024u : 2048u};
    ranges[n++] = {0x6000, small ? 2048u : 4096u};
    ranges[n++] = {0x8000, 8192};
  } else {
    // 3072 bytes end at 0x0C00, so the mailbox is left out on these chips as well.
    ranges[n++] = {0x0000, 3072};
    ranges[n++] = {0x0C04, 1020};
    ranges[n++] = {0x2000, 24576};
  }
  for (size_t i = 0; i < n; ++i)
    if ((st = MemoryTest(p, ranges[i].start, ranges[i].len)) != ZVMAPI_OK) return st;
  return ZVMAPI_OK;
}

ZV_STATUS Hr3diagTestExtMemory(ADAPTER_INFO *p, U32 size) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestExtMemory");
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin external memory test");
  constexpr U32 kBase = 0x20000;
  // A size whose end passes the address space is refused, never reported as passed.
  if (size > 0xFFFFFFFFu - kBase) return ZVMAPI_INVALID_PARAMETER;
  // Size 0 selects the default of 8 MiB, 0x20000 up to 0x820000. The end is kept in 64 bits so
  // that the block counter can pass it without wrapping.
  const U64 end = size ? (U64)kBase + size : 0x820000;
  U64 block = kBase;
  // Works in whole 4096-byte blocks, so the size is rounded up: 5000 bytes give an end of 0x21388
  // and test the blocks at 0x20000 and 0x21000.
  do {
    ZV_STATUS st = MemoryTest(p, (U32)block, 4096);
    if (st != ZVMAPI_OK) return st;
    block += 4096;
  } while (block < end);
  return ZVMAPI_OK;
}

ZV_STATUS Hr3diagTestInterrupt(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestInterrupt");
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin interrupt test");
  ZV_STATUS st = TestDrvInt(p);
  if (st != ZVMAPI_OK) LogMsg(kDiagError, "Interrupt test failed");
  return st;
}

// Picks and checks an image, saves the mailbox, halts the CPUs, loads the code and starts it, then
// reads the verdict from the breakpoint register. The receive CPU is run and judged first; the
// transmit CPU follows on chips where Is6841() is false.
ZV_STATUS Hr3diagTestCPU(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestCPU");
  const CpuImage *img = &kCpuImageBase;
  if (Is6841Only(p)) LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestCPU() real 6841 NIC\r\n");
  // Tested ahead of Is6841() so that these chips get their own image even where the broader check
  // would match too.
  if (Is6881(p) || Is6895(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestCPU() Halvik/Oriel NIC\r\n");
    img = &kCpuImageHalvik;
  } else if (Is6844(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestCPU() 6844 NIC\r\n");
    img = &kCpuImage6844;
  } else if (Is6841(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestCPU() 6841 NIC\r\n");
    img = &kCpuImage6841;
  }
  Section sec[3];
  // The image is checked before the chip is touched. The count comes first, because the magic and
  // the section triplets are read from the header words it vouches for.
  if (img->count < kCpuHeaderWords || img->words[0] != kCpuImageMagic || !sections(*img, Is6844(p), sec)) {
    LogMsg(kDiagError, "Invalid CPU code");
    return kBadCpuCode;
  }
  const U32 start = img->words[3];
  if (!InDiagMode(p)) return kNotInDiag;
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin cpu test");
  U32 mailbox = 0;
  // Read before the CPUs are stopped, so the value put back at the end is the one from before the
  // test.
  if (!Hr3MemRd(p, kMemMailbox, &mailbox)) {
    LogMsg(kDiagError, "Hr3diagTestCPU() Hr3MemRd() failed");
    return kIoFailed;
  }
  ZV_STATUS st = StopCPU(p);
  if (st != ZVMAPI_OK) return st;
  U32 v = 0;
  if (Is6833(p)) {
    if (!Hr3RegRd(p, kRegMacMode, &v)) {
      LogMsg(kDiagError, "Hr3diagTestCPU() MAC_CTRL_REG_MODE failed");
      return kReadFailed;
    }
    // Clears bits 11 and 14 and keeps the rest of the mode register.
    if (!Hr3RegWr(p, kRegMacMode, v & ~((1u << 11) | (1u << 14)))) {
      LogMsg(kDiagError, "Hr3diagTestCPU() Hr3RegWr() MAC_CTRL_REG_MODE failed");
      return kWriteFailed;
    }
  }
  auto regs = [p](const U32 *w, U32 at, U32 n) { return WriteCpuMemBlk(p, w, at, n) != 0; };
  auto mem = [p](const U32 *w, U32 at, U32 n) { return WriteCpuMemBlk6841(p, w, at, n) != 0; };
  auto regWrite = [p](U32 reg, U32 val, const char *name) {
    if (Hr3RegWr(p, reg, val)) return true;
    LogMsg(kDiagError, "Hr3diagTestCPU() Hr3RegWr() %s failed", name);
    return false;
  };
  if (Is6844(p)) {
    if (!Hr3RegRd(p, kRegMemArbiter, &v)) {
      LogMsg(kDiagError, "Hr3diagTestCPU() MEMARBITER_MODE failed");
      return kReadFailed;
    }
    if (!Hr3RegWr(p, kRegMemArbiter, v | (1u << 28))) {
      LogMsg(kDiagError, "Hr3diagTestCPU() Hr3RegWr() MEMARBITER_MODE failed");
      return kWriteFailed;
    }
    loadSections(*img, sec, 0x30000, regs);
  } else if (Is6841(p)) {
    if (!loadSections(*img, sec, 0x10000, mem)) {
      LogMsg(kDiagError, "Hr3diagTestCPU() WriteCpuMemBlk6841() failed");
      restoreMailbox(p, mailbox);
      return kBadCpuCode;
    }
  } else {
    // Both CPUs run the same code, so it is loaded twice: at 0x30000 and, for the second CPU, at
    // 0x34000.
    if (!loadSections(*img, sec, 0x30000, regs) || !loadSections(*img, sec, 0x34000, regs)) {
      LogMsg(kDiagError, "Hr3diagTestCPU() WriteCpuMemBlk() failed");
      restoreMailbox(p, mailbox);
      return kBadCpuCode;
    }
    // Only prepares the transmit CPU. It stays halted until the receive CPU has passed and its
    // mode register is cleared further down.
    if (!regWrite(kRegTxCpuPc, start, "Hr3_TX_CPU_PC")) return kIoFailed;
    zvos_usleep(50000);
    if (!regWrite(kRegTxCpuBp, kCpuBpStart, "Hr3_TX_CPU_HARDWARE_BP")) return kIoFailed;
    LogMsg(ZVMAPI_LOG_DEBUG, "Hr3diagTestCPU() TXCPU PC 0x%08lX\r\n", (unsigned long)start);
  }
  if (Is6841Only(p)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ResetCPURx() Resetting RX-CPU/CPUA\r\n");
    U32 clk = 0;
    Hr3RegRd(p, kRegPciClockCtrl, &clk);
    if (clk & (1u << 10)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ResetCPURx() Hr3_PCI_CLKCTRL_RXCPU_CLK_DISABLE\r\n");
    } else {
      if (in6876Family(p)) Hr3RegWr(p, kRegFastBootPc, 0);
      // The reset is followed by new halt rounds, so that the CPU is stopped again when its
      // program counter is set below.
      Hr3RegWr(p, kRegRxCpuMode, 1);
      for (int i = 0; i < 100; ++i) {
        Hr3RegWr(p, kRegRxCpuState, 0xFFFFFFFF);
        Hr3RegWr(p, kRegRxCpuMode, kCpuHalted);
        U32 s = 0;
        if (Hr3RegRd(p, kRegRxCpuState, &s) && (s & kCpuHalted)) break;
      }
      UnlockFlash(p, 0xF0);
    }
  }
  if (!regWrite(kRegRxCpuPc, start, "Hr3_RX_CPU_PC")) return kIoFailed;
  zvos_usleep(50000);
  // The order matters: the breakpoint is seeded and the state register written while the CPU is
  // halted, and clearing the mode register then lets it run. Seeding later could overwrite the
  // CPU's report.
  if (!regWrite(kRegRxCpuBp, kCpuBpStart, "Hr3_RX_CPU_HARDWARE_BP") ||
      !regWrite(kRegRxCpuState, 0xFFFFFFFF, "Hr3_RX_CPU_STATE") || !regWrite(kRegRxCpuMode, 0, "Hr3_RX_CPU_MODE"))
    return kIoFailed;
  if ((st = pollReport(p, kRegRxCpuBp, kRegRxCpuPc, "RX", kRxCpuFailed, mailbox)) != ZVMAPI_OK) return st;
  if (!Is6841(p)) {
    if (!regWrite(kRegTxCpuState, 0xFFFFFFFF, "Hr3_TX_CPU_STATE") || !regWrite(kRegTxCpuMode, 0, "Hr3_TX_CPU_MODE"))
      return kIoFailed;
    if ((st = pollReport(p, kRegTxCpuBp, 0, "TX", kTxCpuFailed, mailbox)) != ZVMAPI_OK) return st;
  }
  // Reached when each CPU that ran has passed; a failed restore still fails the test.
  if (!restoreMailbox(p, mailbox)) {
    LogMsg(kDiagError, "Hr3diagTestCPU() Hr3MemWr() failed");
    return kTxCpuFailed;
  }
  zvos_usleep(250000);
  return ZVMAPI_OK;
}

}  // extern "C"
