// The scanning cursor against the C library's own scanner (for every odd form of a field,
// the same count, the same values and the same word), and the number formatting against
// its formatter.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <climits>
#include <string>

#include "zv_format.h"
#include "zv_scan.h"

namespace {

const char *const kOddFields[] = {
    "",          "   ",        "\t\n\v\f\r 1f", "1f",       "1F",       "0x1f",
    "0X1F",      "0x",         "0xg",           "0",        "00x5",     "+1f",
    "-1",        "-0x10",      "+",             "-",        "+-1",      "-x1",
    "x1",        "g",          "12g",           "ffffffff", "100000000", "ffffffffffffffff",
    "10000000000000000",       "-ffffffffffffffffff",       "000000000000000000000001",
    "1 2 3",     "1\n2",       "7fffffffffffffff",          "18446744073709551615",
    "18446744073709551616",    "-18446744073709551616",     "9223372036854775807",
    "9223372036854775808",     "-9223372036854775808",      "-9223372036854775809",
    "4294967296", "007",       "1.2.3",         "-0",
};

enum class Kind { Hex, Dec, Signed };

// Reads up to three fields of one kind with the cursor; the values as the library's
// unsigned long or long.
int cursorRead(Kind kind, const char *line, int width, unsigned long (&out)[3]) {
  zvscan::ScanCursor cur(line);
  for (unsigned long &v : out) {
    bool ok = false;
    if (kind == Kind::Hex) ok = cur.hex(&v, width);
    if (kind == Kind::Dec) ok = cur.dec(&v, width);
    if (kind == Kind::Signed) {
      long s = 0;
      ok = cur.sdec(&s, width);
      if (ok) v = static_cast<unsigned long>(s);
    }
    if (!ok) break;
  }
  return cur.count();
}

void expectSameAsLibrary(Kind kind, const std::string &line, int width) {
  const char *conv = kind == Kind::Hex ? "lx" : kind == Kind::Dec ? "lu" : "ld";
  std::string one = width > 0 ? "%" + std::to_string(width) + conv : std::string("%") + conv;
  std::string format = width > 0 ? one + one + one : one + " " + one + " " + one;
  SCOPED_TRACE("format '" + format + "' line '" + line + "'");
  unsigned long e[3] = {0}, g[3] = {0};
  int want = sscanf(line.c_str(), format.c_str(), &e[0], &e[1], &e[2]);
  EXPECT_EQ(want, cursorRead(kind, line.c_str(), width, g));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i], g[i]) << "field " << i;
}

// Three fields, unbounded, of every kind, alone, first and last on the line.
TEST(ScanCursor, UnboundedFieldsReadAsTheLibraryReadsThem) {
  for (Kind kind : {Kind::Hex, Kind::Dec, Kind::Signed})
    for (const char *text : kOddFields)
      for (const std::string &line : {std::string(text), std::string(text) + " 5 6", std::string("4 ") + text})
        expectSameAsLibrary(kind, line, 0);
}

// Widths cut a field where the library cuts it: signs and 0x count, leading space does not.
TEST(ScanCursor, WidthLimitsTheCharactersOfAField) {
  const char *const lines[] = {"fe80", "  fe 80", "0x12", "-1ff", "+f", "0x", "1", "abcdefgh", "-", "fe80::1",
                               "123456789"};
  for (Kind kind : {Kind::Hex, Kind::Dec, Kind::Signed})
    for (const char *line : lines)
      for (int width : {1, 2, 3, 8}) expectSameAsLibrary(kind, line, width);
}

// A word after the numbers, as "%x %ms": a failed number stops the word too.
TEST(ScanCursor, WordFollowsTheNumbers) {
  const char *const lines[] = {"1 eth0", "1 eth0 rest", "1\teth0\n", "1", "1   ", "g eth0", "1 -"};
  for (const char *line : lines) {
    SCOPED_TRACE(std::string("line '") + line + "'");
    unsigned e = 0;
    char *word = nullptr;
    int want = sscanf(line, "%x %ms", &e, &word);
    zvscan::ScanCursor cur(line);
    unsigned long g = 0;
    const char *w = nullptr;
    size_t n = 0;
    if (cur.hex(&g)) cur.word(&w, &n);
    EXPECT_EQ(want, cur.count());
    EXPECT_EQ(e, static_cast<unsigned>(g));
    EXPECT_EQ(word != nullptr ? std::string(word) : std::string(), w != nullptr ? std::string(w, n) : std::string());
    free(word);
  }
}

