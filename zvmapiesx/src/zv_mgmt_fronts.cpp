// The management-processor fronts of Hr3-family ports: processor bits, the enable bit,
// MPE events, OTP key words, the MPE data, web-data and configuration images and the
// shared-memory window.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "zv_asf.h"
#include "zv_front_kinds.h"
#include "zv_family.h"

using zvfront::enter;
using zvfront::OnDemand;

namespace {

constexpr U32 kImageData = 17, kImageWebData = 18;
constexpr ZV_STATUS kMpeWindowUnreadable = 21;
constexpr ZV_STATUS kPayloadUnaligned = 97;
constexpr ZV_STATUS kReadBeyondImage = 234;
constexpr ZV_STATUS kMpeNotRunning = 236;
// Callers count uStart from 0 inside the 4096-byte window; the base is added just before the read,
// so uStart 0x10 is read at 0x4010.
constexpr U32 kSharedWindow = 4096, kSharedWindowBase = 0x4000;
constexpr U32 kOtpKey1 = 0xC0, kOtpKey2 = 0xC4;
// The NVRAM header: 8 directory entries of 12 bytes from offset 20, the start address the
// third (big-endian) word of each.
constexpr U32 kNvramHeader = 512, kDirEntries = 8, kDirOffset = 20, kDirEntryLen = 12, kDirStart = 8;

ZV_STATUS notSupported(const char *front) {
  LogMsg(ZVMAPI_LOG_DEBUG, "%s() not supported NIC card\r\n", front);
  return ZVMAPI_NOT_SUPPORTED_NIC;
}

bool hr3(const ADAPTER_INFO &s) { return s.adapter.nic_type == ZV_NIC_HR3; }
// The family test comes first, so IsSolvane() is asked about HR3 ports only; mgmtCapable() below
// keeps the same order.
bool solvane(ADAPTER_INFO &s) { return hr3(s) && IsSolvane(&s); }
bool mgmtCapable(ADAPTER_INFO &s) { return hr3(s) && (IsASFPossible(&s) || HasMPE(&s)); }

// CanDoDiag, then the front's argument checks (their status `args`), then the family gate.
ZV_STATUS admit(OnDemand &d, const char *front, ZV_STATUS args, bool (*gate)(ADAPTER_INFO &)) {
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  // The caller works out `args` beforehand, but it is reported here: a refusal by d.admit()
  // outranks a bad argument, and a bad argument outranks an unsupported card.
  if (args != ZVMAPI_OK) return args;
  return gate(d.snap) ? ZVMAPI_OK : notSupported(front);
}

// The front's arguments of the image and shared-memory reads and writes.
ZV_STATUS transferArgs(const void *buf, U32 uStart) {
  // Only the offset has to be a multiple of 4 here; the shared-memory front tests its length
  // itself.
  if (!buf || uStart % 4) return ZVMAPI_INVALID_PARAMETER;
  return ZVMAPI_OK;
}

// A read (`write` false) or write of an MPE image: its length and directory entry, then the
// transfer inside it.
ZV_STATUS imageAccess(const char *front, U32 handle, U32 type, U32 uStart, void *pBuf, U32 uBufLen, bool write) {
  // Both directions share this path, so they agree on where an image lies; `write` picks the
  // transfer and the status codes. The length look-up also fills the NVRAM header and the
  // directory index, from which the image's start address is taken.
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = admit(d, front, transferArgs(pBuf, uStart), solvane);
  if (st != ZVMAPI_OK) return st;
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  U8 header[kNvramHeader];
  memset(header, 0, sizeof header);
  U32 length = 0;
  S32 index = -1;
  st = type == kImageData ? GetMgmtDataLen(&d.snap, &length, header, &index)
                          : GetMgmtWebDataLen(&d.snap, &length, header, &index);
  if (st != ZVMAPI_OK) return st;
  // The sign of the index is tested before the cast. An index outside 0 to 7 would take the start
  // address from beyond the directory.
  if (length == 0 || index < 0 || (U32)index >= kDirEntries) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() uLen %lu\r\n", front, (unsigned long)length);
    // Reading an image of length 0 succeeds and leaves pBuf untouched. A write needs an image that
    // already has a length, and a length without a usable directory entry fails in both
    // directions.
    return write || length != 0 ? ZVMAPI_ST_NOT_AVAILABLE : ZVMAPI_OK;
  }
  if (!zv_mgmt_range_ok(uStart, uBufLen, length)) return write ? ZVMAPI_BUFSHORT : kReadBeyondImage;
  // For index 2 this is 20 + 2 * 12 + 8 = 52, so bytes 52 to 55 of the header hold the start
  // address.
  const U8 *e = header + kDirOffset + (U32)index * kDirEntryLen + kDirStart;
  // The sum is made in 64 bits so that it cannot wrap: a start of 0xFFFFFFF0 with uStart 0x20
  // gives 0x100000010, which the next test refuses; in 32 bits it would become 0x10 and reach the
  // wrong part of the NVRAM.
  const U64 offset = ((U64)e[0] << 24 | (U64)e[1] << 16 | (U64)e[2] << 8 | e[3]) + uStart;
  if (offset > 0xFFFFFFFFu) return write ? ZVMAPI_BUFSHORT : kReadBeyondImage;
  st = write ? Hr3WriteEeprom(&d.snap, (U32)offset, pBuf, uBufLen) : Hr3ReadEeprom(&d.snap, (U32)offset, pBuf, uBufLen);
  return zvfront::result(front, write ? "Hr3WriteEeprom" : "Hr3ReadEeprom", st);
}

