// Host network information: interface requests on a datagram socket, the kernel's IPv6
// tables and the DHCP clients' lease files, all through the OS seam.
#include "zv_netinfo.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <glob.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <time.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "zvmapi_devinfo.h"
#include "zvmapi_log.h"
#include "zvmapi_status.h"
#include "zv_scan.h"
#include "OrbnHostFile.h"
#include "zvos.h"

namespace {

// The Linux request numbers SIOCGIFADDR and SIOCGIFNETMASK.
constexpr int kSiocGifAddr = 0x8915;
constexpr int kSiocGifNetmask = 0x891B;

// One whole line of a host file (any length); false at the end.
class LineReader {
 public:
  // The reader owns the line buffer but not the stream: whoever opened the file closes it. Copying
  // is disabled because two readers would free the same buffer.
  explicit LineReader(FILE *fp) : fp_(fp) {}
  ~LineReader() { free(buf_); }
  LineReader(const LineReader &) = delete;
  LineReader &operator=(const LineReader &) = delete;
  bool next() {
    // getline() reuses and grows the one buffer, so a pointer from line() holds only until the
    // next call. The newline stays at the end of the line.
    len_ = getline(&buf_, &cap_, fp_);
    return len_ >= 0;
  }
  char *line() { return buf_; }
  size_t length() const { return len_ < 0 ? 0 : static_cast<size_t>(len_); }

