// Host network information: IPv6 address choice, gateway, DHCP and DHCPv6 leases, text
// utilities, and the whole read of one interface on the simulated host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zv_netinfo.h"
#include "zvmapi_adapter.h"
#include "zvmapi_status.h"
#include "zvsim/session.h"

namespace {

// Checks the readers of host network data by writing the text files they parse and comparing the
// results. NetInfoFiles owns a session on an empty simulated host; put maps a host path into that
// session's root and writes the file, and the function under test then opens the same host path by
// itself. Small helpers build addresses, IPv6 route lines and dhclient leases, so that a case
// table shows little more than what differs. Tests that need another host create their own
// session, and the purely textual ones use none. Most tables reuse one file or directory, so a
// case has to replace or remove what the case before it left.
class NetInfoFiles : public ::testing::Test {
 protected:
  zvsim::Session s{zvsim::HostSpec()};
  // Creates the parent directories and truncates an existing file, so a case replaces the text of
  // the previous one. The stream is a temporary, closed at the end of its statement, which means
  // the text is on disk before the caller goes on.
  void put(const std::string &hostPath, const std::string &text) {
    std::string p = s.root(hostPath);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p, std::ios::trunc) << text;
  }
};

std::string v6Text(const ZV_IP_ADDRESS &a) {
  // The address starts 6 bytes into sa_data, after a 2-byte port and a 4-byte flow field as in
  // sockaddr_in6. A zeroed address prints as "::", which the tables use for no address.
  char buf[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, a.sa_data + 6, buf, sizeof buf);
  return buf;
}

ZV_IP_UNICAST_ADDRESS v6Addr(const char *text, unsigned prefix) {
  // Zeroed first, so that origins and lifetimes start at 0 and a test can see which of them a
  // reader has set.
  ZV_IP_UNICAST_ADDRESS a;
  memset(&a, 0, sizeof a);
  a.Address.sa_family = ZV_AF_INET6;
  inet_pton(AF_INET6, text, a.Address.sa_data + 6);
  a.PrefixLength = static_cast<U8>(prefix);
  a.valid = 1;
  return a;
}

// The fields are those of Linux's if_inet6: address, interface index, prefix length, scope, flags
// and name, with the numbers in hexadecimal. Prefix 40 is therefore 64. Scope 20 is link-local, 00
// global and 10 host.
const char *kLinkLocal = "fe800000000000000000000000000001 02 40 20 80   vmnic2\n";
const char *kGlobal = "20010db8000000000000000000000010 02 40 00 80   vmnic2\n";
const char *kHostScope = "00000000000000000000000000000001 01 80 10 80   vmnic2\n";
const char *kOtherIf = "20010db8000000000000000000000099 03 40 00 80   vmnic3\n";

TEST_F(NetInfoFiles, BestIPv6AddressFollowsTheScopeOrder) {
  // A global address is preferred to a link-local one whichever line comes first. A host-scope
  // address is copied out, yet the result is -1 and valid is 0, so callers must go by the result
  // and not by the address. An unparsable line is skipped without ending the search.
  struct Case {
    std::vector<const char *> lines;
    int result;
    const char *address;
  } cases[] = {
      {{kLinkLocal, kGlobal}, 0, "2001:db8::10"},
      {{kGlobal, kLinkLocal}, 0, "2001:db8::10"},
      {{kLinkLocal}, 0, "fe80::1"},
      {{kHostScope}, -1, "::1"},
      {{kOtherIf}, -1, "::"},
      {{"garbage line\n", kGlobal}, 0, "2001:db8::10"},
  };
  for (const Case &c : cases) {
    std::string text;
    for (const char *l : c.lines) text += l;
    put(ZV_PROC_IF_INET6, text);
    ZV_IP_UNICAST_ADDRESS a;
    // The 0x5A filling proves that a failing call also writes its output: for another interface's
    // line the address must read "::" and valid must be 0.
    memset(&a, 0x5A, sizeof a);
    char ifName[] = "vmnic2";
    EXPECT_EQ(c.result, GetBestIPv6Addr(ifName, &a)) << text;
    EXPECT_EQ(c.address, v6Text(a.Address)) << text;
    EXPECT_EQ(c.result == 0 ? 1u : 0u, a.valid) << text;
    if (c.result == 0) {
      EXPECT_EQ(ZV_AF_INET6, a.Address.sa_family);
      EXPECT_EQ(64, a.PrefixLength);
      EXPECT_EQ(ZVmapiIpDadStatePreferred, a.DadState);
    }
  }
}

