// The storage library's list and log writer, built from the library's own sources.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "zvbv.h"

namespace {

using namespace zvbv;

// Key is what the lists are sorted and searched by; order tells records with equal keys apart,
// which lets the sort test see whether their sequence was kept.
struct Rec {
  int key;
  int order;
};

// Records come from malloc. The tests free only those that pop or shift hand back to them and
// leave the others to the list.
Rec *rec(int key, int order = 0) {
  Rec *r = static_cast<Rec *>(malloc(sizeof(Rec)));
  r->key = key;
  r->order = order;
  return r;
}

// Walks forward from the start until a move returns null. This moves the list's own cursor, so an
// insert made straight afterwards depends on where the walk ended.
std::vector<int> keys(Dlist *l) {
  std::vector<int> v;
  zvbvis_dlist_start(l);
  while (void *d = _zvbv_dlist_mark_move(l, 1)) v.push_back(static_cast<Rec *>(d)->key);
  return v;
}

TEST(StorageList, CursorDecidesWhereRecordsLand) {
  Dlist *l = zvbvis_dlist_new(sizeof(Rec));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(_zvbv_dlist_mark_move(l, 1), nullptr);  // empty: no move
  EXPECT_EQ(l->marker, nullptr);
  // Each insert lands behind the one before it, so the walk gives 1, 2, 3 and not 3, 2, 1.
  for (int i = 1; i <= 3; ++i) zvbvis_dlist_insert(l, rec(i), 1);
  EXPECT_EQ(keys(l), (std::vector<int>{1, 2, 3}));
  // Back on the last record, delete it forward: the cursor lands on the head, and the next
  // insert goes to the front.
  zvbvis_dlist_end(l);
  _zvbv_dlist_mark_move(l, 0);
  EXPECT_EQ(static_cast<Rec *>(zvbvis_dlist_mark(l))->key, 3);
  zvbvis_dlist_delete(l, 1);
  EXPECT_EQ(l->marker, l->head);
  zvbvis_dlist_insert(l, rec(9), 1);
  EXPECT_EQ(keys(l), (std::vector<int>{9, 1, 2}));
  EXPECT_EQ(l->count, 3u);
  // From 9, 1, 2 the pop takes the tail and the shift takes the head. Only 1 remains, so the push
  // of 5 and the unshift of 0 land on either side of it.
  Rec *popped = static_cast<Rec *>(zvbvis_dlist_pop(l));
  EXPECT_EQ(popped->key, 2);
  free(popped);
  Rec *shifted = static_cast<Rec *>(zvbvis_dlist_shift(l));
  EXPECT_EQ(shifted->key, 9);
  free(shifted);
  zvbvis_dlist_push(l, rec(5));
  zvbvis_dlist_unshift(l, rec(0));
  EXPECT_EQ(keys(l), (std::vector<int>{0, 1, 5}));
  zvbvis_dlist_destroy(l);
}

// Plain subtraction is enough for the small keys used here; keys far apart in the int range would
// overflow.
int byKey(const void *a, const void *b) {
  return static_cast<const Rec *>(a)->key - static_cast<const Rec *>(b)->key;
}
int keepOdd(const void *a) { return static_cast<const Rec *>(a)->key % 2; }

TEST(StorageList, SortIsStableAndFilterDrops) {
  const int in[][2] = {{3, 0}, {1, 1}, {3, 2}, {2, 3}, {1, 4}, {5, 5}, {3, 6}, {0, 7}, {4, 8}};
  Dlist *l = zvbvis_dlist_new(sizeof(Rec));
  for (const auto &p : in) zvbvis_dlist_push(l, rec(p[0], p[1]));
  zvbvis_dlist_sort_custom(l, byKey);
  EXPECT_EQ(keys(l), (std::vector<int>{0, 1, 1, 2, 3, 3, 3, 4, 5}));
  std::vector<int> threes;
  zvbvis_dlist_start(l);
  while (void *d = _zvbv_dlist_mark_move(l, 1))
    if (static_cast<Rec *>(d)->key == 3) threes.push_back(static_cast<Rec *>(d)->order);
  // The records with key 3 went in with order 0, 2 and 6, and an unstable sort could return them
  // in another sequence.
  EXPECT_EQ(threes, (std::vector<int>{0, 2, 6}));
  zvbvis_dlist_filter_sort(l, keepOdd, byKey);
  EXPECT_EQ(keys(l), (std::vector<int>{1, 1, 3, 3, 3, 5}));
  Rec target{5, 0};
  // A match has to return nonzero, the reverse of byKey. Finding order 5 shows that the stored
  // record came back and not the target, whose order is 0.
  auto eq = [](const void *t, const void *d) { return static_cast<int>(byKey(t, d) == 0); };
  EXPECT_EQ(static_cast<Rec *>(zvbvis_dlist_find_custom(l, &target, eq))->order, 5);
  // Nonzero once the record in the list has the greater key: for 2, both 1s give 0 and the first 3
  // gives 1, so 2 goes in just before that 3.
  auto later = [](const void *n, const void *d) { return static_cast<int>(byKey(n, d) < 0); };
  zvbvis_dlist_insert_sorted(l, rec(2), later);
  EXPECT_EQ(keys(l), (std::vector<int>{1, 1, 2, 3, 3, 3, 5}));
  zvbvis_dlist_destroy(l);
}

// Sets the mask for a single call and clears it again, which the zero-mask check after the loop of
// cases relies on.
std::string written(uint64_t n, int radix, const char *text = "") {
  g_dbgMask = kDbgErr;
  testing::internal::CaptureStderr();
  zvbvis_dbg_print(nullptr, text, n, radix, 1);
  std::string out = testing::internal::GetCapturedStderr();
  g_dbgMask = 0;
  return out;
}

TEST(StorageLog, NumbersAndTextAsWritten) {
  struct Case {
    uint64_t n;
    int radix;
    const char *text;
    const char *out;
  };
  // Hex values get an h suffix only from 10 up, so 9 and 0 stay bare. Radix 0 leaves the number
  // out, and a percent sign in the text is written as it stands.
  const Case cases[] = {
      {255, 16, "", "FFh\n"},   {26, 16, "", "1Ah\n"},      {9, 16, "", "9\n"},
      {0, 16, "", "0\n"},       {0, 10, "n=", "n=0\n"},     {1234, 10, "", "1234\n"},
      {5, 2, "", "101\n"},      {0, 0, "100% done", "100% done\n"},
  };
  for (const auto &c : cases) EXPECT_EQ(written(c.n, c.radix, c.text), c.out) << c.out;
  // A zero mask writes nothing.
  testing::internal::CaptureStderr();
  zvbvis_dbg_print("fn", "text", 1, 10, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StorageLog, MessagesJoinTheirPieces) {
  g_dbgMask = kDbgErr;
  testing::internal::CaptureStderr();
  // The pieces of one statement share a single line end, and the trace message is dropped because
  // the mask holds only kDbgErr.
  Msg(kDbgErr, "ZVBVIS_OpenAdapter")("(", 3, 10)("): entered.");
  Msg(kDbgTrace, "ZVBVIS_OpenAdapter")("(", 3, 10)("): not traced.");
  std::string long300(300, 'a');
  Msg(kDbgErr, nullptr)(long300.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ZVBVIS_OpenAdapter(3): entered.\n" + long300 + "\n");
  g_dbgMask = 0;
}

TEST(StorageLog, HexDumpLayout) {
  g_dbgMask = kDbgErr;
  const uint32_t words[5] = {0x1, 0xABCDEF01, 0x10, 0x9, 0xFFFF};
  testing::internal::CaptureStderr();
  zvbvis_dbg_dump("regs", words, 32, 5);
  std::string out = testing::internal::GetCapturedStderr();
  g_dbgMask = 0;
  const std::string rule = "--------------------------------------------\n";
  // Four words to a line under their hex byte offsets, right-aligned; the fifth word starts a
  // second line.
  EXPECT_EQ(out, "regs\n       0          4          8          Ch\n" + rule +
                     "          1  ABCDEF01h        10h          9\n"
                     "      FFFFh\n" + rule);
}

}  // namespace
