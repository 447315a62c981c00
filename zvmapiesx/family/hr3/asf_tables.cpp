// The host firmware tables the ASF management firmware needs: the SMBIOS structure table (the
// system UUID, BIOS and system identity), the ACPI root tables and the "ASF!" description
// table parsed into the ASF table record, and its report. Every read stays inside the bytes
// copied from physical memory.
#include <inttypes.h>

#include <vector>

#include "hr3_internal.h"
#include "zv_asf.h"

using namespace zvhr3;

namespace {

// Finds firmware tables in a copy of memory that the caller supplies, follows their physical
// addresses with ZVmapiGetBIOS, and fills one ZV_ASF_TABLE. ScanSMBios takes the system UUID from
// the SMBIOS structures. ScanACPI goes from the root pointer through the XSDT or RSDT to the
// "ASF!" table and hands it to ScanASF, which walks the records. PrintASFTables logs the filled
// record, so it belongs last. The scans write fields as they go, so a later error leaves earlier
// ones filled.
constexpr U32 kLog = ZVMAPI_LOG_DEBUG;
constexpr U32 kAcpiPage = 4096;
// Root and ASF tables larger than this are taken as damaged rather than copied.
constexpr U32 kMaxTable = 1u << 20;
// Upper bounds for the counts that ScanASF stores and that index the arrays in ZV_ASF_TABLE, so
// they must not exceed the sizes of those arrays.
constexpr U32 kMaxAlerts = 8, kMaxControls = 8, kMaxAddresses = 14;

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
U64 le64(const U8 *b) { return (U64)le32(b) | (U64)le32(b + 4) << 32; }

bool sumsToZero(const U8 *p, U32 len) {
  // The 8-bit sum has to wrap: bytes 0xF0 and 0x10 add up to 0x100, which counts as zero.
  U8 s = 0;
  for (U32 i = 0; i < len; ++i) s = (U8)(s + p[i]);
  return s == 0;
}

// A text field of the table as a terminated string.
std::string text(const U8 *p, size_t n) { return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), n)); }

void logString(const char *fmt, const U8 *strings, const U8 *end, U32 number) {
  // Number 0 and a missing string both give null, and then no line is logged.
  const char *s = FindString(strings, end, number);
  if (s) LogMsg(kLog, fmt, s);
}

// The byte at `off` of a record, 0 past the copied table.
U8 at(const U8 *rec, size_t off, size_t left) { return off < left ? rec[off] : 0; }

}  // namespace

