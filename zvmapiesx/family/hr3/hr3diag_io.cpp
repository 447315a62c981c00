// The second half of the Harrow3 offline diagnostics: the MAC, PHY and external loopback
// tests, the LED test, the NVRAM consistency test and the test of the ASF hardware (SMBus
// block, event bits and timers).
#include "hr3_internal.h"

using namespace zvhr3;

namespace {

constexpr U32 kDiagError = ZVMAPI_LOG_DIAG_ERROR;
constexpr ZV_STATUS kNotImplemented = 5, kIoFailed = ZVMAPI_ST_IOCTL_FAILED, kNotApplicable = 36;
constexpr ZV_STATUS kNotInDiag = 64, kLoopbackFailed = 78, kSmbusNotReset = 81, kRxEvents = 82, kTxEvents = 83;
constexpr ZV_STATUS kNoPollAsf = 84, kEventBit = 85, kNoHeartbeat = 86, kNoPollLegacy = 87, kNoRetransmit = 88;
constexpr ZV_STATUS kNoWatchdog = 89, kNoTimestamp = 90, kReadFailed = 98, kWriteFailed = 99, kNoLink = 126;

constexpr U32 kMiiLed = 0x10;
// Entry 0 is the control register, and waitControl, AsfTestLoc and Hr3DiagTestASF all reach it by
// that index. kSmbusNames runs in the same order, so a change here needs the same change there, or
// the log names the wrong register.
constexpr U32 kSmbus[] = {0x6C00, 0x6C04, 0x6C08, 0x6C0C, 0x6C10, 0x6C14, 0x6C18, 0x6C1C, 0x6C20};
const char *const kSmbusNames[] = {"SMBUS_CTRL_REG",
                                   "SMBUS_IN_REG",
                                   "SMBUS_OUT_REG",
                                   "SMBUS_WATCHDOG_TIMER_REG",
                                   "SMBUS_POLL_HEARTBEAT_TIMER_REG",
                                   "SMBUS_POLL_ASF_TIMER_REG",
                                   "SMBUS_POLL_LEGACY_TIMER_REG",
                                   "SMBUS_RETRANSMISSION_TIMER_REG",
                                   "SMBUS_TIMESTAMP_COUNTER_REG"};
constexpr U32 kWatchdog = 0x6C0C, kHeartbeat = 0x6C10, kPollAsf = 0x6C14, kPollLegacy = 0x6C18, kRetransmit = 0x6C1C;
constexpr U32 kAsfReset = 1u << 0, kTscEnable = 1u << 1, kFlagWatchdog = 1u << 2, kFlagHeartbeat = 1u << 3;
constexpr U32 kFlagPollAsf = 1u << 4, kFlagPollLegacy = 1u << 5, kFlagRetransmit = 1u << 6;
// Indexed by event number, giving the bit the event sets in its register. Events 1 to 7 belong to
// the transmit register and 8 to 15 to the receive register, so event 9 has bit 1 and event 15 has
// bit 16. Entry 0 is a filler, since the test starts at 1 or 8.
constexpr U32 kEventBits[16] = {0, 1, 2, 3, 5, 7, 12, 14, 0, 1, 3, 5, 7, 12, 14, 16};

bool driverInfo(ADAPTER_INFO *p, Hr3_OID_DRIVER_INFO *d) {
  memset(d, 0, sizeof *d);
  return GetDrvInfo(p, d, sizeof *d) != 0;
}

// One MAC or PHY loopback run: up to 5 rounds of enable, wait, frame, disable.
ZV_STATUS loopRounds(ADAPTER_INFO *p, const Hr3_OID_DRIVER_INFO &d, U32 enable, U32 disable, U32 waitUs,
                     bool phyResetOnFailedDisable, const char *retryText) {
  // The mode is switched on and off again in each round, so a retry starts from a fresh enable. If
  // all rounds fail, the waits alone take 5 s for PHY loopback and 10 s for MAC loopback.
  for (int round = 0; round < 5; ++round) {
    ZV_STATUS st = SetLoopback(p, enable, 0);
    if (st != ZVMAPI_OK) return st;
    zvos_usleep(waitUs);
    const bool back = LoopbackTest(p, d.MacAddress) != 0;
    // Loopback is switched off before the frame's result is looked at, so good and bad rounds both
    // leave the mode. A failed disable ends the rounds, and the frame still decides the result:
    // ZVMAPI_OK if it came back, otherwise the disable's status.
    if ((st = SetLoopback(p, disable, 0)) != ZVMAPI_OK) {
      LogMsg(kDiagError, "Hr3diagTestLoopBack() SetLoopback() failed %u", st);
      // Register 0 is the standard MII control register and 0x8000 its reset bit, so the PHY is
      // reset when the normal way out of loopback has failed.
      if (phyResetOnFailedDisable) Hr3PhyWr(p, 0, 0x8000);
      return back ? ZVMAPI_OK : st;
    }
    if (back) return ZVMAPI_OK;
    LogMsg(kDiagError, retryText, round);
  }
  return kLoopbackFailed;
}

ZV_STATUS stopExt(ADAPTER_INFO *p) {
  ZV_STATUS st = SetLoopback(p, ZV_NICE_CMD_DISABLE_EXT_LOOPBACK, 0);
  if (st == ZVMAPI_OK)
    LogMsg(kDiagError, "Hr3diagTestLoopBack() stop Ext loopback");
  else
    LogMsg(kDiagError, "Hr3diagTestLoopBack() SetLoopback() failed %u", st);
  return st;
}

// Takes the speeds in rising order, with a full cycle for each: enable, wait for link, send
// frames, disable. Once an enable has succeeded, each way out goes through stopExt first. Fibre
// skips 10 and 100 and is tested at 1000 alone.
ZV_STATUS externalLoopback(ADAPTER_INFO *p, const Hr3_OID_DRIVER_INFO &d) {
  const bool fibre = d.MediaType == ZV_MEDIA_FIBRE;
  static const U32 speeds[] = {10, 100, 1000};
  for (U32 speed : speeds) {
    if (speed < 1000) {
      if (fibre) continue;
      LogMsg(kDiagError, speed == 10 ? "Hr3diagTestLoopBack() Ext 10 MBps" : "Hr3diagTestLoopBack() Ext 100 MBps");
    } else {
      if (IsNICfe(p)) return kLoopbackFailed;
      LogMsg(kDiagError, "Hr3diagTestLoopBack() Ext 1000 MBps");
    }
    ZV_STATUS st = SetLoopback(p, ZV_NICE_CMD_ENABLE_EXT_LOOPBACK, speed);
    if (st != ZVMAPI_OK) {
      LogMsg(kDiagError, "Hr3diagTestLoopBack() SetLoopback() failed %u", st);
      return st;
    }
    bool up = false;
    // 20 polls with 500 ms after each miss give the link about 10 s to come up. Each poll fetches
    // a new record, because the link status in d dates from before loopback was enabled.
    for (int i = 0; i < 20 && !up; ++i) {
      Hr3_OID_DRIVER_INFO now;
      if (!driverInfo(p, &now)) {
        LogMsg(kDiagError, "Hr3diagTestLoopBack() Ext GetDrvInfo() failed");
        stopExt(p);
        return kIoFailed;
      }
      up = now.LinkStatus == ZV_LINK_UP;
      if (!up) zvos_usleep(500000);
    }
    if (!up) {
      LogMsg(kDiagError, "Hr3diagTestLoopBack() Ext timeout waiting for link up");
      stopExt(p);
      return kNoLink;
    }
    zvos_usleep(500000);
    bool back = false;
    for (int i = 0; i < 5 && !back; ++i) {
      back = LoopbackTest(p, d.MacAddress) != 0;
      if (!back) LogMsg(kDiagError, "Hr3diagTestLoopBack() Ext Retry %d failed", i);
    }
    if (!back) {
      // A failed disable takes precedence over the lost frame, so kLoopbackFailed from here also
      // tells the caller that the disable succeeded.
      st = stopExt(p);
      return st != ZVMAPI_OK ? st : kLoopbackFailed;
    }
    if (stopExt(p) != ZVMAPI_OK) return ZVMAPI_OK;
  }
  return ZVMAPI_OK;
}

bool rd(ADAPTER_INFO *p, U32 reg, U32 *v, const char *name) {
  if (Hr3RegRd(p, reg, v)) return true;
  LogMsg(kDiagError, "Hr3DiagTestASF() read %s failed", name);
  return false;
}

bool wr(ADAPTER_INFO *p, U32 reg, U32 v, const char *what) {
  if (Hr3RegWr(p, reg, v)) return true;
  LogMsg(kDiagError, "Hr3DiagTestASF() write %s failed", what);
  return false;
}

// Waits up to 3000 ms for a bit of the SMBus control register: 1 set, 0 not, -1 read failed.
int waitControl(ADAPTER_INFO *p, U32 bit, bool set) {
  for (int i = 0; i < 3000; ++i) {
    U32 v = 0;
    if (!rd(p, kSmbus[0], &v, "SMBUS_CTRL_REG")) return -1;
    // With set false this is met when the bit reads 0. The read comes before the sleep, so a bit
    // that is already right costs no delay.
    if (((v & bit) != 0) == set) return 1;
    zvos_usleep(1000);
  }
  return 0;
}

// Writes 0 to the event registers and checks by reading back that the ASF bits are gone; bits
// outside the masks are ignored. AsfTestLoc relies on this, as it needs its bit to start at 0.
ZV_STATUS eventRegisters(ADAPTER_INFO *p) {
  const bool c6841 = Is6841(p) != 0;
  U32 v = 0;
  if (!wr(p, kRegRxEvent, 0, "RX_EVENT_REG")) return kWriteFailed;
  if (!rd(p, kRegRxEvent, &v, "RX_EVENT_REG")) return kReadFailed;
  // The longer mask is the receive half of kEventBits as a bit set: bits 0, 1, 3, 5, 7, 12, 14 and
  // 16 make 0x150AB. The transmit mask 0x50AE below follows in the same way from events 1 to 7.
  if (v & (c6841 ? 0x000015ABu : 0x000150ABu)) {
    LogMsg(kDiagError, c6841 ? "Hr3DiagTestASF() Obc6841_ASF_EVENT_BITS are not cleared"
                             : "Hr3DiagTestASF() RX_EVENT_BITS are not cleared");
    return kRxEvents;
  }
  if (c6841) return ZVMAPI_OK;
  if (!wr(p, kRegTxEvent, 0, "TX_EVENT_REG")) return kWriteFailed;
  if (!rd(p, kRegTxEvent, &v, "TX_EVENT_REG")) return kReadFailed;
  if (v & 0x000050AEu) {
    LogMsg(kDiagError, "Hr3DiagTestASF() TX_EVENT_BITS are not cleared");
    return kTxEvents;
  }
  return ZVMAPI_OK;
}

}  // namespace

