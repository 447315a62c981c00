// The OEM inventory report: the host, then one 867xx port with its firmware, speeds and the
// pluggable module's identity and diagnostics, as one JSON document.
#include "zv_report.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "zv_lifecycle.h"
#include "zv_netinfo.h"
#include "zv_family.h"
#include "zvmapi_instance.h"
#include "zvmapi_lock.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "OrbnHostFile.h"
#include "zvos.h"

namespace {

// Writes a JSON report about the host and one 867xx port to a file the caller names.
// ZVmapiGetOEMRequestedInfo checks the handle, creates the file and passes the stream to
// create_json_response, which writes the host members, finds the port by service name and gathers
// its firmware, speed and module data. The text is produced piece by piece with literal braces, so
// the order of the calls and their comma flags are what keep the document well formed. The shared
// adapter list is walked under the global lock, which is released before the port is read.
const char kHostNqnFile[] = "/etc/nvme/hostnqn";
const char kVendor[] = "Pellary";

const char *svc(const ADAPTER_INFO *p) { return reinterpret_cast<const char *>(p->service_name); }

// A string value as JSON: quotes, backslashes and every byte outside printable ASCII escaped.
std::string quoted(const char *s) {
  std::string out = "\"";
  // Null is treated as an empty string. Reading through unsigned char keeps a byte such as 0xE9 at
  // 233; as a signed value it would print as FFFFFFE9 in the escape.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s ? s : ""); *p; ++p) {
    if (*p == '"' || *p == '\\') {
      out += '\\';
      out += static_cast<char>(*p);
    } else if (*p < 0x20 || *p >= 0x7F) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\u%04X", *p);
      out += esc;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out + "\"";
}

// One member line, written in pieces so that no key or value is ever cut.
void member(FILE *fp, int indent, const char *token, const std::string &value, bool comma, bool newline = true) {
  // Pads with indent spaces by printing an empty string in a field of that width.
  fprintf(fp, "%*s", indent, "");
  fputs(quoted(token).c_str(), fp);
  fputs(": ", fp);
  fputs(value.c_str(), fp);
  if (comma) fputc(',', fp);
  // Without the newline the caller can still decide whether a comma follows, as
  // create_json_response does for "nqn".
  if (newline) fputc('\n', fp);
}

std::string number(U32 v) { return std::to_string(v); }

std::string hexText(U32 v) {
  char t[16];
  snprintf(t, sizeof t, "0x%X", v);
  return t;
}

// Writes one of two layouts: eight hex lane values when isQSFP is 1, otherwise five quantities
// with a value and four limits, 25 text members. Any flag other than 1 takes the second layout,
// including the 2 that stands for a module that was not read.
void diagnostics(FILE *fp, const JSONSFPDiagData &d, const QSFPDiagData &q, U8 isQSFP) {
  if (isQSFP == 1) {
    const struct {
      const char *name;
      U32 value;
    } lanes[] = {{"Lane0RxPower", q.Lane0RxPower},         {"Lane1RxPower", q.Lane1RxPower},
                 {"Lane2RxPower", q.Lane2RxPower},         {"Lane3RxPower", q.Lane3RxPower},
                 {"Lane0TxBiasTxPower", q.Lane0TxBiasTxPower}, {"Lane1TxBiasTxPower", q.Lane1TxBiasTxPower},
                 {"Lane2TxBiasTxPower", q.Lane2TxBiasTxPower}, {"Lane3TxBiasTxPower", q.Lane3TxBiasTxPower}};
    // The eighth lane closes the object, so it gets no comma.
    for (size_t i = 0; i < 8; ++i) add_sfp_info(fp, lanes[i].name, hexText(lanes[i].value).c_str(), i + 1 < 8);
    return;
  }
  const struct {
    const char *prefix;
    const JSONSFPDiagInfo *info;
  } quantities[] = {{"temperature", &d.Temp}, {"voltage", &d.Voltage}, {"current", &d.TxBias},
                    {"txpower", &d.TxPow},    {"rxpower", &d.RxPow}};
  // Inside this loop q is the index and hides the QSFPDiagData parameter of the same name.
  for (size_t q = 0; q < 5; ++q) {
    const JSONSFPDiagInfo &i = *quantities[q].info;
    const std::string p = quantities[q].prefix;
    add_sfp_info(fp, p.c_str(), i.value, 1);
    add_sfp_info(fp, (p + "alarmhigh").c_str(), i.HighAlarm, 1);
    add_sfp_info(fp, (p + "alarmlow").c_str(), i.LowAlarm, 1);
    add_sfp_info(fp, (p + "warninghigh").c_str(), i.HighWarning, 1);
    // The comma is dropped just once, after "rxpowerwarninglow", the last member of the object.
    add_sfp_info(fp, (p + "warninglow").c_str(), i.LowWarning, q + 1 < 5);
  }
}

}  // namespace