TEST_F(NetInfoFiles, DadStateTakesTheLastMatchingFlagTest) {
  // Flag 80 alone means preferred, and a further bit replaces that state: a0 is 80 + 20 and gives
  // deprecated, c0 is 80 + 40 and gives tentative, 88 is 80 + 08 and gives duplicate. With 82 the
  // result is invalid in spite of the 80, and so it is with no flag set.
  struct Case {
    const char *flags;
    ZV_IP_DAD_STATE state;
  } cases[] = {{"80", ZVmapiIpDadStatePreferred}, {"a0", ZVmapiIpDadStateDeprecated},
               {"c0", ZVmapiIpDadStateTentative}, {"88", ZVmapiIpDadStateDuplicate},
               {"82", ZVmapiIpDadStateInvalid},   {"00", ZVmapiIpDadStateInvalid}};
  for (const Case &c : cases) {
    put(ZV_PROC_IF_INET6, std::string("20010db8000000000000000000000010 02 40 00 ") + c.flags + " vmnic2\n");
    ZV_IP_UNICAST_ADDRESS a;
    char ifName[] = "vmnic2";
    ASSERT_EQ(0, GetBestIPv6Addr(ifName, &a));
    EXPECT_EQ(c.state, a.DadState) << c.flags;
  }
}

TEST_F(NetInfoFiles, BestIPv6AddressWithoutTableIsNone) {
  std::filesystem::remove(s.root(ZV_PROC_IF_INET6));
  ZV_IP_UNICAST_ADDRESS a;
  char ifName[] = "vmnic2";
  EXPECT_EQ(-1, GetBestIPv6Addr(ifName, &a));
}

TEST_F(NetInfoFiles, DhcpV6LeaseOfTheAddressGivesItsLifetimes) {
  // The first block is the one expected. The second has the same address and prefix but an older
  // start, 500 against 1000. The last two start later, at 9000, and must still not be taken,
  // because one differs in prefix length and the other in address.
  put("/var/lib/dhcpv6/client6.leases",
      "lease 2001:db8::10/64 {\n"
      "  start date: 1000\n  RebindTime: 300\n  ValidLifeTime: 7200\n  PreferredLifeTime: 3600\n}\n"
      "lease 2001:db8::10/64 {\n  start date: 500\n  ValidLifeTime: 1\n}\n"
      "lease 2001:db8::10/48 {\n  start date: 9000\n  ValidLifeTime: 2\n}\n"
      "lease 2001:db8::11/64 {\n  start date: 9000\n  ValidLifeTime: 3\n}\n");
  ZV_IP_UNICAST_ADDRESS a = v6Addr("2001:db8::10", 64);
  ASSERT_EQ(0, GetDHCPv6Info(&a));
  EXPECT_EQ(ZVmapiIpPrefixOriginDhcp, a.PrefixOrigin);
  EXPECT_EQ(ZVmapiIpSuffixOriginDhcp, a.SuffixOrigin);
  EXPECT_EQ(7200u, a.ValidLifetime);
  EXPECT_EQ(3600u, a.PreferredLifetime);
  // LeaseLifetime is taken from the lease's RebindTime, not from one of the two lifetimes.
  EXPECT_EQ(300u, a.LeaseLifetime);

  std::filesystem::remove(s.root("/var/lib/dhcpv6/client6.leases"));
  ZV_IP_UNICAST_ADDRESS b = v6Addr("2001:db8::10", 64);
  EXPECT_EQ(0, GetDHCPv6Info(&b));  // no lease file: nothing changes
  EXPECT_EQ(ZVmapiIpPrefixOriginOther, b.PrefixOrigin);
  EXPECT_EQ(0u, b.ValidLifetime);
}

std::string route(const char *dest, const char *dlen, const char *hop, const char *flags, const char *ifName) {
  // One line in the layout of Linux's ipv6_route. The source, metric and counters are constant;
  // the prefix length dlen is hexadecimal, so "40" is 64. In the flags, 1 marks a route that is up
  // and 2 one with a gateway, which makes 00000003 a usable gateway route.
  return std::string(dest) + " " + dlen + " 00000000000000000000000000000000 00 " + hop + " 00000400 00000001 00000000 " +
         flags + " " + ifName + "\n";
}

