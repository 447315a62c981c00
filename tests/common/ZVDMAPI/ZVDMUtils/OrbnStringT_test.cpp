/*
 * Checks the text class on edge cases: cut and empty input, null pointers, bounds and byte order.
 * S is the char form of the template. Tables of cases drive the trimming, tokenizing and searching
 * tests, and Tokenize is stepped with its position carried from one call to the next. Positions
 * are signed, and a bad one is reported in two ways: Substr and Tokenize throw, Find gives -1.
 */
#include "OrbnStringT.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

namespace {
using S = OrbnStringT<char>;

TEST(OrbnStringT, FormatCutsAt1024AndStopsAtNul) {
  S s;
  s.Format("%s", std::string(3000, 'x').c_str());
  EXPECT_EQ(s.size(), 1024u);
  EXPECT_EQ(s, S(std::string(1024, 'x')));
  // The formatted character is a NUL, and the text ends before it, so nothing is left.
  s.Format("%c", 0);
  EXPECT_TRUE(s.empty());
  s.Format("%d-%s", 7, "ab");
  EXPECT_EQ(s, "7-ab");
}

TEST(OrbnStringT, NullPointersStandForEmptyText) {
  const char *null = nullptr;
  S s(null);
  EXPECT_TRUE(s.empty());
  s = "abc";
  s += null;
  s.Append(null);
  EXPECT_EQ(s, "abc");
  // A null needle is an empty one, which matches where the search starts: from 1 the answer is 1.
  EXPECT_EQ(s.Find(null, 1), 1);
  EXPECT_GT(s.CompareNoCase(null), 0);
  s = null;
  EXPECT_TRUE(s == null);
  const unsigned char bytes[] = {'h', 'i', 0, 'x'};
  s = bytes;
  EXPECT_EQ(s, "hi");
}

TEST(OrbnStringT, EmptyClearsTheText) {
  S s("abc");
  s.Empty();
  EXPECT_EQ(s.length(), 0u);
}

// Only spaces go. A tab or newline stays and shields what lies behind it: " \tx" loses its space
// but keeps the tab.
TEST(OrbnStringT, TrimRemovesBlanksOnly) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta \n", "\ta \n"}, {" \tx", "\tx"}, {"x", "x"},
  };
  for (const auto &c : cases) {
    S s(c.in);
    EXPECT_EQ(&s.Trim(), &s);
    EXPECT_EQ(s, c.out) << "in '" << c.in << "'";
  }
}

// The position ends one past the delimiter that closed the token, or at length + 1 when the text
// closed it: in "a,,b" the token "b" ends at 4 and leaves 5. With no token left the result is
// empty and the position stays put. Null delimiters give the whole rest as one token.
TEST(OrbnStringT, TokenizeWalksTheText) {
  struct Step {
    const char *token;
    int pos;
  };
  const struct {
    const char *text, *delims;
    int start;
    std::vector<Step> steps;
  } cases[] = {
      {"a,,b", ",", 0, {{"a", 2}, {"b", 5}, {"", 5}}},
      {",,,", ",", 0, {{"", 0}}},
      {"set -t adapter", " ", 0, {{"set", 4}, {"-t", 7}, {"adapter", 15}, {"", 15}}},
      {"ab cd", " ", 3, {{"cd", 6}}},
      {"abc", ",", 3, {{"", 3}}},
      {"x y", nullptr, 0, {{"x y", 4}}},
  };
  for (const auto &c : cases) {
    S s(c.text);
    int pos = c.start;
    for (const auto &st : c.steps) {
      EXPECT_EQ(s.Tokenize(c.delims, pos), st.token) << c.text;
      EXPECT_EQ(pos, st.pos) << c.text << " token '" << st.token << "'";
    }
  }
  S s("abc");
  int neg = -1;
  EXPECT_THROW(s.Tokenize(",", neg), std::out_of_range);
}

// A count of -1 means up to the end. A start equal to the length is still valid and gives an empty
// text; one further throws.
TEST(OrbnStringT, SubstrBounds) {
  S s("abcdef");
  EXPECT_EQ(s.Substr(2, -1), "cdef");
  EXPECT_EQ(s.Substr(2, 2), "cd");
  EXPECT_EQ(s.Substr(4, 10), "ef");
  EXPECT_EQ(s.Substr(6, 2), "");
  EXPECT_THROW(s.Substr(7, 1), std::out_of_range);
  EXPECT_THROW(s.Substr(-1, 1), std::out_of_range);
}

TEST(OrbnStringT, Find) {
  const struct {
    const char *text, *what;
    int start, at;
  } cases[] = {
      {"abcdcd", "cd", 0, 2}, {"abcdcd", "cd", 3, 4}, {"abcdcd", "x", 0, -1},
      {"abc", "", 3, 3},      {"abc", "", 4, -1},     {"abc", "a", -1, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(S(c.text).Find(c.what, c.start), c.at) << c.text << " " << c.what << " " << c.start;
}

TEST(OrbnStringT, ComparisonsUseByteOrder) {
  EXPECT_EQ(S("abc").CompareNoCase("ABC"), 0);
  EXPECT_GT(S("abd").CompareNoCase("ABC"), 0);
  EXPECT_LT(S("ABC").CompareNoCase("abd"), 0);
  EXPECT_TRUE(S("B") < S("a"));
  EXPECT_FALSE(S("a") < S("B"));
  // Bytes above 0x7F compare as unsigned.
  EXPECT_TRUE(S("a") < S("\xe9"));
  std::map<S, int> m{{S("a"), 1}, {S("B"), 2}};
  EXPECT_EQ(m.begin()->first, "B");

  // Equality of whole texts, embedded NULs included.
  S withNul(std::string("a\0b", 3)), other(std::string("a\0c", 3));
  // A comparison that stopped at the NUL would see "a" on both sides.
  EXPECT_FALSE(withNul == other);
  EXPECT_TRUE(withNul != other);
  EXPECT_TRUE(S("x") == S("x"));
  EXPECT_FALSE(S("x") != S("x"));
  EXPECT_TRUE(S("x") == "x");
  EXPECT_FALSE(S("x") == "xy");
}

TEST(OrbnStringT, CaseAndReplace) {
  // The byte 0xC9 must come through unchanged: only the ASCII letters are lowered.
  S s("AbC\xc9Z");
  s.MakeLower();
  EXPECT_EQ(s, "abc\xc9z");

  S r("a b c");
  EXPECT_EQ(r.Replace(' ', '_'), 2);
  EXPECT_EQ(r, "a_b_c");
  EXPECT_EQ(S("abc").Replace(' ', '_'), 0);
  S same("aaa");
  // The count is of matches, even when the new character equals the old.
  EXPECT_EQ(same.Replace('a', 'a'), 3);
  EXPECT_EQ(same, "aaa");
}

TEST(OrbnStringT, ValueSemanticsAndStandardOperations) {
  S a("one");
  S b = a;
  b += " two";
  b += S("!");
  b += '?';
  EXPECT_EQ(a, "one");
  EXPECT_EQ(b, "one two!?");
  S c = a + "-" + b;  // standard concatenation gives a std::string back
  EXPECT_EQ(c, "one-one two!?");
  OrbnStringArray words{S("x"), S("y")};
  words.push_back("z");
  EXPECT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2], "z");
}

}  // namespace