extern "C" {

// A comma is written unconditionally, so this cannot be used for the last member of the host
// object.
void add_host_info(FILE *fp, const char *token, const char *value) { member(fp, 12, token, quoted(value), true); }
// Ends with a comma, so another member must follow; in the port entry the nested objects come
// last.
void add_adapter_port_info(FILE *fp, const char *token, const char *value) {
  member(fp, 16, token, quoted(value), true);
}
void add_adapter_port_info_bin(FILE *fp, const char *token, U32 value) { member(fp, 16, token, number(value), true); }
// Pass flag 0 for the last member of an object, since JSON allows no trailing comma.
void add_sfp_info(FILE *fp, const char *token, const char *value, int flag) {
  member(fp, 20, token, quoted(value), flag != 0);
}
void add_sfp_info_bin(FILE *fp, const char *token, U32 value, int flag) {
  member(fp, 20, token, number(value), flag != 0);
}
void add_sfp_lane_diag_info(FILE *fp, const char *token, const char *value, int flag) {
  member(fp, 24, token, quoted(value), flag != 0);
}

// Maps 0 to 10 to a text, so 4 gives "Fiber", while 11 or a negative value gives "Unknown". The
// buffer needs at least 11 bytes, for "XGXS_SGMII" and its terminator.
int get_media_type(int media, char *media_type) {
  if (!media_type) return ZVMAPI_INVALID_PARAMETER;
  static const char *const kText[] = {"Auto", "UTP", "BNC", "AUI", "Fiber", "DAC", "SGMII", "XGXS", "XGXS_SGMII",
                                      "DAC", "KR"};
  strcpy(media_type, media >= 0 && media <= 10 ? kText[media] : "Unknown");
  return ZVMAPI_OK;
}

// Translates capability bits and a speed code into the report's own bit values. A mask of 0x41
// with speed 10 gives speeds 0x90000000 and a current speed of 0x10000000. Mask bits without a
// row, such as 0x04, are ignored, and an unlisted speed code leaves the current speed at 0.
U32 port_speed_info(U32 mask, U32 speed, U32 *speeds, U32 *curr_speed) {
  if (!speeds || !curr_speed) return ZVMAPI_INVALID_PARAMETER;
  static const struct {
    U32 capBit, code, reportBit;
  } kSpeeds[] = {{0x01, 3, 0x80000000u}, {0x02, 5, 0x40000000u}, {0x08, 7, 0x08000000u},
                 {0x10, 8, 0x20000000u}, {0x20, 9, 0x04000000u}, {0x40, 10, 0x10000000u}};
  *speeds = 0;
  *curr_speed = 0;
  for (const auto &s : kSpeeds) {
    if (mask & s.capBit) *speeds |= s.reportBit;
    // Matched on the code alone, so the current speed is reported even if its capability bit is
    // not in the mask.
    if (speed == s.code) *curr_speed = s.reportBit;
  }
  return ZVMAPI_OK;
}

// Reads the host's NVMe name into nqn, which must hold 257 bytes: up to 256 from the file and the
// terminator. Returns 106 when the file cannot be opened, with nqn untouched.
U32 get_host_nqn(char *nqn) {
  if (!nqn) return ZVMAPI_INVALID_PARAMETER;
  FILE *f = OrbnOpenInputStream(kHostNqnFile, ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
  if (!f) return 106;
  size_t n = fread(nqn, 1, 256, f);
  nqn[n] = '\0';
  // Measured again because a zero byte in the file ends the string earlier than the count fread
  // returned.
  n = strlen(nqn);
  if (n > 1 && nqn[n - 1] == '\n') nqn[n - 1] = '\0';
  fclose(f);
  return ZVMAPI_OK;
}

U32 get_ipv6_address(ADAPTER_INFO *pAdapter, char *ipv6) {
  if (!pAdapter || !ipv6) return ZVMAPI_INVALID_PARAMETER;
  char text[256];
  // The data part starts two bytes into a socket address, so six more reach byte 8, where an IPv6
  // socket address holds its address after the port and flow fields.
  const void *bytes = pAdapter->ipv6.Address.sa_data + 6;
  // The unspecified address "::" means none is assigned and is reported as not available. The
  // caller's buffer is written only on success and should hold 46 bytes, the longest IPv6 text
  // with its terminator.
  if (!inet_ntop(AF_INET6, bytes, text, sizeof text) || strcmp(text, "::") == 0) return ZVMAPI_ST_NOT_AVAILABLE;
  strcpy(ipv6, text);
  return ZVMAPI_OK;
}

int get_ipv4_address(const char *inf, char *ipv4) {
  int s = zvos_socket(AF_INET, SOCK_DGRAM, 0);
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  ifr.ifr_addr.sa_family = AF_INET;
  snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", inf ? inf : "");
  if (s >= 0) {
    zvos_ioctl(s, SIOCGIFADDR, &ifr);
    close(s);
  }
  // inet_ntoa returns a static buffer that its next call overwrites, so the text is copied out
  // straight away.
  const char *text = inet_ntoa(reinterpret_cast<struct sockaddr_in *>(&ifr.ifr_addr)->sin_addr);
  if (ipv4) strcpy(ipv4, text);
  printf("INF %s IPV4 %s\n", inf ? inf : "", text);
  return 0;
}

// Reads the first line of a file and strips trailing blanks and line ends. Returns 1 on success
// and 0 for bad arguments, a file that cannot be opened or an empty file. A line longer than len -
// 1 characters is cut, and a blank line counts as success with an empty string.
U32 ReadLineInternal(const char *pDir, const char *pFile, char *pBuf, size_t len) {
  if (!pDir || !pFile || !pBuf || len == 0) return 0;
  char path[4096];
  // snprintf returns the length it wanted to write, so a value at or above the buffer size means a
  // cut path, which would name a different file.
  if (snprintf(path, sizeof path, "%s/%s", pDir, pFile) >= static_cast<int>(sizeof path)) return 0;
  FILE *f = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, 0);
  if (!f) return 0;
  if (!fgets(pBuf, static_cast<int>(len), f)) {
    fclose(f);
    return 0;
  }
  size_t n = strlen(pBuf);
  // Works back from the end, so "abc \r\n" becomes "abc"; the n > 0 test stops it on a line made
  // of blanks alone.
  while (n > 0 && (pBuf[n - 1] == '\n' || pBuf[n - 1] == '\r' || pBuf[n - 1] == ' ' || pBuf[n - 1] == '\t'))
    pBuf[--n] = '\0';
  fclose(f);
  return 1;
}

// Answers 1 for whatever stat can reach, directories included, and 0 for an overlong path or a
// failed stat.
U32 DoesPathFileExists(const char *pDir, const char *pFile) {
  if (!pDir || !pFile) return 0;
  char path[4096];
  if (snprintf(path, sizeof path, "%s/%s", pDir, pFile) >= static_cast<int>(sizeof path)) return 0;
  struct stat st;
  return zvos_stat(path, &st) == 0 ? 1 : 0;
}

// Collects the part and serial numbers from the firmware's VPD tags, then the module's identity
// and diagnostics. The caller sets fwinfo->version beforehand and gives pn and sn 256 bytes each.
// If the module cannot be decoded, the cleared structures and the caller's IsQSFP and Connector
// values stand, and the decode status is returned.
U32 get_sfp_fw_info_per_func(ADAPTER_INFO *pAdapter, JSONSFPInfo *SFPInfo, JSONSFPDiagData *Diag,
                             ZV_FW_INFO_867XX_EX *fwinfo, char *pn, char *sn, char *media_type, QSFPDiagData *QDiag,
                             U8 *IsQSFP, U8 *Connector) {
  if (!pAdapter || !SFPInfo || !Diag || !fwinfo || !pn || !sn || !media_type) return ZVMAPI_INVALID_PARAMETER;
  ZV_DMIDATA record;
  memset(&record, 0, sizeof record);
  record.version = 1;
  memset(SFPInfo, 0, sizeof *SFPInfo);
  memset(Diag, 0, sizeof *Diag);
  memset(QDiag, 0, sizeof *QDiag);
  // A firmware query failure does not end the function: pn and sn keep the caller's contents and
  // the module is still read.
  if (Get867XXFwInfoEx(pAdapter, fwinfo) == 0) {
    if (fwinfo->vpd.no_tags == 0) LogMsg(ZVMAPI_LOG_DEBUG, "get_sfp_fw_info_per_func() VPD Tags Zero\n");
    // Bounds the walk whatever the firmware reports: a count of 25 is handled as 20.
    const U32 tags = fwinfo->vpd.no_tags < 20 ? fwinfo->vpd.no_tags : 20;
    for (U32 i = 0; i < tags; ++i) {
      ZV_867XX_VPD_TAG_INFO_T &t = fwinfo->vpd.vpd_tags[i];
      // The tags are terminated before use, since the comparisons and %s below would otherwise run
      // past a field that is completely filled.
      t.tag_name[sizeof t.tag_name - 1] = 0;
      t.tag_data[sizeof t.tag_data - 1] = 0;
      const char *name = reinterpret_cast<const char *>(t.tag_name);
      const char *data = reinterpret_cast<const char *>(t.tag_data);
      LogMsg(ZVMAPI_LOG_INFO, "get_sfp_fw_info_per_func() tag_name (%s)\r\n", name);
      LogMsg(ZVMAPI_LOG_INFO, "get_sfp_fw_info_per_func() tag_len (%d)\r\n", t.tag_len);
      LogMsg(ZVMAPI_LOG_INFO, "get_sfp_fw_info_per_func() tag_data (%s)\r\n", data);
      // The name is matched without regard to case, and if a tag occurs twice the later one wins.
      if (strcasecmp(name, "PN") == 0) snprintf(pn, 256, "%s", data);
      if (strcasecmp(name, "SN") == 0) snprintf(sn, 256, "%s", data);
    }
  }
  ZV_STATUS st = B4_SFP_Decode_Cmd(pAdapter, &record);
  if (st != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "get_sfp_fw_info_per_func() B4_SFP_Decode_Cmd() Failed %d\r\n", static_cast<int>(st));
    printf("get_sfp_fw_info_per_func() B4_SFP_Decode_Cmd() Failed %d\r\n", static_cast<int>(st));
    // The media type comes from the adapter record and not from the module, so it can be filled in
    // even though the decode failed.
    get_media_type(static_cast<int>(pAdapter->media_type), media_type);
    return st;
  }
  const U8 id = record.dataA0[0];
  LogMsg(ZVMAPI_LOG_INFO, "SFP Type 0x%X 0x%X\n", id, id);
  GetSFPDataJSON(record, SFPInfo, Diag, QDiag);
  // The identifier byte chooses the memory layout: for these four values the connector code is at
  // byte 130, for others at byte 2.
  if (id == 0x0C || id == 0x0D || id == 0x11 || id == 0x12) {
    *IsQSFP = 1;
    *Connector = record.dataA0[130];
    LogMsg(ZVMAPI_LOG_INFO, "This is QSFP\n");
  } else {
    *IsQSFP = 0;
    *Connector = record.dataA0[2];
    LogMsg(ZVMAPI_LOG_INFO, "Normal SFP Installed\n");
  }
  get_media_type(static_cast<int>(pAdapter->media_type), media_type);
  return ZVMAPI_OK;
}