// A new all-zero image of uLength bytes.
ZV_STATUS createImage(const char *front, U32 handle, U32 type, U32 uLength) {
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = admit(d, front, ZVMAPI_OK, solvane);
  if (st != ZVMAPI_OK) return st;
  // The length is judged after admission, so an unsupported port is reported as such even when the
  // length is bad too.
  if (uLength % 4) return ZVMAPI_INVALID_PARAMETER;
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  // calloc() may return null for a size of 0, so one byte is asked for then and null keeps meaning
  // out of memory. DirWrite() still gets the caller's length.
  void *zeros = calloc(uLength ? uLength : 1, 1);
  if (!zeros) return ZVMAPI_ST_NO_MEMORY;
  st = DirWrite(&d.snap, type, zeros, uLength, 0, 0, 0);
  free(zeros);
  return zvfront::result(front, "DirWrite", st);
}

// The length fronts of the MPE images and the configuration image.
template <typename Len>
ZV_STATUS lengthFront(const char *front, U32 handle, U32 *pLength, bool (*gate)(ADAPTER_INFO &), Len len) {
  // `len` is a template parameter so that a plain function or a lambda can do the look-up. The
  // header and the index are scratch space that it needs; the caller gets just the length.
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = admit(d, front, pLength ? ZVMAPI_OK : ZVMAPI_INVALID_PARAMETER, gate);
  if (st == ZVMAPI_OK) st = d.lock();
  if (st != ZVMAPI_OK) return st;
  U8 header[kNvramHeader];
  memset(header, 0, sizeof header);
  S32 index = -1;
  return len(&d.snap, pLength, header, &index);
}

// The enable-state fronts: an ASF or MPE part with the legacy NVRAM layout.
ZV_STATUS enableStateAdmit(OnDemand &d, const char *front) {
  ZV_STATUS st = admit(d, front, ZVMAPI_OK, mgmtCapable);
  if (st != ZVMAPI_OK) return st;
  // The layout is tested before d.lock(), so a port with another layout is turned away without
  // taking it.
  if (!IsLegacyBootCode(&d.snap)) return notSupported(front);
  return d.lock();
}

}  // namespace