extern "C" {

// Strings are numbered from 1. In "A", NUL, "B", NUL, NUL, number 2 steps over the first NUL to
// "B", and number 3 finds a second NUL after "B" and gives null. The result points into the table,
// so it lives no longer than that buffer.
const char *FindString(const U8 *strings, const U8 *end, U32 number) {
  if (number == 0 || strings >= end || *strings == 0) return nullptr;
  const U8 *p = strings;
  for (U32 n = 1; n < number; ++n) {
    while (p < end && *p) ++p;
    if (p + 1 >= end || p[1] == 0) return nullptr;  // the set ends before the wanted string
    ++p;
  }
  const U8 *q = p;
  while (q < end && *q) ++q;
  // A string cut off by the end of the table is refused, since callers print it up to its NUL.
  return q < end ? reinterpret_cast<const char *>(p) : nullptr;
}

// Returns 1 once a type 1 structure has given a UUID, else 0. Damage found later in the walk stops
// it but keeps that result.
U32 ScanSMBios(ZV_ASF_TABLE *t, const U8 *image, U32 length, U64) {
  const U8 *ep = nullptr;
  // The entry point sits on a 16-byte boundary. 0x1E bytes must remain because the last field
  // read, the count at 0x1C, is two bytes wide.
  for (U32 off = 0; off + 0x1E <= length; off += 16)
    if (memcmp(image + off, "_SM_", 4) == 0) {
      ep = image + off;
      break;
    }
  if (!ep) {
    LogMsg(kLog, "No SMBIOS information found.");
    return 0;
  }
  const U32 major = ep[6], minor = ep[7];
  if (major < 2 || (major == 2 && minor == 0)) {
    LogMsg(kLog, "System SMBIOS version %lu.%lu is not supported.", (unsigned long)major, (unsigned long)minor);
    return 0;
  }
  LogMsg(kLog, "SMBIOS version:\t\t%lu.%lu", (unsigned long)major, (unsigned long)minor);
  const U32 tableLen = le16(ep + 0x16), count = le16(ep + 0x1C);
  const U64 addr = le32(ep + 0x18);
  std::vector<U8> tab(tableLen + 2, 0);
  ZV_STATUS st = ZVmapiGetBIOS(addr, tab.data(), tableLen);
  if (st != ZVMAPI_OK) {
    LogMsg(kLog, "ScanSMBios() ZVmapiGetBIOS() failed at addr(%016" PRIX64 ") len(%lu) ret(%lu)", addr,
           (unsigned long)tableLen, (unsigned long)st);
    return 0;
  }
  const U8 *base = tab.data(), *end = base + tableLen;
  // A structure needs its formatted part plus the two NULs that end it: a length byte of 24 needs
  // 26 bytes. The same test guards each later structure.
  if (tableLen < 2 || (U32)base[1] + 2 > tableLen) {
    LogMsg(kLog, "Corrupted SMBIOS information.");
    return 0;
  }
  U32 result = 0, seen = 0;
  bool ended = false;
  for (const U8 *s = base;;) {
    const U8 type = s[0], len = s[1];
    const U8 *strings = s + len;
    if (type == 1) {
      // A string field holds a number into the string set that follows the structure. The length
      // is tested first, because shorter structures lack the later fields; 0 then means no string.
      logString("Manufacturer:\t\t%s", strings, end, len > 4 ? s[4] : 0);
      logString("Product Name:\t\t%s", strings, end, len > 5 ? s[5] : 0);
      logString("Version:\t\t\t%s", strings, end, len > 6 ? s[6] : 0);
      logString("Serial Number:\t\t%s", strings, end, len > 7 ? s[7] : 0);
      // The UUID fills bytes 8 to 23, so a shorter structure leaves the result unchanged.
      if (len >= 24) {
        U8 *u = t->AsfGui.UuidGuid;
        memcpy(u, s + 8, 16);
        LogMsg(kLog,
               "System UuidGuid:\t\t0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X 0x%02X "
               "0x%02X 0x%02X 0x%02X 0x%02X 0x%02X",
               u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14], u[15]);
        result = 1;
      }
    } else if (type == 0) {
      logString("Vendor:\t\t\t%s", strings, end, len > 4 ? s[4] : 0);
      logString("BIOS version:\t\t%s", strings, end, len > 5 ? s[5] : 0);
      logString("BIOS date:\t\t\t%s", strings, end, len > 8 ? s[8] : 0);
      LogMsg(kLog, len > 0x12 && (s[0x12] & 1) ? "ACPI:\t\t\t\tSupported" : "ACPI:\t\t\t\tNot supported");
    } else if (type == 127) {
      // The end marker does not stop the walk by itself; it makes reaching the exact table end a
      // normal finish below.
      ended = true;
    }
    // Tested before looking for a next structure, so bytes after the last counted one are not
    // examined.
    if (++seen >= count) return result;
    // The string set ends at a double NUL.
    const U8 *q = strings;
    while (q + 1 < end && !(q[0] == 0 && q[1] == 0)) ++q;
    if (q + 1 >= end || end - q < 2) {
      LogMsg(kLog, "Corrupted SMBIOS information.");
      return result;
    }
    // A structure without strings also ends in two NULs, so this step lands on the next one in
    // both cases.
    s = q + 2;
    if (s == end && ended) return result;
    if (end - s < 2 || (size_t)s[1] + 2 > (size_t)(end - s)) {
      LogMsg(kLog, "Corrupted SMBIOS information.");
      return result;
    }
  }
}