TEST_F(NetInfoFiles, GatewayIsTheShortestPrefixRouteOnTheSubnet) {
  const std::string deflt = route("00000000000000000000000000000000", "00", "20010db8000000000000000000000001",
                                  "00000003", "vmnic2");
  const std::string net64 = route("20010db8000000000000000000000000", "40", "20010db80000000000000000000000fe",
                                  "00000003", "vmnic2");
  const std::string offNet = route("00000000000000000000000000000000", "00", "20010db9000000000000000000000001",
                                   "00000003", "vmnic2");
  const std::string noGwFlag = route("00000000000000000000000000000000", "00", "20010db8000000000000000000000002",
                                     "00000001", "vmnic2");
  const std::string otherIf = route("00000000000000000000000000000000", "00", "20010db8000000000000000000000003",
                                    "00000003", "vmnic3");
  const std::string deflt5 = route("00000000000000000000000000000000", "00", "20010db8000000000000000000000005",
                                   "00000003", "vmnic2");
  // Prefix 0 wins over prefix 64 in either line order. In the third case the default route's next
  // hop 2001:db9::1 lies outside the address's 2001:db8::/64, so the longer route through ::fe is
  // used instead. A route without the gateway flag or of another interface is no candidate.
  struct Case {
    std::string table;
    int result;
    const char *gateway;
  } cases[] = {
      {deflt + net64, 0, "2001:db8::1"}, {net64 + deflt, 0, "2001:db8::1"}, {offNet + net64, 0, "2001:db8::fe"},
      {deflt + deflt5, 0, "2001:db8::5"},  // of two equal prefixes the later line wins
      {noGwFlag, -1, "::"},              {otherIf, -1, "::"},               {"", -1, "::"},
  };
  // The interface's own address and its prefix length of 64 define the subnet that a next hop must
  // lie in.
  ZV_IP_UNICAST_ADDRESS a = v6Addr("2001:db8::10", 64);
  for (const Case &c : cases) {
    put(ZV_PROC_IPV6_ROUTE, c.table);
    ZV_IP_ADAPTER_GATEWAY_ADDRESS g;
    memset(&g, 0x5A, sizeof g);
    char ifName[] = "vmnic2";
    EXPECT_EQ(c.result, GetGatewayAddr6(ifName, &g, &a)) << c.table;
    EXPECT_EQ(c.gateway, v6Text(g.Address)) << c.table;
    EXPECT_EQ(c.result == 0 ? 1u : 0u, g.valid);
  }
}