extern "C" {

// Subtracting instead of adding keeps the test right for huge values. With length 100, uStart 96
// and uBufLen 0xFFFFFFF0 a 32-bit sum would wrap to 80 and pass, while here 0xFFFFFFF0 is compared
// with 4 and fails. A uStart equal to the length is accepted with uBufLen 0.
int zv_mgmt_range_ok(U32 uStart, U32 uBufLen, U32 length) { return uStart <= length && uBufLen <= length - uStart; }

ZV_STATUS ZVmapiGetMgmtProcessors(U32 handle, U32 *pProc) {
  const char *front = "ZVmapiGetMgmtProcessors";
  enter(front);
  if (!pProc) return ZVMAPI_INVALID_PARAMETER;
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain(front, handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  *pProc = 0;
  if (!hr3(*r)) return notSupported(front);
  if (IsASFPossible(r)) {
    // An ASF-capable port without the legacy layout ends here with success and no bits set; the
    // revision and MPE tests below are not reached.
    if (!IsLegacyBootCode(r)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetMgmtProcessors() non legacy NVRAM\r\n");
      return ZVMAPI_OK;
    }
    *pProc |= ZV_MGMT_ASF;
  }
  // The bits above the low 12 select the revision: 0x2003 gives 2 and sets the V2 bit. The test
  // does not look at the ASF bit, so V2 can be reported without it.
  const U32 rev = r->chip_rev_id >> 12;
  if (rev == 1 || rev == 2) *pProc |= ZV_MGMT_ASF_V2;
  if (HasMPE(r)) {
    if (IsLegacyBootCode(r))
      *pProc |= ZV_MGMT_MPE;
    else
      LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetMgmtProcessors() non legacy NVRAM\r\n");
  }
  return ZVMAPI_OK;
}

ZV_STATUS ZVmapiGetMgmtEnableState(U32 handle, U32 *pEnable) {
  const char *front = "ZVmapiGetMgmtEnableState";
  enter(front);
  if (!pEnable) return ZVMAPI_INVALID_PARAMETER;
  OnDemand d(front, handle);
  ZV_STATUS st = enableStateAdmit(d, front);
  if (st != ZVMAPI_OK) return st;
  U8 header[kNvramHeader];
  memset(header, 0, sizeof header);
  // The header has to be filled first, because GetMgmtEnableState() works from it.
  if ((st = GetNvramAsfReady(&d.snap, header, 1)) != ZVMAPI_OK) return zvfront::result(front, "GetNvramAsfReady", st);
  return zvfront::result(front, "GetMgmtEnableState", GetMgmtEnableState(&d.snap, header, pEnable));
}

// Takes the same steps as the reading front up to the filled header, then commits bEnable with
// that header.
ZV_STATUS ZVmapiSetMgmtEnableState(U32 handle, U32 bEnable) {
  const char *front = "ZVmapiSetMgmtEnableState";
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = enableStateAdmit(d, front);
  if (st != ZVMAPI_OK) return st;
  U8 header[kNvramHeader];
  memset(header, 0, sizeof header);
  if ((st = GetNvramAsfReady(&d.snap, header, 1)) != ZVMAPI_OK) return zvfront::result(front, "GetNvramAsfReady", st);
  return zvfront::result(front, "CommitMgmtEnableState", CommitMgmtEnableState(&d.snap, bEnable, header));
}

ZV_STATUS ZVmapiAssertMgmtEvent(U32 handle, U8 uEventID, U8 uEventData, U8 Reserved, const void *pMsg, U32 uMsgLen) {
  const char *front = "ZVmapiAssertMgmtEvent";
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  // A null pMsg is accepted when uMsgLen is 0: the event then goes out without a payload.
  if (uMsgLen && !pMsg) return ZVMAPI_INVALID_PARAMETER;
  if (!solvane(d.snap)) return notSupported(front);
  // Asked before d.lock(), so a processor that is not running is reported without taking it.
  if (!IsMPERunning(&d.snap)) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiAssertMgmtEvent() mgmt FW not running\r\n");
    return kMpeNotRunning;
  }
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  if (uMsgLen % 4) return kPayloadUnaligned;
  // The payload as words, whatever the caller's alignment.
  std::vector<U32> words(uMsgLen / 4);
  // Skipped for an empty payload, since memcpy() must not be given a null pointer even for 0
  // bytes.
  if (uMsgLen) memcpy(words.data(), pMsg, uMsgLen);
  st = SendMpeEvent(&d.snap, uEventID, uEventData, Reserved, words.empty() ? nullptr : words.data(), uMsgLen);
  return zvfront::result(front, "SendMpeEvent", st);
}

ZV_STATUS ZVmapiGetMgmtOTPKeys(U32 handle, U32 *pKey1, U32 *pKey2) {
  const char *front = "ZVmapiGetMgmtOTPKeys";
  enter(front);
  ZV_STATUS st;
  ADAPTER_INFO *r = zvfront::plain(front, handle, ZV_LIST_PHY, &st);
  if (!r) return st;
  if (!pKey1 || !pKey2) return ZVMAPI_INVALID_PARAMETER;
  if (!solvane(*r)) return notSupported(front);
  // The first failure ends the front, so when the second read fails the first key may already be
  // stored.
  if ((st = ReadMPE(r, kOtpKey1, pKey1)) != ZVMAPI_OK) return st;
  return ReadMPE(r, kOtpKey2, pKey2);
}

ZV_STATUS ZVmapiGetMgmtDataLength(U32 handle, U32 *pLength) {
  return lengthFront("ZVmapiGetMgmtDataLength", handle, pLength, solvane, GetMgmtDataLen);
}

ZV_STATUS ZVmapiGetMgmtData(U32 handle, U32 uStart, void *pBuf, U32 uBufLen) {
  return imageAccess("ZVmapiGetMgmtData", handle, kImageData, uStart, pBuf, uBufLen, false);
}

ZV_STATUS ZVmapiSetMgmtData(U32 handle, U32 uStart, const void *pBuf, U32 uBufLen) {
  // The const is cast away only to share imageAccess(); with `write` true the buffer goes to
  // Hr3WriteEeprom() as the source.
  return imageAccess("ZVmapiSetMgmtData", handle, kImageData, uStart, const_cast<void *>(pBuf), uBufLen, true);
}

ZV_STATUS ZVmapiCreateMgmtData(U32 handle, U32 uLength) {
  return createImage("ZVmapiCreateMgmtData", handle, kImageData, uLength);
}

ZV_STATUS ZVmapiGetMgmtWebDataLength(U32 handle, U32 *pLength) {
  return lengthFront("ZVmapiGetMgmtWebDataLength", handle, pLength, solvane, GetMgmtWebDataLen);
}

ZV_STATUS ZVmapiGetMgmtWebData(U32 handle, U32 uStart, void *pBuf, U32 uBufLen) {
  return imageAccess("ZVmapiGetMgmtWebData", handle, kImageWebData, uStart, pBuf, uBufLen, false);
}

ZV_STATUS ZVmapiSetMgmtWebData(U32 handle, U32 uStart, const void *pBuf, U32 uBufLen) {
  return imageAccess("ZVmapiSetMgmtWebData", handle, kImageWebData, uStart, const_cast<void *>(pBuf), uBufLen, true);
}

ZV_STATUS ZVmapiCreateMgmtWebData(U32 handle, U32 uLength) {
  return createImage("ZVmapiCreateMgmtWebData", handle, kImageWebData, uLength);
}

ZV_STATUS ZVmapiGetMgmtConfigLength(U32 handle, U32 *pLength) {
  // The gate is wider than that of the two image lengths: a port with ASF or MPE will do, Solvane
  // or not.
  return lengthFront("ZVmapiGetMgmtConfigLength", handle, pLength, mgmtCapable,
                     [](ADAPTER_INFO *s, U32 *len, void *header, S32 *index) {
                       // GetMgmtCfgLen() has one more output than lengthFront() passes on, so the
                       // lambda supplies it and drops the value.
                       U32 isMpe = 0;
                       return GetMgmtCfgLen(s, len, header, index, &isMpe);
                     });
}

ZV_STATUS ZVmapiGetMgmtConfig(U32 handle, void *pBuf, U32 uBufLen) {
  const char *front = "ZVmapiGetMgmtConfig";
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = admit(d, front, pBuf ? ZVMAPI_OK : ZVMAPI_INVALID_PARAMETER, mgmtCapable);
  if (st == ZVMAPI_OK) st = d.lock();
  if (st != ZVMAPI_OK) return st;
  return zvfront::result(front, "GetMgmtCfg", GetMgmtCfg(&d.snap, static_cast<U32 *>(pBuf), uBufLen));
}

ZV_STATUS ZVmapiSetMgmtConfig(U32 handle, const void *pBuf, U32 uBufLen) {
  const char *front = "ZVmapiSetMgmtConfig";
  enter(front);
  OnDemand d(front, handle);
  ZV_STATUS st = d.admit();
  if (st != ZVMAPI_OK) return st;
  if (!pBuf) return ZVMAPI_INVALID_PARAMETER;
  // An empty write succeeds before the family gate, so it does so on unsupported ports too, once
  // d.admit() has passed.
  if (uBufLen == 0) {
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiSetMgmtConfig() nothing to write, uBufLen %ld\r\n", (long)uBufLen);
    return ZVMAPI_OK;
  }
  st = mgmtCapable(d.snap) ? d.lock() : notSupported(front);
  if (st != ZVMAPI_OK) return st;
  U8 header[kNvramHeader];
  memset(header, 0, sizeof header);
  U32 enable = 0;
  if ((st = GetNvramAsfReady(&d.snap, header, 1)) != ZVMAPI_OK) return zvfront::result(front, "GetNvramAsfReady", st);
  // Read before SetMgmtCfg(), so that the value committed at the end is the state from before the
  // write. If this read fails, nothing has been written yet.
  if ((st = GetMgmtEnableState(&d.snap, header, &enable)) != ZVMAPI_OK)
    return zvfront::result(front, "GetMgmtEnableState", st);
  if ((st = SetMgmtCfg(&d.snap, pBuf, uBufLen)) != ZVMAPI_OK) return zvfront::result(front, "SetMgmtCfg", st);
  // Writing the image may move the manufacturing region: the enable bit is stored again.
  if (IsSolvane(&d.snap)) return zvfront::result(front, "SetMgmtCfg", st);
  return zvfront::result(front, "CommitMgmtEnableState", CommitMgmtEnableState(&d.snap, enable, header));
}

ZV_STATUS ZVmapiGetMgmtSharedMem(U32 handle, U32 uStart, void *pBuf, U32 uBufLen) {
  const char *front = "ZVmapiGetMgmtSharedMem";
  enter(front);
  ZV_STATUS args = transferArgs(pBuf, uStart);
  // Start and length must both be multiples of 4 and stay inside the window: uStart 4092 with 4
  // bytes passes, with 8 bytes it does not. The result waits in `args` until admit() has judged
  // the handle.
  if (args == ZVMAPI_OK && (uBufLen % 4 || !zv_mgmt_range_ok(uStart, uBufLen, kSharedWindow))) {
    LogMsg(ZVMAPI_LOG_DEBUG, "%s() window 0x%x+0x%x beyond 4096 bytes or unaligned", front, uStart, uBufLen);
    args = ZVMAPI_INVALID_PARAMETER;
  }
  OnDemand d(front, handle);
  ZV_STATUS st = admit(d, front, args, [](ADAPTER_INFO &s) { return hr3(s) && HasMPE(&s) != 0; });
  if (st != ZVMAPI_OK) return st;
  if ((st = d.lock()) != ZVMAPI_OK) return st;
  // ReadObcBAR1() reports success as non-zero, the reverse of the functions that return a
  // ZV_STATUS.
  if (!ReadObcBAR1(&d.snap, uStart + kSharedWindowBase, static_cast<U32 *>(pBuf), uBufLen))
    return kMpeWindowUnreadable;
  return ZVMAPI_OK;
}

}  // extern "C"
