// The 867xx iSCSI boot staging file "/tmp/ISCSIBootCfg_<port>": its seeding from the port's
// block, its read-back over the block, and the three editors that stage their options in it.
#include <arpa/inet.h>
#include <ctype.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "CmdGroupHelpers.h"
#include "CmdStatus.h"
#include "FCoEBootCfgShared.h"
#include "FileOps.h"
#include "ISCSIBootCfgShared.h"
#include "OrbnDebug.h"
#include "PhysicalPortISCSIBootCfg867xxCmdsProcessor.h"

namespace {

// Names the class in the traces of the free functions too, as they have no class of their own.
const char kCls[] = "PhysicalPortISCSIBootCfg867xxCmdsProcessor";

const char OUT_ENABLED[] = "Enabled";
const char OUT_DISABLED[] = "Disabled";
const char STR_ISCSI[] = "iSCSI";
const char STR_NONE[] = "None";
const char STR_OFFLOAD[] = "Offload";
const char STR_NON_OFFLOAD[] = "Non-Offload";
const char STR_IPV6[] = "IPv6";
const char STR_IPV4[] = "IPv4";

// SeedKeys, the option rows and ReadISCSIBootCfgFile share these names, so a renamed key changes
// writer and reader together. A file staged under the old name would then no longer be matched.
const char KEY_BOOT_PROTOCOL[] = "BootProtocol";
const char KEY_BOOT_MODE[] = "BootMode";
const char KEY_TCPIP_DHCP[] = "TCPIPParametersViaDHCP";
const char KEY_ISCSI_DHCP[] = "iSCSIParametersViaDHCP";
const char KEY_CHAP[] = "CHAPAuthentication";
const char KEY_MUTUAL_CHAP[] = "MutualCHAP";
const char KEY_VENDOR_ID[] = "DHCPVendorID";
const char KEY_DHCP_TIMEOUT[] = "DHCPRequestTimeout";
const char KEY_LOGIN_TIMEOUT[] = "TargetLoginTimeout";
const char KEY_IP_VERSION[] = "IPVersion";
const char KEY_IPV4_FALLBACK[] = "IPv4Fallback";
const char KEY_VLAN[] = "Vlan";
const char KEY_VLAN_ID[] = "VLANID";
const char KEY_REDIRECT[] = "AddressRedirect";
const char KEY_INIT_IP[] = "InitiatorIPAddress";
const char KEY_SUBNET[] = "SubnetMask";
const char KEY_GATEWAY[] = "DefaultGateway";
const char KEY_DNS1[] = "PrimaryDNS";
const char KEY_DNS2[] = "SecondaryDNS";
const char KEY_INIT_NAME[] = "InitiatoriSCSIName";
const char KEY_INIT_CHAP_ID[] = "InitiatorCHAPID";
const char KEY_INIT_SECRET[] = "InitiatorCHAPSecret";
// Endings of the per-target keys. FCoETargetKey joins one with target number 0 or 1, so the same
// seven endings serve both targets.
const char SUF_CONNECT[] = "Connect";
const char SUF_IP[] = "IPAddress";
const char SUF_PORT[] = "TCPPort";
const char SUF_LUN[] = "BootLUN";
const char SUF_NAME[] = "iSCSIName";
const char SUF_CHAP_ID[] = "CHAPID";
const char SUF_SECRET[] = "CHAPSecret";

// The boot protocol value for iSCSI. Seeding writes "iSCSI" for it, and the read-back turns that
// word into 4 and any other word into 0.
const U32 kIscsiBoot = 4;
// Returned by the read-back when the staging file itself is refused, to be told apart from a bad
// value in it.
const U32 kFileError = 19;

// Keys whose values are never traced.
bool IsSecretKey(const OrbnStringT<char>& key) {
  const char* k = key.c_str();
  // The length test guards the pointer arithmetic: k + n - s stays inside the key only when the
  // key is longer than the ending. The ending covers the secrets of both targets, whatever
  // FCoETargetKey puts before it.
  const size_t n = strlen(k), s = strlen(SUF_SECRET);
  return strcmp(k, KEY_INIT_SECRET) == 0 || (n > s && strcmp(k + n - s, SUF_SECRET) == 0);
}

// A null fn traces nothing.
void TraceKey(const char* fn, const OrbnStringT<char>& key, const OrbnStringT<char>& value) {
  if (fn == nullptr) return;
  if (IsSecretKey(key))
    OrbnDebug::Print(1, "%s::%s: Key=%s", kCls, fn, key.c_str());
  else
    OrbnDebug::Print(1, "%s::%s: Key=%s, Value=%s", kCls, fn, key.c_str(), value.c_str());
}

// A key staged twice keeps the later value. The trace goes through TraceKey, so a secret can be
// staged here without its value being printed.
void Stage(FCoEStagedKeys& keys, const OrbnStringT<char>& key, const OrbnStringT<char>& value, const char* fn) {
  keys[key] = value;
  TraceKey(fn, key, value);
}

// Prints the 32 bits as a signed number: 5 gives "5", and 0xFFFFFFFF gives "-1".
OrbnStringT<char> Signed(U32 v) {
  OrbnStringT<char> t;
  t.Format("%d", static_cast<int>(v));
  return t;
}

// Replaces just the masked bits, for words that hold two values. With word 0x00140005, mask 0xFFFF
// and value 30 the result is 0x0014001E: the upper half stays. The value must already be shifted
// into place, and bits outside the mask are dropped.
void SetBits(U32& word, U32 mask, U32 value) { word = (word & ~mask) | (value & mask); }

// The enable rule: "Enabled" sets, "Disabled" clears, any other word leaves the bit.
void ApplyEnabled(const OrbnStringT<char>& v, U32& word, U32 mask) {
  if (v.CompareNoCase(OUT_ENABLED) == 0)
    word |= mask;
  else if (v.CompareNoCase(OUT_DISABLED) == 0)
    word &= ~mask;
}

// A staged text into a fixed field: zero-filled, no terminator when full.
void CopyText(const OrbnStringT<char>& v, U8* field, size_t width) {
  // Clearing the whole field first removes the rest of a longer old text. With a width of 16, a
  // text of 16 characters fills the field without a terminator, and one of 20 keeps its first 16,
  // so readers of the field must go by its width.
  memset(field, 0, width);
  const size_t n = strlen(v.c_str());
  memcpy(field, v.c_str(), n < width ? n : width);
}

// An IPv6 address in one of the standard text forms ("2001:db8::7", eight groups of up to
// four digits, "::ffff:192.0.2.1"), as the system reads them.
bool StandardIpv6(const char* text, U8* out) {
  struct in6_addr a;
  // Parsed into a local, so out is untouched when the text is refused. "2001:db8::7" gives the
  // bytes 20 01 0D B8, eleven zeros and 07. Sixteen groups of two digits are not a standard form
  // and are left to the scan by the callers.
  if (strchr(text, ':') == nullptr || inet_pton(AF_INET6, text, &a) != 1) return false;
  memcpy(out, &a, 16);
  return true;
}

// Group by group as the address texts are scanned; bytes after the first group that does
// not match keep their values. An IPv6 address in a standard form is taken whole.
void ScanAddress(const OrbnStringT<char>& v, U8* v4, U8* v6, bool ipv6) {
  // Only the array of the chosen version is written; the other one keeps its bytes. For IPv4,
  // "10.0.x.1" sets the first two bytes to 10 and 0 and leaves the last two as they were, which is
  // why the read-back also asks IsAddressWord.
  if (ipv6 && StandardIpv6(v.c_str(), v6)) return;
  if (ipv6)
    sscanf(v.c_str(),
           "%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:%02hhX:"
           "%02hhX",
           &v6[0], &v6[1], &v6[2], &v6[3], &v6[4], &v6[5], &v6[6], &v6[7], &v6[8], &v6[9], &v6[10], &v6[11], &v6[12],
           &v6[13], &v6[14], &v6[15]);
  else
    sscanf(v.c_str(), "%hhu.%hhu.%hhu.%hhu", &v4[0], &v4[1], &v4[2], &v4[3]);
}

// An address word in a form the read-back parses: four decimal groups of 0 to 255; or
// sixteen hexadecimal groups of one or two digits, or a standard IPv6 text.
bool IsAddressWord(const OrbnStringT<char>& v, bool ipv6) {
  U8 bytes[16];
  if (ipv6 && StandardIpv6(v.c_str(), bytes)) return true;
  const char* p = v.c_str();
  const int groups = ipv6 ? 16 : 4;
  for (int g = 0; g < groups; ++g) {
    // At the end of the text the terminator is no separator, so a short address returns here and p
    // does not run past the end.
    if (g > 0 && *p++ != (ipv6 ? ':' : '.')) return false;
    int digits = 0;
    unsigned value = 0;
    while (ipv6 ? isxdigit(static_cast<unsigned char>(*p)) : isdigit(static_cast<unsigned char>(*p))) {
      // Caps the length before the digit is added: "0010.0.0.1" fails at its fourth digit, and
      // value cannot overflow.
      if (++digits > (ipv6 ? 2 : 3)) return false;
      value = value * 10 + static_cast<unsigned>(*p - '0');
      ++p;
    }
    if (digits == 0 || (!ipv6 && value > 255)) return false;
  }
  // Whatever follows the last group, a blank or a fifth group, makes the word invalid.
  return *p == '\0';
}

bool HasLineEnd(const OrbnStringT<char>& v) { return strpbrk(v.c_str(), "\r\n") != nullptr; }

// A text the read-back would cut: a blank, a line end or "#".
bool WouldBeCut(const OrbnStringT<char>& v) {
  for (const char* p = v.c_str(); *p != '\0'; ++p)
    if (isspace(static_cast<unsigned char>(*p)) || *p == '#') return true;
  return false;
}

OrbnStringT<char> Decimal(unsigned long long v) {
  OrbnStringT<char> t;
  t.Format("%llu", v);
  return t;
}

// The rows of an option table.
enum Rule { kWord, kEnable, kNumber, kVendorId, kBootMode, kAddress, kText, kLun };

// One row serves three uses: the command line words in WordsOf, the edit in EditFile and the test
// of a staged file in CheckISCSIBootCfgFile. For the general and initiator tables key is the whole
// key; for targets it is an ending. A kText or kVendorId row needs a trace, since ApplyRule prints
// it without a test for null.
struct Option {
  const char *longWord, *shortWord, *key;
  Rule rule;
  size_t limit;       // the longest text accepted, or the largest number
  const char* trace;  // the refusal of a longer text
  const char* const* words = nullptr;  // kWord: the words taken, in the spelling staged
};

// The null at the end stops the loops over the words, so it has to stay last.
const char* const kProtocolWords[] = {STR_ISCSI, STR_NONE, nullptr};
const char* const kIpVersionWords[] = {STR_IPV4, STR_IPV6, nullptr};

// The editors' rows, in the order their options are looked up.
const Option kGeneralRows[] = {
    {"--boot-protocol", "-o", KEY_BOOT_PROTOCOL, kWord, 0, nullptr, kProtocolWords},
    {"--boot-mode", "-m", KEY_BOOT_MODE, kBootMode, 0, nullptr},
    {"--tcpip-via-dhcp", "-c", KEY_TCPIP_DHCP, kEnable, 0, nullptr},
    {"--iscsi-via-dhcp", "-s", KEY_ISCSI_DHCP, kEnable, 0, nullptr},
    {"--chap-authentication", "-a", KEY_CHAP, kEnable, 0, nullptr},
    {"--mutual-chap", "-u", KEY_MUTUAL_CHAP, kEnable, 0, nullptr},
    {"--dhcp-vendor-id", "-d", KEY_VENDOR_ID, kVendorId, 256,
     "DHCP Vendor Id string length > max allowed 256 bytes"},
    {"--dhcp-request-timeout", "-r", KEY_DHCP_TIMEOUT, kNumber, 65535, nullptr},
    {"--target-login-timeout", "-g", KEY_LOGIN_TIMEOUT, kNumber, 65535, nullptr},
    {"--ip-version", "-v", KEY_IP_VERSION, kWord, 0, nullptr, kIpVersionWords},
    {"--ipv4-fallback", "-f", KEY_IPV4_FALLBACK, kEnable, 0, nullptr},
    {"--vlan", "-n", KEY_VLAN, kEnable, 0, nullptr},
    {"--vlan-id", "-l", KEY_VLAN_ID, kNumber, 4094, nullptr},
    {"--address-redirect", "-e", KEY_REDIRECT, kEnable, 0, nullptr},
};
// Short words are unique within a table, not across tables: "-a" is the IP address here but CHAP
// authentication in the general rows, and "-d" is the secondary DNS here but the CHAP ID for a
// target. An editor therefore looks up its own table alone.
const Option kInitiatorRows[] = {
    {"--ip-address", "-a", KEY_INIT_IP, kAddress, 0, nullptr},
    {"--subnet-mask", "-m", KEY_SUBNET, kAddress, 0, nullptr},
    {"--default-gateway", "-g", KEY_GATEWAY, kAddress, 0, nullptr},
    {"--primary-dns", "-p", KEY_DNS1, kAddress, 0, nullptr},
    {"--secondary-dns", "-d", KEY_DNS2, kAddress, 0, nullptr},
    {"--iscsi-name", "-q", KEY_INIT_NAME, kText, 223, "Initiator iSCSI Name string length > max allowed 223 bytes"},
    {"--chap-id", "-c", KEY_INIT_CHAP_ID, kText, 256, "CHAP ID string length > max allowed 256 bytes"},
    {"--chap-secret", "-w", KEY_INIT_SECRET, kText, 16, "CHAP Secret string length > max allowed 16 bytes"},
};
// The keys here are endings, so these rows must be used with a target number of 0 or 1; EditFile
// and the check add it through FCoETargetKey.
const Option kTargetRows[] = {
    {"--connect", "-c", SUF_CONNECT, kEnable, 0, nullptr},
    {"--ip-address", "-a", SUF_IP, kAddress, 0, nullptr},
    {"--tcp-port", "-p", SUF_PORT, kNumber, 65535, nullptr},
    {"--boot-lun", "-l", SUF_LUN, kLun, 0, nullptr},
    {"--iscsi-name", "-q", SUF_NAME, kText, 128, "iSCSI Name string length > max allowed 128 bytes"},
    {"--chap-id", "-d", SUF_CHAP_ID, kText, 256, "Target CHAP ID string length > max allowed 256 bytes"},
    {"--chap-secret", "-w", SUF_SECRET, kText, 16, "Target CHAP Secret string length > max allowed 16 bytes"},
};

// Applies one row's rule: 0 and the text to stage, or the refusal. A value the row does not
// take (a word outside its list, a number outside its range) is refused, never staged.
U32 ApplyRule(const Option& o, const OrbnStringT<char>& v, bool ipv6, const char* fn, OrbnStringT<char>& text) {
  // Tested before the rules, for every row, since a line end inside a value would break up its
  // entry in the staging file. The message names the option and not the value, which may be a
  // secret.
  if (HasLineEnd(v)) {
    OrbnDebug::Print(4, "%s::%s: %s holds a line end", kCls, fn, o.longWord);
    ReportRefusal(o.longWord, "the value holds a line end");
    return CMD_INVALID_PARAM;
  }
  // The refusal names the value, but never the value of a free text (a secret among them).
  auto invalid = [&](const std::string& takes) {
    OrbnDebug::Print(4, "%s::%s: %s value not valid", kCls, fn, o.longWord);
    ReportRefusal(v.c_str(), "%s takes %s", o.longWord, takes.c_str());
    return CMD_INVALID_PARAM;
  };
  std::string words;
  // Joins the row's words for the refusal text, such as "iSCSI or None". A row without words gives
  // an empty string, which its rule does not use.
  for (const char* const* w = o.words; w != nullptr && *w != nullptr; ++w) words += (words.empty() ? "" : " or ") + std::string(*w);
  unsigned long long n = 0;
  switch (o.rule) {
    case kWord:
    case kEnable: {
      // The word found is staged, not the argument as typed, so the file holds the table's
      // spelling whatever the case of the input.
      const char* word = o.rule == kWord ? ArgWordOf(v, o.words) : ArgEnableWord(v);
      if (word == nullptr) return invalid(o.rule == kWord ? words : "Enabled or Disabled");
      text = word;
      return 0;
    }
    case kNumber:
      // The limit itself is accepted: a VLAN ID of 4094 passes and 4095 is refused. The number is
      // then written afresh by Decimal, not copied from the argument.
      if (!ArgNumberAtMost(v, o.limit, n)) return invalid("a whole number from 0 to " + std::to_string(o.limit));
      text = Decimal(n);
      return 0;
    case kLun:
      // The range is the full 32 bits and fixed here, so the limit of 0 in the row has no effect.
      if (!ArgNumberAtMost(v, 0xFFFFFFFFull, n)) return invalid("a whole number from 0 to 4294967295");
      text = Signed(static_cast<U32>(n));
      return 0;
    case kBootMode:
      // Offload is a known word that this adapter does not take, so it gets its own code,
      // CMD_PARAM_ERROR. CheckISCSIBootCfgFile relies on that code to choose its message.
      if (v.CompareNoCase(STR_OFFLOAD) == 0) {
        OrbnDebug::Print(4, "%s::%s: Offload BootMode not supported for this 867xx adapter", kCls, fn);
        ReportRefusal(v.c_str(), "the boot mode Offload is not supported on this adapter");
        return CMD_PARAM_ERROR;
      }
      if (v.CompareNoCase(STR_NON_OFFLOAD) != 0) return invalid(STR_NON_OFFLOAD);
      text = STR_NON_OFFLOAD;
      return 0;
    case kAddress:
      if (!IsAddressWord(v, ipv6)) {
        OrbnDebug::Print(1, "%s::%s: Invalid %s parameter", kCls, fn, ipv6 ? STR_IPV6 : STR_IPV4);
        ReportRefusal(v.c_str(), "%s takes a whole %s address, as the staged IP version is", o.longWord,
                      ipv6 ? STR_IPV6 : STR_IPV4);
        return CMD_INVALID_PARAM;
      }
      text = v;
      return 0;
    case kVendorId:
    case kText:
      // Length comes before content, so a text that is too long and also holds a blank returns
      // CMD_ABOVE_MAXIMUM. A text of exactly the limit is accepted, and an empty one passes both
      // tests.
      if (strlen(v.c_str()) > o.limit) {
        OrbnDebug::Print(4, "%s::%s: %s", kCls, fn, o.trace);
        ReportRefusal(o.longWord, "takes at most %zu characters", o.limit);
        return CMD_ABOVE_MAXIMUM;
      }
      // Refused now, because the read-back would stop at that character and store a shortened
      // value without a word.
      if (WouldBeCut(v)) {
        OrbnDebug::Print(4, "%s::%s: %s holds a blank or \"#\"", kCls, fn, o.longWord);
        ReportRefusal(o.longWord, "the value may hold no blank and no \"#\"");
        return CMD_INVALID_PARAM;
      }
      text = v;
      return 0;
  }
  // Reached only by a rule that has no case above; every case returns.
  return CMD_INVALID_PARAM;
}

// Looks the rows up in table order, then writes the edit set in key order; a refused row
// writes nothing.
U32 EditFile(OrbnStringArray& args, const Option* rows, size_t count, int target, bool ipv6, const char* fn) {
  FCoEStagedKeys keys;
  for (size_t i = 0; i < count; ++i) {
    const Option& o = rows[i];
    OrbnStringT<char> v, text;
    // An option that was not given adds no key to the edit set, so the set holds just what the
    // user named.
    if (!CmdLineParser::GetCommandValueFromArgs(args, o.shortWord, o.longWord, v)) continue;
    const U32 st = ApplyRule(o, v, ipv6, fn, text);
    // Returns before the file is opened for writing, so one bad option among several keeps the
    // good ones from being staged too.
    if (st != 0) return st;
    // A negative target marks the tables whose keys are complete; with 0 or 1 the key is built
    // from the ending.
    Stage(keys, target < 0 ? OrbnStringT<char>(o.key) : FCoETargetKey(target, o.key), text, fn);
  }
  OrbnStringT<char> path;
  // args[0] is the port identifier that selects the file, so callers must have made sure that args
  // is not empty.
  U32 st = FileOps::GetStagingFilePath(FileOps::STAGING_ISCSI_BOOT_CFG, args[0], path);
  if (st == 0) st = WriteFCoEStagedKeys(path, keys, kCls, fn);
  if (st == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return st;
}

// The seven address keys of a block, in the form of the IP version.
// An editor's words: the identifier (and the target), then its rows' options; a free text
// may be empty.
CmdWords WordsOf(unsigned arguments, const Option* rows, size_t count, std::vector<CmdOption>& store) {
  // All options are added before data() is taken, because a growing vector may move its storage.
  // The result points into store, so store must outlive it and must not be changed afterwards.
  for (size_t i = 0; i < count; ++i)
    store.push_back({rows[i].longWord, rows[i].shortWord, rows[i].rule == kText || rows[i].rule == kVendorId});
  return {arguments, store.data(), store.size(), arguments == 1 ? "<port-id>" : "<port-id> <target>"};
}

// Shared by SeedKeys and RestageAddresses, so both write the same keys: five for the initiator and
// one for each target. Both forms of an address are passed on, and the flag picks the one turned
// into text.
void StageAddresses(FCoEStagedKeys& keys, const nvm_iscsi_block& b, bool ipv6, const char* fn) {
  const nvm_iscsi_initiator& ini = b.initiator;
  Stage(keys, KEY_INIT_IP, ISCSIAddressText(ini.ipv4.addr, ini.ipv6.addr, ipv6), fn);
  Stage(keys, KEY_SUBNET, ISCSIAddressText(ini.ipv4.subnet_mask, ini.ipv6.subnet_mask, ipv6), fn);
  Stage(keys, KEY_GATEWAY, ISCSIAddressText(ini.ipv4.gateway, ini.ipv6.gateway, ipv6), fn);
  Stage(keys, KEY_DNS1, ISCSIAddressText(ini.ipv4.primary_dns, ini.ipv6.primary_dns, ipv6), fn);
  Stage(keys, KEY_DNS2, ISCSIAddressText(ini.ipv4.secondary_dns, ini.ipv6.secondary_dns, ipv6), fn);
  for (int n = 0; n < 2; ++n)
    Stage(keys, FCoETargetKey(n, SUF_IP), ISCSIAddressText(b.target[n].ipv4_addr, b.target[n].ipv6_addr, ipv6), fn);
}

// The staged IP version: IPv6 only when the file says so.
bool StagedIpv6(OrbnStringArray& args, const char* fn) {
  OrbnStringT<char> path, v;
  // No path, no file or no version key all end as IPv4, so an address edit on them is checked
  // against the four-group form. args[0] is read, so the caller tests for an empty array first.
  if (FileOps::GetStagingFilePath(FileOps::STAGING_ISCSI_BOOT_CFG, args[0], path) != 0 ||
      ReadFCoEStagedKey(path, KEY_IP_VERSION, v) != 1)
    return false;
  const bool ipv6 = v.CompareNoCase(STR_IPV6) == 0;
  OrbnDebug::Print(1, "%s::%s: IPv6 Version=%d", kCls, fn, ipv6 ? 1 : 0);
  return ipv6;
}

// Cannot be mistaken for a real protocol here, as 4 is iSCSI. The check passes it, having no
// protocol value at hand, and its seeded keys then lack the boot protocol.
const U32 kUnknownBootProtocol = 0xFFFFFFFFu;

// The keys an edit seeds from the port's block (the boot protocol unless it is unknown).
void SeedKeys(FCoEStagedKeys& keys, U8 portIndex, const nvm_iscsi_cfg& cfg, U32 bootProtocol, const char* fn) {
  const nvm_iscsi_block& b = cfg.block[portIndex];
  const nvm_iscsi_generic& g = b.generic;
  const nvm_iscsi_initiator& ini = b.initiator;
  // The flag masks in this function and those in ReadISCSIBootCfgFile describe the same bits and
  // have to be changed together; otherwise a seeded file would not read back to the block it came
  // from.
  const bool ipv6 = (g.ctrl_flags & 0x08) != 0;
  // The CHAP secrets stay in NVRAM: only an edit that names one stages it.
  if (bootProtocol != kUnknownBootProtocol)
    Stage(keys, KEY_BOOT_PROTOCOL, bootProtocol == kIscsiBoot ? STR_ISCSI : STR_NONE, fn);
  // The low four bits of the id hold a function number. When it equals the port index the mode is
  // Non-Offload: on port 1, an id ending in 1 is Non-Offload and one ending in 3 is Offload.
  Stage(keys, KEY_BOOT_MODE, (b.id & 0xF) == portIndex ? STR_NON_OFFLOAD : STR_OFFLOAD, fn);
  Stage(keys, KEY_TCPIP_DHCP, ISCSIEnabledText(g.ctrl_flags, 0x02), fn);
  Stage(keys, KEY_ISCSI_DHCP, ISCSIEnabledText(g.ctrl_flags, 0x04), fn);
  Stage(keys, KEY_CHAP, ISCSIEnabledText(g.ctrl_flags, 0x01), fn);
  Stage(keys, KEY_MUTUAL_CHAP, ISCSIEnabledText(g.ctrl_flags, 0x100), fn);
  Stage(keys, KEY_VENDOR_ID, ISCSIFieldText(g.dhcp_vendor_id, sizeof g.dhcp_vendor_id), fn);
  // One word holds both timeouts, the DHCP request in the low half and the target login in the
  // high half. From 0x00140005 come "5" here and "20" on the next line.
  Stage(keys, KEY_DHCP_TIMEOUT, Signed(g.timeout & 0xFFFF), fn);
  Stage(keys, KEY_LOGIN_TIMEOUT, Signed(g.timeout >> 16), fn);
  Stage(keys, KEY_IP_VERSION, ipv6 ? STR_IPV6 : STR_IPV4, fn);
  Stage(keys, KEY_IPV4_FALLBACK, ISCSIEnabledText(g.ctrl_flags, 0x10), fn);
  // The VLAN flag lies in the initiator's flags, although the option belongs to the general
  // editor. Mask 0x02 in the generic flags means something else, the TCP/IP parameters via DHCP.
  Stage(keys, KEY_VLAN, ISCSIEnabledText(ini.ctrl_flags, 0x02), fn);
  Stage(keys, KEY_VLAN_ID, Signed(ini.generic_cont0 & 0xFFFF), fn);
  Stage(keys, KEY_REDIRECT, ISCSIEnabledText(g.ctrl_flags, 0x80), fn);
  // The addresses take the form of the version staged above, so the file agrees with itself from
  // the start.
  StageAddresses(keys, b, ipv6, fn);
  Stage(keys, KEY_INIT_NAME, ISCSIFieldText(ini.initiator_name, sizeof ini.initiator_name), fn);
  Stage(keys, KEY_INIT_CHAP_ID, ISCSIFieldText(ini.chap_name, sizeof ini.chap_name), fn);
  for (int n = 0; n < 2; ++n) {
    const nvm_iscsi_target& t = b.target[n];
    Stage(keys, FCoETargetKey(n, SUF_CONNECT), ISCSIEnabledText(t.ctrl_flags, 0x01), fn);
    Stage(keys, FCoETargetKey(n, SUF_PORT), Signed(t.generic_cont0 & 0xFFFF), fn);
    // Only the first word of the LUN is staged, and the read-back writes only that word; the
    // others keep what the block holds.
    Stage(keys, FCoETargetKey(n, SUF_LUN), Signed(t.lun.value[0]), fn);
    Stage(keys, FCoETargetKey(n, SUF_NAME), ISCSIFieldText(t.target_name, sizeof t.target_name), fn);
    Stage(keys, FCoETargetKey(n, SUF_CHAP_ID), ISCSIFieldText(t.chap_name, sizeof t.chap_name), fn);
  }
}

}  // namespace

// Gives the command line words of an editor: 0 is general, 1 initiator, 2 target. The index is not
// tested, so it must be one of these. The tables are built on the first call and last until the
// program ends, so the reference may be kept.
const CmdWords& ISCSIBoot867xxEditWords(int editor) {
  // Declared apart from kWords because its entries point into these vectors, which therefore have
  // to live as long as it does.
  static std::vector<CmdOption> general, initiator, target;
  static const CmdWords kWords[] = {
      WordsOf(1, kGeneralRows, sizeof kGeneralRows / sizeof kGeneralRows[0], general),
      WordsOf(1, kInitiatorRows, sizeof kInitiatorRows / sizeof kInitiatorRows[0], initiator),
      WordsOf(2, kTargetRows, sizeof kTargetRows / sizeof kTargetRows[0], target),
  };
  return kWords[editor];
}

// Stages the present settings of one port, so the editors have a full file to change. portIndex
// picks the block in cfg and must be within it; cfg is not altered. A write error is returned as
// it came.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CreateISCSIBootCfgFile(OrbnStringT<char> path, U8 portIndex,
                                                                      const nvm_iscsi_cfg& cfg, U32 bootProtocol) {
  const char* fn = "CreateISCSIBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  FCoEStagedKeys keys;
  SeedKeys(keys, portIndex, cfg, bootProtocol, fn);
  const U32 st = WriteFCoEStagedKeys(path, keys, kCls, fn);
  if (st == 0) OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return st;
}

