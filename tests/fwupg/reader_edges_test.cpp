// The package and PLDM readers over fixgen files that each change an accepted one in exactly
// one field: every id of a matrix row and of a device record, every length and offset bound at
// its last accepted and first refused value, the table-version gates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MonolithicImage.h"
#include "PldmHeader.h"
#include "fw_fixtures.h"
#include "fwupg_files.h"
#include "test_root.h"

namespace {

using FWUpgLib_Internal::MonolithicImage;

struct Ids {
  u32 vid, did, svid, sdid;
};
const Ids kK25{0x7A11, 0x8070, 0x7A11, 0x1010}, kBX2{0x7A10, 0x168E, 0x7A10, 0x1002},
    kPM2{0x7A11, 0x8170, 0x7A24, 0x1011}, kKBR{0x7A11, 0x8070, 0x7A25, 0x1013};

std::string Place(const std::string &name) { return zvtest::placeFwFixture(zvtest::rootPath(), name); }

class ReaderEdges : public testing::Test {
 protected:
  void TearDown() override { fwupg_request_end(); }
};

TEST_F(ReaderEdges, PackageRowsMatchOnAllFourIds) {
  const struct {
    const char *board;
    Ids ids;
  } boards[] = {{"k25", kK25}, {"pm2", kPM2}, {"bx2", kBX2}};
  for (const auto &b : boards) {
    EXPECT_EQ(MonolithicImage(Place(std::string(b.board) + ".wbi").c_str(), b.ids.vid, b.ids.did, b.ids.svid,
                              b.ids.sdid)
                  .isValidImage(),
              0u)
        << b.board;
    for (const char *field : {"vid", "did", "svid", "sdid"}) {
      const std::string file = std::string(b.board) + "-row-" + field + ".wbi";
      MonolithicImage m(Place(file).c_str(), b.ids.vid, b.ids.did, b.ids.svid, b.ids.sdid);
      EXPECT_EQ(m.isValidImage(), 16u) << file;
      EXPECT_EQ(m.getNumImagesToUpgrade(), 0u) << file;
    }
  }
}

TEST_F(ReaderEdges, PackageBoundsAtTheirEdges) {
  const struct {
    const char *file;
    u32 code;
  } rows[] = {
      // The header is read from 33 bytes on.
      {"k25-32bytes.wbi", 126},
      {"k25-33bytes.wbi", 127},
      // tableVersion at least 1.
      {"k25-tablever0.wbi", 126},
      {"k25-tablever1.wbi", 0},
      // tableLength exactly the table's.
      {"k25-small.wbi", 0},
      {"k25-tablelen-short.wbi", 127},
      {"k25-tablelen-long.wbi", 127},
      // A payload ending at the file's last byte, and one byte past it.
      {"k25-size-past-end.wbi", 127},
      {"k25-offset-past-end.wbi", 127},
      // Entries and matrix rows within the file.
      {"k25-entry-cut.wbi", 127},
      {"k25-rows-at-end.wbi", 0},
      {"k25-rows-cut.wbi", 127},
  };
  for (const auto &r : rows) {
    MonolithicImage m(Place(r.file).c_str(), kK25.vid, kK25.did, kK25.svid, kK25.sdid);
    EXPECT_EQ(m.isValidImage(), r.code) << r.file;
  }
  // The last payload byte is handed out whole.
  MonolithicImage small(Place("k25-small.wbi").c_str(), kK25.vid, kK25.did, kK25.svid, kK25.sdid);
  u8 *buf = nullptr;
  u32 size = 0;
  ASSERT_EQ(small.GetFwBuffer("MFW", &buf, &size), 0u);
  const std::string file = zvtest::fwFixture("k25-small.wbi");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buf), size), file.substr(file.size() - size));
  delete[] buf;
  // The region in the header of k25-rows-at-end.wbi.
  MonolithicImage atEnd(Place("k25-rows-at-end.wbi").c_str(), kK25.vid, kK25.did, kK25.svid, kK25.sdid);
  ASSERT_EQ(atEnd.getNumImagesToUpgrade(), 1u);
  MonolithicImage second(Place("k25-rows-at-end.wbi").c_str(), kKBR.vid, kKBR.did, kKBR.svid, kKBR.sdid);
  EXPECT_EQ(second.isValidImage(), 0u) << "the row at the file's end is read";
}

