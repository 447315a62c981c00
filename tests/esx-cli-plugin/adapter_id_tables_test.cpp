// The identification tables: sizes, end rows, flag rules, relations and the lookup.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "ZesxcliAdapterIdTables.h"
#include "zv_boards.h"

namespace {

// Checks the adapter identification tables as data, then the lookup that reads them. kTables pairs
// each list with its expected row count and the flag values it may use. Two tests walk it: one
// checks each table by itself, the other checks that its rows appear in the main table with equal
// flags. The remaining tests go through ZesxcliFindAdapterIdEntry with catalogue boards and small
// hand-made tables. A table closes with a row of all-ones IDs, which the pointer walks take as
// their stop.
struct Table {
  const char* name;
  const ADAPTER_ID_ENTRY* rows;
  size_t size;  // with the end row
  size_t expectedRows;
  // Whole flag values, not single bits: a row with 0x0C needs 0x0C itself in the set.
  std::set<u64> allowedFlags;
};

// sizeof needs the real array, so t must be declared with its bound and not as a pointer. The flag
// set comes in through __VA_ARGS__ because the preprocessor splits {0x0C, 0x14} at its comma.
#define ZV_TABLE(t, n, ...) Table{#t, t, sizeof(t) / sizeof(t[0]), n, __VA_ARGS__}

const std::set<u64> kMainFlags = {0x01, 0x08, 0x09, 0x0A, 0x0C, 0x11, 0x12, 0x14,
                                  0x22, 0x24, 0x40, 0x48, 0x50, 0x88, 0x90, 0xA0};

// The counts leave out the end row, so 915 stands for an array of 916. A row added to or removed
// from a table needs its count changed here. kMainFlags has to stay defined above, since it is
// copied while this array is initialised.
const Table kTables[] = {
    ZV_TABLE(ZesxcliDeviceIdToAsicVersionList, 915, kMainFlags),
    ZV_TABLE(Zesxcli10GKiteList, 162, {0x0C, 0x14, 0x24}),
    ZV_TABLE(Zesxcli10GBaseTKiteList, 111, {0x0C, 0x14, 0x24}),
    ZV_TABLE(ZesxcliTavorn864xxKFPList, 8, {0x01}),
    ZV_TABLE(Zesxcli1GOnlyPortAdapterList, 16, {0x09, 0x0C}),
    ZV_TABLE(ZesxcliTelvio867xxList, 22, {0x22, 0x24}),
    ZV_TABLE(ZesxcliPortSplitAdapterList, 7, {0x22}),
    ZV_TABLE(ZesxcliPortSplitAdapterSpeedList, 7, {0x22}),
    ZV_TABLE(ZesxcliNoNPARSupportAdapterList, 32, {0x12, 0x22, 0x90, 0xA0}),
    ZV_TABLE(ZesxcliNO1GSpeedSupportList, 41, {0x0C}),
    ZV_TABLE(ZesxcliKessaneOpenDevices, 18, {0x24}),
};

using Key = std::tuple<U32, U32, U32, U32>;
// The tuple supplies the ordering that std::set and std::map need. The text and flags stay out of
// it, so two rows that differ only in those count as duplicates.
Key KeyOf(const ADAPTER_ID_ENTRY& r) { return Key{r.vendorId, r.deviceId, r.subVendorId, r.subDeviceId}; }

int Bits(u64 v) { return __builtin_popcountll(v); }

TEST(AdapterIdTables, SizesEndRowsAndFlagRules) {
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(t.size, t.expectedRows + 1);
    const ADAPTER_ID_ENTRY& end = t.rows[t.size - 1];
    EXPECT_EQ(KeyOf(end), Key(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu));
    EXPECT_STREQ(end.text, "N/A");
    EXPECT_EQ(end.flags, 0u);
    std::set<Key> seen;
    std::set<u64> used;
    // Written as i + 1 < size to leave out the end row.
    for (size_t i = 0; i + 1 < t.size; ++i) {
      const ADAPTER_ID_ENTRY& r = t.rows[i];
      // The walks that stop at an all-ones device ID would end early at such a row and miss those
      // after it.
      EXPECT_NE(r.deviceId, 0xFFFFFFFFu);
      EXPECT_TRUE(seen.insert(KeyOf(r)).second) << "duplicate row " << i;
      EXPECT_TRUE(r.vendorId == ZV_VID_MAKER || r.vendorId == ZV_VID_CHIP_VENDOR) << i;
      EXPECT_EQ(t.allowedFlags.count(r.flags), 1u) << i << " flags " << r.flags;
      used.insert(r.flags);
      // Splits the low byte into two groups of bits: 0x0C gives family 0x04 and brand 0x08.
      const u64 family = r.flags & 0xC7, brand = r.flags & 0x38;
      // Zero bits are allowed in either group: 0x08 has no family bit and 0x40 has no brand bit.
      EXPECT_LE(Bits(family), 1) << i;
      EXPECT_LE(Bits(brand), 1) << i;
      if (family & ZESXCLI_FLAG_ANY_867XX) {
        EXPECT_NE(brand, 0u) << i;
      }
      if (family & (ZESXCLI_FLAG_7412 | ZESXCLI_FLAG_864XX)) {
        EXPECT_EQ(brand & ZESXCLI_FLAG_OWN_BRAND, 0u) << i;
      }
      EXPECT_TRUE(r.text && *r.text) << i;
    }
    // The main table must use each value of its set at least once, so a stale entry in kMainFlags
    // fails here. The other tables are only held to using no value outside theirs.
    if (t.rows == ZesxcliDeviceIdToAsicVersionList) {
      EXPECT_EQ(used, kMainFlags);
    }
  }
}

