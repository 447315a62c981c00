// Firmware download into the flash or ROM behind an 864xx port's external 10G PHY, by
// clause-45 MDIO accesses over the driver's MII requests or the native PHY callback: the
// SFX7101 through its SPI FIFO, the 7316 and the 731x5 family by RAM download and
// programming by the PHY, and the PHYs whose SPI ROM is reached through messages to their
// 8051 microcontroller.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "nvm86531_layout.h"
#include "zv_86531.h"
#include "zv_native.h"
#include "zvmapi_ethtool.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zvos.h"

using zv86531::Svc;

namespace {

// First header word as le32 reads it, so a valid file begins with the bytes AA 55 99 66.
constexpr U32 kImageMagic = 0x669955AAu;
constexpr U32 kImageVersion = 2;
// Five little-endian words: magic, version, type tag, image_info and byte_cnt. The last two are
// only logged; the download length is the caller's length less these 20 bytes.
constexpr U32 kHeaderLen = 20;

// Requests to the driver, not register values. phyfw_ethtool_cmd passes them in place of the
// address word on the native path and as the EEPROM magic otherwise.
constexpr U32 kCmdPrepare = 0x50485950u;
constexpr U32 kCmdRestoreLink = 0x50485952u;
constexpr U32 kCmdUpgradeDone = 0x53985943u;

// PHY types as they stand in bits 8 to 15 of a port's external PHY configuration word. The low
// byte is zero here because in that word it holds the MDIO address.
constexpr U32 kPhy8051A = 0x0300, kPhy8051B = 0x0600, kPhy7316 = 0x0700, kPhySfx7101 = 0x0800, kPhy7388 = 0x0900,
              kPhy7388Alt = 0x0A00;

constexpr U32 kSfxMaxLen = 163598;  // the flash the SFX7101 takes
constexpr U32 kSfxVersionAt = 334;  // four version characters of the data
// Written in full by obcDownload, as 256 blocks of 64 bytes.
constexpr U32 kRomLen = 16384;      // the 8051's SPI ROM

// Devices of the clause-45 register names.
constexpr U32 PMA = 1, PCS = 3, AN = 7, VEND = 30;

// 8051 mailbox and alarm registers (device 1).
constexpr U32 MSGOUT = 0xCA13, MSGIN = 0xCA12, LASI_STATUS = 0x9005, RX_ALARM = 0x9003, MISC_CTRL1 = 0xCA85,
              RX_ALARM_CTRL = 0x9000, LASI_CTRL = 0x9002;
// RAM download window (device 1).
constexpr U32 RAM_CTRL = 0xA817, RAM_READY = 0xA818, RAM_ADDR_LO = 0xA819, RAM_ADDR_HI = 0xA81A, RAM_DATA_LO = 0xA81B,
              RAM_DATA_HI = 0xA81C;

// The array has room for four characters and the terminator; tagCode compares only the four
// characters, read as one little-endian word.
struct Tag {
  char tag[5];
  U32 code;
};
// 0x0A00 has no tag of its own: a "7388" image also serves it, because phyfw_get_phy_addr folds
// that type into 0x0900 when matching.
const Tag kTags[] = {{"7316", kPhy7316}, {"sfph", kPhySfx7101}, {"7323", 0x0B00}, {"7327", 0x0D00},
                     {"7335", 0x1100},   {"7342", 0x1200},      {"7261", kPhy8051A}, {"7381", kPhy8051B},
                     {"7388", kPhy7388}};

// Built byte by byte, so it works on unaligned data and on either host byte order. The casts come
// before the shifts so that a top byte of 0x80 or more does not shift into a signed int's sign
// bit.
U32 le32(const U8 *b) { return (U32)b[0] | (U32)b[1] << 8 | (U32)b[2] << 16 | (U32)b[3] << 24; }

// The types that share r731x5Download. The values repeat those in kTags, so a type added there
// needs adding here too, or its image would be sent down the 8051 path.
bool is731x5(U32 type) { return type == 0x0B00 || type == 0x0D00 || type == 0x1100 || type == 0x1200; }

// One download: the function, its MDIO context and the matched PHY's configuration word.
struct Dl {
  // Borrowed. Its pExtPhyInfo must stay valid while this object is in use, since the accessors
  // below go through it.
  ADAPTER_INFO *p;
  // Type in bits 8 to 15, MDIO address in the low byte: 0x0B05 is type 0x0B00 at address 5.
  U32 phyCfg = 0;
  // The type as configured, without the folding done in phyfw_get_phy_addr, so 0x0A00 remains
  // distinct from 0x0900 here.
  U32 type() const { return phyCfg & 0xFF00; }
  // A view into the one request buffer that each ioctl reuses; the fields of the previous access
  // are overwritten by the next.
  zv_mii_ioctl_data &mii() { return reinterpret_cast<zv_ifreq *>(p->pExtPhyInfo->pIfr)->u.mii; }
  bool native() const { return p->native_interface == ZV_NATIVE_B3; }
  U32 prtad() const { return p->pExtPhyInfo->prtad; }
  // Address form of the native callback. Port address 1, device 3, register 0xD000 gives 0x200000
  // | 0x30000 | 0xD000 = 0x23D000.
  U32 addressWord(U32 dev, U32 reg) const { return prtad() << 21 | dev << 16 | reg; }
  // Address form of the MII ioctls: bit 15 marks a clause-45 access, the port address sits in bits
  // 5 to 9 and the device in bits 0 to 4. Port 1, device 3 gives 0x8023.
  U16 miiId(U32 dev) const { return (U16)(0x8000 | (prtad() & 0x1F) << 5 | (dev & 0x1F)); }
};



// Sets *val only on success, so a caller that starts from 0 still has 0 after a failure. Failures
// on both paths come back as ZVMAPI_ST_PHY_ACCESS.
ZV_STATUS phyfw_cl45_read(Dl &d, U32 dev, U32 reg, U16 *val) {
  if (d.native()) {
    U32 v = 0;
    if (zv_native_phy_read(Svc(d.p), d.addressWord(dev, reg), reg, &v) != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "SIOCGMIIREG 0x%x.0x%x failed\n", dev, reg);
      return ZVMAPI_ST_PHY_ACCESS;
    }
    *val = (U16)v;
    return ZVMAPI_OK;
  }
  zv_mii_ioctl_data &m = d.mii();
  m.phy_id = d.miiId(dev);
  m.reg_num = (U16)reg;
  // The driver answers in the same buffer that pIfr points to, which is why the result is taken
  // from m after the call.
  if (zvos_ioctl(d.p->pExtPhyInfo->skfd, ZV_SIOCGMIIREG, d.p->pExtPhyInfo->pIfr) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "SIOCGMIIREG 0x%x.0x%x failed\n", dev, reg);
    return ZVMAPI_ST_PHY_ACCESS;
  }
  *val = m.val_out;
  return ZVMAPI_OK;
}