// Region entry i applies through bit i of the row's mask; bits 32-47 only at table version 3.
TEST_F(ReaderEdges, ExtendedMaskOnlyAtTableVersionThree) {
  const struct {
    const char *file;
    u32 commands;
  } rows[] = {{"k25-v2mask.wbi", 0}, {"k25-v3mask.wbi", 1}, {"k25-v4mask.wbi", 0}, {"k25-entry64.wbi", 48}};
  for (const auto &r : rows) {
    MonolithicImage m(Place(r.file).c_str(), kK25.vid, kK25.did, kK25.svid, kK25.sdid);
    ASSERT_EQ(m.isValidImage(), 0u) << r.file;
    EXPECT_EQ(m.getNumImagesToUpgrade(), r.commands) << r.file;
    if (r.commands == 48) {
      EXPECT_EQ(m.getImageAtIndex(47).find("upgrade -F -wcm "), 0u);
    }
    m.DeleteAllFiles();
  }
}

TEST_F(ReaderEdges, PldmHeaderFieldsAtTheirEdges) {
  const struct {
    const char *file;
    bool package, k25, kbr;
  } rows[] = {
      {"k25.pldm", true, true, true},
      // Revision exactly 1.
      {"pldm-rev0.pldm", false, false, false},
      {"pldm-rev1.pldm", true, true, false},
      {"pldm-rev2.pldm", false, false, false},
      // pkg_hdr_size at least 53.
      {"pldm-hdr52.pldm", false, false, false},
      {"pldm-hdr53.pldm", true, false, false},
      // At least one record.
      {"pldm-count0.pldm", false, false, false},
      // A payload of at least one byte.
      {"pldm-no-payload.pldm", false, false, false},
      {"pldm-one-byte.pldm", true, true, false},
      // The second record at the record area's end (k25.pldm), then one byte short of it.
      {"pldm-records-cut.pldm", true, false, true},
      // Each of the four ids of the one record.
      {"k25-record-vid.pldm", true, false, false},
      {"k25-record-did.pldm", true, false, false},
      {"k25-record-svid.pldm", true, false, false},
      {"k25-record-sdid.pldm", true, false, false},
  };
  for (const auto &r : rows) {
    PldmHeader p(Place(r.file).c_str());
    EXPECT_EQ(p.IsValidPldmFile(), r.package) << r.file;
    EXPECT_EQ(p.IsValidPldmFileForDevice(kK25.vid, kK25.did, kK25.svid, kK25.sdid), r.k25) << r.file;
    EXPECT_EQ(p.IsValidPldmFileForDevice(kKBR.vid, kKBR.did, kKBR.svid, kKBR.sdid), r.kbr) << r.file;
  }
  // The payload of a 53-byte header starts right behind it.
  PldmHeader hdr53(Place("pldm-hdr53.pldm").c_str());
  u32 offset = 0;
  ASSERT_TRUE(hdr53.GetWbiOffset(offset));
  EXPECT_EQ(offset, 53u);
  std::string written;
  ASSERT_EQ(hdr53.ExtractWbiImage("/tmp/h53_pldmwbi", &written), 0u);
  EXPECT_EQ(zvtest::readFile(zvtest::rootPath(written)), zvtest::fwFixture("k25.wbi"));
  PldmHeader one(Place("pldm-one-byte.pldm").c_str());
  ASSERT_EQ(one.ExtractWbiImage("/tmp/one_pldmwbi", &written), 0u);
  EXPECT_EQ(zvtest::readFile(zvtest::rootPath(written)), "\x5a");
}

}  // namespace