extern "C" {

// Type 0 is MAC, 1 is PHY and 3 is external loopback; other values are turned away before the
// adapter is asked for anything. If the driver can run loopback itself, DoNicLpbkTest does the
// work, otherwise loopRounds or externalLoopback does.
ZV_STATUS Hr3diagTestLoopBack(ADAPTER_INFO *p, U32 type) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestLoopBack");
  if (type != 0 && type != 1 && type != 3) {
    LogMsg(kDiagError, "Not implemented loopback type");
    return kNotImplemented;
  }
  Hr3_OID_DRIVER_INFO d;
  if (!driverInfo(p, &d)) {
    LogMsg(kDiagError, "Hr3diagTestLoopBack() GetDrvInfo() failed");
    return kLoopbackFailed;
  }
  const bool driverRuns = IsDriverSupportingLpBk(p) != 0;
  ZV_STATUS st;
  if (type == 1) {
    if (d.MediaType == ZV_MEDIA_FIBRE) {
      LogMsg(kDiagError, "Hr3diagTestLoopBack() PHY loopback is not supported for fiber");
      return kNotApplicable;
    }
    if (driverRuns) {
      if ((st = DoNicLpbkTest(p, 2, 0)) != ZVMAPI_OK) LogMsg(kDiagError, "Hr3diagTestLoopBack() DoNicLpbkTest() failed %u", st);
      return st;
    }
    return loopRounds(p, d, ZV_NICE_CMD_ENABLE_PHY_LOOPBACK, ZV_NICE_CMD_DISABLE_PHY_LOOPBACK, 1000000, true,
                      "Hr3diagTestLoopBack() Phy Retry %d failed");
  }
  if (type == 0) {
    if (driverRuns) {
      // DoNicLpbkTest numbers the tests differently from type: 1 is passed for MAC, 2 for PHY and
      // 4 for external loopback.
      if ((st = DoNicLpbkTest(p, 1, 0)) != ZVMAPI_OK) LogMsg(kDiagError, "Hr3diagTestLoopBack() DoNicLpbkTest() failed %u", st);
      return st;
    }
    return loopRounds(p, d, ZV_NICE_CMD_ENABLE_MAC_LOOPBACK, ZV_NICE_CMD_DISABLE_MAC_LOOPBACK, 2000000, false,
                      "Hr3diagTestLoopBack() Mac Retry %d failed");
  }
  if (driverRuns) {
    static const char *const texts[] = {"Hr3diagTestLoopBack() DoNicLpbkTest() for 10MBPS failed %u",
                                        "Hr3diagTestLoopBack() DoNicLpbkTest() for 100MBPS failed %u",
                                        "Hr3diagTestLoopBack() DoNicLpbkTest() for 1000MBPS failed %u"};
    for (U32 code = 1; code <= 3; ++code)
      if ((st = DoNicLpbkTest(p, 4, code)) != ZVMAPI_OK) {
        LogMsg(kDiagError, texts[code - 1], st);
        return st;
      }
    return ZVMAPI_OK;
  }
  return externalLoopback(p, d);
}