 private:
  FILE *fp_;
  char *buf_ = nullptr;
  size_t cap_ = 0;
  ssize_t len_ = -1;
};

void stripTrailing(char *s, const char *extra) {
  size_t n = strlen(s);
  // The characters of `extra` and white space may come in either order. With an empty `extra` just
  // the white space goes, since strchr() finds nothing there for a non-zero character.
  while (n > 0 && (isspace(static_cast<unsigned char>(s[n - 1])) || strchr(extra, s[n - 1]) != nullptr))
    s[--n] = '\0';
}

// The address bytes of an IPv6 socket address held in ZV_IP_ADDRESS (after port and flow).
uint8_t *v6Bytes(ZV_IP_ADDRESS &a) { return reinterpret_cast<uint8_t *>(a.sa_data + 6); }

void setV6(ZV_IP_ADDRESS &a, const uint8_t bytes[16]) {
  // Clears what an earlier choice left behind; port and flow stay 0.
  memset(&a, 0, sizeof a);
  a.sa_family = ZV_AF_INET6;
  memcpy(v6Bytes(a), bytes, 16);
}

// ---- DHCP lease files ----

struct LeaseRow {
  int kind;  // 0 dhclient, 1 dhcpcd
  // Filled in with the interface name by snprintf() and then used as a glob pattern. A row without
  // %s ignores the name, and the file's contents must tell the interfaces apart.
  const char *pattern;
};
constexpr LeaseRow kLeaseFiles[] = {
    {0, "/var/lib/dhcp/dhclient.leases"},
    {0, "/var/lib/dhcp/dhclient-%s.leases"},
    {0, "/var/lib/dhclient/dhclient-%s.leases"},
    {1, "/var/lib/dhcpcd/dhcpcd-%s.info"},
};

// Counts for a common year; dhclientExpiry() adds the leap day itself.
constexpr unsigned kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// "W Y/M/D H:M:S" of a dhclient expire line, as seconds since 1970 (UTC); false to skip.
bool dhclientExpiry(const char *value, U32 *out) {
  unsigned wday, year, month, day, hour, minute, second;
  // The weekday is read just to get past it. All seven numbers must be there, so a line with a
  // word in place of the date is skipped.
  if (sscanf(value, "%u %u/%u/%u %u:%u:%u", &wday, &year, &month, &day, &hour, &minute, &second) != 7)
    return false;
  // A full year becomes an offset from 1900: 2024 gives 124. Smaller values are taken as such an
  // offset already.
  if (year > 1900) year -= 1900;
  // Keeps the index into the month table within 0 to 11.
  if (month < 1 || month > 12) return false;
  // For 2024/3/1 this is 365 * 124 + 55 / 4 + 59 + 1 = 45333; the leap day makes it 45334, and
  // less 25551 that is day 19783 since 1970.
  U32 days = 365u * year + (year - 69u) / 4u + kDaysBeforeMonth[month - 1] + day;
  if (month > 2 && year % 4 == 0) days += 1;
  // The offset takes away the 25551 days between 1900 and 1970, modulo 2^32.
  *out = ((days * 24u + hour) * 60u + minute) * 60u + second + 2087360896u;
  return true;
}

// Raises *best to the latest expiry among the lease blocks that name both the interface (bit 1)
// and the address (bit 2). Files are read one after another with the same *best, so it ends as the
// latest of them all.
void readDhclient(FILE *fp, const char *ifName, const char *ipAddr, uint64_t *best) {
  bool inLease = false;
  unsigned flags = 0;
  U32 expiry = 0;
  const size_t ifLen = strlen(ifName);
  LineReader r(fp);
  while (r.next()) {
    char *line = r.line();
    if (!inLease) {
      // The opening line must match to the letter, newline included; lines outside a block are
      // passed over.
      if (strcmp(line, "lease {\n") == 0) {
        inLease = true;
        flags = 0;
        expiry = 0;
      }
      continue;
    }
    if (line[0] == '}') {
      // The block is judged at its closing brace, so the order of the lines inside does not
      // matter. A block without a readable expiry still has 0 here and cannot raise *best.
      if ((flags & 3u) == 3u && expiry > *best) *best = expiry;
      inLease = false;
      continue;
    }
    stripTrailing(line, ";");
    char *p = line;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    char *word = p;
    while (*p != '\0' && !isspace(static_cast<unsigned char>(*p))) ++p;
    // A word with nothing after it has no value to compare. Otherwise the blank behind the word is
    // overwritten to end it, and the value starts at the next non-blank.
    if (p == word || *p == '\0') continue;
    *p++ = '\0';
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    char *value = p;
    size_t vlen = strcspn(value, ";");
    if (vlen == 0) continue;
    value[vlen] = '\0';
    if (strcmp(word, "interface") == 0) {
      // The whole quoted name must match: a lease of vmnic10 is not one of vmnic1.
      if (vlen == ifLen + 2 && value[0] == '"' && strncmp(value + 1, ifName, ifLen) == 0 &&
          value[vlen - 1] == '"')
        flags |= 1u;
    } else if (strcmp(word, "fixed-address") == 0) {
      if (strcmp(value, ipAddr) == 0) flags |= 2u;
    } else if (strcmp(word, "expire") == 0) {
      U32 e;
      // A date that cannot be read leaves the block's expiry as it was.
      if (dhclientExpiry(value, &e)) expiry = e;
    }
  }
}

// Accepts digits alone, with no sign or blanks, up to 4294967295. The limit is tested after each
// digit, so the 64-bit value cannot overflow however long the text is.
bool wholeDecimal(const char *s, uint64_t *out) {
  if (*s == '\0') return false;
  uint64_t v = 0;
  for (const char *p = s; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10u + static_cast<unsigned>(*p - '0');
    if (v > 0xFFFFFFFFull) return false;
  }
  *out = v;
  return true;
}

// Reads lines of the form NAME='value' and gathers four facts, one bit each. The expiry is
// LEASEDFROM plus LEASETIME: 1700000000 and 86400 give 1700086400. The two may come in either
// order, as both are added to the same sum.
void readDhcpcd(FILE *fp, const char *ifName, const char *ipAddr, uint64_t *best) {
  unsigned flags = 0;
  uint64_t expiry = 0;
  LineReader r(fp);
  while (r.next()) {
    char *line = r.line();
    stripTrailing(line, "");
    char *p = line;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    char *name = p;
    size_t nlen = strcspn(name, "=");
    // The quote must follow the equals sign directly; the value then starts two characters past
    // the name.
    if (nlen == 0 || name[nlen] != '=' || name[nlen + 1] != '\'') continue;
    name[nlen] = '\0';
    char *value = name + nlen + 2;
    size_t vlen = strcspn(value, "'");
    if (vlen == 0) continue;
    value[vlen] = '\0';
    uint64_t n;
    if (strcmp(name, "INTERFACE") == 0) {
      if (strcmp(value, ifName) == 0) flags |= 1u;
    } else if (strcmp(name, "IPADDR") == 0) {
      if (strcmp(value, ipAddr) == 0) flags |= 2u;
    } else if (strcmp(name, "LEASETIME") == 0) {
      // The bit keeps a repeated line from being added twice to the sum.
      if (!(flags & 4u) && wholeDecimal(value, &n)) {
        expiry += n;
        flags |= 4u;
      }
    } else if (strcmp(name, "LEASEDFROM") == 0) {
      if (!(flags & 8u) && wholeDecimal(value, &n)) {
        expiry += n;
        flags |= 8u;
      }
    }
    // With the four bits together the set is complete; starting again from nothing lets the same
    // file hold another one.
    if (flags == 15u) {
      if (expiry > *best) *best = expiry;
      flags = 0;
      expiry = 0;
    }
  }
}

}  // namespace

