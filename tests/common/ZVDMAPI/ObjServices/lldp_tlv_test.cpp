// The LLDP neighbour identifiers: chassis and port ID TLVs as the library hands them over
// (65 words, the first TLV byte in each word's most significant byte), decoded by subtype.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmPhysicalPortImp.h"

namespace {

// 65 words are 260 bytes: two of type and length, one of subtype and 257 of identifier. The length
// is passed in, not taken from the identifier, so that a case can state one that does not fit its
// data.
struct Tlv {
  U32 words[65] = {};
  // type, 9-bit length (counting the subtype), subtype, then the identifier bytes.
  Tlv(U32 type, U32 length, U8 subtype, const std::vector<U8>& id) {
    // The type sits in the upper seven bits of the first byte, and the lowest bit is the ninth bit
    // of the length. Type 1, length 5, subtype 1 and "sw01" start with the bytes 02 05 01 73,
    // making the first word 0x02050173.
    std::vector<U8> b = {static_cast<U8>((type << 1) | ((length >> 8) & 1)), static_cast<U8>(length), subtype};
    b.insert(b.end(), id.begin(), id.end());
    b.resize(260, 0);
    for (size_t i = 0; i < 65; ++i)
      words[i] = (U32(b[4 * i]) << 24) | (U32(b[4 * i + 1]) << 16) | (U32(b[4 * i + 2]) << 8) | b[4 * i + 3];
  }
};

std::vector<U8> Text(const std::string& s) { return std::vector<U8>(s.begin(), s.end()); }

TEST(LldpTlv, IdentifiersBySubtype) {
  struct Case {
    const char* name;
    bool chassis;
    Tlv tlv;
    std::string text;
  };
  const std::vector<U8> mac = {0x00, 0x0E, 0x1E, 0x01, 0x02, 0x03};
  // A network address starts with its family, 1 for IPv4 and 2 for IPv6. The lengths below count
  // subtype, family and address: 1 + 1 + 4 = 6 and 1 + 1 + 16 = 18.
  const std::vector<U8> v4 = {1, 192, 168, 1, 10};
  std::vector<U8> v6 = {2, 0x20, 0x01, 0x0d, 0xb8};
  v6.resize(17, 0);
  v6[16] = 1;
  // Subtype numbers differ between the two TLVs: a MAC address is 4 for a chassis but 3 for a
  // port, a network address 5 against 4, an interface name 6 against 5. One shared table would
  // misread them.
  const std::vector<Case> cases = {
      {"chassis component", true, Tlv(1, 5, 1, Text("sw01")), "sw01"},
      {"chassis interface alias", true, Tlv(1, 5, 2, Text("core")), "core"},
      {"chassis port component", true, Tlv(1, 4, 3, Text("p12")), "p12"},
      {"chassis MAC", true, Tlv(1, 7, 4, mac), "00-0E-1E-01-02-03"},
      {"chassis IPv4", true, Tlv(1, 6, 5, v4), "192.168.1.10"},
      {"chassis IPv6", true, Tlv(1, 18, 5, v6), "2001:db8::1"},
      {"chassis interface name", true, Tlv(1, 6, 6, Text("eth0:")), "eth0:"},
      {"chassis local", true, Tlv(1, 5, 7, Text("rack")), "rack"},
      {"chassis subtype 0", true, Tlv(1, 5, 0, Text("none")), ""},
      {"chassis subtype 8", true, Tlv(1, 5, 8, Text("none")), ""},
      {"a port TLV where the chassis belongs", true, Tlv(2, 5, 7, Text("eth0")), ""},
      {"length 0", true, Tlv(1, 0, 7, Text("eth0")), ""},
      {"length 1: the subtype alone", true, Tlv(1, 1, 7, Text("eth0")), ""},
      {"port alias", false, Tlv(2, 5, 1, Text("up-1")), "up-1"},
      {"port component", false, Tlv(2, 5, 2, Text("xe-0")), "xe-0"},
      {"port MAC", false, Tlv(2, 7, 3, mac), "00-0E-1E-01-02-03"},
      {"port IPv4", false, Tlv(2, 6, 4, v4), "192.168.1.10"},
      {"port interface name", false, Tlv(2, 7, 5, Text("Eth1/7")), "Eth1/7"},
      {"port agent circuit", false, Tlv(2, 3, 6, Text("c9")), "c9"},
      {"port local", false, Tlv(2, 5, 7, Text("eth0")), "eth0"},
      {"port subtype 8", false, Tlv(2, 5, 8, Text("eth0")), ""},
      {"a chassis TLV where the port belongs", false, Tlv(1, 5, 7, Text("eth0")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Building the string from the reported size makes a stray trailing zero byte fail the
    // comparison.
    const OrbnStringT<char> got = c.chassis ? GetRemoteChassisID(c.tlv.words) : GetRemotePortID(c.tlv.words);
    EXPECT_EQ(std::string(got.c_str(), got.size()), c.text);
  }
}

TEST(LldpTlv, LongIdentifiersStopAtTheArea) {
  // The 9-bit length may claim up to 511 bytes; only 257 follow the subtype in the area.
  Tlv t(2, 511, 7, Text(std::string(257, 'x')));
  // Length 511 less the subtype claims 510 bytes, which must be cut to 257 to stay inside the
  // words.
  const OrbnStringT<char> id = GetRemotePortID(t.words);
  EXPECT_EQ(id.size(), 257u);
  EXPECT_EQ(std::string(id.c_str(), id.size()), std::string(257, 'x'));
  // 256 is 0x100, so its low byte is zero and the ninth bit alone carries the length. Dropping
  // that bit would give length 0 and an empty identifier instead of 255 characters.
  Tlv exact(1, 256, 7, Text(std::string(255, 'y')));
  EXPECT_EQ(GetRemoteChassisID(exact.words).size(), 255u);
  EXPECT_EQ(GetRemoteChassisID(nullptr).size(), 0u);
}

}  // namespace