// Alternates two LED patterns every half second, then puts back the register values read at the
// start. Zero seconds succeeds at once, even outside diagnostic mode, because that check comes
// first.
ZV_STATUS Hr3diagTestLEDs(ADAPTER_INFO *p, U32 seconds) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestLEDs");
  if (seconds == 0) return ZVMAPI_OK;
  if (!InDiagMode(p)) return kNotInDiag;
  Hr3_OID_DRIVER_INFO d;
  if (!driverInfo(p, &d)) {
    LogMsg(kDiagError, "Hr3diagTestLEDs() GetDrvInfo() failed");
    return kIoFailed;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Begin led test");
  U32 led = 0, mii = 0;
  if (!Hr3RegRd(p, kRegLedCtrl, &led)) {
    LogMsg(kDiagError, "Hr3diagTestLEDs() Hr3_LED_CTRL failed");
    return kIoFailed;
  }
  const bool phyLed = Is6830(p) && d.MediaType != ZV_MEDIA_FIBRE;
  if (phyLed && !Hr3PhyRd(p, kMiiLed, &mii)) {
    LogMsg(kDiagError, "Hr3diagTestLEDs() Hr3PhyRd() failed");
    return kIoFailed;
  }
  // Two steps per second, capped at 240 steps or 120 s: 3 s gives 6 steps, 500 s gives 240. The
  // product is taken in 64 bits because 0x80000000 * 2 would wrap to 0 in 32 bits and nothing
  // would blink.
  const U64 want = (U64)seconds * 2;
  const U32 steps = want > 240 ? 240 : (U32)want;
  for (U32 i = 0; i < steps; ++i) {
    const bool even = (i & 1) == 0;
    if (!Hr3RegWr(p, kRegLedCtrl, even ? 0x800 : 0x7F)) {
      LogMsg(kDiagError, "Hr3diagTestLEDs() Hr3RegWr() Hr3_LED_CTRL failed");
      return kIoFailed;
    }
    // The bits are added to the saved value and not to the last one written, so 0x08 and 0x10 do
    // not pile up and the other bits keep their setting.
    if (phyLed && !Hr3PhyWr(p, kMiiLed, mii | (even ? 0x08 : 0x10))) {
      LogMsg(kDiagError, "Hr3diagTestLEDs() Hr3PhyWr() failed");
      return kIoFailed;
    }
    zvos_usleep(500000);
  }
  if (!Hr3RegWr(p, kRegLedCtrl, led) || (phyLed && !Hr3PhyWr(p, kMiiLed, mii))) {
    LogMsg(kDiagError, "Hr3diagTestLEDs() restoring the LED settings failed");
    return kIoFailed;
  }
  return ZVMAPI_OK;
}