// Lays the staged values over the port's block. A key that is not in the file leaves its field
// alone, so the caller must fill cfg and bootProtocol with the present values first. The order of
// the steps matters twice: the file is tested before the block is touched, and the IP version is
// read before any address.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::ReadISCSIBootCfgFile(OrbnStringT<char> path,
                                                                    PHYSICAL_ADAPTER_R_INFO adapterInfo, U8 portIndex,
                                                                    nvm_iscsi_cfg& cfg, U32& bootProtocol,
                                                                    const ZV_867XX_NIC_PART_CFG& part,
                                                                    bool wholeAddresses) {
  const char* fn = "ReadISCSIBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  nvm_iscsi_block& b = cfg.block[portIndex];
  nvm_iscsi_generic& g = b.generic;
  nvm_iscsi_initiator& ini = b.initiator;
  OrbnStringT<char> v;
  bool refused = false;
  // Every lookup fills the same v, so a value must be used before the next call. It returns true
  // only for a key that is present; a result of -2 marks the file itself as refused.
  auto found = [&](const OrbnStringT<char>& key) {
    const int rc = ReadFCoEStagedKey(path, key.c_str(), v);
    if (rc == -2) refused = true;
    if (rc == 1) TraceKey(fn, key, v);
    return rc == 1;
  };
  // Values come from a file only its owner may have written.
  if (found(KEY_BOOT_PROTOCOL)) bootProtocol = v.CompareNoCase(STR_ISCSI) == 0 ? kIscsiBoot : 0;
  // Tested right after the first lookup, when nothing in the block or the protocol has been
  // changed yet.
  if (refused) {
    OrbnDebug::Print(4, "%s::%s: %s is not a private staging file", kCls, fn, path.c_str());
    return kFileError;
  }
  if (found(KEY_BOOT_MODE)) {
    // Non-Offload stores the port's own index as the function number, the same relation SeedKeys
    // tests.
    U32 f = portIndex;
    if (v.CompareNoCase(STR_OFFLOAD) == 0) {
      f = 0;
      const U32 ports = adapterInfo.max_phy_ports;
      // Functions are spread over the ports in turn: with 2 ports, port 1 owns functions 1, 3, 5
      // and so on up to 15. The first of them with the iSCSI capability is taken. The test for 0
      // ports prevents a division by zero, and 16 is as many as the four id bits can name.
      for (U32 i = 0; ports != 0 && i < 16; ++i)
        if (i % ports == portIndex && (part.func_cfg[i].func_cap & ZV_867XX_FUNC_ISCSI) != 0) {
          f = i;
          break;
        }
    }
    SetBits(b.id, 0xF, f);
  }
  if (found(KEY_TCPIP_DHCP)) ApplyEnabled(v, g.ctrl_flags, 0x02);
  if (found(KEY_ISCSI_DHCP)) ApplyEnabled(v, g.ctrl_flags, 0x04);
  if (found(KEY_CHAP)) ApplyEnabled(v, g.ctrl_flags, 0x01);
  if (found(KEY_MUTUAL_CHAP)) ApplyEnabled(v, g.ctrl_flags, 0x100);
  if (found(KEY_VENDOR_ID)) CopyText(v, g.dhcp_vendor_id, sizeof g.dhcp_vendor_id);
  if (found(KEY_DHCP_TIMEOUT)) SetBits(g.timeout, 0xFFFF, static_cast<U32>(strtoul(v.c_str(), nullptr, 10)));
  // Masked to 16 bits before the shift, so a larger number cannot spill over; 20 becomes
  // 0x00140000 and the DHCP timeout in the low half is kept.
  if (found(KEY_LOGIN_TIMEOUT))
    SetBits(g.timeout, 0xFFFF0000u, static_cast<U32>(strtoul(v.c_str(), nullptr, 10) & 0xFFFF) << 16);
  // Without the key the version, and so the form of the addresses, is the block's own.
  bool ipv6 = (g.ctrl_flags & 0x08) != 0;
  if (found(KEY_IP_VERSION)) {
    // Any word but "IPv6" means IPv4 here, and the flag in the block is set to agree with the form
    // in which the addresses below are parsed.
    ipv6 = v.CompareNoCase(STR_IPV6) == 0;
    SetBits(g.ctrl_flags, 0x08, ipv6 ? 0x08 : 0);
  }
  // An address that does not parse whole in the staged version would be stored half old,
  // half new: the apply refuses it.
  OrbnStringT<char> unparsed;
  // Uses ipv6 by reference, so it may be called only after the version is settled. It remembers
  // the first address that does not parse and goes on, so a caller that did not ask for whole
  // addresses still gets the other keys applied.
  auto address = [&](const OrbnStringT<char>& key, U8* v4, U8* v6) {
    if (!found(key)) return;
    ScanAddress(v, v4, v6, ipv6);
    if (unparsed.empty() && !IsAddressWord(v, ipv6)) unparsed.Format("%s=%s", key.c_str(), v.c_str());
  };
  if (found(KEY_IPV4_FALLBACK)) ApplyEnabled(v, g.ctrl_flags, 0x10);
  if (found(KEY_VLAN)) ApplyEnabled(v, ini.ctrl_flags, 0x02);
  if (found(KEY_VLAN_ID)) SetBits(ini.generic_cont0, 0xFFFF, static_cast<U32>(strtoul(v.c_str(), nullptr, 10)));
  if (found(KEY_REDIRECT)) ApplyEnabled(v, g.ctrl_flags, 0x80);
  address(KEY_INIT_IP, ini.ipv4.addr, ini.ipv6.addr);
  address(KEY_SUBNET, ini.ipv4.subnet_mask, ini.ipv6.subnet_mask);
  address(KEY_GATEWAY, ini.ipv4.gateway, ini.ipv6.gateway);
  address(KEY_DNS1, ini.ipv4.primary_dns, ini.ipv6.primary_dns);
  address(KEY_DNS2, ini.ipv4.secondary_dns, ini.ipv6.secondary_dns);
  if (found(KEY_INIT_NAME)) CopyText(v, ini.initiator_name, sizeof ini.initiator_name);
  if (found(KEY_INIT_CHAP_ID)) CopyText(v, ini.chap_name, sizeof ini.chap_name);
  // The secret is present only when an edit has staged it, as seeding leaves it out; without the
  // key the block keeps its old one.
  if (found(KEY_INIT_SECRET)) CopyText(v, ini.chap_password, sizeof ini.chap_password);
  for (int n = 0; n < 2; ++n) {
    nvm_iscsi_target& t = b.target[n];
    if (found(FCoETargetKey(n, SUF_CONNECT))) ApplyEnabled(v, t.ctrl_flags, 0x01);
    address(FCoETargetKey(n, SUF_IP), t.ipv4_addr, t.ipv6_addr);
    if (found(FCoETargetKey(n, SUF_PORT)))
      SetBits(t.generic_cont0, 0xFFFF, static_cast<U32>(strtoul(v.c_str(), nullptr, 10)));
    // strtoul takes a minus sign too, so the signed text that staging writes comes back unchanged:
    // "-1" gives 0xFFFFFFFF after the cast to 32 bits.
    if (found(FCoETargetKey(n, SUF_LUN))) t.lun.value[0] = static_cast<U32>(strtoul(v.c_str(), nullptr, 10));
    if (found(FCoETargetKey(n, SUF_NAME))) CopyText(v, t.target_name, sizeof t.target_name);
    if (found(FCoETargetKey(n, SUF_CHAP_ID))) CopyText(v, t.chap_name, sizeof t.chap_name);
    if (found(FCoETargetKey(n, SUF_SECRET))) CopyText(v, t.chap_password, sizeof t.chap_password);
  }
  // Tested at the end, when the block already holds the other staged values and the parsed part of
  // the bad address. On this return the caller must discard cfg and not write it.
  if (wholeAddresses && !unparsed.empty()) {
    ReportRefusal(path.c_str(), "%s is not an %s address", unparsed.c_str(), ipv6 ? STR_IPV6 : STR_IPV4);
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "%s::%s: Exiting", kCls, fn);
  return 0;
}

