// The hexadecimal cursor against the C library's own scanner: for every odd form of a
// field, the same count, the same values and the same word.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "zv_scan.h"

namespace {

const char *const kOddFields[] = {
    "",           "   ",          "\t\n\v\f\r 1f",  "1f",         "1F",        "0x1f",      "0X1F",
    "0x",         "0xg",          "0",              "00x5",       "+1f",       "-1",        "-0x10",
    "+",          "-",            "+-1",            "-x1",        "x1",        "g",         "12g",
    "ffffffff",   "100000000",    "ffffffffffffffff", "10000000000000000", "-ffffffffffffffffff",
    "000000000000000000000001",   "1 2 3",          "1\n2",       "7fffffffffffffff",
};

// Three fields, unbounded, as "%lx %lx %lx".
TEST(HexCursor, UnboundedFieldsReadAsTheLibraryReadsThem) {
  for (const char *text : kOddFields) {
    for (const std::string &line : {std::string(text), std::string(text) + " 5 6", std::string("4 ") + text}) {
      SCOPED_TRACE("line '" + line + "'");
      unsigned long e[3] = {0}, g[3] = {0};
      int want = sscanf(line.c_str(), "%lx %lx %lx", &e[0], &e[1], &e[2]);
      zvscan::HexCursor cur(line.c_str());
      for (unsigned long &v : g)
        if (!cur.hex(&v)) break;
      EXPECT_EQ(want, cur.count());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i], g[i]) << "field " << i;
    }
  }
}

// Widths cut a field where the library cuts it: signs and 0x count, leading space does not.
TEST(HexCursor, WidthLimitsTheCharactersOfAField) {
  const char *const lines[] = {"fe80", "  fe 80", "0x12", "-1ff", "+f", "0x", "1", "abcdefgh", "-", "fe80::1"};
  for (const char *line : lines)
    for (int width : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::string("line '") + line + "' width " + std::to_string(width));
      char format[32];
      snprintf(format, sizeof format, "%%%dlx%%%dlx%%%dlx", width, width, width);
      unsigned long e[3] = {0}, g[3] = {0};
      int want = sscanf(line, format, &e[0], &e[1], &e[2]);
      zvscan::HexCursor cur(line);
      for (unsigned long &v : g)
        if (!cur.hex(&v, width)) break;
      EXPECT_EQ(want, cur.count());
      for (int i = 0; i < 3; ++i) EXPECT_EQ(e[i], g[i]) << "field " << i;
    }
}

// A word after the numbers, as "%x %ms": a failed number stops the word too.
TEST(HexCursor, WordFollowsTheNumbers) {
  const char *const lines[] = {"1 eth0", "1 eth0 rest", "1\teth0\n", "1", "1   ", "g eth0", "1 -"};
  for (const char *line : lines) {
    SCOPED_TRACE(std::string("line '") + line + "'");
    unsigned e = 0;
    char *word = nullptr;
    int want = sscanf(line, "%x %ms", &e, &word);
    zvscan::HexCursor cur(line);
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

}  // namespace
