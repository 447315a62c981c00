// The upgrade-library interface: each operation installs its own copy of the record for its
// length, nested operations give the outer copy back, also when an exception leaves, and the
// 86531 directory lookup chooses its directory by the type word's bit 0.
#include <gtest/gtest.h>

#include <vector>

#include "FwUpgLx2.h"

namespace {

// What the access callbacks saw: the address asked for and the record current at the time.
struct Seen {
  u32 address;
  u32 currentDevice;
};
std::vector<Seen> g_seen;
u32 g_nestedDevice = 0;

int dev0(Tcl_Interp *, char *, u32 *out) {
  *out = 0;
  return TCL_OK;
}

int readZero(u32, u32 address, u32 *value, bool) {
  g_seen.push_back({address, gpILx2Nvm ? gpILx2Nvm->m_current_dev_index : 0xFFFFFFFFu});
  *value = 0;
  return 0;
}

int readBlockZero(u32, u32 address, u32 count, u32 *buffer, bool) {
  g_seen.push_back({address, gpILx2Nvm ? gpILx2Nvm->m_current_dev_index : 0xFFFFFFFFu});
  for (u32 i = 0; i < count / 4; ++i) buffer[i] = 0;
  return 0;
}

int readThrows(u32, u32, u32 *, bool) { throw 7u; }

NVM_INTERFACE Record(u32 device, TD_READ_NV_MEM32 read = readZero) {
  NVM_INTERFACE r{};
  r.m_env_get_int = dev0;
  r.m_td_read_nv_mem32 = read;
  r.m_td_read_nv_mem_blk = readBlockZero;
  r.m_current_dev_index = device;
  return r;
}

// The outer operation's callback runs an inner operation with another record.
int readNesting(u32 d, u32 address, u32 *value, bool swap) {
  u32 before = gpILx2Nvm->m_current_dev_index;
  u32 index = 0;
  get_FwUpgLx2()->nvm_find_dir_entry_internal(Record(g_nestedDevice), 0x10000000u, &index);
  EXPECT_EQ(gpILx2Nvm->m_current_dev_index, before) << "the outer record is current again";
  return readZero(d, address, value, swap);
}

TEST(FwUpgInterface, OperationsInstallTheirRecordAndRestoreThePreviousOne) {
  EXPECT_EQ(get_FwUpgLx2(), get_FwUpgLx2());
  ASSERT_EQ(gpILx2Nvm, nullptr);
  g_seen.clear();
  u32 index = 0;
  EXPECT_EQ(get_FwUpgLx2()->nvm_find_dir_entry_internal(Record(3), 0x10000000u, &index), 0xFFFFFFFFu);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  ASSERT_EQ(g_seen.size(), 16u);
  for (const Seen &s : g_seen) EXPECT_EQ(s.currentDevice, 3u);
  EXPECT_EQ(gpILx2Nvm, nullptr);

  g_seen.clear();
  g_nestedDevice = 9;
  get_FwUpgLx2()->nvm_find_dir_entry_internal(Record(4, readNesting), 0x10000000u, &index);
  EXPECT_EQ(gpILx2Nvm, nullptr);
  std::vector<u32> devices;
  for (const Seen &s : g_seen) devices.push_back(s.currentDevice);
  EXPECT_EQ(devices.front(), 9u) << "the nested operation saw its own record";
  EXPECT_EQ(devices.back(), 4u);

  bool thrown = false;
  try {
    get_FwUpgLx2()->nvm_find_dir_entry_internal(Record(5, readThrows), 0x10000000u, &index);
  } catch (u32 e) {
    thrown = e == 7u;
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(gpILx2Nvm, nullptr) << "restored on the way out of an exception";
  EXPECT_EQ(nvm_interface(nullptr).m_td_read_nv_mem32, nullptr) << "no operation: an empty record";
}

TEST(FwUpgInterface, OddTypeWordsSearchTheExtendedDirectoryOnly) {
  u32 index = 0;
  g_seen.clear();
  EXPECT_NE(get_FwUpgLx2()->nvm_find_dir_entry_86531(Record(0), 0xA0000001u, &index), 0u);
  EXPECT_EQ(index, 0xFFFFFFFFu);
  for (const Seen &s : g_seen) EXPECT_TRUE(s.address >= 200 && s.address < 212) << s.address;  // entry 15 only

  g_seen.clear();
  EXPECT_NE(get_FwUpgLx2()->nvm_find_dir_entry_86531(Record(0), 0x10000000u, &index), 0u);
  ASSERT_EQ(g_seen.size(), 16u);
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(g_seen[i].address, 24 + 12 * i);
}

// The primary search refuses the boot-code types at once and finds the first non-empty
// entry of the type.
TEST(FwUpgInterface, PrimaryDirectorySearch) {
  g_seen.clear();
  u32 index = 5;
  EXPECT_EQ(get_FwUpgLx2()->nvm_find_dir_entry_internal(Record(0), 0xF0000000u, &index), 0xFFFFFFFFu);
  EXPECT_EQ(index, 0u);
  EXPECT_TRUE(g_seen.empty());
  // Entry 2 holds type 0 with a length: BC2 is found there.
  auto entry2 = [](u32 d, u32 address, u32 *value, bool swap) {
    readZero(d, address, value, swap);
    *value = address == 24 + 12 * 2 ? 0x02000400u : address == 24 + 12 ? 0x10000000u : 0;
    return 0;
  };
  EXPECT_EQ(get_FwUpgLx2()->nvm_find_dir_entry_internal(Record(0, entry2), 0, &index), 0u);
  EXPECT_EQ(index, 2u);
}

}  // namespace