// Checks a staging file without changing cfg or the file's port block. From the option tables it
// builds a rule for what each key may hold and an edit test for what a new value may be, seeds a
// set of the port's present values for comparison, and leaves the verdict to CheckStagedFile.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::CheckISCSIBootCfgFile(const OrbnStringT<char>& path, U8 portIndex,
                                                                     const nvm_iscsi_cfg& cfg) {
  const char* fn = "CheckISCSIBootCfgFile";
  static const char* const kEnableWords[] = {OUT_ENABLED, OUT_DISABLED, nullptr};
  // Offload is allowed as a word, since SeedKeys stages it for a port already in that mode. As a
  // new value it is refused by the edit test, through ApplyRule.
  static const char* const kBootModeWords[] = {STR_NON_OFFLOAD, STR_OFFLOAD, nullptr};
  std::vector<StagedRule> rules;
  std::vector<StagedEdit> edits;
  // A new value is one the editor's row takes; addresses are checked whole as the file is read.
  OrbnStringT<char> version;
  const bool ipv6 = ReadFCoEStagedKey(path, KEY_IP_VERSION, version) == 1 && version.CompareNoCase(STR_IPV6) == 0;
  auto add = [&](const Option& o, const OrbnStringT<char>& key) {
    const std::string k = key.c_str();
    StagedEdit e;
    e.key = k;
    e.secret = IsSecretKey(key);
    // The test outlives this call of add, so it keeps a pointer to the row. That is sound because
    // the rows are constants of namespace scope.
    const Option* row = &o;
    e.take = [row, ipv6, fn](const std::string& v, std::string& why) {
      if (row->rule == kAddress) return true;
      OrbnStringT<char> text;
      // Runs the same rule as the editors, so a value typed into the file by hand is held to what
      // the command line would accept. The status then selects the explanation: its own code for
      // Offload, another for a text that is too long.
      const U32 st = ApplyRule(*row, v.c_str(), ipv6, fn, text);
      if (st == CMD_PARAM_ERROR && row->rule == kBootMode)
        why = "Offload boot mode is not supported for this adapter";
      else if (st == CMD_ABOVE_MAXIMUM)
        why = "longer than " + std::to_string(row->limit) + " characters";
      else
        why = std::string("not a value ") + row->longWord + " takes";
      return st == 0;
    };
    edits.push_back(e);
    switch (o.rule) {
      case kWord:
        rules.push_back(StagedWords(k, o.words));
        break;
      case kEnable:
        rules.push_back(StagedWords(k, kEnableWords));
        break;
      case kBootMode:
        rules.push_back(StagedWords(k, kBootModeWords));
        break;
      case kNumber:
        rules.push_back(StagedNumber(k, o.limit));
        break;
      case kLun:
        rules.push_back(StagedWord32(k));
        break;
      case kVendorId:
      case kText: {
        const size_t limit = o.limit;
        // The rule looks at the length alone; blanks and "#" are left to the edit test. The limit
        // is copied into the lambda, and a secret key is marked as such.
        rules.push_back(StagedText(k, "a text of at most " + std::to_string(limit) + " characters",
                                   [limit](const std::string& v) { return v.size() <= limit; }, IsSecretKey(key)));
        break;
      }
      case kAddress:  // checked whole in the staged IP version as the file is read
        break;
    }
  };
  // The tables give 36 keys in all: 14 general, 8 for the initiator and 7 for each of the two
  // targets. A row added to a table is therefore checked without a change here.
  for (const Option& o : kGeneralRows) add(o, o.key);
  for (const Option& o : kInitiatorRows) add(o, o.key);
  for (int n = 0; n < 2; ++n)
    for (const Option& o : kTargetRows) add(o, FCoETargetKey(n, o.key));
  FCoEStagedKeys seeded;
  // The null name keeps this seeding out of the trace, as nothing is being staged.
  SeedKeys(seeded, portIndex, cfg, kUnknownBootProtocol, nullptr);
  SeededKeys keys;
  for (const auto& kv : seeded) keys[kv.first.c_str()] = kv.second.c_str();
  return CheckStagedFile(path, rules, keys, edits);
}