TEST(NetInfoMaskAddr, ClearsEveryBitAfterThePrefix) {
  // An input of ones makes the output equal to the mask itself. Prefix 60 is seven whole bytes and
  // four bits, so the eighth byte is 0xF0; prefix 1 leaves just the top bit, 0x80.
  uint8_t in[16];
  memset(in, 0xFF, sizeof in);
  struct Case {
    uint8_t prefix;
    std::vector<uint8_t> out;
  } cases[] = {
      {64, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {60, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, std::vector<uint8_t>(16, 0)},
      {128, std::vector<uint8_t>(16, 0xFF)},
      {1, {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    // Left uninitialised, so the function has to write all 16 bytes, also for prefix 0.
    uint8_t out[16];
    mask_addr(in, c.prefix, out);
    EXPECT_EQ(c.out, std::vector<uint8_t>(out, out + 16)) << int(c.prefix);
  }
}

// "W Y/M/D H:M:S" of a UTC instant, as dhclient writes expiries.
std::string dhclientTime(time_t t) {
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[64];
  strftime(buf, sizeof buf, "%w %Y/%m/%d %H:%M:%S", &tm);
  return buf;
}

std::string dhclientLease(const char *ifName, const char *ip, const std::string &expire) {
  return std::string("lease {\n  interface \"") + ifName + "\";\n  fixed-address " + ip +
         ";\n  option subnet-mask 255.255.255.0;\n  expire " + expire + ";\n}\n";
}

TEST_F(NetInfoFiles, DhclientLeaseCountsUntilItExpires) {
  // Expiries are placed 300 seconds before or after this moment, far enough away for the test's
  // own running time not to change an outcome.
  const time_t now = time(nullptr);
  // A lease counts when interface, address and expiry all fit. The address .99 and the interface
  // vmnic3 each fail one of these, and the expiry with month 13 is not accepted as a date,
  // although its year lies far ahead.
  struct Case {
    const char *file;
    std::string text;
    int result;
  } cases[] = {
      {"/var/lib/dhcp/dhclient-vmnic2.leases", dhclientLease("vmnic2", "192.0.2.10", "4 2099/01/01 00:00:00"), 1},
      {"/var/lib/dhcp/dhclient.leases", dhclientLease("vmnic2", "192.0.2.10", dhclientTime(now + 300)), 1},
      {"/var/lib/dhclient/dhclient-vmnic2.leases", dhclientLease("vmnic2", "192.0.2.10", dhclientTime(now - 300)), 0},
      {"/var/lib/dhcp/dhclient.leases", dhclientLease("vmnic2", "192.0.2.99", "4 2099/01/01 00:00:00"), 0},
      {"/var/lib/dhcp/dhclient.leases", dhclientLease("vmnic3", "192.0.2.10", "4 2099/01/01 00:00:00"), 0},
      // a lease of vmnic20 is not one of vmnic2
      {"/var/lib/dhcp/dhclient.leases", dhclientLease("vmnic20", "192.0.2.10", "4 2099/01/01 00:00:00"), 0},
      {"/var/lib/dhcp/dhclient.leases", dhclientLease("vmnic2", "192.0.2.10", "4 2099/13/01 00:00:00"), 0},
      // a later expired lease does not hide a current one
      {"/var/lib/dhcp/dhclient.leases",
       dhclientLease("vmnic2", "192.0.2.10", "4 2099/01/01 00:00:00") +
           dhclientLease("vmnic2", "192.0.2.10", "1 2001/01/01 00:00:00"),
       1},
  };
  for (const Case &c : cases) {
    // The cases use different lease files, so the directory is emptied first; a valid lease from
    // an earlier case would otherwise answer for a later one.
    std::filesystem::remove_all(s.root("/var/lib"));
    put(c.file, c.text);
    EXPECT_EQ(c.result, IsUsingDHCP(reinterpret_cast<const unsigned char *>("vmnic2"), "192.0.2.10"))
        << c.file << "\n" << c.text;
  }
}

TEST_F(NetInfoFiles, DhcpcdLeaseNeedsEveryField) {
  // The lease start is in seconds since 1970. Starting now with 86400 seconds to run it is
  // current, while start 1000 with 10 seconds ended at 1010. A lifetime of "86400x" is refused for
  // its trailing letter and not read as 86400.
  const std::string from = std::to_string(time(nullptr));
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"INTERFACE='vmnic2'\nIPADDR='192.0.2.10'\nLEASETIME='86400'\nLEASEDFROM='" + from + "'\n", 1},
      {"INTERFACE='vmnic2'\nIPADDR='192.0.2.10'\nLEASETIME='86400'\n", 0},
      {"INTERFACE='vmnic2'\nIPADDR='192.0.2.11'\nLEASETIME='86400'\nLEASEDFROM='" + from + "'\n", 0},
      {"INTERFACE='vmnic2'\nIPADDR='192.0.2.10'\nLEASETIME='86400x'\nLEASEDFROM='" + from + "'\n", 0},
      {"INTERFACE='vmnic2'\nIPADDR='192.0.2.10'\nLEASETIME='10'\nLEASEDFROM='1000'\n", 0},
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(s.root("/var/lib"));
    put("/var/lib/dhcpcd/dhcpcd-vmnic2.info", c.text);
    EXPECT_EQ(c.result, IsUsingDHCP(reinterpret_cast<const unsigned char *>("vmnic2"), "192.0.2.10")) << c.text;
  }
}

TEST_F(NetInfoFiles, HostVersionFromTheVersionFile) {
  // The line without a three-part version is passed over.
  put(ZV_FT_VMK_VERSION, "build = 1\nproduct-version = 7.0.3\n");
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(0, GetVmwareEsxiVersion(&a, &b, &c));
  EXPECT_EQ(7, a);
  EXPECT_EQ(0, b);
  EXPECT_EQ(3, c);
  put(ZV_FT_VMK_VERSION, "product-version = seven\n");
  // The result is 0 here too, so it does not tell whether a version was found. A caller has to
  // preset the outputs and look at them afterwards.
  a = b = c = -5;
  EXPECT_EQ(0, GetVmwareEsxiVersion(&a, &b, &c));
  EXPECT_EQ(-5, a);  // no line with three numbers: outputs unchanged
}

TEST(NetInfoVersion, UnameReleaseWithoutVersionFile) {
  zvsim::HostSpec h;
  h.host().release("7.0.2");
  zvsim::Session s(h);
  // The version file has to go before the call, as the release 7.0.2 from uname is the fallback
  // for a host without it.
  std::filesystem::remove(s.root(ZV_FT_VMK_VERSION));
  int a = 0, b = 0, c = 0;
  EXPECT_EQ(0, GetVmwareEsxiVersion(&a, &b, &c));
  EXPECT_EQ(7, a);
  EXPECT_EQ(0, b);
  EXPECT_EQ(2, c);
}

TEST_F(NetInfoFiles, InterfaceConfigurationAndGatewayRoute) {
  ADAPTER_INFO *a = AllocateAdapter();
  zv_copy_text(a->service_name, sizeof a->service_name, "vmnic2");
  // The key and its value are matched without regard to case, and quotes of either kind are
  // dropped. With two BOOTPROTO lines the first decides, so static followed by dhcp gives 0.
  struct Case {
    const char *path, *text;
    int dhcp;
  } cases[] = {
      {"/etc/sysconfig/network-scripts/ifcfg-vmnic2", "DEVICE=vmnic2\nbootproto=\"dhcp\"\n", 1},
      {"/etc/sysconfig/network/ifcfg-vmnic2", "BOOTPROTO='DHCP'\n", 1},
      {"/etc/sysconfig/network-scripts/ifcfg-vmnic2", "BOOTPROTO=static\nBOOTPROTO=dhcp\n", 0},
      {"/etc/sysconfig/network-scripts/ifcfg-vmnic2", "ONBOOT=yes\n", 0},
  };
  for (const Case &c : cases) {
    std::filesystem::remove_all(s.root("/etc/sysconfig"));
    put(c.path, c.text);
    EXPECT_EQ(c.dhcp, IsDHCP(a)) << c.text;
  }
  std::filesystem::remove_all(s.root("/etc/sysconfig"));
  EXPECT_EQ(0, IsDHCP(a));
  FreeAdapter(a);

  const char *header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  // The gateway column holds the address in little-endian hexadecimal, 0102000A being 10.0.2.1.
  // The output is a yes or no, 1 for a default route of this interface, and not the address.
  struct Route {
    std::string table;
    U32 gateway;
  } routes[] = {
      {std::string(header) + "vmnic2\t00000000\t0102000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", 1},
      {std::string(header) + "vmnic2\t0002000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", 0},
      {std::string(header) + "vmnic3\t00000000\t0102000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", 0},
  };
  char name[] = "vmnic2";
  for (const Route &r : routes) {
    put(ZV_PROC_ROUTE, r.table);
    // Preset to 7 so that a 0 is known to be written. The return value just says whether the table
    // could be read: it is 1 even when no gateway is found, and 0 once the file is removed, with
    // the output cleared as well.
    U32 gw = 7;
    EXPECT_EQ(1, checkGatewayRoute(name, &gw));
    EXPECT_EQ(r.gateway, gw) << r.table;
  }
  std::filesystem::remove(s.root(ZV_PROC_ROUTE));
  U32 gw = 7;
  EXPECT_EQ(0, checkGatewayRoute(name, &gw));
  EXPECT_EQ(0u, gw);
}

TEST(NetInfoText, HexStrToNum) {
  // Two digits make one byte. A lone last digit becomes the high half, so "abc" gives AB C0, and
  // characters that are not hexadecimal count as 0. A zero byte follows the data, which means the
  // output needs room for one byte more than the digits fill.
  struct Case {
    const char *in;
    std::vector<uint8_t> out;  // the zero byte included
  } cases[] = {
      {"0a1B", {0x0A, 0x1B, 0}}, {"abc", {0xAB, 0xC0, 0}}, {"", {0}}, {"zz7f", {0x00, 0x7F, 0}},
  };
  for (const Case &c : cases) {
    char out[8];
    memset(out, 0x55, sizeof out);
    HexStrToNum(c.in, out);
    EXPECT_EQ(c.out, std::vector<uint8_t>(out, out + c.out.size())) << c.in;
  }
}

TEST_F(NetInfoFiles, ReadKeyValue) {
  // Exercises the parser's rules: comments and blanks around the value are dropped, and a line
  // without the separator has no value. ModeX is there to show that a key must match in full.
  put("/etc/zv.conf", "# comment = x\n\n  Mode = fast # trailing\nEmpty\nLong = 0123456789\nModeX = no\n");
  char buf[8];
  struct Case {
    const char *key;
    size_t len;
    int result;
    const char *value;
  } cases[] = {
      {"Mode", sizeof buf, 1, "fast"}, {"Long", 5, 1, "0123"}, {"Missing", sizeof buf, 0, ""},
      {"Empty", sizeof buf, 0, ""},    {"ModeX", sizeof buf, 1, "no"},
  };
  for (const Case &c : cases) {
    buf[0] = '\0';
    EXPECT_EQ(c.result, read_key_value("/etc/zv.conf", c.key, buf, c.len, '=')) << c.key;
    EXPECT_STREQ(c.value, buf) << c.key;
  }
  // A null argument gives -1 and a file that cannot be opened -2, both distinct from the 0 for a
  // key that is not found.
  EXPECT_EQ(-1, read_key_value(nullptr, "Mode", buf, sizeof buf, '='));
  EXPECT_EQ(-1, read_key_value("/etc/zv.conf", "Mode", nullptr, sizeof buf, '='));
  EXPECT_EQ(-2, read_key_value("/etc/none.conf", "Mode", buf, sizeof buf, '='));
}

TEST(NetInfoNotServed, AnswerNotAvailable) {
  char a[32] = "", b[32] = "", c[32] = "";
  EXPECT_EQ(static_cast<int>(ZVMAPI_ST_NOT_AVAILABLE), GetIpMask(a, b, c));
  EXPECT_EQ(static_cast<int>(ZVMAPI_ST_NOT_AVAILABLE), GetGatewayAddr(a, b));
  EXPECT_EQ(static_cast<int>(ZVMAPI_ST_NOT_AVAILABLE), GetKernelVersion());
}

// Returns a fresh adapter record with only its service name filled in by this helper; the caller
// releases it with FreeAdapter.
ADAPTER_INFO *named(const char *service) {
  ADAPTER_INFO *a = AllocateAdapter();
  zv_copy_text(a->service_name, sizeof a->service_name, service);
  return a;
}

TEST(NetInfoReadTcpip, FillsAddressesOfASimulatedInterface) {
  zvsim::Session s;  // the built-in host
  ADAPTER_INFO *a = named("vmnic30");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(1, ReadTcpipInfoNET(a));
  EXPECT_STREQ("192.0.2.30", a->adapter.ip_addr);
  EXPECT_STREQ("255.255.255.0", a->adapter.subnet_mask);
  EXPECT_EQ(0u, a->adapter.dhcp_enabled);  // decided on the address held before the call
  EXPECT_EQ("2001:db8:30::10", v6Text(a->ipv6.Address));
  EXPECT_EQ(64, a->ipv6.PrefixLength);
  EXPECT_EQ(1u, a->gateway_v6.valid);
  EXPECT_EQ("2001:db8:30::1", v6Text(a->gateway_v6.Address));
  // The first call stored the IPv4 address, so the lease lookup of this second call has an address
  // to match and reports DHCP. A record that was read once can therefore still show dhcp_enabled
  // as 0.
  EXPECT_EQ(1, ReadTcpipInfoNET(a));
  EXPECT_EQ(1u, a->adapter.dhcp_enabled);
  FreeAdapter(a);

  ADAPTER_INFO *b = named("vmnic3");  // no addresses at all
  EXPECT_EQ(0, ReadTcpipInfoNET(b));
  EXPECT_STREQ("0.0.0.0", b->adapter.ip_addr);
  EXPECT_EQ(0u, b->ipv6.valid);
  EXPECT_EQ(0u, b->gateway_v6.valid);
  FreeAdapter(b);
}

}  // namespace