TEST(AdapterIdTables, ListsAgreeWithTheMainTable) {
  std::map<Key, const ADAPTER_ID_ENTRY*> main;
  for (const ADAPTER_ID_ENTRY* r = ZesxcliDeviceIdToAsicVersionList; r->deviceId != 0xFFFFFFFFu; ++r)
    main[KeyOf(*r)] = r;
  // The main table is in kTables too and simply matches itself.
  for (const Table& t : kTables) {
    SCOPED_TRACE(t.name);
    for (size_t i = 0; i + 1 < t.size; ++i) {
      auto it = main.find(KeyOf(t.rows[i]));
      // Stops the test before a missing row's iterator is dereferenced.
      ASSERT_NE(it, main.end()) << i;
      // Only the flags are compared, because the text may differ: the speed list keeps a port
      // layout such as "4x25" there.
      EXPECT_EQ(it->second->flags, t.rows[i].flags) << i;
    }
  }
  const std::set<std::string> layouts = {"2x40", "4x10", "1x40", "1x100", "4x25"};
  std::set<std::string> usedLayouts;
  // Both lists have 7 rows, and they must be in the same order because they are compared index by
  // index.
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(KeyOf(ZesxcliPortSplitAdapterSpeedList[i]), KeyOf(ZesxcliPortSplitAdapterList[i]));
    EXPECT_EQ(layouts.count(ZesxcliPortSplitAdapterSpeedList[i].text), 1u) << i;
    usedLayouts.insert(ZesxcliPortSplitAdapterSpeedList[i].text);
  }
  // Seven rows share five layouts, so repeats are fine but a layout that no row uses fails.
  EXPECT_EQ(usedLayouts, layouts);
  // A board cannot be 1G-only and unable to run at 1G.
  for (const ADAPTER_ID_ENTRY* r = Zesxcli1GOnlyPortAdapterList; r->deviceId != 0xFFFFFFFFu; ++r)
    EXPECT_EQ(ZesxcliFindAdapterIdEntry(ZesxcliNO1GSpeedSupportList, r->vendorId, r->deviceId,
                                        r->subVendorId, r->subDeviceId),
              nullptr);
}

// Every board of the built-in simulated host that the tables know is found with its flags.
TEST(AdapterIdTables, CatalogueBoardsAreListed) {
  for (const zv::BoardId* b : zv::board::kAll) {
    SCOPED_TRACE(b->name);
    const ADAPTER_ID_ENTRY* r =
        ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, b->vid, b->did, b->svid, b->sdid);
    // A catalogue entry with flags 0 stands for a board the main table must not list, so finding
    // it is the failure.
    if (b->flags == 0) {
      EXPECT_EQ(r, nullptr);  // unsupported or storage-only
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, b->flags);
    EXPECT_STREQ(r->text, b->model);
  }
  const zv::BoardId& w = zv::board::kWren25G4P;
  const ADAPTER_ID_ENTRY* split =
      ZesxcliFindAdapterIdEntry(ZesxcliPortSplitAdapterSpeedList, w.vid, w.did, w.svid, w.sdid);
  ASSERT_NE(split, nullptr);
  EXPECT_STREQ(split->text, "4x25");
}

TEST(AdapterIdTables, LookupNeedsAllFourIdsAndTheFlags) {
  const zv::BoardId& k = zv::board::kB3nKessa2P;  // flags 0x11
  // Asking for 0x10 finds a row with 0x11: the asked bits must be present, and further bits do no
  // harm.
  EXPECT_NE(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, k.vid, k.did, k.svid, k.sdid, 0x10), nullptr);
  EXPECT_NE(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, k.vid, k.did, k.svid, k.sdid, 0x11), nullptr);
  // The last argument needs at least one of its bits in the row. 0x11 & 0x86 is 0, so the row is
  // refused although 0x10 matches.
  EXPECT_EQ(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, k.vid, k.did, k.svid, k.sdid, 0x10, 0x86), nullptr);
  // From here one ID at a time is off by one while the others stay right, so each ID is shown to
  // count by itself.
  EXPECT_EQ(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, k.vid, k.did, k.svid, k.sdid + 1), nullptr);
  EXPECT_EQ(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, k.vid, k.did, k.svid + 1, k.sdid), nullptr);
  EXPECT_EQ(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, k.vid + 1, k.did, k.svid, k.sdid), nullptr);
  const zv::BoardId& m = zv::board::kKitePMorrin2P;  // 0x88
  // 0x88 holds 0x08 and shares 0x80 with 0x86, which is enough; the other bits of 0x86 are not
  // needed.
  EXPECT_NE(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, m.vid, m.did, m.svid, m.sdid, 0x08, 0x86), nullptr);
  // The end row never matches, and a table of only its end row matches nothing.
  EXPECT_EQ(ZesxcliFindAdapterIdEntry(ZesxcliDeviceIdToAsicVersionList, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
  const ADAPTER_ID_ENTRY onlyEnd[] = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "N/A", 0}};
  EXPECT_EQ(ZesxcliFindAdapterIdEntry(onlyEnd, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
  // A later row with the same IDs and the asked flags still counts.
  const ADAPTER_ID_ENTRY twice[] = {{1, 2, 3, 4, "a", 0x01},
                                    {1, 2, 3, 4, "b", 0x11},
                                    {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, "N/A", 0}};
  // The first row's 0x01 lacks 0x10, so the search has to go on to the second row, whose 0x11 has
  // it.
  const ADAPTER_ID_ENTRY* r = ZesxcliFindAdapterIdEntry(twice, 1, 2, 3, 4, 0x10);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->text, "b");
}

}  // namespace