// Returns 1 when the walk ends normally and 0 on a damaged record; records taken before the damage
// stay in *t.
U32 ScanASF(ZV_ASF_TABLE *t, const U8 *tbl, U32 length) {
  LogMsg(kLog, "ASF! Table:");
  if (length < 36) return 1;  // a header without records: nothing to take
  LogMsg(kLog, "Revision:\t\t\t%lu.%lu", (unsigned long)(tbl[8] >> 4), (unsigned long)(tbl[8] & 0xF));
  LogMsg(kLog, "OEM ID:\t\t\t%s", text(tbl + 10, 6).c_str());
  LogMsg(kLog, "Manufacturer Model ID:\t%s", text(tbl + 16, 8).c_str());
  LogMsg(kLog, "OEM Revision:\t\t%lu", (unsigned long)le32(tbl + 24));
  LogMsg(kLog, "ASL Compiler:\t\t%s", text(tbl + 28, 4).c_str());
  // Kept because the RMCP record below is read differently when it is 0.
  const U32 creator = le32(tbl + 32);
  LogMsg(kLog, "Creator Revision:\t%lu", (unsigned long)creator);
  size_t left = length - 36;
  const U8 *rec = tbl + 36;
  if (left < 4) return 1;
  for (;;) {
    const U32 len = le16(rec + 2);
    // A record must hold its own header: a length below it would never advance.
    if (len > left || len < 4) {
      LogMsg(kLog, "Corrupted ASF information.");
      return 0;
    }
    const U8 type = rec[0];
    // The low seven bits are the type; the top bit marks the last record, so 0x84 is type 4 and
    // ends the walk.
    switch (type & 0x7F) {
      case 0:
        if (len < 16) {
          LogMsg(kLog, "ASF information too short.");
          return 0;
        }
        t->AsfInfo.MinWatchdogResetValue = rec[4];
        t->AsfInfo.MinPollingInterval = rec[5];
        // High byte first: 0x12, 0x34 becomes 0x1234.
        t->AsfInfo.SystemID = (U16)(rec[6] * 256 + rec[7]);
        memcpy(t->AsfInfo.IANAManufacturerID, rec + 8, 4);
        break;
      case 1: {
        const U32 elem = at(rec, 7, left);
        // Twelve bytes of each element are copied, so a smaller stride would make elements
        // overlap.
        if (elem < 12) {
          LogMsg(kLog, "Alert data record length too short.");
          return 0;
        }
        U32 n = at(rec, 6, left);
        if (n > kMaxAlerts) {
          LogMsg(kLog,
                 "%lu Alert Data records exceed limit.\nA network adapter is allowed up to %u Alert Data records "
                 "only.\nConfigure for %u Alert Data records.",
                 (unsigned long)n, kMaxAlerts, kMaxAlerts);
          n = kMaxAlerts;
        }
        t->AsfAlert.NumberOfAlerts = (U8)n;
        t->AsfAlert.ArrayElementLength = (U8)elem;
        for (U32 i = 0; i < n; ++i) {
          U8 *d = reinterpret_cast<U8 *>(&t->AsfAlert.AsfAlertData[i]);
          // Elements start at byte 8 and advance by the table's own element length: with 16,
          // element 1 starts at byte 24 and its last four bytes are skipped. Bytes past the copied
          // table read as 0.
          for (U32 k = 0; k < 12; ++k) d[k] = at(rec, 8 + i * elem + k, left);
        }
        break;
      }
      case 2: {
        const U32 elem = at(rec, 5, left);
        if (elem < 4) {
          LogMsg(kLog, "Control data record length too short.");
          return 0;
        }
        U32 n = at(rec, 4, left);
        if (n > kMaxControls) {
          LogMsg(kLog,
                 "%lu Control Data records exceed limit.\nA network adapter is allowed up to %u Control Data records "
                 "only.\nConfigure for %u Control Data records.",
                 (unsigned long)n, kMaxControls, kMaxControls);
          n = kMaxControls;
        }
        t->AsfRCtl.NumberOfControl = (U8)n;
        t->AsfRCtl.ArrayElementLength = (U8)elem;
        for (U32 i = 0; i < n; ++i) {
          U8 *d = reinterpret_cast<U8 *>(&t->AsfRCtl.AsfControlData[i]);
          // Four bytes per element, again with the table's stride: element 2 of length 4 starts at
          // byte 16.
          for (U32 k = 0; k < 4; ++k) d[k] = at(rec, 8 + i * elem + k, left);
        }
        break;
      }
      case 3: {
        // Bytes up to 18 are read directly and need this check; bytes 19 to 22 go through at() and
        // become 0 when the table ends first.
        if (len < 19) {
          LogMsg(kLog, "RMCP information too short.");
          return 0;
        }
        ZV_ASF_RMCP &r = t->AsfRmcp;
        for (U32 k = 0; k < 7; ++k) r.RemoteControlCapabilities[k] = rec[4 + k];
        r.RMCPCompletionCode = rec[11];
        // With another creator revision these fields keep what *t held before.
        if (creator == 0) {
          for (U32 k = 0; k < 4; ++k) r.RMCPIANA[k] = rec[12 + k];
          r.RMCPSpecialCommand = rec[16];
          r.RMCPSpecialCommandParameter[0] = rec[17], r.RMCPSpecialCommandParameter[1] = rec[18];
          r.RMCPBootOptions[0] = at(rec, 19, left), r.RMCPBootOptions[1] = at(rec, 20, left);
        }
        r.RMCPOEMParameters[0] = at(rec, 21, left), r.RMCPOEMParameters[1] = at(rec, 22, left);
        break;
      }
      case 4: {
        t->AsfAddr.SEEPROMAddress = rec[4];
        U32 n = rec[5];
        if (n > kMaxAddresses) {
          LogMsg(kLog,
                 "%lu Fixed SMBus Addresses exceed limit.\nA network adapter is allowed up to %u Fixed SMBus "
                 "Addresses only.\nConfigure for %u Fixed SMBus Addresses.",
                 (unsigned long)n, kMaxAddresses, kMaxAddresses);
          n = kMaxAddresses;
        }
        t->AsfAddr.NumberOfDevices = (U8)n;
        for (U32 k = 0; k < n; ++k) t->AsfAddr.FixedSMBusAddresses[k] = at(rec, 6 + k, left);
        break;
      }
      // An unknown type is logged and stepped over.
      default: LogMsg(kLog, "Unsupported ASF record type 0x%02X.", type); break;
    }
    left -= len;
    // Fewer than 4 bytes cannot hold another header, so the rest is ignored.
    if (left < 4 || (type & 0x80)) return 1;
    rec += len;
    if (le16(rec + 2) > left) {
      LogMsg(kLog, "Corrupted ASF information.");
      return 0;
    }
  }
}