// Writes the seven address keys again in the given form, for use when the IP version changes. The
// values come from cfg and not from the file, so addresses edited in the file before are replaced.
U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::RestageAddresses(const OrbnStringT<char>& path, U8 portIndex,
                                                                  const nvm_iscsi_cfg& cfg, bool ipv6) {
  const char* fn = "RestageAddresses";
  FCoEStagedKeys keys;
  StageAddresses(keys, cfg.block[portIndex], ipv6, fn);
  return WriteFCoEStagedKeys(path, keys, kCls, fn);
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::UpdateGenParamsInISCSIBootCfgFile(OrbnStringArray& args) {
  const char* fn = "UpdateGenParamsInISCSIBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  if (args.empty()) return CMD_HELP;
  // No target and no IP version are needed: none of the general rows is a target key or an
  // address.
  return EditFile(args, kGeneralRows, sizeof kGeneralRows / sizeof kGeneralRows[0], -1, false, fn);
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::UpdateInitParamsInISCSIBootCfgFile(OrbnStringArray& args) {
  const char* fn = "UpdateInitParamsInISCSIBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  if (args.empty()) {
    OrbnDebug::Print(1, "%s::%s: Invalid number of arguments", kCls, fn);
    return CMD_HELP;
  }
  // The version is read from the file before the edit, so addresses are checked in the form
  // already staged. A switch to IPv6 has to be staged by the general editor first.
  return EditFile(args, kInitiatorRows, sizeof kInitiatorRows / sizeof kInitiatorRows[0], -1, StagedIpv6(args, fn), fn);
}

U32 PhysicalPortISCSIBootCfg867xxCmdsProcessor::UpdateTgtParamsInISCSIBootCfgFile(OrbnStringArray& args) {
  const char* fn = "UpdateTgtParamsInISCSIBootCfgFile";
  OrbnDebug::Print(1, "%s::%s: Entered", kCls, fn);
  if (args.empty()) {
    OrbnDebug::Print(1, "%s::%s: Invalid number of arguments", kCls, fn);
    return CMD_HELP;
  }
  // No word to read the target number from.
  if (args.size() < 2) {
    OrbnDebug::Print(4, "%s::%s: Target number missing", kCls, fn);
    return CMD_INVALID_PARAM;
  }
  unsigned long long target = 0;
  // Accepts 0 and 1, the two targets of a block. It is converted before any option is looked at,
  // as the number becomes part of every key.
  if (!ArgNumberAtMost(args[1], 1, target)) {
    OrbnDebug::Print(4, "%s::%s: Invalid Target Number=%s", kCls, fn, args[1].c_str());
    return CMD_INVALID_PARAM;
  }
  OrbnDebug::Print(1, "%s::%s: Got target number=%d", kCls, fn, static_cast<int>(target));
  return EditFile(args, kTargetRows, sizeof kTargetRows / sizeof kTargetRows[0], static_cast<int>(target),
                  StagedIpv6(args, fn), fn);
}