// Writes the "adapterport" object with its two nested objects, inside the host object the caller
// has left open. The structures arrive by value, so changes made here do not reach the caller.
void add_adapter_port_entry_json(FILE *fp, ADAPTER_INFO *pAdapter, JSONSFPInfo SFPInfo, JSONSFPDiagData Diag,
                                 ZV_FW_INFO_867XX_EX fwinfo, char *pn, char *sn, U32 link, U32 supported_speeds,
                                 U32 curr_speed, char *media_type, QSFPDiagData Qdata, U8 isQSFP, char *ipv6,
                                 U8 Connector) {
  // Forces an end on the version strings, which are printed as C strings below.
  fwinfo.wbi_ver[sizeof fwinfo.wbi_ver - 1] = 0;
  fwinfo.wba_ver[sizeof fwinfo.wba_ver - 1] = 0;
  fprintf(fp, "%12s\"adapterport\": {\n", "");
  add_adapter_port_info(fp, "interfacename", svc(pAdapter));
  add_adapter_port_info(fp, "ipv4", "");
  add_adapter_port_info(fp, "ipv6", ipv6);
  add_adapter_port_info(fp, "vendor", kVendor);
  add_adapter_port_info(fp, "manufacturer", kVendor);
  add_adapter_port_info(fp, "model", pn);
  add_adapter_port_info(fp, "serialnumber", sn);
  add_adapter_port_info(fp, "transporttype", media_type);
  add_adapter_port_info(fp, "driverversion", reinterpret_cast<const char *>(pAdapter->adapter.driver_version));
  add_adapter_port_info(fp, "firmwareversion", reinterpret_cast<const char *>(fwinfo.wbi_ver));
  add_adapter_port_info(fp, "bootbiosversion", reinterpret_cast<const char *>(fwinfo.wba_ver));
  add_adapter_port_info_bin(fp, "status", link);
  add_adapter_port_info_bin(fp, "supportedspeed", supported_speeds);
  add_adapter_port_info_bin(fp, "currentspeed", curr_speed);
  fprintf(fp, "%16s\"sfpdata\": {\n", "");
  // The form factor supplies the high part and the connector code the low byte of
  // "transceivertype": 0x100 with connector 7 is 0x107, written as 263. With an isQSFP of 2 the
  // high part is 0.
  const U32 form = isQSFP == 0 ? 0x100u : isQSFP == 1 ? 0x200u : 0u;
  LogMsg(ZVMAPI_LOG_INFO, "add_adapter_port_entry_json() sfp_type 0x%X connector 0x%X\n", form, Connector);
  LogMsg(ZVMAPI_LOG_INFO, "add_adapter_port_entry_json ()sfp_type 0x%X\n", form + Connector);
  add_sfp_info_bin(fp, "transceivertype", form + Connector, 1);
  add_sfp_info(fp, "vendor", SFPInfo.vendor, 1);
  add_sfp_info(fp, "partnumber", SFPInfo.partnumber, 1);
  add_sfp_info(fp, "serialnumber", SFPInfo.serialnumber, 1);
  add_sfp_info(fp, "revisionnumber", SFPInfo.revisionnumber, 1);
  // Last member of "sfpdata", hence no comma; the closing brace carries one because
  // "sfpdiagnostics" follows.
  add_sfp_info(fp, "manufacturedate", SFPInfo.manufacturedate, 0);
  fprintf(fp, "%16s},\n", "");
  fprintf(fp, "%16s\"sfpdiagnostics\": {\n", "");
  diagnostics(fp, Diag, Qdata, isQSFP);
  fprintf(fp, "%16s}\n", "");
  fprintf(fp, "%12s}\n", "");
}

