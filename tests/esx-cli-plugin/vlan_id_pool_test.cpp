// The VLAN-id pool's bitmap and range text in both directions, with the ids counted.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "VlanIdPool.h"

namespace {

// Each id is bit id & 7 of byte id >> 3, lowest bit first: id 999 is bit 7 of byte 124. The 512
// bytes hold ids 0 to 4095, so a caller must pass no others.
std::string Written(const std::vector<int>& ids) {
  unsigned char bitmap[512] = {0};
  for (int id : ids) bitmap[id >> 3] |= static_cast<unsigned char>(1u << (id & 7));
  // Filled with a nonzero byte so that the end of the string has to come from VlanBmapToAscii
  // itself.
  std::vector<unsigned char> text(32768, 0xAA);
  VlanBmapToAscii(bitmap, text.data());
  return reinterpret_cast<const char*>(text.data());
}

std::vector<int> Ids(const unsigned char* bitmap) {
  std::vector<int> ids;
  for (int id = 0; id < 4096; ++id)
    if (bitmap[id >> 3] & (1 << (id & 7))) ids.push_back(id);
  return ids;
}

// Starts from a bitmap with every bit set, so stale ids show up unless the reader clears them. The
// ids are collected whatever the return code, which lets a test see what a failed read leaves
// behind.
int Read(std::string text, std::vector<int>& ids) {
  unsigned char bitmap[512];
  memset(bitmap, 0xFF, sizeof bitmap);
  const int rc = AsciiToVlanBmap(bitmap, reinterpret_cast<unsigned char*>(&text[0]));
  ids = Ids(bitmap);
  return rc;
}

int Count(std::string text, unsigned short vlanId = 0) {
  return GetAsciiBitsCount(reinterpret_cast<unsigned char*>(&text[0]), vlanId);
}

TEST(VlanIdPool, WritesRunsAndSingleIds) {
  std::vector<int> all, pairs;
  for (int id = 0; id < 4096; ++id) all.push_back(id);
  // Leaves 0 alone and then 2-3, 5-6 up to 4094-4095: 1365 pairs.
  for (int id = 0; id < 4096; ++id)
    if (id % 3 != 1) pairs.push_back(id);
  const struct {
    std::vector<int> ids;
    std::string text;
  } cases[] = {
      {{}, ""}, {{5}, "5,"}, {{1, 2}, "1-2,"}, {{1, 2, 3, 5}, "1-3,5,"}, {{0}, "0,"}, {{4095}, "4095,"},
      {all, "0-4095,"}, {{2, 3, 4, 9}, "2-4,9,"}, {{999, 1000, 4094}, "999-1000,4094,"},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.ids), c.text);
  // The longest text: pairs each followed by an unset id.
  EXPECT_EQ(Written(pairs).size(), 12914u);
}

// Both readers take the same text but need not agree: "5 -7" sets seven ids and counts 2, while
// "0" reads with status 0 and counts -1.
TEST(VlanIdPool, ReadersOfTheRangeText) {
  const struct {
    std::string text;
    std::vector<int> ids;
    int rc, count;
  } cases[] = {
      {"1-3,7", {1, 2, 3, 7}, 0, 4},
      {"3-1", {3}, 0, 1},
      {"1-", {1}, 0, 1},
      {"1, 2", {1, 2}, 0, 2},
      {"1 2", {1, 2}, 0, 2},
      {"5 -7", {1, 2, 3, 4, 5, 6, 7}, 0, 2},
      {"5- 7", {5, 7}, 0, 2},
      {"1-2-3", {1}, 6, 1},
      {"-5", {1, 2, 3, 4, 5}, 0, 1},
      {"0", {}, 0, -1},
      {"x", {}, 0, 1},
      {"5-7x", {5}, 6, 1},
      {"4095", {}, 6, -1},
      {"1-4095", {1}, 6, -1},
      {"5,5", {5}, 0, 2},
      {"4294967301", {}, 6, -1},  // 2^32 + 5 is not cut onto id 5
      {"1-4294967301", {1}, 6, -1},
      {"", {}, 0, 0},
      {"5", {5}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> ids;
    EXPECT_EQ(Read(c.text, ids), c.rc);
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(Count(c.text), c.count);
  }
  // A nonzero vlanId asks for the count with that id included: 2 lies in 1-3 and leaves 4, 9 is
  // new and makes 5.
  EXPECT_EQ(Count("1-3,7", 2), 4);
  EXPECT_EQ(Count("1-3,7", 9), 5);
}

TEST(VlanIdPool, WrittenTextsReadBack) {
  std::vector<int> ids;
  std::string full = Written(std::vector<int>{0, 1, 2, 3});
  EXPECT_EQ(Read(full, ids), 0);
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3})) << "id 0 never reads back";
  std::vector<int> all;
  for (int id = 0; id < 4096; ++id) all.push_back(id);
  EXPECT_EQ(Read(Written(all), ids), 6) << "a bitmap holding 4095 does not read back";

  char buf[8] = {0};
  myitoa(-42, buf);
  // myitoa ends the number with a comma, and intlen below leaves the minus sign out of its length.
  EXPECT_EQ(std::string(buf, 4), "-42,");
  EXPECT_EQ(intlen(-3), 1);
  EXPECT_EQ(intlen(9999), 4);
  char s[] = "abc";
  reverse(s);
  EXPECT_STREQ(s, "cba");
}

}  // namespace