// Returns 0 when no root pointer is found and 1 afterwards, even if a later step fails. The parse
// result goes to *pFound, which is written just when an "ASF!" table reaches ScanASF, so the
// caller must set it beforehand.
int ScanACPI(ZV_ASF_TABLE *t, const U8 *image, S32 length, U64 base, S32 *pFound) {
  const U8 *rsdp = nullptr;
  // A negative length becomes 0, and the loop then does not run.
  U32 len = length > 0 ? (U32)length : 0, off = 0;
  for (; off + 20 <= len; off += 16)
    if (memcmp(image + off, "RSD PTR ", 8) == 0) {
      rsdp = image + off;
      break;
    }
  if (!rsdp) {
    LogMsg(kLog, "No ACPI table found");
    return 0;
  }
  LogMsg(kLog, "ACPI found at %#016llX", (unsigned long long)(base + off));
  if (!sumsToZero(rsdp, 20)) {
    LogMsg(kLog, "ACPI corrupted");
    return 1;
  }
  const U8 rev = rsdp[15];
  const std::string oem = text(rsdp + 9, 6);
  const U32 rsdt = le32(rsdp + 16);
  bool useXsdt = false;
  U32 rsdpLen = 0;
  U64 xsdt = 0;
  // The extended fields read here end before byte 36. A zero length falls back to the RSDT
  // silently, a bad length or checksum does so with a log line.
  if (rev == 2 && off + 36 <= len) {
    rsdpLen = le32(rsdp + 20);
    xsdt = le64(rsdp + 24);
    if (rsdpLen) {
      useXsdt = rsdpLen <= len - off && sumsToZero(rsdp, rsdpLen);
      if (!useXsdt) LogMsg(kLog, "XSDT PTR corrupted, using RSDT");
    }
  }
  LogMsg(kLog, " ");
  LogMsg(kLog, "ACPI Table:");
  LogMsg(kLog, "OEM ID:\t\t\t%s", oem.c_str());
  LogMsg(kLog, "Revision:\t\t\t%u", rev);
  LogMsg(kLog, "Rsdt addr:\t\t\t%#08X", rsdt);
  if (useXsdt) {
    LogMsg(kLog, "Length:\t\t\t%u", rsdpLen);
    LogMsg(kLog, "Xsdt addr:\t\t%#016llX", (unsigned long long)xsdt);
  }
  LogMsg(kLog, " ");
  const U64 root = useXsdt ? xsdt : rsdt;
  U8 head[8];
  ZV_STATUS st = ZVmapiGetBIOS(root, head, sizeof head);
  if (st != ZVMAPI_OK) {
    LogMsg(kLog, "ScanACPI() ZVmapiGetBIOS() failed at addr(%#016llX) len(%u) ret(%u)", (unsigned long long)root, 8u,
           st);
    return 1;
  }
  if (memcmp(head, useXsdt ? "XSDT" : "RSDT", 4) != 0) {
    LogMsg(kLog, useXsdt ? "Corrupted XSDT information." : "Corrupted RSDT information.");
    return 1;
  }
  const U32 rootLen = le32(head + 4);
  LogMsg(kLog, useXsdt ? "XSDT table length:\t %u bytes" : "RSDT table length:\t %u bytes", rootLen);
  // 36 is the header size. The lower bound also keeps rootLen - 36 from wrapping around, and the
  // upper one limits the allocation.
  if (rootLen < 36 || rootLen > kMaxTable) {
    LogMsg(kLog, "RSDT/XSDT corrupted\n");
    return 1;
  }
  std::vector<U8> rt(rootLen);
  if ((st = ZVmapiGetBIOS(root, rt.data(), rootLen)) != ZVMAPI_OK) {
    LogMsg(kLog, "ScanACPI() ZVmapiGetBIOS() failed at addr(%#016llX) len(%u) ret(%u)", (unsigned long long)root,
           rootLen, st);
    return 1;
  }
  if (!sumsToZero(rt.data(), rootLen)) {
    LogMsg(kLog, "RSDT/XSDT corrupted\n");
    return 1;
  }
  // XSDT entries are 8 bytes wide and RSDT entries 4: a length of 76 leaves 40 bytes after the
  // header, thus 5 or 10 entries.
  const U32 width = useXsdt ? 8 : 4, entries = (rootLen - 36) / width;
  LogMsg(kLog, useXsdt ? "XSDT number of tables :\t%u\n" : "RSDT number of tables :\t%u\n", entries);
  std::vector<U64> addrs(entries);
  for (U32 i = 0; i < entries; ++i) {
    addrs[i] = useXsdt ? le64(rt.data() + 36 + 8 * i) : le32(rt.data() + 36 + 4 * i);
    LogMsg(kLog, "ScanACPI() entries %u at %#016llX", i, (unsigned long long)addrs[i]);
  }
  std::vector<U8> page(kAcpiPage);
  for (U32 i = 0; i < entries; ++i) {
    // A whole page is read per entry, so a small "ASF!" table needs no second read. An unreadable
    // entry ends the search instead of being skipped.
    if ((st = ZVmapiGetBIOS(addrs[i], page.data(), kAcpiPage)) != ZVMAPI_OK) {
      LogMsg(kLog, "ScanACPI() ZVmapiGetBIOS failed at addr(%#016llX) len(%u) ret(%u)", (unsigned long long)addrs[i],
             kAcpiPage, st);
      return 1;
    }
    LogMsg(kLog, "ScanACPI() entries %u at %#016llX %c%c%c%c", i, (unsigned long long)addrs[i], page[0], page[1],
           page[2], page[3]);
    if (memcmp(page.data(), "ASF!", 4) != 0) continue;
    U32 asfLen = le32(page.data() + 4);
    if (asfLen > kMaxTable) {
      LogMsg(kLog, "ASF! corrupted\n");
      return 1;
    }
    // A larger table is read again in full, so the checksum and ScanASF see all asfLen bytes.
    if (asfLen > kAcpiPage) {
      page.assign(asfLen, 0);
      if ((st = ZVmapiGetBIOS(addrs[i], page.data(), asfLen)) != ZVMAPI_OK) {
        LogMsg(kLog, "ScanACPI()() ZVmapiGetBIOS() failed at addr(%#016llX) len(%u) ret(%u)",
               (unsigned long long)addrs[i], asfLen, st);
        return 1;
      }
    }
    // A zero length skips the checksum; ScanASF then returns 1 without taking a record.
    if (asfLen && !sumsToZero(page.data(), asfLen)) {
      LogMsg(kLog, "ASF! corrupted\n");
      return 1;
    }
    if (pFound) *pFound = (S32)ScanASF(t, page.data(), asfLen);
    return 1;
  }
  return 1;
}