// Writes the host block, then the port whose service name matches. Host facts that cannot be read
// become empty strings and do not stop the report.
U32 create_json_response(FILE *fp, U32 count, const char *service_name) {
  if (!fp || count == 0) return ZVMAPI_INVALID_PARAMETER;
  struct utsname u;
  memset(&u, 0, sizeof u);
  int rc = zvos_uname(&u);
  if (rc != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "create_json_response() uname() Failed %d", rc);
    // Cleared again, so that sysname prints as an empty string whatever the failed call left
    // behind.
    memset(&u, 0, sizeof u);
  }
  // One byte more than gethostname is told about, so a name that fills all 256 bytes is still
  // terminated.
  char host[257] = {0};
  rc = zvos_gethostname(host, 256);
  if (rc != 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "create_json_response() gethostname() Failed %d", rc);
    host[0] = '\0';
  }
  char osVersion[256] = {0};
  int major = 0, minor = 0, build = 0;
  if (GetVmwareEsxiVersion(&major, &minor, &build) == 0)
    snprintf(osVersion, sizeof osVersion, "VMware ESXi %d.%d.%d", major, minor, build);
  char nqn[257] = {0};
  U32 st = get_host_nqn(nqn);
  if (st != 0) LogMsg(ZVMAPI_LOG_DEBUG, "create_json_response() get_host_nqn Failed %d", static_cast<int>(st));

  fputs("{\n   \"jsonrpc\": \"1.0\",\n   \"result\": {\n        \"host\": {\n", fp);
  add_host_info(fp, "name", host);
  add_host_info(fp, "os", u.sysname);
  add_host_info(fp, "osversion", osVersion);
  // The comma of "nqn" depends on whether a port follows.
  member(fp, 12, "nqn", quoted(nqn), false, false);

  // The caller released this lock before the call, so the library's state is tested again before
  // the list is walked.
  LockEnter(xmapi.global_lock);
  if (ZVmapiIsInitialized() != ZVMAPI_OK) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_INFO, "ZVmapiGetOEMRequestedInfo() return ZVMAPI_ZVMAPI_NOT_INITIALIZED");
    fputc('\n', fp);
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  ADAPTER_INFO *match = nullptr;
  for (ADAPTER_INFO *p = xmapi.phy_list_head; p; p = p->next) {
    LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetOEMRequestedInfo()\r\n");
    if (p->adapter.nic_type != ZV_NIC_867XX) continue;
    // The first port with the name is kept; later ones do not replace it.
    if (!match && service_name && strcmp(svc(p), service_name) == 0) match = p;
  }
  // The port's reads reach the driver: never under the library lock.
  LockLeave(xmapi.global_lock);

  if (!match) {
    // Ends the "nqn" line without a comma, since no member follows it in the host object.
    fputc('\n', fp);
  } else {
    fputs(",\n", fp);
    JSONSFPInfo sfp;
    JSONSFPDiagData diag;
    QSFPDiagData qdiag;
    static ZV_FW_INFO_867XX_EX fw;  // large: kept off the stack
    char pn[256] = {0}, sn[256] = {0}, media[256] = {0}, ipv6[256] = {0};
    memset(&sfp, 0, sizeof sfp);
    memset(&diag, 0, sizeof diag);
    memset(&qdiag, 0, sizeof qdiag);
    // Static storage keeps the previous call's data, so it is cleared here; the version is set
    // afterwards or it would be wiped.
    memset(&fw, 0, sizeof fw);
    // 2 is neither of the values a decoded module sets, so if the read fails the report shows a
    // transceiver type of 0.
    U8 isQsfp = 2, connector = 0;
    fw.version = 5;
    // The status is not examined: when the module cannot be read, the port is still reported with
    // the cleared module fields.
    get_sfp_fw_info_per_func(match, &sfp, &diag, &fw, pn, sn, media, &qdiag, &isQsfp, &connector);
    const U32 link = match->link_status == ZV_LINK_UP ? 1 : 0;
    U32 speeds = 0, current = 0;
    port_speed_info(match->speed_cap_mask, match->line_speed, &speeds, &current);
    st = get_ipv6_address(match, ipv6);
    if (st != 0) {
      LogMsg(ZVMAPI_LOG_DEBUG, "create_json_response() get_ipv6_address() Failed %d", static_cast<int>(st));
      ipv6[0] = '\0';
    }
    add_adapter_port_entry_json(fp, match, sfp, diag, fw, pn, sn, link, speeds, current, media, qdiag, isQsfp, ipv6,
                                connector);
  }
  fputs("        }\n    }\n}\n", fp);
  return ZVMAPI_OK;
}

