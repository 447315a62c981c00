#include "OrbnUtils.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <sys/utsname.h>

#include <string>

#include "log_capture.h"
#include "zvos.h"

namespace {

TEST(OrbnUtils, IPv4Texts) {
  U32 a = 0;
  ASSERT_TRUE(IPv4StrToNum("10.0.0.1", a));
  const unsigned char want[] = {10, 0, 0, 1};
  EXPECT_EQ(memcmp(&a, want, 4), 0);
  for (const char *bad : {"10.0.0", "256.0.0.1", "", "1.2.3.4 ", "::1"}) {
    EXPECT_FALSE(IPv4StrToNum(bad, a)) << bad;
    EXPECT_FALSE(IsIPv4Addr(bad)) << bad;
  }
  EXPECT_FALSE(IsIPv4Addr(nullptr));
  EXPECT_TRUE(IsIPv4Addr("192.168.0.1"));

  unsigned char bytes[] = {192, 168, 0, 1};
  OrbnStringT<char> text;
  EXPECT_EQ(IPv4NumToStr(bytes, text), 1);
  EXPECT_EQ(text, "192.168.0.1");
  U32 n;
  memcpy(&n, bytes, 4);
  text = "old";
  EXPECT_EQ(IPv4NumToStr(n, text), 1);
  EXPECT_EQ(text, "192.168.0.1");
}

TEST(OrbnUtils, IPv6Texts) {
  unsigned char a[16];
  ASSERT_TRUE(IPv6StrToNum("fe80:0:0::1", a));
  EXPECT_EQ(a[0], 0xFE);
  EXPECT_EQ(a[15], 1);
  OrbnStringT<char> text;
  EXPECT_EQ(IPv6NumToStr(a, text), 1);
  EXPECT_EQ(text, "fe80::1");
  EXPECT_TRUE(IsIPv6Addr("::"));
  EXPECT_FALSE(IsIPv6Addr("10.0.0.1"));
  EXPECT_FALSE(IsIPv6Addr("fe80::1::2"));
}

TEST(OrbnUtils, BoundedCopy) {
  const struct {
    size_t dstSize;
    const char *src;
    size_t count;
    int rc;
    const char *out;
  } cases[] = {
      {4, "abcdef", SIZE_MAX, 0, "abc"},
      {4, "abcdef", 5, 22, ""},
      {4, "abcdef", 2, 0, "ab"},
      {4, "abc", 10, 0, "abc"},
      {4, "abcd", 10, 22, ""},
      {1, "abc", SIZE_MAX, 0, ""},
  };
  for (const auto &c : cases) {
    char dst[8];
    memset(dst, 'z', sizeof dst);
    dst[7] = '\0';
    EXPECT_EQ(strncpy_s(dst, c.dstSize, c.src, c.count), c.rc) << c.src << " " << c.count;
    EXPECT_STREQ(dst, c.out) << c.src << " " << c.count;
  }
  char dst[4] = "xy";
  EXPECT_EQ(strncpy_s(nullptr, 4, "a", 1), 22);
  EXPECT_EQ(strncpy_s(dst, 4, nullptr, 1), 22);
  EXPECT_EQ(strncpy_s(dst, 0, "a", 1), 22);
  EXPECT_STREQ(dst, "xy");
  // A size beyond INT_MAX is a size, not a negative bound.
  char big[8];
  EXPECT_EQ(strncpy_s(big, size_t(1) << 33, "abc", SIZE_MAX), 0);
  EXPECT_STREQ(big, "abc");
}

TEST(OrbnUtils, BoundedAppend) {
  char buf[6] = "abc";
  EXPECT_EQ(strcat_s(buf, 6, "de"), 0);
  EXPECT_STREQ(buf, "abcde");
  char buf2[6] = "abc";
  EXPECT_EQ(strcat_s(buf2, 6, "def"), 34);
  EXPECT_STREQ(buf2, "abc");
  char full[3] = {'a', 'b', 'c'};
  EXPECT_EQ(strcat_s(full, 3, ""), 22) << "no terminator within the size";
  EXPECT_EQ(strcat_s(buf, 0, "x"), 22);
  EXPECT_EQ(strcat_s(nullptr, 6, "x"), 22);
  EXPECT_EQ(strcat_s(buf, 6, nullptr), 22);
}

TEST(OrbnUtils, HostNameIsAlwaysTerminated) {
  struct utsname u;
  ASSERT_EQ(zvos_uname(&u), 0);
  char name[256];
  EXPECT_EQ(OSSGetHostName(name, sizeof name), 1);
  EXPECT_STREQ(name, u.nodename);
  char tiny[3];
  memset(tiny, 'x', sizeof tiny);
  EXPECT_EQ(OSSGetHostName(tiny, sizeof tiny), 1);
  EXPECT_EQ(tiny[2], '\0');
  EXPECT_EQ(std::string(tiny), std::string(u.nodename).substr(0, 2));
}

TEST(OrbnUtils, Memory) {
  EXPECT_EQ(CoreMalloc(0), nullptr);
  EXPECT_EQ(CoreZMalloc(0), nullptr);
  CoreFree(nullptr);
  unsigned char *z = static_cast<unsigned char *>(CoreZMalloc(64));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(z[i], 0);
  CoreFree(z);
  EXPECT_EQ(getRealTime(), 0.0);

  EXPECT_EQ(getRandString(0), nullptr);
  char *r = getRandString(40);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(strlen(r), 40u);
  const std::string alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.-#'?!";
  EXPECT_EQ(std::string(r).find_first_not_of(alphabet), std::string::npos);
  free(r);
}

TEST(OrbnUtils, HexConversions) {
  const struct {
    char c;
    int v;
  } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', 0}, {' ', 0}};
  for (const auto &d : digits) EXPECT_EQ(ConvertHexToChar(d.c), d.v) << d.c;

  unsigned char out[8] = {0};
  EXPECT_EQ(ConvertHexStringToCharArray("0aFf7", out), 2);
  EXPECT_EQ(out[0], 0x0A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(out[2], 0) << "a final odd digit is ignored";
  EXPECT_EQ(ConvertHexStringToCharArray("", out), 0);
  EXPECT_EQ(ConvertHexStringToCharArray("0102030405", out, 4), -1) << "output too small";

  std::string longest(ORBN_HEX_TEXT_MAX, 'a');
  unsigned char big[ORBN_HEX_TEXT_MAX / 2 + 8];
  memset(big, 0, sizeof big);
  EXPECT_EQ(ConvertHexStringToCharArray(longest.c_str(), big), ORBN_HEX_TEXT_MAX / 2);
  EXPECT_EQ(big[ORBN_HEX_TEXT_MAX / 2], 0);
  EXPECT_EQ(ConvertHexStringToCharArray((longest + "aa").c_str(), big, sizeof big), -1)
      << "longer texts are refused";

  char s[] = "00:1a::2b:";
  removeSemiColon(s);
  EXPECT_STREQ(s, "001a2b");
}

TEST(OrbnUtils, MacAddressText) {
  const unsigned char mac[] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F};
  const struct {
    int count;
    const char *text;
  } cases[] = {{6, "00:1A:2B:3C:4D:5E"}, {7, "00:1A:2B:3C:4D:5E6F"}, {1, "00:"}};
  for (const auto &c : cases) {
    char out[32];
    EXPECT_EQ(ConvertByteArrayToMacAddressHexStr(mac, c.count, out, sizeof out), 0);
    EXPECT_STREQ(out, c.text);
  }
  char out[18];
  EXPECT_EQ(ConvertByteArrayToMacAddressHexStr(mac, 6, out, 18), 0);
  EXPECT_EQ(ConvertByteArrayToMacAddressHexStr(mac, 6, out, 17), 89) << "no room for the NUL";
  EXPECT_EQ(ConvertByteArrayToMacAddressHexStr(mac, 0, out, sizeof out), 89);
  EXPECT_EQ(ConvertByteArrayToMacAddressHexStr(mac, 6, nullptr, 32), 89);

  zvtest_utils::DebugLog log;
  log.SetMask("1");
  ConvertByteArrayToMacAddressHexStr(mac, 6, out, sizeof out);
  PrintMACAdress(mac);
  std::string p = "CIM Provider INFORMATION " + std::to_string(getpid()) + ": ";
  EXPECT_EQ(log.NewTextWithoutStamps(),
            p + "ConvertByteArrayToMacAddressHexStr: strOut = 00:1A:2B:3C:4D:5E\n\r\n" + p +
                "001A2B3C4D5E\r\n" + p + "\n\r\n");
}

}  // namespace