// Separators match only the very next character, as "%x:%x.%x" and "%u.%u.%u" do.
TEST(ScanCursor, SeparatorsMatchTheNextCharacterOnly) {
  const char *const lines[] = {"03:00.1", "0000:03:00.1", "3 :0.1", "3: 0.1", "3:0", "3:", "3", ":",
                               "",        "1.2.3",        "1.2",    "1. 2.3", "1..2", "-1.+2.0x3"};
  for (const char *line : lines) {
    SCOPED_TRACE(std::string("line '") + line + "'");
    unsigned e[3] = {0};
    int want = sscanf(line, "%x:%x.%x", &e[0], &e[1], &e[2]);
    unsigned long g[3] = {0};
    zvscan::ScanCursor cur(line);
    if (cur.hex(&g[0]) && cur.lit(':') && cur.hex(&g[1]) && cur.lit('.')) cur.hex(&g[2]);
    EXPECT_EQ(want, cur.count());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i], static_cast<unsigned>(g[i])) << "hex field " << i;

    unsigned u[3] = {0};
    want = sscanf(line, "%u.%u.%u", &u[0], &u[1], &u[2]);
    unsigned long h[3] = {0};
    zvscan::ScanCursor dcur(line);
    if (dcur.dec(&h[0]) && dcur.lit('.') && dcur.dec(&h[1]) && dcur.lit('.')) dcur.dec(&h[2]);
    EXPECT_EQ(want, dcur.count());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(u[i], static_cast<unsigned>(h[i])) << "decimal field " << i;
  }
}

// Hand-written numbers are the bytes the library writes.
TEST(NumberFormat, SameBytesAsTheLibrary) {
  const unsigned values[] = {0u, 1u, 9u, 10u, 15u, 16u, 0xffu, 0x100u, 0xfffu, 0x1234u, 0xffffu, 0x10000u,
                             0x7fffffffu, 0x80000000u, 0xffffffffu, 123456789u};
  for (unsigned v : values) {
    for (int width : {0, 1, 2, 4, 8}) {
      char want[32], got[32];
      snprintf(want, sizeof want, "%0*x", width, v);
      *zvfmt::putHex(got, v, width) = '\0';
      EXPECT_STREQ(want, got) << "value " << v << " width " << width;
    }
    for (int s : {static_cast<int>(v), -static_cast<int>(v & 0x7fffffffu), INT_MIN}) {
      char want[32], got[32];
      snprintf(want, sizeof want, "%d", s);
      *zvfmt::putInt(got, s) = '\0';
      EXPECT_STREQ(want, got);
    }
  }
  for (unsigned long v : {0ul, 7ul, 10ul, 4294967295ul, 4294967296ul, ULONG_MAX}) {
    char want[32], got[32];
    snprintf(want, sizeof want, "%lu", v);
    *zvfmt::putULong(got, v) = '\0';
    EXPECT_STREQ(want, got);
  }
  const unsigned char macs[][6] = {{0, 0, 0, 0, 0, 0}, {0x02, 0x02, 0x11, 0x00, 0x00, 0x04}, {0xab, 0xcd, 0xef, 0x9f, 0xf0, 0xff}};
  for (const auto &m : macs) {
    char want[20], got[20];
    memset(want, 'x', sizeof want);
    memcpy(got, want, sizeof got);
    snprintf(want, sizeof want, "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    zvfmt::putMac(got, m);
    EXPECT_EQ(0, memcmp(want, got, sizeof want));  // the bytes past the end untouched alike
  }
}

}  // namespace
