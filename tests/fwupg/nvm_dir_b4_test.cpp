// The 867xx NVM directory and image table on the K25 board of the built-in host, inside one
// request as the library runs: the copy in force by sequence number and CRC, the fresh
// directory when neither copy serves, lookups, bank pairs, and the configuration CRC check.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "FwUpgLx2.h"
#include "common_nvm_dir_b4.h"
#include "fwupg_request.h"
#include "zv_867xx.h"
#include "zv_lifecycle.h"
#include "zvsim/board.h"
#include "zvsim/host.h"
#include "zvsim/session.h"

namespace {

class DirB4 : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ZVmapiInitialize(), 0u); }
  void TearDown() override { ZVmapiUninitialize(); }
  static U32 Run(std::function<void()> body) {
    return zvtest::InRequest("vmnic30", [&](Tcl_Interp *) { body(); });
  }
  static zvsim::BoardModel &Board() {
    zvsim::HostPtr h = zvsim::currentHost();
    return h->board(*h->functionByNic("vmnic30"));
  }
  // Rewrites copy c (0 DIR1, 1 DIR2) as the given directory with that seq, its CRC good or not.
  static void WriteCopy(u32 c, const std::string &dir, S32 seq, bool goodCrc) {
    std::string d = dir;
    memcpy(&d[0], &seq, 4);
    u32 n = 0;
    memcpy(&n, d.data() + 4, 4);
    u32 crc = 0;
    compute_crc_from_buf(d.data(), 12 + 20 * n, &crc);
    if (!goodCrc) crc ^= 1;
    memcpy(&d[12 + 20 * n], &crc, 4);
    ASSERT_EQ(Board().nvmWrite(0x2000 + 0x1000 * c, d.data(), (uint32_t)d.size()), 0);
  }
  static std::string InForce() {
    std::string d(4096, '\0');
    Run([&] {
      nvm_dir *dir = nullptr;
      EXPECT_EQ(alloc_and_get_nvm_dir(&dir, nullptr, nullptr), 0);
      if (dir) memcpy(&d[0], dir, 4096);
      os_if_free(dir);
    });
    return d;
  }
  zvsim::Session session_;
};

TEST(DirB4Crc, NvmFormOfCrc32) {
  u32 crc = 0;
  compute_crc_from_buf("abcd", 4, &crc);
  EXPECT_EQ(crc, 0xDA92EFB2u);
}

TEST_F(DirB4, TheCopyInForceGoesBySeqThenCrc) {
  const std::string dir = InForce();
  u32 n = 0;
  memcpy(&n, dir.data() + 4, 4);
  ASSERT_GT(n, 1u);
  struct Row {
    S32 seq1, seq2;
    bool good1, good2;
    int rc;
    u32 copy, parity;
  } rows[] = {
      {5, 6, true, true, 0, 1, 0},    {5, 6, true, false, 0, 0, 1},   {7, 6, true, true, 0, 0, 1},
      {6, 6, true, true, 0, 0, 0},    {-1, 6, true, true, 0, 1, 0},   {-2, -1, true, true, -1, 0, 0},
      {5, 6, false, false, -1, 0, 0}, {-1, 4, true, false, -1, 0, 0},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::to_string(r.seq1) + "/" + std::to_string(r.seq2));
    WriteCopy(0, dir, r.seq1, r.good1);
    WriteCopy(1, dir, r.seq2, r.good2);
    Run([&] {
      u32 copy = 9, parity = 9;
      EXPECT_EQ(get_active_dir(&copy, &parity), r.rc);
      if (r.rc == 0) {
        EXPECT_EQ(copy, r.copy);
        EXPECT_EQ(parity, r.parity);
      }
    });
  }
  // Neither copy serves: a fresh one-entry directory, and success.
  Run([&] {
    nvm_dir *d = nullptr;
    EXPECT_EQ(alloc_and_get_nvm_dir(&d, nullptr, nullptr), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->seq, 1);
    EXPECT_EQ(d->num_images, 1u);
    EXPECT_EQ(nvm_dir_entries(d)->image_type, 12u);
    EXPECT_EQ(nvm_dir_entries(d)->nvm_start_addr, 0x2000u);
    EXPECT_EQ(nvm_dir_entries(d)->len, 36u);
    os_if_free(d);
  });
}

