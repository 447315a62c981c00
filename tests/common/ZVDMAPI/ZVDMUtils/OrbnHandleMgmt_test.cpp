/*
 * Checks the CRC-32 functions and the table that maps handles to objects. A handle is the checksum
 * of the path text, so the same path gives the same handle and a second association of it is
 * refused. The table works only between initHandleMgmt and cleanupHandleMgmt, which the fixture
 * calls around each of its tests. Failures come back as numbers: 2 for a null object, 4 for a
 * duplicate, 6 for a handle not found or of another type, 10 when the table is not initialised.
 */
#include "OrbnHandleMgmt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "OrbnUtils.h"
#include "log_capture.h"
#include "test_root.h"

namespace {

// Returns the whole trace file, so a test that compares it exactly must remove the file first.
std::string apiLog() { return zvtest::readFile(zvtest::rootPath("/tmp/APILog.txt")); }

TEST(Crc32, ValuesAndTrace) {
  unlink(zvtest::rootPath("/tmp/APILog.txt").c_str());
  EXPECT_EQ(crc32(0xFFFFFFFFu, "abc", 3), 0x359A672Fu);
  // The trace shows the value before the final inversion: 3395655888 is 0xCA6598D0, whose
  // complement is the result 0x359A672F.
  EXPECT_EQ(apiLog(), "Debug:\"crc32() - crc = 3395655888 \n\" \n");
  EXPECT_EQ(crc32(0, "abc", 3), 0x352441C2u);
  EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
  // A previous result continues the checksum.
  EXPECT_EQ(crc32(crc32(0, "12345", 5), "6789", 4), 0xCBF43926u);

  unlink(zvtest::rootPath("/tmp/APILog.txt").c_str());
  // With no data the seed is inverted twice and comes back unchanged.
  EXPECT_EQ(crc32(0x12345678u, "x", 0), 0x12345678u);
  EXPECT_EQ(apiLog(), "Debug:\"crc32() - crc = " + std::to_string(~0x12345678u) + " \n\" \n");
}

// Hr3ComputeCrc32 leaves out the inversions at both ends. Feeding it ~seed and inverting its
// result must therefore equal crc32 with the same seed.
TEST(Crc32, BitWiseFormMatchesTheTableForm) {
  const unsigned char abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Hr3ComputeCrc32(abc, 3, 0xFFFFFFFFu), 0xCADBBE3Du);
  EXPECT_EQ(~Hr3ComputeCrc32(abc, 3, 0xFFFFFFFFu), 0x352441C2u);
  EXPECT_EQ(Hr3ComputeCrc32(abc, 0, 0xABCDu), 0xABCDu);
  // A fixed seed makes the random data, of 0 to 299 bytes, the same in each run.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::string data(rng() % 300, '\0');
    for (char &c : data) c = char(rng());
    U32 seed = rng();
    EXPECT_EQ(crc32(seed, data.data(), data.size()),
              ~Hr3ComputeCrc32(reinterpret_cast<const unsigned char *>(data.data()),
                               U32(data.size()), ~seed));
  }
}

class HandleTable : public testing::Test {
 protected:
  void SetUp() override { initHandleMgmt(); }
  void TearDown() override {
    cleanupHandleMgmt();
  }
};

// Does not use the fixture, because it needs the table in its cleaned-up state.
TEST(HandleTableBeforeInit, EveryOperationNeedsTheLock) {
  cleanupHandleMgmt();
  int obj = 0;
  U32 h = 0, type = 0;
  void *out = nullptr;
  EXPECT_EQ(associateHandle(1u, const_cast<char *>("/host"), &obj, &h), 10u);
  EXPECT_EQ(unassociateHandle(1), 10u);
  EXPECT_EQ(getHandleAndType(&type, 1, &out), 10u);
  EXPECT_EQ(lookupHandle(1, 1, &out), 10u);
  EXPECT_EQ(associateHandle(1u, const_cast<char *>("/host"), nullptr, &h), 2u)
      << "a null object is refused before the lock";
}

TEST_F(HandleTable, AssociateLookupAndRemove) {
  int host = 0, adapter = 0;
  U32 h = 0;
  ASSERT_EQ(associateHandle(1u, const_cast<char *>("abc"), &host, &h), 0u);
  // The same value as crc32 of "abc" with the seed 0xFFFFFFFF.
  EXPECT_EQ(h, 0x359A672Fu);

  U32 again = 7;
  EXPECT_EQ(associateHandle(2u, const_cast<char *>("abc"), &adapter, &again), 4u);
  EXPECT_EQ(again, 7u) << "a duplicate leaves the output alone";

  void *out = &adapter;
  EXPECT_EQ(lookupHandle(2, h, &out), 6u) << "wrong type";
  EXPECT_EQ(out, &adapter) << "and the output untouched";
  EXPECT_EQ(lookupHandle(1, h, &out), 0u);
  EXPECT_EQ(out, &host) << "the table keeps the first object";

  U32 type = 0;
  out = nullptr;
  EXPECT_EQ(getHandleAndType(&type, h, &out), 0u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(out, &host);

  EXPECT_EQ(unassociateHandle(h), 0u) << "the duplicate path released the lock";
  EXPECT_EQ(unassociateHandle(h), 6u);
  EXPECT_EQ(lookupHandle(1, h, &out), 6u);
  EXPECT_EQ(getHandleAndType(&type, h, &out), 6u);
  EXPECT_EQ(handleCount(), 0u);
}

TEST_F(HandleTable, TracesAndDump) {
  zvtest_utils::DebugLog log;
  // Mask 9 is 1 + 8: the dump is written at level 1 and the removal message at level 8, which has
  // no label.
  log.SetMask("9");
  int a = 0, b = 0;
  U32 h1 = 0, h2 = 0;
  ASSERT_EQ(associateHandle(3u, const_cast<char *>("abc"), &a, &h1), 0u);
  ASSERT_EQ(associateHandle(4u, const_cast<char *>("123456789"), &b, &h2), 0u);
  // Discards what the two associations logged, so that the dump can be compared exactly.
  log.NewRaw();
  PrintHashInformations();
  std::string pid = std::to_string(getpid());
  std::string p = "CIM Provider INFORMATION " + pid + ": ";
  // One line per handle, in ascending handle order.
  U32 lo = std::min(h1, h2), hi = std::max(h1, h2);
  // The types follow their handles into sorted order, whichever of the two checksums is smaller.
  int tlo = lo == h1 ? 3 : 4, thi = hi == h1 ? 3 : 4;
  EXPECT_EQ(log.NewTextWithoutStamps(),
            p + "*****Begin dump of HandlesMap*****\n\r\n" + p +
                "PrintHandleInformations(): Total Handles Count = 2\n\r\n" + p +
                "PrintHandleInformations(): Hash = " + std::to_string(lo) +
                ", \t Object Type = " + std::to_string(tlo) + "\n\r\n" + p +
                "PrintHandleInformations(): Hash = " + std::to_string(hi) +
                ", \t Object Type = " + std::to_string(thi) + "\n\r\n" + p +
                "*****End dump of HandlesMap*****\n\r\n");
  unassociateHandle(h1);
  unassociateHandle(h2);
  // Searched rather than compared, so other lines logged during the removals do not matter.
  std::string tail = log.NewTextWithoutStamps();
  EXPECT_NE(tail.find("CIM Provider  " + pid + ": unassociateHandle(): - Hash removed "
                      "successfully: " + std::to_string(h1) + " \n\r\n"),
            std::string::npos)
      << tail;
}

}  // namespace