void PrintASFTables(ZV_ASF_TABLE *t) {
  if (!t) return;
  const ZV_ASF_INFO &i = t->AsfInfo;
  LogMsg(kLog, "\nASF_INFO:");
  LogMsg(kLog, "Watchdog Reset Value:\t%u", i.MinWatchdogResetValue);
  LogMsg(kLog, "Interpoll Wait Time:\t%u", i.MinPollingInterval);
  LogMsg(kLog, "System ID:\t\t\t0x%02X%02X", i.SystemID & 0xFF, i.SystemID >> 8);
  LogMsg(kLog, "manufacturer ID(hex):\t%02X %02X %02X %02X", i.IANAManufacturerID[0], i.IANAManufacturerID[1],
         i.IANAManufacturerID[2], i.IANAManufacturerID[3]);
  LogMsg(kLog, "\nASF_ALRT:");
  // The stored count is bounded again, so a count set elsewhere cannot run past the limit.
  for (U32 k = 0; k < t->AsfAlert.NumberOfAlerts && k < kMaxAlerts; ++k) {
    const ZV_ASF_ALERT_DATA &a = t->AsfAlert.AsfAlertData[k];
    LogMsg(kLog, "ALRT #%u:", k + 1);
    LogMsg(kLog, "Device Address:\t\t0x%02X", a.DeviceAddress);
    LogMsg(kLog, "Command:\t\t\t\t0x%02X", a.Command);
    LogMsg(kLog, "Data Mask:\t\t\t0x%02X", a.DataMask);
    LogMsg(kLog, "Compare Value:\t\t0x%02X", a.CompareValue);
    LogMsg(kLog, "Event Sensor Type:\t0x%02X", a.EventSensorType);
    LogMsg(kLog, "Event Type:\t\t\t0x%02X", a.EventType);
    LogMsg(kLog, "Event Offset:\t\t\t0x%02X", a.EventOffset);
    LogMsg(kLog, "Event Source Type:\t0x%02X", a.EventSourceType);
    LogMsg(kLog, "Event Severity:\t\t0x%02X", a.EventSeverity);
    LogMsg(kLog, "Sensor Number:\t\t0x%02X", a.SensorNumber);
    LogMsg(kLog, "Entity:\t\t\t\t0x%02X", a.Entity);
    LogMsg(kLog, "Entity Instance:\t\t0x%02X", a.EntityInstance);
  }
  LogMsg(kLog, "\nASF_RCTL:");
  for (U32 k = 0; k < t->AsfRCtl.NumberOfControl && k < kMaxControls; ++k) {
    const ZV_ASF_CONTROL_DATA &c = t->AsfRCtl.AsfControlData[k];
    LogMsg(kLog, "RCTL #%u:", k + 1);
    LogMsg(kLog, "Function:\t\t\t0x%02X", c.Function);
    LogMsg(kLog, "Device Address:\t\t0x%02X", c.DeviceAddress);
    LogMsg(kLog, "Command:\t\t0x%02X", c.Command);
    LogMsg(kLog, "Data Value:\t\t0x%02X", c.DataValue);
  }
  const ZV_ASF_RMCP &r = t->AsfRmcp;
  const U8 *c = r.RemoteControlCapabilities;
  LogMsg(kLog, "\nASF_RMCP:");
  LogMsg(kLog, "capabilities(hex):\t\t%02X %02X %02X %02X %02X %02X %02X", c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  LogMsg(kLog, "Boot Options Completion Code:\t0x%02X", r.RMCPCompletionCode);
  // These fields are shown only with completion code 0; the OEM parameters follow in either case.
  if (r.RMCPCompletionCode == 0) {
    LogMsg(kLog, "IANA Enterprise ID(hex):\t%02X %02X %02X %02X", r.RMCPIANA[0], r.RMCPIANA[1], r.RMCPIANA[2],
           r.RMCPIANA[3]);
    LogMsg(kLog, "Special Command:\t\t\t0x%02X", r.RMCPSpecialCommand);
    LogMsg(kLog, "Special Command parameter:\t0x%02X 0x%02X", r.RMCPSpecialCommandParameter[0],
           r.RMCPSpecialCommandParameter[1]);
    LogMsg(kLog, "Boot Options:\t\t\t\t0x%02X 0x%02X", r.RMCPBootOptions[0], r.RMCPBootOptions[1]);
  }
  LogMsg(kLog, "OEM Parameters:\t\t\t0x%02X 0x%02X", r.RMCPOEMParameters[0], r.RMCPOEMParameters[1]);
  const ZV_ASF_ADDR &a = t->AsfAddr;
  LogMsg(kLog, "\nASF_ADDR:");
  LogMsg(kLog, "SEEPROM Addresses:\t\t0x%02X", a.SEEPROMAddress);
  LogMsg(kLog, "Number of Devices:\t\t%u", a.NumberOfDevices);
  for (U32 k = 0; k < a.NumberOfDevices && k < kMaxAddresses; ++k)
    LogMsg(kLog, "Fixed SMBus Address #%u:\t0x%02X", k + 1, a.FixedSMBusAddresses[k]);
}

}  // extern "C"