TEST_F(DirB4, LookupsAndTheCrcCheck) {
  const std::string dir = InForce();
  u32 start = 0, len = 0, mask = 99;
  Run([&] {
    EXPECT_EQ(nvm_find_image(10, &start, &len, nullptr), 0);
    EXPECT_EQ(nvm_find_image(30, nullptr, nullptr, nullptr), -1);
    u32 i = 0;
    EXPECT_EQ(find_image_by_name_in_dir(reinterpret_cast<const nvm_dir *>(dir.data()), "NVM_CFG1", &i), 0);
    EXPECT_EQ(nvm_dir_entries_c(reinterpret_cast<const nvm_dir *>(dir.data()))[i].nvm_start_addr, start);
    EXPECT_EQ(find_image_by_name_in_dir(reinterpret_cast<const nvm_dir *>(dir.data()), "nvm_cfg1", &i), -1);
    EXPECT_EQ(perform_crc_check(nullptr, &mask), 0);
    EXPECT_EQ(perform_crc_check(nullptr, nullptr), 2);
  });
  EXPECT_EQ(mask, 0u);
  ASSERT_GT(len, 8u);
  u8 b = 0;
  ASSERT_EQ(Board().nvmRead(start + 8, &b, 1), 0);
  b ^= 0xFF;
  ASSERT_EQ(Board().nvmWrite(start + 8, &b, 1), 0);
  Run([&] { EXPECT_EQ(perform_crc_check(nullptr, &mask), 0); });
  EXPECT_EQ(mask, 1u) << "NVM_CFG1";
}

// Each read the CRC check makes, failed in turn: the check fails as unread, never as a mismatch
// of an intact image, and a directory that could not be read is no absent one.
TEST_F(DirB4, AFailedReadIsNeitherAMismatchNorAnAbsentDirectory) {
  size_t reads = 0;
  u32 mask = 99;
  Run([&] {
    const auto m = session_.journal().mark();
    EXPECT_EQ(perform_crc_check(nullptr, &mask), 0);
    reads = session_.journal().since(m).where("op=cb23:0x50000").size();
  });
  ASSERT_GT(reads, 6u);
  // The fault is armed inside the request: its count starts at the call.
  auto failing = [&](size_t n, const std::function<void()> &body) {
    Run([&] {
      session_.fault("vmnic30 cb23:0x50000 rv=1 nth=" + std::to_string(n));
      body();
      session_.clearFaults();
    });
  };
  for (size_t n = 1; n <= reads; ++n) {
    SCOPED_TRACE("read " + std::to_string(n) + " of " + std::to_string(reads) + " failed");
    failing(n, [&] {
      mask = 0;
      EXPECT_EQ(perform_crc_check(nullptr, &mask), B4_READ_FAILED);
      EXPECT_EQ(mask, 0u) << "no image is taken for damaged";
    });
  }
  for (size_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE("directory read " + std::to_string(n) + " failed");
    failing(n, [&] {
      nvm_dir *dir = nullptr;
      EXPECT_EQ(alloc_and_get_nvm_dir(&dir, nullptr, nullptr), B4_READ_FAILED) << "no fresh directory";
      os_if_free(dir);
    });
    failing(n, [&] { EXPECT_EQ(nvm_find_image(10, nullptr, nullptr, nullptr), B4_READ_FAILED) << "not absent"; });
  }
}

TEST(DirB4Table, NamesTypesAndBanks) {
  EXPECT_EQ(common_nvm_image_table_size_b4(), 47u);
  u32 t = 0;
  EXPECT_EQ(image_name_2_type("META", &t), 0);
  EXPECT_EQ(t, 28u);
  EXPECT_EQ(image_name_2_type("PHY_NQ", &t), 0);
  EXPECT_EQ(t, 51u);
  EXPECT_EQ(image_name_2_type("meta", &t), -1);
  char name[32] = "";
  EXPECT_EQ(find_image_name_by_type(42, name), 0);
  EXPECT_STREQ(name, "BACKUP_KC");
  EXPECT_EQ(find_image_name_by_type(30, name), -1);
  const struct {
    u32 selector, in, out;
  } rows[] = {{0, 1, 2},  {0, 2, 2},  {1, 2, 1},  {1, 1, 1},    {255, 13, 21}, {255, 21, 13},
              {0, 32, 33}, {1, 24, 18}, {255, 10, 10}, {0, 8, 9}, {1, 22, 14}};
  for (const auto &r : rows) EXPECT_EQ(get_alt_image_type(r.selector, r.in), r.out) << r.selector << " " << r.in;
}

}  // namespace