// Checks the handle, creates the report file and returns the status of the writing. File errors
// come back as 106, an unknown handle as 4.
ZV_STATUS ZVmapiGetOEMRequestedInfo(U32 handle, const char *filename) {
  if (!filename) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOEMRequestedInfo() return ZVMAPI_INVALID_PARAMETER\r\n");
    return ZVMAPI_INVALID_PARAMETER;
  }
  LockEnter(xmapi.global_lock);
  if (ZVmapiIsInitialized() != ZVMAPI_OK) {
    LockLeave(xmapi.global_lock);
    return ZVMAPI_ZVMAPI_NOT_INITIALIZED;
  }
  ADAPTER_INFO copy;
  // The copy holds the service name, so it can be used after the lock is released and the list may
  // change.
  ADAPTER_INFO *rec = FindAdapter(handle, xmapi.phy_list_head, &copy);
  if (!rec) {
    LockLeave(xmapi.global_lock);
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOEMRequestedInfo(): invalid adapter handle");
    return 4;
  }
  // If this stays zero, create_json_response returns an invalid parameter status before it writes
  // anything.
  U32 count = 0;
  for (ADAPTER_INFO *p = xmapi.phy_list_head; p; p = p->next) {
    LogMsg(ZVMAPI_LOG_INFO, "Enter ZVmapiGetOEMRequestedInfo()\r\n");
    if (p->adapter.nic_type == ZV_NIC_867XX) ++count;
  }
  LockLeave(xmapi.global_lock);
  LogMsg(ZVMAPI_LOG_INFO, "867xx func  count %d %s\n", static_cast<int>(count), svc(&copy));
  // The caller's path: a new private file, never a link someone left there.
  zvos_unlink(filename);
  // The exclusive flag makes the open fail if something reappears at the path after the unlink,
  // and mode 0600 limits the file to its owner.
  int fd = zvos_open(filename, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ZVmapiGetOEMRequestedInfo() cannot create %s (%d)", filename, errno);
    return 106;
  }
  // The stream mode has to agree with the descriptor, which was opened for reading and appending.
  FILE *fp = fdopen(fd, "a+");
  if (!fp) {
    // Without a stream the descriptor still belongs to this function; once fdopen succeeds, fclose
    // closes it.
    zvos_close(fd);
    return 106;
  }
  U32 st = create_json_response(fp, count, svc(&copy));
  // Read before fclose, after which the stream may no longer be touched.
  const bool failed = ferror(fp) != 0;
  // Buffered text can fail to reach the disk as late as the close, for example when it is full.
  // Such a failure replaces a success status with 106, but an earlier error is kept.
  if (fclose(fp) != 0 || failed) return st == ZVMAPI_OK ? 106u : st;
  return st;
}

}  // extern "C"