// Only the low 16 bits of val reach the register, so callers may pass wider expressions such as v
// | 0x8000u.
ZV_STATUS phyfw_cl45_write(Dl &d, U32 dev, U32 reg, U32 val) {
  bool ok;
  if (d.native()) {
    // The 0 before the data marks a plain register write; phyfw_ethtool_cmd passes 1 in that place
    // to send a command through the same callback.
    ok = zv_native_phy_write(Svc(d.p), d.addressWord(dev, reg), reg, 0, val & 0xFFFF) == 0;
  } else {
    zv_mii_ioctl_data &m = d.mii();
    m.phy_id = d.miiId(dev);
    m.reg_num = (U16)reg;
    m.val_in = (U16)val;
    ok = zvos_ioctl(d.p->pExtPhyInfo->skfd, ZV_SIOCSMIIREG, d.p->pExtPhyInfo->pIfr) >= 0;
  }
  if (ok) return ZVMAPI_OK;
  LogMsg(ZVMAPI_LOG_DEBUG, "SIOCGMIIPHY 0x%x.0x%x <-- 0x%x failed\n", dev, reg, val & 0xFFFF);
  return ZVMAPI_ST_PHY_ACCESS;
}

// Sends a driver command instead of a register access. The native path returns the callback's own
// result, the other one that of a four-byte EEPROM write at offset 0; callers only compare with
// ZVMAPI_OK.
ZV_STATUS phyfw_ethtool_cmd(Dl &d, U32 cmd) {
  if (d.native()) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Magic value to be set 0x%X\n", cmd);
    return zv_native_phy_write(Svc(d.p), cmd, 0, 1, 0);
  }
  U8 zero[4] = {0, 0, 0, 0};
  return EthtoolSetEeprom(d.p, 0, zero, sizeof zero, cmd);
}

// Sent once, after the PHY has answered a first read and before the download starts. From its
// success on, phyfw_flash_download always reaches the restore command.
ZV_STATUS phyfw_cb_prepare_for_upgrade(Dl &d) { return phyfw_ethtool_cmd(d, kCmdPrepare); }
ZV_STATUS phyfw_cb_restore_link(Dl &d) { return phyfw_ethtool_cmd(d, kCmdRestoreLink); }
// Used only by the SFX7101 download, between the last program command and the check of the result.
ZV_STATUS phyfw_cb_upgrade_completed(Dl &d) { return phyfw_ethtool_cmd(d, kCmdUpgradeDone); }



// Waits for bit 0 of the RAM window's ready register: 1000 reads 50 us apart.
bool ramReady(Dl &d) {
  for (int i = 0; i < 1000; ++i) {
    U16 v = 0;
    // A failed read counts as not ready, so a lost access costs one round. The whole wait sleeps
    // at most 50 ms.
    if (phyfw_cl45_read(d, PMA, RAM_READY, &v) == ZVMAPI_OK && (v & 1)) return true;
    zvos_usleep(50);
  }
  return false;
}

// The data word at k, zero bytes past the end: (b0 | b1 << 8, b2 | b3 << 8).
void wordAt(const U8 *data, U32 len, U32 k, U32 *lo, U32 *hi) {
  U8 b[4];
  // Padding lets a length that is no multiple of four end cleanly: with len 6 and k 4, lo holds
  // bytes 4 and 5 and hi is 0.
  for (U32 i = 0; i < 4; ++i) b[i] = k + i < len ? data[k + i] : 0;
  *lo = (U32)b[0] | (U32)b[1] << 8;
  *hi = (U32)b[2] | (U32)b[3] << 8;
}

// ---- SFX7101: SPI flash behind the PHY's SPI FIFO

constexpr U32 SPI_MUX = 0xD008, SPI_CTRL = 0xE12A, SPI_FIFO = 0xE02A, SPI_BYTES = 0xE028;

// Register names for the log lines; a register not listed gets the name of the byte counter.
const char *spiName(U32 reg) {
  switch (reg) {
    case SPI_MUX: return "MDIO_PCS_REG_7101_SPI_MUX";
    case SPI_CTRL: return "MDIO_PCS_REG_7101_SPI_CTRL_ADDR";
    case SPI_FIFO: return "MDIO_PCS_REG_7101_SPI_FIFO_ADDR";
    default: return "MDIO_PCS_REG_7101_SPI_BYTES_TO_TRANSFER_ADDR";
  }
}

// A set-up or program write: a failure is logged and the sequence goes on.
void spiWrite(Dl &d, U32 reg, U32 val) {
  ZV_STATUS st = phyfw_cl45_write(d, PCS, reg, val);
  // Nothing is returned to the caller; sfx7101Download judges the outcome at its end from the
  // status and version registers.
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download() write %s failed %lu\r\n", spiName(reg), (unsigned long)st);
}

// Sends a one-byte SPI command. The byte must be in the FIFO and the count set before the control
// write starts the transfer.
void spiCommand(Dl &d, U32 op) {
  spiWrite(d, SPI_FIFO, op);
  spiWrite(d, SPI_BYTES, 1);
  spiWrite(d, SPI_CTRL, 1);
}