extern "C" {

// Returns 1 when a lease for this interface and this address text runs out later than now. The
// lease files of both clients are searched, and the latest expiry found decides.
int IsUsingDHCP(const unsigned char *if_name, const char *ip_addr) {
  const char *ifName = reinterpret_cast<const char *>(if_name);
  uint64_t best = 0;
  for (const LeaseRow &row : kLeaseFiles) {
    char pattern[512];
    snprintf(pattern, sizeof pattern, row.pattern, ifName);
    glob_t g;
    memset(&g, 0, sizeof g);
    int rc = zvos_glob(pattern, GLOB_NOSORT, nullptr, &g);
    // No such file is normal, as a host need not have each client; the next pattern is tried.
    if (rc == GLOB_NOMATCH) {
      globfree(&g);
      continue;
    }
    // Other glob failures end the search with 0, even if an earlier pattern has found a lease.
    if (rc != 0) {
      globfree(&g);
      LogMsg(ZVMAPI_LOG_DEBUG, "IsUsingDHCP: return 0 at location 1.\n");
      return 0;
    }
    for (size_t i = 0; i < g.gl_pathc; ++i) {
      FILE *fp = OrbnOpenInputStream(g.gl_pathv[i], ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
      if (fp == nullptr) continue;
      if (row.kind == 0)
        readDhclient(fp, ifName, ip_addr, &best);
      else
        readDhcpcd(fp, ifName, ip_addr, &best);
      fclose(fp);
    }
    globfree(&g);
  }
  if (best > static_cast<uint64_t>(time(nullptr))) return 1;
  LogMsg(ZVMAPI_LOG_DEBUG, "IsUsingDHCP: return 0 at location 2.\n");
  return 0;
}

// Keeps the first `prefixlen` bits and zeroes the rest. For 20 bits, bytes 0 and 1 stay, byte 2 is
// masked with 0xFF << 4, that is 0xF0, and bytes 3 to 15 become 0.
void mask_addr(const uint8_t *addr, uint8_t prefixlen, uint8_t *masked) {
  memcpy(masked, addr, 16);
  for (unsigned i = 0; i < 16; ++i) {
    unsigned lo = 8 * i, hi = 8 * (i + 1);
    if (prefixlen <= lo)
      masked[i] = 0;
    else if (prefixlen < hi)
      masked[i] &= static_cast<uint8_t>(0xFFu << (hi - prefixlen));
  }
}

// Fills in origin and lifetimes from the newest lease for the address and prefix already in
// `addr`, so those must be set first. It returns 0 with or without a lease; -1 means that the
// search for the files failed.
int GetDHCPv6Info(ZV_IP_UNICAST_ADDRESS *addr) {
  glob_t g;
  memset(&g, 0, sizeof g);
  int rc = zvos_glob(ZV_DHCPV6_LEASES, GLOB_NOSORT, nullptr, &g);
  if (rc == GLOB_NOMATCH) {
    globfree(&g);
    return 0;
  }
  if (rc != 0) {
    globfree(&g);
    return -1;
  }
  unsigned long latest = 0;
  for (size_t i = 0; i < g.gl_pathc; ++i) {
    FILE *fp = OrbnOpenInputStream(g.gl_pathv[i], ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
    if (fp == nullptr) continue;
    bool inLease = false;
    unsigned long start = 0, rebind = 0, valid = 0, preferred = 0;
    LineReader r(fp);
    while (r.next()) {
      char *line = r.line();
      if (!inLease) {
        char *text = nullptr;
        unsigned long prefix = 0;
        // %m makes sscanf() allocate the text, and it may do so even when the prefix is missing,
        // so the free() below runs on both outcomes; it accepts null.
        if (sscanf(line, "lease %m[^/]/%lu", &text, &prefix) == 2) {
          uint8_t bytes[16];
          // Compared as bytes, because one IPv6 address can be written in several ways.
          if (inet_pton(AF_INET6, text, bytes) == 1 && memcmp(bytes, v6Bytes(addr->Address), 16) == 0 &&
              prefix == addr->PrefixLength) {
            inLease = true;
            start = rebind = valid = preferred = 0;
          }
        }
        free(text);
        continue;
      }
      if (line[0] == '}') {
        // `latest` carries over from file to file, so the highest start date wins; on a tie the
        // lease seen first stays. A lease without a start date has 0 and is not taken.
        if (start > latest) {
          addr->PrefixOrigin = ZVmapiIpPrefixOriginDhcp;
          addr->SuffixOrigin = ZVmapiIpSuffixOriginDhcp;
          addr->ValidLifetime = static_cast<U32>(valid);
          addr->PreferredLifetime = static_cast<U32>(preferred);
          addr->LeaseLifetime = static_cast<U32>(rebind);
          latest = start;
        }
        inLease = false;
        continue;
      }
      char *key = nullptr;
      unsigned long v = 0;
      // The leading blank skips the indentation and the key runs up to the colon, so a key of two
      // words such as "start date" is read whole.
      if (sscanf(line, " %m[^:]: %lu", &key, &v) == 2) {
        if (strcmp(key, "RebindTime") == 0)
          rebind = v;
        else if (strcmp(key, "ValidLifeTime") == 0)
          valid = v;
        else if (strcmp(key, "PreferredLifeTime") == 0)
          preferred = v;
        else if (strcmp(key, "start date") == 0)
          start = v;
      }
      free(key);
    }
    fclose(fp);
  }
  globfree(&g);
  return 0;
}

}  // extern "C"

namespace {
// An address of the kernel's IPv6 tables: 16 bytes of two hexadecimal digits each.
bool hexBytes(zvscan::ScanCursor &cur, uint8_t (&out)[16]) {
  // On failure the first bytes may already be written, so callers use the array only after a true
  // result.
  for (uint8_t &b : out) {
    unsigned long v = 0;
    if (!cur.hex(&v, 2)) return false;
    b = static_cast<uint8_t>(v);
  }
  return true;
}

// Whether some word of a line (of `len` bytes) is the interface's name: a line without it
// cannot be the interface's, so its numbers need not be read.
bool hasWord(const char *line, size_t len, const char *ifName) {
  const size_t n = strlen(ifName);
  const char *end = line + len;
  // An empty name ends the loop at once with false.
  for (const char *p = line; n && (p = static_cast<const char *>(memmem(p, (size_t)(end - p), ifName, n)));) {
    const bool starts = p == line || isspace(static_cast<unsigned char>(p[-1]));
    const bool ends = p + n == end || isspace(static_cast<unsigned char>(p[n])) || p[n] == '\0';
    if (starts && ends) return true;
    // Looking for vmnic1, a hit inside vmnic10 fails the end test and is stepped over. A name
    // without blanks cannot start as a word of its own inside such a hit, so none is missed.
    p += n;
  }
  return false;
}

// Whether the line's next word is the interface's name.
bool nameIs(zvscan::ScanCursor &cur, const char *ifName) {
  const char *w = nullptr;
  size_t n = 0;
  // Stricter than hasWord(), which accepts the name in any column: here it must stand where the
  // cursor is, after the numbers.
  return cur.word(&w, &n) && strlen(ifName) == n && memcmp(w, ifName, n) == 0;
}

// Whether a line of scope `scope` replaces the address chosen so far (scope `chosen`).
bool scopeTakes(unsigned chosen, unsigned scope) {
  // From weakest to strongest the named scopes rank 0x10, 0x20, 0x80, 0x40, 0x00. Among equals a
  // later line replaces 0x20 and 0x80, while for 0x40 and 0x00 the first line stays.
  switch (chosen) {
    // The caller starts with 0x10 for "none yet", so the first readable line is taken whatever its
    // scope.
    case 0x10: return true;
    case 0x20: return scope != 0x10;
    case 0x40: return scope == 0x00;
    case 0x80: return scope != 0x10 && scope != 0x20;
    case 0x00: return false;  // a global address is final
    default: return scope != 0x10 && scope != 0x20 && scope != 0x80;
  }
}

// One of the kernel's tables as a pass read it: its lines, and for each word the lines that
// hold it, in file order (a word as hasWord() takes one: up to a blank or a zero byte).
struct HostTable {
  // The numbers in byWord index this vector, so lines are only appended and keep their places.
  std::vector<std::string> lines;
  std::unordered_map<std::string, std::vector<uint32_t>> byWord;
};

std::unique_ptr<HostTable> readTable(FILE *fp) {
  auto t = std::make_unique<HostTable>();
  LineReader r(fp);
  while (r.next()) {
    const uint32_t at = static_cast<uint32_t>(t->lines.size());
    t->lines.emplace_back(r.line(), r.length());
    const std::string &l = t->lines.back();
    for (size_t i = 0; i < l.size();) {
      if (isspace(static_cast<unsigned char>(l[i]))) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < l.size() && !isspace(static_cast<unsigned char>(l[end]))) ++end;
      const size_t zero = l.find('\0', i);
      // The word stops at a zero byte if one comes before the blank; when find() has no hit, its
      // huge result makes `end` win. What follows the zero up to the blank is not indexed.
      const size_t word = zero < end ? zero : end;
      if (word > i) {
        std::vector<uint32_t> &v = t->byWord[l.substr(i, word - i)];
        // A word found twice in a line is noted once, so a caller sees the line once. Lines are
        // handled in order, so looking at the last entry is enough.
        if (v.empty() || v.back() != at) v.push_back(at);
      }
      i = end;
    }
  }
  return t;
}

}  // namespace

struct ZvNetTablesMemo {
  std::unique_ptr<HostTable> inet6, route6;
};

namespace {

// One pointer per thread, so a pass serves the thread it was made on and the tables need no lock.
thread_local ZvNetTablesMemo *t_tables = nullptr;

// Calls fn(line, length) for each line of the table at `path` that holds `ifName` as a word,
// in file order; false when the table does not open. While a pass lives the table is read
// once and the lines are found by the name (a host lists a line or more per function).
template <typename Fn>
bool eachLineNaming(const char *path, std::unique_ptr<HostTable> ZvNetTablesMemo::*kept, const char *ifName, Fn fn) {
  // `kept` names which of the two tables is meant; `slot` is null when no pass is alive on this
  // thread.
  std::unique_ptr<HostTable> *slot = t_tables ? &(t_tables->*kept) : nullptr;
  if (!slot || !*slot) {
    FILE *fp = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
    // A failed open is not remembered: the next call of the same pass tries again.
    if (fp == nullptr) return false;
    if (!slot) {
      // Without a pass the lines are filtered as they are read and nothing is kept.
      LineReader r(fp);
      while (r.next())
        if (hasWord(r.line(), r.length(), ifName)) fn(r.line(), r.length());
      fclose(fp);
      return true;
    }
    *slot = readTable(fp);
    fclose(fp);
  }
  // An empty name matches no line, just as in hasWord(), but the table did open.
  if (!*ifName) return true;
  const HostTable &t = **slot;
  auto it = t.byWord.find(ifName);
  if (it != t.byWord.end())
    for (uint32_t i : it->second) fn(t.lines[i].c_str(), t.lines[i].size());
  return true;
}
}  // namespace

// While the pass has t_tables set, look-ups on this thread share one reading of each table.
ZvNetTablesPass::ZvNetTablesPass() : scope_(t_tables) {}
ZvNetTablesPass::~ZvNetTablesPass() = default;

extern "C" {

// Picks the interface's address of the strongest scope and then adds its DHCPv6 lease data. The
// lease step supplies the final return value, so -1 can also come back with `valid` already set.
int GetBestIPv6Addr(char *if_name, ZV_IP_UNICAST_ADDRESS *addr) {
  memset(addr, 0, sizeof *addr);
  unsigned chosen = 0x10;
  const bool opened = eachLineNaming(ZV_PROC_IF_INET6, &ZvNetTablesMemo::inet6, if_name, [&](const char *line, size_t) {
    uint8_t b[16];
    unsigned long index = 0, prefix = 0, scope = 0, flags = 0;
    zvscan::ScanCursor cur(line);
    bool read = hexBytes(cur, b) && cur.hex(&index, 2) && cur.hex(&prefix, 2) && cur.hex(&scope, 2) &&
                cur.hex(&flags, 2);
    bool take = read && nameIs(cur, if_name) && scopeTakes(chosen, static_cast<unsigned char>(scope));
    // Nothing in `addr` is touched before this point, so a line that is unreadable or outranked
    // leaves the earlier choice whole.
    if (!take) return;
    setV6(addr->Address, b);
    addr->PrefixLength = static_cast<unsigned char>(prefix);
    // The tests run from weak to strong and the last one that fits stays: flags 0xC0 first give
    // preferred through 0x80, then tentative through 0x40.
    if (flags & 0x90) addr->DadState = ZVmapiIpDadStatePreferred;
    if (flags & 0x20) addr->DadState = ZVmapiIpDadStateDeprecated;
    if (flags & 0x41) addr->DadState = ZVmapiIpDadStateTentative;
    if (flags & 0x08) addr->DadState = ZVmapiIpDadStateDuplicate;
    if (flags & 0x02) addr->DadState = ZVmapiIpDadStateInvalid;
    chosen = static_cast<unsigned char>(scope);
  });
  // A scope still at 0x10 means that no line gave a usable address.
  if (!opened || chosen == 0x10) return -1;
  addr->valid = 1;
  return GetDHCPv6Info(addr);
}

// Finds a gateway in the same network as `addr`, which GetBestIPv6Addr() must have filled before.
// Among the fitting routes the one with the shortest destination prefix wins, so a default route
// with prefix 0 beats a /64.
int GetGatewayAddr6(char *if_name, ZV_IP_ADAPTER_GATEWAY_ADDRESS *gw_addr, ZV_IP_UNICAST_ADDRESS *addr) {
  memset(gw_addr, 0, sizeof *gw_addr);
  uint8_t net[16];
  mask_addr(v6Bytes(addr->Address), addr->PrefixLength, net);
  // One more than the longest IPv6 prefix, so the first fitting route is accepted.
  unsigned bestPrefix = 129;
  const bool opened = eachLineNaming(ZV_PROC_IPV6_ROUTE, &ZvNetTablesMemo::route6, if_name, [&](const char *line, size_t) {
    uint8_t d[16], s[16], h[16];
    unsigned long dlen = 0, slen = 0, metric = 0, refcnt = 0, use = 0, flags = 0;
    zvscan::ScanCursor cur(line);
    bool read = hexBytes(cur, d) && cur.hex(&dlen, 2) && hexBytes(cur, s) && cur.hex(&slen, 2) &&
                hexBytes(cur, h) && cur.hex(&metric, 8) && cur.hex(&refcnt, 8) && cur.hex(&use, 8) &&
                cur.hex(&flags, 8);
    // These fields are unsigned int wide.
    unsigned prefixLen = static_cast<unsigned>(dlen), routeFlags = static_cast<unsigned>(flags);
    // Flag 0x2 marks a route through a gateway. Because equal prefixes pass as well, the later of
    // two equal routes is kept.
    bool candidate = read && nameIs(cur, if_name) && (routeFlags & 0x2u) && prefixLen <= bestPrefix;
    if (!candidate) return;
    uint8_t hop[16];
    mask_addr(h, addr->PrefixLength, hop);
    // The next hop is cut to the address's own prefix: for fe80::5/64 a hop fe80::1 fits, for
    // 2001:db8::5/64 it does not.
    if (memcmp(hop, net, 16) != 0) return;
    setV6(gw_addr->Address, h);
    gw_addr->valid = 1;
    bestPrefix = prefixLen;
  });
  if (!opened) return -1;
  return gw_addr->valid == 1 ? 0 : -1;
}

int ReadTcpipInfoNET(ADAPTER_INFO *pAdapter) {
  char *name = reinterpret_cast<char *>(pAdapter->service_name);
  pAdapter->adapter.dhcp_enabled = static_cast<U32>(IsUsingDHCP(pAdapter->service_name, pAdapter->adapter.ip_addr));
  LogMsg(ZVMAPI_LOG_INFO, "ReadTcpipInfoNET: %s dhcp_enabled = %u\n", name, pAdapter->adapter.dhcp_enabled);

  int sockfd = zvos_socket(AF_INET, SOCK_DGRAM, 0);
  if (sockfd < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadDriverGenInfo: socket() failed - sockfd = %d\n", sockfd);
    return 0;
  }
  int result = 1;
  struct ifreq ifr;
  // Starts from zeros, so a request that fills in nothing shows up as 0.0.0.0.
  memset(&ifr, 0, sizeof ifr);
  zv_copy_text(ifr.ifr_name, sizeof ifr.ifr_name, name);
  ifr.ifr_addr.sa_family = AF_INET;
  Ioctl(sockfd, kSiocGifAddr, &ifr, "ReadTcpipInfoNET");
  char text[INET_ADDRSTRLEN];
  struct sockaddr_in sin;
  memcpy(&sin, &ifr.ifr_addr, sizeof sin);
  inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
  zv_copy_text(pAdapter->adapter.ip_addr, sizeof pAdapter->adapter.ip_addr, text);

  // Address and netmask share a union in ifreq: without this, a netmask request that fills in
  // nothing would leave the address to be read as the mask.
  memset(&ifr.ifr_addr, 0, sizeof ifr.ifr_addr);
  ifr.ifr_addr.sa_family = AF_INET;
  Ioctl(sockfd, kSiocGifNetmask, &ifr, "ReadTcpipInfoNET");
  memcpy(&sin, &ifr.ifr_netmask, sizeof sin);
  inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
  zv_copy_text(pAdapter->adapter.subnet_mask, sizeof pAdapter->adapter.subnet_mask, text);

  // A missing IPv6 part turns the result to 0 but does not stop the work; the IPv4 fields are
  // already stored.
  if (GetBestIPv6Addr(name, &pAdapter->ipv6) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadTcpipInfoNET: no IPv6 address for %s\n", name);
    result = 0;
  }
  // Must follow the address look-up, whose result in pAdapter->ipv6 sets the network the gateway
  // has to be in.
  if (GetGatewayAddr6(name, &pAdapter->gateway_v6, &pAdapter->ipv6) < 0) {
    LogMsg(ZVMAPI_LOG_DEBUG, "ReadTcpipInfoNET: no IPv6 gateway for %s\n", name);
    result = 0;
  }
  zvos_close(sockfd);
  return result;
}

// The return value tells whether the route table could be opened; the answer itself is in
// *gateway_route.
int checkGatewayRoute(char *service_name, U32 *gateway_route) {
  *gateway_route = 0;
  FILE *fp = OrbnOpenInputStream(ZV_PROC_ROUTE, ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
  if (fp == nullptr) {
    LogMsg(ZVMAPI_LOG_DEBUG, "INET (IPv4) not configured in this system.\n");
    return 0;
  }
  char line[1024];
  while (fgets(line, sizeof line, fp) != nullptr) {
    char iface[17], dest[129], gw[129], mask[129];
    unsigned flags = 0;
    int refcnt, use, metric, mtu, window, irtt;
    int n = sscanf(line, "%16s %128s %128s %X %d %d %d %128s %d %d %d\n", iface, dest, gw, &flags, &refcnt,
                   &use, &metric, mask, &mtu, &window, &irtt);
    // Ten of the eleven columns are enough. The heading line drops out here: its "Flags" yields
    // just the hexadecimal F, and reading stops after four.
    if (n <= 9) continue;
    // Both bits are needed, 0x1 for a route that is up and 0x2 for one through a gateway.
    if ((flags & 0x1u) && strcmp(iface, service_name) == 0 && (flags & 0x2u)) {
      LogMsg(ZVMAPI_LOG_DEBUG, "checkGatewayRoute: %s has a gateway route\n", service_name);
      *gateway_route = 1;
    }
  }
  fclose(fp);
  return 1;
}

int IsDHCP(ADAPTER_INFO *pAdapter) {
  const char *name = reinterpret_cast<const char *>(pAdapter->service_name);
  char path[600];
  snprintf(path, sizeof path, "/etc/sysconfig/network-scripts/ifcfg-%s", name);
  FILE *fp = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
  if (fp == nullptr) {
    LogMsg(ZVMAPI_LOG_DEBUG, "Could be SuSe. Try again.");
    snprintf(path, sizeof path, "/etc/sysconfig/network/ifcfg-%s", name);
    fp = OrbnOpenInputStream(path, ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
    if (fp == nullptr) return 0;
  }
  int result = 0;
  LineReader r(fp);
  while (r.next()) {
    char *line = r.line();
    char *eq = strchr(line, '=');
    if (eq == nullptr) continue;
    *eq = '\0';
    // The text before the equals sign must be exactly this word, in any case; a blank in front of
    // the sign makes it a different key.
    if (strcasecmp(line, "BOOTPROTO") != 0) continue;
    char *value = eq + 1;
    value[strcspn(value, "\r\n")] = '\0';
    // The value may be bare or in either kind of quotes; the first BOOTPROTO line decides.
    result = strcasecmp(value, "DHCP") == 0 || strcasecmp(value, "\"DHCP\"") == 0 ||
             strcasecmp(value, "'DHCP'") == 0;
    break;
  }
  fclose(fp);
  return result;
}

// Takes the version from the product file, or from the kernel release if that file does not open.
// A source without three numbers still gives 0 and leaves the outputs alone, so callers should set
// them beforehand.
int GetVmwareEsxiVersion(int *pEsxiMajorVer, int *pEsxiMinorVer, int *pEsxiBuildVer) {
  FILE *fp = OrbnOpenInputStream(ZV_FT_VMK_VERSION, ORBN_INPUT_SYSTEM, ORBN_INPUT_SMALL_MAX);
  if (fp != nullptr) {
    char line[64];
    while (fgets(line, sizeof line, fp) != nullptr) {
      int a, b, c;
      if (sscanf(line, "product-version = %d.%d.%d", &a, &b, &c) == 3) {
        *pEsxiMajorVer = a;
        *pEsxiMinorVer = b;
        *pEsxiBuildVer = c;
        LogMsg(ZVMAPI_LOG_DEBUG, "GetVmwareEsxiVersion: %d.%d.%d\n", a, b, c);
        break;
      }
    }
    fclose(fp);
    return 0;
  }
  LogMsg(ZVMAPI_LOG_DEBUG, "GetVmwareEsxiVersion: fopen() failed trying uname.\n");
  struct utsname u;
  if (zvos_uname(&u) != 0) return -1;
  int a, b, c;
  if (sscanf(u.release, "%d.%d.%d", &a, &b, &c) == 3) {
    *pEsxiMajorVer = a;
    *pEsxiMinorVer = b;
    *pEsxiBuildVer = c;
  }
  return 0;
}

static unsigned hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  // Other characters count as 0, so bad input is not reported.
  return 0;
}

// Turns pairs of digits into bytes: "1aF" gives 0x1A and 0xF0, a lone last digit being the high
// half. pOut needs room for half the digits, rounded up, plus the closing zero. The bytes may
// contain zeros themselves, so strlen() does not give their number.
void HexStrToNum(const char *pIn, char *pOut) {
  size_t n = strlen(pIn), o = 0;
  for (size_t i = 0; i < n; i += 2) {
    unsigned hi = hexDigit(pIn[i]);
    unsigned lo = i + 1 < n ? hexDigit(pIn[i + 1]) : 0;
    pOut[o++] = static_cast<char>((hi << 4) | lo);
  }
  pOut[o] = '\0';
}

// Returns 1 when the key is found, 0 when it is not, -1 for a null argument and -2 when the file
// does not open. The first matching line wins, and the buffer is written only on a match.
int read_key_value(const char *szFile, const char *key, char *returnedBuf, const size_t len,
                   const char delimiter) {
  if (szFile == nullptr || key == nullptr || returnedBuf == nullptr) return -1;
  FILE *fp = OrbnOpenInputStream(szFile, ORBN_INPUT_SYSTEM, ORBN_INPUT_TEXT_MAX);
  if (fp == nullptr) return -2;
  char line[1024];
  int result = 0;
  const size_t keyLen = strlen(key);
  while (fgets(line, sizeof line, fp) != nullptr) {
    char *p = line;
    while (isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0' || *p == '#') continue;
    char *delim = strchr(p, delimiter);
    if (delim == nullptr) continue;
    size_t klen = 0;
    while (p + klen < delim && !isspace(static_cast<unsigned char>(p[klen]))) ++klen;
    // Lengths are compared first, so the key "mtu" does not match a line for "mtu_size".
    if (klen != keyLen || strncmp(p, key, keyLen) != 0) continue;
    char *v = delim + 1;
    while (isspace(static_cast<unsigned char>(*v))) ++v;
    // The value ends at a blank or a comment sign: "name = abc # note" gives "abc".
    size_t vlen = 0;
    while (v[vlen] != '\0' && v[vlen] != '#' && !isspace(static_cast<unsigned char>(v[vlen]))) ++vlen;
    // A long value is cut to fit: with len 4, "abcdef" becomes "abc". With len 0 nothing is
    // written, yet the key still counts as found.
    if (len > 0) {
      size_t n = vlen < len - 1 ? vlen : len - 1;
      memcpy(returnedBuf, v, n);
      returnedBuf[n] = '\0';
    }
    result = 1;
    break;
  }
  fclose(fp);
  return result;
}

// These three report that the information is not available and leave their arguments untouched.
int GetIpMask(char *, char *, char *) { return static_cast<int>(ZVMAPI_ST_NOT_AVAILABLE); }
int GetGatewayAddr(char *, char *) { return static_cast<int>(ZVMAPI_ST_NOT_AVAILABLE); }
int GetKernelVersion(void) { return static_cast<int>(ZVMAPI_ST_NOT_AVAILABLE); }

}  // extern "C"
