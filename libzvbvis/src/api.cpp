// Exported operations of the storage library, and the SCSI target and LUN inquiry.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "zvbv.h"

// Implements the calls that applications make, for the iSCSI and the FCoE library from one source:
// ZVBV_FC picks the getters, while open, close, load and count are shared. A getter looks up the
// port entry of its handle, asks the driver through query or refreshPort where it needs live data,
// and copies the result into the caller's packed record. LUN data does not come from the driver's
// tables but from SCSI commands sent to the target: REPORT LUNS for the list, then INQUIRY and
// READ CAPACITY per LUN. Getters depend on the shared port list in g_pdb, so loading has to come
// first.
#define ZVBV_EXPORT extern "C" __attribute__((visibility("default")))

namespace zvbv {
namespace {

#define API_NAME(x) (kFc ? "ZVBVFC_" #x : "ZVBVIS_" #x)

// Also the allocation length sent in the REPORT LUNS command, so the buffer and the command agree.
constexpr uint32_t kReportLunsLen = 16384;
// Entries the REPORT LUNS buffer holds after its 8-byte header; a longer list was cut short.
constexpr uint32_t kMaxLunEntries = (kReportLunsLen - 8) / 8;

// An unlisted code becomes 0, so a new link speed shows as 0 until it gets a case here.
uint32_t encodeSpeed(uint32_t code) {
  switch (code) {
    case 20: return 25;
    case 21: return 50;
    case 22: return 80;
    default: return 0;
  }
}

// The results cannot be computed from the lane count: 8 lanes give 6 but 16 lanes give 8, skipping
// 7. A width outside the table, such as 12, gives 0.
uint32_t encodeWidth(uint32_t w) {
  switch (w) {
    case 1: return 3;
    case 2: return 4;
    case 4: return 5;
    case 8: return 6;
    case 16: return 8;
    case 32: return 9;
    default: return 0;
  }
}

// Writes the four bytes of v as decimal pairs, highest first: 0x080A1E02 becomes 08.10.30.02. The
// longest result has 15 characters, so it fits with zeros after it. Taking the array by reference
// keeps sizeof out at 32 and not at the size of a pointer.
void mfwText(uint8_t (&out)[32], uint32_t v) {
  char buf[32];
  snprintf(buf, sizeof buf, "%02d.%02d.%02d.%02d", (int)(v >> 24) & 0xFF, (int)(v >> 16) & 0xFF,
           (int)(v >> 8) & 0xFF, (int)v & 0xFF);
  memset(out, 0, sizeof out);
  memcpy(out, buf, strlen(buf));
}

// Shifts from the top byte down, so the result does not depend on the host's byte order:
// 0x2000001122334455 gives 20 00 00 11 22 33 44 55. The FC getters alone use it, hence the
// attribute for the iSCSI build.
[[maybe_unused]] void wwnBytes(uint8_t *out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = (uint8_t)(v >> (56 - 8 * i));
}

// Tells an address that is set from one that is all zeros; the iSCSI getters derive their IsIPv4
// flags from it.
[[maybe_unused]] bool anyByte(const uint8_t *b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return true;
  return false;
}

// SCSI replies are big-endian. The casts come before the shifts so that a first byte of 0x80 or
// more does not shift into the sign bit of an int.
uint32_t be32(const uint8_t *b) {
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

int hexNibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The driver's ISID text ("0x" optional) as up to 6 bytes.
[[maybe_unused]] void isidBytes(uint8_t (&out)[6], const uint8_t *text, size_t n) {
  // Cleared first because the loop may end early: the text 0x400137 gives 40 01 37 00 00 00.
  memset(out, 0, sizeof out);
  size_t i = 0;
  if (n >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
  // Takes two digits per byte and needs both inside the text, so an odd last digit is dropped. The
  // first character that is not a hex digit, such as the terminating zero, ends the conversion.
  for (size_t k = 0; k < 6 && i + 1 < n; ++k, i += 2) {
    int hi = hexNibble((char)text[i]), lo = hexNibble((char)text[i + 1]);
    if (hi < 0 || lo < 0) break;
    out[k] = (uint8_t)(hi << 4 | lo);
  }
}

// One SCSI command through the port's back-end; the library's own entry for targets and LUNs.
uint32_t scsiCommand(PrivDb *p, ScsiCmnd *cmd, uint32_t dataLen, uint8_t *data) {
  uint32_t drv = 0;
  uint16_t senseLen = 0;
  uint8_t sense[256];
  int rc = sendScsi(p, cmd, dataLen, data, sense, &senseLen, &drv);
  // A negative result is reported as an invalid parameter without looking at the sense data or the
  // driver status.
  if (rc < 0) return kInvalid;
  // Done before the status is mapped, so the caller sees the sense bytes of a failed command too.
  // With no sense data the caller's Sense stays untouched.
  if (senseLen) memcpy(cmd->Sense, sense, senseLen);
  return mapStatus(rc, drv);
}

// Builds the CDB for one of the four read commands used here and sends it. Sense data ends up in
// the local command and is lost; callers get the status alone. buf must be at least as long as the
// allocation length set in the CDB.
uint32_t inquiryCommand(PrivDb *p, uint32_t tgt, uint32_t lun, uint32_t lunExt, uint8_t op,
                        uint8_t *buf, uint32_t len) {
  ScsiCmnd c;
  memset(&c, 0, sizeof c);
  c.ScsiTgtNum = tgt;
  c.ScsiLunNum = lun;
  c.ScsiLunNumExt = lunExt;
  c.Direction = 1;
  c.SenseLength = 256;
  c.CDB[0] = op;
  switch (op) {
    case 0xA0:  // REPORT LUNS
      c.CDBLength = 12;
      // The allocation length goes in big-endian order: 16384 is 0x4000, so bytes 6 to 9 are 00 00
      // 40 00.
      c.CDB[6] = (uint8_t)(kReportLunsLen >> 24);
      c.CDB[7] = (uint8_t)(kReportLunsLen >> 16);
      c.CDB[8] = (uint8_t)(kReportLunsLen >> 8);
      c.CDB[9] = (uint8_t)kReportLunsLen;
      break;
    case 0x12:  // INQUIRY
      c.CDBLength = 6;
      // The allocation length of this CDB is set in one byte here, so 255 is the most it can ask
      // for, one less than the 256-byte buffer lunInfo passes.
      c.CDB[4] = 255;
      break;
    case 0x25:  // READ CAPACITY(10)
      c.CDBLength = 10;
      break;
    case 0x9E:  // READ CAPACITY(16)
      c.CDBLength = 16;
      // READ CAPACITY(16) is a service action, 0x10, of opcode 0x9E; without it the command would
      // not be complete. Byte 13 asks for 32 bytes, the size of the buffer in lunInfo.
      c.CDB[1] = 0x10;
      c.CDB[13] = 0x20;
      break;
    default:
      break;
  }
  // A reply shorter than the buffer leaves zeros behind it, so a missing REPORT LUNS header reads
  // as no LUNs and not as leftovers of the previous target.
  memset(buf, 0, len);
  return scsiCommand(p, &c, len, buf);
}

// The first four bytes give the list length in bytes, at 8 bytes per LUN: 24 means 3 LUNs. The
// length can describe more than was transferred, so the count is capped at 2047, whose last entry
// ends exactly at byte 16384.
uint32_t lunCountOf(const uint8_t *rl) {
  uint32_t n = be32(rl) / 8;
  return n > kMaxLunEntries ? kMaxLunEntries : n;
}

// The port of a handle, with the failure logged for `fn` when there is none.
// A null count, record or array of the caller: logged like every other failure.
uint32_t invalidParameter(const char *fn, uint32_t handle) {
  Msg(kDbgErr, fn)("(", handle, 10)("): invalid parameter.");
  return kInvalid;
}

// Takes the result of a lookup instead of doing it, since the two libraries and the virtual ports
// use different lookups. Null is passed through, and the caller must still test for it.
PrivDb *foundPort(const char *fn, uint32_t handle, PrivDb *p) {
  if (!p) Msg(kDbgErr, fn)("(", handle, 10)("): get pdb failed.");
  return p;
}

// The REPORT LUNS buffer, with the failure logged for `fn` when there is no room.
uint8_t *reportLunsBuffer(const char *fn, uint32_t handle) {
  uint8_t *rl = (uint8_t *)malloc(kReportLunsLen);
  if (!rl) Msg(kDbgErr, fn)("(", handle, 10)("): pdata alloc failed.");
  return rl;
}

// The count rule of the list getters for `n` records: none gives kOk with *count = 0, a
// caller's room short of n gives kMoreData with *count = n; both logged. False with *st
// set when the getter ends there.
bool listRoom(const char *fn, uint32_t handle, uint32_t n, uint32_t *count, const char *noneText,
              const char *shortText, uint32_t *st) {
  // Tested before the room, so a count query with *count at 0 on an empty port ends with kOk and
  // not with a request for more room.
  if (n == 0) {
    *count = 0;
    Msg(kDbgErr, fn)("(", handle, 10)(noneText);
    *st = kOk;
    return false;
  }
  // For example, 3 records and a *count of 1 set *count to 3 and end the getter; the caller then
  // allocates and calls again.
  if (*count < n) {
    *count = n;
    Msg(kDbgErr, fn)("(", handle, 10)(shortText);
    *st = kMoreData;
    return false;
  }
  return true;
}

// The hardware identity both port records carry.
template <typename Info>
void fillIdentity(Info *info, const PrivDb *p, const HwInfo *h) {
  // A template because the two port records name these fields alike but place them at different
  // offsets. The texts are copied at full width, so a terminating zero is there just if the source
  // has one.
  memcpy(info->ModelName, h->model_name, 32);
  memcpy(info->ModelDesc, h->model_desc, 128);
  memcpy(info->DriverVersion, h->driver_version, 32);
  memcpy(info->DriverDate, h->driver_date, 32);
  memcpy(info->DriverName, h->driver_name, 16);
  info->DriverLoaded = 1;
  memcpy(info->FWVersion, h->fw_version, 32);
  memcpy(info->MAC, p->mac, 6);
  info->MTU = p->mtu;
  info->VendorID = h->vendor_id;
  info->DeviceID = h->device_id;
  info->SubVendorID = h->ssvendor_id;
  info->SubSystemID = h->ssdevice_id;
  info->PciDomainNum = h->pci_domain;
  info->PciBusNum = h->pci_bus;
  info->PciDeviceNum = h->pci_dev;
  info->PciFunctionNum = h->pci_func;
  info->PciRevision = h->pci_rev;
  info->PhyPortNum = h->phy_port_number;
}

// The fields a version-2 port record adds alike in both libraries.
template <typename Info>
void fillVersion2Identity(Info *info, const HwInfo *h) {
  // These fields lie past the end of the shorter record, so callers must have checked for Version
  // 2 first.
  info->PCIESpeed = encodeSpeed(h->pcie_speed);
  info->PCIEWidth = encodeWidth(h->pcie_width);
  info->ChipRevId = h->chip_rev_id;
  info->MediaType = 4;
  // For other device families MFWVersion keeps what the caller had in it.
  if (isNewerFamily(h->device_id)) mfwText(info->MFWVersion, h->mfw_version);
}

// Fills the LUN records of one target.
uint32_t lunInfo(const char *fn, uint32_t handle, PrivDb *p, uint32_t target, uint32_t *count,
                 LunInfo **luns) {
  uint8_t *rl = reportLunsBuffer(fn, handle);
  if (!rl) return kNoMemory;
  // REPORT LUNS is addressed to LUN 0 and answers for the whole target.
  uint32_t st = inquiryCommand(p, target, 0, 0, 0xA0, rl, kReportLunsLen);
  if (st != kOk) {
    Msg(kDbgErr, fn)("(", handle, 10)("): send scsi report luns cmd failed, rval=", st, 16);
    free(rl);
    return st;
  }
  uint32_t n = lunCountOf(rl);
  if (n == 0) {
    // Like every list getter: no records, count 0, so no stale record is read as a LUN.
    *count = 0;
    free(rl);
    return kOk;
  }
  if (*count < n) {
    *count = n;
    Msg(kDbgErr, fn)("(", handle, 10)("): invalid Lun Count value.");
    free(rl);
    return kMoreData;
  }
  // Handled as bytes because the stride can be 213, which indexing by LunInfo would not give.
  uint8_t *out = (uint8_t *)luns[0];
  // Read from the first record and applied to them all; the Version of later records is not looked
  // at.
  const bool v2 = luns[0]->Version == 2;
  const size_t stride = v2 ? sizeof(LunInfo) : offsetof(LunInfo, ScsiLunNumExt);
  uint8_t inq[256], cap[32];
  // Starts at 1 because the first 8 bytes of the reply are the header, which puts entry j at byte
  // 8 * j.
  for (uint32_t j = 1; j <= n; ++j) {
    const uint8_t *b = rl + 8 * j;
    // Puts bytes 0 and 1 into the low half and bytes 2 and 3 into the high half, so an entry
    // starting 00 05 00 00 gives 5. ext does the same with bytes 4 to 7. Both values go back into
    // commands in this form, so a change here must be matched where the command is sent.
    uint32_t lun = (uint32_t)b[2] << 24 | (uint32_t)b[3] << 16 | (uint32_t)b[0] << 8 | b[1];
    uint32_t ext = (uint32_t)b[6] << 24 | (uint32_t)b[7] << 16 | (uint32_t)b[4] << 8 | b[5];
    st = inquiryCommand(p, target, lun, ext, 0x12, inq, sizeof inq);
    if (st != kOk) {
      Msg(kDbgErr, fn)("(", handle, 10)("): send scsi inquiry cmd failed for lun=", lun, 16)(", rval=", st, 16);
      free(rl);
      // Records of earlier LUNs are already written at this point, but *count gives no sign of how
      // many.
      return st;
    }
    st = inquiryCommand(p, target, lun, ext, 0x25, cap, sizeof cap);
    uint64_t lastLba = 0, blockLen = 0;
    if (st == kOk) {
      lastLba = be32(cap);
      blockLen = be32(cap + 4);
      // The 10-byte command has 32 bits for the last block and answers all ones when the disk is
      // larger, so the 16-byte form with a 64-bit block number is sent instead.
      if (lastLba == 0xFFFFFFFFu) {
        Msg(kDbgErr, fn)("(", handle, 10)("): trying read capacity(16) cmd for lun=", lun, 16);
        st = inquiryCommand(p, target, lun, ext, 0x9E, cap, sizeof cap);
        if (st == kOk) {
          lastLba = (uint64_t)be32(cap) << 32 | be32(cap + 4);
          blockLen = be32(cap + 8);
        }
      }
    }
    // Catches a failure of either capacity command, as st holds the result of the last one sent.
    if (st != kOk) {
      Msg(kDbgErr, fn)("(", handle, 10)("): scsi read capacity cmd failed for lun=", lun, 16)(", rval=", st, 16);
      free(rl);
      return st;
    }
    LunInfo rec;
    uint8_t *dst = out + (size_t)(j - 1) * stride;
    // Reading the caller's record first keeps the fields not set below, such as DeviceName and
    // MountPath, when it is written back. Just stride bytes move each way, so the shorter form
    // never touches the start of the next record.
    memcpy(&rec, dst, stride);
    if (v2) rec.ScsiLunNumExt = ext;
    rec.ScsiLunNum = lun;
    rec.DeviceType = inq[0];
    // READ CAPACITY returns the address of the last block, not the number of blocks: 2097151 with
    // 512-byte blocks gives 2097152 * 512 = 1073741824 bytes.
    rec.Capacity = (lastLba + 1) * blockLen;
    // INQUIRY texts have fixed widths of 8, 16 and 4 bytes, padded with blanks and not
    // zero-terminated. The rest of each field keeps its old content, so callers get terminated
    // strings if they zeroed the array.
    memcpy(rec.VendorName, inq + 8, 8);
    memcpy(rec.ProductName, inq + 16, 16);
    memcpy(rec.ProductRevision, inq + 32, 4);
    memcpy(dst, &rec, stride);
  }
  free(rl);
  return kOk;
}

// A caller's command (the exported SendScsiCommand), its failure logged.
uint32_t callerCommand(const char *fn, uint32_t handle, PrivDb *p, ScsiCmnd *cmd, uint32_t *dataLength, uint8_t *data) {
  // A null dataLength counts as no data. The length is passed by value, so the caller's
  // *dataLength is not updated with what was transferred.
  uint32_t st = scsiCommand(p, cmd, dataLength ? *dataLength : 0, data);
  if (st != kOk) Msg(kDbgErr, fn)("(", handle, 10)("): send scsi cmd failed, rval=", st, 16);
  return st;
}

// Used by the target getters, where a target that does not answer should not end the whole list: a
// failure is logged and counts as 0 LUNs.
uint32_t reportLunCount(PrivDb *p, uint32_t target, uint8_t *buf, const char *fn, uint32_t handle) {
  uint32_t st = inquiryCommand(p, target, 0, 0, 0xA0, buf, kReportLunsLen);
  if (st != kOk) {
    Msg(kDbgErr, fn)("(", handle, 10)("): send scsi cmd failed, rval=", st, 16);
    // A failed command may have left part of a reply; clearing the header makes lunCountOf return
    // 0.
    memset(buf, 0, 8);
  }
  return lunCountOf(buf);
}

// Steps through the one block behind arr[0] by sizeof(T), so it suits records with a single size.
// LUN records have two, which is why lunInfo computes its own addresses.
template <typename T>
T *recordAt(T **arr, uint32_t i) {
  return reinterpret_cast<T *>(reinterpret_cast<uint8_t *>(arr[0]) + (size_t)i * sizeof(T));
}

// Checks the argument, the list and the instance in that order, and each has its own status, so
// callers can tell an unknown instance from a library without adapters.
uint32_t openCommon(const char *fn, uint32_t instance, uint32_t *handle) {
  readDebugMask();
  Msg(kDbgTrace, fn)("(", instance, 10)("): entered.");
  if (!handle) {
    Msg(kDbgErr, fn)("(", instance, 10)("): invalid parameter.");
    return kInvalid;
  }
  if (!g_pdb) {
    Msg(kDbgErr, fn)("(", instance, 10)("): no adapters found.");
    return kFailed;
  }
  PrivDb *p = ZVBV_FN(get_pdb_from_user_instance)(instance);
  if (!p) {
    Msg(kDbgErr, fn)("(", instance, 10)("): pdb not found, exiting");
    return kNoInstance;
  }
  int rc = openPort(p, instance, handle);
  if (rc != 0) {
    // hw_info may be null here, so it is tested before native_driver is read; such a port gets the
    // general message and kFailed.
    Msg(kDbgErr, fn)("(", instance, 10)(p->hw_info && p->hw_info->native_driver ? "): native open failed." : "): open failed.");
    // A device file that does not open: the system's error number itself.
    return p->hw_info && !p->hw_info->native_driver && rc > 0 ? (uint32_t)rc : kFailed;
  }
  return kOk;
}

uint32_t closeCommon(const char *fn, uint32_t handle) {
  PrivDb *p = ZVBV_FN(get_pdb_from_user_handle)(handle);
  if (!p) {
    Msg(kDbgErr, fn)("(", handle, 10)("): get pdb failed.");
    return kFailed;
  }
  // Positive error numbers of ports that do not use the native driver are passed on as they are,
  // as when opening.
  int rc = closePort(p);
  if (rc != 0) {
    bool native = p->hw_info && p->hw_info->native_driver;
    Msg(kDbgErr, fn)("(", handle, 10)(native ? "): native close failed." : "): close failed.");
    return !native && rc > 0 ? (uint32_t)rc : kFailed;
  }
  return kOk;
}

}  // namespace
}  // namespace zvbv

using namespace zvbv;

ZVBV_EXPORT uint32_t ZVBV_API(GetVersion)(char *text) {
  // The added 1 copies the terminating zero as well. This works before the library is loaded,
  // since it uses constants alone.
  if (text) memcpy(text, kVersionText, strlen(kVersionText) + 1);
  return kVersionCode;
}

ZVBV_EXPORT uint32_t ZVBV_API(LoadLibrary)(void) {
  readDebugMask();
  const char *fn = API_NAME(LoadLibrary);
  // A second load succeeds without running load_lib again, so the port list and the handles given
  // out stay as they are.
  if (libraryLoaded()) {
    Msg(kDbgErr, fn)(": already loaded.");
    return kOk;
  }
  return ZVBV_FN(load_lib)() == 0 ? kOk : kFailed;
}

ZVBV_EXPORT uint32_t ZVBV_API(FreeLibrary)(void) {
  return ZVBV_FN(unload_lib)() == 0 ? kOk : kFailed;
}

ZVBV_EXPORT uint32_t ZVBV_API(GetPortCount)(uint32_t *count) {
  const char *fn = API_NAME(GetPortCount);
  if (!count) {
    Msg(kDbgErr, fn)(": invalid parameter.");
    return kInvalid;
  }
  // Tested before libraryLoaded so that a missing list is reported as no adapters.
  if (!g_pdb) {
    Msg(kDbgErr, fn)(": no adapters found.");
    return kFailed;
  }
  if (!libraryLoaded()) {
    Msg(kDbgErr, fn)(": error in shared database setup. Exiting.");
    return kFailed;
  }
  uint32_t n = 0;
  // The list is circular and its head carries no port, so the walk starts after the head and ends
  // on reaching it again. FC leaves virtual ports out because instances number physical ports
  // only; the caller's count is written after the walk is complete.
  for (DlNode *nd = g_pdb->head->next; g_pdb->count && nd != g_pdb->head; nd = nd->next)
    if (!(kFc && ((PrivDb *)nd->data)->port_type == kNpivPortType)) ++n;
  *count = n;
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBV_API(OpenAdapter)(uint32_t instance, uint32_t *handle) {
  return openCommon(API_NAME(OpenAdapter), instance, handle);
}

ZVBV_EXPORT uint32_t ZVBV_API(CloseAdapter)(uint32_t handle) {
  return closeCommon(API_NAME(CloseAdapter), handle);
}

#if !ZVBV_FC

ZVBV_EXPORT uint32_t ZVBVIS_GetPhyPortInfo(uint32_t handle, ZVBVIS_PHY_PORT_INFO *info) {
  const char *fn = "ZVBVIS_GetPhyPortInfo";
  if (!info) return invalidParameter(fn, handle);
  PrivDb *p = foundPort(fn, handle, zvbvis_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  uint32_t drv = 0;
  // Refreshes the entry before anything is copied, so the fields below come from the same update.
  int rc = refreshPort(p, &drv);
  if (rc | drv) {
    Msg(kDbgErr, fn)("(", handle, 10)("): get port info failed. stat=", drv, 16)(" errno=", (uint64_t)errno, 16);
    // The call can succeed while the driver reports an error in drv; passing 1 for rc then keeps
    // mapStatus from seeing a zero result.
    return mapStatus(rc ? rc : 1, drv);
  }
  const HwInfo *h = p->hw_info;
  fillIdentity(info, p, h);
  memcpy(info->SerialNum, h->serial_num, 32);
  info->SessCount = p->session_cnt;
  // Version is the caller's input and must be read before any byte past 343 is written.
  if (info->Version == 2) {
    fillVersion2Identity(info, h);
    info->PortState = p->state == 0 ? 4 : p->state == 1 ? 8 : 0x80000000u;
    // Translates the stored speed into the interface's bit codes; a speed without a case,
    // including 0, is reported as 0.
    switch (p->port_speed) {
      case 10000: info->PortSpeed = 8; break;
      case 20000: info->PortSpeed = 128; break;
      case 25000: info->PortSpeed = 2048; break;
      case 40000: info->PortSpeed = 256; break;
      case 50000: info->PortSpeed = 512; break;
      case 100000: info->PortSpeed = 1024; break;
      default: info->PortSpeed = 0; break;
    }
    memcpy(info->HbaName, p->hba_name, 32);
  }
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVIS_GetIscsiPortal(uint32_t handle, uint32_t *count, ZVBVIS_ISCSI_PORTAL **portals) {
  const char *fn = "ZVBVIS_GetIscsiPortal";
  PrivDb *p = foundPort(fn, handle, zvbvis_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  if (!count) return invalidParameter(fn, handle);
  // A port has exactly one portal, held in its entry, so no driver call is needed and any nonzero
  // count is enough.
  if (*count == 0) {
    *count = 1;
    return kMoreData;
  }
  if (!portals || !portals[0]) return invalidParameter(fn, handle);
  ZVBVIS_ISCSI_PORTAL *r = portals[0];
  r->IsIPv4 = anyByte(p->ipv4addr, 4) ? 1 : 0;
  memcpy(r->IPv4Addr, p->ipv4addr, 4);
  r->IPv4PortNum = p->ipv4_port;
  memcpy(r->IPv6Addr, p->ipv6addr, 16);
  r->IPv6PortNum = p->ipv6_port;
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVIS_GetSessionInfo(uint32_t handle, uint32_t *count, ZVBVIS_SESS_INFO **sessions) {
  const char *fn = "ZVBVIS_GetSessionInfo";
  PrivDb *p = foundPort(fn, handle, zvbvis_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  if (!count) return invalidParameter(fn, handle);
  uint32_t n = p->session_cnt, st;
  if (!listRoom(fn, handle, n, count, "): No sessions present.",
                "): API sesion count > apps session count.", &st))
    return st;
  // Checked after the room, so a caller asking for the count alone may pass a null array.
  if (!sessions || !sessions[0]) return invalidParameter(fn, handle);
  // One buffer is reused for all sessions, so each way out of the loop has to free it.
  wire::IscsiSessInfo *s = (wire::IscsiSessInfo *)malloc(sizeof(wire::IscsiSessInfo));
  if (!s) {
    Msg(kDbgErr, fn)("(", handle, 10)("): sess_info alloc failed.");
    return kNoMemory;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // Clears the previous session's reply; sess_num then tells the driver which session to return.
    memset(s, 0, sizeof *s);
    s->sess_num = i;
    uint32_t drv = 0;
    int rc = query(p, Op::Sess, s, sizeof *s, &drv);
    if (rc | drv) {
      Msg(kDbgErr, fn)("(", handle, 10)("): session info ioctl failed, stat=", drv, 16);
      free(s);
      // Sessions before this one are already in the caller's array, but the whole call counts as
      // failed.
      return mapStatus(rc ? rc : 1, drv);
    }
    ZVBVIS_SESS_INFO *r = recordAt(sessions, i);
    r->SessionNum = i;
    r->SessionUnique = s->sess_unique;
    r->SessionState = (uint8_t)s->state;
    memcpy(r->InitiatorName, s->init_iqn, 256);
    r->InitIsIPv4 = anyByte(s->init_ipv4addr, 4) ? 1 : 0;
    memcpy(r->InitIPv4Addr, s->init_ipv4addr, 4);
    r->InitIPv4PortNum = s->init_ipv4_port;
    memcpy(r->InitIPv6Addr, s->init_ipv6addr, 16);
    r->InitIPv6PortNum = s->init_ipv6_port;
    memcpy(r->TargetName, s->tgt_iqn, 256);
    r->TgtIsIPv4 = anyByte(s->tgt_ipv4addr, 4) ? 1 : 0;
    memcpy(r->TgtIPv4Addr, s->tgt_ipv4addr, 4);
    r->TgtIPv4PortNum = s->tgt_ipv4_port;
    memcpy(r->TgtIPv6Addr, s->tgt_ipv6addr, 16);
    r->TgtIPv6PortNum = s->tgt_ipv6_port;
    r->InitialR2T = (uint8_t)s->initial_r2t;
    r->ImmediateData = (uint8_t)s->imm_data;
    r->DataSequenceInOrder = (uint8_t)s->dataseq_inorder;
    r->DataPDUInOrder = (uint8_t)s->pdu_inorder;
    r->MaxOutstandingR2T = s->max_r2t;
    r->FirstBurstLength = s->first_burst_len;
    r->ErrorRecoveryLevel = s->erl;
    r->ConnID = s->cid;
  }
  free(s);
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVIS_GetTgtInfo(uint32_t handle, uint32_t *count, ZVBVIS_TGT_INFO **targets) {
  const char *fn = "ZVBVIS_GetTgtInfo";
  PrivDb *p = foundPort(fn, handle, zvbvis_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  if (!count) return invalidParameter(fn, handle);
  // Targets are counted by sessions, and the index of a session doubles as the SCSI target number
  // in the loop.
  uint32_t n = p->session_cnt, st;
  if (!listRoom(fn, handle, n, count, "): No targets present.",
                "): API tgt count greater than apps tgt count.", &st))
    return st;
  if (!targets || !targets[0]) return invalidParameter(fn, handle);
  uint8_t *rl = reportLunsBuffer(fn, handle);
  if (!rl) return kNoMemory;
  wire::IscsiTgtInfo *t = (wire::IscsiTgtInfo *)malloc(sizeof(wire::IscsiTgtInfo));
  if (!t) {
    bool native = p->hw_info && p->hw_info->native_driver;
    bool newer = p->hw_info && isNewerFamily(p->hw_info->device_id);
    Msg(kDbgErr, fn)("(", handle, 10)(native ? (newer ? "): native nqtgt_info alloc failed." : "): native ntgt_info alloc failed.")
                                             : (newer ? "): ioctl qtgt_info alloc failed." : "): ioctl tgt_info alloc failed."));
    free(rl);
    return kNoMemory;
  }
  st = kOk;
  for (uint32_t i = 0; i < n; ++i) {
    memset(t, 0, sizeof *t);
    t->scsi_tgt_num = i;
    uint32_t drv = 0;
    int rc = query(p, Op::Tgt, t, sizeof *t, &drv);
    if (rc | drv) {
      Msg(kDbgErr, fn)("(", handle, 10)("): tgt info failed, stat=", drv, 16)(" errno=", (uint64_t)errno, 16);
      st = mapStatus(rc ? rc : 1, drv);
      // Leaves the loop rather than the function, so that both buffers are freed in one place with
      // the status kept in st.
      break;
    }
    // Sent after the driver query succeeded, and through the same port; rl is shared by all
    // targets and overwritten each time.
    uint32_t luns = reportLunCount(p, i, rl, fn, handle);
    ZVBVIS_TGT_INFO *r = recordAt(targets, i);
    r->ScsiTgtNum = i;
    memcpy(r->TargetName, t->iqn, 256);
    memcpy(r->MAC, t->mac, 6);
    isidBytes(r->Isid, t->isid, sizeof t->isid);
    r->IPv4Port = t->ipv4_port;
    memcpy(r->IPv4Addr, t->ipv4addr, 4);
    r->IPv6Port = t->ipv6_port;
    memcpy(r->IPv6Addr, t->ipv6addr, 16);
    r->LunCount = luns;
  }
  free(t);
  free(rl);
  return st;
}

ZVBV_EXPORT uint32_t ZVBVIS_GetLunInfo(uint32_t handle, uint32_t target, uint32_t *count, ZVBVIS_LUN_INFO **luns) {
  const char *fn = "ZVBVIS_GetLunInfo";
  // Arguments are checked before the handle, so a bad count together with a bad handle gives
  // kInvalid. lunInfo relies on this, as it reads luns[0] without testing it.
  if (!count || *count == 0 || !luns || !luns[0]) {
    Msg(kDbgErr, fn)("(", handle, 10)("): invalid parameter.");
    return kInvalid;
  }
  PrivDb *p = foundPort(fn, handle, zvbvis_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  return lunInfo(fn, handle, p, target, count, luns);
}

ZVBV_EXPORT uint32_t ZVBVIS_SendScsiCommand(uint32_t handle, ZVBVIS_SCSI_CMND *cmd, uint32_t *dataLength, uint8_t *data) {
  const char *fn = "ZVBVIS_SendScsiCommand";
  PrivDb *p = foundPort(fn, handle, zvbvis_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  if (!cmd) return invalidParameter(fn, handle);
  return callerCommand(fn, handle, p, cmd, dataLength, data);
}

#else  // FC

ZVBV_EXPORT uint32_t ZVBVFC_GetFcoeInfo(uint32_t handle, ZVBVFC_FCOE_INFO *info) {
  const char *fn = "ZVBVFC_GetFcoeInfo";
  PrivDb *p = foundPort(fn, handle, zvbvfc_get_pdb_from_user_handle(handle));
  if (!p) return kFailed;
  if (!info) return invalidParameter(fn, handle);
  // Reads the stored entry without refreshing it, unlike ZVBVFC_GetVNPortInfo.
  const HwInfo *h = p->hw_info;
  fillIdentity(info, p, h);
  wwnBytes(info->WWNN, p->wwnn);
  wwnBytes(info->WWPN, p->wwpn);
  info->VlanID = p->vlan;
  info->NpivCount = h->npiv_count;
  if (info->Version == 2) fillVersion2Identity(info, h);
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVFC_GetVNPortInfo(uint32_t handle, uint32_t npivIndex, ZVBVFC_VNPORT_INFO *info) {
  const char *fn = "ZVBVFC_GetVNPortInfo";
  if (!info) return invalidParameter(fn, handle);
  PrivDb *p = foundPort(fn, handle, zvbvfc_get_vn_pdb_from_user_handle(handle, npivIndex));
  if (!p) return kFailed;
  uint32_t drv = 0;
  int rc = refreshPort(p, &drv);
  if (rc | drv) {
    Msg(kDbgErr, fn)("(", handle, 10)("): port info failed, stat=", drv, 16);
    return mapStatus(rc ? rc : 1, drv);
  }
  wire::FcfInfo fcf;
  // With no FCF known the query is skipped, and these zeros become the fabric and switch fields of
  // the record.
  memset(&fcf, 0, sizeof fcf);
  if (p->fcf_cnt) {
    rc = query(p, Op::Fcf, &fcf, sizeof fcf, &drv);
    if (rc | drv) {
      Msg(kDbgErr, fn)("(", handle, 10)("): fcf info failed, stat=", drv, 16);
      return mapStatus(rc ? rc : 1, drv);
    }
  }
  wwnBytes(info->WWNN, p->wwnn);
  wwnBytes(info->WWPN, p->wwpn);
  // A virtual port reports the name of its physical port; a port without a parent reports its own.
  wwnBytes(info->ParentWWPN, p->parent ? p->parent->wwpn : p->wwpn);
  wwnBytes(info->FabricName, fcf.fabric_name);
  memcpy(info->FcfMAC, fcf.fcf_mac, 6);
  info->PortFCID = p->port_id;
  info->FCMap = fcf.fc_map;
  info->FabricVlan = (uint16_t)p->vlan;
  info->FabricPriority = fcf.priority;
  info->PortType = p->port_type == kNpivPortType ? 1 : 0;
  info->KeepAliveTimeout = fcf.ka_timeout;
  info->PortSpeed = p->port_speed;
  wwnBytes(info->SwitchName, fcf.switch_name);
  // The native driver numbers its states differently, so 2 becomes 8, 7 becomes 4 and any other
  // value becomes 0x80000000. The other driver's values are passed on unchanged.
  if (p->hw_info && p->hw_info->native_driver)
    info->PortState = p->port_state == 2 ? 8 : p->port_state == 7 ? 4 : 0x80000000u;
  else
    info->PortState = p->port_state;
  info->PortSupportedSpeed = p->port_sup_speed;
  info->TgtCount = p->tgt_cnt;
  info->FcfCount = p->fcf_cnt;
  info->NpivIndex = p->npiv_index;
  if (info->Version == 2) memcpy(info->HbaName, p->hba_name, 32);
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVFC_GetPortStats(uint32_t handle, uint32_t npivIndex, ZVBVFC_PORT_STATS *stats) {
  const char *fn = "ZVBVFC_GetPortStats";
  if (!stats) return invalidParameter(fn, handle);
  PrivDb *p = foundPort(fn, handle, zvbvfc_get_vn_pdb_from_user_handle(handle, npivIndex));
  if (!p) return kFailed;
  wire::FcStats s;
  memset(&s, 0, sizeof s);
  uint32_t drv = 0;
  int rc = query(p, Op::Stats, &s, sizeof s, &drv);
  if (rc | drv) {
    Msg(kDbgErr, fn)("(", handle, 10)("): get stats failed, stat=", drv, 16);
    return mapStatus(rc ? rc : 1, drv);
  }
  // Skips the 4 bytes of Version and fills the counters in one copy, so this depends on the packed
  // layout and on the driver's array having the same order as the record.
  memcpy(reinterpret_cast<uint8_t *>(stats) + 4, s.counter, sizeof s.counter);
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVFC_GetTgtInfo(uint32_t handle, uint32_t npivIndex, uint32_t *count, ZVBVFC_TGT_INFO **targets) {
  const char *fn = "ZVBVFC_GetTgtInfo";
  PrivDb *p = foundPort(fn, handle, zvbvfc_get_vn_pdb_from_user_handle(handle, npivIndex));
  if (!p) return kFailed;
  if (!count) return invalidParameter(fn, handle);
  uint32_t n = p->tgt_cnt, st;
  if (!listRoom(fn, handle, n, count, "): No targets present.",
                "): API tgt count greater than apps tgt count.", &st))
    return st;
  if (!targets || !targets[0]) return invalidParameter(fn, handle);
  uint8_t *rl = reportLunsBuffer(fn, handle);
  if (!rl) return kNoMemory;
  wire::FcTgtInfo t;
  uint32_t filled = 0;
  uint32_t index = 0;
  // n says how many targets exist but not at which indexes, so indexes are tried until n records
  // are filled or 128 have been tried. With n = 2 and index 1 offline, the records hold targets 0
  // and 2.
  for (; index < ZVBVFC_MAX_TARGETS && filled < n; ++index) {
    memset(&t, 0, sizeof t);
    t.scsi_tgt_num = index;
    uint32_t drv = 0;
    int rc = query(p, Op::Tgt, &t, sizeof t, &drv);
    // Must come before the general test below, which would end the whole call for one offline
    // device. filled does not advance, so the skipped index leaves no gap in the array.
    if (drv == 13) {
      Msg(kDbgErr, fn)("(", handle, 10)("): device offline for index=", index, 10)(" continuing for next index");
      continue;
    }
    if (rc | drv) {
      Msg(kDbgErr, fn)("(", handle, 10)("): tgt info ioctl failed, stat=", drv, 16)(" errno=", (uint64_t)errno, 16);
      free(rl);
      return mapStatus(rc ? rc : 1, drv);
    }
    uint32_t luns = reportLunCount(p, index, rl, fn, handle);
    ZVBVFC_TGT_INFO *r = recordAt(targets, filled++);
    r->ScsiTgtNum = index;
    wwnBytes(r->WWNN, t.wwnn);
    wwnBytes(r->WWPN, t.wwpn);
    // Written from the highest byte down, so 0x010203 becomes 00 01 02 03.
    for (int b = 0; b < 4; ++b) r->PortID[b] = (uint8_t)(t.portid >> (24 - 8 * b));
    r->PortState = t.port_state;
    r->LunCount = luns;
  }
  // Reached when offline targets used up the scan; the call still succeeds with the records it
  // has.
  if (filled < n)
    Msg(kDbgErr, fn)("(", handle, 10)("): got index=", index, 10)(" which is above max supported value of=", ZVBVFC_MAX_TARGETS, 10);
  // Callers take the first *count records: never hand them records left blank.
  *count = filled;
  free(rl);
  return kOk;
}

ZVBV_EXPORT uint32_t ZVBVFC_GetLunInfo(uint32_t handle, uint32_t npivIndex, uint32_t target, uint32_t *count, ZVBVFC_LUN_INFO **luns) {
  const char *fn = "ZVBVFC_GetLunInfo";
  // The target limit matches the scan in ZVBVFC_GetTgtInfo, so each ScsiTgtNum returned there is
  // accepted here.
  if (!count || *count == 0 || !luns || !luns[0] || target >= ZVBVFC_MAX_TARGETS) {
    Msg(kDbgErr, fn)("(", handle, 10)("): invalid parameter.");
    return kInvalid;
  }
  PrivDb *p = foundPort(fn, handle, zvbvfc_get_vn_pdb_from_user_handle(handle, npivIndex));
  if (!p) return kFailed;
  return lunInfo(fn, handle, p, target, count, luns);
}

ZVBV_EXPORT uint32_t ZVBVFC_SendScsiCommand(uint32_t handle, uint32_t npivIndex, ZVBVFC_SCSI_CMND *cmd, uint32_t *dataLength, uint8_t *data) {
  const char *fn = "ZVBVFC_SendScsiCommand";
  if (!cmd) return invalidParameter(fn, handle);
  // The index selects the virtual port, so the command goes out under that port's identity and not
  // the physical port's.
  PrivDb *p = foundPort(fn, handle, zvbvfc_get_vn_pdb_from_user_handle(handle, npivIndex));
  if (!p) return kFailed;
  return callerCommand(fn, handle, p, cmd, dataLength, data);
}

#endif