// Requests a reset through bit 15 and waits for the PHY to clear it, in up to ten rounds 50 ms
// apart. The other bits come from the value read once at the start, and each round writes the
// request again before reading back.
ZV_STATUS phyfw_sfx7101_sp_sw_reset(Dl &d) {
  U16 v = 0;
  ZV_STATUS st = phyfw_cl45_read(d, PMA, 0xC000, &v);
  if (st != ZVMAPI_OK) return st;
  for (int i = 0; i < 10; ++i) {
    zvos_usleep(50000);
    if ((st = phyfw_cl45_write(d, PMA, 0xC000, v | 0x8000u)) != ZVMAPI_OK) return st;
    U16 back = 0;
    if ((st = phyfw_cl45_read(d, PMA, 0xC000, &back)) != ZVMAPI_OK) return st;
    if (!(back & 0x8000)) return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_sp_sw_reset() reset failed\r\n");
  return ZVMAPI_ST_PHY_DOWNLOAD;
}



// Resets the PHY, checks that it waits for a download, erases the flash, programs it four bytes at
// a time and compares the running version with the file's. It needs at least 338 data bytes, which
// verifyImage has ensured.
ZV_STATUS sfx7101Download(Dl &d, const U8 *data, U32 len) {
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download: file_size=0x%x\n", len);
  // Groups are counted over the cut length, so an image above the flash size stops at its end.
  U32 cut = len;
  // With 200000 data bytes, cut becomes 163598: 40899 full groups and a last one of 2 bytes at
  // address 163596.
  if (cut > kSfxMaxLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Warning, file size was %d bytes truncated to %d bytes\n", (int)len, 163584);
    cut = kSfxMaxLen;
  }
  const U8 *ver = data + kSfxVersionAt;
  LogMsg(ZVMAPI_LOG_DEBUG, "File version is %c%c", ver[0], ver[1]);
  LogMsg(ZVMAPI_LOG_DEBUG, "%c%c\n", ver[2], ver[3]);
  ZV_STATUS st = phyfw_sfx7101_sp_sw_reset(d);
  if (st != ZVMAPI_OK) return st;
  zvos_usleep(500000);
  U16 mode = 0;
  st = phyfw_cl45_read(d, PCS, 0xD000, &mode);
  // Nothing has been erased before this check passes, so a PHY in another mode is left with its
  // old flash contents.
  if (st != ZVMAPI_OK || mode != 0x000A) {
    LogMsg(ZVMAPI_LOG_DEBUG, "DSP is not in waiting on download mode. Expected 0x000A, read 0x%04X\n", mode);
    LogMsg(ZVMAPI_LOG_DEBUG, "Download failed\n");
    return ZVMAPI_ST_PHY_DOWNLOAD;
  }
  spiWrite(d, SPI_MUX, 1);
  // Raises bit 5 of the control register for one write and drops it again before the first
  // command.
  for (U32 v : {0u, 0x20u, 0u}) spiWrite(d, SPI_CTRL, v);
  // In the usual SPI flash command set 0x06 enables writing and 0xC7 erases the chip. The flash
  // drops the enable after each erase or program, so 0x06 is sent again before every group below.
  spiCommand(d, 0x06);
  spiCommand(d, 0xC7);
  LogMsg(ZVMAPI_LOG_DEBUG, "Erasing flash, this takes 10 seconds...\n");
  // The erase is not polled; this fixed wait must cover it, because programming starts right
  // after.
  zvos_usleep(10000000);
  LogMsg(ZVMAPI_LOG_DEBUG, "Downloading flash, please wait...\n");
  const U32 groups = cut / 4;
  // The bound is inclusive because the last round carries the cut % 4 bytes left over. For cut =
  // 10 the rounds write 4, 4 and 2 bytes at addresses 0, 4 and 8.
  for (U32 g = 0; g <= groups; ++g) {
    const U32 addr = 4 * g;
    const U32 want = g < groups ? 4 : cut % 4;
    spiCommand(d, 0x06);
    // Program command, then the 24-bit address with the high byte first: address 0x01234C goes out
    // as 01, 23, 4C.
    spiWrite(d, SPI_FIFO, 0x02);
    spiWrite(d, SPI_FIFO, (addr >> 16) & 0xFF);
    spiWrite(d, SPI_FIFO, (addr >> 8) & 0xFF);
    spiWrite(d, SPI_FIFO, addr & 0xFF);
    U32 n = 0;
    for (; n < want && addr + n < cut; ++n) spiWrite(d, SPI_FIFO, data[addr + n]);
    // The count includes the command byte and the three address bytes, so a full group transfers 8
    // bytes and a rest of two transfers 6.
    spiWrite(d, SPI_BYTES, 4 + n);
    spiWrite(d, SPI_CTRL, 1);
    // Gives the flash time to program before the next command. Over the 40900 groups of a
    // full-size image these waits alone take about 204 seconds.
    zvos_usleep(5000);
    if (addr && addr % 1024 == 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download() downloaded %d out of %d\r\n", (int)addr, (int)cut);
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download() downloaded done (%d out of %d)\r\n", (int)cut, (int)cut);
  // The driver has to accept this before the result is read; if it refuses, the download counts as
  // failed whatever the flash holds.
  if (phyfw_cb_upgrade_completed(d) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed completing upgrade process\n");
    return ZVMAPI_ST_PHY_DOWNLOAD;
  }
  U16 done = 0, v1 = 0, v2 = 0;
  // The same register that had to read 0x000A before the erase now has to show bit 4.
  if (phyfw_cl45_read(d, PCS, 0xD000, &done) != ZVMAPI_OK || !(done & 0x10)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download() download failed. Please check file.\r\n");
    return ZVMAPI_ST_PHY_DOWNLOAD;
  }
  // Each register holds two characters, the earlier one in the low byte. File version "AB12" needs
  // 0x4241 in 0xC027 and 0x3231 in 0xC026.
  if (phyfw_cl45_read(d, PMA, 0xC026, &v1) == ZVMAPI_OK && phyfw_cl45_read(d, PMA, 0xC027, &v2) == ZVMAPI_OK &&
      ver[0] == (v2 & 0xFF) && ver[1] == v2 >> 8 && ver[2] == (v1 & 0xFF) && ver[3] == v1 >> 8) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download() downloadok\r\n");
    return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_sfx7101_flash_download() download failed.\r\n");
  return ZVMAPI_ST_PHY_DOWNLOAD;
}

// ---- 7316 and 731x5: RAM download, then programming by the PHY. The 7316 tries every
// access and answers the last failure; the 731x5 stops at the first.

struct RamSteps {
  Dl &d;
  const char *who;
  // When set, the first failure turns all later calls into no-ops that return false, so a run of
  // writes can be checked once through st.
  bool stopAtFirst;
  // The first failure when stopAtFirst is set, otherwise the most recent one. A later success does
  // not clear it.
  ZV_STATUS st = ZVMAPI_OK;
  // Returns whether this one access worked, not whether the whole sequence has.
  bool w(U32 dev, U32 reg, U32 val) {
    if (stopAtFirst && st != ZVMAPI_OK) return false;
    ZV_STATUS got = phyfw_cl45_write(d, dev, reg, val);
    if (got != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s phyfw_cl45_write() 0x%X failed %lu\r\n", who, reg, (unsigned long)got);
      st = got;
    }
    return got == ZVMAPI_OK;
  }
  // Leaves *v alone when the read fails or is skipped, so callers initialise it.
  bool r(U32 dev, U32 reg, U16 *v) {
    if (stopAtFirst && st != ZVMAPI_OK) return false;
    ZV_STATUS got = phyfw_cl45_read(d, dev, reg, v);
    if (got != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s phyfw_cl45_read() 0x%X failed %lu\r\n", who, reg, (unsigned long)got);
      st = got;
    }
    return got == ZVMAPI_OK;
  }
  // One word through the window: address, data, then the command.
  bool ram(U32 lo, U32 hi, U32 dlo, U32 dhi, U32 ctrl) {
    const U32 regs[] = {RAM_ADDR_LO, RAM_ADDR_HI, RAM_DATA_LO, RAM_DATA_HI, RAM_CTRL}, vals[] = {lo, hi, dlo, dhi, ctrl};
    bool ok = true;
    // w stands left of && so that it runs even after a failed write. With the operands swapped,
    // one failure would skip the rest of the group, which the 7316 sequence must still attempt.
    for (int i = 0; i < 5; ++i) ok = w(PMA, regs[i], vals[i]) && ok;
    return ok;
  }
};

// Halts the PHY, loads the image into its RAM, lets the PHY program its own storage and restarts
// it. Write failures collect in s.st and are judged at the end; only a RAM window that stays busy
// ends the run early.
ZV_STATUS r7316Download(Dl &d, const U8 *data, U32 len) {
  RamSteps s{d, "phyfw_7316_flash_download()", false};
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_7316_flash_download() Halt system\r\n");
  s.w(VEND, 0x4186, 0x8000);
  s.w(VEND, 0x4181, 0x017C);
  s.w(VEND, 0x4181, 0x0040);
  s.ram(0, 0xC300, 0x001E, 0, 0x0009);
  s.ram(0, 0xFFFF, 0xFFFE, 0xEAFF, 0x0009);
  s.w(VEND, 0x4181, 0);
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_7316_flash_download() download code into memory\r\n");
  // Control word and start address are set once, ahead of the loop, which then writes nothing but
  // data: the high half first, then the low half.
  s.w(PMA, RAM_CTRL, 0x0039);
  s.w(PMA, RAM_ADDR_HI, 0);
  s.w(PMA, RAM_ADDR_LO, 0);
  for (U32 k = 0; k < len; k += 4) {
    U32 lo, hi;
    wordAt(data, len, k, &lo, &hi);
    s.w(PMA, RAM_DATA_HI, hi);
    s.w(PMA, RAM_DATA_LO, lo);
    // The wait follows each word, so the next one is not written while the window is still busy.
    if (!ramReady(d)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_7316_flash_download() failed to download image\r\n");
      return ZVMAPI_ST_PHY_DOWNLOAD;
    }
    if (k && k % 1024 == 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_7316_flash_download() downloaded %d out of %d\r\n", (int)k, (int)len);
  }
  // The window's control word is cleared before the single write at 0xC3000000 and the two VEND
  // writes that start the programming phase.
  s.w(PMA, RAM_CTRL, 0);
  s.ram(0, 0xC300, 0x000C, 0, 0x0009);
  s.w(VEND, 0x4181, 0x0040);
  s.w(VEND, 0x4181, 0);
  LogMsg(ZVMAPI_LOG_DEBUG,
         "phyfw_7316_flash_download() waiting for the Programming phase to be completed (5 seconds).\r\n");
  // 1000 sleeps of 5 ms make a fixed 5 seconds. The PHY is not asked whether it has finished,
  // unlike in r731x5Download.
  for (int i = 0; i < 1000; ++i) zvos_usleep(5000);
  for (U32 v : {0x017Cu, 0x0040u, 0u}) s.w(VEND, 0x4181, v);
  // Catches a failure of any write since the start, even if everything after it went through.
  if (s.st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_7316_flash_download() failed %lu\r\n", (unsigned long)s.st);
    return s.st;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_7316_flash_download() downloadok\r\n");
  return ZVMAPI_OK;
}

// Loads RAM like the 7316 path but stops at the first failed access, and instead of a fixed wait
// polls for a result word, then checks that the processor runs and that its CRC flag is good.
ZV_STATUS r731x5Download(Dl &d, const U8 *data, U32 len) {
  RamSteps s{d, "phyfw_731x5_flash_download()", true};
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_731x5_flash_download() Halt system\r\n");
  s.w(PMA, 0xA82C, 0xFFFF);
  // Clears the 14 registers from 0xA82D to 0xA83A, between the ones given fixed values above and
  // below.
  for (U32 reg = 0xA82D; reg <= 0xA83A; ++reg) s.w(PMA, reg, 0);
  s.w(PMA, 0xA83B, 0xB6DB);
  s.w(PMA, 0xA83C, 0xFFFF);
  s.w(PMA, 0xA83D, 0);
  s.w(VEND, 0x4186, 0x8000);
  s.w(VEND, 0x4181, 0x017C);
  s.w(VEND, 0x4181, 0x0040);
  // Rows are address low, address high, data low, data high: one word at 0xC3000000, then four
  // consecutive words from 0xFFFF0000 to 0xFFFF000C.
  static const U16 kGroups[5][4] = {{0, 0xC300, 0x001E, 0},
                                    {0, 0xFFFF, 0x1004, 0xE59F},
                                    {4, 0xFFFF, 0x1F11, 0xEE09},
                                    {8, 0xFFFF, 0xFFFE, 0xEAFF},
                                    {0xC, 0xFFFF, 0x0021, 0x0002}};
  for (const auto &g : kGroups) s.ram(g[0], g[1], g[2], g[3], 0x0009);
  s.w(VEND, 0x4181, 0);
  // One test covers all the writes above, since s skips everything after the first failure.
  if (s.st != ZVMAPI_OK) return s.st;
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_731x5_flash_download() download code into memory\r\n");
  // The address is set only here; the loop writes just data and control words.
  s.w(PMA, RAM_ADDR_HI, 0);
  s.w(PMA, RAM_ADDR_LO, 0);
  for (U32 k = 0; k < len && s.st == ZVMAPI_OK; k += 4) {
    U32 lo, hi;
    wordAt(data, len, k, &lo, &hi);
    if (!s.w(PMA, RAM_DATA_HI, hi) || !s.w(PMA, RAM_DATA_LO, lo)) break;
    if (!ramReady(d)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_731x5_flash_download() failed to download image\r\n");
      return ZVMAPI_ST_PHY_DOWNLOAD;
    }
    // The control word is written after every data word once the window is ready, where the 7316
    // path sets it a single time before its loop.
    s.w(PMA, RAM_CTRL, 0x0029);
    if (k && k % 1024 == 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_731x5_flash_download() downloaded %d out of %d\r\n", (int)k, (int)len);
  }
  s.w(PMA, RAM_CTRL, 0);
  s.ram(0, 0xC300, 0x000C, 0, 0x0009);
  if (s.st != ZVMAPI_OK) return s.st;
  LogMsg(ZVMAPI_LOG_DEBUG, "Step 3: Initiating the programming phase.\n");
  s.w(VEND, 0x4181, 0x0040);
  s.w(VEND, 0x4181, 0);
  if (s.st != ZVMAPI_OK) return s.st;
  LogMsg(ZVMAPI_LOG_DEBUG, "Step 4: Waiting for the Programmingphase to be completed (upto 10 seconds).\n");
  bool done = false;
  // At most 1000 rounds with 10 ms between them, hence the 10 seconds in the log line.
  for (int i = 0; i < 1000 && !done; ++i) {
    // Reads back the word at 0xC3000010. Control value 0x000A goes before the data registers are
    // read, whereas 0x0009 follows them when a word is written.
    if (!s.w(PMA, RAM_ADDR_LO, 0x0010) || !s.w(PMA, RAM_ADDR_HI, 0xC300) || !s.w(PMA, RAM_CTRL, 0x000A)) return s.st;
    if (!ramReady(d)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to download image: PHY not responding.\n");
      return ZVMAPI_ST_PHY_ACCESS;
    }
    U16 a = 0, b = 0;
    if (!s.r(PMA, RAM_DATA_LO, &a) || !s.r(PMA, RAM_DATA_HI, &b)) return s.st;
    // The marker may stand in either half of the word: 0x600D ends the wait with success, 0xDEAD
    // with failure, and anything else means the PHY is still working.
    if (a == 0x600D || b == 0x600D) {
      done = true;
    } else if (a == 0xDEAD || b == 0xDEAD) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Failed to download image: bad image?\n");
      return ZVMAPI_ST_PHY_ACCESS;
    } else {
      zvos_usleep(10000);
    }
  }
  if (!done) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to download image: Programming timeout.\n");
    return ZVMAPI_ST_PHY_ACCESS;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Step 5: Restarting processor\n");
  // Reached only after the success marker, so the processor is not restarted on a half-programmed
  // image.
  if (!s.w(VEND, 0x4186, 0x0004)) return s.st;
  LogMsg(ZVMAPI_LOG_DEBUG, "Step 6: Check processor running\n");
  bool running = false;
  // Bit 15 of the PMA control register is the reset bit and reads 1 until the processor is up. Up
  // to 1000 rounds of 20 ms allow it 20 seconds.
  for (int i = 0; i < 1000 && !running; ++i) {
    U16 v = 0;
    if (!s.r(PMA, 0x0000, &v)) return s.st;
    running = !(v & 0x8000);
    if (!running) zvos_usleep(20000);
  }
  if (!running) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed to download image: FW not running.\n");
    return ZVMAPI_ST_PHY_ACCESS;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Step 7: Check for CRC\n");
  U16 crc = 0;
  if (!s.r(VEND, 0x400D, &crc)) return s.st;
  // Of the top two bits exactly the lower must be set: 0x4000 passes, while 0x0000, 0x8000 and
  // 0xC000 count as a bad CRC.
  if ((crc & 0xC000) == 0x4000) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_731x5_flash_download() downloadok\r\n");
    return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "Failed to download image: bad CRC\n");
  return ZVMAPI_ST_PHY_ACCESS;
}

}  // namespace

// ---- the 8051 microcontroller's message protocol and its SPI ROM

namespace {

// One exchange with the 8051: empty the outgoing mailbox, post the message, wait for the LASI
// indication, fetch the reply and read the alarm register. A failed access does not stop the
// exchange but is returned at the end.
ZV_STATUS write_message_obc(Dl &d, U16 msg, U16 *reply) {
  ZV_STATUS last = ZVMAPI_OK, st;
  U16 v = 0;
  if ((st = phyfw_cl45_read(d, PMA, MSGOUT, &v)) != ZVMAPI_OK) last = st;
  if ((st = phyfw_cl45_write(d, PMA, MSGIN, msg)) != ZVMAPI_OK) last = st;
  bool lasi = false;
  for (int i = 0; i < 1000 && !lasi; ++i) {
    if ((st = phyfw_cl45_read(d, PMA, LASI_STATUS, &v)) != ZVMAPI_OK) last = st;
    // st belongs to the read just made, so a bit left in v by an earlier read cannot pass for an
    // indication. The wait lasts at most 1000 times 6 ms, or 6 seconds.
    lasi = st == ZVMAPI_OK && (v & 0x4);
    if (!lasi) zvos_usleep(6000);
  }
  if (!lasi) {
    LogMsg(ZVMAPI_LOG_DEBUG, "write_message_obc() failed to get LASI indication. Aborting\r\n");
    return ZVMAPI_ST_PHY_DOWNLOAD;
  }
  if ((st = phyfw_cl45_read(d, PMA, MSGOUT, &v)) != ZVMAPI_OK) last = st;
  // Stored even if another access of this exchange failed, so the reply counts only when the
  // function returns ZVMAPI_OK.
  if (reply) *reply = v;
  U16 alarm = 0;
  // The value is dropped; the register is read just as obcDownload reads it before the first
  // message.
  if ((st = phyfw_cl45_read(d, PMA, RX_ALARM, &alarm)) != ZVMAPI_OK) last = st;
  if (last != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "write_message_obc() failed %lu\r\n", (unsigned long)last);
  return last;
}



// Sends messages in order; the first that fails logs with `who` and gives 228.
bool sendAll(Dl &d, const char *who, std::initializer_list<U16> msgs, U16 *reply = nullptr) {
  for (U16 m : msgs) {
    // Every message overwrites *reply, so after a list the caller holds the answer to the last
    // one.
    ZV_STATUS st = write_message_obc(d, m, reply);
    if (st != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "%s write_message_obc() data 0x%X failed %lu\r\n", who, m, (unsigned long)st);
      return false;
    }
  }
  return true;
}

// 0xEE01, 0xC000 until bit 8 of the reply is set, at most 999 rounds; 0, else 228 (after
// `failText` when the rounds run out).
ZV_STATUS spiControlWritten(Dl &d, const char *who, const char *failText) {
  for (int i = 0; i < 999; ++i) {
    U16 reply = 0;
    if (!sendAll(d, who, {0xEE01, 0xC000}, &reply)) return ZVMAPI_ST_PHY_DOWNLOAD;
    // The bit belongs to the reply to 0xC000, the second message of the pair.
    if (reply & 0x100) return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "%s", failText);
  return ZVMAPI_ST_PHY_DOWNLOAD;
}



// Waits first for the SPI controller to finish, then has it fetch the ROM's status over and over
// until bit 0, the busy bit, is clear. It runs after each block and after each change of write
// protection.
ZV_STATUS phyfw_phy_obc_rom_wait(Dl &d) {
  const char *who = "phyfw_phy_obc_rom_wait()";
  ZV_STATUS st = spiControlWritten(d, who, "Failed writing SPI Write SPI Control Register\n");
  if (st != ZVMAPI_OK) return st;
  LogMsg(ZVMAPI_LOG_DEBUG, "SPI Controller Wrote WRSR Command.\n Checking SPI Status Now\n");
  const U32 t = d.type();
  // Both 7388 codes are listed because d.type() is not folded.
  const bool byMessage = t == kPhy8051A || t == kPhy7388 || t == kPhy7388Alt;
  for (int pass = 0; pass < 999; ++pass) {
    if (!sendAll(d, who,
                 {0x1101, 0xC402, 0x0100, 0x6602, 0xD000, 0x0180, 0x0005, 0x6602, 0xC000, 0x0101, 0x0100, 0x1101,
                  0xC002, 0x0103}))
      return ZVMAPI_ST_PHY_DOWNLOAD;
    LogMsg(ZVMAPI_LOG_DEBUG, "**Wait for Status Register to be written\n");
    if ((st = spiControlWritten(d, who, "phyfw_phy_obc_rom_wait() failed\r\n")) != ZVMAPI_OK) return st;
    LogMsg(ZVMAPI_LOG_DEBUG, "**Write SPI CTRl Read command \n");
    if (!sendAll(d, who, {0xEE01})) return ZVMAPI_ST_PHY_DOWNLOAD;
    U16 status = 0;
    if (byMessage) {
      if (!sendAll(d, who, {0xD400}, &status)) return ZVMAPI_ST_PHY_DOWNLOAD;
    } else {
      U16 alarm = 0;
      // The remaining types get 0xD400 without the wait for LASI: the mailbox is read straight
      // after the write, then the alarm register.
      if (phyfw_cl45_write(d, PMA, MSGIN, 0xD400) != ZVMAPI_OK || phyfw_cl45_read(d, PMA, MSGOUT, &status) != ZVMAPI_OK ||
          phyfw_cl45_read(d, PMA, RX_ALARM, &alarm) != ZVMAPI_OK) {
        LogMsg(ZVMAPI_LOG_DEBUG, "%s SPI status read failed\r\n", who);
        return ZVMAPI_ST_PHY_DOWNLOAD;
      }
    }
    if (!(status & 1)) return ZVMAPI_OK;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_phy_obc_rom_wait() failed\r\n");
  return ZVMAPI_ST_PHY_DOWNLOAD;
}

// Switches the ROM's write protection. Enabling and disabling differ in one message, 0x0202
// against 0x0C0C; the closing rom_wait makes sure the change has taken effect before the next
// command.
ZV_STATUS phyfw_phy_obc_rom_write_enable(Dl &d, BOOL enable) {
  const char *who = "phyfw_phy_obc_rom_write_enable()";
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_phy_obc_rom_write_enable: de-assert SPI Block Protect\n");
  // Sent apart from the rest so that the log shows whether the 8051 answers at all.
  if (!sendAll(d, who, {0x6602})) return ZVMAPI_ST_PHY_DOWNLOAD;
  LogMsg(ZVMAPI_LOG_DEBUG, "First write succeeded\n");
  if (!sendAll(d, who, {0xC400, 0x8200, 0x0100, 0x6604, 0xD000, 0x0140, 0x4006, 0x0102}) ||
      !sendAll(d, who, {(U16)(enable ? 0x0202 : 0x0C0C)}) || !sendAll(d, who, {0x6604, 0xC000, 0x0101, 0x0003}))
    return ZVMAPI_ST_PHY_DOWNLOAD;
  ZV_STATUS st = phyfw_phy_obc_rom_wait(d);
  if (st != ZVMAPI_OK) return st;
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_phy_obc_rom_write_enable() %s ok\r\n", enable ? "Enable" : "Disable");
  return ZVMAPI_OK;
}



// Reads exactly kRomLen bytes of data whatever len says, so a shorter image must be refused
// beforehand, as verifyImage does. Bytes beyond 16384 are ignored.
ZV_STATUS obcDownload(Dl &d, const U8 *data, U32 len) {
  const char *who = "phyfw_obc_flash_download()";
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_obc_flash_download: size=0x%x\n", len);
  ZV_STATUS last = ZVMAPI_OK;
  // Remembers a failed set-up access without stopping. It comes out only at the end, so the call
  // can fail although the ROM was written.
  auto keep = [&](ZV_STATUS st) {
    if (st != ZVMAPI_OK) last = st;
  };
  U16 misc = 0, v = 0;
  keep(phyfw_cl45_write(d, AN, 0x0000, 0));
  // Kept for the end, where the register is written back from this value with bit 0 cleared.
  keep(phyfw_cl45_read(d, PMA, MISC_CTRL1, &misc));
  keep(phyfw_cl45_write(d, PMA, MISC_CTRL1, misc | 1u));
  // The values are dropped; the pending status is read before the alarm masks below are set.
  for (U32 reg : {RX_ALARM, 0x9004u, LASI_STATUS}) keep(phyfw_cl45_read(d, PMA, reg, &v));
  // The alarm bit depends on the type: bit 10 for 0x0600, bit 2 for the others.
  keep(phyfw_cl45_write(d, PMA, RX_ALARM_CTRL, d.type() == kPhy8051B ? 0x0400 : 0x0004));
  // Bit 2 is the one write_message_obc polls in LASI_STATUS; without it no exchange would
  // complete.
  keep(phyfw_cl45_write(d, PMA, LASI_CTRL, 0x0004));
  keep(phyfw_cl45_read(d, PMA, MSGOUT, &v));
  keep(phyfw_cl45_read(d, PMA, RX_ALARM, &v));
  ZV_STATUS st = phyfw_phy_obc_rom_write_enable(d, 1);
  if (st != ZVMAPI_OK) return st;
  for (U32 a = 0; a < kRomLen; a += 64) {
    // The block's address travels like the data, first byte in the low half of the message.
    // Address 0x1240 is sent as 0x4012, so 0x12 goes ahead of 0x40.
    if (!sendAll(d, who, {0x6602, 0xC400, 0x8200, 0x0100, 0x6624, 0xD000, 0x0140, 0x4006, 0x0243}) ||
        !sendAll(d, who, {(U16)((a & 0xFF) << 8 | a >> 8)}))
      return ZVMAPI_ST_PHY_DOWNLOAD;
    // 32 messages of two bytes fill the block; the bytes 12 34 are sent as 0x3412.
    for (U32 j = 0; j < 32; ++j)
      if (!sendAll(d, who, {(U16)(data[a + 2 * j] | data[a + 2 * j + 1] << 8)})) return ZVMAPI_ST_PHY_DOWNLOAD;
    LogMsg(ZVMAPI_LOG_DEBUG, " 64bytes filled in SPIfifo 0x%x\n", a);
    if (a && a % 1024 == 0)
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_obc_flash_download() downloaded %d out of %d\r\n", (int)a, (int)kRomLen);
    if (!sendAll(d, who, {0x6602, 0xC000, 0x0501, 0x0003})) return ZVMAPI_ST_PHY_DOWNLOAD;
    // The ROM must finish this block before the next one is sent.
    if ((st = phyfw_phy_obc_rom_wait(d)) != ZVMAPI_OK) {
      LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_obc_flash_download() phyfw_phy_obc_rom_wait() failed %lu\r\n", (unsigned long)st);
      return ZVMAPI_ST_PHY_DOWNLOAD;
    }
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "*** SPI_READ and WRITE COMPLETE 0x%x\n", kRomLen);
  // A failure here is only kept, so the closing messages and the restore of MISC_CTRL1 still run.
  keep(phyfw_phy_obc_rom_write_enable(d, 0));
  if (!sendAll(d, who,
               {0x6602, 0xC400, 0x8200, 0x0100, 0x6602, 0xD000, 0x0140, 0x0004, 0x6602, 0xC000, 0x0101, 0x0003}))
    return ZVMAPI_ST_PHY_DOWNLOAD;
  keep(phyfw_cl45_write(d, PMA, MISC_CTRL1, misc & ~1u));
  if (last != ZVMAPI_OK) return last;
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_obc_flash_download() downloadok\r\n");
  return ZVMAPI_OK;
}

// The image's tag: its PHY type code, 0 when unknown.
U32 tagCode(U32 type) {
  // Compares the header word with each tag's four characters; "7316" in the file reads as
  // 0x36313337.
  for (const Tag &t : kTags)
    if (le32(reinterpret_cast<const U8 *>(t.tag)) == type) return t.code;
  return 0;
}

ZV_STATUS invalidFile() {
  LogMsg(ZVMAPI_LOG_DEBUG, "Invalid PHY firmware file\n");
  return ZVMAPI_ST_PHY_BAD_FILE;
}

// The header, the tag and the data the download reads: 0 or 229, before the driver hears of it.
ZV_STATUS verifyImage(const U8 *image, U32 length, U32 *code) {
  // Must come first: the reads below reach up to byte 19, and the subtraction of the header length
  // further down could otherwise wrap.
  if (!image || length < kHeaderLen) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_verify_image_header() image of %lu bytes has no header\r\n", (unsigned long)length);
    return invalidFile();
  }
  const U32 magic = le32(image), version = le32(image + 4), type = le32(image + 8);
  LogMsg(ZVMAPI_LOG_DEBUG, "Image Header: type = 0x%x, image_info = 0x%x, byte_cnt = 0x%x\n", type, le32(image + 12),
         le32(image + 16));
  if (magic != kImageMagic || version != kImageVersion) {
    LogMsg(ZVMAPI_LOG_DEBUG,
           "phyfw_verify_image_header() Invalid image header: Magic = 0x%x, version = 0x%x, phy_type = 0x%x\r\n", magic,
           version, type);
    return invalidFile();
  }
  *code = tagCode(type);
  if (!*code) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_verify_image_header() Invalid phy type 0x%x for header verification\r\n", type);
    return invalidFile();
  }
  // The SFX7101 download reads the version characters, the 8051 one the whole ROM.
  const U32 data = length - kHeaderLen;
  // An SFX7101 image needs 338 data bytes and an 8051 image 16384, that is 16404 with the header.
  // The two RAM paths need no minimum, as their loops are bounded by len.
  const U32 need = *code == kPhySfx7101 ? kSfxVersionAt + 4 : *code == kPhy7316 || is731x5(*code) ? 0 : kRomLen;
  if (data < need) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_verify_image_header() %lu data bytes, the download needs %lu\r\n",
           (unsigned long)data, (unsigned long)need);
    return invalidFile();
  }
  return ZVMAPI_OK;
}

}  // namespace