// Checks the magic value, then the bootstrap checksum, then the manufacturer data, and stops at
// the first mismatch. A self-boot NVRAM has a check of its own and goes through none of these.
ZV_STATUS Hr3diagTestEEPROM(ADAPTER_INFO *p) {
  LogMsg(ZVMAPI_LOG_DEBUG, "### Hr3diagTestEEPROM");
  if (SB_NvramIsSelfboot(p)) return SelfbootChecksum(p);
  if (Is6841(p)) {
    // Both branches do one suspend and one resume, ordered so that the driver ends in the state it
    // started in: suspended in diagnostic mode, running otherwise.
    if (InDiagMode(p)) {
      Hr3diagResumeDriver(p);
      Hr3diagSuspendDrv(p);
    } else {
      Hr3diagSuspendDrv(p);
      Hr3diagResumeDriver(p);
    }
  }
  U8 h[256];
  ZV_STATUS st = Hr3ReadEeprom(p, 0, h, sizeof h);
  if (st != ZVMAPI_OK) {
    LogMsg(kDiagError, "Hr3diagTestEEPROM() Hr3ReadEeprom() failed %lu", (unsigned long)st);
    return st;
  }
  if (memcmp(h, kMagic, 4) != 0) {
    LogMsg(kDiagError, "Invalid EEPROM magic value");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  if (!crcMatches(h, 16, h + 16)) {
    LogMsg(kDiagError, "Bootstrap checksum failed");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  // kManufCrcAt counts from the start of the manufacturer block and is both the length covered and
  // the place of the stored checksum. The block and its checksum have to fit in the 256 bytes of
  // h.
  if (!crcMatches(h + kManufOffset, kManufCrcAt, h + kManufOffset + kManufCrcAt)) {
    LogMsg(kDiagError, "manufacturer data checksum failed");
    return ZVMAPI_EEPROM_CORRUPTED;
  }
  return ZVMAPI_OK;
}

// Triggers one event and checks that its bit comes up. Bit 3 of the event number picks the
// register: event 9 uses the receive register, is written to the control register as 0x900 and has
// to raise bit 1.
ZV_STATUS AsfTestLoc(ADAPTER_INFO *p, U32 event, U32 bit) {
  const U32 reg = (event & 8) ? kRegRxEvent : kRegTxEvent;
  U32 v = 0;
  if (!Hr3RegRd(p, reg, &v)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() read %u failed", reg);
    return kReadFailed;
  }
  // A bit that is already set would let the check after the trigger pass without proving anything.
  if (v & (1u << bit)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() event %u bit %u is not cleared", reg, bit);
    return kEventBit;
  }
  if (!wr(p, kSmbus[0], event << 8, "SMBUS_CTRL_REG")) return kWriteFailed;
  if (!Hr3RegRd(p, reg, &v)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() read %u failed", reg);
    return kReadFailed;
  }
  if (!(v & (1u << bit))) {
    LogMsg(kDiagError, "Hr3DiagTestASF() event %u bit %u is not set", reg, bit);
    return kEventBit;
  }
  return ZVMAPI_OK;
}

// The steps build on each other: reset, registers at 0, the ASF poll timer alone, the single
// events, then five timers together. The first failure ends the test with the status of its step.
ZV_STATUS Hr3DiagTestASF(ADAPTER_INFO *p) {
  if (!InDiagMode(p)) return kNotInDiag;
  U32 v = 0;
  if (!rd(p, kSmbus[0], &v, "SMBUS_CTRL_REG")) return kReadFailed;
  if (!wr(p, kSmbus[0], v | kAsfReset, "SMBUS_CTRL_REG")) return kWriteFailed;
  // The chip clears the reset bit itself, and the register check below has to wait for that.
  int w = waitControl(p, kAsfReset, false);
  if (w < 0) return kReadFailed;
  if (w == 0) {
    LogMsg(kDiagError, "Hr3DiagTestASF() SMBUS_CTRL_ASF_RST is not cleared");
    return kSmbusNotReset;
  }
  for (size_t i = 0; i < sizeof kSmbus / sizeof kSmbus[0]; ++i) {
    if (!rd(p, kSmbus[i], &v, kSmbusNames[i])) return kReadFailed;
    if (v) {
      LogMsg(kDiagError, "Hr3DiagTestASF() %s is not 0", kSmbusNames[i]);
      return kSmbusNotReset;
    }
  }
  ZV_STATUS st = eventRegisters(p);
  if (st != ZVMAPI_OK) return st;
  if (!wr(p, kPollAsf, 1, "SMBUS_POLL_ASF_TIMER_REG with 1")) return kWriteFailed;
  if ((w = waitControl(p, kFlagPollAsf, true)) < 0) return kReadFailed;
  if (w == 0) {
    LogMsg(kDiagError, "Hr3DiagTestASF() wait for SMBUS_CTRL_PA_TO failed");
    return kNoPollAsf;
  }
  if ((st = eventRegisters(p)) != ZVMAPI_OK) return st;
  for (U32 e = Is6841(p) ? 8 : 1; e <= 15; ++e)
    if ((st = AsfTestLoc(p, e, kEventBits[e])) != ZVMAPI_OK) return st;
  // This writes the whole register, so the event number left there by the last AsfTestLoc call is
  // replaced as well.
  if (!wr(p, kSmbus[0], kTscEnable, "SMBUS_CTRL_REG with SMBUS_CTRL_TSC_EN")) return kWriteFailed;
  const struct {
    U32 reg;
    const char *what;
  } timers[] = {{kWatchdog, "SMBUS_WATCHDOG_TIMER_REG with 1"},
                {kHeartbeat, "SMBUS_POLL_HEARTBEAT_TIMER_REG with 1"},
                {kRetransmit, "SMBUS_RETRANSMISSION_TIMER_REG with 1"},
                {kPollLegacy, "SMBUS_POLL_LEGACY_TIMER_REG with 1"},
                {kPollAsf, "SMBUS_POLL_ASF_TIMER_REG with 1"}};
  for (const auto &t : timers)
    if (!wr(p, t.reg, 1, t.what)) return kWriteFailed;
  for (int round = 0; round < 200; ++round) {
    if ((w = waitControl(p, kFlagPollAsf, true)) < 0) return kReadFailed;
    if (w) break;
    LogMsg(kDiagError, "Hr3DiagTestASF() wait for SMBUS_CTRL_PA_TO failed");
    // 0x12 is kFlagPollAsf | kTscEnable, so the timestamp counter stays enabled while the timeout
    // flag is dealt with. The timer is then started again for the next round.
    if (!wr(p, kSmbus[0], 0x12, "SMBUS_CTRL_REG clear timeout bit")) return kWriteFailed;
    if (!wr(p, kPollAsf, 1, "SMBUS_POLL_ASF_TIMER_REG with 1")) return kWriteFailed;
  }
  // Gives the other four timers time to run out before their flags are read.
  zvos_usleep(1000000);
  // The flags are judged from this copy, because the register is set to 0 before the checks. That
  // way the failure returns below also leave it written with 0.
  U32 x = 0;
  if (!rd(p, kSmbus[0], &x, "SMBUS_CTRL_REG")) return kReadFailed;
  if (!wr(p, kSmbus[0], 0, "SMBUS_CTRL_REG with 0")) return kWriteFailed;
  if (!(x & kFlagHeartbeat)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() no HeartBeat timer");
    return kNoHeartbeat;
  }
  if (!(x & kFlagPollLegacy)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() no poll legacy timer");
    return kNoPollLegacy;
  }
  if (!(x & kFlagRetransmit)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() no retransmission timer");
    return kNoRetransmit;
  }
  if (!(x & kFlagWatchdog)) {
    LogMsg(kDiagError, "Hr3DiagTestASF() no watchdog timer");
    return kNoWatchdog;
  }
  if (!rd(p, kSmbus[0], &v, "SMBUS_CTRL_REG")) return kReadFailed;
  if (v) return ZVMAPI_OK;
  LogMsg(kDiagError, "Hr3DiagTestASF() no timestamp");
  return kNoTimestamp;
}

}  // extern "C"