extern "C" {

// On entry *pCode is the image's type code; on a match it becomes the port's full configuration
// word and the MDIO address is stored for later accesses. The first PHY wins if both match, and
// without a match *pCode stays as it was.
BOOL phyfw_get_phy_addr(ADAPTER_INFO *p, U32 *pCode) {
  for (U32 cfg : {p->uExtPhy, p->uExtPhy2}) {
    U32 t = cfg & 0xFF00;
    // Folded for the comparison only. With *pCode 0x0900 and cfg 0x0A03 the PHY matches, *pCode
    // becomes 0x0A03 and the address 3.
    if (t == kPhy7388Alt) t = kPhy7388;
    if (t != *pCode) continue;
    *pCode = cfg;
    p->pExtPhyInfo->prtad = (U16)(cfg & 0xFF);
    return 1;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_get_phy_addr() no matching PHY 0x%08lX\r\n", (unsigned long)*pCode);
  return 0;
}

// Checks the image, finds its PHY, prepares the driver, runs the download for the type and
// restores the link. p->pExtPhyInfo must already be set up, as Write86531PhyFirmware does.
ZV_STATUS phyfw_flash_download(ADAPTER_INFO *p, const U8 *image, U32 length) {
  U32 code = 0;
  ZV_STATUS st = verifyImage(image, length, &code);
  if (st != ZVMAPI_OK) return st;
  const U32 wanted = code;
  if (!phyfw_get_phy_addr(p, &code)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_flash_download() no matching PHY 0x%08lX\r\n", (unsigned long)wanted);
    return ZVMAPI_NOT_SUPPORTED_NIC;
  }
  Dl d{p, code};
  U16 v = 0;
  // A probe whose value is not used: a PHY that does not answer fails here, before the driver is
  // asked to prepare.
  if (phyfw_cl45_read(d, PMA, 0x0001, &v) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed accessing phy register\n");
    return ZVMAPI_ST_PHY_ACCESS;
  }
  if (phyfw_cb_prepare_for_upgrade(d) != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed preparing for upgrade\n");
    return ZVMAPI_ST_PHY_ACCESS;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_flash_download: call individual download furnction\n");
  const U8 *data = image + kHeaderLen;
  const U32 len = length - kHeaderLen;
  // Taken from the port's configuration, not the image, so 0x0A00 can appear and falls through to
  // the 8051 branch.
  const U32 t = d.type();
  ZV_STATUS dl;
  const char *name;
  if (t == kPhy7316) {
    name = "phyfw_7316_flash_download";
    dl = r7316Download(d, data, len);
  } else if (t == kPhySfx7101) {
    name = "phyfw_sfx7101_flash_download";
    dl = sfx7101Download(d, data, len);
  } else if (is731x5(t)) {
    name = "phyfw_731x5_flash_download";
    dl = r731x5Download(d, data, len);
  } else {
    name = "phyfw_obc_flash_download";
    dl = obcDownload(d, data, len);
  }
  if (dl != ZVMAPI_OK) LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_flash_download() %s() failed %lu\r\n", name, (unsigned long)dl);
  // The link comes back whatever the download did.
  st = phyfw_cb_restore_link(d);
  // This status takes precedence over dl, whose failure has already been logged.
  if (st != ZVMAPI_OK) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Failed restoring link\n");
    return st;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "phyfw_flash_download: return uRet = 0x%x\n", dl);
  return dl;
}

ZV_STATUS Write86531PhyFirmware(ADAPTER_INFO *p, const U8 *image, U32 length) {
  zv_ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  const size_t n = strnlen(Svc(p), sizeof p->service_name);
  // An equal length is refused too, because the name needs a terminator; the memset above supplies
  // it for shorter names.
  if (n >= sizeof ifr.ifr_name) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Write86531PhyFw() interface name %.*s is too long\r\n", (int)n, Svc(p));
    return ZVMAPI_ST_IOCTL_FAILED;
  }
  memcpy(ifr.ifr_name, Svc(p), n);
  EXT_PHY_INFO info;
  // Remains -1 on the native path, which opens no device, and tells the end of the function that
  // there is nothing to close.
  info.skfd = -1;
  info.prtad = 0;
  info.pIfr = reinterpret_cast<struct ifreq *>(&ifr);
  if (p->native_interface != ZV_NATIVE_B3) {
    char dev[96];
    snprintf(dev, sizeof dev, "/vmfs/devices/char/vmkdriver/%s", ifr.ifr_name);
    LogMsg(ZVMAPI_LOG_DEBUG, "GetDrvInfo: pAdapter->service_name = %s, intf = %s\n", Svc(p), ifr.ifr_name);
    info.skfd = zvos_open(dev, O_RDWR | O_CLOEXEC);
    if (info.skfd < 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "Write86531PhyFw() cannot open %s\r\n", dev);
      return ZVMAPI_ST_IOCTL_FAILED;
    }
  }
  // info and ifr live on this stack frame, so the old pointer has to be back in place before
  // returning. Between here and the restore there must be no early return.
  EXT_PHY_INFO *before = p->pExtPhyInfo;
  p->pExtPhyInfo = &info;
  ZV_STATUS st = Identify86531Port(p);
  if (st != ZVMAPI_OK)
    LogMsg(ZVMAPI_LOG_DEBUG, "Write86531PhyFw() Identify86531Port() failed(%lu)\r\n", (unsigned long)st);
  else
    st = phyfw_flash_download(p, image, length);
  p->pExtPhyInfo = before;
  if (info.skfd >= 0) zvos_close(info.skfd);
  return st;
}

}  // extern "C"
